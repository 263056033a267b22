// The video codec interface: both codec families (WMV9 through the media
// objects, MPEG-4 through the codec modules) implement CVideoEncoder and
// CVideoDecoder and exchange frames as VIDEO_CODE_FRAME records. Objects
// come from the factories (VideoCodecFactory.h) and are used by one thread
// at a time, under their owner's lock.
#pragma once

#include "YuvToBgra.h"
#include "windows.h"

#include <cstdint>

struct VIDEO_CODE_FRAME {
  BYTE* pIn = nullptr;       // coded or raw input
  UINT32 unInLen = 0;        // input length in bytes
  BYTE* pOut = nullptr;      // output buffer, owned by the caller
  UINT32 unOutLen = 0;       // output length written by the codec
  BYTE bKeyFrame = 0;        // set by an encoder: 1 when the output is a key frame
  // Capacity of pOut in bytes. Encoders write no more and fail a frame that
  // does not fit; decoders fail when it is set (not 0) and below the picture.
  UINT32 unOutCap = 0;
};

struct VIDEO_CODE_PARAM {
  INT32 EncodeMode = 0;         // 1 constant bit rate, 0 variable bit rate
  INT32 nFrameRate = 0;         // frames per second
  INT32 nKeyFrameInterval = 0;  // frames between key frames
  INT32 nVBRQuality = 0;        // quality of variable-bit-rate coding
  INT32 nQuality = 0;           // 0..100
  INT32 nBitRate = 0;           // bits per second
  INT32 nSizeType = 0;          // 1 or 2, as the capture side sets it
};
static_assert(sizeof(VIDEO_CODE_PARAM) == 28, "seven 32-bit fields");

// Coding-rate statistics shared by both classes: time spent in the codec
// per frame, reported once a second.
struct VideoCodecRate {
  LARGE_INTEGER freq{};
  double seconds = 0;
  UINT frames = 0;
  DWORD lastReport = 0;
  VideoCodecRate();
  void Begin(LARGE_INTEGER& start) const;
  // Adds the time since start; once 1,000 ms have passed since the last
  // report, writes fmt (one %.2f: frames per second of coding time) to the
  // video log at level 5 and restarts the sums.
  void End(const LARGE_INTEGER& start, const char* fmt);
};

class CVideoEncoder {
 public:
  CVideoEncoder();
  virtual BOOL Compress(VIDEO_CODE_FRAME& frame) = 0;
  virtual void Stop() = 0;
  virtual BOOL StartCompress(const BITMAPINFOHEADER& biIn, const VIDEO_CODE_PARAM& param) = 0;
  virtual int GetCodecType();
  virtual void SetCodecType(int nType);
  virtual ~CVideoEncoder();

 protected:
  int m_nCodecType = 255;
  BITMAPINFOHEADER m_biIn{};
  VIDEO_CODE_PARAM m_EncodeParam{};
  void* m_pCodec = nullptr;
  VideoCodecRate m_Rate;
};

class CVideoDecoder {
 public:
  CVideoDecoder();
  virtual BOOL Decompress(VIDEO_CODE_FRAME& frame) = 0;
  // Decodes frame.pIn without converting it: the picture stays in the
  // decoder's planes. FALSE where the decoder has none to give (pOut unused).
  virtual BOOL DecompressPlanes(VIDEO_CODE_FRAME& frame, VIDEO_PLANES* out);
  virtual bool GivesPlanes() const;
  virtual void Stop() = 0;
  virtual BOOL StartDecompress(const BITMAPINFOHEADER& biOut) = 0;
  virtual int GetCodecType();
  virtual void SetCodecType(int nType);
  virtual ~CVideoDecoder();

 protected:
  int m_nCodecType = 255;
  void* m_pCodec = nullptr;
  BITMAPINFOHEADER m_biOut{};
  VideoCodecRate m_Rate;
};

// Four-character codes as they stand in biCompression.
constexpr DWORD VideoFourCC(const char (&s)[5]) {
  return DWORD(BYTE(s[0])) | DWORD(BYTE(s[1])) << 8 | DWORD(BYTE(s[2])) << 16 | DWORD(BYTE(s[3])) << 24;
}

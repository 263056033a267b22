// MPEG-4 codec classes (codec identifier 2) over the codec modules. A coded
// frame is one orientation byte (1 when the encoder's input was not BI_RGB,
// that is top row first; 0 for bottom-up BI_RGB input) and the module's
// bitstream. The decoder flips the picture when the output's row order
// differs from the coded one.
#pragma once

#include "CodecModules.h"
#include "VideoCodec.h"

class CVideoEncoderMpeg4RF : public CVideoEncoder {
 public:
  CVideoEncoderMpeg4RF();
  ~CVideoEncoderMpeg4RF() override;
  BOOL Compress(VIDEO_CODE_FRAME& frame) override;
  void Stop() override;
  BOOL StartCompress(const BITMAPINFOHEADER& biIn, const VIDEO_CODE_PARAM& param) override;

 private:
  VIDEO_ENC_CONTEXT* m_pVideoEnc = nullptr;
  VIDEO_CONVERT_BMP m_pConvert = nullptr;
  BYTE* m_pConvertBuf = nullptr;
  UINT m_nPlaneSize = 0;
  BYTE m_bOrientation = 0;
  // Guards of this implementation: the input bytes a frame needs, and
  // whether video_enc_open succeeded (so Stop closes only what was opened).
  UINT m_nInputSize = 0;
  BOOL m_bOpened = FALSE;
};

class CVideoDecoderMpeg4RF : public CVideoDecoder {
 public:
  CVideoDecoderMpeg4RF();
  ~CVideoDecoderMpeg4RF() override;
  BOOL Decompress(VIDEO_CODE_FRAME& frame) override;
  BOOL DecompressPlanes(VIDEO_CODE_FRAME& frame, VIDEO_PLANES* out) override;
  bool GivesPlanes() const override { return m_bOpened && !m_bPlanar; }
  void Stop() override;
  BOOL StartDecompress(const BITMAPINFOHEADER& biOut) override;

 private:
  void LogDecodeError(const VIDEO_CODE_FRAME& frame);
  VIDEO_DEC_CONTEXT m_VideoDec{};
  BOOL m_bOpened = FALSE;
  VIDEO_CONVERT_YUV m_pConvert = nullptr;
  int m_nRowLength = 0;    // bytes per row of the output's first plane
  int m_nDstStride = 0;    // as the converter takes it
  BOOL m_bPlanar = FALSE;  // output is YUV (top row first)
  BOOL m_bPlanarDirect = FALSE;  // output is 4:2:0 planar: decoded in place
  UINT m_nPictureSize = 0; // bytes the converter writes
};

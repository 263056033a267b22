// WMV9 codec classes (codec identifier 1) over the media-object wrappers.
// This platform has no WMV9 encoder object: StartCompress fails there and the
// encoder factory gives NULL for codec 1; decoding uses the platform's
// decoder object.
#pragma once

#include "VideoCodec.h"
#include "WmvDmo.h"

class CVideoEncoderWMV9 : public CVideoEncoder {
 public:
  CVideoEncoderWMV9();
  ~CVideoEncoderWMV9() override;
  BOOL Compress(VIDEO_CODE_FRAME& frame) override;
  void Stop() override;
  BOOL StartCompress(const BITMAPINFOHEADER& biIn, const VIDEO_CODE_PARAM& param) override;
  CWmvDmoEncoder* Wrapper() const { return m_pEncoder; }

 private:
  CWmvDmoEncoder* m_pEncoder = nullptr;
};

class CVideoDecoderWMV9 : public CVideoDecoder {
 public:
  CVideoDecoderWMV9();
  ~CVideoDecoderWMV9() override;
  BOOL Decompress(VIDEO_CODE_FRAME& frame) override;
  void Stop() override;
  BOOL StartDecompress(const BITMAPINFOHEADER& biOut) override;
  CWmvDmoDecoder* Wrapper() const { return m_pDecoder; }

 private:
  CWmvDmoDecoder* m_pDecoder = nullptr;
};

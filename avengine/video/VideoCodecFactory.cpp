#include "VideoCodecFactory.h"

#include <cstring>
#include <new>

#include "MediaLogPrint.h"
#include "VideoCodecMpeg4RF.h"
#include "VideoCodecWMV9.h"

// The log texts in this file are the system's own and stay as they stand
// (numbered steps and spellings included): the people and tools that read
// the logs look for them.

namespace {

const VIDEO_ENCODER_INFO kEncoders[] = {
    {2, "MPEG4 VBR"},
    {2, "MPEG4 CBR"},
    {1, "H264 VBR"},
    {1, "H264 CBR"},
};
constexpr int kEncoderCount = int(sizeof kEncoders / sizeof kEncoders[0]);

}  // namespace

int GetEncoderCount() { return kEncoderCount; }

int GetEncoderName(int index, char* buf, unsigned len) {
  if (index < 0 || index >= kEncoderCount || !buf) return 0;
  size_t n = std::strlen(kEncoders[index].szName);
  if (len <= n) return 0;
  std::memcpy(buf, kEncoders[index].szName, n + 1);
  return int(n);
}

int GetEncoderCodec(int index, int* codec) {
  if (index < 0 || index >= kEncoderCount || !codec) return 0;
  *codec = kEncoders[index].nCodec;
  return 1;
}

CVideoEncoder* CreateVideoEncoder(int codec, const BITMAPINFOHEADER* in, const VIDEO_CODE_PARAM* param) {
  if (!in || !param) return nullptr;
  CVideoEncoder* enc = nullptr;
  if (codec == 1) enc = new (std::nothrow) CVideoEncoderWMV9;
  if (codec == 2 && HasEncoderModule()) enc = new (std::nothrow) CVideoEncoderMpeg4RF;
  if (!enc) return nullptr;
  enc->SetCodecType(codec);
  if (enc->StartCompress(*in, *param)) return enc;
  VideoLogPrintLevel(&VideoLog(), 1, "Start Compress Failed \n");
  delete enc;
  return nullptr;
}

CVideoDecoder* CreateVideoDecoder(int codec, const BITMAPINFOHEADER* out) {
  if (!out) return nullptr;
  CVideoDecoder* dec = nullptr;
  if (codec == 1) dec = new (std::nothrow) CVideoDecoderWMV9;
  if (codec == 2 && HasDecoderModule()) dec = new (std::nothrow) CVideoDecoderMpeg4RF;
  if (!dec) return nullptr;
  dec->SetCodecType(codec);
  if (dec->StartDecompress(*out)) return dec;
  delete dec;
  return nullptr;
}

BOOL RunVideoCodec(CVideoEncoder* codec, VIDEO_CODE_FRAME* frame) {
  return codec && frame ? codec->Compress(*frame) : FALSE;
}

BOOL RunVideoCodec(CVideoDecoder* codec, VIDEO_CODE_FRAME* frame) {
  return codec && frame ? codec->Decompress(*frame) : FALSE;
}

template <class T>
static BOOL destroy(T** p) {
  if (!p || !*p) return FALSE;
  (*p)->Stop();
  delete *p;
  *p = nullptr;
  return TRUE;
}

BOOL DestroyVideoCodec(CVideoEncoder** p) { return destroy(p); }
BOOL DestroyVideoCodec(CVideoDecoder** p) { return destroy(p); }

#include "VideoDecoderInput.h"

#include <vector>

#include "CodecModules.h"
#include "VideoCodecFactory.h"
#include "objbase.h"

namespace {

struct OutputFormat {
  DWORD compression;
  WORD bits;
  DWORD bytesNum, bytesDen;  // picture bytes per pixel
};

const OutputFormat kFormats[8] = {
    {VideoFourCC("I420"), 12, 3, 2}, {VideoFourCC("YV12"), 12, 3, 2}, {VideoFourCC("YUY2"), 16, 2, 1},
    {VideoFourCC("UYVY"), 16, 2, 1}, {BI_RGB, 24, 3, 1},              {BI_RGB, 32, 4, 1},
    {BI_RGB, 16, 2, 1},              {BI_BITFIELDS, 16, 2, 1},
};

}  // namespace

void RunVideoDecoderInput(const uint8_t* data, size_t size) {
  if (size < 1) return;
  static bool ready = [] {
    CoInitialize(nullptr);
    return LoadCodecModules() == 1;
  }();
  (void)ready;
  int codec = (data[0] & 1) ? 2 : 1;
  const OutputFormat& f = kFormats[(data[0] >> 1) & 7];
  int w = (data[0] & 0x10) ? 160 : 176, h = (data[0] & 0x10) ? 120 : 144;
  BITMAPINFOHEADER bi{};
  bi.biSize = sizeof bi;
  bi.biWidth = w;
  bi.biHeight = h;
  bi.biPlanes = 1;
  bi.biBitCount = f.bits;
  bi.biCompression = f.compression;
  bi.biSizeImage = DWORD(w) * DWORD(h) * f.bytesNum / f.bytesDen;
  CVideoDecoder* dec = CreateVideoDecoder(codec, &bi);
  if (!dec) return;
  size_t pos = 1;
  for (int frames = 0; frames < 32 && pos + 2 <= size; ++frames) {
    size_t len = size_t(data[pos]) | size_t(data[pos + 1]) << 8;
    pos += 2;
    if (len > size - pos) len = size - pos;
    // Exact-size copies: reading or writing past either is caught.
    std::vector<BYTE> in(data + pos, data + pos + len);
    std::vector<BYTE> out(bi.biSizeImage);
    pos += len;
    VIDEO_CODE_FRAME frame{};
    frame.pIn = in.empty() ? nullptr : in.data();
    frame.unInLen = UINT32(in.size());
    frame.pOut = out.data();
    frame.unOutCap = UINT32(out.size());
    if (!RunVideoCodec(dec, &frame) && codec == 1) {
      // The decode entry re-creates a WMV9 decoder after a failed frame.
      DestroyVideoCodec(&dec);
      dec = CreateVideoDecoder(codec, &bi);
      if (!dec) return;
    }
  }
  DestroyVideoCodec(&dec);
}

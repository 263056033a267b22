// Fuzzes the converter with pairs of picture headers: any compression, bit
// count and size, a source of any length. The destination is exactly the
// output image size the converter reports, so that any write past it or any
// read past the source shows under the address sanitizer.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "VideoPicture.h"

namespace convfuzz {
struct Reader {
  const uint8_t* p;
  size_t n;
  uint32_t Get(int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) {
      v |= (uint32_t)(n ? *p : 0) << (8 * i);
      if (n) ++p, --n;
    }
    return v;
  }
};

inline BITMAPINFOHEADER Header(Reader& r) {
  static const DWORD kComp[] = {BI_RGB, BI_BITFIELDS, MAKEFOURCC('I', '4', '2', '0'), MAKEFOURCC('I', 'Y', 'U', 'V'),
                                MAKEFOURCC('Y', 'V', '1', '2'), MAKEFOURCC('Y', 'U', 'Y', '2'),
                                MAKEFOURCC('Y', 'U', 'Y', 'V'), MAKEFOURCC('V', '4', '2', '2'),
                                MAKEFOURCC('Y', 'V', 'Y', 'U'), MAKEFOURCC('U', 'Y', 'V', 'Y'),
                                MAKEFOURCC('R', 'G', 'B', '5'), MAKEFOURCC('R', 'G', 'B', '6')};
  static const WORD kBits[] = {0, 1, 8, 12, 15, 16, 24, 32, 48};
  BITMAPINFOHEADER h{};
  h.biSize = 40;
  uint32_t c = r.Get(1);
  h.biCompression = c < 240 ? kComp[c % 12] : r.Get(4);
  uint32_t b = r.Get(1);
  h.biBitCount = b < 200 ? kBits[b % 9] : (WORD)r.Get(2);
  // Mostly small sizes, sometimes anything.
  uint32_t s = r.Get(1);
  if (s < 250) {
    h.biWidth = (LONG)(r.Get(1) % 70) - 2;
    h.biHeight = (LONG)(r.Get(1) % 70) - 20;
  } else {
    h.biWidth = (LONG)r.Get(4);
    h.biHeight = (LONG)r.Get(4);
  }
  h.biSizeImage = r.Get(1) < 128 ? 0 : r.Get(2);
  return h;
}
}  // namespace convfuzz

inline void FuzzConvertOne(const uint8_t* data, size_t size) {
  convfuzz::Reader r{data, size};
  BITMAPINFOHEADER in = convfuzz::Header(r), out = convfuzz::Header(r);
  if (r.Get(1) & 1) {  // mostly the same size, as callers use it
    out.biWidth = in.biWidth;
    out.biHeight = in.biHeight;
  }
  unsigned inSize = VIDEOImageSize(&in), outSize = VIDEOImageSize(&out);
  if (inSize > (4u << 20) || outSize > (4u << 20)) return;
  int slack = (int)(r.Get(1) % 9) - 4;
  size_t len = (size_t)std::max(0, (int)inSize + slack);
  std::vector<BYTE> src(r.p, r.p + std::min(r.n, len));
  src.resize(len, 0x40);
  BYTE* dst = new BYTE[outSize ? outSize : 1];
  CFrameConverter* c = VIDEOConvertCreate();
  VIDEOConvertSetFormat(c, &in, &out, 0);
  VIDEOConvertFrame(c, src.data(), (unsigned)len, dst);
  VIDEOObjectDestroy(&c);
  delete[] dst;
}

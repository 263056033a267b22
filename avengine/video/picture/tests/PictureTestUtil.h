// Small helpers shared by the picture tests.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "VideoPicture.h"

namespace pictest {

inline BITMAPINFOHEADER Header(DWORD compression, int bits, int w, int h) {
  BITMAPINFOHEADER b{};
  b.biSize = 40;
  b.biWidth = w;
  b.biHeight = h;
  b.biPlanes = 1;
  b.biBitCount = (WORD)bits;
  b.biCompression = compression;
  b.biSizeImage = VIDEOImageSize(&b);
  return b;
}
inline BITMAPINFOHEADER Rgb(int bits, int w, int h) { return Header(BI_RGB, bits, w, h); }
inline BITMAPINFOHEADER Fcc(const char* f, int bits, int w, int h) {
  return Header(MAKEFOURCC(f[0], f[1], f[2], f[3]), bits, w, h);
}

inline std::vector<BYTE> Convert(const BITMAPINFOHEADER& in, const std::vector<BYTE>& src, const BITMAPINFOHEADER& out,
                                 BYTE fill = 0xCD) {
  std::vector<BYTE> dst(VIDEOImageSize(&out) + 16, fill);
  CFrameConverter* c = VIDEOConvertCreate();
  VIDEOConvertSetFormat(c, &in, &out, 0);
  VIDEOConvertFrame(c, src.data(), (unsigned)src.size(), dst.data());
  VIDEOObjectDestroy(&c);
  return dst;
}

// BT.601, luma 16-235, as floating point.
inline void RgbToYuv(double r, double g, double b, double& y, double& u, double& v) {
  y = 16 + (65.481 * r + 128.553 * g + 24.966 * b) / 255;
  u = 128 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255;
  v = 128 + (112.0 * r - 93.786 * g - 18.214 * b) / 255;
}

inline std::vector<BYTE> Random(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<BYTE> v(n);
  for (auto& b : v) b = (BYTE)rng();
  return v;
}

}  // namespace pictest

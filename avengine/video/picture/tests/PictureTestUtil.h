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

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <unistd.h>

namespace pictest {

// A fresh folder for files a test writes itself.
struct TempDir {
  std::string path;
  TempDir() {
    char t[] = "/tmp/velpicture-XXXXXX";
    if (mkdtemp(t)) path = t;
  }
  ~TempDir() {
    if (!path.empty()) {
      std::string cmd = "rm -rf '" + path + "'";
      if (system(cmd.c_str())) {}
    }
  }
  std::string File(const std::string& name) const { return path + "/" + name; }
};

// The bytes of a bottom-up 24-bit BMP file; colour(x, y) with y from the top.
inline std::vector<BYTE> Bmp24(int w, int h, const std::function<uint32_t(int, int)>& colour) {
  int stride = ((w * 3 + 3) / 4) * 4;
  std::vector<BYTE> f(54 + (size_t)stride * h, 0);
  auto put32 = [&](size_t o, uint32_t v) {
    for (int i = 0; i < 4; ++i) f[o + i] = (BYTE)(v >> (8 * i));
  };
  f[0] = 'B';
  f[1] = 'M';
  put32(2, (uint32_t)f.size());
  put32(10, 54);
  put32(14, 40);
  put32(18, (uint32_t)w);
  put32(22, (uint32_t)h);
  f[26] = 1;
  f[28] = 24;
  put32(34, (uint32_t)(stride * h));
  for (int r = 0; r < h; ++r)
    for (int x = 0; x < w; ++x) {
      uint32_t c = colour(x, h - 1 - r);  // 0xRRGGBB
      BYTE* p = &f[54 + (size_t)r * stride + x * 3];
      p[0] = (BYTE)c;
      p[1] = (BYTE)(c >> 8);
      p[2] = (BYTE)(c >> 16);
    }
  return f;
}

inline bool WriteFile(const std::string& path, const std::vector<BYTE>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace pictest

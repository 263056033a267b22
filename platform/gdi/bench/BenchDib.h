// A memory DC over a top-down 32-bit DIB filled with a fixed pseudo-random
// pattern, for the drawing benchmarks.
#pragma once

#include <cstdint>

#include "windows.h"

struct BenchDib {
  HDC dc;
  HBITMAP bmp;
  uint32_t* px;
  int w, h;
  BenchDib(int w_, int h_) : w(w_), h(h_) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    bmp = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    px = (uint32_t*)bits;
    for (int i = 0; i < w * h; ++i) px[i] = (uint32_t)i * 2654435761u;
    dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, bmp);
  }
  ~BenchDib() {
    DeleteDC(dc);
    DeleteObject(bmp);
  }
};

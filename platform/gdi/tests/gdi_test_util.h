// Small fixtures for the GDI tests: a memory DC over a top-down 32-bit DIB
// whose pixels the test reads directly.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform_test.h"
#include "windows.h"

struct Canvas {
  HDC dc = nullptr;
  HBITMAP bmp = nullptr;
  HGDIOBJ old = nullptr;
  uint32_t* px = nullptr;
  int w = 0, h = 0;

  Canvas(int width, int height, uint32_t fill = 0xFFFFFF, int bpp = 32) : w(width), h(height) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = (WORD)bpp;
    void* bits = nullptr;
    bmp = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    px = (uint32_t*)bits;
    dc = CreateCompatibleDC(nullptr);
    old = SelectObject(dc, bmp);
    if (bpp == 32)
      for (int i = 0; i < w * h; ++i) px[i] = fill;
  }
  ~Canvas() {
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
  }
  uint32_t at(int x, int y) const { return px[y * w + x] & 0xFFFFFF; }
  // Pixels of one colour as a picture: '#' where the pixel equals `ink`, '.' elsewhere.
  std::vector<std::string> Picture(uint32_t ink) const {
    std::vector<std::string> rows;
    for (int y = 0; y < h; ++y) {
      std::string r;
      for (int x = 0; x < w; ++x) r += at(x, y) == ink ? '#' : '.';
      rows.push_back(r);
    }
    return rows;
  }
  int Count(uint32_t ink) const {
    int n = 0;
    for (int i = 0; i < w * h; ++i) n += (px[i] & 0xFFFFFF) == ink;
    return n;
  }
};

// 0x00RRGGBB as stored in a 32-bit DIB for a COLORREF.
inline uint32_t Px(COLORREF c) { return ((uint32_t)GetRValue(c) << 16) | ((uint32_t)GetGValue(c) << 8) | GetBValue(c); }

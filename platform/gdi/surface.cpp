// Pixel formats: conversion between COLORREF and pixel values, row loads and
// stores for 1, 4, 8, 16, 24 and 32 bits per pixel.
#include <cstring>

#include "gdi_internal.h"

namespace velgdi {

static int NearestIndex(const Surface& s, COLORREF c) {
  int best = 0;
  long bestd = 1L << 30;
  int r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
  for (size_t i = 0; i < s.palette.size(); ++i) {
    const RGBQUAD& q = s.palette[i];
    long d = (long)(q.rgbRed - r) * (q.rgbRed - r) + (long)(q.rgbGreen - g) * (q.rgbGreen - g) +
             (long)(q.rgbBlue - b) * (q.rgbBlue - b);
    if (d < bestd) {
      bestd = d;
      best = (int)i;
      if (d == 0) break;
    }
  }
  return best;
}

uint32_t ColorToPixel(const Surface& s, COLORREF c) {
  c &= 0xFFFFFF;
  switch (s.bpp) {
    case 32:
    case 24:
      return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
    case 16:
      if (s.rgb565) return ((GetRValue(c) >> 3) << 11) | ((GetGValue(c) >> 2) << 5) | (GetBValue(c) >> 3);
      return ((GetRValue(c) >> 3) << 10) | ((GetGValue(c) >> 3) << 5) | (GetBValue(c) >> 3);
    default:
      if (s.palette.empty()) return 0;
      return (uint32_t)NearestIndex(s, c);
  }
}

uint32_t PixelToArgb(const Surface& s, uint32_t px) {
  switch (s.bpp) {
    case 32:
      return px;
    case 24:
      return px & 0xFFFFFF;
    case 16: {
      uint32_t r, g, b;
      if (s.rgb565) {
        r = (px >> 11) & 31; g = (px >> 5) & 63; b = px & 31;
        r = (r << 3) | (r >> 2); g = (g << 2) | (g >> 4); b = (b << 3) | (b >> 2);
      } else {
        r = (px >> 10) & 31; g = (px >> 5) & 31; b = px & 31;
        r = (r << 3) | (r >> 2); g = (g << 3) | (g >> 2); b = (b << 3) | (b >> 2);
      }
      return (r << 16) | (g << 8) | b;
    }
    default: {
      if (px >= s.palette.size()) return 0;
      const RGBQUAD& q = s.palette[px];
      return ((uint32_t)q.rgbRed << 16) | ((uint32_t)q.rgbGreen << 8) | q.rgbBlue;
    }
  }
}

COLORREF PixelToColor(const Surface& s, uint32_t px) {
  uint32_t a = PixelToArgb(s, px);
  return RGB((a >> 16) & 0xFF, (a >> 8) & 0xFF, a & 0xFF);
}

uint32_t ArgbToPixel(const Surface& s, uint32_t argb) {
  if (s.bpp == 32) return argb;
  return ColorToPixel(s, RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF));
}

void LoadRow(const Surface& s, int x, int y, int n, uint32_t* out) {
  const uint8_t* row = s.row(y);
  switch (s.bpp) {
    case 32:
      std::memcpy(out, row + x * 4, n * 4);
      break;
    case 24:
      for (int i = 0; i < n; ++i) {
        const uint8_t* p = row + (x + i) * 3;
        out[i] = p[0] | (p[1] << 8) | (p[2] << 16);
      }
      break;
    case 16:
      for (int i = 0; i < n; ++i) {
        const uint8_t* p = row + (x + i) * 2;
        out[i] = p[0] | (p[1] << 8);
      }
      break;
    case 8:
      for (int i = 0; i < n; ++i) out[i] = row[x + i];
      break;
    case 4:
      for (int i = 0; i < n; ++i) {
        int xx = x + i;
        out[i] = (xx & 1) ? (row[xx >> 1] & 0x0F) : (row[xx >> 1] >> 4);
      }
      break;
    case 1: {
      // Bit by bit up to a byte boundary, then eight pixels per byte.
      int i = 0;
      for (; i < n && ((x + i) & 7); ++i) out[i] = (row[(x + i) >> 3] >> (7 - ((x + i) & 7))) & 1;
      for (; i + 8 <= n; i += 8) {
        const uint32_t b = row[(x + i) >> 3];
        for (int k = 0; k < 8; ++k) out[i + k] = (b >> (7 - k)) & 1;
      }
      for (; i < n; ++i) out[i] = (row[(x + i) >> 3] >> (7 - ((x + i) & 7))) & 1;
      break;
    }
  }
}

void StoreRow(Surface& s, int x, int y, int n, const uint32_t* in) {
  uint8_t* row = s.row(y);
  switch (s.bpp) {
    case 32:
      std::memcpy(row + x * 4, in, n * 4);
      break;
    case 24:
      for (int i = 0; i < n; ++i) {
        uint8_t* p = row + (x + i) * 3;
        p[0] = in[i] & 0xFF; p[1] = (in[i] >> 8) & 0xFF; p[2] = (in[i] >> 16) & 0xFF;
      }
      break;
    case 16:
      for (int i = 0; i < n; ++i) {
        uint8_t* p = row + (x + i) * 2;
        p[0] = in[i] & 0xFF; p[1] = (in[i] >> 8) & 0xFF;
      }
      break;
    case 8:
      for (int i = 0; i < n; ++i) row[x + i] = (uint8_t)in[i];
      break;
    case 4:
      for (int i = 0; i < n; ++i) {
        int xx = x + i;
        uint8_t& b = row[xx >> 1];
        if (xx & 1) b = (b & 0xF0) | (in[i] & 0x0F);
        else b = (b & 0x0F) | ((in[i] & 0x0F) << 4);
      }
      break;
    case 1:
      for (int i = 0; i < n; ++i) {
        int xx = x + i;
        uint8_t bit = (uint8_t)(0x80 >> (xx & 7));
        if (in[i] & 1) row[xx >> 3] |= bit;
        else row[xx >> 3] &= (uint8_t)~bit;
      }
      break;
  }
}

uint32_t GetPx(const Surface& s, int x, int y) {
  uint32_t v;
  LoadRow(s, x, y, 1, &v);
  return v;
}

void SetPx(Surface& s, int x, int y, uint32_t v) { StoreRow(s, x, y, 1, &v); }

}  // namespace velgdi

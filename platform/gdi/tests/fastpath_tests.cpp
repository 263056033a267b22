// The 32-bit fast paths (solid fills and pens written in place, thin lines
// kept to the clip box, glyphs drawn by rows of the clip rectangles) against
// the general path that 24-bit bitmaps take: the same drawing must give the
// same colours, for every raster operation, through a clip region of many
// rectangles and at the text sizes the skins use.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "windows.h"

namespace {

struct Dib {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bmp = nullptr;
  uint8_t* bits = nullptr;
  int w, h, bpp, stride;
  Dib(int w_, int h_, int bpp_) : w(w_), h(h_), bpp(bpp_) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = static_cast<WORD>(bpp);
    void* p = nullptr;
    bmp = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
    bits = static_cast<uint8_t*>(p);
    stride = ((w * bpp / 8) + 3) & ~3;
    SelectObject(dc, bmp);
    uint32_t seed = 99;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        seed = seed * 1664525u + 1013904223u;
        Set(x, y, seed);
      }
  }
  ~Dib() {
    DeleteDC(dc);
    DeleteObject(bmp);
  }
  void Set(int x, int y, uint32_t v) {
    uint8_t* p = bits + y * stride + x * (bpp / 8);
    p[0] = v & 0xFF;
    p[1] = (v >> 8) & 0xFF;
    p[2] = (v >> 16) & 0xFF;
    if (bpp == 32) p[3] = v >> 24;
  }
  uint32_t Rgb(int x, int y) const {
    const uint8_t* p = bits + y * stride + x * (bpp / 8);
    return p[0] | (p[1] << 8) | (p[2] << 16);
  }
};

// Everything the fast paths take, drawn with one raster operation.
void Draw(HDC dc, int rop2, bool clipped) {
  SetROP2(dc, rop2);
  if (clipped) {
    // An ellipse with a square hole and a bar beside it: many bands.
    HRGN r = CreateEllipticRgn(10, 5, 150, 110);
    HRGN hole = CreateRectRgn(60, 40, 90, 70);
    HRGN bar = CreateRectRgn(155, 0, 170, 120);
    CombineRgn(r, r, hole, RGN_DIFF);
    CombineRgn(r, r, bar, RGN_OR);
    SelectClipRgn(dc, r);
    DeleteObject(r);
    DeleteObject(hole);
    DeleteObject(bar);
  } else {
    SelectClipRgn(dc, nullptr);
  }
  HPEN thin = CreatePen(PS_SOLID, 1, RGB(200, 30, 90));
  HPEN wide = CreatePen(PS_SOLID, 3, RGB(10, 220, 40));
  HPEN dash = CreatePen(PS_DASH, 1, RGB(0, 0, 255));
  HBRUSH solid = CreateSolidBrush(RGB(40, 120, 200));
  HBRUSH hatch = CreateHatchBrush(HS_DIAGCROSS, RGB(250, 250, 0));
  SelectObject(dc, thin);
  SelectObject(dc, solid);
  Rectangle(dc, 5, 5, 60, 40);
  Ellipse(dc, 30, 20, 120, 90);
  RoundRect(dc, 100, 60, 170, 115, 12, 12);
  const POINT star[] = {{80, 5}, {95, 45}, {135, 45}, {100, 70}, {115, 110}, {80, 85}, {45, 110}, {60, 70}, {25, 45}, {65, 45}};
  Polygon(dc, star, 10);
  SelectObject(dc, GetStockObject(NULL_PEN));
  Rectangle(dc, 120, 10, 168, 50);
  SelectObject(dc, wide);
  SelectObject(dc, hatch);
  Rectangle(dc, 8, 70, 50, 115);
  // Pattern fills (FillRect, PatBlt) from an odd brush origin.
  SetBrushOrgEx(dc, 3, 5, nullptr);
  RECT band{3, 3, 171, 16};
  FillRect(dc, &band, hatch);
  PatBlt(dc, 10, 92, 150, 9, PATCOPY);
  PatBlt(dc, 20, 96, 100, 9, PATINVERT);
  SetBrushOrgEx(dc, 0, 0, nullptr);
  SelectObject(dc, thin);
  for (int i = 0; i < 24; ++i) {  // all directions, some far outside
    MoveToEx(dc, 85, 60, nullptr);
    int len = i % 3 == 0 ? 5000 : 70;
    LineTo(dc, 85 + (i % 8 - 4) * len / 4, 60 + (i / 3 % 8 - 4) * len / 4);
  }
  SelectObject(dc, dash);
  SetBkMode(dc, OPAQUE);
  SetBkColor(dc, RGB(255, 128, 0));
  MoveToEx(dc, 0, 100, nullptr);
  LineTo(dc, 179, 20);
  SetBkMode(dc, TRANSPARENT);
  SelectObject(dc, GetStockObject(BLACK_PEN));
  SelectObject(dc, GetStockObject(WHITE_BRUSH));
  DeleteObject(thin);
  DeleteObject(wide);
  DeleteObject(dash);
  DeleteObject(solid);
  DeleteObject(hatch);
}

void DrawText(HDC dc, bool clipped) {
  Draw(dc, R2_COPYPEN, clipped);  // leaves the clip in place
  const int sizes[] = {-9, -11, -12, -13, -14, -16, -20, -24};
  const char* faces[] = {"Tahoma", "\xE5\xAE\x8B\xE4\xBD\x93"};  // a Latin and a Chinese face
  int y = 2;
  SetTextColor(dc, RGB(20, 40, 60));
  for (int s = 0; s < 8; ++s)
    for (int f = 0; f < 2; ++f) {
      HFONT font = CreateFont(sizes[s], 0, 0, 0, s % 2 ? FW_BOLD : FW_NORMAL, s == 5, 0, 0, DEFAULT_CHARSET, 0, 0,
                              s == 3 ? NONANTIALIASED_QUALITY : 0, 0, faces[f]);
      HGDIOBJ old = SelectObject(dc, font);
      SetBkMode(dc, s % 3 == 0 ? OPAQUE : TRANSPARENT);
      const char* text = f ? "\xE4\xBC\x9A\xE8\xAE\xAE Velmora 123" : "Quick fox, jumps: gyp 0123";
      TextOut(dc, 3 - s, y, text, static_cast<int>(strlen(text)));
      RECT box{20, y, 120, y + 8};
      ExtTextOut(dc, 15, y + 2, ETO_CLIPPED, &box, text, static_cast<UINT>(strlen(text)), nullptr);
      y += -sizes[s] / 2 + 3;
      SelectObject(dc, old);
      DeleteObject(font);
    }
}

int Differences(const Dib& a, const Dib& b, int* fx, int* fy) {
  int n = 0;
  for (int y = 0; y < a.h; ++y)
    for (int x = 0; x < a.w; ++x)
      if (a.Rgb(x, y) != b.Rgb(x, y)) {
        if (!n++) *fx = x, *fy = y;
      }
  return n;
}

TEST(FastPaths, ShapesAndLinesMatchTheGeneralPathForEveryRop) {
  for (int clipped = 0; clipped < 2; ++clipped)
    for (int rop = R2_BLACK; rop <= R2_WHITE; ++rop) {
      Dib fast(180, 120, 32), general(180, 120, 24);
      Draw(fast.dc, rop, clipped);
      Draw(general.dc, rop, clipped);
      int x = 0, y = 0;
      EXPECT_EQ(Differences(fast, general, &x, &y), 0)
          << "rop " << rop << (clipped ? " clipped" : "") << ", first at " << x << "," << y;
    }
}

TEST(FastPaths, GlyphsMatchTheGeneralPathAtEverySkinSize) {
  for (int clipped = 0; clipped < 2; ++clipped) {
    Dib fast(180, 120, 32), general(180, 120, 24);
    DrawText(fast.dc, clipped);
    DrawText(general.dc, clipped);
    int x = 0, y = 0;
    EXPECT_EQ(Differences(fast, general, &x, &y), 0) << (clipped ? "clipped" : "") << ", first at " << x << "," << y;
  }
}

// A pattern brush keeps its pattern converted for the last target; a fill on
// another format, or with other colours for a monochrome pattern, must not
// get the kept one.
TEST(FastPaths, PatternBrushFollowsTheTargetAndItsColours) {
  const WORD rows[8] = {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA};  // a checkerboard, 0 bits first
  HBITMAP mono = CreateBitmap(8, 8, 1, 1, rows);
  HBRUSH brush = CreatePatternBrush(mono);
  RECT all{0, 0, 16, 8};
  struct Step {
    int bpp;
    COLORREF text, bk;
  } steps[] = {{32, RGB(255, 0, 0), RGB(0, 0, 255)},
               {32, RGB(0, 255, 0), RGB(0, 0, 255)},  // same target, new text colour
               {24, RGB(0, 255, 0), RGB(0, 0, 255)},  // same colours, new format
               {32, RGB(0, 255, 0), RGB(9, 9, 9)},    // back, new background
               {32, RGB(0, 255, 0), RGB(9, 9, 9)}};   // unchanged: the kept pattern
  for (const Step& st : steps) {
    Dib d(16, 8, st.bpp);
    SetTextColor(d.dc, st.text);
    SetBkColor(d.dc, st.bk);
    FillRect(d.dc, &all, brush);
    for (int x = 0; x < 2; ++x) {
      COLORREF want = x == 0 ? st.text : st.bk;  // row 0 is 0x55: first pixel 0 (text), second 1 (background)
      uint32_t rgb = (GetRValue(want) << 16) | (GetGValue(want) << 8) | GetBValue(want);
      EXPECT_EQ(d.Rgb(x, 0), rgb) << st.bpp << " bits, pixel " << x;
      EXPECT_EQ(d.Rgb(x + 8, 1), d.Rgb(x + 1, 0)) << "tiled";
    }
  }
  DeleteObject(brush);
  DeleteObject(mono);
}

}  // namespace

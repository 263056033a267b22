// The 32-bit fast paths (solid fills and pens written in place, thin lines
// kept to the clip box, glyphs drawn by rows of the clip rectangles) against
// the general path that 24-bit bitmaps take: the same drawing must give the
// same colours, for every raster operation, through a clip region of many
// rectangles and at the text sizes the skins use.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "gdi_internal.h"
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
  // Solid fills (a brush, the DC's brush, a frame), partly outside the bitmap.
  RECT block{-4, 30, 40, 64};
  FillRect(dc, &block, solid);
  SetDCBrushColor(dc, RGB(90, 10, 160));
  RECT item{100, 84, 200, 106};
  FillRect(dc, &item, (HBRUSH)GetStockObject(DC_BRUSH));
  FrameRect(dc, &item, solid);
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

// A masked image as buttons draw one: a monochrome mask ANDed on, then the
// picture ORed (or XORed) on, from 32-bit, 24-bit and monochrome sources,
// through a clip region of many rectangles.
TEST(FastPaths, MaskedBlitsMatchTheGeneralPath) {
  Dib pic32(90, 60, 32), pic24(90, 60, 24);
  HDC mono = CreateCompatibleDC(nullptr);
  HBITMAP monoBmp = CreateBitmap(90, 60, 1, 1, nullptr);
  HGDIOBJ oldMono = SelectObject(mono, monoBmp);
  PatBlt(mono, 0, 0, 90, 60, WHITENESS);
  SelectObject(mono, GetStockObject(BLACK_BRUSH));
  Ellipse(mono, 5, 5, 85, 55);
  const struct {
    HDC src;
    DWORD rop;
    const char* name;
  } cases[] = {{mono, SRCAND, "mono AND"},      {pic32.dc, SRCAND, "32-bit AND"},   {pic24.dc, SRCAND, "24-bit AND"},
               {mono, SRCPAINT, "mono OR"},     {pic32.dc, SRCPAINT, "32-bit OR"},  {pic24.dc, SRCPAINT, "24-bit OR"},
               {mono, SRCINVERT, "mono XOR"},   {pic32.dc, SRCINVERT, "32-bit XOR"}, {pic24.dc, SRCINVERT, "24-bit XOR"}};
  for (int clipped = 0; clipped < 2; ++clipped)
    for (const auto& c : cases) {
      Dib fast(180, 120, 32), general(180, 120, 24);
      for (Dib* d : {&fast, &general}) {
        if (clipped) {
          HRGN r = CreateEllipticRgn(10, 5, 150, 110), hole = CreateRectRgn(60, 40, 90, 70);
          CombineRgn(r, r, hole, RGN_DIFF);
          SelectClipRgn(d->dc, r);
          DeleteObject(r);
          DeleteObject(hole);
        }
        SetTextColor(d->dc, RGB(10, 200, 30));  // a monochrome source's 0 bits
        SetBkColor(d->dc, RGB(250, 240, 5));     // and its 1 bits
        EXPECT_TRUE(BitBlt(d->dc, 40, 30, 90, 60, c.src, 0, 0, c.rop));
        EXPECT_TRUE(BitBlt(d->dc, 120, 80, 90, 60, c.src, 10, 5, c.rop));  // partly outside the target
      }
      int x = 0, y = 0;
      EXPECT_EQ(Differences(fast, general, &x, &y), 0)
          << c.name << (clipped ? " clipped" : "") << ", first at " << x << "," << y;
    }
  // The monochrome rows read from every bit offset: each pixel takes the
  // target's text colour for a 0 bit and its background colour for a 1 bit.
  for (int xs = 0; xs < 9; ++xs) {
    Dib out(90, 60, 32);
    SetTextColor(out.dc, RGB(10, 200, 30));
    SetBkColor(out.dc, RGB(250, 240, 5));
    ASSERT_TRUE(BitBlt(out.dc, 0, 0, 90 - xs, 60, mono, xs, 0, SRCCOPY));
    int bad = 0;
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x + xs < 90; ++x) {
        const uint32_t want = GetPixel(mono, x + xs, y) == RGB(0, 0, 0) ? 0x0AC81E : 0xFAF005;
        if (out.Rgb(x, y) != want && bad++ < 3) ADD_FAILURE() << "from " << xs << ": " << x << "," << y;
      }
  }
  SelectObject(mono, oldMono);
  DeleteObject(monoBmp);
  DeleteDC(mono);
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


// ---- shapes painted row by row --------------------------------------------

// The pixels a region covers in a w x h bitmap.
std::vector<uint8_t> Mask(HRGN rgn, int w, int h) {
  std::vector<uint8_t> m((size_t)w * h, 0);
  if (!rgn) return m;
  DWORD size = GetRegionData(rgn, 0, nullptr);
  std::vector<uint8_t> buf(size);
  RGNDATA* rd = reinterpret_cast<RGNDATA*>(buf.data());
  GetRegionData(rgn, size, rd);
  const RECT* r = reinterpret_cast<const RECT*>(rd->Buffer);
  for (DWORD i = 0; i < rd->rdh.nCount; ++i)
    for (int y = std::max(0, (int)r[i].top); y < std::min(h, (int)r[i].bottom); ++y)
      for (int x = std::max(0, (int)r[i].left); x < std::min(w, (int)r[i].right); ++x) m[(size_t)y * w + x] = 1;
  return m;
}

// ROP2 from its truth table: bit (p << 1 | d) of code - 1 gives the result.
uint32_t ApplyRop2(int rop2, uint32_t p, uint32_t d) {
  int t = rop2 - 1;
  uint32_t r = 0;
  for (int i = 0; i < 4; ++i)
    if (t & (1 << i)) r |= ((i & 2) ? p : ~p) & ((i & 1) ? d : ~d);
  return r & 0xFFFFFF;
}

enum Kind { kRect, kRound, kEllipse };

// The region of the pixels columns l..r-1, rows t..b-1 of a shape cover
// (round shapes as CreateRoundRectRgn / CreateEllipticRgn give them, whose
// box leaves out the right and bottom edge).
HRGN ShapeRgn(Kind k, int l, int t, int r, int b, int ew, int eh) {
  if (r <= l || b <= t) return CreateRectRgn(0, 0, 0, 0);
  switch (k) {
    case kRect: return CreateRectRgn(l, t, r, b);
    case kRound: return CreateRoundRectRgn(l, t, r + 1, b + 1, ew, eh);
    default: return CreateEllipticRgn(l, t, r + 1, b + 1);
  }
}

struct ShapeCase {
  Kind kind;
  RECT box;
  int ew, eh;
  int pen_width;  // 0: null pen
  bool inside;    // PS_INSIDEFRAME
  int brush;      // 0 null, 1 solid, 2 hatch
  int rop2;
  int clip;  // 0 none, 1 an ellipse with a hole, 2 scattered rectangles
};

HRGN ClipRgn(int kind, uint32_t seed) {
  if (kind == 1) {
    HRGN r = CreateEllipticRgn(5, 3, 110, 85), hole = CreateRectRgn(40 + seed % 20, 30, 70, 55);
    CombineRgn(r, r, hole, RGN_DIFF);
    DeleteObject(hole);
    return r;
  }
  HRGN r = CreateRectRgn(0, 0, 0, 0);
  for (int i = 0; i < 12; ++i) {
    seed = seed * 1103515245u + 12345u;
    int x = (seed >> 8) % 110, y = (seed >> 16) % 80;
    HRGN q = CreateRectRgn(x, y, x + 3 + (seed >> 4) % 25, y + 2 + (seed >> 12) % 20);
    CombineRgn(r, r, q, RGN_OR);
    DeleteObject(q);
  }
  return r;
}

void DrawCase(HDC dc, const ShapeCase& c, uint32_t seed) {
  SetROP2(dc, c.rop2);
  HRGN clip = c.clip ? ClipRgn(c.clip, seed) : nullptr;
  SelectClipRgn(dc, clip);
  if (clip) DeleteObject(clip);
  HPEN pen = c.pen_width ? CreatePen(c.inside ? PS_INSIDEFRAME : PS_SOLID, c.pen_width, RGB(200, 30, 90))
                         : (HPEN)GetStockObject(NULL_PEN);
  HBRUSH brush = c.brush == 0   ? (HBRUSH)GetStockObject(NULL_BRUSH)
                 : c.brush == 1 ? CreateSolidBrush(RGB(40, 120, 200))
                                : CreateHatchBrush(HS_DIAGCROSS, RGB(250, 250, 0));
  HGDIOBJ op = SelectObject(dc, pen), ob = SelectObject(dc, brush);
  SetBkColor(dc, RGB(1, 2, 3));
  SetBkMode(dc, c.brush == 2 && (seed & 1) ? TRANSPARENT : OPAQUE);
  const RECT& b = c.box;
  switch (c.kind) {
    case kRect: Rectangle(dc, b.left, b.top, b.right, b.bottom); break;
    case kRound: RoundRect(dc, b.left, b.top, b.right, b.bottom, c.ew, c.eh); break;
    case kEllipse: Ellipse(dc, b.left, b.top, b.right, b.bottom); break;
  }
  SelectObject(dc, op);
  SelectObject(dc, ob);
  DeleteObject(pen);
  DeleteObject(brush);
  SelectClipRgn(dc, nullptr);
}

// Random rectangles, rounded rectangles and ellipses (reversed boxes, boxes
// smaller than the pen, far outside the bitmap), pens, brushes, raster
// operations and clips: the pixels must be those of the outline's region
// minus the inner shape's region in the pen colour and the inner shape's
// region in the brush colour, each painted once; with a hatch, 32-bit
// (in place) and 24-bit (row buffers) must agree.
TEST(FastPaths, RandomShapesPaintTheirRegionsOnce) {
  const int W = 120, H = 90;
  uint32_t seed = 2024;
  auto rnd = [&](int n) {
    seed = seed * 1664525u + 1013904223u;
    return (int)((seed >> 8) % (uint32_t)n);
  };
  for (int iter = 0; iter < 400; ++iter) {
    ShapeCase c;
    c.kind = (Kind)rnd(3);
    int l = rnd(140) - 10, t = rnd(110) - 10;
    c.box = RECT{l, t, l + rnd(70) - 5, t + rnd(60) - 5};
    if (rnd(8) == 0) c.box = RECT{-3000, -2000, 3000 + rnd(5), 2000};
    c.ew = rnd(40) - 4;
    c.eh = rnd(40) - 4;
    c.pen_width = rnd(4) == 0 ? 0 : 1 + (rnd(3) == 0 ? rnd(9) : 0);
    c.inside = rnd(4) == 0;
    c.brush = rnd(3);
    c.rop2 = 1 + rnd(16);
    c.clip = rnd(3);
    const uint32_t cs = (uint32_t)iter * 7919u;
    Dib fast(W, H, 32), general(W, H, 24), before(W, H, 32);
    DrawCase(fast.dc, c, cs);
    DrawCase(general.dc, c, cs);
    int fx = 0, fy = 0;
    ASSERT_EQ(Differences(fast, general, &fx, &fy), 0) << "case " << iter << " first at " << fx << "," << fy;
    if (c.brush == 2) continue;
    // The expected pixels from regions.
    RECT d = c.box;
    if (d.left > d.right) std::swap(d.left, d.right);
    if (d.top > d.bottom) std::swap(d.top, d.bottom);
    HRGN fill = nullptr, ring = nullptr;
    if (!c.pen_width) {
      fill = ShapeRgn(c.kind, d.left, d.top, d.right - 1, d.bottom - 1, c.ew, c.eh);
    } else {
      int w = c.pen_width;
      RECT o = d;
      if (!c.inside && w > 1) o = RECT{d.left - w / 2, d.top - w / 2, d.right + (w - 1) / 2, d.bottom + (w - 1) / 2};
      bool all_pen = o.right - o.left < 2 * w || o.bottom - o.top < 2 * w;
      ring = ShapeRgn(c.kind, o.left, o.top, o.right, o.bottom, c.ew, c.eh);
      fill = all_pen ? CreateRectRgn(0, 0, 0, 0)
                     : ShapeRgn(c.kind, o.left + w, o.top + w, o.right - w, o.bottom - w, c.ew - 2 * w, c.eh - 2 * w);
      CombineRgn(ring, ring, fill, RGN_DIFF);
    }
    HRGN clip = c.clip ? ClipRgn(c.clip, cs) : CreateRectRgn(0, 0, W, H);
    std::vector<uint8_t> mf = Mask(fill, W, H), mr = Mask(ring, W, H), mc = Mask(clip, W, H);
    DeleteObject(fill);
    if (ring) DeleteObject(ring);
    DeleteObject(clip);
    int wrong = 0;
    for (int y = 0; y < H && wrong < 3; ++y)
      for (int x = 0; x < W && wrong < 3; ++x) {
        size_t i = (size_t)y * W + x;
        uint32_t want = before.Rgb(x, y);
        if (mc[i] && mr[i]) want = ApplyRop2(c.rop2, 0xC81E5A, want);  // RGB(200, 30, 90)
        else if (mc[i] && mf[i] && c.brush == 1) want = ApplyRop2(c.rop2, 0x2878C8, want);  // RGB(40, 120, 200)
        if (fast.Rgb(x, y) != want) {
          ++wrong;
          ADD_FAILURE() << "case " << iter << " kind " << c.kind << " box " << c.box.left << "," << c.box.top << ","
                        << c.box.right << "," << c.box.bottom << " pen " << c.pen_width << (c.inside ? " inside" : "")
                        << " brush " << c.brush << " rop " << c.rop2 << " clip " << c.clip << ": pixel " << x << ","
                        << y << " is " << std::hex << fast.Rgb(x, y) << " not " << want << std::dec;
        }
      }
    if (wrong) return;
  }
}

// HALFTONE stretches of a 32-bit picture, shrinking (averaged straight into
// a 32-bit target) and enlarging, mirrored either way and through a clip of
// many rectangles: the same colours as on a 24-bit target, which takes the
// general way through an image in between. Also from a picture whose rows
// repeat in bands, as a skin's do, and from packed pixels (StretchDIBits,
// top-down and bottom-up, halftone and nearest), as a shared screen is drawn.
TEST(FastPaths, HalftoneStretchesMatchTheGeneralPath) {
  Dib pic(176, 144, 32), banded(176, 144, 32);
  for (int y = 0; y < 144; ++y) {
    std::memcpy(banded.bits + y * banded.stride, pic.bits + (y / 5) * 5 * pic.stride, pic.stride);
    if (y % 5 == 3) banded.Set(175, y, 0x123456);  // the same row but for its last pixel
  }
  struct Case {
    int xd, yd, wd, hd, xs, ys, ws, hs;
  } cases[] = {
      {0, 0, 150, 112, 0, 0, 176, 144},       // the small video picture in a grid cell
      {5, 3, 60, 40, 0, 0, 176, 144},         // a lot smaller
      {170, 3, -150, 100, 0, 0, 176, 144},    // mirrored across
      {0, 110, 150, -100, 0, 0, 176, 144},    // mirrored upwards
      {0, 0, 170, 110, 0, 144, 176, -144},    // a picture's rows from the bottom (as IPicture::Render asks)
      {10, 10, 100, 90, -20, -10, 170, 150},  // source partly outside: edge pixels repeated
      {0, 0, 180, 120, 10, 10, 90, 60},       // enlarging
      {0, 0, 100, 120, 0, 0, 176, 120},       // narrower, rows 1:1
      {0, 0, 180, 100, 86, 3, 90, 100},       // wider, rows 1:1
      {175, 0, -170, 100, 86, 3, 90, 100},    // wider, rows 1:1, mirrored
  };
  // The picture's pixels bottom-up, for StretchDIBits.
  std::vector<uint8_t> flipped(pic.bits, pic.bits + size_t(pic.stride) * pic.h);
  for (int y = 0; y < pic.h; ++y)
    std::memcpy(&flipped[size_t(pic.h - 1 - y) * pic.stride], pic.bits + y * pic.stride, pic.stride);
  enum Via { kBlit, kDibTopDown, kDibBottomUp };
  for (Dib* src : {&pic, &banded})
    for (Via via : {kBlit, kDibTopDown, kDibBottomUp})
      for (int mode : {HALFTONE, COLORONCOLOR}) {
        if ((via == kBlit && mode != HALFTONE) || (via == kDibBottomUp && src != &pic)) continue;
        for (int clipped = 0; clipped < 2; ++clipped)
          for (const Case& c : cases) {
            Dib fast(180, 120, 32), general(180, 120, 24);
            for (Dib* d : {&fast, &general}) {
              if (clipped) {
                HRGN r = CreateEllipticRgn(10, 5, 150, 110), bar = CreateRectRgn(155, 0, 170, 120);
                CombineRgn(r, r, bar, RGN_OR);
                SelectClipRgn(d->dc, r);
                DeleteObject(r);
                DeleteObject(bar);
              }
              SetStretchBltMode(d->dc, mode);
              if (via == kBlit || d == &general) {
                EXPECT_TRUE(StretchBlt(d->dc, c.xd, c.yd, c.wd, c.hd, src->dc, c.xs, c.ys, c.ws, c.hs, SRCCOPY));
                continue;
              }
              BITMAPINFO bi{};
              bi.bmiHeader.biSize = sizeof bi.bmiHeader;
              bi.bmiHeader.biWidth = src->w;
              bi.bmiHeader.biHeight = via == kDibTopDown ? -src->h : src->h;
              bi.bmiHeader.biPlanes = 1;
              bi.bmiHeader.biBitCount = 32;
              // A bottom-up picture's source rectangle is counted from its bottom.
              const int ys = via == kDibTopDown ? c.ys : src->h - c.ys - c.hs;
              const void* bits = via == kDibTopDown ? src->bits : flipped.data();
              EXPECT_NE(0, StretchDIBits(d->dc, c.xd, c.yd, c.wd, c.hd, c.xs, ys, c.ws, c.hs, bits, &bi, DIB_RGB_COLORS,
                                         SRCCOPY));
            }
            int x = 0, y = 0;
            EXPECT_EQ(Differences(fast, general, &x, &y), 0)
                << c.wd << "x" << c.hd << " from " << c.ws << "x" << c.hs << (clipped ? " clipped" : "")
                << (src == &banded ? " banded" : "") << " via " << via << " mode " << mode << ", first at " << x << ","
                << y;
          }
      }
}

// HALFTONE stretches of a picture whose rows are each one colour, as a
// skin's channel strips are, which fill such rows instead of blending them:
// the same colours as the general way on a 24-bit target. Some rows have one
// other pixel at the first, the middle or the last column, so a row is one
// colour only when none of those pixels is read.
TEST(FastPaths, HalftoneStretchesOfOneColourRowsMatchTheGeneralPath) {
  const int W = 107, H = 15;
  Dib strip(W, H, 32);
  uint32_t seed = 5;
  for (int y = 0; y < H; ++y) {
    seed = seed * 1664525u + 1013904223u;
    for (int x = 0; x < W; ++x) strip.Set(x, y, seed);
    const int odd[] = {-1, 0, W / 2, W - 1};
    if (odd[y % 4] >= 0) strip.Set(odd[y % 4], y, ~seed);
  }
  struct Case {
    int xd, yd, wd, hd, xs, ys, ws, hs;
  } cases[] = {
      {0, 0, 60, 15, 0, 0, W, H},               // narrower, rows 1:1 (box)
      {2, 1, 190, 15, 0, 0, W, H},              // wider, rows 1:1 (blend)
      {0, 0, 190, 28, 0, 0, W, H},              // wider and taller: rows blended with rows
      {0, 0, 50, 28, 0, 0, W, H},               // narrower and taller
      {0, 0, 50, 9, 0, 0, W, H},                // narrower and lower (rows averaged)
      {199, 0, -150, 15, 0, 0, W, H},           // mirrored across
      {0, 29, 150, -28, 0, 0, W, H},            // mirrored upwards
      {0, 0, 7, 15, 3, 0, 1, H},                // one column, as the slider's end cap
      {0, 0, 7, 28, W - 1, 0, 1, H},            // the last column, taller
      {0, 0, 150, 15, 1, 0, W / 2, H},          // columns 1 to the middle, the odd pixel just outside
      {0, 0, 150, 15, 1, 0, W / 2 + 1, H},      // the same with the middle pixel
      {0, 0, 30, 15, 1, 0, W / 2 + 1, H},       // the same, narrower
      {0, 0, 190, 25, -10, -3, W + 20, H + 5},  // partly outside: edge pixels repeated
      {0, 0, 30, 4, 1, 0, W / 2 - 1, H},        // lower, no odd pixel read: rows of one colour averaged
      {0, 6, 30, -5, 1, 0, W / 2 - 1, H},       // the same mirrored upwards
      {0, 0, 30, 4, 0, 0, W / 2 - 1, H},        // lower, odd pixels in some boxes
  };
  for (int clipped = 0; clipped < 2; ++clipped)
    for (const Case& c : cases) {
      Dib fast(200, 30, 32), general(200, 30, 24);
      for (Dib* d : {&fast, &general}) {
        if (clipped) {
          HRGN r = CreateEllipticRgn(3, -5, 120, 35), bar = CreateRectRgn(130, 4, 160, 30);
          CombineRgn(r, r, bar, RGN_OR);
          SelectClipRgn(d->dc, r);
          DeleteObject(r);
          DeleteObject(bar);
        }
        SetStretchBltMode(d->dc, HALFTONE);
        EXPECT_TRUE(StretchBlt(d->dc, c.xd, c.yd, c.wd, c.hd, strip.dc, c.xs, c.ys, c.ws, c.hs, SRCCOPY));
      }
      int x = 0, y = 0;
      EXPECT_EQ(Differences(fast, general, &x, &y), 0) << c.wd << "x" << c.hd << " from " << c.xs << "," << c.ys
                                                         << " " << c.ws << "x" << c.hs << (clipped ? " clipped" : "")
                                                         << ", first at " << x << "," << y;
    }
}

// Thin lines are walked only where they cross the clip box, starting at
// the step where they enter it. Long styled polylines drawn into a small
// bitmap that sees a window of the plane must give the pixels the whole
// walk gives on a bitmap that holds all of them (same pixels, same dash
// phase carried from segment to segment).
TEST(FastPaths, ClippedThinLinesMatchTheWholeWalk) {
  const int kPlane = 2600, ox = 1200, oy = 1250;
  // (and on a 24-bit bitmap, where no pixel is written straight)
  Dib whole(kPlane, kPlane, 32), part(100, 80, 32), part24(100, 80, 24);
  PatBlt(whole.dc, 0, 0, kPlane, kPlane, WHITENESS);
  PatBlt(part.dc, 0, 0, 100, 80, WHITENESS);
  PatBlt(part24.dc, 0, 0, 100, 80, WHITENESS);
  SetViewportOrgEx(part.dc, -ox, -oy, nullptr);
  SetViewportOrgEx(part24.dc, -ox, -oy, nullptr);
  uint32_t seed = 77;
  auto rnd = [&](int n) {
    seed = seed * 1664525u + 1013904223u;
    return (int)((seed >> 8) % (uint32_t)n);
  };
  const int styles[] = {PS_SOLID, PS_DASH, PS_DOT, PS_DASHDOT, PS_DASHDOTDOT, PS_ALTERNATE};
  for (int k = 0; k < 300; ++k) {
    POINT pts[4];
    for (POINT& p : pts) {
      // Half the points near the window, the rest anywhere.
      p = rnd(2) ? POINT{ox - 60 + rnd(220), oy - 60 + rnd(200)} : POINT{rnd(kPlane), rnd(kPlane)};
    }
    if (k % 7 == 0) pts[1] = POINT{pts[0].x + rnd(3), pts[0].y + 2000};  // steep and long
    HPEN pen = CreatePen(styles[k % 6], 1, RGB(rnd(256), rnd(256), rnd(256)));
    for (Dib* d : {&whole, &part, &part24}) {
      SetBkMode(d->dc, k % 2 ? OPAQUE : TRANSPARENT);
      SetBkColor(d->dc, RGB(255, 128, 0));
      SetROP2(d->dc, k % 3 ? R2_COPYPEN : R2_XORPEN);
      HGDIOBJ old = SelectObject(d->dc, pen);
      Polyline(d->dc, pts, 4);
      SelectObject(d->dc, old);
    }
    DeleteObject(pen);
  }
  int wrong = 0;
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 100; ++x)
      if ((part.Rgb(x, y) != whole.Rgb(ox + x, oy + y) || part24.Rgb(x, y) != part.Rgb(x, y)) && wrong++ < 3)
        ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << part.Rgb(x, y) << " not "
                      << whole.Rgb(ox + x, oy + y);
}


// Wide pens: random polylines of widths 2 to 9 (round ends, joints met
// twice, points off the bitmap), under COPYPEN and XORPEN, give the
// picture they gave before their discs were scan converted once per line
// (digest of the pixels taken then).
TEST(FastPaths, WidePolylinesKeepTheirPixels) {
  Dib d(200, 150, 32);
  PatBlt(d.dc, 0, 0, 200, 150, WHITENESS);
  uint32_t seed = 4242;
  auto rnd = [&](int n) {
    seed = seed * 1664525u + 1013904223u;
    return (int)((seed >> 8) % (uint32_t)n);
  };
  for (int k = 0; k < 60; ++k) {
    POINT pts[6];
    for (POINT& p : pts) p = POINT{rnd(260) - 30, rnd(210) - 30};
    HPEN pen = CreatePen(PS_SOLID, 2 + k % 8, RGB(rnd(256), rnd(256), rnd(256)));
    HGDIOBJ old = SelectObject(d.dc, pen);
    SetROP2(d.dc, k % 3 ? R2_COPYPEN : R2_XORPEN);
    if (k % 4 == 0) Polygon(d.dc, pts, 6);
    else Polyline(d.dc, pts, 6);
    SelectObject(d.dc, old);
    DeleteObject(pen);
  }
  uint32_t h = 2166136261u;
  for (int y = 0; y < 150; ++y)
    for (int x = 0; x < 200; ++x) h = (h ^ d.Rgb(x, y)) * 16777619u;
  EXPECT_EQ(h, 392507320u);
}

// Wide pens merge a polyline's bands and discs row by row and reuse bands
// of the same direction and length, and arcs outside the clip are left at
// once: random polylines (curve-like steps of a pixel, long and far
// segments, repeated points, closed ones, arcs), pen widths, styles, raster
// operations, clips and viewport origins give the pixels of painting every
// segment's spans as they come and tracing every arc.
TEST(FastPaths, MergedWideStrokesMatchSegmentBySegment) {
  const int W = 120, H = 90;
  uint32_t seed = 5150;
  auto rnd = [&](int n) {
    seed = seed * 1664525u + 1013904223u;
    return (int)((seed >> 8) % (uint32_t)n);
  };
  const int styles[] = {PS_SOLID, PS_DASH, PS_DOT, PS_INSIDEFRAME};
  for (int iter = 0; iter < 600; ++iter) {
    std::vector<POINT> pts(2 + rnd(3) * rnd(20));
    const int how = iter % 5;  // 0 pixel steps, 1 scattered, 2 long, 3 far and back, 4 repeated points
    POINT p{rnd(W + 40) - 20, rnd(H + 40) - 20};
    for (POINT& q : pts) {
      q = p;
      if (how == 0) p = POINT{p.x + rnd(3) - 1, p.y + rnd(3) - 1};
      else if (how == 3 && rnd(2)) p = POINT{(rnd(2) ? 1 : -1) * ((1 << 20) - 600 + rnd(1200)), rnd(H)};
      else if (how == 2) p = POINT{rnd(2000) - 1000, rnd(1600) - 800};
      else if (how != 4 || rnd(2)) p = POINT{p.x + rnd(41) - 20, p.y + rnd(41) - 20};
    }
    const int width = 1 + (rnd(3) ? rnd(4) : rnd(13)), rop2 = 1 + rnd(16), clip = rnd(3), shape = rnd(4);
    const POINT org{rnd(3) ? 0 : rnd(60) - 30, rnd(3) ? 0 : rnd(60) - 30};
    const int arcW = 3 + rnd(2) * 80, arcH = 3 + rnd(60), arcX = rnd(3) ? 0 : rnd(2 * W) - W - arcW / 2;
    HPEN pen = CreatePen(styles[rnd(4)], width, RGB(rnd(256), rnd(256), rnd(256)));
    Dib merged(W, H, 32), each(W, H, 32);
    for (Dib* d : {&merged, &each}) {
      velgdi::SetWideStrokeMerging(d == &merged);
      HRGN c = clip ? ClipRgn(clip, (uint32_t)iter) : nullptr;
      SelectClipRgn(d->dc, c);
      if (c) DeleteObject(c);
      SetViewportOrgEx(d->dc, org.x, org.y, nullptr);
      SetROP2(d->dc, rop2);
      HGDIOBJ old = SelectObject(d->dc, pen);
      HGDIOBJ oldBrush = SelectObject(d->dc, GetStockObject(NULL_BRUSH));
      if (shape == 0) Polygon(d->dc, pts.data(), (int)pts.size());
      else if (shape == 1)
        Arc(d->dc, pts[0].x + arcX, pts[0].y, pts[0].x + arcX + arcW, pts[0].y + arcH, pts[1].x, pts[1].y, pts.back().x,
            pts.back().y);
      else Polyline(d->dc, pts.data(), (int)pts.size());
      SelectObject(d->dc, oldBrush);
      SelectObject(d->dc, old);
    }
    velgdi::SetWideStrokeMerging(true);
    DeleteObject(pen);
    int x = 0, y = 0;
    ASSERT_EQ(Differences(merged, each, &x, &y), 0)
        << "case " << iter << " (" << how << ", shape " << shape << ", width " << width << ", rop " << rop2 << ", clip "
        << clip << ", " << pts.size() << " points) first at " << x << "," << y;
  }
}

// Arcs and thin segments whose box misses the clip are left at once: placed
// from well outside to just inside each edge of a clip rectangle, with thin
// and wide, solid and dashed pens, they give the pixels of the whole work
// (and a dashed line's later segments keep their phase).
TEST(FastPaths, StrokesAtTheClipEdgesMatchTheWholeWork) {
  const RECT clip{20, 15, 40, 35};
  for (int width : {1, 2, 3, 5})
    for (int style : {PS_SOLID, PS_DOT})
      for (int edge = 0; edge < 4; ++edge)
        for (int d = -8; d <= 3; ++d) {
          // The shape's far side at the edge plus d, outside for d < 0.
          auto place = [&](int x, int y) {
            switch (edge) {
              case 0: return POINT{clip.left + d - x, 20 + y};
              case 1: return POINT{clip.right - 1 - d + x, 20 + y};
              case 2: return POINT{25 + y, clip.top + d - x};
              default: return POINT{25 + y, clip.bottom - 1 - d + x};
            }
          };
          Dib fast(60, 50, 32), whole(60, 50, 32);
          for (Dib* dib : {&fast, &whole}) {
            velgdi::SetWideStrokeMerging(dib == &fast);
            IntersectClipRect(dib->dc, clip.left, clip.top, clip.right, clip.bottom);
            SetROP2(dib->dc, width % 2 ? R2_XORPEN : R2_COPYPEN);
            HPEN pen = CreatePen(style, width, RGB(30, 60, 200));
            HGDIOBJ old = SelectObject(dib->dc, pen);
            POINT box0 = place(0, 0), box1 = place(11, 9);
            Arc(dib->dc, std::min(box0.x, box1.x), std::min(box0.y, box1.y), std::max(box0.x, box1.x) + 1,
                std::max(box0.y, box1.y) + 1, 0, 0, 0, 0);
            // Along the edge outside, then across it.
            const POINT line[] = {place(0, -6), place(0, 5), place(-12, 8)};
            Polyline(dib->dc, line, 3);
            SelectObject(dib->dc, old);
            DeleteObject(pen);
          }
          velgdi::SetWideStrokeMerging(true);
          int x = 0, y = 0;
          ASSERT_EQ(Differences(fast, whole, &x, &y), 0)
              << "width " << width << " style " << style << " edge " << edge << " at " << d << ": first at " << x << ","
              << y;
        }
}

// A wide line's band is scan converted without the general polygon code:
// random four-point polygons (bands, slivers, crossed ones, far points)
// give the spans the general code gives.
TEST(FastPaths, FourPointPolygonsGiveTheGeneralSpans) {
  uint32_t seed = 77;
  auto rnd = [&](int n) {
    seed = seed * 1664525u + 1013904223u;
    return (int)((seed >> 8) % (uint32_t)n);
  };
  for (int k = 0; k < 4000; ++k) {
    POINT q[4];
    const int kind = k % 5;
    int sx = kind == 0 ? 3 : kind == 1 ? 40 : kind == 3 ? (1 << 19) : 300, sy = kind == 3 ? 500 : sx;
    int cx = rnd(2000) - 1000, cy = rnd(2000) - 1000;
    if (kind == 3) cx += (rnd(2) ? 1 : -1) * (1 << 19), cy += (rnd(2) ? 1 : -1) * ((1 << 20) - 600);  // long, far
    if (kind == 4) cx += (rnd(2) ? 1 : -1) * (1 << 29), cy -= (1 << 28);  // far from the origin
    for (POINT& p : q) p = POINT{cx + rnd(2 * sx + 1) - sx, cy + rnd(2 * sy + 1) - sy};
    if (k % 7 == 0) q[2] = q[1];  // a collapsed corner
    std::vector<velgdi::Region::Span> general, quad;
    int four = 4;
    velgdi::PolygonSpans(q, &four, 1, WINDING, general);
    velgdi::QuadSpans(q, quad);
    ASSERT_EQ(quad.size(), general.size()) << "polygon " << k;
    for (size_t i = 0; i < quad.size(); ++i)
      ASSERT_TRUE(quad[i].y == general[i].y && quad[i].x0 == general[i].x0 && quad[i].x1 == general[i].x1)
          << "polygon " << k << " span " << i;
  }
}

// Rectangles and empty regions are combined directly; the band sweep
// reaches the same areas when each rectangle comes as two touching bands not
// yet merged, and its result must be the same rectangle list and box, in
// every mode and either order.
TEST(FastPaths, RectangleCombinationsGiveTheSweepsRegion) {
  using velgdi::Region;
  auto split = [](const RECT* r) {
    Region s;
    if (!r) return s;
    const int mid = r->top + (r->bottom - r->top) / 2;
    s.rects = {RECT{r->left, r->top, r->right, mid}, RECT{r->left, mid, r->right, r->bottom}};
    s.RecomputeBox();
    return s;
  };
  auto whole = [](const RECT* r) { return r ? Region(*r) : Region(); };
  const RECT a{10, 20, 50, 60};
  const RECT others[] = {
      {30, 40, 80, 90},      // overlapping a corner
      {0, 0, 100, 100},      // holding a whole
      {20, 30, 40, 50},      // inside a
      {50, 20, 60, 60},      // touching the right edge
      {10, 60, 50, 70},      // touching the bottom edge
      {-5, 25, 15, 27},      // a thin sliver
      {200, 200, 300, 300},  // apart
      {10, 20, 50, 60},      // the same
  };
  std::vector<const RECT*> firsts{&a, nullptr}, seconds{nullptr};
  for (const RECT& b : others) seconds.push_back(&b);
  for (int mode : {RGN_AND, RGN_OR, RGN_XOR, RGN_DIFF}) {
    for (const RECT* x : firsts) {
      for (const RECT* y : seconds) {
        for (int order = 0; order < 2; ++order) {
          const RECT* p = order ? y : x;
          const RECT* q = order ? x : y;
          const Region fast = Region::Combine(whole(p), whole(q), mode);
          const Region swept = Region::Combine(split(p), split(q), mode);
          const std::string what = "mode " + std::to_string(mode) + " case " + std::to_string(y ? y - others : -1) +
                                   (x ? " with a" : " with nothing") + " order " + std::to_string(order);
          ASSERT_EQ(fast.rects.size(), swept.rects.size()) << what;
          EXPECT_TRUE(fast == swept) << what;
          EXPECT_EQ(std::memcmp(&fast.box, &swept.box, sizeof(RECT)), 0) << what;
        }
      }
    }
  }
}

// A surface DC whose visible region is one rectangle (a paint DC's) sets
// its clip in place; the general combination reaches the same area when the
// rectangle comes as two touching bands, and must give the same clip.
TEST(FastPaths, OneRectangleClipOfASurfaceDcMatchesTheCombination) {
  using velgdi::Region;
  std::vector<uint32_t> px(40 * 30);
  const RECT vis_cases[] = {{5, 4, 20, 16}, {-10, -6, 12, 40}, {30, 2, 60, 28}, {50, 40, 70, 60}, {0, 0, 40, 30}};
  const POINT origins[] = {{0, 0}, {8, 3}, {-4, 6}};
  for (const RECT& v : vis_cases) {
    for (const POINT& o : origins) {
      Region one(v), two;
      const int mid = v.top + (v.bottom - v.top) / 2;
      two.rects = {RECT{v.left, v.top, v.right, mid}, RECT{v.left, mid, v.right, v.bottom}};
      two.RecomputeBox();
      Region clips[2];
      for (int k = 0; k < 2; ++k) {
        HDC dc = velgdi::CreateSurfaceDC(px.data(), 40, 30, 160, o, nullptr);
        ASSERT_TRUE(velgdi::RetargetSurfaceDC(dc, px.data(), 40, 30, 160, o, k ? &two : &one));
        clips[k] = velgdi::LookupDc(dc)->Clip();
        DeleteDC(dc);
      }
      EXPECT_TRUE(clips[0] == clips[1]) << v.left << "," << v.top << " at " << o.x << "," << o.y;
      EXPECT_EQ(std::memcmp(&clips[0].box, &clips[1].box, sizeof(RECT)), 0) << v.left << "," << v.top;
    }
  }
}

}  // namespace

namespace {

uint32_t SlotOf(HGDIOBJ h) { return uint32_t((uintptr_t)h & ((1u << 22) - 1)); }

}  // namespace

// Object lookups read a lock-free copy of the handle table: it must give what
// the table gives for live, deleted, stale, mistyped and foreign handles.
TEST(FastPaths, LockFreeLookupsAnswerAsTheTable) {
  HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
  HDC mem = CreateCompatibleDC(nullptr);
  HBRUSH gone = CreateSolidBrush(RGB(4, 5, 6));
  // A stale handle whose slot serves another object now.
  HPEN victim = CreatePen(PS_SOLID, 1, 0);
  ASSERT_TRUE(DeleteObject(victim));
  std::vector<HGDIOBJ> filler;
  HGDIOBJ reuser = nullptr;
  for (int i = 0; i < (1 << 16) && !reuser; ++i) {
    HGDIOBJ b = CreateSolidBrush(RGB(7, 8, 9));
    (SlotOf(b) == SlotOf(victim) ? reuser : filler.emplace_back()) = b;
  }
  ASSERT_NE(reuser, nullptr);
  ASSERT_TRUE(DeleteObject(gone));  // its slot stays free while the cases are asked
  const struct {
    const char* what;
    HGDIOBJ h;
    int type;
    HGDIOBJ found;
  } cases[] = {
      {"live brush", brush, 0, brush},
      {"live brush as a brush", brush, OBJ_BRUSH, brush},
      {"brush as a DC", brush, OBJ_DC, nullptr},
      {"memory DC as a DC", mem, OBJ_DC, mem},
      {"memory DC as a bitmap", mem, OBJ_BITMAP, nullptr},
      {"deleted brush", gone, 0, nullptr},
      {"stale pen in a reused slot", victim, 0, nullptr},
      {"the slot's new object", reuser, OBJ_BRUSH, reuser},
      {"null", nullptr, 0, nullptr},
      {"wider than a handle", (HGDIOBJ)((uintptr_t(1) << 40) | (uintptr_t)brush), 0, nullptr},
      {"a slot never used", (HGDIOBJ)(uintptr_t)((1u << 22) - 1), 0, nullptr},
  };
  for (const auto& c : cases) {
    velgdi::GdiObject* o = velgdi::Lookup(c.h, c.type);
    EXPECT_EQ(o != nullptr, c.found != nullptr) << c.what;
    if (c.found) {
      EXPECT_EQ(GetObjectType(c.h), (DWORD)o->type) << c.what;
    }
  }
  for (HGDIOBJ b : filler) DeleteObject(b);
  DeleteObject(reuser);
  DeleteObject(brush);
  DeleteDC(mem);
}

// Threads making and deleting objects while others look handles up: every
// lookup sees a whole slot (under ThreadSanitizer, a slot read while it is
// written is reported).
TEST(FastPaths, LookupsWhileOtherThreadsMakeAndDeleteObjects) {
  std::vector<HGDIOBJ> fixed = {GetStockObject(BLACK_BRUSH), GetStockObject(WHITE_PEN), GetStockObject(DC_BRUSH)};
  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0};
  auto churn = [&](bool pens) {
    for (int i = 0; i < 4000; ++i) {
      HGDIOBJ h = pens ? (HGDIOBJ)CreatePen(PS_SOLID, 1, RGB(i, 0, 0)) : (HGDIOBJ)CreateSolidBrush(RGB(0, i, 0));
      if (GetObjectType(h) != DWORD(pens ? OBJ_PEN : OBJ_BRUSH)) ++wrong;
      DeleteObject(h);
      if (GetObjectType(h) != 0) ++wrong;
    }
  };
  std::thread reader([&] {
    while (!stop) {
      for (HGDIOBJ h : fixed)
        if (!velgdi::Lookup(h, 0)) ++wrong;
    }
  });
  std::thread a(churn, true), b(churn, false);
  churn(true);
  a.join(), b.join();
  stop = true;
  reader.join();
  EXPECT_EQ(wrong.load(), 0);
}

// A rectangle taken out of a region band by band gives what the general
// combination gives: regions of random rectangles (touching, nested, apart),
// cut by rectangles across, inside, beside and over them.
TEST(FastPaths, RectangleSubtractedMatchesTheGeneralCombination) {
  using velgdi::Region;
  uint32_t seed = 12345;
  auto next = [&seed](int n) {
    seed = seed * 1103515245u + 12345u;
    return int((seed >> 8) % uint32_t(n));
  };
  auto rect = [&next](int span) {
    const int l = next(span), t = next(span);
    return RECT{l, t, l + 1 + next(span / 2), t + 1 + next(span / 2)};
  };
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE(round);
    Region rgn;
    for (int k = 0, n = 1 + next(12); k < n; ++k)
      rgn = Region::Combine(rgn, Region(rect(60)), next(4) ? RGN_OR : RGN_DIFF);
    for (int k = 0; k < 6; ++k) {
      const RECT cut = k == 5 ? rgn.box : rect(80);
      const Region want = Region::Combine(rgn, Region(cut), RGN_DIFF);
      rgn.SubtractRect(cut);
      ASSERT_TRUE(rgn == want) << "less (" << cut.left << "," << cut.top << "," << cut.right << "," << cut.bottom
                               << ")";
      ASSERT_EQ(std::memcmp(&rgn.box, &want.box, sizeof(RECT)), 0);
      if (rgn.Empty()) break;
    }
  }
}

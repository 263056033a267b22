// Lines and shapes with Windows' edge rules, stretching and blending, and the
// 3-D drawing helpers.
#include <gtest/gtest.h>

#include "gdi_test_util.h"

namespace {

const uint32_t kBlack = 0, kRed = 0xFF0000, kWhite = 0xFFFFFF;

struct Pens {
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  ~Pens() { DeleteObject(red); }
};

TEST(Shapes, RectangleCoversExactlyItsBoxIncludingThePen) {
  Canvas c(12, 12);
  Pens p;
  SelectObject(c.dc, p.red);
  Rectangle(c.dc, 0, 0, 10, 10);
  EXPECT_EQ(c.Count(kBlack), 36);
  EXPECT_EQ(c.Count(kRed), 64);
  EXPECT_EQ(c.at(9, 9), kBlack);
  EXPECT_EQ(c.at(10, 10), kWhite);
  // With a null pen the interior is one pixel smaller each way.
  for (int i = 0; i < 144; ++i) c.px[i] = kWhite;
  SelectObject(c.dc, GetStockObject(NULL_PEN));
  Rectangle(c.dc, 0, 0, 10, 10);
  EXPECT_EQ(c.Count(kRed), 81);
  EXPECT_EQ(c.at(8, 8), kRed);
  EXPECT_EQ(c.at(9, 9), kWhite);
  SelectObject(c.dc, GetStockObject(BLACK_PEN));
  SelectObject(c.dc, GetStockObject(WHITE_BRUSH));
}

TEST(Shapes, WidePensCentredUnlessInsideFrame) {
  struct Case {
    int style;
    RECT expect;  // bounding box of the black pixels
  } cases[] = {{PS_SOLID, {1, 1, 11, 11}}, {PS_INSIDEFRAME, {2, 2, 10, 10}}};
  for (const Case& k : cases) {
    Canvas c(14, 14);
    HPEN pen = CreatePen(k.style, 3, RGB(0, 0, 0));
    SelectObject(c.dc, pen);
    SelectObject(c.dc, GetStockObject(NULL_BRUSH));
    Rectangle(c.dc, 2, 2, 10, 10);
    RECT box{100, 100, -1, -1};
    for (int y = 0; y < 14; ++y)
      for (int x = 0; x < 14; ++x)
        if (c.at(x, y) == kBlack) {
          box.left = std::min(box.left, (LONG)x);
          box.top = std::min(box.top, (LONG)y);
          box.right = std::max(box.right, (LONG)x + 1);
          box.bottom = std::max(box.bottom, (LONG)y + 1);
        }
    EXPECT_EQ(box.left, k.expect.left) << k.style;
    EXPECT_EQ(box.top, k.expect.top) << k.style;
    EXPECT_EQ(box.right, k.expect.right) << k.style;
    EXPECT_EQ(box.bottom, k.expect.bottom) << k.style;
    // The border is 3 pixels thick: the centre of the box stays clear.
    EXPECT_EQ(c.at(6, 6), kWhite);
    SelectObject(c.dc, GetStockObject(BLACK_PEN));
    DeleteObject(pen);
  }
}

TEST(Shapes, LineToSkipsItsEndPixel) {
  struct Case {
    POINT a, b;
    std::vector<POINT> on;
  } cases[] = {
      {{0, 0}, {5, 0}, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}},
      {{0, 0}, {0, 3}, {{0, 0}, {0, 1}, {0, 2}}},
      {{0, 0}, {4, 4}, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
      {{5, 2}, {1, 2}, {{5, 2}, {4, 2}, {3, 2}, {2, 2}}},
      {{0, 0}, {0, 0}, {}},
  };
  for (const Case& k : cases) {
    Canvas c(8, 8);
    MoveToEx(c.dc, k.a.x, k.a.y, nullptr);
    LineTo(c.dc, k.b.x, k.b.y);
    EXPECT_EQ(c.Count(kBlack), (int)k.on.size());
    for (POINT p : k.on) EXPECT_EQ(c.at(p.x, p.y), kBlack) << p.x << "," << p.y;
    POINT cur;
    GetCurrentPositionEx(c.dc, &cur);
    EXPECT_EQ(cur.x, k.b.x);
  }
}

TEST(Shapes, XorPenRubberBandErasesItself) {
  Canvas c(10, 10, 0x123456);
  SetROP2(c.dc, R2_XORPEN);
  HPEN white = (HPEN)GetStockObject(WHITE_PEN);
  SelectObject(c.dc, white);
  for (int pass = 0; pass < 2; ++pass) {
    MoveToEx(c.dc, 0, 0, nullptr);
    LineTo(c.dc, 9, 5);
    if (pass == 0) {
      EXPECT_EQ(c.at(0, 0), 0x123456u ^ 0xFFFFFFu);
    }
  }
  EXPECT_EQ(c.Count(0x123456), 100);
}

TEST(Shapes, StyledPensFillGapsWithBackgroundWhenOpaque) {
  Canvas c(12, 1);
  HPEN dot = CreatePen(PS_DOT, 1, RGB(255, 0, 0));
  SelectObject(c.dc, dot);
  SetBkColor(c.dc, RGB(0, 0, 255));
  MoveToEx(c.dc, 0, 0, nullptr);
  LineTo(c.dc, 12, 0);
  EXPECT_EQ(c.Picture(kRed)[0], "###...###...");
  EXPECT_EQ(c.Picture(0x0000FF)[0], "...###...###");
  for (int i = 0; i < 12; ++i) c.px[i] = kWhite;
  SetBkMode(c.dc, TRANSPARENT);
  MoveToEx(c.dc, 0, 0, nullptr);
  LineTo(c.dc, 12, 0);
  EXPECT_EQ(c.Count(kWhite), 6);
  SelectObject(c.dc, GetStockObject(BLACK_PEN));
  DeleteObject(dot);
}

TEST(Shapes, PolygonFillModes) {
  POINT star[5] = {{10, 0}, {16, 19}, {0, 7}, {20, 7}, {4, 19}};
  int counts[2];
  for (int mode : {ALTERNATE, WINDING}) {
    Canvas c(21, 21);
    Pens p;
    SelectObject(c.dc, p.red);
    SelectObject(c.dc, GetStockObject(NULL_PEN));
    SetPolyFillMode(c.dc, mode);
    Polygon(c.dc, star, 5);
    counts[mode - 1] = c.Count(kRed);
    EXPECT_EQ(c.at(10, 10) == kRed, mode == WINDING);
    SelectObject(c.dc, GetStockObject(BLACK_PEN));
    SelectObject(c.dc, GetStockObject(WHITE_BRUSH));
  }
  EXPECT_GT(counts[1], counts[0]);
}

TEST(Shapes, EllipseAndRoundRectStayInsideTheirBox) {
  Canvas c(12, 12);
  Pens p;
  SelectObject(c.dc, p.red);
  Ellipse(c.dc, 1, 1, 11, 11);
  auto pic = c.Picture(kWhite);
  // Symmetric, touching every side of the box and never outside it.
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 12; ++x) {
      bool painted = c.at(x, y) != kWhite;
      if (x == 0 || y == 0 || x == 11 || y == 11) {
        EXPECT_FALSE(painted) << x << "," << y;
      }
      EXPECT_EQ(painted, c.at(11 - x, y) != kWhite);
      EXPECT_EQ(painted, c.at(x, 11 - y) != kWhite);
    }
  EXPECT_EQ(c.at(5, 1), kBlack);
  EXPECT_EQ(c.at(1, 5), kBlack);
  EXPECT_EQ(c.at(10, 5), kBlack);
  EXPECT_EQ(c.at(1, 1), kWhite);
  EXPECT_EQ(c.at(5, 5), kRed);
  for (int i = 0; i < 144; ++i) c.px[i] = kWhite;
  RoundRect(c.dc, 0, 0, 10, 10, 4, 4);
  EXPECT_EQ(c.at(0, 0), kWhite);
  EXPECT_EQ(c.at(5, 0), kBlack);
  EXPECT_EQ(c.at(9, 5), kBlack);
  EXPECT_EQ(c.at(10, 5), kWhite);
  EXPECT_EQ(c.at(5, 5), kRed);
  SelectObject(c.dc, GetStockObject(WHITE_BRUSH));
}

TEST(Blits, StretchBltColorOnColorAndMirroring) {
  Canvas src(2, 2), dst(4, 4);
  src.px[0] = 1; src.px[1] = 2; src.px[2] = 3; src.px[3] = 4;
  SetStretchBltMode(dst.dc, COLORONCOLOR);
  ASSERT_TRUE(StretchBlt(dst.dc, 0, 0, 4, 4, src.dc, 0, 0, 2, 2, SRCCOPY));
  const uint32_t want[16] = {1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(dst.px[i], want[i]) << i;
  // A negative destination width mirrors.
  ASSERT_TRUE(StretchBlt(dst.dc, 3, 0, -4, 4, src.dc, 0, 0, 2, 2, SRCCOPY));
  EXPECT_EQ(dst.px[0], 2u);
  EXPECT_EQ(dst.px[3], 1u);
  // The picture idiom: source height negative from the bottom flips vertically.
  ASSERT_TRUE(StretchBlt(dst.dc, 0, 0, 4, 4, src.dc, 0, 2, 2, -2, SRCCOPY));
  EXPECT_EQ(dst.px[0], 3u);
  EXPECT_EQ(dst.px[15], 2u);
}

TEST(Blits, StretchBltHalftoneAverages) {
  Canvas src(4, 2, 0), dst(2, 1);
  src.px[0] = src.px[1] = src.px[4] = src.px[5] = 0xFFFFFF;  // left 2x2 white, right black
  src.px[2] = 0x0000FF;
  SetStretchBltMode(dst.dc, HALFTONE);
  ASSERT_TRUE(StretchBlt(dst.dc, 0, 0, 2, 1, src.dc, 0, 0, 4, 2, SRCCOPY));
  EXPECT_EQ(dst.at(0, 0), 0xFFFFFFu);
  EXPECT_EQ(dst.at(1, 0), 0x00003Fu);
  // Enlarging a flat colour stays flat.
  Canvas flat(3, 3, 0x204060), big(9, 9);
  SetStretchBltMode(big.dc, HALFTONE);
  StretchBlt(big.dc, 0, 0, 9, 9, flat.dc, 0, 0, 3, 3, SRCCOPY);
  EXPECT_EQ(big.Count(0x204060), 81);
}

TEST(Blits, TransparentBltSkipsKeyColour) {
  Canvas src(3, 1), dst(3, 1, 0x111111);
  src.px[0] = 0xFF00FF; src.px[1] = 0x00FF00; src.px[2] = 0xFF00FF;
  ASSERT_TRUE(TransparentBlt(dst.dc, 0, 0, 3, 1, src.dc, 0, 0, 3, 1, RGB(255, 0, 255)));
  EXPECT_EQ(dst.at(0, 0), 0x111111u);
  EXPECT_EQ(dst.at(1, 0), 0x00FF00u);
  EXPECT_EQ(dst.at(2, 0), 0x111111u);
}

TEST(Blits, AlphaBlendPremultipliedAndConstant) {
  Canvas src(2, 1), dst(2, 1, 0xFFFFFF);
  src.px[0] = 0x80800000;  // half-transparent red, premultiplied
  src.px[1] = 0x00000000;  // fully transparent
  BLENDFUNCTION bf{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  ASSERT_TRUE(AlphaBlend(dst.dc, 0, 0, 2, 1, src.dc, 0, 0, 2, 1, bf));
  EXPECT_EQ(dst.at(0, 0), 0xFF7F7Fu);
  EXPECT_EQ(dst.at(1, 0), 0xFFFFFFu);
  Canvas s2(1, 1, 0x000000), d2(1, 1, 0xFFFFFF);
  BLENDFUNCTION half{AC_SRC_OVER, 0, 128, 0};
  ASSERT_TRUE(AlphaBlend(d2.dc, 0, 0, 1, 1, s2.dc, 0, 0, 1, 1, half));
  EXPECT_EQ(d2.at(0, 0), 0x7F7F7Fu);
  // A source rectangle outside the source bitmap is refused.
  EXPECT_FALSE(AlphaBlend(d2.dc, 0, 0, 1, 1, s2.dc, 1, 0, 1, 1, half));
}

TEST(Blits, PlgBltTransposesForVerticalTabs) {
  // A horizontal strip of length L and thickness T drawn as a vertical one.
  const int L = 5, T = 3;
  Canvas src(L, T), dst(T, L, 0);
  for (int v = 0; v < T; ++v)
    for (int u = 0; u < L; ++u) src.px[v * L + u] = (uint32_t)(v * 16 + u + 1);
  POINT pts[3] = {{0, L}, {0, 0}, {T, L}};
  ASSERT_TRUE(PlgBlt(dst.dc, pts, src.dc, 0, 0, L, T, nullptr, 0, 0));
  for (int v = 0; v < T; ++v)
    for (int u = 0; u < L; ++u) EXPECT_EQ(dst.px[(L - 1 - u) * T + v], (uint32_t)(v * 16 + u + 1)) << u << "," << v;
}

TEST(Draw3d, EdgesFocusAndFrameControls) {
  Canvas c(10, 10, 0);
  RECT r{0, 0, 10, 10};
  DrawEdge(c.dc, &r, EDGE_RAISED, BF_RECT | BF_MIDDLE | BF_ADJUST);
  EXPECT_EQ(c.at(0, 0), Px(GetSysColor(COLOR_3DLIGHT)));
  EXPECT_EQ(c.at(9, 9), Px(GetSysColor(COLOR_3DDKSHADOW)));
  EXPECT_EQ(c.at(1, 1), Px(GetSysColor(COLOR_BTNHIGHLIGHT)));
  EXPECT_EQ(c.at(8, 8), Px(GetSysColor(COLOR_BTNSHADOW)));
  EXPECT_EQ(c.at(5, 5), Px(GetSysColor(COLOR_BTNFACE)));
  EXPECT_EQ(r.left, 2);
  EXPECT_EQ(r.bottom, 8);
  // DrawFocusRect is an XOR: twice leaves nothing.
  std::vector<uint32_t> before(c.px, c.px + 100);
  RECT f{1, 1, 9, 9};
  DrawFocusRect(c.dc, &f);
  EXPECT_NE(c.px[1 * 10 + 1], before[11]);
  DrawFocusRect(c.dc, &f);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), c.px));
  // A pushed button is sunken; a scroll arrow draws a dark glyph in the middle.
  RECT b{0, 0, 10, 10};
  DrawFrameControl(c.dc, &b, DFC_BUTTON, DFCS_BUTTONPUSH | DFCS_PUSHED);
  EXPECT_EQ(c.at(0, 0), Px(GetSysColor(COLOR_3DDKSHADOW)));
  RECT a{0, 0, 10, 10};
  DrawFrameControl(c.dc, &a, DFC_SCROLL, DFCS_SCROLLDOWN);
  EXPECT_EQ(c.at(5, 5), Px(GetSysColor(COLOR_BTNTEXT)));
  // FillRect accepts a system colour index + 1 as a brush.
  RECT all{0, 0, 10, 10};
  FillRect(c.dc, &all, (HBRUSH)(COLOR_WINDOW + 1));
  EXPECT_EQ(c.Count(0xFFFFFF), 100);
  FrameRect(c.dc, &all, (HBRUSH)GetStockObject(BLACK_BRUSH));
  EXPECT_EQ(c.Count(0), 36);
  InvertRect(c.dc, &all);
  EXPECT_EQ(c.Count(0), 64);
}

}  // namespace

namespace {

TEST(Blits, StretchDIBitsAndSetDIBitsToDeviceReadBottomUpRows) {
  // A 2 x 2 bottom-up 24-bit DIB: bottom row 1, 2; top row 3, 4.
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = 2;
  bi.bmiHeader.biHeight = 2;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 24;
  const uint8_t bits[16] = {1, 0, 0, 2, 0, 0, 0, 0, 3, 0, 0, 4, 0, 0, 0, 0};
  Canvas c(4, 4, 0);
  ASSERT_EQ(SetDIBitsToDevice(c.dc, 1, 1, 2, 2, 0, 0, 0, 2, bits, &bi, DIB_RGB_COLORS), 2);
  EXPECT_EQ(c.at(1, 1), 3u);
  EXPECT_EQ(c.at(2, 1), 4u);
  EXPECT_EQ(c.at(1, 2), 1u);
  EXPECT_EQ(c.at(0, 0), 0u);
  SetStretchBltMode(c.dc, COLORONCOLOR);
  ASSERT_EQ(StretchDIBits(c.dc, 0, 0, 4, 4, 0, 0, 2, 2, bits, &bi, DIB_RGB_COLORS, SRCCOPY), 2);
  EXPECT_EQ(c.at(0, 0), 3u);
  EXPECT_EQ(c.at(3, 0), 4u);
  EXPECT_EQ(c.at(0, 3), 1u);
  EXPECT_EQ(c.at(3, 3), 2u);
  // Only the top row of the source (ySrc counts from the bottom).
  ASSERT_EQ(StretchDIBits(c.dc, 0, 0, 2, 1, 0, 1, 2, 1, bits, &bi, DIB_RGB_COLORS, SRCCOPY), 1);
  EXPECT_EQ(c.at(0, 0), 3u);
  EXPECT_EQ(c.at(1, 0), 4u);
}

}  // namespace

namespace {

// Arc runs counter-clockwise (as seen on screen) from the start ray to the
// end ray; equal rays give the whole outline.
TEST(Arcs, CounterClockwiseQuartersAndTheFullOutline) {
  struct {
    POINT start, end;
    POINT on, off;
    const char* what;
  } cases[] = {
      {{100, 50}, {50, 0}, {85, 14}, {14, 85}, "east to north: upper right"},
      {{50, 0}, {100, 50}, {14, 85}, {85, 14}, "north to east: the other three quarters"},
      {{0, 50}, {50, 100}, {14, 85}, {85, 85}, "west to south: lower left"},
  };
  for (auto& c : cases) {
    Canvas cv(101, 101);
    ASSERT_TRUE(Arc(cv.dc, 0, 0, 101, 101, c.start.x, c.start.y, c.end.x, c.end.y));
    auto nearSet = [&](POINT p) {
      for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
          if (cv.at(p.x + dx, p.y + dy) == 0) return true;
      return false;
    };
    EXPECT_TRUE(nearSet(c.on)) << c.what;
    EXPECT_FALSE(nearSet(c.off)) << c.what;
  }
  Canvas full(101, 101), ell(101, 101);
  Arc(full.dc, 0, 0, 101, 101, 50, 50, 50, 50);
  HGDIOBJ ob = SelectObject(ell.dc, GetStockObject(NULL_BRUSH));
  Ellipse(ell.dc, 0, 0, 101, 101);
  SelectObject(ell.dc, ob);
  int arcPixels = 0, misses = 0;
  for (int y = 0; y < 101; ++y)
    for (int x = 0; x < 101; ++x) {
      if (full.at(x, y) != 0) continue;
      ++arcPixels;
      bool near = false;
      for (int dy = -1; dy <= 1 && !near; ++dy)
        for (int dx = -1; dx <= 1 && !near; ++dx)
          near = x + dx >= 0 && y + dy >= 0 && x + dx < 101 && y + dy < 101 && ell.at(x + dx, y + dy) == 0;
      misses += !near;
    }
  EXPECT_GT(arcPixels, 250);
  EXPECT_EQ(misses, 0);
}

}  // namespace

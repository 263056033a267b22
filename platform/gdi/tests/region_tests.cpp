// Regions: combine operations against expected rectangle lists, shapes, and a
// window shape cut from a 32-bit bitmap pixel by pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "gdi_test_util.h"

namespace {

std::vector<RECT> Rects(HRGN r) {
  DWORD n = GetRegionData(r, 0, nullptr);
  std::vector<uint8_t> buf(n);
  RGNDATA* d = (RGNDATA*)buf.data();
  EXPECT_EQ(GetRegionData(r, n, d), n);
  std::vector<RECT> out(d->rdh.nCount);
  if (!out.empty()) std::memcpy(out.data(), d->Buffer, out.size() * sizeof(RECT));
  return out;
}

std::string Str(const std::vector<RECT>& v) {
  std::string s;
  for (const RECT& r : v)
    s += "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom) + ")";
  return s;
}

TEST(Region, CombineModesGiveBandedRectangles) {
  struct Case {
    int mode;
    int result;
    const char* rects;
  } cases[] = {
      {RGN_AND, SIMPLEREGION, "(5,5,10,10)"},
      {RGN_OR, COMPLEXREGION, "(0,0,10,5)(0,5,15,10)(5,10,15,15)"},
      {RGN_XOR, COMPLEXREGION, "(0,0,10,5)(0,5,5,10)(10,5,15,10)(5,10,15,15)"},
      {RGN_DIFF, COMPLEXREGION, "(0,0,10,5)(0,5,5,10)"},
      {RGN_COPY, SIMPLEREGION, "(0,0,10,10)"},
  };
  HRGN a = CreateRectRgn(0, 0, 10, 10), b = CreateRectRgn(5, 5, 15, 15);
  for (const Case& c : cases) {
    HRGN d = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(CombineRgn(d, a, b, c.mode), c.result) << c.mode;
    EXPECT_EQ(Str(Rects(d)), c.rects) << c.mode;
    DeleteObject(d);
  }
  // Disjoint AND is empty; touching OR merges into one rectangle.
  HRGN far = CreateRectRgn(20, 20, 30, 30), d = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(CombineRgn(d, a, far, RGN_AND), NULLREGION);
  HRGN right = CreateRectRgn(10, 0, 20, 10);
  EXPECT_EQ(CombineRgn(d, a, right, RGN_OR), SIMPLEREGION);
  EXPECT_EQ(Str(Rects(d)), "(0,0,20,10)");
  // Removing a hole and putting it back gives the same region.
  HRGN hole = CreateRectRgn(3, 3, 6, 6), e = CreateRectRgn(0, 0, 0, 0);
  CombineRgn(e, a, hole, RGN_DIFF);
  EXPECT_FALSE(PtInRegion(e, 4, 4));
  EXPECT_TRUE(PtInRegion(e, 2, 4));
  CombineRgn(e, e, hole, RGN_OR);
  EXPECT_TRUE(EqualRgn(e, a));
  for (HRGN r : {a, b, far, d, right, hole, e}) DeleteObject(r);
}

// ExtCreateRegion gives the union of its rectangles in the stored form,
// whether they come in that form already or in any order, overlapping,
// touching or split into bands that belong together.
TEST(Region, ExtCreateRegionGivesTheUnionInStoredForm) {
  struct Case {
    const char* what;
    std::vector<RECT> in;
    const char* rects;
  } cases[] = {
      {"stored form", {{0, 0, 2, 1}, {3, 0, 5, 1}, {1, 1, 4, 3}}, "(0,0,2,1)(3,0,5,1)(1,1,4,3)"},
      {"touching in a band", {{0, 0, 2, 1}, {2, 0, 5, 1}}, "(0,0,5,1)"},
      {"overlapping in a band", {{0, 0, 3, 1}, {2, 0, 5, 1}}, "(0,0,5,1)"},
      {"out of order", {{3, 0, 5, 1}, {0, 0, 2, 1}}, "(0,0,2,1)(3,0,5,1)"},
      {"bands of the same columns", {{0, 0, 2, 1}, {0, 1, 2, 2}, {0, 2, 2, 4}}, "(0,0,2,4)"},
      {"same columns apart", {{0, 0, 2, 1}, {0, 2, 2, 3}}, "(0,0,2,1)(0,2,2,3)"},
      {"overlapping bands", {{0, 0, 4, 2}, {2, 1, 6, 3}}, "(0,0,4,1)(0,1,6,2)(2,2,6,3)"},
      {"empty rectangles left out", {{0, 0, 0, 5}, {1, 1, 3, 1}, {1, 1, 3, 2}}, "(1,1,3,2)"},
      {"nothing", {}, ""},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> buf(sizeof(RGNDATAHEADER) + c.in.size() * sizeof(RECT));
    RGNDATA* d = (RGNDATA*)buf.data();
    d->rdh.dwSize = sizeof(RGNDATAHEADER);
    d->rdh.iType = RDH_RECTANGLES;
    d->rdh.nCount = (DWORD)c.in.size();
    d->rdh.nRgnSize = (DWORD)(c.in.size() * sizeof(RECT));
    if (!c.in.empty()) std::memcpy(d->Buffer, c.in.data(), c.in.size() * sizeof(RECT));
    HRGN r = ExtCreateRegion(nullptr, (DWORD)buf.size(), d);
    ASSERT_NE(r, nullptr) << c.what;
    EXPECT_EQ(Str(Rects(r)), c.rects) << c.what;
    HRGN u = CreateRectRgn(0, 0, 0, 0);
    for (const RECT& q : c.in) {
      HRGN one = CreateRectRgnIndirect(&q);
      CombineRgn(u, u, one, RGN_OR);
      DeleteObject(one);
    }
    EXPECT_TRUE(EqualRgn(r, u)) << c.what;
    RECT got, want;
    EXPECT_EQ(GetRgnBox(r, &got), GetRgnBox(u, &want)) << c.what;
    EXPECT_EQ(Str({got}), Str({want})) << c.what;
    DeleteObject(u);
    DeleteObject(r);
  }
}

TEST(Region, QueriesAndOffset) {
  HRGN r = CreateRectRgn(10, 20, 30, 40);
  RECT box;
  EXPECT_EQ(GetRgnBox(r, &box), SIMPLEREGION);
  EXPECT_EQ(Str({box}), "(10,20,30,40)");
  EXPECT_EQ(OffsetRgn(r, -10, 5), SIMPLEREGION);
  GetRgnBox(r, &box);
  EXPECT_EQ(Str({box}), "(0,25,20,45)");
  EXPECT_TRUE(PtInRegion(r, 0, 25));
  EXPECT_FALSE(PtInRegion(r, 20, 25));  // right edge excluded
  RECT in{19, 44, 50, 50}, out{20, 44, 50, 50};
  EXPECT_TRUE(RectInRegion(r, &in));
  EXPECT_FALSE(RectInRegion(r, &out));
  DeleteObject(r);
}

TEST(Region, RoundShapesExcludeRightAndBottomEdge) {
  // A window of 260 x 100 is given CreateRoundRectRgn(0, 0, 261, 101, 15, 15).
  HRGN r = CreateRoundRectRgn(0, 0, 261, 101, 15, 15);
  RECT box;
  EXPECT_EQ(GetRgnBox(r, &box), COMPLEXREGION);
  EXPECT_EQ(Str({box}), "(0,0,260,100)");
  EXPECT_FALSE(PtInRegion(r, 0, 0));
  EXPECT_FALSE(PtInRegion(r, 259, 99));
  EXPECT_TRUE(PtInRegion(r, 7, 0));
  EXPECT_TRUE(PtInRegion(r, 0, 50));
  EXPECT_TRUE(PtInRegion(r, 259, 50));
  // Corners are symmetric.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      bool tl = PtInRegion(r, x, y);
      EXPECT_EQ(tl, (bool)PtInRegion(r, 259 - x, y)) << x << "," << y;
      EXPECT_EQ(tl, (bool)PtInRegion(r, x, 99 - y)) << x << "," << y;
    }
  DeleteObject(r);
  HRGN e = CreateEllipticRgn(0, 0, 11, 11);
  GetRgnBox(e, &box);
  EXPECT_EQ(Str({box}), "(0,0,10,10)");
  EXPECT_TRUE(PtInRegion(e, 5, 0));
  EXPECT_FALSE(PtInRegion(e, 0, 0));
  DeleteObject(e);
}

TEST(Region, PolygonFillModes) {
  // A five-pointed star: the centre is inside only with WINDING.
  POINT star[5] = {{50, 0}, {79, 90}, {2, 35}, {97, 35}, {21, 90}};
  HRGN alt = CreatePolygonRgn(star, 5, ALTERNATE), wind = CreatePolygonRgn(star, 5, WINDING);
  EXPECT_FALSE(PtInRegion(alt, 50, 50));
  EXPECT_TRUE(PtInRegion(wind, 50, 50));
  EXPECT_TRUE(PtInRegion(alt, 50, 10));
  EXPECT_TRUE(PtInRegion(wind, 50, 10));
  DeleteObject(alt);
  DeleteObject(wind);
}

TEST(Region, WindowShapeFromBitmapAlphaPixelByPixel) {
  const int W = 1000, H = 700;
  Canvas c(W, H, 0xFF808080);
  // Transparent corners: a triangle in each corner.
  int cleared = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20 - y; ++x) {
      c.px[y * W + x] = 0;
      c.px[y * W + (W - 1 - x)] = 0;
      c.px[(H - 1 - y) * W + x] = 0;
      c.px[(H - 1 - y) * W + (W - 1 - x)] = 0;
      cleared += 4;
    }
  HRGN shape = CreateRectRgn(0, 0, 0, 0);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      if ((c.px[y * W + x] >> 24) == 0) continue;
      HRGN px = CreateRectRgn(x, y, x + 1, y + 1);
      CombineRgn(shape, shape, px, RGN_OR);
      DeleteObject(px);
    }
  long area = 0;
  for (const RECT& r : Rects(shape)) area += (long)(r.right - r.left) * (r.bottom - r.top);
  EXPECT_EQ(area, (long)W * H - cleared);
  for (int y = 0; y < H; y += 7)
    for (int x : {0, 1, 5, 19, 20, 500, W - 21, W - 20, W - 1})
      EXPECT_EQ((bool)PtInRegion(shape, x, y), (c.px[y * W + x] >> 24) != 0) << x << "," << y;
  // Rows between the corners merged into one band.
  EXPECT_LE(Rects(shape).size(), 2u * 20 * 2 + 1);
  DeleteObject(shape);
}

TEST(Region, FillFrameAndClipWithRegions) {
  Canvas c(12, 12, 0);
  HRGN r = CreateRectRgn(2, 2, 10, 10);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0)), blue = CreateSolidBrush(RGB(0, 0, 255));
  FillRgn(c.dc, r, red);
  EXPECT_EQ(c.Count(0xFF0000), 64);
  FrameRgn(c.dc, r, blue, 1, 1);
  EXPECT_EQ(c.Count(0x0000FF), 28);
  EXPECT_EQ(c.at(2, 2), 0x0000FFu);
  EXPECT_EQ(c.at(3, 3), 0xFF0000u);
  InvertRgn(c.dc, r);
  EXPECT_EQ(c.at(3, 3), 0x00FFFFu);
  DeleteObject(r);
  DeleteObject(red);
  DeleteObject(blue);
}


// Regions of hundreds of thousands of rectangles (a checkerboard skin) live
// in storage of their own: built in stored form, grown rectangle by
// rectangle past the size where the storage changes, combined, offset and
// read back, they hold the same rectangles as a small region would.
TEST(Region, LargeRegionsKeepTheirRectangles) {
  const int W = 1024, H = 640;  // 327,680 rectangles, 5 MB
  std::vector<uint8_t> buf(sizeof(RGNDATAHEADER) + (size_t)W / 2 * H * sizeof(RECT));
  RGNDATA* rd = reinterpret_cast<RGNDATA*>(buf.data());
  RECT* out = reinterpret_cast<RECT*>(rd->Buffer);
  size_t n = 0;
  for (int y = 0; y < H; ++y)
    for (int x = y & 1; x < W; x += 2) out[n++] = RECT{x, y, x + 1, y + 1};
  rd->rdh = RGNDATAHEADER{sizeof(RGNDATAHEADER), RDH_RECTANGLES, (DWORD)n, (DWORD)(n * sizeof(RECT)), {0, 0, W, H}};
  HRGN banded = ExtCreateRegion(nullptr, (DWORD)buf.size(), rd);
  ASSERT_NE(banded, nullptr);
  std::vector<RECT> got = Rects(banded);
  ASSERT_EQ(got.size(), n);
  EXPECT_EQ(std::memcmp(got.data(), out, n * sizeof(RECT)), 0);
  // With each rectangle twice (not the stored form) they take the general
  // way, growing the list one rectangle at a time.
  std::vector<uint8_t> buf2(sizeof(RGNDATAHEADER) + 2 * n * sizeof(RECT));
  RGNDATA* rd2 = reinterpret_cast<RGNDATA*>(buf2.data());
  RECT* out2 = reinterpret_cast<RECT*>(rd2->Buffer);
  for (size_t i = 0; i < n; ++i) out2[2 * i] = out2[2 * i + 1] = out[i];
  rd2->rdh = rd->rdh;
  rd2->rdh.nCount = (DWORD)(2 * n);
  HRGN grown = ExtCreateRegion(nullptr, (DWORD)buf2.size(), rd2);
  ASSERT_NE(grown, nullptr);
  EXPECT_TRUE(EqualRgn(banded, grown));
  // Combined with a rectangle, offset, and queried.
  HRGN cut = CreateRectRgn(0, 0, W, H / 2);
  HRGN half = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(CombineRgn(half, banded, cut, RGN_AND), COMPLEXREGION);
  EXPECT_EQ(Rects(half).size(), n / 2);
  EXPECT_EQ(CombineRgn(half, banded, half, RGN_DIFF), COMPLEXREGION);
  EXPECT_EQ(Rects(half).size(), n / 2);
  OffsetRgn(half, 1, 0);
  EXPECT_TRUE(PtInRegion(half, 1 + 0, H / 2));  // even rows start at column 0
  EXPECT_FALSE(PtInRegion(half, 1 + 1, H / 2));
  EXPECT_TRUE(PtInRegion(half, 1 + W - 1, H - 1));
  RECT box{};
  EXPECT_EQ(GetRgnBox(half, &box), COMPLEXREGION);
  EXPECT_EQ(box.left, 1);
  EXPECT_EQ(box.top, H / 2);
  EXPECT_EQ(box.right, W + 1);
  EXPECT_EQ(box.bottom, H);
  for (HRGN r : {banded, grown, cut, half}) DeleteObject(r);
}

}  // namespace

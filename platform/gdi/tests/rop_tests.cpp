// Raster operations, colour/monochrome conversion, bitmaps and DCs.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "gdi_internal.h"
#include "gdi_test_util.h"

namespace {

// Reference: every result bit looked up in the 8-entry truth table of the code.
uint32_t RefRop3(uint8_t code, uint32_t p, uint32_t s, uint32_t d, int bits) {
  uint32_t r = 0;
  for (int b = 0; b < bits; ++b) {
    int idx = (((p >> b) & 1) << 2) | (((s >> b) & 1) << 1) | ((d >> b) & 1);
    r |= (uint32_t)((code >> idx) & 1) << b;
  }
  return r;
}

TEST(Rop3, EveryCodeOn32BitMatchesTruthTable) {
  const int W = 16, H = 8;
  std::mt19937 rng(7);
  Canvas src(W, H), dst(W, H);
  std::vector<uint32_t> s(W * H), d(W * H);
  for (int i = 0; i < W * H; ++i) {
    s[i] = rng();
    d[i] = rng();
  }
  Canvas pat(8, 8);
  for (int i = 0; i < 64; ++i) pat.px[i] = rng();
  SelectObject(pat.dc, pat.old);  // a pattern bitmap must not be selected
  HBRUSH brush = CreatePatternBrush(pat.bmp);
  ASSERT_NE(brush, nullptr);
  SelectObject(dst.dc, brush);
  for (int code = 0; code < 256; ++code) {
    std::memcpy(src.px, s.data(), s.size() * 4);
    std::memcpy(dst.px, d.data(), d.size() * 4);
    ASSERT_TRUE(BitBlt(dst.dc, 0, 0, W, H, src.dc, 0, 0, (DWORD)code << 16));
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        uint32_t p = pat.px[(y % 8) * 8 + (x % 8)];
        ASSERT_EQ(dst.px[y * W + x], RefRop3((uint8_t)code, p, s[y * W + x], d[y * W + x], 32))
            << "code " << std::hex << code << " at " << std::dec << x << "," << y;
      }
  }
  SelectObject(dst.dc, GetStockObject(WHITE_BRUSH));
  DeleteObject(brush);
  SelectObject(pat.dc, pat.bmp);
}

TEST(Rop3, EveryCodeOnMonochromeMatchesTruthTable) {
  const int W = 24, H = 4;
  std::mt19937 rng(11);
  HBITMAP sb = CreateBitmap(W, H, 1, 1, nullptr), db = CreateBitmap(W, H, 1, 1, nullptr),
          pb = CreateBitmap(8, 8, 1, 1, nullptr);
  HDC sdc = CreateCompatibleDC(nullptr), ddc = CreateCompatibleDC(nullptr), pdc = CreateCompatibleDC(nullptr);
  SelectObject(sdc, sb);
  SelectObject(ddc, db);
  HGDIOBJ pold = SelectObject(pdc, pb);
  int s[H][W], d[H][W], p[8][8];
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      p[y][x] = rng() & 1;
      SetPixel(pdc, x, y, p[y][x] ? RGB(255, 255, 255) : 0);
    }
  SelectObject(pdc, pold);
  HBRUSH brush = CreatePatternBrush(pb);
  SelectObject(ddc, brush);
  for (int code = 0; code < 256; ++code) {
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        s[y][x] = rng() & 1;
        d[y][x] = rng() & 1;
        SetPixel(sdc, x, y, s[y][x] ? RGB(255, 255, 255) : 0);
        SetPixel(ddc, x, y, d[y][x] ? RGB(255, 255, 255) : 0);
      }
    ASSERT_TRUE(BitBlt(ddc, 0, 0, W, H, sdc, 0, 0, (DWORD)code << 16));
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        int want = (int)RefRop3((uint8_t)code, (uint32_t)p[y % 8][x % 8], (uint32_t)s[y][x], (uint32_t)d[y][x], 1);
        ASSERT_EQ(GetPixel(ddc, x, y), want ? RGB(255, 255, 255) : RGB(0, 0, 0)) << "code " << code;
      }
  }
  DeleteDC(sdc);
  DeleteDC(ddc);
  DeleteDC(pdc);
  DeleteObject(sb);
  DeleteObject(db);
  DeleteObject(pb);
  DeleteObject(brush);
}

TEST(Rop3, ColourToMonochromeUsesSourceBackground) {
  Canvas src(4, 1);
  src.px[0] = Px(RGB(10, 20, 30));
  src.px[1] = Px(RGB(255, 0, 255));
  src.px[2] = Px(RGB(255, 255, 255));
  src.px[3] = Px(RGB(255, 0, 255)) | 0x80000000u;  // alpha does not take part
  SetBkColor(src.dc, RGB(255, 0, 255));
  HBITMAP mono = CreateBitmap(4, 1, 1, 1, nullptr);
  HDC mdc = CreateCompatibleDC(nullptr);
  SelectObject(mdc, mono);
  ASSERT_TRUE(BitBlt(mdc, 0, 0, 4, 1, src.dc, 0, 0, SRCCOPY));
  EXPECT_EQ(GetPixel(mdc, 0, 0), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(mdc, 1, 0), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(mdc, 2, 0), RGB(0, 0, 0));  // white is not the background here
  EXPECT_EQ(GetPixel(mdc, 3, 0), RGB(255, 255, 255));
  DeleteDC(mdc);
  DeleteObject(mono);
}

TEST(Rop3, MonochromeToColourUsesDestinationTextAndBackground) {
  HBITMAP mono = CreateBitmap(2, 1, 1, 1, nullptr);
  HDC mdc = CreateCompatibleDC(nullptr);
  SelectObject(mdc, mono);
  SetPixel(mdc, 0, 0, RGB(0, 0, 0));
  SetPixel(mdc, 1, 0, RGB(255, 255, 255));
  SetTextColor(mdc, RGB(1, 2, 3));  // the source DC's colours do not matter
  Canvas dst(2, 1);
  SetTextColor(dst.dc, RGB(200, 0, 0));
  SetBkColor(dst.dc, RGB(0, 0, 200));
  ASSERT_TRUE(BitBlt(dst.dc, 0, 0, 2, 1, mdc, 0, 0, SRCCOPY));
  EXPECT_EQ(dst.at(0, 0), Px(RGB(200, 0, 0)));
  EXPECT_EQ(dst.at(1, 0), Px(RGB(0, 0, 200)));
  DeleteDC(mdc);
  DeleteObject(mono);
}

TEST(Rop3, ImageButtonMaskBlitKeepsTargetWhereKeyColourWas) {
  const int W = 8, H = 8;
  const COLORREF key = RGB(255, 0, 255);
  std::mt19937 rng(3);
  Canvas img(W, H), dst(W, H), orig(W, H);
  for (int i = 0; i < W * H; ++i) {
    img.px[i] = (rng() % 3 == 0) ? Px(key) : (rng() & 0xFFFFFF);
    if ((img.px[i] & 0xFFFFFF) == Px(key) && i % 3) img.px[i] = Px(key);
    dst.px[i] = orig.px[i] = rng() & 0xFFFFFF;
  }
  std::vector<uint32_t> image(img.px, img.px + W * H);
  // Mask: key colour -> 1.
  HBITMAP mask = CreateBitmap(W, H, 1, 1, nullptr);
  HDC mdc = CreateCompatibleDC(nullptr);
  SelectObject(mdc, mask);
  SetBkColor(img.dc, key);
  BitBlt(mdc, 0, 0, W, H, img.dc, 0, 0, SRCCOPY);
  // Key pixels of the image to black (D & ~S with text black, background white).
  SetTextColor(img.dc, RGB(0, 0, 0));
  SetBkColor(img.dc, RGB(255, 255, 255));
  BitBlt(img.dc, 0, 0, W, H, mdc, 0, 0, 0x00220326);
  // Cut the hole, then paint the image into it.
  SetTextColor(dst.dc, RGB(0, 0, 0));
  SetBkColor(dst.dc, RGB(255, 255, 255));
  BitBlt(dst.dc, 0, 0, W, H, mdc, 0, 0, SRCAND);
  BitBlt(dst.dc, 0, 0, W, H, img.dc, 0, 0, SRCPAINT);
  for (int i = 0; i < W * H; ++i) {
    if ((image[i] & 0xFFFFFF) == Px(key)) EXPECT_EQ(dst.px[i] & 0xFFFFFF, orig.px[i]) << i;
    else EXPECT_EQ(dst.px[i] & 0xFFFFFF, image[i] & 0xFFFFFF) << i;
  }
  DeleteDC(mdc);
  DeleteObject(mask);
}

TEST(Rop3, SrcCopyKeepsAlphaAndSolidFillsClearIt) {
  Canvas src(2, 1), dst(2, 1);
  src.px[0] = 0x80112233;
  src.px[1] = 0xFF445566;
  BitBlt(dst.dc, 0, 0, 2, 1, src.dc, 0, 0, SRCCOPY);
  EXPECT_EQ(dst.px[0], 0x80112233u);
  EXPECT_EQ(dst.px[1], 0xFF445566u);
  HBRUSH b = CreateSolidBrush(RGB(1, 2, 3));
  RECT r{0, 0, 1, 1};
  FillRect(dst.dc, &r, b);
  EXPECT_EQ(dst.px[0], 0x00010203u);
  DeleteObject(b);
}

TEST(Rop3, OverlappingBlitWithinOneBitmapScrolls) {
  Canvas c(4, 4);
  for (int i = 0; i < 16; ++i) c.px[i] = (uint32_t)i;
  BitBlt(c.dc, 0, 1, 4, 3, c.dc, 0, 0, SRCCOPY);  // down by one row
  for (int y = 1; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(c.px[y * 4 + x], (uint32_t)((y - 1) * 4 + x));
  BitBlt(c.dc, 1, 0, 3, 4, c.dc, 0, 0, SRCCOPY);  // right by one column
  EXPECT_EQ(c.px[4 + 1], 0u);
  EXPECT_EQ(c.px[4 + 3], 2u);
}

TEST(PatBlt, HatchBrushesAndRops) {
  Canvas c(8, 8);
  HBRUSH h = CreateHatchBrush(HS_CROSS, RGB(255, 0, 0));
  SelectObject(c.dc, h);
  SetBkColor(c.dc, RGB(0, 255, 0));
  PatBlt(c.dc, 0, 0, 8, 8, PATCOPY);
  EXPECT_EQ(c.Count(Px(RGB(255, 0, 0))), 15);  // one row and one column of 8
  EXPECT_EQ(c.Count(Px(RGB(0, 255, 0))), 49);
  // Transparent mode keeps the background pixels.
  for (int i = 0; i < 64; ++i) c.px[i] = 0x0000FF;
  SetBkMode(c.dc, TRANSPARENT);
  PatBlt(c.dc, 0, 0, 8, 8, PATCOPY);
  EXPECT_EQ(c.Count(0x0000FF), 49);
  // DSTINVERT twice restores; BLACKNESS / WHITENESS.
  PatBlt(c.dc, 0, 0, 8, 8, DSTINVERT);
  EXPECT_EQ(c.at(0, 0), 0xFFFF00u);
  PatBlt(c.dc, 0, 0, 8, 8, DSTINVERT);
  EXPECT_EQ(c.at(0, 0), 0x0000FFu);
  PatBlt(c.dc, 2, 2, -2, -2, BLACKNESS);  // negative sizes are normalised
  EXPECT_EQ(c.at(0, 0), 0u);
  EXPECT_EQ(c.at(2, 2), 0x0000FFu);
  SelectObject(c.dc, GetStockObject(WHITE_BRUSH));
  DeleteObject(h);
}

TEST(Bitmaps, SelectionRulesAndObjectQueries) {
  HBITMAP b = CreateBitmap(5, 3, 1, 32, nullptr);
  HDC a = CreateCompatibleDC(nullptr), c = CreateCompatibleDC(nullptr);
  // A fresh memory DC holds a 1x1 monochrome bitmap, so compatible bitmaps are monochrome.
  HBITMAP mono = CreateCompatibleBitmap(a, 4, 4);
  BITMAP bm{};
  ASSERT_EQ(GetObject(mono, sizeof bm, &bm), (int)sizeof bm);
  EXPECT_EQ(bm.bmBitsPixel, 1);
  HGDIOBJ first = SelectObject(a, b);
  EXPECT_EQ(GetObjectType(first), (DWORD)OBJ_BITMAP);
  EXPECT_EQ(SelectObject(c, b), nullptr);  // already selected elsewhere
  EXPECT_FALSE(DeleteObject(b));
  HBITMAP col = CreateCompatibleBitmap(a, 2, 2);
  GetObject(col, sizeof bm, &bm);
  EXPECT_EQ(bm.bmBitsPixel, 32);
  EXPECT_EQ(bm.bmWidthBytes, 8);
  EXPECT_EQ(SelectObject(a, first), b);
  EXPECT_TRUE(DeleteObject(b));
  EXPECT_EQ(GetObjectType(b), 0u);  // stale handle
  EXPECT_FALSE(DeleteObject(b));
  EXPECT_EQ(GetObjectType(a), (DWORD)OBJ_MEMDC);
  EXPECT_EQ(GetObjectType(GetStockObject(BLACK_PEN)), (DWORD)OBJ_PEN);
  EXPECT_TRUE(DeleteObject(GetStockObject(WHITE_BRUSH)));  // stock objects survive
  EXPECT_EQ(GetObjectType(GetStockObject(WHITE_BRUSH)), (DWORD)OBJ_BRUSH);
  DeleteObject(mono);
  DeleteObject(col);
  DeleteDC(a);
  DeleteDC(c);
}

// Pixel blocks of freed bitmaps are handed to new ones of the same size: a
// new bitmap still starts black, whatever the freed one held, on both sides
// of the sizes whose blocks are kept.
TEST(Bitmaps, ABitmapInAFreedOnesPixelsStartsBlack) {
  const std::pair<int, int> sizes[] = {{100, 100}, {128, 128}, {400, 300}, {511, 511}, {513, 512}};
  for (auto [w, h] : sizes)
    for (bool dib : {false, true}) {
      SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + (dib ? " DIB section" : " bitmap"));
      auto make = [&, w = w, h = h] {
        if (!dib) return CreateCompatibleBitmap(nullptr, w, h);
        BITMAPINFO bi{};
        bi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        return CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
      };
      std::vector<uint32_t> px(size_t(w) * h);
      for (int round = 0; round < 3; ++round) {
        HBITMAP b = make();
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(GetBitmapBits(b, LONG(px.size() * 4), px.data()), LONG(px.size() * 4));
        EXPECT_EQ(std::count(px.begin(), px.end(), 0u), std::ptrdiff_t(px.size())) << "round " << round;
        std::fill(px.begin(), px.end(), 0xFF336699u);
        SetBitmapBits(b, DWORD(px.size() * 4), px.data());
        DeleteObject(b);
      }
    }
}

TEST(Bitmaps, DibSectionsOfEveryDepthRoundTripColours) {
  const COLORREF colours[] = {RGB(0, 0, 0), RGB(255, 255, 255), RGB(255, 0, 0), RGB(0, 255, 0)};
  for (int bpp : {1, 4, 8, 16, 24, 32}) {
    for (bool top_down : {false, true}) {
      struct {
        BITMAPINFOHEADER h;
        RGBQUAD pal[256];
      } bi{};
      bi.h.biSize = sizeof bi.h;
      bi.h.biWidth = 5;
      bi.h.biHeight = top_down ? -3 : 3;
      bi.h.biPlanes = 1;
      bi.h.biBitCount = (WORD)bpp;
      bi.pal[0] = RGBQUAD{0, 0, 0, 0};
      bi.pal[1] = RGBQUAD{255, 255, 255, 0};
      bi.pal[2] = RGBQUAD{0, 0, 255, 0};
      bi.pal[3] = RGBQUAD{0, 255, 0, 0};
      void* bits = nullptr;
      HBITMAP b = CreateDIBSection(nullptr, (BITMAPINFO*)&bi, DIB_RGB_COLORS, &bits, nullptr, 0);
      ASSERT_NE(b, nullptr) << bpp;
      HDC dc = CreateCompatibleDC(nullptr);
      SelectObject(dc, b);
      int ncol = bpp == 1 ? 2 : 4;
      for (int i = 0; i < ncol; ++i) SetPixel(dc, i, 2, colours[i]);
      for (int i = 0; i < ncol; ++i) EXPECT_EQ(GetPixel(dc, i, 2), colours[i]) << bpp << " " << i;
      // Row 2 lies first in memory for a bottom-up DIB.
      uint8_t* row = (uint8_t*)bits + (top_down ? 2 * ((5 * bpp + 31) / 32) * 4 : 0);
      if (bpp == 24) {
        EXPECT_EQ(row[3 * 2 + 2], 255);  // red of pixel 2
      }
      if (bpp == 8) {
        EXPECT_EQ(row[2], 2);
      }
      DIBSECTION ds{};
      EXPECT_EQ(GetObject(b, sizeof ds, &ds), (int)sizeof ds);
      EXPECT_EQ(ds.dsBm.bmBits, bits);
      EXPECT_EQ(ds.dsBmih.biHeight, top_down ? -3 : 3);
      DeleteDC(dc);
      DeleteObject(b);
    }
  }
}

TEST(Bitmaps, GetDIBitsAndSetDIBitsConvertRowOrderAndDepth) {
  Canvas c(3, 2);
  c.px[0] = 0x112233; c.px[1] = 0x445566; c.px[2] = 0x778899;
  c.px[3] = 0xAABBCC; c.px[4] = 0xDDEEFF; c.px[5] = 0x010203;
  SelectObject(c.dc, c.old);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  ASSERT_EQ(GetDIBits(nullptr, c.bmp, 0, 2, nullptr, &bi, DIB_RGB_COLORS), 2);
  EXPECT_EQ(bi.bmiHeader.biBitCount, 32);
  bi.bmiHeader.biBitCount = 24;
  bi.bmiHeader.biHeight = 2;  // bottom-up
  bi.bmiHeader.biCompression = BI_RGB;
  uint8_t buf[2][12] = {};
  ASSERT_EQ(GetDIBits(nullptr, c.bmp, 0, 2, buf, &bi, DIB_RGB_COLORS), 2);
  EXPECT_EQ(buf[0][0], 0xCC);  // bottom row first, blue first
  EXPECT_EQ(buf[0][2], 0xAA);
  EXPECT_EQ(buf[1][0], 0x33);
  // Back in with SetDIBits into a fresh bitmap.
  HBITMAP b2 = CreateBitmap(3, 2, 1, 32, nullptr);
  ASSERT_EQ(SetDIBits(nullptr, b2, 0, 2, buf, &bi, DIB_RGB_COLORS), 2);
  uint32_t out[6];
  ASSERT_EQ(GetBitmapBits(b2, sizeof out, out), (LONG)sizeof out);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(out[i] & 0xFFFFFF, c.px[i] & 0xFFFFFF) << i;
  DeleteObject(b2);
  SelectObject(c.dc, c.bmp);
}

// A 24-bit picture copied onto 32-bit pixels lands as 0x00RRGGBB, inside
// the clip only, whichever way its rows are stored and whatever part of it
// is asked for.
TEST(Bitmaps, TwentyFourBitPicturesCopiedOntoThirtyTwoBitPixels) {
  struct Case {
    const char* name;
    bool top_down, stretch_call;
    int xd, yd, xs, ys, w, h;  // destination, source corner (from the top), size
    int pw;                    // the picture's width (rows copied 16 pixels at a time where they can be)
  };
  const Case cases[] = {
      {"whole, bottom-up", false, false, 0, 0, 0, 0, 5, 3, 5},
      {"whole, top-down", true, false, 0, 0, 0, 0, 5, 3, 5},
      {"part, offset, bottom-up", false, true, 2, 1, 1, 1, 3, 2, 5},
      {"part, offset, top-down", true, true, 2, 1, 1, 1, 3, 2, 5},
      {"past the canvas edge", false, true, 6, 4, 0, 0, 5, 3, 5},
      {"wide, whole", false, false, 0, 0, 0, 0, 37, 3, 37},
      {"wide, part, offset", true, true, 1, 1, 3, 1, 33, 2, 37},
      {"wide, clipped on the right", false, true, 4, 0, 0, 0, 37, 3, 37},
  };
  const int ph = 3;
  auto colour = [](int x, int y) {
    return uint32_t((0x10 * x + 1) & 0xFF) << 16 | uint32_t((0x20 * y + 2) & 0xFF) << 8 | uint32_t((x + y + 3) & 0xFF);
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const int pw = k.pw, stride = (3 * pw + 3) & ~3;  // rows padded to four bytes
    std::vector<uint8_t> bits(size_t(ph) * stride);
    for (int y = 0; y < ph; ++y)
      for (int x = 0; x < pw; ++x) {
        uint8_t* p = bits.data() + (k.top_down ? y : ph - 1 - y) * stride + 3 * x;
        const uint32_t c = colour(x, y);
        p[0] = uint8_t(c), p[1] = uint8_t(c >> 8), p[2] = uint8_t(c >> 16);
      }
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = pw;
    bi.bmiHeader.biHeight = k.top_down ? -ph : ph;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 24;
    Canvas c(pw + 3, 6, 0xFF777777u);
    HRGN clip = CreateRectRgn(0, 0, c.w - 1, 5);  // the last column and row stay
    SelectClipRgn(c.dc, clip);
    if (k.stretch_call)
      StretchDIBits(c.dc, k.xd, k.yd, k.w, k.h, k.xs, k.top_down ? k.ys : ph - k.ys - k.h, k.w, k.h, bits.data(), &bi,
                    DIB_RGB_COLORS, SRCCOPY);
    else
      SetDIBitsToDevice(c.dc, k.xd, k.yd, k.w, k.h, k.xs, 0, 0, ph, bits.data(), &bi, DIB_RGB_COLORS);
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        const int sx = x - k.xd + k.xs, sy = y - k.yd + k.ys;
        const bool drawn = x < c.w - 1 && y < 5 && x >= k.xd && y >= k.yd && x < k.xd + k.w && y < k.yd + k.h;
        EXPECT_EQ(c.px[y * c.w + x], drawn ? colour(sx, sy) : 0xFF777777u) << x << "," << y;
      }
    DeleteObject(clip);
  }
}

// RestoreDC keeps the clip worked out for drawing when the state it brings
// back has the same bitmap and clip region; whatever changed in between,
// a fill after it covers what a fresh DC in the restored state covers.
TEST(Dc, RestoredStateClipsAsAFreshDc) {
  struct Case {
    const char* name;
    bool clip_before;  // a clip region in the saved state
    void (*between)(HDC dc, HBITMAP other);
    int want;  // pixels the fill after RestoreDC covers on the 10 x 10 bitmap
  } cases[] = {
      {"nothing", false, [](HDC, HBITMAP) {}, 100},
      {"nothing, clipped", true, [](HDC, HBITMAP) {}, 36},
      {"clip narrowed", false, [](HDC dc, HBITMAP) { IntersectClipRect(dc, 0, 0, 3, 3); }, 100},
      {"clip narrowed further", true, [](HDC dc, HBITMAP) { ExcludeClipRect(dc, 2, 2, 5, 5); }, 36},
      {"clip dropped", true, [](HDC dc, HBITMAP) { SelectClipRgn(dc, nullptr); }, 36},
      {"smaller bitmap", false, [](HDC dc, HBITMAP other) { SelectObject(dc, other); }, 100},
      {"smaller bitmap, clipped", true, [](HDC dc, HBITMAP other) { SelectObject(dc, other); }, 36},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Canvas c(10, 10, 0);
    HBITMAP other = CreateCompatibleBitmap(c.dc, 3, 3);
    if (k.clip_before) IntersectClipRect(c.dc, 2, 2, 8, 8);
    int saved = SaveDC(c.dc);
    PatBlt(c.dc, 0, 0, 1, 1, BLACKNESS);  // the clip is worked out here
    k.between(c.dc, other);
    PatBlt(c.dc, 0, 0, 10, 10, BLACKNESS);  // and again for the state in between
    ASSERT_TRUE(RestoreDC(c.dc, saved));
    PatBlt(c.dc, 0, 0, 10, 10, WHITENESS);
    EXPECT_EQ(c.Count(0xFFFFFF), k.want);
    DeleteObject(other);
  }
}

TEST(Dc, SaveRestoreClipAndOrigins) {
  Canvas c(10, 10, 0);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  int saved = SaveDC(c.dc);
  SelectObject(c.dc, red);
  SetTextColor(c.dc, RGB(1, 1, 1));
  IntersectClipRect(c.dc, 2, 2, 8, 8);
  ExcludeClipRect(c.dc, 4, 4, 6, 6);
  PatBlt(c.dc, 0, 0, 10, 10, PATCOPY);
  EXPECT_EQ(c.Count(0xFF0000), 36 - 4);
  EXPECT_EQ(c.at(4, 4), 0u);
  EXPECT_EQ(GetPixel(c.dc, 0, 0), CLR_INVALID);  // outside the clip
  ASSERT_TRUE(RestoreDC(c.dc, saved));
  EXPECT_EQ(GetTextColor(c.dc), RGB(0, 0, 0));
  EXPECT_EQ(GetCurrentObject(c.dc, OBJ_BRUSH), GetStockObject(WHITE_BRUSH));
  EXPECT_EQ(GetPixel(c.dc, 0, 0), RGB(0, 0, 0));
  // Viewport origin moves drawing; clip regions are in device units.
  SetViewportOrgEx(c.dc, 5, 5, nullptr);
  SetPixel(c.dc, 0, 0, RGB(0, 0, 255));
  EXPECT_EQ(c.at(5, 5), 0x0000FFu);
  HRGN r = CreateRectRgn(0, 0, 1, 1);
  SelectClipRgn(c.dc, r);
  EXPECT_EQ(SetPixel(c.dc, 0, 0, RGB(0, 255, 0)), CLR_INVALID);  // device (5,5) is clipped away
  EXPECT_NE(SetPixel(c.dc, -5, -5, RGB(0, 255, 0)), CLR_INVALID);
  EXPECT_EQ(c.at(0, 0), 0x00FF00u);
  SelectClipRgn(c.dc, nullptr);
  DeleteObject(r);
  DeleteObject(red);
}

TEST(Dc, SurfaceDcDrawsIntoExternalPixelsThroughOriginAndVisibleRegion) {
  std::vector<uint32_t> pixels(20 * 10, 0);
  HRGN vis = CreateRectRgn(0, 0, 4, 4);  // device coordinates of the DC
  HDC dc = velgdi::CreateSurfaceDC(pixels.data(), 20, 10, 80, POINT{10, 2}, vis);
  ASSERT_NE(dc, nullptr);
  HBRUSH b = CreateSolidBrush(RGB(0, 0, 255));
  RECT r{-2, -2, 8, 8};
  FillRect(dc, &r, b);
  int n = 0;
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x)
      if (pixels[y * 20 + x] == 0xFF) {
        ++n;
        EXPECT_TRUE(x >= 10 && x < 14 && y >= 2 && y < 6) << x << "," << y;
      }
  EXPECT_EQ(n, 16);
  DeleteObject(b);
  DeleteObject(vis);
  DeleteDC(dc);
}

}  // namespace

namespace {

TEST(Objects, ThreadsCreateDrawAndDeleteConcurrently) {
  // Video windows paint from their own threads; the object table must hold.
  std::vector<std::thread> threads;
  std::atomic<int> bad{0};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t, &bad] {
      for (int i = 0; i < 200; ++i) {
        Canvas c(16, 16, 0);
        HBRUSH b = CreateSolidBrush(RGB(t, i & 0xFF, 7));
        RECT r{0, 0, 16, 16};
        FillRect(c.dc, &r, b);
        HRGN rg = CreateRectRgn(0, 0, 8, 8);
        SelectClipRgn(c.dc, rg);
        PatBlt(c.dc, 0, 0, 16, 16, BLACKNESS);
        if (c.at(15, 15) != Px(RGB(t, i & 0xFF, 7)) || c.at(0, 0) != 0) ++bad;
        DeleteObject(rg);
        DeleteObject(b);
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(bad.load(), 0);
}

}  // namespace

// Blending and stretching give the same bits on every path they can take:
// pixman's OVER, the row kernels, the direct 32-bit stretch and the generic
// resample-then-blit path, checked against the arithmetic written out here.
#include <gtest/gtest.h>

#include <random>

#include "gdi_test_util.h"

namespace {

void Fill(Canvas& c, uint32_t seed, bool premultiplied) {
  std::mt19937 rng(seed);
  for (int i = 0; i < c.w * c.h; ++i) {
    uint32_t v = rng();
    if (premultiplied) {
      uint32_t a = v >> 24;
      auto m = [&](int sh) { return ((((v >> sh) & 0xFF) * a / 255) << sh); };
      v = (a << 24) | m(16) | m(8) | m(0);
    }
    c.px[i] = v;
  }
}

uint32_t BlendRef(uint32_t sv, uint32_t dv, uint32_t ca, bool per_pixel) {
  uint32_t out = 0;
  uint32_t sa = ((sv >> 24) * ca + 127) / 255;
  for (int sh = 0; sh < 32; sh += 8) {
    uint32_t sc = (sv >> sh) & 0xFF, dc = (dv >> sh) & 0xFF, v;
    if (per_pixel)
      v = std::min<uint32_t>(sc * ca / 255 + (dc * (255 - sa) + 127) / 255, 255);
    else
      v = (sc * ca + dc * (255 - ca) + 127) / 255;
    out |= v << sh;
  }
  return out;
}

TEST(Blend, AlphaBlendGivesTheSameBitsOnEveryPath) {
  struct Case {
    BYTE format, alpha;
    int wd, hd;            // destination size
    int ws = 37, hs = 23;  // source size
  } cases[] = {
      {AC_SRC_ALPHA, 255, 37, 23},          // a small picture at 1:1, blended in place
      {AC_SRC_ALPHA, 255, 16, 16, 16, 16},  // an icon
      {AC_SRC_ALPHA, 255, 60, 50, 60, 50},  // pixman's OVER
      {AC_SRC_ALPHA, 200, 37, 23},          // per-pixel with constant alpha
      {0, 128, 37, 23},                     // constant alpha kernel, with a tail
      {0, 1, 37, 23},
      {0, 254, 37, 23},
      {AC_SRC_ALPHA, 255, 74, 46},  // stretched first
      {0, 99, 20, 11},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << int(k.format) << " " << int(k.alpha) << " " << k.wd << "x" << k.hd << " from "
                                    << k.ws << "x" << k.hs);
    Canvas src(k.ws, k.hs), dst(80, 56);
    Fill(src, 1, k.format == AC_SRC_ALPHA);
    Fill(dst, 2, false);
    std::vector<uint32_t> before(dst.px, dst.px + dst.w * dst.h);
    BLENDFUNCTION bf{AC_SRC_OVER, 0, k.alpha, k.format};
    ASSERT_TRUE(AlphaBlend(dst.dc, 3, 2, k.wd, k.hd, src.dc, 0, 0, k.ws, k.hs, bf));
    int bad = 0;
    for (int y = 0; y < dst.h; ++y)
      for (int x = 0; x < dst.w; ++x) {
        uint32_t want = before[y * dst.w + x];
        int u = x - 3, v = y - 2;
        if (u >= 0 && v >= 0 && u < k.wd && v < k.hd)
          want = BlendRef(src.px[(v * k.hs / k.hd) * k.ws + u * k.ws / k.wd], want, k.alpha,
                          k.format == AC_SRC_ALPHA);
        if (dst.px[y * dst.w + x] != want && bad++ < 3)
          ADD_FAILURE() << x << "," << y << ": " << std::hex << dst.px[y * dst.w + x] << " want " << want;
      }
    EXPECT_EQ(bad, 0);
  }
}

// An icon's picture is mostly runs of clear and opaque pixels with a few
// half-transparent ones at its edges; small pictures at 1:1 are blended four
// pixels at a time. Runs of every length up to nine, in a picture whose width
// is no multiple of four, drawn at several places and clips, give the bits
// the arithmetic gives pixel by pixel.
TEST(Blend, SmallPictureRunsOfClearAndOpaquePixelsBlendAsEachPixel) {
  Canvas src(19, 12);
  std::mt19937 rng(7);
  for (int y = 0; y < src.h; ++y)
    for (int x = 0, kind = y % 3; x < src.w; ++kind) {
      const int run = 1 + (int)(rng() % 9);
      for (int k = 0; k < run && x < src.w; ++k, ++x) {
        uint32_t v = rng(), a = kind % 3 == 1 ? 255 : (v >> 24);
        auto m = [&](int sh) { return ((((v >> sh) & 0xFF) * a / 255) << sh); };
        src.px[y * src.w + x] = kind % 3 == 0 ? 0 : (a << 24) | m(16) | m(8) | m(0);
      }
    }
  struct Case {
    int xd, yd;
    RECT clip;
  } cases[] = {{0, 0, {0, 0, 40, 20}}, {1, 2, {0, 0, 40, 20}}, {3, 1, {5, 0, 17, 20}}, {2, 0, {4, 3, 30, 9}}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.xd << "," << k.yd << " clip " << k.clip.left << "-" << k.clip.right);
    Canvas dst(40, 20);
    Fill(dst, 3, false);
    std::vector<uint32_t> before(dst.px, dst.px + dst.w * dst.h);
    IntersectClipRect(dst.dc, k.clip.left, k.clip.top, k.clip.right, k.clip.bottom);
    BLENDFUNCTION bf{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    ASSERT_TRUE(AlphaBlend(dst.dc, k.xd, k.yd, src.w, src.h, src.dc, 0, 0, src.w, src.h, bf));
    int bad = 0;
    for (int y = 0; y < dst.h; ++y)
      for (int x = 0; x < dst.w; ++x) {
        uint32_t want = before[y * dst.w + x];
        const int u = x - k.xd, v = y - k.yd;
        if (u >= 0 && v >= 0 && u < src.w && v < src.h && x >= k.clip.left && x < k.clip.right &&
            y >= k.clip.top && y < k.clip.bottom)
          want = BlendRef(src.px[v * src.w + u], want, 255, true);
        if (dst.px[y * dst.w + x] != want && bad++ < 3)
          ADD_FAILURE() << x << "," << y << ": " << std::hex << dst.px[y * dst.w + x] << " want " << want;
      }
    EXPECT_EQ(bad, 0);
  }
}

// COLORONCOLOR samples source pixel floor(i * ws / wd); HALFTONE onto 32
// bits (written straight into the destination) equals the same stretch onto
// 24 bits (resampled, then converted), channel for channel; both under a
// clip region that cuts the destination in two. StretchDIBits of the same
// pixels as a bottom-up DIB gives the 32-bit picture bit for bit.
TEST(Blend, StretchBltDirectPathsMatchTheGenericOnes) {
  struct Case {
    int mode, xd, wd, hd;
  } cases[] = {
      {COLORONCOLOR, 0, 64, 40}, {COLORONCOLOR, 63, -64, 40}, {COLORONCOLOR, 0, 50, 31}, {HALFTONE, 0, 64, 40},
      {HALFTONE, 63, -64, 40},   {HALFTONE, 0, 45, 17},       {HALFTONE, 0, 12, 9},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.mode << " " << k.wd << "x" << k.hd);
    Canvas src(20, 13), d32(64, 40, 0x123456), d24(64, 40, 0, 24), dib(64, 40, 0x123456);
    Fill(src, 3, false);
    HRGN clip = CreateRectRgn(0, 0, 64, 15);
    HRGN lower = CreateRectRgn(10, 20, 60, 40);
    CombineRgn(clip, clip, lower, RGN_OR);
    for (Canvas* c : {&d32, &d24}) {
      SelectClipRgn(c->dc, clip);
      SetStretchBltMode(c->dc, k.mode);
      ASSERT_TRUE(StretchBlt(c->dc, k.xd, 0, k.wd, k.hd, src.dc, 0, 0, 20, 13, SRCCOPY));
    }
    std::vector<uint32_t> upward(20 * 13);
    for (int y = 0; y < 13; ++y) std::copy(src.px + y * 20, src.px + (y + 1) * 20, &upward[(12 - y) * 20]);
    BITMAPINFO bi{};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 20, 13, 1, 32, BI_RGB};
    SelectClipRgn(dib.dc, clip);
    SetStretchBltMode(dib.dc, k.mode);
    ASSERT_EQ(StretchDIBits(dib.dc, k.xd, 0, k.wd, k.hd, 0, 0, 20, 13, upward.data(), &bi, DIB_RGB_COLORS, SRCCOPY),
              13);
    EXPECT_TRUE(std::equal(dib.px, dib.px + 64 * 40, d32.px));
    DeleteObject(clip);
    DeleteObject(lower);
    int bad = 0;
    const uint8_t* b24 = (const uint8_t*)d24.px;
    const int stride24 = (64 * 3 + 3) & ~3;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 64; ++x) {
        bool inside = (y < 15 || (x >= 10 && x < 60 && y >= 20)) && y < k.hd && x < std::abs(k.wd);
        uint32_t got = d32.px[y * 64 + x];
        uint32_t want = 0x123456;
        if (inside && k.mode == COLORONCOLOR) {
          int i = k.wd < 0 ? k.xd - x : x;
          want = src.px[(y * 13 / k.hd) * 20 + i * 20 / std::abs(k.wd)];
        } else if (inside) {
          const uint8_t* p = b24 + y * stride24 + x * 3;
          want = (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16;
          got &= 0xFFFFFF;
        }
        if (got != want && bad++ < 3) ADD_FAILURE() << x << "," << y << ": " << std::hex << got << " want " << want;
      }
    EXPECT_EQ(bad, 0);
  }
}

// TransparentBlt reads the source in place at 1:1 and resamples when
// stretching; either way the key colour (compared without alpha) is skipped.
TEST(Blend, TransparentBltSkipsTheKeyAtOneToOneAndStretched) {
  struct Case {
    int wd, hd;
  } cases[] = {{9, 5}, {18, 10}, {5, 3}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.wd << "x" << k.hd);
    Canvas src(9, 5), dst(20, 12, 0x101010);
    for (int i = 0; i < 45; ++i) src.px[i] = (i % 3 == 0) ? 0xAAFF00FF : 0x00000000u + (uint32_t)i * 0x010203;
    ASSERT_TRUE(TransparentBlt(dst.dc, 1, 1, k.wd, k.hd, src.dc, 0, 0, 9, 5, RGB(255, 0, 255)));
    int bad = 0;
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 20; ++x) {
        uint32_t want = 0x101010;
        int u = x - 1, v = y - 1;
        if (u >= 0 && v >= 0 && u < k.wd && v < k.hd) {
          uint32_t s = src.px[(v * 5 / k.hd) * 9 + u * 9 / k.wd];
          if ((s & 0xFFFFFF) != 0xFF00FF) want = s;
        }
        if (dst.px[y * 20 + x] != want && bad++ < 3)
          ADD_FAILURE() << x << "," << y << ": " << std::hex << dst.px[y * 20 + x] << " want " << want;
      }
    EXPECT_EQ(bad, 0);
  }
}

}  // namespace

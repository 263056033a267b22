// Frame conversion: BT.601 values, round trips, YUV repacking, row order,
// plain copies, and the frames the converter must refuse.
#include <gtest/gtest.h>

#include <cstring>

#include "GuardedBuffer.h"
#include "PictureKit.h"
#include "PictureTestUtil.h"

using namespace pictest;

namespace {

// A flat 16x16 I420 picture.
std::vector<BYTE> FlatI420(int y, int u, int v) {
  std::vector<BYTE> f(16 * 16 + 2 * 64);
  std::memset(f.data(), y, 256);
  std::memset(f.data() + 256, u, 64);
  std::memset(f.data() + 320, v, 64);
  return f;
}

// Pixel (0..2 = B, G, R) at x, y of a flat RGB picture in any of the four
// RGB formats, expanded to 8 bits.
void RgbAt(const std::vector<BYTE>& f, int bits, int w, int x, int row, int& r, int& g, int& b) {
  int stride = pic::RgbStride(w, bits);
  const BYTE* p = f.data() + (size_t)row * stride;
  if (bits >= 24) {
    b = p[x * bits / 8];
    g = p[x * bits / 8 + 1];
    r = p[x * bits / 8 + 2];
  } else {
    uint16_t px = (uint16_t)(p[2 * x] | (p[2 * x + 1] << 8));
    if (bits == 16) {
      r = (px >> 11) & 31; g = (px >> 5) & 63; b = px & 31;
      g = (g << 2) | (g >> 4);
    } else {
      r = (px >> 10) & 31; g = (px >> 5) & 31; b = px & 31;
      g = (g << 3) | (g >> 2);
    }
    r = (r << 3) | (r >> 2);
    b = (b << 3) | (b >> 2);
  }
}

struct Bt601Case {
  int y, u, v;
  int r, g, b;
};

TEST(FrameConverter, Bt601ValuesYuvToRgbInEveryRgbFormat) {
  const Bt601Case cases[] = {{16, 128, 128, 0, 0, 0}, {235, 128, 128, 255, 255, 255}, {81, 90, 240, 255, 0, 0}};
  for (const char* src : {"I420", "YUY2"}) {
    for (int bits : {32, 24}) {
      for (const auto& c : cases) {
        std::vector<BYTE> in = FlatI420(c.y, c.u, c.v);
        BITMAPINFOHEADER ih = Fcc("I420", 12, 16, 16);
        if (std::string(src) == "YUY2") {
          BITMAPINFOHEADER yh = Fcc("YUY2", 16, 16, 16);
          in = Convert(ih, in, yh);
          in.resize(VIDEOImageSize(&yh));
          ih = yh;
        }
        std::vector<BYTE> out = Convert(ih, in, Rgb(bits, 16, 16));
        for (int row : {0, 7, 15}) {
          int r, g, b;
          RgbAt(out, bits, 16, 5, row, r, g, b);
          SCOPED_TRACE(testing::Message() << src << "->" << bits << " Y" << c.y << " row " << row);
          EXPECT_NEAR(r, c.r, 1);
          EXPECT_NEAR(g, c.g, 1);
          EXPECT_NEAR(b, c.b, 1);
        }
      }
    }
  }
}

TEST(FrameConverter, Bt601RedToYuvFromEveryRgbFormat) {
  // Pure red in 32, 24, 565 and 555 bits, to I420 and YUY2: Y 81, U 90,
  // V 240.
  struct Src { int bits; std::vector<BYTE> px; } srcs[] = {
      {32, {0, 0, 255, 0}}, {24, {0, 0, 255}}, {16, {0x00, 0xF8}}, {15, {0x00, 0x7C}}};
  for (const auto& s : srcs) {
    BITMAPINFOHEADER ih = Rgb(s.bits, 16, 16);
    std::vector<BYTE> in(VIDEOImageSize(&ih));
    int stride = pic::RgbStride(16, s.bits), bpp = (int)s.px.size();
    for (int r = 0; r < 16; ++r)
      for (int x = 0; x < 16; ++x) std::memcpy(&in[r * stride + x * bpp], s.px.data(), bpp);
    for (const char* dst : {"I420", "YUY2"}) {
      SCOPED_TRACE(testing::Message() << s.bits << " bits -> " << dst);
      std::vector<BYTE> out = Convert(ih, in, Fcc(dst, std::string(dst) == "I420" ? 12 : 16, 16, 16));
      int y = out[std::string(dst) == "I420" ? 17 : 34];
      int u = out[std::string(dst) == "I420" ? 256 + 9 : 33];
      int v = out[std::string(dst) == "I420" ? 320 + 9 : 35];
      EXPECT_NEAR(y, 81, 1);
      EXPECT_NEAR(u, 90, 1);
      EXPECT_NEAR(v, 240, 1);
    }
  }
}

TEST(FrameConverter, FlatColoursRoundTripThroughEveryRgbFormat) {
  const int colours[][3] = {{16, 128, 128}, {235, 128, 128}, {81, 90, 240}, {145, 54, 34},
                            {41, 240, 110}, {170, 166, 16}, {106, 202, 222}, {120, 100, 160}};
  struct Fmt { int bits; int tol; } fmts[] = {{32, 2}, {24, 2}, {16, 5}, {15, 6}};
  for (const auto& f : fmts) {
    for (const auto& c : colours) {
      SCOPED_TRACE(testing::Message() << f.bits << " bits, YUV " << c[0] << "," << c[1] << "," << c[2]);
      BITMAPINFOHEADER yh = Fcc("I420", 12, 16, 16), rh = Rgb(f.bits, 16, 16);
      std::vector<BYTE> rgb = Convert(yh, FlatI420(c[0], c[1], c[2]), rh);
      rgb.resize(VIDEOImageSize(&rh));
      for (const char* back : {"I420", "YUY2"}) {
        std::vector<BYTE> yuv = Convert(rh, rgb, Fcc(back, 16, 16, 16));
        bool planar = std::string(back) == "I420";
        EXPECT_NEAR(yuv[planar ? 100 : 68], c[0], f.tol) << back;
        EXPECT_NEAR(yuv[planar ? 256 + 20 : 69], c[1], f.tol) << back;
        EXPECT_NEAR(yuv[planar ? 320 + 20 : 71], c[2], f.tol) << back;
      }
    }
  }
}

TEST(FrameConverter, PlanarAndPackedYuvRepackExactly) {
  BITMAPINFOHEADER i420 = Fcc("I420", 12, 32, 8);
  std::vector<BYTE> src = Random(VIDEOImageSize(&i420), 7);
  const char* chains[][3] = {{"YUY2", "I420", ""}, {"UYVY", "YV12", "I420"}, {"YVYU", "UYVY", "I420"},
                             {"YV12", "YUY2", "I420"}, {"IYUV", "I420", ""}};
  for (const auto& ch : chains) {
    BITMAPINFOHEADER cur = i420;
    std::vector<BYTE> pic = src;
    for (const char* f : ch) {
      if (!*f) break;
      BITMAPINFOHEADER next = Fcc(f, std::string(f) == "YV12" || f[0] == 'I' ? 12 : 16, 32, 8);
      pic = Convert(cur, pic, next);
      pic.resize(VIDEOImageSize(&next));
      cur = next;
    }
    if (cur.biCompression != i420.biCompression) {
      pic = Convert(cur, pic, i420);
      pic.resize(src.size());
    }
    EXPECT_EQ(pic, src) << ch[0] << " " << ch[1];
  }
}

// A 24-bit picture that ends at the end of its buffer (a guard page right
// behind it) converts without a read past its end, at a width libswscale's
// vector loops take whole, and the result is the one a padded copy gives.
TEST(FrameConverter, RgbPictureEndingAtAGuardPageIsNotReadPast) {
  for (int w : {640, 352}) {
    SCOPED_TRACE(w);
    BITMAPINFOHEADER in = Rgb(24, w, 48), out = Fcc("I420", 12, w, 48);
    std::vector<BYTE> src = Random(VIDEOImageSize(&in), 5);
    GuardedBuffer guarded(src.size());
    ASSERT_NE(nullptr, guarded.data());
    std::memcpy(guarded.data(), src.data(), src.size());
    std::vector<BYTE> dst(VIDEOImageSize(&out) + 16, 0xCD);
    CFrameConverter* c = VIDEOConvertCreate();
    VIDEOConvertSetFormat(c, &in, &out, 0);
    VIDEOConvertFrame(c, guarded.data(), (unsigned)src.size(), dst.data());
    VIDEOObjectDestroy(&c);
    EXPECT_EQ(Convert(in, src, out), dst);
  }
}

TEST(FrameConverter, BitmapComesOutOfYuy2TopRowFirst) {
  BITMAPINFOHEADER bh = Rgb(24, 16, 8);
  std::vector<BYTE> bmp(VIDEOImageSize(&bh), 0);  // black
  // The top row as seen is the last row in memory: paint it white.
  std::memset(&bmp[7 * pic::RgbStride(16, 24)], 255, 48);
  std::vector<BYTE> yuy2 = Convert(bh, bmp, Fcc("YUY2", 16, 16, 8));
  EXPECT_NEAR(yuy2[0], 235, 1);        // first row: white
  EXPECT_NEAR(yuy2[7 * 32], 16, 1);    // last row: black
}

TEST(FrameConverter, SameFormatCopiesAtMostTheOutputImage) {
  BITMAPINFOHEADER h = Rgb(24, 8, 4);
  std::vector<BYTE> src = Random(VIDEOImageSize(&h), 3);
  std::vector<BYTE> out = Convert(h, src, h);
  EXPECT_TRUE(std::equal(src.begin(), src.end(), out.begin()));
  EXPECT_EQ(out[src.size()], 0xCD);
  // A longer source than the output image: the rest is not written.
  BITMAPINFOHEADER small = Rgb(24, 4, 4);
  std::vector<BYTE> o2 = Convert(h, src, small);
  EXPECT_EQ(o2[VIDEOImageSize(&small)], 0xCD);
  EXPECT_TRUE(std::equal(o2.begin(), o2.begin() + VIDEOImageSize(&small), src.begin()));
}

TEST(FrameConverter, RefusedFramesWriteNothing) {
  BITMAPINFOHEADER i420 = Fcc("I420", 12, 16, 16), bgra = Rgb(32, 16, 16);
  std::vector<BYTE> src = FlatI420(100, 100, 100);
  struct Case { const char* what; BITMAPINFOHEADER in, out; size_t len; } cases[] = {
      {"source one byte short", i420, bgra, src.size() - 1},
      {"unknown output", i420, Fcc("H264", 24, 16, 16), src.size()},
      {"unknown input", Fcc("MJPG", 24, 16, 16), bgra, src.size()},
      {"sizes differ", i420, Rgb(32, 8, 8), src.size()},
      {"zero width", Fcc("I420", 12, 0, 16), bgra, src.size()},
  };
  for (const auto& c : cases) {
    std::vector<BYTE> dst(16 * 16 * 4 + 64, 0xCD);
    CFrameConverter* conv = VIDEOConvertCreate();
    // A good pair first, so that a later bad one cannot reuse its layout.
    VIDEOConvertSetFormat(conv, &i420, &bgra, 0);
    VIDEOConvertSetFormat(conv, &c.in, &c.out, 0);
    VIDEOConvertFrame(conv, src.data(), (unsigned)c.len, dst.data());
    VIDEOObjectDestroy(&conv);
    EXPECT_TRUE(std::all_of(dst.begin(), dst.end(), [](BYTE b) { return b == 0xCD; })) << c.what;
  }
}

TEST(FrameConverter, Rgb565BitfieldsToI420GivesExpectedPlanes) {
  // 4x2, bottom row first: bottom row red, green, blue, white; top row
  // black, yellow (0xFFE0), cyan (0x07FF), magenta (0xF81F).
  const uint16_t px[8] = {0xF800, 0x07E0, 0x001F, 0xFFFF, 0x0000, 0xFFE0, 0x07FF, 0xF81F};
  BITMAPINFOHEADER in = Header(BI_BITFIELDS, 16, 4, 2);
  std::vector<BYTE> src(16);
  std::memcpy(src.data(), px, 16);
  std::vector<BYTE> out = Convert(in, src, Fcc("I420", 12, 4, 2));
  // Top row of the I420 frame is the bitmap's top row.
  const double rgb[8][3] = {{0, 0, 0}, {255, 255, 0}, {0, 255, 255}, {255, 0, 255},
                            {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
  for (int i = 0; i < 8; ++i) {
    double y, u, v;
    RgbToYuv(rgb[i][0], rgb[i][1], rgb[i][2], y, u, v);
    EXPECT_NEAR(out[i], y, 1) << i;
  }
  for (int c = 0; c < 2; ++c) {
    double su = 0, sv = 0;
    for (int k : {0, 1, 4, 5}) {
      double y, u, v;
      RgbToYuv(rgb[k + 2 * c][0], rgb[k + 2 * c][1], rgb[k + 2 * c][2], y, u, v);
      su += u / 4;
      sv += v / 4;
    }
    EXPECT_NEAR(out[8 + c], su, 1) << c;
    EXPECT_NEAR(out[10 + c], sv, 1) << c;
  }
}

TEST(FrameConverter, OwnRoutinesAgreeWithReferenceOnNoise) {
  // Wide enough for every vector loop and a plain tail (32 + 16 + 6 pixels),
  // with an odd last row.
  const int w = 54, h = 5;
  // YUV -> RGB: the vector paths (YUY2, I420) and the plain path (the same
  // pixels as YVYU) must give the same bytes in every RGB format.
  BITMAPINFOHEADER i420 = Fcc("I420", 12, w, h), yuy2 = Fcc("YUY2", 16, w, h), yvyu = Fcc("YVYU", 16, w, h);
  std::vector<BYTE> planar = Random(VIDEOImageSize(&i420), 11);
  std::vector<BYTE> packed = Convert(i420, planar, yuy2);
  packed.resize(VIDEOImageSize(&yuy2));
  std::vector<BYTE> swapped = Convert(i420, planar, yvyu);
  swapped.resize(VIDEOImageSize(&yvyu));
  for (int bits : {32, 24, 16}) {
    pic::Layout lo = pic::LayoutOf(Rgb(bits, w, h));
    std::vector<BYTE> a(lo.size), b(lo.size), c(lo.size);
    pic::YuvToRgb(pic::LayoutOf(i420), planar.data(), lo, a.data());
    pic::YuvToRgb(pic::LayoutOf(yuy2), packed.data(), lo, b.data());
    pic::YuvToRgb(pic::LayoutOf(yvyu), swapped.data(), lo, c.data());
    EXPECT_EQ(a, c) << bits;
    EXPECT_EQ(b, c) << bits;
  }
  // 565 -> I420 against the floating-point formula, within 1.
  BITMAPINFOHEADER rh = Rgb(16, w, h);
  std::vector<BYTE> rgb = Random(VIDEOImageSize(&rh), 5);
  std::vector<BYTE> yuv = Convert(rh, rgb, Fcc("I420", 12, w, h));
  for (int row = 0; row < h; ++row)
    for (int x = 0; x < w; ++x) {
      int r, g, bb;
      RgbAt(rgb, 16, w, x, h - 1 - row, r, g, bb);
      double y, u, v;
      RgbToYuv(r, g, bb, y, u, v);
      ASSERT_NEAR(yuv[row * w + x], y, 1.01) << x << "," << row;
    }
}

}  // namespace

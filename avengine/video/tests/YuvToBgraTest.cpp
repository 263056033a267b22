// The 32-bit converter of decoded pictures gives xvidcore's own converter's
// bytes for every chroma pair, upright and upside down, and its one-pass
// scaling gives the converted picture as a nearest-pixel stretch samples it.
#include <gtest/gtest.h>

#include <xvid.h>

#include <cstring>
#include <random>
#include <vector>

#include "XvidModules.h"
#include "YuvToBgra.h"

namespace {

// A YV12 picture (Y, V, U in one block) holding every (U, V) pair once per
// 2x2 block, with luma of every value across the rows.
struct Picture {
  static constexpr int w = 512, h = 512;
  std::vector<uint8_t> bytes = std::vector<uint8_t>((size_t)w * h * 3 / 2);
  uint8_t* y = bytes.data();
  uint8_t* v = y + (size_t)w * h;
  uint8_t* u = v + (size_t)w * h / 4;
  Picture() {
    std::mt19937 rng(7);
    for (int i = 0; i < w * h; ++i) y[i] = (uint8_t)rng();
    for (int i = 0; i < w * h / 4; ++i) u[i] = (uint8_t)i, v[i] = (uint8_t)(i >> 8);
  }
};

std::vector<uint8_t> XvidBgra(const Picture& p, bool flip) {
  xvid_gbl_init_t init{};
  init.version = XVID_VERSION;
  xvid_global(nullptr, XVID_GBL_INIT, &init, nullptr);
  std::vector<uint8_t> out((size_t)p.w * p.h * 4);
  xvid_gbl_convert_t c{};
  c.version = XVID_VERSION;
  c.input.csp = XVID_CSP_YV12;
  c.input.plane[0] = const_cast<uint8_t*>(p.y);
  c.input.stride[0] = p.w;
  c.output.csp = XVID_CSP_BGRA | (flip ? XVID_CSP_VFLIP : 0);
  c.output.plane[0] = out.data();
  c.output.stride[0] = p.w * 4;
  c.width = p.w;
  c.height = p.h;
  xvid_global(nullptr, XVID_GBL_CONVERT, &c, nullptr);
  return out;
}

TEST(YuvToBgra, GivesXvidcoresBytesForEveryChromaPair) {
  Picture p;
  VIDEO_CONVERT_YUV convert = xvid_video_dec_convert_yuv(VIDEO_CSP_RGB32);
  ASSERT_NE(convert, nullptr);
  for (bool flip : {false, true}) {
    SCOPED_TRACE(flip ? "upside down" : "upright");
    std::vector<uint8_t> want = XvidBgra(p, flip), got((size_t)p.w * p.h * 4, 0xEE);
    const int stride = p.w * 4;
    if (flip)
      convert(p.y, p.w, p.u, p.v, p.w / 2, got.data() + (size_t)(p.h - 1) * stride, p.w, p.h, -stride);
    else
      convert(p.y, p.w, p.u, p.v, p.w / 2, got.data(), p.w, p.h, stride);
    size_t bad = 0, first = 0;
    for (size_t i = 0; i < got.size(); ++i)
      if (got[i] != want[i] && bad++ == 0) first = i;
    EXPECT_EQ(bad, 0u) << "first at pixel " << first / 4 << ": " << int(got[first]) << " want " << int(want[first]);
  }
}

TEST(YuvToBgra, OnePassScalingSamplesTheConvertedPicture) {
  Picture p;
  const int w = 352, h = 288;  // a CIF part of the picture, chroma stride of the whole
  std::vector<uint8_t> full((size_t)w * h * 4);
  YuvToBgraNearest(p.y, p.w, p.u, p.v, p.w / 2, w, h, false, full.data(), w * 4, w, h);
  struct Case {
    int dw, dh;
    bool upsideDown;
  } cases[] = {{352, 288, true},  {704, 576, false}, {176, 144, false}, {176, 144, true},
               {175, 143, false}, {1000, 700, true}, {97, 600, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.dw << "x" << k.dh << (k.upsideDown ? " upside down" : ""));
    const int pitch = k.dw * 4 + 12;  // rows apart by more than their pixels
    std::vector<uint8_t> out((size_t)pitch * k.dh, 0xEE);
    YuvToBgraNearest(p.y, p.w, p.u, p.v, p.w / 2, w, h, k.upsideDown, out.data(), pitch, k.dw, k.dh);
    int bad = 0;
    for (int j = 0; j < k.dh; ++j) {
      const int sy = j * h / k.dh, row = k.upsideDown ? h - 1 - sy : sy;
      for (int i = 0; i < k.dw; ++i)
        bad += std::memcmp(&out[(size_t)j * pitch + i * 4], &full[((size_t)row * w + i * w / k.dw) * 4], 4) != 0;
      bad += out[(size_t)j * pitch + k.dw * 4] != 0xEE;  // nothing past the row's pixels
    }
    EXPECT_EQ(bad, 0);
  }
}

}  // namespace

// Packed pictures that end at the end of their buffer (a guard page right
// behind them) convert without a read past the end, to the same picture as
// libswscale gives from a padded copy, top-down and bottom-up.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "GuardedBuffer.h"
#include "velsws.h"

namespace {

struct Case {
  AVPixelFormat fmt;
  int bytes, w, h;
  bool bottomUp;
};

TEST(SwsPacked, PictureEndingAtAGuardPageConvertsLikeAPaddedCopy) {
  const Case cases[] = {
      {AV_PIX_FMT_BGR24, 3, 640, 480, false}, {AV_PIX_FMT_BGR24, 3, 352, 288, true},
      {AV_PIX_FMT_BGR24, 3, 50, 2, false},    {AV_PIX_FMT_BGR24, 3, 64, 1, false},
      {AV_PIX_FMT_YUYV422, 2, 176, 144, false}, {AV_PIX_FMT_BGR0, 4, 320, 240, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " format " << c.fmt << (c.bottomUp ? " bottom-up" : ""));
    const int stride = c.w * c.bytes;
    const size_t size = size_t(stride) * c.h;
    GuardedBuffer guarded(size);
    ASSERT_NE(nullptr, guarded.data());
    std::vector<uint8_t> padded(size + kVelSwsPadding);
    for (size_t i = 0; i < size; ++i) padded[i] = guarded.data()[i] = uint8_t(i * 7 + i / 997);
    SwsContext* sws = sws_getContext(c.w, c.h, c.fmt, c.w, c.h, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr,
                                     nullptr);
    ASSERT_NE(nullptr, sws);
    const int cw = (c.w + 1) / 2, ch = (c.h + 1) / 2;
    std::vector<uint8_t> got(size_t(c.w) * c.h + 2 * size_t(cw) * ch + 64), want(got.size());
    auto planes = [&](std::vector<uint8_t>& v) {
      return std::vector<uint8_t*>{v.data(), v.data() + size_t(c.w) * c.h, v.data() + size_t(c.w) * c.h + size_t(cw) * ch,
                                   nullptr};
    };
    const int dstStride[4] = {c.w, cw, cw, 0};
    const size_t last = size_t(stride) * (c.h - 1);
    const uint8_t* top = c.bottomUp ? guarded.data() + last : guarded.data();
    EXPECT_EQ(c.h, VelSwsScalePacked(sws, top, c.bottomUp ? -stride : stride, c.h, planes(got).data(), dstStride));
    const uint8_t* src[4] = {c.bottomUp ? padded.data() + last : padded.data(), nullptr, nullptr, nullptr};
    const int srcStride[4] = {c.bottomUp ? -stride : stride, 0, 0, 0};
    EXPECT_EQ(c.h, sws_scale(sws, src, srcStride, 0, c.h, planes(want).data(), dstStride));
    EXPECT_TRUE(got == want);
    sws_freeContext(sws);
  }
}

}  // namespace

// Packed pictures that end at the end of their buffer (a guard page right
// behind them) convert without a read past the end, to the same picture as
// libswscale gives from a padded copy, top-down and bottom-up; so do those
// in a padded buffer, which are converted where they lie.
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
    VelSwsPaddedBuffer inPlace;
    ASSERT_NE(nullptr, inPlace.Resize(size));
    std::memcpy(inPlace.data(), guarded.data(), size);
    std::vector<uint8_t> fromPadded(want.size());
    const uint8_t* inPlaceTop = c.bottomUp ? inPlace.data() + last : inPlace.data();
    EXPECT_EQ(c.h, VelSwsScalePacked(sws, inPlaceTop, c.bottomUp ? -stride : stride, c.h, planes(fromPadded).data(),
                                     dstStride));
    EXPECT_TRUE(fromPadded == want);
    sws_freeContext(sws);
  }
}

// Only bytes inside a live padded buffer count as having room behind them;
// the buffer keeps its memory while pictures fit and zeroes it when their
// size changes.
TEST(SwsPacked, PaddedBufferIsKnownWhileItLives) {
  const uint8_t* gone = nullptr;
  {
    VelSwsPaddedBuffer b;
    uint8_t* p = b.Resize(1000);
    ASSERT_NE(nullptr, p);
    std::vector<uint8_t> plain(1000);
    struct Range {
      const uint8_t* at;
      size_t bytes;
      bool room;
    };
    const Range ranges[] = {{p, 1000, true},    {p + 10, 990, true},         {p + 10, 991, false}, {p + 1000, 0, true},
                            {p - 1, 10, false}, {plain.data(), 1000, false}, {p + 1001, 0, false}};
    for (const Range& r : ranges) EXPECT_EQ(r.room, VelSwsRoomBehind(r.at, r.bytes)) << (r.at - p) << "+" << r.bytes;
    std::memset(p, 0xAB, 1000);
    EXPECT_EQ(p, b.Resize(1000));
    EXPECT_EQ(0xAB, p[999]);  // the same size: kept as it is
    EXPECT_EQ(p, b.Resize(600));
    EXPECT_EQ(600u, b.size());
    EXPECT_EQ(std::vector<uint8_t>(600, 0), std::vector<uint8_t>(p, p + 600));
    uint8_t* grown = b.Resize(5000);
    ASSERT_NE(nullptr, grown);
    EXPECT_TRUE(VelSwsRoomBehind(grown, 5000));
    if (grown != p) {
      EXPECT_FALSE(VelSwsRoomBehind(p, 1));
    }
    gone = grown;
  }
  EXPECT_FALSE(VelSwsRoomBehind(gone, 1));
}

// The memory of a buffer that went serves the next one of a like size,
// zeroed as fresh memory is.
TEST(SwsPacked, PaddedBufferReusesMemoryZeroed) {
  const size_t size = 7777;  // no other buffer here is near this size
  uint8_t* first = nullptr;
  {
    VelSwsPaddedBuffer a;
    ASSERT_NE(nullptr, first = a.Resize(size));
    std::memset(first, 0x5A, size);
  }
  VelSwsPaddedBuffer b;
  EXPECT_EQ(first, b.Resize(size - 100));
  EXPECT_TRUE(VelSwsRoomBehind(b.data(), size));
  EXPECT_EQ(std::vector<uint8_t>(size - 100, 0), std::vector<uint8_t>(b.data(), b.data() + b.size()));
}

}  // namespace

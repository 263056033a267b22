// Deinterlacing, the byte copy and the destroy function.
#include <gtest/gtest.h>

#include "PictureTestUtil.h"

using namespace pictest;

namespace {

TEST(FrameUtil, BlendChangesOnlyTheOddRowsBeforeTheLastTwo) {
  const int w = 640, h = 480, len = w * 3;
  std::vector<BYTE> f = Random((size_t)len * h, 1), orig = f;
  VIDEODeinterlaceBlend(f.data(), w, h, 24);
  for (int r = 0; r < h; ++r) {
    bool blended = (r & 1) && r <= 475;
    for (int i = 0; i < len; i += 97) {
      int want = blended ? (orig[(r - 1) * len + i] + orig[(r + 1) * len + i]) / 2 : orig[r * len + i];
      ASSERT_EQ(f[r * len + i], want) << "row " << r << " byte " << i;
    }
  }
}

TEST(FrameUtil, VectorAndPlainBlendAgree) {
  // Row lengths of 4, 20 (vector tail) and 1280 bytes; odd heights too.
  struct Case { int w, h, bits; } cases[] = {{1, 6, 32}, {10, 7, 16}, {640, 11, 16}, {160, 480, 12}};
  for (const auto& c : cases) {
    size_t n = (size_t)c.w * (c.bits / 8) * c.h;
    std::vector<BYTE> a = Random(n, c.w), b = a;
    VIDEODeinterlaceBlendSse2(a.data(), c.w, c.h, c.bits);
    VIDEODeinterlaceBlendPlain(b.data(), c.w, c.h, c.bits);
    EXPECT_EQ(a, b) << c.w << "x" << c.h;
  }
}

TEST(FrameUtil, BlendLeavesUnsuitableFramesAlone) {
  struct Case { int w, h, bits; } cases[] = {{640, 5, 24}, {3, 100, 8}, {0, 100, 32}, {-4, 100, 32}, {5, 100, 24}};
  for (const auto& c : cases) {
    std::vector<BYTE> f = Random(4096, 2), orig = f;
    VIDEODeinterlaceBlend(f.data(), c.w, c.h > 10 ? 10 : c.h, c.bits);  // never past 4096 bytes
    VIDEODeinterlaceBlend(f.data(), c.w, c.h, c.bits == 24 && c.w == 640 ? 24 : c.bits);
    EXPECT_EQ(f, orig) << c.w << "x" << c.h << "x" << c.bits;
  }
}

TEST(FrameUtil, CopyBytesAndDestroy) {
  for (unsigned n : {0u, 1u, 7u, 8u, 9u, 63u}) {
    std::vector<BYTE> s = Random(64, n), d(64, 0);
    VIDEOCopyBytes(d.data(), s.data(), n);
    EXPECT_TRUE(std::equal(s.begin(), s.begin() + n, d.begin()));
    EXPECT_TRUE(std::all_of(d.begin() + n, d.end(), [](BYTE b) { return b == 0; }));
  }
  CFrameConverter* c = nullptr;
  VIDEOObjectDestroy(&c);  // nothing
  c = VIDEOConvertCreate();
  ASSERT_NE(c, nullptr);
  VIDEOObjectDestroy(&c);
  EXPECT_EQ(c, nullptr);
}

}  // namespace

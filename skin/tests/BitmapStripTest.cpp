// Bitmap strip: frames along x or y, frame copies, stretched and 1:1 draws,
// the working copy, and a bitmap that did not load.
#include "BitmapStrip.h"
#include "SkinTestSupport.h"
#include "restable.h"

using namespace skintest;

namespace {

enum { kStrip21x11 = 9101, kColumn1x15, kBar70x15, kTall11x33, kMissing = 9199 };

// Each pixel tells where it came from: red = x * 3, green = y * 7.
COLORREF At(int x, int y) { return RGB(x * 3, y * 7, 90); }
uint32_t Fill(int x, int y) { return 0xFF000000u | (uint32_t)(x * 3) << 16 | (uint32_t)(y * 7) << 8 | 90; }

class BitmapStripTest : public SkinTest {
 protected:
  void SetUp() override {
    SkinTest::SetUp();
    for (auto [id, w, h] : {std::tuple{kStrip21x11, 21, 11}, std::tuple{kColumn1x15, 1, 15},
                            std::tuple{kBar70x15, 70, 15}, std::tuple{kTall11x33, 11, 33}}) {
      auto bytes = BmpBytes(w, h, 24, Fill);
      res.Bitmap(id, bytes.data(), (DWORD)bytes.size());
    }
    BITMAPINFO bi = {};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 120, -40, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    target = ::CreateDIBSection(NULL, &bi, DIB_RGB_COLORS, nullptr, NULL, 0);
    dc.CreateCompatibleDC(NULL);
    old = ::SelectObject(dc.m_hDC, target);
    Clear();
  }
  void TearDown() override {
    ::SelectObject(dc.m_hDC, old);
    dc.DeleteDC();
    ::DeleteObject(target);
    SkinTest::TearDown();
  }
  void Clear() { dc.FillSolidRect(0, 0, 120, 40, kBlank); }
  COLORREF Px(int x, int y) { return dc.GetPixel(x, y); }

  static constexpr COLORREF kBlank = RGB(1, 2, 3);
  ResourceTable res;
  HBITMAP target = NULL;
  HGDIOBJ old = NULL;
  CDC dc;
};

TEST_F(BitmapStripTest, FramesRunAlongTheLongerSide) {
  struct Case {
    const char* what;
    UINT id;
    int fw, fh;
    int count, frameW, frameH;
    BOOL vertical;
  } cases[] = {
      {"three frames side by side", kStrip21x11, 7, 11, 3, 7, 11, FALSE},
      {"one column, sizes from the bitmap", kColumn1x15, 0, 0, 1, 1, 15, TRUE},
      {"a whole bitmap", kBar70x15, 0, 0, 1, 70, 15, FALSE},
      {"three frames stacked", kTall11x33, 0, 11, 3, 11, 11, TRUE},
      {"a frame wider than the bitmap", kStrip21x11, 30, 11, 0, 30, 11, FALSE},
      {"a bitmap that did not load", kMissing, 7, 11, 0, 7, 11, FALSE},
      {"no bitmap and sizes from it", kMissing, 0, 0, 0, 0, 0, FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CBitmapStrip s(c.id, c.fw, c.fh, 0);
    EXPECT_EQ(c.count, s.GetFrameCount());
    EXPECT_EQ(c.frameW, s.GetFrameWidth());
    EXPECT_EQ(c.frameH, s.GetFrameHeight());
    EXPECT_EQ(c.vertical, s.IsVertical());
  }
}

TEST_F(BitmapStripTest, DrawFrameCopiesOneFrameAndNothingPastTheLast) {
  CBitmapStrip s(kStrip21x11, 7, 11, 0);
  ASSERT_TRUE(s.DrawFrame(&dc, 2, FALSE, NULL));
  EXPECT_EQ(At(14, 0), Px(0, 0));  // frame 2 starts at x 14
  EXPECT_EQ(At(20, 10), Px(6, 10));
  EXPECT_EQ(kBlank, Px(7, 0));

  Clear();
  POINT origin = {30, 5};
  ASSERT_TRUE(s.DrawFrame(&dc, 1, TRUE, &origin));  // at the origin plus the frame's offset
  EXPECT_EQ(At(7, 0), Px(37, 5));
  EXPECT_EQ(kBlank, Px(36, 5));

  Clear();
  EXPECT_FALSE(s.DrawFrame(&dc, 3, FALSE, NULL));
  EXPECT_FALSE(s.DrawFrame(&dc, -1, FALSE, NULL));
  EXPECT_FALSE(s.DrawFrame(NULL, 0, FALSE, NULL));
  EXPECT_EQ(kBlank, Px(0, 0));

  CBitmapStrip tall(kTall11x33, 0, 11, 0);
  ASSERT_TRUE(tall.DrawFrame(&dc, 2, FALSE, NULL));
  EXPECT_EQ(At(0, 22), Px(0, 0));  // stacked: frame 2 starts at y 22
}

TEST_F(BitmapStripTest, StretchModeStretchesTheWholeBitmapWithHalftone) {
  CBitmapStrip s(kBar70x15, 0, 0, 0);
  dc.SetStretchBltMode(COLORONCOLOR);
  ASSERT_TRUE(s.Draw(&dc, 0, 0, 100, 15, 0, 0, FALSE, FALSE));
  EXPECT_EQ(HALFTONE, dc.SetStretchBltMode(COLORONCOLOR));
  EXPECT_EQ(At(0, 0), Px(0, 0));
  EXPECT_NEAR(69 * 3, GetRValue(Px(99, 0)), 3);  // the last column reaches the end
  EXPECT_NEAR(35 * 3, GetRValue(Px(50, 0)), 4);
  EXPECT_EQ(kBlank, Px(100, 0));

  // Centred: a 70-pixel bitmap in 100 starts at 15, the x given is not used.
  Clear();
  ASSERT_TRUE(s.Draw(&dc, 40, 0, 100, 15, 0, 0, FALSE, TRUE));
  EXPECT_EQ(kBlank, Px(14, 0));
  EXPECT_EQ(At(0, 0), Px(15, 0));
}

TEST_F(BitmapStripTest, WithoutStretchModeTheRectangleIsCopiedOneToOne) {
  CBitmapStrip s(kBar70x15, 0, 0, 0);
  s.SetStretchMode(FALSE);
  ASSERT_TRUE(s.Draw(&dc, 0, 0, 100, 15, 0, 0, FALSE, FALSE));
  EXPECT_EQ(At(10, 3), Px(10, 3));
  EXPECT_EQ(At(69, 14), Px(69, 14));
  EXPECT_EQ(kBlank, Px(80, 3));  // nothing beyond the bitmap

  // From a source point, and sizes of 0 meaning the bitmap's.
  Clear();
  ASSERT_TRUE(s.Draw(&dc, 5, 2, 0, 0, 20, 0, FALSE, FALSE));
  EXPECT_EQ(At(20, 0), Px(5, 2));
  EXPECT_EQ(kBlank, Px(4, 2));

  // The stretch flag stretches all the same.
  Clear();
  ASSERT_TRUE(s.Draw(&dc, 0, 0, 35, 15, 0, 0, TRUE, FALSE));
  EXPECT_NEAR(68 * 3, GetRValue(Px(34, 0)), 6);

  CRect r(0, 20, 10, 35);
  ASSERT_TRUE(s.DrawRect(&dc, &r, 0, 0, FALSE, FALSE));
  EXPECT_EQ(At(9, 14), Px(9, 34));
  EXPECT_FALSE(s.DrawRect(&dc, NULL, 0, 0, FALSE, FALSE));
}

TEST_F(BitmapStripTest, FrameAndBitmapRectanglesFollowTheOrigin) {
  CBitmapStrip s(kStrip21x11, 7, 11, 0);
  CRect r;
  POINT origin = {100, 50};
  ASSERT_TRUE(s.GetFrameRect(&r, 1, TRUE, &origin));
  EXPECT_EQ(CRect(7, 0, 14, 11), r);
  ASSERT_TRUE(s.GetFrameRect(&r, 1, FALSE, &origin));
  EXPECT_EQ(CRect(107, 50, 114, 61), r);
  ASSERT_TRUE(s.GetFrameRect(&r, 2, FALSE, NULL));
  EXPECT_EQ(CRect(14, 0, 21, 11), r);
  EXPECT_FALSE(s.GetFrameRect(&r, 3, FALSE, NULL));
  EXPECT_FALSE(s.GetFrameRect(NULL, 0, FALSE, NULL));
  EXPECT_TRUE(s.PtInFrame(CPoint(106, 60), &origin));
  EXPECT_FALSE(s.PtInFrame(CPoint(107, 60), &origin));
  s.GetBitmapRect(&r, &origin);
  EXPECT_EQ(CRect(100, 50, 121, 61), r);
}

TEST_F(BitmapStripTest, TheWorkingCopyKeepsItsPicturesUntilReset) {
  CBitmapStrip work(kStrip21x11, 7, 11, 1), plain(kStrip21x11, 7, 11, 0);
  CBitmapStrip other(kBar70x15, 7, 11, 0);
  // Frame 0 of the other strip goes into slot 1 of the master bitmap.
  ASSERT_TRUE(work.CopyFrameFrom(&other, 1));
  EXPECT_FALSE(work.CopyFrameFrom(NULL, 0));
  EXPECT_FALSE(work.CopyFrameFrom(&other, -1));
  // Draw reads the working copy, DrawFrame the master.
  work.SetStretchMode(FALSE);
  ASSERT_TRUE(work.Draw(&dc, 0, 0, 21, 11, 0, 0, FALSE, FALSE));
  EXPECT_EQ(At(7, 0), Px(7, 0));
  POINT at = {30, 0};
  ASSERT_TRUE(work.DrawFrame(&dc, 1, FALSE, &at));
  EXPECT_EQ(At(0, 0), Px(30, 0));
  ASSERT_TRUE(work.ResetWorkingCopy());
  ASSERT_TRUE(work.Draw(&dc, 0, 20, 21, 11, 0, 0, FALSE, FALSE));
  EXPECT_EQ(At(0, 0), Px(7, 20));
  EXPECT_FALSE(plain.ResetWorkingCopy());
}

TEST_F(BitmapStripTest, AStripWithoutItsBitmapDrawsNothing) {
  CBitmapStrip s(kMissing, 0, 0, 1);
  EXPECT_FALSE(s.Draw(&dc, 0, 0, 50, 10, 0, 0, FALSE, FALSE));
  EXPECT_FALSE(s.DrawFrame(&dc, 0, FALSE, NULL));
  EXPECT_FALSE(s.ResetWorkingCopy());
  CBitmapStrip other(kStrip21x11, 7, 11, 0);
  EXPECT_FALSE(s.CopyFrameFrom(&other, 0));
  EXPECT_EQ(kBlank, Px(0, 0));
}

TEST_F(BitmapStripTest, TheProgramsBitmapsLoadByIdAtTheirSizes) {
  struct Case {
    UINT id;
    int w, h, frames;
  } cases[] = {{341, 70, 15, 1}, {344, 70, 15, 1}, {345, 21, 11, 3}, {381, 1, 15, 1}, {382, 1, 15, 1},
               {383, 27, 11, 3}, {384, 1, 15, 1},  {376, 63, 5, 1},  {380, 2, 5, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    CBitmapStrip s(c.id, c.frames == 3 ? c.w / 3 : 0, 0, 0);
    EXPECT_EQ(c.w, s.GetBitmapWidth());
    EXPECT_EQ(c.h, s.GetBitmapHeight());
    EXPECT_EQ(c.frames, s.GetFrameCount());
  }
}

}  // namespace

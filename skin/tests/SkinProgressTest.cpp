// Skinned progress bar: its shades, the filled part over the empty track,
// the moving stripes on the manual clock and the vertical shaded column.
#include "SkinProgressCtrl.h"
#include "SkinResources.h"
#include "SkinTestSupport.h"

using namespace skintest;

namespace {

const COLORREF kTrackEven = RGB(36, 44, 56), kTrackOdd = RGB(52, 62, 78);  // bitmap 376
const COLORREF kFillEven = RGB(96, 206, 112), kFillOdd = RGB(28, 72, 40);  // bitmap 380

TEST(SkinProgressShades, LightenAndDarkenLeaveAChannelThatWouldOverflow) {
  struct Case {
    COLORREF in;
    BYTE step;
    COLORREF lighter, darker;
  } cases[] = {
      {RGB(0, 0, 0), 51, RGB(51, 51, 51), RGB(0, 0, 0)},
      {RGB(220, 10, 100), 51, RGB(220, 61, 151), RGB(169, 10, 49)},
      {RGB(40, 200, 255), 51, RGB(91, 251, 255), RGB(40, 149, 204)},
      {RGB(204, 205, 50), 51, RGB(255, 205, 101), RGB(153, 154, 50)},
      {0x02123456, 0, 0x123456, 0x123456},  // only the low 24 bits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(c.lighter, LightenColor(c.in, c.step));
    EXPECT_EQ(c.darker, DarkenColor(c.in, c.step));
  }
}

TEST(SkinProgressShades, EachShadeBuildsOnTheOneBefore) {
  struct Case {
    COLORREF base, l1, l2, l3, d1, d2;
  } cases[] = {
      // The level meters: black.
      {RGB(0, 0, 0), RGB(51, 51, 51), RGB(102, 102, 102), RGB(153, 153, 153), RGB(0, 0, 0), RGB(0, 0, 0)},
      // 220 stays in every lighter shade, 40 in every darker one.
      {RGB(220, 40, 120), RGB(220, 91, 171), RGB(220, 142, 222), RGB(220, 193, 222), RGB(169, 40, 69),
       RGB(118, 40, 18)},
  };
  for (const Case& c : cases) {
    CSkinProgressCtrl bar;
    bar.SetBarColor(c.base);
    EXPECT_EQ(c.base, bar.GetBarColor());
    EXPECT_EQ(c.l1, bar.m_clrLighter1);
    EXPECT_EQ(c.l2, bar.m_clrLighter2);
    EXPECT_EQ(c.l3, bar.m_clrLighter3);
    EXPECT_EQ(c.d1, bar.m_clrDarker1);
    EXPECT_EQ(c.d2, bar.m_clrDarker2);
  }
  CSkinProgressCtrl fresh;
  EXPECT_EQ(::GetSysColor(COLOR_HIGHLIGHT), fresh.GetBarColor());
}

class SkinProgressTest : public SkinTest {
 protected:
  void SetUp() override {
    SkinTest::SetUp();
    PlatformTest_UseManualClock();
    ::InitCommonControls();
    ASSERT_TRUE(parent.Make(0, 0, 300, 200));
  }
  void TearDown() override {
    parent.DestroyWindow();
    SkinTest::TearDown();
    PlatformTest_UseRealClock();
  }
  // A meter of w x h client pixels in a one-pixel border.
  void Make(int w, int h, DWORD style = 0) {
    HWND hw = ChildControl(parent, PROGRESS_CLASS, WS_BORDER | style, CRect(20, 20, 22 + w, 22 + h), 400);
    ASSERT_TRUE(bar.SubclassWindow(hw));
    bar.SetBarColor(RGB(0, 0, 0));
  }
  COLORREF Px(int x, int y) { return PlatformTest_ClientPixel(bar.m_hWnd, x, y); }
  // Where row y ends its filled part.
  int FillEnd(int y) {
    int x = 0;
    while (x < 63 && Px(x, y) == (x % 2 ? kFillOdd : kFillEven)) ++x;
    return x;
  }
  CTestParent parent;
  CSkinProgressCtrl bar;
};

TEST_F(SkinProgressTest, TheFillCoversItsShareOfTheTrack) {
  Make(63, 5);
  struct Case {
    int lower, upper, pos, end;
  } cases[] = {{0, 100, 0, 0},  {0, 100, 100, 63}, {0, 100, 50, 31},
               {1, 50, 25, 30}, {20, 40, 30, 31},  {5, 5, 5, 0} /* equal limits: nothing */};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lower << ".." << c.upper << " at " << c.pos);
    bar.SetRange32(c.lower, c.upper);
    bar.SetPos(c.pos);
    bar.RedrawWindow(NULL, NULL, RDW_INVALIDATE | RDW_UPDATENOW);
    for (int y = 0; y < 5; ++y) ASSERT_EQ(c.end, FillEnd(y));
    if (c.end < 63) {
      EXPECT_EQ(c.end % 2 ? kTrackOdd : kTrackEven, Px(c.end, 2));
    }
  }
}

// The track image bounds what is drawn: a meter wider than it shows the
// image's 63 pixels, filled or empty, and nothing is mirrored in.
TEST_F(SkinProgressTest, AWideMeterDrawsNoMoreThanItsTrackImage) {
  Make(100, 5);
  bar.SetRange32(0, 100);
  for (int pos : {80, 20, 100, 0}) {
    SCOPED_TRACE(pos);
    bar.SetPos(pos);
    bar.RedrawWindow(NULL, NULL, RDW_INVALIDATE | RDW_UPDATENOW);
    EXPECT_EQ(std::min(pos, 63), FillEnd(2));
    for (int x = std::min(pos, 63); x < 63; ++x) ASSERT_EQ(x % 2 ? kTrackOdd : kTrackEven, Px(x, 2)) << x;
  }
}

TEST_F(SkinProgressTest, TheFrameShowsAShadowAtTheBottomAndRight) {
  Make(63, 5);
  PlatformTest_RunUntilIdle();
  bar.RedrawWindow(NULL, NULL, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
  std::vector<uint32_t> px;
  int w = 0, h = 0;
  ASSERT_TRUE(PlatformTest_WindowPixels(parent.m_hWnd, px, w, h));
  COLORREF shadow = ::GetSysColor(COLOR_BTNSHADOW);
  uint32_t want = (uint32_t)GetRValue(shadow) << 16 | (uint32_t)GetGValue(shadow) << 8 | GetBValue(shadow);
  EXPECT_EQ(want, px[(size_t)(20 + 6) * w + 20 + 30]);  // bottom edge
  EXPECT_EQ(want, px[(size_t)(20 + 3) * w + 20 + 64]);  // right edge
}

TEST_F(SkinProgressTest, StripesMoveOnePixelEvery25MsAndRepeatEvery20) {
  Make(63, 5);
  PlatformTest_RunUntilIdle();
  bar.SetBarColor(RGB(0, 90, 200));
  bar.SetIndeterminate(TRUE);
  PlatformTest_RunUntilIdle();
  auto row = [&] {
    std::vector<COLORREF> r;
    for (int x = 0; x < 63; ++x) r.push_back(Px(x, 2));
    return r;
  };
  std::vector<COLORREF> first = row();
  EXPECT_EQ(0, bar.GetPhase());
  EXPECT_NE(first[0], first[5]);  // stripes, not one colour
  for (int k = 1; k <= 20; ++k) {
    PlatformTest_AdvanceAndRun(25);
    EXPECT_EQ(k % 20, bar.GetPhase());
    std::vector<COLORREF> now = row();
    for (int x = 20; x < 63; ++x) ASSERT_EQ(first[x - k % 20], now[x]) << "step " << k << " x " << x;
  }
  // Off: the timer stops and the position shows again.
  bar.SetRange32(0, 100);
  bar.SetPos(100);
  bar.SetIndeterminate(FALSE);
  PlatformTest_AdvanceAndRun(100);
  EXPECT_EQ(0, bar.GetPhase());
  EXPECT_EQ(63, FillEnd(2));
}

TEST_F(SkinProgressTest, AVerticalBarIsAShadedColumn) {
  Make(12, 5, PBS_VERTICAL);
  bar.SetBarColor(RGB(0, 100, 200));
  bar.SetRange32(0, 10);
  bar.SetPos(10);
  PlatformTest_RunUntilIdle();
  const std::map<char, COLORREF> shade = {{'B', bar.m_clrBase},     {'1', bar.m_clrLighter1}, {'2', bar.m_clrLighter2},
                                          {'3', bar.m_clrLighter3}, {'d', bar.m_clrDarker1},  {'e', bar.m_clrDarker2}};
  const char* const rows[5] = {"BBBBBBBBBBBB", "B123333321Bd", "dB1233321Bde", "dBddddddddde", "deeeeeeeeeee"};
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 12; ++x) ASSERT_EQ(shade.at(rows[y][x]), Px(x, y)) << x << "," << y;

  // Two rows high: a plain rectangle, all of it frame, under the track.
  bar.SetPos(4);
  PlatformTest_RunUntilIdle();
  EXPECT_EQ(kTrackEven, Px(4, 2));
  EXPECT_EQ(bar.m_clrDarker1, Px(4, 3));
  EXPECT_EQ(bar.m_clrDarker1, Px(5, 4));
}

}  // namespace

// "gs_nonprogressbar": messages, timer on the manual clock, the running train.
#include "NonProgressBar.h"
#include "SkinTestSupport.h"

using namespace skintest;

namespace {

class NonProgressBarTest : public SkinTest {
 protected:
  void SetUp() override {
    SkinTest::SetUp();
    PlatformTest_UseManualClock();
    RegisterNonProgressBarClass();
    ASSERT_TRUE(parent.Make(0, 0, 300, 100));
    bar = ::CreateWindowEx(0, NONPROGRESSBAR_CLASS, "", WS_CHILD | WS_VISIBLE, 10, 10, 202, 20, parent.m_hWnd,
                           (HMENU)1166, NULL, NULL);
    ASSERT_NE(nullptr, bar);
  }
  void TearDown() override {
    parent.DestroyWindow();
    UnregisterNonProgressBarClass();
    SkinTest::TearDown();
    PlatformTest_UseRealClock();
  }
  int HighlightPixels() {
    int n = 0;
    for (int x = 0; x < 202; ++x)
      if (PlatformTest_ClientPixel(bar, x, 10) == ::GetSysColor(COLOR_HIGHLIGHT)) ++n;
    return n;
  }
  CTestParent parent;
  HWND bar = nullptr;
};

TEST_F(NonProgressBarTest, MessagesAndLimits) {
  EXPECT_EQ(30, ::SendMessage(bar, NPB_GETINTERVAL, 0, 0));
  EXPECT_EQ(15, ::SendMessage(bar, NPB_GETBLOCKS, 0, 0));
  struct Case { WPARAM count; LRESULT result; LRESULT after; };
  for (const Case& c : {Case{21, 0, 15}, Case{0, 0, 15}, Case{20, 1, 20}, Case{1, 1, 1}}) {
    EXPECT_EQ(c.result, ::SendMessage(bar, NPB_SETBLOCKS, c.count, 0)) << c.count;
    EXPECT_EQ(c.after, ::SendMessage(bar, NPB_GETBLOCKS, 0, 0)) << c.count;
  }
}

TEST_F(NonProgressBarTest, TrainRunsWhileEnabledAndBlanksWhenDisabled) {
  PlatformTest_RunUntilIdle();
  EXPECT_EQ(0, HighlightPixels());  // step 0: the head lies outside the bar
  for (int i = 0; i < 40; ++i) PlatformTest_AdvanceAndRun(30);
  EXPECT_EQ(40, NonProgressBarStep(bar));
  // Block width 16*3/4 = 12; 198/12 = 16 slots; head slot 16*39/100 = 6; 7 blocks visible.
  EXPECT_EQ(7 * 12, HighlightPixels());
  ::EnableWindow(bar, FALSE);
  PlatformTest_RunUntilIdle();
  EXPECT_EQ(0, NonProgressBarStep(bar));
  EXPECT_EQ(0, HighlightPixels());
  PlatformTest_AdvanceAndRun(300);
  EXPECT_EQ(0, NonProgressBarStep(bar));
  // A new period while disabled does not start the timer.
  EXPECT_EQ(1, ::SendMessage(bar, NPB_SETINTERVAL, 50, 0));
  PlatformTest_AdvanceAndRun(300);
  EXPECT_EQ(0, NonProgressBarStep(bar));
  ::EnableWindow(bar, TRUE);
  PlatformTest_AdvanceAndRun(50);
  EXPECT_EQ(1, NonProgressBarStep(bar));
}

TEST_F(NonProgressBarTest, TrainRestartsAfterRunningPastTheEndAndTinyBarsDoNotDivideByZero) {
  // Slots 16, block pitch 14: the last block passes right + 14 * 40 once the head slot exceeds 69.
  int maxStep = 0;
  for (int i = 0; i < 600; ++i) {  // restarts near step 440
    PlatformTest_AdvanceAndRun(30);
    maxStep = std::max(maxStep, NonProgressBarStep(bar));
    if (NonProgressBarStep(bar) == 0) break;
  }
  EXPECT_EQ(0, NonProgressBarStep(bar));
  EXPECT_GT(maxStep, 400);
  ::MoveWindow(bar, 10, 10, 50, 3, TRUE);  // no room inside the edge
  for (int i = 0; i < 5; ++i) PlatformTest_AdvanceAndRun(30);
  EXPECT_GT(NonProgressBarStep(bar), 0);
}

}  // namespace

// The notice popup on the manual clock: the widths of the slide in and out,
// the hold, texts that arrive on the way, an empty text, a release while it
// slides.
#include <string>

#include "NoticePopup.h"
#include "SkinTestSupport.h"

using namespace skintest;

namespace {

class NoticePopupTest : public SkinTest {
 protected:
  void SetUp() override {
    SkinTest::SetUp();
    PlatformTest_UseManualClock();
    ASSERT_TRUE(main.Make(50, 60, 640, 480));
    popup.SetMainWnd(&main);
  }
  void TearDown() override {
    popup.OnNoticeClosed(NULL);
    main.DestroyWindow();
    PlatformTest_UseRealClock();
    SkinTest::TearDown();
  }
  int Width() {
    CRect rc;
    popup.GetNotice()->GetWindowRect(&rc);
    return rc.Width();
  }
  // Steps the 3 ms timer n times (it fires at the system's shortest period,
  // 10 ms), collecting the width after each step.
  std::vector<int> Steps(int n) {
    std::vector<int> w;
    for (int i = 0; i < n && popup.GetNotice(); ++i) {
      PlatformTest_AdvanceAndRun(10);  // the system's shortest timer period
      w.push_back(popup.GetNotice() ? Width() : -1);
    }
    return w;
  }
  CTestParent main;
  CNoticePopup popup;
};

TEST_F(NoticePopupTest, SlidesInHoldsThreeSecondsSlidesOutAndGoes) {
  popup.ShowNotice("Recording started");
  ASSERT_NE(nullptr, popup.GetNotice());
  CRect rc;
  popup.GetNotice()->GetWindowRect(&rc);
  EXPECT_EQ(CPoint(50, 60 + 480 - 100), rc.TopLeft());
  EXPECT_EQ(0, rc.Width());
  EXPECT_EQ(70, rc.Height());
  EXPECT_EQ((std::vector<int>{60, 120, 180, 203, 203}), Steps(5));
  EXPECT_EQ(CNoticeDlg::STATE_HOLD, popup.GetNotice()->GetState());
  PlatformTest_AdvanceAndRun(2990);
  EXPECT_EQ(203, Width());
  EXPECT_EQ((std::vector<int>{203, 143, 83, 23, 0}), Steps(5));
  EXPECT_EQ(CNoticeDlg::STATE_SLIDE_OUT, popup.GetNotice()->GetState());
  Steps(1);
  EXPECT_EQ(nullptr, popup.GetNotice());
}

// A notice comes while the user types (a chat line): it takes neither the
// activation nor the keyboard focus, on its way in, holding or going.
TEST_F(NoticePopupTest, TheKeysStayWhereTheUserTypes) {
  HWND edit = ChildControl(main, "EDIT", ES_AUTOHSCROLL, CRect(10, 10, 200, 30), 1001);
  ASSERT_NE(nullptr, edit);
  ::SetActiveWindow(main.m_hWnd);
  ::SetFocus(edit);
  ASSERT_EQ(edit, ::GetFocus());
  popup.ShowNotice("Gina (demo) has the floor.");
  ASSERT_NE(nullptr, popup.GetNotice());
  for (const char* when : {"shown", "sliding in", "holding"}) {
    SCOPED_TRACE(when);
    EXPECT_EQ(main.m_hWnd, ::GetActiveWindow());
    EXPECT_EQ(edit, ::GetFocus());
    Steps(std::string(when) == "shown" ? 1 : 5);
  }
  PlatformTest_AdvanceAndRun(3000);
  Steps(6);
  EXPECT_EQ(nullptr, popup.GetNotice());
  EXPECT_EQ(edit, ::GetFocus()) << "after the notice went";
}

TEST_F(NoticePopupTest, TextsOnTheWayReplayOnceAtMost) {
  struct Case {
    const char* name;
    int before;  // 3 ms steps before the new texts (after the hold when hold is set)
    bool hold;
    int texts;
    int replays;
  };
  const Case cases[] = {
      {"during slide-in", 1, false, 1, 0},
      {"during hold", 0, true, 1, 1},
      {"two during slide-out", 2, true, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    popup.ShowNotice("first");
    Steps(5);  // fully in, holding
    if (c.hold) {
      PlatformTest_AdvanceAndRun(c.before ? 3000 : 1000);
      if (c.before) Steps(c.before);
    } else {
      popup.OnNoticeClosed(NULL);
      popup.ShowNotice("first");
      Steps(c.before);
    }
    for (int i = 0; i < c.texts; ++i) popup.ShowNotice(i ? "third" : "second");
    EXPECT_STREQ(c.texts > 1 ? "third" : "second", popup.GetNotice()->GetText());
    // Count how often the width rises back to 203 before the notice goes.
    int full = 0, last = Width(), guard = 0;
    while (popup.GetNotice() && ++guard < 10000) {
      PlatformTest_AdvanceAndRun(10);  // the system's shortest timer period
      if (!popup.GetNotice()) break;
      int w = Width();
      if (w == 203 && last < 203) ++full;
      last = w;
    }
    EXPECT_EQ(nullptr, popup.GetNotice());
    EXPECT_EQ(c.hold ? c.replays : 1, full);
  }
}

TEST_F(NoticePopupTest, EmptyTextMakesNoWindowAndReleaseMidSlideDestroysIt) {
  popup.ShowNotice("");
  popup.ShowNotice(NULL);
  EXPECT_EQ(nullptr, popup.GetNotice());
  popup.ShowNotice("Screen broadcast stopped");
  Steps(2);
  HWND h = popup.GetNotice()->m_hWnd;
  ASSERT_TRUE(::IsWindow(h));
  popup.OnNoticeClosed(NULL);
  EXPECT_EQ(nullptr, popup.GetNotice());
  EXPECT_FALSE(::IsWindow(h));
  PlatformTest_AdvanceAndRun(5000);
}

TEST_F(NoticePopupTest, EnterAndEscapeDoNotCloseIt) {
  popup.ShowNotice("Hello");
  Steps(4);
  HWND h = popup.GetNotice()->m_hWnd;
  ::SendMessage(h, WM_COMMAND, IDOK, 0);
  ::SendMessage(h, WM_COMMAND, IDCANCEL, 0);
  PlatformTest_RunUntilIdle();
  EXPECT_TRUE(::IsWindow(h));
}

}  // namespace

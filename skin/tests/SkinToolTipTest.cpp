// The shared tooltip and the hover button that shows it: placement, size
// from the text, the owner, opaque caps, one tip per entry of the mouse,
// tip and hover look gone with the pointer off the screen, the check
// state's re-show, the bitmap per state and the bold caption.
#include <memory>

#include "HoverBitmapButton.h"
#include "SkinResources.h"
#include "SkinTestSupport.h"
#include "SkinToolTip.h"

using namespace skintest;

namespace {

CRect WindowRect(const CWnd& w) {
  CRect rc;
  ::GetWindowRect(w.m_hWnd, &rc);
  return rc;
}

class SkinToolTipTest : public SkinTest {
 protected:
  void SetUp() override {
    SkinTest::SetUp();
    PlatformTest_UseManualClock();
    ASSERT_TRUE(g_skinToolTip.Create());
  }
  void TearDown() override {
    g_skinToolTip.Destroy();
    PlatformTest_UseRealClock();
    SkinTest::TearDown();
  }
};

TEST_F(SkinToolTipTest, ThreeWindowsFromTheBitmapsLeftCornerAtThePoint) {
  EXPECT_EQ(CSize(16, 20), WindowRect(g_skinToolTip.m_wndLeft).Size());
  EXPECT_EQ(CSize(8, 20), WindowRect(g_skinToolTip.m_wndRight).Size());
  EXPECT_FALSE(g_skinToolTip.IsVisible());
  HWND owner = (HWND)(INT_PTR)0x1234;
  g_skinToolTip.Show(300, 200, "Start recording", owner);
  PlatformTest_RunUntilIdle();
  EXPECT_TRUE(g_skinToolTip.IsVisible());
  EXPECT_EQ(owner, g_skinToolTip.GetOwnerWnd());
  CRect l = WindowRect(g_skinToolTip.m_wndLeft), t = WindowRect(g_skinToolTip.m_wndText),
        r = WindowRect(g_skinToolTip.m_wndRight);
  EXPECT_EQ(CPoint(300, 200), l.TopLeft());
  EXPECT_EQ(CPoint(316, 200), t.TopLeft());
  EXPECT_EQ(20, t.Height());
  EXPECT_GT(t.Width(), 40);
  EXPECT_EQ(CPoint(t.right, 200), r.TopLeft());
  // The caps are 24-bit pictures: opaque, their corner pixels are the
  // bitmap's and not the desktop under them.
  HRGN rgn = ::CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(ERROR, ::GetWindowRgn(g_skinToolTip.m_wndLeft.m_hWnd, rgn));
  EXPECT_EQ(ERROR, ::GetWindowRgn(g_skinToolTip.m_wndRight.m_hWnd, rgn));
  ::DeleteObject(rgn);
  COLORREF corner = PlatformTest_ScreenPixel(300, 200), inside = PlatformTest_ScreenPixel(308, 210);
  EXPECT_EQ(corner, PlatformTest_ClientPixel(g_skinToolTip.m_wndLeft.m_hWnd, 0, 0));
  EXPECT_NE(corner, inside);

  // An empty text keeps the tip and its owner; a longer text widens it.
  g_skinToolTip.Show(10, 10, "", (HWND)(INT_PTR)0x99);
  EXPECT_EQ(owner, g_skinToolTip.GetOwnerWnd());
  EXPECT_EQ(CPoint(300, 200), WindowRect(g_skinToolTip.m_wndLeft).TopLeft());
  g_skinToolTip.Show(300, 200, "Start recording the whole conference", owner);
  PlatformTest_RunUntilIdle();
  CRect t2 = WindowRect(g_skinToolTip.m_wndText);
  EXPECT_GT(t2.Width(), t.Width());
  EXPECT_EQ(t2.right, WindowRect(g_skinToolTip.m_wndRight).left);
  EXPECT_STREQ("Start recording the whole conference", g_skinToolTip.m_wndText.GetText());

  g_skinToolTip.Hide();
  EXPECT_FALSE(g_skinToolTip.IsVisible());
  EXPECT_EQ(nullptr, g_skinToolTip.GetOwnerWnd());
  EXPECT_TRUE(g_skinToolTip.m_wndText.GetText().IsEmpty());
}

// A tip asked for near an edge of a small desktop is shifted to lie wholly
// on the monitor at the point, in one piece, no further than needed; one
// asked for inside stays at the point.
TEST_F(SkinToolTipTest, ShiftedToLieWhollyOnTheMonitorAtThePoint) {
  const RECT monitors[] = {{0, 0, 400, 300}, {400, 0, 720, 240}};
  PlatformTest_SetMonitors(monitors, 2);
  const int kFlush = -1;  // against the monitor's right or bottom edge
  struct Case {
    const char* edge;
    POINT at;
    RECT monitor;
    int left, top;
  } cases[] = {
      {"inside", {100, 100}, monitors[0], 100, 100},
      {"right", {390, 100}, monitors[0], kFlush, 100},
      {"bottom", {100, 295}, monitors[0], 100, kFlush},
      {"bottom right", {399, 299}, monitors[0], kFlush, kFlush},
      {"left and top", {-30, -10}, monitors[0], 0, 0},
      {"right of the second", {710, 50}, monitors[1], kFlush, 50},
      {"bottom of the second", {500, 235}, monitors[1], 500, kFlush},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edge);
    g_skinToolTip.Show(c.at.x, c.at.y, "Start recording", NULL);
    PlatformTest_RunUntilIdle();
    CRect l = WindowRect(g_skinToolTip.m_wndLeft), t = WindowRect(g_skinToolTip.m_wndText),
          r = WindowRect(g_skinToolTip.m_wndRight);
    EXPECT_EQ(CPoint(l.right, l.top), t.TopLeft());
    EXPECT_EQ(CPoint(t.right, t.top), r.TopLeft());
    CRect whole(l.left, l.top, r.right, l.bottom), inside;
    EXPECT_TRUE(inside.IntersectRect(&whole, &c.monitor) && inside == whole)
        << "tip " << whole.left << "," << whole.top << " - " << whole.right << "," << whole.bottom;
    EXPECT_EQ(c.left == kFlush ? c.monitor.right : c.left + whole.Width(), whole.right);
    EXPECT_EQ(c.top == kFlush ? c.monitor.bottom : c.top + whole.Height(), whole.bottom);
  }
  g_skinToolTip.Hide();
  PlatformTest_SetMonitors(nullptr, 0);
}

TEST(SkinToolTipAlone, HideBeforeCreateOnlyClearsTheOwner) {
  CSkinToolTip tip;
  tip.Hide();
  EXPECT_FALSE(tip.IsVisible());
  EXPECT_EQ(nullptr, tip.GetOwnerWnd());
}

class HoverButtonTest : public SkinToolTipTest {
 protected:
  void SetUp() override {
    SkinToolTipTest::SetUp();
    ASSERT_TRUE(parent.Make(100, 100, 300, 200));
    HWND h = ChildControl(parent, "Button", BS_OWNERDRAW, CRect(40, 30, 100, 60), 1120, "Mode");
    ASSERT_TRUE(button.SubclassWindow(h));
    PlatformTest_RunUntilIdle();
  }
  void TearDown() override {
    button.DestroyWindow();
    parent.DestroyWindow();
    SkinToolTipTest::TearDown();
  }
  // Mouse onto the button and rest there past the hover time.
  void Enter() {
    PlatformTest_MouseMove(170, 145);
    PlatformTest_RunUntilIdle();
    PlatformTest_AdvanceAndRun(450);
  }
  CTestParent parent;
  CHoverBitmapButton button;
};

TEST_F(HoverButtonTest, TipUnderTheCentreOncePerEntryHiddenOnLeave) {
  button.SetTipText("Free mode", "Chair mode");
  Enter();
  ASSERT_TRUE(g_skinToolTip.IsVisible());
  EXPECT_EQ(button.m_hWnd, g_skinToolTip.GetOwnerWnd());
  CRect b = WindowRect(button);
  EXPECT_EQ(CPoint(b.left + b.Width() / 2, b.bottom + 5), WindowRect(g_skinToolTip.m_wndLeft).TopLeft());
  EXPECT_STREQ("Free mode", g_skinToolTip.m_wndText.GetText());
  // Resting longer, or moving inside, shows it no second time.
  g_skinToolTip.Hide();
  PlatformTest_MouseMove(172, 146);
  PlatformTest_AdvanceAndRun(1000);
  EXPECT_FALSE(g_skinToolTip.IsVisible());
  // Leaving hides it; the next entry shows it again.
  g_skinToolTip.Show(0, 0, "x", button.m_hWnd);
  PlatformTest_MouseMove(380, 280);
  PlatformTest_RunUntilIdle();
  EXPECT_FALSE(g_skinToolTip.IsVisible());
  EXPECT_FALSE(button.IsTracking());
  Enter();
  EXPECT_TRUE(g_skinToolTip.IsVisible());
}

// A press held past the hover time (a slow click, or a busy program that
// takes the release late) still clicks: the tip that comes up meanwhile
// takes neither the activation nor the focus, so the button keeps its press.
TEST_F(HoverButtonTest, APressHeldPastTheHoverTimeStillClicks) {
  button.SetTipText("Stop media sharing", "Stop media sharing");
  ::SetActiveWindow(parent.m_hWnd);
  PlatformTest_MouseMove(170, 145);
  PlatformTest_RunUntilIdle();
  PlatformTest_MouseDown(170, 145);
  PlatformTest_RunUntilIdle();
  ASSERT_EQ(button.m_hWnd, ::GetFocus());
  PlatformTest_AdvanceAndRun(450);
  EXPECT_TRUE(g_skinToolTip.IsVisible());
  EXPECT_EQ(parent.m_hWnd, ::GetActiveWindow());
  EXPECT_EQ(button.m_hWnd, ::GetFocus());
  PlatformTest_MouseUp(170, 145);
  PlatformTest_RunUntilIdle();
  EXPECT_EQ(1, parent.clicks);
}

// The pointer leaving the program's screen for another program's window
// (the X window left for the one beside it): the tip goes, and the hover
// look with it; one still to come does not come.
TEST_F(HoverButtonTest, ThePointerLeavingTheScreenTakesTheTipAndTheHoverLook) {
  button.SetTipText("Stop screen broadcast", "Stop screen broadcast");
  auto solid = [](uint32_t c) {
    auto* b = new CBitmap;
    b->Attach(MakeBitmap32(60, 30, [c](int, int) { return c; }));
    return b;
  };
  std::unique_ptr<CBitmap> normal(solid(0xFF0000FF)), hover(solid(0xFFFFFF00));
  button.SetBitmaps(normal.get(), NULL, hover.get(), NULL, NULL, NULL, NULL);
  const struct {
    const char* name;
    int restMs;  // the pointer rests on the button so long before it leaves
    bool tipShown;
  } cases[] = {{"tip shown", 450, true}, {"tip still to come", 200, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PlatformTest_MouseMove(170, 145);
    PlatformTest_RunUntilIdle();
    PlatformTest_AdvanceAndRun(c.restMs);
    ASSERT_EQ(c.tipShown, g_skinToolTip.IsVisible() != FALSE);
    ASSERT_TRUE(button.IsTracking());
    ASSERT_EQ(RGB(255, 255, 0), PlatformTest_ClientPixel(button.m_hWnd, 30, 15));
    PlatformTest_MouseLeavesScreen();
    PlatformTest_AdvanceAndRun(1000);
    EXPECT_FALSE(g_skinToolTip.IsVisible());
    EXPECT_FALSE(button.IsTracking());
    EXPECT_EQ(RGB(0, 0, 255), PlatformTest_ClientPixel(button.m_hWnd, 30, 15)) << "the hover look stayed";
  }
  button.SetBitmaps(NULL, NULL, NULL, NULL, NULL, NULL, NULL);
}

TEST_F(HoverButtonTest, CheckStateReshowsTheTipAndRepaintsOnlyOnAChange) {
  button.SetTipText("Free mode", "Chair mode");
  Enter();
  ASSERT_TRUE(g_skinToolTip.IsVisible());
  g_skinToolTip.Show(5, 5, "moved away", button.m_hWnd);
  button.SetCheckState(TRUE);
  // Shown again under the button; the owner-drawn control's own check is
  // 0, so the plain tip text.
  CRect b = WindowRect(button);
  EXPECT_EQ(CPoint(b.left + b.Width() / 2, b.bottom + 5), WindowRect(g_skinToolTip.m_wndLeft).TopLeft());
  EXPECT_STREQ("Free mode", g_skinToolTip.m_wndText.GetText());
  PlatformTest_RunUntilIdle();
  PlatformTest_RecordMessages(button.m_hWnd, TRUE);
  button.SetCheckState(TRUE);
  PlatformTest_RunUntilIdle();
  auto msgs = PlatformTest_TakeMessages();
  PlatformTest_RecordMessages(button.m_hWnd, FALSE);
  for (const auto& m : msgs) EXPECT_NE((UINT)WM_PAINT, m.message);
}

TEST_F(HoverButtonTest, BitmapPerStateFallsBackToNormal) {
  auto solid = [](uint32_t c) {
    auto* b = new CBitmap;
    b->Attach(MakeBitmap32(60, 30, [c](int, int) { return c; }));
    return b;
  };
  CBitmap *n = solid(0xFF0000FF), *p = solid(0xFF00FF00), *h = solid(0xFFFFFF00);
  button.SetBitmaps(n, p, h, NULL, NULL, NULL, NULL);
  auto centre = [&] {
    button.Invalidate();
    PlatformTest_RunUntilIdle();
    return PlatformTest_ClientPixel(button.m_hWnd, 30, 15);
  };
  EXPECT_EQ(RGB(0, 0, 255), centre());
  button.SetCheckState(TRUE);
  EXPECT_EQ(RGB(0, 0, 255), centre());
  button.EnableWindow(FALSE);
  EXPECT_EQ(RGB(0, 0, 255), centre());
  button.EnableWindow(TRUE);
  Enter();
  EXPECT_EQ(RGB(255, 255, 0), centre());
  button.SetBitmaps(NULL, NULL, NULL, NULL, NULL, NULL, NULL);
  delete n, delete p, delete h;
}

TEST_F(HoverButtonTest, BoldCaptionGrowsTheUiFontByTwo) {
  CFont ui;
  LOGFONT lf = {};
  lf.lfHeight = -12;
  strcpy(lf.lfFaceName, "Tahoma");
  ui.CreateFontIndirect(&lf);
  SkinHost host;
  host.uiFont = &ui;
  SetSkinHost(host);
  button.SetShowText(TRUE);
  button.SetBoldText(TRUE);
  button.Invalidate();
  PlatformTest_RunUntilIdle();
  EXPECT_EQ(-14, button.LastCaptionFont().lfHeight);
  EXPECT_EQ(700, button.LastCaptionFont().lfWeight);
  button.SetBoldText(FALSE);
  button.Invalidate();
  PlatformTest_RunUntilIdle();
  EXPECT_EQ(-12, button.LastCaptionFont().lfHeight);
  button.DestroyWindow();
  SetSkinHost(SkinHost{});
}

}  // namespace

// The tab strip: tab widths, overflow and scrolling, removals, the close
// request and its refusals, double clicks, hit testing and message 108.
#include <memory>

#include "OrvTabCtrl.h"
#include "SkinTestSupport.h"
#include "commctrl.h"

using namespace skintest;

namespace {

const int kChanging = (int)TCN_SELCHANGING, kChange = (int)TCN_SELCHANGE;

// Records the strip's notifications; answers them as told; removes the
// current tab on a close request it allows, as the browsing frame does.
class CTabParent : public CTestParent {
 public:
  OrvTabCtrl* strip = nullptr;
  std::vector<int> codes;
  int painted = 0;
  LRESULT refuseClose = 0;
  int refuseSelChanging = 0;  // how many of the next kChanging to refuse
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_ORVTAB_PAINTED) ++painted;
    if (message == WM_NOTIFY) {
      int code = (int)((NMHDR*)lParam)->code;
      codes.push_back(code);
      if (code == ORVTCN_CLOSE) {
        if (refuseClose) return refuseClose;
        strip->RemoveTab(strip->GetCurSelId());
        return 0;
      }
      if (code == kChanging && refuseSelChanging > 0) {
        --refuseSelChanging;
        return 1;
      }
      return 0;
    }
    return CTestParent::WindowProc(message, wParam, lParam);
  }
};

class OrvTabCtrlTest : public SkinTest {
 protected:
  void SetUp() override {
    SkinTest::SetUp();
    ASSERT_TRUE(parent.Make(100, 100, 400, 100));
    strip = std::make_unique<OrvTabCtrl>();
    parent.strip = strip.get();
    ASSERT_TRUE(strip->Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 24), &parent, 4100));
    PlatformTest_RunUntilIdle();
  }
  void TearDown() override {
    strip->DestroyWindow();
    strip.reset();
    parent.DestroyWindow();
    SkinTest::TearDown();
  }
  // n tabs of the narrowest width (50), ids 1..n.
  void AddTabs(int n) {
    for (int i = 1; i <= n; ++i) ASSERT_TRUE(strip->AddTab("x", i));
  }
  CTabParent parent;
  std::unique_ptr<OrvTabCtrl> strip;
};

TEST_F(OrvTabCtrlTest, WidthIsTextPlusTwentyAtLeastFifty) {
  CClientDC dc(strip.get());
  CFont* old = SkinUiFont() ? dc.SelectObject(SkinUiFont()) : nullptr;
  for (const char* text : {"x", "ab", "A rather long page title of the shared browser"}) {
    int tw = dc.GetTextExtent(text).cx;
    EXPECT_EQ(std::max(tw + 20, 50), strip->CalcTabWidth(text)) << text;
  }
  if (old) dc.SelectObject(old);
  // Without a window there is no DC to measure on.
  OrvTabCtrl loose;
  EXPECT_EQ(30, loose.CalcTabWidth("anything"));
}

TEST_F(OrvTabCtrlTest, ButtonsAtTheRightAndTheTabAreaEndsBeforeThem) {
  CRect close, next, prev;
  strip->CloseButton().GetWindowRect(&close);
  strip->NextButton().GetWindowRect(&next);
  strip->PrevButton().GetWindowRect(&prev);
  strip->ScreenToClient(&close);
  strip->ScreenToClient(&next);
  strip->ScreenToClient(&prev);
  EXPECT_EQ(295, close.right);
  EXPECT_EQ(22, close.Width());
  EXPECT_EQ(close.left, next.right);
  EXPECT_EQ(next.left, prev.right);
  EXPECT_EQ(prev.left, strip->GetTabAreaRect().right);
  EXPECT_EQ(prev.left, 295 - 66);
}

TEST_F(OrvTabCtrlTest, OverflowScrollAndRemovals) {
  // 229 pixels of tab area: four tabs of 50 fit, five do not.
  AddTabs(4);
  EXPECT_FALSE(strip->IsOverflowing());
  EXPECT_FALSE(strip->NextButton().IsWindowEnabled());
  EXPECT_TRUE(strip->CloseButton().IsWindowEnabled());
  ASSERT_TRUE(strip->AddTab("x", 5));
  ASSERT_TRUE(strip->AddTab("x", 6));
  EXPECT_TRUE(strip->IsOverflowing());
  EXPECT_TRUE(strip->NextButton().IsWindowEnabled());
  strip->SendMessage(WM_COMMAND, IDC_ORVTAB_NEXT);
  EXPECT_EQ(1, strip->GetFirstVisible());
  EXPECT_TRUE(strip->PrevButton().IsWindowEnabled());
  strip->SendMessage(WM_COMMAND, IDC_ORVTAB_NEXT);
  EXPECT_EQ(2, strip->GetFirstVisible());
  EXPECT_FALSE(strip->NextButton().IsWindowEnabled());  // fits now
  strip->SendMessage(WM_COMMAND, IDC_ORVTAB_NEXT);     // nothing to scroll
  EXPECT_EQ(2, strip->GetFirstVisible());
  // Removing until fewer tabs remain than the first visible index pulls it back.
  for (int id : {6, 5, 4, 3}) strip->RemoveTab(id);
  EXPECT_EQ(2, strip->GetTabCount());
  EXPECT_EQ(1, strip->GetFirstVisible());
  strip->SendMessage(WM_COMMAND, IDC_ORVTAB_PREV);
  EXPECT_EQ(0, strip->GetFirstVisible());
  EXPECT_FALSE(strip->PrevButton().IsWindowEnabled());
}

TEST_F(OrvTabCtrlTest, CloseRequests) {
  struct Case {
    int current;
    LRESULT refuseClose;
    int refuseSelChanging;
    int expectCount, expectCurrent, expectCurrentId;
    std::vector<int> codes;
  } cases[] = {
      {2, 0, 0, 2, 1, 2, {ORVTCN_CLOSE, kChanging, kChange}},  // the last: the second is current
      {1, 0, 0, 2, 1, 3, {ORVTCN_CLOSE, kChanging, kChange}},  // the middle: index 1 stays
      {1, 1, 0, 3, 1, 2, {ORVTCN_CLOSE}},                                  // refused: nothing more
      {1, 0, 1, 2, 1, 3, {ORVTCN_CLOSE, kChanging}},                 // change refused after removal
  };
  for (const Case& c : cases) {
    strip->RemoveAllTabs();
    AddTabs(3);
    strip->SetCurSel(c.current);
    parent.codes.clear();
    parent.refuseClose = c.refuseClose;
    parent.refuseSelChanging = c.refuseSelChanging;
    strip->SendMessage(WM_COMMAND, IDC_ORVTAB_CLOSE);
    SCOPED_TRACE(c.current);
    EXPECT_EQ(c.codes, parent.codes);
    EXPECT_EQ(c.expectCount, strip->GetTabCount());
    EXPECT_EQ(c.expectCurrent, strip->GetCurSel());
    EXPECT_EQ(c.expectCurrentId, strip->GetCurSelId());
  }
}

TEST_F(OrvTabCtrlTest, ClicksDoubleClicksAndHitTesting) {
  AddTabs(3);
  strip->SetCurSel(0);
  // A point on the border between two tabs belongs to the left one.
  EXPECT_EQ(0, strip->HitTestTab(CPoint(50, 5)));
  EXPECT_EQ(1, strip->HitTestTab(CPoint(51, 5)));
  EXPECT_EQ(-1, strip->HitTestTab(CPoint(200, 5)));
  CPoint org(0, 0);
  strip->ClientToScreen(&org);
  // A click selects after asking; a refusal changes nothing.
  parent.codes.clear();
  parent.refuseSelChanging = 1;
  PlatformTest_Click(org.x + 75, org.y + 10);
  PlatformTest_RunUntilIdle();
  EXPECT_EQ(0, strip->GetCurSel());
  EXPECT_EQ(std::vector<int>{kChanging}, parent.codes);
  parent.codes.clear();
  strip->SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(75, 10));
  EXPECT_EQ(1, strip->GetCurSel());
  EXPECT_EQ((std::vector<int>{kChanging, kChange}), parent.codes);
  // A double click on a tab the parent lets become current closes it.
  strip->SendMessage(WM_LBUTTONDBLCLK, 0, MAKELPARAM(125, 10));
  EXPECT_EQ(2, strip->GetTabCount());
  EXPECT_EQ(1, strip->GetTabId(0));
  EXPECT_EQ(2, strip->GetTabId(1));
  // When the parent refuses the change, the current tab is the one closed.
  strip->SetCurSel(0);
  parent.refuseSelChanging = 1;
  strip->SendMessage(WM_LBUTTONDBLCLK, 0, MAKELPARAM(75, 10));
  EXPECT_EQ(1, strip->GetTabCount());
  EXPECT_EQ(2, strip->GetTabId(0));
}

TEST_F(OrvTabCtrlTest, PaintPostsMessage108) {
  parent.painted = 0;
  strip->Invalidate();
  PlatformTest_RunUntilIdle();
  EXPECT_EQ(0, parent.painted);  // no tabs, nothing drawn
  AddTabs(2);
  strip->SetCurSel(1);
  PlatformTest_RunUntilIdle();
  EXPECT_EQ(1, parent.painted);
  // The current tab in the active face, the other in the inactive one.
  EXPECT_NE(PlatformTest_ClientPixel(strip->m_hWnd, 25, 20), PlatformTest_ClientPixel(strip->m_hWnd, 75, 20));
}

}  // namespace

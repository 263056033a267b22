// Skinned spin button: the greyed arrow at a range end (normal, reversed,
// negative and equal ranges), typing into the buddy edit, the pressed
// arrow, the shared buddy hook, and the common control's own look with
// UDS_WRAP.
#include "SkinSpinButton.h"
#include "SkinTestSupport.h"

using namespace skintest;

namespace {

// A parent that records the UDN_DELTAPOS notifications that reach it.
class CSpinParent : public CTestParent {
 public:
  struct Delta {
    UINT_PTR id;
    int pos, delta;
  };
  std::vector<Delta> deltas;

 protected:
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override {
    BOOL handled = CTestParent::OnNotify(wParam, lParam, pResult);
    const NMUPDOWN* nm = (const NMUPDOWN*)lParam;
    if (!handled && nm->hdr.code == UDN_DELTAPOS) deltas.push_back({nm->hdr.idFrom, nm->iPos, nm->iDelta});
    return handled;
  }
};

const COLORREF kShadow = ::GetSysColor(COLOR_BTNSHADOW);

class SkinSpinButtonTest : public SkinTest {
 protected:
  void SetUp() override {
    SkinTest::SetUp();
    PlatformTest_UseManualClock();
    ::InitCommonControls();
    ASSERT_TRUE(parent.Make(0, 0, 400, 200));
    edit = ChildControl(parent, "Edit", WS_BORDER | ES_AUTOHSCROLL, CRect(40, 40, 140, 62), 401);
  }
  void TearDown() override {
    parent.DestroyWindow();
    SkinTest::TearDown();
    PlatformTest_UseRealClock();
  }
  // A spin button with the edit as its buddy, on the edit's right.
  void Attach(CSkinSpinButton& spin, int id, DWORD style = UDS_ALIGNRIGHT | UDS_SETBUDDYINT | UDS_ARROWKEYS) {
    HWND h = ChildControl(parent, UPDOWN_CLASS, style, CRect(0, 0, 18, 22), id);
    ASSERT_TRUE(spin.SubclassWindow(h));
    spin.SetBuddy(CWnd::FromHandle(edit));
    PlatformTest_RunUntilIdle();
  }
  void Type(const char* text) {
    ::SetWindowText(edit, text);
    PlatformTest_RunUntilIdle();
  }
  // The arrows' colour at the middle of each triangle: black, or the shadow
  // colour when greyed.
  COLORREF Up(HWND spin) { return PlatformTest_ClientPixel(spin, 9, 6); }
  COLORREF Down(HWND spin) { return PlatformTest_ClientPixel(spin, 9, 14); }
  void ExpectGreyed(HWND spin, bool up, bool down) {
    EXPECT_EQ(up ? kShadow : RGB(0, 0, 0), Up(spin));
    EXPECT_EQ(down ? kShadow : RGB(0, 0, 0), Down(spin));
  }
  CSpinParent parent;
  HWND edit = NULL;
};

TEST_F(SkinSpinButtonTest, RangeEndGreysTheArrowPointingPastIt) {
  struct Case {
    const char* name;
    int lower, upper, pos;
    bool upGreyed, downGreyed;
  };
  const Case cases[] = {
      {"middle", 0, 10, 5, false, false},
      {"upper", 0, 10, 10, true, false},
      {"lower", 0, 10, 0, false, true},
      {"reversed at 10", 10, 0, 10, false, true},  // the up arrow counts down: at 10 the down arrow is done
      {"reversed at 0", 10, 0, 0, true, false},
      {"negative upper", -20, -5, -5, true, false},
      {"negative lower", -20, -5, -20, false, true},
      {"equal limits", 7, 7, 7, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each aligned up-down takes its width out of its buddy: give every case
    // the edit's first rectangle.
    ::MoveWindow(edit, 40, 40, 100, 22, TRUE);
    CSkinSpinButton spin;
    Attach(spin, 501);
    spin.SetRange32(c.lower, c.upper);
    spin.SetPos(c.pos);
    spin.SetRange32(c.lower, c.upper);  // the state is read with the range
    PlatformTest_RunUntilIdle();
    ExpectGreyed(spin.m_hWnd, c.upGreyed, c.downGreyed);
    // The joint with the buddy: the edit's sunken border runs on along the top.
    EXPECT_EQ(kShadow, PlatformTest_ClientPixel(spin.m_hWnd, 5, 0));
    EXPECT_EQ(::GetSysColor(COLOR_3DDKSHADOW), PlatformTest_ClientPixel(spin.m_hWnd, 5, 1));
    spin.DestroyWindow();
  }
}

TEST_F(SkinSpinButtonTest, RangeTurnedAroundGreysTheOtherArrow) {
  CSkinSpinButton spin;
  Attach(spin, 501);
  spin.SetRange32(0, 10);
  spin.SetPos(10);
  spin.SetRange32(0, 10);
  PlatformTest_RunUntilIdle();
  ExpectGreyed(spin.m_hWnd, true, false);
  spin.SetRange32(10, 0);
  PlatformTest_RunUntilIdle();
  ExpectGreyed(spin.m_hWnd, false, true);
}

TEST_F(SkinSpinButtonTest, TypingIntoTheBuddyFollowsTheNumber) {
  CSkinSpinButton spin;
  Attach(spin, 502);
  spin.SetRange32(0, 5000);
  spin.SetPos(100);
  spin.SetRange32(0, 5000);
  parent.deltas.clear();
  struct Case {
    const char* text;
    int notified;  // iPos the parent hears, -1 for nothing
    bool upGreyed;
  };
  const Case cases[] = {
      {"99999", 99999, true},       // above the maximum: clamped, the increasing arrow greyed
      {"5000", -1, true},           // the value it already shows: nobody hears of it
      {"4\u00A0321", 4321, false},  // thousands separated by a no-break space (UTF-8)
      {"4\240322", 4322, false},    // ... or by a lone 0xA0
      {"4,323", 4323, false},       // ... or by the comma the control writes itself
      {"4323", -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    parent.deltas.clear();
    Type(c.text);
    if (c.notified < 0) {
      EXPECT_TRUE(parent.deltas.empty());
    } else {
      ASSERT_EQ(1u, parent.deltas.size());
      EXPECT_EQ(502u, parent.deltas[0].id);
      EXPECT_EQ(c.notified, parent.deltas[0].pos);
      EXPECT_EQ(0, parent.deltas[0].delta);
    }
    EXPECT_EQ(c.upGreyed ? kShadow : RGB(0, 0, 0), Up(spin.m_hWnd));
  }
}

TEST_F(SkinSpinButtonTest, NonNumericBuddyKeepsTheControlsPosition) {
  CSkinSpinButton spin;
  Attach(spin, 503);
  spin.SetRange32(0, 10);
  spin.SetPos(10);
  Type("none");  // read as 0: the lower end
  ExpectGreyed(spin.m_hWnd, false, true);
  // Read again with the range: the control still stands at 10 (its 32-bit
  // position, not the error flag in the high word of the 16-bit one).
  spin.SetRange32(0, 10);
  PlatformTest_RunUntilIdle();
  ExpectGreyed(spin.m_hWnd, true, false);
}

TEST_F(SkinSpinButtonTest, PressedArrowIsDrawnOnce) {
  CSkinSpinButton spin;
  Attach(spin, 504);
  spin.SetRange32(0, 10);
  spin.SetPos(5);
  spin.SetRange32(0, 10);
  PlatformTest_RunUntilIdle();
  CRect wr;
  spin.GetWindowRect(&wr);
  const COLORREF dark = ::GetSysColor(COLOR_3DDKSHADOW);
  // The lower arrow's rectangle starts at y 11 (the joint takes 2 pixels
  // at the top and the bottom of the 22).
  EXPECT_NE(dark, PlatformTest_ClientPixel(spin.m_hWnd, 1, 12));
  parent.deltas.clear();
  PlatformTest_MouseMove(wr.left + 8, wr.top + 15);
  PlatformTest_MouseDown(wr.left + 8, wr.top + 15);
  PlatformTest_RunUntilIdle();
  ASSERT_EQ(1u, parent.deltas.size());
  EXPECT_EQ(-1, parent.deltas[0].delta);
  EXPECT_EQ(dark, PlatformTest_ClientPixel(spin.m_hWnd, 1, 12));           // pressed: dark inner top-left
  EXPECT_EQ(RGB(0, 0, 0), PlatformTest_ClientPixel(spin.m_hWnd, 10, 15));  // the face moved right and down
  spin.Invalidate(FALSE);
  PlatformTest_RunUntilIdle();
  EXPECT_NE(dark, PlatformTest_ClientPixel(spin.m_hWnd, 1, 12));  // once only
  PlatformTest_MouseUp(wr.left + 8, wr.top + 15);
  PlatformTest_RunUntilIdle();
  EXPECT_EQ("4", [&] {
    char t[16] = {};
    ::GetWindowText(edit, t, sizeof t);
    return std::string(t);
  }());
}

TEST_F(SkinSpinButtonTest, WrappingControlKeepsTheCommonLook) {
  CSkinSpinButton skinned, wrapping;
  Attach(skinned, 505);
  HWND h = ChildControl(parent, UPDOWN_CLASS, UDS_WRAP, CRect(200, 40, 218, 62), 506);
  ASSERT_TRUE(wrapping.SubclassWindow(h));
  PlatformTest_RunUntilIdle();
  EXPECT_EQ(RGB(215, 215, 215), PlatformTest_ClientPixel(skinned.m_hWnd, 3, 4));
  EXPECT_EQ(::GetSysColor(COLOR_BTNFACE), PlatformTest_ClientPixel(h, 3, 4));
  EXPECT_FALSE(wrapping.EnableSkin(TRUE));  // stays off: wrapping has no range end
  PlatformTest_RunUntilIdle();
  EXPECT_EQ(::GetSysColor(COLOR_BTNFACE), PlatformTest_ClientPixel(h, 3, 4));
  EXPECT_TRUE(skinned.EnableSkin(FALSE));
  skinned.Invalidate();  // off: the state is not read again, nor the control repainted
  PlatformTest_RunUntilIdle();
  EXPECT_NE(RGB(215, 215, 215), PlatformTest_ClientPixel(skinned.m_hWnd, 3, 4));
}

TEST_F(SkinSpinButtonTest, LaterSpinButtonTakesTheBuddyAndTheLastOneTakesTheHook) {
  auto first = std::make_unique<CSkinSpinButton>();
  auto second = std::make_unique<CSkinSpinButton>();
  EXPECT_EQ(NULL, CSkinSpinButton::GetBuddyHook());
  Attach(*first, 507);
  EXPECT_NE(nullptr, CSkinSpinButton::GetBuddyHook());
  first->SetRange32(0, 10);
  first->SetPos(5);
  first->SetRange32(0, 10);
  Attach(*second, 508);
  second->SetRange32(0, 10);
  second->SetPos(5);
  second->SetRange32(0, 10);
  parent.deltas.clear();
  Type("10");
  ASSERT_EQ(1u, parent.deltas.size());
  EXPECT_EQ(508u, parent.deltas[0].id);
  ExpectGreyed(second->m_hWnd, true, false);
  ExpectGreyed(first->m_hWnd, false, false);

  first->DestroyWindow();  // its buddy entry was taken over: the hook stays
  EXPECT_NE(nullptr, CSkinSpinButton::GetBuddyHook());
  parent.deltas.clear();
  Type("0");
  ASSERT_EQ(1u, parent.deltas.size());
  EXPECT_EQ(508u, parent.deltas[0].id);
  second.reset();  // destroyed with its object
  EXPECT_EQ(NULL, CSkinSpinButton::GetBuddyHook());
  parent.deltas.clear();
  Type("3");
  EXPECT_TRUE(parent.deltas.empty());
}

TEST_F(SkinSpinButtonTest, HorizontalArrowsAreFrameControls) {
  CSkinSpinButton spin;
  HWND h = ChildControl(parent, UPDOWN_CLASS, UDS_HORZ, CRect(200, 40, 240, 60), 509);
  ASSERT_TRUE(spin.SubclassWindow(h));
  spin.SetRange32(0, 10);
  spin.SetPos(10);
  spin.SetRange32(0, 10);
  PlatformTest_RunUntilIdle();
  // At the upper end the right arrow (the increasing one) is embossed: no
  // black left in it, while the left arrow keeps its black.
  auto black = [&](int x0, int x1) {
    int n = 0;
    for (int x = x0; x < x1; ++x)
      for (int y = 1; y < 19; ++y) n += PlatformTest_ClientPixel(h, x, y) == RGB(0, 0, 0);
    return n;
  };
  EXPECT_GT(black(1, 19), 4);
  EXPECT_EQ(0, black(21, 39));
}

}  // namespace

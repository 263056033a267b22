// Flat combo box: height handling, frame colours by state, hover over field and button.
#include "SkinComboBox.h"
#include "SkinTestSupport.h"

using namespace skintest;

namespace {

// Records the heights the combo box's own procedure is asked for.
class CRecordingCombo : public CSkinComboBox {
 public:
  std::vector<int> heights;

 protected:
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_WINDOWPOSCHANGING && !(((WINDOWPOS*)lParam)->flags & SWP_NOSIZE))
      heights.push_back(((WINDOWPOS*)lParam)->cy);
    return CSkinComboBox::DefWindowProc(message, wParam, lParam);
  }
};

class SkinComboTest : public SkinTest {
 protected:
  void SetUp() override {
    SkinTest::SetUp();
    ASSERT_TRUE(parent.Make(100, 100, 300, 300));
    HWND h = ChildControl(parent, "ComboBox", CBS_DROPDOWN | WS_TABSTOP, CRect(20, 20, 220, 44), 600);
    ASSERT_TRUE(combo.SubclassWindow(h));
    for (int i = 0; i < 30; ++i) combo.AddString(("Server " + std::to_string(i)).c_str());
  }
  void TearDown() override {
    parent.DestroyWindow();
    SkinTest::TearDown();
  }
  COLORREF Frame() {
    PlatformTest_RunUntilIdle();
    return PlatformTest_ClientPixel(combo.m_hWnd, 0, 5);
  }
  CTestParent parent;
  CRecordingCombo combo;
};

TEST_F(SkinComboTest, HeightTwentyGivesAFourteenPixelFieldAndATwentyItemList) {
  // The 100-pixel resize made while subclassing went to the box itself.
  EXPECT_EQ(-1, combo.m_nFieldHeight);
  EXPECT_EQ(-1, combo.m_nRequestedHeight);
  int field = (int)combo.SendMessage(CB_GETITEMHEIGHT, (WPARAM)-1);
  int item = (int)combo.SendMessage(CB_GETITEMHEIGHT, 0);
  combo.heights.clear();
  combo.MoveWindow(20, 20, 200, 20);
  EXPECT_EQ(14, (int)combo.SendMessage(CB_GETITEMHEIGHT, (WPARAM)-1));
  EXPECT_EQ(-1, combo.m_nRequestedHeight);
  ASSERT_FALSE(combo.heights.empty());
  EXPECT_EQ(item * 20 + field + 7 * ::GetSystemMetrics(SM_CYBORDER), combo.heights[0]);
  // A tiny height leaves the field as it was instead of making it empty.
  combo.MoveWindow(20, 20, 200, 4);
  EXPECT_EQ(14, (int)combo.SendMessage(CB_GETITEMHEIGHT, (WPARAM)-1));
}

TEST_F(SkinComboTest, FrameLightsWhileHoveringOrOpenAndDimsWhenDisabled) {
  EXPECT_EQ(::GetSysColor(COLOR_BTNSHADOW), Frame());
  combo.SetFocus();
  EXPECT_EQ(::GetSysColor(COLOR_BTNSHADOW), Frame());  // focus alone: no light outside docked bars
  CRect rc;
  combo.GetWindowRect(rc);
  PlatformTest_MouseMove(rc.left + 30, rc.top + 8);  // over the text field
  PlatformTest_RunUntilIdle();
  EXPECT_TRUE(combo.IsHovering());
  EXPECT_EQ(::GetSysColor(COLOR_HIGHLIGHT), Frame());
  PlatformTest_MouseMove(rc.right - 6, rc.top + 8);  // onto the button
  PlatformTest_RunUntilIdle();
  EXPECT_TRUE(combo.IsHovering());
  PlatformTest_MouseMove(rc.left - 10, rc.top - 10);  // off
  PlatformTest_RunUntilIdle();
  EXPECT_FALSE(combo.IsHovering());
  EXPECT_EQ(::GetSysColor(COLOR_BTNSHADOW), Frame());
  combo.ShowDropDown(TRUE);
  combo.Invalidate();
  EXPECT_EQ(::GetSysColor(COLOR_HIGHLIGHT), Frame());
  combo.ShowDropDown(FALSE);
  combo.EnableWindow(FALSE);
  combo.Invalidate();
  PlatformTest_RunUntilIdle();
  EXPECT_EQ(::GetSysColor(COLOR_BTNFACE), PlatformTest_ClientPixel(combo.m_hWnd, 1, 5));
}

}  // namespace

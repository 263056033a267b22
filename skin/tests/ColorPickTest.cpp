// Colour-select control: the swatch over its pattern, the colour dialog
// (driven by a script) and what is posted to the notify window.
#include "ColorPickCtrl.h"
#include "SkinTestSupport.h"
#include "commdlg.h"
#include "dialog_script.h"

using namespace skintest;

namespace {

// Notes every colour posted to it.
class CNotify : public CWnd {
 public:
  BOOL Make() { return CreateEx(0, AfxRegisterWndClass(0), "notify", WS_POPUP, 0, 0, 10, 10, NULL, NULL); }
  std::vector<COLORREF> colours;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_COLORPICK_CHANGED) {
      EXPECT_EQ(0, lParam);
      colours.push_back((COLORREF)wParam);
    }
    return CWnd::WindowProc(message, wParam, lParam);
  }
};

class ColorPickTest : public SkinTest {
 protected:
  void SetUp() override {
    SkinTest::SetUp();
    ASSERT_TRUE(parent.Make(0, 0, 300, 200));
    ASSERT_TRUE(notify.Make());
  }
  void TearDown() override {
    parent.DestroyWindow();
    notify.DestroyWindow();
    SkinTest::TearDown();
  }
  void Make(CColorPickCtrl& pick) {
    ASSERT_TRUE(
        pick.CreateEx(0, AfxRegisterWndClass(0), "", WS_CHILD | WS_VISIBLE, CRect(10, 10, 50, 34), &parent, 700));
    PlatformTest_RunUntilIdle();
  }
  // Clicks the control; the script answers the colour dialog.
  void Choose(CColorPickCtrl& pick, std::function<void(HWND)> answer) {
    DialogScript script;
    int shown = 0;
    script.script = [&](HWND dlg) {
      ++shown;
      answer(dlg);
    };
    CPoint p(20, 20);
    pick.ClientToScreen(&p);
    PlatformTest_Click(p.x, p.y);
    PlatformTest_RunUntilIdle();
    EXPECT_EQ(1, shown);
  }
  COLORREF Px(int x, int y) { return PlatformTest_ClientPixel(parent.m_hWnd, 10 + x, 10 + y); }
  CTestParent parent;
  CNotify notify;
};

TEST_F(ColorPickTest, TheSwatchSitsOnThePatternWithATab) {
  CColorPickCtrl pick;
  Make(pick);
  pick.SetColor(RGB(0, 0, 255));
  EXPECT_EQ(RGB(0, 0, 255), Px(3, 3));  // swatch (3, 3, 31, 21)
  EXPECT_EQ(RGB(0, 0, 255), Px(30, 20));
  EXPECT_EQ(RGB(0, 0, 255), Px(36, 16));    // the tab (31, 3, 37, 17)
  EXPECT_EQ(RGB(255, 255, 255), Px(1, 1));  // the pattern: first square white
  EXPECT_EQ(RGB(226, 232, 240), Px(5, 1));  // and its neighbour
  EXPECT_NE(RGB(0, 0, 255), Px(36, 18));
  pick.Invalidate(TRUE);
  PlatformTest_RunUntilIdle();
  EXPECT_EQ(RGB(0, 0, 255), Px(3, 3));
}

TEST_F(ColorPickTest, CancelPostsTheOldColourAndOkTheNewOne) {
  CColorPickCtrl pick;
  Make(pick);
  pick.SetColor(RGB(0, 0, 255));
  pick.SetNotifyWindow(&notify);
  Choose(pick, [](HWND dlg) { ::PostMessage(dlg, WM_COMMAND, IDCANCEL, 0); });
  EXPECT_EQ((std::vector<COLORREF>{RGB(0, 0, 255)}), notify.colours);
  EXPECT_EQ(RGB(0, 0, 255), pick.GetColor());
  Choose(pick, [](HWND dlg) {
    ::SetDlgItemInt(dlg, COLOR_RED, 200, FALSE);
    ::SetDlgItemInt(dlg, COLOR_GREEN, 10, FALSE);
    ::SetDlgItemInt(dlg, COLOR_BLUE, 20, FALSE);
    ::PostMessage(dlg, WM_COMMAND, IDOK, 0);
  });
  EXPECT_EQ((std::vector<COLORREF>{RGB(0, 0, 255), RGB(200, 10, 20)}), notify.colours);
  EXPECT_EQ(RGB(200, 10, 20), Px(3, 3));
}

TEST_F(ColorPickTest, WithoutANotifyWindowTheColourChangesQuietly) {
  CColorPickCtrl pick;
  Make(pick);
  pick.SetColor(RGB(0, 0, 255));
  Choose(pick, [](HWND dlg) {
    ::SetDlgItemInt(dlg, COLOR_RED, 0, FALSE);
    ::SetDlgItemInt(dlg, COLOR_GREEN, 128, FALSE);
    ::SetDlgItemInt(dlg, COLOR_BLUE, 0, FALSE);
    ::PostMessage(dlg, WM_COMMAND, IDOK, 0);
  });
  EXPECT_EQ(RGB(0, 128, 0), pick.GetColor());
  EXPECT_TRUE(notify.colours.empty());
}

TEST_F(ColorPickTest, AMissingSkinStillPaintsTheSwatch) {
  auto empty = std::filesystem::path(::testing::TempDir()) / "velskin_nocolour";
  std::filesystem::create_directories(empty);
  ::SetCurrentDirectory(empty.string().c_str());
  CColorPickCtrl pick;
  ::SetCurrentDirectory(VELMORA_TEST_BIN_DIR);
  EXPECT_EQ(nullptr, pick.m_brushBack.m_hObject);
  Make(pick);
  pick.SetColor(RGB(255, 0, 128));
  EXPECT_EQ(RGB(255, 0, 128), Px(3, 3));
  EXPECT_EQ(RGB(255, 0, 128), Px(35, 10));
}

}  // namespace

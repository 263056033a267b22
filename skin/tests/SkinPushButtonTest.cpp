// The four-state push button: strip cutting, keep-width sizing, the cut
// caption's ellipsis and tooltip, the check style and the pressed caption.
#include <filesystem>

#include "SkinPushButton.h"
#include "SkinTestSupport.h"
#include "commctrl.h"

using namespace skintest;

namespace {

class SkinPushButtonTest : public SkinTest {
 protected:
  void SetUp() override {
    SkinTest::SetUp();
    ASSERT_TRUE(parent.Make(100, 100, 300, 100));
    strip = (std::filesystem::temp_directory_path() / ("skinpush_" + std::to_string(::getpid()) + ".bmp")).string();
    // Columns name themselves: RGB(x, 40, 7), x the strip column.
    WriteBmp(strip, 120, 17, 24, [](int x, int) { return 0xFF002807u | (uint32_t)x << 16; });
  }
  void TearDown() override {
    if (button.m_hWnd) button.DestroyWindow();
    parent.DestroyWindow();
    std::filesystem::remove(strip);
    SkinTest::TearDown();
  }
  void Make(const char* caption, DWORD style, int w) {
    ASSERT_TRUE(button.LoadStripFileDefault(strip.c_str(), TRUE));
    ASSERT_TRUE(button.Create(caption, WS_CHILD | WS_VISIBLE | style, CRect(10, 10, 10 + w, 27), &parent, 77));
    PlatformTest_RunUntilIdle();
  }
  CTestParent parent;
  CSkinPushButton button;
  std::string strip;
};

TEST_F(SkinPushButtonTest, StripGivesFourFacesCutAt8And12) {
  ASSERT_TRUE(button.LoadStripFileDefault(strip.c_str(), TRUE));
  for (int face = 0; face < 4; ++face) {
    const CThreeSliceBitmap& f = button.Face(face);
    EXPECT_EQ(30, f.GetWidth()) << face;
    EXPECT_EQ(17, f.GetHeight()) << face;
    CBitmapDC dc(50, 17);
    const_cast<CThreeSliceBitmap&>(f).Draw(&dc, CPoint(0, 0), CSize(50, 17));
    // 8 columns kept at the left, columns 8 to 11 repeated, the last 18 kept.
    for (int x = 0; x < 50; ++x) {
      int col = x < 8 ? x : x >= 32 ? 12 + (x - 32) : 8 + (x - 8) % 4;
      ASSERT_EQ(RGB(face * 30 + col, 40, 7), dc.GetPixel(x, 5)) << "face " << face << " x " << x;
    }
  }
  // A strip that cannot be loaded leaves the faces empty: button-face fill.
  CSkinPushButton other;
  EXPECT_FALSE(other.LoadStripFileDefault("Skins\\no-such-strip.bmp", TRUE));
  EXPECT_TRUE(other.Face(0).IsEmpty());
}

TEST_F(SkinPushButtonTest, KeepWidthTakesTheFaceHeight) {
  Make("", 0, 22);
  CRect rc;
  button.GetWindowRect(&rc);
  EXPECT_EQ(CSize(22, 17), rc.Size());
  EXPECT_EQ((DWORD)BS_OWNERDRAW, button.GetStyle() & 0x0F);
}

TEST_F(SkinPushButtonTest, CutCaptionEllipsisAndTooltipOnlyWhenCut) {
  struct {
    const char* caption;
    bool cut;
  } cases[] = {{"OK", false}, {"A caption far wider than this button", true}};
  for (auto& c : cases) {
    if (button.m_hWnd) button.DestroyWindow();
    Make(c.caption, 0, 80);
    button.Invalidate();
    button.UpdateWindow();
    EXPECT_EQ(c.cut, button.IsCaptionCut() != FALSE) << c.caption;
    TOOLINFO ti{};
    INT_PTR hit = button.OnToolHitTest(CPoint(5, 5), &ti);
    EXPECT_EQ(c.cut ? 1 : -1, hit) << c.caption;
    if (hit == 1) {
      EXPECT_STREQ(c.caption, ti.lpszText);
      EXPECT_EQ((UINT)TTF_SUBCLASS, ti.uFlags);
      EXPECT_EQ(button.m_hWnd, ti.hwnd);
      std::free(ti.lpszText);
    }
    // Outside the client rectangle never a tool.
    EXPECT_EQ(-1, button.OnToolHitTest(CPoint(200, 5), &ti));
  }
}

TEST_F(SkinPushButtonTest, CheckStyleSetCheckTwoRepaintsAndReturnsZero) {
  Make("Check", BS_AUTOCHECKBOX, 80);
  EXPECT_TRUE(button.IsCheckStyle());
  EXPECT_EQ(0, button.SendMessage(BM_SETCHECK, 1));
  EXPECT_EQ(1, button.SendMessage(BM_GETCHECK));
  PlatformTest_RunUntilIdle();
  EXPECT_EQ(4, button.LastFace());
  EXPECT_EQ(0, button.SendMessage(BM_SETCHECK, 2));
  EXPECT_TRUE(::GetUpdateRect(button.m_hWnd, nullptr, FALSE));  // repaint asked
  EXPECT_EQ(1, button.SendMessage(BM_GETCHECK));                // unchanged
  PlatformTest_RunUntilIdle();
  EXPECT_EQ(0, button.SendMessage(BM_SETCHECK, 0));
  PlatformTest_RunUntilIdle();
  EXPECT_EQ(5, button.LastFace());
  button.EnableWindow(FALSE);
  PlatformTest_RunUntilIdle();
  EXPECT_EQ(6, button.LastFace());
}

TEST_F(SkinPushButtonTest, PressedCaptionMovesOnePixel) {
  Make("Go", 0, 80);
  CClientDC dc(&button);
  DRAWITEMSTRUCT dis{};
  dis.CtlType = ODT_BUTTON;
  dis.hwndItem = button.m_hWnd;
  dis.hDC = dc.m_hDC;
  button.GetClientRect(&dis.rcItem);
  dis.itemState = 0;
  button.DrawItem(&dis);
  CRect normal = button.LastCaptionRect();
  dis.itemState = ODS_SELECTED;
  button.DrawItem(&dis);
  EXPECT_EQ(2, button.LastFace());
  EXPECT_EQ(normal.TopLeft() + CPoint(1, 1), button.LastCaptionRect().TopLeft());
  dis.itemState = ODS_DISABLED;
  button.DrawItem(&dis);
  EXPECT_EQ(3, button.LastFace());
}

}  // namespace

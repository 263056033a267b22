// The bitmap tab button: caption offsets, colours, and nothing drawn with
// only one bitmap.
#include "SkinTabButton.h"
#include "SkinTestSupport.h"

using namespace skintest;

namespace {

class SkinTabButtonTest : public SkinTest {
 protected:
  void SetUp() override {
    SkinTest::SetUp();
    ASSERT_TRUE(parent.Make(100, 100, 300, 100));
    HWND h = ChildControl(parent, "Button", BS_OWNERDRAW, CRect(10, 10, 112, 39), 1096, "userlist");
    ASSERT_TRUE(tab.SubclassWindow(h));
    selected = MakeBitmap32(102, 29, [](int, int) { return 0xFFF0F0F0u; });
    normal = MakeBitmap32(102, 29, [](int, int) { return 0xFF8090A0u; });
  }
  void TearDown() override {
    tab.DestroyWindow();
    parent.DestroyWindow();
    ::DeleteObject(selected);
    ::DeleteObject(normal);
    SkinTest::TearDown();
  }
  COLORREF Pixel(int x, int y) {
    PlatformTest_RunUntilIdle();
    return PlatformTest_ClientPixel(tab.m_hWnd, x, y);
  }
  CTestParent parent;
  CSkinTabButton tab;
  HBITMAP selected = NULL, normal = NULL;
};

TEST_F(SkinTabButtonTest, CaptionSixteenBelowTheTopSelectedFourteenNormal) {
  tab.SetBitmaps(selected, normal);
  tab.SetCaption("Participants", 12);
  tab.Select();
  EXPECT_EQ(RGB(240, 240, 240), Pixel(2, 2));
  EXPECT_EQ(16, tab.LastCaptionRect().top);
  tab.Deselect();
  EXPECT_EQ(RGB(128, 144, 160), Pixel(2, 2));
  EXPECT_EQ(14, tab.LastCaptionRect().top);
  // Selecting twice keeps it selected and only repaints.
  tab.Select();
  tab.Select();
  EXPECT_TRUE(tab.IsSelected());
  EXPECT_EQ(RGB(240, 240, 240), Pixel(2, 2));
}

TEST_F(SkinTabButtonTest, OneBitmapDrawsNothing) {
  tab.SetCaption("Files", 12);
  COLORREF before = Pixel(2, 2);
  tab.SetBitmaps(selected, NULL);
  tab.Select();
  EXPECT_EQ(before, Pixel(2, 2));
  EXPECT_EQ(0, tab.LastCaptionRect().top);
}

}  // namespace

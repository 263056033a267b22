// Bordered edit: its two-pixel frame, focused or not, and the grey of a
// read-only or disabled box.
#include "BorderEdit.h"
#include "SkinTestSupport.h"

using namespace skintest;

namespace {

const COLORREF kFrame = RGB(123, 158, 189), kWhite = RGB(255, 255, 255), kGrey = RGB(239, 235, 239);

class BorderEditTest : public SkinTest {
 protected:
  void SetUp() override {
    SkinTest::SetUp();
    ASSERT_TRUE(parent.Make(0, 0, 300, 200));
    PlatformTest_RunUntilIdle();
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, CRect(10, 10, 210, 34), &parent, 600));
    PlatformTest_RunUntilIdle();
  }
  void TearDown() override {
    parent.DestroyWindow();
    SkinTest::TearDown();
  }
  // In the edit's window coordinates.
  COLORREF Px(int x, int y) { return PlatformTest_ClientPixel(parent.m_hWnd, 10 + x, 10 + y); }
  void ExpectFrame() {
    for (int x : {0, 50, 199}) {
      EXPECT_EQ(kFrame, Px(x, 0)) << x;
      EXPECT_EQ(kFrame, Px(x, 23)) << x;
    }
    for (int y : {0, 12, 23}) {
      EXPECT_EQ(kFrame, Px(0, y)) << y;
      EXPECT_EQ(kFrame, Px(199, y)) << y;
    }
    EXPECT_EQ(kWhite, Px(1, 12));
    EXPECT_EQ(kWhite, Px(198, 12));
    EXPECT_EQ(kWhite, Px(100, 1));
    EXPECT_EQ(kWhite, Px(100, 22));
  }
  CTestParent parent;
  CBorderEdit edit;
};

TEST_F(BorderEditTest, TheFrameIsTwoPixelsWithOrWithoutTheFocus) {
  CRect c;
  edit.GetClientRect(&c);
  EXPECT_EQ(CRect(0, 0, 196, 20), c);  // the window less two pixels on every side
  ExpectFrame();
  edit.SetFocus();
  PlatformTest_RunUntilIdle();
  ExpectFrame();
  parent.SetFocus();
  PlatformTest_RunUntilIdle();
  ExpectFrame();
}

TEST_F(BorderEditTest, ReadOnlyAndDisabledBoxesAreGrey) {
  EXPECT_EQ(kWhite, Px(150, 12));
  edit.SetReadOnly(TRUE);  // at run time
  edit.Invalidate();
  PlatformTest_RunUntilIdle();
  EXPECT_EQ(kGrey, Px(150, 12));
  edit.SetReadOnly(FALSE);
  edit.Invalidate();
  PlatformTest_RunUntilIdle();
  EXPECT_EQ(kWhite, Px(150, 12));
  edit.EnableWindow(FALSE);
  edit.Invalidate();
  PlatformTest_RunUntilIdle();
  EXPECT_EQ(kGrey, Px(150, 12));
  ExpectFrame();
}

}  // namespace

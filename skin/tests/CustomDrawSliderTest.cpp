// Custom-drawn slider: the flat grey thumb in every state, and the control's
// own background giving way to the parent's pixels except where it is white.
#include "CustomDrawSlider.h"
#include "SkinTestSupport.h"

using namespace skintest;

namespace {

// The parent's pattern: vertical stripes, 3 pixels each.
COLORREF Stripe(int x, int y) { return (x / 3) % 2 ? RGB(30, 90, 160) : RGB(230, 180, 40); }

// A parent painted in stripes, which hands its controls a brush of white
// and red squares for their backgrounds.
class CPatternParent : public CWnd {
 public:
  BOOL Make(int x, int y, int w, int h) {
    HBITMAP squares =
        MakeBitmap32(8, 8, [](int px, int py) { return ((px / 4 + py / 4) % 2) ? 0xFFFF0000u : 0xFFFFFFFFu; });
    m_brush = ::CreatePatternBrush(squares);
    ::DeleteObject(squares);
    static LPCTSTR cls = AfxRegisterWndClass(0);
    return CreateEx(0, cls, "pattern", WS_POPUP | WS_VISIBLE, x, y, w, h, NULL, NULL);
  }
  ~CPatternParent() override {
    if (m_brush) ::DeleteObject(m_brush);
  }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_ERASEBKGND) {
      HDC dc = (HDC)wParam;
      CRect rc;
      GetClientRect(&rc);
      for (int x = 0; x < rc.right; ++x)
        for (int y = 0; y < rc.bottom; ++y) ::SetPixel(dc, x, y, Stripe(x, y));
      return TRUE;
    }
    if (message == WM_CTLCOLORSTATIC) return (LRESULT)m_brush;
    return CWnd::WindowProc(message, wParam, lParam);
  }

 private:
  HBRUSH m_brush = NULL;
};

class CustomDrawSliderTest : public SkinTest {
 protected:
  void SetUp() override {
    SkinTest::SetUp();
    ::InitCommonControls();
    ASSERT_TRUE(parent.Make(0, 0, 300, 120));
    PlatformTest_RunUntilIdle();
    HWND h = ChildControl(parent, TRACKBAR_CLASS, TBS_AUTOTICKS | WS_TABSTOP,
                          CRect(kLeft, kTop, kLeft + 200, kTop + 36), 300);
    ASSERT_TRUE(slider.SubclassWindow(h));
    slider.SetRange(0, 10);
    slider.SetPos(3);
    PlatformTest_RunUntilIdle();
  }
  void TearDown() override {
    parent.DestroyWindow();
    SkinTest::TearDown();
  }
  CRect Thumb() {
    CRect r;
    ::SendMessage(slider.m_hWnd, TBM_GETTHUMBRECT, 0, (LPARAM)&r);
    return r;
  }
  void ExpectFlatThumb() {
    const CRect t = Thumb();
    ASSERT_FALSE(t.IsRectEmpty());
    HWND h = slider.m_hWnd;
    EXPECT_EQ(RGB(200, 200, 200), PlatformTest_ClientPixel(h, t.left, t.top + t.Height() / 2));
    EXPECT_EQ(RGB(200, 200, 200), PlatformTest_ClientPixel(h, t.left + t.Width() / 2, t.top));
    EXPECT_EQ(RGB(50, 50, 50), PlatformTest_ClientPixel(h, t.right - 1, t.top + t.Height() / 2));
    EXPECT_EQ(RGB(50, 50, 50), PlatformTest_ClientPixel(h, t.left + t.Width() / 2, t.bottom - 1));
    for (int x = t.left + 1; x < t.right - 1; ++x)
      for (int y = t.top + 1; y < t.bottom - 1; ++y) ASSERT_EQ(RGB(100, 100, 100), PlatformTest_ClientPixel(h, x, y));
  }
  static constexpr int kLeft = 40, kTop = 30;
  CPatternParent parent;
  CCustomDrawSlider slider;
};

TEST_F(CustomDrawSliderTest, ThumbIsAFlatGreyBlockInEveryState) {
  SCOPED_TRACE("normal");
  ExpectFlatThumb();
  {
    SCOPED_TRACE("focused");
    slider.SetFocus();
    PlatformTest_RunUntilIdle();
    ExpectFlatThumb();
  }
  {
    SCOPED_TRACE("pressed");
    const CRect t = Thumb();
    const int x = kLeft + t.CenterPoint().x, y = kTop + t.CenterPoint().y;
    PlatformTest_MouseMove(x, y);
    PlatformTest_MouseDown(x, y);
    PlatformTest_RunUntilIdle();
    ExpectFlatThumb();
    PlatformTest_MouseUp(x, y);
    PlatformTest_RunUntilIdle();
  }
  {
    SCOPED_TRACE("disabled");
    slider.EnableWindow(FALSE);
    PlatformTest_RunUntilIdle();
    ExpectFlatThumb();
  }
}

TEST_F(CustomDrawSliderTest, BackgroundShowsTheParentExceptWhite) {
  CRect channel;
  ::SendMessage(slider.m_hWnd, TBM_GETCHANNELRECT, 0, (LPARAM)&channel);
  const CRect thumb = Thumb();
  CRect client;
  slider.GetClientRect(&client);
  int white = 0, parentPixels = 0;
  for (int x = 0; x < client.right; ++x)
    for (int y = 0; y < client.bottom; ++y) {
      if (channel.PtInRect(CPoint(x, y)) || thumb.PtInRect(CPoint(x, y))) continue;
      COLORREF p = PlatformTest_ClientPixel(slider.m_hWnd, x, y);
      if (p == RGB(255, 255, 255)) {
        ++white;
      } else {
        ASSERT_EQ(Stripe(kLeft + x, kTop + y), p) << x << "," << y;
        ++parentPixels;
      }
    }
  // The brush's white squares survive; its red squares and the black tics
  // gave way to the stripes.
  EXPECT_GT(white, client.Width() * client.Height() / 4);
  EXPECT_GT(parentPixels, client.Width() * client.Height() / 4);
}

}  // namespace

// Flat frame painter, HLS arithmetic, hover tracker.
#include "FlatPainter.h"
#include "SkinTestSupport.h"

using namespace skintest;

namespace {

TEST(HlsColour, RoundTripsAndGreys) {
  for (COLORREF c : {RGB(0, 0, 0), RGB(255, 255, 255), RGB(128, 128, 128), RGB(51, 153, 255), RGB(10, 36, 106),
                     RGB(200, 30, 60), RGB(0, 255, 0), RGB(90, 90, 200)}) {
    SCOPED_TRACE(c);
    COLORREF back = AdjustColorHLS(c, 0, 0);
    EXPECT_LE(std::abs(GetRValue(back) - GetRValue(c)), 4);
    EXPECT_LE(std::abs(GetGValue(back) - GetGValue(c)), 4);
    EXPECT_LE(std::abs(GetBValue(back) - GetBValue(c)), 4);
  }
  for (int g : {0, 1, 77, 128, 254, 255}) {
    DWORD hls = RGBToHLS(RGB(g, g, g));
    EXPECT_EQ(0u, hls & 0xFF0000FF) << g;  // hue and saturation 0
    EXPECT_EQ(RGB(g, g, g), HLSToRGB(hls));
  }
  // Full luminance gives white; -100 gives black.
  EXPECT_EQ(RGB(255, 255, 255), AdjustColorHLS(RGB(51, 153, 255), 100, 0));
  EXPECT_EQ(RGB(0, 0, 0), AdjustColorHLS(RGB(51, 153, 255), -100, 0));
}

class PainterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dc = ::CreateCompatibleDC(NULL);
    HDC screen = ::GetDC(NULL);
    bmp = ::CreateCompatibleBitmap(screen, 40, 40);
    ::ReleaseDC(NULL, screen);
    old = ::SelectObject(dc, bmp);
  }
  void TearDown() override {
    ::SelectObject(dc, old);
    ::DeleteObject(bmp);
    ::DeleteDC(dc);
  }
  void Paint(UINT flags) {
    RECT all = {0, 0, 40, 40};
    HBRUSH b = ::CreateSolidBrush(RGB(1, 2, 3));
    ::FillRect(dc, &all, b);
    ::DeleteObject(b);
    CFlatFramePainter painter(flags, CRect(10, 10, 27, 30));
    painter.Draw(CDC::FromHandle(dc));
  }
  COLORREF Px(int x, int y) { return ::GetPixel(dc, x, y); }
  HDC dc;
  HBITMAP bmp;
  HGDIOBJ old;
};

TEST_F(PainterTest, FlatDropDownButtonStates) {
  const COLORREF base = ::GetSysColor(COLOR_HIGHLIGHT);
  const COLORREF hot = AdjustColorHLS(base, 70, -57), pressed = AdjustColorHLS(base, 50, -50);
  // Rectangle (10,10)-(27,30): mid 20, arrow x 18, rows at y 22..19 pointing down.
  struct Case { UINT flags; COLORREF frame, fill, arrow; };
  const Case cases[] = {
      {FPF_FLAT | FPF_DOWN, ::GetSysColor(COLOR_WINDOW), RGB(215, 215, 215), ::GetSysColor(COLOR_BTNTEXT)},
      {FPF_FLAT | FPF_DOWN | FPF_FRAME, ::GetSysColor(COLOR_BTNSHADOW), RGB(215, 215, 215),
       ::GetSysColor(COLOR_BTNTEXT)},
      {FPF_FLAT | FPF_DOWN | FPF_HOT, base, hot, RGB(0, 0, 0)},
      {FPF_FLAT | FPF_DOWN | FPF_HOT | FPF_PRESSED, base, pressed, RGB(240, 240, 240)},
      {FPF_FLAT | FPF_DOWN | FPF_NOFACE, RGB(1, 2, 3), RGB(1, 2, 3), ::GetSysColor(COLOR_BTNTEXT)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    Paint(c.flags);
    EXPECT_EQ(c.frame, Px(10, 10));
    EXPECT_EQ(c.frame, Px(26, 29));
    EXPECT_EQ(c.fill, Px(12, 12));
    EXPECT_EQ(c.arrow, Px(18, 22));       // tip
    EXPECT_EQ(c.arrow, Px(15, 19));       // widest row: 18-3 .. 18+3
    EXPECT_EQ(c.fill, Px(14, 19));
    EXPECT_EQ(c.fill, Px(18, 23));
  }
}

TEST_F(PainterTest, SpinCloseAndEllipsisDrawTheirGlyphs) {
  Paint(FPF_FLAT | FPF_SPIN);
  // Up arrow tip at x 18, y (30+30)/4-2+1 = 14; down arrow tip at y (10+90)/4+1 = 26.
  EXPECT_EQ(::GetSysColor(COLOR_BTNTEXT), Px(18, 14));
  EXPECT_EQ(::GetSysColor(COLOR_BTNTEXT), Px(18, 26));
  Paint(FPF_FLAT | FPF_CLOSE);
  // x1 = 14, y1 = 15, x2 = 22 (flat): two-pixel strokes from both top corners.
  for (int x : {14, 15, 21, 22}) EXPECT_EQ(::GetSysColor(COLOR_BTNTEXT), Px(x, 15)) << x;
  EXPECT_EQ(RGB(215, 215, 215), Px(18, 15));
  Paint(FPF_DOWN);  // 3-D look
  EXPECT_NE(RGB(1, 2, 3), Px(12, 12));
}

TEST(HoverTracker, EntersOnceAndLeavesOnlyTheTrackedWindow) {
  PlatformTest_UseHeadlessDisplay();
  CTestParent owner, other;
  ASSERT_TRUE(owner.Make(0, 0, 50, 50));
  ASSERT_TRUE(other.Make(60, 0, 50, 50));
  CHoverTracker t;
  t.Reset();
  t.Init(owner.m_hWnd, CHoverTracker::REPAINT);
  EXPECT_TRUE(t.OnMouseMove());
  EXPECT_FALSE(t.OnMouseMove());
  EXPECT_FALSE(t.OnMouseLeave(other.m_hWnd));
  EXPECT_TRUE(t.IsHovering());
  EXPECT_FALSE(t.OnMouseMove(other.m_hWnd));  // moves the tracking
  EXPECT_FALSE(t.OnMouseLeave(owner.m_hWnd));
  EXPECT_TRUE(t.OnMouseLeave(other.m_hWnd));
  EXPECT_FALSE(t.IsHovering());
  owner.DestroyWindow();
  other.DestroyWindow();
}

}  // namespace

namespace {

class FlatEditTest : public SkinTest {};

// Paints its edits' background red, so that the frame stroke stands out.
class CRedEditParent : public CTestParent {
 public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_CTLCOLOREDIT || message == WM_CTLCOLORSTATIC) {
      static HBRUSH red = ::CreateSolidBrush(RGB(255, 0, 0));
      ::SetBkColor((HDC)wParam, RGB(255, 0, 0));
      return (LRESULT)red;
    }
    return CTestParent::WindowProc(message, wParam, lParam);
  }
};

TEST_F(FlatEditTest, FrameColourFollowsEnabledAndHoverRepaints) {
  CRedEditParent parent;
  ASSERT_TRUE(parent.Make(100, 100, 200, 60));
  HWND h = ChildControl(parent, "Edit", ES_AUTOHSCROLL, CRect(10, 10, 190, 32), 700, "text");
  CFlatEdit edit;
  ASSERT_TRUE(edit.SubclassWindow(h));
  PlatformTest_RunUntilIdle();
  CRect rc;
  edit.GetClientRect(rc);
  EXPECT_EQ(::GetSysColor(COLOR_WINDOW), PlatformTest_ClientPixel(h, 0, rc.Height() / 2));
  EXPECT_EQ(::GetSysColor(COLOR_WINDOW), PlatformTest_ClientPixel(h, rc.Width() - 1, rc.Height() - 1));
  EXPECT_EQ(RGB(255, 0, 0), PlatformTest_ClientPixel(h, rc.Width() - 3, rc.Height() - 2));
  edit.EnableWindow(FALSE);
  PlatformTest_RunUntilIdle();
  EXPECT_EQ(::GetSysColor(COLOR_BTNFACE), PlatformTest_ClientPixel(h, 0, rc.Height() / 2));
  EXPECT_EQ(::GetSysColor(COLOR_BTNFACE), PlatformTest_ClientPixel(h, rc.Width() - 1, 0));
  edit.EnableWindow(TRUE);
  PlatformTest_MouseMove(100 + 50, 100 + 20);
  PlatformTest_RunUntilIdle();
  EXPECT_TRUE(edit.IsMouseOver());
  PlatformTest_MouseMove(5, 5);
  PlatformTest_RunUntilIdle();
  EXPECT_FALSE(edit.IsMouseOver());
  parent.DestroyWindow();
}

}  // namespace

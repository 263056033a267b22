// Skinned slider: nothing painted before its bitmaps, the two channel
// compositions, thumb frames by state, the percent tip, the wheel, and a
// drag that repaints the channel while the thumb window waits, and stretched
// strips against the general stretch.
#include "SkinResources.h"
#include "SkinSliderCtrl.h"
#include "SkinTestSupport.h"
#include "restable.h"

using namespace skintest;

namespace {

enum { kOneFrame = 9201, kTwoFrames, kRowsBefore, kRowsAfter, kShadedBefore };

// A bitmap resource's pixel, read through a memory DC.
class Picture {
 public:
  explicit Picture(UINT id) {
    bmp.LoadBitmap(id);
    dc.CreateCompatibleDC(NULL);
    old = dc.SelectObject(&bmp);
  }
  ~Picture() { dc.SelectObject(old); }
  COLORREF operator()(int x, int y) { return dc.GetPixel(x, y); }
  CBitmap bmp;
  CDC dc;
  CBitmap* old;
};

class SkinSliderTest : public SkinTest {
 protected:
  void SetUp() override {
    SkinTest::SetUp();
    PlatformTest_UseManualClock();
    ::InitCommonControls();
    RegisterSkinResources();
    for (auto [id, frames] : {std::pair{kOneFrame, 1}, std::pair{kTwoFrames, 2}}) {
      auto bytes = BmpBytes(7 * frames, 11, 24, [](int x, int) { return x < 7 ? 0xFF2040A0u : 0xFFC08020u; });
      res.Bitmap(id, bytes.data(), (DWORD)bytes.size());
    }
    // Channel strips 107 x 15 as the record player's seek bar has: one colour
    // per row, and one shaded along x as well.
    auto row = [](uint32_t base) { return [base](int, int y) { return base + (uint32_t)y * 0x0B0703u; }; };
    for (auto [id, fill] : {std::pair{kRowsBefore, row(0xFF402010u)}, std::pair{kRowsAfter, row(0xFF105020u)}}) {
      auto bytes = BmpBytes(107, 15, 24, fill);
      res.Bitmap(id, bytes.data(), (DWORD)bytes.size());
    }
    auto shaded =
        BmpBytes(107, 15, 24, [](int x, int y) { return 0xFF000000u | (uint32_t)(x * 2) << 16 | (uint32_t)y * 15; });
    res.Bitmap(kShadedBefore, shaded.data(), (DWORD)shaded.size());
    ASSERT_TRUE(parent.Make(0, 0, 300, 200));
  }
  void TearDown() override {
    parent.DestroyWindow();
    SkinTest::TearDown();
    PlatformTest_UseRealClock();
  }
  void Make(DWORD style = 0, int w = 120, int h = 30) {
    HWND h_ = ChildControl(parent, TRACKBAR_CLASS, TBS_NOTICKS | style, CRect(20, 20, 20 + w, 20 + h), 300);
    ASSERT_TRUE(slider.SubclassWindow(h_));
  }
  void Percent() {
    slider.SetThumbBitmap(IDB_SLIDER_THUMB, 7, 11);
    slider.SetChannelBitmaps(IDB_SLIDER_AFTER, IDB_SLIDER_BEFORE);
    slider.EnablePercentTip(TRUE);
    slider.SetStretchMode(FALSE);
    slider.SetMargin(4);
  }
  CRect ThumbWindow() {
    CRect r;
    slider.m_thumb.GetWindowRect(&r);
    slider.ScreenToClient(&r);
    return r;
  }
  CPoint Screen(CPoint p) {
    slider.ClientToScreen(&p);
    return p;
  }
  std::string Tip(CWnd* tool) {
    CString s;
    slider.m_toolTip.GetText(s, tool);
    return (LPCTSTR)s;
  }
  COLORREF Px(int x, int y) { return PlatformTest_ClientPixel(slider.m_hWnd, x, y); }

  ResourceTable res;
  CTestParent parent;
  CSkinSliderCtrl slider;
};

TEST_F(SkinSliderTest, NothingIsPaintedBeforeTheBitmaps) {
  Make();
  PlatformTest_RunUntilIdle();
  EXPECT_EQ(kParentColour, Px(5, 5));
  EXPECT_EQ(kParentColour, Px(60, 15));
  slider.SetThumbBitmap(IDB_SLIDER_THUMB, 7, 11);  // a thumb, no channel yet
  slider.Invalidate(TRUE);
  PlatformTest_RunUntilIdle();
  EXPECT_EQ(kParentColour, Px(100, 25));
}

TEST_F(SkinSliderTest, PercentSlidersComposeBothImagesPixelAligned) {
  Make();
  Percent();
  slider.SetRange(0, 100);
  slider.SetPos(50);
  slider.Invalidate(TRUE);
  PlatformTest_RunUntilIdle();
  CRect c;
  slider.GetClientRect(&c);
  EXPECT_EQ(CRect(0, 0, 70, 15), c);  // the control took the channel's size
  CRect t, r;
  slider.SendMessage(TBM_GETTHUMBRECT, 0, (LPARAM)(LPRECT)&t);
  slider.GetThumbRect(r);
  EXPECT_EQ(CRect(t.left + (7 - t.Width()) / 2, 4, t.left + (7 - t.Width()) / 2 + 7, 15), r);
  EXPECT_EQ(r, ThumbWindow());
  Picture before(IDB_SLIDER_BEFORE), after(IDB_SLIDER_AFTER), thumb(IDB_SLIDER_THUMB);
  for (int y = 0; y < 15; ++y) {
    for (int x = 0; x < r.left; ++x) ASSERT_EQ(before(x, y), Px(x, y)) << x << "," << y;
    for (int x = r.right; x < 70; ++x) ASSERT_EQ(after(x, y), Px(x, y)) << x << "," << y;
  }
  for (int y = 0; y < 11; ++y)
    for (int x = 0; x < 7; ++x) ASSERT_EQ(thumb(x, y), Px(r.left + x, r.top + y)) << x << "," << y;
}

TEST_F(SkinSliderTest, PositionSlidersStretchTheirColumnsAndCloseTheLeftEnd) {
  Make();
  slider.SetThumbBitmap(IDB_POSITION_THUMB, 9, 11);
  slider.SetChannelBitmaps(IDB_POSITION_AFTER, IDB_POSITION_BEFORE);
  slider.SetStretchMode(TRUE);
  slider.SetMargin(3);
  slider.SetWindowPos(NULL, 0, 0, 200, 15, SWP_NOMOVE | SWP_NOZORDER);  // owners size it
  slider.SetRange(0, 1000);
  slider.SetPos(400);
  slider.Invalidate(TRUE);
  PlatformTest_RunUntilIdle();
  CRect r;
  slider.GetThumbRect(r);
  EXPECT_EQ(r, ThumbWindow());
  EXPECT_EQ(3, r.top);
  Picture before(IDB_POSITION_BEFORE), after(IDB_POSITION_AFTER), cap(IDB_SLIDER_CAP);
  for (int y = 0; y < 15; ++y) {
    for (int x = 0; x < 7; ++x) ASSERT_EQ(cap(0, y), Px(x, y)) << x << "," << y;
    for (int x = 7; x < r.left; ++x) ASSERT_EQ(before(0, y), Px(x, y)) << x << "," << y;
    for (int x = r.right; x < 200; ++x) ASSERT_EQ(after(0, y), Px(x, y)) << x << "," << y;
  }
}

// A stretched channel strip, drawn the general way: HALFTONE onto a 24-bit
// bitmap, column x of a strip stretched to width w.
class Stretched {
 public:
  Stretched(UINT id, int w) {
    CBitmap src;
    src.LoadBitmap(id);
    BITMAP bm = {};
    src.GetBitmap(&bm);
    BITMAPINFO bi = {};
    bi.bmiHeader = {sizeof bi.bmiHeader, w, -bm.bmHeight, 1, 24};
    void* bits = nullptr;
    dib.Attach(::CreateDIBSection(NULL, &bi, DIB_RGB_COLORS, &bits, NULL, 0));
    CDC sdc;
    sdc.CreateCompatibleDC(NULL);
    CBitmap* sold = sdc.SelectObject(&src);
    dc.CreateCompatibleDC(NULL);
    old = dc.SelectObject(&dib);
    dc.SetStretchBltMode(HALFTONE);
    dc.StretchBlt(0, 0, w, bm.bmHeight, &sdc, 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY);
    sdc.SelectObject(sold);
  }
  ~Stretched() { dc.SelectObject(old); }
  COLORREF operator()(int x, int y) { return dc.GetPixel(x, y); }

 private:
  CBitmap dib;
  CDC dc;
  CBitmap* old;
};

// The seek bar's case: whole strips stretched over the parts on either side
// of the thumb, at several widths and positions, after a range change and
// with the before strip changed: the same pixels as the strips stretched the
// general way.
TEST_F(SkinSliderTest, StretchedStripsMatchTheGeneralStretchAtEveryPositionAndSize) {
  Make();
  slider.SetThumbBitmap(IDB_POSITION_THUMB, 9, 11);
  slider.SetChannelBitmaps(kRowsAfter, kRowsBefore);
  slider.SetStretchMode(TRUE);
  struct Case {
    int width, range, pos;
    UINT before;
  } cases[] = {
      {200, 100000, 0, kRowsBefore},       {200, 100000, 37000, kRowsBefore}, {200, 100000, 100000, kRowsBefore},
      {90, 100000, 50000, kRowsBefore},    {260, 1000, 999, kRowsBefore},     {260, 10, 3, kRowsBefore},
      {200, 100000, 61000, kShadedBefore}, {120, 10, 2, kShadedBefore},
  };
  UINT before = kRowsBefore;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " wide, " << c.pos << " of " << c.range << ", strip " << c.before);
    if (c.before != before) {
      slider.SetChannelBitmaps(kRowsAfter, before = c.before);
      slider.SetStretchMode(TRUE);
    }
    slider.SetWindowPos(NULL, 0, 0, c.width, 15, SWP_NOMOVE | SWP_NOZORDER);
    slider.SetRange(0, c.range);
    slider.SetPos(c.pos);
    slider.Invalidate(TRUE);
    PlatformTest_RunUntilIdle();
    CRect r;
    slider.GetThumbRect(r);
    ASSERT_EQ(r, ThumbWindow());
    Stretched left(before, r.right), right(kRowsAfter, std::max(c.width - r.right, 1));
    for (int y = 0; y < 15; ++y) {
      for (int x = 7; x < r.left; ++x) ASSERT_EQ(left(x, y), Px(x, y)) << x << "," << y;
      for (int x = r.right; x < c.width; ++x) ASSERT_EQ(right(x - r.right, y), Px(x, y)) << x << "," << y;
    }
  }
}

TEST_F(SkinSliderTest, ThumbFramesFollowTheMouseAsItsStripAllows) {
  struct Case {
    UINT id;
    int hover, pressed;
  } cases[] = {{IDB_SLIDER_THUMB, 1, 2}, {kTwoFrames, 1, 0}, {kOneFrame, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    Make();
    slider.SetThumbBitmap(c.id, 7, 11);
    slider.SetChannelBitmaps(IDB_SLIDER_AFTER, IDB_SLIDER_BEFORE);
    slider.SetStretchMode(FALSE);
    slider.Invalidate(TRUE);
    PlatformTest_RunUntilIdle();
    CRect r = ThumbWindow();
    CPoint on = Screen(r.CenterPoint()), off = Screen(CPoint(r.right + 20, 2));
    PlatformTest_MouseMove(on.x, on.y);
    PlatformTest_RunUntilIdle();
    PlatformTest_AdvanceAndRun(50);  // the hover time is 1 ms
    EXPECT_EQ(c.hover, slider.m_thumb.GetFrame());
    PlatformTest_MouseDown(on.x, on.y);
    PlatformTest_RunUntilIdle();
    EXPECT_EQ(c.pressed, slider.m_thumb.GetFrame());
    PlatformTest_MouseUp(on.x, on.y);
    PlatformTest_MouseMove(off.x, off.y);
    PlatformTest_RunUntilIdle();
    EXPECT_EQ(0, slider.m_thumb.GetFrame());
    slider.DestroyWindow();
  }
}

TEST_F(SkinSliderTest, TheThumbIsSetOnceAndNotByIdZero) {
  Make();
  slider.SetThumbBitmap(0, 7, 11);
  EXPECT_EQ(nullptr, slider.m_thumb.m_hWnd);
  slider.SetThumbBitmap(IDB_SLIDER_THUMB, 7, 11);
  HWND thumb = slider.m_thumb.m_hWnd;
  CBitmapStrip* strip = slider.m_thumb.GetStrip();
  ASSERT_NE(nullptr, thumb);
  slider.SetThumbBitmap(IDB_POSITION_THUMB, 9, 11);
  EXPECT_EQ(thumb, slider.m_thumb.m_hWnd);
  EXPECT_EQ(strip, slider.m_thumb.GetStrip());
  EXPECT_EQ(7, ThumbWindow().Width());
}

TEST_F(SkinSliderTest, ThePercentTipShowsTheRawPosition) {
  Make();
  Percent();
  slider.SetRange(1, 50);
  slider.SetPos(25);
  PlatformTest_RunUntilIdle();
  CPoint p = Screen(CPoint(60, 2));
  PlatformTest_MouseMove(p.x, p.y);
  PlatformTest_RunUntilIdle();
  EXPECT_EQ("25%", Tip(&slider));
  EXPECT_EQ("25%", Tip(&slider.m_thumb));

  // Switched on before the thumb, the text is there from the start.
  slider.DestroyWindow();
  CSkinSliderCtrl early;
  HWND h = ChildControl(parent, TRACKBAR_CLASS, TBS_NOTICKS, CRect(20, 60, 140, 90), 301);
  ASSERT_TRUE(early.SubclassWindow(h));
  early.SetRange(0, 100);
  early.SetPos(7);
  early.EnablePercentTip(TRUE);
  early.SetThumbBitmap(IDB_SLIDER_THUMB, 7, 11);
  CString s;
  early.m_toolTip.GetText(s, &early);
  EXPECT_STREQ("7%", s);
}

TEST_F(SkinSliderTest, TheWheelChangesNothing) {
  Make();
  Percent();
  slider.SetRange(0, 100);
  slider.SetPos(40);
  slider.SetFocus();
  CPoint p = Screen(CPoint(30, 7));
  PlatformTest_MouseWheel(p.x, p.y, 120);
  PlatformTest_MouseWheel(p.x, p.y, -240);
  PlatformTest_RunUntilIdle();
  EXPECT_EQ(40, slider.GetPos());
}

TEST_F(SkinSliderTest, DraggingRepaintsTheChannelAndTheThumbFollowsOnTheNextPaint) {
  Make();
  Percent();
  slider.SetRange(0, 100);
  slider.SetPos(20);
  slider.Invalidate(TRUE);
  PlatformTest_RunUntilIdle();
  CRect start = ThumbWindow();
  CPoint from = Screen(start.CenterPoint());
  PlatformTest_MouseDown(from.x, from.y);
  PlatformTest_RunUntilIdle();
  // Each move paints the channel around the thumb rectangle and leaves the
  // thumb window where it is (sent straight, before any paint).
  // The channel is drawn first, the common control then takes the move.
  CPoint at = start.CenterPoint();
  for (int dx = 5; dx <= 25; dx += 5) slider.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(at.x + dx, at.y));
  CRect drawn, r;
  slider.GetThumbRect(drawn);
  slider.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(at.x + 30, at.y));
  EXPECT_GT(slider.GetPos(), 50);
  EXPECT_EQ(start, ThumbWindow());
  Picture before(IDB_SLIDER_BEFORE), after(IDB_SLIDER_AFTER);
  EXPECT_EQ(before(drawn.left - 1, 9), Px(drawn.left - 1, 9));
  EXPECT_EQ(after(drawn.right, 9), Px(drawn.right, 9));
  slider.GetThumbRect(r);
  PlatformTest_RunUntilIdle();  // the next paint moves it
  EXPECT_EQ(r, ThumbWindow());
  PlatformTest_MouseUp(from.x + 30, from.y);
  PlatformTest_RunUntilIdle();
  EXPECT_EQ(r, ThumbWindow());
  EXPECT_GT(r.left, start.left + 20);
}

}  // namespace

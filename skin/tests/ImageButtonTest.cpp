// Image button: colour slots, transparency over the parent, clicks, URL.
#include "ImageButton.h"
#include "ScopeExit.h"
#include "SkinTestSupport.h"
#include "UrlLaunch.h"

using namespace skintest;

namespace {

class ImageButtonTest : public SkinTest {
 protected:
  void SetUp() override {
    SkinTest::SetUp();
    ASSERT_TRUE(parent.Make(100, 100, 200, 100));
    HWND h = ChildControl(parent, "Button", WS_TABSTOP | BS_PUSHBUTTON, CRect(20, 20, 80, 50), 77);
    ASSERT_TRUE(button.SubclassWindow(h));
  }
  void TearDown() override {
    parent.DestroyWindow();
    SkinTest::TearDown();
  }
  CTestParent parent;
  CImageButton button;
};

TEST_F(ImageButtonTest, ColourSlotsAndOffsets) {
  struct Case { BYTE slot; COLORREF start; short offset; DWORD result; COLORREF expect; };
  const Case cases[] = {
      {0, RGB(100, 50, 0), 200, 0, RGB(255, 205, 155)},
      {2, RGB(100, 150, 250), -200, 0, RGB(0, 50, 150)},
      {5, RGB(10, 20, 30), 5, 0, RGB(15, 25, 35)},
      {6, RGB(1, 2, 3), 5, 3, 0},
      {1, RGB(1, 2, 3), 256, 5, RGB(1, 2, 3)},
      {1, RGB(1, 2, 3), -256, 5, RGB(1, 2, 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot);
    button.SetColor(c.slot < 6 ? c.slot : 0, c.start, FALSE);
    EXPECT_EQ(c.result, button.OffsetColor(c.slot, c.offset, FALSE));
    if (c.result == 3) continue;
    COLORREF got = 0;
    EXPECT_EQ(0u, button.GetColor(c.slot, &got));
    EXPECT_EQ(c.expect, got);
  }
  COLORREF before = 0;
  button.GetColor(0, &before);
  EXPECT_EQ(3u, button.SetColor(6, RGB(9, 9, 9), FALSE));
  EXPECT_EQ(3u, button.GetColor(6, &before));
  EXPECT_EQ(4u, button.SetAlign(3, FALSE));
}

TEST_F(ImageButtonTest, RedIsTransparentOverTheParentAndHoverShowsTheInImage) {
  // 30 x 20 images: red border of 5 pixels round a blue (out) or white (in) core.
  auto image = [](uint32_t core) {
    return MakeBitmap32(30, 20, [core](int x, int y) {
      return (x < 5 || y < 5 || x >= 25 || y >= 15) ? 0xFFFF0000u : core;
    });
  };
  ASSERT_EQ(0u, button.SetBitmaps(image(0xFFFFFFFF), RGB(255, 0, 0), image(0xFF0000FF), RGB(255, 0, 0)));
  button.SetTransparent(TRUE);
  PlatformTest_RunUntilIdle();
  HWND h = button.m_hWnd;
  // No caption, alignment 2: centred horizontally, top at the item's top.
  EXPECT_EQ(kParentColour, PlatformTest_ClientPixel(h, 15 + 2, 2));   // red: parent shows
  EXPECT_EQ(RGB(0, 0, 255), PlatformTest_ClientPixel(h, 15 + 10, 8));  // out image core
  EXPECT_EQ(kParentColour, PlatformTest_ClientPixel(h, 1, 25));        // no border: flat
  PlatformTest_MouseMove(100 + 20 + 30, 100 + 20 + 10);
  PlatformTest_RunUntilIdle();
  EXPECT_TRUE(button.IsMouseOver());
  EXPECT_EQ(RGB(255, 255, 255), PlatformTest_ClientPixel(h, 15 + 10, 8));
  PlatformTest_MouseMove(10, 10);
  PlatformTest_RunUntilIdle();
  EXPECT_FALSE(button.IsMouseOver());
  EXPECT_EQ(RGB(0, 0, 255), PlatformTest_ClientPixel(h, 15 + 10, 8));
}

// A parent that changes its colour on request.
class CRecolouredParent : public CTestParent {
 public:
  COLORREF colour = kParentColour;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message != WM_ERASEBKGND) return CTestParent::WindowProc(message, wParam, lParam);
    CRect rc;
    GetClientRect(rc);
    HBRUSH b = ::CreateSolidBrush(colour);
    ::FillRect((HDC)wParam, &rc, b);
    ::DeleteObject(b);
    return TRUE;
  }
};

TEST_F(ImageButtonTest, OnlyAnInImageNonFlatNeverHoversAndTheBackgroundIsCapturedOnce) {
  auto image = [] {
    return MakeBitmap32(30, 20, [](int x, int y) { return (x < 5 || y < 5) ? 0xFFFF0000u : 0xFF0000FFu; });
  };
  ASSERT_EQ(0u, button.SetBitmaps(image(), RGB(255, 0, 0)));
  button.SetTransparent(TRUE);
  button.SetFlat(FALSE, TRUE);
  PlatformTest_RunUntilIdle();
  HWND h = button.m_hWnd;
  EXPECT_EQ(RGB(0, 0, 255), PlatformTest_ClientPixel(h, 15 + 10, 10));  // the in image while out
  PlatformTest_MouseMove(100 + 20 + 30, 100 + 20 + 10);
  PlatformTest_RunUntilIdle();
  EXPECT_FALSE(button.IsMouseOver());
  EXPECT_EQ(::GetSysColor(COLOR_BTNHIGHLIGHT), PlatformTest_ClientPixel(h, 0, 0));  // not flat: 3-D border
  EXPECT_EQ(kParentColour, PlatformTest_ClientPixel(h, 15 + 2, 2));
}

TEST(ImageButtonCache, ParentBackgroundIsCapturedAtTheFirstPaint) {
  PlatformTest_UseHeadlessDisplay();
  CRecolouredParent parent;
  ASSERT_TRUE(parent.Make(100, 100, 200, 100));
  CImageButton button;
  ASSERT_TRUE(button.SubclassWindow(ChildControl(parent, "Button", BS_PUSHBUTTON, CRect(20, 20, 80, 50), 79)));
  button.SetBitmaps(MakeBitmap32(10, 10, [](int, int) { return 0xFFFF0000u; }), RGB(255, 0, 0));
  button.SetTransparent(TRUE);
  PlatformTest_RunUntilIdle();
  EXPECT_EQ(kParentColour, PlatformTest_ClientPixel(button.m_hWnd, 30, 5));
  parent.colour = RGB(200, 10, 10);
  ::RedrawWindow(parent.m_hWnd, NULL, NULL, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  EXPECT_EQ(RGB(200, 10, 10), PlatformTest_ClientPixel(parent.m_hWnd, 5, 5));
  EXPECT_EQ(kParentColour, PlatformTest_ClientPixel(button.m_hWnd, 30, 5));  // the first capture stays
  button.SetTransparent(TRUE);  // drops the cache
  ::RedrawWindow(parent.m_hWnd, NULL, NULL, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  EXPECT_EQ(RGB(200, 10, 10), PlatformTest_ClientPixel(button.m_hWnd, 30, 5));
  parent.DestroyWindow();
}

TEST_F(ImageButtonTest, BadImagesLeaveTheButtonWorking) {
  EXPECT_EQ(1u, button.SetBitmaps((HBITMAP)(INT_PTR)0x7654, RGB(255, 0, 0)));
  HBITMAP missing = (HBITMAP)::LoadImage(NULL, "skins\\ZelBG\\no_such.bmp", IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE);
  EXPECT_EQ(nullptr, missing);
  EXPECT_EQ(0u, button.SetBitmaps(missing, RGB(255, 0, 0)));
  button.SetWindowText("Caption");
  button.Invalidate();
  PlatformTest_RunUntilIdle();
  PlatformTest_Click(100 + 50, 100 + 35);
  PlatformTest_RunUntilIdle();
  EXPECT_EQ(1, parent.clicks);
}

TEST_F(ImageButtonTest, DoubleClickGivesTwoClicks) {
  PlatformTest_Click(100 + 50, 100 + 35);
  PlatformTest_Click(100 + 50, 100 + 35);
  PlatformTest_RunUntilIdle();
  EXPECT_EQ(2, parent.clicks);
}

TEST_F(ImageButtonTest, CheckBoxShowsTheInImageWhileCheckedAndDisabledPassesTheFocusOn) {
  HWND h = ChildControl(parent, "Button", WS_TABSTOP | BS_AUTOCHECKBOX, CRect(100, 20, 150, 50), 78);
  CImageButton check;
  ASSERT_TRUE(check.SubclassWindow(h));
  auto image = [](uint32_t c) { return MakeBitmap32(20, 20, [c](int, int) { return c; }); };
  check.SetBitmaps(image(0xFF00FF00), RGB(255, 0, 0), image(0xFF0000FF), RGB(255, 0, 0));
  PlatformTest_RunUntilIdle();
  EXPECT_EQ(RGB(0, 0, 255), PlatformTest_ClientPixel(h, 25, 10));
  PlatformTest_Click(100 + 125, 100 + 35);
  PlatformTest_RunUntilIdle();
  EXPECT_EQ(1, check.GetCheck());
  EXPECT_EQ(BST_CHECKED, ::SendMessage(h, BM_GETCHECK, 0, 0));
  PlatformTest_MouseMove(10, 10);
  PlatformTest_RunUntilIdle();
  EXPECT_EQ(RGB(0, 255, 0), PlatformTest_ClientPixel(h, 25, 10));  // checked: in image without hover
  ::SendMessage(h, BM_SETCHECK, BST_UNCHECKED, 0);
  PlatformTest_RunUntilIdle();
  EXPECT_EQ(RGB(0, 0, 255), PlatformTest_ClientPixel(h, 25, 10));

  ::SetFocus(h);
  check.EnableWindow(FALSE);
  EXPECT_EQ(button.m_hWnd, ::GetFocus());  // the next tab item of the parent
  EXPECT_EQ(1u, button.SetButtonCursor(4242, FALSE));  // no such cursor
  EXPECT_EQ(0u, button.SetButtonCursor(0, FALSE));
}

TEST_F(ImageButtonTest, IconWithAnAutomaticGreyOutImage) {
  HBITMAP colour = MakeBitmap32(16, 16, [](int, int) { return 0xFFC83232u; });  // RGB(200, 50, 50)
  HBITMAP mask = ::CreateBitmap(16, 16, 1, 1, NULL);  // all 0: every pixel drawn
  ICONINFO ii = {TRUE, 8, 8, mask, colour};
  HICON icon = ::CreateIconIndirect(&ii);
  ::DeleteObject(colour);
  ::DeleteObject(mask);
  ASSERT_NE(nullptr, icon);
  ASSERT_EQ(0u, button.SetIcon(icon, CImageButton::BTNST_AUTO_GRAY));
  PlatformTest_RunUntilIdle();
  // 60 x 30 button, 16 x 16 icon, no caption, alignment 2: x 22..37, y 0..15.
  EXPECT_EQ(RGB(94, 94, 94), PlatformTest_ClientPixel(button.m_hWnd, 30, 8));
  PlatformTest_MouseMove(100 + 20 + 30, 100 + 20 + 8);
  PlatformTest_RunUntilIdle();
  EXPECT_EQ(RGB(200, 50, 50), PlatformTest_ClientPixel(button.m_hWnd, 30, 8));
  EXPECT_EQ(1u, button.SetIcon((HICON)(INT_PTR)0x5555, NULL));
}

std::vector<std::string> g_launched;
bool RecordLaunch(const char* const* argv) {
  g_launched.clear();
  for (; *argv; ++argv) g_launched.push_back(*argv);
  return true;
}

TEST_F(ImageButtonTest, UrlIsBoundedAndOnlyWebAddressesOpen) {
  std::string longUrl = "https://example.org/" + std::string(400, 'a');
  button.SetURL(longUrl.c_str());
  EXPECT_EQ(259u, std::strlen(button.GetURL()));
  button.SetURL(NULL);
  EXPECT_EQ(0u, std::strlen(button.GetURL()));

  struct Case { const char* url; bool opens; };
  const Case cases[] = {{"https://example.org/a?b=c", true}, {"HTTP://example.org", true},
                        {"file:///etc/passwd", false},       {"javascript:alert(1)", false},
                        {"https://x.org/a b", false},        {"https://x.org/\n-rf", false},
                        {"--help", false},                   {"https://", false}};
  SetBrowserLauncher(RecordLaunch);
  veltest::ScopeExit restore([] { SetBrowserLauncher(nullptr); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    g_launched.clear();
    button.SetURL(c.url);
    PlatformTest_Click(100 + 50, 100 + 35);
    PlatformTest_RunUntilIdle();
    if (c.opens)
      EXPECT_EQ((std::vector<std::string>{"xdg-open", c.url}), g_launched);
    else
      EXPECT_TRUE(g_launched.empty());
  }
  EXPECT_EQ((int)(sizeof cases / sizeof cases[0]), parent.clicks);
}

}  // namespace

// Drawn group box: the caption's gap in the top line at each alignment, the
// etched and flat frames, the extended-style insets, a disabled caption, and
// clicks that do nothing.
#include "EtchedGroupBox.h"
#include "SkinTestSupport.h"

using namespace skintest;

namespace {

// A parent that counts every command and notification its children send.
class CCountingParent : public CTestParent {
 public:
  int messages = 0;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_COMMAND || message == WM_NOTIFY) ++messages;
    return CTestParent::WindowProc(message, wParam, lParam);
  }
};

class EtchedGroupBoxTest : public SkinTest {
 protected:
  void SetUp() override {
    SkinTest::SetUp();
    ASSERT_TRUE(parent.Make(0, 0, 400, 300));
    font.CreateFont(-13, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Tahoma");
  }
  void TearDown() override {
    parent.DestroyWindow();
    SkinTest::TearDown();
  }
  // A group box at (20, 20, 260, 140) of the parent, subclassed.
  HWND Make(CEtchedGroupBox& box, const char* text, DWORD style = 0, DWORD exStyle = 0) {
    HWND h = ::CreateWindowEx(exStyle, "Button", text, WS_CHILD | WS_VISIBLE | BS_GROUPBOX | style, 20, 20, 240, 120,
                              parent.m_hWnd, (HMENU)100, NULL, NULL);
    ::SendMessage(h, WM_SETFONT, (WPARAM)font.m_hObject, FALSE);
    box.SubclassWindow(h);
    PlatformTest_RunUntilIdle();
    return h;
  }
  // Width and height of " text " in a fresh DC's own font, as the box measures it.
  static SIZE Padded(HWND h, const char* text) {
    std::string s = std::string(" ") + text + " ";
    HDC dc = ::GetDC(h);
    SIZE size{};
    ::GetTextExtentPoint32(dc, s.c_str(), (int)s.size(), &size);
    ::ReleaseDC(h, dc);
    return size;
  }
  // The frame rectangle in client coordinates, before any inset.
  static CRect WindowInClient(HWND h) {
    CRect rc;
    ::GetWindowRect(h, &rc);
    ::ScreenToClient(h, (POINT*)&rc.left);
    ::ScreenToClient(h, (POINT*)&rc.right);
    return rc;
  }
  CCountingParent parent;
  CFont font;
};

const COLORREF kShadow = ::GetSysColor(COLOR_BTNSHADOW);
const COLORREF kHighlight = ::GetSysColor(COLOR_BTNHIGHLIGHT);

TEST_F(EtchedGroupBoxTest, CaptionGapFollowsTheAlignment) {
  struct Case {
    DWORD style;
    const char* name;
  };
  const Case cases[] = {{0, "none"}, {BS_LEFT, "left"}, {BS_CENTER, "centre"}, {BS_RIGHT, "right"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CEtchedGroupBox box;
    HWND h = Make(box, "Video devices", c.style);
    const SIZE w = Padded(h, "Video devices");
    const CRect rc = WindowInClient(h);
    const int y = rc.top + w.cy / 2;
    int x1 = rc.left + 10;
    if (c.style == BS_RIGHT) x1 = rc.right - 10 - w.cx;
    if (c.style == BS_CENTER) x1 = (rc.Width() - w.cx) / 2;
    const int x2 = x1 + w.cx;
    // The line runs up to x1 and on from x2 + 1; between them lies the caption.
    EXPECT_EQ(kShadow, PlatformTest_ClientPixel(h, x1, y));
    EXPECT_EQ(kShadow, PlatformTest_ClientPixel(h, x2 + 1, y));
    EXPECT_EQ(kShadow, PlatformTest_ClientPixel(h, rc.left + 3, y));
    EXPECT_EQ(kHighlight, PlatformTest_ClientPixel(h, rc.left + 3, y + 1));
    int lineInGap = 0, ink = 0;
    for (int x = x1 + 1; x <= x2; ++x) {
      lineInGap += PlatformTest_ClientPixel(h, x, y) == kShadow;
      for (int dy = -6; dy <= 6; ++dy) {
        COLORREF p = PlatformTest_ClientPixel(h, x, y + dy);
        ink += GetRValue(p) + GetGValue(p) + GetBValue(p) < 150;
      }
    }
    EXPECT_LT(lineInGap, w.cx / 2);
    EXPECT_GT(ink, 20) << "the caption is drawn on the line";
    box.DestroyWindow();
  }
}

TEST_F(EtchedGroupBoxTest, EmptyTextLeavesTwoSpacesGap) {
  CEtchedGroupBox box;
  HWND h = Make(box, "");
  const SIZE w = Padded(h, "");
  ASSERT_GT(w.cx, 2);
  const int y = w.cy / 2, x1 = 10, x2 = x1 + w.cx;
  EXPECT_EQ(kShadow, PlatformTest_ClientPixel(h, x1, y));
  for (int x = x1 + 1; x <= x2; ++x) {
    EXPECT_NE(kShadow, PlatformTest_ClientPixel(h, x, y)) << x;
    EXPECT_NE(kHighlight, PlatformTest_ClientPixel(h, x, y + 1)) << x;
  }
  EXPECT_EQ(kShadow, PlatformTest_ClientPixel(h, x2 + 1, y));
}

TEST_F(EtchedGroupBoxTest, FlatFrameIsBlackWithAHighlightInside) {
  CEtchedGroupBox etched, flat;
  HWND e = Make(etched, "", 0);
  const CRect rc = WindowInClient(e);
  const int y = Padded(e, "").cy / 2;
  const int midX = rc.Width() / 2, midY = (y + rc.bottom) / 2;
  // Etched: shadow outside, highlight inside, the bottom and right shadow lines one in.
  EXPECT_EQ(kShadow, PlatformTest_ClientPixel(e, rc.left, midY));
  EXPECT_EQ(kHighlight, PlatformTest_ClientPixel(e, rc.left + 1, midY));
  EXPECT_EQ(kShadow, PlatformTest_ClientPixel(e, midX, rc.bottom - 1));
  EXPECT_EQ(kShadow, PlatformTest_ClientPixel(e, rc.right - 1, midY));
  etched.DestroyWindow();

  HWND f = Make(flat, "", BS_FLAT);
  EXPECT_EQ(RGB(0, 0, 0), PlatformTest_ClientPixel(f, midX, y));
  EXPECT_EQ(kHighlight, PlatformTest_ClientPixel(f, midX, y + 1));
  EXPECT_EQ(RGB(0, 0, 0), PlatformTest_ClientPixel(f, rc.left, midY));
  EXPECT_EQ(kHighlight, PlatformTest_ClientPixel(f, rc.left + 1, midY));
  EXPECT_EQ(kHighlight, PlatformTest_ClientPixel(f, midX, rc.bottom - 1));
  EXPECT_EQ(kHighlight, PlatformTest_ClientPixel(f, rc.right - 1, midY));
}

TEST_F(EtchedGroupBoxTest, ExtendedStylesInsetTheFrame) {
  const int cxEdge = ::GetSystemMetrics(SM_CXEDGE), cyEdge = ::GetSystemMetrics(SM_CYEDGE);
  const int cxBorder = ::GetSystemMetrics(SM_CXBORDER), cyBorder = ::GetSystemMetrics(SM_CYBORDER);
  struct Case {
    DWORD exStyle;
    int left, top, right, bottom;  // added to the window rectangle in client coordinates
  };
  const Case cases[] = {
      {0, 0, 0, 0, 0},
      {WS_EX_DLGMODALFRAME, 2 * cxEdge - 1, 2 * cyEdge, -2 * cxEdge, -2 * cyEdge},
      {WS_EX_CLIENTEDGE, cxEdge, cyEdge + 1, -cxEdge - 1, -cyEdge - 1},
      {WS_EX_STATICEDGE, 2 * cxBorder - 1, 2 * cyBorder, -2 * cxBorder, -2 * cyBorder},
      {WS_EX_DLGMODALFRAME | WS_EX_CLIENTEDGE, 2 * cxEdge + cxEdge - 1, 2 * cyEdge + cyEdge + 1, -2 * cxEdge - cxEdge,
       -2 * cyEdge - cyEdge - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exStyle);
    CEtchedGroupBox box;
    HWND h = Make(box, "", 0, c.exStyle);
    CRect rc = WindowInClient(h);
    rc.left += c.left, rc.top += c.top, rc.right += c.right, rc.bottom += c.bottom;
    const int y = rc.top + Padded(h, "").cy / 2, midY = (y + rc.bottom) / 2, midX = (rc.left + rc.right) / 2;
    EXPECT_EQ(kShadow, PlatformTest_ClientPixel(h, rc.left, midY));
    EXPECT_EQ(kHighlight, PlatformTest_ClientPixel(h, rc.left + 1, midY));
    EXPECT_EQ(kShadow, PlatformTest_ClientPixel(h, midX, y));
    EXPECT_EQ(kHighlight, PlatformTest_ClientPixel(h, midX, y + 1));
    EXPECT_EQ(kShadow, PlatformTest_ClientPixel(h, rc.right - 1, midY));
    EXPECT_EQ(kShadow, PlatformTest_ClientPixel(h, midX, rc.bottom - 1));
    box.DestroyWindow();
  }
}

TEST_F(EtchedGroupBoxTest, DisabledCaptionIsEmbossed) {
  auto colours = [](HWND h, int x1, int x2, int y, bool* dark, bool* light, bool* grey) {
    *dark = *light = *grey = false;
    for (int x = x1; x <= x2; ++x)
      for (int dy = -6; dy <= 7; ++dy) {
        COLORREF p = PlatformTest_ClientPixel(h, x, y + dy);
        *dark |= GetRValue(p) + GetGValue(p) + GetBValue(p) < 60;
        *light |= p == kHighlight;
        *grey |= p == kShadow;
      }
  };
  // Each state on a box of its own: the box does not erase, so a caption
  // repainted in place would draw over the one before.
  for (bool enabled : {true, false}) {
    SCOPED_TRACE(enabled ? "enabled" : "disabled");
    CEtchedGroupBox box;
    HWND h = Make(box, "Audio", enabled ? 0 : WS_DISABLED);
    const SIZE w = Padded(h, "Audio");
    bool dark, light, grey;
    colours(h, 12, 10 + w.cx - 1, w.cy / 2, &dark, &light, &grey);
    EXPECT_EQ(enabled, dark);
    EXPECT_EQ(!enabled, light);
    EXPECT_EQ(!enabled, grey);
    box.DestroyWindow();
    ::InvalidateRect(parent.m_hWnd, NULL, TRUE);
    PlatformTest_RunUntilIdle();
  }
}

TEST_F(EtchedGroupBoxTest, CaptionWithoutAControlFontIsDrawnInTheDCsOwn) {
  CEtchedGroupBox box;
  HWND h = ::CreateWindowEx(0, "Button", "Audio", WS_CHILD | WS_VISIBLE | BS_GROUPBOX, 20, 20, 240, 120, parent.m_hWnd,
                            (HMENU)100, NULL, NULL);
  box.SubclassWindow(h);
  PlatformTest_RunUntilIdle();
  const SIZE w = Padded(h, "Audio");
  int ink = 0;
  for (int x = 11; x <= 10 + w.cx; ++x)
    for (int y = 0; y < w.cy; ++y) {
      COLORREF p = PlatformTest_ClientPixel(h, x, y);
      ink += GetRValue(p) + GetGValue(p) + GetBValue(p) < 150;
    }
  EXPECT_GT(ink, 20);
}

TEST_F(EtchedGroupBoxTest, ToolWindowBitLeavesOnlyTheGap) {
  CEtchedGroupBox box;
  HWND h = Make(box, "Audio", 0, WS_EX_TOOLWINDOW);
  const SIZE w = Padded(h, "Audio");
  for (int x = 11; x <= 10 + w.cx; ++x)
    for (int dy = -6; dy <= 6; ++dy) {
      COLORREF p = PlatformTest_ClientPixel(h, x, w.cy / 2 + dy);
      EXPECT_GT(GetRValue(p) + GetGValue(p) + GetBValue(p), 150) << x;
    }
}

TEST_F(EtchedGroupBoxTest, ClicksChangeNothingAndSendNothing) {
  CEtchedGroupBox box;
  HWND h = Make(box, "Audio", WS_TABSTOP);
  ASSERT_EQ(0x000Fu, (DWORD)::GetWindowLong(h, GWL_STYLE) & 0x000F);
  ::SetFocus(parent.m_hWnd);
  std::vector<uint32_t> before, after;
  int w = 0, hgt = 0;
  ASSERT_TRUE(PlatformTest_WindowPixels(h, before, w, hgt));
  const int sent = parent.messages;
  PlatformTest_Click(20 + 120, 20 + 60);
  PlatformTest_RunUntilIdle();
  PlatformTest_MouseDown(20 + 5, 20 + 5);
  PlatformTest_MouseUp(20 + 5, 20 + 5);
  PlatformTest_MouseDown(20 + 5, 20 + 5);
  PlatformTest_MouseUp(20 + 5, 20 + 5);
  PlatformTest_RunUntilIdle();
  ASSERT_TRUE(PlatformTest_WindowPixels(h, after, w, hgt));
  EXPECT_EQ(sent, parent.messages);
  EXPECT_EQ(parent.m_hWnd, ::GetFocus());
  EXPECT_EQ(0u, (UINT)::SendMessage(h, BM_GETSTATE, 0, 0) & BST_PUSHED);
  EXPECT_TRUE(before == after);
}

}  // namespace

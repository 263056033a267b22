// The caption buttons of a frame: where they are (WM_NCHITTEST), which are
// greyed, the press that follows the pointer in and out and acts only when
// released on its button, the WM_SYSCOMMAND each sends and the state that
// follows (minimized, maximized, restored), the caption's double click, and
// a picture of frames with their buttons compared with the reference beside
// this file (VELMORA_UPDATE_REFERENCE=1 writes it).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "PictureCompare.h"
#include "platform_test.h"
#include "windows.h"

namespace {

std::vector<WPARAM> g_sys;  // WM_SYSCOMMAND codes in arrival order

LRESULT CALLBACK CaptionProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_SYSCOMMAND) g_sys.push_back(wp & 0xFFF0);
  return DefWindowProcA(h, m, wp, lp);
}

class Caption : public ::testing::Test {
 protected:
  void SetUp() override {
    PlatformTest_UseHeadlessDisplay();
    static bool reg = false;
    if (!reg) {
      reg = true;
      WNDCLASSA wc{};
      wc.lpfnWndProc = CaptionProc;
      wc.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
      wc.lpszClassName = "CaptionFrame";  // no CS_DBLCLKS: frame double clicks come all the same
      RegisterClassA(&wc);
      wc.style = CS_NOCLOSE;
      wc.lpszClassName = "CaptionNoClose";
      RegisterClassA(&wc);
    }
    PlatformTest_UseManualClock();
    PlatformTest_MouseMove(1270, 1010);
    g_sys.clear();
  }
  void TearDown() override {
    for (HWND w : made)
      if (IsWindow(w)) DestroyWindow(w);
    PlatformTest_RunUntilIdle();
    PlatformTest_UseRealClock();
  }
  HWND Make(DWORD style, DWORD exstyle = 0, const char* cls = "CaptionFrame") {
    HWND w = CreateWindowExA(exstyle, cls, "Caption", style | WS_VISIBLE, 100, 100, 320, 200, nullptr, nullptr, nullptr,
                             nullptr);
    EXPECT_TRUE(w);
    made.push_back(w);
    PlatformTest_RunUntilIdle();
    g_sys.clear();
    return w;
  }
  // The middle of the caption row's run of `hit`, {0, 0} when there is none.
  static POINT Centre(HWND w, int hit) {
    RECT wr;
    GetWindowRect(w, &wr);
    int y = wr.top;
    while (y < wr.bottom && SendMessageA(w, WM_NCHITTEST, 0, MAKELPARAM((wr.left + wr.right) / 2, y)) != HTCAPTION) ++y;
    y += 6;
    int first = -1, last = -1;
    for (int x = wr.left; x < wr.right; ++x)
      if (SendMessageA(w, WM_NCHITTEST, 0, MAKELPARAM(x, y)) == hit) {
        if (first < 0) first = x;
        last = x;
      }
    return first < 0 ? POINT{0, 0} : POINT{(first + last) / 2, y};
  }
  static void Click(POINT p) {
    PlatformTest_MouseMove(p.x, p.y);
    PlatformTest_Click(p.x, p.y);
    PlatformTest_RunUntilIdle();
    PlatformTest_AdvanceClock(GetDoubleClickTime() + 1);  // the next click is a click of its own
  }
  std::vector<HWND> made;
};

// The pixels of a window rectangle (window coordinates).
std::vector<uint32_t> Pixels(HWND w, RECT r) {
  std::vector<uint32_t> px, out;
  int pw = 0, ph = 0;
  EXPECT_TRUE(PlatformTest_WindowPixels(w, px, pw, ph));
  for (int y = r.top; y < r.bottom && y < ph; ++y)
    for (int x = r.left; x < r.right && x < pw; ++x) out.push_back(px[(size_t)y * pw + x]);
  return out;
}

RECT ButtonBox(HWND w, POINT centre) {
  RECT wr;
  GetWindowRect(w, &wr);
  int x = centre.x - wr.left, y = centre.y - wr.top;
  return RECT{x - 6, y - 5, x + 6, y + 5};
}

TEST_F(Caption, ButtonsHitTestWhereTheStyleShowsThem) {
  const struct {
    DWORD style, exstyle;
    bool close, minmax;
  } cases[] = {
      {WS_OVERLAPPEDWINDOW, 0, true, true},
      {WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, 0, true, true},  // the pair, maximize greyed
      {WS_CAPTION | WS_SYSMENU | WS_MAXIMIZEBOX, 0, true, true},
      {WS_CAPTION | WS_SYSMENU, 0, true, false},
      {WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, WS_EX_TOOLWINDOW, true, false},  // the small close alone
      {WS_CAPTION | WS_MINIMIZEBOX | WS_MAXIMIZEBOX, 0, false, false},            // no system menu, no buttons
  };
  for (const auto& c : cases) {
    HWND w = Make(c.style, c.exstyle);
    POINT close = Centre(w, HTCLOSE), max = Centre(w, HTMAXBUTTON), min = Centre(w, HTMINBUTTON);
    EXPECT_EQ(c.close, close.x != 0) << std::hex << c.style << " " << c.exstyle;
    EXPECT_EQ(c.minmax, max.x != 0) << std::hex << c.style << " " << c.exstyle;
    EXPECT_EQ(c.minmax, min.x != 0) << std::hex << c.style << " " << c.exstyle;
    RECT wr;
    GetWindowRect(w, &wr);
    if (c.close) {
      EXPECT_LE(wr.right - close.x, c.exstyle ? 12 : 16);  // at the right end
    }
    if (c.minmax) {
      EXPECT_LT(min.x, max.x);
      EXPECT_LT(max.x, close.x);
      EXPECT_EQ(max.x - min.x, 16);    // side by side, 16 pixels wide
      EXPECT_EQ(close.x - max.x, 18);  // 2 pixels apart from close
      EXPECT_EQ(HTCAPTION, SendMessageA(w, WM_NCHITTEST, 0, MAKELPARAM(min.x - 10, min.y)));
    }
    DestroyWindow(w);
  }
}

TEST_F(Caption, ClickingAButtonSendsItsCommand) {
  HWND w = Make(WS_OVERLAPPEDWINDOW);
  RECT normal;
  GetWindowRect(w, &normal);
  Click(Centre(w, HTMAXBUTTON));
  EXPECT_EQ(g_sys, (std::vector<WPARAM>{SC_MAXIMIZE}));
  EXPECT_TRUE(IsZoomed(w));
  g_sys.clear();
  Click(Centre(w, HTMAXBUTTON));  // now the restore button
  EXPECT_EQ(g_sys, (std::vector<WPARAM>{SC_RESTORE}));
  EXPECT_FALSE(IsZoomed(w));
  RECT r;
  GetWindowRect(w, &r);
  EXPECT_TRUE(EqualRect(&r, &normal));
  g_sys.clear();
  Click(Centre(w, HTMINBUTTON));
  EXPECT_EQ(g_sys, (std::vector<WPARAM>{SC_MINIMIZE}));
  EXPECT_TRUE(IsIconic(w));
  ShowWindow(w, SW_RESTORE);
  PlatformTest_RunUntilIdle();
  g_sys.clear();
  Click(Centre(w, HTCLOSE));
  EXPECT_EQ(g_sys, (std::vector<WPARAM>{SC_CLOSE}));
  EXPECT_FALSE(IsWindow(w));
  EXPECT_EQ(nullptr, GetCapture());
}

TEST_F(Caption, GreyedButtonsDoNothing) {
  HWND onlyMin = Make(WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX);
  Click(Centre(onlyMin, HTMAXBUTTON));
  EXPECT_FALSE(IsZoomed(onlyMin));
  HWND noClose = Make(WS_OVERLAPPEDWINDOW, 0, "CaptionNoClose");
  Click(Centre(noClose, HTCLOSE));
  EXPECT_TRUE(IsWindow(noClose));
  // Alt+F4 is the system menu's Close: greyed there, it does nothing either.
  SetForegroundWindow(noClose);
  SetFocus(noClose);
  PlatformTest_Key(VK_MENU, TRUE);
  PlatformTest_Key(VK_F4, TRUE);
  PlatformTest_Key(VK_F4, FALSE);
  PlatformTest_Key(VK_MENU, FALSE);
  PlatformTest_RunUntilIdle();
  EXPECT_TRUE(IsWindow(noClose));
  HWND menuGreyed = Make(WS_OVERLAPPEDWINDOW);
  POINT close = Centre(menuGreyed, HTCLOSE);
  std::vector<uint32_t> enabled = Pixels(menuGreyed, ButtonBox(menuGreyed, close));
  EnableMenuItem(GetSystemMenu(menuGreyed, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
  PlatformTest_RunUntilIdle();
  std::vector<uint32_t> greyed = Pixels(menuGreyed, ButtonBox(menuGreyed, close));
  EXPECT_NE(enabled, greyed);  // drawn greyed at once
  Click(close);
  EXPECT_TRUE(IsWindow(menuGreyed));
  EXPECT_EQ(g_sys, (std::vector<WPARAM>{}));
  EXPECT_EQ(nullptr, GetCapture());
  EnableMenuItem(GetSystemMenu(menuGreyed, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_ENABLED);
  PlatformTest_RunUntilIdle();
  EXPECT_EQ(enabled, Pixels(menuGreyed, ButtonBox(menuGreyed, close)));
  // Without Close in the system menu the button greys too.
  DeleteMenu(GetSystemMenu(menuGreyed, FALSE), SC_CLOSE, MF_BYCOMMAND);
  PlatformTest_RunUntilIdle();
  EXPECT_EQ(greyed, Pixels(menuGreyed, ButtonBox(menuGreyed, close)));
}

// The press follows the pointer: pushed while on the button, up when off
// it, and a release off the button does nothing.
TEST_F(Caption, PressFollowsThePointerAndActsOnlyOnReleaseOverTheButton) {
  HWND w = Make(WS_OVERLAPPEDWINDOW);
  POINT close = Centre(w, HTCLOSE), off{close.x - 60, close.y + 40};
  RECT box = ButtonBox(w, close);
  std::vector<uint32_t> up = Pixels(w, box);
  PlatformTest_MouseMove(close.x, close.y);
  PlatformTest_MouseDown(close.x, close.y);
  PlatformTest_RunUntilIdle();
  std::vector<uint32_t> pushed = Pixels(w, box);
  EXPECT_NE(up, pushed);
  EXPECT_NE(nullptr, GetCapture());
  PlatformTest_MouseMove(off.x, off.y);
  PlatformTest_RunUntilIdle();
  EXPECT_EQ(up, Pixels(w, box));
  PlatformTest_MouseMove(close.x + 1, close.y);
  PlatformTest_RunUntilIdle();
  EXPECT_EQ(pushed, Pixels(w, box));
  PlatformTest_MouseMove(off.x, off.y);
  PlatformTest_MouseUp(off.x, off.y);
  PlatformTest_RunUntilIdle();
  EXPECT_TRUE(IsWindow(w));
  EXPECT_EQ(g_sys, (std::vector<WPARAM>{}));
  EXPECT_EQ(nullptr, GetCapture());
  EXPECT_EQ(up, Pixels(w, box));
  // Pressed on minimize and released on close: neither acts.
  PlatformTest_AdvanceClock(GetDoubleClickTime() + 1);
  POINT min = Centre(w, HTMINBUTTON);
  PlatformTest_MouseMove(min.x, min.y);
  PlatformTest_MouseDown(min.x, min.y);
  PlatformTest_RunUntilIdle();
  PlatformTest_MouseMove(close.x, close.y);
  PlatformTest_MouseUp(close.x, close.y);
  PlatformTest_RunUntilIdle();
  EXPECT_TRUE(IsWindow(w));
  EXPECT_FALSE(IsIconic(w));
  EXPECT_EQ(g_sys, (std::vector<WPARAM>{}));
  // Held, then released on the button.
  PlatformTest_AdvanceClock(GetDoubleClickTime() + 1);
  PlatformTest_MouseDown(close.x, close.y);
  PlatformTest_RunUntilIdle();
  PlatformTest_MouseUp(close.x, close.y);
  PlatformTest_RunUntilIdle();
  EXPECT_EQ(g_sys, (std::vector<WPARAM>{SC_CLOSE}));
  EXPECT_FALSE(IsWindow(w));
}

TEST_F(Caption, DoubleClickOnTheCaptionMaximizesAndRestores) {
  HWND w = Make(WS_OVERLAPPEDWINDOW);
  RECT normal;
  GetWindowRect(w, &normal);
  auto dbl = [&] {
    POINT p = Centre(w, HTCAPTION);
    PlatformTest_MouseMove(p.x, p.y);
    PlatformTest_Click(p.x, p.y);
    PlatformTest_Click(p.x, p.y);
    PlatformTest_RunUntilIdle();
    PlatformTest_AdvanceClock(GetDoubleClickTime() + 1);
  };
  dbl();
  EXPECT_TRUE(IsZoomed(w));
  dbl();
  EXPECT_FALSE(IsZoomed(w));
  RECT r;
  GetWindowRect(w, &r);
  EXPECT_TRUE(EqualRect(&r, &normal));
  EXPECT_EQ(g_sys, (std::vector<WPARAM>{SC_MOVE, SC_MAXIMIZE, SC_MOVE, SC_RESTORE}));  // a press, then the double click
  // Without a maximize box a double click leaves the size alone.
  HWND fixed = Make(WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX);
  w = fixed;
  dbl();
  EXPECT_FALSE(IsZoomed(fixed));
}

// Minimized from maximized, a window restores to maximized, as its placement says.
TEST_F(Caption, RestoreAfterMinimizeFromMaximizedMaximizesAgain) {
  HWND w = Make(WS_OVERLAPPEDWINDOW);
  RECT normal;
  GetWindowRect(w, &normal);
  SendMessageA(w, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  SendMessageA(w, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_TRUE(IsIconic(w));
  WINDOWPLACEMENT wp{sizeof(wp)};
  ASSERT_TRUE(GetWindowPlacement(w, &wp));
  EXPECT_EQ((UINT)WPF_RESTORETOMAXIMIZED, wp.flags);
  EXPECT_EQ((UINT)SW_SHOWMINIMIZED, wp.showCmd);
  EXPECT_TRUE(EqualRect(&wp.rcNormalPosition, &normal));
  SendMessageA(w, WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_TRUE(IsZoomed(w));
  EXPECT_FALSE(IsIconic(w));
  SendMessageA(w, WM_SYSCOMMAND, SC_RESTORE, 0);
  RECT r;
  GetWindowRect(w, &r);
  EXPECT_TRUE(EqualRect(&r, &normal));
  // Minimized from the normal state, it restores to it.
  SendMessageA(w, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  ASSERT_TRUE(GetWindowPlacement(w, &wp));
  EXPECT_EQ(0u, wp.flags);
  SendMessageA(w, WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_FALSE(IsZoomed(w));
  GetWindowRect(w, &r);
  EXPECT_TRUE(EqualRect(&r, &normal));
}

// Frames side by side: all buttons, maximize greyed, a greyed close, a tool
// window's small close, the close held down.
TEST_F(Caption, PictureOfFramesWithTheirButtonsMatchesTheReference) {
  struct {
    DWORD style, exstyle;
    const char* cls;
  } frames[] = {{WS_OVERLAPPEDWINDOW, 0, "CaptionFrame"},
                {WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, 0, "CaptionFrame"},
                {WS_OVERLAPPEDWINDOW, 0, "CaptionNoClose"},
                {WS_CAPTION | WS_SYSMENU, WS_EX_TOOLWINDOW, "CaptionFrame"},
                {WS_OVERLAPPEDWINDOW, 0, "CaptionFrame"}};
  HWND last = nullptr;
  int y = 20;
  for (const auto& f : frames) {
    last = CreateWindowExA(f.exstyle, f.cls, "Caption", f.style | WS_VISIBLE, 20, y, 260, 60, nullptr, nullptr, nullptr,
                           nullptr);
    ASSERT_TRUE(last);
    made.push_back(last);
    y += 70;
  }
  PlatformTest_RunUntilIdle();
  POINT close = Centre(last, HTCLOSE);
  PlatformTest_MouseMove(close.x, close.y);
  PlatformTest_MouseDown(close.x, close.y);
  PlatformTest_RunUntilIdle();
  std::vector<uint32_t> px;
  int sw = 0, sh = 0;
  ASSERT_TRUE(PlatformTest_DesktopPixels(px, sw, sh));
  PlatformTest_MouseMove(close.x - 100, close.y + 100);
  PlatformTest_MouseUp(close.x - 100, close.y + 100);
  PlatformTest_RunUntilIdle();
  EXPECT_TRUE(IsWindow(last));
  const int w = 260, h = y - 20;
  ASSERT_GE(sw, 20 + w);
  ASSERT_GE(sh, 20 + h);
  std::vector<uint32_t> crop = picturetest::Crop(px, sw, 20, 20, w, h);
  const std::string ref = std::string(VELMORA_SOURCE_DIR) + "/platform/user/tests/data/caption_buttons.png";
  std::string out = std::string(testing::TempDir()) + "caption_buttons_" + std::to_string(getpid()) + ".png";
  picturetest::SavePng(crop, w, h, out);
  if (getenv("VELMORA_UPDATE_REFERENCE")) picturetest::SavePng(crop, w, h, ref);
  EXPECT_TRUE(picturetest::MatchesReference(crop, w, h, ref, 0.005)) << "see " << out;
}

}  // namespace

namespace {

// Border drags: each edge and corner moves its own sides, kept within the
// tracking sizes, with WM_SIZING proposing the rectangle first.
int g_sizing = 0;
LRESULT CALLBACK SizingProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_GETMINMAXINFO) {
    LRESULT r = DefWindowProcA(h, m, wp, lp);
    auto* mm = (MINMAXINFO*)lp;
    mm->ptMinTrackSize = POINT{200, 150};
    mm->ptMaxTrackSize = POINT{600, 500};
    return r;
  }
  if (m == WM_SIZING) {
    ++g_sizing;
    auto* r = (RECT*)lp;
    if (wp == 6 /* bottom */ && r->bottom - r->top > 400) r->bottom = r->top + 400;  // the window's own say
  }
  return DefWindowProcA(h, m, wp, lp);
}

class Sizing : public ::testing::Test {
 protected:
  void SetUp() override {
    PlatformTest_UseHeadlessDisplay();
    static bool reg = false;
    if (!reg) {
      reg = true;
      WNDCLASSA wc{};
      wc.lpfnWndProc = SizingProc;
      wc.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
      wc.lpszClassName = "SizingFrame";
      RegisterClassA(&wc);
    }
    PlatformTest_UseManualClock();
    PlatformTest_MouseMove(1270, 1010);
  }
  void TearDown() override {
    for (HWND w : made)
      if (IsWindow(w)) DestroyWindow(w);
    PlatformTest_RunUntilIdle();
    PlatformTest_UseRealClock();
  }
  HWND Make(DWORD style, int x = 300, int y = 300, int w = 400, int h = 300) {
    HWND hw = CreateWindowExA(0, "SizingFrame", "Sizing", style | WS_VISIBLE, x, y, w, h, nullptr, nullptr, nullptr,
                              nullptr);
    EXPECT_TRUE(hw);
    made.push_back(hw);
    PlatformTest_RunUntilIdle();
    return hw;
  }
  static void Drag(POINT from, POINT to) {
    PlatformTest_AdvanceClock(GetDoubleClickTime() + 1);
    PlatformTest_MouseMove(from.x, from.y);
    PlatformTest_RunUntilIdle();
    PlatformTest_MouseDown(from.x, from.y);
    PlatformTest_RunUntilIdle();
    PlatformTest_MouseMove(to.x, to.y);
    PlatformTest_RunUntilIdle();
    PlatformTest_MouseUp(to.x, to.y);
    PlatformTest_RunUntilIdle();
  }
  std::vector<HWND> made;
};

TEST_F(Sizing, EdgesAndCornersDragTheirSidesWithinTheTrackingSizes) {
  struct Case {
    int hit;
    POINT at;      // in window coordinates of a 400 x 300 window at (300, 300)
    POINT by;      // the drag
    RECT expect;   // screen rectangle afterwards
  } cases[] = {
      {HTRIGHT, {398, 150}, {50, 0}, {300, 300, 750, 600}},
      {HTLEFT, {1, 150}, {-30, 10}, {270, 300, 700, 600}},
      {HTTOP, {200, 1}, {0, -20}, {300, 280, 700, 600}},
      {HTBOTTOM, {200, 298}, {0, 300}, {300, 300, 700, 700}},  // WM_SIZING keeps it at 400 high
      {HTBOTTOMRIGHT, {398, 298}, {-300, -300}, {300, 300, 500, 450}},  // the minimum tracking size
      {HTTOPLEFT, {1, 1}, {300, 300}, {500, 450, 700, 600}},            // from the other side
      {HTTOPRIGHT, {398, 1}, {500, -10}, {300, 290, 900, 600}},        // the maximum tracking width
      {HTBOTTOMLEFT, {1, 298}, {-10, 10}, {290, 300, 700, 610}},
  };
  for (const Case& c : cases) {
    HWND w = Make(WS_OVERLAPPEDWINDOW);
    POINT from{300 + c.at.x, 300 + c.at.y};
    ASSERT_EQ(c.hit, (int)SendMessageA(w, WM_NCHITTEST, 0, MAKELPARAM(from.x, from.y))) << c.hit;
    g_sizing = 0;
    Drag(from, POINT{from.x + c.by.x, from.y + c.by.y});
    RECT r;
    GetWindowRect(w, &r);
    EXPECT_TRUE(EqualRect(&r, &c.expect)) << "hit " << c.hit << ": " << r.left << "," << r.top << "," << r.right
                                          << "," << r.bottom;
    EXPECT_GT(g_sizing, 0) << c.hit;
    EXPECT_EQ(nullptr, GetCapture());
    DestroyWindow(w);
  }
}

TEST_F(Sizing, NoBorderDragWithoutAThickFrameOrWhenMaximized) {
  HWND fixed = Make(WS_CAPTION | WS_SYSMENU);
  RECT before, after;
  GetWindowRect(fixed, &before);
  Drag(POINT{before.right - 1, 400}, POINT{before.right + 60, 400});
  GetWindowRect(fixed, &after);
  EXPECT_TRUE(EqualRect(&before, &after));
  HWND big = Make(WS_OVERLAPPEDWINDOW);
  ShowWindow(big, SW_MAXIMIZE);
  PlatformTest_RunUntilIdle();
  GetWindowRect(big, &before);
  SendMessageA(big, WM_SYSCOMMAND, SC_SIZE + 2, 0);
  PlatformTest_MouseMove(900, 500);
  PlatformTest_RunUntilIdle();
  GetWindowRect(big, &after);
  EXPECT_TRUE(EqualRect(&before, &after));
}

TEST_F(Sizing, SizingCursorsOverTheEdges) {
  HWND w = Make(WS_OVERLAPPEDWINDOW);
  struct {
    int hit;
    LPCSTR cursor;
  } cases[] = {{HTLEFT, IDC_SIZEWE},      {HTRIGHT, IDC_SIZEWE},       {HTTOP, IDC_SIZENS},
               {HTBOTTOM, IDC_SIZENS},    {HTTOPLEFT, IDC_SIZENWSE},   {HTBOTTOMRIGHT, IDC_SIZENWSE},
               {HTTOPRIGHT, IDC_SIZENESW}, {HTBOTTOMLEFT, IDC_SIZENESW}};
  for (auto& c : cases) {
    SetCursor(nullptr);
    SendMessageA(w, WM_SETCURSOR, (WPARAM)w, MAKELPARAM(c.hit, WM_MOUSEMOVE));
    EXPECT_EQ(LoadCursorA(nullptr, c.cursor), GetCursor()) << c.hit;
  }
}

TEST_F(Sizing, MinimizedWindowsAreCaptionsAlongTheBottomBackWithOneClick) {
  HWND a = Make(WS_OVERLAPPEDWINDOW), b = Make(WS_OVERLAPPEDWINDOW, 100, 100);
  RECT normalA;
  GetWindowRect(a, &normalA);
  ShowWindow(a, SW_MINIMIZE);
  ShowWindow(b, SW_MINIMIZE);
  PlatformTest_RunUntilIdle();
  RECT work;
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  const int cx = GetSystemMetrics(57), cy = GetSystemMetrics(58);
  RECT ra, rb;
  GetWindowRect(a, &ra);
  GetWindowRect(b, &rb);
  RECT slot0{work.left, work.bottom - cy, work.left + cx, work.bottom};
  RECT slot1{work.left + cx, work.bottom - cy, work.left + 2 * cx, work.bottom};
  EXPECT_TRUE(EqualRect(&ra, &slot0));
  EXPECT_TRUE(EqualRect(&rb, &slot1));
  // A caption on the desktop: the window is what the screen shows there.
  POINT title{ra.left + 30, ra.top + cy / 2};
  EXPECT_EQ(a, WindowFromPoint(title));
  RECT client;
  GetClientRect(a, &client);
  EXPECT_TRUE(IsRectEmpty(&client));
  EXPECT_NE(GetSysColor(COLOR_DESKTOP), PlatformTest_ScreenPixel(title.x, ra.top + 2));
  // One click on the title brings it back where it was.
  PlatformTest_AdvanceClock(GetDoubleClickTime() + 1);
  PlatformTest_MouseMove(title.x, title.y);
  PlatformTest_Click(title.x, title.y);
  PlatformTest_RunUntilIdle();
  EXPECT_FALSE(IsIconic(a));
  RECT back;
  GetWindowRect(a, &back);
  EXPECT_TRUE(EqualRect(&back, &normalA));
  // The freed slot is taken by the next window minimized.
  ShowWindow(a, SW_MINIMIZE);
  GetWindowRect(a, &ra);
  EXPECT_TRUE(EqualRect(&ra, &slot0));
}

}  // namespace

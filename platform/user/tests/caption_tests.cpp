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
    if (c.close) EXPECT_LE(wr.right - close.x, c.exstyle ? 12 : 16);  // at the right end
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

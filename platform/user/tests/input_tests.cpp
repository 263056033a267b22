// Input routing details: wheel to the focus window, disabled windows,
// non-client messages, cursors, carets, message position and time.
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "TestWait.h"
#include "mouseevent.h"
#include "test_util.h"

using namespace usertest;

namespace {

class Input : public UserTest {};

// The default hit test over and around windows of several frames: the
// client area answers HTCLIENT (quickly, where no caption can be hit), the
// frame something of the frame, outside HTNOWHERE, a minimised top-level
// window HTCAPTION all over.
TEST_F(Input, DefaultHitTestOverEveryPoint) {
  HWND top = MakeTop("LogWnd", WS_POPUP | WS_VISIBLE, 100, 100, 400, 300);
  HMENU menu = CreateMenu();
  AppendMenu(menu, MF_STRING, 1, "File");
  const struct {
    const char* name;
    DWORD style;
    bool child, with_menu;
  } cases[] = {
      {"plain child", 0, true, false},
      {"bordered child", WS_BORDER, true, false},
      {"child with scroll bars", WS_BORDER | WS_VSCROLL | WS_HSCROLL, true, false},
      {"sizable child", WS_THICKFRAME, true, false},
      {"minimised child", WS_BORDER | WS_MINIMIZE, true, false},
      {"captioned child", WS_CAPTION | WS_SYSMENU, true, false},
      {"popup with a menu", WS_POPUP | WS_BORDER, false, true},
      {"sizable popup with a menu", WS_POPUP | WS_THICKFRAME, false, true},
      {"overlapped", WS_OVERLAPPEDWINDOW, false, true},
      {"minimised popup", WS_POPUP | WS_BORDER | WS_MINIMIZE, false, false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    HWND w = c.child ? MakeChild(top, WS_VISIBLE | c.style, 20, 20, 60, 50)
                     : MakeTop("LogWnd", WS_VISIBLE | c.style, 600, 100, 90, 80);
    if (c.with_menu) SetMenu(w, menu);
    RECT wr, cr;
    GetWindowRect(w, &wr);
    GetClientRect(w, &cr);
    MapWindowPoints(w, nullptr, (POINT*)&cr, 2);
    const bool iconic_top = !c.child && (c.style & WS_MINIMIZE);
    int client = 0, frame = 0;
    for (int y = wr.top - 3; y < wr.bottom + 3; ++y)
      for (int x = wr.left - 3; x < wr.right + 3; ++x) {
        const POINT p{x, y};
        const LRESULT ht = DefWindowProc(w, WM_NCHITTEST, 0, MAKELPARAM(x, y));
        if (!PtInRect(&wr, p)) {
          ASSERT_EQ(ht, HTNOWHERE) << x << "," << y;
        } else if (iconic_top) {
          ASSERT_EQ(ht, HTCAPTION) << x << "," << y;
        } else if (PtInRect(&cr, p)) {
          ASSERT_EQ(ht, HTCLIENT) << x << "," << y;
          ++client;
        } else {
          ASSERT_NE(ht, HTCLIENT) << x << "," << y;
          ASSERT_NE(ht, HTNOWHERE) << x << "," << y;
          ++frame;
        }
      }
    if (!iconic_top) {
      EXPECT_GT(client, 0);
    }
    if ((c.style & (WS_BORDER | WS_THICKFRAME)) && !(c.style & WS_MINIMIZE)) {
      EXPECT_GT(frame, 0);
    }
    if (c.with_menu) SetMenu(w, nullptr);
    DestroyWindow(w);
  }
  DestroyMenu(menu);
  DestroyWindow(top);
}

// A thread without windows moves the cursor and turns the wheel, as a remote
// controller does; its moves are delivered later, in order, by the
// synthesis thread. A move still on its way must not take the cursor back
// from a newer one: the cursor reads as the newest move, and the wheel asked
// for after it lands there. The test ends once the wheel has reached the
// focus window: seen by the hook it was still on its way, and a later test's
// window under the cursor took it.
std::atomic<bool> g_moveHeld{false}, g_releaseMoves{false};
std::atomic<long> g_wheelAt{-1};
TEST_F(Input, AnOlderSynthesisedMoveDoesNotTakeTheCursorBack) {
  g_moveHeld = false;
  g_releaseMoves = false;
  g_wheelAt = -1;
  HWND focus = MakeTop("LogWnd", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
  SetFocus(focus);
  PlatformTest_RunUntilIdle();
  ClearLog();
  // Holds the synthesis thread inside the delivery of the move to (10, 20).
  HHOOK hold = SetWindowsHookEx(
      WH_MOUSE_LL,
      [](int, WPARAM msg, LPARAM lp) -> LRESULT {
        const POINT pt = reinterpret_cast<MSLLHOOKSTRUCT*>(lp)->pt;
        if (msg == WM_MOUSEMOVE && pt.x == 10 && pt.y == 20) {
          g_moveHeld = true;
          veltest::WaitUntil([] { return g_releaseMoves.load(); });
        }
        if (msg == WM_MOUSEWHEEL) g_wheelAt = pt.x * 1000 + pt.y;
        return 0;
      },
      nullptr, 0);
  POINT seen{-1, -1};
  std::thread remote([&] {
    SetCursorPos(10, 20);
    SetCursorPos(15, 25);
    veltest::WaitUntil([] { return g_moveHeld.load(); });
    GetCursorPos(&seen);
    mouse_event(MOUSEEVENTF_WHEEL, 0, 0, DWORD(-120), 0);
    g_releaseMoves = true;
  });
  remote.join();
  // The moves' deliveries send to the window: its thread takes them meanwhile.
  LPARAM wheelAt = -1;
  EXPECT_TRUE(veltest::WaitPumping([&] {
    for (auto& e : Log())
      if (e.hwnd == focus && e.msg == WM_MOUSEWHEEL) wheelAt = e.lp;
    return wheelAt != -1;
  }));
  UnhookWindowsHookEx(hold);
  EXPECT_EQ(seen.x, 15);
  EXPECT_EQ(seen.y, 25);
  EXPECT_EQ(g_wheelAt.load(), 15 * 1000 + 25);
  EXPECT_EQ(wheelAt, MAKELPARAM(15, 25));
}

TEST_F(Input, WheelGoesToFocusAndBubblesToParent) {
  HWND p = MakeTop("LogWnd", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200);
  HWND c = MakeChild(p, WS_VISIBLE, 10, 10, 50, 50);
  SetFocus(c);
  ClearLog();
  PlatformTest_MouseWheel(150, 150, -120);
  PlatformTest_RunUntilIdle();
  std::vector<std::pair<HWND, short>> wheels;
  for (auto& e : Log())
    if (e.msg == WM_MOUSEWHEEL) wheels.emplace_back(e.hwnd, GET_WHEEL_DELTA_WPARAM(e.wp));
  // The child does not handle it; DefWindowProc passes it to the parent.
  EXPECT_EQ(wheels, (std::vector<std::pair<HWND, short>>{{c, -120}, {p, -120}}));
}

// Keys typed right after a click, before the thread has read the click,
// reach the edit the click focuses: with the focus first in another edit,
// and with no focus at all (keys then came as system keys).
TEST_F(Input, KeysTypedAfterAClickGoWhereTheClickPutTheFocus) {
  for (bool focusFirst : {true, false}) {
    SCOPED_TRACE(focusFirst ? "focus in the other edit" : "no focus");
    HWND p = MakeTop("LogWnd", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200);
    HWND other = MakeChild(p, WS_VISIBLE, 10, 10, 100, 20, 1, "Edit");
    HWND clicked = MakeChild(p, WS_VISIBLE, 10, 50, 100, 20, 2, "Edit");
    SetWindowTextA(other, "");
    SetWindowTextA(clicked, "");
    SetActiveWindow(p);
    SetFocus(focusFirst ? other : nullptr);
    PlatformTest_RunUntilIdle();
    ASSERT_EQ(focusFirst ? other : nullptr, GetFocus());
    PlatformTest_Click(60, 60);
    PlatformTest_TypeText("hi");
    PlatformTest_RunUntilIdle();
    char got[32] = "", left[32] = "";
    GetWindowTextA(clicked, got, sizeof got);
    GetWindowTextA(other, left, sizeof left);
    EXPECT_STREQ("hi", got);
    EXPECT_STREQ("", left);
    EXPECT_EQ(clicked, GetFocus());
    DestroyWindow(p);
  }
}

TEST_F(Input, DisabledWindowsGetNoClicks) {
  HWND p = MakeTop("LogWnd", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200);
  HWND c = MakeChild(p, WS_VISIBLE, 10, 10, 50, 50);
  PlatformTest_RunUntilIdle();
  EnableWindow(c, FALSE);
  ClearLog();
  PlatformTest_Click(20, 20);
  PlatformTest_RunUntilIdle();
  // A disabled child is skipped: its parent gets the click.
  for (auto& e : Log()) EXPECT_NE(e.hwnd, c) << Name(e.msg);
  EnableWindow(p, FALSE);
  ClearLog();
  PlatformTest_Click(150, 150);
  PlatformTest_RunUntilIdle();
  for (auto& e : Log()) EXPECT_NE(e.msg, (UINT)WM_LBUTTONDOWN);
}

TEST_F(Input, NonClientMessagesCarryHitTestAndScreenPoint) {
  HWND w = MakeTop("LogWnd", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200);
  PlatformTest_RunUntilIdle();
  ClearLog();
  PlatformTest_MouseMove(102, 150);  // left border
  PlatformTest_RunUntilIdle();
  bool seen = false;
  for (auto& e : Log())
    if (e.msg == WM_NCMOUSEMOVE) {
      seen = true;
      EXPECT_EQ(e.wp, (WPARAM)HTLEFT);
      EXPECT_EQ(GET_X_LPARAM(e.lp), 102);
      EXPECT_EQ(GET_Y_LPARAM(e.lp), 150);
      EXPECT_EQ(e.hwnd, w);
    }
  EXPECT_TRUE(seen);
}

TEST_F(Input, SetCursorUsesClassCursorAndMessagePosition) {
  WNDCLASS wc{};
  wc.lpfnWndProc = DefWindowProc;
  wc.hCursor = LoadCursor(nullptr, IDC_HAND);
  wc.lpszClassName = "HandCursor";
  RegisterClass(&wc);
  ASSERT_TRUE(wc.hCursor);
  EXPECT_EQ(LoadCursor(nullptr, IDC_HAND), wc.hCursor);
  HWND w = CreateWindowEx(0, "HandCursor", "", WS_POPUP | WS_VISIBLE, 300, 300, 50, 50, nullptr, nullptr, nullptr,
                          nullptr);
  SetCursor(nullptr);
  PlatformTest_MouseMove(310, 320);
  EXPECT_EQ(GetCursor(), wc.hCursor);
  POINT pt;
  GetCursorPos(&pt);
  EXPECT_EQ(pt.x, 310);
  MSG m;
  ASSERT_TRUE(PeekMessage(&m, w, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE));
  DWORD pos = GetMessagePos();
  EXPECT_EQ(GET_X_LPARAM(pos), 310);
  EXPECT_EQ(GET_Y_LPARAM(pos), 320);
  EXPECT_EQ((DWORD)GetMessageTime(), m.time);
  DestroyWindow(w);
  UnregisterClass("HandCursor", nullptr);
}

// Each window of a chain asks its parent first; a parent asked on behalf of
// one of its children (at any depth) leaves the cursor to that child, which
// then shows its class cursor, or the arrow when its class has none.
TEST_F(Input, SetCursorLeavesTheCursorToTheChildUnderThePointer) {
  const struct {
    const char* name;
    LPCSTR cursor;
  } classes[] = {{"CrossTop", IDC_CROSS}, {"HandChild", IDC_HAND}, {"BareGrandchild", nullptr}};
  for (const auto& c : classes) {
    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.hCursor = c.cursor ? LoadCursor(nullptr, c.cursor) : nullptr;
    wc.lpszClassName = c.name;
    RegisterClass(&wc);
  }
  HWND top = CreateWindowEx(0, "CrossTop", "", WS_POPUP | WS_VISIBLE, 300, 300, 200, 200, nullptr, nullptr, nullptr,
                            nullptr);
  HWND child = CreateWindowEx(0, "HandChild", "", WS_CHILD | WS_VISIBLE, 20, 20, 150, 150, top, nullptr, nullptr,
                              nullptr);
  CreateWindowEx(0, "BareGrandchild", "", WS_CHILD | WS_VISIBLE, 50, 50, 40, 40, child, nullptr, nullptr, nullptr);
  const struct {
    int x, y;
    LPCSTR want;
  } cases[] = {{305, 305, IDC_CROSS}, {330, 330, IDC_HAND}, {380, 380, IDC_ARROW}, {330, 330, IDC_HAND}};
  for (const auto& c : cases) {
    SetCursor(nullptr);
    PlatformTest_MouseMove(c.x, c.y);
    PlatformTest_RunUntilIdle();
    EXPECT_EQ(LoadCursor(nullptr, c.want), GetCursor()) << c.x << "," << c.y;
  }
  DestroyWindow(top);
  for (const auto& c : classes) UnregisterClass(c.name, nullptr);
}

// CreateCursor: AND 1 lets the screen show, AND 0 gives black (XOR 0) or
// white (XOR 1); the hot spot sits at the pointer. Rows of a 16-pixel
// cursor are one WORD, most significant bit leftmost.
TEST_F(Input, CreateCursorFromAndAndXorPlanes) {
  BYTE andPlane[32], xorPlane[32];
  memset(andPlane, 0xFF, sizeof andPlane);
  memset(xorPlane, 0x00, sizeof xorPlane);
  andPlane[0] = 0x0F;  // row 0: x 0..3 drawn
  xorPlane[0] = 0x30;  //        x 2, 3 white
  andPlane[31] = 0xFE; // row 15: x 15 drawn, black
  HCURSOR c = CreateCursor(nullptr, 2, 15, 16, 16, andPlane, xorPlane);
  ASSERT_TRUE(c);
  EXPECT_EQ(nullptr, CreateCursor(nullptr, 0, 0, 0, 16, andPlane, xorPlane));
  ICONINFO ii{};
  ASSERT_TRUE(GetIconInfo(c, &ii));
  EXPECT_FALSE(ii.fIcon);
  EXPECT_EQ(2u, ii.xHotspot);
  EXPECT_EQ(15u, ii.yHotspot);
  EXPECT_EQ(nullptr, ii.hbmColor);
  DeleteObject(ii.hbmMask);
  HBRUSH green = CreateSolidBrush(RGB(0, 160, 0));
  WNDCLASS wc{};
  wc.lpfnWndProc = DefWindowProc;
  wc.hbrBackground = green;
  wc.lpszClassName = "GreenGround";
  RegisterClass(&wc);
  HWND w = CreateWindowEx(0, "GreenGround", "", WS_POPUP | WS_VISIBLE, 100, 100, 200, 200, nullptr, nullptr, nullptr,
                          nullptr);
  UpdateWindow(w);
  PlatformTest_MouseMove(152, 165);
  PlatformTest_RunUntilIdle();
  SetCursor(c);
  EXPECT_EQ(c, GetCursor());
  std::vector<uint32_t> px;
  int dw = 0, dh = 0;
  ASSERT_TRUE(PlatformTest_DesktopPixels(px, dw, dh, TRUE));
  auto at = [&](int x, int y) { return px[(size_t)(165 - 15 + y) * dw + (152 - 2 + x)] & 0xFFFFFF; };
  EXPECT_EQ(0x000000u, at(0, 0));
  EXPECT_EQ(0x000000u, at(1, 0));
  EXPECT_EQ(0xFFFFFFu, at(2, 0));
  EXPECT_EQ(0xFFFFFFu, at(3, 0));
  EXPECT_EQ(0x00A000u, at(4, 0));
  EXPECT_EQ(0x00A000u, at(0, 15));
  EXPECT_EQ(0x000000u, at(15, 15));
  SetCursor(nullptr);
  DestroyCursor(c);
  DestroyWindow(w);
  UnregisterClass("GreenGround", nullptr);
  DeleteObject(green);
}

TEST_F(Input, CaretState) {
  HWND w = MakeTop("LogWnd", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50);
  EXPECT_FALSE(SetCaretPos(1, 1));
  ASSERT_TRUE(CreateCaret(w, nullptr, 2, 12));
  EXPECT_TRUE(SetCaretPos(5, 6));
  POINT p;
  GetCaretPos(&p);
  EXPECT_EQ(p.x, 5);
  EXPECT_EQ(p.y, 6);
  EXPECT_TRUE(ShowCaret(w));
  EXPECT_TRUE(HideCaret(w));
  EXPECT_TRUE(DestroyCaret());
  EXPECT_FALSE(DestroyCaret());
}

TEST_F(Input, ActivationFollowsHideAndDestroy) {
  HWND a = MakeTop("LogWnd", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50);
  HWND b = MakeTop("LogWnd", WS_POPUP | WS_VISIBLE, 100, 0, 50, 50);
  EXPECT_EQ(GetForegroundWindow(), b);
  SetForegroundWindow(a);
  EXPECT_EQ(GetActiveWindow(), a);
  EXPECT_EQ(GetFocus(), a);
  ShowWindow(a, SW_MINIMIZE);
  EXPECT_EQ(GetActiveWindow(), b);
  ShowWindow(a, SW_RESTORE);
  EXPECT_EQ(GetActiveWindow(), a);
  ShowWindow(a, SW_HIDE);
  EXPECT_EQ(GetActiveWindow(), b);
  DestroyWindow(b);
  EXPECT_EQ(GetActiveWindow(), nullptr);
}

}  // namespace

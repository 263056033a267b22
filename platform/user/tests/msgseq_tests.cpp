// Message sequences of window actions, as tables: the exact messages (and
// their order) each window receives, CBT hook calls included.
#include <algorithm>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "test_util.h"

using namespace usertest;

namespace {

class MsgSeq : public UserTest {};

TEST_F(MsgSeq, CreateShowDestroyOverlapped) {
  InstallCbtHook();
  HWND w = MakeTop("LogWnd", WS_OVERLAPPEDWINDOW, 100, 100, 300, 200);
  ASSERT_TRUE(w);
  EXPECT_TRUE(Match({{0, kHook + HCBT_CREATEWND},
                     {0, WM_GETMINMAXINFO},
                     {0, WM_NCCREATE},
                     {0, WM_NCCALCSIZE, FALSE},
                     {0, WM_CREATE}},
                    {w}));
  ClearLog();
  ShowWindow(w, SW_SHOW);
  EXPECT_TRUE(Match({{0, WM_SHOWWINDOW, TRUE},
                     {0, WM_WINDOWPOSCHANGING},
                     {0, kHook + HCBT_ACTIVATE},
                     {0, WM_ACTIVATEAPP, TRUE},
                     {0, WM_NCACTIVATE, TRUE},
                     {0, WM_ACTIVATE, WA_ACTIVE},
                     {0, kHook + HCBT_SETFOCUS},
                     {0, WM_SETFOCUS},
                     {0, WM_WINDOWPOSCHANGED},
                     {0, WM_SIZE, SIZE_RESTORED},
                     {0, WM_MOVE}},
                    {w}));
  // The first show of a hidden overlapped window brings the WM_SIZE and
  // WM_MOVE that creation held back: client size, client origin on the screen.
  RECT cr;
  GetClientRect(w, &cr);
  POINT origin{0, 0};
  ClientToScreen(w, &origin);
  EXPECT_EQ(Log()[Log().size() - 2].lp, MAKELPARAM(cr.right, cr.bottom));
  EXPECT_EQ(Log().back().lp, MAKELPARAM(origin.x, origin.y));
  EXPECT_GT(origin.x, 100);
  EXPECT_EQ(GetActiveWindow(), w);
  EXPECT_EQ(GetFocus(), w);
  ClearLog();
  // Painting comes from the loop, client area after the frame.
  PlatformTest_RunUntilIdle();
  std::vector<UINT> paint;
  for (auto& e : Log()) paint.push_back(e.msg);
  EXPECT_EQ(paint, (std::vector<UINT>{WM_PAINT, WM_NCPAINT, WM_ERASEBKGND}));
  ClearLog();
  DestroyWindow(w);
  EXPECT_TRUE(Match({{0, kHook + HCBT_DESTROYWND},
                     {0, WM_WINDOWPOSCHANGING},
                     {0, WM_WINDOWPOSCHANGED},
                     {0, WM_NCACTIVATE, FALSE},
                     {0, WM_ACTIVATE, WA_INACTIVE},
                     {0, WM_ACTIVATEAPP, FALSE},
                     {-1, kHook + HCBT_SETFOCUS},
                     {0, WM_KILLFOCUS, 0},
                     {0, WM_DESTROY},
                     {0, WM_NCDESTROY}},
                    {w}));
  EXPECT_FALSE(IsWindow(w));
  EXPECT_EQ(GetActiveWindow(), nullptr);
  EXPECT_EQ(GetFocus(), nullptr);
}

TEST_F(MsgSeq, CreateAndDestroyChildren) {
  struct Case {
    const char* name;
    DWORD parent_style;
    std::vector<Expect> expected;
  } cases[] = {
      {"visible parent",
       WS_OVERLAPPEDWINDOW | WS_VISIBLE,
       {{1, WM_NCCREATE},
        {1, WM_NCCALCSIZE, FALSE},
        {1, WM_CREATE},
        {1, WM_SIZE, SIZE_RESTORED},
        {1, WM_MOVE},
        {0, WM_PARENTNOTIFY, MAKEWPARAM(WM_CREATE, 7)},
        {1, WM_SHOWWINDOW, TRUE},
        {1, WM_WINDOWPOSCHANGING},
        {1, WM_WINDOWPOSCHANGED}}},
      // A visible child of a hidden parent is only told it shows.
      {"hidden parent",
       WS_OVERLAPPEDWINDOW,
       {{1, WM_NCCREATE},
        {1, WM_NCCALCSIZE, FALSE},
        {1, WM_CREATE},
        {1, WM_SIZE, SIZE_RESTORED},
        {1, WM_MOVE},
        {0, WM_PARENTNOTIFY, MAKEWPARAM(WM_CREATE, 7)},
        {1, WM_SHOWWINDOW, TRUE}}},
  };
  for (auto& k : cases) {
    SCOPED_TRACE(k.name);
    HWND p = MakeTop("LogWnd", k.parent_style, 0, 0, 300, 200);
    ClearLog();
    HWND c = MakeChild(p, WS_VISIBLE, 10, 12, 100, 50, 7);
    ASSERT_TRUE(c);
    EXPECT_TRUE(Match(k.expected, {p, c}));
    EXPECT_TRUE(GetWindowLong(c, GWL_STYLE) & WS_VISIBLE);
    for (auto& e : Log()) {
      if (e.msg == WM_SIZE) {
        EXPECT_EQ(e.lp, MAKELPARAM(100, 50));
      }
      if (e.msg == WM_MOVE) {
        EXPECT_EQ(e.lp, MAKELPARAM(10, 12));  // parent-client coordinates
      }
    }
    HWND g = MakeChild(c, WS_VISIBLE, 1, 1, 10, 10, 8);
    ShowWindow(p, SW_SHOWNA);
    EXPECT_TRUE(IsWindowVisible(g));
    ClearLog();
    DestroyWindow(c);
    // WM_DESTROY parent first, WM_NCDESTROY children first.
    EXPECT_TRUE(Match({{0, WM_PARENTNOTIFY, MAKEWPARAM(WM_DESTROY, 7)},
                       {1, WM_SHOWWINDOW, FALSE},
                       {1, WM_WINDOWPOSCHANGING},
                       {1, WM_WINDOWPOSCHANGED},
                       {1, WM_DESTROY},
                       {2, WM_DESTROY},
                       {2, WM_NCDESTROY},
                       {1, WM_NCDESTROY}},
                      {p, c, g}));
    EXPECT_FALSE(IsWindow(g));
    EXPECT_TRUE(IsWindow(p));
    EXPECT_EQ(GetWindow(p, GW_CHILD), nullptr);
    DestroyWindow(p);
  }
}

// Creation order is the Z-order from the top: the order GetWindow walks and
// the dialog manager tabs through.
TEST_F(MsgSeq, ChildrenStackInCreationOrder) {
  HWND p = MakeTop("LogWnd", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200);
  InstallCbtHook();
  HWND first = MakeChild(p, WS_VISIBLE, 0, 0, 50, 20, 1);
  HWND second = MakeChild(p, WS_VISIBLE, 0, 30, 50, 20, 2);
  HWND third = MakeChild(p, 0, 0, 60, 50, 20, 3);
  std::vector<HWND> walked;
  for (HWND h = GetWindow(p, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) walked.push_back(h);
  EXPECT_EQ(walked, (std::vector<HWND>{first, second, third}));
  EXPECT_EQ(GetWindow(first, GW_HWNDLAST), third);
  EXPECT_EQ(GetTopWindow(p), first);
  // Overlapping siblings: the older one is hit.
  HWND over = MakeChild(p, WS_VISIBLE, 0, 0, 50, 20, 4);
  EXPECT_EQ(ChildWindowFromPoint(p, POINT{5, 5}), first);
  EXPECT_EQ(GetWindow(third, GW_HWNDNEXT), over);
}

// An owned top-level window stays above its owner, however either is
// placed: the owner brought to the top (activation, SetWindowPos) takes its
// owned windows along above it, and an owned window sent down goes no lower
// than just above its owner.
TEST_F(MsgSeq, OwnedWindowsStayAboveTheirOwner) {
  HWND owner = MakeTop("LogWnd", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200);
  HWND owned =
      CreateWindowEx(0, "LogWnd", "", WS_POPUP | WS_VISIBLE, 0, 150, 300, 50, owner, nullptr, nullptr, nullptr);
  HWND ownedOfOwned =
      CreateWindowEx(0, "LogWnd", "", WS_POPUP | WS_VISIBLE, 0, 170, 30, 30, owned, nullptr, nullptr, nullptr);
  HWND other = MakeTop("LogWnd", WS_POPUP | WS_VISIBLE, 400, 0, 100, 100);
  ASSERT_TRUE(owned && ownedOfOwned && other);
  auto order = [&] {
    std::vector<HWND> mine;
    for (HWND h = GetWindow(GetDesktopWindow(), GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT))
      if (h == owner || h == owned || h == ownedOfOwned || h == other) mine.push_back(h);
    return mine;
  };
  const struct {
    const char* name;
    std::function<void()> act;
    std::vector<HWND> want;
  } cases[] = {
      {"the owner to the top",
       [&] { SetWindowPos(owner, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); },
       {ownedOfOwned, owned, owner, other}},
      {"another window on top",
       [&] { SetWindowPos(other, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); },
       {other, ownedOfOwned, owned, owner}},
      {"the owner activated", [&] { SetActiveWindow(owner); }, {ownedOfOwned, owned, owner, other}},
      {"an owned window sent to the bottom",
       [&] { SetWindowPos(owned, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE); },
       {ownedOfOwned, owned, owner, other}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.act();
    EXPECT_EQ(order(), c.want);
  }
  DestroyWindow(other);
  DestroyWindow(owner);
}

TEST_F(MsgSeq, ChildWithoutParentNotify) {
  HWND p = MakeTop("LogWnd", WS_POPUP, 0, 0, 100, 100);
  HWND c = CreateWindowEx(WS_EX_NOPARENTNOTIFY, "LogWnd", "", WS_CHILD, 0, 0, 10, 10, p, nullptr, nullptr, nullptr);
  ASSERT_TRUE(c);
  for (auto& e : Log()) EXPECT_NE(e.msg, (UINT)WM_PARENTNOTIFY);
}

TEST_F(MsgSeq, SetWindowPosWithAndWithoutSize) {
  struct Case {
    const char* name;
    UINT flags;
    std::vector<Expect> expected;
    bool child = false;
  } cases[] = {
      {"move and size",
       SWP_NOZORDER | SWP_NOACTIVATE,
       {{0, WM_WINDOWPOSCHANGING},
        {0, WM_GETMINMAXINFO},
        {0, WM_NCCALCSIZE, TRUE},
        {0, WM_WINDOWPOSCHANGED},
        {0, WM_MOVE},
        {0, WM_SIZE, SIZE_RESTORED}}},
      {"move only",
       SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSIZE,
       {{0, WM_WINDOWPOSCHANGING}, {0, WM_WINDOWPOSCHANGED}, {0, WM_MOVE}}},
      {"size only",
       SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE,
       {{0, WM_WINDOWPOSCHANGING},
        {0, WM_GETMINMAXINFO},
        {0, WM_NCCALCSIZE, TRUE},
        {0, WM_WINDOWPOSCHANGED},
        {0, WM_SIZE, SIZE_RESTORED}}},
      {"nothing changes", SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE,
       {{0, WM_WINDOWPOSCHANGING}, {0, WM_WINDOWPOSCHANGED}}},
      // A child moved without SWP_NOACTIVATE is told between the two.
      {"child moved",
       SWP_NOZORDER | SWP_NOSIZE,
       {{0, WM_WINDOWPOSCHANGING}, {0, WM_CHILDACTIVATE}, {0, WM_WINDOWPOSCHANGED}, {0, WM_MOVE}},
       true},
      {"child moved, no activation",
       SWP_NOZORDER | SWP_NOSIZE | SWP_NOACTIVATE,
       {{0, WM_WINDOWPOSCHANGING}, {0, WM_WINDOWPOSCHANGED}, {0, WM_MOVE}},
       true},
      {"child unchanged", SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE,
       {{0, WM_WINDOWPOSCHANGING}, {0, WM_CHILDACTIVATE}, {0, WM_WINDOWPOSCHANGED}},
       true},
  };
  HWND parent = MakeTop("LogPlain", WS_POPUP | WS_VISIBLE, 0, 0, 600, 500);
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    HWND w = c.child ? MakeChild(parent, WS_VISIBLE, 50, 60, 300, 200)
                     : MakeTop("LogWnd", WS_OVERLAPPEDWINDOW, 50, 60, 300, 200);
    ClearLog();
    ASSERT_TRUE(SetWindowPos(w, nullptr, 70, 80, 320, 240, c.flags));
    EXPECT_TRUE(Match(c.expected, {w}));
    RECT r;
    GetWindowRect(w, &r);
    bool moved = !(c.flags & SWP_NOMOVE), sized = !(c.flags & SWP_NOSIZE);
    EXPECT_EQ(r.left, moved ? 70 : 50);
    EXPECT_EQ(r.top, moved ? 80 : 60);
    EXPECT_EQ(r.right - r.left, sized ? 320 : 300);
    EXPECT_EQ(r.bottom - r.top, sized ? 240 : 200);
    DestroyWindow(w);
  }
}

// WindowFromPoint asks the calling thread's windows for their hit-test code
// and passes over one answering HTTRANSPARENT for the window below it: a
// sibling under the point before the parent (a control inside a group box).
HWND g_transparent = nullptr;
LRESULT TransparentHit(HWND hwnd, UINT msg, WPARAM, LPARAM, bool* handled) {
  if (msg != WM_NCHITTEST || hwnd != g_transparent) return 0;
  *handled = true;
  return HTTRANSPARENT;
}

TEST_F(MsgSeq, WindowFromPointPassesOverTransparent) {
  HWND below = MakeTop("LogWnd", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200);
  HWND top = MakeTop("LogWnd", WS_POPUP | WS_VISIBLE, 50, 50, 200, 200);
  HWND child = MakeChild(top, WS_VISIBLE, 10, 10, 50, 50);
  HWND sibling = MakeChild(top, WS_VISIBLE, 30, 30, 50, 50);
  ASSERT_EQ(GetWindow(top, GW_CHILD), child);  // the first child is the top one
  SetOverride(TransparentHit);
  struct Case {
    const char* name;
    HWND transparent;
    POINT pt;
    HWND want;
    std::vector<Expect> expected;
  } cases[] = {
      {"opaque child", nullptr, {70, 70}, child, {{2, WM_NCHITTEST}}},
      {"transparent child gives its parent", child, {70, 70}, top, {{2, WM_NCHITTEST}, {1, WM_NCHITTEST}}},
      {"transparent child gives the sibling below", child, {85, 85}, sibling,
       {{2, WM_NCHITTEST}, {3, WM_NCHITTEST}}},
      {"transparent top-level gives the window below", top, {150, 150}, below,
       {{1, WM_NCHITTEST}, {0, WM_NCHITTEST}}},
      {"nothing below", top, {230, 230}, nullptr, {{1, WM_NCHITTEST}}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    g_transparent = c.transparent;
    ClearLog();
    EXPECT_EQ(WindowFromPoint(c.pt), c.want);
    EXPECT_TRUE(Match(c.expected, {below, top, child, sibling}));
  }
  g_transparent = nullptr;
}

TEST_F(MsgSeq, ShowWindowCommands) {
  HWND w = MakeTop("LogWnd", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200);
  ClearLog();
  EXPECT_TRUE(ShowWindow(w, SW_HIDE));
  EXPECT_TRUE(Match({{0, WM_SHOWWINDOW, FALSE},
                     {0, WM_WINDOWPOSCHANGING},
                     {0, WM_WINDOWPOSCHANGED},
                     {0, WM_NCACTIVATE, FALSE},
                     {0, WM_ACTIVATE, WA_INACTIVE},
                     {0, WM_ACTIVATEAPP, FALSE},
                     {0, WM_KILLFOCUS, 0}},
                    {w}));
  EXPECT_FALSE(IsWindowVisible(w));
  ClearLog();
  EXPECT_FALSE(ShowWindow(w, SW_HIDE));  // already hidden: nothing sent
  EXPECT_TRUE(Log().empty());
  ShowWindow(w, SW_SHOWNOACTIVATE);
  EXPECT_TRUE(Match({{0, WM_SHOWWINDOW, TRUE}, {0, WM_WINDOWPOSCHANGING}, {0, WM_WINDOWPOSCHANGED}}, {w}));
  EXPECT_EQ(GetActiveWindow(), nullptr);
  ClearLog();
  ShowWindow(w, SW_SHOWMAXIMIZED);
  EXPECT_TRUE(IsZoomed(w));
  RECT r, work;
  GetWindowRect(w, &r);
  SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
  EXPECT_EQ(r.left, work.left - GetSystemMetrics(SM_CXFRAME));
  EXPECT_EQ(r.right, work.right + GetSystemMetrics(SM_CXFRAME));
  bool sized_max = false;
  for (auto& e : Log())
    if (e.msg == WM_SIZE && e.wp == SIZE_MAXIMIZED) sized_max = true;
  EXPECT_TRUE(sized_max);
  ShowWindow(w, SW_RESTORE);
  GetWindowRect(w, &r);
  EXPECT_EQ(r.left, 100);
  EXPECT_EQ(r.right - r.left, 300);
  EXPECT_FALSE(IsZoomed(w));
  ShowWindow(w, SW_MINIMIZE);
  EXPECT_TRUE(IsIconic(w));
  ShowWindow(w, SW_RESTORE);
  GetWindowRect(w, &r);
  EXPECT_EQ(r.top, 100);
  EXPECT_EQ(r.bottom - r.top, 200);
}

TEST_F(MsgSeq, SetFocusBetweenSiblings) {
  HWND p = MakeTop("LogWnd", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200);
  HWND a = MakeChild(p, WS_VISIBLE, 0, 0, 50, 50, 1);
  HWND b = MakeChild(p, WS_VISIBLE, 60, 0, 50, 50, 2);
  SetFocus(a);
  InstallCbtHook();
  ClearLog();
  EXPECT_EQ(SetFocus(b), a);
  EXPECT_TRUE(Match({{2, kHook + HCBT_SETFOCUS}, {1, WM_KILLFOCUS, (WPARAM)b}, {2, WM_SETFOCUS, (WPARAM)a}},
                    {p, a, b}));
  EXPECT_EQ(GetFocus(), b);
  // Focus on a disabled window is refused.
  EnableWindow(a, FALSE);
  ClearLog();
  EXPECT_EQ(SetFocus(a), nullptr);
  EXPECT_EQ(GetFocus(), b);
}

TEST_F(MsgSeq, ClicksWithAndWithoutDoubleClickClass) {
  PlatformTest_UseManualClock();
  struct Case {
    const char* cls;
    UINT second_down;
  } cases[] = {{"LogDbl", WM_LBUTTONDBLCLK}, {"LogWnd", WM_LBUTTONDOWN}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.cls);
    HWND w = MakeTop(c.cls, WS_POPUP | WS_VISIBLE, 100, 100, 200, 100);
    PlatformTest_RunUntilIdle();
    ClearLog();
    for (int i = 0; i < 2; ++i) {
      PlatformTest_MouseDown(150, 130);
      PlatformTest_RunUntilIdle();
      PlatformTest_AdvanceClock(50);
      PlatformTest_MouseUp(150, 130);
      PlatformTest_RunUntilIdle();
      PlatformTest_AdvanceClock(50);
    }
    EXPECT_TRUE(Match({{0, WM_NCHITTEST},
                       {0, WM_SETCURSOR, (WPARAM)w},
                       {0, WM_LBUTTONDOWN, MK_LBUTTON},
                       {0, WM_NCHITTEST},
                       {0, WM_SETCURSOR},
                       {0, WM_LBUTTONUP, 0},
                       {0, WM_NCHITTEST},
                       {0, WM_SETCURSOR},
                       {0, c.second_down, MK_LBUTTON},
                       {0, WM_NCHITTEST},
                       {0, WM_SETCURSOR},
                       {0, WM_LBUTTONUP, 0}},
                      {w}));
    for (auto& e : Log())
      if (e.msg == WM_LBUTTONDOWN) {
        EXPECT_EQ(GET_X_LPARAM(e.lp), 50);
        EXPECT_EQ(GET_Y_LPARAM(e.lp), 30);
      }
    // Too slow for a double click.
    ClearLog();
    PlatformTest_Click(150, 130);
    PlatformTest_AdvanceClock(GetDoubleClickTime() + 1);
    PlatformTest_Click(150, 130);
    PlatformTest_RunUntilIdle();
    int downs = 0;
    for (auto& e : Log()) downs += e.msg == WM_LBUTTONDOWN;
    EXPECT_EQ(downs, 2);
    DestroyWindow(w);
  }
}

TEST_F(MsgSeq, ClickActivatesInactiveWindow) {
  HWND a = MakeTop("LogWnd", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
  HWND b = MakeTop("LogWnd", WS_POPUP | WS_VISIBLE, 200, 0, 100, 100);
  EXPECT_EQ(GetActiveWindow(), b);
  PlatformTest_RunUntilIdle();
  ClearLog();
  PlatformTest_MouseDown(10, 10);
  PlatformTest_RunUntilIdle();
  EXPECT_TRUE(Match({{0, WM_NCHITTEST},
                     {0, WM_MOUSEACTIVATE, (WPARAM)a},
                     {1, WM_NCACTIVATE, FALSE},
                     {1, WM_ACTIVATE, WA_INACTIVE},
                     {0, WM_NCACTIVATE, TRUE},
                     {0, WM_ACTIVATE, WA_CLICKACTIVE},
                     {1, WM_KILLFOCUS, (WPARAM)a},
                     {0, WM_SETFOCUS, (WPARAM)b},
                     {0, WM_SETCURSOR},
                     {0, WM_LBUTTONDOWN}},
                    {a, b}));
  PlatformTest_MouseUp(10, 10);
  EXPECT_EQ(GetActiveWindow(), a);
  EXPECT_EQ(GetWindow(GetDesktopWindow(), GW_CHILD), a);
}

// Each message of a mouse action, with its parameters, as "window message
// wParam lParam" (windows by their index, points as x,y): the routing of a
// press and release through hit testing, WM_SETCURSOR, activation, capture,
// leave tracking, double clicks and disabled windows.
std::vector<std::string> Exact(const std::vector<HWND>& windows) {
  auto window = [&](uintptr_t h) {
    for (size_t i = 0; i < windows.size(); ++i)
      if ((uintptr_t)windows[i] == h) return "w" + std::to_string(i);
    return std::string();
  };
  std::vector<std::string> out;
  for (const Entry& e : Log()) {
    if (IsNoise(e.msg)) continue;
    std::string wp = window(e.wp), lp = window((uintptr_t)e.lp);
    if (wp.empty()) wp = std::to_string(e.wp);
    if (lp.empty()) lp = std::to_string((short)LOWORD(e.lp)) + "," + std::to_string((short)HIWORD(e.lp));
    out.push_back(window((uintptr_t)e.hwnd) + " " + Name(e.msg) + " " + wp + " " + lp);
  }
  return out;
}

// The lines Exact gives for a plain press and release at screen point s
// (client point c) over window w: hit test, WM_SETCURSOR asked of w and then
// of each window in `up`, the button message (`down` for the press).
std::vector<std::string> PlainClick(const std::string& w, const std::vector<std::string>& up, POINT s, POINT c,
                                    const std::string& down = "WM_LBUTTONDOWN") {
  const std::string at = std::to_string(s.x) + "," + std::to_string(s.y);
  const std::string in = std::to_string(c.x) + "," + std::to_string(c.y);
  std::vector<std::string> out;
  for (int button : {WM_LBUTTONDOWN, WM_LBUTTONUP}) {
    out.push_back(w + " WM_NCHITTEST 0 " + at);
    const std::string cursor = " WM_SETCURSOR " + w + " 1," + std::to_string(button);
    out.push_back(w + cursor);
    for (const std::string& asked : up) out.push_back(asked + cursor);
    out.push_back(w + " " + (button == WM_LBUTTONDOWN ? down + " 1 " : std::string("WM_LBUTTONUP 0 ")) + in);
  }
  return out;
}

// One click's lines after another's.
std::vector<std::string> Then(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(MsgSeq, MouseRoutingTable) {
  PlatformTest_UseManualClock();
  // w0 a popup at (100,100) 300x200; w1 its child at client (10,10) 100x50;
  // w2 a bordered child at (150,10) 100x50; w3 a second popup at (500,100).
  struct Case {
    const char* name;
    const char* child_cls;
    void (*setup)(const std::vector<HWND>& w);
    std::vector<POINT> clicks;  // a press and a release at each
    std::vector<std::string> expected;
  } cases[] = {
      {"click on a child", "LogWnd", nullptr, {{130, 120}}, PlainClick("w1", {"w0"}, {130, 120}, {20, 10})},
      {"double click", "LogDbl", nullptr, {{130, 120}, {131, 121}},
       Then(PlainClick("w1", {"w0"}, {130, 120}, {20, 10}),
            PlainClick("w1", {"w0"}, {131, 121}, {21, 11}, "WM_LBUTTONDBLCLK"))},
      {"two clicks without CS_DBLCLKS", "LogWnd", nullptr, {{130, 120}, {131, 121}},
       Then(PlainClick("w1", {"w0"}, {130, 120}, {20, 10}), PlainClick("w1", {"w0"}, {131, 121}, {21, 11}))},
      {"disabled child: the parent", "LogWnd", [](const std::vector<HWND>& w) { EnableWindow(w[1], FALSE); },
       {{130, 120}}, PlainClick("w0", {}, {130, 120}, {30, 20})},
      {"disabled top-level", "LogWnd", [](const std::vector<HWND>& w) { EnableWindow(w[0], FALSE); },
       {{130, 120}}, PlainClick("w1", {"w0"}, {130, 120}, {20, 10})},
      {"captured by a sibling", "LogWnd", [](const std::vector<HWND>& w) { SetCapture(w[2]); }, {{130, 120}}, {
        "w2 WM_LBUTTONDOWN 1 -121,9",
        "w2 WM_LBUTTONUP 0 -121,9",
       }},
      {"captured by a disabled window", "LogWnd",
       [](const std::vector<HWND>& w) {
         SetCapture(w[1]);
         EnableWindow(w[1], FALSE);
       },
       {{130, 120}}, PlainClick("w0", {}, {130, 120}, {30, 20})},
      {"border of a child", "LogWnd", nullptr, {{250, 130}}, {
        "w2 WM_NCHITTEST 0 250,130",
        "w2 WM_SETCURSOR w2 18,513",
        "w0 WM_SETCURSOR w2 18,513",
        "w2 WM_NCLBUTTONDOWN 18 250,130",
        "w2 WM_NCHITTEST 0 250,130",
        "w2 WM_SETCURSOR w2 18,514",
        "w0 WM_SETCURSOR w2 18,514",
        "w2 0x00a2 18 250,130",
       }},
      {"leaving a tracked window", "LogWnd",
       [](const std::vector<HWND>& w) {
         PlatformTest_MouseMove(300, 130);
         PlatformTest_RunUntilIdle();
         TRACKMOUSEEVENT tme{sizeof(tme), TME_LEAVE, w[2], 0};
         TrackMouseEvent(&tme);
       },
       {{130, 120}}, {
        "w1 WM_NCHITTEST 0 130,120",
        "w1 WM_SETCURSOR w1 1,513",
        "w0 WM_SETCURSOR w1 1,513",
        "w2 WM_MOUSELEAVE 0 0,0",
        "w1 WM_LBUTTONDOWN 1 20,10",
        "w1 WM_NCHITTEST 0 130,120",
        "w1 WM_SETCURSOR w1 1,514",
        "w0 WM_SETCURSOR w1 1,514",
        "w1 WM_LBUTTONUP 0 20,10",
       }},
      {"inactive top-level", "LogWnd", [](const std::vector<HWND>& w) { SetActiveWindow(w[3]); }, {{130, 120}}, {
        "w1 WM_NCHITTEST 0 130,120",
        "w1 WM_MOUSEACTIVATE w0 1,513",
        "w0 WM_MOUSEACTIVATE w0 1,513",
        "w3 WM_NCACTIVATE 0 w0",
        "w3 WM_ACTIVATE 0 w0",
        "w0 WM_NCACTIVATE 1 w3",
        "w0 WM_ACTIVATE 2 w3",
        "w3 WM_KILLFOCUS w0 0,0",
        "w0 WM_SETFOCUS w3 0,0",
        "w1 WM_SETCURSOR w1 1,513",
        "w0 WM_SETCURSOR w1 1,513",
        "w1 WM_LBUTTONDOWN 1 20,10",
        "w1 WM_NCHITTEST 0 130,120",
        "w1 WM_SETCURSOR w1 1,514",
        "w0 WM_SETCURSOR w1 1,514",
        "w1 WM_LBUTTONUP 0 20,10",
       }},
      {"outside every window", "LogWnd", nullptr, {{1000, 900}}, {}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<HWND> w;
    w.push_back(MakeTop("LogWnd", WS_POPUP | WS_VISIBLE, 100, 100, 300, 200));
    w.push_back(MakeChild(w[0], WS_VISIBLE, 10, 10, 100, 50, 1, c.child_cls));
    w.push_back(MakeChild(w[0], WS_VISIBLE | WS_BORDER, 150, 10, 100, 50, 2));
    w.push_back(MakeTop("LogWnd", WS_POPUP | WS_VISIBLE, 500, 100, 100, 100));
    SetActiveWindow(w[0]);
    PlatformTest_MouseMove(5, 5);
    if (c.setup) c.setup(w);
    PlatformTest_RunUntilIdle();
    ClearLog();
    for (POINT p : c.clicks) {
      PlatformTest_MouseDown(p.x, p.y);
      PlatformTest_RunUntilIdle();
      PlatformTest_AdvanceClock(50);
      PlatformTest_MouseUp(p.x, p.y);
      PlatformTest_RunUntilIdle();
      PlatformTest_AdvanceClock(50);
    }
    const std::vector<std::string> got = Exact(w);
    EXPECT_EQ(got, c.expected);
    ReleaseCapture();
    for (HWND h : w) DestroyWindow(h);
    PlatformTest_RunUntilIdle();
    PlatformTest_AdvanceClock(1000);
  }
}

TEST_F(MsgSeq, CaptureChanges) {
  HWND a = MakeTop("LogWnd", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
  HWND b = MakeTop("LogWnd", WS_POPUP | WS_VISIBLE, 200, 0, 100, 100);
  PlatformTest_RunUntilIdle();
  ClearLog();
  EXPECT_EQ(SetCapture(a), nullptr);
  EXPECT_EQ(SetCapture(b), a);
  // While b holds the capture, the mouse over a goes to b in b's client coordinates.
  PlatformTest_MouseMove(50, 50);
  PlatformTest_RunUntilIdle();
  ReleaseCapture();
  EXPECT_TRUE(Match({{0, WM_CAPTURECHANGED, 0}, {1, WM_MOUSEMOVE}, {1, WM_CAPTURECHANGED, 0}}, {a, b}));
  EXPECT_EQ(Log()[0].lp, (LPARAM)b);
  EXPECT_EQ(GET_X_LPARAM(Log()[1].lp), -150);
  EXPECT_EQ(Log()[2].lp, 0);
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(MsgSeq, TrackMouseEventLeaveAndHover) {
  PlatformTest_UseManualClock();
  HWND a = MakeTop("LogWnd", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
  HWND b = MakeTop("LogWnd", WS_POPUP | WS_VISIBLE, 100, 0, 100, 100);
  PlatformTest_MouseMove(50, 50);
  PlatformTest_RunUntilIdle();
  TRACKMOUSEEVENT tme{sizeof(tme), TME_LEAVE, a, 0};
  ASSERT_TRUE(TrackMouseEvent(&tme));
  ClearLog();
  PlatformTest_MouseMove(150, 50);
  PlatformTest_RunUntilIdle();
  EXPECT_TRUE(Match({{1, WM_NCHITTEST}, {1, WM_SETCURSOR}, {0, WM_MOUSELEAVE}, {1, WM_MOUSEMOVE}}, {a, b}));
  // Leave is reported once; tracking ends with it.
  ClearLog();
  PlatformTest_MouseMove(50, 50);
  PlatformTest_MouseMove(150, 50);
  PlatformTest_RunUntilIdle();
  for (auto& e : Log()) EXPECT_NE(e.msg, (UINT)WM_MOUSELEAVE);
  // Cancelled tracking reports nothing.
  PlatformTest_MouseMove(50, 50);
  ASSERT_TRUE(TrackMouseEvent(&tme));
  tme.dwFlags = TME_LEAVE | TME_CANCEL;
  ASSERT_TRUE(TrackMouseEvent(&tme));
  ClearLog();
  PlatformTest_MouseMove(150, 50);
  PlatformTest_RunUntilIdle();
  for (auto& e : Log()) EXPECT_NE(e.msg, (UINT)WM_MOUSELEAVE);
  // Hover after the hover time with the mouse still.
  PlatformTest_MouseMove(150, 50);
  PlatformTest_RunUntilIdle();
  TRACKMOUSEEVENT hover{sizeof(hover), TME_HOVER, b, 100};
  ASSERT_TRUE(TrackMouseEvent(&hover));
  ClearLog();
  PlatformTest_AdvanceAndRun(99);
  EXPECT_TRUE(Match({}, {a, b}));
  PlatformTest_AdvanceAndRun(1);
  EXPECT_TRUE(Match({{1, WM_MOUSEHOVER}}, {a, b}));
  EXPECT_EQ(GET_X_LPARAM(Log()[0].lp), 50);
}

// The pointer leaving the screen for another program's window (the SDL
// screen's window on X) ends the tracking as a move onto no window of ours
// does: the leave comes, a hover on the way does not.
TEST_F(MsgSeq, ThePointerLeavingTheScreenEndsMouseTracking) {
  PlatformTest_UseManualClock();
  HWND a = MakeTop("LogWnd", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
  struct Case {
    const char* name;
    DWORD flags;
    std::vector<Expect> expected;
  } cases[] = {
      {"leave", TME_LEAVE, {{0, WM_MOUSELEAVE}}},
      {"hover", TME_HOVER, {}},
      {"leave and hover", TME_LEAVE | TME_HOVER, {{0, WM_MOUSELEAVE}}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    PlatformTest_MouseMove(50, 50);
    PlatformTest_RunUntilIdle();
    TRACKMOUSEEVENT tme{sizeof(tme), c.flags, a, 100};
    ASSERT_TRUE(TrackMouseEvent(&tme));
    ClearLog();
    PlatformTest_MouseLeavesScreen();
    PlatformTest_AdvanceAndRun(200);
    EXPECT_TRUE(Match(c.expected, {a}));
    TRACKMOUSEEVENT query{sizeof(query), TME_QUERY, nullptr, 0};
    ASSERT_TRUE(TrackMouseEvent(&query));
    EXPECT_EQ(nullptr, query.hwndTrack);
  }
}

// A top-level window's minimising hides the windows it owns (told with
// WM_SHOWWINDOW FALSE, SW_PARENTCLOSING, before it goes) and its restore
// shows them again (TRUE, SW_PARENTOPENING) without activating them; one
// hidden or shown on its own meanwhile stays as it was made.
TEST_F(MsgSeq, OwnedWindowsGoWithTheirOwnersMinimisingAndComeBackWithItsRestore) {
  HWND owner = MakeTop("LogWnd", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200);
  auto owned = [&](DWORD style) {
    return CreateWindowExA(0, "LogWnd", "", WS_POPUP | style, 120, 120, 50, 20, owner, nullptr, nullptr, nullptr);
  };
  HWND shown = owned(WS_VISIBLE), hidden = owned(0), hiddenMeanwhile = owned(WS_VISIBLE),
       shownMeanwhile = owned(WS_VISIBLE);
  HWND other = MakeTop("LogWnd", WS_POPUP | WS_VISIBLE, 0, 0, 50, 20);
  SetActiveWindow(owner);
  PlatformTest_RunUntilIdle();
  const std::vector<HWND> all = {owner, shown, hidden, hiddenMeanwhile, shownMeanwhile, other};
  // (window, shown, why) of the WM_SHOWWINDOW messages logged for an owner's
  // change, in order (each followed by the window's own hide or show).
  auto showMessages = [&] {
    std::vector<std::tuple<HWND, WPARAM, LPARAM>> r;
    for (const Entry& e : Log())
      if (e.msg == WM_SHOWWINDOW && e.lp) r.emplace_back(e.hwnd, e.wp, e.lp);
    return r;
  };
  using Shows = std::vector<std::tuple<HWND, WPARAM, LPARAM>>;
  ClearLog();
  ShowWindow(owner, SW_MINIMIZE);
  ASSERT_TRUE(IsIconic(owner));
  Shows closing = showMessages();
  std::sort(closing.begin(), closing.end());
  Shows expected = {{shown, FALSE, SW_PARENTCLOSING},
                    {hiddenMeanwhile, FALSE, SW_PARENTCLOSING},
                    {shownMeanwhile, FALSE, SW_PARENTCLOSING}};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(expected, closing);
  // Told before the owner goes.
  size_t lastTold = 0, ownerMoves = Log().size();
  for (size_t i = 0; i < Log().size(); ++i) {
    if (Log()[i].msg == WM_SHOWWINDOW && Log()[i].lp) lastTold = i;
    if (Log()[i].hwnd == owner && Log()[i].msg == WM_WINDOWPOSCHANGING) ownerMoves = std::min(ownerMoves, i);
  }
  EXPECT_LT(lastTold, ownerMoves);
  for (HWND h : {shown, hidden, hiddenMeanwhile, shownMeanwhile}) EXPECT_FALSE(IsWindowVisible(h));
  EXPECT_TRUE(IsWindowVisible(other));
  ShowWindow(hiddenMeanwhile, SW_HIDE);
  ShowWindow(shownMeanwhile, SW_SHOWNOACTIVATE);
  ClearLog();
  ShowWindow(owner, SW_RESTORE);
  EXPECT_EQ(Shows({{shown, TRUE, SW_PARENTOPENING}}), showMessages());
  EXPECT_TRUE(IsWindowVisible(shown));
  EXPECT_FALSE(IsWindowVisible(hidden));
  EXPECT_FALSE(IsWindowVisible(hiddenMeanwhile));
  EXPECT_TRUE(IsWindowVisible(shownMeanwhile));
  EXPECT_EQ(owner, GetActiveWindow());
  for (HWND h : all) DestroyWindow(h);
}

// A modal loop run from a WM_TIMER handler keeps posted messages and timers flowing.
int g_depth = 0, g_nested_timers = 0;
bool g_done = false;
LRESULT TimerModal(HWND hwnd, UINT msg, WPARAM, LPARAM, bool* handled) {
  if (msg == WM_USER + 1) {
    g_done = true;
    *handled = true;
    return 0;
  }
  if (msg != WM_TIMER) return 0;
  *handled = true;
  if (g_depth > 0) {
    ++g_nested_timers;
    return 0;
  }
  ++g_depth;
  PostMessage(hwnd, WM_USER, 0, 0);
  g_done = false;
  MSG m;
  while (!g_done) {
    if (!PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (g_nested_timers >= 3) PostMessage(hwnd, WM_USER + 1, 0, 0);
      else PlatformTest_AdvanceClock(50);
      continue;
    }
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
  --g_depth;
  return 0;
}

TEST_F(MsgSeq, ModalLoopFromTimer) {
  PlatformTest_UseManualClock();
  HWND w = MakeTop("LogWnd", WS_POPUP, 0, 0, 10, 10);
  SetOverride(TimerModal);
  g_depth = g_nested_timers = 0;
  SetTimer(w, 1, 50, nullptr);
  ClearLog();
  PlatformTest_AdvanceAndRun(50);
  EXPECT_TRUE(Match({{0, WM_TIMER, 1},
                     {0, WM_USER},
                     {0, WM_TIMER, 1},
                     {0, WM_TIMER, 1},
                     {0, WM_TIMER, 1},
                     {0, WM_USER + 1}},
                    {w}));
  KillTimer(w, 1);
}

TEST_F(MsgSeq, EnableWindowSendsEnable) {
  HWND w = MakeTop("LogWnd", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10);
  ClearLog();
  EXPECT_FALSE(EnableWindow(w, FALSE));
  EXPECT_TRUE(EnableWindow(w, FALSE));  // already disabled: nothing sent
  EXPECT_TRUE(EnableWindow(w, TRUE));
  std::vector<Entry> got;
  for (auto& e : Log())
    if (e.msg == WM_ENABLE) got.push_back(e);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].wp, (WPARAM)FALSE);
  EXPECT_EQ(got[1].wp, (WPARAM)TRUE);
  EXPECT_EQ(GetFocus(), nullptr);  // disabling drops the focus
}

TEST_F(MsgSeq, RecorderHookSeesSentAndPosted) {
  HWND w = MakeTop("LogWnd", WS_POPUP, 0, 0, 10, 10);
  PlatformTest_RecordMessages(w, TRUE);
  SendMessage(w, WM_USER, 1, 2);
  PostMessage(w, WM_USER + 1, 3, 4);
  PlatformTest_RunUntilIdle();
  auto got = PlatformTest_TakeMessages();
  PlatformTest_RecordMessages(w, FALSE);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].message, (UINT)WM_USER);
  EXPECT_EQ(got[1].message, (UINT)WM_USER + 1);
  EXPECT_EQ(got[1].lParam, 4);
}

}  // namespace

// The menu bar in a window's frame and the system menu behind the caption
// icon: the room the bar takes from the client area, hit testing, and tables
// of the messages the window sees while the mouse and the keyboard go
// through them (driven from the menu loop's idle hook); a picture of a frame
// with its File menu open, headless and on the SDL screen under Xvfb,
// compared with the reference beside this file (VELMORA_UPDATE_REFERENCE=1
// writes it from the headless run).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <ostream>
#include <vector>

#include "PictureCompare.h"
#include "platform_test.h"
#include "test_util.h"
#include "windows.h"

namespace {

struct Ev {
  UINT msg;
  LONG_PTR a = 0;
  LONG_PTR b = 0;
  bool operator==(const Ev& o) const { return msg == o.msg && a == o.a && b == o.b; }
};

std::ostream& operator<<(std::ostream& os, const Ev& e) {
  return os << "{" << usertest::Name(e.msg) << ", 0x" << std::hex << e.a << ", 0x" << e.b << std::dec << "}";
}

std::vector<Ev> g_log;
HMENU g_bar = nullptr, g_sys = nullptr;

// Which menu a message names: 1 the bar, 2 the system menu, else its position in the bar.
LONG_PTR Which(HMENU m) {
  if (m == g_bar) return 1;
  if (m == g_sys) return 2;
  for (int i = 0; g_bar && i < GetMenuItemCount(g_bar); ++i)
    if (GetSubMenu(g_bar, i) == m) return 0x10 + i;
  return 0;
}

LRESULT CALLBACK FrameProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  switch (m) {
    case WM_ENTERMENULOOP:
    case WM_EXITMENULOOP: g_log.push_back({m, (LONG_PTR)wp}); break;
    case WM_INITMENU: g_log.push_back({m, Which((HMENU)wp)}); break;
    case WM_INITMENUPOPUP: g_log.push_back({m, Which((HMENU)wp), (LONG_PTR)lp}); break;
    case WM_UNINITMENUPOPUP: g_log.push_back({m, Which((HMENU)wp)}); break;
    case WM_MENUSELECT:
      // item, and the flags without MF_MOUSESELECT (which depends on how the item was reached)
      g_log.push_back({m, LOWORD(wp), HIWORD(wp) == 0xFFFF ? 0xFFFF : (HIWORD(wp) & ~MF_MOUSESELECT)});
      break;
    case WM_COMMAND: g_log.push_back({m, LOWORD(wp)}); break;
    case WM_SYSCOMMAND: g_log.push_back({m, (LONG_PTR)wp}); break;
    case WM_MENUCHAR:
      g_log.push_back({m, LOWORD(wp)});
      if (LOWORD(wp) == '1') return MAKELRESULT(1, MNC_EXECUTE);  // the program's own key for Edit
      break;
  }
  return DefWindowProcA(h, m, wp, lp);
}

void Press(UINT vk) {
  PlatformTest_Key(vk, TRUE);
  PlatformTest_Key(vk, FALSE);
}

void ClickAt(const RECT& r) {
  int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
  PlatformTest_MouseMove(x, y);
  PlatformTest_MouseDown(x, y);
  PlatformTest_MouseUp(x, y);
}

class MenuBar : public ::testing::Test {
 protected:
  HWND frame = nullptr;
  void SetUp() override {
    PlatformTest_UseHeadlessDisplay();
    static bool reg = false;
    if (!reg) {
      reg = true;
      WNDCLASSA wc{};
      wc.lpfnWndProc = FrameProc;
      wc.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
      wc.lpszClassName = "MenuFrame";
      RegisterClassA(&wc);
      wc.style = CS_DBLCLKS;
      wc.lpszClassName = "MenuFrameDbl";
      RegisterClassA(&wc);
    }
    g_bar = MakeBar();
    frame = CreateWindowExA(0, "MenuFrame", "Velmora", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 400, 300, nullptr,
                            g_bar, nullptr, nullptr);
    ASSERT_TRUE(frame);
    g_sys = GetSystemMenu(frame, FALSE);
    PlatformTest_MouseMove(1270, 1010);
    PlatformTest_RunUntilIdle();
    g_log.clear();
  }
  void TearDown() override {
    PlatformTest_SetMenuIdleHook(nullptr);
    if (IsWindow(frame)) DestroyWindow(frame);
    PlatformTest_RunUntilIdle();
    g_bar = g_sys = nullptr;
    g_log.clear();
  }
  static HMENU MakeBar() {
    HMENU bar = CreateMenu();
    HMENU file = CreatePopupMenu();
    AppendMenuA(file, MF_STRING, 101, "&Open");
    AppendMenuA(file, MF_STRING | MF_GRAYED, 102, "&Save");
    AppendMenuA(file, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(file, MF_STRING, 103, "E&xit");
    HMENU edit = CreatePopupMenu();
    AppendMenuA(edit, MF_STRING, 201, "&Copy");
    AppendMenuA(edit, MF_STRING, 202, "&Paste");
    HMENU view = CreatePopupMenu();
    AppendMenuA(view, MF_STRING, 301, "&Zoom");
    AppendMenuA(bar, MF_POPUP, (UINT_PTR)file, "&File");
    AppendMenuA(bar, MF_POPUP, (UINT_PTR)edit, "&Edit");
    AppendMenuA(bar, MF_POPUP | MF_GRAYED, (UINT_PTR)view, "&View");
    AppendMenuA(bar, MF_STRING, 401, "&Help");
    return bar;
  }
  RECT Title(int pos) {
    RECT r{};
    EXPECT_TRUE(GetMenuItemRect(frame, g_bar, pos, &r));
    return r;
  }
  static RECT Item(HMENU popup, int pos) {
    RECT r{};
    EXPECT_TRUE(GetMenuItemRect(nullptr, popup, pos, &r));
    return r;
  }
  // Runs start(), then each step from the menu loop's idle hook (a step
  // that queues no input must end the menu); the menu is ended if the steps
  // leave it open.
  int Drive(const std::function<void()>& start, std::vector<std::function<void()>> steps) {
    size_t next = 0;
    int idle = 0;
    PlatformTest_SetMenuIdleHook([&] {
      ++idle;
      if (next < steps.size())
        steps[next++]();
      else
        EndMenu();
    });
    start();
    PlatformTest_RunUntilIdle();
    PlatformTest_SetMenuIdleHook(nullptr);
    PlatformTest_RunUntilIdle();
    return idle;
  }
};

constexpr LONG_PTR kPopupHilite = MF_POPUP | MF_HILITE;

TEST_F(MenuBar, TakesItsRoomFromTheClientAreaAndHitTests) {
  RECT wr, cr;
  GetWindowRect(frame, &wr);
  GetClientRect(frame, &cr);
  RECT adj{0, 0, cr.right, cr.bottom};
  AdjustWindowRect(&adj, WS_OVERLAPPEDWINDOW, TRUE);  // what a program sizing its frame expects
  EXPECT_EQ(wr.right - wr.left, adj.right - adj.left);
  EXPECT_EQ(wr.bottom - wr.top, adj.bottom - adj.top);
  EXPECT_EQ(g_bar, GetMenu(frame));

  // Hit tests: the titles are HTMENU, the caption icon HTSYSMENU.
  RECT file = Title(0), help = Title(3);
  EXPECT_LT(file.right, help.left);
  EXPECT_EQ(HTMENU, SendMessageA(frame, WM_NCHITTEST, 0, MAKELPARAM(file.left + 3, file.top + 3)));
  EXPECT_EQ(HTMENU, SendMessageA(frame, WM_NCHITTEST, 0, MAKELPARAM(wr.right - 20, file.top + 3)));  // empty part
  POINT origin{0, 0};
  ClientToScreen(frame, &origin);
  EXPECT_EQ(file.bottom, origin.y);
  EXPECT_EQ(HTSYSMENU, SendMessageA(frame, WM_NCHITTEST, 0, MAKELPARAM(wr.left + 8, wr.top + 8)));
  EXPECT_EQ(HTCAPTION, SendMessageA(frame, WM_NCHITTEST, 0, MAKELPARAM(wr.left + 100, wr.top + 8)));
  EXPECT_EQ(0, MenuItemFromPoint(frame, g_bar, POINT{file.left + 2, file.top + 2}));
  EXPECT_EQ(3, MenuItemFromPoint(frame, g_bar, POINT{help.left + 2, help.top + 2}));
  EXPECT_EQ(-1, MenuItemFromPoint(frame, g_bar, POINT{wr.right - 20, file.top + 2}));

  // SetMenu(NULL) gives the room back, SetMenu takes it again.
  int height = cr.bottom;
  EXPECT_TRUE(SetMenu(frame, nullptr));
  GetClientRect(frame, &cr);
  EXPECT_EQ(height + GetSystemMetrics(SM_CYMENU), cr.bottom);
  EXPECT_EQ(HTCAPTION, SendMessageA(frame, WM_NCHITTEST, 0, MAKELPARAM(wr.left + 100, wr.top + 8)));
  PlatformTest_RunUntilIdle();
  EXPECT_EQ(GetSysColor(COLOR_WINDOW), PlatformTest_ScreenPixel(file.right + 1, file.top + 2));  // client now
  EXPECT_TRUE(SetMenu(frame, g_bar));
  GetClientRect(frame, &cr);
  EXPECT_EQ(height, cr.bottom);
  PlatformTest_RunUntilIdle();  // the frame is drawn again with the bar
  EXPECT_EQ(GetSysColor(COLOR_MENU), PlatformTest_ScreenPixel(file.right + 1, file.top + 2));
  EXPECT_EQ(GetSysColor(COLOR_WINDOW), PlatformTest_ScreenPixel(file.right + 1, file.bottom + 2));

  // A title that does not fit on the row wraps into a second one, once
  // DrawMenuBar tells the frame; the client area gives the row its room.
  AppendMenuA(g_bar, MF_STRING, 402, "A much longer title than fits in the rest of the row");
  DrawMenuBar(frame);
  GetClientRect(frame, &cr);
  EXPECT_EQ(height - GetSystemMetrics(SM_CYMENU), cr.bottom);
  EXPECT_EQ(Title(0).top, Title(3).top);
  EXPECT_EQ(Title(3).bottom, Title(4).top);
  EXPECT_EQ(HTMENU, SendMessageA(frame, WM_NCHITTEST, 0, MAKELPARAM(Title(4).left + 2, Title(4).top + 2)));
  DeleteMenu(g_bar, 402, MF_BYCOMMAND);
  DrawMenuBar(frame);
  GetClientRect(frame, &cr);
  EXPECT_EQ(height, cr.bottom);

  // A child window has no menu bar: its hMenu is its id.
  HWND child = CreateWindowExA(0, "MenuFrame", "", WS_CHILD, 0, 0, 10, 10, frame, (HMENU)7, nullptr, nullptr);
  EXPECT_EQ(nullptr, GetMenu(child));
  EXPECT_EQ(7, GetDlgCtrlID(child));

  // The bar goes with its window.
  DestroyWindow(frame);
  EXPECT_FALSE(IsMenu(g_bar));
}

TEST_F(MenuBar, MouseThroughTheBarMessageTables) {
  HMENU file = GetSubMenu(g_bar, 0), edit = GetSubMenu(g_bar, 1);
  struct Case {
    const char* name;
    std::function<void()> start;
    std::vector<std::function<void()>> steps;
    std::vector<Ev> expected;
  };
  Case cases[] = {
      {"click a title, then an item",
       [&] { ClickAt(Title(0)); },
       {[&] { ClickAt(Item(file, 0)); }},
       {{WM_SYSCOMMAND, SC_MOUSEMENU + HTMENU},
        {WM_ENTERMENULOOP, 0},
        {WM_INITMENU, 1},
        {WM_MENUSELECT, 0, kPopupHilite},
        {WM_INITMENUPOPUP, 0x10, 0},
        {WM_MENUSELECT, 101, MF_HILITE},
        {WM_UNINITMENUPOPUP, 0x10},
        {WM_MENUSELECT, 0, 0xFFFF},
        {WM_EXITMENULOOP, 0},
        {WM_COMMAND, 101}}},
      {"moving across the bar switches popups",
       [&] { ClickAt(Title(0)); },
       {[&] {
          RECT e = Title(1);
          PlatformTest_MouseMove(e.left + 3, e.top + 3);
        },
        [&] { ClickAt(Item(edit, 1)); }},
       {{WM_SYSCOMMAND, SC_MOUSEMENU + HTMENU},
        {WM_ENTERMENULOOP, 0},
        {WM_INITMENU, 1},
        {WM_MENUSELECT, 0, kPopupHilite},
        {WM_INITMENUPOPUP, 0x10, 0},
        {WM_UNINITMENUPOPUP, 0x10},
        {WM_MENUSELECT, 1, kPopupHilite},
        {WM_INITMENUPOPUP, 0x11, 1},
        {WM_MENUSELECT, 202, MF_HILITE},
        {WM_UNINITMENUPOPUP, 0x11},
        {WM_MENUSELECT, 0, 0xFFFF},
        {WM_EXITMENULOOP, 0},
        {WM_COMMAND, 202}}},
      {"a grayed item does nothing; a second click on the open title closes",
       [&] { ClickAt(Title(0)); },
       {[&] { ClickAt(Item(file, 1)); }, [&] { ClickAt(Title(0)); }},
       {{WM_SYSCOMMAND, SC_MOUSEMENU + HTMENU},
        {WM_ENTERMENULOOP, 0},
        {WM_INITMENU, 1},
        {WM_MENUSELECT, 0, kPopupHilite},
        {WM_INITMENUPOPUP, 0x10, 0},
        {WM_MENUSELECT, 102, MF_HILITE | MF_GRAYED},
        {WM_UNINITMENUPOPUP, 0x10},
        {WM_MENUSELECT, 0, 0xFFFF},
        {WM_EXITMENULOOP, 0}}},
      {"a grayed title opens nothing; a command title is chosen on the bar",
       [&] { ClickAt(Title(2)); },
       {[&] { ClickAt(Title(3)); }},
       {{WM_SYSCOMMAND, SC_MOUSEMENU + HTMENU},
        {WM_ENTERMENULOOP, 0},
        {WM_INITMENU, 1},
        {WM_MENUSELECT, 2, kPopupHilite | MF_GRAYED},
        {WM_MENUSELECT, 401, MF_HILITE},
        {WM_MENUSELECT, 0, 0xFFFF},
        {WM_EXITMENULOOP, 0},
        {WM_COMMAND, 401}}},
      {"a click outside closes without a command",
       [&] { ClickAt(Title(1)); },
       {[&] { PlatformTest_Click(5, 1000); }},
       {{WM_SYSCOMMAND, SC_MOUSEMENU + HTMENU},
        {WM_ENTERMENULOOP, 0},
        {WM_INITMENU, 1},
        {WM_MENUSELECT, 1, kPopupHilite},
        {WM_INITMENUPOPUP, 0x11, 1},
        {WM_UNINITMENUPOPUP, 0x11},
        {WM_MENUSELECT, 0, 0xFFFF},
        {WM_EXITMENULOOP, 0}}},
  };
  for (Case& c : cases) {
    g_log.clear();
    int idle = Drive(c.start, c.steps);
    EXPECT_EQ(c.expected, g_log) << c.name;
    EXPECT_LE(idle, (int)c.steps.size() + 1) << c.name << ": the menu stayed open";
    EXPECT_EQ(nullptr, PlatformTest_MenuPopupWindow(file));
    EXPECT_EQ(nullptr, PlatformTest_MenuPopupWindow(edit));
    EXPECT_EQ(nullptr, GetCapture());
  }
}

TEST_F(MenuBar, KeyboardThroughTheBarMessageTables) {
  HMENU file = GetSubMenu(g_bar, 0), edit = GetSubMenu(g_bar, 1);
  auto alt = [] { Press(VK_MENU); };
  auto keys = [](std::vector<UINT> vks) {
    return [vks] {
      for (UINT vk : vks) Press(vk);
    };
  };
  struct Case {
    const char* name;
    std::function<void()> start;
    std::vector<std::function<void()>> steps;
    std::vector<Ev> expected;
  };
  Case cases[] = {
      {"Alt selects the first title; right, down opens, enter chooses",
       alt,
       {keys({VK_RIGHT, VK_DOWN, VK_DOWN, VK_RETURN})},
       {{WM_SYSCOMMAND, SC_KEYMENU},
        {WM_ENTERMENULOOP, 0},
        {WM_INITMENU, 1},
        {WM_MENUSELECT, 0, kPopupHilite},
        {WM_MENUSELECT, 1, kPopupHilite},
        {WM_INITMENUPOPUP, 0x11, 1},
        {WM_MENUSELECT, 201, MF_HILITE},
        {WM_MENUSELECT, 202, MF_HILITE},
        {WM_UNINITMENUPOPUP, 0x11},
        {WM_MENUSELECT, 0, 0xFFFF},
        {WM_EXITMENULOOP, 0},
        {WM_COMMAND, 202}}},
      {"F10 then Escape leaves without a command",
       [] { Press(VK_F10); },
       {keys({VK_ESCAPE})},
       {{WM_SYSCOMMAND, SC_KEYMENU},
        {WM_ENTERMENULOOP, 0},
        {WM_INITMENU, 1},
        {WM_MENUSELECT, 0, kPopupHilite},
        {WM_MENUSELECT, 0, 0xFFFF},
        {WM_EXITMENULOOP, 0}}},
      {"Alt+E opens Edit; Escape goes back to the bar, Escape again leaves",
       [] {
         PlatformTest_Key(VK_MENU, TRUE);
         Press('E');
         PlatformTest_Key(VK_MENU, FALSE);
       },
       {keys({VK_ESCAPE}), keys({VK_ESCAPE})},
       {{WM_SYSCOMMAND, SC_KEYMENU + 0},  // replaced below: lParam is the character
        {WM_ENTERMENULOOP, 0},
        {WM_INITMENU, 1},
        {WM_MENUSELECT, 1, kPopupHilite},
        {WM_INITMENUPOPUP, 0x11, 1},
        {WM_MENUSELECT, 201, MF_HILITE},
        {WM_UNINITMENUPOPUP, 0x11},
        {WM_MENUSELECT, 0, 0xFFFF},
        {WM_EXITMENULOOP, 0}}},
      {"WM_MENUCHAR's answer opens the title it names",
       [] {
         PlatformTest_Key(VK_MENU, TRUE);
         Press('1');
         PlatformTest_Key(VK_MENU, FALSE);
       },
       {keys({VK_ESCAPE, VK_ESCAPE})},
       {{WM_SYSCOMMAND, SC_KEYMENU},
        {WM_ENTERMENULOOP, 0},
        {WM_INITMENU, 1},
        {WM_MENUCHAR, '1'},
        {WM_MENUSELECT, 1, kPopupHilite},
        {WM_INITMENUPOPUP, 0x11, 1},
        {WM_MENUSELECT, 201, MF_HILITE},
        {WM_UNINITMENUPOPUP, 0x11},
        {WM_MENUSELECT, 0, 0xFFFF},
        {WM_EXITMENULOOP, 0}}},
      {"left from the first title wraps through the system menu to the last; a popup mnemonic chooses",
       alt,
       {keys({VK_LEFT, VK_LEFT, VK_RIGHT, VK_DOWN}), [] { Press('M'); }},
       {{WM_SYSCOMMAND, SC_KEYMENU},
        {WM_ENTERMENULOOP, 0},
        {WM_INITMENU, 1},
        {WM_MENUSELECT, 0, kPopupHilite},
        {WM_MENUSELECT, 0, kPopupHilite | MF_SYSMENU},
        {WM_MENUSELECT, 401, MF_HILITE},  // Help, a command right on the bar
        {WM_MENUSELECT, 0, kPopupHilite | MF_SYSMENU},
        {WM_INITMENUPOPUP, 2, MAKELPARAM(0, 1)},
        {WM_MENUSELECT, SC_RESTORE, MF_HILITE | MF_GRAYED | MF_SYSMENU},
        {WM_MENUSELECT, SC_MOVE, MF_HILITE | MF_SYSMENU},
        {WM_UNINITMENUPOPUP, 2},
        {WM_MENUSELECT, 0, 0xFFFF},
        {WM_EXITMENULOOP, 0},
        {WM_SYSCOMMAND, SC_MOVE}}},
  };
  for (Case& c : cases) {
    g_log.clear();
    int idle = Drive(c.start, c.steps);
    std::vector<Ev> got = g_log;
    if (!got.empty() && got[0].msg == WM_SYSCOMMAND) got[0].a &= 0xFFF0;
    EXPECT_EQ(c.expected, got) << c.name;
    EXPECT_LE(idle, (int)c.steps.size() + 1) << c.name << ": the menu stayed open";
    EXPECT_EQ(nullptr, PlatformTest_MenuPopupWindow(file));
    EXPECT_EQ(nullptr, PlatformTest_MenuPopupWindow(edit));
  }
}

TEST_F(MenuBar, SystemMenuFromTheCaptionIconAndAltSpace) {
  AppendMenuA(g_sys, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(g_sys, MF_STRING, 0x0010, "&Always on top");
  int added = GetMenuItemCount(g_sys) - 1;
  RECT wr;
  GetWindowRect(frame, &wr);
  RECT icon{wr.left + 6, wr.top + 6, wr.left + 12, wr.top + 12};

  // A click on the icon opens the system menu; choosing the program's own
  // item sends WM_SYSCOMMAND with its id.
  g_log.clear();
  Drive([&] { ClickAt(icon); }, {[&] { ClickAt(Item(g_sys, added)); }});
  std::vector<Ev> want = {{WM_SYSCOMMAND, SC_MOUSEMENU + HTSYSMENU},
                          {WM_ENTERMENULOOP, 0},
                          {WM_INITMENU, 2},
                          {WM_MENUSELECT, 0, kPopupHilite | MF_SYSMENU},
                          {WM_INITMENUPOPUP, 2, MAKELPARAM(0, 1)},
                          {WM_MENUSELECT, 0x0010, MF_HILITE | MF_SYSMENU},
                          {WM_UNINITMENUPOPUP, 2},
                          {WM_MENUSELECT, 0, 0xFFFF},
                          {WM_EXITMENULOOP, 0},
                          {WM_SYSCOMMAND, 0x0010}};
  EXPECT_EQ(want, g_log);
  EXPECT_TRUE(IsWindow(frame));

  // Alt+Space opens it from the keyboard with its first item selected; a
  // disabled Close cannot be chosen.
  EnableMenuItem(g_sys, SC_CLOSE, MF_GRAYED);
  g_log.clear();
  Drive(
      [] {
        PlatformTest_Key(VK_MENU, TRUE);
        Press(VK_SPACE);
        PlatformTest_Key(VK_MENU, FALSE);
      },
      {[] { Press('C'); }, [] { Press(VK_ESCAPE); }, [] { Press(VK_ESCAPE); }});
  ASSERT_GE(g_log.size(), 5u);
  EXPECT_EQ((Ev{WM_SYSCOMMAND, SC_KEYMENU}), (Ev{g_log[0].msg, g_log[0].a & 0xFFF0}));
  EXPECT_EQ((Ev{WM_INITMENU, 2}), g_log[2]);
  EXPECT_EQ((Ev{WM_INITMENUPOPUP, 2, MAKELPARAM(0, 1)}), g_log[4]);
  EXPECT_EQ((Ev{WM_MENUSELECT, SC_RESTORE, MF_HILITE | MF_GRAYED | MF_SYSMENU}), g_log[5]);
  for (const Ev& e : g_log) EXPECT_NE((Ev{WM_SYSCOMMAND, SC_CLOSE}), e);
  EXPECT_TRUE(IsWindow(frame));

  // Maximized, the menu offers Restore and no longer Maximize or Move.
  ShowWindow(frame, SW_MAXIMIZE);
  PlatformTest_RunUntilIdle();
  g_log.clear();
  Drive(
      [] {
        PlatformTest_Key(VK_MENU, TRUE);
        Press(VK_SPACE);
        PlatformTest_Key(VK_MENU, FALSE);
      },
      {[] { Press(VK_ESCAPE); }, [] { Press(VK_ESCAPE); }});
  ASSERT_GE(g_log.size(), 6u);
  EXPECT_EQ((Ev{WM_MENUSELECT, SC_RESTORE, MF_HILITE | MF_SYSMENU}), g_log[5]);
  EXPECT_EQ((UINT)MF_GRAYED, GetMenuState(g_sys, SC_MAXIMIZE, MF_BYCOMMAND) & MF_GRAYED);
  EXPECT_EQ((UINT)MF_GRAYED, GetMenuState(g_sys, SC_MOVE, MF_BYCOMMAND) & MF_GRAYED);
  EXPECT_EQ((UINT)MF_GRAYED, GetMenuState(g_sys, SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED);  // the program's graying stays
  ShowWindow(frame, SW_RESTORE);
  PlatformTest_RunUntilIdle();

  // Enabled again, Alt+Space then C closes the window.
  EnableMenuItem(g_sys, SC_CLOSE, MF_ENABLED);
  Drive(
      [] {
        PlatformTest_Key(VK_MENU, TRUE);
        Press(VK_SPACE);
        PlatformTest_Key(VK_MENU, FALSE);
      },
      {[] { Press('C'); }});
  EXPECT_FALSE(IsWindow(frame));
}

TEST_F(MenuBar, KeysFromAChildWithTheFocusReachTheFramesBar) {
  HWND edit = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE, 10, 10, 100, 20, frame, (HMENU)5, nullptr, nullptr);
  ASSERT_TRUE(edit);
  SetFocus(edit);
  PlatformTest_RunUntilIdle();
  g_log.clear();
  Drive(
      [] {
        PlatformTest_Key(VK_MENU, TRUE);
        Press('F');
        PlatformTest_Key(VK_MENU, FALSE);
      },
      {[] { Press(VK_RETURN); }});
  ASSERT_FALSE(g_log.empty());
  EXPECT_EQ((Ev{WM_COMMAND, 101}), g_log.back());
  // Alt alone in the child selects the frame's first title.
  g_log.clear();
  Drive([] { Press(VK_MENU); }, {[] { Press(VK_ESCAPE); }});
  ASSERT_GE(g_log.size(), 4u);
  EXPECT_EQ((Ev{WM_MENUSELECT, 0, kPopupHilite}), g_log[3]);
  EXPECT_EQ(edit, GetFocus());
}

TEST_F(MenuBar, FrameDestroyedWhileItsMenuIsOpen) {
  HMENU file = GetSubMenu(g_bar, 0);
  HWND popup = nullptr;
  Drive([&] { ClickAt(Title(0)); }, {[&] {
          popup = PlatformTest_MenuPopupWindow(file);
          DestroyWindow(frame);
        }});
  EXPECT_TRUE(popup);
  EXPECT_FALSE(IsWindow(frame));
  EXPECT_FALSE(IsWindow(popup));
  EXPECT_FALSE(IsMenu(g_bar));
  EXPECT_EQ(nullptr, GetCapture());
}

TEST_F(MenuBar, ADialogFrameShowsAnIconOnlyOnceItIsGivenOne) {
  HWND dlg =
      CreateWindowExA(WS_EX_DLGMODALFRAME, "MenuFrame", "dialog", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 300,
                      200, 200, 120, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(dlg);
  PlatformTest_RunUntilIdle();
  RECT wr;
  GetWindowRect(dlg, &wr);
  LPARAM iconPt = MAKELPARAM(wr.left + 10, wr.top + 10);
  EXPECT_EQ(HTCAPTION, SendMessageA(dlg, WM_NCHITTEST, 0, iconPt));
  std::vector<uint32_t> before, after;
  int w = 0, h = 0;
  ASSERT_TRUE(PlatformTest_WindowPixels(dlg, before, w, h));
  HICON icon = LoadIconA(nullptr, IDI_APPLICATION);
  EXPECT_EQ(0, SendMessageA(dlg, WM_SETICON, ICON_SMALL, (LPARAM)icon));
  EXPECT_EQ((LRESULT)icon, SendMessageA(dlg, WM_GETICON, ICON_SMALL, 0));
  EXPECT_EQ(0, SendMessageA(dlg, WM_GETICON, ICON_BIG, 0));
  PlatformTest_RunUntilIdle();
  EXPECT_EQ(HTSYSMENU, SendMessageA(dlg, WM_NCHITTEST, 0, iconPt));
  ASSERT_TRUE(PlatformTest_WindowPixels(dlg, after, w, h));
  int changed = 0;  // the icon's square at the caption's left, the title moved right of it
  for (int y = 5; y < 19; ++y)
    for (int x = 5; x < 21; ++x) changed += before[(size_t)y * w + x] != after[(size_t)y * w + x];
  EXPECT_GT(changed, 40);
  DestroyWindow(dlg);
}

TEST_F(MenuBar, DoubleClickOnTheIconCloses) {
  for (const char* cls : {"MenuFrame", "MenuFrameDbl"}) {
    HWND w = CreateWindowExA(0, cls, "closing", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 200, 150, 300, 200, nullptr, nullptr,
                             nullptr, nullptr);
    ASSERT_TRUE(w);
    PlatformTest_RunUntilIdle();
    RECT wr;
    GetWindowRect(w, &wr);
    RECT icon{wr.left + 6, wr.top + 6, wr.left + 12, wr.top + 12};
    // the first click opens the system menu, the second (in double-click time) closes the window
    Drive([&] { ClickAt(icon); }, {[&] { ClickAt(icon); }});
    EXPECT_FALSE(IsWindow(w)) << cls;
  }
}

TEST_F(MenuBar, AltAloneOnlyWhenNoOtherKeyCameBetween) {
  // Alt+Q (no such mnemonic on the bar): the menu is entered and left at
  // once, after asking the window with WM_MENUCHAR; the Alt coming up after
  // it does not enter again.
  g_log.clear();
  int idle = Drive(
      [] {
        PlatformTest_Key(VK_MENU, TRUE);
        Press('Q');
        PlatformTest_Key(VK_MENU, FALSE);
      },
      {});
  EXPECT_EQ(0, idle);
  int entered = 0, exited = 0, menuchar = 0;
  for (const Ev& e : g_log) {
    entered += e.msg == WM_ENTERMENULOOP;
    exited += e.msg == WM_EXITMENULOOP;
    menuchar += e.msg == WM_MENUCHAR && e.a == 'q';
  }
  EXPECT_EQ(1, entered);
  EXPECT_EQ(1, exited);
  EXPECT_EQ(1, menuchar);
  // A window without a system menu or bar ignores Alt.
  HWND plain =
      CreateWindowExA(0, "MenuFrame", "", WS_POPUP | WS_VISIBLE, 10, 10, 50, 50, nullptr, nullptr, nullptr, nullptr);
  SetFocus(plain);
  PlatformTest_RunUntilIdle();
  g_log.clear();
  Drive([] { Press(VK_MENU); }, {});
  for (const Ev& e : g_log) EXPECT_NE(e.msg, (UINT)WM_ENTERMENULOOP);
  DestroyWindow(plain);
}

const std::string kReference = std::string(VELMORA_SOURCE_DIR) + "/platform/user/tests/data/menubar_reference.png";

// The frame with File open and Open highlighted, cut out of the screen
// while the menu loop waits.
bool ShotWithFileOpen(HWND frame, std::vector<uint32_t>& crop, int& w, int& h, bool present) {
  HMENU file = GetSubMenu(GetMenu(frame), 0);
  RECT wr, title, item;
  GetWindowRect(frame, &wr);
  GetMenuItemRect(frame, GetMenu(frame), 0, &title);
  w = wr.right - wr.left, h = wr.bottom - wr.top;
  bool ok = false;
  int step = 0;
  PlatformTest_SetMenuIdleHook([&] {
    if (step++ == 0) {
      GetMenuItemRect(nullptr, file, 0, &item);
      PlatformTest_MouseMove(item.left + 10, (item.top + item.bottom) / 2);
      return;
    }
    if (step == 2) {
      std::vector<uint32_t> px;
      int sw = 0, sh = 0;
      ok = present ? PlatformTest_PresentAndScreenshot(px, sw, sh) : PlatformTest_DesktopPixels(px, sw, sh);
      ok = ok && wr.right <= sw && wr.bottom <= sh;
      if (ok) crop = picturetest::Crop(px, sw, wr.left, wr.top, w, h);
    }
    EndMenu();
  });
  PlatformTest_MouseMove((title.left + title.right) / 2, (title.top + title.bottom) / 2);
  PlatformTest_MouseDown((title.left + title.right) / 2, (title.top + title.bottom) / 2);
  PlatformTest_MouseUp((title.left + title.right) / 2, (title.top + title.bottom) / 2);
  PlatformTest_RunUntilIdle();
  PlatformTest_SetMenuIdleHook(nullptr);
  PlatformTest_MouseMove(1270, 1010);
  PlatformTest_RunUntilIdle();
  return ok;
}

TEST_F(MenuBar, PictureWithAnOpenMenuMatchesTheReference) {
  std::vector<uint32_t> crop;
  int w = 0, h = 0;
  ASSERT_TRUE(ShotWithFileOpen(frame, crop, w, h, false));
  std::string out = std::string(testing::TempDir()) + "menubar_" + std::to_string(getpid()) + ".png";
  picturetest::SavePng(crop, w, h, out);
  if (getenv("VELMORA_UPDATE_REFERENCE")) picturetest::SavePng(crop, w, h, kReference);
  EXPECT_TRUE(picturetest::MatchesReference(crop, w, h, kReference, 0.01)) << "see " << out;
}

TEST_F(MenuBar, DesktopPicturesShowThePointerOnlyWhenAsked) {
  POINT o{40, 60};
  ClientToScreen(frame, &o);
  PlatformTest_MouseMove(o.x, o.y);  // over the white client area: the arrow
  PlatformTest_RunUntilIdle();
  ASSERT_EQ(LoadCursorA(nullptr, IDC_ARROW), GetCursor());
  std::vector<uint32_t> plain, with;
  int w = 0, h = 0, w2 = 0, h2 = 0;
  ASSERT_TRUE(PlatformTest_DesktopPixels(plain, w, h));
  ASSERT_TRUE(PlatformTest_DesktopPixels(with, w2, h2, TRUE));
  ASSERT_EQ(w, w2);
  ASSERT_EQ(h, h2);
  auto at = [&](const std::vector<uint32_t>& px, int x, int y) { return px[(size_t)y * w + x] & 0xFFFFFF; };
  // The arrow's tip is its hot spot: its outline is dark there, the client white.
  EXPECT_EQ(0xFFFFFFu, at(plain, o.x, o.y));
  EXPECT_LT(at(with, o.x, o.y) & 0xFF, 0x40u);
  EXPECT_EQ(at(plain, o.x + 1, o.y + 4), 0xFFFFFFu);
  int changed = 0, outside = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (at(plain, x, y) == at(with, x, y)) continue;
      ++changed;
      outside += x < o.x || y < o.y || x >= o.x + 32 || y >= o.y + 32;
    }
  EXPECT_GT(changed, 20);
  EXPECT_EQ(0, outside);
  // Hidden with ShowCursor, it stays out of the picture.
  ShowCursor(FALSE);
  ASSERT_TRUE(PlatformTest_DesktopPixels(with, w2, h2, TRUE));
  ShowCursor(TRUE);
  EXPECT_EQ(plain, with);
  // A picture of the open menu with the pointer on Open, for a person to look at.
  std::string out = std::string(testing::TempDir()) + "menubar_pointer_" + std::to_string(getpid()) + ".png";
  RECT title = Title(0);
  Drive([&] { ClickAt(title); }, {[&] {
                                    RECT item = Item(GetSubMenu(g_bar, 0), 0);
                                    PlatformTest_MouseMove(item.left + 20, (item.top + item.bottom) / 2);
                                  },
                                  [&] {
                                    EXPECT_TRUE(PlatformTest_SaveDesktopPng(out.c_str(), TRUE));
                                    EndMenu();  // a step must bring the loop a message or end it
                                  }});
  std::vector<uint32_t> saved;
  ASSERT_TRUE(picturetest::LoadPng(out, saved, w2, h2)) << out;
}

TEST_F(MenuBar, SdlScreenUnderXvfbShowsTheSamePicture) {
  DestroyWindow(frame);
  PlatformTest_RunUntilIdle();
  std::vector<uint32_t> crop;
  int w = 0, h = 0;
  bool shot = false;
  {
    picturetest::SdlOnXvfb screen;
    if (!screen.ok) GTEST_SKIP() << "no SDL screen under Xvfb: " << screen.why;
    g_bar = MakeBar();
    frame = CreateWindowExA(0, "MenuFrame", "Velmora", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 400, 300, nullptr,
                            g_bar, nullptr, nullptr);
    PlatformTest_RunUntilIdle();
    shot = frame && ShotWithFileOpen(frame, crop, w, h, true);
    DestroyWindow(frame);
    PlatformTest_RunUntilIdle();
  }
  ASSERT_TRUE(shot);
  picturetest::SavePng(crop, w, h, "menubar_sdl.png");  // what the SDL screen showed, for a look
  EXPECT_TRUE(picturetest::MatchesReference(crop, w, h, kReference, 0.01)) << "see menubar_sdl.png";
}

}  // namespace

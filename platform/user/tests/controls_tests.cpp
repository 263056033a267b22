// Standard controls: tables of messages and the notifications and state
// they give, clicks and typing through the test hooks, bounded buffers.
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "dlg_util.h"
#include "platform_internal.h"

using namespace dlgtest;

namespace {

class Controls : public DlgTest {};

HWND Item(HWND dlg, int id) { return GetDlgItem(dlg, id); }

void ClickItem(HWND dlg, int id, int dx = 3, int dy = 3) {
  POINT p = At(Item(dlg, id), dx, dy);
  PlatformTest_Click(p.x, p.y);
  Pump(dlg);
}

// ---- buttons ------------------------------------------------------------------------------------------

TEST_F(Controls, ButtonChecksByStyle) {
  struct Case {
    DWORD style;
    std::vector<UINT> after_clicks;  // BM_GETCHECK after each click
    UINT set2;                       // BM_GETCHECK after BM_SETCHECK(BST_INDETERMINATE)
  } cases[] = {
      {BS_PUSHBUTTON, {0, 0}, 0},
      {BS_DEFPUSHBUTTON, {0, 0}, 0},
      {BS_OWNERDRAW, {0, 0}, 0},
      {BS_CHECKBOX, {0, 0}, BST_CHECKED},
      {BS_AUTOCHECKBOX, {1, 0, 1}, BST_CHECKED},
      {BS_AUTO3STATE, {1, 2, 0}, BST_INDETERMINATE},
      {BS_3STATE, {0}, BST_INDETERMINATE},
      {BS_AUTORADIOBUTTON, {1, 1}, BST_CHECKED},
      {BS_GROUPBOX, {0}, 0},
  };
  for (auto& c : cases) {
    HWND dlg = Make({{"Button", "b", 5, DWORD(c.style | WS_TABSTOP), 0, 5, 5, 60, 14}});
    for (size_t i = 0; i < c.after_clicks.size(); ++i) {
      ClickItem(dlg, 5);
      EXPECT_EQ(SendDlgItemMessage(dlg, 5, BM_GETCHECK, 0, 0), (LRESULT)c.after_clicks[i])
          << "style " << c.style << " click " << i;
    }
    SendDlgItemMessage(dlg, 5, BM_SETCHECK, BST_INDETERMINATE, 0);
    EXPECT_EQ(SendDlgItemMessage(dlg, 5, BM_GETCHECK, 0, 0), (LRESULT)c.set2) << "style " << c.style;
    DestroyWindow(dlg);
  }
}

TEST_F(Controls, ButtonNotificationsReachTheParent) {
  HWND dlg = Make({{"Button", "push", 5, BS_PUSHBUTTON | WS_TABSTOP, 0, 5, 5, 60, 14},
                   {"Button", "notify", 6, BS_PUSHBUTTON | BS_NOTIFY | WS_TABSTOP, 0, 5, 25, 60, 14},
                   {"Button", "r1", 7, BS_AUTORADIOBUTTON | WS_GROUP, 0, 5, 45, 60, 10},
                   {"Button", "r2", 8, BS_AUTORADIOBUTTON, 0, 5, 57, 60, 10},
                   {"Button", "od", 9, BS_OWNERDRAW, 0, 80, 5, 60, 14}});
  TakeCommands();
  ClickItem(dlg, 5);
  EXPECT_EQ(TakeCommands(), (std::vector<std::pair<int, int>>{{5, BN_CLICKED}}));
  // Pressed, dragged off and released: no click.
  POINT in = At(Item(dlg, 5), 3, 3), out = At(Item(dlg, 5), 200, 3);
  PlatformTest_MouseDown(in.x, in.y);
  Pump(dlg);
  EXPECT_TRUE(SendDlgItemMessage(dlg, 5, BM_GETSTATE, 0, 0) & BST_PUSHED);
  PlatformTest_MouseMove(out.x, out.y);
  Pump(dlg);
  EXPECT_FALSE(SendDlgItemMessage(dlg, 5, BM_GETSTATE, 0, 0) & BST_PUSHED);
  PlatformTest_MouseUp(out.x, out.y);
  Pump(dlg);
  EXPECT_EQ(TakeCommands(), (std::vector<std::pair<int, int>>{}));
  // BS_NOTIFY: focus notifications and double clicks.
  ClickItem(dlg, 6);
  ClickItem(dlg, 6);
  auto cmds = TakeCommands();
  EXPECT_EQ(cmds, (std::vector<std::pair<int, int>>{{6, BN_SETFOCUS}, {6, BN_CLICKED}, {6, BN_DOUBLECLICKED}}));
  // An automatic radio button unchecks the others of its group.
  ClickItem(dlg, 7);
  ClickItem(dlg, 8);
  EXPECT_EQ(IsDlgButtonChecked(dlg, 7), 0u);
  EXPECT_EQ(IsDlgButtonChecked(dlg, 8), 1u);
  EXPECT_EQ(TakeCommands(), (std::vector<std::pair<int, int>>{{6, BN_KILLFOCUS}, {7, BN_CLICKED}, {8, BN_CLICKED}}));
  // Owner draw: WM_DRAWITEM with the state; BM_SETSTATE draws the selection.
  Notes().clear();
  SendDlgItemMessage(dlg, 9, BM_SETSTATE, TRUE, 0);
  ASSERT_FALSE(Notes().empty());
  auto* dis = (DRAWITEMSTRUCT*)nullptr;
  for (auto& n : Notes())
    if (n.msg == WM_DRAWITEM) dis = (DRAWITEMSTRUCT*)n.lp;
  ASSERT_TRUE(dis);  // the struct lives during the call only; its fields are checked through a copy below
  static DRAWITEMSTRUCT seen;
  SetHook([](HWND, UINT msg, WPARAM, LPARAM lp, INT_PTR*) {
    if (msg == WM_DRAWITEM) seen = *(DRAWITEMSTRUCT*)lp;
    return false;
  });
  SendDlgItemMessage(dlg, 9, BM_SETSTATE, FALSE, 0);
  SendDlgItemMessage(dlg, 9, BM_SETSTATE, TRUE, 0);
  EXPECT_EQ(seen.CtlType, (UINT)ODT_BUTTON);
  EXPECT_EQ(seen.CtlID, 9u);
  EXPECT_EQ(seen.itemAction, (UINT)ODA_SELECT);
  EXPECT_TRUE(seen.itemState & ODS_SELECTED);
  EXPECT_EQ(seen.hwndItem, Item(dlg, 9));
  // BM_SETSTYLE, BM_SETIMAGE, BM_CLICK.
  SendDlgItemMessage(dlg, 5, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
  EXPECT_EQ(SendDlgItemMessage(dlg, 5, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_DEFPUSHBUTTON);
  HBITMAP bmp = CreateBitmap(4, 4, 1, 32, nullptr);
  EXPECT_EQ(SendDlgItemMessage(dlg, 5, BM_SETIMAGE, IMAGE_BITMAP, (LPARAM)bmp), 0);
  EXPECT_EQ(SendDlgItemMessage(dlg, 5, BM_GETIMAGE, IMAGE_BITMAP, 0), (LRESULT)bmp);
  TakeCommands();
  SendDlgItemMessage(dlg, 5, BM_CLICK, 0, 0);
  EXPECT_EQ(TakeCommands(), (std::vector<std::pair<int, int>>{{5, BN_CLICKED}}));
  EnableWindow(Item(dlg, 5), FALSE);
  SendDlgItemMessage(dlg, 5, BM_CLICK, 0, 0);
  EXPECT_TRUE(TakeCommands().empty());
  DeleteObject(bmp);
}

// Colours by kind of button, the focus of an owner-drawn one, and the tab
// stop an automatic radio button takes when clicked.
TEST_F(Controls, ButtonColoursFocusDrawingAndRadioTabStop) {
  HWND dlg = Make({{"Edit", "", 4, WS_TABSTOP, 0, 5, 5, 60, 12},
                   {"Button", "push", 5, BS_PUSHBUTTON | WS_TABSTOP, 0, 5, 20, 60, 14},
                   {"Button", "check", 6, BS_AUTOCHECKBOX | WS_TABSTOP, 0, 5, 36, 60, 10},
                   {"Button", "r1", 7, BS_AUTORADIOBUTTON | WS_TABSTOP | WS_GROUP, 0, 5, 48, 60, 10},
                   {"Button", "r2", 8, BS_AUTORADIOBUTTON, 0, 5, 60, 60, 10},
                   {"Button", "r3", 9, BS_AUTORADIOBUTTON, 0, 5, 72, 60, 10},
                   {"Button", "od", 10, BS_OWNERDRAW | WS_TABSTOP | WS_GROUP, 0, 80, 5, 60, 14},
                   {"Button", "like", 11, BS_AUTOCHECKBOX | BS_PUSHLIKE | WS_TABSTOP, 0, 80, 24, 60, 14}});
  static std::vector<std::pair<UINT, HWND>> asked;
  static std::vector<DRAWITEMSTRUCT> drawn;
  SetHook([](HWND, UINT msg, WPARAM, LPARAM lp, INT_PTR*) {
    if (msg == WM_CTLCOLORBTN || msg == WM_CTLCOLORSTATIC) asked.emplace_back(msg, (HWND)lp);
    if (msg == WM_DRAWITEM) drawn.push_back(*(DRAWITEMSTRUCT*)lp);
    return false;
  });
  struct Colour {
    int id;
    UINT msg;
  } colours[] = {{5, WM_CTLCOLORBTN}, {6, WM_CTLCOLORSTATIC}, {7, WM_CTLCOLORSTATIC}, {11, WM_CTLCOLORBTN}};
  for (auto& c : colours) {
    asked.clear();
    InvalidateRect(Item(dlg, c.id), nullptr, TRUE);
    UpdateWindow(Item(dlg, c.id));
    ASSERT_FALSE(asked.empty()) << c.id;
    EXPECT_EQ(asked[0], std::make_pair(c.msg, Item(dlg, c.id))) << c.id;
  }
  // Owner draw: gaining and losing the focus asks for the focus only.
  struct Focus {
    int to;
    UINT state;  // ODS_FOCUS in the drawing of button 10
  } focus[] = {{10, ODS_FOCUS}, {4, 0}};
  for (auto& f : focus) {
    drawn.clear();
    SetFocus(Item(dlg, f.to));
    ASSERT_EQ(drawn.size(), 1u) << f.to;
    EXPECT_EQ(drawn[0].CtlID, 10u);
    EXPECT_EQ(drawn[0].itemAction, (UINT)ODA_FOCUS);
    EXPECT_EQ(drawn[0].itemState & ODS_FOCUS, f.state);
  }
  // Clicking r3 makes it the group's one tab stop: Tab from the edit lands on it.
  ClickItem(dlg, 9);
  struct Stop {
    int id;
    bool tabstop;
  } stops[] = {{7, false}, {8, false}, {9, true}};
  for (auto& t : stops) EXPECT_EQ((GetWindowLong(Item(dlg, t.id), GWL_STYLE) & WS_TABSTOP) != 0, t.tabstop) << t.id;
  SetFocus(Item(dlg, 4));
  Key(VK_TAB);
  Pump(dlg);
  EXPECT_EQ(GetDlgCtrlID(GetFocus()), 5);
  Key(VK_TAB);
  Key(VK_TAB);
  Pump(dlg);
  EXPECT_EQ(GetDlgCtrlID(GetFocus()), 9);
  SetHook(nullptr);
}

// ---- statics ----------------------------------------------------------------------------------------------

TEST_F(Controls, StaticsNotifyOnlyWithSsNotify) {
  HWND dlg = Make({{"Static", "plain", 5, 0, 0, 5, 5, 60, 10}, {"Static", "notify", 6, SS_NOTIFY, 0, 5, 20, 60, 10}});
  POINT p = At(Item(dlg, 5), 2, 2);
  EXPECT_EQ(SendDlgItemMessage(dlg, 5, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y)), HTTRANSPARENT);
  ClickItem(dlg, 6);
  ClickItem(dlg, 6);
  EXPECT_EQ(TakeCommands(), (std::vector<std::pair<int, int>>{{6, STN_CLICKED}, {6, STN_DBLCLK}}));
  HICON icon = LoadIcon(nullptr, IDI_APPLICATION);
  HWND ic = CreateWindow("Static", "", WS_CHILD | WS_VISIBLE | SS_ICON, 0, 0, 32, 32, dlg, (HMENU)7, nullptr, nullptr);
  EXPECT_EQ(SendMessage(ic, STM_SETICON, (WPARAM)icon, 0), 0);
  EXPECT_EQ(SendMessage(ic, STM_GETICON, 0, 0), (LRESULT)icon);
  EXPECT_EQ(SendMessage(ic, WM_GETDLGCODE, 0, 0), DLGC_STATIC);
}

// ---- edits ----------------------------------------------------------------------------------------------------

struct EditCase {
  const char* what;
  DWORD style;
  int limit;             // EM_LIMITTEXT first (0: none)
  const char* initial;   // WM_SETTEXT first
  const char* keys;      // typed as keys (ASCII)
  const char* utf8;      // then typed as composed text
  int backspaces;
  const char* want;
  std::vector<int> codes;  // EN_ codes seen after the set-up
};

// STM_SETIMAGE on a bitmap static: the control takes the bitmap's size
// unless it keeps its own (SS_REALSIZECONTROL, or centred in it).
TEST_F(Controls, BitmapStaticTakesItsBitmapsSize) {
  struct Case {
    DWORD style;
    SIZE want;
  } cases[] = {
      {SS_BITMAP, {24, 10}},
      {SS_BITMAP | SS_REALSIZECONTROL, {70, 40}},
      {SS_BITMAP | SS_CENTERIMAGE, {70, 40}},
  };
  HBITMAP bmp = CreateBitmap(24, 10, 1, 32, nullptr);
  for (auto& c : cases) {
    HWND p = usertest::MakeTop("LogWnd", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200);
    HWND st = CreateWindowA("Static", "", WS_CHILD | WS_VISIBLE | c.style, 5, 6, 70, 40, p, nullptr, nullptr, nullptr);
    EXPECT_EQ(SendMessage(st, STM_SETIMAGE, IMAGE_BITMAP, (LPARAM)bmp), 0);
    RECT r;
    GetWindowRect(st, &r);
    MapWindowPoints(nullptr, p, (POINT*)&r, 2);
    EXPECT_EQ(r.left, 5) << c.style;
    EXPECT_EQ(r.top, 6) << c.style;
    EXPECT_EQ(r.right - r.left, c.want.cx) << c.style;
    EXPECT_EQ(r.bottom - r.top, c.want.cy) << c.style;
    EXPECT_EQ(SendMessage(st, STM_GETIMAGE, IMAGE_BITMAP, 0), (LRESULT)bmp);
    DestroyWindow(p);
  }
  DeleteObject(bmp);
}

TEST_F(Controls, EditTyping) {
  EditCase cases[] = {
      {"plain", ES_AUTOHSCROLL, 0, "", "abc", nullptr, 0, "abc",
       {EN_UPDATE, EN_CHANGE, EN_UPDATE, EN_CHANGE, EN_UPDATE, EN_CHANGE}},
      {"chinese", ES_AUTOHSCROLL, 0, "", nullptr, "中文", 0, "中文", {EN_UPDATE, EN_CHANGE, EN_UPDATE, EN_CHANGE}},
      {"backspace removes a whole character", ES_AUTOHSCROLL, 0, "", "a", "中", 1, "a",
       {EN_UPDATE, EN_CHANGE, EN_UPDATE, EN_CHANGE, EN_UPDATE, EN_CHANGE}},
      {"limit", ES_AUTOHSCROLL, 3, "", "abcd", nullptr, 0, "abc",
       {EN_UPDATE, EN_CHANGE, EN_UPDATE, EN_CHANGE, EN_UPDATE, EN_CHANGE, EN_MAXTEXT}},
      {"limit keeps characters whole", ES_AUTOHSCROLL, 4, "", "a", "中文", 0, "a中", {EN_UPDATE, EN_CHANGE, EN_UPDATE, EN_CHANGE, EN_MAXTEXT}},
      {"number", ES_AUTOHSCROLL | ES_NUMBER, 0, "", "1a2", nullptr, 0, "12", {EN_UPDATE, EN_CHANGE, EN_UPDATE, EN_CHANGE}},
      {"upper case", ES_AUTOHSCROLL | ES_UPPERCASE, 0, "", "aB", nullptr, 0, "AB", {EN_UPDATE, EN_CHANGE, EN_UPDATE, EN_CHANGE}},
      {"lower case", ES_AUTOHSCROLL | ES_LOWERCASE, 0, "", "aB", nullptr, 0, "ab", {EN_UPDATE, EN_CHANGE, EN_UPDATE, EN_CHANGE}},
      {"read-only", ES_AUTOHSCROLL | ES_READONLY, 0, "x", "ab", nullptr, 1, "x", {}},
      {"typing replaces the selection", ES_AUTOHSCROLL, 0, "old", "n", nullptr, 0, "n", {EN_UPDATE, EN_CHANGE}},
  };
  for (auto& c : cases) {
    HWND dlg = Make({{"Edit", "", 5, DWORD(c.style | WS_TABSTOP), 0, 5, 5, 100, 12}});
    if (c.limit) SendDlgItemMessage(dlg, 5, EM_LIMITTEXT, c.limit, 0);
    SetDlgItemText(dlg, 5, c.initial);
    SetFocus(Item(dlg, 5));
    SendDlgItemMessage(dlg, 5, EM_SETSEL, 0, -1);
    Pump(dlg);
    TakeCommands();
    if (c.keys) PlatformTest_TypeText(c.keys);
    Pump(dlg);
    if (c.utf8) PlatformTest_TypeUtf8(c.utf8);
    Pump(dlg);
    for (int i = 0; i < c.backspaces; ++i) Key(VK_BACK);
    Pump(dlg);
    char buf[64];
    GetDlgItemText(dlg, 5, buf, sizeof(buf));
    EXPECT_EQ(buf, velmora::Utf8ToAcp(c.want)) << c.what;  // typed UTF-8 arrives in the code page
    std::vector<int> codes;
    for (auto& p : TakeCommands()) codes.push_back(p.second);
    EXPECT_EQ(codes, c.codes) << c.what;
    DestroyWindow(dlg);
  }
}

TEST_F(Controls, EditMessages) {
  HWND dlg = Make({{"Edit", "", 5, ES_AUTOHSCROLL | WS_TABSTOP, 0, 5, 5, 100, 12},
                   {"Edit", "", 6, ES_MULTILINE | ES_AUTOVSCROLL | WS_TABSTOP, 0, 5, 20, 100, 40}});
  HWND e = Item(dlg, 5), m = Item(dlg, 6);
  // Setting the text: a single-line edit tells, a multi-line one does not.
  TakeCommands();
  SetWindowText(e, "hello");
  SetWindowText(m, "one\r\ntwo\r\nthree");
  EXPECT_EQ(TakeCommands(), (std::vector<std::pair<int, int>>{{5, EN_UPDATE}, {5, EN_CHANGE}}));
  EXPECT_EQ(SendMessage(e, EM_GETMODIFY, 0, 0), 0);
  // Selection.
  SendMessage(e, EM_SETSEL, 1, 3);
  DWORD a, b;
  EXPECT_EQ(SendMessage(e, EM_GETSEL, (WPARAM)&a, (LPARAM)&b), MAKELRESULT(1, 3));
  EXPECT_EQ(a, 1u);
  EXPECT_EQ(b, 3u);
  SendMessage(e, EM_SETSEL, 4, 2);  // reversed: the same selection, caret at 2
  EXPECT_EQ(SendMessage(e, EM_GETSEL, 0, 0), MAKELRESULT(2, 4));
  SendMessage(e, EM_SETSEL, 0, -1);
  EXPECT_EQ(SendMessage(e, EM_GETSEL, 0, 0), MAKELRESULT(0, 5));
  SendMessage(e, EM_SETSEL, 99, 99);
  EXPECT_EQ(SendMessage(e, EM_GETSEL, 0, 0), MAKELRESULT(5, 5));
  // Replacing, undo and redo.
  SendMessage(e, EM_SETSEL, 0, 5);
  SendMessage(e, EM_REPLACESEL, TRUE, (LPARAM) "bye");
  EXPECT_EQ(SendMessage(e, EM_GETMODIFY, 0, 0), 1);
  EXPECT_EQ(SendMessage(e, EM_CANUNDO, 0, 0), 1);
  char buf[32];
  SendMessage(e, EM_UNDO, 0, 0);
  GetWindowText(e, buf, sizeof(buf));
  EXPECT_STREQ(buf, "hello");
  SendMessage(e, EM_UNDO, 0, 0);
  GetWindowText(e, buf, sizeof(buf));
  EXPECT_STREQ(buf, "bye");
  SendMessage(e, EM_EMPTYUNDOBUFFER, 0, 0);
  EXPECT_EQ(SendMessage(e, EM_UNDO, 0, 0), FALSE);
  // Lines of a multi-line edit.
  EXPECT_EQ(SendMessage(m, EM_GETLINECOUNT, 0, 0), 3);
  EXPECT_EQ(SendMessage(m, EM_LINEINDEX, 1, 0), 5);
  EXPECT_EQ(SendMessage(m, EM_LINEINDEX, 3, 0), -1);
  EXPECT_EQ(SendMessage(m, EM_LINEFROMCHAR, 11, 0), 2);
  EXPECT_EQ(SendMessage(m, EM_LINELENGTH, 5, 0), 3);
  char line[16];
  WORD cap = 2;
  memcpy(line, &cap, sizeof(cap));
  EXPECT_EQ(SendMessage(m, EM_GETLINE, 2, (LPARAM)line), 2);  // bounded by the WORD, not terminated
  EXPECT_EQ(std::string(line, 2), "th");
  EXPECT_EQ(SendMessage(m, EM_GETLINE, 9, (LPARAM)line), 0);
  EXPECT_EQ(SendMessage(e, EM_GETLINECOUNT, 0, 0), 1);
  // Bounded reads: truncated on a character, terminated, the bytes copied.
  const std::string zhong = velmora::Utf8ToAcp("中"), zhongwen = velmora::Utf8ToAcp("中文");
  SetWindowText(e, zhongwen.c_str());
  char small[8];
  memset(small, 'x', sizeof(small));
  // Room for 中 and one byte of 文 before the terminator.
  EXPECT_EQ(GetWindowText(e, small, (int)zhong.size() + 2), (int)zhong.size());
  EXPECT_EQ(small, zhong);
  EXPECT_EQ(SendMessage(e, WM_GETTEXT, 0, (LPARAM)small), 0);
  EXPECT_EQ(SendMessage(e, WM_GETTEXT, 10, 0), 0);
  EXPECT_EQ(GetWindowTextLength(e), (int)zhongwen.size());
  // The limit EM_LIMITTEXT(0) sets, and the dialog codes, by kind of edit.
  struct Kind {
    HWND edit;
    LRESULT unlimited;
    LRESULT codes;
  } kinds[] = {
      {e, 0x7FFFFFFE, DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS},
      {m, 0xFFFFFFFF, DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS | DLGC_WANTALLKEYS},
  };
  for (auto& k : kinds) {
    EXPECT_EQ(SendMessage(k.edit, EM_GETLIMITTEXT, 0, 0), 0x7FFF);
    SendMessage(k.edit, EM_LIMITTEXT, 0, 0);
    EXPECT_EQ(SendMessage(k.edit, EM_GETLIMITTEXT, 0, 0), k.unlimited);
    EXPECT_EQ(SendMessage(k.edit, WM_GETDLGCODE, 0, 0), k.codes);
  }
  // Read-only by message.
  SendMessage(e, EM_SETREADONLY, TRUE, 0);
  EXPECT_TRUE(GetWindowLong(e, GWL_STYLE) & ES_READONLY);
  EXPECT_EQ(SendMessage(e, WM_GETDLGCODE, 0, 0), DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS);
}

// A replacement made without undo leaves nothing to undo (an older step
// would bring back text from before it); one made with undo can be undone.
TEST_F(Controls, EditReplacementWithoutUndoForgetsTheOlderStep) {
  HWND dlg = Make({{"Edit", "", 5, ES_AUTOHSCROLL | WS_TABSTOP, 0, 5, 5, 100, 12}});
  HWND e = Item(dlg, 5);
  SetWindowText(e, "hello");
  const struct {
    int selA, selB;
    const char* text;
    BOOL canUndo;  // EM_REPLACESEL's wParam
    const char* after;
    LRESULT undoable;  // EM_CANUNDO after it
  } cases[] = {
      {0, 5, "bye", TRUE, "bye", 1},
      {3, 3, "!", FALSE, "bye!", 0},
      {0, 0, ">", TRUE, ">bye!", 1},
      {1, 1, "", FALSE, ">bye!", 1},  // nothing replaced: nothing forgotten
  };
  for (const auto& c : cases) {
    SendMessage(e, EM_SETSEL, c.selA, c.selB);
    SendMessage(e, EM_REPLACESEL, c.canUndo, (LPARAM)c.text);
    char buf[32];
    GetWindowText(e, buf, sizeof(buf));
    EXPECT_STREQ(c.after, buf);
    EXPECT_EQ(c.undoable, SendMessage(e, EM_CANUNDO, 0, 0)) << c.after;
  }
  SendMessage(e, EM_SETSEL, 1, 1);
  SendMessage(e, EM_REPLACESEL, FALSE, (LPARAM) "?");
  EXPECT_EQ(FALSE, SendMessage(e, EM_UNDO, 0, 0));
  char buf[32];
  GetWindowText(e, buf, sizeof(buf));
  EXPECT_STREQ(">?bye!", buf);
}

// EM_LINELENGTH(-1): the characters of the selection's first and last
// lines that are not selected (the caret's line's length without a
// selection); a single-line edit gives the whole text's length.
TEST_F(Controls, EditLineLengthOfTheSelectionsLines) {
  HWND dlg = Make({{"Edit", "", 5, ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL | WS_TABSTOP, 0, 5, 5, 150, 60},
                   {"Edit", "", 6, ES_AUTOHSCROLL | WS_TABSTOP, 0, 5, 70, 100, 12}});
  HWND m = Item(dlg, 5), e = Item(dlg, 6);
  SetWindowText(m, "abc\r\ndefg\r\nhi");  // lines [0, 3), [5, 9), [11, 13)
  SetWindowText(e, "single line");
  const struct {
    HWND edit;
    int selA, selB;
    LRESULT want;
  } cases[] = {
      {m, 1, 7, 3},  {m, 2, 2, 3}, {m, 6, 6, 4},  {m, 0, 13, 0},
      {m, 3, 11, 5}, {m, 7, 1, 3}, {e, 2, 5, 11}, {e, 0, 0, 11},
  };
  for (const auto& c : cases) {
    SendMessage(c.edit, EM_SETSEL, c.selA, c.selB);
    EXPECT_EQ(c.want, SendMessage(c.edit, EM_LINELENGTH, (WPARAM)-1, 0)) << c.selA << ".." << c.selB;
  }
}

// Typed text (UTF-8 from the input method) arrives in the code page in
// force; the edit steps, deletes and cuts by whole characters of it, and the
// clipboard carries the same text as Unicode.
// A window's text read into a short buffer ends on a whole character.
TEST_F(Controls, WindowTextCutsOnAWholeCharacter) {
  for (UINT cp : {936u, 65001u}) {
    SCOPED_TRACE(cp);
    PlatformTest_SetCodePage(cp);
    const std::string one = velmora::Utf8ToAcp("会"), all = velmora::Utf8ToAcp("会议室");
    HWND dlg = Make({{"Static", "", 5, SS_LEFT, 0, 5, 5, 100, 12}, {"Button", "", 6, BS_PUSHBUTTON, 0, 5, 20, 60, 14}});
    for (HWND w : {dlg, Item(dlg, 5), Item(dlg, 6)}) {
      SetWindowTextA(w, all.c_str());
      char buf[8];
      memset(buf, 'x', sizeof buf);
      EXPECT_EQ(GetWindowTextA(w, buf, (int)one.size() + 2), (int)one.size());  // room for one and a half
      EXPECT_EQ(buf, one);
    }
    DestroyWindow(dlg);
  }
  PlatformTest_SetCodePage(CP_ACP);
}

// List boxes and drop-down lists find and type-ahead by whole characters of
// the code page: only single-byte letters fold (丄 and 乤 differ only in a GBK
// trail byte 'A'/'a'), and a character typed as two or three WM_CHAR bytes
// is searched once it is whole.
TEST_F(Controls, ListAndComboFindAndTypeByWholeCharacters) {
  for (UINT cp : {936u, 65001u}) {
    SCOPED_TRACE(cp);
    PlatformTest_SetCodePage(cp);
    HWND dlg = Make({{"ListBox", "", 5, LBS_NOTIFY | WS_VSCROLL | WS_TABSTOP, 0, 5, 5, 100, 60},
                     {"ComboBox", "", 6, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 0, 5, 70, 100, 60}});
    for (const char* text : {"Room", "丄", "乤", "会议室", "aB"}) {
      std::string t = velmora::Utf8ToAcp(text);
      SendDlgItemMessage(dlg, 5, LB_ADDSTRING, 0, (LPARAM)t.c_str());
      SendDlgItemMessage(dlg, 6, CB_ADDSTRING, 0, (LPARAM)t.c_str());
    }
    auto find = [&](UINT msg, const char* utf8) {
      return (int)SendDlgItemMessage(dlg, 5, msg, (WPARAM)-1, (LPARAM)velmora::Utf8ToAcp(utf8).c_str());
    };
    EXPECT_EQ(find(LB_FINDSTRINGEXACT, "乤"), 2);
    EXPECT_EQ(find(LB_FINDSTRINGEXACT, "AB"), 4);
    EXPECT_EQ(find(LB_FINDSTRING, "会"), 3);
    EXPECT_NE(lstrcmpiA(velmora::Utf8ToAcp("丄").c_str(), velmora::Utf8ToAcp("乤").c_str()), 0);
    EXPECT_EQ(lstrcmpiA("room", "ROOM"), 0);
    SetFocus(Item(dlg, 5));
    PlatformTest_TypeUtf8("会");
    Pump(dlg);
    EXPECT_EQ(SendDlgItemMessage(dlg, 5, LB_GETCURSEL, 0, 0), 3);
    SetFocus(Item(dlg, 6));
    PlatformTest_TypeUtf8("会");
    Pump(dlg);
    EXPECT_EQ(SendDlgItemMessage(dlg, 6, CB_GETCURSEL, 0, 0), 3);
    DestroyWindow(dlg);
  }
  PlatformTest_SetCodePage(CP_ACP);
}

TEST_F(Controls, EditTextInEachCodePage) {
  struct Case {
    UINT cp;
    std::string typed;       // "会议室" in the code page
    std::string after_back;  // after one Backspace
    int cut4;                // bytes GetWindowText gives into 4 bytes
  } cases[] = {
      {936, "\xBB\xE1\xD2\xE9\xCA\xD2", "\xBB\xE1\xD2\xE9", 2},
      {65001, "\xE4\xBC\x9A\xE8\xAE\xAE\xE5\xAE\xA4", "\xE4\xBC\x9A\xE8\xAE\xAE", 3},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.cp);
    PlatformTest_SetCodePage(c.cp);
    HWND dlg = Make({{"Edit", "", 5, ES_AUTOHSCROLL | WS_TABSTOP, 0, 5, 5, 100, 12}});
    HWND e = Item(dlg, 5);
    SetFocus(e);
    PlatformTest_TypeUtf8("\xE4\xBC\x9A\xE8\xAE\xAE\xE5\xAE\xA4");
    Pump(dlg);
    char buf[32] = {};
    GetWindowText(e, buf, sizeof buf);
    EXPECT_EQ(std::string(buf), c.typed);
    EXPECT_EQ(SendMessage(e, EM_GETSEL, 0, 0), MAKELRESULT(c.typed.size(), c.typed.size()));
    Key(VK_BACK);
    Pump(dlg);
    GetWindowText(e, buf, sizeof buf);
    EXPECT_EQ(std::string(buf), c.after_back);
    Key(VK_LEFT);
    Pump(dlg);
    EXPECT_EQ(SendMessage(e, EM_GETSEL, 0, 0), MAKELRESULT(c.cut4, c.cut4));  // one character back
    char four[4];
    EXPECT_EQ(GetWindowText(e, four, sizeof four), c.cut4);
    // Copied: the clipboard's Unicode text is the same two characters.
    SendMessage(e, EM_SETSEL, 0, -1);
    SendMessage(e, WM_COPY, 0, 0);
    ASSERT_TRUE(OpenClipboard(nullptr));
    HANDLE u = GetClipboardData(CF_UNICODETEXT);
    ASSERT_TRUE(u);
    EXPECT_EQ(std::u16string((const char16_t*)GlobalLock(u)), u"会议");
    GlobalUnlock(u);
    HANDLE a = GetClipboardData(CF_TEXT);
    ASSERT_TRUE(a);
    EXPECT_EQ(std::string((const char*)GlobalLock(a)), c.after_back);
    GlobalUnlock(a);
    CloseClipboard();
    DestroyWindow(dlg);
    PlatformTest_SetCodePage(CP_ACP);
  }
}

TEST_F(Controls, EditKeysAndClipboard) {
  HWND dlg = Make({{"Edit", "", 5, ES_AUTOHSCROLL | WS_TABSTOP, 0, 5, 5, 100, 12},
                   {"Edit", "", 6, ES_AUTOHSCROLL | WS_TABSTOP, 0, 5, 20, 100, 12},
                   {"Edit", "", 7, ES_AUTOHSCROLL | ES_PASSWORD | WS_TABSTOP, 0, 5, 35, 100, 12}});
  HWND e = Item(dlg, 5), f = Item(dlg, 6), pw = Item(dlg, 7);
  SetFocus(e);
  PlatformTest_TypeText("hello world");
  Pump(dlg);
  // Shift+Home selects back to the start; Ctrl+C copies; paste into the other edit.
  KeyWith(VK_SHIFT, VK_HOME);
  Pump(dlg);
  EXPECT_EQ(SendMessage(e, EM_GETSEL, 0, 0), MAKELRESULT(0, 11));
  KeyWith(VK_CONTROL, 'C');
  Pump(dlg);
  SetFocus(f);
  KeyWith(VK_CONTROL, 'V');
  Pump(dlg);
  char buf[32];
  GetWindowText(f, buf, sizeof(buf));
  EXPECT_STREQ(buf, "hello world");
  // Ctrl+Left moves by words; Delete removes the character after the caret.
  KeyWith(VK_CONTROL, VK_LEFT);
  Pump(dlg);
  EXPECT_EQ(SendMessage(f, EM_GETSEL, 0, 0), MAKELRESULT(6, 6));
  Key(VK_DELETE);
  Pump(dlg);
  GetWindowText(f, buf, sizeof(buf));
  EXPECT_STREQ(buf, "hello orld");
  // A password never reaches the clipboard, and never the stored title other threads read.
  SetFocus(pw);
  PlatformTest_TypeText("secret");
  Pump(dlg);
  EXPECT_EQ(SendMessage(pw, EM_GETPASSWORDCHAR, 0, 0), '*');
  SendMessage(pw, EM_SETSEL, 0, -1);
  SendMessage(pw, WM_COPY, 0, 0);
  SendMessage(pw, WM_CUT, 0, 0);
  KeyWith(VK_CONTROL, 'C');
  Pump(dlg);
  GetWindowText(pw, buf, sizeof(buf));
  EXPECT_STREQ(buf, "secret");  // cut did nothing
  SetFocus(f);
  SendMessage(f, EM_SETSEL, 0, -1);
  SendMessage(f, WM_PASTE, 0, 0);
  GetWindowText(f, buf, sizeof(buf));
  EXPECT_STREQ(buf, "hello world");  // still what was copied before
  std::string other;
  std::thread([&] {
    char b2[32] = "?";
    GetWindowText(pw, b2, sizeof(b2));
    other = b2;
  }).join();
  EXPECT_EQ(other, "");
  std::thread([&] {
    char b2[32] = "?";
    GetWindowText(e, b2, sizeof(b2));
    other = b2;
  }).join();
  EXPECT_EQ(other, "hello world");
}


TEST_F(Controls, MultiLineEditScrollsByItsBar) {
  HWND dlg = Make({{"Edit", "", 5, ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL | WS_TABSTOP, 0, 5, 5, 100, 30}});
  HWND e = Item(dlg, 5);
  std::string text;
  for (int i = 0; i < 20; ++i) text += "line " + std::to_string(i) + "\r\n";
  SetWindowText(e, text.c_str());
  SCROLLINFO si{sizeof(si), SIF_ALL, 0, 0, 0, 0, 0};
  ASSERT_TRUE(GetScrollInfo(e, SB_VERT, &si));
  EXPECT_EQ(si.nMax, 20);  // 21 lines: the last is empty
  EXPECT_EQ(si.nPos, 0);
  EXPECT_GT(si.nPage, 0u);
  TakeCommands();
  SendMessage(e, WM_VSCROLL, SB_LINEDOWN, 0);
  SendMessage(e, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 5), 0);
  EXPECT_EQ(SendMessage(e, EM_GETFIRSTVISIBLELINE, 0, 0), 5);
  GetScrollInfo(e, SB_VERT, &si);
  EXPECT_EQ(si.nPos, 5);
  EXPECT_EQ(TakeCommands(), (std::vector<std::pair<int, int>>{{5, EN_VSCROLL}, {5, EN_VSCROLL}}));
  EXPECT_EQ(SendMessage(e, EM_SCROLL, SB_LINEUP, 0), MAKELRESULT((WORD)-1, TRUE));
  // Typing at the end brings the caret's line into view.
  SendMessage(e, EM_SETSEL, 0x7FFFFFFF, 0x7FFFFFFF);
  SendMessage(e, EM_SCROLLCARET, 0, 0);
  EXPECT_GT(SendMessage(e, EM_GETFIRSTVISIBLELINE, 0, 0), 10);
  // A single-line edit scrolls sideways to keep the caret in view.
  HWND s = CreateWindow("Edit", "", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 5, 60, 40, 16, dlg, (HMENU)6, nullptr, nullptr);
  SetFocus(s);
  PlatformTest_TypeText("abcdefghijklmnopqrstuvwxyz");
  Pump(dlg);
  EXPECT_GT(SendMessage(s, EM_GETFIRSTVISIBLELINE, 0, 0), 0);  // the first visible character
  LRESULT p = SendMessage(s, EM_POSFROMCHAR, 25, 0);
  EXPECT_LT((short)LOWORD(p), 40);
  EXPECT_GE((short)LOWORD(p), 0);
}

// A multi-line edit made larger scrolls back what no longer needs scrolling:
// text put into a narrow one (as a paste is) scrolls to keep the caret in
// view, and once the edit holds it, it shows from its start again.
TEST_F(Controls, MultiLineEditResizedShowsWhatFitsFromItsStart) {
  HWND dlg = Make({});
  struct Case {
    const char* what;
    const char* text;
    int w, h;     // made this large
    bool all_in;  // the whole text fits
  };
  const Case cases[] = {
      {"wider: the whole line", "Quarterly review, page 3", 300, 20, true},
      {"wider, still too narrow: as much as fits, the end and the caret in view", "Quarterly review, page 3", 60, 20,
       false},
      {"taller: the first lines", "first\r\nsecond\r\nthird", 100, 80, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HWND e = CreateWindow("Edit", "", WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_AUTOHSCROLL | ES_AUTOVSCROLL, 5, 5, 20,
                          20, dlg, (HMENU)9, nullptr, nullptr);
    SendMessage(e, EM_REPLACESEL, TRUE, (LPARAM)c.text);
    const WPARAM end = strlen(c.text);
    auto x = [&](WPARAM at) { return (short)LOWORD(SendMessage(e, EM_POSFROMCHAR, at, 0)); };
    RECT fr;
    SendMessage(e, EM_GETRECT, 0, (LPARAM)&fr);
    ASSERT_LT(x(0), fr.left);  // scrolled while narrow
    const short narrow = x(0);
    SetWindowPos(e, nullptr, 0, 0, c.w, c.h, SWP_NOMOVE | SWP_NOZORDER);
    SendMessage(e, EM_GETRECT, 0, (LPARAM)&fr);
    if (c.all_in) {
      EXPECT_EQ(x(0), fr.left);
      EXPECT_EQ(SendMessage(e, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
      EXPECT_LT(x(end), fr.right);
    } else {
      EXPECT_GT(x(0), narrow);
      EXPECT_EQ(x(end), fr.right - 1);  // the caret's column just inside
    }
    // Made narrow again, it scrolls to keep the caret in view, as before.
    SetWindowPos(e, nullptr, 0, 0, 20, 20, SWP_NOMOVE | SWP_NOZORDER);
    SendMessage(e, EM_GETRECT, 0, (LPARAM)&fr);
    EXPECT_LT(x(end), fr.right);
    EXPECT_GE(x(end), fr.left);
    DestroyWindow(e);
  }
}

// Typing redraws only the lines it reaches: the picture must equal a full redraw.
TEST_F(Controls, EditRedrawsOnlyWhatTypingChangesAndStaysRight) {
  PlatformTest_UseManualClock();
  HWND dlg = Make({{"Edit", "", 5, ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL | WS_TABSTOP, 0, 5, 5, 90, 60}});
  HWND e = Item(dlg, 5);
  SetFocus(e);
  Pump(dlg);
  PlatformTest_TypeText("the quick brown fox jumps over the lazy dog and keeps on running far away");
  Pump(dlg);
  PlatformTest_RunUntilIdle();
  for (int i = 0; i < 12; ++i) Key(VK_BACK);
  Pump(dlg);
  PlatformTest_RunUntilIdle();
  KeyWith(VK_CONTROL, VK_HOME);
  for (int i = 0; i < 4; ++i) Key(VK_RIGHT);
  Pump(dlg);
  PlatformTest_RunUntilIdle();
  PlatformTest_TypeText("and so very much ");  // the words after it move along the lines
  Pump(dlg);
  PlatformTest_RunUntilIdle();
  HideCaret(e);
  std::vector<uint32_t> typed, redrawn;
  int w, h;
  ASSERT_TRUE(PlatformTest_WindowPixels(dlg, typed, w, h));
  InvalidateRect(e, nullptr, TRUE);
  PlatformTest_RunUntilIdle();
  ASSERT_TRUE(PlatformTest_WindowPixels(dlg, redrawn, w, h));
  EXPECT_EQ(typed, redrawn);
  EXPECT_GT(SendMessage(e, EM_GETLINECOUNT, 0, 0), 2);
}

// ---- list boxes --------------------------------------------------------------------------------------------

TEST_F(Controls, ListBoxMessages) {
  HWND dlg = Make({{"ListBox", "", 5, LBS_NOTIFY | LBS_SORT | WS_VSCROLL | WS_TABSTOP, 0, 5, 5, 80, 60},
                   {"ListBox", "", 6, LBS_EXTENDEDSEL | LBS_NOTIFY | WS_TABSTOP, 0, 100, 5, 80, 60}});
  HWND lb = Item(dlg, 5), ex = Item(dlg, 6);
  for (const char* s : {"pear", "Apple", "fig", "banana"}) SendMessage(lb, LB_ADDSTRING, 0, (LPARAM)s);
  struct {
    UINT msg;
    WPARAM wp;
    LPARAM lp;
    LRESULT want;
  } cases[] = {
      {LB_GETCOUNT, 0, 0, 4},
      {LB_FINDSTRING, (WPARAM)-1, (LPARAM) "BAN", 1},
      {LB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM) "fig", 2},
      {LB_FINDSTRING, (WPARAM)-1, (LPARAM) "kiwi", LB_ERR},
      {LB_GETTEXTLEN, 3, 0, 4},
      {LB_GETTEXTLEN, 4, 0, LB_ERR},
      {LB_GETTEXTLEN, (WPARAM)-1, 0, LB_ERR},
      {LB_GETCURSEL, 0, 0, LB_ERR},
      {LB_SETCURSEL, 2, 0, 2},
      {LB_GETCURSEL, 0, 0, 2},
      {LB_SETCURSEL, 9, 0, LB_ERR},
      {LB_GETCURSEL, 0, 0, LB_ERR},
      {LB_SETITEMDATA, 1, 77, LB_OKAY},
      {LB_GETITEMDATA, 1, 0, 77},
      {LB_GETITEMDATA, 7, 0, LB_ERR},
      {LB_INSERTSTRING, 9, (LPARAM) "x", LB_ERR},
      {LB_INSERTSTRING, (WPARAM)-1, (LPARAM) "zz", 4},
      {LB_DELETESTRING, 4, 0, 4},
      {LB_DELETESTRING, 4, 0, LB_ERR},
      {LB_GETSELCOUNT, 0, 0, LB_ERR},
  };
  for (auto& c : cases) EXPECT_EQ(SendMessage(lb, c.msg, c.wp, c.lp), c.want) << std::hex << c.msg;
  char buf[16];
  EXPECT_EQ(SendMessage(lb, LB_GETTEXT, 0, (LPARAM)buf), 5);
  EXPECT_STREQ(buf, "Apple");
  EXPECT_EQ(SendMessage(lb, LB_GETTEXT, 0, 0), LB_ERR);
  // A click selects and tells the parent.
  TakeCommands();
  RECT ir;
  SendMessage(lb, LB_GETITEMRECT, 3, (LPARAM)&ir);
  ClickItem(dlg, 5, 5, ir.top + 2);
  EXPECT_EQ(SendMessage(lb, LB_GETCURSEL, 0, 0), 3);
  EXPECT_EQ(TakeCommands(), (std::vector<std::pair<int, int>>{{5, LBN_SELCHANGE}}));  // focused since creation
  Key(VK_UP);
  Pump(dlg);
  EXPECT_EQ(SendMessage(lb, LB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(SendMessage(lb, LB_ITEMFROMPOINT, 0, MAKELPARAM(5, ir.top + 2)), MAKELRESULT(3, 0));
  // Extended selection: click, shift-click; LB_GETSELITEMS stops at the caller's count.
  for (const char* s : {"a", "b", "c", "d", "e"}) SendMessage(ex, LB_ADDSTRING, 0, (LPARAM)s);
  SendMessage(ex, LB_GETITEMRECT, 1, (LPARAM)&ir);
  ClickItem(dlg, 6, 5, ir.top + 2);
  SendMessage(ex, LB_GETITEMRECT, 3, (LPARAM)&ir);
  POINT p = At(ex, 5, ir.top + 2);
  PlatformTest_Key(VK_SHIFT, TRUE);
  PlatformTest_Click(p.x, p.y);
  PlatformTest_Key(VK_SHIFT, FALSE);
  Pump(dlg);
  EXPECT_EQ(SendMessage(ex, LB_GETSELCOUNT, 0, 0), 3);
  int sel[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  EXPECT_EQ(SendMessage(ex, LB_GETSELITEMS, 2, (LPARAM)sel), 2);
  EXPECT_EQ(sel[0], 1);
  EXPECT_EQ(sel[1], 2);
  EXPECT_EQ(sel[2], -1);
  EXPECT_EQ(SendMessage(ex, LB_SETCURSEL, 1, 0), LB_ERR);
}

TEST_F(Controls, OwnerDrawListAsksItsParent) {
  static int measured, deleted;
  measured = deleted = 0;
  SetHook([](HWND, UINT msg, WPARAM, LPARAM lp, INT_PTR* r) {
    if (msg == WM_MEASUREITEM) {
      auto* mis = (MEASUREITEMSTRUCT*)lp;
      mis->itemHeight = 10 + mis->itemID;
      ++measured;
      *r = TRUE;
      return true;
    }
    if (msg == WM_DELETEITEM) ++deleted;
    return false;
  });
  HWND dlg = Make({{"ListBox", "", 5, LBS_OWNERDRAWVARIABLE | LBS_NOTIFY, 0, 5, 5, 80, 60}});
  HWND lb = Item(dlg, 5);
  SendMessage(lb, LB_ADDSTRING, 0, 100);
  SendMessage(lb, LB_ADDSTRING, 0, 200);
  EXPECT_EQ(measured, 2);
  EXPECT_EQ(SendMessage(lb, LB_GETITEMHEIGHT, 1, 0), 11);
  EXPECT_EQ(SendMessage(lb, LB_GETITEMDATA, 1, 0), 200);  // no strings: the value is the data
  SendMessage(lb, LB_DELETESTRING, 0, 0);
  EXPECT_EQ(deleted, 1);
  Notes().clear();
  InvalidateRect(lb, nullptr, TRUE);
  Pump(dlg);
  bool drew = false;
  for (auto& n : Notes()) drew |= n.msg == WM_DRAWITEM;
  EXPECT_TRUE(drew);
}

// Without LBS_NOINTEGRALHEIGHT a list box shows whole items only: it shrinks when made and when sized.
TEST_F(Controls, ListBoxShrinksToWholeItems) {
  HWND dlg = Make({});
  HWND probe = CreateWindow("ListBox", "", WS_CHILD, 0, 0, 50, 50, dlg, nullptr, nullptr, nullptr);
  int ih = (int)SendMessage(probe, LB_GETITEMHEIGHT, 0, 0);
  DestroyWindow(probe);
  ASSERT_GT(ih, 4);
  struct Case {
    const char* what;
    DWORD style;
    int made, madeWant;    // client heights, in tenths of an item
    int sized, sizedWant;  // after MoveWindow
  } cases[] = {
      {"shrinks to whole items", 0, 35, 30, 55, 50},
      {"whole items stay", 0, 30, 30, 50, 50},
      {"with a border", WS_BORDER | WS_VSCROLL, 35, 30, 79, 70},
      {"less than one item is kept", 0, 5, 5, 15, 10},
      {"multi-column too", LBS_MULTICOLUMN, 35, 30, 55, 50},
      {"not asked", LBS_NOINTEGRALHEIGHT, 35, 35, 55, 55},
      {"items of their own heights", LBS_OWNERDRAWVARIABLE, 35, 35, 55, 55},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int frame = (c.style & WS_BORDER) ? 2 : 0;
    HWND lb = CreateWindow("ListBox", "", WS_CHILD | WS_VISIBLE | c.style, 0, 0, 80, ih * c.made / 10 + frame, dlg,
                           nullptr, nullptr, nullptr);
    RECT cr, wr;
    GetClientRect(lb, &cr);
    GetWindowRect(lb, &wr);
    EXPECT_EQ(cr.bottom, ih * c.madeWant / 10);
    EXPECT_EQ(wr.bottom - wr.top, cr.bottom + frame);
    MoveWindow(lb, 0, 0, 80, ih * c.sized / 10 + frame, TRUE);
    GetClientRect(lb, &cr);
    EXPECT_EQ(cr.bottom, ih * c.sizedWant / 10);
    if (!(c.style & (LBS_NOINTEGRALHEIGHT | LBS_OWNERDRAWVARIABLE))) {
      // A new item height refits the window to the items of that height.
      SendMessage(lb, LB_SETITEMHEIGHT, 0, ih + 3);
      GetClientRect(lb, &cr);
      int before = ih * c.sizedWant / 10;
      EXPECT_EQ(cr.bottom, before >= ih + 3 ? before / (ih + 3) * (ih + 3) : before);
    }
    DestroyWindow(lb);
  }
  DestroyWindow(dlg);
}

// LBS_MULTICOLUMN: items run down a column, then on into the next; the horizontal bar,
// the arrow keys, clicks and LB_SETTOPINDEX move by whole columns.
TEST_F(Controls, MultiColumnListBoxFlowsIntoColumns) {
  HWND dlg = Make({});
  int cyh = GetSystemMetrics(SM_CYHSCROLL);
  HWND lb = CreateWindow("ListBox", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_HSCROLL | LBS_MULTICOLUMN | LBS_NOTIFY,
                         4, 4, 130, 100, dlg, (HMENU)7, nullptr, nullptr);
  int ih = (int)SendMessage(lb, LB_GETITEMHEIGHT, 0, 0);
  SendMessage(lb, LB_SETCOLUMNWIDTH, 50, 0);
  for (int i = 0; i < 18; ++i) SendMessage(lb, LB_ADDSTRING, 0, (LPARAM)("item " + std::to_string(i)).c_str());
  // Four items to a column once the bar is there: five columns, two of them wholly in view.
  MoveWindow(lb, 4, 4, 130, 4 * ih + cyh, TRUE);
  RECT cr;
  GetClientRect(lb, &cr);
  ASSERT_EQ(cr.bottom, 4 * ih);
  RECT ir;
  struct {
    int item;
    RECT want;
  } rects[] = {
      {0, {0, 0, 50, ih}}, {3, {0, 3 * ih, 50, 4 * ih}}, {5, {50, ih, 100, 2 * ih}}, {9, {100, ih, 150, 2 * ih}}};
  for (auto& r : rects) {
    ASSERT_EQ(SendMessage(lb, LB_GETITEMRECT, r.item, (LPARAM)&ir), LB_OKAY);
    EXPECT_TRUE(EqualRect(&ir, &r.want)) << r.item << ": " << ir.left << "," << ir.top << " " << ir.right << ","
                                         << ir.bottom;
  }
  SCROLLINFO si{sizeof(si), SIF_ALL};
  ASSERT_TRUE(GetScrollInfo(lb, SB_HORZ, &si));
  EXPECT_EQ(si.nMin, 0);
  EXPECT_EQ(si.nMax, 4);
  EXPECT_EQ(si.nPage, 2u);
  EXPECT_EQ(si.nPos, 0);
  EXPECT_EQ(SendMessage(lb, LB_ITEMFROMPOINT, 0, MAKELPARAM(60, ih + 2)), MAKELRESULT(5, 0));
  EXPECT_EQ(HIWORD(SendMessage(lb, LB_ITEMFROMPOINT, 0, MAKELPARAM(110, 3 * ih + 2))), 0);
  // A click picks the item under it.
  TakeCommands();
  POINT p = At(lb, 55, 2 * ih + 2);
  PlatformTest_Click(p.x, p.y);
  Pump(dlg);
  EXPECT_EQ(SendMessage(lb, LB_GETCURSEL, 0, 0), 6);
  EXPECT_EQ(GetFocus(), lb);
  auto cmds = TakeCommands();
  EXPECT_NE(std::find(cmds.begin(), cmds.end(), std::make_pair(7, (int)LBN_SELCHANGE)), cmds.end());
  // Keys: left and right go a column, and the list scrolls to keep the selection in view.
  struct {
    UINT vk;
    int sel, top;
  } keys[] = {{VK_RIGHT, 10, 4}, {VK_DOWN, 11, 4}, {VK_LEFT, 7, 4},  {VK_LEFT, 3, 0}, {VK_END, 17, 12},
              {VK_HOME, 0, 0},   {VK_NEXT, 8, 4},  {VK_PRIOR, 0, 0}, {VK_UP, 0, 0}};
  for (auto& k : keys) {
    Key(k.vk);
    Pump(dlg);
    EXPECT_EQ(SendMessage(lb, LB_GETCURSEL, 0, 0), k.sel) << "key " << k.vk;
    EXPECT_EQ(SendMessage(lb, LB_GETTOPINDEX, 0, 0), k.top) << "key " << k.vk;
  }
  // The bar and LB_SETTOPINDEX move by columns; the last column may stand at the right edge.
  struct {
    UINT msg;
    WPARAM wp;
    int top;
  } scrolls[] = {{WM_HSCROLL, SB_LINERIGHT, 4},
                 {WM_HSCROLL, SB_RIGHT, 12},
                 {WM_HSCROLL, SB_PAGELEFT, 4},
                 {WM_HSCROLL, SB_LINERIGHT, 8},
                 {WM_HSCROLL, SB_LINERIGHT, 12},
                 {WM_HSCROLL, SB_LINERIGHT, 12},
                 {WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 1), 4},
                 {WM_HSCROLL, SB_LEFT, 0},
                 {LB_SETTOPINDEX, 7, 4},
                 {LB_SETTOPINDEX, 17, 12}};
  for (auto& s : scrolls) {
    SendMessage(lb, s.msg, s.wp, 0);
    EXPECT_EQ(SendMessage(lb, LB_GETTOPINDEX, 0, 0), s.top) << std::hex << s.msg << " " << s.wp;
  }
  ASSERT_TRUE(GetScrollInfo(lb, SB_HORZ, &si));
  EXPECT_EQ(si.nPos, 3);
  // Scrolled, the first column in view starts at the left edge.
  ASSERT_EQ(SendMessage(lb, LB_GETITEMRECT, 13, (LPARAM)&ir), LB_OKAY);
  EXPECT_EQ(ir.left, 0);
  EXPECT_EQ(ir.top, ih);
  // A press on the bar's right arrow, and the wheel, move a column.
  SendMessage(lb, LB_SETTOPINDEX, 0, 0);
  RECT wr;
  GetWindowRect(lb, &wr);
  int arrow = GetSystemMetrics(SM_CXHSCROLL) / 2;
  PlatformTest_MouseMove(wr.right - arrow, wr.bottom - arrow);
  PlatformTest_MouseDown(wr.right - arrow, wr.bottom - arrow);
  Pump(dlg);
  PlatformTest_MouseUp(wr.right - arrow, wr.bottom - arrow);
  Pump(dlg);
  EXPECT_EQ(SendMessage(lb, LB_GETTOPINDEX, 0, 0), 4);
  POINT mid = At(lb, 20, 5);
  PlatformTest_MouseWheel(mid.x, mid.y, -WHEEL_DELTA);
  Pump(dlg);
  EXPECT_EQ(SendMessage(lb, LB_GETTOPINDEX, 0, 0), 8);
  // Columns scroll by themselves: no horizontal extent.
  SendMessage(lb, LB_SETHORIZONTALEXTENT, 400, 0);
  EXPECT_EQ(SendMessage(lb, LB_GETHORIZONTALEXTENT, 0, 0), 0);
  DestroyWindow(dlg);
}

// A single column with WS_HSCROLL scrolls sideways over LB_SETHORIZONTALEXTENT.
TEST_F(Controls, ListBoxHorizontalExtent) {
  HWND dlg = Make({});
  HWND lb = CreateWindow("ListBox", "", WS_CHILD | WS_VISIBLE | WS_HSCROLL | LBS_NOINTEGRALHEIGHT, 4, 4, 100, 80, dlg,
                         (HMENU)7, nullptr, nullptr);
  SendMessage(lb, LB_ADDSTRING, 0, (LPARAM) "a rather long line that needs scrolling");
  SCROLLINFO si{sizeof(si), SIF_ALL};
  EXPECT_EQ(SendMessage(lb, LB_GETHORIZONTALEXTENT, 0, 0), 0);
  EXPECT_FALSE(GetWindowLong(lb, GWL_STYLE) & WS_HSCROLL);  // nothing to scroll: no bar
  SendMessage(lb, LB_SETHORIZONTALEXTENT, 300, 0);
  EXPECT_EQ(SendMessage(lb, LB_GETHORIZONTALEXTENT, 0, 0), 300);
  EXPECT_TRUE(GetWindowLong(lb, GWL_STYLE) & WS_HSCROLL);
  ASSERT_TRUE(GetScrollInfo(lb, SB_HORZ, &si));
  EXPECT_EQ(si.nMax, 299);
  EXPECT_EQ(si.nPage, 100u);
  RECT ir;
  struct {
    WPARAM code;
    int left;
  } steps[] = {{SB_RIGHT, -200}, {SB_PAGELEFT, -100}, {SB_LEFT, 0}, {MAKEWPARAM(SB_THUMBPOSITION, 50), -50}};
  for (auto& s : steps) {
    SendMessage(lb, WM_HSCROLL, s.code, 0);
    SendMessage(lb, LB_GETITEMRECT, 0, (LPARAM)&ir);
    EXPECT_EQ(ir.left, s.left) << s.code;
    EXPECT_EQ(ir.right - ir.left, 300);
  }
  SendMessage(lb, LB_SETHORIZONTALEXTENT, 0, 0);  // narrower than the window: back to the left edge
  SendMessage(lb, LB_GETITEMRECT, 0, (LPARAM)&ir);
  EXPECT_EQ(ir.left, 0);
  EXPECT_FALSE(GetWindowLong(lb, GWL_STYLE) & WS_HSCROLL);
  DestroyWindow(dlg);
}

// ---- combo boxes ----------------------------------------------------------------------------------------------

TEST_F(Controls, DropDownComboIsAsTallAsItsField) {
  HWND dlg = Make({{"ComboBox", "", 5, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 0, 5, 5, 80, 80},
                   {"ComboBox", "", 6, CBS_DROPDOWN | WS_TABSTOP, 0, 100, 5, 80, 80},
                   {"ComboBox", "", 7, CBS_SIMPLE | WS_TABSTOP, 0, 5, 40, 80, 60}});
  for (int id : {5, 6}) {
    HWND c = Item(dlg, id);
    RECT wr, dr;
    GetWindowRect(c, &wr);
    int field = (int)SendMessage(c, CB_GETITEMHEIGHT, (WPARAM)-1, 0) + 6;
    EXPECT_EQ(wr.bottom - wr.top, field) << id;
    ASSERT_TRUE(SendMessage(c, CB_GETDROPPEDCONTROLRECT, 0, (LPARAM)&dr));
    EXPECT_EQ(dr.bottom - dr.top, MulDiv(80, 11, 8)) << id;  // the height the template gave
    EXPECT_EQ(dr.top, wr.top);
    SendMessage(c, CB_SETITEMHEIGHT, (WPARAM)-1, 30);
    GetWindowRect(c, &wr);
    EXPECT_EQ(wr.bottom - wr.top, 36) << id;
    EXPECT_EQ(GetWindowLong(c, GWL_STYLE) & WS_VSCROLL, 0);  // the list has the scroll bar
  }
  RECT sr;
  GetWindowRect(Item(dlg, 7), &sr);
  EXPECT_EQ(sr.bottom - sr.top, MulDiv(60, 11, 8));  // a simple combo keeps its height
}

TEST_F(Controls, ClickingThroughADropDownList) {
  HWND dlg = Make({{"ComboBox", "", 5, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 0, 5, 5, 80, 80},
                   {"Button", "x", 6, WS_TABSTOP, 0, 120, 5, 30, 14}});
  HWND c = Item(dlg, 5);
  for (const char* s : {"one", "two", "three"}) SendMessage(c, CB_ADDSTRING, 0, (LPARAM)s);
  TakeCommands();
  ClickItem(dlg, 5, 10, 5);
  EXPECT_TRUE(SendMessage(c, CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_EQ(TakeCommands(), (std::vector<std::pair<int, int>>{{5, CBN_DROPDOWN}}));  // focused since creation
  // The open list sits under the field; click its second item.
  RECT wr;
  GetWindowRect(c, &wr);
  int ih = (int)SendMessage(c, CB_GETITEMHEIGHT, 0, 0);
  PlatformTest_MouseMove(wr.left + 10, wr.bottom + 2 + ih + ih / 2);
  PlatformTest_Click(wr.left + 10, wr.bottom + 2 + ih + ih / 2);
  Pump(dlg);
  EXPECT_FALSE(SendMessage(c, CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_EQ(SendMessage(c, CB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(TakeCommands(),
            (std::vector<std::pair<int, int>>{{5, CBN_SELCHANGE}, {5, CBN_SELENDOK}, {5, CBN_CLOSEUP}}));
  char buf[8];
  EXPECT_EQ(GetWindowText(c, buf, sizeof(buf)), 3);
  EXPECT_STREQ(buf, "two");
  EXPECT_EQ(GetWindowText(c, buf, 3), 2);  // bounded
  EXPECT_STREQ(buf, "tw");
  // Open again and click away: cancelled, selection kept.
  SendMessage(c, CB_SHOWDROPDOWN, TRUE, 0);
  TakeCommands();
  POINT away = At(dlg, 2, 100);
  PlatformTest_Click(away.x, away.y);
  Pump(dlg);
  EXPECT_FALSE(SendMessage(c, CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_EQ(TakeCommands(), (std::vector<std::pair<int, int>>{{5, CBN_SELENDCANCEL}, {5, CBN_CLOSEUP}}));
  EXPECT_EQ(SendMessage(c, CB_GETCURSEL, 0, 0), 1);
  // Keys on the closed list move the selection.
  Key(VK_DOWN);
  Pump(dlg);
  EXPECT_EQ(SendMessage(c, CB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(TakeCommands(), (std::vector<std::pair<int, int>>{{5, CBN_SELCHANGE}}));
  // Out of range.
  EXPECT_EQ(SendMessage(c, CB_GETLBTEXTLEN, 3, 0), CB_ERR);
  EXPECT_EQ(SendMessage(c, CB_GETLBTEXT, 3, (LPARAM)buf), CB_ERR);
  EXPECT_EQ(SendMessage(c, CB_SETCURSEL, 3, 0), CB_ERR);
  EXPECT_EQ(SendMessage(c, CB_GETCURSEL, 0, 0), CB_ERR);
  EXPECT_EQ(SendMessage(c, CB_DELETESTRING, 9, 0), CB_ERR);
  EXPECT_EQ(SendMessage(c, CB_SETEDITSEL, 0, 0), CB_ERR);  // no edit in a drop-down list
}

TEST_F(Controls, DropDownComboEditTellsTheParent) {
  HWND dlg = Make({{"ComboBox", "", 5, CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_TABSTOP, 0, 5, 5, 80, 80}});
  HWND c = Item(dlg, 5);
  SendMessage(c, CB_ADDSTRING, 0, (LPARAM) "alpha");
  SetFocus(c);
  Pump(dlg);
  TakeCommands();
  PlatformTest_TypeText("ab");
  Pump(dlg);
  EXPECT_EQ(TakeCommands(), (std::vector<std::pair<int, int>>{
                                {5, CBN_EDITUPDATE}, {5, CBN_EDITCHANGE}, {5, CBN_EDITUPDATE}, {5, CBN_EDITCHANGE}}));
  char buf[16];
  GetWindowText(c, buf, sizeof(buf));
  EXPECT_STREQ(buf, "ab");
  SendMessage(c, CB_SETCURSEL, 0, 0);
  GetWindowText(c, buf, sizeof(buf));
  EXPECT_STREQ(buf, "alpha");
  EXPECT_EQ(SendMessage(c, CB_GETEDITSEL, 0, 0), MAKELRESULT(0, 5));
  EXPECT_EQ(TakeCommands(), (std::vector<std::pair<int, int>>{}));  // the list set the field: no edit news
}

TEST_F(Controls, EditingADropDownComboClearsItsSelectionAndItsTextIsTheEdits) {
  HWND dlg = Make({{"ComboBox", "", 5, CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_TABSTOP, 0, 5, 5, 120, 80}});
  HWND c = Item(dlg, 5);
  for (const char* s : {"Demo conference", "Other"}) SendMessage(c, CB_ADDSTRING, 0, (LPARAM)s);
  SetFocus(c);
  char buf[32];
  // Typed over a selected entry: nothing selected, the combo's text is the typed one.
  SendMessage(c, CB_SETCURSEL, 0, 0);
  Pump(dlg);
  PlatformTest_TypeText("abc");
  Pump(dlg);
  EXPECT_EQ(SendMessage(c, CB_GETCURSEL, 0, 0), CB_ERR);
  EXPECT_EQ(GetWindowText(c, buf, sizeof(buf)), 3);
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(SendMessage(c, WM_GETTEXTLENGTH, 0, 0), 3);
  // Set from outside: the same.
  SendMessage(c, CB_SETCURSEL, 1, 0);
  SetWindowText(c, "999.1.1.1");
  EXPECT_EQ(SendMessage(c, CB_GETCURSEL, 0, 0), CB_ERR);
  GetWindowText(c, buf, sizeof(buf));
  EXPECT_STREQ(buf, "999.1.1.1");
  // Typed while the list is open: the first item the text begins is selected.
  SendMessage(c, CB_SHOWDROPDOWN, TRUE, 0);
  SetWindowText(c, "Oth");
  EXPECT_EQ(SendMessage(c, CB_GETCURSEL, 0, 0), 1);
  SetWindowText(c, "Nothing");
  EXPECT_EQ(SendMessage(c, CB_GETCURSEL, 0, 0), CB_ERR);
  SendMessage(c, CB_SHOWDROPDOWN, FALSE, 0);
  // Choosing an item from the list keeps it chosen.
  SendMessage(c, CB_SETCURSEL, 0, 0);
  EXPECT_EQ(SendMessage(c, CB_GETCURSEL, 0, 0), 0);
  GetWindowText(c, buf, sizeof(buf));
  EXPECT_STREQ(buf, "Demo conference");
}

// ---- scroll bars ---------------------------------------------------------------------------------------------------

// GetComboBoxInfo: the field, the button, and the windows inside, by kind.
TEST_F(Controls, ComboBoxInfoByKind) {
  struct Case {
    DWORD kind;
    bool edit;
    bool button;
  } cases[] = {{CBS_SIMPLE, true, false}, {CBS_DROPDOWN, true, true}, {CBS_DROPDOWNLIST, false, true}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.kind);
    HWND dlg = Make({{"ComboBox", "", 5, static_cast<DWORD>(c.kind | WS_VSCROLL | WS_TABSTOP), 0, 5, 5, 90, 60}});
    HWND cb = Item(dlg, 5);
    COMBOBOXINFO info{};
    EXPECT_FALSE(GetComboBoxInfo(cb, &info));  // cbSize not set
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetComboBoxInfo(cb, &info));
    EXPECT_EQ(info.hwndCombo, cb);
    EXPECT_EQ(info.hwndItem != nullptr, c.edit);
    if (c.edit) {
      char cls[16];
      GetClassName(info.hwndItem, cls, sizeof cls);
      EXPECT_STREQ(cls, "Edit");
      EXPECT_EQ(GetParent(info.hwndItem), cb);
    }
    ASSERT_TRUE(IsWindow(info.hwndList));
    RECT rc;
    GetClientRect(cb, &rc);
    EXPECT_FALSE(IsRectEmpty(&info.rcItem));
    EXPECT_GE(info.rcItem.left, 0);
    EXPECT_LE(info.rcItem.right, rc.right);
    if (c.button) {
      EXPECT_EQ(info.stateButton, 0u);
      EXPECT_FALSE(IsRectEmpty(&info.rcButton));
      EXPECT_LE(info.rcItem.right, info.rcButton.left);
      EXPECT_LE(info.rcButton.right, rc.right);
    } else {
      EXPECT_EQ(info.stateButton, (DWORD)STATE_SYSTEM_INVISIBLE);
      EXPECT_TRUE(IsRectEmpty(&info.rcButton));
    }
    DestroyWindow(dlg);
  }
  COMBOBOXINFO none{sizeof(COMBOBOXINFO)};
  EXPECT_FALSE(GetComboBoxInfo(nullptr, &none));
}

TEST_F(Controls, ScrollInfoClampsThePosition) {
  HWND dlg = Make({{"ScrollBar", "", 5, SBS_VERT, 0, 5, 5, 10, 60}});
  HWND sb = Item(dlg, 5);
  struct {
    UINT mask;
    int min, max;
    UINT page;
    int pos;
    int want_pos;
    UINT want_page;
  } cases[] = {
      {SIF_ALL, 0, 100, 10, 50, 50, 10},  {SIF_POS, 0, 0, 0, 200, 91, 10},  {SIF_POS, 0, 0, 0, -5, 0, 10},
      {SIF_PAGE, 0, 0, 500, 0, 0, 101},   {SIF_RANGE, 10, 20, 0, 0, 10, 11}, {SIF_ALL, 0, 9, 0, 9, 9, 0},
  };
  for (auto& c : cases) {
    SCROLLINFO si{sizeof(si), c.mask, c.min, c.max, c.page, c.pos, 0};
    EXPECT_EQ(SetScrollInfo(sb, SB_CTL, &si, TRUE), c.want_pos);
    SCROLLINFO got{sizeof(got), SIF_ALL, 0, 0, 0, 0, 0};
    ASSERT_TRUE(GetScrollInfo(sb, SB_CTL, &got));
    EXPECT_EQ(got.nPos, c.want_pos);
    EXPECT_EQ(got.nPage, c.want_page);
  }
  EXPECT_EQ(SendMessage(sb, SBM_SETRANGE, 0, 50), 9);
  int lo = -1, hi = -1;
  SendMessage(sb, SBM_GETRANGE, (WPARAM)&lo, (LPARAM)&hi);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 50);
  EXPECT_EQ(SendMessage(sb, SBM_SETPOS, 20, TRUE), 9);
  EXPECT_EQ(SendMessage(sb, SBM_GETPOS, 0, 0), 20);
  EXPECT_FALSE(GetScrollInfo(sb, 7, nullptr));
}

// The WM_VSCROLL codes the parent was told since the last call.
std::vector<int> VScrollCodes() {
  std::vector<int> out;
  for (auto& n : Notes())
    if (n.msg == WM_VSCROLL) out.push_back(LOWORD(n.wp));
  Notes().clear();
  return out;
}

TEST_F(Controls, ScrollBarArrowsRepeatOnThePlatformClock) {
  PlatformTest_UseManualClock();
  HWND dlg = Make({{"ScrollBar", "", 5, SBS_VERT, 0, 5, 5, 10, 80}});
  HWND sb = Item(dlg, 5);
  SCROLLINFO si{sizeof(si), SIF_ALL, 0, 100, 10, 50, 0};
  SetScrollInfo(sb, SB_CTL, &si, TRUE);
  RECT rc;
  GetClientRect(sb, &rc);
  Notes().clear();
  POINT down = At(sb, 3, rc.bottom - 3);
  PlatformTest_MouseDown(down.x, down.y);
  Pump(dlg);
  EXPECT_EQ(VScrollCodes(), (std::vector<int>{SB_LINEDOWN}));
  PlatformTest_AdvanceAndRun(399);
  EXPECT_EQ(VScrollCodes(), (std::vector<int>{}));
  PlatformTest_AdvanceAndRun(1);
  EXPECT_EQ(VScrollCodes(), (std::vector<int>{SB_LINEDOWN}));
  PlatformTest_AdvanceAndRun(50);
  PlatformTest_AdvanceAndRun(50);
  EXPECT_EQ(VScrollCodes(), (std::vector<int>{SB_LINEDOWN, SB_LINEDOWN}));
  PlatformTest_MouseUp(down.x, down.y);
  Pump(dlg);
  EXPECT_EQ(VScrollCodes(), (std::vector<int>{SB_ENDSCROLL}));
  PlatformTest_AdvanceAndRun(500);
  EXPECT_EQ(VScrollCodes(), (std::vector<int>{}));
  // Dragging the thumb: track positions, then the final position, then the end.
  RECT sr;
  GetWindowRect(sb, &sr);
  int arrow = GetSystemMetrics(SM_CYVSCROLL), len = 0;
  int track = (sr.bottom - sr.top) - 2 * arrow;
  len = std::max(MulDiv(track, 10, 101), 8);
  int thumb_top = arrow + MulDiv(track - len, 50, 91);
  POINT grab = At(sb, 3, thumb_top + 2);
  PlatformTest_MouseDown(grab.x, grab.y);
  Pump(dlg);
  PlatformTest_MouseMove(grab.x, grab.y + 20);
  Pump(dlg);
  PlatformTest_MouseUp(grab.x, grab.y + 20);
  Pump(dlg);
  auto got = VScrollCodes();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], SB_THUMBTRACK);
  EXPECT_EQ(got[1], SB_THUMBPOSITION);
  EXPECT_EQ(got[2], SB_ENDSCROLL);
}

// A click on a bar runs its tracking to the end even when the press and the
// release are both queued before the bar sees the press: each click moves
// one line, and the capture is free again after each.
TEST_F(Controls, ClicksInARowOnAScrollBarArrowEachMoveOneLine) {
  PlatformTest_UseManualClock();
  HWND dlg = Make({{"ListBox", "", 5, WS_VSCROLL | WS_BORDER | LBS_NOINTEGRALHEIGHT, 0, 5, 5, 80, 60},
                   {"ScrollBar", "", 6, SBS_VERT, 0, 100, 5, 10, 80}});
  HWND lb = Item(dlg, 5), sb = Item(dlg, 6);
  for (int i = 0; i < 40; ++i) SendMessage(lb, LB_ADDSTRING, 0, (LPARAM) "item");
  SCROLLINFO si{sizeof(si), SIF_ALL, 0, 100, 10, 0, 0};
  SetScrollInfo(sb, SB_CTL, &si, TRUE);
  RECT wr;
  GetWindowRect(lb, &wr);
  int half = GetSystemMetrics(SM_CXVSCROLL) / 2;
  POINT lb_down{wr.right - 1 - half, wr.bottom - 1 - half};
  RECT sr;
  GetWindowRect(sb, &sr);
  POINT sb_down{sr.left + 3, sr.bottom - 3};
  // Two clicks queued together, then two clicks each handled before the next.
  // On a window's bar they are kept apart in time: a second press within the
  // double-click time is a non-client double click there.
  DWORD apart = GetDoubleClickTime() + 1;
  PlatformTest_Click(lb_down.x, lb_down.y);
  PlatformTest_AdvanceClock(apart);
  PlatformTest_Click(lb_down.x, lb_down.y);
  Pump(dlg);
  EXPECT_EQ(SendMessage(lb, LB_GETTOPINDEX, 0, 0), 2);
  EXPECT_EQ(GetCapture(), nullptr);
  for (int i = 0; i < 2; ++i) {
    PlatformTest_AdvanceAndRun(apart);
    PlatformTest_Click(lb_down.x, lb_down.y);
    Pump(dlg);
    EXPECT_EQ(GetCapture(), nullptr);
  }
  EXPECT_EQ(SendMessage(lb, LB_GETTOPINDEX, 0, 0), 4);
  // No repeat comes later: the button is up.
  PlatformTest_AdvanceAndRun(1000);
  EXPECT_EQ(SendMessage(lb, LB_GETTOPINDEX, 0, 0), 4);
  // The scroll bar control takes a double click as a press: each click gives one line and its end.
  Notes().clear();
  PlatformTest_Click(sb_down.x, sb_down.y);
  PlatformTest_Click(sb_down.x, sb_down.y);
  Pump(dlg);
  EXPECT_EQ(VScrollCodes(), (std::vector<int>{SB_LINEDOWN, SB_ENDSCROLL, SB_LINEDOWN, SB_ENDSCROLL}));
  EXPECT_EQ(GetCapture(), nullptr);
  PlatformTest_AdvanceAndRun(1000);
  EXPECT_EQ(VScrollCodes(), (std::vector<int>{}));
  // A press held still repeats, and its release ends it.
  PlatformTest_MouseDown(lb_down.x, lb_down.y);
  Pump(dlg);
  PlatformTest_AdvanceAndRun(400);
  EXPECT_EQ(SendMessage(lb, LB_GETTOPINDEX, 0, 0), 6);
  PlatformTest_MouseUp(lb_down.x, lb_down.y);
  Pump(dlg);
  EXPECT_EQ(GetCapture(), nullptr);
  PlatformTest_AdvanceClock(apart);
  PlatformTest_Click(lb_down.x, lb_down.y);
  Pump(dlg);
  EXPECT_EQ(SendMessage(lb, LB_GETTOPINDEX, 0, 0), 7);
  EXPECT_EQ(GetCapture(), nullptr);
  DestroyWindow(dlg);
  PlatformTest_UseRealClock();
}

// Two quick clicks on a window's own scroll bar arrow: the second comes as a
// non-client double click and still scrolls a line, as on Windows.
TEST_F(Controls, DoubleClickOnAWindowScrollBarArrowMovesTwoLines) {
  PlatformTest_UseManualClock();
  HWND dlg = Make({{"ListBox", "", 5, WS_VSCROLL | WS_BORDER | LBS_NOINTEGRALHEIGHT, 0, 5, 5, 80, 60}});
  HWND lb = Item(dlg, 5);
  for (int i = 0; i < 40; ++i) SendMessage(lb, LB_ADDSTRING, 0, (LPARAM) "item");
  RECT wr;
  GetWindowRect(lb, &wr);
  int half = GetSystemMetrics(SM_CXVSCROLL) / 2;
  POINT down{wr.right - 1 - half, wr.bottom - 1 - half}, up{down.x, wr.top + 1 + half};
  PlatformTest_Click(down.x, down.y);
  PlatformTest_Click(down.x, down.y);
  Pump(dlg);
  EXPECT_EQ(SendMessage(lb, LB_GETTOPINDEX, 0, 0), 2);
  EXPECT_EQ(GetCapture(), nullptr);
  PlatformTest_AdvanceAndRun(1000);  // no repeat: the button is up
  EXPECT_EQ(SendMessage(lb, LB_GETTOPINDEX, 0, 0), 2);
  // Each handled before the next, and on the other arrow.
  PlatformTest_AdvanceClock(GetDoubleClickTime() + 1);
  PlatformTest_Click(up.x, up.y);
  Pump(dlg);
  PlatformTest_Click(up.x, up.y);
  Pump(dlg);
  EXPECT_EQ(SendMessage(lb, LB_GETTOPINDEX, 0, 0), 0);
  EXPECT_EQ(GetCapture(), nullptr);
  DestroyWindow(dlg);
  PlatformTest_UseRealClock();
}

TEST_F(Controls, WindowScrollBarsTakeRoomFromTheClientArea) {
  HWND w = usertest::MakeTop("LogWnd", WS_OVERLAPPEDWINDOW | WS_VSCROLL | WS_VISIBLE, 10, 10, 300, 200);
  RECT with;
  GetClientRect(w, &with);
  SCROLLINFO si{sizeof(si), SIF_RANGE | SIF_PAGE, 0, 10, 20, 0, 0};  // nothing to scroll: the bar goes
  SetScrollInfo(w, SB_VERT, &si, TRUE);
  RECT without;
  GetClientRect(w, &without);
  EXPECT_EQ(without.right - with.right, GetSystemMetrics(SM_CXVSCROLL));
  EXPECT_FALSE(GetWindowLong(w, GWL_STYLE) & WS_VSCROLL);
  si.nPage = 5;
  SetScrollInfo(w, SB_VERT, &si, TRUE);
  RECT again;
  GetClientRect(w, &again);
  EXPECT_TRUE(EqualRect(&again, &with));
  RECT wr;
  GetWindowRect(w, &wr);
  POINT o{with.right + 2, with.bottom / 2};
  ClientToScreen(w, &o);
  EXPECT_EQ(SendMessage(w, WM_NCHITTEST, 0, MAKELPARAM(o.x, o.y)), HTVSCROLL);
  EXPECT_EQ(SetScrollPos(w, SB_VERT, 4, TRUE), 0);
  EXPECT_EQ(GetScrollPos(w, SB_VERT), 4);
}

// GetScrollBarInfo: where a bar is, its arrows' size and its thumb, and the
// state of each part; a bar that SIF_DISABLENOSCROLL keeps while there is
// nothing to scroll is unavailable, one that is not shown invisible.
TEST_F(Controls, ScrollBarInfoTellsEachPartsState) {
  HWND w = usertest::MakeTop("LogWnd", WS_POPUP | WS_VISIBLE, 10, 10, 300, 200);
  const int arrow = GetSystemMetrics(SM_CYVSCROLL);
  const DWORD inv = STATE_SYSTEM_INVISIBLE, off = STATE_SYSTEM_UNAVAILABLE;
  const struct {
    const char* what;
    std::function<void()> act;
    bool shown;
    std::vector<DWORD> states;  // rgstate[0..5]
  } cases[] = {
      {"no bar", [] {}, false, {inv, inv, inv, inv, inv, inv}},
      {"a range to scroll",
       [&] {
         SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 10, 0, 0};
         SetScrollInfo(w, SB_VERT, &si, TRUE);
       },
       true,
       {0, 0, 0, 0, 0, 0}},
      {"scrolled to the middle", [&] { SetScrollPos(w, SB_VERT, 45, TRUE); }, true, {0, 0, 0, 0, 0, 0}},
      {"up arrow disabled", [&] { EnableScrollBar(w, SB_VERT, ESB_DISABLE_UP); }, true, {0, off, 0, 0, 0, 0}},
      {"kept with nothing to scroll",
       [&] {
         EnableScrollBar(w, SB_VERT, ESB_ENABLE_BOTH);
         SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_DISABLENOSCROLL, 0, 9, 10, 0, 0};
         SetScrollInfo(w, SB_VERT, &si, TRUE);
       },
       true,
       {off, off, inv, inv, inv, off}},
      {"gone with nothing to scroll",
       [&] {
         SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE, 0, 9, 10, 0, 0};
         SetScrollInfo(w, SB_VERT, &si, TRUE);
       },
       false,
       {inv, inv, inv, inv, inv, inv}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.act();
    SCROLLBARINFO sbi{};
    sbi.cbSize = sizeof sbi;
    ASSERT_TRUE(GetScrollBarInfo(w, OBJID_VSCROLL, &sbi));
    EXPECT_EQ(c.shown, (GetWindowLong(w, GWL_STYLE) & WS_VSCROLL) != 0);
    EXPECT_EQ(c.states, std::vector<DWORD>(sbi.rgstate, sbi.rgstate + 6));
    RECT cr;
    GetClientRect(w, &cr);
    POINT o{cr.right, cr.top};
    ClientToScreen(w, &o);
    EXPECT_EQ(o.x, sbi.rcScrollBar.left);
    EXPECT_EQ(o.y, sbi.rcScrollBar.top);
    EXPECT_EQ(c.shown ? GetSystemMetrics(SM_CXVSCROLL) : 0, sbi.rcScrollBar.right - sbi.rcScrollBar.left);
    if (c.shown) {
      EXPECT_EQ(arrow, sbi.dxyLineButton);
    }
    if (c.states[3] == 0) {
      EXPECT_GE(sbi.xyThumbTop, arrow);
      EXPECT_GT(sbi.xyThumbBottom, sbi.xyThumbTop);
      EXPECT_LE(sbi.xyThumbBottom, sbi.rcScrollBar.bottom - sbi.rcScrollBar.top - arrow);
    }
  }
  // The horizontal bar of the same window is not there.
  SCROLLBARINFO sbi{};
  sbi.cbSize = sizeof sbi;
  ASSERT_TRUE(GetScrollBarInfo(w, OBJID_HSCROLL, &sbi));
  EXPECT_EQ(STATE_SYSTEM_INVISIBLE, sbi.rgstate[0]);
  // A scroll bar control answers for itself; other objects and sizes fail.
  HWND dlg = Make({{"ScrollBar", "", 5, SBS_VERT, 0, 5, 5, 10, 60}});
  HWND sb = Item(dlg, 5);
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 10, 90, 0};
  SetScrollInfo(sb, SB_CTL, &si, TRUE);
  ASSERT_TRUE(GetScrollBarInfo(sb, OBJID_CLIENT, &sbi));
  RECT sr;
  GetWindowRect(sb, &sr);
  EXPECT_TRUE(EqualRect(&sr, &sbi.rcScrollBar));
  EXPECT_EQ(std::vector<DWORD>({0, 0, 0, 0, 0, 0}), std::vector<DWORD>(sbi.rgstate, sbi.rgstate + 6));
  EXPECT_EQ(sbi.rcScrollBar.bottom - sbi.rcScrollBar.top - arrow, sbi.xyThumbBottom);  // at the end
  EXPECT_FALSE(GetScrollBarInfo(w, OBJID_CLIENT, &sbi));
  EXPECT_FALSE(GetScrollBarInfo(w, OBJID_WINDOW, &sbi));
  sbi.cbSize = sizeof sbi - 4;
  EXPECT_FALSE(GetScrollBarInfo(w, OBJID_VSCROLL, &sbi));
  EXPECT_FALSE(GetScrollBarInfo(w, OBJID_VSCROLL, nullptr));
  DestroyWindow(w);
}

// WS_EX_LEFTSCROLLBAR: the vertical bar takes its room on the left.
TEST_F(Controls, LeftScrollBarSitsLeftOfTheClientArea) {
  HWND w = usertest::MakeTop("LogWnd", WS_POPUP | WS_VSCROLL | WS_HSCROLL | WS_VISIBLE, 10, 10, 300, 200);
  SetWindowLong(w, GWL_EXSTYLE, GetWindowLong(w, GWL_EXSTYLE) | WS_EX_LEFTSCROLLBAR);
  SetWindowPos(w, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
  const int cx = GetSystemMetrics(SM_CXVSCROLL), cy = GetSystemMetrics(SM_CYHSCROLL);
  RECT cr;
  GetClientRect(w, &cr);
  EXPECT_EQ(cr.right, 300 - cx);
  EXPECT_EQ(cr.bottom, 200 - cy);
  POINT o{0, 0};
  ClientToScreen(w, &o);
  EXPECT_EQ(o.x, 10 + cx);
  EXPECT_EQ(o.y, 10);
  EXPECT_EQ(SendMessage(w, WM_NCHITTEST, 0, MAKELPARAM(12, 100)), HTVSCROLL);
  EXPECT_EQ(SendMessage(w, WM_NCHITTEST, 0, MAKELPARAM(10 + cx + 50, 10 + 200 - cy / 2)), HTHSCROLL);
  EXPECT_EQ(SendMessage(w, WM_NCHITTEST, 0, MAKELPARAM(10 + 300 - 2, 100)), HTCLIENT);
  DestroyWindow(w);
}

// ---- carets and scrolling ----------------------------------------------------------------------------------------

TEST_F(Controls, CaretBlinksOnThePlatformClock) {
  PlatformTest_UseManualClock();
  HWND w = usertest::MakeTop("LogWnd", WS_POPUP | WS_VISIBLE, 10, 10, 100, 50);
  PlatformTest_RunUntilIdle();
  COLORREF bg = PlatformTest_ClientPixel(w, 20, 10);
  ASSERT_TRUE(CreateCaret(w, nullptr, 2, 16));
  SetCaretPos(20, 5);
  EXPECT_EQ(PlatformTest_ClientPixel(w, 20, 10), bg);  // created hidden
  ShowCaret(w);
  COLORREF on = PlatformTest_ClientPixel(w, 20, 10);
  EXPECT_EQ(on, bg ^ 0xFFFFFF);
  EXPECT_EQ(PlatformTest_ClientPixel(w, 22, 10), bg);  // two pixels wide
  PlatformTest_AdvanceAndRun(GetCaretBlinkTime() - 1);
  EXPECT_EQ(PlatformTest_ClientPixel(w, 20, 10), on);
  PlatformTest_AdvanceAndRun(1);
  EXPECT_EQ(PlatformTest_ClientPixel(w, 20, 10), bg);
  PlatformTest_AdvanceAndRun(GetCaretBlinkTime());
  EXPECT_EQ(PlatformTest_ClientPixel(w, 20, 10), on);
  // Moving takes it along; painting never leaves a copy behind.
  SetCaretPos(40, 5);
  EXPECT_EQ(PlatformTest_ClientPixel(w, 20, 10), bg);
  EXPECT_EQ(PlatformTest_ClientPixel(w, 40, 10), on);
  InvalidateRect(w, nullptr, TRUE);
  PlatformTest_RunUntilIdle();
  EXPECT_EQ(PlatformTest_ClientPixel(w, 40, 10), on);
  HideCaret(w);
  EXPECT_EQ(PlatformTest_ClientPixel(w, 40, 10), bg);
  PlatformTest_AdvanceAndRun(5 * GetCaretBlinkTime());
  EXPECT_EQ(PlatformTest_ClientPixel(w, 40, 10), bg);  // hidden carets do not blink
  ShowCaret(w);
  DestroyCaret();
  EXPECT_EQ(PlatformTest_ClientPixel(w, 40, 10), bg);
  EXPECT_FALSE(ShowCaret(w));
}

LRESULT CALLBACK Stripes(HWND h, UINT msg, WPARAM wp, LPARAM lp, bool* handled) {
  if (msg != WM_PAINT) return 0;
  *handled = true;
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  for (int y = ps.rcPaint.top; y < ps.rcPaint.bottom; ++y) {
    RECT r{ps.rcPaint.left, y, ps.rcPaint.right, y + 1};
    HBRUSH b = CreateSolidBrush(RGB(y * 2 % 256, 0, 255 - y * 2 % 256));
    FillRect(dc, &r, b);
    DeleteObject(b);
  }
  EndPaint(h, &ps);
  (void)wp;
  (void)lp;
  return 0;
}

TEST_F(Controls, ScrollWindowCopiesAndRepaintsOnlyTheUncoveredStrip) {
  usertest::SetOverride(Stripes);
  HWND w = usertest::MakeTop("LogPlain", WS_POPUP | WS_VISIBLE, 10, 10, 80, 100);
  PlatformTest_RunUntilIdle();
  COLORREF row40 = PlatformTest_ClientPixel(w, 5, 40);
  usertest::ClearLog();
  HRGN upd = CreateRectRgn(0, 0, 0, 0);
  RECT box;
  EXPECT_EQ(ScrollWindowEx(w, 0, -10, nullptr, nullptr, upd, &box, 0), SIMPLEREGION);
  RECT want{0, 90, 80, 100};
  EXPECT_TRUE(EqualRect(&box, &want));
  EXPECT_EQ(PlatformTest_ClientPixel(w, 5, 30), row40);  // the content moved up by 10
  ScrollWindow(w, 0, 10, nullptr, nullptr);
  RECT pending;
  GetUpdateRect(w, &pending, FALSE);
  RECT strip{0, 0, 80, 10};
  EXPECT_TRUE(EqualRect(&pending, &strip));
  DeleteObject(upd);
}


TEST_F(Controls, PointerShapeFollowsTheControlUnderIt) {
  HWND dlg = Make({{"Edit", "", 5, WS_TABSTOP, 0, 5, 5, 60, 12}, {"Button", "b", 6, WS_TABSTOP, 0, 5, 25, 60, 14}});
  POINT e = At(Item(dlg, 5), 4, 4), b = At(Item(dlg, 6), 4, 4);
  PlatformTest_MouseMove(e.x, e.y);
  Pump(dlg);
  EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_IBEAM));
  PlatformTest_MouseMove(b.x, b.y);
  Pump(dlg);
  EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_ARROW));
}

// ---- message boxes -----------------------------------------------------------------------------------------------

HHOOK g_cbt;
std::vector<int> g_box_ids;
std::string g_box_label;
WPARAM g_answer;

LRESULT CALLBACK BoxHook(int code, WPARAM wp, LPARAM lp) {
  if (code == HCBT_ACTIVATE) {
    HWND box = (HWND)wp;
    char cls[16];
    GetClassName(box, cls, sizeof(cls));
    if (!strcmp(cls, "#32770")) {
      g_box_ids.clear();
      for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        GetClassName(c, cls, sizeof(cls));
        if (!strcmp(cls, "Button")) g_box_ids.push_back(GetDlgCtrlID(c));
      }
      std::sort(g_box_ids.begin(), g_box_ids.end());
      // Relabel the first button, as a program may, and answer.
      SetDlgItemText(box, g_box_ids.front(), "Relabelled");
      char t[32];
      GetDlgItemText(box, g_box_ids.front(), t, sizeof(t));
      g_box_label = t;
      PostMessage(box, WM_COMMAND, g_answer, 0);
    }
  }
  return CallNextHookEx(g_cbt, code, wp, lp);
}

TEST_F(Controls, MessageBoxButtonsAndHooks) {
  struct {
    UINT type;
    WPARAM press;
    std::vector<int> ids;
    int want;
  } cases[] = {
      {MB_OK, IDOK, {IDOK}, IDOK},
      {MB_OK, IDCANCEL, {IDOK}, IDOK},  // Escape on an OK-only box
      {MB_OKCANCEL, IDCANCEL, {IDOK, IDCANCEL}, IDCANCEL},
      {MB_YESNO | MB_ICONQUESTION, IDNO, {IDYES, IDNO}, IDNO},
      {MB_YESNOCANCEL | MB_DEFBUTTON2, IDYES, {IDCANCEL, IDYES, IDNO}, IDYES},
      {MB_ABORTRETRYIGNORE, IDRETRY, {IDABORT, IDRETRY, IDIGNORE}, IDRETRY},
      {MB_RETRYCANCEL, IDRETRY, {IDCANCEL, IDRETRY}, IDRETRY},
  };
  g_cbt = SetWindowsHookEx(WH_CBT, BoxHook, nullptr, GetCurrentThreadId());
  for (auto& c : cases) {
    g_answer = c.press;
    g_box_label.clear();
    EXPECT_EQ(MessageBox(nullptr, "Text of the box", "Caption", c.type), c.want) << c.type;
    EXPECT_EQ(g_box_ids, c.ids) << c.type;
    EXPECT_EQ(g_box_label, "Relabelled");
  }
  UnhookWindowsHookEx(g_cbt);
}


// An OK-only box's one button has the focus; Enter and Escape both give IDOK.
int g_focus_id;
UINT g_box_key;
VOID CALLBACK KeysToTheBox(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  g_focus_id = GetDlgCtrlID(GetFocus());
  PlatformTest_Key(g_box_key, TRUE);
  PlatformTest_Key(g_box_key, FALSE);
}
LRESULT CALLBACK OkBoxHook(int code, WPARAM wp, LPARAM lp) {
  if (code == HCBT_ACTIVATE) SetTimer(nullptr, 0, 0, KeysToTheBox);
  return CallNextHookEx(g_cbt, code, wp, lp);
}

TEST_F(Controls, MessageBoxOkOnlyFocusAndKeys) {
  g_cbt = SetWindowsHookEx(WH_CBT, OkBoxHook, nullptr, GetCurrentThreadId());
  for (UINT key : {VK_RETURN, VK_ESCAPE, VK_SPACE}) {
    g_box_key = key;
    g_focus_id = 0;
    EXPECT_EQ(MessageBox(nullptr, "Text", "Caption", MB_OK), IDOK) << key;
    EXPECT_EQ(g_focus_id, IDOK) << key;
  }
  UnhookWindowsHookEx(g_cbt);
}

// A box relabelled as programs do it: a WH_CALLWNDPROC hook subclasses the
// box at WM_INITDIALOG, and the subclass sets the texts after the box's own
// initialisation (the OK of an OK-only box is control 1; the icon static is 20).
HHOOK g_cwp;
WNDPROC g_prev;
UINT g_type;
std::string g_labels[8];
HICON g_icon_seen;

LRESULT CALLBACK Relabel(HWND box, UINT msg, WPARAM wp, LPARAM lp) {
  LRESULT r = CallWindowProc(g_prev, box, msg, wp, lp);
  if (msg == WM_INITDIALOG) {
    if ((g_type & MB_TYPEMASK) == MB_OK) SetDlgItemText(box, IDOK, "Close");
    else SetDlgItemText(box, IDNO, "Later");
    HICON icon = LoadIcon(nullptr, IDI_ASTERISK);
    SendDlgItemMessage(box, 20, STM_SETICON, (WPARAM)icon, 0);
    g_icon_seen = (HICON)SendDlgItemMessage(box, 20, STM_GETICON, 0, 0);
    for (int id = 1; id < 8; ++id) {
      char t[32] = "";
      if (GetDlgItem(box, id)) GetDlgItemText(box, id, t, sizeof(t));
      g_labels[id] = t;
    }
    PostMessage(box, WM_COMMAND, (g_type & MB_TYPEMASK) == MB_OK ? IDCANCEL : IDNO, 0);
  }
  if (msg == WM_NCDESTROY) UnhookWindowsHookEx(g_cwp);
  return r;
}

LRESULT CALLBACK CwpHook(int code, WPARAM wp, LPARAM lp) {
  auto* cwp = (CWPSTRUCT*)lp;
  if (code == HC_ACTION && cwp->message == WM_INITDIALOG)
    g_prev = (WNDPROC)SetWindowLongPtr(cwp->hwnd, GWLP_WNDPROC, (LONG_PTR)Relabel);
  return CallNextHookEx(g_cwp, code, wp, lp);
}

TEST_F(Controls, MessageBoxRelabelledFromACallWndProcHook) {
  struct {
    UINT type;
    int want;
    std::vector<std::pair<int, std::string>> labels;
  } cases[] = {
      {MB_OK | MB_ICONINFORMATION, IDOK, {{IDOK, "Close"}, {IDCANCEL, ""}}},
      {MB_YESNO | MB_ICONQUESTION, IDNO, {{IDYES, "&Yes"}, {IDNO, "Later"}, {IDCANCEL, ""}}},
  };
  for (auto& c : cases) {
    g_type = c.type;
    g_icon_seen = nullptr;
    g_cwp = SetWindowsHookEx(WH_CALLWNDPROC, CwpHook, nullptr, GetCurrentThreadId());
    EXPECT_EQ(MessageBox(nullptr, "text", "caption", c.type), c.want);
    for (auto& l : c.labels) EXPECT_EQ(g_labels[l.first], l.second) << c.type << " id " << l.first;
    EXPECT_EQ(g_icon_seen, LoadIcon(nullptr, IDI_ASTERISK));
  }
}

}  // namespace

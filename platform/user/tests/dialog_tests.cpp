// Dialogs: rectangles from dialog units, creation order and focus, the
// dialog manager's keys (Tab, arrows, Enter, Escape, mnemonics), the modal
// loop, DefDlgProc results, resources by id and bad input.
#include <atomic>
#include <cstring>
#include <thread>

#include "dlg_util.h"
#include "../controls_internal.h"
#include "restable.h"

using namespace dlgtest;

namespace {

class Dialog : public DlgTest {};

RECT InParent(HWND c) {
  RECT r;
  GetWindowRect(c, &r);
  MapWindowPoints(nullptr, GetParent(c), (POINT*)&r, 2);
  return r;
}

TEST_F(Dialog, MulDivRoundsHalfAwayFromZero) {
  struct {
    int a, b, c, want;
  } cases[] = {{7, 5, 4, 9}, {-3, 5, 4, -4}, {5, 3, 2, 8}, {-5, 3, 2, -8}, {6, 1, 4, 2},
               {1, 1, 0, -1}, {0x40000000, 4, 1, -1}, {8, 96, 72, 11}};
  for (auto& c : cases) EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.want) << c.a << "*" << c.b << "/" << c.c;
}

TEST_F(Dialog, ItemsSitWhereTheirDialogUnitsSay) {
  // The test face at 8 points: 11 pixels high, 5 wide, so a dialog unit is 5/4 by 11/8 pixels.
  std::vector<DLGITEMDEF> items = {
      {"Button", "A", 1, BS_PUSHBUTTON, 0, 7, 7, 50, 14},
      {"Edit", "", 2, 0, 0, 3, 30, 101, 13},
      {"Static", "s", 3, 0, 0, 0, 0, 1, 1},
  };
  HWND dlg = Make(items);
  ASSERT_TRUE(dlg);
  EXPECT_EQ(GetDialogBaseUnits() != 0, true);
  RECT rc;
  GetClientRect(dlg, &rc);
  EXPECT_EQ(rc.right, MulDiv(200, 5, 4));
  EXPECT_EQ(rc.bottom, MulDiv(120, 11, 8));
  for (auto& it : items) {
    RECT want{MulDiv(it.x, 5, 4), MulDiv(it.y, 11, 8), 0, 0};
    want.right = want.left + MulDiv(it.cx, 5, 4);
    want.bottom = want.top + MulDiv(it.cy, 11, 8);
    RECT got = InParent(GetDlgItem(dlg, it.id));
    EXPECT_TRUE(EqualRect(&got, &want)) << it.id << ": " << got.left << "," << got.top << "," << got.right << ","
                                        << got.bottom;
  }
  // MapDialogRect maps each side on its own; a template maps position and size.
  RECT m{7, 7, 50, 14};
  ASSERT_TRUE(MapDialogRect(dlg, &m));
  RECT b = InParent(GetDlgItem(dlg, 1));
  EXPECT_EQ(m.left, b.left);
  EXPECT_EQ(m.top, b.top);
  EXPECT_EQ(m.right, b.right - b.left);
  EXPECT_EQ(m.bottom, b.bottom - b.top);
  // The dialog's own corner: dialog units from the owner's client origin (none here: the screen).
  RECT wr;
  GetClientRect(dlg, &rc);
  POINT o{0, 0};
  ClientToScreen(dlg, &o);
  EXPECT_EQ(o.x, MulDiv(10, 5, 4));
  EXPECT_EQ(o.y, MulDiv(10, 11, 8));
  GetWindowRect(dlg, &wr);
  EXPECT_NE(GetWindowLongA(dlg, GWL_EXSTYLE) & WS_EX_DLGMODALFRAME, 0);
}

TEST_F(Dialog, CenteredDialogSitsInTheMiddleOfTheWorkArea) {
  HWND dlg = Make({{"Button", "OK", IDOK, BS_DEFPUSHBUTTON, 0, 5, 5, 40, 14}},
                  WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_CENTER);
  ASSERT_TRUE(dlg);
  RECT wr, work;
  GetWindowRect(dlg, &wr);
  SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
  EXPECT_LE(std::abs((wr.left + wr.right) / 2 - (work.left + work.right) / 2), 1);
  EXPECT_LE(std::abs((wr.top + wr.bottom) / 2 - (work.top + work.bottom) / 2), 1);
}

TEST_F(Dialog, CreationTellsFontThenInitDialogAndFocusesTheFirstTabStop) {
  HWND dlg = Make({{"Static", "&Name:", 10, 0, 0, 5, 5, 30, 8},
                   {"Edit", "hello", 11, WS_TABSTOP, 0, 40, 5, 60, 12},
                   {"Button", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 5, 30, 40, 14}});
  ASSERT_TRUE(dlg);
  ASSERT_GE(Notes().size(), 2u);
  EXPECT_EQ(Notes()[0].msg, (UINT)WM_SETFONT);
  EXPECT_EQ(Notes()[1].msg, (UINT)WM_INITDIALOG);
  EXPECT_EQ((HWND)Notes()[1].wp, GetDlgItem(dlg, 11));
  EXPECT_EQ(GetFocus(), GetDlgItem(dlg, 11));
  DWORD a = 0, b = 0;
  SendDlgItemMessage(dlg, 11, EM_GETSEL, (WPARAM)&a, (LPARAM)&b);
  EXPECT_EQ(a, 0u);
  EXPECT_EQ(b, 5u);  // the focused edit has its text selected
  EXPECT_EQ((HFONT)SendMessage(dlg, WM_GETFONT, 0, 0), (HFONT)SendDlgItemMessage(dlg, 11, WM_GETFONT, 0, 0));
  EXPECT_EQ(SendMessage(dlg, DM_GETDEFID, 0, 0), MAKELRESULT(IDOK, DC_HASDEFID));
}

TEST_F(Dialog, InitDialogReturningFalseKeepsTheFocusItSet) {
  SetHook([](HWND dlg, UINT msg, WPARAM, LPARAM, INT_PTR* r) {
    if (msg != WM_INITDIALOG) return false;
    SetFocus(GetDlgItem(dlg, 2));
    *r = FALSE;
    return true;
  });
  HWND dlg = Make({{"Button", "1", 1, WS_TABSTOP, 0, 5, 5, 40, 14}, {"Button", "2", 2, WS_TABSTOP, 0, 5, 25, 40, 14}});
  EXPECT_EQ(GetFocus(), GetDlgItem(dlg, 2));
}

// Keys through the dialog manager: where the focus goes.
TEST_F(Dialog, TabAndArrowsMoveTheFocusInCreationOrder) {
  HWND dlg = Make({
      {"Edit", "", 11, WS_TABSTOP | WS_GROUP, 0, 5, 5, 60, 12},
      {"Button", "r1", 2, BS_AUTORADIOBUTTON | WS_TABSTOP | WS_GROUP, 0, 5, 20, 40, 10},
      {"Button", "r2", 3, BS_AUTORADIOBUTTON, 0, 5, 32, 40, 10},
      {"Button", "r3", 4, BS_AUTORADIOBUTTON, 0, 5, 44, 40, 10},
      {"Button", "off", 5, WS_TABSTOP | WS_DISABLED | WS_GROUP, 0, 60, 20, 40, 14},
      {"Static", "no stop", 6, 0, 0, 60, 40, 40, 8},
      {"Button", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 0, 60, 60, 40, 14},
  });
  ASSERT_TRUE(dlg);
  struct Step {
    UINT mod, vk;
    int focus;
  } steps[] = {
      {0, VK_TAB, 2},          {0, VK_TAB, IDOK},       {0, VK_TAB, 11},  // wraps, skipping disabled and non-stops
      {VK_SHIFT, VK_TAB, IDOK}, {VK_SHIFT, VK_TAB, 2},                   // backwards
      {0, VK_DOWN, 3},         {0, VK_DOWN, 4},         {0, VK_DOWN, 2},  // arrows stay in the group
      {0, VK_UP, 4},
  };
  EXPECT_EQ(GetFocus(), GetDlgItem(dlg, 11));
  for (auto& s : steps) {
    if (s.mod) KeyWith(s.mod, s.vk);
    else Key(s.vk);
    Pump(dlg);
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), s.focus) << "after key " << s.vk;
  }
  // Arrows onto an automatic radio button check it, and only it.
  EXPECT_EQ(IsDlgButtonChecked(dlg, 4), BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(dlg, 2), BST_UNCHECKED);
  EXPECT_EQ(IsDlgButtonChecked(dlg, 3), BST_UNCHECKED);
  EXPECT_EQ(GetNextDlgTabItem(dlg, nullptr, FALSE), GetDlgItem(dlg, 11));
  EXPECT_EQ(GetNextDlgTabItem(dlg, nullptr, TRUE), GetDlgItem(dlg, IDOK));
  EXPECT_EQ(GetNextDlgGroupItem(dlg, GetDlgItem(dlg, 3), TRUE), GetDlgItem(dlg, 2));
}

// The tab order is the children's Z order when the key comes, not their
// creation order: moving a control with SetWindowPos moves it in the order.
TEST_F(Dialog, TabOrderFollowsTheZOrderOfTheMoment) {
  HWND dlg = Make({{"Button", "a", 2, WS_TABSTOP, 0, 5, 5, 40, 14},
                   {"Button", "b", 3, WS_TABSTOP, 0, 5, 25, 40, 14},
                   {"Button", "c", 4, WS_TABSTOP, 0, 5, 45, 40, 14}});
  ASSERT_TRUE(dlg);
  struct Case {
    const char* what;
    int move;          // control moved (0: none)
    HWND after;        // where to
    std::vector<int> order;  // focus after each Tab from the first tab stop
  } cases[] = {
      {"as created", 0, nullptr, {3, 4, 2}},
      {"c to the top", 4, HWND_TOP, {2, 3, 4}},
      {"c to the bottom again", 4, HWND_BOTTOM, {3, 4, 2}},
      {"a after b", 2, (HWND)3, {2, 4, 3}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.move) {
      HWND after = c.after;
      if (after != HWND_TOP && after != HWND_BOTTOM) after = GetDlgItem(dlg, (int)(INT_PTR)after);
      SetWindowPos(GetDlgItem(dlg, c.move), after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    HWND first = GetNextDlgTabItem(dlg, nullptr, FALSE);
    SetFocus(first);
    std::vector<int> got;
    for (size_t i = 0; i < c.order.size(); ++i) {
      Key(VK_TAB);
      Pump(dlg);
      got.push_back(GetDlgCtrlID(GetFocus()));
    }
    EXPECT_EQ(got, c.order);
  }
}

// Enter, Escape and mnemonics: the WM_COMMAND the dialog receives.
TEST_F(Dialog, EnterEscapeAndMnemonicsSendCommands) {
  struct Case {
    const char* what;
    int focus;       // control focused first
    int defid;       // DM_SETDEFID first (0: none)
    UINT mod, vk;    // key
    char ch;         // or a typed character
    std::vector<std::pair<int, int>> want;
    int focus_after;
  } cases[] = {
      {"enter on an edit: the default button", 11, 0, 0, VK_RETURN, 0, {{IDOK, BN_CLICKED}}, 11},
      {"enter after DM_SETDEFID", 11, 7, 0, VK_RETURN, 0, {{7, BN_CLICKED}}, 11},
      {"enter on a push button clicks it", 7, 0, 0, VK_RETURN, 0, {{7, BN_CLICKED}}, 7},
      {"escape: IDCANCEL", 11, 0, 0, VK_ESCAPE, 0, {{IDCANCEL, BN_CLICKED}}, 11},
      {"enter in a multi-line edit that wants it", 8, 0, 0, VK_RETURN, 0, {{8, EN_UPDATE}, {8, EN_CHANGE}}, 8},
      // A multi-line edit takes every key, and hands Enter on to the default button.
      {"enter in a multi-line edit that does not want it", 12, 0, 0, VK_RETURN, 0,
       {{12, EN_KILLFOCUS}, {IDOK, BN_CLICKED}}, IDOK},
      {"escape in a multi-line edit: IDCANCEL", 12, 0, 0, VK_ESCAPE, 0, {{IDCANCEL, BN_CLICKED}}, 12},
      {"tab in a multi-line edit moves on", 12, 0, 0, VK_TAB, 0, {{12, EN_KILLFOCUS}, {11, EN_SETFOCUS}}, 11},
      {"alt+p clicks the mnemonic's button", 11, 0, VK_MENU, 'P', 0, {{11, EN_KILLFOCUS}, {7, BN_CLICKED}}, 7},
      {"a label's mnemonic focuses the next control", 7, 0, VK_MENU, 'N', 0, {{11, EN_SETFOCUS}}, 11},
      {"space on a check box toggles it", 9, 0, 0, VK_SPACE, 0, {{9, BN_CLICKED}}, 9},
  };
  for (auto& c : cases) {
    HWND dlg = Make({
        {"Static", "&Name:", 6, 0, 0, 5, 5, 30, 8},
        {"Edit", "", 11, WS_TABSTOP, 0, 40, 5, 60, 12},
        {"Button", "&Push", 7, BS_PUSHBUTTON | WS_TABSTOP, 0, 5, 25, 40, 14},
        {"Edit", "", 8, ES_MULTILINE | ES_WANTRETURN | WS_TABSTOP, 0, 5, 45, 60, 30},
        {"Button", "&Check", 9, BS_AUTOCHECKBOX | WS_TABSTOP, 0, 70, 45, 50, 10},
        {"Button", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 110, 80, 40, 14},
        {"Button", "Cancel", IDCANCEL, WS_TABSTOP, 0, 150, 80, 40, 14},
        {"Edit", "", 12, ES_MULTILINE | WS_TABSTOP, 0, 5, 80, 60, 20},
    });
    ASSERT_TRUE(dlg) << c.what;
    if (c.defid) SendMessage(dlg, DM_SETDEFID, c.defid, 0);
    SendMessage(dlg, WM_NEXTDLGCTL, (WPARAM)GetDlgItem(dlg, c.focus), TRUE);
    Pump(dlg);
    Notes().clear();
    if (c.mod) KeyWith(c.mod, c.vk);
    else Key(c.vk);
    Pump(dlg);
    EXPECT_EQ(TakeCommands(), c.want) << c.what;
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), c.focus_after) << c.what;
    DestroyWindow(dlg);
  }
}

TEST_F(Dialog, FocusedPushButtonLooksDefaultUntilFocusLeaves) {
  // The edit's id must differ from IDOK (1): GetDlgItem finds the first
  // child in Z-order with an id.
  HWND dlg = Make({{"Edit", "", 3, WS_TABSTOP, 0, 5, 5, 60, 12},
                   {"Button", "B", 2, BS_PUSHBUTTON | WS_TABSTOP, 0, 5, 25, 40, 14},
                   {"Button", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 50, 25, 40, 14}});
  auto type = [&](int id) { return GetWindowLongA(GetDlgItem(dlg, id), GWL_STYLE) & BS_TYPEMASK; };
  Key(VK_TAB);
  Pump(dlg);
  EXPECT_EQ(type(2), BS_DEFPUSHBUTTON);
  EXPECT_EQ(type(IDOK), BS_PUSHBUTTON);
  KeyWith(VK_SHIFT, VK_TAB);
  Pump(dlg);
  EXPECT_EQ(type(2), BS_PUSHBUTTON);
  EXPECT_EQ(type(IDOK), BS_DEFPUSHBUTTON);
}

TEST_F(Dialog, DefDlgProcReturnsTheMessageResult) {
  SetHook([](HWND dlg, UINT msg, WPARAM, LPARAM, INT_PTR* r) {
    if (msg == WM_APP) {
      SetWindowLongPtr(dlg, DWLP_MSGRESULT, 1234);
      *r = TRUE;
      return true;
    }
    if (msg == WM_CTLCOLORBTN) {
      *r = (INT_PTR)GetStockObject(BLACK_BRUSH);
      return true;
    }
    return false;
  });
  HWND dlg = Make({{"Button", "B", 1, 0, 0, 5, 5, 40, 14}});
  EXPECT_EQ(SendMessage(dlg, WM_APP, 0, 0), 1234);
  EXPECT_EQ(SendMessage(dlg, WM_CTLCOLORBTN, 0, 0), (LRESULT)GetStockObject(BLACK_BRUSH));
  EXPECT_EQ(SendMessage(dlg, WM_APP + 1, 0, 0), 0);  // not handled: DefWindowProc's answer
  SetWindowLongPtr(dlg, DWLP_USER, 77);
  EXPECT_EQ(GetWindowLongPtr(dlg, DWLP_USER), 77);
}

TEST_F(Dialog, ItemHelpers) {
  HWND dlg = Make({{"Edit", "", 1, 0, 0, 5, 5, 60, 12},
                   {"Button", "a", 2, BS_AUTORADIOBUTTON | WS_GROUP, 0, 5, 20, 40, 10},
                   {"Button", "b", 3, BS_AUTORADIOBUTTON, 0, 5, 32, 40, 10},
                   {"Button", "c", 4, BS_AUTOCHECKBOX, 0, 5, 44, 40, 10}});
  struct {
    const char* text;
    BOOL is_signed;
    UINT want;
    BOOL ok;
  } ints[] = {{"42", FALSE, 42, TRUE},         {"-5", TRUE, (UINT)-5, TRUE}, {"-5", FALSE, 0, FALSE},
              {" 7 ", FALSE, 7, TRUE},         {"x", TRUE, 0, FALSE},        {"4294967295", FALSE, 4294967295u, TRUE},
              {"4294967296", FALSE, 0, FALSE}, {"2147483648", TRUE, 0, FALSE}, {"", FALSE, 0, FALSE}};
  for (auto& c : ints) {
    SetDlgItemText(dlg, 1, c.text);
    BOOL ok = 2;
    EXPECT_EQ(GetDlgItemInt(dlg, 1, &ok, c.is_signed), c.want) << c.text;
    EXPECT_EQ(ok, c.ok) << c.text;
  }
  SetDlgItemInt(dlg, 1, (UINT)-12, TRUE);
  char buf[8];
  EXPECT_EQ(GetDlgItemText(dlg, 1, buf, sizeof(buf)), 3u);
  EXPECT_STREQ(buf, "-12");
  EXPECT_EQ(GetDlgItemText(dlg, 99, buf, sizeof(buf)), 0u);
  EXPECT_STREQ(buf, "");
  CheckRadioButton(dlg, 2, 3, 3);
  EXPECT_EQ(IsDlgButtonChecked(dlg, 2), 0u);
  EXPECT_EQ(IsDlgButtonChecked(dlg, 3), 1u);
  CheckDlgButton(dlg, 4, BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(dlg, 4), 1u);
  EXPECT_EQ(SendDlgItemMessage(dlg, 99, BM_GETCHECK, 0, 0), 0);
  EXPECT_EQ(GetDlgCtrlID(GetDlgItem(dlg, 4)), 4);
}

// The modal loop: the owner is disabled, sent messages, posted messages and
// timers keep flowing, EndDialog's value comes back and the owner is enabled.
TEST_F(Dialog, ModalLoopKeepsMessagesFlowingAndDisablesTheOwner) {
  PlatformTest_UseManualClock();
  HWND owner = usertest::MakeTop("LogWnd", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 400, 300);
  static HWND s_owner;
  static bool owner_disabled_in_loop;
  static int posted_seen;
  s_owner = owner;
  owner_disabled_in_loop = false;
  posted_seen = 0;
  SetHook([](HWND dlg, UINT msg, WPARAM wp, LPARAM, INT_PTR* r) {
    if (msg == WM_INITDIALOG) {
      SetTimer(dlg, 5, 100, nullptr);
      PostMessage(dlg, WM_APP, 0, 0);
      *r = TRUE;
      return true;
    }
    if (msg == WM_APP) ++posted_seen;
    if (msg == WM_TIMER && wp == 5) {
      owner_disabled_in_loop = !IsWindowEnabled(s_owner);
      KillTimer(dlg, 5);
      EndDialog(dlg, 42);
    }
    return false;
  });
  std::atomic<LRESULT> sent{0};
  std::thread helper([&] {
    // Once the loop waits for its timer: a message sent from here is answered, then time passes.
    ASSERT_TRUE(PlatformTest_WaitForTimedWaiters(1, 10000));
    sent = SendMessage(owner, WM_GETTEXTLENGTH, 0, 0) + 1000;
    PlatformTest_AdvanceClock(100);
  });
  auto t = Template(Def({{"Button", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 5, 5, 40, 14}}));
  INT_PTR r = DialogBoxIndirectParam(nullptr, (LPCDLGTEMPLATE)t.data(), owner, RecordProc, 0);
  helper.join();
  EXPECT_EQ(r, 42);
  EXPECT_TRUE(owner_disabled_in_loop);
  EXPECT_EQ(posted_seen, 1);
  EXPECT_GE(sent.load(), 1000);
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_EQ(GetActiveWindow(), owner);
}

// Resources by id, through a table, and what fails.
TEST_F(Dialog, ResourcesByIdAndBadInput) {
  static const DLGITEMDEF items[] = {{"Button", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 5, 5, 40, 14}};
  DLGDEF d = Def({}, WS_POPUP | WS_CAPTION);
  d.items = items;
  d.itemCount = 1;
  static const DLGITEMDEF bad_items[] = {{"NoSuchClass", "", 1, 0, 0, 5, 5, 40, 14}};
  DLGDEF bad = d;
  bad.items = bad_items;
  ResourceTable res;
  res.Dialog(300, d).Dialog(301, bad).String(400, "Hello, 世界").Add(RT_DIALOG, MAKEINTRESOURCE(302), "\x01\x02", 2);

  SetHook([](HWND dlg, UINT msg, WPARAM wp, LPARAM, INT_PTR*) {
    if (msg == WM_INITDIALOG) PostMessage(dlg, WM_COMMAND, IDOK, 0);
    if (msg == WM_COMMAND && LOWORD(wp) == IDOK) EndDialog(dlg, 7);
    return false;
  });
  EXPECT_EQ(DialogBoxParam(nullptr, MAKEINTRESOURCE(300), nullptr, RecordProc, 0), 7);
  SetLastError(0);
  EXPECT_EQ(DialogBoxParam(nullptr, MAKEINTRESOURCE(999), nullptr, RecordProc, 0), -1);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_RESOURCE_NAME_NOT_FOUND);
  EXPECT_EQ(CreateDialogParam(nullptr, MAKEINTRESOURCE(999), nullptr, RecordProc, 0), nullptr);
  // An unknown class fails the dialog and leaves no window behind.
  std::vector<HWND> before;
  EnumWindows([](HWND h, LPARAM p) { ((std::vector<HWND>*)p)->push_back(h); return TRUE; }, (LPARAM)&before);
  SetLastError(0);
  EXPECT_EQ(CreateDialogParam(nullptr, MAKEINTRESOURCE(301), nullptr, RecordProc, 0), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_CANNOT_FIND_WND_CLASS);
  std::vector<HWND> after;
  EnumWindows([](HWND h, LPARAM p) { ((std::vector<HWND>*)p)->push_back(h); return TRUE; }, (LPARAM)&after);
  EXPECT_EQ(before.size(), after.size());
  // ... unless the template says DS_NOFAILCREATE.
  DLGDEF lenient = bad;
  lenient.style |= DS_NOFAILCREATE;
  auto lt = Template(lenient);
  HWND l = CreateDialogIndirectParam(nullptr, (LPCDLGTEMPLATE)lt.data(), nullptr, RecordProc, 0);
  EXPECT_TRUE(l);
  EXPECT_EQ(GetDlgItem(l, 1), nullptr);
  // A template cut short.
  EXPECT_EQ(CreateDialogParam(nullptr, MAKEINTRESOURCE(302), nullptr, RecordProc, 0), nullptr);
  // A parent that is not a window.
  EXPECT_EQ(DialogBoxParam(nullptr, MAKEINTRESOURCE(300), (HWND)(UINT_PTR)0x7FFF1234, RecordProc, 0), 0);
  EXPECT_FALSE(EndDialog((HWND)(UINT_PTR)0x7FFF1234, 1));
  EXPECT_FALSE(MapDialogRect(nullptr, nullptr));

  // Strings: in the code page, truncated on a character, terminated, the length copied.
  char buf[64];
  const std::string hello = velmora::Utf8ToAcp("Hello, 世界");
  EXPECT_EQ(LoadString(nullptr, 400, buf, sizeof(buf)), (int)hello.size());
  EXPECT_EQ(buf, hello);
  char small[10];
  memset(small, 'x', sizeof(small));
  // "Hello, " then a whole 世 only if it fits in the 9 bytes before the terminator (2 in GBK, 3 in UTF-8).
  const std::string cut = velmora::Utf8ToAcp(GetACP() == CP_UTF8 ? "Hello, " : "Hello, 世");
  EXPECT_EQ(LoadString(nullptr, 400, small, 10), (int)cut.size());
  EXPECT_EQ(small, cut);
  EXPECT_EQ(LoadString(nullptr, 400, nullptr, 10), 0);
  EXPECT_EQ(LoadString(nullptr, 400, buf, 0), 0);
  EXPECT_EQ(LoadString(nullptr, 401, buf, sizeof(buf)), 0);
  EXPECT_STREQ(buf, "");
  HRSRC r = FindResource(nullptr, MAKEINTRESOURCE(300), RT_DIALOG);
  ASSERT_TRUE(r);
  EXPECT_GT(SizeofResource(nullptr, r), (DWORD)sizeof(DLGTEMPLATE));
  EXPECT_EQ(FindResource(nullptr, "#300", RT_DIALOG), r);
}


// A child dialog (DS_CONTROL) joins its parent's tab order; a program's own
// dialog class works when its procedure hands on to DefDlgProc; a Chinese
// face maps through the font table.
TEST_F(Dialog, ChildDialogsCustomClassesAndChineseFaces) {
  HWND parent = Make({{"Edit", "", 11, WS_TABSTOP, 0, 5, 5, 60, 12},
                      {"Button", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 5, 90, 40, 14}});
  DLGDEF child = Def({}, WS_CHILD | WS_VISIBLE | DS_CONTROL);
  static const DLGITEMDEF inner[] = {{"Edit", "", 21, WS_TABSTOP, 0, 2, 2, 50, 12},
                                     {"Edit", "", 22, WS_TABSTOP, 0, 2, 18, 50, 12}};
  child.items = inner;
  child.itemCount = 2;
  child.x = 5, child.y = 25, child.cx = 100, child.cy = 40;
  auto ct = Template(child);
  HWND page = CreateDialogIndirectParam(nullptr, (LPCDLGTEMPLATE)ct.data(), parent, RecordProc, 0);
  ASSERT_TRUE(page);
  EXPECT_EQ(GetParent(page), parent);
  EXPECT_TRUE(GetWindowLong(page, GWL_EXSTYLE) & WS_EX_CONTROLPARENT);
  EXPECT_FALSE(GetWindowLong(page, GWL_STYLE) & WS_CAPTION);
  SetFocus(GetDlgItem(parent, 11));
  std::vector<int> order;
  for (int i = 0; i < 4; ++i) {
    Key(VK_TAB);
    Pump(parent);
    order.push_back(GetDlgCtrlID(GetFocus()));
  }
  EXPECT_EQ(order, (std::vector<int>{IDOK, 21, 22, 11}));  // made after OK, so after it in the order

  WNDCLASS wc{};
  wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == WM_APP) return 99;
    return DefDlgProc(h, m, w, l);
  };
  wc.cbWndExtra = DLGWINDOWEXTRA;
  wc.lpszClassName = "ProgramDialog";
  ASSERT_TRUE(RegisterClass(&wc));
  DLGDEF own = Def({{"Button", "OK", IDOK, BS_DEFPUSHBUTTON, 0, 5, 5, 40, 14}}, WS_POPUP | WS_CAPTION, "宋体", 9);
  static const DLGITEMDEF ok[] = {{"Button", "OK", IDOK, BS_DEFPUSHBUTTON, 0, 5, 5, 40, 14}};
  own.items = ok;
  own.itemCount = 1;
  own.className = "ProgramDialog";
  auto ot = Template(own);
  HWND d = CreateDialogIndirectParam(nullptr, (LPCDLGTEMPLATE)ot.data(), nullptr, RecordProc, 0);
  ASSERT_TRUE(d);
  char cls[32];
  GetClassName(d, cls, sizeof(cls));
  EXPECT_STREQ(cls, "ProgramDialog");
  EXPECT_EQ(SendMessage(d, WM_APP, 0, 0), 99);
  EXPECT_EQ(SendMessage(d, DM_GETDEFID, 0, 0), MAKELRESULT(IDOK, DC_HASDEFID));
  HFONT f = (HFONT)SendMessage(d, WM_GETFONT, 0, 0);
  ASSERT_TRUE(f);
  LOGFONT lf{};
  GetObject(f, sizeof(lf), &lf);
  EXPECT_EQ(lf.lfFaceName, velmora::Utf8ToAcp("宋体"));  // the table's UTF-8 face, in the code page
  EXPECT_EQ(lf.lfHeight, -12);  // 9 points at 96 dots per inch
  RECT r{0, 0, 4, 8};
  MapDialogRect(d, &r);
  EXPECT_GT(r.right, 0);
  EXPECT_GT(r.bottom, 0);
  DestroyWindow(d);
  UnregisterClass("ProgramDialog", nullptr);
}

// Every cut of a good template fails to read, never reads past the end
// (the fuzz target's seeds; crash inputs it finds belong here).
TEST_F(Dialog, TemplatesCutShortAreRefused) {
  static const DLGITEMDEF items[] = {{"Button", "OK", 1, BS_DEFPUSHBUTTON, 0, 5, 5, 40, 14},
                                     {"Custom", "中文", 2, 0, 0, 5, 25, 60, 12},
                                     {"Static", IDI_APPLICATION, 3, SS_ICON, 0, 70, 5, 20, 20}};
  DLGDEF d = Def({}, WS_POPUP | WS_CAPTION);
  d.items = items;
  d.itemCount = 3;
  d.className = "CustomDlg";
  auto t = Template(d);
  veluser::DialogDesc desc;
  ASSERT_TRUE(veluser::ParseDialogTemplate(t.data(), t.size(), &desc));
  ASSERT_EQ(desc.items.size(), 3u);
  EXPECT_EQ(desc.cls, "CustomDlg");
  EXPECT_EQ(desc.face, "VelmoraTestFixed");
  EXPECT_EQ(desc.items[1].text, velmora::Utf8ToAcp("中文"));
  EXPECT_EQ(desc.items[2].text_ordinal, (WORD)(UINT_PTR)IDI_APPLICATION);
  EXPECT_EQ(desc.items[0].cls, "Button");
  for (size_t n = 0; n < t.size(); ++n) {
    std::vector<BYTE> cut(t.begin(), t.begin() + n);  // its own allocation: a read past it is caught
    EXPECT_FALSE(veluser::ParseDialogTemplate(cut.data(), cut.size(), &desc)) << n;
  }
  // The extended layout reads too.
  const BYTE ex[] = {
      1, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0x40, 0, 0, 0x80,  // version, signature, help, ex style, style
      1, 0, 2, 0, 3, 0, 4, 0, 5, 0,                                // one item, x, y, cx, cy
      0, 0, 0, 0, 'T', 0, 0, 0,                                    // no menu, no class, title
      9, 0, 0x90, 1, 1, 0x86, 'F', 0, 0, 0,                        // 9 points, weight 400, italic, charset, face
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x50, 1, 0, 2, 0, 3, 0, 4, 0,  // help, ex style, style, rectangle
      0x39, 0x30, 0, 0, 0xFF, 0xFF, 0x82, 0, 'x', 0, 0, 0, 0, 0};     // id 12345, Static, "x", no data
  ASSERT_TRUE(veluser::ParseDialogTemplate(ex, sizeof(ex), &desc));
  EXPECT_TRUE(desc.ex);
  EXPECT_EQ(desc.points, 9);
  EXPECT_EQ(desc.weight, 400);
  EXPECT_EQ(desc.italic, 1);
  EXPECT_EQ(desc.face, "F");
  ASSERT_EQ(desc.items.size(), 1u);
  EXPECT_EQ(desc.items[0].id, 12345u);
  EXPECT_EQ(desc.items[0].cls, "Static");
  EXPECT_EQ(desc.items[0].text, "x");
}

// A template asking for the largest sizes and font a template can hold gets
// a top-level window no larger than twice the tracking maximum (a full-screen
// frame grows past the screen by its borders) and a bounded face;
// SetWindowPos caps top-level windows the same way, never children.
TEST_F(Dialog, HugeTemplatesAndSizesAreCapped) {
  const int maxX = 2 * GetSystemMetrics(SM_CXMAXTRACK), maxY = 2 * GetSystemMetrics(SM_CYMAXTRACK);
  struct Case {
    const char* what;
    DWORD style;
    WORD points;
    int cx, cy;
  } cases[] = {
      {"popup, 32767 units, 65535 points", WS_POPUP, 65535, 32767, 32767},
      {"captioned, 32767 units, 8 points", WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 8, 32767, 32767},
      {"negative units", WS_POPUP, 9, -32768, -32768},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    static const DLGITEMDEF items[] = {{"Static", "x", 1, SS_LEFT, 0, 5, 5, 32767, 32767}};
    DLGDEF d = Def({}, c.style, "VelmoraTestFixed", c.points);
    d.items = items;
    d.itemCount = 1;
    d.cx = c.cx, d.cy = c.cy;
    auto t = Template(d);
    HWND dlg = CreateDialogIndirectParam(nullptr, (LPCDLGTEMPLATE)t.data(), nullptr, RecordProc, 0);
    ASSERT_TRUE(dlg);
    RECT r;
    GetWindowRect(dlg, &r);
    EXPECT_LE(r.right - r.left, maxX);
    EXPECT_LE(r.bottom - r.top, maxY);
    EXPECT_GE(r.right - r.left, 0);
    LOGFONT lf{};
    ASSERT_TRUE(GetObject((HFONT)SendMessage(dlg, WM_GETFONT, 0, 0), sizeof lf, &lf));
    EXPECT_GE(lf.lfHeight, -192);  // 144 points at 96 dpi
    // It paints.
    ShowWindow(dlg, SW_SHOW);
    UpdateWindow(dlg);
    DestroyWindow(dlg);
  }
  HWND top = CreateWindowEx(0, "Static", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  HWND child = CreateWindowEx(0, "Static", "", WS_CHILD, 0, 0, 10, 10, top, nullptr, nullptr, nullptr);
  ASSERT_TRUE(top && child);
  SetWindowPos(top, nullptr, 0, 0, 100000, 100000, SWP_NOZORDER | SWP_NOACTIVATE);
  SetWindowPos(child, nullptr, 0, 0, 100000, 100000, SWP_NOZORDER | SWP_NOACTIVATE);
  RECT r;
  GetWindowRect(top, &r);
  EXPECT_EQ(r.right - r.left, maxX);
  EXPECT_EQ(r.bottom - r.top, maxY);
  GetWindowRect(child, &r);
  EXPECT_EQ(r.right - r.left, 100000);
  DestroyWindow(top);
}

TEST_F(Dialog, BitmapsAndIconsFromTheTable) {
  // A 2 x 2, 24-bit packed DIB.
  BYTE dib[sizeof(BITMAPINFOHEADER) + 16] = {};
  BITMAPINFOHEADER bih{sizeof(bih), 2, 2, 1, 24, BI_RGB, 16, 0, 0, 0, 0};
  memcpy(dib, &bih, sizeof(bih));
  dib[sizeof(bih) + 2] = 0xFF;  // bottom-left pixel red
  ResourceTable res((HMODULE)0x1234);
  res.Bitmap(500, dib, sizeof(dib));
  HBITMAP b = LoadBitmap((HINSTANCE)0x1234, MAKEINTRESOURCE(500));
  ASSERT_TRUE(b);
  BITMAP bm{};
  GetObject(b, sizeof(bm), &bm);
  EXPECT_EQ(bm.bmWidth, 2);
  EXPECT_EQ(bm.bmHeight, 2);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ o = SelectObject(dc, b);
  EXPECT_EQ(GetPixel(dc, 0, 1), RGB(255, 0, 0));
  SelectObject(dc, o);
  DeleteDC(dc);
  DeleteObject(b);
  EXPECT_TRUE(LoadImage((HINSTANCE)0x1234, MAKEINTRESOURCE(500), IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR));
  EXPECT_EQ(LoadBitmap((HINSTANCE)0x1234, MAKEINTRESOURCE(501)), nullptr);
  EXPECT_EQ(LoadIcon((HINSTANCE)0x1234, MAKEINTRESOURCE(501)), nullptr);
  EXPECT_TRUE(LoadIcon(nullptr, IDI_APPLICATION));
  // An icon named by its file, as a resource script names it.
  std::string ico = std::string(VELMORA_SOURCE_DIR) + "/platform/gdi/fuzz/corpus/seed_a.ico";
  res.IconFile(600, ico.c_str()).CursorFile(601, ico.c_str());
  HICON icon = LoadIcon((HINSTANCE)0x1234, MAKEINTRESOURCE(600));
  ASSERT_TRUE(icon) << "missing " << ico;
  ICONINFO ii{};
  ASSERT_TRUE(GetIconInfo(icon, &ii));
  EXPECT_TRUE(ii.hbmMask);
  if (ii.hbmMask) DeleteObject(ii.hbmMask);
  if (ii.hbmColor) DeleteObject(ii.hbmColor);
  EXPECT_TRUE(LoadImage((HINSTANCE)0x1234, MAKEINTRESOURCE(600), IMAGE_ICON, 0, 0, LR_DEFAULTCOLOR));
  EXPECT_TRUE(LoadCursor((HINSTANCE)0x1234, MAKEINTRESOURCE(601)));
  // The program's table answers for any module that has no such entry.
  ResourceTable program;
  program.String(700, "from the program");
  char buf[32];
  EXPECT_EQ(LoadString((HINSTANCE)0x1234, 700, buf, sizeof(buf)), 16);
}

// A module's icon or cursor is decoded once and lent to every caller:
// destroying it leaves it to the others, and a table registered again in
// its place decodes its own.
TEST_F(Dialog, ModuleIconsAndCursorsAreShared) {
  std::string ico = std::string(VELMORA_SOURCE_DIR) + "/platform/gdi/fuzz/corpus/seed_a.ico";
  struct Kind {
    const char* name;
    HICON (*load)(UINT id);
  } kinds[] = {
      {"icon", [](UINT id) { return LoadIcon((HINSTANCE)0x1234, MAKEINTRESOURCE(id)); }},
      {"cursor", [](UINT id) { return (HICON)LoadCursor((HINSTANCE)0x1234, MAKEINTRESOURCE(id)); }},
  };
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.name);
    HICON first = nullptr;
    {
      ResourceTable res((HMODULE)0x1234);
      res.IconFile(600, ico.c_str()).CursorFile(600, ico.c_str());
      first = k.load(600);
      ASSERT_TRUE(first) << "missing " << ico;
      EXPECT_EQ(k.load(600), first);
      EXPECT_TRUE(DestroyIcon(first));
      EXPECT_EQ(k.load(600), first);
    }
    ICONINFO ii{};
    ASSERT_TRUE(GetIconInfo(first, &ii)) << "a holder's icon outlives its table";
    DeleteObject(ii.hbmMask);
    if (ii.hbmColor) DeleteObject(ii.hbmColor);
    EXPECT_EQ(k.load(600), nullptr);
    ResourceTable again((HMODULE)0x1234);
    again.IconFile(600, ico.c_str()).CursorFile(600, ico.c_str());
    HICON second = k.load(600);
    EXPECT_TRUE(second);
    EXPECT_NE(second, first);
  }
  EXPECT_TRUE(DestroyIcon(LoadIcon(nullptr, IDI_APPLICATION)));
  ICONINFO ii{};
  ASSERT_TRUE(GetIconInfo(LoadIcon(nullptr, IDI_APPLICATION), &ii)) << "the system's icons are shared too";
  DeleteObject(ii.hbmMask);
  if (ii.hbmColor) DeleteObject(ii.hbmColor);
}

}  // namespace

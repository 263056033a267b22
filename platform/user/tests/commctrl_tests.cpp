// Common controls, rich edit and menus: tables of the messages and
// notifications a parent sees for each action, bad arguments that must fail
// cleanly, and the final state after dragging and clicking through the test
// hooks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "commctrl.h"
#include "platform_test.h"
#include "richedit.h"
#include "windows.h"

namespace {

struct Ev {
  UINT msg;
  UINT code;        // WM_NOTIFY code, WM_COMMAND id/notification, scroll code
  LONG_PTR a = 0;   // item, position or stage
  LONG_PTR b = 0;
  bool operator==(const Ev& o) const { return msg == o.msg && code == o.code && a == o.a && b == o.b; }
};

std::ostream& operator<<(std::ostream& os, const Ev& e) {
  return os << "{0x" << std::hex << e.msg << ", " << std::dec << (int)e.code << ", " << e.a << ", " << e.b << "}";
}

std::vector<Ev> g_log;
std::function<LRESULT(HWND, UINT, WPARAM, LPARAM, bool&)> g_override;
bool g_logCustomDraw = false;

void LogNotify(const NMHDR* nh, LPARAM lp) {
  UINT c = nh->code;
  if (c == NM_CUSTOMDRAW) {
    if (!g_logCustomDraw) return;
    auto* cd = (const NMCUSTOMDRAW*)lp;
    g_log.push_back({WM_NOTIFY, c, (LONG_PTR)cd->dwDrawStage, (LONG_PTR)cd->dwItemSpec});
    return;
  }
  char cls[64] = {};
  GetClassNameA(nh->hwndFrom, cls, sizeof cls);
  Ev e{WM_NOTIFY, c};
  bool lvRecord = c == LVN_ITEMCHANGING || c == LVN_ITEMCHANGED || c == LVN_INSERTITEM || c == LVN_DELETEITEM ||
                  c == LVN_DELETEALLITEMS || c == LVN_COLUMNCLICK || c == LVN_BEGINDRAG || c == NM_CLICK ||
                  c == NM_DBLCLK || c == NM_RCLICK || c == NM_RDBLCLK || c == LVN_ITEMACTIVATE;
  if (!strcmp(cls, WC_LISTVIEWA) && lvRecord) {
    e.a = ((const NMLISTVIEW*)lp)->iItem;
    if (c == LVN_ITEMCHANGED || c == LVN_ITEMCHANGING) e.b = ((const NMLISTVIEW*)lp)->uNewState;
  } else if (!strcmp(cls, WC_HEADERA)) {
    const NMHEADERA* nm = (const NMHEADERA*)lp;
    e.a = nm->iItem;
    e.b = nm->pitem && (nm->pitem->mask & HDI_WIDTH) ? nm->pitem->cxy : -1;
  } else if (!strcmp(cls, WC_TREEVIEWA) && (c == TVN_ITEMEXPANDINGA || c == TVN_ITEMEXPANDEDA || c == TVN_SELCHANGINGA || c == TVN_SELCHANGEDA)) {
    const NMTREEVIEWA* nm = (const NMTREEVIEWA*)lp;
    e.a = (LONG_PTR)nm->action;
    e.b = nm->itemNew.lParam;
  } else if (!strcmp(cls, WC_TREEVIEWA) && c == (UINT)TVN_DELETEITEMA) {
    e.b = ((const NMTREEVIEWA*)lp)->itemOld.lParam;
  } else if (!strcmp(cls, UPDOWN_CLASSA)) {
    e.a = ((const NMUPDOWN*)lp)->iPos;
    e.b = ((const NMUPDOWN*)lp)->iDelta;
  }
  g_log.push_back(e);
}

LRESULT CALLBACK ParentProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (g_override) {
    bool handled = false;
    LRESULT r = g_override(h, m, wp, lp, handled);
    if (handled) return r;
  }
  switch (m) {
    case WM_NOTIFY:
      LogNotify((const NMHDR*)lp, lp);
      return 0;
    case WM_HSCROLL:
    case WM_VSCROLL:
      g_log.push_back({m, LOWORD(wp), (short)HIWORD(wp)});
      return 0;
    case WM_COMMAND:
      g_log.push_back({m, LOWORD(wp), HIWORD(wp)});
      return 0;
    case WM_ENTERMENULOOP:
    case WM_EXITMENULOOP:
    case WM_UNINITMENUPOPUP:
      g_log.push_back({m, 0});
      return 0;
    case WM_INITMENUPOPUP:
      g_log.push_back({m, 0, LOWORD(lp)});
      return 0;
    case WM_MENUSELECT:
      g_log.push_back({m, LOWORD(wp), HIWORD(wp) == 0xFFFF ? -1 : 0});
      return 0;
  }
  return DefWindowProcA(h, m, wp, lp);
}

// The parent answers notification `code` with `answer` (a non-zero answer
// is logged and returned; zero leaves the default handling).
void Answer(UINT code, LRESULT answer) {
  g_override = [code, answer](HWND, UINT m, WPARAM, LPARAM lp, bool& handled) -> LRESULT {
    if (m != WM_NOTIFY || ((NMHDR*)lp)->code != code || !answer) return 0;
    LogNotify((NMHDR*)lp, lp);
    handled = true;
    return answer;
  };
}

// Logs every NM_CUSTOMDRAW stage and answers it with answer(record).
void AnswerCustomDraw(std::function<LRESULT(const NMCUSTOMDRAW*)> answer) {
  g_logCustomDraw = true;
  g_override = [answer](HWND, UINT m, WPARAM, LPARAM lp, bool& handled) -> LRESULT {
    if (m != WM_NOTIFY || ((NMHDR*)lp)->code != NM_CUSTOMDRAW) return 0;
    LogNotify((NMHDR*)lp, lp);
    handled = true;
    return answer((const NMCUSTOMDRAW*)lp);
  };
}

class Ctl : public ::testing::Test {
 protected:
  HWND parent = nullptr;
  void SetUp() override {
    PlatformTest_UseHeadlessDisplay();
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES};
    ASSERT_TRUE(InitCommonControlsEx(&icc));
    static bool reg = false;
    if (!reg) {
      reg = true;
      WNDCLASSA wc{};
      wc.style = CS_DBLCLKS;
      wc.lpfnWndProc = ParentProc;
      wc.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
      wc.lpszClassName = "CtlParent";
      RegisterClassA(&wc);
    }
    parent = CreateWindowExA(0, "CtlParent", "controls", WS_POPUP | WS_VISIBLE, 100, 100, 600, 420, nullptr, nullptr,
                             nullptr, nullptr);
    ASSERT_TRUE(parent);
    PlatformTest_MouseMove(1270, 1010);
    PlatformTest_RunUntilIdle();
    g_log.clear();
  }
  void TearDown() override {
    g_override = nullptr;
    g_logCustomDraw = false;
    PlatformTest_SetMenuIdleHook(nullptr);
    DestroyWindow(parent);
    ReleaseCapture();
    PlatformTest_RunUntilIdle();
    PlatformTest_UseRealClock();
    g_log.clear();
  }
  HWND Make(const char* cls, DWORD style, int x, int y, int w, int h, int id = 100, const char* text = "") {
    HWND c = CreateWindowExA(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent, (HMENU)(INT_PTR)id,
                             nullptr, nullptr);
    EXPECT_TRUE(c) << cls;
    return c;
  }
  static POINT Screen(HWND h, int x, int y) {
    POINT p{x, y};
    ClientToScreen(h, &p);
    return p;
  }
  static void Drag(HWND h, POINT from, POINT to, int steps = 4) {
    POINT a = Screen(h, from.x, from.y), b = Screen(h, to.x, to.y);
    PlatformTest_MouseMove(a.x, a.y);
    PlatformTest_MouseDown(a.x, a.y);
    PlatformTest_RunUntilIdle();
    for (int i = 1; i <= steps; ++i) {
      PlatformTest_MouseMove(a.x + (b.x - a.x) * i / steps, a.y + (b.y - a.y) * i / steps);
      PlatformTest_RunUntilIdle();
    }
    PlatformTest_MouseUp(b.x, b.y);
    PlatformTest_RunUntilIdle();
  }
  static std::vector<Ev> Only(UINT msg) {
    std::vector<Ev> out;
    for (auto& e : g_log)
      if (e.msg == msg) out.push_back(e);
    return out;
  }
};

// ---------------------------------------------------------------- list view and header
HWND MakeReport(HWND list, int rows) {
  LVCOLUMNA c{};
  c.mask = LVCF_TEXT | LVCF_WIDTH;
  const char* names[] = {"Name", "Room", "State"};
  int widths[] = {100, 80, 90};
  for (int i = 0; i < 3; ++i) {
    c.pszText = (LPSTR)names[i];
    c.cx = widths[i];
    SendMessageA(list, LVM_INSERTCOLUMNA, i, (LPARAM)&c);
  }
  for (int i = 0; i < rows; ++i) {
    std::string t = "user" + std::to_string(i);
    LVITEMA it{};
    it.mask = LVIF_TEXT | LVIF_PARAM;
    it.iItem = i;
    it.pszText = &t[0];
    it.lParam = 1000 + i;
    SendMessageA(list, LVM_INSERTITEMA, 0, (LPARAM)&it);
    std::string sub = "room" + std::to_string(i % 3);
    it.mask = LVIF_TEXT;
    it.iSubItem = 1;
    it.pszText = &sub[0];
    SendMessageA(list, LVM_SETITEMA, 0, (LPARAM)&it);
  }
  return list;
}

TEST_F(Ctl, ListViewNextSelectedAndBadArguments) {
  HWND lv = MakeReport(Make(WC_LISTVIEWA, LVS_REPORT | LVS_SHOWSELALWAYS, 10, 10, 300, 200), 5);
  EXPECT_EQ(5, SendMessageA(lv, LVM_GETITEMCOUNT, 0, 0));
  g_log.clear();
  for (int i : {1, 3}) ListView_SetItemState(lv, i, LVIS_SELECTED, LVIS_SELECTED);
  EXPECT_EQ(1, ListView_GetNextItem(lv, -1, LVNI_SELECTED));
  EXPECT_EQ(3, ListView_GetNextItem(lv, 1, LVNI_SELECTED));
  EXPECT_EQ(-1, ListView_GetNextItem(lv, 3, LVNI_SELECTED));
  EXPECT_EQ(2, SendMessageA(lv, LVM_GETSELECTEDCOUNT, 0, 0));
  // selection changes notify: changing then changed, per item
  std::vector<Ev> want = {{WM_NOTIFY, LVN_ITEMCHANGING, 1, LVIS_SELECTED}, {WM_NOTIFY, LVN_ITEMCHANGED, 1, LVIS_SELECTED},
                          {WM_NOTIFY, LVN_ITEMCHANGING, 3, LVIS_SELECTED}, {WM_NOTIFY, LVN_ITEMCHANGED, 3, LVIS_SELECTED}};
  EXPECT_EQ(want, g_log);

  HWND hdr = ListView_GetHeader(lv);
  ASSERT_TRUE(hdr);
  EXPECT_EQ(3, SendMessageA(hdr, HDM_GETITEMCOUNT, 0, 0));

  // a short buffer gets a terminated prefix and its length
  char buf[5];
  memset(buf, 'x', sizeof buf);
  LVITEMA it{};
  it.iSubItem = 1;
  it.pszText = buf;
  it.cchTextMax = 4;
  EXPECT_EQ(3, SendMessageA(lv, LVM_GETITEMTEXTA, 2, (LPARAM)&it));
  EXPECT_STREQ("roo", buf);
  EXPECT_EQ('x', buf[4]);

  struct Bad {
    UINT msg;
    WPARAM wp;
    int item;
    LRESULT want;
  } bad[] = {
      {LVM_GETITEMA, 0, 99, FALSE}, {LVM_SETITEMA, 0, -1, FALSE}, {LVM_DELETEITEM, 99, 0, FALSE},
      {LVM_GETITEMTEXTA, 99, 0, 0}, {LVM_GETITEMRECT, 5, 0, FALSE}, {LVM_ENSUREVISIBLE, (WPARAM)-2, 0, FALSE},
  };
  for (auto& b : bad) {
    LVITEMA li{};
    li.mask = LVIF_TEXT;
    li.iItem = b.item;
    li.pszText = buf;
    li.cchTextMax = sizeof buf;
    RECT r{};
    LPARAM lp = b.msg == LVM_GETITEMRECT ? (LPARAM)&r : (LPARAM)&li;
    EXPECT_EQ(b.want, SendMessageA(lv, b.msg, b.wp, lp)) << std::hex << b.msg;
  }
  // null records and buffers
  EXPECT_EQ(-1, SendMessageA(lv, LVM_INSERTITEMA, 0, 0));
  EXPECT_EQ(FALSE, SendMessageA(lv, LVM_GETITEMA, 0, 0));
  it.pszText = nullptr;
  it.cchTextMax = 10;
  EXPECT_EQ(0, SendMessageA(lv, LVM_GETITEMTEXTA, 0, (LPARAM)&it));
  EXPECT_EQ(-1, SendMessageA(lv, LVM_INSERTCOLUMNA, 0, 0));
  EXPECT_EQ(5, SendMessageA(lv, LVM_GETITEMCOUNT, 0, 0));
}

// A new label of an item is a change of its text: LVN_ITEMCHANGING (which
// can keep the old one) then LVN_ITEMCHANGED, each with LVIF_TEXT; the same
// label again changes nothing and tells nothing.
TEST_F(Ctl, ListViewNewLabelIsToldAsATextChange) {
  HWND lv = MakeReport(Make(WC_LISTVIEWA, LVS_REPORT, 10, 10, 300, 200), 3);
  struct Seen {
    UINT code;
    int item;
    UINT changed;
    bool operator==(const Seen& o) const { return code == o.code && item == o.item && changed == o.changed; }
  };
  std::vector<Seen> seen;
  bool veto = false;
  g_override = [&](HWND, UINT m, WPARAM, LPARAM lp, bool& handled) -> LRESULT {
    const auto* nm = (const NMLISTVIEW*)lp;
    if (m != WM_NOTIFY || (nm->hdr.code != LVN_ITEMCHANGING && nm->hdr.code != LVN_ITEMCHANGED)) return 0;
    seen.push_back({nm->hdr.code, nm->iItem, nm->uChanged});
    handled = true;
    return nm->hdr.code == LVN_ITEMCHANGING && veto;
  };
  const struct {
    int item;
    const char* text;
    bool veto;
    LRESULT result;
    std::vector<Seen> want;
    const char* after;
  } cases[] = {
      {1, "carol", false, TRUE, {{LVN_ITEMCHANGING, 1, LVIF_TEXT}, {LVN_ITEMCHANGED, 1, LVIF_TEXT}}, "carol"},
      {1, "carol", false, TRUE, {}, "carol"},
      {2, "dave", true, FALSE, {{LVN_ITEMCHANGING, 2, LVIF_TEXT}}, "user2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    seen.clear();
    veto = c.veto;
    LVITEMA it{};
    it.pszText = (LPSTR)c.text;
    EXPECT_EQ(c.result, SendMessageA(lv, LVM_SETITEMTEXTA, c.item, (LPARAM)&it));
    EXPECT_EQ(c.want, seen);
    char buf[16] = {};
    it.pszText = buf;
    it.cchTextMax = sizeof buf;
    SendMessageA(lv, LVM_GETITEMTEXTA, c.item, (LPARAM)&it);
    EXPECT_STREQ(c.after, buf);
  }
  g_override = nullptr;
}

TEST_F(Ctl, ListViewVetoSortAndCheckBoxes) {
  HWND lv = MakeReport(Make(WC_LISTVIEWA, LVS_REPORT, 10, 10, 300, 200), 4);
  g_override = [](HWND, UINT m, WPARAM, LPARAM lp, bool& handled) -> LRESULT {
    auto* nm = (NMLISTVIEW*)lp;
    if (m == WM_NOTIFY && nm->hdr.code == LVN_ITEMCHANGING && nm->iItem == 2) {
      handled = true;
      return TRUE;
    }
    return 0;
  };
  ListView_SetItemState(lv, 2, LVIS_SELECTED, LVIS_SELECTED);
  EXPECT_EQ(0u, (UINT)SendMessageA(lv, LVM_GETITEMSTATE, 2, LVIS_SELECTED));
  g_override = nullptr;

  // sort by item data, descending
  auto desc = [](LPARAM a, LPARAM b, LPARAM) -> int { return a > b ? -1 : a < b ? 1 : 0; };
  EXPECT_TRUE(SendMessageA(lv, LVM_SORTITEMS, 0, (LPARAM)(PFNLVCOMPARE)desc));
  for (int i = 0; i < 4; ++i) {
    LVITEMA li{};
    li.mask = LVIF_PARAM;
    li.iItem = i;
    SendMessageA(lv, LVM_GETITEMA, 0, (LPARAM)&li);
    EXPECT_EQ(1003 - i, li.lParam);
  }
  LVFINDINFOA fi{};
  fi.flags = LVFI_PARAM;
  fi.lParam = 1001;
  EXPECT_EQ(2, SendMessageA(lv, LVM_FINDITEMA, (WPARAM)-1, (LPARAM)&fi));

  // check boxes: a click on the box toggles the state image of that row
  SendMessageA(lv, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT,
               LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
  EXPECT_EQ(0u, ListView_GetCheckState(lv, 1));
  RECT r{LVIR_BOUNDS};
  ASSERT_TRUE(SendMessageA(lv, LVM_GETITEMRECT, 1, (LPARAM)&r));
  POINT p = Screen(lv, r.left + 8, (r.top + r.bottom) / 2);
  g_log.clear();
  PlatformTest_Click(p.x, p.y);
  PlatformTest_RunUntilIdle();
  EXPECT_EQ(1u, ListView_GetCheckState(lv, 1));
  auto n = Only(WM_NOTIFY);
  ASSERT_FALSE(n.empty());
  EXPECT_EQ((UINT)NM_CLICK, n.back().code);
  EXPECT_EQ(1, n.back().a);
}

TEST_F(Ctl, ListViewClicksSelectAndNotify) {
  HWND lv = MakeReport(Make(WC_LISTVIEWA, LVS_REPORT | LVS_SINGLESEL, 10, 10, 300, 200), 4);
  SendMessageA(lv, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
  RECT r{LVIR_BOUNDS};
  SendMessageA(lv, LVM_GETITEMRECT, 2, (LPARAM)&r);
  POINT p = Screen(lv, 150, (r.top + r.bottom) / 2);  // on a sub-item: full-row select
  g_log.clear();
  PlatformTest_Click(p.x, p.y);
  PlatformTest_RunUntilIdle();
  std::vector<Ev> want = {{WM_NOTIFY, (UINT)NM_SETFOCUS},
                          {WM_NOTIFY, LVN_ITEMCHANGING, 2, LVIS_SELECTED | LVIS_FOCUSED},
                          {WM_NOTIFY, LVN_ITEMCHANGED, 2, LVIS_SELECTED | LVIS_FOCUSED},
                          {WM_NOTIFY, (UINT)NM_CLICK, 2}};
  EXPECT_EQ(want, Only(WM_NOTIFY));
  EXPECT_EQ(2, ListView_GetNextItem(lv, -1, LVNI_SELECTED));

  // a right click selects the row and sends NM_RCLICK; a double click NM_DBLCLK
  SendMessageA(lv, LVM_GETITEMRECT, 0, (LPARAM)&(r = RECT{LVIR_BOUNDS}));
  p = Screen(lv, 30, (r.top + r.bottom) / 2);
  g_log.clear();
  PlatformTest_Click(p.x, p.y, 1);
  PlatformTest_RunUntilIdle();
  auto n = Only(WM_NOTIFY);
  ASSERT_FALSE(n.empty());
  EXPECT_EQ((UINT)NM_RCLICK, n.back().code);
  EXPECT_EQ(0, ListView_GetNextItem(lv, -1, LVNI_SELECTED));
  g_log.clear();
  PlatformTest_Click(p.x, p.y);
  PlatformTest_Click(p.x, p.y);
  PlatformTest_RunUntilIdle();
  bool dbl = false;
  for (auto& e : Only(WM_NOTIFY)) dbl |= e.code == (UINT)NM_DBLCLK && e.a == 0;
  EXPECT_TRUE(dbl);
}

TEST_F(Ctl, ListViewCustomDrawStages) {
  HWND lv = MakeReport(Make(WC_LISTVIEWA, LVS_REPORT, 10, 10, 300, 200), 2);
  PlatformTest_RunUntilIdle();
  AnswerCustomDraw([](const NMCUSTOMDRAW* cd) -> LRESULT {
    if (cd->dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW | CDRF_NOTIFYPOSTPAINT;
    if (cd->dwDrawStage == CDDS_ITEMPREPAINT) return cd->dwItemSpec == 1 ? CDRF_NOTIFYSUBITEMDRAW : CDRF_DODEFAULT;
    return CDRF_DODEFAULT;
  });
  g_log.clear();
  InvalidateRect(lv, nullptr, TRUE);
  PlatformTest_RunUntilIdle();
  std::vector<Ev> want = {{WM_NOTIFY, (UINT)NM_CUSTOMDRAW, CDDS_PREPAINT, 0},
                          {WM_NOTIFY, (UINT)NM_CUSTOMDRAW, CDDS_ITEMPREPAINT, 0},
                          {WM_NOTIFY, (UINT)NM_CUSTOMDRAW, CDDS_ITEMPREPAINT, 1},
                          {WM_NOTIFY, (UINT)NM_CUSTOMDRAW, CDDS_ITEMPREPAINT | CDDS_SUBITEM, 1},
                          {WM_NOTIFY, (UINT)NM_CUSTOMDRAW, CDDS_ITEMPREPAINT | CDDS_SUBITEM, 1},
                          {WM_NOTIFY, (UINT)NM_CUSTOMDRAW, CDDS_ITEMPREPAINT | CDDS_SUBITEM, 1},
                          {WM_NOTIFY, (UINT)NM_CUSTOMDRAW, CDDS_POSTPAINT, 0}};
  EXPECT_EQ(want, g_log);
}

// ---------------------------------------------------------------- list view: icon, small-icon and list views
void AddItems(HWND lv, int n, const char* prefix = "user") {
  for (int i = 0; i < n; ++i) {
    std::string t = prefix + std::to_string(i);
    LVITEMA it{};
    it.mask = LVIF_TEXT | LVIF_PARAM;
    it.iItem = i;
    it.pszText = &t[0];
    it.lParam = 1000 + i;
    SendMessageA(lv, LVM_INSERTITEMA, 0, (LPARAM)&it);
  }
}

RECT PartRect(HWND lv, int i, int code) {
  RECT r{code, 0, 0, 0};
  EXPECT_TRUE(SendMessageA(lv, LVM_GETITEMRECT, i, (LPARAM)&r)) << i;
  return r;
}

POINT ItemPos(HWND lv, int i) {
  POINT p{-1, -1};
  EXPECT_TRUE(SendMessageA(lv, LVM_GETITEMPOSITION, i, (LPARAM)&p)) << i;
  return p;
}

std::string Str(POINT p) { return std::to_string(p.x) + "," + std::to_string(p.y); }
std::string Str(RECT r) { return Str(POINT{r.left, r.top}) + "-" + Str(POINT{r.right, r.bottom}); }

TEST_F(Ctl, ListViewIconViewGridPartsAndPlaces) {
  HWND lv = Make(WC_LISTVIEWA, LVS_ICON, 10, 10, 300, 200);
  SendMessageA(lv, LVM_SETIMAGELIST, LVSIL_NORMAL, (LPARAM)ImageList_Create(32, 32, ILC_COLOR24 | ILC_MASK, 1, 1));
  AddItems(lv, 7);
  DWORD sp = (DWORD)SendMessageA(lv, LVM_GETITEMSPACING, FALSE, 0);
  int cx = LOWORD(sp), cy = HIWORD(sp);
  EXPECT_EQ(cx, GetSystemMetrics(SM_CXICONSPACING));
  ASSERT_GE(cy, GetSystemMetrics(SM_CYICONSPACING));
  // Left to right, four places to a row of 300 pixels.
  for (int i = 0; i < 7; ++i) EXPECT_EQ(Str(ItemPos(lv, i)), Str(POINT{i % 4 * cx, i / 4 * cy})) << i;
  // Item 5: the icon's box, the label centred under it, and both as the bounds.
  RECT icon = PartRect(lv, 5, LVIR_ICON), label = PartRect(lv, 5, LVIR_LABEL), bounds = PartRect(lv, 5, LVIR_BOUNDS);
  EXPECT_EQ(Str(icon), Str(RECT{cx, cy, 2 * cx, cy + 36}));
  EXPECT_EQ(label.top, icon.bottom);
  EXPECT_NEAR(label.left + label.right, icon.left + icon.right, 1);
  EXPECT_EQ(Str(bounds), Str(RECT{icon.left, icon.top, icon.right, label.bottom}));
  struct {
    POINT pt;
    int item;
    UINT flags;
  } hits[] = {{{cx + cx / 2, cy + 18}, 5, LVHT_ONITEMICON},
              {{(label.left + label.right) / 2, label.top + 2}, 5, LVHT_ONITEMLABEL},
              {{3 * cx + cx / 2, cy + 18}, -1, LVHT_NOWHERE},  // the eighth place is empty
              {{10, 250}, -1, LVHT_BELOW}};
  for (auto& t : hits) {
    LVHITTESTINFO hi{};
    hi.pt = t.pt;
    EXPECT_EQ(t.item, SendMessageA(lv, LVM_HITTEST, 0, (LPARAM)&hi)) << Str(t.pt);
    EXPECT_EQ(t.flags, hi.flags) << Str(t.pt);
  }
  // The neighbours on the grid, alone and with a state to match.
  ListView_SetItemState(lv, 4, LVIS_SELECTED, LVIS_SELECTED);
  struct {
    int from;
    UINT flags;
    int want;
  } next[] = {{5, LVNI_ABOVE, 1},
              {1, LVNI_BELOW, 5},
              {5, LVNI_BELOW, -1},
              {5, LVNI_TOLEFT, 4},
              {5, LVNI_TORIGHT, 6},
              {6, LVNI_TORIGHT, -1},
              {3, LVNI_BELOW, -1},
              {0, LVNI_TOLEFT, -1},
              {6, LVNI_TOLEFT | LVNI_SELECTED, 4},
              {6, LVNI_ABOVE | LVNI_SELECTED, -1},
              {9, LVNI_BELOW, -1}};
  for (auto& t : next) EXPECT_EQ(t.want, ListView_GetNextItem(lv, t.from, t.flags)) << t.from << " " << t.flags;
  // Placing by hand, snapping to the grid and arranging again.
  auto snap = [](int v, int c) { return (v + c / 2) / c * c; };
  EXPECT_TRUE(SendMessageA(lv, LVM_SETITEMPOSITION, 2, MAKELPARAM(200, 110)));
  EXPECT_EQ(Str(ItemPos(lv, 2)), "200,110");
  EXPECT_TRUE(SendMessageA(lv, LVM_ARRANGE, LVA_SNAPTOGRID, 0));
  EXPECT_EQ(Str(ItemPos(lv, 2)), Str(POINT{snap(200, cx), snap(110, cy)}));
  EXPECT_TRUE(SendMessageA(lv, LVM_ARRANGE, LVA_ALIGNLEFT, 0));
  int rows = std::max(1, 200 / cy);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(Str(ItemPos(lv, i)), Str(POINT{i / rows * cx, i % rows * cy})) << i;
  EXPECT_TRUE(SendMessageA(lv, LVM_ARRANGE, LVA_DEFAULT, 0));
  EXPECT_EQ(Str(ItemPos(lv, 2)), Str(POINT{2 * cx, 0}));
  // Without LVS_AUTOARRANGE a deleted item leaves its place and a new item takes the first free one.
  EXPECT_TRUE(SendMessageA(lv, LVM_DELETEITEM, 1, 0));
  EXPECT_EQ(Str(ItemPos(lv, 1)), Str(POINT{2 * cx, 0}));
  AddItems(lv, 1, "new");
  EXPECT_EQ(Str(ItemPos(lv, 0)), Str(POINT{cx, 0}));  // inserted first, placed where user1 was
  // With it the items close up, and a place set by hand does not hold.
  SetWindowLongA(lv, GWL_STYLE, GetWindowLongA(lv, GWL_STYLE) | LVS_AUTOARRANGE);
  EXPECT_TRUE(SendMessageA(lv, LVM_DELETEITEM, 0, 0));
  for (int i = 0; i < 6; ++i) EXPECT_EQ(Str(ItemPos(lv, i)), Str(POINT{i % 4 * cx, i / 4 * cy})) << i;
  EXPECT_TRUE(SendMessageA(lv, LVM_SETITEMPOSITION, 3, MAKELPARAM(200, 110)));
  EXPECT_EQ(Str(ItemPos(lv, 3)), Str(POINT{3 * cx, 0}));
  POINT origin{-1, -1};
  EXPECT_TRUE(SendMessageA(lv, LVM_GETORIGIN, 0, (LPARAM)&origin));
  EXPECT_EQ(Str(origin), "0,0");
  EXPECT_EQ(6, SendMessageA(lv, LVM_GETCOUNTPERPAGE, 0, 0));  // icon views: every item
}

TEST_F(Ctl, ListViewIconLabelsWrapToTwoLinesButTheFocusedOne) {
  HWND lv = Make(WC_LISTVIEWA, LVS_ICON | LVS_SINGLESEL, 10, 10, 300, 200);
  AddItems(lv, 1, "x");
  LVITEMA it{};
  it.mask = LVIF_TEXT;
  it.iItem = 1;
  it.pszText = (LPSTR) "a label far too long to show on two lines of an icon";
  SendMessageA(lv, LVM_INSERTITEMA, 0, (LPARAM)&it);
  int cx = LOWORD(SendMessageA(lv, LVM_GETITEMSPACING, FALSE, 0));
  RECT one = PartRect(lv, 0, LVIR_LABEL), two = PartRect(lv, 1, LVIR_LABEL);
  int line = one.bottom - one.top - 2;
  EXPECT_EQ(two.bottom - two.top, 2 * line + 2);
  EXPECT_LE(two.right - two.left, cx);
  SetFocus(lv);
  ListView_SetItemState(lv, 1, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
  RECT whole = PartRect(lv, 1, LVIR_LABEL);
  EXPECT_GT(whole.bottom - whole.top, 2 * line + 2);  // the focused item shows all of it
  EXPECT_EQ(whole.top, two.top);
  SetWindowLongA(lv, GWL_STYLE, GetWindowLongA(lv, GWL_STYLE) | LVS_NOLABELWRAP);
  RECT flat = PartRect(lv, 1, LVIR_LABEL);
  EXPECT_EQ(flat.bottom - flat.top, line + 2);
  EXPECT_GT(flat.right - flat.left, cx);
}

// The arrow keys move on the grid of the icon views and down the columns of
// the list view; a click on an item selects it and one beside items clears.
TEST_F(Ctl, ListViewKeysAndClicksFollowTheView) {
  // Seven items, four to a row in both icon views.
  const std::vector<std::pair<UINT, int>> grid = {{VK_RIGHT, 1}, {VK_DOWN, 5},  {VK_LEFT, 4}, {VK_UP, 0},  {VK_UP, 0},
                                                  {VK_END, 6},   {VK_RIGHT, 6}, {VK_HOME, 0}, {VK_NEXT, 4}};
  struct Case {
    const char* what;
    DWORD view;
    std::vector<std::pair<UINT, int>> keys;  // key, focused item after it
  } cases[] = {
      {"icon", LVS_ICON, grid},
      {"small icon", LVS_SMALLICON, grid},
      {"list",
       LVS_LIST,
       {{VK_RIGHT, 3},
        {VK_DOWN, 4},
        {VK_LEFT, 1},
        {VK_UP, 0},
        {VK_LEFT, 0},
        {VK_END, 6},
        {VK_RIGHT, 6},
        {VK_HOME, 0},
        {VK_NEXT, 6}}},
      {"report", LVS_REPORT, {{VK_RIGHT, 0}, {VK_DOWN, 1}, {VK_LEFT, 1}, {VK_UP, 0}, {VK_END, 6}, {VK_HOME, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HWND lv = Make(WC_LISTVIEWA, c.view | LVS_SINGLESEL, 10, 10, 300, 200);
    if (c.view == LVS_REPORT) MakeReport(lv, 0);
    AddItems(lv, 7);
    if (c.view == LVS_LIST) {
      // three items to a column
      int rowH = HIWORD(SendMessageA(lv, LVM_GETITEMSPACING, TRUE, 0));
      MoveWindow(lv, 10, 10, 300, 3 * rowH + 2, TRUE);
      ASSERT_EQ(Str(ItemPos(lv, 4)), Str(POINT{LOWORD(SendMessageA(lv, LVM_GETITEMSPACING, TRUE, 0)), rowH}));
    }
    if (c.view == LVS_SMALLICON) {
      ASSERT_EQ(LOWORD(SendMessageA(lv, LVM_GETITEMSPACING, TRUE, 0)), 75);  // four to a row
    }
    PlatformTest_RunUntilIdle();
    RECT r = PartRect(lv, 0, LVIR_LABEL);
    POINT p = Screen(lv, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    g_log.clear();
    PlatformTest_Click(p.x, p.y);
    PlatformTest_RunUntilIdle();
    std::vector<Ev> want = {{WM_NOTIFY, (UINT)NM_SETFOCUS},
                            {WM_NOTIFY, LVN_ITEMCHANGING, 0, LVIS_SELECTED | LVIS_FOCUSED},
                            {WM_NOTIFY, LVN_ITEMCHANGED, 0, LVIS_SELECTED | LVIS_FOCUSED},
                            {WM_NOTIFY, (UINT)NM_CLICK, 0}};
    EXPECT_EQ(want, Only(WM_NOTIFY));
    for (auto& k : c.keys) {
      PlatformTest_Key(k.first, TRUE);
      PlatformTest_Key(k.first, FALSE);
      PlatformTest_RunUntilIdle();
      EXPECT_EQ(k.second, ListView_GetNextItem(lv, -1, LVNI_FOCUSED)) << "key " << k.first;
      EXPECT_EQ(k.second, ListView_GetNextItem(lv, -1, LVNI_SELECTED)) << "key " << k.first;
    }
    // A click beside every item clears the selection.
    p = Screen(lv, 295, c.view == LVS_LIST ? 2 : 195);
    PlatformTest_Click(p.x, p.y);
    PlatformTest_RunUntilIdle();
    EXPECT_EQ(-1, ListView_GetNextItem(lv, -1, LVNI_SELECTED));
    DestroyWindow(lv);
  }
}

TEST_F(Ctl, ListViewScrollsEachViewToShowAnItem) {
  // The list view: columns of three, 60 pixels wide, five in view.
  HWND lv = Make(WC_LISTVIEWA, LVS_LIST, 10, 10, 300, 200);
  AddItems(lv, 30);
  EXPECT_TRUE(SendMessageA(lv, LVM_SETCOLUMNWIDTH, 0, 60));
  EXPECT_EQ(60, SendMessageA(lv, LVM_GETCOLUMNWIDTH, 0, 0));
  int rowH = HIWORD(SendMessageA(lv, LVM_GETITEMSPACING, TRUE, 0));
  MoveWindow(lv, 10, 10, 300, 3 * rowH + 2 + GetSystemMetrics(SM_CYHSCROLL), TRUE);
  EXPECT_EQ(15, SendMessageA(lv, LVM_GETCOUNTPERPAGE, 0, 0));
  SCROLLINFO si{sizeof(si), SIF_ALL};
  ASSERT_TRUE(GetScrollInfo(lv, SB_HORZ, &si));  // the bar counts columns
  EXPECT_EQ(si.nMax, 9);
  EXPECT_EQ(si.nPage, 5u);
  EXPECT_FALSE(GetWindowLongA(lv, GWL_STYLE) & WS_VSCROLL);
  EXPECT_TRUE(SendMessageA(lv, LVM_ENSUREVISIBLE, 29, FALSE));
  EXPECT_EQ(15, SendMessageA(lv, LVM_GETTOPINDEX, 0, 0));
  EXPECT_EQ(Str(ItemPos(lv, 29)), Str(POINT{240, 2 * rowH}));
  struct {
    UINT msg;
    WPARAM wp;
    LPARAM lp;
    int top;
  } steps[] = {{WM_HSCROLL, SB_LINELEFT, 0, 12},
               {WM_HSCROLL, SB_PAGELEFT, 0, 0},
               {WM_HSCROLL, SB_RIGHT, 0, 15},
               {LVM_SCROLL, (WPARAM)-70, 0, 9},
               {LVM_SCROLL, 1, 0, 12},
               {WM_HSCROLL, SB_LEFT, 0, 0},
               {WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 2), 0, 6}};
  for (auto& s : steps) {
    SendMessageA(lv, s.msg, s.wp, s.lp);
    EXPECT_EQ(s.top, SendMessageA(lv, LVM_GETTOPINDEX, 0, 0)) << std::hex << s.msg << " " << std::dec << (int)s.wp;
  }
  SetFocus(lv);
  ListView_SetItemState(lv, 0, LVIS_FOCUSED, LVIS_FOCUSED);
  PlatformTest_Key(VK_END, TRUE);
  PlatformTest_Key(VK_END, FALSE);
  PlatformTest_RunUntilIdle();
  EXPECT_EQ(15, SendMessageA(lv, LVM_GETTOPINDEX, 0, 0));
  ASSERT_TRUE(GetScrollInfo(lv, SB_HORZ, &si));
  EXPECT_EQ(si.nPos, 5);
  DestroyWindow(lv);

  // The icon view scrolls by pixels until the item's bounds are in the client area.
  lv = Make(WC_LISTVIEWA, LVS_ICON, 10, 10, 300, 200);
  AddItems(lv, 30);
  int cx = LOWORD(SendMessageA(lv, LVM_GETITEMSPACING, FALSE, 0)),
      cy = HIWORD(SendMessageA(lv, LVM_GETITEMSPACING, FALSE, 0));
  // Both bars: the first row of four places was made before the vertical bar narrowed the window
  // to rows of three.
  POINT last = ItemPos(lv, 29);
  EXPECT_EQ(Str(ItemPos(lv, 3)), Str(POINT{3 * cx, 0}));
  EXPECT_EQ(Str(ItemPos(lv, 6)), Str(POINT{2 * cx, cy}));
  RECT cr;
  GetClientRect(lv, &cr);
  EXPECT_EQ(cr.right, 300 - GetSystemMetrics(SM_CXVSCROLL));
  EXPECT_EQ(cr.bottom, 200 - GetSystemMetrics(SM_CYHSCROLL));
  ASSERT_TRUE(GetScrollInfo(lv, SB_VERT, &si));
  EXPECT_EQ(si.nMax, last.y + cy - 1);
  EXPECT_EQ(si.nPage, (UINT)cr.bottom);
  ASSERT_TRUE(GetScrollInfo(lv, SB_HORZ, &si));
  EXPECT_EQ(si.nMax, 4 * cx - 1);
  EXPECT_TRUE(SendMessageA(lv, LVM_ENSUREVISIBLE, 29, FALSE));
  RECT b = PartRect(lv, 29, LVIR_BOUNDS);
  EXPECT_EQ(b.bottom, cr.bottom);
  POINT o{};
  SendMessageA(lv, LVM_GETORIGIN, 0, (LPARAM)&o);
  EXPECT_EQ(o.y, last.y + b.bottom - b.top - cr.bottom);
  ASSERT_TRUE(GetScrollInfo(lv, SB_VERT, &si));
  EXPECT_EQ(si.nPos, o.y);
  RECT view{};
  SendMessageA(lv, LVM_GETVIEWRECT, 0, (LPARAM)&view);
  EXPECT_EQ(view.top, -o.y);
  EXPECT_EQ(view.bottom, cr.bottom);
  SendMessageA(lv, WM_VSCROLL, SB_TOP, 0);
  EXPECT_EQ(Str(ItemPos(lv, 0)), "0,0");
  SendMessageA(lv, WM_VSCROLL, SB_LINEDOWN, 0);
  EXPECT_EQ(Str(ItemPos(lv, 0)), Str(POINT{0, -(cy / 4)}));
  SendMessageA(lv, LVM_SCROLL, 0, 10000);
  SendMessageA(lv, LVM_GETORIGIN, 0, (LPARAM)&o);
  EXPECT_EQ(o.y, last.y + cy - cr.bottom);  // no further than the last row of places
  EXPECT_TRUE(SendMessageA(lv, LVM_ENSUREVISIBLE, 0, FALSE));
  EXPECT_EQ(Str(ItemPos(lv, 0)), "0,0");
}

// A press on the arrows of the report's own scroll bar scrolls it by a row.
TEST_F(Ctl, ListViewReportScrollBarArrows) {
  HWND lv = MakeReport(Make(WC_LISTVIEWA, LVS_REPORT, 10, 10, 300, 200), 30);
  EXPECT_TRUE(GetWindowLongA(lv, GWL_STYLE) & WS_VSCROLL);
  SCROLLINFO si{sizeof(si), SIF_ALL};
  ASSERT_TRUE(GetScrollInfo(lv, SB_VERT, &si));
  EXPECT_EQ(si.nMax, 29);
  EXPECT_EQ(si.nPage, (UINT)SendMessageA(lv, LVM_GETCOUNTPERPAGE, 0, 0));
  RECT wr;
  GetWindowRect(lv, &wr);
  int arrow = GetSystemMetrics(SM_CXVSCROLL) / 2;
  auto press = [](int x, int y) {  // the bar tracks the button from its press to its release
    PlatformTest_MouseMove(x, y);
    PlatformTest_MouseDown(x, y);
    PlatformTest_RunUntilIdle();
    PlatformTest_MouseUp(x, y);
    PlatformTest_RunUntilIdle();
  };
  press(wr.right - arrow, wr.bottom - arrow);  // the down arrow
  EXPECT_EQ(1, SendMessageA(lv, LVM_GETTOPINDEX, 0, 0));
  ASSERT_TRUE(GetScrollInfo(lv, SB_VERT, &si));
  EXPECT_EQ(si.nPos, 1);
  press(wr.right - arrow, wr.top + arrow);  // the up arrow
  EXPECT_EQ(0, SendMessageA(lv, LVM_GETTOPINDEX, 0, 0));
}

TEST_F(Ctl, ListViewStyleSwitchesTheView) {
  HWND lv = MakeReport(Make(WC_LISTVIEWA, LVS_REPORT, 10, 10, 300, 200), 5);
  HWND hdr = ListView_GetHeader(lv);
  ListView_SetItemState(lv, 3, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  EXPECT_TRUE(IsWindowVisible(hdr));
  POINT reportPos = ItemPos(lv, 1);
  EXPECT_GT(reportPos.y, 0);
  EXPECT_FALSE(SendMessageA(lv, LVM_SETITEMPOSITION, 1, MAKELPARAM(50, 50)));
  EXPECT_FALSE(SendMessageA(lv, LVM_ARRANGE, LVA_DEFAULT, 0));
  auto view = [&](DWORD v) { SetWindowLongA(lv, GWL_STYLE, (GetWindowLongA(lv, GWL_STYLE) & ~LVS_TYPEMASK) | v); };
  int cx = LOWORD(SendMessageA(lv, LVM_GETITEMSPACING, FALSE, 0));
  view(LVS_ICON);
  EXPECT_FALSE(IsWindowVisible(hdr));
  EXPECT_EQ(Str(ItemPos(lv, 1)), Str(POINT{cx, 0}));
  EXPECT_EQ(cx, PartRect(lv, 1, LVIR_BOUNDS).left);
  view(LVS_SMALLICON);
  DWORD small = (DWORD)SendMessageA(lv, LVM_GETITEMSPACING, TRUE, 0);
  EXPECT_EQ(Str(ItemPos(lv, 1)), Str(POINT{LOWORD(small), 0}));
  view(LVS_LIST);
  EXPECT_EQ(Str(ItemPos(lv, 1)), Str(POINT{0, HIWORD(small)}));
  view(LVS_REPORT);
  EXPECT_TRUE(IsWindowVisible(hdr));
  EXPECT_EQ(Str(ItemPos(lv, 1)), Str(reportPos));
  EXPECT_EQ(3, ListView_GetNextItem(lv, -1, LVNI_SELECTED));  // the selection stays through it all
  EXPECT_EQ(3, ListView_GetNextItem(lv, -1, LVNI_FOCUSED));
}

TEST_F(Ctl, HeaderDividerDrag) {
  struct Case {
    bool vetoBegin;
    int dx;
    int width;
  } cases[] = {{false, 50, 150}, {false, -130, 0}, {true, 50, 100}};
  for (const Case& c : cases) {
    HWND lv = MakeReport(Make(WC_LISTVIEWA, LVS_REPORT, 10, 10, 400, 200), 1);
    HWND hdr = ListView_GetHeader(lv);
    PlatformTest_RunUntilIdle();
    Answer(HDN_BEGINTRACKA, c.vetoBegin);
    RECT r;
    SendMessageA(hdr, HDM_GETITEMRECT, 0, (LPARAM)&r);
    g_log.clear();
    Drag(hdr, POINT{r.right - 1, 5}, POINT{r.right - 1 + c.dx, 5});
    EXPECT_EQ(c.width, SendMessageA(lv, LVM_GETCOLUMNWIDTH, 0, 0)) << c.dx;
    auto n = Only(WM_NOTIFY);
    ASSERT_FALSE(n.empty());
    EXPECT_EQ((UINT)HDN_BEGINTRACKA, n.front().code);
    if (c.vetoBegin) {
      EXPECT_EQ(1u, n.size());
    } else {
      // ... tracking, then the end and the change of the width
      ASSERT_GE(n.size(), 4u);
      EXPECT_EQ((UINT)HDN_TRACKA, n[1].code);
      Ev last[] = {n[n.size() - 3], n[n.size() - 2], n[n.size() - 1]};
      EXPECT_EQ((Ev{WM_NOTIFY, HDN_ENDTRACKA, 0, c.width}), last[0]);
      EXPECT_EQ((Ev{WM_NOTIFY, HDN_ITEMCHANGINGA, 0, c.width}), last[1]);
      EXPECT_EQ((Ev{WM_NOTIFY, HDN_ITEMCHANGEDA, 0, c.width}), last[2]);
    }
    g_override = nullptr;
    DestroyWindow(lv);
  }
}

TEST_F(Ctl, HeaderOwnerDrawAndColumnClick) {
  HWND lv = MakeReport(Make(WC_LISTVIEWA, LVS_REPORT, 10, 10, 400, 200), 2);
  HWND hdr = ListView_GetHeader(lv);
  HDITEMA hi{};
  hi.mask = HDI_FORMAT | HDI_LPARAM;
  hi.fmt = HDF_OWNERDRAW;
  hi.lParam = 0x77;
  ASSERT_TRUE(SendMessageA(hdr, HDM_SETITEMA, 1, (LPARAM)&hi));
  std::vector<std::pair<UINT, ULONG_PTR>> drawn;
  g_override = [&](HWND, UINT m, WPARAM, LPARAM lp, bool& handled) -> LRESULT {
    if (m != WM_DRAWITEM) return 0;
    auto* di = (DRAWITEMSTRUCT*)lp;
    EXPECT_EQ((UINT)ODT_HEADER, di->CtlType);
    EXPECT_EQ(hdr, di->hwndItem);
    drawn.push_back({di->itemID, di->itemData});
    handled = true;
    return TRUE;
  };
  PlatformTest_RunUntilIdle();
  InvalidateRect(hdr, nullptr, TRUE);
  PlatformTest_RunUntilIdle();
  g_override = nullptr;
  ASSERT_FALSE(drawn.empty());
  EXPECT_EQ(1u, drawn.back().first);
  EXPECT_EQ(0x77u, drawn.back().second);
  // a click on a column header reaches the list view's parent as LVN_COLUMNCLICK
  RECT r;
  SendMessageA(hdr, HDM_GETITEMRECT, 2, (LPARAM)&r);
  POINT p = Screen(hdr, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
  g_log.clear();
  PlatformTest_Click(p.x, p.y);
  PlatformTest_RunUntilIdle();
  std::vector<Ev> want = {{WM_NOTIFY, HDN_ITEMCLICKA, 2, -1}, {WM_NOTIFY, LVN_COLUMNCLICK, -1, 0}};
  EXPECT_EQ(want, Only(WM_NOTIFY));
  // the sorted style keeps new items in order
  HWND sorted = Make(WC_LISTVIEWA, LVS_REPORT | LVS_SORTASCENDING, 10, 220, 200, 100, 101);
  for (const char* t : {"delta", "alpha", "charlie", "bravo"}) {
    LVITEMA it{};
    it.mask = LVIF_TEXT;
    it.iItem = 99;
    it.pszText = (LPSTR)t;
    SendMessageA(sorted, LVM_INSERTITEMA, 0, (LPARAM)&it);
  }
  char buf[16];
  LVITEMA it{};
  it.pszText = buf;
  it.cchTextMax = sizeof buf;
  std::string order;
  for (int i = 0; i < 4; ++i) {
    SendMessageA(sorted, LVM_GETITEMTEXTA, i, (LPARAM)&it);
    order += std::string(buf) + " ";
  }
  EXPECT_EQ("alpha bravo charlie delta ", order);
}

// Every message of a control's range with null pointers and wild indices
// fails or does nothing; none may crash.
TEST_F(Ctl, NullRecordsAndWildIndicesNeverCrash) {
  struct Range {
    const char* cls;
    DWORD style;
    UINT first, last;
  } ranges[] = {
      {WC_LISTVIEWA, LVS_REPORT, LVM_FIRST, LVM_FIRST + 90},   {WC_HEADERA, 0, HDM_FIRST, HDM_FIRST + 20},
      {WC_TREEVIEWA, 0, TV_FIRST, TV_FIRST + 45},              {WC_TABCONTROLA, 0, TCM_FIRST, TCM_FIRST + 55},
      {TRACKBAR_CLASSA, 0, WM_USER, WM_USER + 40},             {UPDOWN_CLASSA, 0, WM_USER + 100, WM_USER + 115},
      {PROGRESS_CLASSA, 0, WM_USER, WM_USER + 12},             {TOOLTIPS_CLASSA, 0, WM_USER, WM_USER + 40},
      {TOOLBARCLASSNAMEA, 0, WM_USER, WM_USER + 90},           {RICHEDIT_CLASSA, ES_MULTILINE, WM_USER, WM_USER + 100},
      {RICHEDIT_CLASSA, ES_MULTILINE, 0x00B0, 0x00D8},
  };
  for (const Range& r : ranges) {
    HWND c = Make(r.cls, r.style, 10, 10, 200, 150, 150);
    // a few items to index into
    if (!strcmp(r.cls, WC_LISTVIEWA)) MakeReport(c, 3);
    for (UINT m = r.first; m <= r.last; ++m) {
      // wParam is a pointer for these: only null is fair
      bool wpPointer =
          (!strcmp(r.cls, UPDOWN_CLASSA) && m == UDM_GETRANGE32) ||
          (!strcmp(r.cls, RICHEDIT_CLASSA) && (m == EM_GETSEL || m == EM_GETTEXTLENGTHEX || m == EM_POSFROMCHAR));
      for (WPARAM wp : {(WPARAM)0, (WPARAM)-1, (WPARAM)99999})
        if (!wpPointer || wp == 0) SendMessageA(c, m, wp, 0);
    }
    PlatformTest_RunUntilIdle();
    EXPECT_TRUE(IsWindow(c)) << r.cls;
    DestroyWindow(c);
  }
}

// ---------------------------------------------------------------- tree view
HTREEITEM AddNode(HWND tv, HTREEITEM parent, const char* text, LPARAM data) {
  TVINSERTSTRUCTA is{};
  is.hParent = parent;
  is.hInsertAfter = TVI_LAST;
  is.item.mask = TVIF_TEXT | TVIF_PARAM;
  is.item.pszText = (LPSTR)text;
  is.item.lParam = data;
  return (HTREEITEM)SendMessageA(tv, TVM_INSERTITEMA, 0, (LPARAM)&is);
}

// Rows that do not fit show a vertical bar; it follows scrolling, expanding
// and deleting, and TVS_NOSCROLL keeps it away.
TEST_F(Ctl, TreeShowsAScrollBarWhileItsRowsDoNotFit) {
  HWND tv = Make(WC_TREEVIEWA, TVS_HASBUTTONS | TVS_LINESATROOT, 10, 10, 150, 100);
  EXPECT_FALSE(GetWindowLongA(tv, GWL_STYLE) & WS_VSCROLL);
  HTREEITEM root = AddNode(tv, TVI_ROOT, "MCU", 0);
  for (int i = 0; i < 30; ++i) AddNode(tv, root, ("node " + std::to_string(i)).c_str(), i);
  EXPECT_FALSE(GetWindowLongA(tv, GWL_STYLE) & WS_VSCROLL);  // one row while closed
  SendMessageA(tv, TVM_EXPAND, TVE_EXPAND, (LPARAM)root);
  ASSERT_TRUE(GetWindowLongA(tv, GWL_STYLE) & WS_VSCROLL);
  const int per = (int)SendMessageA(tv, TVM_GETVISIBLECOUNT, 0, 0);
  SCROLLINFO si{sizeof(si), SIF_ALL};
  ASSERT_TRUE(GetScrollInfo(tv, SB_VERT, &si));
  EXPECT_EQ(0, si.nMin);
  EXPECT_EQ(30, si.nMax);
  EXPECT_EQ((UINT)per, si.nPage);
  EXPECT_EQ(0, si.nPos);
  SendMessageA(tv, WM_VSCROLL, SB_LINEDOWN, 0);
  SendMessageA(tv, WM_VSCROLL, SB_LINEDOWN, 0);
  EXPECT_EQ(2, GetScrollPos(tv, SB_VERT));
  SendMessageA(tv, WM_VSCROLL, SB_BOTTOM, 0);
  EXPECT_EQ(31 - per, GetScrollPos(tv, SB_VERT));
  SendMessageA(tv, TVM_EXPAND, TVE_COLLAPSE, (LPARAM)root);
  EXPECT_FALSE(GetWindowLongA(tv, GWL_STYLE) & WS_VSCROLL);
  SendMessageA(tv, TVM_EXPAND, TVE_EXPAND, (LPARAM)root);
  EXPECT_TRUE(GetWindowLongA(tv, GWL_STYLE) & WS_VSCROLL);
  // Items under a closed item add no rows; shown rows that go shorten the bar.
  auto lastRow = [&] {
    SCROLLINFO r{sizeof(r), SIF_RANGE};
    GetScrollInfo(tv, SB_VERT, &r);
    return r.nMax;
  };
  HTREEITEM closed = AddNode(tv, root, "closed", 99);
  EXPECT_EQ(31, lastRow());
  HTREEITEM inside = AddNode(tv, closed, "inside", 100);
  AddNode(tv, inside, "deeper", 101);
  EXPECT_EQ(31, lastRow());
  SendMessageA(tv, TVM_DELETEITEM, 0, (LPARAM)inside);
  EXPECT_EQ(31, lastRow());
  SendMessageA(tv, TVM_DELETEITEM, 0, (LPARAM)closed);
  EXPECT_EQ(30, lastRow());
  SendMessageA(tv, TVM_DELETEITEM, 0, SendMessageA(tv, TVM_GETNEXTITEM, TVGN_CHILD, (LPARAM)root));
  EXPECT_EQ(29, lastRow());
  SendMessageA(tv, TVM_DELETEITEM, 0, (LPARAM)TVI_ROOT);
  EXPECT_FALSE(GetWindowLongA(tv, GWL_STYLE) & WS_VSCROLL);

  HWND plain = Make(WC_TREEVIEWA, TVS_NOSCROLL, 170, 10, 150, 100, 101);
  for (int i = 0; i < 30; ++i) AddNode(plain, TVI_ROOT, "row", i);
  EXPECT_FALSE(GetWindowLongA(plain, GWL_STYLE) & WS_VSCROLL);
}

// Items come and go in numbers: a deleted item's handle and handles that are
// no item find nothing; a place taken again keeps nothing of the item before;
// deletion notices name the control and come children first, last child
// first; with drawing off, insertions neither invalidate nor move the bar
// until drawing comes back on.
TEST_F(Ctl, TreeItemsComeAndGoInNumbers) {
  HWND tv = Make(WC_TREEVIEWA, TVS_HASBUTTONS | TVS_LINESATROOT, 10, 10, 150, 100, 77);
  std::vector<HTREEITEM> items;
  for (int i = 0; i < 300; ++i) items.push_back(AddNode(tv, TVI_ROOT, ("row " + std::to_string(i)).c_str(), i));
  TVINSERTSTRUCTA full{};
  full.hParent = items[0];
  full.hInsertAfter = TVI_LAST;
  full.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_STATE | TVIF_CHILDREN | TVIF_IMAGE;
  full.item.pszText = (LPSTR) "a label long enough to live outside the item's own small text storage";
  full.item.lParam = 9;
  full.item.state = full.item.stateMask = TVIS_BOLD | TVIS_EXPANDED;
  full.item.cChildren = 1;
  full.item.iImage = 4;
  HTREEITEM gone = (HTREEITEM)SendMessageA(tv, TVM_INSERTITEMA, 0, (LPARAM)&full);
  ASSERT_TRUE(gone);
  EXPECT_EQ(301, SendMessageA(tv, TVM_GETCOUNT, 0, 0));

  struct Notice {
    HWND from;
    UINT_PTR id;
    LPARAM data;
  };
  std::vector<Notice> notices;
  g_override = [&](HWND, UINT m, WPARAM, LPARAM lp, bool& handled) -> LRESULT {
    const auto* nm = (const NMTREEVIEWA*)lp;
    if (m == WM_NOTIFY && nm->hdr.code == (UINT)TVN_DELETEITEMA) {
      notices.push_back({nm->hdr.hwndFrom, nm->hdr.idFrom, nm->itemOld.lParam});
      handled = true;
    }
    return 0;
  };
  HTREEITEM second = AddNode(tv, items[0], "second child", 10);
  EXPECT_TRUE(SendMessageA(tv, TVM_DELETEITEM, 0, (LPARAM)items[0]));
  g_override = nullptr;
  ASSERT_EQ(3u, notices.size());
  const LPARAM order[] = {10, 9, 0};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(tv, notices[i].from);
    EXPECT_EQ(77u, notices[i].id);
    EXPECT_EQ(order[i], notices[i].data);
  }
  EXPECT_EQ(299, SendMessageA(tv, TVM_GETCOUNT, 0, 0));

  TVITEMA ti{};
  char buf[128];
  for (HTREEITEM bad : {gone, second, items[0], (HTREEITEM)((char*)items[5] + 1), (HTREEITEM)(UINT_PTR)0x1234}) {
    ti = TVITEMA{};
    ti.mask = TVIF_PARAM;
    ti.hItem = bad;
    EXPECT_FALSE(SendMessageA(tv, TVM_GETITEMA, 0, (LPARAM)&ti));
    EXPECT_FALSE(SendMessageA(tv, TVM_DELETEITEM, 0, (LPARAM)bad));
  }
  EXPECT_EQ(299, SendMessageA(tv, TVM_GETCOUNT, 0, 0));

  // The places just freed are taken again: nothing of the old items shows.
  for (int i = 0; i < 3; ++i) {
    HTREEITEM fresh = AddNode(tv, items[1], "new", 100 + i);
    ti = TVITEMA{};
    ti.mask = TVIF_TEXT | TVIF_PARAM | TVIF_STATE | TVIF_CHILDREN | TVIF_IMAGE;
    ti.stateMask = 0xFFFF;
    ti.hItem = fresh;
    ti.pszText = buf;
    ti.cchTextMax = sizeof buf;
    ASSERT_TRUE(SendMessageA(tv, TVM_GETITEMA, 0, (LPARAM)&ti));
    EXPECT_STREQ("new", buf);
    EXPECT_EQ(100 + i, ti.lParam);
    EXPECT_EQ(0u, ti.state);
    EXPECT_EQ(0, ti.cChildren);
    EXPECT_EQ(0, ti.iImage);
    EXPECT_EQ(0, SendMessageA(tv, TVM_GETNEXTITEM, TVGN_CHILD, (LPARAM)fresh));
  }
  EXPECT_EQ(302, SendMessageA(tv, TVM_GETCOUNT, 0, 0));

  // Drawing off: rows that come neither invalidate nor reach the bar.
  auto lastRow = [&] {
    SCROLLINFO r{sizeof(r), SIF_RANGE};
    GetScrollInfo(tv, SB_VERT, &r);
    return r.nMax;
  };
  EXPECT_EQ(298, lastRow());
  UpdateWindow(tv);
  SendMessageA(tv, WM_SETREDRAW, FALSE, 0);
  for (int i = 0; i < 5; ++i) AddNode(tv, TVI_ROOT, "later", 200 + i);
  EXPECT_FALSE(GetUpdateRect(tv, nullptr, FALSE));
  EXPECT_EQ(298, lastRow());
  SendMessageA(tv, WM_SETREDRAW, TRUE, 0);
  EXPECT_TRUE(GetUpdateRect(tv, nullptr, FALSE));
  EXPECT_EQ(303, lastRow());
  // Back on with nothing changed: nothing to draw again.
  UpdateWindow(tv);
  SendMessageA(tv, WM_SETREDRAW, FALSE, 0);
  SendMessageA(tv, WM_SETREDRAW, TRUE, 0);
  EXPECT_FALSE(GetUpdateRect(tv, nullptr, FALSE));

  // A label being edited inside a deleted branch ends with it: the item that
  // takes its place is not renamed.
  SendMessageA(tv, WM_SETREDRAW, TRUE, 0);
  HTREEITEM top = AddNode(tv, TVI_ROOT, "top", 300);
  HTREEITEM inner = AddNode(tv, top, "inner", 301);
  SetWindowLongA(tv, GWL_STYLE, GetWindowLongA(tv, GWL_STYLE) | TVS_EDITLABELS);
  HWND edit = (HWND)SendMessageA(tv, TVM_EDITLABELA, 0, (LPARAM)inner);
  ASSERT_TRUE(edit);
  int ended = 0;
  g_override = [&](HWND, UINT m, WPARAM, LPARAM lp, bool& handled) -> LRESULT {
    if (m == WM_NOTIFY && ((NMHDR*)lp)->code == TVN_ENDLABELEDITA) ++ended;
    handled = m == WM_NOTIFY && ((NMHDR*)lp)->code == TVN_ENDLABELEDITA;
    return TRUE;
  };
  EXPECT_TRUE(SendMessageA(tv, TVM_DELETEITEM, 0, (LPARAM)top));
  EXPECT_FALSE(IsWindow(edit));
  EXPECT_EQ(0, SendMessageA(tv, TVM_GETEDITCONTROL, 0, 0));
  HTREEITEM after = AddNode(tv, TVI_ROOT, "after", 302);
  SendMessageA(tv, TVM_ENDEDITLABELNOW, FALSE, 0);
  g_override = nullptr;
  EXPECT_EQ(0, ended);
  ti = TVITEMA{};
  ti.mask = TVIF_TEXT;
  ti.hItem = after;
  ti.pszText = buf;
  ti.cchTextMax = sizeof buf;
  ASSERT_TRUE(SendMessageA(tv, TVM_GETITEMA, 0, (LPARAM)&ti));
  EXPECT_STREQ("after", buf);

  SendMessageA(tv, TVM_DELETEITEM, 0, (LPARAM)TVI_ROOT);
  EXPECT_EQ(0, SendMessageA(tv, TVM_GETCOUNT, 0, 0));
  EXPECT_EQ(0, SendMessageA(tv, TVM_GETNEXTITEM, TVGN_ROOT, 0));
}

TEST_F(Ctl, TreeExpandSelectAndVeto) {
  HWND tv = Make(WC_TREEVIEWA, TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS, 10, 10, 250, 200);
  HTREEITEM root = AddNode(tv, TVI_ROOT, "MCU", 1);
  HTREEITEM a = AddNode(tv, root, "alice", 2);
  AddNode(tv, root, "bob", 3);
  HTREEITEM leaf = AddNode(tv, TVI_ROOT, "lobby", 4);
  EXPECT_EQ(4, SendMessageA(tv, TVM_GETCOUNT, 0, 0));

  struct Case {
    HTREEITEM item;
    UINT code;
    bool veto;
    LRESULT result;
    std::vector<Ev> events;
    bool expanded;
  } cases[] = {
      {root, TVE_EXPAND, true, FALSE, {{WM_NOTIFY, TVN_ITEMEXPANDINGA, TVE_EXPAND, 1}}, false},
      {root,
       TVE_EXPAND,
       false,
       TRUE,
       {{WM_NOTIFY, TVN_ITEMEXPANDINGA, TVE_EXPAND, 1}, {WM_NOTIFY, TVN_ITEMEXPANDEDA, TVE_EXPAND, 1}},
       true},
      {root, TVE_EXPAND, false, FALSE, {}, true},   // already open
      {leaf, TVE_EXPAND, false, FALSE, {}, false},  // no children
      // Once expanded, TVM_EXPAND no longer asks the parent...
      {root, TVE_TOGGLE, false, TRUE, {}, false},
      {root, TVE_EXPAND, true, TRUE, {}, true},
      // ...unless a partial expand asks anyway (or a reset collapse forgot
      // the branch: TreeCollapseResetEmptiesTheBranch).
      {root, TVE_COLLAPSE, false, TRUE, {}, false},
      {root,
       TVE_EXPAND | TVE_EXPANDPARTIAL,
       false,
       TRUE,
       {{WM_NOTIFY, TVN_ITEMEXPANDINGA, TVE_EXPAND, 1}, {WM_NOTIFY, TVN_ITEMEXPANDEDA, TVE_EXPAND, 1}},
       true},
  };
  for (const Case& c : cases) {
    Answer(TVN_ITEMEXPANDINGA, c.veto);
    g_log.clear();
    EXPECT_EQ(c.result, SendMessageA(tv, TVM_EXPAND, c.code, (LPARAM)c.item));
    EXPECT_EQ(c.events, g_log);
    EXPECT_EQ(c.expanded, (SendMessageA(tv, TVM_GETITEMSTATE, (WPARAM)c.item, TVIS_EXPANDED) & TVIS_EXPANDED) != 0);
  }
  g_override = nullptr;

  // selection: changing (vetoable) then changed
  g_log.clear();
  EXPECT_TRUE(SendMessageA(tv, TVM_SELECTITEM, TVGN_CARET, (LPARAM)a));
  std::vector<Ev> want = {{WM_NOTIFY, TVN_SELCHANGINGA, TVC_UNKNOWN, 2}, {WM_NOTIFY, TVN_SELCHANGEDA, TVC_UNKNOWN, 2}};
  EXPECT_EQ(want, g_log);
  EXPECT_EQ((LRESULT)a, SendMessageA(tv, TVM_GETNEXTITEM, TVGN_CARET, 0));
  EXPECT_TRUE(SendMessageA(tv, TVM_GETITEMSTATE, (WPARAM)root, TVIS_EXPANDED));  // selecting opens the parent
  g_override = [](HWND, UINT m, WPARAM, LPARAM lp, bool& handled) -> LRESULT {
    handled = m == WM_NOTIFY && ((NMHDR*)lp)->code == TVN_SELCHANGINGA;
    return handled;
  };
  EXPECT_FALSE(SendMessageA(tv, TVM_SELECTITEM, TVGN_CARET, (LPARAM)leaf));
  EXPECT_EQ((LRESULT)a, SendMessageA(tv, TVM_GETNEXTITEM, TVGN_CARET, 0));
  g_override = nullptr;

  // navigation and bad handles
  EXPECT_EQ((LRESULT)root, SendMessageA(tv, TVM_GETNEXTITEM, TVGN_PARENT, (LPARAM)a));
  EXPECT_EQ((LRESULT)leaf, SendMessageA(tv, TVM_GETNEXTITEM, TVGN_NEXT, (LPARAM)root));
  EXPECT_EQ(0, SendMessageA(tv, TVM_GETNEXTITEM, TVGN_CHILD, (LPARAM)leaf));
  HTREEITEM stale = (HTREEITEM)(UINT_PTR)0x1234;
  EXPECT_EQ(FALSE, SendMessageA(tv, TVM_EXPAND, TVE_EXPAND, (LPARAM)stale));
  EXPECT_EQ(FALSE, SendMessageA(tv, TVM_DELETEITEM, 0, (LPARAM)stale));
  TVITEMA ti{};
  ti.mask = TVIF_TEXT;
  ti.hItem = stale;
  EXPECT_EQ(FALSE, SendMessageA(tv, TVM_GETITEMA, 0, (LPARAM)&ti));
  EXPECT_EQ(0, SendMessageA(tv, TVM_INSERTITEMA, 0, 0));
  char buf[4];
  ti.hItem = a;
  ti.pszText = buf;
  ti.cchTextMax = sizeof buf;
  EXPECT_TRUE(SendMessageA(tv, TVM_GETITEMA, 0, (LPARAM)&ti));
  EXPECT_STREQ("ali", buf);

  // deleting a parent deletes its children, each announced
  g_log.clear();
  EXPECT_TRUE(SendMessageA(tv, TVM_DELETEITEM, 0, (LPARAM)root));
  int deleted = 0;
  for (auto& e : Only(WM_NOTIFY)) deleted += e.code == (UINT)TVN_DELETEITEMA;
  EXPECT_EQ(3, deleted);
  EXPECT_EQ(1, SendMessageA(tv, TVM_GETCOUNT, 0, 0));
}

// TVE_COLLAPSE | TVE_COLLAPSERESET: the branch's items go (each told as a
// deletion) and the next expansion asks the parent again, which fills the
// branch anew; a plain collapse keeps them.
TEST_F(Ctl, TreeCollapseResetEmptiesTheBranch) {
  HWND tv = Make(WC_TREEVIEWA, TVS_HASBUTTONS | TVS_LINESATROOT, 10, 10, 250, 200);
  TVINSERTSTRUCTA is{};
  is.hParent = TVI_ROOT;
  is.hInsertAfter = TVI_LAST;
  is.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_CHILDREN;
  is.item.pszText = (LPSTR) "room";
  is.item.lParam = 1;
  is.item.cChildren = 1;  // a button also while the branch is empty
  HTREEITEM room = (HTREEITEM)SendMessageA(tv, TVM_INSERTITEMA, 0, (LPARAM)&is);
  // The parent fills the branch when it is about to open an empty one.
  g_override = [&](HWND, UINT m, WPARAM, LPARAM lp, bool&) -> LRESULT {
    if (m == WM_NOTIFY && ((NMHDR*)lp)->code == (UINT)TVN_ITEMEXPANDINGA &&
        !SendMessageA(tv, TVM_GETNEXTITEM, TVGN_CHILD, (LPARAM)room)) {
      AddNode(tv, room, "alice", 2);
      AddNode(tv, room, "bob", 3);
    }
    return 0;
  };
  const struct {
    UINT code;
    std::vector<Ev> events;  // TVN_ codes with the item's data
    int count;
    bool expandedOnce;
  } cases[] = {
      {TVE_EXPAND,
       {{WM_NOTIFY, TVN_ITEMEXPANDINGA, TVE_EXPAND, 1}, {WM_NOTIFY, TVN_ITEMEXPANDEDA, TVE_EXPAND, 1}},
       3,
       true},
      {TVE_COLLAPSE, {}, 3, true},
      {TVE_EXPAND, {}, 3, true},
      {TVE_COLLAPSE | TVE_COLLAPSERESET,
       {{WM_NOTIFY, (UINT)TVN_DELETEITEMA, 0, 3}, {WM_NOTIFY, (UINT)TVN_DELETEITEMA, 0, 2}},
       1,
       false},
      {TVE_EXPAND,
       {{WM_NOTIFY, TVN_ITEMEXPANDINGA, TVE_EXPAND, 1}, {WM_NOTIFY, TVN_ITEMEXPANDEDA, TVE_EXPAND, 1}},
       3,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    g_log.clear();
    EXPECT_TRUE(SendMessageA(tv, TVM_EXPAND, c.code, (LPARAM)room));
    std::vector<Ev> seen;
    for (const Ev& e : Only(WM_NOTIFY))
      if (e.code == (UINT)TVN_DELETEITEMA || e.code == (UINT)TVN_ITEMEXPANDINGA || e.code == (UINT)TVN_ITEMEXPANDEDA)
        seen.push_back(e);
    EXPECT_EQ(c.events, seen);
    EXPECT_EQ(c.count, SendMessageA(tv, TVM_GETCOUNT, 0, 0));
    EXPECT_EQ(c.expandedOnce,
              (SendMessageA(tv, TVM_GETITEMSTATE, (WPARAM)room, TVIS_EXPANDEDONCE) & TVIS_EXPANDEDONCE) != 0);
  }
}

TEST_F(Ctl, TreeLabelEditAndClicks) {
  HWND tv = Make(WC_TREEVIEWA, TVS_HASBUTTONS | TVS_LINESATROOT | TVS_EDITLABELS, 10, 10, 250, 200);
  HTREEITEM root = AddNode(tv, TVI_ROOT, "room", 1);
  AddNode(tv, root, "carol", 2);
  std::string ended;
  for (bool accept : {false, true}) {
    g_override = [&](HWND, UINT m, WPARAM, LPARAM lp, bool& handled) -> LRESULT {
      if (m == WM_NOTIFY && ((NMHDR*)lp)->code == TVN_ENDLABELEDITA) {
        auto* di = (NMTVDISPINFOA*)lp;
        ended = di->item.pszText ? di->item.pszText : "<null>";
        handled = true;
        return accept;
      }
      return 0;
    };
    HWND edit = (HWND)SendMessageA(tv, TVM_EDITLABELA, 0, (LPARAM)root);
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit, (HWND)SendMessageA(tv, TVM_GETEDITCONTROL, 0, 0));
    SetWindowTextA(edit, "");
    PlatformTest_TypeText("hall");
    PlatformTest_Key(VK_RETURN, TRUE);
    PlatformTest_Key(VK_RETURN, FALSE);
    PlatformTest_RunUntilIdle();
    EXPECT_EQ("hall", ended);
    EXPECT_FALSE(IsWindow(edit));
    char buf[32] = {};
    TVITEMA ti{};
    ti.mask = TVIF_TEXT;
    ti.hItem = root;
    ti.pszText = buf;
    ti.cchTextMax = sizeof buf;
    SendMessageA(tv, TVM_GETITEMA, 0, (LPARAM)&ti);
    EXPECT_STREQ(accept ? "hall" : "room", buf);
  }
  g_override = nullptr;

  // a click on the button expands; a click on a label selects and sends NM_CLICK
  RECT r;
  memcpy(&r, &root, sizeof root);
  ASSERT_TRUE(SendMessageA(tv, TVM_GETITEMRECT, TRUE, (LPARAM)&r));
  TVHITTESTINFO hi{};
  hi.pt = POINT{r.left - 19 + 9, (r.top + r.bottom) / 2};
  SendMessageA(tv, TVM_HITTEST, 0, (LPARAM)&hi);
  ASSERT_EQ((UINT)TVHT_ONITEMBUTTON, hi.flags);
  POINT btn = Screen(tv, hi.pt.x, hi.pt.y);
  g_log.clear();
  PlatformTest_Click(btn.x, btn.y);
  PlatformTest_RunUntilIdle();
  EXPECT_TRUE(SendMessageA(tv, TVM_GETITEMSTATE, (WPARAM)root, TVIS_EXPANDED));
  POINT lab = Screen(tv, r.left + 5, (r.top + r.bottom) / 2);
  g_log.clear();
  PlatformTest_Click(lab.x, lab.y);
  PlatformTest_RunUntilIdle();
  EXPECT_EQ((LRESULT)root, SendMessageA(tv, TVM_GETNEXTITEM, TVGN_CARET, 0));
  auto n = Only(WM_NOTIFY);
  ASSERT_FALSE(n.empty());
  EXPECT_EQ((UINT)NM_CLICK, n.back().code);
}

TEST_F(Ctl, TreeBeginDragAndDropHighlight) {
  HWND tv = Make(WC_TREEVIEWA, TVS_HASBUTTONS | TVS_LINESATROOT, 10, 10, 250, 200);
  HTREEITEM a = AddNode(tv, TVI_ROOT, "slides.ppt", 41);
  HTREEITEM b = AddNode(tv, TVI_ROOT, "whiteboard", 42);
  RECT r;
  memcpy(&r, &a, sizeof a);
  ASSERT_TRUE(SendMessageA(tv, TVM_GETITEMRECT, TRUE, (LPARAM)&r));
  LPARAM dragged = 0;
  POINT at{};
  g_override = [&](HWND, UINT m, WPARAM, LPARAM lp, bool&) -> LRESULT {
    if (m == WM_NOTIFY && ((NMHDR*)lp)->code == TVN_BEGINDRAGA) {
      dragged = ((NMTREEVIEWA*)lp)->itemNew.lParam;
      at = ((NMTREEVIEWA*)lp)->ptDrag;
    }
    return 0;
  };
  POINT from{r.left + 4, (r.top + r.bottom) / 2};
  Drag(tv, from, POINT{from.x + 30, from.y + 40});
  g_override = nullptr;
  EXPECT_EQ(41, dragged);
  EXPECT_EQ(from.x, at.x);
  EXPECT_TRUE(SendMessageA(tv, TVM_SELECTITEM, TVGN_DROPHILITE, (LPARAM)b));
  EXPECT_EQ((LRESULT)b, SendMessageA(tv, TVM_GETNEXTITEM, TVGN_DROPHILITE, 0));
  HIMAGELIST drag = (HIMAGELIST)SendMessageA(tv, TVM_CREATEDRAGIMAGE, 0, (LPARAM)a);
  ASSERT_TRUE(drag);
  EXPECT_EQ(1, ImageList_GetImageCount(drag));
  ImageList_Destroy(drag);
  EXPECT_TRUE(SendMessageA(tv, TVM_SELECTITEM, TVGN_DROPHILITE, 0));
  EXPECT_EQ(0, SendMessageA(tv, TVM_GETNEXTITEM, TVGN_DROPHILITE, 0));
}

TEST_F(Ctl, TreeCustomDrawStages) {
  HWND tv = Make(WC_TREEVIEWA, TVS_HASBUTTONS | TVS_LINESATROOT, 10, 10, 250, 200);
  HTREEITEM root = AddNode(tv, TVI_ROOT, "MCU", 1);
  AddNode(tv, root, "alice", 2);
  SendMessageA(tv, TVM_EXPAND, TVE_EXPAND, (LPARAM)root);
  PlatformTest_RunUntilIdle();
  std::vector<int> levels;
  AnswerCustomDraw([&](const NMCUSTOMDRAW* cd) -> LRESULT {
    if (cd->dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
    if (cd->dwDrawStage == CDDS_ITEMPREPAINT) {
      levels.push_back(((const NMTVCUSTOMDRAW*)cd)->iLevel);
      return CDRF_NOTIFYPOSTPAINT;
    }
    return CDRF_DODEFAULT;
  });
  g_log.clear();
  InvalidateRect(tv, nullptr, TRUE);
  PlatformTest_RunUntilIdle();
  ASSERT_EQ(5u, g_log.size());
  EXPECT_EQ((LONG_PTR)CDDS_PREPAINT, g_log[0].a);
  EXPECT_EQ((LONG_PTR)CDDS_ITEMPREPAINT, g_log[1].a);
  EXPECT_EQ((LONG_PTR)root, g_log[1].b);  // dwItemSpec carries the item handle
  EXPECT_EQ((LONG_PTR)CDDS_ITEMPOSTPAINT, g_log[2].a);
  EXPECT_EQ((LONG_PTR)CDDS_ITEMPREPAINT, g_log[3].a);
  EXPECT_EQ((LONG_PTR)CDDS_ITEMPOSTPAINT, g_log[4].a);
  EXPECT_EQ((std::vector<int>{0, 1}), levels);
}

// ---------------------------------------------------------------- toolbar
TEST_F(Ctl, ToolbarButtonsStatesAndClicks) {
  HWND tb = Make(TOOLBARCLASSNAMEA, TBSTYLE_FLAT | TBSTYLE_LIST | CCS_TOP, 0, 0, 0, 0);
  TBBUTTON bs[4] = {};
  const char* texts[] = {"System", "Layout", "", "Mute"};
  BYTE styles[] = {TBSTYLE_BUTTON, TBSTYLE_DROPDOWN, TBSTYLE_SEP, TBSTYLE_CHECK};
  for (int i = 0; i < 4; ++i) {
    bs[i].iBitmap = i == 2 ? 6 : I_IMAGENONE;
    bs[i].idCommand = 40 + i;
    bs[i].fsState = TBSTATE_ENABLED;
    bs[i].fsStyle = styles[i];
    bs[i].iString = (INT_PTR)texts[i];
  }
  SendMessageA(tb, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
  ASSERT_TRUE(SendMessageA(tb, TB_ADDBUTTONSA, 4, (LPARAM)bs));
  SendMessageA(tb, TB_AUTOSIZE, 0, 0);
  EXPECT_EQ(4, SendMessageA(tb, TB_BUTTONCOUNT, 0, 0));
  EXPECT_EQ(3, SendMessageA(tb, TB_COMMANDTOINDEX, 43, 0));
  RECT wr, pr;
  GetWindowRect(tb, &wr);
  GetWindowRect(parent, &pr);
  EXPECT_EQ(pr.right - pr.left, wr.right - wr.left);  // along the top of the parent

  auto click = [&](int index) {
    RECT r;
    ASSERT_TRUE(SendMessageA(tb, TB_GETITEMRECT, index, (LPARAM)&r));
    POINT p = Screen(tb, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    PlatformTest_Click(p.x, p.y);
    PlatformTest_Click(p.x + 100, 1000);  // away, so the next click is no double click
    PlatformTest_RunUntilIdle();
  };
  g_log.clear();
  click(0);
  click(3);
  EXPECT_TRUE(SendMessageA(tb, TB_ISBUTTONCHECKED, 43, 0));
  click(3);
  EXPECT_FALSE(SendMessageA(tb, TB_ISBUTTONCHECKED, 43, 0));
  std::vector<Ev> want = {{WM_COMMAND, 40, 0}, {WM_COMMAND, 43, 0}, {WM_COMMAND, 43, 0}};
  EXPECT_EQ(want, Only(WM_COMMAND));
  // a drop-down button asks its owner instead of sending a command
  g_log.clear();
  click(1);
  EXPECT_TRUE(Only(WM_COMMAND).empty());
  auto n = Only(WM_NOTIFY);
  ASSERT_FALSE(n.empty());
  EXPECT_EQ((UINT)TBN_DROPDOWN, n.back().code);
  // a disabled button does nothing; pressing shows the button down
  SendMessageA(tb, TB_ENABLEBUTTON, 40, FALSE);
  g_log.clear();
  click(0);
  EXPECT_TRUE(Only(WM_COMMAND).empty());
  PlatformTest_RunUntilIdle();
  EXPECT_TRUE(SendMessageA(tb, TB_PRESSBUTTON, 41, TRUE));
  EXPECT_EQ(TBSTATE_ENABLED | TBSTATE_PRESSED, SendMessageA(tb, TB_GETSTATE, 41, 0));
  // Only the pressed button is painted again, and the bar then looks as a
  // whole repaint draws it.
  {
    RECT item{}, update{};
    SendMessageA(tb, TB_GETITEMRECT, 1, (LPARAM)&item);
    ASSERT_TRUE(GetUpdateRect(tb, &update, FALSE));
    EXPECT_TRUE(EqualRect(&item, &update));
    UpdateWindow(tb);
    std::vector<uint32_t> part, whole;
    int w = 0, h = 0;
    ASSERT_TRUE(PlatformTest_WindowPixels(tb, part, w, h));
    InvalidateRect(tb, nullptr, TRUE);
    UpdateWindow(tb);
    ASSERT_TRUE(PlatformTest_WindowPixels(tb, whole, w, h));
    EXPECT_TRUE(part == whole);
  }
  // Hot tracking paints again the buttons that were and are hot, the owner
  // is asked to draw only the items in that part, and the bar then looks as
  // after a whole repaint.
  {
    std::vector<DWORD_PTR> asked;
    g_override = [&](HWND, UINT msg, WPARAM, LPARAM lp, bool& handled) -> LRESULT {
      if (msg != WM_NOTIFY || ((NMHDR*)lp)->code != (UINT)NM_CUSTOMDRAW) return 0;
      handled = true;
      auto* cd = (NMCUSTOMDRAW*)lp;
      if (cd->dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
      if (cd->dwDrawStage == CDDS_ITEMPREPAINT) asked.push_back(cd->dwItemSpec);
      return CDRF_DODEFAULT;
    };
    auto itemRect = [&](int index) {
      RECT r{};
      SendMessageA(tb, TB_GETITEMRECT, index, (LPARAM)&r);
      return r;
    };
    const struct {
      int to;                        // the button the mouse moves onto; -1: off the bar
      std::vector<int> repainted;    // the buttons whose places are painted again
      std::vector<DWORD_PTR> asked;  // the items the owner is asked to draw
    } moves[] = {{0, {0}, {40}}, {3, {0, 3}, {40, 41, 43}}, {-1, {3}, {43}}};
    for (const auto& mv : moves) {
      SCOPED_TRACE(mv.to);
      RECT want{};
      for (int i : mv.repainted) {
        RECT r = itemRect(i);
        UnionRect(&want, &want, &r);
      }
      RECT at = itemRect(mv.to < 0 ? 0 : mv.to);
      POINT p = mv.to < 0 ? POINT{5, 1000} : Screen(tb, (at.left + at.right) / 2, (at.top + at.bottom) / 2);
      PlatformTest_MouseMove(p.x, p.y);
      MSG msg;  // the move (and the leave) handled, the painting not yet done
      while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE) && msg.message != WM_PAINT) DispatchMessageA(&msg);
      RECT update{};
      ASSERT_TRUE(GetUpdateRect(tb, &update, FALSE));
      EXPECT_TRUE(EqualRect(&want, &update));
      asked.clear();
      UpdateWindow(tb);
      EXPECT_EQ(mv.asked, asked);
      std::vector<uint32_t> part, whole;
      int w = 0, h = 0;
      ASSERT_TRUE(PlatformTest_WindowPixels(tb, part, w, h));
      InvalidateRect(tb, nullptr, TRUE);
      UpdateWindow(tb);
      ASSERT_TRUE(PlatformTest_WindowPixels(tb, whole, w, h));
      EXPECT_TRUE(part == whole);
    }
    g_override = nullptr;
  }
  // unknown commands and indices fail
  EXPECT_FALSE(SendMessageA(tb, TB_PRESSBUTTON, 99, TRUE));
  EXPECT_EQ(-1, SendMessageA(tb, TB_GETSTATE, 99, 0));
  RECT r;
  EXPECT_FALSE(SendMessageA(tb, TB_GETITEMRECT, 9, (LPARAM)&r));
  EXPECT_FALSE(SendMessageA(tb, TB_GETITEMRECT, 0, 0));
  EXPECT_FALSE(SendMessageA(tb, TB_DELETEBUTTON, 9, 0));
  EXPECT_FALSE(SendMessageA(tb, TB_ADDBUTTONSA, 1, 0));

  // TBSTYLE_TOOLTIPS: resting on a button asks the parent for its tip by command id
  DestroyWindow(tb);
  PlatformTest_UseManualClock();
  HWND tt = Make(TOOLBARCLASSNAMEA, TBSTYLE_TOOLTIPS | CCS_TOP, 0, 0, 0, 0, 121);
  SendMessageA(tt, TB_ADDBUTTONSA, 4, (LPARAM)bs);
  SendMessageA(tt, TB_AUTOSIZE, 0, 0);
  HWND tips = (HWND)SendMessageA(tt, TB_GETTOOLTIPS, 0, 0);
  ASSERT_TRUE(tips);
  UINT_PTR asked = 0;
  g_override = [&](HWND, UINT msg, WPARAM, LPARAM lp, bool& handled) -> LRESULT {
    if (msg == WM_NOTIFY && ((NMHDR*)lp)->code == TTN_GETDISPINFOA) {
      asked = ((NMHDR*)lp)->idFrom;
      strcpy(((NMTTDISPINFOA*)lp)->szText, "Mute");
      handled = true;
    }
    return 0;
  };
  ASSERT_TRUE(SendMessageA(tt, TB_GETITEMRECT, 3, (LPARAM)&r));
  POINT p = Screen(tt, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
  PlatformTest_MouseMove(p.x, p.y);
  PlatformTest_RunUntilIdle();
  PlatformTest_AdvanceAndRun(1000);
  g_override = nullptr;
  EXPECT_EQ(43u, asked);
  EXPECT_TRUE(IsWindowVisible(tips));
  DestroyWindow(tt);
  EXPECT_FALSE(IsWindow(tips));
}

// ---------------------------------------------------------------- tab control
// The bar keeps its items' rectangles between a press, a hit test and a
// paint; each change they depend on lays the bar out again. A bar asked for
// its rectangles before the change gives what a bar first asked after it
// gives.
TEST_F(Ctl, ToolbarItemRectsFollowEveryChange) {
  HFONT big = CreateFont(-20, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Tahoma");
  HIMAGELIST small = ImageList_Create(16, 16, ILC_COLOR32, 0, 1), wide = ImageList_Create(24, 24, ILC_COLOR32, 0, 1);
  const struct {
    const char* what;
    std::function<void(HWND)> change;
    bool withImages = true;  // false: the bar's own bitmap size counts
  } cases[] = {
      {"add", [](HWND h) {
         TBBUTTON b{I_IMAGENONE, 7, TBSTATE_ENABLED, TBSTYLE_BUTTON, {}, 0, (INT_PTR) "Added"};
         SendMessageA(h, TB_ADDBUTTONSA, 1, (LPARAM)&b);
       }},
      {"insert", [](HWND h) {
         TBBUTTON b{I_IMAGENONE, 8, TBSTATE_ENABLED, TBSTYLE_BUTTON, {}, 0, (INT_PTR) "First one"};
         SendMessageA(h, TB_INSERTBUTTONA, 0, (LPARAM)&b);
       }},
      {"delete", [](HWND h) { SendMessageA(h, TB_DELETEBUTTON, 0, 0); }},
      {"string added later", [](HWND h) { SendMessageA(h, TB_ADDSTRINGA, 0, (LPARAM) "Pool two\0Pool three\0"); }},
      {"font", [big](HWND h) { SendMessageA(h, WM_SETFONT, (WPARAM)big, FALSE); }},
      {"list style", [](HWND h) { SendMessageA(h, TB_SETSTYLE, 0, (LPARAM)(TBSTYLE_FLAT | CCS_NODIVIDER)); }},
      {"window style", [](HWND h) { SetWindowLongA(h, GWL_STYLE, GetWindowLongA(h, GWL_STYLE) & ~CCS_NODIVIDER); }},
      {"button size", [](HWND h) { SendMessageA(h, TB_SETBUTTONSIZE, 0, MAKELPARAM(90, 30)); }},
      {"bitmap size", [](HWND h) { SendMessageA(h, TB_SETBITMAPSIZE, 0, MAKELPARAM(40, 32)); }, false},
      {"hide", [](HWND h) { SendMessageA(h, TB_HIDEBUTTON, 50, TRUE); }},
      {"state", [](HWND h) { SendMessageA(h, TB_SETSTATE, 50, TBSTATE_ENABLED | TBSTATE_HIDDEN); }},
      {"image list", [wide](HWND h) { SendMessageA(h, TB_SETIMAGELIST, 0, (LPARAM)wide); }},
      {"icon size", [small](HWND h) { ImageList_SetIconSize(small, 32, 32); }},
  };
  auto make = [&](bool withImages) {
    HWND h = Make(TOOLBARCLASSNAMEA, TBSTYLE_FLAT | TBSTYLE_LIST | CCS_NODIVIDER | CCS_NORESIZE, 0, 0, 500, 40);
    ImageList_SetIconSize(small, 16, 16);
    if (withImages) SendMessageA(h, TB_SETIMAGELIST, 0, (LPARAM)small);
    SendMessageA(h, TB_ADDSTRINGA, 0, (LPARAM) "Pool one\0");
    TBBUTTON bs[4] = {{0, 50, TBSTATE_ENABLED, TBSTYLE_BUTTON, {}, 0, (INT_PTR) "System"},
                      {6, 51, TBSTATE_ENABLED, TBSTYLE_SEP, {}, 0, 0},
                      {1, 52, TBSTATE_ENABLED, TBSTYLE_BUTTON, {}, 0, 0},
                      {I_IMAGENONE, 53, TBSTATE_ENABLED, TBSTYLE_BUTTON, {}, 0, 2}};  // a string not there yet
    SendMessageA(h, TB_ADDBUTTONSA, 4, (LPARAM)bs);
    return h;
  };
  auto rects = [](HWND h) {
    std::vector<std::vector<LONG>> out;
    for (int i = 0, n = (int)SendMessageA(h, TB_BUTTONCOUNT, 0, 0); i < n; ++i) {
      RECT r{};
      SendMessageA(h, TB_GETITEMRECT, i, (LPARAM)&r);
      out.push_back({r.left, r.top, r.right, r.bottom});
    }
    return out;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HWND asked = make(c.withImages);
    const auto before = rects(asked);
    c.change(asked);
    HWND fresh = make(c.withImages);
    c.change(fresh);
    const auto after = rects(fresh);
    EXPECT_NE(before, after);  // the change moves or sizes some item
    EXPECT_EQ(after, rects(asked));
    DestroyWindow(asked);
    DestroyWindow(fresh);
  }
  ImageList_Destroy(small);
  ImageList_Destroy(wide);
  DeleteObject(big);
}

TEST_F(Ctl, TabSelChangingCanKeepTheTab) {
  HWND tab = Make(WC_TABCONTROLA, 0, 10, 10, 300, 120);
  const char* names[] = {"Audio", "Video", "Network"};
  for (int i = 0; i < 3; ++i) {
    TCITEMA ti{};
    ti.mask = TCIF_TEXT | TCIF_PARAM;
    ti.pszText = (LPSTR)names[i];
    ti.lParam = 70 + i;
    EXPECT_EQ(i, SendMessageA(tab, TCM_INSERTITEMA, i, (LPARAM)&ti));
  }
  EXPECT_EQ(0, SendMessageA(tab, TCM_GETCURSEL, 0, 0));
  RECT r;
  ASSERT_TRUE(SendMessageA(tab, TCM_GETITEMRECT, 2, (LPARAM)&r));
  POINT p = Screen(tab, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
  for (bool keep : {true, false}) {
    Answer(TCN_SELCHANGING, keep);
    g_log.clear();
    PlatformTest_Click(p.x, p.y);
    PlatformTest_RunUntilIdle();
    std::vector<Ev> want = keep ? std::vector<Ev>{{WM_NOTIFY, TCN_SELCHANGING}, {WM_NOTIFY, (UINT)NM_CLICK}}
                                : std::vector<Ev>{{WM_NOTIFY, TCN_SELCHANGING}, {WM_NOTIFY, TCN_SELCHANGE}, {WM_NOTIFY, (UINT)NM_CLICK}};
    std::vector<Ev> got;
    for (auto& e : Only(WM_NOTIFY))
      if (e.code != (UINT)NM_SETFOCUS) got.push_back(e);
    EXPECT_EQ(want, got) << keep;
    EXPECT_EQ(keep ? 0 : 2, SendMessageA(tab, TCM_GETCURSEL, 0, 0));
  }
  g_override = nullptr;
  // TCM_SETCURSEL changes quietly and returns the previous tab
  g_log.clear();
  EXPECT_EQ(2, SendMessageA(tab, TCM_SETCURSEL, 1, 0));
  EXPECT_TRUE(g_log.empty());
  EXPECT_EQ(-1, SendMessageA(tab, TCM_SETCURSEL, 7, 0));
  TCITEMA ti{};
  char buf[4];
  ti.mask = TCIF_TEXT | TCIF_PARAM;
  ti.pszText = buf;
  ti.cchTextMax = sizeof buf;
  EXPECT_TRUE(SendMessageA(tab, TCM_GETITEMA, 2, (LPARAM)&ti));
  EXPECT_STREQ("Net", buf);
  EXPECT_EQ(72, ti.lParam);
  EXPECT_FALSE(SendMessageA(tab, TCM_GETITEMA, 3, (LPARAM)&ti));
  EXPECT_FALSE(SendMessageA(tab, TCM_GETITEMA, 0, 0));
  EXPECT_FALSE(SendMessageA(tab, TCM_DELETEITEM, 9, 0));
}

// ---------------------------------------------------------------- up-down
LRESULT CALLBACK TextWndProc(HWND h, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(h, m, wp, lp); }

TEST_F(Ctl, UpDownDeltaPosVetoWrapAndBuddy) {
  static bool reg = false;
  if (!reg) {
    reg = true;
    WNDCLASSA wc{};
    wc.lpfnWndProc = TextWndProc;
    wc.lpszClassName = "TextWnd";
    RegisterClassA(&wc);
  }
  HWND buddy = Make("TextWnd", WS_BORDER, 20, 20, 80, 22, 200, "5");
  HWND ud = Make(UPDOWN_CLASSA, UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_WRAP, 0, 0, 16, 10, 201);
  SendMessageA(ud, UDM_SETBUDDY, (WPARAM)buddy, 0);
  SendMessageA(ud, UDM_SETRANGE32, 0, 6);
  EXPECT_EQ(buddy, (HWND)SendMessageA(ud, UDM_GETBUDDY, 0, 0));
  RECT br, ur;
  GetWindowRect(buddy, &br);
  GetWindowRect(ud, &ur);
  EXPECT_EQ(br.right, ur.left);  // in the part of the buddy's rectangle the buddy gave up
  EXPECT_EQ(br.top, ur.top);
  EXPECT_EQ(br.bottom - br.top, ur.bottom - ur.top);

  RECT cr;
  GetClientRect(ud, &cr);
  POINT up = Screen(ud, cr.right / 2, 2);
  struct Case {
    bool veto;
    std::vector<Ev> events;
    int pos;
    const char* text;
  } cases[] = {
      {true, {{WM_NOTIFY, UDN_DELTAPOS, 5, 1}, {WM_VSCROLL, 8, 5}}, 5, "5"},
      {false, {{WM_NOTIFY, UDN_DELTAPOS, 5, 1}, {WM_VSCROLL, 4, 6}, {WM_VSCROLL, 8, 6}}, 6, "6"},
      {false, {{WM_NOTIFY, UDN_DELTAPOS, 6, 1}, {WM_VSCROLL, 4, 0}, {WM_VSCROLL, 8, 0}}, 0, "0"},  // wraps
  };
  for (const Case& c : cases) {
    Answer(UDN_DELTAPOS, c.veto);
    g_log.clear();
    PlatformTest_Click(up.x, up.y);
    PlatformTest_RunUntilIdle();
    EXPECT_EQ(c.events, g_log);
    char buf[16] = {};
    GetWindowTextA(buddy, buf, sizeof buf);
    EXPECT_STREQ(c.text, buf);
    EXPECT_EQ(c.pos, SendMessageA(ud, UDM_GETPOS32, 0, 0));
  }
  g_override = nullptr;
  // a buddy that holds no number reports an error
  SetWindowTextA(buddy, "abc");
  BOOL err = FALSE;
  SendMessageA(ud, UDM_GETPOS32, 0, (LPARAM)&err);
  EXPECT_TRUE(err);
  EXPECT_NE(0, HIWORD(SendMessageA(ud, UDM_GETPOS, 0, 0)));
  // positions are clamped to the range; 16-bit range round trip
  EXPECT_EQ(0, SendMessageA(ud, UDM_SETPOS32, 0, 99));
  EXPECT_EQ(6, SendMessageA(ud, UDM_GETPOS32, 0, 0));
  SendMessageA(ud, UDM_SETRANGE, 0, MAKELPARAM(20, -3));
  EXPECT_EQ(MAKELONG(20, (WORD)-3), (DWORD)SendMessageA(ud, UDM_GETRANGE, 0, 0));
}

// UDS_ALIGNRIGHT keeps the arrows inside the buddy's old right edge, however
// narrow the buddy; UDS_ARROWKEYS makes Up and Down in the buddy step the
// up-down (UDN_DELTAPOS, then WM_VSCROLL), wrapping with UDS_WRAP.
TEST_F(Ctl, UpDownAlignsInsideAndStepsFromItsBuddysKeys) {
  struct Fit {
    int buddy_w;
  } fits[] = {{80}, {10}, {16}};
  for (auto& f : fits) {
    HWND b = Make("Edit", WS_BORDER, 20, 60, f.buddy_w, 22, 210);
    RECT before;
    GetWindowRect(b, &before);
    HWND u = Make(UPDOWN_CLASSA, UDS_ALIGNRIGHT, 0, 0, 16, 10, 211);
    SendMessageA(u, UDM_SETBUDDY, (WPARAM)b, 0);
    RECT br, ur;
    GetWindowRect(b, &br);
    GetWindowRect(u, &ur);
    EXPECT_LE(ur.right, before.right) << f.buddy_w;
    EXPECT_GE(br.right, ur.left) << f.buddy_w;  // no gap between them
    EXPECT_GE(br.right - br.left, 0) << f.buddy_w;
    EXPECT_EQ(ur.top, before.top) << f.buddy_w;
    DestroyWindow(u);
    DestroyWindow(b);
  }
  HWND buddy = Make("Edit", WS_BORDER, 20, 20, 80, 22, 200, "1");
  HWND ud = Make(UPDOWN_CLASSA, UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_WRAP | UDS_ARROWKEYS, 0, 0, 16, 10, 201);
  SendMessageA(ud, UDM_SETBUDDY, (WPARAM)buddy, 0);
  SendMessageA(ud, UDM_SETRANGE32, 0, 2);
  SendMessageA(ud, UDM_SETPOS32, 0, 1);
  struct Case {
    UINT vk;
    std::vector<Ev> events;
    const char* text;
  } cases[] = {
      {VK_UP, {{WM_NOTIFY, UDN_DELTAPOS, 1, 1}, {WM_VSCROLL, 4, 2}}, "2"},
      {VK_UP, {{WM_NOTIFY, UDN_DELTAPOS, 2, 1}, {WM_VSCROLL, 4, 0}}, "0"},  // wraps
      {VK_DOWN, {{WM_NOTIFY, UDN_DELTAPOS, 0, -1}, {WM_VSCROLL, 4, 2}}, "2"},
      {VK_LEFT, {}, "2"},  // other keys stay the buddy's
  };
  SetFocus(buddy);
  PlatformTest_RunUntilIdle();
  for (const Case& c : cases) {
    g_log.clear();
    PlatformTest_Key(c.vk, TRUE);
    PlatformTest_Key(c.vk, FALSE);
    PlatformTest_RunUntilIdle();
    std::vector<Ev> got;
    for (auto& e : g_log)
      if (e.msg == WM_VSCROLL || (e.msg == WM_NOTIFY && e.code == (UINT)UDN_DELTAPOS)) got.push_back(e);
    EXPECT_EQ(c.events, got) << c.vk;
    char buf[16] = {};
    GetWindowTextA(buddy, buf, sizeof buf);
    EXPECT_STREQ(c.text, buf) << c.vk;
  }
  // Without the up-down the buddy is its own again.
  DestroyWindow(ud);
  g_log.clear();
  PlatformTest_Key(VK_UP, TRUE);
  PlatformTest_RunUntilIdle();
  EXPECT_TRUE(Only(WM_VSCROLL).empty());
  EXPECT_TRUE(Only(WM_NOTIFY).empty());
  PlatformTest_Key(VK_UP, FALSE);
  PlatformTest_RunUntilIdle();
}

INT_PTR CALLBACK PlainDlgProc(HWND, UINT m, WPARAM, LPARAM) { return m == WM_INITDIALOG; }

// An aligned up-down takes its width out of its buddy's rectangle: the buddy
// shrinks by that width and the up-down sits in the part it gave up, whether
// the up-down found its buddy itself (UDS_AUTOBUDDY, from a dialog template)
// or was given it (UDM_SETBUDDY). A buddy narrower than the up-down gives up
// all it has. The buddy's rectangle ends where its template's rectangle
// ends as MapDialogRect converts it (edge by edge), though its window, made
// from position and size converted apart, may end a pixel further.
TEST_F(Ctl, UpDownTakesItsWidthFromItsBuddysRectangle) {
  struct Case {
    const char* what;
    DWORD align;
    bool autobuddy;
    short editX, editCx, udCx;  // dialog units
    bool endsFurther;           // position plus size ends past the edges
  } cases[] = {
      {"right, template, ends further", UDS_ALIGNRIGHT, true, 7, 70, 11, true},
      {"right, template, ends short", UDS_ALIGNRIGHT, true, 9, 41, 9, false},
      {"left, template, ends further", UDS_ALIGNLEFT, true, 7, 70, 11, true},
      {"left, template, ends short", UDS_ALIGNLEFT, true, 9, 41, 9, false},
      {"right, given, ends further", UDS_ALIGNRIGHT, false, 7, 70, 11, true},
      {"left, given, ends short", UDS_ALIGNLEFT, false, 9, 41, 9, false},
      {"right, narrow buddy", UDS_ALIGNRIGHT, true, 7, 5, 11, false},
      {"left, narrow buddy", UDS_ALIGNLEFT, false, 7, 5, 11, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const DWORD udStyle = UDS_SETBUDDYINT | c.align | (c.autobuddy ? UDS_AUTOBUDDY : 0);
    const DLGITEMDEF items[] = {
        {"Edit", "5", 10, WS_BORDER | ES_AUTOHSCROLL, 0, c.editX, 10, c.editCx, 12},
        {UPDOWN_CLASSA, nullptr, 11, udStyle, 0, 0, 0, c.udCx, 12},
    };
    const DLGDEF def = {WS_POPUP | WS_VISIBLE | DS_SETFONT, 0, 0, 0, 160, 60, "", "VelmoraTestFixed", 8, items, 2,
                        nullptr};
    std::vector<BYTE> tmpl(BuildDialogTemplate(&def, nullptr, 0));
    BuildDialogTemplate(&def, tmpl.data(), DWORD(tmpl.size()));
    // The buddy's and the up-down's rectangles as the template places them.
    const DLGITEMDEF alone[] = {items[0], {UPDOWN_CLASSA, nullptr, 11, 0, 0, 0, 0, c.udCx, 12}};
    DLGDEF plainDef = def;
    plainDef.items = alone;
    std::vector<BYTE> plain(BuildDialogTemplate(&plainDef, nullptr, 0));
    BuildDialogTemplate(&plainDef, plain.data(), DWORD(plain.size()));
    auto inDialog = [](HWND dlg, int id) {
      RECT r;
      GetWindowRect(GetDlgItem(dlg, id), &r);
      MapWindowPoints(nullptr, dlg, (POINT*)&r, 2);
      return r;
    };
    HWND ref = CreateDialogIndirectParamA(nullptr, (LPCDLGTEMPLATE)plain.data(), parent, PlainDlgProc, 0);
    ASSERT_TRUE(ref);
    RECT orig = inDialog(ref, 10);
    const RECT udOrig = inDialog(ref, 11);
    RECT edges{c.editX, 10, c.editX + c.editCx, 22};
    ASSERT_TRUE(MapDialogRect(ref, &edges));
    DestroyWindow(ref);
    ASSERT_EQ(c.endsFurther, orig.right > edges.right) << orig.right << " " << edges.right;
    orig.right = std::min(orig.right, edges.right);

    HWND dlg = CreateDialogIndirectParamA(nullptr, (LPCDLGTEMPLATE)tmpl.data(), parent, PlainDlgProc, 0);
    ASSERT_TRUE(dlg);
    HWND buddy = GetDlgItem(dlg, 10), ud = GetDlgItem(dlg, 11);
    if (!c.autobuddy) SendMessageA(ud, UDM_SETBUDDY, (WPARAM)buddy, 0);
    EXPECT_EQ(buddy, (HWND)SendMessageA(ud, UDM_GETBUDDY, 0, 0));
    const int bw = orig.right - orig.left;
    const int w = std::min<int>(udOrig.right - udOrig.left, bw);
    RECT wantBuddy = orig, wantUd = orig;
    if (c.align == UDS_ALIGNRIGHT) {
      wantBuddy.right = orig.right - w;
      wantUd.left = orig.right - w;
    } else {
      wantBuddy.left = orig.left + w;
      wantUd.right = orig.left + w;
    }
    const RECT gotBuddy = inDialog(dlg, 10), gotUd = inDialog(dlg, 11);
    auto show = [](const RECT& r) {
      return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
             std::to_string(r.bottom);
    };
    EXPECT_EQ(show(wantBuddy), show(gotBuddy));
    EXPECT_EQ(show(wantUd), show(gotUd));
    DestroyWindow(dlg);
  }
}

// ---------------------------------------------------------------- trackbar
TEST_F(Ctl, TrackbarThumbDragAndPaging) {
  HWND tb = Make(TRACKBAR_CLASSA, TBS_AUTOTICKS, 10, 10, 220, 32);
  SendMessageA(tb, TBM_SETRANGE, FALSE, MAKELPARAM(0, 100));
  SendMessageA(tb, TBM_SETPAGESIZE, 0, 25);
  RECT th;
  SendMessageA(tb, TBM_GETTHUMBRECT, 0, (LPARAM)&th);
  RECT ch;
  SendMessageA(tb, TBM_GETCHANNELRECT, 0, (LPARAM)&ch);
  EXPECT_LT(th.left, ch.left + 2);
  EXPECT_GT(th.bottom - th.top, th.right - th.left);  // an upright thumb on a horizontal bar
  POINT mid{(th.left + th.right) / 2, (th.top + th.bottom) / 2};
  int span = ch.right - ch.left - 1;
  g_log.clear();
  Drag(tb, mid, POINT{mid.x + span / 2, mid.y});
  EXPECT_EQ(50, SendMessageA(tb, TBM_GETPOS, 0, 0));
  auto sc = Only(WM_HSCROLL);
  ASSERT_GE(sc.size(), 3u);
  for (size_t i = 0; i + 2 < sc.size(); ++i) EXPECT_EQ((UINT)TB_THUMBTRACK, sc[i].code);
  EXPECT_EQ((Ev{WM_HSCROLL, TB_THUMBTRACK, 50}), sc[sc.size() - 3]);
  EXPECT_EQ((Ev{WM_HSCROLL, TB_THUMBPOSITION, 50}), sc[sc.size() - 2]);
  EXPECT_EQ((Ev{WM_HSCROLL, TB_ENDTRACK, 0}), sc.back());
  EXPECT_EQ((Ev{WM_NOTIFY, (UINT)NM_RELEASEDCAPTURE}), g_log.back());

  // a press right of the thumb pages, and repeats on the clock while held
  PlatformTest_UseManualClock();
  POINT right = Screen(tb, ch.right - 3, mid.y);
  g_log.clear();
  PlatformTest_MouseMove(right.x, right.y);
  PlatformTest_MouseDown(right.x, right.y);
  PlatformTest_RunUntilIdle();
  EXPECT_EQ(75, SendMessageA(tb, TBM_GETPOS, 0, 0));
  PlatformTest_AdvanceAndRun(500);
  EXPECT_EQ(100, SendMessageA(tb, TBM_GETPOS, 0, 0));
  PlatformTest_AdvanceAndRun(500);  // the thumb reached the mouse: no more pages
  PlatformTest_MouseUp(right.x, right.y);
  PlatformTest_RunUntilIdle();
  std::vector<Ev> want = {{WM_HSCROLL, TB_PAGEDOWN, 0}, {WM_HSCROLL, TB_PAGEDOWN, 0}, {WM_HSCROLL, TB_ENDTRACK, 0}};
  EXPECT_EQ(want, Only(WM_HSCROLL));

  // keys step by the line size; the position stays in range
  SetFocus(tb);
  g_log.clear();
  PlatformTest_Key(VK_LEFT, TRUE);
  PlatformTest_Key(VK_LEFT, FALSE);
  PlatformTest_RunUntilIdle();
  EXPECT_EQ(99, SendMessageA(tb, TBM_GETPOS, 0, 0));
  want = {{WM_HSCROLL, TB_LINEUP, 0}, {WM_HSCROLL, TB_ENDTRACK, 0}};
  EXPECT_EQ(want, Only(WM_HSCROLL));
  SendMessageA(tb, TBM_SETPOS, TRUE, 500);
  EXPECT_EQ(100, SendMessageA(tb, TBM_GETPOS, 0, 0));

  // a vertical trackbar lies its thumb across and reports WM_VSCROLL
  HWND vt = Make(TRACKBAR_CLASSA, TBS_VERT | TBS_BOTH, 300, 10, 32, 200, 101);
  SendMessageA(vt, TBM_GETTHUMBRECT, 0, (LPARAM)&th);
  EXPECT_GT(th.right - th.left, th.bottom - th.top);
}

TEST_F(Ctl, TrackbarCustomDrawParts) {
  HWND tb = Make(TRACKBAR_CLASSA, TBS_AUTOTICKS, 10, 10, 220, 32);
  PlatformTest_RunUntilIdle();
  AnswerCustomDraw([](const NMCUSTOMDRAW* cd) -> LRESULT {
    if (cd->dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
    if (cd->dwDrawStage == CDDS_ITEMPREPAINT && cd->dwItemSpec == TBCD_CHANNEL) return CDRF_SKIPDEFAULT;
    return CDRF_DODEFAULT;
  });
  g_log.clear();
  InvalidateRect(tb, nullptr, TRUE);
  PlatformTest_RunUntilIdle();
  std::vector<Ev> want = {{WM_NOTIFY, (UINT)NM_CUSTOMDRAW, CDDS_PREPAINT, 0},
                          {WM_NOTIFY, (UINT)NM_CUSTOMDRAW, CDDS_ITEMPREPAINT, TBCD_TICS},
                          {WM_NOTIFY, (UINT)NM_CUSTOMDRAW, CDDS_ITEMPREPAINT, TBCD_CHANNEL},
                          {WM_NOTIFY, (UINT)NM_CUSTOMDRAW, CDDS_ITEMPREPAINT, TBCD_THUMB}};
  EXPECT_EQ(want, g_log);
}

// ---------------------------------------------------------------- progress bar
// The ticks a trackbar counts: its two ends, TBS_AUTOTICKS' ticks (made
// anew with the range and the frequency) and those TBM_SETTIC adds;
// TBM_CLEARTICS takes all but the ends.
TEST_F(Ctl, TrackbarTicksAndClearingThem) {
  const struct {
    DWORD style;
    std::vector<std::pair<UINT, LPARAM>> steps;  // messages in order (wParam FALSE)
    int ticks;
    int second;  // TBM_GETTIC(1)
  } cases[] = {
      {TBS_AUTOTICKS, {{TBM_SETRANGE, MAKELPARAM(0, 10)}}, 11, 2},
      {TBS_AUTOTICKS, {{TBM_SETRANGE, MAKELPARAM(0, 10)}, {TBM_CLEARTICS, 0}}, 2, -1},
      {TBS_AUTOTICKS, {{TBM_SETRANGE, MAKELPARAM(0, 10)}, {TBM_SETTICFREQ, 5}}, 3, -1},
      {TBS_AUTOTICKS, {{TBM_SETRANGE, MAKELPARAM(0, 10)}, {TBM_CLEARTICS, 0}, {TBM_SETTIC, 4}}, 3, -1},
      {TBS_AUTOTICKS, {{TBM_CLEARTICS, 0}, {TBM_SETRANGEMAX, 20}, {TBM_SETTICFREQ, 10}}, 3, -1},
      {0, {{TBM_SETRANGE, MAKELPARAM(0, 10)}, {TBM_SETTIC, 3}, {TBM_SETTIC, 7}}, 4, 7},
      {0, {{TBM_SETRANGE, MAKELPARAM(0, 10)}, {TBM_SETTIC, 3}, {TBM_SETTIC, 7}, {TBM_CLEARTICS, 0}}, 2, -1},
      {TBS_NOTICKS, {{TBM_SETRANGE, MAKELPARAM(0, 10)}, {TBM_SETTIC, 3}}, 0, -1},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(n++);
    HWND tb = Make(TRACKBAR_CLASSA, c.style, 10, 10, 220, 32);
    for (const auto& [msg, lp] : c.steps) SendMessageA(tb, msg, msg == TBM_SETTICFREQ ? (WPARAM)lp : FALSE, lp);
    EXPECT_EQ(c.ticks, SendMessageA(tb, TBM_GETNUMTICS, 0, 0));
    EXPECT_EQ(c.second, SendMessageA(tb, TBM_GETTIC, 1, 0));
    DestroyWindow(tb);
  }
}

TEST_F(Ctl, ProgressRangePositionAndStep) {
  HWND pb = Make(PROGRESS_CLASSA, PBS_VERTICAL, 10, 10, 20, 100);
  EXPECT_EQ(MAKELONG(0, 100), SendMessageA(pb, PBM_SETRANGE32, 10, 50));
  PBRANGE r{};
  EXPECT_EQ(10, SendMessageA(pb, PBM_GETRANGE, TRUE, (LPARAM)&r));
  EXPECT_EQ(50, r.iHigh);
  EXPECT_EQ(10, SendMessageA(pb, PBM_SETPOS, 45, 0));
  EXPECT_EQ(10, SendMessageA(pb, PBM_SETSTEP, 10, 0));
  EXPECT_EQ(45, SendMessageA(pb, PBM_STEPIT, 0, 0));
  EXPECT_EQ(15, SendMessageA(pb, PBM_GETPOS, 0, 0));  // past the end it starts over
  SendMessageA(pb, PBM_SETPOS, 999, 0);
  EXPECT_EQ(50, SendMessageA(pb, PBM_GETPOS, 0, 0));
  SendMessageA(pb, PBM_SETBARCOLOR, 0, RGB(0, 128, 0));
  PlatformTest_RunUntilIdle();
  EXPECT_EQ(RGB(0, 128, 0), PlatformTest_ClientPixel(pb, 10, 5));  // full bar reaches the top
}

// ---------------------------------------------------------------- tooltips
TEST_F(Ctl, TooltipDelaysCallbackTextAndRecordSizes) {
  PlatformTest_UseManualClock();
  HWND tool = Make("CtlParent", 0, 50, 50, 100, 40, 300);
  HWND tip = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0, parent,
                             nullptr, nullptr, nullptr);
  ASSERT_TRUE(tip);
  TTTOOLINFOA ti{};
  ti.cbSize = 8;  // too small: refused
  ti.hwnd = tool;
  ti.uId = 7;
  EXPECT_FALSE(SendMessageA(tip, TTM_ADDTOOLA, 0, (LPARAM)&ti));
  ti.cbSize = TTTOOLINFOA_V2_SIZE;  // as a 32-bit program sizes it
  ti.uFlags = TTF_SUBCLASS;
  GetClientRect(tool, &ti.rect);
  ti.lpszText = LPSTR_TEXTCALLBACKA;
  ti.lParam = 0x55;
  EXPECT_TRUE(SendMessageA(tip, TTM_ADDTOOLA, 0, (LPARAM)&ti));
  EXPECT_EQ(1, SendMessageA(tip, TTM_GETTOOLCOUNT, 0, 0));
  SendMessageA(tip, TTM_SETDELAYTIME, TTDT_INITIAL, 300);
  SendMessageA(tip, TTM_SETMAXTIPWIDTH, 0, 200);
  EXPECT_EQ(200, SendMessageA(tip, TTM_GETMAXTIPWIDTH, 0, 0));

  LPARAM seenParam = 0;
  g_override = [&](HWND, UINT m, WPARAM, LPARAM lp, bool& handled) -> LRESULT {
    if (m == WM_NOTIFY && ((NMHDR*)lp)->code == TTN_GETDISPINFOA) {
      auto* di = (NMTTDISPINFOA*)lp;
      seenParam = di->lParam;
      strcpy(di->szText, "Mute the microphone");
      handled = true;
    }
    return 0;
  };
  POINT p = Screen(tool, 20, 20);
  PlatformTest_MouseMove(p.x, p.y);
  PlatformTest_RunUntilIdle();
  EXPECT_FALSE(IsWindowVisible(tip));
  PlatformTest_AdvanceAndRun(250);
  EXPECT_FALSE(IsWindowVisible(tip));
  PlatformTest_AdvanceAndRun(60);
  EXPECT_TRUE(IsWindowVisible(tip));
  EXPECT_EQ(0x55, seenParam);
  auto n = Only(WM_NOTIFY);
  ASSERT_FALSE(n.empty());
  EXPECT_EQ((UINT)TTN_SHOW, n.back().code);
  // moving off the tool pops it
  POINT off = Screen(parent, 500, 350);
  PlatformTest_MouseMove(off.x, off.y);
  PlatformTest_AdvanceAndRun(200);
  EXPECT_FALSE(IsWindowVisible(tip));
  EXPECT_EQ((UINT)TTN_POP, Only(WM_NOTIFY).back().code);
  // deactivated tooltips stay hidden
  SendMessageA(tip, TTM_ACTIVATE, FALSE, 0);
  PlatformTest_MouseMove(p.x, p.y);
  PlatformTest_AdvanceAndRun(1000);
  EXPECT_FALSE(IsWindowVisible(tip));
  g_override = nullptr;

  // tracking tooltips show at once where they are put; text is bounded
  TTTOOLINFOA tr{};
  tr.cbSize = TTTOOLINFOA_V1_SIZE;
  tr.uFlags = TTF_TRACK | TTF_ABSOLUTE;
  tr.hwnd = parent;
  tr.uId = 9;
  tr.lpszText = (LPSTR) "3 participants";
  SendMessageA(tip, TTM_ACTIVATE, TRUE, 0);
  EXPECT_TRUE(SendMessageA(tip, TTM_ADDTOOLA, 0, (LPARAM)&tr));
  SendMessageA(tip, TTM_TRACKPOSITION, 0, MAKELPARAM(400, 300));
  SendMessageA(tip, TTM_TRACKACTIVATE, TRUE, (LPARAM)&tr);
  PlatformTest_RunUntilIdle();
  RECT wr;
  GetWindowRect(tip, &wr);
  EXPECT_TRUE(IsWindowVisible(tip));
  EXPECT_EQ(400, wr.left);
  EXPECT_EQ(300, wr.top);
  char buf[6];
  tr.lpszText = buf;
  SendMessageA(tip, TTM_GETTEXTA, sizeof buf, (LPARAM)&tr);
  EXPECT_STREQ("3 par", buf);
  SendMessageA(tip, TTM_TRACKACTIVATE, FALSE, (LPARAM)&tr);
  EXPECT_FALSE(IsWindowVisible(tip));
  DestroyWindow(tip);
}

// A tip shown on hover near an edge of a small desktop is moved to lie wholly
// on the monitor at the pointer, no further than needed.
TEST_F(Ctl, TooltipLiesWhollyOnTheMonitorAtThePointer) {
  PlatformTest_UseManualClock();
  const RECT monitors[] = {{0, 0, 400, 300}, {400, 0, 680, 500}};
  PlatformTest_SetMonitors(monitors, 2);
  HWND tip = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0, parent,
                             nullptr, nullptr, nullptr);
  ASSERT_TRUE(tip);
  TTTOOLINFOA ti{};
  ti.cbSize = TTTOOLINFOA_V2_SIZE;
  ti.uFlags = TTF_SUBCLASS;
  ti.hwnd = Make("CtlParent", 0, 0, 0, 600, 420);  // (100, 100) - (700, 520) on the screen
  ti.uId = 1;
  GetClientRect(ti.hwnd, &ti.rect);
  ti.lpszText = (LPSTR) "Mute the microphone";
  ASSERT_TRUE(SendMessageA(tip, TTM_ADDTOOLA, 0, (LPARAM)&ti));
  const int kFlush = -1;  // against the monitor's right or bottom edge
  struct Case {
    const char* edge;
    POINT pointer;
    RECT monitor;
    int left, top;
  } cases[] = {
      {"inside", {150, 150}, monitors[0], 150, 170},
      {"right", {395, 150}, monitors[0], kFlush, 170},
      {"bottom", {150, 295}, monitors[0], 150, kFlush},
      {"bottom right", {399, 299}, monitors[0], kFlush, kFlush},
      {"right of the second", {675, 200}, monitors[1], kFlush, 220},
      {"bottom of the second", {500, 495}, monitors[1], 500, kFlush},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edge);
    PlatformTest_MouseMove(50, 50);  // off the tool: the last tip pops
    PlatformTest_RunUntilIdle();
    PlatformTest_AdvanceAndRun(1000);
    PlatformTest_MouseMove(c.pointer.x, c.pointer.y);
    PlatformTest_RunUntilIdle();
    PlatformTest_AdvanceAndRun(1000);
    EXPECT_TRUE(IsWindowVisible(tip));
    RECT wr, inside;
    GetWindowRect(tip, &wr);
    EXPECT_TRUE(IntersectRect(&inside, &wr, &c.monitor) && EqualRect(&inside, &wr))
        << "tip " << wr.left << "," << wr.top << " - " << wr.right << "," << wr.bottom;
    EXPECT_EQ(c.left == kFlush ? c.monitor.right : c.left + (wr.right - wr.left), wr.right);
    EXPECT_EQ(c.top == kFlush ? c.monitor.bottom : c.top + (wr.bottom - wr.top), wr.bottom);
  }
  DestroyWindow(tip);
  PlatformTest_SetMonitors(nullptr, 0);
}

// ---------------------------------------------------------------- image lists
TEST_F(Ctl, ImageListMaskedDrawAndBadIndices) {
  HDC screen = GetDC(nullptr);
  HBITMAP strip = CreateCompatibleBitmap(screen, 32, 16);
  HDC mem = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(mem, strip);
  RECT all{0, 0, 32, 16}, dot{4, 4, 8, 8}, dot2{20, 4, 24, 8};
  HBRUSH key = CreateSolidBrush(RGB(255, 0, 255)), red = CreateSolidBrush(RGB(200, 0, 0));
  FillRect(mem, &all, key);
  FillRect(mem, &dot, red);
  FillRect(mem, &dot2, red);
  SelectObject(mem, old);
  HIMAGELIST il = ImageList_Create(16, 16, ILC_COLOR24 | ILC_MASK, 2, 1);
  ASSERT_TRUE(il);
  EXPECT_EQ(0, ImageList_AddMasked(il, strip, RGB(255, 0, 255)));
  EXPECT_EQ(2, ImageList_GetImageCount(il));
  HBITMAP target = CreateCompatibleBitmap(screen, 16, 16);
  old = SelectObject(mem, target);
  HBRUSH green = CreateSolidBrush(RGB(0, 160, 0));
  RECT t{0, 0, 16, 16};
  FillRect(mem, &t, green);
  EXPECT_TRUE(ImageList_Draw(il, 1, mem, 0, 0, ILD_TRANSPARENT));
  EXPECT_EQ(RGB(0, 160, 0), GetPixel(mem, 1, 1));  // masked: the background shows
  EXPECT_EQ(RGB(200, 0, 0), GetPixel(mem, 5, 5));
  EXPECT_FALSE(ImageList_Draw(il, 2, mem, 0, 0, ILD_NORMAL));
  EXPECT_FALSE(ImageList_Draw(il, -1, mem, 0, 0, ILD_NORMAL));
  EXPECT_FALSE(ImageList_Remove(il, 5));
  EXPECT_TRUE(ImageList_Remove(il, 0));
  EXPECT_EQ(1, ImageList_GetImageCount(il));
  // drag image: shown at the lock window's point, gone after EndDrag
  EXPECT_TRUE(ImageList_BeginDrag(il, 0, 2, 2));
  EXPECT_TRUE(ImageList_DragEnter(parent, 30, 40));
  POINT pt, hot;
  EXPECT_TRUE(ImageList_GetDragImage(&pt, &hot));
  EXPECT_EQ(30, pt.x);
  ImageList_EndDrag();
  EXPECT_FALSE(ImageList_GetDragImage(&pt, &hot));
  EXPECT_TRUE(ImageList_Destroy(il));
  EXPECT_FALSE(ImageList_Destroy(il));
  EXPECT_EQ(0, ImageList_GetImageCount(il));
  SelectObject(mem, old);
  DeleteDC(mem);
  for (HGDIOBJ o : {(HGDIOBJ)strip, (HGDIOBJ)target, (HGDIOBJ)key, (HGDIOBJ)red, (HGDIOBJ)green}) DeleteObject(o);
  ReleaseDC(nullptr, screen);
}

// ---------------------------------------------------------------- rich edit
void AppendRun(HWND re, const char* text, COLORREF color, const char* face, LONG twips) {
  SendMessageA(re, EM_SETSEL, (WPARAM)-1, -1);
  int end = (int)SendMessageA(re, WM_GETTEXTLENGTH, 0, 0);
  (void)end;
  CHARRANGE all{-1, -1};
  SendMessageA(re, EM_EXSETSEL, 0, (LPARAM)&all);
  SendMessageA(re, EM_SETSEL, 0x7FFFFFFF, 0x7FFFFFFF);
  CHARFORMAT2A cf{};
  cf.cbSize = sizeof cf;
  cf.dwMask = CFM_COLOR | CFM_FACE | CFM_SIZE;
  cf.crTextColor = color;
  strcpy(cf.szFaceName, face);
  cf.yHeight = twips;
  SendMessageA(re, EM_SETCHARFORMAT, SCF_SELECTION, (LPARAM)&cf);
  SendMessageA(re, EM_REPLACESEL, FALSE, (LPARAM)text);
}

TEST_F(Ctl, RichEditRunsReadOnlyAndScroll) {
  HWND re = Make(RICHEDIT_CLASSA, ES_MULTILINE | ES_READONLY | WS_BORDER, 10, 10, 260, 60);
  AppendRun(re, "alice: ", RGB(0, 0, 255), "Tahoma", 200);
  AppendRun(re, "你好 hello\r\n", RGB(200, 0, 0), "宋体", 180);
  char buf[64] = {};
  EXPECT_EQ((LRESULT)strlen("alice: 你好 hello\r\n"), SendMessageA(re, WM_GETTEXTLENGTH, 0, 0));
  SendMessageA(re, WM_GETTEXT, sizeof buf, (LPARAM)buf);
  EXPECT_STREQ("alice: 你好 hello\r\n", buf);
  // the format of each run comes back
  struct Run {
    int from, to;
    COLORREF color;
    const char* face;
    LONG twips;
  } runs[] = {{0, 7, RGB(0, 0, 255), "Tahoma", 200}, {7, 15, RGB(200, 0, 0), "宋体", 180}};
  for (const Run& r : runs) {
    SendMessageA(re, EM_SETSEL, r.from, r.to);
    CHARFORMAT2A cf{};
    cf.cbSize = sizeof cf;
    DWORD mask = (DWORD)SendMessageA(re, EM_GETCHARFORMAT, SCF_SELECTION, (LPARAM)&cf);
    EXPECT_TRUE(mask & CFM_COLOR);
    EXPECT_EQ(r.color, cf.crTextColor);
    EXPECT_STREQ(r.face, cf.szFaceName);
    EXPECT_EQ(r.twips, cf.yHeight);
  }
  SendMessageA(re, EM_SETSEL, 5, 9);
  CHARFORMAT2A mixed{};
  mixed.cbSize = sizeof mixed;
  EXPECT_FALSE(SendMessageA(re, EM_GETCHARFORMAT, SCF_SELECTION, (LPARAM)&mixed) & CFM_COLOR);
  // a short buffer: terminated, never a split character
  char small[11];
  EXPECT_EQ(10, SendMessageA(re, WM_GETTEXT, sizeof small, (LPARAM)small));
  EXPECT_STREQ("alice: \xe4\xbd\xa0", small);
  char tiny[10];
  EXPECT_EQ(7, SendMessageA(re, WM_GETTEXT, sizeof tiny, (LPARAM)tiny));
  // read-only: typing does nothing, the program still appends
  SetFocus(re);
  PlatformTest_TypeText("x");
  PlatformTest_RunUntilIdle();
  EXPECT_EQ((LRESULT)strlen("alice: 你好 hello\r\n"), SendMessageA(re, WM_GETTEXTLENGTH, 0, 0));
  for (int i = 0; i < 12; ++i) AppendRun(re, "line\r\n", RGB(0, 0, 0), "Tahoma", 160);
  EXPECT_EQ(14, SendMessageA(re, EM_GETLINECOUNT, 0, 0));
  EXPECT_EQ(0, SendMessageA(re, EM_GETFIRSTVISIBLELINE, 0, 0));
  SendMessageA(re, WM_VSCROLL, 7 /* SB_BOTTOM */, 0);
  EXPECT_GT(SendMessageA(re, EM_GETFIRSTVISIBLELINE, 0, 0), 8);
  CHARFORMATA bad{};
  bad.cbSize = 3;
  EXPECT_EQ(0, SendMessageA(re, EM_SETCHARFORMAT, SCF_SELECTION, (LPARAM)&bad));
  EXPECT_EQ(0, SendMessageA(re, EM_SETCHARFORMAT, SCF_SELECTION, 0));
  TEXTRANGEA tr{{0, 5}, buf};
  EXPECT_EQ(5, SendMessageA(re, EM_GETTEXTRANGE, 0, (LPARAM)&tr));
  EXPECT_STREQ("alice", buf);

  // an input pane: typing notifies EN_CHANGE under ENM_CHANGE and stops at the limit
  HWND in = Make(RICHEDIT_CLASSA, ES_MULTILINE, 10, 100, 260, 40, 101);
  SendMessageA(in, EM_SETEVENTMASK, 0, ENM_CHANGE);
  SendMessageA(in, EM_EXLIMITTEXT, 0, 4);
  SetFocus(in);
  g_log.clear();
  PlatformTest_TypeText("hello");
  PlatformTest_RunUntilIdle();
  char typed[16] = {};
  GetWindowTextA(in, typed, sizeof typed);
  EXPECT_STREQ("hell", typed);
  int changes = 0, maxed = 0;
  for (auto& e : Only(WM_COMMAND)) {
    changes += e.code == 101 && e.a == EN_CHANGE;
    maxed += e.code == 101 && e.a == EN_MAXTEXT;
  }
  EXPECT_EQ(4, changes);
  EXPECT_EQ(1, maxed);
}

// ---------------------------------------------------------------- menus
HMENU MakeMenu() {
  HMENU m = CreatePopupMenu();
  AppendMenuA(m, MF_STRING, 101, "&Open");
  AppendMenuA(m, MF_STRING | MF_GRAYED, 102, "&Save");
  AppendMenuA(m, MF_SEPARATOR, 0, nullptr);
  HMENU sub = CreatePopupMenu();
  AppendMenuA(sub, MF_STRING, 201, "&High");
  AppendMenuA(sub, MF_STRING, 202, "&Low");
  AppendMenuA(m, MF_POPUP, (UINT_PTR)sub, "&Quality");
  AppendMenuA(m, MF_STRING | MF_CHECKED, 103, "E&xit\tAlt+F4");
  return m;
}

TEST_F(Ctl, MenuItemsStateAndBadArguments) {
  HMENU m = MakeMenu();
  EXPECT_EQ(5, GetMenuItemCount(m));
  EXPECT_EQ((DWORD)MF_CHECKED, CheckMenuItem(m, 103, MF_UNCHECKED));
  EXPECT_EQ((DWORD)MF_UNCHECKED, CheckMenuItem(m, 202, MF_CHECKED));  // found inside the submenu
  EXPECT_EQ((UINT)MF_CHECKED, GetMenuState(m, 202, MF_BYCOMMAND) & MF_CHECKED);
  EXPECT_EQ(MF_GRAYED, EnableMenuItem(m, 102, MF_ENABLED));
  EXPECT_EQ(-1, EnableMenuItem(m, 999, MF_GRAYED));
  EXPECT_EQ((DWORD)-1, CheckMenuItem(m, 999, MF_CHECKED));
  EXPECT_EQ((UINT)-1, GetMenuItemID(m, 3));  // a popup has no command
  HMENU sub = GetSubMenu(m, 3);
  ASSERT_TRUE(sub);
  EXPECT_EQ((UINT)(MF_POPUP | (2 << 8)), GetMenuState(m, 3, MF_BYPOSITION) & (MF_POPUP | 0xFF00));

  char buf[4];
  EXPECT_EQ(3, GetMenuStringA(m, 101, buf, sizeof buf, MF_BYCOMMAND));
  EXPECT_STREQ("&Op", buf);
  EXPECT_EQ(5, GetMenuStringA(m, 101, nullptr, 0, MF_BYCOMMAND));
  MENUITEMINFOA mi{};
  mi.cbSize = sizeof mi;
  mi.fMask = MIIM_STRING | MIIM_ID | MIIM_STATE;
  EXPECT_TRUE(GetMenuItemInfoA(m, 4, TRUE, &mi));
  EXPECT_EQ(12u, mi.cch);  // the length without a buffer
  char small[5];
  mi.dwTypeData = small;
  mi.cch = sizeof small;
  EXPECT_TRUE(GetMenuItemInfoA(m, 4, TRUE, &mi));
  EXPECT_STREQ("E&xi", small);
  EXPECT_EQ(103u, mi.wID);
  mi.fMask = MIIM_DATA | MIIM_STATE;
  mi.dwItemData = 0xABC;
  mi.fState = MFS_DEFAULT;
  EXPECT_TRUE(SetMenuItemInfoA(m, 101, FALSE, &mi));
  EXPECT_EQ(0u, GetMenuDefaultItem(m, TRUE, 0));
  mi.cbSize = 4;
  EXPECT_FALSE(GetMenuItemInfoA(m, 0, TRUE, &mi));
  EXPECT_FALSE(GetMenuItemInfoA(m, 42, TRUE, nullptr));
  EXPECT_FALSE(DeleteMenu(m, 17, MF_BYPOSITION));
  EXPECT_TRUE(RemoveMenu(m, 3, MF_BYPOSITION));
  EXPECT_TRUE(IsMenu(sub));  // removing keeps the submenu
  EXPECT_TRUE(InsertMenuA(m, 0, MF_BYPOSITION | MF_POPUP, (UINT_PTR)sub, "Quality"));
  EXPECT_TRUE(DeleteMenu(m, 0, MF_BYPOSITION));
  EXPECT_FALSE(IsMenu(sub));  // deleting destroys it
  EXPECT_TRUE(DestroyMenu(m));
  EXPECT_FALSE(DestroyMenu(m));
  EXPECT_EQ(-1, GetMenuItemCount(m));
  EXPECT_FALSE(AppendMenuA(m, MF_STRING, 1, "x"));
  EXPECT_FALSE(AppendMenuA(CreatePopupMenu(), MF_POPUP, 0x77777, "bad submenu"));

  // tables by id
  static const MenuTableItem table[] = {
      {MF_POPUP, 0, "&File"}, {MF_STRING, 11, "&New"}, {MF_SEPARATOR, 0, nullptr}, {MF_STRING, 12, "E&xit"},
      {MF_END, 0, nullptr},   {MF_POPUP, 0, "&Help"},  {MF_STRING, 21, "&About"},  {MF_END, 0, nullptr},
  };
  RegisterMenuTable(401, table, (int)(sizeof table / sizeof table[0]));
  HMENU bar = LoadMenuA(nullptr, MAKEINTRESOURCEA(401));
  ASSERT_TRUE(bar);
  EXPECT_EQ(2, GetMenuItemCount(bar));
  EXPECT_EQ(3, GetMenuItemCount(GetSubMenu(bar, 0)));
  EXPECT_EQ(21u, GetMenuItemID(GetSubMenu(bar, 1), 0));
  EXPECT_EQ(nullptr, LoadMenuA(nullptr, MAKEINTRESOURCEA(999)));
  EXPECT_TRUE(SetMenu(parent, bar));
  EXPECT_EQ(bar, GetMenu(parent));
  DestroyMenu(bar);
  EXPECT_EQ(nullptr, GetMenu(parent));

  // the system menu and additions to it
  HMENU sys = GetSystemMenu(parent, FALSE);
  ASSERT_TRUE(sys);
  EXPECT_EQ(sys, GetSystemMenu(parent, FALSE));
  int before = GetMenuItemCount(sys);
  AppendMenuA(sys, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(sys, MF_STRING, 0x0010, "&Always on top");
  EXPECT_EQ(before + 2, GetMenuItemCount(sys));
  EXPECT_NE((UINT)-1, GetMenuState(sys, SC_CLOSE, MF_BYCOMMAND));
  EXPECT_EQ(nullptr, GetSystemMenu(parent, TRUE));
  EXPECT_FALSE(IsMenu(sys));
}

// Clicks an item of an open popup from the menu loop.
void ClickItem(HMENU m, int pos, int button = 0) {
  RECT r;
  ASSERT_TRUE(GetMenuItemRect(nullptr, m, pos, &r));
  int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
  PlatformTest_MouseMove(x, y);
  PlatformTest_MouseDown(x, y, button);
  PlatformTest_MouseUp(x, y, button);
}

TEST_F(Ctl, PopupMenuClickMessagesAndResult) {
  HMENU m = MakeMenu();
  HMENU sub = GetSubMenu(m, 3);
  struct Case {
    UINT flags;
    std::function<void()> act;
    BOOL result;
    std::vector<Ev> messages;
    bool posted;
  };
  Case cases[] = {
      // click on "Open", the command comes back
      {TPM_RETURNCMD, [&] { ClickItem(m, 0); }, 101,
       {{WM_ENTERMENULOOP, 0}, {WM_INITMENUPOPUP, 0, 0}, {WM_MENUSELECT, 101, 0}, {WM_UNINITMENUPOPUP, 0},
        {WM_MENUSELECT, 0, -1}, {WM_EXITMENULOOP, 0}},
       false},
      // without TPM_RETURNCMD the command is posted as WM_COMMAND
      {0, [&] { ClickItem(m, 0); }, TRUE,
       {{WM_ENTERMENULOOP, 0}, {WM_INITMENUPOPUP, 0, 0}, {WM_MENUSELECT, 101, 0}, {WM_UNINITMENUPOPUP, 0},
        {WM_MENUSELECT, 0, -1}, {WM_EXITMENULOOP, 0}, {WM_COMMAND, 101, 0}},
       true},
      // TPM_NONOTIFY: nothing reaches the owner
      {TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, [&] { ClickItem(m, 4, 1); }, 103, {}, false},
      // a grayed item cannot be chosen; Escape then closes with nothing
      {TPM_RETURNCMD | TPM_NONOTIFY,
       [&] {
         static int step = 0;
         if (step++ % 2 == 0) ClickItem(m, 1);
         else {
           PlatformTest_Key(VK_ESCAPE, TRUE);
           PlatformTest_Key(VK_ESCAPE, FALSE);
         }
       },
       0, {}, false},
      // keyboard: down to the submenu, right opens it, down, enter
      {TPM_RETURNCMD | TPM_NONOTIFY,
       [&] {
         for (UINT vk : {VK_DOWN, VK_DOWN, VK_DOWN, VK_RIGHT, VK_DOWN, VK_RETURN}) {
           PlatformTest_Key(vk, TRUE);
           PlatformTest_Key(vk, FALSE);
         }
       },
       202, {}, false},
      // a click outside the menu closes it
      {TPM_RETURNCMD | TPM_NONOTIFY, [&] { PlatformTest_Click(5, 5); }, 0, {}, false},
      // so does WM_CANCELMODE to the owner (its default handling ends the menu)
      {TPM_RETURNCMD | TPM_NONOTIFY, [&] { SendMessageA(parent, WM_CANCELMODE, 0, 0); }, 0, {}, false},
  };
  for (Case& c : cases) {
    EnableMenuItem(m, 102, MF_GRAYED);
    int calls = 0;
    PlatformTest_SetMenuIdleHook([&] {
      if (calls++ < 10) c.act();
      else EndMenu();
    });
    g_log.clear();
    BOOL r = TrackPopupMenuEx(m, c.flags, 200, 200, parent, nullptr);
    PlatformTest_SetMenuIdleHook(nullptr);
    PlatformTest_RunUntilIdle();
    EXPECT_EQ(c.result, r) << c.flags;
    std::vector<Ev> got;
    for (auto& e : g_log)
      if (e.msg != WM_NOTIFY) got.push_back(e);
    EXPECT_EQ(c.messages, got) << c.flags;
    EXPECT_EQ(nullptr, PlatformTest_MenuPopupWindow(m));
    EXPECT_EQ(nullptr, PlatformTest_MenuPopupWindow(sub));
    EXPECT_LT(calls, 10);
  }
  DestroyMenu(m);
  EXPECT_FALSE(TrackPopupMenuEx(m, TPM_RETURNCMD, 0, 0, parent, nullptr));
}

TEST_F(Ctl, PopupMenuOwnerDrawAlignmentAndMenuChar) {
  HMENU m = CreatePopupMenu();
  AppendMenuA(m, MF_OWNERDRAW, 301, (LPCSTR)(ULONG_PTR)0x1111);
  AppendMenuA(m, MF_OWNERDRAW, 302, (LPCSTR)(ULONG_PTR)0x2222);
  HMENU sub = CreatePopupMenu();
  AppendMenuA(sub, MF_STRING, 303, "Room 1");
  AppendMenuA(m, MF_OWNERDRAW | MF_POPUP, (UINT_PTR)sub, (LPCSTR)(ULONG_PTR)0x3333);
  std::vector<std::pair<UINT, ULONG_PTR>> measured, drawn;
  HWND drawnMenu = nullptr;
  g_override = [&](HWND, UINT msg, WPARAM wp, LPARAM lp, bool& handled) -> LRESULT {
    if (msg == WM_MEASUREITEM) {
      auto* mi = (MEASUREITEMSTRUCT*)lp;
      EXPECT_EQ((UINT)ODT_MENU, mi->CtlType);
      measured.push_back({mi->itemID, mi->itemData});
      mi->itemWidth = 120;
      mi->itemHeight = 22;
      handled = true;
      return TRUE;
    }
    if (msg == WM_DRAWITEM) {
      auto* di = (DRAWITEMSTRUCT*)lp;
      drawn.push_back({di->itemID, di->itemData});
      drawnMenu = di->hwndItem;
      EXPECT_EQ(22, di->rcItem.bottom - di->rcItem.top);
      handled = true;
      return TRUE;
    }
    if (msg == WM_MENUCHAR) {
      handled = true;
      return LOWORD(wp) == 'z' ? MAKELONG(1, MNC_EXECUTE) : MAKELONG(0, MNC_IGNORE);
    }
    return 0;
  };
  PlatformTest_SetMenuIdleHook([&] {
    HWND w = PlatformTest_MenuPopupWindow(m);
    RECT wr;
    GetWindowRect(w, &wr);
    // right and bottom aligned at the point
    EXPECT_EQ(400, wr.right);
    EXPECT_EQ(300, wr.bottom);
    PlatformTest_TypeText("z");
  });
  BOOL r = TrackPopupMenuEx(m, TPM_RETURNCMD | TPM_RIGHTALIGN | TPM_BOTTOMALIGN, 400, 300, parent, nullptr);
  PlatformTest_SetMenuIdleHook(nullptr);
  g_override = nullptr;
  EXPECT_EQ(302, r);  // chosen through WM_MENUCHAR
  ASSERT_EQ(3u, measured.size());
  EXPECT_EQ(301u, measured[0].first);
  EXPECT_EQ(0x1111u, measured[0].second);
  EXPECT_EQ((UINT)(UINT_PTR)sub, measured[2].first);  // a submenu item is measured by its menu handle
  EXPECT_EQ(0x3333u, measured[2].second);
  ASSERT_GE(drawn.size(), 3u);
  EXPECT_EQ((HWND)m, drawnMenu);  // owner-drawn menu items carry the menu handle
  // Opened again, its items are not measured again and it keeps its size.
  RECT first{}, again{};
  for (RECT* at : {&first, &again}) {
    PlatformTest_SetMenuIdleHook([&] {
      GetWindowRect(PlatformTest_MenuPopupWindow(m), at);
      PlatformTest_Key(VK_ESCAPE, TRUE);
      PlatformTest_Key(VK_ESCAPE, FALSE);
    });
    TrackPopupMenuEx(m, TPM_RETURNCMD, 100, 100, parent, nullptr);
    PlatformTest_SetMenuIdleHook(nullptr);
  }
  EXPECT_EQ(3u, measured.size());
  EXPECT_EQ(first.right - first.left, again.right - again.left);
  EXPECT_EQ(first.bottom - first.top, again.bottom - again.top);
  EXPECT_EQ(22 * 3 + 6, again.bottom - again.top);
  DestroyMenu(m);
}

// A message-filter hook sees the menu loop's messages and may eat them.
std::vector<std::pair<int, UINT>> g_filtered;
HHOOK g_filter = nullptr;
LRESULT CALLBACK MenuFilter(int code, WPARAM wp, LPARAM lp) {
  const MSG* m = (const MSG*)lp;
  if (code == MSGF_MENU && m->message == WM_KEYDOWN) {
    g_filtered.push_back({code, (UINT)m->wParam});
    if (m->wParam == VK_UP) return TRUE;  // eaten: the menu never sees it
  }
  return CallNextHookEx(g_filter, code, wp, lp);
}

TEST_F(Ctl, PopupMenuOffersItsMessagesToMessageFilterHooks) {
  HMENU m = MakeMenu();
  g_filtered.clear();
  g_filter = SetWindowsHookExA(WH_MSGFILTER, MenuFilter, nullptr, GetCurrentThreadId());
  ASSERT_TRUE(g_filter);
  int calls = 0;
  PlatformTest_SetMenuIdleHook([&] {
    if (calls++ > 0) return EndMenu(), void();
    for (UINT vk : {VK_UP, VK_DOWN, VK_RETURN}) {  // Up is eaten, so Down lands on the first item
      PlatformTest_Key(vk, TRUE);
      PlatformTest_Key(vk, FALSE);
    }
  });
  BOOL r = TrackPopupMenuEx(m, TPM_RETURNCMD | TPM_NONOTIFY, 200, 200, parent, nullptr);
  PlatformTest_SetMenuIdleHook(nullptr);
  UnhookWindowsHookEx(g_filter);
  EXPECT_EQ(101, r);
  std::vector<std::pair<int, UINT>> want = {{MSGF_MENU, VK_UP}, {MSGF_MENU, VK_DOWN}, {MSGF_MENU, VK_RETURN}};
  EXPECT_EQ(want, g_filtered);
  // a toolbar passes WM_COMMAND from the menus it owns on to its parent
  HWND tb = Make(TOOLBARCLASSNAMEA, CCS_TOP, 0, 0, 0, 0, 120);
  g_log.clear();
  SendMessageA(tb, WM_COMMAND, MAKEWPARAM(32918, 0), 0);
  EXPECT_EQ((std::vector<Ev>{{WM_COMMAND, 32918, 0}}), Only(WM_COMMAND));
  DestroyMenu(m);
}

TEST_F(Ctl, PopupMenuStaysOutOfTheExclusionRectangle) {
  HMENU m = MakeMenu();
  struct Case {
    UINT flags;
    RECT exclude;
    POINT want;  // top-left of the popup
  } cases[] = {
      {TPM_VERTICAL, {300, 180, 380, 260}, {300, 260}},   // below the rectangle
      {TPM_HORIZONTAL, {300, 180, 380, 260}, {380, 200}},  // right of it
      {TPM_VERTICAL, {900, 900, 980, 1000}, {0, 0}},       // no room below: above it
  };
  for (const Case& c : cases) {
    TPMPARAMS tpm{sizeof tpm, c.exclude};
    POINT got{-1, -1};
    SIZE size{};
    PlatformTest_SetMenuIdleHook([&] {
      RECT wr;
      GetWindowRect(PlatformTest_MenuPopupWindow(m), &wr);
      got = POINT{wr.left, wr.top};
      size = SIZE{wr.right - wr.left, wr.bottom - wr.top};
      EndMenu();
    });
    POINT at{c.exclude.left, c.exclude.top == 900 ? 950 : 200};
    TrackPopupMenuEx(m, c.flags | TPM_RETURNCMD | TPM_NONOTIFY, at.x, at.y, parent, &tpm);
    PlatformTest_SetMenuIdleHook(nullptr);
    if (c.exclude.top == 900) {
      EXPECT_EQ(c.exclude.top - size.cy, got.y);
    } else {
      EXPECT_EQ(c.want.x, got.x);
      EXPECT_EQ(c.want.y, got.y);
    }
  }
  DestroyMenu(m);
}

}  // namespace

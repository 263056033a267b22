// A window holding every common control, a rich edit, a tooltip and an open
// popup menu, drawn headless and compared with the reference picture in
// tests/data within a tolerance. VELMORA_UPDATE_REFERENCE=1 rewrites the
// reference; the picture of each run is left in the test's temporary folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "PictureCompare.h"
#include "commctrl.h"
#include "gdiimage.h"
#include "platform_test.h"
#include "richedit.h"
#include "windows.h"

namespace {

const char* kReference = VELMORA_SOURCE_DIR "/platform/user/tests/data/commctrl_reference.png";
const char* kViewsReference = VELMORA_SOURCE_DIR "/platform/user/tests/data/listviews_reference.png";

// A framed field showing its text, standing in for an edit as up-down buddy.
LRESULT CALLBACK FieldProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    RECT r;
    GetClientRect(h, &r);
    FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOW));
    DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT);
    char t[32] = {};
    GetWindowTextA(h, t, sizeof t);
    SetBkMode(dc, TRANSPARENT);
    SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    r.left += 4;
    DrawText(dc, t, -1, &r, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    EndPaint(h, &ps);
    return 0;
  }
  return DefWindowProcA(h, m, wp, lp);
}

LRESULT CALLBACK FrameProc(HWND h, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(h, m, wp, lp); }

HWND Child(HWND parent, const char* cls, DWORD style, int x, int y, int w, int h, int id, const char* text = "",
           DWORD ex = 0) {
  HWND c = CreateWindowExA(ex, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent, (HMENU)(INT_PTR)id,
                           nullptr, nullptr);
  EXPECT_TRUE(c) << cls;
  SendMessageA(c, WM_SETFONT, (WPARAM)GetStockObject(DEFAULT_GUI_FONT), FALSE);
  return c;
}

// Two images, a green disc and a blue square, n pixels square.
HIMAGELIST Icons(int n) {
  HDC screen = GetDC(nullptr);
  HBITMAP strip = CreateCompatibleBitmap(screen, 2 * n, n);
  HDC mem = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(mem, strip);
  RECT all{0, 0, 2 * n, n};
  HBRUSH key = CreateSolidBrush(RGB(255, 0, 255));
  FillRect(mem, &all, key);
  HBRUSH a = CreateSolidBrush(RGB(0, 128, 0)), b = CreateSolidBrush(RGB(0, 0, 160));
  SelectObject(mem, a);
  SelectObject(mem, GetStockObject(NULL_PEN));
  Ellipse(mem, n / 8, n / 8, n - 1, n - 1);
  SelectObject(mem, b);
  Rectangle(mem, n + 3, 3, 2 * n - 2, n - 2);
  SelectObject(mem, old);
  HIMAGELIST il = ImageList_Create(n, n, ILC_COLOR24 | ILC_MASK, 2, 1);
  ImageList_AddMasked(il, strip, RGB(255, 0, 255));
  DeleteDC(mem);
  for (HGDIOBJ o : {(HGDIOBJ)strip, (HGDIOBJ)key, (HGDIOBJ)a, (HGDIOBJ)b}) DeleteObject(o);
  ReleaseDC(nullptr, screen);
  return il;
}
HIMAGELIST SmallIcons() { return Icons(16); }
HIMAGELIST LargeIcons() { return Icons(32); }

HIMAGELIST g_treeImages = nullptr;  // a tree view does not own its image list

void RegisterShotClasses() {
  static bool reg = false;
  if (!reg) {
    reg = true;
    WNDCLASSA wc{};
    wc.lpfnWndProc = FieldProc;
    wc.lpszClassName = "ShotField";
    RegisterClassA(&wc);
    wc.lpfnWndProc = FrameProc;
    wc.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
    wc.lpszClassName = "ShotFrame";
    RegisterClassA(&wc);
  }
}

HWND BuildDemo() {
  RegisterShotClasses();
  HWND w = CreateWindowExA(0, "ShotFrame", "Common controls", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 40,
                           40, 660, 470, nullptr, nullptr, nullptr, nullptr);
  // toolbar
  HWND tb = Child(w, TOOLBARCLASSNAMEA, TBSTYLE_FLAT | TBSTYLE_LIST | CCS_TOP, 0, 0, 0, 0, 1);
  TBBUTTON bs[4] = {};
  const char* texts[] = {"Join", "Leave", "", "Mute"};
  BYTE styles[] = {TBSTYLE_BUTTON, TBSTYLE_BUTTON, TBSTYLE_SEP, TBSTYLE_CHECK};
  for (int i = 0; i < 4; ++i) {
    bs[i].iBitmap = i == 2 ? 6 : I_IMAGENONE;
    bs[i].idCommand = 10 + i;
    bs[i].fsState = (BYTE)(TBSTATE_ENABLED | (i == 3 ? TBSTATE_CHECKED : 0));
    bs[i].fsStyle = styles[i];
    bs[i].iString = (INT_PTR)texts[i];
  }
  SendMessageA(tb, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
  SendMessageA(tb, TB_ADDBUTTONSA, 4, (LPARAM)bs);
  SendMessageA(tb, TB_AUTOSIZE, 0, 0);

  // list view
  HWND lv = Child(w, WC_LISTVIEWA, LVS_REPORT | LVS_SHOWSELALWAYS, 10, 40, 310, 160, 2, "", WS_EX_CLIENTEDGE);
  SendMessageA(lv, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT | LVS_EX_CHECKBOXES);
  SendMessageA(lv, LVM_SETIMAGELIST, LVSIL_SMALL, (LPARAM)SmallIcons());
  const char* cols[] = {"Name", "Room", "State"};
  int widths[] = {120, 80, 80};
  for (int c = 0; c < 3; ++c) {
    LVCOLUMNA col{};
    col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
    col.fmt = c == 2 ? LVCFMT_RIGHT : LVCFMT_LEFT;
    col.pszText = (LPSTR)cols[c];
    col.cx = widths[c];
    SendMessageA(lv, LVM_INSERTCOLUMNA, c, (LPARAM)&col);
  }
  const char* rows[][3] = {{"Alice", "Lobby", "speaking"}, {"Bob", "Lobby", "muted"},     {"Carol", "Room 2", "away"},
                           {"Dave", "Room 2", "speaking"}, {"Erin", "Room 3", "muted"}, {"Frank", "Room 3", "away"}};
  for (int r = 0; r < 6; ++r) {
    LVITEMA it{};
    it.mask = LVIF_TEXT | LVIF_IMAGE;
    it.iItem = r;
    it.iImage = r % 2;
    it.pszText = (LPSTR)rows[r][0];
    SendMessageA(lv, LVM_INSERTITEMA, 0, (LPARAM)&it);
    for (int c = 1; c < 3; ++c) {
      it.mask = LVIF_TEXT;
      it.iSubItem = c;
      it.pszText = (LPSTR)rows[r][c];
      SendMessageA(lv, LVM_SETITEMA, 0, (LPARAM)&it);
    }
  }
  ListView_SetCheckState(lv, 0, TRUE);
  ListView_SetCheckState(lv, 3, TRUE);
  ListView_SetItemState(lv, 2, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);

  // tree view
  HWND tv = Child(w, WC_TREEVIEWA, TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS, 330, 40, 150,
                  160, 3, "", WS_EX_CLIENTEDGE);
  g_treeImages = SmallIcons();
  SendMessageA(tv, TVM_SETIMAGELIST, TVSIL_NORMAL, (LPARAM)g_treeImages);
  auto add = [&](HTREEITEM parent, const char* text, int image) {
    TVINSERTSTRUCTA is{};
    is.hParent = parent;
    is.hInsertAfter = TVI_LAST;
    is.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    is.item.pszText = (LPSTR)text;
    is.item.iImage = is.item.iSelectedImage = image;
    return (HTREEITEM)SendMessageA(tv, TVM_INSERTITEMA, 0, (LPARAM)&is);
  };
  HTREEITEM mcu = add(TVI_ROOT, "MCU 1", 1);
  add(mcu, "Alice", 0);
  HTREEITEM bob = add(mcu, "Bob", 0);
  add(mcu, "Carol", 0);
  HTREEITEM mcu2 = add(TVI_ROOT, "MCU 2", 1);
  add(mcu2, "Dave", 0);
  SendMessageA(tv, TVM_EXPAND, TVE_EXPAND, (LPARAM)mcu);
  SendMessageA(tv, TVM_SELECTITEM, TVGN_CARET, (LPARAM)bob);

  // tab control
  HWND tab = Child(w, WC_TABCONTROLA, 0, 490, 40, 155, 110, 4);
  const char* tabs[] = {"Audio", "Video", "Net"};
  for (int i = 0; i < 3; ++i) {
    TCITEMA ti{};
    ti.mask = TCIF_TEXT;
    ti.pszText = (LPSTR)tabs[i];
    SendMessageA(tab, TCM_INSERTITEMA, i, (LPARAM)&ti);
  }
  SendMessageA(tab, TCM_SETCURSEL, 1, 0);

  // up-down with its buddy
  HWND field = Child(w, "ShotField", 0, 500, 160, 70, 22, 5, "12");
  HWND ud = Child(w, UPDOWN_CLASSA, UDS_ALIGNRIGHT | UDS_SETBUDDYINT, 0, 0, 16, 22, 6);
  SendMessageA(ud, UDM_SETBUDDY, (WPARAM)field, 0);
  SendMessageA(ud, UDM_SETRANGE32, 0, 99);
  SendMessageA(ud, UDM_SETPOS32, 0, 12);
  Child(w, UPDOWN_CLASSA, UDS_HORZ, 590, 160, 40, 20, 7);

  // trackbars
  HWND th = Child(w, TRACKBAR_CLASSA, TBS_AUTOTICKS, 10, 215, 220, 32, 8);
  SendMessageA(th, TBM_SETRANGE, FALSE, MAKELPARAM(0, 10));
  SendMessageA(th, TBM_SETPOS, TRUE, 3);
  HWND tvert = Child(w, TRACKBAR_CLASSA, TBS_VERT | TBS_AUTOTICKS | TBS_BOTH, 240, 215, 36, 130, 9);
  SendMessageA(tvert, TBM_SETRANGE, FALSE, MAKELPARAM(0, 8));
  SendMessageA(tvert, TBM_SETPOS, TRUE, 6);

  // progress bars
  HWND p1 = Child(w, PROGRESS_CLASSA, 0, 10, 260, 220, 18, 10);
  SendMessageA(p1, PBM_SETPOS, 60, 0);
  HWND p2 = Child(w, PROGRESS_CLASSA, PBS_SMOOTH, 10, 285, 220, 18, 11);
  SendMessageA(p2, PBM_SETPOS, 35, 0);
  HWND p3 = Child(w, PROGRESS_CLASSA, PBS_VERTICAL, 290, 215, 18, 130, 12);
  SendMessageA(p3, PBM_SETPOS, 70, 0);

  // rich edit with coloured runs
  HWND re = Child(w, RICHEDIT_CLASSA, ES_MULTILINE | ES_READONLY, 320, 215, 320, 130, 13, "", WS_EX_CLIENTEDGE);
  struct Run {
    const char* text;
    COLORREF color;
    const char* face;
    LONG twips;
    DWORD effects;
  } runs[] = {{"Alice: ", RGB(0, 0, 192), "Tahoma", 180, CFE_BOLD},
              {"hello everyone\r\n", RGB(0, 0, 0), "Tahoma", 180, 0},
              {"Bob: ", RGB(160, 0, 0), "Tahoma", 180, CFE_BOLD},
              {"你好，大家好\r\n", RGB(0, 110, 0), "宋体", 200, 0},
              {"System: ", RGB(128, 128, 128), "Arial", 160, CFE_ITALIC},
              {"Carol joined the room", RGB(128, 128, 128), "Arial", 160, CFE_ITALIC}};
  for (const Run& r : runs) {
    SendMessageA(re, EM_SETSEL, (WPARAM)-1, -1);
    SendMessageA(re, EM_SETSEL, 0x7FFFFFFF, 0x7FFFFFFF);
    CHARFORMAT2A cf{};
    cf.cbSize = sizeof cf;
    cf.dwMask = CFM_COLOR | CFM_FACE | CFM_SIZE | CFM_BOLD | CFM_ITALIC;
    cf.crTextColor = r.color;
    strcpy(cf.szFaceName, r.face);
    cf.yHeight = r.twips;
    cf.dwEffects = r.effects;
    SendMessageA(re, EM_SETCHARFORMAT, SCF_SELECTION, (LPARAM)&cf);
    SendMessageA(re, EM_REPLACESEL, FALSE, (LPARAM)r.text);
  }

  // a tracking tooltip
  HWND tip = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP, 0, 0, 0, 0, w, nullptr, nullptr,
                             nullptr);
  TTTOOLINFOA ti{};
  ti.cbSize = TTTOOLINFOA_V2_SIZE;
  ti.uFlags = TTF_TRACK | TTF_ABSOLUTE;
  ti.hwnd = w;
  ti.uId = 1;
  ti.lpszText = (LPSTR) "Mute the microphone";
  SendMessageA(tip, TTM_ADDTOOLA, 0, (LPARAM)&ti);
  POINT tp{40, 420};
  ClientToScreen(w, &tp);
  SendMessageA(tip, TTM_TRACKPOSITION, 0, MAKELPARAM(tp.x, tp.y));
  SendMessageA(tip, TTM_TRACKACTIVATE, TRUE, (LPARAM)&ti);
  return w;
}

// Compares pixels with a reference picture (VELMORA_UPDATE_REFERENCE=1 rewrites it); the picture of
// the run is left in the test's temporary folder for a person to look at.
void ExpectLikeReference(const std::vector<uint32_t>& px, int cw, int chh, const char* reference, const char* name) {
  std::string out = std::string(testing::TempDir()) + name + "_" + std::to_string(getpid()) + ".png";
  ASSERT_TRUE(picturetest::SavePng(px, cw, chh, out));
  if (getenv("VELMORA_UPDATE_REFERENCE")) {
    ASSERT_TRUE(picturetest::SavePng(px, cw, chh, reference));
  }
  EXPECT_TRUE(picturetest::MatchesReference(px, cw, chh, reference, 0.02)) << "see " << out;
}

TEST(CommonControlsPicture, MatchesTheReference) {
  PlatformTest_UseHeadlessDisplay();
  InitCommonControls();
  HWND w = BuildDemo();
  PlatformTest_MouseMove(1270, 1010);
  PlatformTest_RunUntilIdle();

  // an owner-drawn-free popup menu with a submenu, open over the window
  HMENU m = CreatePopupMenu();
  AppendMenuA(m, MF_STRING, 1, "&Open\tCtrl+O");
  AppendMenuA(m, MF_STRING | MF_CHECKED, 2, "&Show video");
  AppendMenuA(m, MF_STRING | MF_GRAYED, 3, "&Record");
  AppendMenuA(m, MF_SEPARATOR, 0, nullptr);
  HMENU sub = CreatePopupMenu();
  AppendMenuA(sub, MF_STRING, 11, "&High");
  AppendMenuA(sub, MF_STRING, 12, "&Low");
  AppendMenuA(m, MF_POPUP, (UINT_PTR)sub, "&Quality");
  AppendMenuA(m, MF_STRING, 4, "E&xit");
  RECT wr;
  GetWindowRect(w, &wr);
  std::vector<uint32_t> crop;
  int cw = wr.right - wr.left, chh = wr.bottom - wr.top;
  int step = 0;
  PlatformTest_SetMenuIdleHook([&] {
    if (step == 0) {
      for (UINT vk : {VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_RIGHT}) {  // Quality, then its submenu
        PlatformTest_Key(vk, TRUE);
        PlatformTest_Key(vk, FALSE);
      }
    } else if (step == 1) {
      std::vector<uint32_t> px;
      int dw, dh;
      ASSERT_TRUE(PlatformTest_DesktopPixels(px, dw, dh));
      crop.resize((size_t)cw * chh);
      for (int y = 0; y < chh; ++y)
        for (int x = 0; x < cw; ++x) crop[(size_t)y * cw + x] = px[(size_t)(wr.top + y) * dw + wr.left + x] & 0xFFFFFF;
      EndMenu();
    } else {
      EndMenu();
    }
    ++step;
  });
  TrackPopupMenuEx(m, TPM_RETURNCMD | TPM_NONOTIFY, wr.left + 400, wr.top + 290, w, nullptr);
  PlatformTest_SetMenuIdleHook(nullptr);
  DestroyMenu(m);
  ASSERT_FALSE(crop.empty());

  ExpectLikeReference(crop, cw, chh, kReference, "commctrl");
  DestroyWindow(w);
  ImageList_Destroy(g_treeImages);
  PlatformTest_RunUntilIdle();
}

// The list view's icon, small-icon and list views beside a multi-column list box.
TEST(CommonControlsPicture, ListViewsAndMultiColumnListBox) {
  PlatformTest_UseHeadlessDisplay();
  InitCommonControls();
  RegisterShotClasses();
  HWND w = CreateWindowExA(0, "ShotFrame", "Views", WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE, 40, 40, 600, 360, nullptr,
                           nullptr, nullptr, nullptr);
  const char* names[] = {"Alice", "Bob", "Carol", "Dave", "Room on floor two", "Erin", "Frank"};
  struct View {
    DWORD style;
    RECT r;
  } views[] = {{LVS_ICON | LVS_AUTOARRANGE, {10, 10, 300, 215}},
               {LVS_SMALLICON, {310, 10, 580, 100}},
               {LVS_LIST, {310, 110, 580, 215}}};
  HWND icon = nullptr;
  for (const View& v : views) {
    HWND lv = Child(w, WC_LISTVIEWA, v.style | LVS_SHOWSELALWAYS, v.r.left, v.r.top, v.r.right - v.r.left,
                    v.r.bottom - v.r.top, 20, "", WS_EX_CLIENTEDGE);
    SendMessageA(lv, LVM_SETIMAGELIST, LVSIL_NORMAL, (LPARAM)LargeIcons());
    SendMessageA(lv, LVM_SETIMAGELIST, LVSIL_SMALL, (LPARAM)SmallIcons());
    for (int i = 0; i < 7; ++i) {
      LVITEMA it{};
      it.mask = LVIF_TEXT | LVIF_IMAGE;
      it.iItem = i;
      it.iImage = i == 4 ? 1 : 0;
      it.pszText = (LPSTR)names[i];
      SendMessageA(lv, LVM_INSERTITEMA, 0, (LPARAM)&it);
    }
    ListView_SetItemState(lv, 2, LVIS_SELECTED, LVIS_SELECTED);
    if (!icon) icon = lv;
  }
  ListView_SetItemState(icon, 4, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  SetFocus(icon);  // the focused item shows its whole label
  HWND lb = Child(w, "ListBox", LBS_MULTICOLUMN | WS_HSCROLL | WS_BORDER | LBS_NOTIFY, 10, 225, 570, 95, 21);
  SendMessageA(lb, LB_SETCOLUMNWIDTH, 90, 0);
  for (int i = 0; i < 26; ++i) SendMessageA(lb, LB_ADDSTRING, 0, (LPARAM)("Participant " + std::to_string(i)).c_str());
  SendMessageA(lb, LB_SETCURSEL, 7, 0);
  PlatformTest_MouseMove(1270, 1010);
  PlatformTest_RunUntilIdle();
  std::vector<uint32_t> px;
  int cw = 0, chh = 0;
  ASSERT_TRUE(PlatformTest_WindowPixels(w, px, cw, chh));
  for (auto& p : px) p &= 0xFFFFFF;
  ExpectLikeReference(px, cw, chh, kViewsReference, "listviews");
  DestroyWindow(w);
  PlatformTest_RunUntilIdle();
}

}  // namespace

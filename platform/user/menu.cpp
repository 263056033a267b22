// Menus: menu bars and popup menus, their items (strings, separators,
// owner-drawn, bitmaps; checked, grayed, default; submenus), menus loaded
// from registered C++ tables, the system menu of a window, and tracking a
// popup menu: a modal loop on the calling thread that keeps sent, posted,
// paint and timer messages flowing, takes the mouse (left button, and the
// right with TPM_RIGHTBUTTON) and the keyboard (arrows, Enter, Escape,
// mnemonics, WM_MENUCHAR), sends WM_ENTERMENULOOP, WM_INITMENUPOPUP,
// WM_MEASUREITEM, WM_DRAWITEM, WM_MENUSELECT, WM_UNINITMENUPOPUP and
// WM_EXITMENULOOP (only the owner-draw ones with TPM_NONOTIFY), offers every
// message to the WH_MSGFILTER hooks with MSGF_MENU first, and ends on
// a choice, a click outside, Escape, EndMenu or WM_CANCELMODE.
//
// A window's menu bar is laid out and drawn in its frame (rows that wrap,
// mnemonics underlined, the open title pressed in) and tracked with the same
// loop: a click opens a title's popup, the mouse moves between titles, Alt or
// F10 selects the bar, arrows move along it (through the system menu of the
// caption icon too), Alt+mnemonic opens a title; WM_INITMENU comes first and
// the choice is posted as WM_COMMAND, or WM_SYSCOMMAND from the system menu.
//
// Menu handles are small numbers, so that they survive a trip through a
// 32-bit item id as programs make them. Submenus open as soon as their item
// is selected (no hover delay). A window takes its bar with it when it is
// destroyed.
#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "commctrl_internal.h"
#include "critsec.h"
#include "handletable.h"
#include "platform_internal.h"
#include "platform_test.h"
#include "user_internal.h"

using namespace velctl;

namespace {

struct Menu;

struct Item {
  UINT type = MFT_STRING;  // MFT_*
  UINT state = 0;          // MFS_*
  UINT id = 0;
  HMENU sub = nullptr;
  ULONG_PTR data = 0;
  std::string text;
  HBITMAP bmp = nullptr;
  HBITMAP bmpChecked = nullptr, bmpUnchecked = nullptr;
  bool measured = false;
  int w = 0, h = 0;  // owner-drawn size from WM_MEASUREITEM
};

struct Menu {
  bool popup = true;
  std::vector<Item> items;
  // while shown
  HWND wnd = nullptr;
  int hot = -1;
  std::vector<RECT> rects;  // item rectangles in the popup's client area
};

// Kept to the process's very end, as the window and drawing locks are: a
// thread still running then may hold it.
velmora::RecursiveLock& Lock() {
  static auto* m = new velmora::RecursiveLock;
  return *m;
}
// Menu handles follow the windows' rule (handletable.h).
using MenuTable = velmora::HandleTable<Menu, 16, 15>;
MenuTable& Table() {
  static MenuTable t;
  return t;
}

std::map<HWND, HMENU>& Bars() {
  static std::map<HWND, HMENU> m;
  return m;
}
std::map<HWND, HMENU>& SysMenus() {
  static std::map<HWND, HMENU> m;
  return m;
}

// The caption's close button follows its window's system menu: a change
// there draws the frame again.
void SysMenuChanged(HMENU menu) {
  HWND owner = nullptr;
  {
    std::lock_guard<velmora::RecursiveLock> g(Lock());
    for (auto& [h, m] : SysMenus())
      if (m == menu) owner = h;
  }
  if (owner) RedrawWindow(owner, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_NOCHILDREN);
}
std::map<UINT, std::vector<MenuTableItem>>& Tables() {
  static std::map<UINT, std::vector<MenuTableItem>> t;
  return t;
}

Menu* M(HMENU h) {
  std::lock_guard<velmora::RecursiveLock> g(Lock());
  return Table().Find((UINT_PTR)h);
}

HMENU NewMenu(bool popup) {
  std::lock_guard<velmora::RecursiveLock> g(Lock());
  auto m = std::make_unique<Menu>();
  m->popup = popup;
  return (HMENU)Table().Add(std::move(m));
}

void Destroy(HMENU h) {
  std::unique_ptr<Menu> m;
  {
    std::lock_guard<velmora::RecursiveLock> g(Lock());
    m = Table().Remove((UINT_PTR)h);
    if (!m) return;
  }
  for (Item& i : m->items)
    if (i.sub) Destroy(i.sub);
}

// An item by command (searching submenus) or by position.
bool FindItem(HMENU h, UINT item, bool byPos, Menu** menu, int* index) {
  Menu* m = M(h);
  if (!m) return false;
  if (byPos) {
    if (item >= m->items.size()) return false;
    *menu = m;
    *index = (int)item;
    return true;
  }
  for (size_t i = 0; i < m->items.size(); ++i) {
    Item& it = m->items[i];
    if (it.sub) {
      if ((UINT_PTR)it.sub == item) {
        *menu = m;
        *index = (int)i;
        return true;
      }
      if (FindItem(it.sub, item, false, menu, index)) return true;
    } else if (it.id == item && !(it.type & MFT_SEPARATOR)) {
      *menu = m;
      *index = (int)i;
      return true;
    }
  }
  return false;
}

// Fills an item from the flags of AppendMenu/InsertMenu/ModifyMenu.
bool FromFlags(Item& it, UINT flags, UINT_PTR id, LPCSTR data) {
  it.type = 0;
  if (flags & MF_SEPARATOR) it.type |= MFT_SEPARATOR;
  else if (flags & MF_OWNERDRAW) {
    it.type |= MFT_OWNERDRAW;
    it.data = (ULONG_PTR)data;
  } else if (flags & MF_BITMAP) {
    it.type |= MFT_BITMAP;
    it.bmp = (HBITMAP)data;
  } else {
    it.text = ((UINT_PTR)data >> 16) ? std::string(data) : std::string();
  }
  if (flags & MF_MENUBREAK) it.type |= MFT_MENUBREAK;
  if (flags & MF_MENUBARBREAK) it.type |= MFT_MENUBARBREAK;
  if (flags & MF_RIGHTJUSTIFY) it.type |= MFT_RIGHTJUSTIFY;
  it.state = flags & (MF_GRAYED | MF_DISABLED);
  if (flags & MF_CHECKED) it.state |= MFS_CHECKED;
  if (flags & MF_DEFAULT) it.state |= MFS_DEFAULT;
  if (flags & MF_POPUP) {
    if (!M((HMENU)id)) return false;
    it.sub = (HMENU)id;
    it.id = (UINT)id;
  } else {
    it.id = (UINT)id;
  }
  it.measured = false;
  return true;
}

std::string StripMnemonic(const std::string& s, char* mnemonic) {
  std::string out;
  if (mnemonic) *mnemonic = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '&' && i + 1 < s.size()) {
      if (s[i + 1] == '&') {
        out.push_back('&');
        ++i;
        continue;
      }
      if (mnemonic && !*mnemonic) *mnemonic = (char)toupper((unsigned char)s[i + 1]);
      continue;
    }
    out.push_back(s[i]);
  }
  return out;
}

}  // namespace

// ---- building menus ------------------------------------------------------------------
HMENU WINAPI CreateMenu() { return NewMenu(false); }
HMENU WINAPI CreatePopupMenu() { return NewMenu(true); }

BOOL WINAPI DestroyMenu(HMENU menu) {
  if (!M(menu)) return FALSE;
  {
    std::lock_guard<velmora::RecursiveLock> g(Lock());
    for (auto it = Bars().begin(); it != Bars().end();)
      it = it->second == menu ? Bars().erase(it) : std::next(it);
  }
  Destroy(menu);
  return TRUE;
}

BOOL WINAPI IsMenu(HMENU menu) { return M(menu) != nullptr; }

BOOL WINAPI InsertMenuA(HMENU menu, UINT pos, UINT flags, UINT_PTR id, LPCSTR item) {
  Menu* m = M(menu);
  if (!m) return FALSE;
  Item it;
  if (!FromFlags(it, flags, id, item)) return FALSE;
  int at;
  Menu* where = m;
  if (flags & MF_BYPOSITION) at = pos >= m->items.size() ? (int)m->items.size() : (int)pos;
  else if (pos == (UINT)-1) at = (int)m->items.size();
  else if (!FindItem(menu, pos, false, &where, &at)) return FALSE;
  where->items.insert(where->items.begin() + at, it);
  return TRUE;
}

BOOL WINAPI AppendMenuA(HMENU menu, UINT flags, UINT_PTR id, LPCSTR item) {
  return InsertMenuA(menu, (UINT)-1, (flags & ~MF_BYPOSITION) | MF_BYPOSITION, id, item);
}

BOOL WINAPI ModifyMenuA(HMENU menu, UINT pos, UINT flags, UINT_PTR id, LPCSTR item) {
  Menu* m;
  int i;
  if (!FindItem(menu, pos, (flags & MF_BYPOSITION) != 0, &m, &i)) return FALSE;
  Item it;
  if (!FromFlags(it, flags, id, item)) return FALSE;
  HMENU oldSub = m->items[i].sub;
  if (oldSub && oldSub != it.sub) Destroy(oldSub);  // a replaced popup is destroyed
  m->items[i] = it;
  return TRUE;
}

BOOL WINAPI RemoveMenu(HMENU menu, UINT pos, UINT flags) {
  Menu* m;
  int i;
  if (!FindItem(menu, pos, (flags & MF_BYPOSITION) != 0, &m, &i)) return FALSE;
  m->items.erase(m->items.begin() + i);
  SysMenuChanged(menu);
  return TRUE;
}

BOOL WINAPI DeleteMenu(HMENU menu, UINT pos, UINT flags) {
  Menu* m;
  int i;
  if (!FindItem(menu, pos, (flags & MF_BYPOSITION) != 0, &m, &i)) return FALSE;
  HMENU sub = m->items[i].sub;
  m->items.erase(m->items.begin() + i);
  if (sub) Destroy(sub);
  SysMenuChanged(menu);
  return TRUE;
}

DWORD WINAPI CheckMenuItem(HMENU menu, UINT id, UINT check) {
  Menu* m;
  int i;
  if (!FindItem(menu, id, (check & MF_BYPOSITION) != 0, &m, &i)) return (DWORD)-1;
  Item& it = m->items[i];
  DWORD old = (it.state & MFS_CHECKED) ? MF_CHECKED : MF_UNCHECKED;
  if (check & MF_CHECKED) it.state |= MFS_CHECKED;
  else it.state &= ~MFS_CHECKED;
  return old;
}

BOOL WINAPI CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check, UINT flags) {
  bool found = false;
  for (UINT v = first; v <= last; ++v) {
    Menu* m;
    int i;
    if (!FindItem(menu, v, (flags & MF_BYPOSITION) != 0, &m, &i)) continue;
    found = true;
    Item& it = m->items[i];
    if (v == check) it.state |= MFS_CHECKED, it.type |= MFT_RADIOCHECK;
    else it.state &= ~MFS_CHECKED;
    if (v == last) break;
  }
  return found;
}

BOOL WINAPI EnableMenuItem(HMENU menu, UINT id, UINT enable) {
  Menu* m;
  int i;
  if (!FindItem(menu, id, (enable & MF_BYPOSITION) != 0, &m, &i)) return -1;
  Item& it = m->items[i];
  UINT old = it.state & (MF_GRAYED | MF_DISABLED);
  it.state = (it.state & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
  if (m->wnd) InvalidateRect(m->wnd, nullptr, TRUE);
  if (old != (enable & (MF_GRAYED | MF_DISABLED))) SysMenuChanged(menu);
  return (BOOL)old;
}

BOOL WINAPI HiliteMenuItem(HWND hwnd, HMENU menu, UINT id, UINT hilite) {
  (void)hwnd;
  Menu* m;
  int i;
  if (!FindItem(menu, id, (hilite & MF_BYPOSITION) != 0, &m, &i)) return FALSE;
  if (hilite & MF_HILITE) m->items[i].state |= MFS_HILITE;
  else m->items[i].state &= ~MFS_HILITE;
  return TRUE;
}

BOOL WINAPI SetMenuDefaultItem(HMENU menu, UINT item, UINT byPos) {
  Menu* m = M(menu);
  if (!m) return FALSE;
  for (Item& it : m->items) it.state &= ~MFS_DEFAULT;
  if (item == (UINT)-1) return TRUE;
  Menu* where;
  int i;
  if (!FindItem(menu, item, byPos != 0, &where, &i) || where != m) return FALSE;
  m->items[i].state |= MFS_DEFAULT;
  return TRUE;
}

UINT WINAPI GetMenuDefaultItem(HMENU menu, UINT byPos, UINT flags) {
  (void)flags;
  Menu* m = M(menu);
  if (!m) return (UINT)-1;
  for (size_t i = 0; i < m->items.size(); ++i)
    if (m->items[i].state & MFS_DEFAULT) return byPos ? (UINT)i : m->items[i].id;
  return (UINT)-1;
}

BOOL WINAPI GetMenuItemInfoA(HMENU menu, UINT item, BOOL byPosition, LPMENUITEMINFOA info) {
  if (!info || info->cbSize < offsetof(MENUITEMINFOA, hbmpItem)) return FALSE;
  Menu* m;
  int i;
  if (!FindItem(menu, item, byPosition != 0, &m, &i)) return FALSE;
  const Item& it = m->items[i];
  UINT mask = info->fMask;
  if (mask & (MIIM_FTYPE | MIIM_TYPE)) info->fType = it.type;
  if (mask & MIIM_STATE) info->fState = it.state;
  if (mask & MIIM_ID) info->wID = it.id;
  if (mask & MIIM_SUBMENU) info->hSubMenu = it.sub;
  if (mask & MIIM_DATA) info->dwItemData = it.data;
  if (mask & MIIM_CHECKMARKS) {
    info->hbmpChecked = it.bmpChecked;
    info->hbmpUnchecked = it.bmpUnchecked;
  }
  if ((mask & MIIM_BITMAP) && info->cbSize >= sizeof(MENUITEMINFOA)) info->hbmpItem = it.bmp;
  bool textual = !(it.type & (MFT_SEPARATOR | MFT_BITMAP | MFT_OWNERDRAW));
  if ((mask & MIIM_TYPE) && (it.type & MFT_BITMAP)) info->dwTypeData = (LPSTR)it.bmp;
  else if ((mask & MIIM_TYPE) && (it.type & MFT_OWNERDRAW)) info->dwTypeData = (LPSTR)it.data;
  else if (mask & (MIIM_STRING | MIIM_TYPE)) {
    if (!textual) {
      info->cch = 0;
    } else if (!info->dwTypeData || info->cch == 0) {
      info->cch = (UINT)it.text.size();  // the length the caller needs, without the terminator
    } else {
      info->cch = (UINT)CopyOut(it.text, info->dwTypeData, (int)info->cch);
    }
  }
  return TRUE;
}

BOOL WINAPI SetMenuItemInfoA(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOA info) {
  if (!info || info->cbSize < offsetof(MENUITEMINFOA, hbmpItem)) return FALSE;
  Menu* m;
  int i;
  if (!FindItem(menu, item, byPosition != 0, &m, &i)) return FALSE;
  Item& it = m->items[i];
  UINT mask = info->fMask;
  if (mask & MIIM_TYPE) {
    it.type = info->fType;
    if (it.type & MFT_BITMAP) it.bmp = (HBITMAP)info->dwTypeData;
    else if (!(it.type & (MFT_SEPARATOR | MFT_OWNERDRAW))) it.text = TextIn(info->dwTypeData);
  }
  if (mask & MIIM_FTYPE) it.type = (it.type & (MFT_BITMAP)) | info->fType;
  if (mask & MIIM_STRING) it.text = TextIn(info->dwTypeData);
  if (mask & MIIM_STATE) it.state = info->fState;
  if (mask & MIIM_ID) it.id = info->wID;
  if (mask & MIIM_SUBMENU) {
    if (info->hSubMenu && !M(info->hSubMenu)) return FALSE;
    it.sub = info->hSubMenu;
  }
  if (mask & MIIM_DATA) it.data = info->dwItemData;
  if (mask & MIIM_CHECKMARKS) {
    it.bmpChecked = info->hbmpChecked;
    it.bmpUnchecked = info->hbmpUnchecked;
  }
  if ((mask & MIIM_BITMAP) && info->cbSize >= sizeof(MENUITEMINFOA)) it.bmp = info->hbmpItem;
  it.measured = false;
  if (m->wnd) InvalidateRect(m->wnd, nullptr, TRUE);
  return TRUE;
}

BOOL WINAPI InsertMenuItemA(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOA info) {
  Menu* m = M(menu);
  if (!m || !info) return FALSE;
  int at;
  Menu* where = m;
  if (byPosition) at = item >= m->items.size() ? (int)m->items.size() : (int)item;
  else if (!FindItem(menu, item, false, &where, &at)) at = (int)m->items.size(), where = m;
  where->items.insert(where->items.begin() + at, Item{});
  if (!SetMenuItemInfoA(menu, (UINT)at, TRUE, info) && where == m) {
    m->items.erase(m->items.begin() + at);
    return FALSE;
  }
  return TRUE;
}

int WINAPI GetMenuItemCount(HMENU menu) {
  Menu* m = M(menu);
  return m ? (int)m->items.size() : -1;
}

UINT WINAPI GetMenuItemID(HMENU menu, int pos) {
  Menu* m = M(menu);
  if (!m || pos < 0 || pos >= (int)m->items.size() || m->items[pos].sub) return (UINT)-1;
  return m->items[pos].id;
}

UINT WINAPI GetMenuState(HMENU menu, UINT id, UINT flags) {
  Menu* m;
  int i;
  if (!FindItem(menu, id, (flags & MF_BYPOSITION) != 0, &m, &i)) return (UINT)-1;
  const Item& it = m->items[i];
  UINT r = (it.state & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_HILITE | MF_DEFAULT)) |
           (it.type & (MF_SEPARATOR | MF_OWNERDRAW | MF_BITMAP | MF_MENUBREAK | MF_MENUBARBREAK));
  if (it.sub) {
    Menu* s = M(it.sub);
    r |= MF_POPUP | ((s ? (UINT)s->items.size() : 0) << 8);
  }
  return r;
}

int WINAPI GetMenuStringA(HMENU menu, UINT id, LPSTR text, int max, UINT flags) {
  Menu* m;
  int i;
  if (!FindItem(menu, id, (flags & MF_BYPOSITION) != 0, &m, &i)) return 0;
  const Item& it = m->items[i];
  if (it.type & (MFT_SEPARATOR | MFT_OWNERDRAW | MFT_BITMAP)) {
    if (text && max > 0) text[0] = 0;
    return 0;
  }
  if (!text || max <= 0) return (int)it.text.size();
  return CopyOut(it.text, text, max);
}

HMENU WINAPI GetSubMenu(HMENU menu, int pos) {
  Menu* m = M(menu);
  if (!m || pos < 0 || pos >= (int)m->items.size()) return nullptr;
  return m->items[pos].sub;
}

DWORD WINAPI GetMenuCheckMarkDimensions() { return MAKELONG(13, 13); }

// ---- tables, bars, system menus ------------------------------------------------------------
void RegisterMenuTable(UINT id, const MenuTableItem* items, int count) {
  std::lock_guard<velmora::RecursiveLock> g(Lock());
  if (!items || count <= 0) {
    Tables().erase(id);
    return;
  }
  Tables()[id] = std::vector<MenuTableItem>(items, items + count);
}

namespace {
// Builds the items of one level; returns the index after its closing MF_END.
size_t BuildLevel(HMENU into, const std::vector<MenuTableItem>& t, size_t i, bool* ok) {
  while (i < t.size()) {
    const MenuTableItem& e = t[i++];
    if (e.flags == MF_END && !e.text) return i;  // closes this level
    // Table texts are UTF-8 (like a resource script); the menu holds code-page text.
    std::string text;
    LPCSTR item = e.text;
    if (item && !(e.flags & (MF_OWNERDRAW | MF_BITMAP))) {
      text = velmora::Utf8ToAcp(item);
      item = text.c_str();
    }
    if (e.flags & MF_POPUP) {
      HMENU sub = CreatePopupMenu();
      i = BuildLevel(sub, t, i, ok);
      AppendMenuA(into, (e.flags & ~MF_END) | MF_POPUP, (UINT_PTR)sub, item);
    } else if (e.flags & MF_SEPARATOR) {
      AppendMenuA(into, MF_SEPARATOR, 0, nullptr);
    } else {
      AppendMenuA(into, e.flags & ~MF_END, e.id, item);
    }
  }
  return i;
}
}  // namespace

HMENU WINAPI LoadMenuA(HINSTANCE inst, LPCSTR name) {
  (void)inst;
  if (((UINT_PTR)name >> 16) != 0) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;  // menus are registered by number only
  }
  std::vector<MenuTableItem> t;
  {
    std::lock_guard<velmora::RecursiveLock> g(Lock());
    auto it = Tables().find((UINT)(UINT_PTR)name);
    if (it == Tables().end()) {
      SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
      return nullptr;
    }
    t = it->second;
  }
  HMENU bar = CreateMenu();
  bool ok = true;
  BuildLevel(bar, t, 0, &ok);
  return bar;
}

void veluser::SetMenuQuiet(HWND hwnd, HMENU menu) {
  std::lock_guard<velmora::RecursiveLock> g(Lock());
  if (menu) Bars()[hwnd] = menu;
  else Bars().erase(hwnd);
}

BOOL WINAPI SetMenu(HWND hwnd, HMENU menu) {
  if (!IsWindow(hwnd) || (menu && !M(menu))) return FALSE;
  if (GetWindowLongA(hwnd, GWL_STYLE) & WS_CHILD) return FALSE;
  veluser::SetMenuQuiet(hwnd, menu);
  // The client area gives the bar its room (or takes it back).
  SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  return TRUE;
}

HMENU WINAPI GetMenu(HWND hwnd) {
  std::lock_guard<velmora::RecursiveLock> g(Lock());
  auto it = Bars().find(hwnd);
  if (it == Bars().end()) return nullptr;
  if (!IsWindow(hwnd) || !M(it->second)) {
    Bars().erase(it);
    return nullptr;
  }
  return it->second;
}

BOOL WINAPI DrawMenuBar(HWND hwnd) {
  if (!IsWindow(hwnd)) return FALSE;
  if (GetMenu(hwnd))  // items may have changed the bar's height
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  return TRUE;
}

HMENU WINAPI GetSystemMenu(HWND hwnd, BOOL revert) {
  if (!IsWindow(hwnd)) return nullptr;
  std::lock_guard<velmora::RecursiveLock> g(Lock());
  auto& sm = SysMenus();
  for (auto it = sm.begin(); it != sm.end();)  // forget windows that are gone
    it = (!IsWindow(it->first)) ? (Destroy(it->second), sm.erase(it)) : std::next(it);
  auto it = sm.find(hwnd);
  if (revert) {
    if (it != sm.end()) {
      Destroy(it->second);
      sm.erase(it);
    }
    return nullptr;
  }
  if (it != sm.end()) return it->second;
  HMENU m = CreatePopupMenu();
  DWORD st = (DWORD)GetWindowLongA(hwnd, GWL_STYLE);
  AppendMenuA(m, MF_STRING | (IsZoomed(hwnd) || IsIconic(hwnd) ? 0 : MF_GRAYED), SC_RESTORE, "&Restore");
  AppendMenuA(m, MF_STRING, SC_MOVE, "&Move");
  AppendMenuA(m, MF_STRING | ((st & WS_THICKFRAME) ? 0 : MF_GRAYED), SC_SIZE, "&Size");
  AppendMenuA(m, MF_STRING | ((st & WS_MINIMIZEBOX) ? 0 : MF_GRAYED), SC_MINIMIZE, "Mi&nimize");
  AppendMenuA(m, MF_STRING | ((st & WS_MAXIMIZEBOX) && !IsZoomed(hwnd) ? 0 : MF_GRAYED), SC_MAXIMIZE, "Ma&ximize");
  AppendMenuA(m, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(m, MF_STRING, SC_CLOSE, "&Close\tAlt+F4");
  SetMenuDefaultItem(m, SC_CLOSE, FALSE);
  sm[hwnd] = m;
  return m;
}

// ---- tracking ----------------------------------------------------------------------
namespace {

constexpr int kSepHeight = 8;
constexpr int kCheckW = 16;   // check mark column
constexpr int kArrowW = 14;   // submenu arrow column

struct Tracker {
  HWND owner = nullptr;
  UINT flags = 0;
  std::vector<HMENU> open;  // the popup and its open submenus, outermost first
  bool done = false;
  UINT chosen = 0;
  bool armed = false;       // the mouse has moved or pressed inside the menu
  HFONT font = nullptr, bold = nullptr;
  // Menu-bar mode: the frame's bar and system menu stand above the popups.
  struct BarEntry {
    HMENU menu = nullptr;  // the bar, or the system menu for its caption icon
    int pos = -1;          // item of the bar; -1 for the system menu
    HMENU sub = nullptr;   // the popup it opens
    RECT rc{};             // screen
  };
  HWND bar = nullptr;  // the window whose bar is tracked
  HMENU barMenu = nullptr, sysMenu = nullptr;
  std::vector<BarEntry> entries;
  int barHot = -1;
  bool sysChosen = false;  // the choice came from the system menu
  DWORD sysOpenedAt = 0;   // when a click on the caption icon opened the system menu
};

thread_local Tracker* g_track = nullptr;  // the menu this thread is tracking
std::function<void()> g_idleHook;

bool Notifies() { return g_track && !(g_track->flags & TPM_NONOTIFY); }

// The system's menu font (bold for default items), made once and kept for
// every menu after: a popup opens with the same font each time. When the
// setting changes a new one is made; the old one stays, as a menu open
// elsewhere may still have it selected. Callers do not delete it.
struct MenuFonts {
  CStdMutex mu;
  LOGFONTA made[2] GUARDED_BY(mu) = {};
  HFONT fonts[2] GUARDED_BY(mu) = {nullptr, nullptr};
};

HFONT MenuFont(bool bold) {
  NONCLIENTMETRICSA ncm{};
  ncm.cbSize = sizeof ncm;
  SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0);
  if (bold) ncm.lfMenuFont.lfWeight = FW_BOLD;
  static MenuFonts kept;
  CMutexScope g(kept.mu);
  HFONT& font = kept.fonts[bold ? 1 : 0];
  if (!font || std::memcmp(&kept.made[bold ? 1 : 0], &ncm.lfMenuFont, sizeof(LOGFONTA)) != 0) {
    font = CreateFontIndirect(&ncm.lfMenuFont);
    kept.made[bold ? 1 : 0] = ncm.lfMenuFont;
  }
  return font;
}

int ItemHeight(HDC dc) {
  TEXTMETRICA tm{};
  GetTextMetrics(dc, &tm);
  return std::max<int>(tm.tmHeight + 4, 17);
}

// Asks the owner for an owner-drawn item's size, once.
void MeasureOwnerDrawn(HWND owner, Item& it, int height) {
  if (it.measured) return;
  MEASUREITEMSTRUCT mi{};
  mi.CtlType = ODT_MENU;
  mi.itemID = it.sub ? (UINT)(UINT_PTR)it.sub : it.id;
  mi.itemData = it.data;
  mi.itemHeight = (UINT)height;
  SendMessageA(owner, WM_MEASUREITEM, 0, (LPARAM)&mi);
  it.w = (int)mi.itemWidth;
  it.h = (int)mi.itemHeight;
  it.measured = true;
}

// Has the owner draw an owner-drawn item (the DC's state survives).
void DrawOwnerDrawn(HWND owner, HMENU hm, Item it, HDC dc, RECT r, bool selected) {
  DRAWITEMSTRUCT di{};
  di.CtlType = ODT_MENU;
  di.itemID = it.sub ? (UINT)(UINT_PTR)it.sub : it.id;
  di.itemAction = ODA_DRAWENTIRE;
  di.itemState = (selected ? ODS_SELECTED : 0) | ((it.state & MF_GRAYED) ? ODS_GRAYED : 0) |
                 ((it.state & MF_DISABLED) ? ODS_DISABLED : 0) | ((it.state & MFS_CHECKED) ? ODS_CHECKED : 0) |
                 ((it.state & MFS_DEFAULT) ? ODS_DEFAULT : 0);
  di.hwndItem = (HWND)hm;  // the menu handle, as Windows gives it
  di.hDC = dc;
  di.rcItem = r;
  di.itemData = it.data;
  int saved = SaveDC(dc);
  SendMessageA(owner, WM_DRAWITEM, 0, (LPARAM)&di);
  RestoreDC(dc, saved);
}

// Measures the popup and lays its items out in columns (MFT_MENUBREAK starts one).
SIZE Measure(HMENU hm, Menu* m, HWND owner) {
  // The menu font's DC and item height, made only when some item needs them:
  // separators and owner-drawn items measured before need neither.
  bool needDc = false;
  for (const Item& it : m->items)
    if (!(it.type & MFT_SEPARATOR) && (!(it.type & MFT_OWNERDRAW) || !it.measured)) needDc = true;
  HDC dc = needDc ? CreateCompatibleDC(nullptr) : nullptr;
  HGDIOBJ of = dc ? SelectObject(dc, g_track->font) : nullptr;
  int ih = dc ? ItemHeight(dc) : 0;
  m->rects.assign(m->items.size(), RECT{});
  int x = 3, y = 3, colW = 0, maxH = 0, tabW = 0;
  // first pass: widths
  std::vector<int> widths(m->items.size(), 0), heights(m->items.size(), ih);
  for (size_t i = 0; i < m->items.size(); ++i) {
    Item& it = m->items[i];
    if (it.type & MFT_SEPARATOR) {
      heights[i] = kSepHeight;
      continue;
    }
    if (it.type & MFT_OWNERDRAW) {
      MeasureOwnerDrawn(owner, it, ih);
      widths[i] = it.w + kCheckW;  // Windows adds the check-mark column to owner-drawn widths
      heights[i] = std::max(1, it.h);
      continue;
    }
    if (it.type & MFT_BITMAP) {
      BITMAP bm{};
      if (it.bmp && GetObject(it.bmp, sizeof bm, &bm)) {
        widths[i] = bm.bmWidth + kCheckW;
        heights[i] = std::max<int>(ih, bm.bmHeight);
      }
      continue;
    }
    std::string label = StripMnemonic(it.text, nullptr);
    size_t tab = label.find('\t');
    std::string left = label.substr(0, tab);
    SIZE ext{};
    SelectObject(dc, (it.state & MFS_DEFAULT) ? g_track->bold : g_track->font);
    GetTextExtentPoint32(dc, left.c_str(), (int)left.size(), &ext);
    widths[i] = kCheckW + ext.cx + kArrowW + 8;
    if (tab != std::string::npos) {
      std::string right = label.substr(tab + 1);
      GetTextExtentPoint32(dc, right.c_str(), (int)right.size(), &ext);
      tabW = std::max<int>(tabW, ext.cx + 12);
    }
  }
  // second pass: columns
  size_t colStart = 0;
  int totalW = 0;
  auto closeColumn = [&](size_t end) {
    int w = colW + tabW;
    for (size_t k = colStart; k < end; ++k) m->rects[k].right = m->rects[k].left + w;
    x += w;
    totalW = x;
  };
  for (size_t i = 0; i < m->items.size(); ++i) {
    if (i > 0 && (m->items[i].type & (MFT_MENUBREAK | MFT_MENUBARBREAK))) {
      closeColumn(i);
      colStart = i;
      colW = 0;
      y = 3;
    }
    m->rects[i] = RECT{x, y, x, y + heights[i]};
    colW = std::max(colW, widths[i]);
    y += heights[i];
    maxH = std::max(maxH, y);
  }
  closeColumn(m->items.size());
  if (dc) {
    SelectObject(dc, of);
    DeleteDC(dc);
  }
  if (m->items.empty()) return SIZE{6 + 40, 6 + 4};
  return SIZE{totalW + 3, maxH + 3};
}

void DrawArrow(HDC dc, int x, int cy, COLORREF c) {
  for (int k = 0; k < 4; ++k)
    for (int yy = cy - 3 + k; yy <= cy + 3 - k; ++yy) SetPixel(dc, x + k, yy, c);
}

void DrawCheck(HDC dc, int x, int cy, COLORREF c, bool radio) {
  if (radio) {
    RECT r{x + 2, cy - 2, x + 7, cy + 3};
    Fill(dc, r, c);
    return;
  }
  CheckGlyph(dc, x, cy, c);
}

void PaintPopup(HMENU hm, Menu* m, HWND w, HDC dc) {
  RECT cr;
  GetClientRect(w, &cr);
  FillSys(dc, cr, COLOR_MENU);
  Edge(dc, cr, EDGE_RAISED, BF_RECT);
  for (size_t i = 0; i < m->items.size(); ++i) {
    const Item& it = m->items[i];
    RECT r = m->rects[i];
    bool hot = (int)i == m->hot;
    bool gray = (it.state & (MF_GRAYED | MF_DISABLED)) != 0;
    if (it.type & MFT_SEPARATOR) {
      RECT line{r.left + 1, (r.top + r.bottom) / 2 - 1, r.right - 1, (r.top + r.bottom) / 2 + 1};
      Edge(dc, line, EDGE_ETCHED, BF_TOP);
      continue;
    }
    if (it.type & MFT_OWNERDRAW) {
      // The menu's face is already under the item.
      if (hot) FillSys(dc, r, COLOR_HIGHLIGHT);
      DrawOwnerDrawn(g_track->owner, hm, it, dc, r, hot);
      if (it.sub) DrawArrow(dc, r.right - 10, (r.top + r.bottom) / 2, GetSysColor(hot ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
      continue;
    }
    COLORREF fg = GetSysColor(hot ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT);
    Fill(dc, r, GetSysColor(hot ? COLOR_HIGHLIGHT : COLOR_MENU));
    int cy = (r.top + r.bottom) / 2;
    if (it.state & MFS_CHECKED) DrawCheck(dc, r.left + 4, cy, gray ? GetSysColor(COLOR_GRAYTEXT) : fg, (it.type & MFT_RADIOCHECK) != 0);
    if (it.type & MFT_BITMAP) {
      HDC mem = CreateCompatibleDC(dc);
      HGDIOBJ ob = SelectObject(mem, it.bmp);
      BITMAP bm{};
      GetObject(it.bmp, sizeof bm, &bm);
      BitBlt(dc, r.left + kCheckW, r.top, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
      SelectObject(mem, ob);
      DeleteDC(mem);
    } else {
      SelectObject(dc, (it.state & MFS_DEFAULT) ? g_track->bold : g_track->font);
      std::string label = it.text;
      size_t tab = label.find('\t');
      std::string left = label.substr(0, tab);
      std::string right = tab == std::string::npos ? std::string() : label.substr(tab + 1);
      RECT tr{r.left + kCheckW + 2, r.top, r.right - kArrowW, r.bottom};
      UINT dt = DT_LEFT | DT_VCENTER | DT_SINGLELINE;
      auto draw = [&](COLORREF c, int dx) {
        RECT a = tr;
        OffsetRect(&a, dx, dx);
        Text(dc, left, a, dt, c);
        if (!right.empty()) Text(dc, right, a, DT_RIGHT | DT_VCENTER | DT_SINGLELINE, c);
      };
      if (gray && !hot) {
        draw(GetSysColor(COLOR_3DHILIGHT), 1);
        draw(GetSysColor(COLOR_GRAYTEXT), 0);
      } else {
        draw(gray ? GetSysColor(COLOR_GRAYTEXT) : fg, 0);
      }
    }
    if (it.sub) DrawArrow(dc, r.right - 10, cy, gray ? GetSysColor(COLOR_GRAYTEXT) : fg);
  }
}

LRESULT CALLBACK PopupProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  switch (m) {
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      HMENU hm = (HMENU)GetWindowLongPtrA(h, 0);
      Menu* mn = M(hm);
      if (mn && g_track) {
        HGDIOBJ of = SelectObject(dc, g_track->font);
        PaintPopup(hm, mn, h, dc);
        SelectObject(dc, of);
      }
      EndPaint(h, &ps);
      return 0;
    }
    case WM_CANCELMODE:
      if (g_track) {
        g_track->done = true;
        g_track->chosen = 0;
      }
      return 0;
  }
  return DefWindowProcA(h, m, wp, lp);
}

void EnsurePopupClass() {
  // A guard's check after the first (a once flag's call goes through the C
  // library and its thread storage at every popup).
  static const bool registered = (RegisterControlClass("#32768", PopupProc, CS_SAVEBITS), true);
  (void)registered;
}

int Depth(HMENU hm) {
  for (size_t i = 0; i < g_track->open.size(); ++i)
    if (g_track->open[i] == hm) return (int)i;
  return -1;
}

void Select(HMENU hm, int index) {
  Menu* m = M(hm);
  if (!m || m->hot == index) return;
  m->hot = index;
  if (m->wnd) InvalidateRect(m->wnd, nullptr, TRUE);
  if (!Notifies()) return;
  if (index < 0) return;
  const Item& it = m->items[index];
  UINT flags = (it.state & (MF_GRAYED | MF_DISABLED | MF_CHECKED)) | MF_HILITE | (it.sub ? MF_POPUP : 0) |
               (it.type & (MF_OWNERDRAW | MF_SEPARATOR | MF_BITMAP)) | (g_track->armed ? MF_MOUSESELECT : 0) |
               (g_track->sysMenu && g_track->open.front() == g_track->sysMenu ? MF_SYSMENU : 0);
  UINT idOrPos = it.sub ? (UINT)index : it.id;
  SendMessageA(g_track->owner, WM_MENUSELECT, MAKEWPARAM(idOrPos, flags), (LPARAM)hm);
}

void ClosePopup(HMENU hm) {
  Menu* m = M(hm);
  if (!m) return;
  if (m->wnd) {
    HWND w = m->wnd;
    m->wnd = nullptr;
    DestroyWindow(w);
  }
  m->hot = -1;
  if (Notifies()) SendMessageA(g_track->owner, WM_UNINITMENUPOPUP, (WPARAM)hm, 0);
}

// Closes the open popups deeper than depth.
void CloseAbove(int depth) {
  while ((int)g_track->open.size() > depth + 1) {
    HMENU hm = g_track->open.back();
    g_track->open.pop_back();
    ClosePopup(hm);
  }
}

// Shows a popup at a screen point with the alignment flags, kept on the
// monitor and outside the exclusion rectangle.
// The system menu follows the window's state each time it opens: Restore,
// Move, Size, Minimize and Maximize as they apply now; Close grays with
// CS_NOCLOSE (a program's own graying stays).
void InitSysMenuPopup(HWND hwnd, HMENU hm) {
  DWORD style = (DWORD)GetWindowLongA(hwnd, GWL_STYLE);
  auto set = [&](UINT id, bool gray) { EnableMenuItem(hm, id, MF_BYCOMMAND | (gray ? MF_GRAYED : MF_ENABLED)); };
  set(SC_RESTORE, !(style & (WS_MAXIMIZE | WS_MINIMIZE)));
  set(SC_MOVE, (style & WS_MAXIMIZE) != 0);
  set(SC_SIZE, !(style & WS_THICKFRAME) || (style & (WS_MAXIMIZE | WS_MINIMIZE)));
  set(SC_MINIMIZE, !(style & WS_MINIMIZEBOX) || (style & WS_MINIMIZE));
  set(SC_MAXIMIZE, !(style & WS_MAXIMIZEBOX) || (style & WS_MAXIMIZE));
  if (GetClassLongA(hwnd, GCL_STYLE) & CS_NOCLOSE) EnableMenuItem(hm, SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
}

bool ShowPopup(HMENU hm, int x, int y, UINT flags, const RECT* exclude, int pos, bool sys) {
  Menu* m = M(hm);
  if (!m) return false;
  if (sys) InitSysMenuPopup(g_track->owner, hm);
  if (Notifies()) SendMessageA(g_track->owner, WM_INITMENUPOPUP, (WPARAM)hm, MAKELPARAM(pos, sys ? 1 : 0));
  m = M(hm);
  if (!m || g_track->done) return false;
  SIZE sz = Measure(hm, m, g_track->owner);
  if (flags & TPM_CENTERALIGN) x -= sz.cx / 2;
  else if (flags & TPM_RIGHTALIGN) x -= sz.cx;
  if (flags & TPM_VCENTERALIGN) y -= sz.cy / 2;
  else if (flags & TPM_BOTTOMALIGN) y -= sz.cy;
  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  POINT at{x, y};
  GetMonitorInfoA(MonitorFromPoint(at, MONITOR_DEFAULTTONEAREST), &mi);
  RECT work = mi.rcWork;
  if (x + sz.cx > work.right) x = (flags & TPM_RIGHTALIGN) ? x : x - sz.cx;
  if (y + sz.cy > work.bottom) y = y - sz.cy;
  x = std::max<int>(work.left, std::min<int>(x, work.right - sz.cx));
  y = std::max<int>(work.top, std::min<int>(y, work.bottom - sz.cy));
  if (exclude) {
    RECT pr{x, y, x + sz.cx, y + sz.cy}, overlap;
    if (IntersectRect(&overlap, &pr, exclude)) {
      if (flags & TPM_VERTICAL) {
        y = (exclude->bottom + sz.cy <= work.bottom) ? exclude->bottom : exclude->top - sz.cy;
      } else {
        x = (exclude->right + sz.cx <= work.right) ? exclude->right : exclude->left - sz.cx;
      }
    }
  }
  EnsurePopupClass();
  HWND w = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE, "#32768", "", WS_POPUP, x, y, sz.cx,
                           sz.cy, g_track->owner, nullptr, nullptr, nullptr);
  if (!w) return false;
  SetWindowLongPtrA(w, 0, (LONG_PTR)hm);
  m->wnd = w;
  m->hot = -1;
  g_track->open.push_back(hm);
  SetWindowPos(w, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  UpdateWindow(w);
  return true;
}

void OpenSub(HMENU hm, int index, bool selectFirst) {
  Menu* m = M(hm);
  if (!m || index < 0 || index >= (int)m->items.size()) return;
  Item& it = m->items[index];
  if (!it.sub || (it.state & (MF_GRAYED | MF_DISABLED))) return;
  int d = Depth(hm);
  if (d + 1 < (int)g_track->open.size() && g_track->open[d + 1] == it.sub) return;  // already open
  CloseAbove(d);
  RECT r = m->rects[index];
  POINT tl{r.right, r.top - 3};
  ClientToScreen(m->wnd, &tl);
  RECT item = r;
  MapWindowPoints(m->wnd, nullptr, (POINT*)&item, 2);
  RECT ex{item.left, -100000, item.right, 100000};
  if (!ShowPopup(it.sub, tl.x, tl.y, 0, &ex, index, false)) return;
  if (selectFirst) {
    Menu* s = M(it.sub);
    for (size_t k = 0; s && k < s->items.size(); ++k)
      if (!(s->items[k].type & MFT_SEPARATOR)) {
        Select(it.sub, (int)k);
        break;
      }
  }
}

// The open popup and item under a screen point; false outside every popup.
bool HitMenu(POINT screen, HMENU* hm, int* index) {
  for (int d = (int)g_track->open.size() - 1; d >= 0; --d) {
    Menu* m = M(g_track->open[d]);
    if (!m || !m->wnd) continue;
    RECT wr;
    GetWindowRect(m->wnd, &wr);
    if (!PtInRect(&wr, screen)) continue;
    *hm = g_track->open[d];
    *index = -1;
    POINT c = screen;
    ScreenToClient(m->wnd, &c);
    for (size_t i = 0; i < m->rects.size(); ++i)
      if (PtInRect(&m->rects[i], c)) *index = (int)i;
    return true;
  }
  return false;
}

int Step(Menu* m, int from, int dir) {
  int n = (int)m->items.size();
  if (!n) return -1;
  int i = from;
  for (int k = 0; k < n; ++k) {
    i = (i + dir + n) % n;
    if (from < 0 && dir > 0 && k == 0) i = 0;
    if (from < 0 && dir < 0 && k == 0) i = n - 1;
    if (!(m->items[i].type & MFT_SEPARATOR)) return i;
  }
  return -1;
}

void Choose(HMENU hm, int index) {
  Menu* m = M(hm);
  if (!m || index < 0 || index >= (int)m->items.size()) return;
  const Item& it = m->items[index];
  if (it.type & MFT_SEPARATOR) return;
  if (it.sub) {
    OpenSub(hm, index, true);
    return;
  }
  if (it.state & (MF_GRAYED | MF_DISABLED)) return;
  g_track->chosen = it.id;
  g_track->sysChosen = g_track->sysMenu && !g_track->open.empty() && g_track->open.front() == g_track->sysMenu;
  g_track->done = true;
}

// ---- menu-bar mode ----
void RepaintBar() {
  if (!g_track->bar || !GetMenu(g_track->bar)) return;
  HDC dc = GetWindowDC(g_track->bar);
  if (!dc) return;
  veluser::PaintMenuBar(g_track->bar, dc);
  ReleaseDC(g_track->bar, dc);
}

// The bar entry under a screen point, -1 when none.
int BarEntryAt(POINT screen) {
  for (size_t e = 0; e < g_track->entries.size(); ++e)
    if (PtInRect(&g_track->entries[e].rc, screen)) return (int)e;
  return -1;
}

void SelectFirst(HMENU hm) {
  Menu* s = M(hm);
  int first = s ? Step(s, -1, 1) : -1;
  if (first >= 0) Select(hm, first);
}

// Moves the bar's selection to entry e, opening its popup when asked.
void SwitchBar(int e, bool open, bool selectFirst) {
  Tracker& t = *g_track;
  if (e < 0 || e >= (int)t.entries.size()) return;
  bool isOpen = !t.open.empty();
  if (e == t.barHot && open == isOpen) return;
  CloseAbove(-1);
  Tracker::BarEntry en = t.entries[e];
  if (e != t.barHot) {
    t.barHot = e;
    bool sys = en.pos < 0;
    UINT state = 0;
    UINT idOrPos = (UINT)std::max(en.pos, 0);
    if (!sys) {
      Menu* bm = M(en.menu);
      if (bm && en.pos < (int)bm->items.size()) {
        const Item& it = bm->items[en.pos];
        state = (it.state & (MF_GRAYED | MF_DISABLED)) | (it.type & (MF_OWNERDRAW | MF_BITMAP));
        if (!it.sub) idOrPos = it.id;
      }
    }
    UINT flags = state | MF_HILITE | (en.sub ? MF_POPUP : 0) | (sys ? MF_SYSMENU : 0) | (t.armed ? MF_MOUSESELECT : 0);
    SendMessageA(t.owner, WM_MENUSELECT, MAKEWPARAM(idOrPos, flags), (LPARAM)en.menu);
  }
  RepaintBar();
  if (!open || !en.sub || t.done) return;
  Menu* bm = en.pos >= 0 ? M(en.menu) : nullptr;
  if (bm && en.pos < (int)bm->items.size() && (bm->items[en.pos].state & (MF_GRAYED | MF_DISABLED))) return;
  if (!ShowPopup(en.sub, en.rc.left, en.rc.bottom, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_VERTICAL, &en.rc,
                 std::max(en.pos, 0), en.pos < 0))
    return;
  RepaintBar();
  if (selectFirst) SelectFirst(en.sub);
}

int NextEntry(int from, int dir) {
  int n = (int)g_track->entries.size();
  return n ? ((from < 0 ? 0 : from) + dir + n) % n : -1;
}

// Keys while the bar itself has the selection, or that move along the bar.
bool BarKey(UINT vk) {
  Tracker& t = *g_track;
  int depth = (int)t.open.size() - 1;
  HMENU hm = depth >= 0 ? t.open.back() : nullptr;
  Menu* m = hm ? M(hm) : nullptr;
  switch (vk) {
    case VK_LEFT:
      if (depth > 0) return false;  // closes the submenu
      SwitchBar(NextEntry(t.barHot, -1), depth >= 0, true);
      return true;
    case VK_RIGHT:
      if (m && m->hot >= 0 && m->items[m->hot].sub && !(m->items[m->hot].state & (MF_GRAYED | MF_DISABLED)))
        return false;  // opens the submenu
      SwitchBar(NextEntry(t.barHot, 1), depth >= 0, true);
      return true;
    case VK_ESCAPE:
      if (depth == 0) {
        CloseAbove(-1);  // back to the bar itself
        RepaintBar();
        return true;
      }
      return depth > 0 ? false : (t.done = true);
    case VK_UP:
    case VK_DOWN:
    case VK_RETURN:
      if (depth >= 0) return false;
      if (t.barHot >= 0 && !t.entries[t.barHot].sub && vk == VK_RETURN) {
        Menu* bm = M(t.entries[t.barHot].menu);
        int pos = t.entries[t.barHot].pos;
        if (bm && pos >= 0 && pos < (int)bm->items.size() && !(bm->items[pos].state & (MF_GRAYED | MF_DISABLED))) {
          t.chosen = bm->items[pos].id;
          t.done = true;
        }
        return true;
      }
      SwitchBar(t.barHot, true, true);
      return true;
  }
  return depth < 0 && (vk == VK_MENU || vk == VK_F10 ? (t.done = true) : true);
}

// A character while the bar has the selection: the bar item with that mnemonic.
void BarChar(UINT ch) {
  Tracker& t = *g_track;
  char want = (char)toupper((int)(ch & 0xFF));
  for (size_t e = 0; e < t.entries.size(); ++e) {
    const Tracker::BarEntry& en = t.entries[e];
    Menu* bm = en.pos >= 0 ? M(en.menu) : nullptr;
    if (!bm || en.pos >= (int)bm->items.size()) continue;
    const Item& it = bm->items[en.pos];
    if (it.type & (MFT_SEPARATOR | MFT_OWNERDRAW | MFT_BITMAP)) continue;
    char mn;
    StripMnemonic(it.text, &mn);
    if (!mn || mn != want) continue;
    if (it.sub) {
      SwitchBar((int)e, true, true);
    } else if (!(it.state & (MF_GRAYED | MF_DISABLED))) {
      SwitchBar((int)e, false, false);
      t.chosen = it.id;
      t.done = true;
    }
    return;
  }
  LRESULT r = SendMessageA(t.owner, WM_MENUCHAR, MAKEWPARAM(ch, 0), (LPARAM)t.barMenu);
  int found = -1;  // the bar entry of the item the answer names
  for (size_t e = 0; e < t.entries.size(); ++e)
    if (t.entries[e].pos >= 0 && t.entries[e].pos == (int)LOWORD(r)) found = (int)e;
  switch (HIWORD(r)) {
    case MNC_CLOSE: t.done = true; break;
    case MNC_SELECT:
      if (found >= 0) SwitchBar(found, false, false);
      break;
    case MNC_EXECUTE:
      if (found >= 0 && t.entries[found].sub)
        SwitchBar(found, true, true);
      else if (found >= 0) {
        Menu* bm = M(t.barMenu);
        bool can = bm && LOWORD(r) < bm->items.size() && !(bm->items[LOWORD(r)].state & (MF_GRAYED | MF_DISABLED));
        UINT id = can ? bm->items[LOWORD(r)].id : 0;
        SwitchBar(found, false, false);
        if (can) {
          t.chosen = id;
          t.done = true;
        }
      }
      break;
    default: MessageBeep(0);
  }
}

// The mouse outside every open popup while the bar is tracked.
void BarMouse(const MSG& msg, POINT pt) {
  Tracker& t = *g_track;
  int e = BarEntryAt(pt);
  bool isOpen = !t.open.empty();
  switch (msg.message) {
    case WM_MOUSEMOVE:
      if (e >= 0 && e != t.barHot) SwitchBar(e, isOpen, false);
      return;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (e < 0) {
        t.done = true;  // a click outside closes the menu
        return;
      }
      if (e == t.barHot && isOpen) {
        // A second click on an open title closes it; on the caption icon in
        // double-click time it closes the window.
        UINT close = GetMenuState(t.sysMenu, SC_CLOSE, MF_BYCOMMAND);
        if (t.entries[e].pos < 0 && t.sysOpenedAt && GetTickCount() - t.sysOpenedAt <= GetDoubleClickTime() &&
            close != (UINT)-1 && !(close & (MF_GRAYED | MF_DISABLED))) {
          t.chosen = SC_CLOSE;
          t.sysChosen = true;
        }
        t.done = true;
        return;
      }
      t.armed = true;
      SwitchBar(e, true, false);
      return;
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      if (e < 0) t.done = true;
      return;
    case WM_LBUTTONUP:
      if (e < 0 || e != t.barHot || isOpen) return;
      if (t.entries[e].pos >= 0 && !t.entries[e].sub) {
        // a command item right on the bar
        Menu* bm = M(t.entries[e].menu);
        if (bm && t.entries[e].pos < (int)bm->items.size() &&
            !(bm->items[t.entries[e].pos].state & (MF_GRAYED | MF_DISABLED))) {
          t.chosen = bm->items[t.entries[e].pos].id;
          t.done = true;
        }
      }
      return;
  }
}

void Key(UINT vk) {
  if (g_track->bar && BarKey(vk)) return;
  if (g_track->open.empty()) return;
  HMENU hm = g_track->open.back();
  Menu* m = M(hm);
  if (!m) return;
  int depth = (int)g_track->open.size() - 1;
  switch (vk) {
    case VK_UP: Select(hm, Step(m, m->hot, -1)); break;
    case VK_DOWN: Select(hm, Step(m, m->hot, 1)); break;
    case VK_HOME: Select(hm, Step(m, -1, 1)); break;
    case VK_END: Select(hm, Step(m, -1, -1)); break;
    case VK_RIGHT:
      if (m->hot >= 0 && m->items[m->hot].sub) OpenSub(hm, m->hot, true);
      break;
    case VK_LEFT:
      if (depth > 0) CloseAbove(depth - 1);
      break;
    case VK_RETURN:
      if (m->hot >= 0) Choose(hm, m->hot);
      break;
    case VK_ESCAPE:
      if (depth > 0) CloseAbove(depth - 1);
      else g_track->done = true;
      break;
    case VK_MENU:
    case VK_F10:
      g_track->done = true;
      break;
  }
}

void Char(UINT ch) {
  if ((ch & 0xFF) < 32) return;  // Enter, Escape and Tab came as keys already
  if (g_track->bar && g_track->open.empty()) {
    BarChar(ch);
    return;
  }
  HMENU hm = g_track->open.back();
  Menu* m = M(hm);
  if (!m) return;
  char want = (char)toupper((int)(ch & 0xFF));
  std::vector<int> hits;
  for (size_t i = 0; i < m->items.size(); ++i) {
    const Item& it = m->items[i];
    if (it.type & (MFT_SEPARATOR | MFT_OWNERDRAW | MFT_BITMAP)) continue;
    char mn;
    StripMnemonic(it.text, &mn);
    if (mn && mn == want) hits.push_back((int)i);
  }
  if (hits.size() == 1) {
    Select(hm, hits[0]);
    Choose(hm, hits[0]);
    return;
  }
  if (hits.size() > 1) {
    auto next = std::upper_bound(hits.begin(), hits.end(), m->hot);
    Select(hm, next == hits.end() ? hits.front() : *next);
    return;
  }
  LRESULT r = SendMessageA(g_track->owner, WM_MENUCHAR, MAKEWPARAM(ch, MF_POPUP), (LPARAM)hm);
  m = M(hm);
  if (!m) return;
  int idx = LOWORD(r);
  switch (HIWORD(r)) {
    case MNC_EXECUTE:
      if (idx < (int)m->items.size()) {
        Select(hm, idx);
        Choose(hm, idx);
      }
      break;
    case MNC_SELECT:
      if (idx < (int)m->items.size()) Select(hm, idx);
      break;
    case MNC_CLOSE:
      g_track->done = true;
      break;
    default:
      MessageBeep(0);
  }
}

void Mouse(const MSG& msg) {
  POINT pt{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
  if (msg.hwnd) ClientToScreen(msg.hwnd, &pt);
  bool right = (g_track->flags & TPM_RIGHTBUTTON) != 0;
  HMENU hm = nullptr;
  int index = -1;
  bool inside = HitMenu(pt, &hm, &index);
  if (g_track->bar && !inside) {
    BarMouse(msg, pt);
    return;
  }
  switch (msg.message) {
    case WM_MOUSEMOVE:
      if (!inside) return;
      g_track->armed = true;
      if (index >= 0 && (M(hm)->items[index].type & MFT_SEPARATOR)) index = -1;
      CloseAbove(std::max(Depth(hm), 0) + (index >= 0 && M(hm)->items[index].sub ? 1 : 0));
      Select(hm, index);
      if (index >= 0) OpenSub(hm, index, false);
      return;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
      if (!inside) {
        g_track->done = true;  // a click outside closes the menu
        return;
      }
      g_track->armed = true;
      if (index >= 0) {
        Select(hm, index);
        OpenSub(hm, index, false);
      }
      return;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
      if (msg.message == WM_RBUTTONUP && !right) return;
      if (!inside || index < 0 || !g_track->armed) return;
      if (!M(hm)->items[index].sub) Choose(hm, index);
      return;
  }
}

// The modal loop of a tracked menu: runs until a choice, Escape, a click
// outside, EndMenu, or the capture is taken away.
void RunLoop(Tracker& t, HWND captureWnd) {
  // The menu ends when its window or top popup is destroyed under it, or the capture is taken away.
  auto lost = [&] {
    HMENU top = t.open.empty() ? nullptr : t.open.front();
    if (t.bar ? !IsWindow(t.bar) : (!top || !M(top) || !M(top)->wnd)) t.done = true;
    if (!t.done && captureWnd && GetCapture() != captureWnd) t.done = true;
  };
  while (!t.done) {
    MSG msg;
    if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (g_idleHook) g_idleHook();
      lost();
      if (t.done) break;
      if (PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) continue;
      WaitMessage();
      continue;
    }
    if (msg.message == WM_QUIT) {
      PostQuitMessage((int)msg.wParam);
      t.done = true;
      break;
    }
    if (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST && msg.hwnd) {
      msg.pt = POINT{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
      ClientToScreen(msg.hwnd, &msg.pt);
    }
    if (CallMsgFilterA(&msg, MSGF_MENU)) continue;  // a message-filter hook ate it
    if (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST) {
      Mouse(msg);
    } else if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) {
      Key((UINT)msg.wParam);
      TranslateMessage(&msg);
    } else if (msg.message == WM_CHAR || msg.message == WM_SYSCHAR) {
      Char((UINT)msg.wParam);
    } else if (msg.message == WM_KEYUP || msg.message == WM_SYSKEYUP) {
      // eaten by the menu
    } else {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    lost();
  }
}

}  // namespace

BOOL WINAPI TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND hwnd, LPTPMPARAMS params) {
  if (!M(menu)) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (g_track && !(flags & TPM_RECURSE)) {
    SetLastError(ERROR_POPUP_ALREADY_ACTIVE);
    return FALSE;
  }
  Tracker t;
  t.owner = hwnd;
  t.flags = flags;
  t.font = MenuFont(false);
  t.bold = MenuFont(true);
  Tracker* outer = g_track;
  g_track = &t;
  if (Notifies()) SendMessageA(hwnd, WM_ENTERMENULOOP, TRUE, 0);
  bool isSys = false;
  {
    std::lock_guard<velmora::RecursiveLock> g(Lock());
    for (auto& s : SysMenus())
      if (s.second == menu) isSys = true;
  }
  const RECT* ex = (params && params->cbSize >= sizeof(TPMPARAMS)) ? &params->rcExclude : nullptr;
  bool shown = !t.done && ShowPopup(menu, x, y, flags, ex, 0, isSys);
  HWND captureWnd = shown ? M(menu)->wnd : nullptr;
  if (captureWnd) SetCapture(captureWnd);
  if (shown) RunLoop(t, captureWnd);
  if (GetCapture() == captureWnd && captureWnd) ReleaseCapture();
  CloseAbove(-1);
  if (Notifies()) {
    SendMessageA(hwnd, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
    SendMessageA(hwnd, WM_EXITMENULOOP, TRUE, 0);
  }
  UINT chosen = t.chosen;
  g_track = outer;
  if (flags & TPM_RETURNCMD) return (BOOL)chosen;
  if (chosen && !(flags & TPM_NONOTIFY))
    PostMessageA(hwnd, isSys ? WM_SYSCOMMAND : WM_COMMAND, isSys ? chosen : MAKEWPARAM(chosen, 0), 0);
  return TRUE;
}

BOOL WINAPI TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND hwnd, const RECT* rect) {
  (void)reserved;
  (void)rect;  // ignored, as on Windows
  return TrackPopupMenuEx(menu, flags, x, y, hwnd, nullptr);
}

// ---- the menu bar in the frame ------------------------------------------------------
namespace {

constexpr int kBarPad = 6;  // each side of a bar item's text

int BarItemWidth(HWND hwnd, HDC dc, Item& it) {
  if (it.type & MFT_SEPARATOR) return 0;
  if (it.type & MFT_OWNERDRAW) {
    MeasureOwnerDrawn(hwnd, it, GetSystemMetrics(SM_CYMENU));
    return it.w;
  }
  if (it.type & MFT_BITMAP) {
    BITMAP bm{};
    return it.bmp && GetObject(it.bmp, sizeof bm, &bm) ? bm.bmWidth + 4 : 0;
  }
  std::string label = StripMnemonic(it.text, nullptr);
  label = label.substr(0, label.find('\t'));
  SIZE ext{};
  GetTextExtentPoint32(dc, label.c_str(), (int)label.size(), &ext);
  return ext.cx + 2 * kBarPad;
}

// Lays the bar's items out in rows `width` wide (a row breaks where the next
// item does not fit or at MFT_MENUBREAK; MFT_RIGHTJUSTIFY moves an item and
// the rest of its row to the right end). Rectangles are relative to the bar.
int LayoutBar(HWND hwnd, HMENU hm, int width) {
  Menu* m = M(hm);
  if (!m) return 0;
  int rowH = GetSystemMetrics(SM_CYMENU);
  HDC dc = CreateCompatibleDC(nullptr);  // measuring only: no need to compose the screen
  HFONT font = MenuFont(false);
  HGDIOBJ of = SelectObject(dc, font);
  m->rects.assign(m->items.size(), RECT{});
  int x = 0, y = 0;
  size_t rowStart = 0;
  auto justify = [&](size_t end) {
    for (size_t k = rowStart; k < end; ++k) {
      if (!(m->items[k].type & MFT_RIGHTJUSTIFY)) continue;
      int shift = width - m->rects[end - 1].right;
      for (size_t j = k; j < end && shift > 0; ++j) OffsetRect(&m->rects[j], shift, 0);
      break;
    }
  };
  for (size_t i = 0; i < m->items.size(); ++i) {
    int w = BarItemWidth(hwnd, dc, m->items[i]);
    m = M(hm);  // WM_MEASUREITEM may have changed the menu
    if (!m || i >= m->items.size()) break;
    if (x > 0 && (x + w > width || (m->items[i].type & (MFT_MENUBREAK | MFT_MENUBARBREAK)))) {
      justify(i);
      rowStart = i;
      x = 0;
      y += rowH;
    }
    m->rects[i] = RECT{x, y, x + w, y + rowH};
    x += w;
  }
  if (m && !m->items.empty()) justify(m->items.size());
  SelectObject(dc, of);
  DeleteDC(dc);
  return y + rowH;
}

HWND FrameOf(HWND hwnd) {
  while (hwnd && (GetWindowLongA(hwnd, GWL_STYLE) & (WS_CHILD | WS_POPUP)) == WS_CHILD) hwnd = GetParent(hwnd);
  return hwnd;
}

}  // namespace

namespace veluser {

int MenuBarHeight(HWND hwnd, int width) {
  if (GetWindowLongA(hwnd, GWL_STYLE) & WS_CHILD) return 0;
  HMENU hm = GetMenu(hwnd);
  return hm ? LayoutBar(hwnd, hm, width) : 0;
}

bool MenuBarRect(HWND hwnd, RECT* bar) {
  if (!GetMenu(hwnd)) return false;
  Guard g(UserLock());
  Window* w = W(hwnd);
  if (!w || (w->style & (WS_CHILD | WS_MINIMIZE))) return false;
  RECT b;
  NcMetrics(w->style, w->exstyle, b);
  int width = w->wr.right - w->wr.left, top = w->cr.top - w->wr.top;
  *bar = RECT{b.left, b.top, width - b.right, top};
  return bar->bottom > bar->top && bar->right > bar->left;
}

void PaintMenuBar(HWND hwnd, HDC dc) {
  RECT bar;
  HMENU hm = GetMenu(hwnd);
  if (!hm || !MenuBarRect(hwnd, &bar)) return;
  LayoutBar(hwnd, hm, bar.right - bar.left);
  Menu* m = M(hm);
  if (!m) return;
  int saved = SaveDC(dc);
  IntersectClipRect(dc, bar.left, bar.top, bar.right, bar.bottom);
  FillSys(dc, bar, COLOR_MENU);
  HFONT font = MenuFont(false);
  HGDIOBJ of = SelectObject(dc, font);
  int hot = -1;
  bool open = false;
  if (g_track && g_track->bar == hwnd && g_track->barHot >= 0 && g_track->barMenu == hm) {
    hot = g_track->entries[g_track->barHot].pos;
    open = !g_track->open.empty();
  }
  for (size_t i = 0; i < m->items.size() && i < m->rects.size(); ++i) {
    const Item& it = m->items[i];
    if (it.type & MFT_SEPARATOR) continue;
    RECT r = m->rects[i];
    OffsetRect(&r, bar.left, bar.top);
    bool sel = (int)i == hot;
    bool gray = (it.state & (MF_GRAYED | MF_DISABLED)) != 0;
    if (it.type & MFT_OWNERDRAW) {
      DrawOwnerDrawn(hwnd, hm, it, dc, r, sel);
      m = M(hm);
      if (!m) break;
      continue;
    }
    // Classic look: the open title is pressed in, a title chosen from the keyboard stands out.
    if (sel) Edge(dc, r, open ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
    if (sel && open) OffsetRect(&r, 1, 1);
    if (it.type & MFT_BITMAP) {
      BITMAP bm{};
      if (it.bmp && GetObject(it.bmp, sizeof bm, &bm)) {
        HDC mem = CreateCompatibleDC(dc);
        HGDIOBJ ob = SelectObject(mem, it.bmp);
        BitBlt(dc, r.left + 2, (r.top + r.bottom - bm.bmHeight) / 2, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
        SelectObject(mem, ob);
        DeleteDC(mem);
      }
      continue;
    }
    std::string label = it.text.substr(0, it.text.find('\t'));
    UINT dt = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
    if (gray) {
      RECT sh = r;
      OffsetRect(&sh, 1, 1);
      Text(dc, label, sh, dt, GetSysColor(COLOR_3DHILIGHT));
      Text(dc, label, r, dt, GetSysColor(COLOR_GRAYTEXT));
    } else {
      Text(dc, label, r, dt, GetSysColor(COLOR_MENUTEXT));
    }
  }
  SelectObject(dc, of);
  RestoreDC(dc, saved);
}

int MenuBarItemFromPoint(HWND hwnd, POINT screen) {
  RECT bar;
  HMENU hm = GetMenu(hwnd);
  if (!hm || !MenuBarRect(hwnd, &bar)) return -1;
  RECT wr;
  GetWindowRect(hwnd, &wr);
  POINT p{screen.x - wr.left - bar.left, screen.y - wr.top - bar.top};
  if (!PtInRect(&bar, POINT{screen.x - wr.left, screen.y - wr.top})) return -1;
  LayoutBar(hwnd, hm, bar.right - bar.left);
  Menu* m = M(hm);
  for (size_t i = 0; m && i < m->rects.size(); ++i)
    if (PtInRect(&m->rects[i], p) && !(m->items[i].type & MFT_SEPARATOR)) return (int)i;
  return -1;
}

void TrackFrameMenu(HWND hwnd, int hit, POINT screen, UINT ch) {
  if (g_track) return;
  hwnd = FrameOf(hwnd);
  if (!hwnd || !IsWindowEnabled(hwnd)) return;
  DWORD style = (DWORD)GetWindowLongA(hwnd, GWL_STYLE);
  HMENU bar = GetMenu(hwnd);
  HMENU sys = (style & WS_SYSMENU) ? GetSystemMenu(hwnd, FALSE) : nullptr;
  Tracker t;
  t.owner = t.bar = hwnd;
  t.barMenu = bar;
  t.sysMenu = sys;
  if (sys) t.entries.push_back(Tracker::BarEntry{sys, -1, sys, SysMenuIconRect(hwnd)});
  RECT br, wr;
  GetWindowRect(hwnd, &wr);
  int firstBar = (int)t.entries.size();
  if (bar && MenuBarRect(hwnd, &br)) {
    LayoutBar(hwnd, bar, br.right - br.left);
    Menu* m = M(bar);
    for (size_t i = 0; m && i < m->items.size(); ++i) {
      if (m->items[i].type & MFT_SEPARATOR) continue;
      RECT r = m->rects[i];
      OffsetRect(&r, wr.left + br.left, wr.top + br.top);
      t.entries.push_back(Tracker::BarEntry{bar, (int)i, m->items[i].sub, r});
    }
  }
  // Where the tracking starts, and whether a popup opens at once.
  int start = -1;
  bool open = false, first = false;
  if (hit == HTSYSMENU || (hit == 0 && ch == ' ') || (hit == 0 && ch == 0 && firstBar == (int)t.entries.size())) {
    if (sys) start = 0;
    open = hit == HTSYSMENU || ch == ' ';
    first = hit == 0;
  } else if (hit == HTMENU) {
    for (size_t e = firstBar; e < t.entries.size(); ++e)
      if (PtInRect(&t.entries[e].rc, screen)) start = (int)e;
    open = true;
  } else if (ch == 0) {
    start = firstBar;
  } else {
    // Alt+mnemonic: the bar item, found below once the loop runs.
    start = firstBar < (int)t.entries.size() ? firstBar : -1;
  }
  if (start < 0) {
    if (ch && ch != ' ') MessageBeep(0);
    return;
  }
  t.flags = 0;
  t.font = MenuFont(false);
  t.bold = MenuFont(true);
  t.armed = hit != 0;
  g_track = &t;
  SendMessageA(hwnd, WM_ENTERMENULOOP, FALSE, 0);
  SendMessageA(hwnd, WM_INITMENU, (WPARAM)(t.entries[start].pos < 0 ? sys : bar), 0);
  if (IsWindow(hwnd) && !t.done) {
    SetCapture(hwnd);
    if (hit == HTSYSMENU) t.sysOpenedAt = GetTickCount();
    if (ch && ch != ' ') {
      t.barHot = -1;
      BarChar(ch);  // opens the item with that mnemonic, or beeps
      if (t.barHot < 0) t.done = true;
    } else {
      SwitchBar(start, open, first);
    }
    if (!t.done) RunLoop(t, hwnd);
  }
  if (GetCapture() == hwnd) ReleaseCapture();
  CloseAbove(-1);
  t.barHot = -1;
  RepaintBar();
  SendMessageA(hwnd, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
  SendMessageA(hwnd, WM_EXITMENULOOP, FALSE, 0);
  g_track = nullptr;
  if (t.chosen && IsWindow(hwnd))
    PostMessageA(hwnd, t.sysChosen ? WM_SYSCOMMAND : WM_COMMAND, t.sysChosen ? t.chosen : MAKEWPARAM(t.chosen, 0), 0);
}

// A window going away takes its menu bar with it.
void MenuWindowGone(HWND hwnd) {
  HMENU bar = nullptr;
  {
    std::lock_guard<velmora::RecursiveLock> g(Lock());
    auto it = Bars().find(hwnd);
    if (it != Bars().end()) {
      bar = it->second;
      Bars().erase(it);
    }
  }
  if (bar) DestroyMenu(bar);
}

}  // namespace veluser

BOOL WINAPI EndMenu() {
  if (!g_track) return FALSE;
  g_track->done = true;
  PostMessageA(g_track->owner, WM_NULL, 0, 0);  // wake the loop
  return TRUE;
}

BOOL WINAPI GetMenuItemRect(HWND hwnd, HMENU menu, UINT item, LPRECT rect) {
  Menu* m = M(menu);
  if (!m || !rect) return FALSE;
  RECT bar;
  if (hwnd && menu == GetMenu(hwnd) && veluser::MenuBarRect(hwnd, &bar)) {
    LayoutBar(hwnd, menu, bar.right - bar.left);
    m = M(menu);
    if (!m || item >= m->rects.size()) return FALSE;
    RECT wr;
    GetWindowRect(hwnd, &wr);
    *rect = m->rects[item];
    OffsetRect(rect, wr.left + bar.left, wr.top + bar.top);
    return TRUE;
  }
  if (!m->wnd || item >= m->rects.size()) return FALSE;
  *rect = m->rects[item];
  MapWindowPoints(m->wnd, nullptr, (POINT*)rect, 2);
  return TRUE;
}

int WINAPI MenuItemFromPoint(HWND hwnd, HMENU menu, POINT screen) {
  Menu* m = M(menu);
  if (!m) return -1;
  if (hwnd && menu == GetMenu(hwnd)) return veluser::MenuBarItemFromPoint(hwnd, screen);
  if (!m->wnd) return -1;
  POINT c = screen;
  ScreenToClient(m->wnd, &c);
  for (size_t i = 0; i < m->rects.size(); ++i)
    if (PtInRect(&m->rects[i], c)) return (int)i;
  return -1;
}

void PlatformTest_SetMenuIdleHook(std::function<void()> hook) { g_idleHook = std::move(hook); }

HWND PlatformTest_MenuPopupWindow(HMENU menu) {
  Menu* m = M(menu);
  return m ? m->wnd : nullptr;
}

// Owner-drawn menus with icons: a light face, the icon column on the left,
// a blue bar for the hot item; separators as an etched line.
#include "MenuXP.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <set>

#include "menu_widths.h"

namespace {

const int kItemHeight = 22;
const int kSeparatorHeight = 7;
const int kTextLeft = 26;

// Every live item, so that item data read back from a menu is only taken
// for one of ours.
std::mutex g_lock;
std::set<const CMenuXPItem*>& LiveItems() {
  static std::set<const CMenuXPItem*> items;
  return items;
}

bool IsLive(const CMenuXPItem* item) {
  std::lock_guard<std::mutex> g(g_lock);
  return item && LiveItems().count(item);
}

// The mnemonic of a menu text: the character after a single "&".
int Mnemonic(const CString& text) {
  for (int i = 0; i + 1 < text.GetLength(); ++i)
    if (text[i] == '&') {
      if (text[i + 1] == '&') {
        ++i;
        continue;
      }
      return (unsigned char)text[i + 1];
    }
  return 0;
}

// An item's text width in the default GUI font, the accelerator set off by
// four blanks, on a memory DC: the screen's DC would bring the screen's
// picture up to date first.
int TextWidth(const CString& itemText) {
  HDC dc = ::CreateCompatibleDC(NULL);
  HGDIOBJ old = ::SelectObject(dc, ::GetStockObject(DEFAULT_GUI_FONT));
  RECT r = {0, 0, 0, 0};
  CString text = itemText;
  text.Replace("\t", "    ");
  ::DrawText(dc, text, -1, &r, DT_SINGLELINE | DT_CALCRECT);
  ::SelectObject(dc, old);
  ::DeleteDC(dc);
  return r.right;
}

}  // namespace

CMenuXP::~CMenuXP() { DestroyMenu(); }

CMenuXPItem* CMenuXP::NewItem() {
  m_items.push_back(std::make_unique<CMenuXPItem>());
  std::lock_guard<std::mutex> g(g_lock);
  LiveItems().insert(m_items.back().get());
  return m_items.back().get();
}

BOOL CMenuXP::CreateMenu() {
  DestroyMenu();
  return CMenu::CreateMenu();
}

BOOL CMenuXP::CreatePopupMenu() {
  DestroyMenu();
  return CMenu::CreatePopupMenu();
}

BOOL CMenuXP::DestroyMenu() {
  // The submenus' handles go with this menu's handle.
  for (auto& s : m_subs) s->Detach();
  BOOL ok = CMenu::DestroyMenu();
  {
    std::lock_guard<std::mutex> g(g_lock);
    for (auto& i : m_items) LiveItems().erase(i.get());
  }
  m_items.clear();
  m_subs.clear();
  return ok;
}

BOOL CMenuXP::AppendODMenu(LPCTSTR lpszText, UINT nFlags, UINT nID, HICON hIcon, const ACCEL* pAccel) {
  if (!m_hMenu) return FALSE;
  CMenuXPItem* d = NewItem();
  d->strText = lpszText ? lpszText : "";
  CString accel = CAccelText(pAccel).Format();
  if (!accel.IsEmpty()) d->strText += "\t" + accel;
  d->nID = nID;
  d->hIcon = hIcon;
  return ::AppendMenu(m_hMenu, (nFlags & ~MF_STRING) | MF_OWNERDRAW, nID, (LPCTSTR)d);
}

BOOL CMenuXP::AppendSeparator() {
  if (!m_hMenu) return FALSE;
  CMenuXPItem* d = NewItem();
  d->bSeparator = TRUE;
  return ::AppendMenu(m_hMenu, MF_SEPARATOR | MF_OWNERDRAW, 0, (LPCTSTR)d);
}

BOOL CMenuXP::AppendODPopup(LPCTSTR lpszText, CMenuXP* pSub, HICON hIcon) {
  if (!m_hMenu || !pSub || !pSub->m_hMenu) return FALSE;
  m_subs.emplace_back(pSub);
  CMenuXPItem* d = NewItem();
  d->strText = lpszText ? lpszText : "";
  d->hIcon = hIcon;
  return ::AppendMenu(m_hMenu, MF_POPUP | MF_OWNERDRAW, (UINT_PTR)pSub->m_hMenu, (LPCTSTR)d);
}

CMenuXP* CMenuXP::GetSubMenuXP(int nPos) const {
  HMENU h = ::GetSubMenu(m_hMenu, nPos);
  for (auto& s : m_subs)
    if (s->m_hMenu == h) return s.get();
  return NULL;
}

const CMenuXPItem* CMenuXP::ItemOf(HMENU hMenu, int nPos) {
  MENUITEMINFO mii = {};
  mii.cbSize = sizeof mii;
  mii.fMask = MIIM_FTYPE | MIIM_DATA;
  if (!::GetMenuItemInfo(hMenu, (UINT)nPos, TRUE, &mii) || !(mii.fType & MFT_OWNERDRAW)) return NULL;
  auto* item = (const CMenuXPItem*)mii.dwItemData;
  return IsLive(item) ? item : NULL;
}

void CMenuXP::MeasureItem(LPMEASUREITEMSTRUCT lpMIS) {
  if (!lpMIS || lpMIS->CtlType != ODT_MENU) return;
  auto* d = (const CMenuXPItem*)lpMIS->itemData;
  if (!IsLive(d)) return;
  if (d->bSeparator) {
    lpMIS->itemHeight = kSeparatorHeight;
    lpMIS->itemWidth = 40;
    return;
  }
  lpMIS->itemHeight = kItemHeight;
  lpMIS->itemWidth = (UINT)(velmfc::MenuTextWidth(d->strText, TextWidth) + kTextLeft + 24);
}

void CMenuXP::DrawItem(LPDRAWITEMSTRUCT lpDIS) {
  if (!lpDIS || lpDIS->CtlType != ODT_MENU) return;
  auto* d = (const CMenuXPItem*)lpDIS->itemData;
  if (!IsLive(d)) return;
  HDC dc = lpDIS->hDC;
  RECT rc = lpDIS->rcItem;
  // Solid fills and thin lines through the DC's own brush and pen: no
  // object made and freed per item.
  HBRUSH dcBrush = (HBRUSH)::GetStockObject(DC_BRUSH);
  // The background right of the icon column, then the column: each pixel is
  // filled once (the column's edge maps to the same device column for both).
  COLORREF oldBrush = ::SetDCBrushColor(dc, RGB(246, 248, 252));
  RECT column = {rc.left, rc.top, rc.left + kTextLeft - 4, rc.bottom};
  if (rc.left <= column.right && column.right <= rc.right && rc.top <= rc.bottom) {
    const RECT rest = {column.right, rc.top, rc.right, rc.bottom};
    ::FillRect(dc, &rest, dcBrush);
  } else {
    ::FillRect(dc, &rc, dcBrush);
  }
  ::SetDCBrushColor(dc, RGB(226, 234, 245));
  ::FillRect(dc, &column, dcBrush);
  if (d->bSeparator) {
    int y = (rc.top + rc.bottom) / 2;
    COLORREF oldPen = ::SetDCPenColor(dc, RGB(190, 200, 215));
    HGDIOBJ old = ::SelectObject(dc, ::GetStockObject(DC_PEN));
    ::MoveToEx(dc, rc.left + kTextLeft, y, NULL);
    ::LineTo(dc, rc.right - 4, y);
    ::SelectObject(dc, old);
    ::SetDCPenColor(dc, oldPen);
    ::SetDCBrushColor(dc, oldBrush);
    return;
  }
  BOOL grey = (lpDIS->itemState & (ODS_GRAYED | ODS_DISABLED)) != 0;
  if ((lpDIS->itemState & ODS_SELECTED) && !grey) {
    RECT hot = {rc.left + 1, rc.top + 1, rc.right - 1, rc.bottom - 1};
    ::SetDCBrushColor(dc, RGB(182, 214, 244));
    ::FillRect(dc, &hot, dcBrush);
    ::SetDCBrushColor(dc, RGB(0x31, 0x6A, 0xC5));
    ::FrameRect(dc, &hot, dcBrush);
  }
  ::SetDCBrushColor(dc, oldBrush);
  if (d->hIcon) ::DrawIconEx(dc, rc.left + 3, (rc.top + rc.bottom - 16) / 2, d->hIcon, 16, 16, 0, NULL, DI_NORMAL);
  int mode = ::SetBkMode(dc, TRANSPARENT);
  COLORREF oldText = ::SetTextColor(dc, grey ? RGB(160, 160, 160) : RGB(20, 30, 50));
  HGDIOBJ oldFont = ::SelectObject(dc, ::GetStockObject(DEFAULT_GUI_FONT));
  RECT tr = {rc.left + kTextLeft, rc.top, rc.right - 8, rc.bottom};
  // The text, and the accelerator after a tab set at the right: an item
  // without one is drawn from its own string, not from a copy.
  const int tab = d->strText.Find('\t');
  if (tab < 0) {
    velmfc::DrawMenuText(dc, d->strText, tr, false);
  } else {
    velmfc::DrawMenuText(dc, d->strText.Left(tab), tr, false);
    const CString accel = d->strText.Mid(tab + 1);
    if (!accel.IsEmpty()) velmfc::DrawMenuText(dc, accel, tr, true);
  }
  ::SelectObject(dc, oldFont);
  ::SetTextColor(dc, oldText);
  ::SetBkMode(dc, mode);
}

LRESULT CMenuXP::MenuChar(UINT nChar, UINT, CMenu* pMenu) {
  if (!pMenu || !pMenu->m_hMenu) return 0;
  int n = ::GetMenuItemCount(pMenu->m_hMenu);
  for (int i = 0; i < n; ++i) {
    const CMenuXPItem* d = ItemOf(pMenu->m_hMenu, i);
    if (!d || d->bSeparator) continue;
    int m = Mnemonic(d->strText);
    if (m && std::toupper(m) == std::toupper((int)(unsigned char)nChar))
      return MAKELRESULT(i, MNC_EXECUTE);
  }
  return 0;
}

CString CAccelText::Format() const {
  CString s;
  if (!m_pAccel) return s;
  if (m_pAccel->fVirt & FCONTROL) s += "Ctrl+";
  if (m_pAccel->fVirt & FSHIFT) s += "Shift+";
  if (m_pAccel->fVirt & FALT) s += "Alt+";
  if (m_pAccel->fVirt & FVIRTKEY) {
    char name[65] = {};
    ::GetKeyNameText((LONG)(::MapVirtualKey(m_pAccel->key, 0) << 16), name, sizeof name);
    s += name;
  } else if (m_pAccel->key != 27) {
    s += (char)m_pAccel->key;
  }
  return s;
}

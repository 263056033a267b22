// Owner-drawn popups: a light face, a blue bar for the hot item, a tick for
// checked items, grey text for greyed ones, an etched line for separators.
#include "BCMenu.h"

#include "menu_widths.h"

namespace {

const int kItemHeight = 22;
const int kSeparatorHeight = 7;
const int kTextLeft = 24;

// A caption's width in the default GUI font, on a memory DC: the screen's
// DC would bring the screen's picture up to date first.
int TextWidth(const CString& text) {
  HDC dc = ::CreateCompatibleDC(NULL);
  HGDIOBJ old = ::SelectObject(dc, ::GetStockObject(DEFAULT_GUI_FONT));
  SIZE sz = {};
  ::GetTextExtentPoint32(dc, text, text.GetLength(), &sz);
  ::SelectObject(dc, old);
  ::DeleteDC(dc);
  return sz.cx;
}

}  // namespace

BCMenu::~BCMenu() { DestroyMenu(); }

BCMenuData* BCMenu::NewData() {
  m_data.push_back(std::make_unique<BCMenuData>());
  return m_data.back().get();
}

BOOL BCMenu::CreatePopupMenu() {
  DestroyMenu();
  return CMenu::CreatePopupMenu();
}

BOOL BCMenu::DestroyMenu() {
  BOOL ok = CMenu::DestroyMenu();
  m_data.clear();
  return ok;
}

BOOL BCMenu::AppendODMenu(LPCTSTR lpszText, UINT nFlags, UINT nID) {
  if (!m_hMenu) return FALSE;
  BCMenuData* d = NewData();
  d->strText = lpszText ? lpszText : "";
  d->nID = nID;
  return ::AppendMenu(m_hMenu, (nFlags & ~MF_STRING) | MF_OWNERDRAW, nID, (LPCTSTR)d);
}

BOOL BCMenu::AppendSeparator() {
  if (!m_hMenu) return FALSE;
  BCMenuData* d = NewData();
  d->bSeparator = TRUE;
  return ::AppendMenu(m_hMenu, MF_SEPARATOR | MF_OWNERDRAW, 0, (LPCTSTR)d);
}

BOOL BCMenu::AppendODPopup(LPCTSTR lpszText, BCMenu* pSub) {
  if (!m_hMenu || !pSub || !pSub->m_hMenu) return FALSE;
  BCMenuData* d = NewData();
  d->strText = lpszText ? lpszText : "";
  d->bSubMenu = TRUE;
  return ::AppendMenu(m_hMenu, MF_POPUP | MF_OWNERDRAW, (UINT_PTR)pSub->m_hMenu, (LPCTSTR)d);
}

BOOL BCMenu::SetMenuText(UINT nID, LPCTSTR lpszText) {
  for (auto& d : m_data)
    if (!d->bSeparator && !d->bSubMenu && d->nID == nID) {
      d->strText = lpszText ? lpszText : "";
      return TRUE;
    }
  return FALSE;
}

CString BCMenu::GetMenuText(UINT nID) const {
  for (auto& d : m_data)
    if (!d->bSeparator && !d->bSubMenu && d->nID == nID) return d->strText;
  return CString();
}

void BCMenu::MeasureItem(LPMEASUREITEMSTRUCT lpMIS) {
  if (!lpMIS || lpMIS->CtlType != ODT_MENU) return;
  auto* d = (const BCMenuData*)lpMIS->itemData;
  if (d && d->bSeparator) {
    lpMIS->itemHeight = kSeparatorHeight;
    lpMIS->itemWidth = 40;
    return;
  }
  int width = 80;
  if (d) width = velmfc::MenuTextWidth(d->strText, TextWidth) + kTextLeft + 24;
  lpMIS->itemHeight = kItemHeight;
  lpMIS->itemWidth = width;
}

void BCMenu::DrawItem(LPDRAWITEMSTRUCT lpDIS) {
  if (!lpDIS || lpDIS->CtlType != ODT_MENU) return;
  auto* d = (const BCMenuData*)lpDIS->itemData;
  HDC dc = lpDIS->hDC;
  RECT rc = lpDIS->rcItem;
  // Solid fills and thin lines through the DC's own brush and pen: no
  // object made and freed per item.
  HBRUSH dcBrush = (HBRUSH)::GetStockObject(DC_BRUSH);
  COLORREF oldBrush = ::SetDCBrushColor(dc, RGB(246, 248, 252));
  ::FillRect(dc, &rc, dcBrush);
  if (d && d->bSeparator) {
    int y = (rc.top + rc.bottom) / 2;
    COLORREF oldPen = ::SetDCPenColor(dc, RGB(190, 200, 215));
    HGDIOBJ old = ::SelectObject(dc, ::GetStockObject(DC_PEN));
    ::MoveToEx(dc, rc.left + 4, y, NULL);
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
  }
  ::SetDCBrushColor(dc, oldBrush);
  COLORREF text = grey ? RGB(160, 160, 160) : RGB(20, 30, 50);
  if (lpDIS->itemState & ODS_CHECKED) {
    // A tick in the icon column.
    HPEN pen = ::CreatePen(PS_SOLID, 2, text);
    HGDIOBJ old = ::SelectObject(dc, pen);
    int cy = (rc.top + rc.bottom) / 2;
    ::MoveToEx(dc, rc.left + 6, cy, NULL);
    ::LineTo(dc, rc.left + 9, cy + 3);
    ::LineTo(dc, rc.left + 15, cy - 4);
    ::SelectObject(dc, old);
    ::DeleteObject(pen);
  }
  if (!d) return;
  int mode = ::SetBkMode(dc, TRANSPARENT);
  COLORREF oldText = ::SetTextColor(dc, text);
  HGDIOBJ oldFont = ::SelectObject(dc, ::GetStockObject(DEFAULT_GUI_FONT));
  RECT tr = {rc.left + kTextLeft, rc.top, rc.right - 4, rc.bottom};
  velmfc::DrawMenuText(dc, d->strText, tr, false);
  ::SelectObject(dc, oldFont);
  ::SetTextColor(dc, oldText);
  ::SetBkMode(dc, mode);
}

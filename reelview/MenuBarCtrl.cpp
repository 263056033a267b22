#include "MenuBarCtrl.h"

#include <cctype>
#include <string>

namespace {

// The bar tracking a popup and its message-filter hook, while one is open.
CMenuBarCtrl* g_pTracking = nullptr;
HHOOK g_hHook = nullptr;

}  // namespace

// ---- CSkinToolBarCtrl ------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CSkinToolBarCtrl, CToolBarCtrl)
ON_NOTIFY_REFLECT(NM_CUSTOMDRAW, OnCustomDraw)
END_MESSAGE_MAP()

void CSkinToolBarCtrl::OnCustomDraw(NMHDR* pNMHDR, LRESULT* pResult) {
  NMTBCUSTOMDRAW* cd = reinterpret_cast<NMTBCUSTOMDRAW*>(pNMHDR);
  HDC dc = cd->nmcd.hdc;
  ::SetTextColor(dc, RGB(255, 255, 255));
  ::SetBkMode(dc, TRANSPARENT);
  switch (cd->nmcd.dwDrawStage) {
    case CDDS_PREPAINT: *pResult = CDRF_NOTIFYITEMDRAW; return;
    case CDDS_ITEMPREPAINT: {
      cd->clrText = RGB(255, 255, 255);
      const UINT state = cd->nmcd.uItemState;
      COLORREF fill = 0;
      BOOL highlight = TRUE;
      if (state & CDIS_HOT)
        fill = m_crHotFill;
      else if (state & CDIS_CHECKED)
        fill = m_crCheckedFill;
      else if (state & CDIS_SELECTED)
        fill = m_crSelectedFill;
      else
        highlight = FALSE;
      const RECT& r = cd->nmcd.rc;
      if (highlight && ::GetROP2(dc) != R2_COPYPEN) {
        HPEN pen = ::CreatePen(PS_SOLID, 1, m_crFrame);
        HBRUSH brush = ::CreateSolidBrush(fill);
        HGDIOBJ oldPen = ::SelectObject(dc, pen), oldBrush = ::SelectObject(dc, brush);
        ::Rectangle(dc, r.left, r.top, r.right, r.bottom);
        ::SelectObject(dc, oldPen);
        ::SelectObject(dc, oldBrush);
        ::DeleteObject(pen);
        ::DeleteObject(brush);
      } else if (highlight) {
        // The same framed fill as a one-pixel pen's rectangle, with the
        // DC's own brush (nothing made per item): the frame's colour over
        // the whole item, then the fill one pixel inside it. Where a
        // logical unit is not one pixel, the fill and a frame drawn on it.
        HBRUSH dcBrush = (HBRUSH)::GetStockObject(DC_BRUSH);
        COLORREF oldColour;
        if (::GetMapMode(dc) == MM_TEXT) {
          oldColour = ::SetDCBrushColor(dc, m_crFrame);
          ::FillRect(dc, &r, dcBrush);
          const RECT inside = {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
          ::SetDCBrushColor(dc, fill);
          if (inside.right > inside.left && inside.bottom > inside.top) ::FillRect(dc, &inside, dcBrush);
        } else {
          oldColour = ::SetDCBrushColor(dc, fill);
          ::FillRect(dc, &r, dcBrush);
          ::SetDCBrushColor(dc, m_crFrame);
          ::FrameRect(dc, &r, dcBrush);
        }
        ::SetDCBrushColor(dc, oldColour);
      }
      if (highlight) cd->clrText = RGB(20, 30, 50);  // dark text on the light highlight
      *pResult = TBCDRF_NOEDGES;
      return;
    }
    default: *pResult = CDRF_DODEFAULT;
  }
}

// ---- CMenuBarCtrl ---------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CMenuBarCtrl, CSkinToolBarCtrl)
ON_MESSAGE(WM_MENUBAR_OPEN, OnOpenCurrent)
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONDBLCLK()
ON_WM_INITMENUPOPUP()
ON_MESSAGE(WM_ENTERMENULOOP, OnEnterMenuLoop)
ON_MESSAGE(WM_EXITMENULOOP, OnExitMenuLoop)
ON_WM_MEASUREITEM()
ON_WM_DRAWITEM()
ON_MESSAGE(WM_MENUCHAR, OnMenuCharMsg)
END_MESSAGE_MAP()

CMenuBarCtrl::~CMenuBarCtrl() {
  delete m_pMenu;
  m_pMenu = nullptr;
  if (m_images.m_hImageList) m_images.DeleteImageList();
  if (m_hWnd) DestroyWindow();
}

BOOL CMenuBarCtrl::SetMenu(CMenuXP* pMenu) {
  if (!m_hWnd || !pMenu) return FALSE;
  delete m_pMenu;
  m_pMenu = pMenu;
  m_nItems = ::GetMenuItemCount(pMenu->m_hMenu);
  SetBitmapSize(CSize(0, 0));
  if (m_images.m_hImageList) m_images.DeleteImageList();
  m_images.Create(16, 16, ILC_COLOR32 | ILC_MASK, 0, 1);
  for (int i = 0; i < m_nItems; ++i) {
    CString text;
    int image = -1;
    if (const CMenuXPItem* item = CMenuXP::ItemOf(pMenu->m_hMenu, i)) {
      text = item->strText;
      if (item->hIcon) image = m_images.Add(item->hIcon);
    } else {
      char buf[81] = {};
      ::GetMenuString(pMenu->m_hMenu, (UINT)i, buf, sizeof buf, MF_BYPOSITION);
      text = buf;
    }
    std::string strings(text);
    strings.push_back('\0');
    int index = AddStrings(strings.c_str());
    TBBUTTON b = {};
    b.iBitmap = image;
    b.idCommand = i;
    b.fsState = TBSTATE_ENABLED;
    b.fsStyle = TBSTYLE_AUTOSIZE;
    b.iString = index;
    if (!AddButtons(1, &b)) return FALSE;
  }
  m_bHasImages = m_images.GetImageCount() > 0;
  if (m_bHasImages) SetImageList(&m_images);
  Invalidate();
  return TRUE;
}

BOOL CMenuBarCtrl::OpenByMnemonic(char ch) {
  if (!m_pMenu) return FALSE;
  for (int i = 0; i < m_nItems; ++i) {
    const CMenuXPItem* item = CMenuXP::ItemOf(m_pMenu->m_hMenu, i);
    CString text;
    if (item)
      text = item->strText;
    else {
      char buf[81] = {};
      ::GetMenuString(m_pMenu->m_hMenu, (UINT)i, buf, sizeof buf, MF_BYPOSITION);
      text = buf;
    }
    int amp = text.Find('&');
    if (amp >= 0 && amp + 1 < text.GetLength() &&
        std::toupper((unsigned char)text[amp + 1]) == std::toupper((unsigned char)ch)) {
      m_nCurrent = i;
      PostMessage(WM_MENUBAR_OPEN, 0, 0);
      return TRUE;
    }
  }
  return FALSE;
}

int CMenuBarCtrl::HitButton(CPoint pt, CRect* pRect) const {
  for (int i = 0; i < m_nItems; ++i) {
    CRect r;
    if (GetItemRect(i, &r) && r.PtInRect(pt)) {
      if (pRect) *pRect = r;
      return i;
    }
  }
  return -1;
}

HWND CMenuBarCtrl::OwnerOrParent() const {
  HWND owner = ::GetWindow(m_hWnd, GW_OWNER);
  return owner ? owner : ::GetParent(m_hWnd);
}

LRESULT CMenuBarCtrl::OnOpenCurrent(WPARAM, LPARAM) {
  if (m_nItems <= 0) return 0;
  if (m_nCurrent < 0)
    m_nCurrent = m_nItems - 1;
  else if (m_nCurrent >= m_nItems)
    m_nCurrent = 0;
  TrackPopup();
  return 0;
}

void CMenuBarCtrl::OnLButtonDown(UINT, CPoint point) {
  CRect button;
  int i = HitButton(point, &button);
  if (i >= 0 && i < m_nItems) {
    m_nCurrent = i;
    TrackPopup(&button);
  }
}

void CMenuBarCtrl::OnLButtonDblClk(UINT nFlags, CPoint point) {
  // A second click soon after the first opens the menu again.
  OnLButtonDown(nFlags, point);
}

void CMenuBarCtrl::TrackPopup(const CRect* pButton) {
  if (!m_pMenu) return;
  HMENU popup = ::GetSubMenu(m_pMenu->m_hMenu, m_nCurrent);
  if (!popup) return;
  m_bInMenu = TRUE;
  m_opened.push_back(m_nCurrent);
  PressButton(m_nCurrent, TRUE);
  CRect r;
  if (pButton)
    r = *pButton;
  else
    GetItemRect(m_nCurrent, &r);
  ClientToScreen(&r);
  CRect desk;
  ::GetWindowRect(::GetDesktopWindow(), &desk);
  r.IntersectRect(r, desk);
  TPMPARAMS tpm = {sizeof tpm, r};
  m_ptLast = CPoint(-1, -1);
  g_pTracking = this;
  g_hHook = ::SetWindowsHookEx(WH_MSGFILTER, MsgFilterProc, nullptr, ::GetCurrentThreadId());
  ::TrackPopupMenuEx(popup, TPM_VERTICAL | TPM_RIGHTBUTTON, r.left, r.bottom, m_hWnd, &tpm);
  if (::IsWindow(m_hWnd)) PressButton(m_nCurrent, FALSE);
  if (g_hHook) ::UnhookWindowsHookEx(g_hHook);
  g_hHook = nullptr;
  g_pTracking = nullptr;
}

LRESULT CALLBACK CMenuBarCtrl::MsgFilterProc(int code, WPARAM wParam, LPARAM lParam) {
  MSG* msg = reinterpret_cast<MSG*>(lParam);
  if (code == MSGF_MENU && g_pTracking && msg && g_pTracking->Filter(msg)) return TRUE;
  return ::CallNextHookEx(g_hHook, code, wParam, lParam);
}

BOOL CMenuBarCtrl::Filter(MSG* pMsg) {
  switch (pMsg->message) {
    case WM_MOUSEMOVE: {
      CPoint pt;
      ::GetCursorPos(&pt);
      ScreenToClient(&pt);
      if (pt == m_ptLast) return TRUE;
      m_ptLast = pt;
      int i = HitButton(pt);
      if (i >= 0 && i != m_nCurrent) {
        PressButton(m_nCurrent, FALSE);
        SendMessage(WM_CANCELMODE);
        m_nCurrent = i;
        PostMessage(WM_MENUBAR_OPEN);
        return TRUE;
      }
      return FALSE;
    }
    case WM_KEYDOWN:
      if (pMsg->wParam == VK_LEFT || pMsg->wParam == VK_RIGHT) {
        PressButton(m_nCurrent, FALSE);
        m_nCurrent += pMsg->wParam == VK_LEFT ? -1 : 1;
        PostMessage(WM_CANCELMODE);
        PostMessage(WM_MENUBAR_OPEN);
        return TRUE;
      }
      if (pMsg->wParam == VK_ESCAPE) {
        PostMessage(WM_CANCELMODE);
        m_bInMenu = FALSE;
        return TRUE;
      }
      return FALSE;
    case WM_MENUSELECT: ::SendMessage(OwnerOrParent(), pMsg->message, pMsg->wParam, pMsg->lParam); return TRUE;
    case WM_LBUTTONDOWN: {
      CPoint pt;
      ::GetCursorPos(&pt);
      ScreenToClient(&pt);
      int i = HitButton(pt);
      if (i < 0) {
        m_bInMenu = FALSE;
        return FALSE;
      }
      if (i == m_nCurrent) {
        m_bInMenu = FALSE;
        PostMessage(WM_CANCELMODE);
        return TRUE;
      }
      return FALSE;
    }
    default: return FALSE;
  }
}

void CMenuBarCtrl::OnInitMenuPopup(HMENU hPopup, UINT nIndex, BOOL bSysMenu) {
  Default();
  ::SendMessage(OwnerOrParent(), WM_INITMENUPOPUP, (WPARAM)hPopup, MAKELPARAM(nIndex, bSysMenu));
}

LRESULT CMenuBarCtrl::OnEnterMenuLoop(WPARAM wParam, LPARAM) {
  return ::SendMessage(OwnerOrParent(), WM_ENTERMENULOOP, wParam, 0);
}

LRESULT CMenuBarCtrl::OnExitMenuLoop(WPARAM wParam, LPARAM) {
  return ::SendMessage(OwnerOrParent(), WM_EXITMENULOOP, wParam, 0);
}

void CMenuBarCtrl::OnMeasureItem(int nIDCtl, LPMEASUREITEMSTRUCT lpMIS) {
  if (nIDCtl == 0 && m_pMenu) CMenuXP::MeasureItem(lpMIS);
}

void CMenuBarCtrl::OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT lpDIS) {
  if (nIDCtl == 0 && m_pMenu) CMenuXP::DrawItem(lpDIS);
}

LRESULT CMenuBarCtrl::OnMenuCharMsg(WPARAM wParam, LPARAM lParam) {
  CMenu menu;
  menu.m_hMenu = reinterpret_cast<HMENU>(lParam);
  LRESULT r = CMenuXP::MenuChar(LOWORD(wParam), HIWORD(wParam), &menu);
  menu.m_hMenu = nullptr;
  return r;
}

#include "ImageButtonBase.h"

#include <cstring>

#include "UrlLaunch.h"
#include "commctrl.h"

BEGIN_MESSAGE_MAP(CImageButtonBase, CButton)
  ON_WM_SETCURSOR()
  ON_WM_KILLFOCUS()
  ON_WM_MOUSEMOVE()
  ON_MESSAGE(WM_SYSCOLORCHANGE, OnSysColorChangeMsg)
  ON_CONTROL_REFLECT_EX(BN_CLICKED, OnClicked)
  ON_WM_ACTIVATE()
  ON_WM_ENABLE()
  ON_MESSAGE(WM_CANCELMODE, OnCancelModeMsg)
  ON_WM_GETDLGCODE()
  ON_WM_CTLCOLOR_REFLECT()
  ON_MESSAGE(BM_SETSTYLE, OnSetStyle)
  ON_MESSAGE(WM_MOUSELEAVE, OnMouseLeave)
  ON_MESSAGE(BM_SETCHECK, OnSetCheck)
  ON_MESSAGE(BM_GETCHECK, OnGetCheck)
END_MESSAGE_MAP()

CImageButtonBase::CImageButtonBase() {
  std::memset(m_csIcons, 0, sizeof m_csIcons);
  std::memset(m_csBitmaps, 0, sizeof m_csBitmaps);
  std::memset(m_szURL, 0, sizeof m_szURL);
  SetDefaultColors(FALSE);
}

CImageButtonBase::~CImageButtonBase() {
  if (m_dcBk.m_hDC && m_hOldBk) ::SelectObject(m_dcBk.m_hDC, m_hOldBk);
  FreeResources();
  if (m_hCursor) ::DestroyCursor(m_hCursor);
  if (m_hMenu) ::DestroyMenu(m_hMenu);
  if (m_hToolTip && ::IsWindow(m_hToolTip)) ::DestroyWindow(m_hToolTip);
}

void CImageButtonBase::FreeResources(BOOL bCheckForNULL) {
  if (bCheckForNULL) {
    for (auto& ic : m_csIcons)
      if (ic.hIcon) ::DestroyIcon(ic.hIcon);
    for (auto& bm : m_csBitmaps) {
      if (bm.hBitmap) ::DeleteObject(bm.hBitmap);
      if (bm.hMask) ::DeleteObject(bm.hMask);
    }
  }
  std::memset(m_csIcons, 0, sizeof m_csIcons);
  std::memset(m_csBitmaps, 0, sizeof m_csBitmaps);
}

void CImageButtonBase::InitToolTip() {
  if (m_hToolTip) return;
  m_hToolTip = ::CreateWindowEx(0, TOOLTIPS_CLASS, NULL, WS_POPUP, 0, 0, 0, 0, m_hWnd, NULL, NULL, NULL);
  if (m_hToolTip) {
    ::SendMessage(m_hToolTip, TTM_ACTIVATE, FALSE, 0);
    ::SendMessage(m_hToolTip, TTM_SETMAXTIPWIDTH, 0, 400);
  }
}

BOOL CImageButtonBase::PreTranslateMessage(MSG* pMsg) {
  InitToolTip();
  if (m_hToolTip) ::SendMessage(m_hToolTip, TTM_RELAYEVENT, 0, (LPARAM)pMsg);
  return CButton::PreTranslateMessage(pMsg);
}

LRESULT CImageButtonBase::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // A double click acts as a second click.
  if (message == WM_LBUTTONDBLCLK) message = WM_LBUTTONDOWN;
  return CButton::DefWindowProc(message, wParam, lParam);
}

BOOL CImageButtonBase::OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message) {
  if (m_hCursor) {
    ::SetCursor(m_hCursor);
    return TRUE;
  }
  return (BOOL)Default();
}

void CImageButtonBase::CancelHover() {
  if (m_bIsFlat && m_bMouseOnButton) {
    m_bMouseOnButton = FALSE;
    Invalidate();
  }
}

void CImageButtonBase::OnKillFocus(CWnd*) {
  Default();
  CancelHover();
}

void CImageButtonBase::OnMouseMove(UINT nFlags, CPoint) {
  Default();
  POINT pt;
  ::GetCursorPos(&pt);
  HWND under = ::WindowFromPoint(pt);
  if ((nFlags & MK_LBUTTON) && !m_bMouseOnButton) return;
  if (!m_bIsFlat) return;
  if (under == m_hWnd && (m_bAlwaysTrack || ::GetActiveWindow() != NULL)) {
    if (!m_bMouseOnButton) {
      m_bMouseOnButton = TRUE;
      Invalidate();
      TRACKMOUSEEVENT tme = {sizeof tme, TME_LEAVE, m_hWnd, 0};
      ::_TrackMouseEvent(&tme);
    }
  } else {
    CancelHover();
  }
}

LRESULT CImageButtonBase::OnMouseLeave(WPARAM, LPARAM) {
  CancelHover();
  return 0;
}

LRESULT CImageButtonBase::OnSysColorChangeMsg(WPARAM, LPARAM) {
  Default();
  DropBackgroundCache();
  return 0;
}

void CImageButtonBase::DropBackgroundCache() {
  if (m_dcBk.m_hDC) {
    if (m_hOldBk) ::SelectObject(m_dcBk.m_hDC, m_hOldBk);
    m_hOldBk = NULL;
    m_dcBk.DeleteDC();
  }
  m_bmpBk.DeleteObject();
}

BOOL CImageButtonBase::OnClicked() {
  if (m_bInert) return FALSE;
  SetFocus();
  if (m_bIsCheckBox) {
    m_nCheck = !m_nCheck;
    Invalidate();
  } else if (m_hMenu) {
    m_bMenuDisplayed = TRUE;
    Invalidate();
    UpdateWindow();
    CRect rc;
    GetWindowRect(rc);
    HMENU sub = ::GetSubMenu(m_hMenu, 0);
    UINT cmd = sub ? (UINT)::TrackPopupMenuEx(sub, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, rc.left,
                                              rc.bottom, m_hParentWndMenu, NULL)
                   : 0;
    m_bMenuDisplayed = FALSE;
    Invalidate();
    if (cmd && m_hParentWndMenu) ::PostMessage(m_hParentWndMenu, WM_COMMAND, MAKEWPARAM(cmd, 0), 0);
  } else if (m_szURL[0]) {
    // Only http and https addresses, handed to the launcher as one argument.
    OpenUrlInBrowser(m_szURL);
  }
  return FALSE;
}

void CImageButtonBase::OnActivate(UINT nState, CWnd*, BOOL) {
  Default();
  if (nState == WA_INACTIVE) CancelHover();
}

void CImageButtonBase::OnEnable(BOOL bEnable) {
  Default();
  if (!bEnable) {
    HWND parent = ::GetParent(m_hWnd);
    if (parent) {
      HWND next = ::GetNextDlgTabItem(parent, m_hWnd, FALSE);
      ::SetFocus(next && next != m_hWnd ? next : parent);
    }
    CancelHover();
  }
}

LRESULT CImageButtonBase::OnCancelModeMsg(WPARAM, LPARAM) {
  Default();
  CancelHover();
  return 0;
}

UINT CImageButtonBase::OnGetDlgCode() {
  UINT code = (UINT)Default();
  return code | (m_bIsDefault ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
}

HBRUSH CImageButtonBase::CtlColor(CDC*, UINT) { return (HBRUSH)::GetStockObject(NULL_BRUSH); }

LRESULT CImageButtonBase::OnSetStyle(WPARAM wParam, LPARAM lParam) {
  UINT type = (UINT)wParam & 0x0F;
  if (type == BS_DEFPUSHBUTTON)
    m_bIsDefault = TRUE;
  else if (type == BS_PUSHBUTTON)
    m_bIsDefault = FALSE;
  return DefWindowProc(BM_SETSTYLE, ((UINT)wParam & ~0x1F) | BS_OWNERDRAW, lParam);
}

LRESULT CImageButtonBase::OnSetCheck(WPARAM wParam, LPARAM) {
  SetCheck(wParam == BST_CHECKED || wParam == BST_INDETERMINATE ? 1 : 0, TRUE);
  return 0;
}

LRESULT CImageButtonBase::OnGetCheck(WPARAM, LPARAM) { return m_nCheck; }

// ---- images ------------------------------------------------------------------------------

HBITMAP CImageButtonBase::CreateBitmapMask(HBITMAP hSource, DWORD dwWidth, DWORD dwHeight, COLORREF crTransColor) {
  HBITMAP hMask = ::CreateBitmap((int)dwWidth, (int)dwHeight, 1, 1, NULL);
  if (!hMask) return NULL;
  HDC hdcSrc = ::CreateCompatibleDC(NULL);
  HDC hdcDest = ::CreateCompatibleDC(NULL);
  HGDIOBJ oldSrc = ::SelectObject(hdcSrc, hSource);
  HGDIOBJ oldDest = ::SelectObject(hdcDest, hMask);
  ::SetBkColor(hdcSrc, crTransColor);
  ::BitBlt(hdcDest, 0, 0, (int)dwWidth, (int)dwHeight, hdcSrc, 0, 0, SRCCOPY);
  ::SetTextColor(hdcSrc, RGB(255, 255, 255));
  ::SetBkColor(hdcSrc, RGB(0, 0, 0));
  ::BitBlt(hdcSrc, 0, 0, (int)dwWidth, (int)dwHeight, hdcDest, 0, 0, SRCAND);
  ::SelectObject(hdcDest, oldDest);
  ::SelectObject(hdcSrc, oldSrc);
  ::DeleteDC(hdcDest);
  ::DeleteDC(hdcSrc);
  return hMask;
}

DWORD CImageButtonBase::SetBitmaps(HBITMAP hIn, COLORREF crTransIn, HBITMAP hOut, COLORREF crTransOut) {
  FreeResources();
  HBITMAP given[2] = {hIn, hOut};
  COLORREF colours[2] = {crTransIn, crTransOut};
  for (int i = 0; i < 2; ++i) {
    if (!given[i]) continue;
    BITMAP bm = {};
    m_csBitmaps[i].hBitmap = given[i];
    m_csBitmaps[i].crTransparent = colours[i];
    if (!::GetObject(given[i], sizeof bm, &bm) || bm.bmWidth <= 0 || bm.bmHeight <= 0) {
      FreeResources();
      Invalidate();
      return BTNST_INVALIDRESOURCE;
    }
    m_csBitmaps[i].dwWidth = (DWORD)bm.bmWidth;
    m_csBitmaps[i].dwHeight = (DWORD)bm.bmHeight;
    m_csBitmaps[i].hMask = CreateBitmapMask(given[i], m_csBitmaps[i].dwWidth, m_csBitmaps[i].dwHeight, colours[i]);
    if (!m_csBitmaps[i].hMask) {
      FreeResources();
      Invalidate();
      return BTNST_FAILEDMASK;
    }
  }
  if (m_hWnd) Invalidate();
  return BTNST_OK;
}

DWORD CImageButtonBase::SetBitmapResource(UINT nIn, COLORREF crTransIn, UINT nOut, COLORREF crTransOut) {
  HINSTANCE inst = AfxGetInstanceHandle();
  HBITMAP hIn = (HBITMAP)::LoadImage(inst, MAKEINTRESOURCE(nIn), IMAGE_BITMAP, 0, 0, 0);
  HBITMAP hOut = nOut ? (HBITMAP)::LoadImage(inst, MAKEINTRESOURCE(nOut), IMAGE_BITMAP, 0, 0, 0) : NULL;
  return SetBitmaps(hIn, crTransIn, hOut, crTransOut);
}

HICON CImageButtonBase::CreateGrayscaleIcon(HICON hIcon) {
  ICONINFO ii = {};
  if (!hIcon || !::GetIconInfo(hIcon, &ii)) return NULL;
  HICON result = NULL;
  BITMAP bm = {};
  if (ii.hbmColor && ::GetObject(ii.hbmColor, sizeof bm, &bm) && bm.bmWidth > 0 && bm.bmHeight > 0) {
    // A display DC gives the screen's format without composing the screen.
    HDC screen = ::CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    HBITMAP grey = ::CreateCompatibleBitmap(screen, bm.bmWidth, bm.bmHeight);
    HDC src = ::CreateCompatibleDC(screen), dst = ::CreateCompatibleDC(screen);
    HGDIOBJ o1 = ::SelectObject(src, ii.hbmColor), o2 = ::SelectObject(dst, grey);
    for (int y = 0; y < bm.bmHeight; ++y)
      for (int x = 0; x < bm.bmWidth; ++x) {
        COLORREF c = ::GetPixel(src, x, y);
        if (c != RGB(0, 0, 0)) {
          BYTE g = (BYTE)(0.299 * GetRValue(c) + 0.587 * GetGValue(c) + 0.114 * GetBValue(c));
          c = RGB(g, g, g);
        }
        ::SetPixel(dst, x, y, c);
      }
    ::SelectObject(src, o1);
    ::SelectObject(dst, o2);
    ::DeleteDC(src);
    ::DeleteDC(dst);
    ::DeleteDC(screen);
    ICONINFO gi = ii;
    gi.hbmColor = grey;
    result = ::CreateIconIndirect(&gi);
    ::DeleteObject(grey);
  }
  if (ii.hbmColor) ::DeleteObject(ii.hbmColor);
  if (ii.hbmMask) ::DeleteObject(ii.hbmMask);
  return result;
}

DWORD CImageButtonBase::SetIcon(HICON hIn, HICON hOut) {
  FreeResources();
  if (hOut == BTNST_AUTO_GRAY) hOut = CreateGrayscaleIcon(hIn);
  HICON given[2] = {hIn, hOut};
  for (int i = 0; i < 2; ++i) {
    if (!given[i]) continue;
    ICONINFO ii = {};
    m_csIcons[i].hIcon = given[i];
    if (!::GetIconInfo(given[i], &ii)) {
      FreeResources();
      Invalidate();
      return BTNST_INVALIDRESOURCE;
    }
    m_csIcons[i].dwWidth = ii.xHotspot * 2;
    m_csIcons[i].dwHeight = ii.yHotspot * 2;
    if (ii.hbmColor) ::DeleteObject(ii.hbmColor);
    if (ii.hbmMask) ::DeleteObject(ii.hbmMask);
  }
  if (m_hWnd) Invalidate();
  return BTNST_OK;
}

DWORD CImageButtonBase::SetIconResource(UINT nIn, int nOut) {
  HINSTANCE inst = AfxGetInstanceHandle();
  HICON hIn = (HICON)::LoadImage(inst, MAKEINTRESOURCE(nIn), IMAGE_ICON, 0, 0, 0);
  HICON hOut = nOut == -2 ? BTNST_AUTO_GRAY
                          : nOut ? (HICON)::LoadImage(inst, MAKEINTRESOURCE(nOut), IMAGE_ICON, 0, 0, 0) : NULL;
  return SetIcon(hIn, hOut);
}

// ---- settings ----------------------------------------------------------------------------

DWORD CImageButtonBase::SetTransparent(BOOL bRepaint) {
  m_bDrawTransparent = TRUE;
  DropBackgroundCache();
  Repaint(bRepaint);
  return BTNST_OK;
}

DWORD CImageButtonBase::SetFlat(BOOL bFlat, BOOL bRepaint) {
  m_bIsFlat = bFlat;
  Repaint(bRepaint);
  return BTNST_OK;
}

DWORD CImageButtonBase::SetAlign(BYTE byAlign, BOOL bRepaint) {
  if (byAlign > ST_ALIGN_HORIZ_RIGHT) return BTNST_INVALIDALIGN;
  m_byAlign = byAlign;
  Repaint(bRepaint);
  return BTNST_OK;
}

DWORD CImageButtonBase::SetColor(BYTE byIndex, COLORREF crColor, BOOL bRepaint) {
  if (byIndex >= BTNST_MAX_COLORS) return BTNST_INVALIDINDEX;
  m_crColors[byIndex] = crColor;
  Repaint(bRepaint);
  return BTNST_OK;
}

DWORD CImageButtonBase::GetColor(BYTE byIndex, COLORREF* crpColor) {
  if (byIndex >= BTNST_MAX_COLORS) return BTNST_INVALIDINDEX;
  *crpColor = m_crColors[byIndex];
  return BTNST_OK;
}

DWORD CImageButtonBase::SetDefaultColors(BOOL bRepaint) {
  for (int i = 0; i < BTNST_MAX_COLORS; i += 2) {
    m_crColors[i] = ::GetSysColor(COLOR_BTNFACE);
    m_crColors[i + 1] = ::GetSysColor(COLOR_BTNTEXT);
  }
  Repaint(bRepaint);
  return BTNST_OK;
}

DWORD CImageButtonBase::OffsetColor(BYTE byIndex, short shOffset, BOOL bRepaint) {
  if (byIndex >= BTNST_MAX_COLORS) return BTNST_INVALIDINDEX;
  if (shOffset < -255 || shOffset > 255) return BTNST_BADPARAM;
  COLORREF c = m_crColors[byIndex];
  int r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
  int off = shOffset;
  if (off > 0) {
    int room = 255 - std::max(r, std::max(g, b));
    if (off > room) off = room;
  } else if (off < 0) {
    int room = std::min(r, std::min(g, b));
    if (-off > room) off = -room;
  }
  m_crColors[byIndex] = RGB(r + off, g + off, b + off);
  Repaint(bRepaint);
  return BTNST_OK;
}

DWORD CImageButtonBase::SetCheck(int nCheck, BOOL bRepaint) {
  if (m_bIsCheckBox) {
    m_nCheck = nCheck != 0;
    Repaint(bRepaint);
  }
  return BTNST_OK;
}

DWORD CImageButtonBase::SetDrawFlatFocus(BOOL b, BOOL bRepaint) {
  m_bDrawFlatFocus = b;
  Repaint(bRepaint);
  return BTNST_OK;
}

DWORD CImageButtonBase::SetButtonCursor(int nCursorId, BOOL bRepaint) {
  if (m_hCursor) ::DestroyCursor(m_hCursor);
  m_hCursor = NULL;
  if (!nCursorId) return BTNST_OK;
  m_hCursor = (HCURSOR)::LoadImage(AfxGetInstanceHandle(), MAKEINTRESOURCE(nCursorId), IMAGE_CURSOR, 0, 0, 0);
  Repaint(bRepaint);
  return m_hCursor ? BTNST_OK : BTNST_INVALIDRESOURCE;
}

DWORD CImageButtonBase::SetMenu(UINT nMenu, HWND hParentWnd, BOOL bRepaint) {
  if (m_hMenu) ::DestroyMenu(m_hMenu);
  m_hMenu = NULL;
  m_hParentWndMenu = NULL;
  if (nMenu) {
    m_hMenu = ::LoadMenu(AfxGetInstanceHandle(), MAKEINTRESOURCE(nMenu));
    if (!m_hMenu) return BTNST_INVALIDRESOURCE;
    m_hParentWndMenu = hParentWnd;
  }
  Repaint(bRepaint);
  return BTNST_OK;
}

DWORD CImageButtonBase::SetURL(LPCTSTR lpszURL) {
  std::memset(m_szURL, 0, sizeof m_szURL);
  if (lpszURL) std::strncpy(m_szURL, lpszURL, sizeof m_szURL - 1);
  return BTNST_OK;
}

// ---- drawing -----------------------------------------------------------------------------

DWORD CImageButtonBase::OnDrawBackground(CDC* pDC, CRect* pRect) {
  COLORREF c = (m_bMouseOnButton || m_bIsPressed) ? m_crColors[BTNST_COLOR_BK_IN]
               : m_bIsFocused                     ? m_crColors[BTNST_COLOR_BK_FOCUS]
                                                  : m_crColors[BTNST_COLOR_BK_OUT];
  HBRUSH br = ::CreateSolidBrush(c);
  ::FillRect(pDC->m_hDC, pRect, br);
  ::DeleteObject(br);
  return BTNST_OK;
}

void CImageButtonBase::PaintBk(CDC* pDC) {
  CRect rect;
  GetClientRect(rect);
  if (!m_dcBk.m_hDC) {
    HWND parent = ::GetParent(m_hWnd);
    HDC hParent = ::GetDC(parent);
    CRect rc;
    GetWindowRect(rc);
    ::ScreenToClient(parent, (POINT*)&rc.left);
    ::ScreenToClient(parent, (POINT*)&rc.right);
    m_dcBk.Attach(::CreateCompatibleDC(hParent));
    m_bmpBk.Attach(::CreateCompatibleBitmap(hParent, rect.Width(), rect.Height()));
    m_hOldBk = ::SelectObject(m_dcBk.m_hDC, m_bmpBk.m_hObject);
    ::BitBlt(m_dcBk.m_hDC, 0, 0, rect.Width(), rect.Height(), hParent, rc.left, rc.top, SRCCOPY);
    ::ReleaseDC(parent, hParent);
  }
  ::BitBlt(pDC->m_hDC, 0, 0, rect.Width(), rect.Height(), m_dcBk.m_hDC, 0, 0, SRCCOPY);
}

void CImageButtonBase::DrawItem(LPDRAWITEMSTRUCT lpDIS) {
  CDC* pDC = CDC::FromHandle(lpDIS->hDC);
  if (m_bIsCheckBox)
    m_bIsPressed = (lpDIS->itemState & ODS_SELECTED) || m_nCheck;
  else
    m_bIsPressed = (lpDIS->itemState & ODS_SELECTED) || m_bMenuDisplayed;
  m_bIsFocused = (lpDIS->itemState & ODS_FOCUS) != 0;
  m_bIsDisabled = (lpDIS->itemState & ODS_DISABLED) != 0;
  CRect itemRect = lpDIS->rcItem;
  ::SetBkMode(pDC->m_hDC, TRANSPARENT);

  if (!m_bIsFlat && (m_bIsFocused || m_bIsDefault)) {
    ::FrameRect(pDC->m_hDC, &itemRect, (HBRUSH)::GetStockObject(BLACK_BRUSH));
    itemRect.DeflateRect(1, 1);
  }
  if (m_bDrawTransparent)
    PaintBk(pDC);
  else
    OnDrawBackground(pDC, &itemRect);

  if (!m_bIsPressed && !m_bIsFlat) {
    struct { int colour; POINT a, b, c; } lines[4] = {
        {COLOR_BTNHIGHLIGHT, {itemRect.left, itemRect.bottom - 1}, {itemRect.left, itemRect.top}, {itemRect.right, itemRect.top}},
        {COLOR_3DLIGHT, {itemRect.left + 1, itemRect.bottom - 1}, {itemRect.left + 1, itemRect.top + 1}, {itemRect.right, itemRect.top + 1}},
        {COLOR_3DDKSHADOW, {itemRect.left, itemRect.bottom - 1}, {itemRect.right - 1, itemRect.bottom - 1}, {itemRect.right - 1, itemRect.top - 1}},
        {COLOR_BTNSHADOW, {itemRect.left + 1, itemRect.bottom - 2}, {itemRect.right - 2, itemRect.bottom - 2}, {itemRect.right - 2, itemRect.top}}};
    for (auto& l : lines) {
      HPEN pen = ::CreatePen(PS_SOLID, 1, ::GetSysColor(l.colour));
      HGDIOBJ old = ::SelectObject(pDC->m_hDC, pen);
      ::MoveToEx(pDC->m_hDC, l.a.x, l.a.y, NULL);
      ::LineTo(pDC->m_hDC, l.b.x, l.b.y);
      ::LineTo(pDC->m_hDC, l.c.x, l.c.y);
      ::SelectObject(pDC->m_hDC, old);
      ::DeleteObject(pen);
    }
  } else if (m_bIsPressed && !m_bIsFlat && !m_bInert) {
    HBRUSH br = ::CreateSolidBrush(::GetSysColor(COLOR_BTNSHADOW));
    ::FrameRect(pDC->m_hDC, &itemRect, br);
    ::DeleteObject(br);
  }

  char title[512] = {};
  ::GetWindowText(m_hWnd, title, sizeof title);
  CRect captionRect = lpDIS->rcItem;
  if (m_csIcons[0].hIcon)
    DrawTheIcon(pDC, title[0] != 0, &lpDIS->rcItem, &captionRect, m_bIsPressed, m_bIsDisabled);
  else if (m_csBitmaps[0].hBitmap) {
    ::SetBkColor(pDC->m_hDC, RGB(255, 255, 255));
    DrawTheBitmap(pDC, title[0] != 0, &lpDIS->rcItem, &captionRect, m_bIsPressed, m_bIsDisabled);
  }
  if (title[0]) DrawTheText(pDC, title, &lpDIS->rcItem, &captionRect, m_bIsPressed, m_bIsDisabled);

  if (m_bIsFocused && (!m_bIsFlat || m_bDrawFlatFocus)) {
    CRect focusRect = itemRect;
    focusRect.DeflateRect(3, 3);
    ::DrawFocusRect(pDC->m_hDC, &focusRect);
  }
}

void CImageButtonBase::PrepareImageRect(BOOL bHasTitle, RECT* rpItem, CRect*, BOOL bIsPressed, DWORD dwWidth,
                                    DWORD dwHeight, CRect* rpImage) {
  // The caption keeps the whole item rectangle; only the image moves.
  CRect btn = *rpItem;
  rpImage->CopyRect(&btn);
  const int w = (int)dwWidth, h = (int)dwHeight;
  switch (m_byAlign) {
    case ST_ALIGN_HORIZ:
      if (bHasTitle)
        rpImage->left += 3;
      else
        rpImage->left += (btn.Width() - w) / 2;
      rpImage->top += (btn.Height() - h) / 2;
      break;
    case ST_ALIGN_VERT:
      rpImage->left += (btn.Width() - w) / 2;
      if (bHasTitle)
        rpImage->top = btn.top + 3;
      else
        rpImage->top += (btn.Height() - h) / 2;
      break;
    default:
      if (bHasTitle) {
        CRect client;
        GetClientRect(client);
        rpImage->left = client.right - w - m_nImageRightGap;
        rpImage->top += (btn.Height() - h) / 2;
      } else {
        rpImage->left += (btn.Width() - w) / 2;
      }
      break;
  }
  if (bIsPressed && !m_bIsCheckBox) rpImage->OffsetRect(1, 1);
}

static int ImageIndex(BOOL checkBox, BOOL pressed, BOOL over, BOOL hasOut) {
  if ((checkBox && pressed) || (!checkBox && (pressed || over))) return 0;
  return hasOut ? 1 : 0;
}

void CImageButtonBase::DrawTheIcon(CDC* pDC, BOOL bHasTitle, RECT* rpItem, CRect* rpCaption, BOOL bIsPressed,
                               BOOL bIsDisabled) {
  int i = ImageIndex(m_bIsCheckBox, bIsPressed, m_bMouseOnButton, m_csIcons[1].hIcon != NULL);
  CRect img;
  PrepareImageRect(bHasTitle, rpItem, rpCaption, bIsPressed, m_csIcons[i].dwWidth, m_csIcons[i].dwHeight, &img);
  ::DrawState(pDC->m_hDC, NULL, NULL, (LPARAM)m_csIcons[i].hIcon, 0, img.left, img.top, img.Width(), img.Height(),
              DST_ICON | (bIsDisabled ? DSS_DISABLED : DSS_NORMAL));
}

void CImageButtonBase::DrawTheBitmap(CDC* pDC, BOOL bHasTitle, RECT* rpItem, CRect* rpCaption, BOOL bIsPressed,
                                 BOOL bIsDisabled) {
  int i = ImageIndex(m_bIsCheckBox, bIsPressed, m_bMouseOnButton, m_csBitmaps[1].hBitmap != NULL);
  const BitmapRec& b = m_csBitmaps[i];
  CRect img;
  PrepareImageRect(bHasTitle, rpItem, rpCaption, bIsPressed, b.dwWidth, b.dwHeight, &img);
  HDC src = ::CreateCompatibleDC(pDC->m_hDC);
  HGDIOBJ old = ::SelectObject(src, b.hMask);
  if (!bIsDisabled) {
    ::BitBlt(pDC->m_hDC, img.left, img.top, (int)b.dwWidth, (int)b.dwHeight, src, 0, 0, SRCAND);
    ::SelectObject(src, b.hBitmap);
    ::BitBlt(pDC->m_hDC, img.left, img.top, (int)b.dwWidth, (int)b.dwHeight, src, 0, 0, SRCPAINT);
  } else {
    HDC work = ::CreateCompatibleDC(pDC->m_hDC);
    HBITMAP wb = ::CreateCompatibleBitmap(pDC->m_hDC, (int)b.dwWidth, (int)b.dwHeight);
    HGDIOBJ oldWork = ::SelectObject(work, wb);
    RECT all = {0, 0, (LONG)b.dwWidth, (LONG)b.dwHeight};
    ::FillRect(work, &all, (HBRUSH)::GetStockObject(WHITE_BRUSH));
    ::BitBlt(work, 0, 0, (int)b.dwWidth, (int)b.dwHeight, src, 0, 0, SRCAND);
    ::SelectObject(src, b.hBitmap);
    ::BitBlt(work, 0, 0, (int)b.dwWidth, (int)b.dwHeight, src, 0, 0, SRCPAINT);
    ::SelectObject(work, oldWork);
    ::DrawState(pDC->m_hDC, NULL, NULL, (LPARAM)wb, 0, img.left, img.top, (int)b.dwWidth, (int)b.dwHeight,
                DST_BITMAP | DSS_DISABLED);
    ::DeleteObject(wb);
    ::DeleteDC(work);
  }
  ::SelectObject(src, old);
  ::DeleteDC(src);
}

void CImageButtonBase::DrawTheText(CDC* pDC, LPCTSTR lpszText, RECT*, CRect* rpCaption, BOOL bIsPressed,
                               BOOL bIsDisabled) {
  if (bIsPressed && !m_bIsCheckBox) rpCaption->OffsetRect(1, 1);
  CRect centre = *rpCaption;
  ::DrawText(pDC->m_hDC, lpszText, -1, rpCaption, DT_WORDBREAK | DT_CENTER | DT_CALCRECT);
  rpCaption->OffsetRect((centre.Width() - rpCaption->Width()) / 2, (centre.Height() - rpCaption->Height()) / 2);
  ::SetBkMode(pDC->m_hDC, TRANSPARENT);
  if (bIsDisabled) {
    rpCaption->OffsetRect(1, 1);
    ::SetTextColor(pDC->m_hDC, ::GetSysColor(COLOR_BTNHIGHLIGHT));
    ::DrawText(pDC->m_hDC, lpszText, -1, rpCaption, DT_WORDBREAK | DT_CENTER);
    rpCaption->OffsetRect(-1, -1);
    ::SetTextColor(pDC->m_hDC, ::GetSysColor(COLOR_BTNSHADOW));
    ::DrawText(pDC->m_hDC, lpszText, -1, rpCaption, DT_WORDBREAK | DT_CENTER);
  } else {
    bool in = m_bMouseOnButton || bIsPressed;
    ::SetTextColor(pDC->m_hDC, m_crColors[in ? BTNST_COLOR_FG_IN : BTNST_COLOR_FG_OUT]);
    ::SetBkColor(pDC->m_hDC, m_crColors[in ? BTNST_COLOR_BK_IN : BTNST_COLOR_BK_OUT]);
    ::DrawText(pDC->m_hDC, lpszText, -1, rpCaption, DT_WORDBREAK | DT_CENTER);
  }
}

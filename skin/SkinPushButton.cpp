#include "SkinPushButton.h"

#include <cstdlib>
#include <cstring>

#include "commctrl.h"

BEGIN_MESSAGE_MAP(CSkinPushButton, CButton)
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_CAPTURECHANGED()
ON_WM_SHOWWINDOW()
END_MESSAGE_MAP()

CSkinPushButton::CSkinPushButton() {
  LOGFONT lf{};
  if (!::SystemParametersInfo(SPI_GETICONTITLELOGFONT, sizeof lf, &lf, 0)) {
    lf = LOGFONT{};
    lf.lfHeight = -9;
    lf.lfCharSet = DEFAULT_CHARSET;
    strcpy(lf.lfFaceName, "System");
  }
  m_font.CreateFontIndirect(&lf);
}

CSkinPushButton::~CSkinPushButton() = default;

BOOL CSkinPushButton::LoadStripFile(LPCTSTR lpszPath, int nFirstCut, int nSecondCut, BOOL bKeepWidth) {
  m_bKeepWidth = bKeepWidth;
  HBITMAP strip = (HBITMAP)::LoadImage(NULL, lpszPath, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE);
  if (!strip) return FALSE;
  BITMAP bm{};
  ::GetObject(strip, sizeof bm, &bm);
  const int w = bm.bmWidth / 4, h = bm.bmHeight;
  BOOL ok = w > 0 && h > 0;
  // A display DC gives the screen's format without composing the screen.
  HDC screen = ::CreateDC("DISPLAY", nullptr, nullptr, nullptr);
  HDC src = ::CreateCompatibleDC(screen), dst = ::CreateCompatibleDC(screen);
  HGDIOBJ oldSrc = ::SelectObject(src, strip);
  for (int i = 0; ok && i < 4; ++i) {
    HBITMAP face = ::CreateCompatibleBitmap(screen, w, h);
    if (!face) {
      ok = FALSE;
      break;
    }
    HGDIOBJ oldDst = ::SelectObject(dst, face);
    ::BitBlt(dst, 0, 0, w, h, src, i * w, 0, SRCCOPY);
    ::SelectObject(dst, oldDst);
    m_faces[i].LoadFromHandle(face, nFirstCut, nSecondCut, TRUE);
    ::DeleteObject(face);
  }
  ::SelectObject(src, oldSrc);
  ::DeleteDC(src);
  ::DeleteDC(dst);
  ::DeleteDC(screen);
  ::DeleteObject(strip);
  return ok;
}

BOOL CSkinPushButton::LoadFaceFiles(LPCTSTR lpszNormal, LPCTSTR lpszHover, LPCTSTR lpszPressed,
                                    LPCTSTR lpszDisabled, BOOL bKeepWidth) {
  m_bKeepWidth = bKeepWidth;
  BOOL ok = m_faces[0].LoadFromFile(lpszNormal, 8, 12, TRUE);
  ok &= m_faces[2].LoadFromFile(lpszHover, 8, 12, TRUE);
  ok &= m_faces[1].LoadFromFile(lpszPressed, 8, 12, TRUE);
  ok &= m_faces[3].LoadFromFile(lpszDisabled, 8, 12, TRUE);
  return ok;
}

COLORREF CSkinPushButton::SetCaptionColor(COLORREF clr) {
  COLORREF old = m_clrCaption;
  m_clrCaption = clr;
  return old;
}

void CSkinPushButton::PreSubclassWindow() {
  UINT type = GetButtonStyle() & 0xFF;
  if (type & 0x2) m_bCheckStyle = TRUE;
  TakeFaceAndStyle();
  EnableToolTips(TRUE);
  CButton::PreSubclassWindow();
}

void CSkinPushButton::TakeFaceAndStyle() {
  UINT type = GetButtonStyle() & 0xFF;
  SendMessage(BM_SETSTYLE, type | BS_OWNERDRAW, FALSE);
  CRect rc;
  GetWindowRect(&rc);
  int w = m_bKeepWidth || m_faces[0].GetWidth() <= 0 ? rc.Width() : m_faces[0].GetWidth();
  int h = m_faces[0].GetHeight() > 0 ? m_faces[0].GetHeight() : rc.Height();
  SetWindowPos(NULL, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT CSkinPushButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: {
      // A button made here (not a dialog item) takes its look once the
      // button class has set itself up.
      LRESULT r = CButton::WindowProc(message, wParam, lParam);
      if (r != -1) TakeFaceAndStyle();
      return r;
    }
    case BM_SETSTYLE:
      wParam = (wParam & ~(WPARAM)0x0F) | BS_OWNERDRAW;
      break;
    case BM_GETCHECK:
      if (m_bCheckStyle) return m_bChecked ? 1 : 0;
      break;
    case BM_SETCHECK:
      if (m_bCheckStyle && (wParam == 0 || wParam == 1)) m_bChecked = (BOOL)wParam;
      Invalidate(FALSE);
      return 0;
  }
  return CButton::WindowProc(message, wParam, lParam);
}

INT_PTR CSkinPushButton::OnToolHitTest(CPoint point, TOOLINFO* pTI) const {
  CRect rc;
  GetClientRect(&rc);
  if (!rc.PtInRect(point) || !m_bCaptionCut || !pTI) return -1;
  CString text;
  GetWindowText(text);
  pTI->cbSize = TTTOOLINFOA_V2_SIZE;
  pTI->uFlags = TTF_SUBCLASS;
  pTI->hwnd = m_hWnd;
  pTI->uId = 0;
  pTI->rect = rc;
  pTI->hinst = NULL;
  pTI->lpszText = static_cast<LPSTR>(std::malloc(text.GetLength() + 1));  // freed by the tooltip machinery
  if (pTI->lpszText) std::memcpy(pTI->lpszText, (LPCTSTR)text, text.GetLength() + 1);
  pTI->lParam = 0;
  return 1;
}

void CSkinPushButton::DrawItem(LPDRAWITEMSTRUCT lpDIS) {
  CDC* pDC = CDC::FromHandle(lpDIS->hDC);
  CRect rc(lpDIS->rcItem);
  if (m_bCheckStyle) {
    DrawCheckFace(pDC, rc, (lpDIS->itemState & ODS_DISABLED) ? 6 : m_bChecked ? 4 : 5);
    return;
  }
  int state = 0;
  if (lpDIS->itemState & ODS_DISABLED) state = 3;
  else if (lpDIS->itemState & ODS_SELECTED) state = 2;
  else {
    CPoint pt;
    ::GetCursorPos(&pt);
    ScreenToClient(&pt);
    if (m_bHover || rc.PtInRect(pt)) state = 1;
  }
  DrawFace(pDC, rc, state);
}

void CSkinPushButton::DrawFace(CDC* pDC, const CRect& rcItem, int nState) {
  CRect client;
  GetClientRect(&client);
  CBitmapDC mem(client.Width(), client.Height());
  m_faces[FaceOfState(nState)].Draw(&mem, CPoint(0, 0), client.Size());
  m_nLastFace = nState;
  CRect rc = client;
  if (nState == 2) rc.OffsetRect(1, 1);
  CString text;
  GetWindowText(text);
  CFont* oldFont = mem.SelectObject(&m_font);
  const int tw = mem.GetTextExtent(text).cx;
  CRect cap = rc;
  if (GetStyle() & BS_ICON) {
    int x = (rc.Width() - tw - 32) / 2 + rc.left;
    if (x < 0) x = 0;
    HICON icon = (HICON)SendMessage(BM_GETIMAGE, IMAGE_ICON);
    if (icon) ::DrawIconEx(mem.m_hDC, x, (rc.Height() - 32) / 2 + rc.top, icon, 0, 0, 0, NULL, DI_NORMAL);
    cap.left = x + 32;
  } else {
    cap.left = (rc.Width() - tw) / 2 + rc.left;
    if (cap.left < 5) cap.left = 5;
  }
  cap.right = client.right - 5;
  int oldMode = mem.SetBkMode(TRANSPARENT);
  const UINT cut = tw >= cap.Width() ? DT_END_ELLIPSIS : 0;
  if (nState == 3) {
    mem.SetTextColor(::GetSysColor(COLOR_GRAYTEXT));
    CRect r = cap;
    mem.DrawText(text, &r, DT_VCENTER | DT_SINGLELINE);
    r.OffsetRect(1, 1);
    mem.SetTextColor(RGB(253, 253, 255));
    mem.DrawText(text, &r, DT_VCENTER | DT_SINGLELINE | cut);
  } else {
    mem.SetTextColor(m_clrCaption);
    CRect r = cap;
    mem.DrawText(text, &r, DT_VCENTER | DT_SINGLELINE | cut);
  }
  mem.SetBkMode(oldMode);
  mem.SelectObject(oldFont);
  pDC->BitBlt(rcItem.left, rcItem.top, client.Width(), client.Height(), &mem, 0, 0, SRCCOPY);
  m_rcLastCaption = cap;
  m_bCaptionCut = cap.Width() < tw;
}

void CSkinPushButton::DrawCheckFace(CDC* pDC, const CRect& rcItem, int nFace) {
  CRect client;
  GetClientRect(&client);
  CBitmapDC mem(client.Width(), client.Height());
  mem.FillSolidRect(0, 0, client.Width(), client.Height(), ::GetSysColor(COLOR_BTNFACE));
  const CThreeSliceBitmap& face = m_faces[nFace == 4 ? 1 : nFace == 6 ? 3 : 0];
  const int fw = m_faces[0].GetWidth();
  const_cast<CThreeSliceBitmap&>(face).Draw(&mem, CPoint(0, 0), CSize(fw, client.Height()));
  m_nLastFace = nFace;
  CRect cap = client;
  cap.left = fw + 8;
  CString text;
  GetWindowText(text);
  CFont* oldFont = mem.SelectObject(&m_font);
  int oldMode = mem.SetBkMode(TRANSPARENT);
  if (nFace == 6) {
    mem.SetTextColor(::GetSysColor(COLOR_GRAYTEXT));
    CRect r = cap;
    mem.DrawText(text, &r, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    r.OffsetRect(1, 1);
    mem.SetTextColor(RGB(253, 253, 255));
    mem.DrawText(text, &r, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
  } else {
    mem.SetTextColor(m_clrCaption);
    mem.DrawText(text, &cap, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
  }
  mem.SetBkMode(oldMode);
  mem.SelectObject(oldFont);
  pDC->BitBlt(rcItem.left, rcItem.top, client.Width(), client.Height(), &mem, 0, 0, SRCCOPY);
  m_rcLastCaption = cap;
}

void CSkinPushButton::OnMouseMove(UINT nFlags, CPoint point) {
  CRect rc;
  GetClientRect(&rc);
  if (rc.PtInRect(point)) {
    if (!m_bHover) {
      m_bHover = TRUE;
      Invalidate(FALSE);
      SetCapture();
    }
  } else if (!m_bPressed) {
    m_bHover = FALSE;
    Invalidate(FALSE);
    if (::GetCapture() == m_hWnd) ::ReleaseCapture();
  }
  CButton::OnMouseMove(nFlags, point);
}

void CSkinPushButton::OnLButtonDown(UINT nFlags, CPoint point) {
  m_bPressed = TRUE;
  CButton::OnLButtonDown(nFlags, point);
}

void CSkinPushButton::OnLButtonUp(UINT nFlags, CPoint point) {
  CRect rc;
  GetClientRect(&rc);
  const bool inside = rc.PtInRect(point) != FALSE;
  if (m_bCheckStyle && inside) {
    m_bChecked = !m_bChecked;
    Invalidate(FALSE);
  }
  HWND self = m_hWnd;
  CButton::OnLButtonUp(nFlags, point);
  if (::IsWindow(self) && inside) {
    if (::GetCapture() != self) SetCapture();
    m_bPressed = FALSE;
  }
}

void CSkinPushButton::OnCaptureChanged(CWnd* pWnd) {
  if (!pWnd || pWnd->m_hWnd != m_hWnd) {
    m_bPressed = FALSE;
    m_bHover = FALSE;
    Invalidate(FALSE);
  }
  CButton::OnCaptureChanged(pWnd);
}

void CSkinPushButton::OnShowWindow(BOOL bShow, UINT nStatus) {
  CButton::OnShowWindow(bShow, nStatus);
  if (!bShow && nStatus == 0) {
    m_bPressed = FALSE;
    m_bHover = FALSE;
    if (::GetCapture() == m_hWnd) ::ReleaseCapture();
  }
}

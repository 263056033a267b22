#include "SkinTabButton.h"

#include "SkinHost.h"

BEGIN_MESSAGE_MAP(CSkinTabButton, CButton)
ON_WM_CREATE()
END_MESSAGE_MAP()

BOOL CSkinTabButton::Create(LPCTSTR lpszCaption, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  CButton::Create(lpszCaption, dwStyle, rect, pParentWnd, nID);
  return TRUE;
}

int CSkinTabButton::OnCreate(LPCREATESTRUCT lpCreateStruct) { return CButton::OnCreate(lpCreateStruct) == -1 ? -1 : 0; }

void CSkinTabButton::Select() {
  m_bSelected = TRUE;
  if (m_hWnd) Invalidate();
}

void CSkinTabButton::Deselect() {
  m_bSelected = FALSE;
  if (m_hWnd) Invalidate();
}

void CSkinTabButton::SetTopAlignedCaption() {
  m_bTopAligned = TRUE;
  if (m_hWnd) Invalidate();
}

void CSkinTabButton::DrawItem(LPDRAWITEMSTRUCT lpDIS) {
  if (!m_hSelected || !m_hNormal) return;
  HDC dc = lpDIS->hDC;
  ::SetBkMode(dc, TRANSPARENT);
  CFont* ui = SkinUiFont();
  HGDIOBJ oldFont = ui ? ::SelectObject(dc, ui->m_hObject) : NULL;
  RECT rc = lpDIS->rcItem;
  HDC mem = ::CreateCompatibleDC(dc);
  HGDIOBJ oldBmp = ::SelectObject(mem, m_bSelected ? m_hSelected : m_hNormal);
  ::BitBlt(dc, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, mem, 0, 0, SRCCOPY);
  ::SelectObject(mem, oldBmp);
  ::DeleteDC(mem);
  RECT text = rc;
  text.top += m_nCaptionOffset + 2 + (m_bSelected ? 2 : 0);
  m_rcLastCaption = text;
  ::SetTextColor(dc, m_bSelected ? RGB(0, 80, 0) : RGB(0, 0, 0));
  ::DrawText(dc, m_strCaption, -1, &text, m_bTopAligned ? DT_CENTER : DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  if (oldFont) ::SelectObject(dc, oldFont);
}

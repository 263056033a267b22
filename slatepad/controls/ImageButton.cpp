#include "ImageButton.h"

void CImageButton::PreSubclassWindow() {
  const UINT type = GetStyle() & 0x1F;
  if (type & 0x02) m_bIsCheckBox = TRUE;
  if (type == BS_DEFPUSHBUTTON) m_bIsDefault = TRUE;
  // Owner-drawn from now on, keeping the other style bits.
  ModifyStyle(0x1F, BS_OWNERDRAW, SWP_FRAMECHANGED);
  CButton::PreSubclassWindow();
}

void CImageButton::SetTooltipText(const char* text, BOOL bActivate) {
  if (!text) return;
  InitToolTip();
  if (!m_hToolTip) return;
  TOOLINFO ti = {};
  ti.cbSize = sizeof ti;
  ti.hwnd = m_hWnd;
  ti.uId = 1;
  if (::SendMessage(m_hToolTip, TTM_GETTOOLCOUNT, 0, 0) == 0) {
    ti.uFlags = TTF_SUBCLASS;
    ::GetClientRect(m_hWnd, &ti.rect);
    ti.lpszText = const_cast<char*>(text);
    ::SendMessage(m_hToolTip, TTM_ADDTOOL, 0, (LPARAM)&ti);
  }
  ti.lpszText = const_cast<char*>(text);
  ::SendMessage(m_hToolTip, TTM_UPDATETIPTEXT, 0, (LPARAM)&ti);
  ::SendMessage(m_hToolTip, TTM_ACTIVATE, bActivate, 0);
}

void CImageButton::SetTooltipTextResource(int nId, BOOL bActivate) {
  char text[260] = {};
  if (::LoadString(AfxGetInstanceHandle(), (UINT)nId, text, sizeof text) > 0 && text[0])
    SetTooltipText(text, bActivate);
}

void CImageButton::ActivateToolTip(BOOL bActivate) {
  if (m_hToolTip && ::SendMessage(m_hToolTip, TTM_GETTOOLCOUNT, 0, 0) > 0)
    ::SendMessage(m_hToolTip, TTM_ACTIVATE, bActivate, 0);
}

DWORD CImageButton::SetInert(BOOL b, BOOL bRepaint) {
  m_bInert = b;
  Repaint(bRepaint);
  return BTNST_OK;
}

#include "ImageButton.h"

void CImageButton::PreSubclassWindow() {
  UINT nBS = GetButtonStyle();
  if ((nBS & 0x0F) == BS_DEFPUSHBUTTON) m_bIsDefault = TRUE;
  UINT type = nBS & 0x0F;
  if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX) m_bIsCheckBox = TRUE;
  // Owner-drawn from now on, keeping the other style bits.
  LONG style = ::GetWindowLong(m_hWnd, GWL_STYLE);
  ::SetWindowLong(m_hWnd, GWL_STYLE, (style & ~0x1F) | BS_OWNERDRAW);
  CButton::PreSubclassWindow();
}

DWORD CImageButton::SetDisplayOnly(BOOL b, BOOL bRepaint) {
  m_bInert = b;
  Repaint(bRepaint);
  return BTNST_OK;
}

#include "BorderEdit.h"

BEGIN_MESSAGE_MAP(CBorderEdit, CEdit)
ON_WM_NCCALCSIZE()
ON_WM_NCPAINT()
ON_WM_PAINT()
ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

CBorderEdit::CBorderEdit() {
  m_brushReadOnly.CreateSolidBrush(RGB(239, 235, 239));
  m_brushEditable.CreateSolidBrush(RGB(255, 255, 255));
}

void CBorderEdit::OnNcCalcSize(BOOL, NCCALCSIZE_PARAMS* lpncsp) {
  // The same first rectangle with either wParam: the window less the frame.
  ::InflateRect(&lpncsp->rgrc[0], -2, -2);
}

void CBorderEdit::OnNcPaint() {
  CWindowDC dc(this);
  CRect r;
  GetWindowRect(&r);
  r.OffsetRect(-r.left, -r.top);
  dc.Draw3dRect(&r, m_clrFrame, m_clrFrame);
  r.DeflateRect(1, 1);
  dc.Draw3dRect(&r, RGB(255, 255, 255), RGB(255, 255, 255));
}

HBRUSH CBorderEdit::CtlColor(CDC* pDC, UINT) {
  pDC->SetBkMode(TRANSPARENT);
  if (!IsWindowEnabled() || (GetStyle() & ES_READONLY)) return m_brushReadOnly;
  return m_brushEditable;
}

#include "ThemedButton.h"

#include <algorithm>

BOOL CThemedButton::Attach(UINT nID, CWnd* pParent) {
  if (!SubclassDlgItem(nID, pParent)) return FALSE;
  ModifyStyle(BS_TYPEMASK, BS_OWNERDRAW);
  Invalidate();
  return TRUE;
}

LRESULT CThemedButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCHITTEST) return HTTRANSPARENT;
  return CButton::WindowProc(message, wParam, lParam);
}

void CThemedButton::DrawItem(LPDRAWITEMSTRUCT lpDIS) {
  CDC* pDC = CDC::FromHandle(lpDIS->hDC);
  CRect rc(lpDIS->rcItem);
  CString caption;
  GetWindowText(caption);
  CFont* pFont = GetFont();
  CFont* pOld = pFont ? pDC->SelectObject(pFont) : nullptr;
  const CSize text = caption.IsEmpty() ? CSize(0, 12) : pDC->GetTextExtent(caption);
  const int top = rc.top + text.cy / 2;
  // The top line leaves a gap for the caption, 8 pixels in.
  const int gapLeft = caption.IsEmpty() ? rc.right : rc.left + 6, gapRight = rc.left + 10 + text.cx;
  struct Line {
    int x0, y0, x1, y1;
  };
  auto frame = [&](COLORREF colour, int d) {
    CPen pen(PS_SOLID, 1, colour);
    CPen* pOldPen = pDC->SelectObject(&pen);
    const Line lines[] = {{rc.left + d, top + d, gapLeft, top + d},
                          {std::min(gapRight, int(rc.right) - 1), top + d, rc.right - 1 + d - 1, top + d},
                          {rc.right - 2 + d, top + d, rc.right - 2 + d, rc.bottom - 2 + d},
                          {rc.right - 2 + d, rc.bottom - 2 + d, rc.left + d, rc.bottom - 2 + d},
                          {rc.left + d, rc.bottom - 2 + d, rc.left + d, top + d}};
    for (const Line& l : lines) {
      pDC->MoveTo(l.x0, l.y0);
      pDC->LineTo(l.x1, l.y1);
    }
    pDC->SelectObject(pOldPen);
  };
  frame(RGB(240, 246, 252), 1);  // a light inner line under the edge
  frame(RGB(120, 138, 168), 0);
  if (!caption.IsEmpty()) {
    pDC->SetBkMode(TRANSPARENT);
    pDC->SetTextColor((lpDIS->itemState & ODS_DISABLED) ? RGB(128, 128, 128) : RGB(20, 40, 90));
    pDC->TextOut(rc.left + 8, rc.top, caption);
  }
  if (pOld) pDC->SelectObject(pOld);
}

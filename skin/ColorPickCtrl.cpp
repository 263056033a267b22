#include "ColorPickCtrl.h"

#include "afxdlgs.h"

BEGIN_MESSAGE_MAP(CColorPickCtrl, CWnd)
ON_WM_ERASEBKGND()
ON_WM_LBUTTONDOWN()
ON_WM_PAINT()
END_MESSAGE_MAP()

CColorPickCtrl::CColorPickCtrl() {
  HBITMAP pattern = (HBITMAP)::LoadImage(NULL, "skins//ZelBG/color_select.bmp", IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE);
  if (pattern) {
    m_brushBack.Attach(::CreatePatternBrush(pattern));
    ::DeleteObject(pattern);  // the brush keeps its own copy
  }
}

void CColorPickCtrl::SetColor(COLORREF clr) {
  m_clr = clr;
  if (!::IsWindow(m_hWnd)) return;
  CClientDC dc(this);
  DrawSwatch(&dc);
}

void CColorPickCtrl::DrawSwatch(CDC* pDC) {
  CRect c;
  GetClientRect(&c);
  if (m_brushBack.m_hObject) pDC->FillRect(&c, &m_brushBack);
  CRect s(c.left + 3, c.top + 3, c.right - 9, c.bottom - 3);
  pDC->FillSolidRect(&s, m_clr);
  // A tab to the right of the swatch.
  CRect tab(s.right, s.top, s.right + 6, s.bottom - 4);
  pDC->FillSolidRect(&tab, m_clr);
}

BOOL CColorPickCtrl::OnEraseBkgnd(CDC* pDC) {
  Default();
  DrawSwatch(pDC);
  return TRUE;
}

void CColorPickCtrl::OnPaint() {
  { CPaintDC validate(this); }
  CClientDC dc(this);
  DrawSwatch(&dc);
}

void CColorPickCtrl::OnLButtonDown(UINT, CPoint) {
  CColorDialog dlg(m_clr, 0, NULL);
  dlg.DoModal();
  // Whatever button closed it: Cancel gives the colour it started with.
  m_clr = dlg.GetColor();
  if (m_pNotify && ::IsWindow(m_pNotify->m_hWnd)) m_pNotify->PostMessage(WM_COLORPICK_CHANGED, m_clr, 0);
  Invalidate(TRUE);
  Default();
}

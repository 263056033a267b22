// A small window showing the current colour as a swatch over a skin pattern;
// a click opens the standard colour dialog and posts the chosen colour to
// the notify window (WM_COLORPICK_CHANGED, wParam the colour). Cancel keeps
// the old colour, which is posted all the same. The chat panel's text
// colour button. User-interface thread only; the dialog runs modally
// inside the click.
#pragma once

#include "afxwin.h"

#define WM_COLORPICK_CHANGED (WM_USER + 2968)

class CColorPickCtrl : public CWnd {
 public:
  CColorPickCtrl();
  // Stores the colour and repaints the swatch at once.
  void SetColor(COLORREF clr);
  COLORREF GetColor() const { return m_clr; }
  void SetNotifyWindow(CWnd* pWnd) { m_pNotify = pWnd; }
  void DrawSwatch(CDC* pDC);

  CBrush m_brushBack;  // pattern of "skins//ZelBG/color_select.bmp"; empty without it

 protected:
  afx_msg BOOL OnEraseBkgnd(CDC* pDC);
  afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
  afx_msg void OnPaint();
  DECLARE_MESSAGE_MAP()

 private:
  COLORREF m_clr = 0;
  CWnd* m_pNotify = nullptr;
};

// Static text painted straight onto the parent's background in its own
// colour and font; a new text makes the parent repaint underneath first.
#pragma once

#include "afxwin.h"

class CTransparentStatic : public CStatic {
  DECLARE_DYNAMIC(CTransparentStatic)
 public:
  CTransparentStatic();
  ~CTransparentStatic() override;

  void SetTextColor(COLORREF c) { m_crText = c; }
  void SetAlignLeft() { m_bAlignLeft = TRUE; }
  void ClearAlignLeft() { m_bAlignLeft = FALSE; }
  void SetAlignCenter() { m_bAlignCenter = TRUE; }
  void SetWrapCentered() { m_bWrapCentered = TRUE; }
  // Wrapped text taller than this many pixels is drawn in a smaller size of
  // the font (down to kMaxShrink pixels less) so that it ends above what
  // lies below it; 0 draws it as it comes.
  void SetWrapRoom(int nPixels) { m_nWrapRoom = nPixels; }
  // The height of the window's text wrapped to nWidth pixels, in the size
  // it would be drawn in (the smallest size when even that needs more room).
  int WrappedHeight(int nWidth);
  void SetFontBold() { Refont(2, FW_BOLD); }
  void SetFontSemiBold() { Refont(1, FW_SEMIBOLD); }
  void SetFontSmaller() { Refont(-1, -1); }
  CFont* GetTextFont() const { return m_pFont; }
  COLORREF GetTextColorValue() const { return m_crText; }

 protected:
  afx_msg void OnPaint();
  afx_msg LRESULT OnSetText(WPARAM wParam, LPARAM lParam);
  afx_msg HBRUSH CtlColor(CDC* pDC, UINT nCtlColor);
  DECLARE_MESSAGE_MAP()

 private:
  // Re-creates the font from the UI font with its height grown by grow
  // units in magnitude and the given weight (-1 keeps the weight).
  void Refont(int grow, int weight);
  void DrawWrapped(HDC dc, const char* text, RECT rc);
  int FitWrapFont(HDC dc, const char* text, RECT rc, CFont& smaller);

  COLORREF m_crText = RGB(0, 0, 0);
  BOOL m_bWrapCentered = FALSE;
  int m_nWrapRoom = 0;
  CFont* m_pFont = NULL;
  BOOL m_bAlignLeft = FALSE;
  BOOL m_bAlignCenter = FALSE;
};

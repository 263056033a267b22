// An owner-drawn push button whose faces (normal, hover, pressed, disabled)
// are three-slice bitmaps, usually cut from one strip of four, so a small
// picture dresses a button of any width. The caption is centred in a font
// of its own and ends in an ellipsis, with a tooltip of the whole text,
// when it does not fit. A button of a check type keeps its own check state
// and shows the face at the left with the caption beside it.
#pragma once

#include "ThreeSliceBitmap.h"
#include "afxwin.h"

class CSkinPushButton : public CButton {
 public:
  CSkinPushButton();
  ~CSkinPushButton() override;

  // Faces of width / 4 side by side (normal, pressed, hover, disabled),
  // each cut at the two cuts. Paths relative to the working folder.
  BOOL LoadStripFile(LPCTSTR lpszPath, int nFirstCut, int nSecondCut, BOOL bKeepWidth);
  BOOL LoadStripFileDefault(LPCTSTR lpszPath, BOOL bKeepWidth) {
    return LoadStripFile(lpszPath, 8, 12, bKeepWidth);
  }
  BOOL LoadFaceFiles(LPCTSTR lpszNormal, LPCTSTR lpszHover, LPCTSTR lpszPressed, LPCTSTR lpszDisabled,
                     BOOL bKeepWidth);
  COLORREF SetCaptionColor(COLORREF clr);

  // 0 normal, 1 pressed, 2 hover, 3 disabled.
  const CThreeSliceBitmap& Face(int nIndex) const { return m_faces[nIndex & 3]; }
  BOOL IsCaptionCut() const { return m_bCaptionCut; }
  BOOL IsCheckStyle() const { return m_bCheckStyle; }
  BOOL IsHover() const { return m_bHover; }
  // Where the last drawing put the caption, and which face it drew (0..3,
  // or 4..6 for the check look).
  CRect LastCaptionRect() const { return m_rcLastCaption; }
  int LastFace() const { return m_nLastFace; }

  INT_PTR OnToolHitTest(CPoint point, TOOLINFO* pTI) const override;
  void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;

 protected:
  void PreSubclassWindow() override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  afx_msg void OnMouseMove(UINT nFlags, CPoint point);
  afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
  afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
  afx_msg void OnCaptureChanged(CWnd* pWnd);
  afx_msg void OnShowWindow(BOOL bShow, UINT nStatus);
  DECLARE_MESSAGE_MAP()

 private:
  // Owner-drawn, the normal face's height (and width unless kept).
  void TakeFaceAndStyle();
  void DrawFace(CDC* pDC, const CRect& rc, int nState);
  void DrawCheckFace(CDC* pDC, const CRect& rc, int nFace);
  // Index of m_faces for a drawing state (0 normal, 1 hover, 2 pressed, 3 disabled).
  static int FaceOfState(int nState) { return nState == 1 ? 2 : nState == 2 ? 1 : nState; }

  CThreeSliceBitmap m_faces[4];  // normal, pressed, hover, disabled
  BOOL m_bHover = FALSE;
  BOOL m_bCaptionCut = FALSE;
  BOOL m_bCheckStyle = FALSE;
  BOOL m_bChecked = FALSE;
  BOOL m_bKeepWidth = TRUE;
  CFont m_font;
  COLORREF m_clrCaption = RGB(0, 0, 0);
  BOOL m_bPressed = FALSE;
  CRect m_rcLastCaption;
  int m_nLastFace = -1;
};

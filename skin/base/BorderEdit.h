// An edit control with a two-pixel frame of its own (a blue-grey outer line,
// a white inner one) in place of the system border; white while editable,
// light grey while read-only or disabled. The frame comes from the
// non-client size, so a control subclassed after creation needs a frame
// change (SetWindowPos with SWP_FRAMECHANGED) to take it. User-interface
// thread only.
#pragma once

#include "afxwin.h"

class CBorderEdit : public CEdit {
 public:
  CBorderEdit();

  CBrush m_brushReadOnly;  // RGB(239, 235, 239)
  CBrush m_brushEditable;  // white
  COLORREF m_clrFrame = RGB(123, 158, 189);

 protected:
  afx_msg void OnNcCalcSize(BOOL bCalcValidRects, NCCALCSIZE_PARAMS* lpncsp);
  afx_msg void OnNcPaint();
  afx_msg void OnPaint() { Default(); }
  afx_msg HBRUSH CtlColor(CDC* pDC, UINT nCtlColor);
  DECLARE_MESSAGE_MAP()
};

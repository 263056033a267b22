// A dialog's group box drawn by hand: an etched (or, with BS_FLAT, a black
// and white) frame with a gap in its top line where the caption sits,
// centred on the line in a 12-pixel regular copy of the control's font.
// Clicks on it do nothing.
#pragma once

#include "afxwin.h"

class CEtchedGroupBox : public CButton {
 public:
  ~CEtchedGroupBox() override = default;

 protected:
  void PreSubclassWindow() override;
  afx_msg void OnPaint();
  afx_msg void OnLButtonDown(UINT nFlags, CPoint point) {}
  afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point) {}
  DECLARE_MESSAGE_MAP()
};

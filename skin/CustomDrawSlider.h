// A standard trackbar that blends into a skinned dialog: through its
// custom-draw stages the background becomes a copy of the parent's pixels
// (cached at the first paint), the standard channel stays, and the thumb is
// a flat grey block.
#pragma once

#include "afxcmn.h"

class CCustomDrawSlider : public CSliderCtrl {
 public:
  ~CCustomDrawSlider() override;

 protected:
  afx_msg void OnCustomDraw(NMHDR* pNMHDR, LRESULT* pResult);
  afx_msg BOOL OnEraseBkgnd(CDC* pDC) { return FALSE; }
  DECLARE_MESSAGE_MAP()

 private:
  // The parent's pixels under the slider, taken once.
  CDC m_dcBk;
  CBitmap m_bmpBk;
  CBitmap* m_pOldBmp = NULL;
};

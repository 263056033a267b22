// Report list whose column header is painted from the skin bitmaps
// "skins\ZelBG\Zel_HS.bmp" (band), "Zel_ST.bmp" and "Zel_eb.bmp" (column
// edges). Only a subclassed list (DDX, SubclassDlgItem) gets the skinned
// header.
#pragma once

#include "afxcmn.h"
#include "afxheaderctrl.h"

// An off-screen surface over a rectangle that starts at (0, 0); copied to
// the target when destroyed.
class CSkinMemDC : public CDC {
 public:
  CSkinMemDC(CDC* pDC, const CRect& rect);
  ~CSkinMemDC() override;

 private:
  CBitmap m_bitmap;
  CBitmap* m_pOldBitmap = NULL;
  CDC* m_pDC;
  CRect m_rect;
};

class CSkinHeaderCtrl : public CHeaderCtrl {
 public:
  void DrawItem(LPDRAWITEMSTRUCT) override {}

 protected:
  afx_msg void OnPaint();
  DECLARE_MESSAGE_MAP()
};

class CSkinListCtrl : public CListCtrl {
 public:
  CSkinHeaderCtrl m_header;

 protected:
  void PreSubclassWindow() override;
};

// Report list whose column header is painted from the skin bitmaps
// "skins\ZelBG\Zel_HS.bmp" (band), "Zel_ST.bmp" and "Zel_eb.bmp" (column
// edges). Only a subclassed list (DDX, SubclassDlgItem) gets the skinned
// header.
#pragma once

#include "afxcmn.h"
#include "afxcmn.h"

// An off-screen surface over a rectangle that starts at (0, 0); copied to
// the target when destroyed.
class CSkinMemDC : public CDC {
 public:
  CSkinMemDC(CDC* pDC, const CRect& rect);
  ~CSkinMemDC() override;

 private:
  CBitmap m_bitmap;
  HGDIOBJ m_hOldBitmap = NULL;
  CDC* m_pDC;
  CRect m_rect;
};

class CSkinHeaderCtrl : public CHeaderCtrl {
 public:
  void DrawItem(LPDRAWITEMSTRUCT) override {}
  // Height the header asks for in its layout; 0 keeps the font's.
  void SetLayoutHeight(int nHeight) { m_nHeight = nHeight; }

 protected:
  afx_msg void OnPaint();
  afx_msg LRESULT OnLayout(WPARAM wParam, LPARAM lParam);
  DECLARE_MESSAGE_MAP()

 private:
  int m_nHeight = 0;
};

class CSkinListCtrl : public CListCtrl {
 public:
  CSkinHeaderCtrl m_header;

  // Sets the header and row heights, each a few pixels off the font's, so
  // that whole rows fill the client area below the header and the last
  // visible row is never cut. Call after the list's font is set.
  void FitRowsToHeight();

 protected:
  void PreSubclassWindow() override;

 private:
  CImageList m_rowHeight;  // an empty small image list sets the row height
};

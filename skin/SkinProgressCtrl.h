// A progress bar painted in shades of one base colour over an empty-track
// image: in position mode the filled part shows a fill pattern (horizontal)
// or a shaded column (vertical); in moving-stripes mode bands of 45-degree
// lines move one pixel every 25 ms. The common control keeps the range and
// the position. The level meters of the audio panel are horizontal, black,
// in position mode. User-interface thread only; the stripes run on a
// window timer.
#pragma once

#include <initializer_list>

#include "afxcmn.h"

// Adds (subtracts) step to each channel, leaving a channel alone where the
// result would leave 0..255. Low 24 bits.
COLORREF LightenColor(COLORREF clr, BYTE step);
COLORREF DarkenColor(COLORREF clr, BYTE step);

class CSkinProgressCtrl : public CProgressCtrl {
 public:
  CSkinProgressCtrl();
  ~CSkinProgressCtrl() override;
  void SetBarColor(COLORREF clr);
  COLORREF GetBarColor() const { return m_clrBase; }
  void SetIndeterminate(BOOL bIndeterminate);
  BOOL IsIndeterminate() const { return m_bIndeterminate; }
  int GetPhase() const { return m_nPhase; }

  // The shades, in the order of the pens.
  COLORREF m_clrBase, m_clrLighter1, m_clrLighter2, m_clrLighter3, m_clrDarker1, m_clrDarker2;
  COLORREF m_clrDarkShadow, m_clrMixedShadow, m_clrShadow;

 protected:
  afx_msg void OnPaint();
  afx_msg void OnTimer(UINT_PTR nIDEvent);
  afx_msg BOOL OnEraseBkgnd(CDC* pDC);
  afx_msg void OnNcPaint();
  DECLARE_MESSAGE_MAP()

 private:
  void ComputeShades();
  void CreatePens();
  void DeletePens();
  void Redraw();
  void DrawHorizontalBar(CDC* pDC, const CRect& rc);
  void DrawVerticalBar(CDC* pDC, const CRect& rc);
  void Line(CDC* pDC, CPen& pen, std::initializer_list<POINT> points);

  int m_nPhase = 0;
  BOOL m_bIndeterminate = FALSE;
  CPen m_penBase, m_penLighter1, m_penLighter2, m_penDarker1, m_penDarker2;
  CPen m_penDarkShadow, m_penMixedShadow, m_penShadow;
  // The empty-track image and a work copy the bar is composed in (its size
  // bounds what is drawn), each selected in a memory DC of its own, kept
  // from the first paint on.
  CBitmap m_bmpTrack, m_bmpWork;
  CDC m_dcTrack, m_dcWork;  // after the bitmaps: deleted before them
  CBrush m_brushFill;       // pattern of the filled part
  CBrush m_brushLighter;    // lighter 3, under the stripes
  BOOL m_bLoaded = FALSE;
};

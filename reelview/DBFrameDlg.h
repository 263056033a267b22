// A dialog whose whole frame is skinned: the caption bitmap with the title
// in white, minimise, maximise/restore and close as bitmaps with three
// states (1 normal, 2 hover, 3 pressed), side and bottom borders painted
// over the client area's edges, and a window cut to a rounded rectangle.
// It does its own hit testing and caption-button tracking. The deriving
// dialog sets the three layout values, names the skin folder and loads the
// caption skin. User-interface thread only.
#pragma once

#include "ThreeSliceBitmap.h"
#include "afxcmn.h"
#include "afxwin.h"

#define ID_TIP_MIN 65220
#define ID_TIP_MAX 65221
#define ID_TIP_CLOSE 65222

class CDBFrameDlg : public CDialog {
 public:
  CDBFrameDlg(UINT nIDTemplate, CWnd* pParent = nullptr);
  ~CDBFrameDlg() override;

  void SetSkinFolder(const char* folder) { m_strSkinFolder = folder ? folder : ""; }
  void LoadCaptionSkin();

  int m_nBorderTop = 0;
  int m_nCaptionHeight = 30;
  int m_nTitleTop = 10;

  // For tests: the button rectangles (window coordinates) and states.
  const CRect& MinRect() const { return m_rcMin; }
  const CRect& MaxRect() const { return m_rcMax; }
  const CRect& CloseRect() const { return m_rcClose; }
  int MinState() const { return m_nMinState; }
  int MaxState() const { return m_nMaxState; }
  int CloseState() const { return m_nCloseState; }
  CToolTipCtrl& CaptionTips() { return m_tip; }
  const CThreeSliceBitmap& CaptionSkin() const { return m_bmpCaption; }

  BOOL PreTranslateMessage(MSG* pMsg) override;
  void PaintFrame();

 protected:
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  BOOL OnInitDialog() override;

  afx_msg void OnNcMouseMove(UINT nHitTest, CPoint point);
  afx_msg void OnSize(UINT nType, int cx, int cy);
  afx_msg void OnNcCalcSize(BOOL bCalcValidRects, NCCALCSIZE_PARAMS* lpncsp);
  afx_msg void OnNcPaint();
  afx_msg LRESULT OnNcHitTest(CPoint point);
  afx_msg void OnNcLButtonDown(UINT nHitTest, CPoint point);
  afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
  afx_msg LRESULT OnNcLButtonUpMsg(WPARAM wParam, LPARAM lParam);
  afx_msg void OnMouseMove(UINT nFlags, CPoint point);
  afx_msg void OnNcLButtonDblClk(UINT nHitTest, CPoint point);
  afx_msg LRESULT OnMouseLeave(WPARAM, LPARAM);
  afx_msg BOOL OnEraseBkgnd(CDC* pDC);
  DECLARE_MESSAGE_MAP()

 protected:
  BOOL HasCaption() const { return (GetStyle() & WS_CAPTION) == WS_CAPTION; }
  void LayoutCaptionButtons();
  void UpdateCaptionTips();
  void UpdateWindowRgn();
  void DrawCaption(CDC* pDC);
  void DrawCaptionButtons(CDC* pDC);
  void DrawBorders(CDC* pDC);
  void RepaintButtons();
  CPoint MapPoint(CPoint screen) const;
  void SetStates(int nMin, int nMax, int nClose);

  CThreeSliceBitmap m_bmpBorder[3];
  CToolTipCtrl m_tip;
  CRect m_rcMin, m_rcClose, m_rcMax;
  CSize m_szCorner{11, 11};
  CFont m_font;
  int m_nMinState = 1, m_nMaxState = 1, m_nCloseState = 1;
  BOOL m_bCaptured = FALSE;
  COLORREF m_crTitle = RGB(255, 255, 255);
  CThreeSliceBitmap m_bmpCaption;
  enum {
    kMaxNormal,
    kMaxDown,
    kMaxDrap,
    kMinNormal,
    kMinDown,
    kMinDrap,
    kRestoreNormal,
    kRestoreDown,
    kRestoreDrap,
    kCloseNormal,
    kCloseDown,
    kCloseDrap,
    kFaces
  };
  HBITMAP m_hFace[kFaces] = {};
  CString m_strSkinFolder;
  int m_nButtonBand = 3;
  BOOL m_bInitialised = FALSE;
  int m_nLastSizeType = 0;
};

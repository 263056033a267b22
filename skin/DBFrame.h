// A frame window that paints its whole non-client area from skin bitmaps:
// the caption band with the title, the side and bottom borders and three
// caption buttons, clipped to a rectangle with rounded corners. The caption
// band drags the window; a click on a caption button becomes WM_COMMAND
// 65499 (minimise), 65498 (maximise), 65497 (restore) or 65496 (close).
//
// The toolkit knows nothing of the application: a resize hook installed by
// the program runs on every WM_SIZE.
#pragma once

#include "CaptionButton.h"
#include "ThreeSliceBitmap.h"
#include "afxcmn.h"
#include "afxwin.h"

#define ID_DBFRAME_CLOSE 65496
#define ID_DBFRAME_RESTORE 65497
#define ID_DBFRAME_MAXIMIZE 65498
#define ID_DBFRAME_MINIMIZE 65499

class CDBFrame : public CFrameWnd {
  DECLARE_DYNCREATE(CDBFrame)
 public:
  CDBFrame();
  ~CDBFrame() override;

  // Paints caption band, buttons and borders into a window DC.
  void DrawFrame(CDC* pDC);
  virtual void OnSysClose();

  // Called on every WM_SIZE after the frame's own handling, before the
  // non-client area is painted again; NULL for none.
  using ResizeHook = void (*)();
  static void SetResizeHook(ResizeHook hook);

  // The caption band's height: the active caption bitmap's, or the
  // system caption's when that bitmap could not be loaded.
  int GetCaptionHeight() const;
  CCaptionButton& CloseButton() { return m_btnClose; }
  CMaxRestoreButton& MaxRestoreButton() { return m_btnMaxRestore; }
  CCaptionButton& MinimizeButton() { return m_btnMinimize; }
  BOOL IsCaptionActive() const { return m_bActive; }

  BOOL PreTranslateMessage(MSG* pMsg) override;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
  afx_msg void OnNcCalcSize(BOOL bCalcValidRects, NCCALCSIZE_PARAMS* lpncsp);
  afx_msg void OnNcPaint();
  afx_msg void OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized);
  afx_msg void OnSize(UINT nType, int cx, int cy);
  afx_msg LRESULT OnNcHitTest(CPoint point);
  afx_msg void OnGetMinMaxInfo(MINMAXINFO* lpMMI);
  afx_msg void OnSysRestore();
  afx_msg void OnSysMaximize();
  afx_msg void OnSysMinimize();
  afx_msg void OnSysCloseCmd();
  DECLARE_MESSAGE_MAP()

  void DrawCaption(CDC* pDC);
  void DrawCaptionButtons(CDC* pDC);
  void DrawBorders(CDC* pDC);
  void UpdateCaptionTips();
  void UpdateWindowRgn();

  CSize m_sizeCorner{11, 11};
  CRgn m_rgnWindow;
  CToolTipCtrl m_tipCaption;
  CThreeSliceBitmap m_bmpCaptionActive;
  CThreeSliceBitmap m_bmpCaptionInactive;
  CThreeSliceBitmap m_bmpTitleBk;
  CThreeSliceBitmap m_bmpBorderLeft;
  CThreeSliceBitmap m_bmpBorderRight;
  CThreeSliceBitmap m_bmpBorderBottom;
  CRect m_rcBorders{4, 0, 4, 4};  // left, top, right, bottom widths
  CCaptionButton m_btnMinimize;
  CMaxRestoreButton m_btnMaxRestore;
  CCaptionButton m_btnClose;
  CRect m_rcMinTemplate{55, 5, 80, 30};
  CRect m_rcCloseTemplate{5, 5, 30, 30};
  CRect m_rcMaxTemplate{30, 5, 55, 30};
  BOOL m_bActive = TRUE;
  CFont m_fontCaption;

 private:
  static ResizeHook s_resizeHook;
};

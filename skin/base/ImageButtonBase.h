// What the image buttons of the main program and of the whiteboard library
// share: an owner-drawn push button with an "in" image (hover, pressed) and
// an "out" image, transparent colours, flat or 3D look, six state colours,
// check-box mode, a popup menu or a web address opened on click. The button
// owns every image, mask, icon, menu and cursor given to it. Each library's
// CImageButton derives from it and reads the button type at subclassing
// (PreSubclassWindow) its own way.
#pragma once

#include "afxwin.h"

class CImageButtonBase : public CButton {
 public:
  enum { BTNST_OK = 0, BTNST_INVALIDRESOURCE = 1, BTNST_FAILEDMASK = 2, BTNST_INVALIDINDEX = 3,
         BTNST_INVALIDALIGN = 4, BTNST_BADPARAM = 5 };
  enum { BTNST_COLOR_BK_IN = 0, BTNST_COLOR_FG_IN, BTNST_COLOR_BK_OUT, BTNST_COLOR_FG_OUT,
         BTNST_COLOR_BK_FOCUS, BTNST_COLOR_FG_FOCUS, BTNST_MAX_COLORS };
  enum { ST_ALIGN_HORIZ = 0, ST_ALIGN_VERT = 1, ST_ALIGN_HORIZ_RIGHT = 2 };
  static inline const HICON BTNST_AUTO_GRAY = (HICON)(INT_PTR)-2;
  static constexpr int kUrlSize = 260;

  CImageButtonBase();
  ~CImageButtonBase() override;

  DWORD SetBitmaps(HBITMAP hIn, COLORREF crTransIn, HBITMAP hOut = NULL, COLORREF crTransOut = 0);
  DWORD SetBitmapResource(UINT nIn, COLORREF crTransIn, UINT nOut = 0, COLORREF crTransOut = 0);
  DWORD SetIcon(HICON hIn, HICON hOut = NULL);
  DWORD SetIconResource(UINT nIn, int nOut = 0);
  DWORD SetTransparent(BOOL bRepaint);
  DWORD SetFlat(BOOL bFlat, BOOL bRepaint);
  DWORD SetAlign(BYTE byAlign, BOOL bRepaint);
  DWORD SetColor(BYTE byIndex, COLORREF crColor, BOOL bRepaint);
  DWORD GetColor(BYTE byIndex, COLORREF* crpColor);
  DWORD SetDefaultColors(BOOL bRepaint);
  DWORD OffsetColor(BYTE byIndex, short shOffset, BOOL bRepaint);
  DWORD SetCheck(int nCheck, BOOL bRepaint);
  int GetCheck() const { return m_nCheck; }
  BOOL GetDefault() const { return m_bIsDefault; }
  DWORD SetHoverAlways(BOOL b) { m_bAlwaysTrack = b; return BTNST_OK; }
  DWORD SetDrawFlatFocus(BOOL b, BOOL bRepaint);
  DWORD SetButtonCursor(int nCursorId, BOOL bRepaint);
  DWORD SetMenu(UINT nMenu, HWND hParentWnd, BOOL bRepaint);
  // Copies at most kUrlSize - 1 bytes; the field always ends with a zero.
  DWORD SetURL(LPCTSTR lpszURL);
  const char* GetURL() const { return m_szURL; }
  BOOL IsMouseOver() const { return m_bMouseOnButton; }

  static HBITMAP CreateBitmapMask(HBITMAP hSource, DWORD dwWidth, DWORD dwHeight, COLORREF crTransColor);
  static HICON CreateGrayscaleIcon(HICON hIcon);

 protected:
  BOOL PreTranslateMessage(MSG* pMsg) override;
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void DrawItem(LPDRAWITEMSTRUCT lpDIS) override;
  virtual DWORD OnDrawBackground(CDC* pDC, CRect* pRect);

  afx_msg BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
  afx_msg void OnKillFocus(CWnd* pNewWnd);
  afx_msg void OnMouseMove(UINT nFlags, CPoint point);
  afx_msg BOOL OnClicked();
  afx_msg void OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized);
  afx_msg void OnEnable(BOOL bEnable);
  afx_msg LRESULT OnCancelModeMsg(WPARAM, LPARAM);
  afx_msg UINT OnGetDlgCode();
  afx_msg HBRUSH CtlColor(CDC* pDC, UINT nCtlColor);
  afx_msg LRESULT OnSetStyle(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnMouseLeave(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnSetCheck(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnGetCheck(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnSysColorChangeMsg(WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()

 protected:
  void InitToolTip();
  void Repaint(BOOL bRepaint) { if (bRepaint && m_hWnd) Invalidate(); }

  BOOL m_bIsDefault = FALSE;
  BOOL m_bIsCheckBox = FALSE;
  BOOL m_bMenuDisplayed = FALSE;
  // Shown but not acting on clicks.
  BOOL m_bInert = FALSE;
  // Pixels kept between an image right of the caption and the right border.
  int m_nImageRightGap = 0;
  HWND m_hToolTip = NULL;

 private:
  struct IconRec { HICON hIcon; DWORD dwWidth, dwHeight; };
  struct BitmapRec { HBITMAP hBitmap; DWORD dwWidth, dwHeight; HBITMAP hMask; COLORREF crTransparent; };

  void FreeResources(BOOL bCheckForNULL = TRUE);
  void CancelHover();
  void PaintBk(CDC* pDC);
  void DropBackgroundCache();
  void PrepareImageRect(BOOL bHasTitle, RECT* rpItem, CRect* rpTitle, BOOL bIsPressed, DWORD dwWidth,
                        DWORD dwHeight, CRect* rpImage);
  void DrawTheIcon(CDC* pDC, BOOL bHasTitle, RECT* rpItem, CRect* rpTitle, BOOL bIsPressed, BOOL bIsDisabled);
  void DrawTheBitmap(CDC* pDC, BOOL bHasTitle, RECT* rpItem, CRect* rpTitle, BOOL bIsPressed, BOOL bIsDisabled);
  void DrawTheText(CDC* pDC, LPCTSTR lpszText, RECT* rpItem, CRect* rpCaption, BOOL bIsPressed, BOOL bIsDisabled);
  BOOL m_bIsFlat = TRUE;
  BOOL m_bMouseOnButton = FALSE;
  BOOL m_bDrawTransparent = FALSE;
  BOOL m_bIsPressed = FALSE;
  BOOL m_bIsFocused = FALSE;
  BOOL m_bIsDisabled = FALSE;
  BYTE m_byAlign = ST_ALIGN_HORIZ_RIGHT;
  BOOL m_bDrawFlatFocus = FALSE;
  COLORREF m_crColors[BTNST_MAX_COLORS];
  HWND m_hParentWndMenu = NULL;
  HMENU m_hMenu = NULL;
  HCURSOR m_hCursor = NULL;
  CDC m_dcBk;
  CBitmap m_bmpBk;
  HGDIOBJ m_hOldBk = NULL;  // the bitmap the cache DC held before
  BOOL m_bAlwaysTrack = TRUE;
  int m_nCheck = 0;
  char m_szURL[kUrlSize];
  IconRec m_csIcons[2];
  BitmapRec m_csBitmaps[2];
};

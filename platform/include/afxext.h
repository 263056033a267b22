// Class-library extensions: control bars (the toolbar) and the bitmap
// button. Frames and views live in afxwin.h.
#pragma once
#include "afxcmn.h"

// A wrapper's Create takes other arguments than CWnd::Create and hides it, as
// in the class library the code is written against.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Woverloaded-virtual"

#define ID_SEPARATOR 0
#define CBRS_ALIGN_LEFT 0x1000L
#define CBRS_ALIGN_TOP 0x2000L
#define CBRS_ALIGN_RIGHT 0x4000L
#define CBRS_ALIGN_BOTTOM 0x8000L
#define CBRS_ALIGN_ANY 0xF000L
#define CBRS_BORDER_LEFT 0x0100L
#define CBRS_BORDER_TOP 0x0200L
#define CBRS_BORDER_RIGHT 0x0400L
#define CBRS_BORDER_BOTTOM 0x0800L
#define CBRS_TOOLTIPS 0x0010L
#define CBRS_FLYBY 0x0020L
#define CBRS_GRIPPER 0x00400000L
#define CBRS_SIZE_DYNAMIC 0x0040L
#define CBRS_SIZE_FIXED 0x0080L
#define CBRS_TOP (CBRS_ALIGN_TOP | CBRS_BORDER_BOTTOM)
#define CBRS_BOTTOM (CBRS_ALIGN_BOTTOM | CBRS_BORDER_TOP)
#define CBRS_ALL 0x0040FFFFL

// A bar docked in a frame: RecalcLayout puts bars with ids from
// AFX_IDW_CONTROLBAR_FIRST on top of the view (the status bar below it).
class CControlBar : public CWnd {
  DECLARE_DYNAMIC(CControlBar)
 public:
  DWORD GetBarStyle() const { return m_dwStyle; }
  void SetBarStyle(DWORD dwStyle) { m_dwStyle = dwStyle; }
  // At idle, the bar's items ask pTarget's ON_UPDATE_COMMAND_UI handlers.
  virtual void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) {}
  CRect m_rcBorders;

 protected:
  afx_msg LRESULT OnIdleUpdateCmdUI(WPARAM wParam, LPARAM);
  DWORD m_dwStyle = 0;
  DECLARE_MESSAGE_MAP()
};

// The toolbar window itself (the toolbar control's class): commands of its
// buttons go to the parent frame as WM_COMMAND.
class CToolBar : public CControlBar {
  DECLARE_DYNAMIC(CToolBar)
 public:
  ~CToolBar() override;
  BOOL Create(CWnd* pParentWnd, DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_TOP, UINT nID = AFX_IDW_TOOLBAR);
  BOOL CreateEx(CWnd* pParentWnd, DWORD dwCtrlStyle = TBSTYLE_FLAT,
                DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP, CRect rcBorders = CRect(0, 0, 0, 0),
                UINT nID = AFX_IDW_TOOLBAR);
  // The bar's window through a wrapper of the control class (the bar is no CToolBarCtrl).
  CToolBarCtrl& GetToolBarCtrl() const {
    m_ctrl.m_hWnd = m_hWnd;
    return m_ctrl;
  }
  // One button per id, images in order; ID_SEPARATOR makes a separator.
  BOOL SetButtons(const UINT* lpIDArray, int nIDCount);
  void SetSizes(SIZE sizeButton, SIZE sizeImage);
  // The images as a strip of square-celled bitmap (one cell per button).
  BOOL SetBitmap(HBITMAP hbmImageWell);
  BOOL LoadBitmap(UINT nIDResource);
  int CommandToIndex(UINT nIDFind) const { return (int)SendMessage(TB_COMMANDTOINDEX, nIDFind); }
  UINT GetItemID(int nIndex) const;
  void GetItemRect(int nIndex, LPRECT lpRect) const { SendMessage(TB_GETITEMRECT, (WPARAM)nIndex, (LPARAM)lpRect); }
  UINT GetButtonStyle(int nIndex) const;
  void SetButtonStyle(int nIndex, UINT nStyle);
  int GetCount() const { return (int)SendMessage(TB_BUTTONCOUNT); }
  // Buttons without a command or update handler are disabled.
  void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) override;

 protected:
  CImageList m_images;
  CSize m_sizeImage = CSize(16, 15);

 private:
  mutable CToolBarCtrl m_ctrl;  // never attached: the bar's window stays the bar's
};

// A push button drawn from up to four bitmaps: up, down (pressed), focused
// and disabled; the up bitmap stands in for a missing one.
class CBitmapButton : public CButton {
  DECLARE_DYNAMIC(CBitmapButton)
 public:
  BOOL LoadBitmaps(UINT nIDBitmapResource, UINT nIDBitmapResourceSel = 0, UINT nIDBitmapResourceFocus = 0,
                   UINT nIDBitmapResourceDisabled = 0);
  BOOL LoadBitmaps(LPCTSTR lpszBitmapResource, LPCTSTR lpszBitmapResourceSel = NULL,
                   LPCTSTR lpszBitmapResourceFocus = NULL, LPCTSTR lpszBitmapResourceDisabled = NULL);
  BOOL AutoLoad(UINT nID, CWnd* pParent);
  void SizeToContent();
  void DrawItem(LPDRAWITEMSTRUCT lpDIS) override;

  CBitmap m_bitmap, m_bitmapSel, m_bitmapFocus, m_bitmapDisabled;
};

#pragma GCC diagnostic pop

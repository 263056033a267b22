// The player's menu bar: a toolbar along the top of the main dialog with one
// text button per top-level menu item. A click drops that item's popup under
// its button; while a popup is open, moving onto another button or pressing
// Left or Right switches to the neighbour's popup, as a real menu bar does;
// Alt-mnemonics open an item by its underlined letter. The menus are
// owner-drawn CMenuXP menus. CSkinToolBarCtrl gives the bar its look.
// User-interface thread only; one bar tracks a popup at a time.
#pragma once

#include "MenuXP.h"
#include "afxcmn.h"
#include "afxwin.h"

#include <vector>

#define WM_MENUBAR_OPEN (WM_USER + 1101)

class CSkinToolBarCtrl : public CToolBarCtrl {
 public:
  COLORREF m_crHotFill = 0xEEEEEE;
  COLORREF m_crSelectedFill = 0xEEEEEE;
  COLORREF m_crCheckedFill = 0xEEEEEE;
  COLORREF m_crFrame = 0xC56A31;

 protected:
  afx_msg void OnCustomDraw(NMHDR* pNMHDR, LRESULT* pResult);
  DECLARE_MESSAGE_MAP()
};

class CMenuBarCtrl : public CSkinToolBarCtrl {
 public:
  ~CMenuBarCtrl() override;

  // Takes ownership of pMenu; one button per top-level item.
  BOOL SetMenu(CMenuXP* pMenu);
  BOOL OpenByMnemonic(char ch);
  CMenuXP* GetMenu() const { return m_pMenu; }
  int ItemCount() const { return m_nItems; }
  int Current() const { return m_nCurrent; }
  BOOL InMenu() const { return m_bInMenu; }
  BOOL HasImageList() const { return m_bHasImages; }
  // For tests: the items whose popups were opened, in order.
  const std::vector<int>& Opened() const { return m_opened; }
  // The button under a point in bar coordinates, -1 for none; its
  // rectangle in pRect when given.
  int HitButton(CPoint pt, CRect* pRect = nullptr) const;

 protected:
  afx_msg LRESULT OnOpenCurrent(WPARAM, LPARAM);
  afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
  afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
  afx_msg void OnInitMenuPopup(HMENU hPopup, UINT nIndex, BOOL bSysMenu);
  afx_msg LRESULT OnEnterMenuLoop(WPARAM, LPARAM);
  afx_msg LRESULT OnExitMenuLoop(WPARAM, LPARAM);
  afx_msg void OnMeasureItem(int nIDCtl, LPMEASUREITEMSTRUCT lpMIS);
  afx_msg void OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT lpDIS);
  afx_msg LRESULT OnMenuCharMsg(WPARAM wParam, LPARAM lParam);
  DECLARE_MESSAGE_MAP()

 private:
  // Drops the current item's popup under its button (pButton: the
  // button's rectangle when the caller has it already).
  void TrackPopup(const CRect* pButton = nullptr);
  BOOL Filter(MSG* pMsg);
  HWND OwnerOrParent() const;
  static LRESULT CALLBACK MsgFilterProc(int code, WPARAM wParam, LPARAM lParam);

  CMenuXP* m_pMenu = nullptr;
  int m_nItems = 0;
  int m_nCurrent = 0;
  CPoint m_ptLast{0, 0};
  BOOL m_bInMenu = FALSE;
  CImageList m_images;
  BOOL m_bHasImages = FALSE;
  std::vector<int> m_opened;
};

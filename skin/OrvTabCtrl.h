// A row of skinned tabs with previous, next and close buttons at its right
// end, used by the shared web-browsing frame for its pages. Each tab has a
// text and an owner-chosen id. A click selects a tab after asking the
// parent (TCN_SELCHANGING, then TCN_SELCHANGE); the close button or a
// double click asks the parent to close the current tab (code -650; the
// parent removes it with RemoveTab). After each paint that drew tabs the
// parent gets message 108 posted.
#pragma once

#include <vector>

#include "SkinPushButton.h"
#include "ThreeSliceBitmap.h"
#include "afxwin.h"
#include "critsec.h"

#define ORVTCN_CLOSE (-650)
#define WM_ORVTAB_PAINTED 108
#define IDC_ORVTAB_PREV 1000
#define IDC_ORVTAB_NEXT 1001
#define IDC_ORVTAB_CLOSE 1002

class OrvTabCtrl : public CWnd {
 public:
  OrvTabCtrl();
  ~OrvTabCtrl() override;

  using CWnd::Create;  // the base class's Create stays callable beside this one
  BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
  BOOL AddTab(LPCTSTR lpszText, int nId);
  void RemoveTab(int nId);
  void RemoveAllTabs();
  void SetTabText(int nId, LPCTSTR lpszText);
  void SetCurSel(int nIndex);
  void SelectTabById(int nId);
  int GetCurSel() const {
    CCritScope l(m_lock);
    return m_nCurSel;
  }
  int GetCurSelId();
  int GetTabId(int nIndex);
  CString GetTabText(int nIndex);
  int GetTabCount();
  int GetTabWidth(int nIndex);
  int GetFirstVisible() const {
    CCritScope l(m_lock);
    return m_nFirstVisible;
  }
  int GetDefaultHeight() const { return m_bmpActive.GetHeight(); }

  void ScrollLeft();
  void ScrollRight();
  BOOL IsOverflowing();
  int HitTestTab(CPoint pt);
  // The client rectangle up to the leftmost button, so no tab can hide
  // under the buttons.
  CRect GetTabAreaRect();
  void LayoutButtons();
  void UpdateButtons();
  int CalcTabWidth(LPCTSTR lpszText);

  CSkinPushButton& PrevButton() { return m_btnPrev; }
  CSkinPushButton& NextButton() { return m_btnNext; }
  CSkinPushButton& CloseButton() { return m_btnClose; }

 protected:
  afx_msg BOOL OnEraseBkgnd(CDC* pDC);
  afx_msg void OnPaint();
  afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
  afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
  afx_msg void OnSize(UINT nType, int cx, int cy);
  afx_msg void OnDestroy();
  afx_msg void OnPrevButton();
  afx_msg void OnNextButton();
  afx_msg void OnCloseButton();
  DECLARE_MESSAGE_MAP()

 private:
  struct Tab {
    CString text;
    int id = 0;
    int width = 0;
  };
  // Sends a notification to the parent; its result.
  LRESULT Notify(int nCode);
  void SelectByClick(int nIndex);

  CBrush m_brBackground;
  CThreeSliceBitmap m_bmpActive;
  CThreeSliceBitmap m_bmpInactive;
  CSkinPushButton m_btnPrev;
  CSkinPushButton m_btnNext;
  CSkinPushButton m_btnClose;
  // Selects nIndex (none when out of range).
  void SetCurSelLocked(int nIndex) REQUIRES(m_lock);

  mutable CCritSection m_lock;
  int m_nCurSel GUARDED_BY(m_lock) = -1;
  int m_nFirstVisible GUARDED_BY(m_lock) = 0;
  std::vector<Tab*> m_tabs GUARDED_BY(m_lock);
};

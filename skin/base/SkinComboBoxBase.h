// What the flat combo boxes of the main program and of the whiteboard library
// share: a one-pixel frame lit in the highlight colour while the mouse is
// over it or its list is open, a flat drop-down button, a list sized for a
// number of items each library chooses, and the height asked for kept as the
// selection field height (less 6).
#pragma once

#include "FlatPainter.h"

class CSkinComboEdit : public CEdit {
 protected:
  afx_msg void OnKillFocus(CWnd* pNewWnd);
  afx_msg void OnMouseMove(UINT nFlags, CPoint point);
  afx_msg LRESULT OnMouseLeave(WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()
};

class CSkinComboBoxBase : public CComboBox {
 public:
  explicit CSkinComboBoxBase(int nDropItems) : m_nDropItems(nDropItems) { m_hover.Reset(); }
  BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
  BOOL IsHovering() const { return m_hover.IsHovering(); }

  int m_nDropItems;
  int m_nFieldHeight = -1;
  int m_nRequestedHeight = -1;
  CSkinComboEdit m_edit;
  CHoverTracker m_hover;

 protected:
  void PreSubclassWindow() override;
  BOOL PreTranslateMessage(MSG* pMsg) override;
  afx_msg UINT OnGetDlgCode();
  afx_msg void OnWindowPosChanging(WINDOWPOS* lpwndpos);
  afx_msg void OnWindowPosChanged(WINDOWPOS* lpwndpos);
  afx_msg void OnPaint();
  afx_msg void OnSetFocus(CWnd* pOldWnd);
  afx_msg void OnKillFocus(CWnd* pNewWnd);
  afx_msg void OnMouseMove(UINT nFlags, CPoint point);
  afx_msg LRESULT OnMouseLeave(WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()

 private:
  void StartTracking();
  BOOL m_bSettingField = FALSE;
};

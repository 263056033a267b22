// The controller's toolbar (dialog 366): a 500 x 20 strip at the top of the
// screen over the maximised view, with dock, colour, minimise, restore and
// close buttons acting on its owner, the remote-assistance dialog.
#pragma once

#include "HoverBitmapButton.h"
#include "afxwin.h"

#define IDD_REMOTE_TOOLBAR 366
#define IDC_RT_DOCK 1109
#define IDC_RT_COLOR 1110
#define IDC_RT_MIN 1108
#define IDC_RT_RESTORE 1
#define IDC_RT_CLOSE 2

class CDlgRemoteToolBar : public CDialog {
 public:
  CDlgRemoteToolBar() : CDialog(IDD_REMOTE_TOOLBAR) {}
  BOOL IsDocked() const { return m_bDocked; }
  int GetColorMode() const { return m_nColorMode; }
  // Sets the colour state, its picture and tip, posting nothing.
  void SetColorMode(int nMode);

  CHoverBitmapButton m_btnDock{TRUE}, m_btnColor{TRUE}, m_btnMin{TRUE}, m_btnRestore{TRUE}, m_btnClose{TRUE};
  CString m_strDockBmp;  // the dock button's picture now, for tests

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override { OnRestore(); }
  void OnCancel() override { OnClosing(); }
  afx_msg void OnDock();
  afx_msg void OnColor();
  afx_msg void OnMin();
  afx_msg void OnRestore();
  afx_msg void OnClosing();
  afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
  afx_msg BOOL OnEraseBkgnd(CDC* pDC);
  DECLARE_MESSAGE_MAP()

 private:
  void SetDockLook(const char* szBmp);
  BOOL m_bDocked = TRUE;
  int m_nColorMode = 1;
};

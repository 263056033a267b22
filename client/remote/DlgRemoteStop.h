// The controlled user's stop button (dialog 362): a 38 x 38 pop-up above
// every window with one button; the whole window drags like a caption.
// The button or a close ends the session through the remote-assistance
// dialog (WM_CLOSE to it).
#pragma once

#include "HoverBitmapButton.h"
#include "afxwin.h"

#define IDD_REMOTE_STOP 362
#define IDC_RS_STOP 1

class CDlgRemoteStop : public CDialog {
 public:
  explicit CDlgRemoteStop(HWND hRemoteDlg) : CDialog(IDD_REMOTE_STOP), m_hRemoteDlg(hRemoteDlg) {}
  CHoverBitmapButton m_btnStop{TRUE};
  HWND m_hRemoteDlg;

 protected:
  BOOL OnInitDialog() override;
  void OnCancel() override;
  void OnOK() override {}
  afx_msg void OnStop();
  afx_msg void OnClose();
  afx_msg BOOL OnEraseBkgnd(CDC* pDC);
  afx_msg LRESULT OnNcHitTest(CPoint point);
  DECLARE_MESSAGE_MAP()
};

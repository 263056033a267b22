// The login dialog: server (saved or typed), user name, password, the
// remember-password and automatic-login boxes; Next connects on a worker
// thread while a connecting line is animated, and the dialog closes itself
// once connected. It also keeps the saved login list.
#pragma once

#include "FlatPainter.h"
#include "ImageButton.h"
#include "SavedLogins.h"
#include "SkinComboBox.h"
#include "SkinDialog.h"
#include "TransparentStatic.h"

#include <atomic>
#include <vector>

class CDlgLogin : public CSkinDialog {
 public:
  explicit CDlgLogin(CWnd* pParent = NULL);
  ~CDlgLogin() override;

  void SaveLoginInfo();
  BOOL ScramblePassword(char* buffer, int length);

  int m_bFromCmdLine;
  CImageButton m_btnClose;
  CSkinComboBox m_cbServer;
  CButton m_chkSavePass;
  CFlatEdit m_edUser;
  CFlatEdit m_edPass;
  CString m_strUserName;
  CString m_strPassword;
  BOOL m_bSavePass;
  CString m_strServer;
  BOOL m_bAutoLogin;
  std::atomic<BOOL> m_bUpdate{FALSE};  // the connect thread sets it, the dialog's reads it
  CTransparentStatic m_labels[6];
  CImageButton m_btnNext;
  CImageButton m_btnCancel;
  std::vector<std::pair<int, CString>> m_addresses;
  int m_nDots;
  BOOL m_bPainted = FALSE;  // the first paint is logged
  CRect m_rcAnimate;
  CFont m_fontConnecting;
  std::atomic<int> m_bRun;
  std::atomic<int> m_bCancelled{0};  // Cancel ended a connect in progress
  CString m_strIni;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnCancel() override;

  afx_msg void OnConnect();
  afx_msg void OnSelChangeServer();
  afx_msg LRESULT OnNcHitTest(CPoint point);
  afx_msg HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
  afx_msg void OnPaint();
  afx_msg void OnClose();
  afx_msg void OnTimer(UINT_PTR nIDEvent);
  afx_msg void OnCloseButton() { OnCancel(); }
  afx_msg LRESULT OnConnectDone(WPARAM connected, LPARAM);
  DECLARE_MESSAGE_MAP()

 private:
  void LoadServerList();
  void TakeServerFromList();
  // An entry is chosen and the server box shows its label (nothing typed over it).
  BOOL ShowsSelectedEntry();
  void RestoreServerEntry();
  void EnableInputs(BOOL enable);
  void StartConnect();
  static DWORD WINAPI ConnectThread(LPVOID param);
  BOOL DoConnect();
  const CString* AddressOf(int index) const;

  HANDLE m_hThread = NULL;
  HWND m_hDlg = NULL;  // the dialog's window as the connect thread began
  char m_key[PASS_KEY_LEN];
};

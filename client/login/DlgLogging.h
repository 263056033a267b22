// The logging-in dialog of a command-line start: connects and logs in to
// the named conference on a worker thread without a question; no key
// closes it. Ends with IDOK when logged in, else IDCANCEL.
#pragma once

#include "OrvApp.h"
#include "TransparentStatic.h"

#include <atomic>

class CDlgLogging : public CDialog {
 public:
  CDlgLogging();
  ~CDlgLogging() override;

  void SetAppDir(const char* folder);
  void SetLoginData(const void* data);

  std::atomic<int> m_bRun;
  CTransparentStatic m_stcText;
  HBITMAP m_hBitmap;
  char m_szAppDir[260];
  LoginData m_loginData;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* pMsg) override;

  afx_msg BOOL OnEraseBkgnd(CDC* pDC);
  afx_msg LRESULT OnNcHitTest(CPoint point);
  afx_msg void OnClose();
  DECLARE_MESSAGE_MAP()

 private:
  static DWORD WINAPI LoginThread(LPVOID param);
  void DoLogin();

  BOOL m_bLoggedIn = FALSE;
  HANDLE m_hThread = NULL;
  HWND m_hDlg = NULL;  // set before the login thread starts, read by it
};

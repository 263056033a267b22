// The room-switch program's window (dialog 102): waits until the old
// client has gone (ending it after 10 s), starts the client again into the
// new room, and reports success once the new client has created the named
// event its login announces (15 s at most). A button closes it at any
// time; unattended ([ClientInfo] PromptSeconds) it closes itself that many
// seconds after it finished.
#pragma once

#include "ImageButton.h"
#include "afxwin.h"

#include <memory>
#include <string>
#include <vector>

#define IDD_ROOMHOP_DIALOG 102
#define IDC_ROOMHOP_STATUS 1000
#define IDC_ROOMHOP_TITLE 1001
#define IDC_ROOMHOP_PROMPT 1002
#define IDC_ROOMHOP_OK 1003
#define IDR_ROOMHOP_ICON 128
#define IDB_ROOMHOP_BACK 130
#define IDB_ROOMHOP_BUTTON 131
#define IDB_ROOMHOP_BUTTON_HOT 132
#define ROOMHOP_TIMER 100
#define ROOMHOP_CLOSE_TIMER 101

// What the program does to processes and events (tests put in their own).
class IRoomHopSystem {
 public:
  virtual ~IRoomHopSystem() = default;
  // Takes a handle to the caller at start; liveness and the end go
  // through it, the end only while it runs the program expected.
  virtual void OpenCaller(DWORD dwPid, const std::string& expectedProgram) = 0;
  virtual bool CallerAlive() = 0;
  virtual bool TerminateCaller() = 0;
  virtual bool Launch(const std::vector<std::string>& argv, const std::string* input) = 0;
  virtual bool EventExists(const char* szName) = 0;
  virtual DWORD OwnPid() = 0;
};
std::unique_ptr<IRoomHopSystem> MakeRoomHopSystem();

// The program's language file (chosen at start) and its texts.
extern CString g_strRoomHopLangFile;
CString RoomHopText(const char* key);
// The language file named by the main ini's [ClientInfo] Language ("English"
// when none), among folder\Lng\*.ini; empty when there is none.
CString ChooseRoomHopLanguage(const CString& folder, const CString& mainIni);
void RegisterRoomHopResources();

class CRoomHopDlg : public CDialog {
 public:
  CRoomHopDlg(IRoomHopSystem* pSystem, const CString& strFolder, CWnd* pParent = nullptr);

  // The arguments after the program path; FALSE for no valid call
  // (fewer than three, an id that is no number, a value too long for its
  // slot, a room id that is not 1 to 9 digits). A password "-" is read
  // as one line from passwordInput.
  BOOL ParseCommandLine(int argc, char** argv, FILE* passwordInput);
  // One tick of timer 100.
  void Tick();
  BOOL Relaunch();
  void SetStatus(const char* key);

  CString m_strStatus;
  CString m_strTitle;
  CString m_strPrompt;
  CImageButton m_btnOK;
  HICON m_hIcon = nullptr;
  HBITMAP m_hBackground = nullptr;
  DWORD m_dwCallerPid = 0;
  int m_nState = 0;  // 0 waiting for the caller, 1 launching, 2 waiting for the event, 3 finished
  DWORD m_dwLaunchTime = 0;
  DWORD m_dwStartTime = 0;
  char m_szServer[260] = {};
  char m_szRoomID[10] = {};
  char m_szUserName[260] = {};
  char m_szPassword[262] = {};
  int m_nFlag = 1;
  char m_szEventName[32] = {};
  const char* m_pszStatusKey = "CTRLS_TCEXIT1";
  // The command line was valid (the window closes at once otherwise).
  BOOL m_bValid = FALSE;
  // The log file of the steps (empty: none).
  CString m_strLogFile;
  // Set by the program: the arguments to parse at initialisation.
  int m_argc = 0;
  char** m_argv = nullptr;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  afx_msg void OnTimer(UINT_PTR nIDEvent);
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* pDC);
  afx_msg LRESULT OnNcHitTest(CPoint point);
  afx_msg HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
  afx_msg void OnOkButton();
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  IRoomHopSystem* m_pSystem;
  CString m_strFolder;
  CFont m_fontTitle;
};

// The updater: fetches the offered installer from the file server, checks
// its signature against the trusted key, runs it with "/s", waits for it
// and deletes it, showing the progress in a borderless box (dialog 102).
// Without a complete command line it shows the finished-update box
// (dialog 103).
#pragma once

#include "ImageButton.h"
#include "TransparentStatic.h"
#include "afxcmn.h"
#include "afxwin.h"

#include <memory>
#include <string>
#include <vector>

#define IDD_UPDATE_ABOUT 100
#define IDS_UPDATE_ABOUT 101
#define IDD_UPDATE_DIALOG 102
#define IDD_UPDATE_END 103
#define IDR_UPDATE_ICON 128
#define IDB_UPDATE_BACK 129
#define IDB_UPDATE_CLOSE 130
#define IDB_UPDATE_CLOSE_HOT 131
#define IDB_UPDATE_BUTTON 132
#define IDB_UPDATE_BUTTON_HOT 133
#define IDC_UPDATE_PROGRESS 1000
#define IDC_UPDATE_STATUS 1001
#define IDC_UPDATE_PERCENT 1002
#define IDC_UPDATE_DOTS 1003
#define IDC_UPDATE_CANCEL 1004
#define IDC_UPDATE_TITLE 1005
#define IDC_UPDATE_CLOSE 1006
#define IDC_UPDATE_OK 1007
#define IDM_UPDATE_ABOUT 0x10

#define UPDATE_TIMER_DOWNLOAD 1000
#define UPDATE_TIMER_DOTS 1001
#define UPDATE_TIMER_INSTALLER 1002
#define UPDATE_TIMER_QUIT 1003
#define UPDATE_TIMER_FRONT 2008

// The values of the command line.
struct UpdateCommandLine {
  char szServer[32] = {};
  WORD wPort = 0;
  DWORD dwConfID = 0;
  DWORD dwPassword = 0;
  char szPath[263] = {};
  GUID fileId = {};
  int nFlag = 0;
};

// argv[1..7]: server, port, conference id, file password, installer path,
// file id, flag. FALSE when incomplete (fewer than five values) or a value
// does not fit its slot. A password "-" is read as one line from
// passwordInput; the password argument is wiped in argv either way.
BOOL ParseUpdateCommandLine(int argc, char** argv, FILE* passwordInput, UpdateCommandLine* out);
// The installer path (a Windows path) names a file directly inside folder.
BOOL InstallerPathAllowed(const char* path, const CString& folder);
// A Windows path as a path of this system.
std::string UpdateLocalPath(const CString& winPath);

// Process-wide values of the updater.
extern CString g_strUpdateFolder;    // with trailing backslash
extern CString g_strUpdateIni;       // "<folder>Velmora.ini"
extern CString g_strUpdateLangFile;  // empty: none
extern CFont g_fontUpdate;
// The version the program was built as (the build's project version).
extern const char kBuiltVersion[];
CString UpdateText(const char* key);
// The language whose file's [ClientInfo] Language equals wanted (or the
// main ini's, "English" by default); stores it and writes it back.
CString ChooseUpdateLanguage(const CString& wanted);
void MakeUpdateFont();
void RegisterUpdateResources();
// A message box with the language's button texts.
int ShowUpdateMessage(CWnd* owner, CString text, CString caption, UINT type);

// The file transfer, the installer process and the message boxes (tests put
// in their own).
class IUpdateSystem {
 public:
  virtual ~IUpdateSystem() = default;
  virtual int RecFile(const UpdateCommandLine& cmd, const char* localPath) = 0;
  virtual int RecvStatus(int task, int* index, int* percent, int* done) = 0;
  virtual void StopRec(int task) = 0;
  virtual bool StartInstaller(const std::vector<std::string>& argv) = 0;
  // Waits up to 10 ms; TRUE once the installer has ended.
  virtual bool InstallerEnded() = 0;
  virtual int Message(CWnd* owner, const CString& text, const CString& caption, UINT type) = 0;
};
std::unique_ptr<IUpdateSystem> MakeUpdateSystem();

class CUpdateDlg : public CDialog {
 public:
  CUpdateDlg(IUpdateSystem* pSystem, const UpdateCommandLine& cmd, CWnd* pParent = nullptr);

  // The timers' work (the tests call them on the manual clock).
  void OnDownloadTimer();
  void OnDotsTimer();
  void OnInstallerTimer();
  // Checks the downloaded file and starts it; FALSE when it did not run.
  BOOL StartInstaller();

  UpdateCommandLine m_cmd;
  int m_nTask = 0;
  BOOL m_bInstallerRunning = FALSE;
  CString m_strStatus;
  int m_nDots = 0;
  int m_nFinishing = 0;
  int m_nShownPercent = 0;
  // Set once the dialog has asked its loop to end.
  BOOL m_bQuitPosted = FALSE;
  // Set when the update failed (the box said why): the program's status is 1.
  BOOL m_bFailed = FALSE;
  CString m_strTrustedKey;
  // [ClientInfo] clientversion: the version of the program being updated;
  // the version it was built as (kBuiltVersion) when the settings hold none.
  CString m_strRunningVersion;

  CProgressCtrl m_progress;
  CTransparentStatic m_title, m_status, m_percent;
  CImageButton m_btnCancel, m_btnClose, m_btnOK;
  HICON m_hIcon = nullptr;
  HBITMAP m_hBackground = nullptr;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnCancel() override;
  void OnOK() override;
  afx_msg void OnTimer(UINT_PTR nIDEvent);
  afx_msg void OnCancelButton();
  afx_msg void OnOkButton();
  afx_msg void OnDestroy();
  afx_msg void OnSysCommand(UINT nID, LPARAM lParam);
  afx_msg LRESULT OnNcHitTest(CPoint point);
  afx_msg BOOL OnEraseBkgnd(CDC* pDC);
  afx_msg void OnPaint();
  afx_msg LRESULT OnQueryDragIcon(WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()

 private:
  void Fail(const char* key);
  void SetPercent(int percent);
  void StopTask();
  void PostQuit();
  IUpdateSystem* m_pSystem;
  std::string m_strLocalPath;
  CFont m_fontTitle;
};

class CUpdateEndDlg : public CDialog {
 public:
  explicit CUpdateEndDlg(CWnd* pParent = nullptr);
  CTransparentStatic m_text;
  CImageButton m_btnOK;
  HICON m_hIcon = nullptr;
  HBITMAP m_hBackground = nullptr;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  afx_msg void OnSysCommand(UINT nID, LPARAM lParam);
  afx_msg LRESULT OnNcHitTest(CPoint point);
  afx_msg BOOL OnEraseBkgnd(CDC* pDC);
  afx_msg void OnPaint();
  afx_msg LRESULT OnQueryDragIcon(WPARAM, LPARAM);
  afx_msg void OnDestroy();
  afx_msg void OnOkButton();
  DECLARE_MESSAGE_MAP()
};

class CAboutDlg : public CDialog {
 public:
  CAboutDlg() : CDialog(IDD_UPDATE_ABOUT) {}
};

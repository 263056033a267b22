#include "DlgLogging.h"

#include "DebugLog.h"
#include "LoginResources.h"
#include "LoginRoad.h"
#include "NonProgressBar.h"
#include "SkinDialog.h"
#include "SkinWindow.h"
#include "commctrl.h"

BEGIN_MESSAGE_MAP(CDlgLogging, CDialog)
ON_WM_ERASEBKGND()
ON_WM_NCHITTEST()
ON_WM_CLOSE()
END_MESSAGE_MAP()

CDlgLogging::CDlgLogging() : CDialog(IDD_LOGGING, NULL), m_bRun(0), m_hBitmap(NULL), m_szAppDir{}, m_loginData{} {
  RegisterLoginResources();
  InitCommonControls();
  RegisterNonProgressBarClass();
}

CDlgLogging::~CDlgLogging() {
  if (m_hThread) {
    WaitForWorker(m_hThread);
    ::CloseHandle(m_hThread);
  }
  if (m_hBitmap) ::DeleteObject(m_hBitmap);
  memset(&m_loginData, 0, sizeof m_loginData);
}

void CDlgLogging::SetAppDir(const char* folder) {
  if (folder && *folder) {
    strncpy(m_szAppDir, folder, sizeof m_szAppDir - 1);
    m_szAppDir[sizeof m_szAppDir - 1] = '\0';
  }
}

void CDlgLogging::SetLoginData(const void* data) { memcpy(&m_loginData, data, sizeof m_loginData); }

void CDlgLogging::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_LOGGING_TEXT, m_stcText);
}

BOOL CDlgLogging::OnInitDialog() {
  CDialog::OnInitDialog();
  LoadDlgLangText(this, IDD_LOGGING);
  m_hBitmap = LoadSkinBitmap("skins\\ZelBG\\Zel_M.bmp");
  SetWindowPos(NULL, 0, 0, 260, 100, SWP_NOMOVE | SWP_NOZORDER);
  SetWindowRgn(::CreateRoundRectRgn(0, 0, 261, 101, 15, 15), TRUE);
  if (CWnd* w = GetDlgItem(IDC_LOGGING_TEXT)) w->MoveWindow(50, 58, 100, 20, FALSE);
  if (CWnd* w = GetDlgItem(IDC_LOGGING_BAR)) w->MoveWindow(30, 35, 200, 18, FALSE);
  m_bRun = 1;
  m_hDlg = m_hWnd;
  m_hThread = ::CreateThread(NULL, 0, LoginThread, this, 0, NULL);
  return TRUE;
}

DWORD WINAPI CDlgLogging::LoginThread(LPVOID param) {
  auto* self = static_cast<CDlgLogging*>(param);
  while (self->m_bRun) self->DoLogin();
  // The dialog may have been ended meanwhile (the program is ending), and
  // its window object detached on the interface thread: close it by the
  // handle it had when this thread began; a gone window ignores it.
  ::SendMessage(self->m_hDlg, WM_CLOSE, 0, 0);
  return 0;
}

void CDlgLogging::DoLogin() {
  WriteLog("COrvApp::IntIntnce 1\n");
  char err[256] = {};
  int r = g_pConfSession ? g_pConfSession->Connect(m_loginData.szServer, err) : -1;
  if (r < 0) {
    if (r == -4)
      CLoginRoad::CheckUpdate(m_szAppDir);
    else
      ShowRoadPrompt(err);
    m_bRun = 0;
    m_bLoggedIn = FALSE;
    return;
  }
  WriteLog("COrvApp::IntIntnce 1\n");
  WORD left = 0;
  r = g_pConfSession->Login(m_loginData.dwConfID, m_loginData.szUserName, m_loginData.szPassword, left,
                            BYTE(m_loginData.dwFlag & 0xFF));
  WriteLog("COrvApp::IntIntnce 1\n");
  if (r == 0) {
    m_bRun = 0;
    m_bLoggedIn = TRUE;
    return;
  }
  CLoginRoad::ShowLoginError(r, left);
  m_bRun = 0;
  m_bLoggedIn = FALSE;
}

BOOL CDlgLogging::OnEraseBkgnd(CDC* pDC) { return BlitSkinBackground(pDC, m_hBitmap); }

LRESULT CDlgLogging::OnNcHitTest(CPoint point) { return DragByBody(this, point, CDialog::OnNcHitTest(point)); }

void CDlgLogging::OnClose() {
  UnregisterNonProgressBarClass();
  EndDialog(m_bLoggedIn ? IDOK : IDCANCEL);
}

BOOL CDlgLogging::PreTranslateMessage(MSG* pMsg) {
  if (pMsg->message == WM_KEYDOWN || pMsg->message == WM_SYSKEYDOWN) return TRUE;
  return CDialog::PreTranslateMessage(pMsg);
}

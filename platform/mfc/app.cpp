// CWinThread (message pump, idle work, thread messages), CWinApp (command
// line, profile over the ini files) and the program start, AfxWinMain.
#include <cstdio>

#include "afxwin.h"
#include "commctrl.h"
#include "mfc_internal.h"

IMPLEMENT_DYNAMIC(CWinThread, CCmdTarget)
IMPLEMENT_DYNAMIC(CWinApp, CWinThread)

namespace {
CWinApp* g_pApp = nullptr;
thread_local CWinThread* t_pThread = nullptr;
}  // namespace

BEGIN_MESSAGE_MAP(CWinThread, CCmdTarget)
END_MESSAGE_MAP()

CWinApp* AFXAPI AfxGetApp() { return g_pApp; }
CWinThread* AFXAPI AfxGetThread() {
  if (t_pThread) return t_pThread;
  if (g_pApp && g_pApp->m_nThreadID == GetCurrentThreadId()) return g_pApp;
  return nullptr;
}
CWnd* AFXAPI AfxGetMainWnd() {
  CWinThread* t = AfxGetThread();
  return t ? t->GetMainWnd() : nullptr;
}
HINSTANCE AFXAPI AfxGetInstanceHandle() { return g_pApp ? g_pApp->m_hInstance : ::GetModuleHandle(nullptr); }
LPCTSTR AFXAPI AfxGetAppName() { return g_pApp ? g_pApp->m_pszAppName : ""; }
void AFXAPI AfxPostQuitMessage(int nExitCode) { ::PostQuitMessage(nExitCode); }

// ---- CWinThread --------------------------------------------------------------

CWinThread::CWinThread() = default;
CWinThread::CWinThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam)
    : m_pfnThreadProc(pfnThreadProc), m_pThreadParams(pParam) {}
CWinThread::~CWinThread() {
  if (m_hThread && this != g_pApp) ::CloseHandle(m_hThread);
  if (t_pThread == this) t_pThread = nullptr;
}

CWnd* CWinThread::GetMainWnd() {
  if (m_pActiveWnd) return m_pActiveWnd;
  if (m_pMainWnd) return m_pMainWnd;
  return this != g_pApp && g_pApp ? g_pApp->m_pMainWnd : nullptr;
}

namespace {
DWORD WINAPI ThreadEntry(LPVOID p) {
  CWinThread* pThread = (CWinThread*)p;
  t_pThread = pThread;
  UINT n;
  if (pThread->m_pfnThreadProc) {
    n = pThread->m_pfnThreadProc(pThread->m_pThreadParams);
  } else if (!pThread->InitInstance()) {
    n = (UINT)pThread->ExitInstance();
  } else {
    n = (UINT)pThread->Run();
  }
  AfxUnlockTempMaps();
  t_pThread = nullptr;
  if (pThread->m_bAutoDelete) pThread->Delete();
  return n;
}
}  // namespace

BOOL CWinThread::CreateThread(DWORD dwCreateFlags, UINT nStackSize, LPSECURITY_ATTRIBUTES lpSecurityAttrs) {
  m_hThread = ::CreateThread(lpSecurityAttrs, nStackSize, ThreadEntry, this, dwCreateFlags, &m_nThreadID);
  return m_hThread != nullptr;
}

void CWinThread::Delete() {
  if (m_bAutoDelete) delete this;
}

namespace {
// Starts the thread suspended, sets its priority, then lets it run unless
// the caller asked for it suspended.
CWinThread* StartThread(CWinThread* pThread, int nPriority, UINT nStackSize, DWORD dwCreateFlags,
                        LPSECURITY_ATTRIBUTES lpSecurityAttrs) {
  if (!pThread->CreateThread(dwCreateFlags | CREATE_SUSPENDED, nStackSize, lpSecurityAttrs)) {
    delete pThread;
    return nullptr;
  }
  pThread->SetThreadPriority(nPriority);
  if (!(dwCreateFlags & CREATE_SUSPENDED)) pThread->ResumeThread();
  return pThread;
}
}  // namespace

CWinThread* AFXAPI AfxBeginThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam, int nPriority, UINT nStackSize,
                                  DWORD dwCreateFlags, LPSECURITY_ATTRIBUTES lpSecurityAttrs) {
  return StartThread(new CWinThread(pfnThreadProc, pParam), nPriority, nStackSize, dwCreateFlags, lpSecurityAttrs);
}

CWinThread* AFXAPI AfxBeginThread(CRuntimeClass* pThreadClass, int nPriority, UINT nStackSize, DWORD dwCreateFlags,
                                  LPSECURITY_ATTRIBUTES lpSecurityAttrs) {
  CObject* pObject = pThreadClass->CreateObject();
  CWinThread* pThread = DYNAMIC_DOWNCAST(CWinThread, pObject);
  if (!pThread) {
    delete pObject;
    return nullptr;
  }
  return StartThread(pThread, nPriority, nStackSize, dwCreateFlags, lpSecurityAttrs);
}

void AFXAPI AfxEndThread(UINT nExitCode, BOOL bDelete) {
  CWinThread* pThread = t_pThread;
  AfxUnlockTempMaps();
  t_pThread = nullptr;
  if (pThread && bDelete) pThread->Delete();
  ::ExitThread(nExitCode);
}

BOOL CWinThread::DispatchThreadMessage(MSG* pMsg) {
  const AFX_MSGMAP_ENTRY* e = FindMessageEntry(GetMessageMap(), pMsg->message, 0, 0);
  if (!e) return FALSE;
  AFX_MSGCALL call = {pMsg->message, pMsg->wParam, pMsg->lParam, 0, 0, nullptr};
  LRESULT r = 0;
  e->pfn(this, call, r);
  return TRUE;
}

BOOL CWinThread::PreTranslateMessage(MSG* pMsg) {
  if (!pMsg->hwnd && DispatchThreadMessage(pMsg)) return TRUE;
  CWnd* pMainWnd = GetMainWnd();
  if (CWnd::WalkPreTranslateTree(pMainWnd ? pMainWnd->m_hWnd : nullptr, pMsg)) return TRUE;
  // A window outside the main window's tree (a modeless dialog): the main
  // window still sees the message.
  if (pMainWnd && pMainWnd->m_hWnd && pMsg->hwnd && pMsg->hwnd != pMainWnd->m_hWnd &&
      !::IsChild(pMainWnd->m_hWnd, pMsg->hwnd))
    return pMainWnd->PreTranslateMessage(pMsg);
  return FALSE;
}

BOOL CWinThread::PumpMessage() {
  if (!::GetMessage(&m_msgCur, nullptr, 0, 0)) return FALSE;
  if (!PreTranslateMessage(&m_msgCur)) {
    ::TranslateMessage(&m_msgCur);
    ::DispatchMessage(&m_msgCur);
  }
  return TRUE;
}

BOOL CWinThread::IsIdleMessage(MSG* pMsg) {
  static thread_local POINT lastPos = {-1, -1};
  static thread_local UINT lastMsg = 0;
  if (pMsg->message == WM_MOUSEMOVE || pMsg->message == WM_NCMOUSEMOVE) {
    POINT pt = {GET_X_LPARAM(pMsg->lParam), GET_Y_LPARAM(pMsg->lParam)};
    if (pMsg->message == lastMsg && pt.x == lastPos.x && pt.y == lastPos.y) return FALSE;
    lastPos = pt;
    lastMsg = pMsg->message;
    return TRUE;
  }
  return pMsg->message != WM_PAINT && pMsg->message != WM_TIMER;
}

BOOL CWinThread::OnIdle(LONG lCount) {
  if (lCount <= 0) {
    // Idle updates of the command user interface (ON_UPDATE_COMMAND_UI).
    CWnd* pMainWnd = m_pMainWnd;
    if (pMainWnd && pMainWnd->m_hWnd && pMainWnd->IsWindowVisible()) {
      AfxCallWndProc(pMainWnd, pMainWnd->m_hWnd, WM_IDLEUPDATECMDUI, TRUE, 0);
      pMainWnd->SendMessageToDescendants(WM_IDLEUPDATECMDUI, TRUE, 0, TRUE, TRUE);
    }
  } else {
    AfxUnlockTempMaps();
  }
  return lCount < 1;
}

int CWinThread::Run() {
  BOOL bIdle = TRUE;
  LONG lIdleCount = 0;
  MSG msg;
  for (;;) {
    while (bIdle && !::PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
      if (!OnIdle(lIdleCount++)) bIdle = FALSE;
    }
    do {
      if (!PumpMessage()) return ExitInstance();
      if (IsIdleMessage(&m_msgCur)) {
        bIdle = TRUE;
        lIdleCount = 0;
      }
    } while (::PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
  }
}

int CWinThread::ExitInstance() {
  AfxUnlockTempMaps();
  return (int)m_msgCur.wParam;
}

// ---- command line -----------------------------------------------------------------

void CCommandLineInfo::ParseParam(LPCTSTR pszParam, BOOL bFlag, BOOL bLast) {
  if (bFlag) {
    if (_stricmp(pszParam, "p") == 0) m_nShellCommand = FilePrint;
    else if (_stricmp(pszParam, "pt") == 0) m_nShellCommand = FilePrintTo;
    else if (_stricmp(pszParam, "dde") == 0) m_nShellCommand = FileDDE;
    else if (_stricmp(pszParam, "Embedding") == 0) { m_bRunEmbedded = TRUE; m_bShowSplash = FALSE; }
    else if (_stricmp(pszParam, "Automation") == 0) { m_bRunAutomated = TRUE; m_bShowSplash = FALSE; }
    else if (_stricmp(pszParam, "Unregister") == 0 || _stricmp(pszParam, "Unregserver") == 0)
      m_nShellCommand = AppUnregister;
  } else if (m_strFileName.IsEmpty()) {
    m_strFileName = pszParam;
    if (m_nShellCommand == FileNew) m_nShellCommand = FileOpen;
  }
}

// ---- CWinApp --------------------------------------------------------------------------

CWinApp::CWinApp(LPCTSTR lpszAppName) {
  if (lpszAppName) {
    m_strAppName = lpszAppName;
    m_pszAppName = m_strAppName;
  }
  g_pApp = this;
  m_nThreadID = GetCurrentThreadId();
  m_bAutoDelete = FALSE;
}

CWinApp::~CWinApp() {
  if (g_pApp == this) g_pApp = nullptr;
}

int CWinApp::ExitInstance() { return CWinThread::ExitInstance(); }

BOOL CWinApp::OnIdle(LONG lCount) { return CWinThread::OnIdle(lCount); }

int CWinApp::Run() {
  if (!m_pMainWnd) AfxPostQuitMessage(0);
  return CWinThread::Run();
}

// Splits the command line as the Windows C runtime does: blanks separate
// parameters, double quotes group.
void CWinApp::ParseCommandLine(CCommandLineInfo& rCmdInfo) {
  std::vector<CString> params;
  const char* p = m_lpCmdLine ? m_lpCmdLine : "";
  for (;;) {
    while (*p == ' ' || *p == '\t') ++p;
    if (!*p) break;
    CString param;
    bool quoted = false;
    while (*p && (quoted || (*p != ' ' && *p != '\t'))) {
      if (*p == '"') quoted = !quoted;
      else param += *p;
      ++p;
    }
    params.push_back(param);
  }
  for (size_t i = 0; i < params.size(); ++i) {
    const CString& s = params[i];
    BOOL bFlag = s.GetLength() > 1 && (s[0] == '-' || s[0] == '/');
    rCmdInfo.ParseParam(bFlag ? (LPCTSTR)s + 1 : (LPCTSTR)s, bFlag, i + 1 == params.size());
  }
}

void CWinApp::SetRegistryKey(LPCTSTR lpszRegistryKey) {
  m_strRegistryKey = lpszRegistryKey;
  m_pszRegistryKey = m_strRegistryKey;
}

namespace {
// The ini file of the profile: an absolute name as given, else in the
// program's folder.
CString ProfilePath(CWinApp* app, CString& storage) {
  if (app->m_pszProfileName && *app->m_pszProfileName) {
    CString name(app->m_pszProfileName);
    if (name.FindOneOf("\\/") >= 0) return name;
    storage = name;
  } else {
    storage.Format("%s.ini", app->m_pszAppName ? app->m_pszAppName : "app");
  }
  char module[MAX_PATH] = {};
  ::GetModuleFileName(nullptr, module, MAX_PATH);
  CString dir(module);
  int cut = dir.FindOneOf("\\/") >= 0 ? std::max(dir.ReverseFind('\\'), dir.ReverseFind('/')) : -1;
  return dir.Left(cut + 1) + storage;
}
}  // namespace

CString CWinApp::GetProfileString(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPCTSTR lpszDefault) {
  CString path = ProfilePath(this, m_strProfileName);
  CString value;
  DWORD n = 0;
  for (int size = 256;; size *= 4) {
    n = ::GetPrivateProfileString(lpszSection, lpszEntry, lpszDefault ? lpszDefault : "", value.GetBuffer(size),
                                  (DWORD)size, path);
    value.ReleaseBuffer((int)n);
    if ((int)n < size - 2 || size > (1 << 20)) break;
  }
  return value;
}

BOOL CWinApp::WriteProfileString(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPCTSTR lpszValue) {
  return ::WritePrivateProfileString(lpszSection, lpszEntry, lpszValue, ProfilePath(this, m_strProfileName));
}

UINT CWinApp::GetProfileInt(LPCTSTR lpszSection, LPCTSTR lpszEntry, int nDefault) {
  return ::GetPrivateProfileInt(lpszSection, lpszEntry, nDefault, ProfilePath(this, m_strProfileName));
}

BOOL CWinApp::WriteProfileInt(LPCTSTR lpszSection, LPCTSTR lpszEntry, int nValue) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", nValue);
  return WriteProfileString(lpszSection, lpszEntry, text);
}

// The platform's message box, owned by the active window of this thread
// (else the main window) and titled with the program's name.
int CWinApp::DoMessageBox(LPCTSTR lpszPrompt, UINT nType, UINT) {
  HWND owner = ::GetActiveWindow();
  if (!owner) owner = AfxGetSafeHwnd(AfxGetMainWnd());
  return ::MessageBox(owner, lpszPrompt ? lpszPrompt : "", m_pszAppName ? m_pszAppName : "", nType);
}

int AFXAPI AfxMessageBox(LPCTSTR lpszText, UINT nType, UINT nIDHelp) {
  if (CWinApp* pApp = AfxGetApp()) return pApp->DoMessageBox(lpszText, nType, nIDHelp);
  return ::MessageBox(::GetActiveWindow(), lpszText ? lpszText : "", "", nType);
}

int AFXAPI AfxMessageBox(UINT nIDPrompt, UINT nType, UINT nIDHelp) {
  CString text;
  text.LoadString(nIDPrompt);
  return AfxMessageBox(text, nType, nIDHelp == (UINT)-1 ? nIDPrompt : nIDHelp);
}

// The common controls register the rich edit classes with theirs.
BOOL AFXAPI AfxInitRichEdit() {
  ::InitCommonControls();
  return TRUE;
}
BOOL AFXAPI AfxInitRichEdit2() { return AfxInitRichEdit(); }

int AFXAPI AfxWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPTSTR lpCmdLine, int nCmdShow) {
  CWinApp* pApp = AfxGetApp();
  if (!pApp) return -1;
  pApp->m_hInstance = hInstance;
  pApp->m_hPrevInstance = hPrevInstance;
  pApp->m_strCmdLine = lpCmdLine ? lpCmdLine : "";
  pApp->m_lpCmdLine = pApp->m_strCmdLine.GetBuffer();
  pApp->m_nCmdShow = nCmdShow;
  pApp->m_nThreadID = GetCurrentThreadId();
  pApp->m_hThread = GetCurrentThread();
  if (!pApp->m_pszAppName) {
    char module[MAX_PATH] = {};
    ::GetModuleFileName(nullptr, module, MAX_PATH);
    CString name(module);
    name = name.Mid(std::max(name.ReverseFind('\\'), name.ReverseFind('/')) + 1);
    int dot = name.ReverseFind('.');
    pApp->m_strAppName = dot > 0 ? name.Left(dot) : name;
    pApp->m_pszAppName = pApp->m_strAppName;
  }
  pApp->m_pszExeName = pApp->m_pszAppName;
  int nReturnCode;
  if (!pApp->InitApplication() || !pApp->InitInstance()) {
    if (pApp->m_pMainWnd) pApp->m_pMainWnd->DestroyWindow();
    nReturnCode = pApp->ExitInstance();
  } else {
    nReturnCode = pApp->Run();
  }
  AfxUnlockTempMaps();
  return nReturnCode;
}

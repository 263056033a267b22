#include "DlgWhiteBoard.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

#include "AppGlobals.h"
#include "DebugLog.h"
#include "DocumentResources.h"
#include "../../slatepad/IDataCtr.h"
#include "critsec.h"
#include "velprocaddress.h"

namespace {

CDlgWhiteBoard::InitFn s_init = nullptr;
CDlgWhiteBoard::DestroyFn s_destroy = nullptr;
bool s_testLibrary = false;

// The library's exports, looked up by name once.
bool BindLibrary() {
  if (s_init && s_destroy) return true;
  if (s_testLibrary) return false;
  static HMODULE lib = LoadLibrary("slatepad.dll");
  if (!lib) {
    WriteLog("CDlgWhiteBoard: the whiteboard library cannot be loaded\n");
    return false;
  }
  s_init = ProcAs<CDlgWhiteBoard::InitFn>(GetProcAddress(lib, "InitZelDataCtr"));
  s_destroy = ProcAs<CDlgWhiteBoard::DestroyFn>(GetProcAddress(lib, "DestroyOrvDataCtr"));
  if (!s_init || !s_destroy) {
    WriteLog("CDlgWhiteBoard: the whiteboard library lacks its exports\n");
    s_init = nullptr;
    s_destroy = nullptr;
    return false;
  }
  return true;
}

// What the library is given as its event sink: the main window's sink until
// the page goes. The library's connection thread may outlive its object
// after a logout and still report, so the relays are kept for the process.
struct SinkRelay final : IWBEventSink {
  std::atomic<IWBEventSink*> to{nullptr};
  void OnWBEvent(int event, int code) override {
    if (IWBEventSink* t = to.load()) t->OnWBEvent(event, code);
  }
};

CStdMutex g_relayMu;
std::vector<std::unique_ptr<SinkRelay>>* g_relays PT_GUARDED_BY(g_relayMu) =
    new std::vector<std::unique_ptr<SinkRelay>>;

SinkRelay* NewRelay() {
  CMutexScope lock(g_relayMu);
  g_relays->push_back(std::make_unique<SinkRelay>());
  return g_relays->back().get();
}

}  // namespace

void CDlgWhiteBoard::ForgetSink(IWBEventSink* pSink) {
  CMutexScope lock(g_relayMu);
  for (auto& r : *g_relays) {
    IWBEventSink* expected = pSink;
    r->to.compare_exchange_strong(expected, nullptr);
  }
}

void CDlgWhiteBoard::SetLibraryForTest(InitFn init, DestroyFn destroy) {
  s_init = init;
  s_destroy = destroy;
  s_testLibrary = init != nullptr;
}

BEGIN_MESSAGE_MAP(CDlgWhiteBoard, CDialog)
ON_WM_SIZE()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CDlgWhiteBoard::CDlgWhiteBoard(CWnd* pParent) : CDialog(IDD_WHITEBOARD, pParent) { RegisterDocumentResources(); }

// A page let go with its window still open closes the window first, while it is
// still this class, so that OnDestroy hands the library object back (the base
// class's destructor would destroy the window without it).
CDlgWhiteBoard::~CDlgWhiteBoard() {
  if (m_hWnd) DestroyWindow();
}

BOOL CDlgWhiteBoard::CreatePanel(CWnd* pParent) { return Create(IDD_WHITEBOARD, pParent); }

BOOL CDlgWhiteBoard::OnInitDialog() {
  CDialog::OnInitDialog();
  if (m_pDataCtr || !BindLibrary()) return TRUE;
  m_pDataCtr = s_init(m_hWnd);
  if (!m_pDataCtr) return TRUE;
  m_pDataCtr->SetLanguageFile(g_strLangFile);
  m_pFrame = m_pDataCtr->GetWBFrame();
  m_pFileTrsMgr = m_pDataCtr->GetFileTrsMgr();
  if (m_pFrame) {
    CRect rc;
    GetClientRect(&rc);
    m_pFrame->MoveWindow(&rc);
    m_pFrame->Show(TRUE);
  }
  return TRUE;
}

void CDlgWhiteBoard::SetEventSink(IWBEventSink* pSink) {
  if (!m_pDataCtr) return;
  if (!m_pRelay) m_pRelay = NewRelay();
  static_cast<SinkRelay*>(m_pRelay)->to = pSink;
  m_pDataCtr->SetEventSink(pSink ? m_pRelay : nullptr);
}

int CDlgWhiteBoard::Login(const char* szHost, WORD wPort, DWORD dwMeetingID, DWORD dwUserID, DWORD dwKey) {
  if (!m_pDataCtr) return 0;
  ST_WB_LOGIN_INFO li = {"DEvidev", "DEvidev", dwUserID, dwMeetingID, wPort, szHost, int(dwKey)};
  return m_pDataCtr->Login(&li);
}

void CDlgWhiteBoard::Logout() {
  if (m_pDataCtr) m_pDataCtr->Logout();
}

void CDlgWhiteBoard::SetOperateRight(BOOL bRight) {
  if (m_pFrame) m_pFrame->SetOperateRight(bRight);
}

void CDlgWhiteBoard::SetPointerMode(BOOL bOn) {
  if (m_pFrame) m_pFrame->SetPointerMode(bOn);
}

void CDlgWhiteBoard::OnKeyDown(UINT nKey) {
  if (m_pFrame) m_pFrame->OnKeyDown(nKey);
}

void CDlgWhiteBoard::SetLanguageFile(const char* szPath) {
  if (m_pDataCtr) m_pDataCtr->SetLanguageFile(szPath ? szPath : (const char*)g_strLangFile);
}

void CDlgWhiteBoard::NewWhiteBoard() {
  if (m_pFrame) m_pFrame->NewWhiteBoard();
}

void CDlgWhiteBoard::TargetFolder(BYTE id[16]) {
  memset(id, 0, 16);
  const BYTE* sel = m_pDocPanel ? m_pDocPanel->GetSelectedDocId() : nullptr;
  if (sel) memcpy(id, sel, 16);
}

void CDlgWhiteBoard::ShareFile(const char* szPath, BOOL bSaveToServer) {
  if (!m_pFrame) return;
  BYTE folder[16];
  TargetFolder(folder);
  m_pFrame->ShareFile(szPath, folder, bSaveToServer ? 0 : 1);
}

void CDlgWhiteBoard::ConvertFile(const char* szPath, BOOL bSaveToServer) {
  if (!m_pFrame) return;
  BYTE folder[16];
  TargetFolder(folder);
  m_pFrame->ConvertFile(szPath, folder, bSaveToServer ? 0 : 1);
}

void CDlgWhiteBoard::OnSize(UINT nType, int cx, int cy) {
  CDialog::OnSize(nType, cx, cy);
  if (m_pFrame) {
    RECT rc = {0, 0, cx, cy};
    m_pFrame->MoveWindow(&rc);
  }
}

void CDlgWhiteBoard::OnDestroy() {
  // The document panel stops using the file manager that goes now.
  if (m_pDocPanel && m_pFileTrsMgr) m_pDocPanel->SetFileTrsMgr(nullptr);
  if (m_pDataCtr) {
    // The main window hears nothing more from the library that goes.
    if (m_pRelay) static_cast<SinkRelay*>(m_pRelay)->to = nullptr;
    m_pDataCtr->SetEventSink(nullptr);
    if (s_destroy) s_destroy(m_pDataCtr);
    m_pDataCtr = nullptr;
    m_pFrame = nullptr;
    m_pFileTrsMgr = nullptr;
  }
  CDialog::OnDestroy();
}

BOOL CDlgWhiteBoard::PreTranslateMessage(MSG* pMsg) {
  if (pMsg->message == WM_KEYDOWN) {
    if (pMsg->wParam == VK_ESCAPE) return TRUE;
    if (pMsg->wParam == VK_RETURN) return ::GetDlgCtrlID(pMsg->hwnd) == IDC_WB_TEXT_ENTRY ? FALSE : TRUE;
  }
  return CDialog::PreTranslateMessage(pMsg);
}

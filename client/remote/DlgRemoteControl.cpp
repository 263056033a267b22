#include "DlgRemoteControl.h"

#include <cstring>

#include "DebugLog.h"
#include "DlgAppShare.h"
#include "DlgRemoteStop.h"
#include "DlgRemoteToolBar.h"
#include "AppGlobals.h"
#include "PromptDlg.h"
#include "RemoteResources.h"
#include "platform_internal.h"

// The request as the dialog posts it to itself (0x3103).
struct CDlgRemoteControl::Request {
  BYTE bFlag;
  WORD wSrcUserID;
  BYTE bNameLen;
  char szName[256];
};

BEGIN_MESSAGE_MAP(CDlgRemoteControl, CDialog)
ON_MESSAGE(WM_RC_EVENT, OnRCEvent)
ON_MESSAGE(WM_PROMPT_RESULT, OnPromptResult)
ON_WM_SIZE()
ON_WM_SYSCOMMAND()
ON_WM_NCLBUTTONDBLCLK()
ON_WM_CLOSE()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CDlgRemoteControl::CDlgRemoteControl(IRemoteControlHost* pHost, CWnd* pParent)
    : CDialog(IDD_REMOTE_CONTROL, pParent), m_pHost(pHost) {
  RegisterRemoteResources();
}

CDlgRemoteControl::~CDlgRemoteControl() {
  if (m_hWnd) DestroyWindow();
  Logout();
}

BOOL CDlgRemoteControl::CreatePanel(CWnd* pParent) { return Create(IDD_REMOTE_CONTROL, pParent); }

BOOL CDlgRemoteControl::OnInitDialog() {
  CDialog::OnInitDialog();
  CWnd* owner = m_pHost ? m_pHost->GetMainWnd() : nullptr;
  m_pStopDlg = new CDlgRemoteStop(m_hWnd);
  m_pStopDlg->Create(IDD_REMOTE_STOP, owner);
  m_pStopDlg->ShowWindow(SW_HIDE);
  m_pToolBar = new CDlgRemoteToolBar;
  m_pToolBar->Create(IDD_REMOTE_TOOLBAR, this);
  m_pToolBar->ShowWindow(SW_HIDE);
  return TRUE;
}

void CDlgRemoteControl::OnDestroy() {
  for (auto& p : m_prompts)
    if (::IsWindow(p.second)) ::DestroyWindow(p.second);
  m_prompts.clear();
  // Requests still queued die with the window.
  m_requests.clear();
  if (m_pStopDlg) {
    m_pStopDlg->DestroyWindow();
    delete m_pStopDlg;
    m_pStopDlg = nullptr;
  }
  if (m_pToolBar) {
    m_pToolBar->DestroyWindow();
    delete m_pToolBar;
    m_pToolBar = nullptr;
  }
  CDialog::OnDestroy();
}

void CDlgRemoteControl::SetServer(const char* szServer, WORD wPort, WORD wUserID, DWORD dwKey) {
  m_uiThread.Check("CDlgRemoteControl::SetServer");
  lstrcpyn(m_szServer, szServer ? szServer : "", sizeof m_szServer);
  m_wPort = wPort;
  m_wUserID = wUserID;
  m_dwKey = dwKey;
}

WORD CDlgRemoteControl::GetPeerID() { return m_wRequested ? m_wRequested : (m_nState != STATE_IDLE ? m_wPeerID : 0); }

void CDlgRemoteControl::SetRequested(WORD wUserID) { m_wRequested = wUserID; }

void CDlgRemoteControl::OnUserLeave(WORD wUserID) {
  ClosePrompt(wUserID);
  if (wUserID == m_wRequested) m_wRequested = 0;
  if (m_nState != STATE_IDLE && wUserID == m_wPeerID) EndLocal();
}

void CDlgRemoteControl::Login() {
  m_uiThread.Check("CDlgRemoteControl::Login");
  Logout();
  m_pRemoteControl = DeskCalls().Create();
  if (!m_pRemoteControl) {
    WriteLog("CDlgRemoteControl: no screen library\n");
    return;
  }
  if (!m_pRemoteControl->Init(m_szServer, WORD(m_wPort + 2), m_wUserID, m_dwKey, this, 0)) {
    // No screen server known yet (or none to reach): no session, and
    // the peer hears that at once instead of waiting for a reply.
    WriteLog("CDlgRemoteControl: the screen library does not start (server \"%s\" port %u)\n", m_szServer,
             unsigned(m_wPort));
    StopRemoteControl();
  }
}

void CDlgRemoteControl::Logout() {
  if (m_pRemoteControl) {
    m_pRemoteControl->Stop();  // input off before anything else
    if (m_pStopDlg && m_pStopDlg->m_hWnd) m_pStopDlg->ShowWindow(SW_HIDE);
    m_pRemoteControl->SetReconnect(1);
    m_pRemoteControl->Uninit();
    DeskCalls().Destroy(m_pRemoteControl);
    m_pRemoteControl = nullptr;
  }
  m_bConnected = FALSE;
  if (m_hWnd) ShowWindow(SW_HIDE);
}

void CDlgRemoteControl::EndLocal() {
  m_nState = STATE_IDLE;
  if (m_pToolBar && m_pToolBar->m_hWnd) m_pToolBar->ShowWindow(SW_HIDE);
  Logout();
}

// ---- asking and answering ----------------------------------------------------------------------

void CDlgRemoteControl::OnControlRequest(WORD wSrcUserID, const char* szName, BYTE bFlag) {
  if (bFlag == 0) {
    // A withdrawal: the asker's prompt closes; from the peer it ends the session.
    OnUserLeave(wSrcUserID);
    return;
  }
  auto r = std::make_unique<Request>();
  r->bFlag = bFlag;
  r->wSrcUserID = wSrcUserID;
  const size_t n = szName ? strnlen(szName, 255) : 0;
  r->bNameLen = BYTE(n);
  memcpy(r->szName, szName ? szName : "", n);
  r->szName[n] = 0;
  Request* p = r.get();
  m_requests.push_back(std::move(r));
  PostMessage(WM_RC_EVENT, RC_EVENT_REQUEST, LPARAM(p));
}

void CDlgRemoteControl::ShowRequest(const Request& r) {
  const WORD id = r.wSrcUserID;
  if (m_pending.count(id) || m_prompts.count(id)) return;  // already being asked
  m_pending.insert(id);
  CString text;
  text.Format(LoadLangText("CTRLS_REMOTECOTROL"), r.szName, unsigned(id));
  CPromptDlg* prompt = new CPromptDlg(LoadLangText("CTRLS_Zel"), text, 0, 2, this);
  if (prompt->Create(IDD_PROMPT, this)) {
    prompt->SetNotifyData(id);
    prompt->SetModal(FALSE);
    prompt->CenterWindow();
    m_prompts[id] = prompt->m_hWnd;
  } else {
    delete prompt;
  }
  m_pending.erase(id);
}

CPromptDlg* CDlgRemoteControl::PromptOf(WORD wUserID) {
  auto it = m_prompts.find(wUserID);
  if (it == m_prompts.end() || !::IsWindow(it->second)) return nullptr;
  return static_cast<CPromptDlg*>(CWnd::FromHandlePermanent(it->second));
}

void CDlgRemoteControl::ClosePrompt(WORD wUserID) {
  auto it = m_prompts.find(wUserID);
  if (it == m_prompts.end()) return;
  const HWND h = it->second;
  m_prompts.erase(it);
  if (::IsWindow(h)) ::DestroyWindow(h);  // closes as No; the asker waits no more
}

LRESULT CDlgRemoteControl::OnPromptResult(WPARAM wParam, LPARAM lParam) {
  const WORD id = WORD(lParam);
  // Only the answer of a prompt still open for that user counts.
  if (!m_prompts.erase(id)) return 0;
  Answer(id, wParam == 1);
  return 0;
}

void CDlgRemoteControl::Answer(WORD wUserID, BOOL bYes) {
  if (!bYes) {
    m_pHost->SendControlReply(wUserID, 0);
    return;
  }
  if (m_bConnected && m_pRemoteControl) {
    if (m_nState == STATE_CONTROLLER) {
      m_pHost->SendRequestControl(m_wPeerID, 0);
      m_pRemoteControl->SetReconnect(1);
      m_nState = STATE_CONTROLLED;
      m_wPeerID = wUserID;
      StartBeControlled();
    } else if (m_nState == STATE_CONTROLLED && m_wPeerID != wUserID) {
      m_pRemoteControl->SetControlPeer(wUserID);  // the old peer's input stops here
      m_pHost->SendControlReply(m_wPeerID, 2);
    }
    m_nState = STATE_CONTROLLED;
    m_wPeerID = wUserID;
    m_pRemoteControl->SetControlPeer(wUserID);
    m_pHost->SendControlReply(wUserID, 1);
    return;
  }
  // Not connected: the reply follows the connection.
  m_nState = STATE_CONTROLLED;
  m_wPeerID = wUserID;
  m_wRequested = 0;
  Login();
}

void CDlgRemoteControl::OnControlReply(BYTE bAnswer, WORD wSrcUserID, DWORD dwKey) {
  // Only the user asked, while the answer is awaited; or the peer already
  // controlled announcing its screen again after its link came back.
  const bool asked = m_wRequested && wSrcUserID == m_wRequested;
  const bool again = !m_wRequested && m_nState == STATE_CONTROLLER && wSrcUserID == m_wPeerID;
  if (!asked && !again) {
    WriteLog("CDlgRemoteControl: answer of user %u not asked for, dropped\n", unsigned(wSrcUserID));
    return;
  }
  m_wRequested = 0;
  if (bAnswer == 0) return;
  Logout();
  m_wPeerID = wSrcUserID;
  m_dwPeerKey = dwKey;
  m_nState = STATE_CONTROLLER;
  Login();
}

void CDlgRemoteControl::StopRemoteControl() {
  if (m_pRemoteControl) m_pRemoteControl->Stop();  // input off at once
  const int state = m_nState;
  m_nState = STATE_IDLE;
  if (m_wRequested) {
    m_pHost->SendRequestControl(m_wRequested, 0);
    m_wRequested = 0;
  }
  if (state == STATE_CONTROLLER)
    m_pHost->SendRequestControl(m_wPeerID, 0);
  else if (state == STATE_CONTROLLED)
    m_pHost->SendControlReply(m_wPeerID, 2);
  if (m_pToolBar && m_pToolBar->m_hWnd) m_pToolBar->ShowWindow(SW_HIDE);
  Logout();
}

// ---- the library ---------------------------------------------------------------------------------

void CDlgRemoteControl::OnRCConnect(int nCode) { PostMessage(WM_RC_EVENT, RC_EVENT_CONNECT, nCode); }
void CDlgRemoteControl::OnRCNotify(int nValue) { PostMessage(WM_RC_EVENT, RC_EVENT_NOTIFY, nValue); }
int CDlgRemoteControl::OnRCState(int nCode, LPARAM) {
  PostMessage(WM_RC_EVENT, RC_EVENT_STATE, nCode);
  return 0;
}
int CDlgRemoteControl::OnRCPeerState(int nCode, LPARAM) {
  PostMessage(WM_RC_EVENT, RC_EVENT_PEER_STATE, nCode);
  return 0;
}

LRESULT CDlgRemoteControl::OnRCEvent(WPARAM wParam, LPARAM lParam) {
  switch (wParam) {
    case RC_EVENT_CONNECT:
      if (!m_pRemoteControl) return 0;
      if (lParam != 0) {
        // The login failed: no session to report as started.
        WriteLog("CDlgRemoteControl: screen server login failed (%d)\n", int(lParam));
        StopRemoteControl();
      } else if (m_nState == STATE_CONTROLLED) {
        StartBeControlled();
        m_pHost->SendControlReply(m_wPeerID, 1);
        m_bConnected = TRUE;
      } else if (m_nState == STATE_CONTROLLER) {
        StartControl();
        m_bConnected = TRUE;
      } else {
        Logout();
      }
      return 0;
    case RC_EVENT_STATE:
      if (lParam == 1) {
        Reconnect();
        m_pHost->ShowSysMessage("CTRLS_RECONNECTCONTROL");
      } else if (lParam == 2) {
        if (m_pRemoteControl) m_pRemoteControl->SetReconnect(0);
        m_pHost->ShowSysMessage("CTRLS_STOPCONTROL");
        ShowWindow(SW_HIDE);
      } else if (lParam == 3) {
        // The library's own stop button on the screen: as the stop window.
        StopRemoteControl();
      }
      return 0;
    case RC_EVENT_PEER_STATE:
      if (lParam == 3 && m_nState == STATE_CONTROLLED) m_pHost->SendControlReply(m_wPeerID, 1);
      // The desktop ended the stream of the controlled screen (the screen-cast
      // portal): nothing more can be shown, so the session ends as by its
      // stop button.
      if (lParam == 4 && m_nState == STATE_CONTROLLED) StopRemoteControl();
      return 0;
    case RC_EVENT_REQUEST: {
      const Request* p = reinterpret_cast<const Request*>(lParam);
      for (auto it = m_requests.begin(); it != m_requests.end(); ++it) {
        if (it->get() != p) continue;
        std::unique_ptr<Request> r = std::move(*it);
        m_requests.erase(it);
        ShowRequest(*r);
        break;
      }
      return 0;
    }
    case RC_EVENT_COLOR:
      if (m_pRemoteControl && m_nState == STATE_CONTROLLER) m_pRemoteControl->SetColorMode(int(lParam));
      return 0;
    default: return 0;
  }
}

void CDlgRemoteControl::StartBeControlled() {
  if (!m_pRemoteControl) return;
  m_pRemoteControl->Stop();
  m_pRemoteControl->SetReconnect(1);
  if (!m_pRemoteControl->StartSend(0, 0, 0, 0, 1)) return;
  m_pRemoteControl->SetControlPeer(m_wPeerID);
  m_pRemoteControl->SetSendParam(2000000, 10000);
  // One stop in sight: the library's own, beside the program's window on a
  // real screen, else the stop window on the program's desktop.
  if (m_pStopDlg && m_pStopDlg->m_hWnd && !m_pRemoteControl->StopButtonShown())
    ::SetWindowPos(m_pStopDlg->m_hWnd, HWND_TOPMOST, 10, 10, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW | SWP_NOACTIVATE);
}

void CDlgRemoteControl::StartControl() {
  if (!m_pRemoteControl) return;
  m_pRemoteControl->Stop();
  m_pRemoteControl->SetReconnect(1);
  if (!m_pRemoteControl->StartRecv(m_wPeerID, m_dwPeerKey, m_hWnd, RC_VIEW_BACK, 1)) return;
  m_pRemoteControl->EnableControl(1);
  if (m_pToolBar && m_pToolBar->m_hWnd) m_pToolBar->SetColorMode(1);
  PostMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  ShowWindow(SW_SHOW);
  // The source is UTF-8; the window takes text in the program's code page.
  SetWindowText(velmora::AcpLiteral("远程协助"));
}

void CDlgRemoteControl::Reconnect() {
  if (m_pRemoteControl && m_pRemoteControl->Reconnect()) m_pRemoteControl->EnableControl(1);
}

// ---- the window ----------------------------------------------------------------------------------

BOOL CDlgRemoteControl::PreTranslateMessage(MSG* pMsg) {
  if (pMsg->message == WM_KEYDOWN) {
    // Not logged: a line per key fills the log, and the keys may be a
    // password typed into the other machine.
    if (m_nState == STATE_CONTROLLER && m_pRemoteControl)
      m_pRemoteControl->SendKey(pMsg->message, pMsg->wParam, pMsg->lParam);
    return TRUE;
  }
  return CDialog::PreTranslateMessage(pMsg);
}

void CDlgRemoteControl::OnSize(UINT nType, int cx, int cy) {
  CDialog::OnSize(nType, cx, cy);
  if (m_nState == STATE_CONTROLLER && m_pRemoteControl) m_pRemoteControl->SetViewWindow(m_hWnd, 0, 0, 400, 300);
}

void CDlgRemoteControl::Maximise() {
  ModifyStyle(WS_CAPTION, 0, SWP_FRAMECHANGED);
  if (m_pToolBar && m_pToolBar->m_hWnd)
    ::SetWindowPos(m_pToolBar->m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
}

void CDlgRemoteControl::OnSysCommand(UINT nID, LPARAM lParam) {
  CDialog::OnSysCommand(nID, lParam);
  if ((nID & 0xFFF0) == SC_MAXIMIZE) Maximise();
}

void CDlgRemoteControl::OnNcLButtonDblClk(UINT nHitTest, CPoint point) {
  if (nHitTest == HTCAPTION) {
    Maximise();
    PostMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    return;
  }
  CDialog::OnNcLButtonDblClk(nHitTest, point);
}

void CDlgRemoteControl::OnClose() {
  StopRemoteControl();
  WriteLog("CDlgRemoteControl::OnClose\n");
  CDialog::OnClose();
}

void CDlgRemoteControl::ShowToolBar(int nCmdShow) {
  if (m_pToolBar && m_pToolBar->m_hWnd) m_pToolBar->ShowWindow(nCmdShow);
}

BOOL CDlgRemoteControl::IsToolBarDocked() { return m_pToolBar ? m_pToolBar->IsDocked() : TRUE; }

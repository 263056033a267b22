#include "DlgAppShare.h"

#include <mutex>

#include "DebugLog.h"
#include "ScreenResources.h"
#include "velprocaddress.h"

namespace {

// The library is loaded when the area first logs in.
DeskShareCalls s_library = {};
const DeskShareCalls* s_calls = nullptr;

IRemoteControl* NoCreate() { return nullptr; }

const DeskShareCalls& Library() {
  static std::once_flag once;
  std::call_once(once, [] {
    s_library.Create = NoCreate;
    HMODULE module = ::LoadLibrary("deskshare.dll");
    if (!module) {
      WriteLog("deskshare.dll not loaded: no screen broadcast\n");
      return;
    }
    auto create = ProcAs<IRemoteControl* (*)()>(::GetProcAddress(module, "Zel_CreateRemoteControl"));
    auto destroy = ProcAs<void (*)(IRemoteControl*)>(::GetProcAddress(module, "Zel_DestroyRemoteControl"));
    if (!create || !destroy) {
      WriteLog("deskshare.dll lacks an export: no screen broadcast\n");
      return;
    }
    s_library.Create = create;
    s_library.Destroy = destroy;
  });
  return s_library;
}

int ScreenWidth() { return ::GetSystemMetrics(SM_CXSCREEN); }

int ScreenHeight() { return ::GetSystemMetrics(SM_CYSCREEN); }

bool SameText(const std::string& a, const char* b) { return _stricmp(a.c_str(), b) == 0; }

}  // namespace

const DeskShareCalls& DeskCalls() { return s_calls ? *s_calls : Library(); }

void SetDeskCalls(const DeskShareCalls* pCalls) { s_calls = pCalls; }

BEGIN_MESSAGE_MAP(CDlgAppShare, CDialog)
ON_WM_TIMER()
ON_WM_SIZE()
ON_WM_MOVE()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CDlgAppShare::CDlgAppShare(CWnd* pParent) : CDialog(IDD_APP_SHARE, pParent) { RegisterScreenResources(); }

CDlgAppShare::~CDlgAppShare() {
  if (m_hWnd) DestroyWindow();
  if (m_pRemoteControl) Logout();
}

BOOL CDlgAppShare::CreatePanel(CWnd* pParent) { return Create(IDD_APP_SHARE, pParent); }

IShareWindows& CDlgAppShare::Windows() {
  m_uiThread.Check("CDlgAppShare::Windows");
  if (!m_pWindows) m_pWindows = CreateShareWindows();
  return *m_pWindows;
}

BOOL CDlgAppShare::OnInitDialog() {
  m_uiThread.Check("CDlgAppShare::OnInitDialog");
  CDialog::OnInitDialog();
  m_nTrackTimer = APPSHARE_TIMER_TRACK;
  m_nTrackPeriod = 100;
  m_bTracking = FALSE;
  m_rcBorder.SetRectEmpty();
  if (!m_pMainFrame) m_pMainFrame = AfxGetMainWnd();
  return TRUE;
}

void CDlgAppShare::OnDestroy() {
  m_uiThread.Check("CDlgAppShare::OnDestroy");
  KillTimers();
  m_bTracking = FALSE;
  CDialog::OnDestroy();
}

BOOL CDlgAppShare::Login(const char* szServer, WORD wPort, WORD wUserID, DWORD dwKey, IRemoteControlSink* pSink) {
  m_uiThread.Check("CDlgAppShare::Login");
  if (m_pRemoteControl) Logout();
  m_pRemoteControl = DeskCalls().Create();
  if (!m_pRemoteControl) return FALSE;
  return m_pRemoteControl->Init(szServer, wPort, wUserID, dwKey, pSink, 0);
}

void CDlgAppShare::Logout() {
  m_uiThread.Check("CDlgAppShare::Logout");
  if (!m_pRemoteControl) return;
  m_pRemoteControl->Stop();
  m_pRemoteControl->SetReconnect(1);
  m_pRemoteControl->Uninit();
  DeskCalls().Destroy(m_pRemoteControl);
  m_pRemoteControl = nullptr;
}

BOOL CDlgAppShare::StartSend() {
  m_uiThread.Check("CDlgAppShare::StartSend");
  if (!m_pRemoteControl) return FALSE;
  m_pRemoteControl->Stop();
  m_pRemoteControl->SetReconnect(1);
  return m_pRemoteControl->StartSend(m_rcCapture.left, m_rcCapture.top, m_rcCapture.right, m_rcCapture.bottom, 0);
}

BOOL CDlgAppShare::StartView(WORD wSenderID, DWORD dwKey) {
  m_uiThread.Check("CDlgAppShare::StartView");
  if (!m_pRemoteControl) return FALSE;
  m_pRemoteControl->Stop();
  m_pRemoteControl->SetReconnect(1);
  return m_pRemoteControl->StartRecv(wSenderID, dwKey, m_hWnd, 0xDFB3A2, 0);
}

void CDlgAppShare::Stop() {
  m_uiThread.Check("CDlgAppShare::Stop");
  if (m_pRemoteControl) m_pRemoteControl->Stop();
}

void CDlgAppShare::SetReconnect(BOOL bReconnect) {
  m_uiThread.Check("CDlgAppShare::SetReconnect");
  if (m_pRemoteControl) m_pRemoteControl->SetReconnect(bReconnect ? 1 : 0);
}

void CDlgAppShare::Reconnect() {
  m_uiThread.Check("CDlgAppShare::Reconnect");
  if (m_pRemoteControl && m_pRemoteControl->Reconnect() && m_bControl) m_pRemoteControl->EnableControl(m_bControl);
}

void CDlgAppShare::EnableControl(BOOL bEnable) {
  m_uiThread.Check("CDlgAppShare::EnableControl");
  m_bControl = bEnable ? 1 : 0;
  if (m_pRemoteControl) m_pRemoteControl->EnableControl(m_bControl);
}

void CDlgAppShare::AllowInput(WORD wUserID, BOOL bOn) {
  m_uiThread.Check("CDlgAppShare::AllowInput");
  if (m_pRemoteControl) m_pRemoteControl->AllowInput(wUserID, bOn);
}

void CDlgAppShare::ShowShare(int nCmdShow) {
  m_uiThread.Check("CDlgAppShare::ShowShare");
  if (!m_hWnd) return;
  if (nCmdShow == SW_SHOW) {
    ShowWindow(SW_SHOW);
    if (m_pRemoteControl) m_pRemoteControl->ShowWindow(SW_SHOW);
  } else if (nCmdShow == 0) {
    ShowWindow(SW_HIDE);
    if (m_pRemoteControl) m_pRemoteControl->ShowWindow(SW_HIDE);
  } else {
    ShowWindow(nCmdShow);
  }
}

void CDlgAppShare::KillTimers() {
  m_uiThread.Check("CDlgAppShare::KillTimers");
  if (!m_hWnd) return;
  KillTimer(m_nTrackTimer);
  KillTimer(m_nTrackTimer + 1);
}

void CDlgAppShare::EnableTrack(BOOL bTrack) {
  m_uiThread.Check("CDlgAppShare::EnableTrack");
  if (!m_hWnd) return;
  if (bTrack) {
    if (m_bTracking) {
      KillTimers();
      ::Sleep(10);
    }
    CutRegions();
    SetTimer(m_nTrackTimer, m_nTrackPeriod, nullptr);
    SetTimer(m_nTrackTimer + 1, 50, nullptr);
    m_bTracking = TRUE;
    if (m_pRemoteControl) m_pRemoteControl->Pause(0);
  } else {
    // The hole cut for the tracking goes with it: whatever the main area
    // shows next is not cut out of the program's windows.
    if (m_bTracking) {
      KillTimers();
      ResetRegions();
    }
    m_bTracking = FALSE;
    if (m_pRemoteControl) m_pRemoteControl->Pause(1);
  }
}

void CDlgAppShare::CutRegions() {
  m_uiThread.Check("CDlgAppShare::CutRegions");
  CRect rcWindow;
  GetWindowRect(&rcWindow);
  if (!m_pMainDlg || !m_pMainDlg->m_hWnd || rcWindow.IsRectEmpty()) return;
  const CRect big(-10, -10, ScreenWidth() + 100, ScreenHeight() + 100);
  // The main dialog: everything but the display area (its client area is
  // its window: it has no border).
  HRGN dlg = ::CreateRectRgnIndirect(&big);
  HRGN hole = ::CreateRectRgnIndirect(&m_rcDisp);
  ::CombineRgn(dlg, dlg, hole, RGN_DIFF);
  ::DeleteObject(hole);
  m_pMainDlg->SetWindowRgn(dlg, TRUE);
  if (!m_pMainFrame || !m_pMainFrame->m_hWnd) return;
  // The main frame: the same area in its window's coordinates.
  CRect rc = m_rcDisp;
  m_pMainDlg->ClientToScreen(&rc);
  CRect frame;
  m_pMainFrame->GetWindowRect(&frame);
  rc.OffsetRect(-frame.left, -frame.top);
  HRGN fr = ::CreateRectRgnIndirect(&big);
  hole = ::CreateRectRgnIndirect(&rc);
  ::CombineRgn(fr, fr, hole, RGN_DIFF);
  ::DeleteObject(hole);
  m_pMainFrame->SetWindowRgn(fr, TRUE);
}

void CDlgAppShare::ResetRegions() {
  m_uiThread.Check("CDlgAppShare::ResetRegions");
  EraseBorder();
  const int cx = ScreenWidth() + 60, cy = ScreenHeight() + 60;
  if (m_pMainDlg && m_pMainDlg->m_hWnd) m_pMainDlg->SetWindowRgn(::CreateRectRgn(-10, -10, cx, cy), TRUE);
  if (m_pMainFrame && m_pMainFrame->m_hWnd) m_pMainFrame->SetWindowRgn(::CreateRectRgn(-10, -10, cx, cy), TRUE);
}

void CDlgAppShare::HideFrame(BOOL bHide) {
  m_uiThread.Check("CDlgAppShare::HideFrame");
  if (!m_hWnd) return;
  if (bHide) {
    SetWindowRgn(::CreateRectRgn(0, 0, 0, 0), TRUE);
    return;
  }
  SetWindowRgn(::CreateRectRgn(0, 0, ScreenWidth() + 50, ScreenHeight() + 50), TRUE);
  KillTimers();
  ResetRegions();
  m_bTracking = FALSE;
}

void CDlgAppShare::SetDispArea(const RECT* pRect) {
  m_uiThread.Check("CDlgAppShare::SetDispArea");
  if (!pRect || pRect->right < 1 || pRect->bottom < 1 || pRect->right <= pRect->left || pRect->bottom <= pRect->top)
    return;
  m_rcDisp = *pRect;
  ShareWindowInfo info;
  if (m_tracked && m_bRefit && Windows().Read(m_tracked, &info)) Windows().BringToFront(m_tracked);
  m_bRefit = TRUE;
}

bool CDlgAppShare::IsTrackable(const ShareWindowInfo& info) {
  if (info.strTitle.empty() || info.bOwn || info.bDesktop || !info.bVisible || info.bMinimised) return false;
  if (SameText(info.strTitle, "program manager")) return false;
  const RECT& n = info.rcNormal;
  const bool screenSized = n.right - n.left == info.screen.cx && n.bottom - n.top == info.screen.cy;
  return info.bMaximised || screenSized;
}

void CDlgAppShare::Fit(ShareWindowRef w) {
  m_uiThread.Check("CDlgAppShare::Fit");
  Windows().Fit(w, m_rcCapture);
  m_tracked = w;
  m_bRefit = FALSE;
}

void CDlgAppShare::OnTimer(UINT_PTR nIDEvent) {
  m_uiThread.Check("CDlgAppShare::OnTimer");
  if (nIDEvent == m_nTrackTimer + 1) {
    DrawBorder(RGB(255, 0, 0));
    return;
  }
  if (nIDEvent != m_nTrackTimer) return;
  IShareWindows& windows = Windows();
  const ShareWindowRef front = windows.Foreground();
  ShareWindowInfo info;
  if (m_tracked && m_bRefit && windows.Read(m_tracked, &info)) {
    const CRect rc(info.rcWindow);
    if (rc != m_rcCapture && rc.right > 0 && rc.bottom > 0) Fit(m_tracked);
  }
  if (!m_pMainDlg || !front) return;
  if (front.nKind == 1 &&
      ((m_pMainDlg->m_hWnd && front.id == (unsigned long)(uintptr_t)m_pMainDlg->m_hWnd) ||
       (m_pMainFrame && m_pMainFrame->m_hWnd && front.id == (unsigned long)(uintptr_t)m_pMainFrame->m_hWnd)))
    return;
  if (!windows.Read(front, &info)) return;
  if (info.strTitle.size() > 260) info.strTitle.resize(260);
  if (IsTrackable(info)) Fit(front);
}

void CDlgAppShare::EraseBorder() {
  m_uiThread.Check("CDlgAppShare::EraseBorder");
  if (!m_pMainFrame || !m_pMainFrame->m_hWnd || m_rcBorder.IsRectEmpty()) return;
  CRect rc = m_rcBorder;
  m_pMainFrame->ScreenToClient(&rc);
  const CRect strips[4] = {{rc.left - 2, rc.top - 2, rc.right + 2, rc.top + 4},
                           {rc.left - 2, rc.top - 2, rc.left + 2, rc.bottom + 2},
                           {rc.left - 2, rc.bottom - 2, rc.right + 2, rc.bottom + 2},
                           {rc.right - 2, rc.top - 2, rc.right + 2, rc.bottom + 2}};
  // The main dialog lies over the frame's client area: it is drawn again too.
  for (const CRect& s : strips) m_pMainFrame->RedrawWindow(&s, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void CDlgAppShare::DrawBorder(COLORREF cr) {
  m_uiThread.Check("CDlgAppShare::DrawBorder");
  CRect rc;
  GetWindowRect(&rc);
  if (!m_pMainDlg || rc.IsRectEmpty()) return;
  if (rc != m_rcBorder) {
    EraseBorder();
    m_rcBorder = rc;
    m_rcCapture = rc;
    if (m_pRemoteControl) m_pRemoteControl->SetCaptureRect(rc.left, rc.top, rc.right, rc.bottom);
  }
  if (!m_bTracking || !m_pMainFrame || !m_pMainFrame->m_hWnd) return;
  m_pMainFrame->ScreenToClient(&rc);
  rc.InflateRect(1, 1);
  CClientDC dc(m_pMainFrame);
  CPen pen(PS_SOLID, 2, cr);
  CPen* old = dc.SelectObject(&pen);
  dc.MoveTo(rc.left, rc.top);
  dc.LineTo(rc.right, rc.top);
  dc.MoveTo(rc.left, rc.top);
  dc.LineTo(rc.left, rc.bottom);
  dc.MoveTo(rc.left, rc.bottom);
  dc.LineTo(rc.right, rc.bottom);
  dc.MoveTo(rc.right, rc.top);
  dc.LineTo(rc.right, rc.bottom);
  dc.SelectObject(old);
}

void CDlgAppShare::MovedOrSized() {
  m_uiThread.Check("CDlgAppShare::MovedOrSized");
  if (m_pRemoteControl) {
    CWnd* main = AfxGetMainWnd();
    if (!main || !main->m_hWnd || !main->IsIconic()) m_pRemoteControl->SetViewWindow(m_hWnd, 0, 0, 400, 300);
  }
  DrawBorder(RGB(255, 0, 0));
  m_bRefit = TRUE;
}

void CDlgAppShare::OnSize(UINT nType, int cx, int cy) {
  m_uiThread.Check("CDlgAppShare::OnSize");
  CDialog::OnSize(nType, cx, cy);
  MovedOrSized();
}

void CDlgAppShare::OnMove(int x, int y) {
  m_uiThread.Check("CDlgAppShare::OnMove");
  CDialog::OnMove(x, y);
  MovedOrSized();
}

BOOL CDlgAppShare::PreTranslateMessage(MSG* pMsg) {
  m_uiThread.Check("CDlgAppShare::PreTranslateMessage");
  if (pMsg->message == WM_KEYDOWN && (pMsg->hwnd == m_hWnd || ::IsChild(m_hWnd, pMsg->hwnd))) {
    if (m_pRemoteControl) m_pRemoteControl->SendKey(pMsg->message, pMsg->wParam, pMsg->lParam);
    return TRUE;
  }
  return CDialog::PreTranslateMessage(pMsg);
}

#include "DlgRemoteToolBar.h"

#include "AppGlobals.h"
#include "DlgRemoteControl.h"

namespace {
CString Skin(const char* name) { return CString("skins\\ZelULSD\\") + name; }
}  // namespace

BEGIN_MESSAGE_MAP(CDlgRemoteToolBar, CDialog)
ON_BN_CLICKED(IDC_RT_DOCK, OnDock)
ON_BN_CLICKED(IDC_RT_COLOR, OnColor)
ON_BN_CLICKED(IDC_RT_MIN, OnMin)
ON_BN_CLICKED(IDC_RT_RESTORE, OnRestore)
ON_BN_CLICKED(IDC_RT_CLOSE, OnClosing)
ON_WM_LBUTTONDBLCLK()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

BOOL CDlgRemoteToolBar::OnInitDialog() {
  CDialog::OnInitDialog();
  SetWindowPos(nullptr, 250, 0, 500, 20, SWP_NOZORDER | SWP_NOACTIVATE);
  struct {
    CHoverBitmapButton* b;
    int id, x;
    const char* bmp;
    const char* tip;
  } buttons[] = {
      {&m_btnDock, IDC_RT_DOCK, 30, "ZelYKD.bmp", "CTRLS_DOCKING"},
      {&m_btnColor, IDC_RT_COLOR, 398, "ZelCLR.bmp", "CTRLS_TRUECOLOR"},
      {&m_btnMin, IDC_RT_MIN, 416, "ZelDN.bmp", "CTRLS_MIN"},
      {&m_btnRestore, IDC_RT_RESTORE, 434, "ZelDKE.bmp", "CTRLS_RESTORE"},
      {&m_btnClose, IDC_RT_CLOSE, 452, "ZelDKC.bmp", "CTRLS_CLOSING"},
  };
  for (auto& b : buttons) {
    b.b->SubclassDlgItem(b.id, this);
    b.b->LoadBitmapFiles(Skin(b.bmp), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    b.b->MoveWindow(b.x, 1, 18, 18);
    b.b->SetTipText(LoadLangText(b.tip), nullptr);
  }
  m_strDockBmp = "ZelYKD.bmp";
  return TRUE;
}

void CDlgRemoteToolBar::SetDockLook(const char* szBmp) {
  m_strDockBmp = szBmp;
  m_btnDock.LoadBitmapFiles(Skin(szBmp), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  m_btnDock.MoveWindow(30, 1, 18, 18);
  m_btnDock.SetTipText(LoadLangText(m_bDocked ? "CTRLS_DOCKING" : "CTRLS_UNDOCKING"), nullptr);
  m_btnDock.Invalidate();
}

void CDlgRemoteToolBar::OnDock() {
  m_bDocked = !m_bDocked;
  SetDockLook(m_bDocked ? "dock.bmp" : "ZelUK.bmp");
}

void CDlgRemoteToolBar::SetColorMode(int nMode) {
  m_nColorMode = nMode ? 1 : 0;
  if (!m_btnColor.m_hWnd) return;
  m_btnColor.LoadBitmapFiles(Skin(m_nColorMode ? "ZelCLR.bmp" : "ZelZC.bmp"), nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr);
  m_btnColor.MoveWindow(398, 1, 18, 18);
  m_btnColor.SetTipText(LoadLangText(m_nColorMode ? "CTRLS_TRUECOLOR" : "CTRLS_256COLOR"), nullptr);
  m_btnColor.Invalidate();
}

void CDlgRemoteToolBar::OnColor() {
  SetColorMode(!m_nColorMode);
  if (CWnd* owner = GetOwner()) owner->PostMessage(WM_RC_EVENT, RC_EVENT_COLOR, m_nColorMode);
}

void CDlgRemoteToolBar::OnMin() {
  if (CWnd* owner = GetOwner()) owner->PostMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
}

void CDlgRemoteToolBar::OnRestore() {
  if (CWnd* owner = GetOwner()) {
    owner->PostMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
    owner->ModifyStyle(0, WS_CAPTION, SWP_FRAMECHANGED);
  }
  ::SetWindowPos(m_hWnd, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  ShowWindow(SW_HIDE);
}

void CDlgRemoteToolBar::OnClosing() {
  if (CWnd* owner = GetOwner()) owner->SendMessage(WM_CLOSE);
}

void CDlgRemoteToolBar::OnLButtonDblClk(UINT, CPoint) { OnRestore(); }

BOOL CDlgRemoteToolBar::OnEraseBkgnd(CDC* pDC) {
  CRect rc;
  GetClientRect(&rc);
  pDC->FillSolidRect(&rc, RGB(255, 251, 240));
  return TRUE;
}

#include "DlgRemoteStop.h"

#include "AppGlobals.h"
#include "SkinWindow.h"

BEGIN_MESSAGE_MAP(CDlgRemoteStop, CDialog)
ON_BN_CLICKED(IDC_RS_STOP, OnStop)
ON_WM_CLOSE()
ON_WM_ERASEBKGND()
ON_WM_NCHITTEST()
END_MESSAGE_MAP()

BOOL CDlgRemoteStop::OnInitDialog() {
  CDialog::OnInitDialog();
  SetWindowPos(nullptr, 0, 0, 38, 38, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  m_btnStop.SubclassDlgItem(IDC_RS_STOP, this);
  m_btnStop.LoadBitmapFiles("skins\\ZelBG\\RemoteCtrStop.bmp", nullptr, "skins\\ZelBG\\RemoteCtrStopOn.bmp", nullptr,
                            nullptr, nullptr, nullptr);
  m_btnStop.MoveWindow(4, 4, 24, 24);
  m_btnStop.SetTipText(LoadLangText("CTRLS_STOPREMOTECONTROL"), nullptr);
  return TRUE;
}

void CDlgRemoteStop::OnStop() { OnClose(); }

void CDlgRemoteStop::OnCancel() { OnClose(); }

void CDlgRemoteStop::OnClose() {
  if (::IsWindow(m_hRemoteDlg)) ::PostMessage(m_hRemoteDlg, WM_CLOSE, 0, 0);
  ShowWindow(SW_HIDE);
}

BOOL CDlgRemoteStop::OnEraseBkgnd(CDC* pDC) {
  CRect rc;
  GetClientRect(&rc);
  pDC->FillSolidRect(&rc, RGB(237, 237, 237));
  return TRUE;
}

LRESULT CDlgRemoteStop::OnNcHitTest(CPoint point) { return DragByBody(this, point, CDialog::OnNcHitTest(point)); }

#include "DlgPlayVideo.h"

#include "PlayerGlobals.h"
#include "ReelResources.h"
#include "SkinPicture.h"

BEGIN_MESSAGE_MAP(CDlgPlayVideo, CDialog)
ON_WM_ERASEBKGND()
ON_WM_SIZE()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_LBUTTONDBLCLK()
ON_WM_DESTROY()
ON_MESSAGE(WM_PLAY_FIRSTFRAME, OnFirstFrame)
END_MESSAGE_MAP()

CDlgPlayVideo::CDlgPlayVideo(CWnd* pParent) : CDialog(IDD_PLAY_VIDEO, pParent) { RegisterReelResources(); }

void CDlgPlayVideo::SetVideoId(WORD wVideoId) {
  m_wVideoId = wVideoId;
  if (m_hWnd) Invalidate(TRUE);
}

void CDlgPlayVideo::SetVideoRemote(IVideoRemote* pRemote) {
  m_pRemote = pRemote;
  if (m_wVideoId && m_pRemote) SizeRemote();
}

void CDlgPlayVideo::SizeRemote() {
  if (!m_pRemote || !m_hWnd) return;
  CRect rc;
  GetClientRect(&rc);
  rc.DeflateRect(1, 1);
  m_pRemote->SetPreviewPos(&rc);
}

BOOL CDlgPlayVideo::OnEraseBkgnd(CDC* pDC) {
  CDialog::OnEraseBkgnd(pDC);
  CRect rc;
  GetClientRect(&rc);
  if (!m_wVideoId) {
    if (CSkinPicture* picture = PlayerBackground())
      picture->Render(pDC, rc);
    else
      pDC->FillSolidRect(&rc, RGB(0, 0, 0));
  } else if (m_bFirstFrame) {
    pDC->FillSolidRect(&rc, RGB(229, 229, 229));
  } else {
    pDC->FillSolidRect(&rc, RGB(0, 0, 0));
    pDC->SetBkMode(TRANSPARENT);
    pDC->SetTextColor(RGB(255, 255, 255));
    // In the player's language; the Chinese text where the language
    // file has none.
    std::string text = PlayerText("CTRLS_RECEIVEVIDEO");
    if (text.empty()) text = velmora::AcpLiteral("正在接收视频.....");
    pDC->DrawText(text.c_str(), -1, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
  return TRUE;
}

void CDlgPlayVideo::OnSize(UINT nType, int cx, int cy) {
  CDialog::OnSize(nType, cx, cy);
  SizeRemote();
}

void CDlgPlayVideo::OnLButtonDown(UINT nFlags, CPoint point) {
  if (CWnd* parent = GetParent()) parent->SendMessage(WM_LBUTTONDOWN, nFlags, MAKELPARAM(point.x, point.y));
  CDialog::OnLButtonDown(nFlags, point);
}

void CDlgPlayVideo::OnLButtonUp(UINT nFlags, CPoint point) {
  if (CWnd* parent = GetParent()) parent->SendMessage(WM_LBUTTONUP, nFlags, MAKELPARAM(point.x, point.y));
  CDialog::OnLButtonUp(nFlags, point);
}

void CDlgPlayVideo::OnLButtonDblClk(UINT nFlags, CPoint point) {
  if (CWnd* parent = GetParent()) parent->SendMessage(WM_LBUTTONDBLCLK, nFlags, MAKELPARAM(point.x, point.y));
  CDialog::OnLButtonDblClk(nFlags, point);
}

BOOL CDlgPlayVideo::PreTranslateMessage(MSG* pMsg) {
  if (pMsg->message == WM_KEYDOWN && (pMsg->wParam == VK_RETURN || pMsg->wParam == VK_ESCAPE)) return TRUE;
  return CDialog::PreTranslateMessage(pMsg);
}

void CDlgPlayVideo::OnDestroy() {
  m_wVideoId = 0;
  m_pRemote = nullptr;
  CDialog::OnDestroy();
}

LRESULT CDlgPlayVideo::OnFirstFrame(WPARAM, LPARAM) {
  if (!m_bFirstFrame) {
    m_bFirstFrame = TRUE;
    Invalidate(TRUE);
  }
  return 0;
}

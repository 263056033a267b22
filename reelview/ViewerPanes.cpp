#include "ViewerPanes.h"

#include "ReelResources.h"

BEGIN_MESSAGE_MAP(CDlgMediaWnd, CDialog)
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CDlgMediaWnd::CDlgMediaWnd(CWnd* pParent) : CDialog(IDD_MEDIA_WND, pParent) { RegisterReelResources(); }

BOOL CDlgMediaWnd::OnInitDialog() {
  CDialog::OnInitDialog();
  m_picture.Load("Zel.jpg");
  return TRUE;
}

LRESULT CDlgMediaWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // A stream without video: the pane shows its picture from now on.
  if (message == WM_STREAM_NOTICE && wParam == 0x6000) {
    m_bShowPicture = TRUE;
    InvalidateRect(nullptr, TRUE);
  }
  return CDialog::DefWindowProc(message, wParam, lParam);
}

BOOL CDlgMediaWnd::OnEraseBkgnd(CDC* pDC) {
  // Without the picture nothing is erased: what the library drew stays.
  if (m_bShowPicture) {
    CRect rc;
    GetClientRect(&rc);
    m_picture.Render(pDC, rc);
  }
  return TRUE;
}

BEGIN_MESSAGE_MAP(CDlgScreenWnd, CDialog)
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_LBUTTONDBLCLK()
END_MESSAGE_MAP()

CDlgScreenWnd::CDlgScreenWnd(CWnd* pParent) : CDialog(IDD_SCREEN_WND, pParent) { RegisterReelResources(); }

void CDlgScreenWnd::OnLButtonDown(UINT nFlags, CPoint point) {
  if (CWnd* parent = GetParent()) parent->SendMessage(WM_LBUTTONDOWN, nFlags, MAKELPARAM(point.x, point.y));
  CDialog::OnLButtonDown(nFlags, point);
}

void CDlgScreenWnd::OnLButtonUp(UINT nFlags, CPoint point) {
  if (CWnd* parent = GetParent()) parent->SendMessage(WM_LBUTTONUP, nFlags, MAKELPARAM(point.x, point.y));
  CDialog::OnLButtonUp(nFlags, point);
}

void CDlgScreenWnd::OnLButtonDblClk(UINT nFlags, CPoint point) {
  if (CWnd* parent = GetParent()) parent->SendMessage(WM_LBUTTONDBLCLK, nFlags, MAKELPARAM(point.x, point.y));
  CDialog::OnLButtonDblClk(nFlags, point);
}

BOOL CDlgScreenWnd::PreTranslateMessage(MSG* pMsg) {
  if (pMsg->message == WM_KEYDOWN && (pMsg->wParam == VK_ESCAPE || pMsg->wParam == VK_RETURN)) return TRUE;
  return CDialog::PreTranslateMessage(pMsg);
}

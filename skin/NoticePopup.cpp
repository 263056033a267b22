#include "NoticePopup.h"

#include "SkinDialog.h"
#include "SkinHost.h"
#include "SkinWindow.h"

// ---- the owner --------------------------------------------------------------

void CNoticePopup::ShowNotice(LPCTSTR lpszText) {
  if (!lpszText || !*lpszText) return;
  if (m_pNotice) {
    m_pNotice->SetText(lpszText);
    return;
  }
  HWND main = AfxGetSafeHwnd(m_pMainWnd);
  if (!main || !::IsWindow(main)) {
    SkinLog("Notice not shown: no main window\n");
    return;
  }
  RegisterSkinResources();
  auto* notice = new CNoticeDlg(lpszText, this, m_pMainWnd);
  if (!notice->Create(IDD_NOTICE, m_pMainWnd)) {
    SkinLog("Notice window not created\n");
    delete notice;
    return;
  }
  m_pNotice = notice;
  CRect rc;
  ::GetWindowRect(main, &rc);
  notice->MoveWindow(rc.left, rc.bottom - 100, 0, CNoticeDlg::kHeight, TRUE);
  notice->SetTimer(CNoticeDlg::TIMER_SLIDE_IN, CNoticeDlg::kStepMs, NULL);
  // Shown without activation: a notice does not take the keys from what the
  // user is typing (a chat line's Return went to the notice).
  notice->ShowWindow(SW_SHOWNOACTIVATE);
}

void CNoticePopup::OnNoticeClosed(CNoticeDlg* pNotice) {
  if (!pNotice) {
    pNotice = m_pNotice;
    if (!pNotice) return;
  }
  if (pNotice == m_pNotice) m_pNotice = NULL;
  pNotice->DestroyWindow();
  delete pNotice;
}

// ---- the notice -------------------------------------------------------------

BEGIN_MESSAGE_MAP(CNoticeDlg, CDialog)
ON_WM_TIMER()
ON_WM_ERASEBKGND()
ON_WM_CTLCOLOR()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CNoticeDlg::CNoticeDlg(LPCTSTR lpszText, CNoticePopup* pOwner, CWnd* pParent)
    : CDialog(IDD_NOTICE, pParent), m_strText(lpszText ? lpszText : ""), m_pOwner(pOwner) {}

CNoticeDlg::~CNoticeDlg() {
  if (m_hBackground) ::DeleteObject(m_hBackground);
}

void CNoticeDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_NOTICE_TEXT, m_strText);
}

BOOL CNoticeDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SkinRelabelDialog(this, IDD_NOTICE);
  m_stcText.SubclassDlgItem(IDC_NOTICE_TEXT, this);
  m_stcText.SetWrapCentered();
  m_stcText.SetTextColor(RGB(0, 0, 0));
  m_hBackground = LoadSkinBitmap("skins\\ZelBG\\Zel_MSD.bmp");
  // FALSE: the focus stays where it is (a notice has nothing to type into,
  // and its text control taking the focus made the notice the active window).
  return FALSE;
}

void CNoticeDlg::SetText(LPCTSTR lpszText) {
  m_strText = lpszText ? lpszText : "";
  if (m_hWnd) UpdateData(FALSE);
  if (m_nState == STATE_HOLD) {
    m_bReplay = TRUE;
    KillTimer(TIMER_HOLD);
    SetTimer(TIMER_SLIDE_OUT, kStepMs, NULL);
  } else if (m_nState == STATE_SLIDE_OUT) {
    m_bReplay = TRUE;
  }
}

void CNoticeDlg::Resize(int width) {
  CRect rc;
  GetWindowRect(&rc);
  MoveWindow(rc.left, rc.top, width, rc.Height(), TRUE);
}

void CNoticeDlg::OnTimer(UINT_PTR nIDEvent) {
  CDialog::OnTimer(nIDEvent);
  CRect rc;
  GetWindowRect(&rc);
  switch (nIDEvent) {
    case TIMER_SLIDE_IN:
      if (rc.Width() < kWidth) {
        m_nState = STATE_SLIDE_IN;
        Resize(std::min<int>(rc.Width() + kStep, kWidth));
      } else {
        m_nState = STATE_HOLD;
        KillTimer(TIMER_SLIDE_IN);
        SetTimer(TIMER_HOLD, kHoldMs, NULL);
      }
      break;
    case TIMER_HOLD:
      KillTimer(TIMER_HOLD);
      SetTimer(TIMER_SLIDE_OUT, kStepMs, NULL);
      break;
    case TIMER_SLIDE_OUT:
      if (rc.Width() > 0) {
        m_nState = STATE_SLIDE_OUT;
        Resize(std::max<int>(rc.Width() - kStep, 0));
      } else {
        m_nState = STATE_IDLE;
        KillTimer(TIMER_SLIDE_OUT);
        if (m_bReplay) {
          m_bReplay = FALSE;
          SetTimer(TIMER_SLIDE_IN, kStepMs, NULL);
        } else if (m_pOwner) {
          // Destroys and deletes this notice: nothing may follow.
          m_pOwner->OnNoticeClosed(this);
          return;
        }
      }
      break;
    default: break;
  }
}

BOOL CNoticeDlg::OnEraseBkgnd(CDC* pDC) {
  CRect rc;
  GetClientRect(&rc);
  return BlitSkinBackground(pDC, m_hBackground, rc.Size());
}

HBRUSH CNoticeDlg::OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor) {
  if (nCtlColor == CTLCOLOR_STATIC) {
    pDC->SetTextColor(RGB(0, 0, 0));
    pDC->SetBkMode(TRANSPARENT);
    return (HBRUSH)::GetStockObject(NULL_BRUSH);
  }
  return CDialog::OnCtlColor(pDC, pWnd, nCtlColor);
}

void CNoticeDlg::OnDestroy() {
  KillTimer(TIMER_SLIDE_IN);
  KillTimer(TIMER_SLIDE_OUT);
  KillTimer(TIMER_HOLD);
  CDialog::OnDestroy();
}

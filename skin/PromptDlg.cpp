#include "PromptDlg.h"

#include "SkinDialog.h"
#include "SkinHost.h"
#include "SkinWindow.h"

#include <algorithm>

namespace {

PromptBoxRunner& Runner() {
  static PromptBoxRunner runner;
  return runner;
}

}  // namespace

void SetPromptBoxRunner(PromptBoxRunner runner) { Runner() = std::move(runner); }

int RunPromptBox(const CString& title, const CString& message, int seconds, int mode, CWnd* parent) {
  if (Runner()) return Runner()(title, message, seconds, mode, parent);
  CPromptDlg dlg(title, message, seconds, mode, parent);
  return int(dlg.DoModal());
}

BEGIN_MESSAGE_MAP(CPromptDlg, CDialog)
  ON_WM_TIMER()
  ON_WM_ERASEBKGND()
  ON_WM_NCHITTEST()
  ON_BN_CLICKED(IDC_PROMPT_CLOSE, OnCloseButton)
  ON_WM_ACTIVATE()
  ON_WM_SHOWWINDOW()
END_MESSAGE_MAP()

CPromptDlg::CPromptDlg(CString strTitle, CString strMessage, int nSeconds, int nMode, CWnd* pParent)
    : CDialog(IDD_PROMPT, pParent),
      m_hNotifyWnd(pParent ? pParent->GetSafeHwnd() : NULL),
      m_nSeconds(nSeconds),
      m_nMode(nMode),
      m_strTitle(strTitle),
      m_strMessage(strMessage) {
  RegisterSkinResources();
}

CPromptDlg::~CPromptDlg() {
  if (m_hBackground) ::DeleteObject(m_hBackground);
}

void CPromptDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_PROMPT_CLOSE, m_btnClose);
  DDX_Control(pDX, IDOK, m_btnOK);
  DDX_Control(pDX, IDCANCEL, m_btnCancel);
}

BOOL CPromptDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SkinRelabelDialog(this, IDD_PROMPT);

  m_hBackground = LoadSkinBitmap("skins\\ZelBG\\Zel_M.bmp");
  SetWindowPos(NULL, 0, 0, 260, 100, SWP_NOMOVE | SWP_NOZORDER);
  ::SetWindowRgn(m_hWnd, ::CreateRoundRectRgn(0, 0, 261, 101, 15, 15), FALSE);

  struct { int id; int x, y, w, h; } place[] = {{IDC_PROMPT_TITLE, 5, 5, 250, 21},
                                                 {IDC_PROMPT_MESSAGE, 6, 40, 240, 40},
                                                 {IDOK, 46, 74, 55, 22},
                                                 {IDCANCEL, 163, 74, 55, 22},
                                                 {IDC_PROMPT_CLOSE, 230, 5, 20, 20}};
  for (auto& p : place)
    if (HWND item = ::GetDlgItem(m_hWnd, p.id)) ::MoveWindow(item, p.x, p.y, p.w, p.h, FALSE);
  // The close box lies inside the title's rectangle: keep it on top, so that
  // a click there reaches it rather than the (click-through) title.
  ::SetWindowPos(::GetDlgItem(m_hWnd, IDC_PROMPT_CLOSE), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);

  m_stcTitle.SubclassDlgItem(IDC_PROMPT_TITLE, this);
  m_stcTitle.SetFontBold();
  m_stcTitle.SetAlignLeft();
  m_stcTitle.SetTextColor(RGB(0, 0, 0));
  m_stcMessage.SubclassDlgItem(IDC_PROMPT_MESSAGE, this);
  m_stcMessage.SetWrapCentered();
  m_stcMessage.SetWrapRoom(74 - 4 - 40);  // ends 4 pixels above the buttons
  m_stcTitle.SetWindowText(m_strTitle);
  m_stcMessage.SetWindowText(m_strMessage);
  SkinBoxShown(m_strTitle, m_strMessage);
  // A message longer than the box holds even in the smallest size makes the
  // box taller (its middle grows; a modal box is centred after this), so
  // that no line runs under the buttons.
  m_nGrow = std::max(0, m_stcMessage.WrappedHeight(240) - (74 - 4 - 40));
  if (m_nGrow > 0) {
    SetWindowPos(NULL, 0, 0, 260, 100 + m_nGrow, SWP_NOMOVE | SWP_NOZORDER);
    ::SetWindowRgn(m_hWnd, ::CreateRoundRectRgn(0, 0, 261, 101 + m_nGrow, 15, 15), FALSE);
    m_stcMessage.MoveWindow(6, 40, 240, 40 + m_nGrow, FALSE);
    m_stcMessage.SetWrapRoom(74 - 4 - 40 + m_nGrow);
    m_btnOK.MoveWindow(46, 74 + m_nGrow, 55, 22, FALSE);
    m_btnCancel.MoveWindow(163, 74 + m_nGrow, 55, 22, FALSE);
  }

  const COLORREF red = RGB(255, 0, 0);
  m_btnClose.SetBitmaps(LoadSkinBitmap("skins\\ZelBG\\closeOn.bmp"), red, LoadSkinBitmap("skins\\ZelBG\\close.bmp"),
                        red);
  m_btnOK.SetBitmaps(LoadSkinBitmap("skins\\ZelBG\\Zel_MO.bmp"), red, LoadSkinBitmap("skins\\ZelBG\\Zel_NOM.bmp"), red);
  m_btnCancel.SetBitmaps(LoadSkinBitmap("skins\\ZelBG\\Zel_MO.bmp"), red, LoadSkinBitmap("skins\\ZelBG\\Zel_NOM.bmp"),
                         red);
  for (CImageButton* b : {&m_btnClose, &m_btnOK, &m_btnCancel}) {
    b->SetTransparent(FALSE);
    if (CFont* ui = SkinUiFont()) b->SetFont(ui, TRUE);
  }

  ::ReleaseCapture();
  ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  ::SetForegroundWindow(m_hWnd);

  SetTimer(TIMER_SHOW, 10, NULL);
  if (m_nSeconds > 0) SetTimer(TIMER_COUNTDOWN, 1000, NULL);

  switch (m_nMode) {
    case 0:
      m_btnOK.SetWindowText(SkinText("CTRLS_POPOK"));
      m_btnOK.MoveWindow(100, 74 + m_nGrow, 55, 22);
      m_btnCancel.ShowWindow(SW_HIDE);
      break;
    case 1:
      m_btnOK.SetWindowText(SkinText("CTRLS_POPOK"));
      m_btnCancel.SetWindowText(SkinText("CTRLS_POPCANCEL"));
      break;
    case 2:
      m_btnOK.SetWindowText(SkinText("CTRLS_POPYES"));
      m_btnCancel.SetWindowText(SkinText("CTRLS_POPNO"));
      break;
  }
  return TRUE;
}

void CPromptDlg::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent == TIMER_SHOW) {
    if (m_bShown) {
      KillTimer(TIMER_SHOW);
    } else {
      ShowWindow(SW_SHOWNORMAL);
      UpdateWindow();
      m_bShown = TRUE;
    }
  } else if (nIDEvent == TIMER_COUNTDOWN) {
    if (m_nSeconds > 0) --m_nSeconds;
    if (m_nSeconds == 0) {
      KillTimer(TIMER_COUNTDOWN);
      OnOK();
      return;  // a modeless box is gone by now
    }
  }
  Default();
}

BOOL CPromptDlg::OnEraseBkgnd(CDC* pDC) {
  if (m_nGrow <= 0 || !m_hBackground) return BlitSkinBackground(pDC, m_hBackground);
  // A taller box: the picture's top and bottom as they are, one row of its
  // body (below the title band) stretched over the height it grew.
  const int split = 60;
  HDC mem = ::CreateCompatibleDC(pDC->m_hDC);
  HGDIOBJ old = ::SelectObject(mem, m_hBackground);
  ::BitBlt(pDC->m_hDC, 0, 0, 260, split, mem, 0, 0, SRCCOPY);
  ::StretchBlt(pDC->m_hDC, 0, split, 260, m_nGrow, mem, 0, split, 260, 1, SRCCOPY);
  ::BitBlt(pDC->m_hDC, 0, split + m_nGrow, 260, 100 - split, mem, 0, split, SRCCOPY);
  ::SelectObject(mem, old);
  ::DeleteDC(mem);
  return TRUE;
}

LRESULT CPromptDlg::OnNcHitTest(CPoint point) { return DragByBody(this, point, Default()); }

void CPromptDlg::OnCloseButton() { OnCancel(); }

void CPromptDlg::OnActivate(UINT, CWnd*, BOOL) { Default(); }

void CPromptDlg::OnShowWindow(BOOL bShow, UINT) {
  Default();
  if (bShow) m_bShown = TRUE;
}

void CPromptDlg::Answer(int nResult) {
  m_nResult = nResult;
  ShowWindow(SW_HIDE);
  // The owner may have gone meanwhile: then nothing is posted.
  if (m_hNotifyWnd && ::IsWindow(m_hNotifyWnd))
    ::PostMessage(m_hNotifyWnd, WM_PROMPT_RESULT, (WPARAM)nResult, (LPARAM)m_nNotifyData);
  DestroyWindow();
}

void CPromptDlg::OnOK() {
  if (m_bIsModal)
    CDialog::OnOK();
  else
    Answer(1);
}

void CPromptDlg::OnCancel() {
  if (m_bIsModal)
    CDialog::OnCancel();
  else
    Answer(2);
}

void CPromptDlg::PostNcDestroy() {
  CDialog::PostNcDestroy();
  if (!m_bIsModal) delete this;
}

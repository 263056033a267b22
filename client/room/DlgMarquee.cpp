#include "DlgMarquee.h"
#include "SkinDialog.h"

#include "AppGlobals.h"
#include "RoomResources.h"
#include "SkinWindow.h"

BEGIN_MESSAGE_MAP(CDlgMarquee, CDialog)
ON_COMMAND(IDC_MARQUEE_CLEAR, OnClear)
ON_COMMAND(IDC_MARQUEE_CLOSE, OnClose)
ON_WM_TIMER()
ON_WM_NCHITTEST()
ON_WM_ERASEBKGND()
ON_WM_SHOWWINDOW()
END_MESSAGE_MAP()

CDlgMarquee::CDlgMarquee(CWnd* pParent) : CDialog(IDD_DLG_MARQUEE, pParent) { RegisterRoomResources(); }

CDlgMarquee::~CDlgMarquee() {
  // The buttons own and free the pictures given to them.
  if (m_hBackground) ::DeleteObject(m_hBackground);
}

void CDlgMarquee::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_MARQUEE_EDIT, m_strText);
}

BOOL CDlgMarquee::OnInitDialog() {
  CDialog::OnInitDialog();
  LoadDlgLangText(this, IDD_DLG_MARQUEE);
  if (CWnd* edit = GetDlgItem(IDC_MARQUEE_EDIT)) {
    edit->SendMessage(EM_LIMITTEXT, MARQUEE_MAX_CHARS);
    if (g_fontUI.m_hObject) edit->SetFont(&g_fontUI);
  }
  m_btnSend.SubclassDlgItem(IDOK, this);
  m_btnCancel.SubclassDlgItem(IDCANCEL, this);
  m_btnClose.SubclassDlgItem(IDC_MARQUEE_CLOSE, this);
  m_btnClear.SubclassDlgItem(IDC_MARQUEE_CLEAR, this);
  CImageButton* buttons[4] = {&m_btnSend, &m_btnClear, &m_btnCancel, &m_btnClose};
  if (g_fontUI.m_hObject)
    for (CImageButton* b : buttons) b->SetFont(&g_fontUI);
  m_stcLabel.SubclassDlgItem(IDC_MARQUEE_LABEL, this);
  m_stcTitle.SubclassDlgItem(IDC_MARQUEE_TITLE, this);
  m_stcLabel.SetAlignLeft();
  m_stcLabel.ShowWindow(SW_HIDE);
  m_stcTitle.SetAlignLeft();
  m_stcTitle.SetFontBold();
  m_stcTitle.SetTextColor(RGB(0, 0, 0));
  m_hPics[0] = LoadSkinBitmap("skins\\ZelBG\\closeOn.bmp");
  m_hPics[1] = LoadSkinBitmap("skins\\ZelBG\\close.bmp");
  m_btnClose.SetBitmaps(m_hPics[0], RGB(255, 0, 0), m_hPics[1], RGB(255, 0, 0));
  for (int i = 0; i < 3; ++i) {
    m_hPics[2 + 2 * i] = LoadSkinBitmap("skins\\ZelBG\\Zel_MO.bmp");
    m_hPics[3 + 2 * i] = LoadSkinBitmap("skins\\ZelBG\\Zel_NOM.bmp");
    buttons[i]->SetBitmaps(m_hPics[2 + 2 * i], RGB(255, 0, 0), m_hPics[3 + 2 * i], RGB(255, 0, 0));
  }
  for (CImageButton* b : buttons) b->SetTransparent(FALSE);
  m_hBackground = LoadSkinBitmap("skins\\ZelBG\\Zel_LABG.bmp");
  SetWindowPos(NULL, 0, 0, 344, 106, SWP_NOMOVE | SWP_NOZORDER);
  HRGN rgn = ::CreateRoundRectRgn(0, 0, 345, 107, 15, 15);
  SetWindowRgn(rgn, TRUE);
  struct {
    int id, x, y, w, h;
  } places[] = {{IDC_MARQUEE_TITLE, 11, 6, 162, 21}, {IDC_MARQUEE_LABEL, 17, 33, 164, 21},
                {IDC_MARQUEE_EDIT, 7, 34, 330, 42},  {IDOK, 70, 80, 55, 22},
                {IDC_MARQUEE_CLEAR, 140, 80, 55, 22}, {IDCANCEL, 216, 80, 55, 22},
                {IDC_MARQUEE_CLOSE, 310, 5, 20, 20}};
  for (auto& p : places)
    if (CWnd* w = GetDlgItem(p.id)) w->MoveWindow(p.x, p.y, p.w, p.h);
  SetTimer(MARQUEE_SHOW_TIMER, 10, NULL);
  return TRUE;
}

void CDlgMarquee::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent != MARQUEE_SHOW_TIMER) {
    CDialog::OnTimer(nIDEvent);
    return;
  }
  if (m_bShown) {
    KillTimer(MARQUEE_SHOW_TIMER);
    return;
  }
  ShowWindow(SW_SHOWNORMAL);
  UpdateWindow();
  m_bShown = 1;
}

void CDlgMarquee::OnShowWindow(BOOL bShow, UINT nStatus) {
  CDialog::OnShowWindow(bShow, nStatus);
  if (bShow) m_bShown = 1;
}

void CDlgMarquee::OnOK() {
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDlgMarquee::OnClear() {
  m_strText.Empty();
  UpdateData(FALSE);
  EndDialog(IDOK);
}

void CDlgMarquee::OnCancel() { EndDialog(IDCANCEL); }
void CDlgMarquee::OnClose() { EndDialog(IDCANCEL); }

LRESULT CDlgMarquee::OnNcHitTest(CPoint point) { return DragByBody(this, point, CDialog::OnNcHitTest(point)); }

BOOL CDlgMarquee::OnEraseBkgnd(CDC* pDC) { return BlitSkinBackground(pDC, m_hBackground); }

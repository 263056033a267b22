#include "DlgAbout.h"

#include "ConfSession.h"
#include "LoginResources.h"

BEGIN_MESSAGE_MAP(CDlgAbout, CSkinDialog)
ON_WM_LBUTTONUP()
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CDlgAbout::CDlgAbout() : CSkinDialog(IDD_ABOUTBOX, NULL) { RegisterLoginResources(); }

CWnd* OpenAboutBox() {
  auto* box = new CDlgAbout;
  box->Create(IDD_ABOUTBOX, NULL);
  box->CenterWindow(NULL);
  box->ShowWindow(SW_SHOW);
  box->BringWindowToTop();
  return box;
}

void CDlgAbout::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_ABOUT_TITLE, m_strTitle);
  DDX_Text(pDX, IDC_ABOUT_VERSION, m_strVersion);
}

BOOL CDlgAbout::OnInitDialog() {
  CDialog::OnInitDialog();
  LoadDlgLangText(this, IDD_ABOUTBOX);
  m_stcVersion.SubclassDlgItem(IDC_ABOUT_VERSION, this);
  m_stcVersion.MoveWindow(248, 182, 110, 20, FALSE);
  m_stcVersion.SetAlignLeft();
  m_stcVersion.SetFontBold();
  if (CWnd* t = GetDlgItem(IDC_ABOUT_TITLE)) t->ShowWindow(SW_HIDE);
  m_strTitle = g_szClientTitle;
  m_strVersion = "6.00.00.01";
  UpdateData(FALSE);
  SetBitmapFile("skins\\about_32.bmp");
  return TRUE;
}

void CDlgAbout::OnLButtonUp(UINT, CPoint) {
  ShowWindow(SW_HIDE);
  Default();
}

HBRUSH CDlgAbout::OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor) {
  if (nCtlColor == CTLCOLOR_STATIC) {
    pDC->SetBkMode(TRANSPARENT);
    return (HBRUSH)::GetStockObject(NULL_BRUSH);
  }
  return CSkinDialog::OnCtlColor(pDC, pWnd, nCtlColor);
}

#include "AboutDlg.h"

#include "LangText.h"
#include "PlayerGlobals.h"
#include "ReelResources.h"

BEGIN_MESSAGE_MAP(CAboutDlg, CSkinDialog)
ON_BN_CLICKED(IDC_ABOUT_OK, OnOkButton)
END_MESSAGE_MAP()

CAboutDlg::CAboutDlg(CWnd* pParent) : CSkinDialog(IDD_ABOUT_PLAYER, pParent) { RegisterReelResources(); }

void CAboutDlg::DoDataExchange(CDataExchange* pDX) {
  CSkinDialog::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_ABOUT_TITLE, m_strTitle);
  DDX_Text(pDX, IDC_ABOUT_VERSION, m_strVersion);
  DDX_Control(pDX, IDC_ABOUT_OK, m_btnOK);
}

BOOL CAboutDlg::OnInitDialog() {
  CSkinDialog::OnInitDialog();
  LoadDlgLangTextFrom(g_strPlayerLangFile, m_hWnd, IDD_ABOUT_PLAYER);
  // The title and the version caption stay hidden, as in the template.
  for (int id : {IDC_ABOUT_TITLE, IDC_ABOUT_VERSION_LABEL})
    if (CWnd* w = GetDlgItem(id)) w->ShowWindow(SW_HIDE);
  m_lblVersionCaption.SubclassDlgItem(IDC_ABOUT_VERSION_LABEL, this);
  m_lblVersion.SubclassDlgItem(IDC_ABOUT_VERSION, this);
  m_lblVersionCaption.MoveWindow(164, 182, 80, 20);
  m_lblVersion.MoveWindow(248, 182, 110, 20);
  m_lblVersion.SetAlignLeft();
  m_lblVersionCaption.SetFontBold();
  m_lblVersion.SetFontBold();
  m_btnOK.SetBitmapResource(IDB_OK_ACTIVE, RGB(255, 0, 0), IDB_OK_IDLE, RGB(255, 0, 0));
  if (g_hPlayerFont) m_btnOK.SendMessage(WM_SETFONT, (WPARAM)g_hPlayerFont, FALSE);
  m_strTitle.Empty();
  m_strVersion.Empty();
  UpdateData(FALSE);
  // The picture lies in the program folder, whatever the current folder is.
  SetBitmapFile(g_strPlayerDir + "skins\\about_32.bmp");
  return TRUE;
}

void CAboutDlg::OnOkButton() { PostMessage(WM_CLOSE); }

#include "DlgSettings.h"
#include "SkinDialog.h"

#include "AppGlobals.h"
#include "DeviceResources.h"
#include "DlgDevice.h"
#include "PathCheck.h"
#include "PromptDlg.h"
#include "RoomHost.h"
#include "SkinWindow.h"
#include "shlobj.h"

namespace {

const COLORREF kKey = RGB(255, 0, 0);

// The face is drawn at the button's right and the caption centred on the
// whole button: the button takes its face's size (about its own centre), so
// that the caption lies on the face.
void Faces(CImageButton& b, const char* hover, const char* normal) {
  HBITMAP face = LoadSkinBitmap(normal);
  BITMAP bm = {};
  if (face && b.m_hWnd && ::GetObject(face, sizeof bm, &bm)) {
    CRect rc;
    b.GetWindowRect(rc);
    b.GetParent()->ScreenToClient(rc);
    CPoint c = rc.CenterPoint();
    b.MoveWindow(c.x - bm.bmWidth / 2, c.y - bm.bmHeight / 2, bm.bmWidth, bm.bmHeight, FALSE);
  }
  b.SetBitmaps(LoadSkinBitmap(hover), kKey, face, kKey);
}

void SetTabText(CTabCtrl& tab, int nItem, const CString& text) {
  if (!tab.m_hWnd || nItem >= tab.GetItemCount()) return;
  TCITEM item = {};
  item.mask = TCIF_TEXT;
  item.pszText = (LPTSTR)(LPCTSTR)text;
  tab.SetItem(nItem, &item);
}

}  // namespace

// ---- CDlgAVSetting ------------------------------------------------------------------------------

CDlgAVSetting::CDlgAVSetting(CWnd* pParent) : CDialog(IDD_DLG_AVSETTING, pParent) {}

CDlgAVSetting::~CDlgAVSetting() = default;

BOOL CDlgAVSetting::CreatePanel(CWnd* pParent) {
  RegisterDeviceResources();
  return CDialog::Create(IDD_DLG_AVSETTING, pParent);
}

void CDlgAVSetting::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_SET_DEFAULTS, m_btnDefaults);
  DDX_Control(pDX, IDC_SET_APPLY, m_btnApply);
  DDX_Control(pDX, IDCANCEL, m_btnCancel);
  DDX_Control(pDX, IDC_SET_TAB, m_tab);
}

BOOL CDlgAVSetting::OnInitDialog() {
  CDialog::OnInitDialog();
  Faces(m_btnApply, "skins\\ZelBG\\Zel_NV.bmp", "skins\\ZelBG\\Zel_NMV.bmp");
  Faces(m_btnCancel, "skins\\ZelBG\\Zel_NV.bmp", "skins\\ZelBG\\Zel_NMV.bmp");
  Faces(m_btnDefaults, "skins\\ZelBG\\Zel_CIK.bmp", "skins\\ZelBG\\Zel_ML.bmp");
  m_btnApply.SetTransparent(FALSE);
  m_btnCancel.SetTransparent(FALSE);
  SetButtonTexts();
  return TRUE;
}

void CDlgAVSetting::SetButtonTexts() {
  m_btnApply.SetWindowText(LoadLangText("CTRLS_APPLY"));
  m_btnCancel.SetWindowText(LoadLangText("CTRLS_POPCANCEL"));
  m_btnDefaults.SetWindowText(LoadLangText("CTRLS_DS"));
}

void CDlgAVSetting::AddPage(CWnd* pPage, LPCTSTR lpszText) {
  if (m_tab.m_hWnd) m_tab.AddPage(pPage, lpszText ? lpszText : "");
}

void CDlgAVSetting::UpdateCaption() {
  if (!m_hWnd) return;
  CString caption = LoadLangText("CTRLS_MENU_OPTION");
  auto* page = dynamic_cast<CDlgDevice*>(DevicePage());
  const CString whose = page ? page->RemoteUserName() : CString();
  if (!whose.IsEmpty()) caption += " - " + whose;
  SetWindowText(caption);
}

void CDlgAVSetting::ReloadTexts() {
  if (!m_hWnd) return;
  SetButtonTexts();
  UpdateCaption();
  SetTabText(m_tab, 0, LoadLangText("CTRL_IDD151_2034"));
  SetTabText(m_tab, 1, LoadLangText("CTRL_IDD151_2035"));
}

BOOL CDlgAVSetting::OnCommand(WPARAM wParam, LPARAM lParam) {
  UINT id = LOWORD(wParam);
  // Only the buttons' own clicks: a page that does not handle 1092 hands it
  // back up through the tab control, which must not post it again.
  if ((id == IDC_SET_APPLY && lParam != (LPARAM)m_btnApply.m_hWnd) ||
      (id == IDC_SET_DEFAULTS && lParam != (LPARAM)m_btnDefaults.m_hWnd))
    return TRUE;
  if (id == IDC_SET_APPLY) {
    if (CWnd* page = DevicePage()) page->PostMessage(WM_COMMAND, IDC_DEVICE_APPLY, 0);
    ShowWindow(SW_HIDE);
    return TRUE;
  }
  if (id == IDC_SET_DEFAULTS) {
    if (CWnd* page = DevicePage()) page->PostMessage(WM_COMMAND, IDC_DEVICE_DEFAULTS, 0);
    return TRUE;
  }
  return CDialog::OnCommand(wParam, lParam);
}

// ---- CDlgSysSetting -----------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDlgSysSetting, CDialog)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CDlgSysSetting::CDlgSysSetting(CWnd* pParent) : CDialog(IDD_DLG_SYSSETTING, pParent) {}

CDlgSysSetting::~CDlgSysSetting() { delete m_pOption; }

BOOL CDlgSysSetting::CreatePanel(CWnd* pParent) {
  RegisterDeviceResources();
  return CDialog::Create(IDD_DLG_SYSSETTING, pParent);
}

void CDlgSysSetting::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_SET_SYSCANCEL, m_btnCancel);
  DDX_Control(pDX, IDC_SET_APPLY, m_btnOK);
  DDX_Control(pDX, IDC_SET_TAB, m_tab);
}

BOOL CDlgSysSetting::OnInitDialog() {
  CDialog::OnInitDialog();
  Faces(m_btnOK, "skins\\ZelBG\\Zel_NV.bmp", "skins\\ZelBG\\Zel_NMV.bmp");
  Faces(m_btnCancel, "skins\\ZelBG\\Zel_NV.bmp", "skins\\ZelBG\\Zel_NMV.bmp");
  if (!m_pOption) {
    m_pOption = new CDlgOption(&m_tab);
    m_pOption->Create(IDD_DLG_OPTION, &m_tab);
    m_pOption->ShowWindow(SW_HIDE);
    m_tab.AddPage(m_pOption, "test");
  }
  m_btnOK.Invalidate();
  m_btnCancel.Invalidate();
  ReloadTexts();
  return TRUE;
}

void CDlgSysSetting::ReloadTexts() {
  if (!m_hWnd) return;
  m_btnOK.SetWindowText(LoadLangText("CTRL_IDD272_1"));
  m_btnCancel.SetWindowText(LoadLangText("CTRL_IDD272_2"));
  SetWindowText(LoadLangText("CTRLS_MENU_RP"));
  SetTabText(m_tab, 0, LoadLangText("CTRLS_RecodrPath"));
  if (m_pOption && m_pOption->m_hWnd) LoadDlgLangText(m_pOption, IDD_DLG_OPTION);
}

BOOL CDlgSysSetting::OnCommand(WPARAM wParam, LPARAM lParam) {
  UINT id = LOWORD(wParam);
  if (id == IDC_SET_APPLY) {
    if (m_pOption && m_pOption->m_hWnd) m_pOption->PostMessage(WM_COMMAND, IDOK, 0);
    ShowWindow(SW_HIDE);
    return TRUE;
  }
  if (id == IDC_SET_SYSCANCEL) {
    OnCancel();
    return TRUE;
  }
  return CDialog::OnCommand(wParam, lParam);
}

void CDlgSysSetting::OnDestroy() {
  if (m_pOption) {
    if (m_pOption->m_hWnd) m_pOption->DestroyWindow();
    delete m_pOption;
    m_pOption = nullptr;
  }
  CDialog::OnDestroy();
}

// ---- CDlgOption ---------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDlgOption, CDialog)
ON_WM_TIMER()
ON_WM_SHOWWINDOW()
ON_WM_CTLCOLOR()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CDlgOption::CDlgOption(CWnd* pParent) : CDialog(IDD_DLG_OPTION, pParent) {
  m_hLabelBrush = (HBRUSH)::GetStockObject(NULL_BRUSH);
}

CDlgOption::~CDlgOption() = default;

void CDlgOption::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDCANCEL, m_btnCancel);
  DDX_Control(pDX, IDOK, m_btnOK);
  DDX_Control(pDX, IDC_OPT_CLOSE, m_btnClose);
  DDX_Control(pDX, IDC_OPT_BROWSERECORD, m_btnBrowseRecord);
  DDX_Control(pDX, IDC_OPT_BROWSERECEIVE, m_btnBrowseReceive);
  DDX_Text(pDX, IDC_OPT_RECORDPATH, m_strRecordPath);
  DDX_Text(pDX, IDC_OPT_RECEIVEPATH, m_strReceivePath);
  DDX_Text(pDX, IDC_OPT_INTERVAL, m_nInterval);
  DDV_MinMaxUInt(pDX, m_nInterval, 5, 500);
  DDX_Check(pDX, IDC_OPT_USELVCYCLE, m_bUseLVCycle);
  DDX_Text(pDX, IDC_OPT_REENTRY, m_strReentry);
  DDX_Check(pDX, IDC_OPT_AUTOCHAT, m_bAutoChat);
  DDX_Check(pDX, IDC_OPT_FREEVIEW, m_bFreeView);
  DDX_Check(pDX, IDC_OPT_AUTORECORD, m_bAutoRecord);
  DDX_Check(pDX, IDC_OPT_DRAGVIDEO, m_bDragVideo);
}

BOOL CDlgOption::OnInitDialog() {
  CDialog::OnInitDialog();
  LoadDlgLangText(this, IDD_DLG_OPTION);
  const int labels[6] = {1109, 1162, 1158, 1180, 1163, 1117};
  for (int i = 0; i < 6; ++i) m_labels[i].SubclassDlgItem(labels[i], this);
  m_labels[5].ShowWindow(SW_HIDE);
  m_labels[5].SetFontBold();
  Faces(m_btnClose, "skins\\ZelBG\\closeOn.bmp", "skins\\ZelBG\\close.bmp");
  for (CImageButton* b : {&m_btnOK, &m_btnCancel, &m_btnBrowseRecord, &m_btnBrowseReceive})
    Faces(*b, "skins\\ZelBG\\Zel_MO.bmp", "skins\\ZelBG\\Zel_NOM.bmp");
  for (CImageButton* b : {&m_btnCancel, &m_btnOK, &m_btnClose, &m_btnBrowseRecord, &m_btnBrowseReceive}) {
    b->SetTransparent(FALSE);
    if (g_fontUI.GetSafeHandle()) b->SetFont(&g_fontUI);
  }
  if (g_fontUI.GetSafeHandle())
    for (int id : {IDC_OPT_RECORDPATH, IDC_OPT_RECEIVEPATH}) GetDlgItem(id)->SetFont(&g_fontUI);
  for (int id : {(int)IDOK, (int)IDCANCEL, (int)IDC_OPT_CLOSE}) GetDlgItem(id)->ShowWindow(SW_HIDE);
  m_strIniPath = ProgramDrivePath() + "Velmora.ini";
  m_strRecordPath = g_strRecordPath;
  m_strReceivePath = g_strReceivePath;
  m_nInterval = (UINT)g_nCycleInterval;
  m_bUseLVCycle = g_bUseLVCycle;
  SetTimer(101, 10, nullptr);
  UpdateData(FALSE);
  return TRUE;
}

void CDlgOption::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent != 101) {
    CDialog::OnTimer(nIDEvent);
    return;
  }
  if (!m_bShown) {
    ShowWindow(SW_SHOWNORMAL);
    Invalidate();
    m_bShown = TRUE;
  } else {
    KillTimer(101);
  }
}

void CDlgOption::OnShowWindow(BOOL bShow, UINT nStatus) {
  CDialog::OnShowWindow(bShow, nStatus);
  if (bShow) m_bShown = TRUE;
}

HBRUSH CDlgOption::OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor) {
  if (pWnd && pWnd->GetDlgCtrlID() == IDC_OPT_USELVCYCLE) {
    pDC->SetBkMode(TRANSPARENT);
    return m_hLabelBrush;
  }
  return CDialog::OnCtlColor(pDC, pWnd, nCtlColor);
}

BOOL CDlgOption::OnEraseBkgnd(CDC* pDC) {
  CRect rc;
  GetClientRect(&rc);
  return BlitSkinBackground(pDC, m_hBackground, rc.Size());  // no picture: nothing erased
}

BOOL CDlgOption::ChooseFolder(CString& strPath) {
  char name[MAX_PATH] = "";
  BROWSEINFO bi = {};
  bi.hwndOwner = m_hWnd;
  bi.pszDisplayName = name;
  bi.lpszTitle = "Select a directory";
  bi.ulFlags = BIF_RETURNONLYFSDIRS;
  LPITEMIDLIST pidl = ::SHBrowseForFolder(&bi);
  if (!pidl) return FALSE;
  char path[MAX_PATH] = "";
  BOOL ok = ::SHGetPathFromIDList(pidl, path);
  ::ILFree(pidl);
  if (!ok || !path[0]) return FALSE;
  strPath = path;
  return TRUE;
}

BOOL CDlgOption::OnCommand(WPARAM wParam, LPARAM lParam) {
  UINT id = LOWORD(wParam);
  if (id == IDC_OPT_BROWSERECORD || id == IDC_OPT_BROWSERECEIVE) {
    CString path;
    if (ChooseFolder(path)) {
      (id == IDC_OPT_BROWSERECORD ? m_strRecordPath : m_strReceivePath) = path;
      SetDlgItemText(id == IDC_OPT_BROWSERECORD ? IDC_OPT_RECORDPATH : IDC_OPT_RECEIVEPATH, path);
    }
    return TRUE;
  }
  if (id == IDC_OPT_USELVCYCLE) {
    m_bUseLVCycle = IsDlgButtonChecked(IDC_OPT_USELVCYCLE) ? 1 : 0;
    return TRUE;
  }
  if (id == IDC_OPT_CLOSE) {
    OnCancel();
    return TRUE;
  }
  return CDialog::OnCommand(wParam, lParam);
}

// A changed folder is tested with the path check and made, owner-only, when
// missing. The process's current folder stays as it is: it is shared by every
// thread, and a relative path opened meanwhile elsewhere must not land in the
// new folder.
BOOL CDlgOption::PrepareFolder(const CString& strPath) {
  if (IsValidPath(strPath) || CreateOwnerFolder(strPath)) return TRUE;
  CPromptDlg prompt(LoadLangText("CTRLS_Zel"), LoadLangText("CTRLS_MES46"), 0, 0, this);
  prompt.DoModal();
  return FALSE;
}

void CDlgOption::OnOK() {
  if (!UpdateData(TRUE)) return;  // the interval's range message was shown
  if (m_strRecordPath != g_strRecordPath) {
    if (!PrepareFolder(m_strRecordPath)) return;
    ::WritePrivateProfileString("ClientInfo", "recordpath", m_strRecordPath, m_strIniPath);
    g_strRecordPath = m_strRecordPath;
  }
  if (m_strReceivePath != g_strReceivePath) {
    if (!PrepareFolder(m_strReceivePath)) return;
    ::WritePrivateProfileString("ClientInfo", "receivepath", m_strReceivePath, m_strIniPath);
    g_strReceivePath = m_strReceivePath;
  }
  CString interval;
  interval.Format("%u", m_nInterval);
  ::WritePrivateProfileString("ClientInfo", "CycleLVInterval", interval, m_strIniPath);
  g_nCycleInterval = (int)m_nInterval;
  IRoomHost* host = GetRoomHost();
  if (host) host->SetCycleInterval((int)m_nInterval * 1000);
  if ((BYTE)m_bUseLVCycle != g_bUseLVCycle) {
    ::WritePrivateProfileString("ClientInfo", "UseLVCycle", m_bUseLVCycle ? "1" : "0", m_strIniPath);
    g_bUseLVCycle = (BYTE)m_bUseLVCycle;
    // Checked: the rotation includes the local user's own videos.
    if (host) host->SetCycleEnabled(m_bUseLVCycle ? 0 : 1);
  }
}

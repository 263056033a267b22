#include "DlgSelectUser.h"
#include "SkinDialog.h"
#include "SkinWindow.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "AppGlobals.h"
#include "DebugLog.h"
#include "DlgFileTransfer.h"
#include "FileTransNames.h"
#include "PromptDlg.h"
#include "SharingHost.h"
#include "FileResources.h"
#include "afxdlgs.h"
#include "platform_internal.h"

namespace {

void Prompt(CWnd* parent, const char* key) {
  CPromptDlg prompt(LoadLangText("CTRLS_Zel"), LoadLangText(key), 0, 0, parent);
  prompt.DoModal();
}

// Size of the file; FALSE when it cannot be opened.
BOOL FileSize(const char* path, DWORD& size) {
  HANDLE h = ::CreateFile(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return FALSE;
  size = ::GetFileSize(h, nullptr);
  ::CloseHandle(h);
  return size != INVALID_FILE_SIZE;
}

}  // namespace

BEGIN_MESSAGE_MAP(CDlgSelectUser, CDialog)
ON_BN_CLICKED(IDC_SU_SELECTALL, OnSelectAll)
ON_BN_CLICKED(IDC_SU_CANCEL, OnCloseBox)
ON_BN_CLICKED(IDC_SU_CLOSE, OnCloseBox)
ON_WM_TIMER()
ON_WM_ERASEBKGND()
ON_WM_NCHITTEST()
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CDlgSelectUser::CDlgSelectUser(ISharingHost* pHost, CWnd* pParent) : CDialog(IDD_SELECT_USER, pParent), m_pHost(pHost) {
  RegisterFileResources();
}

CDlgSelectUser::~CDlgSelectUser() {
  FreeItems();
  if (m_hBackground) ::DeleteObject(m_hBackground);
}

void CDlgSelectUser::FreeItems() {
  for (Row* r : m_rows) delete r;
  m_rows.clear();
  if (m_list.m_hWnd)
    for (int i = 0; i < m_list.GetItemCount(); ++i) m_list.SetItemData(i, 0);
}

void CDlgSelectUser::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_SU_LIST, m_list);
  DDX_Control(pDX, IDOK, m_btnOK);
  DDX_Control(pDX, IDC_SU_CANCEL, m_btnCancel);
  DDX_Control(pDX, IDC_SU_CLOSE, m_btnClose);
  DDX_Control(pDX, IDC_SU_SELECTALL, m_chkAll);
  DDX_Check(pDX, IDC_SU_SELECTALL, m_bSelectAll);
}

BOOL CDlgSelectUser::OnInitDialog() {
  CDialog::OnInitDialog();
  m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_CHECKBOXES);
  SetWindowPos(nullptr, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER);
  SetWindowRgn(::CreateRoundRectRgn(0, 0, 301, 201, 15, 15), TRUE);
  m_btnClose.MoveWindow(270, 5, 20, 20);
  m_stcTitle.SubclassDlgItem(IDC_SU_TITLE, this);
  m_stcTitle.SetFontBold();
  m_stcTitle.SetAlignLeft();
  m_stcTitle.SetTextColor(RGB(0, 0, 0));
  m_stcTitle.MoveWindow(10, 7, 150, 20);
  m_list.MoveWindow(6, 35, 288, 120);
  m_chkAll.MoveWindow(8, 153, 80, 18);
  m_btnOK.MoveWindow(100, 174, 55, 22);
  m_btnCancel.MoveWindow(168, 174, 55, 22);
  CRect rc;
  m_list.GetClientRect(&rc);
  m_list.InsertColumn(0, velmora::AcpLiteral("用户"), LVCFMT_LEFT, rc.Width());
  m_stcTitle.SetWindowText(LoadLangText("CTRLS_FSTITLE"));
  m_chkAll.SetWindowText(LoadLangText("CTRLS_SELECTALL"));
  if (g_fontUI.m_hObject) m_chkAll.SetFont(&g_fontUI);
  m_btnOK.SetWindowText(LoadLangText("CTRLS_POPOK"));
  m_btnCancel.SetWindowText(LoadLangText("CTRLS_POPCANCEL"));
  m_btnClose.SetBitmaps(LoadSkinBitmap("skins\\ZelBG\\closeOn.bmp"), RGB(255, 0, 0),
                        LoadSkinBitmap("skins\\ZelBG\\close.bmp"), RGB(255, 0, 0));
  for (CImageButton* b : {&m_btnOK, &m_btnCancel})
    b->SetBitmaps(LoadSkinBitmap("skins\\ZelBG\\Zel_MO.bmp"), RGB(255, 0, 0),
                  LoadSkinBitmap("skins\\ZelBG\\Zel_NOM.bmp"), RGB(255, 0, 0));
  for (CImageButton* b : {&m_btnOK, &m_btnCancel, &m_btnClose}) b->SetTransparent(TRUE);
  m_hBackground = LoadSkinBitmap("skins\\ZelBG\\Zel_T.bmp");

  // Everyone but the local user, by name in descending byte order.
  IConfUserList* users = m_pHost ? m_pHost->GetUserList() : nullptr;
  const WORD me = m_pHost ? m_pHost->GetMyUserID() : 0;
  std::vector<ST_USER_INFO> all;
  if (users) {
    users->Lock();
    int n = users->GetUserCount();
    if (n > 0) {
      all.resize(size_t(n));
      n = users->GetUsers(all.data(), n);
      all.resize(size_t(std::max(n, 0)));
    }
    users->Unlock();
  }
  for (const ST_USER_INFO& u : all) {
    if (u.wUserID == me) continue;
    Row* r = new Row{u.wUserID, {}};
    memcpy(r->szName, u.szUserName, strnlen(u.szUserName, sizeof r->szName - 1));
    m_rows.push_back(r);
  }
  std::stable_sort(m_rows.begin(), m_rows.end(),
                   [](const Row* a, const Row* b) { return strcmp(b->szName, a->szName) < 0; });
  for (size_t i = 0; i < m_rows.size(); ++i) {
    int row = m_list.InsertItem(int(i), m_rows[i]->szName);
    m_list.SetItemData(row, DWORD_PTR(m_rows[i]));
  }
  SetTimer(101, 10, nullptr);
  return TRUE;
}

BOOL CDlgSelectUser::IsRowChecked(int nRow) { return (m_list.GetItemState(nRow, LVIS_STATEIMAGEMASK) >> 12) == 2; }

void CDlgSelectUser::CheckRow(int nRow, BOOL bCheck) {
  m_list.SetItemState(nRow, INDEXTOSTATEIMAGEMASK(bCheck ? 2 : 1), LVIS_STATEIMAGEMASK);
}

void CDlgSelectUser::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent != 101) return CDialog::OnTimer(nIDEvent);
  if (m_bShown) {
    KillTimer(101);
    return;
  }
  m_bShown = TRUE;
  ShowWindow(SW_SHOWNORMAL);
  RedrawWindow();
}

void CDlgSelectUser::OnSelectAll() {
  m_bSelectAll = !m_bSelectAll;
  m_chkAll.SetCheck(m_bSelectAll ? BST_CHECKED : BST_UNCHECKED);
  if (m_bSelectAll)
    for (int i = 0; i < m_list.GetItemCount(); ++i) CheckRow(i, TRUE);
}

void CDlgSelectUser::OnOK() {
  const int count = m_list.GetItemCount();
  bool some = false, all = count > 0;
  for (int i = 0; i < count; ++i) {
    const bool on = IsRowChecked(i);
    some |= on;
    all &= on;
  }
  if (!some) {
    Prompt(AfxGetMainWnd() ? AfxGetMainWnd() : this, "CTRLS_MES78");
    return;
  }
  char file[2048] = {};
  CFileDialog dlg(TRUE, nullptr, nullptr,
                  OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, nullptr, this);
  dlg.m_ofn.lpstrFile = file;
  dlg.m_ofn.nMaxFile = sizeof file;
  if (dlg.DoModal() == IDOK) {
    const std::string path = file;
    DWORD size = 0;
    if (path.size() > 258) {
      // The send row keeps the whole path; a longer one is not sent.
      Prompt(this, "CTRLS_MES84");
      return;
    }
    if (!FileSize(path.c_str(), size)) {
      WriteLog("CDlgSelectUser: the chosen file cannot be read\n");
      Prompt(this, "CTRLS_MES84");
      return;
    }
    const size_t slash = path.find_last_of("\\/");
    const std::string name =
        ShortenName(slash == std::string::npos ? path : path.substr(slash + 1), FILE_OFFER_NAME_MAX);
    snprintf(m_szTransID, sizeof m_szTransID, "%s", NewTransferID().c_str());
    if (all && m_pHost) m_pHost->SendFileOffer(0, m_szTransID, name.c_str(), size, 0);
    auto* owner = dynamic_cast<CDlgFileTransfer*>(GetParent());
    for (int i = 0; i < count; ++i) {
      Row* r = (Row*)m_list.GetItemData(i);
      if (!IsRowChecked(i) || !r) continue;
      if (!all && m_pHost) m_pHost->SendFileOffer(r->wUserID, m_szTransID, name.c_str(), size, 0);
      ST_FILE_TRANS_ITEM item;
      memset(&item, 0, sizeof item);
      memcpy(item.szPeer, r->szName, sizeof item.szPeer);
      memcpy(item.szID, m_szTransID, sizeof item.szID);
      memcpy(item.szFile, path.c_str(), path.size());
      item.dwSize = size;
      item.bState = 1;
      item.wPeerID = r->wUserID;
      if (owner) owner->AddSendItem(item);
    }
  }
  FreeItems();
  EndDialog(IDOK);
}

void CDlgSelectUser::OnCancel() { OnCloseBox(); }

void CDlgSelectUser::OnCloseBox() {
  FreeItems();
  EndDialog(IDCANCEL);
}

BOOL CDlgSelectUser::OnEraseBkgnd(CDC* pDC) {
  CRect rc;
  GetClientRect(&rc);
  pDC->FillSolidRect(&rc, RGB(236, 241, 248));
  BlitSkinBackground(pDC, m_hBackground);
  return TRUE;
}

LRESULT CDlgSelectUser::OnNcHitTest(CPoint point) { return DragByBody(this, point, CDialog::OnNcHitTest(point)); }

HBRUSH CDlgSelectUser::OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor) {
  if (nCtlColor == CTLCOLOR_STATIC) {
    pDC->SetBkMode(TRANSPARENT);
    return (HBRUSH)::GetStockObject(NULL_BRUSH);
  }
  return CDialog::OnCtlColor(pDC, pWnd, nCtlColor);
}

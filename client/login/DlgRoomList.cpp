#include "DlgRoomList.h"

#include "LoginResources.h"
#include "LoginRoad.h"
#include "OrvApp.h"
#include "SkinWindow.h"
#include "commctrl.h"

BEGIN_MESSAGE_MAP(CDlgRoomList, CSkinDialog)
ON_BN_CLICKED(IDC_ROOM_BACK, OnBack)
ON_BN_CLICKED(IDC_ROOM_NEXT, OnNext)
ON_NOTIFY(NM_DBLCLK, IDC_ROOM_LIST, OnDblClkList)
ON_BN_CLICKED(IDC_ROOM_CLOSE, OnCloseButton)
ON_WM_NCHITTEST()
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CDlgRoomList::CDlgRoomList(CWnd* pParent)
    : CSkinDialog(IDD_ROOMLIST, pParent), m_nResult(RESULT_CANCEL), m_pList(NULL), m_nCount(0), m_dwConfID(0) {
  RegisterLoginResources();
  InitCommonControls();
}

CDlgRoomList::~CDlgRoomList() {
  delete[] m_pList;
  m_pList = NULL;
}

void CDlgRoomList::FreeList() {
  // An empty list is still an allocation of its own.
  delete[] m_pList;
  m_pList = NULL;
  m_nCount = 0;
}

void CDlgRoomList::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_ROOM_CLOSE, m_btnClose);
  DDX_Control(pDX, IDC_ROOM_LIST, m_list);
}

BOOL CDlgRoomList::OnInitDialog() {
  CDialog::OnInitDialog();
  LOGFONT lf = {};
  if (g_fontUI.m_hObject) g_fontUI.GetLogFont(&lf);
  lf.lfHeight = 15;
  m_fontList.CreateFontIndirect(&lf);
  LoadDlgLangText(this, IDD_ROOMLIST);

  struct {
    int id, x, y, w, h;
  } layout[] = {{IDC_ROOM_TITLE, 30, 10, 222, 21}, {IDC_ROOM_LIST, 4, 80, 516, 233}, {IDC_ROOM_BACK, 294, 316, 55, 22},
                {IDC_ROOM_NEXT, 360, 316, 55, 22}, {IDCANCEL, 425, 316, 55, 22},     {IDC_ROOM_CLOSE, 490, 7, 20, 19}};
  for (auto& l : layout)
    if (CWnd* w = GetDlgItem(l.id)) w->MoveWindow(l.x, l.y, l.w, l.h, FALSE);

  m_stcTitle.SubclassDlgItem(IDC_ROOM_TITLE, this);
  m_stcTitle.SetFontBold();
  m_stcTitle.SetAlignLeft();
  m_stcTitle.SetTextColor(0);
  m_list.SetFont(&m_fontList);
  m_list.FitRowsToHeight();  // the last row is never cut

  m_btnBack.SubclassDlgItem(IDC_ROOM_BACK, this);
  m_btnNext.SubclassDlgItem(IDC_ROOM_NEXT, this);
  m_btnCancel.SubclassDlgItem(IDCANCEL, this);
  const COLORREF red = RGB(255, 0, 0);
  m_btnClose.SetBitmaps(LoadSkinBitmap("skins\\ZelBG\\closeOn.bmp"), red, LoadSkinBitmap("skins\\ZelBG\\close.bmp"),
                        red);
  m_btnClose.SetTransparent(FALSE);  // the close box on the title, as the prompt box draws it
  for (CImageButton* b : {&m_btnBack, &m_btnNext, &m_btnCancel}) {
    if (g_fontUI.m_hObject) b->SetFont(&g_fontUI);
    b->SetBitmaps(LoadSkinBitmap("skins\\ZelBG\\Zel_NCF.bmp"), red, LoadSkinBitmap("skins\\ZelBG\\Zel_MF.bmp"), red);
    b->SetTransparent(FALSE);
  }
  m_btnNext.SetWindowText(LoadLangText("CTRLS_NEXT"));
  m_btnCancel.SetWindowText(LoadLangText("CTRLS_POPCANCEL"));
  m_btnBack.SetWindowText(LoadLangText("CTRLS_BACK"));

  m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
  m_list.InsertColumn(0, LoadLangText("CTRLS_CONFNAME"), LVCFMT_CENTER, 312);
  m_list.InsertColumn(1, LoadLangText("CTRLS_MAX"), LVCFMT_CENTER, 100);
  m_list.InsertColumn(2, LoadLangText("CTRLS_ONLINE"), LVCFMT_CENTER, 100);
  for (int i = 0; i < m_nCount && m_pList; ++i) {
    const ST_CONF_LIST_ITEM& e = m_pList[i];
    char name[sizeof e.szConfName + 1] = {};
    memcpy(name, e.szConfName, sizeof e.szConfName);
    int row = m_list.InsertItem(i, name);
    CString v;
    v.Format("%d", e.wMaxUser);
    m_list.SetItemText(row, 1, v);
    v.Format("%d", e.wCurCount);
    m_list.SetItemText(row, 2, v);
    m_list.SetItemData(row, e.ConfID);
  }
  if (m_list.GetItemCount() > 0) m_list.SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);

  SetBitmapFile("skins\\ZelBG\\Zel_CG.bmp");
  return TRUE;
}

void CDlgRoomList::OnCancel() {
  m_nResult = RESULT_CANCEL;
  CDialog::OnCancel();
}

void CDlgRoomList::OnBack() {
  m_nResult = RESULT_BACK;
  OnOK();
}

DWORD CDlgRoomList::TakeSelection() {
  int row = m_list.GetNextItem(-1, LVNI_SELECTED);
  if (row < 0) {
    ShowRoadPrompt(LoadLangText("CTRLS_MES1"));
    return 0;
  }
  m_dwConfID = DWORD(m_list.GetItemData(row));
  m_nResult = RESULT_NEXT;
  return m_dwConfID;
}

void CDlgRoomList::OnNext() {
  if (m_list.GetNextItem(-1, LVNI_SELECTED) < 0) {
    TakeSelection();
    return;
  }
  TakeSelection();
  OnOK();
}

void CDlgRoomList::OnDblClkList(NMHDR*, LRESULT* pResult) {
  OnNext();
  *pResult = 0;
}

LRESULT CDlgRoomList::OnNcHitTest(CPoint point) { return DragByBody(this, point, CSkinDialog::OnNcHitTest(point)); }

HBRUSH CDlgRoomList::OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor) {
  if (nCtlColor == CTLCOLOR_STATIC) {
    pDC->SetTextColor(0);
    pDC->SetBkMode(TRANSPARENT);
    return (HBRUSH)::GetStockObject(NULL_BRUSH);
  }
  return CSkinDialog::OnCtlColor(pDC, pWnd, nCtlColor);
}

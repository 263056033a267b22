#include "DlgDocShare.h"

#include "AppGlobals.h"
#include "PromptDlg.h"
#include "DocumentResources.h"
#include "SkinWindow.h"
#include "commdlg.h"

namespace {

BOOL RealBrowse(HWND owner, const char* filters, char* path, int size) {
  OPENFILENAME ofn = {};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = filters;
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = path;
  ofn.nMaxFile = DWORD(size);
  ofn.lpstrTitle = "Open File...";
  ofn.lpstrDefExt = "*";
  ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_READONLY;
  return GetOpenFileName(&ofn);
}

CDlgDocShare::BrowseFn s_browse = RealBrowse;

const char* const kShareFilters[] = {
    "All Share Files",
    ("*.doc; *.ppt; *.bmp; *.jpg; *.xls; *.pdf; *.rtf; *.txt; *.htm; *.html; *.jpeg; *.ico; *.emf; *.cur; *.wmf; "
     "*.gif; *.gwb"),  // one entry in two pieces
    "Picture Filles(*.bmp; *.jpg; *.gif; *.gwb)",
    "*.bmp; *.jpg; *.gif; *.gwb",
    "Picture Others(*.wmf; *.ico; *.emf; *.cur)",
    "*.ico; *.emf; *.cur; *.wmf",
    "Office Files(*.doc; *.ppt; *.xls)",
    "*.doc; *.ppt; *.xls",
    "Text Files(*.htm; *.html; *.txt; *.rtf; *.pdf)",
    "*.txt; *.htm; *.html; *.rtf; *.pdf",
    "All Files(*.*)",
    "*.*",
};
const char* const kAllFilters[] = {
    "All Files(*.*)",
    "*.*",
    "All Supported Files",
    ("*.doc;*.ppt;*.xls;*.txt;*.bmp;*.gif;*.jpg;*.jpeg;*.avi;*.mpg;*.mpeg;*.mp3;*.wmv;*.wma;*.asf;*.rm;*.ram;*.mov;"
     "*.qt;*.swf;*.dwg"),  // one entry in two pieces
    "Office Files(*.doc,*.ppt,*.xls,*.txt)",
    "*.doc;*.ppt;*.xls;*.txt",
    "Picture Files(*.bmp,*.gif,*.jpg,*.jpeg)",
    "*.bmp;*.gif;*.jpg;*.jpeg",
    "Media Files(*.avi,*.mpg,*.mpeg,*.mp3,*.wmv,*.wma,*.asf,*.rm,*.ram,*.mov,*.qt)",
    "*.avi;*.mpg;*.mpeg;*.mp3;*.wmv;*.wma;*.asf;*.rm;*.ram;*.mov;*.qt",
    "Flash Files(*.swf)",
    "*.swf",
    "AutoCAD Files(*.dwg)",
    "*.dwg",
};

}  // namespace

std::string CDlgDocShare::Filters(BOOL bShareFiles) {
  std::string block;
  if (bShareFiles)
    for (const char* s : kShareFilters) block.append(s).push_back('\0');
  else
    for (const char* s : kAllFilters) block.append(s).push_back('\0');
  block.push_back('\0');
  return block;
}

void CDlgDocShare::SetBrowseForTest(BrowseFn browse) { s_browse = browse ? browse : RealBrowse; }

BEGIN_MESSAGE_MAP(CDlgDocShare, CDialog)
ON_BN_CLICKED(IDC_DS_BROWSE, OnBrowse)
ON_BN_CLICKED(IDC_DS_OPENHERE, OnCheck)
ON_BN_CLICKED(IDC_DS_SAVE, OnCheck)
ON_BN_CLICKED(IDC_DS_OK, OnOK)
ON_BN_CLICKED(IDC_DS_CANCEL, OnCancel)
ON_BN_CLICKED(IDC_DS_CLOSE, OnCancel)
ON_WM_TIMER()
ON_WM_ERASEBKGND()
ON_WM_CTLCOLOR()
ON_WM_NCHITTEST()
END_MESSAGE_MAP()

CDlgDocShare::CDlgDocShare(int nRight, CWnd* pParent) : CDialog(IDD_DOC_SHARE, pParent), m_nRight(nRight) {
  RegisterDocumentResources();
}

void CDlgDocShare::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Check(pDX, IDC_DS_OPENHERE, m_bOpenHere);
  DDX_Check(pDX, IDC_DS_SAVE, m_bSaveToServer);
  DDX_Text(pDX, IDC_DS_PATH, m_strPath);
}

BOOL CDlgDocShare::OnInitDialog() {
  CDialog::OnInitDialog();
  LoadDlgLangText(this, IDD_DOC_SHARE);
  SetWindowPos(nullptr, 0, 0, 343, 126, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  HRGN rgn = ::CreateRoundRectRgn(0, 0, 344, 127, 15, 15);
  SetWindowRgn(rgn, FALSE);
  struct Place {
    int id, x, y, w, h;
  } places[] = {
      {IDC_DS_TITLE, 11, 11, 125, 21}, {IDC_DS_GROUP, 11, 38, 320, 53},  {IDC_DS_LABEL, 15, 59, 60, 18},
      {IDC_DS_PATH, 75, 55, 190, 18},  {IDC_DS_BROWSE, 270, 52, 55, 22}, {IDC_DS_OPENHERE, 25, 90, 150, 18},
      {IDC_DS_SAVE, 180, 90, 150, 18}, {IDC_DS_OK, 120, 99, 55, 22},     {IDC_DS_CANCEL, 188, 99, 55, 22},
      {IDC_DS_CLOSE, 308, 5, 20, 20},
  };
  for (const Place& p : places)
    if (CWnd* w = GetDlgItem(p.id)) w->SetWindowPos(nullptr, p.x, p.y, p.w, p.h, SWP_NOZORDER | SWP_NOACTIVATE);
  for (int id : {IDC_DS_OPENHERE, IDC_DS_SAVE})
    if (CWnd* w = GetDlgItem(id)) w->ShowWindow(SW_HIDE);
  LOGFONT lf = {};
  lf.lfHeight = -12;
  lf.lfWeight = FW_BOLD;
  strcpy(lf.lfFaceName, "宋体");
  m_titleFont.CreateFontIndirect(&lf);
  if (CWnd* t = GetDlgItem(IDC_DS_TITLE)) t->SetFont(&m_titleFont);
  m_group.Attach(IDC_DS_GROUP, this);
  m_hBack = HBITMAP(::LoadImage(nullptr, "skins\\ZelBG\\Zel_DT.bmp", IMAGE_BITMAP, 0, 0,
                                LR_CREATEDIBSECTION | LR_DEFAULTSIZE | LR_LOADFROMFILE));
  UpdateData(TRUE);
  for (int id = IDC_DS_LABEL; id <= IDC_DS_SAVE; ++id)
    if (CWnd* w = GetDlgItem(id)) w->EnableWindow(TRUE);
  m_bOpenHere = m_nRight == 1;
  if (CWnd* w = GetDlgItem(IDC_DS_OPENHERE)) w->EnableWindow(m_nRight == 1);
  UpdateData(FALSE);
  ReleaseCapture();
  SetTimer(DS_TIMER_SHOW, 10, nullptr);
  return TRUE;
}

void CDlgDocShare::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent != DS_TIMER_SHOW) return CDialog::OnTimer(nIDEvent);
  if (!m_bShown) {
    m_bShown = TRUE;
    ShowWindow(SW_SHOWNORMAL);
    Invalidate();
  } else {
    KillTimer(DS_TIMER_SHOW);
  }
}

void CDlgDocShare::OnBrowse() {
  char path[2048] = {};
  std::string filters = Filters(m_bFilterChoice);
  if (!s_browse(m_hWnd, filters.c_str(), path, int(sizeof path))) return;
  UpdateData(TRUE);
  m_strPath = path;
  UpdateData(FALSE);
}

void CDlgDocShare::OnCheck() {
  UpdateData(TRUE);
  if (m_nRight == 1) {
    if (!m_bSaveToServer) m_bOpenHere = TRUE;
  } else {
    m_bSaveToServer = TRUE;
  }
  UpdateData(FALSE);
}

void CDlgDocShare::OnOK() {
  UpdateData(TRUE);
  if (m_strPath.IsEmpty()) {
    RunPromptBox(LoadLangText("CTRLS_Zel"), LoadLangText("CTRLS_WBOPENFILE"), 0, 0, AfxGetMainWnd());
    return;
  }
  // A path that names no file (a typo, or relative to another folder than
  // the program's) is told here, while it can still be mended.
  const DWORD attributes = ::GetFileAttributesA(m_strPath);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    CString format = LoadLangText("CTRLS_SHAREFILEMISSING"), text;
    if (FormatTakes(format, "s"))
      text.Format(format, (LPCSTR)m_strPath);
    else
      text = format;
    RunPromptBox(LoadLangText("CTRLS_Zel"), text, 0, 0, AfxGetMainWnd());
    return;
  }
  EndDialog(IDOK);
}

BOOL CDlgDocShare::OnEraseBkgnd(CDC* pDC) {
  CRect rc;
  GetClientRect(&rc);
  pDC->FillSolidRect(&rc, RGB(228, 240, 250));
  BlitSkinBackground(pDC, m_hBack);
  return TRUE;
}

HBRUSH CDlgDocShare::OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor) {
  const int id = pWnd ? pWnd->GetDlgCtrlID() : 0;
  if (id == IDC_DS_OPENHERE || id == IDC_DS_SAVE || id == IDC_DS_LABEL || id == IDC_DS_TITLE || id == IDC_DS_GROUP) {
    pDC->SetBkMode(TRANSPARENT);
    return HBRUSH(::GetStockObject(NULL_BRUSH));
  }
  return CDialog::OnCtlColor(pDC, pWnd, nCtlColor);
}

LRESULT CDlgDocShare::OnNcHitTest(CPoint point) { return DragByBody(this, point, HTNOWHERE); }

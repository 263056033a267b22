#include "DlgRecordList.h"

#include "AppGlobals.h"
#include "DebugLog.h"
#include "PromptDlg.h"
#include "SkinDialog.h"
#include "SkinScrollBarFrame.h"
#include "SkinWindow.h"
#include "platform_internal.h"
#include "restable.h"
#include "velprocess.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

const DLGITEMDEF kItems[] = {
    {"Button", "播放", IDOK, BS_PUSHBUTTON | WS_TABSTOP, 0, 107, 183, 37, 15},
    {"Button", "取消", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 0, 113, 211, 37, 15},
    {"ListBox", "", IDC_RECORD_LIST_BOX, LBS_SORT | LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP, 0, 5, 27, 148,
     152},
    {"Button", "", IDC_RECORD_LIST_CLOSE, BS_PUSHBUTTON, 0, 138, 3, 13, 13},
    {"Static", "会议录像", IDC_RECORD_LIST_TITLE, SS_LEFT, 0, 7, 7, 69, 14},
};
const DLGDEF kDialog = {WS_POPUP | DS_SETFONT | DS_CENTER,     0,      0, 0, 157, 200, "", "宋体", 9, kItems,
                        int(sizeof kItems / sizeof kItems[0]), nullptr};

void RegisterRecordListResources() {
  static ResourceTable table;
  static const bool done = [] {
    table.Dialog(IDD_RECORD_LIST, kDialog);
    return true;
  }();
  (void)done;
}

// The player runs on by itself; its end is collected when it comes.
bool StartProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  velproc::Process p;
  if (!p.Start(argv, nullptr, &env)) return false;
  p.Detach();
  return true;
}

// The player's main window with its frame (848 x 740), and some room around it.
constexpr SIZE kPlayerDesktop = {880, 780};

CDlgRecordList::Launcher g_launch = &StartProcess;

// The folder of the running program file, links resolved; "" when unknown.
std::string ExeFolder() {
  std::error_code error;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : exe.parent_path().string();
}

}  // namespace

void CDlgRecordList::SetLauncher(Launcher launch) { g_launch = launch ? launch : &StartProcess; }

std::vector<std::string> CDlgRecordList::PlayerScreen(const RECT& opener, SIZE desktop, const char* openerPos,
                                                      const char* ownSize, const char* ownPos) {
  if ((ownSize && *ownSize) || (ownPos && *ownPos) || desktop.cx <= 0 || desktop.cy <= 0) return {};
  int ox = 0, oy = 0;
  char tail = 0;
  if (!openerPos || sscanf(openerPos, "%d,%d%c", &ox, &oy, &tail) != 2 || std::abs(ox) > 16384 || std::abs(oy) > 16384)
    ox = oy = 0;
  const int w = std::min<int>(kPlayerDesktop.cx, desktop.cx), h = std::min<int>(kPlayerDesktop.cy, desktop.cy);
  const int cx = (opener.left + opener.right) / 2, cy = (opener.top + opener.bottom) / 2;
  const int x = std::clamp(cx - w / 2, 0, int(desktop.cx) - w), y = std::clamp(cy - h / 2, 0, int(desktop.cy) - h);
  return {"VELMORA_REELVIEW_SCREEN=" + std::to_string(w) + "x" + std::to_string(h),
          "VELMORA_REELVIEW_SCREEN_POS=" + std::to_string(ox + x) + "," + std::to_string(oy + y)};
}

std::string CDlgRecordList::FindPlayer(const std::string& programFolder, const std::string& exeFolder) {
  for (const std::string& folder : {programFolder, exeFolder}) {
    if (folder.empty()) continue;
    const std::string path = folder + "/reelview";
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return {};
}

BEGIN_MESSAGE_MAP(CDlgRecordList, CDialog)
ON_COMMAND(IDC_RECORD_LIST_CLOSE, OnCloseButton)
ON_LBN_DBLCLK(IDC_RECORD_LIST_BOX, OnListDblClk)
ON_WM_ERASEBKGND()
ON_WM_NCHITTEST()
ON_WM_TIMER()
ON_WM_SHOWWINDOW()
END_MESSAGE_MAP()

CDlgRecordList::CDlgRecordList(CWnd* pParent) : CDialog(IDD_RECORD_LIST, pParent) { RegisterRecordListResources(); }

CDlgRecordList::~CDlgRecordList() {
  if (m_hBackground) ::DeleteObject(m_hBackground);
  if (m_hListSkin) ::DeleteObject(m_hListSkin);
}

void CDlgRecordList::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_RECORD_LIST_BOX, m_list);
  DDX_Control(pDX, IDOK, m_btnPlay);
  DDX_Control(pDX, IDCANCEL, m_btnCancel);
  DDX_Control(pDX, IDC_RECORD_LIST_CLOSE, m_btnClose);
}

std::vector<CString> CDlgRecordList::ListRecords(const CString& folder) {
  std::vector<CString> names;
  CFileFind finder;
  BOOL more = finder.FindFile(folder + "\\*.zelv");
  while (more) {
    more = finder.FindNextFile();
    if (finder.IsDots() || finder.IsDirectory()) continue;
    // Only regular files: a pipe or a device named like a record is no record.
    struct stat st;
    const std::string path = velmora::MapPath(finder.GetFilePath());
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    names.push_back(finder.GetFileName());
  }
  finder.Close();
  return names;
}

BOOL CDlgRecordList::OnInitDialog() {
  CDialog::OnInitDialog();
  LoadDlgLangText(this, IDD_RECORD_LIST);
  for (const CString& name : ListRecords(g_strRecordPath)) m_list.AddString(name);
  m_hListSkin = LoadSkinBitmap("skins\\ZelBG\\Zel_BAR.bmp");
  if (m_hListSkin) AttachSkinScrollBars(&m_list, m_hListSkin);
  m_stcTitle.SubclassDlgItem(IDC_RECORD_LIST_TITLE, this);
  m_stcTitle.SetFontBold();
  m_stcTitle.SetAlignLeft();
  m_stcTitle.SetTextColor(RGB(0, 0, 0));
  m_btnClose.SetBitmaps(LoadSkinBitmap("skins\\ZelBG\\closeOn.bmp"), RGB(255, 0, 0),
                        LoadSkinBitmap("skins\\ZelBG\\close.bmp"), RGB(255, 0, 0));
  for (CImageButton* b : {&m_btnPlay, &m_btnCancel})
    b->SetBitmaps(LoadSkinBitmap("skins\\ZelBG\\Zel_MO.bmp"), RGB(255, 0, 0),
                  LoadSkinBitmap("skins\\ZelBG\\Zel_NOM.bmp"), RGB(255, 0, 0));
  for (CImageButton* b : {&m_btnClose, &m_btnPlay, &m_btnCancel}) {
    b->SetTransparent(TRUE);
    if (g_fontUI.m_hObject) b->SetFont(&g_fontUI);
  }
  m_hBackground = LoadSkinBitmap("skins\\ZelBG\\ZelSelect.bmp");
  SetWindowPos(nullptr, 0, 0, 236, 300, SWP_NOMOVE | SWP_NOZORDER);
  SetWindowRgn(::CreateRoundRectRgn(0, 0, 237, 301, 15, 15), TRUE);
  static const struct {
    int id, x, y, w, h;
  } places[] = {
      {IDC_RECORD_LIST_TITLE, 11, 11, 103, 21},
      {IDC_RECORD_LIST_BOX, 7, 40, 222, 229},
      {IDOK, 160, 274, 55, 22},
      {IDCANCEL, 170, 316, 55, 22},
      {IDC_RECORD_LIST_CLOSE, 207, 5, 20, 20},
  };
  for (const auto& p : places)
    if (CWnd* w = GetDlgItem(p.id)) w->MoveWindow(p.x, p.y, p.w, p.h, TRUE);
  // The cancel button lies outside the window; the template hides it.
  if (CWnd* cancel = GetDlgItem(IDCANCEL)) cancel->ShowWindow(SW_HIDE);
  SetTimer(RECORD_LIST_SHOW_TIMER, 10, nullptr);
  return TRUE;
}

void CDlgRecordList::OnOK() {
  const int sel = m_list.GetCurSel();
  if (sel < 0) return;
  CString name;
  m_list.GetText(sel, name);
  m_strPlayCommand.Format("\"%s\\%s\"", (LPCSTR)g_strRecordPath, (LPCSTR)name);
  // The player is started by its full path with the record as one
  // argument, no shell: a name cannot add to the command. A command that
  // would not fit the 260 characters the player's line allows is not run.
  CString line;
  line.Format("reelview.exe %s", (LPCSTR)m_strPlayCommand);
  if (line.GetLength() < MAX_PATH) {
    const std::string program = FindPlayer(velmora::ProgramFolder(), ExeFolder());
    const CString record = g_strRecordPath + "\\" + name;
    // The player's desktop goes over the program's window rather than over
    // the whole program.
    CWnd* opener = GetParent() ? GetParent()->GetTopLevelParent() : AfxGetMainWnd();
    CRect place(0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN));
    if (opener && opener->m_hWnd && opener->m_hWnd != m_hWnd) opener->GetWindowRect(&place);
    const std::vector<std::string> env =
        PlayerScreen(place, SIZE{::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)},
                     velmora::ScreenSetting("VELMORA_SCREEN_POS"), getenv("VELMORA_REELVIEW_SCREEN"),
                     getenv("VELMORA_REELVIEW_SCREEN_POS"));
    if (program.empty() || !g_launch({program, velmora::MapPath(record)}, env)) {
      WriteLog("CDlgRecordList: the player was not started\n");
      CPromptDlg prompt(LoadLangText("CTRLS_Zel"), LoadLangText("CTRLS_PLAYERNOTSTARTED"), 0, 0, this);
      prompt.DoModal();
    }
  } else {
    WriteLog("CDlgRecordList: the record's path is too long to be played\n");
  }
  CDialog::OnOK();
}

void CDlgRecordList::OnListDblClk() { OnOK(); }

void CDlgRecordList::OnCloseButton() { OnCancel(); }

BOOL CDlgRecordList::OnEraseBkgnd(CDC* pDC) {
  BlitSkinBackground(pDC, m_hBackground);
  return TRUE;
}

LRESULT CDlgRecordList::OnNcHitTest(CPoint point) { return DragByBody(this, point, CDialog::OnNcHitTest(point)); }

void CDlgRecordList::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent == RECORD_LIST_SHOW_TIMER) {
    if (m_bShown) {
      KillTimer(RECORD_LIST_SHOW_TIMER);
    } else {
      ShowWindow(SW_SHOWNORMAL);
      UpdateWindow();
      m_bShown = TRUE;
    }
  }
  CDialog::OnTimer(nIDEvent);
}

void CDlgRecordList::OnShowWindow(BOOL bShow, UINT nStatus) {
  CDialog::OnShowWindow(bShow, nStatus);
  if (bShow) m_bShown = TRUE;
}

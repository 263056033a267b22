#include "UpdateDlg.h"

#include "InstallerSign.h"
#include "LangText.h"
#include "SkinWindow.h"
#include "dMessageBox.h"
#include "parcelnet.h"
#include "platform_internal.h"
#include "restable.h"
#include "velprocess.h"
#include "winsta.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

CString g_strUpdateFolder;
CString g_strUpdateIni;
CString g_strUpdateLangFile;
CFont g_fontUpdate;
const char kBuiltVersion[] = VELMORA_BUILT_VERSION;

CString UpdateText(const char* key) { return LoadLangTextFrom(g_strUpdateLangFile, key).c_str(); }

std::string UpdateLocalPath(const CString& winPath) {
  std::string s = (const char*)winPath;
  for (char& c : s)
    if (c == '\\') c = '/';
  if (s.size() >= 2 && s[1] == ':') s.erase(0, 2);
  return s;
}

CString ChooseUpdateLanguage(const CString& wanted) {
  char name[256] = {};
  if (!wanted.IsEmpty())
    strncpy(name, wanted, sizeof name - 1);
  else
    GetPrivateProfileString("ClientInfo", "Language", "English", name, sizeof name, g_strUpdateIni);
  g_strUpdateLangFile.Empty();
  CFileFind finder;
  BOOL more = finder.FindFile(g_strUpdateFolder + "Lng\\*.ini");
  while (more) {
    more = finder.FindNextFile();
    if (finder.IsDots() || finder.IsDirectory()) continue;
    char lang[256] = {};
    GetPrivateProfileString("ClientInfo", "Language", "", lang, sizeof lang, finder.GetFilePath());
    if (!strcmp(lang, name)) {
      g_strUpdateLangFile = finder.GetFilePath();
      break;
    }
  }
  finder.Close();
  WritePrivateProfileString("ClientInfo", "Language", name, g_strUpdateIni);
  return name;
}

void MakeUpdateFont() {
  if (g_fontUpdate.m_hObject) return;
  LOGFONT lf = {};
  if (::SystemParametersInfo(SPI_GETICONTITLELOGFONT, sizeof lf, &lf, 0)) {
    if (lf.lfHeight < 0)
      lf.lfHeight--;
    else if (lf.lfHeight > 0)
      lf.lfHeight++;
  } else {
    lf = LOGFONT{};
    lf.lfHeight = -11;
    lf.lfCharSet = 1;
    strcpy(lf.lfFaceName, "System");
  }
  g_fontUpdate.CreateFontIndirect(&lf);
}

namespace {

const DLGITEMDEF kUpdateItems[] = {
    {PROGRESS_CLASS, nullptr, IDC_UPDATE_PROGRESS, 0, 0, 7, 44, 177, 9},
    {"Static", "正在更新系统,请稍候", IDC_UPDATE_STATUS, SS_LEFT, 0, 7, 25, 155, 13},
    {"Static", "0%", IDC_UPDATE_PERCENT, SS_LEFT, 0, 191, 44, 20, 13},
    {"Static", "", IDC_UPDATE_DOTS, SS_LEFT, 0, 165, 25, 30, 13},
    {"Button", "取消", IDC_UPDATE_CANCEL, BS_OWNERDRAW | WS_TABSTOP, 0, 175, 62, 40, 14},
    {"Static", "Velmora", IDC_UPDATE_TITLE, SS_LEFT, 0, 6, 4, 66, 13},
    {"Button", "", IDC_UPDATE_CLOSE, BS_OWNERDRAW, 0, 204, 3, 13, 13},
    {"Button", "确 认", IDC_UPDATE_OK, BS_OWNERDRAW | WS_TABSTOP, 0, 130, 62, 40, 14},
};
const DLGDEF kUpdateDialog = {
    WS_POPUP | WS_SYSMENU | DS_SETFONT | DS_CENTER,    0,      0, 0, 220, 80, "Velmora", "宋体", 9, kUpdateItems,
    int(sizeof kUpdateItems / sizeof kUpdateItems[0]), nullptr};

const DLGITEMDEF kEndItems[] = {
    {"Static", "Upgrade Successful!", IDC_UPDATE_STATUS, SS_CENTER, 0, 7, 25, 206, 13},
    {"Button", "确 定", IDC_UPDATE_OK, BS_OWNERDRAW | WS_TABSTOP, 0, 175, 62, 40, 14},
};
const DLGDEF kEndDialog = {
    WS_POPUP | WS_SYSMENU | DS_SETFONT | DS_CENTER, 0,      0, 0, 220, 80, "Velmora", "宋体", 9, kEndItems,
    int(sizeof kEndItems / sizeof kEndItems[0]),    nullptr};

const DLGITEMDEF kAboutItems[] = {
    {"Static", nullptr, -1, SS_ICON, 0, 11, 17, 20, 20},
    {"Static", "Velmora update", -1, SS_LEFT | SS_NOPREFIX, 0, 40, 10, 119, 8},
    {"Static", "Version 1.0", -1, SS_LEFT, 0, 40, 25, 119, 8},
    {"Button", "OK", IDOK, BS_DEFPUSHBUTTON | WS_GROUP, 0, 178, 7, 50, 14},
};
const DLGDEF kAboutDialog = {DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT,
                             0,
                             0,
                             0,
                             235,
                             55,
                             "About update",
                             "MS Sans Serif",
                             8,
                             kAboutItems,
                             int(sizeof kAboutItems / sizeof kAboutItems[0]),
                             nullptr};

// No person can see the screen (headless for want of a graphical session).
bool NobodyAtTheScreen() {
  USEROBJECTFLAGS flags{};
  if (!GetUserObjectInformation(GetProcessWindowStation(), UOI_FLAGS, &flags, sizeof flags, nullptr)) return false;
  return !(flags.dwFlags & WSF_VISIBLE);
}

class RealSystem final : public IUpdateSystem {
 public:
  int RecFile(const UpdateCommandLine& cmd, const char* localPath) override {
    const char* files[1] = {localPath};
    return Ftp_RecFile(cmd.dwConfID, reinterpret_cast<const char*>(&cmd.fileId), cmd.dwPassword, files, cmd.szServer,
                       cmd.wPort, 1, 0, 0);
  }
  int RecvStatus(int task, int* index, int* percent, int* done) override {
    return Ftp_GetRecvStatus(task, index, percent, done);
  }
  void StopRec(int task) override { Ftp_StopRec(task); }
  bool StartInstaller(const std::vector<std::string>& argv) override { return m_process.Start(argv); }
  bool InstallerEnded() override { return !m_process.IsOpen() || m_process.Wait(10); }
  int Message(CWnd* owner, const CString& text, const CString& caption, UINT type) override {
    // Nobody could answer a box on a headless screen: its text goes to
    // standard error and the answer is no (or OK, where that is all).
    if (NobodyAtTheScreen()) {
      fprintf(stderr, "update: %s\n", velmora::AcpToUtf8((LPCSTR)text).c_str());
      fflush(stderr);
      return (type & MB_TYPEMASK) == MB_OK ? IDOK : (type & MB_TYPEMASK) == MB_YESNO ? IDNO : IDCANCEL;
    }
    return ShowUpdateMessage(owner, text, caption, type);
  }

 private:
  velproc::Process m_process;
};

bool CopySlot(char* slot, size_t size, const char* text) {
  if (!text || strlen(text) >= size) return false;
  strcpy(slot, text);
  return true;
}

bool ParseNumber(const char* text, unsigned long long max, unsigned long long* out) {
  if (!text || !*text || text[0] == '-') return false;
  char* end = nullptr;
  errno = 0;
  unsigned long long v = strtoull(text, &end, 10);
  if (*end || errno || v > max) return false;
  *out = v;
  return true;
}

// A 32-bit value in decimal, as the client writes it: signed or unsigned.
bool Parse32(const char* text, DWORD* out) {
  unsigned long long v = 0;
  if (text && text[0] == '-') {
    if (!ParseNumber(text + 1, 0x80000000ull, &v)) return false;
    *out = DWORD(0u - DWORD(v));
    return true;
  }
  if (!ParseNumber(text, 0xFFFFFFFFull, &v)) return false;
  *out = DWORD(v);
  return true;
}

void DrawIconCentred(CWnd* wnd, HICON icon) {
  CPaintDC dc(wnd);
  CRect rc;
  wnd->GetClientRect(&rc);
  dc.DrawIcon((rc.Width() - ::GetSystemMetrics(SM_CXICON) + 1) / 2,
              (rc.Height() - ::GetSystemMetrics(SM_CYICON) + 1) / 2, icon);
}

void AddAboutItem(CWnd* wnd) {
  if (HMENU menu = ::GetSystemMenu(wnd->m_hWnd, FALSE)) {
    CString about;
    about.LoadString(IDS_UPDATE_ABOUT);
    ::AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
    ::AppendMenu(menu, MF_STRING, IDM_UPDATE_ABOUT, about);
  }
}

void Shape(CWnd* wnd) {
  wnd->SetWindowPos(nullptr, 0, 0, 330, 120, SWP_NOMOVE | SWP_NOZORDER);
  wnd->SetWindowRgn(::CreateRoundRectRgn(0, 0, 331, 121, 15, 15), TRUE);
}

}  // namespace

std::unique_ptr<IUpdateSystem> MakeUpdateSystem() { return std::make_unique<RealSystem>(); }

void RegisterUpdateResources() {
  static ResourceTable table;
  static const bool done = [] {
    table.Dialog(IDD_UPDATE_ABOUT, kAboutDialog)
        .String(IDS_UPDATE_ABOUT, "&About update...")
        .Dialog(IDD_UPDATE_DIALOG, kUpdateDialog)
        .Dialog(IDD_UPDATE_END, kEndDialog)
        .IconFile(IDR_UPDATE_ICON, "skins\\res\\128.ico")
        .BitmapFile(IDB_UPDATE_BACK, "skins\\update\\129.bmp")
        .BitmapFile(IDB_UPDATE_CLOSE, "skins\\update\\130.bmp")
        .BitmapFile(IDB_UPDATE_CLOSE_HOT, "skins\\update\\131.bmp")
        .BitmapFile(IDB_UPDATE_BUTTON, "skins\\update\\132.bmp")
        .BitmapFile(IDB_UPDATE_BUTTON_HOT, "skins\\update\\133.bmp");
    return true;
  }();
  (void)done;
}

int ShowUpdateMessage(CWnd* owner, CString text, CString caption, UINT type) {
  static CdMessageBox* box = nullptr;
  delete box;
  box = new CdMessageBox(owner, text, caption, type);
  box->SetButtonText(IDOK, UpdateText("CTRLS_POPOK"));
  box->SetButtonText(IDCANCEL, UpdateText("CTRLS_POPCANCEL"));
  box->SetButtonText(IDYES, UpdateText("CTRLS_POPYES"));
  box->SetButtonText(IDNO, UpdateText("CTRLS_POPNO"));
  int r = box->DoModal();
  delete box;
  box = nullptr;
  return r;
}

namespace {
BOOL ParseRest(int argc, char** argv, const char* pwArg, FILE* passwordInput, UpdateCommandLine* out);
}

BOOL ParseUpdateCommandLine(int argc, char** argv, FILE* passwordInput, UpdateCommandLine* out) {
  *out = UpdateCommandLine{};
  if (!argv) return FALSE;
  // The password's own copy is wiped at once, whatever follows.
  char pwArg[32] = {};
  bool pwFits = true;
  if (argc > 4) {
    pwFits = strlen(argv[4]) < sizeof pwArg;
    if (pwFits) strcpy(pwArg, argv[4]);
    memset(argv[4], 0, strlen(argv[4]));
  }
  BOOL ok = pwFits && ParseRest(argc, argv, pwArg, passwordInput, out);
  memset(pwArg, 0, sizeof pwArg);
  if (!ok) *out = UpdateCommandLine{};
  return ok;
}

namespace {
BOOL ParseRest(int argc, char** argv, const char* pwArg, FILE* passwordInput, UpdateCommandLine* out) {
  // The program path and at least five values.
  if (argc < 6) return FALSE;
  unsigned long long v = 0;
  if (!CopySlot(out->szServer, sizeof out->szServer, argv[1]) || !out->szServer[0]) return FALSE;
  if (!ParseNumber(argv[2], 0xFFFF, &v)) return FALSE;
  out->wPort = WORD(v);
  if (!Parse32(argv[3], &out->dwConfID)) return FALSE;
  // The file password: "-" means one line on the standard input, so that
  // it never shows in the process list.
  char line[32] = {};
  const char* pwText = pwArg;
  if (!strcmp(pwArg, "-")) {
    if (!passwordInput || !fgets(line, sizeof line, passwordInput)) return FALSE;
    line[strcspn(line, "\r\n")] = 0;
    pwText = line;
  }
  bool pwOk = Parse32(pwText, &out->dwPassword);
  memset(line, 0, sizeof line);
  if (!pwOk) return FALSE;
  if (!CopySlot(out->szPath, sizeof out->szPath, argv[5]) || !out->szPath[0]) return FALSE;
  if (argc > 6 && strlen(argv[6]) == 36) {
    char braced[40];
    snprintf(braced, sizeof braced, "%s", argv[6]);
    if (::UuidFromStringA(reinterpret_cast<RPC_CSTR>(braced), &out->fileId) != RPC_S_OK) out->fileId = GUID{};
  }
  if (argc > 7) out->nFlag = atoi(argv[7]);
  return TRUE;
}

}  // namespace

BOOL InstallerPathAllowed(const char* path, const CString& folder) {
  const std::string local = UpdateLocalPath(path);
  const size_t slash = local.rfind('/');
  if (slash == std::string::npos || slash + 1 >= local.size()) return FALSE;
  const std::string name = local.substr(slash + 1);
  if (name == "." || name == "..") return FALSE;
  char dirReal[PATH_MAX] = {}, folderReal[PATH_MAX] = {};
  if (!realpath(local.substr(0, slash + 1).c_str(), dirReal) || !realpath(UpdateLocalPath(folder).c_str(), folderReal))
    return FALSE;
  return strcmp(dirReal, folderReal) == 0;
}

// ---- dialog 102 -------------------------------------------------------------

BEGIN_MESSAGE_MAP(CUpdateDlg, CDialog)
ON_WM_TIMER()
ON_WM_DESTROY()
ON_WM_SYSCOMMAND()
ON_WM_NCHITTEST()
ON_WM_ERASEBKGND()
ON_WM_PAINT()
ON_MESSAGE(WM_QUERYDRAGICON, OnQueryDragIcon)
ON_BN_CLICKED(IDC_UPDATE_CANCEL, OnCancelButton)
ON_BN_CLICKED(IDC_UPDATE_CLOSE, OnCancelButton)
ON_BN_CLICKED(IDC_UPDATE_OK, OnOkButton)
END_MESSAGE_MAP()

CUpdateDlg::CUpdateDlg(IUpdateSystem* pSystem, const UpdateCommandLine& cmd, CWnd* pParent)
    : CDialog(IDD_UPDATE_DIALOG, pParent), m_cmd(cmd), m_pSystem(pSystem) {
  RegisterUpdateResources();
  m_hIcon = ::LoadIcon(AfxGetInstanceHandle(), MAKEINTRESOURCE(IDR_UPDATE_ICON));
  m_strLocalPath = UpdateLocalPath(m_cmd.szPath);
  char key[256] = {};
  GetPrivateProfileString("Update", "TrustedKey", "", key, sizeof key, g_strUpdateIni);
  m_strTrustedKey = key;
  char version[64] = {};
  GetPrivateProfileString("ClientInfo", "clientversion", "", version, sizeof version, g_strUpdateIni);
  // Settings without a version still stand for a program of a known build.
  m_strRunningVersion = version[0] ? version : kBuiltVersion;
}

void CUpdateDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_UPDATE_PROGRESS, m_progress);
  DDX_Control(pDX, IDC_UPDATE_TITLE, m_title);
  DDX_Control(pDX, IDC_UPDATE_STATUS, m_status);
  DDX_Control(pDX, IDC_UPDATE_PERCENT, m_percent);
  DDX_Control(pDX, IDC_UPDATE_CANCEL, m_btnCancel);
  DDX_Control(pDX, IDC_UPDATE_CLOSE, m_btnClose);
  DDX_Control(pDX, IDC_UPDATE_OK, m_btnOK);
}

BOOL CUpdateDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  ModifyStyle(WS_CAPTION, 0);
  LoadDlgLangTextFrom(g_strUpdateLangFile, m_hWnd, IDD_UPDATE_DIALOG);
  m_status.GetWindowText(m_strStatus);
  AddAboutItem(this);
  SetIcon(m_hIcon, TRUE);
  SetIcon(m_hIcon, FALSE);
  for (int id : {IDC_UPDATE_OK, IDC_UPDATE_DOTS, IDC_UPDATE_CLOSE})
    if (CWnd* w = GetDlgItem(id)) w->ShowWindow(SW_HIDE);

  m_progress.SetRange(0, 100);
  m_progress.SetStep(1);
  m_progress.SetPos(0);
  if (m_cmd.nFlag == 1) m_btnCancel.ShowWindow(SW_HIDE);

  // A file left at the path would be resumed into: it goes first.
  ::unlink(m_strLocalPath.c_str());
  m_nTask = m_pSystem->RecFile(m_cmd, m_cmd.szPath);
  if (m_nTask != 0) {
    SetTimer(UPDATE_TIMER_DOWNLOAD, 100, nullptr);
    SetTimer(UPDATE_TIMER_DOTS, 1000, nullptr);
  }
  ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetForegroundWindow();
  SetTimer(UPDATE_TIMER_FRONT, 10, nullptr);

  MakeUpdateFont();
  for (CTransparentStatic* s : {&m_title, &m_status, &m_percent}) {
    s->SetFont(&g_fontUpdate);
    s->SetAlignLeft();
  }
  LOGFONT lf = {};
  if (g_fontUpdate.m_hObject && g_fontUpdate.GetLogFont(&lf)) {
    lf.lfHeight += lf.lfHeight < 0 ? -2 : 2;
    lf.lfWeight = FW_BOLD;
    if (m_fontTitle.CreateFontIndirect(&lf)) m_title.SetFont(&m_fontTitle);
  }
  m_title.SetTextColor(RGB(0, 0, 0));
  m_btnClose.SetBitmapResource(IDB_UPDATE_CLOSE_HOT, RGB(255, 0, 0), IDB_UPDATE_CLOSE, RGB(255, 0, 0));
  m_btnCancel.SetBitmapResource(IDB_UPDATE_BUTTON_HOT, RGB(255, 0, 0), IDB_UPDATE_BUTTON, RGB(255, 0, 0));
  m_btnOK.SetBitmapResource(IDB_UPDATE_BUTTON_HOT, RGB(255, 0, 0), IDB_UPDATE_BUTTON, RGB(255, 0, 0));
  for (CImageButton* b : {&m_btnClose, &m_btnCancel, &m_btnOK}) {
    b->SetTransparent(TRUE);
    b->SetFont(&g_fontUpdate);
  }
  m_hBackground = (HBITMAP)::LoadImage(AfxGetInstanceHandle(), MAKEINTRESOURCE(IDB_UPDATE_BACK), IMAGE_BITMAP, 0, 0, 0);

  Shape(this);
  const struct {
    int id, x, y, w, h;
  } places[] = {{IDC_UPDATE_TITLE, 9, 6, 100, 21},      {IDC_UPDATE_STATUS, 11, 38, 233, 21},
                {IDC_UPDATE_PROGRESS, 11, 66, 266, 15}, {IDC_UPDATE_PERCENT, 287, 66, 40, 21},
                {IDC_UPDATE_CANCEL, 263, 94, 60, 22},   {IDC_UPDATE_CLOSE, 306, 5, 20, 20}};
  for (const auto& p : places)
    if (CWnd* w = GetDlgItem(p.id)) w->MoveWindow(p.x, p.y, p.w, p.h);
  return TRUE;
}

void CUpdateDlg::SetPercent(int percent) {
  m_nShownPercent = percent;
  CString text;
  text.Format("%d%%", percent);
  m_percent.SetWindowText(text);
  m_progress.SetPos(percent);
}

void CUpdateDlg::StopTask() {
  if (m_nTask) m_pSystem->StopRec(m_nTask);
  m_nTask = 0;
}

void CUpdateDlg::PostQuit() {
  m_bQuitPosted = TRUE;
  ::PostMessage(m_hWnd, WM_QUIT, 0, 0);
}

void CUpdateDlg::Fail(const char* key) {
  m_bFailed = TRUE;
  m_pSystem->Message(this, UpdateText(key), UpdateText("CTRLS_ORV"), MB_OK);
  ::unlink(m_strLocalPath.c_str());
  PostQuit();
}

void CUpdateDlg::OnDownloadTimer() {
  if (!m_nTask) return;
  int index = 0, percent = 0, done = 0;
  const int status = m_pSystem->RecvStatus(m_nTask, &index, &percent, &done);
  if (percent >= 0 && percent <= 90) SetPercent(percent);
  // Finished is one file done; 0 is a task that ended with nothing.
  if (status == 1) {
    KillTimer(UPDATE_TIMER_DOWNLOAD);
    StopTask();
    StartInstaller();
  } else if (uint32_t(status) == FTP_STATUS_CONNECTFAIL || uint32_t(status) < 0xF0000000u) {
    fprintf(stderr, "update: the download failed (status %d)\n", status);
    KillTimer(UPDATE_TIMER_DOWNLOAD);
    StopTask();
    Fail("CTRLS_MES64");
  }
}

BOOL CUpdateDlg::StartInstaller() {
  m_bInstallerRunning = FALSE;
  size_t payload = 0;
  std::string version;
  const InstallerCheck check = VerifyInstallerFile(m_strLocalPath, std::string(m_strTrustedKey), &payload, &version);
  if (check != InstallerCheck::Good) {
    fprintf(stderr, "update: the installer was refused (%s)\n", InstallerCheckName(check));
    Fail("CTRLS_UPDATEBADSIGN");
    return FALSE;
  }
  // A release older than the running one (or one whose signed version is
  // not given) would take the program back to its known faults: only the
  // user may choose that.
  bool comparable = false;
  const int order = CompareVersions(version, std::string(m_strRunningVersion), &comparable);
  const bool older = !m_strRunningVersion.IsEmpty() && (version.empty() || (comparable && order < 0));
  if (older) {
    fprintf(stderr, "update: the installer's version (%s) is below the program's (%s)\n",
            version.empty() ? "not given" : version.c_str(), (LPCSTR)m_strRunningVersion);
    if (m_pSystem->Message(this, UpdateText("CTRLS_UPDATEOLDER"), UpdateText("CTRLS_ORV"),
                           MB_YESNO | MB_ICONQUESTION) != IDYES) {
      m_bFailed = TRUE;
      ::unlink(m_strLocalPath.c_str());
      PostQuit();
      return FALSE;
    }
  }
  // What runs is exactly what was signed, owner-executable only.
  if (::truncate(m_strLocalPath.c_str(), off_t(payload)) != 0 || ::chmod(m_strLocalPath.c_str(), 0700) != 0 ||
      !m_pSystem->StartInstaller({m_strLocalPath, "/s"})) {
    Fail("CTRLS_MES63");
    return FALSE;
  }
  m_bInstallerRunning = TRUE;
  SetTimer(UPDATE_TIMER_INSTALLER, 1000, nullptr);
  return TRUE;
}

void CUpdateDlg::OnDotsTimer() {
  CString dots('.', m_nDots + 1);
  if (CWnd* w = GetDlgItem(IDC_UPDATE_DOTS)) w->SetWindowText(dots);
  m_nDots = (m_nDots + 1) % 6;
  m_status.SetWindowText(m_strStatus + dots);
}

void CUpdateDlg::OnInstallerTimer() {
  m_nFinishing++;
  if (90 + m_nFinishing < 100) SetPercent(90 + m_nFinishing);
  if (!m_pSystem->InstallerEnded()) return;
  m_bInstallerRunning = FALSE;
  KillTimer(UPDATE_TIMER_DOTS);
  KillTimer(UPDATE_TIMER_INSTALLER);
  if (CWnd* w = GetDlgItem(IDC_UPDATE_DOTS)) w->SetWindowText("");
  m_status.SetWindowText(UpdateText("CTRLS_UPDATEEND"));
  ::unlink(m_strLocalPath.c_str());
  SetPercent(100);
  UpdateData(FALSE);
  // The box shows 100 % a moment before it goes.
  SetTimer(UPDATE_TIMER_QUIT, 100, nullptr);
}

void CUpdateDlg::OnTimer(UINT_PTR nIDEvent) {
  switch (nIDEvent) {
    case UPDATE_TIMER_DOWNLOAD: OnDownloadTimer(); break;
    case UPDATE_TIMER_DOTS: OnDotsTimer(); break;
    case UPDATE_TIMER_INSTALLER: OnInstallerTimer(); break;
    case UPDATE_TIMER_QUIT:
      KillTimer(UPDATE_TIMER_QUIT);
      PostQuit();
      break;
    case UPDATE_TIMER_FRONT:
      ::SetForegroundWindow(m_hWnd);
      ::BringWindowToTop(m_hWnd);
      break;
    default: CDialog::OnTimer(nIDEvent); break;
  }
}

void CUpdateDlg::OnCancelButton() {
  KillTimer(UPDATE_TIMER_DOWNLOAD);
  KillTimer(UPDATE_TIMER_DOTS);
  KillTimer(UPDATE_TIMER_INSTALLER);
  StopTask();
  EndDialog(IDCANCEL);
}

// Enter and Escape do not end the box: only its buttons do.
void CUpdateDlg::OnCancel() {}
void CUpdateDlg::OnOK() {}

void CUpdateDlg::OnOkButton() { PostQuit(); }

void CUpdateDlg::OnDestroy() {
  StopTask();
  if (m_hBackground) ::DeleteObject(m_hBackground);
  m_hBackground = nullptr;
  CDialog::OnDestroy();
}

void CUpdateDlg::OnSysCommand(UINT nID, LPARAM lParam) {
  if ((nID & 0xFFF0) == IDM_UPDATE_ABOUT) {
    CAboutDlg about;
    about.DoModal();
    return;
  }
  CDialog::OnSysCommand(nID, lParam);
}

LRESULT CUpdateDlg::OnNcHitTest(CPoint point) { return DragByBody(this, point, CDialog::OnNcHitTest(point)); }

BOOL CUpdateDlg::OnEraseBkgnd(CDC* pDC) {
  if (!BlitSkinBackground(pDC, m_hBackground)) return CDialog::OnEraseBkgnd(pDC);
  return TRUE;
}

void CUpdateDlg::OnPaint() {
  if (IsIconic()) {
    DrawIconCentred(this, m_hIcon);
    return;
  }
  CDialog::OnPaint();
}

LRESULT CUpdateDlg::OnQueryDragIcon(WPARAM, LPARAM) { return (LRESULT)m_hIcon; }

// ---- dialog 103 -------------------------------------------------------------

BEGIN_MESSAGE_MAP(CUpdateEndDlg, CDialog)
ON_WM_SYSCOMMAND()
ON_WM_NCHITTEST()
ON_WM_ERASEBKGND()
ON_WM_PAINT()
ON_MESSAGE(WM_QUERYDRAGICON, OnQueryDragIcon)
ON_WM_DESTROY()
ON_BN_CLICKED(IDC_UPDATE_OK, OnOkButton)
END_MESSAGE_MAP()

CUpdateEndDlg::CUpdateEndDlg(CWnd* pParent) : CDialog(IDD_UPDATE_END, pParent) {
  RegisterUpdateResources();
  m_hIcon = ::LoadIcon(AfxGetInstanceHandle(), MAKEINTRESOURCE(IDR_UPDATE_ICON));
}

void CUpdateEndDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_UPDATE_STATUS, m_text);
  DDX_Control(pDX, IDC_UPDATE_OK, m_btnOK);
}

BOOL CUpdateEndDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  ModifyStyle(WS_CAPTION, 0);
  LoadDlgLangTextFrom(g_strUpdateLangFile, m_hWnd, IDD_UPDATE_END);
  AddAboutItem(this);
  SetIcon(m_hIcon, TRUE);
  SetIcon(m_hIcon, FALSE);
  m_hBackground = (HBITMAP)::LoadImage(AfxGetInstanceHandle(), MAKEINTRESOURCE(IDB_UPDATE_BACK), IMAGE_BITMAP, 0, 0, 0);
  Shape(this);
  MakeUpdateFont();
  m_btnOK.SetBitmapResource(IDB_UPDATE_BUTTON_HOT, RGB(255, 0, 0), IDB_UPDATE_BUTTON, RGB(255, 0, 0));
  m_btnOK.SetTransparent(TRUE);
  m_btnOK.SetFont(&g_fontUpdate);
  m_text.SetFont(&g_fontUpdate);
  m_text.SetAlignCenter();
  m_text.SetWindowText(UpdateText("CTRLS_UPDATEEND"));
  m_text.MoveWindow(11, 45, 308, 21);
  m_btnOK.MoveWindow(263, 94, 60, 22);
  ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  return TRUE;
}

void CUpdateEndDlg::OnOkButton() { EndDialog(IDOK); }

void CUpdateEndDlg::OnSysCommand(UINT nID, LPARAM lParam) {
  // The about item (16..31) does nothing here.
  if (nID >= 16 && nID <= 31) return;
  CDialog::OnSysCommand(nID, lParam);
}

LRESULT CUpdateEndDlg::OnNcHitTest(CPoint point) { return DragByBody(this, point, CDialog::OnNcHitTest(point)); }

BOOL CUpdateEndDlg::OnEraseBkgnd(CDC* pDC) {
  if (!BlitSkinBackground(pDC, m_hBackground)) return CDialog::OnEraseBkgnd(pDC);
  return TRUE;
}

void CUpdateEndDlg::OnPaint() {
  if (IsIconic()) {
    DrawIconCentred(this, m_hIcon);
    return;
  }
  CDialog::OnPaint();
}

LRESULT CUpdateEndDlg::OnQueryDragIcon(WPARAM, LPARAM) { return (LRESULT)m_hIcon; }

void CUpdateEndDlg::OnDestroy() {
  if (m_hBackground) ::DeleteObject(m_hBackground);
  m_hBackground = nullptr;
  CDialog::OnDestroy();
}

#include "RoomHopDlg.h"

#include "LangText.h"
#include "SkinWindow.h"
#include "restable.h"
#include "velprocess.h"

#include <unistd.h>

#include <sys/stat.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

CString g_strRoomHopLangFile;

CString RoomHopText(const char* key) { return LoadLangTextFrom(g_strRoomHopLangFile, key).c_str(); }

CString ChooseRoomHopLanguage(const CString& folder, const CString& mainIni) {
  char wanted[256] = {};
  GetPrivateProfileString("ClientInfo", "Language", "English", wanted, sizeof wanted, mainIni);
  CString chosen;
  CFileFind finder;
  BOOL more = finder.FindFile(folder + "Lng\\*.ini");
  while (more) {
    more = finder.FindNextFile();
    if (finder.IsDots() || finder.IsDirectory()) continue;
    char lang[256] = {};
    GetPrivateProfileString("ClientInfo", "Language", "", lang, sizeof lang, finder.GetFilePath());
    if (lang[0] && !strcmp(lang, wanted)) {
      chosen = finder.GetFilePath();
      break;
    }
  }
  finder.Close();
  return chosen;
}

namespace {

const DLGITEMDEF kItems[] = {
    {"Static", "", IDC_ROOMHOP_STATUS, SS_LEFT, 0, 27, 52, 167, 26},
    {"Static", "", IDC_ROOMHOP_TITLE, SS_LEFT, 0, 7, 3, 100, 13},
    {"Static", "", IDC_ROOMHOP_PROMPT, SS_LEFT, 0, 27, 23, 150, 26},
    {"Button", "OK", IDC_ROOMHOP_OK, BS_PUSHBUTTON | WS_TABSTOP, 0, 153, 70, 40, 15},
};
const DLGDEF kDialog = {WS_POPUP | DS_SETFONT | DS_CENTER,     0,      0, 0, 200, 87, "roomhop", "宋体", 9, kItems,
                        int(sizeof kItems / sizeof kItems[0]), nullptr};

class RealSystem final : public IRoomHopSystem {
 public:
  void OpenCaller(DWORD dwPid, const std::string& expected) override {
    char real[PATH_MAX] = {};
    const std::string program = realpath(expected.c_str(), real) ? std::string(real) : expected;
    m_bIsClient = m_caller.Open(pid_t(dwPid)) && m_caller.ExePath() == program;
  }
  bool CallerAlive() override { return m_caller.IsOpen() && m_caller.Alive(); }
  bool TerminateCaller() override { return m_bIsClient && m_caller.Terminate(); }
  bool Launch(const std::vector<std::string>& argv, const std::string* input) override {
    velproc::Process p;
    return p.Start(argv, input);
  }
  bool EventExists(const char* szName) override {
    HANDLE h = ::OpenEventA(EVENT_ALL_ACCESS, FALSE, szName);
    if (!h) return false;
    ::CloseHandle(h);
    return true;
  }
  DWORD OwnPid() override { return DWORD(getpid()); }

 private:
  velproc::Process m_caller;
  bool m_bIsClient = false;
};

// The folder as a path of this system.
std::string LocalPath(const CString& winPath) {
  std::string s = (const char*)winPath;
  for (char& c : s)
    if (c == '\\') c = '/';
  if (s.size() >= 2 && s[1] == ':') s.erase(0, 2);
  return s;
}

bool CopySlot(char* slot, size_t size, const char* text) {
  if (!text || strlen(text) >= size) return false;
  strcpy(slot, text);
  return true;
}

}  // namespace

std::unique_ptr<IRoomHopSystem> MakeRoomHopSystem() { return std::make_unique<RealSystem>(); }

void RegisterRoomHopResources() {
  static ResourceTable table;
  static const bool done = [] {
    table.Dialog(IDD_ROOMHOP_DIALOG, kDialog)
        .IconFile(IDR_ROOMHOP_ICON, "skins\\res\\128.ico")
        .BitmapFile(IDB_ROOMHOP_BACK, "skins\\roomhop\\130.bmp")
        .BitmapFile(IDB_ROOMHOP_BUTTON, "skins\\roomhop\\131.bmp")
        .BitmapFile(IDB_ROOMHOP_BUTTON_HOT, "skins\\roomhop\\132.bmp");
    return true;
  }();
  (void)done;
}

BEGIN_MESSAGE_MAP(CRoomHopDlg, CDialog)
ON_WM_TIMER()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_NCHITTEST()
ON_WM_CTLCOLOR()
ON_WM_DESTROY()
ON_BN_CLICKED(IDC_ROOMHOP_OK, OnOkButton)
END_MESSAGE_MAP()

CRoomHopDlg::CRoomHopDlg(IRoomHopSystem* pSystem, const CString& strFolder, CWnd* pParent)
    : CDialog(IDD_ROOMHOP_DIALOG, pParent), m_pSystem(pSystem), m_strFolder(strFolder) {
  RegisterRoomHopResources();
  m_strStatus = RoomHopText("CTRLS_TCEXIT1");
  m_strTitle = RoomHopText("CTRLS_TCTITLE");
  m_hIcon = ::LoadIcon(AfxGetInstanceHandle(), MAKEINTRESOURCE(IDR_ROOMHOP_ICON));
}

BOOL CRoomHopDlg::ParseCommandLine(int argc, char** argv, FILE* passwordInput) {
  // argv[0] is the program: fewer than four parts is no valid call.
  if (argc < 4 || !argv) return FALSE;
  char* end = nullptr;
  unsigned long pid = strtoul(argv[1], &end, 10);
  if (!argv[1][0] || *end || pid == 0 || pid > 0x7FFFFFFF) return FALSE;
  m_dwCallerPid = DWORD(pid);
  if (!CopySlot(m_szServer, sizeof m_szServer, argv[2]) || !argv[2][0]) return FALSE;
  // The room id's slot holds nine digits.
  const size_t roomLen = strlen(argv[3]);
  if (roomLen == 0 || roomLen > 9) return FALSE;
  for (size_t i = 0; i < roomLen; i++)
    if (!isdigit((unsigned char)argv[3][i])) return FALSE;
  strcpy(m_szRoomID, argv[3]);
  m_strPrompt = argc > 4 ? argv[4] : "";
  if (argc > 5 && !CopySlot(m_szUserName, sizeof m_szUserName, argv[5])) return FALSE;
  m_nFlag = 1;
  int index = 6;
  if (argc > 6 && argv[6][0]) {
    if (!strcmp(argv[6], "-")) {
      // The password comes as one line on the standard input.
      char line[sizeof m_szPassword + 2] = {};
      if (!passwordInput || !fgets(line, sizeof line, passwordInput)) return FALSE;
      size_t n = strcspn(line, "\r\n");
      line[n] = 0;
      bool ok = n > 0 && CopySlot(m_szPassword, sizeof m_szPassword, line);
      memset(line, 0, sizeof line);
      if (!ok) return FALSE;
    } else if (!CopySlot(m_szPassword, sizeof m_szPassword, argv[6])) {
      return FALSE;
    }
    memset(argv[6], 0, strlen(argv[6]));
    m_nFlag = 0;
    index = 7;
  }
  if (argc > 7 && argc > index) m_nFlag = int(strtol(argv[index], nullptr, 10));
  return TRUE;
}

void CRoomHopDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_ROOMHOP_STATUS, m_strStatus);
  DDX_Text(pDX, IDC_ROOMHOP_TITLE, m_strTitle);
  DDX_Text(pDX, IDC_ROOMHOP_PROMPT, m_strPrompt);
  DDX_Control(pDX, IDC_ROOMHOP_OK, m_btnOK);
}

BOOL CRoomHopDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetIcon(m_hIcon, TRUE);
  SetIcon(m_hIcon, FALSE);
  if (m_argv && !m_bValid) m_bValid = ParseCommandLine(m_argc, m_argv, stdin);
  if (!m_bValid) {
    EndDialog(IDCANCEL);
    return TRUE;
  }
  m_pSystem->OpenCaller(m_dwCallerPid, LocalPath(m_strFolder) + "Velmora");
  m_nState = 0;
  SetWindowPos(nullptr, 0, 0, 300, 130, SWP_NOMOVE | SWP_NOZORDER);
  SetWindowRgn(::CreateRoundRectRgn(0, 0, 301, 131, 5, 5), TRUE);
  m_hBackground =
      (HBITMAP)::LoadImage(AfxGetInstanceHandle(), MAKEINTRESOURCE(IDB_ROOMHOP_BACK), IMAGE_BITMAP, 0, 0, 0);
  m_btnOK.SetBitmapResource(IDB_ROOMHOP_BUTTON_HOT, RGB(255, 0, 0), IDB_ROOMHOP_BUTTON, RGB(255, 0, 0));
  m_btnOK.SetTransparent(TRUE);
  m_btnOK.SetWindowText(RoomHopText("CTRLS_POPOK"));
  const bool prompt = !m_strPrompt.IsEmpty();
  struct {
    int id, x, y, w, h;
  } places[] = {{IDC_ROOMHOP_TITLE, 10, 5, 150, 20},
                {IDC_ROOMHOP_PROMPT, 40, 35, 225, 40},
                {IDC_ROOMHOP_STATUS, 40, prompt ? 78 : 60, 250, 40},
                {IDC_ROOMHOP_OK, 230, 105, 60, 22}};
  for (const auto& p : places)
    if (CWnd* w = GetDlgItem(p.id)) w->MoveWindow(p.x, p.y, p.w, p.h);
  LOGFONT lf = {};
  lf.lfHeight = -16;
  lf.lfWeight = FW_BOLD;
  strcpy(lf.lfFaceName, "Verdana");
  if (m_fontTitle.CreateFontIndirect(&lf))
    if (CWnd* t = GetDlgItem(IDC_ROOMHOP_TITLE)) t->SetFont(&m_fontTitle);
  m_dwStartTime = ::GetTickCount();
  SetTimer(ROOMHOP_TIMER, 100, nullptr);
  UpdateData(FALSE);
  return TRUE;
}

void CRoomHopDlg::SetStatus(const char* key) {
  m_pszStatusKey = key;
  m_strStatus = RoomHopText(key);
  // Each step in the program's log ("log" in its folder, owner-only).
  if (!m_strLogFile.IsEmpty()) {
    const std::string path = LocalPath(m_strLogFile);
    ::mkdir(path.substr(0, path.rfind('/')).c_str(), 0700);
    if (FILE* f = fopen(path.c_str(), "a")) {
      fprintf(f, "roomhop %s %s\n", key, (const char*)m_strStatus);
      fclose(f);
    }
  }
  if (!m_hWnd) return;
  if (CWnd* s = GetDlgItem(IDC_ROOMHOP_STATUS)) {
    s->SetWindowText(m_strStatus);
    CRect rc;
    s->GetWindowRect(&rc);
    ScreenToClient(&rc);
    InvalidateRect(&rc);
  }
}

void CRoomHopDlg::Tick() {
  const DWORD now = ::GetTickCount();
  switch (m_nState) {
    case 0:
      if (m_pSystem->CallerAlive()) {
        // A caller that lingers is ended (tried again each tick).
        if (now - m_dwStartTime > 10000) m_pSystem->TerminateCaller();
      } else {
        m_nState = 1;
        SetStatus("CTRLS_TCEXIT2");
      }
      break;
    case 1:
      if (Relaunch()) {
        m_dwLaunchTime = now;
        m_nState = 2;
      } else {
        SetStatus("CTRLS_TCEXIT4");
        m_nState = 3;
      }
      break;
    case 2:
      if (now - m_dwLaunchTime > 15000) {
        m_nState = 3;
        SetStatus("CTRLS_TCEXIT5");
      }
      // Looked for once more in the tick that found the time out.
      if (m_pSystem->EventExists(m_szEventName)) {
        SetStatus("CTRLS_TCEXIT3");
        m_nState = 3;
      }
      break;
    default:
      if (m_hWnd) KillTimer(ROOMHOP_TIMER);
      break;
  }
}

BOOL CRoomHopDlg::Relaunch() {
  snprintf(m_szEventName, sizeof m_szEventName, "E%u", unsigned(m_pSystem->OwnPid()));
  // The client is the one next to this program; its password travels as
  // "-" and a line on its standard input.
  const bool hasPassword = m_szPassword[0] != 0;
  std::vector<std::string> argv = {LocalPath(m_strFolder) + "Velmora",
                                   m_szServer,
                                   m_szUserName,
                                   hasPassword ? "-" : "",
                                   m_szRoomID,
                                   std::to_string(m_nFlag),
                                   m_szEventName};
  std::string input = hasPassword ? std::string(m_szPassword) + "\n" : std::string();
  bool ok = m_pSystem->Launch(argv, hasPassword ? &input : nullptr);
  std::fill(input.begin(), input.end(), '\0');
  memset(m_szPassword, 0, sizeof m_szPassword);
  return ok;
}

void CRoomHopDlg::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent == ROOMHOP_TIMER) {
    const int before = m_nState;
    Tick();
    // Unattended, the finished window closes itself.
    if (before != 3 && m_nState == 3) {
      int seconds = int(GetPrivateProfileInt("ClientInfo", "PromptSeconds", 0, m_strFolder + "Velmora.ini"));
      if (seconds > 0) SetTimer(ROOMHOP_CLOSE_TIMER, UINT(seconds) * 1000, nullptr);
    }
  } else if (nIDEvent == ROOMHOP_CLOSE_TIMER) {
    KillTimer(ROOMHOP_CLOSE_TIMER);
    EndDialog(IDOK);
  }
}

void CRoomHopDlg::OnOkButton() { EndDialog(IDOK); }

void CRoomHopDlg::OnDestroy() {
  memset(m_szPassword, 0, sizeof m_szPassword);
  if (m_hBackground) ::DeleteObject(m_hBackground);
  m_hBackground = nullptr;
  CDialog::OnDestroy();
}

void CRoomHopDlg::OnPaint() {
  if (IsIconic()) {
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    dc.DrawIcon((rc.Width() - ::GetSystemMetrics(SM_CXICON) + 1) / 2,
                (rc.Height() - ::GetSystemMetrics(SM_CYICON) + 1) / 2, m_hIcon);
    return;
  }
  CDialog::OnPaint();
}

BOOL CRoomHopDlg::OnEraseBkgnd(CDC* pDC) {
  if (!BlitSkinBackground(pDC, m_hBackground)) return CDialog::OnEraseBkgnd(pDC);
  return TRUE;
}

LRESULT CRoomHopDlg::OnNcHitTest(CPoint point) { return DragByBody(this, point, CDialog::OnNcHitTest(point)); }

HBRUSH CRoomHopDlg::OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor) {
  const int id = pWnd ? pWnd->GetDlgCtrlID() : 0;
  if (nCtlColor == CTLCOLOR_STATIC &&
      (id == IDC_ROOMHOP_STATUS || id == IDC_ROOMHOP_TITLE || id == IDC_ROOMHOP_PROMPT)) {
    pDC->SetBkMode(TRANSPARENT);
    if (id == IDC_ROOMHOP_TITLE) pDC->SetTextColor(RGB(0, 0, 0));
    return (HBRUSH)::GetStockObject(NULL_BRUSH);
  }
  return CDialog::OnCtlColor(pDC, pWnd, nCtlColor);
}

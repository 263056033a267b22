#include "PlayerApp.h"

#include "DlgMain.h"
#include "LangText.h"
#include "PlayerGlobals.h"
#include "UrlLaunch.h"
#include "platform_internal.h"
#include "wincon.h"

#include <sys/stat.h>

CString g_strPlayerDir;
CString g_strPlayerIni;
CString g_strPlayerLangFile;
HFONT g_hPlayerFont = nullptr;

namespace {

// A request to end the program (SIGTERM, Ctrl+C) closes the main dialog on
// its own thread, at once or as soon as it is up.
BOOL WINAPI OnEndRequest(DWORD) {
  RequestPlayerEnd();
  return TRUE;
}

}  // namespace

CPlayerApp::CPlayerApp() : CWinApp(nullptr) {}

BOOL OpenHomePage(const char* url) {
  if (!url) return FALSE;
  const size_t len = strlen(url);
  const char* dot = strchr(url, '.');
  bool inner = false;
  for (; dot; dot = strchr(dot + 1, '.'))
    if (dot != url && dot != url + len - 1) inner = true;
  if (!inner) return FALSE;
  return OpenUrlInBrowser(url) ? TRUE : FALSE;
}

BOOL CPlayerApp::InitInstance() {
  ::SetConsoleCtrlHandler(OnEndRequest, TRUE);
  Enable3dControls();
  if (m_strStartFile.IsEmpty()) {
    CCommandLineInfo cmd;
    ParseCommandLine(cmd);
    m_strStartFile = cmd.m_strFileName;
  }
  // The program's folder. The codec objects are in the COM class table
  // once their library is loaded: nothing to register.
  char module[MAX_PATH] = {}, drive[_MAX_DRIVE] = {}, dir[MAX_PATH] = {};
  ::GetModuleFileName(nullptr, module, sizeof module);
  _splitpath(module, drive, dir, nullptr, nullptr);
  m_strAppDir.Format("%s%s", drive, dir);
  // The shared font: the icon-title font, or the system font.
  LOGFONT lf = {};
  if (!::SystemParametersInfo(SPI_GETICONTITLELOGFONT, sizeof lf, &lf, 0)) {
    memset(&lf, 0, sizeof lf);
    lf.lfHeight = -11;
    lf.lfCharSet = 1;
    strcpy(lf.lfFaceName, "System");
  }
  g_hPlayerFont = ::CreateFontIndirect(&lf);
  g_strPlayerDir = m_strAppDir;
  g_strPlayerIni = m_strAppDir + "Velmora.ini";
  ChooseLanguage("");
  m_background.Load(m_strAppDir + "Skins\\ZelPLAYER\\ZelPlayerBk.jpg");
  SetPlayerBackground(&m_background);
  CDlgMain dlg(m_strStartFile);
  m_pMainWnd = &dlg;
  // A start file refused with nobody at the screen ends the player (status 1).
  if (dlg.DoModal() == IDABORT) m_nExitCode = 1;
  // From here on an end request ends the program the default way.
  ::SetConsoleCtrlHandler(OnEndRequest, FALSE);
  m_pMainWnd = nullptr;
  return FALSE;
}

int CPlayerApp::ExitInstance() {
  SetPlayerBackground(nullptr);
  if (g_hPlayerFont) ::DeleteObject(g_hPlayerFont);
  g_hPlayerFont = nullptr;
  const int code = CWinApp::ExitInstance();
  return m_nExitCode ? m_nExitCode : code;
}

void CPlayerApp::ChooseLanguage(const char* wanted) {
  char name[256] = {};
  if (wanted && wanted[0])
    strncpy(name, wanted, sizeof name - 1);
  else
    ::GetPrivateProfileString("ClientInfo", "Language", "English", name, sizeof name, g_strPlayerIni);
  g_strPlayerLangFile.Empty();
  CFileFind finder;
  BOOL more = finder.FindFile(m_strAppDir + "Lng\\*.ini");
  while (more) {
    more = finder.FindNextFile();
    if (finder.IsDots() || finder.IsDirectory()) continue;
    char lang[256] = {};
    ::GetPrivateProfileString("ClientInfo", "Language", "", lang, sizeof lang, finder.GetFilePath());
    if (!strcmp(lang, name)) {
      g_strPlayerLangFile = finder.GetFilePath();
      break;
    }
  }
  finder.Close();
  m_strLanguage = name;
  // The system's own dialogs (file open and save, message boxes) follow.
  ::SetThreadUILanguage(UiLanguageOf(name));
  ::WritePrivateProfileString("ClientInfo", "Language", name, g_strPlayerIni);
  // The main ini holds the saved logins: it stays readable by its owner only.
  chmod(velmora::MapPath(g_strPlayerIni).c_str(), S_IRUSR | S_IWUSR);
  velmora::MarkPrivateFile(g_strPlayerIni);
}

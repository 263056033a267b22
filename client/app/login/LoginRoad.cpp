// The login road: the state machine over the login dialog and the room
// list, the login result texts, and the update launch.
#include "LoginRoad.h"

#include <arpa/inet.h>
#include <spawn.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "DebugLog.h"
#include "DlgAbout.h"
#include "DlgLogin.h"
#include "DlgRoomList.h"
#include "LoginResources.h"
#include "OrvApp.h"
#include "PromptDlg.h"
#include "SavedLogins.h"
#include "UrlLaunch.h"
#include "platform_internal.h"

extern char** environ;

CConfSession* g_pConfSession = nullptr;

namespace {
// [ClientInfo] PromptSeconds: 0 (the default) waits for the user; a count
// lets an unattended run (headless) go on after that many seconds.
int PromptSeconds() {
  return g_strMainIni.IsEmpty() ? 0 : int(GetPrivateProfileInt("ClientInfo", "PromptSeconds", 0, g_strMainIni));
}
}  // namespace

void ShowRoadPrompt(const CString& message) {
  WriteLog("%s\n", (LPCSTR)message);
  CPromptDlg dlg(LoadLangText("CTRLS_Zel"), message, PromptSeconds(), 0, AfxGetMainWnd());
  dlg.DoModal();
}

void InstallRoadPrompts() {
  SetPromptBoxHook([](const CString& title, const CString& message) {
    CPromptDlg dlg(title, message, PromptSeconds(), 0, AfxGetMainWnd());
    dlg.DoModal();
  });
}

void WaitForWorker(HANDLE thread) {
  if (!thread) return;
  while (::MsgWaitForMultipleObjects(1, &thread, FALSE, INFINITE, QS_SENDMESSAGE) != WAIT_OBJECT_0) {
    MSG m;
    ::PeekMessage(&m, NULL, 0, 0, PM_NOREMOVE);  // answers what was sent
  }
}

CString AppLanguageName() {
  auto* app = dynamic_cast<COrvApp*>(AfxGetApp());
  return app && !app->m_strLanguage.IsEmpty() ? app->m_strLanguage : CString("English");
}

BOOL FormatTakes(const char* format, const char* convs) {
  size_t k = 0, n = strlen(convs);
  for (const char* p = format; *p; ++p) {
    if (*p != '%') continue;
    ++p;
    if (*p == '%') continue;
    if (k >= n || *p != convs[k]) return FALSE;
    ++k;
  }
  return k == n;
}

// ---- login results -------------------------------------------------------

const char* COrvApp::LoginErrorKey(int result) {
  static const struct {
    int result;
    const char* key;
  } kTable[] = {
      {-1, "CTRLS_MES44"},     {-2, "CTRLS_MES45"},     {0x1000, "CTRLS_MES22"}, {0x1002, "CTRLS_MES23"},
      {0x1004, "CTRLS_MES24"}, {0x1006, "CTRLS_MES25"}, {0x1008, "CTRLS_MES26"}, {0x1012, "CTRLS_MES27"},
      {0x1014, "CTRLS_MES28"}, {0x1016, "CTRLS_MES29"}, {0x1018, "CTRLS_MES30"}, {0x8001, "CTRLS_MES31"},
      {0x8002, "CTRLS_MES32"}, {0x8003, "CTRLS_MES33"}, {0x8005, "CTRLS_MES34"}, {0x8007, "CTRLS_MES35"},
      {0x8009, "CTRLS_MES36"}, {0x800B, "CTRLS_MES37"}, {0x800D, "CTRLS_MES38"}, {0x800F, "CTRLS_MES39"},
      {0x8011, "CTRLS_MES40"},
  };
  for (const auto& e : kTable)
    if (e.result == result) return e.key;
  return "CTRLS_MES41";
}

CString COrvApp::LoginErrorText(int result, WORD leftTime) {
  CString text = LoadLangText(LoginErrorKey(result));
  if (result == 0x1000) {
    // The language file's text is the format: two integers and nothing else.
    CString format = FormatTakes(text, "dd") ? text : CString("%d:%02d");
    text.Format(format, leftTime / 60, leftTime % 60);
  }
  return text;
}

void COrvApp::ShowLoginError(int result, WORD leftTime) { ShowRoadPrompt(LoginErrorText(result, leftTime)); }

// ---- the road ------------------------------------------------------------

BOOL COrvApp::Login(const char* folder, int fromCommandLine) {
  CDlgLogin dlgLogin;
  CDlgRoomList dlgRoom;
  int state = (g_bVerOlympic && g_bAutoLogin) ? -1 : 0;
  BOOL loggedIn = FALSE, givenUp = FALSE, initLogin = FALSE, usedDialog = FALSE;
  WORD left = 0;
  // One login call; a refusal is shown and the road goes to failState.
  auto logIn = [&](DWORD confId, const CString& user, const CString& pass, int failState) {
    int r = g_pConfSession->Login(confId, user, pass, left, 0);
    if (r == 0) {
      state = 3;
      loggedIn = TRUE;
    } else {
      state = failState;
      ShowLoginError(r, left);
    }
    return r;
  };
  while (!loggedIn && !givenUp) {
    switch (state) {
      case -1: {
        SavedLogin saved[SAVED_LOGIN_MAX];
        int n = ReadSavedLogins(g_strMainIni, saved);
        if (n < 1) {
          state = 0;
          break;
        }
        CString server = saved[0].server;
        if (server.Find(':') >= 0) server = server.Left(server.Find(':'));
        char key[PASS_KEY_LEN];
        LoadPassKey(g_strMainIni, key);
        CString user = saved[0].user, pass = DecodeSavedPassword(saved[0].pass, key);
        char err[256] = {};
        int r = g_pConfSession->Connect(server, err);
        if (r == -4) {
          CheckUpdate(folder);
          return FALSE;
        }
        if (r < 0) {
          ShowRoadPrompt(err);
          state = 0;
          break;
        }
        ST_CONF_LIST_ITEM* list = nullptr;
        int count = 0;
        if (!g_pConfSession->GetConfList(user, pass, &list, count)) {
          delete[] list;
          state = 0;
          break;
        }
        if (count > 1) {
          dlgRoom.FreeList();
          dlgRoom.m_pList = list;
          dlgRoom.m_nCount = count;
          state = 1;
          initLogin = TRUE;
        } else if (count == 1) {
          DWORD id = list[0].ConfID;
          delete[] list;
          logIn(id, user, pass, 0);
        } else {
          delete[] list;
          state = 0;
        }
        break;
      }
      case 0: {
        usedDialog = TRUE;
        INT_PTR answer;
        if (fromCommandLine == 1) {
          dlgLogin.m_strServer = m_loginData.szServer;
          dlgLogin.m_strUserName = m_loginData.szUserName;
          dlgLogin.m_strPassword = m_loginData.szPassword;
          dlgLogin.m_bFromCmdLine = 1;
          fromCommandLine = 0;
          answer = dlgLogin.DoModal();
        } else {
          answer = dlgLogin.DoModal();
          WriteLog("OrvApp::Login 1\n");
        }
        if (answer != IDOK) {
          if (dlgLogin.m_bUpdate) {
            CheckUpdate(folder);
            return FALSE;
          }
          state = 3;
          givenUp = TRUE;
          break;
        }
        dlgRoom.FreeList();
        state = g_pConfSession->GetConfList(dlgLogin.m_strUserName, dlgLogin.m_strPassword, &dlgRoom.m_pList,
                                            dlgRoom.m_nCount)
                    ? 1
                    : 0;
        WriteLog("OrvApp::Login 2\n");
        break;
      }
      case 1: {
        if (dlgRoom.m_nCount == 1) {
          logIn(dlgRoom.m_pList[0].ConfID, dlgLogin.m_strUserName, dlgLogin.m_strPassword, 0);
          break;
        }
        dlgRoom.m_nResult = CDlgRoomList::RESULT_CANCEL;
        INT_PTR answer = dlgRoom.DoModal();
        WriteLog("OrvApp::Login 3\n");
        if (answer != IDOK) {
          state = 3;
          givenUp = TRUE;
        } else {
          state = dlgRoom.m_nResult == CDlgRoomList::RESULT_BACK ? 0 : 2;
        }
        break;
      }
      case 2: {
        if (initLogin) {
          // Entry 0's user name and password, as the automatic road used them.
          initLogin = FALSE;
          SavedLogin saved[SAVED_LOGIN_MAX];
          char key[PASS_KEY_LEN];
          LoadPassKey(g_strMainIni, key);
          if (ReadSavedLogins(g_strMainIni, saved) > 0) {
            dlgLogin.m_strUserName = saved[0].user;
            dlgLogin.m_strPassword = DecodeSavedPassword(saved[0].pass, key);
          }
        }
        WriteLog("OrvApp::Login 4\n");
        logIn(dlgRoom.m_dwConfID, dlgLogin.m_strUserName, dlgLogin.m_strPassword, 1);
        break;
      }
      default: givenUp = TRUE; break;
    }
  }
  if (loggedIn && usedDialog) dlgLogin.SaveLoginInfo();
  WriteLog("OrvApp::Login 5\n");
  return loggedIn;
}

// ---- update --------------------------------------------------------------

namespace {
CString GuidText(const BYTE id[16]) {
  DWORD d1 = DWORD(id[0]) | DWORD(id[1]) << 8 | DWORD(id[2]) << 16 | DWORD(id[3]) << 24;
  WORD d2 = WORD(id[4] | id[5] << 8), d3 = WORD(id[6] | id[7] << 8);
  CString s;
  s.Format("%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", d1, d2, d3, id[8], id[9], id[10], id[11], id[12], id[13],
           id[14], id[15]);
  return s;
}

// A private folder for copies of programs that are run.
void MakePrivateFolder(const CString& winPath) {
  std::string p = velmora::MapPath(winPath);
  mkdir(p.c_str(), 0700);
  chmod(p.c_str(), 0700);
}
}  // namespace

int COrvApp::CheckUpdate(const char* folder) {
  ST_UPDATE_SERVER* records = nullptr;
  int n = g_pConfSession ? g_pConfSession->GetUpdateServerAddr(&records) : 0;
  std::unique_ptr<ST_UPDATE_SERVER, decltype(&free)> owned(records, &free);  // malloc'd by the manager
  if (n < 1 || !records) {
    ShowRoadPrompt(LoadLangText("CTRLS_MES43"));
    return 0;
  }
  const ST_UPDATE_SERVER& u = records[0];
  if (u.bUpdate != 1) return n;
  char address[17] = {};
  memcpy(address, u.szIP, 16);
  BOOL r = LaunchUpdater(address, u.wPort, int(u.dwConfID), int(u.dwFilePwd), GuidText(u.FileID), folder);
  if (r) return r;
  ShowRoadPrompt(LoadLangText("CTRLS_MES42"));
  return 0;
}

BOOL COrvApp::LaunchUpdater(const char* address, WORD port, int confId, int password, const char* fileIdText,
                            const char* folder) {
  in_addr ip{};
  if (!address || inet_pton(AF_INET, address, &ip) != 1 || port == 0) {
    WriteLog("Update offer refused: address or port not valid\n");
    return FALSE;
  }
  CString dir = folder;
  MakePrivateFolder(dir + "temp");
  MakePrivateFolder(dir + "temp\\Lng");
  CFileFind finder;
  BOOL more = finder.FindFile(g_strAppDir + "Lng\\*.ini");
  while (more) {
    more = finder.FindNextFile();
    if (finder.IsDots() || finder.IsDirectory()) continue;
    CopyFile(finder.GetFilePath(), dir + "temp\\Lng\\" + finder.GetFileName(), FALSE);
  }
  finder.Close();
  static const char* const kCopies[][2] = {{"parcelnet.dll", "parcelnet.dll"}, {"Tcpwire.dll", "Tcpwire.dll"},
                                           {"graph.dll", "graph.dll"},         {"Velmora.ini", "Velmora.ini"},
                                           {"patchstub.DLL", "patchstub.DLL"}, {"Update.exe", "UpdateTmp.exe"}};
  for (const auto& c : kCopies) CopyFile(dir + c[0], dir + "temp\\" + c[1], FALSE);
  MakeOwnerOnly(dir + "temp\\Velmora.ini");

  std::string exe = velmora::MapPath(dir + "temp\\UpdateTmp.exe");
  chmod(exe.c_str(), 0700);
  // The updater's arguments as a vector: no shell and no quoting between
  // the offered values and the program.
  std::vector<std::string> args = {std::string(dir + "temp\\UpdateTmp.exe"),
                                   address,
                                   std::to_string(port),
                                   std::to_string(confId),
                                   std::to_string(password),
                                   std::string(dir + "temp\\UpdateNew.exe"),
                                   fileIdText ? fileIdText : "",
                                   "0"};
  WriteLog("Update: %s %s %s %s %s %s %s %s\n", args[0].c_str(), args[1].c_str(), args[2].c_str(), args[3].c_str(),
           LOG_SECRET, args[5].c_str(), args[6].c_str(), args[7].c_str());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv.data(), environ);
  for (auto& a : args) std::fill(a.begin(), a.end(), '\0');
  return rc == 0;
}

// ---- about box -----------------------------------------------------------

void COrvApp::OnAppAbout() {
  auto* old = static_cast<CDlgAbout*>(m_pAboutBox);
  if (old) {
    old->DestroyWindow();
    delete old;
  }
  auto* box = new CDlgAbout;
  m_pAboutBox = box;
  box->Create(IDD_ABOUTBOX, NULL);
  box->CenterWindow(NULL);
  box->ShowWindow(SW_SHOW);
  box->BringWindowToTop();
  if (!m_onExit)
    m_onExit = [this] {
      auto* b = static_cast<CDlgAbout*>(m_pAboutBox);
      if (b) {
        b->DestroyWindow();
        delete b;
      }
      m_pAboutBox = nullptr;
    };
}

// ---- small services --------------------------------------------------------

BOOL HasInnerDot(const char* text) {
  if (!text) return FALSE;
  size_t n = strlen(text);
  for (size_t i = 1; i + 1 < n; ++i)
    if (text[i] == '.') return TRUE;
  return FALSE;
}

void OpenBrowser(const char* url) {
  if (!HasInnerDot(url)) return;
  std::string address = url;
  if (address.find("://") == std::string::npos) address = "http://" + address;
  if (!OpenUrlInBrowser(address.c_str())) WriteLog("The browser was not started for %s\n", address.c_str());
}

void ShowLastError() {
  // The platform has no system message table: the code is shown.
  CString text;
  text.Format("Error %lu", (unsigned long)::GetLastError());
  ::MessageBox(NULL, text, "GetLastError", MB_ICONINFORMATION);
}

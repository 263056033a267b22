// The login road: the state machine over the login dialog and the room
// list, the login result texts, and the update launch.
#include "LoginRoad.h"

#include <arpa/inet.h>
#include <spawn.h>
#include <sys/stat.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "DebugLog.h"
#include "DlgLogin.h"
#include "DlgRoomList.h"
#include "GuidText.h"
#include "LoginResources.h"
#include "MainStart.h"
#include "OrvApp.h"
#include "PromptDlg.h"
#include "SavedLogins.h"
#include "UrlLaunch.h"
#include "platform_internal.h"
#include "velprocess.h"
#include "winsta.h"

extern char** environ;

namespace {
// [ClientInfo] PromptSeconds: 0 (the default) waits for the user; a count
// lets an unattended run (headless) go on after that many seconds.
int PromptSeconds() {
  return g_strMainIni.IsEmpty() ? 0 : int(GetPrivateProfileInt("ClientInfo", "PromptSeconds", 0, g_strMainIni));
}


// A box that waits for an answer, unless nobody could give one: then its
// text goes to the console and the program ends (status 1) instead of
// waiting for ever.
void ShowWaitingPrompt(const CString& title, const CString& message) {
  // The program is ending: nobody waits for an answer.
  if (ProgramEnding()) {
    WriteLog("Not shown, the program ends: %s\n", (LPCSTR)message);
    return;
  }
  int seconds = PromptSeconds();
  if (seconds == 0 && NobodyAtTheScreen()) {
    ConsoleMessage(message);
    fflush(nullptr);
    FlushTraceLog();
    _exit(1);
  }
  CPromptDlg dlg(title, message, seconds, 0, AfxGetMainWnd());
  dlg.DoModal();
}
}  // namespace

bool NobodyAtTheScreen() {
  USEROBJECTFLAGS flags{};
  if (!GetUserObjectInformation(GetProcessWindowStation(), UOI_FLAGS, &flags, sizeof flags, NULL)) return false;
  return !(flags.dwFlags & WSF_VISIBLE);
}

void ShowRoadPrompt(const CString& message) {
  WriteLog("%s\n", (LPCSTR)message);
  ShowWaitingPrompt(LoadLangText("CTRLS_Zel"), message);
}

void InstallRoadPrompts() { SetPromptBoxHook(&ShowWaitingPrompt); }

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

// ---- login results -------------------------------------------------------

const char* CLoginRoad::LoginErrorKey(int result) {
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

CString CLoginRoad::LoginErrorText(int result, WORD leftTime) {
  CString text = LoadLangText(LoginErrorKey(result));
  if (result == 0x1000) {
    // The language file's text is the format: two integers and nothing else.
    CString format = FormatTakes(text, "dd") ? text : CString("%d:%02d");
    text.Format(format, leftTime / 60, leftTime % 60);
  }
  return text;
}

void CLoginRoad::ShowLoginError(int result, WORD leftTime) { ShowRoadPrompt(LoginErrorText(result, leftTime)); }

// ---- the road ------------------------------------------------------------

BOOL CLoginRoad::Login(const char* folder, int fromCommandLine) {
  CDlgLogin dlgLogin;
  CDlgRoomList dlgRoom;
  Step state = (g_bVerOlympic && g_bAutoLogin) ? Step::AutoLogin : Step::LoginDialog;
  BOOL loggedIn = FALSE, givenUp = FALSE, initLogin = FALSE, usedDialog = FALSE;
  WORD left = 0;
  FirstSavedLogin first;  // read by the automatic road, reused by EnterRoom
  // One login call; a refusal is shown and the road goes to failState.
  auto logIn = [&](DWORD confId, const CString& user, const CString& pass, Step failState) {
    int r = g_pConfSession->Login(confId, user, pass, left, 0);
    if (r == 0) {
      state = Step::Done;
      loggedIn = TRUE;
    } else {
      state = failState;
      ShowLoginError(r, left);
    }
    return r;
  };
  while (!loggedIn && !givenUp && !ProgramEnding()) {
    switch (state) {
      case Step::AutoLogin: {
        if (!ReadFirstSavedLogin(g_strMainIni, first)) {
          state = Step::LoginDialog;
          break;
        }
        const CString &user = first.user, &pass = first.password;
        char err[256] = {};
        int r = g_pConfSession->Connect(first.address, err);
        if (r == -4) {
          CheckUpdate(folder);
          return FALSE;
        }
        if (r < 0) {
          ShowRoadPrompt(err);
          state = Step::LoginDialog;
          break;
        }
        ST_CONF_LIST_ITEM* list = nullptr;
        int count = 0;
        if (!g_pConfSession->GetConfList(user, pass, &list, count)) {
          delete[] list;
          state = Step::LoginDialog;
          break;
        }
        if (count > 1) {
          dlgRoom.FreeList();
          dlgRoom.m_pList = list;
          dlgRoom.m_nCount = count;
          state = Step::ChooseRoom;
          initLogin = TRUE;
        } else if (count == 1) {
          DWORD id = list[0].ConfID;
          delete[] list;
          logIn(id, user, pass, Step::LoginDialog);
        } else {
          delete[] list;
          state = Step::LoginDialog;
        }
        break;
      }
      case Step::LoginDialog: {
        usedDialog = TRUE;
        INT_PTR answer;
        if (fromCommandLine == 1) {
          dlgLogin.m_strServer = m_login.szServer;
          dlgLogin.m_strUserName = m_login.szUserName;
          dlgLogin.m_strPassword = m_login.szPassword;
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
          state = Step::Done;
          givenUp = TRUE;
          break;
        }
        dlgRoom.FreeList();
        state = g_pConfSession->GetConfList(dlgLogin.m_strUserName, dlgLogin.m_strPassword, &dlgRoom.m_pList,
                                            dlgRoom.m_nCount)
                    ? Step::ChooseRoom
                    : Step::LoginDialog;
        WriteLog("OrvApp::Login 2\n");
        break;
      }
      case Step::ChooseRoom: {
        if (dlgRoom.m_nCount == 1) {
          logIn(dlgRoom.m_pList[0].ConfID, dlgLogin.m_strUserName, dlgLogin.m_strPassword, Step::LoginDialog);
          break;
        }
        dlgRoom.m_nResult = CDlgRoomList::RESULT_CANCEL;
        INT_PTR answer = dlgRoom.DoModal();
        WriteLog("OrvApp::Login 3\n");
        if (answer != IDOK) {
          state = Step::Done;
          givenUp = TRUE;
        } else {
          state = dlgRoom.m_nResult == CDlgRoomList::RESULT_BACK ? Step::LoginDialog : Step::EnterRoom;
        }
        break;
      }
      case Step::EnterRoom: {
        if (initLogin) {
          // Entry 0's user name and password, as the automatic road used them.
          initLogin = FALSE;
          dlgLogin.m_strUserName = first.user;
          dlgLogin.m_strPassword = first.password;
        }
        WriteLog("OrvApp::Login 4\n");
        logIn(dlgRoom.m_dwConfID, dlgLogin.m_strUserName, dlgLogin.m_strPassword, Step::ChooseRoom);
        break;
      }
      case Step::Done: givenUp = TRUE; break;
    }
  }
  if (loggedIn && usedDialog && !m_bFromLink) dlgLogin.SaveLoginInfo();
  WriteLog("OrvApp::Login 5\n");
  return loggedIn;
}

// ---- update --------------------------------------------------------------

int CLoginRoad::CheckUpdate(const char* folder) {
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
  // The file id is a GUID in its stored byte order.
  GUID fileId;
  static_assert(sizeof fileId == sizeof u.FileID);
  memcpy(&fileId, u.FileID, sizeof fileId);
  char fileIdText[37] = {};
  GuidToString(&fileId, fileIdText);
  BOOL r = LaunchUpdater(address, u.wPort, int(u.dwConfID), int(u.dwFilePwd), fileIdText, folder);
  if (r) return r;
  ShowRoadPrompt(LoadLangText("CTRLS_MES42"));
  return 0;
}

BOOL CLoginRoad::LaunchUpdater(const char* address, WORD port, int confId, int password, const char* fileIdText,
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
                                           {"patchstub.DLL", "patchstub.DLL"}, {"Update.exe", "UpdateTmp.exe"},
                                           // the platform libraries the updater links
                                           {"velkernel.dll", "velkernel.dll"}, {"velgdi.dll", "velgdi.dll"},
                                           {"veluser.dll", "veluser.dll"},     {"veldisplay.dll", "veldisplay.dll"}};
  for (const auto& c : kCopies) {
    // A library keeps the file name it has here ("parcelnet.dll" is
    // libparcelnet.so), since the copied updater looks for its libraries
    // beside itself under those names.
    CString target = c[1];
    if (strcmp(c[0], c[1]) == 0) {
      std::string native = velmora::MapPath(dir + c[0]);
      size_t slash = native.rfind('/');
      if (!native.empty()) target = native.c_str() + (slash == std::string::npos ? 0 : slash + 1);
    }
    CopyFile(dir + c[0], dir + "temp\\" + target, FALSE);
  }
  MakeOwnerOnly(dir + "temp\\Velmora.ini");

  std::string exe = velmora::MapPath(dir + "temp\\UpdateTmp.exe");
  chmod(exe.c_str(), 0700);
  // The updater's arguments as a vector: no shell and no quoting between
  // the offered values and the program. The file password goes as "-" and
  // a line on the updater's standard input, out of the process list.
  std::vector<std::string> args = {std::string(dir + "temp\\UpdateTmp.exe"),
                                   address,
                                   std::to_string(port),
                                   std::to_string(confId),
                                   "-",
                                   std::string(dir + "temp\\UpdateNew.exe"),
                                   fileIdText ? fileIdText : "",
                                   "0"};
  WriteLog("Update: %s %s %s %s %s %s %s %s\n", args[0].c_str(), args[1].c_str(), args[2].c_str(), args[3].c_str(),
           LOG_SECRET, args[5].c_str(), args[6].c_str(), args[7].c_str());
  args[0] = exe;
  std::string input = std::to_string(password) + "\n";
  velproc::Process updater;
  const bool ok = updater.Start(args, &input);
  std::fill(input.begin(), input.end(), '\0');
  if (ok) g_bUpdaterStarted = TRUE;
  return ok;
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

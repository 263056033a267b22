#include "ProgramStart.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "DebugLog.h"
#include "DlgAbout.h"
#include "DlgLogging.h"
#include "LoginRoad.h"
#include "MainStart.h"
#include "SavedLogins.h"
#include "SkinHost.h"
#include "platform_internal.h"

void SetUpToolkit() {
  SkinHost host;
  host.uiFont = &g_fontUI;
  host.text = &LoadLangText;
  host.relabelDialog = &LoadDlgLangText;
  host.log = [](const char* line) { WriteLog("%s", line); };
  // With no screen a box reaches nobody: its text goes to the console too.
  host.boxShown = [](const char*, const char* text) {
    if (NobodyAtTheScreen()) ConsoleMessage(text);
  };
  SetSkinHost(host);
}

void SetUpProgram(COrvApp& app) {
  app.m_parts.createMainObject = [&app] {
    SetUpToolkit();
    // The main window object; its conference wrapper is the one the login
    // road logs in with. Its media engine is made once the login dialog is
    // on screen: the dialog does not use it.
    CreateMainObject(true);
    // SIGTERM, SIGINT and a lost display: an orderly end.
    InstallEndHandler(&app.m_nExitCode);
    InstallRoadPrompts();
    // The main ini may hold remembered passwords.
    MakeOwnerOnly(g_strMainIni);
  };
  app.m_parts.loginRoad = [](StartRoad road, const LoginData& login) -> BOOL {
    CString folder = ProgramDrivePath();
    // The link handler marks a start it makes in the environment, which no
    // web page reaches; the programs this one starts do not inherit it.
    const char* mark = getenv(kLinkLoginVariable);
    const BOOL fromLink = mark && strcmp(mark, "1") == 0;
    unsetenv(kLinkLoginVariable);
    if (road == ROAD_ORDINARY) return CLoginRoad(login, fromLink).Login(folder, 0);
    if (road == ROAD_PREFILLED) return CLoginRoad(login, fromLink).Login(folder, 1);
    if (ProgramEnding()) return FALSE;
    CDlgLogging dlg;
    dlg.SetAppDir(folder);
    dlg.SetLoginData(&login);
    return dlg.DoModal() == IDOK;
  };
  app.m_parts.showFrame = [&app](const CString& title) -> BOOL {
    char name[65] = {};
    if (g_pConfSession && g_pConfSession->m_pConfInfo) memcpy(name, g_pConfSession->m_pConfInfo->szConfName, 64);
    WriteLog("logged in: %s\n", name);
    if (NobodyAtTheScreen()) ConsoleResult((std::string("logged in: ") + name).c_str());
    // From here on the program ends in order, by its window.
    app.m_nExitCode = 0;
    return ShowMainFrame(title);
  };
  app.m_parts.makeAboutBox = &OpenAboutBox;
}

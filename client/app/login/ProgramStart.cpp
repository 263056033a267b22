#include "ProgramStart.h"

#include <sys/stat.h>

#include "DebugLog.h"
#include "DlgAbout.h"
#include "DlgLogging.h"
#include "LoginRoad.h"
#include "PromptDlg.h"
#include "SavedLogins.h"
#include "SkinHost.h"
#include "platform_internal.h"

void SetUpToolkit() {
  SkinHost host;
  host.uiFont = &g_fontUI;
  host.text = &LoadLangText;
  host.relabelDialog = &LoadDlgLangText;
  host.log = [](const char* line) { WriteLog("%s", line); };
  SetSkinHost(host);
}

void SetUpProgram(COrvApp& app) {
  app.m_parts.createMainObject = [] {
    SetUpToolkit();
    if (!g_pConfSession) g_pConfSession = new CPreFrameSession;
    InstallRoadPrompts();
    // The main ini may hold remembered passwords.
    MakeOwnerOnly(g_strMainIni);
  };
  app.m_parts.loginRoad = [](StartRoad road, const LoginData& login) -> BOOL {
    CString folder = ProgramDrivePath();
    if (road == ROAD_ORDINARY) return CLoginRoad(login).Login(folder, 0);
    if (road == ROAD_PREFILLED) return CLoginRoad(login).Login(folder, 1);
    CDlgLogging dlg;
    dlg.SetAppDir(folder);
    dlg.SetLoginData(&login);
    return dlg.DoModal() == IDOK;
  };
  app.m_parts.showFrame = [&app](const CString&) -> BOOL {
    char name[65] = {};
    if (g_pConfSession && g_pConfSession->m_pConfInfo) memcpy(name, g_pConfSession->m_pConfInfo->szConfName, 64);
    WriteLog("logged in: %s\n", name);
    app.m_nExitCode = 0;
    int seconds = int(GetPrivateProfileInt("ClientInfo", "LoggedInNoticeSeconds", 10, g_strMainIni));
    if (seconds > 0) {
      CString text;
      text.Format("%s: %s", (LPCSTR)LoadLangText("CTRLS_LOGGEDIN"), name);
      CPromptDlg dlg(LoadLangText("CTRLS_Zel"), text, seconds, 0, NULL);
      dlg.DoModal();
    }
    if (g_pConfSession) {
      g_pConfSession->LogOutConf();
      delete g_pConfSession;
      g_pConfSession = nullptr;
    }
    // No main frame yet: the program ends here.
    return FALSE;
  };
  app.m_parts.makeAboutBox = &OpenAboutBox;
}

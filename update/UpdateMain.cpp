// update: started by the client from its temp folder with the file server,
// the conference and file ids, the file password ("-": on standard input)
// and the installer path; downloads, verifies and runs the new installer.
#include "UpdateDlg.h"

#include "SkinHost.h"

#include <climits>
#include <cstdlib>

namespace {
int s_argc = 0;
char** s_argv = nullptr;

CString HostText(CString key) { return UpdateText(key); }

class CUpdateApp : public CWinApp {
 public:
  CUpdateApp() : CWinApp(nullptr) {}
  BOOL InitInstance() override {
    Enable3dControls();
    char path[MAX_PATH] = {};
    ::GetModuleFileName(nullptr, path, sizeof path);
    g_strUpdateFolder = path;
    g_strUpdateFolder = g_strUpdateFolder.Left(g_strUpdateFolder.ReverseFind('\\') + 1);
    ::SetCurrentDirectory(g_strUpdateFolder);
    g_strUpdateIni = g_strUpdateFolder + "Velmora.ini";
    m_strLanguage = ChooseUpdateLanguage("");
    MakeUpdateFont();
    SkinHost host;
    host.uiFont = &g_fontUpdate;
    host.text = HostText;
    SetSkinHost(host);

    UpdateCommandLine cmd;
    if (ParseUpdateCommandLine(s_argc, s_argv, stdin, &cmd)) {
      // The folder the updater runs from: its program folder, or where
      // its file lies when tests point the program folder elsewhere.
      char exe[4096] = {};
      CString exeFolder;
      if (realpath("/proc/self/exe", exe)) {
        exeFolder = exe;
        exeFolder = exeFolder.Left(exeFolder.ReverseFind('/') + 1);
      }
      if (!InstallerPathAllowed(cmd.szPath, g_strUpdateFolder) &&
          (exeFolder.IsEmpty() || !InstallerPathAllowed(cmd.szPath, exeFolder))) {
        fprintf(stderr, "update: the installer path is outside the program's folder; nothing done\n");
        m_nExit = 2;
        return FALSE;
      }
      std::unique_ptr<IUpdateSystem> system = MakeUpdateSystem();
      CUpdateDlg dlg(system.get(), cmd);
      m_pMainWnd = &dlg;
      dlg.DoModal();
      m_pMainWnd = nullptr;
      if (dlg.m_bFailed) m_nExit = 1;
    } else {
      CUpdateEndDlg dlg;
      m_pMainWnd = &dlg;
      dlg.DoModal();
      m_pMainWnd = nullptr;
    }
    return FALSE;
  }
  int m_nExit = 0;
  CString m_strLanguage;
};
CUpdateApp theApp;
}  // namespace

int main(int argc, char** argv) {
  s_argc = argc;
  s_argv = argv;
  AfxWinMain(::GetModuleHandle(nullptr), nullptr, const_cast<char*>(""), SW_SHOWNORMAL);
  return theApp.m_nExit;
}

// Pictures of the login road's windows as a user sees them, for looking at
// (not a test): the login dialog, the room list, and a prompt box over the
// login dialog (the wrong-password answer), each opened where the road opens
// it (centred over its owner, or on the screen when it has none):
//   login_shots OUTDIR en|zh [WIDTHxHEIGHT]
// On the headless screen by default; with DISPLAY set and VELMORA_DISPLAY=sdl
// on a real (or Xvfb) screen, read back from what SDL2 shows.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "AppGlobals.h"
#include "DlgLogin.h"
#include "DlgRoomList.h"
#include "LoginResources.h"
#include "OrvApp.h"
#include "ProgramStart.h"
#include "PromptDlg.h"
#include "ShotTool.h"
#include "platform_test.h"

namespace fs = std::filesystem;

namespace {

using namespace shots;

// Where the road's modal dialog opens: centred over its owner or the screen.
void OpenCentred(CDialog& dlg) {
  dlg.CenterWindow();
  dlg.ShowWindow(SW_SHOW);
  Run();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: login_shots OUTDIR en|zh [WIDTHxHEIGHT]\n");
    return 2;
  }
  g_out = argv[1];
  const std::string tag = argv[2];
  const bool zh = tag == "zh";
  // The screen size, before the screen starts: SDL2 opens a window of it.
  if (!StartScreen(argc == 4 ? argv[3] : nullptr, 0, 0)) return 1;
  PlatformTest_UseManualClock();

  // A program folder of its own, with the product's skins and one saved server.
  fs::path home = fs::temp_directory_path() / ("login_shots_" + std::to_string(getpid()));
  fs::remove_all(home);
  fs::create_directories(home);
  fs::create_directory_symlink(fs::path(VELMORA_BIN_DIR) / "skins", home / "skins");
  fs::create_directory_symlink(fs::path(VELMORA_SOURCE_DIR) / "resources" / "Lng", home / "Lng");
  std::ofstream(home / "Velmora.ini") << "[LoginInfo]\nserverNum=1\nServerIp0=127.0.0.1:Demo conference\n"
                                         "UserName0=alice\n";
  setenv("VELMORA_HOME", home.c_str(), 1);
  ::SetCurrentDirectory(home.c_str());

  COrvApp app;
  app.m_strLanguage = zh ? "Simplified Chinese" : "English";
  g_strAppDir = ProgramDrivePath();
  g_strLangFile = (home / "Lng" / (zh ? "SimplifiedChinese.ini" : "English.ini")).c_str();
  g_strMainIni = (home / "Velmora.ini").c_str();
  LOGFONT lf = {};
  ::SystemParametersInfo(SPI_GETICONTITLELOGFONT, sizeof lf, &lf, 0);
  g_fontUI.CreateFontIndirect(&lf);
  SetUpToolkit();

  bool ok = true;
  {
    CDlgLogin login;
    login.Create(IDD_LOGIN);
    OpenCentred(login);
    ok &= Shot("login_" + tag);

    CPromptDlg* prompt = new CPromptDlg(LoadLangText("CTRLS_Zel"), LoadLangText("CTRLS_MES11"), 0, 0, &login);
    prompt->Create(IDD_PROMPT, &login);
    prompt->SetModal(FALSE);
    prompt->CenterWindow();
    PlatformTest_AdvanceAndRun(20);  // the box shows itself on its timer
    ok &= Shot("login_prompt_" + tag);
    prompt->DestroyWindow();  // deletes itself
    Run();
    login.DestroyWindow();
  }
  {
    CDlgRoomList room;
    const char* names[] = {"Project Aurora", "Weekly Planning", "Open Lobby"};
    room.m_nCount = 3;
    room.m_pList = new ST_CONF_LIST_ITEM[3]{};
    for (int i = 0; i < 3; ++i) {
      room.m_pList[i].ConfID = DWORD(101 + i);
      std::snprintf(room.m_pList[i].szConfName, sizeof room.m_pList[i].szConfName, "%s", names[i]);
      room.m_pList[i].wMaxUser = WORD(20 + i);
      room.m_pList[i].wCurCount = WORD(3 - i);
    }
    room.Create(IDD_ROOMLIST);
    OpenCentred(room);
    ok &= Shot("roomlist_" + tag);
    room.DestroyWindow();
  }
  Run();
  PlatformTest_UseRealClock();
  fs::remove_all(home);
  return ok ? 0 : 1;
}

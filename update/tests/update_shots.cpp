// Pictures of the updater's boxes as a user sees them, for looking at (not a
// test): the update box downloading, installing and done, the question
// before an older release is installed, and the finished box (dialog 103):
//   update_shots OUTDIR en|zh [WIDTHxHEIGHT]
// On the headless screen by default; with DISPLAY set and VELMORA_DISPLAY=sdl
// on a real (or Xvfb) screen, read back from what SDL2 shows.
#include "ShotTool.h"
#include "SkinHost.h"
#include "UpdateDlg.h"
#include "dialog_script.h"
#include "parcelnet.h"
#include "platform_test.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace shots;

namespace {

// A download that stands at the given percent; an installer that runs.
struct ScriptedSystem : IUpdateSystem {
  int status = int(FTP_STATUS_RUNNING), percent = 0;
  bool ended = false;
  int RecFile(const UpdateCommandLine&, const char*) override { return -3; }
  int RecvStatus(int, int*, int* p, int*) override {
    *p = percent;
    return status;
  }
  void StopRec(int) override {}
  bool StartInstaller(const std::vector<std::string>&) override { return true; }
  bool InstallerEnded() override { return ended; }
  int Message(CWnd*, const CString&, const CString&, UINT) override { return IDOK; }
};

CString HostText(CString key) { return UpdateText(key); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: update_shots OUTDIR en|zh [WIDTHxHEIGHT]\n");
    return 2;
  }
  g_out = argv[1];
  const std::string tag = argv[2];
  const bool zh = tag == "zh";
  if (!StartScreen(argc == 4 ? argv[3] : nullptr, 0, 0)) return 1;
  PlatformTest_UseManualClock();

  fs::path home = fs::temp_directory_path() / ("update_shots_" + std::to_string(getpid()));
  fs::remove_all(home);
  fs::create_directories(home);
  fs::create_directory_symlink(fs::path(VELMORA_BIN_DIR) / "skins", home / "skins");
  fs::create_directory_symlink(fs::path(VELMORA_SOURCE_DIR) / "resources" / "Lng", home / "Lng");
  setenv("VELMORA_HOME", home.c_str(), 1);
  ::SetCurrentDirectory(home.c_str());
  g_strUpdateFolder = (home.string() + "/").c_str();
  g_strUpdateIni = g_strUpdateFolder + "Velmora.ini";
  g_strUpdateLangFile = (home / "Lng" / (zh ? "SimplifiedChinese.ini" : "English.ini")).c_str();
  MakeUpdateFont();
  SkinHost host;
  host.uiFont = &g_fontUpdate;
  host.text = HostText;
  SetSkinHost(host);

  bool ok = true;
  {
    ScriptedSystem sys;
    UpdateCommandLine cmd;
    strcpy(cmd.szServer, "127.0.0.1");
    strcpy(cmd.szPath, (home / "UpdateNew.exe").c_str());
    CUpdateDlg dlg(&sys, cmd);
    dlg.Create(IDD_UPDATE_DIALOG, nullptr);
    dlg.CenterWindow();
    dlg.ShowWindow(SW_SHOW);
    sys.percent = 45;
    dlg.OnDownloadTimer();
    for (int i = 0; i < 3; i++) dlg.OnDotsTimer();
    ok &= Shot("update_downloading_" + tag);
    // The installer runs: its phase counts on from 90.
    dlg.m_nFinishing = 4;
    dlg.OnInstallerTimer();
    dlg.OnDotsTimer();
    ok &= Shot("update_installing_" + tag);
    sys.ended = true;
    dlg.OnInstallerTimer();
    ok &= Shot("update_done_" + tag);
    dlg.DestroyWindow();
  }
  {
    // The question before an older release is installed, shot once it
    // is up and then answered no.
    PlatformTest_UseRealClock();
    static bool shotOk = false;
    static std::string name;
    name = "update_older_" + tag;
    DialogScript script;
    script.script = [](HWND box) {
      ::SetTimer(box, 1, 1, [](HWND w, UINT, UINT_PTR id, DWORD) {
        ::KillTimer(w, id);
        ::UpdateWindow(w);
        shotOk = Shot(name);
        ::PostMessage(w, WM_COMMAND, IDNO, 0);
      });
    };
    ShowUpdateMessage(nullptr, UpdateText("CTRLS_UPDATEOLDER"), UpdateText("CTRLS_ORV"), MB_YESNO | MB_ICONQUESTION);
    ok &= shotOk;
    PlatformTest_UseManualClock();
  }
  {
    CUpdateEndDlg dlg;
    dlg.Create(IDD_UPDATE_END, nullptr);
    dlg.CenterWindow();
    dlg.ShowWindow(SW_SHOW);
    ok &= Shot("update_end_" + tag);
    dlg.DestroyWindow();
  }
  fs::remove_all(home);
  return ok ? 0 : 1;
}

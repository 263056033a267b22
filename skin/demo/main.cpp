// velmora-skins: the skinned controls in one dialog on the screen (SDL2 when
// a graphical session exists), for a person to try them. Started by hand;
// not installed.
//   velmora-skins                        the dialog, modal, until OK or Cancel
//   velmora-skins --lang zh              with Chinese texts (en, the default: English)
//   velmora-skins --shot out.png         the dialog drawn once, saved as a PNG, then exit
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "SkinsDemo.h"
#include "platform_test.h"

namespace {

class CSkinsDemoApp : public CWinApp {
 public:
  BOOL InitInstance() override {
    const char* shot = nullptr;
    const velskins::DemoTexts* texts = &velskins::kEnglish;
    // The arguments, as the program entry joined them: blank-separated,
    // quoted where they hold blanks.
    std::vector<std::string> argv;
    std::string arg;
    bool quoted = false, any = false;
    for (const char* p = m_lpCmdLine ? m_lpCmdLine : ""; *p; ++p) {
      if (*p == '"') {
        quoted = !quoted;
        any = true;
      } else if (*p == ' ' && !quoted) {
        if (any) argv.push_back(arg);
        arg.clear();
        any = false;
      } else {
        arg += *p;
        any = true;
      }
    }
    if (any) argv.push_back(arg);
    for (size_t i = 0; i < argv.size(); ++i) {
      if (argv[i] == "--shot" && i + 1 < argv.size()) {
        shot = argv[++i].c_str();
      } else if (argv[i] == "--lang" && i + 1 < argv.size()) {
        texts = velskins::DemoTextsFor(argv[++i].c_str());
        if (!texts) return Fail("--lang takes en or zh");
      } else {
        return Fail("usage: velmora-skins [--lang en|zh] [--shot file.png]");
      }
    }
    // A picture's path is taken from where the program was started (a path
    // of this machine: the picture is written by a test hook).
    std::string path = shot ? std::filesystem::absolute(shot).string() : "";
    // The skins are read from the program folder, as the program does.
    char module[MAX_PATH] = {};
    ::GetModuleFileName(NULL, module, MAX_PATH);
    std::string folder = module;
    folder = folder.substr(0, folder.find_last_of("\\/"));
    ::SetCurrentDirectory(folder.c_str());
    ::InitCommonControls();

    velskins::CSkinsDemoDlg dlg(*texts);
    if (!shot) {
      INT_PTR r = dlg.DoModal();
      std::printf("dialog ended with %d\n", (int)r);
      return FALSE;
    }
    if (!dlg.CreateModeless()) return Fail("the dialog could not be made");
    dlg.CenterWindow();
    dlg.ShowWindow(SW_SHOW);
    PlatformTest_RunUntilIdle();
    BOOL ok = PlatformTest_SaveWindowPng(dlg.m_hWnd, path.c_str());
    dlg.DestroyWindow();
    std::printf("%s %s (%s)\n", ok ? "saved" : "could not save", path.c_str(), PlatformTest_DisplayName().c_str());
    m_nExit = ok ? 0 : 1;
    return FALSE;
  }
  int ExitInstance() override { return m_nExit; }

 private:
  BOOL Fail(const char* why) {
    std::fprintf(stderr, "velmora-skins: %s\n", why);
    m_nExit = 2;
    return FALSE;
  }
  int m_nExit = 0;
};

CSkinsDemoApp theApp;

}  // namespace

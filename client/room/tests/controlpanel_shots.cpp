// Pictures of the control panel and each of its popups, for looking at and
// keeping as references (not a test):
//   controlpanel_shots OUTDIR en|zh|tc [WIDTHxHEIGHT]
// tc names the language "Traditional Chinese" (the zh texts), which picks
// the third skin folder. On the headless screen by default; with DISPLAY set
// and VELMORA_DISPLAY=sdl on a real (or Xvfb) screen.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "AppGlobals.h"
#include "ControlPanel.h"
#include "FakeRoomHost.h"
#include "ShotTool.h"
#include "platform_test.h"

namespace {

using namespace shots;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: controlpanel_shots OUTDIR en|zh|tc [WIDTHxHEIGHT]\n");
    return 2;
  }
  g_out = argv[1];
  std::string lang = argv[2];
  int width = 1100, height = 720;
  if (!StartScreen(argc == 4 ? argv[3] : nullptr, width, height)) return 1;
  width = ::GetSystemMetrics(SM_CXSCREEN);
  height = ::GetSystemMetrics(SM_CYSCREEN);
  setenv("VELMORA_HOME", VELMORA_BIN_DIR, 1);
  ::SetCurrentDirectory(VELMORA_BIN_DIR);
  std::string file = std::string(VELMORA_SOURCE_DIR "/resources/Lng/") + (lang == "en" ? "English.ini" : "SimplifiedChinese.ini");
  if (lang == "tc") {
    // The Chinese texts under the name that picks the third skin folder.
    std::ifstream in(file);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t at = all.find("Language=Simplified Chinese");
    if (at != std::string::npos) all.replace(at, 27, "Language=Traditional Chinese");
    file = g_out + "/tc.ini";
    std::ofstream(file) << all;
  }
  g_strLangFile = file.c_str();

  FakeRoomHost host;
  host.rights[RIGHT_RECV_VIDEO] = TRUE;
  host.rights[RIGHT_PRESENT] = TRUE;
  host.rights[RIGHT_SCREEN_BROADCAST] = TRUE;
  host.rights[RIGHT_RECORD] = TRUE;
  host.myUserType = 0;
  host.layoutMode = 1;
  host.mainVideoID = 8;
  host.mySpeak = 2;
  SetRoomHost(&host);
  CWnd main;
  main.CreateEx(0, AfxRegisterWndClass(0, NULL, (HBRUSH)::GetStockObject(GRAY_BRUSH)), "main", WS_POPUP | WS_VISIBLE,
                0, 0, width, height, NULL, NULL);
  host.mainDlg = &main;

  CDlgControlPanel panel(&main);
  panel.CreatePanel(&main);
  panel.MoveWindow(20, 20, 1040, panel.GetPanelHeight());
  panel.ShowWindow(SW_SHOW);
  panel.EnableSpeakButton(TRUE);
  panel.UpdateRights();
  panel.SetSpeakState(2);  // speaking: the checked look
  Shot("controlpanel_" + lang);

  const struct {
    UINT id;
    const char* name;
  } buttons[] = {{IDC_CP_SYSTEM, "system"}, {IDC_CP_REQUEST, "request"}, {IDC_CP_OPERATION, "operation"},
                 {IDC_CP_MANAGE, "manage"}, {IDC_CP_LAYOUT, "layout"},   {IDC_CP_CONFSET, "confset"},
                 {IDC_CP_HELP, "help"}};
  for (const auto& b : buttons) {
    CRect rc;
    panel.GetDlgItem(b.id)->GetWindowRect(&rc);
    bool shot = false;
    std::string name = std::string("controlpanel_popup_") + b.name + "_" + lang;
    PlatformTest_SetMenuIdleHook([&] {
      if (!shot) {
        if (std::string(b.name) == "system") {  // open the language submenu too
          PlatformTest_Key(VK_DOWN, TRUE), PlatformTest_Key(VK_DOWN, FALSE);
          PlatformTest_Key(VK_DOWN, TRUE), PlatformTest_Key(VK_DOWN, FALSE);
          PlatformTest_Key(VK_RIGHT, TRUE), PlatformTest_Key(VK_RIGHT, FALSE);
          shot = true;
          return;
        }
        Shot(name), shot = true;
      } else if (std::string(b.name) == "system" && name.size()) {
        Shot(name);
        name.clear();
      }
      PlatformTest_Key(VK_ESCAPE, TRUE);
      PlatformTest_Key(VK_ESCAPE, FALSE);
    });
    PlatformTest_Click(rc.CenterPoint().x, rc.CenterPoint().y);
    Run();
    PlatformTest_SetMenuIdleHook(nullptr);
    PlatformTest_MouseMove(width - 5, height - 5);
    Run();
  }
  panel.DestroyWindow();
  main.DestroyWindow();
  SetRoomHost(nullptr);
  return 0;
}

// Pictures of the record player (mode 1, four video windows: three waiting
// for their first picture, one showing it) and of the record list, for
// looking at (not a test):
//   reelview_shots OUTDIR en|zh [WIDTHxHEIGHT]
// On the headless screen by default; with DISPLAY set and
// VELMORA_DISPLAY=sdl on a real (or Xvfb) screen.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "AboutDlg.h"
#include "AppGlobals.h"
#include "DlgMain.h"
#include "DlgRecordList.h"
#include "FakePlayers.h"
#include "PlayerGlobals.h"
#include "ReelResources.h"
#include "ShotTool.h"
#include "SkinPicture.h"
#include "platform_test.h"

using namespace shots;

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: reelview_shots OUTDIR en|zh [WIDTHxHEIGHT]\n");
    return 2;
  }
  g_out = argv[1];
  const std::string lang = argv[2];
  if (!StartScreen(argc == 4 ? argv[3] : nullptr, 1280, 800)) return 1;
  setenv("VELMORA_HOME", VELMORA_BIN_DIR, 1);
  ::SetCurrentDirectory(VELMORA_BIN_DIR);
  g_strLangFile =
      (std::string(VELMORA_SOURCE_DIR "/resources/Lng/") + (lang == "en" ? "English.ini" : "SimplifiedChinese.ini"))
          .c_str();
  g_strPlayerLangFile = g_strLangFile;
  g_strPlayerDir = VELMORA_BIN_DIR "/";
  g_strPlayerIni = VELMORA_BIN_DIR "/Velmora.ini";
  SetReelPlayerFactory(&kFakePlayers);
  CSkinPicture background;
  background.Load(VELMORA_BIN_DIR "/skins/ZelPLAYER/ZelPlayerBk.jpg");
  SetPlayerBackground(&background);

  CDlgMain player;
  if (!player.Create(IDD_REELVIEW_MAIN, nullptr)) return 1;
  player.MoveWindow(40, 30, 800, 640);
  CPlayViewer& viewer = player.Viewer();
  viewer.CreatePlayers(0);
  viewer.ShowWindow(SW_SHOW);
  BYTE layout[60] = {};
  layout[0] = 1;  // mode 1
  layout[2] = 2;  // video window 0 in the main area
  layout[8] = 1;  // alone
  const WORD ids[4] = {11, 12, 13, 14};
  for (int i = 0; i < 4; ++i) layout[14 + 2 * i] = BYTE(ids[i]);
  layout[50] = 0x20, layout[51] = 3, layout[52] = 0x58, layout[53] = 2;  // 800 x 600
  viewer.HandleSyncWinLayout(layout, 60);
  viewer.VideoWnd(1)->PostMessage(WM_PLAY_FIRSTFRAME, 0, 0);
  Run();
  if (!Shot("player_" + lang)) return 1;

  // The menu of the player open (its first item lit), the about box,
  // and full screen.
  {
    CMenuBarCtrl& bar = player.MenuBar();
    CRect r;
    bar.GetItemRect(0, &r);
    bar.ClientToScreen(&r);
    bool shot = false, ok = true;
    PlatformTest_SetMenuIdleHook([&] {
      if (!shot) {
        shot = true;
        PlatformTest_Key(VK_DOWN, TRUE), PlatformTest_Key(VK_DOWN, FALSE);
        return;
      }
      static int idle = 0;
      if (idle++ == 0) {
        ok = Shot("player_menu_" + lang);
        PlatformTest_Key(VK_ESCAPE, TRUE), PlatformTest_Key(VK_ESCAPE, FALSE);
      }
    });
    PlatformTest_Click(r.CenterPoint().x, r.CenterPoint().y);
    PlatformTest_RunUntilIdle();
    PlatformTest_SetMenuIdleHook({});
    if (!ok) return 1;
  }
  {
    struct ShotAbout : CAboutDlg {
      std::string name;
      bool ok = false;
      BOOL OnInitDialog() override {
        CAboutDlg::OnInitDialog();
        CenterWindow();
        PostMessage(WM_APP);
        return TRUE;
      }
      LRESULT WindowProc(UINT m, WPARAM w, LPARAM l) override {
        if (m == WM_APP) {
          Run();
          ok = Shot(name);
          m_btnOK.PostMessage(WM_KEYDOWN, VK_ESCAPE, 0);
          return 0;
        }
        return CAboutDlg::WindowProc(m, w, l);
      }
    } about;
    about.name = "about_" + lang;
    about.DoModal();
    if (!about.ok) return 1;
  }
  player.SetFullScreen(TRUE);
  Run();
  if (!Shot("player_full_" + lang)) return 1;
  player.SendMessage(WM_PLAY_KEYHOOK, 2, VK_ESCAPE);
  Run();

  std::string records = g_out + "/records";
  std::string mk = "mkdir -p '" + records + "'";
  if (std::system(mk.c_str()) != 0) return 1;
  for (const char* name :
       {"Weekly review_20261211093000.zelv", "Design_20261212140512.zelv", "周会_20261213090000.zelv"})
    std::ofstream(records + "/" + name) << "x";
  g_strRecordPath = records.c_str();
  CDlgRecordList list;
  if (!list.Create(IDD_RECORD_LIST, nullptr)) return 1;
  list.MoveWindow(900, 80, 236, 300);
  list.ShowWindow(SW_SHOW);
  list.m_list.SetCurSel(1);
  if (!Shot("recordlist_" + lang)) return 1;
  list.DestroyWindow();
  player.DestroyWindow();
  SetReelPlayerFactory(nullptr);
  return 0;
}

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

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: reelview_shots OUTDIR en|zh [WIDTHxHEIGHT]\n");
        return 2;
    }
    g_out = argv[1];
    const std::string lang = argv[2];
    if (!StartScreen(argc == 4 ? argv[3] : nullptr, 1280, 800))
        return 1;
    setenv("VELMORA_HOME", VELMORA_BIN_DIR, 1);
    ::SetCurrentDirectory(VELMORA_BIN_DIR);
    g_strLangFile = (std::string(VELMORA_SOURCE_DIR "/resources/Lng/") +
                     (lang == "en" ? "English.ini" : "SimplifiedChinese.ini"))
                        .c_str();
    SetReelPlayerFactory(&kFakePlayers);
    CSkinPicture background;
    background.Load(VELMORA_BIN_DIR "/skins/ZelPLAYER/ZelPlayerBk.jpg");
    SetPlayerBackground(&background);

    CDlgMain player;
    if (!player.Create(IDD_REELVIEW_MAIN, nullptr))
        return 1;
    player.MoveWindow(40, 30, 800, 640);
    CPlayViewer& viewer = player.Viewer();
    viewer.CreatePlayers(0);
    viewer.ShowWindow(SW_SHOW);
    BYTE layout[60] = {};
    layout[0] = 1;  // mode 1
    layout[2] = 2;  // video window 0 in the main area
    layout[8] = 1;  // alone
    const WORD ids[4] = {11, 12, 13, 14};
    for (int i = 0; i < 4; ++i)
        layout[14 + 2 * i] = BYTE(ids[i]);
    layout[50] = 0x20, layout[51] = 3, layout[52] = 0x58, layout[53] = 2;  // 800 x 600
    viewer.HandleSyncWinLayout(layout, 60);
    viewer.VideoWnd(1)->PostMessage(WM_PLAY_FIRSTFRAME, 0, 0);
    Run();
    if (!Shot("player_" + lang))
        return 1;

    std::string records = g_out + "/records";
    std::string mk = "mkdir -p '" + records + "'";
    if (std::system(mk.c_str()) != 0)
        return 1;
    for (const char* name : {"Weekly review_20261211093000.zelv", "Design_20261212140512.zelv", "周会_20261213090000.zelv"})
        std::ofstream(records + "/" + name) << "x";
    g_strRecordPath = records.c_str();
    CDlgRecordList list;
    if (!list.Create(IDD_RECORD_LIST, nullptr))
        return 1;
    list.MoveWindow(900, 80, 236, 300);
    list.ShowWindow(SW_SHOW);
    list.m_list.SetCurSel(1);
    if (!Shot("recordlist_" + lang))
        return 1;
    list.DestroyWindow();
    player.DestroyWindow();
    SetReelPlayerFactory(nullptr);
    return 0;
}

#include "ReelResources.h"

#include <string>

#include "commctrl.h"
#include "restable.h"
#include "windows.h"

namespace {

#define N(a) (int)(sizeof a / sizeof a[0])

// The main dialog: a popup with caption and sizing frame; the view and the
// control bar are placed by code.
const DLGDEF kMain = {
    WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | DS_SETFONT | DS_CENTER,
    0,
    0,
    0,
    480,
    380,
    "Velmora Conference Player",
    "宋体",
    9,
    nullptr,
    0,
    nullptr};
const DLGDEF kViewer = {WS_CHILD | DS_SETFONT | WS_CLIPCHILDREN, 0, 0, 0, 320, 240, "", "宋体", 9, nullptr, 0, nullptr};
const DLGDEF kVideo = {WS_CHILD | DS_SETFONT | WS_CLIPCHILDREN, 0, 0, 0, 120, 90, "", "宋体", 9, nullptr, 0, nullptr};
const DLGDEF kMedia = {WS_CHILD | WS_VISIBLE | DS_SETFONT, 0, 0, 0, 61, 54, "", "宋体", 9, nullptr, 0, nullptr};
const DLGDEF kScreen = {WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | DS_SETFONT,
                        0,
                        0,
                        0,
                        42,
                        30,
                        "",
                        "宋体",
                        9,
                        nullptr,
                        0,
                        nullptr};

// The control bar: owner-drawn buttons placed in pixels by the bar, the
// seek slider, hidden buttons the bar shows where it needs them.
const DLGITEMDEF kBarItems[] = {
    {"Button", "播放", IDC_BAR_PLAY, BS_OWNERDRAW | WS_VISIBLE, 0, 5, 5, 20, 20},
    {"Button", "暂停", IDC_BAR_PAUSE, BS_OWNERDRAW, 0, 5, 5, 20, 20},
    {"Button", "停止", IDC_BAR_STOP, BS_OWNERDRAW | WS_VISIBLE, 0, 30, 5, 15, 15},
    {"Button", "全屏", IDC_BAR_FULLSCREEN, BS_OWNERDRAW | WS_VISIBLE, 0, 50, 5, 10, 10},
    {"Button", "静音", IDC_BAR_MUTE, BS_OWNERDRAW | WS_VISIBLE, 0, 190, 5, 10, 10},
    {"Button", "打开文件", IDC_BAR_OPEN, BS_OWNERDRAW, 0, 190, 5, 10, 10},
    {"Button", "-", IDC_BAR_MIN, BS_OWNERDRAW, 0, 180, 5, 8, 8},
    {"Button", "X", IDC_BAR_CLOSE, BS_OWNERDRAW, 0, 200, 5, 8, 8},
    {TRACKBAR_CLASSA, "", IDC_BAR_SEEK, TBS_HORZ | TBS_NOTICKS | TBS_BOTH | WS_VISIBLE, 0, 92, 20, 72, 10},
};
const DLGDEF kBar = {WS_POPUP | DS_SETFONT, 0, 0, 0, 213, 44, "", "宋体", 9, kBarItems, N(kBarItems), nullptr};

// The about box: its look is its skin picture; the texts come from the
// language file.
const DLGITEMDEF kAboutItems[] = {
    {"Static", "Static", IDC_ABOUT_TITLE, SS_CENTER, 0, 33, 6, 232, 13},
    {"Static", "6.00.00.01", IDC_ABOUT_VERSION, SS_LEFT | WS_VISIBLE, 0, 207, 101, 73, 12},
    {"Static", "版本:", IDC_ABOUT_VERSION_LABEL, SS_LEFT, 0, 165, 101, 34, 12},
    {"Button", "", IDC_ABOUT_OK, BS_OWNERDRAW | WS_VISIBLE | WS_TABSTOP, 0, 111, 117, 58, 16},
};
const DLGDEF kAbout = {WS_POPUP | DS_SETFONT, 0, 0, 0, 282, 144, "", "宋体", 9, kAboutItems, N(kAboutItems), nullptr};

}  // namespace

void RegisterReelResources() {
  static ResourceTable table;
  static const bool done = [] {
    table.Dialog(IDD_REELVIEW_MAIN, kMain)
        .Dialog(IDD_PLAY_VIEWER, kViewer)
        .Dialog(IDD_PLAY_VIDEO, kVideo)
        .Dialog(IDD_MEDIA_WND, kMedia)
        .Dialog(IDD_SCREEN_WND, kScreen)
        .Dialog(IDD_CONTROL_BAR, kBar)
        .Dialog(IDD_ABOUT_PLAYER, kAbout)
        .IconFile(IDR_REELVIEW_ICON, "skins\\res\\128.ico");
    auto bitmap = [](int id) { table.BitmapFile(id, ("skins\\reel\\" + std::to_string(id) + ".bmp").c_str()); };
    for (int id = 132; id <= 159; ++id) bitmap(id);
    for (int id : {166, 167, 172, 173, 174, 175, 176, 177, 187}) bitmap(id);
    for (int id : {IDI_MENU_EXIT, IDI_MENU_OPEN, IDI_MENU_ITEM}) {
      table.IconFile(id, ("skins\\reel\\" + std::to_string(id) + ".ico").c_str());
    }
    return true;
  }();
  (void)done;
}

#include "ReelResources.h"

#include "restable.h"
#include "windows.h"

namespace {

// The main dialog: a popup with caption and sizing frame; the view and the
// control bar are placed by code.
const DLGDEF kMain = {WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | DS_SETFONT |
                          DS_CENTER,
                      0, 0, 0, 480, 380, "Velmora Conference Player", "宋体", 9, nullptr, 0, nullptr};
const DLGDEF kViewer = {WS_CHILD | DS_SETFONT | WS_CLIPCHILDREN, 0, 0, 0, 320, 240, "", "宋体", 9, nullptr, 0, nullptr};
const DLGDEF kVideo = {WS_CHILD | DS_SETFONT | WS_CLIPCHILDREN, 0, 0, 0, 120, 90, "", "宋体", 9, nullptr, 0, nullptr};
const DLGDEF kMedia = {WS_CHILD | WS_VISIBLE | DS_SETFONT, 0, 0, 0, 61, 54, "", "宋体", 9, nullptr, 0, nullptr};
const DLGDEF kScreen = {WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | DS_SETFONT, 0, 0, 0, 42, 30, "", "宋体", 9,
                        nullptr, 0, nullptr};

}  // namespace

void RegisterReelResources()
{
    static ResourceTable table;
    static const bool done = [] {
        table.Dialog(IDD_REELVIEW_MAIN, kMain)
            .Dialog(IDD_PLAY_VIEWER, kViewer)
            .Dialog(IDD_PLAY_VIDEO, kVideo)
            .Dialog(IDD_MEDIA_WND, kMedia)
            .Dialog(IDD_SCREEN_WND, kScreen)
            .IconFile(IDR_REELVIEW_ICON, "skins\\res\\128.ico");
        return true;
    }();
    (void)done;
}

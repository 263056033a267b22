#include "MainResources.h"

#include "DlgMain.h"
#include "restable.h"

namespace {

// Two owner-drawn tab buttons; the layout places them.
const DLGITEMDEF kMainItems[] = {
    {"Button", "userlist", IDC_TAB_USERLIST, BS_OWNERDRAW | WS_TABSTOP, 0, 13, 126, 41, 22},
    {"Button", "filelist", IDC_TAB_FILELIST, BS_OWNERDRAW | WS_TABSTOP, 0, 71, 126, 42, 23},
};
const DLGDEF kMain = {WS_CHILD | DS_SETFONT,
                      0,
                      0,
                      0,
                      282,
                      211,
                      "",
                      "宋体",
                      10,
                      kMainItems,
                      (int)(sizeof kMainItems / sizeof kMainItems[0]),
                      nullptr};

}  // namespace

void RegisterMainResources()
{
    static ResourceTable table;
    static const bool registered = [] {
        table.Dialog(IDD_MAINDLG, kMain)
            .IconFile(IDI_MAINFRAME, "skins\\res\\128.ico")
            .CursorFile(IDC_DRAG_CURSOR, "skins\\res\\157.cur")
            .String(IDR_MAINFRAME, "");
        return true;
    }();
    (void)registered;
}

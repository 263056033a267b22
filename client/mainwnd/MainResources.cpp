#include "MainResources.h"

#include "DlgChairPassword.h"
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

// The chair password prompt.
const DLGITEMDEF kChairPasswordItems[] = {
    {"Edit", "", IDC_CHAIR_PASSWORD_EDIT, ES_PASSWORD | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 0, 102, 31, 100, 14},
    {"Button", "确定(&O)", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 61, 57, 40, 15},
    {"Button", "取消(&C)", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 0, 113, 57, 40, 15},
    {"Static", "请输入会议室密码：", IDC_CHAIR_PASSWORD_LABEL, SS_LEFT, 0, 9, 34, 93, 12},
    {"Button", "", IDC_CHAIR_PASSWORD_CLOSE, BS_PUSHBUTTON, 0, 193, 7, 12, 11},
    {"Static", "申请主席", IDC_CHAIR_PASSWORD_TITLE, SS_LEFT, 0, 4, 5, 84, 13},
};
const DLGDEF kChairPassword = {WS_POPUP | DS_SETFONT, 0, 0, 0, 220, 80, "", "宋体", 9, kChairPasswordItems,
                               (int)(sizeof kChairPasswordItems / sizeof kChairPasswordItems[0]), nullptr};

}  // namespace

void RegisterMainResources()
{
    static ResourceTable table;
    static const bool registered = [] {
        table.Dialog(IDD_MAINDLG, kMain)
            .Dialog(IDD_CHAIR_PASSWORD, kChairPassword)
            .IconFile(IDI_MAINFRAME, "skins\\res\\128.ico")
            .CursorFile(IDC_DRAG_CURSOR, "skins\\res\\157.cur")
            .String(IDR_MAINFRAME, "");
        return true;
    }();
    (void)registered;
}

#include "LoginResources.h"

#include <mutex>

#include "NonProgressBar.h"
#include "commctrl.h"
#include "restable.h"
#include "windows.h"

namespace {

#define N(a) (int)(sizeof a / sizeof a[0])

const DLGITEMDEF kAboutItems[] = {
    {"Static", "", IDC_ABOUT_TITLE, SS_CENTER | 0, 0, 10, 10, 262, 12},
    {"Static", "6.00.00.01", IDC_ABOUT_VERSION, SS_LEFT, 0, 150, 90, 70, 10},
};
const DLGDEF kAbout = {WS_POPUP | DS_SETFONT, 0, 0, 0, 282, 122, "", "Tahoma", 9, kAboutItems, N(kAboutItems), NULL};

// Positions here are placeholders: the dialogs place their items in pixels.
const DLGITEMDEF kLoginItems[] = {
    {"Edit", "", IDC_LOGIN_USER, ES_AUTOHSCROLL | WS_TABSTOP, 0, 90, 56, 100, 12},
    {"Edit", "", IDC_LOGIN_PASSWORD, ES_PASSWORD | ES_AUTOHSCROLL | WS_TABSTOP, 0, 90, 72, 100, 12},
    {"Button", "Next", IDC_LOGIN_NEXT, BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 40, 110, 40, 14},
    {"Button", "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 0, 100, 110, 40, 14},
    {"Static", "User name:", IDC_LOGIN_USER_LABEL, SS_RIGHT, 0, 10, 58, 70, 8},
    {"Static", "Password:", IDC_LOGIN_PASSWORD_LABEL, SS_RIGHT, 0, 10, 74, 70, 8},
    {"Button", "", IDC_LOGIN_SAVEPASS, BS_AUTOCHECKBOX | WS_TABSTOP, 0, 130, 96, 8, 8},
    {"ComboBox", "", IDC_LOGIN_SERVER, CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL | WS_TABSTOP, 0, 90, 40, 100, 80},
    {"Static", "Server:", IDC_LOGIN_SERVER_LABEL, SS_RIGHT, 0, 10, 42, 70, 8},
    {"Static", "Log in", IDC_LOGIN_TITLE, SS_LEFT, 0, 15, 5, 100, 10},
    {"Static", "Remember password", IDC_LOGIN_SAVEPASS_LABEL, SS_LEFT, 0, 140, 96, 70, 8},
    {"Button", "", IDC_LOGIN_AUTOLOGIN, BS_AUTOCHECKBOX | WS_TABSTOP, 0, 70, 96, 8, 8},
    {"Static", "Log in automatically", IDC_LOGIN_AUTOLOGIN_LABEL, SS_LEFT, 0, 80, 96, 60, 8},
    {"Button", "", IDC_LOGIN_CLOSE, BS_PUSHBUTTON, 0, 200, 3, 10, 9},
};
const DLGDEF kLogin = {
    WS_POPUP | DS_SETFONT | DS_CENTER, 0, 0, 0, 216, 133, "", "Tahoma", 9, kLoginItems, N(kLoginItems), NULL};

const DLGITEMDEF kRoomItems[] = {
    {WC_LISTVIEW, "", IDC_ROOM_LIST, LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | WS_BORDER | WS_TABSTOP, 0, 2, 40,
     230, 110},
    {"Button", "Back", IDC_ROOM_BACK, BS_PUSHBUTTON | WS_TABSTOP, 0, 130, 155, 30, 14},
    {"Button", "Next", IDC_ROOM_NEXT, BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 165, 155, 30, 14},
    {"Button", "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 0, 200, 155, 30, 14},
    {"Button", "", IDC_ROOM_CLOSE, BS_PUSHBUTTON, 0, 222, 3, 10, 9},
    {"Static", "Conference rooms", IDC_ROOM_TITLE, SS_LEFT, 0, 15, 5, 110, 10},
};
const DLGDEF kRoomList = {
    WS_POPUP | DS_SETFONT | DS_CENTER, 0, 0, 0, 235, 175, "", "Tahoma", 9, kRoomItems, N(kRoomItems), NULL};

const DLGITEMDEF kLoggingItems[] = {
    {NONPROGRESSBAR_CLASS, "", IDC_LOGGING_BAR, 0, 0, 20, 25, 140, 10},
    {"Static", "Logging in...", IDC_LOGGING_TEXT, SS_LEFT, 0, 35, 40, 70, 10},
};
const DLGDEF kLogging = {
    WS_POPUP | DS_SETFONT | DS_CENTER, 0, 0, 0, 187, 94, "", "Tahoma", 9, kLoggingItems, N(kLoggingItems), NULL};

}  // namespace

void RegisterLoginResources() {
  static std::once_flag once;
  std::call_once(once, [] {
    static ResourceTable table;
    table.Dialog(IDD_ABOUTBOX, kAbout)
        .Dialog(IDD_LOGIN, kLogin)
        .Dialog(IDD_ROOMLIST, kRoomList)
        .Dialog(IDD_LOGGING, kLogging);
  });
}

// The record player's resources: its dialog templates, bitmaps and icons,
// registered once as tables.
#pragma once

#define IDD_ABOUT_PLAYER 100
#define IDD_CONTROL_BAR 102
#define IDD_REELVIEW_MAIN 160
#define IDD_PLAY_VIEWER 129
#define IDD_PLAY_VIDEO 109
#define IDD_MEDIA_WND 171
#define IDD_SCREEN_WND 172
#define IDR_REELVIEW_ICON 128
#define IDI_MENU_EXIT 181
#define IDI_MENU_OPEN 182
#define IDI_MENU_ITEM 183

// The control bar's buttons, slider and commands.
#define IDC_BAR_PLAY 1000
#define IDC_BAR_OPEN 1003
#define IDC_BAR_STOP 1004
#define IDC_BAR_PAUSE 1006
#define IDC_BAR_FULLSCREEN 1007
#define IDC_BAR_SEEK 1010
#define IDC_BAR_MUTE 1011
#define IDC_BAR_MIN 1012
#define IDC_BAR_CLOSE 1013

// The main dialog's menu commands and menu bar.
#define ID_MENU_HOMEPAGE 101
#define ID_MENU_ABOUT 102
#define ID_MENU_EXIT 57665
#define IDC_MENU_BAR 20

// The about box.
#define IDC_ABOUT_TITLE 1067
#define IDC_ABOUT_VERSION 1068
#define IDC_ABOUT_VERSION_LABEL 1095
#define IDC_ABOUT_OK 1027

// Seek bar pictures and OK faces.
#define IDB_SEEK_THUMB 172
#define IDB_SEEK_BEFORE 174
#define IDB_SEEK_AFTER 176
#define IDB_SEEK_CAP_LEFT 177
#define IDB_SEEK_CAP_RIGHT 187
#define IDB_OK_ACTIVE 166
#define IDB_OK_IDLE 167

void RegisterReelResources();

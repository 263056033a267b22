// Dialog templates of the start-up and login windows, as tables, and the
// ids of their items. Registered once, on first use.
#pragma once

#define IDD_ABOUTBOX 100
#define IDD_LOGIN 107
#define IDD_ROOMLIST 108
#define IDD_LOGGING 392

#define IDC_ABOUT_TITLE 1067
#define IDC_ABOUT_VERSION 1068

#define IDC_LOGIN_SERVER 1010
#define IDC_LOGIN_USER 1016
#define IDC_LOGIN_PASSWORD 1017
#define IDC_LOGIN_SAVEPASS 1068
#define IDC_LOGIN_AUTOLOGIN 1069
#define IDC_LOGIN_NEXT 1001
#define IDC_LOGIN_CLOSE 1118
#define IDC_LOGIN_SERVER_LABEL 2015
#define IDC_LOGIN_USER_LABEL 1099
#define IDC_LOGIN_PASSWORD_LABEL 1100
#define IDC_LOGIN_SAVEPASS_LABEL 1101
#define IDC_LOGIN_AUTOLOGIN_LABEL 1102
#define IDC_LOGIN_TITLE 1098

#define IDC_ROOM_BACK 1000
#define IDC_ROOM_NEXT 1001
#define IDC_ROOM_LIST 1014
#define IDC_ROOM_TITLE 1098
#define IDC_ROOM_CLOSE 1118

#define IDC_LOGGING_BAR 1166
#define IDC_LOGGING_TEXT 2017

void RegisterLoginResources();

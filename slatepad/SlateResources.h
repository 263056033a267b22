// The whiteboard library's resources as a table: the prompt box's template
// and bitmaps, and the skin scroll bar's parts. Registered once, on first
// use; the pictures are drawn here.
#pragma once

#include "windows.h"

#define IDD_PROMPT_BOX 1017
#define IDC_PROMPT_MESSAGE 1014
#define IDC_PROMPT_TITLE 1018
#define IDC_PROMPT_CLOSE 1019
#define IDB_SKIN_SCROLL 1018
#define IDB_FILESEND_BACK 1024
#define IDB_PROMPT_BUTTON 1025
#define IDB_PROMPT_BUTTON_HOT 1026
#define IDB_PROMPT_CLOSE 1027
#define IDB_PROMPT_CLOSE_HOT 1028
#define IDB_PROMPT_BACK 1029

BOOL RegisterSlateResources();

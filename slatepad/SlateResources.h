// The whiteboard library's resources as a table: the prompt box's template
// and bitmaps, the skin scroll bar's parts, the board's cursors and the icon
// tool's stamp. Registered once, on first use; the bitmaps are drawn here,
// the cursors and the icon are files of the skin folder.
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
#define IDC_WB_DRAW 1036
#define IDC_WB_ERASE 1520
#define IDC_WB_SELECT 1521
#define IDI_WB_STAMP 1137

BOOL RegisterSlateResources();

// Program resources of the skinned toolkit, as tables: dialog templates by
// id. Registered once, on first use, into the program's resource table.
#pragma once

#include "windows.h"

#define IDD_PROMPT 159
#define IDC_PROMPT_MESSAGE 1047
#define IDC_PROMPT_TITLE 1123
#define IDC_PROMPT_CLOSE 1118

// FALSE (and one trace line, the first time) when the templates could not
// be registered.
BOOL RegisterSkinResources();

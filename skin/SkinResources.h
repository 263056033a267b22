// Program resources of the skinned toolkit, as tables: dialog templates and
// bitmaps by id. Registered once, on first use, into the program's resource
// table. The bitmaps are files drawn by resources/skingen under
// "skins\\res", read from the working folder as the skins are.
#pragma once

#include "windows.h"

#define IDD_PROMPT 159
#define IDC_PROMPT_MESSAGE 1047
#define IDC_PROMPT_TITLE 1123
#define IDC_PROMPT_CLOSE 1118

#define IDD_NOTICE 273
#define IDC_NOTICE_TEXT 1047

// Sliders: full-size channel images (after and before the thumb) and their
// three-frame thumb; one-column channel images, end cap and thumb of the
// position slider. Level meter: empty track and fill pattern.
#define IDB_SLIDER_AFTER 341
#define IDB_SLIDER_BEFORE 344
#define IDB_SLIDER_THUMB 345
#define IDB_SLIDER_CAP 381
#define IDB_POSITION_AFTER 382
#define IDB_POSITION_THUMB 383
#define IDB_POSITION_BEFORE 384
#define IDB_METER_TRACK 376
#define IDB_METER_FILL 380

// FALSE (and one trace line, the first time) when the templates and
// bitmaps could not be registered.
BOOL RegisterSkinResources();

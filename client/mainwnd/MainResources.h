// Resources of the main window as tables: the main dialog's template 105,
// the program's icon 128 (also the frame's resource) and the drag cursor
// 157, drawn by resources/skingen under "skins\\res". Registered once, on
// first use.
#pragma once

#include "windows.h"

#define IDR_MAINFRAME 128

void RegisterMainResources();

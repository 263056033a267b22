// Window class "gs_nonprogressbar": a progress bar without a value, a
// train of blocks running left to right for as long as it is enabled.
//   WM_USER      -> interval (ms)        WM_USER+1 (ms) -> sets it, 1
//   WM_USER+2    -> block count          WM_USER+3 (n)  -> 1..20 accepted (1), else 0
// Style bit 0x8000 keeps the classic look. The visual-styles library is
// bound at run time and is absent here, so the classic look is drawn.
#pragma once

#include "windows.h"

#define NONPROGRESSBAR_CLASS "gs_nonprogressbar"
#define NPB_GETINTERVAL (WM_USER)
#define NPB_SETINTERVAL (WM_USER + 1)
#define NPB_GETBLOCKS (WM_USER + 2)
#define NPB_SETBLOCKS (WM_USER + 3)
#define NPBS_CLASSIC 0x8000

ATOM RegisterNonProgressBarClass();
BOOL UnregisterNonProgressBarClass();
LRESULT CALLBACK NonProgressBarWndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Timer ticks since the train started (tests and the logging-in dialog).
int NonProgressBarStep(HWND hWnd);

// The program's keyboard and mouse hooks: each watches the program's own
// input (this system has no hook into other programs' input) and posts one
// window message per event to the window that installed it. Installing
// with a window replaces an earlier hook; (NULL, FALSE, 0, 0) removes it.
// The hooks run on the thread that feeds input; the messages reach the
// window on its own thread.
#pragma once

#include "windows.h"

// Export 1, the keyboard: every key press posts (uMsg, 2, virtual-key code).
// Ctrl with F1..F4 and F7..F12 are also held for the whole desktop (hot
// keys; on X, grabbed on the root window) and come the same way while
// another program has the focus, sent with Ctrl down in the thread's key
// state while handled when the window is on the installing thread. FALSE
// when one of them is held by another program: the hook and the other
// keys work all the same. Removing the hook lets them go.
extern "C" BOOL KeyTrap_SetKeyboardHook(HWND hWnd, BOOL bInstall, UINT uMsg, DWORD dwReserved);
// Export 2, the mouse: every mouse message posts (uMsg, the mouse message,
// MAKELPARAM(x, y) in screen coordinates).
extern "C" BOOL KeyTrap_SetMouseHook(HWND hWnd, BOOL bInstall, UINT uMsg, DWORD dwReserved);

// Hot keys for the whole desktop: a key with its modifiers whose presses
// post WM_HOTKEY (wParam the id, lParam MAKELPARAM(modifiers, vk)) to the
// window, or to the registering thread without one; the press goes nowhere
// else. A key this or another program already holds is refused
// (ERROR_HOTKEY_ALREADY_REGISTERED). On an X desktop the keys are grabbed
// on its root window; they are let go by UnregisterHotKey, with their
// window, and when the program ends, whichever way it ends.
#pragma once

#include "winuser.h"

#define ERROR_HOTKEY_ALREADY_REGISTERED 1409L
#define ERROR_HOTKEY_NOT_REGISTERED 1419L

#define MOD_ALT 0x0001
#define MOD_CONTROL 0x0002
#define MOD_SHIFT 0x0004
#define MOD_WIN 0x0008
#define MOD_NOREPEAT 0x4000

BOOL WINAPI RegisterHotKey(HWND hwnd, int id, UINT modifiers, UINT vk);
BOOL WINAPI UnregisterHotKey(HWND hwnd, int id);

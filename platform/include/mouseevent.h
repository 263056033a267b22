// mouse_event and its flags: synthesised mouse input through the same path
// as the mouse's. Kept in a header of its own beside winuser.h.
#pragma once

#include "windows.h"

#define MOUSEEVENTF_MOVE 0x0001
#define MOUSEEVENTF_LEFTDOWN 0x0002
#define MOUSEEVENTF_LEFTUP 0x0004
#define MOUSEEVENTF_RIGHTDOWN 0x0008
#define MOUSEEVENTF_RIGHTUP 0x0010
#define MOUSEEVENTF_MIDDLEDOWN 0x0020
#define MOUSEEVENTF_MIDDLEUP 0x0040
#define MOUSEEVENTF_WHEEL 0x0800
#define MOUSEEVENTF_ABSOLUTE 0x8000
// Synthesised mouse input, through the same path as the mouse's: a move
// (relative, or absolute in 0..65535 over the primary screen), buttons and
// the wheel (dwData) at the pointer's place.
void WINAPI mouse_event(DWORD dwFlags, DWORD dx, DWORD dy, DWORD dwData, ULONG_PTR dwExtraInfo);

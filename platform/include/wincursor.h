// CreateCursor, kept out of winuser_gdi.h for now: a change there rebuilds
// every object of the system. Included by windows.h's users that make
// cursors of their own.
#pragma once

#include "windows.h"

// A monochrome cursor: AND and XOR planes of nWidth x nHeight bits, each row
// padded to a whole WORD, the hot spot inside it.
HCURSOR WINAPI CreateCursor(HINSTANCE inst, int xHotSpot, int yHotSpot, int nWidth, int nHeight,
                            const VOID* pvANDPlane, const VOID* pvXORPlane);

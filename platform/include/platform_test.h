// Test hooks of the platform layer: the only place where tests reach past
// the Windows names (manual clock, injected input, pixels, desktop dumps).
// Each area of the layer keeps its hooks in its own section below.
#pragma once

#include "windows.h"

// ---- kernel: clock, program folder ----------------------------------------
#include <string>

// The manual clock: every tick count, wait timeout, Sleep and WaitFd then
// follows it instead of real time. It starts above 10 s, as a machine's
// uptime would. Install it before the threads under test start waiting.
void PlatformTest_UseManualClock(ULONGLONG startMs = 20000);
void PlatformTest_UseRealClock();
// Moves the manual clock forward and wakes the timed waits, Sleeps and
// WaitFds whose deadline has passed.
void PlatformTest_AdvanceClock(ULONGLONG ms);
// Sets the manual clock, e.g. just before GetTickCount wraps at 2^32.
void PlatformTest_SetClock(ULONGLONG nowMs);
ULONGLONG PlatformTest_ClockNow();
// Threads blocked right now in a timed wait (WaitFor*, Sleep, WaitFd with a
// finite timeout) on the manual clock.
int PlatformTest_TimedWaiters();
// Waits in real time, at most realTimeoutMs, until at least n threads block
// on the manual clock; TRUE when they do.
BOOL PlatformTest_WaitForTimedWaiters(int n, DWORD realTimeoutMs);

// Debugger and console output: while captured, OutputDebugString and the
// console (WriteConsole, WriteFile on the standard output handle) go to
// buffers instead of stderr/stdout; Take returns and clears a buffer.
void PlatformTest_CaptureOutput(BOOL capture);
std::string PlatformTest_TakeDebugOutput();
std::string PlatformTest_TakeConsoleOutput();

// ---- gdi: bitmap digests and PNG dumps --------------------------------------
#include <string>
// Hex digest of a bitmap's size, depth and pixel values (row padding excluded).
std::string PlatformTest_BitmapDigest(HBITMAP bmp);
// Writes a bitmap, or the surface a DC draws on, as an opaque RGB PNG file.
BOOL PlatformTest_SaveBitmapPng(HBITMAP bmp, const char* path);
BOOL PlatformTest_SaveDcPng(HDC hdc, const char* path);

// ---- user/display: input injection, message loop, window pixels -------------

// ---- media: virtual devices -------------------------------------------------

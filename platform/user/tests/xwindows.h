// The X server's side of the SDL screen, seen from a test: whether a
// program's window is up on a display (an Xvfb the test started).
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace usertest {

// Succeeds once a top-level window named `name` (or one a window manager
// framed) exists on display :N, waiting up to timeoutMs for it, through
// moments the server cannot be reached. A failure says what the search saw:
// whether it reached the server and how long it looked, and the server's
// windows as DescribeXDisplay tells them; `pid` (0: none) is the process
// whose windows and connections are looked for in particular.
::testing::AssertionResult WaitForXWindow(int display, const char* name, int timeoutMs, pid_t pid = 0);

// Destroys the top-level window named `name` on display :N as another
// client may (XDestroyWindow); a failure (none found) says what was there.
::testing::AssertionResult DestroyXWindow(int display, const char* name, pid_t pid = 0);

// What display :N holds, for a failure's message: whether it can be reached
// (and why not), the clients connected to it with their process ids, its
// window tree with each window's titles (WM_NAME and _NET_WM_NAME, with the
// type each is set in: STRING, UTF8_STRING, COMPOUND_TEXT...), class, map
// state, place and process id, and then the windows of process `pid` and
// what the system says of that process (running or not, its DISPLAY).
std::string DescribeXDisplay(int display, pid_t pid = 0);

// The pointer's picture as the server shows it (pixels 0xAARRGGBB).
struct XCursorPicture {
  int width = 0, height = 0, hotX = 0, hotY = 0;
  std::vector<uint32_t> argb;
};

// With the pointer put at (x, y) on display :N, true once the picture the
// server shows for it satisfies `want`, waiting up to timeoutMs; `last` gets
// the last picture seen. `between` runs between tries: the program's thread
// answers there what the screen's thread asks it about the pointer's move.
bool WaitForXCursor(int display, int x, int y, const std::function<bool(const XCursorPicture&)>& want, int timeoutMs,
                    XCursorPicture* last, const std::function<void()>& between);

}  // namespace usertest

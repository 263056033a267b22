// The X server's side of the SDL screen, seen from a test: whether a
// program's window is up on a display (an Xvfb the test started).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace usertest {

// True once a top-level window named `name` exists on display :N, waiting
// up to timeoutMs for it.
bool WaitForXWindow(int display, const char* name, int timeoutMs);

// Destroys the top-level window named `name` on display :N as another
// client may (XDestroyWindow); false when there is none.
bool DestroyXWindow(int display, const char* name);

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

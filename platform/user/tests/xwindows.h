// The X server's side of the SDL screen, seen from a test: whether a
// program's window is up on a display (an Xvfb the test started).
#pragma once

namespace usertest {

// True once a top-level window named `name` exists on display :N, waiting
// up to timeoutMs for it.
bool WaitForXWindow(int display, const char* name, int timeoutMs);

}  // namespace usertest

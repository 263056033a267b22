// Kept apart from the Windows-named test helpers: Xlib's names (Window,
// Bool, None) clash with theirs.
#include "xwindows.h"

#include <X11/Xlib.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace usertest {

namespace {

bool HasWindowNamed(Display* d, ::Window w, const char* name, int depth) {
  char* title = nullptr;
  if (XFetchName(d, w, &title) && title) {
    bool same = strcmp(title, name) == 0;
    XFree(title);
    if (same) return true;
  }
  if (depth == 0) return false;
  ::Window root, parent, *kids = nullptr;
  unsigned n = 0;
  if (!XQueryTree(d, w, &root, &parent, &kids, &n)) return false;
  bool found = false;
  for (unsigned i = 0; i < n && !found; ++i) found = HasWindowNamed(d, kids[i], name, depth - 1);
  if (kids) XFree(kids);
  return found;
}

}  // namespace

bool WaitForXWindow(int display, const char* name, int timeoutMs) {
  std::string address = ":" + std::to_string(display);
  Display* d = XOpenDisplay(address.c_str());
  if (!d) return false;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  bool found = false;
  // A window manager, if any, puts a frame between the root and the window.
  while (!(found = HasWindowNamed(d, DefaultRootWindow(d), name, 2)) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();  // each try is a round trip to the server
  XCloseDisplay(d);
  return found;
}

}  // namespace usertest

// Kept apart from the Windows-named test helpers: Xlib's names (Window,
// Bool, None) clash with theirs.
#include "xwindows.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace usertest {

namespace {

// The window named `name` at w or up to depth levels below it; 0 for none.
::Window WindowNamed(Display* d, ::Window w, const char* name, int depth) {
  char* title = nullptr;
  if (XFetchName(d, w, &title) && title) {
    bool same = strcmp(title, name) == 0;
    XFree(title);
    if (same) return w;
  }
  if (depth == 0) return 0;
  ::Window root, parent, *kids = nullptr;
  unsigned n = 0;
  if (!XQueryTree(d, w, &root, &parent, &kids, &n)) return 0;
  ::Window found = 0;
  for (unsigned i = 0; i < n && !found; ++i) found = WindowNamed(d, kids[i], name, depth - 1);
  if (kids) XFree(kids);
  return found;
}

bool HasWindowNamed(Display* d, ::Window w, const char* name, int depth) { return WindowNamed(d, w, name, depth) != 0; }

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

bool DestroyXWindow(int display, const char* name) {
  std::string address = ":" + std::to_string(display);
  Display* d = XOpenDisplay(address.c_str());
  if (!d) return false;
  const ::Window w = WindowNamed(d, DefaultRootWindow(d), name, 2);
  if (w) {
    XDestroyWindow(d, w);
    XSync(d, False);
  }
  XCloseDisplay(d);
  return w != 0;
}

bool WaitForXCursor(int display, int x, int y, const std::function<bool(const XCursorPicture&)>& want, int timeoutMs,
                    XCursorPicture* last, const std::function<void()>& between) {
  std::string address = ":" + std::to_string(display);
  Display* d = XOpenDisplay(address.c_str());
  if (!d) return false;
  int event = 0, error = 0;
  if (!XFixesQueryExtension(d, &event, &error)) {
    XCloseDisplay(d);
    return false;
  }
  XWarpPointer(d, 0, DefaultRootWindow(d), 0, 0, 0, 0, x, y);
  XSync(d, False);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  XCursorPicture seen;
  bool found = false;
  do {
    if (XFixesCursorImage* img = XFixesGetCursorImage(d)) {
      seen.width = img->width, seen.height = img->height, seen.hotX = img->xhot, seen.hotY = img->yhot;
      // Xlib hands the pixels over as longs, one 32-bit ARGB value each.
      seen.argb.assign((size_t)img->width * img->height, 0);
      for (size_t i = 0; i < seen.argb.size(); ++i) seen.argb[i] = (uint32_t)img->pixels[i];
      XFree(img);
      found = want(seen);
    }
    if (!found && between) between();
  } while (!found && std::chrono::steady_clock::now() < deadline);
  XCloseDisplay(d);
  if (last) *last = seen;
  return found;
}

}  // namespace usertest

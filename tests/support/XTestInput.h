// For tests that run programs on an X server of their own and look at what
// reached a plain Xlib window there.
#pragma once

#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

namespace veltest {

// True when an Xvfb binary is on PATH.
inline bool HaveXvfb()
{
    const char* path = getenv("PATH");
    std::istringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && access((dir + "/Xvfb").c_str(), X_OK) == 0)
            return true;
    return false;
}

// The first button or key press an Xlib window has got: "press B X Y",
// "key NAME", or "" for none yet.
inline std::string NextXInput(Display* d)
{
    while (XPending(d)) {
        XEvent ev;
        XNextEvent(d, &ev);
        char line[64] = "";
        if (ev.type == ButtonPress)
            snprintf(line, sizeof line, "press %u %d %d", ev.xbutton.button, ev.xbutton.x, ev.xbutton.y);
        else if (ev.type == KeyPress)
            snprintf(line, sizeof line, "key %s", XKeysymToString(XLookupKeysym(&ev.xkey, 0)));
        if (*line)
            return line;
    }
    return "";
}

// The screen library's stop button of a remote-control session: a shown
// 38x38 override-redirect window on the root. False while there is none;
// else its top-left corner in *x, *y.
inline bool FindStopButton(Display* d, int* x, int* y) {
  XErrorHandler old = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  Window root, parent, *kids = nullptr;
  unsigned n = 0;
  bool found = false;
  XQueryTree(d, DefaultRootWindow(d), &root, &parent, &kids, &n);
  for (unsigned i = 0; i < n; i++) {
    XWindowAttributes wa{};
    if (XGetWindowAttributes(d, kids[i], &wa) && wa.override_redirect && wa.map_state == IsViewable && wa.width == 38 &&
        wa.height == 38) {
      found = true;
      *x = wa.x;
      *y = wa.y;
    }
  }
  if (kids) XFree(kids);
  XSetErrorHandler(old);
  return found;
}

}  // namespace veltest

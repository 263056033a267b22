// Xlib and its Shape extension reached through dlopen, as SDL2 is: mapped
// only once the SDL screen runs on X, never in a headless run or a program
// that opens no screen (every start pays for a library it links).
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/shape.h>
#include <dlfcn.h>

// The first three serve the screen; the others the desktop around it (hot
// keys grabbed on the root window, a pixel read from the screen, the tray
// icon, the clipboard's selection, the bell), over a connection of the user layer's own,
// and the window manager's frame, asked before the screen's window is made.
// clang-format off
#define VELMORA_X11_FUNCTIONS(X)                                                                          \
  X(XSetIOErrorHandler) X(XSetErrorHandler) X(XFlush) X(XOpenDisplay) X(XCloseDisplay) X(XSync)           \
  X(XGrabKey) X(XUngrabKey) X(XKeysymToKeycode) X(XGetModifierMapping) X(XFreeModifiermap) X(XPending)   \
  X(XNextEvent) X(XInternAtom) X(XGetSelectionOwner) X(XSendEvent) X(XCreateSimpleWindow)                \
  X(XDestroyWindow) X(XSelectInput) X(XChangeProperty) X(XGetImage) X(XTranslateCoordinates) X(XCreateGC) \
  X(XFreeGC) X(XPutImage) X(XCreateImage) X(XMapWindow) X(XClearWindow) X(XSetWindowBackgroundPixmap)    \
  X(XGetGeometry) X(XQueryTree) X(XFree) X(XSetSelectionOwner) X(XConvertSelection)                       \
  X(XGetWindowProperty) X(XDeleteProperty) X(XSetInputFocus) X(XGetWindowAttributes) X(XUnlockDisplay)   \
  X(XSetWMNormalHints) X(XPutBackEvent) X(XBell) X(XGetAtomName)
// clang-format on
#define VELMORA_XEXT_FUNCTIONS(X) X(XShapeQueryExtension) X(XShapeCombineMask) X(XShapeCombineRectangles)

struct X11Functions {
#define VELMORA_X11_MEMBER(f) decltype(&::f) f = nullptr;
  VELMORA_X11_FUNCTIONS(VELMORA_X11_MEMBER)
  VELMORA_XEXT_FUNCTIONS(VELMORA_X11_MEMBER)
#undef VELMORA_X11_MEMBER
};

// Loads libX11 and libXext on the first call; NULL, on every call, when one
// of them or of the functions is missing.
inline const X11Functions* X11Lib() {
  static const X11Functions* const lib = []() -> const X11Functions* {
    void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    void* xext = x11 ? dlopen("libXext.so.6", RTLD_NOW | RTLD_LOCAL) : nullptr;
    if (!xext) return nullptr;
    static X11Functions f;
    bool ok = true;
#define VELMORA_X11_LOAD_FROM(h, fn)                           \
  f.fn = reinterpret_cast<decltype(&::fn)>(dlsym(h, #fn)); \
  ok = ok && f.fn != nullptr;
#define VELMORA_X11_LOAD(fn) VELMORA_X11_LOAD_FROM(x11, fn)
#define VELMORA_XEXT_LOAD(fn) VELMORA_X11_LOAD_FROM(xext, fn)
    VELMORA_X11_FUNCTIONS(VELMORA_X11_LOAD)
    VELMORA_XEXT_FUNCTIONS(VELMORA_XEXT_LOAD)
#undef VELMORA_XEXT_LOAD
#undef VELMORA_X11_LOAD
#undef VELMORA_X11_LOAD_FROM
    return ok ? &f : nullptr;
  }();
  return lib;
}

namespace veldisplay {
// True once a connection to the X server was found broken (the server is
// gone): from then on no X connection of the process may be used, as Xlib
// would stop the calling thread. The process ends within a few seconds.
bool XServerLost();
}  // namespace veldisplay

// A picture of the library's own stop button on a real X screen (not a
// test): the program's window in the right half, another program's window
// raised over the left half, the button back on top beside the program's.
// Usage: stopbutton_shot OUT.png (on $DISPLAY, e.g. an Xvfb screen).
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include <unistd.h>

#include "ScreenSource.h"
#include "platform_test.h"

// Xlib last: its macros (None, Bool, Status) would meet the names above.
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

using namespace deskshare;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: stopbutton_shot OUT.png\n");
    return 2;
  }
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "no X display\n");
    return 1;
  }
  const int scr = DefaultScreen(d), w = DisplayWidth(d, scr), h = DisplayHeight(d, scr);
  XSetWindowAttributes a{};
  a.background_pixel = 0x3A6EA5;
  XChangeWindowAttributes(d, DefaultRootWindow(d), CWBackPixel, &a);
  XClearWindow(d, DefaultRootWindow(d));
  // The program's own window, as the screen library finds it.
  a.background_pixel = 0xF0F0F0;
  a.override_redirect = True;
  const int px = w / 2, pw = w / 2 - 8, ph = h - 48;
  const Window own = XCreateWindow(d, DefaultRootWindow(d), px, 0, unsigned(pw), unsigned(ph), 1, CopyFromParent,
                                   InputOutput, CopyFromParent, CWBackPixel | CWOverrideRedirect, &a);
  const unsigned long pid = unsigned(getpid());
  XChangeProperty(d, own, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
  XMapRaised(d, own);
  XSync(d, False);
  std::string why;
  auto src = CreateX11ScreenOfDesktop(RECT{0, 0, pw, ph}, &why);
  if (!src) {
    std::fprintf(stderr, "%s\n", why.c_str());
    return 1;
  }
  src->ShowStopButton([] {});
  XWindowAttributes at{};
  XGetWindowAttributes(d, src->StopButtonWindow(), &at);
  // Another program: a white window with a title strip, over the left half.
  a.background_pixel = 0xFFFFFF;
  const Window other = XCreateWindow(d, DefaultRootWindow(d), 0, 0, unsigned(w / 2), unsigned(h * 2 / 3), 1,
                                     CopyFromParent, InputOutput, CopyFromParent, CWBackPixel | CWOverrideRedirect, &a);
  XMapRaised(d, other);
  XSync(d, False);
  GC gc = XCreateGC(d, other, 0, nullptr);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  bool ok = false;
  while (!ok && std::chrono::steady_clock::now() < end) {
    for (Window win : {own, other}) {
      const int ww = win == own ? pw : w / 2;
      XSetForeground(d, gc, 0xC8D4E4);
      XFillRectangle(d, win, gc, 0, 0, unsigned(ww), 24);
      XSetForeground(d, gc, 0x000000);
      const char* title = win == own ? "The program (controlled)" : "Another program";
      XDrawString(d, win, gc, 8, 16, title, int(strlen(title)));
    }
    XSync(d, False);
    // The button above it again, drawn.
    XImage* pix = XGetImage(d, DefaultRootWindow(d), at.x + 10, at.y + 10, 1, 1, AllPlanes, ZPixmap);
    if (pix) {
      ok = (XGetPixel(pix, 0, 0) & 0xFFFFFF) == 0xBA2020;
      XDestroyImage(pix);
    }
    if (!ok) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!ok) {
    std::fprintf(stderr, "the stop button did not come back on top\n");
    return 1;
  }
  XImage* img = XGetImage(d, DefaultRootWindow(d), 0, 0, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = -h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      static_cast<uint32_t*>(bits)[size_t(y) * w + x] = uint32_t(XGetPixel(img, x, y)) & 0xFFFFFF;
  XDestroyImage(img);
  const BOOL saved = PlatformTest_SaveBitmapPng(bmp, argv[1]);
  DeleteObject(bmp);
  src->HideStopButton();
  XFreeGC(d, gc);
  XCloseDisplay(d);
  if (saved) std::printf("%s\n", argv[1]);
  return saved ? 0 : 1;
}

// The X11 source on Xvfb: a small Xlib client's window captured exactly,
// through shared memory and through plain XGetImage; the sender's choice of
// source on a real screen, and no capture under Wayland without the
// screen-cast portal.
#include <algorithm>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <cstdlib>
#include <cstring>

#include "PictureCompare.h"
#include "ScreenServerDouble.h"
#include "ScreenSource.h"
#include "TestWait.h"
#include "deskshare.h"
#include "test_util.h"

// Xlib last: its macros (None, Bool, Status) would meet the names above.
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

using namespace deskshare;

namespace {

uint32_t Pattern(int x, int y) { return uint32_t(x * 4) << 16 | uint32_t(y * 5) << 8 | uint32_t((x * y) & 255); }

// Xvfb for one test, and an Xlib client showing a 64 x 48 pattern at (20, 30).
class XlibClient {
 public:
  XlibClient() {
    display = usertest::StartXvfb(pid, why, "640x480x24");
    if (display < 0) return;
    name = ":" + std::to_string(display);
    d = XOpenDisplay(name.c_str());
    if (!d) {
      why = "the client does not open the display";
      return;
    }
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.event_mask = StructureNotifyMask;
    Window w = XCreateWindow(d, DefaultRootWindow(d), 20, 30, 64, 48, 0, CopyFromParent, InputOutput, CopyFromParent,
                             CWOverrideRedirect | CWEventMask, &a);
    XMapWindow(d, w);
    for (XEvent e; XNextEvent(d, &e), e.type != MapNotify;) {
    }
    char* data = static_cast<char*>(malloc(64 * 48 * 4));
    for (int y = 0; y < 48; y++)
      for (int x = 0; x < 64; x++) {
        const uint32_t p = Pattern(x, y);
        memcpy(data + (y * 64 + x) * 4, &p, 4);
      }
    XImage* img = XCreateImage(d, DefaultVisual(d, DefaultScreen(d)), 24, ZPixmap, 0, data, 64, 48, 32, 0);
    XPutImage(d, w, DefaultGC(d, DefaultScreen(d)), img, 0, 0, 0, 0, 64, 48);
    XDestroyImage(img);  // frees data
    XSync(d, False);
    ok = true;
  }
  ~XlibClient() {
    if (d) XCloseDisplay(d);
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
  bool ok = false;
  std::string why, name;
  int display = -1;
  pid_t pid = -1;
  Display* d = nullptr;
};

LRESULT CALLBACK PatternProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg != WM_PAINT) return DefWindowProcA(hwnd, msg, wp, lp);
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  std::vector<uint32_t> px;
  for (int y = 0; y < 48; y++)
    for (int x = 0; x < 64; x++) px.push_back(Pattern(x, y));
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = 64;
  bi.bmiHeader.biHeight = -48;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  SetDIBitsToDevice(dc, 0, 0, 64, 48, 0, 0, 0, 48, px.data(), &bi, DIB_RGB_COLORS);
  EndPaint(hwnd, &ps);
  return 0;
}

struct Sink : IRemoteControlSink {
  std::atomic<int> login{-1};
  void OnRCConnect(int n) override { login = n; }
  void OnRCNotify(int) override {}
  int OnRCState(int, LPARAM) override { return 0; }
  int OnRCPeerState(int, LPARAM) override { return 0; }
};

}  // namespace

TEST(X11Capture, CapturesAnXlibClientExactlyWithAndWithoutSharedMemory) {
  XlibClient client;
  ASSERT_TRUE(client.ok) << client.why;
  std::vector<uint32_t> want;
  for (int y = 0; y < 48; y++)
    for (int x = 0; x < 64; x++) want.push_back(Pattern(x, y));
  struct Case {
    bool shm;
    const char* name;
  } cases[] = {{true, "x11-shm"}, {false, "x11"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string why;
    auto src = CreateX11Source(client.name.c_str(), c.shm, &why);
    ASSERT_TRUE(src) << why;
    EXPECT_STREQ(src->Name(), c.name);
    const RECT screen = src->Screen();
    EXPECT_EQ(screen.right, 640);
    EXPECT_EQ(screen.bottom, 480);
    std::vector<uint32_t> px;
    ASSERT_TRUE(src->Grab(RECT{20, 30, 84, 78}, px));
    EXPECT_TRUE(px == want);
    // Twice: the shared segment is kept for the same size, and made anew for another.
    ASSERT_TRUE(src->Grab(RECT{20, 30, 84, 78}, px));
    EXPECT_TRUE(px == want);
    ASSERT_TRUE(src->Grab(RECT{21, 30, 84, 78}, px));
    ASSERT_EQ(px.size(), 63u * 48u);
    EXPECT_EQ(px[0], Pattern(1, 0));
    EXPECT_STREQ(src->Name(), c.name) << "still on its path after the grabs";
  }
}

// A change drawn on the screen is reported by the server's damage events,
// and the capture that follows marks exactly the tiles it touched, in the
// pass that copies the picture: every tile for a picture of a new size, none
// when nothing changed.
TEST(X11Capture, AChangeIsReportedAndMarkedInTheTilesItTouches) {
  XlibClient client;
  ASSERT_TRUE(client.ok) << client.why;
  for (bool shm : {true, false}) {
    SCOPED_TRACE(shm ? "x11-shm" : "x11");
    std::string why;
    auto src = CreateX11Source(client.name.c_str(), shm, &why);
    ASSERT_TRUE(src) << why;
    const RECT all{0, 0, 640, 480};
    std::vector<uint32_t> px;
    std::vector<uint8_t> changed;
    ASSERT_TRUE(src->GrabChanges(all, 64, px, changed));
    ASSERT_EQ(changed.size(), 10u * 8u);
    EXPECT_EQ(std::count(changed.begin(), changed.end(), 1), 80);
    while (src->WaitForChange(0)) {
    }
    ASSERT_TRUE(src->GrabChanges(all, 64, px, changed));
    EXPECT_EQ(std::count(changed.begin(), changed.end(), 0), 80);
    // 10 x 10 at (200, 100): the tile in column 3, row 1.
    const unsigned long colour = 0x00C81E5A ^ (shm ? 0 : 0x00FFFFFF);
    GC gc = XCreateGC(client.d, DefaultRootWindow(client.d), 0, nullptr);
    XSetForeground(client.d, gc, colour);
    XFillRectangle(client.d, DefaultRootWindow(client.d), gc, 200, 100, 10, 10);
    XFreeGC(client.d, gc);
    XSync(client.d, False);
    if (src->ReportsChanges()) {
      EXPECT_TRUE(src->WaitForChange(10000));
    }
    ASSERT_TRUE(src->GrabChanges(all, 64, px, changed));
    std::vector<uint8_t> want(80, 0);
    want[1 * 10 + 3] = 1;
    EXPECT_EQ(changed, want);
    EXPECT_EQ(px[size_t(105) * 640 + 205], uint32_t(colour & 0xFFFFFF));
  }
}

TEST(X11Capture, SenderTakesTheX11ScreenAndRefusesUnderWayland) {
  PlatformTest_UseHeadlessDisplay();
  {
    std::string why;
    auto src = CreateSenderSource(&why);
    ASSERT_TRUE(src);
    EXPECT_STREQ(src->Name(), "desktop") << "headless: the virtual desktop";
  }
  picturetest::SdlOnXvfb sdl;
  ASSERT_TRUE(sdl.ok) << sdl.why;
  screendouble::ScreenServerDouble server;
  const uint16_t port = server.Start();
  Sink sink;
  IRemoteControl* rc = Zel_CreateRemoteControl();
  rc->Init("127.0.0.1", port, 7, 77, &sink, 0);
  ASSERT_TRUE(veltest::WaitUntil([&] { return sink.login != -1; }, 30000));
  ASSERT_EQ(sink.login, 0);

  unsetenv("WAYLAND_DISPLAY");
  std::string why;
  auto src = CreateSenderSource(&why);
  ASSERT_TRUE(src) << why;
  EXPECT_EQ(std::string(src->Name()).rfind("x11", 0), 0u) << src->Name();
  // Rectangles of the program's desktop are read where its screen window
  // shows them, also after that window has moved on the X screen.
  WNDCLASSA wc{};
  wc.lpfnWndProc = PatternProc;
  wc.lpszClassName = "X11CapturePattern";
  RegisterClassA(&wc);
  HWND pattern = CreateWindowExA(WS_EX_TOPMOST, wc.lpszClassName, "", WS_POPUP | WS_VISIBLE, 40, 50, 64, 48, nullptr,
                                 nullptr, nullptr, nullptr);
  std::vector<uint32_t> want, px;
  for (int y = 0; y < 48; y++)
    for (int x = 0; x < 64; x++) want.push_back(Pattern(x, y));
  EXPECT_TRUE(veltest::WaitPumping([&] { return src->Grab(RECT{40, 50, 104, 98}, px) && px == want; }, 30000));
  Display* d = XOpenDisplay(nullptr);
  ASSERT_TRUE(d);
  Window own = 0;
  {
    Window root, parent, *kids = nullptr;
    unsigned n = 0;
    XQueryTree(d, DefaultRootWindow(d), &root, &parent, &kids, &n);
    for (unsigned i = 0; i < n; i++) {
      XWindowAttributes a{};
      if (XGetWindowAttributes(d, kids[i], &a) && a.map_state == IsViewable && a.width >= 640) own = kids[i];
    }
    if (kids) XFree(kids);
  }
  ASSERT_NE(own, 0u) << "the SDL screen's window";
  XMoveWindow(d, own, 30, 20);
  XSync(d, False);
  int ox = 0, oy = 0;
  Window child;
  XTranslateCoordinates(d, own, DefaultRootWindow(d), 0, 0, &ox, &oy, &child);
  ASSERT_EQ(std::make_pair(ox, oy), std::make_pair(30, 20)) << "the screen window moved";
  EXPECT_TRUE(veltest::WaitPumping([&] { return src->Grab(RECT{40, 50, 104, 98}, px) && px == want; }, 30000));
  // Moved so, the screen window overhangs the X screen's right and bottom
  // edges (as a window manager's frame pushes it): the whole desktop is
  // still read, what lies off the X screen black.
  const RECT whole = src->Screen();
  const int w = whole.right - whole.left, h = whole.bottom - whole.top;
  XWindowAttributes root{};
  XGetWindowAttributes(d, DefaultRootWindow(d), &root);
  ASSERT_TRUE(w + 30 > root.width && h + 20 > root.height)
      << w << "x" << h << " on " << root.width << "x" << root.height;
  EXPECT_TRUE(veltest::WaitPumping(
      [&] {
        if (!src->Grab(whole, px) || px.size() != size_t(w) * h) return false;
        for (int y = 0; y < 48; y++)
          for (int x = 0; x < 64; x++)
            if (px[size_t(50 + y) * w + 40 + x] != want[size_t(y) * 64 + x]) return false;
        for (int y = 0; y < h; y++)
          for (int x = 0; x < w; x++)
            if ((x >= root.width - 30 || y >= root.height - 20) && px[size_t(y) * w + x] != 0) return false;
        return true;
      },
      30000))
      << "the whole desktop, with its part off the X screen";
  XCloseDisplay(d);
  DestroyWindow(pattern);
  EXPECT_TRUE(rc->StartSend(0, 0, 64, 64, FALSE));
  rc->Stop();

  // Wayland with no session bus, so no screen-cast portal.
  setenv("WAYLAND_DISPLAY", "wayland-0", 1);
  const char* bus = getenv("DBUS_SESSION_BUS_ADDRESS");
  const std::string busBefore = bus ? bus : "";
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/velmora-bus", 1);
  why.clear();
  EXPECT_FALSE(CreateSenderSource(&why));
  EXPECT_EQ(why, "screen sharing needs an X11 session or the screen-cast portal");
  SetLastError(0);
  EXPECT_FALSE(rc->StartSend(0, 0, 64, 64, FALSE));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_SUPPORTED)) << "the main window's cue for its text";
  unsetenv("WAYLAND_DISPLAY");
  if (bus)
    setenv("DBUS_SESSION_BUS_ADDRESS", busBefore.c_str(), 1);
  else
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
  rc->Uninit();
  Zel_DestroyRemoteControl(rc);
}

// Input injected through XTest reaches an Xlib client's window: buttons at
// their places, the wheel, and keys as their keysyms.
TEST(X11Capture, InputReachesAnXlibClientThroughXTest) {
  XlibClient client;
  ASSERT_TRUE(client.ok) << client.why;
  Display* d = client.d;
  Window w = 0;
  {
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.event_mask = ButtonPressMask | ButtonReleaseMask | KeyPressMask | StructureNotifyMask;
    w = XCreateWindow(d, DefaultRootWindow(d), 200, 100, 120, 90, 0, CopyFromParent, InputOutput, CopyFromParent,
                      CWOverrideRedirect | CWEventMask, &a);
    XMapRaised(d, w);
    for (XEvent e; XNextEvent(d, &e), e.type != MapNotify;) {
    }
    XSetInputFocus(d, w, RevertToParent, CurrentTime);
    XSync(d, False);
  }
  std::string why;
  auto src = CreateX11Source(client.name.c_str(), false, &why);
  ASSERT_TRUE(src) << why;
  // Events in order; what the window got is read back until the last.
  const struct {
    InputEvent e;
    int x, y;
    const char* expected;
  } steps[] = {
      {{kButtonDown, 0, 0, 0, 0, 0}, 210, 120, "press 1 10 20"},
      {{kButtonUp, 0, 0, 0, 0, 0}, 210, 120, "release 1 10 20"},
      {{kButtonDown, 1, 0, 0, 0, 0}, 300, 180, "press 3 100 80"},
      {{kButtonUp, 1, 0, 0, 0, 0}, 300, 180, "release 3 100 80"},
      {{kWheel, 0, 0, 0, -120, 0}, 250, 150, "press 5 50 50"},
      {{kKeyDown, 0, 0, 0, 0, 'Q'}, 250, 150, "key q"},
      {{kKeyDown, 0, 0, 0, 0, VK_RETURN}, 250, 150, "key Return"},
  };
  for (const auto& s : steps) {
    src->Inject(s.e, s.x, s.y);
    std::string got;
    const bool seen = veltest::WaitUntil([&] {
      while (XPending(d)) {
        XEvent ev;
        XNextEvent(d, &ev);
        char line[64] = "";
        if (ev.type == ButtonRelease && ev.xbutton.button >= 4) continue;  // a wheel step's release
        if (ev.type == ButtonPress || ev.type == ButtonRelease)
          snprintf(line, sizeof line, "%s %u %d %d", ev.type == ButtonPress ? "press" : "release", ev.xbutton.button,
                   ev.xbutton.x, ev.xbutton.y);
        else if (ev.type == KeyPress)
          snprintf(line, sizeof line, "key %s", XKeysymToString(XLookupKeysym(&ev.xkey, 0)));
        if (*line) {
          got = line;
          return true;
        }
      }
      return false;
    });
    ASSERT_TRUE(seen) << s.expected;
    EXPECT_EQ(got, s.expected);
  }
}

// While others may work the screen, the library's own stop button stays above
// every window at (10, 10); a press there reaches the library at once.
TEST(X11Capture, StopButtonStaysOnTopAndAPressReachesTheLibrary) {
  XlibClient client;
  ASSERT_TRUE(client.ok) << client.why;
  Display* d = client.d;
  std::string why;
  auto src = CreateX11Source(client.name.c_str(), false, &why);
  ASSERT_TRUE(src) << why;
  std::atomic<int> presses{0};
  src->ShowStopButton([&] { presses++; });
  const Window stop = src->StopButtonWindow();
  ASSERT_NE(stop, 0u);
  auto topmost = [&] {
    Window root, parent, *kids = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &kids, &n)) return Window(0);
    const Window top = n ? kids[n - 1] : 0;
    if (kids) XFree(kids);
    return top;
  };
  ASSERT_TRUE(veltest::WaitUntil([&] {
    XWindowAttributes a{};
    return XGetWindowAttributes(d, stop, &a) && a.map_state == IsViewable && topmost() == stop;
  }));
  XWindowAttributes a{};
  XGetWindowAttributes(d, stop, &a);
  EXPECT_EQ(std::vector<int>({a.x, a.y, a.width, a.height}), std::vector<int>({10, 10, 38, 38}));
  EXPECT_TRUE(a.override_redirect);
  // Another program's window raised over it: the button comes back on top.
  XSetWindowAttributes o{};
  o.override_redirect = True;
  const Window cover = XCreateWindow(d, DefaultRootWindow(d), 0, 0, 200, 200, 0, CopyFromParent, InputOutput,
                                     CopyFromParent, CWOverrideRedirect, &o);
  XMapRaised(d, cover);
  XSync(d, False);
  EXPECT_TRUE(veltest::WaitUntil([&] { return topmost() == stop; }));
  // A press on it.
  int ev, er, major, minor;
  ASSERT_TRUE(XTestQueryExtension(d, &ev, &er, &major, &minor));
  XTestFakeMotionEvent(d, -1, 25, 25, CurrentTime);
  XTestFakeButtonEvent(d, 1, True, CurrentTime);
  XTestFakeButtonEvent(d, 1, False, CurrentTime);
  XSync(d, False);
  EXPECT_TRUE(veltest::WaitUntil([&] { return presses.load() == 1; }));
  src->HideStopButton();
  EXPECT_EQ(src->StopButtonWindow(), 0u);
  XSync(d, False);
  EXPECT_NE(topmost(), stop);
}

// Sending the program's own window, the one stop button goes beside that
// window as the window manager frames it, covering nothing of it: right of
// it, left when the right has no room, below, above; a program filling the
// screen gets the corner that covers least of its window.
TEST(X11Capture, StopButtonGoesBesideTheProgramsWindow) {
  XlibClient client;
  ASSERT_TRUE(client.ok) << client.why;
  Display* d = client.d;
  const std::string oldDisplay = getenv("DISPLAY") ? getenv("DISPLAY") : "";
  setenv("DISPLAY", client.name.c_str(), 1);
  const struct {
    int x, y, w, h;  // the window manager's frame, on the 640 x 480 screen
    int wantX, wantY;
  } cases[] = {
      {20, 30, 300, 200, 324, 30},   // right of it
      {400, 0, 240, 300, 358, 0},    // the right edge: left of it
      {0, 0, 640, 400, 0, 404},      // the whole width: below
      {0, 100, 640, 380, 0, 58},     // down to the bottom: above
      {300, -50, 200, 100, 504, 0},  // its top off the screen: beside it, on the screen
      {0, 0, 640, 480, 602, 442},    // the whole screen: the lower right corner
      {20, 0, 620, 460, 0, 442},     // no side has room: the corner it covers least of
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + " " + std::to_string(c.w) + "x" +
                 std::to_string(c.h));
    // A frame holding the program's window 20 below its top, as a window
    // manager reparents it.
    XSetWindowAttributes a{};
    a.override_redirect = True;
    const Window frame = XCreateWindow(d, DefaultRootWindow(d), c.x, c.y, unsigned(c.w), unsigned(c.h), 0,
                                       CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect, &a);
    const Window own = XCreateWindow(d, frame, 0, 20, unsigned(c.w), unsigned(c.h - 10), 0, CopyFromParent, InputOutput,
                                     CopyFromParent, 0, nullptr);
    const unsigned long pid = unsigned(getpid());
    XChangeProperty(d, own, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    XMapWindow(d, own);
    XMapRaised(d, frame);
    XSync(d, False);
    std::string why;
    auto src = CreateX11ScreenOfDesktop(RECT{0, 0, c.w, c.h - 10}, &why);
    ASSERT_TRUE(src) << why;
    src->ShowStopButton([] {});
    XWindowAttributes b{};
    ASSERT_TRUE(XGetWindowAttributes(d, src->StopButtonWindow(), &b));
    EXPECT_EQ(std::vector<int>({b.x, b.y, b.width, b.height}), std::vector<int>({c.wantX, c.wantY, 38, 38}));
    src->HideStopButton();
    XDestroyWindow(d, frame);
    XSync(d, False);
  }
  if (oldDisplay.empty())
    unsetenv("DISPLAY");
  else
    setenv("DISPLAY", oldDisplay.c_str(), 1);
}

namespace {

struct StateSink : Sink {
  std::atomic<int> stopButton{0};
  int OnRCState(int n, LPARAM) override {
    if (n == 3) stopButton++;
    return 0;
  }
};

// The first key press an Xlib window gets, by keysym name ("" for none yet).
std::string NextKey(Display* d) {
  while (XPending(d)) {
    XEvent ev;
    XNextEvent(d, &ev);
    if (ev.type == KeyPress) return XKeysymToString(XLookupKeysym(&ev.xkey, 0));
  }
  return "";
}

}  // namespace

// The whole library on the X11 screen: the accepted peer's keys reach an Xlib
// window; a press on the library's stop button reaches the owner as slot 2
// value 3 and closes the gate at once, so the peer's next key is dropped at
// the sender (its refusal logged) and never reaches the window.
TEST(X11Capture, NativeStopReachesTheOwnerAndClosesTheGate) {
  picturetest::SdlOnXvfb sdl;
  ASSERT_TRUE(sdl.ok) << sdl.why;
  unsetenv("WAYLAND_DISPLAY");
  PlatformTest_CaptureOutput(TRUE);
  screendouble::ScreenServerDouble server;
  const uint16_t port = server.Start();
  StateSink senderSink;
  Sink viewerSink;
  IRemoteControl* sender = Zel_CreateRemoteControl();
  IRemoteControl* viewer = Zel_CreateRemoteControl();
  sender->Init("127.0.0.1", port, 7, 77, &senderSink, 0);
  viewer->Init("127.0.0.1", port, 9, 99, &viewerSink, 0);
  ASSERT_TRUE(veltest::WaitUntil([&] { return senderSink.login != -1 && viewerSink.login != -1; }, 30000));
  ASSERT_EQ(senderSink.login, 0);
  ASSERT_EQ(viewerSink.login, 0);

  Display* d = XOpenDisplay(nullptr);
  ASSERT_TRUE(d);
  XSetWindowAttributes a{};
  a.override_redirect = True;
  a.event_mask = KeyPressMask | StructureNotifyMask;
  const Window w = XCreateWindow(d, DefaultRootWindow(d), 200, 100, 120, 90, 0, CopyFromParent, InputOutput,
                                 CopyFromParent, CWOverrideRedirect | CWEventMask, &a);
  XMapRaised(d, w);
  for (XEvent e; XNextEvent(d, &e), e.type != MapNotify;) {
  }

  ASSERT_TRUE(sender->StartSend(0, 0, 0, 0, TRUE));
  sender->SetControlPeer(9);
  HWND view =
      CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, 320, 240, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(viewer->StartRecv(7, 77, view, 0, TRUE));
  viewer->EnableControl(TRUE);
  // The server has the sender and the viewer (input goes to a sender it knows).
  ASSERT_TRUE(server.WaitFor([&] { return server.Count(true, 0x02) == 1 && server.Count(true, 0x03) == 1; }));
  // The focus once the program's own windows are up: keys go to the test window.
  XRaiseWindow(d, w);
  XSetInputFocus(d, w, RevertToParent, CurrentTime);
  XSync(d, False);
  ASSERT_TRUE(veltest::WaitUntil([&] {
    Window f = 0;
    int revert = 0;
    XGetInputFocus(d, &f, &revert);
    return f == w;
  }));
  PlatformTest_TakeDebugOutput();
  viewer->SendKey(WM_KEYDOWN, 'Q', 0);
  viewer->SendKey(WM_KEYUP, 'Q', 0);
  std::string key;
  ASSERT_TRUE(veltest::WaitUntil([&] { return !(key = NextKey(d)).empty(); }, 30000)) << "the peer's key\n"
                                                                                      << PlatformTest_TakeDebugOutput();
  EXPECT_EQ(key, "q");

  // The library's button: override-redirect, 38 x 38, beside the program's
  // window or in a corner of the screen it fills. Other windows may go
  // between the listing and the look at each.
  Window stop = 0;
  int stopX = 0, stopY = 0;
  XErrorHandler old = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  const bool found = veltest::WaitUntil([&] {
    Window root, parent, *kids = nullptr;
    unsigned n = 0;
    XQueryTree(d, DefaultRootWindow(d), &root, &parent, &kids, &n);
    for (unsigned i = 0; i < n; i++) {
      XWindowAttributes wa{};
      if (XGetWindowAttributes(d, kids[i], &wa) && wa.override_redirect && wa.map_state == IsViewable &&
          wa.width == 38 && wa.height == 38) {
        stop = kids[i];
        stopX = wa.x;
        stopY = wa.y;
      }
    }
    if (kids) XFree(kids);
    return stop != 0;
  });
  XSetErrorHandler(old);
  ASSERT_TRUE(found) << "the stop button on the X screen";
  XTestFakeMotionEvent(d, -1, stopX + 15, stopY + 15, CurrentTime);
  XTestFakeButtonEvent(d, 1, True, CurrentTime);
  XTestFakeButtonEvent(d, 1, False, CurrentTime);
  XSync(d, False);
  ASSERT_TRUE(veltest::WaitUntil([&] { return senderSink.stopButton.load() == 1; })) << "slot 2 value 3";

  // The peer's next key, sent before the owner has done anything more.
  PlatformTest_TakeDebugOutput();
  viewer->SendKey(WM_KEYDOWN, 'W', 0);
  std::string out;
  EXPECT_TRUE(veltest::WaitUntil([&] {
    out += PlatformTest_TakeDebugOutput();
    return out.find("input of user 9 dropped: not allowed") != std::string::npos;
  })) << out;
  XSync(d, False);
  EXPECT_EQ(NextKey(d), "") << "nothing injected after the stop";
  EXPECT_EQ(senderSink.stopButton.load(), 1);

  viewer->Uninit();
  sender->Uninit();
  Zel_DestroyRemoteControl(viewer);
  Zel_DestroyRemoteControl(sender);
  DestroyWindow(view);
  XCloseDisplay(d);
  PlatformTest_CaptureOutput(FALSE);
}

// An X error on one of the library's own connections is answered where the
// call returns instead of ending the program (Xlib's default handler exits);
// errors on the program's other connections still reach the handler that
// was there before.
TEST(X11Capture, ErrorsOnTheLibrarysConnectionsDoNotEndTheProgram) {
  XlibClient client;
  ASSERT_TRUE(client.ok) << client.why;
  static std::atomic<int> others{0};
  XErrorHandler before = XSetErrorHandler([](Display*, XErrorEvent*) {
    others++;
    return 0;
  });
  std::string why;
  auto src = CreateX11Source(client.name.c_str(), false, &why);
  ASSERT_TRUE(src) << why;
  struct Case {
    const char* name;
    std::function<void()> act;
    int othersAfter;
  } cases[] = {
      {"the library reads past the screen's edge",
       [&] {
         std::vector<uint32_t> px;
         EXPECT_FALSE(src->Grab(RECT{600, 400, 700, 500}, px));
       },
       0},
      {"the program's own connection asks about a window that is not there",
       [&] {
         XWindowAttributes a{};
         EXPECT_FALSE(XGetWindowAttributes(client.d, 0x7FFFFF, &a));
       },
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.act();
    EXPECT_EQ(others.load(), c.othersAfter);
  }
  src.reset();
  XSetErrorHandler(before);
}

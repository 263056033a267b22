// The tray icon on the SDL screen under Xvfb: in an XEmbed system tray of
// the test's own, which sizes the icon as a GTK tray's socket does (from
// the window's WM_NORMAL_HINTS, one pixel without them), the icon is drawn
// whole at whatever size the tray gives it; a click on it, or the
// StatusNotifierItem's Activate, maps the screen's window again where no
// window manager keeps it as an icon.
#include <signal.h>
#include <sys/wait.h>

#include <cstring>
#include <string>

#include "ChildProcess.h"
#include "FakeTrayWatcher.h"
#include "PrivateBus.h"
#include "TestWait.h"
#include "shellapi.h"
#include "test_util.h"

// Xlib last: its macros (None, Bool, Status) would meet the names above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

using namespace usertest;

namespace {

constexpr UINT kCallback = WM_USER + 9819;

// A 2 x 2 icon, one colour a quarter (0x00RRGGBB: top left, top right,
// bottom left, bottom right).
const uint32_t kQuarters[4] = {0x112233, 0x445566, 0x778899, 0xAABBCC};
HICON MakeIcon() {
  BITMAPINFO bi{};
  bi.bmiHeader = {sizeof bi.bmiHeader, 2, -2, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP colour = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  uint32_t px[4];
  for (int i = 0; i < 4; ++i) px[i] = 0xFF000000u | kQuarters[i];
  memcpy(bits, px, sizeof px);
  HBITMAP mask = CreateBitmap(2, 2, 1, 1, nullptr);
  ICONINFO ii{TRUE, 0, 0, mask, colour};
  HICON icon = CreateIconIndirect(&ii);
  DeleteObject(colour);
  DeleteObject(mask);
  return icon;
}

// A tray as a GTK panel keeps one: owns the tray selection, embeds the
// icon window it is asked to dock in a socket of the size the window's
// normal hints ask for (the minimum, else the base size, else one pixel).
class GtkLikeTray {
 public:
  explicit GtkLikeTray(const std::string& name) {
    d_ = XOpenDisplay(name.c_str());
    if (!d_) return;
    const ::Window root = DefaultRootWindow(d_);
    tray_ = XCreateSimpleWindow(d_, root, 1000, 4, 200, 48, 0, 0, 0x3C4650);
    XSetWindowAttributes a{};
    a.override_redirect = True;
    XChangeWindowAttributes(d_, tray_, CWOverrideRedirect, &a);
    XMapRaised(d_, tray_);
    const Atom selection = XInternAtom(d_, "_NET_SYSTEM_TRAY_S0", False);
    opcode_ = XInternAtom(d_, "_NET_SYSTEM_TRAY_OPCODE", False);
    XSetSelectionOwner(d_, selection, tray_, CurrentTime);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = root;
    e.xclient.message_type = XInternAtom(d_, "MANAGER", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = CurrentTime;
    e.xclient.data.l[1] = long(selection);
    e.xclient.data.l[2] = long(tray_);
    XSendEvent(d_, root, False, StructureNotifyMask, &e);
    XSync(d_, False);
  }
  ~GtkLikeTray() {
    if (d_) XCloseDisplay(d_);
  }
  bool Ok() const { return d_ && tray_; }

  // Takes a dock request that has arrived: true once the icon is embedded.
  bool TakeDock() {
    while (!icon_ && XPending(d_)) {
      XEvent e;
      XNextEvent(d_, &e);
      if (e.type != ClientMessage || e.xclient.message_type != opcode_ || e.xclient.data.l[1] != 0) continue;
      icon_ = ::Window(e.xclient.data.l[2]);
      XSizeHints hints{};
      long supplied = 0;
      int w = 1, h = 1;
      if (XGetWMNormalHints(d_, icon_, &hints, &supplied)) {
        if (hints.flags & PMinSize)
          w = std::max(hints.min_width, 1), h = std::max(hints.min_height, 1);
        else if (hints.flags & PBaseSize)
          w = std::max(hints.base_width, 1), h = std::max(hints.base_height, 1);
      }
      XReparentWindow(d_, icon_, tray_, 4, 4);
      XResizeWindow(d_, icon_, unsigned(w), unsigned(h));
      XMapRaised(d_, icon_);
      XSync(d_, False);
    }
    return icon_ != 0;
  }
  // Clicks the docked icon with the left button, through XTest.
  void Click() {
    int x = 0, y = 0;
    ::Window child;
    XTranslateCoordinates(d_, icon_, DefaultRootWindow(d_), 4, 4, &x, &y, &child);
    XTestFakeMotionEvent(d_, -1, x, y, 0);
    XTestFakeButtonEvent(d_, 1, True, 0);
    XTestFakeButtonEvent(d_, 1, False, 0);
    XSync(d_, False);
  }
  void Resize(int side) {
    XResizeWindow(d_, icon_, unsigned(side), unsigned(side));
    XSync(d_, False);
  }
  // The icon window's size, and whether each quarter's middle shows its colour.
  bool Size(int* w, int* h) {
    ::Window root;
    int x, y;
    unsigned ww = 0, wh = 0, border, depth;
    if (!XGetGeometry(d_, icon_, &root, &x, &y, &ww, &wh, &border, &depth)) return false;
    *w = int(ww), *h = int(wh);
    return true;
  }
  bool ShowsQuarters(int side) {
    XImage* img = XGetImage(d_, icon_, 0, 0, unsigned(side), unsigned(side), AllPlanes, ZPixmap);
    if (!img) return false;
    bool all = true;
    for (int q = 0; q < 4; ++q) {
      const int x = (q % 2) * side / 2 + side / 4, y = (q / 2) * side / 2 + side / 4;
      all = all && (XGetPixel(img, x, y) & 0xFFFFFF) == kQuarters[q];
    }
    XDestroyImage(img);
    return all;
  }

 private:
  Display* d_ = nullptr;
  ::Window tray_ = 0, icon_ = 0;
  Atom opcode_ = 0;
};

// The SDL screen's window, seen from another client: found by this
// process's id, unmapped (with no window manager to keep it as an icon),
// and whether it is shown.
class ScreenWindow {
 public:
  explicit ScreenWindow(const std::string& name) {
    d_ = XOpenDisplay(name.c_str());
    if (!d_) return;
    const Atom pid = XInternAtom(d_, "_NET_WM_PID", False);
    ::Window root, parent, *kids = nullptr;
    unsigned n = 0;
    XQueryTree(d_, DefaultRootWindow(d_), &root, &parent, &kids, &n);
    for (unsigned i = 0; i < n && !w_; ++i) {
      Atom type = 0;
      int format = 0;
      unsigned long count = 0, after = 0;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(d_, kids[i], pid, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
              Success &&
          data && count == 1 && long(*reinterpret_cast<long*>(data)) == long(getpid()))
        w_ = kids[i];
      if (data) XFree(data);
    }
    if (kids) XFree(kids);
  }
  ~ScreenWindow() {
    if (d_) XCloseDisplay(d_);
  }
  bool Ok() const { return w_ != 0; }
  void Iconify() {
    XUnmapWindow(d_, w_);
    XSync(d_, False);
  }
  bool Shown() {
    XWindowAttributes a{};
    return XGetWindowAttributes(d_, w_, &a) && a.map_state == IsViewable;
  }

 private:
  Display* d_ = nullptr;
  ::Window w_ = 0;
};

class XEmbedTray : public SdlOnXvfbTest {
 protected:
  void SetUp() override {
    SdlOnXvfbTest::SetUp();
    // The XEmbed tray, whatever the session bus of the machine may offer.
    PlatformTest_UseTrayBus("unix:path=/nonexistent/velmora-bus");
  }
  void TearDown() override {
    PlatformTest_UseTrayBus(nullptr);
    SdlOnXvfbTest::TearDown();
  }
};

TEST_F(XEmbedTray, TheIconAsksForItsSizeAndIsDrawnWholeAtTheSizeGiven) {
  if (name_.empty()) GTEST_SKIP() << "no SDL screen on Xvfb: " << why_;
  GtkLikeTray tray(name_);
  ASSERT_TRUE(tray.Ok());
  HWND w = MakeTop("LogWnd", WS_POPUP, 0, 0, 10, 10);
  NOTIFYICONDATA nid{};
  nid.cbSize = sizeof nid;
  nid.hWnd = w;
  nid.uID = 128;
  nid.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  nid.uCallbackMessage = kCallback;
  nid.hIcon = MakeIcon();
  strcpy(nid.szTip, "Velmora Conference");
  ASSERT_TRUE(Shell_NotifyIcon(NIM_ADD, &nid));
  ASSERT_TRUE(veltest::WaitUntil([&] { return tray.TakeDock(); }));

  // First at the size it asks for, then at sizes a panel may give.
  for (int given : {0, 16, 40, 20}) {
    SCOPED_TRACE(given);
    if (given) tray.Resize(given);
    const int side = given ? given : 24;
    int iw = 0, ih = 0;
    ASSERT_TRUE(tray.Size(&iw, &ih));
    EXPECT_EQ(side, iw);
    EXPECT_EQ(side, ih);
    EXPECT_TRUE(veltest::WaitUntil([&] { return tray.ShowsQuarters(side); }));
  }
  EXPECT_TRUE(Shell_NotifyIcon(NIM_DELETE, &nid));
  DestroyIcon(nid.hIcon);
  DestroyWindow(w);
}

// Our icon window wherever a tray put it (a window of class "velmora"
// with XEmbed information, below the root); 0 while it is not embedded.
::Window FindEmbeddedIcon(Display* d, ::Window w, int depth = 0) {
  ::Window root, parent, *kids = nullptr;
  unsigned n = 0;
  if (depth > 8 || !XQueryTree(d, w, &root, &parent, &kids, &n)) return 0;
  ::Window found = 0;
  for (unsigned i = 0; i < n && !found; ++i) {
    XClassHint hint{};
    if (depth > 0 && XGetClassHint(d, kids[i], &hint)) {
      if (hint.res_name && std::string(hint.res_name) == "velmora") found = kids[i];
      if (hint.res_name) XFree(hint.res_name);
      if (hint.res_class) XFree(hint.res_class);
    }
    if (!found) found = FindEmbeddedIcon(d, kids[i], depth + 1);
  }
  if (kids) XFree(kids);
  return found;
}

// In a real GTK tray (trayer, where it is installed) the icon gets a tray
// icon's size, not one pixel.
TEST_F(XEmbedTray, InAGtkTrayTheIconHasItsSize) {
  if (name_.empty()) GTEST_SKIP() << "no SDL screen on Xvfb: " << why_;
  const char* const trayer = "/usr/bin/trayer";
  if (access(trayer, X_OK) != 0) GTEST_SKIP() << "no trayer (scripts/install-deps installs it)";
  ChildProcess panel;
  ASSERT_TRUE(panel.Start(trayer, {"--edge", "top", "--align", "right", "--widthtype", "request", "--height", "32",
                                   "--SetDockType", "false", "--transparent", "false"}));
  Display* d = XOpenDisplay(name_.c_str());
  ASSERT_TRUE(d);
  const Atom selection = XInternAtom(d, "_NET_SYSTEM_TRAY_S0", False);
  ASSERT_TRUE(veltest::WaitUntil([&] { return XGetSelectionOwner(d, selection) != 0; })) << "trayer did not start";
  HWND w = MakeTop("LogWnd", WS_POPUP, 0, 0, 10, 10);
  NOTIFYICONDATA nid{};
  nid.cbSize = sizeof nid;
  nid.hWnd = w;
  nid.uID = 128;
  nid.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  nid.uCallbackMessage = kCallback;
  nid.hIcon = MakeIcon();
  strcpy(nid.szTip, "Velmora Conference");
  ASSERT_TRUE(Shell_NotifyIcon(NIM_ADD, &nid));
  ::Window icon = 0;
  XWindowAttributes a{};
  // Embedded and shown at the size the tray settled on.
  EXPECT_TRUE(veltest::WaitUntil([&] {
    if (!icon) icon = FindEmbeddedIcon(d, DefaultRootWindow(d));
    return icon && XGetWindowAttributes(d, icon, &a) && a.map_state == IsViewable && a.width >= 16 && a.height >= 16;
  })) << "icon "
      << icon << " of " << a.width << " x " << a.height;
  EXPECT_TRUE(Shell_NotifyIcon(NIM_DELETE, &nid));
  XCloseDisplay(d);
  DestroyIcon(nid.hIcon);
  DestroyWindow(w);
}

// The screen's window was unmapped where no window manager runs: a click on
// the tray icon, or the item's Activate where a watcher is, maps it again.
TEST_F(XEmbedTray, TheTrayIconBringsBackTheIconicScreen) {
  if (name_.empty()) GTEST_SKIP() << "no SDL screen on Xvfb: " << why_;
  ScreenWindow screen(name_);
  ASSERT_TRUE(screen.Ok());
  ASSERT_TRUE(screen.Shown());
  HWND w = MakeTop("LogWnd", WS_POPUP, 0, 0, 10, 10);
  NOTIFYICONDATA nid{};
  nid.cbSize = sizeof nid;
  nid.hWnd = w;
  nid.uID = 128;
  nid.uFlags = NIF_MESSAGE | NIF_TIP;
  nid.uCallbackMessage = kCallback;
  strcpy(nid.szTip, "Velmora Conference");

  {
    GtkLikeTray tray(name_);
    ASSERT_TRUE(tray.Ok());
    ASSERT_TRUE(Shell_NotifyIcon(NIM_ADD, &nid));
    ASSERT_TRUE(veltest::WaitUntil([&] { return tray.TakeDock(); }));
    screen.Iconify();
    ASSERT_FALSE(screen.Shown());
    tray.Click();
    EXPECT_TRUE(veltest::WaitUntil([&] { return screen.Shown(); })) << "a click on the docked icon";
    EXPECT_TRUE(Shell_NotifyIcon(NIM_DELETE, &nid));
  }

  PrivateBus bus;
  ASSERT_TRUE(bus.ok()) << bus.why;
  PlatformTest_UseTrayBus(bus.address.c_str());
  FakeWatcher watcher(bus.address);
  ASSERT_TRUE(watcher.ok);
  Panel panel(bus.address);
  ASSERT_TRUE(Shell_NotifyIcon(NIM_ADD, &nid));
  ASSERT_TRUE(veltest::WaitUntil([&] { return watcher.Registered().size() == 1; }));
  screen.Iconify();
  ASSERT_FALSE(screen.Shown());
  ASSERT_TRUE(panel.Call(watcher.Registered()[0], "org.kde.StatusNotifierItem", "Activate", true));
  EXPECT_TRUE(veltest::WaitUntil([&] { return screen.Shown(); })) << "the item's Activate";
  EXPECT_TRUE(Shell_NotifyIcon(NIM_DELETE, &nid));
  DestroyWindow(w);
}

}  // namespace

// The screen: metrics, monitors, the tray-icon stand-in, and the SDL2
// backend under a virtual X server showing what the headless one composes.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <functional>

#include "ChildProcess.h"
#include "ScopeExit.h"
#include "TestWait.h"
#include "framing_desktop.h"
#include "platform_internal.h"
#include "shellapi.h"
#include "wincon.h"
#include "test_util.h"
#include "velsanitize.h"

// Xlib last: its macros (None, Bool, Status) would meet the names above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/shape.h>
// SDL2 as the screen reaches it (its window-system header brings Xlib too).
#include "../../display/SdlLib.h"

using namespace usertest;

// The X11/SDL2 stack keeps a session-bus connection for the life of the
// process; that is not ours to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\nleak:libSDL2\n"; }

namespace {

// Whether libSDL2 is mapped into this process.
bool SdlMapped() {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.find("libSDL2") != std::string::npos) return true;
  return false;
}

// An Xvfb of its own as DISPLAY for a scope: the old DISPLAY comes back when
// the server stops (Stop, or the end of the scope, which also puts the
// headless screen back first). why says what failed.
class XvfbDisplay {
 public:
  explicit XvfbDisplay(const char* screen = "1280x1024x24") {
    const int display = StartXvfb(pid_, why, screen);
    if (display < 0) return;
    name = ":" + std::to_string(display);
    const char* old = getenv("DISPLAY");
    hadOld_ = old != nullptr;
    if (old) saved_ = old;
    setenv("DISPLAY", name.c_str(), 1);
  }
  ~XvfbDisplay() {
    if (pid_ <= 0) return;
    PlatformTest_UseHeadlessDisplay();
    Stop();
  }
  XvfbDisplay(const XvfbDisplay&) = delete;
  XvfbDisplay& operator=(const XvfbDisplay&) = delete;

  bool Up() const { return pid_ > 0; }
  // Stops the server and puts DISPLAY back: "" when the server ended
  // cleanly, else how it ended.
  std::string Stop() {
    if (pid_ <= 0) return "";
    std::string how = StopXvfb(pid_);
    pid_ = -1;
    if (hadOld_)
      setenv("DISPLAY", saved_.c_str(), 1);
    else
      unsetenv("DISPLAY");
    return how;
  }

  std::string name;  // ":N"
  std::string why;

 private:
  pid_t pid_ = -1;
  bool hadOld_ = false;
  std::string saved_;
};

class Screen : public UserTest {
 protected:
  void TearDown() override {
    RECT one{0, 0, 1280, 1024};
    PlatformTest_SetMonitors(&one, 1);
    UserTest::TearDown();
  }
};

TEST_F(Screen, DefaultMetricsAndOneMonitor) {
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1024);
  EXPECT_EQ(GetSystemMetrics(SM_CMONITORS), 1);
  RECT work;
  ASSERT_TRUE(SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0));
  EXPECT_EQ(work.right, 1280);
  LOGFONT lf{};
  ASSERT_TRUE(SystemParametersInfo(SPI_GETICONTITLELOGFONT, sizeof(lf), &lf, 0));
  EXPECT_LT(lf.lfHeight, 0);
  EXPECT_GT(strlen(lf.lfFaceName), 0u);
  HWND d = GetDesktopWindow();
  RECT dr;
  GetWindowRect(d, &dr);
  EXPECT_EQ(dr.right, 1280);
  EXPECT_EQ(GetParent(d), nullptr);
}

// A screen over several displays (as SDL2 lists them) gives one monitor
// each, the first the primary at (0, 0); the desktop spans them all and a
// window on a display left of the primary shows there. A layout chosen
// beforehand stays.
TEST_F(Screen, TheScreensDisplaysBecomeTheMonitors) {
  const struct Case {
    const char* name;
    std::vector<RECT> displays;
    RECT chosen;
    std::vector<RECT> monitors;
    RECT virt;
  } cases[] = {
      {"one", {{0, 0, 1600, 900}}, {}, {{0, 0, 1600, 900}}, {0, 0, 1600, 900}},
      {"second on the right",
       {{0, 0, 1280, 1024}, {1280, 0, 2304, 768}},
       {},
       {{0, 0, 1280, 1024}, {1280, 0, 2304, 768}},
       {0, 0, 2304, 1024}},
      {"second on the left",
       {{0, 0, 1280, 1024}, {-1024, 100, 0, 868}},
       {},
       {{0, 0, 1280, 1024}, {-1024, 100, 0, 868}},
       {-1024, 0, 1280, 1024}},
      {"a layout chosen", {{0, 0, 1280, 1024}, {1280, 0, 2304, 768}}, {0, 0, 1024, 768}, {{0, 0, 1024, 768}},
       {0, 0, 1024, 768}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlatformTest_SetMonitors(&c.chosen, IsRectEmpty(&c.chosen) ? 0 : 1);
    PlatformTest_UseScreenOfDisplays(c.displays.data(), (int)c.displays.size());
    std::vector<RECT> seen;
    EnumDisplayMonitors(
        nullptr, nullptr,
        [](HMONITOR, HDC, LPRECT r, LPARAM p) -> BOOL {
          return ((std::vector<RECT>*)p)->push_back(*r), TRUE;
        },
        (LPARAM)&seen);
    ASSERT_EQ(seen.size(), c.monitors.size());
    for (size_t i = 0; i < seen.size(); ++i) EXPECT_TRUE(EqualRect(&seen[i], &c.monitors[i])) << i;
    EXPECT_EQ(GetSystemMetrics(SM_XVIRTUALSCREEN), c.virt.left);
    EXPECT_EQ(GetSystemMetrics(SM_CXVIRTUALSCREEN), c.virt.right - c.virt.left);
    EXPECT_EQ(GetSystemMetrics(SM_CYVIRTUALSCREEN), c.virt.bottom - c.virt.top);
    // A window on the last monitor shows there on the screen.
    const RECT& last = c.monitors.back();
    HWND w = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, last.left + 10, last.top + 10, 50, 40, nullptr,
                             nullptr, nullptr, nullptr);
    HDC dc = GetDC(w);
    RECT all{0, 0, 50, 40};
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    FillRect(dc, &all, red);
    DeleteObject(red);
    ReleaseDC(w, dc);
    std::vector<uint32_t> px;
    int sw = 0, sh = 0;
    ASSERT_TRUE(PlatformTest_PresentAndScreenshot(px, sw, sh));
    EXPECT_EQ(sw, c.virt.right - c.virt.left);
    EXPECT_EQ(sh, c.virt.bottom - c.virt.top);
    const int x = last.left + 30 - c.virt.left, y = last.top + 30 - c.virt.top;
    ASSERT_TRUE(x < sw && y < sh);
    EXPECT_EQ(px[(size_t)y * sw + x] & 0xFFFFFF, 0xFF0000u);
    DestroyWindow(w);
    PlatformTest_UseHeadlessDisplay();
  }
  PlatformTest_SetMonitors(nullptr, 0);
}

TEST_F(Screen, TwoMonitorLayout) {
  RECT mons[2] = {{0, 0, 1280, 1024}, {1280, 0, 2304, 768}};
  PlatformTest_SetMonitors(mons, 2);
  EXPECT_EQ(GetSystemMetrics(SM_CMONITORS), 2);
  EXPECT_EQ(GetSystemMetrics(SM_CXVIRTUALSCREEN), 2304);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280);
  static std::vector<RECT> seen;
  seen.clear();
  EnumDisplayMonitors(nullptr, nullptr, [](HMONITOR, HDC, LPRECT r, LPARAM) -> BOOL { return seen.push_back(*r), TRUE; },
                      0);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].left, 1280);
  HWND w = MakeTop("LogWnd", WS_POPUP | WS_VISIBLE, 1500, 100, 200, 200);
  HMONITOR m = MonitorFromWindow(w, MONITOR_DEFAULTTONULL);
  MONITORINFO mi{sizeof(mi)};
  ASSERT_TRUE(GetMonitorInfo(m, &mi));
  EXPECT_EQ(mi.rcMonitor.left, 1280);
  EXPECT_EQ(mi.dwFlags, 0u);
  EXPECT_EQ(MonitorFromPoint(POINT{5000, 5000}, MONITOR_DEFAULTTONULL), nullptr);
  HMONITOR near = MonitorFromPoint(POINT{5000, 100}, MONITOR_DEFAULTTONEAREST);
  ASSERT_TRUE(GetMonitorInfo(near, &mi));
  EXPECT_EQ(mi.rcMonitor.left, 1280);
  ASSERT_TRUE(GetMonitorInfo(MonitorFromPoint(POINT{10, 10}, 0), &mi));
  EXPECT_EQ(mi.dwFlags, (DWORD)MONITORINFOF_PRIMARY);
  // The second monitor is part of the composed desktop.
  PlatformTest_RunUntilIdle();
  EXPECT_EQ(PlatformTest_ScreenPixel(1600, 150), GetSysColor(COLOR_WINDOW));
}

TEST_F(Screen, TrayIconStandInRecordsState) {
  HWND w = MakeTop("LogWnd", WS_POPUP, 0, 0, 10, 10);
  NOTIFYICONDATA nid{};
  nid.cbSize = sizeof(nid);
  nid.hWnd = w;
  nid.uID = 1;
  nid.uFlags = NIF_MESSAGE | NIF_TIP;
  nid.uCallbackMessage = WM_USER + 20;
  strcpy(nid.szTip, "Velmora");
  EXPECT_TRUE(Shell_NotifyIcon(NIM_ADD, &nid));
  EXPECT_FALSE(Shell_NotifyIcon(NIM_ADD, &nid));
  UINT cb = 0;
  std::string tip;
  ASSERT_TRUE(PlatformTest_TrayIcon(w, 1, &cb, nullptr, &tip));
  EXPECT_EQ(cb, (UINT)WM_USER + 20);
  EXPECT_EQ(tip, "Velmora");
  nid.uFlags = NIF_TIP;
  strcpy(nid.szTip, "In a meeting");
  EXPECT_TRUE(Shell_NotifyIcon(NIM_MODIFY, &nid));
  PlatformTest_TrayIcon(w, 1, &cb, nullptr, &tip);
  EXPECT_EQ(tip, "In a meeting");
  EXPECT_EQ(cb, (UINT)WM_USER + 20);
  EXPECT_TRUE(Shell_NotifyIcon(NIM_DELETE, &nid));
  EXPECT_FALSE(PlatformTest_TrayIcon(w, 1, nullptr, nullptr, nullptr));
  EXPECT_FALSE(Shell_NotifyIcon(NIM_MODIFY, &nid));
}

TEST_F(Screen, SdlBackendUnderXvfbShowsTheHeadlessPicture) {
  XvfbDisplay xvfb;
  if (!xvfb.Up()) GTEST_SKIP() << "no X server for the SDL screen: " << xvfb.why;
  std::string err;
  bool started = PlatformTest_UseSdlDisplay(&err);
  if (!started) {
    EXPECT_EQ(xvfb.Stop(), "") << "Xvfb";
    GTEST_SKIP() << "SDL screen did not start: " << err;
  }
  EXPECT_EQ(PlatformTest_DisplayName(), "sdl");
  EXPECT_TRUE(SdlMapped());
  HWND w = MakeTop("LogWnd", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 400, 300);
  SetWindowText(w, "SDL test");
  PlatformTest_RunUntilIdle();
  std::vector<uint32_t> shown, composed;
  int sw = 0, sh = 0, cw = 0, ch = 0;
  bool shot = PlatformTest_PresentAndScreenshot(shown, sw, sh);
  PlatformTest_DesktopPixels(composed, cw, ch);
  PlatformTest_UseHeadlessDisplay();
  EXPECT_EQ(xvfb.Stop(), "") << "Xvfb";
  ASSERT_TRUE(shot);
  ASSERT_EQ(sw, cw);
  ASSERT_EQ(sh, ch);
  size_t diff = 0;
  for (size_t i = 0; i < shown.size(); ++i) diff += (shown[i] & 0xFFFFFF) != (composed[i] & 0xFFFFFF);
  EXPECT_EQ(diff, 0u);
  DestroyWindow(w);
}

// The screen's end quits what the screen started, the video, and leaves the
// sound the media devices started running: it did quit the whole library,
// the sound too, and waited there for the sound's device hot-plug thread
// (seconds, in a sanitized build on a busy machine, as that thread loads and
// unloads the sound library).
TEST_F(Screen, TheScreensEndLeavesTheSoundRunning) {
  XvfbDisplay xvfb;
  if (!xvfb.Up()) GTEST_SKIP() << "no X server for the SDL screen: " << xvfb.why;
  const SdlFunctions* sdl = SdlLib();
  if (!sdl) GTEST_SKIP() << "no libSDL2";
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  veltest::ScopeExit restore([] { unsetenv("SDL_AUDIODRIVER"); });
  ASSERT_EQ(sdl->SDL_InitSubSystem(SDL_INIT_AUDIO), 0);
  std::string err;
  const bool started = PlatformTest_UseSdlDisplay(&err);
  PlatformTest_UseHeadlessDisplay();
  const Uint32 left = sdl->SDL_WasInit(SDL_INIT_AUDIO | SDL_INIT_VIDEO);
  sdl->SDL_QuitSubSystem(SDL_INIT_AUDIO);
  EXPECT_EQ(xvfb.Stop(), "") << "Xvfb";
  if (!started) GTEST_SKIP() << "SDL screen did not start: " << err;
  EXPECT_EQ(left, Uint32(SDL_INIT_AUDIO));
}

// The top-level X windows of this process (the SDL screen's), found by
// their _NET_WM_PID.
std::vector<::Window> OurXWindows(Display* d) {
  std::vector<::Window> ours;
  const Atom pidAtom = XInternAtom(d, "_NET_WM_PID", True);
  ::Window root, parent, *kids = nullptr;
  unsigned n = 0;
  if (pidAtom == 0 || !XQueryTree(d, DefaultRootWindow(d), &root, &parent, &kids, &n)) return ours;
  for (unsigned i = 0; i < n; ++i) {
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* prop = nullptr;
    if (XGetWindowProperty(d, kids[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after, &prop) !=
            Success || !prop)
      continue;
    if (format == 32 && items == 1 && *reinterpret_cast<unsigned long*>(prop) == unsigned(getpid()))
      ours.push_back(kids[i]);
    XFree(prop);
  }
  if (kids) XFree(kids);
  return ours;
}

// The SDL screen's X window; 0 when there is none.
::Window OurSdlWindow(Display* d) {
  const std::vector<::Window> ours = OurXWindows(d);
  return ours.empty() ? 0 : ours.front();
}

// Differing pixels between the X server's framebuffer at (x, y) of the
// screen and the composed desktop at the same point, over a w x h area; -1
// when the server gives no picture.
long ShownVersusDesktop(Display* d, int x, int y, int w, int h, const std::vector<uint32_t>& desk, int deskW) {
  XImage* img = XGetImage(d, DefaultRootWindow(d), x, y, w, h, AllPlanes, ZPixmap);
  if (!img) return -1;
  long diff = 0;
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i)
      diff += (XGetPixel(img, i, j) & 0xFFFFFF) != (desk[(size_t)(y + j) * deskW + x + i] & 0xFFFFFF);
  XDestroyImage(img);
  return diff;
}

// Without a compositor the X server keeps no pixels of a covered window: when
// another window over the screen goes away, the screen shows its desktop
// again although nothing on it changed (no new frame to present).
TEST_F(Screen, AnUncoveredSdlScreenShowsItsDesktopAgain) {
  XvfbDisplay xvfb;
  if (!xvfb.Up()) GTEST_SKIP() << "no X server for the SDL screen: " << xvfb.why;
  std::string err;
  const bool started = PlatformTest_UseSdlDisplay(&err);
  Display* d = started ? XOpenDisplay(xvfb.name.c_str()) : nullptr;
  long before = -2, covered = -2, after = -2;
  if (d) {
    HWND w = MakeTop("LogWnd", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 400, 300);
    SetWindowText(w, "Idle window");
    PlatformTest_RunUntilIdle();
    std::vector<uint32_t> shot, desk;
    int sw = 0, sh = 0, dw = 0, dh = 0;
    PlatformTest_PresentAndScreenshot(shot, sw, sh);
    PlatformTest_DesktopPixels(desk, dw, dh);
    // The SDL window's place on the X screen.
    int ox = 0, oy = 0;
    ::Window child;
    if (::Window sdlWindow = OurSdlWindow(d))
      XTranslateCoordinates(d, sdlWindow, DefaultRootWindow(d), 0, 0, &ox, &oy, &child);
    const int x = 80, y = 80, cw = 300, ch = 200;  // over the window's frame and caption
    auto shown = [&] { return ShownVersusDesktop(d, ox + x, oy + y, cw, ch, desk, dw); };
    // Another program's window covers part of the screen, then closes.
    veltest::WaitUntil([&] { return (before = shown()) == 0; }, 5000);
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.background_pixel = 0xFF00FF;
    ::Window cover = XCreateWindow(d, DefaultRootWindow(d), ox + x, oy + y, cw, ch, 0, CopyFromParent, InputOutput,
                                   CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
    XMapRaised(d, cover);
    XSync(d, False);
    veltest::WaitUntil([&] { return (covered = shown()) > cw * ch / 2; }, 5000);
    XDestroyWindow(d, cover);
    XSync(d, False);
    veltest::WaitUntil([&] { return (after = shown()) == 0; }, 5000);
    DestroyWindow(w);
    XCloseDisplay(d);
  }
  PlatformTest_UseHeadlessDisplay();
  EXPECT_EQ(xvfb.Stop(), "") << "Xvfb";
  if (!started) GTEST_SKIP() << "SDL screen did not start: " << err;
  ASSERT_TRUE(d);
  EXPECT_EQ(0, before) << "the desktop shown before the cover";
  EXPECT_GT(covered, 0) << "the cover seen on the screen";
  EXPECT_EQ(0, after) << "pixels still stale after the cover went away";
}

// The screen's end being told to the program (its console's logoff event).
std::atomic<int> g_screenEnds{0};
BOOL WINAPI CountScreenEnd(DWORD event) {
  if (event != CTRL_LOGOFF_EVENT) return FALSE;
  ++g_screenEnds;
  return TRUE;
}

// Any client may send the screen's window any event. SDL believed a
// ConfigureNotify of any size (and one that is no window manager may resize
// the window): it made its renderer's surface that size, and what the
// program drew next went into a surface of a size it never asked for (1
// pixel wide, 0 or 32767 high) and was not shown, or SDL's clear of a
// surface it took for larger than it was crashed (an event delivered to the
// window naming another as configured). A PropertyNotify of the root naming
// an atom the server does not know crashed SDL asking for its name. A
// DestroyNotify of
// the window ended the program as though another client had destroyed it.
// After each, the screen shows what is drawn next, and its end is not told.
TEST_F(Screen, EventsAnotherClientSendsTheWindowLeaveTheScreenShowingItsDesktop) {
  struct Case {
    const char* name;
    std::function<void(::Window sdlWindow, Display* d, XEvent& e)> make;
    bool toRoot = false;  // sent to the root, to those that watch its properties (SDL among them)
  };
  auto configure = [](int width, int height, bool ofAnother) {
    return [=](::Window w, Display* d, XEvent& e) {
      e.xconfigure.type = ConfigureNotify;
      e.xconfigure.event = e.xconfigure.window = w;
      if (ofAnother) e.xconfigure.window = DefaultRootWindow(d);
      e.xconfigure.width = width;
      e.xconfigure.height = height;
    };
  };
  const Case cases[] = {
      {"ConfigureNotify 1x0", configure(1, 0, false)},
      {"ConfigureNotify 1x2", configure(1, 2, false)},
      {"ConfigureNotify 1x4000", configure(1, 4000, false)},
      {"ConfigureNotify 2x32767", configure(2, 32767, false)},
      {"ConfigureNotify 1x4000 said of another window", configure(1, 4000, true)},
      {"PropertyNotify of the root naming an atom the server does not know",
       [](::Window, Display* d, XEvent& e) {
         e.xproperty.type = PropertyNotify;
         e.xproperty.window = DefaultRootWindow(d);
         e.xproperty.atom = 0x7fff0123;
       },
       true},
      {"DestroyNotify of the window",
       [](::Window w, Display*, XEvent& e) {
         e.xdestroywindow.type = DestroyNotify;
         e.xdestroywindow.event = e.xdestroywindow.window = w;
       }},
  };
  XvfbDisplay xvfb;
  if (!xvfb.Up()) GTEST_SKIP() << "no X server for the SDL screen: " << xvfb.why;
  g_screenEnds = 0;
  SetConsoleCtrlHandler(CountScreenEnd, TRUE);
  veltest::ScopeExit handlerGoes([] { SetConsoleCtrlHandler(CountScreenEnd, FALSE); });
  std::string err;
  const bool started = PlatformTest_UseSdlDisplay(&err);
  Display* d = started ? XOpenDisplay(xvfb.name.c_str()) : nullptr;
  std::vector<long> stale;  // per case, the pixels that differ from the desktop at the end
  std::vector<int> ends;    // and the screen's ends told by then
  if (d) {
    HWND w = MakeTop("LogWnd", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 400, 300);
    PlatformTest_RunUntilIdle();
    ::Window sdlWindow = 0;
    veltest::WaitUntil([&] { return (sdlWindow = OurSdlWindow(d)) != 0; }, 5000);
    int ox = 0, oy = 0;
    ::Window child;
    XTranslateCoordinates(d, sdlWindow, DefaultRootWindow(d), 0, 0, &ox, &oy, &child);
    for (size_t i = 0; i < std::size(cases); ++i) {
      XEvent e{};
      cases[i].make(sdlWindow, d, e);
      if (cases[i].toRoot)
        XSendEvent(d, DefaultRootWindow(d), False, PropertyChangeMask, &e);
      else
        XSendEvent(d, sdlWindow, False, NoEventMask, &e);  // to the window's own client, SDL
      XSync(d, False);
      // Then the desktop changes: the window goes elsewhere.
      MoveWindow(w, 100 + 40 * int(i + 1), 100 + 30 * int(i + 1), 400, 300, TRUE);
      PlatformTest_RunUntilIdle();
      std::vector<uint32_t> desk;
      int dw = 0, dh = 0;
      PlatformTest_DesktopPixels(desk, dw, dh);
      long diff = -1;
      veltest::WaitUntil([&] { return (diff = ShownVersusDesktop(d, ox + 80, oy + 80, 720, 560, desk, dw)) == 0; },
                         5000, [] { PlatformTest_RunUntilIdle(); });
      stale.push_back(diff);
      ends.push_back(g_screenEnds.load());
    }
    DestroyWindow(w);
    XCloseDisplay(d);
  }
  PlatformTest_UseHeadlessDisplay();
  EXPECT_EQ(xvfb.Stop(), "") << "Xvfb";
  if (!started) GTEST_SKIP() << "SDL screen did not start: " << err;
  ASSERT_TRUE(d);
  ASSERT_EQ(stale.size(), std::size(cases));
  for (size_t i = 0; i < stale.size(); ++i) {
    EXPECT_EQ(0, stale[i]) << "pixels not shown after a " << cases[i].name;
    EXPECT_EQ(0, ends[i]) << "the screen's end told after a " << cases[i].name;
  }
}

// Another client drags a file onto the screen's window by the drag-and-drop
// protocol (XDND, version 5) and drops it at the point (x, y) of the root;
// `types` are the types the drag offers, in the message or (`asList`) in its
// source window's list, a name starting with '#' an atom the server does
// not know. The source answers the drop's request for text/uri-list with
// `uri`. False, with why, when the drop did not run its course. `between`
// runs between looks at the X server: the program's thread answers there
// what the screen's thread asks it about the pointer's coming.
bool DragFileOnto(Display* d, ::Window target, int x, int y, const std::vector<std::string>& types, bool asList,
                  const std::string& uri, const std::function<void()>& between, std::string* why) {
  const ::Window root = DefaultRootWindow(d);
  const ::Window source = XCreateSimpleWindow(d, root, 0, 0, 1, 1, 0, 0, 0);
  auto atom = [&](const char* name) { return XInternAtom(d, name, False); };
  std::vector<long> offered;
  for (size_t i = 0; i < types.size(); ++i)
    offered.push_back(types[i][0] == '#' ? long(0x7fff0000 + i) : long(atom(types[i].c_str())));
  if (asList)
    XChangeProperty(d, source, atom("XdndTypeList"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(offered.data()), int(offered.size()));
  XSetSelectionOwner(d, atom("XdndSelection"), source, CurrentTime);
  auto send = [&](const char* type, long l1, long l2, long l3, long l4) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = target;
    e.xclient.message_type = atom(type);
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(source);
    e.xclient.data.l[1] = l1, e.xclient.data.l[2] = l2, e.xclient.data.l[3] = l3, e.xclient.data.l[4] = l4;
    XSendEvent(d, target, False, NoEventMask, &e);
  };
  auto offeredAt = [&](size_t i) { return i < offered.size() ? offered[i] : 0L; };
  send("XdndEnter", (5L << 24) | (asList ? 1 : 0), offeredAt(0), offeredAt(1), offeredAt(2));
  // The pointer comes to the point, as in a drag: the drop lands where it is.
  XWarpPointer(d, 0, root, 0, 0, 0, 0, x, y);
  send("XdndPosition", 0, (long(x) << 16) | y, CurrentTime, long(atom("XdndActionCopy")));
  XFlush(d);
  bool dropped = false, finished = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(veltest::Stretched(10000));
  while (!finished && std::chrono::steady_clock::now() < deadline) {
    while (XPending(d)) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.type == ClientMessage && e.xclient.message_type == atom("XdndStatus") && !dropped) {
        send("XdndDrop", 0, CurrentTime, 0, 0);
        dropped = true;
      } else if (e.type == ClientMessage && e.xclient.message_type == atom("XdndFinished")) {
        finished = true;
      } else if (e.type == SelectionRequest) {
        const XSelectionRequestEvent& r = e.xselectionrequest;
        XEvent answer{};
        answer.xselection.type = SelectionNotify;
        answer.xselection.requestor = r.requestor;
        answer.xselection.selection = r.selection;
        answer.xselection.target = r.target;
        answer.xselection.time = r.time;
        if (r.target == atom("text/uri-list")) {
          XChangeProperty(d, r.requestor, r.property, r.target, 8, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(uri.data()), int(uri.size()));
          answer.xselection.property = r.property;
        }
        XSendEvent(d, r.requestor, False, NoEventMask, &answer);
      }
      XFlush(d);
    }
    between();
    pollfd p{ConnectionNumber(d), POLLIN, 0};
    poll(&p, 1, 10);
  }
  XDestroyWindow(d, source);
  XSync(d, False);
  if (!finished) *why = dropped ? "the drop was not finished" : "the drag was not answered";
  return finished;
}

// Files dragged from another program onto the screen are dropped on the
// window under the pointer, whatever the drag's types: in its message, in
// its source's list (more than the message holds), or among atoms the
// server does not know, where SDL crashed asking for their names (its
// guard keeps what SDL would pick from them).
TEST_F(Screen, AFileDraggedFromAnotherProgramIsDroppedWhateverTypesTheDragNames) {
  const struct {
    const char* name;
    std::vector<std::string> types;
    bool asList;
  } cases[] = {
      {"the type in the message", {"text/uri-list"}, false},
      {"the type fourth in the source's list", {"x-special/a", "x-special/b", "x-special/c", "text/uri-list"}, true},
      {"an atom the server does not know first", {"#", "text/uri-list"}, false},
      {"atoms the server does not know in the list", {"#", "#", "#", "text/uri-list"}, true},
  };
  XvfbDisplay xvfb;
  if (!xvfb.Up()) GTEST_SKIP() << "no X server for the SDL screen: " << xvfb.why;
  std::string err;
  const bool started = PlatformTest_UseSdlDisplay(&err);
  Display* d = started ? XOpenDisplay(xvfb.name.c_str()) : nullptr;
  std::vector<std::string> got, whys;
  if (d) {
    HWND w = MakeTop("LogWnd", WS_POPUP | WS_VISIBLE, 0, 0, 600, 400, WS_EX_ACCEPTFILES);
    PlatformTest_RunUntilIdle();
    ::Window sdlWindow = 0;
    veltest::WaitUntil([&] { return (sdlWindow = OurSdlWindow(d)) != 0; }, 5000);
    int rx = 0, ry = 0;
    ::Window child;
    XTranslateCoordinates(d, sdlWindow, DefaultRootWindow(d), 100, 100, &rx, &ry, &child);
    for (const auto& c : cases) {
      std::string why;
      const std::string path = std::string("/tmp/dropped ") + c.name + ".txt";
      std::string uri = "file://";
      for (char ch : path) uri += ch == ' ' ? std::string("%20") : std::string(1, ch);
      // Sent messages answered, the drop's own left queued.
      auto answer = [] {
        MSG m;
        PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE);
      };
      DragFileOnto(d, sdlWindow, rx, ry, c.types, c.asList, uri + "\r\n", answer, &why);
      std::string file;
      veltest::WaitUntil(
          [&] {
            MSG m;
            if (!PeekMessage(&m, w, WM_DROPFILES, WM_DROPFILES, PM_REMOVE)) return false;
            char name[MAX_PATH] = "";
            DragQueryFile(HDROP(m.wParam), 0, name, sizeof name);
            DragFinish(HDROP(m.wParam));
            file = name;
            return true;
          },
          5000);
      got.push_back(file);
      whys.push_back(why);
    }
    DestroyWindow(w);
    XCloseDisplay(d);
  }
  PlatformTest_UseHeadlessDisplay();
  EXPECT_EQ(xvfb.Stop(), "") << "Xvfb";
  if (!started) GTEST_SKIP() << "SDL screen did not start: " << err;
  ASSERT_TRUE(d);
  ASSERT_EQ(got.size(), std::size(cases));
  for (size_t i = 0; i < got.size(); ++i)
    EXPECT_EQ(std::string("/tmp/dropped ") + cases[i].name + ".txt", got[i]) << cases[i].name << ": " << whys[i];
}

// SDL has one screen per process: a second start gives way to the first
// (headless in between) instead of running beside it, where the two threads'
// calls into SDL crashed it.
TEST_F(Screen, TheSdlScreenStartedAgainReplacesItself) {
  XvfbDisplay xvfb;
  if (!xvfb.Up()) GTEST_SKIP() << "no X server for the SDL screen: " << xvfb.why;
  // A client of the session's stays on the server throughout, as a window
  // manager does: a server left without clients between the first screen's
  // end and the second's start resets and refuses connections meanwhile.
  Display* d = XOpenDisplay(xvfb.name.c_str());
  std::string err, againErr;
  const bool started = d && PlatformTest_UseSdlDisplay(&err);
  const bool again = started && PlatformTest_UseSdlDisplay(&againErr);
  int ours = -1;
  long diff = -1;
  if (again) {
    // Our X windows: the one screen's (its window may still be on its way
    // from the screen's thread on a loaded machine).
    veltest::WaitUntil([&] { return (ours = int(OurXWindows(d).size())) == 1; }, 5000);
    // And it shows what is composed.
    HWND w = MakeTop("LogWnd", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 400, 300);
    PlatformTest_RunUntilIdle();
    std::vector<uint32_t> shot, desk;
    int sw = 0, sh = 0, dw = 0, dh = 0;
    veltest::WaitUntil(
        [&] {
          PlatformTest_PresentAndScreenshot(shot, sw, sh);
          PlatformTest_DesktopPixels(desk, dw, dh);
          diff = (sw == dw && sh == dh) ? 0 : -1;
          for (size_t i = 0; diff >= 0 && i < shot.size() && i < desk.size(); ++i)
            diff += (shot[i] ^ desk[i]) & 0xFFFFFF ? 1 : 0;
          return diff == 0;
        },
        5000);
    DestroyWindow(w);
  }
  PlatformTest_UseHeadlessDisplay();
  if (d) XCloseDisplay(d);
  EXPECT_EQ(xvfb.Stop(), "") << "Xvfb";
  ASSERT_TRUE(d);
  if (!started) GTEST_SKIP() << "SDL screen did not start: " << err;
  ASSERT_TRUE(again) << "the screen started again: " << againErr;
  EXPECT_EQ(1, ours) << "SDL windows of this process";
  EXPECT_EQ(0, diff) << "pixels the screen shows unlike the desktop";
}

// Where the window system cannot be reached, the SDL screen does not start:
// SDL would go on to a driver that shows nothing, and the program would run
// with no window anywhere instead of being told.
TEST_F(Screen, AnUnreachableDisplayStartsNoSdlScreen) {
  // A display number no server answers on.
  std::string nobody;
  for (int n = 50000 + getpid() % 1000; nobody.empty() && n < 52000; ++n) {
    const std::string name = ":" + std::to_string(n);
    if (Display* d = XOpenDisplay(name.c_str()))
      XCloseDisplay(d);
    else
      nobody = name;
  }
  ASSERT_FALSE(nobody.empty());
  const char* old = getenv("DISPLAY");
  const std::string saved = old ? old : "";
  setenv("DISPLAY", nobody.c_str(), 1);
  std::string err;
  const bool started = PlatformTest_UseSdlDisplay(&err);
  const std::string shown = PlatformTest_DisplayName();
  PlatformTest_UseHeadlessDisplay();
  if (old)
    setenv("DISPLAY", saved.c_str(), 1);
  else
    unsetenv("DISPLAY");
  EXPECT_FALSE(started) << "an SDL screen on no display";
  EXPECT_EQ(shown, "headless");
  EXPECT_NE(err, "");
}

// On an X server without a window manager nobody moves the keyboard to the
// window clicked: the screen takes it itself, so that two programs on one
// desktop each type into their own window after a click.
TEST_F(Screen, AClickGivesTheSdlScreenTheKeyboard) {
  XvfbDisplay xvfb;
  if (!xvfb.Up()) GTEST_SKIP() << "no X server for the SDL screen: " << xvfb.why;
  std::string err;
  const bool started = PlatformTest_UseSdlDisplay(&err);
  Display* d = started ? XOpenDisplay(xvfb.name.c_str()) : nullptr;
  ::Window sdlWindow = 0, other = 0, before = 0, after = 0;
  if (d) {
    HWND w = MakeTop("LogWnd", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 400, 300);
    PlatformTest_RunUntilIdle();
    veltest::WaitUntil([&] { return (sdlWindow = OurSdlWindow(d)) != 0; }, 5000);
    // Another program's window, beside the screen, holds the keyboard.
    XSetWindowAttributes a{};
    a.override_redirect = True;
    other = XCreateWindow(d, DefaultRootWindow(d), 0, 0, 10, 10, 0, CopyFromParent, InputOutput, CopyFromParent,
                          CWOverrideRedirect, &a);
    XMapRaised(d, other);
    XSync(d, False);
    int revert = 0;
    veltest::WaitUntil(
        [&] {
          XSetInputFocus(d, other, RevertToParent, CurrentTime);
          XSync(d, False);
          XGetInputFocus(d, &before, &revert);
          return before == other;
        },
        5000);
    int ox = 0, oy = 0;
    ::Window child;
    if (sdlWindow) XTranslateCoordinates(d, sdlWindow, DefaultRootWindow(d), 0, 0, &ox, &oy, &child);
    XTestFakeMotionEvent(d, -1, ox + 300, oy + 300, CurrentTime);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XSync(d, False);
    veltest::WaitPumping(
        [&] {
          XGetInputFocus(d, &after, &revert);
          return after == sdlWindow;
        },
        5000);
    DestroyWindow(w);
    XDestroyWindow(d, other);
    XCloseDisplay(d);
  }
  PlatformTest_UseHeadlessDisplay();
  EXPECT_EQ(xvfb.Stop(), "") << "Xvfb";
  if (!started) GTEST_SKIP() << "SDL screen did not start: " << err;
  ASSERT_TRUE(d);
  ASSERT_NE(0u, sdlWindow) << "the screen's X window";
  ASSERT_EQ(other, before) << "the other window held the keyboard first";
  EXPECT_EQ(sdlWindow, after) << "the keyboard after a click on the screen";
}

// Under a click-to-focus window manager the click into another program's
// window first moves the keyboard to it (FocusIn) and then lets the press
// through to it (a replayed ButtonPress, no further motion). On Windows the
// click that activates acts as well (WM_MOUSEACTIVATE's default is
// MA_ACTIVATE): the press reaches the window under the pointer. Emulated
// here without a window manager: the pointer enters the screen, then the
// keyboard is moved to the screen's window and the press and release follow
// at once, in one batch, as the window manager's are.
TEST_F(Screen, TheClickThatFocusesTheSdlScreenReachesTheWindow) {
  XvfbDisplay xvfb;
  if (!xvfb.Up()) GTEST_SKIP() << "no X server for the SDL screen: " << xvfb.why;
  std::string err;
  const bool started = PlatformTest_UseSdlDisplay(&err);
  Display* d = started ? XOpenDisplay(xvfb.name.c_str()) : nullptr;
  ::Window sdlWindow = 0, other = 0, before = 0;
  HWND w = nullptr;
  bool moved = false, pressed = false, released = false;
  if (d) {
    w = MakeTop("LogWnd", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 400, 300);
    PlatformTest_RunUntilIdle();
    veltest::WaitUntil([&] { return (sdlWindow = OurSdlWindow(d)) != 0; }, 5000);
    // Another program's window holds the keyboard.
    XSetWindowAttributes a{};
    a.override_redirect = True;
    other = XCreateWindow(d, DefaultRootWindow(d), 0, 0, 10, 10, 0, CopyFromParent, InputOutput, CopyFromParent,
                          CWOverrideRedirect, &a);
    XMapRaised(d, other);
    XSync(d, False);
    int revert = 0;
    veltest::WaitUntil(
        [&] {
          XSetInputFocus(d, other, RevertToParent, CurrentTime);
          XSync(d, False);
          XGetInputFocus(d, &before, &revert);
          return before == other;
        },
        5000);
    int ox = 0, oy = 0;
    ::Window child;
    if (sdlWindow) XTranslateCoordinates(d, sdlWindow, DefaultRootWindow(d), 0, 0, &ox, &oy, &child);
    // The pointer comes over the window's client area (EnterNotify, motion).
    XTestFakeMotionEvent(d, -1, ox + 300, oy + 300, CurrentTime);
    XSync(d, False);
    moved = veltest::WaitPumping(
        [&] {
          POINT p{};
          return GetCursorPos(&p) && p.x == 300 && p.y == 300;
        },
        5000);
    ClearLog();
    // The window manager's click: focus to the window, then the press it
    // held and lets through, and the release.
    XSetInputFocus(d, sdlWindow, RevertToParent, CurrentTime);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XSync(d, False);
    auto logged = [&](UINT msg) {
      for (const Entry& e : Log())
        if (e.hwnd == w && e.msg == msg) return true;
      return false;
    };
    veltest::WaitPumping([&] { return logged(WM_LBUTTONDOWN) && logged(WM_LBUTTONUP); }, 3000);
    pressed = logged(WM_LBUTTONDOWN);
    released = logged(WM_LBUTTONUP);
    DestroyWindow(w);
    XDestroyWindow(d, other);
    XCloseDisplay(d);
  }
  PlatformTest_UseHeadlessDisplay();
  EXPECT_EQ(xvfb.Stop(), "") << "Xvfb";
  if (!started) GTEST_SKIP() << "SDL screen did not start: " << err;
  ASSERT_TRUE(d);
  ASSERT_NE(0u, sdlWindow) << "the screen's X window";
  ASSERT_EQ(other, before) << "the other window held the keyboard first";
  ASSERT_TRUE(moved) << "the pointer's move over the screen";
  EXPECT_TRUE(pressed) << "WM_LBUTTONDOWN of the click that focused the screen";
  EXPECT_TRUE(released) << "WM_LBUTTONUP of the click that focused the screen";
}

// A focus request for the screen's window that would reach the X server
// once the window is no longer shown (the window manager made it an icon
// just then) would be refused there (BadMatch), and Xlib's handler would
// end the program. Here a click the screen takes comes when its window is
// unmapped, as a press read just before the window went does: the program
// goes on.
TEST_F(Screen, AClickOnTheUnmappedSdlScreenDoesNotEndTheProgram) {
  XvfbDisplay xvfb;
  if (!xvfb.Up()) GTEST_SKIP() << "no X server for the SDL screen: " << xvfb.why;
  std::string err;
  if (!PlatformTest_UseSdlDisplay(&err)) GTEST_SKIP() << "SDL screen did not start: " << err;
  Display* d = XOpenDisplay(xvfb.name.c_str());
  ASSERT_TRUE(d);
  ::Window sdlWindow = 0;
  ASSERT_TRUE(veltest::WaitUntil([&] { return (sdlWindow = OurSdlWindow(d)) != 0; }, 5000));
  XUnmapWindow(d, sdlWindow);
  XSync(d, False);
  for (int type : {ButtonPress, ButtonRelease}) {
    XEvent e{};
    e.xbutton.type = type;
    e.xbutton.window = sdlWindow;
    e.xbutton.root = DefaultRootWindow(d);
    e.xbutton.x = e.xbutton.y = 20;
    e.xbutton.button = Button1;
    e.xbutton.same_screen = True;
    XSendEvent(d, sdlWindow, False, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &e);
  }
  XSync(d, False);
  // The screen's thread has read the click and the server's answers to
  // its requests once it has shown a frame and read it back twice.
  std::vector<uint32_t> px;
  int w = 0, h = 0;
  EXPECT_TRUE(PlatformTest_PresentAndScreenshot(px, w, h));
  EXPECT_TRUE(PlatformTest_PresentAndScreenshot(px, w, h));
  XCloseDisplay(d);
  PlatformTest_UseHeadlessDisplay();
  EXPECT_EQ(xvfb.Stop(), "") << "Xvfb";
}

// The pointer leaving the SDL screen for another window (another program's
// on the same X screen) gives the program no move: SDL reports the leave
// as a move to the crossing point held inside the window, a point the
// pointer never had. A remote-control view took that point as a move there
// and sent it on, and the controlled side's injection on the same pointer
// drove it to the X screen's edge.
TEST_F(Screen, LeavingTheSdlScreenIsNoMoveToItsEdge) {
  XvfbDisplay xvfb("1280x800x24");
  if (!xvfb.Up()) GTEST_SKIP() << "no X server for the SDL screen: " << xvfb.why;
  const RECT small{0, 0, 600, 400};
  PlatformTest_SetMonitors(&small, 1);
  setenv("VELMORA_SCREEN_POS", "0,0", 1);
  std::string err;
  const bool started = PlatformTest_UseSdlDisplay(&err);
  Display* d = started ? XOpenDisplay(xvfb.name.c_str()) : nullptr;
  std::vector<POINT> moves;
  ::Window sdlWindow = 0;
  if (d) {
    HWND w = MakeTop("LogWnd", WS_POPUP | WS_VISIBLE, 0, 0, 600, 400);
    PlatformTest_RunUntilIdle();
    veltest::WaitUntil([&] { return (sdlWindow = OurSdlWindow(d)) != 0; }, 5000);
    auto movesOf = [&] {
      moves.clear();
      for (const Entry& e : Log())
        if (e.hwnd == w && e.msg == WM_MOUSEMOVE) moves.push_back(POINT{short(LOWORD(e.lp)), short(HIWORD(e.lp))});
    };
    ClearLog();
    XTestFakeMotionEvent(d, -1, 300, 200, CurrentTime);  // into the screen
    XSync(d, False);
    veltest::WaitPumping(
        [&] {
          movesOf();
          return !moves.empty() && moves.back().x == 300;
        },
        5000);
    XTestFakeMotionEvent(d, -1, 1000, 200, CurrentTime);  // out, right of it
    XSync(d, False);
    // Back in at another point: every event of the leave came before this move.
    XTestFakeMotionEvent(d, -1, 100, 150, CurrentTime);
    XSync(d, False);
    veltest::WaitPumping(
        [&] {
          movesOf();
          return !moves.empty() && moves.back().x == 100 && moves.back().y == 150;
        },
        5000);
    DestroyWindow(w);
    XCloseDisplay(d);
  }
  PlatformTest_UseHeadlessDisplay();
  unsetenv("VELMORA_SCREEN_POS");
  const RECT standard{0, 0, 1280, 1024};
  PlatformTest_SetMonitors(&standard, 1);
  EXPECT_EQ(xvfb.Stop(), "") << "Xvfb";
  if (!started) GTEST_SKIP() << "SDL screen did not start: " << err;
  ASSERT_NE(0u, sdlWindow) << "the screen's X window";
  ASSERT_FALSE(moves.empty()) << "no move into the screen";
  ASSERT_EQ(moves.back().x, 100) << "the move back into the screen";
  for (const POINT& p : moves)
    EXPECT_FALSE(p.x != 300 && p.x != 100)
        << "a move to " << p.x << "," << p.y << " (599: the leave's crossing point held inside the window)";
}

// SDL wakes its own wait with an event sent to its window over a second
// connection; one that reaches the server after the window is gone must not
// end the program, while any other X error still reaches the handler there
// was before the screen started.
std::vector<unsigned char> g_xerrors;  // request codes that reached the test's handler
int RecordXError(Display*, XErrorEvent* e) {
  g_xerrors.push_back(e->request_code);
  return 0;
}

TEST_F(Screen, AWakeUpToTheClosedSdlWindowIsNotAnError) {
  XvfbDisplay xvfb;
  if (!xvfb.Up()) GTEST_SKIP() << "no X server for the SDL screen: " << xvfb.why;
  g_xerrors.clear();
  const XErrorHandler before = XSetErrorHandler(RecordXError);
  std::string err;
  const bool started = PlatformTest_UseSdlDisplay(&err);
  Display* d = started ? XOpenDisplay(xvfb.name.c_str()) : nullptr;
  const ::Window sdlWindow = d ? OurSdlWindow(d) : 0;
  PlatformTest_UseHeadlessDisplay();  // the screen stops: its window is destroyed
  if (d && sdlWindow) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = sdlWindow;
    e.xclient.format = 32;
    XSendEvent(d, sdlWindow, False, NoEventMask, &e);  // a late wake-up
    XSync(d, False);
    XMapWindow(d, sdlWindow);  // any other request on the gone window
    XSync(d, False);
  }
  if (d) XCloseDisplay(d);
  XSetErrorHandler(before);
  EXPECT_EQ(xvfb.Stop(), "") << "Xvfb";
  if (!started) GTEST_SKIP() << "SDL screen did not start: " << err;
  ASSERT_NE(sdlWindow, 0u) << "the SDL window on the X server";
  EXPECT_EQ(g_xerrors, (std::vector<unsigned char>{8}));  // the core protocol's MapWindow
}

// The SDL window's shape (bounding and input) as another X client sees it:
// whether each point lies inside it.
std::vector<bool> ShapeCovers(Display* d, int kind, const std::vector<POINT>& points) {
  std::vector<bool> out(points.size(), false);
  const ::Window w = OurSdlWindow(d);
  if (!w) return out;
  int count = 0, ordering = 0;
  XRectangle* r = XShapeGetRectangles(d, w, kind, &count, &ordering);
  for (size_t p = 0; p < points.size(); ++p)
    for (int k = 0; k < count; ++k)
      if (points[p].x >= r[k].x && points[p].x < r[k].x + r[k].width && points[p].y >= r[k].y &&
          points[p].y < r[k].y + r[k].height)
        out[p] = true;
  if (r) XFree(r);
  return out;
}

// A window region's hole over the bare desktop becomes a hole of the SDL
// window (seen and clicked through); a window lying in the hole, and the
// region's removal, close it again.
TEST_F(Screen, TheSdlWindowTakesTheHolesOfWindowRegionsOverTheBareDesktop) {
  XvfbDisplay xvfb("1280x800x24");
  if (!xvfb.Up()) GTEST_SKIP() << "no X server for the SDL screen: " << xvfb.why;
  const RECT none{};
  PlatformTest_SetMonitors(&none, 0);
  std::string err;
  const bool started = PlatformTest_UseSdlDisplay(&err);
  Display* d = started ? XOpenDisplay(xvfb.name.c_str()) : nullptr;
  struct Step {
    const char* what;
    std::function<void()> act;
    std::vector<bool> covered;  // at the hole's middle, the frame, the bare desktop beside it
  };
  HWND frame = nullptr, popup = nullptr;
  const std::vector<POINT> points{{250, 200}, {120, 120}, {900, 600}};
  std::vector<Step> steps = {
      {"a frame with a hole",
       [&] {
         frame = MakeTop("LogWnd", WS_POPUP | WS_VISIBLE, 100, 100, 400, 300);
         HRGN r = CreateRectRgn(0, 0, 400, 300), hole = CreateRectRgn(100, 50, 200, 150);
         CombineRgn(r, r, hole, RGN_DIFF);
         DeleteObject(hole);
         SetWindowRgn(frame, r, TRUE);
       },
       {false, true, true}},
      {"a window of ours in the hole",
       [&] { popup = MakeTop("LogWnd", WS_POPUP | WS_VISIBLE, 180, 130, 150, 150); },
       {true, true, true}},
      {"that window gone", [&] { DestroyWindow(popup); }, {false, true, true}},
      {"the region removed", [&] { SetWindowRgn(frame, nullptr, TRUE); }, {true, true, true}},
  };
  std::vector<std::string> failures;
  if (d) {
    for (const Step& s : steps) {
      s.act();
      for (int kind : {ShapeBounding, ShapeInput})
        if (!veltest::WaitUntil([&] { return ShapeCovers(d, kind, points) == s.covered; }, 20000,
                                [] { PlatformTest_RunUntilIdle(); }))
          failures.push_back(std::string(s.what) + (kind == ShapeInput ? " (input)" : " (bounding)"));
    }
    XCloseDisplay(d);
  }
  if (frame) DestroyWindow(frame);
  PlatformTest_UseHeadlessDisplay();
  EXPECT_EQ(xvfb.Stop(), "") << "Xvfb";
  const RECT standard{0, 0, 1280, 1024};
  PlatformTest_SetMonitors(&standard, 1);
  if (!started) GTEST_SKIP() << "SDL screen did not start: " << err;
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(failures.empty()) << ::testing::PrintToString(failures);
}

TEST_F(Screen, TheSdlScreenTakesTheSizeOfItsDisplayUnlessOneWasChosen) {
  struct Case {
    const char* name;
    const char* xvfb;
    RECT chosen;  // empty: none chosen
    int wantW, wantH;
  } cases[] = {
      {"1280x800 display", "1280x800x24", {}, 1280, 800},
      {"1920x1080 display", "1920x1080x24", {}, 1920, 1080},
      {"a layout chosen", "1280x800x24", {0, 0, 1024, 768}, 1024, 768},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    XvfbDisplay xvfb(c.xvfb);
    if (!xvfb.Up()) GTEST_SKIP() << "no X server for the SDL screen: " << xvfb.why;
    PlatformTest_SetMonitors(&c.chosen, IsRectEmpty(&c.chosen) ? 0 : 1);
    std::string err;
    bool started = PlatformTest_UseSdlDisplay(&err);
    int mw = GetSystemMetrics(SM_CXSCREEN), mh = GetSystemMetrics(SM_CYSCREEN);
    RECT work{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    std::vector<uint32_t> shown;
    int sw = 0, sh = 0;
    bool shot = started && PlatformTest_PresentAndScreenshot(shown, sw, sh);
    PlatformTest_UseHeadlessDisplay();
    PlatformTest_SetMonitors(nullptr, 0);
    EXPECT_EQ(xvfb.Stop(), "") << "Xvfb";
    if (!started) GTEST_SKIP() << "SDL screen did not start: " << err;
    EXPECT_EQ(mw, c.wantW);
    EXPECT_EQ(mh, c.wantH);
    EXPECT_EQ(work.right - work.left, c.wantW);
    EXPECT_EQ(work.bottom - work.top, c.wantH);
    ASSERT_TRUE(shot);
    EXPECT_EQ(sw, c.wantW);
    EXPECT_EQ(sh, c.wantH);
  }
  // Back to the default layout for the tests after this one.
  const RECT standard{0, 0, 1280, 1024};
  PlatformTest_SetMonitors(&standard, 1);
}

// Under a window manager that frames its windows (a frame of the test's
// own extents, a caption's height at the top), the screen that takes its own
// size takes the work area the manager gives less that frame: every pixel of
// the frame lies on the screen and off the panel, at two screen sizes, with
// a panel at the top, at the bottom and with none, and with a manager that
// takes four seconds to tell the frame (a busy machine's: before, the screen
// gave up after three and lay partly off the work area).
TEST_F(Screen, UnderAWindowManagerTheFramedSdlScreenLiesInTheWorkArea) {
  const FramingDesktop::Extents frame{3, 5, 20, 4};
  const struct {
    const char* screen;
    const char* panel;
    int lateMs;
  } cases[] = {{"1280x1024x24", nullptr, 0},
               {"1920x1080x24", "top,32", 0},
               {"1280x1024x24", "bottom,40", 0},
               {"1280x1024x24", "top,32", 4000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.screen) + " panel " + (c.panel ? c.panel : "none") + " frame told after " +
                 std::to_string(c.lateMs) + " ms");
    FramingDesktop desk(c.screen, frame, c.panel, c.lateMs);
    if (desk.NoXServer()) GTEST_SKIP() << "no X server for the SDL screen: " << desk.why;
    ASSERT_TRUE(desk.Up()) << desk.why;
    PlatformTest_SetMonitors(nullptr, 0);  // no size chosen
    std::string err;
    const bool started = PlatformTest_UseSdlDisplay(&err);
    veltest::ScopeExit headless([] { PlatformTest_UseHeadlessDisplay(); });
    if (!started) GTEST_SKIP() << "SDL screen did not start: " << err;
    const FramingDesktop::Rect screen = desk.Screen(), work = desk.WorkArea();
    ASSERT_GT(work.right, work.left) << "the window manager published no work area";
    ASSERT_TRUE(desk.FindScreen());
    FramingDesktop::Rect r{};
    ASSERT_TRUE(desk.FrameRect(&r));
    EXPECT_GE(r.left, work.left);
    EXPECT_GE(r.top, work.top);
    EXPECT_LE(r.right, work.right);
    EXPECT_LE(r.bottom, work.bottom);
    EXPECT_TRUE(r.left >= screen.left && r.top >= screen.top && r.right <= screen.right && r.bottom <= screen.bottom)
        << "frame " << r.left << "," << r.top << " - " << r.right << "," << r.bottom;
    // The desktop is the rest: the work area less the frame.
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), work.right - work.left - frame.left - frame.right);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), work.bottom - work.top - frame.top - frame.bottom);
  }
  const RECT standard{0, 0, 1280, 1024};
  PlatformTest_SetMonitors(&standard, 1);
}

// A window manager that keeps a new window as an icon (as one set to start
// programs minimised does) has shown it: the screen starts at once and
// leaves its window an icon, which, brought back by the user, shows the
// desktop. Before, the start waited for the window to be seen until its
// bound, then ended.
TEST_F(Screen, AWindowTheManagerKeepsAsAnIconHasBeenShown) {
  for (const char* says : {"icccm", "ewmh"}) {
    SCOPED_TRACE(std::string("the icon told in ") + says);
    FramingDesktop desk("1280x1024x24", FramingDesktop::Extents{3, 5, 20, 4}, nullptr, 0, says);
    if (desk.NoXServer()) GTEST_SKIP() << "no X server for the SDL screen: " << desk.why;
    ASSERT_TRUE(desk.Up()) << desk.why;
    PlatformTest_SetMonitors(nullptr, 0);    // the work area, so that the framed window lies on the screen
    setenv("VELMORA_SCREEN_WAIT", "30", 1);  // well beyond what the manager takes
    std::string err;
    const bool started = PlatformTest_UseSdlDisplay(&err);
    unsetenv("VELMORA_SCREEN_WAIT");
    veltest::ScopeExit headless([] { PlatformTest_UseHeadlessDisplay(); });
    ASSERT_TRUE(started) << err;
    ASSERT_TRUE(desk.FindScreen());
    EXPECT_EQ(FramingDesktop::State::Iconic, desk.ScreenState());
    HWND w = MakeTop("LogWnd", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 400, 300);
    veltest::ScopeExit destroy([&] { DestroyWindow(w); });
    PlatformTest_RunUntilIdle();
    desk.Activate();
    std::vector<uint32_t> shown, composed;
    int sw = 0, sh = 0, cw = 0, ch = 0;
    EXPECT_TRUE(veltest::WaitUntil([&] {
      PlatformTest_RunUntilIdle();
      PlatformTest_DesktopPixels(composed, cw, ch);
      return desk.ScreenPixels(&shown, &sw, &sh) && sw == cw && sh == ch && shown == composed;
    })) << "the window brought back does not show the desktop";
  }
}

// A bound for the window manager that is no number of seconds from 1 to
// 3600 is ignored, and said so once, however often the start reads it
// (each case in a fresh process, starting the screen twice on a display
// nobody answers on).
TEST(ScreenWait, ABoundOutOfRangeOrNoNumberIsToldOnceAndIgnored) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::string nobody;
  for (int n = 52000 + getpid() % 1000; nobody.empty() && n < 54000; ++n) {
    const std::string name = ":" + std::to_string(n);
    if (Display* d = XOpenDisplay(name.c_str()))
      XCloseDisplay(d);
    else
      nobody = name;
  }
  ASSERT_FALSE(nobody.empty());
  const struct {
    const char* value;
    int told;
  } cases[] = {{"abc", 1}, {"0", 1},    {"3601", 1}, {"12s", 1}, {"", 1}, {"99999999999999999999", 1},
               {"1", 0},   {"3600", 0}, {nullptr, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    EXPECT_EXIT(
        {
          setenv("DISPLAY", nobody.c_str(), 1);
          if (c.value)
            setenv("VELMORA_SCREEN_WAIT", c.value, 1);
          else
            unsetenv("VELMORA_SCREEN_WAIT");
          // Standard error for a while, to count the lines told.
          int p[2];
          if (pipe(p) != 0) _exit(2);
          const int err = dup(2);
          dup2(p[1], 2);
          for (int i = 0; i < 2; ++i) {
            std::string why;
            PlatformTest_UseSdlDisplay(&why);
            PlatformTest_UseHeadlessDisplay();
          }
          fflush(stderr);
          dup2(err, 2);
          close(p[1]);
          std::string told;
          char buf[4096];
          for (ssize_t n; (n = read(p[0], buf, sizeof buf)) > 0;) told.append(buf, size_t(n));
          const std::string line = std::string("VELMORA_SCREEN_WAIT=\"") + (c.value ? c.value : "") +
                                   "\" is not a number of seconds from 1 to 3600: it is ignored and the window "
                                   "manager is given 120 s.\n";
          int lines = 0;
          for (size_t at = 0; (at = told.find("VELMORA_SCREEN_WAIT", at)) != std::string::npos; ++at) ++lines;
          fprintf(stderr, "%s", told.c_str());
          _exit(lines == c.told && (c.told == 0 || told.find(line) != std::string::npos) ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

// The screen asked for by two threads at once (the program's first window
// and another thread's look at the monitors): the second takes a stand-in
// until the first's screen is there. A stand-in whose thread was held up
// past that screen's start gives way to it: it used to replace it, and the
// program ran on without its window (user_standin_race holds both starts).
TEST(ScreenStandIn, AStandInLateToStartGivesWayToTheScreen) {
  ChildProcess p;
  p.TakeErrorsToo();
  ASSERT_TRUE(p.Start(std::string(VELMORA_TEST_BIN_DIR) + "/user_standin_race", {}));
  bool hung = false;
  const int st = p.FinishWithin(120000, &hung);
  ASSERT_FALSE(hung) << p.Output();
  ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st << ": " << p.Output();
  EXPECT_NE(p.Output().find("the first thread saw sdl, the second sdl; the program is left with sdl; the screen kept, "
                            "the stand-in stopped"),
            std::string::npos)
      << p.Output();
}

// A stand-in screen looked at itself (no X display) before the screen
// replaced it, and its thread was held up past that screen's telling the
// desktop around it of its X display: the stand-in's late word closed the
// desktop connection under the screen's window (hot keys, tray icon,
// clipboard and the eyedropper's reads stopped without a word). The looks
// reach the desktop in the order they were taken (user_standin_desktop).
TEST(ScreenStandIn, AStandInLateToTellTheDesktopLeavesItToTheScreen) {
  XvfbDisplay xvfb;
  if (!xvfb.Up()) GTEST_SKIP() << "no X server for the desktop: " << xvfb.why;
  ChildProcess p;
  p.TakeErrorsToo();
  ASSERT_TRUE(p.Start(std::string(VELMORA_TEST_BIN_DIR) + "/user_standin_desktop", {}));
  bool hung = false;
  const int st = p.FinishWithin(120000, &hung);
  ASSERT_FALSE(hung) << p.Output();
  ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st << ": " << p.Output();
  EXPECT_NE(p.Output().find("the program is left with sdl; the desktop connection reaches the X display"),
            std::string::npos)
      << p.Output();
}

// A program that ends while its screen's thread, left behind by the stop
// at its end, still closes its window: the libraries were torn down under
// that thread (Xlib's freed lock crashed it in XSetErrorHandler). The
// process now ends with its status and without that teardown.
TEST(ScreenEnd, AThreadLeftClosingTheWindowOutlivesNoLibraryTeardown) {
  XvfbDisplay xvfb;
  if (!xvfb.Up()) GTEST_SKIP() << "no X server for the SDL screen: " << xvfb.why;
  ChildProcess p;
  p.TakeErrorsToo();
  ASSERT_TRUE(p.Start(std::string(VELMORA_TEST_BIN_DIR) + "/user_screen_end_left", {}));
  bool hung = false;
  const int st = p.FinishWithin(120000, &hung);
  ASSERT_FALSE(hung) << p.Output();
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st << ": " << p.Output();
  EXPECT_NE(p.Output().find("the screen is up"), std::string::npos) << p.Output();
  EXPECT_NE(p.Output().find("did not close within " + std::to_string(5 * VELMORA_SLOWDOWN) + " s"), std::string::npos)
      << p.Output();
  EXPECT_EQ(p.Output().find("teardown ran"), std::string::npos) << p.Output();
}

// A screen's thread that takes seconds to close the window (a sanitized
// build on a busy machine runs everything several times slower) is waited
// for: the window closes in order, nothing is left behind.
TEST(ScreenEnd, AWindowThatClosesSlowlyIsWaitedFor) {
  XvfbDisplay xvfb;
  if (!xvfb.Up()) GTEST_SKIP() << "no X server for the SDL screen: " << xvfb.why;
  ChildProcess p;
  p.TakeErrorsToo();
  ASSERT_TRUE(
      p.Start(std::string(VELMORA_TEST_BIN_DIR) + "/user_screen_end_left", {std::to_string(2000 * VELMORA_SLOWDOWN)}));
  bool hung = false;
  const int st = p.FinishWithin(120000, &hung);
  ASSERT_FALSE(hung) << p.Output();
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st << ": " << p.Output();
  EXPECT_NE(p.Output().find("the screen is up"), std::string::npos) << p.Output();
  EXPECT_EQ(p.Output().find("did not close"), std::string::npos) << p.Output();
  EXPECT_EQ(p.Output().find("teardown ran"), std::string::npos) << p.Output();
}

// VELMORA_SCREEN_POS=X,Y places the SDL screen's window on the X screen (two
// programs' desktops side by side); unset or malformed, the window is
// centred on the display as before.
TEST_F(Screen, VelmoraScreenPosPlacesTheSdlWindow) {
  const struct {
    const char* pos;  // nullptr: unset
    int wantX, wantY;
  } cases[] = {{"640,200", 640, 200}, {"0,0", 0, 0},          {nullptr, 340, 200},
               {"640", 340, 200},     {"640,200,", 340, 200}, {"a,b", 340, 200}};
  XvfbDisplay xvfb("1280x800x24");
  if (!xvfb.Up()) GTEST_SKIP() << "no X server for the SDL screen: " << xvfb.why;
  Display* d = XOpenDisplay(xvfb.name.c_str());
  ASSERT_NE(d, nullptr);
  const RECT half{0, 0, 600, 400};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pos ? c.pos : "unset");
    if (c.pos)
      setenv("VELMORA_SCREEN_POS", c.pos, 1);
    else
      unsetenv("VELMORA_SCREEN_POS");
    PlatformTest_SetMonitors(&half, 1);
    std::string err;
    const bool started = PlatformTest_UseSdlDisplay(&err);
    int x = -1, y = -1;
    if (started) {
      PlatformTest_RunUntilIdle();
      XSync(d, False);
      ::Window child;
      if (::Window w = OurSdlWindow(d)) XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child);
    }
    PlatformTest_UseHeadlessDisplay();
    unsetenv("VELMORA_SCREEN_POS");
    if (!started) {
      XCloseDisplay(d);
      GTEST_SKIP() << "SDL screen did not start: " << err;
    }
    EXPECT_EQ(x, c.wantX);
    EXPECT_EQ(y, c.wantY);
  }
  XCloseDisplay(d);
}

// Text typed at once through XTest (an auto-type, or remote input that
// came in a burst) reaches the focused edit control on the SDL screen as
// typed. SDL takes a key's release followed within 2 ms by another press of
// that key for auto-repeat and drops it: Shift stayed down from one capital
// over the letters up to the next, and they came out as capitals too.
TEST_F(Screen, TextTypedAtOnceReachesTheSdlScreenAsTyped) {
  XvfbDisplay xvfb;
  if (!xvfb.Up()) GTEST_SKIP() << "no X server for the SDL screen: " << xvfb.why;
  std::string err;
  const bool started = PlatformTest_UseSdlDisplay(&err);
  Display* d = started ? XOpenDisplay(xvfb.name.c_str()) : nullptr;
  const char* const cases[] = {
      "Hello world",           // a capital, then small letters
      "Hello World Again",     // Shift let go and pressed again between capitals
      "HELLO world, Bob",      // Shift held over several capitals, then small letters
      "a!b@c#d$e",             // shifted digits between small letters
      "look, good: Two Too?",  // doubled letters, shifted signs
  };
  std::vector<std::string> got;
  ::Window sdlWindow = 0, focus = 0;
  if (d) {
    HWND w = MakeTop("LogWnd", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 600, 200);
    HWND edit = CreateWindowExA(0, "Edit", "", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 10, 10, 560, 24, w, (HMENU)5,
                                nullptr, nullptr);
    SetFocus(edit);
    PlatformTest_RunUntilIdle();
    veltest::WaitUntil([&] { return (sdlWindow = OurSdlWindow(d)) != 0; }, 5000);
    // The keyboard goes to the screen's window (no window manager moves it).
    int revert = 0;
    veltest::WaitUntil(
        [&] {
          XSetInputFocus(d, sdlWindow, RevertToParent, CurrentTime);
          XSync(d, False);
          XGetInputFocus(d, &focus, &revert);
          return sdlWindow && focus == sdlWindow;
        },
        5000);
    const KeyCode shiftCode = XKeysymToKeycode(d, XK_Shift_L);
    for (const char* text : cases) {
      SetWindowTextA(edit, "");
      // Each character's keys, with Shift around those that need it, sent
      // in one go.
      for (const char* p = text; *p; ++p) {
        const KeySym sym = *p == ' ' ? XK_space : KeySym((unsigned char)*p);
        const KeyCode code = XKeysymToKeycode(d, sym);
        const bool shift = XkbKeycodeToKeysym(d, code, 0, 0) != sym;
        if (shift) XTestFakeKeyEvent(d, shiftCode, True, CurrentTime);
        XTestFakeKeyEvent(d, code, True, CurrentTime);
        XTestFakeKeyEvent(d, code, False, CurrentTime);
        if (shift) XTestFakeKeyEvent(d, shiftCode, False, CurrentTime);
      }
      XSync(d, False);
      char now[128] = "";
      veltest::WaitPumping([&] { return GetWindowTextA(edit, now, sizeof now) >= (int)strlen(text); });
      got.push_back(now);
    }
    DestroyWindow(w);
    XCloseDisplay(d);
  }
  PlatformTest_UseHeadlessDisplay();
  EXPECT_EQ(xvfb.Stop(), "") << "Xvfb";
  if (!started) GTEST_SKIP() << "SDL screen did not start: " << err;
  ASSERT_TRUE(d);
  ASSERT_NE(0u, sdlWindow) << "the screen's X window";
  ASSERT_EQ(sdlWindow, focus) << "the keyboard's window";
  ASSERT_EQ(got.size(), std::size(cases));
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(std::string(cases[i]), got[i]) << "typed at once";
}

}  // namespace

// VELMORA_SCREEN sizes the monitor of a process that has not looked at its
// screen yet (each case in a fresh process); a malformed or tiny size keeps
// 1280 x 1024.
// SDL2 is loaded only when its screen is asked for: a headless run, in a
// fresh process, paints and composes without it.
TEST(ScreenLibraries, AHeadlessRunMapsNoSdl) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        PlatformTest_UseHeadlessDisplay();
        HWND w = CreateWindowExA(0, "STATIC", "headless", WS_POPUP | WS_VISIBLE, 10, 10, 200, 100, nullptr, nullptr,
                                 nullptr, nullptr);
        PlatformTest_RunUntilIdle();
        std::vector<uint32_t> px;
        int cw = 0;
        int ch = 0;
        PlatformTest_DesktopPixels(px, cw, ch);
        bool ok = w && cw > 0 && !SdlMapped();
        _exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// An X error the screen does not know as its own is written to standard
// error and survived: Xlib's default handler, the one the screen finds in a
// fresh process, would end the process from whichever thread met it.
TEST(ScreenXErrors, AnErrorNotOnTheScreensWindowIsToldAndSurvived) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child (this test run again) uses the parent's X server, named in
  // the environment it inherits.
  const char* kServer = "SCREEN_XERRORS_DISPLAY";
  std::unique_ptr<XvfbDisplay> xvfb;
  if (!getenv(kServer)) {
    xvfb = std::make_unique<XvfbDisplay>();
    if (!xvfb->Up()) GTEST_SKIP() << "no X server for the SDL screen: " << xvfb->why;
    setenv(kServer, xvfb->name.c_str(), 1);
  }
  const std::string server = getenv(kServer);
  EXPECT_EXIT(
      {
        setenv("DISPLAY", server.c_str(), 1);
        std::string err;
        const bool started = PlatformTest_UseSdlDisplay(&err);
        Display* d = started ? XOpenDisplay(server.c_str()) : nullptr;
        if (d) {
          XMapWindow(d, 0x1fffff0);  // no such window
          XSync(d, False);
          XCloseDisplay(d);
        }
        PlatformTest_UseHeadlessDisplay();
        _exit(d ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "X error 3 on request 8\\.0");
  unsetenv(kServer);
}

TEST(ScreenSize, VelmoraScreenSizesTheMonitor) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const struct {
    const char* value;
    int w, h;
  } cases[] = {{"800x600", 800, 600}, {"1920x1080", 1920, 1080}, {"100x50", 1280, 1024},
               {"800x600x", 1280, 1024}, {"wide", 1280, 1024}, {"99999x600", 1280, 1024}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EXIT(
        {
          setenv("VELMORA_SCREEN", c.value, 1);
          bool ok = GetSystemMetrics(SM_CXSCREEN) == c.w && GetSystemMetrics(SM_CYSCREEN) == c.h;
          _exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

// The screen settings named for the program (VELMORA_<PROGRAM>_SCREEN and
// _SCREEN_POS) come before the plain ones and reach no other program: the
// demo gives roomhop a small desktop of its own beside the program it
// restarts, which keeps the plain settings it inherits.
TEST(ScreenSize, ASettingNamedForTheProgramComesFirstAndOnlyForIt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::string own = "VELMORA_";
  for (const char* p = program_invocation_short_name; *p; ++p)
    own += isalnum(static_cast<unsigned char>(*p)) ? char(toupper(static_cast<unsigned char>(*p))) : '_';
  const struct {
    std::string ownSize, otherSize, plainSize;
    int w, h;
  } cases[] = {{"640x400", "", "1024x768", 640, 400},
               {"", "640x400", "1024x768", 1024, 768},
               {"640x400", "", "", 640, 400},
               {"10x10", "", "1024x768", 1280, 1024}};  // a malformed own size is no size
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ownSize + "/" + c.otherSize + "/" + c.plainSize);
    EXPECT_EXIT(
        {
          auto put = [](const std::string& name, const std::string& v) {
            if (!v.empty()) setenv(name.c_str(), v.c_str(), 1);
          };
          put(own + "_SCREEN", c.ownSize);
          put(own + "X_SCREEN", c.otherSize);  // another program's
          put("VELMORA_SCREEN", c.plainSize);
          put(own + "_SCREEN_POS", "640,0");
          put("VELMORA_SCREEN_POS", "0,0");
          const char* pos = velmora::ScreenSetting("VELMORA_SCREEN_POS");
          bool ok = GetSystemMetrics(SM_CXSCREEN) == c.w && GetSystemMetrics(SM_CYSCREEN) == c.h && pos &&
                    strcmp(pos, "640,0") == 0;
          _exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

// Hot keys: in the program's own input a registered key press becomes
// WM_HOTKEY for its window alone; a key held twice is refused. On the SDL
// screen under Xvfb the key is grabbed on the root window: pressed (XTest)
// while another X client has the focus it still reaches the window, a key
// another client grabbed first is refused, and letting go (unregistering,
// the crash report's end) frees it for the others.
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "crash_end.h"
#include "test_util.h"
#include "winuser_hotkey.h"

// Xlib last: its macros (None, Bool, Status) would meet the names above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace usertest;

namespace veldisplay {
bool XServerLost();  // the screen met its X server gone
}

namespace {

class HotKeys : public UserTest {};

// The WM_HOTKEY and key-down messages the window has got so far.
struct Got {
  std::vector<std::pair<WPARAM, LPARAM>> hot;
  std::vector<WPARAM> keys;
};
Got Take(HWND w) {
  PlatformTest_RunUntilIdle();
  Got g;
  for (const Entry& e : Log())
    if (e.hwnd == w && e.msg == WM_HOTKEY) g.hot.emplace_back(e.wp, e.lp);
    else if (e.hwnd == w && e.msg == WM_KEYDOWN) g.keys.push_back(e.wp);
  ClearLog();
  return g;
}

TEST_F(HotKeys, ARegisteredKeyComesAsItsHotKeyAloneAndIsHeldOnce) {
  HWND w = MakeTop("LogWnd", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 300, 200);
  HWND other = MakeTop("LogWnd", WS_OVERLAPPEDWINDOW, 40, 40, 300, 200);
  SetFocus(w);
  ASSERT_TRUE(RegisterHotKey(w, 7, MOD_CONTROL, VK_F2));
  // Held once in the process, whoever asks again.
  SetLastError(0);
  EXPECT_FALSE(RegisterHotKey(other, 8, MOD_CONTROL, VK_F2));
  EXPECT_EQ(ERROR_HOTKEY_ALREADY_REGISTERED, (long)GetLastError());
  EXPECT_FALSE(RegisterHotKey(w, 9, MOD_CONTROL | MOD_NOREPEAT, VK_F2));
  Take(w);

  struct Case {
    const char* what;
    std::vector<std::pair<UINT, bool>> keys;
    size_t hot;      // WM_HOTKEY messages
    bool f2KeyDown;  // a WM_KEYDOWN of F2 reached the focus
  } cases[] = {
      {"Ctrl+F2", {{VK_CONTROL, true}, {VK_F2, true}, {VK_F2, false}, {VK_CONTROL, false}}, 1, false},
      {"F2 alone", {{VK_F2, true}, {VK_F2, false}}, 0, true},
      {"Ctrl+Shift+F2", {{VK_CONTROL, true}, {VK_SHIFT, true}, {VK_F2, true}, {VK_F2, false}, {VK_SHIFT, false},
                         {VK_CONTROL, false}}, 0, true},
      {"Ctrl+F2 held (repeats)", {{VK_CONTROL, true}, {VK_F2, true}, {VK_F2, true}, {VK_F2, false}, {VK_CONTROL, false}},
       2, false},
  };
  for (const Case& c : cases) {
    for (auto [vk, down] : c.keys) PlatformTest_Key(vk, down);
    Got g = Take(w);
    EXPECT_EQ(c.hot, g.hot.size()) << c.what;
    for (auto [id, lp] : g.hot) {
      EXPECT_EQ(7u, id) << c.what;
      EXPECT_EQ(MAKELPARAM(MOD_CONTROL, VK_F2), lp) << c.what;
    }
    EXPECT_EQ(c.f2KeyDown, std::find(g.keys.begin(), g.keys.end(), WPARAM(VK_F2)) != g.keys.end()) << c.what;
  }

  ASSERT_TRUE(UnregisterHotKey(w, 7));
  SetLastError(0);
  EXPECT_FALSE(UnregisterHotKey(w, 7));
  EXPECT_EQ(ERROR_HOTKEY_NOT_REGISTERED, (long)GetLastError());
  EXPECT_TRUE(RegisterHotKey(other, 8, MOD_CONTROL, VK_F2));  // free again
  // A destroyed window's keys are let go.
  DestroyWindow(other);
  EXPECT_TRUE(RegisterHotKey(w, 9, MOD_CONTROL, VK_F2));
  EXPECT_TRUE(UnregisterHotKey(w, 9));
  DestroyWindow(w);
}

// ---- on the X desktop ----

// Another X client: a window of its own that has the focus.
class OtherClient {
 public:
  explicit OtherClient(const std::string& name) {
    d_ = XOpenDisplay(name.c_str());
    if (!d_) return;
    w_ = XCreateSimpleWindow(d_, DefaultRootWindow(d_), 900, 700, 200, 150, 0, 0, 0xFFFFFF);
    XSelectInput(d_, w_, KeyPressMask | ExposureMask);
    XMapRaised(d_, w_);
    XSync(d_, False);
    XSetInputFocus(d_, w_, RevertToParent, CurrentTime);
    XSync(d_, False);
  }
  ~OtherClient() {
    if (d_) XCloseDisplay(d_);
  }
  Display* d() const { return d_; }
  bool FocusIsOurs() {
    ::Window f;
    int revert;
    XGetInputFocus(d_, &f, &revert);
    return f == w_;
  }
  // Ctrl with a key, pressed and released through XTest.
  void PressCtrl(KeySym sym) {
    const KeyCode ctrl = XKeysymToKeycode(d_, XK_Control_L), key = XKeysymToKeycode(d_, sym);
    XTestFakeKeyEvent(d_, ctrl, True, 0);
    XTestFakeKeyEvent(d_, key, True, 0);
    XTestFakeKeyEvent(d_, key, False, 0);
    XTestFakeKeyEvent(d_, ctrl, False, 0);
    XSync(d_, False);
  }
  // Presses of a key that reached this client's window.
  int KeyPresses(KeySym sym) {
    const KeyCode code = XKeysymToKeycode(d_, sym);
    int n = 0;
    while (XPending(d_)) {
      XEvent e;
      XNextEvent(d_, &e);
      n += e.type == KeyPress && e.xkey.keycode == code;
    }
    return n;
  }
  // Grabs Ctrl with a key for itself; false when another client holds it.
  bool Grab(KeySym sym) {
    failed_ = false;
    XErrorHandler before = XSetErrorHandler(Refused);
    XGrabKey(d_, XKeysymToKeycode(d_, sym), ControlMask, DefaultRootWindow(d_), True, GrabModeAsync, GrabModeAsync);
    XSync(d_, False);
    XSetErrorHandler(before);
    return !failed_;
  }
  void Ungrab(KeySym sym) {
    XUngrabKey(d_, XKeysymToKeycode(d_, sym), ControlMask, DefaultRootWindow(d_));
    XSync(d_, False);
  }

 private:
  static int Refused(Display*, XErrorEvent* e) {
    failed_ = failed_ || e->error_code == BadAccess;
    return 0;
  }
  static inline bool failed_ = false;
  Display* d_ = nullptr;
  ::Window w_ = 0;
};

bool WaitForHotKey(HWND w, WPARAM id) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    PlatformTest_RunUntilIdle();
    for (const Entry& e : Log())
      if (e.hwnd == w && e.msg == WM_HOTKEY && e.wp == id) return true;
  }
  return false;
}

TEST_F(HotKeys, OnTheXDesktopAKeyWorksWhileAnotherClientHasTheFocus) {
  pid_t pid = -1;
  std::string why;
  const int display = StartXvfb(pid, why);
  if (display < 0) GTEST_SKIP() << "no X server for the SDL screen: " << why;
  const std::string name = ":" + std::to_string(display);
  const char* old = getenv("DISPLAY");
  const std::string saved = old ? old : "";
  setenv("DISPLAY", name.c_str(), 1);
  std::string err;
  if (!PlatformTest_UseSdlDisplay(&err)) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    GTEST_SKIP() << "SDL screen did not start: " << err;
  }
  {
    HWND w = MakeTop("LogWnd", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 300, 200);
    OtherClient other(name);
    ASSERT_TRUE(other.d());
    ASSERT_TRUE(other.Grab(XK_F3));  // held by the other client before we ask

    ASSERT_TRUE(RegisterHotKey(w, 1, MOD_CONTROL, VK_F2));
    SetLastError(0);
    EXPECT_FALSE(RegisterHotKey(w, 2, MOD_CONTROL, VK_F3));
    EXPECT_EQ(ERROR_HOTKEY_ALREADY_REGISTERED, (long)GetLastError());
    ASSERT_TRUE(RegisterHotKey(w, 4, MOD_CONTROL, VK_F4));
    // Ours now: the other client cannot have them.
    EXPECT_FALSE(other.Grab(XK_F2));
    ClearLog();

    ASSERT_TRUE(other.FocusIsOurs());
    other.PressCtrl(XK_F2);
    EXPECT_TRUE(WaitForHotKey(w, 1));
    EXPECT_EQ(0, other.KeyPresses(XK_F2));  // the press went to us alone
    // With Num Lock on too (every lock state is grabbed).
    const KeyCode num = XKeysymToKeycode(other.d(), XK_Num_Lock);
    XTestFakeKeyEvent(other.d(), num, True, 0);
    XTestFakeKeyEvent(other.d(), num, False, 0);
    ClearLog();
    other.PressCtrl(XK_F2);
    EXPECT_TRUE(WaitForHotKey(w, 1));
    XTestFakeKeyEvent(other.d(), num, True, 0);
    XTestFakeKeyEvent(other.d(), num, False, 0);
    XSync(other.d(), False);

    // Let go: unregistered, the other client can take it.
    ASSERT_TRUE(UnregisterHotKey(w, 1));
    EXPECT_TRUE(other.Grab(XK_F2));
    other.Ungrab(XK_F2);
    // The crash report's end lets go of every key at once.
    velmora::RunCrashEndHook();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool freed = false;
    while (!(freed = other.Grab(XK_F4)) && std::chrono::steady_clock::now() < deadline) {
    }
    EXPECT_TRUE(freed);
    DestroyWindow(w);
  }
  PlatformTest_UseHeadlessDisplay();
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  if (old) setenv("DISPLAY", saved.c_str(), 1);
  else unsetenv("DISPLAY");
}

// The crash report's end lets go of the connection while its events keep
// coming: the event thread, in the middle of reading them, must not take
// the server for lost (the program would end at once, without a word).
TEST_F(HotKeys, OnTheXDesktopTheCrashEndLetsGoWhileEventsArrive) {
  pid_t pid = -1;
  std::string why;
  const int display = StartXvfb(pid, why);
  if (display < 0) GTEST_SKIP() << "no X server for the SDL screen: " << why;
  const std::string name = ":" + std::to_string(display);
  const char* old = getenv("DISPLAY");
  const std::string saved = old ? old : "";
  setenv("DISPLAY", name.c_str(), 1);
  std::string err;
  if (!PlatformTest_UseSdlDisplay(&err)) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    GTEST_SKIP() << "SDL screen did not start: " << err;
  }
  {
    HWND w = MakeTop("LogWnd", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 300, 200);
    OtherClient other(name);
    ASSERT_TRUE(other.d());
    ASSERT_TRUE(RegisterHotKey(w, 1, MOD_CONTROL, VK_F4));  // opens the desktop's connection
    // Another client keeps sending the root's structure events, which the
    // desktop's connection reads.
    std::atomic<bool> stop{false};
    std::atomic<int> sent{0};
    std::thread flood([&] {
      Display* d = XOpenDisplay(name.c_str());
      if (!d) return;
      XEvent e{};
      e.xclient.type = ClientMessage;
      e.xclient.window = DefaultRootWindow(d);
      e.xclient.message_type = XInternAtom(d, "VELMORA_FLOOD", False);
      e.xclient.format = 32;
      while (!stop) {
        for (int i = 0; i < 64; ++i) XSendEvent(d, DefaultRootWindow(d), False, StructureNotifyMask, &e);
        XSync(d, False);
        sent += 64;
      }
      XCloseDisplay(d);
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (sent < 20000 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    velmora::RunCrashEndHook();
    bool freed = false;
    while (!(freed = other.Grab(XK_F4)) && std::chrono::steady_clock::now() < deadline) {
    }
    stop = true;
    flood.join();
    EXPECT_TRUE(freed);
    DestroyWindow(w);
  }
  PlatformTest_UseHeadlessDisplay();  // ends the desktop's event thread
  EXPECT_FALSE(veldisplay::XServerLost());
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  if (old)
    setenv("DISPLAY", saved.c_str(), 1);
  else
    unsetenv("DISPLAY");
}

}  // namespace

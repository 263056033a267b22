// MessageBeep on the SDL screen under Xvfb rings the X server's bell, which
// a desktop turns into its alert sound: a client watching for bells (as a
// desktop's sound daemon does) hears each beep.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <string>

#include "test_util.h"

// Xlib last: its macros (None, Bool, Status) would meet the names above.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

using namespace usertest;

namespace {

class DesktopBell : public SdlOnXvfbTest {};

// The bells the server told a watching client of within the deadline.
int BellsHeard(Display* d, int xkbEvent, int want, int ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  int heard = 0;
  while (heard < want && std::chrono::steady_clock::now() < deadline) {
    if (!XPending(d)) {
      pollfd p{ConnectionNumber(d), POLLIN, 0};
      poll(&p, 1, 50);
      continue;
    }
    XEvent e;
    XNextEvent(d, &e);
    heard += e.type == xkbEvent && reinterpret_cast<XkbAnyEvent*>(&e)->xkb_type == XkbBellNotify;
  }
  return heard;
}

TEST_F(DesktopBell, ABeepRingsTheXServersBell) {
  if (name_.empty()) GTEST_SKIP() << "no SDL screen on Xvfb: " << why_;
  Display* d = XOpenDisplay(name_.c_str());
  ASSERT_TRUE(d);
  int opcode = 0, xkbEvent = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
  ASSERT_TRUE(XkbQueryExtension(d, &opcode, &xkbEvent, &error, &major, &minor)) << "Xvfb without XKB";
  XkbSelectEvents(d, XkbUseCoreKbd, XkbBellNotifyMask, XkbBellNotifyMask);
  XSync(d, False);
  const int before = PlatformTest_Beeps();
  MessageBeep(MB_OK);
  MessageBeep(MB_ICONEXCLAMATION);
  EXPECT_EQ(before + 2, PlatformTest_Beeps());
  EXPECT_EQ(2, BellsHeard(d, xkbEvent, 2, 20000));
  XCloseDisplay(d);
}

}  // namespace

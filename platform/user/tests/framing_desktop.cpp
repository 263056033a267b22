// Kept apart from the Windows-named test code: Xlib's names (Window, Bool,
// None) clash with theirs.
#include "framing_desktop.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "ChildProcess.h"
#include "TestWait.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace usertest {

// test_util.h's, which that header declares beside the Windows names.
int StartXvfb(pid_t& pid, std::string& why, const char* screen);
std::string StopXvfb(pid_t pid);

struct FramingDesktop::Impl {
  pid_t xvfb = -1;
  int number = -1;
  ChildProcess wm;
  Display* d = nullptr;
  ::Window screen = 0;
  bool hadDisplay = false, helperMissing = false;
  std::string oldDisplay;

  Atom AtomOf(const char* name) { return XInternAtom(d, name, False); }

  // A 32-bit property's values (none: empty).
  std::vector<long> Cardinals(::Window w, const char* property, Atom type, long max) {
    Atom got = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<long> v;
    if (XGetWindowProperty(d, w, AtomOf(property), 0, max, False, type, &got, &format, &n, &after, &data) == Success &&
        data && format == 32)
      v.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + n);
    if (data) XFree(data);
    return v;
  }

  // The EWMH state of an icon.
  bool Hidden(::Window w) {
    const std::vector<long> state = Cardinals(w, "_NET_WM_STATE", XA_ATOM, 32);
    return std::find(state.begin(), state.end(), long(AtomOf("_NET_WM_STATE_HIDDEN"))) != state.end();
  }

  // This process's top-level window that the window manager has framed.
  ::Window Framed(::Window w, int depth = 0) {
    ::Window root, parent, *kids = nullptr;
    unsigned n = 0;
    if (depth > 2 || !XQueryTree(d, w, &root, &parent, &kids, &n)) return 0;
    ::Window found = 0;
    for (unsigned i = 0; i < n && !found; ++i) {
      const std::vector<long> pid = Cardinals(kids[i], "_NET_WM_PID", XA_CARDINAL, 1);
      if (depth == 1 && pid.size() == 1 && pid[0] == long(getpid()) &&
          (!Cardinals(kids[i], "WM_STATE", AtomOf("WM_STATE"), 2).empty() || Hidden(kids[i])))
        found = kids[i];
      else
        found = Framed(kids[i], depth + 1);
    }
    if (kids) XFree(kids);
    return found;
  }
};

FramingDesktop::FramingDesktop(const char* screen, Extents frame, const char* panel, int lateExtentsMs,
                               const char* iconic)
    : p_(new Impl) {
  Impl& p = *p_;
  const std::string wm = std::string(VELMORA_TEST_BIN_DIR) + "/user_framing_wm";
  if (access(wm.c_str(), X_OK) != 0) {
    why = "no " + wm;
    p.helperMissing = true;
    return;
  }
  const int display = StartXvfb(p.xvfb, why, screen);
  if (display < 0) return;
  p.number = display;
  const char* old = getenv("DISPLAY");
  p.hadDisplay = old != nullptr;
  p.oldDisplay = old ? old : "";
  setenv("DISPLAY", (":" + std::to_string(display)).c_str(), 1);
  std::vector<std::string> args{"--frame", std::to_string(frame.left) + "," + std::to_string(frame.right) + "," +
                                               std::to_string(frame.top) + "," + std::to_string(frame.bottom)};
  if (panel) args.insert(args.end(), {"--panel", panel});
  if (lateExtentsMs) args.insert(args.end(), {"--late-extents", std::to_string(lateExtentsMs)});
  if (iconic) args.insert(args.end(), {"--iconic", iconic});
  if (!p.wm.Start(wm, args) || p.wm.WaitLine() != "ready") {
    why = "the window manager did not start: " + p.wm.Output();
    return;
  }
  p.d = XOpenDisplay(nullptr);
  if (!p.d) why = "the X server does not answer";
}

FramingDesktop::~FramingDesktop() {
  Impl& p = *p_;
  if (p.d) XCloseDisplay(p.d);
  if (p.wm.Pid() > 0) p.wm.Finish();  // it ends with its input
  if (p.xvfb > 0) {
    StopXvfb(p.xvfb);
    if (p.hadDisplay)
      setenv("DISPLAY", p.oldDisplay.c_str(), 1);
    else
      unsetenv("DISPLAY");
  }
}

bool FramingDesktop::Up() const { return p_->d != nullptr; }

int FramingDesktop::Number() const { return p_->number; }

bool FramingDesktop::NoXServer() const { return p_->xvfb <= 0 && !p_->helperMissing; }

FramingDesktop::Rect FramingDesktop::Screen() {
  const ::Screen* s = DefaultScreenOfDisplay(p_->d);
  return Rect{0, 0, WidthOfScreen(s), HeightOfScreen(s)};
}

FramingDesktop::Rect FramingDesktop::WorkArea() {
  const std::vector<long> w = p_->Cardinals(DefaultRootWindow(p_->d), "_NET_WORKAREA", XA_CARDINAL, 4);
  if (w.size() != 4) return Rect{0, 0, 0, 0};
  return Rect{int(w[0]), int(w[1]), int(w[0] + w[2]), int(w[1] + w[3])};
}

bool FramingDesktop::FindScreen() {
  Impl& p = *p_;
  return veltest::WaitUntil([&] { return (p.screen = p.Framed(DefaultRootWindow(p.d))) != 0; });
}

bool FramingDesktop::FrameRect(Rect* r) {
  Impl& p = *p_;
  ::Window root, parent, *kids = nullptr;
  unsigned n = 0;
  if (!p.screen || !XQueryTree(p.d, p.screen, &root, &parent, &kids, &n)) return false;
  if (kids) XFree(kids);
  int x = 0, y = 0;
  unsigned w = 0, h = 0, border = 0, depth = 0;
  if (parent == root || !XGetGeometry(p.d, parent, &root, &x, &y, &w, &h, &border, &depth)) return false;
  *r = Rect{x, y, x + int(w + 2 * border), y + int(h + 2 * border)};
  return true;
}

FramingDesktop::State FramingDesktop::ScreenState() {
  Impl& p = *p_;
  const std::vector<long> state = p.Cardinals(p.screen, "WM_STATE", p.AtomOf("WM_STATE"), 2);
  XWindowAttributes a{};
  if (!XGetWindowAttributes(p.d, p.screen, &a)) return State::Other;
  if (state.empty()) return p.Hidden(p.screen) && a.map_state != IsViewable ? State::Iconic : State::Other;
  if (state[0] == NormalState && a.map_state == IsViewable) return State::Shown;
  if (state[0] == IconicState && a.map_state != IsViewable) return State::Iconic;
  return State::Other;
}

void FramingDesktop::Activate() {
  Impl& p = *p_;
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = p.screen;
  e.xclient.message_type = p.AtomOf("_NET_ACTIVE_WINDOW");
  e.xclient.format = 32;
  e.xclient.data.l[0] = 2;  // a pager's or task bar's, for the user
  XSendEvent(p.d, DefaultRootWindow(p.d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  XSync(p.d, False);
}

bool FramingDesktop::ScreenPixels(std::vector<uint32_t>* px, int* width, int* height) {
  Impl& p = *p_;
  XWindowAttributes a{};
  if (!p.screen || !XGetWindowAttributes(p.d, p.screen, &a) || a.map_state != IsViewable) return false;
  XImage* img = XGetImage(p.d, p.screen, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
  if (!img) return false;
  *width = a.width, *height = a.height;
  px->resize(size_t(a.width) * size_t(a.height));
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) (*px)[size_t(y) * size_t(a.width) + size_t(x)] = XGetPixel(img, x, y) & 0xFFFFFF;
  XDestroyImage(img);
  return true;
}

}  // namespace usertest

// SDL2 screen: one real window as large as the virtual desktop. All SDL
// calls happen on the backend's own thread; Present hands it a frame and
// Screenshot asks it to read the window back. The thread sleeps on the X
// connection and a wake-up of its own, which a present (or any other ask)
// rings, so that a frame reaches the window at once. A broken connection to
// the X server is reported to the input sink (Lost) and parks the thread:
// Xlib gives no way back from it, and the program decides how to end.
#include "SdlLib.h"
#include <algorithm>
#include "X11Lib.h"
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <pixman.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <poll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include "critsec.h"
#include "display.h"
#include "platform_internal.h"
#include "velsanitize.h"

namespace veldisplay {

namespace {

unsigned VkFromSdl(SDL_Keycode k) {
  if (k >= SDLK_a && k <= SDLK_z) return 'A' + (k - SDLK_a);
  if (k >= SDLK_0 && k <= SDLK_9) return '0' + (k - SDLK_0);
  if (k >= SDLK_F1 && k <= SDLK_F12) return 0x70 + (k - SDLK_F1);
  switch (k) {
    case SDLK_RETURN: return 0x0D;
    case SDLK_ESCAPE: return 0x1B;
    case SDLK_BACKSPACE: return 0x08;
    case SDLK_TAB: return 0x09;
    case SDLK_SPACE: return 0x20;
    case SDLK_LEFT: return 0x25;
    case SDLK_UP: return 0x26;
    case SDLK_RIGHT: return 0x27;
    case SDLK_DOWN: return 0x28;
    case SDLK_PAGEUP: return 0x21;
    case SDLK_PAGEDOWN: return 0x22;
    case SDLK_END: return 0x23;
    case SDLK_HOME: return 0x24;
    case SDLK_INSERT: return 0x2D;
    case SDLK_DELETE: return 0x2E;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return 0x10;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return 0x11;
    case SDLK_LALT:
    case SDLK_RALT: return 0x12;
    case SDLK_CAPSLOCK: return 0x14;
    case SDLK_SEMICOLON: return 0xBA;
    case SDLK_EQUALS: return 0xBB;
    case SDLK_COMMA: return 0xBC;
    case SDLK_MINUS: return 0xBD;
    case SDLK_PERIOD: return 0xBE;
    case SDLK_SLASH: return 0xBF;
    case SDLK_BACKQUOTE: return 0xC0;
    case SDLK_LEFTBRACKET: return 0xDB;
    case SDLK_BACKSLASH: return 0xDC;
    case SDLK_RIGHTBRACKET: return 0xDD;
    case SDLK_QUOTE: return 0xDE;
  }
  return 0;
}

// The keys as the screen passes them on: SDL's key events, with the
// releases its X11 backend drops put back. SDL takes a release for
// auto-repeat, and drops it, when a press of the same key follows within
// 2 ms among the events already read, and reports that press as a repeat.
// Keys that come at once (typed through XTest by an auto-type or by remote
// input arriving in a burst) so lost their releases: Shift stayed down over
// the letters after a capital and made them capitals too. The X events
// themselves (SDL_SYSWMEVENT, each just ahead of what SDL makes of it) say
// every release: SDL has the server report a held key's repeats as presses
// alone.
class KeyEvents {
 public:
  explicit KeyEvents(InputSink* sink) : sink_(sink) {}

  void Take(const SDL_Event& e) {
    const int press = x_press_;  // the X press just before, when this is SDL's press for it
    x_press_ = -1;
    switch (e.type) {
      case SDL_SYSWMEVENT: {
        const SDL_SysWMmsg* m = e.syswm.msg;
        if (!m || m->subsystem != SDL_SYSWM_X11) break;
        const XEvent& x = m->msg.x11.event;
        const unsigned code = x.xkey.keycode;
        if (x.type == KeyPress && code < kCodes) x_press_ = int(code);
        if (x.type == KeyRelease && code < kCodes && of_code_[code].known) Up(of_code_[code].scancode);
        break;
      }
      case SDL_KEYDOWN: {
        const unsigned sc = unsigned(e.key.keysym.scancode);
        if (sc >= SDL_NUM_SCANCODES) break;
        vk_[sc] = VkFromSdl(e.key.keysym.sym);
        if (press >= 0) of_code_[press] = Code{true, sc};
        down_[sc] = true;
        if (vk_[sc]) sink_->Key(vk_[sc], true);
        break;
      }
      case SDL_KEYUP: {
        const unsigned sc = unsigned(e.key.keysym.scancode);
        if (sc < SDL_NUM_SCANCODES) Up(sc);
        break;
      }
    }
  }

 private:
  static constexpr unsigned kCodes = 256;  // X key codes are 8 bits
  struct Code {
    bool known = false;
    unsigned scancode = 0;
  };
  // A key let go once: SDL's own release after one taken from X is none.
  void Up(unsigned sc) {
    if (!down_[sc]) return;
    down_[sc] = false;
    if (vk_[sc]) sink_->Key(vk_[sc], false);
  }

  InputSink* sink_;
  int x_press_ = -1;
  Code of_code_[kCodes];                 // X key code -> SDL's scancode, from its last press
  bool down_[SDL_NUM_SCANCODES] = {};    // as passed on
  unsigned vk_[SDL_NUM_SCANCODES] = {};  // the virtual key each was pressed as
};

class Sdl;
// The one screen whose X connection is watched (Xlib's handler is global).
std::atomic<Sdl*> g_watched{nullptr};
int OnXioError(Display*);

// Set by the first thread that meets the lost server.
std::atomic<bool> g_xLost{false};
// How long the program has to end in order once the server is gone.
constexpr auto kEndAfterLoss = std::chrono::seconds(5);
std::atomic<std::chrono::steady_clock::rep> g_endBy{0};

// A thread Xlib found the server lost on may not return to Xlib (a
// handler that returns ends the process inside Xlib, running the exit's
// handlers beside the other threads): it waits here while the program
// ends in order on its other threads, and ends the process when that has
// not happened by the deadline (a thread that ends in order may meet a
// lost connection too, and wait here with the rest).
[[noreturn]] void WaitForTheEnd() {
  for (;;) {
    const auto left =
        std::chrono::steady_clock::duration(g_endBy.load()) - std::chrono::steady_clock::now().time_since_epoch();
    if (left <= std::chrono::steady_clock::duration::zero()) _exit(1);
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    timespec t{time_t(ns / 1000000000), long(ns % 1000000000)};
    nanosleep(&t, nullptr);
  }
}

// SDL wakes its own wait by sending an event to its window over a second X
// connection. A wake-up sent just before the window is destroyed can reach
// the server after the destroy (the server orders requests per connection
// only), and Xlib's default handler would end the program for that
// BadWindow. Only that error, for the screen's window, is dropped.
//
// A focus request for the window races with the window manager, which may
// unmap it (make it an icon) after the window was seen shown and before the
// request arrives: the server then refuses it (BadMatch), and there is
// nothing to focus. Dropped as well, for the screen's connection only.
//
// Any client may destroy any window: a request of the screen's on its
// window gone that way fails (BadWindow, BadDrawable), and the program is
// told its screen is lost. Every other error goes to the handler there was
// before, unless that is Xlib's own, which would end the process from
// whichever thread met the error (the screen's, beside the others): it is
// written to standard error instead, and the program goes on.
constexpr unsigned char kXSendEventRequest = 25;      // the core protocol's SendEvent
constexpr unsigned char kXSetInputFocusRequest = 42;  // and its SetInputFocus
std::atomic<unsigned long> g_wake_window{0};
// The screen's window while the screen has it (0 once it destroyed it itself).
std::atomic<unsigned long> g_own_window{0};
std::atomic<Display*> g_screen_display{nullptr};
std::atomic<XErrorHandler> g_prev_error{nullptr};
void WindowTakenAway();
// The screen's own connection that looks up what other clients name in the
// events SDL is handed (its refusals are answers, not errors).
std::atomic<Display*> g_lookup_display{nullptr};

// Xlib's default protocol-error handler (prints and exits).
XErrorHandler XlibDefaultError() {
  static const XErrorHandler f = []() -> XErrorHandler {
    void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    XErrorHandler h = x11 ? reinterpret_cast<XErrorHandler>(dlsym(x11, "_XDefaultError")) : nullptr;
    if (x11) dlclose(x11);  // mapped before, and stays so
    return h;
  }();
  return f;
}

int OnXError(Display* d, XErrorEvent* e) {
  if (d != nullptr && d == g_lookup_display.load()) return 0;
  if (e->error_code == BadWindow && e->request_code == kXSendEventRequest && e->resourceid != 0 &&
      e->resourceid == g_wake_window.load())
    return 0;
  if (e->error_code == BadMatch && e->request_code == kXSetInputFocusRequest && d == g_screen_display.load()) return 0;
  if ((e->error_code == BadWindow || e->error_code == BadDrawable) && e->resourceid != 0 &&
      e->resourceid == g_own_window.load() && d == g_screen_display.load()) {
    WindowTakenAway();
    return 0;
  }
  const XErrorHandler prev = g_prev_error.load();
  if (prev && prev != XlibDefaultError()) return prev(d, e);
  // A few are told; a flood of them would say nothing more.
  static std::atomic<int> told{0};
  if (told.fetch_add(1) < 20)
    fprintf(stderr, "X error %d on request %d.%d (resource 0x%lx): ignored\n", int(e->error_code), int(e->request_code),
            int(e->minor_code), (unsigned long)e->resourceid);
  return 0;
}

// SDL's X11 code trusts what other clients send the screen's window, and
// what they send is guarded here before SDL reads it: Xlib's conversion of
// the events that come on SDL's connection is wrapped (XESetWireToEvent).
//
// - A drag's entry (XdndEnter) names the types the drag offers as atoms,
//   three in the message, more in a property of the drag's source window;
//   SDL asks the server for each atom's name and compares it with strcmp,
//   and an atom the server does not know has none: SDL crashed on the
//   screen's thread. It also takes that property for a list of atoms
//   whatever its format, and reads it when it handles the entry, by when
//   the source may have changed it. So the types are looked up here (on a
//   connection of the screen's own; an atom the server does not know is no
//   type, a list that is no list of atoms offers none), and the entry then
//   names in its message only the type SDL would have picked from them, or
//   none.
// - A PropertyNotify names the property that changed; SDL asks for the
//   name of one of the root's (it looks for colour profiles there) and
//   compares it with strncmp. One the server sends names a property that is
//   there, but any client may send one naming an atom the server does not
//   know: such a one is dropped.
// - A ConfigureNotify delivered to the window (any client may send one, of
//   any size and naming any window, and one that is not the window manager
//   may resize the window) tells SDL the window's size: SDL makes its
//   renderer's surface that size, and the desktop was drawn into a surface
//   of a size the program never asked for (a window 1 pixel wide, 0 or
//   32767 high) and not shown, or SDL's clear of it crashed. The screen
//   keeps the size it started with: SDL is told that size whatever the
//   event says (a window really made smaller shows what fits in it).
//
// On the screen's thread (SDL reads its connection there).

// Xlib's own conversion of an event as the server sent it (an xEvent).
using WireToEvent = Bool (*)(Display*, XEvent*, void*);
class EventGuard;
// The guards in place, by SDL's connection (a screen left behind by a stop
// may still read its own), and Xlib's conversions they wrap.
CStdMutex g_guardsLock;
std::vector<std::pair<Display*, EventGuard*>> g_guards GUARDED_BY(g_guardsLock);
std::atomic<WireToEvent> g_xlibClientMessage{nullptr}, g_xlibConfigure{nullptr}, g_xlibProperty{nullptr};

class EventGuard {
 public:
  // Wraps the conversion on SDL's connection d, for its window w of the
  // given size; false where Xlib offers none.
  bool Install(Display* d, ::Window w, int width, int height) {
    using SetWireToEvent = WireToEvent (*)(Display*, int, WireToEvent);
    void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    auto set = x11 ? reinterpret_cast<SetWireToEvent>(dlsym(x11, "XESetWireToEvent")) : nullptr;
    if (x11) dlclose(x11);  // mapped before, and stays so
    const X11Functions* x = X11Lib();
    if (!set || !x) return false;
    lookup_ = x->XOpenDisplay(DisplayString(d));
    if (!lookup_) return false;
    g_lookup_display = lookup_;
    display_ = d;
    drag_entry_ = x->XInternAtom(d, "XdndEnter", False);
    type_list_ = x->XInternAtom(d, "XdndTypeList", False);
    window_ = w, width_ = width, height_ = height;
    {
      CMutexScope l(g_guardsLock);
      g_guards.emplace_back(d, this);
    }
    const WireToEvent client = set(d, ClientMessage, Convert), configure = set(d, ConfigureNotify, Convert),
                      property = set(d, PropertyNotify, Convert);
    if (client != Convert) g_xlibClientMessage = client;
    if (configure != Convert) g_xlibConfigure = configure;
    if (property != Convert) g_xlibProperty = property;
    return true;
  }
  // Once SDL has closed its connection.
  void Close() {
    if (!lookup_) return;
    {
      CMutexScope l(g_guardsLock);
      g_guards.erase(std::remove(g_guards.begin(), g_guards.end(), std::make_pair(display_, this)), g_guards.end());
    }
    Display* mine = lookup_;
    g_lookup_display.compare_exchange_strong(mine, nullptr);
    X11Lib()->XCloseDisplay(lookup_);
    lookup_ = nullptr;
  }

 private:
  static Bool Convert(Display* d, XEvent* event, void* wire) {
    // The event's type, as the server sent it (its high bit: sent by a client).
    const int type = *static_cast<const unsigned char*>(wire) & 0x7F;
    const WireToEvent xlib = type == ConfigureNotify  ? g_xlibConfigure.load()
                             : type == PropertyNotify ? g_xlibProperty.load()
                                                      : g_xlibClientMessage.load();
    if (!xlib || !xlib(d, event, wire)) return False;
    EventGuard* g = nullptr;
    {
      CMutexScope l(g_guardsLock);
      for (const auto& [display, guard] : g_guards)
        if (display == d) g = guard;
    }
    if (!g) return True;
    if (event->type == ClientMessage && event->xclient.message_type == g->drag_entry_) g->MakeOver(event->xclient);
    if (event->type == PropertyNotify && event->xproperty.send_event && !g->Known(event->xproperty.atom)) return False;
    // SDL takes the event for the window it was delivered to (its `event`),
    // whichever window it says was configured.
    if (event->type == ConfigureNotify &&
        (event->xconfigure.event == g->window_ || event->xconfigure.window == g->window_)) {
      event->xconfigure.width = g->width_;
      event->xconfigure.height = g->height_;
    }
    return True;
  }

  bool Known(Atom atom) {
    char* name = X11Lib()->XGetAtomName(lookup_, atom);
    if (name) X11Lib()->XFree(name);
    return name != nullptr;
  }

  // Whether SDL takes a type of this name for a drop (the first such one of
  // the entry's types is the one it asks for).
  static bool Dropped(const char* name) {
    for (const char* type : {"text/uri-list", "text/plain;charset=utf-8", "UTF8_STRING", "text/plain", "TEXT"})
      if (strcmp(name, type) == 0) return true;
    return false;
  }

  // The entry's types, from the message or the source's list (flag 1 of
  // its second value), become the one SDL picks, in the message alone.
  void MakeOver(XClientMessageEvent& m) {
    std::vector<Atom> types;
    if (m.data.l[1] & 1) {
      Atom type = 0;
      int format = 0;
      unsigned long n = 0, after = 0;
      unsigned char* data = nullptr;
      if (X11Lib()->XGetWindowProperty(lookup_, ::Window(m.data.l[0]), type_list_, 0, kMostTypes, False,
                                       AnyPropertyType, &type, &format, &n, &after, &data) == Success &&
          data && format == 32)
        types.assign(reinterpret_cast<const long*>(data), reinterpret_cast<const long*>(data) + n);
      if (data) X11Lib()->XFree(data);
    } else {
      for (int i = 2; i < 5; ++i)
        if (m.data.l[i] != 0) types.push_back(Atom(m.data.l[i]));
    }
    Atom picked = 0;
    for (Atom a : types) {
      char* name = X11Lib()->XGetAtomName(lookup_, a);
      const bool dropped = name && Dropped(name);
      if (name) X11Lib()->XFree(name);
      if (dropped) {
        picked = a;
        break;
      }
    }
    m.data.l[1] &= ~1L;
    m.data.l[2] = long(picked);
    m.data.l[3] = m.data.l[4] = 0;
  }

  static constexpr long kMostTypes = 1024;
  Display* display_ = nullptr;  // SDL's
  Display* lookup_ = nullptr;   // ours
  Atom drag_entry_ = 0, type_list_ = 0;
  ::Window window_ = 0;
  int width_ = 0, height_ = 0;
};

// How long the window manager may take to show the screen's window once it
// was asked to: on a busy machine a window manager can take minutes.
// VELMORA_SCREEN_WAIT=seconds (1 to 3600) sets another bound; any other
// value is ignored, and said so once on standard error.
std::chrono::seconds ShowWait() {
  constexpr long kDefault = 120;
  const char* v = getenv("VELMORA_SCREEN_WAIT");
  if (!v) return std::chrono::seconds(kDefault);
  char* end = nullptr;
  errno = 0;
  const long seconds = strtol(v, &end, 10);
  if (end != v && *end == 0 && errno == 0 && seconds >= 1 && seconds <= 3600) return std::chrono::seconds(seconds);
  static std::atomic<bool> told{false};
  if (!told.exchange(true))
    fprintf(stderr,
            "VELMORA_SCREEN_WAIT=\"%s\" is not a number of seconds from 1 to 3600: it is ignored and the window "
            "manager is given %ld s.\n",
            v, kDefault);
  return std::chrono::seconds(kDefault);
}

// The frame a window manager puts around the screen's window (left, right,
// top, bottom), asked of it before the window is made: on a window of the
// same kind and size of our own, which it tells its frame without showing
// it (_NET_REQUEST_FRAME_EXTENTS). A manager that says it answers that is
// given as long as one is to show the window (a busy one takes seconds).
// False where no window manager says it answers that, it does not answer in
// time, or its answer does not fit the size.
bool WindowManagerFrame(int x, int y, int width, int height, long frame[4]) {
  const X11Functions* f = X11Lib();
  if (!f) return false;
  Display* d = f->XOpenDisplay(nullptr);
  if (!d) return false;
  const ::Window root = DefaultRootWindow(d);
  auto atoms = [&](::Window w, const char* name, Atom type, long max, std::vector<long>* out) {
    Atom got = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    out->clear();
    if (f->XGetWindowProperty(d, w, f->XInternAtom(d, name, False), 0, max, False, type, &got, &format, &n, &after,
                              &data) == Success &&
        data && format == 32)
      out->assign(reinterpret_cast<const long*>(data), reinterpret_cast<const long*>(data) + n);
    if (data) f->XFree(data);
  };
  std::vector<long> check, supported;
  atoms(root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, 1, &check);
  atoms(root, "_NET_SUPPORTED", XA_ATOM, 1024, &supported);
  const Atom request = f->XInternAtom(d, "_NET_REQUEST_FRAME_EXTENTS", False);
  const Atom extents = f->XInternAtom(d, "_NET_FRAME_EXTENTS", False);
  bool ok = false;
  if (!check.empty() && check[0] != 0 &&
      std::find(supported.begin(), supported.end(), long(request)) != supported.end()) {
    // As SDL makes its window: a normal window of a fixed size, placed.
    const ::Window w = f->XCreateSimpleWindow(d, root, x, y, unsigned(width), unsigned(height), 0, 0, 0);
    f->XSelectInput(d, w, PropertyChangeMask);
    const long normal = long(f->XInternAtom(d, "_NET_WM_WINDOW_TYPE_NORMAL", False));
    f->XChangeProperty(d, w, f->XInternAtom(d, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, PropModeReplace,
                       reinterpret_cast<const unsigned char*>(&normal), 1);
    XSizeHints hints{};
    hints.flags = USPosition | PMinSize | PMaxSize;
    hints.x = x, hints.y = y;
    hints.min_width = hints.max_width = width;
    hints.min_height = hints.max_height = height;
    f->XSetWMNormalHints(d, w, &hints);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = request;
    e.xclient.format = 32;
    f->XSendEvent(d, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    f->XFlush(d);
    const auto deadline = std::chrono::steady_clock::now() + ShowWait();
    for (bool told = false; !told;) {
      while (!told && f->XPending(d) > 0) {
        f->XNextEvent(d, &e);
        told = e.type == PropertyNotify && e.xproperty.window == w && e.xproperty.atom == extents;
      }
      if (told) break;
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd p{ConnectionNumber(d), POLLIN, 0};
      poll(&p, 1, int(left.count()));
    }
    std::vector<long> v;
    atoms(w, "_NET_FRAME_EXTENTS", XA_CARDINAL, 4, &v);
    ok = v.size() == 4 && std::all_of(v.begin(), v.end(), [](long e) { return e >= 0 && e <= 1024; }) &&
         v[0] + v[1] < width / 2 && v[2] + v[3] < height / 2;
    if (ok) std::copy(v.begin(), v.end(), frame);
    f->XDestroyWindow(d, w);
  }
  f->XCloseDisplay(d);
  return ok;
}

// VELMORA_SCREEN_POS=X,Y: where the screen's window goes on the window
// system's screen (beside VELMORA_SCREEN, so that two programs' desktops lie
// side by side); false when unset or malformed.
bool PositionFromEnvironment(int* x, int* y) {
  const char* v = velmora::ScreenSetting("VELMORA_SCREEN_POS");
  int px = 0, py = 0;
  char tail = 0;
  if (!v || sscanf(v, "%d,%d%c", &px, &py, &tail) != 2 || px < -16384 || py < -16384 || px > 16384 || py > 16384)
    return false;
  *x = px, *y = py;
  return true;
}

// SDL's video drivers that make no window anyone sees.
bool ShowsNothing(const char* driver) {
  for (const char* none : {"offscreen", "dummy", "evdev"})
    if (strcmp(driver, none) == 0) return true;
  return false;
}

// How long a stop waits for the screen's thread to close the window and
// end: it takes milliseconds, but a thread stuck in the window system's
// library (waiting for an event that never comes) would hold the program's
// end for ever. A sanitized build on a busy machine takes seconds.
constexpr auto kEndWait = std::chrono::seconds(5 * VELMORA_SLOWDOWN);

// Screen threads a stop or a start left behind that still run. At the
// process's end the libraries tear themselves down (Xlib frees its global
// lock), and such a thread, still closing its window, then crashed in Xlib.
// While one runs the process ends as ExitProcess ends it: what the C library
// buffers is written out, no library is torn down under the thread.
std::atomic<int> g_leftRunning{0};

void EndWithoutTeardown(int status, void*) {
  if (g_leftRunning.load() == 0) return;
  fflush(nullptr);
  _exit(status);
}

// Called with the screen's lock held, for a thread that has not ended.
void LeaveBehind(bool& counted) {
  if (counted) return;
  counted = true;
  ++g_leftRunning;
  static std::once_flag once;
  // Registered when first needed: it runs before the handlers registered
  // earlier, the libraries' and the one whose stop left the thread.
  std::call_once(once, [] { on_exit(EndWithoutTeardown, nullptr); });
}

CStdMutex g_endHookLock;
std::function<void()> g_endHook GUARDED_BY(g_endHookLock);

// The screen; SdlScreen below holds it for the program, and its thread holds
// it too, so that a thread a stop leaves behind finds it whenever it comes
// back.
class Sdl : public Backend, public std::enable_shared_from_this<Sdl> {
 public:
  Sdl() : wake_fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  ~Sdl() override {
    // The last holder may be the screen's own thread, left behind.
    if (thread_.joinable()) thread_.detach();
    if (wake_fd_ >= 0) close(wake_fd_);
  }
  const char* Name() const override { return "sdl"; }
  bool Live() const override { return running_; }
  void Size(int& width, int& height) const override {
    CMutexScope l(m_);
    width = w_, height = h_;
  }
  std::vector<Box> Displays() const override {
    CMutexScope l(m_);
    return displays_;
  }

  // On the screen's thread, from Xlib: the X server is gone.
  [[noreturn]] void LoseDisplay() {
    InputSink* sink;
    {
      CMutexScope l(m_);
      // Once notified, a screen lost while opening is freed by its opener:
      // nothing of this object is touched after the notice.
      sink = sink_;
      lost_ = true;
      running_ = false;
      // Lost while opening: the screen did not start, and is lost all the same.
      if (!started_) {
        failed_ = true;
        error_ = "the display was lost";
      }
      cv_.notify_all();
    }
    // Told once: a window taken away before has told it already.
    if (!gone_.exchange(true)) sink->Lost();
    // Xlib may not be called again on this connection; the thread waits
    // until the process ends, on nothing this object owns.
    WaitForTheEnd();
  }
  bool XScreen(std::string* display, unsigned long* window) const override {
    CMutexScope l(m_);
    if (!x_window_ || !running_) return false;
    if (display) *display = x_display_;
    if (window) *window = x_window_;
    return true;
  }
  void SetCursorShape(unsigned id) override {
    CMutexScope l(m_);
    cursor_id_ = id;
    Wake();
  }
  void SetHoles(const std::vector<Box>& holes) override {
    CMutexScope l(m_);
    holes_ = holes;
    holes_changed_ = true;
    Wake();
  }
  void Iconify(bool iconic) override {
    CMutexScope l(m_);
    want_iconic_ = iconic;
    Wake();
  }

  void SetCursorImage(std::vector<uint32_t> argb, int width, int height, int hotX, int hotY) override {
    if (width <= 0 || height <= 0 || argb.size() != (size_t)width * height) return;
    CMutexScope l(m_);
    image_ = std::move(argb);
    image_w_ = width, image_h_ = height, image_hx_ = hotX, image_hy_ = hotY;
    cursor_id_ = kImageCursor + (++image_gen_ & 0xFFFF);  // a new image each time
    Wake();
  }

  bool Start(int width, int height, InputSink* sink, std::string* error) override {
    {
      CMutexScope l(m_);
      w_ = width, h_ = height;
    }
    sink_ = sink;
    thread_ = std::thread([self = shared_from_this()] {
      self->Run();
      CMutexScope l(self->m_);
      self->ended_ = true;
      if (self->left_) --g_leftRunning;
      self->cv_.notify_all();
    });
    CMutexScope l(m_);
    // The screen's thread gives up on a window the window manager does not
    // show in time; a display that does not even answer by a minute after
    // that counts as absent (the thread is then left where it waits).
    const auto deadline = std::chrono::steady_clock::now() + ShowWait() + std::chrono::seconds(60);
    while (!started_ && !failed_ && l.WaitUntil(cv_, deadline)) {
    }
    bool abandoned = false;
    if (!started_ && !failed_) {
      failed_ = abandoned = true;
      error_ = "the display did not answer";
    }
    if (failed_) {
      if (error) *error = error_;
      stop_ = true;
      const bool leave = lost_ || abandoned;
      if (abandoned) {
        Sdl* self = this;
        g_watched.compare_exchange_strong(self, nullptr);
      }
      if (abandoned && !lost_ && !ended_) LeaveBehind(left_);
      Wake();
      l.Unlock();
      if (thread_.joinable()) leave ? thread_.detach() : thread_.join();
      return false;
    }
    // (A window taken away at once has made the screen dead already.)
    running_ = !gone_;
    return true;
  }

  // On the screen's thread: another client destroyed the window. The
  // screen shows nothing more, and the program is told as when the display
  // goes (the rest of the display is still there, and Xlib with it: the
  // thread goes on until the screen is stopped).
  void TakenAway() {
    if (gone_.exchange(true)) return;
    fprintf(stderr, "The program's window on the display was destroyed by another program.\n");
    InputSink* sink;
    {
      CMutexScope l(m_);
      sink = sink_;
      running_ = false;
      cv_.notify_all();
    }
    sink->Lost();
  }

  void Present(const uint32_t* pixels, int width, int height) override {
    CMutexScope l(m_);
    if (width != w_ || height != h_) return;
    frame_.assign(pixels, pixels + (size_t)width * height);
    have_frame_ = true;
    Wake();
  }

  bool Screenshot(std::vector<uint32_t>& pixels, int& width, int& height) override {
    CMutexScope l(m_);
    if (!running_) return false;
    shot_ready_ = false;
    want_shot_ = true;
    Wake();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!shot_ready_ && running_ && l.WaitUntil(cv_, deadline)) {
    }
    if (!shot_ready_) return false;
    pixels = shot_;
    width = w_, height = h_;
    return true;
  }

  void Stop() override {
    bool ended = true;
    if (thread_.joinable()) {
      CMutexScope l(m_);
      stop_ = true;
      Wake();
      // A thread parked by a lost display never ends.
      const auto deadline = std::chrono::steady_clock::now() + kEndWait;
      while (!ended_ && !lost_ && l.WaitUntil(cv_, deadline)) {
      }
      ended = ended_;
      if (!ended && !lost_) {
        fprintf(stderr, "The program's window on the display did not close within %d s: left as it is.\n",
                int(kEndWait.count()));
        LeaveBehind(left_);
      }
    }
    if (thread_.joinable()) ended ? thread_.join() : thread_.detach();
    running_ = false;
  }

 private:
  // Rings the screen thread's wake-up: a write to an eventfd, which touches
  // neither SDL nor the X connection (safe from any thread, also once the
  // display is lost).
  void Wake() {
    if (wake_fd_ < 0) return;
    const uint64_t one = 1;
    ssize_t n = write(wake_fd_, &one, sizeof one);  // EAGAIN: it is rung already
    (void)n;
  }

  // True when the loop has something to do without waiting.
  bool Asked() const REQUIRES(m_) {
    return stop_ || have_frame_ || want_shot_ || holes_changed_ || cursor_id_ != shown_cursor_ ||
           want_iconic_ != asked_iconic_;
  }

  // Sleeps until the X connection has input, the wake-up is rung, or the
  // idle period ends (it keeps what SDL pumps besides X, an input method's
  // bus, moving). Without an X connection: a short period, as SDL has no
  // descriptor to wait on.
  void Sleep(Display* xd) {
    {
      CMutexScope l(m_);
      if (Asked()) return;
    }
    // Events SDL generated itself (a window event from a present) are in
    // its queue, not on the connection.
    if (SdlLib()->SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) return;
    pollfd fds[2] = {{wake_fd_, POLLIN, 0}, {-1, POLLIN, 0}};
    int timeout = kIdleNoX;
    if (xd && X11Lib()) {
      // Sends what is buffered and takes in what has come (events read off
      // the socket while waiting for a reply are not on it any more).
      if (X11Lib()->XPending(xd) > 0) return;
      fds[1].fd = ConnectionNumber(xd);
      timeout = kIdleX;
    }
    if (wake_fd_ < 0) fds[0].fd = -1;
    if (poll(fds, 2, timeout) > 0 && (fds[0].revents & POLLIN)) {
      uint64_t n;
      ssize_t r = read(wake_fd_, &n, sizeof n);
      (void)r;
    }
  }

  // why: what went wrong, when SDL's own error does not say it.
  void Fail(const char* what, const char* why = nullptr) {
    Sdl* self = this;
    g_watched.compare_exchange_strong(self, nullptr);
    CMutexScope l(m_);
    if (!why) why = SdlLib() ? SdlLib()->SDL_GetError() : "libSDL2 could not be loaded";
    error_ = std::string(what) + ": " + why;
    failed_ = true;
    cv_.notify_all();
  }

  // Maps the window and waits until it is shown (viewable: the window
  // manager has let it and its frame on the screen, or keeps it as an icon,
  // as one may map a new window), however long the window manager takes,
  // up to the bound; false when the bound passes first or the screen is
  // stopped meanwhile. Then SDL's own show, which finds the window mapped
  // and only takes note (and gives the window the focus where no window
  // manager would); not for an icon, which SDL would map again and wait
  // without end to see mapped: SDL takes note once the user brings it back.
  bool ShowAndWait(SDL_Window* win, Display* d, ::Window w) {
    const X11Functions* x = X11Lib();
    bool icon = false;
    if (d && x) {
      x->XMapWindow(d, w);
      x->XFlush(d);
      const auto deadline = std::chrono::steady_clock::now() + ShowWait();
      for (;;) {
        XWindowAttributes a{};
        if (x->XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable) break;
        if ((icon = KeptAsIcon(d, w))) break;
        {
          CMutexScope l(m_);
          if (stop_) return false;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) return false;
        // Woken by what the server sends (the map among it) or by a stop;
        // the look above reads what came.
        pollfd fds[2] = {{ConnectionNumber(d), POLLIN, 0}, {wake_fd_, POLLIN, 0}};
        if (poll(fds, 2, int(std::min<long long>(left, 1000))) > 0 && (fds[1].revents & POLLIN)) {
          uint64_t n;
          ssize_t r = read(wake_fd_, &n, sizeof n);
          (void)r;
        }
      }
    }
    if (!icon) SdlLib()->SDL_ShowWindow(win);
    return true;
  }

  // Whether the window manager keeps the window as an icon: ICCCM's
  // WM_STATE, or the EWMH state a manager may set first (hidden).
  static bool KeptAsIcon(Display* d, ::Window w) {
    const X11Functions* x = X11Lib();
    if (Iconic(d, w, x->XInternAtom(d, "WM_STATE", False))) return true;
    Atom type = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    bool hidden = false;
    const Atom state = x->XInternAtom(d, "_NET_WM_STATE", False);
    const Atom wanted = x->XInternAtom(d, "_NET_WM_STATE_HIDDEN", False);
    if (x->XGetWindowProperty(d, w, state, 0, 32, False, XA_ATOM, &type, &format, &n, &after, &data) == Success &&
        data && format == 32)
      for (unsigned long i = 0; i < n && !hidden; ++i) hidden = Atom(reinterpret_cast<const long*>(data)[i]) == wanted;
    if (data) x->XFree(data);
    return hidden;
  }

  void Run() {
    if (!SdlLib()) return Fail("SDL_Init");
    // No screensaver inhibition: it only talks to the session bus.
    SdlLib()->SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // Plain pixels to the window system: no GL context for a 2D desktop.
    SdlLib()->SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SdlLib()->SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    // SIGINT and SIGTERM stay the program's (console control events): SDL
    // would take them over and turn them into a quit of the screen.
    SdlLib()->SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The click that gives the window the focus acts too, as on Windows
    // (WM_MOUSEACTIVATE's default is MA_ACTIVATE): SDL's X11 backend drops
    // a press that comes within a few milliseconds of a FocusIn, which is
    // just what a click-to-focus window manager sends (the focus, then the
    // press it held, replayed).
    SdlLib()->SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // On X, a broken connection comes to OnXioError instead of ending the
    // process inside Xlib, also while the window is being opened.
    g_watched = this;
    if (const X11Functions* x = X11Lib()) {
      x->XSetIOErrorHandler(OnXioError);
      const XErrorHandler was = x->XSetErrorHandler(OnXError);
      if (was != OnXError) g_prev_error = was;
    }
    if (SdlLib()->SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return Fail("SDL_Init");
    // When the window system cannot be reached (an X server refusing
    // connections for a moment, as one does while it resets), SDL goes on
    // to drivers that show nothing: the screen would start, present and
    // read back its pixels with no window anywhere. Such a driver counts as
    // no display, unless SDL_VIDEODRIVER asked for it.
    if (const char* driver = SdlLib()->SDL_GetCurrentVideoDriver();
        !getenv("SDL_VIDEODRIVER") && driver && ShowsNothing(driver)) {
      SdlLib()->SDL_QuitSubSystem(SDL_INIT_VIDEO);
      return Fail("SDL_Init", "the window system could not be reached");
    }
    // The X events too: the key releases SDL drops (KeyEvents) and the window
    // manager's changes of the window's state.
    SdlLib()->SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    int x = SDL_WINDOWPOS_UNDEFINED, y = SDL_WINDOWPOS_UNDEFINED;
    // The desktop's size: only this thread changes it once started.
    int width, height;
    {
      CMutexScope l(m_);
      width = w_, height = h_;
    }
    if (width <= 0 || height <= 0) {
      // The desktop takes the displays' usable areas (without panels), so
      // that what is centred on a monitor is centred on its display; one
      // window spans them all, the first display being the primary monitor.
      std::vector<SDL_Rect> rs;
      const int n = std::min(SdlLib()->SDL_GetNumVideoDisplays(), 16);
      for (int i = 0; i < std::max(n, 1); ++i) {
        SDL_Rect r;
        if (SdlLib()->SDL_GetDisplayUsableBounds(i, &r) != 0 && SdlLib()->SDL_GetDisplayBounds(i, &r) != 0) {
          if (i > 0) continue;
          r = SDL_Rect{0, 0, 1280, 1024};
        }
        if (r.w > 0 && r.h > 0) rs.push_back(r);
      }
      if (rs.empty()) rs.push_back(SDL_Rect{0, 0, 1280, 1024});
      int l = rs[0].x, t = rs[0].y, r = rs[0].x + rs[0].w, b = rs[0].y + rs[0].h;
      for (const SDL_Rect& d : rs)
        l = std::min(l, d.x), t = std::min(t, d.y), r = std::max(r, d.x + d.w), b = std::max(b, d.y + d.h);
      x = l, y = t;
      // Under a window manager that frames the window, the frame lies on
      // the usable area too (its top-left where the window is placed): the
      // desktop is that area less the frame.
      long frame[4] = {0, 0, 0, 0};
      const char* driver = SdlLib()->SDL_GetCurrentVideoDriver();
      if (driver && strcmp(driver, "x11") == 0 && WindowManagerFrame(l, t, r - l, b - t, frame))
        l += int(frame[0]), r -= int(frame[1]), t += int(frame[2]), b -= int(frame[3]);
      // The displays as much as the desktop covers of them.
      std::vector<Box> boxes;
      for (const SDL_Rect& d : rs) {
        Box k{std::max(d.x, l), std::max(d.y, t), std::min(d.x + d.w, r), std::min(d.y + d.h, b)};
        if (k.right > k.left && k.bottom > k.top) boxes.push_back(k);
      }
      CMutexScope lk(m_);
      w_ = width = r - l, h_ = height = b - t;
      displays_.clear();
      if (boxes.size() > 1)
        for (const Box& k : boxes)
          displays_.push_back(
              Box{k.left - boxes[0].left, k.top - boxes[0].top, k.right - boxes[0].left, k.bottom - boxes[0].top});
    }
    PositionFromEnvironment(&x, &y);
    // Created hidden and shown below: SDL's own show waits without end for
    // the window manager to map the window.
    SDL_Window* win = SdlLib()->SDL_CreateWindow("Velmora", x, y, width, height, SDL_WINDOW_HIDDEN);
    if (!win) {
      SdlLib()->SDL_QuitSubSystem(SDL_INIT_VIDEO);
      return Fail("SDL_CreateWindow");
    }
    SDL_Renderer* ren = SdlLib()->SDL_CreateRenderer(win, -1, SDL_RENDERER_SOFTWARE);
    SDL_Texture* tex =
        ren ? SdlLib()->SDL_CreateTexture(ren, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height)
            : nullptr;
    if (!tex) {
      if (ren) SdlLib()->SDL_DestroyRenderer(ren);
      SdlLib()->SDL_DestroyWindow(win);
      SdlLib()->SDL_QuitSubSystem(SDL_INIT_VIDEO);
      return Fail("SDL_CreateRenderer");
    }
    // SDL's own X connection and window, used on this thread only.
    Display* sdl_x = nullptr;
    ::Window sdl_xwin = 0;
    {
      SDL_SysWMinfo info;
      SDL_VERSION(&info.version);
      if (SdlLib()->SDL_GetWindowWMInfo(win, &info) && info.subsystem == SDL_SYSWM_X11) {
        sdl_x = info.info.x11.display;
        sdl_xwin = info.info.x11.window;
        g_wake_window = info.info.x11.window;
        g_screen_display = sdl_x;
        CMutexScope l(m_);
        x_display_ = DisplayString(info.info.x11.display);
        x_window_ = info.info.x11.window;
      }
    }
    if (sdl_x) guard_.Install(sdl_x, sdl_xwin, width, height);
    if (!ShowAndWait(win, sdl_x, sdl_xwin)) {
      SdlLib()->SDL_DestroyTexture(tex);
      SdlLib()->SDL_DestroyRenderer(ren);
      SdlLib()->SDL_DestroyWindow(win);
      SdlLib()->SDL_QuitSubSystem(SDL_INIT_VIDEO);
      guard_.Close();
      g_screen_display = nullptr;
      Sdl* self = this;
      g_watched.compare_exchange_strong(self, nullptr);
      CMutexScope l(m_);
      error_ = "the window manager did not show the window within " + std::to_string(ShowWait().count()) + " s";
      failed_ = true;
      cv_.notify_all();
      return;
    }
    g_own_window = sdl_xwin;
    {
      CMutexScope l(m_);
      started_ = true;
      cv_.notify_all();
    }
    Display* xd = nullptr;
    {
      SDL_SysWMinfo info;
      SDL_VERSION(&info.version);
      if (SdlLib()->SDL_GetWindowWMInfo(win, &info) && info.subsystem == SDL_SYSWM_X11) xd = info.info.x11.display;
    }
    // The window manager's changes of the window's state (WM_STATE) come
    // as the X events SDL passes on.
    const Atom wm_state = sdl_x && X11Lib() ? X11Lib()->XInternAtom(sdl_x, "WM_STATE", False) : 0;
    std::vector<uint32_t> local;
    bool shown_once = false;
    KeyEvents keys(sink_);
    for (;;) {
      Sleep(xd);
      SDL_Event e;
      bool state_changed = false;
      // The window system asks for the pixels again (uncovered, shown,
      // restored): without a compositor nobody keeps them for us.
      bool redraw = false;
      // A move is passed on once the next event is known: SDL reports the
      // pointer's leaving as a move to the crossing point, held inside the
      // window, and then the leave. That point is none the pointer had (it
      // is on another window), and a program would take it as a move there.
      bool moved = false;
      int move_x = 0, move_y = 0;
      for (bool more = true; more;) {
        more = SdlLib()->SDL_PollEvent(&e);
        // The X event behind what follows: seen by the keys, and the window
        // manager's changes of the window's state.
        if (more && e.type == SDL_SYSWMEVENT) {
          keys.Take(e);
          if (e.syswm.msg && e.syswm.msg->subsystem == SDL_SYSWM_X11) {
            const XEvent& x = e.syswm.msg->msg.x11.event;
            if (x.type == PropertyNotify && x.xproperty.window == sdl_xwin && x.xproperty.atom == wm_state)
              state_changed = true;
            // The server's own word: any client may send one (a forged one
            // ended the program).
            if (x.type == DestroyNotify && !x.xany.send_event && x.xdestroywindow.window == sdl_xwin) TakenAway();
          }
          continue;
        }
        if (moved && !(more && e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_LEAVE))
          sink_->MouseMove(move_x, move_y);
        moved = false;
        if (!more) break;
        switch (e.type) {
          case SDL_WINDOWEVENT:
            switch (e.window.event) {
              case SDL_WINDOWEVENT_EXPOSED:
              case SDL_WINDOWEVENT_SHOWN:
              case SDL_WINDOWEVENT_RESTORED:
              case SDL_WINDOWEVENT_MAXIMIZED:
              case SDL_WINDOWEVENT_SIZE_CHANGED: redraw = true; break;
              case SDL_WINDOWEVENT_LEAVE: sink_->MouseLeave(); break;
            }
            break;
          case SDL_MOUSEMOTION: moved = true, move_x = e.motion.x, move_y = e.motion.y; break;
          case SDL_MOUSEBUTTONDOWN:
          case SDL_MOUSEBUTTONUP: {
            // A click gives the screen the keyboard, as a window manager
            // does; without one (a bare X server) keys would stay with the
            // window that took them last, perhaps another program's.
            // Only a window that is shown can have it.
            if (e.type == SDL_MOUSEBUTTONDOWN && sdl_x) {
              const X11Functions* x = X11Lib();
              XWindowAttributes a{};
              if (x && x->XGetWindowAttributes(sdl_x, sdl_xwin, &a) && a.map_state == IsViewable) {
                x->XSetInputFocus(sdl_x, sdl_xwin, RevertToParent, CurrentTime);
                x->XFlush(sdl_x);
              }
            }
            int b = e.button.button == SDL_BUTTON_LEFT ? 0 : e.button.button == SDL_BUTTON_RIGHT ? 1 : 2;
            sink_->MouseButton(b, e.type == SDL_MOUSEBUTTONDOWN, e.button.x, e.button.y);
            break;
          }
          case SDL_MOUSEWHEEL: {
            int x, y;
            SdlLib()->SDL_GetMouseState(&x, &y);
            sink_->MouseWheel(e.wheel.y * 120, x, y);
            break;
          }
          case SDL_KEYDOWN:
          case SDL_KEYUP: keys.Take(e); break;
          case SDL_TEXTINPUT: {
            // Plain ASCII comes from the key events; what an input method
            // composes (Chinese, accented letters) comes only from here.
            bool wide = false;
            for (const char* p = e.text.text; *p; ++p) wide |= (unsigned char)*p >= 0x80;
            if (wide) sink_->Text(e.text.text);
            break;
          }
          case SDL_DROPFILE:
            if (e.drop.file) {
              int x = 0, y = 0;
              SdlLib()->SDL_GetMouseState(&x, &y);
              sink_->DropFile(e.drop.file, x, y);
              SdlLib()->SDL_free(e.drop.file);
            }
            break;
          case SDL_QUIT: sink_->Quit(); break;
        }
      }
      if (state_changed) FollowWindowManager(sdl_x, sdl_xwin, wm_state);
      bool present = false, shot = false, reshape = false, reiconify = false, iconic = false;
      std::vector<Box> holes;
      unsigned want_cursor;
      std::vector<uint32_t> image;
      int iw = 0, ih = 0, ihx = 0, ihy = 0;
      {
        CMutexScope l(m_);
        if (stop_) break;
        want_cursor = cursor_id_;
        if (want_cursor >= kImageCursor && want_cursor != shown_cursor_)
          image = image_, iw = image_w_, ih = image_h_, ihx = image_hx_, ihy = image_hy_;
        if (have_frame_) {
          local.swap(frame_);
          have_frame_ = false;
          present = true;
        }
        shot = want_shot_;
        if (want_iconic_ != asked_iconic_) {
          iconic = asked_iconic_ = want_iconic_;
          reiconify = sdl_x != nullptr;
        }
        if (holes_changed_) {
          holes = holes_;
          holes_changed_ = false;
          reshape = true;
        }
      }
      if (gone_) {
        // Nothing more to show it on: a screenshot is refused, the rest
        // taken as done.
        shown_cursor_ = want_cursor;
        if (shot) {
          CMutexScope l(m_);
          want_shot_ = false;
          cv_.notify_all();
        }
        continue;
      }
      if (reshape) Reshape(win, holes, width, height);
      if (reiconify) AskWindowManager(sdl_x, sdl_xwin, iconic);
      if (want_cursor != shown_cursor_) {
        if (want_cursor >= kImageCursor)
          ShowCursorImage(want_cursor, image, iw, ih, ihx, ihy);
        else
          ShowCursorShape(want_cursor);
      }
      if (present) SdlLib()->SDL_UpdateTexture(tex, nullptr, local.data(), width * 4);
      // The texture holds the last desktop shown: an expose shows it again.
      if (present || (redraw && shown_once)) {
        SdlLib()->SDL_RenderClear(ren);
        SdlLib()->SDL_RenderCopy(ren, tex, nullptr, nullptr);
        SdlLib()->SDL_RenderPresent(ren);
        shown_once = true;
      }
      if (shot) {
        std::vector<uint32_t> px((size_t)width * height);
        // The software renderer reads back the window's own pixels; redraw
        // first since a present may have been consumed by the window system.
        SdlLib()->SDL_RenderClear(ren);
        SdlLib()->SDL_RenderCopy(ren, tex, nullptr, nullptr);
        bool ok = SdlLib()->SDL_RenderReadPixels(ren, nullptr, SDL_PIXELFORMAT_ARGB8888, px.data(), width * 4) == 0;
        SdlLib()->SDL_RenderPresent(ren);
        CMutexScope l(m_);
        want_shot_ = false;
        if (ok) {
          for (auto& p : px) p &= 0xFFFFFF;
          shot_ = std::move(px);
          shot_ready_ = true;
        }
        cv_.notify_all();
      }
    }
    Sdl* self = this;
    g_watched.compare_exchange_strong(self, nullptr);
    std::function<void()> hook;
    {
      CMutexScope l(g_endHookLock);
      hook = g_endHook;
    }
    if (hook) hook();
    // The window destroyed by the screen itself: what still comes for it is
    // no news. One another client took away keeps its errors dropped (the
    // connection's last errors come as SDL closes it).
    if (!gone_) g_own_window = 0;
    if (cursor_) SdlLib()->SDL_FreeCursor(cursor_);
    SdlLib()->SDL_DestroyTexture(tex);
    SdlLib()->SDL_DestroyRenderer(ren);
    if (sdl_x) HideAtOnce(sdl_x, sdl_xwin);
    SdlLib()->SDL_DestroyWindow(win);
    // Only what the screen started: the sound the media devices started runs
    // on (quitting it waited for its device hot-plug thread, seconds at load).
    SdlLib()->SDL_QuitSubSystem(SDL_INIT_VIDEO);
    guard_.Close();
    g_screen_display = nullptr;
    CMutexScope l(m_);
    running_ = false;
    cv_.notify_all();
  }

  // SDL hides a window it takes for shown before it destroys it, and waits
  // for the window's UnmapNotify. A window another client destroyed (or
  // destroys meanwhile) may never give it one (under openbox, which puts
  // the window in a frame of its own, SDL never took the window's unmap at
  // its destroying as a hide), and the program's end waited for ever. The
  // event waited for is put in front of SDL's queue: the hide goes straight
  // on, whatever became of the window (the server's own unmap of a window
  // still there comes after and is dropped with the connection).
  static void HideAtOnce(Display* d, ::Window w) {
    XEvent e{};
    e.xunmap.type = UnmapNotify;
    e.xunmap.send_event = True;
    e.xunmap.display = d;
    e.xunmap.event = w;
    e.xunmap.window = w;
    X11Lib()->XPutBackEvent(d, &e);
  }

  // The window shows and takes input everywhere but in the holes (X Shape,
  // bounding and input); no holes: the whole window again. Other window
  // systems keep the window whole.
  void Reshape(SDL_Window* win, const std::vector<Box>& holes, int width, int height) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SdlLib()->SDL_GetWindowWMInfo(win, &info) || info.subsystem != SDL_SYSWM_X11) return;
    Display* d = info.info.x11.display;
    const ::Window xw = info.info.x11.window;
    const X11Functions* x = X11Lib();
    int ev = 0, err = 0;
    if (!x || !x->XShapeQueryExtension(d, &ev, &err)) return;
    if (holes.empty()) {
      x->XShapeCombineMask(d, xw, ShapeBounding, 0, 0, 0, ShapeSet);
      x->XShapeCombineMask(d, xw, ShapeInput, 0, 0, 0, ShapeSet);
      x->XFlush(d);
      return;
    }
    pixman_region32_t keep, cut;
    pixman_region32_init_rect(&keep, 0, 0, unsigned(width), unsigned(height));
    pixman_region32_init(&cut);
    for (const Box& b : holes)
      if (b.right > b.left && b.bottom > b.top)
        pixman_region32_union_rect(&cut, &cut, b.left, b.top, unsigned(b.right - b.left), unsigned(b.bottom - b.top));
    pixman_region32_subtract(&keep, &keep, &cut);
    int n = 0;
    const pixman_box32_t* boxes = pixman_region32_rectangles(&keep, &n);
    std::vector<XRectangle> rects;
    for (int i = 0; i < n; ++i)
      rects.push_back({short(boxes[i].x1), short(boxes[i].y1), (unsigned short)(boxes[i].x2 - boxes[i].x1),
                       (unsigned short)(boxes[i].y2 - boxes[i].y1)});
    pixman_region32_fini(&keep);
    pixman_region32_fini(&cut);
    x->XShapeCombineRectangles(d, xw, ShapeBounding, 0, 0, rects.data(), int(rects.size()), ShapeSet, YXBanded);
    x->XShapeCombineRectangles(d, xw, ShapeInput, 0, 0, rects.data(), int(rects.size()), ShapeSet, YXBanded);
    x->XFlush(d);
  }

  // The window manager changed the window's state: when that is not what
  // was asked last (and nothing else is asked meanwhile), it was the window
  // manager's own doing (the user's), which the program is told and which
  // stands as asked. On the screen's thread.
  void FollowWindowManager(Display* d, ::Window w, Atom wm_state) {
    const bool iconic = Iconic(d, w, wm_state);
    {
      CMutexScope l(m_);
      if (iconic == asked_iconic_ || want_iconic_ != asked_iconic_) return;
      asked_iconic_ = want_iconic_ = iconic;
    }
    sink_->Iconified(iconic);
  }

  // Whether the window manager keeps the window as an icon (ICCCM's
  // WM_STATE, which it sets on the window; none: not managed, not an icon).
  static bool Iconic(Display* d, ::Window w, Atom wm_state) {
    Atom type = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    bool iconic = false;
    if (X11Lib()->XGetWindowProperty(d, w, wm_state, 0, 2, False, wm_state, &type, &format, &n, &after, &data) ==
            Success &&
        data && format == 32 && n >= 1)
      iconic = reinterpret_cast<const long*>(data)[0] == IconicState;
    if (data) X11Lib()->XFree(data);
    return iconic;
  }

  // Asks the window manager to make the window an icon (ICCCM's
  // WM_CHANGE_STATE), or to bring it back: mapped again (a window manager
  // restores an iconic window that asks to be mapped) and made the active
  // window, as a pager asks for the user. Nothing here asks for the focus
  // itself: the window may not be shown yet. On the screen's thread.
  static void AskWindowManager(Display* d, ::Window w, bool iconic) {
    const X11Functions* x = X11Lib();
    if (!x) return;
    if (!iconic) x->XMapWindow(d, w);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = x->XInternAtom(d, iconic ? "WM_CHANGE_STATE" : "_NET_ACTIVE_WINDOW", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = iconic ? IconicState : 2;  // 2: asked for by the user
    e.xclient.data.l[1] = CurrentTime;
    x->XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    x->XFlush(d);
  }

  // The window system's cursor ids as SDL's own pointer shapes (on the screen's thread).
  void ShowCursorShape(unsigned id) {
    SDL_SystemCursor c = SDL_SYSTEM_CURSOR_ARROW;
    switch (id) {
      case 32513: c = SDL_SYSTEM_CURSOR_IBEAM; break;
      case 32514: c = SDL_SYSTEM_CURSOR_WAIT; break;
      case 32515: c = SDL_SYSTEM_CURSOR_CROSSHAIR; break;
      case 32642: c = SDL_SYSTEM_CURSOR_SIZENWSE; break;
      case 32643: c = SDL_SYSTEM_CURSOR_SIZENESW; break;
      case 32644: c = SDL_SYSTEM_CURSOR_SIZEWE; break;
      case 32645: c = SDL_SYSTEM_CURSOR_SIZENS; break;
      case 32646: c = SDL_SYSTEM_CURSOR_SIZEALL; break;
      case 32648: c = SDL_SYSTEM_CURSOR_NO; break;
      case 32649: c = SDL_SYSTEM_CURSOR_HAND; break;
      case 32650: c = SDL_SYSTEM_CURSOR_WAITARROW; break;
    }
    if (SDL_Cursor* next = SdlLib()->SDL_CreateSystemCursor(c)) {
      SdlLib()->SDL_SetCursor(next);
      if (cursor_) SdlLib()->SDL_FreeCursor(cursor_);
      cursor_ = next;
    }
    shown_cursor_ = id;
  }

  // A pointer of the program's own as an SDL colour cursor (on the screen's thread).
  void ShowCursorImage(unsigned id, std::vector<uint32_t>& px, int w, int h, int hx, int hy) {
    SDL_Surface* surface =
        SdlLib()->SDL_CreateRGBSurfaceFrom(px.data(), w, h, 32, w * 4, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000);
    if (surface) {
      if (SDL_Cursor* next = SdlLib()->SDL_CreateColorCursor(surface, hx, hy)) {
        SdlLib()->SDL_SetCursor(next);
        if (cursor_) SdlLib()->SDL_FreeCursor(cursor_);
        cursor_ = next;
      }
      SdlLib()->SDL_FreeSurface(surface);
    }
    shown_cursor_ = id;
  }

  static constexpr unsigned kImageCursor = 0x10000;
  // The longest sleep with nothing asked (ms), on X and elsewhere.
  static constexpr int kIdleX = 50, kIdleNoX = 10;
  const int wake_fd_;
  // Set before the screen's thread starts, then only read.
  InputSink* sink_ = nullptr;
  std::thread thread_;
  // The screen's thread alone: the pointer SDL shows, and what guards the
  // events SDL is handed.
  SDL_Cursor* cursor_ = nullptr;
  EventGuard guard_;
  unsigned shown_cursor_ = 32512;
  // What the callers and the screen's thread share.
  mutable CStdMutex m_;
  std::condition_variable cv_;
  std::vector<uint32_t> image_ GUARDED_BY(m_);
  int image_w_ GUARDED_BY(m_) = 0;
  int image_h_ GUARDED_BY(m_) = 0;
  int image_hx_ GUARDED_BY(m_) = 0;
  int image_hy_ GUARDED_BY(m_) = 0;
  unsigned image_gen_ GUARDED_BY(m_) = 0;
  int w_ GUARDED_BY(m_) = 0;
  int h_ GUARDED_BY(m_) = 0;
  std::vector<Box> displays_ GUARDED_BY(m_);  // when it spans more than one
  unsigned cursor_id_ GUARDED_BY(m_) = 32512;
  bool started_ GUARDED_BY(m_) = false;
  bool failed_ GUARDED_BY(m_) = false;
  bool stop_ GUARDED_BY(m_) = false;
  bool lost_ GUARDED_BY(m_) = false;
  bool ended_ GUARDED_BY(m_) = false;  // the screen's thread has ended
  bool left_ GUARDED_BY(m_) = false;   // counted in g_leftRunning
  std::atomic<bool> running_{false};
  std::atomic<bool> gone_{false};  // the window was destroyed by another client
  std::string error_ GUARDED_BY(m_);
  std::vector<uint32_t> frame_ GUARDED_BY(m_);
  std::vector<uint32_t> shot_ GUARDED_BY(m_);
  bool have_frame_ GUARDED_BY(m_) = false;
  bool want_shot_ GUARDED_BY(m_) = false;
  bool shot_ready_ GUARDED_BY(m_) = false;
  std::vector<Box> holes_ GUARDED_BY(m_);
  bool holes_changed_ GUARDED_BY(m_) = false;
  // The window as an icon: as the program wants it, and as last asked of
  // the window manager (or as it made it on its own).
  bool want_iconic_ GUARDED_BY(m_) = false;
  bool asked_iconic_ GUARDED_BY(m_) = false;
  std::string x_display_ GUARDED_BY(m_);  // the X server's address, when the window is on one
  unsigned long x_window_ GUARDED_BY(m_) = 0;
};

void WindowTakenAway() {
  if (Sdl* s = g_watched.load()) s->TakenAway();
}

int OnXioError(Display* d) {
  // Xlib calls this with the connection locked for this thread, which never
  // returns: the lock is let go, so that a thread that only looks at the
  // connection (the GL library's end at exit looks at every display it
  // used) does not wait for it; one that speaks on it comes here too.
  if (const X11Functions* x = X11Lib()) x->XUnlockDisplay(d);
  // Whichever thread and connection meets it first tells the screen; the
  // others (every connection goes with the server) only wait.
  std::chrono::steady_clock::rep unset = 0;
  g_endBy.compare_exchange_strong(unset, (std::chrono::steady_clock::now() + kEndAfterLoss).time_since_epoch().count());
  if (!g_xLost.exchange(true))
    if (Sdl* s = g_watched.load()) s->LoseDisplay();
  WaitForTheEnd();
}

}  // namespace

void SetScreenEndHookForTest(std::function<void()> hook) {
  CMutexScope l(g_endHookLock);
  g_endHook = std::move(hook);
}

// The screen as the program holds it.
class SdlScreen : public Backend {
 public:
  ~SdlScreen() override { s_->Stop(); }
  const char* Name() const override { return s_->Name(); }
  bool Start(int width, int height, InputSink* sink, std::string* error) override {
    return s_->Start(width, height, sink, error);
  }
  void Size(int& width, int& height) const override { s_->Size(width, height); }
  std::vector<Box> Displays() const override { return s_->Displays(); }
  bool Live() const override { return s_->Live(); }
  void Present(const uint32_t* pixels, int width, int height) override { s_->Present(pixels, width, height); }
  bool Screenshot(std::vector<uint32_t>& pixels, int& width, int& height) override {
    return s_->Screenshot(pixels, width, height);
  }
  void Stop() override { s_->Stop(); }
  void SetCursorShape(unsigned id) override { s_->SetCursorShape(id); }
  void SetCursorImage(std::vector<uint32_t> argb, int width, int height, int hotX, int hotY) override {
    s_->SetCursorImage(std::move(argb), width, height, hotX, hotY);
  }
  void SetHoles(const std::vector<Box>& holes) override { s_->SetHoles(holes); }
  bool XScreen(std::string* display, unsigned long* window) const override { return s_->XScreen(display, window); }
  void Iconify(bool iconic) override { s_->Iconify(iconic); }

 private:
  const std::shared_ptr<Sdl> s_ = std::make_shared<Sdl>();
};

std::unique_ptr<Backend> CreateSdl() { return std::make_unique<SdlScreen>(); }

bool XServerLost() { return g_xLost.load(); }

}  // namespace veldisplay

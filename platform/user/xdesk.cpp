// The desktop around the screen when the screen is a window on an X server:
// keys grabbed on the root window for the whole desktop (hot keys) and the
// pixels the X screen shows (the screen DC's GetPixel, so that a colour
// anywhere on the desktop can be picked), tray icons docked in the
// desktop's system tray (the freedesktop system-tray protocol: the
// _NET_SYSTEM_TRAY_S<n> selection's owner takes our icon window through
// XEmbed; clicks on it go to the icon's window as tray messages) and the
// desktop's clipboard (the CLIPBOARD selection: a window of ours owns it
// with what the program copied and answers the others' requests, INCR for
// large data; what another client holds is asked for and read, within a
// bound and a deadline, into the caller's thread), and its bell. One
// connection of our own to that server, opened on first use, with a thread
// that reads its events; Xlib through dlopen (X11Lib.h), as the screen does.
//
// Every Xlib call on the connection holds the section; the event thread
// waits on the socket without it. Nothing here takes the window manager's
// or the drawing layer's locks while holding the section: what must reach a
// window is posted after it is left.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "crash_end.h"
#include "critsec.h"
#include "user_internal.h"
#include "winuser_hotkey.h"

// Xlib last: its macros (None, Bool, Status) would meet the names above.
#include "X11Lib.h"
#include <X11/Xatom.h>
#include <X11/extensions/Xfixes.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>
#include <xcb/xproto.h>

namespace veluser {
namespace xdesk {

namespace {

struct Grabbed {
  UINT mods, vk;
  KeyCode code;
  unsigned xmods;
};

// An icon of Shell_NotifyIcon, as a window the tray embeds.
struct TrayIcon {
  HWND hwnd;
  UINT id, callback;
  ::Window w = 0;
  std::vector<uint32_t> argb;  // 0xAARRGGBB
  int width = 0, height = 0;
  std::string tip;  // UTF-8
  bool docked = false;
  Time lastLeft = 0;  // for double clicks
  bool leftSeen = false;
};

struct Conn {
  Display* d = nullptr;
  ::Window root = 0;
  unsigned long screenWindow = 0;
  unsigned locks[3] = {LockMask, 0, 0};  // Caps Lock, Num Lock, Scroll Lock
  int wake[2] = {-1, -1};
  std::thread thread;
  std::vector<Grabbed> grabs;
  std::vector<TrayIcon> icons;
  Atom trayAtom = 0, opcode = 0, manager = 0, xembedInfo = 0, netWmName = 0, utf8 = 0;
  GC gc = nullptr;
  // The clipboard: our window for the CLIPBOARD selection, what we offer
  // there while we own it, the transfers in pieces (INCR) to requestors,
  // and the one request of ours under way.
  ::Window clip = 0;
  Atom clipboard = 0, targets = 0, timestamp = 0, incr = 0, property = 0, stamp = 0;
  std::map<std::string, Atom> atoms;
  std::vector<std::pair<Atom, std::shared_ptr<const std::string>>> offered;
  bool owning = false;
  Time ownedAt = 0;
  struct Sending {
    ::Window to;
    Atom property, type;
    std::shared_ptr<const std::string> data;
    size_t at;
  };
  std::vector<Sending> sending;
  // Changes of the clipboard's owner the server told of (XFixes; none
  // without it): a holder that takes the clipboard again with the same
  // window is told apart from the one before.
  int fixesEvent = -1;
  uint64_t clipChanges = 0;
  struct Fetching {
    uint64_t id = 0;
    size_t max = 0;
    bool active = false, incr = false;
    Atom type = 0;
    int format = 0;
    std::string bytes;
  } fetch;
};

// A request's answer, handed from the event thread to the thread that asked.
struct Got {
  uint64_t id = 0;
  bool ok = false;
  Atom type = 0;
  int format = 0;
  std::string bytes;  // format 32: longs, as Xlib gives them
};
std::mutex g_gotLock;
std::condition_variable g_gotCv;
Got g_got;  // guarded by g_gotLock; taken after g_cs, never before it
uint64_t g_fetches = 0;

CCritSection g_cs;
std::string g_display GUARDED_BY(g_cs);  // where the screen is; empty: not on X
unsigned long g_window GUARDED_BY(g_cs) = 0;
Conn* g_conn GUARDED_BY(g_cs) = nullptr;
bool g_openFailed GUARDED_BY(g_cs) = false;
// Counts connections: a clipboard holder's window id and time are only
// unique on one server, and a new server (or the same one restarted) can
// hand out the same ones again.
uint64_t g_connections GUARDED_BY(g_cs) = 0;
// A holder of the clipboard that did not answer in time (or trickled): not
// asked again until the clipboard changes hands, so that no later paste
// waits for it.
struct Failed {
  uint64_t connection = 0;
  ::Window owner = 0;
  uint64_t changes = 0;
};
Failed g_failed GUARDED_BY(g_cs);
// Connections let go without closing (their server was lost, or a crash
// report ended): Xlib frees a connection only by speaking to its server,
// so what it holds for each is kept here rather than lost to the heap.
std::vector<std::pair<Display*, GC>>* g_letGo GUARDED_BY(g_cs) = nullptr;
// Connections whose event thread was left running at a lost server: kept
// to the process's end with it, rather than lost to the heap.
std::vector<Conn*>* g_leftRunning GUARDED_BY(g_cs) = nullptr;

// The connection's socket, for the crash report's end: shut down, the
// server releases every grab at once (a close alone would wait for the
// event thread's poll, which holds the socket).
std::atomic<int> g_socket{-1};
// The server went away (its end of the socket hung up): nothing more goes
// to Xlib on this connection, whose lost-server handling would end or park
// the calling thread.
std::atomic<bool> g_gone{false};
bool HungUp(int fd) {
  pollfd p{fd, POLLRDHUP, 0};
  return poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLRDHUP | POLLNVAL));
}
// Another connection to the server (the screen's) found it gone: each of
// ours goes with it, whatever its socket says yet.
bool Lost() { return veldisplay::XServerLost(); }
// With the section held: whether the connection may still be used.
bool Usable() {
  const int fd = g_socket.load();
  if (fd < 0 || g_gone || Lost()) return false;  // let go at a crash's end, or lost
  if (HungUp(fd)) g_gone = true;
  return !g_gone;
}
// The event thread may be inside Xlib reading the connection when it is
// let go: a shut-down socket there reads as a lost server, which ends the
// process. The descriptor is first turned into a quiet stand-in (a socket
// pair whose other end stays open: nothing to read, never hung up), then the
// server's socket, still held through a copy, is shut down.
std::atomic<int> g_standInPeer{-1};
void DropSocket() {
  const int fd = g_socket.exchange(-1);
  if (fd < 0) return;
  const int server = dup(fd);
  int pair[2];
  if (server >= 0 && socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair) == 0) {
    if (dup2(pair[0], fd) >= 0) {
      close(pair[0]);
      g_standInPeer = pair[1];
      shutdown(server, SHUT_RDWR);
      close(server);
      return;
    }
    close(pair[0]);
    close(pair[1]);
  }
  if (server >= 0) close(server);
  shutdown(fd, SHUT_RDWR);
  close(fd);
}

// Errors on our connection are answered where the call returns (a key
// another client holds is BadAccess); errors of other connections go on to
// the handler there was before.
std::atomic<Display*> g_own{nullptr};
std::atomic<int> g_lastError{0};
std::atomic<XErrorHandler> g_before{nullptr};
int OnError(Display* d, XErrorEvent* e) {
  if (d == g_own.load()) {
    g_lastError = e->error_code;
    return 0;
  }
  // Another handler installed after ours may hand its errors back to us.
  thread_local bool inside = false;
  const XErrorHandler before = g_before.load();
  if (inside || !before) return 0;
  inside = true;
  const int r = before(d, e);
  inside = false;
  return r;
}

// A key grab's refusal is read from the request's own answer (XCB's
// checked request on the connection under Xlib), not from the
// process-wide error handler: a toolkit started later in the process (the
// web engine's) puts its own handler there, which drops the errors of
// connections it did not open. NULL without the libraries.
struct XcbFunctions {
  xcb_connection_t* (*connection)(Display*) = nullptr;  // XGetXCBConnection
  decltype(&::xcb_grab_key_checked) grab = nullptr;
  decltype(&::xcb_request_check) check = nullptr;
  decltype(&::xcb_get_input_focus) focus = nullptr;
  decltype(&::xcb_poll_for_reply) pollReply = nullptr;
  decltype(&::xcb_flush) flush = nullptr;
};
const XcbFunctions* XcbLib() {
  static const XcbFunctions* const lib = []() -> const XcbFunctions* {
    void* bridge = dlopen("libX11-xcb.so.1", RTLD_NOW | RTLD_LOCAL);
    void* xcb = bridge ? dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL) : nullptr;
    if (!xcb) return nullptr;
    static XcbFunctions f;
    f.connection = reinterpret_cast<decltype(f.connection)>(dlsym(bridge, "XGetXCBConnection"));
    f.grab = reinterpret_cast<decltype(f.grab)>(dlsym(xcb, "xcb_grab_key_checked"));
    f.check = reinterpret_cast<decltype(f.check)>(dlsym(xcb, "xcb_request_check"));
    f.focus = reinterpret_cast<decltype(f.focus)>(dlsym(xcb, "xcb_get_input_focus"));
    f.pollReply = reinterpret_cast<decltype(f.pollReply)>(dlsym(xcb, "xcb_poll_for_reply"));
    f.flush = reinterpret_cast<decltype(f.flush)>(dlsym(xcb, "xcb_flush"));
    return f.connection && f.grab && f.check && f.focus && f.pollReply && f.flush ? &f : nullptr;
  }();
  return lib;
}

// Grabs the key in every given modifier state; true when another client
// holds it in any of them.
bool GrabRefused(Conn* c, KeyCode code, unsigned xmods, const std::vector<unsigned>& combos) REQUIRES(g_cs) {
  const X11Functions* x = X11Lib();
  const XcbFunctions* f = XcbLib();
  xcb_connection_t* xc = f ? f->connection(c->d) : nullptr;
  if (!xc) {
    x->XSync(c->d, False);
    g_lastError = 0;
    for (unsigned lock : combos) x->XGrabKey(c->d, code, xmods | lock, c->root, True, GrabModeAsync, GrabModeAsync);
    x->XSync(c->d, False);
    return g_lastError.load() == BadAccess;
  }
  std::vector<xcb_void_cookie_t> asked;
  for (unsigned lock : combos)
    asked.push_back(f->grab(xc, 1, xcb_window_t(c->root), uint16_t(xmods | lock), xcb_keycode_t(code),
                            XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
  bool refused = false;
  for (const xcb_void_cookie_t& cookie : asked)
    if (xcb_generic_error_t* e = f->check(xc, cookie)) {
      refused = refused || e->error_code == BadAccess;
      free(e);
    }
  return refused;
}

// How long a wait for the server's answer may take where the program must
// go on without it (letting its keys go, closing the connection): a server
// that is stopped, or held by another client's grab, answers nobody, and the
// program's end waited for it for ever. As long as the screen's window is
// given to close.
constexpr auto kAnswerWait = std::chrono::seconds(5);

// The server did not answer within kAnswerWait: the connection is let go
// (its socket shut down, so that the server drops our grabs and windows
// whenever it runs again), and nothing more is asked of it.
void GiveUp() REQUIRES(g_cs) {
  static std::atomic<bool> told{false};
  if (!told.exchange(true))
    fprintf(stderr,
            "The display did not answer within %d s: the program's hot keys, tray icon and clipboard on the "
            "desktop are let go.\n",
            int(kAnswerWait.count()));
  DropSocket();
}

// Sends what is buffered and waits until the server has handled it, as
// XSync does, for kAnswerWait at most; false (the connection given up) when
// it has not answered by then, or when the server went meanwhile.
bool RoundTrip(Conn* c) REQUIRES(g_cs) {
  const XcbFunctions* f = XcbLib();
  xcb_connection_t* xc = f ? f->connection(c->d) : nullptr;
  if (!xc) {
    X11Lib()->XSync(c->d, False);
    return true;
  }
  // The request goes after every one Xlib holds (Xlib hands them to XCB first).
  const xcb_get_input_focus_cookie_t asked = f->focus(xc);
  f->flush(xc);
  const auto deadline = std::chrono::steady_clock::now() + kAnswerWait;
  for (;;) {
    void* reply = nullptr;
    xcb_generic_error_t* error = nullptr;
    if (f->pollReply(xc, asked.sequence, &reply, &error)) {
      // Neither reply nor error: the connection broke (the server went).
      const bool answered = reply || error;
      if (!answered) g_gone = true;
      free(reply);
      free(error);
      return answered;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{ConnectionNumber(c->d), POLLIN, 0};
    poll(&p, 1, int(left.count()));
  }
  GiveUp();
  return false;
}

// What the clipboard's owner changes are watched with: XFixes and Xlib's
// XCheckTypedEvent, loaded beside X11Lib's functions; NULL without them.
struct FixesFunctions {
  decltype(&::XFixesQueryExtension) query = nullptr;
  decltype(&::XFixesSelectSelectionInput) select = nullptr;
  decltype(&::XCheckTypedEvent) check = nullptr;
};
const FixesFunctions* FixesLib() {
  static const FixesFunctions* const lib = []() -> const FixesFunctions* {
    void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    void* fixes = x11 ? dlopen("libXfixes.so.3", RTLD_NOW | RTLD_LOCAL) : nullptr;
    if (!fixes) return nullptr;
    static FixesFunctions f;
    f.query = reinterpret_cast<decltype(f.query)>(dlsym(fixes, "XFixesQueryExtension"));
    f.select = reinterpret_cast<decltype(f.select)>(dlsym(fixes, "XFixesSelectSelectionInput"));
    f.check = reinterpret_cast<decltype(f.check)>(dlsym(x11, "XCheckTypedEvent"));
    return f.query && f.select && f.check ? &f : nullptr;
  }();
  return lib;
}

// Asks to be told of every change of the clipboard's owner.
void WatchClipOwner(Conn* c) REQUIRES(g_cs) {
  const FixesFunctions* f = FixesLib();
  int event = 0, error = 0;
  if (!f || !f->query(c->d, &event, &error)) return;
  c->fixesEvent = event + XFixesSelectionNotify;
  f->select(c->d, c->root, c->clipboard,
            XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                XFixesSelectionClientCloseNotifyMask);
}

// Counts the owner changes already in Xlib's queue (after a round trip,
// every change before it), ahead of the event thread.
void CountClipChanges(Conn* c) REQUIRES(g_cs) {
  if (c->fixesEvent < 0) return;
  XEvent e;
  while (FixesLib()->check(c->d, c->fixesEvent, &e)) ++c->clipChanges;
}

unsigned XMods(UINT mods) {
  return ((mods & MOD_SHIFT) ? ShiftMask : 0) | ((mods & MOD_CONTROL) ? ControlMask : 0) |
         ((mods & MOD_ALT) ? Mod1Mask : 0) | ((mods & MOD_WIN) ? Mod4Mask : 0);
}

// A virtual-key code as an X keysym (0: none).
KeySym KeysymOf(UINT vk) {
  if (vk >= 'A' && vk <= 'Z') return XK_a + (vk - 'A');
  if (vk >= '0' && vk <= '9') return XK_0 + (vk - '0');
  if (vk >= VK_F1 && vk <= VK_F1 + 23) return XK_F1 + (vk - VK_F1);  // F1..F24
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return XK_KP_0 + (vk - VK_NUMPAD0);
  static const struct {
    UINT vk;
    KeySym sym;
  } table[] = {{VK_BACK, XK_BackSpace}, {VK_TAB, XK_Tab},     {VK_RETURN, XK_Return}, {VK_PAUSE, XK_Pause},
               {VK_ESCAPE, XK_Escape},  {VK_SPACE, XK_space}, {VK_PRIOR, XK_Prior},   {VK_NEXT, XK_Next},
               {VK_END, XK_End},        {VK_HOME, XK_Home},   {VK_LEFT, XK_Left},     {VK_UP, XK_Up},
               {VK_RIGHT, XK_Right},    {VK_DOWN, XK_Down},   {VK_INSERT, XK_Insert}, {VK_DELETE, XK_Delete},
               {VK_MULTIPLY, XK_KP_Multiply}, {VK_ADD, XK_KP_Add}, {VK_SUBTRACT, XK_KP_Subtract},
               {VK_DECIMAL, XK_KP_Decimal}, {VK_DIVIDE, XK_KP_Divide}, {VK_SNAPSHOT, XK_Print}};
  for (const auto& t : table)
    if (t.vk == vk) return t.sym;
  return 0;
}

// The lock modifiers' masks (Num Lock and Scroll Lock sit on whichever
// modifier the keyboard map gives them).
void FindLockMasks(const X11Functions* x, Conn* c) {
  XModifierKeymap* map = x->XGetModifierMapping(c->d);
  if (!map) return;
  const KeyCode num = x->XKeysymToKeycode(c->d, XK_Num_Lock), scroll = x->XKeysymToKeycode(c->d, XK_Scroll_Lock);
  for (int m = 0; m < 8; ++m)
    for (int k = 0; k < map->max_keypermod; ++k) {
      const KeyCode code = map->modifiermap[m * map->max_keypermod + k];
      if (!code) continue;
      if (code == num) c->locks[1] = 1u << m;
      if (code == scroll) c->locks[2] = 1u << m;
    }
  x->XFreeModifiermap(map);
}

// Every combination of the lock modifiers, none first.
std::vector<unsigned> LockCombinations(const Conn* c) {
  std::vector<unsigned> out;
  for (unsigned bits = 0; bits < 8; ++bits) {
    unsigned m = 0;
    bool real = true;
    for (int i = 0; i < 3; ++i)
      if (bits & (1u << i)) {
        real = real && c->locks[i] != 0;
        m |= c->locks[i];
      }
    if (real && std::find(out.begin(), out.end(), m) == out.end()) out.push_back(m);
  }
  return out;
}

void Nudge(Conn* c) {
  const char b = 'e';
  [[maybe_unused]] ssize_t n = write(c->wake[1], &b, 1);
}

void ReadEvents(Conn* c);
void Close();
// At exit: not when a thread still holds the section (the process ends;
// the server releases everything with the connection).
void CloseAtExit() {
  if (!g_cs.TryEnter()) return;
  g_cs.Leave();
  Close();
}

// Eight bits of a colour channel from a pixel and the channel's mask.
BYTE Channel(unsigned long pixel, unsigned long mask) {
  if (!mask) return 0;
  int shift = 0, bits = 0;
  while (!(mask & 1)) mask >>= 1, ++shift;
  while (mask & 1) mask >>= 1, ++bits;
  const unsigned long v = (pixel >> shift) & ((1ul << bits) - 1);
  return BYTE(bits >= 8 ? v >> (bits - 8) : v * 255 / ((1ul << bits) - 1));
}

bool ReadScreenPixel(int x, int y, COLORREF* colour) { return ReadPixel(x, y, colour); }

// The child of the root that holds the screen's window (a window manager's
// frame, or the window itself).
::Window TopLevelOf(Conn* c) REQUIRES(g_cs) {
  const X11Functions* x = X11Lib();
  ::Window w = c->screenWindow;
  for (int depth = 0; depth < 16; ++depth) {
    ::Window root = 0, parent = 0, *kids = nullptr;
    unsigned n = 0;
    if (!x->XQueryTree(c->d, w, &root, &parent, &kids, &n)) return 0;
    if (kids) x->XFree(kids);
    if (!parent || parent == root) return w;
    w = parent;
  }
  return 0;
}

// With the section held: the connection to the screen's server, opened now
// if need be; NULL when the screen is not on X or the server cannot be reached.
Conn* Open() REQUIRES(g_cs) {
  // Let go at a crash's end: nothing more goes to the server.
  if (g_conn) return Usable() ? g_conn : nullptr;
  if (g_display.empty() || g_openFailed) return nullptr;
  const X11Functions* x = X11Lib();
  Display* d = x ? x->XOpenDisplay(g_display.c_str()) : nullptr;
  if (!d) {
    g_openFailed = true;  // not asked again until the screen changes
    return nullptr;
  }
  auto* c = new Conn;
  c->d = d;
  c->root = DefaultRootWindow(d);
  c->screenWindow = g_window;
  if (pipe2(c->wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    x->XCloseDisplay(d);
    delete c;
    g_openFailed = true;
    return nullptr;
  }
  g_own = d;
  const XErrorHandler was = x->XSetErrorHandler(OnError);
  if (was != OnError) g_before = was;
  FindLockMasks(x, c);
  const std::string tray = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(d));
  c->trayAtom = x->XInternAtom(d, tray.c_str(), False);
  c->opcode = x->XInternAtom(d, "_NET_SYSTEM_TRAY_OPCODE", False);
  c->manager = x->XInternAtom(d, "MANAGER", False);
  c->xembedInfo = x->XInternAtom(d, "_XEMBED_INFO", False);
  c->netWmName = x->XInternAtom(d, "_NET_WM_NAME", False);
  c->utf8 = x->XInternAtom(d, "UTF8_STRING", False);
  c->gc = x->XCreateGC(d, c->root, 0, nullptr);
  c->clipboard = x->XInternAtom(d, "CLIPBOARD", False);
  c->targets = x->XInternAtom(d, "TARGETS", False);
  c->timestamp = x->XInternAtom(d, "TIMESTAMP", False);
  c->incr = x->XInternAtom(d, "INCR", False);
  c->property = x->XInternAtom(d, "VELMORA_SELECTION", False);
  c->stamp = x->XInternAtom(d, "VELMORA_TIME", False);
  c->clip = x->XCreateSimpleWindow(d, c->root, -10, -10, 1, 1, 0, 0, 0);
  x->XSelectInput(d, c->clip, PropertyChangeMask);
  WatchClipOwner(c);
  // A tray that starts later says so to the root window (MANAGER).
  x->XSelectInput(d, c->root, StructureNotifyMask);
  x->XFlush(d);
  g_gone = false;
  g_socket = ConnectionNumber(d);
  velmora::SetCrashEndHook(DropSocket);
  c->thread = std::thread([c] { ReadEvents(c); });
  g_conn = c;
  ++g_connections;
  g_failed = Failed{};  // a window id of another server
  static const bool closedAtExit = (atexit(CloseAtExit), true);
  (void)closedAtExit;
  return c;
}

void Close() {
  Conn* c;
  {
    CCritScope l(g_cs);
    c = g_conn;
    g_conn = nullptr;
  }
  if (!c) return;
  const char q = 'q';
  [[maybe_unused]] ssize_t n = write(c->wake[1], &q, 1);
  if (Lost()) {
    // The event thread may be held inside Xlib by the lost server, with
    // the connection's state: both are left to the process's end.
    c->thread.detach();
    CCritScope l(g_cs);
    if (!g_leftRunning) g_leftRunning = new std::vector<Conn*>;
    g_leftRunning->push_back(c);
    return;
  }
  c->thread.join();
  // Closing the connection releases its grabs and destroys its windows.
  // A lost server's connection is left alone (Xlib would take it as lost).
  // One that does not answer in time (closing waits for its answer) is let
  // go as well.
  const bool gone = g_gone.exchange(false);
  bool answers = false;
  if (g_socket.load() >= 0 && !gone) {
    CCritScope l(g_cs);
    answers = RoundTrip(c);
  }
  velmora::SetCrashEndHook(nullptr);
  if (const int peer = g_standInPeer.exchange(-1); peer >= 0) close(peer);  // nothing reads the stand-in now
  if (g_socket.exchange(-1) >= 0 && answers) {
    X11Lib()->XFreeGC(c->d, c->gc);  // Xlib keeps no list of a display's GCs: closing it leaves them
    X11Lib()->XCloseDisplay(c->d);
  } else {
    CCritScope l(g_cs);
    if (!g_letGo) g_letGo = new std::vector<std::pair<Display*, GC>>;
    g_letGo->emplace_back(c->d, c->gc);
  }
  g_own = nullptr;
  close(c->wake[0]);
  close(c->wake[1]);
  delete c;
}

void SetTip(Conn* c, const TrayIcon& icon) REQUIRES(g_cs) {
  const X11Functions* x = X11Lib();
  const auto* text = reinterpret_cast<const unsigned char*>(icon.tip.data());
  x->XChangeProperty(c->d, icon.w, c->netWmName, c->utf8, 8, PropModeReplace, text, int(icon.tip.size()));
  x->XChangeProperty(c->d, icon.w, XA_WM_NAME, c->utf8, 8, PropModeReplace, text, int(icon.tip.size()));
}

// The icon window's side until the tray gives it another.
constexpr int kIconSide = 24;

// The size a tray reads before it gives the window any (WM_NORMAL_HINTS'
// minimum and base size): without them an XEmbed socket asks for one pixel.
void SetIconSizeHints(Conn* c, ::Window w) REQUIRES(g_cs) {
  // The property's 18 fields: flags, x, y, width, height, minimum, maximum,
  // increments, aspects, base size, gravity.
  long hints[18] = {};
  hints[0] = PMinSize | PBaseSize;
  hints[5] = hints[6] = kIconSide;    // minimum
  hints[15] = hints[16] = kIconSide;  // base
  X11Lib()->XChangeProperty(c->d, w, XA_WM_NORMAL_HINTS, XA_WM_SIZE_HINTS, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(hints), 18);
}

::Window MakeIconWindow(Conn* c, const TrayIcon& icon) REQUIRES(g_cs) {
  const X11Functions* x = X11Lib();
  const ::Window w = x->XCreateSimpleWindow(c->d, c->root, 0, 0, kIconSide, kIconSide, 0, 0, 0);
  SetIconSizeHints(c, w);
  // The tray's own background shows around the icon.
  x->XSetWindowBackgroundPixmap(c->d, w, ParentRelative);
  x->XSelectInput(c->d, w, ButtonPressMask | ButtonReleaseMask | ExposureMask | StructureNotifyMask);
  const long info[2] = {0, 1};  // XEmbed version 0, XEMBED_MAPPED
  x->XChangeProperty(c->d, w, c->xembedInfo, c->xembedInfo, 32, PropModeReplace,
                     reinterpret_cast<const unsigned char*>(info), 2);
  static const char kClass[] = "velmora\0Velmora";
  x->XChangeProperty(c->d, w, XA_WM_CLASS, XA_STRING, 8, PropModeReplace,
                     reinterpret_cast<const unsigned char*>(kClass), sizeof kClass);
  return w;
}

// Draws the icon over what the tray shows behind it, scaled to the size the
// tray gave the window (square, centred; each pixel the mean of the icon's
// pixels it covers).
void DrawIcon(Conn* c, const TrayIcon& icon) REQUIRES(g_cs) {
  const X11Functions* x = X11Lib();
  ::Window root;
  int wx, wy;
  unsigned ww = 0, wh = 0, border, depth;
  if (!x->XGetGeometry(c->d, icon.w, &root, &wx, &wy, &ww, &wh, &border, &depth) || !ww || !wh || ww > 512 ||
      wh > 512)
    return;
  x->XClearWindow(c->d, icon.w);
  XImage* img = x->XGetImage(c->d, icon.w, 0, 0, ww, wh, AllPlanes, ZPixmap);
  if (!img) return;  // not shown yet: drawn on its first exposure
  const int side = int(std::min(ww, wh)), ox = (int(ww) - side) / 2, oy = (int(wh) - side) / 2;
  const int iw = icon.width, ih = icon.height;
  for (int dy = 0; dy < side && iw > 0 && ih > 0; ++dy)
    for (int dx = 0; dx < side; ++dx) {
      const int x0 = dx * iw / side, x1 = std::max(x0 + 1, (dx + 1) * iw / side);
      const int y0 = dy * ih / side, y1 = std::max(y0 + 1, (dy + 1) * ih / side);
      unsigned a = 0, r = 0, g = 0, b = 0, n = 0;
      for (int sy = y0; sy < y1; ++sy)
        for (int sx = x0; sx < x1; ++sx, ++n) {
          const uint32_t p = icon.argb[size_t(sy) * iw + sx];
          const unsigned pa = p >> 24;
          a += pa;
          r += ((p >> 16) & 0xFF) * pa;
          g += ((p >> 8) & 0xFF) * pa;
          b += (p & 0xFF) * pa;
        }
      if (!a) continue;
      const unsigned long under = XGetPixel(img, ox + dx, oy + dy);
      const unsigned ur = Channel(under, img->red_mask), ug = Channel(under, img->green_mask),
                     ub = Channel(under, img->blue_mask);
      const unsigned alpha = a / n;  // coverage, 0..255; colours premultiplied over n pixels
      auto mix = [&](unsigned sum, unsigned back) { return (sum / n + back * (255 - alpha)) / 255; };
      const unsigned nr = mix(r, ur), ng = mix(g, ug), nb = mix(b, ub);
      auto place = [](unsigned v, unsigned long mask) -> unsigned long {
        if (!mask) return 0;
        int shift = 0, bits = 0;
        while (!((mask >> shift) & 1)) ++shift;
        while ((mask >> (shift + bits)) & 1) ++bits;
        return (bits >= 8 ? (unsigned long)v << (bits - 8) : v >> (8 - bits)) << shift;
      };
      XPutPixel(img, ox + dx, oy + dy, place(nr, img->red_mask) | place(ng, img->green_mask) | place(nb, img->blue_mask));
    }
  x->XPutImage(c->d, icon.w, c->gc, img, 0, 0, 0, 0, ww, wh);
  XDestroyImage(img);
  x->XFlush(c->d);
}

// Whether the window manager keeps the screen's window as an icon (ICCCM's
// WM_STATE on it).
bool ScreenIconic(Conn* c) REQUIRES(g_cs) {
  const X11Functions* x = X11Lib();
  const Atom state = x->XInternAtom(c->d, "WM_STATE", False);
  Atom type = 0;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  bool iconic = false;
  if (x->XGetWindowProperty(c->d, c->screenWindow, state, 0, 2, False, state, &type, &format, &n, &after, &data) ==
          Success &&
      data && format == 32 && n >= 1)
    iconic = reinterpret_cast<const long*>(data)[0] == IconicState;
  if (data) x->XFree(data);
  return iconic;
}

// Brings the screen's window to the front: what a click on the tray icon
// opens is drawn there. Mapped again (where no window manager keeps it),
// and the window manager asked to make it the active window, as a pager
// does for the user: it raises it within its own order (the panels stay
// above). One the window manager keeps as an icon is left to the program:
// it comes back with the window the click restores (and stays away when
// the click restores none).
void RaiseScreen(Conn* c, Time when) REQUIRES(g_cs) {
  const X11Functions* x = X11Lib();
  if (!c->screenWindow || ScreenIconic(c)) return;
  x->XMapWindow(c->d, c->screenWindow);
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = c->screenWindow;
  e.xclient.message_type = x->XInternAtom(c->d, "_NET_ACTIVE_WINDOW", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = 2;  // asked for by the user
  e.xclient.data.l[1] = long(when);
  x->XSendEvent(c->d, c->root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  x->XFlush(c->d);
}

// Asks the tray to embed the icon; false when there is no tray.
bool RequestDock(Conn* c, TrayIcon& icon) REQUIRES(g_cs) {
  const X11Functions* x = X11Lib();
  const ::Window owner = x->XGetSelectionOwner(c->d, c->trayAtom);
  if (!owner) return false;
  // A tray that went away took the window with its own.
  if (!icon.w) {
    icon.w = MakeIconWindow(c, icon);
    SetTip(c, icon);
  }
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = owner;
  e.xclient.message_type = c->opcode;
  e.xclient.format = 32;
  e.xclient.data.l[0] = CurrentTime;
  e.xclient.data.l[1] = 0;  // SYSTEM_TRAY_REQUEST_DOCK
  e.xclient.data.l[2] = long(icon.w);
  x->XSendEvent(c->d, owner, False, NoEventMask, &e);
  x->XFlush(c->d);
  icon.docked = true;
  return true;
}

// ---- the clipboard's selection ----

// Data larger than this goes to a requestor in pieces (INCR).
constexpr size_t kPiece = 256 * 1024;

Atom AtomOf(Conn* c, const std::string& name) REQUIRES(g_cs) {
  auto it = c->atoms.find(name);
  if (it != c->atoms.end()) return it->second;
  return c->atoms[name] = X11Lib()->XInternAtom(c->d, name.c_str(), False);
}

// Our request's end: its answer goes to the thread that waits for it.
void Finish(Conn* c, bool ok) REQUIRES(g_cs) {
  Conn::Fetching& f = c->fetch;
  if (!f.active) return;
  f.active = false;
  {
    std::lock_guard<std::mutex> g(g_gotLock);
    g_got = Got{f.id, ok, f.type, f.format, ok ? std::move(f.bytes) : std::string()};
  }
  f.bytes.clear();
  g_gotCv.notify_all();
}

// The whole of our window's property (deleted as it is read); false when
// it holds more than `max` bytes (then deleted unread) or cannot be read.
bool TakeProperty(Conn* c, size_t max, Atom* type, int* format, std::string* bytes) REQUIRES(g_cs) {
  const X11Functions* x = X11Lib();
  Atom t = 0;
  int f = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  if (x->XGetWindowProperty(c->d, c->clip, c->property, 0, 0, False, AnyPropertyType, &t, &f, &n, &after, &data) !=
      Success)
    return false;
  if (data) x->XFree(data);
  if (after > max) {
    x->XDeleteProperty(c->d, c->clip, c->property);
    return false;
  }
  data = nullptr;
  const long words = long((after + 3) / 4);
  if (x->XGetWindowProperty(c->d, c->clip, c->property, 0, words, True, AnyPropertyType, &t, &f, &n, &after, &data) !=
      Success)
    return false;
  const size_t unit = f == 8 ? 1 : f == 16 ? sizeof(short) : f == 32 ? sizeof(long) : 0;
  bool ok = (data || n == 0) && (unit || n == 0) && after == 0;
  if (ok) bytes->assign(reinterpret_cast<const char*>(data), n * unit);
  if (data) x->XFree(data);
  *type = t;
  *format = f;
  return ok;
}

// The owner's answer to our request: the data, or the start of a transfer in pieces.
void Received(Conn* c, Atom property) REQUIRES(g_cs) {
  Conn::Fetching& f = c->fetch;
  std::string bytes;
  if (property == 0 || !TakeProperty(c, f.max, &f.type, &f.format, &bytes)) return Finish(c, false);
  if (f.type == c->incr) {
    // A lower bound of the size: refused at once when that is over the bound.
    unsigned long size = 0;
    if (f.format != 32 || bytes.size() < sizeof size) return Finish(c, false);
    memcpy(&size, bytes.data(), sizeof size);
    if (size > f.max) return Finish(c, false);
    f.incr = true;
    f.bytes.clear();
    f.type = 0;
    return;  // the property's deletion asked for the first piece
  }
  f.bytes = std::move(bytes);
  Finish(c, true);
}

// A piece of a transfer to us; the empty piece ends it.
void Piece(Conn* c) REQUIRES(g_cs) {
  Conn::Fetching& f = c->fetch;
  std::string bytes;
  Atom type = 0;
  int format = 0;
  if (!TakeProperty(c, f.max - f.bytes.size(), &type, &format, &bytes)) return Finish(c, false);
  if (bytes.empty()) return Finish(c, f.type != 0);
  if ((f.type && type != f.type) || format != 8) return Finish(c, false);
  f.type = type;
  f.format = format;
  f.bytes += bytes;
}

// Another client asks for what we offer.
void Answer(Conn* c, const XSelectionRequestEvent& r) REQUIRES(g_cs) {
  const X11Functions* x = X11Lib();
  XEvent reply{};
  reply.xselection.type = SelectionNotify;
  reply.xselection.display = r.display;
  reply.xselection.requestor = r.requestor;
  reply.xselection.selection = r.selection;
  reply.xselection.target = r.target;
  reply.xselection.time = r.time;
  reply.xselection.property = 0;
  const Atom prop = r.property ? r.property : r.target;  // an old client names no property
  if (r.owner == c->clip && r.selection == c->clipboard && c->owning) {
    if (r.target == c->targets) {
      std::vector<long> list = {long(c->targets), long(c->timestamp)};
      for (auto& o : c->offered) list.push_back(long(o.first));
      x->XChangeProperty(c->d, r.requestor, prop, XA_ATOM, 32, PropModeReplace,
                         reinterpret_cast<const unsigned char*>(list.data()), int(list.size()));
      reply.xselection.property = prop;
    } else if (r.target == c->timestamp && c->ownedAt) {
      const long when = long(c->ownedAt);
      x->XChangeProperty(c->d, r.requestor, prop, XA_INTEGER, 32, PropModeReplace,
                         reinterpret_cast<const unsigned char*>(&when), 1);
      reply.xselection.property = prop;
    }
    for (auto& o : c->offered) {
      if (o.first != r.target || r.target == c->targets) continue;
      const std::string& data = *o.second;
      if (data.size() > kPiece) {
        // In pieces: each one once the requestor deleted the one before.
        if (c->sending.size() >= 8) c->sending.erase(c->sending.begin());
        x->XSelectInput(c->d, r.requestor, PropertyChangeMask);
        const long size = long(data.size());
        x->XChangeProperty(c->d, r.requestor, prop, c->incr, 32, PropModeReplace,
                           reinterpret_cast<const unsigned char*>(&size), 1);
        c->sending.push_back({r.requestor, prop, r.target, o.second, 0});
      } else {
        x->XChangeProperty(c->d, r.requestor, prop, r.target, 8, PropModeReplace,
                           reinterpret_cast<const unsigned char*>(data.data()), int(data.size()));
      }
      reply.xselection.property = prop;
      break;
    }
  }
  x->XSendEvent(c->d, r.requestor, False, NoEventMask, &reply);
  x->XFlush(c->d);
}

// Events of the clipboard's selection; false for any other event.
bool ClipEvent(Conn* c, const XEvent& e) REQUIRES(g_cs) {
  const X11Functions* x = X11Lib();
  switch (e.type) {
    case SelectionRequest: Answer(c, e.xselectionrequest); return true;
    case SelectionClear:
      if (e.xselectionclear.window == c->clip && e.xselectionclear.selection == c->clipboard) {
        c->owning = false;
        c->offered.clear();
      }
      return true;
    case SelectionNotify:
      if (e.xselection.requestor == c->clip && c->fetch.active && !c->fetch.incr) Received(c, e.xselection.property);
      return true;
    case PropertyNotify:
      if (e.xproperty.window == c->clip) {
        if (e.xproperty.atom == c->stamp && c->owning && !c->ownedAt) c->ownedAt = e.xproperty.time;
        if (e.xproperty.atom == c->property && e.xproperty.state == PropertyNewValue && c->fetch.active &&
            c->fetch.incr)
          Piece(c);
        return true;
      }
      for (auto it = c->sending.begin(); it != c->sending.end(); ++it) {
        if (it->to != e.xproperty.window || it->property != e.xproperty.atom || e.xproperty.state != PropertyDelete)
          continue;
        const size_t n = std::min(kPiece, it->data->size() - it->at);
        x->XChangeProperty(c->d, it->to, it->property, it->type, 8, PropModeReplace,
                           reinterpret_cast<const unsigned char*>(it->data->data() + it->at), int(n));
        it->at += n;
        if (n == 0) {
          x->XSelectInput(c->d, it->to, NoEventMask);
          c->sending.erase(it);
        }
        x->XFlush(c->d);
        return true;
      }
      return false;
    default: return false;
  }
}

// With the section held: whether the clipboard's holder is the one that
// failed us, in the same taking of the clipboard.
bool HasFailed(const Conn* c, ::Window owner) REQUIRES(g_cs) {
  return owner && g_failed.connection == g_connections && g_failed.owner == owner && g_failed.changes == c->clipChanges;
}
std::string FailedMark() REQUIRES(g_cs) {
  return std::to_string(g_failed.connection) + ":" + std::to_string(g_failed.owner) + "@failed" +
         std::to_string(g_failed.changes);
}

// Asks the selection's owner for one target and waits for the answer until
// the deadline; false when it refuses, sends more than `max` bytes or has
// not finished by then. One that has not is marked and, like every marked
// one, refused at once until the clipboard changes hands. Nothing is asked
// once the deadline has passed (a paste's patience spent on its earlier
// asks): the owner is not marked for that.
bool Fetch(const std::string& target, size_t max, std::chrono::steady_clock::time_point deadline, Got* got) {
  uint64_t id = 0;
  Failed asked;
  if (Lost() || std::chrono::steady_clock::now() >= deadline) return false;
  {
    CCritScope l(g_cs);
    Conn* c = Open();
    if (!c) return false;
    const X11Functions* x = X11Lib();
    Finish(c, false);  // one request at a time: one left over ends
    asked.connection = g_connections;
    asked.owner = x->XGetSelectionOwner(c->d, c->clipboard);
    CountClipChanges(c);
    asked.changes = c->clipChanges;
    if (!asked.owner || HasFailed(c, asked.owner)) {
      Nudge(c);  // events read with the owner's answer
      return false;
    }
    c->fetch = Conn::Fetching{};
    c->fetch.id = id = ++g_fetches;
    c->fetch.max = max;
    c->fetch.active = true;
    x->XDeleteProperty(c->d, c->clip, c->property);
    x->XConvertSelection(c->d, c->clipboard, AtomOf(c, target), c->property, c->clip, CurrentTime);
    x->XFlush(c->d);
    Nudge(c);
  }
  bool answered = false;
  {
    std::unique_lock<std::mutex> g(g_gotLock);
    answered = g_gotCv.wait_until(g, deadline, [&] { return g_got.id == id; });
    if (answered) *got = std::move(g_got);
  }
  if (!answered) {
    CCritScope l(g_cs);
    if (g_conn && g_conn->fetch.id == id) g_conn->fetch.active = false;
    g_failed = asked;
    return false;
  }
  return got->ok;
}

// The event thread: waits on the socket, then takes what arrived under the
// section and posts what it means once it has left it.
void ReadEvents(Conn* c) {
  const X11Functions* x = X11Lib();
  const Time doubleClick = GetDoubleClickTime();
  for (;;) {
    pollfd p[2] = {{ConnectionNumber(c->d), POLLIN | POLLRDHUP, 0}, {c->wake[0], POLLIN, 0}};
    if (poll(p, 2, -1) < 0) continue;
    if (p[0].revents & (POLLHUP | POLLERR | POLLRDHUP | POLLNVAL)) {
      g_gone = true;  // the server is gone (the screen tells the program), or let go at a crash's end
      return;
    }
    if (p[1].revents & POLLIN) {
      char buf[64];
      ssize_t n = read(c->wake[0], buf, sizeof buf);
      for (ssize_t i = 0; i < n; ++i)
        if (buf[i] == 'q') return;
    }
    std::vector<std::function<void()>> todo;
    {
      CCritScope l(g_cs);
      if (!Usable()) return;
      while (x->XPending(c->d)) {
        XEvent e;
        x->XNextEvent(c->d, &e);
        if (ClipEvent(c, e)) continue;
        if (e.type == c->fixesEvent) {
          ++c->clipChanges;
          continue;
        }
        if (e.type == ClientMessage && e.xclient.window == c->root && e.xclient.message_type == c->manager &&
            Atom(e.xclient.data.l[1]) == c->trayAtom) {
          // A tray (again): every icon asks to be docked there.
          for (TrayIcon& icon : c->icons) RequestDock(c, icon);
          continue;
        }
        for (TrayIcon& icon : c->icons) {
          if (e.xany.window != icon.w) continue;
          if (e.type == DestroyNotify) {
            icon.w = 0;
            icon.docked = false;
            continue;
          }
          if (e.type == Expose && e.xexpose.count == 0) DrawIcon(c, icon);
          UINT msg = 0;
          if (e.type == ButtonPress && e.xbutton.button == Button1) {
            const bool twice = icon.leftSeen && e.xbutton.time - icon.lastLeft <= doubleClick;
            msg = twice ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN;
            icon.leftSeen = !twice;
            icon.lastLeft = e.xbutton.time;
          } else if (e.type == ButtonPress && e.xbutton.button == Button3) {
            msg = WM_RBUTTONDOWN;
          } else if (e.type == ButtonPress && e.xbutton.button == Button2) {
            msg = WM_MBUTTONDOWN;
          } else if (e.type == ButtonRelease && e.xbutton.button == Button1) {
            msg = WM_LBUTTONUP;
          } else if (e.type == ButtonRelease && e.xbutton.button == Button3) {
            msg = WM_RBUTTONUP;
          }
          if (msg && e.type == ButtonPress) RaiseScreen(c, e.xbutton.time);
          if (msg) {
            const HWND hwnd = icon.hwnd;
            const UINT id = icon.id, callback = icon.callback;
            todo.push_back([hwnd, id, callback, msg] { PostMessageA(hwnd, callback, id, msg); });
          }
        }
        if (e.type == KeyPress) {
          const unsigned held = e.xkey.state & (ShiftMask | ControlMask | Mod1Mask | Mod4Mask);
          for (const Grabbed& g : c->grabs)
            if (g.code == e.xkey.keycode && g.xmods == held) {
              const UINT mods = g.mods, vk = g.vk;
              todo.push_back([mods, vk] { HotKeyPressed(mods, vk); });
            }
        }
      }
    }
    for (auto& f : todo) f();
  }
}

}  // namespace

namespace {
// One change of the screen at a time, each whole (its connection closed
// before the next one is told), and the last look taken in.
CCritSection g_screenChange;
uint64_t g_lastLook GUARDED_BY(g_screenChange) = 0;
}  // namespace

void SetScreen(const std::string& display, unsigned long window, uint64_t look) {
  CCritScope change(g_screenChange);
  if (look <= g_lastLook) return;
  g_lastLook = look;
  {
    CCritScope l(g_cs);
    if (display == g_display && window == g_window) return;
    g_display = display;
    g_window = window;
    g_openFailed = false;
  }
  // The screen's DC shows what the X screen shows.
  velgdi::SetScreenPixelReader(display.empty() ? nullptr : ReadScreenPixel);
  Close();
}

bool ReadPixel(int x, int y, COLORREF* colour) {
  if (Lost()) return false;  // the section may be held by a thread Xlib stopped
  CCritScope l(g_cs);
  Conn* c = Open();
  if (!c || !c->screenWindow) return false;
  const X11Functions* f = X11Lib();
  int rx = 0, ry = 0, tx = 0, ty = 0;
  ::Window child = 0, top = 0;
  bool ok = false;
  // The screen's window shows the desktop from its top-left corner. Where
  // it is the top window, the program's own pixels are the ones it shows
  // (and the newest: the screen may not have drawn them yet).
  if (f->XTranslateCoordinates(c->d, c->screenWindow, c->root, x, y, &rx, &ry, &child) &&
      f->XTranslateCoordinates(c->d, c->root, c->root, rx, ry, &tx, &ty, &top) && top != TopLevelOf(c)) {
    const ::Screen* s = DefaultScreenOfDisplay(c->d);
    if (rx >= 0 && ry >= 0 && rx < WidthOfScreen(s) && ry < HeightOfScreen(s)) {
      if (XImage* img = f->XGetImage(c->d, c->root, rx, ry, 1, 1, AllPlanes, ZPixmap)) {
        const unsigned long p = XGetPixel(img, 0, 0);
        *colour = RGB(Channel(p, img->red_mask), Channel(p, img->green_mask), Channel(p, img->blue_mask));
        XDestroyImage(img);
        ok = true;
      }
    }
  }
  Nudge(c);
  return ok;
}

bool On() {
  if (Lost()) return false;
  CCritScope l(g_cs);
  return Open() != nullptr;
}

Grab GrabKey(UINT mods, UINT vk) {
  if (Lost()) return Grab::NoScreen;
  CCritScope l(g_cs);
  Conn* c = Open();
  if (!c) return Grab::NoScreen;
  const X11Functions* x = X11Lib();
  const KeySym sym = KeysymOf(vk);
  const KeyCode code = sym ? x->XKeysymToKeycode(c->d, sym) : 0;
  if (!code) return Grab::Taken;  // no such key on this keyboard: nothing to hold
  const unsigned xmods = XMods(mods);
  // Every state of the lock keys, so the key works with Num Lock on too; a
  // key another client holds in any of them is refused whole.
  const std::vector<unsigned> combos = LockCombinations(c);
  const bool taken = GrabRefused(c, code, xmods, combos);
  if (taken)
    for (unsigned lock : combos) x->XUngrabKey(c->d, code, xmods | lock, c->root);
  else
    c->grabs.push_back({mods, vk, code, xmods});
  x->XSync(c->d, False);
  Nudge(c);
  return taken ? Grab::Taken : Grab::Done;
}

Dock TrayShow(HWND hwnd, UINT id, UINT callback, const std::vector<uint32_t>& argb, int width, int height,
              const std::string& tipUtf8) {
  if (Lost()) return Dock::NoScreen;
  CCritScope l(g_cs);
  Conn* c = Open();
  if (!c) return Dock::NoScreen;
  auto it = std::find_if(c->icons.begin(), c->icons.end(),
                         [&](const TrayIcon& i) { return i.hwnd == hwnd && i.id == id; });
  if (it == c->icons.end()) {
    c->icons.push_back(TrayIcon{hwnd, id, callback});
    it = c->icons.end() - 1;
    it->w = MakeIconWindow(c, *it);
  }
  it->callback = callback;
  if (width > 0 && height > 0 && argb.size() == size_t(width) * height)
    it->argb = argb, it->width = width, it->height = height;
  it->tip = tipUtf8;
  SetTip(c, *it);
  if (it->docked) {
    DrawIcon(c, *it);
    return Dock::Docked;
  }
  // Kept without a tray: it docks when one appears.
  return RequestDock(c, *it) ? Dock::Docked : Dock::NoTray;
}

void Bell() {
  if (Lost()) return;
  CCritScope l(g_cs);
  if (Conn* c = Open()) {
    X11Lib()->XBell(c->d, 0);
    X11Lib()->XFlush(c->d);
  }
}

void RaiseScreen() {
  if (Lost()) return;
  CCritScope l(g_cs);
  if (Conn* c = Open()) RaiseScreen(c, CurrentTime);
}

void TrayHide(HWND hwnd, UINT id) {
  if (Lost()) return;
  CCritScope l(g_cs);
  Conn* c = g_conn;
  if (!c || !Usable()) return;
  for (auto it = c->icons.begin(); it != c->icons.end(); ++it)
    if (it->hwnd == hwnd && it->id == id) {
      X11Lib()->XDestroyWindow(c->d, it->w);
      X11Lib()->XFlush(c->d);
      c->icons.erase(it);
      return;
    }
}

bool TrayShown() {
  if (Lost()) return false;
  CCritScope l(g_cs);
  Conn* c = g_conn;
  if (!c || !Usable()) return false;
  const bool docked = std::any_of(c->icons.begin(), c->icons.end(), [](const TrayIcon& i) { return i.docked; });
  return docked && X11Lib()->XGetSelectionOwner(c->d, c->trayAtom) != 0;
}

void UngrabKey(UINT mods, UINT vk) {
  if (Lost()) return;
  CCritScope l(g_cs);
  Conn* c = g_conn;
  if (!c || !Usable()) return;
  const X11Functions* x = X11Lib();
  for (auto it = c->grabs.begin(); it != c->grabs.end(); ++it)
    if (it->mods == mods && it->vk == vk) {
      for (unsigned lock : LockCombinations(c)) x->XUngrabKey(c->d, it->code, it->xmods | lock, c->root);
      c->grabs.erase(it);
      // Free for the others once this returns (or, given up, once the
      // server runs again).
      if (RoundTrip(c)) Nudge(c);
      return;
    }
}

Clip ClipOwner(std::vector<std::string>* types, std::string* identity, std::chrono::steady_clock::time_point deadline,
               ClipLook* last) {
  types->clear();
  identity->clear();
  ::Window owner = 0;
  uint64_t connection = 0, changes = 0;
  if (Lost()) return Clip::NoScreen;
  {
    CCritScope l(g_cs);
    Conn* c = Open();
    if (!c) return Clip::NoScreen;
    connection = g_connections;
    owner = X11Lib()->XGetSelectionOwner(c->d, c->clipboard);
    CountClipChanges(c);
    changes = c->clipChanges;
    Nudge(c);
    if (!owner) return Clip::Empty;
    if (owner == c->clip) return Clip::Ours;
    if (HasFailed(c, owner)) {
      *identity = FailedMark();
      return Clip::Foreign;
    }
  }
  // Looked at already in this paste, and held as it was then.
  if (last && last->valid && last->connection == connection && last->owner == owner && last->changes == changes) {
    *types = last->types;
    *identity = last->identity;
    return Clip::Foreign;
  }
  // What it offers, and since when it holds the clipboard (a client that
  // does not say is taken as holding something new each time).
  Got got;
  std::vector<long> offered;
  if (Fetch("TARGETS", 64 * 1024, deadline, &got) && got.format == 32 && got.type == XA_ATOM) {
    offered.resize(got.bytes.size() / sizeof(long));
    memcpy(offered.data(), got.bytes.data(), offered.size() * sizeof(long));
  }
  static const char* const kKnown[] = {
      "UTF8_STRING", "text/plain;charset=utf-8", "STRING", "TEXT", "image/png", "image/bmp", "TIMESTAMP"};
  std::string when;
  {
    CCritScope l(g_cs);
    Conn* c = Open();
    if (!c) return Clip::NoScreen;
    for (const char* name : kKnown)
      if (std::find(offered.begin(), offered.end(), long(AtomOf(c, name))) != offered.end()) types->push_back(name);
    Nudge(c);
  }
  if (std::find(types->begin(), types->end(), "TIMESTAMP") != types->end() && Fetch("TIMESTAMP", 64, deadline, &got) &&
      got.format == 32 && got.bytes.size() >= sizeof(long)) {
    long t = 0;
    memcpy(&t, got.bytes.data(), sizeof t);
    when = std::to_string(t);
  } else {
    static std::atomic<uint64_t> unnamed{0};
    when = "?" + std::to_string(++unnamed);
  }
  {
    // Failed just now: nothing to paste, and the same mark as on every
    // later look until the clipboard changes hands.
    CCritScope l(g_cs);
    if (g_conn && HasFailed(g_conn, owner)) {
      types->clear();
      *identity = FailedMark();
      return Clip::Foreign;
    }
  }
  *identity = std::to_string(connection) + ":" + std::to_string(owner) + "@" + when;
  for (long a : offered) *identity += " " + std::to_string(a);
  if (last) *last = ClipLook{true, connection, owner, changes, *types, *identity};
  return Clip::Foreign;
}

bool ClipOffer(const std::vector<std::pair<std::string, std::string>>& typed) {
  if (Lost()) return false;
  CCritScope l(g_cs);
  Conn* c = Open();
  if (!c) return false;
  const X11Functions* x = X11Lib();
  c->offered.clear();
  for (auto& [type, bytes] : typed)
    c->offered.emplace_back(AtomOf(c, type), std::make_shared<const std::string>(bytes));
  // The server's time of the taking comes back as this property's change.
  c->ownedAt = 0;
  x->XChangeProperty(c->d, c->clip, c->stamp, XA_STRING, 8, PropModeAppend, nullptr, 0);
  x->XSetSelectionOwner(c->d, c->clipboard, c->clip, CurrentTime);
  c->owning = x->XGetSelectionOwner(c->d, c->clipboard) == c->clip;
  Nudge(c);
  return c->owning;
}

bool ClipFetch(const std::string& type, size_t max, std::chrono::steady_clock::time_point deadline,
               std::string* bytes) {
  Got got;
  bytes->clear();
  if (!Fetch(type, max, deadline, &got) || got.format != 8) return false;
  *bytes = std::move(got.bytes);
  return true;
}

}  // namespace xdesk
}  // namespace veluser

// Kept apart from the Windows-named test helpers: Xlib's names (Window,
// Bool, None) clash with theirs.
#include "xwindows.h"

#include <errno.h>
#include <signal.h>
#include <stddef.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

// Last: Xlib's protocol header (for the X-Resource request, which no
// library of the machine's sends) defines min and max as macros.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xlibint.h>
#include <X11/Xutil.h>
#include <X11/extensions/XResproto.h>
#include <X11/extensions/Xfixes.h>
#undef min
#undef max

namespace usertest {

namespace {

using Clock = std::chrono::steady_clock;

long MsSince(Clock::time_point t) {
  return long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
}

// A window may go between the look that found it and the next request on
// it (a window manager's frame, a program's window destroyed): the error
// that request meets is expected, and ends nothing (Xlib's own handler
// would end the test program). Errors of other connections go to the
// handler there was, which is put back once the look is over.
std::atomic<Display*> g_looking{nullptr};
std::atomic<XErrorHandler> g_prevError{nullptr};

int OnLookError(Display* d, XErrorEvent* e) {
  if (d == g_looking.load()) return 0;
  const XErrorHandler prev = g_prevError.load();
  return prev ? prev(d, e) : 0;
}

// A connection to display :N whose failed requests are ignored while it
// lives; why it could not be opened, when it could not.
class Looker {
 public:
  explicit Looker(int display) : address_(":" + std::to_string(display)) {
    d_ = XOpenDisplay(address_.c_str());
    if (!d_) {
      why_ = WhyNoConnection(display);
      return;
    }
    g_looking = d_;
    was_ = XSetErrorHandler(OnLookError);
    g_prevError = was_;
  }
  ~Looker() {
    if (!d_) return;
    XSync(d_, False);
    XSetErrorHandler(was_);
    g_looking = nullptr;
    XCloseDisplay(d_);
  }
  Looker(const Looker&) = delete;
  Looker& operator=(const Looker&) = delete;
  Display* get() const { return d_; }
  const std::string& why() const { return why_; }

  // What a client meets connecting to display :N by hand, as Xlib does:
  // its socket in the abstract namespace, then the one on disk.
  static std::string WhyNoConnection(int display) {
    std::string out = "Xlib could not open :" + std::to_string(display) + " (";
    for (int abstract = 1; abstract >= 0; --abstract) {
      sockaddr_un a{};
      a.sun_family = AF_UNIX;
      const int n =
          snprintf(a.sun_path + abstract, sizeof a.sun_path - size_t(abstract), "/tmp/.X11-unix/X%d", display);
      const socklen_t len = socklen_t(offsetof(sockaddr_un, sun_path) + size_t(abstract) + size_t(n));
      const int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      const int rc = s < 0 ? -1 : connect(s, reinterpret_cast<sockaddr*>(&a), len);
      const int err = errno;
      if (s >= 0) close(s);
      out += std::string(abstract ? "abstract socket: " : "; socket on disk: ") +
             (rc == 0 ? std::string("accepts") : strerror(err));
    }
    return out + ")";
  }

 private:
  std::string address_;
  Display* d_ = nullptr;
  XErrorHandler was_ = nullptr;
  std::string why_;
};

// A property's type (its atom's name) and bytes; false when it is not set.
bool Property(Display* d, ::Window w, Atom property, std::string* type, std::string* bytes, int* format = nullptr) {
  Atom got = 0;
  int fmt = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, w, property, 0, 1024, False, AnyPropertyType, &got, &fmt, &n, &after, &data) != Success ||
      got == 0) {
    if (data) XFree(data);
    return false;
  }
  if (type) {
    char* name = XGetAtomName(d, got);
    *type = name ? name : "atom " + std::to_string(got);
    if (name) XFree(name);
  }
  if (bytes) {
    const size_t size = fmt == 8 ? n : fmt == 16 ? n * sizeof(short) : n * sizeof(long);
    bytes->assign(reinterpret_cast<const char*>(data), data ? size : 0);
  }
  if (format) *format = fmt;
  if (data) XFree(data);
  return true;
}

// The values of a 32-bit property (empty when unset).
std::vector<long> Longs(Display* d, ::Window w, const char* name) {
  std::string type, bytes;
  int format = 0;
  if (!Property(d, w, XInternAtom(d, name, False), &type, &bytes, &format) || format != 32) return {};
  std::vector<long> v(bytes.size() / sizeof(long));
  memcpy(v.data(), bytes.data(), v.size() * sizeof(long));
  return v;
}

// Text as it can be read in a message: printable ASCII as it is, the rest
// escaped.
std::string Quoted(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      out += char(c);
    } else {
      char esc[8];
      snprintf(esc, sizeof esc, "\\x%02X", c);
      out += esc;
    }
  }
  return out + "\"";
}

// A title property as "WM_NAME STRING \"Velmora\"", or "" when unset.
std::string Title(Display* d, ::Window w, const char* name) {
  std::string type, bytes;
  if (!Property(d, w, XInternAtom(d, name, False), &type, &bytes)) return "";
  return std::string(name) + " " + type + " " + Quoted(bytes);
}

// The window named `name` at w or up to depth levels below it; 0 for none.
::Window WindowNamed(Display* d, ::Window w, const char* name, int depth) {
  char* title = nullptr;
  if (XFetchName(d, w, &title) && title) {
    bool same = strcmp(title, name) == 0;
    XFree(title);
    if (same) return w;
  }
  if (depth == 0) return 0;
  ::Window root, parent, *kids = nullptr;
  unsigned n = 0;
  if (!XQueryTree(d, w, &root, &parent, &kids, &n)) return 0;
  ::Window found = 0;
  for (unsigned i = 0; i < n && !found; ++i) found = WindowNamed(d, kids[i], name, depth - 1);
  if (kids) XFree(kids);
  return found;
}

// X-Resource's client id kinds (XRes.h, not installed): the process id.
constexpr long kPidMask = 1 << 1;

// The server's clients and the process of each (X-Resource's client ids),
// as "pid 123 (2 connections), pid 456, 1 of no known process"; "" when the
// server cannot say.
std::string ClientProcesses(Display* dpy) {  // Xlib's request macros name it so
  int opcode = 0, event = 0, error = 0;
  if (!XQueryExtension(dpy, XRES_NAME, &opcode, &event, &error)) return "";
  std::map<long, int> byPid;  // -1: no process known
  bool ok = false;
  LockDisplay(dpy);
  {
    xXResQueryClientIdsReq* req;
    GetReq(XResQueryClientIds, req);
    req->reqType = CARD8(opcode);
    req->XResReqType = X_XResQueryClientIds;
    req->numSpecs = 1;
    req->length += sz_xXResClientIdSpec >> 2;
    long spec[2] = {0, kPidMask};  // every client, its process id
    Data32(dpy, spec, sz_xXResClientIdSpec);
    xXResQueryClientIdsReply rep;
    if (_XReply(dpy, reinterpret_cast<xReply*>(&rep), 0, xFalse)) {
      const size_t size = size_t(rep.length) * 4;
      std::vector<unsigned char> body(size);
      if (size > 0) _XRead(dpy, reinterpret_cast<char*>(body.data()), long(size));
      auto card = [&](size_t at) {
        CARD32 v;
        memcpy(&v, body.data() + at, 4);
        return v;
      };
      size_t at = 0;
      ok = true;
      for (CARD32 i = 0; i < rep.numIds && at + 12 <= size; ++i) {
        const CARD32 mask = card(at + 4), length = card(at + 8);
        at += 12;
        if (length > size - at) break;
        const long pid = (mask & kPidMask) && length >= 4 ? long(card(at)) : -1;
        ++byPid[pid];
        at += (length + 3) & ~size_t(3);
      }
    }
  }
  UnlockDisplay(dpy);
  SyncHandle();
  if (!ok) return "";
  std::string out;
  for (const auto& [pid, n] : byPid) {
    if (!out.empty()) out += ", ";
    out += pid < 0 ? std::to_string(n) + " of no known process"
                   : "pid " + std::to_string(pid) + (n > 1 ? " (" + std::to_string(n) + " connections)" : "");
  }
  return out.empty() ? "none" : out;
}

const char* MapState(int state) {
  switch (state) {
    case IsUnmapped: return "unmapped";
    case IsUnviewable: return "mapped, not viewable";
    case IsViewable: return "viewable";
  }
  return "?";
}

// One window's line: its titles, class, map state, place, process and
// window manager state.
std::string WindowLine(Display* d, ::Window w) {
  std::ostringstream s;
  char id[32];
  snprintf(id, sizeof id, "0x%lx", (unsigned long)w);
  s << id;
  const std::string name = Title(d, w, "WM_NAME"), netName = Title(d, w, "_NET_WM_NAME");
  if (name.empty() && netName.empty()) s << " (no title)";
  if (!name.empty()) s << " " << name;
  if (!netName.empty()) s << (name.empty() ? " " : "; ") << netName;
  XWindowAttributes a{};
  if (!XGetWindowAttributes(d, w, &a)) return s.str() + ": gone while looked at";
  s << "; " << (a.c_class == InputOnly ? "input-only" : "input-output") << ", " << MapState(a.map_state);
  if (a.override_redirect) s << ", override-redirect";
  s << ", " << a.width << "x" << a.height << " at " << a.x << "," << a.y;
  if (const std::vector<long> pid = Longs(d, w, "_NET_WM_PID"); !pid.empty()) s << ", _NET_WM_PID " << pid[0];
  if (const std::vector<long> state = Longs(d, w, "WM_STATE"); !state.empty())
    s << ", WM_STATE " << (state[0] == NormalState ? "normal" : state[0] == IconicState ? "iconic" : "withdrawn");
  if (const std::vector<long> type = Longs(d, w, "_NET_WM_WINDOW_TYPE"); !type.empty()) {
    char* t = XGetAtomName(d, Atom(type[0]));
    s << ", " << (t ? t : "?");
    if (t) XFree(t);
  }
  return s.str();
}

struct Tree {
  std::string text;
  std::vector<std::string> ofPid;  // the lines of the process's windows, with their parents
  int lines = 0;
};

constexpr int kMaxLines = 400;

void Walk(Display* d, ::Window w, ::Window parent, int depth, pid_t pid, Tree* t) {
  if (t->lines >= kMaxLines) return;
  ++t->lines;
  const std::string line = WindowLine(d, w);
  t->text += std::string(size_t(2 + 2 * depth), ' ') + line + "\n";
  if (pid > 0) {
    const std::vector<long> p = Longs(d, w, "_NET_WM_PID");
    if (!p.empty() && p[0] == long(pid)) {
      char in[32];
      snprintf(in, sizeof in, " (child of 0x%lx)", (unsigned long)parent);
      t->ofPid.push_back(line + in);
    }
  }
  ::Window root, up, *kids = nullptr;
  unsigned n = 0;
  if (depth >= 6 || !XQueryTree(d, w, &root, &up, &kids, &n)) return;
  for (unsigned i = 0; i < n; ++i) Walk(d, kids[i], w, depth + 1, pid, t);
  if (kids) XFree(kids);
  if (t->lines == kMaxLines) {
    t->text += "  ... (more windows left out)\n";
    ++t->lines;
  }
}

// What the system says of a process: running or not, and the display its
// environment names.
std::string ProcessState(pid_t pid) {
  std::string out = "process " + std::to_string(pid) + ": ";
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line, state;
  while (std::getline(status, line))
    if (line.rfind("State:", 0) == 0) state = line.substr(6);
  if (state.empty()) return out + "not running (or reaped)";
  state.erase(0, state.find_first_not_of(" \t"));
  out += "state " + state;
  std::ifstream environ("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(environ)), std::istreambuf_iterator<char>());
  std::istringstream vars(all);
  std::string var;
  bool named = false;
  while (std::getline(vars, var, '\0'))
    if (var.rfind("DISPLAY=", 0) == 0) {
      out += ", started with " + var;
      named = true;
    }
  if (!named) out += ", started without DISPLAY";
  return out;
}

std::string Describe(Display* d, int display, pid_t pid) {
  std::ostringstream s;
  s << "display :" << display << ": " << ServerVendor(d) << " " << VendorRelease(d) << "\n";
  const std::string clients = ClientProcesses(d);
  s << "  its clients: " << (clients.empty() ? "(the server does not say)" : clients) << "\n";
  Tree t;
  Walk(d, DefaultRootWindow(d), 0, 0, pid, &t);
  s << "  its windows:\n" << t.text;
  if (pid > 0) {
    s << "  windows of process " << pid << " (_NET_WM_PID): ";
    if (t.ofPid.empty()) s << "none\n";
    s << (t.ofPid.empty() ? "" : "\n");
    for (const std::string& l : t.ofPid) s << "    " << l << "\n";
  }
  return s.str();
}

std::string DescribeProcess(pid_t pid) { return pid > 0 ? "  " + ProcessState(pid) + "\n" : ""; }

}  // namespace

std::string DescribeXDisplay(int display, pid_t pid) {
  Looker look(display);
  if (!look.get()) return look.why() + "\n" + DescribeProcess(pid);
  return Describe(look.get(), display, pid) + DescribeProcess(pid);
}

::testing::AssertionResult WaitForXWindow(int display, const char* name, int timeoutMs, pid_t pid) {
  const Clock::time_point start = Clock::now();
  const auto deadline = start + std::chrono::milliseconds(timeoutMs);
  // A server may refuse a connection for a moment (while it resets): the
  // search tries again until its time is up.
  std::unique_ptr<Looker> look;
  int connects = 0;
  for (;;) {
    ++connects;
    look = std::make_unique<Looker>(display);
    if (look->get() || Clock::now() >= deadline) break;
    std::this_thread::yield();
  }
  if (!look->get())
    return ::testing::AssertionFailure() << "no window named \"" << name
                                         << "\" found: the search never reached :" << display << " (" << connects
                                         << " tries in " << MsSince(start) << " ms); " << look->why() << "\n"
                                         << DescribeProcess(pid);
  Display* d = look->get();
  const long connectedMs = MsSince(start);
  int looks = 0;
  // A window manager, if any, puts a frame between the root and the window.
  do {
    ++looks;
    if (WindowNamed(d, DefaultRootWindow(d), name, 2)) return ::testing::AssertionSuccess();
    std::this_thread::yield();  // each look is a round trip to the server
  } while (Clock::now() < deadline);
  return ::testing::AssertionFailure() << "no window named \"" << name << "\" (a STRING WM_NAME) on :" << display
                                       << " after " << MsSince(start) << " ms (connected after " << connectedMs
                                       << " ms, " << connects << " tries; " << looks << " looks)\n"
                                       << Describe(d, display, pid) << DescribeProcess(pid);
}

::testing::AssertionResult DestroyXWindow(int display, const char* name, pid_t pid) {
  Looker look(display);
  if (!look.get())
    return ::testing::AssertionFailure() << "no window named \"" << name << "\" destroyed: " << look.why() << "\n"
                                         << DescribeProcess(pid);
  Display* d = look.get();
  const ::Window w = WindowNamed(d, DefaultRootWindow(d), name, 2);
  if (!w)
    return ::testing::AssertionFailure() << "no window named \"" << name << "\" (a STRING WM_NAME) on :" << display
                                         << " to destroy\n"
                                         << Describe(d, display, pid) << DescribeProcess(pid);
  XDestroyWindow(d, w);
  XSync(d, False);
  return ::testing::AssertionSuccess();
}

bool WaitForXCursor(int display, int x, int y, const std::function<bool(const XCursorPicture&)>& want, int timeoutMs,
                    XCursorPicture* last, const std::function<void()>& between) {
  std::string address = ":" + std::to_string(display);
  Display* d = XOpenDisplay(address.c_str());
  if (!d) return false;
  int event = 0, error = 0;
  if (!XFixesQueryExtension(d, &event, &error)) {
    XCloseDisplay(d);
    return false;
  }
  XWarpPointer(d, 0, DefaultRootWindow(d), 0, 0, 0, 0, x, y);
  XSync(d, False);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  XCursorPicture seen;
  bool found = false;
  do {
    if (XFixesCursorImage* img = XFixesGetCursorImage(d)) {
      seen.width = img->width, seen.height = img->height, seen.hotX = img->xhot, seen.hotY = img->yhot;
      // Xlib hands the pixels over as longs, one 32-bit ARGB value each.
      seen.argb.assign((size_t)img->width * img->height, 0);
      for (size_t i = 0; i < seen.argb.size(); ++i) seen.argb[i] = (uint32_t)img->pixels[i];
      XFree(img);
      found = want(seen);
    }
    if (!found && between) between();
  } while (!found && std::chrono::steady_clock::now() < deadline);
  XCloseDisplay(d);
  if (last) *last = seen;
  return found;
}

}  // namespace usertest

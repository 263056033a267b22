// Other programs' top-level windows on the X11 screen, through the window
// manager's EWMH properties: the active window, its title, state and type;
// fitted with _NET_WM_STATE (maximised off) and _NET_MOVERESIZE_WINDOW.
// Rectangles are turned between the program's desktop coordinates and the
// X screen's by where this program's own screen window lies.
#include "ShareWindows.h"

#include <unistd.h>

#include <cstring>
#include <initializer_list>
#include <vector>

#include "DebugLog.h"

// Xlib last: its macros (None, Bool, Status) would meet the names above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

thread_local int t_xerror = 0;

int NoteError(Display*, XErrorEvent* e) {
  t_xerror = e->error_code ? e->error_code : 1;
  return 0;
}

// X errors of a window that went away meanwhile are noted, not fatal.
class ErrorTrap {
 public:
  ErrorTrap(Display* d) : m_d(d) {
    XSync(d, False);
    t_xerror = 0;
    m_old = XSetErrorHandler(NoteError);
  }
  ~ErrorTrap() {
    XSync(m_d, False);
    XSetErrorHandler(m_old);
  }
  bool Failed() {
    XSync(m_d, False);
    return t_xerror != 0;
  }

 private:
  Display* m_d;
  int (*m_old)(Display*, XErrorEvent*);
};

class X11Windows : public IShareWindows {
 public:
  X11Windows(Display* d, std::unique_ptr<IShareWindows> platform) : m_d(d), m_platform(std::move(platform)) {
    m_root = DefaultRootWindow(d);
    m_active = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
    m_pid = XInternAtom(d, "_NET_WM_PID", False);
    m_name = XInternAtom(d, "_NET_WM_NAME", False);
    m_utf8 = XInternAtom(d, "UTF8_STRING", False);
    m_state = XInternAtom(d, "_NET_WM_STATE", False);
    m_hidden = XInternAtom(d, "_NET_WM_STATE_HIDDEN", False);
    m_maxV = XInternAtom(d, "_NET_WM_STATE_MAXIMIZED_VERT", False);
    m_maxH = XInternAtom(d, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
    m_type = XInternAtom(d, "_NET_WM_WINDOW_TYPE", False);
    m_typeDesktop = XInternAtom(d, "_NET_WM_WINDOW_TYPE_DESKTOP", False);
    m_moveResize = XInternAtom(d, "_NET_MOVERESIZE_WINDOW", False);
  }
  ~X11Windows() override { XCloseDisplay(m_d); }

  ShareWindowRef Foreground() override {
    std::vector<unsigned long> v = Longs(m_root, m_active, XA_WINDOW, 1);
    const Window w = v.empty() ? 0 : v[0];
    // Our own screen window in front: the platform's window in front.
    if (!w || IsOwn(w)) return m_platform->Foreground();
    return {2, w};
  }

  bool Read(ShareWindowRef w, ShareWindowInfo* pInfo) override {
    if (w.nKind != 2) return m_platform->Read(w, pInfo);
    ErrorTrap trap(m_d);
    XWindowAttributes a{};
    if (!XGetWindowAttributes(m_d, w.id, &a) || trap.Failed()) return false;
    Window child = 0;
    int x = 0, y = 0;
    XTranslateCoordinates(m_d, w.id, m_root, 0, 0, &x, &y, &child);
    if (trap.Failed()) return false;
    pInfo->strTitle = Title(w.id);
    pInfo->bVisible = a.map_state == IsViewable;
    pInfo->bMinimised = false;
    pInfo->bMaximised = false;
    bool v = false, h = false;
    for (unsigned long s : Longs(w.id, m_state, XA_ATOM, 32)) {
      pInfo->bMinimised |= s == m_hidden;
      v |= s == m_maxV;
      h |= s == m_maxH;
    }
    pInfo->bMaximised = v && h;
    pInfo->bDesktop = false;
    for (unsigned long t : Longs(w.id, m_type, XA_ATOM, 32)) pInfo->bDesktop |= t == m_typeDesktop;
    pInfo->bOwn = IsOwn(w.id);
    const POINT o = Origin();
    pInfo->rcWindow = {x - o.x, y - o.y, x - o.x + a.width, y - o.y + a.height};
    pInfo->rcNormal = pInfo->rcWindow;
    pInfo->screen = {DisplayWidth(m_d, DefaultScreen(m_d)), DisplayHeight(m_d, DefaultScreen(m_d))};
    return true;
  }

  void Fit(ShareWindowRef w, const RECT& rc) override {
    if (w.nKind != 2) {
      m_platform->Fit(w, rc);
      return;
    }
    ErrorTrap trap(m_d);
    // Maximised off (action 0: remove; source 2: a pager, acting for the user).
    Send(w.id, m_state, {0, long(m_maxV), long(m_maxH), 2, 0});
    const POINT o = Origin();
    // Gravity north-west (1), x, y, width and height given (bits 8-11), source 2.
    Send(w.id, m_moveResize,
         {1 | 0xF00 | (2 << 12), rc.left + o.x, rc.top + o.y, rc.right - rc.left, rc.bottom - rc.top});
    XFlush(m_d);
  }

  void BringToFront(ShareWindowRef w) override {
    if (w.nKind != 2) {
      m_platform->BringToFront(w);
      return;
    }
    ErrorTrap trap(m_d);
    Send(w.id, m_active, {2, CurrentTime, 0, 0, 0});
    XFlush(m_d);
  }

 private:
  void Send(Window w, Atom type, std::initializer_list<long> data) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = type;
    e.xclient.format = 32;
    int i = 0;
    for (long l : data) e.xclient.data.l[i++] = l;
    XSendEvent(m_d, m_root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  }

  std::vector<unsigned long> Longs(Window w, Atom prop, Atom type, long max) {
    std::vector<unsigned long> out;
    Atom actual = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(m_d, w, prop, 0, max, False, type, &actual, &format, &items, &after, &data) == Success &&
        data) {
      if (format == 32 && actual == type)
        out.assign(reinterpret_cast<unsigned long*>(data), reinterpret_cast<unsigned long*>(data) + items);
      XFree(data);
    }
    return out;
  }

  std::string Title(Window w) {
    std::string title;
    Atom actual = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    // At most 260 characters are read.
    if (XGetWindowProperty(m_d, w, m_name, 0, 260, False, m_utf8, &actual, &format, &items, &after, &data) == Success &&
        data) {
      if (format == 8 && actual == m_utf8) title.assign(reinterpret_cast<char*>(data), items);
      XFree(data);
    }
    if (title.empty()) {
      char* name = nullptr;
      if (XFetchName(m_d, w, &name) && name) {
        title = name;
        XFree(name);
      }
    }
    if (title.size() > 260) title.resize(260);
    return title;
  }

  bool IsOwn(Window w) {
    std::vector<unsigned long> pid = Longs(w, m_pid, XA_CARDINAL, 1);
    return !pid.empty() && pid[0] == (unsigned long)getpid();
  }

  // Where this program's screen window (its desktop's origin) lies on the
  // X screen; (0, 0) when it is not found.
  POINT Origin() {
    Window root = 0, parent = 0, *kids = nullptr;
    unsigned n = 0;
    POINT o{0, 0};
    if (!XQueryTree(m_d, m_root, &root, &parent, &kids, &n)) return o;
    bool found = false;
    for (unsigned i = n; i-- > 0 && !found;) {
      std::vector<Window> look{kids[i]};
      Window r2, p2, *sub = nullptr;
      unsigned m = 0;
      if (XQueryTree(m_d, kids[i], &r2, &p2, &sub, &m)) {
        look.insert(look.end(), sub, sub + m);
        if (sub) XFree(sub);
      }
      for (Window w : look)
        if (IsOwn(w)) {
          Window child = 0;
          int x = 0, y = 0;
          XTranslateCoordinates(m_d, w, m_root, 0, 0, &x, &y, &child);
          o = {x, y};
          found = true;
          break;
        }
    }
    if (kids) XFree(kids);
    return o;
  }

  Display* m_d;
  std::unique_ptr<IShareWindows> m_platform;
  Window m_root;
  Atom m_active, m_pid, m_name, m_utf8, m_state, m_hidden, m_maxV, m_maxH, m_type, m_typeDesktop, m_moveResize;
};

}  // namespace

std::unique_ptr<IShareWindows> CreateX11ShareWindows(std::unique_ptr<IShareWindows> platform) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    WriteLog("CDlgAppShare: the X display does not open: only own windows are fitted\n");
    return nullptr;
  }
  return std::make_unique<X11Windows>(d, std::move(platform));
}

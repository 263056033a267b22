// A window manager for tests, on the X server of DISPLAY: it frames each
// window mapped (a frame of the extents given around it, its top-left where
// the window asked to be: north-west gravity), keeps ICCCM's WM_STATE, makes
// a window an icon on WM_CHANGE_STATE and brings it back on
// _NET_ACTIVE_WINDOW or a map request, tells a window its frame before it is
// mapped (_NET_REQUEST_FRAME_EXTENTS), and publishes the work area: the
// screen less a panel's strut, where it shows the panel.
//
//   user_framing_wm --frame L,R,T,B [--panel top|bottom,H] [--late-extents MS] [--iconic icccm|ewmh]
//
// --late-extents: tells a window its frame MS milliseconds after it asked (a
// busy machine's manager).
// --iconic: keeps each new window as an icon when it is first mapped (as a
// manager does that starts windows minimised), saying so in WM_STATE
// (icccm) or in _NET_WM_STATE alone (ewmh, as a manager may say it first).
//
// Prints "ready" once it manages the screen; ends when its input ends.
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

struct Client {
  Window frame = 0;
  int width = 0, height = 0;
  bool iconic = false;
  int unmapsOurs = 0;  // unmaps of the client this manager made, still to come back as events
};

Display* d;
Window root;
long extents[4];  // left, right, top, bottom
std::map<Window, Client> clients;
bool managed = true;  // no other window manager refused us
int lateExtentsMs = 0;
std::string iconic;  // "icccm" or "ewmh": new windows kept as icons
// Windows that asked for their frame, each with the time it is told.
std::vector<std::pair<std::chrono::steady_clock::time_point, Window>> asking;

Atom A(const char* name) { return XInternAtom(d, name, False); }

int Ignore(Display*, XErrorEvent* e) {
  // Another manager holds the screen already.
  if (e->error_code == BadAccess && e->request_code == 2 /* ChangeWindowAttributes */) managed = false;
  return 0;
}

void Cardinals(Window w, const char* name, Atom type, const std::vector<long>& v) {
  XChangeProperty(d, w, A(name), type, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(v.data()),
                  int(v.size()));
}

void SetState(Window w, long state) {
  const long v[2] = {state, 0};
  XChangeProperty(d, w, A("WM_STATE"), A("WM_STATE"), 32, PropModeReplace, reinterpret_cast<const unsigned char*>(v),
                  2);
}

// What a reparenting manager tells a client it moved: its place on the root.
void TellPlace(Window w, const Client& c) {
  XWindowAttributes a{};
  if (!XGetWindowAttributes(d, c.frame, &a)) return;
  XEvent e{};
  e.xconfigure.type = ConfigureNotify;
  e.xconfigure.event = w;
  e.xconfigure.window = w;
  e.xconfigure.x = a.x + int(extents[0]);
  e.xconfigure.y = a.y + int(extents[2]);
  e.xconfigure.width = c.width;
  e.xconfigure.height = c.height;
  XSendEvent(d, w, False, StructureNotifyMask, &e);
}

void Show(Window w, Client& c) {
  c.iconic = false;
  XDeleteProperty(d, w, A("_NET_WM_STATE"));
  XMapWindow(d, w);
  XMapRaised(d, c.frame);
  SetState(w, NormalState);
}

void OnMapRequest(Window w) {
  auto it = clients.find(w);
  if (it != clients.end()) {
    Show(w, it->second);
    return;
  }
  XWindowAttributes a{};
  if (!XGetWindowAttributes(d, w, &a)) return;
  if (a.override_redirect) {
    XMapWindow(d, w);
    return;
  }
  Client c;
  c.width = a.width, c.height = a.height;
  c.frame = XCreateSimpleWindow(d, root, a.x, a.y, unsigned(a.width + extents[0] + extents[1]),
                                unsigned(a.height + extents[2] + extents[3]), 0, 0, 0x2F5F8F);
  XSelectInput(d, c.frame, SubstructureRedirectMask | SubstructureNotifyMask);
  XAddToSaveSet(d, w);
  XSetWindowBorderWidth(d, w, 0);
  XReparentWindow(d, w, c.frame, int(extents[0]), int(extents[2]));
  Cardinals(w, "_NET_FRAME_EXTENTS", XA_CARDINAL, {extents[0], extents[1], extents[2], extents[3]});
  if (!iconic.empty()) {
    // Neither the window nor its frame is mapped.
    c.iconic = true;
    clients[w] = c;
    if (iconic == "icccm")
      SetState(w, IconicState);
    else
      Cardinals(w, "_NET_WM_STATE", XA_ATOM, {long(A("_NET_WM_STATE_HIDDEN"))});
    return;
  }
  Show(w, clients[w] = c);
  TellPlace(w, c);
}

void OnConfigureRequest(const XConfigureRequestEvent& r) {
  auto it = clients.find(r.window);
  if (it == clients.end()) {
    XWindowChanges ch{r.x, r.y, r.width, r.height, r.border_width, r.above, r.detail};
    XConfigureWindow(d, r.window, unsigned(r.value_mask), &ch);
    return;
  }
  Client& c = it->second;
  if (r.value_mask & CWWidth) c.width = r.width;
  if (r.value_mask & CWHeight) c.height = r.height;
  XResizeWindow(d, r.window, unsigned(c.width), unsigned(c.height));
  XResizeWindow(d, c.frame, unsigned(c.width + extents[0] + extents[1]), unsigned(c.height + extents[2] + extents[3]));
  if (r.value_mask & (CWX | CWY)) {
    XWindowAttributes a{};
    XGetWindowAttributes(d, c.frame, &a);
    XMoveWindow(d, c.frame, (r.value_mask & CWX) ? r.x : a.x, (r.value_mask & CWY) ? r.y : a.y);
  }
  TellPlace(r.window, c);
}

void Message(const XClientMessageEvent& m) {
  if (m.message_type == A("_NET_REQUEST_FRAME_EXTENTS")) {
    asking.emplace_back(std::chrono::steady_clock::now() + std::chrono::milliseconds(lateExtentsMs), m.window);
    return;
  }
  auto it = clients.find(m.window);
  if (it == clients.end()) return;
  Client& c = it->second;
  if (m.message_type == A("WM_CHANGE_STATE") && m.data.l[0] == IconicState && !c.iconic) {
    c.iconic = true;
    ++c.unmapsOurs;
    XUnmapWindow(d, m.window);
    XUnmapWindow(d, c.frame);
    SetState(m.window, IconicState);
  } else if (m.message_type == A("_NET_ACTIVE_WINDOW")) {
    Show(m.window, c);
  }
}

void Unmapped(const XUnmapEvent& u) {
  auto it = clients.find(u.window);
  if (it == clients.end() || u.event != it->second.frame) return;
  Client& c = it->second;
  if (c.unmapsOurs > 0) {
    --c.unmapsOurs;
    return;
  }
  // The client withdrew its window.
  XUnmapWindow(d, c.frame);
  XDeleteProperty(d, u.window, A("WM_STATE"));
  c.iconic = false;
}

void Destroyed(Window w) {
  auto it = clients.find(w);
  if (it == clients.end()) return;
  XDestroyWindow(d, it->second.frame);
  clients.erase(it);
}

bool Parse(int argc, char** argv, std::string* panelEdge, int* panelHeight) {
  bool frame = false;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string opt = argv[i];
    char edge[16] = "", tail = 0;
    if (opt == "--frame")
      frame = sscanf(argv[i + 1], "%ld,%ld,%ld,%ld%c", &extents[0], &extents[1], &extents[2], &extents[3], &tail) == 4;
    else if (opt == "--panel" && sscanf(argv[i + 1], "%15[a-z],%d%c", edge, panelHeight, &tail) == 2)
      *panelEdge = edge;
    else if (opt == "--late-extents" && sscanf(argv[i + 1], "%d%c", &lateExtentsMs, &tail) == 1 && lateExtentsMs >= 0)
      continue;
    else if (opt == "--iconic" && (std::string(argv[i + 1]) == "icccm" || std::string(argv[i + 1]) == "ewmh"))
      iconic = argv[i + 1];
    else
      return false;
  }
  return frame && (panelEdge->empty() || *panelEdge == "top" || *panelEdge == "bottom");
}

}  // namespace

int main(int argc, char** argv) {
  std::string panelEdge;
  int panelHeight = 0;
  if (!Parse(argc, argv, &panelEdge, &panelHeight)) {
    fprintf(stderr, "usage: %s --frame L,R,T,B [--panel top|bottom,H] [--late-extents MS] [--iconic icccm|ewmh]\n",
            argv[0]);
    return 2;
  }
  d = XOpenDisplay(nullptr);
  if (!d) {
    printf("no display\n");
    return 1;
  }
  XSetErrorHandler(Ignore);
  root = DefaultRootWindow(d);
  XSelectInput(d, root, SubstructureRedirectMask | SubstructureNotifyMask);
  XSync(d, False);
  if (!managed) {
    printf("another window manager\n");
    return 1;
  }
  const int sw = DisplayWidth(d, DefaultScreen(d)), sh = DisplayHeight(d, DefaultScreen(d));
  long work[4] = {0, 0, sw, sh};
  if (!panelEdge.empty()) {
    // The panel: a dock along the edge, its strut keeping windows off it.
    const int y = panelEdge == "top" ? 0 : sh - panelHeight;
    XSetWindowAttributes pa{};
    pa.override_redirect = True;
    pa.background_pixel = 0x303030;
    const Window panel = XCreateWindow(d, root, 0, y, unsigned(sw), unsigned(panelHeight), 0, CopyFromParent,
                                       InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &pa);
    Cardinals(panel, "_NET_WM_WINDOW_TYPE", XA_ATOM, {long(A("_NET_WM_WINDOW_TYPE_DOCK"))});
    Cardinals(panel, "_NET_WM_STRUT", XA_CARDINAL,
              {0, 0, panelEdge == "top" ? panelHeight : 0, panelEdge == "bottom" ? panelHeight : 0});
    XMapWindow(d, panel);
    work[1] = panelEdge == "top" ? panelHeight : 0;
    work[3] = sh - panelHeight;
  }
  const Window check = XCreateSimpleWindow(d, root, -10, -10, 1, 1, 0, 0, 0);
  Cardinals(check, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, {long(check)});
  XChangeProperty(d, check, A("_NET_WM_NAME"), A("UTF8_STRING"), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>("framing"), 7);
  Cardinals(root, "_NET_SUPPORTED", XA_ATOM,
            {long(A("_NET_SUPPORTING_WM_CHECK")), long(A("_NET_WORKAREA")), long(A("_NET_FRAME_EXTENTS")),
             long(A("_NET_REQUEST_FRAME_EXTENTS")), long(A("_NET_ACTIVE_WINDOW")), long(A("_NET_WM_STRUT"))});
  Cardinals(root, "_NET_NUMBER_OF_DESKTOPS", XA_CARDINAL, {1});
  Cardinals(root, "_NET_CURRENT_DESKTOP", XA_CARDINAL, {0});
  Cardinals(root, "_NET_WORKAREA", XA_CARDINAL, {work[0], work[1], work[2], work[3]});
  Cardinals(root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, {long(check)});
  XSync(d, False);
  printf("ready\n");
  fflush(stdout);
  for (;;) {
    while (XPending(d)) {
      XEvent e;
      XNextEvent(d, &e);
      switch (e.type) {
        case MapRequest: OnMapRequest(e.xmaprequest.window); break;
        case ConfigureRequest: OnConfigureRequest(e.xconfigurerequest); break;
        case ClientMessage: Message(e.xclient); break;
        case UnmapNotify: Unmapped(e.xunmap); break;
        case DestroyNotify: Destroyed(e.xdestroywindow.window); break;
      }
    }
    // Frames whose time has come are told (a window gone meanwhile is ignored).
    int wait = -1;
    const auto now = std::chrono::steady_clock::now();
    for (auto it = asking.begin(); it != asking.end();) {
      if (it->first <= now) {
        Cardinals(it->second, "_NET_FRAME_EXTENTS", XA_CARDINAL, {extents[0], extents[1], extents[2], extents[3]});
        it = asking.erase(it);
        continue;
      }
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(it->first - now).count();
      wait = wait < 0 ? int(left) : std::min(wait, int(left));
      ++it;
    }
    // Sends what is buffered, and takes in what came meanwhile: sending
    // reads the socket too, and an event read into Xlib's queue (a window's
    // request for its frame) would wait there, unseen by poll(), for
    // whatever the server sends next.
    if (XPending(d)) continue;
    pollfd p[2] = {{ConnectionNumber(d), POLLIN, 0}, {0, POLLIN, 0}};
    if (poll(p, 2, wait) < 0) continue;
    if (p[1].revents & (POLLIN | POLLHUP)) {
      char buf[64];
      if (read(0, buf, sizeof buf) <= 0) break;
    }
  }
  XCloseDisplay(d);
  return 0;
}

// Another X client that sends random requests at a program's windows, as a
// hostile or broken client on the same desktop may: resizes of the
// program's window to sizes no program asks for, synthetic ConfigureNotify
// and other events, unmaps and maps, ClientMessages of every kind (the
// drag-and-drop protocol's among them) with random data, the CLIPBOARD and
// PRIMARY selections taken, selection events. No input (keys, clicks): what
// the program does with those is what it does for its user. Seeded: the
// same seed sends the same requests in the same order, so that a crash
// repeats.
//
//   display_random_requests DISPLAY SEED COUNT PID [--log]
//
// The program's windows are those its process names (_NET_WM_PID) and the
// windows a window manager framed them in. Sends COUNT requests (a count,
// not a time: a busy machine sends the same ones, only slower). Prints the
// number of requests sent; with --log, each request as it is sent. Ends
// with 0, 2 when the display cannot be reached, 3 when the program has no
// window.
// Errors the server gives for requests it refuses are expected and ignored.
// It asks no window to close (WM_DELETE_WINDOW): that is the user's.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

struct Client {
  Display* d = nullptr;
  Window root = 0, own = 0;
  long pid = 0;
  bool log = false;
  std::mt19937_64 rng;
  std::vector<Window> targets;  // the program's windows and their frames
  std::vector<Atom> atoms;      // names the program's libraries know, and made-up ones
  long sent = 0;

  long Cardinal(Window w, const char* name) {
    Atom type = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    long v = -1;
    if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 1, False, XA_CARDINAL, &type, &format, &n, &after,
                           &data) == Success &&
        data && format == 32 && n == 1)
      v = reinterpret_cast<long*>(data)[0];
    if (data) XFree(data);
    return v;
  }

  // The program's windows: those of its process, and every window between
  // one of them and the root (a window manager's frame).
  void FindTargets(Window w, std::vector<Window> path) {
    Window r = 0, parent = 0, *kids = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, w, &r, &parent, &kids, &n)) return;
    for (unsigned i = 0; i < n; ++i) {
      std::vector<Window> below = path;
      below.push_back(kids[i]);
      if (Cardinal(kids[i], "_NET_WM_PID") == pid)
        targets.insert(targets.end(), below.begin(), below.end());
      else if (below.size() < 4)
        FindTargets(kids[i], below);
    }
    if (kids) XFree(kids);
  }

  void Refresh() {
    targets.clear();
    FindTargets(root, {});
  }

  long Pick(long n) { return n <= 0 ? 0 : long(rng() % uint64_t(n)); }
  template <class T, size_t N>
  T OneOf(const T (&v)[N]) {
    return v[Pick(N)];
  }
  Window Target() { return targets.empty() ? root : targets[size_t(Pick(long(targets.size())))]; }
  // The program's own window, the deepest of its path.
  Window Main() { return targets.empty() ? root : targets.back(); }
  Atom AnAtom() {
    // Now and then a number no atom has.
    if (Pick(8) == 0) return Atom(0x7fff0000u + Pick(0xffff));
    return atoms[size_t(Pick(long(atoms.size())))];
  }
  // Sizes no program asks for among ordinary ones.
  int ASize() {
    static const int odd[] = {0, 1, 2, 4, 4000, 32767, 65535};
    return Pick(3) ? OneOf(odd) : int(Pick(2000));
  }
  int APlace() {
    static const int odd[] = {0, -1, -32768, 32767, 16384};
    return Pick(3) ? OneOf(odd) : int(Pick(3000)) - 1000;
  }

  void Say(const char* what, Window w, long a = 0, long b = 0, long c = 0, long e = 0) {
    if (log) printf("%ld %s 0x%lx %ld %ld %ld %ld\n", sent, what, (unsigned long)w, a, b, c, e);
  }

  void Send(Window to, XEvent& e, long mask) {
    e.xany.send_event = True;
    XSendEvent(d, to, False, mask, &e);
  }

  void OneRequest() {
    ++sent;
    const Window w = Pick(4) ? Main() : Target();
    switch (Pick(16)) {
      case 0: {  // the sizes of the report: 1x0, 1x2, 1x4000, 2x32767, and others
        struct Size {
          int width, height;
        };
        static const Size sizes[] = {{1, 0}, {1, 2}, {1, 4000}, {2, 32767}};
        const Size s = OneOf(sizes);
        const int width = Pick(2) ? s.width : ASize(), height = Pick(2) ? s.height : ASize();
        Say("resize", w, width, height);
        XResizeWindow(d, w, unsigned(width), unsigned(height));
        break;
      }
      case 1: {
        const int x = APlace(), y = APlace(), width = ASize(), height = ASize();
        Say("moveresize", w, x, y, width, height);
        XMoveResizeWindow(d, w, x, y, unsigned(width), unsigned(height));
        break;
      }
      case 2: {
        XEvent e{};
        e.xconfigure.type = ConfigureNotify;
        e.xconfigure.event = e.xconfigure.window = w;
        e.xconfigure.x = APlace(), e.xconfigure.y = APlace();
        e.xconfigure.width = ASize(), e.xconfigure.height = ASize();
        e.xconfigure.border_width = int(Pick(3));
        Say("configurenotify", w, e.xconfigure.x, e.xconfigure.y, e.xconfigure.width, e.xconfigure.height);
        Send(w, e, StructureNotifyMask);
        break;
      }
      case 3:
        Say("unmap", w);
        XUnmapWindow(d, w);
        break;
      case 4:
        Say("map", w);
        XMapWindow(d, w);
        break;
      case 5:
      case 6: {  // ClientMessages of the protocols the program's libraries speak, random data
        static const char* const types[] = {"XdndEnter",
                                            "XdndPosition",
                                            "XdndDrop",
                                            "XdndLeave",
                                            "_NET_WM_STATE",
                                            "WM_CHANGE_STATE",
                                            "WM_PROTOCOLS",
                                            "_NET_ACTIVE_WINDOW",
                                            "_XEMBED",
                                            "_NET_WM_MOVERESIZE",
                                            "_NET_SYSTEM_TRAY_OPCODE",
                                            "MANAGER"};
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = Pick(5) ? XInternAtom(d, OneOf(types), False) : AnAtom();
        e.xclient.format = Pick(6) ? 32 : (Pick(2) ? 8 : 16);
        for (long& l : e.xclient.data.l) l = Pick(2) ? long(AnAtom()) : long(rng() & 0xffffffff);
        if (e.xclient.message_type == XInternAtom(d, "WM_PROTOCOLS", False)) {
          // Never WM_DELETE_WINDOW: asking the window to close is a user's request.
          static const char* const protocols[] = {"_NET_WM_PING", "WM_TAKE_FOCUS", "_NET_WM_SYNC_REQUEST"};
          e.xclient.data.l[0] = long(XInternAtom(d, OneOf(protocols), False));
        }
        if (Pick(3) == 0) e.xclient.data.l[0] = long(own);  // a drag source that exists
        Say("clientmessage", w, long(e.xclient.message_type), e.xclient.format, e.xclient.data.l[1],
            e.xclient.data.l[2]);
        Send(w, e, Pick(2) ? NoEventMask : (SubstructureRedirectMask | SubstructureNotifyMask));
        break;
      }
      case 7: {  // to the root, as a tray or window manager announces itself
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = root;
        e.xclient.message_type = Pick(2) ? XInternAtom(d, "MANAGER", False) : AnAtom();
        e.xclient.format = 32;
        for (long& l : e.xclient.data.l) l = long(AnAtom());
        Say("rootmessage", root, long(e.xclient.message_type));
        Send(root, e, StructureNotifyMask);
        break;
      }
      case 8: {
        const char* name = Pick(2) ? "CLIPBOARD" : "PRIMARY";
        Say(name, own);
        XSetSelectionOwner(d, XInternAtom(d, name, False), Pick(4) ? own : None, CurrentTime);
        break;
      }
      case 9: {
        XEvent e{};
        e.xselectionrequest.type = SelectionRequest;
        e.xselectionrequest.owner = w;
        e.xselectionrequest.requestor = Pick(2) ? own : w;
        e.xselectionrequest.selection = AnAtom();
        e.xselectionrequest.target = AnAtom();
        e.xselectionrequest.property = Pick(3) ? AnAtom() : None;
        Say("selectionrequest", w, long(e.xselectionrequest.selection), long(e.xselectionrequest.target));
        Send(w, e, NoEventMask);
        break;
      }
      case 10: {
        XEvent e{};
        e.xselection.type = SelectionNotify;
        e.xselection.requestor = w;
        e.xselection.selection = AnAtom();
        e.xselection.target = AnAtom();
        e.xselection.property = Pick(3) ? AnAtom() : None;
        Say("selectionnotify", w, long(e.xselection.selection), long(e.xselection.target), long(e.xselection.property));
        Send(w, e, NoEventMask);
        break;
      }
      case 11: {
        XEvent e{};
        e.xselectionclear.type = SelectionClear;
        e.xselectionclear.window = w;
        e.xselectionclear.selection = AnAtom();
        Say("selectionclear", w, long(e.xselectionclear.selection));
        Send(w, e, NoEventMask);
        break;
      }
      case 12: {  // GravityNotify (24), and now and then any other core event but input, with random fields
        XEvent e{};
        for (long& l : e.xclient.data.l) l = long(rng());
        e.type = Pick(2) ? GravityNotify : int(FocusIn + Pick(GenericEvent - FocusIn));
        // Sent to the program's own window alone (a window manager takes such
        // events of its frames for the window's and may end it), and said of
        // that window (DestroyNotify .. ConfigureNotify name it twice).
        const Window to = Main();
        e.xany.window = to;
        if (e.type >= DestroyNotify && e.type <= GravityNotify) e.xdestroywindow.window = to;
        Say("event", to, e.type);
        Send(to, e, NoEventMask);
        break;
      }
      case 13: {  // properties the program's libraries read, set to random values
        static const char* const props[] = {"WM_STATE",     "_NET_WM_STATE",   "_NET_FRAME_EXTENTS",     "XdndTypeList",
                                            "_XEMBED_INFO", "WM_NORMAL_HINTS", "_NET_WM_ALLOWED_ACTIONS"};
        const char* name = OneOf(props);
        long values[8];
        for (long& v : values) v = Pick(2) ? long(AnAtom()) : long(rng() & 0xffffffff);
        const int n = int(Pick(9));
        const Window on = Pick(2) ? w : own;  // own: a drag source's list of types
        Say("property", on, long(XInternAtom(d, name, False)), n);
        XChangeProperty(d, on, XInternAtom(d, name, False), Pick(2) ? XA_ATOM : XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(values), n);
        break;
      }
      case 14: {
        XEvent e{};
        e.xexpose.type = Expose;
        e.xexpose.window = w;
        e.xexpose.x = APlace(), e.xexpose.y = APlace();
        e.xexpose.width = ASize(), e.xexpose.height = ASize();
        Say("expose", w, e.xexpose.width, e.xexpose.height);
        Send(w, e, ExposureMask);
        break;
      }
      default: {
        const int width = ASize(), height = ASize();
        Say("resizeclient", Main(), width, height);
        XResizeWindow(d, Main(), unsigned(width), unsigned(height));
        break;
      }
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    fprintf(stderr, "usage: %s DISPLAY SEED COUNT PID [--log]\n", argv[0]);
    return 1;
  }
  Client c;
  c.rng.seed(strtoull(argv[2], nullptr, 10));
  const long count = atol(argv[3]);
  c.pid = atol(argv[4]);
  c.log = argc > 5 && strcmp(argv[5], "--log") == 0;
  c.d = XOpenDisplay(argv[1]);
  if (!c.d) {
    fprintf(stderr, "cannot open the display %s\n", argv[1]);
    return 2;
  }
  XSetErrorHandler(IgnoreErrors);
  c.root = DefaultRootWindow(c.d);
  c.own = XCreateSimpleWindow(c.d, c.root, 0, 0, 1, 1, 0, 0, 0);
  static const char* const names[] = {"CLIPBOARD",
                                      "PRIMARY",
                                      "TARGETS",
                                      "UTF8_STRING",
                                      "text/uri-list",
                                      "text/plain",
                                      "TEXT",
                                      "XdndSelection",
                                      "XdndActionCopy",
                                      "XdndTypeList",
                                      "WM_STATE",
                                      "_NET_WM_STATE",
                                      "_NET_WM_STATE_HIDDEN",
                                      "MANAGER",
                                      "INCR",
                                      "TIMESTAMP",
                                      "VELMORA_SELECTION",
                                      "VELMORA_TIME",
                                      "_NET_SYSTEM_TRAY_S0",
                                      "SDL_SELECTION",
                                      "image/png",
                                      "STRING"};
  for (const char* n : names) c.atoms.push_back(XInternAtom(c.d, n, False));
  c.Refresh();
  if (c.targets.empty()) {
    fprintf(stderr, "no window of process %ld on %s\n", c.pid, argv[1]);
    return 3;
  }
  while (c.sent < count) {
    c.OneRequest();
    if (c.sent % 64 == 0) {
      // Each round trip keeps the requests within what the server takes in,
      // and finds the windows again (a frame comes and goes).
      XSync(c.d, True);
      c.Refresh();
    } else {
      XFlush(c.d);
    }
  }
  XSync(c.d, True);
  printf("%ld requests sent\n", c.sent);
  XCloseDisplay(c.d);
  return 0;
}

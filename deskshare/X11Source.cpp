// The real X11 screen: XShmGetImage into a shared segment, or plain
// XGetImage when the server refuses shared memory (another host, a server
// without MIT-SHM). The copy out of the segment, the masking of the unused
// top byte and the comparison with the last picture are one pass; the
// server's damage reports (XDamage) tell when to look, where it has them.
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <cstdlib>
#include <poll.h>
#include <set>
#include <thread>

#include "ScreenSource.h"
#include "critsec.h"

namespace deskshare {

namespace {

// Errors of the shared-memory attach are caught here instead of ending the
// program; the handler is installed only around the attach.
CStdMutex g_errorLock;  // one attach with its handler at a time
std::atomic<bool> g_xerror{false};
int CatchError(Display*, XErrorEvent*) {
  g_xerror = true;
  return 0;
}

// The library's own X connections. An error on one of them (most often a
// window listed a moment ago and gone since, as happens on any busy screen)
// is answered where the call returns; Xlib's default handler would end the
// program. Errors on the program's other connections go on to the handler
// that was there before.
CStdMutex g_ownLock;
std::set<Display*> g_own GUARDED_BY(g_ownLock);
XErrorHandler g_before GUARDED_BY(g_ownLock) = nullptr;
int OwnErrors(Display* d, XErrorEvent* e) {
  XErrorHandler before;
  {
    CMutexScope lock(g_ownLock);
    if (g_own.count(d)) return 0;
    before = g_before;
  }
  return before ? before(d, e) : 0;
}

Display* OpenOwn(const char* name) {
  Display* d = XOpenDisplay(name);
  if (!d) return nullptr;
  CMutexScope lock(g_ownLock);
  const XErrorHandler prev = XSetErrorHandler(OwnErrors);
  if (prev != OwnErrors && prev != CatchError)  // the attach's own, for a moment
    g_before = prev;
  g_own.insert(d);
  return d;
}

void CloseOwn(Display* d) {
  {
    CMutexScope lock(g_ownLock);
    g_own.erase(d);
  }
  XCloseDisplay(d);
}

// A virtual-key code as an X keysym (0: none).
KeySym KeysymOf(unsigned vk) {
  if (vk >= 'A' && vk <= 'Z') return XK_a + (vk - 'A');
  if (vk >= '0' && vk <= '9') return XK_0 + (vk - '0');
  if (vk >= 0x70 && vk <= 0x7B) return XK_F1 + (vk - 0x70);
  if (vk >= 0x60 && vk <= 0x69) return XK_KP_0 + (vk - 0x60);
  static const struct {
    unsigned vk;
    KeySym sym;
  } table[] = {{0x08, XK_BackSpace},  {0x09, XK_Tab},         {0x0D, XK_Return},    {0x10, XK_Shift_L},
               {0x11, XK_Control_L},  {0x12, XK_Alt_L},       {0x13, XK_Pause},     {0x14, XK_Caps_Lock},
               {0x1B, XK_Escape},     {0x20, XK_space},       {0x21, XK_Prior},     {0x22, XK_Next},
               {0x23, XK_End},        {0x24, XK_Home},        {0x25, XK_Left},      {0x26, XK_Up},
               {0x27, XK_Right},      {0x28, XK_Down},        {0x2D, XK_Insert},    {0x2E, XK_Delete},
               {0x5B, XK_Super_L},    {0x6A, XK_KP_Multiply}, {0x6B, XK_KP_Add},    {0x6D, XK_KP_Subtract},
               {0x6E, XK_KP_Decimal}, {0x6F, XK_KP_Divide},   {0xBA, XK_semicolon}, {0xBB, XK_equal},
               {0xBC, XK_comma},      {0xBD, XK_minus},       {0xBE, XK_period},    {0xBF, XK_slash},
               {0xC0, XK_grave},      {0xDB, XK_bracketleft}, {0xDC, XK_backslash}, {0xDD, XK_bracketright},
               {0xDE, XK_apostrophe}};
  for (const auto& t : table)
    if (t.vk == vk) return t.sym;
  return 0;
}

int Shift(unsigned long mask) {
  int s = 0;
  while (mask && !(mask & 1)) {
    mask >>= 1;
    s++;
  }
  return s;
}

// The top-level window of this process (the SDL screen's, which shows the
// virtual desktop): the child of the root whose _NET_WM_PID is ours.
Window FindOwnWindow(Display* d) {
  const Atom pidAtom = XInternAtom(d, "_NET_WM_PID", True);
  if (pidAtom == None) return 0;
  Window root, parent, *kids = nullptr;
  unsigned n = 0;
  if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &kids, &n)) return 0;
  Window found = 0;
  for (unsigned i = n; i-- > 0 && !found;) {
    XWindowAttributes a{};
    if (!XGetWindowAttributes(d, kids[i], &a) || a.map_state != IsViewable) continue;
    // A window manager's frame holds the window one level down.
    std::vector<Window> look{kids[i]};
    Window r2, p2, *sub = nullptr;
    unsigned m = 0;
    if (XQueryTree(d, kids[i], &r2, &p2, &sub, &m)) {
      look.insert(look.end(), sub, sub + m);
      if (sub) XFree(sub);
    }
    for (Window w : look) {
      Atom type;
      int format;
      unsigned long items, after;
      unsigned char* prop = nullptr;
      if (XGetWindowProperty(d, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after, &prop) ==
              Success &&
          prop) {
        if (format == 32 && items == 1 && *reinterpret_cast<unsigned long*>(prop) == unsigned(getpid())) found = w;
        XFree(prop);
      }
      if (found) break;
    }
  }
  if (kids) XFree(kids);
  return found;
}

class X11Source : public ScreenSource {
 public:
  X11Source(Display* d, bool useShm) : m_d(d), m_useShm(useShm && XShmQueryExtension(d)) {
    int error = 0;
    if (XDamageQueryExtension(d, &m_damageEvent, &error)) {
      m_damage = XDamageCreate(d, DefaultRootWindow(d), XDamageReportNonEmpty);
      XFlush(d);
    }
  }
  // Rectangles are the program's virtual-desktop coordinates, mapped to
  // where its screen window lies on the X screen at each capture.
  void FollowOwnWindow(const RECT& desktop) {
    m_follow = true;
    m_desktop = desktop;
  }
  ~X11Source() override {
    HideStopButton();
    if (m_damage) XDamageDestroy(m_d, m_damage);
    FreeShm();
    CloseOwn(m_d);
    if (m_input) CloseOwn(m_input);
  }
  // Through XTest, on a connection of its own (Grab's runs on the
  // capture thread).
  void Inject(const InputEvent& e, int x, int y) override {
    CMutexScope lock(m_inputMu);
    if (!m_input) {
      int ev, er, major, minor;
      m_input = OpenOwn(DisplayString(m_d));
      if (m_input && !XTestQueryExtension(m_input, &ev, &er, &major, &minor)) {
        CloseOwn(m_input);
        m_input = nullptr;
      }
      if (!m_input) return;
    }
    Display* d = m_input;
    if (e.kind == kKeyDown || e.kind == kKeyUp) {
      const KeySym sym = KeysymOf(e.vk);
      const KeyCode code = sym ? XKeysymToKeycode(d, sym) : 0;
      if (code) XTestFakeKeyEvent(d, code, e.kind == kKeyDown, CurrentTime);
      XFlush(d);
      return;
    }
    if (m_follow) {
      // Where the last picture was taken: what the viewer clicked on.
      // Only before the first picture does the place cost a round trip.
      const uint64_t o = m_origin;
      int ox = int32_t(uint32_t(o >> 32)), oy = int32_t(uint32_t(o) << 1) >> 1;  // y: 31 bits, signed
      if (!(o & kOriginKnown) && !Origin(d, ox, oy)) return;
      x += ox - m_desktop.left;
      y += oy - m_desktop.top;
    }
    XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
    static const unsigned buttons[] = {1, 3, 2};
    if (e.kind == kButtonDown || e.kind == kButtonUp)
      XTestFakeButtonEvent(d, buttons[e.button], e.kind == kButtonDown, CurrentTime);
    if (e.kind == kWheel && e.wheel) {
      const unsigned b = e.wheel > 0 ? 4 : 5;
      for (int n = std::max(1, std::abs(e.wheel) / 120); n > 0; --n) {
        XTestFakeButtonEvent(d, b, True, CurrentTime);
        XTestFakeButtonEvent(d, b, False, CurrentTime);
      }
    }
    XFlush(d);
  }
  // Override-redirect, 38 x 38, raised again whenever it is covered; a
  // press turns input off through onClick at once. Beside the program's
  // window when this sends that window (the one stop in sight: it covers
  // nothing of the program), else at (10, 10).
  void ShowStopButton(std::function<void()> onClick) override {
    HideStopButton();
    Display* d = OpenOwn(DisplayString(m_d));
    if (!d) return;
    int wake[2];
    if (pipe(wake) != 0) {
      CloseOwn(d);
      return;
    }
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.background_pixel = 0xEDEDED;
    a.event_mask = ButtonPressMask | ExposureMask | VisibilityChangeMask;
    POINT at{10, 10};
    if (m_follow) ProgramPlace(d, at);
    const Window w = XCreateWindow(d, DefaultRootWindow(d), at.x, at.y, 38, 38, 0, CopyFromParent, InputOutput,
                                   CopyFromParent, CWOverrideRedirect | CWBackPixel | CWEventMask, &a);
    XStoreName(d, w, "stop");
    XMapRaised(d, w);
    XSync(d, False);  // there for every client from here on
    m_stopWindow = w;
    m_stopWake = wake[1];
    m_stopThread = std::thread([d, w, r = wake[0], onClick] {
      GC gc = XCreateGC(d, w, 0, nullptr);
      bool quit = false;
      while (!quit) {
        while (XPending(d)) {
          XEvent e;
          XNextEvent(d, &e);
          if (e.type == Expose) {
            XSetForeground(d, gc, 0xBA2020);
            XFillRectangle(d, w, gc, 7, 7, 24, 24);
            XSetForeground(d, gc, 0xFAFAFA);
            XFillRectangle(d, w, gc, 14, 14, 10, 10);
          } else if (e.type == VisibilityNotify && e.xvisibility.state != VisibilityUnobscured) {
            XRaiseWindow(d, w);
          } else if (e.type == ButtonPress && onClick) {
            onClick();
          }
        }
        XFlush(d);
        pollfd p[2] = {{ConnectionNumber(d), POLLIN, 0}, {r, POLLIN, 0}};
        if (poll(p, 2, -1) < 0 && errno != EINTR) break;
        quit = (p[1].revents & (POLLIN | POLLHUP)) != 0;
      }
      XFreeGC(d, gc);
      XDestroyWindow(d, w);
      CloseOwn(d);
      close(r);
    });
  }
  void HideStopButton() override {
    if (!m_stopThread.joinable()) return;
    close(m_stopWake);  // wakes the button's thread, which ends
    m_stopThread.join();
    m_stopWindow = 0;
  }
  unsigned long StopButtonWindow() const override { return m_stopWindow; }
  const char* Name() const override { return m_useShm ? "x11-shm" : "x11"; }
  RECT Screen() override {
    if (m_follow) return m_desktop;
    XWindowAttributes a{};
    XGetWindowAttributes(m_d, DefaultRootWindow(m_d), &a);
    return RECT{0, 0, a.width, a.height};
  }
  bool Grab(const RECT& asked, std::vector<uint32_t>& px) override {
    std::vector<uint8_t> unused;
    return Capture(asked, 0, px, unused);
  }
  bool GrabChanges(const RECT& asked, int tile, std::vector<uint32_t>& px, std::vector<uint8_t>& changed) override {
    return Capture(asked, tile, px, changed);
  }
  bool ReportsChanges() const override { return m_damage != 0; }
  bool WaitForChange(DWORD ms) override {
    if (!m_damage) return false;
    if (TakeDamage()) return true;
    pollfd p{ConnectionNumber(m_d), POLLIN, 0};
    if (poll(&p, 1, int(ms)) <= 0) return false;
    return TakeDamage();
  }

 private:
  // Where the program's screen window lies on the X screen.
  // The stop button's place beside the program's window as the window
  // manager shows it (its frame included), on the X screen.
  static void ProgramPlace(Display* d, POINT& at) {
    Window top = FindOwnWindow(d);
    for (Window w = top; w;) {
      Window root, parent, *kids = nullptr;
      unsigned n = 0;
      if (!XQueryTree(d, w, &root, &parent, &kids, &n)) return;
      if (kids) XFree(kids);
      top = w;
      w = parent == root ? 0 : parent;
    }
    XWindowAttributes a{}, r{};
    if (!top || !XGetWindowAttributes(d, top, &a) || !XGetWindowAttributes(d, DefaultRootWindow(d), &r)) return;
    const int b = a.border_width;
    at = StopButtonPlace(RECT{0, 0, r.width, r.height}, RECT{a.x, a.y, a.x + a.width + 2 * b, a.y + a.height + 2 * b},
                         38);
  }

  bool Origin(Display* d, int& x, int& y) {
    Window child;
    if (!m_inputOwn || !XTranslateCoordinates(d, m_inputOwn, DefaultRootWindow(d), 0, 0, &x, &y, &child)) {
      m_inputOwn = FindOwnWindow(d);
      if (!m_inputOwn || !XTranslateCoordinates(d, m_inputOwn, DefaultRootWindow(d), 0, 0, &x, &y, &child))
        return false;
    }
    return true;
  }

  // Reads the events that came; true when a damage report was among them,
  // the damage then cleared so that the next change reports again.
  bool TakeDamage() {
    bool damaged = false;
    while (XPending(m_d)) {
      XEvent e;
      XNextEvent(m_d, &e);
      if (e.type == m_damageEvent + XDamageNotify) damaged = true;
    }
    if (damaged) XDamageSubtract(m_d, m_damage, None, None);
    return damaged;
  }

  // tile 0: no change marks.
  bool Capture(const RECT& asked, int tile, std::vector<uint32_t>& px, std::vector<uint8_t>& changed) {
    RECT rc = asked, shown = asked;
    if (m_follow && !MapToScreen(rc, shown)) return false;
    const int w = rc.right - rc.left, h = rc.bottom - rc.top;
    if (w <= 0 || h <= 0) return false;
    if (shown.left != rc.left || shown.top != rc.top || shown.right != rc.right || shown.bottom != rc.bottom)
      return CapturePart(rc, shown, px, changed);
    XImage* img = nullptr;
    bool shared = false;
    if (m_useShm && PrepareShm(w, h)) {
      if (XShmGetImage(m_d, DefaultRootWindow(m_d), m_shmImage, rc.left, rc.top, AllPlanes)) {
        img = m_shmImage;
        shared = true;
      }
    }
    if (!img)
      img = XGetImage(m_d, DefaultRootWindow(m_d), rc.left, rc.top, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
    if (!img) return false;
    if (!(tile > 0 && CopyMarking(img, w, h, tile, px, changed))) {
      changed.clear();
      Convert(img, w, h, px);
    }
    if (!shared) XDestroyImage(img);
    return true;
  }

  // The common 32-bit layout in one pass per row: each pixel masked, told
  // apart from the last picture's and stored over it. False for another
  // layout.
  static bool CopyMarking(XImage* img, int w, int h, int tile, std::vector<uint32_t>& px,
                          std::vector<uint8_t>& changed) {
    if (!(img->bits_per_pixel == 32 && img->red_mask == 0xFF0000 && img->green_mask == 0xFF00 &&
          img->blue_mask == 0xFF && img->byte_order == LSBFirst))
      return false;
    const int tilesX = (w + tile - 1) / tile, tilesY = (h + tile - 1) / tile;
    const bool fresh = px.size() != size_t(w) * h;
    px.resize(size_t(w) * h);
    changed.assign(size_t(tilesX) * tilesY, fresh ? 1 : 0);
    for (int y = 0; y < h; y++) {
      const uint32_t* s = reinterpret_cast<const uint32_t*>(img->data + size_t(y) * img->bytes_per_line);
      uint32_t* d = px.data() + size_t(y) * w;
      uint8_t* marks = changed.data() + size_t(y / tile) * tilesX;
      for (int tx = 0, x0 = 0; tx < tilesX; tx++, x0 += tile) {
        const int x1 = std::min(w, x0 + tile);
        uint32_t diff = 0;
        int x = x0;
#if defined(__SSE2__)
        // Four pixels a step: the loop is bound by memory, not by the masks.
        const __m128i mask = _mm_set1_epi32(0xFFFFFF);
        __m128i acc = _mm_setzero_si128();
        for (; x + 4 <= x1; x += 4) {
          const __m128i v = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x)), mask);
          acc = _mm_or_si128(acc, _mm_xor_si128(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + x))));
          _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), v);
        }
        diff = _mm_movemask_epi8(_mm_cmpeq_epi8(acc, _mm_setzero_si128())) != 0xFFFF;
#endif
        for (; x < x1; x++) {
          const uint32_t v = s[x] & 0xFFFFFF;
          diff |= v ^ d[x];
          d[x] = v;
        }
        marks[tx] |= diff != 0;
      }
    }
    return true;
  }

  // Part of the program's window lies off the X screen (a window manager's
  // frame pushed it over an edge): what lies on the screen is read, the rest
  // stays black, and the picture keeps the desktop's size.
  bool CapturePart(const RECT& rc, const RECT& shown, std::vector<uint32_t>& px, std::vector<uint8_t>& changed) {
    const int w = rc.right - rc.left, h = rc.bottom - rc.top;
    const int sw = shown.right - shown.left, sh = shown.bottom - shown.top;
    XImage* img =
        XGetImage(m_d, DefaultRootWindow(m_d), shown.left, shown.top, unsigned(sw), unsigned(sh), AllPlanes, ZPixmap);
    if (!img) return false;
    std::vector<uint32_t> part;
    Convert(img, sw, sh, part);
    XDestroyImage(img);
    px.assign(size_t(w) * h, 0);
    for (int y = 0; y < sh; y++)
      std::copy_n(part.data() + size_t(y) * sw, sw,
                  px.data() + size_t(y + shown.top - rc.top) * w + size_t(shown.left - rc.left));
    changed.clear();  // no marks: the coder compares with the last picture itself
    return true;
  }

  // rc, in the program's desktop coordinates, to the X screen; shown: the
  // part of it that lies on the X screen (false when none does).
  bool MapToScreen(RECT& rc, RECT& shown) {
    int x = 0, y = 0;
    Window child;
    if (!m_own || !XTranslateCoordinates(m_d, m_own, DefaultRootWindow(m_d), 0, 0, &x, &y, &child)) {
      m_own = FindOwnWindow(m_d);
      if (!m_own || !XTranslateCoordinates(m_d, m_own, DefaultRootWindow(m_d), 0, 0, &x, &y, &child)) return false;
    }
    m_origin = uint64_t(uint32_t(x)) << 32 | uint32_t(y & 0x7FFFFFFF) | kOriginKnown;
    OffsetRect(&rc, x - m_desktop.left, y - m_desktop.top);
    // Only what lies on the X screen can be read.
    XWindowAttributes a{};
    XGetWindowAttributes(m_d, DefaultRootWindow(m_d), &a);
    shown = RECT{std::max(rc.left, LONG(0)), std::max(rc.top, LONG(0)), std::min(rc.right, LONG(a.width)),
                 std::min(rc.bottom, LONG(a.height))};
    return shown.right > shown.left && shown.bottom > shown.top;
  }

  static void Convert(XImage* img, int w, int h, std::vector<uint32_t>& px) {
    px.resize(size_t(w) * h);
    if (img->bits_per_pixel == 32 && img->red_mask == 0xFF0000 && img->green_mask == 0xFF00 && img->blue_mask == 0xFF &&
        img->byte_order == LSBFirst) {
      for (int y = 0; y < h; y++) {
        const uint32_t* s = reinterpret_cast<const uint32_t*>(img->data + size_t(y) * img->bytes_per_line);
        for (int x = 0; x < w; x++) px[size_t(y) * w + x] = s[x] & 0xFFFFFF;
      }
      return;
    }
    const int rs = Shift(img->red_mask), gs = Shift(img->green_mask), bs = Shift(img->blue_mask);
    const unsigned long rm = img->red_mask >> rs, gm = img->green_mask >> gs, bm = img->blue_mask >> bs;
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
        const unsigned long p = XGetPixel(img, x, y);
        const uint32_t r = rm ? uint32_t(((p >> rs) & rm) * 255 / rm) : 0;
        const uint32_t g = gm ? uint32_t(((p >> gs) & gm) * 255 / gm) : 0;
        const uint32_t b = bm ? uint32_t(((p >> bs) & bm) * 255 / bm) : 0;
        px[size_t(y) * w + x] = r << 16 | g << 8 | b;
      }
  }

  bool PrepareShm(int w, int h) {
    if (m_shmImage && m_shmW == w && m_shmH == h) return true;
    FreeShm();
    Visual* v = DefaultVisual(m_d, DefaultScreen(m_d));
    const int depth = DefaultDepth(m_d, DefaultScreen(m_d));
    m_shmImage = XShmCreateImage(m_d, v, unsigned(depth), ZPixmap, nullptr, &m_shm, unsigned(w), unsigned(h));
    if (!m_shmImage) return Refused();
    m_shm.shmid = shmget(IPC_PRIVATE, size_t(m_shmImage->bytes_per_line) * h, IPC_CREAT | 0600);
    if (m_shm.shmid < 0) return Refused();
    m_shm.shmaddr = m_shmImage->data = static_cast<char*>(shmat(m_shm.shmid, nullptr, 0));
    if (m_shm.shmaddr == reinterpret_cast<char*>(-1)) {
      m_shm.shmaddr = nullptr;
      return Refused();
    }
    m_shm.readOnly = False;
    bool ok;
    {
      CMutexScope lock(g_errorLock);
      g_xerror = false;
      auto old = XSetErrorHandler(CatchError);
      ok = XShmAttach(m_d, &m_shm) && (XSync(m_d, False), !g_xerror);
      XSetErrorHandler(old);
    }
    // Marked for removal at once: it goes away with the last detach.
    shmctl(m_shm.shmid, IPC_RMID, nullptr);
    if (!ok) return Refused();
    m_attached = true;
    m_shmW = w;
    m_shmH = h;
    return true;
  }

  bool Refused() {
    FreeShm();
    m_useShm = false;
    return false;
  }

  void FreeShm() {
    if (m_attached) XShmDetach(m_d, &m_shm);
    m_attached = false;
    if (m_shm.shmaddr) shmdt(m_shm.shmaddr);
    if (m_shmImage) {
      m_shmImage->data = nullptr;
      XDestroyImage(m_shmImage);
    }
    m_shmImage = nullptr;
    m_shm = XShmSegmentInfo{};
    m_shm.shmid = -1;
    m_shmW = m_shmH = 0;
  }

  Display* m_d;
  bool m_useShm;
  bool m_follow = false;
  RECT m_desktop{};
  Window m_own = 0;
  CStdMutex m_inputMu;
  Display* m_input GUARDED_BY(m_inputMu) = nullptr;
  std::thread m_stopThread;
  int m_stopWake = -1;
  std::atomic<unsigned long> m_stopWindow{0};
  Window m_inputOwn = 0;
  // The own window's place at the last grab: x in the high half, y and
  // "known" in the low one (one word, so never half of an update).
  static constexpr uint64_t kOriginKnown = 0x80000000u;
  std::atomic<uint64_t> m_origin{0};
  XShmSegmentInfo m_shm{0, -1, nullptr, False};
  XImage* m_shmImage = nullptr;
  bool m_attached = false;
  int m_shmW = 0, m_shmH = 0;
  int m_damageEvent = 0;
  Damage m_damage = 0;  // 0: the server has no damage reports
};

}  // namespace

std::unique_ptr<ScreenSource> CreateX11ScreenOfDesktop(const RECT& desktop, std::string* error) {
  Display* d = OpenOwn(nullptr);
  if (!d) {
    if (error) *error = "the X display does not open";
    return nullptr;
  }
  auto src = std::make_unique<X11Source>(d, true);
  src->FollowOwnWindow(desktop);
  return src;
}

std::unique_ptr<ScreenSource> CreateX11Source(const char* display, bool useShm, std::string* error) {
  Display* d = OpenOwn(display);
  if (!d) {
    if (error) *error = "the X display does not open";
    return nullptr;
  }
  return std::make_unique<X11Source>(d, useShm);
}

}  // namespace deskshare

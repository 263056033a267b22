// Windows: the handle table, classes, creation and destruction with
// Windows' message order, styles and longs, properties, text, the window
// tree and Z-order, geometry (SetWindowPos, ShowWindow), coordinate mapping
// and hit testing, and the RECT helpers.
#include <algorithm>
#include <cstring>
#include <strings.h>

#include "user_internal.h"

namespace veluser {

std::recursive_mutex& UserLock() {
  static std::recursive_mutex m;
  return m;
}

namespace {

// Handle = slot index (low 16 bits) | generation (high bits); a stale handle
// finds a slot with another generation and is refused.
struct Slot {
  std::unique_ptr<Window> w;
  uint32_t gen = 1;
};
std::vector<Slot>& Slots() {
  static std::vector<Slot> s(1);
  return s;
}
std::vector<uint32_t>& FreeSlots() {
  static std::vector<uint32_t> f;
  return f;
}
std::map<std::string, std::unique_ptr<Class>>& Classes() {
  static std::map<std::string, std::unique_ptr<Class>> c;
  return c;
}
std::map<std::string, UINT>& Atoms() {
  static std::map<std::string, UINT> a;
  return a;
}
std::map<UINT, std::string>& AtomNames() {
  static std::map<UINT, std::string> a;
  return a;
}
int g_cascade = 0;

HWND MakeHandle(uint32_t idx, uint32_t gen) { return (HWND)(uintptr_t)(((gen & 0x7FFF) << 16) | idx); }

}  // namespace

std::string ClassKey(LPCSTR name) {
  if (!name) return std::string();
  if (IS_INTRESOURCE(name)) {
    auto it = AtomNames().find((UINT)(uintptr_t)name);
    std::string n = it != AtomNames().end() ? it->second : "#" + std::to_string((UINT)(uintptr_t)name);
    std::transform(n.begin(), n.end(), n.begin(), ::tolower);
    return n;
  }
  std::string n(name);
  std::transform(n.begin(), n.end(), n.begin(), ::tolower);
  return n;
}

UINT AtomForName(const std::string& name, bool create) {
  Guard g(UserLock());
  std::string k = name;
  std::transform(k.begin(), k.end(), k.begin(), ::tolower);
  auto it = Atoms().find(k);
  if (it != Atoms().end()) return it->second;
  if (!create) return 0;
  UINT a = 0xC000 + (UINT)Atoms().size();
  Atoms()[k] = a;
  AtomNames()[a] = name;
  return a;
}

Window* W(HWND h) {
  uintptr_t v = (uintptr_t)h;
  uint32_t idx = v & 0xFFFF, gen = (v >> 16) & 0x7FFF;
  auto& s = Slots();
  if (idx == 0 || idx >= s.size() || v >> 31 || !s[idx].w || (s[idx].gen & 0x7FFF) != gen) return nullptr;
  return s[idx].w.get();
}

HWND AddWindow(std::unique_ptr<Window> w) {
  auto& s = Slots();
  uint32_t idx;
  if (!FreeSlots().empty()) {
    idx = FreeSlots().back();
    FreeSlots().pop_back();
  } else {
    idx = (uint32_t)s.size();
    if (idx > 0xFFFF) return nullptr;
    s.emplace_back();
  }
  HWND h = MakeHandle(idx, s[idx].gen);
  w->handle = h;
  s[idx].w = std::move(w);
  return h;
}

void FreeWindow(Window* w) {
  uint32_t idx = (uintptr_t)w->handle & 0xFFFF;
  auto& s = Slots();
  s[idx].w.reset();
  s[idx].gen = (s[idx].gen + 1) & 0x7FFF;
  if (s[idx].gen == 0) s[idx].gen = 1;
  FreeSlots().insert(FreeSlots().begin(), idx);  // reuse the oldest slot last
}

void AllWindows(std::vector<Window*>& out) {
  for (auto& s : Slots())
    if (s.w && !s.w->ncdestroyed) out.push_back(s.w.get());
}

Window* Desktop() {
  static HWND desk = nullptr;
  if (Window* d = W(desk)) return d;
  static Class cls;
  cls.name = "#32769";
  cls.wc.lpfnWndProc = DefWindowProcA;
  cls.wc.hbrBackground = (HBRUSH)(COLOR_BACKGROUND + 1);
  auto w = std::make_unique<Window>();
  w->cls = &cls;
  w->proc = DefWindowProcA;
  w->style = WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
  w->wr = w->cr = VirtualScreen();
  desk = AddWindow(std::move(w));
  return W(desk);
}

bool IsTopLevel(const Window* w) { return w && w->parent && !w->parent->parent; }

Window* TopLevel(Window* w) {
  while (w && w->parent && w->parent->parent) w = w->parent;
  return w;
}

bool IsDescendant(const Window* anc, const Window* w) {
  for (; w; w = w->parent)
    if (w == anc) return true;
  return false;
}

bool Visible(const Window* w) {
  for (; w; w = w->parent)
    if (!(w->style & WS_VISIBLE)) return false;
  return true;
}

POINT ClientOrigin(const Window* w) {
  if (!w || !w->parent) return POINT{0, 0};
  POINT p = ClientOrigin(w->parent);
  return POINT{p.x + w->cr.left, p.y + w->cr.top};
}

RECT ScreenWindowRect(const Window* w) {
  if (!w->parent) return w->wr;
  POINT p = ClientOrigin(w->parent);
  RECT r = w->wr;
  OffsetRect(&r, p.x, p.y);
  return r;
}

RECT ScreenClientRect(const Window* w) {
  if (!w->parent) return w->cr;
  POINT p = ClientOrigin(w->parent);
  RECT r = w->cr;
  OffsetRect(&r, p.x, p.y);
  return r;
}

void RemoveZ(Window* w) {
  if (!w->parent) return;
  auto& c = w->parent->children;
  c.erase(std::remove(c.begin(), c.end(), w), c.end());
}

// Inserts w among its siblings; top-level windows keep topmost ones above
// the others.
void InsertZ(Window* parent, Window* w, HWND after) {
  RemoveZ(w);
  auto& c = parent->children;
  bool top_band = IsTopLevel(w) && (w->exstyle & WS_EX_TOPMOST);
  auto band_begin = c.begin(), band_end = c.end();
  if (IsTopLevel(w)) {
    auto first_normal =
        std::find_if(c.begin(), c.end(), [](Window* x) { return !(x->exstyle & WS_EX_TOPMOST); });
    if (top_band) band_end = first_normal;
    else band_begin = first_normal;
  }
  if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST) {
    c.insert(band_begin, w);
  } else if (after == HWND_BOTTOM) {
    c.insert(band_end, w);
  } else {
    Window* a = W(after);
    auto it = a ? std::find(c.begin(), c.end(), a) : c.end();
    if (it == c.end()) c.insert(band_begin, w);
    else {
      ++it;
      if (it < band_begin) it = band_begin;
      if (it > band_end) it = band_end;
      c.insert(it, w);
    }
  }
}

// Border widths of the non-client area (top includes the caption).
void NcMetrics(DWORD style, DWORD exstyle, RECT& b) {
  int e = 0;
  if (style & WS_THICKFRAME) e = GetSystemMetrics(SM_CXFRAME);
  else if ((style & WS_CAPTION) == WS_CAPTION || (style & WS_DLGFRAME) || (exstyle & WS_EX_DLGMODALFRAME))
    e = GetSystemMetrics(SM_CXDLGFRAME);
  else if (style & WS_BORDER) e = 1;
  if (exstyle & WS_EX_CLIENTEDGE) e += 2;
  if (exstyle & WS_EX_STATICEDGE) e += 1;
  b = RECT{e, e, e, e};
  if ((style & WS_CAPTION) == WS_CAPTION)
    b.top += (exstyle & WS_EX_TOOLWINDOW) ? GetSystemMetrics(SM_CYSMCAPTION) : GetSystemMetrics(SM_CYCAPTION);
}

}  // namespace veluser

using namespace veluser;

// ---- RECT helpers ------------------------------------------------------------------

BOOL WINAPI SetRect(LPRECT rc, int l, int t, int r, int b) {
  if (!rc) return FALSE;
  *rc = RECT{l, t, r, b};
  return TRUE;
}
BOOL WINAPI SetRectEmpty(LPRECT rc) { return SetRect(rc, 0, 0, 0, 0); }
BOOL WINAPI CopyRect(LPRECT dst, const RECT* src) {
  if (!dst || !src) return FALSE;
  *dst = *src;
  return TRUE;
}
BOOL WINAPI IsRectEmpty(const RECT* rc) { return !rc || rc->left >= rc->right || rc->top >= rc->bottom; }
BOOL WINAPI EqualRect(const RECT* a, const RECT* b) {
  return a && b && a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}
BOOL WINAPI PtInRect(const RECT* rc, POINT pt) {
  return rc && pt.x >= rc->left && pt.x < rc->right && pt.y >= rc->top && pt.y < rc->bottom;
}
BOOL WINAPI OffsetRect(LPRECT rc, int dx, int dy) {
  if (!rc) return FALSE;
  rc->left += dx, rc->right += dx, rc->top += dy, rc->bottom += dy;
  return TRUE;
}
BOOL WINAPI InflateRect(LPRECT rc, int dx, int dy) {
  if (!rc) return FALSE;
  rc->left -= dx, rc->right += dx, rc->top -= dy, rc->bottom += dy;
  return TRUE;
}
BOOL WINAPI IntersectRect(LPRECT dst, const RECT* a, const RECT* b) {
  if (!dst || !a || !b) return FALSE;
  if (IsRectEmpty(a) || IsRectEmpty(b) || a->left >= b->right || b->left >= a->right || a->top >= b->bottom ||
      b->top >= a->bottom) {
    SetRectEmpty(dst);
    return FALSE;
  }
  *dst = RECT{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
              std::min(a->bottom, b->bottom)};
  return TRUE;
}
BOOL WINAPI UnionRect(LPRECT dst, const RECT* a, const RECT* b) {
  if (!dst || !a || !b) return FALSE;
  if (IsRectEmpty(a)) {
    if (IsRectEmpty(b)) return SetRectEmpty(dst) && FALSE;
    *dst = *b;
    return TRUE;
  }
  if (IsRectEmpty(b)) {
    *dst = *a;
    return TRUE;
  }
  *dst = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
              std::max(a->bottom, b->bottom)};
  return TRUE;
}
BOOL WINAPI SubtractRect(LPRECT dst, const RECT* a, const RECT* b) {
  if (!dst || !a || !b) return FALSE;
  RECT i;
  *dst = *a;
  if (!IntersectRect(&i, a, b)) return !IsRectEmpty(dst);
  if (EqualRect(&i, a)) {
    SetRectEmpty(dst);
    return FALSE;
  }
  if (i.top == a->top && i.bottom == a->bottom) {
    if (i.left == a->left) dst->left = i.right;
    else if (i.right == a->right) dst->right = i.left;
  } else if (i.left == a->left && i.right == a->right) {
    if (i.top == a->top) dst->top = i.bottom;
    else if (i.bottom == a->bottom) dst->bottom = i.top;
  }
  return !IsRectEmpty(dst);
}

// ---- classes --------------------------------------------------------------------------

ATOM WINAPI RegisterClassExA(const WNDCLASSEXA* wc) {
  if (!wc || !wc->lpszClassName || !wc->lpfnWndProc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  Guard g(UserLock());
  std::string key = ClassKey(wc->lpszClassName);
  if (Classes().count(key)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  auto c = std::make_unique<Class>();
  c->name = IS_INTRESOURCE(wc->lpszClassName) ? key : std::string(wc->lpszClassName);
  c->wc = *wc;
  c->wc.lpszClassName = nullptr;
  c->wc.lpszMenuName = nullptr;
  c->extra.assign(std::max(0, wc->cbClsExtra), 0);
  c->atom = (ATOM)AtomForName(c->name, true);
  ATOM a = c->atom;
  Classes()[key] = std::move(c);
  return a;
}

ATOM WINAPI RegisterClassA(const WNDCLASSA* wc) {
  if (!wc) return 0;
  WNDCLASSEXA ex{};
  ex.cbSize = sizeof(ex);
  ex.style = wc->style;
  ex.lpfnWndProc = wc->lpfnWndProc;
  ex.cbClsExtra = wc->cbClsExtra;
  ex.cbWndExtra = wc->cbWndExtra;
  ex.hInstance = wc->hInstance;
  ex.hIcon = wc->hIcon;
  ex.hCursor = wc->hCursor;
  ex.hbrBackground = wc->hbrBackground;
  ex.lpszClassName = wc->lpszClassName;
  return RegisterClassExA(&ex);
}

static Class* FindClass(LPCSTR name) {
  auto it = Classes().find(ClassKey(name));
  return it == Classes().end() ? nullptr : it->second.get();
}

BOOL WINAPI UnregisterClassA(LPCSTR name, HINSTANCE) {
  Guard g(UserLock());
  Class* c = FindClass(name);
  if (!c) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  std::vector<Window*> all;
  AllWindows(all);
  for (Window* w : all)
    if (w->cls == c) {
      SetLastError(ERROR_CLASS_HAS_WINDOWS);
      return FALSE;
    }
  Classes().erase(ClassKey(name));
  return TRUE;
}

BOOL WINAPI GetClassInfoExA(HINSTANCE, LPCSTR name, LPWNDCLASSEXA wc) {
  Guard g(UserLock());
  Class* c = FindClass(name);
  if (!c || !wc) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  *wc = c->wc;
  wc->cbSize = sizeof(*wc);
  wc->lpszClassName = name;
  return c->atom;
}

BOOL WINAPI GetClassInfoA(HINSTANCE inst, LPCSTR name, LPWNDCLASSA wc) {
  WNDCLASSEXA ex;
  if (!wc || !GetClassInfoExA(inst, name, &ex)) return FALSE;
  wc->style = ex.style;
  wc->lpfnWndProc = ex.lpfnWndProc;
  wc->cbClsExtra = ex.cbClsExtra;
  wc->cbWndExtra = ex.cbWndExtra;
  wc->hInstance = ex.hInstance;
  wc->hIcon = ex.hIcon;
  wc->hCursor = ex.hCursor;
  wc->hbrBackground = ex.hbrBackground;
  wc->lpszMenuName = nullptr;
  wc->lpszClassName = name;
  return TRUE;
}

int WINAPI GetClassNameA(HWND hwnd, LPSTR name, int max) {
  Guard g(UserLock());
  Window* w = W(hwnd);
  if (!w || !name || max <= 0) return 0;
  int n = std::min((int)w->cls->name.size(), max - 1);
  memcpy(name, w->cls->name.data(), n);
  name[n] = 0;
  return n;
}

ULONG_PTR WINAPI GetClassLongPtrA(HWND hwnd, int index) {
  Guard g(UserLock());
  Window* w = W(hwnd);
  if (!w) return 0;
  Class* c = w->cls;
  if (index >= 0) {
    if (index + sizeof(LONG_PTR) > c->extra.size()) return 0;
    LONG_PTR v;
    memcpy(&v, &c->extra[index], sizeof(v));
    return v;
  }
  switch (index) {
    case GCL_HBRBACKGROUND: return (ULONG_PTR)c->wc.hbrBackground;
    case GCL_HCURSOR: return (ULONG_PTR)c->wc.hCursor;
    case GCL_HICON: return (ULONG_PTR)c->wc.hIcon;
    case GCL_HICONSM: return (ULONG_PTR)c->wc.hIconSm;
    case GCL_WNDPROC: return (ULONG_PTR)c->wc.lpfnWndProc;
    case GCL_STYLE: return c->wc.style;
    case GCL_CBWNDEXTRA: return c->wc.cbWndExtra;
    case GCL_CBCLSEXTRA: return c->wc.cbClsExtra;
    case GCL_HMODULE: return (ULONG_PTR)c->wc.hInstance;
    case GCW_ATOM: return c->atom;
  }
  return 0;
}

ULONG_PTR WINAPI SetClassLongPtrA(HWND hwnd, int index, LONG_PTR v) {
  Guard g(UserLock());
  Window* w = W(hwnd);
  if (!w) return 0;
  Class* c = w->cls;
  ULONG_PTR old = GetClassLongPtrA(hwnd, index);
  if (index >= 0) {
    if (index + sizeof(LONG_PTR) > c->extra.size()) return 0;
    memcpy(&c->extra[index], &v, sizeof(v));
    return old;
  }
  switch (index) {
    case GCL_HBRBACKGROUND: c->wc.hbrBackground = (HBRUSH)v; break;
    case GCL_HCURSOR: c->wc.hCursor = (HCURSOR)v; break;
    case GCL_HICON: c->wc.hIcon = (HICON)v; break;
    case GCL_HICONSM: c->wc.hIconSm = (HICON)v; break;
    case GCL_WNDPROC: c->wc.lpfnWndProc = (WNDPROC)v; break;
    case GCL_STYLE: c->wc.style = (UINT)v; break;
  }
  return old;
}
DWORD WINAPI GetClassLongA(HWND hwnd, int index) { return (DWORD)GetClassLongPtrA(hwnd, index); }
DWORD WINAPI SetClassLongA(HWND hwnd, int index, LONG v) { return (DWORD)SetClassLongPtrA(hwnd, index, v); }

// ---- creation and destruction ------------------------------------------------------------

static void ParentNotify(HWND hwnd, UINT event) {
  for (;;) {
    HWND parent;
    UINT_PTR id;
    {
      Guard g(UserLock());
      Window* w = W(hwnd);
      if (!w || !(w->style & WS_CHILD) || (w->exstyle & WS_EX_NOPARENTNOTIFY) || !w->parent || !w->parent->parent)
        return;
      parent = w->parent->handle;
      id = w->id;
    }
    Send(parent, WM_PARENTNOTIFY, MAKEWPARAM(event, id), (LPARAM)hwnd);
    hwnd = parent;
  }
}

static void MinMaxInfo(HWND hwnd, DWORD style, DWORD exstyle, MINMAXINFO& mm) {
  RECT b;
  NcMetrics(style, exstyle, b);
  RECT work = PrimaryWorkArea();
  {
    Guard g(UserLock());
    if (Window* w = W(hwnd)) {
      MONITORINFO mi{sizeof(mi)};
      if (GetMonitorInfoA(MonitorFromRect(&w->wr, MONITOR_DEFAULTTONEAREST), &mi)) work = mi.rcWork;
    }
  }
  mm.ptReserved = POINT{0, 0};
  mm.ptMaxSize = POINT{work.right - work.left + b.left + b.right, work.bottom - work.top + b.left + b.bottom};
  mm.ptMaxPosition = POINT{work.left - b.left, work.top - b.left};
  mm.ptMinTrackSize = POINT{GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
  RECT vs = VirtualScreen();
  mm.ptMaxTrackSize = POINT{vs.right - vs.left + 2 * b.left + 12, vs.bottom - vs.top + 2 * b.left + 12};
}

// WM_SIZE and WM_MOVE with the current client size and origin (parent-client
// coordinates, the screen for a top-level window).
static void SendSizeMove(HWND hwnd) {
  RECT cr;
  DWORD style;
  {
    Guard g(UserLock());
    Window* w = W(hwnd);
    if (!w) return;
    cr = w->cr;
    style = w->style;
  }
  WPARAM type = (style & WS_MINIMIZE) ? SIZE_MINIMIZED : (style & WS_MAXIMIZE) ? SIZE_MAXIMIZED : SIZE_RESTORED;
  Send(hwnd, WM_SIZE, type, MAKELPARAM(cr.right - cr.left, cr.bottom - cr.top));
  Send(hwnd, WM_MOVE, 0, MAKELPARAM(cr.left, cr.top));
}

HWND WINAPI CreateWindowExA(DWORD exstyle, LPCSTR className, LPCSTR name, DWORD style, int x, int y, int cx, int cy,
                            HWND parentH, HMENU menu, HINSTANCE inst, LPVOID param) {
  CurrentQueue();
  HWND hwnd;
  CREATESTRUCTA cs{};
  const bool message_only = parentH == HWND_MESSAGE;
  {
    Guard g(UserLock());
    Class* cls = FindClass(className);
    if (!cls) {
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    Window* desk = Desktop();
    Window* parent = desk;
    HWND owner = nullptr;
    if (message_only) {
      parentH = nullptr;
      style &= ~(WS_VISIBLE | WS_CHILD);
    }
    if (style & WS_CHILD) {
      parent = W(parentH);
      if (!parent) {
        SetLastError(ERROR_TLW_WITH_WSCHILD);
        return nullptr;
      }
    } else if (parentH) {
      Window* o = W(parentH);
      if (!o) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
      }
      owner = TopLevel(o)->handle;
    }
    if (!(style & (WS_CHILD | WS_POPUP))) style |= WS_CAPTION | WS_CLIPSIBLINGS;
    if (x == CW_USEDEFAULT) {
      if (style & WS_CHILD) x = y = 0;
      else {
        RECT work = PrimaryWorkArea();
        int step = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME);
        x = work.left + step * (g_cascade % 10);
        y = work.top + step * (g_cascade % 10);
        ++g_cascade;
      }
    }
    if (cx == CW_USEDEFAULT) {
      if (style & WS_CHILD) cx = cy = 0;
      else {
        RECT work = PrimaryWorkArea();
        cx = (work.right - work.left) * 3 / 4;
        cy = (work.bottom - work.top) * 3 / 4;
      }
    }
    cx = std::max(cx, 0);
    cy = std::max(cy, 0);
    auto w = std::make_unique<Window>();
    w->cls = cls;
    w->proc = cls->wc.lpfnWndProc;
    w->style = style & ~WS_VISIBLE;
    w->exstyle = exstyle;
    w->parent = parent;
    w->owner = owner;
    w->text = name && !IS_INTRESOURCE(name) ? name : "";
    w->id = (style & WS_CHILD) ? (UINT_PTR)menu : 0;
    w->inst = inst;
    w->extra.assign(std::max(0, cls->wc.cbWndExtra), 0);
    w->tid = GetCurrentThreadId();
    w->message_only = message_only;
    w->wr = w->cr = RECT{x, y, x + cx, y + cy};
    w->normal = w->wr;
    Window* raw = w.get();
    hwnd = AddWindow(std::move(w));
    if (!hwnd) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    // A new top-level window goes on top; a new child below its older
    // siblings, so that creation order is the Z-order (and the tab order).
    InsertZ(parent, raw, (style & WS_CHILD) ? HWND_BOTTOM : HWND_TOP);
    if (IsTopLevel(raw) && !message_only) ResizeSurface(raw);
    cs.lpCreateParams = param;
    cs.hInstance = inst;
    cs.hMenu = menu;
    cs.hwndParent = (style & WS_CHILD) ? parentH : owner;
    cs.cx = cx, cs.cy = cy, cs.x = x, cs.y = y;
    cs.style = (LONG)style;
    cs.lpszName = name;
    cs.lpszClass = className;
    cs.dwExStyle = exstyle;
  }
  auto fail = [&](bool destroy) -> HWND {
    if (destroy) DestroyWindow(hwnd);
    else {
      Guard g(UserLock());
      if (Window* w = W(hwnd)) {
        RemoveZ(w);
        w->ncdestroyed = true;
        FreeWindow(w);
      }
    }
    return nullptr;
  };
  CBT_CREATEWNDA cbt{&cs, (style & WS_CHILD) ? HWND_BOTTOM : HWND_TOP};
  if (CallHooks(WH_CBT, HCBT_CREATEWND, (WPARAM)hwnd, (LPARAM)&cbt)) return fail(false);
  if ((style & WS_THICKFRAME) || !(style & (WS_POPUP | WS_CHILD))) {
    MINMAXINFO mm;
    MinMaxInfo(hwnd, style, exstyle, mm);
    Send(hwnd, WM_GETMINMAXINFO, 0, (LPARAM)&mm);
    Guard g(UserLock());
    if (Window* w = W(hwnd)) {
      int ncx = std::max(std::min<int>(cs.cx, mm.ptMaxTrackSize.x), 0);
      int ncy = std::max(std::min<int>(cs.cy, mm.ptMaxTrackSize.y), 0);
      if (cs.cx && cs.cx < mm.ptMinTrackSize.x && (style & WS_THICKFRAME)) ncx = mm.ptMinTrackSize.x;
      if (cs.cy && cs.cy < mm.ptMinTrackSize.y && (style & WS_THICKFRAME)) ncy = mm.ptMinTrackSize.y;
      cs.cx = ncx, cs.cy = ncy;
      w->wr = w->cr = RECT{cs.x, cs.y, cs.x + cs.cx, cs.y + cs.cy};
      w->normal = w->wr;
      if (IsTopLevel(w)) ResizeSurface(w);
    }
  }
  if (!Send(hwnd, WM_NCCREATE, 0, (LPARAM)&cs)) {
    Send(hwnd, WM_NCDESTROY, 0, 0);
    return fail(false);
  }
  {
    RECT r;
    {
      Guard g(UserLock());
      Window* w = W(hwnd);
      if (!w) return nullptr;
      r = w->wr;
    }
    Send(hwnd, WM_NCCALCSIZE, FALSE, (LPARAM)&r);
    Guard g(UserLock());
    Window* w = W(hwnd);
    if (!w) return nullptr;
    w->cr = r;
  }
  if (Send(hwnd, WM_CREATE, 0, (LPARAM)&cs) == -1) return fail(true);
  if (!IsWindow(hwnd)) return nullptr;
  bool overlapped = !(style & (WS_CHILD | WS_POPUP)) && !message_only;
  if (overlapped && !(style & WS_VISIBLE)) {
    Guard g(UserLock());
    if (Window* w = W(hwnd)) w->need_size = true;
  } else {
    SendSizeMove(hwnd);
  }
  ParentNotify(hwnd, WM_CREATE);
  if (!IsWindow(hwnd)) return nullptr;
  if ((style & (WS_VISIBLE | WS_CHILD)) == (WS_VISIBLE | WS_CHILD) && !IsWindowVisible(cs.hwndParent)) {
    // A visible child of a hidden parent is only marked visible: it shows with its parent.
    Send(hwnd, WM_SHOWWINDOW, TRUE, 0);
    Guard g(UserLock());
    if (Window* w = W(hwnd)) w->style |= WS_VISIBLE;
  } else if (style & WS_VISIBLE) {
    int cmd = (style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED : (style & WS_MINIMIZE) ? SW_SHOWMINIMIZED : SW_SHOW;
    if (style & WS_CHILD) cmd = SW_SHOW;
    ShowWindow(hwnd, cmd);
  }
  return IsWindow(hwnd) ? hwnd : nullptr;
}

static void SendDestroy(HWND hwnd) {
  Send(hwnd, WM_DESTROY, 0, 0);
  std::vector<HWND> kids;
  {
    Guard g(UserLock());
    Window* w = W(hwnd);
    if (!w) return;
    for (Window* c : w->children) kids.push_back(c->handle);
  }
  for (HWND c : kids) SendDestroy(c);
}

static void FinalDestroy(HWND hwnd) {
  std::vector<HWND> kids;
  {
    Guard g(UserLock());
    Window* w = W(hwnd);
    if (!w) return;
    for (Window* c : w->children) kids.push_back(c->handle);
  }
  for (HWND c : kids) FinalDestroy(c);
  Send(hwnd, WM_NCDESTROY, 0, 0);
  KillWindowTimers(hwnd);
  PurgeMessages(hwnd);
  Guard g(UserLock());
  Window* w = W(hwnd);
  if (!w) return;
  WindowGone(w);
  DropDCs(w);
  RemoveZ(w);
  w->ncdestroyed = true;
  if (w->wrgn_handle) DeleteObject(w->wrgn_handle);
  FreeWindow(w);
  MarkDirty();
}

BOOL WINAPI DestroyWindow(HWND hwnd) {
  bool child, visible;
  {
    Guard g(UserLock());
    Window* w = W(hwnd);
    if (!w || !w->parent) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    if (w->tid != GetCurrentThreadId()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    if (w->destroying) return TRUE;
    child = (w->style & WS_CHILD) != 0;
    visible = (w->style & WS_VISIBLE) != 0;
  }
  if (CallHooks(WH_CBT, HCBT_DESTROYWND, (WPARAM)hwnd, 0)) return FALSE;
  {
    Guard g(UserLock());
    Window* w = W(hwnd);
    if (!w) return TRUE;
    w->destroying = true;
  }
  if (child) ParentNotify(hwnd, WM_DESTROY);
  if (visible) {
    if (child) ShowWindow(hwnd, SW_HIDE);
    else SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
  }
  if (!IsWindow(hwnd)) return TRUE;
  // Owned windows go first.
  std::vector<HWND> owned;
  {
    Guard g(UserLock());
    for (Window* c : Desktop()->children)
      if (c->owner == hwnd) owned.push_back(c->handle);
  }
  for (HWND o : owned) DestroyWindow(o);
  if (GetActiveWindow() == hwnd) ActivateOther(hwnd);
  SendDestroy(hwnd);
  FinalDestroy(hwnd);
  return TRUE;
}

BOOL WINAPI IsWindow(HWND hwnd) {
  Guard g(UserLock());
  Window* w = W(hwnd);
  return w && !w->ncdestroyed;
}
BOOL WINAPI IsWindowVisible(HWND hwnd) {
  Guard g(UserLock());
  Window* w = W(hwnd);
  return w && Visible(w);
}
BOOL WINAPI IsWindowEnabled(HWND hwnd) {
  Guard g(UserLock());
  Window* w = W(hwnd);
  return w && !(w->style & WS_DISABLED);
}
BOOL WINAPI IsChild(HWND parent, HWND hwnd) {
  Guard g(UserLock());
  Window* p = W(parent);
  Window* w = W(hwnd);
  if (!p || !w) return FALSE;
  for (; w && (w->style & WS_CHILD); w = w->parent)
    if (w->parent == p) return TRUE;
  return FALSE;
}
BOOL WINAPI IsIconic(HWND hwnd) { return (GetWindowLongA(hwnd, GWL_STYLE) & WS_MINIMIZE) != 0; }
BOOL WINAPI IsZoomed(HWND hwnd) { return (GetWindowLongA(hwnd, GWL_STYLE) & WS_MAXIMIZE) != 0; }

HWND WINAPI GetDesktopWindow() {
  Guard g(UserLock());
  return Desktop()->handle;
}

HWND WINAPI GetParent(HWND hwnd) {
  Guard g(UserLock());
  Window* w = W(hwnd);
  if (!w) return nullptr;
  if (w->style & WS_CHILD) return w->parent ? w->parent->handle : nullptr;
  if (w->style & WS_POPUP) return w->owner;
  return nullptr;
}

HWND WINAPI GetAncestor(HWND hwnd, UINT flags) {
  Guard g(UserLock());
  Window* w = W(hwnd);
  if (!w || !w->parent) return nullptr;
  switch (flags) {
    case GA_PARENT: return w->parent->handle;
    case GA_ROOT: return TopLevel(w)->handle;
    case GA_ROOTOWNER: {
      Window* t = TopLevel(w);
      while (t->owner && W(t->owner)) t = W(t->owner);
      return t->handle;
    }
  }
  return nullptr;
}

HWND WINAPI SetParent(HWND child, HWND newParent) {
  HWND old;
  bool visible;
  {
    Guard g(UserLock());
    Window* w = W(child);
    Window* p = newParent ? W(newParent) : Desktop();
    if (!w || !p || IsDescendant(w, p)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    old = w->parent->handle;
    visible = (w->style & WS_VISIBLE) != 0;
  }
  if (visible) ShowWindow(child, SW_HIDE);
  {
    Guard g(UserLock());
    Window* w = W(child);
    Window* p = newParent ? W(newParent) : Desktop();
    if (!w || !p) return nullptr;
    DropDCs(w);
    RemoveZ(w);
    w->parent = p;
    InsertZ(p, w, HWND_TOP);
    if (IsTopLevel(w)) ResizeSurface(w);
    else {
      w->px.clear();
      w->px.shrink_to_fit();
      w->sw = w->sh = 0;
    }
  }
  if (visible) ShowWindow(child, SW_SHOW);
  return old;
}

HWND WINAPI GetWindow(HWND hwnd, UINT cmd) {
  Guard g(UserLock());
  Window* w = W(hwnd);
  if (!w) return nullptr;
  auto siblings = [&]() -> std::vector<Window*>* { return w->parent ? &w->parent->children : nullptr; };
  switch (cmd) {
    case GW_CHILD: return w->children.empty() ? nullptr : w->children.front()->handle;
    case GW_OWNER: return w->owner;
    case GW_HWNDFIRST: {
      auto* s = siblings();
      return s && !s->empty() ? s->front()->handle : nullptr;
    }
    case GW_HWNDLAST: {
      auto* s = siblings();
      return s && !s->empty() ? s->back()->handle : nullptr;
    }
    case GW_HWNDNEXT:
    case GW_HWNDPREV: {
      auto* s = siblings();
      if (!s) return nullptr;
      auto it = std::find(s->begin(), s->end(), w);
      if (it == s->end()) return nullptr;
      if (cmd == GW_HWNDNEXT) return ++it == s->end() ? nullptr : (*it)->handle;
      return it == s->begin() ? nullptr : (*--it)->handle;
    }
    case GW_ENABLEDPOPUP:
      for (Window* c : Desktop()->children)
        if (c->owner == hwnd && (c->style & WS_VISIBLE) && !(c->style & WS_DISABLED)) return c->handle;
      return nullptr;
  }
  return nullptr;
}

HWND WINAPI GetTopWindow(HWND hwnd) {
  if (!hwnd) return GetWindow(GetDesktopWindow(), GW_CHILD);
  return GetWindow(hwnd, GW_CHILD);
}

HWND WINAPI GetDlgItem(HWND dlg, int id) {
  Guard g(UserLock());
  Window* w = W(dlg);
  if (!w) return nullptr;
  for (Window* c : w->children)
    if ((int)c->id == id) return c->handle;
  return nullptr;
}

int WINAPI GetDlgCtrlID(HWND hwnd) {
  Guard g(UserLock());
  Window* w = W(hwnd);
  return w ? (int)w->id : 0;
}

HWND WINAPI FindWindowExA(HWND parent, HWND after, LPCSTR className, LPCSTR name) {
  Guard g(UserLock());
  Window* p = parent ? W(parent) : Desktop();
  if (!p) return nullptr;
  bool started = after == nullptr;
  std::string ck = className ? ClassKey(className) : std::string();
  for (Window* c : p->children) {
    if (!started) {
      started = c->handle == after;
      continue;
    }
    if (c->message_only) continue;
    if (className && ClassKey(c->cls->name.c_str()) != ck) continue;
    if (name && c->text != name) continue;
    return c->handle;
  }
  return nullptr;
}

HWND WINAPI FindWindowA(LPCSTR className, LPCSTR name) { return FindWindowExA(nullptr, nullptr, className, name); }

static void Collect(Window* w, std::vector<HWND>& out, bool deep) {
  for (Window* c : w->children) {
    out.push_back(c->handle);
    if (deep) Collect(c, out, deep);
  }
}

BOOL WINAPI EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam) {
  std::vector<HWND> list;
  {
    Guard g(UserLock());
    Window* p = parent ? W(parent) : Desktop();
    if (!p) return FALSE;
    Collect(p, list, true);
  }
  for (HWND h : list)
    if (IsWindow(h) && !proc(h, lParam)) return FALSE;
  return TRUE;
}

BOOL WINAPI EnumWindows(WNDENUMPROC proc, LPARAM lParam) {
  std::vector<HWND> list;
  {
    Guard g(UserLock());
    for (Window* c : Desktop()->children)
      if (!c->message_only) list.push_back(c->handle);
  }
  for (HWND h : list)
    if (IsWindow(h) && !proc(h, lParam)) return FALSE;
  return TRUE;
}

BOOL WINAPI EnumThreadWindows(DWORD tid, WNDENUMPROC proc, LPARAM lParam) {
  std::vector<HWND> list;
  {
    Guard g(UserLock());
    for (Window* c : Desktop()->children)
      if (c->tid == tid && !c->message_only) list.push_back(c->handle);
  }
  for (HWND h : list)
    if (IsWindow(h) && !proc(h, lParam)) return FALSE;
  return TRUE;
}

DWORD WINAPI GetWindowThreadProcessId(HWND hwnd, LPDWORD pid) {
  Guard g(UserLock());
  Window* w = W(hwnd);
  if (!w) return 0;
  if (pid) *pid = GetCurrentProcessId();
  return w->tid;
}

// ---- text, longs, properties ------------------------------------------------------

int WINAPI GetWindowTextA(HWND hwnd, LPSTR text, int max) {
  if (!text || max <= 0) return 0;
  text[0] = 0;
  DWORD tid;
  {
    Guard g(UserLock());
    Window* w = W(hwnd);
    if (!w) return 0;
    tid = w->tid;
  }
  if (tid == GetCurrentThreadId()) return (int)Send(hwnd, WM_GETTEXT, max, (LPARAM)text);
  // Another thread's window: its stored text, without a message (as Windows does).
  Guard g(UserLock());
  Window* w = W(hwnd);
  if (!w) return 0;
  int n = std::min((int)w->text.size(), max - 1);
  memcpy(text, w->text.data(), n);
  text[n] = 0;
  return n;
}

int WINAPI GetWindowTextLengthA(HWND hwnd) {
  if (!IsWindow(hwnd)) return 0;
  return (int)Send(hwnd, WM_GETTEXTLENGTH, 0, 0);
}

BOOL WINAPI SetWindowTextA(HWND hwnd, LPCSTR text) {
  if (!IsWindow(hwnd)) return FALSE;
  return (BOOL)Send(hwnd, WM_SETTEXT, 0, (LPARAM)text);
}

LONG_PTR WINAPI GetWindowLongPtrA(HWND hwnd, int index) {
  Guard g(UserLock());
  Window* w = W(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (index >= 0) {
    if ((size_t)index + sizeof(LONG) > w->extra.size()) {
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
    }
    if ((size_t)index + sizeof(LONG_PTR) <= w->extra.size()) {
      LONG_PTR v;
      memcpy(&v, &w->extra[index], sizeof(v));
      return v;
    }
    LONG v;
    memcpy(&v, &w->extra[index], sizeof(v));
    return v;
  }
  switch (index) {
    case GWL_WNDPROC: return (LONG_PTR)w->proc;
    case GWL_HINSTANCE: return (LONG_PTR)w->inst;
    case GWL_HWNDPARENT: return (LONG_PTR)((w->style & WS_CHILD) ? w->parent->handle : w->owner);
    case GWL_STYLE: return (LONG)w->style;
    case GWL_EXSTYLE: return (LONG)w->exstyle;
    case GWL_USERDATA: return w->userdata;
    case GWL_ID: return (LONG_PTR)w->id;
  }
  SetLastError(ERROR_INVALID_INDEX);
  return 0;
}

LONG_PTR WINAPI SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR v) {
  if (index == GWL_STYLE || index == GWL_EXSTYLE) {
    STYLESTRUCT ss;
    {
      Guard g(UserLock());
      Window* w = W(hwnd);
      if (!w) return 0;
      ss.styleOld = index == GWL_STYLE ? w->style : w->exstyle;
      ss.styleNew = (DWORD)v;
      // WS_VISIBLE is kept in step with the window's state by ShowWindow only.
      if (index == GWL_STYLE) ss.styleNew = (ss.styleNew & ~WS_VISIBLE) | (w->style & WS_VISIBLE);
    }
    Send(hwnd, WM_STYLECHANGING, index, (LPARAM)&ss);
    {
      Guard g(UserLock());
      Window* w = W(hwnd);
      if (!w) return 0;
      if (index == GWL_STYLE) w->style = (ss.styleNew & ~WS_VISIBLE) | (w->style & WS_VISIBLE);
      else {
        if (!(ss.styleNew & WS_EX_LAYERED)) w->layered_set = false;
        w->exstyle = ss.styleNew;
        if (IsTopLevel(w)) InsertZ(w->parent, w, HWND_TOP);
      }
      MarkDirty();
    }
    Send(hwnd, WM_STYLECHANGED, index, (LPARAM)&ss);
    return (LONG)ss.styleOld;
  }
  Guard g(UserLock());
  Window* w = W(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  LONG_PTR old = GetWindowLongPtrA(hwnd, index);
  if (index >= 0) {
    if ((size_t)index + sizeof(LONG_PTR) <= w->extra.size()) memcpy(&w->extra[index], &v, sizeof(v));
    else if ((size_t)index + sizeof(LONG) <= w->extra.size()) {
      LONG l = (LONG)v;
      memcpy(&w->extra[index], &l, sizeof(l));
    } else {
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
    }
    return old;
  }
  switch (index) {
    case GWL_WNDPROC: w->proc = (WNDPROC)v; break;
    case GWL_HINSTANCE: w->inst = (HINSTANCE)v; break;
    case GWL_USERDATA: w->userdata = v; break;
    case GWL_ID: w->id = (UINT_PTR)v; break;
    case GWL_HWNDPARENT:
      if (!(w->style & WS_CHILD)) w->owner = (HWND)v;
      break;
    default: SetLastError(ERROR_INVALID_INDEX); return 0;
  }
  return old;
}

LONG WINAPI GetWindowLongA(HWND hwnd, int index) {
  if (index >= 0) {
    Guard g(UserLock());
    Window* w = W(hwnd);
    if (!w || (size_t)index + sizeof(LONG) > w->extra.size()) return 0;
    LONG v;
    memcpy(&v, &w->extra[index], sizeof(v));
    return v;
  }
  return (LONG)GetWindowLongPtrA(hwnd, index);
}
LONG WINAPI SetWindowLongA(HWND hwnd, int index, LONG v) {
  if (index >= 0) {
    Guard g(UserLock());
    Window* w = W(hwnd);
    if (!w || (size_t)index + sizeof(LONG) > w->extra.size()) return 0;
    LONG old;
    memcpy(&old, &w->extra[index], sizeof(old));
    memcpy(&w->extra[index], &v, sizeof(v));
    return old;
  }
  return (LONG)SetWindowLongPtrA(hwnd, index, index == GWL_WNDPROC || index == GWL_USERDATA ? (LONG_PTR)v : v);
}
WORD WINAPI GetWindowWord(HWND hwnd, int index) {
  Guard g(UserLock());
  Window* w = W(hwnd);
  if (!w || index < 0 || (size_t)index + 2 > w->extra.size()) return 0;
  WORD v;
  memcpy(&v, &w->extra[index], 2);
  return v;
}

static std::string PropKey(LPCSTR name) {
  if (IS_INTRESOURCE(name)) return "#" + std::to_string((UINT)(uintptr_t)name);
  std::string k(name);
  std::transform(k.begin(), k.end(), k.begin(), ::tolower);
  return k;
}

BOOL WINAPI SetPropA(HWND hwnd, LPCSTR name, HANDLE data) {
  Guard g(UserLock());
  Window* w = W(hwnd);
  if (!w || !name) return FALSE;
  std::string k = PropKey(name);
  for (auto& p : w->props)
    if (p.first == k) {
      p.second = data;
      return TRUE;
    }
  w->props.emplace_back(k, data);
  return TRUE;
}

HANDLE WINAPI GetPropA(HWND hwnd, LPCSTR name) {
  Guard g(UserLock());
  Window* w = W(hwnd);
  if (!w || !name) return nullptr;
  std::string k = PropKey(name);
  for (auto& p : w->props)
    if (p.first == k) return p.second;
  return nullptr;
}

HANDLE WINAPI RemovePropA(HWND hwnd, LPCSTR name) {
  Guard g(UserLock());
  Window* w = W(hwnd);
  if (!w || !name) return nullptr;
  std::string k = PropKey(name);
  for (auto it = w->props.begin(); it != w->props.end(); ++it)
    if (it->first == k) {
      HANDLE h = it->second;
      w->props.erase(it);
      return h;
    }
  return nullptr;
}

int WINAPI EnumPropsA(HWND hwnd, PROPENUMPROC proc) {
  std::vector<std::pair<std::string, HANDLE>> props;
  {
    Guard g(UserLock());
    Window* w = W(hwnd);
    if (!w) return -1;
    props = w->props;
  }
  int r = -1;
  for (auto& p : props) {
    r = proc(hwnd, p.first.c_str(), p.second);
    if (!r) break;
  }
  return r;
}

// ---- geometry ----------------------------------------------------------------------------

BOOL WINAPI GetWindowRect(HWND hwnd, LPRECT rc) {
  Guard g(UserLock());
  Window* w = W(hwnd);
  if (!w || !rc) return FALSE;
  *rc = ScreenWindowRect(w);
  return TRUE;
}

BOOL WINAPI GetClientRect(HWND hwnd, LPRECT rc) {
  Guard g(UserLock());
  Window* w = W(hwnd);
  if (!w || !rc) return FALSE;
  *rc = RECT{0, 0, w->cr.right - w->cr.left, w->cr.bottom - w->cr.top};
  return TRUE;
}

BOOL WINAPI AdjustWindowRectEx(LPRECT rc, DWORD style, BOOL menu, DWORD exstyle) {
  if (!rc) return FALSE;
  if (!(style & (WS_CHILD | WS_POPUP))) style |= WS_CAPTION;
  RECT b;
  NcMetrics(style, exstyle, b);
  rc->left -= b.left, rc->top -= b.top, rc->right += b.right, rc->bottom += b.bottom;
  if (menu) rc->top -= GetSystemMetrics(SM_CYMENU);
  return TRUE;
}
BOOL WINAPI AdjustWindowRect(LPRECT rc, DWORD style, BOOL menu) { return AdjustWindowRectEx(rc, style, menu, 0); }

BOOL WINAPI ClientToScreen(HWND hwnd, LPPOINT pt) {
  Guard g(UserLock());
  Window* w = W(hwnd);
  if (!w || !pt) return FALSE;
  POINT o = ClientOrigin(w);
  pt->x += o.x, pt->y += o.y;
  return TRUE;
}

BOOL WINAPI ScreenToClient(HWND hwnd, LPPOINT pt) {
  Guard g(UserLock());
  Window* w = W(hwnd);
  if (!w || !pt) return FALSE;
  POINT o = ClientOrigin(w);
  pt->x -= o.x, pt->y -= o.y;
  return TRUE;
}

int WINAPI MapWindowPoints(HWND from, HWND to, LPPOINT pts, UINT count) {
  Guard g(UserLock());
  Window* a = from ? W(from) : Desktop();
  Window* b = to ? W(to) : Desktop();
  if (!a || !b) return 0;
  POINT oa = ClientOrigin(a), ob = ClientOrigin(b);
  int dx = oa.x - ob.x, dy = oa.y - ob.y;
  for (UINT i = 0; i < count; ++i) pts[i].x += dx, pts[i].y += dy;
  return MAKELONG(dx, dy);
}

BOOL WINAPI MoveWindow(HWND hwnd, int x, int y, int cx, int cy, BOOL repaint) {
  return SetWindowPos(hwnd, nullptr, x, y, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL WINAPI BringWindowToTop(HWND hwnd) { return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }

BOOL WINAPI SetWindowPos(HWND hwnd, HWND after, int x, int y, int cx, int cy, UINT flags) {
  WINDOWPOS wp{hwnd, after, x, y, cx, cy, flags};
  bool top_level, was_active, child_activate = false;
  {
    Guard g(UserLock());
    Window* w = W(hwnd);
    if (!w || !w->parent) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    top_level = IsTopLevel(w);
    bool vis = (w->style & WS_VISIBLE) != 0;
    if (vis) wp.flags &= ~SWP_SHOWWINDOW;
    else wp.flags &= ~SWP_HIDEWINDOW;
    if ((wp.flags & SWP_SHOWWINDOW) && (wp.flags & SWP_HIDEWINDOW)) wp.flags &= ~SWP_HIDEWINDOW;
    if (wp.cx < 0) wp.cx = 0;
    if (wp.cy < 0) wp.cy = 0;
    if (wp.cx == w->wr.right - w->wr.left && wp.cy == w->wr.bottom - w->wr.top) wp.flags |= SWP_NOSIZE;
    if (wp.x == w->wr.left && wp.y == w->wr.top) wp.flags |= SWP_NOMOVE;
    if (!top_level) {
      child_activate = (w->style & WS_CHILD) && !(wp.flags & SWP_NOACTIVATE);
      wp.flags |= SWP_NOACTIVATE;
    }
    else if (!(wp.flags & SWP_NOZORDER) && (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST)) {
      // Already where it would go?
      bool topmost = (w->exstyle & WS_EX_TOPMOST) != 0;
      if (after == HWND_TOP && !w->parent->children.empty()) {
        auto& c = w->parent->children;
        auto first = std::find_if(c.begin(), c.end(),
                                  [&](Window* x) { return ((x->exstyle & WS_EX_TOPMOST) != 0) == topmost; });
        if (first != c.end() && *first == w) wp.flags |= SWP_NOZORDER;
      }
    }
    if (after == hwnd) wp.flags |= SWP_NOZORDER;
    if (wp.flags & SWP_NOSIZE) wp.cx = w->wr.right - w->wr.left, wp.cy = w->wr.bottom - w->wr.top;
    if (wp.flags & SWP_NOMOVE) wp.x = w->wr.left, wp.y = w->wr.top;
  }
  if (!(wp.flags & SWP_NOSENDCHANGING)) Send(hwnd, WM_WINDOWPOSCHANGING, 0, (LPARAM)&wp);
  RECT newwr, oldwr, oldcr, newcr;
  {
    Guard g(UserLock());
    Window* w = W(hwnd);
    if (!w) return FALSE;
    oldwr = w->wr;
    oldcr = w->cr;
    newwr = oldwr;
    if (!(wp.flags & SWP_NOMOVE)) OffsetRect(&newwr, wp.x - oldwr.left, wp.y - oldwr.top);
    if (!(wp.flags & SWP_NOSIZE)) {
      newwr.right = newwr.left + std::max(wp.cx, 0);
      newwr.bottom = newwr.top + std::max(wp.cy, 0);
    }
    newcr = oldcr;
    OffsetRect(&newcr, newwr.left - oldwr.left, newwr.top - oldwr.top);
  }
  if ((wp.flags & (SWP_NOSIZE | SWP_FRAMECHANGED)) != SWP_NOSIZE) {
    NCCALCSIZE_PARAMS p{};
    p.rgrc[0] = newwr;
    p.rgrc[1] = oldwr;
    p.rgrc[2] = oldcr;
    p.lppos = &wp;
    Send(hwnd, WM_NCCALCSIZE, TRUE, (LPARAM)&p);
    newcr = p.rgrc[0];
  }
  {
    Guard g(UserLock());
    Window* w = W(hwnd);
    if (!w) return FALSE;
    bool was_visible = Visible(w);
    RECT old_screen = ScreenWindowRect(w);
    w->wr = newwr;
    w->cr = newcr;
    if (!(wp.flags & SWP_NOCLIENTSIZE) && newcr.right - newcr.left == oldcr.right - oldcr.left &&
        newcr.bottom - newcr.top == oldcr.bottom - oldcr.top)
      wp.flags |= SWP_NOCLIENTSIZE;
    if (newcr.left == oldcr.left && newcr.top == oldcr.top) wp.flags |= SWP_NOCLIENTMOVE;
    if (wp.flags & SWP_SHOWWINDOW) w->style |= WS_VISIBLE;
    if (wp.flags & SWP_HIDEWINDOW) w->style &= ~WS_VISIBLE;
    if (!(wp.flags & SWP_NOZORDER)) {
      if (top_level) {
        if (wp.hwndInsertAfter == HWND_TOPMOST) w->exstyle |= WS_EX_TOPMOST;
        if (wp.hwndInsertAfter == HWND_NOTOPMOST) w->exstyle &= ~WS_EX_TOPMOST;
      }
      InsertZ(w->parent, w, wp.hwndInsertAfter);
    }
    if (top_level) ResizeSurface(w);
    bool now_visible = Visible(w);
    bool geometry = !(wp.flags & SWP_NOSIZE) || (wp.flags & SWP_FRAMECHANGED);
    // A resized window is redrawn whole (as with CS_HREDRAW | CS_VREDRAW);
    // a moved top-level window keeps its surface.
    if (now_visible && (geometry || (wp.flags & SWP_SHOWWINDOW) || (!top_level && !(wp.flags & SWP_NOMOVE)))) {
      if (!(wp.flags & SWP_NOREDRAW) || (wp.flags & SWP_SHOWWINDOW)) {
        Region all(RECT{0, 0, newcr.right - newcr.left, newcr.bottom - newcr.top});
        InvalidateLocked(w, &all, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
      }
    }
    if (!top_level && was_visible && (!now_visible || !EqualRect(&oldwr, &newwr)) && !(wp.flags & SWP_NOREDRAW)) {
      RECT r = old_screen;
      POINT o = ClientOrigin(w->parent);
      OffsetRect(&r, -o.x, -o.y);
      ExposeParent(w, r);
    }
    if (geometry || !(wp.flags & SWP_NOMOVE) || (wp.flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW)) ||
        !(wp.flags & SWP_NOZORDER))
      MarkDirty();
    was_active = GetActiveWindow() == hwnd;
  }
  if (top_level && !(wp.flags & SWP_NOACTIVATE) && !(wp.flags & SWP_HIDEWINDOW)) {
    bool noactivate = (GetWindowLongA(hwnd, GWL_EXSTYLE) & WS_EX_NOACTIVATE) != 0;
    if (!noactivate && GetActiveWindow() != hwnd) Activate(hwnd, false);
  }
  if (child_activate) Send(hwnd, WM_CHILDACTIVATE, 0, 0);
  Send(hwnd, WM_WINDOWPOSCHANGED, 0, (LPARAM)&wp);
  if ((wp.flags & SWP_HIDEWINDOW) && was_active) ActivateOther(hwnd);
  if (wp.flags & SWP_HIDEWINDOW) {
    // Hiding the window that holds focus or capture drops them.
    HWND f = GetFocus();
    if (f && (f == hwnd || IsChild(hwnd, f))) {
      if (!top_level) SetFocus(GetParent(hwnd));
    }
    HWND c = GetCapture();
    if (c && (c == hwnd || IsChild(hwnd, c))) ReleaseCapture();
  }
  return TRUE;
}

BOOL WINAPI ShowWindow(HWND hwnd, int cmd) {
  DWORD style;
  bool child;
  RECT normal;
  {
    Guard g(UserLock());
    Window* w = W(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    style = w->style;
    child = (style & WS_CHILD) != 0;
    normal = w->normal;
  }
  bool was_visible = (style & WS_VISIBLE) != 0;
  UINT swp = SWP_NOMOVE | SWP_NOSIZE;
  if (child) swp |= SWP_NOACTIVATE | SWP_NOZORDER;
  bool show = true;
  int x = 0, y = 0, cx = 0, cy = 0;
  auto minmax = [&](int what) {
    if (CallHooks(WH_CBT, HCBT_MINMAX, (WPARAM)hwnd, what)) return false;
    Guard g(UserLock());
    Window* w = W(hwnd);
    if (!w) return false;
    if (!(w->style & (WS_MINIMIZE | WS_MAXIMIZE))) w->normal = w->wr;
    return true;
  };
  switch (cmd) {
    case SW_HIDE:
      if (!was_visible) return FALSE;
      show = false;
      swp = SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER;
      break;
    case SW_SHOWMINNOACTIVE:
    case SW_MINIMIZE:
    case SW_FORCEMINIMIZE:
    case SW_SHOWMINIMIZED:
      if (!minmax(SW_MINIMIZE)) return was_visible;
      if (cmd != SW_SHOWMINIMIZED) swp |= SWP_NOACTIVATE;
      if (!(style & WS_MINIMIZE)) {
        swp = (swp & ~(SWP_NOMOVE | SWP_NOSIZE)) | SWP_FRAMECHANGED;
        x = -32000, y = -32000;
        cx = GetSystemMetrics(SM_CXMIN), cy = GetSystemMetrics(SM_CYMIN);
      }
      swp |= SWP_SHOWWINDOW;
      {
        Guard g(UserLock());
        if (Window* w = W(hwnd)) w->style = (w->style | WS_MINIMIZE) & ~WS_MAXIMIZE;
      }
      break;
    case SW_SHOWMAXIMIZED: {
      if (!minmax(SW_MAXIMIZE)) return was_visible;
      MINMAXINFO mm;
      MinMaxInfo(hwnd, style, GetWindowLongA(hwnd, GWL_EXSTYLE), mm);
      Send(hwnd, WM_GETMINMAXINFO, 0, (LPARAM)&mm);
      swp = SWP_SHOWWINDOW | SWP_FRAMECHANGED | (child ? SWP_NOACTIVATE | SWP_NOZORDER : 0);
      x = mm.ptMaxPosition.x, y = mm.ptMaxPosition.y, cx = mm.ptMaxSize.x, cy = mm.ptMaxSize.y;
      Guard g(UserLock());
      if (Window* w = W(hwnd)) w->style = (w->style | WS_MAXIMIZE) & ~WS_MINIMIZE;
      break;
    }
    case SW_RESTORE:
    case SW_SHOWNORMAL:
    case SW_SHOWDEFAULT:
      swp |= SWP_SHOWWINDOW;
      if (style & (WS_MINIMIZE | WS_MAXIMIZE)) {
        if (CallHooks(WH_CBT, HCBT_MINMAX, (WPARAM)hwnd, cmd)) return was_visible;
        swp = (swp & ~(SWP_NOMOVE | SWP_NOSIZE)) | SWP_FRAMECHANGED;
        x = normal.left, y = normal.top, cx = normal.right - normal.left, cy = normal.bottom - normal.top;
        Guard g(UserLock());
        if (Window* w = W(hwnd)) w->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
      }
      break;
    case SW_SHOWNOACTIVATE:
    case SW_SHOWNA:
      swp |= SWP_SHOWWINDOW | SWP_NOACTIVATE;
      if (cmd == SW_SHOWNA) swp |= SWP_NOZORDER;
      break;
    case SW_SHOW:
    default:
      swp |= SWP_SHOWWINDOW;
      break;
  }
  if (show != was_visible) Send(hwnd, WM_SHOWWINDOW, show, 0);
  if (!IsWindow(hwnd)) return was_visible;
  // WM_SIZE (from WM_WINDOWPOSCHANGED) tells minimised/maximised from the style.
  SetWindowPos(hwnd, HWND_TOP, x, y, cx, cy, swp);
  bool need_size = false;
  {
    Guard g(UserLock());
    if (Window* w = W(hwnd); w && show) std::swap(need_size, w->need_size);
  }
  if (need_size) SendSizeMove(hwnd);
  // A minimised window hands activation on.
  if (!child && IsIconic(hwnd) && GetActiveWindow() == hwnd &&
      (cmd == SW_MINIMIZE || cmd == SW_SHOWMINNOACTIVE || cmd == SW_FORCEMINIMIZE))
    ActivateOther(hwnd);
  return was_visible;
}

BOOL WINAPI ShowWindowAsync(HWND hwnd, int cmd) { return ShowWindow(hwnd, cmd); }

BOOL WINAPI GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* wp) {
  Guard g(UserLock());
  Window* w = W(hwnd);
  if (!w || !wp) return FALSE;
  wp->length = sizeof(*wp);
  wp->flags = 0;
  wp->showCmd = !(w->style & WS_VISIBLE) ? SW_HIDE
                : (w->style & WS_MINIMIZE) ? SW_SHOWMINIMIZED
                : (w->style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED
                                           : SW_SHOWNORMAL;
  wp->ptMinPosition = POINT{-1, -1};
  wp->ptMaxPosition = POINT{-1, -1};
  wp->rcNormalPosition = (w->style & (WS_MINIMIZE | WS_MAXIMIZE)) ? w->normal : w->wr;
  return TRUE;
}

BOOL WINAPI SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* wp) {
  if (!wp || !IsWindow(hwnd)) return FALSE;
  const RECT& r = wp->rcNormalPosition;
  {
    Guard g(UserLock());
    if (Window* w = W(hwnd)) w->normal = r;
  }
  if (!(GetWindowLongA(hwnd, GWL_STYLE) & (WS_MINIMIZE | WS_MAXIMIZE)))
    SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
  ShowWindow(hwnd, wp->showCmd);
  return TRUE;
}

// ---- hit testing ------------------------------------------------------------------------

static bool InShape(Window* w, POINT screen) {
  RECT r = ScreenWindowRect(w);
  if (!PtInRect(&r, screen)) return false;
  if (w->wrgn && !w->wrgn->Contains(screen.x - r.left, screen.y - r.top)) return false;
  return true;
}

// Deepest enabled, visible child of w under the screen point (w itself when none).
static Window* DeepChild(Window* w, POINT screen) {
  for (;;) {
    RECT cr = ScreenClientRect(w);
    if (!PtInRect(&cr, screen)) return w;
    Window* hit = nullptr;
    for (Window* c : w->children) {
      if (!(c->style & WS_VISIBLE) || (c->exstyle & WS_EX_TRANSPARENT)) continue;
      if (!InShape(c, screen)) continue;
      hit = c;
      break;
    }
    if (!hit || (hit->style & WS_DISABLED)) return w;
    w = hit;
  }
}

// Windows under a screen point in the order hit testing asks them: for each
// top-level window from the top, its deepest child under the point, then
// that child's ancestors up to the top-level window.
static std::vector<HWND> HitCandidates(POINT pt) {
  std::vector<HWND> out;
  Guard g(UserLock());
  for (Window* t : Desktop()->children) {
    if (!(t->style & WS_VISIBLE) || t->message_only || !InShape(t, pt)) continue;
    for (Window* w = DeepChild(t, pt); w && w != Desktop(); w = w->parent) out.push_back(w->handle);
  }
  return out;
}

namespace veluser {
// WindowFromPoint that also gives the hit-test code it got.
HWND WindowFromPointHit(POINT pt, LRESULT* hit) {
  for (HWND h : HitCandidates(pt)) {
    // Input from the screen's thread asks the owner thread too.
    LRESULT ht = Send(h, WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y));
    if (ht == HTTRANSPARENT) continue;
    if (hit) *hit = ht;
    return h;
  }
  return nullptr;
}
}  // namespace veluser

// A window of the calling thread that answers HTTRANSPARENT is passed over
// for the window below it; other threads' windows are not asked.
HWND WINAPI WindowFromPoint(POINT pt) {
  for (HWND h : HitCandidates(pt)) {
    DWORD tid = GetWindowThreadProcessId(h, nullptr);
    if (tid == GetCurrentThreadId()) {
      LRESULT ht = Send(h, WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y));
      if (ht == HTTRANSPARENT) continue;
    }
    return h;
  }
  return nullptr;
}

HWND WINAPI ChildWindowFromPointEx(HWND parent, POINT pt, UINT flags) {
  Guard g(UserLock());
  Window* p = W(parent);
  if (!p) return nullptr;
  RECT r{0, 0, p->cr.right - p->cr.left, p->cr.bottom - p->cr.top};
  if (!PtInRect(&r, pt)) return nullptr;
  POINT o = ClientOrigin(p);
  POINT s{pt.x + o.x, pt.y + o.y};
  for (Window* c : p->children) {
    if ((flags & CWP_SKIPINVISIBLE) && !(c->style & WS_VISIBLE)) continue;
    if ((flags & CWP_SKIPDISABLED) && (c->style & WS_DISABLED)) continue;
    if ((flags & CWP_SKIPTRANSPARENT) && (c->exstyle & WS_EX_TRANSPARENT)) continue;
    if (InShape(c, s)) return c->handle;
  }
  return parent;
}
HWND WINAPI ChildWindowFromPoint(HWND parent, POINT pt) { return ChildWindowFromPointEx(parent, pt, CWP_ALL); }
HWND WINAPI RealChildWindowFromPoint(HWND parent, POINT pt) {
  return ChildWindowFromPointEx(parent, pt, CWP_SKIPINVISIBLE | CWP_SKIPTRANSPARENT);
}

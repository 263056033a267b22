// Windows: the handle table, creation and destruction with Windows'
// message order, the window tree and Z-order, styles and longs, and text.
#include <algorithm>
#include <cstring>
#include <strings.h>

#include "handletable.h"
#include "platform_internal.h"
#include "user_internal.h"

namespace veluser {

// The calling thread's takings of the lock.
__thread uint64_t t_user_lock_takings = 0;
std::atomic<velmora::RecursiveLock*> g_user_lock{nullptr};

velmora::RecursiveLock& MakeUserLock() {
  static auto* m = new velmora::RecursiveLock;
  g_user_lock.store(m, std::memory_order_release);
  return *m;
}

uint64_t UserLockTakings() { return t_user_lock_takings; }

std::atomic<const WindowTable*> g_window_table{nullptr};

namespace {

// The table, made with the first window (W() reads it through
// g_window_table). At the process's end it is withdrawn under the lock
// before it goes: a thread still at work then (the test port answering a
// test, with the lock held) finds no windows instead of a table being freed.
struct TableOwner {
  std::unique_ptr<WindowTable> table = std::make_unique<WindowTable>();
  TableOwner() { g_window_table.store(table.get(), std::memory_order_release); }
  ~TableOwner() {
    std::unique_ptr<WindowTable> gone;  // declared first: its windows go after the lock is let go
    Guard g(UserLock());
    g_window_table.store(nullptr, std::memory_order_release);
    gone.swap(table);
  }
};

// Lock held. NULL once the process's end took it.
WindowTable* Windows() {
  static TableOwner owner;
  return const_cast<WindowTable*>(g_window_table.load(std::memory_order_acquire));
}
int g_cascade = 0;

}  // namespace

std::atomic<uint64_t> g_proc_epoch{0};
void ProcsChanged() { g_proc_epoch.fetch_add(1, std::memory_order_release); }

HWND AddWindow(std::unique_ptr<Window> w) {
  Window* raw = w.get();
  static uint64_t serial = 0;
  raw->serial = serial + 1;
  WindowTable* t = Windows();
  HWND h = t ? (HWND)t->Add(std::move(w)) : nullptr;
  if (!h) return nullptr;
  ++serial;
  raw->handle = h;
  return h;
}

void FreeWindow(Window* w) {
  w->update.Clear();
  w->ncpaint = w->internal_paint = false;
  NotePaintState(w);
  if (WindowTable* t = Windows()) t->Remove((uintptr_t)w->handle);
  ProcsChanged();
}

void AllWindows(std::vector<Window*>& out) {
  if (const WindowTable* t = Windows())
    t->ForEach([&](Window* w) {
      if (!w->ncdestroyed) out.push_back(w);
    });
}

Window* Desktop() {
  static HWND desk = nullptr;
  if (Window* d = W(desk)) return d;
  // Never destroyed: a window may still be asked about at the end.
  static Class& cls = *[] {
    auto* c = new Class;
    c->name = "#32769";
    c->wc.lpfnWndProc = DefWindowProcA;
    c->wc.hbrBackground = (HBRUSH)(COLOR_BACKGROUND + 1);
    return c;
  }();
  if (!Windows()) {
    // The process's end took the table: a desktop without windows.
    static Window& ended = *[] {
      auto* w = new Window;
      w->cls = &cls;
      w->proc = DefWindowProcA;
      return w;
    }();
    return &ended;
  }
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

void RemoveZ(Window* w) {
  if (!w->parent) return;
  auto& c = w->parent->children;
  c.erase(std::remove(c.begin(), c.end(), w), c.end());
}

// Whether top-level window x is owned by w, directly or through its owners.
static bool OwnedBy(Window* x, Window* w) {
  for (int depth = 0; x && x->owner && depth < 64; ++depth) {
    Window* o = W(x->owner);
    if (o == w) return true;
    x = o;
  }
  return false;
}

// As on Windows, an owned top-level window stays above its owner: w goes no
// lower than just above its owner, and the windows w owns that ended up
// below it come back right above it, in their order. Within one band.
static void KeepOwnedAbove(std::vector<Window*>& c, Window* w) {
  const bool topmost = (w->exstyle & WS_EX_TOPMOST) != 0;
  auto same_band = [&](Window* x) { return ((x->exstyle & WS_EX_TOPMOST) != 0) == topmost; };
  if (Window* owner = w->owner ? W(w->owner) : nullptr; owner && same_band(owner)) {
    auto wi = std::find(c.begin(), c.end(), w), oi = std::find(c.begin(), c.end(), owner);
    if (wi != c.end() && oi != c.end() && wi > oi) {
      c.erase(wi);
      c.insert(std::find(c.begin(), c.end(), owner), w);
    }
  }
  auto wi = std::find(c.begin(), c.end(), w);
  if (wi == c.end()) return;
  std::vector<Window*> lifted;
  for (auto it = wi + 1; it != c.end(); ++it)
    if (same_band(*it) && OwnedBy(*it, w)) lifted.push_back(*it);
  if (lifted.empty()) return;
  for (Window* x : lifted) c.erase(std::find(c.begin(), c.end(), x));
  c.insert(std::find(c.begin(), c.end(), w), lifted.begin(), lifted.end());
}

// Inserts w among its siblings; top-level windows keep topmost ones above
// the others, and owned ones above their owners.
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
  if (IsTopLevel(w)) KeepOwnedAbove(c, w);
}

}  // namespace veluser

using namespace veluser;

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
    if (!(style & WS_CHILD) && !message_only) CapTopLevelSize(cx, cy);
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
    if (IsTopLevel(raw) && !message_only && !ResizeSurface(raw)) {
      // No pixels for it: the window is not made.
      RemoveZ(raw);
      FreeWindow(raw);
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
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
  ReleaseSurface(w);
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
bool veluser::IsChildLocked(const Window* p, const Window* w) {
  if (!p) return false;
  for (; w && (w->style & WS_CHILD); w = w->parent)
    if (w->parent == p) return true;
  return false;
}

BOOL WINAPI IsChild(HWND parent, HWND hwnd) {
  Guard g(UserLock());
  return IsChildLocked(W(parent), W(hwnd));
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
    else ReleaseSurface(w);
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

// ---- text and longs ------------------------------------------------------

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
  int n = (int)velmora::AcpFit(w->text.data(), w->text.size(), (size_t)max - 1);  // whole characters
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

namespace {
// How many bytes GetWindowLongPtr and SetWindowLongPtr use at a window's
// extra-byte index: a LONG_PTR where one fits, else a LONG, else none.
size_t ExtraWidth(const Window* w, int index) {
  const size_t have = w->extra.size();
  if ((size_t)index + sizeof(LONG_PTR) <= have) return sizeof(LONG_PTR);
  if ((size_t)index + sizeof(LONG) <= have) return sizeof(LONG);
  SetLastError(ERROR_INVALID_INDEX);
  return 0;
}
}  // namespace

bool veluser::ReadExtraLocked(const Window* w, int index, LONG_PTR* v) {
  switch (ExtraWidth(w, index)) {
    case sizeof(LONG_PTR): memcpy(v, &w->extra[(size_t)index], sizeof(*v)); return true;
    case sizeof(LONG): {
      LONG l;
      memcpy(&l, &w->extra[(size_t)index], sizeof(l));
      *v = l;
      return true;
    }
    default: return false;
  }
}

bool veluser::WriteExtraLocked(Window* w, int index, LONG_PTR v) {
  switch (ExtraWidth(w, index)) {
    case sizeof(LONG_PTR): memcpy(&w->extra[(size_t)index], &v, sizeof(v)); return true;
    case sizeof(LONG): {
      const LONG l = (LONG)v;
      memcpy(&w->extra[(size_t)index], &l, sizeof(l));
      return true;
    }
    default: return false;
  }
}

LONG_PTR WINAPI GetWindowLongPtrA(HWND hwnd, int index) {
  Guard g(UserLock());
  Window* w = W(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (index >= 0) {
    LONG_PTR v = 0;
    ReadExtraLocked(w, index, &v);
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
  if (index >= 0) return WriteExtraLocked(w, index, v) ? old : 0;
  switch (index) {
    case GWL_WNDPROC:
      w->proc = (WNDPROC)v;
      ProcsChanged();
      break;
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

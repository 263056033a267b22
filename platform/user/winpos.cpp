// Window position: rectangles in screen and parent coordinates, the
// non-client border widths, SetWindowPos and ShowWindow with their message
// order, placement, coordinate mapping, hit testing, and the RECT helpers.
#include <algorithm>
#include <vector>

#include "user_internal.h"

namespace veluser {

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

void MinMaxInfo(HWND hwnd, DWORD style, DWORD exstyle, MINMAXINFO& mm) {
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

void CapTopLevelSize(int& cx, int& cy) {
  // Twice the tracking maximum: room for a frame that grows past the screen
  // by its borders (full screen), never a surface of gigabytes.
  cx = std::min(cx, 2 * GetSystemMetrics(SM_CXMAXTRACK));
  cy = std::min(cy, 2 * GetSystemMetrics(SM_CYMAXTRACK));
}

// WM_SIZE and WM_MOVE with the current client size and origin (parent-client
// coordinates, the screen for a top-level window).
void SendSizeMove(HWND hwnd) {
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
  bool top_level, was_active, was_shown, child_activate = false;
  {
    Guard g(UserLock());
    Window* w = W(hwnd);
    if (!w || !w->parent) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    top_level = IsTopLevel(w);
    was_shown = ShownTopLevel(w);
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
      int cx = std::max(wp.cx, 0), cy = std::max(wp.cy, 0);
      if (top_level) CapTopLevelSize(cx, cy);
      newwr.right = newwr.left + cx;
      newwr.bottom = newwr.top + cy;
    }
    newcr = oldcr;
    OffsetRect(&newcr, newwr.left - oldwr.left, newwr.top - oldwr.top);
  }
  bool iconic;
  {
    Guard g(UserLock());
    Window* w = W(hwnd);
    iconic = w && (w->style & WS_MINIMIZE) && !(w->style & WS_CHILD);
  }
  if (iconic) {
    // A minimised top-level window is all caption: no client area.
    newcr = RECT{newwr.left, newwr.top, newwr.left, newwr.top};
  } else if ((wp.flags & (SWP_NOSIZE | SWP_FRAMECHANGED)) != SWP_NOSIZE) {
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
    if (wp.flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW)) w->hidden_with_owner = false;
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
  if (top_level && (wp.flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW))) ShownChanged(hwnd, was_shown);
  return TRUE;
}

RECT veluser::MinimizedSlot(HWND hwnd) {
  const int cx = GetSystemMetrics(SM_CXMINIMIZED), cy = GetSystemMetrics(SM_CYMINIMIZED);
  RECT work = PrimaryWorkArea();
  std::vector<RECT> taken;
  {
    Guard g(UserLock());
    for (Window* t : Desktop()->children)
      if (t->handle != hwnd && (t->style & WS_MINIMIZE) && (t->style & WS_VISIBLE) && !t->destroying)
        taken.push_back(t->wr);
  }
  const int perRow = std::max(1, (int)(work.right - work.left) / cx);
  for (int i = 0;; ++i) {
    int col = i % perRow, row = i / perRow;
    RECT r{work.left + col * cx, work.bottom - (row + 1) * cy, work.left + (col + 1) * cx, work.bottom - row * cy};
    bool used = false;
    for (const RECT& t : taken) used |= t.left == r.left && t.top == r.top;
    if (!used || i > 1000) return r;
  }
}

// The windows hwnd owns that are shown (closing: its minimising hides
// them) or that its minimising hid (opening: its restore shows them again)
// are told so (WM_SHOWWINDOW with SW_PARENTCLOSING or SW_PARENTOPENING);
// DefWindowProc hides or shows them.
static void ShowOwnedWindows(HWND hwnd, bool opening) {
  std::vector<HWND> owned;
  {
    Guard g(UserLock());
    for (Window* t : Desktop()->children)
      if (t->owner == hwnd && !t->destroying && (opening ? t->hidden_with_owner : (t->style & WS_VISIBLE) != 0))
        owned.push_back(t->handle);
  }
  for (HWND h : owned) Send(h, WM_SHOWWINDOW, opening, opening ? SW_PARENTOPENING : SW_PARENTCLOSING);
}

BOOL WINAPI ShowWindow(HWND hwnd, int cmd) {
  DWORD style;
  bool child, restore_max, was_shown;
  RECT normal;
  {
    Guard g(UserLock());
    Window* w = W(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    w->hidden_with_owner = false;
    style = w->style;
    was_shown = ShownTopLevel(w);
    child = (style & WS_CHILD) != 0;
    normal = w->normal;
    restore_max = w->restore_max;
  }
  bool was_visible = (style & WS_VISIBLE) != 0;
  if (cmd == SW_RESTORE && (style & WS_MINIMIZE) && restore_max) cmd = SW_SHOWMAXIMIZED;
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
        // Without a task bar a minimised top-level window stays on the
        // desktop as a small caption along the bottom, as classic Windows
        // arranges them; a click on it brings the window back.
        if (!child) {
          RECT slot = MinimizedSlot(hwnd);
          x = slot.left, y = slot.top, cx = slot.right - slot.left, cy = slot.bottom - slot.top;
        }
      }
      swp |= SWP_SHOWWINDOW;
      {
        Guard g(UserLock());
        if (Window* w = W(hwnd)) {
          if (!(w->style & WS_MINIMIZE)) w->restore_max = (w->style & WS_MAXIMIZE) != 0;
          w->style = (w->style | WS_MINIMIZE) & ~WS_MAXIMIZE;
        }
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
  // A top-level window's minimising hides the windows it owns; its restore
  // (or maximising) from there brings them back.
  const bool minimising = !child && (GetWindowLongA(hwnd, GWL_STYLE) & WS_MINIMIZE) && !(style & WS_MINIMIZE);
  const bool unminimising = !child && (style & WS_MINIMIZE) && !(GetWindowLongA(hwnd, GWL_STYLE) & WS_MINIMIZE);
  if (minimising) ShowOwnedWindows(hwnd, false);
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
  if (unminimising) ShowOwnedWindows(hwnd, true);
  // A minimised window hands activation on.
  if (!child && IsIconic(hwnd) && GetActiveWindow() == hwnd &&
      (cmd == SW_MINIMIZE || cmd == SW_SHOWMINNOACTIVE || cmd == SW_FORCEMINIMIZE))
    ActivateOther(hwnd);
  ShownChanged(hwnd, was_shown);
  return was_visible;
}

BOOL WINAPI ShowWindowAsync(HWND hwnd, int cmd) { return ShowWindow(hwnd, cmd); }

BOOL WINAPI GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* wp) {
  Guard g(UserLock());
  Window* w = W(hwnd);
  if (!w || !wp) return FALSE;
  wp->length = sizeof(*wp);
  wp->flags = (w->style & WS_MINIMIZE) && w->restore_max ? WPF_RESTORETOMAXIMIZED : 0;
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
  {
    Guard g(UserLock());
    if (Window* w = W(hwnd); w && (w->style & WS_MINIMIZE)) w->restore_max = (wp->flags & WPF_RESTORETOMAXIMIZED) != 0;
  }
  return TRUE;
}

// ---- hit testing ------------------------------------------------------------------------

// Whether the screen point is in the window's shape, the screen origin of
// its parent's client area given (so no walk up the parents is needed).
static bool InShapeAt(const Window* w, POINT origin, POINT screen) {
  const LONG left = w->wr.left + origin.x, top = w->wr.top + origin.y;
  if (screen.x < left || screen.x >= w->wr.right + origin.x || screen.y < top || screen.y >= w->wr.bottom + origin.y)
    return false;
  return !w->wrgn || w->wrgn->Contains(screen.x - left, screen.y - top);
}

// Windows of w's subtree under the screen point in the order hit testing
// asks them, w's client-area origin given: each visible child under the
// point from the top, its own subtree first and then itself, and w last. A
// child that answers HTTRANSPARENT (a group box) so passes the point to the
// siblings below it, as a control inside a group box expects; a disabled
// child under the point ends the search at w.
template <class AddFn>
static void SubtreeUnder(Window* w, POINT po, POINT screen, AddFn& add) {
  const POINT o{po.x + w->cr.left, po.y + w->cr.top};  // of w's client area
  if (screen.x >= o.x && screen.x < po.x + w->cr.right && screen.y >= o.y && screen.y < po.y + w->cr.bottom) {
    for (Window* c : w->children) {
      if (!(c->style & WS_VISIBLE) || (c->exstyle & WS_EX_TRANSPARENT)) continue;
      if (!InShapeAt(c, o, screen)) continue;
      if (c->style & WS_DISABLED) break;
      SubtreeUnder(c, o, screen, add);
    }
  }
  add(w->handle);
}

// Windows under a screen point in the order hit testing asks them: for each
// top-level window from the top, its subtree under the point (above), the
// top-level window last. Few windows lie under
// a point: they are kept on the stack, the rest (if any) on the heap.
class HitCandidates {
 public:
  explicit HitCandidates(POINT pt) {
    Guard g(UserLock());
    Window* desktop = Desktop();
    const POINT origin = ClientOrigin(desktop);
    for (Window* t : desktop->children) {
      if (!(t->style & WS_VISIBLE) || t->message_only || !InShapeAt(t, origin, pt)) continue;
      auto add = [this](HWND h) { Add(h); };
      SubtreeUnder(t, origin, pt, add);
    }
  }
  size_t size() const { return n_; }
  HWND operator[](size_t i) const { return i < kNear ? near_[i] : far_[i - kNear]; }

 private:
  static constexpr size_t kNear = 16;
  void Add(HWND h) {
    if (n_ < kNear) near_[n_] = h;
    else far_.push_back(h);
    ++n_;
  }
  HWND near_[kNear];
  size_t n_ = 0;
  std::vector<HWND> far_;
};

namespace veluser {
// WindowFromPoint that also gives the hit-test code it got.
HWND WindowFromPointHit(POINT pt, LRESULT* hit) {
  const HitCandidates under(pt);
  for (size_t i = 0; i < under.size(); ++i) {
    const HWND h = under[i];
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
  const HitCandidates under(pt);
  for (size_t i = 0; i < under.size(); ++i) {
    const HWND h = under[i];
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
    if (InShapeAt(c, o, s)) return c->handle;
  }
  return parent;
}
HWND WINAPI ChildWindowFromPoint(HWND parent, POINT pt) { return ChildWindowFromPointEx(parent, pt, CWP_ALL); }
HWND WINAPI RealChildWindowFromPoint(HWND parent, POINT pt) {
  return ChildWindowFromPointEx(parent, pt, CWP_SKIPINVISIBLE | CWP_SKIPTRANSPARENT);
}

// Input: activation, focus, capture, enabling, mouse and keyboard routing
// with hit testing, double clicks, mouse tracking (leave and hover), the
// caption drag, key state, cursors and carets. Focus, capture and the
// active window are process-wide: there is one input queue.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "mouseevent.h"
#include "platform_internal.h"
#include "platform_test.h"
#include "controls_internal.h"
#include "user_internal.h"

namespace veluser {

namespace {

HWND g_active = nullptr, g_focus = nullptr, g_capture = nullptr;
POINT g_cursor{0, 0};
// Moves made by SetCursorPos and mouse_event from a thread without windows
// are delivered later, in order, by the synthesis thread; until the last of
// them is delivered the cursor reads as the newest one asked for, so an
// older move still on its way cannot take the cursor back (a wheel or click
// asked for next would then land at the old place).
int g_synth_moves = 0;  // under UserLock
POINT g_synth_cursor{0, 0};
void NoteSynthMove(POINT at) {  // under UserLock
  ++g_synth_moves;
  g_synth_cursor = at;
}
void SynthMoveDone();
BYTE g_keys[256];  // bit 7 down, bit 0 toggled
HCURSOR g_cursor_shape = nullptr;
int g_cursor_count = 0;
UINT g_dblclk_ms = 500;

struct LastClick {
  HWND hwnd = nullptr;
  UINT msg = 0;
  uint64_t time = 0;
  POINT pt{};
} g_last_click;

struct Tracking {
  HWND hwnd = nullptr;
  DWORD flags = 0;
  DWORD hover_ms = 0;
  uint64_t hover_start = 0;
  POINT hover_pt{};
  bool nonclient = false;
} g_track;

// A caption drag (edge 0) or a border drag (edge WMSZ_LEFT .. WMSZ_BOTTOMRIGHT)
// in progress, with the tracking sizes it keeps to.
struct Drag {
  HWND hwnd = nullptr;
  POINT start{};
  RECT rect{};
  int edge = 0;
  POINT minTrack{}, maxTrack{};
} g_drag;

// The rectangle of a border drag moved by (dx, dy): the dragged edges move,
// the others stay, and the size keeps within the tracking sizes.
RECT SizedRect(const Drag& d, int dx, int dy) {
  RECT r = d.rect;
  const int e = d.edge;
  const bool left = e == WMSZ_LEFT || e == WMSZ_TOPLEFT || e == WMSZ_BOTTOMLEFT;
  const bool right = e == WMSZ_RIGHT || e == WMSZ_TOPRIGHT || e == WMSZ_BOTTOMRIGHT;
  const bool top = e == WMSZ_TOP || e == WMSZ_TOPLEFT || e == WMSZ_TOPRIGHT;
  const bool bottom = e == WMSZ_BOTTOM || e == WMSZ_BOTTOMLEFT || e == WMSZ_BOTTOMRIGHT;
  auto clampSize = [](LONG size, LONG lo, LONG hi) { return std::max(lo, std::min(hi, size)); };
  if (left) r.left = r.right - clampSize(r.right - (r.left + dx), d.minTrack.x, d.maxTrack.x);
  if (right) r.right = r.left + clampSize(r.right + dx - r.left, d.minTrack.x, d.maxTrack.x);
  if (top) r.top = r.bottom - clampSize(r.bottom - (r.top + dy), d.minTrack.y, d.maxTrack.y);
  if (bottom) r.bottom = r.top + clampSize(r.bottom + dy - r.top, d.minTrack.y, d.maxTrack.y);
  return r;
}


HWND Live(HWND h) {
  Window* w = W(h);
  return w && !w->ncdestroyed ? h : nullptr;
}

WPARAM MouseKeys() {
  WPARAM k = 0;
  if (g_keys[VK_LBUTTON] & 0x80) k |= MK_LBUTTON;
  if (g_keys[VK_RBUTTON] & 0x80) k |= MK_RBUTTON;
  if (g_keys[VK_MBUTTON] & 0x80) k |= MK_MBUTTON;
  if (g_keys[VK_SHIFT] & 0x80) k |= MK_SHIFT;
  if (g_keys[VK_CONTROL] & 0x80) k |= MK_CONTROL;
  return k;
}

void PostTo(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, bool coalesce) {
  Guard g(UserLock());
  Window* w = W(hwnd);
  if (!w) return;
  MSG m{hwnd, msg, wp, lp, (DWORD)velmora::NowMs(), g_cursor};
  PostInput(w, m, coalesce);
}

// Lock held: posts WM_MOUSELEAVE when the mouse leaves the tracked window
// (or moves between its client and non-client areas).
void CheckLeaveLocked(HWND now, bool nonclient) {
  const HWND t = g_track.hwnd;
  if (!t || !(g_track.flags & TME_LEAVE) || (t == now && g_track.nonclient == nonclient)) return;
  g_track = Tracking{};
  if (Live(t)) PostMessageA(t, WM_MOUSELEAVE, 0, 0);
}

bool IsButtonDown(UINT m) {
  return m == WM_LBUTTONDOWN || m == WM_RBUTTONDOWN || m == WM_MBUTTONDOWN;
}

}  // namespace

// ---- activation -----------------------------------------------------------------------

void Activate(HWND hwnd, bool mouse) {
  HWND old;
  {
    Guard g(UserLock());
    old = Live(g_active);
    if (old == hwnd) return;
  }
  CBTACTIVATESTRUCT cbt{mouse, old};
  if (hwnd && CallHooks(WH_CBT, HCBT_ACTIVATE, (WPARAM)hwnd, (LPARAM)&cbt)) return;
  {
    Guard g(UserLock());
    g_active = hwnd;
  }
  if (old) {
    {
      Guard g(UserLock());
      if (Window* w = W(old)) w->nc_active = false;
    }
    Send(old, WM_NCACTIVATE, FALSE, (LPARAM)hwnd);
    Send(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, IsIconic(old)), (LPARAM)hwnd);
  }
  if (!old && hwnd) Send(hwnd, WM_ACTIVATEAPP, TRUE, 0);
  if (old && !hwnd && IsWindow(old)) Send(old, WM_ACTIVATEAPP, FALSE, 0);
  {
    Guard g(UserLock());
    if (g_active != hwnd) return;  // changed again meanwhile
  }
  if (hwnd) {
    {
      Guard g(UserLock());
      Window* w = W(hwnd);
      if (!w) return;
      w->nc_active = true;
      // To the top of its band, without the messages of a full SetWindowPos.
      if (w->parent && !w->parent->children.empty() && w->parent->children.front() != w) {
        InsertZ(w->parent, w, HWND_TOP);
        MarkDirty();
      }
    }
    Send(hwnd, WM_NCACTIVATE, TRUE, (LPARAM)old);
    Send(hwnd, WM_ACTIVATE, MAKEWPARAM(mouse ? WA_CLICKACTIVE : WA_ACTIVE, IsIconic(hwnd)), (LPARAM)old);
  } else {
    HWND f;
    {
      Guard g(UserLock());
      f = Live(g_focus);
    }
    if (f) SetFocus(nullptr);
  }
}

// The window leaving activation hands it to the next visible, enabled
// top-level window (or to none).
void ActivateOther(HWND leaving) {
  HWND next = nullptr;
  {
    Guard g(UserLock());
    Window* lw = W(leaving);
    HWND owner = lw ? lw->owner : nullptr;
    Window* o = W(owner);
    // A popup owned by the desktop window hands activation on like one
    // without owner: the desktop itself is never activated.
    if (o && o->parent && (o->style & WS_VISIBLE) && !(o->style & WS_DISABLED)) next = owner;
    else
      for (Window* t : Desktop()->children) {
        if (t->handle == leaving || t->message_only || t->destroying) continue;
        if ((t->style & WS_VISIBLE) && !(t->style & WS_DISABLED) && !(t->exstyle & WS_EX_TOOLWINDOW) &&
            !(t->exstyle & WS_EX_NOACTIVATE) && !(t->style & WS_MINIMIZE)) {
          next = t->handle;
          break;
        }
      }
  }
  Activate(next, false);
}

void WindowGone(Window* w) {
  auto inside = [&](HWND h) {
    Window* x = W(h);
    return x && IsDescendant(w, x);
  };
  if (inside(g_focus)) g_focus = nullptr;
  if (inside(g_capture)) g_capture = nullptr;
  if (g_active == w->handle) g_active = nullptr;
  if (inside(g_track.hwnd)) g_track = Tracking{};
  if (inside(g_drag.hwnd)) g_drag = Drag{};
  CaretWindowGone(w);
  if (g_last_click.hwnd == w->handle) g_last_click = LastClick{};
}

bool StartDrag(HWND hwnd) {
  Guard g(UserLock());
  Window* w = W(hwnd);
  if (!w || !(g_keys[VK_LBUTTON] & 0x80)) return false;
  g_drag = Drag{};
  g_drag.hwnd = hwnd;
  g_drag.start = g_cursor;
  g_drag.rect = w->wr;
  return true;
}

bool StartSize(HWND hwnd, int edge) {
  if (edge < WMSZ_LEFT || edge > WMSZ_BOTTOMRIGHT) return false;
  DWORD style = (DWORD)GetWindowLongA(hwnd, GWL_STYLE), exstyle = (DWORD)GetWindowLongA(hwnd, GWL_EXSTYLE);
  MINMAXINFO mm{};
  MinMaxInfo(hwnd, style, exstyle, mm);
  Send(hwnd, WM_GETMINMAXINFO, 0, (LPARAM)&mm);
  Guard g(UserLock());
  Window* w = W(hwnd);
  if (!w || !(g_keys[VK_LBUTTON] & 0x80)) return false;
  g_drag = Drag{};
  g_drag.hwnd = hwnd;
  g_drag.start = g_cursor;
  g_drag.rect = w->wr;
  g_drag.edge = edge;
  g_drag.minTrack = POINT{std::max<LONG>(mm.ptMinTrackSize.x, 0), std::max<LONG>(mm.ptMinTrackSize.y, 0)};
  g_drag.maxTrack = POINT{std::max(mm.ptMaxTrackSize.x, g_drag.minTrack.x), std::max(mm.ptMaxTrackSize.y, g_drag.minTrack.y)};
  return true;
}

// A hidden popup of its own class that takes the capture while a press is
// tracked, so the thread that feeds the mouse keeps running.
HWND CreateTracker(const char* cls, WNDPROC proc) {
  WNDCLASSA wc{};
  if (!GetClassInfoA(nullptr, cls, &wc)) {
    wc.lpfnWndProc = proc;
    wc.lpszClassName = cls;
    RegisterClassA(&wc);
  }
  return CreateWindowExA(WS_EX_TOOLWINDOW, cls, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
}

// True when the press that started a tracking is already over. Input is
// routed as it arrives, so a release that came before the tracker took the
// capture went to the pressed window and waits in the queue (or is on its
// way from another thread, the button already up). Windows' tracking loops
// read that release themselves; so do we, taking it out of the queue.
bool PressAlreadyOver(POINT* up) {
  MSG m;
  if (PeekMessageA(&m, nullptr, WM_LBUTTONUP, WM_LBUTTONUP, PM_REMOVE | PM_NOYIELD)) {
    if (up) {
      *up = POINT{GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam)};
      ClientToScreen(m.hwnd, up);
    }
    return true;
  }
  if (PeekMessageA(&m, nullptr, WM_NCLBUTTONUP, WM_NCLBUTTONUP, PM_REMOVE | PM_NOYIELD)) {
    if (up) *up = POINT{GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam)};
    return true;
  }
  // Read after the capture was taken: a release still to come is routed to the tracker.
  if (GetAsyncKeyState(VK_LBUTTON) & 0x8000) return false;
  if (up) GetCursorPos(up);
  return true;
}

// ---- mouse ------------------------------------------------------------------------------------

static void MouseEvent(UINT msg, int x, int y, DWORD data) {
  {
    Guard g(UserLock());
    g_cursor = POINT{x, y};
  }
  // One look at the hooks: CallHooks finds none for this thread as HasHooks would.
  if (HooksInstalled(WH_MOUSE_LL)) {
    MSLLHOOKSTRUCT ll{POINT{x, y}, data << 16, LLMHF_INJECTED, (DWORD)velmora::NowMs(), 0};
    if (CallHooks(WH_MOUSE_LL, HC_ACTION, msg, (LPARAM)&ll)) return;
  }
  // The buttons' state, a caption drag and the capture, read under one lock.
  HWND drag, target;
  Drag d;
  {
    Guard g(UserLock());
    switch (msg) {
      case WM_LBUTTONDOWN: g_keys[VK_LBUTTON] |= 0x80; break;
      case WM_LBUTTONUP: g_keys[VK_LBUTTON] &= ~0x80; break;
      case WM_RBUTTONDOWN: g_keys[VK_RBUTTON] |= 0x80; break;
      case WM_RBUTTONUP: g_keys[VK_RBUTTON] &= ~0x80; break;
      case WM_MBUTTONDOWN: g_keys[VK_MBUTTON] |= 0x80; break;
      case WM_MBUTTONUP: g_keys[VK_MBUTTON] &= ~0x80; break;
    }
    drag = Live(g_drag.hwnd);
    d = g_drag;
    if (drag && msg == WM_LBUTTONUP) g_drag = Drag{};
    target = drag ? nullptr : Live(g_capture);
  }
  // The caption drag follows the mouse until the button comes up.
  if (drag) {
    if ((msg == WM_MOUSEMOVE || msg == WM_LBUTTONUP) && d.edge) {
      // The window proposes changes of its own (WM_SIZING) before it is sized.
      RECT r = SizedRect(d, x - d.start.x, y - d.start.y);
      Send(drag, WM_SIZING, (WPARAM)d.edge, (LPARAM)&r);
      SetWindowPos(drag, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
    } else if (msg == WM_MOUSEMOVE || msg == WM_LBUTTONUP) {
      SetWindowPos(drag, nullptr, d.rect.left + x - d.start.x, d.rect.top + y - d.start.y, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (msg == WM_LBUTTONUP) {
      Send(drag, WM_EXITSIZEMOVE, 0, 0);
      Send(drag, WM_CAPTURECHANGED, 0, 0);
    }
    return;
  }
  POINT pt{x, y};
  LRESULT hit = HTCLIENT;
  bool captured = target != nullptr;
  if (msg == WM_MOUSEWHEEL) {
    HWND f = GetFocus();
    target = f ? f : WindowFromPoint(pt);
    if (!target) return;
    PostTo(target, WM_MOUSEWHEEL, MAKEWPARAM(MouseKeys(), (short)data), MAKELPARAM(x, y), false);
    return;
  }
  if (!target) {
    target = WindowFromPointHit(pt, &hit);
    if (!target) {
      Guard g(UserLock());
      CheckLeaveLocked(nullptr, false);
      return;
    }
  }
  // What the routing reads of the window manager, and the leave, hover and
  // double-click bookkeeping, under one lock; the sends below are made
  // without it.
  bool nonclient = hit != HTCLIENT && !captured;
  UINT m = msg;
  bool ask_activate = false, alive;
  HWND top = nullptr;
  {
    Guard g(UserLock());
    Window* w = W(target);
    if (!w) return;
    if ((w->style & WS_DISABLED) && !captured) return;
    CheckLeaveLocked(target, nonclient);
    if (g_track.hwnd == target && (g_track.flags & TME_HOVER)) {
      int cx = GetSystemMetrics(SM_CXDOUBLECLK), cy = GetSystemMetrics(SM_CYDOUBLECLK);
      if (std::abs(x - g_track.hover_pt.x) > cx / 2 || std::abs(y - g_track.hover_pt.y) > cy / 2) {
        g_track.hover_pt = pt;
        g_track.hover_start = velmora::NowMs();
      }
    }
    // Double clicks: same button, same window, in time and in place; in the
    // frame whatever the class, in the client area with CS_DBLCLKS.
    if (IsButtonDown(msg)) {
      uint64_t now = velmora::NowMs();
      bool dbl = ((w->cls->wc.style & CS_DBLCLKS) || nonclient) && g_last_click.hwnd == target &&
                 g_last_click.msg == msg && now - g_last_click.time <= g_dblclk_ms &&
                 std::abs(x - g_last_click.pt.x) <= GetSystemMetrics(SM_CXDOUBLECLK) / 2 &&
                 std::abs(y - g_last_click.pt.y) <= GetSystemMetrics(SM_CYDOUBLECLK) / 2;
      if (dbl) {
        m = msg + (WM_LBUTTONDBLCLK - WM_LBUTTONDOWN);
        g_last_click = LastClick{};
      } else {
        g_last_click = LastClick{target, msg, now, pt};
      }
      // A press activates the top-level window it falls in, unless it is active or will not be.
      if (!captured && w->parent) {
        Window* t = TopLevel(w);
        top = t->handle;
        ask_activate = top != Live(g_active) && !(t->exstyle & WS_EX_NOACTIVATE);
      }
    }
    alive = !w->ncdestroyed;
  }
  if (ask_activate) {
    LRESULT r = Send(target, WM_MOUSEACTIVATE, (WPARAM)top, MAKELPARAM(hit, msg));
    if (r == MA_ACTIVATE || r == MA_ACTIVATEANDEAT || r == 0) {
      if (IsWindow(top) && IsWindowEnabled(top)) Activate(top, true);
    }
    if (r == MA_ACTIVATEANDEAT || r == MA_NOACTIVATEANDEAT) return;
    alive = IsWindow(target);
  }
  if (!captured && alive) Send(target, WM_SETCURSOR, (WPARAM)target, MAKELPARAM(hit, msg));
  // The message itself, posted if the window is still there.
  Guard g(UserLock());
  Window* w = W(target);
  if (!w || w->ncdestroyed) return;
  MSG q{target, m, 0, 0, (DWORD)velmora::NowMs(), g_cursor};
  if (nonclient) {
    q.message = m - WM_MOUSEMOVE + WM_NCMOUSEMOVE;
    q.wParam = (WPARAM)hit;
    q.lParam = MAKELPARAM(x, y);
    PostInput(w, q, q.message == WM_NCMOUSEMOVE);
  } else {
    POINT o = ClientOrigin(w);
    q.wParam = MouseKeys();
    q.lParam = MAKELPARAM(x - o.x, y - o.y);
    PostInput(w, q, m == WM_MOUSEMOVE);
  }
}

void InjectMouseMove(int x, int y) { MouseEvent(WM_MOUSEMOVE, x, y, 0); }
void InjectMouseButton(int b, bool down, int x, int y) {
  static const UINT downs[3] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
  if (b < 0 || b > 2) return;
  MouseEvent(downs[b] + (down ? 0 : 1), x, y, 0);
}
void InjectMouseWheel(int delta, int x, int y) { MouseEvent(WM_MOUSEWHEEL, x, y, (DWORD)(WORD)(short)delta); }

// As a move onto a point where no window of ours is: the tracked window
// hears its leave, and a hover on the way is not reported. Nothing else
// hears of it; the pointer's next move over the screen is routed as any.
void InjectMouseLeave() {
  Guard g(UserLock());
  CheckLeaveLocked(nullptr, false);
  g_track = Tracking{};
}

uint64_t HoverDeadline() {
  Guard g(UserLock());
  if (!g_track.hwnd || !(g_track.flags & TME_HOVER)) return UINT64_MAX;
  return g_track.hover_start + g_track.hover_ms;
}

// Hover timing runs on the platform clock, checked as the loop idles.
void CheckHover() {
  HWND h;
  POINT pt;
  bool nonclient;
  {
    Guard g(UserLock());
    if (!g_track.hwnd || !(g_track.flags & TME_HOVER)) return;
    if (velmora::NowMs() < g_track.hover_start + g_track.hover_ms) return;
    h = g_track.hwnd;
    pt = g_cursor;
    nonclient = g_track.nonclient;
    g_track.flags &= ~TME_HOVER;
    if (!g_track.flags) g_track = Tracking{};
  }
  if (!IsWindow(h)) return;
  if (nonclient) {
    PostMessageA(h, 0x02A0 /* WM_NCMOUSEHOVER */, HTCAPTION, MAKELPARAM(pt.x, pt.y));
  } else {
    ScreenToClient(h, &pt);
    PostMessageA(h, WM_MOUSEHOVER, MouseKeys(), MAKELPARAM(pt.x, pt.y));
  }
}

// ---- keyboard ------------------------------------------------------------------------------

void InjectKey(unsigned vk, bool down) {
  vk &= 0xFF;
  UINT scan = MapVirtualKeyA(vk, 0);
  bool alt;
  bool was_down;
  {
    Guard g(UserLock());
    was_down = g_keys[vk] & 0x80;
    alt = (g_keys[VK_MENU] & 0x80) || (vk == VK_MENU && down);
  }
  if (HasHooks(WH_KEYBOARD_LL)) {
    KBDLLHOOKSTRUCT ll{vk, scan, (DWORD)(LLKHF_INJECTED | (alt ? LLKHF_ALTDOWN : 0) | (down ? 0 : LLKHF_UP)),
                       (DWORD)velmora::NowMs(), 0};
    if (CallHooks(WH_KEYBOARD_LL, HC_ACTION, down ? (alt && vk != VK_MENU ? WM_SYSKEYDOWN : WM_KEYDOWN)
                                                  : (alt && vk != VK_MENU ? WM_SYSKEYUP : WM_KEYUP),
                  (LPARAM)&ll))
      return;
  }
  HWND target;
  {
    Guard g(UserLock());
    auto set = [&](unsigned k) {
      if (down) {
        if (!(g_keys[k] & 0x80)) g_keys[k] ^= 1;
        g_keys[k] |= 0x80;
      } else {
        g_keys[k] &= ~0x80;
      }
    };
    set(vk);
    if (vk == VK_LSHIFT || vk == VK_RSHIFT) set(VK_SHIFT);
    if (vk == VK_LCONTROL || vk == VK_RCONTROL) set(VK_CONTROL);
    if (vk == VK_LMENU || vk == VK_RMENU) set(VK_MENU);
    if (vk == VK_SHIFT) set(VK_LSHIFT);
    if (vk == VK_CONTROL) set(VK_LCONTROL);
    if (vk == VK_MENU) set(VK_LMENU);
    target = Live(g_focus);
    if (!target) target = Live(g_active);
  }
  // A registered hot key's press goes to its window alone.
  if (down && TakeHotKey(vk, was_down)) return;
  if (!target) return;
  bool sys = (alt && !(GetKeyState(VK_CONTROL) < 0)) || vk == VK_F10 || GetFocus() == nullptr;
  UINT m = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
  LPARAM lp = 1 | (scan << 16);
  if (alt) lp |= 1 << 29;
  if (down && was_down) lp |= 1 << 30;
  if (!down) lp |= (1u << 30) | (1u << 31);
  PostTo(target, m, vk, lp, false);
}

void RouteKeyLocked(MSG* m, DWORD tid) {
  HWND f = Live(g_focus), t = f ? f : Live(g_active);
  Window* w = t ? W(t) : nullptr;
  if (!w || w->tid != tid) return;
  m->hwnd = t;
  const bool alt = m->lParam & (1 << 29);
  if (alt || m->wParam == VK_F10) return;
  if (m->message == WM_KEYDOWN || m->message == WM_SYSKEYDOWN) m->message = f ? WM_KEYDOWN : WM_SYSKEYDOWN;
  if (m->message == WM_KEYUP || m->message == WM_SYSKEYUP) m->message = f ? WM_KEYUP : WM_SYSKEYUP;
}

}  // namespace veluser

using namespace veluser;

// ---- public API ----------------------------------------------------------------------

HWND WINAPI GetActiveWindow() {
  Guard g(UserLock());
  return Live(g_active);
}

HWND WINAPI SetActiveWindow(HWND hwnd) {
  HWND old = GetActiveWindow();
  if (hwnd) {
    Guard g(UserLock());
    Window* w = W(hwnd);
    if (!w) return nullptr;
    if (!IsTopLevel(w)) hwnd = TopLevel(w)->handle;
  }
  Activate(hwnd, false);
  return old;
}

BOOL WINAPI SetForegroundWindow(HWND hwnd) {
  if (!IsWindow(hwnd)) return FALSE;
  SetActiveWindow(hwnd);
  return TRUE;
}

HWND WINAPI GetForegroundWindow() { return GetActiveWindow(); }

HWND WINAPI GetFocus() {
  Guard g(UserLock());
  return Live(g_focus);
}

HWND WINAPI SetFocus(HWND hwnd) {
  HWND old = GetFocus();
  if (hwnd) {
    HWND top;
    {
      Guard g(UserLock());
      Window* w = W(hwnd);
      if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
      }
      for (Window* x = w; x && x->parent; x = x->parent)
        if (x->style & (WS_DISABLED | WS_MINIMIZE)) return nullptr;
      top = TopLevel(w)->handle;
    }
    if (CallHooks(WH_CBT, HCBT_SETFOCUS, (WPARAM)hwnd, (LPARAM)old)) return nullptr;
    if (GetActiveWindow() != top) {
      Activate(top, false);
      if (GetActiveWindow() != top) return nullptr;
      if (GetFocus() == hwnd) return old;
      old = GetFocus();
    }
  } else if (CallHooks(WH_CBT, HCBT_SETFOCUS, 0, (LPARAM)old)) {
    return nullptr;
  }
  if (old == hwnd) return old;
  {
    Guard g(UserLock());
    g_focus = hwnd;
  }
  if (old && IsWindow(old)) Send(old, WM_KILLFOCUS, (WPARAM)hwnd, 0);
  if (hwnd && GetFocus() == hwnd) Send(hwnd, WM_SETFOCUS, (WPARAM)old, 0);
  return old;
}

HWND WINAPI GetCapture() {
  Guard g(UserLock());
  return Live(g_capture);
}

HWND WINAPI SetCapture(HWND hwnd) {
  HWND old;
  {
    Guard g(UserLock());
    old = Live(g_capture);
    if (hwnd && !W(hwnd)) return old;
    g_capture = hwnd;
  }
  if (old && old != hwnd) Send(old, WM_CAPTURECHANGED, 0, (LPARAM)hwnd);
  return old;
}

BOOL WINAPI ReleaseCapture() {
  HWND old;
  {
    Guard g(UserLock());
    old = Live(g_capture);
    g_capture = nullptr;
  }
  if (old) Send(old, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

BOOL WINAPI EnableWindow(HWND hwnd, BOOL enable) {
  bool was_disabled;
  {
    Guard g(UserLock());
    Window* w = W(hwnd);
    if (!w) return FALSE;
    was_disabled = (w->style & WS_DISABLED) != 0;
    if (enable && was_disabled) w->style &= ~WS_DISABLED;
  }
  if (enable && was_disabled) {
    Send(hwnd, WM_ENABLE, TRUE, 0);
  } else if (!enable && !was_disabled) {
    Send(hwnd, WM_CANCELMODE, 0, 0);
    {
      Guard g(UserLock());
      if (Window* w = W(hwnd)) w->style |= WS_DISABLED;
    }
    HWND f = GetFocus();
    if (f && (f == hwnd || IsChild(hwnd, f))) SetFocus(nullptr);
    HWND c = GetCapture();
    if (c && (c == hwnd || IsChild(hwnd, c))) ReleaseCapture();
    Send(hwnd, WM_ENABLE, FALSE, 0);
  }
  return was_disabled;
}

BOOL WINAPI TrackMouseEvent(LPTRACKMOUSEEVENT tme) {
  if (!tme || tme->cbSize != sizeof(*tme)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Guard g(UserLock());
  if (tme->dwFlags & TME_QUERY) {
    tme->hwndTrack = g_track.hwnd;
    tme->dwFlags = g_track.flags | (g_track.nonclient ? TME_NONCLIENT : 0);
    tme->dwHoverTime = g_track.hover_ms;
    return TRUE;
  }
  if (!W(tme->hwndTrack)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  DWORD what = tme->dwFlags & (TME_HOVER | TME_LEAVE);
  if (tme->dwFlags & TME_CANCEL) {
    if (g_track.hwnd == tme->hwndTrack) {
      g_track.flags &= ~what;
      if (!g_track.flags) g_track = Tracking{};
    }
    return TRUE;
  }
  bool nonclient = (tme->dwFlags & TME_NONCLIENT) != 0;
  // Tracking a window the mouse is not over reports leave at once.
  HWND under = nullptr;
  for (Window* t : Desktop()->children) {
    if (!(t->style & WS_VISIBLE) || t->message_only) continue;
    RECT r = ScreenWindowRect(t);
    if (!PtInRect(&r, g_cursor)) continue;
    if (t->wrgn && !t->wrgn->Contains(g_cursor.x - r.left, g_cursor.y - r.top)) continue;
    Window* w = t;
    for (bool deeper = true; deeper;) {
      deeper = false;
      RECT cr = ScreenClientRect(w);
      if (!PtInRect(&cr, g_cursor)) break;
      for (Window* c : w->children) {
        RECT cw = ScreenWindowRect(c);
        if ((c->style & WS_VISIBLE) && !(c->style & WS_DISABLED) && PtInRect(&cw, g_cursor)) {
          w = c;
          deeper = true;
          break;
        }
      }
    }
    under = w->handle;
    break;
  }
  if (under != tme->hwndTrack && (what & TME_LEAVE)) {
    Window* w = W(tme->hwndTrack);
    MSG m{tme->hwndTrack, WM_MOUSELEAVE, 0, 0, (DWORD)velmora::NowMs(), g_cursor};
    if (auto q = QueueOf(w->tid)) {
      q->posted.push_back(m);
      q->new_input |= QS_POSTMESSAGE;
      q->Wake();
    }
    return TRUE;
  }
  if (g_track.hwnd != tme->hwndTrack) g_track = Tracking{};
  g_track.hwnd = tme->hwndTrack;
  g_track.flags |= what;
  g_track.nonclient = nonclient;
  if (what & TME_HOVER) {
    g_track.hover_ms = tme->dwHoverTime == HOVER_DEFAULT ? 400 : tme->dwHoverTime;
    g_track.hover_start = velmora::NowMs();
    g_track.hover_pt = g_cursor;
    if (auto q = QueueOf(W(tme->hwndTrack)->tid)) q->Wake();
  }
  return TRUE;
}
BOOL WINAPI _TrackMouseEvent(LPTRACKMOUSEEVENT tme) { return TrackMouseEvent(tme); }

namespace veluser {
// Key state as of the last input message this thread took from its queue.
thread_local BYTE t_keys[256];

void SyncKeyState(const MSG& m) {
  auto set = [](unsigned k, bool down) {
    if (down) {
      if (!(t_keys[k] & 0x80)) t_keys[k] ^= 1;
      t_keys[k] |= 0x80;
    } else {
      t_keys[k] &= ~0x80;
    }
  };
  switch (m.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP: {
      bool down = m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN;
      unsigned vk = m.wParam & 0xFF;
      set(vk, down);
      if (vk == VK_SHIFT || vk == VK_LSHIFT || vk == VK_RSHIFT) set(VK_SHIFT, down);
      if (vk == VK_CONTROL || vk == VK_LCONTROL || vk == VK_RCONTROL) set(VK_CONTROL, down);
      if (vk == VK_MENU || vk == VK_LMENU || vk == VK_RMENU) set(VK_MENU, down);
      break;
    }
    case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK: case WM_NCLBUTTONDOWN: case WM_NCLBUTTONDBLCLK: set(VK_LBUTTON, true); break;
    case WM_LBUTTONUP: case WM_NCLBUTTONUP: set(VK_LBUTTON, false); break;
    case WM_RBUTTONDOWN: case WM_RBUTTONDBLCLK: case WM_NCRBUTTONDOWN: set(VK_RBUTTON, true); break;
    case WM_RBUTTONUP: case WM_NCRBUTTONUP: set(VK_RBUTTON, false); break;
  }
}
}  // namespace veluser

SHORT WINAPI GetKeyState(int vk) {
  BYTE k = t_keys[vk & 0xFF];
  return (SHORT)(((k & 0x80) ? 0xFF80 : 0) | (k & 1));
}
SHORT WINAPI GetAsyncKeyState(int vk) {
  Guard g(UserLock());
  return (g_keys[vk & 0xFF] & 0x80) ? (SHORT)0x8000 : 0;
}
BOOL WINAPI GetKeyboardState(PBYTE state) {
  if (!state) return FALSE;
  memcpy(state, t_keys, 256);
  return TRUE;
}
// The thread's key state, as GetKeyState and GetKeyboardState read it;
// the keyboard itself (GetAsyncKeyState) is unchanged.
BOOL WINAPI SetKeyboardState(PBYTE state) {
  if (!state) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  memcpy(t_keys, state, 256);
  return TRUE;
}
namespace veluser {
namespace {
// Synthesised input from a thread that owns no window (a library's network
// thread) goes through an input thread of the platform's own, in order, as
// Windows queues it: taking it to a window may wait for the window's thread,
// and that thread may be waiting for the caller to end. A thread with
// windows takes its own input at once, as before.
// The input thread ends when the process exits, before static destructors
// free the windows: input still queued then is dropped, and the delivery in
// progress is waited for.
class SynthInput;
SynthInput& Synth();
class SynthInput {
 public:
  void Run(std::function<void()> f) {
    if (!OwnsWindow()) {
      {
        std::lock_guard<std::mutex> lock(mu_);
        if (stopping_) return;  // the process is ending: no window is left to take it
        todo_.push_back(std::move(f));
        if (!thread_.joinable()) {
          thread_ = std::thread([this] { Loop(); });
          // Registered after the window table was made (OwnsWindow made it),
          // so it runs before the table is destroyed.
          std::atexit([] { Synth().Stop(); });
        }
      }
      cv_.notify_one();
      return;
    }
    f();
  }

 private:
  static bool OwnsWindow() {
    const DWORD me = GetCurrentThreadId();
    std::vector<Window*> all;
    Guard g(UserLock());
    AllWindows(all);
    for (Window* w : all)
      if (w->tid == me) return true;
    return false;
  }
  void Loop() {
    for (;;) {
      std::function<void()> f;
      {
        std::unique_lock<std::mutex> lock(mu_);
        cv_.wait(lock, [this] { return stopping_ || !todo_.empty(); });
        if (stopping_) break;
        f = std::move(todo_.front());
        todo_.pop_front();
      }
      f();
    }
    {
      std::lock_guard<std::mutex> lock(mu_);
      ended_ = true;
    }
    cv_.notify_all();
  }
  void Stop() {
    std::thread t;
    bool ended;
    {
      std::unique_lock<std::mutex> lock(mu_);
      stopping_ = true;
      todo_.clear();
      t = std::move(thread_);
      cv_.notify_all();
      // A delivery waiting for a window's thread that no longer takes its
      // messages must not hold the exit for ever.
      ended = t.get_id() == std::this_thread::get_id() ||
              cv_.wait_for(lock, std::chrono::seconds(5), [this] { return ended_; });
    }
    if (!t.joinable()) return;
    if (ended && t.get_id() != std::this_thread::get_id())
      t.join();
    else
      t.detach();
  }
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> todo_;
  std::thread thread_;
  bool stopping_ = false, ended_ = false;
};
void SynthMoveDone() {
  Guard g(UserLock());
  --g_synth_moves;
}
SynthInput& Synth() {
  static SynthInput* s = new SynthInput;  // never destroyed: exit ends its thread first
  return *s;
}
}  // namespace
}  // namespace veluser

void WINAPI keybd_event(BYTE vk, BYTE, DWORD flags, ULONG_PTR) {
  const bool down = !(flags & KEYEVENTF_KEYUP);
  Synth().Run([vk, down] { InjectKey(vk, down); });
}

void WINAPI mouse_event(DWORD flags, DWORD dx, DWORD dy, DWORD data, ULONG_PTR) {
  POINT at;
  GetCursorPos(&at);
  if (flags & MOUSEEVENTF_MOVE) {
    if (flags & MOUSEEVENTF_ABSOLUTE) {
      const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
      at.x = int((int64_t)(dx & 0xFFFF) * w / 65536);
      at.y = int((int64_t)(dy & 0xFFFF) * h / 65536);
    } else {
      at.x += (int)dx;
      at.y += (int)dy;
    }
  }
  if (flags & MOUSEEVENTF_MOVE) {
    Guard g(UserLock());
    NoteSynthMove(at);
  }
  Synth().Run([flags, data, at] {
    if (flags & MOUSEEVENTF_MOVE) {
      InjectMouseMove(at.x, at.y);
      SynthMoveDone();
    }
    const struct {
    DWORD flag;
    int button;
    bool down;
  } buttons[] = {{MOUSEEVENTF_LEFTDOWN, 0, true},    {MOUSEEVENTF_LEFTUP, 0, false},
                 {MOUSEEVENTF_RIGHTDOWN, 1, true},   {MOUSEEVENTF_RIGHTUP, 1, false},
                 {MOUSEEVENTF_MIDDLEDOWN, 2, true},  {MOUSEEVENTF_MIDDLEUP, 2, false}};
    for (const auto& b : buttons)
      if (flags & b.flag) InjectMouseButton(b.button, b.down, at.x, at.y);
    if (flags & MOUSEEVENTF_WHEEL) InjectMouseWheel((int)(short)(WORD)data, at.x, at.y);
  });
}

UINT WINAPI MapVirtualKeyA(UINT code, UINT type) {
  // A US keyboard's scan codes for the keys our callers name.
  static const struct {
    UINT vk, scan;
  } table[] = {{VK_ESCAPE, 1},  {'1', 2},        {'2', 3},         {'3', 4},        {'4', 5},      {'5', 6},
               {'6', 7},        {'7', 8},        {'8', 9},         {'9', 10},       {'0', 11},     {VK_BACK, 14},
               {VK_TAB, 15},    {'Q', 16},       {'W', 17},        {'E', 18},       {'R', 19},     {'T', 20},
               {'Y', 21},       {'U', 22},       {'I', 23},        {'O', 24},       {'P', 25},     {VK_RETURN, 28},
               {VK_CONTROL, 29}, {'A', 30},      {'S', 31},        {'D', 32},       {'F', 33},     {'G', 34},
               {'H', 35},       {'J', 36},       {'K', 37},        {'L', 38},       {VK_SHIFT, 42}, {'Z', 44},
               {'X', 45},       {'C', 46},       {'V', 47},        {'B', 48},       {'N', 49},     {'M', 50},
               {VK_MENU, 56},   {VK_SPACE, 57},  {VK_CAPITAL, 58}, {VK_F1, 59},     {VK_F2, 60},   {VK_F3, 61},
               {VK_F4, 62},     {VK_F5, 63},     {VK_F6, 64},      {VK_F7, 65},     {VK_F8, 66},   {VK_F9, 67},
               {VK_F10, 68},    {VK_HOME, 71},   {VK_UP, 72},      {VK_PRIOR, 73},  {VK_LEFT, 75}, {VK_RIGHT, 77},
               {VK_END, 79},    {VK_DOWN, 80},   {VK_NEXT, 81},    {VK_INSERT, 82}, {VK_DELETE, 83}, {VK_F11, 87},
               {VK_F12, 88}};
  for (auto& e : table) {
    if (type == 0 && e.vk == code) return e.scan;
    if (type == 1 && e.scan == code) return e.vk;
  }
  if (type == 2) {
    if (code >= 'A' && code <= 'Z') return code;
    if (code >= '0' && code <= '9') return code;
    if (code == VK_SPACE) return ' ';
  }
  return 0;
}

int WINAPI GetKeyNameTextA(LONG lParam, LPSTR buf, int size) {
  if (!buf || size <= 0) return 0;
  buf[0] = 0;
  UINT vk = MapVirtualKeyA((lParam >> 16) & 0xFF, 1);
  char name[16] = {};
  static const struct {
    UINT vk;
    const char* name;
  } names[] = {{VK_ESCAPE, "Esc"},     {VK_BACK, "Backspace"}, {VK_TAB, "Tab"},      {VK_RETURN, "Enter"},
               {VK_CONTROL, "Ctrl"},   {VK_SHIFT, "Shift"},    {VK_MENU, "Alt"},     {VK_SPACE, "Space"},
               {VK_CAPITAL, "Caps Lock"}, {VK_HOME, "Home"},   {VK_UP, "Up"},        {VK_PRIOR, "Page Up"},
               {VK_LEFT, "Left"},      {VK_RIGHT, "Right"},    {VK_END, "End"},      {VK_DOWN, "Down"},
               {VK_NEXT, "Page Down"}, {VK_INSERT, "Insert"},  {VK_DELETE, "Delete"}};
  if (vk >= VK_F1 && vk <= VK_F12) snprintf(name, sizeof name, "F%u", vk - VK_F1 + 1);
  else if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) name[0] = (char)vk;
  else
    for (auto& n : names)
      if (n.vk == vk) snprintf(name, sizeof name, "%s", n.name);
  int len = (int)std::min(strlen(name), (size_t)size - 1);
  memcpy(buf, name, (size_t)len);
  buf[len] = 0;
  return len;
}

POINT veluser::CursorPosLocked() { return g_cursor; }

BOOL WINAPI GetCursorPos(LPPOINT pt) {
  if (!pt) return FALSE;
  Guard g(UserLock());
  *pt = g_synth_moves ? g_synth_cursor : g_cursor;
  return TRUE;
}

BOOL WINAPI SetCursorPos(int x, int y) {
  {
    Guard g(UserLock());
    g_cursor = POINT{x, y};  // read back at once, whoever delivers the move
    NoteSynthMove(POINT{x, y});
  }
  Synth().Run([x, y] {
    InjectMouseMove(x, y);
    SynthMoveDone();
  });
  return TRUE;
}

HCURSOR WINAPI SetCursor(HCURSOR c) {
  HCURSOR old;
  {
    Guard g(UserLock());
    old = g_cursor_shape;
    g_cursor_shape = c;
  }
  if (c != old) {
    UINT id = c ? SystemCursorId(c) : 0;
    std::vector<uint32_t> px;
    int w = 0, h = 0, hx = 0, hy = 0;
    if (!id && c && CursorPixels(c, px, w, h, hx, hy))
      ShowScreenCursorImage(std::move(px), w, h, hx, hy);
    else
      ShowScreenCursor(id ? id : 32512);
  }
  return old;
}
HCURSOR WINAPI GetCursor() {
  Guard g(UserLock());
  return g_cursor_shape;
}

HCURSOR WINAPI LoadCursorA(HINSTANCE inst, LPCSTR name) {
  if (inst || !IS_INTRESOURCE(name)) return (HCURSOR)ResourceIcon(inst, name, true);
  return SystemImage((UINT)(uintptr_t)name, true);
}

HICON WINAPI LoadIconA(HINSTANCE inst, LPCSTR name) {
  if (inst || !IS_INTRESOURCE(name)) return ResourceIcon(inst, name, false);
  return SystemImage((UINT)(uintptr_t)name, false);
}

int WINAPI ShowCursor(BOOL show) {
  Guard g(UserLock());
  return show ? ++g_cursor_count : --g_cursor_count;
}
BOOL WINAPI ClipCursor(const RECT*) { return TRUE; }
UINT WINAPI GetDoubleClickTime() { return g_dblclk_ms; }
BOOL WINAPI SetDoubleClickTime(UINT ms) {
  g_dblclk_ms = ms ? ms : 500;
  return TRUE;
}
BOOL WINAPI DragDetect(HWND, POINT) { return FALSE; }
// A beep rings the desktop's bell where the screen is on an X server
// (elsewhere it is silent); tests count them.
namespace {
std::atomic<int> g_beeps{0};
}
void WINAPI MessageBeep(UINT) {
  ++g_beeps;
  xdesk::Bell();
}
int PlatformTest_Beeps() { return g_beeps.load(); }
BOOL WINAPI FlashWindow(HWND hwnd, BOOL) { return GetActiveWindow() == hwnd; }


// Scroll bars: the "ScrollBar" control and the window scroll bars of
// WS_HSCROLL / WS_VSCROLL (kept with the non-client area), SetScrollInfo and
// friends, and tracking with auto-repeat on the platform clock.
//
// Tracking needs no nested loop: a hidden popup takes the capture for the
// drag, so the thread that feeds the mouse keeps running. Arrows and the
// page areas repeat after 400 ms, then every 50 ms, while pressed.
#include <algorithm>
#include <map>

#include "controls_internal.h"
#include "user_internal.h"

namespace veluser {

namespace {

struct Bar {
  int min = 0, max = 0;
  UINT page = 0;
  int pos = 0, track = 0;
  UINT arrows = ESB_ENABLE_BOTH;
  bool tracking = false;
};

std::map<std::pair<HWND, int>, Bar>& Bars() {
  static std::map<std::pair<HWND, int>, Bar> m;
  return m;
}

Bar& BarOf(HWND h, int bar) {
  auto key = std::make_pair(h, bar);
  auto& m = Bars();
  auto it = m.find(key);
  if (it != m.end()) return it->second;
  Bar b;
  if (bar != SB_CTL) b.max = 100;  // a window's bars start at 0..100
  return m.emplace(key, b).first->second;
}

DWORD Style(HWND h) { return (DWORD)GetWindowLongA(h, GWL_STYLE); }

bool Scrollable(const Bar& b) { return b.max > b.min && (b.page == 0 || (int)b.page <= b.max - b.min); }

// Screen rectangle of a window's scroll bar.
bool WindowBarRect(HWND h, int bar, RECT* out) {
  DWORD s = Style(h);
  if (bar == SB_VERT && !(s & WS_VSCROLL)) return false;
  if (bar == SB_HORZ && !(s & WS_HSCROLL)) return false;
  RECT cr;
  GetClientRect(h, &cr);
  POINT o{0, 0};
  ClientToScreen(h, &o);
  OffsetRect(&cr, o.x, o.y);
  int cx = GetSystemMetrics(SM_CXVSCROLL);
  if (bar == SB_VERT && (GetWindowLongA(h, GWL_EXSTYLE) & WS_EX_LEFTSCROLLBAR))
    *out = RECT{cr.left - cx, cr.top, cr.left, cr.bottom};
  else if (bar == SB_VERT)
    *out = RECT{cr.right, cr.top, cr.right + cx, cr.bottom};
  else *out = RECT{cr.left, cr.bottom, cr.right, cr.bottom + GetSystemMetrics(SM_CYHSCROLL)};
  return true;
}

bool BarRect(HWND h, int bar, RECT* out, bool* vert) {
  if (bar == SB_CTL) {
    GetWindowRect(h, out);
    *vert = Style(h) & SBS_VERT;
    return true;
  }
  *vert = bar == SB_VERT;
  return WindowBarRect(h, bar, out);
}

void PaintBar(HWND h, int bar, HDC hdc, const RECT& rc, bool vert) {
  Bar b;
  {
    Guard g(UserLock());
    b = BarOf(h, bar);
  }
  int pos = b.tracking ? b.track : b.pos;
  bool enabled = IsWindowEnabled(h) && b.arrows != ESB_DISABLE_BOTH && Scrollable(b);
  DrawScrollBarRect(hdc, rc, vert, b.min, b.max, (int)b.page, pos, enabled);
}

void RedrawBar(HWND h, int bar) {
  if (bar == SB_CTL) {
    InvalidateRect(h, nullptr, FALSE);
    return;
  }
  if (!IsWindowVisible(h)) return;
  HDC dc = GetWindowDC(h);
  if (!dc) return;
  RECT wr, br;
  GetWindowRect(h, &wr);
  bool vert;
  if (BarRect(h, bar, &br, &vert)) {
    OffsetRect(&br, -wr.left, -wr.top);
    PaintBar(h, bar, dc, br, vert);
  }
  ReleaseDC(h, dc);
}

void ShowWindowBar(HWND h, int bar, bool show) {
  DWORD s = Style(h), flag = bar == SB_VERT ? WS_VSCROLL : bar == SB_HORZ ? WS_HSCROLL : WS_VSCROLL | WS_HSCROLL;
  DWORD ns = show ? s | flag : s & ~flag;
  if (ns == s) return;
  SetWindowLongA(h, GWL_STYLE, (LONG)ns);
  SetWindowPos(h, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// ---- tracking -----------------------------------------------------------------------------------------

enum Part { kNone, kArrow1, kPage1, kThumb, kPage2, kArrow2 };

struct Track {
  HWND owner = nullptr;  // the window with the bar (or the control)
  int bar = SB_VERT;
  Part part = kNone;
  POINT last{};
  int grab = 0;  // pointer offset inside the thumb
};
Track g_track;
HWND g_tracker = nullptr;

Part PartAt(HWND h, int bar, POINT screen, int* thumb_at = nullptr, int* thumb_len = nullptr) {
  RECT rc;
  bool vert;
  if (!BarRect(h, bar, &rc, &vert) || !PtInRect(&rc, screen)) return kNone;
  Bar b;
  {
    Guard g(UserLock());
    b = BarOf(h, bar);
  }
  int arrow = vert ? GetSystemMetrics(SM_CYVSCROLL) : GetSystemMetrics(SM_CXHSCROLL);
  int total = vert ? rc.bottom - rc.top : rc.right - rc.left;
  arrow = std::min(arrow, total / 2);
  int off = vert ? screen.y - rc.top : screen.x - rc.left;
  if (off < arrow) return kArrow1;
  if (off >= total - arrow) return kArrow2;
  int len;
  RECT local{0, 0, rc.right - rc.left, rc.bottom - rc.top};
  int at = ScrollThumb(local, vert, b.min, b.max, (int)b.page, b.pos, &len);
  if (thumb_at) *thumb_at = at;
  if (thumb_len) *thumb_len = len;
  if (at < 0 || !Scrollable(b)) return kPage1;
  if (off < at) return kPage1;
  if (off >= at + len) return kPage2;
  return kThumb;
}

void SendScroll(HWND owner, int bar, WORD code, int pos) {
  bool vert = bar == SB_CTL ? (Style(owner) & SBS_VERT) : bar == SB_VERT;
  UINT msg = vert ? WM_VSCROLL : WM_HSCROLL;
  WPARAM wp = MAKEWPARAM(code, (WORD)pos);
  if (bar == SB_CTL) SendMessageA(GetParent(owner), msg, wp, (LPARAM)owner);
  else SendMessageA(owner, msg, wp, 0);
}

WORD CodeOf(Part p) {
  switch (p) {
    case kArrow1: return SB_LINEUP;
    case kArrow2: return SB_LINEDOWN;
    case kPage1: return SB_PAGEUP;
    case kPage2: return SB_PAGEDOWN;
    default: return SB_ENDSCROLL;
  }
}

int PosFromPointer(const Track& t, POINT screen) {
  RECT rc;
  bool vert;
  if (!BarRect(t.owner, t.bar, &rc, &vert)) return 0;
  Bar b;
  {
    Guard g(UserLock());
    b = BarOf(t.owner, t.bar);
  }
  int arrow = vert ? GetSystemMetrics(SM_CYVSCROLL) : GetSystemMetrics(SM_CXHSCROLL);
  int total = vert ? rc.bottom - rc.top : rc.right - rc.left;
  int len;
  RECT local{0, 0, rc.right - rc.left, rc.bottom - rc.top};
  ScrollThumb(local, vert, b.min, b.max, (int)b.page, b.pos, &len);
  int track = total - 2 * arrow - len;
  int off = (vert ? screen.y - rc.top : screen.x - rc.left) - arrow - t.grab;
  int span = b.max - b.min + 1 - (int)std::max<UINT>(b.page, 1);
  if (track <= 0 || span <= 0) return b.min;
  return std::clamp(b.min + MulDiv(off, span, track), b.min, b.min + span);
}

// Ends the tracking: the final thumb position, SB_ENDSCROLL, the capture given back.
void EndTrack(HWND tracker, bool release) {
  if (!g_tracker || g_tracker != tracker) return;
  g_tracker = nullptr;
  KillTimer(tracker, 1);
  Track done = g_track;
  g_track = Track{};
  if (release) ReleaseCapture();
  if (IsWindow(done.owner)) {
    int pos;
    {
      Guard g(UserLock());
      Bar& b = BarOf(done.owner, done.bar);
      b.tracking = false;
      pos = b.track;
    }
    if (done.part == kThumb) SendScroll(done.owner, done.bar, SB_THUMBPOSITION, pos);
    SendScroll(done.owner, done.bar, SB_ENDSCROLL, 0);
    RedrawBar(done.owner, done.bar);
  }
  DestroyWindow(tracker);
}

LRESULT CALLBACK TrackerProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  Track& t = g_track;
  switch (msg) {
    case WM_MOUSEMOVE: {
      POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      ClientToScreen(h, &p);
      t.last = p;
      if (t.part == kThumb && IsWindow(t.owner)) {
        int pos = PosFromPointer(t, p);
        bool changed;
        {
          Guard g(UserLock());
          Bar& b = BarOf(t.owner, t.bar);
          changed = b.track != pos;
          b.track = pos;
        }
        if (changed) {
          RedrawBar(t.owner, t.bar);
          SendScroll(t.owner, t.bar, SB_THUMBTRACK, pos);
        }
      }
      return 0;
    }
    case WM_TIMER: {
      if (t.part == kThumb || !IsWindow(t.owner)) return 0;
      KillTimer(h, 1);
      if (PartAt(t.owner, t.bar, t.last) == t.part) SendScroll(t.owner, t.bar, CodeOf(t.part), 0);
      SetTimer(h, 1, 50, nullptr);
      return 0;
    }
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED: EndTrack(h, msg == WM_LBUTTONUP); return 0;
  }
  return DefWindowProcA(h, msg, wp, lp);
}

void StartTrack(HWND owner, int bar, POINT screen) {
  if (g_tracker) return;
  int at = 0, len = 0;
  Part p = PartAt(owner, bar, screen, &at, &len);
  if (p == kNone) return;
  {
    Guard g(UserLock());
    Bar& b = BarOf(owner, bar);
    if (!Scrollable(b) || b.arrows == ESB_DISABLE_BOTH) return;
    b.track = b.pos;
    b.tracking = p == kThumb;
  }
  HWND tr = CreateTracker("VelmoraScrollTrack", TrackerProc);
  if (!tr) return;
  g_tracker = tr;
  g_track = Track{owner, bar, p, screen, 0};
  if (p == kThumb) {
    RECT rc;
    bool vert;
    BarRect(owner, bar, &rc, &vert);
    int arrow = vert ? GetSystemMetrics(SM_CYVSCROLL) : GetSystemMetrics(SM_CXHSCROLL);
    (void)arrow;
    g_track.grab = (vert ? screen.y - rc.top : screen.x - rc.left) - at;
  }
  SetCapture(tr);
  if (p != kThumb) {
    SendScroll(owner, bar, CodeOf(p), 0);
    SetTimer(tr, 1, 400, nullptr);
  } else {
    RedrawBar(owner, bar);
  }
  if (g_tracker == tr && PressAlreadyOver(nullptr)) EndTrack(tr, true);
}

int SetInfo(HWND h, int bar, const SCROLLINFO* si, BOOL redraw) {
  bool show_change = false, show = false;
  int pos;
  {
    Guard g(UserLock());
    Bar& b = BarOf(h, bar);
    bool was = Scrollable(b);
    if (si->fMask & SIF_RANGE) b.min = si->nMin, b.max = si->nMax;
    if (si->fMask & SIF_PAGE) b.page = si->nPage;
    int range = b.max - b.min + 1;
    if ((int)b.page > range) b.page = (UINT)std::max(range, 0);
    if (si->fMask & SIF_POS) b.pos = si->nPos;
    int top = b.max - std::max((int)b.page - 1, 0);
    b.pos = std::clamp(b.pos, b.min, std::max(b.min, top));
    pos = b.pos;
    bool now = Scrollable(b);
    if (bar != SB_CTL && (si->fMask & (SIF_RANGE | SIF_PAGE))) {
      show = now || (si->fMask & SIF_DISABLENOSCROLL);
      show_change = true;
    }
    (void)was;
  }
  if (show_change) {
    DWORD flag = bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL;
    if (((Style(h) & flag) != 0) != show) ShowWindowBar(h, bar, show);
  }
  if (redraw) RedrawBar(h, bar);
  return pos;
}

// The bar's parts as an accessibility client sees them: a bar that is not
// shown is invisible; one that is shown but cannot scroll (kept by
// SIF_DISABLENOSCROLL, or disabled) is unavailable, its thumb and page areas
// invisible.
bool BarInfo(HWND h, int bar, SCROLLBARINFO* out) {
  RECT rc{};
  bool vert = bar == SB_VERT;
  bool shown = BarRect(h, bar, &rc, &vert);
  if (bar == SB_CTL) shown = IsWindowVisible(h);
  Bar b;
  {
    Guard g(UserLock());
    b = BarOf(h, bar);
  }
  if (!shown) {
    // Where the bar would be: against the client area's right or bottom edge.
    RECT cr;
    GetClientRect(h, &cr);
    POINT o{0, 0};
    ClientToScreen(h, &o);
    OffsetRect(&cr, o.x, o.y);
    rc = vert ? RECT{cr.right, cr.top, cr.right, cr.bottom} : RECT{cr.left, cr.bottom, cr.right, cr.bottom};
  }
  int arrow = vert ? GetSystemMetrics(SM_CYVSCROLL) : GetSystemMetrics(SM_CXHSCROLL);
  int total = vert ? rc.bottom - rc.top : rc.right - rc.left;
  arrow = std::min(arrow, total / 2);
  const bool usable = IsWindowEnabled(h) && b.arrows != ESB_DISABLE_BOTH && Scrollable(b);
  int len = 0;
  RECT local{0, 0, rc.right - rc.left, rc.bottom - rc.top};
  int at = usable ? ScrollThumb(local, vert, b.min, b.max, (int)b.page, b.tracking ? b.track : b.pos, &len) : -1;
  out->rcScrollBar = rc;
  out->dxyLineButton = arrow;
  out->xyThumbTop = at < 0 ? 0 : at;
  out->xyThumbBottom = at < 0 ? 0 : at + len;
  out->reserved = 0;
  for (DWORD& st : out->rgstate) st = 0;
  if (!shown) {
    for (DWORD& st : out->rgstate) st = STATE_SYSTEM_INVISIBLE;
    return true;
  }
  if (!usable) {
    out->rgstate[0] = out->rgstate[1] = out->rgstate[5] = STATE_SYSTEM_UNAVAILABLE;
    out->rgstate[2] = out->rgstate[3] = out->rgstate[4] = STATE_SYSTEM_INVISIBLE;
    return true;
  }
  if (b.arrows & ESB_DISABLE_UP) out->rgstate[1] = STATE_SYSTEM_UNAVAILABLE;
  if (b.arrows & ESB_DISABLE_DOWN) out->rgstate[5] = STATE_SYSTEM_UNAVAILABLE;
  // The part held down (the parts are numbered as rgstate counts them).
  if (g_tracker && g_track.owner == h && g_track.bar == bar && g_track.part != kNone)
    out->rgstate[g_track.part] |= STATE_SYSTEM_PRESSED;
  return true;
}

}  // namespace

// Frame helpers used by the non-client area code.
void PaintWindowScrollBars(HWND h, HDC hdc) {
  RECT wr;
  GetWindowRect(h, &wr);
  for (int bar : {SB_HORZ, SB_VERT}) {
    RECT br;
    if (!WindowBarRect(h, bar, &br)) continue;
    OffsetRect(&br, -wr.left, -wr.top);
    PaintBar(h, bar, hdc, br, bar == SB_VERT);
  }
  if ((Style(h) & (WS_HSCROLL | WS_VSCROLL)) == (WS_HSCROLL | WS_VSCROLL)) {
    RECT v, hb;
    WindowBarRect(h, SB_VERT, &v);
    WindowBarRect(h, SB_HORZ, &hb);
    RECT corner{v.left, hb.top, v.right, hb.bottom};
    OffsetRect(&corner, -wr.left, -wr.top);
    FillRect(hdc, &corner, GetSysColorBrush(COLOR_3DFACE));
  }
}

int ScrollBarHitTest(HWND h, POINT screen) {
  RECT r;
  if (WindowBarRect(h, SB_VERT, &r) && PtInRect(&r, screen)) return HTVSCROLL;
  if (WindowBarRect(h, SB_HORZ, &r) && PtInRect(&r, screen)) return HTHSCROLL;
  return HTNOWHERE;
}

void TrackWindowScrollBar(HWND h, int hit, POINT screen) { StartTrack(h, hit == HTVSCROLL ? SB_VERT : SB_HORZ, screen); }

void ForgetScrollBars(HWND h) {
  Guard g(UserLock());
  for (int bar : {SB_HORZ, SB_VERT, SB_CTL}) Bars().erase(std::make_pair(h, bar));
}

LRESULT CALLBACK ScrollBarProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_NCDESTROY: ForgetScrollBars(h); break;
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      RECT rc;
      GetClientRect(h, &rc);
      DWORD s = Style(h);
      if (s & (SBS_SIZEBOX | SBS_SIZEGRIP)) {
        FillRect(dc, &rc, GetSysColorBrush(COLOR_3DFACE));
        DrawFrameControl(dc, &rc, DFC_SCROLL, DFCS_SCROLLSIZEGRIP);
      } else {
        PaintBar(h, SB_CTL, dc, rc, s & SBS_VERT);
      }
      EndPaint(h, &ps);
      return 0;
    }
    case WM_ENABLE: InvalidateRect(h, nullptr, FALSE); return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      if (Style(h) & WS_TABSTOP) SetFocus(h);
      POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      ClientToScreen(h, &p);
      StartTrack(h, SB_CTL, p);
      return 0;
    }
    case WM_KEYDOWN: {
      bool vert = Style(h) & SBS_VERT;
      int code = -1;
      switch (wp) {
        case VK_UP: code = vert ? SB_LINEUP : -1; break;
        case VK_DOWN: code = vert ? SB_LINEDOWN : -1; break;
        case VK_LEFT: code = !vert ? SB_LINELEFT : -1; break;
        case VK_RIGHT: code = !vert ? SB_LINERIGHT : -1; break;
        case VK_PRIOR: code = SB_PAGEUP; break;
        case VK_NEXT: code = SB_PAGEDOWN; break;
        case VK_HOME: code = SB_TOP; break;
        case VK_END: code = SB_BOTTOM; break;
      }
      if (code >= 0) {
        SendScroll(h, SB_CTL, (WORD)code, 0);
        SendScroll(h, SB_CTL, SB_ENDSCROLL, 0);
      }
      return 0;
    }
    case SBM_SETPOS: {
      int old = GetScrollPos(h, SB_CTL);
      SetScrollPos(h, SB_CTL, (int)wp, (BOOL)lp);
      return old;
    }
    case SBM_GETPOS: {
      Guard g(UserLock());
      return BarOf(h, SB_CTL).pos;
    }
    case SBM_SETRANGE:
    case SBM_SETRANGEREDRAW: {
      int old = GetScrollPos(h, SB_CTL);
      SCROLLINFO si{sizeof(si), SIF_RANGE, (int)wp, (int)lp, 0, 0, 0};
      SetInfo(h, SB_CTL, &si, msg == SBM_SETRANGEREDRAW);
      return old;
    }
    case SBM_GETRANGE: {
      Guard g(UserLock());
      Bar& b = BarOf(h, SB_CTL);
      if (wp) *(int*)wp = b.min;
      if (lp) *(int*)lp = b.max;
      return 0;
    }
    case SBM_ENABLE_ARROWS: {
      {
        Guard g(UserLock());
        BarOf(h, SB_CTL).arrows = (UINT)wp;
      }
      InvalidateRect(h, nullptr, FALSE);
      return TRUE;
    }
    case SBM_SETSCROLLINFO: {
      auto* si = (const SCROLLINFO*)lp;
      if (!si) return 0;
      return SetInfo(h, SB_CTL, si, (BOOL)wp);
    }
    case SBM_GETSCROLLBARINFO: {
      auto* sbi = (SCROLLBARINFO*)lp;
      if (!sbi || sbi->cbSize != sizeof(SCROLLBARINFO)) return FALSE;
      return BarInfo(h, SB_CTL, sbi);
    }
    case SBM_GETSCROLLINFO: {
      auto* si = (SCROLLINFO*)lp;
      if (!si) return FALSE;
      Guard g(UserLock());
      Bar& b = BarOf(h, SB_CTL);
      if (si->fMask & SIF_RANGE) si->nMin = b.min, si->nMax = b.max;
      if (si->fMask & SIF_PAGE) si->nPage = b.page;
      if (si->fMask & SIF_POS) si->nPos = b.pos;
      if (si->fMask & SIF_TRACKPOS) si->nTrackPos = b.tracking ? b.track : b.pos;
      return TRUE;
    }
  }
  return DefWindowProcA(h, msg, wp, lp);
}

}  // namespace veluser

using namespace veluser;

int WINAPI SetScrollInfo(HWND h, int bar, LPCSCROLLINFO si, BOOL redraw) {
  if (!si || !IsWindow(h) || bar < SB_HORZ || bar > SB_CTL) return 0;
  if (bar == SB_CTL) return (int)SendMessageA(h, SBM_SETSCROLLINFO, redraw, (LPARAM)si);
  return SetInfo(h, bar, si, redraw);
}

BOOL WINAPI GetScrollInfo(HWND h, int bar, LPSCROLLINFO si) {
  if (!si || !IsWindow(h) || bar < SB_HORZ || bar > SB_CTL) return FALSE;
  if (bar == SB_CTL) return (BOOL)SendMessageA(h, SBM_GETSCROLLINFO, 0, (LPARAM)si);
  Guard g(UserLock());
  auto it = Bars().find(std::make_pair(h, bar));
  DWORD flag = bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL;
  if (it == Bars().end() && !(Style(h) & flag)) return FALSE;
  Bar& b = BarOf(h, bar);
  if (si->fMask & SIF_RANGE) si->nMin = b.min, si->nMax = b.max;
  if (si->fMask & SIF_PAGE) si->nPage = b.page;
  if (si->fMask & SIF_POS) si->nPos = b.pos;
  if (si->fMask & SIF_TRACKPOS) si->nTrackPos = b.tracking ? b.track : b.pos;
  return TRUE;
}

int WINAPI SetScrollPos(HWND h, int bar, int pos, BOOL redraw) {
  int old = GetScrollPos(h, bar);
  SCROLLINFO si{sizeof(si), SIF_POS, 0, 0, 0, pos, 0};
  SetScrollInfo(h, bar, &si, redraw);
  return old;
}

int WINAPI GetScrollPos(HWND h, int bar) {
  SCROLLINFO si{sizeof(si), SIF_POS, 0, 0, 0, 0, 0};
  return GetScrollInfo(h, bar, &si) ? si.nPos : 0;
}

BOOL WINAPI SetScrollRange(HWND h, int bar, int minPos, int maxPos, BOOL redraw) {
  SCROLLINFO si{sizeof(si), SIF_RANGE, minPos, maxPos, 0, 0, 0};
  SetScrollInfo(h, bar, &si, redraw);
  return IsWindow(h);
}

BOOL WINAPI GetScrollRange(HWND h, int bar, LPINT minPos, LPINT maxPos) {
  SCROLLINFO si{sizeof(si), SIF_RANGE, 0, 0, 0, 0, 0};
  BOOL ok = GetScrollInfo(h, bar, &si);
  if (minPos) *minPos = ok ? si.nMin : 0;
  if (maxPos) *maxPos = ok ? si.nMax : 0;
  return ok;
}

BOOL WINAPI ShowScrollBar(HWND h, int bar, BOOL show) {
  if (!IsWindow(h)) return FALSE;
  if (bar == SB_CTL) {
    ShowWindow(h, show ? SW_SHOW : SW_HIDE);
    return TRUE;
  }
  ShowWindowBar(h, bar, show);
  return TRUE;
}

BOOL WINAPI EnableScrollBar(HWND h, UINT bar, UINT arrows) {
  if (!IsWindow(h)) return FALSE;
  {
    Guard g(UserLock());
    if (bar == SB_BOTH) BarOf(h, SB_HORZ).arrows = BarOf(h, SB_VERT).arrows = arrows;
    else BarOf(h, (int)bar).arrows = arrows;
  }
  if (bar == SB_CTL) InvalidateRect(h, nullptr, FALSE);
  else {
    RedrawBar(h, SB_HORZ);
    RedrawBar(h, SB_VERT);
  }
  return TRUE;
}

BOOL WINAPI GetScrollBarInfo(HWND h, LONG idObject, PSCROLLBARINFO sbi) {
  if (!sbi || sbi->cbSize != sizeof(SCROLLBARINFO) || !IsWindow(h)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  switch (idObject) {
    case OBJID_VSCROLL: return BarInfo(h, SB_VERT, sbi);
    case OBJID_HSCROLL: return BarInfo(h, SB_HORZ, sbi);
    case OBJID_CLIENT: {
      char cls[16] = {};
      GetClassNameA(h, cls, sizeof cls);
      if (lstrcmpiA(cls, "ScrollBar") != 0) break;
      return (BOOL)SendMessageA(h, SBM_GETSCROLLBARINFO, 0, (LPARAM)sbi);
    }
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

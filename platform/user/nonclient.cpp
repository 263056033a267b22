// The non-client area: the frame, the caption with its icon and buttons
// (drawn, hit-tested and tracked while pressed), the hook for the menu bar,
// hit testing of the frame, and the icons a window was given with WM_SETICON.
#include <algorithm>
#include <map>
#include <string>

#include "user_internal.h"

namespace veluser {

// ---- caption buttons ------------------------------------------------------------

namespace {

// Where the buttons sit, in window coordinates (empty when not shown):
// close at the right, minimize and maximize side by side left of it; a
// tool window has only a small close.
struct Buttons {
  RECT close{}, max{}, min{};
};

Buttons Layout(DWORD style, DWORD exstyle, int width) {
  Buttons b;
  if ((style & WS_CAPTION) != WS_CAPTION || !(style & WS_SYSMENU)) return b;
  RECT m;
  NcMetrics(style, exstyle, m);
  RECT cap{m.left, m.left, width - m.right, m.top};
  int h = cap.bottom - cap.top - 5, w = h + 2;  // 16x14 in a full caption, 12x10 in a tool window's
  if (h <= 0 || cap.right - cap.left < w + 4) return b;
  int top = cap.top + 2;
  b.close = RECT{cap.right - 2 - w, top, cap.right - 2, top + h};
  if ((exstyle & WS_EX_TOOLWINDOW) || !(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX))) return b;
  b.max = RECT{b.close.left - 2 - w, top, b.close.left - 2, top + h};
  b.min = RECT{b.max.left - w, top, b.max.left, top + h};
  return b;
}

// The button under a screen point anywhere in the caption's height, 0 for none.
int ButtonAt(DWORD style, DWORD exstyle, const RECT& wr, POINT pt) {
  Buttons b = Layout(style, exstyle, wr.right - wr.left);
  int x = pt.x - wr.left;
  for (auto [r, hit] : {std::pair{&b.close, HTCLOSE}, {&b.max, HTMAXBUTTON}, {&b.min, HTMINBUTTON}})
    if (!IsRectEmpty(r) && x >= r->left && x < r->right) return hit;
  return 0;
}

int ButtonAt(HWND hwnd, POINT pt) {
  Guard g(UserLock());
  Window* w = W(hwnd);
  if (!w) return 0;
  RECT wr = ScreenWindowRect(w);
  RECT b;
  NcMetrics(w->style, w->exstyle, b);
  if (pt.y < wr.top + b.left || pt.y >= wr.top + b.top) return 0;
  return ButtonAt(w->style, w->exstyle, wr, pt);
}

bool ButtonEnabled(HWND hwnd, int hit) {
  DWORD style = (DWORD)GetWindowLongA(hwnd, GWL_STYLE);
  if (hit == HTMINBUTTON) return style & WS_MINIMIZEBOX;
  if (hit == HTMAXBUTTON) return style & WS_MAXIMIZEBOX;
  return !(GetClassLongA(hwnd, GCL_STYLE) & CS_NOCLOSE) && SysCloseEnabled(hwnd);
}

// The button held down with the mouse, drawn pushed while the pointer is on it.
struct Pressed {
  HWND hwnd = nullptr;
  int hit = 0;
  bool in = false;
};
Pressed g_pressed;
HWND g_button_tracker;

void PaintButtons(HWND hwnd, HDC hdc, DWORD style, const Buttons& b) {
  Pressed p;
  {
    Guard g(UserLock());
    p = g_pressed;
  }
  auto draw = [&](RECT r, int hit, UINT glyph) {
    if (IsRectEmpty(&r)) return;
    UINT state = glyph | (p.hwnd == hwnd && p.hit == hit && p.in ? DFCS_PUSHED : 0);
    if (!ButtonEnabled(hwnd, hit)) state |= DFCS_INACTIVE;
    DrawFrameControl(hdc, &r, DFC_CAPTION, state);
  };
  draw(b.close, HTCLOSE, DFCS_CAPTIONCLOSE);
  draw(b.max, HTMAXBUTTON, (style & WS_MAXIMIZE) ? DFCS_CAPTIONRESTORE : DFCS_CAPTIONMAX);
  draw(b.min, HTMINBUTTON, (style & WS_MINIMIZE) ? DFCS_CAPTIONRESTORE : DFCS_CAPTIONMIN);
}

// Ends the press: the button drawn up again, then the command when the
// mouse came up on the button it went down on.
void EndButtonTrack(HWND tracker, bool release, const POINT* up) {
  if (!g_button_tracker || g_button_tracker != tracker) return;
  g_button_tracker = nullptr;
  Pressed p;
  {
    Guard g(UserLock());
    p = g_pressed;
    g_pressed = Pressed{};
  }
  if (release) ReleaseCapture();
  DestroyWindow(tracker);
  if (!IsWindow(p.hwnd)) return;
  NcPaintNow(p.hwnd);
  if (!up || ButtonAt(p.hwnd, *up) != p.hit) return;
  DWORD style = (DWORD)GetWindowLongA(p.hwnd, GWL_STYLE);
  WPARAM cmd = p.hit == HTCLOSE       ? SC_CLOSE
               : p.hit == HTMINBUTTON ? ((style & WS_MINIMIZE) ? SC_RESTORE : SC_MINIMIZE)
                                      : ((style & WS_MAXIMIZE) ? SC_RESTORE : SC_MAXIMIZE);
  SendMessageA(p.hwnd, WM_SYSCOMMAND, cmd, MAKELPARAM(up->x, up->y));
}

LRESULT CALLBACK ButtonTrackerProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP: {
      POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      ClientToScreen(h, &pt);
      if (msg == WM_LBUTTONUP) {
        EndButtonTrack(h, true, &pt);
        return 0;
      }
      HWND owner;
      bool changed;
      {
        Guard g(UserLock());
        owner = g_pressed.hwnd;
        bool in = owner && ButtonAt(owner, pt) == g_pressed.hit;
        changed = in != g_pressed.in;
        g_pressed.in = in;
      }
      if (changed && IsWindow(owner)) NcPaintNow(owner);
      return 0;
    }
    case WM_CAPTURECHANGED: EndButtonTrack(h, false, nullptr); return 0;
  }
  return DefWindowProcA(h, msg, wp, lp);
}

}  // namespace

bool SysCloseEnabled(HWND hwnd) {
  HMENU sys = GetSystemMenu(hwnd, FALSE);
  UINT state = sys ? GetMenuState(sys, SC_CLOSE, MF_BYCOMMAND) : (UINT)-1;
  return state != (UINT)-1 && !(state & (MF_GRAYED | MF_DISABLED));
}

// A press on a caption button: a hidden popup holds the capture (no nested
// loop) while the button follows the pointer in and out.
void TrackCaptionButton(HWND hwnd, int hit, POINT) {
  if (g_button_tracker || !ButtonEnabled(hwnd, hit)) return;
  HWND tr = CreateTracker("VelmoraCaptionTrack", ButtonTrackerProc);
  if (!tr) return;
  g_button_tracker = tr;
  {
    Guard g(UserLock());
    g_pressed = Pressed{hwnd, hit, true};
  }
  SetCapture(tr);
  NcPaintNow(hwnd);
  POINT up;
  if (g_button_tracker == tr && PressAlreadyOver(&up)) EndButtonTrack(tr, true, &up);
}

static void PaintCaption(HWND hwnd, HDC hdc);

// ---- the frame ---------------------------------------------------------------------

void PaintFrame(HWND hwnd, HDC hdc) {
  DWORD style, exstyle;
  RECT wr, cr;
  bool active;
  std::string text;
  {
    Guard g(UserLock());
    Window* w = W(hwnd);
    if (!w) return;
    style = w->style, exstyle = w->exstyle;
    wr = w->wr, cr = w->cr;
    active = w->nc_active;
    text = w->text;
  }
  RECT b;
  NcMetrics(style, exstyle, b);
  int W = wr.right - wr.left, H = wr.bottom - wr.top;
  if (W <= 0 || H <= 0) return;
  int e = b.left;
  // The sunken edge of WS_EX_CLIENTEDGE / WS_EX_STATICEDGE lies inside the frame.
  int ce = (exstyle & WS_EX_CLIENTEDGE) ? 2 : 0;
  if (exstyle & WS_EX_STATICEDGE) ce += 1;
  if (e > 0) {
    HBRUSH border = GetSysColorBrush(active ? COLOR_ACTIVEBORDER : COLOR_INACTIVEBORDER);
    RECT r{0, 0, W, H};
    bool raised = !(style & WS_THICKFRAME) && ((style & WS_DLGFRAME) || (exstyle & WS_EX_DLGMODALFRAME)) && e - ce >= 3;
    if (raised) {
      // A dialog frame: a raised edge around a face-coloured band.
      DrawEdge(hdc, &r, EDGE_RAISED, BF_RECT);
      InflateRect(&r, -2, -2);
      for (int i = 2; i < e - ce; ++i) {
        FrameRect(hdc, &r, GetSysColorBrush(COLOR_3DFACE));
        InflateRect(&r, -1, -1);
      }
    } else {
      for (int i = 0; i < e - ce; ++i) {
        FrameRect(hdc, &r, i == 0 ? GetSysColorBrush(COLOR_WINDOWFRAME) : border);
        InflateRect(&r, -1, -1);
      }
    }
    if (ce == 2 || ce == 3) {
      if (ce == 3) {
        DrawEdge(hdc, &r, BDR_SUNKENOUTER, BF_RECT);
        InflateRect(&r, -1, -1);
      }
      DrawEdge(hdc, &r, EDGE_SUNKEN, BF_RECT);
    } else if (ce == 1) {
      DrawEdge(hdc, &r, BDR_SUNKENOUTER, BF_RECT);
    }
  }
  if (style & (WS_HSCROLL | WS_VSCROLL)) PaintWindowScrollBars(hwnd, hdc);
  if ((style & WS_CAPTION) == WS_CAPTION) PaintCaption(hwnd, hdc);
}

// Default hit test from the frame: borders, caption, client.
int FrameHitTest(HWND hwnd, POINT pt) {
  Guard g(UserLock());
  Window* w = W(hwnd);
  if (!w) return HTNOWHERE;
  RECT wr = ScreenWindowRect(w);
  if (!PtInRect(&wr, pt)) return HTNOWHERE;
  RECT cr = ScreenClientRect(w);
  if (PtInRect(&cr, pt)) return HTCLIENT;
  RECT b;
  NcMetrics(w->style, w->exstyle, b);
  if (w->style & WS_THICKFRAME) {
    int e = b.left, c = GetSystemMetrics(SM_CYCAPTION);
    bool l = pt.x < wr.left + e, r = pt.x >= wr.right - e, t = pt.y < wr.top + e, bo = pt.y >= wr.bottom - e;
    bool lc = pt.x < wr.left + c, rc = pt.x >= wr.right - c, tc = pt.y < wr.top + c, bc = pt.y >= wr.bottom - c;
    if (t) return lc ? HTTOPLEFT : rc ? HTTOPRIGHT : HTTOP;
    if (bo) return lc ? HTBOTTOMLEFT : rc ? HTBOTTOMRIGHT : HTBOTTOM;
    if (l) return tc ? HTTOPLEFT : bc ? HTBOTTOMLEFT : HTLEFT;
    if (r) return tc ? HTTOPRIGHT : bc ? HTBOTTOMRIGHT : HTRIGHT;
  }
  if ((w->style & WS_CAPTION) == WS_CAPTION && pt.y < cr.top && pt.y >= wr.top + b.left) {
    if (int hit = ButtonAt(w->style, w->exstyle, wr, pt)) return hit;
    return HTCAPTION;
  }
  if (w->style & (WS_VSCROLL | WS_HSCROLL)) {
    HWND h = w->handle;
    if (int hit = ScrollBarHitTest(h, pt)) return hit;
  }
  return HTBORDER;
}

static bool HasFrame(HWND hwnd) {
  Guard g(UserLock());
  Window* w = W(hwnd);
  return w && !EqualRect(&w->wr, &w->cr);
}

// The icons a program gave with WM_SETICON (big, small).
std::map<HWND, std::pair<HICON, HICON>>& WindowIcons() {
  static std::map<HWND, std::pair<HICON, HICON>> icons;
  return icons;
}

// The caption's small icon: WM_SETICON's, else the class's, else (except for
// a dialog's modal frame) the application icon.
static HICON CaptionIcon(HWND hwnd, DWORD exstyle) {
  {
    Guard g(UserLock());
    auto it = WindowIcons().find(hwnd);
    if (it != WindowIcons().end() && (it->second.second || it->second.first))
      return it->second.second ? it->second.second : it->second.first;
  }
  HICON ic = (HICON)GetClassLongPtrA(hwnd, GCL_HICONSM);
  if (!ic) ic = (HICON)GetClassLongPtrA(hwnd, GCL_HICON);
  if (!ic && !(exstyle & WS_EX_DLGMODALFRAME)) ic = LoadIconA(nullptr, IDI_APPLICATION);
  return ic;
}

// The icon the caption shows, NULL when it shows none.
static HICON CaptionIconShown(HWND hwnd, DWORD style, DWORD exstyle) {
  if ((style & WS_CAPTION) != WS_CAPTION || !(style & WS_SYSMENU) || (exstyle & WS_EX_TOOLWINDOW)) return nullptr;
  return CaptionIcon(hwnd, exstyle);
}

// The caption band in window coordinates (empty without a caption).
static RECT CaptionRect(HWND hwnd, DWORD* style, DWORD* exstyle) {
  Guard g(UserLock());
  Window* w = W(hwnd);
  if (!w) return RECT{};
  *style = w->style, *exstyle = w->exstyle;
  if ((w->style & WS_CAPTION) != WS_CAPTION) return RECT{};
  RECT b;
  NcMetrics(w->style, w->exstyle, b);
  int width = w->wr.right - w->wr.left;
  return RECT{b.left, b.left, width - b.right, b.top};
}

RECT SysMenuIconRect(HWND hwnd) {
  DWORD style = 0, exstyle = 0;
  RECT cap = CaptionRect(hwnd, &style, &exstyle);
  if (IsRectEmpty(&cap)) return RECT{};
  int size = GetSystemMetrics(SM_CXSMICON);
  int top = cap.top + (cap.bottom - cap.top - size) / 2;
  RECT r{cap.left + 2, top, cap.left + 2 + size, top + size};
  if (!CaptionIconShown(hwnd, style, exstyle)) r.right = r.left;  // no icon: a point where the menu opens
  RECT wr;
  GetWindowRect(hwnd, &wr);
  OffsetRect(&r, wr.left, wr.top);
  if (r.right == r.left) r.top = r.bottom = wr.top + cap.bottom;
  return r;
}

// The caption band: its colour, the icon, the title and the buttons.
static void PaintCaption(HWND hwnd, HDC hdc) {
  DWORD style = 0, exstyle = 0;
  RECT cap = CaptionRect(hwnd, &style, &exstyle);
  if (IsRectEmpty(&cap)) return;
  HICON icon = CaptionIconShown(hwnd, style, exstyle);
  bool active;
  std::string text;
  {
    Guard g(UserLock());
    Window* w = W(hwnd);
    if (!w) return;
    active = w->nc_active;
    text = w->text;
  }
  FillRect(hdc, &cap, GetSysColorBrush(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
  RECT tr = cap;
  tr.left += 4;
  if (icon) {
    int size = GetSystemMetrics(SM_CXSMICON);
    DrawIconEx(hdc, cap.left + 2, cap.top + (cap.bottom - cap.top - size) / 2, icon, size, size, 0, nullptr, DI_NORMAL);
    tr.left = cap.left + 2 + size + 3;
  }
  Buttons b = Layout(style, exstyle, cap.right + cap.left);  // the frame is as wide on both sides
  RECT first = !IsRectEmpty(&b.min) ? b.min : b.close;
  if (!IsRectEmpty(&first)) tr.right = first.left - 2;
  SetBkMode(hdc, TRANSPARENT);
  SetTextColor(hdc, GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
  DrawText(hdc, text.c_str(), -1, &tr, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX | DT_END_ELLIPSIS);
  PaintButtons(hwnd, hdc, style, b);
}

void NcPaintNow(HWND hwnd) {
  if (!HasFrame(hwnd)) return;
  HDC hdc = GetWindowDC(hwnd);
  if (!hdc) return;
  PaintFrame(hwnd, hdc);
  PaintMenuBar(hwnd, hdc);
  ReleaseDC(hwnd, hdc);
}

}  // namespace veluser

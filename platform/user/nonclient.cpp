// The non-client area: the frame, the caption with its icon and buttons,
// the hook for the menu bar, hit testing of the frame, and the icons a
// window was given with WM_SETICON.
#include <algorithm>
#include <map>
#include <string>

#include "user_internal.h"

namespace veluser {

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
  RECT client{cr.left - wr.left, cr.top - wr.top, cr.right - wr.left, cr.bottom - wr.top};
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
  if ((style & WS_CAPTION) == WS_CAPTION) {
    RECT cap{e, e, W - e, client.top};
    FillRect(hdc, &cap, GetSysColorBrush(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
    RECT tr = cap;
    tr.left += 4;
    DrawText(hdc, text.c_str(), -1, &tr, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX | DT_END_ELLIPSIS);
  }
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
    if ((w->style & WS_SYSMENU) && pt.x >= wr.right - b.right - GetSystemMetrics(SM_CXSIZE)) return HTCLOSE;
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

// The caption again on top of the frame's: its height is the caption's
// alone (the frame painter spans the menu bar too), with the icon.
static void PaintCaption(HWND hwnd, HDC hdc) {
  DWORD style = 0, exstyle = 0;
  RECT cap = CaptionRect(hwnd, &style, &exstyle);
  HICON icon = IsRectEmpty(&cap) ? nullptr : CaptionIconShown(hwnd, style, exstyle);
  if (IsRectEmpty(&cap) || (!GetMenu(hwnd) && !icon)) return;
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
  SetBkMode(hdc, TRANSPARENT);
  SetTextColor(hdc, GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
  DrawText(hdc, text.c_str(), -1, &tr, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX | DT_END_ELLIPSIS);
}

void NcPaintNow(HWND hwnd) {
  if (!HasFrame(hwnd)) return;
  HDC hdc = GetWindowDC(hwnd);
  if (!hdc) return;
  PaintFrame(hwnd, hdc);
  PaintCaption(hwnd, hdc);
  PaintMenuBar(hwnd, hdc);
  ReleaseDC(hwnd, hdc);
}

}  // namespace veluser

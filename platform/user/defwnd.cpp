// DefWindowProc: the default handling our callers rely on (text, frame and
// hit testing, erasing with the class brush, closing, the caption drag,
// activation and focus, WM_SIZE/WM_MOVE from WM_WINDOWPOSCHANGED, minimum
// and maximum tracking sizes, forwarding mouse activation and cursors to
// the parent), the system menu behind the caption icon, the menu
// bar's room, look and hit test, and the keys that enter the menus (Alt or
// F10 alone, Alt+mnemonic, Alt+Space).
#include <algorithm>
#include <cstring>
#include <map>

#include "platform_internal.h"
#include "user_internal.h"

using namespace veluser;

static void CalcClient(HWND hwnd, RECT& r) {
  DWORD style, exstyle;
  {
    Guard g(UserLock());
    Window* w = W(hwnd);
    if (!w) return;
    style = w->style, exstyle = w->exstyle;
  }
  if (style & WS_MINIMIZE) return;
  RECT b;
  NcMetrics(style, exstyle, b);
  r.left += b.left, r.top += b.top, r.right -= b.right, r.bottom -= b.bottom;
  // The menu bar sits under the caption.
  if (r.right > r.left) r.top += MenuBarHeight(hwnd, r.right - r.left);
  // Window scroll bars take their room from the client area.
  // WS_EX_LEFTSCROLLBAR puts the vertical bar on the left.
  if ((style & WS_VSCROLL) && r.right - r.left >= GetSystemMetrics(SM_CXVSCROLL)) {
    if (exstyle & WS_EX_LEFTSCROLLBAR)
      r.left += GetSystemMetrics(SM_CXVSCROLL);
    else
      r.right -= GetSystemMetrics(SM_CXVSCROLL);
  }
  if ((style & WS_HSCROLL) && r.bottom - r.top >= GetSystemMetrics(SM_CYHSCROLL)) r.bottom -= GetSystemMetrics(SM_CYHSCROLL);
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
}

// Alt or F10 pressed and released with no other key or button between
// enters the menu bar; the key state at the press tells.
static thread_local UINT t_menu_key;
static thread_local BYTE t_menu_keys[256];

static bool OnlyMenuKeySince() {
  BYTE now[256];
  GetKeyboardState(now);
  for (int k = 0; k < 256; ++k) {
    if (k == VK_MENU || k == VK_LMENU || k == VK_RMENU || k == VK_F10) continue;
    if ((now[k] ^ t_menu_keys[k]) & 1) return false;
  }
  return true;
}

LRESULT WINAPI DefWindowProcA(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_NCCREATE: {
      auto* cs = (CREATESTRUCTA*)lp;
      if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) {
        Guard g(UserLock());
        if (Window* w = W(hwnd)) w->text = cs->lpszName;
      }
      // A top-level window's menu: the one it was created with, else its class's.
      if (cs && !(cs->style & WS_CHILD)) {
        HMENU menu = cs->hMenu;
        LPCSTR name = nullptr;
        {
          Guard g(UserLock());
          if (Window* w = W(hwnd)) name = w->cls->wc.lpszMenuName;
        }
        if (!menu && name) menu = LoadMenuA(cs->hInstance, name);
        if (menu && IsMenu(menu)) SetMenuQuiet(hwnd, menu);
      }
      return TRUE;
    }
    case WM_NCDESTROY: {
      MenuWindowGone(hwnd);
      Guard g(UserLock());
      WindowIcons().erase(hwnd);
      return 0;
    }
    case WM_SETICON:
    case WM_GETICON: {
      HICON old;
      {
        Guard g(UserLock());
        if (!W(hwnd)) return 0;
        auto& icons = WindowIcons()[hwnd];
        HICON& slot = wp == ICON_BIG ? icons.first : icons.second;
        old = slot;
        if (msg == WM_GETICON) return (LRESULT)(!old && wp == ICON_SMALL2 ? icons.first : old);
        slot = (HICON)lp;
      }
      if ((GetWindowLongA(hwnd, GWL_STYLE) & WS_CAPTION) == WS_CAPTION) NcPaintNow(hwnd);  // the caption's icon
      return (LRESULT)old;
    }
    case WM_SHOWWINDOW: {
      // An owned window goes with its owner's minimising and comes back with
      // its restore, unless it was shown or hidden on its own meanwhile.
      if (lp != SW_PARENTCLOSING && lp != SW_PARENTOPENING) return 0;
      {
        Guard g(UserLock());
        Window* w = W(hwnd);
        if (!w || (w->style & WS_CHILD) || !w->owner) return 0;
        if (wp ? !w->hidden_with_owner || (w->style & WS_VISIBLE) : !(w->style & WS_VISIBLE)) return 0;
      }
      ShowWindow(hwnd, wp ? SW_SHOWNOACTIVATE : SW_HIDE);
      if (!wp) {
        Guard g(UserLock());
        if (Window* w = W(hwnd)) w->hidden_with_owner = true;
      }
      return 0;
    }
    case WM_NCCALCSIZE:
      if (wp) CalcClient(hwnd, ((NCCALCSIZE_PARAMS*)lp)->rgrc[0]);
      else if (lp) CalcClient(hwnd, *(RECT*)lp);
      return 0;
    case WM_NCHITTEST: {
      POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      {
        // Every mouse event asks this, mostly over the client area of a window
        // without a caption, where nothing of the frame (menu bar, icon,
        // borders) can be hit: that answer takes one look under the lock.
        Guard g(UserLock());
        Window* w = W(hwnd);
        if (w && (w->style & WS_CAPTION) != WS_CAPTION && (!(w->style & WS_MINIMIZE) || (w->style & WS_CHILD))) {
          RECT cr = ScreenClientRect(w), wr = ScreenWindowRect(w);
          if (PtInRect(&cr, pt) && PtInRect(&wr, pt)) return HTCLIENT;
        }
      }
      RECT bar, wr;
      GetWindowRect(hwnd, &wr);
      // A minimised window is all caption: a click anywhere on it restores it.
      if (IsIconic(hwnd) && !(GetWindowLongA(hwnd, GWL_STYLE) & WS_CHILD))
        return PtInRect(&wr, pt) ? HTCAPTION : HTNOWHERE;
      if (MenuBarRect(hwnd, &bar)) {
        OffsetRect(&bar, wr.left, wr.top);
        if (PtInRect(&bar, pt)) return HTMENU;
      }
      RECT icon = SysMenuIconRect(hwnd);
      if (PtInRect(&icon, pt)) return HTSYSMENU;
      return FrameHitTest(hwnd, pt);
    }
    case WM_NCPAINT: NcPaintNow(hwnd); return 0;
    case WM_NCACTIVATE: {
      {
        Guard g(UserLock());
        if (Window* w = W(hwnd)) w->nc_active = wp != 0;
      }
      NcPaintNow(hwnd);
      return TRUE;
    }
    case WM_ERASEBKGND: {
      HBRUSH br;
      RECT rc;
      {
        Guard g(UserLock());
        Window* w = W(hwnd);
        if (!w) return 0;
        br = w->cls->wc.hbrBackground;
        rc = RECT{0, 0, w->cr.right - w->cr.left, w->cr.bottom - w->cr.top};
      }
      if (!br) return 0;
      if ((uintptr_t)br <= COLOR_MENUBAR + 1) br = GetSysColorBrush((int)(uintptr_t)br - 1);
      FillRect((HDC)wp, &rc, br);
      return 1;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_SETTEXT: {
      {
        Guard g(UserLock());
        Window* w = W(hwnd);
        if (!w) return FALSE;
        w->text = lp ? (const char*)lp : "";
      }
      if ((GetWindowLongA(hwnd, GWL_STYLE) & WS_CAPTION) == WS_CAPTION) NcPaintNow(hwnd);
      return TRUE;
    }
    case WM_GETTEXT: {
      Guard g(UserLock());
      Window* w = W(hwnd);
      char* out = (char*)lp;
      if (!w || !out || wp == 0) return 0;
      size_t n = velmora::AcpFit(w->text.data(), w->text.size(), (size_t)wp - 1);  // whole characters
      memcpy(out, w->text.data(), n);
      out[n] = 0;
      return (LRESULT)n;
    }
    case WM_GETTEXTLENGTH: {
      Guard g(UserLock());
      Window* w = W(hwnd);
      return w ? (LRESULT)w->text.size() : 0;
    }
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_QUERYENDSESSION: return TRUE;
    case WM_SYSCOMMAND:
      switch (wp & 0xFFF0) {
        case SC_MOVE:
          if (IsZoomed(hwnd)) return 0;
          Send(hwnd, WM_ENTERSIZEMOVE, 0, 0);
          if (!StartDrag(hwnd)) Send(hwnd, WM_EXITSIZEMOVE, 0, 0);
          return 0;
        case SC_SIZE: {
          DWORD st = (DWORD)GetWindowLongA(hwnd, GWL_STYLE);
          if (!(st & WS_THICKFRAME) || (st & (WS_MAXIMIZE | WS_MINIMIZE))) return 0;
          // Only a drag from an edge; the keyboard's sizing is not offered.
          if ((wp & 0x000F) == 0) return 0;
          Send(hwnd, WM_ENTERSIZEMOVE, 0, 0);
          if (!StartSize(hwnd, (int)(wp & 0x000F))) Send(hwnd, WM_EXITSIZEMOVE, 0, 0);
          return 0;
        }
        case SC_CLOSE: Send(hwnd, WM_CLOSE, 0, 0); return 0;
        case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); return 0;
        case SC_MAXIMIZE: ShowWindow(hwnd, SW_MAXIMIZE); return 0;
        case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); return 0;
        case SC_MOUSEMENU:
          TrackFrameMenu(hwnd, (int)(wp & 0x000F), POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}, 0);
          return 0;
        case SC_KEYMENU: TrackFrameMenu(hwnd, 0, POINT{}, (UINT)lp); return 0;
      }
      return 0;
    case WM_NCLBUTTONDOWN:
      if (wp == HTVSCROLL || wp == HTHSCROLL) {
        TrackWindowScrollBar(hwnd, (int)wp, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
        return 0;
      }
      // A minimised window's caption brings it back with one click.
      if (wp == HTCAPTION && IsIconic(hwnd)) Send(hwnd, WM_SYSCOMMAND, SC_RESTORE, lp);
      else if (wp == HTCAPTION) Send(hwnd, WM_SYSCOMMAND, SC_MOVE + HTCAPTION, lp);
      else if (wp >= HTLEFT && wp <= HTBOTTOMRIGHT)
        Send(hwnd, WM_SYSCOMMAND, SC_SIZE + (wp - HTLEFT + WMSZ_LEFT), lp);
      else if (wp == HTCLOSE || wp == HTMINBUTTON || wp == HTMAXBUTTON)
        TrackCaptionButton(hwnd, (int)wp, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
      else if (wp == HTMENU || wp == HTSYSMENU)
        Send(hwnd, WM_SYSCOMMAND, SC_MOUSEMENU + wp, lp);
      return 0;
    case WM_NCLBUTTONDBLCLK:
      // A second press on a scroll bar counts as a press of its own.
      if (wp == HTVSCROLL || wp == HTHSCROLL) {
        TrackWindowScrollBar(hwnd, (int)wp, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
        return 0;
      }
      // The caption: a minimized window comes back, else maximize and restore take turns.
      if (wp == HTCAPTION && IsIconic(hwnd))
        Send(hwnd, WM_SYSCOMMAND, SC_RESTORE, lp);
      else if (wp == HTCAPTION && (GetWindowLongA(hwnd, GWL_STYLE) & WS_MAXIMIZEBOX))
        Send(hwnd, WM_SYSCOMMAND, IsZoomed(hwnd) ? SC_RESTORE : SC_MAXIMIZE, lp);
      else if (wp == HTSYSMENU && SysCloseEnabled(hwnd))
        Send(hwnd, WM_SYSCOMMAND, SC_CLOSE, lp);
      return 0;
    case WM_SYSKEYDOWN:
      // Alt+F4 is the system menu's Close: not while that is greyed.
      if (wp == VK_F4 && (lp & (1 << 29))) {
        HWND root = GetAncestor(hwnd, GA_ROOT);
        if (!(GetClassLongA(root, GCL_STYLE) & CS_NOCLOSE) &&
            (!(GetWindowLongA(root, GWL_STYLE) & WS_SYSMENU) || SysCloseEnabled(root)))
          Send(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
      }
      if ((wp == VK_MENU || wp == VK_F10) && !(lp & (1 << 30))) {
        t_menu_key = (UINT)wp;
        GetKeyboardState(t_menu_keys);
      } else if (wp != VK_MENU && wp != VK_F10) {
        t_menu_key = 0;
      }
      return 0;
    case WM_SYSKEYUP:
    case WM_KEYUP:
      if (t_menu_key && (UINT)wp == t_menu_key && OnlyMenuKeySince()) {
        t_menu_key = 0;
        Send(GetAncestor(hwnd, GA_ROOT), WM_SYSCOMMAND, SC_KEYMENU, 0);
      }
      t_menu_key = 0;
      return 0;
    case WM_SYSCHAR:
      t_menu_key = 0;
      if (!(lp & (1 << 29)) || !wp || wp == '\t' || wp == 27) return 0;
      if (wp == ' ' && (GetWindowLongA(hwnd, GWL_STYLE) & WS_CHILD)) return Send(GetParent(hwnd), msg, wp, lp);
      Send(hwnd, WM_SYSCOMMAND, SC_KEYMENU, wp);
      return 0;
    case WM_MOUSEACTIVATE: {
      HWND parent = (GetWindowLongA(hwnd, GWL_STYLE) & WS_CHILD) ? GetParent(hwnd) : nullptr;
      if (parent) {
        LRESULT r = Send(parent, WM_MOUSEACTIVATE, wp, lp);
        if (r) return r;
      }
      return MA_ACTIVATE;
    }
    case WM_SETCURSOR: {
      // Every mouse event asks this, so what it reads of the window is read
      // under one lock: before the parent is asked, and again after (the
      // parent's answer may have changed the window); once when there is no
      // parent to ask.
      DWORD style = 0;
      bool askedForChild = false;
      HCURSOR own = nullptr;
      auto read = [&](Window* w) {
        style = w->style;
        own = w->cls->wc.hCursor;
        askedForChild = LOWORD(lp) == HTCLIENT && (HWND)wp != hwnd && IsChildLocked(w, W((HWND)wp));
      };
      HWND parent = nullptr;
      {
        Guard g(UserLock());
        Window* w = W(hwnd);
        if (!w) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        else if ((w->style & WS_CHILD) && w->parent) parent = w->parent->handle;
        else read(w);
      }
      if (parent) {
        if (Send(parent, WM_SETCURSOR, wp, lp)) return TRUE;
        Guard g(UserLock());
        if (Window* w = W(hwnd)) read(w);
        else SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      }
      // A parent asked on behalf of a child leaves the child's own cursor alone.
      if (askedForChild) return FALSE;
      // The sizing arrows over the edges of a sizable window.
      if ((style & WS_THICKFRAME) && !(style & (WS_MAXIMIZE | WS_MINIMIZE))) {
        LPCSTR arrow = nullptr;
        switch (LOWORD(lp)) {
          case HTLEFT: case HTRIGHT: arrow = IDC_SIZEWE; break;
          case HTTOP: case HTBOTTOM: arrow = IDC_SIZENS; break;
          case HTTOPLEFT: case HTBOTTOMRIGHT: arrow = IDC_SIZENWSE; break;
          case HTTOPRIGHT: case HTBOTTOMLEFT: arrow = IDC_SIZENESW; break;
        }
        if (arrow) {
          SetCursor(LoadCursorA(nullptr, arrow));
          return TRUE;
        }
      }
      if (LOWORD(lp) == HTCLIENT && own) {
        SetCursor(own);
        return TRUE;
      }
      SetCursor(LoadCursorA(nullptr, IDC_ARROW));
      return FALSE;
    }
    case WM_MOUSEWHEEL:
    case WM_CONTEXTMENU: {
      HWND parent = (GetWindowLongA(hwnd, GWL_STYLE) & WS_CHILD) ? GetParent(hwnd) : nullptr;
      return parent ? Send(parent, msg, wp, lp) : 0;
    }
    case WM_ACTIVATE:
      if (LOWORD(wp) != WA_INACTIVE && !HIWORD(wp)) SetFocus(hwnd);
      return 0;
    case WM_CANCELMODE:
      EndMenu();  // ends a popup menu being tracked, as the default handling does
      if (GetCapture() == hwnd) ReleaseCapture();
      return 0;
    case WM_WINDOWPOSCHANGING: {
      auto* pos = (WINDOWPOS*)lp;
      DWORD style = GetWindowLongA(hwnd, GWL_STYLE);
      if (pos && !(pos->flags & SWP_NOSIZE) && ((style & WS_THICKFRAME) || !(style & (WS_POPUP | WS_CHILD))) &&
          !(style & WS_MINIMIZE)) {
        MINMAXINFO mm{};
        RECT b;
        NcMetrics(style, GetWindowLongA(hwnd, GWL_EXSTYLE), b);
        RECT vs = VirtualScreen();
        RECT work = PrimaryWorkArea();
        mm.ptMaxSize = POINT{work.right - work.left + b.left + b.right, work.bottom - work.top + b.left + b.bottom};
        mm.ptMaxPosition = POINT{work.left - b.left, work.top - b.left};
        mm.ptMinTrackSize = POINT{GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
        mm.ptMaxTrackSize = POINT{vs.right - vs.left + 2 * b.left + 12, vs.bottom - vs.top + 2 * b.left + 12};
        Send(hwnd, WM_GETMINMAXINFO, 0, (LPARAM)&mm);
        if (!(style & WS_MAXIMIZE)) {
          pos->cx = std::min<int>(pos->cx, mm.ptMaxTrackSize.x);
          pos->cy = std::min<int>(pos->cy, mm.ptMaxTrackSize.y);
          if (style & WS_THICKFRAME) {
            pos->cx = std::max<int>(pos->cx, mm.ptMinTrackSize.x);
            pos->cy = std::max<int>(pos->cy, mm.ptMinTrackSize.y);
          }
        }
      }
      return 0;
    }
    case WM_WINDOWPOSCHANGED: {
      auto* pos = (WINDOWPOS*)lp;
      if (!pos) return 0;
      RECT cr;
      DWORD style;
      {
        Guard g(UserLock());
        Window* w = W(hwnd);
        if (!w) return 0;
        cr = w->cr;
        style = w->style;
      }
      if (!(pos->flags & SWP_NOCLIENTMOVE)) Send(hwnd, WM_MOVE, 0, MAKELPARAM(cr.left, cr.top));
      if (!(pos->flags & SWP_NOCLIENTSIZE)) {
        WPARAM type = (style & WS_MINIMIZE) ? SIZE_MINIMIZED : (style & WS_MAXIMIZE) ? SIZE_MAXIMIZED : SIZE_RESTORED;
        Send(hwnd, WM_SIZE, type, MAKELPARAM(cr.right - cr.left, cr.bottom - cr.top));
      }
      return 0;
    }
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORSCROLLBAR:
      SetBkColor((HDC)wp, GetSysColor(COLOR_3DFACE));
      SetTextColor((HDC)wp, GetSysColor(COLOR_WINDOWTEXT));
      return (LRESULT)GetSysColorBrush(COLOR_3DFACE);
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
      SetBkColor((HDC)wp, GetSysColor(COLOR_WINDOW));
      SetTextColor((HDC)wp, GetSysColor(COLOR_WINDOWTEXT));
      return (LRESULT)GetSysColorBrush(COLOR_WINDOW);
  }
  return 0;
}

LRESULT WINAPI CallWindowProcA(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  return proc ? proc(hwnd, msg, wp, lp) : 0;
}

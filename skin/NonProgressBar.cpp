#include "NonProgressBar.h"

#include <algorithm>
#include <mutex>

#include "velprocaddress.h"

namespace {

struct State {
  int step;
  unsigned interval;
  unsigned blocks;
};

State* Get(HWND h) { return (State*)::GetWindowLongPtr(h, GWLP_USERDATA); }

// ---- visual-styles binding ----------------------------------------------------------------
typedef void* HTHEME;
HMODULE g_uxtheme = NULL;
std::once_flag g_uxOnce;

template <class F>
F GetThemeProc(const char* name, F fallback) {
  std::call_once(g_uxOnce, [] { g_uxtheme = ::LoadLibrary("UxTheme.dll"); });
  FARPROC p = g_uxtheme ? ::GetProcAddress(g_uxtheme, name) : NULL;
  return p ? ProcAs<F>(p) : fallback;
}

HTHEME WINAPI NoOpenThemeData(HWND, LPCWSTR) { return NULL; }
HRESULT WINAPI NoCloseThemeData(HTHEME) { return E_FAIL; }

HTHEME ThemeOpenThemeData(HWND h, LPCWSTR cls) {
  static auto fn = GetThemeProc<HTHEME(WINAPI*)(HWND, LPCWSTR)>("OpenThemeData", NoOpenThemeData);
  return fn(h, cls);
}
void ThemeCloseThemeData(HTHEME t) {
  static auto fn = GetThemeProc<HRESULT(WINAPI*)(HTHEME)>("CloseThemeData", NoCloseThemeData);
  fn(t);
}

void Paint(HWND h, State* s) {
  PAINTSTRUCT ps;
  HDC dc = ::BeginPaint(h, &ps);
  RECT c;
  ::GetClientRect(h, &c);
  HTHEME theme = ThemeOpenThemeData(h, u"Progress");
  // Only the classic look can be drawn without the visual-styles library.
  ::FillRect(dc, &c, ::GetSysColorBrush(COLOR_BTNFACE));
  ::DrawEdge(dc, &c, BDR_SUNKENOUTER, BF_RECT);
  ::InflateRect(&c, -2, -2);
  // A bar too low for a block still needs a positive width to divide by.
  int w = std::max(1, (int)(c.bottom - c.top) * 3 / 4);
  unsigned n = (unsigned)std::max(0, (int)(c.right - c.left)) / (unsigned)w;
  unsigned p = n * (unsigned)(s->step - 1) / 100u;
  long long x = c.left + (long long)(w + 2) * p;
  for (unsigned k = 1; k <= s->blocks; ++k) {
    if (c.left <= x && x <= c.right) {
      RECT b = {(LONG)x, c.top, (LONG)std::min<long long>(x + w, c.right), c.bottom};
      ::FillRect(dc, &b, ::GetSysColorBrush(COLOR_HIGHLIGHT));
    }
    x -= w + 2;
  }
  ::EndPaint(h, &ps);
  if (x > (long long)c.right + (long long)(w + 2) * (2 * s->blocks + 10)) s->step = 0;
  if (theme) ThemeCloseThemeData(theme);
}

}  // namespace

LRESULT CALLBACK NonProgressBarWndProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  State* s = Get(h);
  switch (msg) {
    case WM_CREATE:
      s = new State{0, 30, 15};
      ::SetWindowLongPtr(h, GWLP_USERDATA, (LONG_PTR)s);
      ::SendMessage(h, NPB_SETBLOCKS, 15, 0);
      ::SendMessage(h, NPB_SETINTERVAL, 30, 0);
      break;
    case WM_DESTROY:
      ::SetWindowLongPtr(h, GWLP_USERDATA, 0);
      delete s;
      break;
    case NPB_GETINTERVAL: return s ? s->interval : 0;
    case NPB_SETINTERVAL:
      if (!s) return 0;
      s->interval = (unsigned)wp;
      if (::IsWindowEnabled(h)) ::SendMessage(h, WM_ENABLE, TRUE, 0);
      return 1;
    case NPB_GETBLOCKS: return s ? s->blocks : 0;
    case NPB_SETBLOCKS:
      if (!s || wp == 0 || wp > 20) return 0;
      s->blocks = (unsigned)wp;
      return 1;
    case WM_ENABLE:
      if (!s) break;
      if (wp) {
        ::SetTimer(h, 0, s->interval, NULL);
      } else {
        ::KillTimer(h, 0);
        s->step = 0;
        ::RedrawWindow(h, NULL, NULL, RDW_INVALIDATE | RDW_UPDATENOW);
      }
      break;
    case WM_TIMER:
      if (!s) return 1;
      ++s->step;
      ::RedrawWindow(h, NULL, NULL, RDW_INVALIDATE | RDW_UPDATENOW);
      return 1;
    case WM_PAINT:
      if (s) {
        Paint(h, s);
        return 0;
      }
      break;
  }
  return ::DefWindowProc(h, msg, wp, lp);
}

ATOM RegisterNonProgressBarClass() {
  WNDCLASSEX wc = {};
  wc.cbSize = sizeof wc;
  wc.style = CS_GLOBALCLASS | CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = NonProgressBarWndProc;
  wc.hInstance = ::GetModuleHandle(NULL);
  wc.lpszClassName = NONPROGRESSBAR_CLASS;
  return ::RegisterClassEx(&wc);
}

BOOL UnregisterNonProgressBarClass() { return ::UnregisterClass(NONPROGRESSBAR_CLASS, ::GetModuleHandle(NULL)); }

int NonProgressBarStep(HWND h) {
  State* s = Get(h);
  return s ? s->step : -1;
}

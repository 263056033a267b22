// The screen as programs see it: system metrics, system parameters,
// monitors from a configurable layout (one 1280 x 1024 monitor by default,
// VELMORA_SCREEN=WxH, or the size of the real screen it is shown on),
// and the tray-icon stand-in.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform_internal.h"
#include "shellapi.h"
#include "user_internal.h"

namespace veluser {

namespace {
struct Monitor {
  RECT rc;
  RECT work;
};
// VELMORA_SCREEN=WxH: the size of the one monitor, whatever the screen (from
// 320 x 200, so that two programs' desktops fit side by side on a screen).
bool ScreenFromEnvironment(RECT& r) {
  const char* v = velmora::ScreenSetting("VELMORA_SCREEN");
  int w = 0, h = 0;
  char tail = 0;
  if (!v || sscanf(v, "%dx%d%c", &w, &h, &tail) != 2 || w < 320 || h < 200 || w > 16384 || h > 16384) return false;
  r = RECT{0, 0, w, h};
  return true;
}
bool g_layoutChosen = false;  // by VELMORA_SCREEN or SetMonitorLayout
std::vector<Monitor> DefaultLayout() {
  RECT r{0, 0, 1280, 1024};
  g_layoutChosen = ScreenFromEnvironment(r);
  return std::vector<Monitor>{{r, r}};
}
std::vector<Monitor>& Monitors() {
  static std::vector<Monitor> m = DefaultLayout();
  KnowRealScreen();
  return m;
}
HMONITOR MonHandle(size_t i) { return (HMONITOR)(uintptr_t)(0x10000 + i); }
int MonIndex(HMONITOR h) {
  uintptr_t v = (uintptr_t)h;
  if (v < 0x10000 || v - 0x10000 >= Monitors().size()) return -1;
  return (int)(v - 0x10000);
}
}  // namespace

RECT VirtualScreen() {
  Guard g(UserLock());
  RECT u = Monitors()[0].rc;
  for (auto& m : Monitors()) UnionRect(&u, &u, &m.rc);
  return u;
}

RECT PrimaryWorkArea() {
  Guard g(UserLock());
  return Monitors()[0].work;
}

bool MonitorLayoutChosen() {
  Guard g(UserLock());
  Monitors();
  return g_layoutChosen;
}

void SetMonitorLayout(const std::vector<RECT>& rects, bool chosen) {
  Guard g(UserLock());
  if (rects.empty()) {
    Monitors() = DefaultLayout();
  } else {
    Monitors().clear();
    g_layoutChosen = g_layoutChosen || chosen;
    for (auto& r : rects) Monitors().push_back(Monitor{r, r});
  }
  Window* d = Desktop();
  d->wr = d->cr = VirtualScreen();
  MarkDirty();
}

struct TrayIcon {
  HWND hwnd;
  UINT id;
  UINT callback;
  HICON icon;
  std::string tip, info, info_title;
  UINT version = 0;
};
std::vector<TrayIcon>& Tray() {
  static std::vector<TrayIcon> t;
  return t;
}

}  // namespace veluser

using namespace veluser;

int WINAPI GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXSCREEN: {
      Guard g(UserLock());
      return Monitors()[0].rc.right - Monitors()[0].rc.left;
    }
    case SM_CYSCREEN: {
      Guard g(UserLock());
      return Monitors()[0].rc.bottom - Monitors()[0].rc.top;
    }
    case SM_CXFULLSCREEN: {
      RECT w = PrimaryWorkArea();
      return w.right - w.left;
    }
    case SM_CYFULLSCREEN: {
      RECT w = PrimaryWorkArea();
      return w.bottom - w.top - GetSystemMetrics(SM_CYCAPTION);
    }
    case SM_CXMAXIMIZED: {
      RECT w = PrimaryWorkArea();
      return w.right - w.left + 2 * GetSystemMetrics(SM_CXFRAME);
    }
    case SM_CYMAXIMIZED: {
      RECT w = PrimaryWorkArea();
      return w.bottom - w.top + 2 * GetSystemMetrics(SM_CYFRAME);
    }
    case SM_XVIRTUALSCREEN: return VirtualScreen().left;
    case SM_YVIRTUALSCREEN: return VirtualScreen().top;
    case SM_CXVIRTUALSCREEN: {
      RECT v = VirtualScreen();
      return v.right - v.left;
    }
    case SM_CYVIRTUALSCREEN: {
      RECT v = VirtualScreen();
      return v.bottom - v.top;
    }
    case SM_CMONITORS: {
      Guard g(UserLock());
      return (int)Monitors().size();
    }
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
    case SM_CYVTHUMB:
    case SM_CXHTHUMB: return 16;
    case SM_CYCAPTION: return 19;
    case SM_CYSMCAPTION: return 15;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return 3;
    case SM_CXFRAME:
    case SM_CYFRAME: return 4;
    case SM_CXEDGE:
    case SM_CYEDGE: return 2;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR: return 32;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    case SM_CYMENU: return 19;
    case SM_CXSIZE:
    case SM_CYSIZE: return 18;
    case SM_CXMIN: return 112;
    case SM_CYMIN: return 27;
    case SM_CXMINIMIZED: return 160;
    case SM_CYMINIMIZED: return 27;
    case SM_CXMINTRACK: return 112;
    case SM_CYMINTRACK: return 27;
    case SM_CXMAXTRACK: {
      RECT v = VirtualScreen();
      return v.right - v.left + 20;
    }
    case SM_CYMAXTRACK: {
      RECT v = VirtualScreen();
      return v.bottom - v.top + 20;
    }
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK: return 4;
    case SM_CXDRAG:
    case SM_CYDRAG: return 4;
    case SM_CXICONSPACING:
    case SM_CYICONSPACING: return 75;
    case SM_SWAPBUTTON:
    case SM_REMOTESESSION: return 0;
  }
  return 0;
}

static void DefaultFont(LOGFONTA& lf, int height, int weight) {
  memset(&lf, 0, sizeof(lf));
  lf.lfHeight = height;
  lf.lfWeight = weight;
  lf.lfCharSet = DEFAULT_CHARSET;
  strcpy(lf.lfFaceName, "Tahoma");
}

BOOL WINAPI SystemParametersInfoA(UINT action, UINT param, PVOID pv, UINT) {
  switch (action) {
    case SPI_GETWORKAREA:
      if (!pv) return FALSE;
      *(RECT*)pv = PrimaryWorkArea();
      return TRUE;
    case SPI_SETWORKAREA: {
      if (!pv) return FALSE;
      Guard g(UserLock());
      Monitors()[0].work = *(const RECT*)pv;
      return TRUE;
    }
    case SPI_GETICONTITLELOGFONT:
      if (!pv) return FALSE;
      DefaultFont(*(LOGFONTA*)pv, -11, FW_NORMAL);
      return TRUE;
    case SPI_GETNONCLIENTMETRICS: {
      auto* m = (NONCLIENTMETRICSA*)pv;
      if (!m) return FALSE;
      UINT size = m->cbSize;
      memset(m, 0, sizeof(*m));
      m->cbSize = size;
      m->iBorderWidth = 1;
      m->iScrollWidth = m->iScrollHeight = 16;
      m->iCaptionWidth = m->iCaptionHeight = 18;
      m->iSmCaptionWidth = m->iSmCaptionHeight = 14;
      m->iMenuWidth = m->iMenuHeight = 18;
      DefaultFont(m->lfCaptionFont, -11, FW_BOLD);
      DefaultFont(m->lfSmCaptionFont, -11, FW_BOLD);
      DefaultFont(m->lfMenuFont, -11, FW_NORMAL);
      DefaultFont(m->lfStatusFont, -11, FW_NORMAL);
      DefaultFont(m->lfMessageFont, -11, FW_NORMAL);
      return TRUE;
    }
    case SPI_GETDRAGFULLWINDOWS:
      if (pv) *(BOOL*)pv = TRUE;
      return TRUE;
    case SPI_GETMOUSEHOVERTIME:
      if (pv) *(UINT*)pv = 400;
      return TRUE;
    case SPI_GETWHEELSCROLLLINES:
      if (pv) *(UINT*)pv = 3;
      return TRUE;
  }
  (void)param;
  return FALSE;
}

static HMONITOR Nearest(const RECT& r, DWORD flags) {
  Guard g(UserLock());
  auto& ms = Monitors();
  long best_area = 0;
  int best = -1;
  for (size_t i = 0; i < ms.size(); ++i) {
    RECT x;
    if (IntersectRect(&x, &ms[i].rc, &r)) {
      long a = (long)(x.right - x.left) * (x.bottom - x.top);
      if (a > best_area) best_area = a, best = (int)i;
    }
  }
  if (best >= 0) return MonHandle(best);
  // A point or an empty rectangle touching a monitor.
  for (size_t i = 0; i < ms.size(); ++i)
    if (r.left >= ms[i].rc.left && r.left < ms[i].rc.right && r.top >= ms[i].rc.top && r.top < ms[i].rc.bottom)
      return MonHandle(i);
  if (flags == MONITOR_DEFAULTTONULL) return nullptr;
  if (flags == MONITOR_DEFAULTTOPRIMARY) return MonHandle(0);
  long best_d = -1;
  for (size_t i = 0; i < ms.size(); ++i) {
    long dx = std::max<long>({ms[i].rc.left - r.right, 0L, r.left - ms[i].rc.right});
    long dy = std::max<long>({ms[i].rc.top - r.bottom, 0L, r.top - ms[i].rc.bottom});
    long d = dx * dx + dy * dy;
    if (best_d < 0 || d < best_d) best_d = d, best = (int)i;
  }
  return MonHandle(best < 0 ? 0 : best);
}

HMONITOR WINAPI MonitorFromRect(LPCRECT rc, DWORD flags) { return rc ? Nearest(*rc, flags) : nullptr; }
HMONITOR WINAPI MonitorFromPoint(POINT pt, DWORD flags) {
  RECT r{pt.x, pt.y, pt.x + 1, pt.y + 1};
  return Nearest(r, flags);
}
HMONITOR WINAPI MonitorFromWindow(HWND hwnd, DWORD flags) {
  RECT r;
  if (!GetWindowRect(hwnd, &r)) return flags == MONITOR_DEFAULTTONULL ? nullptr : MonHandle(0);
  if (IsIconic(hwnd)) {
    WINDOWPLACEMENT wp{sizeof(wp)};
    GetWindowPlacement(hwnd, &wp);
    r = wp.rcNormalPosition;
  }
  return Nearest(r, flags);
}

BOOL WINAPI GetMonitorInfoA(HMONITOR mon, LPMONITORINFO info) {
  Guard g(UserLock());
  int i = MonIndex(mon);
  if (i < 0 || !info || (info->cbSize != sizeof(MONITORINFO) && info->cbSize != sizeof(MONITORINFOEXA))) return FALSE;
  info->rcMonitor = Monitors()[i].rc;
  info->rcWork = Monitors()[i].work;
  info->dwFlags = i == 0 ? MONITORINFOF_PRIMARY : 0;
  if (info->cbSize == sizeof(MONITORINFOEXA)) {
    auto* ex = (MONITORINFOEXA*)info;
    snprintf(ex->szDevice, sizeof(ex->szDevice), "\\\\.\\DISPLAY%d", i + 1);
  }
  return TRUE;
}

BOOL WINAPI EnumDisplayMonitors(HDC, LPCRECT clip, MONITORENUMPROC proc, LPARAM data) {
  std::vector<RECT> rects;
  {
    Guard g(UserLock());
    for (auto& m : Monitors()) rects.push_back(m.rc);
  }
  for (size_t i = 0; i < rects.size(); ++i) {
    RECT r = rects[i];
    if (clip && !IntersectRect(&r, &r, clip)) continue;
    if (!proc(MonHandle(i), nullptr, &r, data)) return FALSE;
  }
  return TRUE;
}

namespace {
// The icon in the desktop's tray: a StatusNotifierItem where the desktop
// watches for them, else docked in the XEmbed tray when the screen is on an
// X server.
xdesk::Dock ShowInDesktopTray(const TrayIcon& x) {
  std::vector<uint32_t> argb;
  int w = 0, h = 0, hx = 0, hy = 0;
  if (!x.icon || !CursorPixels(x.icon, argb, w, h, hx, hy)) argb.clear(), w = h = 0;
  const std::string tip = velmora::AcpToUtf8(x.tip);
  if (trayitem::Show(x.hwnd, x.id, x.callback, argb, w, h, tip)) return xdesk::Dock::Docked;
  return xdesk::TrayShow(x.hwnd, x.id, x.callback, argb, w, h, tip);
}
}  // namespace

// Icons are kept for the test hooks; on an X desktop they are shown in its
// tray too. An icon added where there is no tray yet is kept all the same
// (NIM_ADD says FALSE: it is not shown now): it docks in a tray, or becomes
// an item of a status-notifier watcher, that starts later, and is shown
// from then on.
BOOL WINAPI Shell_NotifyIconA(DWORD message, PNOTIFYICONDATAA d) {
  if (!d) return FALSE;
  Guard g(UserLock());
  auto& t = Tray();
  auto it = std::find_if(t.begin(), t.end(), [&](const TrayIcon& x) { return x.hwnd == d->hWnd && x.id == d->uID; });
  auto apply = [&](TrayIcon& x) {
    if (d->uFlags & NIF_MESSAGE) x.callback = d->uCallbackMessage;
    if (d->uFlags & NIF_ICON) x.icon = d->hIcon;
    if (d->uFlags & NIF_TIP) x.tip.assign(d->szTip, strnlen(d->szTip, sizeof(d->szTip)));
    if (d->uFlags & NIF_INFO) {
      x.info.assign(d->szInfo, strnlen(d->szInfo, sizeof(d->szInfo)));
      x.info_title.assign(d->szInfoTitle, strnlen(d->szInfoTitle, sizeof(d->szInfoTitle)));
    }
  };
  switch (message) {
    case NIM_ADD: {
      if (it != t.end()) return FALSE;
      TrayIcon x{d->hWnd, d->uID, 0, nullptr, {}, {}, {}};
      apply(x);
      t.push_back(x);
      return ShowInDesktopTray(x) != xdesk::Dock::NoTray;
    }
    case NIM_MODIFY:
      if (it == t.end()) return FALSE;
      apply(*it);
      ShowInDesktopTray(*it);
      return TRUE;
    case NIM_DELETE:
      // Wherever it is shown now (a watcher that came or went moved it).
      trayitem::Hide(d->hWnd, d->uID);
      xdesk::TrayHide(d->hWnd, d->uID);
      if (it == t.end()) return FALSE;
      t.erase(it);
      return TRUE;
    case NIM_SETFOCUS: return it != t.end();
    case NIM_SETVERSION:
      if (it == t.end()) return FALSE;
      it->version = d->uVersion;
      return TRUE;
  }
  return FALSE;
}

namespace veluser {
bool TrayIconShown() {
  bool icons = false;
  for (const TrayIcon& x : Tray()) {
    const Window* w = W(x.hwnd);
    icons = icons || (w && !w->destroying);
  }
  // Where a tray shows them now: one may have gone since they were added.
  return icons && (trayitem::Shown() || xdesk::TrayShown());
}

// Read by the test hooks.
bool TrayState(HWND hwnd, UINT id, UINT* callback, HICON* icon, std::string* tip) {
  Guard g(UserLock());
  for (auto& x : Tray())
    if (x.hwnd == hwnd && x.id == id) {
      if (callback) *callback = x.callback;
      if (icon) *icon = x.icon;
      if (tip) *tip = x.tip;
      return true;
    }
  return false;
}
}  // namespace veluser

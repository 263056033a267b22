// What the standard controls share: their classes (registered on first use
// of any class name), notifications to the parent, fonts, colours, the
// scroll bars a control draws in its own client area.
#include "controls_internal.h"
#include "user_internal.h"

namespace veluser {

void RegisterControlClasses() {
  static bool done = false;
  if (done) return;
  done = true;
  struct C {
    LPCSTR name;
    WNDPROC proc;
    UINT style;
    int extra;
    LPCSTR cursor;
  };
  const C classes[] = {
      {"Button", ButtonProc, CS_DBLCLKS | CS_PARENTDC, sizeof(void*), IDC_ARROW},
      {"Static", StaticProc, CS_DBLCLKS | CS_PARENTDC, sizeof(void*), IDC_ARROW},
      {"Edit", EditProc, CS_DBLCLKS | CS_PARENTDC, sizeof(void*), IDC_IBEAM},
      {"ListBox", ListBoxProc, CS_DBLCLKS | CS_PARENTDC, sizeof(void*), IDC_ARROW},
      {"ComboBox", ComboBoxProc, CS_DBLCLKS | CS_PARENTDC, sizeof(void*), IDC_ARROW},
      {"ComboLBox", ComboLBoxProc, CS_DBLCLKS | CS_SAVEBITS, sizeof(void*), IDC_ARROW},
      {"ScrollBar", ScrollBarProc, CS_DBLCLKS | CS_PARENTDC, sizeof(void*), IDC_ARROW},
      {WC_DIALOG, DefDlgProcA, CS_DBLCLKS | CS_SAVEBITS, DLGWINDOWEXTRA, IDC_ARROW},
  };
  for (const C& c : classes) {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(wc);
    wc.style = c.style | CS_GLOBALCLASS;
    wc.lpfnWndProc = c.proc;
    wc.cbWndExtra = c.extra;
    wc.hCursor = SystemImage((UINT)(uintptr_t)c.cursor, true);
    wc.lpszClassName = c.name;
    RegisterClassExA(&wc);
  }
}

LRESULT Notify(HWND ctl, UINT code) {
  HWND parent = GetParent(ctl);
  if (!parent) return 0;
  return SendMessageA(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(ctl), code), (LPARAM)ctl);
}

namespace {
std::map<HWND, HFONT>& Fonts() {
  static std::map<HWND, HFONT> m;
  return m;
}
}  // namespace

void SetControlFont(HWND ctl, HFONT font) {
  Guard g(UserLock());
  if (font) Fonts()[ctl] = font;
  else Fonts().erase(ctl);
}

HFONT ControlFont(HWND ctl) {
  Guard g(UserLock());
  auto it = Fonts().find(ctl);
  return it != Fonts().end() ? it->second : (HFONT)GetStockObject(SYSTEM_FONT);
}

TEXTMETRICA ControlFontMetrics(HWND ctl) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ o = SelectObject(dc, ControlFont(ctl));
  TEXTMETRICA tm{};
  GetTextMetrics(dc, &tm);
  SelectObject(dc, o);
  DeleteDC(dc);
  return tm;
}

HBRUSH ControlColor(HWND ctl, HDC hdc, UINT msg) {
  HWND parent = GetParent(ctl);
  HBRUSH br = parent ? (HBRUSH)SendMessageA(parent, msg, (WPARAM)hdc, (LPARAM)ctl) : nullptr;
  if (!br) br = (HBRUSH)DefWindowProcA(ctl, msg, (WPARAM)hdc, (LPARAM)ctl);
  return br;
}

int ScrollThumb(const RECT& rc, bool vert, int min, int max, int page, int pos, int* len) {
  int arrow = vert ? GetSystemMetrics(SM_CYVSCROLL) : GetSystemMetrics(SM_CXHSCROLL);
  int total = vert ? rc.bottom - rc.top : rc.right - rc.left;
  int track = total - 2 * arrow;
  int range = max - min + 1;
  if (track <= 0 || range <= 0) {
    *len = 0;
    return -1;
  }
  int t = page > 0 ? MulDiv(track, page, range) : arrow;
  t = std::max(t, std::min(8, track));
  if (page <= 0) t = std::min(arrow, track);
  t = std::min(t, track);
  int span = range - std::max(page, 1);
  int off = span > 0 ? MulDiv(track - t, pos - min, span) : 0;
  off = std::clamp(off, 0, track - t);
  *len = t;
  return arrow + off;
}

void DrawScrollBarRect(HDC hdc, const RECT& rc, bool vert, int min, int max, int page, int pos, bool enabled) {
  int arrow = vert ? GetSystemMetrics(SM_CYVSCROLL) : GetSystemMetrics(SM_CXHSCROLL);
  int total = vert ? rc.bottom - rc.top : rc.right - rc.left;
  arrow = std::min(arrow, total / 2);
  RECT a1 = rc, a2 = rc;
  if (vert) a1.bottom = rc.top + arrow, a2.top = rc.bottom - arrow;
  else a1.right = rc.left + arrow, a2.left = rc.right - arrow;
  // The track: a light checker as Windows shows it, approximated by a flat light colour.
  RECT track = rc;
  if (vert) track.top = a1.bottom, track.bottom = a2.top;
  else track.left = a1.right, track.right = a2.left;
  HBRUSH tb = CreateSolidBrush(RGB(0xE0, 0xDF, 0xE3));
  FillRect(hdc, &track, tb);
  DeleteObject(tb);
  UINT inactive = enabled ? 0 : DFCS_INACTIVE;
  DrawFrameControl(hdc, &a1, DFC_SCROLL, (vert ? DFCS_SCROLLUP : DFCS_SCROLLLEFT) | inactive);
  DrawFrameControl(hdc, &a2, DFC_SCROLL, (vert ? DFCS_SCROLLDOWN : DFCS_SCROLLRIGHT) | inactive);
  bool scrollable = enabled && max > min && (page <= 0 || page <= max - min);
  if (!scrollable) return;
  int len;
  int at = ScrollThumb(rc, vert, min, max, page, pos, &len);
  if (at < 0 || len <= 0) return;
  RECT th = rc;
  if (vert) th.top = rc.top + at, th.bottom = th.top + len;
  else th.left = rc.left + at, th.right = th.left + len;
  FillRect(hdc, &th, GetSysColorBrush(COLOR_3DFACE));
  DrawEdge(hdc, &th, EDGE_RAISED, BF_RECT);
}

}  // namespace veluser

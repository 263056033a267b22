// Tooltips: tools by window and id with a rectangle (or the whole window
// with TTF_IDISHWND), fixed or callback text (TTN_GETDISPINFO), mouse
// messages relayed by TTM_RELAYEVENT or by subclassing the tool window
// (TTF_SUBCLASS), the initial, auto-pop and reshow delays on the platform
// clock, TTN_SHOW and TTN_POP, a maximum width that wraps the text,
// colours and margins, and tracking tooltips placed by TTM_TRACKPOSITION.
// The tip is a topmost popup that never takes activation. TOOLINFO records
// are accepted from the first version's size up; lParam is read from
// records of the second version's size or more. Not here: balloons, titles,
// fading.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "commctrl_internal.h"

using namespace velctl;

namespace {

constexpr UINT_PTR kShowTimer = 1, kPopTimer = 2, kLeaveTimer = 3;

struct Tool {
  UINT flags = 0;
  HWND hwnd = nullptr;
  UINT_PTR id = 0;
  RECT rect{};
  HINSTANCE hinst = nullptr;
  std::string text;
  bool callback = false;
  LPARAM lParam = 0;
};

struct Tip : ControlState {
  std::vector<Tool> tools;
  bool active = true;
  int initial = 500, autopop = 5000, reshow = 100;
  int maxWidth = -1;
  COLORREF bk = GetSysColor(COLOR_INFOBK), fg = GetSysColor(COLOR_INFOTEXT);
  RECT margin{2, 2, 2, 2};
  int current = -1;   // tool under the mouse
  bool shown = false;
  ULONGLONG lastPop = 0;
  bool tracking = false;
  POINT trackPos{};
  std::string showing;
};

bool ValidSize(const TTTOOLINFOA* ti) { return ti && ti->cbSize >= TTTOOLINFOA_V1_SIZE; }

int FindTool(Tip* s, HWND hwnd, UINT_PTR id) {
  for (size_t i = 0; i < s->tools.size(); ++i)
    if (s->tools[i].hwnd == hwnd && s->tools[i].id == id) return (int)i;
  return -1;
}

int FindTool(Tip* s, const TTTOOLINFOA* ti) { return ValidSize(ti) ? FindTool(s, ti->hwnd, ti->uId) : -1; }

void ReadTool(Tool& t, const TTTOOLINFOA* ti, bool withText) {
  t.flags = ti->uFlags;
  t.hwnd = ti->hwnd;
  t.id = ti->uId;
  t.rect = ti->rect;
  t.hinst = ti->hinst;
  if (withText) {
    t.callback = IsCallbackText(ti->lpszText);
    t.text = t.callback || ((UINT_PTR)ti->lpszText >> 16) == 0 ? std::string() : TextIn(ti->lpszText);
  }
  if (ti->cbSize >= TTTOOLINFOA_V2_SIZE) t.lParam = ti->lParam;
}

// Copies a tool out; text into the caller's buffer, at most 80 bytes as
// the record's text buffers are sized.
void WriteTool(const Tool& t, TTTOOLINFOA* ti, int textMax = 80) {
  ti->uFlags = t.flags;
  ti->hwnd = t.hwnd;
  ti->uId = t.id;
  ti->rect = t.rect;
  ti->hinst = t.hinst;
  if (t.callback) ti->lpszText = LPSTR_TEXTCALLBACKA;
  else if (ti->lpszText && !IsCallbackText(ti->lpszText)) CopyOut(t.text, ti->lpszText, textMax);
  if (ti->cbSize >= TTTOOLINFOA_V2_SIZE) ti->lParam = t.lParam;
}

// Screen rectangle of a tool.
RECT ToolScreenRect(const Tool& t) {
  RECT r{};
  if (t.flags & TTF_IDISHWND) {
    GetWindowRect((HWND)t.id, &r);
    return r;
  }
  r = t.rect;
  MapWindowPoints(t.hwnd, nullptr, (POINT*)&r, 2);
  return r;
}

int ToolAt(Tip* s, HWND hwnd, POINT screen) {
  for (size_t i = 0; i < s->tools.size(); ++i) {
    const Tool& t = s->tools[i];
    if (t.flags & TTF_TRACK) continue;
    HWND owner = (t.flags & TTF_IDISHWND) ? (HWND)t.id : t.hwnd;
    if (hwnd && owner != hwnd && !IsChild(owner, hwnd)) continue;
    RECT r = ToolScreenRect(t);
    if (PtInRect(&r, screen)) return (int)i;
  }
  return -1;
}

std::string ToolText(HWND h, Tip* s, const Tool& t) {
  if (!t.callback) return t.text;
  NMTTDISPINFOA di{};
  di.uFlags = t.flags;
  di.lParam = t.lParam;
  di.hdr.hwndFrom = h;
  di.hdr.idFrom = t.id;
  di.hdr.code = TTN_GETDISPINFOA;
  SendMessageA(t.hwnd, WM_NOTIFY, t.id, (LPARAM)&di);
  (void)s;
  if (di.lpszText && !IsCallbackText(di.lpszText) && ((UINT_PTR)di.lpszText >> 16) != 0)
    return std::string(di.lpszText, strnlen(di.lpszText, 4096));
  return std::string(di.szText, strnlen(di.szText, sizeof di.szText));
}

SIZE TipSize(HWND h, Tip* s, const std::string& text) {
  HDC dc = GetDC(h);
  HGDIOBJ of = SelectObject(dc, ControlFont(s->font));
  RECT r{0, 0, s->maxWidth > 0 ? s->maxWidth : 10000, 0};
  DrawText(dc, text.c_str(), (int)text.size(), &r,
           DT_CALCRECT | DT_NOPREFIX | (s->maxWidth > 0 ? DT_WORDBREAK : DT_SINGLELINE));
  SelectObject(dc, of);
  ReleaseDC(h, dc);
  return SIZE{r.right - r.left + 2 + s->margin.left + s->margin.right + 4,
              r.bottom - r.top + 2 + s->margin.top + s->margin.bottom};
}

void Hide(HWND h, Tip* s) {
  KillTimer(h, kShowTimer);
  KillTimer(h, kPopTimer);
  KillTimer(h, kLeaveTimer);
  if (!s->shown) return;
  s->shown = false;
  s->lastPop = GetTickCount64();
  ShowWindow(h, SW_HIDE);
  if (s->current >= 0 && s->current < (int)s->tools.size()) {
    const Tool& t = s->tools[s->current];
    NMHDR nm{h, t.id, TTN_POP};
    SendMessageA(t.hwnd, WM_NOTIFY, t.id, (LPARAM)&nm);
  }
}

void Show(HWND h, Tip* s, int index, POINT at) {
  if (index < 0 || index >= (int)s->tools.size()) return;
  Tool t = s->tools[index];
  std::string text = ToolText(h, s, t);
  if (text.empty()) return;
  s->showing = text;
  SIZE sz = TipSize(h, s, text);
  // A tip shown on hover lies wholly in the work area of the monitor at the
  // pointer; a tracking one stays where its owner put it.
  MONITORINFO mi{sizeof mi};
  POINT pointer;
  if (!s->tracking && GetCursorPos(&pointer) &&
      GetMonitorInfoA(MonitorFromPoint(pointer, MONITOR_DEFAULTTONEAREST), &mi)) {
    at.x = std::max<LONG>(mi.rcWork.left, std::min<LONG>(at.x, mi.rcWork.right - sz.cx));
    at.y = std::max<LONG>(mi.rcWork.top, std::min<LONG>(at.y, mi.rcWork.bottom - sz.cy));
  }
  SetWindowPos(h, HWND_TOPMOST, at.x, at.y, sz.cx, sz.cy, SWP_NOACTIVATE);
  NMHDR nm{h, t.id, TTN_SHOW};
  SendMessageA(t.hwnd, WM_NOTIFY, t.id, (LPARAM)&nm);  // TRUE: the owner placed the tip itself
  s->shown = true;
  ShowWindow(h, SW_SHOWNOACTIVATE);
  InvalidateRect(h, nullptr, TRUE);
  if (!s->tracking) {
    SetTimer(h, kPopTimer, (UINT)s->autopop, nullptr);
    SetTimer(h, kLeaveTimer, 100, nullptr);
  }
}

POINT BelowCursor() {
  POINT p;
  GetCursorPos(&p);
  p.y += 20;  // below the arrow cursor
  return p;
}

void Relay(HWND h, Tip* s, const MSG* msg) {
  if (!msg || !s->active || s->tracking) return;
  switch (msg->message) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
      Hide(h, s);
      s->current = -1;
      return;
    case WM_MOUSEMOVE:
      break;
    default:
      return;
  }
  POINT pt{GET_X_LPARAM(msg->lParam), GET_Y_LPARAM(msg->lParam)};
  ClientToScreen(msg->hwnd, &pt);
  int i = ToolAt(s, msg->hwnd, pt);
  if (i == s->current) return;
  bool wasShown = s->shown;
  Hide(h, s);
  s->current = i;
  if (i < 0) return;
  bool quick = wasShown || (GetTickCount64() - s->lastPop) < (ULONGLONG)s->reshow;
  SetTimer(h, kShowTimer, (UINT)std::max(1, quick ? s->reshow : s->initial), nullptr);
}

// Subclassed tool windows hand their mouse messages to the tooltip.
constexpr char kPropTip[] = "VelTooltip", kPropProc[] = "VelTooltipProc";

LRESULT CALLBACK ToolSubclass(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  HWND tip = (HWND)GetPropA(h, kPropTip);
  WNDPROC old = (WNDPROC)GetPropA(h, kPropProc);
  if (tip && ((m >= WM_MOUSEFIRST && m <= WM_MOUSELAST) || m == WM_MOUSELEAVE)) {
    MSG msg{h, m, wp, lp, 0, {}};
    SendMessageA(tip, TTM_RELAYEVENT, 0, (LPARAM)&msg);
  }
  if (m == WM_NCDESTROY) {
    RemovePropA(h, kPropTip);
    RemovePropA(h, kPropProc);
    if (old) SetWindowLongPtrA(h, GWLP_WNDPROC, (LONG_PTR)old);
  }
  return old ? CallWindowProcA(old, h, m, wp, lp) : DefWindowProcA(h, m, wp, lp);
}

void Subclass(HWND tip, HWND w) {
  if (!w || !IsWindow(w) || GetPropA(w, kPropProc)) return;
  SetPropA(w, kPropTip, (HANDLE)tip);
  SetPropA(w, kPropProc, (HANDLE)GetWindowLongPtrA(w, GWLP_WNDPROC));
  SetWindowLongPtrA(w, GWLP_WNDPROC, (LONG_PTR)ToolSubclass);
}

void PaintTip(HWND h, Tip* s, HDC dc, const RECT&) {
  RECT cr;
  GetClientRect(h, &cr);
  Fill(dc, cr, s->bk);
  HBRUSH frame = CreateSolidBrush(s->fg);
  FrameRect(dc, &cr, frame);
  DeleteObject(frame);
  HGDIOBJ of = SelectObject(dc, ControlFont(s->font));
  RECT tr{cr.left + 1 + s->margin.left + 2, cr.top + 1 + s->margin.top, cr.right - 1 - s->margin.right,
          cr.bottom - 1 - s->margin.bottom};
  Text(dc, s->showing, tr, DT_NOPREFIX | (s->maxWidth > 0 ? DT_WORDBREAK : DT_SINGLELINE), s->fg);
  SelectObject(dc, of);
}

LRESULT CALLBACK TipProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  LRESULT r;
  if (StandardMessage<Tip>(h, m, wp, lp, PaintTip, &r)) return r;
  Tip* s = State<Tip>(h);
  if (!s) return DefWindowProcA(h, m, wp, lp);
  switch (m) {
    case WM_NCCREATE: {
      s->initial = (int)GetDoubleClickTime();
      s->autopop = s->initial * 10;
      s->reshow = s->initial / 5;
      // a tooltip is a topmost tool window whatever the caller asked
      SetWindowLongA(h, GWL_EXSTYLE, GetWindowLongA(h, GWL_EXSTYLE) | WS_EX_TOOLWINDOW | WS_EX_TOPMOST);
      break;
    }
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;
    case WM_NCHITTEST:
      return HTTRANSPARENT;
    case WM_TIMER:
      if (wp == kShowTimer) {
        KillTimer(h, kShowTimer);
        if (s->current >= 0) Show(h, s, s->current, BelowCursor());
      } else if (wp == kPopTimer) {
        Hide(h, s);
      } else if (wp == kLeaveTimer) {
        POINT p;
        GetCursorPos(&p);
        if (s->current < 0 || s->current >= (int)s->tools.size() ||
            !PtInRect(&(const RECT&)ToolScreenRect(s->tools[s->current]), p)) {
          Hide(h, s);
          s->current = -1;
        }
      }
      return 0;
    case TTM_ACTIVATE:
      s->active = wp != 0;
      if (!s->active) {
        Hide(h, s);
        s->current = -1;
      }
      return 0;
    case TTM_SETDELAYTIME: {
      int v = (short)LOWORD(lp);
      int def = (int)GetDoubleClickTime();
      switch (wp) {
        case TTDT_AUTOMATIC:
          s->initial = v < 0 ? def : v;
          s->autopop = s->initial * 10;
          s->reshow = s->initial / 5;
          break;
        case TTDT_INITIAL: s->initial = v < 0 ? def : v; break;
        case TTDT_AUTOPOP: s->autopop = v < 0 ? def * 10 : v; break;
        case TTDT_RESHOW: s->reshow = v < 0 ? def / 5 : v; break;
      }
      return 0;
    }
    case TTM_GETDELAYTIME:
      return wp == TTDT_AUTOPOP ? s->autopop : wp == TTDT_RESHOW ? s->reshow : s->initial;
    case TTM_ADDTOOLA: {
      const TTTOOLINFOA* ti = (const TTTOOLINFOA*)lp;
      if (!ValidSize(ti)) return FALSE;
      Tool t;
      ReadTool(t, ti, true);
      int at = FindTool(s, t.hwnd, t.id);
      if (at >= 0) s->tools[at] = t;
      else s->tools.push_back(t);
      if (t.flags & TTF_SUBCLASS) Subclass(h, (t.flags & TTF_IDISHWND) ? (HWND)t.id : t.hwnd);
      return TRUE;
    }
    case TTM_DELTOOLA: {
      int i = FindTool(s, (const TTTOOLINFOA*)lp);
      if (i < 0) return 0;
      if (i == s->current) {
        Hide(h, s);
        s->current = -1;
      } else if (i < s->current) {
        --s->current;
      }
      s->tools.erase(s->tools.begin() + i);
      return 0;
    }
    case TTM_NEWTOOLRECTA: {
      const TTTOOLINFOA* ti = (const TTTOOLINFOA*)lp;
      int i = FindTool(s, ti);
      if (i >= 0) s->tools[i].rect = ti->rect;
      return 0;
    }
    case TTM_RELAYEVENT:
      Relay(h, s, (const MSG*)lp);
      return 0;
    case TTM_GETTOOLINFOA:
    case TTM_GETCURRENTTOOLA: {
      TTTOOLINFOA* ti = (TTTOOLINFOA*)lp;
      int i = m == TTM_GETCURRENTTOOLA ? (s->shown ? s->current : -1) : FindTool(s, ti);
      if (i < 0) return FALSE;
      if (ValidSize(ti)) WriteTool(s->tools[i], ti);
      return TRUE;
    }
    case TTM_SETTOOLINFOA:
    case TTM_UPDATETIPTEXTA: {
      const TTTOOLINFOA* ti = (const TTTOOLINFOA*)lp;
      int i = FindTool(s, ti);
      if (i < 0) return 0;
      Tool& t = s->tools[i];
      if (m == TTM_SETTOOLINFOA) ReadTool(t, ti, true);
      else {
        t.callback = IsCallbackText(ti->lpszText);
        t.text = t.callback || ((UINT_PTR)ti->lpszText >> 16) == 0 ? std::string() : TextIn(ti->lpszText);
        if (ti->cbSize >= TTTOOLINFOA_V2_SIZE) t.lParam = ti->lParam;
      }
      if (s->shown && i == s->current) {
        s->showing = ToolText(h, s, t);
        SIZE sz = TipSize(h, s, s->showing);
        SetWindowPos(h, nullptr, 0, 0, sz.cx, sz.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        InvalidateRect(h, nullptr, TRUE);
      }
      return 0;
    }
    case TTM_HITTESTA: {
      TTHITTESTINFOA* hi = (TTHITTESTINFOA*)lp;
      if (!hi) return FALSE;
      POINT p = hi->pt;
      ClientToScreen(hi->hwnd, &p);
      int i = ToolAt(s, hi->hwnd, p);
      if (i < 0) return FALSE;
      if (hi->ti.cbSize >= TTTOOLINFOA_V1_SIZE) WriteTool(s->tools[i], &hi->ti);
      return TRUE;
    }
    case TTM_GETTEXTA: {
      TTTOOLINFOA* ti = (TTTOOLINFOA*)lp;
      int i = FindTool(s, ti);
      if (i < 0 || !ti->lpszText) return 0;
      CopyOut(ToolText(h, s, s->tools[i]), ti->lpszText, wp ? (int)wp : 80);
      return 0;
    }
    case TTM_GETTOOLCOUNT:
      return (LRESULT)s->tools.size();
    case TTM_ENUMTOOLSA: {
      TTTOOLINFOA* ti = (TTTOOLINFOA*)lp;
      if ((int)wp < 0 || (int)wp >= (int)s->tools.size() || !ValidSize(ti)) return FALSE;
      WriteTool(s->tools[wp], ti);
      return TRUE;
    }
    case TTM_WINDOWFROMPOINT:
      return lp ? (LRESULT)WindowFromPoint(*(POINT*)lp) : 0;
    case TTM_TRACKACTIVATE: {
      int i = FindTool(s, (const TTTOOLINFOA*)lp);
      if (wp) {
        if (i < 0) return 0;
        s->tracking = true;
        s->current = i;
        Show(h, s, i, s->trackPos);
      } else {
        Hide(h, s);
        s->tracking = false;
        s->current = -1;
      }
      return 0;
    }
    case TTM_TRACKPOSITION:
      s->trackPos = POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      if (s->tracking && s->shown)
        SetWindowPos(h, HWND_TOPMOST, s->trackPos.x, s->trackPos.y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
      return 0;
    case TTM_SETTIPBKCOLOR:
      s->bk = (COLORREF)wp;
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case TTM_SETTIPTEXTCOLOR:
      s->fg = (COLORREF)wp;
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case TTM_GETTIPBKCOLOR:
      return s->bk;
    case TTM_GETTIPTEXTCOLOR:
      return s->fg;
    case TTM_SETMAXTIPWIDTH: {
      int old = s->maxWidth;
      s->maxWidth = (int)lp;
      return old;
    }
    case TTM_GETMAXTIPWIDTH:
      return s->maxWidth;
    case TTM_SETMARGIN:
      if (lp) s->margin = *(const RECT*)lp;
      return 0;
    case TTM_GETMARGIN:
      if (lp) *(RECT*)lp = s->margin;
      return 0;
    case TTM_POP:
      Hide(h, s);
      return 0;
    case TTM_POPUP: {
      POINT p;
      GetCursorPos(&p);
      int i = ToolAt(s, nullptr, p);
      if (i >= 0) {
        s->current = i;
        Show(h, s, i, BelowCursor());
      }
      return 0;
    }
    case TTM_UPDATE:
      if (s->shown) InvalidateRect(h, nullptr, TRUE);
      return 0;
  }
  return DefWindowProcA(h, m, wp, lp);
}

}  // namespace

namespace velctl {
void RegisterTooltips() { RegisterControlClass(TOOLTIPS_CLASSA, TipProc, CS_SAVEBITS); }
}  // namespace velctl

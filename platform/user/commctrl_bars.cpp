// Tab control, trackbar, up-down and progress bar.
//
// Tab control: one row of tabs along the top (TCS_BUTTONS draws buttons),
// TCN_SELCHANGING (TRUE keeps the tab) then TCN_SELCHANGE on clicks and
// arrow keys, never on TCM_SETCURSEL; owner-drawn tabs (TCS_OWNERDRAWFIXED)
// through WM_DRAWITEM with ODT_TAB; fixed tab sizes. Not here: several rows,
// vertical tabs, tooltips.
//
// Trackbar: horizontal and vertical, ticks (TBS_AUTOTICKS and TBM_SETTIC),
// selection range, thumb drag (TB_THUMBTRACK, TB_THUMBPOSITION), page steps
// with auto-repeat on the platform clock, line steps from the keyboard, each
// followed by TB_ENDTRACK, NM_RELEASEDCAPTURE, and NM_CUSTOMDRAW for the
// tics, channel and thumb, drawn off-screen. Not here: buddies, tooltips.
//
// Up-down: both arrows with auto-repeat, UDN_DELTAPOS (non-zero vetoes),
// WM_VSCROLL/WM_HSCROLL with SB_THUMBPOSITION then SB_ENDSCROLL, wrapping,
// the buddy (aligned left or right, UDS_SETBUDDYINT text, UDS_AUTOBUDDY),
// 16- and 32-bit ranges and positions, acceleration, base 10 or 16.
//
// Progress bar: range, position, step, bar and background colours, blocks
// or smooth, horizontal or vertical.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "commctrl_internal.h"
#include "controls_internal.h"

using namespace velctl;

namespace {

DWORD Style(HWND h) { return (DWORD)GetWindowLongA(h, GWL_STYLE); }

// Background a parent gives its static-like children (WM_CTLCOLORSTATIC).
HBRUSH ParentBrush(HWND h, HDC dc) {
  HWND parent = GetParent(h);
  HBRUSH b = parent ? (HBRUSH)SendMessageA(parent, WM_CTLCOLORSTATIC, (WPARAM)dc, (LPARAM)h) : nullptr;
  return b ? b : GetSysColorBrush(COLOR_BTNFACE);
}

// ======================================================================================
// Tab control
// ======================================================================================
struct TabItem {
  std::string text;
  int image = -1;
  LPARAM lParam = 0;
  DWORD state = 0;
};

struct Tabs : ControlState {
  std::vector<TabItem> items;
  int cur = -1;
  int focus = -1;
  HIMAGELIST images = nullptr;
  int fixedW = 0, fixedH = 0;
  int padX = 6, padY = 3;
  int minW = -1;
  bool lDown = false, rDown = false;
};

int TabHeight(HWND h, Tabs* s) {
  if (s->fixedH > 0) return s->fixedH;
  int ht = FontMetrics(h, s->font).tmHeight + 2 * s->padY;
  int ix, iy;
  if (s->images && ImageList_GetIconSize(s->images, &ix, &iy)) ht = std::max(ht, iy + 2 * s->padY);
  return ht;
}

RECT TabRect(HWND h, Tabs* s, int i) {
  int x = 2;
  int ht = TabHeight(h, s);
  bool buttons = Style(h) & TCS_BUTTONS;
  for (int k = 0; k <= i && k < (int)s->items.size(); ++k) {
    int w;
    if ((Style(h) & TCS_FIXEDWIDTH) && s->fixedW > 0) w = s->fixedW;
    else {
      w = TextWidth(h, s->font, s->items[k].text) + 2 * s->padX;
      int ix, iy;
      if (s->images && s->items[k].image >= 0 && ImageList_GetIconSize(s->images, &ix, &iy)) w += ix + 3;
      if (s->fixedW > 0 && (Style(h) & TCS_OWNERDRAWFIXED)) w = s->fixedW;
      w = std::max(w, s->minW >= 0 ? s->minW : 42);
    }
    if (k == i) return RECT{x, 2, x + w, 2 + ht};
    x += w + (buttons ? 3 : 0);
  }
  return RECT{0, 0, 0, 0};
}

void AdjustRect(HWND h, Tabs* s, BOOL larger, RECT* r) {
  int top = TabHeight(h, s) + 2;
  if (Style(h) & TCS_BUTTONS) top += 3;
  if (larger) {
    r->top -= top;
    InflateRect(r, 2, 2);
    r->top += 0;
  } else {
    r->top += top;
    InflateRect(r, -2, -2);
  }
}

bool ChangeTab(HWND h, Tabs* s, int to) {
  if (to < 0 || to >= (int)s->items.size() || to == s->cur) return false;
  if (Notify(h, TCN_SELCHANGING, nullptr)) return false;
  s->cur = to;
  s->focus = to;
  InvalidateRect(h, nullptr, TRUE);
  Notify(h, TCN_SELCHANGE, nullptr);
  return true;
}

void PaintTabs(HWND h, Tabs* s, HDC dc, const RECT&) {
  RECT cr;
  GetClientRect(h, &cr);
  FillRect(dc, &cr, ParentBrush(h, dc));
  DWORD st = Style(h);
  bool buttons = st & TCS_BUTTONS;
  HGDIOBJ of = SelectObject(dc, ControlFont(s->font));
  if (!buttons) {
    RECT body = cr;
    body.top = TabHeight(h, s) + 2;
    Edge(dc, body, EDGE_RAISED, BF_RECT | BF_SOFT);
  }
  auto drawOne = [&](int i) {
    RECT r = TabRect(h, s, i);
    bool sel = i == s->cur;
    if (buttons) {
      FillSys(dc, r, COLOR_BTNFACE);
      Edge(dc, r, sel ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    } else {
      if (sel) {
        r.left -= 2;
        r.right += 2;
        r.top -= 2;
        r.bottom += 1;
      }
      FillSys(dc, r, COLOR_BTNFACE);
      Edge(dc, r, BDR_RAISEDOUTER | BDR_RAISEDINNER, BF_LEFT | BF_TOP | BF_RIGHT | BF_SOFT);
    }
    if (st & TCS_OWNERDRAWFIXED) {
      RECT in = r;
      InflateRect(&in, -2, -2);
      OwnerDraw(h, ODT_TAB, (UINT)i, sel ? ODS_SELECTED : 0, dc, in, (ULONG_PTR)s->items[i].lParam);
      return;
    }
    RECT tr{r.left + s->padX, r.top, r.right - s->padX + 1, r.bottom};
    if (sel && !buttons) OffsetRect(&tr, 0, -1);
    int ix, iy;
    if (s->images && s->items[i].image >= 0 && ImageList_GetIconSize(s->images, &ix, &iy)) {
      ImageList_Draw(s->images, s->items[i].image, dc, tr.left, (tr.top + tr.bottom - iy) / 2, ILD_TRANSPARENT);
      tr.left += ix + 3;
    }
    Text(dc, s->items[i].text, tr, DT_CENTER | DT_VCENTER | DT_SINGLELINE, GetSysColor(COLOR_BTNTEXT));
    if (sel && GetFocus() == h) {
      RECT fr = r;
      InflateRect(&fr, -3, -3);
      DrawFocusRect(dc, &fr);
    }
  };
  for (int i = 0; i < (int)s->items.size(); ++i)
    if (i != s->cur) drawOne(i);
  if (s->cur >= 0 && s->cur < (int)s->items.size()) drawOne(s->cur);
  SelectObject(dc, of);
}

int TabHit(HWND h, Tabs* s, POINT pt, UINT* flags) {
  for (int i = 0; i < (int)s->items.size(); ++i) {
    RECT r = TabRect(h, s, i);
    if (PtInRect(&r, pt)) {
      if (flags) *flags = TCHT_ONITEMLABEL;
      return i;
    }
  }
  if (flags) *flags = TCHT_NOWHERE;
  return -1;
}

bool SetTabItem(TabItem& it, const TCITEMA* in) {
  if (in->mask & TCIF_TEXT) it.text = TextIn(in->pszText);
  if (in->mask & TCIF_IMAGE) it.image = in->iImage;
  if (in->mask & TCIF_PARAM) it.lParam = in->lParam;
  if (in->mask & TCIF_STATE) it.state = (it.state & ~in->dwStateMask) | (in->dwState & in->dwStateMask);
  return true;
}

LRESULT CALLBACK TabProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  LRESULT r;
  if (StandardMessage<Tabs>(h, m, wp, lp, PaintTabs, &r)) return r;
  Tabs* s = State<Tabs>(h);
  if (!s) return DefWindowProcA(h, m, wp, lp);
  switch (m) {
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      InvalidateRect(h, nullptr, TRUE);
      Notify(h, m == WM_SETFOCUS ? NM_SETFOCUS : NM_KILLFOCUS, nullptr);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      int i = TabHit(h, s, pt, nullptr);
      if (!(Style(h) & TCS_FOCUSNEVER)) SetFocus(h);
      if (i >= 0) ChangeTab(h, s, i);
      s->lDown = true;
      return 0;
    }
    case WM_LBUTTONUP:
      if (s->lDown) Notify(h, NM_CLICK, nullptr);
      s->lDown = false;
      return 0;
    case WM_RBUTTONDOWN:
      s->rDown = true;
      return 0;
    case WM_RBUTTONUP:
      if (s->rDown) Notify(h, NM_RCLICK, nullptr);
      s->rDown = false;
      return 0;
    case WM_KEYDOWN: {
      NMHDR kd{};
      struct {
        NMHDR hdr;
        WORD wVKey;
        UINT flags;
      } k{kd, (WORD)wp, 0};
      Notify(h, TCN_KEYDOWN, &k.hdr);
      if (wp == VK_LEFT) ChangeTab(h, s, s->cur - 1);
      else if (wp == VK_RIGHT) ChangeTab(h, s, s->cur + 1);
      return 0;
    }
    case TCM_GETITEMCOUNT:
      return (LRESULT)s->items.size();
    case TCM_INSERTITEMA: {
      const TCITEMA* in = (const TCITEMA*)lp;
      if (!in || (int)wp < 0) return -1;
      int idx = std::min((int)wp, (int)s->items.size());
      TabItem it;
      SetTabItem(it, in);
      s->items.insert(s->items.begin() + idx, it);
      if (s->cur < 0) s->cur = 0;
      else if (idx <= s->cur && s->items.size() > 1) ++s->cur;
      InvalidateRect(h, nullptr, TRUE);
      return idx;
    }
    case TCM_SETITEMA: {
      const TCITEMA* in = (const TCITEMA*)lp;
      if (!in || (int)wp < 0 || (int)wp >= (int)s->items.size()) return FALSE;
      SetTabItem(s->items[wp], in);
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case TCM_GETITEMA: {
      TCITEMA* out = (TCITEMA*)lp;
      if (!out || (int)wp < 0 || (int)wp >= (int)s->items.size()) return FALSE;
      const TabItem& it = s->items[wp];
      if (out->mask & TCIF_TEXT) CopyOut(it.text, out->pszText, out->cchTextMax);
      if (out->mask & TCIF_IMAGE) out->iImage = it.image;
      if (out->mask & TCIF_PARAM) out->lParam = it.lParam;
      if (out->mask & TCIF_STATE) out->dwState = it.state & out->dwStateMask;
      return TRUE;
    }
    case TCM_DELETEITEM: {
      int i = (int)wp;
      if (i < 0 || i >= (int)s->items.size()) return FALSE;
      s->items.erase(s->items.begin() + i);
      if (s->items.empty()) s->cur = -1;
      else if (i < s->cur) --s->cur;
      else if (i == s->cur) s->cur = std::min(s->cur, (int)s->items.size() - 1);
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case TCM_DELETEALLITEMS:
      s->items.clear();
      s->cur = s->focus = -1;
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    case TCM_GETITEMRECT: {
      RECT* r = (RECT*)lp;
      if (!r || (int)wp < 0 || (int)wp >= (int)s->items.size()) return FALSE;
      *r = TabRect(h, s, (int)wp);
      return TRUE;
    }
    case TCM_GETCURSEL:
      return s->cur;
    case TCM_SETCURSEL: {
      int old = s->cur;
      if ((int)wp < 0 || (int)wp >= (int)s->items.size()) return -1;
      s->cur = (int)wp;
      InvalidateRect(h, nullptr, TRUE);
      return old;
    }
    case TCM_GETCURFOCUS:
      return s->focus >= 0 ? s->focus : s->cur;
    case TCM_SETCURFOCUS:
      if ((int)wp >= 0 && (int)wp < (int)s->items.size()) ChangeTab(h, s, (int)wp);
      return 0;
    case TCM_HITTEST: {
      TCHITTESTINFO* hi = (TCHITTESTINFO*)lp;
      if (!hi) return -1;
      return TabHit(h, s, hi->pt, &hi->flags);
    }
    case TCM_ADJUSTRECT:
      if (lp) AdjustRect(h, s, (BOOL)wp, (RECT*)lp);
      return 0;
    case TCM_SETITEMSIZE: {
      RECT r0 = s->items.empty() ? RECT{0, 0, 0, 0} : TabRect(h, s, 0);
      LRESULT old = MAKELONG(r0.right - r0.left, TabHeight(h, s));
      s->fixedW = (short)LOWORD(lp);
      s->fixedH = (short)HIWORD(lp);
      InvalidateRect(h, nullptr, TRUE);
      return old;
    }
    case TCM_SETPADDING:
      s->padX = (short)LOWORD(lp);
      s->padY = (short)HIWORD(lp);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case TCM_GETROWCOUNT:
      return 1;
    case TCM_SETMINTABWIDTH: {
      int old = s->minW;
      s->minW = (int)lp;
      return old;
    }
    case TCM_SETITEMEXTRA:
      return TRUE;
    case TCM_SETIMAGELIST: {
      HIMAGELIST old = s->images;
      s->images = (HIMAGELIST)lp;
      InvalidateRect(h, nullptr, TRUE);
      return (LRESULT)old;
    }
    case TCM_GETIMAGELIST:
      return (LRESULT)s->images;
  }
  return DefWindowProcA(h, m, wp, lp);
}

// ======================================================================================
// Trackbar
// ======================================================================================
constexpr UINT_PTR kRepeatTimer = 1;
constexpr UINT kRepeatFirst = 500, kRepeatNext = 100;

struct Track : ControlState {
  int min = 0, max = 100, pos = 0;
  int line = 1, page = 20;
  int ticFreq = 1;
  bool autoTics = false;  // TBS_AUTOTICKS' ticks are there (until TBM_CLEARTICS)
  std::vector<int> tics;  // those TBM_SETTIC added
  int selStart = 0, selEnd = 0;
  int thumbLen = 0;  // 0: from the window size
  HWND buddy[2] = {nullptr, nullptr};
  bool dragging = false;
  int dragOffset = 0;
  int paging = 0;  // -1 page up, +1 page down while the button is held
  POINT pageAt{};
  bool keyDown = false;
};

bool Vert(HWND h) { return Style(h) & TBS_VERT; }

int ThumbLen(HWND h, Track* s) {
  if ((Style(h) & TBS_FIXEDLENGTH) && s->thumbLen > 0) return s->thumbLen;
  RECT cr;
  GetClientRect(h, &cr);
  int across = Vert(h) ? cr.right : cr.bottom;
  int len = across - 8;
  if (!(Style(h) & TBS_NOTICKS) && !(Style(h) & TBS_BOTH)) len -= 4;
  return std::clamp(len, 8, 21);
}
int ThumbWidth(HWND h, Track* s) { return ThumbLen(h, s) / 2 + 1; }

RECT ChannelRect(HWND h, Track* s) {
  RECT cr;
  GetClientRect(h, &cr);
  int tw = ThumbWidth(h, s);
  int tl = ThumbLen(h, s);
  int margin = tw / 2 + 4;
  DWORD st = Style(h);
  int across = Vert(h) ? cr.right : cr.bottom;
  int thumbTop = (st & (TBS_BOTH | TBS_NOTICKS)) ? (across - tl) / 2 : (st & TBS_TOP) ? across - tl - 4 : 4;
  if (st & TBS_TOP && !(st & (TBS_BOTH | TBS_NOTICKS))) thumbTop = std::max(4, across - tl - 4);
  int mid = thumbTop + tl / 2;
  if (Vert(h)) return RECT{mid - 2, margin, mid + 2, cr.bottom - margin};
  return RECT{margin, mid - 2, cr.right - margin, mid + 2};
}

int PosToPixel(HWND h, Track* s, int pos) {
  RECT ch = ChannelRect(h, s);
  int a = Vert(h) ? ch.top : ch.left, b = Vert(h) ? ch.bottom : ch.right;
  if (s->max <= s->min) return a;
  bool rev = Style(h) & TBS_REVERSED;
  double f = double(pos - s->min) / double(s->max - s->min);
  if (rev) f = 1.0 - f;
  return a + (int)(f * (b - a - 1) + 0.5);
}

int PixelToPos(HWND h, Track* s, int px) {
  RECT ch = ChannelRect(h, s);
  int a = Vert(h) ? ch.top : ch.left, b = Vert(h) ? ch.bottom : ch.right;
  if (b - a <= 1) return s->min;
  double f = double(px - a) / double(b - a - 1);
  f = std::clamp(f, 0.0, 1.0);
  if (Style(h) & TBS_REVERSED) f = 1.0 - f;
  return s->min + (int)(f * (s->max - s->min) + 0.5);
}

RECT ThumbRect(HWND h, Track* s) {
  RECT ch = ChannelRect(h, s);
  int tw = ThumbWidth(h, s), tl = ThumbLen(h, s);
  int c = PosToPixel(h, s, s->pos);
  if (Vert(h)) {
    int mid = (ch.left + ch.right) / 2;
    return RECT{mid - tl / 2, c - tw / 2, mid - tl / 2 + tl, c - tw / 2 + tw};
  }
  int mid = (ch.top + ch.bottom) / 2;
  return RECT{c - tw / 2, mid - tl / 2, c - tw / 2 + tw, mid - tl / 2 + tl};
}

void TrackNotify(HWND h, UINT code, int pos) {
  HWND parent = GetParent(h);
  if (!parent) return;
  SendMessageA(parent, Vert(h) ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, pos), (LPARAM)h);
}

void SetPos(HWND h, Track* s, int pos) {
  pos = std::clamp(pos, s->min, std::max(s->min, s->max));
  if (pos == s->pos) return;
  s->pos = pos;
  InvalidateRect(h, nullptr, TRUE);
}

void PageStep(HWND h, Track* s) {
  RECT th = ThumbRect(h, s);
  int at = Vert(h) ? s->pageAt.y : s->pageAt.x;
  int lo = Vert(h) ? th.top : th.left, hi = Vert(h) ? th.bottom : th.right;
  if (at >= lo && at < hi) return;  // the thumb reached the mouse
  bool before = at < lo;
  if (Style(h) & TBS_REVERSED) before = !before;
  int dir = before ? -1 : 1;
  if (dir != s->paging) return;
  SetPos(h, s, s->pos + dir * s->page);
  TrackNotify(h, dir < 0 ? TB_PAGEUP : TB_PAGEDOWN, 0);
}

// The classic thumb that points at its ticks. Drawn in the frame of a
// horizontal thumb pointing down (x along the channel, y across), then
// mapped onto the thumb rectangle for the other sides.
void PointedThumb(HDC dc, const RECT& r, bool vert, bool flip, bool pressed) {
  int w = vert ? r.bottom - r.top : r.right - r.left;   // along the channel
  int ht = vert ? r.right - r.left : r.bottom - r.top;  // across it
  int tip = w / 2;
  auto map = [&](int x, int y) {
    if (vert) return flip ? POINT{r.right - 1 - y, r.top + x} : POINT{r.left + y, r.top + x};
    return flip ? POINT{r.left + x, r.bottom - 1 - y} : POINT{r.left + x, r.top + y};
  };
  POINT body[5] = {map(0, 0), map(w - 1, 0), map(w - 1, ht - 1 - tip), map(tip, ht - 1), map(0, ht - 1 - tip)};
  HBRUSH face = GetSysColorBrush(pressed ? COLOR_3DLIGHT : COLOR_BTNFACE);
  HGDIOBJ ob = SelectObject(dc, face);
  HGDIOBJ op = SelectObject(dc, GetStockObject(NULL_PEN));
  Polygon(dc, body, 5);
  auto line = [&](int color, POINT a, POINT b) {
    HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(color));
    SelectObject(dc, pen);
    MoveToEx(dc, a.x, a.y, nullptr);
    LineTo(dc, b.x, b.y);
    SetPixel(dc, b.x, b.y, GetSysColor(color));
    SelectObject(dc, GetStockObject(NULL_PEN));
    DeleteObject(pen);
  };
  // light from the top left, shadow to the bottom right, as a raised edge
  line(COLOR_3DHILIGHT, map(0, ht - 1 - tip), map(0, 0));
  line(COLOR_3DHILIGHT, map(0, 0), map(w - 2, 0));
  line(COLOR_3DHILIGHT, map(0, ht - 1 - tip), map(tip, ht - 1));
  line(COLOR_3DDKSHADOW, map(w - 1, 0), map(w - 1, ht - 1 - tip));
  line(COLOR_3DDKSHADOW, map(w - 1, ht - 1 - tip), map(tip, ht - 1));
  line(COLOR_3DSHADOW, map(w - 2, 1), map(w - 2, ht - 1 - tip));
  line(COLOR_3DSHADOW, map(w - 2, ht - 1 - tip), map(tip, ht - 2));
  SelectObject(dc, op);
  SelectObject(dc, ob);
}

void PaintTrackInto(HWND h, Track* s, HDC dc) {
  RECT cr;
  GetClientRect(h, &cr);
  FillRect(dc, &cr, ParentBrush(h, dc));
  DWORD st = Style(h);
  NMCUSTOMDRAW cd{};
  cd.hdc = dc;
  cd.rc = cr;
  LRESULT global = CustomDraw(h, &cd, CDDS_PREPAINT);
  if (global & CDRF_SKIPDEFAULT) return;
  RECT ch = ChannelRect(h, s);
  RECT th = ThumbRect(h, s);
  auto part = [&](DWORD piece, RECT r, auto&& draw) {
    LRESULT res = CDRF_DODEFAULT;
    cd.dwItemSpec = piece;
    cd.rc = r;
    cd.uItemState = (piece == TBCD_THUMB && s->dragging) ? CDIS_SELECTED : 0;
    if (global & CDRF_NOTIFYITEMDRAW) res = CustomDraw(h, &cd, CDDS_ITEMPREPAINT);
    if (!(res & CDRF_SKIPDEFAULT)) draw(r);
    if (res & CDRF_NOTIFYPOSTPAINT) CustomDraw(h, &cd, CDDS_ITEMPOSTPAINT);
  };
  // tics
  if (!(st & TBS_NOTICKS)) {
    part(TBCD_TICS, cr, [&](RECT) {
      HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNTEXT));
      HGDIOBJ op = SelectObject(dc, pen);
      std::vector<int> at;
      at.push_back(s->min);
      at.push_back(s->max);
      if (s->autoTics)
        for (long long v = (long long)s->min + s->ticFreq; v < s->max; v += s->ticFreq) at.push_back((int)v);
      for (int v : s->tics) at.push_back(v);
      bool before = (st & (TBS_TOP | TBS_BOTH)) != 0, after = !(st & TBS_TOP) || (st & TBS_BOTH);
      for (int v : at) {
        int p = PosToPixel(h, s, v);
        int len = (v == s->min || v == s->max) ? 4 : 3;
        if (Vert(h)) {
          if (after) { MoveToEx(dc, th.right + 2, p, nullptr); LineTo(dc, th.right + 2 + len, p); }
          if (before) { MoveToEx(dc, th.left - 3, p, nullptr); LineTo(dc, th.left - 3 - len, p); }
        } else {
          if (after) { MoveToEx(dc, p, th.bottom + 2, nullptr); LineTo(dc, p, th.bottom + 2 + len); }
          if (before) { MoveToEx(dc, p, th.top - 3, nullptr); LineTo(dc, p, th.top - 3 - len); }
        }
      }
      SelectObject(dc, op);
      DeleteObject(pen);
    });
  }
  part(TBCD_CHANNEL, ch, [&](RECT r) {
    Edge(dc, r, EDGE_SUNKEN, BF_RECT);
    if ((st & TBS_ENABLESELRANGE) && s->selEnd > s->selStart) {
      InflateRect(&r, -2, -2);
      RECT sel = r;
      int a = PosToPixel(h, s, s->selStart), b = PosToPixel(h, s, s->selEnd);
      if (Vert(h)) { sel.top = std::min(a, b); sel.bottom = std::max(a, b); }
      else { sel.left = std::min(a, b); sel.right = std::max(a, b); }
      FillSys(dc, sel, COLOR_HIGHLIGHT);
    }
  });
  if (!(st & TBS_NOTHUMB)) {
    part(TBCD_THUMB, th, [&](RECT r) {
      if (st & (TBS_BOTH | TBS_NOTICKS)) {
        FillSys(dc, r, s->dragging ? COLOR_3DLIGHT : COLOR_BTNFACE);
        Edge(dc, r, EDGE_RAISED, BF_RECT);
      } else {
        PointedThumb(dc, r, Vert(h), (st & TBS_TOP) != 0, s->dragging);
      }
    });
  }
  if (GetFocus() == h) {
    RECT fr = cr;
    DrawFocusRect(dc, &fr);
  }
  if (global & CDRF_NOTIFYPOSTPAINT) {
    cd.rc = cr;
    CustomDraw(h, &cd, CDDS_POSTPAINT);
  }
}

// Painted off-screen and copied at the end, as Windows' trackbar does: while
// custom-draw code runs, the screen under the control still shows what was
// there (a control that blends in reads its parent's pixels then).
void PaintTrack(HWND h, Track* s, HDC dc, const RECT&) {
  RECT cr;
  GetClientRect(h, &cr);
  if (cr.right <= 0 || cr.bottom <= 0) return;
  HDC mem = CreateCompatibleDC(dc);
  HBITMAP bmp = CreateCompatibleBitmap(dc, cr.right, cr.bottom);
  HGDIOBJ oldBmp = SelectObject(mem, bmp);
  PaintTrackInto(h, s, mem);
  BitBlt(dc, 0, 0, cr.right, cr.bottom, mem, 0, 0, SRCCOPY);
  SelectObject(mem, oldBmp);
  DeleteObject(bmp);
  DeleteDC(mem);
}

// TBS_AUTOTICKS: a tick every ticFreq values between the ends, counted
// with those TBM_SETTIC adds and cleared with them by TBM_CLEARTICS; made
// anew (in place of the added ones) when the range or the frequency changes.
void AutoTics(HWND h, Track* s) {
  if (!(Style(h) & TBS_AUTOTICKS)) return;
  s->tics.clear();
  s->autoTics = true;
}

int AutoTicCount(const Track* s) {
  if (!s->autoTics || s->ticFreq <= 0 || s->max <= s->min) return 0;
  return (int)(((long long)s->max - s->min - 1) / s->ticFreq);
}

LRESULT CALLBACK TrackProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  LRESULT r;
  if (StandardMessage<Track>(h, m, wp, lp, PaintTrack, &r)) return r;
  Track* s = State<Track>(h);
  if (!s) return DefWindowProcA(h, m, wp, lp);
  switch (m) {
    case WM_CREATE: AutoTics(h, s); return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_SIZE:
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_LBUTTONDOWN: {
      SetFocus(h);
      POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      RECT th = ThumbRect(h, s);
      SetCapture(h);
      if (PtInRect(&th, pt)) {
        s->dragging = true;
        int c = PosToPixel(h, s, s->pos);
        s->dragOffset = (Vert(h) ? pt.y : pt.x) - c;
        InvalidateRect(h, nullptr, TRUE);
        return 0;
      }
      s->pageAt = pt;
      int at = Vert(h) ? pt.y : pt.x;
      bool before = at < (Vert(h) ? th.top : th.left);
      if (Style(h) & TBS_REVERSED) before = !before;
      s->paging = before ? -1 : 1;
      PageStep(h, s);
      SetTimer(h, kRepeatTimer, kRepeatFirst, nullptr);
      return 0;
    }
    case WM_TIMER:
      if (wp == kRepeatTimer && s->paging) {
        SetTimer(h, kRepeatTimer, kRepeatNext, nullptr);
        PageStep(h, s);
      }
      return 0;
    case WM_MOUSEMOVE: {
      POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      if (s->dragging) {
        int pos = PixelToPos(h, s, (Vert(h) ? pt.y : pt.x) - s->dragOffset);
        if (pos != s->pos) {
          SetPos(h, s, pos);
          TrackNotify(h, TB_THUMBTRACK, s->pos);
        }
      } else if (s->paging) {
        s->pageAt = pt;
      }
      return 0;
    }
    case WM_LBUTTONUP:
      if (s->dragging) {
        s->dragging = false;
        InvalidateRect(h, nullptr, TRUE);
        TrackNotify(h, TB_THUMBPOSITION, s->pos);
        TrackNotify(h, TB_ENDTRACK, 0);
      } else if (s->paging) {
        s->paging = 0;
        KillTimer(h, kRepeatTimer);
        TrackNotify(h, TB_ENDTRACK, 0);
      } else {
        return 0;
      }
      if (GetCapture() == h) ReleaseCapture();
      Notify(h, NM_RELEASEDCAPTURE, nullptr);
      return 0;
    case WM_CAPTURECHANGED:
      if ((HWND)lp != h && (s->dragging || s->paging)) {
        s->dragging = false;
        s->paging = 0;
        KillTimer(h, kRepeatTimer);
        InvalidateRect(h, nullptr, TRUE);
      }
      return 0;
    case WM_KEYDOWN: {
      int code = -1, to = s->pos;
      bool rev = (Style(h) & TBS_REVERSED) != 0;
      switch (wp) {
        case VK_LEFT: case VK_UP: code = TB_LINEUP; to = s->pos + (rev ? s->line : -s->line); break;
        case VK_RIGHT: case VK_DOWN: code = TB_LINEDOWN; to = s->pos + (rev ? -s->line : s->line); break;
        case VK_PRIOR: code = TB_PAGEUP; to = s->pos - s->page; break;
        case VK_NEXT: code = TB_PAGEDOWN; to = s->pos + s->page; break;
        case VK_HOME: code = TB_TOP; to = s->min; break;
        case VK_END: code = TB_BOTTOM; to = s->max; break;
      }
      if (code < 0) return 0;
      SetPos(h, s, to);
      TrackNotify(h, (UINT)code, 0);
      s->keyDown = true;
      return 0;
    }
    case WM_KEYUP:
      if (s->keyDown && (wp == VK_LEFT || wp == VK_UP || wp == VK_RIGHT || wp == VK_DOWN || wp == VK_PRIOR ||
                         wp == VK_NEXT || wp == VK_HOME || wp == VK_END)) {
        s->keyDown = false;
        TrackNotify(h, TB_ENDTRACK, 0);
      }
      return 0;
    case TBM_GETPOS:
      return s->pos;
    case TBM_GETRANGEMIN:
      return s->min;
    case TBM_GETRANGEMAX:
      return s->max;
    case TBM_SETPOS:
      s->pos = std::clamp((int)lp, s->min, std::max(s->min, s->max));
      if (wp) InvalidateRect(h, nullptr, TRUE);
      return 0;
    case TBM_SETRANGE:
      s->min = (short)LOWORD(lp);
      s->max = (short)HIWORD(lp);
      AutoTics(h, s);
      s->pos = std::clamp(s->pos, s->min, std::max(s->min, s->max));
      if (wp) InvalidateRect(h, nullptr, TRUE);
      return 0;
    case TBM_SETRANGEMIN:
      s->min = (int)lp;
      AutoTics(h, s);
      s->pos = std::clamp(s->pos, s->min, std::max(s->min, s->max));
      if (wp) InvalidateRect(h, nullptr, TRUE);
      return 0;
    case TBM_SETRANGEMAX:
      s->max = (int)lp;
      AutoTics(h, s);
      s->pos = std::clamp(s->pos, s->min, std::max(s->min, s->max));
      if (wp) InvalidateRect(h, nullptr, TRUE);
      return 0;
    case TBM_SETTIC:
      if ((int)lp <= s->min || (int)lp >= s->max) return FALSE;
      s->tics.push_back((int)lp);
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    case TBM_GETTIC: {
      const int i = (int)wp, autos = AutoTicCount(s);
      if (i >= 0 && i < autos) return s->min + (i + 1) * s->ticFreq;
      return i >= autos && i - autos < (int)s->tics.size() ? s->tics[i - autos] : -1;
    }
    case TBM_CLEARTICS:
      s->tics.clear();
      s->autoTics = false;
      if (wp) InvalidateRect(h, nullptr, TRUE);
      return 0;
    case TBM_GETNUMTICS: return (Style(h) & TBS_NOTICKS) ? 0 : 2 + AutoTicCount(s) + (int)s->tics.size();
    case TBM_SETTICFREQ:
      s->ticFreq = std::max(1, (int)wp);
      AutoTics(h, s);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case TBM_SETSEL:
      s->selStart = (short)LOWORD(lp);
      s->selEnd = (short)HIWORD(lp);
      if (wp) InvalidateRect(h, nullptr, TRUE);
      return 0;
    case TBM_SETSELSTART:
      s->selStart = (int)lp;
      if (wp) InvalidateRect(h, nullptr, TRUE);
      return 0;
    case TBM_SETSELEND:
      s->selEnd = (int)lp;
      if (wp) InvalidateRect(h, nullptr, TRUE);
      return 0;
    case TBM_GETSELSTART:
      return s->selStart;
    case TBM_GETSELEND:
      return s->selEnd;
    case TBM_CLEARSEL:
      s->selStart = s->selEnd = 0;
      if (wp) InvalidateRect(h, nullptr, TRUE);
      return 0;
    case TBM_SETPAGESIZE: {
      int old = s->page;
      s->page = (int)lp;
      return old;
    }
    case TBM_GETPAGESIZE:
      return s->page;
    case TBM_SETLINESIZE: {
      int old = s->line;
      s->line = (int)lp;
      return old;
    }
    case TBM_GETLINESIZE:
      return s->line;
    case TBM_GETTHUMBRECT:
      if (lp) *(RECT*)lp = ThumbRect(h, s);
      return 0;
    case TBM_GETCHANNELRECT:
      if (lp) {
        // reported as a horizontal rectangle even for vertical trackbars, as Windows does
        RECT ch = ChannelRect(h, s);
        *(RECT*)lp = Vert(h) ? RECT{ch.top, ch.left, ch.bottom, ch.right} : ch;
      }
      return 0;
    case TBM_SETTHUMBLENGTH:
      s->thumbLen = (int)wp;
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case TBM_GETTHUMBLENGTH:
      return ThumbLen(h, s);
    case TBM_SETBUDDY: {
      HWND old = s->buddy[wp ? 0 : 1];
      s->buddy[wp ? 0 : 1] = (HWND)lp;
      return (LRESULT)old;
    }
    case TBM_GETBUDDY:
      return (LRESULT)s->buddy[wp ? 0 : 1];
  }
  return DefWindowProcA(h, m, wp, lp);
}

// ======================================================================================
// Up-down
// ======================================================================================
constexpr UINT kSbThumbPosition = 4, kSbEndScroll = 8;

struct UpDown : ControlState {
  int lower = 100, upper = 0, pos = 0;
  HWND buddy = nullptr;
  int base = 10;
  std::vector<UDACCEL> accel{{0, 1}};
  int pressed = 0;  // +1 up/right arrow, -1 down/left arrow
  bool pressedIn = false;
  ULONGLONG pressStart = 0;
};

bool Horz(HWND h) { return Style(h) & UDS_HORZ; }

std::string FormatPos(HWND h, UpDown* s, int v) {
  char buf[32];
  if (s->base == 16) {
    snprintf(buf, sizeof buf, "0x%04X", (unsigned)v & 0xFFFF);
    return buf;
  }
  snprintf(buf, sizeof buf, "%d", std::abs(v));
  std::string digits = buf, out;
  bool sep = !(Style(h) & UDS_NOTHOUSANDS);
  for (size_t i = 0; i < digits.size(); ++i) {
    if (sep && i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return (v < 0 ? "-" : "") + out;
}

// The buddy's number; false when its text is not one.
bool ReadBuddy(UpDown* s, int* out) {
  if (!s->buddy || !IsWindow(s->buddy)) return false;
  char buf[64] = {};
  GetWindowTextA(s->buddy, buf, sizeof buf);
  std::string t;
  for (char* p = buf; *p; ++p)
    if (*p != ',' && *p != ' ') t.push_back(*p);
  if (t.empty()) return false;
  char* end = nullptr;
  long v = strtol(t.c_str(), &end, s->base == 16 ? 16 : 10);
  if (!end || *end) return false;
  *out = (int)v;
  return true;
}

void WriteBuddy(HWND h, UpDown* s) {
  if ((Style(h) & UDS_SETBUDDYINT) && s->buddy && IsWindow(s->buddy))
    SetWindowTextA(s->buddy, FormatPos(h, s, s->pos).c_str());
}

void AlignToBuddy(HWND h, UpDown* s) {
  DWORD st = Style(h);
  if (!s->buddy || !(st & (UDS_ALIGNLEFT | UDS_ALIGNRIGHT))) return;
  HWND parent = GetParent(h);
  RECT br;
  GetWindowRect(s->buddy, &br);
  MapWindowPoints(nullptr, parent, (POINT*)&br, 2);
  RECT mr;
  GetWindowRect(h, &mr);
  int w = mr.right - mr.left;
  if (w <= 0) w = GetSystemMetrics(SM_CXVSCROLL);
  // A buddy as its dialog's template placed it ends where the template's
  // rectangle does, converted edge by edge, not where its position plus its
  // size converted apart may have taken its window.
  RECT tr;
  if (veluser::TemplateRectOf(s->buddy, &tr)) br.right = std::min(br.right, tr.right);
  // The up-down takes its width out of the buddy's rectangle (all of it from
  // a narrower buddy) and sits in the part the buddy gave up, never past it.
  int bw = std::max(0, int(br.right - br.left));
  w = std::min(w, bw);
  int nbw = bw - w;
  if (st & UDS_ALIGNRIGHT) {
    SetWindowPos(s->buddy, nullptr, br.left, br.top, nbw, br.bottom - br.top, SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowPos(h, nullptr, br.left + nbw, br.top, w, br.bottom - br.top, SWP_NOZORDER | SWP_NOACTIVATE);
  } else {
    SetWindowPos(s->buddy, nullptr, br.left + w, br.top, nbw, br.bottom - br.top, SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowPos(h, nullptr, br.left, br.top, w, br.bottom - br.top, SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

// With UDS_ARROWKEYS the up-down subclasses its buddy: Up and Down pressed
// in the buddy step the up-down.
constexpr char kBuddyOwner[] = "VelmoraUpDownOwner";
constexpr char kBuddyProc[] = "VelmoraUpDownBuddyProc";

LRESULT CALLBACK BuddyProc(HWND b, UINT m, WPARAM wp, LPARAM lp) {
  auto old = (WNDPROC)GetPropA(b, kBuddyProc);
  HWND ud = (HWND)GetPropA(b, kBuddyOwner);
  if (m == WM_KEYDOWN && (wp == VK_UP || wp == VK_DOWN) && IsWindow(ud)) {
    SendMessageA(ud, WM_KEYDOWN, wp, lp);
    return 0;
  }
  if (m == WM_NCDESTROY) {
    SetWindowLongPtrA(b, GWLP_WNDPROC, (LONG_PTR)old);
    RemovePropA(b, kBuddyProc);
    RemovePropA(b, kBuddyOwner);
  }
  return old ? CallWindowProcA(old, b, m, wp, lp) : DefWindowProcA(b, m, wp, lp);
}

void ReleaseBuddy(HWND h, HWND b) {
  if (!b || !IsWindow(b) || (HWND)GetPropA(b, kBuddyOwner) != h) return;
  // Subclassed again since: stay in the chain, the owner gone no longer steps.
  if ((WNDPROC)GetWindowLongPtrA(b, GWLP_WNDPROC) != BuddyProc) {
    SetPropA(b, kBuddyOwner, nullptr);
    return;
  }
  SetWindowLongPtrA(b, GWLP_WNDPROC, (LONG_PTR)GetPropA(b, kBuddyProc));
  RemovePropA(b, kBuddyProc);
  RemovePropA(b, kBuddyOwner);
}

void TakeBuddy(HWND h, UpDown* s) {
  if (!(Style(h) & UDS_ARROWKEYS) || !s->buddy || !IsWindow(s->buddy)) return;
  SetPropA(s->buddy, kBuddyOwner, (HANDLE)h);
  if (GetPropA(s->buddy, kBuddyProc)) return;  // still in its chain from before
  SetPropA(s->buddy, kBuddyProc, (HANDLE)GetWindowLongPtrA(s->buddy, GWLP_WNDPROC));
  SetWindowLongPtrA(s->buddy, GWLP_WNDPROC, (LONG_PTR)BuddyProc);
}

int Increment(UpDown* s) {
  ULONGLONG held = (GetTickCount64() - s->pressStart) / 1000;
  int inc = 1;
  for (const UDACCEL& a : s->accel)
    if (held >= a.nSec) inc = (int)a.nInc;
  return inc;
}

void Step(HWND h, UpDown* s, int dir) {
  if (Style(h) & UDS_SETBUDDYINT) {
    int v;
    if (ReadBuddy(s, &v)) s->pos = v;
  }
  int sign = s->lower <= s->upper ? 1 : -1;
  NMUPDOWN nm{};
  nm.iPos = s->pos;
  nm.iDelta = dir * sign * Increment(s);
  if (Notify(h, UDN_DELTAPOS, &nm.hdr)) return;  // the parent vetoed the change
  int lo = std::min(s->lower, s->upper), hi = std::max(s->lower, s->upper);
  int np = s->pos + nm.iDelta;
  if (np > hi) np = (Style(h) & UDS_WRAP) ? lo : hi;
  else if (np < lo) np = (Style(h) & UDS_WRAP) ? hi : lo;
  if (np == s->pos) return;
  s->pos = np;
  WriteBuddy(h, s);
  HWND parent = GetParent(h);
  if (parent)
    SendMessageA(parent, Horz(h) ? WM_HSCROLL : WM_VSCROLL, MAKEWPARAM(kSbThumbPosition, (WORD)s->pos), (LPARAM)h);
}

int ArrowAt(HWND h, POINT pt) {
  RECT cr;
  GetClientRect(h, &cr);
  if (!PtInRect(&cr, pt)) return 0;
  if (Horz(h)) return pt.x >= cr.right / 2 ? 1 : -1;
  return pt.y < cr.bottom / 2 ? 1 : -1;
}

void PaintUpDown(HWND h, UpDown* s, HDC dc, const RECT&) {
  RECT cr;
  GetClientRect(h, &cr);
  RECT a = cr, b = cr;
  bool enabled = IsWindowEnabled(h);
  if (Horz(h)) {
    a.right = b.left = cr.right / 2;
    DrawFrameControl(dc, &a, DFC_SCROLL, DFCS_SCROLLLEFT | (s->pressed == -1 && s->pressedIn ? DFCS_PUSHED : 0) | (enabled ? 0 : DFCS_INACTIVE));
    DrawFrameControl(dc, &b, DFC_SCROLL, DFCS_SCROLLRIGHT | (s->pressed == 1 && s->pressedIn ? DFCS_PUSHED : 0) | (enabled ? 0 : DFCS_INACTIVE));
  } else {
    a.bottom = b.top = cr.bottom / 2;
    DrawFrameControl(dc, &a, DFC_SCROLL, DFCS_SCROLLUP | (s->pressed == 1 && s->pressedIn ? DFCS_PUSHED : 0) | (enabled ? 0 : DFCS_INACTIVE));
    DrawFrameControl(dc, &b, DFC_SCROLL, DFCS_SCROLLDOWN | (s->pressed == -1 && s->pressedIn ? DFCS_PUSHED : 0) | (enabled ? 0 : DFCS_INACTIVE));
  }
}

LRESULT CALLBACK UpDownProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  LRESULT r;
  if (StandardMessage<UpDown>(h, m, wp, lp, PaintUpDown, &r)) return r;
  UpDown* s = State<UpDown>(h);
  if (!s) return DefWindowProcA(h, m, wp, lp);
  switch (m) {
    case WM_CREATE:
      if (Style(h) & UDS_AUTOBUDDY) {
        s->buddy = GetWindow(h, GW_HWNDPREV);
        AlignToBuddy(h, s);
        TakeBuddy(h, s);
      }
      return 0;
    case WM_DESTROY:
      ReleaseBuddy(h, s->buddy);
      return 0;
    case WM_LBUTTONDOWN: {
      POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      int dir = ArrowAt(h, pt);
      if (!dir) return 0;
      if (s->buddy && IsWindow(s->buddy)) SetFocus(s->buddy);
      s->pressed = dir;
      s->pressedIn = true;
      s->pressStart = GetTickCount64();
      SetCapture(h);
      InvalidateRect(h, nullptr, FALSE);
      Step(h, s, dir);
      SetTimer(h, kRepeatTimer, kRepeatFirst, nullptr);
      return 0;
    }
    case WM_MOUSEMOVE:
      if (s->pressed) {
        POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
        bool in = ArrowAt(h, pt) == s->pressed;
        if (in != s->pressedIn) {
          s->pressedIn = in;
          InvalidateRect(h, nullptr, FALSE);
        }
      }
      return 0;
    case WM_TIMER:
      if (wp == kRepeatTimer && s->pressed) {
        SetTimer(h, kRepeatTimer, kRepeatNext, nullptr);
        if (s->pressedIn) Step(h, s, s->pressed);
      }
      return 0;
    case WM_LBUTTONUP:
      if (s->pressed) {
        s->pressed = 0;
        s->pressedIn = false;
        KillTimer(h, kRepeatTimer);
        if (GetCapture() == h) ReleaseCapture();
        InvalidateRect(h, nullptr, FALSE);
        HWND parent = GetParent(h);
        if (parent)
          SendMessageA(parent, Horz(h) ? WM_HSCROLL : WM_VSCROLL, MAKEWPARAM(kSbEndScroll, (WORD)s->pos), (LPARAM)h);
      }
      return 0;
    case WM_CAPTURECHANGED:
      if ((HWND)lp != h && s->pressed) {
        s->pressed = 0;
        KillTimer(h, kRepeatTimer);
        InvalidateRect(h, nullptr, FALSE);
      }
      return 0;
    case WM_KEYDOWN:
      if ((Style(h) & UDS_ARROWKEYS) && (wp == VK_UP || wp == VK_DOWN)) {
        s->pressStart = GetTickCount64();
        Step(h, s, wp == VK_UP ? 1 : -1);
      }
      return 0;
    case UDM_SETRANGE:
      s->upper = (short)LOWORD(lp);
      s->lower = (short)HIWORD(lp);
      return 0;
    case UDM_GETRANGE:
      return MAKELONG((WORD)s->upper, (WORD)s->lower);
    case UDM_SETRANGE32:
      s->lower = (int)wp;
      s->upper = (int)lp;
      return 0;
    case UDM_GETRANGE32:
      if (wp) *(int*)wp = s->lower;
      if (lp) *(int*)lp = s->upper;
      return 0;
    case UDM_SETPOS:
    case UDM_SETPOS32: {
      int old = s->pos;
      int v = m == UDM_SETPOS ? (short)LOWORD(lp) : (int)lp;
      int lo = std::min(s->lower, s->upper), hi = std::max(s->lower, s->upper);
      s->pos = std::clamp(v, lo, hi);
      WriteBuddy(h, s);
      return m == UDM_SETPOS ? (LRESULT)(short)old : old;
    }
    case UDM_GETPOS:
    case UDM_GETPOS32: {
      bool error = false;
      if (Style(h) & UDS_SETBUDDYINT) {
        int v;
        if (ReadBuddy(s, &v)) s->pos = v;
        else error = s->buddy != nullptr;
      }
      if (m == UDM_GETPOS32) {
        if (lp) *(BOOL*)lp = error;
        return s->pos;
      }
      return MAKELONG((WORD)s->pos, error ? 1 : 0);
    }
    case UDM_SETBUDDY: {
      HWND old = s->buddy;
      ReleaseBuddy(h, old);
      s->buddy = (HWND)wp;
      AlignToBuddy(h, s);
      TakeBuddy(h, s);
      return (LRESULT)old;
    }
    case UDM_GETBUDDY:
      return (LRESULT)s->buddy;
    case UDM_SETACCEL: {
      const UDACCEL* a = (const UDACCEL*)lp;
      if (!a || wp == 0) return FALSE;
      s->accel.assign(a, a + std::min<WPARAM>(wp, 64));
      return TRUE;
    }
    case UDM_GETACCEL: {
      UDACCEL* a = (UDACCEL*)lp;
      if (a && wp) std::copy_n(s->accel.begin(), std::min<size_t>(wp, s->accel.size()), a);
      return (LRESULT)s->accel.size();
    }
    case UDM_SETBASE: {
      if (wp != 10 && wp != 16) return 0;
      int old = s->base;
      s->base = (int)wp;
      WriteBuddy(h, s);
      return old;
    }
    case UDM_GETBASE:
      return s->base;
  }
  return DefWindowProcA(h, m, wp, lp);
}

// ======================================================================================
// Progress bar
// ======================================================================================
struct Progress : ControlState {
  int min = 0, max = 100, pos = 0, step = 10;
  COLORREF bar = CLR_DEFAULT, bk = CLR_DEFAULT;
};

void PaintProgress(HWND h, Progress* s, HDC dc, const RECT&) {
  RECT cr;
  GetClientRect(h, &cr);
  Edge(dc, cr, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
  Fill(dc, cr, s->bk == CLR_DEFAULT ? GetSysColor(COLOR_BTNFACE) : s->bk);
  InflateRect(&cr, -1, -1);
  if (s->max <= s->min) return;
  bool vert = Style(h) & PBS_VERTICAL;
  int len = vert ? cr.bottom - cr.top : cr.right - cr.left;
  int fill = (int)((long long)(s->pos - s->min) * len / (s->max - s->min));
  COLORREF c = s->bar == CLR_DEFAULT ? GetSysColor(COLOR_HIGHLIGHT) : s->bar;
  if (Style(h) & PBS_SMOOTH) {
    RECT r = cr;
    if (vert) r.top = r.bottom - fill;
    else r.right = r.left + fill;
    Fill(dc, r, c);
    return;
  }
  int across = vert ? cr.right - cr.left : cr.bottom - cr.top;
  int block = std::max(2, across * 2 / 3);
  for (int at = 0; at < fill; at += block + 2) {
    RECT r = cr;
    int end = std::min(at + block, len);
    if (vert) {
      r.bottom = cr.bottom - at;
      r.top = cr.bottom - end;
    } else {
      r.left = cr.left + at;
      r.right = cr.left + end;
    }
    Fill(dc, r, c);
  }
}

LRESULT CALLBACK ProgressProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  LRESULT r;
  if (StandardMessage<Progress>(h, m, wp, lp, PaintProgress, &r)) return r;
  Progress* s = State<Progress>(h);
  if (!s) return DefWindowProcA(h, m, wp, lp);
  auto setPos = [&](int v) {
    int old = s->pos;
    s->pos = std::clamp(v, s->min, std::max(s->min, s->max));
    if (s->pos != old) InvalidateRect(h, nullptr, FALSE);
    return (LRESULT)old;
  };
  switch (m) {
    case PBM_SETRANGE:
    case PBM_SETRANGE32: {
      LRESULT old = MAKELONG((WORD)s->min, (WORD)s->max);
      if (m == PBM_SETRANGE) {
        s->min = (WORD)LOWORD(lp);
        s->max = (WORD)HIWORD(lp);
      } else {
        s->min = (int)wp;
        s->max = (int)lp;
      }
      s->pos = std::clamp(s->pos, s->min, std::max(s->min, s->max));
      InvalidateRect(h, nullptr, FALSE);
      return old;
    }
    case PBM_GETRANGE: {
      PBRANGE* r = (PBRANGE*)lp;
      if (r) {
        r->iLow = s->min;
        r->iHigh = s->max;
      }
      return wp ? s->min : s->max;
    }
    case PBM_SETPOS:
      return setPos((int)wp);
    case PBM_DELTAPOS:
      return setPos(s->pos + (int)wp);
    case PBM_GETPOS:
      return s->pos;
    case PBM_SETSTEP: {
      int old = s->step;
      s->step = (int)wp;
      return old;
    }
    case PBM_STEPIT: {
      int next = s->pos + s->step;
      if (next > s->max) next = s->min + (next - s->max);  // starts over from the beginning
      if (next < s->min) next = s->max - (s->min - next);
      return setPos(next);
    }
    case PBM_SETBARCOLOR: {
      COLORREF old = s->bar;
      s->bar = (COLORREF)lp;
      InvalidateRect(h, nullptr, FALSE);
      return (LRESULT)(LONG)old;
    }
    case PBM_SETBKCOLOR: {
      COLORREF old = s->bk;
      s->bk = (COLORREF)lp;
      InvalidateRect(h, nullptr, FALSE);
      return (LRESULT)(LONG)old;
    }
  }
  return DefWindowProcA(h, m, wp, lp);
}

}  // namespace

namespace velctl {
void RegisterTabControl() { RegisterControlClass(WC_TABCONTROLA, TabProc, CS_DBLCLKS); }
void RegisterTrackbar() { RegisterControlClass(TRACKBAR_CLASSA, TrackProc, 0); }
void RegisterUpDown() { RegisterControlClass(UPDOWN_CLASSA, UpDownProc, 0); }
void RegisterProgress() { RegisterControlClass(PROGRESS_CLASSA, ProgressProc, 0); }
}  // namespace velctl

// The "ListBox" class (and "ComboLBox", the list of a combo box): single,
// multiple and extended selection, sorted lists, owner-drawn fixed and
// variable items, item data, the LB_ messages and LBN_ notifications.
//
// Without LBS_NOINTEGRALHEIGHT (and unless the items vary in height) the
// window shrinks on creation and on every size change to show whole items
// only. LBS_MULTICOLUMN flows the items top to bottom, then into the next
// column (LB_SETCOLUMNWIDTH, 150 pixels until set) and scrolls by columns
// with the horizontal bar; a single column scrolls sideways over the width
// LB_SETHORIZONTALEXTENT gives it when it has WS_HSCROLL.
//
// A list that belongs to a combo box (LBS_COMBOBOX, the combo's handle in
// lpCreateParams) sends its notifications to the combo and its owner-draw
// messages to the combo's parent, as the combo's items.
#include <algorithm>
#include <cstring>
#include <string>

#include "controls_internal.h"
#include "user_internal.h"

namespace veluser {

namespace {

struct Item {
  std::string text;
  ULONG_PTR data = 0;
  bool sel = false;
  int height = 0;
};

struct LB {
  std::vector<Item> items;
  int cur = -1;     // the selection (single) or focus item
  int anchor = -1;  // extended selection anchor
  int top = 0;
  int item_h = 16;
  bool focus = false, captured = false;
  HWND combo = nullptr;
  bool in_drop = false;  // the open list of a drop-down combo: mouse tracks, click ends
  bool vscroll = false;  // created with WS_VSCROLL: the bar comes and goes with the need
  bool hscroll = false;  // created with WS_HSCROLL
  int col_w = 150;       // multi-column: width of a column
  int extent = 0;        // single column: width that can be scrolled to (LB_SETHORIZONTALEXTENT)
  std::string typed;     // the code-page character typed so far (WM_CHAR brings a byte at a time)
  int xpos = 0;          // single column: pixels scrolled to the left
  int char_w = 6;        // average character width: a sideways line
  bool sizing = false;   // inside the integral-height resize
};

LB* Get(HWND h) { return (LB*)GetWindowLongPtrA(h, 0); }
DWORD Style(HWND h) { return (DWORD)GetWindowLongA(h, GWL_STYLE); }
bool OwnerDraw(HWND h) { return Style(h) & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE); }
bool HasStrings(HWND h) { return !OwnerDraw(h) || (Style(h) & LBS_HASSTRINGS); }
bool MultiSel(HWND h) { return Style(h) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL); }
bool MultiCol(HWND h) { return Style(h) & LBS_MULTICOLUMN; }

RECT Client(HWND h) {
  RECT rc;
  GetClientRect(h, &rc);
  return rc;
}
// Multi-column: items in a column, columns wholly in view, and columns in all.
int PerColumn(HWND h, LB* lb) { return std::max(1, (int)Client(h).bottom / std::max(1, lb->item_h)); }
int ColumnsInView(HWND h, LB* lb) { return std::max(1, (int)Client(h).right / std::max(1, lb->col_w)); }
int ColumnCount(HWND h, LB* lb) {
  int per = PerColumn(h, lb);
  return ((int)lb->items.size() + per - 1) / per;
}
int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// Where owner-draw messages go and what they name.
HWND DrawTarget(HWND h, LB* lb, UINT* type, UINT* id, HWND* item) {
  if (lb->combo) {
    *type = ODT_COMBOBOX;
    *id = (UINT)GetDlgCtrlID(lb->combo);
    *item = lb->combo;
    return GetParent(lb->combo);
  }
  *type = ODT_LISTBOX;
  *id = (UINT)GetDlgCtrlID(h);
  *item = h;
  return GetParent(h);
}

void NotifyLb(HWND h, LB* lb, UINT code) {
  if (lb->combo) {
    SendMessageA(lb->combo, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(h), code), (LPARAM)h);
    return;
  }
  if (Style(h) & LBS_NOTIFY) Notify(h, code);
}

int Measure(HWND h, LB* lb, int index, ULONG_PTR data) {
  UINT type, id;
  HWND item;
  HWND target = DrawTarget(h, lb, &type, &id, &item);
  MEASUREITEMSTRUCT mis{type, id, (UINT)std::max(index, 0), 0, (UINT)lb->item_h, data};
  RECT rc;
  GetClientRect(h, &rc);
  mis.itemWidth = (UINT)(rc.right - rc.left);
  if (target) SendMessageA(target, WM_MEASUREITEM, id, (LPARAM)&mis);
  return std::max(1, (int)mis.itemHeight);
}

int ItemHeight(HWND h, LB* lb, int i) {
  if ((Style(h) & LBS_OWNERDRAWVARIABLE) && i >= 0 && i < (int)lb->items.size() && lb->items[i].height)
    return lb->items[i].height;
  return lb->item_h;
}

RECT ItemRect(HWND h, LB* lb, int i) {
  RECT rc;
  GetClientRect(h, &rc);
  if (MultiCol(h)) {
    int per = PerColumn(h, lb), rel = i - lb->top, col = FloorDiv(rel, per), row = rel - col * per;
    return RECT{col * lb->col_w, row * lb->item_h, (col + 1) * lb->col_w, (row + 1) * lb->item_h};
  }
  rc.right = std::max<int>(rc.right, lb->extent) - lb->xpos;
  rc.left -= lb->xpos;
  int y = 0;
  if (i >= lb->top)
    for (int k = lb->top; k < i; ++k) y += ItemHeight(h, lb, k);
  else
    for (int k = i; k < lb->top; ++k) y -= ItemHeight(h, lb, k);
  return RECT{rc.left, y, rc.right, y + ItemHeight(h, lb, i)};
}

int VisibleCount(HWND h, LB* lb) {
  if (MultiCol(h)) return PerColumn(h, lb) * ColumnsInView(h, lb);
  RECT rc;
  GetClientRect(h, &rc);
  int n = 0, y = 0;
  for (int i = lb->top; i < (int)lb->items.size(); ++i) {
    y += ItemHeight(h, lb, i);
    if (y > rc.bottom) break;
    ++n;
  }
  if (n == 0) n = std::max(1, (int)(rc.bottom / std::max(1, lb->item_h)));
  return n;
}

void UpdateScroll(HWND h, LB* lb) {
  UINT keep = (Style(h) & LBS_DISABLENOSCROLL) ? SIF_DISABLENOSCROLL : 0;
  if (MultiCol(h)) {
    // Columns scroll sideways; a vertical bar never shows.
    if (lb->vscroll) {
      SCROLLINFO none{sizeof(none), SIF_RANGE | SIF_PAGE | SIF_POS | keep, 0, 0, 0, 0, 0};
      SetScrollInfo(h, SB_VERT, &none, TRUE);
    }
    if (!lb->hscroll) return;
    int per = PerColumn(h, lb);
    SCROLLINFO si{sizeof(si),
                  SIF_RANGE | SIF_PAGE | SIF_POS | keep,
                  0,
                  std::max(0, ColumnCount(h, lb) - 1),
                  (UINT)ColumnsInView(h, lb),
                  lb->top / per,
                  0};
    SetScrollInfo(h, SB_HORZ, &si, TRUE);
    return;
  }
  if (lb->hscroll) {
    SCROLLINFO si{sizeof(si),
                  SIF_RANGE | SIF_PAGE | SIF_POS | keep,
                  0,
                  std::max(0, lb->extent - 1),
                  (UINT)Client(h).right,
                  lb->xpos,
                  0};
    SetScrollInfo(h, SB_HORZ, &si, TRUE);
  }
  if (!lb->vscroll) return;
  SCROLLINFO si{sizeof(si),
                SIF_RANGE | SIF_PAGE | SIF_POS | keep,
                0,
                std::max(0, (int)lb->items.size() - 1),
                (UINT)VisibleCount(h, lb),
                lb->top,
                0};
  SetScrollInfo(h, SB_VERT, &si, TRUE);
}

// Item height and average character width from the control's font.
void TakeFontMetrics(HWND h, LB* lb) {
  TEXTMETRICA tm = ControlFontMetrics(h);
  lb->item_h = std::max(1, (int)tm.tmHeight);
  lb->char_w = std::max(1, (int)tm.tmAveCharWidth);
}

// Shrinks the window to whole items, as Windows does unless LBS_NOINTEGRALHEIGHT.
void FitWholeItems(HWND h, LB* lb) {
  DWORD st = Style(h);
  if ((st & (LBS_NOINTEGRALHEIGHT | LBS_OWNERDRAWVARIABLE)) || lb->sizing) return;
  int ch = Client(h).bottom, rest = ch % std::max(1, lb->item_h);
  if (!rest || ch < lb->item_h) return;
  RECT wr;
  GetWindowRect(h, &wr);
  lb->sizing = true;
  SetWindowPos(h, nullptr, 0, 0, wr.right - wr.left, wr.bottom - wr.top - rest,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  lb->sizing = false;
}

// Single column: scroll sideways over the horizontal extent.
void SetXPos(HWND h, LB* lb, int x) {
  x = std::clamp(x, 0, std::max(0, lb->extent - (int)Client(h).right));
  if (x == lb->xpos) return;
  lb->xpos = x;
  InvalidateRect(h, nullptr, TRUE);
  UpdateScroll(h, lb);
}

void SetTop(HWND h, LB* lb, int top) {
  if (MultiCol(h)) {
    // The first item of a column; the last column may stand at the right edge.
    int per = PerColumn(h, lb);
    int col = std::clamp(top / per, 0, std::max(0, ColumnCount(h, lb) - ColumnsInView(h, lb)));
    if (col * per == lb->top) return;
    lb->top = col * per;
    InvalidateRect(h, nullptr, TRUE);
    UpdateScroll(h, lb);
    return;
  }
  int maxtop = std::max(0, (int)lb->items.size() - VisibleCount(h, lb));
  // The last page may hold fewer items than the first: let top go as far as the last item needs.
  RECT rc;
  GetClientRect(h, &rc);
  int y = 0, k = (int)lb->items.size();
  while (k > 0 && y + ItemHeight(h, lb, k - 1) <= rc.bottom) y += ItemHeight(h, lb, --k);
  maxtop = std::max(0, k);
  top = std::clamp(top, 0, maxtop);
  if (top == lb->top) return;
  lb->top = top;
  InvalidateRect(h, nullptr, TRUE);
  UpdateScroll(h, lb);
}

void EnsureVisible(HWND h, LB* lb, int i) {
  if (i < 0) return;
  if (MultiCol(h)) {
    int per = PerColumn(h, lb), col = i / per, first = lb->top / per, shown = ColumnsInView(h, lb);
    if (col < first)
      SetTop(h, lb, col * per);
    else if (col >= first + shown)
      SetTop(h, lb, (col - shown + 1) * per);
    return;
  }
  if (i < lb->top) SetTop(h, lb, i);
  else {
    RECT rc, ir = ItemRect(h, lb, i);
    GetClientRect(h, &rc);
    while (ir.bottom > rc.bottom && lb->top < i) {
      SetTop(h, lb, lb->top + 1);
      ir = ItemRect(h, lb, i);
      if (lb->top >= i) break;
    }
  }
}

void Changed(HWND h, LB* lb) {
  InvalidateRect(h, nullptr, TRUE);
  UpdateScroll(h, lb);
}

int Compare(HWND h, LB* lb, const Item& a, int ia, const Item& b, int ib) {
  if (HasStrings(h)) return velmora::AcpCompareNoCase(a.text.c_str(), b.text.c_str());
  UINT type, id;
  HWND item;
  HWND target = DrawTarget(h, lb, &type, &id, &item);
  COMPAREITEMSTRUCT cis{type, id, item, (UINT)ia, a.data, (UINT)ib, b.data, 0};
  return target ? (int)SendMessageA(target, WM_COMPAREITEM, id, (LPARAM)&cis) : 0;
}

int Insert(HWND h, LB* lb, int at, LPARAM lp, bool sorted) {
  Item it;
  if (HasStrings(h)) it.text = lp ? (const char*)lp : "";
  else it.data = (ULONG_PTR)lp;
  int n = (int)lb->items.size();
  if (sorted) {
    at = n;
    for (int i = 0; i < n; ++i)
      if (Compare(h, lb, it, -1, lb->items[i], i) < 0) {
        at = i;
        break;
      }
  } else if (at < 0) {
    at = n;
  } else if (at > n) {
    return LB_ERR;
  }
  if (Style(h) & LBS_OWNERDRAWVARIABLE) it.height = Measure(h, lb, at, it.data);
  lb->items.insert(lb->items.begin() + at, std::move(it));
  if (!MultiSel(h) && lb->cur >= at) ++lb->cur;
  if (MultiSel(h) && lb->cur >= at && lb->cur + 1 < (int)lb->items.size()) ++lb->cur;
  Changed(h, lb);
  return at;
}

void DeleteNotify(HWND h, LB* lb, int i) {
  if (!OwnerDraw(h) && !lb->items[i].data) return;
  UINT type, id;
  HWND item;
  HWND target = DrawTarget(h, lb, &type, &id, &item);
  DELETEITEMSTRUCT dis{type, id, (UINT)i, item, lb->items[i].data};
  if (target) SendMessageA(target, WM_DELETEITEM, id, (LPARAM)&dis);
}

int Find(HWND h, LB* lb, int start, const char* s, bool exact) {
  int n = (int)lb->items.size();
  if (n == 0 || !s) return LB_ERR;
  size_t len = strlen(s);
  if (start < -1 || start >= n) start = -1;
  for (int k = 1; k <= n; ++k) {
    int i = (start + k) % n;
    const Item& it = lb->items[i];
    if (!HasStrings(h)) {
      if (it.data == (ULONG_PTR)s) return i;
      continue;
    }
    if (velmora::AcpCompareNoCase(it.text.c_str(), s, exact ? SIZE_MAX : len) == 0) return i;
  }
  return LB_ERR;
}

void SetCur(HWND h, LB* lb, int i, bool notify) {
  if (MultiSel(h)) return;
  if (i == lb->cur) return;
  if (lb->cur >= 0 && lb->cur < (int)lb->items.size()) lb->items[lb->cur].sel = false;
  lb->cur = i;
  if (i >= 0) lb->items[i].sel = true;
  EnsureVisible(h, lb, i);
  InvalidateRect(h, nullptr, TRUE);
  if (notify) NotifyLb(h, lb, LBN_SELCHANGE);
}

void Paint(HWND h, HDC hdc, LB* lb) {
  RECT rc;
  GetClientRect(h, &rc);
  HGDIOBJ oldf = SelectObject(hdc, ControlFont(h));
  HWND colour_from = lb->combo ? lb->combo : h;
  HBRUSH bg = ControlColor(colour_from, hdc, WM_CTLCOLORLISTBOX);
  FillRect(hdc, &rc, bg);
  bool enabled = IsWindowEnabled(h);
  COLORREF fg = GetTextColor(hdc);
  SetBkMode(hdc, TRANSPARENT);
  for (int i = lb->top; i < (int)lb->items.size(); ++i) {
    RECT ir = ItemRect(h, lb, i);
    if (ir.top >= rc.bottom || ir.left >= rc.right) break;
    const Item& it = lb->items[i];
    bool sel = MultiSel(h) ? it.sel : i == lb->cur;
    bool focus = lb->focus && i == lb->cur;
    if (OwnerDraw(h)) {
      UINT type, id;
      HWND item;
      HWND target = DrawTarget(h, lb, &type, &id, &item);
      DRAWITEMSTRUCT dis{type, id, (UINT)i, ODA_DRAWENTIRE,
                         (UINT)((sel ? ODS_SELECTED : 0) | (focus ? ODS_FOCUS : 0) | (enabled ? 0 : ODS_DISABLED)),
                         item, hdc, ir, it.data};
      if (target) SendMessageA(target, WM_DRAWITEM, id, (LPARAM)&dis);
      continue;
    }
    if (sel) FillRect(hdc, &ir, GetSysColorBrush(COLOR_HIGHLIGHT));
    SetTextColor(hdc, !enabled ? GetSysColor(COLOR_GRAYTEXT) : sel ? GetSysColor(COLOR_HIGHLIGHTTEXT) : fg);
    RECT tr = ir;
    tr.left += 2;
    DrawText(hdc, it.text.c_str(), (int)it.text.size(), &tr,
             DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | ((Style(h) & LBS_USETABSTOPS) ? DT_EXPANDTABS : 0));
    if (focus && !lb->in_drop) DrawFocusRect(hdc, &ir);
  }
  SelectObject(hdc, oldf);
}

int HitItem(HWND h, LB* lb, POINT pt, bool* outside) {
  RECT rc;
  GetClientRect(h, &rc);
  int y = pt.y;
  if (MultiCol(h)) {
    // Outside the client area, the nearest item in view.
    int n = (int)lb->items.size(), per = PerColumn(h, lb);
    *outside = !PtInRect(&rc, pt);
    if (!n) return -1;
    int row = std::clamp(y / std::max(1, lb->item_h), 0, per - 1);
    int col = std::clamp(FloorDiv(pt.x, std::max(1, lb->col_w)), 0, ColumnsInView(h, lb));
    if (y >= per * lb->item_h) *outside = true;
    int i = lb->top + col * per + row;
    if (i >= n) *outside = true;
    return std::min(i, n - 1);
  }
  *outside = y < 0 || y >= rc.bottom;
  int yy = 0;
  for (int i = lb->top; i < (int)lb->items.size(); ++i) {
    int ih = ItemHeight(h, lb, i);
    if (y < yy + ih) return y < 0 ? std::max(0, lb->top - 1) : i;
    yy += ih;
  }
  *outside = true;
  return lb->items.empty() ? -1 : (int)lb->items.size() - 1;
}

void SelectRange(LB* lb, int a, int b, bool on) {
  if (a > b) std::swap(a, b);
  for (int i = std::max(0, a); i <= b && i < (int)lb->items.size(); ++i) lb->items[i].sel = on;
}

void Click(HWND h, LB* lb, int i, WPARAM keys) {
  if (i < 0) return;
  DWORD s = Style(h);
  if (s & LBS_NOSEL) return;
  if (s & LBS_MULTIPLESEL) {
    lb->items[i].sel = !lb->items[i].sel;
    lb->cur = i;
  } else if (s & LBS_EXTENDEDSEL) {
    if (keys & MK_SHIFT) {
      if (!(keys & MK_CONTROL))
        for (auto& it : lb->items) it.sel = false;
      SelectRange(lb, lb->anchor < 0 ? i : lb->anchor, i, true);
    } else if (keys & MK_CONTROL) {
      lb->items[i].sel = !lb->items[i].sel;
      lb->anchor = i;
    } else {
      for (auto& it : lb->items) it.sel = false;
      lb->items[i].sel = true;
      lb->anchor = i;
    }
    lb->cur = i;
  } else {
    SetCur(h, lb, i, true);
    return;
  }
  EnsureVisible(h, lb, i);
  InvalidateRect(h, nullptr, TRUE);
  NotifyLb(h, lb, LBN_SELCHANGE);
}

void Key(HWND h, LB* lb, WPARAM vk) {
  int n = (int)lb->items.size();
  if (n == 0) return;
  int c = lb->cur < 0 ? 0 : lb->cur, to = c;
  bool cols = MultiCol(h);
  int page = cols ? VisibleCount(h, lb) : std::max(1, VisibleCount(h, lb) - 1);
  int side = cols ? PerColumn(h, lb) : 1;  // left and right: a column, or an item in a single column
  switch (vk) {
    case VK_UP: to = c - 1; break;
    case VK_DOWN: to = lb->cur < 0 ? 0 : c + 1; break;
    case VK_LEFT: to = c - side; break;
    case VK_RIGHT: to = lb->cur < 0 ? 0 : c + side; break;
    case VK_HOME: to = 0; break;
    case VK_END: to = n - 1; break;
    case VK_PRIOR: to = c - page; break;
    case VK_NEXT: to = c + page; break;
    case VK_SPACE:
      if (Style(h) & LBS_MULTIPLESEL) Click(h, lb, c, 0);
      return;
    default: return;
  }
  to = std::clamp(to, 0, n - 1);
  if (Style(h) & LBS_MULTIPLESEL) {
    lb->cur = to;
    EnsureVisible(h, lb, to);
    InvalidateRect(h, nullptr, TRUE);
    return;
  }
  if (to == lb->cur) return;
  if (Style(h) & LBS_EXTENDEDSEL) {
    WPARAM keys = (GetKeyState(VK_SHIFT) < 0 ? MK_SHIFT : 0);
    Click(h, lb, to, keys);
    return;
  }
  SetCur(h, lb, to, true);
}

}  // namespace

LRESULT CALLBACK ListBoxProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  LB* lb = Get(h);
  if (!lb && msg != WM_NCCREATE) return DefWindowProcA(h, msg, wp, lp);
  int n = lb ? (int)lb->items.size() : 0;
  auto valid = [&](WPARAM i) { return (int)i >= 0 && (int)i < n; };
  switch (msg) {
    case WM_NCCREATE: {
      lb = new LB();
      SetWindowLongPtrA(h, 0, (LONG_PTR)lb);
      auto* cs = (CREATESTRUCTA*)lp;
      if (cs && (cs->style & LBS_COMBOBOX)) lb->combo = (HWND)cs->lpCreateParams;
      lb->vscroll = cs && (cs->style & WS_VSCROLL);
      lb->hscroll = cs && (cs->style & WS_HSCROLL);
      return DefWindowProcA(h, msg, wp, lp);
    }
    case WM_CREATE: {
      TakeFontMetrics(h, lb);
      if (Style(h) & LBS_OWNERDRAWFIXED) lb->item_h = Measure(h, lb, 0, 0);
      FitWholeItems(h, lb);
      UpdateScroll(h, lb);
      return 0;
    }
    case WM_NCDESTROY:
      for (int i = 0; i < n; ++i) DeleteNotify(h, lb, i);
      SetWindowLongPtrA(h, 0, 0);
      SetControlFont(h, nullptr);
      delete lb;
      return DefWindowProcA(h, msg, wp, lp);
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFONT: {
      SetControlFont(h, (HFONT)wp);
      if (!OwnerDraw(h)) {
        TakeFontMetrics(h, lb);
        FitWholeItems(h, lb);
      }
      if (lp) InvalidateRect(h, nullptr, TRUE);
      UpdateScroll(h, lb);
      return 0;
    }
    case WM_GETFONT: return (LRESULT)ControlFont(h);
    case WM_SIZE:
      FitWholeItems(h, lb);
      if (MultiCol(h))
        SetTop(h, lb, lb->top);
      else
        SetXPos(h, lb, lb->xpos);
      UpdateScroll(h, lb);
      return 0;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      Paint(h, dc, lb);
      EndPaint(h, &ps);
      return 0;
    }
    case WM_PRINTCLIENT: Paint(h, (HDC)wp, lb); return 0;
    case WM_ENABLE: InvalidateRect(h, nullptr, TRUE); return 0;
    case WM_SETFOCUS:
      lb->focus = true;
      InvalidateRect(h, nullptr, TRUE);
      NotifyLb(h, lb, LBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      lb->focus = false;
      InvalidateRect(h, nullptr, TRUE);
      NotifyLb(h, lb, LBN_KILLFOCUS);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      bool outside;
      int i = HitItem(h, lb, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}, &outside);
      if (lb->in_drop) {
        // The open list of a combo: a click outside closes it, on an item picks it.
        RECT rc;
        GetClientRect(h, &rc);
        POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
        if (!PtInRect(&rc, pt)) {
          SendMessageA(lb->combo, CB_SHOWDROPDOWN, FALSE, 0);
          return 0;
        }
        lb->captured = true;
        if (i >= 0) SetCur(h, lb, i, false);
        return 0;
      }
      if (!lb->combo) SetFocus(h);
      if (msg == WM_LBUTTONDBLCLK && !outside) {
        NotifyLb(h, lb, LBN_DBLCLK);
        return 0;
      }
      if (outside && i < 0) return 0;
      Click(h, lb, i, wp);
      SetCapture(h);
      lb->captured = true;
      return 0;
    }
    case WM_MOUSEMOVE: {
      bool outside;
      int i = HitItem(h, lb, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}, &outside);
      if (lb->in_drop) {
        RECT rc;
        GetClientRect(h, &rc);
        POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
        if (PtInRect(&rc, pt) && i >= 0) SetCur(h, lb, i, false);
        return 0;
      }
      if (lb->captured && !MultiSel(h) && i >= 0 && i != lb->cur) SetCur(h, lb, i, true);
      return 0;
    }
    case WM_LBUTTONUP:
      if (lb->in_drop) {
        RECT rc;
        GetClientRect(h, &rc);
        POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
        if (lb->captured && PtInRect(&rc, pt)) {
          lb->captured = false;
          NotifyLb(h, lb, LBN_SELCHANGE);
          SendMessageA(lb->combo, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(h), kListPicked), (LPARAM)h);
        }
        lb->captured = false;
        return 0;
      }
      if (lb->captured) {
        lb->captured = false;
        ReleaseCapture();
      }
      return 0;
    case WM_CAPTURECHANGED:
      if (!lb->in_drop) lb->captured = false;
      return 0;
    case WM_KEYDOWN: Key(h, lb, wp); return 0;
    case WM_CHAR: {
      if (wp < 0x20 || wp > 0xFF || !HasStrings(h)) return 0;
      if (!GatherTypedChar(lb->typed, (unsigned char)wp)) return 0;  // the first byte of a double-byte character
      int i = Find(h, lb, lb->cur, lb->typed.c_str(), false);
      if (i >= 0) {
        if (MultiSel(h)) {
          lb->cur = i;
          EnsureVisible(h, lb, i);
          InvalidateRect(h, nullptr, TRUE);
        } else {
          SetCur(h, lb, i, true);
        }
      }
      return 0;
    }
    case WM_VSCROLL: {
      int page = std::max(1, VisibleCount(h, lb) - 1);
      switch (LOWORD(wp)) {
        case SB_LINEUP: SetTop(h, lb, lb->top - 1); break;
        case SB_LINEDOWN: SetTop(h, lb, lb->top + 1); break;
        case SB_PAGEUP: SetTop(h, lb, lb->top - page); break;
        case SB_PAGEDOWN: SetTop(h, lb, lb->top + page); break;
        case SB_TOP: SetTop(h, lb, 0); break;
        case SB_BOTTOM: SetTop(h, lb, n); break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: SetTop(h, lb, (int)(short)HIWORD(wp)); break;
      }
      return 0;
    }
    case WM_HSCROLL: {
      if (MultiCol(h)) {
        int per = PerColumn(h, lb), col = lb->top / per, shown = ColumnsInView(h, lb);
        switch (LOWORD(wp)) {
          case SB_LINELEFT: col -= 1; break;
          case SB_LINERIGHT: col += 1; break;
          case SB_PAGELEFT: col -= shown; break;
          case SB_PAGERIGHT: col += shown; break;
          case SB_LEFT: col = 0; break;
          case SB_RIGHT: col = ColumnCount(h, lb); break;
          case SB_THUMBTRACK:
          case SB_THUMBPOSITION: col = (short)HIWORD(wp); break;
          default: return 0;
        }
        SetTop(h, lb, std::max(0, col) * per);
        return 0;
      }
      int page = (int)Client(h).right;
      switch (LOWORD(wp)) {
        case SB_LINELEFT: SetXPos(h, lb, lb->xpos - lb->char_w); break;
        case SB_LINERIGHT: SetXPos(h, lb, lb->xpos + lb->char_w); break;
        case SB_PAGELEFT: SetXPos(h, lb, lb->xpos - page); break;
        case SB_PAGERIGHT: SetXPos(h, lb, lb->xpos + page); break;
        case SB_LEFT: SetXPos(h, lb, 0); break;
        case SB_RIGHT: SetXPos(h, lb, lb->extent); break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: SetXPos(h, lb, (short)HIWORD(wp)); break;
      }
      return 0;
    }
    case WM_MOUSEWHEEL: {
      int notches = GET_WHEEL_DELTA_WPARAM(wp) / WHEEL_DELTA;
      if (MultiCol(h))
        SetTop(h, lb, std::max(0, lb->top - notches * PerColumn(h, lb)));
      else
        SetTop(h, lb, lb->top - notches * 3);
      return 0;
    }

    case LB_ADDSTRING: return Insert(h, lb, -1, lp, Style(h) & LBS_SORT);
    case LB_INSERTSTRING: return Insert(h, lb, (int)wp, lp, false);
    case LB_DELETESTRING: {
      if (!valid(wp)) return LB_ERR;
      int i = (int)wp;
      DeleteNotify(h, lb, i);
      lb->items.erase(lb->items.begin() + i);
      if (lb->cur == i) lb->cur = -1;
      else if (lb->cur > i) --lb->cur;
      if (lb->top >= (int)lb->items.size()) lb->top = std::max(0, (int)lb->items.size() - 1);
      Changed(h, lb);
      return (LRESULT)lb->items.size();
    }
    case LB_RESETCONTENT:
      for (int i = 0; i < n; ++i) DeleteNotify(h, lb, i);
      lb->items.clear();
      lb->cur = lb->anchor = -1;
      lb->top = 0;
      Changed(h, lb);
      return LB_OKAY;
    case LB_GETCOUNT: return n;
    case LB_GETTEXT: {
      // No size comes with the buffer: the caller sizes it with LB_GETTEXTLEN, as on Windows.
      if (!valid(wp) || !lp) return LB_ERR;
      const Item& it = lb->items[wp];
      if (!HasStrings(h)) {
        memcpy((void*)lp, &it.data, sizeof(it.data));
        return sizeof(it.data);
      }
      memcpy((char*)lp, it.text.c_str(), it.text.size() + 1);
      return (LRESULT)it.text.size();
    }
    case LB_GETTEXTLEN:
      if (!valid(wp)) return LB_ERR;
      return HasStrings(h) ? (LRESULT)lb->items[wp].text.size() : (LRESULT)sizeof(ULONG_PTR);
    case LB_SETCURSEL:
      if (MultiSel(h)) return LB_ERR;
      if (!valid(wp)) {
        SetCur(h, lb, -1, false);
        return LB_ERR;
      }
      SetCur(h, lb, (int)wp, false);
      return (LRESULT)wp;
    case LB_GETCURSEL:
      if (MultiSel(h)) return lb->cur;
      return lb->cur >= 0 ? lb->cur : LB_ERR;
    case LB_SETSEL: {
      if (!MultiSel(h)) return LB_ERR;
      if ((int)lp == -1) {
        for (auto& it : lb->items) it.sel = wp != 0;
      } else {
        if (!valid((WPARAM)lp)) return LB_ERR;
        lb->items[lp].sel = wp != 0;
        lb->cur = (int)lp;
        lb->anchor = (int)lp;
      }
      InvalidateRect(h, nullptr, TRUE);
      return LB_OKAY;
    }
    case LB_GETSEL:
      if (!valid(wp)) return LB_ERR;
      return MultiSel(h) ? lb->items[wp].sel : (int)wp == lb->cur;
    case LB_GETSELCOUNT: {
      if (!MultiSel(h)) return LB_ERR;
      return std::count_if(lb->items.begin(), lb->items.end(), [](const Item& it) { return it.sel; });
    }
    case LB_GETSELITEMS: {
      if (!MultiSel(h)) return LB_ERR;
      int* out = (int*)lp;
      int max = (int)wp, k = 0;
      if (!out) return LB_ERR;
      for (int i = 0; i < n && k < max; ++i)
        if (lb->items[i].sel) out[k++] = i;
      return k;
    }
    case LB_SELITEMRANGE:
    case LB_SELITEMRANGEEX: {
      if (!MultiSel(h)) return LB_ERR;
      int a = msg == LB_SELITEMRANGE ? LOWORD(lp) : (int)wp, b = msg == LB_SELITEMRANGE ? HIWORD(lp) : (int)lp;
      bool on = msg == LB_SELITEMRANGE ? wp != 0 : a <= b;
      SelectRange(lb, a, b, on);
      InvalidateRect(h, nullptr, TRUE);
      return LB_OKAY;
    }
    case LB_GETITEMDATA:
      if (!valid(wp)) return LB_ERR;
      return (LRESULT)lb->items[wp].data;
    case LB_SETITEMDATA:
      if (!valid(wp)) return LB_ERR;
      lb->items[wp].data = (ULONG_PTR)lp;
      return LB_OKAY;
    case LB_FINDSTRING: return Find(h, lb, (int)wp, (const char*)lp, false);
    case LB_FINDSTRINGEXACT: return Find(h, lb, (int)wp, (const char*)lp, true);
    case LB_SELECTSTRING: {
      int i = Find(h, lb, (int)wp, (const char*)lp, false);
      if (i < 0) return LB_ERR;
      if (MultiSel(h)) {
        lb->items[i].sel = true;
        InvalidateRect(h, nullptr, TRUE);
      } else {
        SetCur(h, lb, i, false);
      }
      return i;
    }
    case LB_GETTOPINDEX: return lb->top;
    case LB_SETTOPINDEX:
      if (!valid(wp) && !(wp == 0 && n == 0)) return LB_ERR;
      SetTop(h, lb, (int)wp);
      return LB_OKAY;
    case LB_GETITEMHEIGHT:
      if ((Style(h) & LBS_OWNERDRAWVARIABLE) && !valid(wp)) return LB_ERR;
      return ItemHeight(h, lb, (int)wp);
    case LB_SETITEMHEIGHT: {
      int ih = LOWORD(lp);
      if (ih <= 0 || ih > 255) return LB_ERR;
      if (Style(h) & LBS_OWNERDRAWVARIABLE) {
        if (!valid(wp)) return LB_ERR;
        lb->items[wp].height = ih;
      } else {
        lb->item_h = ih;
        FitWholeItems(h, lb);
      }
      Changed(h, lb);
      return LB_OKAY;
    }
    case LB_GETITEMRECT: {
      if (!lp || (!valid(wp) && !(n == 0 && wp == 0))) return LB_ERR;
      *(RECT*)lp = ItemRect(h, lb, (int)wp);
      return LB_OKAY;
    }
    case LB_ITEMFROMPOINT: {
      bool outside;
      int i = HitItem(h, lb, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}, &outside);
      RECT rc;
      GetClientRect(h, &rc);
      int x = GET_X_LPARAM(lp);
      if (x < 0 || x >= rc.right) outside = true;
      return MAKELRESULT(std::max(i, 0), outside ? 1 : 0);
    }
    case LB_GETCARETINDEX: return lb->cur;
    case LB_SETCARETINDEX:
      if (!valid(wp)) return LB_ERR;
      if (MultiSel(h)) lb->cur = (int)wp;
      EnsureVisible(h, lb, (int)wp);
      InvalidateRect(h, nullptr, TRUE);
      return LB_OKAY;
    case LB_GETANCHORINDEX: return lb->anchor;
    case LB_SETANCHORINDEX:
      if (!valid(wp)) return LB_ERR;
      lb->anchor = (int)wp;
      return LB_OKAY;
    case LB_INITSTORAGE:
      lb->items.reserve(lb->items.size() + wp);
      return (LRESULT)lb->items.capacity();
    case LB_SETCOUNT:
    case LB_DIR:
    case LB_ADDFILE: return LB_ERR;
    case LB_SETTABSTOPS: return TRUE;
    case LB_SETHORIZONTALEXTENT:
      if (MultiCol(h)) return 0;  // columns scroll by themselves
      lb->extent = (int)wp;
      lb->xpos = std::min(lb->xpos, std::max(0, lb->extent - (int)Client(h).right));
      UpdateScroll(h, lb);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case LB_GETHORIZONTALEXTENT: return lb->extent;
    case LB_SETCOLUMNWIDTH:
      lb->col_w = std::max(1, (int)wp);
      if (MultiCol(h)) {
        SetTop(h, lb, lb->top);
        UpdateScroll(h, lb);
        InvalidateRect(h, nullptr, TRUE);
      }
      return 0;
    // Used by the combo box: the open list tracks the mouse and ends on a click.
    case kListDropMode:
      lb->in_drop = wp != 0;
      lb->captured = false;
      return 0;
  }
  return DefWindowProcA(h, msg, wp, lp);
}

LRESULT CALLBACK ComboLBoxProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_MOUSEACTIVATE) return MA_NOACTIVATE;
  return ListBoxProc(h, msg, wp, lp);
}

}  // namespace veluser

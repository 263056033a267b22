// Header control and the list view.
//
// Header: items with text, width, format, data, image and order; owner-drawn
// items (WM_DRAWITEM with ODT_HEADER); clicking items (HDS_BUTTONS) and
// dragging dividers with HDN_BEGINTRACK (vetoable), HDN_TRACK, HDN_ENDTRACK
// and HDN_ITEMCHANGING/HDN_ITEMCHANGED. Not here: drag-reordering, filters.
//
// List view: report view with a header child, items and sub-items, item
// data, callback text (LVN_GETDISPINFO), small and state image lists, check
// boxes, full-row select, grid lines, sorting (ascending style, sort
// callbacks), selection and focus with LVN_ITEMCHANGING/LVN_ITEMCHANGED,
// clicks (NM_CLICK, NM_DBLCLK, NM_RCLICK, NM_RDBLCLK), LVN_BEGINDRAG,
// LVN_KEYDOWN, keyboard navigation and NM_CUSTOMDRAW at the paint, item and
// sub-item stages. The icon and small-icon views place items on a grid
// (LVS_ALIGNTOP or LVS_ALIGNLEFT, LVM_ARRANGE, LVS_AUTOARRANGE) or where
// LVM_SETITEMPOSITION puts them, icon labels wrapping to two lines (the
// focused item's in full); the list view flows items down columns. The views
// switch with the style (SetWindowLong). Each view scrolls by the window's
// scroll bars (rows, columns of the list, or pixels of the icon views), the
// wheel and the keyboard; the report view does not scroll sideways. Not here:
// label editing, virtual (owner-data) lists, marquee selection, dragging
// items to new places.
#include <algorithm>
#include <climits>
#include <strings.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "commctrl_internal.h"
#include "platform_internal.h"

using namespace velctl;

namespace {

// ======================================================================================
// Header
// ======================================================================================
struct HdrItem {
  std::string text;
  bool textCallback = false;
  int cxy = 0;
  int fmt = HDF_LEFT | HDF_STRING;
  LPARAM lParam = 0;
  int image = -1;
  HBITMAP bmp = nullptr;
};

struct Header : ControlState {
  std::vector<HdrItem> items;
  std::vector<int> order;  // display position -> index
  HIMAGELIST images = nullptr;
  int tracking = -1;   // divider being dragged
  int trackOffset = 0; // mouse x minus the item's right edge at the start
  int pressed = -1;    // item held down with HDS_BUTTONS
  bool pressedIn = false;
};

constexpr int kDividerSlop = 4;

int HeaderHeight(HWND h, Header* s) {
  TEXTMETRICA tm = FontMetrics(h, s->font);
  return tm.tmHeight + 7;
}

RECT HeaderItemRect(HWND h, Header* s, int index) {
  RECT cr;
  GetClientRect(h, &cr);
  int x = 0;
  for (int pos : s->order) {
    int w = std::max(0, s->items[pos].cxy);
    if (pos == index) return RECT{x, 0, x + w, cr.bottom};
    x += w;
  }
  return RECT{0, 0, 0, 0};
}

// Hit test in client coordinates; the divider zone is a few pixels either
// side of an item's right edge (the last item whose edge matches wins, so a
// zero-width item after a divider is reached by dragging it open).
UINT HeaderHit(HWND h, Header* s, POINT pt, int* item) {
  *item = -1;
  RECT cr;
  GetClientRect(h, &cr);
  if (pt.y < 0 || pt.y >= cr.bottom) {
    return pt.y < 0 ? HHT_ABOVE : HHT_BELOW;
  }
  int x = 0;
  int best = -1;
  for (size_t i = 0; i < s->order.size(); ++i) {
    int idx = s->order[i];
    int right = x + std::max(0, s->items[idx].cxy);
    if (pt.x >= right - kDividerSlop && pt.x < right + kDividerSlop) best = idx;
    x = right;
  }
  if (best >= 0) {
    *item = best;
    return s->items[best].cxy <= 0 ? HHT_ONDIVOPEN : HHT_ONDIVIDER;
  }
  x = 0;
  for (int idx : s->order) {
    int right = x + std::max(0, s->items[idx].cxy);
    if (pt.x >= x && pt.x < right) {
      *item = idx;
      return HHT_ONHEADER;
    }
    x = right;
  }
  return pt.x < 0 ? HHT_TOLEFT : HHT_NOWHERE;
}

void FillHdItem(const HdrItem& it, UINT mask, HDITEMA* out, int order) {
  out->mask = mask;
  out->cxy = it.cxy;
  out->fmt = it.fmt;
  out->lParam = it.lParam;
  out->iImage = it.image;
  out->iOrder = order;
  out->hbm = it.bmp;
  out->pszText = nullptr;
  out->cchTextMax = 0;
}

// HDN_* go to the header's parent; a list view parent passes them on to its own parent.
LRESULT HeaderNotify(HWND h, UINT code, int item, int button, HDITEMA* pitem) {
  NMHEADERA nm{};
  nm.iItem = item;
  nm.iButton = button;
  nm.pitem = pitem;
  return Notify(h, code, &nm.hdr);
}

bool SetHeaderWidth(HWND h, Header* s, int idx, int cxy) {
  HDITEMA hi{};
  hi.mask = HDI_WIDTH;
  hi.cxy = cxy;
  if (HeaderNotify(h, HDN_ITEMCHANGINGA, idx, 0, &hi)) return false;
  s->items[idx].cxy = std::max(0, cxy);
  InvalidateRect(h, nullptr, TRUE);
  hi.cxy = s->items[idx].cxy;
  HeaderNotify(h, HDN_ITEMCHANGEDA, idx, 0, &hi);
  return true;
}

void PaintHeader(HWND h, Header* s, HDC dc, const RECT&) {
  RECT cr;
  GetClientRect(h, &cr);
  HGDIOBJ of = SelectObject(dc, ControlFont(s->font));
  int x = 0;
  DWORD style = (DWORD)GetWindowLongA(h, GWL_STYLE);
  for (int idx : s->order) {
    const HdrItem& it = s->items[idx];
    RECT r{x, 0, x + std::max(0, it.cxy), cr.bottom};
    x = r.right;
    if (r.right <= r.left) continue;
    bool down = idx == s->pressed && s->pressedIn;
    if (it.fmt & HDF_OWNERDRAW) {
      OwnerDraw(h, ODT_HEADER, (UINT)idx, down ? ODS_SELECTED : 0, dc, r, (ULONG_PTR)it.lParam);
      continue;
    }
    FillSys(dc, r, COLOR_BTNFACE);
    if (down) {
      FrameRect(dc, &r, GetSysColorBrush(COLOR_BTNSHADOW));
    } else {
      Edge(dc, r, EDGE_RAISED, BF_RECT | ((style & HDS_BUTTONS) ? 0 : BF_SOFT));
    }
    RECT tr{r.left + 6, r.top + 1, r.right - 6, r.bottom - 1};
    if (down) OffsetRect(&tr, 1, 1);
    if ((it.fmt & HDF_IMAGE) && s->images && it.image >= 0) {
      int ix, iy;
      ImageList_GetIconSize(s->images, &ix, &iy);
      ImageList_Draw(s->images, it.image, dc, tr.left, (r.top + r.bottom - iy) / 2, ILD_TRANSPARENT);
      tr.left += ix + 4;
    }
    UINT just = (it.fmt & HDF_JUSTIFYMASK) == HDF_RIGHT ? DT_RIGHT
                : (it.fmt & HDF_JUSTIFYMASK) == HDF_CENTER ? DT_CENTER
                                                          : DT_LEFT;
    Text(dc, it.text, tr, just | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX,
         GetSysColor(COLOR_BTNTEXT));
  }
  if (x < cr.right) {
    RECT rest{x, 0, cr.right, cr.bottom};
    FillSys(dc, rest, COLOR_BTNFACE);
    Edge(dc, rest, EDGE_RAISED, BF_RECT | BF_SOFT);
  }
  SelectObject(dc, of);
}

LRESULT CALLBACK HeaderProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  LRESULT r;
  if (StandardMessage<Header>(h, m, wp, lp, PaintHeader, &r)) return r;
  Header* s = State<Header>(h);
  if (!s) return DefWindowProcA(h, m, wp, lp);
  switch (m) {
    case HDM_GETITEMCOUNT:
      return (LRESULT)s->items.size();
    case HDM_INSERTITEMA: {
      const HDITEMA* in = (const HDITEMA*)lp;
      if (!in) return -1;
      int idx = std::clamp((int)wp, 0, (int)s->items.size());
      HdrItem it;
      if (in->mask & HDI_WIDTH) it.cxy = in->cxy;
      if (in->mask & HDI_TEXT) {
        it.textCallback = IsCallbackText(in->pszText);
        it.text = TextIn(in->pszText);
      }
      if (in->mask & HDI_FORMAT) it.fmt = in->fmt;
      if (in->mask & HDI_LPARAM) it.lParam = in->lParam;
      if (in->mask & HDI_IMAGE) it.image = in->iImage;
      if (in->mask & HDI_BITMAP) it.bmp = in->hbm;
      s->items.insert(s->items.begin() + idx, it);
      for (int& o : s->order)
        if (o >= idx) ++o;
      int pos = (in->mask & HDI_ORDER) ? std::clamp(in->iOrder, 0, (int)s->order.size()) : (int)s->order.size();
      if (!(in->mask & HDI_ORDER)) {
        // keep display order in step with the index when no order is given
        pos = 0;
        while (pos < (int)s->order.size() && s->order[pos] < idx) ++pos;
      }
      s->order.insert(s->order.begin() + pos, idx);
      InvalidateRect(h, nullptr, TRUE);
      return idx;
    }
    case HDM_DELETEITEM: {
      int idx = (int)wp;
      if (idx < 0 || idx >= (int)s->items.size()) return FALSE;
      s->items.erase(s->items.begin() + idx);
      s->order.erase(std::find(s->order.begin(), s->order.end(), idx));
      for (int& o : s->order)
        if (o > idx) --o;
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case HDM_GETITEMA: {
      HDITEMA* out = (HDITEMA*)lp;
      int idx = (int)wp;
      if (!out || idx < 0 || idx >= (int)s->items.size()) return FALSE;
      const HdrItem& it = s->items[idx];
      if (out->mask & HDI_WIDTH) out->cxy = it.cxy;
      if (out->mask & HDI_FORMAT) out->fmt = it.fmt;
      if (out->mask & HDI_LPARAM) out->lParam = it.lParam;
      if (out->mask & HDI_IMAGE) out->iImage = it.image;
      if (out->mask & HDI_BITMAP) out->hbm = it.bmp;
      if (out->mask & HDI_ORDER)
        out->iOrder = (int)(std::find(s->order.begin(), s->order.end(), idx) - s->order.begin());
      if (out->mask & HDI_TEXT) {
        if (it.textCallback) out->pszText = LPSTR_TEXTCALLBACKA;
        else CopyOut(it.text, out->pszText, out->cchTextMax);
      }
      return TRUE;
    }
    case HDM_SETITEMA: {
      const HDITEMA* in = (const HDITEMA*)lp;
      int idx = (int)wp;
      if (!in || idx < 0 || idx >= (int)s->items.size()) return FALSE;
      HDITEMA copy = *in;
      if (HeaderNotify(h, HDN_ITEMCHANGINGA, idx, 0, &copy)) return FALSE;
      HdrItem& it = s->items[idx];
      if (in->mask & HDI_WIDTH) it.cxy = in->cxy;
      if (in->mask & HDI_TEXT) {
        it.textCallback = IsCallbackText(in->pszText);
        it.text = TextIn(in->pszText);
      }
      if (in->mask & HDI_FORMAT) it.fmt = in->fmt;
      if (in->mask & HDI_LPARAM) it.lParam = in->lParam;
      if (in->mask & HDI_IMAGE) it.image = in->iImage;
      if (in->mask & HDI_BITMAP) it.bmp = in->hbm;
      if (in->mask & HDI_ORDER) {
        auto at = std::find(s->order.begin(), s->order.end(), idx);
        s->order.erase(at);
        s->order.insert(s->order.begin() + std::clamp(in->iOrder, 0, (int)s->order.size()), idx);
      }
      InvalidateRect(h, nullptr, TRUE);
      HeaderNotify(h, HDN_ITEMCHANGEDA, idx, 0, &copy);
      return TRUE;
    }
    case HDM_LAYOUT: {
      HDLAYOUT* l = (HDLAYOUT*)lp;
      if (!l || !l->prc || !l->pwpos) return FALSE;
      DWORD style = (DWORD)GetWindowLongA(h, GWL_STYLE);
      int ht = (style & HDS_HIDDEN) ? 0 : HeaderHeight(h, s);
      l->pwpos->hwnd = h;
      l->pwpos->hwndInsertAfter = nullptr;
      l->pwpos->x = l->prc->left;
      l->pwpos->y = l->prc->top;
      l->pwpos->cx = l->prc->right - l->prc->left;
      l->pwpos->cy = ht;
      l->pwpos->flags = (style & HDS_HIDDEN) ? SWP_HIDEWINDOW : SWP_SHOWWINDOW;
      l->prc->top += ht;
      return TRUE;
    }
    case HDM_HITTEST: {
      HDHITTESTINFO* hi = (HDHITTESTINFO*)lp;
      if (!hi) return -1;
      hi->flags = HeaderHit(h, s, hi->pt, &hi->iItem);
      return hi->iItem;
    }
    case HDM_GETITEMRECT: {
      RECT* r = (RECT*)lp;
      int idx = (int)wp;
      if (!r || idx < 0 || idx >= (int)s->items.size()) return FALSE;
      *r = HeaderItemRect(h, s, idx);
      return TRUE;
    }
    case HDM_SETIMAGELIST: {
      HIMAGELIST old = s->images;
      s->images = (HIMAGELIST)lp;
      InvalidateRect(h, nullptr, TRUE);
      return (LRESULT)old;
    }
    case HDM_GETIMAGELIST:
      return (LRESULT)s->images;
    case HDM_ORDERTOINDEX:
      return (int)wp >= 0 && (int)wp < (int)s->order.size() ? s->order[wp] : (LRESULT)wp;
    case HDM_GETORDERARRAY: {
      int* out = (int*)lp;
      if (!out || wp != s->order.size()) return FALSE;
      std::copy(s->order.begin(), s->order.end(), out);
      return TRUE;
    }
    case HDM_SETORDERARRAY: {
      const int* in = (const int*)lp;
      if (!in || wp != s->order.size()) return FALSE;
      std::vector<int> o(in, in + wp), sorted = o;
      std::sort(sorted.begin(), sorted.end());
      for (size_t i = 0; i < sorted.size(); ++i)
        if (sorted[i] != (int)i) return FALSE;
      s->order = o;
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case WM_SETCURSOR: {
      POINT pt;
      GetCursorPos(&pt);
      ScreenToClient(h, &pt);
      int item;
      UINT hit = HeaderHit(h, s, pt, &item);
      if (s->tracking >= 0 || hit == HHT_ONDIVIDER || hit == HHT_ONDIVOPEN) {
        SetCursor(LoadCursorA(nullptr, IDC_SIZEWE));
        return TRUE;
      }
      break;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      int item;
      UINT hit = HeaderHit(h, s, pt, &item);
      if (hit == HHT_ONDIVIDER || hit == HHT_ONDIVOPEN) {
        if (m == WM_LBUTTONDBLCLK) {
          HeaderNotify(h, HDN_DIVIDERDBLCLICKA, item, 0, nullptr);
          return 0;
        }
        HDITEMA hi{};
        FillHdItem(s->items[item], HDI_WIDTH, &hi, 0);
        if (HeaderNotify(h, HDN_BEGINTRACKA, item, 0, &hi)) return 0;
        s->tracking = item;
        s->trackOffset = pt.x - HeaderItemRect(h, s, item).right;
        SetCapture(h);
        return 0;
      }
      if (hit == HHT_ONHEADER) {
        if (m == WM_LBUTTONDBLCLK) {
          HeaderNotify(h, HDN_ITEMDBLCLICKA, item, 0, nullptr);
          return 0;
        }
        if (GetWindowLongA(h, GWL_STYLE) & HDS_BUTTONS) {
          s->pressed = item;
          s->pressedIn = true;
          SetCapture(h);
          InvalidateRect(h, nullptr, FALSE);
        }
      }
      return 0;
    }
    case WM_MOUSEMOVE: {
      POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      if (s->tracking >= 0) {
        RECT r = HeaderItemRect(h, s, s->tracking);
        int w = std::max(0, pt.x - s->trackOffset - r.left);
        HDITEMA hi{};
        hi.mask = HDI_WIDTH;
        hi.cxy = w;
        if (HeaderNotify(h, HDN_TRACKA, s->tracking, 0, &hi)) return 0;
        if (GetWindowLongA(h, GWL_STYLE) & HDS_FULLDRAG) SetHeaderWidth(h, s, s->tracking, w);
        else {
          s->items[s->tracking].cxy = w;
          InvalidateRect(h, nullptr, TRUE);
        }
      } else if (s->pressed >= 0) {
        RECT r = HeaderItemRect(h, s, s->pressed);
        bool in = PtInRect(&r, pt) != FALSE;
        if (in != s->pressedIn) {
          s->pressedIn = in;
          InvalidateRect(h, nullptr, FALSE);
        }
      }
      return 0;
    }
    case WM_LBUTTONUP: {
      POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      if (s->tracking >= 0) {
        int idx = s->tracking;
        s->tracking = -1;
        ReleaseCapture();
        RECT r = HeaderItemRect(h, s, idx);
        int w = std::max(0, pt.x - s->trackOffset - r.left);
        HDITEMA hi{};
        hi.mask = HDI_WIDTH;
        hi.cxy = w;
        HeaderNotify(h, HDN_ENDTRACKA, idx, 0, &hi);
        SetHeaderWidth(h, s, idx, w);
      } else if (s->pressed >= 0) {
        int idx = s->pressed;
        bool in = s->pressedIn;
        s->pressed = -1;
        s->pressedIn = false;
        ReleaseCapture();
        InvalidateRect(h, nullptr, FALSE);
        if (in) HeaderNotify(h, HDN_ITEMCLICKA, idx, 0, nullptr);
      }
      return 0;
    }
    case WM_CAPTURECHANGED:
      if ((HWND)lp != h && (s->tracking >= 0 || s->pressed >= 0)) {
        s->tracking = -1;
        s->pressed = -1;
        s->pressedIn = false;
        InvalidateRect(h, nullptr, FALSE);
      }
      return 0;
  }
  return DefWindowProcA(h, m, wp, lp);
}

// ======================================================================================
// List view
// ======================================================================================
struct LvItem {
  std::vector<std::string> text;  // per sub-item
  std::vector<bool> callback;     // per sub-item: LPSTR_TEXTCALLBACK
  int image = 0;
  UINT state = 0;
  LPARAM lParam = 0;
  int indent = 0;
  POINT pos{};  // icon views: top left of the item's cell, view coordinates
};

struct LvColumn {
  int fmt = LVCFMT_LEFT;
  int subItem = 0;
  int image = -1;
};

struct ListView : ControlState {
  HWND header = nullptr;
  std::vector<LvItem> items;
  std::vector<LvColumn> cols;
  DWORD exStyle = 0;
  COLORREF bk = GetSysColor(COLOR_WINDOW), text = GetSysColor(COLOR_WINDOWTEXT), textBk = GetSysColor(COLOR_WINDOW);
  HIMAGELIST images[3] = {nullptr, nullptr, nullptr};
  int top = 0;          // first visible row (report)
  POINT origin{};       // icon views: view point at the client's top left; list: x of the first column shown
  bool placed = false;  // item positions hold for the icon view in use
  bool moved = false;   // the program has placed items itself (LVM_SETITEMPOSITION)
  SIZE placedCell{};    // the cell size of the last arrangement
  bool inBars = false;  // setting the scroll bars
  SCROLLINFO barV{}, barH{};  // what the bars were last given
  SIZE spacing{};       // LVM_SETICONSPACING; zero parts take the default
  int listColumn = 0;   // list view column width from LVM_SETCOLUMNWIDTH; 0: fit the labels
  int narrow = 0;       // fitted width of a small-icon cell or list column; 0: to be measured
  int focus = -1;
  int mark = -1;      // selection mark (anchor of shift selection)
  int rowHeight = 16;
  int headerHeight = 0;
  bool hasFocus = false;
  // mouse
  bool lDown = false, rDown = false, dragSent = false;
  POINT downPt{};
  int downItem = -1;
};

DWORD Style(HWND h) { return (DWORD)GetWindowLongA(h, GWL_STYLE); }
bool Report(HWND h) { return (Style(h) & LVS_TYPEMASK) == LVS_REPORT; }

void Relayout(HWND h, ListView* s) {
  RECT cr;
  GetClientRect(h, &cr);
  TEXTMETRICA tm = FontMetrics(h, s->font);
  int ht = tm.tmHeight + 1;
  int ix, iy;
  if (s->images[LVSIL_SMALL] && ImageList_GetIconSize(s->images[LVSIL_SMALL], &ix, &iy)) ht = std::max(ht, iy + 1);
  if (s->images[LVSIL_STATE] && ImageList_GetIconSize(s->images[LVSIL_STATE], &ix, &iy)) ht = std::max(ht, iy + 1);
  if (s->exStyle & LVS_EX_CHECKBOXES) ht = std::max(ht, 16 + 1);
  s->rowHeight = ht;
  s->narrow = 0;
  if (Report(h) && !(Style(h) & LVS_NOCOLUMNHEADER)) {
    WINDOWPOS wp{};
    HDLAYOUT l{&cr, &wp};
    SendMessageA(s->header, HDM_LAYOUT, 0, (LPARAM)&l);
    SetWindowPos(s->header, nullptr, wp.x, wp.y, wp.cx, wp.cy, SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    s->headerHeight = wp.cy;
  } else {
    ShowWindow(s->header, SW_HIDE);
    s->headerHeight = 0;
  }
}

int PerPage(HWND h, ListView* s) {
  RECT cr;
  GetClientRect(h, &cr);
  return std::max(1, (cr.bottom - s->headerHeight) / std::max(1, s->rowHeight));
}

int ColumnCount(ListView* s) { return (int)s->cols.size(); }

// Left and right of column c (by index) in client coordinates.
bool ColumnSpan(ListView* s, int c, int* left, int* right) {
  RECT r;
  if (!SendMessageA(s->header, HDM_GETITEMRECT, c, (LPARAM)&r)) return false;
  *left = r.left;
  *right = r.right;
  return true;
}

int TotalWidth(ListView* s) {
  int w = 0;
  for (int c = 0; c < ColumnCount(s); ++c) {
    int l, r;
    if (ColumnSpan(s, c, &l, &r)) w = std::max(w, r);
  }
  return w;
}

RECT RowRect(HWND h, ListView* s, int i) {
  RECT cr;
  GetClientRect(h, &cr);
  int y = s->headerHeight + (i - s->top) * s->rowHeight;
  int w = ColumnCount(s) ? TotalWidth(s) : cr.right;
  return RECT{0, y, w, y + s->rowHeight};
}

// Area before the label in column 0: check box, state image, small image.
int IconAreaWidth(ListView* s, int* stateW, int* smallW) {
  int ix = 0, iy = 0;
  *stateW = 0;
  *smallW = 0;
  if (s->exStyle & LVS_EX_CHECKBOXES) *stateW = 16;
  else if (s->images[LVSIL_STATE] && ImageList_GetIconSize(s->images[LVSIL_STATE], &ix, &iy)) *stateW = ix;
  if (s->images[LVSIL_SMALL] && ImageList_GetIconSize(s->images[LVSIL_SMALL], &ix, &iy)) *smallW = ix;
  return 2 + *stateW + *smallW;
}

std::string ItemText(HWND h, ListView* s, int i, int sub) {
  LvItem& it = s->items[i];
  if (sub < 0 || sub >= (int)it.text.size()) return std::string();
  if (!it.callback[sub]) return it.text[sub];
  NMLVDISPINFOA di{};
  char buf[260] = {};
  di.item.mask = LVIF_TEXT;
  di.item.iItem = i;
  di.item.iSubItem = sub;
  di.item.pszText = buf;
  di.item.cchTextMax = sizeof buf;
  di.item.lParam = it.lParam;
  Notify(h, LVN_GETDISPINFOA, &di.hdr);
  if (!di.item.pszText || IsCallbackText(di.item.pszText)) return std::string();
  return std::string(di.item.pszText, strnlen(di.item.pszText, di.item.pszText == buf ? sizeof buf : 4096));
}

void EnsureSub(LvItem& it, int sub) {
  if ((int)it.text.size() <= sub) {
    it.text.resize(sub + 1);
    it.callback.resize(sub + 1, false);
  }
}

// ---- icon, small-icon and list views ------------------------------------------------
// Icon and small-icon items sit at positions of their own (view coordinates,
// shown less the scroll origin); a list view flows its items down columns of
// one width. The report view keeps rows and the header.

int View(HWND h) { return (int)(Style(h) & LVS_TYPEMASK); }
bool IconLike(HWND h) { return View(h) == LVS_ICON || View(h) == LVS_SMALLICON; }

SIZE LargeIconSize(ListView* s) {
  int x = GetSystemMetrics(SM_CXICON), y = GetSystemMetrics(SM_CYICON);
  if (s->images[LVSIL_NORMAL]) ImageList_GetIconSize(s->images[LVSIL_NORMAL], &x, &y);
  return SIZE{x, y};
}

int LineHeight(HWND h, ListView* s) { return FontMetrics(h, s->font).tmHeight; }

// Room for one icon-view item: the system's icon spacing unless set, wider for larger icons.
SIZE IconSpacing(HWND h, ListView* s) {
  SIZE ic = LargeIconSize(s);
  SIZE d{std::max<LONG>(GetSystemMetrics(SM_CXICONSPACING), ic.cx + 8),
         std::max<LONG>(GetSystemMetrics(SM_CYICONSPACING), ic.cy + 2 * LineHeight(h, s) + 14)};
  return SIZE{s->spacing.cx > 0 ? s->spacing.cx : d.cx, s->spacing.cy > 0 ? s->spacing.cy : d.cy};
}

// Width of a small-icon cell and of a list column: the widest label with its images, unless a
// list column width was set.
int NarrowWidth(HWND h, ListView* s) {
  if (View(h) == LVS_LIST && s->listColumn > 0) return s->listColumn;
  if (s->narrow > 0) return s->narrow;
  int stateW, smallW;
  IconAreaWidth(s, &stateW, &smallW);
  s->narrow = GetSystemMetrics(SM_CXICONSPACING);  // meanwhile, should a text callback ask for it
  int w = 0;
  for (int i = 0; i < (int)s->items.size(); ++i) w = std::max(w, TextWidth(h, s->font, ItemText(h, s, i, 0)));
  s->narrow = std::max<int>(GetSystemMetrics(SM_CXICONSPACING), 2 + stateW + smallW + 2 + w + 8);
  return s->narrow;
}

SIZE Cell(HWND h, ListView* s) {
  return View(h) == LVS_ICON ? IconSpacing(h, s) : SIZE{NarrowWidth(h, s), s->rowHeight};
}

int ItemsPerColumn(HWND h, ListView* s) {
  RECT cr;
  GetClientRect(h, &cr);
  return std::max(1, (int)cr.bottom / std::max(1, s->rowHeight));
}

int ListColumnsInView(HWND h, ListView* s) {
  RECT cr;
  GetClientRect(h, &cr);
  return std::max(1, (int)cr.right / std::max(1, NarrowWidth(h, s)));
}

// The grid of an icon view: places left to right then down (LVS_ALIGNLEFT: down, then right).
struct Grid {
  SIZE cell;
  int across;  // places in a row (or a column when aligned left)
  bool alignLeft;
  POINT Slot(int k) const {
    return alignLeft ? POINT{k / across * cell.cx, k % across * cell.cy}
                     : POINT{k % across * cell.cx, k / across * cell.cy};
  }
  // The place a point stands on, or -1 off the grid.
  int SlotOf(POINT p) const {
    if (p.x < 0 || p.y < 0 || p.x % cell.cx || p.y % cell.cy) return -1;
    int col = p.x / cell.cx, row = p.y / cell.cy;
    if (alignLeft) return row < across ? col * across + row : -1;
    return col < across ? row * across + col : -1;
  }
};

Grid GridOf(HWND h, ListView* s, bool alignLeft) {
  RECT cr;
  GetClientRect(h, &cr);
  SIZE c = Cell(h, s);
  c.cx = std::max<LONG>(1, c.cx);
  c.cy = std::max<LONG>(1, c.cy);
  return Grid{c, std::max(1, (int)(alignLeft ? cr.bottom / c.cy : cr.right / c.cx)), alignLeft};
}

void Arrange(HWND h, ListView* s, bool alignLeft) {
  Grid g = GridOf(h, s, alignLeft);
  for (int i = 0; i < (int)s->items.size(); ++i) s->items[i].pos = g.Slot(i);
  s->placed = true;
  s->moved = false;
  s->placedCell = Cell(h, s);
  InvalidateRect(h, nullptr, TRUE);
}

void ArrangeByStyle(HWND h, ListView* s) { Arrange(h, s, (Style(h) & LVS_ALIGNMASK) == LVS_ALIGNLEFT); }

// A new item in an icon view: the first place of the grid no other item stands on.
void PlaceNew(HWND h, ListView* s, int i) {
  if (!IconLike(h) || !s->placed) return;
  SIZE c = Cell(h, s);
  // Wider labels widen the small-icon grid: items the program has not placed follow it.
  if ((Style(h) & LVS_AUTOARRANGE) || (!s->moved && (c.cx != s->placedCell.cx || c.cy != s->placedCell.cy))) {
    ArrangeByStyle(h, s);
    return;
  }
  Grid g = GridOf(h, s, (Style(h) & LVS_ALIGNMASK) == LVS_ALIGNLEFT);
  int n = (int)s->items.size();
  std::vector<bool> used(n + 1, false);
  for (int j = 0; j < n; ++j) {
    // An item placed by hand takes the place its top left falls in.
    POINT p = s->items[j].pos;
    POINT snapped{p.x >= 0 ? p.x / g.cell.cx * g.cell.cx : -1, p.y >= 0 ? p.y / g.cell.cy * g.cell.cy : -1};
    int k = j == i ? -1 : g.SlotOf(snapped);
    if (k >= 0 && k <= n) used[k] = true;
  }
  int k = 0;
  while (used[k]) ++k;
  s->items[i].pos = g.Slot(k);
}

// Top left of an item's cell in client coordinates.
POINT CellOrigin(HWND h, ListView* s, int i) {
  if (View(h) == LVS_LIST) {
    int per = ItemsPerColumn(h, s);
    return POINT{i / per * NarrowWidth(h, s) - s->origin.x, i % per * s->rowHeight};
  }
  return POINT{s->items[i].pos.x - s->origin.x, s->items[i].pos.y - s->origin.y};
}

// Size of a label: wrapped to width (at most maxLines lines when maxLines > 0), or on one line.
SIZE LabelSize(HWND h, ListView* s, const std::string& text, int width, bool wrap, int maxLines) {
  HDC dc = GetDC(h);
  HGDIOBJ of = SelectObject(dc, ControlFont(s->font));
  RECT r{0, 0, wrap ? width : 0x7FFF, 0};
  UINT f = DT_CALCRECT | DT_NOPREFIX | (wrap ? DT_WORDBREAK | DT_CENTER | DT_EDITCONTROL : DT_SINGLELINE);
  std::string t = text.empty() ? " " : text;
  DrawText(dc, t.c_str(), (int)t.size(), &r, f);
  TEXTMETRICA tm{};
  GetTextMetrics(dc, &tm);
  SelectObject(dc, of);
  ReleaseDC(h, dc);
  int w = text.empty() ? 0 : (int)(r.right - r.left), ht = (int)(r.bottom - r.top);
  if (maxLines > 0) ht = std::min(ht, maxLines * (int)tm.tmHeight);
  return SIZE{std::min(w, wrap ? width : w), ht};
}

struct ItemParts {
  RECT state{}, icon{}, label{}, bounds{};
  POINT image{};  // where the item's image is drawn
};

// An item's parts in client coordinates, in the icon, small-icon and list views.
ItemParts PartsOf(HWND h, ListView* s, int i) {
  ItemParts p;
  POINT o = CellOrigin(h, s, i);
  int stateW, smallW;
  IconAreaWidth(s, &stateW, &smallW);
  std::string text = ItemText(h, s, i, 0);
  if (View(h) == LVS_ICON) {
    SIZE sp = IconSpacing(h, s), ic = LargeIconSize(s);
    p.icon = RECT{o.x, o.y, o.x + sp.cx, o.y + ic.cy + 4};
    p.image = POINT{o.x + (sp.cx - ic.cx) / 2, o.y + 2};
    if (stateW) p.state = RECT{p.image.x - stateW, p.icon.bottom - 2 - 16, p.image.x, p.icon.bottom - 2};
    // The focused item shows its whole label; the others at most two lines.
    bool whole = s->hasFocus && i == s->focus;
    bool wrap = !(Style(h) & LVS_NOLABELWRAP);
    SIZE t = LabelSize(h, s, text, sp.cx - 6, wrap, whole ? 0 : 2);
    int cx = o.x + sp.cx / 2;
    p.label = RECT{cx - t.cx / 2 - 2, p.icon.bottom, cx + (t.cx + 1) / 2 + 2, p.icon.bottom + t.cy + 2};
    UnionRect(&p.bounds, &p.icon, &p.label);
    return p;
  }
  int w = NarrowWidth(h, s), x = o.x + 2;
  if (stateW) p.state = RECT{x, o.y, x + stateW, o.y + s->rowHeight};
  x += stateW;
  p.icon = RECT{x, o.y, x + smallW, o.y + s->rowHeight};
  p.image = POINT{x, o.y};
  int tw = text.empty() ? 0 : TextWidth(h, s->font, text) + 4;
  p.label = RECT{p.icon.right, o.y, std::min<LONG>(p.icon.right + tw, o.x + w - 2), o.y + s->rowHeight};
  p.bounds = RECT{o.x, o.y, p.label.right, o.y + s->rowHeight};
  return p;
}

// What the icon and list views scroll over, in view coordinates: the list's
// columns, or the cells of the icons.
RECT ScrollExtent(HWND h, ListView* s) {
  RECT all{0, 0, 0, 0};
  if (View(h) == LVS_LIST) {
    int per = ItemsPerColumn(h, s), n = (int)s->items.size();
    int cols = (n + per - 1) / per;
    return RECT{0, 0, cols * NarrowWidth(h, s), std::min(n, per) * s->rowHeight};
  }
  SIZE c = Cell(h, s);
  for (int i = 0; i < (int)s->items.size(); ++i) {
    POINT p = s->items[i].pos;
    RECT b{p.x, p.y, p.x + c.cx, p.y + c.cy};
    if (i == 0)
      all = b;
    else
      UnionRect(&all, &all, &b);
  }
  return all;
}

// All items' bounds in view coordinates (icon views) or the list's columns.
RECT ContentRect(HWND h, ListView* s) {
  RECT all{0, 0, 0, 0};
  if (View(h) == LVS_LIST) return ScrollExtent(h, s);
  for (int i = 0; i < (int)s->items.size(); ++i) {
    RECT b = PartsOf(h, s, i).bounds;  // (the loop bound is read again: a text callback may take items away)
    OffsetRect(&b, s->origin.x, s->origin.y);
    if (i == 0)
      all = b;
    else
      UnionRect(&all, &all, &b);
  }
  return all;
}

// Moves the scroll origin of the icon and list views, kept within the content.
void SetOrigin(HWND h, ListView* s, POINT to) {
  RECT cr, all = ScrollExtent(h, s);
  GetClientRect(h, &cr);
  if (View(h) == LVS_LIST) {
    int w = NarrowWidth(h, s), cols = all.right / std::max(1, w);
    int col = std::clamp((int)(to.x + w / 2) / std::max(1, w), 0, std::max(0, cols - ListColumnsInView(h, s)));
    to = POINT{col * w, 0};
  } else {
    int lx = std::min<int>(0, all.left), ly = std::min<int>(0, all.top);
    to.x = std::clamp<int>(to.x, lx, std::max<int>(lx, all.right - cr.right));
    to.y = std::clamp<int>(to.y, ly, std::max<int>(ly, all.bottom - cr.bottom));
  }
  if (to.x == s->origin.x && to.y == s->origin.y) return;
  s->origin = to;
  InvalidateRect(h, nullptr, TRUE);
}

// The window's scroll bars for what each view scrolls over (none with LVS_NOSCROLL).
void UpdateBars(HWND h, ListView* s) {
  if (s->inBars || (Style(h) & LVS_NOSCROLL)) return;
  s->inBars = true;
  for (int pass = 0; pass < 3; ++pass) {  // a bar that comes or goes changes the client area
    RECT cr;
    GetClientRect(h, &cr);
    SCROLLINFO v{sizeof(v), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 0, 0, 0, 0}, x = v;
    int n = (int)s->items.size();
    if (Report(h)) {
      v.nMax = std::max(0, n - 1);
      v.nPage = (UINT)PerPage(h, s);
      v.nPos = s->top;
    } else if (View(h) == LVS_LIST) {
      int per = ItemsPerColumn(h, s);
      x.nMax = std::max(0, (n + per - 1) / per - 1);
      x.nPage = (UINT)ListColumnsInView(h, s);
      x.nPos = s->origin.x / std::max(1, NarrowWidth(h, s));
    } else {
      RECT all = ScrollExtent(h, s);
      x.nMin = std::min<int>(0, all.left);
      x.nMax = std::max<int>(x.nMin, all.right - 1);
      x.nPage = (UINT)cr.right;
      x.nPos = s->origin.x;
      v.nMin = std::min<int>(0, all.top);
      v.nMax = std::max<int>(v.nMin, all.bottom - 1);
      v.nPage = (UINT)cr.bottom;
      v.nPos = s->origin.y;
    }
    // Setting a bar paints it at once: set only what changed, and let the next paint show it.
    bool changed = false;
    for (auto [bar, info, last] : {std::tuple{SB_VERT, &v, &s->barV}, std::tuple{SB_HORZ, &x, &s->barH}}) {
      if (info->nMin == last->nMin && info->nMax == last->nMax && info->nPage == last->nPage &&
          info->nPos == last->nPos && last->cbSize)
        continue;
      *last = *info;
      SetScrollInfo(h, bar, info, FALSE);
      changed = true;
    }
    if (changed) RedrawWindow(h, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME);
    RECT now;
    GetClientRect(h, &now);
    if (EqualRect(&now, &cr)) break;
    Relayout(h, s);
  }
  s->inBars = false;
}

void EnsureVisibleOther(HWND h, ListView* s, int i) {
  RECT cr, b = PartsOf(h, s, i).bounds;
  GetClientRect(h, &cr);
  POINT to = s->origin;
  if (View(h) == LVS_LIST) {
    int w = NarrowWidth(h, s), col = i / ItemsPerColumn(h, s), first = s->origin.x / std::max(1, w);
    int shown = ListColumnsInView(h, s);
    if (col < first)
      to.x = col * w;
    else if (col >= first + shown)
      to.x = (col - shown + 1) * w;
  } else {
    int dx = b.right > cr.right ? b.right - cr.right : 0, dy = b.bottom > cr.bottom ? b.bottom - cr.bottom : 0;
    if (b.left - dx < 0) dx = b.left;
    if (b.top - dy < 0) dy = b.top;
    to.x += dx;
    to.y += dy;
  }
  SetOrigin(h, s, to);
}

// The nearest item from i in one direction (LVNI_ABOVE, BELOW, TOLEFT, TORIGHT), or -1.
int Neighbour(HWND h, ListView* s, int i, UINT dir) {
  int n = (int)s->items.size();
  if (i < 0 || i >= n) return -1;
  if (View(h) == LVS_REPORT) {
    if (dir == LVNI_ABOVE) return i > 0 ? i - 1 : -1;
    if (dir == LVNI_BELOW) return i + 1 < n ? i + 1 : -1;
    return -1;
  }
  if (View(h) == LVS_LIST) {
    int per = ItemsPerColumn(h, s);
    int to = dir == LVNI_ABOVE ? i - 1 : dir == LVNI_BELOW ? i + 1 : dir == LVNI_TOLEFT ? i - per : i + per;
    return to >= 0 && to < n ? to : -1;
  }
  // Icon views: items whose cell overlaps this one's across the direction; the closest wins.
  SIZE c = Cell(h, s);
  POINT a = s->items[i].pos;
  bool vertical = dir == LVNI_ABOVE || dir == LVNI_BELOW;
  int best = -1, bestMain = 0, bestSide = 0;
  for (int j = 0; j < n; ++j) {
    if (j == i) continue;
    POINT b = s->items[j].pos;
    int main = dir == LVNI_ABOVE    ? a.y - b.y
               : dir == LVNI_BELOW  ? b.y - a.y
               : dir == LVNI_TOLEFT ? a.x - b.x
                                    : b.x - a.x;
    int side = vertical ? std::abs(b.x - a.x) : std::abs(b.y - a.y);
    if (main <= 0 || side >= (vertical ? c.cx : c.cy)) continue;
    if (best < 0 || main < bestMain || (main == bestMain && side < bestSide)) {
      best = j;
      bestMain = main;
      bestSide = side;
    }
  }
  return best;
}

// Hit test of the icon, small-icon and list views (the point is inside the client area).
int HitTestOther(HWND h, ListView* s, LVHITTESTINFO* hi) {
  for (int i = (int)s->items.size() - 1; i >= 0; --i) {
    if (i >= (int)s->items.size()) continue;  // a text callback took items away
    ItemParts p = PartsOf(h, s, i);
    if (!PtInRect(&p.bounds, hi->pt) && !PtInRect(&p.state, hi->pt)) continue;
    if (PtInRect(&p.state, hi->pt))
      hi->flags = LVHT_ONITEMSTATEICON;
    else if (PtInRect(&p.icon, hi->pt))
      hi->flags = LVHT_ONITEMICON;
    else if (PtInRect(&p.label, hi->pt))
      hi->flags = LVHT_ONITEMLABEL;
    else
      continue;
    hi->iItem = i;
    return i;
  }
  hi->flags = LVHT_NOWHERE;
  return -1;
}

// One item of the icon, small-icon or list view: state image, image and label.
void PaintOtherItem(HWND h, ListView* s, HDC dc, int i, COLORREF textColour, COLORREF textBk, COLORREF bk) {
  ItemParts p = PartsOf(h, s, i);
  if (i >= (int)s->items.size()) return;  // a text callback took items away
  LvItem& it = s->items[i];
  bool showSel = s->hasFocus || (Style(h) & LVS_SHOWSELALWAYS);
  bool sel = (it.state & LVIS_SELECTED) && showSel;
  bool icon = View(h) == LVS_ICON;
  UINT si = (it.state & LVIS_STATEIMAGEMASK) >> 12;
  if (si && p.state.right > p.state.left) {
    int cy = (p.state.top + p.state.bottom) / 2;
    if (s->exStyle & LVS_EX_CHECKBOXES) {
      CheckBox(dc, p.state.left + 1, cy - 6, si == 2);
    } else if (s->images[LVSIL_STATE]) {
      int ix, iy;
      ImageList_GetIconSize(s->images[LVSIL_STATE], &ix, &iy);
      ImageList_Draw(s->images[LVSIL_STATE], (int)si - 1, dc, p.state.left, cy - iy / 2, ILD_TRANSPARENT);
    }
  }
  HIMAGELIST il = s->images[icon ? LVSIL_NORMAL : LVSIL_SMALL];
  if (il && it.image >= 0) {
    int ix, iy;
    ImageList_GetIconSize(il, &ix, &iy);
    int y = icon ? p.image.y : (p.icon.top + p.icon.bottom - iy) / 2;
    ImageList_Draw(il, it.image, dc, p.image.x, y, ILD_TRANSPARENT | (sel ? ILD_SELECTED : 0));
  }
  std::string txt = ItemText(h, s, i, 0);
  if (i >= (int)s->items.size()) return;
  COLORREF selBk = s->hasFocus ? GetSysColor(COLOR_HIGHLIGHT) : GetSysColor(COLOR_BTNFACE);
  COLORREF selText = s->hasFocus ? GetSysColor(COLOR_HIGHLIGHTTEXT) : GetSysColor(COLOR_BTNTEXT);
  if (sel)
    Fill(dc, p.label, selBk);
  else if (textBk != bk && textBk != CLR_NONE && textBk != CLR_DEFAULT)
    Fill(dc, p.label, textBk);
  COLORREF tc = sel ? selText
                    : (IsWindowEnabled(h) ? (textColour == CLR_DEFAULT ? GetSysColor(COLOR_WINDOWTEXT) : textColour)
                                          : GetSysColor(COLOR_GRAYTEXT));
  if (icon) {
    RECT tr{p.label.left + 2, p.label.top + 1, p.label.right - 2, p.label.bottom - 1};
    UINT wrap = (Style(h) & LVS_NOLABELWRAP) ? DT_SINGLELINE | DT_END_ELLIPSIS : DT_WORDBREAK | DT_EDITCONTROL;
    Text(dc, txt, tr, DT_CENTER | DT_NOPREFIX | wrap, tc);
  } else {
    RECT tr{p.label.left + 2, p.label.top, p.label.right - 2, p.label.bottom};
    Text(dc, txt, tr, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS, tc);
  }
  if (i == s->focus && s->hasFocus) DrawFocusRect(dc, &p.label);
}
void InvalidateItem(HWND h, ListView* s, int i) {
  if (!Report(h)) {
    InvalidateRect(h, nullptr, TRUE);
    return;
  }
  RECT r = RowRect(h, s, i);
  RECT cr;
  GetClientRect(h, &cr);
  r.right = cr.right;
  InvalidateRect(h, &r, TRUE);
}

// Changes an item's state with LVN_ITEMCHANGING (vetoable) and LVN_ITEMCHANGED.
bool SetItemState(HWND h, ListView* s, int i, UINT state, UINT mask) {
  if (i < 0 || i >= (int)s->items.size()) return false;
  LvItem& it = s->items[i];
  UINT now = (it.state & ~mask) | (state & mask);
  if (now == it.state) return true;
  NMLISTVIEW nm{};
  nm.iItem = i;
  nm.uNewState = now;
  nm.uOldState = it.state;
  nm.uChanged = LVIF_STATE;
  nm.lParam = it.lParam;
  if (Notify(h, LVN_ITEMCHANGING, &nm.hdr)) return false;
  if (i >= (int)s->items.size()) return false;
  UINT old = s->items[i].state;
  s->items[i].state = now;
  if ((now & LVIS_FOCUSED) && s->focus != i) {
    int prev = s->focus;
    s->focus = i;
    if (prev >= 0 && prev < (int)s->items.size()) SetItemState(h, s, prev, 0, LVIS_FOCUSED);
  } else if (!(now & LVIS_FOCUSED) && s->focus == i) {
    s->focus = -1;
  }
  if ((Style(h) & LVS_SINGLESEL) && (now & LVIS_SELECTED) && !(old & LVIS_SELECTED)) {
    for (int j = 0; j < (int)s->items.size(); ++j)
      if (j != i && (s->items[j].state & LVIS_SELECTED)) SetItemState(h, s, j, 0, LVIS_SELECTED);
  }
  nm.uOldState = old;
  nm.uNewState = now;
  Notify(h, LVN_ITEMCHANGED, &nm.hdr);
  InvalidateItem(h, s, i);
  return true;
}

int CompareText(const std::string& a, const std::string& b) { return lstrcmpiA(a.c_str(), b.c_str()); }

int InsertItem(HWND h, ListView* s, const LVITEMA* in) {
  if (!in || in->iSubItem != 0 || in->iItem < 0) return -1;
  LvItem it;
  EnsureSub(it, std::max(0, ColumnCount(s) - 1));
  if (in->mask & LVIF_TEXT) {
    it.callback[0] = IsCallbackText(in->pszText);
    it.text[0] = TextIn(in->pszText);
  }
  if (in->mask & LVIF_IMAGE) it.image = in->iImage;
  if (in->mask & LVIF_PARAM) it.lParam = in->lParam;
  if (in->mask & LVIF_INDENT) it.indent = in->iIndent;
  UINT wantState = (in->mask & LVIF_STATE) ? (in->state & in->stateMask) : 0;
  UINT stateMask = (in->mask & LVIF_STATE) ? in->stateMask : 0;
  if ((s->exStyle & LVS_EX_CHECKBOXES) && !(stateMask & LVIS_STATEIMAGEMASK)) it.state |= INDEXTOSTATEIMAGEMASK(1);
  it.state |= wantState & ~(LVIS_SELECTED | LVIS_FOCUSED);
  int idx = std::min(in->iItem, (int)s->items.size());
  DWORD st = Style(h);
  if (st & (LVS_SORTASCENDING | LVS_SORTDESCENDING)) {
    bool asc = st & LVS_SORTASCENDING;
    idx = 0;
    while (idx < (int)s->items.size()) {
      int c = CompareText(s->items[idx].text[0], it.text[0]);
      if (asc ? c > 0 : c < 0) break;
      ++idx;
    }
  }
  s->items.insert(s->items.begin() + idx, std::move(it));
  s->narrow = 0;
  PlaceNew(h, s, idx);
  if (s->focus >= idx) ++s->focus;
  if (s->mark >= idx) ++s->mark;
  NMLISTVIEW nm{};
  nm.iItem = idx;
  nm.lParam = s->items[idx].lParam;
  Notify(h, LVN_INSERTITEM, &nm.hdr);
  if (wantState & (LVIS_SELECTED | LVIS_FOCUSED)) SetItemState(h, s, idx, wantState, LVIS_SELECTED | LVIS_FOCUSED);
  InvalidateRect(h, nullptr, TRUE);
  return idx;
}

BOOL SetItem(HWND h, ListView* s, const LVITEMA* in) {
  if (!in || in->iItem < 0 || in->iItem >= (int)s->items.size() || in->iSubItem < 0) return FALSE;
  if (in->iSubItem > 0 && in->iSubItem >= std::max(1, ColumnCount(s))) return FALSE;
  EnsureSub(s->items[in->iItem], in->iSubItem);
  if (in->mask & LVIF_TEXT) {
    const bool callback = IsCallbackText(in->pszText);
    std::string text = TextIn(in->pszText);
    LvItem& was = s->items[in->iItem];
    // A new label of an item is told as a change of its text (vetoable).
    const bool told = in->iSubItem == 0 && (was.callback[0] != callback || was.text[0] != text);
    NMLISTVIEW nm{};
    nm.iItem = in->iItem;
    nm.uChanged = LVIF_TEXT;
    nm.uNewState = nm.uOldState = was.state;
    nm.lParam = was.lParam;
    if (told && (Notify(h, LVN_ITEMCHANGING, &nm.hdr) || in->iItem >= (int)s->items.size())) return FALSE;
    LvItem& now = s->items[in->iItem];
    EnsureSub(now, in->iSubItem);
    now.callback[in->iSubItem] = callback;
    now.text[in->iSubItem] = std::move(text);
    s->narrow = 0;
    if (told) Notify(h, LVN_ITEMCHANGED, &nm.hdr);
    if (in->iItem >= (int)s->items.size()) return FALSE;
  }
  LvItem& it = s->items[in->iItem];
  if (in->iSubItem == 0) {
    if (in->mask & LVIF_IMAGE) it.image = in->iImage;
    if (in->mask & LVIF_PARAM) it.lParam = in->lParam;
    if (in->mask & LVIF_INDENT) it.indent = in->iIndent;
    if (in->mask & LVIF_STATE) SetItemState(h, s, in->iItem, in->state, in->stateMask);
  }
  InvalidateItem(h, s, in->iItem);
  return TRUE;
}

BOOL GetItem(HWND h, ListView* s, LVITEMA* out) {
  if (!out || out->iItem < 0 || out->iItem >= (int)s->items.size() || out->iSubItem < 0) return FALSE;
  LvItem& it = s->items[out->iItem];
  if (out->mask & LVIF_TEXT) {
    if (out->pszText && out->cchTextMax > 0) CopyOut(ItemText(h, s, out->iItem, out->iSubItem), out->pszText, out->cchTextMax);
  }
  if (out->mask & LVIF_IMAGE) out->iImage = it.image;
  if (out->mask & LVIF_PARAM) out->lParam = it.lParam;
  if (out->mask & LVIF_INDENT) out->iIndent = it.indent;
  if (out->mask & LVIF_STATE) out->state = it.state & out->stateMask;
  return TRUE;
}

bool DeleteItem(HWND h, ListView* s, int i, bool notify) {
  if (i < 0 || i >= (int)s->items.size()) return false;
  if (notify) {
    NMLISTVIEW nm{};
    nm.iItem = i;
    nm.lParam = s->items[i].lParam;
    Notify(h, LVN_DELETEITEM, &nm.hdr);
    if (i >= (int)s->items.size()) return false;
  }
  s->items.erase(s->items.begin() + i);
  if (s->focus == i) s->focus = -1;
  else if (s->focus > i) --s->focus;
  if (s->mark == i) s->mark = -1;
  else if (s->mark > i) --s->mark;
  s->top = std::max(0, std::min(s->top, (int)s->items.size() - 1));
  s->narrow = 0;
  if (IconLike(h) && (Style(h) & LVS_AUTOARRANGE)) ArrangeByStyle(h, s);
  InvalidateRect(h, nullptr, TRUE);
  return true;
}

int NextItem(HWND h, ListView* s, int start, UINT flags) {
  UINT need = 0;
  if (flags & LVNI_SELECTED) need |= LVIS_SELECTED;
  if (flags & LVNI_FOCUSED) need |= LVIS_FOCUSED;
  if (flags & LVNI_CUT) need |= LVIS_CUT;
  if (flags & LVNI_DROPHILITED) need |= LVIS_DROPHILITED;
  int n = (int)s->items.size();
  UINT dir = flags & (LVNI_ABOVE | LVNI_BELOW | LVNI_TOLEFT | LVNI_TORIGHT);
  if (dir) {
    // Step in that direction, as the arrow keys would, to the first item with the states asked.
    dir = (dir & LVNI_ABOVE)    ? LVNI_ABOVE
          : (dir & LVNI_BELOW)  ? LVNI_BELOW
          : (dir & LVNI_TOLEFT) ? LVNI_TOLEFT
                                : LVNI_TORIGHT;
    for (int i = Neighbour(h, s, start, dir), k = 0; i >= 0 && k < n; i = Neighbour(h, s, i, dir), ++k)
      if ((s->items[i].state & need) == need) return i;
    return -1;
  }
  for (int i = (start < -1 ? -1 : start) + 1; i >= 0 && i < n; ++i)
    if ((s->items[i].state & need) == need) return i;
  return -1;
}

// Item and sub-item under a client point; -1 outside the rows.
int HitTest(HWND h, ListView* s, LVHITTESTINFO* hi, bool sub) {
  hi->flags = 0;
  hi->iItem = -1;
  hi->iSubItem = 0;
  RECT cr;
  GetClientRect(h, &cr);
  if (hi->pt.y < s->headerHeight && hi->pt.y >= 0) {
    hi->flags = LVHT_NOWHERE;
    return -1;
  }
  if (hi->pt.y < 0) hi->flags |= LVHT_ABOVE;
  if (hi->pt.y >= cr.bottom) hi->flags |= LVHT_BELOW;
  if (hi->pt.x < 0) hi->flags |= LVHT_TOLEFT;
  if (hi->pt.x >= cr.right) hi->flags |= LVHT_TORIGHT;
  if (hi->flags) return -1;
  if (!Report(h)) return HitTestOther(h, s, hi);
  int row = s->top + (hi->pt.y - s->headerHeight) / std::max(1, s->rowHeight);
  int total = ColumnCount(s) ? TotalWidth(s) : cr.right;
  if (row >= (int)s->items.size() || hi->pt.x >= total) {
    hi->flags = LVHT_NOWHERE;
    return -1;
  }
  int col = 0;
  for (int c = 0; c < ColumnCount(s); ++c) {
    int l, r;
    if (ColumnSpan(s, c, &l, &r) && hi->pt.x >= l && hi->pt.x < r) col = c;
  }
  int l0 = 0, r0 = total;
  if (ColumnCount(s)) ColumnSpan(s, 0, &l0, &r0);
  int stateW, smallW;
  IconAreaWidth(s, &stateW, &smallW);
  int x = hi->pt.x - l0 - 2 - s->items[row].indent * smallW;
  if (col == 0 && stateW && x >= 0 && x < stateW) hi->flags = LVHT_ONITEMSTATEICON;
  else if (col == 0 && smallW && x >= stateW && x < stateW + smallW) hi->flags = LVHT_ONITEMICON;
  else hi->flags = LVHT_ONITEMLABEL;
  hi->iItem = row;
  if (sub) hi->iSubItem = col;
  return row;
}

// The custom-draw record of one item before its ITEMPREPAINT stage.
void StartItemDraw(HWND h, ListView* s, int i, const RECT& rc, COLORREF bk, NMLVCUSTOMDRAW& cd) {
  const LvItem& it = s->items[i];
  cd.nmcd.dwItemSpec = (DWORD_PTR)i;
  cd.nmcd.rc = rc;
  cd.nmcd.uItemState = ((it.state & LVIS_SELECTED) ? CDIS_SELECTED : 0) |
                       (i == s->focus && s->hasFocus ? CDIS_FOCUS : 0) | (IsWindowEnabled(h) ? 0 : CDIS_DISABLED);
  cd.nmcd.lItemlParam = it.lParam;
  cd.clrText = s->text;
  cd.clrTextBk = s->textBk == CLR_NONE ? bk : s->textBk;
  cd.iSubItem = 0;
}

// The icon, small-icon and list views' items, with the item custom-draw stages.
void PaintOtherItems(HWND h, ListView* s, HDC dc, const RECT& clip, LRESULT global, NMLVCUSTOMDRAW& cd, COLORREF bk) {
  for (int i = 0; i < (int)s->items.size(); ++i) {
    ItemParts p = PartsOf(h, s, i);
    RECT area, shown;
    UnionRect(&area, &p.bounds, &p.state);
    if (!IntersectRect(&shown, &area, &clip)) continue;
    StartItemDraw(h, s, i, p.bounds, bk, cd);
    LRESULT itemRes = CDRF_DODEFAULT;
    if (global & CDRF_NOTIFYITEMDRAW) itemRes = CustomDraw(h, &cd.nmcd, CDDS_ITEMPREPAINT);
    if (i >= (int)s->items.size()) break;
    if (!(itemRes & CDRF_SKIPDEFAULT)) PaintOtherItem(h, s, dc, i, cd.clrText, cd.clrTextBk, bk);
    if (i >= (int)s->items.size()) break;
    if (itemRes & CDRF_NOTIFYPOSTPAINT) {
      cd.nmcd.rc = p.bounds;
      CustomDraw(h, &cd.nmcd, CDDS_ITEMPOSTPAINT);
    }
  }
}

void PaintList(HWND h, ListView* s, HDC dc, const RECT& clip) {
  RECT cr;
  GetClientRect(h, &cr);
  bool enabled = IsWindowEnabled(h);
  COLORREF bk = s->bk == CLR_NONE ? GetSysColor(COLOR_WINDOW) : s->bk;
  NMLVCUSTOMDRAW cd{};
  cd.nmcd.hdc = dc;
  cd.nmcd.rc = cr;
  LRESULT global = CustomDraw(h, &cd.nmcd, CDDS_PREPAINT);
  if (global & CDRF_SKIPDEFAULT) return;
  RECT body{cr.left, s->headerHeight, cr.right, cr.bottom};
  RECT fill;
  if (IntersectRect(&fill, &body, &clip)) Fill(dc, fill, bk);
  HFONT font = ControlFont(s->font);
  HGDIOBJ of = SelectObject(dc, font);
  bool full = (s->exStyle & LVS_EX_FULLROWSELECT) != 0;
  bool showSel = s->hasFocus || (Style(h) & LVS_SHOWSELALWAYS);
  int ncols = std::max(1, ColumnCount(s));
  int stateW, smallW;
  IconAreaWidth(s, &stateW, &smallW);
  int first = s->top + std::max(0, (int)(clip.top - s->headerHeight) / std::max(1, s->rowHeight));
  int last = std::min((int)s->items.size() - 1, s->top + (int)(clip.bottom - s->headerHeight) / std::max(1, s->rowHeight));
  if (!Report(h)) {
    PaintOtherItems(h, s, dc, clip, global, cd, bk);
    last = -1;  // no report rows
  }
  for (int i = std::max(first, s->top); i <= last; ++i) {
    RECT row = RowRect(h, s, i);
    if (row.top >= cr.bottom) break;
    LvItem& it = s->items[i];
    bool sel = (it.state & LVIS_SELECTED) && showSel;
    COLORREF selBk = s->hasFocus ? GetSysColor(COLOR_HIGHLIGHT) : GetSysColor(COLOR_BTNFACE);
    COLORREF selText = s->hasFocus ? GetSysColor(COLOR_HIGHLIGHTTEXT) : GetSysColor(COLOR_BTNTEXT);
    StartItemDraw(h, s, i, row, bk, cd);
    LRESULT itemRes = CDRF_DODEFAULT;
    if (global & CDRF_NOTIFYITEMDRAW) itemRes = CustomDraw(h, &cd.nmcd, CDDS_ITEMPREPAINT);
    if (i >= (int)s->items.size()) break;
    if (!(itemRes & CDRF_SKIPDEFAULT)) {
      if (Style(h) & LVS_OWNERDRAWFIXED) {
        OwnerDraw(h, ODT_LISTVIEW, (UINT)i,
                  ((it.state & LVIS_SELECTED) ? ODS_SELECTED : 0) | (i == s->focus && s->hasFocus ? ODS_FOCUS : 0), dc,
                  RECT{row.left, row.top, std::max<LONG>(row.right, cr.right), row.bottom}, (ULONG_PTR)it.lParam);
      } else {
        COLORREF itemText = cd.clrText, itemBk = cd.clrTextBk;
        for (int c = 0; c < ncols; ++c) {
          int l = 0, r = cr.right;
          if (ColumnCount(s) && !ColumnSpan(s, c, &l, &r)) continue;
          if (r <= l) continue;
          int sub = ColumnCount(s) ? s->cols[c].subItem : 0;
          RECT cell{l, row.top, r, row.bottom};
          COLORREF t = itemText, b = itemBk;
          LRESULT subRes = CDRF_DODEFAULT;
          if (itemRes & CDRF_NOTIFYSUBITEMDRAW) {
            cd.clrText = itemText;
            cd.clrTextBk = itemBk;
            cd.iSubItem = sub;
            cd.nmcd.rc = cell;
            subRes = CustomDraw(h, &cd.nmcd, CDDS_ITEMPREPAINT | CDDS_SUBITEM);
            t = cd.clrText;
            b = cd.clrTextBk;
            if (i >= (int)s->items.size()) break;
          }
          if (subRes & CDRF_SKIPDEFAULT) continue;
          RECT label = cell;
          if (c == 0) {
            int x = l + 2 + it.indent * smallW;
            int cy = (row.top + row.bottom) / 2;
            if (stateW) {
              UINT si = (it.state & LVIS_STATEIMAGEMASK) >> 12;
              if (s->exStyle & LVS_EX_CHECKBOXES) {
                if (si) CheckBox(dc, x + 1, cy - 6, si == 2);
              } else if (si && s->images[LVSIL_STATE]) {
                int ix, iy;
                ImageList_GetIconSize(s->images[LVSIL_STATE], &ix, &iy);
                ImageList_Draw(s->images[LVSIL_STATE], (int)si - 1, dc, x, cy - iy / 2, ILD_TRANSPARENT);
              }
              x += stateW;
            }
            if (smallW) {
              int ix, iy;
              ImageList_GetIconSize(s->images[LVSIL_SMALL], &ix, &iy);
              if (it.image >= 0)
                ImageList_Draw(s->images[LVSIL_SMALL], it.image, dc, x, cy - iy / 2,
                               ILD_TRANSPARENT | (sel ? ILD_SELECTED : 0));
              x += smallW;
            }
            label.left = x;
          }
          bool paintSel = sel && (full || c == 0);
          RECT textR{label.left + (c == 0 ? 2 : 6), label.top, label.right - 6, label.bottom};
          std::string txt = ItemText(h, s, i, sub);
          if (i >= (int)s->items.size()) break;
          if (paintSel) {
            RECT selR = label;
            if (!full && c == 0) {
              SIZE ext{};
              GetTextExtentPoint32(dc, txt.c_str(), (int)txt.size(), &ext);
              selR.right = std::min<LONG>(label.right, label.left + ext.cx + 4);
            }
            Fill(dc, selR, selBk);
          } else if (b != bk && b != CLR_NONE && b != CLR_DEFAULT) {
            Fill(dc, label, b);
          }
          UINT just = ColumnCount(s) ? (UINT)s->cols[c].fmt & LVCFMT_JUSTIFYMASK : 0;
          UINT dt = (just == LVCFMT_RIGHT ? DT_RIGHT : just == LVCFMT_CENTER ? DT_CENTER : DT_LEFT) | DT_VCENTER |
                    DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS;
          COLORREF tc = paintSel ? selText : (enabled ? (t == CLR_DEFAULT ? GetSysColor(COLOR_WINDOWTEXT) : t)
                                                      : GetSysColor(COLOR_GRAYTEXT));
          Text(dc, txt, textR, dt, tc);
        }
        if (i == s->focus && s->hasFocus) {
          RECT fr = row;
          if (!full && ColumnCount(s)) {
            int l = 0, r = row.right;
            ColumnSpan(s, 0, &l, &r);
            fr.left = l + 2 + stateW + smallW + it.indent * smallW;
            fr.right = r;
          }
          DrawFocusRect(dc, &fr);
        }
      }
    }
    if (itemRes & CDRF_NOTIFYPOSTPAINT) {
      cd.nmcd.rc = row;
      CustomDraw(h, &cd.nmcd, CDDS_ITEMPOSTPAINT);
    }
  }
  if ((s->exStyle & LVS_EX_GRIDLINES) && Report(h)) {
    HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNFACE));
    HGDIOBJ op = SelectObject(dc, pen);
    int total = TotalWidth(s);
    for (int y = s->headerHeight + s->rowHeight - 1; y < cr.bottom; y += s->rowHeight) {
      MoveToEx(dc, 0, y, nullptr);
      LineTo(dc, total, y);
    }
    for (int c = 0; c < ColumnCount(s); ++c) {
      int l, r;
      if (!ColumnSpan(s, c, &l, &r)) continue;
      MoveToEx(dc, r - 1, s->headerHeight, nullptr);
      LineTo(dc, r - 1, cr.bottom);
    }
    SelectObject(dc, op);
    DeleteObject(pen);
  }
  SelectObject(dc, of);
  if (global & CDRF_NOTIFYPOSTPAINT) {
    cd.nmcd.rc = cr;
    cd.nmcd.dwItemSpec = 0;
    cd.nmcd.uItemState = 0;
    cd.nmcd.lItemlParam = 0;
    CustomDraw(h, &cd.nmcd, CDDS_POSTPAINT);
  }
}

void EnsureVisible(HWND h, ListView* s, int i) {
  if (i < 0 || i >= (int)s->items.size()) return;
  if (!Report(h)) {
    EnsureVisibleOther(h, s, i);
    return;
  }
  int per = PerPage(h, s);
  int top = s->top;
  if (i < top) top = i;
  else if (i >= top + per) top = i - per + 1;
  if (top != s->top) {
    s->top = std::max(0, top);
    InvalidateRect(h, nullptr, TRUE);
  }
}

void ScrollTo(HWND h, ListView* s, int top) {
  int maxTop = std::max(0, (int)s->items.size() - PerPage(h, s));
  top = std::clamp(top, 0, maxTop);
  if (top != s->top) {
    s->top = top;
    InvalidateRect(h, nullptr, TRUE);
  }
}

void SetListColumn(HWND h, ListView* s, int col) { SetOrigin(h, s, POINT{std::max(0, col) * NarrowWidth(h, s), 0}); }

// WM_HSCROLL and WM_VSCROLL in the icon and list views.
void ScrollOther(HWND h, ListView* s, bool horz, int code, int thumb) {
  RECT cr;
  GetClientRect(h, &cr);
  if (View(h) == LVS_LIST) {
    if (!horz) return;
    int col = s->origin.x / std::max(1, NarrowWidth(h, s)), shown = ListColumnsInView(h, s);
    switch (code) {
      case SB_LINELEFT: --col; break;
      case SB_LINERIGHT: ++col; break;
      case SB_PAGELEFT: col -= shown; break;
      case SB_PAGERIGHT: col += shown; break;
      case SB_LEFT: col = 0; break;
      case SB_RIGHT: col = (int)s->items.size(); break;
      case SB_THUMBTRACK:
      case SB_THUMBPOSITION: col = thumb; break;
      default: return;
    }
    SetListColumn(h, s, col);
    return;
  }
  SIZE c = Cell(h, s);
  int line = horz ? c.cx : (View(h) == LVS_ICON ? c.cy / 4 : c.cy), page = horz ? cr.right : cr.bottom;
  int at = horz ? s->origin.x : s->origin.y;
  switch (code) {
    case SB_LINEUP: at -= line; break;
    case SB_LINEDOWN: at += line; break;
    case SB_PAGEUP: at -= page; break;
    case SB_PAGEDOWN: at += page; break;
    case SB_TOP: at = INT_MIN / 2; break;
    case SB_BOTTOM: at = INT_MAX / 2; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: at = thumb; break;
    default: return;
  }
  SetOrigin(h, s, horz ? POINT{at, s->origin.y} : POINT{s->origin.x, at});
}

// Page Up and Page Down in the icon views: as far up or down as a client height goes.
int PageStep(HWND h, ListView* s, int cur, UINT dir) {
  RECT cr;
  GetClientRect(h, &cr);
  int reach = std::max<int>(Cell(h, s).cy, cr.bottom - Cell(h, s).cy), to = cur;
  for (int k = Neighbour(h, s, to, dir); k >= 0; k = Neighbour(h, s, to, dir)) {
    if (to != cur && std::abs(s->items[k].pos.y - s->items[cur].pos.y) > reach) break;
    to = k;
  }
  return to;
}

// Selects one item (the others lose their selection), makes it the focus and the mark.
void SelectOnly(HWND h, ListView* s, int i) {
  for (int j = 0; j < (int)s->items.size(); ++j)
    if (j != i && (s->items[j].state & LVIS_SELECTED)) SetItemState(h, s, j, 0, LVIS_SELECTED);
  if (i >= 0) {
    SetItemState(h, s, i, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    s->mark = i;
  }
}

void SelectRange(HWND h, ListView* s, int a, int b) {
  if (a > b) std::swap(a, b);
  for (int j = 0; j < (int)s->items.size(); ++j)
    SetItemState(h, s, j, (j >= a && j <= b) ? LVIS_SELECTED : 0, LVIS_SELECTED);
}

void ToggleCheck(HWND h, ListView* s, int i) {
  UINT si = (s->items[i].state & LVIS_STATEIMAGEMASK) >> 12;
  SetItemState(h, s, i, INDEXTOSTATEIMAGEMASK(si == 2 ? 1 : 2), LVIS_STATEIMAGEMASK);
}

LRESULT Activate(HWND h, ListView* s, UINT code, POINT pt, int item, int sub) {
  NMITEMACTIVATE nm{};
  nm.iItem = item;
  nm.iSubItem = sub;
  nm.ptAction = pt;
  if (item >= 0 && item < (int)s->items.size()) nm.lParam = s->items[item].lParam;
  if (GetKeyState(VK_SHIFT) < 0) nm.uKeyFlags |= 0x0004;  // LVKF_SHIFT
  if (GetKeyState(VK_CONTROL) < 0) nm.uKeyFlags |= 0x0002;  // LVKF_CONTROL
  return Notify(h, code, &nm.hdr);
}

struct SortCtx {
  PFNLVCOMPARE fn;
  LPARAM data;
  bool byIndex;
};

LRESULT ListMessage(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  LRESULT r;
  if (m != WM_SETFONT && StandardMessage<ListView>(h, m, wp, lp, PaintList, &r)) return r;
  ListView* s = State<ListView>(h);
  if (!s) return DefWindowProcA(h, m, wp, lp);
  switch (m) {
    case WM_CREATE: {
      s->header = CreateWindowExA(0, WC_HEADERA, "", WS_CHILD | HDS_HORZ | HDS_BUTTONS | HDS_FULLDRAG, 0, 0, 0, 0, h,
                                  nullptr, nullptr, nullptr);
      Relayout(h, s);
      s->placed = IconLike(h);
      return 0;
    }
    case WM_DESTROY:
      if (!s->items.empty()) {
        NMLISTVIEW nm{};
        nm.iItem = -1;
        Notify(h, LVN_DELETEALLITEMS, &nm.hdr);
      }
      if (!(Style(h) & LVS_SHAREIMAGELISTS))
        for (HIMAGELIST& il : s->images) {
          if (il) ImageList_Destroy(il);
          il = nullptr;
        }
      break;
    case WM_SIZE:
      Relayout(h, s);
      if (IconLike(h) && (Style(h) & LVS_AUTOARRANGE)) ArrangeByStyle(h, s);
      if (!Report(h)) SetOrigin(h, s, s->origin);
      InvalidateRect(h, nullptr, TRUE);
      break;
    case WM_STYLECHANGED: {
      const STYLESTRUCT* ss = (const STYLESTRUCT*)lp;
      Relayout(h, s);
      if (wp == (WPARAM)GWL_STYLE && ss) {
        DWORD was = ss->styleOld, now = ss->styleNew;
        if ((was & LVS_TYPEMASK) != (now & LVS_TYPEMASK)) {
          // Another view: back to its start, and icons laid out afresh on the grid.
          s->origin = POINT{0, 0};
          s->top = 0;
          s->narrow = 0;
          s->placed = false;
          if (IconLike(h)) ArrangeByStyle(h, s);
        } else if (IconLike(h) && (now & LVS_AUTOARRANGE) &&
                   ((was & LVS_ALIGNMASK) != (now & LVS_ALIGNMASK) || !(was & LVS_AUTOARRANGE))) {
          ArrangeByStyle(h, s);
        }
      }
      InvalidateRect(h, nullptr, TRUE);
      break;
    }
    case WM_SETFONT:
      s->font = (HFONT)wp;
      SendMessageA(s->header, WM_SETFONT, wp, lp);
      Relayout(h, s);
      if (LOWORD(lp)) InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return (LRESULT)s->font;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
      s->hasFocus = true;
      if (s->focus < 0 && !s->items.empty()) s->focus = -1;
      InvalidateRect(h, nullptr, TRUE);
      Notify(h, NM_SETFOCUS, nullptr);
      return 0;
    case WM_KILLFOCUS:
      s->hasFocus = false;
      InvalidateRect(h, nullptr, TRUE);
      Notify(h, NM_KILLFOCUS, nullptr);
      return 0;
    case WM_DRAWITEM:  // owner-drawn header items are drawn by the list view's parent
      if (lp && ((const DRAWITEMSTRUCT*)lp)->hwndItem == s->header) return SendMessageA(GetParent(h), m, wp, lp);
      break;
    case WM_NOTIFY: {
      NMHDR* nh = (NMHDR*)lp;
      if (!nh || nh->hwndFrom != s->header) break;
      LRESULT r = SendMessageA(GetParent(h), WM_NOTIFY, wp, lp);  // header notifications go on up
      if (nh->code == HDN_ITEMCHANGEDA || nh->code == HDN_TRACKA || nh->code == HDN_ENDTRACKA)
        InvalidateRect(h, nullptr, TRUE);
      if (nh->code == HDN_ITEMCLICKA) {
        NMLISTVIEW nm{};
        nm.iItem = -1;
        nm.iSubItem = ((NMHEADERA*)lp)->iItem;
        Notify(h, LVN_COLUMNCLICK, &nm.hdr);
      }
      return r;
    }
    case WM_HSCROLL:
    case WM_VSCROLL: {
      if (!Report(h)) {
        ScrollOther(h, s, m == WM_HSCROLL, LOWORD(wp), (short)HIWORD(wp));
        return 0;
      }
      if (m == WM_HSCROLL) return 0;
      int per = PerPage(h, s);
      switch (LOWORD(wp)) {
        case 0: ScrollTo(h, s, s->top - 1); break;           // SB_LINEUP
        case 1: ScrollTo(h, s, s->top + 1); break;           // SB_LINEDOWN
        case 2: ScrollTo(h, s, s->top - per); break;         // SB_PAGEUP
        case 3: ScrollTo(h, s, s->top + per); break;         // SB_PAGEDOWN
        case 4: case 5: ScrollTo(h, s, (short)HIWORD(wp)); break;  // SB_THUMBPOSITION/TRACK
        case 6: ScrollTo(h, s, 0); break;                    // SB_TOP
        case 7: ScrollTo(h, s, (int)s->items.size()); break; // SB_BOTTOM
      }
      return 0;
    }
    case WM_MOUSEWHEEL: {
      int notches = (short)HIWORD(wp) / 120;
      if (View(h) == LVS_LIST) {
        SetListColumn(h, s, s->origin.x / std::max(1, NarrowWidth(h, s)) - notches);
      } else if (IconLike(h)) {
        SetOrigin(h, s, POINT{s->origin.x, s->origin.y - notches * 3 * Cell(h, s).cy / (View(h) == LVS_ICON ? 4 : 1)});
      } else {
        ScrollTo(h, s, s->top - notches * 3);
      }
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN: {
      SetFocus(h);
      LVHITTESTINFO hi{};
      hi.pt = POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      int i = HitTest(h, s, &hi, true);
      bool ctrl = (wp & MK_CONTROL) != 0, shift = (wp & MK_SHIFT) != 0;
      if (i >= 0 && m == WM_LBUTTONDOWN && (hi.flags & LVHT_ONITEMSTATEICON) && (s->exStyle & LVS_EX_CHECKBOXES)) {
        ToggleCheck(h, s, i);
      } else if (i >= 0) {
        bool single = Style(h) & LVS_SINGLESEL;
        if (m == WM_LBUTTONDOWN && !single && shift && s->mark >= 0) {
          SelectRange(h, s, s->mark, i);
          SetItemState(h, s, i, LVIS_FOCUSED, LVIS_FOCUSED);
        } else if (m == WM_LBUTTONDOWN && !single && ctrl) {
          SetItemState(h, s, i, (s->items[i].state & LVIS_SELECTED) ? LVIS_FOCUSED : LVIS_SELECTED | LVIS_FOCUSED,
                       LVIS_SELECTED | LVIS_FOCUSED);
          s->mark = i;
        } else if (!(s->items[i].state & LVIS_SELECTED) || m == WM_LBUTTONDOWN) {
          SelectOnly(h, s, i);
        }
      } else if (!ctrl && !shift) {
        for (int j = 0; j < (int)s->items.size(); ++j)
          if (s->items[j].state & LVIS_SELECTED) SetItemState(h, s, j, 0, LVIS_SELECTED);
      }
      if (m == WM_LBUTTONDOWN) s->lDown = true;
      else s->rDown = true;
      s->dragSent = false;
      s->downPt = hi.pt;
      s->downItem = i;
      SetCapture(h);
      return 0;
    }
    case WM_MOUSEMOVE: {
      if ((s->lDown || s->rDown) && !s->dragSent && s->downItem >= 0) {
        POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
        if (abs(pt.x - s->downPt.x) > GetSystemMetrics(SM_CXDRAG) ||
            abs(pt.y - s->downPt.y) > GetSystemMetrics(SM_CXDRAG)) {
          s->dragSent = true;
          bool left = s->lDown;
          s->lDown = s->rDown = false;
          ReleaseCapture();
          NMLISTVIEW nm{};
          nm.iItem = s->downItem;
          nm.ptAction = s->downPt;
          if (s->downItem < (int)s->items.size()) nm.lParam = s->items[s->downItem].lParam;
          Notify(h, left ? LVN_BEGINDRAG : LVN_BEGINRDRAG, &nm.hdr);
        }
      }
      return 0;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP: {
      bool wasDown = m == WM_LBUTTONUP ? s->lDown : s->rDown;
      if (m == WM_LBUTTONUP) s->lDown = false;
      else s->rDown = false;
      if (GetCapture() == h) ReleaseCapture();
      if (!wasDown || s->dragSent) return 0;
      LVHITTESTINFO hi{};
      hi.pt = POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      HitTest(h, s, &hi, true);
      Activate(h, s, m == WM_LBUTTONUP ? NM_CLICK : NM_RCLICK, hi.pt, s->downItem, hi.iSubItem);
      if (m == WM_RBUTTONUP) {
        POINT sp = hi.pt;
        ClientToScreen(h, &sp);
        SendMessageA(h, WM_CONTEXTMENU, (WPARAM)h, MAKELPARAM(sp.x, sp.y));
      }
      return 0;
    }
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK: {
      LVHITTESTINFO hi{};
      hi.pt = POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      int i = HitTest(h, s, &hi, true);
      if (m == WM_LBUTTONDBLCLK && i >= 0 && (hi.flags & LVHT_ONITEMSTATEICON) && (s->exStyle & LVS_EX_CHECKBOXES))
        ToggleCheck(h, s, i);
      Activate(h, s, m == WM_LBUTTONDBLCLK ? NM_DBLCLK : NM_RDBLCLK, hi.pt, i, hi.iSubItem);
      if (m == WM_LBUTTONDBLCLK && i >= 0) Activate(h, s, LVN_ITEMACTIVATE, hi.pt, i, hi.iSubItem);
      return 0;
    }
    case WM_CAPTURECHANGED:
      if ((HWND)lp != h) s->lDown = s->rDown = false;
      return 0;
    case WM_KEYDOWN: {
      NMLVKEYDOWN kd{};
      kd.wVKey = (WORD)wp;
      Notify(h, LVN_KEYDOWN, &kd.hdr);
      int n = (int)s->items.size();
      if (!n) return 0;
      int cur = s->focus < 0 ? 0 : s->focus;
      int to = cur;
      bool report = Report(h);
      auto step = [&](UINT dir) {
        int k = Neighbour(h, s, cur, dir);
        return k < 0 ? cur : k;
      };
      switch (wp) {
        case VK_UP: to = step(LVNI_ABOVE); break;
        case VK_DOWN: to = s->focus < 0 ? 0 : step(LVNI_BELOW); break;
        case VK_LEFT:
        case VK_RIGHT:
          if (report) return 0;
          to = s->focus < 0 ? 0 : step(wp == VK_LEFT ? LVNI_TOLEFT : LVNI_TORIGHT);
          break;
        case VK_HOME: to = 0; break;
        case VK_END: to = n - 1; break;
        case VK_PRIOR:
        case VK_NEXT: {
          int sign = wp == VK_PRIOR ? -1 : 1;
          if (report)
            to = cur + sign * (PerPage(h, s) - 1);
          else if (View(h) == LVS_LIST)
            to = cur + sign * ItemsPerColumn(h, s) * ListColumnsInView(h, s);
          else
            to = PageStep(h, s, cur, sign < 0 ? LVNI_ABOVE : LVNI_BELOW);
          break;
        }
        case VK_SPACE:
          if ((s->exStyle & LVS_EX_CHECKBOXES) && s->focus >= 0) ToggleCheck(h, s, s->focus);
          return 0;
        case VK_RETURN:
          if (s->focus >= 0) {
            Notify(h, NM_RETURN, nullptr);
            Activate(h, s, LVN_ITEMACTIVATE, POINT{0, 0}, s->focus, 0);
          }
          return 0;
        default:
          return 0;
      }
      to = std::clamp(to, 0, n - 1);
      if (GetKeyState(VK_SHIFT) < 0 && !(Style(h) & LVS_SINGLESEL) && s->mark >= 0) {
        SelectRange(h, s, s->mark, to);
        SetItemState(h, s, to, LVIS_FOCUSED, LVIS_FOCUSED);
      } else if (GetKeyState(VK_CONTROL) < 0) {
        SetItemState(h, s, to, LVIS_FOCUSED, LVIS_FOCUSED);
      } else {
        SelectOnly(h, s, to);
      }
      EnsureVisible(h, s, to);
      return 0;
    }

    // ---- messages ----
    case LVM_GETBKCOLOR:
      return s->bk;
    case LVM_SETBKCOLOR:
      s->bk = (COLORREF)lp;
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    case LVM_GETTEXTCOLOR:
      return s->text;
    case LVM_SETTEXTCOLOR:
      s->text = (COLORREF)lp;
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    case LVM_GETTEXTBKCOLOR:
      return s->textBk;
    case LVM_SETTEXTBKCOLOR:
      s->textBk = (COLORREF)lp;
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    case LVM_GETIMAGELIST:
      return wp <= LVSIL_STATE ? (LRESULT)s->images[wp] : 0;
    case LVM_SETIMAGELIST: {
      if (wp > LVSIL_STATE) return 0;
      HIMAGELIST old = s->images[wp];
      s->images[wp] = (HIMAGELIST)lp;
      Relayout(h, s);
      if (IconLike(h) && (Style(h) & LVS_AUTOARRANGE)) ArrangeByStyle(h, s);
      InvalidateRect(h, nullptr, TRUE);
      return (LRESULT)old;
    }
    case LVM_GETITEMCOUNT:
      return (LRESULT)s->items.size();
    case LVM_SETITEMCOUNT:
      if ((int)wp >= 0) s->items.reserve(std::min<size_t>(wp, 1u << 20));
      return TRUE;
    case LVM_INSERTITEMA:
      return InsertItem(h, s, (const LVITEMA*)lp);
    case LVM_SETITEMA:
      return SetItem(h, s, (const LVITEMA*)lp);
    case LVM_GETITEMA:
      return GetItem(h, s, (LVITEMA*)lp);
    case LVM_DELETEITEM:
      return DeleteItem(h, s, (int)wp, true);
    case LVM_DELETEALLITEMS: {
      if (s->items.empty()) return TRUE;
      NMLISTVIEW all{};
      all.iItem = -1;
      bool each = !Notify(h, LVN_DELETEALLITEMS, &all.hdr);
      while (!s->items.empty()) DeleteItem(h, s, (int)s->items.size() - 1, each);
      s->top = 0;
      s->origin = POINT{0, 0};
      s->focus = s->mark = -1;
      return TRUE;
    }
    case LVM_GETNEXTITEM: return NextItem(h, s, (int)wp, LOWORD(lp));
    case LVM_FINDITEMA: {
      const LVFINDINFOA* fi = (const LVFINDINFOA*)lp;
      int n = (int)s->items.size();
      if (!fi || !n) return -1;
      int start = (int)wp + 1;
      if (start < 0 || start > n) start = 0;
      for (int k = 0; k < n; ++k) {
        int i = start + k;
        if (i >= n) {
          if (!(fi->flags & LVFI_WRAP)) break;
          i -= n;
        }
        if (fi->flags & LVFI_PARAM) {
          if (s->items[i].lParam == fi->lParam) return i;
        } else if ((fi->flags & (LVFI_STRING | LVFI_PARTIAL)) && fi->psz) {
          std::string t = ItemText(h, s, i, 0);
          size_t len = strlen(fi->psz);
          if (velmora::AcpCompareNoCase(t.c_str(), fi->psz, (fi->flags & LVFI_PARTIAL) ? len : SIZE_MAX) == 0)
            return i;
        }
      }
      return -1;
    }
    case LVM_GETITEMRECT:
    case LVM_GETSUBITEMRECT: {
      RECT* r = (RECT*)lp;
      int i = (int)wp;
      if (!r || i < 0 || i >= (int)s->items.size()) return FALSE;
      int code = r->left;
      int sub = m == LVM_GETSUBITEMRECT ? r->top : 0;
      if (!Report(h)) {
        if (m == LVM_GETSUBITEMRECT && sub > 0) return FALSE;
        ItemParts p = PartsOf(h, s, i);
        switch (code) {
          case LVIR_ICON: *r = p.icon; break;
          case LVIR_LABEL: *r = p.label; break;
          case LVIR_BOUNDS:
          case LVIR_SELECTBOUNDS: *r = p.bounds; break;
          default: return FALSE;
        }
        return TRUE;
      }
      RECT row = RowRect(h, s, i);
      int stateW, smallW;
      IconAreaWidth(s, &stateW, &smallW);
      if (m == LVM_GETSUBITEMRECT && sub > 0) {
        int col = -1;
        for (int c = 0; c < ColumnCount(s); ++c)
          if (s->cols[c].subItem == sub) col = c;
        int l, rr;
        if (col < 0 || !ColumnSpan(s, col, &l, &rr)) return FALSE;
        *r = RECT{l, row.top, rr, row.bottom};
        return TRUE;
      }
      int l0 = 0, r0 = row.right;
      if (ColumnCount(s)) ColumnSpan(s, 0, &l0, &r0);
      int iconL = l0 + 2 + stateW + s->items[i].indent * smallW;
      switch (code) {
        case LVIR_ICON: *r = RECT{iconL, row.top, iconL + smallW, row.bottom}; break;
        case LVIR_LABEL: *r = RECT{iconL + smallW, row.top, r0, row.bottom}; break;
        case LVIR_SELECTBOUNDS: *r = RECT{iconL, row.top, (s->exStyle & LVS_EX_FULLROWSELECT) ? row.right : r0, row.bottom}; break;
        default:
          *r = row;
          if (m == LVM_GETSUBITEMRECT) r->right = row.right;
      }
      return TRUE;
    }
    case LVM_GETSTRINGWIDTHA: {
      LPCSTR t = (LPCSTR)lp;
      return t ? TextWidth(h, s->font, t) : 0;
    }
    case LVM_HITTEST:
    case LVM_SUBITEMHITTEST: {
      LVHITTESTINFO* hi = (LVHITTESTINFO*)lp;
      if (!hi) return -1;
      return HitTest(h, s, hi, m == LVM_SUBITEMHITTEST);
    }
    case LVM_ENSUREVISIBLE:
      if ((int)wp < 0 || (int)wp >= (int)s->items.size()) return FALSE;
      EnsureVisible(h, s, (int)wp);
      return TRUE;
    case LVM_SCROLL:
      if (View(h) == LVS_LIST) {
        int w = std::max(1, NarrowWidth(h, s)), dx = (int)wp;
        SetListColumn(h, s, s->origin.x / w + (dx >= 0 ? (dx + w - 1) / w : -((-dx + w - 1) / w)));
      } else if (IconLike(h)) {
        SetOrigin(h, s, POINT{s->origin.x + (int)wp, s->origin.y + (int)lp});
      } else {
        ScrollTo(h, s, s->top + (int)lp / std::max(1, s->rowHeight));
      }
      return TRUE;
    case LVM_ARRANGE:
      if (!IconLike(h)) return FALSE;
      if (wp == LVA_SNAPTOGRID) {
        SIZE c = Cell(h, s);
        for (auto& it : s->items) {
          it.pos.x = (it.pos.x + c.cx / 2) / c.cx * c.cx;
          it.pos.y = (it.pos.y + c.cy / 2) / c.cy * c.cy;
        }
        InvalidateRect(h, nullptr, TRUE);
      } else if (wp == LVA_ALIGNLEFT || wp == LVA_ALIGNTOP) {
        Arrange(h, s, wp == LVA_ALIGNLEFT);
      } else {
        ArrangeByStyle(h, s);
      }
      return TRUE;
    case LVM_GETITEMPOSITION: {
      POINT* pt = (POINT*)lp;
      int i = (int)wp;
      if (!pt || i < 0 || i >= (int)s->items.size()) return FALSE;
      if (Report(h)) {
        RECT row = RowRect(h, s, i);
        *pt = POINT{row.left, row.top};
      } else {
        *pt = CellOrigin(h, s, i);
      }
      return TRUE;
    }
    case LVM_SETITEMPOSITION:
    case LVM_SETITEMPOSITION32: {
      int i = (int)wp;
      if (!IconLike(h) || i < 0 || i >= (int)s->items.size()) return FALSE;
      POINT pt;
      if (m == LVM_SETITEMPOSITION)
        pt = POINT{(short)LOWORD(lp), (short)HIWORD(lp)};
      else if (lp)
        pt = *(const POINT*)lp;
      else
        return FALSE;
      s->items[i].pos = POINT{pt.x + s->origin.x, pt.y + s->origin.y};
      s->moved = true;
      if (Style(h) & LVS_AUTOARRANGE) ArrangeByStyle(h, s);
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case LVM_GETORIGIN: {
      POINT* pt = (POINT*)lp;
      if (!pt) return FALSE;
      *pt = IconLike(h) ? s->origin : POINT{0, 0};
      return IconLike(h);
    }
    case LVM_GETITEMSPACING: {
      SIZE c = wp ? SIZE{NarrowWidth(h, s), s->rowHeight} : IconSpacing(h, s);
      return MAKELONG(c.cx, c.cy);
    }
    case LVM_SETICONSPACING: {
      SIZE old = IconSpacing(h, s);
      int cx = (short)LOWORD(lp), cy = (short)HIWORD(lp);
      s->spacing = SIZE{cx > 0 ? cx : 0, cy > 0 ? cy : 0};
      if (View(h) == LVS_ICON && (Style(h) & LVS_AUTOARRANGE)) ArrangeByStyle(h, s);
      InvalidateRect(h, nullptr, TRUE);
      return MAKELONG(old.cx, old.cy);
    }
    case LVM_REDRAWITEMS:
      for (int i = std::max(0, (int)wp); i <= std::min((int)lp, (int)s->items.size() - 1); ++i) InvalidateItem(h, s, i);
      return TRUE;
    case LVM_UPDATE:
      if ((int)wp < 0 || (int)wp >= (int)s->items.size()) return FALSE;
      InvalidateItem(h, s, (int)wp);
      return TRUE;
    case LVM_INSERTCOLUMNA: {
      const LVCOLUMNA* c = (const LVCOLUMNA*)lp;
      if (!c || (int)wp < 0) return -1;
      int idx = std::min((int)wp, ColumnCount(s));
      HDITEMA hi{};
      hi.mask = HDI_FORMAT | HDI_WIDTH;
      hi.fmt = HDF_STRING | ((c->mask & LVCF_FMT) ? (c->fmt & LVCFMT_JUSTIFYMASK) : 0);
      hi.cxy = (c->mask & LVCF_WIDTH) ? c->cx : 0;
      if (c->mask & LVCF_TEXT) {
        hi.mask |= HDI_TEXT;
        hi.pszText = c->pszText;
      }
      if (idx == 0) hi.fmt &= ~HDF_JUSTIFYMASK;  // the first column is always left-aligned
      int got = (int)SendMessageA(s->header, HDM_INSERTITEMA, idx, (LPARAM)&hi);
      if (got < 0) return -1;
      LvColumn col;
      col.fmt = idx == 0 ? LVCFMT_LEFT : ((c->mask & LVCF_FMT) ? c->fmt : LVCFMT_LEFT);
      col.subItem = (c->mask & LVCF_SUBITEM) ? c->iSubItem : idx;
      if (c->mask & LVCF_IMAGE) col.image = c->iImage;
      s->cols.insert(s->cols.begin() + got, col);
      for (auto& it : s->items) EnsureSub(it, std::max(col.subItem, ColumnCount(s) - 1));
      Relayout(h, s);
      InvalidateRect(h, nullptr, TRUE);
      return got;
    }
    case LVM_SETCOLUMNA: {
      const LVCOLUMNA* c = (const LVCOLUMNA*)lp;
      int idx = (int)wp;
      if (!c || idx < 0 || idx >= ColumnCount(s)) return FALSE;
      HDITEMA hi{};
      if (c->mask & LVCF_WIDTH) {
        hi.mask |= HDI_WIDTH;
        hi.cxy = c->cx;
      }
      if (c->mask & LVCF_TEXT) {
        hi.mask |= HDI_TEXT;
        hi.pszText = c->pszText;
      }
      if (c->mask & LVCF_FMT) {
        s->cols[idx].fmt = idx == 0 ? LVCFMT_LEFT : c->fmt;
        hi.mask |= HDI_FORMAT;
        hi.fmt = HDF_STRING | (s->cols[idx].fmt & LVCFMT_JUSTIFYMASK);
      }
      if (c->mask & LVCF_SUBITEM) s->cols[idx].subItem = c->iSubItem;
      if (c->mask & LVCF_IMAGE) s->cols[idx].image = c->iImage;
      if (hi.mask) SendMessageA(s->header, HDM_SETITEMA, idx, (LPARAM)&hi);
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case LVM_GETCOLUMNA: {
      LVCOLUMNA* c = (LVCOLUMNA*)lp;
      int idx = (int)wp;
      if (!c || idx < 0 || idx >= ColumnCount(s)) return FALSE;
      HDITEMA hi{};
      hi.mask = HDI_WIDTH | HDI_ORDER | ((c->mask & LVCF_TEXT) ? HDI_TEXT : 0);
      hi.pszText = c->pszText;
      hi.cchTextMax = c->cchTextMax;
      SendMessageA(s->header, HDM_GETITEMA, idx, (LPARAM)&hi);
      if (c->mask & LVCF_WIDTH) c->cx = hi.cxy;
      if (c->mask & LVCF_FMT) c->fmt = s->cols[idx].fmt;
      if (c->mask & LVCF_SUBITEM) c->iSubItem = s->cols[idx].subItem;
      if (c->mask & LVCF_IMAGE) c->iImage = s->cols[idx].image;
      if (c->mask & LVCF_ORDER) c->iOrder = hi.iOrder;
      return TRUE;
    }
    case LVM_DELETECOLUMN: {
      int idx = (int)wp;
      if (idx < 0 || idx >= ColumnCount(s)) return FALSE;
      SendMessageA(s->header, HDM_DELETEITEM, idx, 0);
      s->cols.erase(s->cols.begin() + idx);
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case LVM_GETCOLUMNWIDTH: {
      int idx = (int)wp;
      if (View(h) == LVS_LIST) return NarrowWidth(h, s);
      if (idx < 0 || idx >= ColumnCount(s)) return 0;
      HDITEMA hi{};
      hi.mask = HDI_WIDTH;
      SendMessageA(s->header, HDM_GETITEMA, idx, (LPARAM)&hi);
      return hi.cxy;
    }
    case LVM_SETCOLUMNWIDTH: {
      int idx = (int)wp;
      if (View(h) == LVS_LIST) {
        // The one width of the list's columns; the autosize codes fit the labels.
        int cx = (short)LOWORD(lp);
        if (idx != 0) return FALSE;
        s->listColumn = cx > 0 ? cx : 0;
        s->narrow = 0;
        SetOrigin(h, s, s->origin);
        InvalidateRect(h, nullptr, TRUE);
        return TRUE;
      }
      if (idx < 0 || idx >= ColumnCount(s)) return FALSE;
      int cx = (short)LOWORD(lp);
      if (cx == LVSCW_AUTOSIZE || cx == LVSCW_AUTOSIZE_USEHEADER) {
        HDC dc = GetDC(h);
        HGDIOBJ of = SelectObject(dc, ControlFont(s->font));
        int w = 0;
        int sub = s->cols[idx].subItem;
        for (int i = 0; i < (int)s->items.size(); ++i) {
          std::string t = ItemText(h, s, i, sub);
          SIZE ext{};
          GetTextExtentPoint32(dc, t.c_str(), (int)t.size(), &ext);
          w = std::max<int>(w, ext.cx);
        }
        if (cx == LVSCW_AUTOSIZE_USEHEADER) {
          char buf[260] = {};
          HDITEMA hi{};
          hi.mask = HDI_TEXT;
          hi.pszText = buf;
          hi.cchTextMax = sizeof buf;
          SendMessageA(s->header, HDM_GETITEMA, idx, (LPARAM)&hi);
          SIZE ext{};
          GetTextExtentPoint32(dc, buf, (int)strlen(buf), &ext);
          w = std::max<int>(w, ext.cx);
        }
        SelectObject(dc, of);
        ReleaseDC(h, dc);
        int stateW, smallW;
        cx = w + 12 + (idx == 0 ? IconAreaWidth(s, &stateW, &smallW) : 0);
      }
      HDITEMA hi{};
      hi.mask = HDI_WIDTH;
      hi.cxy = std::max(0, cx);
      SendMessageA(s->header, HDM_SETITEMA, idx, (LPARAM)&hi);
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case LVM_GETHEADER:
      return (LRESULT)s->header;
    case LVM_GETVIEWRECT: {
      RECT* r = (RECT*)lp;
      if (!r) return FALSE;
      if (Report(h)) {
        *r = RECT{0, 0, TotalWidth(s), (LONG)s->items.size() * s->rowHeight};
      } else {
        *r = ContentRect(h, s);
        OffsetRect(r, -s->origin.x, -s->origin.y);
      }
      return TRUE;
    }
    case LVM_GETTOPINDEX:
      if (View(h) == LVS_LIST) return s->origin.x / std::max(1, NarrowWidth(h, s)) * ItemsPerColumn(h, s);
      return IconLike(h) ? 0 : s->top;
    case LVM_GETCOUNTPERPAGE:
      if (View(h) == LVS_LIST) return ItemsPerColumn(h, s) * ListColumnsInView(h, s);
      if (IconLike(h)) return (LRESULT)s->items.size();
      return PerPage(h, s);
    case LVM_SETITEMSTATE: {
      const LVITEMA* in = (const LVITEMA*)lp;
      if (!in) return FALSE;
      if ((int)wp == -1) {
        for (int i = 0; i < (int)s->items.size(); ++i) SetItemState(h, s, i, in->state, in->stateMask);
        return TRUE;
      }
      if ((int)wp < 0 || (int)wp >= (int)s->items.size()) return FALSE;
      SetItemState(h, s, (int)wp, in->state, in->stateMask);
      if ((in->stateMask & in->state & LVIS_SELECTED)) s->mark = s->mark < 0 ? (int)wp : s->mark;
      return TRUE;
    }
    case LVM_GETITEMSTATE:
      if ((int)wp < 0 || (int)wp >= (int)s->items.size()) return 0;
      return s->items[wp].state & (UINT)lp;
    case LVM_GETITEMTEXTA: {
      LVITEMA* it = (LVITEMA*)lp;
      int i = (int)wp;
      if (!it || i < 0 || i >= (int)s->items.size() || !it->pszText || it->cchTextMax <= 0) return 0;
      return CopyOut(ItemText(h, s, i, it->iSubItem), it->pszText, it->cchTextMax);
    }
    case LVM_SETITEMTEXTA: {
      LVITEMA* in = (LVITEMA*)lp;
      if (!in) return FALSE;
      LVITEMA copy = *in;
      copy.iItem = (int)wp;
      copy.mask = LVIF_TEXT;
      return SetItem(h, s, &copy);
    }
    case LVM_SORTITEMS:
    case LVM_SORTITEMSEX: {
      PFNLVCOMPARE fn = (PFNLVCOMPARE)lp;
      if (!fn) return FALSE;
      bool byIndex = m == LVM_SORTITEMSEX;
      std::vector<int> order(s->items.size());
      for (size_t i = 0; i < order.size(); ++i) order[i] = (int)i;
      std::vector<LPARAM> params(s->items.size());
      for (size_t i = 0; i < params.size(); ++i) params[i] = s->items[i].lParam;
      std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return byIndex ? fn((LPARAM)a, (LPARAM)b, (LPARAM)wp) < 0 : fn(params[a], params[b], (LPARAM)wp) < 0;
      });
      std::vector<LvItem> sorted;
      sorted.reserve(order.size());
      int newFocus = -1, newMark = -1;
      for (size_t k = 0; k < order.size() && order[k] < (int)s->items.size(); ++k) {
        if (order[k] == s->focus) newFocus = (int)k;
        if (order[k] == s->mark) newMark = (int)k;
        sorted.push_back(std::move(s->items[order[k]]));
      }
      s->items = std::move(sorted);
      s->focus = newFocus;
      s->mark = newMark;
      if (IconLike(h)) ArrangeByStyle(h, s);  // sorted icons take the grid in their new order
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case LVM_GETSELECTEDCOUNT: {
      int n = 0;
      for (auto& it : s->items)
        if (it.state & LVIS_SELECTED) ++n;
      return n;
    }
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
      DWORD old = s->exStyle;
      DWORD mask = wp ? (DWORD)wp : 0xFFFFFFFF;
      s->exStyle = (old & ~mask) | ((DWORD)lp & mask);
      if ((s->exStyle & LVS_EX_CHECKBOXES) && !(old & LVS_EX_CHECKBOXES))
        for (auto& it : s->items)
          if (!(it.state & LVIS_STATEIMAGEMASK)) it.state |= INDEXTOSTATEIMAGEMASK(1);
      Relayout(h, s);
      InvalidateRect(h, nullptr, TRUE);
      return old;
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE:
      return s->exStyle;
    case LVM_GETSELECTIONMARK:
      return s->mark;
    case LVM_SETSELECTIONMARK: {
      int old = s->mark;
      s->mark = ((int)lp >= -1 && (int)lp < (int)s->items.size()) ? (int)lp : s->mark;
      return old;
    }
  }
  return DefWindowProcA(h, m, wp, lp);
}

// Messages after which what the view scrolls over, or where it stands, may differ.
bool MovesTheView(UINT m) {
  switch (m) {
    case WM_CREATE:
    case WM_SIZE:
    case WM_STYLECHANGED:
    case WM_SETFONT:
    case WM_KEYDOWN:
    case WM_VSCROLL:
    case WM_HSCROLL:
    case WM_MOUSEWHEEL:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case LVM_INSERTITEMA:
    case LVM_DELETEITEM:
    case LVM_DELETEALLITEMS:
    case LVM_SETITEMA:
    case LVM_SETITEMTEXTA:
    case LVM_SETITEMSTATE:
    case LVM_SETCOLUMNWIDTH:
    case LVM_SETIMAGELIST:
    case LVM_SCROLL:
    case LVM_ENSUREVISIBLE:
    case LVM_ARRANGE:
    case LVM_SETITEMPOSITION:
    case LVM_SETITEMPOSITION32:
    case LVM_SETICONSPACING:
    case LVM_SORTITEMS:
    case LVM_SORTITEMSEX:
    case LVM_SETEXTENDEDLISTVIEWSTYLE:
    case LVM_INSERTCOLUMNA:
    case LVM_DELETECOLUMN: return true;
  }
  return false;
}

LRESULT CALLBACK ListProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  LRESULT r = ListMessage(h, m, wp, lp);
  if (MovesTheView(m))
    if (ListView* s = State<ListView>(h)) UpdateBars(h, s);
  return r;
}

}  // namespace

namespace velctl {
void RegisterHeader() { RegisterControlClass(WC_HEADERA, HeaderProc, CS_DBLCLKS); }
void RegisterListView() { RegisterControlClass(WC_LISTVIEWA, ListProc, CS_DBLCLKS); }
}  // namespace velctl

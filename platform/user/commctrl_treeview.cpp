// Tree view: items with text (or callback text), images, item data and
// child counts; insertion first, last, sorted or after an item; expanding
// and collapsing with TVN_ITEMEXPANDING (vetoable) then TVN_ITEMEXPANDED;
// selection with TVN_SELCHANGING (vetoable) then TVN_SELCHANGED; the drop
// highlight; label editing in a child edit with TVN_BEGINLABELEDIT and
// TVN_ENDLABELEDIT; TVN_BEGINDRAG/TVN_BEGINRDRAG after the drag distance;
// NM_CLICK, NM_DBLCLK, NM_RCLICK, keyboard navigation; lines, buttons and
// NM_CUSTOMDRAW at the paint and item stages. The scroll position is kept
// and moved by WM_VSCROLL and the wheel, and shown in a vertical window
// scroll bar while the rows do not fit (none with TVS_NOSCROLL).
// Not here: check boxes, tooltips for cut labels, horizontal scrolling.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "commctrl_internal.h"

using namespace velctl;

namespace {

struct Node {
  Node* parent = nullptr;
  std::vector<Node*> kids;
  std::string text;
  bool textCallback = false;
  int image = 0, selImage = 0;
  int children = 0;  // cChildren as given (1 = has children, I_CHILDRENCALLBACK -1)
  bool childrenSet = false;
  UINT state = 0;
  LPARAM lParam = 0;
  bool live = false;
  Node* nextFree = nullptr;
};

// Items live in blocks that stay in place until the window goes: a handle is
// checked against the blocks and the item's live flag (a stale one finds
// nothing), and a deleted item's place, with its text's and children's
// storage, is taken by the next insertion.
class NodePool {
 public:
  Node* Take() {
    Node* n = free_;
    if (n) {
      free_ = n->nextFree;
      n->nextFree = nullptr;
    } else {
      if (blocks_.empty() || used_ == blocks_.back().size) {
        size_t size = blocks_.empty() ? 64 : blocks_.back().size * 2;
        blocks_.push_back(Block{std::make_unique<Node[]>(size), size});
        used_ = 0;
      }
      n = &blocks_.back().nodes[used_++];
    }
    n->live = true;
    ++count_;
    return n;
  }
  void Give(Node* n) {
    n->parent = nullptr;
    n->kids.clear();
    n->text.clear();
    n->textCallback = false;
    n->image = n->selImage = n->children = 0;
    n->childrenSet = false;
    n->state = 0;
    n->lParam = 0;
    n->live = false;
    n->nextFree = free_;
    free_ = n;
    --count_;
  }
  bool Has(const Node* n) const {
    const uintptr_t p = reinterpret_cast<uintptr_t>(n);
    for (auto b = blocks_.rbegin(); b != blocks_.rend(); ++b) {
      const uintptr_t first = reinterpret_cast<uintptr_t>(b->nodes.get());
      if (p >= first && p < first + b->size * sizeof(Node))
        return (p - first) % sizeof(Node) == 0 && n->live;
    }
    return false;
  }
  size_t Count() const { return count_; }

 private:
  struct Block {
    std::unique_ptr<Node[]> nodes;
    size_t size;
  };
  std::vector<Block> blocks_;
  size_t used_ = 0;  // places taken in the last block
  Node* free_ = nullptr;
  size_t count_ = 0;
};

struct Tree : ControlState {
  Node root;
  NodePool nodes;
  // While WM_SETREDRAW has turned drawing off, invalidation and the scroll
  // bar wait for it to come back on.
  bool redrawOff = false, invalidPending = false, scrollPending = false;
  Node* sel = nullptr;
  Node* drop = nullptr;
  Node* editing = nullptr;
  HWND edit = nullptr;
  int top = 0;  // first visible row
  int indent = 19;
  int itemHeight = 0;  // 0: from the font
  HIMAGELIST images = nullptr, stateImages = nullptr;
  COLORREF bk = (COLORREF)-1, text = (COLORREF)-1;
  bool hasFocus = false;
  bool lDown = false, rDown = false, dragSent = false;
  POINT downPt{};
  Node* downNode = nullptr;
};

void Dirty(HWND h, Tree* s) {
  if (s->redrawOff) s->invalidPending = true;
  else InvalidateRect(h, nullptr, TRUE);
}

HTREEITEM H(Node* n) { return reinterpret_cast<HTREEITEM>(n); }
DWORD Style(HWND h) { return (DWORD)GetWindowLongA(h, GWL_STYLE); }

Node* Find(Tree* s, HTREEITEM hi) {
  Node* n = reinterpret_cast<Node*>(hi);
  return s->nodes.Has(n) ? n : nullptr;
}

int Level(const Node* n) {
  int l = 0;
  for (const Node* p = n->parent; p && p->parent; p = p->parent) ++l;
  return l;
}

bool HasKids(const Node* n) { return !n->kids.empty() || (n->childrenSet && n->children != 0); }

void Flatten(Node* n, std::vector<Node*>& out) {
  for (Node* k : n->kids) {
    out.push_back(k);
    if (k->state & TVIS_EXPANDED) Flatten(k, out);
  }
}

std::vector<Node*> Visible(Tree* s) {
  std::vector<Node*> v;
  Flatten(&s->root, v);
  return v;
}

int RowHeight(HWND h, Tree* s) {
  if (s->itemHeight > 0) return s->itemHeight;
  TEXTMETRICA tm = FontMetrics(h, s->font);
  int ht = tm.tmHeight + 3;
  int ix, iy;
  if (s->images && ImageList_GetIconSize(s->images, &ix, &iy)) ht = std::max(ht, iy + 1);
  return ht;
}

int PerPage(HWND h, Tree* s) {
  RECT cr;
  GetClientRect(h, &cr);
  return std::max(1, (int)cr.bottom / RowHeight(h, s));
}

std::string NodeText(HWND h, Node* n) {
  if (!n->textCallback) return n->text;
  NMTVDISPINFOA di{};
  char buf[260] = {};
  di.item.mask = TVIF_TEXT;
  di.item.hItem = H(n);
  di.item.pszText = buf;
  di.item.cchTextMax = sizeof buf;
  di.item.lParam = n->lParam;
  Notify(h, TVN_GETDISPINFOA, &di.hdr);
  if (!di.item.pszText || IsCallbackText(di.item.pszText)) return std::string();
  return std::string(di.item.pszText, strnlen(di.item.pszText, di.item.pszText == buf ? sizeof buf : 4096));
}

void FillTvItem(Node* n, TVITEMA& it) {
  it.hItem = H(n);
  it.state = n ? n->state : 0;
  it.lParam = n ? n->lParam : 0;
  it.iImage = n ? n->image : 0;
  it.iSelectedImage = n ? n->selImage : 0;
  it.mask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
  it.stateMask = 0xFFFF;
}

// Geometry of a visible row: x where the button column of its level starts,
// the icon and the label.
struct RowGeom {
  int y = 0;
  int buttonX = 0;  // left of the level's indent column
  int iconX = 0;
  int labelX = 0;
  int labelW = 0;
};

RowGeom Geom(HWND h, Tree* s, Node* n, int row, HDC dcIn = nullptr) {
  RowGeom g;
  int rh = RowHeight(h, s);
  g.y = (row - s->top) * rh;
  int lvl = Level(n) + ((Style(h) & TVS_LINESATROOT) ? 1 : 0);
  g.buttonX = (lvl - 1) * s->indent;
  g.iconX = lvl * s->indent;
  int ix = 0, iy = 0;
  if (s->stateImages && ImageList_GetIconSize(s->stateImages, &ix, &iy) && (n->state & TVIS_STATEIMAGEMASK)) g.iconX += ix;
  g.labelX = g.iconX;
  if (s->images && ImageList_GetIconSize(s->images, &ix, &iy)) g.labelX += ix + 3;
  HDC dc = dcIn ? dcIn : GetDC(h);
  HGDIOBJ of = SelectObject(dc, ControlFont(s->font));
  std::string t = NodeText(h, n);
  SIZE ext{};
  GetTextExtentPoint32(dc, t.c_str(), (int)t.size(), &ext);
  SelectObject(dc, of);
  if (!dcIn) ReleaseDC(h, dc);
  g.labelW = ext.cx + 4;
  return g;
}

// Whether a row shows for the item (all its ancestors expanded): only such
// items change the scroll range when they come or go.
bool Shown(const Node* n) {
  for (const Node* p = n->parent; p && p->parent; p = p->parent)
    if (!(p->state & TVIS_EXPANDED)) return false;
  return n->parent != nullptr;
}

int RowOf(Tree* s, Node* n) {
  auto v = Visible(s);
  auto it = std::find(v.begin(), v.end(), n);
  return it == v.end() ? -1 : (int)(it - v.begin());
}

// The vertical bar: rows 0..n-1, a page of whole rows, the first row shown.
void UpdateScroll(HWND h, Tree* s) {
  if (Style(h) & TVS_NOSCROLL) return;
  if (s->redrawOff) {
    s->scrollPending = true;
    return;
  }
  int n = (int)Visible(s).size();
  SCROLLINFO si{sizeof(si), SIF_RANGE | SIF_PAGE | SIF_POS, 0, std::max(0, n - 1), (UINT)PerPage(h, s), s->top, 0};
  SetScrollInfo(h, SB_VERT, &si, TRUE);
}

void EnsureVisible(HWND h, Tree* s, Node* n) {
  // expand the ancestors first
  for (Node* p = n->parent; p && p->parent; p = p->parent) p->state |= TVIS_EXPANDED | TVIS_EXPANDEDONCE;
  int row = RowOf(s, n);
  if (row < 0) return;
  int per = PerPage(h, s);
  if (row < s->top) s->top = row;
  else if (row >= s->top + per) s->top = row - per + 1;
  UpdateScroll(h, s);
  Dirty(h, s);
}

void ClampTop(HWND h, Tree* s) {
  int n = (int)Visible(s).size();
  s->top = std::clamp(s->top, 0, std::max(0, n - PerPage(h, s)));
  UpdateScroll(h, s);
}

// Where deletion notices go: the parent and the control's id, read once for
// a whole branch.
struct NoticeTo {
  HWND parent;
  UINT_PTR id;
};
NoticeTo NoticeTarget(HWND h) { return NoticeTo{GetParent(h), (UINT_PTR)GetDlgCtrlID(h)}; }

void DeleteNode(HWND h, Tree* s, Node* n, const NoticeTo& to);

// by_user: a click or key, which always asks the parent; TVM_EXPAND asks only
// until the item has been expanded once (or with TVE_EXPANDPARTIAL).
bool Expand(HWND h, Tree* s, Node* n, UINT code, bool by_user = true) {
  UINT action = code & 3;
  bool open = n->state & TVIS_EXPANDED;
  if (action == TVE_TOGGLE) action = open ? TVE_COLLAPSE : TVE_EXPAND;
  if ((action == TVE_EXPAND) == open) return false;
  if (!HasKids(n)) return false;
  bool notify = by_user || !(n->state & TVIS_EXPANDEDONCE) || (code & TVE_EXPANDPARTIAL);
  NMTREEVIEWA nm{};
  nm.action = action;
  FillTvItem(n, nm.itemNew);
  if (notify && Notify(h, TVN_ITEMEXPANDINGA, &nm.hdr)) return false;
  if (!Find(s, H(n))) return false;
  if (action == TVE_EXPAND) n->state |= TVIS_EXPANDED | TVIS_EXPANDEDONCE;
  else n->state &= ~TVIS_EXPANDED;
  if (action == TVE_COLLAPSE && s->sel) {
    for (Node* p = s->sel->parent; p; p = p->parent)
      if (p == n) {
        s->sel->state &= ~TVIS_SELECTED;
        s->sel = n;
        n->state |= TVIS_SELECTED;
        break;
      }
  }
  if ((code & TVE_COLLAPSERESET) && action == TVE_COLLAPSE) {
    // The branch is filled anew at its next expansion: its items go (each
    // told as a deletion), and the next expansion asks the parent again.
    n->state &= ~TVIS_EXPANDEDONCE;
    const NoticeTo to = NoticeTarget(h);
    while (!n->kids.empty() && Find(s, H(n))) DeleteNode(h, s, n->kids.back(), to);
    if (!Find(s, H(n))) return true;
  }
  ClampTop(h, s);
  Dirty(h, s);
  FillTvItem(n, nm.itemNew);
  if (notify) Notify(h, TVN_ITEMEXPANDEDA, &nm.hdr);
  return true;
}

bool Select(HWND h, Tree* s, Node* n, UINT cause) {
  if (n == s->sel) return true;
  NMTREEVIEWA nm{};
  nm.action = cause;
  FillTvItem(s->sel, nm.itemOld);
  FillTvItem(n, nm.itemNew);
  if (Notify(h, TVN_SELCHANGINGA, &nm.hdr)) return false;
  if (n && !Find(s, H(n))) return false;
  if (s->sel && Find(s, H(s->sel))) s->sel->state &= ~TVIS_SELECTED;
  s->sel = n;
  if (n) {
    n->state |= TVIS_SELECTED;
    EnsureVisible(h, s, n);
  }
  Dirty(h, s);
  FillTvItem(n, nm.itemNew);
  Notify(h, TVN_SELCHANGEDA, &nm.hdr);
  return true;
}

void DeleteNode(HWND h, Tree* s, Node* n, const NoticeTo& to) {
  while (!n->kids.empty()) DeleteNode(h, s, n->kids.back(), to);
  if (n == &s->root) return;
  // Field by field: the whole notice zeroed at once compiles to a string
  // store whose start-up cost was a good part of a deletion's time.
  NMTREEVIEWA nm;
  nm.hdr = NMHDR{h, to.id, (UINT)TVN_DELETEITEMA};
  nm.action = 0;
  nm.itemOld = TVITEMA{};
  nm.itemNew = TVITEMA{};
  nm.ptDrag = POINT{};
  FillTvItem(n, nm.itemOld);
  if (to.parent) SendMessageA(to.parent, WM_NOTIFY, to.id, (LPARAM)&nm.hdr);
  Node* p = n->parent;
  // Searched from the end: a branch goes from its last child up.
  p->kids.erase(std::find(p->kids.rbegin(), p->kids.rend(), n).base() - 1);
  if (s->sel == n) s->sel = nullptr;
  if (s->drop == n) s->drop = nullptr;
  // The item's place is taken by the next insertion: a press or a label edit
  // on it must not carry over to the item that comes there.
  if (s->downNode == n) s->downNode = nullptr;
  if (s->editing == n) {
    s->editing = nullptr;
    if (HWND edit = s->edit) {
      s->edit = nullptr;
      DestroyWindow(edit);
    }
  }
  s->nodes.Give(n);
}

Node* Insert(HWND h, Tree* s, const TVINSERTSTRUCTA* in) {
  if (!in) return nullptr;
  Node* parent = (in->hParent == nullptr || in->hParent == TVI_ROOT) ? &s->root : Find(s, in->hParent);
  if (!parent) return nullptr;
  const TVITEMA& it = in->item;
  Node* n = s->nodes.Take();
  n->parent = parent;
  if (it.mask & TVIF_TEXT) {
    n->textCallback = IsCallbackText(it.pszText);
    if (it.pszText && !n->textCallback) n->text.assign(it.pszText);
  }
  if (it.mask & TVIF_IMAGE) n->image = it.iImage;
  if (it.mask & TVIF_SELECTEDIMAGE) n->selImage = it.iSelectedImage;
  if (it.mask & TVIF_PARAM) n->lParam = it.lParam;
  if (it.mask & TVIF_STATE) n->state = it.state & it.stateMask & ~TVIS_SELECTED;
  if (it.mask & TVIF_CHILDREN) {
    n->children = it.cChildren;
    n->childrenSet = true;
  }
  auto& kids = parent->kids;
  size_t pos = kids.size();
  HTREEITEM after = in->hInsertAfter;
  if (after == TVI_FIRST) pos = 0;
  else if (after == TVI_SORT) {
    std::string t = NodeText(h, n);
    pos = 0;
    while (pos < kids.size() && lstrcmpiA(NodeText(h, kids[pos]).c_str(), t.c_str()) <= 0) ++pos;
  } else if (after != TVI_LAST && after != nullptr) {
    auto f = std::find(kids.begin(), kids.end(), reinterpret_cast<Node*>(after));
    if (f != kids.end()) pos = (size_t)(f - kids.begin()) + 1;
  }
  kids.insert(kids.begin() + pos, n);
  Dirty(h, s);
  return n;
}

BOOL GetItem(HWND h, Tree* s, TVITEMA* out) {
  if (!out) return FALSE;
  Node* n = Find(s, out->hItem);
  if (!n) return FALSE;
  if (out->mask & TVIF_TEXT) {
    if (out->pszText && out->cchTextMax > 0) CopyOut(NodeText(h, n), out->pszText, out->cchTextMax);
  }
  if (out->mask & TVIF_IMAGE) out->iImage = n->image;
  if (out->mask & TVIF_SELECTEDIMAGE) out->iSelectedImage = n->selImage;
  if (out->mask & TVIF_PARAM) out->lParam = n->lParam;
  if (out->mask & TVIF_STATE) out->state = n->state & out->stateMask;
  if (out->mask & TVIF_CHILDREN) out->cChildren = n->childrenSet ? n->children : (n->kids.empty() ? 0 : 1);
  return TRUE;
}

BOOL SetItem(HWND h, Tree* s, const TVITEMA* in) {
  if (!in) return FALSE;
  Node* n = Find(s, in->hItem);
  if (!n) return FALSE;
  if (in->mask & TVIF_TEXT) {
    n->textCallback = IsCallbackText(in->pszText);
    n->text = TextIn(in->pszText);
  }
  if (in->mask & TVIF_IMAGE) n->image = in->iImage;
  if (in->mask & TVIF_SELECTEDIMAGE) n->selImage = in->iSelectedImage;
  if (in->mask & TVIF_PARAM) n->lParam = in->lParam;
  if (in->mask & TVIF_STATE) {
    UINT mask = in->stateMask & ~TVIS_SELECTED;
    n->state = (n->state & ~mask) | (in->state & mask);
  }
  if (in->mask & TVIF_CHILDREN) {
    n->children = in->cChildren;
    n->childrenSet = true;
  }
  Dirty(h, s);
  return TRUE;
}

Node* HitTest(HWND h, Tree* s, TVHITTESTINFO* hi) {
  hi->flags = 0;
  hi->hItem = nullptr;
  RECT cr;
  GetClientRect(h, &cr);
  if (hi->pt.y < 0) hi->flags |= TVHT_ABOVE;
  if (hi->pt.y >= cr.bottom) hi->flags |= TVHT_BELOW;
  if (hi->pt.x < 0) hi->flags |= TVHT_TOLEFT;
  if (hi->pt.x >= cr.right) hi->flags |= TVHT_TORIGHT;
  if (hi->flags) return nullptr;
  auto v = Visible(s);
  int row = s->top + hi->pt.y / RowHeight(h, s);
  if (row >= (int)v.size()) {
    hi->flags = TVHT_NOWHERE;
    return nullptr;
  }
  Node* n = v[row];
  RowGeom g = Geom(h, s, n, row);
  int x = hi->pt.x;
  if (x < g.buttonX) hi->flags = TVHT_ONITEMINDENT;
  else if (x < g.iconX - (g.iconX - g.buttonX - s->indent))
    hi->flags = (x < g.buttonX + s->indent && HasKids(n) && (Style(h) & TVS_HASBUTTONS)) ? TVHT_ONITEMBUTTON : TVHT_ONITEMINDENT;
  else if (x < g.labelX) hi->flags = x < g.buttonX + s->indent ? TVHT_ONITEMSTATEICON : TVHT_ONITEMICON;
  else if (x < g.labelX + g.labelW) hi->flags = TVHT_ONITEMLABEL;
  else hi->flags = TVHT_ONITEMRIGHT;
  hi->hItem = H(n);
  return n;
}

void DottedLine(HDC dc, int x0, int y0, int x1, int y1, COLORREF c) {
  if (x0 == x1)
    for (int y = y0 + ((y0 + x0) & 1); y <= y1; y += 2) SetPixel(dc, x0, y, c);
  else
    for (int x = x0 + ((x0 + y0) & 1); x <= x1; x += 2) SetPixel(dc, x, y0, c);
}

void PaintTree(HWND h, Tree* s, HDC dc, const RECT& clip) {
  RECT cr;
  GetClientRect(h, &cr);
  DWORD st = Style(h);
  COLORREF bk = s->bk == (COLORREF)-1 ? GetSysColor(COLOR_WINDOW) : s->bk;
  COLORREF fg = s->text == (COLORREF)-1 ? GetSysColor(COLOR_WINDOWTEXT) : s->text;
  NMTVCUSTOMDRAW cd{};
  cd.nmcd.hdc = dc;
  cd.nmcd.rc = cr;
  LRESULT global = CustomDraw(h, &cd.nmcd, CDDS_PREPAINT);
  if (global & CDRF_SKIPDEFAULT) return;
  Fill(dc, clip, bk);
  HGDIOBJ of = SelectObject(dc, ControlFont(s->font));
  auto v = Visible(s);
  int rh = RowHeight(h, s);
  COLORREF lineColor = GetSysColor(COLOR_GRAYTEXT);
  for (int row = s->top; row < (int)v.size(); ++row) {
    Node* n = v[row];
    RowGeom g = Geom(h, s, n, row, dc);
    if (g.y >= cr.bottom) break;
    if (g.y + rh <= clip.top || g.y >= clip.bottom) continue;
    bool sel = (n == s->sel) && (s->hasFocus || (st & TVS_SHOWSELALWAYS));
    bool drop = n == s->drop;
    cd.nmcd.dwItemSpec = (DWORD_PTR)n;
    cd.nmcd.rc = RECT{0, g.y, cr.right, g.y + rh};
    cd.nmcd.uItemState = (n == s->sel ? CDIS_SELECTED : 0) | (n == s->sel && s->hasFocus ? CDIS_FOCUS : 0);
    cd.nmcd.lItemlParam = n->lParam;
    cd.iLevel = Level(n);
    cd.clrText = (sel && s->hasFocus) || drop ? GetSysColor(COLOR_HIGHLIGHTTEXT) : fg;
    cd.clrTextBk = (sel && s->hasFocus) || drop ? GetSysColor(COLOR_HIGHLIGHT) : sel ? GetSysColor(COLOR_BTNFACE) : bk;
    LRESULT itemRes = CDRF_DODEFAULT;
    if (global & CDRF_NOTIFYITEMDRAW) itemRes = CustomDraw(h, &cd.nmcd, CDDS_ITEMPREPAINT);
    if (!(itemRes & CDRF_SKIPDEFAULT)) {
      int midY = g.y + rh / 2;
      bool rootLines = st & TVS_LINESATROOT;
      if ((st & TVS_HASLINES) && (n->parent != &s->root || rootLines)) {
        int cx = g.buttonX + s->indent / 2;
        // vertical line from the row above, and on down when a sibling follows
        bool last = n->parent->kids.back() == n;
        DottedLine(dc, cx, g.y, cx, last ? midY : g.y + rh - 1, lineColor);
        DottedLine(dc, cx, midY, g.buttonX + s->indent - 2, midY, lineColor);
        // ancestors' continuing lines
        int x = cx - s->indent;
        for (Node* p = n->parent; p && p->parent && x >= 0; p = p->parent, x -= s->indent)
          if (p->parent->kids.back() != p) DottedLine(dc, x, g.y, x, g.y + rh - 1, lineColor);
      }
      if ((st & TVS_HASBUTTONS) && HasKids(n) && (n->parent != &s->root || rootLines)) {
        int cx = g.buttonX + s->indent / 2;
        RECT b{cx - 4, midY - 4, cx + 5, midY + 5};
        Fill(dc, b, bk);
        FrameRect(dc, &b, GetSysColorBrush(COLOR_GRAYTEXT));
        HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_WINDOWTEXT));
        HGDIOBJ op = SelectObject(dc, pen);
        MoveToEx(dc, cx - 2, midY, nullptr);
        LineTo(dc, cx + 3, midY);
        if (!(n->state & TVIS_EXPANDED)) {
          MoveToEx(dc, cx, midY - 2, nullptr);
          LineTo(dc, cx, midY + 3);
        }
        SelectObject(dc, op);
        DeleteObject(pen);
      }
      int ix, iy;
      if (s->stateImages && (n->state & TVIS_STATEIMAGEMASK) && ImageList_GetIconSize(s->stateImages, &ix, &iy))
        ImageList_Draw(s->stateImages, (int)((n->state & TVIS_STATEIMAGEMASK) >> 12), dc, g.iconX - ix, midY - iy / 2,
                       ILD_TRANSPARENT);
      if (s->images && ImageList_GetIconSize(s->images, &ix, &iy)) {
        int img = n == s->sel ? n->selImage : n->image;
        if (img >= 0) ImageList_Draw(s->images, img, dc, g.iconX, midY - iy / 2, ILD_TRANSPARENT);
      }
      RECT label{g.labelX, g.y, g.labelX + g.labelW, g.y + rh};
      if (st & TVS_FULLROWSELECT) label.right = cr.right;
      if (sel || drop || cd.clrTextBk != bk) Fill(dc, label, cd.clrTextBk);
      if (n != s->editing) {
        RECT tr{label.left + 2, label.top, label.right, label.bottom};
        Text(dc, NodeText(h, n), tr, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX, cd.clrText);
      }
      if (n == s->sel && s->hasFocus) DrawFocusRect(dc, &label);
    }
    if (itemRes & CDRF_NOTIFYPOSTPAINT) CustomDraw(h, &cd.nmcd, CDDS_ITEMPOSTPAINT);
  }
  SelectObject(dc, of);
  if (global & CDRF_NOTIFYPOSTPAINT) {
    cd.nmcd.rc = cr;
    CustomDraw(h, &cd.nmcd, CDDS_POSTPAINT);
  }
}

// ---- label editing ----
void EndEdit(HWND tree, const char* text) {
  Tree* s = State<Tree>(tree);
  if (!s || !s->editing) return;
  Node* n = s->editing;
  s->editing = nullptr;
  s->edit = nullptr;
  if (!Find(s, H(n))) return;
  NMTVDISPINFOA di{};
  FillTvItem(n, di.item);
  di.item.mask = TVIF_HANDLE | TVIF_PARAM | TVIF_TEXT;
  std::string copy = text ? text : "";
  di.item.pszText = text ? &copy[0] : nullptr;
  di.item.cchTextMax = text ? (int)copy.size() + 1 : 0;
  LRESULT keep = Notify(tree, TVN_ENDLABELEDITA, &di.hdr);
  if (text && keep && Find(s, H(n))) n->text = copy;
  Dirty(tree, s);
}

HWND EditLabel(HWND h, Tree* s, Node* n) {
  if (!n) return nullptr;
  if (s->edit) SendMessageA(s->edit, WM_KEYDOWN, VK_RETURN, 0);
  NMTVDISPINFOA di{};
  FillTvItem(n, di.item);
  di.item.mask |= TVIF_TEXT;
  std::string t = NodeText(h, n);
  di.item.pszText = &t[0];
  if (Notify(h, TVN_BEGINLABELEDITA, &di.hdr)) return nullptr;
  EnsureVisible(h, s, n);
  int row = RowOf(s, n);
  if (row < 0) return nullptr;
  RowGeom g = Geom(h, s, n, row);
  RECT cr;
  GetClientRect(h, &cr);
  RECT r{g.labelX, g.y, std::min<LONG>(cr.right, g.labelX + std::max(g.labelW + 40, 80)), g.y + RowHeight(h, s)};
  s->editing = n;
  s->edit = BeginLabelEdit(h, r, NodeText(h, n), ControlFont(s->font), EndEdit);
  return s->edit;
}

Node* Next(Tree* s, Node* n, UINT code) {
  switch (code) {
    case TVGN_ROOT:
      return s->root.kids.empty() ? nullptr : s->root.kids.front();
    case TVGN_CARET:
      return s->sel;
    case TVGN_DROPHILITE:
      return s->drop;
    case TVGN_FIRSTVISIBLE: {
      auto v = Visible(s);
      return s->top < (int)v.size() ? v[s->top] : nullptr;
    }
    case TVGN_LASTVISIBLE: {
      auto v = Visible(s);
      return v.empty() ? nullptr : v.back();
    }
  }
  if (!n) return nullptr;
  switch (code) {
    case TVGN_NEXT:
    case TVGN_PREVIOUS: {
      auto& k = n->parent->kids;
      auto it = std::find(k.begin(), k.end(), n);
      if (code == TVGN_NEXT) return (it + 1 == k.end()) ? nullptr : *(it + 1);
      return it == k.begin() ? nullptr : *(it - 1);
    }
    case TVGN_PARENT:
      return n->parent == &s->root ? nullptr : n->parent;
    case TVGN_CHILD:
      return n->kids.empty() ? nullptr : n->kids.front();
    case TVGN_NEXTVISIBLE:
    case TVGN_PREVIOUSVISIBLE: {
      auto v = Visible(s);
      auto it = std::find(v.begin(), v.end(), n);
      if (it == v.end()) return nullptr;
      if (code == TVGN_NEXTVISIBLE) return it + 1 == v.end() ? nullptr : *(it + 1);
      return it == v.begin() ? nullptr : *(it - 1);
    }
  }
  return nullptr;
}

LRESULT CALLBACK TreeProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  LRESULT r;
  // The last tree this thread served and its state: runs of messages to one
  // tree (a list filled item by item) look the state up once. Forgotten when
  // that tree's state goes.
  thread_local HWND lastTree = nullptr;
  thread_local Tree* lastState = nullptr;
  if (m == WM_NCDESTROY && h == lastTree) lastTree = nullptr, lastState = nullptr;
  // The tree's own messages (TVM_*) are none of the standard ones: they skip
  // that step.
  if (m < TV_FIRST && StandardMessage<Tree>(h, m, wp, lp, PaintTree, &r)) return r;
  Tree* s;
  if (m >= TV_FIRST && h == lastTree) {
    s = lastState;
  } else {
    s = State<Tree>(h);
    if (s && m != WM_NCDESTROY) lastTree = h, lastState = s;
  }
  if (!s) return DefWindowProcA(h, m, wp, lp);
  switch (m) {
    case WM_DESTROY:
      if (s->edit) {
        s->editing = nullptr;
        s->edit = nullptr;
      }
      DeleteNode(h, s, &s->root, NoticeTarget(h));
      break;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETREDRAW:
      s->redrawOff = !wp;
      if (wp && s->scrollPending) {
        s->scrollPending = false;
        UpdateScroll(h, s);
      }
      if (wp && s->invalidPending) {
        s->invalidPending = false;
        InvalidateRect(h, nullptr, TRUE);
      }
      break;
    case WM_SETFOCUS:
      s->hasFocus = true;
      Dirty(h, s);
      Notify(h, NM_SETFOCUS, nullptr);
      return 0;
    case WM_KILLFOCUS:
      s->hasFocus = false;
      Dirty(h, s);
      Notify(h, NM_KILLFOCUS, nullptr);
      return 0;
    case WM_SIZE:
      ClampTop(h, s);
      Dirty(h, s);
      break;
    case WM_VSCROLL: {
      int per = PerPage(h, s);
      switch (LOWORD(wp)) {
        case 0: s->top -= 1; break;
        case 1: s->top += 1; break;
        case 2: s->top -= per; break;
        case 3: s->top += per; break;
        case 4: case 5: s->top = (short)HIWORD(wp); break;
        case 6: s->top = 0; break;
        case 7: s->top = 1 << 20; break;
      }
      ClampTop(h, s);
      Dirty(h, s);
      return 0;
    }
    case WM_MOUSEWHEEL:
      s->top -= (short)HIWORD(wp) / 120 * 3;
      ClampTop(h, s);
      Dirty(h, s);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN: {
      if (s->edit) SendMessageA(s->edit, WM_KEYDOWN, VK_RETURN, 0);
      SetFocus(h);
      TVHITTESTINFO hi{};
      hi.pt = POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      Node* n = HitTest(h, s, &hi);
      if (m == WM_LBUTTONDOWN && n && (hi.flags & TVHT_ONITEMBUTTON)) {
        Expand(h, s, n, TVE_TOGGLE);
        return 0;
      }
      bool onItem = n && ((hi.flags & TVHT_ONITEM) || ((Style(h) & TVS_FULLROWSELECT) && (hi.flags & (TVHT_ONITEMRIGHT | TVHT_ONITEMINDENT))));
      if (m == WM_LBUTTONDOWN && onItem) Select(h, s, n, TVC_BYMOUSE);
      if (m == WM_LBUTTONDOWN) s->lDown = true;
      else s->rDown = true;
      s->dragSent = false;
      s->downPt = hi.pt;
      s->downNode = onItem ? n : nullptr;
      SetCapture(h);
      return 0;
    }
    case WM_MOUSEMOVE:
      if ((s->lDown || s->rDown) && !s->dragSent && s->downNode && Find(s, H(s->downNode))) {
        POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
        if (abs(pt.x - s->downPt.x) > GetSystemMetrics(SM_CXDRAG) ||
            abs(pt.y - s->downPt.y) > GetSystemMetrics(SM_CXDRAG)) {
          s->dragSent = true;
          bool left = s->lDown;
          s->lDown = s->rDown = false;
          ReleaseCapture();
          if (!(Style(h) & TVS_DISABLEDRAGDROP)) {
            NMTREEVIEWA nm{};
            nm.action = 0;
            FillTvItem(s->downNode, nm.itemNew);
            nm.ptDrag = s->downPt;
            Notify(h, left ? TVN_BEGINDRAGA : TVN_BEGINRDRAGA, &nm.hdr);
          }
        }
      }
      return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP: {
      bool was = m == WM_LBUTTONUP ? s->lDown : s->rDown;
      s->lDown = s->rDown = false;
      if (GetCapture() == h) ReleaseCapture();
      if (!was || s->dragSent) return 0;
      if (m == WM_LBUTTONUP) {
        Notify(h, NM_CLICK, nullptr);
      } else {
        Node* old = s->drop;
        if (s->downNode) {
          s->drop = s->downNode;
          Dirty(h, s);
        }
        LRESULT handled = Notify(h, NM_RCLICK, nullptr);
        if (Find(s, H(old)) || !old) s->drop = old;
        Dirty(h, s);
        if (!handled) {
          POINT sp{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
          ClientToScreen(h, &sp);
          SendMessageA(GetParent(h), WM_CONTEXTMENU, (WPARAM)h, MAKELPARAM(sp.x, sp.y));
        }
      }
      return 0;
    }
    case WM_LBUTTONDBLCLK: {
      TVHITTESTINFO hi{};
      hi.pt = POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      Node* n = HitTest(h, s, &hi);
      if (Notify(h, NM_DBLCLK, nullptr)) return 0;
      if (n && Find(s, H(n)) && (hi.flags & (TVHT_ONITEM | TVHT_ONITEMBUTTON))) Expand(h, s, n, TVE_TOGGLE);
      return 0;
    }
    case WM_RBUTTONDBLCLK:
      Notify(h, NM_RDBLCLK, nullptr);
      return 0;
    case WM_CAPTURECHANGED:
      if ((HWND)lp != h) s->lDown = s->rDown = false;
      return 0;
    case WM_KEYDOWN: {
      NMTVKEYDOWN kd{};
      kd.wVKey = (WORD)wp;
      Notify(h, TVN_KEYDOWN, &kd.hdr);
      auto v = Visible(s);
      if (v.empty()) return 0;
      Node* cur = s->sel ? s->sel : v.front();
      int row = std::max(0, RowOf(s, cur));
      Node* to = nullptr;
      switch (wp) {
        case VK_UP: to = row > 0 ? v[row - 1] : cur; break;
        case VK_DOWN: to = s->sel ? (row + 1 < (int)v.size() ? v[row + 1] : cur) : v.front(); break;
        case VK_HOME: to = v.front(); break;
        case VK_END: to = v.back(); break;
        case VK_PRIOR: to = v[std::max(0, row - PerPage(h, s) + 1)]; break;
        case VK_NEXT: to = v[std::min((int)v.size() - 1, row + PerPage(h, s) - 1)]; break;
        case VK_LEFT:
          if (cur->state & TVIS_EXPANDED) Expand(h, s, cur, TVE_COLLAPSE);
          else if (cur->parent != &s->root) to = cur->parent;
          break;
        case VK_RIGHT:
          if (HasKids(cur) && !(cur->state & TVIS_EXPANDED)) Expand(h, s, cur, TVE_EXPAND);
          else if (!cur->kids.empty()) to = cur->kids.front();
          break;
        case VK_ADD: Expand(h, s, cur, TVE_EXPAND); break;
        case VK_SUBTRACT: Expand(h, s, cur, TVE_COLLAPSE); break;
        case VK_RETURN: Notify(h, NM_RETURN, nullptr); break;
        case VK_F2:
          if (Style(h) & TVS_EDITLABELS) EditLabel(h, s, cur);
          break;
      }
      if (to) Select(h, s, to, TVC_BYKEYBOARD);
      return 0;
    }

    // ---- messages ----
    case TVM_INSERTITEMA: {
      Node* n = Insert(h, s, (const TVINSERTSTRUCTA*)lp);
      if (n && Shown(n)) UpdateScroll(h, s);
      return (LRESULT)H(n);
    }
    case TVM_DELETEITEM: {
      HTREEITEM hi = (HTREEITEM)lp;
      if (hi == TVI_ROOT || hi == nullptr) {
        DeleteNode(h, s, &s->root, NoticeTarget(h));
        s->top = 0;
      } else {
        Node* n = Find(s, hi);
        if (!n) return FALSE;
        if (s->editing == n && s->edit) {
          s->editing = nullptr;
          DestroyWindow(s->edit);
          s->edit = nullptr;
        }
        const bool shown = Shown(n);
        DeleteNode(h, s, n, NoticeTarget(h));
        if (!shown) {
          Dirty(h, s);
          return TRUE;
        }
      }
      ClampTop(h, s);
      Dirty(h, s);
      return TRUE;
    }
    case TVM_EXPAND: {
      Node* n = Find(s, (HTREEITEM)lp);
      if (!n) return FALSE;
      return Expand(h, s, n, (UINT)wp, false) ? TRUE : FALSE;
    }
    case TVM_GETITEMRECT: {
      RECT* r = (RECT*)lp;
      if (!r) return FALSE;
      HTREEITEM asked;  // the caller puts the item at the rectangle's start
      memcpy(&asked, r, sizeof asked);
      Node* n = Find(s, asked);
      if (!n) return FALSE;
      int row = RowOf(s, n);
      if (row < 0) return FALSE;
      RowGeom g = Geom(h, s, n, row);
      RECT cr;
      GetClientRect(h, &cr);
      int rh = RowHeight(h, s);
      *r = wp ? RECT{g.labelX, g.y, g.labelX + g.labelW, g.y + rh} : RECT{0, g.y, cr.right, g.y + rh};
      return TRUE;
    }
    case TVM_GETCOUNT:
      return (LRESULT)s->nodes.Count();
    case TVM_GETINDENT:
      return s->indent;
    case TVM_SETINDENT:
      s->indent = std::max(8, (int)wp);
      Dirty(h, s);
      return 0;
    case TVM_GETIMAGELIST:
      return wp == TVSIL_STATE ? (LRESULT)s->stateImages : wp == TVSIL_NORMAL ? (LRESULT)s->images : 0;
    case TVM_SETIMAGELIST: {
      HIMAGELIST& slot = wp == TVSIL_STATE ? s->stateImages : s->images;
      if (wp != TVSIL_STATE && wp != TVSIL_NORMAL) return 0;
      HIMAGELIST old = slot;
      slot = (HIMAGELIST)lp;
      Dirty(h, s);
      return (LRESULT)old;
    }
    case TVM_GETNEXTITEM: {
      Node* n = Find(s, (HTREEITEM)lp);
      if (!n && lp && wp != TVGN_ROOT && wp != TVGN_CARET && wp != TVGN_DROPHILITE && wp != TVGN_FIRSTVISIBLE &&
          wp != TVGN_LASTVISIBLE)
        return 0;
      return (LRESULT)H(Next(s, n, (UINT)wp));
    }
    case TVM_SELECTITEM: {
      Node* n = lp ? Find(s, (HTREEITEM)lp) : nullptr;
      if (lp && !n) return FALSE;
      switch (wp & 0xFF) {
        case TVGN_CARET:
          return Select(h, s, n, TVC_UNKNOWN) ? TRUE : FALSE;
        case TVGN_DROPHILITE:
          s->drop = n;
          Dirty(h, s);
          return TRUE;
        case TVGN_FIRSTVISIBLE: {
          if (!n) return FALSE;
          EnsureVisible(h, s, n);
          s->top = RowOf(s, n);
          ClampTop(h, s);
          Dirty(h, s);
          return TRUE;
        }
      }
      return FALSE;
    }
    case TVM_GETITEMA:
      return GetItem(h, s, (TVITEMA*)lp);
    case TVM_SETITEMA:
      return SetItem(h, s, (const TVITEMA*)lp);
    case TVM_GETITEMSTATE: {
      Node* n = Find(s, (HTREEITEM)wp);
      return n ? (n->state & (UINT)lp) : 0;
    }
    case TVM_EDITLABELA:
      return (LRESULT)EditLabel(h, s, Find(s, (HTREEITEM)lp));
    case TVM_GETEDITCONTROL:
      return (LRESULT)s->edit;
    case TVM_ENDEDITLABELNOW:
      if (!s->edit) return FALSE;
      SendMessageA(s->edit, WM_KEYDOWN, wp ? VK_ESCAPE : VK_RETURN, 0);
      return TRUE;
    case TVM_GETVISIBLECOUNT:
      return PerPage(h, s);
    case TVM_HITTEST: {
      TVHITTESTINFO* hi = (TVHITTESTINFO*)lp;
      if (!hi) return 0;
      return (LRESULT)H(HitTest(h, s, hi));
    }
    case TVM_CREATEDRAGIMAGE: {
      Node* n = Find(s, (HTREEITEM)lp);
      if (!n) return 0;
      int row = RowOf(s, n);
      RowGeom g = row >= 0 ? Geom(h, s, n, row) : RowGeom{};
      int rh = RowHeight(h, s);
      int ix = 0, iy = 0;
      if (s->images) ImageList_GetIconSize(s->images, &ix, &iy);
      int w = (ix ? ix + 3 : 0) + g.labelW, ht = rh;
      HIMAGELIST il = ImageList_Create(std::max(1, w), ht, ILC_COLOR32 | ILC_MASK, 1, 1);
      HDC screen = GetDC(h);
      HDC mem = CreateCompatibleDC(screen);
      HBITMAP bmp = CreateCompatibleBitmap(screen, std::max(1, w), ht);
      HGDIOBJ ob = SelectObject(mem, bmp);
      RECT all{0, 0, w, ht};
      Fill(mem, all, RGB(255, 0, 255));
      if (s->images && n->image >= 0) ImageList_Draw(s->images, n->image, mem, 0, (ht - iy) / 2, ILD_TRANSPARENT);
      RECT lr{ix ? ix + 3 : 0, 0, w, ht};
      Fill(mem, lr, GetSysColor(COLOR_WINDOW));
      HGDIOBJ of = SelectObject(mem, ControlFont(s->font));
      lr.left += 2;
      Text(mem, NodeText(h, n), lr, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX, GetSysColor(COLOR_WINDOWTEXT));
      SelectObject(mem, of);
      SelectObject(mem, ob);
      ImageList_AddMasked(il, bmp, RGB(255, 0, 255));
      DeleteObject(bmp);
      DeleteDC(mem);
      ReleaseDC(h, screen);
      return (LRESULT)il;
    }
    case TVM_SORTCHILDREN:
    case TVM_SORTCHILDRENCB: {
      Node* parent;
      PFNTVCOMPARE fn = nullptr;
      LPARAM data = 0;
      if (m == TVM_SORTCHILDRENCB) {
        const TVSORTCB* cb = (const TVSORTCB*)lp;
        if (!cb || !cb->lpfnCompare) return FALSE;
        parent = (cb->hParent == TVI_ROOT || !cb->hParent) ? &s->root : Find(s, cb->hParent);
        fn = cb->lpfnCompare;
        data = cb->lParam;
      } else {
        parent = ((HTREEITEM)lp == TVI_ROOT || !lp) ? &s->root : Find(s, (HTREEITEM)lp);
      }
      if (!parent) return FALSE;
      std::vector<std::string> texts;
      if (!fn)
        for (Node* k : parent->kids) texts.push_back(NodeText(h, k));
      std::vector<size_t> idx(parent->kids.size());
      for (size_t i = 0; i < idx.size(); ++i) idx[i] = i;
      std::vector<Node*> kids = parent->kids;
      std::stable_sort(idx.begin(), idx.end(), [&](size_t a, size_t b) {
        if (fn) return fn(kids[a]->lParam, kids[b]->lParam, data) < 0;
        return lstrcmpiA(texts[a].c_str(), texts[b].c_str()) < 0;
      });
      for (size_t i = 0; i < idx.size(); ++i) parent->kids[i] = kids[idx[i]];
      Dirty(h, s);
      return TRUE;
    }
    case TVM_ENSUREVISIBLE: {
      Node* n = Find(s, (HTREEITEM)lp);
      if (!n) return FALSE;
      EnsureVisible(h, s, n);
      return TRUE;
    }
    case TVM_SETITEMHEIGHT: {
      int old = RowHeight(h, s);
      s->itemHeight = (int)(short)wp == -1 ? 0 : std::max(1, (int)(short)wp);
      ClampTop(h, s);
      Dirty(h, s);
      return old;
    }
    case TVM_GETITEMHEIGHT:
      return RowHeight(h, s);
    case TVM_SETBKCOLOR: {
      COLORREF old = s->bk;
      s->bk = (COLORREF)lp;
      Dirty(h, s);
      return (LRESULT)(LONG)old;
    }
    case TVM_GETBKCOLOR:
      return (LRESULT)(LONG)s->bk;
    case TVM_SETTEXTCOLOR: {
      COLORREF old = s->text;
      s->text = (COLORREF)lp;
      Dirty(h, s);
      return (LRESULT)(LONG)old;
    }
    case TVM_GETTEXTCOLOR:
      return (LRESULT)(LONG)s->text;
  }
  return DefWindowProcA(h, m, wp, lp);
}

}  // namespace

namespace velctl {
void RegisterTreeView() { RegisterControlClass(WC_TREEVIEWA, TreeProc, CS_DBLCLKS); }
}  // namespace velctl

// The "Edit" class: single- and multi-line edits with selection, caret,
// scrolling, single-level undo, the clipboard, password masking, read-only,
// number-only and case-converting styles, the text limit, the EM_ messages
// and EN_ notifications. Text is UTF-8: positions are byte offsets that
// never split a character, and WM_CHAR bytes of a multi-byte character are
// gathered until it is whole (as a DBCS edit gathers lead and trail bytes).
//
// A password edit never hands its text to the clipboard (copy and cut do
// nothing) and keeps it out of the window's stored title, so that neither a
// cross-thread GetWindowText nor a dump of the window table shows it.
#include <algorithm>
#include <cstring>

#include "clipboard_internal.h"
#include "controls_internal.h"
#include "user_internal.h"

namespace veluser {

namespace {

constexpr UINT kDefaultLimit = 0x7FFF;
constexpr UINT kMaxLimit = 0x7FFFFFFE;

struct Line {
  size_t start, end, next;  // end excludes the line break; next is the next line's start
};

struct Edit {
  std::string text;
  size_t anchor = 0, caret = 0;
  UINT limit = kDefaultLimit;
  char pw = '*';
  bool modified = false, focus = false, captured = false;
  std::string undo;
  size_t undo_anchor = 0, undo_caret = 0;
  bool can_undo = false, typing = false;
  int xoff = 0;     // horizontal scroll in pixels
  size_t top = 0;   // first visible line
  std::vector<Line> lines;
  bool dirty = true;
  int lmargin = 1, rmargin = 1;
  RECT fmt{};
  bool fmt_set = false;
  std::string pending;  // bytes of a character still coming
  int line_h = 16;
  bool vscroll = false;  // created with WS_VSCROLL
  int bar_max = -1, bar_page = -1, bar_pos = -1;  // what the scroll bar shows
  bool in_dialog = false;  // the dialog manager has asked for its codes
};

Edit* Get(HWND h) { return (Edit*)GetWindowLongPtrA(h, 0); }
DWORD Style(HWND h) { return (DWORD)GetWindowLongA(h, GWL_STYLE); }
bool Multi(HWND h) { return Style(h) & ES_MULTILINE; }
bool Masked(HWND h, const Edit* e) { return !Multi(h) && (Style(h) & ES_PASSWORD) && e->pw; }

// What is drawn: the text, or one mask character per character.
std::string View(HWND h, const Edit* e) {
  if (!Masked(h, e)) return e->text;
  size_t n = 0;
  for (size_t i = 0; i < e->text.size(); i = TextNext(e->text, i)) ++n;
  return std::string(n, e->pw);
}
size_t ToView(HWND h, const Edit* e, size_t pos) {
  if (!Masked(h, e)) return pos;
  size_t n = 0;
  for (size_t i = 0; i < pos && i < e->text.size(); i = TextNext(e->text, i)) ++n;
  return n;
}
size_t FromView(HWND h, const Edit* e, size_t v) {
  if (!Masked(h, e)) return v;
  size_t i = 0;
  while (v-- > 0 && i < e->text.size()) i = TextNext(e->text, i);
  return i;
}

struct Dc {
  HDC dc;
  HGDIOBJ old;
  explicit Dc(HWND h) : dc(CreateCompatibleDC(nullptr)), old(SelectObject(dc, ControlFont(h))) {}
  ~Dc() {
    SelectObject(dc, old);
    DeleteDC(dc);
  }
};

// x of every character boundary of s[a, b) from 0; xs[i] belongs to byte a + i (boundaries only).
void Boundaries(HDC dc, const std::string& s, size_t a, size_t b, std::vector<std::pair<size_t, int>>& out) {
  out.clear();
  out.emplace_back(a, 0);
  if (b <= a) return;
  std::vector<int> dx(b - a + 1);
  SIZE sz{};
  GetTextExtentExPoint(dc, s.data() + a, (int)(b - a), 0, nullptr, dx.data(), &sz);
  size_t k = 0;
  for (size_t i = TextNext(s, a); i <= b; i = TextNext(s, i)) {
    out.emplace_back(i, dx[k++]);
    if (i == b || i >= s.size()) break;
  }
}

int Width(HDC dc, const std::string& s, size_t a, size_t b) {
  if (b <= a) return 0;
  SIZE sz{};
  GetTextExtentPoint32(dc, s.data() + a, (int)(b - a), &sz);
  return sz.cx;
}

RECT FormatRect(HWND h, Edit* e) {
  if (e->fmt_set) return e->fmt;
  RECT rc;
  GetClientRect(h, &rc);
  rc.left += e->lmargin;
  rc.right -= e->rmargin;
  if (Multi(h)) rc.top += 1;
  else {
    int top = ((rc.bottom - rc.top) - e->line_h) / 2;
    rc.top += std::max(0, std::min(top, 1));
  }
  if (rc.right < rc.left) rc.right = rc.left;
  return rc;
}

bool Wraps(HWND h) {
  DWORD s = Style(h);
  return (s & ES_MULTILINE) && !(s & ES_AUTOHSCROLL) && !(s & WS_HSCROLL);
}

void Layout(HWND h, Edit* e) {
  if (!e->dirty) return;
  e->dirty = false;
  e->lines.clear();
  const std::string& t = e->text;
  if (!Multi(h)) {
    e->lines.push_back(Line{0, t.size(), t.size()});
    return;
  }
  bool wrap = Wraps(h);
  RECT fr = FormatRect(h, e);
  int width = std::max(1, (int)(fr.right - fr.left));
  Dc dc(h);
  size_t p = 0;
  std::vector<std::pair<size_t, int>> xs;
  for (;;) {
    size_t nl = t.find('\n', p);
    size_t para_end = nl == std::string::npos ? t.size() : nl;
    if (para_end > p && t[para_end - 1] == '\r') --para_end;
    size_t next_para = nl == std::string::npos ? t.size() : nl + 1;
    size_t s = p;
    if (wrap && Width(dc.dc, t, s, para_end) > width) {
      Boundaries(dc.dc, t, s, para_end, xs);
      size_t i = 0;
      while (s < para_end) {
        // Characters that fit from s, then back to the last space.
        int base = xs[i].second;
        size_t j = i;
        while (j + 1 < xs.size() && xs[j + 1].second - base <= width) ++j;
        if (j == i) j = i + 1;  // at least one character per line
        size_t brk = xs[j].first;
        if (brk < para_end) {
          size_t k = j;
          while (k > i && t[xs[k].first - 1] != ' ') --k;
          if (k > i) j = k, brk = xs[k].first;
        }
        e->lines.push_back(Line{s, brk, brk});
        s = brk;
        i = j;
        if (j + 1 >= xs.size() && s >= para_end) break;
      }
      if (s >= para_end) e->lines.back().next = next_para;
      if (!e->lines.empty() && e->lines.back().end == para_end) e->lines.back().next = next_para;
    } else {
      e->lines.push_back(Line{s, para_end, next_para});
    }
    if (nl == std::string::npos) break;
    p = next_para;
  }
  if (e->lines.empty()) e->lines.push_back(Line{0, 0, 0});
}

size_t LineOf(HWND h, Edit* e, size_t pos) {
  Layout(h, e);
  size_t lo = 0, hi = e->lines.size() - 1;
  while (lo < hi) {
    size_t mid = (lo + hi + 1) / 2;
    if (e->lines[mid].start <= pos) lo = mid;
    else hi = mid - 1;
  }
  // A position at a soft break belongs to the next line, unless it ends the text.
  return lo;
}

int VisibleLines(HWND h, Edit* e) {
  RECT fr = FormatRect(h, e);
  return std::max(1, (int)(fr.bottom - fr.top) / e->line_h);
}

int LineX(HWND h, Edit* e, HDC dc, size_t line) {
  // Horizontal start of a line's text inside the format rectangle.
  if (Multi(h)) return 0;
  DWORD s = Style(h) & 3;
  if (s == ES_LEFT) return 0;
  RECT fr = FormatRect(h, e);
  std::string v = View(h, e);
  int w = Width(dc, v, 0, v.size());
  int room = (fr.right - fr.left) - w;
  if (room <= 0) return 0;
  (void)line;
  return s == ES_RIGHT ? room : room / 2;
}

POINT PosToPoint(HWND h, Edit* e, size_t pos) {
  Layout(h, e);
  Dc dc(h);
  RECT fr = FormatRect(h, e);
  size_t l = LineOf(h, e, pos);
  const Line& ln = e->lines[l];
  std::string v = View(h, e);
  size_t a = ToView(h, e, ln.start), b = ToView(h, e, std::min(pos, ln.end));
  int x = fr.left + LineX(h, e, dc.dc, l) + Width(dc.dc, v, a, b) - e->xoff;
  int y = fr.top + ((int)l - (int)e->top) * e->line_h;
  return POINT{x, y};
}

size_t PointToPos(HWND h, Edit* e, int x, int y) {
  Layout(h, e);
  RECT fr = FormatRect(h, e);
  long l = (long)e->top + (y - fr.top) / e->line_h;
  if (y < fr.top) l = (long)e->top - 1;
  l = std::clamp(l, 0L, (long)e->lines.size() - 1);
  const Line& ln = e->lines[l];
  Dc dc(h);
  std::string v = View(h, e);
  size_t a = ToView(h, e, ln.start), b = ToView(h, e, ln.end);
  std::vector<std::pair<size_t, int>> xs;
  Boundaries(dc.dc, v, a, b, xs);
  int want = x - fr.left - LineX(h, e, dc.dc, l) + e->xoff;
  size_t best = a;
  for (size_t i = 0; i < xs.size(); ++i) {
    int mid = i + 1 < xs.size() ? (xs[i].second + xs[i + 1].second) / 2 : INT32_MAX;
    best = xs[i].first;
    if (want < mid) break;
  }
  return FromView(h, e, best);
}

void UpdateCaret(HWND h, Edit* e) {
  if (!e->focus) return;
  POINT p = PosToPoint(h, e, e->caret);
  SetCaretPos(p.x, p.y);
}

// The vertical scroll bar of a multi-line edit follows its lines.
void SyncScrollBar(HWND h, Edit* e) {
  if (!e->vscroll || !Multi(h)) return;
  Layout(h, e);
  // Always shown, disabled when all lines fit, as an edit's bar is.
  SCROLLINFO si{sizeof(si), SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL, 0,
                std::max(0, (int)e->lines.size() - 1), (UINT)VisibleLines(h, e), (int)e->top, 0};
  if (si.nMax == e->bar_max && (int)si.nPage == e->bar_page && si.nPos == e->bar_pos) return;  // nothing moved
  e->bar_max = si.nMax, e->bar_page = (int)si.nPage, e->bar_pos = si.nPos;
  SetScrollInfo(h, SB_VERT, &si, TRUE);
}

// Shows lines from `top` on (kept within the text).
void SetTop(HWND h, Edit* e, long top) {
  Layout(h, e);
  long last = std::max(0L, (long)e->lines.size() - VisibleLines(h, e));
  top = std::clamp(top, 0L, std::max(last, 0L));
  if ((size_t)top == e->top) return;
  e->top = (size_t)top;
  InvalidateRect(h, nullptr, TRUE);
  UpdateCaret(h, e);
  SyncScrollBar(h, e);
  Notify(h, EN_VSCROLL);
}

void ScrollCaret(HWND h, Edit* e) {
  Layout(h, e);
  RECT fr = FormatRect(h, e);
  int width = fr.right - fr.left;
  bool moved = false;
  if (Multi(h)) {
    size_t l = LineOf(h, e, e->caret);
    size_t vis = (size_t)VisibleLines(h, e);
    if (l < e->top) e->top = l, moved = true;
    else if (l >= e->top + vis) e->top = l - vis + 1, moved = true;
  }
  if (!Wraps(h)) {
    POINT p = PosToPoint(h, e, e->caret);
    int x = p.x - fr.left;
    if (x < 0) {
      e->xoff = std::max(0, e->xoff + x - width / 3);
      moved = true;
    } else if (x >= width) {
      e->xoff += x - width + 1 + width / 3;
      moved = true;
    }
  }
  if (moved) InvalidateRect(h, nullptr, TRUE);
  UpdateCaret(h, e);
  SyncScrollBar(h, e);
}

// The edit was resized: a multi-line edit scrolls back what no longer needs
// scrolling, so that lines and text that fit now are shown from their start,
// as Windows' edit does. A box that grows after a paste scrolled its text out
// of view thus shows it whole again.
void FitScroll(HWND h, Edit* e) {
  if (!Multi(h)) return;
  Layout(h, e);
  size_t vis = (size_t)VisibleLines(h, e);
  e->top = std::min(e->top, e->lines.size() > vis ? e->lines.size() - vis : 0);
  if (e->xoff == 0) return;
  Dc dc(h);
  int widest = 0;
  for (const Line& ln : e->lines) widest = std::max(widest, Width(dc.dc, e->text, ln.start, ln.end));
  RECT fr = FormatRect(h, e);
  // One pixel more than the widest line: room for the caret after it.
  e->xoff = std::min(e->xoff, std::max(0, widest + 1 - (int)(fr.right - fr.left)));
}

// The text changed from byte `from` on: lines above it keep their place, so
// only the rest of the control is drawn again (unless it scrolled).
void Changed(HWND h, Edit* e, bool notify, size_t from = 0) {
  size_t old_lines = e->lines.size();  // the layout before the change
  e->dirty = true;
  if (!Masked(h, e) && !(Style(h) & ES_PASSWORD)) {
    // Keep the stored title in step, for GetWindowText from other threads.
    Guard g(UserLock());
    if (Window* w = W(h)) w->text = e->text;
  }
  size_t top = e->top;
  int xoff = e->xoff;
  ScrollCaret(h, e);
  RECT rc;
  GetClientRect(h, &rc);
  if (Multi(h) && from > 0 && top == e->top && xoff == e->xoff) {
    size_t l = LineOf(h, e, std::min(from, e->text.size()));
    if (l > 0) --l;  // a word may have moved back up to the line before
    RECT fr = FormatRect(h, e);
    if (l >= e->top) rc.top = fr.top + (int)(l - e->top) * e->line_h;
    // Below the last line (before or after the change) nothing changes.
    size_t last = std::max(old_lines, e->lines.size());
    if (last >= e->top) rc.bottom = std::min<LONG>(rc.bottom, fr.top + (LONG)(last - e->top) * e->line_h);
  }
  InvalidateRect(h, &rc, TRUE);
  if (notify) {
    Notify(h, EN_UPDATE);
    Notify(h, EN_CHANGE);
  }
}

void Snapshot(Edit* e) {
  e->undo = e->text;
  e->undo_anchor = e->anchor;
  e->undo_caret = e->caret;
  e->can_undo = true;
}

// Replaces the selection. user: typed or pasted (read-only, number and limit rules apply).
bool Replace(HWND h, Edit* e, std::string s, bool user, bool undoable, bool typing) {
  DWORD style = Style(h);
  if (user && (style & ES_READONLY)) return false;
  if (style & ES_UPPERCASE)
    for (auto& c : s) c = (char)toupper((unsigned char)c);
  if (style & ES_LOWERCASE)
    for (auto& c : s) c = (char)tolower((unsigned char)c);
  if (!(style & ES_MULTILINE)) {
    size_t cut = s.find_first_of("\r\n");
    if (cut != std::string::npos) s.resize(cut);
  }
  size_t a = std::min(e->anchor, e->caret), b = std::max(e->anchor, e->caret);
  size_t room = e->limit > e->text.size() - (b - a) ? e->limit - (e->text.size() - (b - a)) : 0;
  bool maxed = false;
  if (s.size() > room) {
    s.resize(TextFloor(s, room));
    maxed = true;
  }
  if (s.empty() && a == b) {
    if (maxed) Notify(h, EN_MAXTEXT);
    return false;
  }
  std::string before;
  if (!(style & ES_MULTILINE) && !(style & ES_AUTOHSCROLL)) before = e->text;
  if (undoable && !(typing && e->typing)) Snapshot(e);
  e->typing = typing;
  size_t old_anchor = e->anchor, old_caret = e->caret;
  e->text.replace(a, b - a, s);
  e->caret = e->anchor = a + s.size();
  if (!before.empty() || (!(style & ES_MULTILINE) && !(style & ES_AUTOHSCROLL))) {
    // Without ES_AUTOHSCROLL a single-line edit takes only what fits.
    Dc dc(h);
    RECT fr = FormatRect(h, e);
    std::string v = View(h, e);
    if (user && Width(dc.dc, v, 0, v.size()) > fr.right - fr.left) {
      e->text = before;
      e->anchor = old_anchor, e->caret = old_caret;
      Notify(h, EN_MAXTEXT);
      return false;
    }
  }
  e->modified = true;
  Changed(h, e, true, a);
  if (maxed) Notify(h, EN_MAXTEXT);
  return true;
}

void SetSel(HWND h, Edit* e, size_t anchor, size_t caret, bool scroll) {
  anchor = TextFloor(e->text, std::min(anchor, e->text.size()));
  caret = TextFloor(e->text, std::min(caret, e->text.size()));
  if (anchor == e->anchor && caret == e->caret) return;
  e->anchor = anchor, e->caret = caret;
  e->typing = false;
  InvalidateRect(h, nullptr, FALSE);
  if (scroll) ScrollCaret(h, e);
  else UpdateCaret(h, e);
}

bool IsWordChar(char c) { return c != ' ' && c != '\t' && c != '\r' && c != '\n'; }

size_t WordLeft(const std::string& t, size_t p) {
  while (p > 0 && !IsWordChar(t[p - 1])) --p;
  while (p > 0 && IsWordChar(t[p - 1])) --p;
  return p;
}
size_t WordRight(const std::string& t, size_t p) {
  while (p < t.size() && IsWordChar(t[p])) ++p;
  while (p < t.size() && !IsWordChar(t[p])) ++p;
  return p;
}

void Copy(HWND h, Edit* e) {
  if (Style(h) & ES_PASSWORD) return;  // a password never leaves the control
  size_t a = std::min(e->anchor, e->caret), b = std::max(e->anchor, e->caret);
  if (a == b) return;
  PutClipboardText(h, e->text.substr(a, b - a));
}

void KeyDown(HWND h, Edit* e, WPARAM vk) {
  bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
  Layout(h, e);
  size_t c = e->caret;
  auto move = [&](size_t to) { SetSel(h, e, shift ? e->anchor : to, to, true); };
  switch (vk) {
    case VK_LEFT:
      if (!shift && e->anchor != e->caret) move(std::min(e->anchor, e->caret));
      else move(ctrl ? WordLeft(e->text, c) : TextPrev(e->text, c));
      break;
    case VK_RIGHT:
      if (!shift && e->anchor != e->caret) move(std::max(e->anchor, e->caret));
      else move(ctrl ? WordRight(e->text, c) : TextNext(e->text, c));
      break;
    case VK_HOME: move(ctrl || !Multi(h) ? 0 : e->lines[LineOf(h, e, c)].start); break;
    case VK_END: move(ctrl || !Multi(h) ? e->text.size() : e->lines[LineOf(h, e, c)].end); break;
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT: {
      if (!Multi(h)) {
        if (vk == VK_UP) move(TextPrev(e->text, c));
        if (vk == VK_DOWN) move(TextNext(e->text, c));
        break;
      }
      long l = (long)LineOf(h, e, c);
      long step = (vk == VK_UP || vk == VK_DOWN) ? 1 : VisibleLines(h, e);
      long to = (vk == VK_UP || vk == VK_PRIOR) ? l - step : l + step;
      to = std::clamp(to, 0L, (long)e->lines.size() - 1);
      POINT p = PosToPoint(h, e, c);
      RECT fr = FormatRect(h, e);
      if (to < (long)e->top) e->top = (size_t)to, InvalidateRect(h, nullptr, TRUE);
      move(PointToPos(h, e, p.x, fr.top + (to - (long)e->top) * e->line_h));
      break;
    }
    case VK_DELETE:
      if (Style(h) & ES_READONLY) break;
      if (shift) {
        if (!(Style(h) & ES_PASSWORD)) {
          Copy(h, e);
          Replace(h, e, "", true, true, false);
        }
        break;
      }
      if (e->anchor == e->caret) e->anchor = TextNext(e->text, c);
      Replace(h, e, "", true, true, false);
      break;
    case VK_INSERT:
      if (ctrl) Copy(h, e);
      else if (shift) SendMessageA(h, WM_PASTE, 0, 0);
      break;
    case VK_TAB:
      // A multi-line edit takes every key from the dialog manager and gives
      // back what the dialog needs: Tab moves the focus, Escape closes.
      if (Multi(h) && e->in_dialog) SendMessageA(GetParent(h), WM_NEXTDLGCTL, shift, 0);
      break;
    case VK_ESCAPE:
      if (Multi(h) && e->in_dialog) PostMessageA(GetParent(h), WM_CLOSE, 0, 0);
      break;
    case VK_RETURN: {
      // Without ES_WANTRETURN Enter goes on to the dialog's default button.
      if (!Multi(h) || (Style(h) & ES_WANTRETURN) || !e->in_dialog || ctrl) break;
      HWND parent = GetParent(h);
      DWORD def = (DWORD)SendMessageA(parent, DM_GETDEFID, 0, 0);
      HWND b = HIWORD(def) == DC_HASDEFID ? GetDlgItem(parent, LOWORD(def)) : GetDlgItem(parent, IDOK);
      if (b) {
        SendMessageA(parent, WM_NEXTDLGCTL, (WPARAM)b, TRUE);
        PostMessageA(b, WM_KEYDOWN, VK_RETURN, 0);
      }
      break;
    }
  }
}

void Char(HWND h, Edit* e, WPARAM wp) {
  unsigned char ch = (unsigned char)wp;
  bool ctrl = GetKeyState(VK_CONTROL) < 0;
  // Gather the bytes of one code-page character (a double-byte lead and
  // trail, or a UTF-8 sequence), then insert it whole.
  bool utf8 = GetACP() == CP_UTF8;
  if (utf8 && (ch & 0xC0) != 0x80) e->pending.clear();  // a new character starts
  if (e->pending.empty() && utf8 && (ch & 0xC0) == 0x80) return;  // a stray continuation byte
  if (ch >= 0x80 || !e->pending.empty()) {
    e->pending += (char)ch;
    {
      unsigned char lead = (unsigned char)e->pending[0];
      size_t need = utf8 ? (lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1) : IsDBCSLeadByte(lead) ? 2 : 1;
      if (e->pending.size() < need) return;
    }
    std::string s;
    s.swap(e->pending);
    if (Style(h) & ES_NUMBER) return;
    Replace(h, e, s, true, true, true);
    return;
  }
  e->pending.clear();
  switch (ch) {
    case 1: SetSel(h, e, 0, e->text.size(), true); return;  // Ctrl+A
    case 3: Copy(h, e); return;                               // Ctrl+C
    case 22: SendMessageA(h, WM_PASTE, 0, 0); return;         // Ctrl+V
    case 24: SendMessageA(h, WM_CUT, 0, 0); return;           // Ctrl+X
    case 26: SendMessageA(h, EM_UNDO, 0, 0); return;          // Ctrl+Z
    case 8:
      if (Style(h) & ES_READONLY) return;
      if (e->anchor == e->caret) {
        if (e->caret == 0) return;
        e->anchor = ctrl ? WordLeft(e->text, e->caret) : TextPrev(e->text, e->caret);
      }
      Replace(h, e, "", true, true, true);
      return;
    case '\r':
      if (Multi(h) && (!e->in_dialog || (Style(h) & ES_WANTRETURN))) Replace(h, e, "\r\n", true, true, false);
      return;
    case '\t':
      if (Multi(h) && !e->in_dialog) Replace(h, e, "\t", true, true, true);
      return;
  }
  if (ch < 0x20) return;
  if ((Style(h) & ES_NUMBER) && (ch < '0' || ch > '9')) return;
  Replace(h, e, std::string(1, (char)ch), true, true, true);
}

void Paint(HWND h, HDC hdc, Edit* e, const RECT* dirty = nullptr) {
  Layout(h, e);
  DWORD style = Style(h);
  bool enabled = IsWindowEnabled(h);
  HGDIOBJ oldf = SelectObject(hdc, ControlFont(h));
  HBRUSH bg = ControlColor(h, hdc, (style & ES_READONLY) || !enabled ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT);
  COLORREF fg = enabled ? GetTextColor(hdc) : GetSysColor(COLOR_GRAYTEXT);
  RECT rc;
  GetClientRect(h, &rc);
  if (dirty) IntersectRect(&rc, &rc, dirty);
  FillRect(hdc, &rc, bg);
  RECT fr = FormatRect(h, e);
  IntersectClipRect(hdc, fr.left, fr.top, fr.right, rc.bottom);
  std::string v = View(h, e);
  size_t sa = ToView(h, e, std::min(e->anchor, e->caret)), sb = ToView(h, e, std::max(e->anchor, e->caret));
  bool show_sel = sa != sb && (e->focus || (style & ES_NOHIDESEL));
  SetBkMode(hdc, TRANSPARENT);
  size_t vis = (size_t)VisibleLines(h, e) + 1;
  for (size_t l = e->top; l < e->lines.size() && l < e->top + vis; ++l) {
    int y = fr.top + (int)(l - e->top) * e->line_h;
    if (dirty && (y + e->line_h <= dirty->top || y >= dirty->bottom)) continue;  // nothing of it to draw
    const Line& ln = e->lines[l];
    size_t a = ToView(h, e, ln.start), b = ToView(h, e, ln.end);
    int x = fr.left + LineX(h, e, hdc, l) - e->xoff;
    auto run = [&](size_t from, size_t to, bool sel) {
      if (to <= from) return;
      int w = Width(hdc, v, from, to);
      if (sel) {
        RECT r{x, y, x + w, y + e->line_h};
        FillRect(hdc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
        SetTextColor(hdc, GetSysColor(COLOR_HIGHLIGHTTEXT));
      } else {
        SetTextColor(hdc, fg);
      }
      TextOut(hdc, x, y, v.data() + from, (int)(to - from));
      x += w;
    };
    if (!show_sel) run(a, b, false);
    else {
      size_t s1 = std::clamp(sa, a, b), s2 = std::clamp(sb, a, b);
      run(a, s1, false);
      run(s1, s2, true);
      run(s2, b, false);
    }
  }
  SelectClipRgn(hdc, nullptr);
  SelectObject(hdc, oldf);
}

void FontChanged(HWND h, Edit* e) {
  Dc dc(h);
  TEXTMETRIC tm{};
  GetTextMetrics(dc.dc, &tm);
  e->line_h = std::max(1, (int)tm.tmHeight);
  e->dirty = true;
}

}  // namespace

LRESULT CALLBACK EditProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  Edit* e = Get(h);
  if (!e && msg != WM_NCCREATE) return DefWindowProcA(h, msg, wp, lp);
  switch (msg) {
    case WM_NCCREATE: {
      e = new Edit();
      SetWindowLongPtrA(h, 0, (LONG_PTR)e);
      auto* cs = (CREATESTRUCTA*)lp;
      if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) e->text = cs->lpszName;
      e->vscroll = cs && (cs->style & WS_VSCROLL) && (cs->style & ES_MULTILINE);
      if (cs && (cs->style & ES_MULTILINE) == 0) {
        size_t cut = e->text.find_first_of("\r\n");
        if (cut != std::string::npos) e->text.resize(cut);
      }
      FontChanged(h, e);
      CREATESTRUCTA copy = cs ? *cs : CREATESTRUCTA{};
      bool hide = cs && (cs->style & ES_PASSWORD);
      copy.lpszName = hide ? "" : e->text.c_str();
      return DefWindowProcA(h, msg, wp, (LPARAM)&copy);
    }
    case WM_NCDESTROY:
      SetWindowLongPtrA(h, 0, 0);
      SetControlFont(h, nullptr);
      if (!e->text.empty()) memset(e->text.data(), 0, e->text.size());
      if (!e->undo.empty()) memset(e->undo.data(), 0, e->undo.size());
      delete e;
      return DefWindowProcA(h, msg, wp, lp);
    case WM_GETDLGCODE: {
      LRESULT r = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
      if (Multi(h)) r |= DLGC_WANTALLKEYS;
      if (lp) e->in_dialog = true;
      return r;
    }
    case WM_SETFONT:
      SetControlFont(h, (HFONT)wp);
      FontChanged(h, e);
      if (e->focus) {
        CreateCaret(h, nullptr, 1, e->line_h);
        ShowCaret(h);
      }
      ScrollCaret(h, e);
      if (lp) InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_GETFONT: return (LRESULT)ControlFont(h);
    case WM_SIZE:
      e->dirty = true;
      FitScroll(h, e);
      ScrollCaret(h, e);
      SyncScrollBar(h, e);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      Paint(h, dc, e, &ps.rcPaint);
      EndPaint(h, &ps);
      return 0;
    }
    case WM_PRINTCLIENT: Paint(h, (HDC)wp, e); return 0;
    case WM_ENABLE: InvalidateRect(h, nullptr, TRUE); return 0;
    case WM_SETTEXT: {
      e->text = lp ? (const char*)lp : "";
      if (!Multi(h)) {
        size_t cut = e->text.find_first_of("\r\n");
        if (cut != std::string::npos) e->text.resize(cut);
      }
      e->anchor = e->caret = 0;
      e->xoff = 0;
      e->top = 0;
      e->can_undo = false;
      e->typing = false;
      e->modified = false;
      Changed(h, e, !Multi(h));
      return TRUE;
    }
    case WM_GETTEXT: return CopyOut(e->text, (char*)lp, (int)std::min<WPARAM>(wp, 0x7FFFFFFF));
    case WM_GETTEXTLENGTH: return (LRESULT)e->text.size();
    case WM_SETFOCUS:
      e->focus = true;
      CreateCaret(h, nullptr, 1, e->line_h);
      UpdateCaret(h, e);
      ShowCaret(h);
      InvalidateRect(h, nullptr, FALSE);
      Notify(h, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      e->focus = false;
      e->typing = false;
      HideCaret(h);
      DestroyCaret();
      InvalidateRect(h, nullptr, FALSE);
      Notify(h, EN_KILLFOCUS);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      SetFocus(h);
      size_t p = PointToPos(h, e, GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
      if (msg == WM_LBUTTONDBLCLK && !Masked(h, e)) {
        size_t a = p, b = p;
        while (a > 0 && IsWordChar(e->text[a - 1])) --a;
        while (b < e->text.size() && IsWordChar(e->text[b])) ++b;
        SetSel(h, e, a, b, true);
        return 0;
      }
      SetSel(h, e, (wp & MK_SHIFT) ? e->anchor : p, p, true);
      SetCapture(h);
      e->captured = true;
      return 0;
    }
    case WM_MOUSEMOVE:
      if (e->captured) SetSel(h, e, e->anchor, PointToPos(h, e, GET_X_LPARAM(lp), GET_Y_LPARAM(lp)), true);
      return 0;
    case WM_LBUTTONUP:
      if (e->captured) {
        e->captured = false;
        ReleaseCapture();
      }
      return 0;
    case WM_CAPTURECHANGED: e->captured = false; return 0;
    case WM_KEYDOWN: KeyDown(h, e, wp); return 0;
    case WM_CHAR: Char(h, e, wp); return 0;
    case WM_COPY: Copy(h, e); return 0;
    case WM_CUT:
      if ((Style(h) & (ES_PASSWORD | ES_READONLY)) || e->anchor == e->caret) return 0;
      Copy(h, e);
      Replace(h, e, "", true, true, false);
      return 0;
    case WM_CLEAR:
      if ((Style(h) & ES_READONLY) || e->anchor == e->caret) return 0;
      Replace(h, e, "", true, true, false);
      return 0;
    case WM_PASTE: {
      std::string clip;
      if (GetClipboardText(h, &clip) && !clip.empty()) Replace(h, e, clip, true, true, false);
      return 0;
    }
    case WM_UNDO:
    case EM_UNDO: {
      if (!e->can_undo) return FALSE;
      std::swap(e->text, e->undo);
      std::swap(e->anchor, e->undo_anchor);
      std::swap(e->caret, e->undo_caret);
      e->anchor = std::min(e->anchor, e->text.size());
      e->caret = std::min(e->caret, e->text.size());
      e->typing = false;
      e->modified = true;
      Changed(h, e, true);
      return TRUE;
    }
    case EM_CANUNDO: return e->can_undo;
    case EM_EMPTYUNDOBUFFER:
      e->can_undo = false;
      e->undo.clear();
      return 0;
    case EM_GETSEL: {
      size_t a = std::min(e->anchor, e->caret), b = std::max(e->anchor, e->caret);
      if (wp) *(DWORD*)wp = (DWORD)a;
      if (lp) *(DWORD*)lp = (DWORD)b;
      return MAKELRESULT(std::min<size_t>(a, 0xFFFF), std::min<size_t>(b, 0xFFFF));
    }
    case EM_SETSEL: {
      long a = (long)(int)wp, b = (long)(int)lp;
      size_t n = e->text.size();
      if (a == -1) {
        SetSel(h, e, e->caret, e->caret, false);
        return 0;
      }
      size_t sa = a < 0 ? n : (size_t)a, sb = b < 0 ? n : (size_t)b;
      SetSel(h, e, sa, sb, false);
      return 0;
    }
    case EM_REPLACESEL: {
      e->typing = false;
      // A replacement that cannot be undone leaves nothing to undo: an older
      // step would bring back text from before it.
      if (Replace(h, e, lp ? (const char*)lp : "", false, wp != 0, false) && !wp) {
        e->can_undo = false;
        e->undo.clear();
      }
      return 0;
    }
    case EM_GETMODIFY: return e->modified;
    case EM_SETMODIFY: e->modified = wp != 0; return 0;
    case EM_GETLINECOUNT: Layout(h, e); return Multi(h) ? (LRESULT)e->lines.size() : 1;
    case EM_LINEINDEX: {
      if (!Multi(h)) return 0;
      Layout(h, e);
      long l = (long)(int)wp;
      if (l < 0) l = (long)LineOf(h, e, e->caret);
      if (l >= (long)e->lines.size()) return -1;
      return (LRESULT)e->lines[l].start;
    }
    case EM_LINELENGTH: {
      if (!Multi(h)) return (LRESULT)e->text.size();
      Layout(h, e);
      long p = (long)(int)wp;
      if (p < 0) {
        // The characters of the selection's lines that are not selected.
        size_t a = std::min(e->anchor, e->caret), b = std::max(e->anchor, e->caret);
        const auto& first = e->lines[LineOf(h, e, a)];
        const auto& last = e->lines[LineOf(h, e, b)];
        return (LRESULT)((a - first.start) + (last.end > b ? last.end - b : 0));
      }
      size_t l = LineOf(h, e, std::min((size_t)p, e->text.size()));
      return (LRESULT)(e->lines[l].end - e->lines[l].start);
    }
    case EM_LINEFROMCHAR: {
      if (!Multi(h)) return 0;
      long p = (long)(int)wp;
      return (LRESULT)LineOf(h, e, p < 0 ? std::min(e->anchor, e->caret) : std::min((size_t)p, e->text.size()));
    }
    case EM_GETLINE: {
      // The buffer's first WORD gives its size; the copy is not terminated.
      char* out = (char*)lp;
      if (!out) return 0;
      WORD max;
      memcpy(&max, out, sizeof(max));
      Layout(h, e);
      size_t l = Multi(h) ? (size_t)wp : 0;
      if (l >= e->lines.size()) return 0;
      if (Style(h) & ES_PASSWORD && !Multi(h)) return 0;
      size_t n = std::min<size_t>(e->lines[l].end - e->lines[l].start, max);
      memcpy(out, e->text.data() + e->lines[l].start, n);
      return (LRESULT)n;
    }
    case EM_LIMITTEXT:
      // Zero means as much as the edit can hold: more for a multi-line edit.
      e->limit = Multi(h) ? (wp ? (UINT)std::min<WPARAM>(wp, 0xFFFFFFFF) : 0xFFFFFFFF)
                          : (wp ? (UINT)std::min<WPARAM>(wp, kMaxLimit) : kMaxLimit);
      return 0;
    case EM_GETLIMITTEXT: return e->limit;
    case EM_SETPASSWORDCHAR: {
      if (Multi(h)) return 0;
      e->pw = (char)wp;
      DWORD s = Style(h);
      SetWindowLongA(h, GWL_STYLE, (LONG)(wp ? s | ES_PASSWORD : s & ~ES_PASSWORD));
      e->dirty = true;
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    }
    case EM_GETPASSWORDCHAR: return (Style(h) & ES_PASSWORD) ? (unsigned char)e->pw : 0;
    case EM_SETREADONLY: {
      DWORD s = Style(h);
      SetWindowLongA(h, GWL_STYLE, (LONG)(wp ? s | ES_READONLY : s & ~ES_READONLY));
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case EM_SCROLLCARET: ScrollCaret(h, e); return TRUE;
    case WM_VSCROLL: {
      if (!Multi(h)) return 0;
      long t = (long)e->top, page = VisibleLines(h, e);
      switch (LOWORD(wp)) {
        case SB_LINEUP: t -= 1; break;
        case SB_LINEDOWN: t += 1; break;
        case SB_PAGEUP: t -= page; break;
        case SB_PAGEDOWN: t += page; break;
        case SB_TOP: t = 0; break;
        case SB_BOTTOM: t = (long)e->lines.size(); break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: t = (short)HIWORD(wp); break;
        default: return 0;
      }
      SetTop(h, e, t);
      return 0;
    }
    case WM_MOUSEWHEEL:
      if (Multi(h)) SetTop(h, e, (long)e->top - GET_WHEEL_DELTA_WPARAM(wp) / WHEEL_DELTA * 3);
      return 0;
    case EM_LINESCROLL: {
      if (!Multi(h)) return FALSE;
      e->xoff = std::max(0, e->xoff + (int)wp * 8);
      if (wp) InvalidateRect(h, nullptr, TRUE);
      SetTop(h, e, (long)e->top + (long)(int)lp);
      UpdateCaret(h, e);
      return TRUE;
    }
    case EM_SCROLL: {
      if (!Multi(h)) return FALSE;
      long before = (long)e->top, page = VisibleLines(h, e);
      long step = wp == SB_LINEUP ? -1 : wp == SB_LINEDOWN ? 1 : wp == SB_PAGEUP ? -page : wp == SB_PAGEDOWN ? page : 0;
      SetTop(h, e, before + step);
      return MAKELRESULT((WORD)(short)((long)e->top - before), TRUE);
    }
    case EM_GETFIRSTVISIBLELINE:
      if (Multi(h)) return (LRESULT)e->top;
      return (LRESULT)PointToPos(h, e, FormatRect(h, e).left, FormatRect(h, e).top);
    case EM_GETRECT:
      if (lp) *(RECT*)lp = FormatRect(h, e);
      return 0;
    case EM_SETRECT:
    case EM_SETRECTNP:
      if (lp) {
        e->fmt = *(RECT*)lp;
        e->fmt_set = true;
      } else {
        e->fmt_set = false;
      }
      e->dirty = true;
      if (msg == EM_SETRECT) InvalidateRect(h, nullptr, TRUE);
      return 0;
    case EM_SETMARGINS:
      if (wp & EC_LEFTMARGIN) e->lmargin = LOWORD(lp) == EC_USEFONTINFO ? 2 : LOWORD(lp);
      if (wp & EC_RIGHTMARGIN) e->rmargin = HIWORD(lp) == EC_USEFONTINFO ? 2 : HIWORD(lp);
      e->dirty = true;
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case EM_GETMARGINS: return MAKELRESULT(e->lmargin, e->rmargin);
    case EM_POSFROMCHAR: {
      if (wp > e->text.size()) return -1;
      POINT p = PosToPoint(h, e, (size_t)wp);
      return MAKELRESULT((WORD)(short)p.x, (WORD)(short)p.y);
    }
    case EM_CHARFROMPOS: {
      size_t p = PointToPos(h, e, GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
      return MAKELRESULT((WORD)std::min<size_t>(p, 0xFFFF), (WORD)LineOf(h, e, p));
    }
    case EM_SETTABSTOPS: return TRUE;
    case EM_FMTLINES: return FALSE;
    case EM_GETHANDLE:
    case EM_SETHANDLE:
    case EM_SETWORDBREAKPROC:
    case EM_GETWORDBREAKPROC:
    case EM_GETTHUMB: return 0;
  }
  return DefWindowProcA(h, msg, wp, lp);
}

}  // namespace veluser

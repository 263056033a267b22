// Rich edit control, as far as a chat pane needs it (see richedit.h): the
// text is a string of code points, each carrying the index of its character
// format (colour, face, size in twips, bold/italic/underline/strike). Lines
// wrap at the client width in multi-line controls. A line break is one
// character ('\r'); WM_GETTEXT gives "\r\n".
// Undo keeps each change as the text it removed and inserted (typing in a
// row is one step); a change that cannot be undone (WM_SETTEXT, EM_REPLACESEL
// without undo, streaming in the whole text) empties the undo and redo lists,
// so that no step ever applies to text it did not see. Format changes are not
// steps. Copy puts CF_TEXT and rich text on the clipboard; paste prefers the
// rich text. With EM_AUTOURLDETECT, addresses in the text (http://, https://,
// ftp://, file://, mailto:, news:, www.) are links, as are runs with
// CFE_LINK: drawn underlined in blue, shown with the hand cursor, and mouse
// messages over them reach the parent as EN_LINK under ENM_LINK (a non-zero
// answer keeps the control from handling the message).
// Layout is incremental: a change re-lays out from the line before the first
// changed character (appending to a long chat pane lays out its last lines
// only), and character widths and font metrics are kept per format.
// A control that does not wrap (ES_AUTOHSCROLL) scrolls sideways to keep
// its caret in view, never further than its widest line needs: typing,
// pasting, deleting, moving the caret (Home, End, the arrows, a click or a
// drag), Shift with those keys and a selection made by a message all
// follow the caret. An editable control with the focus shows the caret
// while nothing is selected.
// Not here: OLE objects, paragraph formats, a horizontal scroll bar.
#include <algorithm>
#include <cstring>
#include <array>
#include <map>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "clipboard_internal.h"
#include "commctrl_internal.h"
#include "controls_internal.h"
#include "platform_internal.h"
#include "richedit.h"
#include "rtf.h"

using namespace velctl;

namespace {

struct Format {
  COLORREF color = 0;
  bool autoColor = true;
  std::string face = "MS Sans Serif";
  LONG twips = 160;  // 8 points
  DWORD effects = 0;
  bool operator<(const Format& o) const {
    return std::tie(color, autoColor, face, twips, effects) < std::tie(o.color, o.autoColor, o.face, o.twips, o.effects);
  }
  bool operator==(const Format& o) const { return !(*this < o) && !(o < *this); }
};

// One change of the text: what was at `at` and what replaced it.
struct Step {
  int at = 0;
  std::u32string removed, inserted;
  std::vector<uint16_t> removedFmt, insertedFmt;
  int selMin = 0, selMax = 0;  // the selection before the change
  bool typing = false;
};

enum class Undo { None, Step, Typing };

struct Line {
  int start = 0, end = 0;  // characters [start, end), end excludes the break
  int next = 0;            // first character of the next line
  int y = 0, height = 0, ascent = 0;
};

struct Rich : ControlState {
  std::u32string text;
  std::vector<uint16_t> fmt;  // per character
  std::vector<Format> formats{Format{}};
  int insertFmt = 0;          // format for text typed or replaced at an empty selection
  int selMin = 0, selMax = 0;
  int firstLine = 0;
  std::vector<Line> lines;
  bool dirty = true;
  int dirtyFrom = 0;           // while dirty: characters before it are laid out
  // Breaks counted in text[scanFrom, scanEnd) (scanFrom -1: nothing
  // counted); text is only ever added behind what was counted.
  int scanFrom = -1, scanEnd = 0, scanBreaks = 0;
  int layoutWidth = -1;        // the width and wrap the lines were laid out for
  bool layoutWrap = false;
  std::unordered_map<uint64_t, int> widths;  // (format index, character) -> pixels
  std::vector<std::array<int16_t, 128>> asciiWidths;  // per format index, -1 unmeasured: the common case without a hash
  std::unordered_map<int, std::pair<int, int>> metrics;  // format index -> ascent, descent
  bool readOnly = false;
  DWORD options = 0;
  DWORD eventMask = 0;
  int limit = 32767;
  COLORREF bk = CLR_DEFAULT;
  bool hideSel = true;
  bool hasFocus = false;
  bool autoUrl = false;
  std::vector<uint8_t> url;  // per character: part of a detected address
  bool urlsDirty = true;
  bool selecting = false;
  int anchor = 0;
  bool caretAtStart = false;  // the selection's moving end is its start (dragged or extended back)
  int xOff = 0;               // pixels the text is scrolled left by (controls that do not wrap)
  unsigned epoch = 0;         // counts the changes that need a new layout
  bool caretMade = false;     // the caret is this control's, of caretH pixels
  int caretH = 0;
  std::map<Format, HFONT> fonts;
  std::vector<Step> undo, redo;
  size_t undoLimit = 100;
  bool typingOpen = false;  // the last step is typing that more typing joins
  std::string typed;        // bytes of a code-page character typed so far (WM_CHAR brings one byte each)
  ~Rich() {
    for (auto& f : fonts) DeleteObject(f.second);
  }
};

DWORD Style(HWND h) { return (DWORD)GetWindowLongA(h, GWL_STYLE); }

// The text from character `from` on needs laying out again (0: all of it).
void DirtyFrom(Rich* s, int from) {
  ++s->epoch;
  from = std::max(from, 0);
  s->dirtyFrom = s->dirty ? std::min(s->dirtyFrom, from) : from;
  s->dirty = true;
}

// UTF-8 of n bytes (up to a zero byte) to characters with '\r' line breaks.
std::u32string DecodeUtf8(const char* s, size_t n) {
  std::u32string out;
  if (!s) return out;
  out.reserve(n);  // at most a character per byte
  const unsigned char* p = (const unsigned char*)s;
  const unsigned char* e = p + n;
  while (p < e && *p) {
    char32_t c = *p;
    int n = 0;
    if (c < 0x80) n = 0;
    else if ((c & 0xE0) == 0xC0) { c &= 0x1F; n = 1; }
    else if ((c & 0xF0) == 0xE0) { c &= 0x0F; n = 2; }
    else if ((c & 0xF8) == 0xF0) { c &= 0x07; n = 3; }
    else { ++p; out.push_back(0xFFFD); continue; }
    ++p;
    for (int i = 0; i < n; ++i) {
      if (p >= e || (*p & 0xC0) != 0x80) {
        c = 0xFFFD;
        break;
      }
      c = (c << 6) | (*p++ & 0x3F);
    }
    if (c == '\n' && !out.empty() && out.back() == '\r') continue;  // "\r\n" is one break
    out.push_back(c == '\n' ? U'\r' : c);
  }
  return out;
}
// Code-page text (the A messages, CF_TEXT, plain streams) of n bytes, up to a zero byte.
std::u32string Decode(const char* s, size_t n) {
  if (!s) return {};
  n = strnlen(s, n);
  // ASCII reads the same in every code page: no round trip through UTF-8.
  if (std::all_of(s, s + n, [](char c) { return (unsigned char)c < 0x80; })) return DecodeUtf8(s, n);
  std::string utf8 = velmora::AcpToUtf8(std::string_view(s, n));
  return DecodeUtf8(utf8.data(), utf8.size());
}
std::u32string Decode(const char* s) { return Decode(s, s ? strlen(s) : 0); }

void Append(std::string& out, char32_t c) { velrtf::AppendUtf8(out, c); }

std::string EncodeUtf8(const std::u32string& t, int a, int b, bool crlf) {
  std::string out;
  a = std::clamp(a, 0, (int)t.size());
  b = std::clamp(b, a, (int)t.size());
  for (int i = a; i < b; ++i) {
    if (t[i] == U'\r') {
      out += crlf ? "\r\n" : "\r";
      continue;
    }
    Append(out, t[i]);
  }
  return out;
}

// The most bytes n characters take in the code page, with the terminator:
// what a caller of EM_GETSELTEXT or EM_GETTEXTRANGE makes room for.
int BytesFor(int n) { return n * (GetACP() == CP_UTF8 ? 4 : 2) + 1; }

// The characters [a, b) as code-page text.
std::string Encode(const std::u32string& t, int a, int b, bool crlf) {
  return velmora::Utf8ToAcp(EncodeUtf8(t, a, b, crlf));
}

HFONT FontFor(Rich* s, const Format& f) {
  auto it = s->fonts.find(f);
  if (it != s->fonts.end()) return it->second;
  LOGFONTA lf{};
  lf.lfHeight = -(LONG)((f.twips * 96 + 720) / 1440);
  lf.lfWeight = (f.effects & CFE_BOLD) ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = (f.effects & CFE_ITALIC) ? 1 : 0;
  lf.lfUnderline = (f.effects & (CFE_UNDERLINE | CFE_LINK)) ? 1 : 0;
  lf.lfStrikeOut = (f.effects & CFE_STRIKEOUT) ? 1 : 0;
  lf.lfCharSet = DEFAULT_CHARSET;
  strncpy(lf.lfFaceName, f.face.c_str(), LF_FACESIZE - 1);
  HFONT font = CreateFontIndirect(&lf);
  s->fonts[f] = font;
  return font;
}

int AddFormat(Rich* s, const Format& f) {
  for (size_t i = 0; i < s->formats.size(); ++i)
    if (s->formats[i] == f) return (int)i;
  if (s->formats.size() >= 0xFFFF) return 0;  // characters keep 16-bit format indices
  s->formats.push_back(f);
  return (int)s->formats.size() - 1;
}

// Applies the fields of a CHARFORMAT(2) that its mask names.
Format Apply(Format f, const CHARFORMATA* cf) {
  DWORD m = cf->dwMask;
  if (m & CFM_COLOR) {
    f.autoColor = (cf->dwEffects & CFE_AUTOCOLOR) != 0;
    f.color = cf->crTextColor;
  }
  if (m & CFM_FACE) f.face = std::string(cf->szFaceName, strnlen(cf->szFaceName, sizeof cf->szFaceName));
  if (m & CFM_SIZE) f.twips = std::clamp<LONG>(cf->yHeight, 20, 32000);
  DWORD effects = CFE_BOLD | CFE_ITALIC | CFE_UNDERLINE | CFE_STRIKEOUT | CFE_PROTECTED | CFE_LINK;
  DWORD mm = m & effects;
  f.effects = (f.effects & ~mm) | (cf->dwEffects & mm);
  return f;
}

void Export(const Format& f, CHARFORMATA* cf) {
  cf->dwMask = CFM_COLOR | CFM_FACE | CFM_SIZE | CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT | CFM_PROTECTED |
               CFM_LINK | CFM_OFFSET | CFM_CHARSET;
  cf->dwEffects = f.effects | (f.autoColor ? CFE_AUTOCOLOR : 0);
  cf->crTextColor = f.color;
  cf->yHeight = f.twips;
  cf->yOffset = 0;
  cf->bCharSet = DEFAULT_CHARSET;
  cf->bPitchAndFamily = 0;
  memset(cf->szFaceName, 0, sizeof cf->szFaceName);
  strncpy(cf->szFaceName, f.face.c_str(), sizeof cf->szFaceName - 1);
}

// The window's DC, taken only when something has to be measured: laying
// out text whose widths and metrics are all known needs none.
struct MeasureDC {
  HWND h;
  Rich* s;
  HDC dc = nullptr;
  HGDIOBJ old = nullptr;
  HDC Get() {
    if (!dc) {
      dc = GetDC(h);
      old = SelectObject(dc, FontFor(s, s->formats[s->insertFmt]));
    }
    return dc;
  }
  ~MeasureDC() {
    if (!dc) return;
    SelectObject(dc, old);
    ReleaseDC(h, dc);
  }
};

// Width of one character in its format, measured once per format and character.
int CharWidth(MeasureDC& mdc, Rich* s, int i) {
  const uint16_t fi = s->fmt[i];
  const char32_t c = s->text[i];
  int16_t* ascii = nullptr;
  if (c < 128) {
    if (fi >= s->asciiWidths.size()) {
      std::array<int16_t, 128> unknown;
      unknown.fill(-1);
      s->asciiWidths.resize(size_t(fi) + 1, unknown);
    }
    ascii = &s->asciiWidths[fi][c];
    if (*ascii >= 0) return *ascii;
  }
  uint64_t key = (uint64_t)fi << 32 | (uint32_t)c;
  auto it = s->widths.find(key);
  if (it != s->widths.end()) return it->second;
  HDC dc = mdc.Get();
  // Measured in the code page it is drawn in.
  const std::string u = Encode(s->text, i, i + 1, false);
  SelectObject(dc, FontFor(s, s->formats[s->fmt[i]]));
  SIZE ext{};
  GetTextExtentPoint32(dc, u.c_str(), (int)u.size(), &ext);
  s->widths.emplace(key, (int)ext.cx);
  if (ascii) *ascii = (int16_t)std::clamp<LONG>(ext.cx, 0, 32767);
  return ext.cx;
}

int LineOf(Rich* s, int cp);

// The width lines wrap at, and whether they wrap.
void LayoutBounds(HWND h, int& width, bool& wrap) {
  RECT cr;
  GetClientRect(h, &cr);
  width = std::max<int>(1, cr.right - 4);
  wrap = (Style(h) & ES_MULTILINE) && !(Style(h) & ES_AUTOHSCROLL);
}

// While dirty: how many laid-out lines the next layout keeps. Lines wholly
// before the change stay; the line before the changed one is laid out
// again too, since its wrap depends on what follows it, unless it ends in a
// break (an appended chat line leaves the one before alone).
int KeptLines(Rich* s, int width, bool wrap) {
  if (s->dirtyFrom > 0 && !s->lines.empty() && width == s->layoutWidth && wrap == s->layoutWrap) {
    int l = LineOf(s, s->dirtyFrom);
    return l > 0 && s->lines[l - 1].next > s->lines[l - 1].end ? l : std::max(0, l - 1);
  }
  return 0;
}

// While dirty, without laying out: a line number the next layout surely
// reaches (the kept lines, then at least one line per break and one after
// the last), so a scroll up to it needs no layout to be clamped.
int SurelyReachedLine(HWND h, Rich* s) {
  int width;
  bool wrap;
  LayoutBounds(h, width, wrap);
  int keep = KeptLines(s, width, wrap);
  int from = keep > 0 ? s->lines[keep].start : 0;
  const int n = (int)s->text.size();
  if (s->scanFrom != from || s->scanEnd > n) {
    s->scanFrom = s->scanEnd = from;
    s->scanBreaks = 0;
  }
  s->scanBreaks += (int)std::count(s->text.begin() + s->scanEnd, s->text.end(), U'\r');
  s->scanEnd = n;
  return keep + s->scanBreaks;
}

void SyncScrollInfo(HWND h, Rich* s);

void Layout(HWND h, Rich* s) {
  if (!s->dirty) return;
  s->dirty = false;
  int width;
  bool wrap;
  LayoutBounds(h, width, wrap);
  int i = 0, y = 0;
  int keep = KeptLines(s, width, wrap);
  if (keep > 0) {
    i = s->lines[keep].start;
    y = s->lines[keep].y;
  }
  s->lines.resize(keep);
  s->layoutWidth = width;
  s->layoutWrap = wrap;
  MeasureDC dc{h, s};
  int n = (int)s->text.size();
  while (true) {
    Line ln;
    ln.start = i;
    ln.y = y;
    int x = 0, lastSpace = -1;
    int asc = 0, desc = 0;
    int j = i;
    for (; j < n && s->text[j] != U'\r'; ++j) {
      int w = CharWidth(dc, s, j);
      if (wrap && x + w > width && j > i) {
        if (lastSpace >= i) j = lastSpace + 1;
        break;
      }
      if (s->text[j] == U' ') lastSpace = j;
      x += w;
    }
    ln.end = j;
    ln.next = (j < n && s->text[j] == U'\r') ? j + 1 : j;
    if (ln.end > ln.start && ln.end < n && s->text[ln.end - 1] == U' ' && ln.next == ln.end) {
      // a wrapped line keeps its trailing blank
    }
    for (int k = ln.start; k < std::max(ln.end, ln.start + 1) && k <= n; ++k) {
      int fi = k < n ? s->fmt[k] : s->insertFmt;
      if (k >= n && k > ln.start) break;
      auto m = s->metrics.find(fi);
      if (m == s->metrics.end()) {
        SelectObject(dc.Get(), FontFor(s, s->formats[fi]));
        TEXTMETRICA tm{};
        GetTextMetrics(dc.Get(), &tm);
        m = s->metrics.emplace(fi, std::make_pair((int)tm.tmAscent, (int)tm.tmDescent)).first;
      }
      asc = std::max(asc, m->second.first);
      desc = std::max(desc, m->second.second);
    }
    ln.ascent = asc;
    ln.height = asc + desc;
    s->lines.push_back(ln);
    y += ln.height;
    if (ln.next >= n) {
      if (ln.next > ln.end && ln.next == n) {  // text ends with a break: an empty last line
        Line last;
        last.start = last.end = last.next = n;
        last.y = y;
        last.ascent = asc;
        last.height = ln.height;
        s->lines.push_back(last);
      }
      break;
    }
    i = ln.next;
  }
  SyncScrollInfo(h, s);
}

int LineOf(Rich* s, int cp) {
  for (int l = (int)s->lines.size() - 1; l >= 0; --l)
    if (s->lines[l].start <= cp) return l;
  return 0;
}

int VisibleLines(HWND h, Rich* s) {
  RECT cr;
  GetClientRect(h, &cr);
  if (s->lines.empty()) return 1;
  int top = s->lines[std::min(s->firstLine, (int)s->lines.size() - 1)].y;
  int n = 0;
  for (int l = s->firstLine; l < (int)s->lines.size() && s->lines[l].y + s->lines[l].height - top <= cr.bottom; ++l) ++n;
  return std::max(1, n);
}

// The vertical scroll bar (in lines) as the pane stands: its first shown
// line, the lines in view and all lines, so that a bar drawn for the
// control (the system's or a skinned one reading it) shows where it is.
void SyncScrollInfo(HWND h, Rich* s) {
  if (!(GetWindowLongA(h, GWL_STYLE) & WS_VSCROLL)) return;
  SCROLLINFO want{sizeof want,
                  SIF_RANGE | SIF_PAGE | SIF_POS,
                  0,
                  std::max(0, (int)s->lines.size() - 1),
                  (UINT)VisibleLines(h, s),
                  s->firstLine,
                  0};
  SCROLLINFO have{sizeof have, SIF_RANGE | SIF_PAGE | SIF_POS};
  if (GetScrollInfo(h, SB_VERT, &have) && have.nMin == want.nMin && have.nMax == want.nMax &&
      have.nPage == want.nPage && have.nPos == want.nPos)
    return;
  SetScrollInfo(h, SB_VERT, &want, TRUE);
}

void ScrollToLine(HWND h, Rich* s, int line) {
  Layout(h, s);
  int maxFirst = std::max(0, (int)s->lines.size() - 1);
  line = std::clamp(line, 0, maxFirst);
  if (line != s->firstLine) {
    s->firstLine = line;
    InvalidateRect(h, nullptr, TRUE);
  }
  SyncScrollInfo(h, s);
}

void ScrollCaret(HWND h, Rich* s) {
  Layout(h, s);
  int l = LineOf(s, s->selMax);
  int vis = VisibleLines(h, s);
  if (l < s->firstLine) ScrollToLine(h, s, l);
  else if (l >= s->firstLine + vis) ScrollToLine(h, s, l - vis + 1);
}

// Where the caret is: the selection's moving end.
int CaretCp(const Rich* s) { return s->caretAtStart && s->selMin < s->selMax ? s->selMin : s->selMax; }

bool ScrollsSideways(HWND h) { return (Style(h) & ES_AUTOHSCROLL) != 0; }

// The x of character cp from the start of its line, unscrolled.
int XOf(HWND h, Rich* s, int cp) {
  Layout(h, s);
  if (s->lines.empty()) return 0;
  const Line& ln = s->lines[LineOf(s, cp)];
  MeasureDC dc{h, s};
  int x = 0;
  for (int k = ln.start; k < cp && k < ln.end; ++k) x += CharWidth(dc, s, k);
  return x;
}

// Scrolls sideways to keep the caret in view: forwards as little as that
// takes, back by a third of the width more, so that what stands before the
// caret shows; never further than the widest line needs (deleting at the
// end brings back what the scroll hid).
void FollowCaret(HWND h, Rich* s) {
  if (!ScrollsSideways(h)) {
    s->xOff = 0;
    return;
  }
  Layout(h, s);
  int width;
  bool wrap;
  LayoutBounds(h, width, wrap);
  int widest = 0;
  MeasureDC dc{h, s};
  for (const Line& ln : s->lines) {
    int w = 0;
    for (int k = ln.start; k < ln.end; ++k) w += CharWidth(dc, s, k);
    widest = std::max(widest, w);
  }
  const int cx = XOf(h, s, CaretCp(s));
  int off = s->xOff;
  if (cx < off) off = cx - width / 3;  // back past the left edge: a third of the width before the caret shows
  off = std::min(off, std::max(0, widest + 1 - width));  // the caret takes a pixel past the text
  off = std::max({off, cx + 1 - width, 0});
  if (off != s->xOff) {
    s->xOff = off;
    InvalidateRect(h, nullptr, TRUE);
  }
}

// Shows the caret where it is while the control is editable, has the focus
// and nothing is selected; takes it away otherwise.
void UpdateCaret(HWND h, Rich* s) {
  if (!s->hasFocus || s->readOnly || s->selMin != s->selMax) {
    if (s->caretMade) DestroyCaret();
    s->caretMade = false;
    return;
  }
  Layout(h, s);
  if (s->lines.empty()) return;
  const int cp = CaretCp(s);
  const Line& ln = s->lines[LineOf(s, cp)];
  const int top = s->lines[std::min(s->firstLine, (int)s->lines.size() - 1)].y;
  const int x = 2 + XOf(h, s, cp) - s->xOff, y = ln.y - top;
  if (!s->caretMade || s->caretH != ln.height) {
    if (s->caretMade) DestroyCaret();
    CreateCaret(h, nullptr, 1, ln.height);
    SetCaretPos(x, y);
    ShowCaret(h);
    s->caretMade = true;
    s->caretH = ln.height;
    return;
  }
  SetCaretPos(x, y);
}

// The text changed from character `from` on (0: anywhere).
void Changed(HWND h, Rich* s, int from = 0) {
  DirtyFrom(s, from);
  s->urlsDirty = true;
  InvalidateRect(h, nullptr, TRUE);
  if (s->eventMask & ENM_CHANGE) Command(h, EN_CHANGE);
}

void SetSel(Rich* s, int a, int b) {
  s->typingOpen = false;
  s->caretAtStart = false;
  int n = (int)s->text.size();
  if (a == -1) {  // no selection: caret at the end of the current one
    s->selMin = s->selMax = std::max(s->selMin, s->selMax);
    return;
  }
  if (b == -1) b = n;
  a = std::clamp(a, 0, n);
  b = std::clamp(b, 0, n);
  s->selMin = std::min(a, b);
  s->selMax = std::max(a, b);
  if (s->selMin == s->selMax) s->insertFmt = s->selMin > 0 ? s->fmt[s->selMin - 1] : s->insertFmt;
}

void ClearUndo(Rich* s) {
  s->undo.clear();
  s->redo.clear();
  s->typingOpen = false;
}

// Keeps the change of [at, at + len) to t as an undo step (or empties the lists).
void Record(Rich* s, int at, int len, const std::u32string& t, const std::vector<uint16_t>& f, Undo mode) {
  if (mode == Undo::None || s->undoLimit == 0) {
    ClearUndo(s);
    return;
  }
  s->redo.clear();
  bool typing = mode == Undo::Typing;
  if (typing && s->typingOpen && len == 0 && !s->undo.empty()) {
    Step& last = s->undo.back();
    if (last.typing && last.at + (int)last.inserted.size() == at) {
      last.inserted += t;
      last.insertedFmt.insert(last.insertedFmt.end(), f.begin(), f.end());
      return;
    }
  }
  Step st;
  st.at = at;
  st.removed = s->text.substr(at, len);
  st.removedFmt.assign(s->fmt.begin() + at, s->fmt.begin() + at + len);
  st.inserted = t;
  st.insertedFmt = f;
  st.selMin = s->selMin;
  st.selMax = s->selMax;
  st.typing = typing;
  s->undo.push_back(std::move(st));
  if (s->undo.size() > s->undoLimit) s->undo.erase(s->undo.begin());
  s->typingOpen = typing;
}

// Puts t (with its formats, or all in format `fill` when f is null) in
// place of [at, at + len).
void Splice(Rich* s, int at, int len, const std::u32string& t, const std::vector<uint16_t>* f, uint16_t fill = 0) {
  at = std::clamp(at, 0, (int)s->text.size());
  len = std::clamp(len, 0, (int)s->text.size() - at);
  if (at < s->scanEnd) s->scanFrom = -1;
  s->text.replace(at, len, t);
  s->fmt.erase(s->fmt.begin() + at, s->fmt.begin() + at + len);
  if (f) s->fmt.insert(s->fmt.begin() + at, f->begin(), f->end());
  else s->fmt.insert(s->fmt.begin() + at, t.size(), fill);
}

// Replaces the selection with text in the insertion format (or the formats
// given per character); false at the limit.
bool Replace(HWND h, Rich* s, const std::u32string& in, Undo undo = Undo::None,
             const std::vector<uint16_t>* fmts = nullptr) {
  int room = s->limit - ((int)s->text.size() - (s->selMax - s->selMin));
  const bool clipped = (int)in.size() > room;
  std::u32string cut;  // the text cut at the limit; otherwise `in` as it stands
  if (clipped) cut = in.substr(0, std::max(0, room));
  const std::u32string& t = clipped ? cut : in;
  if (t.empty() && s->selMax == s->selMin) {  // nothing to change
    if (clipped) Command(h, EN_MAXTEXT);
    return !clipped;
  }
  int fi = s->insertFmt;
  if (s->selMax > s->selMin) fi = s->fmt[s->selMin];
  const bool given = fmts && fmts->size() >= t.size();
  if (!given && (undo == Undo::None || s->undoLimit == 0)) {
    // One format throughout and no undo step to keep: no list of formats.
    ClearUndo(s);
    Splice(s, s->selMin, s->selMax - s->selMin, t, nullptr, (uint16_t)fi);
  } else {
    std::vector<uint16_t> f = given ? std::vector<uint16_t>(fmts->begin(), fmts->begin() + t.size())
                                    : std::vector<uint16_t>(t.size(), (uint16_t)fi);
    Record(s, s->selMin, s->selMax - s->selMin, t, f, undo);
    Splice(s, s->selMin, s->selMax - s->selMin, t, &f);
  }
  int from = s->selMin;
  s->selMin = s->selMax = s->selMin + (int)t.size();
  s->caretAtStart = false;
  s->insertFmt = fi;
  Changed(h, s, from);
  if (clipped) Command(h, EN_MAXTEXT);
  return !clipped;
}

// Undoes (or redoes) the last step; false when there is none.
bool UndoStep(HWND h, Rich* s, bool redo) {
  auto& from = redo ? s->redo : s->undo;
  auto& to = redo ? s->undo : s->redo;
  if (from.empty()) return false;
  Step st = std::move(from.back());
  from.pop_back();
  if (redo) {
    Splice(s, st.at, (int)st.removed.size(), st.inserted, &st.insertedFmt);
    s->selMin = s->selMax = std::min(st.at + (int)st.inserted.size(), (int)s->text.size());
  } else {
    Splice(s, st.at, (int)st.inserted.size(), st.removed, &st.removedFmt);
    int n = (int)s->text.size();
    s->selMin = std::min(st.selMin, n);
    s->selMax = std::min(st.selMax, n);
  }
  int changedAt = st.at;
  to.push_back(std::move(st));
  s->typingOpen = false;
  s->caretAtStart = false;
  Changed(h, s, changedAt);
  ScrollCaret(h, s);
  return true;
}

velrtf::CharFormat ToRtf(const Format& f) {
  velrtf::CharFormat c;
  c.color = f.color;
  c.autoColor = f.autoColor;
  c.face = velmora::AcpToUtf8(f.face);  // rich text's names are UTF-8
  c.twips = f.twips;
  c.effects = f.effects & (CFE_BOLD | CFE_ITALIC | CFE_UNDERLINE | CFE_STRIKEOUT);
  return c;
}

Format FromRtf(const velrtf::CharFormat& c) {
  Format f;
  f.color = c.color;
  f.autoColor = c.autoColor;
  f.face = velmora::Utf8ToAcp(c.face);
  f.twips = c.twips;
  f.effects = c.effects;
  return f;
}

// The characters [a, b) as runs of one format each.
std::vector<velrtf::Run> RunsOf(Rich* s, int a, int b) {
  std::vector<velrtf::Run> runs;
  a = std::clamp(a, 0, (int)s->text.size());
  b = std::clamp(b, a, (int)s->text.size());
  for (int i = a; i < b;) {
    int j = i + 1;
    while (j < b && s->fmt[j] == s->fmt[i]) ++j;
    runs.push_back(velrtf::Run{s->text.substr(i, j - i), ToRtf(s->formats[s->fmt[i]])});
    i = j;
  }
  return runs;
}

// Reads rich text (or, when it is not rich text, code-page text) in place of the selection.
void InsertDocument(HWND h, Rich* s, const std::string& bytes, bool rich, Undo undo) {
  std::vector<velrtf::Run> runs;
  size_t room = (size_t)std::max(0, s->limit - ((int)s->text.size() - (s->selMax - s->selMin)));
  if (rich && velrtf::ReadRtf(bytes.data(), bytes.size(), ToRtf(s->formats[s->insertFmt]), room + 1, &runs)) {
    std::u32string t;
    std::vector<uint16_t> f;
    for (auto& r : runs) {
      uint16_t fi = (uint16_t)AddFormat(s, FromRtf(r.format));
      t += r.text;
      f.insert(f.end(), r.text.size(), fi);
    }
    Replace(h, s, t, undo, &f);
  } else {
    Replace(h, s, Decode(bytes.data(), bytes.size()), undo);
  }
}

UINT RtfFormat() { return RegisterClipboardFormatA(CF_RTF); }

void CopySel(HWND h, Rich* s) {
  if ((Style(h) & ES_PASSWORD) || s->selMax <= s->selMin) return;  // a password never leaves the control
  veluser::PutClipboard(h, {{CF_TEXT, Encode(s->text, s->selMin, s->selMax, true)},
                            {RtfFormat(), velrtf::WriteRtf(RunsOf(s, s->selMin, s->selMax))}});
}

// Pastes rich text when the clipboard has it (and `format` allows it), else text.
void Paste(HWND h, Rich* s, UINT format) {
  if (s->readOnly) return;
  veluser::PasteScope paste;  // rich text asked for, then text: one paste
  std::string bytes;
  bool any = format == 0;
  if ((any || format == RtfFormat()) && veluser::GetClipboardBytes(h, RtfFormat(), &bytes)) {
    InsertDocument(h, s, bytes, true, Undo::Step);
  } else if ((any || format == CF_TEXT || format == CF_UNICODETEXT || format == CF_OEMTEXT) &&
             veluser::GetClipboardText(h, &bytes)) {
    if (!(Style(h) & ES_MULTILINE)) bytes.resize(std::min(bytes.size(), bytes.find_first_of("\r\n")));
    Replace(h, s, Decode(bytes.data(), bytes.size()), Undo::Step);
  } else {
    return;
  }
  ScrollCaret(h, s);
}

constexpr size_t kMaxStream = 64u << 20;  // a stream longer than this is cut off

LRESULT StreamIn(HWND h, Rich* s, WPARAM flags, EDITSTREAM* es) {
  if (!es || !es->pfnCallback) return 0;
  es->dwError = 0;
  std::string bytes;
  BYTE buf[4096];
  while (bytes.size() < kMaxStream) {
    LONG got = 0;
    DWORD r = es->pfnCallback(es->dwCookie, buf, (LONG)sizeof buf, &got);
    if (r) {
      es->dwError = r;
      break;
    }
    if (got <= 0) break;
    bytes.append((const char*)buf, std::min<size_t>((size_t)got, sizeof buf));
  }
  if (flags & SF_UNICODE) {  // UTF-16 text: to the code page first
    std::u16string u(bytes.size() / 2, u'\0');
    if (!u.empty()) memcpy(u.data(), bytes.data(), u.size() * 2);
    int n = WideCharToMultiByte(CP_ACP, 0, (LPCWSTR)u.data(), (int)u.size(), nullptr, 0, nullptr, nullptr);
    std::string a(std::max(n, 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_ACP, 0, (LPCWSTR)u.data(), (int)u.size(), a.data(), n, nullptr, nullptr);
    bytes.swap(a);
  }
  bool rich = (flags & 0xFF & ~SF_UNICODE) == SF_RTF || (flags & 0xFF & ~SF_UNICODE) == SF_RTFNOOBJS;
  bool selection = (flags & SFF_SELECTION) != 0;
  if (!selection) {
    s->selMin = 0;
    s->selMax = (int)s->text.size();
  }
  int before = (int)s->text.size() - (s->selMax - s->selMin);
  InsertDocument(h, s, bytes, rich, selection ? Undo::Step : Undo::None);
  if (!selection) {
    s->selMin = s->selMax = 0;
    s->firstLine = 0;
  }
  return (int)s->text.size() - before;
}

LRESULT StreamOut(Rich* s, WPARAM flags, EDITSTREAM* es) {
  if (!es || !es->pfnCallback) return 0;
  es->dwError = 0;
  bool selection = (flags & SFF_SELECTION) != 0;
  int a = selection ? s->selMin : 0, b = selection ? s->selMax : (int)s->text.size();
  UINT kind = flags & 0xFF & ~SF_UNICODE;
  std::string out;
  if (kind == SF_RTF || kind == SF_RTFNOOBJS) {
    out = velrtf::WriteRtf(RunsOf(s, a, b));
  } else {
    out = Encode(s->text, a, b, true);
    if (flags & SF_UNICODE) {
      int n = MultiByteToWideChar(CP_ACP, 0, out.data(), (int)out.size(), nullptr, 0);
      std::u16string u(std::max(n, 0), u'\0');
      if (n > 0) MultiByteToWideChar(CP_ACP, 0, out.data(), (int)out.size(), (LPWSTR)u.data(), n);
      out.assign((const char*)u.data(), u.size() * 2);
    }
  }
  size_t off = 0;
  BYTE buf[4096];
  while (off < out.size()) {
    LONG chunk = (LONG)std::min(sizeof buf, out.size() - off);
    memcpy(buf, out.data() + off, (size_t)chunk);  // the callback may scribble on its buffer
    LONG done = 0;
    DWORD r = es->pfnCallback(es->dwCookie, buf, chunk, &done);
    if (r) {
      es->dwError = r;
      break;
    }
    if (done <= 0) break;
    off += (size_t)std::min(done, chunk);
  }
  return (LRESULT)off;
}

bool IsUrlChar(char32_t c) {
  // Addresses end at blanks, quotes, angle brackets and text beyond ASCII.
  return c > 0x20 && c < 0x7F && c != '<' && c != '>' && c != '"';
}

void DetectUrls(Rich* s) {
  if (!s->urlsDirty) return;
  s->urlsDirty = false;
  s->url.assign(s->text.size(), 0);
  if (!s->autoUrl) return;
  static const char* const kStarts[] = {"http://", "https://", "ftp://", "file://", "mailto:", "news:", "www."};
  const std::u32string& t = s->text;
  int n = (int)t.size();
  for (int i = 0; i < n; ++i) {
    // An address starts a word.
    if (i > 0 && t[i - 1] < 0x80 && (isalnum((int)t[i - 1]) || strchr("._-/:@", (int)t[i - 1]))) continue;
    for (const char* start : kStarts) {
      int k = (int)strlen(start);
      if (i + k > n) continue;
      bool match = true;
      for (int c = 0; c < k && match; ++c) match = t[i + c] < 0x80 && tolower((int)t[i + c]) == start[c];
      if (!match) continue;
      int j = i + k;
      while (j < n && IsUrlChar(t[j])) ++j;
      while (j > i + k && strchr(".,;:!?')]}", (int)t[j - 1])) --j;  // closing punctuation is the sentence's
      if (j > i + k) {
        std::fill(s->url.begin() + i, s->url.begin() + j, 1);
        i = j - 1;
      }
      break;
    }
  }
}

bool IsLink(Rich* s, int i) {
  DetectUrls(s);
  return i >= 0 && i < (int)s->text.size() &&
         ((i < (int)s->url.size() && s->url[i]) || (s->formats[s->fmt[i]].effects & CFE_LINK));
}

// The character under a client point, or -1.
int HitChar(HWND h, Rich* s, POINT pt) {
  Layout(h, s);
  if (s->lines.empty() || pt.y < 0) return -1;
  int top = s->lines[std::min(s->firstLine, (int)s->lines.size() - 1)].y;
  for (int l = s->firstLine; l < (int)s->lines.size(); ++l) {
    const Line& ln = s->lines[l];
    if (pt.y < ln.y - top || pt.y >= ln.y - top + ln.height) continue;
    MeasureDC dc{h, s};
    int x = 2 - s->xOff, hit = -1;
    for (int cp = ln.start; cp < ln.end && hit < 0; ++cp) {
      int w = CharWidth(dc, s, cp);
      if (pt.x >= x && pt.x < x + w) hit = cp;
      x += w;
    }
    return hit;
  }
  return -1;
}

// A mouse message over a link: tells the parent (under ENM_LINK) and gives its answer.
LRESULT LinkEvent(HWND h, Rich* s, UINT msg, WPARAM wp, LPARAM lp, POINT pt, bool* onLink) {
  int cp = HitChar(h, s, pt);
  *onLink = IsLink(s, cp);
  if (!*onLink || !(s->eventMask & ENM_LINK)) return 0;
  int a = cp, b = cp + 1;
  while (a > 0 && IsLink(s, a - 1)) --a;
  while (b < (int)s->text.size() && IsLink(s, b)) ++b;
  ENLINK en{};
  en.msg = msg;
  en.wParam = wp;
  en.lParam = lp;
  en.chrg = CHARRANGE{a, b};
  return Notify(h, EN_LINK, &en.nmhdr);
}

// Character at a client point.
int CharAt(HWND h, Rich* s, POINT pt) {
  Layout(h, s);
  if (s->lines.empty()) return 0;
  int top = s->lines[std::min(s->firstLine, (int)s->lines.size() - 1)].y;
  int l = s->firstLine;
  while (l + 1 < (int)s->lines.size() && s->lines[l + 1].y - top <= pt.y) ++l;
  const Line& ln = s->lines[l];
  MeasureDC dc{h, s};
  int x = 2 - s->xOff, cp = ln.start;
  for (; cp < ln.end; ++cp) {
    int w = CharWidth(dc, s, cp);
    if (pt.x < x + w / 2) break;
    x += w;
  }
  return cp;
}

void Paint(HWND h, Rich* s, HDC dc, const RECT&) {
  Layout(h, s);
  RECT cr;
  GetClientRect(h, &cr);
  COLORREF bk = s->bk == CLR_DEFAULT ? GetSysColor(COLOR_WINDOW) : s->bk;
  Fill(dc, cr, bk);
  if (s->lines.empty()) return;
  bool showSel = s->selMax > s->selMin && (s->hasFocus || !s->hideSel || (s->options & ECO_NOHIDESEL));
  int top = s->lines[std::min(s->firstLine, (int)s->lines.size() - 1)].y;
  HGDIOBJ of = SelectObject(dc, FontFor(s, s->formats[0]));
  int mode = SetBkMode(dc, TRANSPARENT);
  bool enabled = IsWindowEnabled(h);
  for (int l = s->firstLine; l < (int)s->lines.size(); ++l) {
    const Line& ln = s->lines[l];
    int y = ln.y - top;
    if (y >= cr.bottom) break;
    int x = 2 - s->xOff;
    int i = ln.start;
    while (i < ln.end) {
      // a run: same format and same selection state
      bool sel = showSel && i >= s->selMin && i < s->selMax;
      int j = i + 1;
      bool link = IsLink(s, i);
      while (j < ln.end && s->fmt[j] == s->fmt[i] && (showSel && j >= s->selMin && j < s->selMax) == sel &&
             IsLink(s, j) == link)
        ++j;
      Format f = s->formats[s->fmt[i]];
      if (link) {
        f.effects |= CFE_UNDERLINE;
        f.autoColor = false;
        f.color = RGB(0, 0, 255);
      }
      SelectObject(dc, FontFor(s, f));
      std::string run = Encode(s->text, i, j, false);
      SIZE ext{};
      GetTextExtentPoint32(dc, run.c_str(), (int)run.size(), &ext);
      TEXTMETRICA tm{};
      GetTextMetrics(dc, &tm);
      int baseY = y + ln.ascent - tm.tmAscent;
      COLORREF c = !enabled ? GetSysColor(COLOR_GRAYTEXT) : f.autoColor ? GetSysColor(COLOR_WINDOWTEXT) : f.color;
      if (sel) {
        RECT sr{x, y, x + ext.cx, y + ln.height};
        Fill(dc, sr, GetSysColor(COLOR_HIGHLIGHT));
        c = GetSysColor(COLOR_HIGHLIGHTTEXT);
      }
      SetTextColor(dc, c);
      TextOut(dc, x, baseY, run.c_str(), (int)run.size());
      x += ext.cx;
      i = j;
    }
  }
  SetBkMode(dc, mode);
  SelectObject(dc, of);
}

LRESULT RichMessage(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  LRESULT r;
  if (m != WM_SETFONT && StandardMessage<Rich>(h, m, wp, lp, Paint, &r)) return r;
  Rich* s = State<Rich>(h);
  if (!s) return DefWindowProcA(h, m, wp, lp);
  if (m == WM_LBUTTONDOWN || m == WM_LBUTTONUP || m == WM_LBUTTONDBLCLK || m == WM_RBUTTONDOWN || m == WM_RBUTTONUP ||
      (m == WM_MOUSEMOVE && !s->selecting)) {
    bool on = false;
    if (LinkEvent(h, s, m, wp, lp, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}, &on)) return 0;  // the parent took it
  }
  switch (m) {
    case WM_NCCREATE: {
      s->readOnly = (Style(h) & ES_READONLY) != 0;
      const CREATESTRUCTA* cs = (const CREATESTRUCTA*)lp;
      if (cs && cs->lpszName && *cs->lpszName) {
        s->text = Decode(cs->lpszName);
        s->scanFrom = -1;
        s->fmt.assign(s->text.size(), 0);
      }
      return TRUE;
    }
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS | DLGC_HASSETSEL | ((Style(h) & ES_MULTILINE) ? DLGC_WANTALLKEYS : 0);
    case WM_SETFONT: {
      LOGFONTA lf{};
      if (wp && GetObject((HGDIOBJ)wp, sizeof lf, &lf)) {
        Format f = s->formats[0];
        f.face = lf.lfFaceName;
        if (lf.lfHeight) f.twips = std::abs(lf.lfHeight) * 1440 / 96;
        f.effects = (lf.lfWeight >= FW_BOLD ? CFE_BOLD : 0) | (lf.lfItalic ? CFE_ITALIC : 0);
        for (auto& x : s->formats) x = f;  // every run takes the new font, as for a plain edit
        s->widths.clear();
        s->asciiWidths.clear();
        s->metrics.clear();
        DirtyFrom(s, 0);
        if (LOWORD(lp)) InvalidateRect(h, nullptr, TRUE);
      }
      return 0;
    }
    case WM_SIZE:
      DirtyFrom(s, 0);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_SETFOCUS:
      s->hasFocus = true;
      InvalidateRect(h, nullptr, TRUE);
      Command(h, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      s->hasFocus = false;
      InvalidateRect(h, nullptr, TRUE);
      Command(h, EN_KILLFOCUS);
      return 0;
    case WM_SETTEXT: {
      // The limit holds for what is typed and replaced, not for the text set whole.
      ClearUndo(s);
      s->text = Decode((LPCSTR)lp);
      s->scanFrom = -1;
      s->fmt.assign(s->text.size(), (uint16_t)s->insertFmt);
      s->selMin = s->selMax = 0;
      s->firstLine = 0;
      Changed(h, s);
      return TRUE;
    }
    case WM_GETTEXT:
      return CopyOut(Encode(s->text, 0, (int)s->text.size(), true), (LPSTR)lp, (int)wp);
    case WM_GETTEXTLENGTH:
      return (LRESULT)Encode(s->text, 0, (int)s->text.size(), true).size();
    case EM_GETTEXTLENGTHEX: {
      const GETTEXTLENGTHEX* g = (const GETTEXTLENGTHEX*)wp;
      bool crlf = g && (g->flags & GTL_USECRLF);
      if (g && (g->flags & GTL_NUMCHARS)) {
        int n = (int)s->text.size();
        if (crlf) n += (int)std::count(s->text.begin(), s->text.end(), U'\r');
        return n;
      }
      return (LRESULT)Encode(s->text, 0, (int)s->text.size(), crlf).size();
    }
    case EM_SETSEL:
      SetSel(s, (int)wp, (int)lp);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case EM_GETSEL:
      if (wp) *(DWORD*)wp = (DWORD)s->selMin;
      if (lp) *(DWORD*)lp = (DWORD)s->selMax;
      return MAKELONG(std::min(s->selMin, 0xFFFF), std::min(s->selMax, 0xFFFF));
    case EM_EXSETSEL: {
      const CHARRANGE* cr = (const CHARRANGE*)lp;
      if (cr) SetSel(s, cr->cpMin, cr->cpMax);
      InvalidateRect(h, nullptr, TRUE);
      return s->selMax;
    }
    case EM_EXGETSEL:
      if (lp) *(CHARRANGE*)lp = CHARRANGE{s->selMin, s->selMax};
      return 0;
    case EM_REPLACESEL: Replace(h, s, Decode((LPCSTR)lp), wp ? Undo::Step : Undo::None); return 0;
    case EM_UNDO:
    case WM_UNDO: return UndoStep(h, s, false);
    case EM_REDO: return UndoStep(h, s, true);
    case EM_CANUNDO: return !s->undo.empty();
    case EM_CANREDO: return !s->redo.empty();
    case EM_EMPTYUNDOBUFFER: ClearUndo(s); return 0;
    case EM_SETUNDOLIMIT:
      s->undoLimit = std::min<size_t>(wp, 100000);
      while (s->undo.size() > s->undoLimit) s->undo.erase(s->undo.begin());
      if (s->undoLimit == 0) ClearUndo(s);
      return (LRESULT)s->undoLimit;
    case WM_COPY: CopySel(h, s); return 0;
    case WM_CUT:
      if (s->readOnly || (Style(h) & ES_PASSWORD) || s->selMax <= s->selMin) return 0;
      CopySel(h, s);
      Replace(h, s, U"", Undo::Step);
      return 0;
    case WM_CLEAR:
      if (!s->readOnly && s->selMax > s->selMin) Replace(h, s, U"", Undo::Step);
      return 0;
    case WM_PASTE: Paste(h, s, 0); return 0;
    case EM_PASTESPECIAL: Paste(h, s, (UINT)wp); return 0;
    case EM_STREAMIN: return StreamIn(h, s, wp, (EDITSTREAM*)lp);
    case EM_STREAMOUT: return StreamOut(s, wp, (EDITSTREAM*)lp);
    case EM_GETSELTEXT: {
      std::string t = Encode(s->text, s->selMin, s->selMax, false);
      // The caller sizes the buffer for the selection's characters in the code page.
      return CopyOut(t, (LPSTR)lp, BytesFor(s->selMax - s->selMin));
    }
    case EM_GETTEXTRANGE: {
      TEXTRANGEA* tr = (TEXTRANGEA*)lp;
      if (!tr || !tr->lpstrText) return 0;
      int a = tr->chrg.cpMin, b = tr->chrg.cpMax == -1 ? (int)s->text.size() : tr->chrg.cpMax;
      if (a < 0 || b < a) return 0;
      return CopyOut(Encode(s->text, a, b, false), tr->lpstrText, BytesFor(b - a));
    }
    case EM_SETCHARFORMAT: {
      const CHARFORMATA* cf = (const CHARFORMATA*)lp;
      if (!cf || (cf->cbSize != sizeof(CHARFORMATA) && cf->cbSize != sizeof(CHARFORMAT2A))) return 0;
      if (wp & SCF_ALL) {
        for (auto& f : s->fmt) f = (uint16_t)AddFormat(s, Apply(s->formats[f], cf));
        s->insertFmt = AddFormat(s, Apply(s->formats[s->insertFmt], cf));
      } else if (wp & SCF_SELECTION) {
        if (s->selMax == s->selMin) {
          // Only what is typed or inserted next takes it: nothing shown changes.
          s->insertFmt = AddFormat(s, Apply(s->formats[s->insertFmt], cf));
          return 1;
        }
        for (int i = s->selMin; i < s->selMax; ++i) s->fmt[i] = (uint16_t)AddFormat(s, Apply(s->formats[s->fmt[i]], cf));
      } else {
        // the default format: the text's font as a whole
        Format base = Apply(s->formats[0], cf);
        s->formats[0] = base;
        s->widths.clear();
        s->asciiWidths.clear();
        s->metrics.clear();
        if (s->text.empty()) s->insertFmt = 0;
      }
      DirtyFrom(s, (wp & SCF_SELECTION) && !(wp & SCF_ALL) ? s->selMin : 0);
      InvalidateRect(h, nullptr, TRUE);
      return 1;
    }
    case EM_GETCHARFORMAT: {
      CHARFORMATA* cf = (CHARFORMATA*)lp;
      if (!cf || (cf->cbSize != sizeof(CHARFORMATA) && cf->cbSize != sizeof(CHARFORMAT2A))) return 0;
      const Format& f = (wp & SCF_SELECTION) ? (s->selMax > s->selMin ? s->formats[s->fmt[s->selMin]] : s->formats[s->insertFmt])
                                              : s->formats[0];
      Export(f, cf);
      if ((wp & SCF_SELECTION) && s->selMax > s->selMin) {
        // fields that differ within the selection leave the mask
        for (int i = s->selMin + 1; i < s->selMax; ++i) {
          const Format& g = s->formats[s->fmt[i]];
          if (g.color != f.color || g.autoColor != f.autoColor) cf->dwMask &= ~CFM_COLOR;
          if (g.face != f.face) cf->dwMask &= ~CFM_FACE;
          if (g.twips != f.twips) cf->dwMask &= ~CFM_SIZE;
          DWORD diff = g.effects ^ f.effects;
          cf->dwMask &= ~(diff & (CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT | CFM_LINK));
        }
      }
      return cf->dwMask;
    }
    case EM_SETBKGNDCOLOR: {
      COLORREF old = s->bk == CLR_DEFAULT ? GetSysColor(COLOR_WINDOW) : s->bk;
      s->bk = wp ? CLR_DEFAULT : (COLORREF)lp;
      InvalidateRect(h, nullptr, TRUE);
      return old;
    }
    case EM_SETREADONLY:
      s->readOnly = wp != 0;
      SetWindowLongA(h, GWL_STYLE, wp ? (Style(h) | ES_READONLY) : (Style(h) & ~ES_READONLY));
      return TRUE;
    case EM_SETOPTIONS: {
      DWORD o = (DWORD)lp;
      switch (wp) {
        case ECOOP_SET: s->options = o; break;
        case ECOOP_OR: s->options |= o; break;
        case ECOOP_AND: s->options &= o; break;
        case ECOOP_XOR: s->options ^= o; break;
      }
      s->readOnly = (s->options & ECO_READONLY) != 0;
      return s->options;
    }
    case EM_GETOPTIONS:
      return s->options | (s->readOnly ? ECO_READONLY : 0);
    case EM_SETEVENTMASK: {
      DWORD old = s->eventMask;
      s->eventMask = (DWORD)lp;
      return old;
    }
    case EM_GETEVENTMASK:
      return s->eventMask;
    case EM_LIMITTEXT:
    case EM_EXLIMITTEXT: {
      // Zero restores the default of 64K characters.
      int v = m == EM_LIMITTEXT ? (int)wp : (int)lp;
      s->limit = v == 0 ? 65536 : v < 0 ? 0x7FFFFFFE : v;
      return 0;
    }
    case EM_GETLIMITTEXT:
      return s->limit;
    case EM_HIDESELECTION:
      s->hideSel = wp != 0;
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case EM_AUTOURLDETECT:
      s->autoUrl = wp != 0;
      s->urlsDirty = true;
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case EM_GETAUTOURLDETECT: return s->autoUrl;
    case WM_SETCURSOR:
      if ((HWND)wp == h && LOWORD(lp) == HTCLIENT) {
        POINT pt;
        GetCursorPos(&pt);
        ScreenToClient(h, &pt);
        bool on = false;
        LRESULT answer = LinkEvent(h, s, WM_SETCURSOR, wp, lp, pt, &on);
        if (on) {
          if (!answer) SetCursor(LoadCursorA(nullptr, IDC_HAND));
          return TRUE;
        }
      }
      break;
    case EM_CANPASTE: {
      veluser::PasteScope look;
      bool text = IsClipboardFormatAvailable(CF_TEXT), rich = IsClipboardFormatAvailable(RtfFormat());
      if (wp == 0) return text || rich;
      if (wp == CF_TEXT || wp == CF_UNICODETEXT || wp == CF_OEMTEXT) return text;
      return wp == RtfFormat() && rich;
    }
    case EM_GETLINECOUNT:
      Layout(h, s);
      return std::max<LRESULT>(1, (LRESULT)s->lines.size());
    case EM_GETFIRSTVISIBLELINE:
      return s->firstLine;
    case EM_LINEINDEX: {
      Layout(h, s);
      int l = (int)wp == -1 ? LineOf(s, s->selMax) : (int)wp;
      if (l < 0 || l >= (int)s->lines.size()) return -1;
      return s->lines[l].start;
    }
    case EM_LINEFROMCHAR:
    case EM_EXLINEFROMCHAR:
      Layout(h, s);
      return LineOf(s, (int)(m == EM_LINEFROMCHAR ? wp : lp) == -1 ? s->selMax : (int)(m == EM_LINEFROMCHAR ? wp : lp));
    case EM_LINELENGTH: {
      Layout(h, s);
      int cp = (int)wp == -1 ? s->selMax : (int)wp;
      if (cp < 0 || cp > (int)s->text.size()) return 0;
      const Line& ln = s->lines[LineOf(s, cp)];
      return ln.end - ln.start;
    }
    case EM_LINESCROLL: {
      // A chat pane scrolls a line per appended line: the layout waits for
      // the paint as long as the target line is surely there.
      int line = std::max(0, s->firstLine + (int)lp);
      if (s->dirty && line <= SurelyReachedLine(h, s)) {
        if (line != s->firstLine) {
          s->firstLine = line;
          InvalidateRect(h, nullptr, TRUE);
        }
        return TRUE;
      }
      ScrollToLine(h, s, line);
      return TRUE;
    }
    case EM_SCROLLCARET:
      ScrollCaret(h, s);
      return 0;
    case EM_POSFROMCHAR: {  // the rich edit form: wParam receives the client point of character lParam
      auto* pt = (POINTL*)wp;
      if (!pt) return 0;
      Layout(h, s);
      int cp = std::clamp((int)lp, 0, (int)s->text.size());
      *pt = POINTL{2 - s->xOff, 0};
      if (s->lines.empty()) return 0;
      const Line& ln = s->lines[LineOf(s, cp)];
      pt->y = ln.y - s->lines[std::min(s->firstLine, (int)s->lines.size() - 1)].y;
      MeasureDC dc{h, s};
      for (int k = ln.start; k < cp && k < ln.end; ++k) pt->x += CharWidth(dc, s, k);
      return 0;
    }
    case EM_SCROLL:
    case WM_VSCROLL: {
      Layout(h, s);
      int vis = VisibleLines(h, s);
      int last = std::max(0, (int)s->lines.size() - vis);
      switch (LOWORD(wp)) {
        case 0: ScrollToLine(h, s, s->firstLine - 1); break;
        case 1: ScrollToLine(h, s, s->firstLine + 1); break;
        case 2: ScrollToLine(h, s, s->firstLine - vis); break;
        case 3: ScrollToLine(h, s, s->firstLine + vis); break;
        case 4: case 5: ScrollToLine(h, s, (short)HIWORD(wp)); break;
        case 6: ScrollToLine(h, s, 0); break;
        case 7: ScrollToLine(h, s, last); break;
      }
      return m == EM_SCROLL ? MAKELONG(1, 1) : 0;
    }
    case WM_MOUSEWHEEL:
      ScrollToLine(h, s, s->firstLine - (short)HIWORD(wp) / 120 * 3);
      return 0;
    case WM_LBUTTONDOWN: {
      SetFocus(h);
      int cp = CharAt(h, s, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
      s->selMin = s->selMax = s->anchor = cp;
      s->caretAtStart = false;
      s->typingOpen = false;
      s->selecting = true;
      SetCapture(h);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    }
    case WM_MOUSEMOVE:
      if (s->selecting) {
        int cp = CharAt(h, s, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
        s->selMax = std::max(s->anchor, cp);
        s->selMin = std::min(s->anchor, cp);
        s->caretAtStart = cp < s->anchor;
        InvalidateRect(h, nullptr, TRUE);
      }
      return 0;
    case WM_LBUTTONUP:
      if (s->selecting) {
        s->selecting = false;
        ReleaseCapture();
      }
      return 0;
    case WM_KEYDOWN: {
      int n = (int)s->text.size();
      if (GetKeyState(VK_SHIFT) < 0 && (wp == VK_LEFT || wp == VK_RIGHT || wp == VK_HOME || wp == VK_END)) {
        // Shift moves the caret and keeps the other end of the selection.
        const int caret = CaretCp(s);
        const int anchor = s->selMin == s->selMax ? caret : caret == s->selMin ? s->selMax : s->selMin;
        const int to = wp == VK_LEFT    ? std::max(0, caret - 1)
                       : wp == VK_RIGHT ? std::min(n, caret + 1)
                       : wp == VK_HOME  ? 0
                                        : n;
        SetSel(s, anchor, to);
        s->caretAtStart = to < anchor;
        ScrollCaret(h, s);
        InvalidateRect(h, nullptr, TRUE);
        return 0;
      }
      switch (wp) {
        case VK_LEFT: SetSel(s, std::max(0, s->selMin - 1), std::max(0, s->selMin - 1)); break;
        case VK_RIGHT: SetSel(s, std::min(n, s->selMax + 1), std::min(n, s->selMax + 1)); break;
        case VK_HOME: SetSel(s, 0, 0); break;
        case VK_END: SetSel(s, n, n); break;
        case VK_DELETE:
          if (GetKeyState(VK_SHIFT) < 0) {  // Shift+Delete cuts
            SendMessageA(h, WM_CUT, 0, 0);
            break;
          }
          if (!s->readOnly) {
            if (s->selMax == s->selMin && s->selMax < n) ++s->selMax;
            Replace(h, s, U"", Undo::Step);
          }
          break;
        case VK_INSERT:  // Ctrl+Insert copies, Shift+Insert pastes
          if (GetKeyState(VK_CONTROL) < 0)
            CopySel(h, s);
          else if (GetKeyState(VK_SHIFT) < 0)
            Paste(h, s, 0);
          return 0;
        default:
          return 0;
      }
      ScrollCaret(h, s);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    }
    case WM_CHAR: {
      char32_t c = (char32_t)wp;
      if (c >= 0x80 && c <= 0xFF) {  // a byte of a code-page character: wait for the whole character
        if (!veluser::GatherTypedChar(s->typed, (unsigned char)c)) return 0;
        std::u32string one = Decode(s->typed.data(), s->typed.size());
        s->typed.clear();
        if (one.size() != 1) return 0;
        c = one[0];
      } else {
        s->typed.clear();
      }
      switch (c) {  // Ctrl+A, C, V, X, Y, Z
        case 1:
          SetSel(s, 0, -1);
          InvalidateRect(h, nullptr, TRUE);
          return 0;
        case 3: CopySel(h, s); return 0;
        case 22: Paste(h, s, 0); return 0;
        case 24: SendMessageA(h, WM_CUT, 0, 0); return 0;
        case 25:
          if (!s->readOnly) UndoStep(h, s, true);
          return 0;
        case 26:
          if (!s->readOnly) UndoStep(h, s, false);
          return 0;
      }
      if (s->readOnly) return 0;
      if (c == '\b') {
        if (s->selMax == s->selMin && s->selMin > 0) --s->selMin;
        Replace(h, s, U"", Undo::Typing);
      } else if (c == '\r' || c == '\n') {
        if (Style(h) & ES_MULTILINE) Replace(h, s, U"\r", Undo::Typing);
      } else if (c >= 0x20 && c != 0x7F) {
        Replace(h, s, std::u32string(1, c), Undo::Typing);
      }
      ScrollCaret(h, s);
      return 0;
    }
  }
  return DefWindowProcA(h, m, wp, lp);
}

// What the caret's place and look depend on.
struct CaretState {
  int selMin, selMax, firstLine;
  bool atStart, focus, readOnly;
  unsigned epoch;
  bool operator!=(const CaretState& o) const {
    return std::tie(selMin, selMax, firstLine, atStart, focus, readOnly, epoch) !=
           std::tie(o.selMin, o.selMax, o.firstLine, o.atStart, o.focus, o.readOnly, o.epoch);
  }
};
CaretState CaretStateOf(const Rich* s) {
  return CaretState{s->selMin, s->selMax, s->firstLine, s->caretAtStart, s->hasFocus, s->readOnly, s->epoch};
}

// After every message that moved the caret or changed the text or its
// layout, the view follows the caret and the caret is shown where it is;
// a new selection is told to the parent under ENM_SELCHANGE.
LRESULT CALLBACK RichProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  Rich* s = m == WM_NCCREATE ? nullptr : State<Rich>(h);
  if (!s) return RichMessage(h, m, wp, lp);
  const CaretState before = CaretStateOf(s);
  LRESULT r = RichMessage(h, m, wp, lp);
  s = State<Rich>(h);  // gone once the window is
  if (!s) return r;
  if (CaretStateOf(s) != before) {
    FollowCaret(h, s);
    UpdateCaret(h, s);
  }
  if ((s->eventMask & ENM_SELCHANGE) && (s->selMin != before.selMin || s->selMax != before.selMax)) {
    SELCHANGE sc{};
    sc.chrg = CHARRANGE{s->selMin, s->selMax};
    sc.seltyp = s->selMax == s->selMin ? SEL_EMPTY : s->selMax - s->selMin > 1 ? SEL_TEXT | SEL_MULTICHAR : SEL_TEXT;
    Notify(h, EN_SELCHANGE, &sc.nmhdr);
  }
  return r;
}

}  // namespace

namespace velctl {
void RegisterRichEdit() {
  RegisterControlClass(RICHEDIT_CLASSA, RichProc, CS_DBLCLKS, LoadCursorA(nullptr, IDC_IBEAM));
  RegisterControlClass(RICHEDIT_CLASS10A, RichProc, CS_DBLCLKS, LoadCursorA(nullptr, IDC_IBEAM));
}
}  // namespace velctl

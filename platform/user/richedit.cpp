// Rich edit control, as far as a chat pane needs it (see richedit.h): the
// text is a string of code points, each carrying the index of its character
// format (colour, face, size in twips, bold/italic/underline/strike). Lines
// wrap at the client width in multi-line controls. A line break is one
// character ('\r'); WM_GETTEXT gives "\r\n". Not here: undo, the clipboard,
// OLE objects, RTF, paragraph formats, horizontal scrolling.
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "commctrl_internal.h"
#include "richedit.h"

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
  bool readOnly = false;
  DWORD options = 0;
  DWORD eventMask = 0;
  int limit = 32767;
  COLORREF bk = CLR_DEFAULT;
  bool hideSel = true;
  bool hasFocus = false;
  bool autoUrl = false;
  bool selecting = false;
  int anchor = 0;
  std::map<Format, HFONT> fonts;
  ~Rich() {
    for (auto& f : fonts) DeleteObject(f.second);
  }
};

DWORD Style(HWND h) { return (DWORD)GetWindowLongA(h, GWL_STYLE); }

std::u32string Decode(const char* s) {
  std::u32string out;
  if (!s) return out;
  const unsigned char* p = (const unsigned char*)s;
  while (*p) {
    char32_t c = *p;
    int n = 0;
    if (c < 0x80) n = 0;
    else if ((c & 0xE0) == 0xC0) { c &= 0x1F; n = 1; }
    else if ((c & 0xF0) == 0xE0) { c &= 0x0F; n = 2; }
    else if ((c & 0xF8) == 0xF0) { c &= 0x07; n = 3; }
    else { ++p; out.push_back(0xFFFD); continue; }
    ++p;
    for (int i = 0; i < n; ++i) {
      if ((*p & 0xC0) != 0x80) { c = 0xFFFD; break; }
      c = (c << 6) | (*p++ & 0x3F);
    }
    if (c == '\n' && !out.empty() && out.back() == '\r') continue;  // "\r\n" is one break
    out.push_back(c == '\n' ? U'\r' : c);
  }
  return out;
}

void Append(std::string& out, char32_t c) {
  if (c < 0x80) out.push_back((char)c);
  else if (c < 0x800) {
    out.push_back((char)(0xC0 | (c >> 6)));
    out.push_back((char)(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back((char)(0xE0 | (c >> 12)));
    out.push_back((char)(0x80 | ((c >> 6) & 0x3F)));
    out.push_back((char)(0x80 | (c & 0x3F)));
  } else {
    out.push_back((char)(0xF0 | (c >> 18)));
    out.push_back((char)(0x80 | ((c >> 12) & 0x3F)));
    out.push_back((char)(0x80 | ((c >> 6) & 0x3F)));
    out.push_back((char)(0x80 | (c & 0x3F)));
  }
}

std::string Encode(const std::u32string& t, int a, int b, bool crlf) {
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

// Width of one character in its format.
int CharWidth(HDC dc, Rich* s, int i) {
  std::string u;
  Append(u, s->text[i]);
  SelectObject(dc, FontFor(s, s->formats[s->fmt[i]]));
  SIZE ext{};
  GetTextExtentPoint32(dc, u.c_str(), (int)u.size(), &ext);
  return ext.cx;
}

void Layout(HWND h, Rich* s) {
  if (!s->dirty) return;
  s->dirty = false;
  s->lines.clear();
  RECT cr;
  GetClientRect(h, &cr);
  int width = std::max<int>(1, cr.right - 4);
  bool wrap = (Style(h) & ES_MULTILINE) && !(Style(h) & ES_AUTOHSCROLL);
  HDC dc = GetDC(h);
  HGDIOBJ of = SelectObject(dc, FontFor(s, s->formats[s->insertFmt]));
  int n = (int)s->text.size();
  int i = 0, y = 0;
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
      SelectObject(dc, FontFor(s, s->formats[fi]));
      TEXTMETRICA tm{};
      GetTextMetrics(dc, &tm);
      asc = std::max<int>(asc, tm.tmAscent);
      desc = std::max<int>(desc, tm.tmDescent);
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
  SelectObject(dc, of);
  ReleaseDC(h, dc);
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

void ScrollToLine(HWND h, Rich* s, int line) {
  Layout(h, s);
  int maxFirst = std::max(0, (int)s->lines.size() - 1);
  line = std::clamp(line, 0, maxFirst);
  if (line != s->firstLine) {
    s->firstLine = line;
    InvalidateRect(h, nullptr, TRUE);
  }
}

void ScrollCaret(HWND h, Rich* s) {
  Layout(h, s);
  int l = LineOf(s, s->selMax);
  int vis = VisibleLines(h, s);
  if (l < s->firstLine) ScrollToLine(h, s, l);
  else if (l >= s->firstLine + vis) ScrollToLine(h, s, l - vis + 1);
}

void Changed(HWND h, Rich* s) {
  s->dirty = true;
  InvalidateRect(h, nullptr, TRUE);
  if (s->eventMask & ENM_CHANGE) Command(h, EN_CHANGE);
}

void SetSel(Rich* s, int a, int b) {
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

// Replaces the selection with text in the insertion format; false at the limit.
bool Replace(HWND h, Rich* s, const std::u32string& in) {
  std::u32string t = in;
  int room = s->limit - ((int)s->text.size() - (s->selMax - s->selMin));
  bool clipped = false;
  if ((int)t.size() > room) {
    t.resize(std::max(0, room));
    clipped = true;
  }
  if (t.empty() && s->selMax == s->selMin) {  // nothing to change
    if (clipped) Command(h, EN_MAXTEXT);
    return !clipped;
  }
  int fi = s->insertFmt;
  if (s->selMax > s->selMin) fi = s->fmt[s->selMin];
  s->text.replace(s->selMin, s->selMax - s->selMin, t);
  s->fmt.erase(s->fmt.begin() + s->selMin, s->fmt.begin() + s->selMax);
  s->fmt.insert(s->fmt.begin() + s->selMin, t.size(), (uint16_t)fi);
  s->selMin = s->selMax = s->selMin + (int)t.size();
  s->insertFmt = fi;
  Changed(h, s);
  if (clipped) Command(h, EN_MAXTEXT);
  return !clipped;
}

// Character at a client point.
int CharAt(HWND h, Rich* s, POINT pt) {
  Layout(h, s);
  if (s->lines.empty()) return 0;
  int top = s->lines[std::min(s->firstLine, (int)s->lines.size() - 1)].y;
  int l = s->firstLine;
  while (l + 1 < (int)s->lines.size() && s->lines[l + 1].y - top <= pt.y) ++l;
  const Line& ln = s->lines[l];
  HDC dc = GetDC(h);
  HGDIOBJ of = SelectObject(dc, FontFor(s, s->formats[0]));
  int x = 2, cp = ln.start;
  for (; cp < ln.end; ++cp) {
    int w = CharWidth(dc, s, cp);
    if (pt.x < x + w / 2) break;
    x += w;
  }
  SelectObject(dc, of);
  ReleaseDC(h, dc);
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
    int x = 2;
    int i = ln.start;
    while (i < ln.end) {
      // a run: same format and same selection state
      bool sel = showSel && i >= s->selMin && i < s->selMax;
      int j = i + 1;
      while (j < ln.end && s->fmt[j] == s->fmt[i] && (showSel && j >= s->selMin && j < s->selMax) == sel) ++j;
      const Format& f = s->formats[s->fmt[i]];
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

LRESULT CALLBACK RichProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  LRESULT r;
  if (m != WM_SETFONT && StandardMessage<Rich>(h, m, wp, lp, Paint, &r)) return r;
  Rich* s = State<Rich>(h);
  if (!s) return DefWindowProcA(h, m, wp, lp);
  switch (m) {
    case WM_NCCREATE: {
      s->readOnly = (Style(h) & ES_READONLY) != 0;
      const CREATESTRUCTA* cs = (const CREATESTRUCTA*)lp;
      if (cs && cs->lpszName && *cs->lpszName) {
        s->text = Decode(cs->lpszName);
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
        s->dirty = true;
        if (LOWORD(lp)) InvalidateRect(h, nullptr, TRUE);
      }
      return 0;
    }
    case WM_SIZE:
      s->dirty = true;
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
      s->text = Decode((LPCSTR)lp);
      if ((int)s->text.size() > s->limit) s->text.resize(s->limit);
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
    case EM_REPLACESEL:
      Replace(h, s, Decode((LPCSTR)lp));
      return 0;
    case EM_GETSELTEXT: {
      std::string t = Encode(s->text, s->selMin, s->selMax, false);
      // the buffer is as large as the selection, as the caller sizes it
      return CopyOut(t, (LPSTR)lp, s->selMax - s->selMin + 1);
    }
    case EM_GETTEXTRANGE: {
      TEXTRANGEA* tr = (TEXTRANGEA*)lp;
      if (!tr || !tr->lpstrText) return 0;
      int a = tr->chrg.cpMin, b = tr->chrg.cpMax == -1 ? (int)s->text.size() : tr->chrg.cpMax;
      if (a < 0 || b < a) return 0;
      return CopyOut(Encode(s->text, a, b, false), tr->lpstrText, b - a + 1);
    }
    case EM_SETCHARFORMAT: {
      const CHARFORMATA* cf = (const CHARFORMATA*)lp;
      if (!cf || (cf->cbSize != sizeof(CHARFORMATA) && cf->cbSize != sizeof(CHARFORMAT2A))) return 0;
      if (wp & SCF_ALL) {
        for (auto& f : s->fmt) f = (uint16_t)AddFormat(s, Apply(s->formats[f], cf));
        s->insertFmt = AddFormat(s, Apply(s->formats[s->insertFmt], cf));
      } else if (wp & SCF_SELECTION) {
        if (s->selMax == s->selMin) s->insertFmt = AddFormat(s, Apply(s->formats[s->insertFmt], cf));
        for (int i = s->selMin; i < s->selMax; ++i) s->fmt[i] = (uint16_t)AddFormat(s, Apply(s->formats[s->fmt[i]], cf));
      } else {
        // the default format: the text's font as a whole
        Format base = Apply(s->formats[0], cf);
        s->formats[0] = base;
        if (s->text.empty()) s->insertFmt = 0;
      }
      s->dirty = true;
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
      int v = m == EM_LIMITTEXT ? (int)wp : (int)lp;
      s->limit = v <= 0 ? 0x7FFFFFFE : v;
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
      return 0;
    case EM_CANPASTE:
      return 0;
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
    case EM_LINESCROLL:
      ScrollToLine(h, s, s->firstLine + (int)lp);
      return TRUE;
    case EM_SCROLLCARET:
      ScrollCaret(h, s);
      return 0;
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
      switch (wp) {
        case VK_LEFT: SetSel(s, std::max(0, s->selMin - 1), std::max(0, s->selMin - 1)); break;
        case VK_RIGHT: SetSel(s, std::min(n, s->selMax + 1), std::min(n, s->selMax + 1)); break;
        case VK_HOME: SetSel(s, 0, 0); break;
        case VK_END: SetSel(s, n, n); break;
        case VK_DELETE:
          if (!s->readOnly) {
            if (s->selMax == s->selMin && s->selMax < n) ++s->selMax;
            Replace(h, s, U"");
          }
          break;
        default:
          return 0;
      }
      ScrollCaret(h, s);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    }
    case WM_CHAR: {
      if (s->readOnly) return 0;
      char32_t c = (char32_t)wp;
      if (c == '\b') {
        if (s->selMax == s->selMin && s->selMin > 0) --s->selMin;
        Replace(h, s, U"");
      } else if (c == '\r' || c == '\n') {
        if (Style(h) & ES_MULTILINE) Replace(h, s, U"\r");
      } else if (c >= 0x20 && c != 0x7F) {
        Replace(h, s, std::u32string(1, c));
      }
      ScrollCaret(h, s);
      return 0;
    }
  }
  return DefWindowProcA(h, m, wp, lp);
}

}  // namespace

namespace velctl {
void RegisterRichEdit() {
  RegisterControlClass(RICHEDIT_CLASSA, RichProc, CS_DBLCLKS, LoadCursorA(nullptr, IDC_IBEAM));
  RegisterControlClass(RICHEDIT_CLASS10A, RichProc, CS_DBLCLKS, LoadCursorA(nullptr, IDC_IBEAM));
}
}  // namespace velctl

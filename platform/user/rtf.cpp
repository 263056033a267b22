// Reader and writer of the rich text subset the rich edit control streams
// (see rtf.h). Bytes in a code page (\'hh and 8-bit text) are decoded with
// iconv; the writer needs no code page, as it writes \uN for everything
// beyond ASCII.
#include "rtf.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

#include "richedit.h"

namespace velrtf {
namespace {

constexpr size_t kMaxDepth = 256;    // deeper groups are read as if absent
constexpr size_t kMaxWord = 32;      // letters of a control word kept
constexpr size_t kMaxTable = 4096;   // fonts and colours
constexpr size_t kMaxName = 255;     // bytes of a font name
constexpr long kMaxParam = 1 << 30;  // control word parameters are clamped to this

enum class Dest { Text, Skip, FontTable, ColorTable };

struct State {
  Dest dest = Dest::Text;
  int font = -1;        // font number of \f; -1: the document's default font
  int color = 0;        // colour table index; 0: automatic
  int halfPoints = -1;  // \fs; -1: the base size
  DWORD effects = 0;
  int uc = 1;  // fallback characters after \uN
};

struct Font {
  int charset = 0;
  int cpg = 0;  // \cpg, overrides the charset's code page
  std::string name;
};

// Destinations whose contents are not text of the document.
const char* const kSkipped[] = {"stylesheet",   "info",      "pict",     "object",    "header",
                                "headerl",      "headerr",   "headerf",  "footer",    "footerl",
                                "footerr",      "footerf",   "footnote", "listtable", "listoverridetable",
                                "rsidtbl",      "generator", "xmlnstbl", "themedata", "colorschememapping",
                                "latentstyles", "datastore", "fldinst",  "pntext",    "pntxta",
                                "pntxtb",       "bkmkstart", "bkmkend",  "filetbl",   "revtbl",
                                "nonshppict",   "private",   "template", "userprops"};

int CodePageOfCharset(int charset, int doc) {
  switch (charset) {
    case 0: return 1252;
    case 77: return 10000;
    case 128: return 932;
    case 129: return 949;
    case 130: return 1361;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    case 255: return 437;
    default: return doc;
  }
}

std::string IconvName(int cp) {
  switch (cp) {
    case 65001: return "UTF-8";
    case 936: return "GBK";
    case 950: return "BIG5";
    case 932: return "CP932";
    case 949: return "CP949";
    case 1361: return "JOHAB";
    case 10000: return "MACINTOSH";
    default: return "CP" + std::to_string(cp);
  }
}

bool IsLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
int Hex(unsigned char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

class Reader {
 public:
  Reader(const char* data, size_t size, const CharFormat& base, size_t maxChars, std::vector<Run>* out)
      : p_((const unsigned char*)data), end_(p_ + size), base_(base), max_(maxChars), out_(out) {}
  ~Reader() {
    for (auto& c : iconvs_)
      if (c.second != (iconv_t)-1) iconv_close(c.second);
  }

  void Read() {
    while (p_ < end_ && !full_) {
      unsigned char c = *p_++;
      if (overflow_ > 0) {  // inside groups nested too deep: only braces count
        if (c == '{')
          ++overflow_;
        else if (c == '}')
          --overflow_;
        else if (c == '\\' && p_ < end_)
          ++p_;
        continue;
      }
      switch (c) {
        case '{':
          Flush();
          if (stack_.size() >= kMaxDepth) {
            overflow_ = 1;
            break;
          }
          stack_.push_back(st_);
          groupStart_ = true;
          break;
        case '}':
          Flush();
          if (stack_.empty()) return;
          Pop();
          if (stack_.empty()) return;  // the document's group is closed
          break;
        case '\\': Control(); break;
        case '\r':
        case '\n': break;
        default: Char(c); break;
      }
    }
    Flush();
    if (st_.dest == Dest::FontTable) CommitFont();
  }

 private:
  void Pop() {
    Dest was = st_.dest;
    st_ = stack_.back();
    stack_.pop_back();
    skip_ = 0;
    dirty_ = true;
    groupStart_ = false;
    if (was == Dest::FontTable && st_.dest != Dest::FontTable) CommitFont();
  }

  // A character of the document (not a control word).
  void Char(unsigned char c) {
    groupStart_ = false;
    if (skip_ > 0) {
      --skip_;
      return;
    }
    switch (st_.dest) {
      case Dest::Skip: return;
      case Dest::ColorTable:
        if (c == ';') CommitColor();
        return;
      case Dest::FontTable:
        if (c == ';') {
          Flush();
          CommitFont();
          return;
        }
        break;
      case Dest::Text: break;
    }
    if (c >= 0x80) {
      Byte(c);
      return;
    }
    Flush();
    if (c >= 0x20 || c == '\t') Emit(c);
  }

  void Byte(unsigned char b) {
    if (st_.dest != Dest::Text && st_.dest != Dest::FontTable) return;
    int cp = CodePage();
    if (!pending_.empty() && cp != pendingCp_) Flush();
    pendingCp_ = cp;
    pending_.push_back((char)b);
  }

  int CodePage() {
    if (st_.dest == Dest::FontTable) return font_.cpg ? font_.cpg : CodePageOfCharset(font_.charset, docCp_);
    auto it = fonts_.find(st_.font >= 0 ? st_.font : deff_);
    if (it == fonts_.end()) return docCp_;
    return it->second.cpg ? it->second.cpg : CodePageOfCharset(it->second.charset, docCp_);
  }

  // Decodes the bytes gathered in one code page.
  void Flush() {
    if (pending_.empty()) return;
    std::string bytes;
    bytes.swap(pending_);
    iconv_t cd = Converter(pendingCp_);
    if (cd == (iconv_t)-1) {
      for (unsigned char b : bytes) Emit(b);  // as Latin-1
      return;
    }
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* in = bytes.data();
    size_t inLeft = bytes.size();
    while (inLeft > 0) {
      char32_t buf[64];
      char* out = (char*)buf;
      size_t outLeft = sizeof buf;
      size_t r = iconv(cd, &in, &inLeft, &out, &outLeft);
      int err = r == (size_t)-1 ? errno : 0;
      size_t n = (sizeof buf - outLeft) / sizeof(char32_t);
      for (size_t i = 0; i < n; ++i) Emit(buf[i]);
      if (err == EILSEQ) {  // a byte the code page does not have
        Emit(0xFFFD);
        ++in;
        --inLeft;
      } else if (err == EINVAL) {  // a lead byte without its trail
        Emit(0xFFFD);
        break;
      } else if (err != E2BIG && err != 0) {
        break;
      }
    }
  }

  iconv_t Converter(int cp) {
    auto it = iconvs_.find(cp);
    if (it != iconvs_.end()) return it->second;
    iconv_t cd = iconv_open("UTF-32LE", IconvName(cp).c_str());
    if (cd == (iconv_t)-1) cd = iconv_open("UTF-32LE", "CP1252");
    if (iconvs_.size() < 16)
      iconvs_[cp] = cd;
    else if (cd != (iconv_t)-1) {
      iconv_close(cd);
      cd = (iconv_t)-1;
    }
    return cd;
  }

  void Emit(char32_t c) {
    if (c < 0x20 && c != '\t' && c != '\r') return;  // control characters have no place in the text
    if (high_) {  // a high surrogate not followed by its low half
      high_ = 0;
      Emit(0xFFFD);
    }
    if (st_.dest == Dest::FontTable) {
      if (fontOpen_ && font_.name.size() < kMaxName && c >= 0x20) AppendUtf8(font_.name, c);
      return;
    }
    if (st_.dest != Dest::Text) return;
    if (chars_ >= max_) {
      full_ = true;
      return;
    }
    if (dirty_) {
      CharFormat f = Current();
      dirty_ = false;
      newRun_ = out_->empty() || !(out_->back().format == f);
      if (newRun_) current_ = std::move(f);
    }
    if (newRun_) {
      out_->push_back(Run{{}, current_});
      newRun_ = false;
    }
    out_->back().text.push_back(c);
    ++chars_;
  }

  CharFormat Current() const {
    CharFormat f = base_;
    auto it = fonts_.find(st_.font >= 0 ? st_.font : deff_);
    if (it != fonts_.end() && !it->second.name.empty()) f.face = it->second.name;
    if (st_.halfPoints > 0) f.twips = std::clamp<LONG>(st_.halfPoints * 10, 20, 32000);
    // A document states its colours and effects: without \cf the colour is automatic.
    bool known = st_.color > 0 && (size_t)st_.color < colors_.size() && colors_[st_.color] != CLR_INVALID;
    f.autoColor = !known;
    f.color = known ? colors_[st_.color] : 0;
    f.effects = st_.effects;
    return f;
  }

  void CommitFont() {
    if (!fontOpen_) return;
    fontOpen_ = false;
    while (!font_.name.empty() && font_.name.back() == ' ') font_.name.pop_back();
    if (fonts_.size() < kMaxTable || fonts_.count(fontNumber_)) fonts_[fontNumber_] = font_;
  }

  void CommitColor() {
    if (colors_.size() < kMaxTable) colors_.push_back(anyComponent_ ? RGB(red_, green_, blue_) : CLR_INVALID);
    red_ = green_ = blue_ = 0;
    anyComponent_ = false;
  }

  void SetEffect(DWORD bit, bool hasParam, long param) {
    if (!hasParam || param != 0)
      st_.effects |= bit;
    else
      st_.effects &= ~bit;
    dirty_ = true;
  }

  void Control() {
    if (p_ >= end_) return;
    unsigned char c = *p_;
    if (!IsLetter(c)) {
      ++p_;
      Symbol(c);
      return;
    }
    char word[kMaxWord + 1];
    size_t n = 0;
    while (p_ < end_ && IsLetter(*p_)) {
      if (n < kMaxWord) word[n++] = (char)*p_;
      ++p_;
    }
    word[n] = 0;
    bool hasParam = false, negative = false;
    long param = 0;
    if (p_ < end_ && *p_ == '-' && p_ + 1 < end_ && IsDigit(p_[1])) {
      negative = true;
      ++p_;
    }
    while (p_ < end_ && IsDigit(*p_)) {
      hasParam = true;
      param = std::min(kMaxParam, param * 10 + (*p_ - '0'));
      ++p_;
    }
    if (negative) param = -param;
    if (p_ < end_ && *p_ == ' ') ++p_;  // the delimiter belongs to the word
    bool first = groupStart_;
    groupStart_ = false;
    if (!strcmp(word, "bin")) {  // binary data: skipped whatever the destination
      Flush();
      size_t skip = hasParam && param > 0 ? (size_t)param : 0;
      p_ += std::min(skip, (size_t)(end_ - p_));
      return;
    }
    if (skip_ > 0 && strcmp(word, "u") != 0) {  // a control word counts as one fallback character
      --skip_;
      return;
    }
    Word(word, hasParam, param, first);
  }

  void Symbol(unsigned char c) {
    bool first = groupStart_;
    groupStart_ = false;
    if (skip_ > 0 && c != '\'' && c != '*') {  // a control symbol counts as one fallback character
      --skip_;
      return;
    }
    switch (c) {
      case '\'': {
        if (end_ - p_ < 2) {  // cut off in the middle
          p_ = end_;
          return;
        }
        if (Hex(p_[0]) < 0 || Hex(p_[1]) < 0) return;
        unsigned char b = (unsigned char)(Hex(p_[0]) * 16 + Hex(p_[1]));
        p_ += 2;
        if (skip_ > 0) {
          --skip_;
          return;
        }
        if (st_.dest == Dest::ColorTable || st_.dest == Dest::Skip) return;
        Byte(b);
        return;
      }
      case '\\':
      case '{':
      case '}':
        Flush();
        if (st_.dest == Dest::Text || st_.dest == Dest::FontTable) Emit(c);
        return;
      case '~':
        Flush();
        Emit(0xA0);
        return;
      case '_':
        Flush();
        Emit(0x2011);
        return;
      case '*':
        if (first) st_.dest = Dest::Skip;
        return;
      case '\r':
      case '\n':
        Flush();
        Emit('\r');
        return;
      case '\t':
        Flush();
        Emit('\t');
        return;
      default: return;
    }
  }

  void Word(const char* w, bool hasParam, long param, bool first) {
    auto is = [w](const char* s) { return strcmp(w, s) == 0; };
    if (is("fonttbl")) {
      Flush();
      st_.dest = Dest::FontTable;
      return;
    }
    if (is("colortbl")) {
      Flush();
      st_.dest = Dest::ColorTable;
      return;
    }
    for (const char* s : kSkipped)
      if (is(s)) {
        Flush();
        st_.dest = Dest::Skip;
        return;
      }
    (void)first;
    if (st_.dest == Dest::Skip) return;
    if (st_.dest == Dest::ColorTable) {
      int v = (int)std::clamp<long>(param, 0, 255);
      if (is("red"))
        red_ = v, anyComponent_ = true;
      else if (is("green"))
        green_ = v, anyComponent_ = true;
      else if (is("blue"))
        blue_ = v, anyComponent_ = true;
      return;
    }
    if (st_.dest == Dest::FontTable) {
      if (is("f")) {
        Flush();
        CommitFont();
        fontOpen_ = true;
        fontNumber_ = (int)param;
        font_ = Font{};
      } else if (is("fcharset")) {
        Flush();
        font_.charset = (int)param;
      } else if (is("cpg")) {
        Flush();
        font_.cpg = (int)std::clamp<long>(param, 0, 65535);
      } else if (is("u") && hasParam) {
        Unicode(param);
      }
      return;
    }
    // Document text.
    if (is("par") || is("line"))
      Flush(), Emit('\r');
    else if (is("tab"))
      Flush(), Emit('\t');
    else if (is("u") && hasParam)
      Unicode(param);
    else if (is("b"))
      SetEffect(CFE_BOLD, hasParam, param);
    else if (is("i"))
      SetEffect(CFE_ITALIC, hasParam, param);
    else if (is("strike"))
      SetEffect(CFE_STRIKEOUT, hasParam, param);
    else if (is("ul") || is("uld") || is("uldb") || is("ulw") || is("uldash") || is("ulwave") || is("ulth"))
      SetEffect(CFE_UNDERLINE, hasParam, param);
    else if (is("ulnone"))
      SetEffect(CFE_UNDERLINE, true, 0);
    else if (is("fs")) {
      if (hasParam && param > 0) st_.halfPoints = (int)std::min<long>(param, 3200), dirty_ = true;
    } else if (is("cf")) {
      st_.color = hasParam ? (int)std::clamp<long>(param, 0, kMaxTable) : 0;
      dirty_ = true;
    } else if (is("f")) {
      Flush();
      st_.font = hasParam ? (int)param : -1;
      dirty_ = true;
    } else if (is("plain")) {
      Flush();
      st_.font = -1;
      st_.color = 0;
      st_.halfPoints = -1;
      st_.effects = 0;
      dirty_ = true;
    } else if (is("uc")) {
      st_.uc = (int)std::clamp<long>(param, 0, 10);
    } else if (is("ansi")) {
      docCp_ = 1252;
    } else if (is("ansicpg")) {
      if (param > 0) docCp_ = (int)std::min<long>(param, 65535);
    } else if (is("mac")) {
      docCp_ = 10000;
    } else if (is("pc")) {
      docCp_ = 437;
    } else if (is("pca")) {
      docCp_ = 850;
    } else if (is("deff")) {
      deff_ = (int)param;
      dirty_ = true;
    } else if (is("emdash"))
      Flush(), Emit(0x2014);
    else if (is("endash"))
      Flush(), Emit(0x2013);
    else if (is("lquote"))
      Flush(), Emit(0x2018);
    else if (is("rquote"))
      Flush(), Emit(0x2019);
    else if (is("ldblquote"))
      Flush(), Emit(0x201C);
    else if (is("rdblquote"))
      Flush(), Emit(0x201D);
    else if (is("bullet"))
      Flush(), Emit(0x2022);
    else if (is("emspace"))
      Flush(), Emit(0x2003);
    else if (is("enspace"))
      Flush(), Emit(0x2002);
  }

  // \uN: N is a signed 16-bit unit; surrogate pairs come as two.
  void Unicode(long n) {
    Flush();
    if (n < -32768 || n > 65535) return;
    char32_t u = (char32_t)(n < 0 ? n + 65536 : n);
    int uc = st_.uc;
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (high_) {  // the earlier high half had no low half
        high_ = 0;
        Emit(0xFFFD);
      }
      high_ = u;
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      char32_t c = high_ ? 0x10000 + ((high_ - 0xD800) << 10) + (u - 0xDC00) : 0xFFFD;
      high_ = 0;
      Emit(c);
    } else {
      Emit(u ? u : 0xFFFD);
    }
    skip_ = uc;
  }

  const unsigned char* p_;
  const unsigned char* end_;
  CharFormat base_;
  size_t max_;
  std::vector<Run>* out_;
  size_t chars_ = 0;
  bool full_ = false;
  std::vector<State> stack_;
  State st_;
  int overflow_ = 0;
  bool groupStart_ = false;
  int skip_ = 0;
  char32_t high_ = 0;
  int docCp_ = 1252;
  int deff_ = -1;
  std::map<int, Font> fonts_;
  Font font_;
  int fontNumber_ = 0;
  bool fontOpen_ = false;
  std::vector<COLORREF> colors_;
  int red_ = 0, green_ = 0, blue_ = 0;
  bool anyComponent_ = false;
  std::string pending_;
  int pendingCp_ = 1252;
  std::map<int, iconv_t> iconvs_;
  bool dirty_ = true, newRun_ = false;
  CharFormat current_;
};

// Text of a run or a font name, escaped; non-ASCII as \uN with '?' as fallback.
void Escape(std::string& out, const std::u32string& text, bool name) {
  char buf[24];
  for (char32_t c : text) {
    if (c == '\\' || c == '{' || c == '}') {
      out.push_back('\\');
      out.push_back((char)c);
    } else if (c == '\r') {
      out += "\\par\r\n";
    } else if (c == '\t') {
      out += "\\tab ";
    } else if (name && c == ';') {
      out += "\\'3b";
    } else if (c < 0x20) {
      // control characters have no place in the text
    } else if (c < 0x80) {
      out.push_back((char)c);
    } else if (c > 0xFFFF && c <= 0x10FFFF) {
      char32_t v = c - 0x10000;
      snprintf(buf, sizeof buf, "\\u%d?\\u%d?", (int)(int16_t)(0xD800 + (v >> 10)),
               (int)(int16_t)(0xDC00 + (v & 0x3FF)));
      out += buf;
    } else {
      snprintf(buf, sizeof buf, "\\u%d?", (int)(int16_t)(uint16_t)(c > 0x10FFFF ? 0xFFFD : c));
      out += buf;
    }
  }
}

std::u32string Utf32(const std::string& s) {
  std::u32string out;
  const unsigned char* p = (const unsigned char*)s.data();
  const unsigned char* e = p + s.size();
  while (p < e) {
    char32_t c = *p++;
    int n = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    if (n < 0) {
      out.push_back(0xFFFD);
      continue;
    }
    c &= n == 0 ? 0x7F : n == 1 ? 0x1F : n == 2 ? 0x0F : 0x07;
    for (int i = 0; i < n; ++i) {
      if (p >= e || (*p & 0xC0) != 0x80) {
        c = 0xFFFD;
        break;
      }
      c = (c << 6) | (*p++ & 0x3F);
    }
    out.push_back(c);
  }
  return out;
}

}  // namespace

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back((char)c);
  } else if (c < 0x800) {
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

bool LooksLikeRtf(const char* data, size_t size) {
  size_t i = 0;
  while (i < size && (data[i] == ' ' || data[i] == '\r' || data[i] == '\n' || data[i] == '\t')) ++i;
  return size - i >= 5 && memcmp(data + i, "{\\rtf", 5) == 0;
}

bool ReadRtf(const char* data, size_t size, const CharFormat& base, size_t maxChars, std::vector<Run>* runs) {
  runs->clear();
  if (!data || !LooksLikeRtf(data, size)) return false;
  Reader r(data, size, base, maxChars, runs);
  r.Read();
  return true;
}

std::string WriteRtf(const std::vector<Run>& runs) {
  std::vector<std::string> fonts;
  std::vector<COLORREF> colors;
  for (auto& r : runs) {
    if (std::find(fonts.begin(), fonts.end(), r.format.face) == fonts.end()) fonts.push_back(r.format.face);
    if (!r.format.autoColor && std::find(colors.begin(), colors.end(), r.format.color) == colors.end())
      colors.push_back(r.format.color);
  }
  std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl";
  char buf[96];
  for (size_t i = 0; i < fonts.size(); ++i) {
    snprintf(buf, sizeof buf, "{\\f%zu\\fnil\\fcharset0 ", i);
    out += buf;
    Escape(out, Utf32(fonts[i]), true);
    out += ";}";
  }
  out += "}\r\n{\\colortbl ;";
  for (COLORREF c : colors) {
    snprintf(buf, sizeof buf, "\\red%d\\green%d\\blue%d;", GetRValue(c), GetGValue(c), GetBValue(c));
    out += buf;
  }
  out += "}\r\n\\pard\\plain";
  const CharFormat* prev = nullptr;
  for (auto& r : runs) {
    const CharFormat& f = r.format;
    size_t fi = std::find(fonts.begin(), fonts.end(), f.face) - fonts.begin();
    size_t ci = f.autoColor ? 0 : std::find(colors.begin(), colors.end(), f.color) - colors.begin() + 1;
    if (!prev || prev->face != f.face) out += "\\f" + std::to_string(fi);
    if (!prev || prev->twips != f.twips) out += "\\fs" + std::to_string(std::max<LONG>(1, f.twips / 10));
    if (!prev || prev->autoColor != f.autoColor || prev->color != f.color) out += "\\cf" + std::to_string(ci);
    struct Effect {
      DWORD bit;
      const char* on;
      const char* off;
    } effects[] = {{CFE_BOLD, "\\b", "\\b0"},
                   {CFE_ITALIC, "\\i", "\\i0"},
                   {CFE_UNDERLINE, "\\ul", "\\ulnone"},
                   {CFE_STRIKEOUT, "\\strike", "\\strike0"}};
    for (auto& e : effects)
      if (!prev || ((prev->effects ^ f.effects) & e.bit)) out += (f.effects & e.bit) ? e.on : e.off;
    out.push_back(' ');
    Escape(out, r.text, false);
    prev = &f;
  }
  out += "}";
  return out;
}

}  // namespace velrtf

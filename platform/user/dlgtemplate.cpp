// Dialog template bytes: the reader (DLGTEMPLATE and DLGTEMPLATEEX, every
// field bounds-checked) and the writer that turns a DLGDEF table into them.
// Also the text helpers the controls share (code-page text).
#include <algorithm>
#include <cstring>

#include "controls_internal.h"

namespace veluser {

// ---- text -------------------------------------------------------------------------------------------------

std::string Utf16ToAcp(const WORD* s, size_t n) {
  if (!n) return {};
  int m = WideCharToMultiByte(CP_ACP, 0, (LPCWSTR)s, (int)n, nullptr, 0, nullptr, nullptr);
  std::string out((size_t)std::max(m, 0), '\0');
  if (m > 0) WideCharToMultiByte(CP_ACP, 0, (LPCWSTR)s, (int)n, out.data(), m, nullptr, nullptr);
  return out;
}

void AppendUtf16(std::vector<BYTE>& out, const char* text) {
  if (!text) text = "";
  int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  std::vector<WCHAR> w((size_t)std::max(n, 1), 0);
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text, -1, w.data(), n);
  for (int i = 0; i < std::max(n, 1); ++i) {  // with the terminator
    out.push_back((BYTE)(w[i] & 0xFF));
    out.push_back((BYTE)(w[i] >> 8));
  }
}

// Steps by whole characters of the ANSI code page. A double-byte trail byte
// looks like a lead or a single byte, so going back walks from the start.
size_t TextNext(const std::string& s, size_t i) {
  if (i >= s.size()) return s.size();
  return i + velmora::AcpCharLen(s.data() + i, s.size() - i);
}
size_t TextPrev(const std::string& s, size_t i) {
  if (i == 0) return 0;
  if (i > s.size()) i = s.size();
  if (GetACP() == CP_UTF8) {
    --i;
    while (i > 0 && ((unsigned char)s[i] & 0xC0) == 0x80) --i;
    return i;
  }
  return (size_t)(CharPrevA(s.c_str(), s.c_str() + i) - s.c_str());
}
size_t TextFloor(const std::string& s, size_t i) {
  if (i >= s.size()) return s.size();
  if (GetACP() == CP_UTF8) {
    while (i > 0 && ((unsigned char)s[i] & 0xC0) == 0x80) --i;
    return i;
  }
  size_t at = 0;
  while (at < s.size()) {
    size_t next = TextNext(s, at);
    if (next > i) break;
    at = next;
  }
  return at;
}

bool GatherTypedChar(std::string& pending, unsigned char byte) {
  auto need = [](unsigned char lead) -> size_t {
    if (GetACP() == CP_UTF8) return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return IsDBCSLeadByte(lead) ? 2 : 1;
  };
  if (!pending.empty() && pending.size() >= need((unsigned char)pending[0])) pending.clear();  // the last one was whole
  if (byte < 0x80) pending.clear();  // a single byte ends a character cut short
  pending += (char)byte;
  return pending.size() >= need((unsigned char)pending[0]);
}

int CopyOut(const std::string& text, char* out, int max) {
  if (!out || max <= 0) return 0;
  size_t n = text.size();
  if (n > (size_t)max - 1) n = TextFloor(text, (size_t)max - 1);
  memcpy(out, text.data(), n);
  out[n] = 0;
  return (int)n;
}

// ---- reader -------------------------------------------------------------------------------------------------

namespace {

struct Reader {
  const BYTE* p;
  size_t size, pos = 0;
  bool ok = true;
  bool Need(size_t n) {
    if (!ok || pos > size || size - pos < n) ok = false;
    return ok;
  }
  WORD Word() {
    if (!Need(2)) return 0;
    WORD v = (WORD)(p[pos] | (p[pos + 1] << 8));
    pos += 2;
    return v;
  }
  DWORD Dword() {
    DWORD lo = Word();
    return lo | ((DWORD)Word() << 16);
  }
  BYTE Byte() {
    if (!Need(1)) return 0;
    return p[pos++];
  }
  std::string Sz() {
    std::vector<WORD> w;
    for (;;) {
      WORD c = Word();
      if (!ok || c == 0) break;
      w.push_back(c);
    }
    return Utf16ToAcp(w.data(), w.size());
  }
  // A string or, after 0xFFFF, an ordinal.
  std::string SzOrOrd(WORD* ord) {
    *ord = 0;
    if (!Need(2)) return {};
    WORD first = (WORD)(p[pos] | (p[pos + 1] << 8));
    if (first == 0xFFFF) {
      pos += 2;
      *ord = Word();
      return {};
    }
    return Sz();
  }
  void Align4() {
    size_t a = (pos + 3) & ~(size_t)3;
    if (a > size) ok = false;
    else pos = a;
  }
};

const char* ClassFromOrdinal(WORD o) {
  switch (o) {
    case 0x80: return "Button";
    case 0x81: return "Edit";
    case 0x82: return "Static";
    case 0x83: return "ListBox";
    case 0x84: return "ScrollBar";
    case 0x85: return "ComboBox";
  }
  return nullptr;
}

}  // namespace

bool ParseDialogTemplate(const void* data, size_t size, DialogDesc* out) {
  if (!data || !out) return false;
  Reader r{(const BYTE*)data, size};
  DialogDesc d;
  WORD ver = r.Word(), sig = r.Word();
  d.ex = ver == 1 && sig == 0xFFFF;
  r.pos = 0;
  if (d.ex) {
    r.pos = 4;
    d.help = r.Dword();
    d.exstyle = r.Dword();
    d.style = r.Dword();
  } else {
    d.style = r.Dword();
    d.exstyle = r.Dword();
  }
  WORD count = r.Word();
  d.x = (short)r.Word(), d.y = (short)r.Word(), d.cx = (short)r.Word(), d.cy = (short)r.Word();
  d.menu = r.SzOrOrd(&d.menu_ordinal);
  d.cls = r.SzOrOrd(&d.class_ordinal);
  d.title = r.Sz();
  if (d.style & DS_SETFONT) {
    d.points = r.Word();
    if (d.ex) {
      d.weight = r.Word();
      d.italic = r.Byte();
      d.charset = r.Byte();
    }
    d.face = r.Sz();
  }
  if (!r.ok) return false;
  d.items.reserve(count);
  for (WORD i = 0; i < count; ++i) {
    r.Align4();
    DialogItem it;
    if (d.ex) {
      it.help = r.Dword();
      it.exstyle = r.Dword();
      it.style = r.Dword();
    } else {
      it.style = r.Dword();
      it.exstyle = r.Dword();
    }
    it.x = (short)r.Word(), it.y = (short)r.Word(), it.cx = (short)r.Word(), it.cy = (short)r.Word();
    it.id = d.ex ? r.Dword() : r.Word();
    WORD ord;
    it.cls = r.SzOrOrd(&ord);
    if (ord) {
      const char* n = ClassFromOrdinal(ord);
      it.cls = n ? n : "#" + std::to_string(ord);
    }
    it.text = r.SzOrOrd(&it.text_ordinal);
    WORD extra = r.Word();
    if (extra && r.Need(extra)) {
      it.data.assign(r.p + r.pos, r.p + r.pos + extra);
      r.pos += extra;
    }
    if (!r.ok) return false;
    d.items.push_back(std::move(it));
  }
  *out = std::move(d);
  return true;
}

}  // namespace veluser

using namespace veluser;

// ---- writer -----------------------------------------------------------------------------------------------------

DWORD WINAPI BuildDialogTemplate(const DLGDEF* def, void* out, DWORD outSize) {
  if (!def) return 0;
  std::vector<BYTE> b;
  auto word = [&](WORD w) {
    b.push_back((BYTE)(w & 0xFF));
    b.push_back((BYTE)(w >> 8));
  };
  auto dword = [&](DWORD v) {
    word((WORD)(v & 0xFFFF));
    word((WORD)(v >> 16));
  };
  auto align4 = [&] {
    while (b.size() % 4) b.push_back(0);
  };
  DWORD style = def->style;
  if (def->fontFace) style |= DS_SETFONT;
  int count = def->items ? std::max(0, def->itemCount) : 0;
  dword(style);
  dword(def->exStyle);
  word((WORD)count);
  word((WORD)def->x), word((WORD)def->y), word((WORD)def->cx), word((WORD)def->cy);
  word(0);  // no menu
  if (def->className) AppendUtf16(b, def->className);
  else word(0);
  AppendUtf16(b, def->title);
  if (style & DS_SETFONT) {
    word(def->pointSize ? def->pointSize : 8);
    AppendUtf16(b, def->fontFace ? def->fontFace : "MS Sans Serif");
  }
  static const char* const kOrd[] = {"button", "edit", "static", "listbox", "scrollbar", "combobox"};
  for (int i = 0; i < count; ++i) {
    const DLGITEMDEF& it = def->items[i];
    align4();
    dword(it.style | WS_CHILD | WS_VISIBLE);
    dword(it.exStyle);
    word((WORD)it.x), word((WORD)it.y), word((WORD)it.cx), word((WORD)it.cy);
    word((WORD)it.id);
    int ord = -1;
    if (it.className)
      for (int k = 0; k < 6; ++k)
        if (strcasecmp(it.className, kOrd[k]) == 0) ord = 0x80 + k;
    if (ord > 0) {
      word(0xFFFF);
      word((WORD)ord);
    } else {
      AppendUtf16(b, it.className ? it.className : "Static");
    }
    if (it.text && IS_INTRESOURCE(it.text)) {
      word(0xFFFF);  // an image id (icon and bitmap statics)
      word((WORD)(uintptr_t)it.text);
    } else {
      AppendUtf16(b, it.text);
    }
    word(0);  // no creation data
  }
  if (out && outSize >= b.size()) memcpy(out, b.data(), b.size());
  return (DWORD)b.size();
}

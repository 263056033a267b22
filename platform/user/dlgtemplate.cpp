// Dialog template bytes: the reader (DLGTEMPLATE and DLGTEMPLATEEX, every
// field bounds-checked) and the writer that turns a DLGDEF table into them.
// Also the UTF-8 helpers the controls share.
#include <cstring>

#include "controls_internal.h"

namespace veluser {

// ---- text -------------------------------------------------------------------------------------------------

std::string Utf16ToUtf8(const WORD* s, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    uint32_t c = s[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
    if (c < 0x80) out += (char)c;
    else if (c < 0x800) out += (char)(0xC0 | (c >> 6)), out += (char)(0x80 | (c & 0x3F));
    else if (c < 0x10000)
      out += (char)(0xE0 | (c >> 12)), out += (char)(0x80 | ((c >> 6) & 0x3F)), out += (char)(0x80 | (c & 0x3F));
    else
      out += (char)(0xF0 | (c >> 18)), out += (char)(0x80 | ((c >> 12) & 0x3F)),
          out += (char)(0x80 | ((c >> 6) & 0x3F)), out += (char)(0x80 | (c & 0x3F));
  }
  return out;
}

void AppendUtf16(std::vector<BYTE>& out, const char* utf8) {
  auto put = [&](uint32_t w) {
    out.push_back((BYTE)(w & 0xFF));
    out.push_back((BYTE)(w >> 8));
  };
  const unsigned char* p = (const unsigned char*)(utf8 ? utf8 : "");
  while (*p) {
    uint32_t c = *p++;
    int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (c >= 0x80 && more == 0) c = 0xFFFD;
    else if (more) c &= (0x3F >> more);
    for (int i = 0; i < more; ++i) {
      if ((*p & 0xC0) != 0x80) {
        c = 0xFFFD;
        break;
      }
      c = (c << 6) | (*p++ & 0x3F);
    }
    if (c >= 0x10000) {
      c -= 0x10000;
      put(0xD800 + (c >> 10));
      put(0xDC00 + (c & 0x3FF));
    } else {
      put(c);
    }
  }
  put(0);
}

size_t Utf8Next(const std::string& s, size_t i) {
  if (i >= s.size()) return s.size();
  ++i;
  while (i < s.size() && ((unsigned char)s[i] & 0xC0) == 0x80) ++i;
  return i;
}
size_t Utf8Prev(const std::string& s, size_t i) {
  if (i == 0) return 0;
  if (i > s.size()) i = s.size();
  --i;
  while (i > 0 && ((unsigned char)s[i] & 0xC0) == 0x80) --i;
  return i;
}
size_t Utf8Floor(const std::string& s, size_t i) {
  if (i >= s.size()) return s.size();
  while (i > 0 && ((unsigned char)s[i] & 0xC0) == 0x80) --i;
  return i;
}

int CopyOut(const std::string& text, char* out, int max) {
  if (!out || max <= 0) return 0;
  size_t n = text.size();
  if (n > (size_t)max - 1) n = Utf8Floor(text, (size_t)max - 1);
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
    return Utf16ToUtf8(w.data(), w.size());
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

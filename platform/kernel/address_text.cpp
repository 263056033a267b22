// An address as a browser's address box shows it: the characters a reader
// sees, where the address as sent carries them percent-encoded. ICU tells
// which characters those are; it is mapped at the first address shown, not
// at every program's start, and without it nothing is decoded.

#include <dlfcn.h>
#include <unicode/uchar.h>
#include <unicode/uvernum.h>

#include <algorithm>
#include <string>

#include "platform_internal.h"

namespace {

#define VELMORA_ICU_STR2(x) #x
#define VELMORA_ICU_STR(x) VELMORA_ICU_STR2(x)

// ICU's entry points carry its major version in their names.
struct IcuChars {
  decltype(&u_charType) charType = nullptr;
  decltype(&u_hasBinaryProperty) hasProperty = nullptr;
};

const IcuChars* Icu() {
  static const IcuChars* const lib = []() -> const IcuChars* {
    void* h = dlopen("libicuuc.so." VELMORA_ICU_STR(U_ICU_VERSION_MAJOR_NUM), RTLD_NOW | RTLD_LOCAL);
    if (!h) return nullptr;
    static IcuChars f;
    f.charType = reinterpret_cast<decltype(f.charType)>(dlsym(h, VELMORA_ICU_STR(u_charType)));
    f.hasProperty = reinterpret_cast<decltype(f.hasProperty)>(dlsym(h, VELMORA_ICU_STR(u_hasBinaryProperty)));
    return f.charType && f.hasProperty ? &f : nullptr;
  }();
  return lib;
}

// A character a reader sees for what it is. Not so: controls and format
// characters (the bidi controls among them, which reorder what follows),
// spaces other than ASCII's (a reader takes them for the end of the
// address), characters that draw as nothing (unassigned, private use,
// default-ignorable: zero-width and filler characters) and the lock signs,
// which can pose as the browser's own.
bool Readable(char32_t c) {
  const IcuChars* icu = Icu();
  if (!icu || c == 0x1F50F || c == 0x1F510 || c == 0x1F512 || c == 0x1F513) return false;
  switch (icu->charType(UChar32(c))) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SPACE_SEPARATOR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_UNASSIGNED:
    case U_PRIVATE_USE_CHAR:
    case U_SURROGATE: return false;
    default: return !icu->hasProperty(UChar32(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
  }
}

int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The byte of the escape "%XX" at s[i], or -1.
int EscapedByte(std::string_view s, size_t i) {
  if (i + 2 >= s.size() || s[i] != '%') return -1;
  const int hi = Hex(s[i + 1]), lo = Hex(s[i + 2]);
  return hi < 0 || lo < 0 ? -1 : hi << 4 | lo;
}

// The length of the UTF-8 character whose bytes are b (n of them), 0 when
// they start none: overlong forms, surrogates and values past U+10FFFF are
// not UTF-8.
size_t Utf8Char(const unsigned char* b, size_t n, char32_t* c) {
  const unsigned char lead = b[0];
  const size_t len = lead >= 0xC2 && lead <= 0xDF   ? 2
                     : lead >= 0xE0 && lead <= 0xEF ? 3
                     : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                    : 0;
  if (len == 0 || len > n) return 0;
  char32_t v = lead & (0xFF >> (len + 1));
  for (size_t k = 1; k < len; ++k) {
    if ((b[k] & 0xC0) != 0x80) return 0;
    v = v << 6 | (b[k] & 0x3F);
  }
  if ((len == 3 && v < 0x800) || (len == 4 && (v < 0x10000 || v > 0x10FFFF)) || (v >= 0xD800 && v <= 0xDFFF)) return 0;
  *c = v;
  return len;
}

// The character in the code page when the reader may see it and the code
// page writes it; "" otherwise.
std::string Shown(char32_t c, std::string_view utf8) {
  if (!Readable(c)) return "";
  std::string acp = velmora::Utf8ToAcp(utf8);
  return velmora::AcpToUtf8(acp) == utf8 ? acp : "";
}

}  // namespace

namespace velmora {

std::string ReadableAddress(std::string_view address) {
  const size_t scheme = address.find("://");
  const size_t rest =
      scheme == std::string_view::npos ? 0 : std::min(address.find_first_of("/?#", scheme + 3), address.size());
  std::string out = Utf8ToAcp(address.substr(0, rest));
  const std::string_view s = address.substr(rest);
  for (size_t i = 0; i < s.size();) {
    unsigned char bytes[4];
    char32_t c = 0;
    const int first = EscapedByte(s, i);
    if (first >= 0x80) {
      // A character's bytes, each escaped.
      size_t n = 0;
      for (int b; n < 4 && (b = EscapedByte(s, i + 3 * n)) >= 0; ++n) bytes[n] = (unsigned char)b;
      const size_t len = Utf8Char(bytes, n, &c);
      const std::string shown = len ? Shown(c, std::string_view(reinterpret_cast<char*>(bytes), len)) : "";
      if (!shown.empty()) {
        out += shown;
        i += 3 * len;
      } else {
        out.append(s.substr(i, 3));  // as it stands, its case too
        i += 3;
      }
      continue;
    }
    const unsigned char raw = (unsigned char)s[i];
    if (raw < 0x80) {
      out += char(raw);
      ++i;
      continue;
    }
    // A character beyond ASCII written as it is: shown, or encoded as the
    // address is sent.
    const size_t len = Utf8Char(reinterpret_cast<const unsigned char*>(s.data() + i), s.size() - i, &c);
    const std::string shown = len ? Shown(c, s.substr(i, len)) : "";
    if (!shown.empty())
      out += shown;
    else
      out += PercentEncodeBeyondAscii(s.substr(i, len ? len : 1));
    i += len ? len : 1;
  }
  return out;
}

}  // namespace velmora

// Code pages: the ANSI code page of the installation (GetACP: 936 GBK, 950
// Big5 or 65001 UTF-8, read once from [ClientInfo] CodePage in Velmora.ini),
// MultiByteToWideChar and WideCharToMultiByte for those, the double-byte
// helpers (IsDBCSLeadByte, CharNext, CharPrev) and the conversions the
// stand-in makes at its Linux edges (UTF-8 file names, FreeType, SDL2).
// GBK's tables are Windows' own, written at build time (cp936gen); Big5's
// are built once from glibc's iconv.
// Code pages other than 936 and 950 are treated as UTF-8.

#include <iconv.h>
#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <vector>

#include "cp936_table.h"
#include "kernel_internal.h"
#include "platform_internal.h"
#include "platform_test.h"

using namespace velmora::kernel;

// ---- code pages ---------------------------------------------------------------

namespace {
// Decodes one UTF-8 sequence at s (n bytes left); returns its length and
// sets cp, or returns 0 for an invalid sequence (cp = U+FFFD, length 1).
int DecodeUtf8(const unsigned char* s, int n, char32_t* cp) {
  unsigned char c = s[0];
  if (c < 0x80) {
    *cp = c;
    return 1;
  }
  int len = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
  if (c >= 0xF5) len = 0;
  if (len == 0 || len > n) {
    *cp = 0xFFFD;
    return 0;
  }
  char32_t v = c & (0xFF >> (len + 1));
  for (int i = 1; i < len; ++i) {
    if ((s[i] & 0xC0) != 0x80) {
      *cp = 0xFFFD;
      return 0;
    }
    v = (v << 6) | (s[i] & 0x3F);
  }
  if ((len == 3 && v < 0x800) || (len == 4 && (v < 0x10000 || v > 0x10FFFF)) || (v >= 0xD800 && v <= 0xDFFF)) {
    *cp = 0xFFFD;
    return 0;
  }
  *cp = v;
  return len;
}
}  // namespace

namespace {

constexpr UINT kDefaultCodePage = 936;
std::atomic<UINT> g_test_cp{0};

bool IsDbcs(UINT cp) { return cp == 936 || cp == 950; }

bool Known(UINT cp) { return IsDbcs(cp) || cp == CP_UTF8; }

// GBK, or what VELMORA_DEFAULT_CODEPAGE names (so that the test suite can run
// once in each code page without an ini file in every test folder).
UINT DefaultCodePage() {
  const char* v = getenv("VELMORA_DEFAULT_CODEPAGE");
  UINT cp = v ? (UINT)strtoul(v, nullptr, 10) : 0;
  return Known(cp) ? cp : kDefaultCodePage;
}

// [ClientInfo] CodePage of Velmora.ini in the program folder, read directly
// (the ini functions map paths, which needs the code page).
UINT ReadCodePageSetting() {
  std::ifstream in(velmora::ProgramFolder() + "/Velmora.ini");
  std::string line;
  bool in_section = false;
  while (std::getline(in, line)) {
    size_t b = line.find_first_not_of(" \t\r\xEF\xBB\xBF");
    if (b == std::string::npos) continue;
    line = line.substr(b);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
    if (line[0] == '[') {
      in_section = strncasecmp(line.c_str(), "[ClientInfo]", 12) == 0;
      continue;
    }
    size_t eq = line.find('=');
    if (!in_section || eq == std::string::npos) continue;
    std::string key = line.substr(0, eq);
    while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.pop_back();
    if (strcasecmp(key.c_str(), "CodePage") != 0) continue;
    UINT cp = (UINT)strtoul(line.c_str() + eq + 1, nullptr, 10);
    return Known(cp) ? cp : DefaultCodePage();
  }
  return DefaultCodePage();
}

UINT Acp() {
  if (UINT t = g_test_cp.load(std::memory_order_relaxed)) return t;
  static const UINT cp = ReadCodePageSetting();
  return cp;
}

UINT Resolve(UINT cp) {
  if (cp == CP_ACP || cp == 1 /* CP_OEMCP */ || cp == 3 /* CP_THREAD_ACP */) return Acp();
  return cp;
}

// A double-byte code page both ways: wide[lead << 8 | trail] (single bytes
// at their own index) and narrow[UTF-16 unit] (0: none); best_fit: what a
// unit without a code becomes unless WC_NO_BEST_FIT_CHARS, sorted by unit.
struct DbcsTable {
  const char16_t* wide;
  const uint16_t* narrow;
  const cp936::BestFit* best_fit = nullptr;
  size_t best_fit_count = 0;
};

// Big5 from glibc's iconv, built once.
const DbcsTable& Big5Table() {
  static const DbcsTable table = [] {
    static std::vector<char16_t> wide(65536, 0);
    static std::vector<uint16_t> narrow(65536, 0);
    iconv_t cd = iconv_open("UTF-16LE", "CP950");
    auto conv = [&](const char* in, size_t n) -> char16_t {
      char16_t out[4];
      char* ip = const_cast<char*>(in);
      char* op = reinterpret_cast<char*>(out);
      size_t il = n, ol = sizeof out;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      if (iconv(cd, &ip, &il, &op, &ol) == (size_t)-1 || il != 0 || ol != sizeof out - 2) return 0;
      return out[0];
    };
    for (unsigned b = 0; b < 0x80; ++b) wide[b] = (char16_t)b;
    if (cd != (iconv_t)-1) {
      for (unsigned b = 0x80; b < 0x100; ++b) {
        char c = (char)b;
        wide[b] = conv(&c, 1);
      }
      // A lead byte's pairs go through iconv as one row: a call per pair
      // costs far more than the conversion itself, and the table is built
      // on the way to the first window. A pair iconv refuses is left out
      // and the row goes on after it. Where the output does not match the
      // pairs one unit for one pair, the row is converted pair by pair.
      char row[2 * 0xBF];
      char16_t out[0xBF + 8];
      unsigned trails[0xBF];
      for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
        size_t n = 0;
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
          if (trail == 0x7F) continue;
          row[2 * n] = (char)lead;
          row[2 * n + 1] = (char)trail;
          trails[n++] = trail;
        }
        bool aligned = true;
        for (size_t done = 0; done < n && aligned;) {
          char* ip = row + 2 * done;
          char* op = reinterpret_cast<char*>(out);
          size_t il = 2 * (n - done), ol = sizeof out;
          iconv(cd, nullptr, nullptr, nullptr, nullptr);
          size_t rc = iconv(cd, &ip, &il, &op, &ol);
          int err = errno;
          size_t used = (size_t)(ip - (row + 2 * done)), units = (size_t)(op - reinterpret_cast<char*>(out)) / 2;
          aligned = used % 2 == 0 && units == used / 2 && (rc != (size_t)-1 || err == EILSEQ || err == EINVAL);
          for (size_t k = 0; aligned && k < units; ++k) aligned = out[k] < 0xD800 || out[k] > 0xDFFF;
          if (!aligned) break;
          for (size_t k = 0; k < units; ++k) wide[lead << 8 | trails[done + k]] = out[k];
          done += units;
          if (rc == (size_t)-1) ++done;  // the pair at `done` has no character
        }
        if (!aligned)
          for (size_t k = 0; k < n; ++k) wide[lead << 8 | trails[k]] = conv(row + 2 * k, 2);
      }
      iconv_close(cd);
    }
    for (unsigned i = 0x10000; i-- > 1;)
      if (char16_t w = wide[i]; w && !narrow[w]) narrow[w] = (uint16_t)i;
    for (unsigned b = 1; b < 0x80; ++b) narrow[b] = (uint16_t)b;
    return DbcsTable{wide.data(), narrow.data()};
  }();
  return table;
}

// GBK as Windows converts it, written at build time (nothing to build here).
const DbcsTable kGbk{cp936::kWide, cp936::kNarrow, cp936::kBestFit, cp936::kBestFitCount};

const DbcsTable& Table(UINT cp) { return cp == 936 ? kGbk : Big5Table(); }

bool Lead(UINT cp, unsigned char b) { return IsDbcs(cp) && b >= 0x81 && b <= 0xFE; }

// The table is taken at the first byte or unit outside ASCII, which reads
// the same in every code page here: ASCII text never builds it.
int DbcsToWide(UINT cp, DWORD flags, const unsigned char* s, int srcLen, LPWSTR dst, int dstLen) {
  const DbcsTable* table = nullptr;
  int out = 0;
  for (int i = 0; i < srcLen;) {
    char16_t w;
    if (s[i] < 0x80) {
      w = s[i];
      ++i;
    } else {
      if (!table) table = &Table(cp);
      const DbcsTable& t = *table;
      if (Lead(cp, s[i]) && i + 1 < srcLen && t.wide[s[i] << 8 | s[i + 1]]) {
        w = t.wide[s[i] << 8 | s[i + 1]];
        i += 2;
      } else if (t.wide[s[i]]) {
        w = t.wide[s[i]];
        ++i;
      } else {
        if (flags & MB_ERR_INVALID_CHARS) {
          SetLastError(ERROR_NO_UNICODE_TRANSLATION);
          return 0;
        }
        w = 0xFFFD;
        ++i;
      }
    }
    if (dstLen > 0) {
      if (out >= dstLen) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
      }
      dst[out] = w;
    }
    ++out;
  }
  return out;
}

// The code a unit without one of its own takes as its best fit; 0: none.
uint16_t BestFitCode(const DbcsTable& t, char16_t w) {
  const cp936::BestFit* end = t.best_fit + t.best_fit_count;
  const cp936::BestFit* it =
      std::lower_bound(t.best_fit, end, w, [](const cp936::BestFit& f, char16_t u) { return f.unit < u; });
  return it != end && it->unit == w ? it->code : 0;
}

int WideToDbcs(UINT cp, DWORD flags, LPCWSTR src, int srcLen, LPSTR dst, int dstLen, LPCSTR defChar,
               LPBOOL usedDefault) {
  const DbcsTable* table = nullptr;
  int out = 0;
  for (int i = 0; i < srcLen; ++i) {
    char16_t w = src[i];
    if (w >= 0x80 && !table) table = &Table(cp);
    uint16_t n = w < 0x80 ? w : table->narrow[w];
    if (!n && w && !(flags & WC_NO_BEST_FIT_CHARS)) n = BestFitCode(*table, w);
    if (w >= 0xD800 && w <= 0xDBFF && i + 1 < srcLen && src[i + 1] >= 0xDC00 && src[i + 1] <= 0xDFFF) ++i;
    char buf[2];
    int len;
    if (!w) {
      buf[0] = 0;
      len = 1;
    } else if (!n) {
      buf[0] = defChar && *defChar ? *defChar : '?';
      len = 1;
      if (usedDefault) *usedDefault = TRUE;
    } else if (n >= 0x100) {
      buf[0] = (char)(n >> 8);
      buf[1] = (char)(n & 0xFF);
      len = 2;
    } else {
      buf[0] = (char)n;
      len = 1;
    }
    if (dstLen > 0) {
      if (out + len > dstLen) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
      }
      memcpy(dst + out, buf, len);
    }
    out += len;
  }
  return out;
}

}  // namespace

void PlatformTest_SetCodePage(UINT cp) { g_test_cp.store(cp == CP_ACP ? 0 : cp); }

int WINAPI MultiByteToWideChar(UINT cp, DWORD flags, LPCSTR src, int srcLen, LPWSTR dst, int dstLen) {
  if (!src || srcLen == 0 || dstLen < 0 || (dstLen > 0 && !dst)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (srcLen < 0) srcLen = static_cast<int>(strlen(src)) + 1;
  auto* s = reinterpret_cast<const unsigned char*>(src);
  cp = Resolve(cp);
  if (IsDbcs(cp)) return DbcsToWide(cp, flags, s, srcLen, dst, dstLen);
  int out = 0;
  auto put = [&](char16_t c) -> bool {
    if (dstLen > 0) {
      if (out >= dstLen) return false;
      dst[out] = c;
    }
    ++out;
    return true;
  };
  for (int i = 0; i < srcLen;) {
    char32_t cp;
    int len = DecodeUtf8(s + i, srcLen - i, &cp);
    if (len == 0) {
      if (flags & MB_ERR_INVALID_CHARS) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
      }
      len = 1;
    }
    i += len;
    bool ok = cp >= 0x10000 ? put(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10))) &&
                                  put(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)))
                            : put(static_cast<char16_t>(cp));
    if (!ok) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
  }
  return out;
}

int WINAPI WideCharToMultiByte(UINT cp, DWORD flags, LPCWSTR src, int srcLen, LPSTR dst, int dstLen, LPCSTR defChar,
                               LPBOOL usedDefault) {
  if (!src || srcLen == 0 || dstLen < 0 || (dstLen > 0 && !dst)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (usedDefault) *usedDefault = FALSE;
  if (srcLen < 0) {
    srcLen = 0;
    while (src[srcLen]) ++srcLen;
    ++srcLen;
  }
  cp = Resolve(cp);
  if (IsDbcs(cp)) return WideToDbcs(cp, flags, src, srcLen, dst, dstLen, defChar, usedDefault);
  int out = 0;
  for (int i = 0; i < srcLen; ++i) {
    char32_t cp = src[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < srcLen && src[i + 1] >= 0xDC00 && src[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (src[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    char buf[4];
    int n;
    if (cp < 0x80) {
      buf[0] = static_cast<char>(cp);
      n = 1;
    } else if (cp < 0x800) {
      buf[0] = static_cast<char>(0xC0 | (cp >> 6));
      buf[1] = static_cast<char>(0x80 | (cp & 0x3F));
      n = 2;
    } else if (cp < 0x10000) {
      buf[0] = static_cast<char>(0xE0 | (cp >> 12));
      buf[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      buf[2] = static_cast<char>(0x80 | (cp & 0x3F));
      n = 3;
    } else {
      buf[0] = static_cast<char>(0xF0 | (cp >> 18));
      buf[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      buf[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      buf[3] = static_cast<char>(0x80 | (cp & 0x3F));
      n = 4;
    }
    if (dstLen > 0) {
      if (out + n > dstLen) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
      }
      memcpy(dst + out, buf, n);
    }
    out += n;
  }
  return out;
}

UINT WINAPI GetACP() { return Acp(); }

BOOL WINAPI IsDBCSLeadByteEx(UINT cp, BYTE b) { return Lead(Resolve(cp), b); }
BOOL WINAPI IsDBCSLeadByte(BYTE b) { return Lead(Acp(), b); }

LPSTR WINAPI CharNextA(LPCSTR s) {
  if (!s || !*s) return const_cast<LPSTR>(s);
  return const_cast<LPSTR>(s + velmora::AcpCharLen(s, strnlen(s, 4)));
}

// The start of the character before cur: walks from start, since a
// double-byte trail byte cannot be told from a lead byte on its own.
LPSTR WINAPI CharPrevA(LPCSTR start, LPCSTR cur) {
  if (!start || !cur || cur <= start) return const_cast<LPSTR>(start);
  LPCSTR p = start, prev = start;
  while (p < cur) {
    prev = p;
    p += velmora::AcpCharLen(p, (size_t)(cur - p));
  }
  return const_cast<LPSTR>(prev);
}

namespace velmora {

size_t AcpCharLen(const char* s, size_t n) {
  if (!n) return 0;
  auto* u = reinterpret_cast<const unsigned char*>(s);
  UINT cp = Acp();
  if (IsDbcs(cp)) return Lead(cp, u[0]) && n >= 2 && u[1] ? 2 : 1;
  char32_t c;
  int len = DecodeUtf8(u, (int)std::min<size_t>(n, 4), &c);
  return len > 0 ? (size_t)len : 1;
}

size_t AcpFit(const char* s, size_t len, size_t max) {
  if (len <= max) return len;  // whole: no character to cut
  size_t i = 0;
  while (i < len) {
    size_t n = AcpCharLen(s + i, len - i);
    if (i + n > max) break;
    i += n;
  }
  return i;
}

int AcpCompareNoCase(const char* a, const char* b, size_t n) {
  auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
  size_t i = 0;
  while (i < n) {
    size_t len = AcpCharLen(a + i, strnlen(a + i, 4));
    if (!a[i] || !b[i] || len == 1) {
      int d = fold((unsigned char)a[i]) - fold((unsigned char)b[i]);
      if (d || !a[i]) return d;
      ++i;
      continue;
    }
    for (size_t k = 0; k < len && i < n; ++k, ++i)  // a whole character compares byte for byte
      if (a[i] != b[i]) return (unsigned char)a[i] - (unsigned char)b[i];
  }
  return 0;
}

char32_t AcpDecode(const char* s, size_t len, size_t& i) {
  auto* u = reinterpret_cast<const unsigned char*>(s);
  unsigned char c = u[i];
  UINT cp = Acp();
  if (IsDbcs(cp)) {
    if (c < 0x80) {
      ++i;
      return c;
    }
    const DbcsTable& t = Table(cp);
    if (Lead(cp, c) && i + 1 < len && t.wide[c << 8 | u[i + 1]]) {
      char16_t w = t.wide[c << 8 | u[i + 1]];
      i += 2;
      return w;
    }
    ++i;
    return c < 0x80 ? c : t.wide[c] ? t.wide[c] : 0xFFFD;
  }
  // UTF-8; a byte that starts no valid sequence stands for itself.
  char32_t v;
  int n = DecodeUtf8(u + i, (int)std::min<size_t>(len - i, 4), &v);
  if (n <= 0) {
    ++i;
    return c;
  }
  i += n;
  return v;
}

static std::string Convert(std::string_view in, UINT from, UINT to) {
  // ASCII reads the same in every code page here (GBK, Big5, UTF-8): most
  // trace lines and names take this way without a round trip through UTF-16.
  if (std::all_of(in.begin(), in.end(), [](char c) { return (unsigned char)c < 0x80; })) return std::string(in);
  int n = MultiByteToWideChar(from, 0, in.data(), (int)in.size(), nullptr, 0);
  std::u16string w((size_t)n, u'\0');
  MultiByteToWideChar(from, 0, in.data(), (int)in.size(), (LPWSTR)w.data(), n);
  int m = WideCharToMultiByte(to, 0, (LPCWSTR)w.data(), n, nullptr, 0, nullptr, nullptr);
  std::string out((size_t)m, '\0');
  WideCharToMultiByte(to, 0, (LPCWSTR)w.data(), n, out.data(), m, nullptr, nullptr);
  return out;
}

std::string AcpToUtf8(std::string_view acp) {
  if (!IsDbcs(Acp())) return std::string(acp);
  return Convert(acp, CP_ACP, CP_UTF8);
}

std::string PercentEncodeBeyondAscii(std::string_view s) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  for (const unsigned char c : s) {
    if (c < 0x80) {
      out += char(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string Utf8ToAcp(std::string_view utf8) {
  if (!IsDbcs(Acp())) return std::string(utf8);
  return Convert(utf8, CP_UTF8, CP_ACP);
}

// A literal's text in a double-byte code page.
static std::string LiteralIn(const char* utf8, UINT cp) { return Convert(utf8, CP_UTF8, cp); }

const char* AcpLiteral(const char* utf8) {
  if (!utf8) return utf8;
  UINT cp = Acp();
  if (!IsDbcs(cp)) return utf8;
  const char* p = utf8;
  while (*p && (unsigned char)*p < 0x80) ++p;
  if (!*p) return utf8;  // ASCII reads the same in every code page
  static std::mutex lock;
  // Kept by text (not by pointer, so any string is safe) and never freed: handed-out pointers stay valid.
  static auto* kept = new std::map<std::pair<std::string, UINT>, std::string>;
  std::lock_guard<std::mutex> g(lock);
  auto [it, added] = kept->try_emplace({std::string(utf8), cp});
  if (added) it->second = LiteralIn(utf8, cp);
  return it->second.c_str();
}


}  // namespace velmora

std::string PlatformTest_AcpLiteralText(const char* utf8) {
  UINT cp = Acp();
  return IsDbcs(cp) ? velmora::LiteralIn(utf8, cp) : std::string(utf8);
}

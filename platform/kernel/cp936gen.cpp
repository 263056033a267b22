// Writes code page 936 as Windows converts it (cp936_table.cpp) from ICU's
// "windows-936-2000" converter, which carries Windows' own table: every
// pair of lead 81-FE and trail 40-7E, 80-FE is one character (the
// user-defined codes and the codes without a character are private-use
// characters), 80 is the euro sign, and characters the code page lacks
// have Windows' best fit (ICU's fallbacks). Run by the build; the kernel
// itself never loads ICU for this.
// Usage: cp936gen <output file>

#include <unicode/ucnv.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

const char* kConverter = "windows-936-2000";

// The one UTF-16 unit `bytes` read as, or 0 when they are not one character.
char16_t ToUnit(UConverter* to, const char* bytes, int n) {
  UChar out[4];
  UErrorCode e = U_ZERO_ERROR;
  ucnv_reset(to);
  int len = ucnv_toUChars(to, out, 4, bytes, n, &e);
  return U_SUCCESS(e) && len == 1 ? char16_t(out[0]) : 0;
}

// The bytes of u (a pair as lead << 8 | trail), or 0 when none.
unsigned ToBytes(UConverter* from, char16_t u) {
  UChar in[1] = {UChar(u)};
  char out[8];
  UErrorCode e = U_ZERO_ERROR;
  ucnv_reset(from);
  int len = ucnv_fromUChars(from, out, sizeof out, in, 1, &e);
  if (U_FAILURE(e) || len < 1 || len > 2) return 0;
  return len == 1 ? (unsigned char)out[0] : (unsigned char)out[0] << 8 | (unsigned char)out[1];
}

UConverter* Open(bool fallbacks) {
  UErrorCode e = U_ZERO_ERROR;
  UConverter* c = ucnv_open(kConverter, &e);
  if (U_FAILURE(e)) {
    fprintf(stderr, "cp936gen: ICU has no %s converter (%s)\n", kConverter, u_errorName(e));
    return nullptr;
  }
  ucnv_setToUCallBack(c, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &e);
  ucnv_setFromUCallBack(c, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &e);
  ucnv_setFallback(c, fallbacks);
  return c;
}

void WriteArray(FILE* f, const char* decl, const std::vector<unsigned>& v) {
  fprintf(f, "%s = {\n", decl);
  for (size_t i = 0; i < v.size(); ++i) {
    if (v[i])
      fprintf(f, "0x%X,", v[i]);
    else
      fputs("0,", f);
    if (i % 16 == 15) fputc('\n', f);
  }
  fputs("};\n\n", f);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: cp936gen <output file>\n");
    return 2;
  }
  UConverter* exact = Open(false);
  UConverter* fitting = Open(true);
  if (!exact || !fitting) return 1;

  // Bytes to Unicode: single bytes at their own index, pairs at lead << 8 | trail.
  std::vector<unsigned> wide(0x10000, 0), narrow(0x10000, 0);
  for (unsigned b = 1; b < 0x100; ++b) {
    char c = char(b);
    wide[b] = ToUnit(exact, &c, 1);
  }
  for (unsigned lead = 0x81; lead <= 0xFE; ++lead)
    for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
      if (trail == 0x7F) continue;
      const char pair[2] = {char(lead), char(trail)};
      wide[lead << 8 | trail] = ToUnit(exact, pair, 2);
      if (!wide[lead << 8 | trail]) {
        fprintf(stderr, "cp936gen: %s reads %02X %02X as no single character\n", kConverter, lead, trail);
        return 1;
      }
    }
  // Unicode to bytes: the inverse, which the converter must agree with.
  for (unsigned i = 1; i < 0x10000; ++i) {
    if (!wide[i]) continue;
    if (narrow[wide[i]]) {
      fprintf(stderr, "cp936gen: U+%04X has two codes\n", wide[i]);
      return 1;
    }
    narrow[wide[i]] = i;
  }
  for (unsigned u = 1; u < 0x10000; ++u)
    if (narrow[u] && ToBytes(exact, char16_t(u)) != narrow[u]) {
      fprintf(stderr, "cp936gen: U+%04X converts to %X, not back to %X\n", u, ToBytes(exact, char16_t(u)), narrow[u]);
      return 1;
    }

  // Best fit: what a character without a code of its own becomes. ICU's
  // fallbacks also turn five halfwidth forms (arrows, a circle) into
  // control characters (escape, tab); Windows' table has no best fit for
  // them, and text must not grow a control character it never had.
  std::vector<unsigned> best;  // unit << 16 | bytes
  for (unsigned u = 0x80; u < 0x10000; ++u) {
    if (narrow[u] || (u >= 0xD800 && u <= 0xDFFF)) continue;
    unsigned bytes = ToBytes(fitting, char16_t(u));
    if (bytes >= 0x20) best.push_back(u << 16 | bytes);
  }

  FILE* f = fopen(argv[1], "w");
  if (!f) {
    perror(argv[1]);
    return 1;
  }
  fprintf(f, "// Written by cp936gen from ICU's %s converter: do not edit.\n", kConverter);
  fputs("#include \"cp936_table.h\"\n\nnamespace velmora::kernel::cp936 {\n\n", f);
  WriteArray(f, "const char16_t kWide[0x10000]", wide);
  WriteArray(f, "const uint16_t kNarrow[0x10000]", narrow);
  fprintf(f, "const BestFit kBestFit[%zu] = {\n", best.size());
  for (size_t i = 0; i < best.size(); ++i)
    fprintf(f, "{0x%04X, 0x%X},%s", best[i] >> 16, best[i] & 0xFFFF, i % 8 == 7 ? "\n" : " ");
  fprintf(f, "};\nconst size_t kBestFitCount = %zu;\n\n}  // namespace velmora::kernel::cp936\n", best.size());
  ucnv_close(exact);
  ucnv_close(fitting);
  if (fclose(f) != 0) {
    perror(argv[1]);
    return 1;
  }
  return 0;
}

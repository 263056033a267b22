// GUIDs, code pages, debug and console output, time of day, strings.
#include <gtest/gtest.h>
#include <iconv.h>
#include <signal.h>
#include <sys/stat.h>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform_internal.h"
#include "platform_test.h"
#include "wincon.h"
#include "windows.h"

namespace {

TEST(Guid, TextFormsRoundTrip) {
  GUID g;
  ASSERT_EQ(CoCreateGuid(&g), S_OK);
  EXPECT_EQ(g.Data3 >> 12, 4);             // random GUID
  EXPECT_EQ(g.Data4[0] & 0xC0, 0x80);      // standard variant
  GUID other;
  CoCreateGuid(&other);
  EXPECT_NE(g, other);

  const GUID known = {0x12345678, 0x9ABC, 0xDEF0, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
  OLECHAR wide[39];
  ASSERT_EQ(StringFromGUID2(known, wide, 39), 39);
  std::string narrow;
  for (OLECHAR c : wide) narrow += static_cast<char>(c);
  EXPECT_EQ(narrow, std::string("{12345678-9ABC-DEF0-0123-456789ABCDEF}\0", 39));
  EXPECT_EQ(StringFromGUID2(known, wide, 38), 0);
  GUID parsed;
  EXPECT_EQ(CLSIDFromString(wide, &parsed), S_OK);
  EXPECT_EQ(parsed, known);
  wide[5] = u'x';
  EXPECT_EQ(CLSIDFromString(wide, &parsed), CO_E_CLASSSTRING);

  RPC_CSTR text = nullptr;
  ASSERT_EQ(UuidToStringA(&known, &text), RPC_S_OK);
  EXPECT_STREQ(reinterpret_cast<char*>(text), "12345678-9abc-def0-0123-456789abcdef");
  UUID back;
  EXPECT_EQ(UuidFromStringA(text, &back), RPC_S_OK);
  EXPECT_EQ(back, known);
  RpcStringFreeA(&text);
  EXPECT_EQ(text, nullptr);
  unsigned char bad[] = "12345678-9abc-def0-0123-456789abcdeg";
  EXPECT_EQ(UuidFromStringA(bad, &back), RPC_S_INVALID_STRING_UUID);
}

TEST(CodePages, Utf8AndUtf16BothWays) {
  const char* utf8 = "A\xE5\xAE\x8B\xE4\xBD\x93\xF0\x9F\x98\x80";  // "A宋体😀"
  const char16_t expect[] = {u'A', 0x5B8B, 0x4F53, 0xD83D, 0xDE00, 0};
  int need = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
  EXPECT_EQ(need, 6);
  WCHAR wide[8];
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide, 8), 6);
  EXPECT_EQ(std::u16string(wide), std::u16string(expect));
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide, 3), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));

  char back[16];
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, expect, -1, nullptr, 0, nullptr, nullptr), 12);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, expect, -1, back, sizeof back, nullptr, nullptr), 12);
  EXPECT_STREQ(back, utf8);
  // Without the terminator when a length is given.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, expect, 1, back, sizeof back, nullptr, nullptr), 1);
  // Malformed input becomes U+FFFD, or fails when asked to.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "a\xFF", 2, wide, 8), 2);
  EXPECT_EQ(wide[1], 0xFFFD);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "a\xFF", 2, wide, 8), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
}

// The code page in force for one test; the installation's again afterwards.
struct CodePage {
  explicit CodePage(UINT cp) { PlatformTest_SetCodePage(cp); }
  ~CodePage() { PlatformTest_SetCodePage(CP_ACP); }
};

std::string Utf8(const std::u16string& w) {
  std::string out(w.size() * 4 + 1, '\0');
  int n = WideCharToMultiByte(CP_UTF8, 0, (LPCWSTR)w.data(), (int)w.size(), out.data(), (int)out.size(), nullptr, nullptr);
  out.resize(n);
  return out;
}

// Texts through the code pages: the bytes each one carries, back to Unicode,
// to UTF-8 for Linux, and cut at a byte count on a whole character.
TEST(CodePages, TheInstallationsCodePageBothWays) {
  struct Case {
    UINT cp;
    std::u16string text;
    std::string bytes;  // in the code page
    size_t cut_at, cut_len;  // AcpFit(text, cut_at) keeps cut_len bytes
  } cases[] = {
      {936, u"Room 1", "Room 1", 4, 4},
      {936, u"会议室", "\xBB\xE1\xD2\xE9\xCA\xD2", 5, 4},
      {936, u"張三", "\x8F\x88\xC8\xFD", 3, 2},
      {950, u"張三", "\xB1\x69\xA4\x54", 3, 2},
      {65001, u"会议室", "\xE4\xBC\x9A\xE8\xAE\xAE\xE5\xAE\xA4", 5, 3},
      // A 32-byte name cut at 31 bytes ends before the character it would split.
      {936, u"AB张三会议室张三会议室张三会议室张三", "", 31, 30},
      {65001, u"AB张三会议室张三会议室张三会议室张三", "", 31, 29},
      // Room for the whole text, to the byte or more: all of it.
      {936, u"会议室", "\xBB\xE1\xD2\xE9\xCA\xD2", 6, 6},
      {65001, u"会议室", "\xE4\xBC\x9A\xE8\xAE\xAE\xE5\xAE\xA4", 64, 9},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.cp);
    CodePage use(c.cp);
    EXPECT_EQ(GetACP(), c.cp);
    int n = WideCharToMultiByte(CP_ACP, 0, (LPCWSTR)c.text.data(), (int)c.text.size(), nullptr, 0, nullptr, nullptr);
    std::string bytes((size_t)n, '\0');
    BOOL lost = TRUE;
    WideCharToMultiByte(CP_ACP, 0, (LPCWSTR)c.text.data(), (int)c.text.size(), bytes.data(), n, nullptr, &lost);
    if (!c.bytes.empty()) {
      EXPECT_EQ(bytes, c.bytes);
    }
    if (c.cp != CP_UTF8) {
      EXPECT_FALSE(lost);
    }
    std::u16string back(c.text.size(), u'\0');
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes.data(), (int)bytes.size(), (LPWSTR)back.data(),
                                  (int)back.size()),
              (int)c.text.size());
    EXPECT_EQ(back, c.text);
    EXPECT_EQ(velmora::AcpToUtf8(bytes), Utf8(c.text));
    EXPECT_EQ(velmora::Utf8ToAcp(Utf8(c.text)), bytes);
    EXPECT_EQ(velmora::AcpFit(bytes.data(), bytes.size(), c.cut_at), c.cut_len);
    // Walking by characters visits each one once.
    size_t chars = 0;
    const char* last = nullptr;
    for (const char* p = bytes.c_str(); *p; p = CharNextA(p)) ++chars, last = p;
    EXPECT_EQ(chars, c.text.size());
    EXPECT_EQ(CharPrevA(bytes.c_str(), bytes.c_str() + bytes.size()), last);
  }
  // Lead bytes, and what a code page cannot carry.
  CodePage gbk(936);
  EXPECT_TRUE(IsDBCSLeadByte(0xBB));
  EXPECT_FALSE(IsDBCSLeadByte('A'));
  EXPECT_FALSE(IsDBCSLeadByteEx(CP_UTF8, 0xBB));
  char out[8];
  BOOL lost = FALSE;
  const char16_t smile[] = {0xD83D, 0xDE00};
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, (LPCWSTR)smile, 2, out, sizeof out, nullptr, &lost), 1);
  EXPECT_EQ(out[0], '?');
  EXPECT_TRUE(lost);
  WCHAR wide[4];
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, "\xBB", 1, wide, 4), 0);  // a lead byte alone
}

// An address as the address box shows it, in GBK and in UTF-8: the
// characters its escapes stand for where a reader sees them for what they
// are and the code page writes them; everything else as the address has it.
// Typed back, the readable form is sent as the address was.
TEST(CodePages, AnAddressShowsTheCharactersItsEscapesStandFor) {
  const std::string at = "http://127.0.0.1:8080";
  struct Case {
    const char* what;
    std::string address, shown;
    const char* shownInGbk;  // when GBK shows it otherwise
  } cases[] = {
      {"path", at + "/%E4%B8%AD%E6%96%87%E9%A1%B5.htm?x=1", at + "/中文页.htm?x=1", nullptr},
      {"query and fragment", at + "/p.htm?q=%E4%B8%AD%E6%96%87&x=1#%E9%A1%B5", at + "/p.htm?q=中文&x=1#页", nullptr},
      {"lower-case escapes", at + "/%e4%b8%ad", at + "/中", nullptr},
      {"escapes of ASCII", at + "/a%2Fb%20c%25d%3Fe%23f%41%00%7F", at + "/a%2Fb%20c%25d%3Fe%23f%41%00%7F", nullptr},
      {"between two characters", at + "/%E4%B8%AD%2F%E6%96%87", at + "/中%2F文", nullptr},
      {"C1 control", at + "/%C2%85", at + "/%C2%85", nullptr},
      {"bidi controls", at + "/%E2%80%AEgpj.exe%E2%81%A6%D8%9C%E2%80%8F",
       at + "/%E2%80%AEgpj.exe%E2%81%A6%D8%9C%E2%80%8F", nullptr},
      {"spaces beyond ASCII", at + "/a%C2%A0b%E3%80%80c%E2%80%8Bd", at + "/a%C2%A0b%E3%80%80c%E2%80%8Bd", nullptr},
      {"drawn as nothing", at + "/%E3%85%A4%EF%BB%BF%EF%B8%8F%EE%80%80", at + "/%E3%85%A4%EF%BB%BF%EF%B8%8F%EE%80%80",
       nullptr},
      {"lock sign", at + "/%F0%9F%94%92", at + "/%F0%9F%94%92", nullptr},
      {"beyond GBK", at + "/%F0%9F%98%80", at + "/😀", "http://127.0.0.1:8080/%F0%9F%98%80"},
      {"no UTF-8", at + "/%FF%C0%AF%ED%A0%80%E4%B8x%E4%2F", at + "/%FF%C0%AF%ED%A0%80%E4%B8x%E4%2F", nullptr},
      {"host left alone", "http://xn--fiq228c.localhost/%E4%B8%AD", "http://xn--fiq228c.localhost/中", nullptr},
      {"written out, as a page without the engine keeps it", at + "/中文\xE2\x80\xAE😀", at + "/中文%E2%80%AE😀",
       "http://127.0.0.1:8080/中文%E2%80%AE%F0%9F%98%80"},
      {"blank", "about:blank", "about:blank", nullptr},
  };
  for (UINT cp : {936u, 65001u}) {
    CodePage use(cp);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + " in " + std::to_string(cp));
      const std::string shown = cp == 936 && c.shownInGbk ? c.shownInGbk : c.shown;
      const std::string box = velmora::ReadableAddress(c.address);
      EXPECT_EQ(box, velmora::Utf8ToAcp(shown));
      // Typed back: the address as a browser sends it.
      const std::string utf8 = velmora::AcpToUtf8(box);
      const size_t path = utf8.find('/', utf8.find("://") + 3);
      std::string again = path == std::string::npos
                              ? utf8
                              : utf8.substr(0, path) + velmora::PercentEncodeBeyondAscii(utf8.substr(path));
      std::string sent = c.address;
      for (size_t i = 0; i + 2 < sent.size(); ++i)
        if (sent[i] == '%') sent[i + 1] = char(toupper(sent[i + 1])), sent[i + 2] = char(toupper(sent[i + 2]));
      EXPECT_EQ(again, velmora::PercentEncodeBeyondAscii(sent));
    }
  }
}

// Every byte pair of Big5 reads as glibc's iconv reads that pair on its
// own: one character, or not a pair at all.
TEST(CodePages, EveryBig5PairAsIconvReadsItAlone) {
  iconv_t cd = iconv_open("UTF-16LE", "CP950");
  ASSERT_NE(cd, (iconv_t)-1);
  int pairs = 0;
  for (unsigned lead = 0x81; lead <= 0xFE; ++lead)
    for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
      if (trail == 0x7F) continue;
      char pair[2] = {(char)lead, (char)trail};
      char16_t alone[4];
      char* ip = pair;
      char* op = reinterpret_cast<char*>(alone);
      size_t il = 2, ol = sizeof alone;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      bool one = iconv(cd, &ip, &il, &op, &ol) != (size_t)-1 && il == 0 && ol == sizeof alone - 2;
      WCHAR wide[4] = {};
      int n = MultiByteToWideChar(950, 0, pair, 2, wide, 4);
      if (one) {
        ++pairs;
        ASSERT_EQ(n, 1) << std::hex << lead << " " << trail;
        ASSERT_EQ((char16_t)wide[0], alone[0]) << std::hex << lead << " " << trail;
      } else {
        ASSERT_NE(n, 1) << std::hex << lead << " " << trail;
      }
    }
  iconv_close(cd);
  EXPECT_GT(pairs, 13000);
}

// GBK as Windows converts it: each of the 23,940 pairs of a lead byte 81-FE
// and a trail byte 40-7E or 80-FE is one character of its own, which
// converts back to the same two bytes. Those glibc's iconv reads are its
// characters; the user-defined codes (AAA1-AFFE, F8A1-FEFE, A140-A7A0) are
// U+E000-U+E765 in that order, and the rest iconv reads as nothing are
// U+E766-U+E864.
TEST(CodePages, EveryGbkPairIsOneCharacterBothWays) {
  auto userDefined = [](unsigned lead, unsigned trail) -> int {
    if (lead >= 0xAA && lead <= 0xAF && trail >= 0xA1) return int((lead - 0xAA) * 94 + trail - 0xA1);
    if (lead >= 0xF8 && trail >= 0xA1) return int(6 * 94 + (lead - 0xF8) * 94 + trail - 0xA1);
    if (lead >= 0xA1 && lead <= 0xA7 && trail <= 0xA0)
      return int(13 * 94 + (lead - 0xA1) * 96 + trail - 0x40 - (trail > 0x7F));
    return -1;
  };
  iconv_t cd = iconv_open("UTF-16LE", "CP936");
  ASSERT_NE(cd, (iconv_t)-1);
  std::vector<bool> seen(0x10000);
  int pairs = 0, user = 0, other = 0, wrong = 0;
  for (unsigned lead = 0x81; lead <= 0xFE; ++lead)
    for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
      if (trail == 0x7F) continue;
      ++pairs;
      char pair[2] = {(char)lead, (char)trail};
      char16_t alone[4] = {};
      char* ip = pair;
      char* op = reinterpret_cast<char*>(alone);
      size_t il = 2, ol = sizeof alone;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      bool iconvReads = iconv(cd, &ip, &il, &op, &ol) != (size_t)-1 && il == 0 && ol == sizeof alone - 2;
      WCHAR wide[4] = {};
      char back[4] = {};
      BOOL lost = TRUE;
      bool ok = MultiByteToWideChar(936, MB_ERR_INVALID_CHARS, pair, 2, wide, 4) == 1 &&
                WideCharToMultiByte(936, WC_NO_BEST_FIT_CHARS, wide, 1, back, 4, nullptr, &lost) == 2 && !lost &&
                !memcmp(back, pair, 2) && !seen[wide[0]];
      seen[wide[0]] = true;
      const int u = userDefined(lead, trail);
      if (u >= 0) {
        ++user;
        ok = ok && wide[0] == 0xE000 + u;
      } else if (iconvReads) {
        ok = ok && (char16_t)wide[0] == alone[0];
      } else {
        ++other;
        ok = ok && wide[0] >= 0xE766 && wide[0] <= 0xE864;
      }
      if (!ok && ++wrong <= 5)
        ADD_FAILURE() << std::hex << lead << " " << trail << " reads as U+" << (unsigned)wide[0] << ", back as "
                      << (unsigned)(unsigned char)back[0] << " " << (unsigned)(unsigned char)back[1];
    }
  iconv_close(cd);
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(pairs, 23940);
  EXPECT_EQ(user, 1894);
  EXPECT_EQ(other, 255);
}

// GBK bytes that are not a pair: 80 is the euro sign and FF a private-use
// character, both ways; a lead byte with no trail byte after it is not a
// character (U+FFFD, or a failure when invalid characters are refused).
TEST(CodePages, GbkBytesOutsideThePairs) {
  struct Case {
    std::string bytes;
    std::u16string text;  // read without MB_ERR_INVALID_CHARS
    bool valid;           // read with it
  } cases[] = {
      {"\x80", u"\u20AC", true},    {"\xFF", u"\uF8F5", true},       {"a\xA1\x40", u"a\uE4C6", true},
      {"a\xBB", u"a\uFFFD", false}, {"\xBB\x20", u"\uFFFD ", false}, {"\xBB\x7F", u"\uFFFD\x7F", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    WCHAR wide[8] = {};
    int n = MultiByteToWideChar(936, 0, c.bytes.data(), (int)c.bytes.size(), wide, 8);
    EXPECT_EQ(std::u16string((const char16_t*)wide, (size_t)std::max(n, 0)), c.text);
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(936, MB_ERR_INVALID_CHARS, c.bytes.data(), (int)c.bytes.size(), wide, 8) > 0,
              c.valid);
    if (!c.valid) {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
      continue;
    }
    char back[8] = {};
    BOOL lost = TRUE;
    EXPECT_EQ(WideCharToMultiByte(936, 0, (LPCWSTR)c.text.data(), (int)c.text.size(), back, 8, nullptr, &lost),
              (int)c.bytes.size());
    EXPECT_EQ(std::string(back, c.bytes.size()), c.bytes);
    EXPECT_FALSE(lost);
  }
}

// A character GBK lacks becomes Windows' best fit for it, a near character
// and no default (lpUsedDefaultChar FALSE), unless WC_NO_BEST_FIT_CHARS is
// given: then it is the default character. Windows' table has a best fit
// for 412 characters.
TEST(CodePages, GbkBestFitAndWithoutIt) {
  struct Case {
    char16_t unit;
    std::string fit;  // empty: none
  } cases[] = {
      {0x00C0, "\xA8\xA4"},  // À as à
      {0x00B2, "2"},         // ²
      {0x00A5, "\xA3\xA4"},  // ¥ as ￥
      {0xF900, "\xD8\x4D"},  // the compatibility ideograph 豈 as the unified one
      {0x3280, "\xD2\xBB"},  // ㊀ as 一
      {0x322A, "\xD4\xC2"},  // ㈪ as 月
      {0xFFE9, ""},          // a halfwidth arrow (not the escape character)
      {0xE865, ""},          // a private-use character no code reads as
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "U+" << std::hex << (unsigned)c.unit);
    for (DWORD flags : {0u, (DWORD)WC_NO_BEST_FIT_CHARS}) {
      const bool fits = !c.fit.empty() && !flags;
      char out[4] = {};
      BOOL lost = !fits;
      int n = WideCharToMultiByte(936, flags, (LPCWSTR)&c.unit, 1, out, sizeof out, "*", &lost);
      EXPECT_EQ(std::string(out, (size_t)std::max(n, 0)), fits ? c.fit : "*") << flags;
      EXPECT_EQ(lost, !fits) << flags;
    }
  }
  int fitted = 0;
  for (unsigned u = 0x80; u < 0x10000; ++u) {
    if (u >= 0xD800 && u <= 0xDFFF) continue;
    const char16_t unit = (char16_t)u;
    char out[4];
    WCHAR back[4] = {};
    BOOL lost = TRUE;
    int n = WideCharToMultiByte(936, 0, (LPCWSTR)&unit, 1, out, sizeof out, nullptr, &lost);
    if (!lost && (MultiByteToWideChar(936, MB_ERR_INVALID_CHARS, out, n, back, 4) != 1 || back[0] != unit)) ++fitted;
  }
  EXPECT_EQ(fitted, 412);
}

// A literal's text in each double-byte code page is what the code page's
// table makes of it, for every character of the Basic Multilingual Plane,
// for one beyond it and for bytes that are not UTF-8. ASCII, which never
// needs the table, reads as itself both ways.
TEST(CodePages, LiteralsConvertAsTheTableDoes) {
  for (UINT cp : {936u, 950u}) {
    SCOPED_TRACE(cp);
    CodePage use(cp);
    int differ = 0;
    for (char32_t c = 0x80; c < 0x10000; ++c) {
      if (c >= 0xD800 && c <= 0xDFFF) continue;
      std::string utf8 = Utf8(std::u16string(1, (char16_t)c));
      if (PlatformTest_AcpLiteralText(utf8.c_str()) != velmora::Utf8ToAcp(utf8) && ++differ <= 5)
        ADD_FAILURE() << "U+" << std::hex << (unsigned)c;
    }
    EXPECT_EQ(differ, 0);
    for (const char* text : {"\xE5\xB9\xB4\xE6\x9C\x88\xE6\x97\xA5 ",                    // 年月日
                             "Room \xE4\xBC\x9A\xE8\xAE\xAE 1",                         // Room 会议 1
                             "\xF0\x9F\x98\x80 \xE2\x82\xAC \xC2\xA5",                  // an emoji, € and ¥
                             "\xFF bad \xE4\xBC", "\xED\xA0\x80 \xC0\x80"}) {         // not UTF-8
      EXPECT_EQ(PlatformTest_AcpLiteralText(text), velmora::Utf8ToAcp(text)) << text;
    }
    for (unsigned b = 1; b < 0x80; ++b) {
      const char in[2] = {(char)b, 0};
      WCHAR wide[2] = {};
      EXPECT_EQ(MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, in, 1, wide, 2), 1);
      EXPECT_EQ(wide[0], b);
      char out[2] = {};
      EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, wide, 1, out, 2, nullptr, nullptr), 1);
      EXPECT_EQ((unsigned char)out[0], b);
    }
  }
}

TEST(Output, DebugAndConsoleCanBeCaptured) {
  PlatformTest_CaptureOutput(TRUE);
  OutputDebugStringA("line one\r\n");
  OutputDebugStringA("line two\r\n");
  ASSERT_TRUE(AllocConsole());
  DWORD n = 0;
  EXPECT_TRUE(WriteConsoleA(GetStdHandle(STD_OUTPUT_HANDLE), "to console", 10, &n, nullptr));
  EXPECT_EQ(n, 10u);
  EXPECT_TRUE(WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "!", 1, &n, nullptr));
  PlatformTest_CaptureOutput(FALSE);
  EXPECT_EQ(PlatformTest_TakeDebugOutput(), "line one\r\nline two\r\n");
  EXPECT_EQ(PlatformTest_TakeConsoleOutput(), "to console!");
  EXPECT_EQ(PlatformTest_TakeDebugOutput(), "");
}

// The program writes code-page text; a debugger and the terminal read UTF-8.
// WriteFile on the same handle writes the bytes as they are.
TEST(Output, DebugAndConsoleTextArriveAsUtf8InEachCodePage) {
  const std::string utf8 = "\xE4\xBC\x9A\xE8\xAE\xAE";  // 会议
  for (UINT cp : {936u, 65001u}) {
    SCOPED_TRACE(cp);
    CodePage in(cp);
    const std::string text = velmora::Utf8ToAcp(utf8);
    PlatformTest_CaptureOutput(TRUE);
    OutputDebugStringA(text.c_str());
    DWORD n = 0;
    EXPECT_TRUE(WriteConsoleA(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), (DWORD)text.size(), &n, nullptr));
    EXPECT_EQ(n, (DWORD)text.size());  // the caller's bytes
    EXPECT_TRUE(WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), (DWORD)text.size(), &n, nullptr));
    PlatformTest_CaptureOutput(FALSE);
    EXPECT_EQ(PlatformTest_TakeDebugOutput(), utf8);
    EXPECT_EQ(PlatformTest_TakeConsoleOutput(), utf8 + text);
  }
}

// Nobody has a debugger attached by default: debug output stays off standard
// error (a peer that provokes a log line per record cannot fill it).
TEST(Output, DebugOutputStaysOffStandardErrorByDefault) {
  if (getenv("VELMORA_DEBUG_OUTPUT")) GTEST_SKIP() << "VELMORA_DEBUG_OUTPUT is set";
  char path[] = "/tmp/veldbg-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  fflush(stderr);
  int saved = dup(2);
  ASSERT_GE(saved, 0);
  ASSERT_EQ(dup2(fd, 2), 2);
  OutputDebugStringA("not for standard error\r\n");
  dup2(saved, 2);
  close(saved);
  EXPECT_EQ(lseek(fd, 0, SEEK_END), 0);
  close(fd);
  unlink(path);
}

TEST(TimeOfDay, SystemTimeAndFileTimeAgree) {
  SYSTEMTIME st;
  GetSystemTime(&st);
  time_t now = time(nullptr);
  struct tm utc;
  gmtime_r(&now, &utc);
  EXPECT_EQ(st.wYear, utc.tm_year + 1900);
  EXPECT_EQ(st.wMonth, utc.tm_mon + 1);
  const SYSTEMTIME known = {2026, 12, 6, 12, 14, 30, 15, 250};
  FILETIME ft;
  ASSERT_TRUE(SystemTimeToFileTime(&known, &ft));
  SYSTEMTIME back;
  ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
  EXPECT_EQ(memcmp(&known, &back, sizeof known), 0);
  const SYSTEMTIME epoch = {1970, 1, 4, 1, 0, 0, 0, 0};
  ASSERT_TRUE(SystemTimeToFileTime(&epoch, &ft));
  EXPECT_EQ((ULONGLONG(ft.dwHighDateTime) << 32) | ft.dwLowDateTime, 116444736000000000ULL);
}

TEST(Environment, UserAndComputerNames) {
  char name[256];
  DWORD size = sizeof name;
  ASSERT_TRUE(GetUserNameA(name, &size));
  EXPECT_EQ(size, strlen(name) + 1);  // counts the terminator
  DWORD small = 1;
  EXPECT_FALSE(GetUserNameA(name, &small));
  EXPECT_EQ(small, size);
  size = sizeof name;
  ASSERT_TRUE(GetComputerNameA(name, &size));
  EXPECT_EQ(size, strlen(name));  // does not
  EXPECT_EQ(GetEnvironmentVariableA("VELMORA_SURELY_UNSET_VARIABLE", name, sizeof name), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ENVVAR_NOT_FOUND));
}

TEST(Strings, BoundedCopiesAndCaseFolding) {
  char buf[8];
  lstrcpynA(buf, "abcdefghij", sizeof buf);
  EXPECT_STREQ(buf, "abcdefg");
  EXPECT_EQ(lstrlenA(buf), 7);
  EXPECT_EQ(lstrlenA(nullptr), 0);
  EXPECT_EQ(lstrcmpiA("Velmora", "VELMORA"), 0);
  EXPECT_EQ(_stricmp("abc", "ABD") < 0, true);
  char big[2048];
  std::string longArg(1500, 'x');
  EXPECT_EQ(wsprintfA(big, "%s", longArg.c_str()), 1023);  // wsprintf stops at 1,024 bytes
  EXPECT_EQ(strlen(big), 1023u);
  EXPECT_EQ(wsprintfA(big, "%d-%s", 5, "x"), 3);
  EXPECT_STREQ(big, "5-x");
}

}  // namespace

namespace {

std::atomic<int> g_ctrlSeen{-1};
HANDLE g_ctrlDone = nullptr;

BOOL WINAPI TakeCtrl(DWORD event) {
  g_ctrlSeen = (int)event;
  SetEvent(g_ctrlDone);
  return TRUE;
}
BOOL WINAPI PassCtrl(DWORD) { return FALSE; }

TEST(ConsoleCtrl, SignalsArriveAsControlEventsOnTheHandlerThatTakesThem) {
  g_ctrlDone = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  ASSERT_TRUE(SetConsoleCtrlHandler(TakeCtrl, TRUE));
  ASSERT_TRUE(SetConsoleCtrlHandler(PassCtrl, TRUE));  // asked first, passes it on
  // sig 0: the platform raises the event itself (the display was lost).
  struct Case {
    int sig;
    int event;
  } cases[] = {{SIGTERM, CTRL_CLOSE_EVENT}, {SIGINT, CTRL_C_EVENT}, {0, CTRL_LOGOFF_EVENT}};
  for (const Case& c : cases) {
    g_ctrlSeen = -1;
    if (c.sig)
      raise(c.sig);
    else
      ASSERT_TRUE(velmora::RaiseConsoleCtrlEvent(CTRL_LOGOFF_EVENT));
    ASSERT_EQ(WaitForSingleObject(g_ctrlDone, 10000), WAIT_OBJECT_0) << c.sig;
    EXPECT_EQ(g_ctrlSeen.load(), c.event);
  }
  // The handler has seen the raised event; the signal thread counts it as had
  // only once the handler has returned. Leave nothing in flight for the next
  // test, which starts by finding nothing raised.
  EXPECT_TRUE(velmora::WaitRaisedConsoleCtrlEvents(10000));
  EXPECT_TRUE(SetConsoleCtrlHandler(PassCtrl, FALSE));
  EXPECT_FALSE(SetConsoleCtrlHandler(PassCtrl, FALSE));  // no longer there
  EXPECT_TRUE(SetConsoleCtrlHandler(TakeCtrl, FALSE));
  CloseHandle(g_ctrlDone);
}

// A handler held until the test lets it go.
HANDLE g_ctrlGo = nullptr;
std::atomic<bool> g_ctrlTaken{false};
BOOL WINAPI HeldCtrl(DWORD) {
  WaitForSingleObject(g_ctrlGo, INFINITE);
  g_ctrlTaken = true;
  return TRUE;
}

TEST(ConsoleCtrl, TheRaiserCanWaitUntilTheHandlersHaveHadItsEvent) {
  g_ctrlGo = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  g_ctrlTaken = false;
  ASSERT_TRUE(SetConsoleCtrlHandler(HeldCtrl, TRUE));
  EXPECT_TRUE(velmora::WaitRaisedConsoleCtrlEvents(0));  // nothing raised yet
  ASSERT_TRUE(velmora::RaiseConsoleCtrlEvent(CTRL_LOGOFF_EVENT));
  EXPECT_FALSE(velmora::WaitRaisedConsoleCtrlEvents(0));  // the handler is held
  SetEvent(g_ctrlGo);
  EXPECT_TRUE(velmora::WaitRaisedConsoleCtrlEvents(10000));
  EXPECT_TRUE(g_ctrlTaken.load());
  EXPECT_TRUE(SetConsoleCtrlHandler(HeldCtrl, FALSE));
  CloseHandle(g_ctrlGo);
}

// The code page is read once per process: each row runs in a fresh child.
// [ClientInfo] CodePage rules; without it VELMORA_DEFAULT_CODEPAGE, else GBK.
TEST(CodePageDeathTest, TheInstallationsCodePageAndItsDefault) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* ini;  // the [ClientInfo] CodePage line, or nullptr for no Velmora.ini
    const char* env;  // VELMORA_DEFAULT_CODEPAGE, or nullptr
    UINT want;
  } cases[] = {
      {nullptr, nullptr, 936}, {nullptr, "65001", 65001}, {nullptr, "950", 950},
      {nullptr, "1252", 936},  {"CodePage=65001", "950", 65001}, {"CodePage=437", "65001", 65001},
      {"CodePage=950", nullptr, 950},
  };
  const std::string home = ::testing::TempDir() + "/codepage_home";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.ini ? c.ini : "-") + " " + (c.env ? c.env : "-"));
    EXPECT_EXIT(
        {
          mkdir(home.c_str(), 0700);
          std::string ini = home + "/Velmora.ini";
          unlink(ini.c_str());
          if (c.ini) {
            FILE* f = fopen(ini.c_str(), "w");
            fprintf(f, "[ClientInfo]\nLanguage=English\n%s\n", c.ini);
            fclose(f);
          }
          setenv("VELMORA_HOME", home.c_str(), 1);
          if (c.env) setenv("VELMORA_DEFAULT_CODEPAGE", c.env, 1);
          else unsetenv("VELMORA_DEFAULT_CODEPAGE");
          _exit(GetACP() == c.want ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

TEST(ConsoleCtrlDeathTest, ASignalNoHandlerTakesEndsTheProcessAsTheSignalDoes) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        SetConsoleCtrlHandler(PassCtrl, TRUE);
        raise(SIGTERM);
        for (;;) pause();
      },
      ::testing::KilledBySignal(SIGTERM), "");
}

TEST(ConsoleCtrlDeathTest, ALostSessionNoHandlerTakesEndsTheProcessWithStatusOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        SetConsoleCtrlHandler(PassCtrl, TRUE);
        velmora::RaiseConsoleCtrlEvent(CTRL_LOGOFF_EVENT);
        for (;;) pause();
      },
      ::testing::ExitedWithCode(1), "");
}

}  // namespace

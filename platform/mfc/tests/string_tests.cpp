// CString: a table of member cases with MFC's index clamping, Format with
// Windows conventions, and the GetBuffer protocol.
#include <gtest/gtest.h>

#include <functional>

#include "afx.h"

namespace {
struct Case {
  const char* what;
  std::function<CString()> run;
  const char* want;
};

TEST(CString, MemberTable) {
  const CString s("Hello, World");
  const Case cases[] = {
      {"Mid from", [&] { return s.Mid(7); }, "World"},
      {"Mid count", [&] { return s.Mid(0, 5); }, "Hello"},
      {"Mid past end", [&] { return s.Mid(20, 3); }, ""},
      {"Mid count past end", [&] { return s.Mid(10, 99); }, "ld"},
      {"Mid negative first", [&] { return s.Mid(-3, 2); }, "He"},
      {"Left past end", [&] { return s.Left(99); }, "Hello, World"},
      {"Left negative", [&] { return s.Left(-1); }, ""},
      {"Right", [&] { return s.Right(5); }, "World"},
      {"Right past end", [&] { return s.Right(50); }, "Hello, World"},
      {"MakeUpper keeps UTF-8", [] { CString t("a\xC3\xA9z"); return t.MakeUpper(); }, "A\xC3\xA9Z"},
      {"MakeLower", [&] { CString t(s); return t.MakeLower(); }, "hello, world"},
      {"Replace string", [] { CString t("a--b--c"); t.Replace("--", "+"); return t; }, "a+b+c"},
      {"Replace by longer", [] { CString t("aXa"); t.Replace("a", "bbb"); return t; }, "bbbXbbb"},
      {"Replace char", [] { CString t("a.b.c"); t.Replace('.', '/'); return t; }, "a/b/c"},
      {"Remove", [] { CString t("a b c "); t.Remove(' '); return t; }, "abc"},
      {"Insert past end", [] { CString t("ab"); t.Insert(9, "cd"); return t; }, "abcd"},
      {"Insert middle char", [] { CString t("ac"); t.Insert(1, 'b'); return t; }, "abc"},
      {"Insert self", [] { CString t("ab"); t.Insert(1, (LPCTSTR)t); return t; }, "aabb"},
      {"Delete", [] { CString t("abcdef"); t.Delete(1, 2); return t; }, "adef"},
      {"Delete past end", [] { CString t("abc"); t.Delete(2, 10); return t; }, "ab"},
      {"Delete from past end", [] { CString t("abc"); t.Delete(5, 1); return t; }, "abc"},
      {"TrimLeft", [] { CString t(" \t x "); return t.TrimLeft(); }, "x "},
      {"TrimRight chars", [] { CString t("x.,.,"); return t.TrimRight(".,"); }, "x"},
      {"Trim", [] { CString t("  x y \r\n"); return t.Trim(); }, "x y"},
      {"SpanExcluding", [] { return CString("key=value").SpanExcluding("="); }, "key"},
      {"Tokenize", [] {
         CString t("a,,b;c"), out;
         int pos = 0;
         for (CString tok = t.Tokenize(",;", pos); pos != -1; tok = t.Tokenize(",;", pos)) out += tok + "|";
         return out;
       }, "a|b|c|"},
      {"Format CString arg", [] { CString a("ab"), r; r.Format("[%s|%5s]", a, a); return r; }, "[ab|   ab]"},
      {"Format %ld is 32 bits", [] { CString r; r.Format("%ld %lu %lx", (LONG)-5, (DWORD)7, (DWORD)255); return r; },
       "-5 7 ff"},
      {"Format %I64d", [] { CString r; r.Format("%I64d/%I64u", (LONGLONG)-1, (ULONGLONG)1 << 40); return r; },
       "-1/1099511627776"},
      {"Format long output", [] { CString r; r.Format("%0300d", 7); return r.Right(3); }, "007"},
      {"AppendFormat", [] { CString r("n="); r.AppendFormat("%d", 42); return r; }, "n=42"},
      {"operator+", [] { CString a("a"); return a + "b" + 'c' + CString("d"); }, "abcd"},
      {"from UTF-16", [] { const WCHAR w[] = {'h', 0xE9, 0}; return CString(w); }, "h\xC3\xA9"},
      {"repeat", [] { return CString('-', 3); }, "---"},
  };
  for (const Case& c : cases) EXPECT_STREQ(c.run(), c.want) << c.what;
}

TEST(CString, FindAndCompare) {
  CString s("abcabc");
  struct {
    int got, want;
  } cases[] = {
      {s.Find('c'), 2}, {s.Find('c', 3), 5}, {s.Find('c', 6), -1}, {s.Find('c', 99), -1}, {s.Find("bc", 2), 4},
      {s.Find("", 6), 6}, {s.Find("x", 7), -1}, {s.ReverseFind('a'), 3}, {s.ReverseFind('z'), -1},
      {s.FindOneOf("xc"), 2}, {s.FindOneOf("xyz"), -1},
      {s.Compare("abcabd") < 0, 1}, {s.CompareNoCase("ABCABC"), 0}, {CString("b").Compare("a") > 0, 1},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) EXPECT_EQ(cases[i].got, cases[i].want) << i;
  EXPECT_TRUE(s == "abcabc");
  EXPECT_TRUE("abcabc" == s);
  EXPECT_TRUE(CString("a") < CString("b"));
}

TEST(CString, GetBufferProtocol) {
  CString s("abc");
  char* p = s.GetBuffer(100);
  EXPECT_STREQ(p, "abc");  // the buffer holds the text
  std::strcpy(p, "a longer text");
  s.ReleaseBuffer();  // -1: up to the terminator
  EXPECT_EQ(s.GetLength(), 13);
  EXPECT_STREQ(s, "a longer text");

  p = s.GetBuffer(4);
  p[2] = 0;
  s.ReleaseBuffer();
  EXPECT_STREQ(s, "a ");

  CString t;
  p = t.GetBufferSetLength(3);
  std::memcpy(p, "xyz", 3);
  t.ReleaseBuffer(2);
  EXPECT_STREQ(t, "xy");

  CString e;
  e.GetBuffer(0);
  e.ReleaseBuffer();
  EXPECT_TRUE(e.IsEmpty());

  // Copies are independent of a buffer handed out later.
  CString a("same"), b(a);
  a.GetBuffer(0)[0] = 'S';
  a.ReleaseBuffer();
  EXPECT_STREQ(a, "Same");
  EXPECT_STREQ(b, "same");
}

TEST(CString, LoadStringFromTheTable) {
  AfxSetResourceString(4711, "Value %d");
  CString s;
  EXPECT_TRUE(s.LoadString(4711));
  EXPECT_STREQ(s, "Value %d");
  EXPECT_FALSE(s.LoadString(4712));
  EXPECT_TRUE(s.IsEmpty());
  CString f;
  f.Format(4711, 9);
  EXPECT_STREQ(f, "Value 9");
  EXPECT_STREQ(CString(MAKEINTRESOURCEA(4711)), "Value %d");
  CString sub;
  EXPECT_TRUE(AfxExtractSubString(sub, "a\nbb\nc", 1));
  EXPECT_STREQ(sub, "bb");
  EXPECT_FALSE(AfxExtractSubString(sub, "a\nbb", 2));
}
}  // namespace

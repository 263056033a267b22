// Rich edit beyond runs: the rich text reader and writer (round trip and
// malformed documents), undo and redo, the clipboard and streaming in and out.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <cstring>
#include <string>
#include <vector>

#include "platform_internal.h"
#include "commctrl.h"
#include "platform_test.h"
#include "richedit.h"
#include "rtf.h"
#include "windows.h"

namespace {

using velrtf::CharFormat;
using Runs = std::vector<velrtf::Run>;

CharFormat Fmt(const char* face, LONG twips, COLORREF color, bool autoColor, DWORD effects) {
  CharFormat f;
  f.face = face;
  f.twips = twips;
  f.color = color;
  f.autoColor = autoColor;
  f.effects = effects;
  return f;
}

std::string Utf8(const std::u32string& t) {
  std::string out;
  for (char32_t c : t) {
    if (c < 0x80)
      out.push_back((char)c);
    else if (c < 0x800)
      out += {(char)(0xC0 | (c >> 6)), (char)(0x80 | (c & 0x3F))};
    else if (c < 0x10000)
      out += {(char)(0xE0 | (c >> 12)), (char)(0x80 | ((c >> 6) & 0x3F)), (char)(0x80 | (c & 0x3F))};
    else
      out += {(char)(0xF0 | (c >> 18)), (char)(0x80 | ((c >> 12) & 0x3F)), (char)(0x80 | ((c >> 6) & 0x3F)),
              (char)(0x80 | (c & 0x3F))};
  }
  return out;
}

std::string TextOf(const Runs& runs) {
  std::u32string t;
  for (auto& r : runs) t += r.text;
  return Utf8(t);
}

// ---------------------------------------------------------------- the reader and writer

TEST(Rtf, WrittenRunsReadBackTheSame) {
  Runs runs = {
      {U"(2026-12-12 10:00:00) Alice says to all:", Fmt("Tahoma", 180, RGB(29, 135, 177), false, CFE_BOLD)},
      {U"\r", Fmt("Tahoma", 180, RGB(29, 135, 177), false, 0)},
      {U"你好 {braces} \\back\\slash\ttab", Fmt("宋体", 200, RGB(255, 0, 0), false, 0)},
      {U" auto colour, italic underline", Fmt("Arial", 160, 0, true, CFE_ITALIC | CFE_UNDERLINE)},
      {U" struck \U0001F600 emoji", Fmt("Odd;Face", 240, RGB(0, 0, 255), false, CFE_STRIKEOUT)},
      {U"\r\r", Fmt("", 200, 0, true, 0)},
  };
  std::string doc = velrtf::WriteRtf(runs);
  for (unsigned char c : doc) ASSERT_LT(c, 0x80) << "the document is 7-bit";
  Runs back;
  ASSERT_TRUE(velrtf::ReadRtf(doc.data(), doc.size(), Fmt("Base", 200, 0, true, 0), 1 << 20, &back));
  ASSERT_EQ(back.size(), runs.size()) << doc;
  for (size_t i = 0; i < runs.size(); ++i) {
    EXPECT_EQ(Utf8(back[i].text), Utf8(runs[i].text)) << i;
    // An empty face reads back as the base face.
    CharFormat want = runs[i].format;
    if (want.face.empty()) want.face = "Base";
    EXPECT_EQ(back[i].format.face, want.face) << i;
    EXPECT_EQ(back[i].format.twips, want.twips) << i;
    EXPECT_EQ(back[i].format.autoColor, want.autoColor) << i;
    if (!want.autoColor) {
      EXPECT_EQ(back[i].format.color, want.color) << i;
    }
    EXPECT_EQ(back[i].format.effects, want.effects) << i;
  }
}

TEST(Rtf, ReadsDocumentsOfOtherWritersAndSurvivesMalformedOnes) {
  const std::string deep = "{\\rtf1 " + std::string(100000, '{') + "deep" + std::string(100000, '}') + "end}";
  const std::string longWord = "{\\rtf1\\" + std::string(10000, 'a') + " ok}";
  struct Case {
    const char* name;
    std::string doc;
    std::string text;  // what reads
  } cases[] = {
      {"code pages",
       "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}}"
       "{\\colortbl ;\\red255\\green0\\blue0;}\\f0\\fs20 plain \\cf1\\b red\\b0  \\f1\\'c4\\'e3\\'ba\\'c3\\par next}",
       "plain red \xe4\xbd\xa0\xe5\xa5\xbd\rnext"},
      {"latin-1 bytes", "{\\rtf1\\ansi caf\\'e9 na\xefve}", "caf\xc3\xa9 na\xc3\xafve"},
      {"unicode with fallback", "{\\rtf1\\uc1 a\\u20320?\\u22909?b}",
       "a\xe4\xbd\xa0\xe5\xa5\xbd"
       "b"},
      {"two fallback bytes", "{\\rtf1\\uc2 \\u20320\\'3f\\'3fx}", "\xe4\xbd\xa0x"},
      {"surrogate pair", "{\\rtf1 \\u-10179?\\u-8704?}", "\xf0\x9f\x98\x80"},
      {"lone surrogate", "{\\rtf1 \\u-10179?x}", "\xef\xbf\xbdx"},
      {"two high halves", "{\\rtf1 \\u-10179?\\u-10179?\\u-8704?}", "\xef\xbf\xbd\xf0\x9f\x98\x80"},
      {"skipped destinations",
       "{\\rtf1{\\*\\generator Riched20 10.0;}{\\info{\\title x}}{\\stylesheet{\\s0 Normal;}}{\\*\\unknown y}text}",
       "text"},
      {"binary data", "{\\rtf1 a\\bin3 {}\\b}", "ab"},
      {"escapes and symbols", "{\\rtf1 \\{\\}\\\\\\~\\tab\\line\\emdash}", "{}\\\xc2\xa0\t\r\xe2\x80\x94"},
      {"truncated group", "{\\rtf1 {\\b abc", "abc"},
      {"truncated escape", "{\\rtf1 x\\'", "x"},
      {"half an escape", "{\\rtf1 x\\'4", "x"},
      {"bad hex", "{\\rtf1 x\\'zz}", "xzz"},
      {"lead byte alone", "{\\rtf1{\\fonttbl{\\f0\\fcharset134 S;}}\\f0 \\'c4}", "\xef\xbf\xbd"},
      {"huge numbers", "{\\rtf1\\fs99999999999999999999 big\\cf99999999999  c\\u99999999 d}", "big cd"},
      {"unknown font and colour", "{\\rtf1\\f7\\cf9 t}", "t"},
      {"unterminated font table", "{\\rtf1{\\fonttbl{\\f0 Arial", ""},
      {"backslash at the end", "{\\rtf1 x\\", "x"},
      {"too deep", deep, "end"},
      {"long control word", longWord, "ok"},
      {"text after the document", "{\\rtf1 in}out", "in"},
      // Found by fuzzing: a tab in a font name did not survive writing.
      {"tab in a font name", std::string("{\\rtf1{\\fonttbl{\\f1\t\0\0t134 \\'cb;}}\\f1 x}", 40), "x"},
  };
  for (const Case& c : cases) {
    Runs runs;
    // Copied to a buffer of exactly its size, so that reading past the end shows under a sanitizer.
    std::vector<char> bytes(c.doc.begin(), c.doc.end());
    ASSERT_TRUE(velrtf::ReadRtf(bytes.data(), bytes.size(), Fmt("Base", 200, 0, true, 0), 1 << 20, &runs)) << c.name;
    EXPECT_EQ(TextOf(runs), c.text) << c.name;
    // Whatever reads writes out and reads back the same.
    std::string doc = velrtf::WriteRtf(runs);
    Runs back;
    ASSERT_TRUE(velrtf::ReadRtf(doc.data(), doc.size(), Fmt("Base", 200, 0, true, 0), 1 << 20, &back)) << c.name;
    ASSERT_EQ(back.size(), runs.size()) << c.name;
    for (size_t i = 0; i < runs.size(); ++i) {
      EXPECT_EQ(back[i].text, runs[i].text) << c.name;
      EXPECT_TRUE(back[i].format == runs[i].format) << c.name << " run " << i;
    }
  }
  Runs runs;
  const std::string code = cases[0].doc;
  ASSERT_TRUE(velrtf::ReadRtf(code.data(), code.size(), Fmt("Base", 200, 0, true, 0), 1 << 20, &runs));
  ASSERT_EQ(runs.size(), 4u);
  EXPECT_EQ(runs[0].format.face, "Arial");
  EXPECT_EQ(runs[0].format.twips, 200);
  EXPECT_TRUE(runs[0].format.autoColor);
  EXPECT_EQ(runs[1].format.color, RGB(255, 0, 0));
  EXPECT_EQ(runs[1].format.effects, (DWORD)CFE_BOLD);
  EXPECT_EQ(runs[3].format.face, "宋体");
  // Unknown font and colour fall back to the base face and the automatic colour; sizes are bounded.
  const std::string huge = "{\\rtf1\\f7\\cf9\\fs99999999 t}";
  ASSERT_TRUE(velrtf::ReadRtf(huge.data(), huge.size(), Fmt("Base", 200, 0, true, 0), 1 << 20, &runs));
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].format.face, "Base");
  EXPECT_TRUE(runs[0].format.autoColor);
  EXPECT_EQ(runs[0].format.twips, 32000);
  // Not rich text at all; at most maxChars characters.
  EXPECT_FALSE(velrtf::ReadRtf("hello", 5, CharFormat{}, 100, &runs));
  EXPECT_FALSE(velrtf::ReadRtf("{\\rt", 4, CharFormat{}, 100, &runs));
  ASSERT_TRUE(velrtf::ReadRtf("{\\rtf1 abcdef}", 14, CharFormat{}, 3, &runs));
  EXPECT_EQ(TextOf(runs), "abc");
}

// ---------------------------------------------------------------- the control

// The selections EN_SELCHANGE told the fixture's parent, with their kinds.
struct SelNote {
  LONG cpMin, cpMax;
  WORD seltyp;
  bool operator==(const SelNote& o) const { return cpMin == o.cpMin && cpMax == o.cpMax && seltyp == o.seltyp; }
};
std::ostream& operator<<(std::ostream& os, const SelNote& n) {
  return os << "{" << n.cpMin << ", " << n.cpMax << ", " << n.seltyp << "}";
}
std::vector<SelNote> g_selNotes;

LRESULT CALLBACK Parent(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_NOTIFY && ((NMHDR*)lp)->code == EN_SELCHANGE) {
    const SELCHANGE* sc = (const SELCHANGE*)lp;
    g_selNotes.push_back({sc->chrg.cpMin, sc->chrg.cpMax, sc->seltyp});
    return 0;
  }
  return DefWindowProcA(h, m, wp, lp);
}

class RichEdit : public ::testing::Test {
 protected:
  HWND parent = nullptr;
  void SetUp() override {
    PlatformTest_UseHeadlessDisplay();
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES};  // registers the rich edit class too
    ASSERT_TRUE(InitCommonControlsEx(&icc));
    static bool reg = false;
    if (!reg) {
      reg = true;
      WNDCLASSA wc{};
      wc.lpfnWndProc = Parent;
      wc.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
      wc.lpszClassName = "RichParent";
      RegisterClassA(&wc);
    }
    parent = CreateWindowExA(0, "RichParent", "rich", WS_POPUP | WS_VISIBLE, 100, 100, 500, 300, nullptr, nullptr,
                             nullptr, nullptr);
    ASSERT_TRUE(parent);
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    CloseClipboard();
  }
  void TearDown() override {
    DestroyWindow(parent);
    PlatformTest_RunUntilIdle();
  }
  HWND Make(DWORD style, int id, int y = 10) {
    HWND c = CreateWindowExA(0, RICHEDIT_CLASSA, "", WS_CHILD | WS_VISIBLE | style, 10, y, 400, 80, parent,
                             (HMENU)(INT_PTR)id, nullptr, nullptr);
    EXPECT_TRUE(c);
    return c;
  }
};

// The control's text (code page) as UTF-8, to compare with the tests' literals.
std::string Text(HWND re) {
  char buf[512] = {};
  GetWindowTextA(re, buf, sizeof buf);
  return velmora::AcpToUtf8(buf);
}

void Append(HWND re, const char* text, COLORREF color, DWORD effects = 0, BOOL canUndo = FALSE) {
  SendMessageA(re, EM_SETSEL, 0x7FFFFFFF, 0x7FFFFFFF);
  CHARFORMAT2A cf{};
  cf.cbSize = sizeof cf;
  cf.dwMask = CFM_COLOR | CFM_BOLD | CFM_UNDERLINE;
  cf.crTextColor = color;
  cf.dwEffects = effects;
  SendMessageA(re, EM_SETCHARFORMAT, SCF_SELECTION, (LPARAM)&cf);
  SendMessageA(re, EM_REPLACESEL, canUndo, (LPARAM)velmora::Utf8ToAcp(text).c_str());  // UTF-8 literal in
}

COLORREF ColorAt(HWND re, int cp) {
  SendMessageA(re, EM_SETSEL, cp, cp + 1);
  CHARFORMAT2A cf{};
  cf.cbSize = sizeof cf;
  SendMessageA(re, EM_GETCHARFORMAT, SCF_SELECTION, (LPARAM)&cf);
  return (cf.dwEffects & CFE_AUTOCOLOR) ? CLR_INVALID : cf.crTextColor;
}

void KeyWith(UINT mod, UINT vk) {
  PlatformTest_Key(mod, TRUE);
  PlatformTest_Key(vk, TRUE);
  PlatformTest_Key(vk, FALSE);
  PlatformTest_Key(mod, FALSE);
  PlatformTest_RunUntilIdle();
}

void Press(UINT vk) {
  PlatformTest_Key(vk, TRUE);
  PlatformTest_Key(vk, FALSE);
  PlatformTest_RunUntilIdle();
}

void Type(const char* text) {
  PlatformTest_TypeText(text);
  PlatformTest_RunUntilIdle();
}

// A pane with a vertical bar tells the bar where it is, in lines, however
// it was scrolled: the thumb follows the newest lines of a chat pane.
TEST_F(RichEdit, TheScrollBarFollowsTheShownLines) {
  const struct {
    const char* how;
    std::function<void(HWND)> scroll;
  } cases[] = {
      {"lines scrolled", [](HWND re) { SendMessageA(re, EM_LINESCROLL, 0, 100); }},
      {"to the bottom", [](HWND re) { SendMessageA(re, WM_VSCROLL, SB_BOTTOM, 0); }},
      {"caret at the end",
       [](HWND re) {
         const int end = GetWindowTextLengthA(re);
         SendMessageA(re, EM_SETSEL, end, end);
         SendMessageA(re, EM_SCROLLCARET, 0, 0);
       }},
  };
  std::string text;
  for (int i = 0; i < 40; ++i) text += "line " + std::to_string(i) + "\r\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    HWND re = Make(ES_MULTILINE | WS_VSCROLL, 100);
    SetWindowTextA(re, text.c_str());
    c.scroll(re);
    PlatformTest_RunUntilIdle();
    const int first = (int)SendMessageA(re, EM_GETFIRSTVISIBLELINE, 0, 0);
    const int lines = (int)SendMessageA(re, EM_GETLINECOUNT, 0, 0);
    SCROLLINFO si{sizeof si, SIF_ALL};
    ASSERT_TRUE(GetScrollInfo(re, SB_VERT, &si));
    EXPECT_GT(first, 20);
    EXPECT_EQ(first, si.nPos);
    EXPECT_EQ(lines - 1, si.nMax);
    EXPECT_GE(si.nPos + (int)si.nPage, si.nMax) << "the thumb ends at the bar's end";
    DestroyWindow(re);
  }
}

TEST_F(RichEdit, UndoAndRedo) {
  HWND re = Make(ES_MULTILINE, 100);
  SetFocus(re);
  EXPECT_FALSE(SendMessageA(re, EM_CANUNDO, 0, 0));
  EXPECT_FALSE(SendMessageA(re, EM_UNDO, 0, 0));
  Type("abc");
  SendMessageA(re, EM_SETSEL, 0, 0);  // moving the caret ends the typing step
  Type("X");
  EXPECT_EQ(Text(re), "Xabc");
  struct Step {
    UINT msg;
    LRESULT result;
    std::string text;
    bool canUndo, canRedo;
  } steps[] = {
      {EM_UNDO, TRUE, "abc", true, true}, {EM_UNDO, TRUE, "", false, true},     {EM_UNDO, FALSE, "", false, true},
      {EM_REDO, TRUE, "abc", true, true}, {EM_REDO, TRUE, "Xabc", true, false}, {EM_REDO, FALSE, "Xabc", true, false},
      {WM_UNDO, TRUE, "abc", true, true},
  };
  for (auto& s : steps) {
    EXPECT_EQ(SendMessageA(re, s.msg, 0, 0), s.result) << s.text;
    EXPECT_EQ(Text(re), s.text);
    EXPECT_EQ(SendMessageA(re, EM_CANUNDO, 0, 0) != 0, s.canUndo) << s.text;
    EXPECT_EQ(SendMessageA(re, EM_CANREDO, 0, 0) != 0, s.canRedo) << s.text;
  }
  // A new change forgets what could be redone.
  SendMessageA(re, EM_SETSEL, 3, 3);
  Type("d");
  EXPECT_FALSE(SendMessageA(re, EM_CANREDO, 0, 0));
  // Ctrl+Z and Ctrl+Y from the keyboard.
  KeyWith(VK_CONTROL, 'Z');
  EXPECT_EQ(Text(re), "abc");
  KeyWith(VK_CONTROL, 'Y');
  EXPECT_EQ(Text(re), "abcd");

  // Deleting a coloured run and undoing brings its colour back.
  SetWindowTextA(re, "");
  EXPECT_FALSE(SendMessageA(re, EM_CANUNDO, 0, 0));  // WM_SETTEXT cannot be undone
  Append(re, "red", RGB(255, 0, 0));
  Append(re, "blue", RGB(0, 0, 255));
  EXPECT_FALSE(SendMessageA(re, EM_CANUNDO, 0, 0));  // nor EM_REPLACESEL without undo
  SendMessageA(re, EM_SETSEL, 0, 3);
  SendMessageA(re, WM_CLEAR, 0, 0);
  EXPECT_EQ(Text(re), "blue");
  EXPECT_TRUE(SendMessageA(re, EM_UNDO, 0, 0));
  EXPECT_EQ(Text(re), "redblue");
  EXPECT_EQ(ColorAt(re, 1), RGB(255, 0, 0));
  EXPECT_EQ(ColorAt(re, 4), RGB(0, 0, 255));
  // EM_REPLACESEL with undo is a step; without, it empties the lists.
  Append(re, "!", 0, 0, TRUE);
  EXPECT_TRUE(SendMessageA(re, EM_UNDO, 0, 0));
  EXPECT_EQ(Text(re), "redblue");
  Append(re, "?", 0, 0, FALSE);
  EXPECT_FALSE(SendMessageA(re, EM_CANUNDO, 0, 0));
  EXPECT_FALSE(SendMessageA(re, EM_CANREDO, 0, 0));
  // The undo limit keeps the newest steps only; EM_EMPTYUNDOBUFFER forgets all.
  EXPECT_EQ(SendMessageA(re, EM_SETUNDOLIMIT, 1, 0), 1);
  Append(re, "1", 0, 0, TRUE);
  Append(re, "2", 0, 0, TRUE);
  EXPECT_TRUE(SendMessageA(re, EM_UNDO, 0, 0));
  EXPECT_FALSE(SendMessageA(re, EM_UNDO, 0, 0));
  EXPECT_EQ(Text(re), "redblue?1");
  SendMessageA(re, EM_SETUNDOLIMIT, 100, 0);
  Append(re, "3", 0, 0, TRUE);
  SendMessageA(re, EM_EMPTYUNDOBUFFER, 0, 0);
  EXPECT_FALSE(SendMessageA(re, EM_CANUNDO, 0, 0));
}

// A replacement past the limit is cut there; what is kept takes the
// insertion format, and is an undo step only when asked to be.
TEST_F(RichEdit, ReplacementsCutAtTheLimitTakeTheInsertionFormat) {
  struct Case {
    WPARAM canUndo;
    std::string afterUndo;
  } cases[] = {{FALSE, "xyabcd"}, {TRUE, "xy"}};
  for (const Case& c : cases) {
    HWND re = Make(ES_MULTILINE, 100);
    SendMessageA(re, WM_SETTEXT, 0, (LPARAM) "xy");
    SendMessageA(re, EM_EXLIMITTEXT, 0, 6);
    SendMessageA(re, EM_SETSEL, 2, 2);
    CHARFORMATA red{};
    red.cbSize = sizeof red;
    red.dwMask = CFM_COLOR;
    red.crTextColor = RGB(255, 0, 0);
    SendMessageA(re, EM_SETCHARFORMAT, SCF_SELECTION, (LPARAM)&red);
    SendMessageA(re, EM_REPLACESEL, c.canUndo, (LPARAM) "abcdef");
    EXPECT_EQ(Text(re), "xyabcd") << c.canUndo;
    for (int at = 0; at < 6; ++at) {
      SendMessageA(re, EM_SETSEL, at, at + 1);
      CHARFORMATA cf{};
      cf.cbSize = sizeof cf;
      SendMessageA(re, EM_GETCHARFORMAT, SCF_SELECTION, (LPARAM)&cf);
      EXPECT_EQ(at >= 2, cf.crTextColor == RGB(255, 0, 0)) << c.canUndo << " at " << at;
    }
    EXPECT_EQ(c.canUndo, (WPARAM)SendMessageA(re, EM_CANUNDO, 0, 0));
    SendMessageA(re, EM_UNDO, 0, 0);
    EXPECT_EQ(Text(re), c.afterUndo) << c.canUndo;
    DestroyWindow(re);
  }
}

// EM_EXLIMITTEXT (and EM_LIMITTEXT) with 0 sets the default of 64K
// characters; the limit holds for replacing and typing, not for WM_SETTEXT.
TEST_F(RichEdit, TheLimitHoldsForEditsNotForTheTextSetWhole) {
  const struct {
    UINT msg;
    int value;
    LRESULT limit;
  } limits[] = {{EM_EXLIMITTEXT, 0, 65536}, {EM_LIMITTEXT, 0, 65536}, {EM_EXLIMITTEXT, 8, 8}, {EM_LIMITTEXT, 100, 100}};
  for (const auto& l : limits) {
    HWND re = Make(ES_MULTILINE, 100);
    EXPECT_EQ(32767, SendMessageA(re, EM_GETLIMITTEXT, 0, 0));
    SendMessageA(re, l.msg, l.msg == EM_LIMITTEXT ? l.value : 0, l.msg == EM_EXLIMITTEXT ? l.value : 0);
    EXPECT_EQ(l.limit, SendMessageA(re, EM_GETLIMITTEXT, 0, 0)) << l.msg << " " << l.value;
    DestroyWindow(re);
  }
  HWND re = Make(ES_MULTILINE, 100);
  SendMessageA(re, EM_EXLIMITTEXT, 0, 8);
  SendMessageA(re, WM_SETTEXT, 0, (LPARAM) "twelve chars");
  EXPECT_EQ(Text(re), "twelve chars");
  SendMessageA(re, EM_SETSEL, 0, 6);
  // Six characters go, and of the nine in their place what fits in 8 - 6.
  SendMessageA(re, EM_REPLACESEL, FALSE, (LPARAM) "seventeen");
  EXPECT_EQ(Text(re), "se chars");
}

// Under ENM_SELCHANGE the parent hears of every new selection, made by a
// message, by an edit or by the keyboard, and of nothing else.
TEST_F(RichEdit, SelectionChangesTellTheParent) {
  HWND re = Make(ES_MULTILINE, 100);
  SendMessageA(re, WM_SETTEXT, 0, (LPARAM) "hello world");
  SetFocus(re);
  PlatformTest_RunUntilIdle();
  const struct {
    DWORD mask;
    std::function<void()> act;
    std::vector<SelNote> want;
  } cases[] = {
      {ENM_NONE, [&] { SendMessageA(re, EM_SETSEL, 0, 5); }, {}},
      {ENM_SELCHANGE, [&] { SendMessageA(re, EM_SETSEL, 6, 11); }, {{6, 11, SEL_TEXT | SEL_MULTICHAR}}},
      {ENM_SELCHANGE, [&] { SendMessageA(re, EM_SETSEL, 6, 11); }, {}},  // the same selection
      {ENM_SELCHANGE, [&] { SendMessageA(re, EM_SETSEL, 6, 7); }, {{6, 7, SEL_TEXT}}},
      {ENM_SELCHANGE,
       [&] {
         CHARRANGE cr{2, 2};
         SendMessageA(re, EM_EXSETSEL, 0, (LPARAM)&cr);
       },
       {{2, 2, SEL_EMPTY}}},
      {ENM_SELCHANGE, [&] { SendMessageA(re, EM_REPLACESEL, FALSE, (LPARAM) "XY"); }, {{4, 4, SEL_EMPTY}}},
      {ENM_SELCHANGE, [&] { Press(VK_END); }, {{13, 13, SEL_EMPTY}}},
      {ENM_SELCHANGE, [&] { Press(VK_END); }, {}},
      {ENM_SELCHANGE, [&] { Press(VK_HOME); }, {{0, 0, SEL_EMPTY}}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(n++);
    SendMessageA(re, EM_SETEVENTMASK, 0, c.mask);
    g_selNotes.clear();
    c.act();
    PlatformTest_RunUntilIdle();
    EXPECT_EQ(c.want, g_selNotes);
  }
}

TEST_F(RichEdit, ClipboardKeepsRunsAndPasswordsStayIn) {
  HWND pane = Make(ES_MULTILINE | ES_READONLY, 101);
  HWND input = Make(ES_MULTILINE, 102, 100);
  Append(pane, "Alice: ", RGB(29, 135, 177), CFE_BOLD);
  Append(pane, "hi\r\n", RGB(255, 0, 0));
  // Copy works in a read-only pane; cut and paste do not change it.
  SendMessageA(pane, EM_SETSEL, 0, -1);
  SetFocus(pane);
  KeyWith(VK_CONTROL, 'C');
  EXPECT_EQ(GetClipboardOwner(), pane);
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
  UINT rtf = RegisterClipboardFormatA(CF_RTF);
  EXPECT_TRUE(IsClipboardFormatAvailable(rtf));
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_STREQ((const char*)GlobalLock(GetClipboardData(CF_TEXT)), "Alice: hi\r\n");
  GlobalUnlock(GetClipboardData(CF_TEXT));
  CloseClipboard();
  SendMessageA(pane, WM_CUT, 0, 0);
  SendMessageA(pane, WM_PASTE, 0, 0);
  EXPECT_EQ(Text(pane), "Alice: hi\r\n");
  // Pasting into the input keeps each run's colour.
  EXPECT_TRUE(SendMessageA(input, EM_CANPASTE, 0, 0));
  EXPECT_TRUE(SendMessageA(input, EM_CANPASTE, rtf, 0));
  SendMessageA(input, WM_PASTE, 0, 0);
  EXPECT_EQ(Text(input), "Alice: hi\r\n");
  EXPECT_EQ(ColorAt(input, 0), RGB(29, 135, 177));
  EXPECT_EQ(ColorAt(input, 8), RGB(255, 0, 0));
  EXPECT_TRUE(SendMessageA(input, EM_UNDO, 0, 0));
  EXPECT_EQ(Text(input), "");
  // Pasting as text only: the insertion format, not the clipboard's.
  SendMessageA(input, EM_PASTESPECIAL, CF_TEXT, 0);
  EXPECT_EQ(Text(input), "Alice: hi\r\n");
  EXPECT_EQ(ColorAt(input, 8), CLR_INVALID);
  // Cut moves the selection to the clipboard (Shift+Delete); Shift+Insert pastes it back.
  SendMessageA(input, EM_SETSEL, 0, 7);
  SetFocus(input);
  KeyWith(VK_SHIFT, VK_DELETE);
  EXPECT_EQ(Text(input), "hi\r\n");
  KeyWith(VK_SHIFT, VK_INSERT);
  EXPECT_EQ(Text(input), "Alice: hi\r\n");
  SendMessageA(input, EM_SETSEL, 0, 7);
  SendMessageA(input, WM_CUT, 0, 0);
  EXPECT_EQ(Text(input), "hi\r\n");
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_STREQ((const char*)GlobalLock(GetClipboardData(CF_TEXT)), "Alice: ");
  GlobalUnlock(GetClipboardData(CF_TEXT));
  CloseClipboard();
  // A password field never hands out its text.
  HWND pw = Make(ES_PASSWORD, 103, 190);
  SetWindowTextA(pw, "secret");
  SendMessageA(pw, EM_SETSEL, 0, -1);
  DWORD seq = GetClipboardSequenceNumber();
  SendMessageA(pw, WM_COPY, 0, 0);
  SendMessageA(pw, WM_CUT, 0, 0);
  EXPECT_EQ(GetClipboardSequenceNumber(), seq);
  EXPECT_EQ(Text(pw), "secret");
  // An empty clipboard: nothing to paste.
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  CloseClipboard();
  EXPECT_FALSE(SendMessageA(input, EM_CANPASTE, 0, 0));
}

struct Sink {
  std::string bytes;
  size_t pos = 0;
  LONG step = 1 << 20;  // bytes the callback moves per call
  DWORD failAfter = 0;  // fail with this code once `calls` reaches 3
  int calls = 0;
};

DWORD CALLBACK ReadFromSink(DWORD_PTR cookie, LPBYTE buf, LONG cb, LONG* pcb) {
  Sink* s = (Sink*)cookie;
  if (s->failAfter && ++s->calls >= 3) return s->failAfter;
  LONG n = (LONG)std::min<size_t>({(size_t)cb, (size_t)s->step, s->bytes.size() - s->pos});
  memcpy(buf, s->bytes.data() + s->pos, (size_t)n);
  s->pos += (size_t)n;
  *pcb = n;
  return 0;
}

DWORD CALLBACK WriteToSink(DWORD_PTR cookie, LPBYTE buf, LONG cb, LONG* pcb) {
  Sink* s = (Sink*)cookie;
  if (s->failAfter && ++s->calls >= 3) return s->failAfter;
  LONG n = std::min(cb, s->step);
  s->bytes.append((const char*)buf, (size_t)n);
  *pcb = n;
  return 0;
}

std::string StreamOut(HWND re, WPARAM flags, LONG step = 1 << 20, LRESULT* result = nullptr) {
  Sink sink;
  sink.step = step;
  EDITSTREAM es{(DWORD_PTR)&sink, 0, WriteToSink};
  LRESULT r = SendMessageA(re, EM_STREAMOUT, flags, (LPARAM)&es);
  if (result) *result = r;
  EXPECT_EQ(es.dwError, 0u);
  return sink.bytes;
}

LRESULT StreamIn(HWND re, WPARAM flags, const std::string& bytes, LONG step = 1 << 20, DWORD fail = 0,
                 DWORD* error = nullptr) {
  Sink sink;
  sink.bytes = bytes;
  sink.step = step;
  sink.failAfter = fail;
  EDITSTREAM es{(DWORD_PTR)&sink, 0, ReadFromSink};
  LRESULT r = SendMessageA(re, EM_STREAMIN, flags, (LPARAM)&es);
  if (error) *error = es.dwError;
  return r;
}

// Typed text arrives as code-page bytes, one WM_CHAR each: the control
// gathers each character whole, in either code page.
TEST_F(RichEdit, TypedChineseArrivesWholeInEachCodePage) {
  for (UINT cp : {936u, 65001u}) {
    SCOPED_TRACE(cp);
    PlatformTest_SetCodePage(cp);
    HWND re = Make(ES_MULTILINE, 103);
    SetFocus(re);
    PlatformTest_TypeUtf8("会议 ok 張三");
    PlatformTest_RunUntilIdle();
    EXPECT_EQ(Text(re), "会议 ok 張三");
    EXPECT_EQ(SendMessageA(re, WM_GETTEXTLENGTH, 0, 0), (LRESULT)velmora::Utf8ToAcp("会议 ok 張三").size());
    DestroyWindow(re);
  }
  PlatformTest_SetCodePage(CP_ACP);
}

// Chinese is measured as it is drawn, in the program's code page: GBK
// measured as UTF-8 bytes came out about twice as wide, so chat lines
// wrapped early (a full stop alone on a line) and the caret sat off.
TEST_F(RichEdit, ChineseIsMeasuredAsDrawn) {
  HWND re = Make(ES_MULTILINE, 47);
  HFONT font = CreateFont(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Noto Sans CJK SC");
  SendMessageA(re, WM_SETFONT, (WPARAM)font, TRUE);
  const std::string acp = velmora::Utf8ToAcp("会议室会议室会议室会议室会议室会议室会议室会议室会议室会议室");
  SetWindowTextA(re, acp.c_str());
  HDC dc = GetDC(re);
  HGDIOBJ old = SelectObject(dc, font);
  SIZE one{}, all{};
  const std::string first = velmora::Utf8ToAcp("会");
  GetTextExtentPoint32(dc, first.c_str(), (int)first.size(), &one);
  GetTextExtentPoint32(dc, acp.c_str(), (int)acp.size(), &all);
  SelectObject(dc, old);
  ReleaseDC(re, dc);
  ASSERT_GT(one.cx, 4);
  POINTL p0{}, p1{};
  SendMessageA(re, EM_POSFROMCHAR, (WPARAM)&p0, 0);
  SendMessageA(re, EM_POSFROMCHAR, (WPARAM)&p1, 1);
  EXPECT_EQ(p1.x - p0.x, one.cx) << "the first character's width";
  // Thirty characters in one line where they are drawn that wide.
  RECT rc{};
  GetClientRect(re, &rc);
  const long lines = (long)SendMessageA(re, EM_GETLINECOUNT, 0, 0);
  EXPECT_EQ(lines, (all.cx + rc.right - 5) / (rc.right - 4)) << all.cx << " pixels in " << rc.right;
  DestroyWindow(re);
  DeleteObject(font);
}

TEST_F(RichEdit, StreamsTextAndRichText) {
  HWND pane = Make(ES_MULTILINE | ES_READONLY, 101);
  HWND copy = Make(ES_MULTILINE, 102, 100);
  Append(pane, "Alice: ", RGB(29, 135, 177), CFE_BOLD);
  Append(pane, "你好 {x}\r\n", RGB(255, 0, 0), CFE_UNDERLINE);
  Append(pane, "end", RGB(0, 128, 0));
  // Rich text out of one control and into another, in small pieces both ways.
  std::string rtf = StreamOut(pane, SF_RTF, 7);
  EXPECT_EQ(rtf.compare(0, 5, "{\\rtf"), 0);
  EXPECT_EQ(StreamIn(copy, SF_RTF, rtf, 5), 17);
  EXPECT_EQ(Text(copy), Text(pane));
  for (int cp : {0, 8, 14}) EXPECT_EQ(ColorAt(copy, cp), ColorAt(pane, cp)) << cp;
  EXPECT_EQ(StreamOut(copy, SF_RTF), rtf);
  // Plain text, in the code page and as UTF-16, whole and by selection.
  LRESULT written = 0;
  const std::string plain = velmora::Utf8ToAcp("Alice: 你好 {x}\r\nend");
  EXPECT_EQ(StreamOut(pane, SF_TEXT, 3, &written), plain);
  EXPECT_EQ(written, (LRESULT)plain.size());
  std::u16string wide = u"Alice: \u4f60\u597d {x}\r\nend";
  EXPECT_EQ(StreamOut(pane, SF_TEXT | SF_UNICODE), std::string((const char*)wide.data(), wide.size() * 2));
  SendMessageA(pane, EM_SETSEL, 0, 5);
  EXPECT_EQ(StreamOut(pane, SF_TEXT | SFF_SELECTION), "Alice");
  SendMessageA(copy, EM_SETSEL, 0, 5);
  EXPECT_EQ(StreamIn(copy, SF_TEXT | SFF_SELECTION, "Bob"), 3);
  EXPECT_EQ(Text(copy), "Bob: 你好 {x}\r\nend");
  EXPECT_TRUE(SendMessageA(copy, EM_UNDO, 0, 0));  // a selection streamed in is a step
  EXPECT_EQ(Text(copy), Text(pane));
  EXPECT_EQ(StreamIn(copy, SF_TEXT | SF_UNICODE, std::string((const char*)u"\u4f60!", 4)), 2);
  EXPECT_EQ(Text(copy), "你!");
  EXPECT_FALSE(SendMessageA(copy, EM_CANUNDO, 0, 0));  // the whole text streamed in is not
  // Bytes that are not rich text read as text.
  EXPECT_EQ(StreamIn(copy, SF_RTF, "plain {not rtf}"), 15);
  EXPECT_EQ(Text(copy), "plain {not rtf}");
  // A callback that fails stops the stream and its code comes back.
  DWORD error = 0;
  StreamIn(copy, SF_TEXT, std::string(100, 'z'), 10, 77, &error);
  EXPECT_EQ(error, 77u);
  EXPECT_EQ(Text(copy), std::string(20, 'z'));
  // The limit holds for streamed text too; null records do nothing.
  SendMessageA(copy, EM_EXLIMITTEXT, 0, 4);
  StreamIn(copy, SF_RTF, rtf);
  EXPECT_EQ(Text(copy), "Alic");
  EXPECT_EQ(SendMessageA(copy, EM_STREAMIN, SF_TEXT, 0), 0);
  EXPECT_EQ(SendMessageA(copy, EM_STREAMOUT, SF_TEXT, 0), 0);
  EDITSTREAM none{0, 0, nullptr};
  EXPECT_EQ(SendMessageA(copy, EM_STREAMOUT, SF_RTF, (LPARAM)&none), 0);
}

}  // namespace

namespace {

std::vector<ENLINK> g_links;
LRESULT g_linkAnswer = 0;  // what the parent answers EN_LINK for WM_LBUTTONDOWN

LRESULT CALLBACK LinkParent(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_NOTIFY && ((NMHDR*)lp)->code == EN_LINK) {
    const ENLINK* en = (const ENLINK*)lp;
    g_links.push_back(*en);
    return en->msg == WM_LBUTTONDOWN ? g_linkAnswer : 0;
  }
  return DefWindowProcA(h, m, wp, lp);
}

// Height of a line of the rich edit's text in `face` at `twips`.
int LineHeight(const char* face, LONG twips) {
  LOGFONTA lf{};
  lf.lfHeight = -(LONG)((twips * 96 + 720) / 1440);
  strcpy(lf.lfFaceName, face);
  HFONT f = CreateFontIndirect(&lf);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, f);
  TEXTMETRICA tm{};
  GetTextMetrics(dc, &tm);
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(f);
  return tm.tmHeight;
}

// The link ranges the parent hears of while the mouse crosses every line.
std::vector<std::pair<LONG, LONG>> SweepLinks(HWND re, int lines, int lineHeight) {
  g_links.clear();
  for (int l = 0; l < lines; ++l)
    for (int x = 0; x < 480; x += 2) {
      POINT p{x, l * lineHeight + lineHeight / 2};
      ClientToScreen(re, &p);
      PlatformTest_MouseMove(p.x, p.y);
      PlatformTest_RunUntilIdle();
    }
  std::vector<std::pair<LONG, LONG>> ranges;
  for (auto& en : g_links) {
    EXPECT_TRUE(en.msg == WM_MOUSEMOVE || en.msg == WM_SETCURSOR) << en.msg;
    std::pair<LONG, LONG> r{en.chrg.cpMin, en.chrg.cpMax};
    if (std::find(ranges.begin(), ranges.end(), r) == ranges.end()) ranges.push_back(r);
  }
  return ranges;
}

TEST_F(RichEdit, AddressesAreLinksThatTellTheParent) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = LinkParent;
  wc.lpszClassName = "LinkParent";
  RegisterClassA(&wc);
  HWND top =
      CreateWindowExA(0, "LinkParent", "", WS_POPUP | WS_VISIBLE, 20, 20, 520, 200, nullptr, nullptr, nullptr, nullptr);
  HWND re = CreateWindowExA(0, RICHEDIT_CLASSA, "", WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_READONLY, 0, 0, 500, 150,
                            top, (HMENU)7, nullptr, nullptr);
  CHARFORMAT2A cf{};
  cf.cbSize = sizeof cf;
  cf.dwMask = CFM_FACE | CFM_SIZE;
  strcpy(cf.szFaceName, "VelmoraTestFixed");
  cf.yHeight = 200;
  SendMessageA(re, EM_SETCHARFORMAT, SCF_ALL, (LPARAM)&cf);
  // Line breaks as the control counts them: one character each.
  const std::u32string text =
      U"see http://example.com/a?b=1, ok\rwww.velmora.test. mailto:x@y.z\r"
      U"plain http:// alone xhttp://a 你好www.cn";
  SetWindowTextA(re, velmora::Utf8ToAcp(Utf8(text)).c_str());
  SendMessageA(re, EM_SETEVENTMASK, 0, ENM_LINK);
  int lh = LineHeight("VelmoraTestFixed", 200);
  // Without detection there are no links.
  EXPECT_TRUE(SweepLinks(re, 3, lh).empty());
  SendMessageA(re, EM_AUTOURLDETECT, TRUE, 0);
  EXPECT_TRUE(SendMessageA(re, EM_GETAUTOURLDETECT, 0, 0));
  std::vector<std::pair<LONG, LONG>> want;
  for (const char32_t* u : {U"http://example.com/a?b=1", U"www.velmora.test", U"mailto:x@y.z", U"www.cn"}) {
    LONG at = (LONG)text.find(u);
    want.push_back({at, at + (LONG)std::char_traits<char32_t>::length(u)});
  }
  EXPECT_EQ(SweepLinks(re, 3, lh), want);
  // A click on a link: the parent hears the press and the release, and the caret follows.
  POINT on{(LONG)(6 * lh), lh / 2};  // well inside the first address
  ClientToScreen(re, &on);
  g_links.clear();
  PlatformTest_Click(on.x, on.y);
  PlatformTest_RunUntilIdle();
  std::vector<UINT> msgs;
  for (auto& en : g_links)
    if (en.msg != WM_SETCURSOR && en.msg != WM_MOUSEMOVE) msgs.push_back(en.msg);
  EXPECT_EQ(msgs, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP}));
  CHARRANGE sel{};
  SendMessageA(re, EM_EXGETSEL, 0, (LPARAM)&sel);
  EXPECT_GT(sel.cpMin, 4);
  // A parent that takes the press keeps the control from moving the caret.
  SendMessageA(re, EM_SETSEL, 0, 0);
  g_linkAnswer = 1;
  PlatformTest_Click(on.x, on.y);
  PlatformTest_RunUntilIdle();
  g_linkAnswer = 0;
  SendMessageA(re, EM_EXGETSEL, 0, (LPARAM)&sel);
  EXPECT_EQ(sel.cpMin, 0);
  // A run marked CFE_LINK is a link too; without ENM_LINK the parent hears nothing.
  SendMessageA(re, EM_AUTOURLDETECT, FALSE, 0);
  SendMessageA(re, EM_SETSEL, 0, 3);
  CHARFORMAT2A link{};
  link.cbSize = sizeof link;
  link.dwMask = CFM_LINK;
  link.dwEffects = CFE_LINK;
  SendMessageA(re, EM_SETCHARFORMAT, SCF_SELECTION, (LPARAM)&link);
  EXPECT_EQ(SweepLinks(re, 1, lh), (std::vector<std::pair<LONG, LONG>>{{0, 3}}));
  SendMessageA(re, EM_SETEVENTMASK, 0, 0);
  EXPECT_TRUE(SweepLinks(re, 1, lh).empty());
  DestroyWindow(top);
}

}  // namespace

namespace {

// A chat pane as the chat panel fills it: headers and messages in their own
// colours, a Chinese line and a detected address, on the pane's background.
// The picture is left in the test's temporary folder to look at.
TEST_F(RichEdit, ChatPaneWithRunsAndALinkIsDrawn) {
  HWND pane = CreateWindowExA(WS_EX_CLIENTEDGE, RICHEDIT_CLASSA, "",
                              WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_READONLY | WS_VSCROLL, 10, 10, 420, 150, parent,
                              (HMENU)9, nullptr, nullptr);
  SendMessageA(pane, EM_SETBKGNDCOLOR, 0, RGB(224, 245, 254));
  SendMessageA(pane, EM_AUTOURLDETECT, TRUE, 0);
  CHARFORMAT2A cf{};
  cf.cbSize = sizeof cf;
  cf.dwMask = CFM_FACE | CFM_SIZE;
  strcpy(cf.szFaceName, "Tahoma");
  cf.yHeight = 180;
  SendMessageA(pane, EM_SETCHARFORMAT, SCF_ALL, (LPARAM)&cf);
  struct Line {
    const char* text;
    COLORREF color;
  } lines[] = {{"(2026-12-12 10:00:00) Alice says to all:\r\n", RGB(29, 135, 177)},
               {"the slides are at http://velmora.test/deck.pdf, see you\r\n", RGB(0, 0, 0)},
               {"(2026-12-12 10:00:05) Bob says to Alice:\r\n", RGB(29, 135, 177)},
               {"你好，收到了 thanks\r\n", RGB(200, 0, 120)}};
  for (auto& l : lines) {
    SendMessageA(pane, EM_SETSEL, 0x7FFFFFFF, 0x7FFFFFFF);
    CHARRANGE before{};
    SendMessageA(pane, EM_EXGETSEL, 0, (LPARAM)&before);
    SendMessageA(pane, EM_REPLACESEL, FALSE, (LPARAM)l.text);
    CHARRANGE added{before.cpMin, -1};
    SendMessageA(pane, EM_EXSETSEL, 0, (LPARAM)&added);
    CHARFORMAT2A c{};
    c.cbSize = sizeof c;
    c.dwMask = CFM_COLOR | CFM_BOLD | CFM_UNDERLINE;
    c.crTextColor = l.color;
    SendMessageA(pane, EM_SETCHARFORMAT, SCF_SELECTION, (LPARAM)&c);
    SendMessageA(pane, EM_HIDESELECTION, TRUE, 0);
  }
  SendMessageA(pane, EM_SETSEL, 0x7FFFFFFF, 0x7FFFFFFF);
  UpdateWindow(parent);
  PlatformTest_RunUntilIdle();
  std::vector<uint32_t> px;
  int w = 0, h = 0;
  ASSERT_TRUE(PlatformTest_WindowPixels(pane, px, w, h));
  auto count = [&](COLORREF c) {  // pixels near a colour (text edges are smoothed)
    return std::count_if(px.begin(), px.end(), [c](uint32_t p) {
      return abs((int)((p >> 16) & 0xFF) - GetRValue(c)) < 40 && abs((int)((p >> 8) & 0xFF) - GetGValue(c)) < 40 &&
             abs((int)(p & 0xFF) - GetBValue(c)) < 40;
    });
  };
  EXPECT_GT(count(RGB(224, 245, 254)), w * h / 2);  // the pane's background
  EXPECT_GT(count(RGB(29, 135, 177)), 20);          // header text
  EXPECT_GT(count(RGB(200, 0, 120)), 20);           // the Chinese line's colour
  EXPECT_GT(count(RGB(0, 0, 255)), 60);             // the address, underlined
  std::string out = std::string(testing::TempDir()) + "richedit_chat_" + std::to_string(getpid()) + ".png";
  EXPECT_TRUE(PlatformTest_SaveWindowPng(pane, out.c_str())) << out;
  std::cout << "picture: " << out << "\n";
}

}  // namespace

namespace {

// Each line's first character, as the control reports them.
std::vector<long> LineStarts(HWND re) {
  std::vector<long> out;
  long n = (long)SendMessageA(re, EM_GETLINECOUNT, 0, 0);
  for (long l = 0; l < n; ++l) out.push_back((long)SendMessageA(re, EM_LINEINDEX, l, 0));
  return out;
}

}  // namespace

// Edits lay out from the changed line on; the lines must be those a full
// layout of the same text gives (a resize lays out everything again).
TEST_F(RichEdit, LaidOutPieceByPieceAsWhole) {
  HWND re = Make(ES_MULTILINE | WS_VSCROLL, 41);
  long tokenAt = 0;
  struct Edit {
    const char* what;
    std::function<void()> apply;
  };
  auto at = [&](int a, int b, const char* text) {
    SendMessageA(re, EM_SETSEL, a, b);
    SendMessageA(re, EM_REPLACESEL, TRUE, (LPARAM)text);
  };
  const Edit edits[] = {
      {"first line", [&] { Append(re, "(12:00:01) alice says to everyone:\r\n", RGB(0, 0, 128)); }},
      {"long bold line wraps",
       [&] {
         Append(re, "a long line of chat text that wraps over the width of the pane more than once, "
                    "with words of different lengths to move the breaks around\r\n",
                RGB(200, 0, 0), CFE_BOLD);
       }},
      {"appended without break", [&] { Append(re, "tail", RGB(0, 0, 0)); }},
      {"appended to the same line", [&] { Append(re, " and more words after the tail to wrap it too", 0); }},
      {"inserted in the first line", [&] { at(3, 3, "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX "); }},
      {"break inserted mid-line", [&] { at(60, 60, "\r\n"); }},
      {"text after the break", [&] { at(61, 61, "after "); }},
      {"the break removed again", [&] { at(60, 61, ""); }},
      {"break inserted again", [&] { at(60, 60, "\r\n"); }},
      {"range deleted across lines", [&] { at(20, 90, ""); }},
      {"undone", [&] { SendMessageA(re, EM_UNDO, 0, 0); }},
      {"range made big",
       [&] {
         SendMessageA(re, EM_SETSEL, 40, 120);
         CHARFORMAT2A cf{};
         cf.cbSize = sizeof cf;
         cf.dwMask = CFM_SIZE;
         cf.yHeight = 400;
         SendMessageA(re, EM_SETCHARFORMAT, SCF_SELECTION, (LPARAM)&cf);
       }},
      {"last character removed", [&] {
         long n = (long)SendMessageA(re, WM_GETTEXTLENGTH, 0, 0);
         at(n - 1, n, "");
       }},
      // A word too long for the rest of a line starts the next one; cut
      // short, it goes back up: the line before the change changes too.
      {"long word wraps to its own line",
       [&] {
         Append(re, "\r\nshort words then ", 0);
         tokenAt = (long)SendMessageA(re, WM_GETTEXTLENGTH, 0, 0) - 1;  // one "\r\n" counts one character
         Append(re, std::string(60, 'w').c_str(), 0);
       }},
      {"long word cut short", [&] { at(tokenAt + 1, tokenAt + 60, ""); }},
  };
  for (const Edit& e : edits) {
    SCOPED_TRACE(e.what);
    LineStarts(re);  // laid out before the edit, as a shown pane is
    e.apply();
    auto incremental = LineStarts(re);
    SendMessageA(re, WM_SIZE, 0, MAKELPARAM(400, 80));
    auto whole = LineStarts(re);
    EXPECT_EQ(whole, incremental);
    EXPECT_GT(whole.size(), 1u);
  }
}

// A scroll asked for before the text is laid out (a chat pane scrolls a
// line per appended line) lands where it lands with the text laid out
// first: the same first line after each step, clamps included.
TEST_F(RichEdit, ScrollsBeforeTheLayoutLandAsAfterIt) {
  HWND laidOut = Make(ES_MULTILINE | WS_VSCROLL, 42);
  HWND waiting = Make(ES_MULTILINE | WS_VSCROLL, 43, 100);
  struct Step {
    const char* what;
    const char* append;  // NULL: none
    int scroll;
  };
  const Step steps[] = {
      {"a line", "(12:00:01) alice says to everyone:\r\n", 1},
      {"another", "hello\r\n", 1},
      {"a line that wraps",
       "a long line of chat text that wraps over the width of the pane more than once, with words to break\r\n", 1},
      {"no break at the end", "tail without a break", 1},
      {"past the end", nullptr, 5},
      {"back up", nullptr, -2},
      {"above the top", nullptr, -40},
      {"three breaks", "\r\n\r\n\r\n", 3},
      {"two lines, scrolled by four", "one\r\ntwo\r\n", 4},
      {"many lines, then one scroll", "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n", 8},
  };
  for (const Step& st : steps) {
    SCOPED_TRACE(st.what);
    for (HWND re : {laidOut, waiting}) {
      if (st.append) Append(re, st.append, RGB(0, 0, 128));
      if (re == laidOut) SendMessageA(re, EM_GETLINECOUNT, 0, 0);  // lays out
      SendMessageA(re, EM_LINESCROLL, 0, st.scroll);
    }
    EXPECT_EQ(SendMessageA(laidOut, EM_GETFIRSTVISIBLELINE, 0, 0), SendMessageA(waiting, EM_GETFIRSTVISIBLELINE, 0, 0));
  }
  // The text replaced, or changed before what was scrolled over.
  const struct {
    const char* what;
    std::function<void(HWND)> change;
    int scroll;
  } changes[] = {
      {"text set anew", [](HWND re) { SetWindowTextA(re, "x\r\ny"); }, 3},
      {"line put in front",
       [](HWND re) {
         SendMessageA(re, EM_SETSEL, 0, 0);
         SendMessageA(re, EM_REPLACESEL, FALSE, (LPARAM) "front\r\n");
       },
       2},
      {"lines appended after it", [](HWND re) { Append(re, "\r\na\r\nb\r\nc", 0); }, 2},
  };
  for (const auto& c : changes) {
    SCOPED_TRACE(c.what);
    for (HWND re : {laidOut, waiting}) {
      c.change(re);
      if (re == laidOut) SendMessageA(re, EM_GETLINECOUNT, 0, 0);
      SendMessageA(re, EM_LINESCROLL, 0, c.scroll);
    }
    EXPECT_EQ(SendMessageA(laidOut, EM_GETFIRSTVISIBLELINE, 0, 0), SendMessageA(waiting, EM_GETFIRSTVISIBLELINE, 0, 0));
  }
}

namespace {

// A line that does not wrap scrolls sideways with its caret, as little as
// it must: after typing, a paste, Home and End, a selection by Shift or by
// a drag, one set by a message, deleting back and a click, the caret and
// the character before it are in view, the caret is shown there, and text
// scrolled out on the left leaves no room unused on the right.
TEST_F(RichEdit, ALineThatDoesNotWrapFollowsItsCaretSideways) {
  HWND re = Make(ES_AUTOHSCROLL, 104);
  RECT cr{};
  GetClientRect(re, &cr);
  SetFocus(re);
  PlatformTest_RunUntilIdle();
  auto xOf = [&](int cp) {
    POINTL p{};
    SendMessageA(re, EM_POSFROMCHAR, (WPARAM)&p, cp);
    return (int)p.x;
  };
  auto toScreen = [&](int x) {
    POINT p{x, cr.bottom / 2};
    ClientToScreen(re, &p);
    return p;
  };
  std::string line;
  for (int i = 0; i < 120; ++i) line += char('a' + i % 26);  // about three widths
  const struct {
    const char* what;
    std::function<void()> act;
    bool movedStart = false;  // the step moved the selection's start, not its end
  } steps[] = {{"typed", [&] { Type(line.c_str()); }},
               {"Home", [&] { Press(VK_HOME); }},
               {"pasted at the start",
                [&] {
                  ASSERT_TRUE(OpenClipboard(nullptr));
                  EmptyClipboard();
                  HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, line.size() + 1);
                  memcpy(GlobalLock(g), line.c_str(), line.size() + 1);
                  GlobalUnlock(g);
                  SetClipboardData(CF_TEXT, g);
                  CloseClipboard();
                  KeyWith(VK_CONTROL, 'V');
                }},
               {"End", [&] { Press(VK_END); }},
               {"Shift+Home", [&] { KeyWith(VK_SHIFT, VK_HOME); }, true},
               {"Shift+End", [&] { KeyWith(VK_SHIFT, VK_END); }},
               {"a message's selection", [&] { SendMessageA(re, EM_SETSEL, 5, 5); }},
               {"dragged past the right edge",
                [&] {
                  POINT from = toScreen(10), to = toScreen(cr.right + 60);
                  PlatformTest_MouseDown(from.x, from.y);
                  PlatformTest_MouseMove(to.x, to.y);
                  PlatformTest_MouseUp(to.x, to.y);
                  PlatformTest_RunUntilIdle();
                }},
               {"deleting back from the end",
                [&] {
                  Press(VK_END);
                  for (int i = 0; i < 40; ++i) Press(VK_BACK);
                }},
               {"clicked", [&] {
                  POINT at = toScreen(200);
                  PlatformTest_Click(at.x, at.y);
                  PlatformTest_RunUntilIdle();
                }}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    CHARRANGE sel{};
    SendMessageA(re, EM_EXGETSEL, 0, (LPARAM)&sel);
    const int n = GetWindowTextLengthA(re);
    const int caret = step.movedStart ? sel.cpMin : sel.cpMax;
    EXPECT_GE(xOf(caret), 0);
    EXPECT_LT(xOf(caret), cr.right - 1) << "the caret is past the right edge";
    if (caret > 0) {
      EXPECT_GE(xOf(caret - 1), 0) << "the character before the caret is cut off";
    }
    if (xOf(0) < 2) {
      EXPECT_GE(xOf(n), cr.right - 3) << "room left unused on the right";
    }
    if (sel.cpMin == sel.cpMax) {
      POINT shown{};
      GetCaretPos(&shown);
      EXPECT_EQ(xOf(caret), shown.x) << "the caret is shown elsewhere";
    }
  }
  // The click put the caret at the character under the pointer.
  POINT shown{};
  GetCaretPos(&shown);
  EXPECT_NEAR(200, shown.x, 10);
  EXPECT_EQ(200, GetWindowTextLengthA(re));
  DestroyWindow(re);
}

}  // namespace

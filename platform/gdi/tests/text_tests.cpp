// Text: DrawText flag table with the fixed-metric test font (cells of 8 x 16,
// ascent 12; glyphs are boxes from x+1 to x+7 and from the top+1 to the
// baseline), TextOut/ExtTextOut, metrics, and the installed faces.
#include <gtest/gtest.h>
#include <string>

#include <algorithm>

#include "gdi_test_util.h"
#include "platform_internal.h"

namespace {

HFONT TestFont(int height = -16) {
  LOGFONT lf{};
  lf.lfHeight = height;
  std::strcpy(lf.lfFaceName, "VelmoraTestFixed");
  return CreateFontIndirect(&lf);
}

struct TextCanvas : Canvas {
  HFONT font = TestFont();
  HGDIOBJ old_font;
  TextCanvas(int w = 100, int h = 50) : Canvas(w, h) {
    old_font = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
  }
  ~TextCanvas() {
    SelectObject(dc, old_font);
    DeleteObject(font);
  }
};

TEST(TestFont, MetricsAndExtents) {
  TextCanvas c;
  TEXTMETRIC tm{};
  ASSERT_TRUE(GetTextMetrics(c.dc, &tm));
  EXPECT_EQ(tm.tmHeight, 16);
  EXPECT_EQ(tm.tmAscent, 12);
  EXPECT_EQ(tm.tmDescent, 4);
  EXPECT_EQ(tm.tmAveCharWidth, 8);
  SIZE sz{};
  ASSERT_TRUE(GetTextExtentPoint32(c.dc, "Hello", 5, &sz));
  EXPECT_EQ(sz.cx, 40);
  EXPECT_EQ(sz.cy, 16);
  std::string two = velmora::Utf8ToAcp("\xe4\xbd\xa0\xe5\xa5\xbd");  // two characters, in the code page
  ASSERT_TRUE(GetTextExtentPoint32(c.dc, two.c_str(), (int)two.size(), &sz));
  EXPECT_EQ(sz.cx, 16);
  int fit = 0;
  INT dx[5];
  GetTextExtentExPoint(c.dc, "Hello", 5, 20, &fit, dx, &sz);
  EXPECT_EQ(fit, 2);
  EXPECT_EQ(dx[4], 40);
  int w[3];
  GetCharWidth32(c.dc, 'a', 'c', w);
  EXPECT_EQ(w[2], 8);
}

TEST(DrawText, CalculatedRectangles) {
  struct Case {
    const char* text;
    UINT fmt;
    int width;  // of the given rectangle
    int want_right, want_bottom, want_ret;
  } cases[] = {
      {"Hello", DT_SINGLELINE, 100, 40, 16, 16},
      {"Hello world foo", DT_WORDBREAK, 60, 48, 48, 48},  // "Hello " keeps its space
      {"Hello world foo", DT_WORDBREAK | DT_CENTER, 60, 40, 48, 48},
      {"Hello world foo", DT_WORDBREAK, 100, 96, 32, 32},
      {"Hello world foo", 0, 60, 120, 16, 16},                  // no word break: one line
      {"Averyveryverylongword x", DT_WORDBREAK, 40, 168, 32, 32},  // a long word is not split
      {"ab\ncd", 0, 100, 16, 32, 32},
      {"ab\r\ncd\n", 0, 100, 16, 48, 48},
      {"ab\ncd", DT_SINGLELINE, 100, 40, 16, 16},
      {"&File", 0, 100, 32, 16, 16},
      {"&File", DT_NOPREFIX, 100, 40, 16, 16},
      {"a&&b", 0, 100, 24, 16, 16},
      {"a\tb", DT_EXPANDTABS, 100, 72, 16, 16},
      {"abcdefghij", DT_SINGLELINE | DT_END_ELLIPSIS, 50, 48, 16, 16},  // "abc..."
      {"a\tbcdefghij", DT_SINGLELINE | DT_END_ELLIPSIS | DT_EXPANDTABS, 100, 96, 16, 16},  // "a\tb..."
      {"abcdefghij", DT_SINGLELINE | DT_END_ELLIPSIS, 20, 24, 16, 16},  // not even "a..." fits: "..." alone
      {"abcdefghij", DT_SINGLELINE, 50, 80, 16, 16},
      {"", DT_SINGLELINE, 100, 0, 0, 0},
  };
  TextCanvas c;
  for (const Case& k : cases) {
    RECT r{0, 0, k.width, 50};
    int ret = DrawText(c.dc, k.text, -1, &r, k.fmt | DT_CALCRECT);
    EXPECT_EQ(r.left, 0) << k.text;
    EXPECT_EQ(r.right, k.want_right) << k.text << " fmt " << k.fmt;
    EXPECT_EQ(r.bottom, k.want_bottom) << k.text << " fmt " << k.fmt;
    EXPECT_EQ(ret, k.want_ret) << k.text << " fmt " << k.fmt;
  }
  EXPECT_EQ(c.Count(0), 0);  // nothing drawn
}

// Chinese has no blanks between words: a line may end between two
// characters where either is ideographic, but not before closing
// punctuation nor after opening punctuation; Latin words stay whole.
TEST(DrawText, IdeographsWrapBetweenCharacters) {
  struct Case {
    const char* text;  // UTF-8
    UINT fmt;
    int width;
    int want_right, want_bottom;  // the widest line, the lines' height
  } cases[] = {
      {"无法打开文件：请填写完整路径。", DT_WORDBREAK, 64, 64, 32},  // "无法打开文件：请" "填写完整路径。"
      {"无法打开文件：请填写完整路径。", DT_WORDBREAK | DT_CENTER, 64, 64, 32},
      {"无法打开文件：请填写完整路径。", 0, 64, 120, 16},      // no word break: one line
      {"你好世界。", DT_WORDBREAK, 32, 24, 32},                // "你好世" "界。"
      {"你“好”", DT_WORDBREAK, 16, 24, 32},                    // "你" "“好”"
      {"abc文件", DT_WORDBREAK, 32, 32, 32},                   // "abc文" "件"
      {"文件 abc", DT_WORDBREAK, 40, 24, 32},                  // "文件 " "abc"
      {"Averyveryverylongword x", DT_WORDBREAK, 40, 168, 32},  // Latin stays whole
  };
  TextCanvas c;
  for (const Case& k : cases) {
    const std::string text = velmora::Utf8ToAcp(k.text);
    RECT r{0, 0, k.width, 50};
    DrawText(c.dc, text.c_str(), -1, &r, k.fmt | DT_CALCRECT);
    EXPECT_EQ(r.right, k.want_right) << k.text << " fmt " << k.fmt;
    EXPECT_EQ(r.bottom, k.want_bottom) << k.text << " fmt " << k.fmt;
  }
}

// Left edge and top of the first glyph box drawn: (x - 1, y - 1) of its ink.
POINT FirstInk(const Canvas& c) {
  for (int y = 0; y < c.h; ++y)
    for (int x = 0; x < c.w; ++x)
      if (c.at(x, y) == 0) return POINT{x - 1, y - 1};
  return POINT{-100, -100};
}
int RightmostInk(const Canvas& c) {
  int m = -1;
  for (int y = 0; y < c.h; ++y)
    for (int x = 0; x < c.w; ++x)
      if (c.at(x, y) == 0) m = std::max(m, x);
  return m;
}

TEST(DrawText, PlacementTable) {
  struct Case {
    const char* text;
    UINT fmt;
    int x, y;  // top-left of the first character cell
    int ret;
  } cases[] = {
      {"ab", DT_LEFT | DT_TOP, 0, 0, 16},
      {"ab", DT_CENTER, 42, 0, 16},
      {"ab", DT_RIGHT, 84, 0, 16},
      {"ab", DT_SINGLELINE | DT_VCENTER, 0, 17, 33},
      {"ab", DT_VCENTER, 0, 0, 16},  // vertical centring only on single lines
      {"ab", DT_SINGLELINE | DT_BOTTOM, 0, 34, 50},
      {"ab", DT_BOTTOM, 0, 0, 16},
      {"ab", DT_SINGLELINE | DT_CENTER | DT_VCENTER, 42, 17, 33},
  };
  for (const Case& k : cases) {
    TextCanvas c;
    RECT r{0, 0, 100, 50};
    EXPECT_EQ(DrawText(c.dc, k.text, -1, &r, k.fmt), k.ret) << k.fmt;
    POINT p = FirstInk(c);
    EXPECT_EQ(p.x, k.x) << k.fmt;
    EXPECT_EQ(p.y, k.y) << k.fmt;
  }
}

TEST(DrawText, EllipsisPrefixAndClipping) {
  {
    // A caption far longer than the box keeps the same cut as a short one.
    TextCanvas c;
    std::string caption(64000, 'x');
    RECT r{0, 0, 50, 16};
    DrawText(c.dc, caption.c_str(), -1, &r, DT_SINGLELINE | DT_END_ELLIPSIS | DT_CALCRECT);
    EXPECT_EQ(r.right, 48);  // "xxx..."
  }
  {
    TextCanvas c;
    RECT r{0, 0, 50, 16};
    DrawText(c.dc, "abcdefghij", -1, &r, DT_SINGLELINE | DT_END_ELLIPSIS);
    EXPECT_EQ(RightmostInk(c), 46);  // "abc..." = 6 cells
  }
  {
    // '&' underlines the next character on the row below the baseline.
    TextCanvas c;
    RECT r{0, 0, 100, 50};
    DrawText(c.dc, "a&bc", -1, &r, DT_SINGLELINE);
    EXPECT_EQ(c.Picture(0)[13], std::string(8, '.') + std::string(8, '#') + std::string(84, '.'));
    EXPECT_EQ(RightmostInk(c), 22);  // "abc"
  }
  {
    TextCanvas c;
    RECT r{0, 0, 100, 50};
    DrawText(c.dc, "a&bc", -1, &r, DT_SINGLELINE | DT_NOPREFIX);
    EXPECT_EQ(c.Picture(0)[13], std::string(100, '.'));
    EXPECT_EQ(RightmostInk(c), 30);  // "a&bc"
  }
  {
    TextCanvas c;
    RECT r{0, 0, 100, 50};
    DrawText(c.dc, "a&bc", -1, &r, DT_SINGLELINE | DT_HIDEPREFIX);
    EXPECT_EQ(c.Picture(0)[13], std::string(100, '.'));
    EXPECT_EQ(RightmostInk(c), 22);
  }
  {
    TextCanvas c;
    RECT r{0, 0, 20, 16};
    DrawText(c.dc, "abcdefghij", -1, &r, DT_SINGLELINE);
    EXPECT_EQ(RightmostInk(c), 19);
    DrawText(c.dc, "abcdefghij", -1, &r, DT_SINGLELINE | DT_NOCLIP);
    EXPECT_EQ(RightmostInk(c), 78);
  }
  {
    // Word-wrapped lines go one under the other.
    TextCanvas c;
    RECT r{0, 0, 60, 50};
    EXPECT_EQ(DrawText(c.dc, "ab cd", -1, &r, DT_WORDBREAK), 16);
    RECT n{0, 0, 20, 50};
    for (int i = 0; i < c.w * c.h; ++i) c.px[i] = 0xFFFFFF;
    EXPECT_EQ(DrawText(c.dc, "ab cd", -1, &n, DT_WORDBREAK), 32);
    EXPECT_EQ(c.at(1, 17), 0u);
    EXPECT_EQ(RightmostInk(c), 14);
  }
  {
    TextCanvas c;
    RECT r{0, 0, 100, 50};
    DRAWTEXTPARAMS dp{sizeof dp, 0, 10, 0, 0};
    char text[] = "ab";
    DrawTextEx(c.dc, text, -1, &r, DT_SINGLELINE, &dp);
    EXPECT_EQ(FirstInk(c).x, 10);
    EXPECT_EQ(dp.uiLengthDrawn, 2u);
  }
}

TEST(TextOut, AlignmentOpaqueAndClipping) {
  TextCanvas c;
  SetTextColor(c.dc, RGB(255, 0, 0));
  SetBkMode(c.dc, OPAQUE);
  SetBkColor(c.dc, RGB(0, 0, 255));
  TextOut(c.dc, 10, 5, "ab", 2);
  EXPECT_EQ(c.at(10, 5), 0x0000FFu);   // background cell
  EXPECT_EQ(c.at(11, 6), 0xFF0000u);   // glyph
  EXPECT_EQ(c.at(26, 5), 0xFFFFFFu);   // past the text
  EXPECT_EQ(c.Count(0x0000FF) + c.Count(0xFF0000), 16 * 16);
  // Right/baseline alignment.
  TextCanvas d;
  SetTextAlign(d.dc, TA_RIGHT | TA_BASELINE);
  TextOut(d.dc, 50, 20, "a", 1);
  EXPECT_EQ(FirstInk(d).x, 42);
  EXPECT_EQ(FirstInk(d).y, 8);
  // ETO_OPAQUE fills the rectangle; ETO_CLIPPED keeps the glyphs inside it.
  TextCanvas e;
  RECT r{0, 0, 12, 10};
  SetBkColor(e.dc, RGB(0, 255, 0));
  ExtTextOut(e.dc, 0, 0, ETO_OPAQUE | ETO_CLIPPED, &r, "abc", 3, nullptr);
  EXPECT_EQ(e.Count(0x00FF00) + e.Count(0), 120);
  EXPECT_EQ(RightmostInk(e), 11);
}

TEST(Fonts, InstalledFacesRenderLatinAndChinese) {
  Canvas c(200, 40);
  SetBkMode(c.dc, TRANSPARENT);
  for (const char* face : {"Tahoma", "\xe5\xae\x8b\xe4\xbd\x93" /* SimSun in Chinese */}) {
    HFONT f = CreateFont(-14, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, face);
    HGDIOBJ old = SelectObject(c.dc, f);
    TEXTMETRIC tm{};
    ASSERT_TRUE(GetTextMetrics(c.dc, &tm));
    EXPECT_GE(tm.tmHeight, 14);
    EXPECT_LE(tm.tmHeight, 22);
    SIZE a{}, b{};
    GetTextExtentPoint32(c.dc, "Meeting", 7, &a);
    GetTextExtentPoint32(c.dc, "\xe4\xbc\x9a\xe8\xae\xae", 6, &b);  // two Chinese characters
    EXPECT_GT(a.cx, 30);
    EXPECT_GT(b.cx, 20);
    for (int i = 0; i < c.w * c.h; ++i) c.px[i] = 0xFFFFFF;
    TextOut(c.dc, 0, 0, "Meeting \xe4\xbc\x9a\xe8\xae\xae", 14);
    EXPECT_GT(200 * 40 - c.Count(0xFFFFFF), 40) << face;
    SelectObject(c.dc, old);
    DeleteObject(f);
  }
  // Bold is wider than regular.
  HFONT reg = CreateFont(-14, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
  HFONT bold = CreateFont(-14, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
  SIZE r{}, b{};
  SelectObject(c.dc, reg);
  GetTextExtentPoint32(c.dc, "Conference", 10, &r);
  SelectObject(c.dc, bold);
  GetTextExtentPoint32(c.dc, "Conference", 10, &b);
  EXPECT_GT(b.cx, r.cx);
  SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(reg);
  DeleteObject(bold);
  EXPECT_EQ(GetObjectType(GetStockObject(DEFAULT_GUI_FONT)), (DWORD)OBJ_FONT);
}

// Bold asks for bold in both scripts: Chinese text in a Latin face comes
// from the other script's face, which must be emboldened as well, and Latin
// text in a Chinese face likewise.
TEST(Fonts, BoldHoldsForTheOtherScriptsCharactersToo) {
  struct Case {
    const char* face;
    const char* text;
  } cases[] = {
      {"Tahoma", "\xe4\xbc\x9a\xe8\xae\xae\xe5\xae\xa4"},                           // 会议室 from the fallback
      {"\xe5\xae\x8b\xe4\xbd\x93", "\xe4\xbc\x9a\xe8\xae\xae\xe5\xae\xa4"},     // 宋体: its own face
      {"Tahoma", "Room"},
  };
  PlatformTest_SetCodePage(CP_UTF8);
  auto ink = [](const char* face, const char* text, int weight) {
    Canvas c(120, 30);
    for (int i = 0; i < c.w * c.h; ++i) c.px[i] = 0xFFFFFF;
    SetBkMode(c.dc, TRANSPARENT);
    HFONT f = CreateFont(-16, 0, 0, 0, weight, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, face);
    HGDIOBJ old = SelectObject(c.dc, f);
    TextOut(c.dc, 2, 2, text, (int)strlen(text));
    SelectObject(c.dc, old);
    DeleteObject(f);
    long sum = 0;  // darkness, summed
    for (int i = 0; i < c.w * c.h; ++i) sum += 255 - (int)(c.px[i] & 0xFF);
    return sum;
  };
  for (auto& t : cases) {
    SCOPED_TRACE(std::string(t.face) + " / " + t.text);
    long regular = ink(t.face, t.text, FW_NORMAL), bold = ink(t.face, t.text, FW_BOLD);
    EXPECT_GT(regular, 0);
    EXPECT_GT(bold * 10, regular * 12);  // at least a fifth more ink
  }
  PlatformTest_SetCodePage(CP_ACP);
}

// Text in the ANSI code page draws as the Unicode text it stands for: the
// same pixels and extents from GBK bytes (936) as from UTF-8 (65001), also
// with a face named in Chinese.
TEST(Fonts, CodePageTextDrawsAsItsUnicode) {
  struct Text {
    const char* gbk;
    const char* utf8;
  } texts[] = {
      {"Room 1", "Room 1"},
      {"\xBB\xE1\xD2\xE9\xCA\xD2", "\xE4\xBC\x9A\xE8\xAE\xAE\xE5\xAE\xA4"},  // 会议室
      {"\x8F\x88\xC8\xFD", "\xE5\xBC\xB5\xE4\xB8\x89"},                      // 張三
  };
  struct Face {
    const char* gbk;
    const char* utf8;
  } faces[] = {{"Tahoma", "Tahoma"}, {"\xCB\xCE\xCC\xE5", "\xE5\xAE\x8B\xE4\xBD\x93"}};  // 宋体
  auto draw = [](UINT cp, const char* face, const char* text, SIZE* ext) {
    PlatformTest_SetCodePage(cp);
    Canvas c(120, 30);
    for (int i = 0; i < c.w * c.h; ++i) c.px[i] = 0xFFFFFF;
    SetBkMode(c.dc, TRANSPARENT);
    HFONT f = CreateFont(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, face);
    HGDIOBJ old = SelectObject(c.dc, f);
    GetTextExtentPoint32(c.dc, text, (int)strlen(text), ext);
    TextOut(c.dc, 2, 2, text, (int)strlen(text));
    SelectObject(c.dc, old);
    DeleteObject(f);
    PlatformTest_SetCodePage(CP_ACP);
    return std::vector<uint32_t>(c.px, c.px + c.w * c.h);
  };
  for (auto& face : faces)
    for (auto& t : texts) {
      SCOPED_TRACE(t.utf8);
      SIZE a{}, b{};
      auto unicode = draw(CP_UTF8, face.utf8, t.utf8, &a);
      auto gbk = draw(936, face.gbk, t.gbk, &b);
      EXPECT_EQ(a.cx, b.cx);
      EXPECT_EQ(a.cy, b.cy);
      EXPECT_TRUE(unicode == gbk);
      EXPECT_GT(std::count(unicode.begin(), unicode.end(), 0xFFFFFFu), 0);
      EXPECT_LT(std::count(unicode.begin(), unicode.end(), 0xFFFFFFu), (long)unicode.size());
    }
}

// Fonts of one face at different sizes take turns: the face is set to the
// size of the font whose glyphs are loaded. Text first drawn in font A after
// font B (same face, another size) must match the same text in a font of A's
// size that no other font came between (a different output precision makes
// it a font of its own with the same face and size), and B's text must be as
// much wider as B is larger.
TEST(Fonts, FacesSharedBetweenSizesDrawEachAtItsOwnSize) {
  auto font = [](int height, int weight, BYTE precision) {
    return CreateFont(height, 0, 0, 0, weight, 0, 0, 0, DEFAULT_CHARSET, precision, 0, 0, 0, "Tahoma");
  };
  auto draw = [](HFONT f, const char* text, int* width = nullptr) {
    Canvas c(200, 40);
    SetBkMode(c.dc, TRANSPARENT);
    HGDIOBJ old = SelectObject(c.dc, f);
    TextOut(c.dc, 2, 2, text, (int)strlen(text));
    SelectObject(c.dc, old);
    if (width) {
      *width = 0;
      for (int x = 0; x < c.w; ++x)
        for (int y = 0; y < c.h; ++y)
          if (c.at(x, y) != 0xFFFFFF) *width = x;
    }
    return std::vector<uint32_t>(c.px, c.px + c.w * c.h);
  };
  struct Case {
    int a, b, weight;
  } cases[] = {{-12, -20, FW_NORMAL}, {-20, -12, FW_NORMAL}, {-13, -26, FW_BOLD}};
  for (auto& t : cases) {
    SCOPED_TRACE(t.a);
    HFONT alone = font(t.a, t.weight, OUT_TT_PRECIS), a = font(t.a, t.weight, OUT_DEFAULT_PRECIS),
          b = font(t.b, t.weight, OUT_DEFAULT_PRECIS);
    int wantWidth = 0, otherWidth = 0;
    auto want = draw(alone, "Quorum 7", &wantWidth);
    draw(a, "xyz");
    draw(b, "Quorum 7", &otherWidth);
    auto got = draw(a, "Quorum 7");
    EXPECT_TRUE(got == want);
    EXPECT_GT(wantWidth, 20);
    // Ink widths in the ratio of the sizes, within a tenth.
    EXPECT_NEAR(otherWidth * 1.0 / wantWidth, t.b * 1.0 / t.a, 0.1 * t.b / t.a);
    for (HFONT f : {alone, a, b}) DeleteObject(f);
  }
}

TEST(DrawState, DisabledTextIsEmbossed) {
  TextCanvas c;
  SetTextColor(c.dc, RGB(0, 0, 0));
  DrawState(c.dc, nullptr, nullptr, (LPARAM) "a", 1, 10, 10, 0, 0, DST_TEXT | DSS_DISABLED);
  EXPECT_EQ(c.at(12, 12), Px(GetSysColor(COLOR_BTNSHADOW)));
  EXPECT_EQ(c.at(17, 22), Px(GetSysColor(COLOR_BTNHIGHLIGHT)));  // the highlight shows one pixel lower right
  EXPECT_EQ(c.Count(0), 0);
  TextCanvas d;
  DrawState(d.dc, nullptr, nullptr, (LPARAM) "&a", 0, 0, 0, 0, 0, DST_PREFIXTEXT);
  EXPECT_EQ(FirstInk(d).x, 0);
  EXPECT_EQ(d.at(0, 13), 0u);  // underline of the prefixed character
}

}  // namespace

// Caption and logo overlays: text layout, placement, the caption's blue in
// each format, clipping at the frame edges, and logo files good and bad.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>

#include "Overlay.h"
#include "PictureTestUtil.h"

using namespace pictest;

namespace {

SIZE Extent(const char* s) {
  HDC dc = CreateCompatibleDC(nullptr);
  SIZE sz{0, 0};
  GetTextExtentPoint32(dc, s, (int)std::strlen(s), &sz);
  DeleteDC(dc);
  return sz;
}

// A frame with guard bytes on both sides; Ok() tells whether they held.
struct Frame {
  BITMAPINFOHEADER h;
  std::vector<BYTE> mem;
  static constexpr size_t kGuard = 4096;
  Frame(const BITMAPINFOHEADER& hdr, BYTE fill) : h(hdr), mem(VIDEOImageSize(&hdr) + 2 * kGuard, fill) {
    std::memset(mem.data(), 0x5A, kGuard);
    std::memset(mem.data() + mem.size() - kGuard, 0x5A, kGuard);
  }
  BYTE* data() { return mem.data() + kGuard; }
  bool Ok() const {
    for (size_t i = 0; i < kGuard; ++i)
      if (mem[i] != 0x5A || mem[mem.size() - 1 - i] != 0x5A) return false;
    return true;
  }
  // 32-bit pixel at column x of visual row y (0 = top).
  uint32_t Px32(int x, int y) {
    uint32_t v;
    std::memcpy(&v, data() + ((size_t)(h.biHeight - 1 - y) * h.biWidth + x) * 4, 4);
    return v;
  }
};

struct Bounds {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
};
// The box of 32-bit pixels that differ from `fill` (visual rows).
Bounds Changed(Frame& f, uint32_t fill) {
  Bounds b;
  for (int y = 0; y < f.h.biHeight; ++y)
    for (int x = 0; x < f.h.biWidth; ++x)
      if (f.Px32(x, y) != fill) {
        b.left = std::min(b.left, x);
        b.right = std::max(b.right, x);
        b.top = std::min(b.top, y);
        b.bottom = std::max(b.bottom, y);
      }
  return b;
}

TEST(TextOverlay, LinesAreMeasuredWithTheDcFont) {
  struct Case { const char* text; int lines; std::vector<const char*> parts; } cases[] = {
      {"A\nBC", 2, {"A", "BC"}}, {"AB\n", 1, {"AB"}}, {"Hello", 1, {"Hello"}}, {"x\n\ny", 3, {"x", "", "y"}}};
  for (const auto& c : cases) {
    CTextOverlay* t = VIDEOTextCreate();
    VIDEOTextSetText(t, c.text);
    int w = 0, h = 0;
    for (const char* p : c.parts) {
      w = std::max(w, (int)Extent(p).cx);
      h = std::max(h, (int)Extent(p).cy);
    }
    EXPECT_EQ(t->TextWidth(), (w + 1) & ~1) << c.text;
    EXPECT_EQ(t->TextHeight(), c.lines * h) << c.text;
    if (c.lines == 2) {
      // The second line starts at the tallest line's height.
      const auto& m = t->Mask();
      bool below = false;
      for (int r = h; r < 2 * h; ++r)
        for (int x = 0; x < t->TextWidth(); ++x) below |= m[r * t->TextWidth() + x] != 0;
      EXPECT_TRUE(below);
    }
    VIDEOObjectDestroy(&t);
  }
  CTextOverlay* t = VIDEOTextCreate();
  VIDEOTextSetText(t, "");
  EXPECT_TRUE(t->Mask().empty());
  VIDEOObjectDestroy(&t);
}

TEST(TextOverlay, CaptionBlueInEachFormat) {
  struct Case { const char* name; BITMAPINFOHEADER h; std::vector<BYTE> even, odd; } cases[] = {
      {"RGB16", Rgb(16, 64, 32), {0xFF, 0x00}, {0xFF, 0x00}},
      {"BITFIELDS16", Header(BI_BITFIELDS, 16, 64, 32), {0xFF, 0x00}, {0xFF, 0x00}},
      {"RGB24", Rgb(24, 64, 32), {0xFF, 0x00, 0x00}, {0xFF, 0x00, 0x00}},
      {"RGB32", Rgb(32, 64, 32), {0xFF, 0, 0, 0}, {0xFF, 0, 0, 0}},
      {"YUY2", Fcc("YUY2", 16, 64, 32), {0x23, 0xED}, {0x23, 0x6E}},
      {"UYVY", Fcc("UYVY", 16, 64, 32), {0xED, 0x23}, {0x6E, 0x23}},
  };
  for (auto& c : cases) {
    Frame f(c.h, 0x80);
    CTextOverlay* t = VIDEOTextCreate();
    VIDEOTextSetFormat(t, &c.h);
    VIDEOTextSetTextAt(t, "W", 0, 0);
    VIDEOTextDraw(t, f.data(), 0);
    pic::DrawTarget dt = pic::DrawTargetOf(c.h);
    int seen[2] = {0, 0};
    for (int r = 0; r < t->TextHeight(); ++r)
      for (int x = 0; x < t->TextWidth(); ++x) {
        const BYTE* p = dt.Row(f.data(), r) + x * dt.Bpp();
        bool set = t->Mask()[r * t->TextWidth() + x];
        const auto& want = (x & 1) ? c.odd : c.even;
        if (set) {
          EXPECT_EQ(std::vector<BYTE>(p, p + want.size()), want) << c.name << " " << x << "," << r;
          ++seen[x & 1];
        } else {
          EXPECT_EQ(p[0], 0x80) << c.name;
        }
      }
    EXPECT_GT(seen[0] + seen[1], 0) << c.name;
    EXPECT_TRUE(f.Ok()) << c.name;
    VIDEOObjectDestroy(&t);
  }
}

TEST(TextOverlay, PlacementAndRemoval) {
  BITMAPINFOHEADER small = Rgb(32, 352, 288), wide = Rgb(32, 704, 288);
  // Positioned before any format: fixed as a fraction at the first format,
  // kept at twice the x on a frame twice as wide.
  CTextOverlay* t = VIDEOTextCreate();
  VIDEOTextSetTextAt(t, "Cap", 100, 50);
  VIDEOTextSetFormat(t, &small);
  EXPECT_EQ(t->X(), 100);
  VIDEOTextSetFormat(t, &wide);
  EXPECT_EQ(t->X(), 200);
  EXPECT_EQ(t->Y(), 50);
  // A NULL text removes the caption.
  VIDEOTextSetText(t, nullptr);
  Frame f(wide, 0);
  VIDEOTextDraw(t, f.data(), 0);
  EXPECT_EQ(Changed(f, 0).right, -1);
  VIDEOObjectDestroy(&t);

  // x beyond W - tw - 1 is drawn at W - tw - 1.
  t = VIDEOTextCreate();
  VIDEOTextSetFormat(t, &small);
  VIDEOTextSetTextAt(t, "MMMM", 350, 10);
  Frame g(small, 0);
  VIDEOTextDraw(t, g.data(), 0);
  Bounds b = Changed(g, 0);
  EXPECT_GE(b.left, 352 - t->TextWidth() - 1);
  EXPECT_LE(b.right, 350);
  VIDEOObjectDestroy(&t);

  // An I420 frame leaves the overlay without a drawer.
  t = VIDEOTextCreate();
  BITMAPINFOHEADER i420 = Fcc("I420", 12, 64, 64);
  VIDEOTextSetFormat(t, &i420);
  VIDEOTextSetTextAt(t, "Cap", 0, 0);
  Frame h(i420, 0x33);
  VIDEOTextDraw(t, h.data(), 0);
  EXPECT_TRUE(std::all_of(h.data(), h.data() + VIDEOImageSize(&i420), [](BYTE v) { return v == 0x33; }));
  VIDEOObjectDestroy(&t);
}

TEST(TextOverlay, ClippedAtEveryFrameEdge) {
  // Frames smaller than the text, and positions off every edge.
  struct Case { int w, h, x, y; } cases[] = {
      {8, 6, 0, 0}, {8, 6, -50, -50}, {64, 32, -7, 5}, {64, 32, 5, -9}, {64, 32, 500, 5}, {64, 32, 5, 500},
      {20, 400, 3, 3}, {400, 4, 3, 3}};
  for (const auto& c : cases) {
    for (BITMAPINFOHEADER h : {Rgb(32, c.w, c.h), Rgb(24, c.w, c.h), Fcc("YUY2", 16, c.w, c.h)}) {
      Frame f(h, 0);
      CTextOverlay* t = VIDEOTextCreate();
      VIDEOTextSetFormat(t, &h);
      VIDEOTextSetTextAt(t, "Wide caption\nline", c.x, c.y);
      VIDEOTextDraw(t, f.data(), 0);
      EXPECT_TRUE(f.Ok()) << c.w << "x" << c.h << " at " << c.x << "," << c.y;
      bool any = false;
      for (size_t i = 0; i < VIDEOImageSize(&h); ++i) any |= f.data()[i] != 0;
      EXPECT_TRUE(any) << "nothing drawn " << c.w << "x" << c.h;
      VIDEOObjectDestroy(&t);
    }
  }
}

class LogoOverlay : public ::testing::Test {
 protected:
  TempDir dir;
  std::string Write(const std::string& name, const std::vector<BYTE>& bytes) {
    std::string p = dir.File(name);
    EXPECT_TRUE(WriteFile(p, bytes));
    return p;
  }
};

TEST_F(LogoOverlay, ModeThreeOnCifAndBlackIsTransparent) {
  // 64 x 32, white with a black 8 x 8 hole at its top-left.
  std::string path = Write("logo.bmp", Bmp24(64, 32, [](int x, int y) { return x < 8 && y < 8 ? 0 : 0xFFFFFFu; }));
  BITMAPINFOHEADER cif = Rgb(32, 352, 288);
  for (bool formatFirst : {true, false}) {
    CLogoOverlay* l = VIDEOLogoCreate();
    if (formatFirst) VIDEOLogoSetFormat(l, &cif);
    VIDEOLogoLoad(l, path.c_str(), 3);
    if (!formatFirst) VIDEOLogoSetFormat(l, &cif);
    EXPECT_EQ(l->X(), 287);
    EXPECT_EQ(l->Y(), 255);
    Frame f(cif, 0x10);
    VIDEOLogoDraw(l, f.data(), 0);
    Bounds b = Changed(f, 0x10101010);
    EXPECT_EQ(b.left, 287);
    EXPECT_EQ(b.right, 350);
    EXPECT_EQ(b.top, 256);
    EXPECT_EQ(b.bottom, 287);
    EXPECT_EQ(f.Px32(290, 260), 0x10101010u);  // through the black hole
    EXPECT_EQ(f.Px32(300, 270) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_TRUE(f.Ok());
    VIDEOObjectDestroy(&l);
  }
}

TEST_F(LogoOverlay, OddWidthRowsAreReadWithTheFilePadding) {
  // 5 pixels wide (15 bytes + 1 padding per row); a red left column.
  std::string path = Write("odd.bmp", Bmp24(5, 4, [](int x, int) { return x == 0 ? 0xFF0000u : 0x00FF00u; }));
  BITMAPINFOHEADER h = Rgb(32, 16, 16);
  CLogoOverlay* l = VIDEOLogoCreate();
  VIDEOLogoSetFormat(l, &h);
  VIDEOLogoLoad(l, path.c_str(), 0);
  Frame f(h, 0);
  VIDEOLogoDraw(l, f.data(), 0);
  for (int y = 1; y <= 4; ++y) {
    EXPECT_EQ(f.Px32(0, y) & 0xFFFFFF, 0xFF0000u) << y;
    EXPECT_EQ(f.Px32(1, y) & 0xFFFFFF, 0x00FF00u) << y;
    EXPECT_EQ(f.Px32(4, y) & 0xFFFFFF, 0x00FF00u) << y;
  }
  VIDEOObjectDestroy(&l);
}

TEST_F(LogoOverlay, BadFilesGiveNoLogo) {
  static std::vector<std::string> lines;
  static std::mutex mu;
  VIDEOPictureSetLogHook([](int, const char* line) {
    std::lock_guard<std::mutex> g(mu);
    lines.push_back(line);
  });
  auto good = [] { return Bmp24(8, 8, [](int, int) { return 0xFFFFFFu; }); };
  auto set32 = [](std::vector<BYTE> f, size_t o, uint32_t v) {
    for (int i = 0; i < 4; ++i) f[o + i] = (BYTE)(v >> (8 * i));
    return f;
  };
  std::vector<BYTE> bits8 = good();
  bits8[28] = 8;
  std::vector<BYTE> headerOnly = good();
  headerOnly.resize(30);
  std::vector<BYTE> shortData = good();
  shortData.resize(shortData.size() - 1);
  struct Case { const char* name; std::vector<BYTE> bytes; bool logged; } cases[] = {
      {"8 bits", bits8, true},
      {"pixel data one byte short", shortData, true},
      {"bfSize beyond the file", set32(shortData, 2, 100000), true},
      {"bfOffBits beyond the file", set32(good(), 10, 5000), true},
      {"header only", headerOnly, false},
      {"negative height", set32(good(), 22, (uint32_t)-8), true},
  };
  BITMAPINFOHEADER h = Rgb(32, 32, 32);
  for (auto& c : cases) {
    {
      std::lock_guard<std::mutex> g(mu);
      lines.clear();
    }
    std::string p = Write("bad.bmp", c.bytes);
    CLogoOverlay* l = VIDEOLogoCreate();
    VIDEOLogoSetFormat(l, &h);
    VIDEOLogoLoad(l, p.c_str(), 0);
    EXPECT_FALSE(l->Loaded()) << c.name;
    Frame f(h, 0);
    VIDEOLogoDraw(l, f.data(), 0);
    EXPECT_EQ(Changed(f, 0).right, -1) << c.name;
    std::lock_guard<std::mutex> g(mu);
    EXPECT_EQ(lines.size(), c.logged ? 1u : 0u) << c.name;
    VIDEOObjectDestroy(&l);
  }
  // A missing file: no logo, nothing logged.
  CLogoOverlay* l = VIDEOLogoCreate();
  VIDEOLogoLoad(l, dir.File("missing.bmp").c_str(), 0);
  EXPECT_FALSE(l->Loaded());
  VIDEOObjectDestroy(&l);
  VIDEOPictureSetLogHook(nullptr);
}

TEST_F(LogoOverlay, LargeLogoGetsItsOwnBufferAndIsClipped) {
  // 200 x 200 in 32 bits is 160,000 bytes, past the usual buffer; the frame
  // is smaller than the logo.
  std::string path = Write("big.bmp", Bmp24(200, 200, [](int x, int y) { return (uint32_t)(x << 16 | y << 8 | 1); }));
  struct Case { int w, h, x, y; } cases[] = {{120, 90, 0, 0}, {320, 240, -30, -30}, {320, 240, 300, 230}};
  for (const auto& c : cases) {
    BITMAPINFOHEADER h = Rgb(32, c.w, c.h);
    Frame f(h, 0);
    CLogoOverlay* l = VIDEOLogoCreate();
    VIDEOLogoSetFormat(l, &h);
    VIDEOLogoLoadAt(l, path.c_str(), c.x, c.y);
    ASSERT_TRUE(l->Loaded());
    VIDEOLogoDraw(l, f.data(), 0);
    EXPECT_TRUE(f.Ok()) << c.w << "x" << c.h;
    EXPECT_NE(Changed(f, 0).right, -1);
    VIDEOObjectDestroy(&l);
  }
}

TEST_F(LogoOverlay, PackedYuvLogoKeepsItsChromaAtOddColumns) {
  // A flat red logo drawn at an odd column of a YUY2 frame: every pixel it
  // covers must read back red (U 90, V 240), not U and V swapped.
  std::string path = Write("red.bmp", Bmp24(8, 4, [](int, int) { return 0xFF0000u; }));
  for (const char* fmt : {"YUY2", "UYVY"}) {
    BITMAPINFOHEADER h = Fcc(fmt, 16, 32, 8);
    Frame f(h, 0x80);
    CLogoOverlay* l = VIDEOLogoCreate();
    VIDEOLogoSetFormat(l, &h);
    VIDEOLogoLoadAt(l, path.c_str(), 3, 0);
    VIDEOLogoDraw(l, f.data(), 0);
    BITMAPINFOHEADER i420 = Fcc("I420", 12, 32, 8);
    std::vector<BYTE> frame(f.data(), f.data() + VIDEOImageSize(&h));
    std::vector<BYTE> yuv = Convert(h, frame, i420);
    // Rows 1..4 are the logo; chroma row 1 covers rows 2 and 3, columns
    // 4..9 are whole pairs inside the logo (3..10).
    for (int cx = 2; cx <= 4; ++cx) {
      EXPECT_NEAR(yuv[32 * 8 + 16 + cx], 90, 2) << fmt << " U " << cx;
      EXPECT_NEAR(yuv[32 * 8 + 16 * 4 + 16 + cx], 240, 2) << fmt << " V " << cx;
    }
    EXPECT_NEAR(yuv[2 * 32 + 3], 81, 2) << fmt;
    VIDEOObjectDestroy(&l);
  }
}

}  // namespace

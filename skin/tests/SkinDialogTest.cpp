// Skinned dialog (size and alpha-cut shape from its bitmap) and the
// transparent static text.
#include "SkinBitmapCache.h"
#include "SkinDialog.h"
#include "SkinTestSupport.h"
#include "TransparentStatic.h"
#include "restable.h"

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <string>

using namespace skintest;
namespace fs = std::filesystem;

namespace {

const int kTestDlg = 9101;
const DLGITEMDEF kItems[] = {{"Static", "text", 1001, SS_LEFT, 0, 10, 10, 60, 10}};
const DLGDEF kDlg = {WS_POPUP | DS_SETFONT, 0, 0, 0, 100, 60, "skin", "Tahoma", 9, kItems, 1, NULL};

class SkinDialogTest : public SkinTest {
 protected:
  void SetUp() override {
    SkinTest::SetUp();
    static ResourceTable* table = new ResourceTable;  // lives until exit
    static bool once = (table->Dialog(kTestDlg, kDlg), true);
    (void)once;
    dir = fs::path(::testing::TempDir()) / "velskin_dialog";
    fs::create_directories(dir);
  }
  std::string Path(const char* name) { return (dir / name).string(); }
  fs::path dir;
};

TEST_F(SkinDialogTest, TwentyFourBitBackgroundSizesButDoesNotShape) {
  CSkinDialog dlg(kTestDlg);
  ASSERT_TRUE(dlg.Create(kTestDlg));
  ASSERT_TRUE(dlg.SetBitmapFile("skins\\ZelBG\\Zel_D.bmp"));
  CRect rc;
  dlg.GetWindowRect(rc);
  EXPECT_EQ(CSize(310, 230), rc.Size());
  HRGN rgn = ::CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(ERROR, ::GetWindowRgn(dlg.m_hWnd, rgn));
  ::DeleteObject(rgn);
  // A second file keeps the first bitmap.
  CBitmap* first = dlg.GetBitmap();
  EXPECT_FALSE(dlg.SetBitmapFile("skins\\ZelBG\\Zel_LB.bmp"));
  EXPECT_EQ(first, dlg.GetBitmap());
  dlg.GetWindowRect(rc);
  EXPECT_EQ(CSize(310, 230), rc.Size());
  dlg.DestroyWindow();
}

TEST_F(SkinDialogTest, AlphaZeroPixelsAreCutAndClicksFallThrough) {
  // 40 x 30: alpha 0 at (0,0) and along the right column, alpha 1 at (1,0).
  WriteBmp(Path("shape.bmp"), 40, 30, 32, [](int x, int y) -> uint32_t {
    if ((x == 0 && y == 0) || x == 39) return 0x00000000;
    if (x == 1 && y == 0) return 0x01102030;
    return 0xFF8090A0;
  });
  CTestParent below;
  ASSERT_TRUE(below.Make(300, 300, 100, 100));
  CSkinDialog dlg(kTestDlg);
  ASSERT_TRUE(dlg.Create(kTestDlg));
  dlg.SetWindowPos(NULL, 300, 300, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  ASSERT_TRUE(dlg.SetBitmapFile(Path("shape.bmp").c_str()));
  dlg.ShowWindow(SW_SHOW);
  PlatformTest_RunUntilIdle();
  HRGN rgn = ::CreateRectRgn(0, 0, 0, 0);
  ASSERT_NE(ERROR, ::GetWindowRgn(dlg.m_hWnd, rgn));
  struct Case { int x, y; bool in; };
  for (const Case& c : {Case{0, 0, false}, Case{1, 0, true}, Case{39, 5, false}, Case{38, 29, true},
                        Case{20, 15, true}}) {
    SCOPED_TRACE(c.x * 100 + c.y);
    EXPECT_EQ(c.in, ::PtInRegion(rgn, c.x, c.y) != 0);
    EXPECT_EQ(c.in ? dlg.m_hWnd : below.m_hWnd, ::WindowFromPoint(CPoint(300 + c.x, 300 + c.y)));
  }
  ::DeleteObject(rgn);
  // Painted from the bitmap; the screen shows the window below in the cut.
  EXPECT_EQ(RGB(0x80, 0x90, 0xA0), PlatformTest_ScreenPixel(300 + 20, 300 + 15));
  EXPECT_EQ(kParentColour, PlatformTest_ScreenPixel(300 + 39, 300 + 15));
  // Minimising keeps the region; restoring rebuilds it.
  dlg.ShowWindow(SW_MINIMIZE);
  dlg.ShowWindow(SW_RESTORE);
  HRGN again = ::CreateRectRgn(0, 0, 0, 0);
  ASSERT_NE(ERROR, ::GetWindowRgn(dlg.m_hWnd, again));
  EXPECT_FALSE(::PtInRegion(again, 0, 0));
  ::DeleteObject(again);
  dlg.DestroyWindow();
  below.DestroyWindow();
}

// The background is the skin tiled from the client origin, exactly as a
// pattern brush at origin (0, 0) fills it: same pixels inside the clip and
// nothing outside, for 24- and 32-bit skins, the client smaller than,
// equal to and larger than the skin, and clips of every shape.
class FreeSizeSkinDialog : public CSkinDialog {
 public:
  using CSkinDialog::CSkinDialog;
  void UpdateWindowShape() override {}  // keeps the size the test gives
};

TEST_F(SkinDialogTest, BackgroundIsTheSkinAsItsPatternBrushFillsIt) {
  const std::string tile24 = Path(("tile24_" + std::to_string(getpid()) + ".bmp").c_str());
  const std::string tile32 = Path(("tile32_" + std::to_string(getpid()) + ".bmp").c_str());
  WriteBmp(tile24, 37, 23, 24, [](int x, int y) -> uint32_t { return uint32_t(x * 7 << 16 | y * 11 << 8 | (x ^ y)); });
  WriteBmp(tile32, 29, 31, 32,
           [](int x, int y) -> uint32_t { return uint32_t((x + y) % 3 ? 0xFF000000 : 0x40000000) | uint32_t(x * 9 << 8 | y * 5); });
  struct Case {
    const char* what;
    const std::string& file;
    int cx, cy;  // the client's size (0: the skin's)
    RECT clip;   // empty: none
    bool round;
  } cases[] = {
      {"24-bit, the skin's size", tile24, 0, 0, {}, false},
      {"24-bit, smaller", tile24, 20, 9, {}, false},
      {"24-bit, tiled", tile24, 120, 70, {}, false},
      {"32-bit, tiled", tile32, 100, 95, {}, false},
      {"tiled, clipped to a rectangle off the tiles' edges", tile24, 120, 70, {41, 5, 97, 61}, false},
      {"tiled, clipped to an ellipse", tile32, 100, 95, {3, 7, 90, 80}, true},
  };
  constexpr int W = 128, H = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FreeSizeSkinDialog dlg(kTestDlg);
    ASSERT_TRUE(dlg.Create(kTestDlg));
    ASSERT_TRUE(dlg.SetBitmapFile(c.file.c_str()));
    BITMAP bm = {};
    dlg.GetBitmap()->GetBitmap(&bm);
    dlg.SetWindowPos(NULL, 0, 0, c.cx ? c.cx : bm.bmWidth, c.cx ? c.cy : bm.bmHeight, SWP_NOMOVE | SWP_NOZORDER);
    CRect client;
    dlg.GetClientRect(client);
    ASSERT_EQ(CSize(c.cx ? c.cx : bm.bmWidth, c.cx ? c.cy : bm.bmHeight), client.Size());
    uint32_t* pixels[2] = {};
    HBITMAP targets[2] = {};
    HDC dcs[2] = {};
    for (int i = 0; i < 2; ++i) {
      BITMAPINFO bi = {};
      bi.bmiHeader = {sizeof(BITMAPINFOHEADER), W, -H, 1, 32, BI_RGB};
      targets[i] = ::CreateDIBSection(NULL, &bi, DIB_RGB_COLORS, (void**)&pixels[i], NULL, 0);
      ASSERT_TRUE(targets[i]);
      std::fill(pixels[i], pixels[i] + W * H, 0x00123456u);
      dcs[i] = ::CreateCompatibleDC(NULL);
      ::SelectObject(dcs[i], targets[i]);
      if (!::IsRectEmpty(&c.clip)) {
        HRGN clip = c.round ? ::CreateEllipticRgn(c.clip.left, c.clip.top, c.clip.right, c.clip.bottom)
                            : ::CreateRectRgnIndirect(&c.clip);
        ::SelectClipRgn(dcs[i], clip);
        ::DeleteObject(clip);
      }
    }
    dlg.PaintBackground(dcs[0]);
    HBRUSH brush = ::CreatePatternBrush((HBITMAP)dlg.GetBitmap()->m_hObject);
    ::SetBrushOrgEx(dcs[1], 0, 0, NULL);
    ::FillRect(dcs[1], &client, brush);
    ::DeleteObject(brush);
    ::GdiFlush();
    int differ = 0, painted = 0;
    for (int i = 0; i < W * H; ++i) {
      differ += pixels[0][i] != pixels[1][i];
      painted += pixels[1][i] != 0x00123456u;
    }
    EXPECT_EQ(0, differ);
    EXPECT_GT(painted, 0);
    for (int i = 0; i < 2; ++i) {
      ::DeleteDC(dcs[i]);
      ::DeleteObject(targets[i]);
    }
    dlg.DestroyWindow();
  }
  fs::remove(tile24);
  fs::remove(tile32);
}

// Pixels of a bitmap, rows top to bottom, 32 bits each.
std::vector<uint32_t> PixelsOf(HBITMAP h) {
  BITMAP bm = {};
  if (!::GetObject(h, sizeof bm, &bm)) return {};
  BITMAPINFO bi = {};
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), bm.bmWidth, -bm.bmHeight, 1, 32, BI_RGB};
  std::vector<uint32_t> px((size_t)bm.bmWidth * bm.bmHeight);
  HDC dc = ::CreateCompatibleDC(NULL);
  int rows = ::GetDIBits(dc, h, 0, bm.bmHeight, px.data(), &bi, DIB_RGB_COLORS);
  ::DeleteDC(dc);
  return rows == bm.bmHeight ? px : std::vector<uint32_t>{};
}

// Gives a file the time it had "seconds" ago: the skin loader keeps only
// files that have settled.
void Age(const fs::path& file, int seconds) {
  fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::seconds(seconds));
}

// A skin file is decoded once, yet every load hands out a bitmap of its
// own with the file's pixels as they are now: drawing on one or deleting
// it leaves the next load whole, and a rewritten file (even of the same
// size, settled or just written) or another file under the same relative
// name is read anew.
TEST_F(SkinDialogTest, EveryLoadOfASkinFileGivesItsCurrentPixelsInABitmapOfItsOwn) {
  struct Case {
    int bits, w, h;
  } cases[] = {{24, 37, 23}, {32, 29, 31}, {24, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits * 1000 + c.w);
    const std::string name = "cached_" + std::to_string(getpid()) + ".bmp";
    const std::string path = Path(name.c_str());
    const fs::path other = dir / ("other_" + std::to_string(getpid()));
    WriteBmp(path, c.w, c.h, c.bits, [](int x, int y) -> uint32_t { return 0xFF000000u | uint32_t(x * 5 << 8 | y * 3); });
    Age(path, 60);
    HBITMAP direct = (HBITMAP)::LoadImage(NULL, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION);
    ASSERT_TRUE(direct);
    const std::vector<uint32_t> expected = PixelsOf(direct);
    ::DeleteObject(direct);
    ASSERT_FALSE(expected.empty());
    HBITMAP first = LoadSkinBitmap(path.c_str());
    ASSERT_TRUE(first);
    EXPECT_EQ(expected, PixelsOf(first));
    // Drawn on and deleted: the next load is untouched.
    HDC dc = ::CreateCompatibleDC(NULL);
    HGDIOBJ old = ::SelectObject(dc, first);
    RECT all = {0, 0, c.w, c.h};
    ::FillRect(dc, &all, (HBRUSH)::GetStockObject(WHITE_BRUSH));
    ::SelectObject(dc, old);
    ::DeleteDC(dc);
    HBITMAP second = LoadSkinBitmap(path.c_str());
    ASSERT_TRUE(second);
    EXPECT_NE(first, second);
    EXPECT_EQ(expected, PixelsOf(second));
    ::DeleteObject(first);
    ::DeleteObject(second);
    // Rewritten with the same size and other pixels.
    WriteBmp(path, c.w, c.h, c.bits, [](int x, int y) -> uint32_t { return 0xFF000040u | uint32_t(y * 7 << 16 | x << 8); });
    direct = (HBITMAP)::LoadImage(NULL, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION);
    const std::vector<uint32_t> rewritten = PixelsOf(direct);
    ::DeleteObject(direct);
    ASSERT_NE(expected, rewritten);
    HBITMAP third = LoadSkinBitmap(path.c_str());
    EXPECT_EQ(rewritten, PixelsOf(third));
    ::DeleteObject(third);
    Age(path, 30);
    third = LoadSkinBitmap(path.c_str());
    EXPECT_EQ(rewritten, PixelsOf(third));
    ::DeleteObject(third);
    // The same relative name from another folder is another file.
    char here[MAX_PATH] = {};
    ::GetCurrentDirectory(MAX_PATH, here);
    fs::create_directories(other);
    WriteBmp((other / name).string(), c.w, c.h, c.bits, [](int, int) -> uint32_t { return 0xFF00FF00u; });
    Age(other / name, 60);
    ::SetCurrentDirectory(dir.string().c_str());
    HBITMAP inDir = LoadSkinBitmap(name.c_str());
    ::SetCurrentDirectory(other.string().c_str());
    HBITMAP inOther = LoadSkinBitmap(name.c_str());
    ::SetCurrentDirectory(here);
    EXPECT_EQ(rewritten, PixelsOf(inDir));
    direct = (HBITMAP)::LoadImage(NULL, (other / name).string().c_str(), IMAGE_BITMAP, 0, 0,
                                  LR_LOADFROMFILE | LR_CREATEDIBSECTION);
    EXPECT_EQ(PixelsOf(direct), PixelsOf(inOther));
    EXPECT_NE(rewritten, PixelsOf(inOther));
    ::DeleteObject(direct);
    ::DeleteObject(inDir);
    ::DeleteObject(inOther);
    fs::remove(path);
    fs::remove_all(other);
    EXPECT_EQ(NULL, LoadSkinBitmap(path.c_str()));
  }
}

// A skin file lent to a reader is decoded once and kept: later readers get
// the same bitmap while the file stays as it was, the file's new pixels once
// it is rewritten, and no call once it is gone.
TEST_F(SkinDialogTest, ALentSkinFileIsDecodedOnceAndFollowsTheFile) {
  const std::string path = Path(("lent_" + std::to_string(getpid()) + ".bmp").c_str());
  auto direct = [&] {
    HBITMAP h = (HBITMAP)::LoadImage(NULL, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION);
    std::vector<uint32_t> px = PixelsOf(h);
    ::DeleteObject(h);
    return px;
  };
  auto lend = [&](HBITMAP* lent) {
    std::vector<uint32_t> px;
    BOOL ok = UseSkinFile(path.c_str(), [&](HBITMAP h) {
      *lent = h;
      px = PixelsOf(h);
      return TRUE;
    });
    EXPECT_TRUE(ok);
    return px;
  };
  WriteBmp(path, 21, 13, 24, [](int x, int y) -> uint32_t { return 0xFF000000u | uint32_t(x * 9 << 8 | y * 5); });
  Age(path, 60);
  const std::vector<uint32_t> first = direct();
  ASSERT_FALSE(first.empty());
  HBITMAP a = NULL, b = NULL;
  EXPECT_EQ(first, lend(&a));
  EXPECT_EQ(first, lend(&b));
  EXPECT_EQ(a, b);
  WriteBmp(path, 21, 13, 24, [](int x, int y) -> uint32_t { return 0xFF000000u | uint32_t(y * 11 << 16 | x); });
  Age(path, 30);
  const std::vector<uint32_t> second = direct();
  ASSERT_NE(first, second);
  EXPECT_EQ(second, lend(&a));
  fs::remove(path);
  int calls = 0;
  EXPECT_FALSE(UseSkinFile(path.c_str(), [&](HBITMAP) { return ++calls, TRUE; }));
  EXPECT_EQ(0, calls);
}

// A BMP file of every layout a skin file may have, the plain ones read
// straight into their bitmap and the others decoded: each load has what
// LoadImage makes of the file (no bitmap where it makes none), with the
// same size, depth and row order.
struct BmpLayout {
  const char* what;
  uint32_t headSize = 40;
  int w = 37, h = 23, bpp = 24;
  uint32_t compression = BI_RGB;
  uint32_t gap = 0;        // bytes between the header (and colours) and the rows
  uint32_t colours = 0;    // colour table entries written before the rows
  long cut = 0;            // bytes taken off the end
  uint32_t offBits = 0;    // 0: where the rows start
};

std::vector<uint8_t> LayoutBytes(const BmpLayout& l) {
  const int rows = l.h < 0 ? -l.h : l.h;
  const size_t stride = ((size_t)l.w * l.bpp + 31) / 32 * 4;
  const uint32_t masks = l.compression == BI_BITFIELDS && l.headSize == 40 ? 12 : 0;
  const uint32_t start = 14 + l.headSize + masks + l.colours * 4 + l.gap;
  std::vector<uint8_t> f(start + stride * rows);
  auto put = [&](size_t o, uint32_t v, int n) { for (int i = 0; i < n; ++i) f[o + i] = (v >> (8 * i)) & 255; };
  f[0] = 'B', f[1] = 'M';
  put(2, (uint32_t)f.size(), 4), put(10, l.offBits ? l.offBits : start, 4), put(14, l.headSize, 4);
  put(18, (uint32_t)l.w, 4), put(22, (uint32_t)l.h, 4), put(26, 1, 2), put(28, (uint32_t)l.bpp, 2);
  put(30, l.compression, 4), put(34, (uint32_t)(stride * rows), 4), put(46, l.colours, 4);
  if (l.compression == BI_BITFIELDS) {
    put(54, 0xFF0000, 4), put(58, 0xFF00, 4), put(62, 0xFF, 4);  // after a short header, or inside a longer one
  }
  for (uint32_t i = 0; i < l.colours; ++i) put(14 + l.headSize + masks + i * 4, i * 0x010305u, 4);
  for (size_t i = start; i < f.size(); ++i) f[i] = (uint8_t)(i * 7 + i / 251);
  f.resize(f.size() - (size_t)l.cut);
  return f;
}

TEST_F(SkinDialogTest, EveryBmpLayoutLoadsAsLoadImageMakesIt) {
  const BmpLayout layouts[] = {
      {"24-bit, rows padded"},
      {"32-bit", 40, 29, 31, 32},
      {"24-bit top-down", 40, 37, -23, 24},
      {"32-bit top-down", 40, 5, -7, 32},
      {"1 x 1", 40, 1, 1, 24},
      {"rows after a gap", 40, 37, 23, 24, BI_RGB, 16},
      {"colours before 24-bit rows", 40, 9, 4, 24, BI_RGB, 0, 3},
      {"version 5 header", 124, 13, 11, 32},
      {"8-bit with colours", 40, 13, 11, 8, BI_RGB, 0, 256},
      {"32-bit masks", 40, 13, 11, 32, BI_BITFIELDS},
      {"16-bit", 40, 13, 11, 16},
      {"last row short", 40, 37, 23, 24, BI_RGB, 0, 0, 1},
      {"no rows", 40, 37, 23, 24, BI_RGB, 0, 0, 23 * 112},
      {"rows said to start past the end", 40, 4, 4, 32, BI_RGB, 0, 0, 0, 1 << 20},
      {"rows said to start inside the header", 124, 3, 2, 24, BI_RGB, 0, 0, 0, 54},
      {"no width", 40, 0, 4, 24},
      {"no height", 40, 4, 0, 24},
      {"run-length coded", 40, 4, 4, 24, BI_RLE8},
  };
  for (const BmpLayout& l : layouts) {
    SCOPED_TRACE(l.what);
    const std::string path = Path(("layout_" + std::to_string(getpid()) + ".bmp").c_str());
    const std::vector<uint8_t> bytes = LayoutBytes(l);
    std::ofstream(path, std::ios::binary | std::ios::trunc).write((const char*)bytes.data(), (std::streamsize)bytes.size());
    HBITMAP expected = (HBITMAP)::LoadImage(NULL, path.c_str(), IMAGE_BITMAP, 0, 0,
                                            LR_LOADFROMFILE | LR_CREATEDIBSECTION | LR_DEFAULTSIZE);
    for (int load = 0; load < 2; ++load) {
      HBITMAP got = LoadSkinBitmap(path.c_str());
      ASSERT_EQ(expected == NULL, got == NULL);
      if (!got) continue;
      DIBSECTION want = {}, have = {};
      ASSERT_EQ((int)sizeof want, ::GetObject(expected, sizeof want, &want));
      ASSERT_EQ((int)sizeof have, ::GetObject(got, sizeof have, &have));
      EXPECT_EQ(want.dsBm.bmWidth, have.dsBm.bmWidth);
      EXPECT_EQ(want.dsBm.bmHeight, have.dsBm.bmHeight);
      EXPECT_EQ(want.dsBm.bmBitsPixel, have.dsBm.bmBitsPixel);
      EXPECT_EQ(want.dsBmih.biHeight, have.dsBmih.biHeight);
      EXPECT_EQ(want.dsBmih.biSizeImage, have.dsBmih.biSizeImage);
      const std::vector<uint32_t> pixels = PixelsOf(expected);
      EXPECT_FALSE(pixels.empty());
      EXPECT_EQ(pixels, PixelsOf(got));
      // The stored rows themselves, byte for byte.
      ASSERT_TRUE(want.dsBm.bmBits && have.dsBm.bmBits);
      EXPECT_EQ(0, memcmp(want.dsBm.bmBits, have.dsBm.bmBits, want.dsBmih.biSizeImage));
      ::DeleteObject(got);
    }
    if (expected) ::DeleteObject(expected);
    fs::remove(path);
  }
}

// The shape of a skin with many holes, against the rule written out: the
// whole rectangle with every transparent run taken out by exclusive or.
// The shape equals the rule applied pixel by pixel, whatever the pattern
// and however the bitmap stores its rows (top-down or bottom-up DIB section,
// device bitmap).
TEST_F(SkinDialogTest, ShapeEqualsTheRegionOfTransparentRunsTakenOut) {
  struct Case {
    const char* what;
    int w, h;
    bool (*clear)(int x, int y);
  } cases[] = {
      {"checkerboard", 64, 64, [](int x, int y) { return ((x + y) & 1) == 0; }},
      {"stripes and blocks", 97, 61, [](int x, int y) { return (x % 7 < 3) != (y / 5 % 2 == 0); }},
      {"all clear", 16, 9, [](int, int) { return true; }},
      {"all opaque", 16, 9, [](int, int) { return false; }},
      {"clear rows and columns at the edges", 30, 20,
       [](int x, int y) { return x == 0 || y == 0 || x == 29 || y == 19 || (x * 31 + y * 17) % 11 == 0; }},
      {"rounded corners", 40, 30,
       [](int x, int y) {
         int dx = x < 5 ? 5 - x : x > 34 ? x - 34 : 0, dy = y < 5 ? 5 - y : y > 24 ? y - 24 : 0;
         return dx * dx + dy * dy > 25;
       }},
      {"same columns either side of a clear row", 12, 9, [](int x, int y) { return y == 4 || x % 4 == 0; }},
      {"one row, one column", 1, 1, [](int, int) { return false; }},
  };
  enum Storage { kTopDown, kBottomUp, kDevice };
  for (const Case& c : cases) {
    for (Storage st : {kTopDown, kBottomUp, kDevice}) {
      SCOPED_TRACE(std::string(c.what) + (st == kTopDown ? ", top-down" : st == kBottomUp ? ", bottom-up" : ", device"));
      std::vector<uint32_t> rows((size_t)c.w * c.h);  // top to bottom
      HRGN want = ::CreateRectRgn(0, 0, c.w, c.h);
      for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
          rows[(size_t)y * c.w + x] = c.clear(x, y) ? 0x00FFFFFFu : 0xFF8090A0u;
          if (c.clear(x, y)) {
            HRGN one = ::CreateRectRgn(x, y, x + 1, y + 1);
            ::CombineRgn(want, want, one, RGN_XOR);
            ::DeleteObject(one);
          }
        }
      HBITMAP bmp = NULL;
      if (st == kDevice) {
        bmp = ::CreateBitmap(c.w, c.h, 1, 32, rows.data());
      } else {
        BITMAPINFO bi = {};
        bi.bmiHeader = {sizeof(BITMAPINFOHEADER), c.w, st == kTopDown ? -c.h : c.h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        bmp = ::CreateDIBSection(NULL, &bi, DIB_RGB_COLORS, &bits, NULL, 0);
        ASSERT_NE(nullptr, bits);
        auto* px = static_cast<uint32_t*>(bits);
        for (int y = 0; y < c.h; ++y)
          std::memcpy(px + (size_t)(st == kTopDown ? y : c.h - 1 - y) * c.w, &rows[(size_t)y * c.w], c.w * 4);
      }
      ASSERT_NE(nullptr, bmp);
      HRGN got = BuildAlphaCutRegion(bmp);
      ASSERT_NE(nullptr, got);
      EXPECT_TRUE(::EqualRgn(got, want));
      RECT gotBox, wantBox;
      EXPECT_EQ(::GetRgnBox(want, &wantBox), ::GetRgnBox(got, &gotBox));
      EXPECT_TRUE(::EqualRect(&gotBox, &wantBox));
      ::DeleteObject(got);
      ::DeleteObject(want);
      ::DeleteObject(bmp);
    }
  }
}

TEST_F(SkinDialogTest, BadBackgroundFilesKeepTheDefaultLook) {
  WriteBmp(Path("whole.bmp"), 20, 20, 24, [](int, int) { return 0xFF112233u; });
  {
    std::string bytes;
    std::ifstream in(Path("whole.bmp"), std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
    std::ofstream(Path("truncated.bmp"), std::ios::binary).write(bytes.data(), 54 + 100);
    std::ofstream(Path("header.bmp"), std::ios::binary).write(bytes.data(), 20);
    std::ofstream(Path("empty.bmp"), std::ios::binary);
  }
  for (const char* name : {"missing.bmp", "truncated.bmp", "header.bmp", "empty.bmp"}) {
    SCOPED_TRACE(name);
    CSkinDialog dlg(kTestDlg);
    ASSERT_TRUE(dlg.Create(kTestDlg));
    CRect before;
    dlg.GetWindowRect(before);
    EXPECT_FALSE(dlg.SetBitmapFile(Path(name).c_str()));
    EXPECT_EQ(nullptr, dlg.GetBitmap());
    CRect after;
    dlg.GetWindowRect(after);
    EXPECT_EQ(before, after);
    dlg.ShowWindow(SW_SHOW);
    PlatformTest_RunUntilIdle();
    dlg.DestroyWindow();
  }
}

// ---- transparent static ----------------------------------------------------------------

class TransparentStaticTest : public SkinTest {
 protected:
  void SetUp() override {
    SkinTest::SetUp();
    ASSERT_TRUE(parent.Make(50, 50, 300, 80));
    HWND h = ChildControl(parent, "Static", SS_LEFT, CRect(10, 10, 290, 40), 1001);
    ASSERT_TRUE(text.SubclassWindow(h));
  }
  void TearDown() override {
    parent.DestroyWindow();
    SkinTest::TearDown();
  }
  // Leftmost and rightmost columns of the control holding a non-parent pixel; -1 when none.
  std::pair<int, int> InkColumns() {
    PlatformTest_RunUntilIdle();
    int lo = -1, hi = -1;
    for (int x = 0; x < 280; ++x)
      for (int y = 0; y < 30; ++y)
        if (PlatformTest_ClientPixel(text.m_hWnd, x, y) != kParentColour) {
          if (lo < 0) lo = x;
          hi = x;
          break;
        }
    return {lo, hi};
  }
  CTestParent parent;
  CTransparentStatic text;
};

TEST_F(TransparentStaticTest, AlignmentFlags) {
  struct Case { bool left, centre; const char* where; };
  for (const Case& c : {Case{false, false, "right"}, Case{true, false, "left"}, Case{false, true, "centre"},
                        Case{true, true, "left"}}) {
    SCOPED_TRACE(std::string(c.left ? "L" : "-") + (c.centre ? "C" : "-"));
    CTransparentStatic s;
    HWND h = ChildControl(parent, "Static", SS_LEFT, CRect(10, 45, 290, 75), 1002);
    ASSERT_TRUE(s.SubclassWindow(h));
    if (c.left) s.SetAlignLeft();
    if (c.centre) s.SetAlignCenter();
    s.SetWindowText("Wide");
    PlatformTest_RunUntilIdle();
    int lo = -1, hi = -1;
    for (int x = 0; x < 280; ++x)
      for (int y = 0; y < 30; ++y)
        if (PlatformTest_ClientPixel(h, x, y) != kParentColour) {
          if (lo < 0) lo = x;
          hi = x;
          break;
        }
    ASSERT_GE(lo, 0);
    std::string where = lo < 5 ? "left" : hi > 270 ? "right" : "centre";
    EXPECT_EQ(c.where, where) << lo << ".." << hi;
    s.DestroyWindow();
  }
}

TEST_F(TransparentStaticTest, ShorterTextLeavesNoTraceAndBoldDoesNotAccumulate) {
  text.SetAlignLeft();
  text.SetWindowText("A much longer first text here");
  auto first = InkColumns();
  text.SetWindowText("Hi");
  auto second = InkColumns();
  EXPECT_GT(first.second, 100);
  EXPECT_LT(second.second, 30);
  LOGFONT once = {}, twice = {};
  text.SetFontBold();
  text.GetTextFont()->GetLogFont(&once);
  text.SetFontBold();
  text.GetTextFont()->GetLogFont(&twice);
  EXPECT_EQ(FW_BOLD, once.lfWeight);
  EXPECT_EQ(once.lfHeight, twice.lfHeight);
  EXPECT_STREQ(once.lfFaceName, twice.lfFaceName);
}

}  // namespace

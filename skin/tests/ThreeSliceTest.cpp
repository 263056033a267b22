// The three-slice bitmap: caps kept, middle repeated, stretch across the
// cut, button-face fill when a slice is missing; and the off-screen DC.
#include <memory>

#include "SkinTestSupport.h"
#include "ThreeSliceBitmap.h"

using namespace skintest;

namespace {

// Source pixels name their own column and row: RGB(x, 6 * y, 7).
COLORREF Src(int x, int y) { return RGB(x, 6 * y, 7); }
uint32_t SrcArgb(int x, int y) { return 0xFF000000u | (uint32_t)x << 16 | (uint32_t)(6 * y) << 8 | 7u; }

class ThreeSliceTest : public SkinTest {
 protected:
  // A source of w x h, cut at a and b; drawn into a target of tw x th.
  void Cut(int w, int h, int a, int b, BOOL horizontal) {
    HBITMAP src = MakeBitmap32(w, h, [](int x, int y) { return SrcArgb(x, y); });
    ASSERT_TRUE(src);
    loaded = slices.LoadFromHandle(src, a, b, horizontal);
    ::DeleteObject(src);
  }
  std::unique_ptr<CBitmapDC> Draw(int tw, int th) {
    auto dc = std::make_unique<CBitmapDC>(tw + 4, th + 4);
    dc->FillSolidRect(0, 0, tw + 4, th + 4, RGB(1, 2, 3));
    slices.Draw(dc.get(), CPoint(2, 2), CSize(tw, th));
    return dc;
  }
  CThreeSliceBitmap slices;
  BOOL loaded = FALSE;
};

TEST_F(ThreeSliceTest, SizeIsZeroBeforeAnyCutAndEmptyDrawsButtonFace) {
  EXPECT_EQ(0, slices.GetWidth());
  EXPECT_EQ(0, slices.GetHeight());
  EXPECT_TRUE(slices.IsEmpty());
  auto dc = Draw(30, 10);
  EXPECT_EQ(::GetSysColor(COLOR_BTNFACE), dc->GetPixel(2, 2));
  EXPECT_EQ(::GetSysColor(COLOR_BTNFACE), dc->GetPixel(31, 11));
  EXPECT_EQ(RGB(1, 2, 3), dc->GetPixel(32, 12));  // nothing outside the target
}

TEST_F(ThreeSliceTest, CaptionCutAt18And125DrawnFiveHundredWide) {
  Cut(160, 4, 18, 125, TRUE);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(160, slices.GetWidth());
  EXPECT_EQ(4, slices.GetHeight());
  // Drawn again at another width and back: each picture fits its own width.
  for (int width : {500, 260, 500}) {
    auto dc = Draw(width, 4);
    for (int x = 0; x < width; ++x) {
      int sx = x < 18 ? x : x >= width - 35 ? 125 + (x - (width - 35)) : 18 + (x - 18) % 107;
      for (int y : {0, 3}) ASSERT_EQ(Src(sx, y), dc->GetPixel(2 + x, 2 + y)) << "width " << width << " x " << x;
    }
  }
}

TEST_F(ThreeSliceTest, OverlappingCapsNarrowerOnTop) {
  struct Case {
    int w, a, b, target;
    std::vector<int> columns;  // source column shown at each target column
  } cases[] = {
      // Not wider than twice the smaller cap: the end cap ends at the right
      // edge, the start cap's first w / 2 columns lie over the left half.
      {40, 10, 30, 15, {0, 1, 2, 3, 4, 5, 6, 32, 33, 34, 35, 36, 37, 38, 39}},
      // Between: start cap 10, end cap 20, target 25: the start cap is the
      // narrower and lies on top.
      {50, 10, 30, 25, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49}},
      // Start cap 20, end cap 10, target 25: the end cap lies on top.
      {50, 20, 40, 25, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49}},
  };
  for (const Case& c : cases) {
    Cut(c.w, 2, c.a, c.b, TRUE);
    ASSERT_TRUE(loaded);
    auto dc = Draw(c.target, 2);
    for (int x = 0; x < c.target; ++x)
      EXPECT_EQ(Src(c.columns[x], 1), dc->GetPixel(2 + x, 3)) << "width " << c.w << " cuts " << c.a << "/" << c.b
                                                              << " target " << c.target << " x " << x;
  }
}

TEST_F(ThreeSliceTest, StretchedAcrossTheCut) {
  // Horizontal, 4 rows drawn 8 high: each source row covers two rows.
  Cut(40, 4, 10, 30, TRUE);
  auto dc = Draw(60, 8);
  for (int y = 0; y < 8; ++y) EXPECT_EQ(Src(0, y / 2), dc->GetPixel(2, 2 + y)) << y;
  // Vertical, 4 columns drawn 8 wide; rows keep their caps.
  Cut(4, 40, 10, 30, FALSE);
  ASSERT_TRUE(loaded);
  dc = Draw(8, 60);
  for (int x = 0; x < 8; ++x) {
    EXPECT_EQ(Src(x / 2, 0), dc->GetPixel(2 + x, 2)) << x;
    EXPECT_EQ(Src(x / 2, 39), dc->GetPixel(2 + x, 2 + 59)) << x;
  }
  EXPECT_EQ(Src(0, 10), dc->GetPixel(2, 2 + 10));   // middle from row 10
  EXPECT_EQ(Src(0, 10), dc->GetPixel(2, 2 + 30));   // repeated every 20 rows
}

TEST_F(ThreeSliceTest, BadCutsAndTargets) {
  // Cuts outside the source: empty, button-face fill.
  for (auto [a, b] : {std::pair{0, 20}, {10, 40}, {30, 10}, {-5, 10}}) {
    Cut(40, 2, a, b, TRUE);
    EXPECT_FALSE(loaded) << a << "/" << b;
    EXPECT_TRUE(slices.IsEmpty()) << a << "/" << b;
    auto dc = Draw(50, 2);
    EXPECT_EQ(::GetSysColor(COLOR_BTNFACE), dc->GetPixel(20, 2)) << a << "/" << b;
  }
  // Equal cuts: no middle, never tiled; the caps still end each side.
  Cut(40, 2, 20, 20, TRUE);
  ASSERT_TRUE(loaded);
  EXPECT_FALSE(slices.IsEmpty());
  auto dc = Draw(100, 2);
  EXPECT_EQ(Src(0, 0), dc->GetPixel(2, 2));
  EXPECT_EQ(Src(39, 0), dc->GetPixel(2 + 99, 2));
  // A target of no width or height, or a negative one, draws nothing.
  for (CSize size : {CSize(0, 10), CSize(10, 0), CSize(-5, 10), CSize(10, -3)}) {
    CBitmapDC out(20, 20);
    out.FillSolidRect(0, 0, 20, 20, RGB(1, 2, 3));
    slices.Draw(&out, CPoint(2, 2), size);
    EXPECT_EQ(RGB(1, 2, 3), out.GetPixel(2, 2));
  }
  // A failed load keeps the previous slices.
  EXPECT_FALSE(slices.LoadFromFile("Skins\\no-such-file.bmp", 20, 20, TRUE));
  EXPECT_FALSE(slices.IsEmpty());
  EXPECT_EQ(40, slices.GetWidth());
}

TEST_F(ThreeSliceTest, LoadsSkinFilesAndBitmapDcDetach) {
  EXPECT_TRUE(slices.LoadFromFile("Skins\\DBFrameCaption.bmp", 18, 125, TRUE));
  EXPECT_GT(slices.GetWidth(), 125);
  CBitmapDC dc(10, 6);
  dc.FillSolidRect(0, 0, 10, 6, RGB(9, 8, 7));
  HBITMAP h = dc.Detach();
  ASSERT_TRUE(h);
  BITMAP bm{};
  ::GetObject(h, sizeof bm, &bm);
  EXPECT_EQ(10, bm.bmWidth);
  EXPECT_EQ(6, bm.bmHeight);
  ::DeleteObject(h);
}

}  // namespace

namespace {

// The generated skins fit the cuts the frame, the banner and the tab strip
// make in them: wider (or longer) than the second cut, strips of four faces.
TEST_F(ThreeSliceTest, GeneratedSkinsFitTheirCuts) {
  struct Skin {
    const char* file;
    int minWidth, minHeight;  // exclusive lower bounds
    bool strip;               // four faces side by side
  } skins[] = {
      {"skins/DBFrameCaption.bmp", 125, 0, false},      {"skins/DBFrameTitleBk.bmp", 125, 0, false},
      {"skins/DBFrameSysBorderLeft.bmp", 0, 60, false}, {"skins/DBFrameSysBorderRight.bmp", 0, 60, false},
      {"skins/DBFrameSysBorderBottom.bmp", 40, 0, false}, {"skins/horseframe_title.bmp", 100, 0, false},
      {"skins/WBTabCtrlBtnActive.bmp", 15, 0, false},   {"skins/WBTabCtrlBtnInactive.bmp", 15, 0, false},
      {"skins/DBFrameSysMinBtn.bmp", 0, 0, true},       {"skins/DBFrameSysMaxBtn.bmp", 0, 0, true},
      {"skins/DBFrameSysRestoreBtn.bmp", 0, 0, true},   {"skins/DBFrameSysCloseBtn.bmp", 0, 0, true},
      {"skins/WBTabCtrlBtnPrev.bmp", 0, 0, true},       {"skins/WBTabCtrlBtnNext.bmp", 0, 0, true},
      {"skins/WBTabCtrlBtnClose.bmp", 0, 0, true},      {"skins/WBTabCtrlBkgnd.bmp", 0, 0, false},
  };
  for (const Skin& s : skins) {
    HBITMAP h = (HBITMAP)::LoadImage(NULL, s.file, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE);
    ASSERT_TRUE(h) << s.file;
    BITMAP bm{};
    ::GetObject(h, sizeof bm, &bm);
    ::DeleteObject(h);
    EXPECT_GT(bm.bmWidth, s.minWidth) << s.file;
    EXPECT_GT(bm.bmHeight, s.minHeight) << s.file;
    if (s.strip) {
      EXPECT_EQ(0, bm.bmWidth % 4) << s.file;
    }
  }
  // Caption buttons: 25 x 25 faces, the visible button in the bottom-right
  // 20 x 20 (the top-left corner shows the caption band behind it).
  for (const char* f : {"skins/DBFrameSysMinBtn.bmp", "skins/DBFrameSysMaxBtn.bmp", "skins/DBFrameSysRestoreBtn.bmp",
                        "skins/DBFrameSysCloseBtn.bmp"}) {
    HBITMAP h = (HBITMAP)::LoadImage(NULL, f, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE);
    ASSERT_TRUE(h) << f;
    BITMAP bm{};
    ::GetObject(h, sizeof bm, &bm);
    EXPECT_EQ(100, bm.bmWidth) << f;
    EXPECT_EQ(25, bm.bmHeight) << f;
    CBitmapDC dc(100, 25);
    CDC src;
    src.CreateCompatibleDC(&dc);
    HGDIOBJ old = src.SelectObject(h);
    dc.BitBlt(0, 0, 100, 25, &src, 0, 0, SRCCOPY);
    src.SelectObject(old);
    ::DeleteObject(h);
    EXPECT_NE(dc.GetPixel(2, 12), dc.GetPixel(6, 12)) << f << ": the button starts 5 columns in";
    EXPECT_NE(dc.GetPixel(12, 2), dc.GetPixel(12, 6)) << f << ": and 5 rows down";
  }
}

}  // namespace

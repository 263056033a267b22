// Skin picture: where names are looked up, each picture format stretched
// into a rectangle of another shape, and black where no picture loaded.
#include <gif_lib.h>
#include <unistd.h>

#include "SkinPicture.h"
#include "SkinTestSupport.h"
#include "gdiimage.h"

using namespace skintest;
namespace fs = std::filesystem;

namespace {

// 40 x 30 (4:3), four quadrants.
const COLORREF kQuadrants[2][2] = {{RGB(200, 30, 30), RGB(30, 200, 30)}, {RGB(30, 30, 200), RGB(220, 220, 40)}};
const COLORREF kGrey = RGB(128, 128, 128);

uint32_t QuadrantPixel(int x, int y) {
  COLORREF c = kQuadrants[y >= 15][x >= 20];
  return 0xFF000000u | (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}

void WriteGif(const std::string& path) {
  int err = 0;
  GifFileType* g = EGifOpenFileName(path.c_str(), false, &err);
  ASSERT_TRUE(g);
  GifColorType colours[4];
  for (int i = 0; i < 4; ++i) {
    COLORREF c = kQuadrants[i / 2][i % 2];
    colours[i] = {GetRValue(c), GetGValue(c), GetBValue(c)};
  }
  ColorMapObject* map = GifMakeMapObject(4, colours);
  EGifPutScreenDesc(g, 40, 30, 2, 0, map);
  EGifPutImageDesc(g, 0, 0, 40, 30, false, nullptr);
  for (int y = 0; y < 30; ++y) {
    GifPixelType line[40];
    for (int x = 0; x < 40; ++x) line[x] = (GifPixelType)((y >= 15) * 2 + (x >= 20));
    EGifPutLine(g, line, 40);
  }
  EGifCloseFile(g, &err);
  GifFreeMapObject(map);
}

// The picture written in one of the formats the loader reads.
void WritePicture(const std::string& path, const std::string& format) {
  if (format == "gif") return WriteGif(path);
  HBITMAP bmp = MakeBitmap32(40, 30, QuadrantPixel);
  bool written = format == "bmp"   ? velmora::SaveBitmapBmp(bmp, path.c_str())
                 : format == "jpg" ? velmora::SaveBitmapJpeg(bmp, path.c_str(), 95)
                                   : PlatformTest_SaveBitmapPng(bmp, path.c_str());
  EXPECT_TRUE(written) << path;
  ::DeleteObject(bmp);
}

bool Near(COLORREF a, COLORREF b, int tolerance) {
  return std::abs(GetRValue(a) - GetRValue(b)) <= tolerance && std::abs(GetGValue(a) - GetGValue(b)) <= tolerance &&
         std::abs(GetBValue(a) - GetBValue(b)) <= tolerance;
}

class SkinPictureTest : public SkinTest {
 protected:
  void SetUp() override {
    SkinTest::SetUp();
    dir = fs::path(::testing::TempDir()) / ("velskin_picture_" + std::to_string(getpid()));
    fs::create_directories(dir);
    screen = ::GetDC(NULL);
    dc.Attach(::CreateCompatibleDC(screen));
    target = MakeBitmap32(200, 120, [](int, int) { return 0xFF808080u; });
    old = dc.SelectObject(target);
  }
  void TearDown() override {
    dc.SelectObject(old);
    ::DeleteObject(target);
    ::DeleteDC(dc.Detach());
    ::ReleaseDC(NULL, screen);
    fs::remove_all(dir);
    SkinTest::TearDown();
  }
  // Renders into (20, 15)-(180, 105): 160 x 90, 16:9.
  void Render(CSkinPicture& picture) { picture.Render(&dc, CRect(20, 15, 180, 105)); }
  COLORREF At(int x, int y) { return dc.GetPixel(x, y); }
  void ExpectBlack() {
    for (CPoint p : {CPoint(20, 15), CPoint(100, 60), CPoint(179, 104)}) EXPECT_EQ(RGB(0, 0, 0), At(p.x, p.y));
    EXPECT_EQ(kGrey, At(19, 60));
    EXPECT_EQ(kGrey, At(180, 60));
  }
  fs::path dir;
  HDC screen = NULL;
  CDC dc;
  HBITMAP target = NULL;
  HGDIOBJ old = NULL;
};

TEST_F(SkinPictureTest, EachFormatIsStretchedUprightIntoTheRectangle) {
  struct Case {
    const char* format;
    int tolerance;
  };
  for (const Case& c : {Case{"bmp", 0}, Case{"png", 0}, Case{"gif", 0}, Case{"jpg", 24}}) {
    SCOPED_TRACE(c.format);
    const std::string path = (dir / (std::string("quadrants.") + c.format)).string();
    WritePicture(path, c.format);
    CSkinPicture picture;
    ASSERT_TRUE(picture.Load(path.c_str()));
    Render(picture);
    // Each quadrant fills a quarter of the 160 x 90 rectangle: the width is
    // stretched 4x, the height 3x.
    for (int qy = 0; qy < 2; ++qy)
      for (int qx = 0; qx < 2; ++qx) {
        const int x0 = 20 + qx * 80, y0 = 15 + qy * 45;
        // Near the quadrants' edges for the lossless formats; JPEG's blocks blur them.
        const int in = c.tolerance ? 14 : 2;
        for (CPoint p : {CPoint(x0 + in, y0 + in), CPoint(x0 + 40, y0 + 22), CPoint(x0 + 79 - in, y0 + 44 - in)})
          EXPECT_TRUE(Near(kQuadrants[qy][qx], At(p.x, p.y), c.tolerance))
              << p.x << "," << p.y << " " << std::hex << At(p.x, p.y);
      }
    // Nothing outside the rectangle.
    EXPECT_EQ(kGrey, At(19, 60));
    EXPECT_EQ(kGrey, At(180, 60));
    EXPECT_EQ(kGrey, At(100, 14));
    EXPECT_EQ(kGrey, At(100, 105));
  }
}

TEST_F(SkinPictureTest, PlainNameComesFromTheProgramsSkinsFolderWhateverTheWorkingFolder) {
  const std::string name = "velskin_test_" + std::to_string(getpid()) + ".png";
  const fs::path inSkins = fs::path(VELMORA_BIN_DIR) / "skins" / name;
  WritePicture(inSkins.string(), "png");
  WritePicture((dir / name).string(), "bmp");  // a decoy in the working folder
  ::SetCurrentDirectory(dir.string().c_str());
  CSkinPicture picture;
  EXPECT_TRUE(picture.Load(name.c_str()));
  fs::remove(inSkins);
  EXPECT_FALSE(picture.Load(("..\\" + name).c_str()));  // not from the working folder's parent either
  EXPECT_FALSE(picture.Load((dir.filename().string() + "\\" + name).c_str()));
  EXPECT_FALSE(picture.Load(NULL));
}

TEST_F(SkinPictureTest, FullPathsAreUsedUnchanged) {
  const std::string path = (dir / "full.gif").string();
  WritePicture(path, "gif");
  CSkinPicture picture;
  EXPECT_TRUE(picture.Load(path.c_str()));  // a Linux path
  std::string windows = "C:" + path;
  std::replace(windows.begin(), windows.end(), '/', '\\');
  EXPECT_TRUE(picture.Load(windows.c_str()));  // a drive and a colon
  Render(picture);
  EXPECT_EQ(kQuadrants[1][1], At(170, 100));
}

TEST_F(SkinPictureTest, NoPictureRendersBlack) {
  CSkinPicture none;
  Render(none);
  ExpectBlack();

  const std::string good = (dir / "good.jpg").string(), cut = (dir / "cut.jpg").string(),
                    empty = (dir / "empty.png").string();
  WritePicture(good, "jpg");
  std::vector<char> bytes(fs::file_size(good));
  std::ifstream(good, std::ios::binary).read(bytes.data(), (std::streamsize)bytes.size());
  std::ofstream(cut, std::ios::binary).write(bytes.data(), (std::streamsize)bytes.size() / 3);
  std::ofstream{empty};
  for (const std::string& bad : {(dir / "missing.bmp").string(), cut, empty}) {
    SCOPED_TRACE(bad);
    CSkinPicture picture;
    ASSERT_TRUE(picture.Load(good.c_str()));
    EXPECT_FALSE(picture.Load(bad.c_str()));  // the first picture is gone as well
    dc.FillSolidRect(0, 0, 200, 120, kGrey);
    Render(picture);
    ExpectBlack();
  }
}

}  // namespace

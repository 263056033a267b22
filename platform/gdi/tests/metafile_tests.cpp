// Enhanced metafiles made here record by record from the record layouts,
// decoded and probed pixel by pixel; every prefix of one is decoded too.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gdiimage.h"
#include "olectl.h"
#include "windows.h"

namespace {

class EmfWriter {
 public:
  EmfWriter() {
    // EMR_HEADER: bounds, frame 0..2646 (100 pixels at 96 dpi), " EMF",
    // version, size, records, handles, reserved, description, palette,
    // reference device 1000 x 1000 pixels of 265 x 265 mm.
    Rec(1, {0, 0, 99, 99, 0, 0, 2646, 2646, 0x464D4520, 0x10000, 0, 0, 0, 0, 0, 0, 1000, 1000, 265, 265});
  }
  void Rec(uint32_t type, const std::vector<int32_t>& words) {
    Put(type);
    Put(uint32_t(8 + 4 * words.size()));
    for (int32_t w : words) Put(uint32_t(w));
  }
  void Raw(uint32_t type, const std::vector<uint8_t>& body) {
    std::vector<uint8_t> b = body;
    while (b.size() % 4) b.push_back(0);
    Put(type);
    Put(uint32_t(8 + b.size()));
    bytes.insert(bytes.end(), b.begin(), b.end());
  }
  std::vector<uint8_t> Finish() {
    Rec(14, {0, 16, 20});  // EMR_EOF
    std::vector<uint8_t> out = bytes;
    uint32_t n = uint32_t(out.size());
    memcpy(&out[48], &n, 4);
    return out;
  }
  std::vector<uint8_t> bytes;

 private:
  void Put(uint32_t v) {
    for (int i = 0; i < 4; i++) bytes.push_back(uint8_t(v >> (8 * i)));
  }
};

void Add32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; i++) b.push_back(uint8_t(v >> (8 * i)));
}

uint32_t Pixel(HBITMAP bmp, int x, int y) {
  DIBSECTION ds{};
  GetObject(bmp, sizeof ds, &ds);
  const uint32_t* px = static_cast<const uint32_t*>(ds.dsBm.bmBits);
  return px[y * ds.dsBm.bmWidth + x] & 0xFFFFFF;
}

// A page in logical units of 0.1 pixel (anisotropic 1000 -> 100): a red
// filled rectangle with a blue frame, a green ellipse, a black line, a
// polyline, a text and a 2 x 2 bitmap stretched to 20 x 20.
std::vector<uint8_t> Page() {
  EmfWriter w;
  w.Rec(17, {8});              // SETMAPMODE MM_ANISOTROPIC
  w.Rec(9, {1000, 1000});      // SETWINDOWEXTEX
  w.Rec(11, {100, 100});       // SETVIEWPORTEXTEX
  w.Rec(39, {1, 0, 0x0000FF, 0});   // CREATEBRUSHINDIRECT 1: solid red (COLORREF 0x0000FF)
  w.Rec(38, {2, 0, 20, 0, 0xFF0000});  // CREATEPEN 2: solid, width 20 (2 px), blue
  w.Rec(37, {1});
  w.Rec(37, {2});
  w.Rec(43, {50, 50, 450, 450});   // RECTANGLE
  w.Rec(39, {3, 0, 0x00FF00, 0});  // green brush
  w.Rec(37, {3});
  w.Rec(40, {1});                  // DELETEOBJECT of the red brush (not selected)
  w.Rec(37, {int32_t(0x80000008)});  // stock NULL_PEN
  w.Rec(42, {550, 50, 950, 450});  // ELLIPSE
  w.Rec(37, {int32_t(0x80000007)});  // stock BLACK_PEN
  w.Rec(27, {50, 600});            // MOVETOEX
  w.Rec(54, {950, 600});           // LINETO
  w.Rec(33, {});                   // SAVEDC
  w.Rec(10, {-500, 0});            // SETWINDOWORGEX: moved by 50 pixels
  w.Rec(87, {0, 0, 0, 0, 2, 0 | (700 << 16), 400 | (700 << 16)});  // POLYLINE16 (0,700)-(400,700) -> x 50..90
  w.Rec(34, {-1});                 // RESTOREDC
  w.Rec(24, {0x000000});           // SETTEXTCOLOR
  w.Rec(18, {1});                  // SETBKMODE TRANSPARENT
  {
    // EXTTEXTOUTW "Hi" at (50, 750): bounds, graphics mode, scales, EMRTEXT.
    std::vector<uint8_t> b;
    for (int i = 0; i < 4; i++) Add32(b, 0);
    Add32(b, 1);
    Add32(b, 0);
    Add32(b, 0);
    Add32(b, 50);
    Add32(b, 750);
    Add32(b, 2);      // chars
    Add32(b, 76);     // offset of the text from the record start
    Add32(b, 0);      // options
    for (int i = 0; i < 4; i++) Add32(b, 0);
    Add32(b, 0);      // offDx
    b.push_back('H');
    b.push_back(0);
    b.push_back('i');
    b.push_back(0);
    w.Raw(84, b);
  }
  {
    // STRETCHDIBITS: a 2 x 2 24-bit magenta bitmap onto (600,600)-(800,800).
    std::vector<uint8_t> b;
    for (int i = 0; i < 4; i++) Add32(b, 0);
    Add32(b, 600);
    Add32(b, 600);
    Add32(b, 0);
    Add32(b, 0);
    Add32(b, 2);
    Add32(b, 2);
    Add32(b, 80);       // offBmi
    Add32(b, 40);       // cbBmi
    Add32(b, 120);      // offBits
    Add32(b, 16);       // cbBits
    Add32(b, 0);        // DIB_RGB_COLORS
    Add32(b, 0x00CC0020);  // SRCCOPY
    Add32(b, 200);
    Add32(b, 200);
    // BITMAPINFOHEADER
    Add32(b, 40);
    Add32(b, 2);
    Add32(b, 2);
    b.push_back(1), b.push_back(0), b.push_back(24), b.push_back(0);
    for (int i = 0; i < 6; i++) Add32(b, 0);
    for (int row = 0; row < 2; row++) {
      for (int i = 0; i < 2; i++) b.push_back(0xFF), b.push_back(0x00), b.push_back(0xFF);
      b.push_back(0), b.push_back(0);
    }
    w.Raw(81, b);
  }
  w.Rec(9999, {1, 2, 3});  // an unknown record is skipped
  w.Rec(43, {900, 900, 990, 990});  // after it, still drawn (green fill)
  return w.Finish();
}

TEST(Metafile, RecordsDrawnWhereTheTransformPutsThem) {
  std::vector<uint8_t> emf = Page();
  HBITMAP bmp = velmora::DecodePicture(emf.data(), emf.size());
  ASSERT_NE(bmp, nullptr);
  BITMAP bm{};
  GetObject(bmp, sizeof bm, &bm);
  EXPECT_EQ(bm.bmWidth, 100);
  EXPECT_EQ(bm.bmHeight, 100);
  const struct {
    const char* what;
    int x, y;
    uint32_t rgb;  // 0xRRGGBB in the DIB's memory order (blue lowest)
  } probes[] = {
      {"inside the red rectangle", 25, 25, 0xFF0000},
      {"on its blue frame", 5, 25, 0x0000FF},
      {"inside the green ellipse", 75, 25, 0x00FF00},
      {"outside the ellipse, in its box", 56, 6, 0xFFFFFF},
      {"on the black line", 50, 60, 0x000000},
      {"on the polyline moved by the window origin", 85, 70, 0x000000},
      {"left of the polyline", 40, 70, 0xFFFFFF},
      {"in the bitmap", 65, 75, 0xFF00FF},
      {"the rectangle after the unknown record", 95, 95, 0x00FF00},
      {"untouched ground", 95, 50, 0xFFFFFF},
  };
  for (const auto& p : probes) EXPECT_EQ(Pixel(bmp, p.x, p.y), p.rgb) << p.what;
  // Some text pixels are dark.
  int dark = 0;
  for (int y = 74; y < 90; y++)
    for (int x = 5; x < 20; x++) dark += Pixel(bmp, x, y) != 0xFFFFFF;
  EXPECT_GT(dark, 5);
  DeleteObject(bmp);
}

TEST(Metafile, EveryPrefixAndBadSizesAreSafe) {
  std::vector<uint8_t> emf = Page();
  for (size_t n = 0; n <= emf.size(); n++) {
    std::vector<uint8_t> cut(emf.begin(), emf.begin() + n);
    HBITMAP b = velmora::DecodePicture(cut.data(), cut.size());
    if (b) DeleteObject(b);
  }
  // A record claiming more than the file, and a record of size 0.
  std::vector<uint8_t> bad = emf;
  uint32_t huge = 0x7FFFFFF0;
  memcpy(&bad[88 + 4], &huge, 4);
  HBITMAP b = velmora::DecodePicture(bad.data(), bad.size());
  ASSERT_NE(b, nullptr);  // the header is whole: a white page
  EXPECT_EQ(Pixel(b, 25, 25), 0xFFFFFFu);
  DeleteObject(b);
  uint32_t zero = 0;
  memcpy(&bad[88 + 4], &zero, 4);
  b = velmora::DecodePicture(bad.data(), bad.size());
  ASSERT_NE(b, nullptr);
  DeleteObject(b);
}

TEST(Metafile, PictureRendersIntoARectangle) {
  std::vector<uint8_t> emf = Page();
  IPicture* pic = nullptr;
  ASSERT_EQ(velmora::LoadPictureFromMemory(emf.data(), emf.size(), &pic), S_OK);
  BITMAPINFO bi = {};
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 200, -200, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  memset(bits, 0xFF, 200 * 200 * 4);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bmp);
  EXPECT_EQ(pic->Render(dc, 0, 0, 200, 200, 0, 0, 0, 0, nullptr), S_OK);
  SelectObject(dc, old);
  DeleteDC(dc);
  EXPECT_EQ(Pixel(bmp, 50, 50), 0xFF0000u);   // twice the size
  EXPECT_EQ(Pixel(bmp, 150, 50), 0x00FF00u);
  DeleteObject(bmp);
  pic->Release();
}

// Inputs the fuzz target found, as its records behind the same header.
TEST(Metafile, FuzzRegressions) {
  const char* const files[] = {"huge_viewport_ellipse.bin"};
  for (const char* f : files) {
    std::string path = std::string(VELMORA_SOURCE_DIR) + "/platform/gdi/tests/regressions/metafile/" + f;
    FILE* in = fopen(path.c_str(), "rb");
    ASSERT_NE(in, nullptr) << path;
    std::vector<uint8_t> records;
    int c;
    while ((c = fgetc(in)) != EOF) records.push_back(uint8_t(c));
    fclose(in);
    EmfWriter w;
    std::vector<uint8_t> emf = w.bytes;
    emf.insert(emf.end(), records.begin(), records.end());
    HBITMAP b = velmora::DecodePicture(emf.data(), emf.size());
    EXPECT_NE(b, nullptr) << f;
    if (b) DeleteObject(b);
  }
}

}  // namespace

// Enhanced metafiles made here record by record from the record layouts,
// decoded and probed pixel by pixel; every prefix of one is decoded too.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gdiimage.h"
#include "metafile_fixtures.h"
#include "olectl.h"
#include "platform_test.h"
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

// Inputs the fuzz targets found (crashes, and records that took seconds:
// a pen, a bitmap and curves thousands of times the picture), as their records
// behind the targets' headers.
TEST(Metafile, FuzzRegressions) {
  const struct {
    const char* file;
    bool wmf;
  } files[] = {{"metafile/huge_viewport_ellipse.bin", false},
               {"metafile/wide_pen_bezier.bin", false},
               {"metafile/huge_shapes.bin", false},
               {"wmf/huge_stretch.bin", true},
               {"wmf/huge_arc.bin", true}};
  for (const auto& f : files) {
    std::string path = std::string(VELMORA_SOURCE_DIR) + "/platform/gdi/tests/regressions/" + f.file;
    FILE* in = fopen(path.c_str(), "rb");
    ASSERT_NE(in, nullptr) << path;
    std::vector<uint8_t> records;
    int c;
    while ((c = fgetc(in)) != EOF) records.push_back(uint8_t(c));
    fclose(in);
    std::vector<uint8_t> pic;
    if (f.wmf) {
      // The header of wmf_fuzz: bounds 0..100 at 96 an inch, 4 object slots.
      const uint16_t head[20] = {0xCDD7, 0x9AC6, 0, 0, 0, 100, 100, 96, 0, 0, 0, 1, 9, 0x300, 0, 0, 4, 0, 0, 0};
      pic.resize(sizeof head);
      memcpy(pic.data(), head, sizeof head);
      uint16_t sum = 0;
      for (int i = 0; i < 10; i++) sum ^= head[i];
      memcpy(&pic[20], &sum, 2);
    } else {
      pic = EmfWriter().bytes;
    }
    pic.insert(pic.end(), records.begin(), records.end());
    HBITMAP b = velmora::DecodePicture(pic.data(), pic.size());
    EXPECT_NE(b, nullptr) << f.file;
    if (b) DeleteObject(b);
  }
}

// ---- the kept fixtures ---------------------------------------------------

std::string FixturePath(const std::string& name) {
  return std::string(VELMORA_SOURCE_DIR) + "/platform/gdi/tests/data/metafile/" + name;
}

bool ReadFile(const std::string& path, std::vector<uint8_t>& out) {
  FILE* in = fopen(path.c_str(), "rb");
  if (!in) return false;
  out.clear();
  int c;
  while ((c = fgetc(in)) != EOF) out.push_back(uint8_t(c));
  fclose(in);
  return true;
}

std::vector<uint32_t> Pixels(HBITMAP bmp, int* w, int* h) {
  DIBSECTION ds{};
  GetObject(bmp, sizeof ds, &ds);
  *w = ds.dsBm.bmWidth, *h = ds.dsBm.bmHeight;
  const uint32_t* px = static_cast<const uint32_t*>(ds.dsBm.bmBits);
  std::vector<uint32_t> out(px, px + size_t(*w) * *h);
  for (auto& p : out) p &= 0xFFFFFF;
  return out;
}

// Each kept fixture is what the generator writes, and draws as its kept
// reference picture (fixture name with .png). With VELMORA_WRITE_REFERENCES
// set the pictures are written instead, to be looked at and kept.
TEST(MetafileFixtures, KeptFilesMatchTheGeneratorAndDrawAsTheirReferences) {
  const bool write = getenv("VELMORA_WRITE_REFERENCES") != nullptr;
  for (const auto& f : metafixture::All()) {
    SCOPED_TRACE(f.name);
    std::vector<uint8_t> kept;
    ASSERT_TRUE(ReadFile(FixturePath(f.name), kept)) << "missing fixture " << FixturePath(f.name);
    EXPECT_EQ(kept, f.bytes) << "run metafile_fixture_gen platform/gdi/tests/data/metafile";
    HBITMAP bmp = velmora::DecodePicture(kept.data(), kept.size());
    ASSERT_NE(bmp, nullptr);
    int w = 0, h = 0;
    std::vector<uint32_t> px = Pixels(bmp, &w, &h);
    std::string ref = FixturePath(f.name.substr(0, f.name.size() - 4) + ".png");
    if (write) {
      EXPECT_TRUE(PlatformTest_SaveBitmapPng(bmp, ref.c_str())) << ref;
    } else {
      std::vector<uint8_t> png;
      ASSERT_TRUE(ReadFile(ref, png)) << "missing reference picture " << ref;
      HBITMAP want = velmora::DecodePicture(png.data(), png.size());
      ASSERT_NE(want, nullptr) << ref;
      int rw = 0, rh = 0;
      std::vector<uint32_t> wp = Pixels(want, &rw, &rh);
      DeleteObject(want);
      ASSERT_EQ(rw, w);
      ASSERT_EQ(rh, h);
      // Glyph edges may move by a shade between font builds; shapes may not.
      size_t off = 0;
      for (size_t i = 0; i < px.size(); i++) {
        int worst = 0;
        for (int s = 0; s < 24; s += 8)
          worst = std::max(worst, std::abs(int((px[i] >> s) & 255) - int((wp[i] >> s) & 255)));
        off += worst > 48;
      }
      EXPECT_LT(double(off) / double(px.size()), 0.005) << off << " pixels differ from " << ref;
    }
    DeleteObject(bmp);
  }
}

// What the records mean, probed on the fixtures' pictures (0xRRGGBB).
TEST(MetafileFixtures, RecordsLandWhereTheyShould) {
  const struct {
    const char* file;
    int x, y;
    uint32_t rgb;
    const char* what;
    int tolerance = 0;  // per channel, for blended and shaded pixels
  } probes[] = {
      {"emf_shapes.emf", 25, 25, 0xFF0000, "rectangle filled red"},
      {"emf_shapes.emf", 5, 25, 0x0000FF, "its 2 px blue frame"},
      {"emf_shapes.emf", 75, 3, 0xFFFFFF, "outside the ellipse"},
      {"emf_shapes.emf", 25, 62, 0xFFFF00, "rounded rectangle yellow"},
      {"emf_shapes.emf", 99, 99, 0xFFFFFF, "the corner (pixel elsewhere)"},
      {"emf_shapes.emf", 98, 98, 0xFF0000, "SETPIXELV after the unknown record"},
      {"emf_shapes.emf", 5, 48, 0xFFFFFF, "line moved right by the window origin"},
      {"emf_shapes.emf", 50, 48, 0x000000, "the line"},
      {"emf_poly.emf", 25, 15, 0x0080FF, "polygon filled"},
      {"emf_poly.emf", 25, 55, 0x0080FF, "16-bit polygon filled"},
      {"emf_poly.emf", 55, 75, 0x0080FF, "32-bit poly-polygon filled"},
      {"emf_poly.emf", 70, 30, 0xFFFFFF, "polyline not filled"},
      {"emf_poly.emf", 30, 97, 0x000000, "polyline-to from the current position"},
      {"emf_bezier.emf", 5, 45, 0xC00000, "Bezier starts at its first point"},
      {"emf_bezier.emf", 95, 45, 0xC00000, "and ends at its last"},
      {"emf_bezier.emf", 50, 45, 0xC00000, "passes through the middle"},
      {"emf_bezier.emf", 50, 20, 0xFFFFFF, "not the straight control polygon"},
      {"emf_path.emf", 40, 28, 0x40C040, "path filled"},
      {"emf_path.emf", 35, 10, 0x000000, "path stroked"},
      {"emf_path.emf", 50, 75, 0x0000C0, "clip path: inside the ellipse"},
      {"emf_path.emf", 3, 97, 0xFFFFFF, "clip path: outside it"},
      {"emf_path.emf", 90, 75, 0xFFFFFF, "aborted path draws nothing"},
      {"emf_region.emf", 15, 15, 0xFF8000, "filled region"},
      {"emf_region.emf", 45, 40, 0xFF8000, "its second rectangle"},
      {"emf_region.emf", 45, 15, 0xFFFFFF, "outside the region"},
      {"emf_region.emf", 61, 25, 0x800080, "framed region's edge"},
      {"emf_region.emf", 75, 25, 0xFFFFFF, "framed region's inside"},
      {"emf_region.emf", 20, 70, 0xFF8000, "in the first clip band"},
      {"emf_region.emf", 40, 70, 0xFFFFFF, "between the clip bands"},
      {"emf_region.emf", 38, 90, 0x800080, "after the clip is reset"},
      {"emf_region.emf", 42, 90, 0xFFFFFF, "in the excluded rectangle"},
      {"emf_xform.emf", 30, 12, 0x0080C0, "the rotated square's corner at its origin"},
      {"emf_xform.emf", 40, 3, 0xFFFFFF, "a rotated square leaves the axis-aligned box"},
      {"emf_xform.emf", 50, 75, 0xC00000, "scaled rectangle"},
      {"emf_xform.emf", 95, 75, 0xFFFFFF, "right of the scaled rectangle"},
      {"emf_bitblt.emf", 5, 5, 0xFF0000, "BITBLT top left quarter"},
      {"emf_bitblt.emf", 8, 8, 0xFFFF00, "BITBLT bottom right quarter"},
      {"emf_bitblt.emf", 25, 10, 0xFF0000, "STRETCHBLT top left"},
      {"emf_bitblt.emf", 55, 40, 0xFFFF00, "STRETCHBLT bottom right"},
      {"emf_bitblt.emf", 80, 20, 0x00FF00, "STRETCHDIBITS the lower left part"},
      {"emf_bitblt.emf", 50, 75, 0x00C000, "BITBLT without source fills with the brush"},
      {"emf_bigblit.emf", 45, 45, 0xFF0000, "huge stretch: top left quarter"},
      {"emf_bigblit.emf", 55, 45, 0x0000FF, "huge stretch: top right quarter"},
      {"emf_bigblit.emf", 45, 55, 0x00FF00, "huge stretch: bottom left quarter"},
      {"emf_bigblit.emf", 55, 55, 0xFFFF00, "huge stretch: bottom right quarter"},
      {"emf_brushes.emf", 6, 6, 0xFFC0C0, "DIB pattern"},
      {"emf_brushes.emf", 8, 6, 0x000080, "DIB pattern repeats"},
      {"emf_brushes.emf", 50, 65, 0xFFFF00, "null brush leaves the hatched ground inside"},
      {"wmf_shapes.wmf", 25, 25, 0xFF0000, "rectangle red"},
      {"wmf_shapes.wmf", 5, 25, 0x0000FF, "its blue frame"},
      {"wmf_shapes.wmf", 25, 62, 0xFFFF00, "brush in the freed slot: yellow"},
      {"wmf_shapes.wmf", 50, 48, 0x0000FF, "line"},
      {"wmf_shapes.wmf", 97, 97, 0x0000FF, "small polygon in the pen"},
      {"wmf_shapes.wmf", 5, 99, 0xFF0000, "SETPIXEL"},
      {"wmf_bitmaps.wmf", 10, 10, 0xFF0000, "DIBSTRETCHBLT top left"},
      {"wmf_bitmaps.wmf", 40, 40, 0xFFFF00, "DIBSTRETCHBLT bottom right"},
      {"wmf_bitmaps.wmf", 70, 20, 0x00FF00, "STRETCHDIB lower left part"},
      {"wmf_bitmaps.wmf", 91, 51, 0xFF0000, "DIBBITBLT"},
      {"wmf_bitmaps.wmf", 46, 56, 0x000080, "pattern brush through PATBLT"},
      {"wmf_bitmaps.wmf", 48, 56, 0xFFC0C0, "the pattern repeats"},
      {"wmf_clip.wmf", 10, 10, 0x008000, "inside the clip rectangle"},
      {"wmf_clip.wmf", 22, 22, 0xFFFFFF, "the excluded hole"},
      {"wmf_clip.wmf", 3, 3, 0xFFFFFF, "outside the clip rectangle"},
      {"wmf_clip.wmf", 50, 48, 0x008000, "after RESTOREDC, window moved"},
      {"wmf_clip.wmf", 70, 70, 0xFFFFFF, "outside the moved rectangle"},
      {"emf_polydraw.emf", 25, 10, 0xFF0000, "poly-draw line"},
      {"emf_polydraw.emf", 40, 20, 0xFF0000, "poly-draw second line"},
      {"emf_polydraw.emf", 25, 20, 0xFF0000, "the figure closed back to its move"},
      {"emf_polydraw.emf", 25, 45, 0xFF0000, "poly-draw Bezier through its middle"},
      {"emf_polydraw.emf", 25, 40, 0xFFFFFF, "not along its control points"},
      {"emf_polydraw.emf", 75, 10, 0xFF0000, "16-bit poly-draw"},
      {"emf_polydraw.emf", 90, 25, 0xFF0000, "16-bit poly-draw second line"},
      {"emf_polydraw.emf", 11, 82, 0xFA0005, "gradient across: red at its left", 6},
      {"emf_polydraw.emf", 30, 82, 0x7F0080, "half way", 6},
      {"emf_polydraw.emf", 49, 82, 0x0500FA, "blue at its right", 6},
      {"emf_polydraw.emf", 62, 67, 0xFF0000, "shaded triangle: red at its red corner", 40},
      {"emf_polydraw.emf", 90, 67, 0x00FF00, "green at its green corner", 40},
      {"emf_polydraw.emf", 62, 94, 0x0000FF, "blue at its blue corner", 40},
      {"emf_polydraw.emf", 90, 95, 0xFFFFFF, "outside the triangle"},
      {"emf_blends.emf", 10, 10, 0xFF8080, "red at half alpha over white", 2},
      {"emf_blends.emf", 40, 40, 0xFFFF80, "yellow at half alpha", 2},
      {"emf_blends.emf", 60, 10, 0xFF0000, "transparent blit: red kept"},
      {"emf_blends.emf", 60, 40, 0xFFFFFF, "its green left out"},
      {"emf_blends.emf", 90, 40, 0xFFFF00, "its yellow kept"},
      {"emf_blends.emf", 8, 60, 0x0000FF, "mask set: the source"},
      {"emf_blends.emf", 18, 60, 0xFFFFFF, "mask clear: the destination kept"},
      {"emf_blends.emf", 65, 60, 0x0000FF, "parallelogram mirrored: blue at its left"},
      {"emf_blends.emf", 90, 60, 0xFF0000, "red at its right"},
      {"emf_blends.emf", 65, 90, 0xFFFF00, "yellow at its lower left"},
      {"wmf_rare.wmf", 25, 20, 0x008000, "in the clip region's first band"},
      {"wmf_rare.wmf", 15, 40, 0x008000, "in its second band"},
      {"wmf_rare.wmf", 25, 40, 0xFFFFFF, "in the gap of the second band"},
      {"wmf_rare.wmf", 50, 20, 0xFFFFFF, "outside the region"},
      {"wmf_rare.wmf", 62, 12, 0xFFFFFF, "one-bit device bitmap: set bits white"},
      {"wmf_rare.wmf", 70, 12, 0x000000, "clear bits black"},
      {"wmf_rare.wmf", 77, 12, 0xFF0000, "the red ground beside it"},
      {"wmf_rare.wmf", 65, 35, 0xFF0000, "stretched device bitmap: red"},
      {"wmf_rare.wmf", 75, 35, 0x00FF00, "green"},
      {"wmf_rare.wmf", 65, 45, 0x0000FF, "blue"},
      {"wmf_rare.wmf", 75, 45, 0xFFFF00, "yellow"},
      {"wmf_rare.wmf", 62, 72, 0xFF0000, "SETDIBTODEV top left"},
      {"wmf_rare.wmf", 77, 87, 0xFFFF00, "SETDIBTODEV bottom right"},
  };
  std::string last;
  HBITMAP bmp = nullptr;
  for (const auto& p : probes) {
    if (last != p.file) {
      if (bmp) DeleteObject(bmp);
      std::vector<uint8_t> bytes;
      for (const auto& f : metafixture::All())
        if (f.name == p.file) bytes = f.bytes;
      ASSERT_FALSE(bytes.empty()) << p.file;
      bmp = velmora::DecodePicture(bytes.data(), bytes.size());
      ASSERT_NE(bmp, nullptr) << p.file;
      last = p.file;
    }
    const uint32_t got = Pixel(bmp, p.x, p.y);
    bool near = true;
    for (int s = 0; s < 24; s += 8)
      near = near && std::abs(int((got >> s) & 255) - int((p.rgb >> s) & 255)) <= p.tolerance;
    EXPECT_TRUE(near) << p.file << ": " << p.what << " at " << p.x << "," << p.y << std::hex << " got " << got
                      << " want " << p.rgb;
  }
  if (bmp) DeleteObject(bmp);
}

// Every fixture cut at every length decodes or is refused, and renders
// through IPicture without reading past the cut.
TEST(MetafileFixtures, EveryCutIsSafe) {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP target = CreateBitmap(37, 23, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, target);
  for (const auto& f : metafixture::All()) {
    for (size_t n = 0; n <= f.bytes.size(); n++) {
      // A buffer of exactly n bytes, so that a read past it is a fault.
      std::vector<uint8_t> cut(f.bytes.begin(), f.bytes.begin() + n);
      cut.shrink_to_fit();
      HBITMAP b = velmora::DecodePicture(cut.data(), cut.size());
      if (b) DeleteObject(b);
      IPicture* pic = nullptr;
      if (velmora::LoadPictureFromMemory(cut.data(), cut.size(), &pic) == S_OK) {
        pic->Render(dc, 0, 0, 37, 23, 0, 0, 0, 0, nullptr);
        pic->Release();
      }
    }
  }
  SelectObject(dc, old);
  DeleteObject(target);
  DeleteDC(dc);
}

// A record shorter than its kind needs is dropped and logged and the next
// one still drawn; a record claiming more than the file ends the play,
// logged.
TEST(MetafileFixtures, MalformedRecordsAreDroppedAndLogged) {
  metafixture::Emf e;
  e.Rec(39, {1, 0, 0x0000FF, 0});
  e.Rec(37, {1});
  e.Rec(43, {0, 0});                  // RECTANGLE without its box
  e.Rec(43, {50, 50, 90, 90});
  std::vector<uint8_t> emf = e.Finish();
  metafixture::Wmf w;
  w.Rec(0x02FC, {0, 0x00FF, 0, 0});
  w.Rec(0x012D, {0});
  w.Rec(0x041B, {90, 90, 50, 50});
  w.Rec(0x0418, {1});                 // ELLIPSE without its box
  std::vector<uint8_t> wmf = w.Finish(1);
  std::vector<uint8_t> long_wmf = wmf;
  long_wmf[40] = 0xFF, long_wmf[41] = 0x7F;  // the first record claims 64 K words
  // One malformed record of a kind, then the red rectangle.
  auto emfWith = [](uint32_t type, const std::vector<int32_t>& words) {
    metafixture::Emf m;
    m.Rec(39, {1, 0, 0x0000FF, 0});
    m.Rec(37, {1});
    m.Rec(type, words);
    m.Rec(43, {50, 50, 90, 90});
    return m.Finish();
  };
  const std::vector<uint8_t> polydraw = emfWith(56, {0, 0, 0, 0, 1000, 1, 2});  // 1,000 points claimed
  const std::vector<uint8_t> polydrawKind = emfWith(92, {0, 0, 0, 0, 1, metafixture::P16(5, 5), 9});  // no such point kind
  const std::vector<uint8_t> smallText = emfWith(108, {10, 10, 100, 0x300, 1, 0, 0});  // 100 characters claimed
  const std::vector<uint8_t> gradient = emfWith(118, {0, 0, 0, 0, 1, 1, 0, 10, 10, 0, 0, 0, 5});  // vertex 5 of 1
  const std::vector<uint8_t> maskBlt = emfWith(78, {0, 0, 0, 0, 5, 5, 10, 10});
  const std::vector<uint8_t> plgBlt = emfWith(79, {0, 0, 0, 0, 5, 5, 10, 5, 5, 10});
  const std::vector<uint8_t> alpha = emfWith(114, {0, 0, 0, 0, 5, 5, 10, 10, 0x00800000});
  const struct {
    const char* what;
    const std::vector<uint8_t>* bytes;
    const char* logged;
    uint32_t at_70;
  } cases[] = {
      {"short EMF record", &emf, "record 43 at", 0xFF0000},
      {"short WMF record", &wmf, "record 0x0418 at", 0xFF0000},
      {"WMF record past the file", &long_wmf, "the rest dropped", 0xFFFFFF},
      {"poly-draw with more points than bytes", &polydraw, "record 56 at", 0xFF0000},
      {"poly-draw with an unknown point kind", &polydrawKind, "record 92 at", 0xFF0000},
      {"small text longer than its record", &smallText, "record 108 at", 0xFF0000},
      {"gradient naming a missing vertex", &gradient, "record 118 at", 0xFF0000},
      {"short mask blit", &maskBlt, "record 78 at", 0xFF0000},
      {"short parallelogram blit", &plgBlt, "record 79 at", 0xFF0000},
      {"short alpha blend", &alpha, "record 114 at", 0xFF0000},
  };
  for (const auto& c : cases) {
    PlatformTest_CaptureOutput(TRUE);
    HBITMAP bmp = velmora::DecodePicture(c.bytes->data(), c.bytes->size());
    std::string log = PlatformTest_TakeDebugOutput();
    PlatformTest_CaptureOutput(FALSE);
    ASSERT_NE(bmp, nullptr) << c.what;
    EXPECT_NE(log.find(c.logged), std::string::npos) << c.what << ": " << log;
    EXPECT_EQ(Pixel(bmp, 70, 70), c.at_70) << c.what;
    DeleteObject(bmp);
  }
}

// Comments and escapes draw nothing. Pictures that GDI+ wrote keep their
// drawing twice, as EMF+ records inside comments and as plain records
// beside them: the plain ones are drawn. Printer escapes in a Windows
// metafile (comments, pass-through data, one claiming more bytes than its
// record) are passed over and the next record drawn.
TEST(MetafileFixtures, CommentsAndEscapesArePassedOver) {
  auto f32 = [](float v) {
    int32_t w;
    memcpy(&w, &v, 4);
    return w;
  };
  metafixture::Emf e;
  // EMR_COMMENT "EMF+": a header, then a blue fill of the whole picture.
  e.Rec(70, {68, 0x2B464D45,
             0x4001, 28, 16, int32_t(0xDBC01002), 1, 96, 96,                             // EmfPlusHeader
             0x400A | (0x8000 << 16), 36, 24, int32_t(0xFF0000FF), 1, f32(0), f32(0), f32(100), f32(100)});  // FillRects
  e.Rec(70, {12, 0x43494447, 2, 0});  // "GDIC" begin group, no description
  e.Rec(39, {1, 0, 0x0000FF, 0});     // the plain records: a red rectangle
  e.Rec(37, {1});
  e.Rec(43, {50, 50, 90, 90});
  e.Rec(70, {8, 0x2B464D45, 0x4002});  // "EMF+" end of file, cut short of its size
  const std::vector<uint8_t> emf = e.Finish();
  metafixture::Wmf w;
  w.RecBytes(0x0626, {15, 8}, metafixture::Wmf::Str("comment!"));       // ESCAPE MFCOMMENT
  w.RecBytes(0x0626, {19, 4}, metafixture::Bytes{4, 0, 'P', 'S'});      // ESCAPE PASSTHROUGH
  w.Rec(0x0626, {15, 4000});                                            // claims more than its record
  w.Rec(0x02FC, {0, 0x00FF, 0, 0});
  w.Rec(0x012D, {0});
  w.Rec(0x041B, {90, 90, 50, 50});
  const std::vector<uint8_t> wmf = w.Finish(1);
  for (const std::vector<uint8_t>* bytes : {&emf, &wmf}) {
    const char* what = bytes == &emf ? "EMF with EMF+ comments" : "WMF with escapes";
    HBITMAP bmp = velmora::DecodePicture(bytes->data(), bytes->size());
    ASSERT_NE(bmp, nullptr) << what;
    EXPECT_EQ(Pixel(bmp, 70, 70), 0xFF0000u) << what;  // the plain rectangle
    EXPECT_EQ(Pixel(bmp, 10, 10), 0xFFFFFFu) << what;  // nothing else
    DeleteObject(bmp);
    for (size_t n = 0; n < bytes->size(); n++) {  // and cut anywhere
      HBITMAP cut = velmora::DecodePicture(bytes->data(), n);
      if (cut) DeleteObject(cut);
    }
  }
}

}  // namespace

// Picture files: BMP of every depth and row order (hand-built bytes), JPEG,
// PNG and GIF decoding, ICO/CUR, the writers, IPicture rendering, icons, and
// malformed or truncated files failing cleanly.
#include <gtest/gtest.h>
#include <gif_lib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "gdi_test_util.h"
#include "gdiimage.h"
#include "olectl.h"
// INT32 comes from windef.h; keep jmorecfg.h from declaring its own.
#define XMD_H
#include <jpeglib.h>

namespace {

// A fresh folder for the fixture files, removed when the tests end.
struct TempFolder {
  std::string path;
  TempFolder() {
    char tmpl[] = "/tmp/gdi_tests_XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~TempFolder() { std::filesystem::remove_all(path); }
};

std::string TempDir() {
  static TempFolder folder;
  return folder.path;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& b) {
  std::ofstream f(path, std::ios::binary);
  f.write((const char*)b.data(), (std::streamsize)b.size());
}

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

void Put16(std::vector<uint8_t>& v, uint32_t x) { v.push_back(x & 0xFF); v.push_back((x >> 8) & 0xFF); }
void Put32(std::vector<uint8_t>& v, uint32_t x) { Put16(v, x & 0xFFFF); Put16(v, x >> 16); }

const int kW = 5, kH = 3;
// The colour of pixel (x, y), from a 4-colour set so that every depth can hold it.
const COLORREF kColours[4] = {RGB(0, 0, 0), RGB(255, 255, 255), RGB(255, 0, 0), RGB(0, 0, 255)};
int ColourIndex(int x, int y, int bpp) { return bpp == 1 ? (x + y) % 2 : (x + 2 * y) % 4; }

// A BMP file with the test pattern at the given depth and row order.
std::vector<uint8_t> MakeBmp(int bpp, bool top_down, bool rgb565 = false) {
  int ncol = bpp <= 8 ? (1 << bpp) : 0;
  bool bitfields = bpp == 16 && rgb565;
  size_t row = (size_t)((kW * bpp + 31) / 32) * 4;
  uint32_t off = 14 + 40 + ncol * 4 + (bitfields ? 12 : 0);
  std::vector<uint8_t> v;
  Put16(v, 0x4D42);
  Put32(v, off + (uint32_t)(row * kH));
  Put32(v, 0);
  Put32(v, off);
  Put32(v, 40);
  Put32(v, kW);
  Put32(v, (uint32_t)(top_down ? -kH : kH));
  Put16(v, 1);
  Put16(v, (uint32_t)bpp);
  Put32(v, bitfields ? 3 : 0);
  Put32(v, (uint32_t)(row * kH));
  Put32(v, 2835);
  Put32(v, 2835);
  Put32(v, (uint32_t)ncol);
  Put32(v, 0);
  if (bitfields) {
    Put32(v, 0xF800);
    Put32(v, 0x07E0);
    Put32(v, 0x001F);
  }
  for (int i = 0; i < ncol; ++i) {
    COLORREF c = kColours[i % 4];
    v.push_back(GetBValue(c)); v.push_back(GetGValue(c)); v.push_back(GetRValue(c)); v.push_back(0);
  }
  for (int r = 0; r < kH; ++r) {
    int y = top_down ? r : kH - 1 - r;
    std::vector<uint8_t> line(row, 0);
    for (int x = 0; x < kW; ++x) {
      int idx = ColourIndex(x, y, bpp);
      COLORREF c = kColours[idx];
      switch (bpp) {
        case 1: if (idx) line[x / 8] |= (uint8_t)(0x80 >> (x % 8)); break;
        case 4: line[x / 2] |= (uint8_t)(x % 2 ? idx : idx << 4); break;
        case 8: line[x] = (uint8_t)idx; break;
        case 16: {
          uint32_t p = rgb565 ? ((GetRValue(c) >> 3) << 11) | ((GetGValue(c) >> 2) << 5) | (GetBValue(c) >> 3)
                              : ((GetRValue(c) >> 3) << 10) | ((GetGValue(c) >> 3) << 5) | (GetBValue(c) >> 3);
          line[x * 2] = p & 0xFF;
          line[x * 2 + 1] = (uint8_t)(p >> 8);
          break;
        }
        case 24: line[x * 3] = GetBValue(c); line[x * 3 + 1] = GetGValue(c); line[x * 3 + 2] = GetRValue(c); break;
        case 32: line[x * 4] = GetBValue(c); line[x * 4 + 1] = GetGValue(c); line[x * 4 + 2] = GetRValue(c); break;
      }
    }
    v.insert(v.end(), line.begin(), line.end());
  }
  return v;
}

void ExpectPattern(HBITMAP b, int bpp, const std::string& what) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, b);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) EXPECT_EQ(GetPixel(dc, x, y), kColours[ColourIndex(x, y, bpp)]) << what << " " << x << "," << y;
  SelectObject(dc, old);
  DeleteDC(dc);
}

TEST(Bmp, EveryDepthAndRowOrderLoads) {
  struct Case {
    int bpp;
    bool rgb565;
  } cases[] = {{1, false}, {4, false}, {8, false}, {16, false}, {16, true}, {24, false}, {32, false}};
  for (const Case& k : cases)
    for (bool top_down : {false, true}) {
      std::string what = std::to_string(k.bpp) + (k.rgb565 ? "/565" : "") + (top_down ? " top-down" : " bottom-up");
      std::string path = TempDir() + "/p" + std::to_string(k.bpp) + (k.rgb565 ? "x" : "") + (top_down ? "t" : "b") + ".bmp";
      WriteFile(path, MakeBmp(k.bpp, top_down, k.rgb565));
      HBITMAP dib = (HBITMAP)LoadImage(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0,
                                       LR_LOADFROMFILE | LR_CREATEDIBSECTION | LR_DEFAULTSIZE);
      ASSERT_NE(dib, nullptr) << what;
      DIBSECTION ds{};
      ASSERT_EQ(GetObject(dib, sizeof ds, &ds), (int)sizeof ds) << what;
      EXPECT_EQ(ds.dsBm.bmBitsPixel, k.bpp) << what;
      EXPECT_EQ(ds.dsBm.bmWidth, kW);
      EXPECT_EQ(ds.dsBm.bmHeight, kH);
      EXPECT_EQ(ds.dsBmih.biHeight < 0, top_down) << what;
      ExpectPattern(dib, k.bpp, what);
      DeleteObject(dib);
      // Without LR_CREATEDIBSECTION: a 32-bit device bitmap with the same pixels.
      HBITMAP ddb = (HBITMAP)LoadImage(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE);
      ASSERT_NE(ddb, nullptr) << what;
      BITMAP bm{};
      GetObject(ddb, sizeof bm, &bm);
      EXPECT_EQ(bm.bmBitsPixel, 32);
      ExpectPattern(ddb, k.bpp, what + " ddb");
      DeleteObject(ddb);
    }
}

TEST(Bmp, RleCoreHeaderAndRequestedSize) {
  // RLE8, 4 x 2: bottom row "1 1 2 2" as two runs, top row absolute "3 0 3 0".
  std::vector<uint8_t> v;
  std::vector<uint8_t> pix = {2, 1, 2, 2, 0, 0, 0, 4, 3, 0, 3, 0, 0, 1};
  uint32_t off = 14 + 40 + 4 * 4;
  Put16(v, 0x4D42); Put32(v, off + (uint32_t)pix.size()); Put32(v, 0); Put32(v, off);
  Put32(v, 40); Put32(v, 4); Put32(v, 2); Put16(v, 1); Put16(v, 8); Put32(v, 1); Put32(v, (uint32_t)pix.size());
  Put32(v, 0); Put32(v, 0); Put32(v, 4); Put32(v, 0);
  for (int i = 0; i < 4; ++i) {
    v.push_back(GetBValue(kColours[i])); v.push_back(GetGValue(kColours[i])); v.push_back(GetRValue(kColours[i])); v.push_back(0);
  }
  v.insert(v.end(), pix.begin(), pix.end());
  HBITMAP b = velmora::DecodePicture(v.data(), v.size());
  ASSERT_NE(b, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  SelectObject(dc, b);
  EXPECT_EQ(GetPixel(dc, 0, 1), kColours[1]);
  EXPECT_EQ(GetPixel(dc, 3, 1), kColours[2]);
  EXPECT_EQ(GetPixel(dc, 0, 0), kColours[3]);
  EXPECT_EQ(GetPixel(dc, 1, 0), kColours[0]);
  DeleteDC(dc);
  DeleteObject(b);
  // OS/2 core header, 24 bits, 1 x 1.
  std::vector<uint8_t> c;
  Put16(c, 0x4D42); Put32(c, 14 + 12 + 4); Put32(c, 0); Put32(c, 26);
  Put32(c, 12); Put16(c, 1); Put16(c, 1); Put16(c, 1); Put16(c, 24);
  c.push_back(0x30); c.push_back(0x20); c.push_back(0x10); c.push_back(0);
  HBITMAP cb = velmora::DecodePicture(c.data(), c.size());
  ASSERT_NE(cb, nullptr);
  uint32_t px = 0;
  GetBitmapBits(cb, 4, &px);
  EXPECT_EQ(px & 0xFFFFFF, 0x102030u);
  DeleteObject(cb);
  // A requested size stretches.
  std::string path = TempDir() + "/size.bmp";
  WriteFile(path, MakeBmp(24, false));
  HBITMAP big = (HBITMAP)LoadImage(nullptr, path.c_str(), IMAGE_BITMAP, 10, 6, LR_LOADFROMFILE);
  BITMAP bm{};
  GetObject(big, sizeof bm, &bm);
  EXPECT_EQ(bm.bmWidth, 10);
  EXPECT_EQ(bm.bmHeight, 6);
  DeleteObject(big);
}

TEST(Bmp, WriterRoundTripsThroughLoadImage) {
  Canvas c(7, 4);
  for (int i = 0; i < 28; ++i) c.px[i] = (uint32_t)(i * 0x010305);
  SelectObject(c.dc, c.old);
  std::string path = TempDir() + "/w.bmp";
  ASSERT_TRUE(velmora::SaveBitmapBmp(c.bmp, path.c_str()));
  HBITMAP b = (HBITMAP)LoadImage(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION);
  ASSERT_NE(b, nullptr);
  DIBSECTION ds{};
  GetObject(b, sizeof ds, &ds);
  EXPECT_EQ(ds.dsBm.bmBitsPixel, 32);  // DIB sections keep their depth
  EXPECT_EQ(PlatformTest_BitmapDigest(b), PlatformTest_BitmapDigest(c.bmp));
  DeleteObject(b);
  SelectObject(c.dc, c.bmp);
}

TEST(Pictures, JpegPngGifDecodeToExpectedPixels) {
  // 16 x 16: left half red, right half blue.
  Canvas c(16, 16, 0x0000FF);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 8; ++x) c.px[y * 16 + x] = 0xFF0000;
  SelectObject(c.dc, c.old);
  std::string jpg = TempDir() + "/a.jpg", png = TempDir() + "/a.png";
  ASSERT_TRUE(velmora::SaveBitmapJpeg(c.bmp, jpg.c_str(), 95));
  ASSERT_TRUE(PlatformTest_SaveBitmapPng(c.bmp, png.c_str()));
  for (const std::string& path : {jpg, png}) {
    auto bytes = ReadAll(path);
    HBITMAP b = velmora::DecodePicture(bytes.data(), bytes.size());
    ASSERT_NE(b, nullptr) << path;
    uint32_t px[256];
    ASSERT_EQ(GetBitmapBits(b, sizeof px, px), (LONG)sizeof px);
    bool exact = path == png;
    for (int y = 0; y < 16; y += 5)
      for (int x : {1, 6, 9, 14}) {
        uint32_t want = x < 8 ? 0xFF0000 : 0x0000FF, got = px[y * 16 + x] & 0xFFFFFF;
        if (exact) {
          EXPECT_EQ(got, want);
        } else {
          for (int sh = 0; sh < 24; sh += 8) EXPECT_NEAR((int)((got >> sh) & 0xFF), (int)((want >> sh) & 0xFF), 24) << path;
        }
      }
    DeleteObject(b);
  }
  SelectObject(c.dc, c.bmp);
  // GIF, 3 x 1: red, transparent, green.
  std::string gif = TempDir() + "/a.gif";
  int err = 0;
  GifFileType* g = EGifOpenFileName(gif.c_str(), false, &err);
  ASSERT_NE(g, nullptr);
  GifColorType cols[4] = {{255, 0, 0}, {0, 0, 0}, {0, 255, 0}, {0, 0, 0}};
  ColorMapObject* cmap = GifMakeMapObject(4, cols);
  EGifSetGifVersion(g, true);
  EGifPutScreenDesc(g, 3, 1, 2, 0, cmap);
  GraphicsControlBlock gcb{0, false, 0, 1};
  GifByteType ext[4];
  EGifGCBToExtension(&gcb, ext);
  EGifPutExtension(g, GRAPHICS_EXT_FUNC_CODE, 4, ext);
  EGifPutImageDesc(g, 0, 0, 3, 1, false, nullptr);
  GifPixelType line[3] = {0, 1, 2};
  EGifPutLine(g, line, 3);
  EGifCloseFile(g, &err);
  GifFreeMapObject(cmap);
  // Rendered over grey, the transparent pixel shows the grey.
  Canvas dst(3, 1, 0x808080);
  std::u16string wpath(gif.begin(), gif.end());
  IPicture* pic = nullptr;
  ASSERT_EQ(OleLoadPicturePath((LPOLESTR)wpath.c_str(), nullptr, 0, 0, IID_IPicture, (void**)&pic), S_OK);
  OLE_XSIZE_HIMETRIC hw = 0;
  OLE_YSIZE_HIMETRIC hh = 0;
  pic->get_Width(&hw);
  pic->get_Height(&hh);
  EXPECT_EQ(hw, 79);  // 3 px at 96 dpi in 0.01 mm
  EXPECT_EQ(hh, 26);
  ASSERT_EQ(pic->Render(dst.dc, 0, 0, 3, 1, 0, hh, hw, -hh, nullptr), S_OK);
  EXPECT_EQ(dst.at(0, 0), 0xFF0000u);
  EXPECT_EQ(dst.at(1, 0), 0x808080u);
  EXPECT_EQ(dst.at(2, 0), 0x00FF00u);
  pic->Release();
  // A name beyond ASCII, given as UTF-16, is found on disk.
  const std::string dir = TempDir();
  ASSERT_EQ(std::rename(gif.c_str(), (dir + "/第1页 a.gif").c_str()), 0);
  std::u16string wnamed = std::u16string(dir.begin(), dir.end()) + u"/第1页 a.gif";
  pic = nullptr;
  ASSERT_EQ(OleLoadPicturePath((LPOLESTR)wnamed.c_str(), nullptr, 0, 0, IID_IPicture, (void**)&pic), S_OK);
  pic->Release();
}

TEST(Pictures, RenderDrawsUprightAndStretched) {
  Canvas src(2, 2);
  src.px[0] = 0x000001; src.px[1] = 0x000002; src.px[2] = 0x000003; src.px[3] = 0x000004;
  SelectObject(src.dc, src.old);
  std::string path = TempDir() + "/r.bmp";
  ASSERT_TRUE(velmora::SaveBitmapBmp(src.bmp, path.c_str()));
  SelectObject(src.dc, src.bmp);
  std::u16string wpath(path.begin(), path.end());
  IPicture* pic = nullptr;
  ASSERT_EQ(OleLoadPicturePath((LPOLESTR)wpath.c_str(), nullptr, 0, 0, IID_IPicture, (void**)&pic), S_OK);
  OLE_XSIZE_HIMETRIC w;
  OLE_YSIZE_HIMETRIC h;
  pic->get_Width(&w);
  pic->get_Height(&h);
  Canvas dst(4, 4);
  SetStretchBltMode(dst.dc, COLORONCOLOR);
  pic->Render(dst.dc, 0, 0, 4, 4, 0, h, w, -h, nullptr);
  EXPECT_EQ(dst.at(0, 0), 1u);
  EXPECT_EQ(dst.at(3, 0), 2u);
  EXPECT_EQ(dst.at(0, 3), 3u);
  EXPECT_EQ(dst.at(3, 3), 4u);
  pic->Release();
}

// An .ico/.cur file with one 4 x 2 image at 4 bits: colours 2 (red) and 3 (blue),
// with the AND mask making column 0 transparent.
std::vector<uint8_t> MakeIco(bool cursor) {
  std::vector<uint8_t> img;
  Put32(img, 40); Put32(img, 4); Put32(img, 4); Put16(img, 1); Put16(img, 4); Put32(img, 0); Put32(img, 0);
  Put32(img, 0); Put32(img, 0); Put32(img, 16); Put32(img, 0);
  for (int i = 0; i < 16; ++i) {
    COLORREF c = kColours[i % 4];
    img.push_back(GetBValue(c)); img.push_back(GetGValue(c)); img.push_back(GetRValue(c)); img.push_back(0);
  }
  for (int r = 0; r < 2; ++r) { img.push_back(0x03); img.push_back(0x23); img.push_back(0); img.push_back(0); }
  for (int r = 0; r < 2; ++r) { img.push_back(0x80); img.push_back(0); img.push_back(0); img.push_back(0); }
  std::vector<uint8_t> v;
  Put16(v, 0); Put16(v, cursor ? 2 : 1); Put16(v, 1);
  v.push_back(4); v.push_back(2); v.push_back(16); v.push_back(0);
  Put16(v, cursor ? 3 : 1); Put16(v, cursor ? 1 : 4);
  Put32(v, (uint32_t)img.size()); Put32(v, 22);
  v.insert(v.end(), img.begin(), img.end());
  return v;
}

TEST(Icons, IcoAndCurFilesLoadAndDrawThroughTheirMask) {
  std::string ico = TempDir() + "/a.ico", cur = TempDir() + "/a.cur";
  WriteFile(ico, MakeIco(false));
  WriteFile(cur, MakeIco(true));
  HICON icon = (HICON)LoadImage(nullptr, ico.c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE);
  ASSERT_NE(icon, nullptr);
  Canvas c(6, 4, 0x00FF00);
  ASSERT_TRUE(DrawIconEx(c.dc, 1, 1, icon, 0, 0, 0, nullptr, DI_NORMAL));
  EXPECT_EQ(c.at(1, 1), 0x00FF00u);  // transparent column
  EXPECT_EQ(c.at(2, 1), 0x0000FFu);  // colour 3
  EXPECT_EQ(c.at(3, 1), 0xFF0000u);  // colour 2
  EXPECT_EQ(c.at(5, 1), 0x00FF00u);  // outside
  ICONINFO ii{};
  ASSERT_TRUE(GetIconInfo(icon, &ii));
  EXPECT_TRUE(ii.fIcon);
  BITMAP bm{};
  GetObject(ii.hbmColor, sizeof bm, &bm);
  EXPECT_EQ(bm.bmWidth, 4);
  DeleteObject(ii.hbmColor);
  DeleteObject(ii.hbmMask);
  EXPECT_TRUE(DestroyIcon(icon));
  EXPECT_FALSE(DestroyIcon(icon));
  HCURSOR cursor = (HCURSOR)LoadImage(nullptr, cur.c_str(), IMAGE_CURSOR, 0, 0, LR_LOADFROMFILE);
  ASSERT_NE(cursor, nullptr);
  ASSERT_TRUE(GetIconInfo(cursor, &ii));
  EXPECT_FALSE(ii.fIcon);
  EXPECT_EQ(ii.xHotspot, 3u);
  EXPECT_EQ(ii.yHotspot, 1u);
  DeleteObject(ii.hbmColor);
  DeleteObject(ii.hbmMask);
  DestroyCursor(cursor);
}

// An icon with alpha blends over whatever is below it, the same at every
// draw (its premultiplied copy is made once and kept).
TEST(Icons, AnAlphaIconBlendsTheSameAtEveryDraw) {
  Canvas colour(2, 1, 0);
  colour.px[0] = 0x80FF0000;  // half-transparent red
  colour.px[1] = 0xFF00FF00;  // opaque green
  SelectObject(colour.dc, colour.old);
  HBITMAP mask = CreateBitmap(2, 1, 1, 1, nullptr);
  ICONINFO ii{TRUE, 0, 0, mask, colour.bmp};
  HICON icon = CreateIconIndirect(&ii);
  ASSERT_NE(icon, nullptr);
  DeleteObject(mask);
  struct Case {
    uint32_t below, want0;
  } cases[] = {{0x0000FF, 0x80007F}, {0xFFFFFF, 0xFF7F7F}, {0x0000FF, 0x80007F}};
  for (const Case& k : cases) {
    Canvas c(3, 1, k.below);
    ASSERT_TRUE(DrawIconEx(c.dc, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL));
    EXPECT_EQ(c.at(0, 0), k.want0) << std::hex << k.below;
    EXPECT_EQ(c.at(1, 0), 0x00FF00u) << std::hex << k.below;
    EXPECT_EQ(c.at(2, 0), k.below);
  }
  // Moved by the DC's origin and kept to its clip, at its size as stretched.
  for (int cx : {0, 4}) {
    Canvas c(6, 1, 0x0000FF);
    SetViewportOrgEx(c.dc, 1, 0, nullptr);
    ExcludeClipRect(c.dc, 1, 0, 2, 1);  // the icon's second column at its size
    ASSERT_TRUE(DrawIconEx(c.dc, 0, 0, icon, cx, cx ? 1 : 0, 0, nullptr, DI_NORMAL));
    EXPECT_EQ(c.at(0, 0), 0x0000FFu) << cx;
    EXPECT_EQ(c.at(1, 0), 0x80007Fu) << cx;
    EXPECT_EQ(c.at(2, 0), 0x0000FFu) << cx << " (clipped)";
    EXPECT_EQ(c.at(3, 0), cx ? 0x00FF00u : 0x0000FFu) << cx;
  }
  EXPECT_TRUE(DestroyIcon(icon));
}

TEST(Icons, CreateIconIndirectAndDrawStateBitmap) {
  // Monochrome icon: AND mask over XOR mask, 2 x 1 each.
  HBITMAP mask = CreateBitmap(2, 2, 1, 1, nullptr);
  HDC m = CreateCompatibleDC(nullptr);
  SelectObject(m, mask);
  SetPixel(m, 0, 0, RGB(255, 255, 255));  // AND 1: keep the target ...
  SetPixel(m, 1, 0, RGB(0, 0, 0));        // AND 0: clear it ...
  SetPixel(m, 0, 1, RGB(255, 255, 255));  // ... XOR 1: invert
  SetPixel(m, 1, 1, RGB(255, 255, 255));  // ... XOR 1: white
  DeleteDC(m);
  ICONINFO ii{TRUE, 0, 0, mask, nullptr};
  HICON icon = CreateIconIndirect(&ii);
  ASSERT_NE(icon, nullptr);
  DeleteObject(mask);  // the icon keeps its own copy
  Canvas c(2, 1, 0x123456);
  DrawIconEx(c.dc, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL);
  EXPECT_EQ(c.at(0, 0), 0x123456u ^ 0xFFFFFFu);
  EXPECT_EQ(c.at(1, 0), 0xFFFFFFu);
  DestroyIcon(icon);
  // DrawState with a bitmap: normal copies it, DSS_DISABLED embosses its dark pixels.
  Canvas src(3, 3, 0xFFFFFF);
  src.px[4] = 0;
  SelectObject(src.dc, src.old);
  Canvas dst(6, 6, 0x00FF00);
  DrawState(dst.dc, nullptr, nullptr, (LPARAM)src.bmp, 0, 1, 1, 0, 0, DST_BITMAP);
  EXPECT_EQ(dst.at(2, 2), 0u);
  EXPECT_EQ(dst.at(1, 1), 0xFFFFFFu);
  Canvas dis(6, 6, 0x00FF00);
  DrawState(dis.dc, nullptr, nullptr, (LPARAM)src.bmp, 0, 1, 1, 0, 0, DST_BITMAP | DSS_DISABLED);
  EXPECT_EQ(dis.at(2, 2), Px(GetSysColor(COLOR_BTNSHADOW)));
  EXPECT_EQ(dis.at(3, 3), Px(GetSysColor(COLOR_BTNHIGHLIGHT)));
  EXPECT_EQ(dis.at(1, 1), 0x00FF00u);
  SelectObject(src.dc, src.bmp);
}

TEST(Pictures, MalformedAndTruncatedFilesFailCleanly) {
  Canvas c(9, 7);
  for (int i = 0; i < 63; ++i) c.px[i] = (uint32_t)(i * 0x030507);
  SelectObject(c.dc, c.old);
  std::string jpg = TempDir() + "/t.jpg", png = TempDir() + "/t.png";
  velmora::SaveBitmapJpeg(c.bmp, jpg.c_str(), 80);
  PlatformTest_SaveBitmapPng(c.bmp, png.c_str());
  SelectObject(c.dc, c.bmp);
  std::vector<std::vector<uint8_t>> files = {MakeBmp(1, false), MakeBmp(4, true), MakeBmp(8, false),
                                             MakeBmp(16, true, true), MakeBmp(24, false), MakeBmp(32, true),
                                             ReadAll(jpg), ReadAll(png), MakeIco(false)};
  for (const auto& f : files) {
    ASSERT_GT(f.size(), 20u);
    for (size_t n = 0; n < f.size(); n += (n < 64 ? 1 : 7)) {
      HBITMAP b = velmora::DecodePicture(f.data(), n);
      if (b) DeleteObject(b);
    }
    // Corrupt header fields one byte at a time.
    for (size_t i = 0; i < std::min<size_t>(f.size(), 64); ++i) {
      std::vector<uint8_t> g = f;
      g[i] ^= 0xFF;
      HBITMAP b = velmora::DecodePicture(g.data(), g.size());
      if (b) DeleteObject(b);
    }
  }
  // A BMP whose pixel data is cut short is refused.
  auto bmp = MakeBmp(24, false);
  bmp.resize(bmp.size() - 3);
  EXPECT_EQ(velmora::DecodePicture(bmp.data(), bmp.size()), nullptr);
  std::string cut = TempDir() + "/cut.bmp";
  WriteFile(cut, bmp);
  EXPECT_EQ(LoadImage(nullptr, cut.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE), nullptr);
  // Not a picture, and a missing file.
  std::string junk = TempDir() + "/junk.jpg";
  WriteFile(junk, {'h', 'e', 'l', 'l', 'o'});
  std::u16string wj(junk.begin(), junk.end());
  IPicture* pic = nullptr;
  EXPECT_EQ(OleLoadPicturePath((LPOLESTR)wj.c_str(), nullptr, 0, 0, IID_IPicture, (void**)&pic), CTL_E_INVALIDPICTURE);
  EXPECT_EQ(pic, nullptr);
  std::u16string missing = u"/nonexistent/dir/x.bmp";
  EXPECT_EQ(OleLoadPicturePath((LPOLESTR)missing.c_str(), nullptr, 0, 0, IID_IPicture, (void**)&pic),
            CTL_E_FILENOTFOUND);
}

// A BMP header (with a 2-colour table for 8 bits) claiming w x h, then `pix`.
std::vector<uint8_t> BmpClaiming(int w, int h, int bpp, uint32_t comp, const std::vector<uint8_t>& pix) {
  int ncol = bpp <= 8 ? 2 : 0;
  uint32_t off = 14 + 40 + ncol * 4;
  std::vector<uint8_t> v;
  Put16(v, 0x4D42); Put32(v, off + (uint32_t)pix.size()); Put32(v, 0); Put32(v, off);
  Put32(v, 40); Put32(v, (uint32_t)w); Put32(v, (uint32_t)h); Put16(v, 1); Put16(v, (uint32_t)bpp); Put32(v, comp);
  Put32(v, (uint32_t)pix.size()); Put32(v, 0); Put32(v, 0); Put32(v, (uint32_t)ncol); Put32(v, 0);
  for (int i = 0; i < ncol * 4; ++i) v.push_back((uint8_t)(i * 60));
  v.insert(v.end(), pix.begin(), pix.end());
  return v;
}

// A progressive grey JPEG of w x h, its frame header then claiming claim x claim.
std::vector<uint8_t> ProgressiveJpeg(int w, int h, int claim) {
  jpeg_compress_struct ci;
  jpeg_error_mgr em;
  ci.err = jpeg_std_error(&em);
  jpeg_create_compress(&ci);
  unsigned char* mem = nullptr;
  unsigned long len = 0;
  jpeg_mem_dest(&ci, &mem, &len);
  ci.image_width = (JDIMENSION)w;
  ci.image_height = (JDIMENSION)h;
  ci.input_components = 1;
  ci.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&ci);
  jpeg_simple_progression(&ci);
  jpeg_start_compress(&ci, TRUE);
  std::vector<uint8_t> row((size_t)w);
  while (ci.next_scanline < ci.image_height) {
    for (int x = 0; x < w; ++x) row[(size_t)x] = (uint8_t)((x * 7 + (int)ci.next_scanline * 3) & 0xFF);
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&ci, &r, 1);
  }
  jpeg_finish_compress(&ci);
  std::vector<uint8_t> out(mem, mem + len);
  jpeg_destroy_compress(&ci);
  free(mem);
  for (size_t i = 2; claim && i + 8 < out.size(); ++i)
    if (out[i] == 0xFF && out[i + 1] == 0xC2) {  // progressive frame: height, then width
      out[i + 5] = (uint8_t)(claim >> 8); out[i + 6] = (uint8_t)claim;
      out[i + 7] = (uint8_t)(claim >> 8); out[i + 8] = (uint8_t)claim;
      break;
    }
  return out;
}

std::vector<uint8_t> CutShort(std::vector<uint8_t> v, size_t n) {
  v.resize(v.size() > n ? v.size() - n : 0);
  return v;
}

// A GIF written by giflib: a screen of sw x sh, then a frame of w x h for
// each entry of frames (every pixel colour 1).
std::vector<uint8_t> GifOf(int sw, int sh, const std::vector<std::pair<int, int>>& frames) {
  std::vector<uint8_t> out;
  int err = 0;
  GifFileType* g = EGifOpen(
      &out,
      [](GifFileType* f, const GifByteType* b, int n) {
        auto* v = static_cast<std::vector<uint8_t>*>(f->UserData);
        v->insert(v->end(), b, b + n);
        return n;
      },
      &err);
  if (!g) return out;
  GifColorType cols[2] = {{255, 0, 0}, {0, 255, 0}};
  ColorMapObject* cmap = GifMakeMapObject(2, cols);
  EGifPutScreenDesc(g, sw, sh, 1, 0, cmap);
  for (auto [w, h] : frames) {
    EGifPutImageDesc(g, 0, 0, w, h, false, nullptr);
    std::vector<GifPixelType> line((size_t)w, 1);
    for (int y = 0; y < h; ++y) EGifPutLine(g, line.data(), w);
  }
  EGifCloseFile(g, &err);
  GifFreeMapObject(cmap);
  return out;
}

// A file never makes the loaders allocate more than it could describe.
TEST(Pictures, SizeIsCappedByWhatTheFileCanDescribe) {
  std::vector<uint8_t> eolRows;
  for (int y = 0; y < 16; ++y) eolRows.insert(eolRows.end(), {16, 1, 0, 0});
  eolRows.insert(eolRows.end(), {0, 1});
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    bool loads;
  } cases[] = {
      {"24-bit BMP of 8192 x 8192 in 70 bytes", BmpClaiming(8192, 8192, 24, BI_RGB, std::vector<uint8_t>(16, 0)),
       false},
      {"RLE8 BMP of 8192 x 8000 ending at once", BmpClaiming(8192, 8000, 8, BI_RLE8, {0, 1}), false},
      {"RLE8 BMP of 16 x 16, a run a row", BmpClaiming(16, 16, 8, BI_RLE8, eolRows), true},
      {"RLE8 BMP of 600 x 2 ending at once", BmpClaiming(600, 2, 8, BI_RLE8, {0, 1}), true},
      {"progressive JPEG claiming 8192 x 8192", ProgressiveJpeg(8, 8, 8192), false},
      {"progressive JPEG of 64 x 48", ProgressiveJpeg(64, 48, 0), true},
      // Found by the picture fuzz target: its frame was allocated and read
      // (for minutes under AddressSanitizer) before any size was checked.
      {"GIF of 74 bytes whose frame names 37522 x 37522",
       {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x03, 0x00, 0x01, 0x02, 0x91, 0x00, 0x00, 0xff, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0xff, 0x3d, 0x00, 0x00, 0x00, 0x21, 0xf9, 0x04, 0x01, 0xfc,
        0xff, 0x01, 0x00, 0x2c, 0x92, 0x92, 0x92, 0x92, 0x92, 0x92, 0x92, 0x92, 0x92, 0x92, 0x92,
        0x92, 0x92, 0x92, 0x92, 0x92, 0x92, 0x92, 0x92, 0x92, 0x92, 0x92, 0x92, 0x92, 0x92, 0x92,
        0x92, 0x92, 0x00, 0x03, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x54, 0x00, 0x3b},
       false},
      // Only the first frame is shown, so only it is read: a later one cut
      // short does not matter.
      {"GIF of 3 x 1 whose second frame is cut short", CutShort(GifOf(3, 1, {{3, 1}, {3, 1}}), 6), true},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    HBITMAP b = velmora::DecodePicture(c.file.data(), c.file.size());
    EXPECT_EQ(b != nullptr, c.loads);
    if (b) DeleteObject(b);
  }
}

}  // namespace

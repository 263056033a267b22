// Test hooks of the GDI: a digest of a bitmap's pixels and PNG dumps of
// bitmaps and DCs.
#include <png.h>

#include <cstdio>
#include <cstring>

#include "gdi_internal.h"
#include "platform_test.h"

using namespace velgdi;

std::string PlatformTest_BitmapDigest(HBITMAP bmp) {
  std::lock_guard<velmora::RecursiveLock> g(GdiLock());
  BitmapObj* b = LookupBitmap(bmp);
  if (!b) return "";
  // FNV-1a over size, depth and the pixel values row by row (padding excluded).
  uint64_t h = 1469598103934665603ull;
  auto mix = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) {
      h ^= (v >> (i * 8)) & 0xFF;
      h *= 1099511628211ull;
    }
  };
  mix((uint32_t)b->s.width);
  mix((uint32_t)b->s.height);
  mix((uint32_t)b->s.bpp);
  std::vector<uint32_t> row(b->s.width);
  for (int y = 0; y < b->s.height; ++y) {
    LoadRow(b->s, 0, y, b->s.width, row.data());
    for (uint32_t v : row) mix(v);
  }
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", (unsigned long long)h);
  return buf;
}

static BOOL SaveSurfacePng(const Surface& s, const char* path) {
  if (!s.bits || s.width <= 0 || s.height <= 0 || !path) return FALSE;
  std::vector<uint32_t> px((size_t)s.width * s.height);
  std::vector<uint32_t> row(s.width);
  for (int y = 0; y < s.height; ++y) {
    LoadRow(s, 0, y, s.width, row.data());
    for (int x = 0; x < s.width; ++x) px[(size_t)y * s.width + x] = PixelToArgb(s, row[x]) | 0xFF000000u;
  }
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  img.width = (png_uint_32)s.width;
  img.height = (png_uint_32)s.height;
  img.format = PNG_FORMAT_BGRA;
  return png_image_write_to_file(&img, path, 0, px.data(), (png_int_32)(s.width * 4), nullptr) ? TRUE : FALSE;
}

BOOL PlatformTest_SaveBitmapPng(HBITMAP bmp, const char* path) {
  std::lock_guard<velmora::RecursiveLock> g(GdiLock());
  BitmapObj* b = LookupBitmap(bmp);
  return b ? SaveSurfacePng(b->s, path) : FALSE;
}

BOOL PlatformTest_SaveDcPng(HDC hdc, const char* path) {
  std::lock_guard<velmora::RecursiveLock> g(GdiLock());
  DcObj* dc = LookupDc(hdc);
  if (!dc) return FALSE;
  Surface* s = dc->target();
  dc->SettleOwed();
  return s ? SaveSurfacePng(*s, path) : FALSE;
}

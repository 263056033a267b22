// Picture files: BMP (1, 4, 8, 16, 24, 32 bits, RLE4/RLE8, bit fields, both
// row orders, OS/2 core headers), JPEG (libjpeg), PNG (libpng), GIF (giflib,
// first frame), ICO and CUR; LoadImage from files, IPicture with Render and
// OleLoadPicturePath; BMP and JPEG writers. Every read is bounds-checked: a
// short or malformed file yields NULL, never a read past its end.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "gdi_internal.h"

#include <gif_lib.h>
#include <png.h>
// INT32 comes from windef.h; keep jmorecfg.h from declaring its own.
#define XMD_H
#include <jpeglib.h>
#include "gdiimage.h"
#include "platform_internal.h"

namespace velgdi {
HBITMAP CopyBitmap(HBITMAP src);
}

using namespace velgdi;

namespace {

constexpr int64_t kMaxPixels = 64ll * 1024 * 1024;

uint16_t Rd16(const uint8_t* p) { return (uint16_t)(p[0] | (p[1] << 8)); }
uint32_t Rd32(const uint8_t* p) { return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24); }

std::string MapFile(const char* win) {
  return velmora::MapPath(win);
}

bool ReadFile(const std::string& path, std::vector<uint8_t>& out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  f.seekg(0, std::ios::end);
  std::streamoff n = f.tellg();
  if (n < 0 || n > (std::streamoff)512 * 1024 * 1024) return false;
  f.seekg(0);
  out.resize((size_t)n);
  if (n && !f.read((char*)out.data(), n)) return false;
  return true;
}

HBITMAP NewArgb(int w, int h, uint32_t** px) {
  void* bits = nullptr;
  HBITMAP b = NewBitmap(w, h, 32, true, true, nullptr, 0, &bits);
  *px = (uint32_t*)bits;
  return b;
}

int MaskShift(uint32_t m) {
  if (!m) return 0;
  int s = 0;
  while (!(m & 1)) { m >>= 1; ++s; }
  return s;
}
int MaskBits(uint32_t m) {
  m >>= MaskShift(m);
  int n = 0;
  while (m & 1) { m >>= 1; ++n; }
  return n;
}
uint32_t Expand(uint32_t v, uint32_t mask) {
  if (!mask) return 0;
  int bits = MaskBits(mask);
  v = (v & mask) >> MaskShift(mask);
  if (bits >= 8) return v >> (bits - 8);
  // Replicate the high bits into the low ones.
  uint32_t r = 0;
  int have = 0;
  while (have < 8) {
    r = (r << bits) | v;
    have += bits;
  }
  return r >> (have - 8);
}

// ---- BMP ---------------------------------------------------------------------------

// Decodes a BMP (with or without its file header) into a DIB section that
// keeps the file's depth and row order where we can represent it, else 32 bits.
HBITMAP DecodeBmp(const uint8_t* data, size_t size, bool file_header) {
  size_t base = 0;
  uint32_t off_bits = 0;
  if (file_header) {
    if (size < 14 || data[0] != 'B' || data[1] != 'M') return nullptr;
    off_bits = Rd32(data + 10);
    base = 14;
  }
  if (size < base + 12) return nullptr;
  const uint8_t* h = data + base;
  uint32_t hsize = Rd32(h);
  if (hsize < 12 || hsize > size - base) return nullptr;
  int32_t w, hh;
  int bpp;
  uint32_t comp = BI_RGB, clr_used = 0;
  bool core = hsize == 12;
  if (core) {
    w = Rd16(h + 4);
    hh = (int16_t)Rd16(h + 6);
    bpp = Rd16(h + 10);
  } else {
    if (hsize < 40) return nullptr;
    w = (int32_t)Rd32(h + 4);
    hh = (int32_t)Rd32(h + 8);
    bpp = Rd16(h + 14);
    comp = Rd32(h + 16);
    clr_used = Rd32(h + 32);
  }
  if (w <= 0 || hh == 0 || hh == INT32_MIN) return nullptr;
  bool top_down = hh < 0;
  int height = top_down ? -hh : hh;
  if ((int64_t)w * height > kMaxPixels) return nullptr;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return nullptr;
  uint32_t masks[4] = {0, 0, 0, 0};
  size_t after = base + hsize;
  if (comp == BI_BITFIELDS) {
    if (bpp != 16 && bpp != 32) return nullptr;
    if (hsize >= 52) {
      masks[0] = Rd32(h + 40); masks[1] = Rd32(h + 44); masks[2] = Rd32(h + 48);
      if (hsize >= 56) masks[3] = Rd32(h + 52);
    } else {
      if (size < after + 12) return nullptr;
      masks[0] = Rd32(data + after); masks[1] = Rd32(data + after + 4); masks[2] = Rd32(data + after + 8);
      after += 12;
    }
  } else if (comp == BI_RLE8) {
    if (bpp != 8 || top_down) return nullptr;
  } else if (comp == BI_RLE4) {
    if (bpp != 4 || top_down) return nullptr;
  } else if (comp != BI_RGB) {
    return nullptr;
  }
  if (comp == BI_RGB && bpp == 16) { masks[0] = 0x7C00; masks[1] = 0x03E0; masks[2] = 0x001F; }
  if (comp == BI_RGB && (bpp == 32 || bpp == 24)) { masks[0] = 0xFF0000; masks[1] = 0xFF00; masks[2] = 0xFF; }
  // Colour table.
  std::vector<RGBQUAD> pal;
  if (bpp <= 8) {
    uint32_t n = clr_used ? clr_used : (1u << bpp);
    if (n > (1u << bpp)) n = 1u << bpp;
    size_t entry = core ? 3 : 4;
    if (after + n * entry > size) return nullptr;
    pal.resize(n);
    for (uint32_t i = 0; i < n; ++i) {
      const uint8_t* e = data + after + i * entry;
      pal[i] = RGBQUAD{e[0], e[1], e[2], 0};
    }
    after += n * entry;
  }
  size_t pix = (file_header && off_bits) ? off_bits : after;
  if (pix > size) return nullptr;
  size_t row = (size_t)(((int64_t)w * bpp + 31) / 32) * 4;
  // Nothing is allocated for more than the file can describe: every row of
  // an uncompressed bitmap; for RLE, each 2-byte code covers at most one
  // row's rest or a 255 x 255 jump.
  if (comp == BI_RLE8 || comp == BI_RLE4) {
    int64_t codes = (int64_t)(size - pix) / 2 + 1;
    if ((int64_t)w * height > codes * std::max<int64_t>(w, 255 * 255)) return nullptr;
  } else if ((size - pix) / row < (size_t)height) {
    return nullptr;
  }
  // Representable directly: palettes, 24, 32 (standard masks), 16 (555 / 565).
  bool std32 = bpp == 32 && masks[0] == 0xFF0000 && masks[1] == 0xFF00 && masks[2] == 0xFF;
  bool std16 = bpp == 16 && masks[0] == 0x7C00 && masks[1] == 0x03E0 && masks[2] == 0x001F;
  bool m565 = bpp == 16 && masks[0] == 0xF800 && masks[1] == 0x07E0 && masks[2] == 0x001F;
  bool direct = bpp <= 8 || bpp == 24 || std32 || std16 || m565;
  void* bits = nullptr;
  HBITMAP bmp = NewBitmap(w, height, direct ? bpp : 32, true, top_down, pal.empty() ? nullptr : pal.data(),
                          (int)pal.size(), &bits);
  if (!bmp) return nullptr;
  BitmapObj* b = LookupBitmap(bmp);
  if (!pal.empty()) b->s.palette = pal;
  if (m565) {
    b->s.rgb565 = true;
    b->bih.biCompression = BI_BITFIELDS;
    b->bitfields[0] = 0xF800; b->bitfields[1] = 0x07E0; b->bitfields[2] = 0x001F;
  }
  uint8_t* out = (uint8_t*)bits;
  size_t orow = (size_t)std::abs(b->s.stride);
  if (comp == BI_RLE8 || comp == BI_RLE4) {
    // Bottom-up RLE: decode into storage rows (storage row 0 = bottom row).
    const uint8_t* p = data + pix;
    const uint8_t* end = data + size;
    int x = 0, y = 0;
    auto put = [&](int v) {
      if (x < w && y < height) {
        uint8_t* r = out + (size_t)y * orow;
        if (bpp == 8) r[x] = (uint8_t)v;
        else if (x & 1) r[x >> 1] = (uint8_t)((r[x >> 1] & 0xF0) | (v & 0x0F));
        else r[x >> 1] = (uint8_t)((r[x >> 1] & 0x0F) | ((v & 0x0F) << 4));
      }
      ++x;
    };
    bool done = false;
    while (!done && p + 2 <= end) {
      uint8_t n = p[0], v = p[1];
      p += 2;
      if (n) {
        for (int i = 0; i < n; ++i) put(bpp == 8 ? v : ((i & 1) ? (v & 0x0F) : (v >> 4)));
        continue;
      }
      switch (v) {
        case 0: x = 0; ++y; break;
        case 1: done = true; break;
        case 2:
          if (p + 2 > end) { done = true; break; }
          x += p[0];
          y += p[1];
          p += 2;
          break;
        default: {
          int count = v;
          size_t bytes = bpp == 8 ? count : (count + 1) / 2;
          size_t padded = (bytes + 1) & ~(size_t)1;
          if ((size_t)(end - p) < padded) { done = true; break; }
          for (int i = 0; i < count; ++i) put(bpp == 8 ? p[i] : ((i & 1) ? (p[i / 2] & 0x0F) : (p[i / 2] >> 4)));
          p += padded;
        }
      }
      if (y >= height) break;
    }
    return bmp;
  }
  const uint8_t* src = data + pix;
  if (direct) {
    for (int y = 0; y < height; ++y) std::memcpy(out + (size_t)y * orow, src + (size_t)y * row, row);
    return bmp;
  }
  // General bit fields into 32 bits (storage keeps the file's row order).
  for (int y = 0; y < height; ++y) {
    const uint8_t* s = src + (size_t)y * row;
    uint32_t* d = (uint32_t*)(out + (size_t)y * orow);
    for (int x = 0; x < w; ++x) {
      uint32_t v = bpp == 16 ? Rd16(s + x * 2) : Rd32(s + x * 4);
      uint32_t a = masks[3] ? Expand(v, masks[3]) : 0;
      d[x] = (a << 24) | (Expand(v, masks[0]) << 16) | (Expand(v, masks[1]) << 8) | Expand(v, masks[2]);
    }
  }
  return bmp;
}

// ---- JPEG ------------------------------------------------------------------------

struct JpegErr {
  jpeg_error_mgr mgr;
  jmp_buf jump;
};

void JpegFail(j_common_ptr c) { longjmp(((JpegErr*)c->err)->jump, 1); }
void JpegQuiet(j_common_ptr, int) {}

HBITMAP DecodeJpeg(const uint8_t* data, size_t size) {
  jpeg_decompress_struct cinfo;
  JpegErr err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = JpegFail;
  err.mgr.emit_message = JpegQuiet;
  HBITMAP volatile bmp = nullptr;
  std::vector<uint8_t> line;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    if (bmp) DeleteObject(bmp);
    return nullptr;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data, (unsigned long)size);
  if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) longjmp(err.jump, 1);
  // Colour pictures come straight into the 32-bit rows where libjpeg can
  // write them in that order (its SIMD colour conversion); the fourth byte
  // is cleared after, as the other paths leave it.
  bool direct = false;
  if (cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK) {
    cinfo.out_color_space = JCS_CMYK;
  } else {
#ifdef JCS_EXTENSIONS
    cinfo.out_color_space = JCS_EXT_BGRX;
    direct = true;
#else
    cinfo.out_color_space = JCS_RGB;
#endif
  }
  if ((int64_t)cinfo.image_width * cinfo.image_height > kMaxPixels || !cinfo.image_width || !cinfo.image_height)
    longjmp(err.jump, 1);
  // Every 8 x 8 block of the densest component costs at least one bit of
  // Huffman code (its DC value), so a file describes at most 512 pixels a
  // byte; arithmetic coding can pack tighter, up to 64 blocks a byte is
  // allowed. A progressive image is allocated whole before decoding, so the
  // cap comes first.
  const int64_t per_byte = cinfo.arith_code ? 64 * 64 : 8 * 64;
  if ((int64_t)cinfo.image_width * cinfo.image_height > (int64_t)size * per_byte) longjmp(err.jump, 1);
  jpeg_start_decompress(&cinfo);
  uint32_t* px = nullptr;
  bmp = NewArgb((int)cinfo.output_width, (int)cinfo.output_height, &px);
  if (!bmp) longjmp(err.jump, 1);
  line.resize((size_t)cinfo.output_width * cinfo.output_components);
  while (cinfo.output_scanline < cinfo.output_height) {
    int y = (int)cinfo.output_scanline;
    uint32_t* d = px + (size_t)y * cinfo.output_width;
    if (direct) {
      JSAMPROW rows[1] = {reinterpret_cast<JSAMPROW>(d)};
      if (jpeg_read_scanlines(&cinfo, rows, 1) != 1) longjmp(err.jump, 1);
      const size_t width = cinfo.output_width;  // a local: the loop is vectorised
      for (size_t x = 0; x < width; ++x) d[x] &= 0x00FFFFFFu;
      continue;
    }
    JSAMPROW rows[1] = {line.data()};
    if (jpeg_read_scanlines(&cinfo, rows, 1) != 1) longjmp(err.jump, 1);
    for (JDIMENSION x = 0; x < cinfo.output_width; ++x) {
      const uint8_t* s = &line[(size_t)x * cinfo.output_components];
      if (cinfo.out_color_space == JCS_CMYK) {
        // Adobe writes inverted CMYK.
        uint32_t k = s[3];
        d[x] = ((s[0] * k / 255) << 16) | ((s[1] * k / 255) << 8) | (s[2] * k / 255);
      } else {
        d[x] = ((uint32_t)s[0] << 16) | ((uint32_t)s[1] << 8) | s[2];
      }
    }
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return bmp;
}

// ---- PNG -----------------------------------------------------------------------------

HBITMAP DecodePng(const uint8_t* data, size_t size) {
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&img, data, size)) return nullptr;
  if ((int64_t)img.width * img.height > kMaxPixels || !img.width || !img.height) {
    png_image_free(&img);
    return nullptr;
  }
  img.format = PNG_FORMAT_BGRA;
  uint32_t* px = nullptr;
  HBITMAP bmp = NewArgb((int)img.width, (int)img.height, &px);
  if (!bmp) {
    png_image_free(&img);
    return nullptr;
  }
  if (!png_image_finish_read(&img, nullptr, px, (png_int_32)(img.width * 4), nullptr)) {
    png_image_free(&img);
    DeleteObject(bmp);
    return nullptr;
  }
  return bmp;
}

// ---- GIF -------------------------------------------------------------------------------

struct GifMem {
  const uint8_t* p;
  size_t n, pos;
};

int GifRead(GifFileType* g, GifByteType* buf, int len) {
  GifMem* m = (GifMem*)g->UserData;
  size_t take = std::min((size_t)len, m->n - m->pos);
  std::memcpy(buf, m->p + m->pos, take);
  m->pos += take;
  return (int)take;
}

// The first frame alone is shown. Its records are read one by one, so that
// its size is checked before its pixels are: a few bytes may name a frame
// of 65535 x 65535, and giflib's whole-file read would allocate and decode
// that and every later frame first.
bool ReadGifFirstFrame(GifFileType* g, std::vector<GifByteType>* raster, int* transparent) {
  static const int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
  GifRecordType rec;
  while (DGifGetRecordType(g, &rec) == GIF_OK) {
    if (rec == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(g, &code, &ext) != GIF_OK) return false;
      for (bool first = true; ext; first = false) {
        GraphicsControlBlock gcb;
        if (first && code == GRAPHICS_EXT_FUNC_CODE && ext[0] >= 4 &&
            DGifExtensionToGCB(ext[0], ext + 1, &gcb) == GIF_OK)
          *transparent = gcb.TransparentColor;
        if (DGifGetExtensionNext(g, &ext) != GIF_OK) return false;
      }
    } else if (rec == IMAGE_DESC_RECORD_TYPE) {
      if (DGifGetImageDesc(g) != GIF_OK) return false;
      const GifImageDesc& d = g->Image;
      if (d.Width <= 0 || d.Height <= 0 || (int64_t)d.Width * d.Height > kMaxPixels) return false;
      raster->resize((size_t)d.Width * d.Height);
      for (int pass = 0; pass < (d.Interlace ? 4 : 1); ++pass)
        for (int y = d.Interlace ? kStart[pass] : 0; y < d.Height; y += d.Interlace ? kStep[pass] : 1)
          if (DGifGetLine(g, raster->data() + (size_t)y * d.Width, d.Width) != GIF_OK) return false;
      return true;
    } else {
      return false;  // the end, before any frame
    }
  }
  return false;
}

HBITMAP DecodeGif(const uint8_t* data, size_t size) {
  GifMem mem{data, size, 0};
  int err = 0;
  GifFileType* g = DGifOpen(&mem, GifRead, &err);
  if (!g) return nullptr;
  HBITMAP bmp = nullptr;
  std::vector<GifByteType> raster;
  int transparent = -1;
  if (g->SWidth > 0 && g->SHeight > 0 && (int64_t)g->SWidth * g->SHeight <= kMaxPixels &&
      ReadGifFirstFrame(g, &raster, &transparent)) {
    const GifImageDesc& d = g->Image;
    ColorMapObject* cmap = d.ColorMap ? d.ColorMap : g->SColorMap;
    uint32_t* px = nullptr;
    if (cmap) bmp = NewArgb(g->SWidth, g->SHeight, &px);
    if (bmp) {
      // Canvas starts transparent; the first frame is drawn at its offset.
      int fw = d.Width, fh = d.Height;
      for (int y = 0; y < fh; ++y) {
        int cy = d.Top + y;
        if (cy < 0 || cy >= g->SHeight) continue;
        for (int x = 0; x < fw; ++x) {
          int cx = d.Left + x;
          if (cx < 0 || cx >= g->SWidth) continue;
          int idx = raster[(size_t)y * fw + x];
          if (idx == transparent || idx >= cmap->ColorCount) continue;
          const GifColorType& c = cmap->Colors[idx];
          px[(size_t)cy * g->SWidth + cx] = 0xFF000000u | ((uint32_t)c.Red << 16) | ((uint32_t)c.Green << 8) | c.Blue;
        }
      }
    }
  }
  DGifCloseFile(g, &err);
  return bmp;
}

// ---- ICO / CUR ---------------------------------------------------------------------------

struct IconImage {
  HBITMAP color = nullptr;  // 32-bit, alpha when the file had it
  HBITMAP mask = nullptr;   // monochrome
  int w = 0, h = 0;
  POINT hot{0, 0};
};

bool DecodeIconEntry(const uint8_t* p, size_t n, IconImage& out) {
  if (n >= 8 && std::memcmp(p, "\x89PNG", 4) == 0) {
    HBITMAP c = DecodePng(p, n);
    if (!c) return false;
    BitmapObj* b = LookupBitmap(c);
    out.color = c;
    out.w = b->s.width;
    out.h = b->s.height;
    out.mask = NewBitmap(out.w, out.h, 1, false, true, nullptr, 0, nullptr);
    BitmapObj* m = LookupBitmap(out.mask);
    for (int y = 0; y < out.h; ++y)
      for (int x = 0; x < out.w; ++x) SetPx(m->s, x, y, (GetPx(b->s, x, y) >> 24) ? 0 : 1);
    return true;
  }
  if (n < 40) return false;
  uint32_t hs = Rd32(p);
  if (hs < 40 || hs > n) return false;
  int32_t w = (int32_t)Rd32(p + 4), h2 = (int32_t)Rd32(p + 8);
  if (w <= 0 || w > 1024 || h2 <= 0 || h2 > 2048) return false;
  int h = h2 / 2;
  if (h <= 0) return false;
  // Colour part: a DIB of height h (rewrite the header copy).
  std::vector<uint8_t> hdr(p, p + n);
  uint32_t hh = (uint32_t)h;
  std::memcpy(&hdr[8], &hh, 4);
  HBITMAP xorb = DecodeBmp(hdr.data(), hdr.size(), false);
  if (!xorb) return false;
  BitmapObj* xb = LookupBitmap(xorb);
  int bpp = xb->s.bpp;
  int ncolors = bpp <= 8 ? (int)xb->s.palette.size() : 0;
  size_t xor_row = (size_t)(((int64_t)w * Rd16(p + 14) + 31) / 32) * 4;
  size_t and_off = hs + (size_t)ncolors * 4 + xor_row * h;
  size_t and_row = (size_t)((w + 31) / 32) * 4;
  out.w = w;
  out.h = h;
  uint32_t* px = nullptr;
  out.color = NewArgb(w, h, &px);
  out.mask = NewBitmap(w, h, 1, false, true, nullptr, 0, nullptr);
  if (!out.color || !out.mask) {
    DeleteObject(xorb);
    return false;
  }
  BitmapObj* m = LookupBitmap(out.mask);
  bool has_and = and_off + and_row * h <= n;
  bool alpha = false;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t v = PixelToArgb(xb->s, GetPx(xb->s, x, y));
      if (bpp != 32) v &= 0xFFFFFF;
      if (v >> 24) alpha = true;
      px[(size_t)y * w + x] = v;
      int bit = 0;
      if (has_and) {
        const uint8_t* r = p + and_off + (size_t)(h - 1 - y) * and_row;  // bottom-up
        bit = (r[x >> 3] >> (7 - (x & 7))) & 1;
      }
      SetPx(m->s, x, y, (uint32_t)bit);
    }
  if (!alpha && bpp == 32) {
    // No alpha in a 32-bit image: the mask decides.
  }
  DeleteObject(xorb);
  return true;
}

// Picks the entry nearest the wanted size (0 = the first), then the deepest.
bool DecodeIco(const uint8_t* data, size_t size, int want_w, int want_h, IconImage& out, bool* is_cursor) {
  if (size < 6 || Rd16(data) != 0) return false;
  int type = Rd16(data + 2);
  int count = Rd16(data + 4);
  if ((type != 1 && type != 2) || count <= 0 || size < 6 + (size_t)count * 16) return false;
  if (is_cursor) *is_cursor = type == 2;
  int best = -1;
  long best_score = 0;
  for (int i = 0; i < count; ++i) {
    const uint8_t* e = data + 6 + i * 16;
    int w = e[0] ? e[0] : 256, h = e[1] ? e[1] : 256;
    int bits = type == 1 ? Rd16(e + 6) : 0;
    long score;
    if (want_w <= 0 || want_h <= 0) score = i == 0 ? 0 : 1000000 + i;
    else score = (long)std::abs(w - want_w) * 1000 + std::abs(h - want_h) * 1000 - bits;
    if (best < 0 || score < best_score) {
      best = i;
      best_score = score;
    }
  }
  const uint8_t* e = data + 6 + best * 16;
  uint32_t bytes = Rd32(e + 8), off = Rd32(e + 12);
  if (off > size || bytes > size - off) return false;
  if (!DecodeIconEntry(data + off, bytes, out)) return false;
  if (type == 2) out.hot = POINT{(LONG)Rd16(e + 4), (LONG)Rd16(e + 6)};
  return true;
}

HICON IconFromImage(IconImage& im, bool icon) {
  // A 32-bit colour bitmap without alpha is drawn through its mask.
  ICONINFO ii{icon, (DWORD)im.hot.x, (DWORD)im.hot.y, im.mask, im.color};
  HICON h = CreateIconIndirect(&ii);
  DeleteObject(im.mask);
  DeleteObject(im.color);
  im.mask = im.color = nullptr;
  return h;
}

bool MetafileSize(const uint8_t* d, size_t n, SHORT* type, LONG* w, LONG* h);

// A metafile (enhanced, or Windows with the placeable header) drawn on
// white at 96 dots per inch, at most 4096 pixels a side.
HBITMAP DecodeMetafile(const uint8_t* d, size_t n) {
  SHORT type;
  LONG w, h;
  if (!MetafileSize(d, n, &type, &w, &h)) return nullptr;
  int pw = (int)std::clamp<int64_t>(((int64_t)w * 96 + 1270) / 2540, 1, 4096);
  int ph = (int)std::clamp<int64_t>(((int64_t)h * 96 + 1270) / 2540, 1, 4096);
  uint32_t* px = nullptr;
  HBITMAP out = NewArgb(pw, ph, &px);
  if (!out) return nullptr;
  for (int64_t i = 0; i < (int64_t)pw * ph; ++i) px[i] = 0xFFFFFF;
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, out);
  RECT rc = {0, 0, pw, ph};
  bool ok = velmora::PlayMetafileBits(dc, d, n, rc);
  SelectObject(dc, old);
  DeleteDC(dc);
  if (!ok) {
    DeleteObject(out);
    return nullptr;
  }
  for (int64_t i = 0; i < (int64_t)pw * ph; ++i) px[i] &= 0xFFFFFF;
  return out;
}

HBITMAP DecodeAny(const uint8_t* d, size_t n) {
  if (n >= 88 && Rd32(d) == 1 && Rd32(d + 40) == 0x464D4520u) return DecodeMetafile(d, n);
  if (n >= 4 && Rd32(d) == 0x9AC6CDD7u) return DecodeMetafile(d, n);
  if (n >= 2 && d[0] == 'B' && d[1] == 'M') {
    HBITMAP b = DecodeBmp(d, n, true);
    if (!b) return nullptr;
    // Normalise to a top-down 32-bit DIB.
    BitmapObj* bo = LookupBitmap(b);
    uint32_t* px = nullptr;
    HBITMAP out = NewArgb(bo->s.width, bo->s.height, &px);
    if (out) ConvertRect(bo->s, 0, 0, LookupBitmap(out)->s, 0, 0, bo->s.width, bo->s.height);
    if (out && bo->s.bpp != 32)
      for (int64_t i = 0; i < (int64_t)bo->s.width * bo->s.height; ++i) px[i] &= 0xFFFFFF;
    DeleteObject(b);
    return out;
  }
  if (n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) return DecodeJpeg(d, n);
  if (n >= 8 && std::memcmp(d, "\x89PNG\r\n\x1a\n", 8) == 0) return DecodePng(d, n);
  if (n >= 6 && (std::memcmp(d, "GIF87a", 6) == 0 || std::memcmp(d, "GIF89a", 6) == 0)) return DecodeGif(d, n);
  IconImage im;
  if (DecodeIco(d, n, 0, 0, im, nullptr)) {
    // Icon pixels with their mask folded into alpha.
    BitmapObj* c = LookupBitmap(im.color);
    BitmapObj* m = LookupBitmap(im.mask);
    bool alpha = false;
    for (int y = 0; y < c->s.height && !alpha; ++y)
      for (int x = 0; x < c->s.width; ++x)
        if (GetPx(c->s, x, y) >> 24) { alpha = true; break; }
    if (!alpha)
      for (int y = 0; y < c->s.height; ++y)
        for (int x = 0; x < c->s.width; ++x) {
          uint32_t v = GetPx(c->s, x, y) & 0xFFFFFF;
          SetPx(c->s, x, y, GetPx(m->s, x, y) ? v : (v | 0xFF000000u));
        }
    HBITMAP out = im.color;
    DeleteObject(im.mask);
    return out;
  }
  return nullptr;
}

// ---- IPicture --------------------------------------------------------------------------

LONG PxToHimetric(int px) { return (LONG)(((int64_t)px * 2540 + 48) / 96); }

// What every picture shares: reference counting, the interface query and
// the members no picture here supports.
class PictureBase : public IPicture {
 public:
  virtual ~PictureBase() = default;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IPicture) {
      *ppv = static_cast<IPicture*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG r = --refs_;
    if (!r) delete this;
    return r;
  }
  HRESULT STDMETHODCALLTYPE get_hPal(OLE_HANDLE* h) override {
    if (!h) return E_POINTER;
    *h = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE set_hPal(OLE_HANDLE) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_CurDC(HDC* h) override {
    if (!h) return E_POINTER;
    *h = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SelectPicture(HDC, HDC*, OLE_HANDLE*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_KeepOriginalFormat(BOOL* k) override {
    if (!k) return E_POINTER;
    *k = FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_KeepOriginalFormat(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE PictureChanged() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SaveAsFile(IStream*, BOOL, LONG*) override { return E_NOTIMPL; }
 private:
  ULONG refs_ = 1;
};

class Picture : public PictureBase {
 public:
  // `bmp` is a top-down 32-bit DIB section (from DecodeAny).
  explicit Picture(HBITMAP bmp) : bmp_(bmp) {
    BitmapObj* b = LookupBitmap(bmp);
    w_ = b->s.width;
    h_ = b->s.height;
    // Pictures with transparent pixels (alpha 0 where others have alpha) draw through a mask.
    bool any_alpha = false, any_clear = false;
    for (int y = 0; y < h_; ++y) {
      const uint32_t* row = (const uint32_t*)b->s.row(y);
      for (int x = 0; x < w_; ++x) {
        if (row[x] >> 24) any_alpha = true;
        else any_clear = true;
      }
    }
    if (any_alpha && any_clear) {
      mask_ = NewBitmap(w_, h_, 1, false, true, nullptr, 0, nullptr);
      BitmapObj* m = LookupBitmap(mask_);
      std::vector<uint32_t> bits(w_);
      for (int y = 0; y < h_; ++y) {
        uint32_t* row = (uint32_t*)b->s.row(y);
        for (int x = 0; x < w_; ++x) {
          bool clear = (row[x] >> 24) == 0;
          bits[x] = clear ? 1 : 0;
          if (clear) row[x] = 0;
        }
        StoreRow(m->s, 0, y, w_, bits.data());
      }
    }
  }
  virtual ~Picture() {
    DeleteObject(bmp_);
    if (mask_) DeleteObject(mask_);
  }
  HRESULT STDMETHODCALLTYPE get_Handle(OLE_HANDLE* h) override {
    if (!h) return E_POINTER;
    *h = (OLE_HANDLE)(uintptr_t)bmp_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Type(SHORT* t) override {
    if (!t) return E_POINTER;
    *t = PICTYPE_BITMAP;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Width(OLE_XSIZE_HIMETRIC* w) override {
    if (!w) return E_POINTER;
    *w = PxToHimetric(w_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Height(OLE_YSIZE_HIMETRIC* h) override {
    if (!h) return E_POINTER;
    *h = PxToHimetric(h_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Render(HDC hdc, LONG x, LONG y, LONG cx, LONG cy, OLE_XPOS_HIMETRIC xs,
                                   OLE_YPOS_HIMETRIC ys, OLE_XSIZE_HIMETRIC cxs, OLE_YSIZE_HIMETRIC cys,
                                   LPCRECT) override {
    if (!hdc || !LookupDc(hdc)) return E_INVALIDARG;
    if (cx == 0 || cy == 0 || cxs == 0 || cys == 0) return E_INVALIDARG;
    LONG hmw = PxToHimetric(w_), hmh = PxToHimetric(h_);
    // HIMETRIC y grows upwards from the bottom edge.
    auto scale = [](LONG v, int px, LONG hm) {
      int64_t a = (v < 0 ? -(int64_t)v : v) * px;
      int r = (int)((a + hm / 2) / hm);
      return v < 0 ? -r : r;
    };
    auto px_x = [&](LONG v) { return scale(v, w_, hmw); };
    auto px_y = [&](LONG v) { return scale(v, h_, hmh); };
    int sx = px_x(xs), sw = px_x(cxs);
    int sy = h_ - px_y(ys), sh = -px_y(cys);
    HDC mdc = CreateCompatibleDC(hdc);
    COLORREF ot = SetTextColor(hdc, RGB(0, 0, 0)), ob = SetBkColor(hdc, RGB(255, 255, 255));
    if (mask_) {
      HGDIOBJ old = SelectObject(mdc, mask_);
      StretchBlt(hdc, x, y, cx, cy, mdc, sx, sy, sw, sh, SRCAND);
      SelectObject(mdc, bmp_);
      StretchBlt(hdc, x, y, cx, cy, mdc, sx, sy, sw, sh, SRCPAINT);
      SelectObject(mdc, old);
    } else {
      HGDIOBJ old = SelectObject(mdc, bmp_);
      StretchBlt(hdc, x, y, cx, cy, mdc, sx, sy, sw, sh, SRCCOPY);
      SelectObject(mdc, old);
    }
    SetTextColor(hdc, ot);
    SetBkColor(hdc, ob);
    DeleteDC(mdc);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Attributes(DWORD* a) override {
    if (!a) return E_POINTER;
    *a = mask_ ? 1 /* PICTURE_TRANSPARENT */ : 0;
    return S_OK;
  }

 private:
  HBITMAP bmp_ = nullptr;
  HBITMAP mask_ = nullptr;
  int w_ = 0, h_ = 0;
};

// A metafile picture: an enhanced metafile, or a Windows metafile with the
// placeable header that gives its size, drawn when rendered; no handle is
// given out.
class MetaPicture : public PictureBase {
 public:
  MetaPicture(SHORT type, LONG w, LONG h, const uint8_t* d, size_t n)
      : type_(type), w_(w), h_(h), bytes_(d, d + n) {}
  virtual ~MetaPicture() = default;
  HRESULT STDMETHODCALLTYPE get_Handle(OLE_HANDLE* h) override {
    if (!h) return E_POINTER;
    *h = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Type(SHORT* t) override {
    if (!t) return E_POINTER;
    *t = type_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Width(OLE_XSIZE_HIMETRIC* w) override {
    if (!w) return E_POINTER;
    *w = w_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Height(OLE_YSIZE_HIMETRIC* h) override {
    if (!h) return E_POINTER;
    *h = h_;
    return S_OK;
  }
  // The records are played into the rectangle.
  HRESULT STDMETHODCALLTYPE Render(HDC dc, LONG x, LONG y, LONG cx, LONG cy, OLE_XPOS_HIMETRIC, OLE_YPOS_HIMETRIC,
                                   OLE_XSIZE_HIMETRIC, OLE_YSIZE_HIMETRIC, LPCRECT) override {
    RECT rc = {std::min(x, x + cx), std::min(y, y + cy), std::max(x, x + cx), std::max(y, y + cy)};
    return velmora::PlayMetafileBits(dc, bytes_.data(), bytes_.size(), rc) ? S_OK : E_FAIL;
  }
  HRESULT STDMETHODCALLTYPE get_Attributes(DWORD* a) override {
    if (!a) return E_POINTER;
    *a = 0;
    return S_OK;
  }

 private:
  SHORT type_;
  LONG w_, h_;
  std::vector<uint8_t> bytes_;
};

// The size of an enhanced metafile (its frame rectangle, already HIMETRIC)
// or of a placeable Windows metafile (its bounds over its units per inch).
// false when the bytes are neither; a Windows metafile without the
// placeable header has no size of its own and is refused.
bool MetafileSize(const uint8_t* d, size_t n, SHORT* type, LONG* w, LONG* h) {
  if (n >= 88 && Rd32(d) == 1 && Rd32(d + 40) == 0x464D4520u) {  // EMR_HEADER, " EMF"
    uint32_t declared = Rd32(d + 4);
    if (declared < 88 || declared > n) return false;
    int32_t l = (int32_t)Rd32(d + 24), t = (int32_t)Rd32(d + 28), r = (int32_t)Rd32(d + 32),
            b = (int32_t)Rd32(d + 36);
    int64_t fw = (int64_t)r - l, fh = (int64_t)b - t;
    if (fw <= 0 || fh <= 0 || fw > INT32_MAX || fh > INT32_MAX) return false;
    *type = PICTYPE_ENHMETAFILE;
    *w = (LONG)fw;
    *h = (LONG)fh;
    return true;
  }
  if (n >= 22 + 18 && Rd32(d) == 0x9AC6CDD7u) {
    uint16_t sum = 0;
    for (int i = 0; i < 10; ++i) sum ^= Rd16(d + 2 * i);
    int16_t l = (int16_t)Rd16(d + 6), t = (int16_t)Rd16(d + 8), r = (int16_t)Rd16(d + 10), b = (int16_t)Rd16(d + 12);
    uint16_t inch = Rd16(d + 14);
    uint16_t mt = Rd16(d + 22);
    if (sum != Rd16(d + 20) || inch == 0 || (mt != 1 && mt != 2)) return false;
    int64_t pw = std::abs((int)r - (int)l), ph = std::abs((int)b - (int)t);
    if (pw == 0 || ph == 0) return false;
    *type = PICTYPE_METAFILE;
    *w = (LONG)(pw * 2540 / inch);
    *h = (LONG)(ph * 2540 / inch);
    return true;
  }
  return false;
}

std::string Utf16ToUtf8(const char16_t* s) {
  std::string out;
  for (size_t i = 0; s[i]; ++i) {
    uint32_t c = s[i];
    if (c >= 0xD800 && c < 0xDC00 && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    }
    if (c < 0x80) out += (char)c;
    else if (c < 0x800) { out += (char)(0xC0 | (c >> 6)); out += (char)(0x80 | (c & 0x3F)); }
    else if (c < 0x10000) {
      out += (char)(0xE0 | (c >> 12)); out += (char)(0x80 | ((c >> 6) & 0x3F)); out += (char)(0x80 | (c & 0x3F));
    } else {
      out += (char)(0xF0 | (c >> 18)); out += (char)(0x80 | ((c >> 12) & 0x3F));
      out += (char)(0x80 | ((c >> 6) & 0x3F)); out += (char)(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace

// ---- public entry points -------------------------------------------------------------------

namespace velmora {

HBITMAP DecodePicture(const void* data, size_t size) {
  if (!data || !size) return nullptr;
  std::lock_guard<velmora::RecursiveLock> g(GdiLock());
  return DecodeAny((const uint8_t*)data, size);
}

HRESULT LoadPictureFromMemory(const void* data, size_t size, IPicture** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  SHORT type;
  LONG w, h;
  if (data && MetafileSize((const uint8_t*)data, size, &type, &w, &h)) {
    *out = new MetaPicture(type, w, h, (const uint8_t*)data, size);
    return S_OK;
  }
  HBITMAP b = DecodePicture(data, size);
  if (!b) return CTL_E_INVALIDPICTURE;
  std::lock_guard<velmora::RecursiveLock> g(GdiLock());
  *out = new Picture(b);
  return S_OK;
}

bool SaveBitmapBmp(HBITMAP h, const char* path) {
  std::lock_guard<velmora::RecursiveLock> g(GdiLock());
  BitmapObj* b = LookupBitmap(h);
  if (!b || !path) return false;
  int bpp = b->dib ? b->s.bpp : (b->s.bpp == 1 ? 1 : 24);
  int w = b->s.width, hgt = b->s.height;
  size_t row = (size_t)(((int64_t)w * bpp + 31) / 32) * 4;
  int ncolors = bpp <= 8 ? (1 << bpp) : 0;
  BITMAPINFOHEADER ih{};
  ih.biSize = sizeof ih;
  ih.biWidth = w;
  ih.biHeight = hgt;
  ih.biPlanes = 1;
  ih.biBitCount = (WORD)bpp;
  ih.biCompression = (bpp == 16 && b->s.rgb565) ? BI_BITFIELDS : BI_RGB;
  ih.biSizeImage = (DWORD)(row * hgt);
  ih.biXPelsPerMeter = ih.biYPelsPerMeter = 3780;
  ih.biClrUsed = (DWORD)ncolors;
  size_t extra = ih.biCompression == BI_BITFIELDS ? 12 : (size_t)ncolors * 4;
  BITMAPFILEHEADER fh{};
  fh.bfType = 0x4D42;
  fh.bfOffBits = (DWORD)(sizeof fh + sizeof ih + extra);
  fh.bfSize = (DWORD)(fh.bfOffBits + row * hgt);
  FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  bool ok = std::fwrite(&fh, sizeof fh, 1, f) == 1 && std::fwrite(&ih, sizeof ih, 1, f) == 1;
  if (ih.biCompression == BI_BITFIELDS) {
    DWORD m[3] = {0xF800, 0x07E0, 0x001F};
    ok = ok && std::fwrite(m, sizeof m, 1, f) == 1;
  } else if (ncolors) {
    std::vector<RGBQUAD> pal = b->s.palette;
    pal.resize(ncolors);
    ok = ok && std::fwrite(pal.data(), 4, ncolors, f) == (size_t)ncolors;
  }
  Surface out;
  out.bpp = bpp;
  out.width = w;
  out.height = 1;
  out.rgb565 = b->s.rgb565;
  out.palette = b->s.palette;
  std::vector<uint8_t> buf(row);
  for (int y = hgt - 1; y >= 0 && ok; --y) {
    std::fill(buf.begin(), buf.end(), 0);
    if (bpp == b->s.bpp) {
      std::memcpy(buf.data(), b->s.row(y), std::min(row, (size_t)std::abs(b->s.stride)));
    } else {
      out.bits = buf.data();
      out.stride = (ptrdiff_t)row;
      ConvertRect(b->s, 0, y, out, 0, 0, w, 1);
    }
    ok = std::fwrite(buf.data(), 1, row, f) == row;
  }
  ok = (std::fclose(f) == 0) && ok;
  return ok;
}

bool SaveBitmapJpeg(HBITMAP h, const char* path, int quality) {
  std::lock_guard<velmora::RecursiveLock> g(GdiLock());
  BitmapObj* b = LookupBitmap(h);
  if (!b || !path) return false;
  FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  jpeg_compress_struct cinfo;
  JpegErr err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = JpegFail;
  std::vector<uint8_t> line((size_t)b->s.width * 3);
  std::vector<uint32_t> px(b->s.width);
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    std::fclose(f);
    return false;
  }
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, f);
  cinfo.image_width = (JDIMENSION)b->s.width;
  cinfo.image_height = (JDIMENSION)b->s.height;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, std::min(100, std::max(1, quality)), TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  for (int y = 0; y < b->s.height; ++y) {
    LoadRow(b->s, 0, y, b->s.width, px.data());
    for (int x = 0; x < b->s.width; ++x) {
      uint32_t v = PixelToArgb(b->s, px[x]);
      line[x * 3] = (v >> 16) & 0xFF;
      line[x * 3 + 1] = (v >> 8) & 0xFF;
      line[x * 3 + 2] = v & 0xFF;
    }
    JSAMPROW rows[1] = {line.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return std::fclose(f) == 0;
}

}  // namespace velmora

HRESULT WINAPI OleLoadPicturePath(LPOLESTR path, LPUNKNOWN caller, DWORD, OLE_COLOR, REFIID riid, LPVOID* out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!path || caller) return E_INVALIDARG;
  std::string p = Utf16ToUtf8(path);
  // "file://" URLs name local files too.
  if (p.rfind("file://", 0) == 0) p = p.substr(7);
  std::vector<uint8_t> data;
  // The path rules take code-page text.
  if (!ReadFile(MapFile(velmora::Utf8ToAcp(p).c_str()), data)) return CTL_E_FILENOTFOUND;
  IPicture* pic = nullptr;
  HRESULT hr = velmora::LoadPictureFromMemory(data.data(), data.size(), &pic);
  if (FAILED(hr)) return hr;
  hr = pic->QueryInterface(riid, out);
  pic->Release();
  return hr;
}

namespace velgdi {
static ImageResourceFn g_image_resource = nullptr;
void SetImageResourceHook(ImageResourceFn fn) { g_image_resource = fn; }
}  // namespace velgdi

HANDLE WINAPI LoadImage(HINSTANCE inst, LPCSTR name, UINT type, int cx, int cy, UINT flags) {
  if (!name) return nullptr;
  std::vector<uint8_t> data;
  if (flags & LR_LOADFROMFILE) {
    if (!ReadFile(MapFile(name), data)) return nullptr;
  } else {
    // A module resource: its bytes, or the file it names, from the window system's tables.
    std::string path;
    if (!velgdi::g_image_resource || !velgdi::g_image_resource(inst, name, type, &data, &path)) return nullptr;
    if (!path.empty() && !ReadFile(MapFile(path.c_str()), data)) return nullptr;
  }
  std::lock_guard<velmora::RecursiveLock> g(GdiLock());
  if (type == IMAGE_BITMAP) {
    HBITMAP dib = DecodeBmp(data.data(), data.size(), true);
    if (!dib) return nullptr;
    BitmapObj* b = LookupBitmap(dib);
    int w = cx > 0 ? cx : b->s.width, h = cy > 0 ? cy : b->s.height;
    bool resize = w != b->s.width || h != b->s.height;
    if ((flags & LR_CREATEDIBSECTION) && !resize && !(flags & LR_MONOCHROME)) return dib;
    // A device bitmap (32 bits, or monochrome on request), stretched if asked.
    HBITMAP out = nullptr;
    if (flags & LR_CREATEDIBSECTION) {
      BITMAPINFO bi{};
      bi.bmiHeader = b->bih;
      bi.bmiHeader.biWidth = w;
      bi.bmiHeader.biHeight = b->bih.biHeight < 0 ? -h : h;
      bi.bmiHeader.biBitCount = 32;
      bi.bmiHeader.biCompression = BI_RGB;
      bi.bmiHeader.biClrUsed = 0;
      out = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, nullptr, nullptr, 0);
    } else {
      out = NewBitmap(w, h, (flags & LR_MONOCHROME) ? 1 : 32, false, true, nullptr, 0, nullptr);
    }
    if (out) {
      HDC sdc = CreateCompatibleDC(nullptr), ddc = CreateCompatibleDC(nullptr);
      HGDIOBJ so = SelectObject(sdc, dib), dso = SelectObject(ddc, out);
      SetStretchBltMode(ddc, COLORONCOLOR);
      SetBkColor(sdc, RGB(255, 255, 255));
      StretchBlt(ddc, 0, 0, w, h, sdc, 0, 0, b->s.width, b->s.height, SRCCOPY);
      SelectObject(sdc, so);
      SelectObject(ddc, dso);
      DeleteDC(sdc);
      DeleteDC(ddc);
    }
    DeleteObject(dib);
    return out;
  }
  if (type == IMAGE_ICON || type == IMAGE_CURSOR) {
    int ww = cx, hh = cy;
    if ((flags & LR_DEFAULTSIZE) && ww == 0) ww = 32;
    if ((flags & LR_DEFAULTSIZE) && hh == 0) hh = 32;
    IconImage im;
    bool cursor = false;
    if (!DecodeIco(data.data(), data.size(), ww, hh, im, &cursor)) return nullptr;
    return IconFromImage(im, type == IMAGE_ICON);
  }
  return nullptr;
}

HANDLE WINAPI CopyImage(HANDLE image, UINT type, int cx, int cy, UINT flags) {
  std::lock_guard<velmora::RecursiveLock> g(GdiLock());
  if (type == IMAGE_BITMAP) {
    BitmapObj* b = LookupBitmap(image);
    if (!b) return nullptr;
    HBITMAP out = nullptr;
    if ((cx <= 0 || cx == b->s.width) && (cy <= 0 || cy == b->s.height) && !(flags & LR_MONOCHROME)) {
      out = CopyBitmap((HBITMAP)image);
    } else {
      int w = cx > 0 ? cx : b->s.width, h = cy > 0 ? cy : b->s.height;
      out = NewBitmap(w, h, (flags & LR_MONOCHROME) ? 1 : 32, (flags & LR_CREATEDIBSECTION) != 0, true, nullptr, 0,
                      nullptr);
      HDC sdc = CreateCompatibleDC(nullptr), ddc = CreateCompatibleDC(nullptr);
      HGDIOBJ so = SelectObject(sdc, image), dso = SelectObject(ddc, out);
      SetStretchBltMode(ddc, COLORONCOLOR);
      StretchBlt(ddc, 0, 0, w, h, sdc, 0, 0, b->s.width, b->s.height, SRCCOPY);
      SelectObject(sdc, so);
      SelectObject(ddc, dso);
      DeleteDC(sdc);
      DeleteDC(ddc);
    }
    if (out && (flags & LR_COPYDELETEORG)) DeleteObject(image);
    return out;
  }
  if (type == IMAGE_ICON || type == IMAGE_CURSOR) {
    HICON out = CopyIcon((HICON)image);
    if (out && (flags & LR_COPYDELETEORG)) DestroyIcon((HICON)image);
    return out;
  }
  return nullptr;
}

// Bitmaps: device-dependent bitmaps (32 bits, and 1 bit monochrome), DIB
// sections of 1, 4, 8, 16, 24 and 32 bits in either row order, and the
// transfers between DIB memory and bitmaps. RLE-compressed DIBs are read by
// the picture loader, not by these calls.
#include <sys/mman.h>

#include <cstring>
#include <mutex>

#include "gdi_internal.h"

namespace velgdi {

namespace {

constexpr size_t kHugePage = size_t(2) << 20;

size_t MappedBytes(size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }

// Kept blocks are whole 4 KB pages, found by their size.
constexpr size_t kPage = size_t(4) << 10;
constexpr size_t kKeptBytesMax = size_t(8) << 20;

size_t PagedBytes(size_t bytes) { return (bytes + kPage - 1) / kPage * kPage; }

struct KeptBlocks {
  // Room for every block the budget holds, so that keeping one never allocates.
  KeptBlocks() { blocks.reserve(kKeptBytesMax / kReuseFrom); }
  std::mutex lock;
  std::vector<std::pair<size_t, void*>> blocks;  // size, block
  size_t bytes = 0;
};

KeptBlocks& Kept() {
  static auto* kept = new KeptBlocks;  // kept until the process ends
  return *kept;
}

void* TakeKept(size_t size) {
  KeptBlocks& k = Kept();
  std::lock_guard<std::mutex> g(k.lock);
  for (size_t i = k.blocks.size(); i-- > 0;)
    if (k.blocks[i].first == size) {
      void* p = k.blocks[i].second;
      k.blocks.erase(k.blocks.begin() + std::ptrdiff_t(i));
      k.bytes -= size;
      return p;
    }
  return nullptr;
}

// False when the block is not kept (the budget is spent): the caller frees it.
bool Keep(void* p, size_t size) {
  KeptBlocks& k = Kept();
  std::lock_guard<std::mutex> g(k.lock);
  if (k.bytes + size > kKeptBytesMax) {
    // The oldest kept blocks make room for the newest.
    while (!k.blocks.empty() && k.bytes + size > kKeptBytesMax) {
      ::operator delete(k.blocks.front().second);
      k.bytes -= k.blocks.front().first;
      k.blocks.erase(k.blocks.begin());
    }
    if (k.bytes + size > kKeptBytesMax) return false;
  }
  k.blocks.emplace_back(size, p);
  k.bytes += size;
  return true;
}

}  // namespace

void* AllocPixelBytes(size_t bytes) {
  if (bytes >= kReuseFrom && bytes < kOwnMappingFrom) {
    const size_t size = PagedBytes(bytes);
    if (void* p = TakeKept(size)) return p;
    return ::operator new(size);
  }
  if (bytes < kOwnMappingFrom) return ::operator new(bytes);
  if (bytes > SIZE_MAX - 2 * kHugePage) throw std::bad_alloc();
  const size_t size = MappedBytes(bytes);
  // Mapped one huge page longer, then cut to 2 MB boundaries at both ends.
  void* m = mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (m == MAP_FAILED) throw std::bad_alloc();
  auto* base = static_cast<char*>(m);
  auto* p = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(base) + kHugePage - 1) & ~(kHugePage - 1));
  if (p > base) munmap(base, size_t(p - base));
  if (base + size + kHugePage > p + size) munmap(p + size, size_t(base + size + kHugePage - (p + size)));
  // Where transparent huge pages are off this fails and the pages stay small.
  madvise(p, size, MADV_HUGEPAGE);
  return p;
}

void FreePixelBytes(void* p, size_t bytes) noexcept {
  if (!p) return;
  if (bytes >= kReuseFrom && bytes < kOwnMappingFrom) {
    if (!Keep(p, PagedBytes(bytes))) ::operator delete(p);
  } else if (bytes < kOwnMappingFrom) {
    ::operator delete(p);
  } else {
    munmap(p, MappedBytes(bytes));
  }
}

size_t DibImageSize(int width, int height, int bpp) {
  return (size_t)(((int64_t)width * bpp + 31) / 32) * 4 * (size_t)std::abs(height);
}

static std::vector<RGBQUAD> MonoPalette() {
  return {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
}

static std::vector<RGBQUAD> DefaultPalette(int bpp) {
  std::vector<RGBQUAD> p;
  if (bpp == 1) return MonoPalette();
  if (bpp == 4) {
    static const BYTE vga[16][3] = {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                                    {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
                                    {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                    {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
    for (auto& c : vga) p.push_back(RGBQUAD{c[2], c[1], c[0], 0});
    return p;
  }
  // 8 bits: a 6x6x6 colour cube followed by greys.
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b) p.push_back(RGBQUAD{(BYTE)(b * 51), (BYTE)(g * 51), (BYTE)(r * 51), 0});
  for (int i = 0; p.size() < 256; ++i) {
    BYTE v = (BYTE)(i * 255 / 39);
    p.push_back(RGBQUAD{v, v, v, 0});
  }
  return p;
}

bool DibSurface(const BITMAPINFO* bmi, UINT usage, const void* bits, Surface& out) {
  if (!bmi) return false;
  const BITMAPINFOHEADER& h = bmi->bmiHeader;
  if (h.biSize < sizeof(BITMAPINFOHEADER)) return false;
  int bpp = h.biBitCount;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;
  if (h.biWidth <= 0 || h.biHeight == 0 || h.biWidth > 65536 || std::abs((int64_t)h.biHeight) > 65536) return false;
  if (h.biCompression != BI_RGB && h.biCompression != BI_BITFIELDS) return false;
  if (h.biCompression == BI_BITFIELDS && bpp != 16 && bpp != 32) return false;
  out = Surface{};
  out.width = h.biWidth;
  out.height = std::abs(h.biHeight);
  out.bpp = bpp;
  ptrdiff_t row = (ptrdiff_t)(((int64_t)h.biWidth * bpp + 31) / 32) * 4;
  const uint8_t* colors = (const uint8_t*)bmi + h.biSize;
  if (bpp <= 8) {
    int n = h.biClrUsed ? (int)std::min<DWORD>(h.biClrUsed, 1u << bpp) : 1 << bpp;
    out.palette.resize(n);
    if (usage == DIB_PAL_COLORS) {
      out.palette = DefaultPalette(bpp);
      out.palette.resize(n);
    } else {
      std::memcpy(out.palette.data(), colors, n * 4);
      for (auto& q : out.palette) q.rgbReserved = 0;
    }
  } else if (h.biCompression == BI_BITFIELDS && bpp == 16) {
    DWORD masks[3];
    std::memcpy(masks, colors, sizeof masks);
    out.rgb565 = masks[0] == 0xF800 && masks[1] == 0x07E0 && masks[2] == 0x001F;
  }
  uint8_t* base = (uint8_t*)bits;
  if (h.biHeight > 0) {
    out.bits = base ? base + row * (out.height - 1) : nullptr;
    out.stride = -row;
  } else {
    out.bits = base;
    out.stride = row;
  }
  return true;
}

void ConvertRect(const Surface& src, int sx, int sy, Surface& dst, int dx, int dy, int w, int h) {
  if (w <= 0 || h <= 0) return;
  std::vector<uint32_t> buf(w);
  bool same = src.bpp == dst.bpp && (src.bpp > 8 ? src.rgb565 == dst.rgb565 : src.palette.size() == dst.palette.size() &&
                                                            (src.palette.empty() || std::memcmp(src.palette.data(), dst.palette.data(), src.palette.size() * 4) == 0));
  for (int y = 0; y < h; ++y) {
    LoadRow(src, sx, sy + y, w, buf.data());
    if (!same)
      for (int i = 0; i < w; ++i) buf[i] = ArgbToPixel(dst, PixelToArgb(src, buf[i]));
    StoreRow(dst, dx, dy + y, w, buf.data());
  }
}

HBITMAP NewBitmap(int width, int height, int bpp, bool dib, bool top_down, const RGBQUAD* palette, int ncolors,
                  void** bits_out) {
  if (width <= 0 || height <= 0 || width > 65536 || height > 65536) return nullptr;
  auto b = std::make_unique<BitmapObj>();
  b->type = OBJ_BITMAP;
  b->dib = dib;
  Surface& s = b->s;
  s.width = width;
  s.height = height;
  s.bpp = bpp;
  s.mono_ddb = !dib && bpp == 1;
  ptrdiff_t row = (ptrdiff_t)(((int64_t)width * bpp + 31) / 32) * 4;
  size_t bytes = (size_t)row * height;
  if (bytes > ((size_t)1 << 31)) return nullptr;
  try {
    b->storage.assign(bytes, 0);
  } catch (...) {
    return nullptr;
  }
  if (top_down || !dib) {
    s.bits = b->storage.data();
    s.stride = row;
  } else {
    s.bits = b->storage.data() + row * (height - 1);
    s.stride = -row;
  }
  if (bpp <= 8) {
    if (palette && ncolors > 0) s.palette.assign(palette, palette + std::min(ncolors, 1 << bpp));
    else s.palette = DefaultPalette(bpp);
    for (auto& q : s.palette) q.rgbReserved = 0;
  }
  if (dib) {
    BITMAPINFOHEADER& h = b->bih;
    h.biSize = sizeof h;
    h.biWidth = width;
    h.biHeight = top_down ? -height : height;
    h.biPlanes = 1;
    h.biBitCount = (WORD)bpp;
    h.biCompression = BI_RGB;
    h.biSizeImage = (DWORD)bytes;
    h.biClrUsed = bpp <= 8 ? (DWORD)s.palette.size() : 0;
  }
  if (bits_out) *bits_out = b->storage.data();
  return (HBITMAP)AddObject(std::move(b));
}

}  // namespace velgdi

using namespace velgdi;

HBITMAP WINAPI CreateBitmap(int w, int h, UINT planes, UINT bpp, const void* bits) {
  if (w == 0 || h == 0) w = h = 1, bpp = 1;
  if (w < 0 || h < 0 || planes != 1) return nullptr;
  int depth = bpp == 1 ? 1 : 32;
  HBITMAP bmp = NewBitmap(w, h, depth, false, true, nullptr, 0, nullptr);
  if (bmp && bits && (int)bpp == depth) SetBitmapBits(bmp, (DWORD)(((w * depth + 15) / 16) * 2 * h), bits);
  return bmp;
}

HBITMAP WINAPI CreateBitmapIndirect(const BITMAP* bm) {
  if (!bm) return nullptr;
  return CreateBitmap(bm->bmWidth, bm->bmHeight, bm->bmPlanes, bm->bmBitsPixel, bm->bmBits);
}

HBITMAP WINAPI CreateCompatibleBitmap(HDC hdc, int w, int h) {
  if (w == 0 || h == 0) return CreateBitmap(1, 1, 1, 1, nullptr);
  int bpp = 32;
  if (hdc) {
    DcObj* dc = LookupDc(hdc);
    if (!dc) return nullptr;
    // A memory DC is compatible with its selected bitmap (monochrome when
    // nothing was selected yet), as on Windows.
    if (dc->memory) {
      Surface* s = dc->target();
      if (s && s->bpp == 1) bpp = 1;
    }
  }
  return NewBitmap(w, h, bpp, false, true, nullptr, 0, nullptr);
}

HBITMAP WINAPI CreateDiscardableBitmap(HDC hdc, int w, int h) { return CreateCompatibleBitmap(hdc, w, h); }

HBITMAP WINAPI CreateDIBSection(HDC, const BITMAPINFO* bmi, UINT usage, void** bits, HANDLE, DWORD) {
  if (bits) *bits = nullptr;
  Surface layout;
  if (!DibSurface(bmi, usage, nullptr, layout)) return nullptr;
  const BITMAPINFOHEADER& h = bmi->bmiHeader;
  HBITMAP bmp = NewBitmap(layout.width, layout.height, layout.bpp, true, h.biHeight < 0,
                          layout.palette.empty() ? nullptr : layout.palette.data(), (int)layout.palette.size(), bits);
  if (!bmp) return nullptr;
  BitmapObj* b = LookupBitmap(bmp);
  b->s.rgb565 = layout.rgb565;
  if (layout.bpp <= 8) b->s.palette = layout.palette;
  if (h.biCompression == BI_BITFIELDS) {
    b->bih.biCompression = BI_BITFIELDS;
    std::memcpy(b->bitfields, (const uint8_t*)bmi + h.biSize, sizeof b->bitfields);
  } else if (layout.bpp == 16) {
    b->bitfields[0] = 0x7C00; b->bitfields[1] = 0x03E0; b->bitfields[2] = 0x001F;
  } else if (layout.bpp == 32 || layout.bpp == 24) {
    b->bitfields[0] = 0xFF0000; b->bitfields[1] = 0xFF00; b->bitfields[2] = 0xFF;
  }
  return bmp;
}

HBITMAP WINAPI CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* bih, DWORD init, const void* bits,
                              const BITMAPINFO* bmi, UINT usage) {
  if (!bih) return nullptr;
  int w = bih->biWidth, h = std::abs(bih->biHeight);
  HBITMAP bmp = CreateCompatibleBitmap(hdc, w, h);
  if (bmp && (init & CBM_INIT) && bits && bmi) SetDIBits(hdc, bmp, 0, h, bits, bmi, usage);
  return bmp;
}

LONG WINAPI GetBitmapBits(HBITMAP h, LONG count, LPVOID out) {
  BitmapObj* b = LookupBitmap(h);
  if (!b) return 0;
  LONG wb = ((b->s.width * b->s.bpp + 15) / 16) * 2;
  LONG total = wb * b->s.height;
  if (!out) return total;
  LONG n = std::min(count, total);
  uint8_t* dst = (uint8_t*)out;
  for (LONG y = 0; y * wb < n; ++y) {
    LONG take = std::min(wb, n - y * wb);
    std::memcpy(dst + y * wb, b->s.row(y), take);
  }
  return n;
}

LONG WINAPI SetBitmapBits(HBITMAP h, DWORD count, const void* in) {
  BitmapObj* b = LookupBitmap(h);
  if (!b || !in) return 0;
  LONG wb = ((b->s.width * b->s.bpp + 15) / 16) * 2;
  LONG total = std::min<LONG>((LONG)count, wb * b->s.height);
  const uint8_t* src = (const uint8_t*)in;
  for (LONG y = 0; y * wb < total; ++y) {
    LONG take = std::min(wb, total - y * wb);
    std::memcpy(b->s.row(y), src + y * wb, take);
  }
  return total;
}

int WINAPI GetDIBits(HDC, HBITMAP h, UINT start, UINT lines, LPVOID bits, LPBITMAPINFO bmi, UINT usage) {
  BitmapObj* b = LookupBitmap(h);
  if (!b || !bmi) return 0;
  BITMAPINFOHEADER& hd = bmi->bmiHeader;
  if (hd.biSize < sizeof(BITMAPINFOHEADER)) return 0;
  if (hd.biBitCount == 0) {
    // Query: describe the bitmap.
    hd.biWidth = b->s.width;
    hd.biHeight = b->dib && b->bih.biHeight < 0 ? -b->s.height : b->s.height;
    hd.biPlanes = 1;
    hd.biBitCount = (WORD)b->s.bpp;
    hd.biCompression = b->dib ? b->bih.biCompression : BI_RGB;
    hd.biSizeImage = (DWORD)DibImageSize(b->s.width, b->s.height, b->s.bpp);
    hd.biClrUsed = 0;
    hd.biClrImportant = 0;
    if (hd.biCompression == BI_BITFIELDS) std::memcpy(bmi->bmiColors, b->bitfields, sizeof b->bitfields);
    return b->s.height;
  }
  int bpp = hd.biBitCount;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return 0;
  if (hd.biWidth <= 0) hd.biWidth = b->s.width;
  if (hd.biHeight == 0) hd.biHeight = b->s.height;
  hd.biSizeImage = (DWORD)DibImageSize(hd.biWidth, hd.biHeight, bpp);
  // Colour table: the bitmap's own when the depth matches, else the default one.
  if (bpp <= 8) {
    std::vector<RGBQUAD> pal = (b->s.bpp == bpp && !b->s.palette.empty()) ? b->s.palette : DefaultPalette(bpp);
    pal.resize(1 << bpp);
    std::memcpy(bmi->bmiColors, pal.data(), pal.size() * 4);
    hd.biClrUsed = 0;
  } else if (hd.biCompression == BI_BITFIELDS) {
    DWORD masks[3] = {bpp == 16 ? 0x7C00u : 0xFF0000u, bpp == 16 ? 0x3E0u : 0xFF00u, bpp == 16 ? 0x1Fu : 0xFFu};
    std::memcpy(bmi->bmiColors, masks, sizeof masks);
  }
  if (!bits) return b->s.height;
  Surface dst;
  if (!DibSurface(bmi, DIB_RGB_COLORS, bits, dst)) return 0;
  int w = std::min(dst.width, b->s.width);
  int rows = std::min(dst.height, b->s.height);
  // `start` counts from the bottom row of a bottom-up DIB; the caller's buffer
  // holds `lines` rows beginning with scan line `start`.
  int copied = 0;
  for (UINT i = 0; i < lines; ++i) {
    int scan = (int)(start + i);
    if (scan >= rows) break;
    int sy = hd.biHeight > 0 ? b->s.height - 1 - scan : scan;
    Surface d = dst;
    d.bits = hd.biHeight > 0 ? dst.row(dst.height - 1 - (int)i) : dst.row((int)i);
    d.height = 1;
    ConvertRect(b->s, 0, sy, d, 0, 0, w, 1);
    ++copied;
  }
  return copied;
}

int WINAPI SetDIBits(HDC, HBITMAP h, UINT start, UINT lines, const void* bits, const BITMAPINFO* bmi, UINT usage) {
  BitmapObj* b = LookupBitmap(h);
  Surface src;
  if (!b || !bits || !DibSurface(bmi, usage, bits, src)) return 0;
  bool bottom_up = bmi->bmiHeader.biHeight > 0;
  int w = std::min(src.width, b->s.width);
  int copied = 0;
  for (UINT i = 0; i < lines; ++i) {
    int scan = (int)(start + i);
    if (scan >= src.height || scan >= b->s.height) break;
    int sy = bottom_up ? src.height - 1 - (int)i : (int)i;  // the buffer holds `lines` rows
    if (sy < 0 || sy >= src.height) break;
    int dy = bottom_up ? b->s.height - 1 - scan : scan;
    Surface s1 = src;
    s1.bits = src.row(sy);
    ConvertRect(s1, 0, 0, b->s, 0, dy, w, 1);
    ++copied;
  }
  return copied;
}

UINT WINAPI GetDIBColorTable(HDC hdc, UINT start, UINT count, RGBQUAD* colors) {
  DcObj* dc = LookupDc(hdc);
  if (!dc || !colors) return 0;
  Surface* s = dc->target();
  if (!s || s->bpp > 8) return 0;
  UINT n = 0;
  for (UINT i = start; i < s->palette.size() && n < count; ++i) colors[n++] = s->palette[i];
  return n;
}

UINT WINAPI SetDIBColorTable(HDC hdc, UINT start, UINT count, const RGBQUAD* colors) {
  DcObj* dc = LookupDc(hdc);
  if (!dc || !colors) return 0;
  Surface* s = dc->target();
  if (!s || s->bpp > 8) return 0;
  UINT n = 0;
  for (UINT i = start; i < s->palette.size() && n < count; ++i) s->palette[i] = colors[n++];
  return n;
}

BOOL WINAPI GetBitmapDimensionEx(HBITMAP h, LPSIZE size) {
  if (!LookupBitmap(h) || !size) return FALSE;
  *size = SIZE{0, 0};
  return TRUE;
}

// GDI object table and the object API: stock objects, pens, brushes,
// GetObject, SelectObject, DeleteObject, system colours.
//
// Handles are small integers (index + generation, handletable.h), so a
// stale handle is recognised and never silently reused. A bitmap can be
// selected into one DC at a time; deleting a selected object fails as on
// Windows.
#include <atomic>
#include <cstring>

#include "gdi_internal.h"
#include "handletable.h"

namespace velgdi {

namespace {
// 22 index bits and 10 generation bits.
constexpr unsigned kIndexBits = 22;
using Table = velmora::HandleTable<GdiObject, kIndexBits, 10>;
Table& table() {
  static Table* t = new Table;
  return *t;
}

// Lookups are the most frequent GDI call (every drawing call looks its DC up,
// and most look up a brush, pen or font too), so they read a copy of the
// table that needs no lock: per slot, the live handle with its object's type,
// and the object, written only under the GDI lock as a sequence lock (the
// count is odd while the slot changes). A reader that sees the count move or
// odd, or a slot's chunk not made yet, asks the table under the lock. The
// chunks are made once and never freed, so a reader never meets freed index
// memory; a stale handle is refused from the copy without touching the
// object it once named.
struct IndexSlot {
  std::atomic<uint32_t> seq{0};
  std::atomic<uint64_t> key{0};  // handle << 32 | type; 0 when free
  std::atomic<GdiObject*> obj{nullptr};
};
constexpr unsigned kChunkBits = 12;
constexpr size_t kChunks = size_t(1) << (kIndexBits - kChunkBits);
// Zero before any code runs (constant initialisation), never destroyed
// (atomics of pointers have nothing to destroy): a lookup reads it with no
// guard to check and no call.
std::atomic<IndexSlot*> g_chunks[kChunks];
inline std::atomic<IndexSlot*>* Chunks() { return g_chunks; }

// Under the GDI lock: slot `idx` now holds `obj` under handle `h` (obj NULL:
// the slot is free).
void Publish(uint32_t idx, uint32_t h, GdiObject* obj) {
  std::atomic<IndexSlot*>& chunk = Chunks()[idx >> kChunkBits];
  IndexSlot* slots = chunk.load(std::memory_order_relaxed);
  if (!slots) {
    slots = new IndexSlot[size_t(1) << kChunkBits];
    chunk.store(slots, std::memory_order_release);
  }
  IndexSlot& s = slots[idx & ((1u << kChunkBits) - 1)];
  const uint32_t seq = s.seq.load(std::memory_order_relaxed);
  s.seq.store(seq + 1, std::memory_order_relaxed);
  const uint64_t key = obj ? (uint64_t(h) << 32 | uint32_t(obj->type)) : 0;
  s.key.store(key, std::memory_order_release);
  s.obj.store(obj, std::memory_order_release);
  s.seq.store(seq + 2, std::memory_order_release);
}

bool TypeFits(int have, int want) { return !want || have == want || (want == OBJ_DC && have == OBJ_MEMDC); }

GdiObject* LookupLocked(HGDIOBJ h, int type) {
  std::lock_guard<velmora::RecursiveLock> g(GdiLock());
  GdiObject* o = table().Find((uintptr_t)h);
  return o && TypeFits(o->type, type) ? o : nullptr;
}
}  // namespace

velmora::RecursiveLock& GdiLock() {
  static velmora::RecursiveLock* m = new velmora::RecursiveLock;
  return *m;
}

HGDIOBJ AddObject(std::unique_ptr<GdiObject> obj) {
  std::lock_guard<velmora::RecursiveLock> g(GdiLock());
  GdiObject* o = obj.get();
  const uintptr_t h = table().Add(std::move(obj));
  if (h) Publish(uint32_t(h & Table::kIndexMask), uint32_t(h), o);
  return (HGDIOBJ)h;
}

// The lookup itself, made inline in the typed lookups below: a DC's
// lookup (every drawing call makes one) is one call, not two.
[[gnu::always_inline]] inline GdiObject* LookupInline(HGDIOBJ h, int type) {
  const uintptr_t v = (uintptr_t)h;
  const uint32_t idx = uint32_t(v & Table::kIndexMask);
  if (v >> 32 || !idx) return nullptr;  // never a handle: wider than 32 bits, or slot 0
  IndexSlot* slots = Chunks()[idx >> kChunkBits].load(std::memory_order_acquire);
  if (slots) {
    IndexSlot& s = slots[idx & ((1u << kChunkBits) - 1)];
    const uint32_t seq = s.seq.load(std::memory_order_acquire);
    if (!(seq & 1)) {
      const uint64_t key = s.key.load(std::memory_order_acquire);
      GdiObject* o = s.obj.load(std::memory_order_acquire);
      if (s.seq.load(std::memory_order_relaxed) == seq) {
        if (uint32_t(key >> 32) != uint32_t(v)) return nullptr;
        return TypeFits(int(uint32_t(key)), type) ? o : nullptr;
      }
    }
  }
  return LookupLocked(h, type);
}

GdiObject* Lookup(HGDIOBJ h, int type) { return LookupInline(h, type); }
DcObj* LookupDc(HDC h) { return static_cast<DcObj*>(LookupInline(h, OBJ_DC)); }
BitmapObj* LookupBitmap(HGDIOBJ h) { return static_cast<BitmapObj*>(LookupInline(h, OBJ_BITMAP)); }
RegionObj* LookupRegion(HGDIOBJ h) { return static_cast<RegionObj*>(LookupInline(h, OBJ_REGION)); }

std::unique_ptr<GdiObject> TakeObject(HGDIOBJ h) {
  std::lock_guard<velmora::RecursiveLock> g(GdiLock());
  std::unique_ptr<GdiObject> obj = table().Remove((uintptr_t)h);
  if (obj) Publish(uint32_t((uintptr_t)h & Table::kIndexMask), 0, nullptr);
  return obj;
}

void RemoveObject(HGDIOBJ h) {
  TakeObject(h);  // destroyed outside the lock
}

// Windows 2000 "classic" scheme.
COLORREF SysColor(int i) {
  static const COLORREF colors[31] = {
      RGB(212, 208, 200), RGB(58, 110, 165),  RGB(10, 36, 106),   RGB(128, 128, 128), RGB(212, 208, 200),
      RGB(255, 255, 255), RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(255, 255, 255),
      RGB(212, 208, 200), RGB(212, 208, 200), RGB(128, 128, 128), RGB(10, 36, 106),   RGB(255, 255, 255),
      RGB(212, 208, 200), RGB(128, 128, 128), RGB(128, 128, 128), RGB(0, 0, 0),       RGB(212, 208, 200),
      RGB(255, 255, 255), RGB(64, 64, 64),    RGB(212, 208, 200), RGB(0, 0, 0),       RGB(255, 255, 225),
      RGB(181, 181, 181), RGB(0, 0, 128),     RGB(166, 202, 240), RGB(192, 192, 192), RGB(10, 36, 106),
      RGB(212, 208, 200)};
  if (i < 0 || i > 30) return 0;
  return colors[i];
}

}  // namespace velgdi

using namespace velgdi;

static HGDIOBJ MakeStock(std::unique_ptr<GdiObject> o) {
  o->stock = true;
  return AddObject(std::move(o));
}

static HGDIOBJ NewPenObj(int style, int width, COLORREF c, DWORD full, bool stock = false) {
  auto p = std::make_unique<PenObj>();
  p->type = OBJ_PEN;
  p->style = style;
  p->width = width < 1 ? 1 : width;
  p->color = c;
  p->full_style = full;
  if (stock) return MakeStock(std::move(p));
  return AddObject(std::move(p));
}

static HGDIOBJ NewBrushObj(const LOGBRUSH& lb, bool stock = false) {
  auto b = std::make_unique<BrushObj>();
  b->type = OBJ_BRUSH;
  b->lb = lb;
  if (stock) return MakeStock(std::move(b));
  return AddObject(std::move(b));
}

HFONT VelgdiStockFont(int index);  // text.cpp

HGDIOBJ WINAPI GetStockObject(int index) {
  static HGDIOBJ stock[20] = {};
  // Made by the first caller; after it, a guard's check (a once flag's
  // call would go through the C library and its thread storage each time).
  static const bool made = [] {
    const COLORREF brushes[5] = {RGB(255, 255, 255), RGB(192, 192, 192), RGB(128, 128, 128), RGB(64, 64, 64),
                                 RGB(0, 0, 0)};
    for (int i = 0; i < 5; ++i) stock[i] = NewBrushObj(LOGBRUSH{BS_SOLID, brushes[i], 0}, true);
    stock[NULL_BRUSH] = NewBrushObj(LOGBRUSH{BS_NULL, 0, 0}, true);
    stock[WHITE_PEN] = NewPenObj(PS_SOLID, 1, RGB(255, 255, 255), PS_SOLID, true);
    stock[BLACK_PEN] = NewPenObj(PS_SOLID, 1, RGB(0, 0, 0), PS_SOLID, true);
    stock[NULL_PEN] = NewPenObj(PS_NULL, 1, 0, PS_NULL, true);
    auto dcb = std::make_unique<BrushObj>();
    dcb->type = OBJ_BRUSH;
    dcb->lb = LOGBRUSH{BS_SOLID, RGB(255, 255, 255), 0};
    dcb->dc_brush = true;
    stock[DC_BRUSH] = MakeStock(std::move(dcb));
    auto dcp = std::make_unique<PenObj>();
    dcp->type = OBJ_PEN;
    dcp->dc_pen = true;
    stock[DC_PEN] = MakeStock(std::move(dcp));
    auto pal = std::make_unique<GdiObject>();
    pal->type = OBJ_PAL;
    stock[DEFAULT_PALETTE] = MakeStock(std::move(pal));
    return true;
  }();
  (void)made;
  if (index < 0 || index > 19) return nullptr;
  if (index >= OEM_FIXED_FONT && index <= DEFAULT_GUI_FONT && index != DEFAULT_PALETTE) return VelgdiStockFont(index);
  return stock[index];
}

DWORD WINAPI GetSysColor(int index) { return SysColor(index); }

HBRUSH WINAPI GetSysColorBrush(int index) {
  static HGDIOBJ brushes[31] = {};
  static const bool made = [] {
    for (int i = 0; i < 31; ++i) brushes[i] = NewBrushObj(LOGBRUSH{BS_SOLID, SysColor(i), 0}, true);
    return true;
  }();
  (void)made;
  if (index < 0 || index > 30) return nullptr;
  return (HBRUSH)brushes[index];
}

HPEN WINAPI CreatePen(int style, int width, COLORREF color) {
  int s = style & PS_STYLE_MASK;
  if (s > PS_ALTERNATE) return nullptr;
  // Styled cosmetic pens wider than one pixel are drawn solid, as on Windows.
  if (width > 1 && s >= PS_DASH && s <= PS_DASHDOTDOT) s = PS_SOLID;
  return (HPEN)NewPenObj(s, width, color, (DWORD)style);
}

HPEN WINAPI CreatePenIndirect(const LOGPEN* lp) {
  if (!lp) return nullptr;
  return CreatePen((int)lp->lopnStyle, lp->lopnWidth.x, lp->lopnColor);
}

HPEN WINAPI ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* lb, DWORD, const DWORD*) {
  if (!lb) return nullptr;
  int s = (int)(style & PS_STYLE_MASK);
  if (s == PS_USERSTYLE) s = PS_SOLID;
  if (lb->lbStyle == BS_NULL) s = PS_NULL;
  return (HPEN)NewPenObj(s, (int)width, lb->lbColor, style);
}

HBRUSH WINAPI CreateSolidBrush(COLORREF color) { return (HBRUSH)NewBrushObj(LOGBRUSH{BS_SOLID, color, 0}); }

HBRUSH WINAPI CreateHatchBrush(int hatch, COLORREF color) {
  if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS) return nullptr;
  return (HBRUSH)NewBrushObj(LOGBRUSH{BS_HATCHED, color, (ULONG_PTR)hatch});
}

HBRUSH WINAPI CreatePatternBrush(HBITMAP bmp) {
  std::lock_guard<velmora::RecursiveLock> g(GdiLock());
  BitmapObj* b = LookupBitmap(bmp);
  if (!b) return nullptr;
  auto copy = std::make_shared<BitmapObj>();
  copy->type = OBJ_BITMAP;
  copy->s = b->s;
  ptrdiff_t row_bytes = b->s.stride < 0 ? -b->s.stride : b->s.stride;
  copy->storage.resize(row_bytes * b->s.height);
  for (int y = 0; y < b->s.height; ++y) std::memcpy(copy->storage.data() + y * row_bytes, b->s.row(y), row_bytes);
  copy->s.bits = copy->storage.data();
  copy->s.stride = row_bytes;
  auto br = std::make_unique<BrushObj>();
  br->type = OBJ_BRUSH;
  br->lb = LOGBRUSH{BS_PATTERN, 0, (ULONG_PTR)bmp};
  br->pattern = copy;
  return (HBRUSH)AddObject(std::move(br));
}

HBRUSH WINAPI CreateDIBPatternBrushPt(const void* packed, UINT usage) {
  if (!packed) return nullptr;
  const BITMAPINFO* bmi = (const BITMAPINFO*)packed;
  const BITMAPINFOHEADER& h = bmi->bmiHeader;
  int colors = h.biBitCount <= 8 ? (h.biClrUsed ? (int)h.biClrUsed : 1 << h.biBitCount) : 0;
  if (h.biCompression == BI_BITFIELDS) colors = 3;
  const uint8_t* bits = (const uint8_t*)packed + h.biSize + colors * 4;
  HBITMAP bmp = CreateDIBitmap(nullptr, &h, CBM_INIT, bits, bmi, usage);
  if (!bmp) return nullptr;
  HBRUSH br = CreatePatternBrush(bmp);
  DeleteObject(bmp);
  return br;
}

HBRUSH WINAPI CreateBrushIndirect(const LOGBRUSH* lb) {
  if (!lb) return nullptr;
  switch (lb->lbStyle) {
    case BS_SOLID: return CreateSolidBrush(lb->lbColor);
    case BS_NULL: return (HBRUSH)GetStockObject(NULL_BRUSH);
    case BS_HATCHED: return CreateHatchBrush((int)lb->lbHatch, lb->lbColor);
    case BS_PATTERN:
    case BS_PATTERN8X8: return CreatePatternBrush((HBITMAP)lb->lbHatch);
    case BS_DIBPATTERNPT: return CreateDIBPatternBrushPt((const void*)lb->lbHatch, lb->lbColor & 0xFFFF);
    default: return nullptr;
  }
}

BOOL WINAPI UnrealizeObject(HGDIOBJ h) { return Lookup(h) != nullptr; }

DWORD WINAPI GetObjectType(HGDIOBJ h) {
  GdiObject* o = Lookup(h);
  if (!o || o->type == kIconType) return 0;
  return (DWORD)o->type;
}

int WINAPI GetObject(HGDIOBJ h, int size, LPVOID out) {
  std::lock_guard<velmora::RecursiveLock> g(GdiLock());
  GdiObject* o = Lookup(h);
  if (!o) return 0;
  switch (o->type) {
    case OBJ_PEN: {
      PenObj* p = static_cast<PenObj*>(o);
      if (!out) return sizeof(LOGPEN);
      if (size < (int)sizeof(LOGPEN)) return 0;
      LOGPEN lp{(UINT)p->style, POINT{p->width, 0}, p->color};
      std::memcpy(out, &lp, sizeof lp);
      return sizeof lp;
    }
    case OBJ_BRUSH: {
      BrushObj* b = static_cast<BrushObj*>(o);
      if (!out) return sizeof(LOGBRUSH);
      if (size < (int)sizeof(LOGBRUSH)) return 0;
      std::memcpy(out, &b->lb, sizeof(LOGBRUSH));
      return sizeof(LOGBRUSH);
    }
    case OBJ_FONT: {
      FontObj* f = static_cast<FontObj*>(o);
      if (!out) return sizeof(LOGFONT);
      int n = std::min(size, (int)sizeof(LOGFONT));
      std::memcpy(out, &f->lf, n);
      return n;
    }
    case OBJ_BITMAP: {
      BitmapObj* b = static_cast<BitmapObj*>(o);
      BITMAP bm{};
      bm.bmType = 0;
      bm.bmWidth = b->s.width;
      bm.bmHeight = b->s.height;
      bm.bmWidthBytes = b->dib ? (LONG)(((b->s.width * b->s.bpp + 31) / 32) * 4)
                               : (LONG)(((b->s.width * b->s.bpp + 15) / 16) * 2);
      bm.bmPlanes = 1;
      bm.bmBitsPixel = (WORD)b->s.bpp;
      if (b->dib) {
        // DIB sections report their storage, which starts at the bottom row when bottom-up.
        bm.bmBits = b->s.stride < 0 ? b->s.row(b->s.height - 1) : b->s.bits;
      }
      if (!out) return b->dib ? sizeof(DIBSECTION) : sizeof(BITMAP);
      if (b->dib && size >= (int)sizeof(DIBSECTION)) {
        DIBSECTION ds{};
        ds.dsBm = bm;
        ds.dsBmih = b->bih;
        std::memcpy(ds.dsBitfields, b->bitfields, sizeof ds.dsBitfields);
        std::memcpy(out, &ds, sizeof ds);
        return sizeof ds;
      }
      if (size < (int)sizeof(BITMAP)) return 0;
      std::memcpy(out, &bm, sizeof bm);
      return sizeof bm;
    }
    default:
      return 0;
  }
}

BOOL WINAPI DeleteObject(HGDIOBJ h) {
  std::lock_guard<velmora::RecursiveLock> g(GdiLock());
  GdiObject* o = Lookup(h);
  if (!o || o->type == OBJ_DC || o->type == OBJ_MEMDC || o->type == kIconType) return FALSE;
  if (o->stock) return TRUE;
  if (o->type == OBJ_BITMAP && static_cast<BitmapObj*>(o)->selected_in) return FALSE;
  RemoveObject(h);
  return TRUE;
}

// Internals of the software GDI, shared by its source files, by the window
// system (platform/user), which creates DCs over its own window surfaces, by
// the display's composition (regions) and by DirectDraw's primary surface.
//
// Model: every bitmap and every window owns a Surface (pixels in one of the
// DIB formats: 1, 4, 8, 16, 24 or 32 bits). A DC targets one surface with an
// origin offset and a visible region; drawing goes through rectangle and span
// primitives that clip against the DC's effective clip region and apply the
// raster operation on whole rows of pixel values.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "reclock.h"
#include "windows.h"

namespace velgdi {

// ---- pixel memory ---------------------------------------------------------------

// Memory for pictures (window surfaces and bitmaps). Up to kOwnMappingFrom
// bytes it is the heap's; larger blocks get a mapping of their own, on whole
// 2 MB pages marked for transparent huge pages, so that the first touch of a
// large new picture costs a few page faults instead of one per 4 KB
// (hundreds for a full-screen window). Elements are left unset where a
// container grows: their owner writes them. Freed blocks from kReuseFrom
// bytes up to kOwnMappingFrom are kept (a few MB at most) and handed out
// again for the same size: the heap gives such blocks back to the system on
// free, and every new one costs a page fault per 4 KB, which off-screen
// bitmaps made on every paint (a frame's caption, a composed skin) and
// copies of the same skin would pay each time.
constexpr size_t kOwnMappingFrom = size_t(1) << 20;
constexpr size_t kReuseFrom = size_t(64) << 10;
void* AllocPixelBytes(size_t bytes);  // throws std::bad_alloc
void FreePixelBytes(void* p, size_t bytes) noexcept;

template <class T>
struct PixelAllocator {
  using value_type = T;
  PixelAllocator() noexcept = default;
  template <class U>
  PixelAllocator(const PixelAllocator<U>&) noexcept {}
  T* allocate(size_t n) {
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    return static_cast<T*>(AllocPixelBytes(n * sizeof(T)));
  }
  void deallocate(T* p, size_t n) noexcept { FreePixelBytes(p, n * sizeof(T)); }
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... A>
  void construct(U* p, A&&... a) {
    ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
  }
  template <class U>
  bool operator==(const PixelAllocator<U>&) const noexcept {
    return true;
  }
};

// ---- surfaces -----------------------------------------------------------------

// Pixel values by format: 32 bits -> the raw dword (0xAARRGGBB, memory BGRA);
// 24 -> 0x00RRGGBB; 16 -> the raw word; 1/4/8 -> the palette index.
struct Surface {
  uint8_t* bits = nullptr;  // first (top) row
  int width = 0;
  int height = 0;
  ptrdiff_t stride = 0;  // bytes from one row to the next one below (negative for bottom-up storage)
  int bpp = 32;
  bool mono_ddb = false;  // monochrome device bitmap: blits use the text/background colour rules
  bool rgb565 = false;    // 16 bits: 5-6-5 instead of 5-5-5
  std::vector<RGBQUAD> palette;

  uint8_t* row(int y) const { return bits + y * stride; }
};

uint32_t ColorToPixel(const Surface& s, COLORREF c);
COLORREF PixelToColor(const Surface& s, uint32_t px);
// 0xAARRGGBB of a pixel (alpha only meaningful for 32-bit surfaces).
uint32_t PixelToArgb(const Surface& s, uint32_t px);
uint32_t ArgbToPixel(const Surface& s, uint32_t argb);
void LoadRow(const Surface& s, int x, int y, int n, uint32_t* out);
void StoreRow(Surface& s, int x, int y, int n, const uint32_t* in);
uint32_t GetPx(const Surface& s, int x, int y);
void SetPx(Surface& s, int x, int y, uint32_t v);
inline uint32_t PixelMask(int bpp) { return bpp >= 32 ? 0xFFFFFFFFu : ((1u << bpp) - 1); }

// ---- regions ------------------------------------------------------------------

// Storage of a region's rectangles. A large list (a skin's shape cut from a
// checkerboard holds half a million rectangles) is mapped on its own and
// asked for huge pages, so that filling it costs a few page faults, not
// thousands; small lists come from the heap.
void* RegionStorageAllocate(size_t bytes);
void RegionStorageFree(void* p, size_t bytes);
template <class T>
struct RegionAllocator {
  using value_type = T;
  RegionAllocator() = default;
  template <class U>
  RegionAllocator(const RegionAllocator<U>&) {}
  T* allocate(size_t n) { return static_cast<T*>(RegionStorageAllocate(n * sizeof(T))); }
  void deallocate(T* p, size_t n) { RegionStorageFree(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const RegionAllocator<U>&) const { return true; }
  template <class U>
  bool operator!=(const RegionAllocator<U>&) const { return false; }
};
using RectList = std::vector<RECT, RegionAllocator<RECT>>;

// Y-X banded rectangles: sorted by top then left, rectangles of one band share
// top and bottom, do not touch, and equal neighbouring bands are merged.
class Region {
 public:
  RectList rects;
  RECT box{0, 0, 0, 0};

  Region() = default;
  explicit Region(const RECT& r) { SetRect(r); }
  void SetRect(const RECT& r);
  void Clear() { rects.clear(); box = RECT{0, 0, 0, 0}; }
  bool Empty() const { return rects.empty(); }
  int Complexity() const { return rects.empty() ? NULLREGION : rects.size() == 1 ? SIMPLEREGION : COMPLEXREGION; }
  void Offset(int dx, int dy);
  bool Contains(int x, int y) const;
  bool Intersects(const RECT& r) const;
  // Whether the region holds the rectangle whole (an empty one always).
  bool Holds(const RECT& r) const;
  // This region and o, as Combine(*this, o, RGN_AND) gives it; two
  // rectangles meet in place, in this region's storage.
  void AndWith(const Region& o);
  // This region less a rectangle, as Combine(*this, r, RGN_DIFF) gives it,
  // in one pass over the bands (without sorting every edge): for regions
  // that many small drawings cut.
  void SubtractRect(const RECT& r);
  // Appends a rectangle; fast when rectangles arrive in band order (row by
  // row, left to right), as when a shape is cut from a bitmap pixel by pixel.
  void UnionRect(const RECT& r);
  static Region Combine(const Region& a, const Region& b, int mode);
  // Builds from spans of single rows, sorted by y then x.
  struct Span {
    int y, x0, x1;
  };
  static Region FromSpans(std::vector<Span>& spans);
  void Normalize();  // finishes a region grown by UnionRect
  void RecomputeBox();
  bool operator==(const Region& o) const;

 private:
  bool dirty_ = false;
};

// ---- objects --------------------------------------------------------------------

enum : int { kIconType = 100 };

struct GdiObject {
  int type = 0;
  bool stock = false;
  virtual ~GdiObject() = default;
};

struct BitmapObj : GdiObject {
  Surface s;
  std::vector<uint8_t, PixelAllocator<uint8_t>> storage;  // owned pixels
  bool dib = false;
  BITMAPINFOHEADER bih{};
  DWORD bitfields[3]{};
  HDC selected_in = nullptr;
};

struct BrushObj : GdiObject {
  LOGBRUSH lb{};
  // Pattern brushes keep a copy of the pattern bitmap.
  std::shared_ptr<BitmapObj> pattern;
  bool dc_brush = false;  // stock DC_BRUSH: colour taken from the DC
  // The pattern in the pixel values of the last target format it was drawn
  // on (and, for a monochrome pattern, the colours it took), kept so that a
  // fill neither converts nor copies it again.
  struct Realized {
    int bpp = 0;
    bool rgb565 = false;
    std::vector<RGBQUAD> palette;
    COLORREF text = 0, bk = 0;
    std::shared_ptr<const std::vector<uint32_t>> px;
  } realized;
};

struct PenObj : GdiObject {
  int style = PS_SOLID;
  int width = 1;
  COLORREF color = 0;
  DWORD full_style = 0;
  bool dc_pen = false;
};

struct FontObj : GdiObject {
  LOGFONT lf{};
  // The realized font of `lf`, found on first use (fonts live as long as
  // the process; `lf` never changes once made).
  void* realized = nullptr;
};

struct RegionObj : GdiObject {
  Region rgn;
};

struct IconObj : GdiObject {
  bool is_icon = true;
  DWORD hot_x = 0, hot_y = 0;
  int width = 0, height = 0;
  HBITMAP mask = nullptr;   // monochrome; twice the height when there is no colour bitmap
  HBITMAP color = nullptr;  // may be NULL
  // The colour bitmap is the icon's own copy and never changes: whether it
  // has alpha, and its premultiplied copy, are worked out at the first draw.
  int has_alpha = -1;  // -1 not yet known
  HBITMAP premultiplied = nullptr;
  // Lent to every caller of LoadIcon or LoadCursor for the same module and
  // name: DestroyIcon leaves it alone.
  bool shared = false;
};

struct DcState {
  HGDIOBJ pen = nullptr, brush = nullptr, font = nullptr, bitmap = nullptr;
  COLORREF text = RGB(0, 0, 0), bk = RGB(255, 255, 255);
  int bk_mode = OPAQUE, rop2 = R2_COPYPEN, stretch_mode = BLACKONWHITE, fill_mode = ALTERNATE;
  int map_mode = MM_TEXT;
  UINT align = TA_LEFT | TA_TOP;
  POINT brush_org{0, 0}, vp_org{0, 0}, win_org{0, 0}, cur{0, 0};
  COLORREF dc_brush = RGB(255, 255, 255), dc_pen = RGB(0, 0, 0);
  int char_extra = 0;
  std::optional<Region> clip;  // device coordinates
};

struct DcObj : GdiObject {
  bool memory = true;
  Surface external;           // surface DCs: the window's pixels
  POINT origin{0, 0};         // surface pixel of device point (0, 0)
  bool has_vis = false;
  Region vis;  // with has_vis: visible region in device coordinates (surface DCs)
  DcState st;
  std::vector<DcState> saved;
  Region effective;  // clip in device coordinates
  bool effective_dirty = true;
  bool drawn = false;  // something was drawn since the window manager last asked
  bool screen = false;  // the screen's DC: its pixels are what the screen shows

  Surface* target();
  const Region& Clip();
  // The clip of a drawing operation, which marks the DC drawn. The fills
  // owed to the DC's window surface are written first, unless the operation
  // says it deals with them itself (settles them where it reads or keeps
  // part of the pixels, covers them where it overwrites them whole).
  const Region& DrawClip(bool owed_handled = false) {
    drawn = true;
    if (!owed_handled) SettleOwed();
    return Clip();
  }
  // Fills owed to the DC's window surface (owed.cpp), device coordinates:
  // whether it owes any; written inside r (or all); forgotten inside r, which
  // the caller overwrites whole; a solid fill of r kept owed instead of
  // written (false: too small, or not a window surface: the caller writes it).
  bool Owes() const;
  void SettleOwed(const RECT& r);
  void SettleOwed();
  void CoverOwed(const RECT& r);
  bool DeferFill(const RECT& r, uint32_t value);
  RECT InSurface(const RECT& r) const {
    return RECT{r.left + origin.x, r.top + origin.y, r.right + origin.x, r.bottom + origin.y};
  }
  POINT ToDevice(int x, int y) const {
    return POINT{x - st.win_org.x + st.vp_org.x, y - st.win_org.y + st.vp_org.y};
  }
  RECT ToDevice(const RECT& r) const {
    POINT a = ToDevice(r.left, r.top), b = ToDevice(r.right, r.bottom);
    return RECT{a.x, a.y, b.x, b.y};
  }
};

// Handle table (process-wide).
HGDIOBJ AddObject(std::unique_ptr<GdiObject> obj);
GdiObject* Lookup(HGDIOBJ h, int type = 0);
DcObj* LookupDc(HDC h);
BitmapObj* LookupBitmap(HGDIOBJ h);
RegionObj* LookupRegion(HGDIOBJ h);
void RemoveObject(HGDIOBJ h);
// Takes the object out of the table (its handle is dead) and hands it over.
std::unique_ptr<GdiObject> TakeObject(HGDIOBJ h);
velmora::RecursiveLock& GdiLock();

// Bitmap creation helpers.
HBITMAP NewBitmap(int width, int height, int bpp, bool dib, bool top_down, const RGBQUAD* palette, int ncolors,
                  void** bits_out);
// Describes packed DIB pixels (header, colour table, bits) as a surface;
// bits may be NULL to compute the layout only. False for formats we do not read.
bool DibSurface(const BITMAPINFO* bmi, UINT usage, const void* bits, Surface& out);
size_t DibImageSize(int width, int height, int bpp);
// Copies pixels between surfaces through RGB (alpha kept between 32-bit surfaces).
void ConvertRect(const Surface& src, int sx, int sy, Surface& dst, int dx, int dy, int w, int h);
// Screen size reported by GetDeviceCaps (the display sets it; 1280 x 1024 by default).
void SetScreenSize(int w, int h);
// The desktop's icon-title font (Tahoma 8 pt), for SystemParametersInfo.
void IconTitleLogFont(LOGFONT* lf);
// Copies a bitmap (same format, new handle).
HBITMAP CopyBitmap(HBITMAP src);
// Window surfaces: a DC drawing into externally owned 32-bit pixels. `origin`
// is the surface pixel of device point (0, 0); `visible` (device coordinates,
// copied; NULL = the whole surface) limits drawing.
HDC CreateSurfaceDC(void* pixels, int width, int height, int stride_bytes, POINT origin, HRGN visible);
BOOL SetSurfaceDCTarget(HDC hdc, void* pixels, int width, int height, int stride_bytes, POINT origin, HRGN visible);
// The same with the visible region itself (copied; NULL = the whole surface),
// for the window manager, which has it at hand and needs no region object.
BOOL RetargetSurfaceDC(HDC hdc, void* pixels, int width, int height, int stride_bytes, POINT origin,
                       const Region* visible);
// Solid fills owed to a window surface (32-bit pixels, rows of width * 4
// bytes): `where` (surface coordinates) gets `value` when something reads or
// partly draws there before a drawing overwrites it. SettleSurface writes
// all that is owed (before the pixels are read other than through a DC);
// ForgetSurface drops the surface (its pixels given up or reused).
void OweSurfaceFill(void* bits, int width, int height, const Region& where, uint32_t value);
void SettleSurface(const void* bits);
void ForgetSurface(const void* bits);
// The same inside a rectangle of surface coordinates, for a source surface.
void SettleSurfaceRect(const Surface& s, const RECT& r);
// Whether anything was drawn through the DC since the last call (which
// clears the mark): the window manager composes only surfaces drawn into.
bool TakeDCDrawn(HDC hdc);
// The window pixels under the device rectangle r of a window DC, for a
// caller that writes a whole picture there itself (a video surface locked
// in place): the address of r's top-left pixel and the row pitch, when the
// DC's clip holds r whole (nothing covers it) and its pixels are 32 bits;
// marks the DC drawn. NULL otherwise. The caller holds the GDI lock until it
// has written, so that the pixels are not moved meanwhile.
uint8_t* DcPixels32(HDC hdc, const RECT& r, ptrdiff_t* pitch);
// The screen's DC reads its pixels from the real screen when the window
// manager gives a reader (x, y: surface pixel, that is from the desktop's
// top-left): what another program shows there is read too. The reader is
// called with the GDI lock held and takes no lock of the window manager.
using ScreenPixelReader = bool (*)(int x, int y, COLORREF* colour);
void SetScreenPixelReader(ScreenPixelReader reader);
void MarkScreenDC(HDC hdc);

// ---- drawing primitives (device coordinates) -----------------------------------

// A source for blits: a surface region with the DC colours for mono conversion.
struct BlitSource {
  const Surface* s = nullptr;
  COLORREF text = 0, bk = 0xFFFFFF;  // the destination DC's colours (mono -> colour)
  COLORREF src_bk = 0xFFFFFF;         // the source DC's background (colour -> mono)
};

// A realised brush: pattern of destination pixel values, tiled from the brush origin.
struct Pattern {
  bool null = false;
  bool solid = true;
  uint32_t value = 0;
  int w = 0, h = 0;
  std::vector<uint32_t> px;
  std::shared_ptr<const std::vector<uint32_t>> shared_px;  // pattern brushes: px kept by the brush
  const uint32_t* pixels() const { return shared_px ? shared_px->data() : px.data(); }
  std::vector<uint8_t> transparent;  // hatch background in TRANSPARENT mode
  POINT org{0, 0};
};
Pattern RealizeBrush(DcObj* dc, HGDIOBJ brush);
Pattern SolidPattern(DcObj* dc, COLORREF c);

// Applies ROP3 to a device rectangle; the source pixel of device (x, y) is
// src surface (x + sx, y + sy).
void RopRect(DcObj* dc, RECT r, DWORD rop, const Pattern* pat, const BlitSource* src, int sx, int sy);
// A solid pattern copied onto a device rectangle of 32-bit pixels: what
// RopRect does with PATCOPY, the per-row choices made once. False (nothing
// drawn) when the pattern or the target is of another kind.
bool FillSolid32(DcObj* dc, const RECT& r, const Pattern& p);
// A premultiplied 32-bit picture over 32-bit pixels at 1:1 (icons), in
// place with pixman's OVER arithmetic: `r` in the DC's device coordinates,
// `sp` the picture's pixel at r's top-left corner.
void BlendSmallPremultiplied(DcObj* dc, const Surface& s, POINT sp, RECT r);
// Applies ROP2 with a pattern to spans (device coordinates).
void PaintSpans(DcObj* dc, const std::vector<Region::Span>& spans, const Pattern& pat, int rop2);

// Paints single-row spans one at a time, clipped to the DC's clip region
// band by band (rows best given top to bottom). Solid colours and patterns
// on 32-bit surfaces are combined in place; other formats go through one
// row buffer kept by the painter.
class SpanPainter {
 public:
  SpanPainter(DcObj* dc, const Pattern& pat, int rop2);
  void Paint(int y, int x0, int x1);
  // A whole rectangle, clip rectangle by clip rectangle.
  void PaintRect(const RECT& r);
  // Writes the fills the surface owes within `box`, which holds every span
  // the painter will paint: they then need no dealing with one by one.
  void SettleOwedIn(const RECT& box);
  bool Idle() const { return idle_; }
  // The value every pixel gets when the painter writes a constant (a solid
  // colour on a 32-bit surface under an operation that does not read it).
  bool Constant32(uint32_t* v) const {
    if (idle_ || d_->bpp != 32 || !pat_.solid || useD_) return false;
    *v = constant_;
    return true;
  }

 private:
  void Run(int x0, int x1, int y);
  void Owed(const RECT& r);
  const Pattern& pat_;
  Surface* d_ = nullptr;
  DcObj* window_ = nullptr;  // a window DC, whose surface may owe fills
  const Region* clip_ = nullptr;
  bool idle_ = true;
  uint8_t code_ = 0;
  bool useD_ = false, transp_ = false;
  uint32_t mask_ = 0, constant_ = 0;
  int ox_ = 0, oy_ = 0;
  size_t band_ = 0;  // first rectangle of the band last used
  bool have_band_ = false;
  std::vector<uint32_t> pbuf_, dbuf_;
  std::vector<uint8_t> tbuf_;
};
void NormalizeSpans(std::vector<Region::Span>& spans);
uint32_t Rop3(uint8_t code, uint32_t p, uint32_t s, uint32_t d);
uint32_t Rop2(int code, uint32_t p, uint32_t d);

// Shape scan conversion into spans.
void EllipseSpans(int l, int t, int r, int b, std::vector<Region::Span>& out);
void RoundRectSpans(int l, int t, int r, int b, int ew, int eh, std::vector<Region::Span>& out);
void PolygonSpans(const POINT* pts, const int* counts, int polys, int mode, std::vector<Region::Span>& out);
// The same for one closed four-point polygon under WINDING, without allocating.
void QuadSpans(const POINT* q, std::vector<Region::Span>& out);
// Wide polylines: each segment's band built once per shape and reused,
// and the spans of all segments merged row by row and painted once; arcs
// and thin segments whose box misses the clip left at once (on by default).
// Off, every segment is scan converted and its spans painted as they come,
// and every arc and thin segment walked; tests compare the two.
void SetWideStrokeMerging(bool on);

// Text rendering shared with user-side drawing.
int TextWidth(HDC hdc, const char* text, int len);

// System colours table.
COLORREF SysColor(int index);

// Small rectangle helpers (internal; the RECT API belongs to user32).
inline RECT Intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  if (r.left >= r.right || r.top >= r.bottom) r = RECT{0, 0, 0, 0};
  return r;
}
inline bool EmptyRect(const RECT& r) { return r.left >= r.right || r.top >= r.bottom; }
inline bool RectHolds(const RECT& outer, const RECT& inner) {
  return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
         outer.bottom >= inner.bottom;
}

// Where LoadImage finds module resources (set by the window system): the
// image's bytes, or a Windows path of its file in *path. false: no such resource.
using ImageResourceFn = bool (*)(HINSTANCE inst, LPCSTR name, UINT type, std::vector<uint8_t>* bytes,
                                 std::string* path);
void SetImageResourceHook(ImageResourceFn fn);
// Marks an icon or cursor as lent to many callers (DestroyIcon then leaves it).
void MarkIconShared(HICON h);

}  // namespace velgdi

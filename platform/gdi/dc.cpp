// Device contexts: memory DCs over selected bitmaps and surface DCs over
// window pixels; attributes, SaveDC/RestoreDC, coordinate origins (MM_TEXT
// only), clipping and device capabilities.
#include <cstring>

#include "gdi_internal.h"

namespace velgdi {

namespace {
int g_screen_w = 1280, g_screen_h = 1024;

HBITMAP DefaultBitmap() {
  static HBITMAP bmp = [] {
    HBITMAP b = NewBitmap(1, 1, 1, false, true, nullptr, 0, nullptr);
    static_cast<BitmapObj*>(Lookup(b, OBJ_BITMAP))->stock = true;
    return b;
  }();
  return bmp;
}

void InitState(DcState& st) {
  st.pen = GetStockObject(BLACK_PEN);
  st.brush = GetStockObject(WHITE_BRUSH);
  st.font = GetStockObject(SYSTEM_FONT);
}

// The object of a new surface DC, made once: every surface DC starts as a
// copy of it (and its stock objects need no looking up each time).
const DcObj& FreshSurfaceDc() {
  static const DcObj* fresh = [] {
    auto* dc = new DcObj;
    dc->type = OBJ_DC;
    dc->memory = false;
    InitState(dc->st);
    return dc;
  }();
  return *fresh;
}

// Surface DCs deleted, kept for the next ones: a window DC is made for every
// paint, and one kept takes no new memory for itself or its clip. Each is
// put back in a new DC's state before it is kept, so that nothing one user
// selected or set reaches the next; only the storage of its clip and visible
// region stays.
// Under the GDI lock.
constexpr size_t kSpareSurfaceDcs = 4;
std::vector<std::unique_ptr<DcObj>>& SpareSurfaceDcs() {
  static auto* s = new std::vector<std::unique_ptr<DcObj>>;
  return *s;
}

void KeepSurfaceDc(std::unique_ptr<DcObj> dc) {
  auto& spare = SpareSurfaceDcs();
  if (spare.size() == kSpareSurfaceDcs) return;
  Region effective = std::move(dc->effective), vis = std::move(dc->vis);
  *dc = FreshSurfaceDc();
  effective.SetRect(RECT{0, 0, 0, 0});
  vis.Clear();
  dc->effective = std::move(effective);
  dc->vis = std::move(vis);
  spare.push_back(std::move(dc));
}
}  // namespace

void SetScreenSize(int w, int h) {
  g_screen_w = w;
  g_screen_h = h;
}

Surface* DcObj::target() {
  if (!memory) return &external;
  BitmapObj* b = LookupBitmap(st.bitmap);
  return b ? &b->s : nullptr;
}

const Region& DcObj::Clip() {
  if (!effective_dirty) return effective;
  effective_dirty = false;
  Surface* s = target();
  if (!s || !s->bits) {
    effective.Clear();
    return effective;
  }
  // In the storage the clip had: a paint DC's one visible rectangle meets
  // the surface in place.
  effective.SetRect(RECT{-origin.x, -origin.y, s->width - origin.x, s->height - origin.y});
  if (has_vis) effective.AndWith(vis);
  if (st.clip) effective.AndWith(*st.clip);
  return effective;
}

HDC CreateSurfaceDC(void* pixels, int width, int height, int stride, POINT origin, HRGN visible) {
  std::unique_ptr<DcObj> dc;
  {
    std::lock_guard<velmora::RecursiveLock> g(GdiLock());
    auto& spare = SpareSurfaceDcs();
    if (!spare.empty()) {
      dc = std::move(spare.back());
      spare.pop_back();
    }
  }
  if (!dc) dc = std::make_unique<DcObj>(FreshSurfaceDc());
  HDC h = (HDC)AddObject(std::move(dc));
  if (!h) return nullptr;
  // A new DC targets no pixels already (a window DC is given its window's next).
  const bool none = !pixels && !width && !height && !stride && !origin.x && !origin.y && !visible;
  if (!none && !SetSurfaceDCTarget(h, pixels, width, height, stride, origin, visible)) {
    RemoveObject(h);
    return nullptr;
  }
  return h;
}

namespace {
BOOL Retarget(HDC hdc, void* pixels, int width, int height, int stride, POINT origin, const Region* visible) {
  DcObj* dc = LookupDc(hdc);
  if (!dc || dc->memory || width < 0 || height < 0) return FALSE;
  dc->external.bits = (uint8_t*)pixels;
  dc->external.width = width;
  dc->external.height = height;
  dc->external.stride = stride;
  dc->external.bpp = 32;
  dc->origin = origin;
  if (visible) {
    dc->vis = *visible;  // into the storage a kept DC has
    dc->vis.Normalize();
    dc->has_vis = true;
  } else {
    dc->has_vis = false;
    dc->vis.Clear();
  }
  dc->effective_dirty = true;
  return TRUE;
}
}  // namespace

BOOL SetSurfaceDCTarget(HDC hdc, void* pixels, int width, int height, int stride, POINT origin, HRGN visible) {
  std::lock_guard<velmora::RecursiveLock> g(GdiLock());
  RegionObj* r = visible ? LookupRegion(visible) : nullptr;
  if (r) r->rgn.Normalize();
  return Retarget(hdc, pixels, width, height, stride, origin, r ? &r->rgn : nullptr);
}

BOOL RetargetSurfaceDC(HDC hdc, void* pixels, int width, int height, int stride, POINT origin,
                       const Region* visible) {
  std::lock_guard<velmora::RecursiveLock> g(GdiLock());
  return Retarget(hdc, pixels, width, height, stride, origin, visible);
}

bool TakeDCDrawn(HDC hdc) {
  std::lock_guard<velmora::RecursiveLock> g(GdiLock());
  DcObj* dc = LookupDc(hdc);
  if (!dc) return false;
  bool drawn = dc->drawn;
  dc->drawn = false;
  return drawn;
}

uint8_t* DcPixels32(HDC hdc, const RECT& r, ptrdiff_t* pitch) {
  std::lock_guard<velmora::RecursiveLock> g(GdiLock());
  DcObj* dc = LookupDc(hdc);
  if (!dc || dc->memory || dc->screen || !pitch || EmptyRect(r)) return nullptr;
  Surface* s = dc->target();
  if (!s || !s->bits || s->bpp != 32 || !dc->Clip().Holds(r)) return nullptr;
  dc->SettleOwed(r);  // the caller may leave pixels as they are
  // The clip lies within the surface, so the rectangle does too.
  dc->drawn = true;
  *pitch = s->stride;
  return s->row(r.top + dc->origin.y) + (ptrdiff_t)(r.left + dc->origin.x) * 4;
}

}  // namespace velgdi

using namespace velgdi;

static DcObj* Dc(HDC h) { return LookupDc(h); }

HDC WINAPI CreateCompatibleDC(HDC) {
  auto dc = std::make_unique<DcObj>();
  dc->type = OBJ_MEMDC;
  dc->memory = true;
  InitState(dc->st);
  dc->st.bitmap = DefaultBitmap();
  return (HDC)AddObject(std::move(dc));
}

HDC WINAPI CreateDC(LPCSTR, LPCSTR, LPCSTR, const void*) {
  // A display DC without a window system: a surface DC with no pixels that
  // reports the screen's capabilities.
  return CreateSurfaceDC(nullptr, 0, 0, 0, POINT{0, 0}, nullptr);
}

BOOL WINAPI DeleteDC(HDC h) {
  std::lock_guard<velmora::RecursiveLock> g(GdiLock());
  DcObj* dc = Dc(h);
  if (!dc) return FALSE;
  auto release = [](HGDIOBJ b) {
    if (BitmapObj* bo = LookupBitmap(b)) bo->selected_in = nullptr;
  };
  release(dc->st.bitmap);
  for (auto& s : dc->saved) release(s.bitmap);
  if (dc->memory) {
    RemoveObject(h);
  } else {
    std::unique_ptr<GdiObject> obj = TakeObject(h);
    if (obj) KeepSurfaceDc(std::unique_ptr<DcObj>(static_cast<DcObj*>(obj.release())));
  }
  return TRUE;
}

HGDIOBJ WINAPI SelectObject(HDC h, HGDIOBJ obj) {
  std::lock_guard<velmora::RecursiveLock> g(GdiLock());
  DcObj* dc = Dc(h);
  GdiObject* o = Lookup(obj);
  if (!dc || !o) return nullptr;
  HGDIOBJ old = nullptr;
  switch (o->type) {
    case OBJ_PEN: old = dc->st.pen; dc->st.pen = obj; break;
    case OBJ_BRUSH: old = dc->st.brush; dc->st.brush = obj; break;
    case OBJ_FONT: old = dc->st.font; dc->st.font = obj; break;
    case OBJ_REGION:
      return (HGDIOBJ)(intptr_t)SelectClipRgn(h, (HRGN)obj);
    case OBJ_BITMAP: {
      if (!dc->memory) return nullptr;
      BitmapObj* b = static_cast<BitmapObj*>(o);
      if (obj == dc->st.bitmap) return obj;
      // A bitmap lives in one DC at a time; the stock default may be shared.
      if (b->selected_in && !b->stock) return nullptr;
      old = dc->st.bitmap;
      if (BitmapObj* ob = LookupBitmap(old)) ob->selected_in = nullptr;
      if (!b->stock) b->selected_in = h;
      dc->st.bitmap = obj;
      // Selecting a bitmap resets the clip to the whole bitmap.
      dc->st.clip.reset();
      dc->effective_dirty = true;
      break;
    }
    default:
      return nullptr;
  }
  return old;
}

HGDIOBJ WINAPI GetCurrentObject(HDC h, UINT type) {
  DcObj* dc = Dc(h);
  if (!dc) return nullptr;
  switch (type) {
    case OBJ_PEN: return dc->st.pen;
    case OBJ_BRUSH: return dc->st.brush;
    case OBJ_FONT: return dc->st.font;
    case OBJ_BITMAP: return dc->st.bitmap;
    default: return nullptr;
  }
}

int WINAPI SaveDC(HDC h) {
  DcObj* dc = Dc(h);
  if (!dc) return 0;
  dc->saved.push_back(dc->st);
  return (int)dc->saved.size();
}

BOOL WINAPI RestoreDC(HDC h, int n) {
  std::lock_guard<velmora::RecursiveLock> g(GdiLock());
  DcObj* dc = Dc(h);
  if (!dc) return FALSE;
  int count = (int)dc->saved.size();
  if (n < 0) n = count + 1 + n;
  if (n <= 0 || n > count) return FALSE;
  DcState st = std::move(dc->saved[n - 1]);
  dc->saved.resize(n - 1);
  // The clip in device pixels follows from the bitmap and the clip region
  // alone: a state that brings back the same two (an owner-drawn item that
  // left the clip alone) keeps it.
  const bool same_clip = st.bitmap == dc->st.bitmap && st.clip == dc->st.clip;
  if (st.bitmap != dc->st.bitmap) {
    if (BitmapObj* ob = LookupBitmap(dc->st.bitmap)) ob->selected_in = nullptr;
    BitmapObj* nb = LookupBitmap(st.bitmap);
    if (nb && !nb->stock) nb->selected_in = h;
  }
  dc->st = std::move(st);
  if (!same_clip) dc->effective_dirty = true;
  return TRUE;
}


// Every DC attribute is set the same way: refuse a bad handle or value with
// the call's own failure result, else store it and return the old value.
template <class T>
static T SwapAttr(HDC h, T DcState::*field, T value, T fail, bool valid = true) {
  DcObj* dc = Dc(h);
  if (!dc || !valid) return fail;
  T old = dc->st.*field;
  dc->st.*field = value;
  return old;
}
template <class T>
static T GetAttr(HDC h, T DcState::*field, T fail) {
  DcObj* dc = Dc(h);
  return dc ? dc->st.*field : fail;
}

constexpr int kNoCharExtra = (int)0x80000000;

COLORREF WINAPI SetTextColor(HDC h, COLORREF c) { return SwapAttr(h, &DcState::text, c, (COLORREF)CLR_INVALID); }
COLORREF WINAPI GetTextColor(HDC h) { return GetAttr(h, &DcState::text, (COLORREF)CLR_INVALID); }
COLORREF WINAPI SetBkColor(HDC h, COLORREF c) { return SwapAttr(h, &DcState::bk, c, (COLORREF)CLR_INVALID); }
COLORREF WINAPI GetBkColor(HDC h) { return GetAttr(h, &DcState::bk, (COLORREF)CLR_INVALID); }
int WINAPI SetBkMode(HDC h, int m) {
  return SwapAttr(h, &DcState::bk_mode, m, 0, m == TRANSPARENT || m == OPAQUE);
}
int WINAPI SetROP2(HDC h, int m) { return SwapAttr(h, &DcState::rop2, m, 0, m >= R2_BLACK && m <= R2_WHITE); }
int WINAPI SetStretchBltMode(HDC h, int m) {
  return SwapAttr(h, &DcState::stretch_mode, m, 0, m >= BLACKONWHITE && m <= HALFTONE);
}
int WINAPI SetPolyFillMode(HDC h, int m) {
  return SwapAttr(h, &DcState::fill_mode, m, 0, m == ALTERNATE || m == WINDING);
}
int WINAPI GetBkMode(HDC h) { return GetAttr(h, &DcState::bk_mode, 0); }
int WINAPI GetROP2(HDC h) { return GetAttr(h, &DcState::rop2, 0); }
int WINAPI GetStretchBltMode(HDC h) { return GetAttr(h, &DcState::stretch_mode, 0); }
int WINAPI GetPolyFillMode(HDC h) { return GetAttr(h, &DcState::fill_mode, 0); }
UINT WINAPI SetTextAlign(HDC h, UINT a) { return SwapAttr(h, &DcState::align, a, (UINT)GDI_ERROR); }
UINT WINAPI GetTextAlign(HDC h) { return GetAttr(h, &DcState::align, (UINT)GDI_ERROR); }
// Only MM_TEXT is drawn; other modes are remembered.
int WINAPI SetMapMode(HDC h, int m) { return SwapAttr(h, &DcState::map_mode, m, 0); }
int WINAPI GetMapMode(HDC h) { return GetAttr(h, &DcState::map_mode, 0); }
int WINAPI SetTextCharacterExtra(HDC h, int e) { return SwapAttr(h, &DcState::char_extra, e, kNoCharExtra); }
int WINAPI GetTextCharacterExtra(HDC h) { return GetAttr(h, &DcState::char_extra, kNoCharExtra); }

COLORREF WINAPI SetDCBrushColor(HDC h, COLORREF c) {
  return SwapAttr(h, &DcState::dc_brush, c, (COLORREF)CLR_INVALID);
}
COLORREF WINAPI SetDCPenColor(HDC h, COLORREF c) { return SwapAttr(h, &DcState::dc_pen, c, (COLORREF)CLR_INVALID); }

static BOOL SetPoint(HDC h, POINT DcState::*field, int x, int y, LPPOINT old, bool offset) {
  DcObj* dc = Dc(h);
  if (!dc) return FALSE;
  POINT& p = dc->st.*field;
  if (old) *old = p;
  if (offset) {
    p.x += x;
    p.y += y;
  } else {
    p = POINT{x, y};
  }
  return TRUE;
}
static BOOL GetPoint(HDC h, POINT DcState::*field, LPPOINT out) {
  DcObj* dc = Dc(h);
  if (!dc || !out) return FALSE;
  *out = dc->st.*field;
  return TRUE;
}

BOOL WINAPI SetBrushOrgEx(HDC h, int x, int y, LPPOINT old) { return SetPoint(h, &DcState::brush_org, x, y, old, false); }
BOOL WINAPI GetBrushOrgEx(HDC h, LPPOINT p) { return GetPoint(h, &DcState::brush_org, p); }
BOOL WINAPI SetViewportOrgEx(HDC h, int x, int y, LPPOINT old) { return SetPoint(h, &DcState::vp_org, x, y, old, false); }
BOOL WINAPI GetViewportOrgEx(HDC h, LPPOINT p) { return GetPoint(h, &DcState::vp_org, p); }
BOOL WINAPI OffsetViewportOrgEx(HDC h, int x, int y, LPPOINT old) { return SetPoint(h, &DcState::vp_org, x, y, old, true); }
BOOL WINAPI SetWindowOrgEx(HDC h, int x, int y, LPPOINT old) { return SetPoint(h, &DcState::win_org, x, y, old, false); }
BOOL WINAPI GetWindowOrgEx(HDC h, LPPOINT p) { return GetPoint(h, &DcState::win_org, p); }
BOOL WINAPI OffsetWindowOrgEx(HDC h, int x, int y, LPPOINT old) { return SetPoint(h, &DcState::win_org, x, y, old, true); }
BOOL WINAPI GetCurrentPositionEx(HDC h, LPPOINT p) { return GetPoint(h, &DcState::cur, p); }

BOOL WINAPI LPtoDP(HDC h, LPPOINT pts, int n) {
  DcObj* dc = Dc(h);
  if (!dc || (!pts && n)) return FALSE;
  for (int i = 0; i < n; ++i) pts[i] = dc->ToDevice(pts[i].x, pts[i].y);
  return TRUE;
}
BOOL WINAPI DPtoLP(HDC h, LPPOINT pts, int n) {
  DcObj* dc = Dc(h);
  if (!dc || (!pts && n)) return FALSE;
  for (int i = 0; i < n; ++i) {
    pts[i].x += dc->st.win_org.x - dc->st.vp_org.x;
    pts[i].y += dc->st.win_org.y - dc->st.vp_org.y;
  }
  return TRUE;
}

// ---- clipping --------------------------------------------------------------------

static int ClipResult(DcObj* dc) {
  const Region& r = dc->Clip();
  return r.Complexity();
}

int WINAPI ExtSelectClipRgn(HDC h, HRGN rgn, int mode) {
  std::lock_guard<velmora::RecursiveLock> g(GdiLock());
  DcObj* dc = Dc(h);
  if (!dc) return ERROR;
  dc->effective_dirty = true;
  if (!rgn) {
    if (mode != RGN_COPY) return ERROR;
    dc->st.clip.reset();
    return ClipResult(dc);
  }
  RegionObj* r = LookupRegion(rgn);
  if (!r) return ERROR;
  r->rgn.Normalize();
  // Clip regions are in device units, relative to the DC's origin.
  if (mode == RGN_COPY || !dc->st.clip) {
    if (mode == RGN_COPY || mode == RGN_AND || mode == RGN_OR) {
      dc->st.clip = r->rgn;
    } else {
      Surface* s = dc->target();
      Region all(RECT{-dc->origin.x, -dc->origin.y, s ? s->width - dc->origin.x : 0,
                      s ? s->height - dc->origin.y : 0});
      dc->st.clip = Region::Combine(all, r->rgn, mode);
    }
  } else {
    dc->st.clip = Region::Combine(*dc->st.clip, r->rgn, mode);
  }
  return ClipResult(dc);
}

int WINAPI SelectClipRgn(HDC h, HRGN rgn) { return ExtSelectClipRgn(h, rgn, RGN_COPY); }

static int ClipRect(HDC h, int l, int t, int r, int b, int mode) {
  DcObj* dc = Dc(h);
  if (!dc) return ERROR;
  RECT d = dc->ToDevice(RECT{l, t, r, b});
  if (d.left > d.right) std::swap(d.left, d.right);
  if (d.top > d.bottom) std::swap(d.top, d.bottom);
  Region rr(d);
  if (!dc->st.clip) {
    Surface* s = dc->target();
    dc->st.clip = Region(RECT{-dc->origin.x, -dc->origin.y, s ? s->width - dc->origin.x : 0,
                              s ? s->height - dc->origin.y : 0});
  }
  dc->st.clip = Region::Combine(*dc->st.clip, rr, mode);
  dc->effective_dirty = true;
  return ClipResult(dc);
}

int WINAPI IntersectClipRect(HDC h, int l, int t, int r, int b) { return ClipRect(h, l, t, r, b, RGN_AND); }
int WINAPI ExcludeClipRect(HDC h, int l, int t, int r, int b) { return ClipRect(h, l, t, r, b, RGN_DIFF); }

int WINAPI OffsetClipRgn(HDC h, int dx, int dy) {
  DcObj* dc = Dc(h);
  if (!dc) return ERROR;
  if (dc->st.clip) dc->st.clip->Offset(dx, dy);
  dc->effective_dirty = true;
  return ClipResult(dc);
}

int WINAPI GetClipBox(HDC h, LPRECT rc) {
  DcObj* dc = Dc(h);
  if (!dc || !rc) return ERROR;
  const Region& r = dc->Clip();
  RECT b = r.box;
  // Back to logical coordinates.
  b.left += dc->st.win_org.x - dc->st.vp_org.x;
  b.right += dc->st.win_org.x - dc->st.vp_org.x;
  b.top += dc->st.win_org.y - dc->st.vp_org.y;
  b.bottom += dc->st.win_org.y - dc->st.vp_org.y;
  *rc = r.Empty() ? RECT{0, 0, 0, 0} : b;
  return r.Complexity();
}

int WINAPI GetClipRgn(HDC h, HRGN rgn) {
  DcObj* dc = Dc(h);
  RegionObj* r = LookupRegion(rgn);
  if (!dc || !r) return -1;
  if (!dc->st.clip) return 0;
  r->rgn = *dc->st.clip;
  return 1;
}

BOOL WINAPI PtVisible(HDC h, int x, int y) {
  DcObj* dc = Dc(h);
  if (!dc) return FALSE;
  POINT p = dc->ToDevice(x, y);
  return dc->Clip().Contains(p.x, p.y);
}

BOOL WINAPI RectVisible(HDC h, const RECT* rc) {
  DcObj* dc = Dc(h);
  if (!dc || !rc) return FALSE;
  return dc->Clip().Intersects(dc->ToDevice(*rc));
}

int WINAPI GetDeviceCaps(HDC h, int index) {
  DcObj* dc = Dc(h);
  int bpp = 32;
  if (dc && dc->memory) {
    Surface* s = dc->target();
    if (s) bpp = s->bpp;
  }
  switch (index) {
    case TECHNOLOGY: return DT_RASDISPLAY;
    case HORZRES: case DESKTOPHORZRES: return g_screen_w;
    case VERTRES: case DESKTOPVERTRES: return g_screen_h;
    case HORZSIZE: return g_screen_w * 254 / 960;
    case VERTSIZE: return g_screen_h * 254 / 960;
    case BITSPIXEL: return bpp;
    case PLANES: return 1;
    case NUMCOLORS: return bpp <= 8 ? (1 << bpp) : -1;
    case LOGPIXELSX: case LOGPIXELSY: return 96;
    case RASTERCAPS: return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB;
    case SIZEPALETTE: return 0;
    case COLORRES: return 24;
    case DRIVERVERSION: return 0x4000;
    default: return 0;
  }
}

COLORREF WINAPI GetNearestColor(HDC h, COLORREF c) {
  DcObj* dc = Dc(h);
  if (!dc) return CLR_INVALID;
  Surface* s = dc->target();
  if (!s) return c & 0xFFFFFF;
  return PixelToColor(*s, ColorToPixel(*s, c));
}

BOOL WINAPI GdiFlush() { return TRUE; }

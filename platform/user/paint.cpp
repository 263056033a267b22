// Painting: update regions and WM_PAINT, BeginPaint/EndPaint with
// WM_NCPAINT and WM_ERASEBKGND, window DCs over each top-level window's
// surface clipped to the visible region, window shapes, layered windows,
// and handing the shown windows to the display's composition.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <optional>
#include <set>
#include <span>
#include <thread>
#include <unordered_map>

#include "compose.h"
#include "display.h"
#include "platform_internal.h"

#include "user_internal.h"

namespace veluser {

namespace {

struct DcRec {
  HWND hwnd = nullptr;
  bool window_dc = false;
  bool clip_children = false;
  bool paint = false;
  bool has_clip = false;
  Region clip;                 // with has_clip: client (or window) coordinates of the window
  Region reach;                // where it can draw, in its top-level window's coordinates
};
using DcMap = std::map<HDC, DcRec>;
DcMap& Dcs() {
  static DcMap d;
  return d;
}

// Entries of DCs released, kept with their regions' storage for the next
// ones: a paint takes one instead of a new map node and region lists. Under
// the window manager's lock.
constexpr size_t kSpareDcEntries = 4;
std::vector<DcMap::node_type>& SpareDcEntries() {
  static auto* s = new std::vector<DcMap::node_type>;
  return *s;
}

// A new entry for hdc in Dcs(), as a fresh DcRec would be apart from the
// storage its regions keep.
DcRec& AddDcRec(HDC hdc) {
  auto& spare = SpareDcEntries();
  if (spare.empty()) return Dcs()[hdc];
  DcMap::node_type node = std::move(spare.back());
  spare.pop_back();
  node.key() = hdc;
  DcRec& rec = Dcs().insert(std::move(node)).position->second;
  rec.hwnd = nullptr;
  rec.window_dc = rec.clip_children = rec.paint = rec.has_clip = false;
  rec.clip.Clear();
  rec.reach.Clear();
  return rec;
}

void DropDcRec(DcMap::iterator it) {
  DcMap::node_type node = Dcs().extract(it);
  auto& spare = SpareDcEntries();
  if (spare.size() < kSpareDcEntries) spare.push_back(std::move(node));
}
std::atomic<bool> g_dirty{true};

std::vector<uint32_t>& DeskPx() {
  static std::vector<uint32_t> p;
  return p;
}
RECT g_desk_bounds{};

HRGN ToHrgn(const Region& r) {
  HRGN h = CreateRectRgn(0, 0, 0, 0);
  std::lock_guard<velmora::RecursiveLock> g(velgdi::GdiLock());
  if (velgdi::RegionObj* o = velgdi::LookupRegion(h)) o->rgn = r;
  return h;
}

Region AndR(const Region& a, const Region& b) { return Region::Combine(a, b, RGN_AND); }
Region DiffR(const Region& a, const Region& b) { return Region::Combine(a, b, RGN_DIFF); }
Region OrR(const Region& a, const Region& b) { return Region::Combine(a, b, RGN_OR); }

RECT ToTop(Window* top, RECT r) {
  RECT t = ScreenWindowRect(top);
  OffsetRect(&r, -t.left, -t.top);
  return r;
}

// Window region of w placed in top-level coordinates.
Region ShapeInTop(Window* top, Window* w) {
  Region s = *w->wrgn;
  RECT r = ToTop(top, ScreenWindowRect(w));
  s.Offset(r.left, r.top);
  return s;
}

// Whether `outer` holds every rectangle of `inner` moved by (dx, dy):
// combining them would change nothing.
bool RegionHoldsAll(const Region& outer, const Region& inner, int dx = 0, int dy = 0) {
  for (const RECT& r : inner.rects)
    if (!outer.Holds(RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy})) return false;
  return true;
}

void VisibleWithin(Window* w, bool client, bool clip_children, const RECT* within, Region& rgn);

void Retarget(HDC hdc, DcRec& rec) {
  Window* w = W(rec.hwnd);
  Window* top = w ? TopLevel(w) : nullptr;
  if (!w || !top || !IsTopLevel(top) || top->px.empty()) {
    velgdi::SetSurfaceDCTarget(hdc, nullptr, 0, 0, 0, POINT{0, 0}, nullptr);
    rec.reach.Clear();
    return;
  }
  RECT area = ToTop(top, rec.window_dc ? ScreenWindowRect(w) : ScreenClientRect(w));
  // A DC limited to a part (a paint DC to its update region) needs the
  // visible region only there.
  RECT within{};
  if (rec.has_clip) {
    within = rec.clip.box;
    OffsetRect(&within, area.left, area.top);
  }
  // Worked out in the storage a kept entry has.
  Region& vis = rec.reach;
  VisibleWithin(w, !rec.window_dc, rec.clip_children, rec.has_clip ? &within : nullptr, vis);
  vis.Offset(-area.left, -area.top);
  // A paint's update rectangle over an open window meets it in place.
  if (rec.has_clip) vis.AndWith(rec.clip);
  velgdi::RetargetSurfaceDC(hdc, top->px.data(), top->sw, top->sh, top->sw * 4, POINT{area.left, area.top}, &vis);
  vis.Offset(area.left, area.top);
}

// Where a window DC can have drawn, in screen coordinates.
Region ReachOnScreen(const DcRec& rec) {
  Window* w = W(rec.hwnd);
  if (!w || rec.reach.Empty()) return Region();
  RECT t = ScreenWindowRect(TopLevel(w));
  Region r = rec.reach;
  r.Offset(t.left, t.top);
  return r;
}

HDC MakeDC(HWND hwnd, bool window_dc, bool clip_children, const Region* clip, bool paint) {
  HDC hdc = velgdi::CreateSurfaceDC(nullptr, 0, 0, 0, POINT{0, 0}, nullptr);
  if (!hdc) return nullptr;
  DcRec& rec = AddDcRec(hdc);
  rec.hwnd = hwnd;
  rec.window_dc = window_dc;
  rec.clip_children = clip_children;
  rec.paint = paint;
  if (clip) {
    rec.clip = *clip;  // into the storage a kept entry has
    rec.has_clip = true;
  }
  Retarget(hdc, rec);
  return hdc;
}

}  // namespace

void MarkDirty() { g_dirty = true; }

bool NeedsPaint(const Window* w) {
  return (w->style & WS_VISIBLE) && (!w->update.Empty() || w->ncpaint || w->internal_paint);
}

namespace {

// Per thread, its windows that have an update region, a frame or an
// internal paint pending (shown or not): a thread with none has no WM_PAINT
// to find, and its idle look for one walks no windows; with one, the look
// goes straight to it.
std::unordered_map<DWORD, std::vector<Window*>>& PendingPaints() {
  static auto* m = new std::unordered_map<DWORD, std::vector<Window*>>;
  return *m;
}

// The list of the thread asked for last (entries stay where they are, and
// one thread mostly asks in a row); NULL for a thread that never had a
// window with a paint pending, unless `make`. Under the window manager's lock.
std::vector<Window*>* PendingOf(DWORD tid, bool make) {
  static DWORD last_tid = 0;
  static std::vector<Window*>* last = nullptr;
  if (last && last_tid == tid) return last;
  auto& m = PendingPaints();
  if (make) {
    last = &m[tid];
  } else {
    auto it = m.find(tid);
    if (it == m.end()) return nullptr;
    last = &it->second;
  }
  last_tid = tid;
  return last;
}

}  // namespace

void NotePaintState(Window* w) {
  const bool pending = !w->update.Empty() || w->ncpaint || w->internal_paint;
  if (pending == w->paint_counted) return;
  w->paint_counted = pending;
  // A thread's entry stays when it empties: going back and forth makes no
  // node, and its list keeps its storage.
  std::vector<Window*>& list = *PendingOf(w->tid, true);
  if (pending) {
    list.push_back(w);
  } else if (auto it = std::find(list.begin(), list.end(), w); it != list.end()) {
    *it = list.back();
    list.pop_back();
  }
}

bool PaintsPending(DWORD tid, Window** only) {
  const std::vector<Window*>* list = PendingOf(tid, false);
  if (!list || list->empty()) return false;
  if (only) *only = list->size() == 1 ? list->front() : nullptr;
  return true;
}

namespace {

bool Meets(const RECT& a, const RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Where the client area of p starts in top-level coordinates: its
// children's window rectangles are relative to it.
POINT InTop(Window* top, Window* p) {
  const POINT o = ClientOrigin(p);
  const RECT t = ScreenWindowRect(top);
  return POINT{o.x - t.left, o.y - t.top};
}

// Whether the window's shape holds the rectangle (top-level coordinates)
// whole.
bool ShapeHolds(Window* top, Window* w, const RECT& r) {
  const RECT at = ToTop(top, ScreenWindowRect(w));
  return w->wrgn->Holds(RECT{r.left - at.left, r.top - at.top, r.right - at.left, r.bottom - at.top});
}

// The visible region into rgn, limited to `within` (top-level coordinates)
// when given. Rectangles that cannot change the region (a parent's client
// area holding it whole, a sibling or child apart from it) are not combined.
void VisibleWithin(Window* w, bool client, bool clip_children, const RECT* within, Region& rgn) {
  rgn.Clear();
  if (!Visible(w) || !w->parent) return;
  Window* top = TopLevel(w);
  RECT start = ToTop(top, client ? ScreenClientRect(w) : ScreenWindowRect(w));
  if (within && !IntersectRect(&start, &start, within)) return;
  rgn.SetRect(start);
  // A shape holding the region whole leaves it as it is.
  if (w->wrgn && !ShapeHolds(top, w, rgn.box)) rgn = AndR(rgn, ShapeInTop(top, w));
  for (Window* c = w; c != top && !rgn.Empty(); c = c->parent) {
    Window* p = c->parent;
    const RECT pc = ToTop(top, ScreenClientRect(p));
    if (!velgdi::RectHolds(pc, rgn.box)) rgn = AndR(rgn, Region(pc));
    if (p->wrgn && !ShapeHolds(top, p, rgn.box)) rgn = AndR(rgn, ShapeInTop(top, p));
    if (c->style & WS_CLIPSIBLINGS) {
      const POINT o = InTop(top, p);
      for (Window* s : p->children) {
        if (s == c) break;
        if (!(s->style & WS_VISIBLE)) continue;
        RECT sw = s->wr;
        OffsetRect(&sw, o.x, o.y);
        if (!Meets(sw, rgn.box)) continue;
        Region sr(sw);
        if (s->wrgn) sr = AndR(sr, ShapeInTop(top, s));
        rgn = DiffR(rgn, sr);
      }
    }
  }
  if (clip_children) {
    const POINT o = InTop(top, w);
    for (Window* c : w->children) {
      if (!(c->style & WS_VISIBLE)) continue;
      RECT cw = c->wr;
      OffsetRect(&cw, o.x, o.y);
      if (!Meets(cw, rgn.box)) continue;
      Region cr(cw);
      if (c->wrgn) cr = AndR(cr, ShapeInTop(top, c));
      rgn = DiffR(rgn, cr);
    }
  }
}

}  // namespace

Region VisibleRegion(Window* w, bool client, bool clip_children, bool) {
  Region rgn;
  VisibleWithin(w, client, clip_children, nullptr, rgn);
  return rgn;
}

namespace {

// Pixels of windows gone or resized, kept for the next ones: a popup menu
// or tooltip shown again then takes memory already in use instead of fresh
// pages, each of which costs a fault on first touch. A few are kept, the
// oldest dropped first. Under the GDI lock.
constexpr size_t kSpareSurfaces = 4;
std::vector<SurfacePixels>& SpareSurfaces() {
  static auto* s = new std::vector<SurfacePixels>;
  return *s;
}

void KeepSpare(SurfacePixels&& px) {
  if (px.capacity() == 0) return;
  auto& spare = SpareSurfaces();
  if (spare.size() == kSpareSurfaces) spare.erase(spare.begin());
  spare.push_back(std::move(px));
}

// n pixels, left as they are (a kept buffer holds its last window's
// pixels): the smallest kept buffer that holds them without wasting much,
// or new memory.
SurfacePixels NewSurfacePixels(size_t n) {
  auto& spare = SpareSurfaces();
  auto best = spare.end();
  for (auto it = spare.begin(); it != spare.end(); ++it)
    if (it->capacity() >= n && it->capacity() <= 2 * n + 16384 &&
        (best == spare.end() || it->capacity() < best->capacity()))
      best = it;
  SurfacePixels px;
  if (best != spare.end()) {
    px = std::move(*best);
    spare.erase(best);
  }
  px.resize(n);
  return px;
}

}  // namespace

bool ResizeSurface(Window* top) {
  // Held until every DC points at the new pixels: another thread may be
  // drawing through one of them.
  std::lock_guard<velmora::RecursiveLock> gdi(velgdi::GdiLock());
  int w = std::max(0, (int)(top->wr.right - top->wr.left));
  int h = std::max(0, (int)(top->wr.bottom - top->wr.top));
  bool ok = true;
  // A window not yet shown gets its pixels when it first shows: hidden
  // panels, tooltips and frames being laid out are made at sizes they never
  // show at, and touching fresh memory is most of a first paint. Its DCs
  // draw nowhere meanwhile, as any hidden window's.
  if (top->px.empty() && !Visible(top)) {
    top->sw = top->sh = 0;
  } else if (w != top->sw || h != top->sh) {
    try {
      SurfacePixels px = NewSurfacePixels((size_t)w * h);
      int cw = std::min(w, top->sw), ch = std::min(h, top->sh);
      if (cw > 0 && ch > 0) velgdi::SettleSurface(top->px.data());
      for (int y = 0; cw > 0 && y < ch; ++y)
        memcpy(px.data() + (size_t)y * w, top->px.data() + (size_t)y * top->sw, cw * 4);
      // The rest is black, written where something reads it before the
      // window's paint covers it: most of it is painted over at once.
      Region rest(RECT{0, 0, w, h});
      if (cw > 0 && ch > 0) rest = DiffR(rest, Region(RECT{0, 0, cw, ch}));
      velgdi::ForgetSurface(top->px.data());
      velgdi::OweSurfaceFill(px.data(), w, h, rest, 0xFF000000u);
      top->px.swap(px);
      top->sw = w, top->sh = h;
      KeepSpare(std::move(px));
    } catch (const std::bad_alloc&) {
      velgdi::ForgetSurface(top->px.data());
      SurfacePixels().swap(top->px);
      top->sw = top->sh = 0;
      ok = false;
    }
  }
  RetargetDCs(top);
  return ok;
}

void ReleaseSurface(Window* top) {
  std::lock_guard<velmora::RecursiveLock> gdi(velgdi::GdiLock());
  velgdi::ForgetSurface(top->px.data());
  KeepSpare(std::move(top->px));
  top->px = SurfacePixels();
  top->sw = top->sh = 0;
}

void RetargetDCs(Window* top) {
  for (auto& [hdc, rec] : Dcs()) {
    Window* w = W(rec.hwnd);
    if (w && TopLevel(w) == top) Retarget(hdc, rec);
  }
}

void DropDCs(Window* w) {
  std::lock_guard<velmora::RecursiveLock> gdi(velgdi::GdiLock());
  for (auto& [hdc, rec] : Dcs()) {
    Window* x = W(rec.hwnd);
    if (x && IsDescendant(w, x)) velgdi::SetSurfaceDCTarget(hdc, nullptr, 0, 0, 0, POINT{0, 0}, nullptr);
  }
}

void InvalidateLocked(Window* w, const Region* rgn, UINT flags) {
  if (!w || !Visible(w) || !w->parent) return;
  RECT client{0, 0, w->cr.right - w->cr.left, w->cr.bottom - w->cr.top};
  if (flags & RDW_INVALIDATE) {
    // The part of the client area concerned (a rectangle is cut to it in
    // place), in the stored form already: added to nothing, it is the
    // result, made in the storage the update region kept.
    bool added;
    if (w->update.Empty()) {
      w->update.SetRect(client);
      if (rgn) w->update.AndWith(*rgn);
      added = !w->update.Empty();
    } else {
      Region r(client);
      if (rgn) r.AndWith(*rgn);
      added = !r.Empty();
      if (added) w->update = OrR(w->update, r);
    }
    if (added && (flags & RDW_ERASE)) w->erase = true;
    if (flags & RDW_FRAME) w->ncpaint = true;
    if (flags & RDW_INTERNALPAINT) w->internal_paint = true;
    if (auto q = QueueOf(w->tid)) q->Wake();
  } else if (flags & RDW_VALIDATE) {
    Region r(client);
    if (rgn) r.AndWith(*rgn);
    w->update = DiffR(w->update, r);
    if ((flags & RDW_NOERASE) || w->update.Empty()) w->erase = false;
    if (flags & RDW_NOFRAME) w->ncpaint = false;
    if (flags & RDW_NOINTERNALPAINT) w->internal_paint = false;
  }
  if ((flags & RDW_INTERNALPAINT) && !(flags & RDW_INVALIDATE)) {
    // A paint asked for with nothing invalid comes all the same.
    w->internal_paint = true;
    if (auto q = QueueOf(w->tid)) q->Wake();
  }
  NotePaintState(w);
  bool kids = (flags & RDW_ALLCHILDREN) || (!(flags & RDW_NOCHILDREN) && !(w->style & WS_CLIPCHILDREN));
  if (!kids || w->children.empty()) return;
  Region whole;
  const Region* full = rgn;
  if (!full) {
    whole.SetRect(client);
    full = &whole;
  }
  for (Window* c : w->children) {
    if (!(c->style & WS_VISIBLE)) continue;
    if (!full->Intersects(c->wr)) continue;
    Region cr = *full;
    cr.Offset(-c->cr.left, -c->cr.top);
    InvalidateLocked(c, &cr, flags);
  }
}

void ExposeParent(Window* w, const RECT& r) {
  Window* p = w->parent;
  if (!p || !p->parent) return;
  Region rg(r);
  InvalidateLocked(p, &rg, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

// ---- composing the desktop ----------------------------------------------------

namespace {

using veldisplay::Layer;

// The shown top-level windows as the composition sees them, front to back.
std::vector<Layer> Layers() {
  std::vector<Layer> out;
  for (Window* t : Desktop()->children) {
    if (!(t->style & WS_VISIBLE) || t->message_only || t->px.empty()) continue;
    // A layered window shows nothing until its attributes are set.
    bool layered = t->layered_set && (t->exstyle & WS_EX_LAYERED);
    if ((t->exstyle & WS_EX_LAYERED) && !t->layered_set) continue;
    if (layered && (t->lwa & LWA_ALPHA) && t->alpha == 0) continue;
    velgdi::SettleSurface(t->px.data());  // composed as it shows
    Layer l;
    l.h = t->handle;
    l.wr = ScreenWindowRect(t);
    l.shape = t->wrgn ? *t->wrgn : Region(RECT{0, 0, t->sw, t->sh});
    l.shape = AndR(l.shape, Region(RECT{0, 0, t->sw, t->sh}));
    l.shape.Offset(l.wr.left, l.wr.top);
    l.alpha = layered && (t->lwa & LWA_ALPHA) && t->alpha != 255;
    l.key = layered && (t->lwa & LWA_COLORKEY);
    l.a = t->alpha;
    l.keypx = (GetRValue(t->key) << 16) | (GetGValue(t->key) << 8) | GetBValue(t->key);
    l.px = t->px.data();
    l.sw = t->sw;
    l.sh = t->sh;
    out.push_back(std::move(l));
  }
  return out;
}

veldisplay::Composed& LastComposed() {
  static veldisplay::Composed c;
  return c;
}

}  // namespace

// Composing reads the window surfaces, which other threads paint under the
// GDI lock: it holds that lock too, so the picture is never a half-painted one.
void Compose(std::vector<uint32_t>& out, int& width, int& height, RECT& bounds) {
  std::lock_guard<velmora::RecursiveLock> gdi(velgdi::GdiLock());
  bounds = VirtualScreen();
  width = bounds.right - bounds.left;
  height = bounds.bottom - bounds.top;
  out.resize((size_t)width * height);
  veldisplay::ComposeRegion(Layers(), Region(bounds), out.data(), width, bounds, GetSysColor(COLOR_BACKGROUND));
}

// Brings DeskPx() up to date, composing again only what changed; with
// `open`, also what DCs still open have drawn so far (drawing on the
// screen's own DC is kept only until the next such composition).
void ComposeDesktop(bool with_open) {
  std::lock_guard<velmora::RecursiveLock> gdi(velgdi::GdiLock());
  Region open;
  for (auto& [hdc, rec] : Dcs()) {
    if (!with_open || !velgdi::TakeDCDrawn(hdc)) continue;
    if (rec.hwnd) open = OrR(open, ReachOnScreen(rec));
    else LastComposed().valid = false;
  }
  RECT bounds = VirtualScreen();
  veldisplay::ComposeDesktop(LastComposed(), Layers(), bounds, GetSysColor(COLOR_BACKGROUND), open, DeskPx());
  g_desk_bounds = bounds;
}

// Where a top-level window's region leaves its rectangle open and no other
// shown window covers that spot: the screen shows what lies behind the
// program there. Desktop coordinates from its top-left.
std::vector<veldisplay::Box> DesktopHoles() {
  const std::vector<Layer> layers = Layers();
  Region holes;
  for (const Layer& l : layers) {
    Window* w = W(l.h);
    if (w && w->wrgn) holes = Region::Combine(holes, DiffR(Region(l.wr), l.shape), RGN_OR);
  }
  for (const Layer& l : layers) holes = DiffR(holes, l.shape);
  const RECT bounds = VirtualScreen();
  holes = AndR(holes, Region(bounds));
  std::vector<veldisplay::Box> out;
  for (const RECT& r : holes.rects)
    out.push_back({r.left - bounds.left, r.top - bounds.top, r.right - bounds.left, r.bottom - bounds.top});
  return out;
}

// The composed desktop for the screen, brought up to date; clears the
// dirty mark. `only_if_dirty` returns NULL when nothing changed. The caller
// holds the GDI lock while it reads the pixels: the screen's DC draws there.
const uint32_t* ComposedDesktop(int& width, int& height, bool only_if_dirty) {
  if (only_if_dirty && !g_dirty) return nullptr;
  g_dirty = false;
  ComposeDesktop(true);
  width = g_desk_bounds.right - g_desk_bounds.left;
  height = g_desk_bounds.bottom - g_desk_bounds.top;
  return DeskPx().data();
}

POINT DesktopOrigin() { return POINT{g_desk_bounds.left, g_desk_bounds.top}; }

void ResetDesktop(const RECT& bounds) {
  g_desk_bounds = bounds;
  g_dirty = true;
}

}  // namespace veluser

using namespace veluser;

// ---- DCs ------------------------------------------------------------------------------

HDC WINAPI GetDCEx(HWND hwnd, HRGN clip, DWORD flags) {
  Guard g(UserLock());
  if (!hwnd || hwnd == Desktop()->handle) {
    // The screen: a DC over the composed desktop, brought up to date with
    // what was drawn (a window still being painted shows once its DC is
    // released). What is drawn there stays until the next composition,
    // which then starts afresh.
    ComposeDesktop(false);
    const int w = g_desk_bounds.right - g_desk_bounds.left, h = g_desk_bounds.bottom - g_desk_bounds.top;
    HDC hdc = velgdi::CreateSurfaceDC(DeskPx().data(), w, h, w * 4, POINT{-g_desk_bounds.left, -g_desk_bounds.top},
                                      nullptr);
    if (hdc) {
      velgdi::MarkScreenDC(hdc);  // its GetPixel reads what the real screen shows
      AddDcRec(hdc);
    }
    return hdc;
  }
  Window* w = W(hwnd);
  if (!w) return nullptr;
  bool clip_children = (flags & DCX_CLIPCHILDREN) || (w->style & WS_CLIPCHILDREN);
  std::unique_ptr<Region> extra;
  if (clip && (flags & (DCX_INTERSECTRGN | DCX_EXCLUDERGN))) {
    std::lock_guard<velmora::RecursiveLock> gg(velgdi::GdiLock());
    if (velgdi::RegionObj* o = velgdi::LookupRegion(clip)) {
      Region c = o->rgn;
      if (flags & DCX_EXCLUDERGN) {
        RECT big{-100000, -100000, 100000, 100000};
        c = Region::Combine(Region(big), c, RGN_DIFF);
      }
      extra = std::make_unique<Region>(c);
    }
  }
  return MakeDC(hwnd, (flags & DCX_WINDOW) != 0, clip_children, extra.get(), false);
}

HDC WINAPI GetDC(HWND hwnd) { return GetDCEx(hwnd, nullptr, 0); }
HDC WINAPI GetWindowDC(HWND hwnd) { return GetDCEx(hwnd, nullptr, DCX_WINDOW); }

int WINAPI ReleaseDC(HWND, HDC hdc) {
  Guard g(UserLock());
  auto it = Dcs().find(hdc);
  if (it == Dcs().end()) return 0;
  if (velgdi::TakeDCDrawn(hdc)) {
    if (Window* w = W(it->second.hwnd)) {
      // Damage that holds the reach already stays as it is; none yet
      // becomes the reach, in the storage the damage kept.
      const RECT t = ScreenWindowRect(TopLevel(w));
      Region& damage = LastComposed().damage;
      if (damage.Empty()) {
        damage = it->second.reach;
        damage.Offset(t.left, t.top);
      } else if (!RegionHoldsAll(damage, it->second.reach, t.left, t.top)) {
        damage = OrR(damage, ReachOnScreen(it->second));
      }
    }
    else LastComposed().valid = false;  // the screen DC, or a window gone: compose all again
  }
  DropDcRec(it);
  DeleteDC(hdc);
  g_dirty = true;
  return 1;
}

HWND WINAPI WindowFromDC(HDC hdc) {
  Guard g(UserLock());
  auto it = Dcs().find(hdc);
  return it == Dcs().end() ? nullptr : it->second.hwnd;
}

HDC WINAPI BeginPaint(HWND hwnd, LPPAINTSTRUCT ps) {
  Region upd;
  RECT box;
  bool erase, nc;
  RECT client;
  HDC hdc = nullptr;
  {
    Guard g(UserLock());
    Window* w = W(hwnd);
    if (!w || !ps) return nullptr;
    erase = w->erase;
    nc = w->ncpaint;
    box = w->update.box;
    // Without a frame to paint first the DC is made at once, from the
    // update region in place, which keeps its storage for the next one.
    if (nc)
      upd = std::move(w->update);
    else
      hdc = MakeDC(hwnd, false, (w->style & WS_CLIPCHILDREN) != 0, &w->update, true);
    w->update.Clear();
    w->erase = w->ncpaint = w->internal_paint = false;
    NotePaintState(w);
    w->paints_begun++;
    client = RECT{0, 0, w->cr.right - w->cr.left, w->cr.bottom - w->cr.top};
  }
  HideCaret(hwnd);
  if (nc) {
    Send(hwnd, WM_NCPAINT, 1, 0);
    Guard g(UserLock());
    Window* w = W(hwnd);
    if (!w) return nullptr;
    hdc = MakeDC(hwnd, false, (w->style & WS_CLIPCHILDREN) != 0, &upd, true);
  }
  memset(ps, 0, sizeof(*ps));
  ps->hdc = hdc;
  ps->fErase = FALSE;
  if (erase) ps->fErase = Send(hwnd, WM_ERASEBKGND, (WPARAM)hdc, 0) ? FALSE : TRUE;
  IntersectRect(&ps->rcPaint, &box, &client);
  return hdc;
}

BOOL WINAPI EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
  if (!ps) return FALSE;
  ReleaseDC(hwnd, ps->hdc);
  ShowCaret(hwnd);
  return TRUE;
}

// ---- invalidation -------------------------------------------------------------------------

BOOL WINAPI RedrawWindow(HWND hwnd, const RECT* rc, HRGN rgn, UINT flags) {
  // One window, or for the screen every top-level one (only they need a list).
  HWND only = nullptr;
  std::vector<HWND> all;
  std::span<const HWND> targets;
  {
    Guard g(UserLock());
    if (!hwnd || hwnd == Desktop()->handle) {
      for (Window* t : Desktop()->children) all.push_back(t->handle);
      rc = nullptr, rgn = nullptr;
      flags |= RDW_ALLCHILDREN;
      g_dirty = true;
      targets = all;
    } else {
      if (!W(hwnd)) return FALSE;
      only = hwnd;
      targets = std::span<const HWND>(&only, 1);
    }
    // The region asked for, in storage kept for the next call (used only
    // here, under the lock).
    static Region* asked = new Region;
    for (HWND h : targets) {
      Window* w = W(h);
      const Region* r = nullptr;
      if (rgn) {
        std::lock_guard<velmora::RecursiveLock> gg(velgdi::GdiLock());
        if (velgdi::RegionObj* o = velgdi::LookupRegion(rgn)) *asked = o->rgn, r = asked;
      } else if (rc) {
        RECT n = *rc;
        if (n.left > n.right) std::swap(n.left, n.right);
        if (n.top > n.bottom) std::swap(n.top, n.bottom);
        asked->SetRect(n);
        r = asked;
      }
      InvalidateLocked(w, r, flags);
    }
  }
  if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) {
    for (HWND h : targets) {
      // A window without children is the whole list.
      std::vector<HWND> many;
      std::span<const HWND> list(&h, 1);
      if (flags & (RDW_ALLCHILDREN)) {
        Guard g(UserLock());
        Window* hw = W(h);
        if (hw && !hw->children.empty()) {
          std::vector<Window*> stack{hw};
          while (!stack.empty()) {
            Window* w = stack.back();
            stack.pop_back();
            if (!w) continue;
            many.push_back(w->handle);
            for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) stack.push_back(*it);
          }
          list = many;
        } else if (!hw) {
          list = {};
        }
      }
      for (HWND x : list) {
        bool need, nc, erase;
        {
          Guard g(UserLock());
          Window* w = W(x);
          if (!w || w->tid != GetCurrentThreadId()) continue;
          need = NeedsPaint(w);
          nc = w->ncpaint;
          erase = w->erase;
        }
        bool painted = false;
        if ((flags & RDW_UPDATENOW) && need) {
          // One WM_PAINT: its BeginPaint sends the pending frame and erase,
          // and tells in fErase whether the background still needs it.
          unsigned begun;
          {
            Guard g(UserLock());
            Window* w = W(x);
            if (!w) continue;
            begun = w->paints_begun;
            if (erase) w->unerased = w->update;
          }
          Send(x, WM_PAINT, 0, 0);
          Guard g(UserLock());
          Window* w = W(x);
          if (!w || w->paints_begun != begun) continue;
          // It did not validate: it must not get WM_PAINT forever. Its
          // frame and background are still due, as BeginPaint would have
          // sent them, so that what its children draw next lands on a
          // fresh background.
          w->update.Clear();
          w->erase = w->ncpaint = w->internal_paint = false;
          NotePaintState(w);
          painted = true;
        } else if (!(flags & RDW_ERASENOW)) {
          continue;
        }
        if (nc) {
          {
            Guard g(UserLock());
            if (Window* w = W(x)) {
              w->ncpaint = false;
              NotePaintState(w);
            }
          }
          Send(x, WM_NCPAINT, 1, 0);
        }
        if (erase) {
          HDC hdc;
          {
            Guard g(UserLock());
            Window* w = W(x);
            if (!w) continue;
            w->erase = false;
            hdc = MakeDC(x, false, (w->style & WS_CLIPCHILDREN) != 0, painted ? &w->unerased : &w->update, true);
          }
          Send(x, WM_ERASEBKGND, (WPARAM)hdc, 0);
          ReleaseDC(x, hdc);
        }
      }
    }
  }
  return TRUE;
}

BOOL WINAPI InvalidateRect(HWND hwnd, const RECT* rc, BOOL erase) {
  return RedrawWindow(hwnd, rc, nullptr, RDW_INVALIDATE | (erase ? RDW_ERASE : 0));
}
BOOL WINAPI InvalidateRgn(HWND hwnd, HRGN rgn, BOOL erase) {
  if (!rgn) return InvalidateRect(hwnd, nullptr, erase);
  return RedrawWindow(hwnd, nullptr, rgn, RDW_INVALIDATE | (erase ? RDW_ERASE : 0));
}
BOOL WINAPI ValidateRect(HWND hwnd, const RECT* rc) {
  return RedrawWindow(hwnd, rc, nullptr, RDW_VALIDATE | RDW_NOCHILDREN);
}
BOOL WINAPI ValidateRgn(HWND hwnd, HRGN rgn) {
  if (!rgn) return ValidateRect(hwnd, nullptr);
  return RedrawWindow(hwnd, nullptr, rgn, RDW_VALIDATE | RDW_NOCHILDREN);
}
BOOL WINAPI UpdateWindow(HWND hwnd) {
  if (!IsWindow(hwnd)) return FALSE;
  return RedrawWindow(hwnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
}

BOOL WINAPI GetUpdateRect(HWND hwnd, LPRECT rc, BOOL erase) {
  bool has;
  {
    Guard g(UserLock());
    Window* w = W(hwnd);
    if (!w) return FALSE;
    has = !w->update.Empty();
    if (rc) *rc = has ? w->update.box : RECT{0, 0, 0, 0};
  }
  if (has && erase) RedrawWindow(hwnd, nullptr, nullptr, RDW_ERASENOW | RDW_NOCHILDREN);
  return has;
}

int WINAPI GetUpdateRgn(HWND hwnd, HRGN rgn, BOOL erase) {
  Region u;
  {
    Guard g(UserLock());
    Window* w = W(hwnd);
    if (!w || !rgn) return ERROR;
    u = w->update;
  }
  {
    std::lock_guard<velmora::RecursiveLock> gg(velgdi::GdiLock());
    if (velgdi::RegionObj* o = velgdi::LookupRegion(rgn)) o->rgn = u;
  }
  if (!u.Empty() && erase) RedrawWindow(hwnd, nullptr, nullptr, RDW_ERASENOW | RDW_NOCHILDREN);
  return u.Complexity();
}

int WINAPI ExcludeUpdateRgn(HDC hdc, HWND hwnd) {
  Region u;
  {
    Guard g(UserLock());
    Window* w = W(hwnd);
    if (!w) return ERROR;
    u = w->update;
  }
  HRGN h = ToHrgn(u);
  int r = ExtSelectClipRgn(hdc, h, RGN_DIFF);
  DeleteObject(h);
  return r;
}

BOOL WINAPI LockWindowUpdate(HWND) { return TRUE; }

BOOL WINAPI ScrollWindow(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip) {
  // Without a rectangle the children move along with the content.
  UINT flags = SW_INVALIDATE | SW_ERASE | (scroll ? 0 : SW_SCROLLCHILDREN);
  return ScrollWindowEx(hwnd, dx, dy, scroll, clip, nullptr, nullptr, flags) != ERROR;
}

// ---- shapes and layered windows ------------------------------------------------------------

int WINAPI SetWindowRgn(HWND hwnd, HRGN rgn, BOOL redraw) {
  {
    Guard g(UserLock());
    Window* w = W(hwnd);
    if (!w) return 0;
    if (w->wrgn_handle && w->wrgn_handle != rgn) DeleteObject(w->wrgn_handle);
    w->wrgn_handle = rgn;
    w->wrgn.reset();
    if (rgn) {
      std::lock_guard<velmora::RecursiveLock> gg(velgdi::GdiLock());
      if (velgdi::RegionObj* o = velgdi::LookupRegion(rgn)) {
        o->rgn.Normalize();
        w->wrgn = std::make_unique<Region>(o->rgn);
      }
    }
    RetargetDCs(TopLevel(w));
    g_dirty = true;
    if (!IsTopLevel(w) && Visible(w)) {
      RECT r = w->wr;
      ExposeParent(w, r);
    }
  }
  if (redraw) RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
  return 1;
}

int WINAPI GetWindowRgn(HWND hwnd, HRGN rgn) {
  Guard g(UserLock());
  Window* w = W(hwnd);
  if (!w || !w->wrgn || !rgn) return ERROR;
  std::lock_guard<velmora::RecursiveLock> gg(velgdi::GdiLock());
  velgdi::RegionObj* o = velgdi::LookupRegion(rgn);
  if (!o) return ERROR;
  o->rgn = *w->wrgn;
  return o->rgn.Complexity();
}

BOOL WINAPI SetLayeredWindowAttributes(HWND hwnd, COLORREF key, BYTE alpha, DWORD flags) {
  Guard g(UserLock());
  Window* w = W(hwnd);
  if (!w || !(w->exstyle & WS_EX_LAYERED)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  w->layered_set = true;
  w->key = key;
  w->alpha = alpha;
  w->lwa = flags;
  g_dirty = true;
  return TRUE;
}

BOOL WINAPI GetLayeredWindowAttributes(HWND hwnd, COLORREF* key, BYTE* alpha, DWORD* flags) {
  Guard g(UserLock());
  Window* w = W(hwnd);
  if (!w || !w->layered_set) return FALSE;
  if (key) *key = w->key;
  if (alpha) *alpha = w->alpha;
  if (flags) *flags = w->lwa;
  return TRUE;
}

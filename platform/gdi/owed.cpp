// Solid fills owed to window surfaces: a window's new pixels are black and
// an erase is one colour over a large area, but most of those pixels are
// painted over at once (the window's own paint, its children's erases and
// paints). Such a fill is kept as a colour and a region per surface and
// written only where something reads the pixels, or draws in a way that
// keeps part of what is there, before a later drawing overwrites them. What
// every reader sees is what it would have seen had the fill been written at
// once.
//
// Under the GDI lock, like the pixels.
#include <cwchar>

#include "gdi_internal.h"

namespace velgdi {

namespace {

// Fills smaller than this are written at once: keeping them costs more
// than writing them.
constexpr long kDeferFrom = 8192;
// A fill whose region has grown this complex (holes punched by small
// drawings or reads) is written whole.
constexpr size_t kMostRects = 512;
// At most so many fills are kept per surface.
constexpr size_t kMostFills = 64;

struct OwedFill {
  uint32_t value = 0;
  Region rgn;  // surface coordinates; the fills of a surface are disjoint
};

struct OwedSurface {
  uint8_t* bits = nullptr;
  ptrdiff_t stride = 0;
  int width = 0, height = 0;
  std::vector<OwedFill> fills;
};

std::vector<OwedSurface>& Surfaces() {
  static auto* s = new std::vector<OwedSurface>;
  return *s;
}

// Surfaces that owe something: none, and every check ends at once.
size_t g_owing = 0;

OwedSurface* Find(const uint8_t* bits) {
  if (!bits) return nullptr;
  for (OwedSurface& o : Surfaces())
    if (o.bits == bits) return &o;
  return nullptr;
}

bool Meets(const RECT& a, const RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

void Write(OwedSurface& o, const RECT& r, uint32_t v) {
  const RECT c = Intersect(r, RECT{0, 0, o.width, o.height});
  if (EmptyRect(c)) return;
  const size_t n = size_t(c.right - c.left);
  for (int y = c.top; y < c.bottom; ++y)
    wmemset(reinterpret_cast<wchar_t*>(o.bits + y * o.stride) + c.left, static_cast<wchar_t>(v), n);
}

void Drop(OwedSurface& o, size_t i) {
  o.fills.erase(o.fills.begin() + ptrdiff_t(i));
  if (o.fills.empty()) --g_owing;
}

// Writes the owed fills inside r (all of them with no r) and forgets them there.
void Settle(OwedSurface& o, const RECT* r) {
  for (size_t i = 0; i < o.fills.size();) {
    OwedFill& f = o.fills[i];
    if (r && (!Meets(f.rgn.box, *r) || !f.rgn.Intersects(*r))) {
      ++i;
      continue;
    }
    if (!r || velgdi::RectHolds(*r, f.rgn.box)) {
      for (const RECT& q : f.rgn.rects) Write(o, q, f.value);
      Drop(o, i);
      continue;
    }
    for (const RECT& q : f.rgn.rects) Write(o, Intersect(q, *r), f.value);
    f.rgn.SubtractRect(*r);
    if (f.rgn.rects.size() > kMostRects)
      for (const RECT& q : f.rgn.rects) Write(o, q, f.value);
    if (f.rgn.Empty() || f.rgn.rects.size() > kMostRects) {
      Drop(o, i);
      continue;
    }
    ++i;
  }
}

// Forgets what is owed inside r: it is about to be overwritten whole.
void Cover(OwedSurface& o, const RECT& r) {
  for (size_t i = 0; i < o.fills.size();) {
    OwedFill& f = o.fills[i];
    if (!Meets(f.rgn.box, r) || !f.rgn.Intersects(r)) {
      ++i;
      continue;
    }
    if (velgdi::RectHolds(r, f.rgn.box)) {
      Drop(o, i);
      continue;
    }
    f.rgn.SubtractRect(r);
    if (f.rgn.Empty()) {
      Drop(o, i);
      continue;
    }
    // Many small drawings over a fill leave it in pieces: write it then.
    if (f.rgn.rects.size() > kMostRects) {
      for (const RECT& q : f.rgn.rects) Write(o, q, f.value);
      Drop(o, i);
      continue;
    }
    ++i;
  }
}

// Each fill kept apart (a window's erase, a child's erase over it): one
// region of all would grow complex, and every drawing over it would pay.
void Owe(OwedSurface& o, const Region& rgn, uint32_t v) {
  if (rgn.Empty()) return;
  if (o.fills.size() == kMostFills) {
    // Written, the oldest first: a window painted bit by bit in large fills.
    for (const RECT& q : o.fills.front().rgn.rects) Write(o, q, o.fills.front().value);
    Drop(o, 0);
  }
  if (o.fills.empty()) ++g_owing;
  o.fills.push_back(OwedFill{v, rgn});
}

OwedSurface* Owing(const uint8_t* bits) {
  if (!g_owing) return nullptr;
  OwedSurface* o = Find(bits);
  return o && !o->fills.empty() ? o : nullptr;
}

// The window surface a DC draws on, when it is one: the same pixels at the
// same size.
OwedSurface* Registered(const Surface& s) {
  OwedSurface* o = Find(s.bits);
  return o && o->width == s.width && o->height == s.height && o->stride == s.stride ? o : nullptr;
}

OwedSurface* Owing(const Surface& s) {
  if (!g_owing) return nullptr;
  OwedSurface* o = Registered(s);
  return o && !o->fills.empty() ? o : nullptr;
}

}  // namespace

void OweSurfaceFill(void* bits, int width, int height, const Region& where, uint32_t value) {
  std::lock_guard<velmora::RecursiveLock> g(GdiLock());
  if (!bits || width <= 0 || height <= 0) return;
  OwedSurface* o = Find(static_cast<uint8_t*>(bits));
  if (!o) {
    Surfaces().push_back(OwedSurface{static_cast<uint8_t*>(bits), ptrdiff_t(width) * 4, width, height, {}});
    o = &Surfaces().back();
  }
  Region in = Region::Combine(where, Region(RECT{0, 0, width, height}), RGN_AND);
  for (const RECT& r : in.rects) Cover(*o, r);
  Owe(*o, in, value);
}

void SettleSurface(const void* bits) {
  std::lock_guard<velmora::RecursiveLock> g(GdiLock());
  if (OwedSurface* o = Owing(static_cast<const uint8_t*>(bits))) Settle(*o, nullptr);
}

void ForgetSurface(const void* bits) {
  std::lock_guard<velmora::RecursiveLock> g(GdiLock());
  auto& all = Surfaces();
  for (auto it = all.begin(); it != all.end(); ++it)
    if (it->bits == bits) {
      if (!it->fills.empty()) --g_owing;
      all.erase(it);
      return;
    }
}

void SettleSurfaceRect(const Surface& s, const RECT& r) {
  if (OwedSurface* o = Owing(s)) Settle(*o, &r);
}

bool DcObj::Owes() const { return !memory && Owing(external); }

void DcObj::SettleOwed(const RECT& r) {
  if (memory) return;
  if (OwedSurface* o = Owing(external)) {
    const RECT s = InSurface(r);
    Settle(*o, &s);
  }
}

void DcObj::SettleOwed() {
  if (memory) return;
  if (OwedSurface* o = Owing(external)) Settle(*o, nullptr);
}

void DcObj::CoverOwed(const RECT& r) {
  if (memory) return;
  if (OwedSurface* o = Owing(external)) {
    const RECT s = InSurface(r);
    Cover(*o, s);
  }
}

bool DcObj::DeferFill(const RECT& r, uint32_t value) {
  if (memory || long(r.right - r.left) * long(r.bottom - r.top) < kDeferFrom) return false;
  OwedSurface* o = Registered(external);
  if (!o) return false;
  const RECT s = InSurface(r);
  if (g_owing && !o->fills.empty()) Cover(*o, s);
  Owe(*o, Region(s), value);
  return true;
}

}  // namespace velgdi

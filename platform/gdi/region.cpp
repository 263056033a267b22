// Regions: y-x banded rectangle lists, combined band by band. Implements
// rectangle, round rectangle, ellipse and polygon regions, CombineRgn and the
// queries. Round shapes use the same scan conversion as the drawing code.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include <sys/mman.h>

#include "gdi_internal.h"

namespace velgdi {

namespace {
constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kMappedFrom = size_t(4) << 20;
size_t MappedSize(size_t bytes) { return (bytes + kHugePage - 1) & ~(kHugePage - 1); }
}  // namespace

void* RegionStorageAllocate(size_t bytes) {
  if (bytes < kMappedFrom) return ::operator new(bytes);
  // Aligned to a huge page, so that every 2 MB of it can be one.
  const size_t size = MappedSize(bytes);
  void* p = mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  uintptr_t base = reinterpret_cast<uintptr_t>(p);
  uintptr_t aligned = (base + kHugePage - 1) & ~(uintptr_t)(kHugePage - 1);
  if (aligned > base) munmap(p, aligned - base);
  if (aligned + size < base + size + kHugePage) munmap(reinterpret_cast<void*>(aligned + size), base + kHugePage - aligned);
#ifdef MADV_HUGEPAGE
  madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
#endif
  return reinterpret_cast<void*>(aligned);
}

void RegionStorageFree(void* p, size_t bytes) {
  if (!p) return;
  if (bytes < kMappedFrom) {
    ::operator delete(p);
    return;
  }
  munmap(p, MappedSize(bytes));
}

void Region::SetRect(const RECT& r) {
  rects.clear();
  dirty_ = false;
  if (EmptyRect(r)) {
    box = RECT{0, 0, 0, 0};
    return;
  }
  rects.push_back(r);
  box = r;
}

void Region::RecomputeBox() {
  if (rects.empty()) {
    box = RECT{0, 0, 0, 0};
    return;
  }
  box = rects[0];
  for (const RECT& r : rects) {
    box.left = std::min(box.left, r.left);
    box.right = std::max(box.right, r.right);
    box.top = std::min(box.top, r.top);
    box.bottom = std::max(box.bottom, r.bottom);
  }
}

void Region::Offset(int dx, int dy) {
  Normalize();
  for (RECT& r : rects) {
    r.left += dx; r.right += dx; r.top += dy; r.bottom += dy;
  }
  if (!rects.empty()) {
    box.left += dx; box.right += dx; box.top += dy; box.bottom += dy;
  }
}

bool Region::Contains(int x, int y) const {
  if (x < box.left || x >= box.right || y < box.top || y >= box.bottom) return false;
  // Binary search the first rectangle whose bottom is below y.
  size_t lo = 0, hi = rects.size();
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    if (rects[mid].bottom <= y) lo = mid + 1;
    else hi = mid;
  }
  for (size_t i = lo; i < rects.size() && rects[i].top <= y; ++i)
    if (y < rects[i].bottom && x >= rects[i].left && x < rects[i].right) return true;
  return false;
}

bool Region::Intersects(const RECT& r) const {
  for (const RECT& q : rects)
    if (!EmptyRect(Intersect(q, r))) return true;
  return false;
}

// Each band of the region across the rectangle's rows must have one
// rectangle spanning it (a band's rectangles never touch).
bool Region::Holds(const RECT& in) const {
  if (EmptyRect(in)) return true;
  if (!RectHolds(box, in)) return false;
  int y = in.top;
  for (const RECT& q : rects) {
    if (y >= in.bottom) break;
    if (q.bottom <= y) continue;
    if (q.top > y) return false;  // a row of the rectangle outside the region
    if (q.left <= in.left && q.right >= in.right) y = q.bottom;
  }
  return y >= in.bottom;
}

void Region::AndWith(const Region& o) {
  if (rects.size() == 1 && o.rects.size() == 1 && !EmptyRect(rects[0]) && !EmptyRect(o.rects[0]))
    SetRect(Intersect(rects[0], o.rects[0]));
  else
    *this = Combine(*this, o, RGN_AND);
}

bool Region::operator==(const Region& o) const {
  if (rects.size() != o.rects.size()) return false;
  for (size_t i = 0; i < rects.size(); ++i)
    if (std::memcmp(&rects[i], &o.rects[i], sizeof(RECT)) != 0) return false;
  return true;
}

namespace {

struct Band {
  int top, bottom;
  std::vector<std::pair<int, int>> spans;
};

void AppendBand(RectList& out, size_t& last_band_start, int top, int bottom,
                const std::vector<std::pair<int, int>>& spans) {
  if (spans.empty() || top >= bottom) return;
  // Merge with the previous band when it touches and has the same spans.
  size_t prev_count = out.size() - last_band_start;
  if (prev_count == spans.size() && prev_count > 0 && out[last_band_start].bottom == top) {
    bool same = true;
    for (size_t i = 0; i < prev_count; ++i) {
      if (out[last_band_start + i].left != spans[i].first || out[last_band_start + i].right != spans[i].second) {
        same = false;
        break;
      }
    }
    if (same) {
      for (size_t i = 0; i < prev_count; ++i) out[last_band_start + i].bottom = bottom;
      return;
    }
  }
  last_band_start = out.size();
  for (auto& s : spans) out.push_back(RECT{s.first, top, s.second, bottom});
}

// Spans of band starting at index i (rects with the same top).
size_t BandEnd(const RectList& r, size_t i) {
  size_t j = i;
  while (j < r.size() && r[j].top == r[i].top) ++j;
  return j;
}

void CombineSpans(const RECT* a, size_t na, const RECT* b, size_t nb, int mode, std::vector<std::pair<int, int>>& out) {
  out.clear();
  // Sweep over x boundaries.
  size_t ia = 0, ib = 0;
  bool ina = false, inb = false;
  int start = 0;
  bool inside = false;
  while (ia < na * 2 || ib < nb * 2) {
    int xa = ia < na * 2 ? ((ia & 1) ? a[ia / 2].right : a[ia / 2].left) : INT32_MAX;
    int xb = ib < nb * 2 ? ((ib & 1) ? b[ib / 2].right : b[ib / 2].left) : INT32_MAX;
    int x = std::min(xa, xb);
    if (xa == x) { ina = !(ia & 1); ++ia; }
    if (xb == x) { inb = !(ib & 1); ++ib; }
    bool now;
    switch (mode) {
      case RGN_AND: now = ina && inb; break;
      case RGN_OR: now = ina || inb; break;
      case RGN_XOR: now = ina != inb; break;
      default: now = ina && !inb; break;
    }
    if (now && !inside) {
      start = x;
      inside = true;
    } else if (!now && inside) {
      if (x > start) {
        if (!out.empty() && out.back().second == start) out.back().second = x;
        else out.emplace_back(start, x);
      }
      inside = false;
    }
  }
}

}  // namespace

Region Region::Combine(const Region& a0, const Region& b0, int mode) {
  const Region& a = a0;
  const Region& b = b0;
  Region res;
  if (mode == RGN_COPY) return a;
  // Rectangles and empty regions, the most frequent operands (a paint DC's
  // update rectangle and visible area, an invalidated rectangle), give what
  // the sweep below would give without it.
  const bool rect_a = a.rects.size() == 1 && !EmptyRect(a.rects[0]);
  const bool rect_b = b.rects.size() == 1 && !EmptyRect(b.rects[0]);
  if (mode == RGN_AND) {
    // Nothing meets an empty region; two rectangles meet in one.
    if (a.rects.empty() || b.rects.empty()) return res;
    if (rect_a && rect_b) {
      res.SetRect(Intersect(a.rects[0], b.rects[0]));
      return res;
    }
  } else if (mode == RGN_OR || mode == RGN_XOR || mode == RGN_DIFF) {
    // A rectangle with nothing is itself, and so is a union of two
    // rectangles of which it holds the other; nothing less anything is nothing.
    if (mode == RGN_DIFF && a.rects.empty()) return res;
    if (rect_a && (b.rects.empty() || (mode == RGN_OR && rect_b && RectHolds(a.rects[0], b.rects[0])))) {
      res.SetRect(a.rects[0]);
      return res;
    }
    if (rect_b && (a.rects.empty() || (mode == RGN_OR && rect_a && RectHolds(b.rects[0], a.rects[0])))) {
      res.SetRect(b.rects[0]);
      return res;
    }
  }
  // Collect the y boundaries of both.
  std::vector<int> ys;
  ys.reserve((a.rects.size() + b.rects.size()) * 2);
  for (const RECT& r : a.rects) { ys.push_back(r.top); ys.push_back(r.bottom); }
  for (const RECT& r : b.rects) { ys.push_back(r.top); ys.push_back(r.bottom); }
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  size_t ia = 0, ib = 0;
  size_t last = 0;
  std::vector<std::pair<int, int>> spans;
  for (size_t k = 0; k + 1 < ys.size(); ++k) {
    int y0 = ys[k], y1 = ys[k + 1];
    while (ia < a.rects.size() && a.rects[ia].bottom <= y0) ia = BandEnd(a.rects, ia);
    while (ib < b.rects.size() && b.rects[ib].bottom <= y0) ib = BandEnd(b.rects, ib);
    const RECT* pa = nullptr; size_t na = 0;
    const RECT* pb = nullptr; size_t nb = 0;
    if (ia < a.rects.size() && a.rects[ia].top <= y0) { pa = &a.rects[ia]; na = BandEnd(a.rects, ia) - ia; }
    if (ib < b.rects.size() && b.rects[ib].top <= y0) { pb = &b.rects[ib]; nb = BandEnd(b.rects, ib) - ib; }
    if (!na && !nb) continue;
    CombineSpans(pa, na, pb, nb, mode, spans);
    AppendBand(res.rects, last, y0, y1, spans);
  }
  res.RecomputeBox();
  return res;
}

// Bands above and below the rectangle stay; one it crosses is cut in up to
// three, its middle losing the rectangle's columns; equal bands that come
// to touch are joined again.
void Region::SubtractRect(const RECT& r) {
  thread_local RectList out;
  out.clear();
  const RectList& in = rects;
  for (size_t i = 0; i < in.size();) {
    size_t end = i;
    while (end < in.size() && in[end].top == in[i].top) ++end;
    const LONG top = in[i].top, bottom = in[i].bottom;
    if (bottom <= r.top || top >= r.bottom || in[end - 1].right <= r.left || in[i].left >= r.right) {
      out.insert(out.end(), in.begin() + ptrdiff_t(i), in.begin() + ptrdiff_t(end));
      i = end;
      continue;
    }
    const LONG mid_top = std::max(top, r.top), mid_bottom = std::min(bottom, r.bottom);
    auto band = [&](LONG t, LONG b, bool cut) {
      if (t >= b) return;
      for (size_t k = i; k < end; ++k) {
        const RECT& q = in[k];
        if (!cut || q.right <= r.left || q.left >= r.right) {
          out.push_back(RECT{q.left, t, q.right, b});
          continue;
        }
        if (q.left < r.left) out.push_back(RECT{q.left, t, r.left, b});
        if (q.right > r.right) out.push_back(RECT{r.right, t, q.right, b});
      }
    };
    band(top, mid_top, false);
    band(mid_top, mid_bottom, true);
    band(mid_bottom, bottom, false);
    i = end;
  }
  // Join a band with the one above when they touch and have the same columns.
  RectList& res = rects;
  res.clear();
  size_t prev = 0, prev_end = 0;  // the last band written to res
  for (size_t i = 0; i < out.size();) {
    size_t end = i;
    while (end < out.size() && out[end].top == out[i].top) ++end;
    bool joined = false;
    if (prev_end > prev && res[prev].bottom == out[i].top && prev_end - prev == end - i) {
      joined = true;
      for (size_t k = 0; k < end - i && joined; ++k)
        joined = res[prev + k].left == out[i + k].left && res[prev + k].right == out[i + k].right;
    }
    if (joined) {
      for (size_t k = prev; k < prev_end; ++k) res[k].bottom = out[i].bottom;
    } else {
      prev = res.size();
      res.insert(res.end(), out.begin() + ptrdiff_t(i), out.begin() + ptrdiff_t(end));
      prev_end = res.size();
    }
    i = end;
  }
  RecomputeBox();
}

void Region::UnionRect(const RECT& r) {
  if (EmptyRect(r)) return;
  if (rects.empty()) {
    SetRect(r);
    return;
  }
  RECT& lastr = rects.back();
  // Same band, to the right of the last rectangle: extend or append.
  if (r.top == lastr.top && r.bottom == lastr.bottom && r.left >= lastr.left) {
    if (r.left <= lastr.right) lastr.right = std::max(lastr.right, r.right);
    else rects.push_back(r);
    box.left = std::min(box.left, r.left);
    box.right = std::max(box.right, r.right);
    dirty_ = true;
    return;
  }
  // A new band below everything: append, merge later.
  if (r.top >= lastr.bottom) {
    rects.push_back(r);
    box.left = std::min(box.left, r.left);
    box.right = std::max(box.right, r.right);
    box.bottom = std::max(box.bottom, r.bottom);
    dirty_ = true;
    return;
  }
  Normalize();
  Region one(r);
  *this = Combine(*this, one, RGN_OR);
}

void Region::Normalize() {
  if (!dirty_) return;
  dirty_ = false;
  RectList in;
  in.swap(rects);
  rects.reserve(in.size());
  size_t last = 0;
  std::vector<std::pair<int, int>> spans;
  for (size_t i = 0; i < in.size();) {
    size_t j = BandEnd(in, i);
    spans.clear();
    for (size_t k = i; k < j; ++k) spans.emplace_back(in[k].left, in[k].right);
    AppendBand(rects, last, in[i].top, in[i].bottom, spans);
    i = j;
  }
  RecomputeBox();
}

void NormalizeSpans(std::vector<Region::Span>& spans) {
  auto before = [](const Region::Span& a, const Region::Span& b) { return a.y != b.y ? a.y < b.y : a.x0 < b.x0; };
  // Shapes mostly emit their spans in order already.
  if (!std::is_sorted(spans.begin(), spans.end(), before)) std::sort(spans.begin(), spans.end(), before);
  size_t o = 0;
  for (size_t i = 0; i < spans.size(); ++i) {
    if (spans[i].x1 <= spans[i].x0) continue;
    if (o > 0 && spans[o - 1].y == spans[i].y && spans[i].x0 <= spans[o - 1].x1) {
      spans[o - 1].x1 = std::max(spans[o - 1].x1, spans[i].x1);
    } else {
      spans[o++] = spans[i];
    }
  }
  spans.resize(o);
}

Region Region::FromSpans(std::vector<Span>& spans) {
  NormalizeSpans(spans);
  Region res;
  size_t last = 0;
  std::vector<std::pair<int, int>> row;
  for (size_t i = 0; i < spans.size();) {
    size_t j = i;
    row.clear();
    while (j < spans.size() && spans[j].y == spans[i].y) {
      row.emplace_back(spans[j].x0, spans[j].x1);
      ++j;
    }
    AppendBand(res.rects, last, spans[i].y, spans[i].y + 1, row);
    i = j;
  }
  res.RecomputeBox();
  return res;
}

// ---- scan conversion ----------------------------------------------------------------

// Quarter-ellipse half widths: for a w x h box, the half width of row y of the
// top half (y from 0), computed at pixel centres.
static void EllipseRows(int w, int h, std::vector<int>& inset) {
  inset.assign(h, 0);
  if (w <= 0 || h <= 0) return;
  double a = w / 2.0, b = h / 2.0;
  for (int y = 0; y < h; ++y) {
    double dy = (y + 0.5) - b;
    double t = 1.0 - (dy * dy) / (b * b);
    double half = t > 0 ? a * std::sqrt(t) : 0.0;
    // Pixels whose centre lies within the ellipse; at least one pixel per row.
    int left = (int)std::ceil(a - half - 0.5);
    if (left < 0) left = 0;
    if (left > (w - 1) / 2) left = (w - 1) / 2;
    inset[y] = left;
  }
}

void EllipseSpans(int l, int t, int r, int b, std::vector<Region::Span>& out) {
  if (r < l) std::swap(l, r);
  if (b < t) std::swap(t, b);
  int w = r - l, h = b - t;
  if (w <= 0 || h <= 0) return;
  std::vector<int> inset;
  EllipseRows(w, h, inset);
  for (int y = 0; y < h; ++y) out.push_back(Region::Span{t + y, l + inset[y], r - inset[y]});
}

void RoundRectSpans(int l, int t, int r, int b, int ew, int eh, std::vector<Region::Span>& out) {
  if (r < l) std::swap(l, r);
  if (b < t) std::swap(t, b);
  int w = r - l, h = b - t;
  if (w <= 0 || h <= 0) return;
  ew = std::min(std::abs(ew), w);
  eh = std::min(std::abs(eh), h);
  if (ew < 2 || eh < 2) {
    for (int y = t; y < b; ++y) out.push_back(Region::Span{y, l, r});
    return;
  }
  std::vector<int> inset;
  EllipseRows(ew, eh, inset);
  int half_top = eh / 2;             // rows of the top corners
  int half_bottom = eh - eh / 2;     // rows of the bottom corners
  for (int y = 0; y < h; ++y) {
    int in = 0;
    if (y < half_top) in = inset[y];
    else if (y >= h - half_bottom) in = inset[eh - (h - y)];
    out.push_back(Region::Span{t + y, l + in, r - in});
  }
}

void PolygonSpans(const POINT* pts, const int* counts, int polys, int mode, std::vector<Region::Span>& out) {
  struct Edge {
    double x0, y0, x1, y1;
    int dir;
  };
  std::vector<Edge> edges;
  int ymin = INT32_MAX, ymax = INT32_MIN;
  const POINT* p = pts;
  for (int k = 0; k < polys; ++k) {
    int n = counts[k];
    for (int i = 0; i < n; ++i) {
      POINT a = p[i], b = p[(i + 1) % n];
      ymin = std::min(ymin, (int)a.y);
      ymax = std::max(ymax, (int)a.y);
      if (a.y == b.y) continue;
      if (a.y < b.y) edges.push_back(Edge{(double)a.x, (double)a.y, (double)b.x, (double)b.y, 1});
      else edges.push_back(Edge{(double)b.x, (double)b.y, (double)a.x, (double)a.y, -1});
    }
    p += n;
  }
  if (edges.empty()) return;
  std::vector<std::pair<double, int>> xs;
  for (int y = ymin; y < ymax; ++y) {
    double yc = y + 0.5;
    xs.clear();
    for (const Edge& e : edges) {
      if (yc < e.y0 || yc >= e.y1) continue;
      double x = e.x0 + (yc - e.y0) * (e.x1 - e.x0) / (e.y1 - e.y0);
      xs.emplace_back(x, e.dir);
    }
    std::sort(xs.begin(), xs.end());
    int wind = 0;
    for (size_t i = 0; i + 1 < xs.size(); ++i) {
      bool inside;
      if (mode == WINDING) {
        wind += xs[i].second;
        inside = wind != 0;
      } else {
        inside = (i % 2) == 0;
      }
      if (!inside) continue;
      // Pixels whose centre lies in [xa, xb).
      int x0 = (int)std::ceil(xs[i].first - 0.5);
      int x1 = (int)std::ceil(xs[i + 1].first - 0.5);
      if (x1 > x0) out.push_back(Region::Span{y, x0, x1});
    }
  }
}

// PolygonSpans of one closed four-point polygon under WINDING (a wide
// line's band), without its heap work: the same crossings, computed the
// same way, give the same spans.
namespace {

// The float crossings of one row, sorted and wound as PolygonSpans does.
template <class Edge>
void QuadRow(const Edge* edges, int ne, int y, std::vector<Region::Span>& out) {
  std::pair<double, int> xs[4];
  double yc = y + 0.5;
  int n = 0;
  for (int k = 0; k < ne; ++k) {
    const Edge& e = edges[k];
    if (yc < e.y0 || yc >= e.y1) continue;
    double x = e.x0 + (yc - e.y0) * (e.x1 - e.x0) / (e.y1 - e.y0);
    xs[n++] = {x, e.dir};
  }
  // Equal pairs are identical, so this order is std::sort's.
  for (int i = 1; i < n; ++i)
    for (int j = i; j > 0 && xs[j] < xs[j - 1]; --j) std::swap(xs[j], xs[j - 1]);
  int wind = 0;
  for (int i = 0; i + 1 < n; ++i) {
    wind += xs[i].second;
    if (wind == 0) continue;
    int x0 = (int)std::ceil(xs[i].first - 0.5);
    int x1 = (int)std::ceil(xs[i + 1].first - 0.5);
    if (x1 > x0) out.push_back(Region::Span{y, x0, x1});
  }
}

int64_t FloorDiv(int64_t a, int64_t b) {  // b > 0
  int64_t q = a / b;
  return (a % b != 0 && a < 0) ? q - 1 : q;
}

}  // namespace

void QuadSpans(const POINT* q, std::vector<Region::Span>& out) {
  // Within +-2^20 the crossing columns are computed exactly in integers, a
  // step per row: ceil(x - 1/2) of x = x0 + (y + 1/2 - y0) dx / dy. The
  // float form (QuadRow) errs by far less than 1 / (2 dy) there, the least
  // distance of such an x from a column edge it is not on, so both give the
  // same columns.
  constexpr LONG kExact = 1 << 20;
  bool exact = true;
  for (int i = 0; i < 4; ++i)
    exact = exact && q[i].x >= -kExact && q[i].x <= kExact && q[i].y >= -kExact && q[i].y <= kExact;
  if (exact) {
    struct Edge {
      double x0, y0, x1, y1;  // for rows of more than two crossings
      int dir, top, bottom;
      int64_t col, rest, b, stepq, stepr;  // col * b - rest = the numerator, 0 <= rest < b
    };
    Edge edges[4];
    int ne = 0;
    int ymin = INT32_MAX, ymax = INT32_MIN;
    for (int i = 0; i < 4; ++i) {
      POINT a = q[i], c = q[(i + 1) % 4];
      ymin = std::min(ymin, (int)a.y);
      ymax = std::max(ymax, (int)a.y);
      if (a.y == c.y) continue;
      Edge& e = edges[ne++];
      int dir = 1;
      if (a.y > c.y) std::swap(a, c), dir = -1;
      e.x0 = a.x, e.y0 = a.y, e.x1 = c.x, e.y1 = c.y, e.dir = dir, e.top = a.y, e.bottom = c.y;
      const int64_t dx = int64_t(c.x) - a.x, dy = int64_t(c.y) - a.y;
      e.b = 2 * dy;
      const int64_t num = (2 * int64_t(a.x) - 1) * dy + dx;  // at the edge's first row
      e.col = -FloorDiv(-num, e.b);
      e.rest = e.col * e.b - num;
      e.stepq = FloorDiv(2 * dx, e.b);
      e.stepr = 2 * dx - e.stepq * e.b;
    }
    if (ne == 0) return;
    // Bands of rows between the edges' ends, each with one set of edges.
    int cuts[10];
    int nc = 0;
    cuts[nc++] = ymin;
    cuts[nc++] = ymax;
    for (int k = 0; k < ne; ++k) cuts[nc++] = edges[k].top, cuts[nc++] = edges[k].bottom;
    // Ten at most: sorted in place, by insertion (std::sort's way for longer
    // ranges reads past the array as the compiler sees it).
    for (int i = 1; i < nc; ++i)
      for (int j = i; j > 0 && cuts[j - 1] > cuts[j]; --j) std::swap(cuts[j - 1], cuts[j]);
    nc = int(std::unique(cuts, cuts + nc) - cuts);
    auto step = [](Edge& e) {
      e.col += e.stepq;
      e.rest -= e.stepr;
      if (e.rest < 0) e.rest += e.b, e.col += 1;
    };
    for (int c = 0; c + 1 < nc; ++c) {
      const int from = cuts[c], to = cuts[c + 1];
      int on[4], n = 0, dirs = 0;
      for (int k = 0; k < ne; ++k)
        if (edges[k].top <= from && edges[k].bottom >= to) on[n++] = k, dirs += edges[k].dir;
      if (n == 0) continue;
      if (n == 2 && dirs == 0) {
        Edge& e0 = edges[on[0]];
        Edge& e1 = edges[on[1]];
        for (int y = from; y < to; ++y) {
          int64_t lo = std::min(e0.col, e1.col), hi = std::max(e0.col, e1.col);
          if (hi > lo) out.push_back(Region::Span{y, (int)lo, (int)hi});
          step(e0);
          step(e1);
        }
      } else {
        for (int y = from; y < to; ++y) {
          QuadRow(edges, ne, y, out);
          for (int i = 0; i < n; ++i) step(edges[on[i]]);
        }
      }
    }
    return;
  }
  struct Edge {
    double x0, y0, x1, y1;
    int dir;
  };
  Edge edges[4];
  int ne = 0;
  int ymin = INT32_MAX, ymax = INT32_MIN;
  for (int i = 0; i < 4; ++i) {
    POINT a = q[i], b = q[(i + 1) % 4];
    ymin = std::min(ymin, (int)a.y);
    ymax = std::max(ymax, (int)a.y);
    if (a.y == b.y) continue;
    if (a.y < b.y) edges[ne++] = Edge{(double)a.x, (double)a.y, (double)b.x, (double)b.y, 1};
    else edges[ne++] = Edge{(double)b.x, (double)b.y, (double)a.x, (double)a.y, -1};
  }
  if (ne == 0) return;
  for (int y = ymin; y < ymax; ++y) QuadRow(edges, ne, y, out);
}

}  // namespace velgdi

using namespace velgdi;

static HRGN NewRegion(Region&& r) {
  auto o = std::make_unique<RegionObj>();
  o->type = OBJ_REGION;
  o->rgn = std::move(r);
  return (HRGN)AddObject(std::move(o));
}

static RECT Ordered(int l, int t, int r, int b) {
  return RECT{std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b)};
}

HRGN WINAPI CreateRectRgn(int l, int t, int r, int b) { return NewRegion(Region(Ordered(l, t, r, b))); }
HRGN WINAPI CreateRectRgnIndirect(const RECT* rc) {
  if (!rc) return nullptr;
  return CreateRectRgn(rc->left, rc->top, rc->right, rc->bottom);
}

// The region of RoundRectSpans' rows, its rows between the corners (all of
// the box's width) taken as one band rather than row by row: a skinned
// window's frame makes one of these a screen high on every size change.
static Region RoundRectRegion(int l, int t, int r, int b, int ew, int eh) {
  Region res;
  int w = r - l, h = b - t;
  if (w <= 0 || h <= 0) return res;
  ew = std::min(std::abs(ew), w);
  eh = std::min(std::abs(eh), h);
  size_t last = 0;
  std::vector<std::pair<int, int>> row(1);
  auto band = [&](int y0, int y1, int in) {
    row[0] = {l + in, r - in};
    if (row[0].second > row[0].first) AppendBand(res.rects, last, t + y0, t + y1, row);
  };
  if (ew < 2 || eh < 2) {
    band(0, h, 0);
  } else {
    std::vector<int> inset;
    EllipseRows(ew, eh, inset);
    const int half_top = eh / 2, bottom_from = h - (eh - eh / 2);
    for (int y = 0; y < half_top; ++y) band(y, y + 1, inset[y]);
    band(half_top, bottom_from, 0);
    for (int y = bottom_from; y < h; ++y) band(y, y + 1, inset[eh - (h - y)]);
  }
  res.RecomputeBox();
  return res;
}

HRGN WINAPI CreateRoundRectRgn(int l, int t, int r, int b, int w, int h) {
  RECT o = Ordered(l, t, r, b);
  // Like Windows, round shapes exclude the right and bottom edge of the box.
  return NewRegion(RoundRectRegion(o.left, o.top, o.right - 1, o.bottom - 1, w, h));
}

HRGN WINAPI CreateEllipticRgn(int l, int t, int r, int b) {
  std::vector<Region::Span> spans;
  RECT o = Ordered(l, t, r, b);
  EllipseSpans(o.left, o.top, o.right - 1, o.bottom - 1, spans);
  return NewRegion(Region::FromSpans(spans));
}
HRGN WINAPI CreateEllipticRgnIndirect(const RECT* rc) {
  if (!rc) return nullptr;
  return CreateEllipticRgn(rc->left, rc->top, rc->right, rc->bottom);
}

HRGN WINAPI CreatePolyPolygonRgn(const POINT* pts, const INT* counts, int polys, int mode) {
  if (!pts || !counts || polys <= 0) return nullptr;
  for (int i = 0; i < polys; ++i)
    if (counts[i] < 2) return nullptr;
  std::vector<Region::Span> spans;
  PolygonSpans(pts, counts, polys, mode, spans);
  return NewRegion(Region::FromSpans(spans));
}

HRGN WINAPI CreatePolygonRgn(const POINT* pts, int count, int mode) {
  return CreatePolyPolygonRgn(pts, &count, 1, mode);
}

namespace {

// True when the rectangles are a region's stored form: bands top to bottom,
// each a row of rectangles of one height, left to right, neither overlapping
// nor touching, and no band a continuation of the one above it with the
// same columns.
bool IsBanded(const RECT* r, size_t n) {
  size_t prevStart = 0, prevCount = 0;
  for (size_t i = 0; i < n;) {
    const int top = r[i].top, bottom = r[i].bottom;
    if (top >= bottom) return false;
    if (prevCount && top < r[prevStart].bottom) return false;
    size_t j = i;
    for (; j < n && r[j].top == top; ++j) {
      if (r[j].bottom != bottom || r[j].left >= r[j].right) return false;
      if (j > i && r[j].left <= r[j - 1].right) return false;
    }
    if (prevCount == j - i && r[prevStart].bottom == top) {
      bool same = true;
      for (size_t k = 0; k < prevCount && same; ++k)
        same = r[prevStart + k].left == r[i + k].left && r[prevStart + k].right == r[i + k].right;
      if (same) return false;
    }
    prevStart = i;
    prevCount = j - i;
    i = j;
  }
  return true;
}

}  // namespace

HRGN WINAPI ExtCreateRegion(const void* xform, DWORD count, const RGNDATA* data) {
  if (!data || count < sizeof(RGNDATAHEADER) || data->rdh.iType != RDH_RECTANGLES) return nullptr;
  if ((uint64_t)data->rdh.nCount * sizeof(RECT) > count - sizeof(RGNDATAHEADER)) return nullptr;
  const RECT* r = reinterpret_cast<const RECT*>(data->Buffer);
  Region rgn;
  // Rectangles already in the stored form (as a shape cut from a bitmap
  // hands them over) are taken as they are, in one copy.
  if (IsBanded(r, data->rdh.nCount)) {
    rgn.rects.assign(r, r + data->rdh.nCount);
    rgn.RecomputeBox();
    return NewRegion(std::move(rgn));
  }
  rgn.rects.reserve(data->rdh.nCount);
  for (DWORD i = 0; i < data->rdh.nCount; ++i) {
    RECT q;
    std::memcpy(&q, &r[i], sizeof q);
    rgn.UnionRect(q);
  }
  rgn.Normalize();
  return NewRegion(std::move(rgn));
}

DWORD WINAPI GetRegionData(HRGN h, DWORD size, LPRGNDATA data) {
  RegionObj* o = LookupRegion(h);
  if (!o) return 0;
  o->rgn.Normalize();
  DWORD need = sizeof(RGNDATAHEADER) + (DWORD)(o->rgn.rects.size() * sizeof(RECT));
  if (!data) return need;
  if (size < need) return 0;
  data->rdh.dwSize = sizeof(RGNDATAHEADER);
  data->rdh.iType = RDH_RECTANGLES;
  data->rdh.nCount = (DWORD)o->rgn.rects.size();
  data->rdh.nRgnSize = (DWORD)(o->rgn.rects.size() * sizeof(RECT));
  data->rdh.rcBound = o->rgn.box;
  if (!o->rgn.rects.empty()) std::memcpy(data->Buffer, o->rgn.rects.data(), o->rgn.rects.size() * sizeof(RECT));
  return need;
}

int WINAPI CombineRgn(HRGN dst, HRGN s1, HRGN s2, int mode) {
  RegionObj* d = LookupRegion(dst);
  RegionObj* a = LookupRegion(s1);
  if (!d || !a || mode < RGN_AND || mode > RGN_COPY) return ERROR;
  if (mode == RGN_COPY) {
    if (d != a) {
      a->rgn.Normalize();
      d->rgn = a->rgn;
    }
    d->rgn.Normalize();
    return d->rgn.Complexity();
  }
  RegionObj* b = LookupRegion(s2);
  if (!b) return ERROR;
  // Fast path for growing a region one rectangle at a time in band order.
  if (mode == RGN_OR && d == a && b != a && b->rgn.rects.size() == 1 && !d->rgn.rects.empty()) {
    d->rgn.UnionRect(b->rgn.rects[0]);
    return d->rgn.rects.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
  }
  a->rgn.Normalize();
  b->rgn.Normalize();
  Region r = Region::Combine(a->rgn, b->rgn, mode);
  d->rgn = std::move(r);
  return d->rgn.Complexity();
}

int WINAPI OffsetRgn(HRGN h, int dx, int dy) {
  RegionObj* o = LookupRegion(h);
  if (!o) return ERROR;
  o->rgn.Offset(dx, dy);
  return o->rgn.Complexity();
}

BOOL WINAPI SetRectRgn(HRGN h, int l, int t, int r, int b) {
  RegionObj* o = LookupRegion(h);
  if (!o) return FALSE;
  o->rgn.SetRect(Ordered(l, t, r, b));
  return TRUE;
}

BOOL WINAPI PtInRegion(HRGN h, int x, int y) {
  RegionObj* o = LookupRegion(h);
  if (!o) return FALSE;
  o->rgn.Normalize();
  return o->rgn.Contains(x, y);
}

BOOL WINAPI RectInRegion(HRGN h, const RECT* rc) {
  RegionObj* o = LookupRegion(h);
  if (!o || !rc) return FALSE;
  o->rgn.Normalize();
  return o->rgn.Intersects(Ordered(rc->left, rc->top, rc->right, rc->bottom));
}

BOOL WINAPI EqualRgn(HRGN a, HRGN b) {
  RegionObj* x = LookupRegion(a);
  RegionObj* y = LookupRegion(b);
  if (!x || !y) return ERROR;
  x->rgn.Normalize();
  y->rgn.Normalize();
  return x->rgn == y->rgn;
}

int WINAPI GetRgnBox(HRGN h, LPRECT rc) {
  RegionObj* o = LookupRegion(h);
  if (!o || !rc) return ERROR;
  o->rgn.Normalize();
  *rc = o->rgn.box;
  return o->rgn.Complexity();
}

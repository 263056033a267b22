// Lines and shapes with Windows' edge rules, brush fills of rectangles and
// regions, and the classic 3-D drawing of user32 (DrawEdge, DrawFrameControl,
// DrawFocusRect).
//
// Rules kept: LineTo leaves out its end pixel; Rectangle, RoundRect and
// Ellipse cover right - left by bottom - top pixels including a 1-pixel pen
// (one pixel less each way with a null pen); wide pens are centred on the
// outline unless PS_INSIDEFRAME; styled cosmetic pens fill their gaps with the
// background colour in OPAQUE mode. Arc draws counter-clockwise only (the
// default direction); Pie and Chord are not implemented.
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "gdi_internal.h"

using namespace velgdi;
using Span = Region::Span;

namespace {

struct PenInfo {
  bool null = true;
  int style = PS_SOLID;
  int width = 1;
  COLORREF color = 0;
  bool inside = false;
};

PenInfo GetPen(DcObj* dc) {
  PenInfo p;
  PenObj* o = static_cast<PenObj*>(Lookup(dc->st.pen, OBJ_PEN));
  if (!o) return p;
  p.style = o->style;
  p.null = o->style == PS_NULL;
  p.width = std::max(1, o->width);
  p.color = o->dc_pen ? dc->st.dc_pen : o->color;
  p.inside = o->style == PS_INSIDEFRAME;
  return p;
}

// Dash patterns of the cosmetic styles (on, off, ...).
const std::vector<int>& DashPattern(int style) {
  static const std::vector<int> solid{}, dash{18, 6}, dot{3, 3}, dashdot{9, 6, 3, 6}, dashdotdot{9, 3, 3, 3, 3, 3},
      alt{1, 1};
  switch (style) {
    case PS_DASH: return dash;
    case PS_DOT: return dot;
    case PS_DASHDOT: return dashdot;
    case PS_DASHDOTDOT: return dashdotdot;
    case PS_ALTERNATE: return alt;
    default: return solid;
  }
}

// Off: the general way everywhere, for tests (SetWideStrokeMerging).
std::atomic<bool> g_mergeWideSwitch{true};
inline bool MergeWide() { return g_mergeWideSwitch.load(std::memory_order_relaxed); }

struct StyleState {
  int index = 0;
  int left = -1;
};

// Adds pixel (x, y) to `v`, growing the last span when the pixel continues it
// along its row.
inline void AddPixel(std::vector<Span>& v, int x, int y) {
  if (!v.empty()) {
    Span& l = v.back();
    if (l.y == y && (l.x1 == x || l.x0 == x + 1)) {
      if (l.x1 == x) l.x1 = x + 1;
      else l.x0 = x;
      return;
    }
  }
  v.push_back(Span{y, x, x + 1});
}

// One step of a dash pattern: whether the pixel is drawn.
inline bool DashStep(const std::vector<int>& dashes, StyleState& st) {
  if (st.left <= 0) {
    if (st.left == 0) st.index = (st.index + 1) % (int)dashes.size();
    st.left = dashes[st.index];
  }
  bool draw = (st.index % 2) == 0;
  --st.left;
  return draw;
}

// The dash pattern moved on by k steps (its state repeats every period).
void DashSkip(const std::vector<int>& dashes, StyleState& st, int64_t k) {
  if (dashes.empty() || k <= 0) return;
  DashStep(dashes, st);
  --k;
  int period = 0;
  for (int d : dashes) period += d;
  for (k %= period; k > 0; --k) DashStep(dashes, st);
}

// Bresenham from a to b, end pixel excluded; pixels inside `keep` go to `on`
// or `off` spans (the steps, and so the dash pattern, are those of the whole
// line). Only the steps whose pixels can fall inside `keep` are walked: the
// position after i steps has a closed form (the error term stays in
// [0, dx) along x and in (-dy, 0] along y), so the walk starts there.
template <class Plot>
void LinePixels(POINT a, POINT b, const std::vector<int>& dashes, StyleState& st, const RECT& keep, Plot&& plot) {
  int dx = std::abs(b.x - a.x), dy = std::abs(b.y - a.y);
  int sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
  int n = std::max(dx, dy);
  if (n <= 0) return;
  if (MergeWide() && (std::max(a.x, b.x) < keep.left || std::min(a.x, b.x) >= keep.right ||
                      std::max(a.y, b.y) < keep.top || std::min(a.y, b.y) >= keep.bottom)) {
    DashSkip(dashes, st, n);  // every step lies in the segment's box
    return;
  }
  const int err0 = (dx > dy ? dx : -dy) / 2;
  const bool xmajor = dx > dy;
  // Steps taken along the minor axis in the first i steps.
  auto minor = [&](int64_t i) -> int64_t {
    return xmajor ? (i * dy - err0 + dx - 1) / dx : (err0 + i * dx + dy - 1) / dy;
  };
  auto xat = [&](int64_t i) { return (int64_t)a.x + sx * (xmajor ? i : minor(i)); };
  auto yat = [&](int64_t i) { return (int64_t)a.y + sy * (xmajor ? minor(i) : i); };
  // Steps on the major axis inside the box.
  int64_t lo = 0, hi = n;
  {
    int64_t p = xmajor ? a.x : a.y, s = xmajor ? sx : sy;
    int64_t L = xmajor ? keep.left : keep.top, R = xmajor ? keep.right : keep.bottom;
    int64_t first = s > 0 ? L - p : p - R + 1, last = s > 0 ? R - p : p - L + 1;
    lo = std::max<int64_t>(lo, first);
    hi = std::min<int64_t>(hi, last);
  }
  // Then on the minor axis, which moves one way only: the first step at or
  // past a limit, found by bisection.
  auto first_step = [&](int64_t from, int64_t to, auto past) {
    while (from < to) {
      int64_t mid = from + (to - from) / 2;
      if (past(mid)) to = mid;
      else from = mid + 1;
    }
    return from;
  };
  if (lo < hi) {
    auto mv = [&](int64_t i) { return xmajor ? yat(i) : xat(i); };
    int64_t L = xmajor ? keep.top : keep.left, R = xmajor ? keep.bottom : keep.right;
    int s = xmajor ? sy : sx;
    int64_t in = first_step(lo, hi, [&](int64_t i) { return s > 0 ? mv(i) >= L : mv(i) < R; });
    int64_t out = first_step(in, hi, [&](int64_t i) { return s > 0 ? mv(i) >= R : mv(i) < L; });
    lo = in;
    hi = out;
  }
  if (lo >= hi) {
    DashSkip(dashes, st, n);
    return;
  }
  DashSkip(dashes, st, lo);
  int x = (int)xat(lo), y = (int)yat(lo);
  int err = xmajor ? (int)(err0 - lo * dy + minor(lo) * dx) : (int)(err0 + lo * dx - minor(lo) * dy);
  for (int64_t i = lo; i < hi; ++i) {
    bool draw = dashes.empty() || DashStep(dashes, st);
    if (y >= keep.top && y < keep.bottom && x >= keep.left && x < keep.right) plot(x, y, draw);
    int e2 = err;
    if (e2 > -dx) { err -= dy; x += sx; }
    if (e2 < dy) { err += dx; y += sy; }
  }
  DashSkip(dashes, st, n - hi);
}

// std::lround without the library call, the same for |v| < 2^52: the
// truncated part is exact there.
inline LONG RoundHalfAway(double v) {
  const long long t = static_cast<long long>(v);
  const double f = v - double(t);
  return LONG(t + (f >= 0.5) - (f <= -0.5));
}

// The band of a wide segment a-b: the rectangle of the pen's width along
// it, its corners rounded to pixels.
void BandCorners(POINT a, POINT b, int w, POINT q[4], double* nxo = nullptr, double* nyo = nullptr) {
  double half = w / 2.0;
  double vx = b.x - a.x, vy = b.y - a.y;
  double len = std::sqrt(vx * vx + vy * vy);
  double nx = -vy / len * half, ny = vx / len * half;
  if (nxo) *nxo = nx, *nyo = ny;
  q[0] = {RoundHalfAway(a.x + 0.5 + nx - 0.5), RoundHalfAway(a.y + 0.5 + ny - 0.5)};
  q[1] = {RoundHalfAway(b.x + 0.5 + nx - 0.5), RoundHalfAway(b.y + 0.5 + ny - 0.5)};
  q[2] = {RoundHalfAway(b.x + 0.5 - nx - 0.5), RoundHalfAway(b.y + 0.5 - ny - 0.5)};
  q[3] = {RoundHalfAway(a.x + 0.5 - nx - 0.5), RoundHalfAway(a.y + 0.5 - ny - 0.5)};
}

// A wide line is its segments' bands and a disc at every point. `round`
// holds the spans of the pen's w x w disc at (0, 0), the same at every
// point, so it is scan converted once per line.
void Disc(POINT c, int w, const std::vector<Span>& round, std::vector<Span>& out) {
  int l = c.x - w / 2, t = c.y - w / 2;
  for (const Span& sp : round) out.push_back(Span{t + sp.y, l + sp.x0, l + sp.x1});
}

void Band(POINT a, POINT b, int w, std::vector<Span>& out) {
  if (a.x == b.x && a.y == b.y) return;
  POINT q[4];
  BandCorners(a, b, w, q);
  QuadSpans(q, out);
}

// Bands by their segment's direction and length and the pen's width. Where
// the corners lie within +-2^20 (the band's spans are exact there, so they
// move with the segment) and the normal's parts are clear of a half (so
// each corner is the point plus one rounded offset, wherever the point is),
// a band is its shape at the origin moved to the segment's start.
class BandCache {
 public:
  void Add(POINT a, POINT b, int w, std::vector<Span>& out) {
    const int64_t dx64 = int64_t(b.x) - a.x, dy64 = int64_t(b.y) - a.y;
    constexpr int kReach = 128, kFar = (1 << 20) - 2 * kReach - 64;
    if (w > 64 || dx64 < -kReach || dx64 > kReach || dy64 < -kReach || dy64 > kReach || a.x < -kFar || a.x > kFar ||
        a.y < -kFar || a.y > kFar) {
      Band(a, b, w, out);
      return;
    }
    const int dx = int(dx64), dy = int(dy64);
    if (dx == 0 && dy == 0) return;
    Entry& e = entries_[(unsigned(dx) * 73856093u ^ unsigned(dy) * 19349663u ^ unsigned(w) * 83492791u) % kEntries];
    if (!e.used || e.dx != dx || e.dy != dy || e.w != w) {
      e.used = true, e.dx = dx, e.dy = dy, e.w = w;
      e.spans.clear();
      POINT q[4];
      double nx, ny;
      BandCorners(POINT{0, 0}, POINT{dx, dy}, w, q, &nx, &ny);
      auto clear = [](double v) {
        const double f = std::fabs(v - std::floor(v) - 0.5);
        return f > 1e-6;
      };
      // The corners are q[0] = a + r, q[3] = a - r (and the same from b) for
      // r = the rounded normal, when no part of it is near a half.
      e.moves = clear(nx) && clear(ny) && q[0].x == -q[3].x && q[0].y == -q[3].y;
      if (e.moves) QuadSpans(q, e.spans);
      if (e.spans.size() > kMostSpans) std::vector<Span>().swap(e.spans), e.moves = false;
    }
    if (!e.moves) {
      Band(a, b, w, out);
      return;
    }
    for (const Span& sp : e.spans) out.push_back(Span{sp.y + a.y, sp.x0 + a.x, sp.x1 + a.x});
  }

 private:
  static constexpr unsigned kEntries = 509;
  static constexpr size_t kMostSpans = 320;  // kept per entry
  struct Entry {
    bool used = false, moves = false;
    int dx = 0, dy = 0, w = 0;
    std::vector<Span> spans;
  };
  Entry entries_[kEntries];
};

// Single-row spans gathered as bits over a box, to be painted row by row
// with every pixel once.
class RowMask {
 public:
  // False when the box is too large to be worth it.
  bool Reset(const RECT& box, size_t limit) {
    box_ = box;
    words_ = (box.right - box.left + 63) / 64;
    const size_t n = size_t(words_) * size_t(box.bottom - box.top);
    if (n > limit) return false;
    bits_.assign(n, 0);
    return true;
  }
  void Trim() {
    if (bits_.capacity() > (1u << 16)) std::vector<uint64_t>().swap(bits_);
  }
  void Add(const Span& sp) {
    if (sp.y < box_.top || sp.y >= box_.bottom) return;
    int a = std::max(sp.x0, int(box_.left)) - box_.left, b = std::min(sp.x1, int(box_.right)) - box_.left;
    if (b <= a) return;
    uint64_t* row = bits_.data() + size_t(sp.y - box_.top) * words_;
    const int wa = a >> 6, wb = (b - 1) >> 6;
    const uint64_t first = ~0ull << (a & 63), last = ~0ull >> (63 - ((b - 1) & 63));
    if (wa == wb) {
      row[wa] |= first & last;
      return;
    }
    row[wa] |= first;
    for (int i = wa + 1; i < wb; ++i) row[i] = ~0ull;
    row[wb] |= last;
  }
  template <class F>
  void Runs(F&& f) const {
    for (int y = box_.top; y < box_.bottom; ++y) {
      const uint64_t* row = bits_.data() + size_t(y - box_.top) * words_;
      int x = 0;
      for (;;) {
        int i = x >> 6;
        if (i >= words_) break;
        uint64_t cur = row[i] & (~0ull << (x & 63));
        while (!cur && ++i < words_) cur = row[i];
        if (!cur) break;
        const int start = i * 64 + __builtin_ctzll(cur);
        // The run ends at the first clear bit after its start.
        uint64_t gap = ~row[i] & (~0ull << (start & 63));
        while (!gap && ++i < words_) gap = ~row[i];
        const int end = gap ? i * 64 + __builtin_ctzll(gap) : words_ * 64;
        f(y, int(box_.left) + start, int(box_.left) + end);
        x = end;
      }
    }
  }

 private:
  RECT box_{};
  int words_ = 0;
  std::vector<uint64_t> bits_;
};

}  // namespace

namespace velgdi {
void SetWideStrokeMerging(bool on) { g_mergeWideSwitch.store(on, std::memory_order_relaxed); }
}  // namespace velgdi

namespace {

// (`known`: the DC's pen, when the caller has it already.)
void StrokePolyline(DcObj* dc, const POINT* pts, int n, bool closed, const PenInfo* known = nullptr) {
  const PenInfo pen = known ? *known : GetPen(dc);
  if (pen.null || n < 2) return;
  // Buffers kept from call to call (a board strokes thousands of short
  // lines), let go of when one grew large. Every caller holds the drawing
  // lock, and none strokes again inside.
  struct Scratch {
    std::vector<POINT> dp;
    std::vector<Span> on, round;
    int roundWidth = -1;
    BandCache bands;
    RowMask mask;
  };
  static Scratch& scratch = *new Scratch;  // never freed: drawing may go on while the process ends
  struct Trim {
    Scratch& s;
    ~Trim() {
      s.on.clear();
      if (s.on.capacity() > (1u << 16)) std::vector<Span>().swap(s.on);
      if (s.dp.capacity() > (1u << 16)) std::vector<POINT>().swap(s.dp);
      s.mask.Trim();
    }
  } trim{scratch};
  std::vector<POINT>& dp = scratch.dp;
  dp.resize(n);
  for (int i = 0; i < n; ++i) dp[i] = dc->ToDevice(pts[i].x, pts[i].y);
  // Where the result does not read the destination, a pixel met twice gets
  // the same value: only operations that read it need each pixel once.
  const int rop2 = dc->st.rop2;
  const bool once = !(rop2 == R2_BLACK || rop2 == R2_WHITE || rop2 == R2_COPYPEN || rop2 == R2_NOTCOPYPEN);
  const Pattern ink = SolidPattern(dc, pen.color);
  const int segs = closed ? n : n - 1;
  const auto& dashes = DashPattern(pen.style);
  std::vector<Span>& on = scratch.on;
  std::vector<Span> off;
  if (pen.width <= 1) {
    StyleState st;
    // The spans go through a painter, which deals with owed fills.
    const Region& clip = dc->DrawClip(true);
    const RECT keep = clip.box;
    uint32_t v = 0;
    SpanPainter direct(dc, ink, rop2);
    if (clip.rects.size() == 1 && direct.Constant32(&v) && (dashes.empty() || dc->st.bk_mode != OPAQUE)) {
      // A constant into a rectangular clip, the gaps of a style left as they
      // are: each pixel is written where the walk meets it (owed fills
      // written first under the line's box).
      if (dc->Owes()) {
        RECT box{dp[0].x, dp[0].y, dp[0].x + 1, dp[0].y + 1};
        for (int i = 1; i < n; ++i)
          box = RECT{std::min(box.left, dp[i].x), std::min(box.top, dp[i].y), std::max(box.right, dp[i].x + 1),
                     std::max(box.bottom, dp[i].y + 1)};
        dc->SettleOwed(Intersect(box, keep));
      }
      Surface* s = dc->target();
      const int ox = dc->origin.x, oy = dc->origin.y;
      for (int i = 0; i < segs; ++i)
        LinePixels(dp[i], dp[(i + 1) % n], dashes, st, keep, [&](int x, int y, bool draw) {
          if (draw) reinterpret_cast<uint32_t*>(s->row(y + oy))[x + ox] = v;
        });
      return;
    }
    for (int i = 0; i < segs; ++i)
      LinePixels(dp[i], dp[(i + 1) % n], dashes, st, keep,
                 [&](int x, int y, bool draw) { AddPixel(draw ? on : off, x, y); });
  } else {
    const int w = pen.width;
    std::vector<Span>& round = scratch.round;
    if (scratch.roundWidth != w) {
      round.clear();
      EllipseSpans(0, 0, w, w, round);
      scratch.roundWidth = w;
    }
    if (!MergeWide()) {
      // Every point's disc (a closed line's last point is its first) and
      // every segment's band, painted as they come.
      for (int i = 0; i < segs; ++i) {
        if (i == 0) Disc(dp[0], w, round, on);
        if (!(closed && i == segs - 1)) Disc(dp[(i + 1) % n], w, round, on);
        Band(dp[i], dp[(i + 1) % n], w, on);
      }
    } else {
      // Only the parts that can reach the clip box: a point's disc and a
      // segment's band lie within w of their points.
      const RECT keep = dc->DrawClip(true).box;  // painted as spans
      auto near = [&](POINT a, POINT b) {
        return int64_t(std::max(a.x, b.x)) + w >= keep.left && int64_t(std::min(a.x, b.x)) - w < keep.right &&
               int64_t(std::max(a.y, b.y)) + w >= keep.top && int64_t(std::min(a.y, b.y)) - w < keep.bottom;
      };
      LONG l = std::numeric_limits<LONG>::max(), t = l, r = std::numeric_limits<LONG>::min(), b = r;
      for (int i = 0; i < n; ++i) {
        if (!near(dp[i], dp[i])) continue;
        Disc(dp[i], w, round, on);
        l = std::min(l, dp[i].x), r = std::max(r, dp[i].x), t = std::min(t, dp[i].y), b = std::max(b, dp[i].y);
      }
      for (int i = 0; i < segs; ++i) {
        const POINT a = dp[i], c = dp[(i + 1) % n];
        if (!near(a, c)) continue;
        scratch.bands.Add(a, c, w, on);
        l = std::min({l, a.x, c.x}), r = std::max({r, a.x, c.x}), t = std::min({t, a.y, c.y}), b = std::max({b, a.y, c.y});
      }
      if (on.empty()) return;
      // Merged row by row when the box's bits cost less than sorting the
      // spans would: every pixel painted once, top to bottom.
      RECT box{LONG(std::max<int64_t>(int64_t(l) - w - 1, keep.left)),
               LONG(std::max<int64_t>(int64_t(t) - w - 1, keep.top)),
               LONG(std::min<int64_t>(int64_t(r) + w + 2, keep.right)),
               LONG(std::min<int64_t>(int64_t(b) + w + 2, keep.bottom))};
      if (box.right <= box.left || box.bottom <= box.top) return;
      if (on.size() >= 8 && scratch.mask.Reset(box, on.size() * 2 + 256)) {
        for (const Span& sp : on) scratch.mask.Add(sp);
        SpanPainter p(dc, ink, rop2);
        if (p.Idle()) return;
        p.SettleOwedIn(box);
        scratch.mask.Runs([&](int y, int x0, int x1) { p.Paint(y, x0, x1); });
        return;
      }
    }
  }
  if (once) NormalizeSpans(on);
  PaintSpans(dc, on, ink, rop2);
  if (!off.empty() && dc->st.bk_mode == OPAQUE) {
    if (once) NormalizeSpans(off);
    PaintSpans(dc, off, SolidPattern(dc, dc->st.bk), rop2);
  }
}

enum class Shape { kRect, kRound, kEllipse };

// One span per row, top to bottom.
void ShapeSpans(Shape k, int l, int t, int r, int b, int ew, int eh, std::vector<Span>& out) {
  if (r <= l || b <= t) return;
  switch (k) {
    case Shape::kRect:
      for (int y = t; y < b; ++y) out.push_back(Span{y, l, r});
      break;
    case Shape::kRound: RoundRectSpans(l, t, r, b, ew, eh, out); break;
    case Shape::kEllipse: EllipseSpans(l, t, r, b, out); break;
  }
}

// A shape is painted row by row as it is scan converted: the fill is the
// inner shape's span of the row and the pen what is left of the outer
// shape's span on either side of it. The two never overlap, so every pixel
// is painted once whatever the raster operation, and nothing needs sorting
// or region arithmetic.
BOOL DrawShape(HDC hdc, Shape k, int l, int t, int r, int b, int ew, int eh) {
  std::lock_guard<velmora::RecursiveLock> g(GdiLock());
  DcObj* dc = LookupDc(hdc);
  if (!dc) return FALSE;
  RECT d = dc->ToDevice(RECT{l, t, r, b});
  if (d.left > d.right) std::swap(d.left, d.right);
  if (d.top > d.bottom) std::swap(d.top, d.bottom);
  PenInfo pen = GetPen(dc);
  Pattern brush = RealizeBrush(dc, dc->st.brush);
  thread_local std::vector<Span> outer, inner;
  outer.clear();
  inner.clear();
  const int rop2 = dc->st.rop2;
  if (k == Shape::kRect) {
    // Rectangles: the fill and the four sides of the frame, whole.
    SpanPainter fill(dc, brush, rop2);
    if (pen.null) {
      fill.PaintRect(RECT{d.left, d.top, d.right - 1, d.bottom - 1});
      return TRUE;
    }
    int w = pen.width;
    RECT o = d;
    if (!pen.inside && w > 1) o = RECT{d.left - w / 2, d.top - w / 2, d.right + (w - 1) / 2, d.bottom + (w - 1) / 2};
    const Pattern ink = SolidPattern(dc, pen.color);
    SpanPainter ring(dc, ink, rop2);
    RECT in{o.left + w, o.top + w, o.right - w, o.bottom - w};
    if (o.right - o.left < 2 * w || o.bottom - o.top < 2 * w || EmptyRect(in)) {
      ring.PaintRect(o);
      return TRUE;
    }
    fill.PaintRect(in);
    ring.PaintRect(RECT{o.left, o.top, o.right, in.top});
    ring.PaintRect(RECT{o.left, in.top, in.left, in.bottom});
    ring.PaintRect(RECT{in.right, in.top, o.right, in.bottom});
    ring.PaintRect(RECT{o.left, in.bottom, o.right, o.bottom});
    return TRUE;
  }
  if (pen.null) {
    if (brush.null) return TRUE;
    ShapeSpans(k, d.left, d.top, d.right - 1, d.bottom - 1, ew, eh, outer);
    SpanPainter fill(dc, brush, rop2);
    fill.SettleOwedIn(RECT{d.left, d.top, d.right - 1, d.bottom - 1});
    for (const Span& sp : outer) fill.Paint(sp.y, sp.x0, sp.x1);
    return TRUE;
  }
  int w = pen.width;
  RECT o = d;
  if (!pen.inside && w > 1) {
    int a = w / 2, c = (w - 1) / 2;
    o = RECT{d.left - a, d.top - a, d.right + c, d.bottom + c};
  }
  int bw = w;
  if (o.right - o.left < 2 * bw || o.bottom - o.top < 2 * bw) bw = 0;  // all pen
  ShapeSpans(k, o.left, o.top, o.right, o.bottom, ew, eh, outer);
  if (bw) ShapeSpans(k, o.left + w, o.top + w, o.right - w, o.bottom - w, ew - 2 * w, eh - 2 * w, inner);
  const Pattern ink = SolidPattern(dc, pen.color);
  SpanPainter fill(dc, brush, rop2), ring(dc, ink, rop2);
  fill.SettleOwedIn(o);
  ring.SettleOwedIn(o);
  size_t j = 0;  // inner spans start lower and end higher than the outer ones
  for (const Span& os : outer) {
    while (j < inner.size() && inner[j].y < os.y) {
      fill.Paint(inner[j].y, inner[j].x0, inner[j].x1);  // (rows outside the outline: none for these shapes)
      ++j;
    }
    if (j < inner.size() && inner[j].y == os.y && inner[j].x1 > inner[j].x0) {
      const Span& is = inner[j++];
      fill.Paint(os.y, is.x0, is.x1);
      ring.Paint(os.y, os.x0, std::min(os.x1, is.x0));
      ring.Paint(os.y, std::max(os.x0, is.x1), os.x1);
    } else {
      if (j < inner.size() && inner[j].y == os.y) ++j;
      ring.Paint(os.y, os.x0, os.x1);
    }
  }
  for (; j < inner.size(); ++j) fill.Paint(inner[j].y, inner[j].x0, inner[j].x1);
  return TRUE;
}

HBRUSH ResolveBrush(HBRUSH b) {
  // (HBRUSH)(COLOR_xxx + 1) names a system colour.
  uintptr_t v = (uintptr_t)b;
  if (v >= 1 && v <= 31) return GetSysColorBrush((int)v - 1);
  return b;
}

void FillDeviceRect(DcObj* dc, const RECT& r, const Pattern& p, DWORD rop = PATCOPY) {
  if (rop == PATCOPY && FillSolid32(dc, r, p)) return;
  RopRect(dc, r, rop, &p, nullptr, 0, 0);
}

RECT DevRect(DcObj* dc, const RECT& rc) {
  RECT r = dc->ToDevice(rc);
  return r;
}

}  // namespace

BOOL WINAPI MoveToEx(HDC hdc, int x, int y, LPPOINT old) {
  DcObj* dc = LookupDc(hdc);
  if (!dc) return FALSE;
  if (old) *old = dc->st.cur;
  dc->st.cur = POINT{x, y};
  return TRUE;
}

BOOL WINAPI LineTo(HDC hdc, int x, int y) {
  std::lock_guard<velmora::RecursiveLock> g(GdiLock());
  DcObj* dc = LookupDc(hdc);
  if (!dc) return FALSE;
  POINT pts[2] = {dc->st.cur, POINT{x, y}};
  StrokePolyline(dc, pts, 2, false);
  dc->st.cur = POINT{x, y};
  return TRUE;
}

BOOL WINAPI Polyline(HDC hdc, const POINT* pts, int n) {
  std::lock_guard<velmora::RecursiveLock> g(GdiLock());
  DcObj* dc = LookupDc(hdc);
  if (!dc || !pts || n < 2) return FALSE;
  StrokePolyline(dc, pts, n, false);
  return TRUE;
}

BOOL WINAPI PolylineTo(HDC hdc, const POINT* pts, DWORD n) {
  std::lock_guard<velmora::RecursiveLock> g(GdiLock());
  DcObj* dc = LookupDc(hdc);
  if (!dc || !pts) return FALSE;
  std::vector<POINT> all{dc->st.cur};
  all.insert(all.end(), pts, pts + n);
  StrokePolyline(dc, all.data(), (int)all.size(), false);
  if (n) dc->st.cur = pts[n - 1];
  return TRUE;
}

BOOL WINAPI PolyPolyline(HDC hdc, const POINT* pts, const DWORD* counts, DWORD polys) {
  if (!pts || !counts) return FALSE;
  for (DWORD i = 0; i < polys; ++i) {
    Polyline(hdc, pts, (int)counts[i]);
    pts += counts[i];
  }
  return TRUE;
}

// The outline of the ellipse in (l, t, r, b) from the ray towards (xs, ys)
// counter-clockwise (as seen on screen) to the ray towards (xe, ye); the whole
// outline when both rays coincide. Traced as a polyline of points on the
// ellipse through the pixel centres Ellipse's outline covers.
BOOL WINAPI Arc(HDC hdc, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
  std::lock_guard<velmora::RecursiveLock> g(GdiLock());
  DcObj* dc = LookupDc(hdc);
  if (!dc) return FALSE;
  if (l > r) std::swap(l, r);
  if (t > b) std::swap(t, b);
  if (r - l < 1 || b - t < 1) return TRUE;
  const PenInfo pen = GetPen(dc);
  if (pen.null) return TRUE;
  if (MergeWide()) {
    // The outline's points lie in the box and the pen reaches its width
    // past them: nothing to do where that misses the clip.
    const RECT keep = dc->DrawClip(true).box;  // stroked as a polyline below
    const POINT a = dc->ToDevice(l, t), c = dc->ToDevice(r, b);
    const int64_t reach = pen.width + 1;
    if (int64_t(std::max(a.x, c.x)) + reach < keep.left || int64_t(std::min(a.x, c.x)) - reach >= keep.right ||
        int64_t(std::max(a.y, c.y)) + reach < keep.top || int64_t(std::min(a.y, c.y)) - reach >= keep.bottom)
      return TRUE;
  }
  double cx = (l + r - 1) / 2.0, cy = (t + b - 1) / 2.0;
  double rx = (r - l - 1) / 2.0, ry = (b - t - 1) / 2.0;
  // Screen y grows downwards: counter-clockwise on screen is a growing angle
  // with y flipped.
  double a0 = std::atan2(-(ys - cy), xs - cx), a1 = std::atan2(-(ye - cy), xe - cx);
  const double two_pi = 6.283185307179586;
  double sweep = a1 - a0;
  while (sweep <= 0) sweep += two_pi;
  if (xs == xe && ys == ye) sweep = two_pi;
  double perimeter = 3.1415926535 * (rx + ry) * sweep / two_pi;
  int steps = std::max(4, std::min(100000, (int)std::ceil(perimeter * 2)));
  // Kept from call to call, under the drawing lock (nothing in here draws an arc).
  static std::vector<POINT>& pts = *new std::vector<POINT>;
  pts.clear();
  pts.reserve(steps + 1);
  for (int i = 0; i <= steps; ++i) {
    double a = a0 + sweep * i / steps;
    POINT p{(LONG)std::lround(cx + rx * std::cos(a)), (LONG)std::lround(cy - ry * std::sin(a))};
    if (pts.empty() || pts.back().x != p.x || pts.back().y != p.y) pts.push_back(p);
  }
  if (pts.size() == 1) pts.push_back(pts[0]);
  // The polyline's points are logical; the outline was computed in logical
  // units as the caller passed them.
  StrokePolyline(dc, pts.data(), (int)pts.size(), sweep >= two_pi, &pen);
  if (sweep < two_pi && pen.width <= 1) {
    // A thin line leaves out its end pixel; an arc includes it.
    POINT last = pts.back();
    POINT dot[2] = {last, POINT{last.x + 1, last.y}};
    StrokePolyline(dc, dot, 2, false, &pen);
  }
  if (pts.capacity() > (1u << 16)) std::vector<POINT>().swap(pts);
  return TRUE;
}

BOOL WINAPI Rectangle(HDC hdc, int l, int t, int r, int b) { return DrawShape(hdc, Shape::kRect, l, t, r, b, 0, 0); }
BOOL WINAPI RoundRect(HDC hdc, int l, int t, int r, int b, int w, int h) {
  return DrawShape(hdc, Shape::kRound, l, t, r, b, w, h);
}
BOOL WINAPI Ellipse(HDC hdc, int l, int t, int r, int b) { return DrawShape(hdc, Shape::kEllipse, l, t, r, b, 0, 0); }

BOOL WINAPI PolyPolygon(HDC hdc, const POINT* pts, const INT* counts, int polys) {
  std::lock_guard<velmora::RecursiveLock> g(GdiLock());
  DcObj* dc = LookupDc(hdc);
  if (!dc || !pts || !counts || polys <= 0) return FALSE;
  int total = 0;
  for (int i = 0; i < polys; ++i) {
    if (counts[i] < 2) return FALSE;
    total += counts[i];
  }
  std::vector<POINT> dp(total);
  for (int i = 0; i < total; ++i) dp[i] = dc->ToDevice(pts[i].x, pts[i].y);
  std::vector<Span> fill;
  PolygonSpans(dp.data(), counts, polys, dc->st.fill_mode, fill);
  NormalizeSpans(fill);
  PaintSpans(dc, fill, RealizeBrush(dc, dc->st.brush), dc->st.rop2);
  const POINT* p = pts;
  for (int i = 0; i < polys; ++i) {
    StrokePolyline(dc, p, counts[i], true);
    p += counts[i];
  }
  return TRUE;
}

BOOL WINAPI Polygon(HDC hdc, const POINT* pts, int n) { return PolyPolygon(hdc, pts, &n, 1); }

int WINAPI FillRect(HDC hdc, const RECT* rc, HBRUSH brush) {
  std::lock_guard<velmora::RecursiveLock> g(GdiLock());
  DcObj* dc = LookupDc(hdc);
  if (!dc || !rc) return 0;
  Pattern p = RealizeBrush(dc, ResolveBrush(brush));
  if (p.null && !Lookup(ResolveBrush(brush), OBJ_BRUSH)) return 0;
  FillDeviceRect(dc, DevRect(dc, *rc), p);
  return 1;
}

int WINAPI FrameRect(HDC hdc, const RECT* rc, HBRUSH brush) {
  std::lock_guard<velmora::RecursiveLock> g(GdiLock());
  DcObj* dc = LookupDc(hdc);
  if (!dc || !rc) return 0;
  Pattern p = RealizeBrush(dc, ResolveBrush(brush));
  RECT r = DevRect(dc, *rc);
  if (r.right <= r.left || r.bottom <= r.top) return 1;
  FillDeviceRect(dc, RECT{r.left, r.top, r.right, r.top + 1}, p);
  FillDeviceRect(dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, p);
  FillDeviceRect(dc, RECT{r.left, r.top + 1, r.left + 1, r.bottom - 1}, p);
  FillDeviceRect(dc, RECT{r.right - 1, r.top + 1, r.right, r.bottom - 1}, p);
  return 1;
}

BOOL WINAPI InvertRect(HDC hdc, const RECT* rc) {
  std::lock_guard<velmora::RecursiveLock> g(GdiLock());
  DcObj* dc = LookupDc(hdc);
  if (!dc || !rc) return FALSE;
  RopRect(dc, DevRect(dc, *rc), DSTINVERT, nullptr, nullptr, 0, 0);
  return TRUE;
}

BOOL WINAPI DrawFocusRect(HDC hdc, const RECT* rc) {
  std::lock_guard<velmora::RecursiveLock> g(GdiLock());
  DcObj* dc = LookupDc(hdc);
  if (!dc || !rc) return FALSE;
  RECT r = DevRect(dc, *rc);
  if (r.right <= r.left || r.bottom <= r.top) return TRUE;
  // Every other pixel of the frame is inverted (XOR), so drawing twice erases it.
  std::vector<Span> px;
  auto add = [&](int x, int y) {
    if (((x + y) & 1) == 0) px.push_back(Span{y, x, x + 1});
  };
  for (int x = r.left; x < r.right; ++x) {
    add(x, r.top);
    if (r.bottom - 1 != r.top) add(x, r.bottom - 1);
  }
  for (int y = r.top + 1; y < r.bottom - 1; ++y) {
    add(r.left, y);
    if (r.right - 1 != r.left) add(r.right - 1, y);
  }
  NormalizeSpans(px);
  Pattern white = SolidPattern(dc, RGB(255, 255, 255));
  Surface* s = dc->target();
  if (s) white.value = PixelMask(s->bpp) & (s->bpp == 32 ? 0xFFFFFF : 0xFFFFFFFF);
  PaintSpans(dc, px, white, R2_XORPEN);
  return TRUE;
}

BOOL WINAPI FillRgn(HDC hdc, HRGN rgn, HBRUSH brush) {
  std::lock_guard<velmora::RecursiveLock> g(GdiLock());
  DcObj* dc = LookupDc(hdc);
  RegionObj* r = LookupRegion(rgn);
  if (!dc || !r) return FALSE;
  r->rgn.Normalize();
  Pattern p = RealizeBrush(dc, ResolveBrush(brush));
  for (const RECT& q : r->rgn.rects) FillDeviceRect(dc, DevRect(dc, q), p);
  return TRUE;
}

BOOL WINAPI PaintRgn(HDC hdc, HRGN rgn) {
  DcObj* dc = LookupDc(hdc);
  if (!dc) return FALSE;
  return FillRgn(hdc, rgn, (HBRUSH)dc->st.brush);
}

BOOL WINAPI InvertRgn(HDC hdc, HRGN rgn) {
  std::lock_guard<velmora::RecursiveLock> g(GdiLock());
  DcObj* dc = LookupDc(hdc);
  RegionObj* r = LookupRegion(rgn);
  if (!dc || !r) return FALSE;
  r->rgn.Normalize();
  for (const RECT& q : r->rgn.rects) RopRect(dc, DevRect(dc, q), DSTINVERT, nullptr, nullptr, 0, 0);
  return TRUE;
}

BOOL WINAPI FrameRgn(HDC hdc, HRGN rgn, HBRUSH brush, int w, int h) {
  std::lock_guard<velmora::RecursiveLock> g(GdiLock());
  DcObj* dc = LookupDc(hdc);
  RegionObj* r = LookupRegion(rgn);
  if (!dc || !r || w <= 0 || h <= 0) return FALSE;
  r->rgn.Normalize();
  // The frame is the region minus the region eroded by (w, h).
  Region eroded = r->rgn;
  const int offs[4][2] = {{w, 0}, {-w, 0}, {0, h}, {0, -h}};
  for (auto& o : offs) {
    Region s = r->rgn;
    s.Offset(o[0], o[1]);
    eroded = Region::Combine(eroded, s, RGN_AND);
  }
  Region frame = Region::Combine(r->rgn, eroded, RGN_DIFF);
  Pattern p = RealizeBrush(dc, ResolveBrush(brush));
  for (const RECT& q : frame.rects) FillDeviceRect(dc, DevRect(dc, q), p);
  return TRUE;
}

// ---- 3-D edges and frame controls ---------------------------------------------------

static void Line(DcObj* dc, int x0, int y0, int x1, int y1, COLORREF c) {
  // Axis-aligned 1-pixel line from (x0, y0) to (x1, y1) exclusive, logical coordinates.
  RECT r = x0 == x1 ? RECT{x0, std::min(y0, y1), x0 + 1, std::max(y0, y1)}
                    : RECT{std::min(x0, x1), y0, std::max(x0, x1), y0 + 1};
  Pattern p = SolidPattern(dc, c);
  FillDeviceRect(dc, dc->ToDevice(r), p);
}

BOOL WINAPI DrawEdge(HDC hdc, LPRECT rc, UINT edge, UINT flags) {
  std::lock_guard<velmora::RecursiveLock> g(GdiLock());
  DcObj* dc = LookupDc(hdc);
  if (!dc || !rc) return FALSE;
  RECT r = *rc;
  // Colours of the outer and inner borders: top-left, bottom-right.
  COLORREF otl = 0, obr = 0, itl = 0, ibr = 0;
  bool has_outer = edge & BDR_OUTER, has_inner = edge & BDR_INNER;
  if (flags & BF_MONO) {
    otl = obr = itl = ibr = RGB(0, 0, 0);
  } else if (flags & BF_FLAT) {
    otl = obr = SysColor(COLOR_BTNSHADOW);
    itl = ibr = SysColor(COLOR_BTNFACE);
  } else {
    bool soft = flags & BF_SOFT;
    if (edge & BDR_RAISEDOUTER) {
      otl = soft ? SysColor(COLOR_BTNHIGHLIGHT) : SysColor(COLOR_3DLIGHT);
      obr = SysColor(COLOR_3DDKSHADOW);
    } else if (edge & BDR_SUNKENOUTER) {
      otl = soft ? SysColor(COLOR_3DDKSHADOW) : SysColor(COLOR_BTNSHADOW);
      obr = SysColor(COLOR_BTNHIGHLIGHT);
    }
    if (edge & BDR_RAISEDINNER) {
      itl = soft ? SysColor(COLOR_3DLIGHT) : SysColor(COLOR_BTNHIGHLIGHT);
      ibr = SysColor(COLOR_BTNSHADOW);
    } else if (edge & BDR_SUNKENINNER) {
      itl = soft ? SysColor(COLOR_BTNSHADOW) : SysColor(COLOR_3DDKSHADOW);
      ibr = SysColor(COLOR_3DLIGHT);
    }
  }
  auto ring = [&](bool present, COLORREF tl, COLORREF br) {
    if (!present || r.right <= r.left || r.bottom <= r.top) return;
    if (flags & BF_LEFT) Line(dc, r.left, r.top, r.left, r.bottom, tl);
    if (flags & BF_TOP) Line(dc, r.left, r.top, r.right, r.top, tl);
    if (flags & BF_RIGHT) Line(dc, r.right - 1, r.top, r.right - 1, r.bottom, br);
    if (flags & BF_BOTTOM) Line(dc, r.left, r.bottom - 1, r.right, r.bottom - 1, br);
    // The bottom-left and top-right corners belong to the dark side.
    if ((flags & BF_LEFT) && (flags & BF_BOTTOM)) Line(dc, r.left, r.bottom - 1, r.left + 1, r.bottom - 1, br);
    if ((flags & BF_TOP) && (flags & BF_RIGHT)) Line(dc, r.right - 1, r.top, r.right, r.top, br);
    if (flags & BF_LEFT) ++r.left;
    if (flags & BF_TOP) ++r.top;
    if (flags & BF_RIGHT) --r.right;
    if (flags & BF_BOTTOM) --r.bottom;
  };
  ring(has_outer, otl, obr);
  ring(has_inner, itl, ibr);
  if ((flags & BF_MIDDLE) && r.right > r.left && r.bottom > r.top) {
    Pattern p = SolidPattern(dc, (flags & BF_MONO) ? SysColor(COLOR_WINDOW) : SysColor(COLOR_BTNFACE));
    FillDeviceRect(dc, dc->ToDevice(r), p);
  }
  if (flags & BF_ADJUST) *rc = r;
  return TRUE;
}

static void Arrow(DcObj* dc, const RECT& r, int dir, COLORREF c) {
  // A filled triangle centred in r: dir 0 up, 1 down, 2 left, 3 right.
  int w = r.right - r.left, h = r.bottom - r.top;
  int size = std::max(1, (std::min(w, h) - 4) / 3 + 1);  // half base
  int cx = r.left + w / 2, cy = r.top + h / 2;
  Pattern p = SolidPattern(dc, c);
  for (int i = 0; i < size; ++i) {
    RECT q;
    switch (dir) {
      case 0: q = RECT{cx - i, cy - size / 2 + i, cx + i + 1, cy - size / 2 + i + 1}; break;
      case 1: q = RECT{cx - i, cy + size / 2 - i, cx + i + 1, cy + size / 2 - i + 1}; break;
      case 2: q = RECT{cx - size / 2 + i, cy - i, cx - size / 2 + i + 1, cy + i + 1}; break;
      default: q = RECT{cx + size / 2 - i, cy - i, cx + size / 2 - i + 1, cy + i + 1}; break;
    }
    FillDeviceRect(dc, dc->ToDevice(q), p);
  }
}

BOOL WINAPI DrawFrameControl(HDC hdc, LPRECT rc, UINT type, UINT state) {
  std::lock_guard<velmora::RecursiveLock> g(GdiLock());
  DcObj* dc = LookupDc(hdc);
  if (!dc || !rc) return FALSE;
  RECT r = *rc;
  bool pushed = state & DFCS_PUSHED, flat = state & DFCS_FLAT;
  switch (type) {
    case DFC_BUTTON: {
      UINT kind = state & 0x1F;
      if (kind == DFCS_BUTTONPUSH) {
        if (pushed) {
          DrawEdge(hdc, &r, flat ? BDR_SUNKENOUTER : EDGE_SUNKEN, BF_RECT | BF_MIDDLE | BF_SOFT | BF_ADJUST);
        } else {
          DrawEdge(hdc, &r, flat ? BDR_RAISEDINNER : EDGE_RAISED, BF_RECT | BF_MIDDLE | BF_SOFT | BF_ADJUST);
        }
        if (state & DFCS_ADJUSTRECT) *rc = r;
        return TRUE;
      }
      // Check boxes and radio buttons: a sunken white box, a mark when checked.
      int sz = std::min(r.right - r.left, r.bottom - r.top);
      RECT box{r.left, r.top + (r.bottom - r.top - sz) / 2, r.left + sz, r.top + (r.bottom - r.top - sz) / 2 + sz};
      RECT b2 = box;
      DrawEdge(hdc, &b2, flat ? BDR_SUNKENOUTER : EDGE_SUNKEN, BF_RECT | BF_ADJUST);
      Pattern face = SolidPattern(dc, (state & (DFCS_PUSHED | DFCS_INACTIVE)) ? SysColor(COLOR_BTNFACE)
                                                                              : SysColor(COLOR_WINDOW));
      FillDeviceRect(dc, dc->ToDevice(b2), face);
      if (state & DFCS_CHECKED) {
        COLORREF mark = (state & DFCS_INACTIVE) ? SysColor(COLOR_GRAYTEXT) : SysColor(COLOR_WINDOWTEXT);
        RECT m{b2.left + 2, b2.top + 2, b2.right - 2, b2.bottom - 2};
        if (m.right > m.left && m.bottom > m.top) FillDeviceRect(dc, dc->ToDevice(m), SolidPattern(dc, mark));
      }
      return TRUE;
    }
    case DFC_SCROLL: {
      UINT kind = state & 0xFF;
      DrawEdge(hdc, &r, pushed ? (flat ? BDR_SUNKENOUTER : EDGE_SUNKEN) : EDGE_RAISED,
               BF_RECT | BF_MIDDLE | (pushed ? BF_FLAT : 0) | BF_ADJUST);
      if (kind == DFCS_SCROLLSIZEGRIP) return TRUE;
      int dir = kind == DFCS_SCROLLUP ? 0 : kind == DFCS_SCROLLLEFT ? 2 : kind == DFCS_SCROLLRIGHT ? 3 : 1;
      if (pushed) OffsetViewportOrgEx(hdc, 1, 1, nullptr);
      if (state & DFCS_INACTIVE) {
        RECT rr{r.left + 1, r.top + 1, r.right + 1, r.bottom + 1};
        Arrow(dc, rr, dir, SysColor(COLOR_BTNHIGHLIGHT));
        Arrow(dc, r, dir, SysColor(COLOR_BTNSHADOW));
      } else {
        Arrow(dc, r, dir, SysColor(COLOR_BTNTEXT));
      }
      if (pushed) OffsetViewportOrgEx(hdc, -1, -1, nullptr);
      return TRUE;
    }
    case DFC_CAPTION: {
      DrawEdge(hdc, &r, pushed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_MIDDLE | BF_ADJUST);
      // The glyph in the face, one pixel down and right while pushed; a
      // greyed one is etched: highlight below right, shadow on top.
      int w = r.right - r.left, h = r.bottom - r.top;
      int x0 = r.left + (pushed ? 1 : 0), y0 = r.top + (pushed ? 1 : 0);
      std::vector<RECT> glyph;
      UINT kind = state & 0xFF;
      if (kind == DFCS_CAPTIONCLOSE) {
        int s = std::max(2, std::min(w, h) - (h >= 8 ? 3 : 1));  // 8 by 7 in a full-size button
        int gx = x0 + (w - s) / 2, gy = y0 + (h - s) / 2;
        for (int i = 0; i < s; ++i) {
          glyph.push_back(RECT{gx + i, gy + i, gx + i + 2, gy + i + 1});
          glyph.push_back(RECT{gx + s - 2 - i, gy + i, gx + s - i, gy + i + 1});
        }
      } else if (kind == DFCS_CAPTIONMIN) {
        int bw = std::max(2, w / 2), gx = x0 + (w - bw) / 2 - 1, gy = y0 + h - 3;
        glyph.push_back(RECT{gx, gy, gx + bw, gy + 2});
      } else if (kind == DFCS_CAPTIONMAX) {
        int bw = std::max(3, w - 3), bh = std::max(3, h - 1), gx = x0 + (w - bw) / 2, gy = y0 + (h - bh) / 2;
        glyph.push_back(RECT{gx, gy, gx + bw, gy + 2});
        glyph.push_back(RECT{gx, gy, gx + 1, gy + bh});
        glyph.push_back(RECT{gx + bw - 1, gy, gx + bw, gy + bh});
        glyph.push_back(RECT{gx, gy + bh - 1, gx + bw, gy + bh});
      } else if (kind == DFCS_CAPTIONRESTORE) {
        // Two small windows, the front one lower left over the back one.
        int bw = std::max(3, (w * 2) / 3 - 1), bh = std::max(3, (h * 2) / 3 - 1);
        int fx = x0 + (w - bw - 3) / 2, fy = y0 + h - bh - std::max(0, (h - bh - 3) / 2);
        int bx = fx + 3, by = fy - 3;
        auto window = [&](int x, int y, bool back) {
          glyph.push_back(RECT{x, y, x + bw, y + 2});
          if (back) {
            glyph.push_back(RECT{x + bw - 1, y, x + bw, y + bh});
            glyph.push_back(RECT{fx + bw, y + bh - 1, x + bw, y + bh});
            glyph.push_back(RECT{x, y, x + 1, fy});
          } else {
            glyph.push_back(RECT{x, y, x + 1, y + bh});
            glyph.push_back(RECT{x + bw - 1, y, x + bw, y + bh});
            glyph.push_back(RECT{x, y + bh - 1, x + bw, y + bh});
          }
        };
        window(bx, by, true);
        window(fx, fy, false);
      }
      auto paint = [&](int dx, int dy, COLORREF c) {
        Pattern p = SolidPattern(dc, c);
        for (const RECT& gr : glyph) {
          RECT q{std::max(gr.left + dx, r.left), std::max(gr.top + dy, r.top), std::min(gr.right + dx, r.right),
                 std::min(gr.bottom + dy, r.bottom)};
          if (q.right > q.left && q.bottom > q.top) FillDeviceRect(dc, dc->ToDevice(q), p);
        }
      };
      if (state & DFCS_INACTIVE) {
        paint(1, 1, SysColor(COLOR_BTNHIGHLIGHT));
        paint(0, 0, SysColor(COLOR_BTNSHADOW));
      } else {
        paint(0, 0, SysColor(COLOR_BTNTEXT));
      }
      return TRUE;
    }
    default:
      return FALSE;
  }
}

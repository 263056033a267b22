// Composing the virtual desktop from the top-level windows' surfaces.
#include "compose.h"

#include <pixman.h>

#include <algorithm>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace veldisplay {

namespace {

Region AndR(const Region& a, const Region& b) { return Region::Combine(a, b, RGN_AND); }
Region DiffR(const Region& a, const Region& b) { return Region::Combine(a, b, RGN_DIFF); }
Region OrR(const Region& a, const Region& b) { return Region::Combine(a, b, RGN_OR); }

// Copies n pixels, clearing the byte above the colour: a surface may keep
// alpha there, the desktop never does. Sixty-four bytes a step into aligned
// stores, as fast as a plain copy (which pixman's SRC is, top byte and all).
void CopyRgb(uint32_t* __restrict dst, const uint32_t* __restrict src, int n) {
  int i = 0;
#ifdef __SSE2__
  for (; i < n && ((uintptr_t)(dst + i) & 15); ++i) dst[i] = src[i] & 0xFFFFFF;
  const __m128i rgb = _mm_set1_epi32(0xFFFFFF);
  for (; i + 16 <= n; i += 16) {
    __m128i a = _mm_loadu_si128((const __m128i*)(src + i));
    __m128i b = _mm_loadu_si128((const __m128i*)(src + i + 4));
    __m128i c = _mm_loadu_si128((const __m128i*)(src + i + 8));
    __m128i d = _mm_loadu_si128((const __m128i*)(src + i + 12));
    _mm_store_si128((__m128i*)(dst + i), _mm_and_si128(a, rgb));
    _mm_store_si128((__m128i*)(dst + i + 4), _mm_and_si128(b, rgb));
    _mm_store_si128((__m128i*)(dst + i + 8), _mm_and_si128(c, rgb));
    _mm_store_si128((__m128i*)(dst + i + 12), _mm_and_si128(d, rgb));
  }
  for (; i + 4 <= n; i += 4)
    _mm_store_si128((__m128i*)(dst + i), _mm_and_si128(_mm_loadu_si128((const __m128i*)(src + i)), rgb));
#endif
  for (; i < n; ++i) dst[i] = src[i] & 0xFFFFFF;
}

// One row of a see-through layer: the key colour leaves what lies beneath,
// the constant alpha blends each channel rounded to nearest (pixman's OVER
// rounds the two terms apart, one step off at times, so this stays ours).
void BlendRow(const Layer& l, uint32_t* dst, const uint32_t* src, int n) {
  const unsigned a = l.a;
  for (int i = 0; i < n; ++i) {
    uint32_t p = src[i] & 0xFFFFFF;
    if (l.key && p == l.keypx) continue;
    if (!l.alpha) {
      dst[i] = p;
      continue;
    }
    uint32_t d = dst[i];
    uint32_t r = (((p >> 16) & 255) * a + ((d >> 16) & 255) * (255 - a) + 127) / 255;
    uint32_t g = (((p >> 8) & 255) * a + ((d >> 8) & 255) * (255 - a) + 127) / 255;
    uint32_t b = ((p & 255) * a + (d & 255) * (255 - a) + 127) / 255;
    dst[i] = (r << 16) | (g << 8) | b;
  }
}

}  // namespace

// Composes the part `target` (screen coordinates) of the desktop into out.
// Windows are culled front to back: a window's pixels are drawn only where
// no opaque window in front covers them, and a fully covered window is
// skipped; the background fills only what no opaque window covers. The
// drawing itself then runs back to front, so see-through windows blend over
// what lies beneath, as when every window is painted in turn.
void ComposeRegion(const std::vector<Layer>& layers, const Region& target, uint32_t* out, int width, const RECT& bounds,
                   COLORREF bg) {
  std::vector<Region> vis(layers.size());
  Region covered;
  for (size_t i = 0; i < layers.size(); ++i) {
    const Layer& l = layers[i];
    Region mine = AndR(l.shape, target);
    if (mine.Empty()) continue;
    vis[i] = covered.Empty() ? mine : DiffR(mine, covered);
    if (!l.alpha && !l.key) covered = covered.Empty() ? mine : OrR(covered, mine);
  }
  const uint32_t bgpx = (GetRValue(bg) << 16) | (GetGValue(bg) << 8) | GetBValue(bg);
  for (const RECT& r : DiffR(target, covered).rects)
    pixman_fill(out, width, 32, r.left - bounds.left, r.top - bounds.top, r.right - r.left, r.bottom - r.top, bgpx);
  for (size_t k = layers.size(); k-- > 0;) {
    const Layer& l = layers[k];
    for (const RECT& c : vis[k].rects) {
      const int n = c.right - c.left;
      for (int y = c.top; y < c.bottom; ++y) {
        const uint32_t* src = l.px + (size_t)(y - l.wr.top) * l.sw + (c.left - l.wr.left);
        uint32_t* dst = out + (size_t)(y - bounds.top) * width + (c.left - bounds.left);
        if (!l.alpha && !l.key)
          CopyRgb(dst, src, n);
        else
          BlendRow(l, dst, src, n);
      }
    }
  }
}

namespace {

// Where the layers changed since `before`, or false when the whole desktop
// must be composed again (windows that stayed changed their order).
bool ChangedPlaces(const std::vector<Layer>& before, const std::vector<Layer>& now, Region& out) {
  std::vector<const Layer*> kept;  // in `now`'s order, those also in `before`
  for (const Layer& l : now) {
    auto it = std::find_if(before.begin(), before.end(), [&](const Layer& o) { return o.h == l.h; });
    if (it == before.end()) {
      out = OrR(out, l.shape);
      continue;
    }
    kept.push_back(&*it);
    if (!l.Same(*it)) out = OrR(out, OrR(l.shape, it->shape));
  }
  size_t k = 0;
  for (const Layer& o : before) {
    bool stays = std::any_of(now.begin(), now.end(), [&](const Layer& l) { return l.h == o.h; });
    if (!stays) {
      out = OrR(out, o.shape);
      continue;
    }
    if (kept[k++]->h != o.h) return false;
  }
  return true;
}

}  // namespace

// Brings `out` up to date, composing again only what changed: the damaged
// parts (last.damage and `open`), and where a window was shown, hidden,
// moved, resized, reshaped or made see-through, both its old and its new
// place. A change of the windows' order, the screen or its colour composes
// the whole desktop.
void ComposeDesktop(Composed& last, std::vector<Layer> layers, const RECT& bounds, COLORREF bg, const Region& open,
                    std::vector<uint32_t>& out) {
  int width = bounds.right - bounds.left, height = bounds.bottom - bounds.top;
  bool full = !last.valid || !SameRect(bounds, last.bounds) || bg != last.bg || out.size() != (size_t)width * height;
  Region target;
  if (!full) {
    target = OrR(last.damage, open);
    full = !ChangedPlaces(last.layers, layers, target);
  }
  if (full) {
    out.resize((size_t)width * height);
    target = Region(bounds);
  } else {
    target = AndR(target, Region(bounds));
  }
  if (!target.Empty()) ComposeRegion(layers, target, out.data(), width, bounds, bg);
  last.valid = true;
  last.bounds = bounds;
  last.bg = bg;
  last.layers = std::move(layers);
  last.damage.Clear();
}

}  // namespace veldisplay

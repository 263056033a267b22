// Composing the virtual desktop from the top-level windows' surfaces.
#include "compose.h"

#include <algorithm>

namespace veldisplay {

namespace {

Region AndR(const Region& a, const Region& b) { return Region::Combine(a, b, RGN_AND); }
Region DiffR(const Region& a, const Region& b) { return Region::Combine(a, b, RGN_DIFF); }
Region OrR(const Region& a, const Region& b) { return Region::Combine(a, b, RGN_OR); }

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
  uint32_t bgpx = (GetRValue(bg) << 16) | (GetGValue(bg) << 8) | GetBValue(bg);
  for (const RECT& r : DiffR(target, covered).rects)
    for (int y = r.top; y < r.bottom; ++y)
      std::fill_n(out + (size_t)(y - bounds.top) * width + (r.left - bounds.left), r.right - r.left, bgpx);
  for (size_t k = layers.size(); k-- > 0;) {
    const Layer& l = layers[k];
    const unsigned a = l.a;
    for (const RECT& c : vis[k].rects) {
      for (int y = c.top; y < c.bottom; ++y) {
        const uint32_t* src = l.px + (size_t)(y - l.wr.top) * l.sw + (c.left - l.wr.left);
        uint32_t* dst = out + (size_t)(y - bounds.top) * width + (c.left - bounds.left);
        int n = c.right - c.left;
        if (!l.alpha && !l.key) {
          for (int i = 0; i < n; ++i) dst[i] = src[i] & 0xFFFFFF;
          continue;
        }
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
    }
  }
}

// Brings `out` up to date: only the windows drawn into since the last
// time (and any with a DC still open) are composed again; any other change
// (a window shown, hidden, moved, resized, reordered, reshaped or made
// see-through, the screen or its colour) composes the whole desktop.
void ComposeDesktop(Composed& last, std::vector<Layer> layers, const RECT& bounds, COLORREF bg,
                    const std::set<HWND>& open, std::vector<uint32_t>& out) {
  int width = bounds.right - bounds.left, height = bounds.bottom - bounds.top;
  bool full = !last.valid || !SameRect(bounds, last.bounds) || bg != last.bg || out.size() != (size_t)width * height ||
              layers.size() != last.layers.size();
  for (size_t i = 0; !full && i < layers.size(); ++i) full = !layers[i].Same(last.layers[i]);
  Region target;
  if (full) {
    out.resize((size_t)width * height);
    target = Region(bounds);
  } else {
    std::set<HWND> drawn = last.touched;
    drawn.insert(open.begin(), open.end());
    for (const Layer& l : layers)
      if (drawn.count(l.h)) target = OrR(target, l.shape);
    target = AndR(target, Region(bounds));
  }
  if (!target.Empty()) ComposeRegion(layers, target, out.data(), width, bounds, bg);
  last.valid = true;
  last.bounds = bounds;
  last.bg = bg;
  last.layers = std::move(layers);
  last.touched.clear();
}

}  // namespace veldisplay

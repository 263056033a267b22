// Composing the virtual desktop, as a desktop compositor does: the window
// manager describes each shown top-level window (where its surface lies on
// the screen, its shape, pixels and see-through settings), front to back,
// and the composition draws them into the desktop's pixels. It knows windows
// by these descriptions alone; the caller serialises the calls.
//
// Pixels are 32-bit 0x00RRGGBB, rows top to bottom.
#pragma once

#include <cstdint>
#include <vector>

#include "../gdi/gdi_internal.h"

namespace veldisplay {

using velgdi::Region;

inline bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// What the composition needs of one shown top-level window, front to back.
struct Layer {
  HWND h;
  RECT wr;       // screen rectangle of the surface
  Region shape;  // screen coordinates, clipped to the surface
  bool alpha, key;
  unsigned a;
  uint32_t keypx;
  const uint32_t* px;
  int sw, sh;
  bool Same(const Layer& o) const {
    return h == o.h && SameRect(wr, o.wr) && px == o.px && sw == o.sw && sh == o.sh && alpha == o.alpha &&
           key == o.key && a == o.a && keypx == o.keypx && shape == o.shape;
  }
};

// Composes the part `target` (screen coordinates) of the desktop into out.
// Windows are culled front to back: a window's pixels are drawn only where
// no opaque window in front covers them, and a fully covered window is
// skipped; the background fills only what no opaque window covers. The
// drawing itself then runs back to front, so see-through windows blend over
// what lies beneath, as when every window is painted in turn.
void ComposeRegion(const std::vector<Layer>& layers, const Region& target, uint32_t* out, int width, const RECT& bounds,
                   COLORREF bg);

// The state the desktop was last composed from, for composing only what changed.
struct Composed {
  bool valid = false;
  RECT bounds{};
  COLORREF bg = 0;
  std::vector<Layer> layers;
  Region damage;  // screen coordinates drawn into (DCs released) since
};

// Brings `out` up to date, composing again only what changed: the damaged
// parts (last.damage and `open`, what DCs still open have drawn), and where
// a window was shown, hidden, moved, resized, reshaped or made see-through,
// both its old and its new place. A change of the windows' order, the
// screen or its colour composes the whole desktop.
void ComposeDesktop(Composed& last, std::vector<Layer> layers, const RECT& bounds, COLORREF bg, const Region& open,
                    std::vector<uint32_t>& out);

}  // namespace veldisplay

// The desktop composition on its own: layers described by hand, no window
// manager linked.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "compose.h"

namespace {

using veldisplay::Composed;
using veldisplay::ComposeDesktop;
using veldisplay::ComposeRegion;
using veldisplay::Layer;
using veldisplay::Region;

constexpr COLORREF kBackground = RGB(0x10, 0x20, 0x30);
constexpr uint32_t kBackgroundPx = 0x102030;
const RECT kDesk{0, 0, 8, 4};

// A solid surface of w x h pixels at (x, y) on the screen.
struct Surface {
  std::vector<uint32_t> px;
  Layer layer{};
  Surface(HWND h, int x, int y, int width, int height, uint32_t colour) : px((size_t)width * height, colour) {
    layer.h = h;
    layer.wr = RECT{x, y, x + width, y + height};
    layer.shape = Region(layer.wr);
    layer.alpha = layer.key = false;
    layer.a = 255;
    layer.keypx = 0;
    layer.px = px.data();
    layer.sw = width;
    layer.sh = height;
  }
};

uint32_t At(const std::vector<uint32_t>& out, int x, int y) { return out[(size_t)y * 8 + x]; }

TEST(Compose, FrontLayersCoverBackOnesAndTheBackgroundFillsTheRest) {
  Surface front((HWND)1, 0, 0, 3, 2, 0xFF0000), back((HWND)2, 2, 1, 3, 2, 0x00FF00);
  std::vector<uint32_t> out(8 * 4, 0xDEAD);
  ComposeRegion({front.layer, back.layer}, Region(kDesk), out.data(), 8, kDesk, kBackground);
  EXPECT_EQ(At(out, 0, 0), 0xFF0000u);
  EXPECT_EQ(At(out, 2, 1), 0xFF0000u);  // both cover it: the front one wins
  EXPECT_EQ(At(out, 3, 1), 0x00FF00u);
  EXPECT_EQ(At(out, 4, 2), 0x00FF00u);
  EXPECT_EQ(At(out, 7, 3), kBackgroundPx);
  EXPECT_EQ(At(out, 0, 3), kBackgroundPx);
}

TEST(Compose, SeeThroughLayersBlendAndKeyOutOverWhatLiesBeneath) {
  struct Case {
    const char* name;
    bool alpha, key;
    unsigned a;
    uint32_t front, expected;
  } cases[] = {
      {"half alpha", true, false, 128, 0xFF0000, 0x80007F},  // over 0x0000FF, each channel rounded
      {"colour key", false, true, 255, 0x123456, 0x0000FF},  // the key colour shows the back layer
      {"key, other colour", false, true, 255, 0x654321, 0x654321},
  };
  for (const Case& c : cases) {
    Surface front((HWND)1, 0, 0, 4, 4, c.front), back((HWND)2, 0, 0, 8, 4, 0x0000FF);
    front.layer.alpha = c.alpha;
    front.layer.key = c.key;
    front.layer.a = c.a;
    front.layer.keypx = 0x123456;
    std::vector<uint32_t> out(8 * 4, 0);
    ComposeRegion({front.layer, back.layer}, Region(kDesk), out.data(), 8, kDesk, kBackground);
    EXPECT_EQ(At(out, 1, 1), c.expected) << c.name;
    EXPECT_EQ(At(out, 6, 1), 0x0000FFu) << c.name;
  }
}

TEST(Compose, OnlyWhatWasDrawnOrMovedIsComposedAgain) {
  Surface a((HWND)1, 0, 0, 4, 4, 0xAA0000), b((HWND)2, 4, 0, 4, 4, 0x00BB00);
  Composed last;
  std::vector<uint32_t> out;
  ComposeDesktop(last, {a.layer, b.layer}, kDesk, kBackground, Region(), out);
  ASSERT_EQ(out.size(), 8u * 4u);
  EXPECT_EQ(At(out, 1, 1), 0xAA0000u);

  // Both surfaces change, only a part of b is reported drawn: a and the
  // rest of b keep their old pixels.
  std::fill(a.px.begin(), a.px.end(), 0x111111);
  std::fill(b.px.begin(), b.px.end(), 0x222222);
  last.damage = Region(RECT{5, 1, 7, 3});
  ComposeDesktop(last, {a.layer, b.layer}, kDesk, kBackground, Region(), out);
  EXPECT_EQ(At(out, 1, 1), 0xAA0000u);
  EXPECT_EQ(At(out, 5, 1), 0x222222u);
  EXPECT_EQ(At(out, 4, 0), 0x00BB00u);
  EXPECT_TRUE(last.damage.Empty());

  // What a DC still open has drawn counts too.
  ComposeDesktop(last, {a.layer, b.layer}, kDesk, kBackground, Region(RECT{0, 0, 4, 4}), out);
  EXPECT_EQ(At(out, 1, 1), 0x111111u);

  // Moving a layer composes its old and new places; b, not drawn, keeps its pixels.
  std::fill(b.px.begin(), b.px.end(), 0x333333);
  a.layer.wr = RECT{0, 1, 4, 5};
  a.layer.shape = Region(RECT{0, 1, 4, 4});
  ComposeDesktop(last, {a.layer, b.layer}, kDesk, kBackground, Region(), out);
  EXPECT_EQ(At(out, 1, 0), kBackgroundPx);
  EXPECT_EQ(At(out, 1, 1), 0x111111u);
  EXPECT_EQ(At(out, 4, 0), 0x00BB00u);
}

// Layers shown, hidden or reordered: the desktop ends as a full composition
// of the new layers would draw it, wherever it was composed again.
TEST(Compose, ShownHiddenAndReorderedLayersLookAsAFullComposition) {
  Surface a((HWND)1, 0, 0, 4, 4, 0xAA0000), b((HWND)2, 2, 1, 4, 3, 0x00BB00), c((HWND)3, 5, 0, 3, 2, 0x0000CC);
  struct Case {
    const char* name;
    std::vector<Layer> before, after;
  } cases[] = {
      {"shown", {a.layer}, {b.layer, a.layer}},
      {"hidden", {b.layer, a.layer, c.layer}, {a.layer, c.layer}},
      {"raised", {a.layer, b.layer}, {b.layer, a.layer}},
      {"one shown, one hidden", {a.layer, c.layer}, {b.layer, a.layer}},
  };
  for (const Case& k : cases) {
    Composed last;
    std::vector<uint32_t> out, full(8 * 4);
    ComposeDesktop(last, k.before, kDesk, kBackground, Region(), out);
    ComposeDesktop(last, k.after, kDesk, kBackground, Region(), out);
    ComposeRegion(k.after, Region(kDesk), full.data(), 8, kDesk, kBackground);
    EXPECT_EQ(out, full) << k.name;
  }
}

// Rows wider than the copy's vector step and screens not starting at (0, 0):
// every pixel is the front-most window's colour without the byte above it
// (surfaces may keep alpha there), or the background.
TEST(Compose, WideRowsOnAnOffsetScreenKeepColoursOnly) {
  for (RECT desk : {RECT{0, 0, 37, 9}, RECT{-20, -3, 17, 6}, RECT{5, 2, 42, 11}}) {
    const int w = desk.right - desk.left, h = desk.bottom - desk.top;
    Surface front((HWND)1, desk.left + 3, desk.top + 1, 19, 5, 0xFF123456),
        back((HWND)2, desk.left + 1, desk.top + 2, 33, 6, 0x80ABCDEF);
    for (size_t i = 0; i < back.px.size(); ++i) back.px[i] += (uint32_t)i;  // no two alike
    std::vector<uint32_t> out((size_t)w * h, 0xDEADBEEF);
    ComposeRegion({front.layer, back.layer}, Region(desk), out.data(), w, desk, kBackground);
    int wrong = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        uint32_t want = kBackgroundPx;
        for (const Surface* s : {&back, &front}) {
          const RECT& r = s->layer.wr;
          int sx = x + desk.left - r.left, sy = y + desk.top - r.top;
          if (sx >= 0 && sy >= 0 && sx < s->layer.sw && sy < s->layer.sh)
            want = s->px[(size_t)sy * s->layer.sw + sx] & 0xFFFFFF;
        }
        wrong += out[(size_t)y * w + x] != want;
      }
    EXPECT_EQ(wrong, 0) << "screen at " << desk.left << "," << desk.top;
  }
}

}  // namespace

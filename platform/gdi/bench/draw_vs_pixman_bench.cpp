// Drawing figures side by side with pixman on the same pixels: AlphaBlend
// of a full-HD premultiplied bitmap against pixman's OVER, and StretchBlt
// 2x in COLORONCOLOR and HALFTONE against pixman's nearest and bilinear
// scaling.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstring>
#include <vector>

#include "MachineLoad.h"
#include "SideBySide.h"
#include "BenchDib.h"
#include "windows.h"

namespace {

// A benchmark bitmap with a pixman image over the same pixels.
struct Dib : BenchDib {
  pixman_image_t* img;
  Dib(int w_, int h_, bool premultiplied) : BenchDib(w_, h_) {
    if (premultiplied)
      for (int i = 0; i < w * h; ++i) {
        uint32_t v = px[i], a = v >> 24;
        auto m = [&](int sh) { return (((v >> sh) & 0xFF) * a / 255) << sh; };
        px[i] = (a << 24) | m(16) | m(8) | m(0);
      }
    img = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, px, w * 4);
  }
  ~Dib() { pixman_image_unref(img); }
};

void BM_AlphaBlend1920x1080VsPixmanOver(benchmark::State& st) {
  Dib src(1920, 1080, true), a(1920, 1080, false), b(1920, 1080, false);
  BLENDFUNCTION bf{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  SideBySide(
      st, [&] { AlphaBlend(a.dc, 0, 0, 1920, 1080, src.dc, 0, 0, 1920, 1080, bf); },
      [&] { pixman_image_composite32(PIXMAN_OP_OVER, src.img, nullptr, b.img, 0, 0, 0, 0, 0, 0, 1920, 1080); });
}
BENCHMARK(BM_AlphaBlend1920x1080VsPixmanOver)->Unit(benchmark::kMillisecond);

// The same blend at constant alpha 128 over an opaque source: our own
// arithmetic (one rounding of the weighted sum), against pixman's OVER with
// a solid mask.
void BM_AlphaBlendConstant1920x1080VsPixman(benchmark::State& st) {
  Dib src(1920, 1080, false), a(1920, 1080, false), b(1920, 1080, false);
  BLENDFUNCTION bf{AC_SRC_OVER, 0, 128, 0};
  pixman_color_t half{0x8080, 0x8080, 0x8080, 0x8080};
  pixman_image_t* mask = pixman_image_create_solid_fill(&half);
  SideBySide(
      st, [&] { AlphaBlend(a.dc, 0, 0, 1920, 1080, src.dc, 0, 0, 1920, 1080, bf); },
      [&] { pixman_image_composite32(PIXMAN_OP_OVER, src.img, mask, b.img, 0, 0, 0, 0, 0, 0, 1920, 1080); });
  pixman_image_unref(mask);
}
BENCHMARK(BM_AlphaBlendConstant1920x1080VsPixman)->Unit(benchmark::kMillisecond);

void Scale2x(benchmark::State& st, int mode, pixman_filter_t filter) {
  Dib a(640, 480, false), b(1280, 960, false), c(1280, 960, false);
  SetStretchBltMode(b.dc, mode);
  pixman_transform_t t;
  pixman_transform_init_scale(&t, pixman_double_to_fixed(0.5), pixman_double_to_fixed(0.5));
  pixman_image_set_transform(a.img, &t);
  pixman_image_set_filter(a.img, filter, nullptr, 0);
  pixman_image_set_repeat(a.img, PIXMAN_REPEAT_PAD);
  SideBySide(
      st, [&] { StretchBlt(b.dc, 0, 0, 1280, 960, a.dc, 0, 0, 640, 480, SRCCOPY); },
      [&] { pixman_image_composite32(PIXMAN_OP_SRC, a.img, nullptr, c.img, 0, 0, 0, 0, 0, 0, 1280, 960); });
  ReportLoad(st);
}

void BM_StretchBltColorOnColor2xVsPixmanNearest(benchmark::State& st) {
  Scale2x(st, COLORONCOLOR, PIXMAN_FILTER_NEAREST);
}
BENCHMARK(BM_StretchBltColorOnColor2xVsPixmanNearest)->Unit(benchmark::kMillisecond);

void BM_StretchBltHalftone2xVsPixmanBilinear(benchmark::State& st) { Scale2x(st, HALFTONE, PIXMAN_FILTER_BILINEAR); }
BENCHMARK(BM_StretchBltHalftone2xVsPixmanBilinear)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// A printed text page (A4 at 96 dpi, 794 x 1123: a title, forty lines of
// text, rules and a shaded box, as a print driver writes it) drawn from its
// enhanced metafile at 100 %, beside the same page decoded from a PNG, the
// picture a board would otherwise carry. Aim: within 2x the PNG
// (speed_ratio above 0.5).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "SideBySide.h"
#include "../tests/metafile_fixtures.h"
#include "gdiimage.h"
#include "platform_test.h"
#include "windows.h"

namespace {

std::vector<uint8_t> TextPage() {
  metafixture::Emf e(794, 1123);
  e.Rec(17, {8});  // anisotropic: logical units of 0.1 pixel
  e.Rec(9, {7940, 11230});
  e.Rec(11, {794, 1123});
  auto font = [&](int index, int height, int weight) {
    metafixture::Bytes b;
    for (int32_t v : {index, -height, 0, 0, 0, weight, 0, 0}) metafixture::Put32(b, uint32_t(v));
    std::u16string face = u"DejaVu Serif";
    for (int i = 0; i < 32; i++) metafixture::Put16(b, i < int(face.size()) ? uint16_t(face[size_t(i)]) : 0);
    b.resize(b.size() + 96, 0);
    e.Raw(82, b);
  };
  font(1, 220, 700);
  font(2, 120, 400);
  e.Rec(18, {1});
  e.Rec(37, {1});
  e.Text(700, 600, u"Minutes of the planning meeting");
  e.Rec(38, {3, 0, 8, 0, 0x000000});
  e.Rec(37, {3});
  e.Rec(27, {700, 950});
  e.Rec(54, {7240, 950});
  e.Rec(37, {2});
  const char16_t* words[] = {u"The ", u"budget ", u"for ", u"next ", u"year ", u"was ", u"agreed ", u"after ",
                             u"a ", u"short ", u"talk ", u"about ", u"travel ", u"and ", u"rooms. "};
  for (int line = 0; line < 40; line++) {
    std::u16string text;
    for (int w = 0; w < 11; w++) text += words[(line * 3 + w) % 15];
    e.Text(700, 1150 + line * 220, text);
  }
  e.Rec(39, {4, 0, 0xEEEEEE, 0});
  e.Rec(37, {4});
  e.Rec(37, {int32_t(0x80000008)});
  e.Rec(43, {700, 10150, 7240, 10800});
  e.Rec(24, {0x202020});
  e.Text(800, 10350, u"Next meeting: Monday, room 4");
  return e.Finish();
}

struct Pages {
  std::vector<uint8_t> emf = TextPage(), png;
  Pages() {
    HBITMAP b = velmora::DecodePicture(emf.data(), emf.size());
    std::string path = "/tmp/metafile_bench_" + std::to_string(getpid()) + ".png";
    PlatformTest_SaveBitmapPng(b, path.c_str());
    DeleteObject(b);
    std::ifstream f(path, std::ios::binary);
    png.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    remove(path.c_str());
  }
};

void BM_TextPageFromEmfVsPng(benchmark::State& st) {
  static Pages p;
  if (p.png.empty()) {
    st.SkipWithError("the PNG page could not be made");
    return;
  }
  SideBySide(
      st,
      [&] {
        HBITMAP b = velmora::DecodePicture(p.emf.data(), p.emf.size());
        DeleteObject(b);
      },
      [&] {
        HBITMAP b = velmora::DecodePicture(p.png.data(), p.png.size());
        DeleteObject(b);
      });
  st.counters["emf_bytes"] = double(p.emf.size());
  st.counters["png_bytes"] = double(p.png.size());
}
BENCHMARK(BM_TextPageFromEmfVsPng)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

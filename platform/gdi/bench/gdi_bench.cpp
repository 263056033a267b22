// Software GDI figures: SRCCOPY of a full-HD 32-bit bitmap against memcpy of
// the same bytes, a HALFTONE stretch, an icon mask blit, a line of text and
// captions cut with "..." at growing lengths.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "BenchDib.h"
#include "windows.h"

namespace {

using Dib = BenchDib;

void BM_BitBltSrcCopy1920x1080(benchmark::State& st) {
  Dib a(1920, 1080), b(1920, 1080);
  for (auto _ : st) {
    BitBlt(b.dc, 0, 0, 1920, 1080, a.dc, 0, 0, SRCCOPY);
    benchmark::ClobberMemory();
  }
  st.SetBytesProcessed(st.iterations() * 1920 * 1080 * 4);
}
BENCHMARK(BM_BitBltSrcCopy1920x1080);

void BM_MemcpySameBytes1920x1080(benchmark::State& st) {
  std::vector<uint32_t> a(1920 * 1080, 1), b(1920 * 1080);
  for (auto _ : st) {
    std::memcpy(b.data(), a.data(), a.size() * 4);
    benchmark::ClobberMemory();
  }
  st.SetBytesProcessed(st.iterations() * 1920 * 1080 * 4);
}
BENCHMARK(BM_MemcpySameBytes1920x1080);

void BM_StretchBltHalftone640x480To1280x960(benchmark::State& st) {
  Dib a(640, 480), b(1280, 960);
  SetStretchBltMode(b.dc, HALFTONE);
  for (auto _ : st) {
    StretchBlt(b.dc, 0, 0, 1280, 960, a.dc, 0, 0, 640, 480, SRCCOPY);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_StretchBltHalftone640x480To1280x960);

void BM_IconMaskBlit32x32(benchmark::State& st) {
  HBITMAP mask = CreateBitmap(32, 32, 1, 1, nullptr);
  HBITMAP color = CreateBitmap(32, 32, 1, 32, nullptr);
  ICONINFO ii{TRUE, 0, 0, mask, color};
  HICON icon = CreateIconIndirect(&ii);
  Dib target(64, 64);
  for (auto _ : st) {
    DrawIconEx(target.dc, 16, 16, icon, 32, 32, 0, nullptr, DI_NORMAL);
    benchmark::ClobberMemory();
  }
  DestroyIcon(icon);
  DeleteObject(mask);
  DeleteObject(color);
}
BENCHMARK(BM_IconMaskBlit32x32);

void BM_DrawText40Chars(benchmark::State& st) {
  Dib target(400, 24);
  HFONT f = CreateFont(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Tahoma");
  SelectObject(target.dc, f);
  SetBkMode(target.dc, TRANSPARENT);
  const char* text = "Conference room 12: audio, video are on.";  // 40 characters
  for (auto _ : st) {
    RECT r{0, 0, 400, 24};
    DrawText(target.dc, text, 40, &r, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    benchmark::ClobberMemory();
  }
  SelectObject(target.dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(f);
}
BENCHMARK(BM_DrawText40Chars);

// A caption of N characters cut with "..." to a 200-pixel box, beside one
// measurement of the same text (the least the cut can cost): the ratio stays
// flat as N grows when the cut is linear.
void EllipsisText(benchmark::State& st, bool cut) {
  Dib target(220, 24);
  HFONT f = CreateFont(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Tahoma");
  SelectObject(target.dc, f);
  SetBkMode(target.dc, TRANSPARENT);
  std::string text;
  while (text.size() < size_t(st.range(0))) text += "Conference room caption ";
  text.resize(size_t(st.range(0)));
  for (auto _ : st) {
    if (cut) {
      RECT r{0, 0, 200, 24};
      DrawText(target.dc, text.c_str(), int(text.size()), &r, DT_LEFT | DT_SINGLELINE | DT_END_ELLIPSIS);
    } else {
      SIZE sz;
      GetTextExtentPoint32(target.dc, text.c_str(), int(text.size()), &sz);
      benchmark::DoNotOptimize(sz);
    }
    benchmark::ClobberMemory();
  }
  st.SetComplexityN(st.range(0));
  SelectObject(target.dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(f);
}
void BM_DrawTextEllipsis(benchmark::State& st) { EllipsisText(st, true); }
void BM_MeasureOnceSameText(benchmark::State& st) { EllipsisText(st, false); }
BENCHMARK(BM_DrawTextEllipsis)->Arg(100)->Arg(10000)->Arg(100000)->Complexity(benchmark::oN);
BENCHMARK(BM_MeasureOnceSameText)->Arg(100)->Arg(10000)->Arg(100000)->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();

// Picture figures, each beside the partner a caller would otherwise use:
// the converter against bare libswscale (same pair, bilinear, same
// bottom-up output), the own routines against libswscale, and the
// post-processing chain against libpostproc alone. Counters as
// tests/bench/SideBySide.h reports them: ours_us, partner_us, speed_ratio =
// partner / ours.
#include <benchmark/benchmark.h>

#include "SideBySide.h"

#include <chrono>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "PictureKit.h"
#include "PostProc.h"
#include "PictureTestUtil.h"
#include "VideoPicture.h"

extern "C" {
#include <libpostproc/postprocess.h>
#include <libswscale/swscale.h>
}

namespace {

BITMAPINFOHEADER Hdr(DWORD comp, int bits, int w, int h) { return pictest::Header(comp, bits, w, h); }
const DWORD kI420 = MAKEFOURCC('I', '4', '2', '0'), kYUY2 = MAKEFOURCC('Y', 'U', 'Y', '2');

std::vector<BYTE> Noise(size_t n) {
  std::mt19937 rng(1);
  std::vector<BYTE> v(n);
  for (auto& b : v) b = (BYTE)(64 + rng() % 128);
  return v;
}


// A bare libswscale conversion of the same pair, writing bottom-up RGB.
struct BareSws {
  SwsContext* ctx;
  pic::Layout in, out;
  BareSws(const BITMAPINFOHEADER& i, const BITMAPINFOHEADER& o, AVPixelFormat fi, AVPixelFormat fo, int flags)
      : in(pic::LayoutOf(i)), out(pic::LayoutOf(o)) {
    ctx = sws_getContext(in.width, in.height, fi, out.width, out.height, fo, flags, nullptr, nullptr, nullptr);
  }
  ~BareSws() { sws_freeContext(ctx); }
  void Run(const BYTE* src, BYTE* dst) {
    pic::Planes s = pic::PlanesOf(in, const_cast<BYTE*>(src)), d = pic::PlanesOf(out, dst);
    sws_scale(ctx, s.p, s.stride, 0, in.height, d.p, d.stride);
  }
};

void Converter(benchmark::State& state, DWORD inComp, int inBits, int outBits, AVPixelFormat fi, AVPixelFormat fo,
               int flags) {
  int w = (int)state.range(0), h = (int)state.range(1);
  BITMAPINFOHEADER in = Hdr(inComp, inBits, w, h), out = Hdr(BI_RGB, outBits, w, h);
  if (inComp == BI_RGB) out = Hdr(kI420, 12, w, h);
  std::vector<BYTE> src = Noise(in.biSizeImage), dst(out.biSizeImage + 64), dst2(out.biSizeImage + 64);
  CFrameConverter* c = VIDEOConvertCreate();
  VIDEOConvertSetFormat(c, &in, &out, 0);
  BareSws bare(in, out, fi, fo, flags);
  SideBySide(state, [&] { VIDEOConvertFrame(c, src.data(), (unsigned)src.size(), dst.data()); },
             [&] { bare.Run(src.data(), dst2.data()); });
  VIDEOObjectDestroy(&c);
}

// libswscale as a caller would set it up: bilinear, its fast paths.
void BM_I420ToBgra(benchmark::State& s) { Converter(s, kI420, 12, 32, AV_PIX_FMT_YUV420P, AV_PIX_FMT_BGRA, SWS_BILINEAR); }
void BM_I420ToBgr24(benchmark::State& s) { Converter(s, kI420, 12, 24, AV_PIX_FMT_YUV420P, AV_PIX_FMT_BGR24, SWS_BILINEAR); }
void BM_I420ToRgb565(benchmark::State& s) {
  Converter(s, kI420, 12, 16, AV_PIX_FMT_YUV420P, AV_PIX_FMT_RGB565LE, SWS_BILINEAR);
}
// The own routines against libswscale's default bilinear conversion.
void BM_Yuy2ToBgra(benchmark::State& s) { Converter(s, kYUY2, 16, 32, AV_PIX_FMT_YUYV422, AV_PIX_FMT_BGRA, SWS_BILINEAR); }
void BM_Rgb565ToI420(benchmark::State& s) {
  Converter(s, BI_RGB, 16, 12, AV_PIX_FMT_RGB565LE, AV_PIX_FMT_YUV420P, SWS_BILINEAR);
}
BENCHMARK(BM_I420ToBgra)->Args({352, 288})->Args({640, 480})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_I420ToBgr24)->Args({352, 288})->Args({640, 480})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_I420ToRgb565)->Args({352, 288})->Args({640, 480})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Yuy2ToBgra)->Args({640, 480})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rgb565ToI420)->Args({640, 480})->Unit(benchmark::kMillisecond);

// The chain on a CIF I420 frame at a display width (352: smoother and
// denoiser; 704: deblocking too) against libpostproc's deblocking alone.
void BM_PostProcChain(benchmark::State& state) {
  const int w = 352, h = 288;
  BITMAPINFOHEADER hdr = Hdr(kI420, 12, w, h);
  std::vector<BYTE> frame = Noise(hdr.biSizeImage), work = frame;
  POSTPROC_SETTINGS s;
  InitPostProcSettings(&s);
  CPostProcChain* chain = VIDEOPostProcCreate();
  VIDEOPostProcSetSettings(chain, &s);
  VIDEOPostProcSetWidth(chain, (int)state.range(0));
  VIDEOPostProcSetFormat(chain, &hdr, 0);
  pp_context* ctx = pp_get_context(w, h, PP_CPU_CAPS_AUTO | PP_FORMAT_420);
  pp_mode* mode = pp_get_mode_by_name_and_quality(pic::DeblockMode(6).c_str(), PP_QUALITY_MAX);
  std::vector<int8_t> qp(256, 10);
  std::vector<BYTE> out(frame.size());
  const uint8_t* src[3] = {frame.data(), frame.data() + w * h, frame.data() + w * h * 5 / 4};
  uint8_t* dst[3] = {out.data(), out.data() + w * h, out.data() + w * h * 5 / 4};
  int stride[3] = {w, w / 2, w / 2};
  SideBySide(
      state,
      [&] {
        std::memcpy(work.data(), frame.data(), frame.size());
        VIDEOPostProcProcess(chain, work.data(), (int)work.size());
      },
      [&] { pp_postprocess(src, stride, dst, stride, w, h, qp.data(), 0, mode, ctx, 0); });
  pp_free_mode(mode);
  pp_free_context(ctx);
  VIDEOObjectDestroy(&chain);
}
BENCHMARK(BM_PostProcChain)->Arg(352)->Arg(704)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

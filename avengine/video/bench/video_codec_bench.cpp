// MPEG-4 coding per frame: our codec classes (factories, module table,
// orientation byte, converters) against bare xvidcore calls with the same
// settings, on the moving test pattern (CIF and 640x480) and on a textured
// noisy CIF picture. Prints the wrapper/bare ratio of each pair.
#include <benchmark/benchmark.h>
#include <xvid.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "CodecModules.h"
#include "VideoCodecFactory.h"
#include "XvidModules.h"
#include "../tests/VideoTestPattern.h"

namespace {

constexpr int kFrames = 60;

struct Scene {
  int w, h, bitRate;
  bool noisy;
};
const Scene kScenes[] = {{352, 288, 256000, false}, {352, 288, 256000, true}, {640, 480, 512000, false}};

const std::vector<std::vector<uint8_t>>& Frames(int scene) {
  static std::map<int, std::vector<std::vector<uint8_t>>> cache;
  auto& frames = cache[scene];
  if (frames.empty()) {
    const Scene& s = kScenes[scene];
    std::mt19937 rng(7);
    for (int n = 0; n < kFrames; ++n) {
      std::vector<uint8_t> f = PatternI420(s.w, s.h, n);
      if (s.noisy)
        for (int i = 0; i < s.w * s.h; ++i) f[i] = uint8_t(std::min(235, std::max(16, f[i] + int(rng() % 25) - 12 + ((i / 3) % 7) * 3)));
      frames.push_back(std::move(f));
    }
  }
  return frames;
}

BITMAPINFOHEADER I420(int w, int h) {
  BITMAPINFOHEADER bi{};
  bi.biSize = sizeof bi;
  bi.biWidth = w;
  bi.biHeight = h;
  bi.biPlanes = 1;
  bi.biBitCount = 12;
  bi.biCompression = VideoFourCC("I420");
  return bi;
}

struct Modules {
  Modules() { LoadCodecModules(); }
} g_modules;

void* BareEncoder(const Scene& s) {
  xvid_enc_create_t create{};
  create.version = XVID_VERSION;
  create.width = s.w;
  create.height = s.h;
  create.fincr = 1;
  create.fbase = 15;
  create.max_key_interval = 15;
  for (int i = 0; i < 3; ++i) create.min_quant[i] = 1;
  static xvid_plugin_single_t single;
  single = {};
  single.version = XVID_VERSION;
  single.bitrate = s.bitRate;
  static xvid_enc_plugin_t plugin;
  plugin = {xvid_plugin_single, &single};
  create.plugins = &plugin;
  create.num_plugins = 1;
  xvid_encore(nullptr, XVID_ENC_CREATE, &create, nullptr);
  return create.handle;
}

int BareEncode(void* h, const Scene& s, const std::vector<uint8_t>& in, std::vector<uint8_t>& out, int n) {
  xvid_enc_frame_t f{};
  f.version = XVID_VERSION;
  f.bitstream = out.data();
  f.length = int(out.size());
  f.input.csp = XVID_CSP_PLANAR;
  f.input.plane[0] = const_cast<uint8_t*>(in.data());
  f.input.plane[1] = const_cast<uint8_t*>(in.data()) + s.w * s.h;
  f.input.plane[2] = const_cast<uint8_t*>(in.data()) + s.w * s.h * 5 / 4;
  f.input.stride[0] = s.w;
  f.input.stride[1] = f.input.stride[2] = s.w / 2;
  f.type = n % 15 == 0 ? XVID_TYPE_IVOP : XVID_TYPE_AUTO;
  xvid_module_frame_settings(&f.vop_flags, &f.motion);
  return xvid_encore(h, XVID_ENC_ENCODE, &f, nullptr);
}

void BM_Mpeg4Encode_Wrapper(benchmark::State& state) {
  const Scene& s = kScenes[state.range(0)];
  const auto& frames = Frames(int(state.range(0)));
  BITMAPINFOHEADER bi = I420(s.w, s.h);
  VIDEO_CODE_PARAM p{1, 15, 15, 0, 80, s.bitRate, 1};
  CVideoEncoder* enc = CreateVideoEncoder(2, &bi, &p);
  std::vector<uint8_t> out(1 << 21);
  int n = 0;
  for (auto _ : state) {
    VIDEO_CODE_FRAME f{};
    f.pIn = const_cast<uint8_t*>(frames[n % kFrames].data());
    f.unInLen = UINT32(frames[n % kFrames].size());
    f.pOut = out.data();
    f.unOutCap = UINT32(out.size());
    benchmark::DoNotOptimize(RunVideoCodec(enc, &f));
    ++n;
  }
  DestroyVideoCodec(&enc);
}
BENCHMARK(BM_Mpeg4Encode_Wrapper)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

void BM_Mpeg4Encode_Bare(benchmark::State& state) {
  const Scene& s = kScenes[state.range(0)];
  const auto& frames = Frames(int(state.range(0)));
  void* h = BareEncoder(s);
  std::vector<uint8_t> out(1 << 21);
  int n = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(BareEncode(h, s, frames[n % kFrames], out, n));
    ++n;
  }
  xvid_encore(h, XVID_ENC_DESTROY, nullptr, nullptr);
}
BENCHMARK(BM_Mpeg4Encode_Bare)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// The scene's frames coded by our encoder (orientation byte in front).
const std::vector<std::vector<uint8_t>>& Coded(int scene) {
  static std::map<int, std::vector<std::vector<uint8_t>>> cache;
  auto& coded = cache[scene];
  if (coded.empty()) {
    const Scene& s = kScenes[scene];
    BITMAPINFOHEADER bi = I420(s.w, s.h);
    VIDEO_CODE_PARAM p{1, 15, 15, 0, 80, s.bitRate, 1};
    CVideoEncoder* enc = CreateVideoEncoder(2, &bi, &p);
    std::vector<uint8_t> out(1 << 21);
    for (const auto& in : Frames(scene)) {
      VIDEO_CODE_FRAME f{};
      f.pIn = const_cast<uint8_t*>(in.data());
      f.unInLen = UINT32(in.size());
      f.pOut = out.data();
      f.unOutCap = UINT32(out.size());
      RunVideoCodec(enc, &f);
      coded.emplace_back(out.begin(), out.begin() + f.unOutLen);
    }
    DestroyVideoCodec(&enc);
  }
  return coded;
}

// Decoding restarts at the first frame (a key frame) after the last.
void BM_Mpeg4Decode_Wrapper(benchmark::State& state) {
  const Scene& s = kScenes[state.range(0)];
  const auto& coded = Coded(int(state.range(0)));
  BITMAPINFOHEADER bi = I420(s.w, s.h);
  CVideoDecoder* dec = CreateVideoDecoder(2, &bi);
  std::vector<uint8_t> out(s.w * s.h * 3 / 2);
  int n = 0;
  for (auto _ : state) {
    VIDEO_CODE_FRAME f{};
    f.pIn = const_cast<uint8_t*>(coded[n % kFrames].data());
    f.unInLen = UINT32(coded[n % kFrames].size());
    f.pOut = out.data();
    benchmark::DoNotOptimize(RunVideoCodec(dec, &f));
    ++n;
  }
  DestroyVideoCodec(&dec);
}
BENCHMARK(BM_Mpeg4Decode_Wrapper)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// range(1): 0 no post-processing (as the module at level 100), 1 luma and
// chroma deblocking (the module above 100).
void BM_Mpeg4Decode_Bare(benchmark::State& state) {
  const Scene& s = kScenes[state.range(0)];
  const int general = state.range(1) ? XVID_DEBLOCKY | XVID_DEBLOCKUV : 0;
  const auto& coded = Coded(int(state.range(0)));
  xvid_dec_create_t create{};
  create.version = XVID_VERSION;
  create.width = s.w;
  create.height = s.h;
  xvid_decore(nullptr, XVID_DEC_CREATE, &create, nullptr);
  std::vector<uint8_t> out(s.w * s.h * 3 / 2);
  int n = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(BareXvidDecode(create.handle, coded[n % kFrames], out.data(), s.w, general));
    ++n;
  }
  xvid_decore(create.handle, XVID_DEC_DESTROY, nullptr, nullptr);
}
BENCHMARK(BM_Mpeg4Decode_Bare)->ArgsProduct({{0, 1, 2}, {1, 0}})->Unit(benchmark::kMicrosecond);

// Collects the runs to print wrapper/bare ratios (CPU time) after the table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // CPU time: the machine may be shared. With repetitions, the median.
    for (const Run& r : runs)
      if (r.aggregate_name.empty() || r.aggregate_name == "median") times_[r.run_name.str()] = r.GetAdjustedCPUTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    static const char* const scenes[] = {"CIF pattern", "CIF textured noise", "640x480 pattern"};
    for (const char* op : {"Encode", "Decode"})
      for (int s = 0; s < 3; ++s) {
        std::string tail = "/" + std::to_string(s);
        auto w = times_.find(std::string("BM_Mpeg4") + op + "_Wrapper" + tail);
        auto b = times_.find(std::string("BM_Mpeg4") + op + "_Bare" + tail + (op[0] == 'D' ? "/0" : ""));
        if (w != times_.end() && b != times_.end() && b->second > 0)
          std::printf("MPEG-4 %s, %s: wrapper %.1f us, bare xvidcore %.1f us CPU a frame, ratio %.3f\n", op, scenes[s],
                      w->second, b->second, w->second / b->second);
        auto deblocked = times_.find(std::string("BM_Mpeg4") + op + "_Bare" + tail + "/1");
        if (deblocked != times_.end())
          std::printf("  bare xvidcore with deblocking: %.1f us CPU a frame\n", deblocked->second);
      }
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

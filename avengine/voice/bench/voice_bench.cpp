// Cost of the capture-side voice chain per 20 ms frame at 16 kHz: ten echo
// canceller blocks, the high-pass/gain control/noise suppression stage and
// two voice detectors, on the SIMD and on the plain path. "x_realtime" is how
// many times faster than real time one core runs it (printed as a rate),
// "core_pct" the percentage of one core that one stream takes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "AgcAns.h"
#include "EchoCanceller.h"
#include "VoiceDetector.h"
#include "VoiceKernels.h"

namespace {

constexpr int kFrame = 320;
constexpr int kFrames = 250;  // 5 s, cycled

struct Signals {
  std::vector<int16_t> far, mic;
  Signals() : far(kFrame * kFrames), mic(kFrame * kFrames) {
    std::mt19937 rng(1);
    std::normal_distribution<double> n(0, 1);
    std::vector<double> f(far.size());
    for (size_t i = 0; i < f.size(); i++) {
      // Voiced, syllable-modulated far end.
      double env = 0.5 + 0.5 * std::sin(2 * M_PI * 3.0 * i / 16000.0);
      double v = 0;
      for (int h = 1; h <= 10; h++) v += std::sin(2 * M_PI * 140 * h * i / 16000.0) / h;
      f[i] = 6000 * env * v + 300 * n(rng);
      far[i] = static_cast<int16_t>(std::lround(f[i]));
    }
    // Echo: 8 ms delay, decaying response; plus a near-end noise floor.
    for (size_t i = 0; i < mic.size(); i++) {
      double e = 0;
      for (int k = 0; k < 400 && static_cast<size_t>(k + 128) <= i; k++)
        e += 0.3 * std::exp(-k / 80.0) * ((k % 7) - 3) / 3.0 * f[i - 128 - k] / 20.0;
      mic[i] = static_cast<int16_t>(std::lround(e + 100 * n(rng)));
    }
  }
};

const Signals& Sig() {
  static const Signals s;
  return s;
}

void SetPath(benchmark::State& state) {
  bool plain = state.range(0) == 0;
  cpu_force_plain(plain);
  state.SetLabel(plain ? "plain" : "simd");
}

void Finish(benchmark::State& state) {
  // Audio seconds per CPU second, and the share of one core for one stream.
  state.counters["x_realtime"] =
      benchmark::Counter(0.020, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["core_pct"] = benchmark::Counter(
      0.0002, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  cpu_force_plain(false);
}

void BM_CaptureChainFrame(benchmark::State& state) {
  SetPath(state);
  const Signals& s = Sig();
  CEchoCanceller aec;
  aec.Init(16000, 2.0f, 128);
  CAgcAns stage(16000, 20, true, true);
  stage.InitAgc(-10, -4, 14);
  stage.init_ans(1);
  CVoiceDetector vadNear, vadFar;
  std::vector<int16_t> frame(kFrame), out(kFrame);
  int f = 0;
  for (auto _ : state) {
    const int16_t* far = &s.far[f * kFrame];
    std::copy_n(&s.mic[f * kFrame], kFrame, frame.begin());
    int v = vadNear.Detect(frame.data(), kFrame) + vadFar.Detect(far, kFrame);
    for (int b = 0; b < 10; b++)
      aec.Process(far + 32 * b, frame.data() + 32 * b, frame.data() + 32 * b, 32);
    stage.Process(frame.data(), out.data(), kFrame);
    benchmark::DoNotOptimize(v);
    benchmark::DoNotOptimize(out.data());
    f = (f + 1) % kFrames;
  }
  Finish(state);
}
BENCHMARK(BM_CaptureChainFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_EchoCancellerFrame(benchmark::State& state) {
  SetPath(state);
  const Signals& s = Sig();
  CEchoCanceller aec;
  aec.Init(16000, 2.0f, 128);
  std::vector<int16_t> frame(kFrame);
  int f = 0;
  for (auto _ : state) {
    const int16_t* far = &s.far[f * kFrame];
    std::copy_n(&s.mic[f * kFrame], kFrame, frame.begin());
    for (int b = 0; b < 10; b++)
      aec.Process(far + 32 * b, frame.data() + 32 * b, frame.data() + 32 * b, 32);
    benchmark::DoNotOptimize(frame.data());
    f = (f + 1) % kFrames;
  }
  Finish(state);
}
BENCHMARK(BM_EchoCancellerFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_GainAndNoiseFrame(benchmark::State& state) {
  SetPath(state);
  const Signals& s = Sig();
  CAgcAns stage(16000, 20, true, true);
  std::vector<int16_t> out(kFrame);
  int f = 0;
  for (auto _ : state) {
    stage.Process(&s.mic[f * kFrame], out.data(), kFrame);
    benchmark::DoNotOptimize(out.data());
    f = (f + 1) % kFrames;
  }
  Finish(state);
}
BENCHMARK(BM_GainAndNoiseFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_TwoVoiceDetectorsFrame(benchmark::State& state) {
  SetPath(state);
  const Signals& s = Sig();
  CVoiceDetector a, b;
  int f = 0;
  for (auto _ : state) {
    int v = a.Detect(&s.mic[f * kFrame], kFrame) + b.Detect(&s.far[f * kFrame], kFrame);
    benchmark::DoNotOptimize(v);
    f = (f + 1) % kFrames;
  }
  Finish(state);
}
BENCHMARK(BM_TwoVoiceDetectorsFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

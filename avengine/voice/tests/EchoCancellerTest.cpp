#include "EchoCanceller.h"
#include "TestData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

// The spoken part of the reference speech, repeated to the given length.
std::vector<float> SpeechLoop(size_t n, size_t offset) {
  auto s = testdata::Pcm("signals/speech.pcm");
  const size_t a = 22400, b = 22400 + 44800;  // 1.4 s .. 4.2 s
  std::vector<float> out(n);
  for (size_t i = 0; i < n; i++) out[i] = s[a + (offset + i) % (b - a)];
  return out;
}

// Echo path: 6 ms of pure delay, then a decaying random response of 60 ms.
std::vector<float> EchoPath(float gain) {
  std::mt19937 rng(9);
  std::normal_distribution<float> n(0, 1);
  std::vector<float> h(96 + 960, 0.0f);
  double e = 0;
  for (size_t i = 96; i < h.size(); i++) {
    h[i] = n(rng) * std::exp(-(static_cast<float>(i) - 96) / 160.0f);
    e += h[i] * h[i];
  }
  for (auto& v : h) v = static_cast<float>(v * gain / std::sqrt(e));
  return h;
}

std::vector<float> Convolve(const std::vector<float>& x, const std::vector<float>& h) {
  std::vector<float> y(x.size(), 0.0f);
  for (size_t i = 0; i < x.size(); i++) {
    double acc = 0;
    for (size_t k = 0; k < h.size() && k <= i; k++) acc += h[k] * x[i - k];
    y[i] = static_cast<float>(acc);
  }
  return y;
}

int16_t Sat(float v) { return static_cast<int16_t>(std::lround(std::clamp(v, -32768.0f, 32767.0f))); }

struct SimResult {
  double erleDb;
  double nearKeptDb;
};

// Far-end signal through the echo path, optional near-end talk in the last
// stretch; returns the echo return loss enhancement over [3 s, 6 s) and how
// much near-end speech survives in the double-talk stretch.
SimResult Simulate(bool speechFar, bool doubleTalk, bool plain) {
  cpu_force_plain(plain);
  const size_t n = 16000 * 8;
  std::vector<float> far;
  if (speechFar) {
    far = SpeechLoop(n, 0);
  } else {
    std::mt19937 rng(4);
    std::normal_distribution<float> d(0, 3000);
    far.resize(n);
    for (auto& v : far) v = d(rng);
  }
  auto echo = Convolve(far, EchoPath(0.5f));
  std::vector<float> nearTalk(n, 0.0f);
  if (doubleTalk) {
    auto other = SpeechLoop(n, 20000);
    for (size_t i = 16000 * 6; i < n; i++) nearTalk[i] = 0.5f * other[i];
  }
  CEchoCanceller aec;
  EXPECT_TRUE(aec.Init(16000, 2.0f, 128));
  std::vector<int16_t> farS(n), mic(n), out(n), nearOnly(n);
  for (size_t i = 0; i < n; i++) {
    farS[i] = Sat(far[i]);
    mic[i] = Sat(echo[i] + nearTalk[i]);
  }
  for (size_t b = 0; b < n / 32; b++)
    EXPECT_TRUE(aec.Process(&farS[32 * b], &mic[32 * b], &out[32 * b], 32));
  cpu_force_plain(false);

  SimResult r{};
  double e = 0, o = 0;
  for (size_t i = 16000 * 3; i < 16000 * 6; i++) {
    e += static_cast<double>(mic[i]) * mic[i];
    o += static_cast<double>(out[i]) * out[i];
  }
  r.erleDb = 10 * std::log10(e / std::max(o, 1.0));
  if (doubleTalk) {
    // Near-end speech kept: projection of the output on the near-end signal
    // (the canceller's bank delays it by 353 samples).
    double xy = 0, xx = 0;
    for (size_t i = 16000 * 6 + 2000; i < n; i++) {
      double x = nearTalk[i - 353];
      xy += out[i] * x;
      xx += x * x;
    }
    double g = xy / xx;
    r.nearKeptDb = 20 * std::log10(std::fabs(g));
  }
  return r;
}

}  // namespace

TEST(EchoCanceller, InitValidatesAndSizes) {
  CEchoCanceller aec;
  std::vector<int16_t> buf(64);
  EXPECT_FALSE(aec.Process(buf.data(), buf.data(), buf.data(), 32));  // before Init
  ASSERT_TRUE(aec.Init(16000, 2.0f, 128));
  EXPECT_EQ(aec.BlockSamples(), 32);
  EXPECT_EQ(aec.Core()->Channels(), 48);
  EXPECT_EQ(aec.Core()->Lattice()->Stages(), 64);
  EXPECT_EQ(aec.Core()->Lattice()->Bins(), 24);
  EXPECT_EQ(aec.DelayLineSize(), 1024);
  EXPECT_EQ(aec.CheckInterval(), 15000);
  int32_t idx = 0, stages = 0;
  aec.GetDelayIndex(&idx, &stages);
  EXPECT_EQ(idx, -1);
  EXPECT_EQ(stages, 64);

  EXPECT_FALSE(aec.Init(44100, 2.0f, 128));
  aec.GetDelayIndex(&idx, &stages);
  EXPECT_EQ(stages, 0);  // a failed Init leaves no core
  EXPECT_FALSE(aec.Process(buf.data(), buf.data(), buf.data(), 32));
  EXPECT_FALSE(aec.Init(16000, 0.4f, 128));
  EXPECT_FALSE(aec.Init(16000, 10.5f, 128));
  EXPECT_FALSE(aec.Init(8000, 0.3f, 128));
  ASSERT_TRUE(aec.Init(8000, 0.5f, 128));
  EXPECT_EQ(aec.BlockSamples(), 4);
  ASSERT_TRUE(aec.Init(16000, 2.0f, 20));
  EXPECT_EQ(aec.FilterLength(), 512);
  ASSERT_TRUE(aec.Init(16000, 2.0f, 300));
  EXPECT_EQ(aec.FilterLength(), 4096);
  EXPECT_FALSE(aec.Process(buf.data(), buf.data(), buf.data(), 31));
}

TEST(EchoCanceller, SilenceInSilenceOut) {
  CEchoCanceller aec;
  ASSERT_TRUE(aec.Init(16000, 2.0f, 128));
  std::vector<int16_t> zero(32, 0), out(32, 5);
  for (int b = 0; b < 2000; b++) {
    ASSERT_TRUE(aec.Process(zero.data(), zero.data(), out.data(), 32));
    for (int16_t v : out) ASSERT_EQ(v, 0) << b;
  }
}

TEST(EchoCanceller, DelayControlDecisions) {
  struct Case {
    int index;
    int state;
    int compensation;
    bool acts;
  } cases[] = {{16, 0, 320, true}, {1, -1, 0, true}, {20, 1, 0, true}, {8, 0, 0, false},
               {11, 0, 160, true}};
  for (const auto& c : cases) {
    CEchoCanceller aec;
    ASSERT_TRUE(aec.Init(16000, 2.0f, 128));
    std::vector<int16_t> in(32, 0), out(32);
    aec.SetCountdownForTest(0);
    aec.Core()->Lattice()->SetDelayIndexForTest(c.index);
    ASSERT_TRUE(aec.Process(in.data(), in.data(), out.data(), 32));
    EXPECT_EQ(aec.delayState, c.state) << c.index;
    EXPECT_EQ(aec.Compensation(), c.compensation) << c.index;
    EXPECT_EQ(aec.Countdown(), c.acts ? 14999 : 0) << c.index;
    // The state lasts one block only; the same index does not act twice.
    aec.SetCountdownForTest(0);
    aec.Core()->Lattice()->SetDelayIndexForTest(c.index);
    ASSERT_TRUE(aec.Process(in.data(), in.data(), out.data(), 32));
    EXPECT_EQ(aec.delayState, 0) << c.index;
  }
}

TEST(EchoCanceller, NoiseEchoIsCancelled) {
  for (bool plain : {false, true}) {
    SimResult r = Simulate(false, false, plain);
    EXPECT_GE(r.erleDb, 15.0) << "plain=" << plain;
    RecordProperty(plain ? "erle_noise_plain_db" : "erle_noise_simd_db", std::to_string(r.erleDb));
    std::printf("noise far end, %s path: ERLE %.1f dB\n", plain ? "plain" : "SIMD", r.erleDb);
  }
}

TEST(EchoCanceller, SpeechEchoCancelledAndDoubleTalkKeepsNearEnd) {
  SimResult r = Simulate(true, true, false);
  EXPECT_GE(r.erleDb, 15.0);
  // Near-end speech stays audible: attenuated by less than 10 dB.
  EXPECT_GT(r.nearKeptDb, -10.0);
  std::printf("speech far end: ERLE %.1f dB; double talk keeps near end at %.1f dB\n", r.erleDb,
              r.nearKeptDb);
}

// Two cancellers in one process keep separate state (the lattice's
// forgetting factor included): interleaving a second one changes nothing in
// the first one's output.
TEST(EchoCanceller, InstancesAreIndependent) {
  std::mt19937 rng(21);
  std::normal_distribution<float> d(0, 2000);
  const int blocks = 3000;
  std::vector<int16_t> far(32 * blocks), mic(32 * blocks), other(32 * blocks);
  for (size_t i = 0; i < far.size(); i++) {
    far[i] = Sat(d(rng));
    mic[i] = Sat(i >= 40 ? 0.4f * far[i - 40] : 0.0f);
    other[i] = Sat(d(rng));
  }
  std::vector<int16_t> solo(far.size()), paired(far.size()), junk(32);
  CEchoCanceller a;
  ASSERT_TRUE(a.Init(16000, 2.0f, 128));
  for (int b = 0; b < blocks; b++) a.Process(&far[32 * b], &mic[32 * b], &solo[32 * b], 32);
  CEchoCanceller b1, b2;
  ASSERT_TRUE(b1.Init(16000, 2.0f, 128));
  ASSERT_TRUE(b2.Init(16000, 2.0f, 64));
  for (int b = 0; b < blocks; b++) {
    b2.Process(&other[32 * b], &far[32 * b], junk.data(), 32);
    b1.Process(&far[32 * b], &mic[32 * b], &paired[32 * b], 32);
  }
  EXPECT_EQ(solo, paired);
}

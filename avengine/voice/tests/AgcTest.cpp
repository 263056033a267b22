#include "AgcAns.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "VoiceRandom.h"

namespace {

// Voiced bursts (150 Hz harmonics, syllable envelope) of 200 ms with 100 ms
// pauses over a -75 dBFS noise floor; burst power at the given dBFS.
std::vector<int16_t> SpeechLike(size_t n, double burstDbfs, unsigned seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> noise(0, 32768 * std::pow(10.0, -75 / 20.0));
  std::vector<double> s(n);
  double e = 0;
  size_t burst = 0;
  for (size_t i = 0; i < n; i++) {
    size_t t = i % 4800;  // 300 ms cycle
    double env = t < 3200 ? std::sin(M_PI * t / 3200.0) : 0.0;
    double v = 0;
    for (int h = 1; h <= 12; h++) v += std::sin(2 * M_PI * 150 * h * i / 16000.0 + h) / h;
    s[i] = env * v;
    if (t < 3200) e += s[i] * s[i], burst++;
  }
  double scale = 32768 * std::pow(10.0, burstDbfs / 20.0) / std::sqrt(e / burst);
  std::vector<int16_t> out(n);
  for (size_t i = 0; i < n; i++) out[i] = static_cast<int16_t>(std::lround(s[i] * scale + noise(rng)));
  return out;
}

}  // namespace

TEST(Agc, InitRejectsOutOfRangeSettings) {
  CAgcAns stage(16000, 20, false, true);
  EXPECT_FALSE(stage.InitAgc(-60, -4, 14));
  EXPECT_FALSE(stage.InitAgc(-10, -4, 50));
  EXPECT_FALSE(stage.InitAgc(-10, 5, 0));
  EXPECT_EQ(stage.Agc(), nullptr);
  EXPECT_TRUE(stage.InitAgc(-9, -4, 16));
  ASSERT_NE(stage.Agc(), nullptr);
  EXPECT_EQ(stage.Agc()->FrameSamples(), 320);

  CAgc agc;
  EXPECT_EQ(agc.FrameSamples(), 80);  // 8 kHz, 10 ms until its first Init
  EXPECT_FALSE(agc.Init(16000, 20, 1.0, -4, 14));
  EXPECT_EQ(agc.FrameSamples(), 80);

  CAgcAns bad(44100, 20, true, true);
  EXPECT_FALSE(bad.InitAgc(-10, -4, 14));
  EXPECT_FALSE(bad.init_ans(1));
  std::vector<int16_t> f(882, 1);
  EXPECT_FALSE(bad.Process(f.data(), f.data(), 882));
}

TEST(Agc, WrongLengthLeavesOutputAlone) {
  CAgcAns stage(16000, 20, true, true);
  std::vector<int16_t> in(320, 1000), out(320, 5);
  EXPECT_FALSE(stage.Process(in.data(), out.data(), 319));
  for (int16_t v : out) EXPECT_EQ(v, 5);
  EXPECT_TRUE(stage.Process(in.data(), out.data(), 320));
}

// Quiet speech at -30 dBFS, target -10: the gain climbs to the level's
// maximum (+14 dB) and stays there, never beyond.
TEST(Agc, QuietSpeechRaisedToMaximumGainAndHeld) {
  voice_srand(5);
  auto in = SpeechLike(16000 * 30, -30.0, 1);
  CAgc agc;
  ASSERT_TRUE(agc.Init(16000, 20, -10, -4, 14));
  std::vector<int16_t> out = in;
  double at5 = 0, maxG = -100, minLate = 100;
  for (size_t f = 0; f < in.size() / 320; f++) {
    ASSERT_TRUE(agc.Process(&out[f * 320], 320));
    maxG = std::max(maxG, agc.Gain());
    if (f == 250) at5 = agc.Gain();
    if (f >= 1000) minLate = std::min(minLate, agc.Gain());
  }
  EXPECT_LE(maxG, 14.0 + 1e-9);
  EXPECT_GT(at5, 8.0);         // climbing with the 2 s coefficient
  EXPECT_GT(minLate, 12.0);    // held near the maximum over the last 10 s
  std::printf("gain after 5 s %.2f dB, lowest over 20-30 s %.2f dB, highest %.2f dB\n", at5,
              minLate, maxG);
  // Output bursts are louder by about that gain.
  double ein = 0, eout = 0;
  for (size_t i = 16000 * 20; i < in.size(); i++) {
    ein += static_cast<double>(in[i]) * in[i];
    eout += static_cast<double>(out[i]) * out[i];
  }
  EXPECT_NEAR(10 * std::log10(eout / ein), 13.5, 1.5);
}

// A lower target range caps the gain at its own maximum (level 3: +18 dB).
TEST(Agc, LevelThreeMaximum) {
  voice_srand(6);
  auto in = SpeechLike(16000 * 30, -40.0, 2);
  CAgc agc;
  ASSERT_TRUE(agc.Init(16000, 20, -8, -4, 18));
  double maxG = -100;
  for (size_t f = 0; f < in.size() / 320; f++) {
    ASSERT_TRUE(agc.Process(&in[f * 320], 320));
    maxG = std::max(maxG, agc.Gain());
  }
  EXPECT_LE(maxG, 18.0 + 1e-9);
  EXPECT_GT(agc.Gain(), 16.0);
}

// Stationary noise alone: pauses drift the gain down toward the minimum.
TEST(Agc, PausesDriftTowardMinimum) {
  voice_srand(8);
  std::mt19937 rng(3);
  std::normal_distribution<double> d(0, 300);
  CAgc agc;
  ASSERT_TRUE(agc.Init(16000, 20, -10, -4, 14));
  std::vector<int16_t> f(320);
  double prev = agc.Gain();
  for (int i = 0; i < 1500; i++) {
    for (auto& v : f) v = static_cast<int16_t>(std::lround(d(rng)));
    ASSERT_TRUE(agc.Process(f.data(), 320));
    EXPECT_LE(agc.Gain(), prev + 1e-9);
    EXPECT_GE(agc.Gain(), -4.0 - 1e-9);
    prev = agc.Gain();
  }
  EXPECT_LT(agc.Gain(), -3.5);
}

// Peaks above -3 dBFS lower the gain 0.5 dB per sample; a clipped sample
// freezes it for the rest of the frame.
TEST(Agc, PeaksAndClipping) {
  CAgc agc;
  ASSERT_TRUE(agc.Init(16000, 20, -10, -4, 14));
  std::vector<int16_t> f(320, 0);
  f[10] = 30000;  // above 23197 at gain ~0 dB, and still after -0.5 dB
  f[11] = 30000;
  ASSERT_TRUE(agc.Process(f.data(), 320));
  EXPECT_DOUBLE_EQ(agc.PeakReduction(), 1.0);
  EXPECT_LT(agc.Gain(), -0.9);

  // A minimum of +5 dB makes the gain rise above 0 dB from the first sample,
  // so a full-scale sample clips.
  CAgc clip;
  ASSERT_TRUE(clip.Init(16000, 20, -10, 5, 14));
  std::vector<int16_t> g(320, 1000);
  g[5] = 32767;
  g[6] = -32768;
  ASSERT_TRUE(clip.Process(g.data(), 320));
  // Gain frozen after the clipped sample: only the two peaks moved it.
  EXPECT_DOUBLE_EQ(clip.PeakReduction(), 1.0);
  for (int i = 8; i < 320; i++) EXPECT_EQ(g[i], g[8]);
}

// Both steps off: the stage is the high-pass alone (DC attenuated, voice
// band passed).
TEST(Agc, StageHighPassOnly) {
  CAgcAns stage(16000, 20, false, false);
  std::vector<int16_t> in(16000), out(16000);
  for (size_t i = 0; i < in.size(); i++)
    in[i] = static_cast<int16_t>(3000 + std::lround(5000 * std::sin(2 * M_PI * 1000.0 * i / 16000)));
  for (size_t fr = 0; fr < in.size() / 320; fr++)
    ASSERT_TRUE(stage.Process(&in[fr * 320], &out[fr * 320], 320));
  double mean = 0, e = 0;
  for (size_t i = 8000; i < 16000; i++) mean += out[i], e += static_cast<double>(out[i]) * out[i];
  mean /= 8000;
  // The coefficients leave DC about 40 dB down (3000 -> about 30).
  EXPECT_LT(std::fabs(mean), 40.0);
  EXPECT_NEAR(10 * std::log10(e / 8000), 10 * std::log10(5000.0 * 5000 / 2), 0.1);
}

// With the noise suppressor on, the stage's output lags by one frame and
// in place processing works.
TEST(Agc, StageInPlaceWithBothSteps) {
  voice_srand(9);
  CAgcAns stage(16000, 20, true, true);
  auto in = SpeechLike(16000 * 3, -30.0, 4);
  std::vector<int16_t> buf = in;
  for (size_t fr = 0; fr < buf.size() / 320; fr++)
    ASSERT_TRUE(stage.Process(&buf[fr * 320], &buf[fr * 320], 320));
  double e = 0;
  for (size_t i = 16000; i < buf.size(); i++) e += static_cast<double>(buf[i]) * buf[i];
  EXPECT_GT(e, 0.0);
}

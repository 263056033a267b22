#include "Ans.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "VoiceKernels.h"
#include "VoiceRandom.h"

namespace {

double PowerDb(const std::vector<int16_t>& s, size_t from, size_t to) {
  double e = 0;
  for (size_t i = from; i < to; i++) e += static_cast<double>(s[i]) * s[i];
  return 10 * std::log10(e / (to - from) + 1e-9);
}

std::vector<int16_t> RunAns(CAns& ns, const std::vector<int16_t>& in) {
  std::vector<int16_t> out(in.size());
  for (size_t f = 0; f + 320 <= in.size(); f += 320) EXPECT_EQ(ns.Process(&in[f], &out[f], 320), 320);
  return out;
}

}  // namespace

TEST(Ans, LevelsGiveTheirFloors) {
  struct Case {
    int level;
    float db;
    float linear;
  } cases[] = {{0, -9.0f, 0.3548f},   {1, -12.01f, 0.2509f}, {2, -15.02f, 0.1774f},
               {3, -18.03f, 0.1255f}, {-4, -9.0f, 0.3548f},  {40, -96.0f, 1.585e-5f}};
  for (const auto& c : cases) {
    CAns ns(16000, 320, c.level);
    EXPECT_NEAR(ns.FloorDb(), c.db, 1e-4) << c.level;
    EXPECT_NEAR(ns.GainFloor(), c.linear, 6e-5) << c.level;
  }
}

TEST(Ans, LsaFactorTable) {
  EXPECT_NEAR(LsaFactor(1e-20f) / 7.493e9f, 1.0f, 1e-3);
  EXPECT_NEAR(LsaFactor(0.0f) / 7.493e9f, 1.0f, 1e-3);
  EXPECT_EQ(LsaFactor(13.42f), 1.0f);
  EXPECT_EQ(LsaFactor(100.0f), 1.0f);
  // Linear interpolation on a grid 20 % wide is good to a few 1e-3.
  EXPECT_NEAR(LsaFactor(1.0f), std::exp(0.5 * 0.219383934), 5e-3);
  EXPECT_NEAR(LsaFactor(0.1f), std::exp(0.5 * 1.822923958), 5e-3);
  float prev = LsaFactor(1e-19f);
  for (float v = 1e-18f; v < 13.4f; v *= 1.7f) {
    float f = LsaFactor(v);
    EXPECT_LE(f, prev) << v;
    prev = f;
  }
  EXPECT_NEAR(SpeechWeightF(0), 0.047426f, 1e-7);
  EXPECT_EQ(SpeechWeightF(15), 0.5f);
  EXPECT_EQ(SpeechWeightD(100), 1.0);
}

TEST(Ans, SpeechProbabilityFollowsSpreadAndLevel) {
  voice_srand(7);
  SpeechPresenceState st;
  ASSERT_TRUE(st.Allocate(320, 320));
  // Digital silence: dither of amplitude 327, stationary, quiet: p stays low.
  std::vector<int16_t> zero(320, 0);
  for (int i = 0; i < 20; i++) EXPECT_LT(EstimateSpeechProbability(zero.data(), 320, 320, 2, &st), 0.2);
  // A steady periodic signal: strongly self-similar, but stationary (x 0.7).
  std::vector<int16_t> pulse(320);
  for (int i = 0; i < 320; i++) pulse[i] = static_cast<int16_t>(6000 * std::sin(2 * M_PI * i / 80.0));
  double p = 0;
  for (int i = 0; i < 10; i++) p = EstimateSpeechProbability(pulse.data(), 320, 320, 2, &st);
  EXPECT_LE(p, 0.7 + 1e-9);
  EXPECT_GT(p, 0.5);
  // The same signal after a 20 dB jump: the spread exceeds 8 dB (x 1.2).
  SpeechPresenceState st2;
  ASSERT_TRUE(st2.Allocate(320, 320));
  std::vector<int16_t> quiet(320);
  for (int i = 0; i < 320; i++) quiet[i] = pulse[i] / 10;
  for (int i = 0; i < 5; i++) EstimateSpeechProbability(quiet.data(), 320, 320, 2, &st2);
  double pj = EstimateSpeechProbability(pulse.data(), 320, 320, 2, &st2);
  EXPECT_GT(pj, 0.9);
  EXPECT_LE(pj, 0.9999);
}

TEST(Ans, SilenceGivesSilence) {
  CAns ns(16000, 320, 2);
  std::vector<int16_t> zero(320 * 10, 0);
  auto out = RunAns(ns, zero);
  for (int16_t v : out) EXPECT_EQ(v, 0);
  EXPECT_LT(ns.LastProbability(), 0.2);
}

// Stationary noise is attenuated by the level's floor and no more.
TEST(Ans, StationaryNoiseAttenuatedToTheFloor) {
  for (int level : {0, 1, 3}) {
    voice_srand(1);
    std::mt19937 rng(level + 1);
    std::normal_distribution<float> d(0, 1000);
    std::vector<int16_t> in(16000 * 5);
    for (auto& v : in) v = static_cast<int16_t>(std::lround(d(rng)));
    CAns ns(16000, 320, level);
    auto out = RunAns(ns, in);
    double att = PowerDb(out, 16000 * 3, in.size()) - PowerDb(in, 16000 * 3 - 320, in.size() - 320);
    float floorDb = ns.FloorDb();
    EXPECT_GE(att, floorDb - 0.5) << level;
    EXPECT_LE(att, floorDb + 3.0) << level;
    std::printf("level %d: noise attenuated by %.2f dB (floor %.2f dB)\n", level, -att, -floorDb);
  }
}

// A steady tone passes within 1 dB, one frame late.
TEST(Ans, ToneKeptWithinOneDb) {
  for (double amp : {8000.0, 2000.0}) {
    voice_srand(3);
    std::vector<int16_t> in(16000 * 4);
    for (size_t i = 0; i < in.size(); i++)
      in[i] = static_cast<int16_t>(std::lround(amp * std::sin(2 * M_PI * 1000.0 * i / 16000.0)));
    CAns ns(16000, 320, 3);
    auto out = RunAns(ns, in);
    double diff = PowerDb(out, 16000 * 2, in.size()) - PowerDb(in, 16000 * 2 - 320, in.size() - 320);
    EXPECT_LT(std::fabs(diff), 1.0) << amp;
    double err = 0, sig = 0;
    for (size_t i = 16000 * 2; i < in.size(); i++) {
      double e = out[i] - in[i - 320];
      err += e * e;
      sig += static_cast<double>(in[i - 320]) * in[i - 320];
    }
    EXPECT_LT(10 * std::log10(err / sig), -20.0) << amp;
  }
}

TEST(Ans, WrongLengthLeavesOutputAlone) {
  CAns ns(16000, 320, 1);
  std::vector<int16_t> in(321, 100), out(321, 9);
  testing::internal::CaptureStdout();
  EXPECT_EQ(ns.Process(in.data(), out.data(), 321), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n invalid frame len = 321\n");
  for (int16_t v : out) EXPECT_EQ(v, 9);
  EXPECT_EQ(ns.FrameCounter(), 0);
}

// The SIMD correlation gives exactly the plain path's probabilities, also
// for full-scale input where the dithered samples saturate.
TEST(Ans, SpeechProbabilitySimdAndPlainAgree) {
  std::vector<double> p[2];
  std::mt19937 rng(12);
  std::uniform_int_distribution<int> d(-32768, 32767);
  std::vector<int16_t> frames(320 * 40);
  for (size_t i = 0; i < frames.size(); i++)
    frames[i] = i < 320 * 20 ? static_cast<int16_t>(d(rng)) : (i / 20) % 2 ? -32768 : 32767;
  for (int plain = 0; plain < 2; plain++) {
    cpu_force_plain(plain == 1);
    voice_srand(77);
    SpeechPresenceState st;
    ASSERT_TRUE(st.Allocate(320, 320));
    for (size_t f = 0; f < 40; f++)
      p[plain].push_back(EstimateSpeechProbability(&frames[f * 320], 320, 320, 2, &st));
  }
  cpu_force_plain(false);
  EXPECT_EQ(p[0], p[1]);
}

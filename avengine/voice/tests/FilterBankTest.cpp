#include "SubbandFilterBank.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

TEST(FilterBank, PrototypeShape) {
  std::unique_ptr<float[]> h(DesignPrototype(48));
  double maxAbs = 0, energy = 0;
  int peak = 0;
  for (int n = 0; n < 384; n++) {
    if (std::fabs(h[n]) > maxAbs) maxAbs = std::fabs(h[n]), peak = n;
    energy += h[n] * h[n];
  }
  EXPECT_NEAR(energy, maxAbs, 1e-5 * maxAbs);
  EXPECT_NEAR(peak, 303, 8);
  // -3 dB at half the channel spacing (pi/K).
  auto gain = [&](double w) {
    double re = 0, im = 0;
    for (int n = 0; n < 384; n++) re += h[n] * std::cos(w * n), im -= h[n] * std::sin(w * n);
    return std::hypot(re, im);
  };
  EXPECT_NEAR(20 * std::log10(gain(M_PI / 48) / gain(0)), -3.0, 0.5);
}

TEST(FilterBank, InitRejectsBadShapes) {
  std::unique_ptr<float[]> h(DesignPrototype(48));
  CAnalysisFilterBank a;
  CSynthesisFilterBank s;
  EXPECT_FALSE(a.Init(47, 32, h.get(), 384));
  EXPECT_FALSE(s.Init(47, 32, h.get(), 384));
  EXPECT_FALSE(a.Init(16, 32, h.get(), 384));
  EXPECT_FALSE(s.Init(16, 32, h.get(), 384));
  EXPECT_FALSE(a.Init(48, 32, nullptr, 384));
  EXPECT_FALSE(a.Init(6, 2, h.get(), 6));  // L = 6, not a multiple of 4
  EXPECT_TRUE(a.Init(48, 32, h.get(), 384));
  std::vector<float> block(32);
  std::vector<VCOMPLEX> out(48);
  EXPECT_FALSE(a.Analyze(block.data(), 31, out.data(), 48));
  EXPECT_FALSE(a.Analyze(block.data(), 32, out.data(), 47));
}

// Analysis straight into synthesis returns the input delayed by 353 samples
// with a gain of about 1.045, the difference about 30 dB down.
TEST(FilterBank, RoundTripDelayAndGain) {
  for (bool plain : {false, true}) {
    cpu_force_plain(plain);
    std::unique_ptr<float[]> h(DesignPrototype(48));
    std::vector<float> rev(384);
    for (int i = 0; i < 384; i++) rev[i] = h[383 - i];
    CAnalysisFilterBank a;
    CSynthesisFilterBank s;
    ASSERT_TRUE(a.Init(48, 32, h.get(), 384));
    ASSERT_TRUE(s.Init(48, 32, rev.data(), 384));
    std::mt19937 rng(11);
    std::normal_distribution<float> d(0, 0.1f);
    const int blocks = 200;
    std::vector<float> in(32 * blocks), out(32 * blocks);
    for (auto& v : in) v = d(rng);
    std::vector<VCOMPLEX> bands(48);
    for (int b = 0; b < blocks; b++) {
      ASSERT_TRUE(a.Analyze(&in[32 * b], 32, bands.data(), 48));
      for (int k = 0; k < 24; k++) {
        EXPECT_NEAR(bands[47 - k].re, bands[k].re, 1e-5);
        EXPECT_NEAR(bands[47 - k].im, -bands[k].im, 1e-5);
      }
      ASSERT_TRUE(s.Synthesize(bands.data(), 48, &out[32 * b], 32));
    }
    // Best delay and gain by least squares.
    int best = -1;
    double bestCorr = 0;
    for (int lag = 0; lag < 500; lag++) {
      double c = 0;
      for (int i = 1000; i < 32 * blocks; i++) c += out[i] * in[i - lag];
      if (c > bestCorr) bestCorr = c, best = lag;
    }
    EXPECT_EQ(best, 353);
    double xy = 0, xx = 0;
    for (int i = 1000; i < 32 * blocks; i++) xy += out[i] * in[i - 353], xx += in[i - 353] * in[i - 353];
    double g = xy / xx;
    EXPECT_NEAR(g, 1.045, 0.02);
    double err = 0, sig = 0;
    for (int i = 1000; i < 32 * blocks; i++) {
      double e = out[i] - g * in[i - 353];
      err += e * e;
      sig += g * g * in[i - 353] * in[i - 353];
    }
    EXPECT_LT(10 * std::log10(err / sig), -25.0);
    RecordProperty(plain ? "snr_plain" : "snr_simd", std::to_string(-10 * std::log10(err / sig)));
  }
  cpu_force_plain(false);
}

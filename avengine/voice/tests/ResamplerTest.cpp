#include "Resampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
std::vector<int16_t> Sine(int n, double freq, double rate, double amp) {
  std::vector<int16_t> s(n);
  for (int i = 0; i < n; i++)
    s[i] = static_cast<int16_t>(std::lrint(amp * std::sin(2 * M_PI * freq * i / rate)));
  return s;
}
}  // namespace

TEST(Resampler, RatiosBecomeReducedFractions) {
  struct Case {
    double ratio;
    int L, M, half;
  } cases[] = {
      {1.0, 1, 1, 32},          {16000.0 / 8000.0, 2, 1, 32},  {8000.0 / 16000.0, 1, 2, 32},
      {16000.0 / 44100.0, 160, 441, 32}, {44100.0 / 16000.0, 441, 160, 32},
      {16000.0 / 48000.0, 1, 3, 32},     {48000.0 / 16000.0, 3, 1, 32},
      {0.0, 1, 1, 32},          {-2.0, 1, 1, 32},
  };
  for (const auto& c : cases) {
    CResampler r(c.ratio, 1);
    EXPECT_EQ(r.L(), c.L) << c.ratio;
    EXPECT_EQ(r.M(), c.M) << c.ratio;
    EXPECT_EQ(r.Half(), c.half) << c.ratio;
  }
}

TEST(Resampler, RatioOneDelaysByExactlyHalf) {
  for (double ratio : {1.0, 0.0, -1.0}) {
    CResampler r(ratio, 1);
    auto in = Sine(640, 1234.5, 16000, 20000);
    in[100] = 32767;
    in[101] = -32768;
    std::vector<int16_t> out(640);
    ASSERT_EQ(r.do_resample(in.data(), 320, out.data(), 320), 320);
    ASSERT_EQ(r.do_resample(in.data() + 320, 320, out.data() + 320, 320), 320);
    for (int i = 0; i < 640; i++) EXPECT_EQ(out[i], i < 32 ? 0 : in[i - 32]) << i;
  }
}

TEST(Resampler, UpsamplingByTwoKeepsInputOnEvenOutputs) {
  CResampler r(16000.0 / 8000.0, 1);
  auto in = Sine(480, 500, 8000, 10000);
  std::vector<int16_t> out(960);
  for (int b = 0; b < 3; b++)
    ASSERT_EQ(r.do_resample(in.data() + b * 160, 160, out.data() + b * 320, 320), 320);
  for (int i = 32; i < 480; i++) EXPECT_EQ(out[2 * i], in[i - 32]) << i;
  // Odd outputs are midpoints of the delayed sine.
  for (int i = 40; i < 470; i++) {
    double expect = 10000 * std::sin(2 * M_PI * 500 * (i - 32 + 0.5) / 8000);
    EXPECT_NEAR(out[2 * i + 1], expect, 30) << i;
  }
}

TEST(Resampler, DownsamplingLengthsAndRefusalChangeNothing) {
  auto in = Sine(640, 700, 16000, 12000);
  CResampler a(8000.0 / 16000.0, 1), b(8000.0 / 16000.0, 1);
  std::vector<int16_t> outA(320), outB(320), junk(161, 77);
  ASSERT_EQ(a.do_resample(in.data(), 320, outA.data(), 160), 160);
  // A refused call between two good ones must not move the stream.
  ASSERT_EQ(b.do_resample(in.data(), 320, outB.data(), 160), 160);
  EXPECT_EQ(b.do_resample(in.data() + 320, 320, junk.data(), 161), 0);
  for (int16_t v : junk) EXPECT_EQ(v, 77);
  ASSERT_EQ(a.do_resample(in.data() + 320, 320, outA.data() + 160, 160), 160);
  ASSERT_EQ(b.do_resample(in.data() + 320, 320, outB.data() + 160, 160), 160);
  EXPECT_EQ(outA, outB);
  // The 700 Hz tone survives at half the rate, 16 output samples late.
  for (int i = 40; i < 320; i++)
    EXPECT_NEAR(outA[i], 12000 * std::sin(2 * M_PI * 700 * (2 * i - 32) / 16000.0), 120) << i;
}

TEST(Resampler, Rate44100To16000) {
  CResampler r(16000.0 / 44100.0, 1);
  auto in = Sine(441 * 4, 1000, 44100, 15000);
  std::vector<int16_t> out(640);
  for (int b = 0; b < 4; b++)
    ASSERT_EQ(r.do_resample(in.data() + 441 * b, 441, out.data() + 160 * b, 160), 160);
  // Delay of 32 input samples at 44.1 kHz.
  for (int i = 40; i < 640; i++) {
    double t = (i * 441.0 / 160.0 - 32) / 44100.0;
    EXPECT_NEAR(out[i], 15000 * std::sin(2 * M_PI * 1000 * t), 150) << i;
  }
}

TEST(Resampler, FullScaleSquareSaturatesInsteadOfWrapping) {
  for (double ratio : {2.0, 0.5, 3.0, 16000.0 / 44100.0}) {
    CResampler full(ratio, 1), half(ratio, 1);
    std::vector<int16_t> in(441 * 4), inHalf(in.size());
    for (size_t i = 0; i < in.size(); i++) {
      in[i] = (i / 20) % 2 ? -32768 : 32767;
      inHalf[i] = (i / 20) % 2 ? -16384 : 16384;
    }
    int inN = static_cast<int>(in.size());
    int outN = static_cast<int>(std::lround(inN * full.L() / static_cast<double>(full.M())));
    std::vector<int16_t> out(outN), outHalf(outN);
    ASSERT_EQ(full.do_resample(in.data(), inN, out.data(), outN), outN);
    ASSERT_EQ(half.do_resample(inHalf.data(), inN, outHalf.data(), outN), outN);
    int clipped = 0;
    for (int i = 0; i < outN; i++) {
      // The filter is linear: full scale is twice half scale, limited.
      long expect = std::clamp<long>(2L * outHalf[i], -32768, 32767);
      EXPECT_NEAR(out[i], expect, 3) << ratio << " " << i;
      clipped += std::abs(2L * outHalf[i]) > 32800;
    }
    EXPECT_GT(clipped, 0) << ratio;  // the square's overshoot did reach the limits
  }
}

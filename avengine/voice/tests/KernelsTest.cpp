#include "VoiceKernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

std::vector<VCOMPLEX> RandomComplex(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> d(-1.0f, 1.0f);
  std::vector<VCOMPLEX> v(n);
  for (auto& c : v) c = {d(rng), d(rng)};
  return v;
}

// Runs fn once on the SIMD path and once on the plain path.
template <typename F>
void BothPaths(F fn) {
  cpu_force_plain(false);
  fn(false);
  cpu_force_plain(true);
  fn(true);
  cpu_force_plain(false);
}

}  // namespace

TEST(Kernels, FftOfEverySizeMatchesDirectDft) {
  // Powers of two and the mixed sizes in use (48, 160), plus a few others.
  for (int n : {2, 4, 8, 16, 32, 64, 128, 256, 48, 160, 24, 96, 12, 3, 5, 255}) {
    for (int sign : {1, -1}) {
      auto x = RandomComplex(n, n * 7 + (sign > 0));
      std::vector<VCOMPLEX> ref(n);
      dft_direct(x.data(), ref.data(), n, sign);
      ASSERT_EQ(fft_mixed(x.data(), n, sign), 1);
      double err = 0, mag = 0;
      for (int k = 0; k < n; k++) {
        err = std::max<double>(err, std::hypot(x[k].re - ref[k].re, x[k].im - ref[k].im));
        mag = std::max<double>(mag, std::hypot(ref[k].re, ref[k].im));
      }
      EXPECT_LT(err, 2e-6 * mag * std::log2(n + 1) * 4) << "n=" << n << " sign=" << sign;
    }
  }
}

TEST(Kernels, RadixTwoImpulseAndRoundTrip) {
  for (int n = 2; n <= 256; n *= 2) {
    std::vector<VCOMPLEX> x(n, {0, 0});
    x[0] = {1, 0};
    fft_radix2(x.data(), n, -1);
    for (auto c : x) {
      EXPECT_FLOAT_EQ(c.re, 1.0f);
      EXPECT_FLOAT_EQ(c.im, 0.0f);
    }
    auto y = RandomComplex(n, n);
    auto orig = y;
    fft_radix2(y.data(), n, -1);
    fft_radix2(y.data(), n, +1);
    for (int i = 0; i < n; i++) {
      EXPECT_NEAR(y[i].re, orig[i].re * n, 1e-4 * n);
      EXPECT_NEAR(y[i].im, orig[i].im * n, 1e-4 * n);
    }
  }
}

TEST(Kernels, UnsupportedSizesLeaveDataAlone) {
  auto x = RandomComplex(300, 1);
  auto orig = x;
  EXPECT_EQ(fft_mixed(x.data(), 257, 1), 0);
  fft_radix2(x.data(), 48, 1);
  fft_radix2(x.data(), 512, 1);
  for (size_t i = 0; i < x.size(); i++) EXPECT_EQ(x[i].re, orig[i].re);

  std::vector<float> in(1100, 1.0f), out(1100, 5.0f);
  dct_iv(in.data(), out.data(), 1025);
  dct_iv(in.data(), out.data(), 7);
  dct_iv(in.data(), out.data(), 0);
  for (float v : out) EXPECT_EQ(v, 5.0f);
}

TEST(Kernels, DctIvMatchesDefinitionAndIsItsOwnInverse) {
  for (int N : {2, 8, 14, 64, 96, 320, 512, 640, 1024}) {
    std::mt19937 rng(N);
    std::uniform_real_distribution<float> d(-1, 1);
    std::vector<float> in(N), out(N), back(N);
    for (auto& v : in) v = d(rng);
    dct_iv(in.data(), out.data(), N);
    if (N <= 320) {
      for (int k = 0; k < N; k++) {
        double s = 0;
        for (int n = 0; n < N; n++) s += in[n] * std::cos(M_PI / N * (n + 0.5) * (k + 0.5));
        EXPECT_NEAR(out[k], std::sqrt(2.0 / N) * s, 2e-5) << N << " " << k;
      }
    }
    dct_iv(out.data(), back.data(), N);
    for (int i = 0; i < N; i++) EXPECT_NEAR(back[i], in[i], 2e-5) << N << " " << i;
  }
}

TEST(Kernels, KbdWindowIsPowerComplementary) {
  std::vector<double> w(320);
  kbd_window(w.data(), 4.0, 640);
  EXPECT_DOUBLE_EQ(w[319], 1.0);
  for (int i = 0; i < 320; i++) EXPECT_NEAR(w[i] * w[i] + w[319 - i] * w[319 - i], 1.0, 1e-5);
  for (int i = 1; i < 320; i++) EXPECT_GE(w[i], w[i - 1]);
}

TEST(Kernels, MdctThenImdctReconstructsWithOneFrameDelay) {
  for (int N : {320, 64}) {
    CMdct mdct;
    CImdct imdct;
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> d(-10000, 10000);
    const int frames = 6;
    std::vector<float> in(N * frames), out(N * frames), coef(N);
    for (auto& v : in) v = d(rng);
    for (int f = 0; f < frames; f++) {
      mdct.Process(&in[f * N], coef.data(), N);
      imdct.Process(coef.data(), &out[f * N], N);
    }
    for (int i = 0; i < N; i++) EXPECT_NEAR(out[i], 0.0f, 1e-2);
    for (int i = N; i < N * frames; i++) EXPECT_NEAR(out[i], in[i - N], 0.2) << N << " " << i;
  }
}

TEST(Kernels, VectorOpsSimdAndPlainAgree) {
  const int n = 48;
  float* a = aligned_alloc_floats(4 * n + 4);  // room for the offset runs
  float* b = aligned_alloc_floats(4 * n + 4);
  float* c = aligned_alloc_floats(4 * n + 4);
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> d(0.5f, 2.0f);
  std::vector<float> A(4 * n), B(4 * n), C(4 * n);
  for (int i = 0; i < 4 * n; i++) A[i] = d(rng), B[i] = d(rng), C[i] = d(rng);
  std::vector<std::vector<float>> results[2];
  // Aligned multiple-of-4 sizes take SSE; odd sizes and offsets fall back.
  for (int offset : {0, 1}) {
    for (int len : {48, 47, 4, 3}) {
      BothPaths([&](bool plain) {
        std::copy(A.begin(), A.end(), a);
        std::copy(B.begin(), B.end(), b);
        std::copy(C.begin(), C.end(), c);
        vec_mul(a + offset, b + offset, len);
        vec_div2(a + offset, b + offset, c + offset, len);
        vec_fold(c + offset, 4 * len, len);
        std::vector<float> r(a, a + 4 * n);
        r.insert(r.end(), b, b + 4 * n);
        r.insert(r.end(), c, c + 4 * n);
        results[plain].push_back(r);
      });
    }
  }
  ASSERT_EQ(results[0].size(), results[1].size());
  for (size_t k = 0; k < results[0].size(); k++) EXPECT_EQ(results[0][k], results[1][k]) << k;
  // Fold against its definition.
  std::copy(C.begin(), C.end(), c);
  vec_fold(c, 4 * n, n);
  for (int i = 0; i < n; i++)
    EXPECT_FLOAT_EQ(c[i], ((C[i] - C[n + i]) + C[2 * n + i]) - C[3 * n + i]);
  // One segment: unchanged.
  std::copy(C.begin(), C.end(), c);
  vec_fold(c, n, n);
  for (int i = 0; i < n; i++) EXPECT_EQ(c[i], C[i]);
  aligned_free_floats(a);
  aligned_free_floats(b);
  aligned_free_floats(c);
}

TEST(Kernels, MatrixRowsAreAlignedAndContiguous) {
  float** m = matrix_alloc(64, 24);
  ASSERT_NE(m, nullptr);
  for (int r = 0; r < 64; r++) {
    EXPECT_EQ(reinterpret_cast<uintptr_t>(m[r]) % 16, 0u);
    if (r) {
      EXPECT_EQ(m[r], m[r - 1] + 24);
    }
  }
  m[3][5] = 1.0f;
  matrix_zero(m, 64, 24);
  EXPECT_EQ(m[3][5], 0.0f);
  matrix_free(m, 64);
  EXPECT_EQ(matrix_alloc(0, 4), nullptr);
  EXPECT_TRUE(cpu_detect().detected);
}

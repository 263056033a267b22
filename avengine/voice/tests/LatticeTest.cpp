#include "QrdLattice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

TEST(Lattice, ConstructionDefaults) {
  CQrdLattice a(64, 24);
  EXPECT_FLOAT_EQ(a.Lambda(), 0.996004f);
  EXPECT_EQ(a.DelayIndex(), -1);
  CQrdLattice b(0, 0);
  EXPECT_EQ(b.Stages(), 512);
  EXPECT_EQ(b.Bins(), 8);
  CQrdLattice c(4, 2000);
  EXPECT_EQ(c.Bins(), 8);
  // Each lattice keeps its own forgetting factor.
  EXPECT_FLOAT_EQ(a.Lambda(), 0.996004f);
}

TEST(Lattice, WrongCountLeavesOutputAlone) {
  CQrdLattice lat(8, 4);
  std::vector<VCOMPLEX> x(4, {1, 0}), d(4, {1, 0}), e(4, {7, 7});
  EXPECT_EQ(lat.Process(x.data(), d.data(), e.data(), 3), 0);
  for (auto v : e) EXPECT_EQ(v.re, 7.0f);
  EXPECT_EQ(lat.Process(x.data(), d.data(), e.data(), 4), 4);
}

TEST(Lattice, DominantStageZeroReportedAtOnce) {
  CQrdLattice lat(64, 24);
  std::vector<float> q(64, 0.01f);
  q[0] = 1.0f;
  lat.AdaptForTest(q.data());
  EXPECT_EQ(lat.DelayIndex(), 0);  // previous dominant starts at 0, J is 0
  lat.AdaptForTest(q.data());
  EXPECT_EQ(lat.DelayIndex(), 0);
}

TEST(Lattice, DominantStageTenNeedsMinimumLambdaAndSettledJitter) {
  CQrdLattice lat(64, 24);
  std::vector<float> q(64, 0.001f);
  q[10] = 1.0f;  // concentrated: rho falls, lambda steps down
  int firstReport = -1;
  for (int call = 0; call < 5000 && firstReport < 0; call++) {
    lat.AdaptForTest(q.data());
    if (lat.DelayIndex() == 10) firstReport = call;
    if (lat.DelayIndex() == 10) {
      EXPECT_EQ(lat.Lambda(), CQrdLattice::kLambdaMin);
      EXPECT_LT(lat.Jitter(), 1e-10);
    }
  }
  // 0.996004 -> 0.995 takes about 200 steps; J = 0.5 * 0.95^n < 1e-10 about 434.
  EXPECT_GT(firstReport, 400);
  EXPECT_LT(firstReport, 500);
  // A jump of the dominant stage withdraws the report.
  q[10] = 0.001f;
  q[20] = 1.0f;
  lat.AdaptForTest(q.data());
  EXPECT_EQ(lat.DelayIndex(), -1);
}

TEST(Lattice, SingleBinNeverAdapts) {
  CQrdLattice lat(8, 1);
  std::mt19937 rng(1);
  std::normal_distribution<float> n(0, 1);
  VCOMPLEX x, d, e;
  for (int i = 0; i < 500; i++) {
    x = {n(rng), n(rng)};
    d = {0.5f * x.re, 0.5f * x.im};
    ASSERT_EQ(lat.Process(&x, &d, &e, 1), 1);
  }
  EXPECT_FLOAT_EQ(lat.Rho(), 0.1f);
  EXPECT_EQ(lat.DelayIndex(), -1);
}

// A pure delay of three blocks in every bin is cancelled and the SIMD path
// gives the same numbers as the plain one.
TEST(Lattice, CancelsDelayedPathSimdAndPlainAgree) {
  std::vector<VCOMPLEX> outs[2];
  for (int plain = 0; plain < 2; plain++) {
    cpu_force_plain(plain == 1);
    CQrdLattice lat(16, 8);
    std::mt19937 rng(2);
    std::normal_distribution<float> n(0, 1);
    std::vector<std::vector<VCOMPLEX>> hist;
    double inPow = 0, outPow = 0;
    for (int t = 0; t < 3000; t++) {
      std::vector<VCOMPLEX> x(8), d(8), e(8);
      for (auto& v : x) v = {n(rng), n(rng)};
      hist.push_back(x);
      for (int b = 0; b < 8; b++) {
        VCOMPLEX p = t >= 3 ? hist[t - 3][b] : VCOMPLEX{0, 0};
        d[b] = {0.7f * p.re - 0.2f * p.im, 0.7f * p.im + 0.2f * p.re};
      }
      lat.Process(x.data(), d.data(), e.data(), 8);
      if (t >= 2000)
        for (int b = 0; b < 8; b++) {
          inPow += d[b].re * d[b].re + d[b].im * d[b].im;
          outPow += e[b].re * e[b].re + e[b].im * e[b].im;
        }
      outs[plain].insert(outs[plain].end(), e.begin(), e.end());
    }
    EXPECT_LT(10 * std::log10(outPow / inPow), -30.0) << "plain=" << plain;
  }
  cpu_force_plain(false);
  ASSERT_EQ(outs[0].size(), outs[1].size());
  size_t differ = 0;
  for (size_t i = 0; i < outs[0].size(); i++)
    differ += outs[0][i].re != outs[1][i].re || outs[0][i].im != outs[1][i].im;
  EXPECT_EQ(differ, 0u);
}

// Exact-zero input for long enough that the norms would decay to nothing,
// then signal again: every output stays finite and the adaptation state sane.
TEST(Lattice, LongDigitalSilenceStaysFinite) {
  CQrdLattice lat(4, 4);
  std::vector<VCOMPLEX> zero(4, {0, 0}), e(4);
  for (int i = 0; i < 30000; i++) ASSERT_EQ(lat.Process(zero.data(), zero.data(), e.data(), 4), 4);
  EXPECT_TRUE(std::isfinite(lat.Rho()));
  std::mt19937 rng(8);
  std::normal_distribution<float> n(0, 1);
  for (int i = 0; i < 200; i++) {
    std::vector<VCOMPLEX> x(4), d(4);
    for (int b = 0; b < 4; b++) {
      x[b] = {n(rng), n(rng)};
      d[b] = {0.5f * x[b].re, 0.5f * x[b].im};
    }
    lat.Process(x.data(), d.data(), e.data(), 4);
    for (auto v : e) ASSERT_TRUE(std::isfinite(v.re) && std::isfinite(v.im)) << i;
  }
  EXPECT_TRUE(std::isfinite(lat.Rho()));
}

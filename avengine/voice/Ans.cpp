#include "Ans.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "VoiceRandom.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Exponential integral E1(x), x > 0: power series below 1, continued
// fraction above.
double ExpIntE1(double x) {
  const double euler = 0.57721566490153286061;
  if (x <= 1.0) {
    double sum = 0.0, term = 1.0;
    for (int k = 1; k < 200; k++) {
      term *= -x / k;
      double add = -term / k;
      sum += add;
      if (std::fabs(add) < 1e-17 * std::fabs(sum)) break;
    }
    return -euler - std::log(x) + sum;
  }
  // Lentz's method on the continued fraction of e^x E1(x).
  double b = x + 1.0, c = 1e300, d = 1.0 / b, h = d;
  for (int i = 1; i < 500; i++) {
    double an = -static_cast<double>(i) * i;
    b += 2.0;
    d = 1.0 / (an * d + b);
    c = b + an / c;
    double del = c * d;
    h *= del;
    if (std::fabs(del - 1.0) < 1e-16) break;
  }
  return h * std::exp(-x);
}

constexpr int kLsaPoints = 259;

struct LsaTable {
  float v[kLsaPoints];
  float F[kLsaPoints];
  float slope[kLsaPoints - 1];
  LsaTable() {
    for (int k = 0; k < kLsaPoints; k++) {
      double vk = 1e-20 * (5.0 * std::pow(1.2, k) - 4.0);
      v[k] = static_cast<float>(vk);
      F[k] = static_cast<float>(std::exp(0.5 * ExpIntE1(vk)));
    }
    for (int k = 0; k < kLsaPoints - 1; k++) slope[k] = (F[k + 1] - F[k]) / (v[k + 1] - v[k]);
  }
};
const LsaTable& Lsa() {
  static const LsaTable t;
  return t;
}

struct WeightTable {
  double w[101];
  WeightTable() {
    for (int i = 0; i <= 100; i++)
      w[i] = std::round(1e6 / (1.0 + std::exp(-(i - 15) / 5.0))) / 1e6;
  }
};
const WeightTable& Weights() {
  static const WeightTable t;
  return t;
}

// History samples are kept within +-32767 so that two products of a pair
// always fit 32 bits (the SIMD correlation adds them pairwise).
inline int16_t SaturateHistory(int32_t v) {
  return static_cast<int16_t>(std::clamp(v, -32767, 32767));
}

// Sum of h[k] * g[k], k < n, exactly (every partial sum is an integer far
// below 2^53, so the double accumulation of the SIMD path is exact too).
VOICE_SIMD_KERNEL double Correlate(const int16_t* h, const int16_t* g, int32_t n) {
  int32_t k = 0;
  double total = 0.0;
#if defined(__SSE2__)
  if (cpu_use_simd() && n >= 8) {
    __m128d acc0 = _mm_setzero_pd(), acc1 = _mm_setzero_pd();
    for (; k + 8 <= n; k += 8) {
      __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + k));
      __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(g + k));
      __m128i p = _mm_madd_epi16(a, b);
      acc0 = _mm_add_pd(acc0, _mm_cvtepi32_pd(p));
      acc1 = _mm_add_pd(acc1, _mm_cvtepi32_pd(_mm_shuffle_epi32(p, _MM_SHUFFLE(1, 0, 3, 2))));
    }
    double lanes[4];
    _mm_storeu_pd(lanes, acc0);
    _mm_storeu_pd(lanes + 2, acc1);
    total = (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
  }
#endif
  int64_t rest = 0;
  for (; k < n; k++) rest += static_cast<int32_t>(h[k]) * g[k];
  return total + static_cast<double>(rest);
}

}  // namespace

float SpeechWeightF(int i) { return static_cast<float>(Weights().w[std::clamp(i, 0, 100)]); }
double SpeechWeightD(int i) { return Weights().w[std::clamp(i, 0, 100)]; }

float LsaFactor(float v) {
  const LsaTable& t = Lsa();
  if (v <= t.v[0]) return t.F[0];
  if (v >= t.v[kLsaPoints - 1]) return 1.0f;
  int lo = 0, hi = kLsaPoints - 1;  // v[lo] <= v < v[hi]
  while (hi - lo > 1) {
    int mid = (lo + hi) / 2;
    if (t.v[mid] <= v)
      lo = mid;
    else
      hi = mid;
  }
  return t.F[lo] + (v - t.v[lo]) * t.slope[lo];
}

SpeechPresenceState::~SpeechPresenceState() {
  delete[] history;
  delete[] energies;
}

bool SpeechPresenceState::Allocate(int32_t l, int32_t n) {
  delete[] history;
  delete[] energies;
  L = l;
  N = n;
  history = new (std::nothrow) int16_t[L + N]();
  energies = new (std::nothrow) int32_t[L + N + 2]();
  tracker[0] = tracker[1] = tracker[2] = 0;
  return history && energies;
}

void SpeechPresenceState::Clear() {
  if (history) std::memset(history, 0, sizeof(int16_t) * (L + N));
  if (energies) std::memset(energies, 0, sizeof(int32_t) * (L + N + 2));
  tracker[0] = tracker[1] = tracker[2] = 0;
}

double EstimateSpeechProbability(const int16_t* x, int32_t N, int32_t L, int32_t lagStep,
                                 SpeechPresenceState* st) {
  if (!st || !st->history || st->N != N || st->L != L || N <= 0) return 0.0001;
  if (lagStep <= 0) lagStep = 2;
  int64_t sum = 0;
  for (int32_t i = 0; i < N; i++) sum += static_cast<int32_t>(x[i]) * x[i];
  int64_t mean = sum / N;
  st->tracker[2] = st->tracker[1];
  st->tracker[1] = st->tracker[0];
  st->tracker[0] = static_cast<int32_t>(mean);

  double mn = std::min({st->tracker[0], st->tracker[1], st->tracker[2]});
  double mx = std::max({st->tracker[0], st->tracker[1], st->tracker[2]});
  if (mn <= 0) {
    mn = 327;
    mx = 359;
  }
  const double spread = 10.0 * std::log10(mx + 1e-16) - 10.0 * std::log10(mn + 1e-16);
  int32_t A = static_cast<int32_t>(std::sqrt(mn + 1.0));
  A = std::clamp(A, 327, 2067);

  std::memmove(st->history + N, st->history, sizeof(int16_t) * L);
  std::memmove(st->energies + N, st->energies, sizeof(int32_t) * L);
  for (int32_t j = 0; j < N; j++) {
    int32_t s = x[N - 1 - j] + (voice_rand() % (2 * A)) - A;
    // Stored saturated: a wrapped sample would corrupt the correlation.
    st->history[j] = SaturateHistory(s);
    st->energies[j] = s * s;
  }

  double F = 1.0;
  for (int32_t k = 0; k < N; k++) F += st->energies[k];

  const int16_t* h = st->history;
  const int32_t* e = st->energies;
  double H = 1e-16;
  int64_t EJ = 0;
  bool haveE = false;
  int32_t prevJ = 0;
  for (int32_t J = 20; J < L; J += lagStep) {
    if (!haveE) {
      for (int32_t k = 0; k < N; k++) EJ += e[k + J];
      haveE = true;
    } else {
      for (int32_t k = prevJ; k < J; k++) EJ += static_cast<int64_t>(e[k + N]) - e[k];
    }
    prevJ = J;
    const double c = Correlate(h, h + J, N);
    if (c > 0.0) H = std::max(H, c * c / (1.0 + static_cast<double>(EJ)));
  }
  double K = std::sqrt(H / F);
  double level = 10.0 * std::log10(F / N + 2e-16) - 20.0 * std::log10(32768.0);
  if (level < -45.0) K *= 0.5;
  if (spread < 2.0)
    K *= 0.7;
  else if (spread > 8.0)
    K *= 1.2;
  return std::clamp(K, 0.0001, 0.9999);
}

CAns::CAns(int32_t rate, int32_t N, int32_t level) : m_rate(rate), m_N(N) {
  m_L = rate * 20 / 1000;
  if (N < 2 || N > 1024 || (N & 1) || m_L <= 0) return;
  m_noise = new (std::nothrow) float[N];
  m_gain = new (std::nothrow) float[N];
  m_prevGamma = new (std::nothrow) float[N];
  m_X = new (std::nothrow) float[N];
  m_y = new (std::nothrow) float[N];
  m_in = new (std::nothrow) float[N];
  if (!m_noise || !m_gain || !m_prevGamma || !m_X || !m_y || !m_in ||
      !m_presence.Allocate(m_L, N))
    return;
  m_valid = true;
  SetLevel(level);
}

CAns::~CAns() {
  delete[] m_noise;
  delete[] m_gain;
  delete[] m_prevGamma;
  delete[] m_X;
  delete[] m_y;
  delete[] m_in;
}

void CAns::SetLevel(int32_t level) {
  level = std::clamp(level, 0, 30);
  m_floorDb = std::max(-(3.01f * static_cast<float>(level) + 9.0f), -96.0f);
  m_gainFloor = static_cast<float>(std::pow(10.0, m_floorDb * 0.05));
  m_frames = 0;
  if (!m_valid) return;
  for (int32_t k = 0; k < m_N; k++) {
    m_noise[k] = 1e-16f;
    m_gain[k] = 0.0f;
    m_prevGamma[k] = 0.0f;
  }
  m_presence.Clear();
}

int32_t CAns::Process(const int16_t* in, int16_t* out, int32_t count) {
  if (count != m_N) {
    std::printf("\n invalid frame len = %d\n", count);
    return 0;
  }
  if (!m_valid || !in || !out) return 0;
  const double p = EstimateSpeechProbability(in, m_N, m_L, 2, &m_presence);
  m_lastP = p;
  for (int32_t i = 0; i < m_N; i++) m_in[i] = in[i];
  m_mdct.Process(m_in, m_X, m_N);

  const int idx = std::clamp(static_cast<int>(100.0 * p), 0, 99);
  const float alpha = 0.95f + 0.05f * SpeechWeightF(idx);
  const bool first = m_frames == 0;
  for (int32_t k = 0; k < m_N; k++) {
    const float P = m_X[k] * m_X[k] + 1e-16f;
    m_noise[k] = alpha * m_noise[k] + (1.0f - alpha) * P;
    const float gamma = P / m_noise[k];
    const float post = std::max(gamma - 1.0f, 0.0f);
    const float xi = first ? 0.98f + 0.02f * post
                           : 0.98f * m_gain[k] * m_gain[k] * m_prevGamma[k] + 0.02f * post;
    float G = xi / (1.0f + xi);
    G *= LsaFactor(G * gamma);
    m_gain[k] = G;
    m_prevGamma[k] = gamma;
  }
  m_frames++;
  for (int32_t k = 0; k < m_N; k++) {
    m_gain[k] = std::max(m_gain[k], m_gainFloor);
    m_X[k] *= m_gain[k];
  }
  m_imdct.Process(m_X, m_y, m_N);
  for (int32_t i = 0; i < m_N; i++) {
    float v = std::clamp(m_y[i], -32768.0f, 32767.0f);
    out[i] = static_cast<int16_t>(v);  // truncates toward zero
  }
  return m_N;
}

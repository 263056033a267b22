#include "Resampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Zeroth-order modified Bessel function, series summed until a term's square
// is negligible against the running sum.
double BesselI0(double x) {
  double sum = 1.0, term = 1.0;
  for (int k = 1; k < 1000; k++) {
    term *= (x / 2.0) / k;
    double sq = term * term;
    sum += sq;
    if (sq <= 1e-16 * sum) break;
  }
  return sum;
}

double Sinc(double y) {
  if (y == 0.0) return 1.0;
  if (y == std::floor(y)) return 0.0;
  return std::sin(kPi * std::fmod(y, 2.0)) / (kPi * y);
}

// Best rational approximation p/q of r by continued fractions, both limited.
void Rational(double ratio, int64_t limit, int32_t* num, int32_t* den) {
  double r = std::fabs(ratio);
  double target = r;
  int64_t p2 = 0, q2 = 1, p1 = 1, q1 = 0;  // p_-2, q_-2, p_-1, q_-1
  for (int iter = 0; iter < 64; iter++) {
    double a = std::floor(r);
    double pn = a * static_cast<double>(p1) + static_cast<double>(p2);
    double qn = a * static_cast<double>(q1) + static_cast<double>(q2);
    if (pn > static_cast<double>(limit) || qn > static_cast<double>(limit)) {
      int64_t t = std::min(p1 > 0 ? (limit - p2) / p1 : limit, q1 > 0 ? (limit - q2) / q1 : limit);
      if (t > 0 && q1 > 0) {
        double ps = static_cast<double>(t * p1 + p2), qs = static_cast<double>(t * q1 + q2);
        if (std::fabs(target - ps / qs) <
            std::fabs(target - static_cast<double>(p1) / static_cast<double>(q1))) {
          *num = static_cast<int32_t>(t * p1 + p2);
          *den = static_cast<int32_t>(t * q1 + q2);
          return;
        }
      }
      break;
    }
    p2 = p1;
    q2 = q1;
    p1 = static_cast<int64_t>(pn);
    q1 = static_cast<int64_t>(qn);
    if (std::fabs(target - pn / qn) == 0.0) break;
    double frac = r - a;
    if (frac == 0.0) break;
    r = 1.0 / frac;
  }
  if (p1 <= 0 || q1 <= 0) {
    p1 = 1;
    q1 = 1;
  }
  *num = static_cast<int32_t>(p1);
  *den = static_cast<int32_t>(q1);
}

}  // namespace

CResampler::CResampler(double ratio, int32_t quality) {
  if (!(ratio > 0.0)) ratio = 1.0;
  m_ratio = ratio;
  quality = std::clamp(quality, 0, 2);
  static const int32_t kMaxHalf[3] = {64, 32, 24};
  static const double kWidth[3] = {0.125, 0.15, 0.15};

  Rational(ratio, 268435455, &m_L, &m_M);

  double fc = 0.5 * std::min(ratio, 1.0);
  double n = std::ceil(m_L * 5.0174094707520895 / (fc * kWidth[quality]));
  m_half = static_cast<int32_t>(
      std::min<double>(std::ceil(n / (2.0 * m_L)), static_cast<double>(kMaxHalf[quality])));

  m_size = 1;
  while (m_size < 2 * m_half + 1) m_size <<= 1;
  m_mask = m_size - 1;
  m_history = new float[2 * static_cast<size_t>(m_size)]();

  const double beta = 7.85726;
  const double i0beta = BesselI0(beta);
  m_phases = new float*[m_L];
  for (int32_t i = 0; i < m_L; i++) {
    int32_t taps = 2 * m_half + 1;  // phase 0 uses k = -half..half, others to half-1
    float* base = new float[taps]();
    int32_t kEnd = (i == 0) ? m_half : m_half - 1;
    for (int32_t k = -m_half; k <= kEnd; k++) {
      double u = static_cast<double>(i) / m_L + k;
      double x = u / m_half;
      double w = std::fabs(x) <= 1.0 ? BesselI0(beta * std::sqrt(1.0 - x * x)) / i0beta : 0.0;
      base[k + m_half] = static_cast<float>(2.0 * fc * w * Sinc(2.0 * fc * u));
    }
    m_phases[i] = base;
  }
}

CResampler::~CResampler() {
  if (m_phases) {
    for (int32_t i = 0; i < m_L; i++) delete[] m_phases[i];
    delete[] m_phases;
  }
  delete[] m_history;
}

inline void CResampler::Push(int16_t x) {
  m_pos = (m_pos - 1) & m_mask;
  m_history[m_pos] = m_history[m_pos + m_size] = static_cast<float>(x);
}

namespace {
inline int16_t Saturate(double acc) {
  float f = static_cast<float>(acc);
  float r = std::nearbyint(f);  // ties to even under the default rounding mode
  if (r > 32767.0f) return 32767;
  if (r < -32768.0f) return -32768;
  return static_cast<int16_t>(r);
}
}  // namespace

// y = sum_k h_i[k] * s(k + half), s(a) the sample a steps older than the newest.
inline int16_t CResampler::Phase(int32_t i) const {
  const float* h = m_phases[i] + m_half;
  const float* s = m_history + m_pos + m_half;  // s[k] = s(k + half)
  int32_t kEnd = (i == 0) ? m_half : m_half - 1;
  double acc = 0.0;
  for (int32_t k = -m_half; k <= kEnd; k++) acc += static_cast<double>(h[k]) * s[k];
  return Saturate(acc);
}

inline int16_t CResampler::Centre() const {
  double acc = static_cast<double>(m_phases[0][m_half]) * m_history[m_pos + m_half];
  return Saturate(acc);
}

int32_t CResampler::do_resample(const int16_t* in, int32_t inCount, int16_t* out,
                                int32_t outCount) {
  if (!in || !out || inCount < 0 || outCount < 0) return 0;
  if (static_cast<int64_t>(outCount) * m_M != static_cast<int64_t>(inCount) * m_L) return 0;
  int32_t o = 0;
  if (m_L == 1) {
    for (int32_t j = 0; j + m_M <= inCount; j += m_M) {
      Push(in[j]);
      out[o++] = (m_M == 1) ? Centre() : Phase(0);
      for (int32_t r = 1; r < m_M; r++) Push(in[j + r]);
    }
  } else if (m_M == 1) {
    for (int32_t j = 0; j < inCount; j++) {
      Push(in[j]);
      out[o++] = Centre();
      for (int32_t p = 1; p < m_L; p++) out[o++] = Phase(p);
    }
  } else {
    for (int32_t g = 0; g + m_M <= inCount; g += m_M) {
      int64_t t = 0;
      for (int32_t j = 0; j < m_M; j++) {
        Push(in[g + j]);
        while (t < m_L && (t * m_M) / m_L == j) {
          out[o++] = Phase(static_cast<int32_t>((t * m_M) % m_L));
          t++;
        }
      }
    }
  }
  return o;
}

#include "AgcAns.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {
inline int16_t SaturateTrunc(double y) {
  if (y > 32767.0) return 32767;
  if (y < -32768.0) return -32768;
  return static_cast<int16_t>(y);  // truncates toward zero
}
}  // namespace

CIirFilter::CIirFilter(int32_t order, const double* b, const double* a) : m_n(order) {
  m_b = new double[order + 1];
  m_a = new double[order + 1];
  m_w = new double[order + 1]();
  std::memcpy(m_b, b, sizeof(double) * (order + 1));
  std::memcpy(m_a, a, sizeof(double) * (order + 1));
}

CIirFilter::~CIirFilter() {
  delete[] m_b;
  delete[] m_a;
  delete[] m_w;
}

void CIirFilter::Process(int16_t* s, int32_t count) {
  for (int32_t i = 0; i < count; i++) {
    double w0 = s[i];
    for (int32_t k = 1; k <= m_n; k++) w0 -= m_a[k] * m_w[k];
    double y = m_b[0] * w0;
    for (int32_t k = 1; k <= m_n; k++) y += m_b[k] * m_w[k];
    for (int32_t k = m_n; k >= 2; k--) m_w[k] = m_w[k - 1];
    if (m_n >= 1) m_w[1] = w0;
    m_w[0] = w0;
    s[i] = SaturateTrunc(y);
  }
}

CAgc::CAgc() { Setup(8000, 10, -10.0, -4.0, 14.0); }

bool CAgc::Setup(int32_t rate, int32_t ms, double target, double minimum, double maximum) {
  m_rate = rate;
  m_N = rate * ms / 1000;
  m_L = rate * 20 / 1000;
  m_target = target;
  m_min = minimum;
  m_max = maximum;
  m_G = 0.0;
  m_E = 1e-3 * 1073741824.0;
  m_Nn = std::pow(10.0, -3.5) * 1073741824.0;
  m_R = 0.0;
  auto c = [rate](double T) { return std::pow(0.01, 1.0 / (rate * T)); };
  m_c1 = c(1.0);
  m_c2 = c(2.0);
  m_c5 = c(5.0);
  m_peak = static_cast<int16_t>(std::sqrt(std::pow(10.0, -0.3) * 1073741824.0));
  m_frames = 0;
  return m_presence.Allocate(m_L, m_N);
}

bool CAgc::Init(int32_t rate, int32_t ms, double target, double minimum, double maximum) {
  if (!(target >= -50.0 && target <= 0.0 && minimum >= -40.0 && minimum <= maximum &&
        maximum <= 40.0))
    return false;
  if (rate <= 0 || ms <= 0 || rate * ms / 1000 <= 0) return false;
  return Setup(rate, ms, target, minimum, maximum);
}

bool CAgc::Process(int16_t* x, int32_t count) {
  if (count != m_N || !x) return false;
  const double p = EstimateSpeechProbability(x, m_N, m_L, 2, &m_presence);

  double S2 = 1e-7 * 1073741824.0;
  double Ep = m_E;
  for (int32_t i = 0; i < m_N; i++) {
    const double sq = static_cast<double>(x[i]) * x[i];
    S2 += sq;
    Ep = m_c1 * Ep + (1.0 - m_c1) * sq;
  }
  const double m = S2 / m_N;

  const double beta = 0.95 + 0.05 * SpeechWeightD(static_cast<int>(99.9 * p));
  m_Nn = beta * m_Nn + (1.0 - beta) * m;
  if (m < m_Nn) m_Nn *= std::pow(10.0, -0.05);
  const double snr = 10.0 * std::log10(m + 1e-16) - 10.0 * std::log10(m_Nn + 1e-16);

  const bool speech = p > 0.8 || (p > 0.7 && snr > 4.0) || (p > 0.4 && snr > 7.0) || snr > 12.0;
  if (speech) m_E = Ep;

  double Gd, k;
  if (speech) {
    Gd = m_target - (10.0 * std::log10(m_E + 1e-16) - 20.0 * std::log10(32768.0)) - m_R;
    k = Gd > m_G ? m_c2 : m_c5;
  } else {
    Gd = m_G - 0.2;
    k = m_c5;
  }
  if (snr < 8.0) {
    Gd = m_G - (1.0 - snr / 8.0);
    k = m_c5;
  }
  Gd = std::max(std::min(Gd, m_max), m_min);

  m_R = 0.0;
  bool clip = false;
  double g = std::pow(10.0, m_G / 20.0);
  for (int32_t i = 0; i < m_N; i++) {
    if (!clip) {
      m_G = Gd + (m_G - Gd) * k;
      g = std::pow(10.0, m_G / 20.0);
    }
    const double y = x[i] * g;
    int16_t r;
    if (y > 32767.0) {
      r = 32767;
      clip = true;
    } else if (y < -32768.0) {
      r = -32768;
      clip = true;
    } else {
      r = static_cast<int16_t>(y);
    }
    x[i] = r;
    if (std::abs(static_cast<int32_t>(r)) > m_peak) {
      m_G -= 0.5;
      m_R += 0.5;
      g = std::pow(10.0, m_G / 20.0);
    }
  }
  m_frames++;
  return true;
}

CAgcAns::CAgcAns(int32_t rate, int32_t ms, bool nsOn, bool agcOn)
    : nsEnabled(nsOn ? 1 : 0), agcEnabled(agcOn ? 1 : 0), m_rate(rate), m_ms(ms) {
  static const double b[3] = {0.98167083443634, -1.96334051668191, 0.98167083443634};
  static const double a[3] = {1.0, -1.98601783036738, 0.986133191948};
  m_pHighPass = new CIirFilter(2, b, a);
  if (ValidShape()) {
    m_work = new (std::nothrow) int16_t[rate * ms / 1000];
    InitAgc(-10.0, -4.0, 14.0);
    init_ans(1);
  }
}

CAgcAns::~CAgcAns() {
  delete m_pAgc;
  delete m_pAns;
  delete m_pHighPass;
  delete[] m_work;
}

bool CAgcAns::ValidShape() const {
  return (m_rate == 8000 || m_rate == 16000) && (m_ms == 20 || m_ms == 30);
}

bool CAgcAns::InitAgc(double target, double minimum, double maximum) {
  if (!ValidShape() || !m_work) return false;
  delete m_pAgc;
  m_pAgc = new (std::nothrow) CAgc;
  if (m_pAgc && m_pAgc->Init(m_rate, m_ms, target, minimum, maximum)) return true;
  // A gain control left at its 8 kHz defaults would reject every frame.
  delete m_pAgc;
  m_pAgc = nullptr;
  return false;
}

bool CAgcAns::init_ans(int32_t level) {
  if (!ValidShape() || !m_work) return false;
  delete m_pAns;
  m_pAns = new (std::nothrow) CAns(m_rate, m_rate * m_ms / 1000, level);
  if (m_pAns && !m_pAns->Valid()) {
    delete m_pAns;
    m_pAns = nullptr;
  }
  return m_pAns != nullptr;
}

bool CAgcAns::Process(const int16_t* in, int16_t* out, int32_t count) {
  if (!m_work || !in || !out || count != m_rate * m_ms / 1000) return false;
  std::memcpy(m_work, in, sizeof(int16_t) * count);
  m_pHighPass->Process(m_work, count);
  if (m_pAgc && agcEnabled) {
    if (!m_pAgc->Process(m_work, count)) return false;
  }
  if (m_pAns && nsEnabled) {
    m_pAns->Process(m_work, out, count);
    return true;
  }
  std::memcpy(out, m_work, sizeof(int16_t) * count);
  return true;
}

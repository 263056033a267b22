#include "SubbandFilterBank.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {
constexpr double kPi = 3.14159265358979323846;

// Decomposition low-pass of the Daubechies wavelet with eight vanishing moments.
const double kDb8[16] = {-0.000117476784,  0.000675449406,  -0.000391740373, -0.00487035299301,
                         0.00874609404702, 0.01398102791702, -0.04408825393106, -0.01736930100202,
                         0.12874742662019, 0.000472484574,  -0.28401554296243, -0.01582910525602,
                         0.58535468365487, 0.67563073629801, 0.31287159091447,  0.05441584224308};
}  // namespace

float* DesignPrototype(int32_t K) {
  if (K <= 0) return nullptr;
  const int N = 8 * K;
  VCOMPLEX c[16], C[16];
  for (int i = 0; i < 16; i++) c[i] = {static_cast<float>(kDb8[i]), 0.0f};
  dft_direct(c, C, 16, -1);
  // Spectrum of N points holding the wavelet filter's 8 lowest bins.
  VCOMPLEX* H = new VCOMPLEX[N]();
  VCOMPLEX* h = new VCOMPLEX[N];
  for (int k = 0; k < 8; k++) H[k] = C[k];
  for (int k = 1; k < 8; k++) H[N - k] = {C[k].re, -C[k].im};
  dft_direct(H, h, N, 1);
  double* hp = new double[N];
  double maxAbs = 0.0, energy = 0.0;
  for (int n = 0; n < N; n++) {
    hp[n] = h[n].re / static_cast<double>(K);
    maxAbs = std::max(maxAbs, std::fabs(hp[n]));
    energy += hp[n] * hp[n];
  }
  float* out = new float[N];
  for (int n = 0; n < N; n++) out[n] = static_cast<float>(hp[n] * maxAbs / energy);
  delete[] H;
  delete[] h;
  delete[] hp;
  return out;
}

CAnalysisFilterBank::~CAnalysisFilterBank() { Release(); }

void CAnalysisFilterBank::Release() {
  aligned_free_floats(m_h);
  aligned_free_floats(m_delay);
  aligned_free_floats(m_work);
  delete[] m_twiddle;
  m_h = m_delay = m_work = nullptr;
  m_twiddle = nullptr;
  m_K = m_P = m_L = 0;
}

bool CAnalysisFilterBank::Init(int32_t K, int32_t P, const float* prototype, int32_t length) {
  Release();
  if (!prototype || length <= 0 || P <= 0 || K < P || (K & 1) || K > 256) return false;
  int32_t L = (length + K - 1) / K * K;
  if (L % 4 != 0) return false;
  m_h = aligned_alloc_floats(L);
  m_delay = aligned_alloc_floats(L);
  m_work = aligned_alloc_floats(L);
  m_twiddle = new (std::nothrow) VCOMPLEX[K];
  if (!m_h || !m_delay || !m_work || !m_twiddle) {
    Release();
    return false;
  }
  std::memcpy(m_h, prototype, sizeof(float) * length);
  for (int32_t i = 0; i < K; i++)
    m_twiddle[i] = {static_cast<float>(std::cos(kPi * i / K)),
                    static_cast<float>(std::sin(kPi * i / K))};
  m_K = K;
  m_P = P;
  m_L = L;
  return true;
}

bool CAnalysisFilterBank::Analyze(const float* block, int32_t P, VCOMPLEX* out, int32_t K) {
  if (!m_h || P != m_P || K != m_K || !block || !out) return false;
  std::memmove(m_delay + P, m_delay, sizeof(float) * (m_L - P));
  for (int32_t i = 0; i < P; i++) m_delay[i] = block[P - 1 - i];
  std::memcpy(m_work, m_delay, sizeof(float) * m_L);
  vec_mul(m_work, m_h, m_L);
  vec_fold(m_work, m_L, K);
  for (int32_t i = 0; i < K; i++)
    out[i] = {m_work[i] * m_twiddle[i].re, m_work[i] * m_twiddle[i].im};
  fft_mixed(out, K, 1);
  return true;
}

CSynthesisFilterBank::~CSynthesisFilterBank() { Release(); }

void CSynthesisFilterBank::Release() {
  delete[] m_gm;
  delete[] m_twiddle;
  delete[] m_Y;
  delete[] m_scratch;
  aligned_free_floats(m_acc);
  m_gm = m_twiddle = m_Y = m_scratch = nullptr;
  m_acc = nullptr;
  m_K = m_P = m_L = 0;
  m_count = 0;
}

bool CSynthesisFilterBank::Init(int32_t K, int32_t P, const float* prototype, int32_t length) {
  Release();
  if (!prototype || length <= 0 || P <= 0 || K < P || (K & 1) || K > 256) return false;
  int32_t L = (length + K - 1) / K * K;
  if (L & 1) return false;
  m_gm = new (std::nothrow) VCOMPLEX[L]();
  m_twiddle = new (std::nothrow) VCOMPLEX[K];
  m_Y = new (std::nothrow) VCOMPLEX[K];
  m_scratch = new (std::nothrow) VCOMPLEX[K];
  m_acc = aligned_alloc_floats(L);
  if (!m_gm || !m_twiddle || !m_Y || !m_scratch || !m_acc) {
    Release();
    return false;
  }
  for (int32_t n = 0; n < length; n++) {
    double g = static_cast<double>(P) * prototype[n];
    m_gm[n] = {static_cast<float>(g * std::cos(kPi * n / K)),
               static_cast<float>(g * std::sin(kPi * n / K))};
  }
  for (int32_t k = 0; k < K; k++)
    m_twiddle[k] = {static_cast<float>(std::cos(-2.0 * kPi * k / K)),
                    static_cast<float>(std::sin(-2.0 * kPi * k / K))};
  m_K = K;
  m_P = P;
  m_L = L;
  m_count = 0;
  return true;
}

bool CSynthesisFilterBank::Synthesize(const VCOMPLEX* in, int32_t K, float* out, int32_t P) {
  if (!m_gm || K != m_K || P != m_P || !in || !out) return false;
  int32_t shift = static_cast<int32_t>((static_cast<int64_t>(m_count) * P) % K);
  for (int32_t k = 0; k < K; k++) {
    const VCOMPLEX u = m_twiddle[(static_cast<int64_t>(k) * P * m_count) % K];
    m_Y[k] = {in[k].re * u.re - in[k].im * u.im, in[k].re * u.im + in[k].im * u.re};
  }
  fft_mixed(m_Y, K, 1);
  for (int32_t i = 0; i < K; i++) m_scratch[i] = m_Y[(i + shift) % K];
  for (int32_t n = 0; n < m_L; n++) {
    const VCOMPLEX y = m_scratch[n % K];
    m_acc[n] += y.re * m_gm[n].re - y.im * m_gm[n].im;
  }
  std::memcpy(out, m_acc, sizeof(float) * P);
  std::memmove(m_acc, m_acc + P, sizeof(float) * (m_L - P));
  std::memset(m_acc + m_L - P, 0, sizeof(float) * P);
  m_count = (m_count + 1) % K;
  return true;
}

#include "QrdLattice.h"

#include <cmath>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#define LATTICE_SSE 1
#else
#define LATTICE_SSE 0
#endif

namespace {
// Norms never fall below this, so long exact-zero input cannot divide by zero.
constexpr float kNormFloor = 1e-18f;
}  // namespace

CQrdLattice::CQrdLattice(int32_t M, int32_t B) {
  if (M <= 0) M = 512;
  if (B <= 0 || B > 1024) B = 8;
  m_M = M;
  m_B = B;
  float lambda = static_cast<float>(std::pow(0.998, 128.0 / M));
  m_lambda = lambda;
  m_sqrtLambda = std::sqrt(lambda);

  float*** mats[] = {&m_kfRe, &m_kfIm, &m_kbRe, &m_kbIm, &m_keRe, &m_keIm, &m_bdRe,
                     &m_bdIm, &m_cp,   &m_spRe, &m_spIm, &m_Rf,   &m_Rb};
  bool ok = true;
  for (float*** m : mats) {
    *m = matrix_alloc(M, B);
    if (!*m) ok = false;
  }
  float** vecs[] = {&m_fRe, &m_fIm, &m_bRe, &m_bIm, &m_eRe, &m_eIm, &m_gamma};
  for (float** v : vecs) {
    *v = aligned_alloc_floats(B);
    if (!*v) ok = false;
  }
  m_q = new float[M];
  if (!ok) {
    // A lattice without storage refuses every block.
    for (float*** m : mats) {
      matrix_free(*m, M);
      *m = nullptr;
    }
    for (float** v : vecs) {
      aligned_free_floats(*v);
      *v = nullptr;
    }
    return;
  }
  const float bd0 = 0.1f * std::sqrt(1.0f - lambda);
  const float sp0 = std::sqrt(1.0f - lambda);
  for (int32_t m = 0; m < M; m++) {
    for (int32_t b = 0; b < B; b++) {
      m_bdRe[m][b] = bd0;
      m_cp[m][b] = m_sqrtLambda;
      m_spRe[m][b] = sp0;
      m_Rf[m][b] = 0.1f;
      m_Rb[m][b] = 0.1f;
    }
  }
}

CQrdLattice::~CQrdLattice() {
  float** mats[] = {m_kfRe, m_kfIm, m_kbRe, m_kbIm, m_keRe, m_keIm, m_bdRe,
                    m_bdIm, m_cp,   m_spRe, m_spIm, m_Rf,   m_Rb};
  for (float** m : mats) matrix_free(m, m_M);
  float* vecs[] = {m_fRe, m_fIm, m_bRe, m_bIm, m_eRe, m_eIm, m_gamma};
  for (float* v : vecs) aligned_free_floats(v);
  delete[] m_q;
}

void CQrdLattice::SetLambda(float lambda) {
  if (lambda != m_lambda) {
    m_lambda = lambda;
    m_sqrtLambda = std::sqrt(lambda);
  }
}

// All stages for bins b0 .. b1-1, one bin at a time.
void CQrdLattice::StagesPlain(int32_t b0, int32_t b1) {
  const float lam = m_lambda, sl = m_sqrtLambda;
  for (int32_t m = 0; m < m_M; m++) {
    float* kfRe = m_kfRe[m];
    float* kfIm = m_kfIm[m];
    float* kbRe = m_kbRe[m];
    float* kbIm = m_kbIm[m];
    float* keRe = m_keRe[m];
    float* keIm = m_keIm[m];
    float* bdRe = m_bdRe[m];
    float* bdIm = m_bdIm[m];
    float* cp = m_cp[m];
    float* spRe = m_spRe[m];
    float* spIm = m_spIm[m];
    float* Rf = m_Rf[m];
    float* Rb = m_Rb[m];
    for (int32_t i = b0; i < b1; i++) {
      const float fr = m_fRe[i], fi = m_fIm[i], br = m_bRe[i], bi = m_bIm[i];
      // a. backward rotation from R_b and b
      float Rn = std::sqrt(lam * Rb[i] * Rb[i] + (br * br + bi * bi));
      if (Rn < kNormFloor) Rn = kNormFloor;
      float inv = 1.0f / Rn;
      const float cb = sl * Rb[i] * inv, sbr = br * inv, sbi = bi * inv;
      Rb[i] = Rn;
      // b. forward rotation from R_f and f
      Rn = std::sqrt(lam * Rf[i] * Rf[i] + (fr * fr + fi * fi));
      if (Rn < kNormFloor) Rn = kNormFloor;
      inv = 1.0f / Rn;
      const float cf = sl * Rf[i] * inv, sfr = fr * inv, sfi = fi * inv;
      Rf[i] = Rn;
      // c. forward prediction with the previous block's backward rotation
      {
        const float kr = sl * kfRe[i], ki = sl * kfIm[i];
        const float c = cp[i], sr = spRe[i], si = spIm[i];
        m_fRe[i] = c * fr - (sr * kr - si * ki);
        m_fIm[i] = c * fi - (sr * ki + si * kr);
        kfRe[i] = c * kr + (sr * fr + si * fi);
        kfIm[i] = c * ki + (sr * fi - si * fr);
      }
      // d. backward prediction of the delayed backward error
      float bnr, bni;
      {
        const float kr = sl * kbRe[i], ki = sl * kbIm[i];
        const float xr = bdRe[i], xi = bdIm[i];
        bnr = cf * xr - (sfr * kr - sfi * ki);
        bni = cf * xi - (sfr * ki + sfi * kr);
        kbRe[i] = cf * kr + (sfr * xr + sfi * xi);
        kbIm[i] = cf * ki + (sfr * xi - sfi * xr);
      }
      // e. joint process
      {
        const float kr = sl * keRe[i], ki = sl * keIm[i];
        const float xr = m_eRe[i], xi = m_eIm[i];
        m_eRe[i] = cb * xr - (sbr * kr - sbi * ki);
        m_eIm[i] = cb * xi - (sbr * ki + sbi * kr);
        keRe[i] = cb * kr + (sbr * xr + sbi * xi);
        keIm[i] = cb * ki + (sbr * xi - sbi * xr);
      }
      m_gamma[i] *= cb;
      cp[i] = cb;
      spRe[i] = sbr;
      spIm[i] = sbi;
      bdRe[i] = br;
      bdIm[i] = bi;
      m_bRe[i] = bnr;
      m_bIm[i] = bni;
    }
  }
}

// The same arithmetic four bins at a time, in the same order of operations,
// so both paths give identical results.
VOICE_SIMD_KERNEL void CQrdLattice::StagesSimd() {
#if LATTICE_SSE
  const __m128 lam = _mm_set1_ps(m_lambda), sl = _mm_set1_ps(m_sqrtLambda);
  const __m128 one = _mm_set1_ps(1.0f), floor = _mm_set1_ps(kNormFloor);
  for (int32_t m = 0; m < m_M; m++) {
    float* kfRe = m_kfRe[m];
    float* kfIm = m_kfIm[m];
    float* kbRe = m_kbRe[m];
    float* kbIm = m_kbIm[m];
    float* keRe = m_keRe[m];
    float* keIm = m_keIm[m];
    float* bdRe = m_bdRe[m];
    float* bdIm = m_bdIm[m];
    float* cp = m_cp[m];
    float* spRe = m_spRe[m];
    float* spIm = m_spIm[m];
    float* Rf = m_Rf[m];
    float* Rb = m_Rb[m];
    for (int32_t i = 0; i < m_B; i += 4) {
      const __m128 fr = _mm_load_ps(m_fRe + i), fi = _mm_load_ps(m_fIm + i);
      const __m128 br = _mm_load_ps(m_bRe + i), bi = _mm_load_ps(m_bIm + i);
      __m128 R = _mm_load_ps(Rb + i);
      __m128 Rn = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(_mm_mul_ps(lam, R), R),
                                         _mm_add_ps(_mm_mul_ps(br, br), _mm_mul_ps(bi, bi))));
      Rn = _mm_max_ps(Rn, floor);
      __m128 inv = _mm_div_ps(one, Rn);
      const __m128 cb = _mm_mul_ps(_mm_mul_ps(sl, R), inv);
      const __m128 sbr = _mm_mul_ps(br, inv), sbi = _mm_mul_ps(bi, inv);
      _mm_store_ps(Rb + i, Rn);
      R = _mm_load_ps(Rf + i);
      Rn = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(_mm_mul_ps(lam, R), R),
                                  _mm_add_ps(_mm_mul_ps(fr, fr), _mm_mul_ps(fi, fi))));
      Rn = _mm_max_ps(Rn, floor);
      inv = _mm_div_ps(one, Rn);
      const __m128 cf = _mm_mul_ps(_mm_mul_ps(sl, R), inv);
      const __m128 sfr = _mm_mul_ps(fr, inv), sfi = _mm_mul_ps(fi, inv);
      _mm_store_ps(Rf + i, Rn);
      {
        const __m128 kr = _mm_mul_ps(sl, _mm_load_ps(kfRe + i));
        const __m128 ki = _mm_mul_ps(sl, _mm_load_ps(kfIm + i));
        const __m128 c = _mm_load_ps(cp + i), sr = _mm_load_ps(spRe + i), si = _mm_load_ps(spIm + i);
        _mm_store_ps(m_fRe + i, _mm_sub_ps(_mm_mul_ps(c, fr),
                                           _mm_sub_ps(_mm_mul_ps(sr, kr), _mm_mul_ps(si, ki))));
        _mm_store_ps(m_fIm + i, _mm_sub_ps(_mm_mul_ps(c, fi),
                                           _mm_add_ps(_mm_mul_ps(sr, ki), _mm_mul_ps(si, kr))));
        _mm_store_ps(kfRe + i, _mm_add_ps(_mm_mul_ps(c, kr),
                                          _mm_add_ps(_mm_mul_ps(sr, fr), _mm_mul_ps(si, fi))));
        _mm_store_ps(kfIm + i, _mm_add_ps(_mm_mul_ps(c, ki),
                                          _mm_sub_ps(_mm_mul_ps(sr, fi), _mm_mul_ps(si, fr))));
      }
      __m128 bnr, bni;
      {
        const __m128 kr = _mm_mul_ps(sl, _mm_load_ps(kbRe + i));
        const __m128 ki = _mm_mul_ps(sl, _mm_load_ps(kbIm + i));
        const __m128 xr = _mm_load_ps(bdRe + i), xi = _mm_load_ps(bdIm + i);
        bnr = _mm_sub_ps(_mm_mul_ps(cf, xr), _mm_sub_ps(_mm_mul_ps(sfr, kr), _mm_mul_ps(sfi, ki)));
        bni = _mm_sub_ps(_mm_mul_ps(cf, xi), _mm_add_ps(_mm_mul_ps(sfr, ki), _mm_mul_ps(sfi, kr)));
        _mm_store_ps(kbRe + i, _mm_add_ps(_mm_mul_ps(cf, kr),
                                          _mm_add_ps(_mm_mul_ps(sfr, xr), _mm_mul_ps(sfi, xi))));
        _mm_store_ps(kbIm + i, _mm_add_ps(_mm_mul_ps(cf, ki),
                                          _mm_sub_ps(_mm_mul_ps(sfr, xi), _mm_mul_ps(sfi, xr))));
      }
      {
        const __m128 kr = _mm_mul_ps(sl, _mm_load_ps(keRe + i));
        const __m128 ki = _mm_mul_ps(sl, _mm_load_ps(keIm + i));
        const __m128 xr = _mm_load_ps(m_eRe + i), xi = _mm_load_ps(m_eIm + i);
        _mm_store_ps(m_eRe + i, _mm_sub_ps(_mm_mul_ps(cb, xr),
                                           _mm_sub_ps(_mm_mul_ps(sbr, kr), _mm_mul_ps(sbi, ki))));
        _mm_store_ps(m_eIm + i, _mm_sub_ps(_mm_mul_ps(cb, xi),
                                           _mm_add_ps(_mm_mul_ps(sbr, ki), _mm_mul_ps(sbi, kr))));
        _mm_store_ps(keRe + i, _mm_add_ps(_mm_mul_ps(cb, kr),
                                          _mm_add_ps(_mm_mul_ps(sbr, xr), _mm_mul_ps(sbi, xi))));
        _mm_store_ps(keIm + i, _mm_add_ps(_mm_mul_ps(cb, ki),
                                          _mm_sub_ps(_mm_mul_ps(sbr, xi), _mm_mul_ps(sbi, xr))));
      }
      _mm_store_ps(m_gamma + i, _mm_mul_ps(_mm_load_ps(m_gamma + i), cb));
      _mm_store_ps(cp + i, cb);
      _mm_store_ps(spRe + i, sbr);
      _mm_store_ps(spIm + i, sbi);
      _mm_store_ps(bdRe + i, br);
      _mm_store_ps(bdIm + i, bi);
      _mm_store_ps(m_bRe + i, bnr);
      _mm_store_ps(m_bIm + i, bni);
    }
  }
#else
  StagesPlain(0, m_B);
#endif
}

int32_t CQrdLattice::Process(const VCOMPLEX* X, const VCOMPLEX* D, VCOMPLEX* E, int32_t count) {
  if (count != m_B || !m_kfRe || !X || !D || !E) return 0;
  for (int32_t i = 0; i < m_B; i++) {
    m_fRe[i] = m_bRe[i] = X[i].re;
    m_fIm[i] = m_bIm[i] = X[i].im;
    m_eRe[i] = D[i].re;
    m_eIm[i] = D[i].im;
    m_gamma[i] = 1.0f;
  }
  if (m_B >= 4 && (m_B & 3) == 0 && cpu_use_simd())
    StagesSimd();
  else
    StagesPlain(0, m_B);
  for (int32_t i = 0; i < m_B; i++) E[i] = {m_eRe[i] / m_gamma[i], m_eIm[i] / m_gamma[i]};

  if (m_B >= 2) {
    if ((m_evalCounter & 1) == 0) {
      for (int32_t n = 0; n < m_M; n++) {
        float kr = m_keRe[n][1], ki = m_keIm[n][1], r = m_Rb[n][1];
        m_q[n] = (kr * kr + ki * ki) / (r * r);
      }
      Adapt(m_q);
    }
    m_evalCounter++;
  }
  if (m_lambda == kLambdaMax && m_rho > 0.17f) {
    for (int32_t i = 0; i < m_B; i++) E[i] = D[i];
  }
  return m_B;
}

// Tunes the forgetting factor from how concentrated the echo path is, and
// reports a stable dominant stage as the echo delay.
void CQrdLattice::Adapt(const float* q) {
  int32_t c = 0;
  float qmax = q[0];
  double sum = 0.0;
  for (int32_t n = 0; n < m_M; n++) {
    if (q[n] > qmax) {
      qmax = q[n];
      c = n;
    }
    sum += q[n];
  }
  if (qmax > 0.0f) m_rho = static_cast<float>(0.8 * m_rho + 0.2 * (sum / m_M) / qmax);
  m_jitter = 0.95 * m_jitter + 0.05 * std::abs(c - m_prevDominant);
  float step = 0.0f;
  if (m_rho > 0.1f)
    step = 5e-6f;
  else if (m_rho < 0.06f)
    step = -5e-6f;
  if (step != 0.0f) {
    float l = m_lambda + step;
    if (l < kLambdaMin) l = kLambdaMin;
    if (l > kLambdaMax) l = kLambdaMax;
    SetLambda(l);
  }
  if (c == m_prevDominant &&
      ((m_lambda == kLambdaMin && std::fabs(m_jitter) < 1e-10) ||
       (c == 0 && std::fabs(m_jitter) < 1e-40)))
    m_delayIndex = c;
  else
    m_delayIndex = -1;
  m_prevDominant = c;
}

// CQrdLattice: per-sub-band complex QR-decomposition least-squares lattice
// (Givens-rotation form) for the echo canceller.
//
// In each of B bins it runs M stages; stage m stands for a delay of m blocks.
// The reference sub-band signal is the regressor, the microphone sub-band
// signal the desired signal; Process() returns the a-priori error (the
// microphone with the estimated echo removed). The lattice also tunes its
// forgetting factor and reports the stage that dominates the echo path.
//
// The forgetting factor and the evaluation counter are kept per lattice, so
// several cancellers in one process do not influence each other.
//
//   CQrdLattice lat(64, 24);
//   lat.Process(X, D, E, 24);
#pragma once

#include <cstdint>

#include "VoiceKernels.h"

class CQrdLattice {
 public:
  CQrdLattice(int32_t M, int32_t B);
  virtual ~CQrdLattice();
  CQrdLattice(const CQrdLattice&) = delete;
  CQrdLattice& operator=(const CQrdLattice&) = delete;

  // Returns B, or 0 (E untouched) when count != B or the lattice holds no
  // storage.
  int32_t Process(const VCOMPLEX* X, const VCOMPLEX* D, VCOMPLEX* E, int32_t count);

  int32_t DelayIndex() const { return m_delayIndex; }
  int32_t Stages() const { return m_M; }
  int32_t Bins() const { return m_B; }
  float Lambda() const { return m_lambda; }
  float Rho() const { return m_rho; }
  double Jitter() const { return m_jitter; }

  // Test hooks: the adaptation step on given stage contributions, and a
  // direct setting of the reported delay.
  void AdaptForTest(const float* q) { Adapt(q); }
  void SetDelayIndexForTest(int32_t index) { m_delayIndex = index; }

  static constexpr float kLambdaMin = 0.995f;
  static constexpr float kLambdaMax = 0.9998f;

 private:
  void StagesPlain(int32_t b0, int32_t b1);
  void StagesSimd();
  void Adapt(const float* q);
  void SetLambda(float lambda);

  int32_t m_M = 0, m_B = 0;
  float m_lambda = 0.998f;
  float m_sqrtLambda = 0.0f;
  int32_t m_evalCounter = 0;

  // M x B matrices, real and imaginary parts apart.
  float** m_kfRe = nullptr;
  float** m_kfIm = nullptr;
  float** m_kbRe = nullptr;
  float** m_kbIm = nullptr;
  float** m_keRe = nullptr;
  float** m_keIm = nullptr;
  float** m_bdRe = nullptr;
  float** m_bdIm = nullptr;
  float** m_cp = nullptr;
  float** m_spRe = nullptr;
  float** m_spIm = nullptr;
  float** m_Rf = nullptr;
  float** m_Rb = nullptr;
  // Per-bin work vectors (16-byte aligned): f, b, e, gamma.
  float* m_fRe = nullptr;
  float* m_fIm = nullptr;
  float* m_bRe = nullptr;
  float* m_bIm = nullptr;
  float* m_eRe = nullptr;
  float* m_eIm = nullptr;
  float* m_gamma = nullptr;
  float* m_q = nullptr;  // stage contributions of bin 1

  float m_rho = 0.1f;
  int32_t m_prevDominant = 0;
  double m_jitter = 0.0;
  int32_t m_delayIndex = -1;
};

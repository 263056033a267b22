// Oversampled, oddly stacked complex DFT filter bank for the echo canceller.
//
// CAnalysisFilterBank splits a real signal, P samples per call, into K complex
// sub-band samples (channel k centred at (2k+1)*pi/K); CSynthesisFilterBank
// rebuilds P real samples from K sub-band samples by weighted overlap-add.
// Both use one low-pass prototype of 8*K taps from DesignPrototype(); the
// synthesis bank takes it time-reversed. For a real input the channels are
// conjugate-mirrored: out[K-1-k] = conj(out[k]).
//
//   float* h = DesignPrototype(48);
//   CAnalysisFilterBank a; a.Init(48, 32, h, 384);
//   a.Analyze(block, 32, bands, 48);
#pragma once

#include <cstdint>

#include "VoiceKernels.h"

// Prototype low-pass of 8*K taps; the caller frees it with delete[].
float* DesignPrototype(int32_t K);

class CAnalysisFilterBank {
 public:
  CAnalysisFilterBank() = default;
  virtual ~CAnalysisFilterBank();
  CAnalysisFilterBank(const CAnalysisFilterBank&) = delete;
  CAnalysisFilterBank& operator=(const CAnalysisFilterBank&) = delete;

  bool Init(int32_t K, int32_t P, const float* prototype, int32_t length);
  bool Analyze(const float* block, int32_t P, VCOMPLEX* out, int32_t K);

 private:
  void Release();
  int32_t m_K = 0, m_P = 0, m_L = 0;
  float* m_h = nullptr;      // prototype, zero-padded to L
  float* m_delay = nullptr;  // newest sample first
  float* m_work = nullptr;
  VCOMPLEX* m_twiddle = nullptr;  // e^{+j pi i / K}
};

class CSynthesisFilterBank {
 public:
  CSynthesisFilterBank() = default;
  virtual ~CSynthesisFilterBank();
  CSynthesisFilterBank(const CSynthesisFilterBank&) = delete;
  CSynthesisFilterBank& operator=(const CSynthesisFilterBank&) = delete;

  bool Init(int32_t K, int32_t P, const float* prototype, int32_t length);
  bool Synthesize(const VCOMPLEX* in, int32_t K, float* out, int32_t P);

 private:
  void Release();
  int32_t m_K = 0, m_P = 0, m_L = 0;
  VCOMPLEX* m_gm = nullptr;       // P * g[n] * e^{+j pi n / K}
  VCOMPLEX* m_twiddle = nullptr;  // e^{-j 2 pi k / K}
  VCOMPLEX* m_Y = nullptr;
  VCOMPLEX* m_scratch = nullptr;
  float* m_acc = nullptr;  // real parts of the overlap-add accumulator
  int32_t m_count = 0;
};

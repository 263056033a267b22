// CEchoCanceller: sub-band acoustic echo canceller with delay control.
//
// Contract: Init(16000, 2.0, 128) once (again to restart), then Process() on
// every 2 ms block of the microphone (near end) with the matching
// loudspeaker block (far end), count == block samples (32 at 16 kHz, 2 ms).
// out may be the near buffer. After each block delayState is +1 when the
// delay control has just found an echo delay of 40 ms or more, -1 when it
// found one below 5 ms, else 0; the owner re-aligns its frame queues then.
// Not thread-safe: the owner serialises calls.
//
//   CEchoCanceller aec;
//   aec.Init(16000, 2.0f, 128);
//   for (int b = 0; b < 10; b++) aec.Process(far + 32 * b, mic + 32 * b, mic + 32 * b, 32);
#pragma once

#include <cstdint>

#include "QrdLattice.h"
#include "SubbandFilterBank.h"
#include "VoiceKernels.h"

// Second-order high-pass, direct form II, double precision.
class CHighPass {
 public:
  virtual ~CHighPass() = default;
  float Filter(float x);
  double w0 = 0.0, w1 = 0.0, w2 = 0.0;
};

// The sub-band canceller: analysis banks, lattice, residual-echo post-filter
// and synthesis bank.
class CSubbandEchoFilter {
 public:
  CSubbandEchoFilter(double oversampling, int32_t blockSamples, int32_t filterLength);
  virtual ~CSubbandEchoFilter();
  CSubbandEchoFilter(const CSubbandEchoFilter&) = delete;
  CSubbandEchoFilter& operator=(const CSubbandEchoFilter&) = delete;

  bool Valid() const { return m_valid; }
  void Process(const float* reference, const float* mic, float* out);

  int32_t Channels() const { return m_K; }
  CQrdLattice* Lattice() { return m_pLattice; }

 private:
  bool m_valid = false;
  double m_factor = 1.6;
  int32_t m_block = 0, m_length = 0, m_K = 0;
  VCOMPLEX* m_X = nullptr;
  VCOMPLEX* m_D = nullptr;
  VCOMPLEX* m_E = nullptr;
  VCOMPLEX* m_spare = nullptr;
  CAnalysisFilterBank* m_pRefBank = nullptr;
  CAnalysisFilterBank* m_pMicBank = nullptr;
  CSynthesisFilterBank* m_pSynBank = nullptr;
  CQrdLattice* m_pLattice = nullptr;
  VCOMPLEX* m_S = nullptr;  // cross-spectrum
  float* m_P = nullptr;     // echo power
  VCOMPLEX* m_G = nullptr;  // smoothed post-filter gain
};

class CEchoCanceller {
 public:
  CEchoCanceller();
  virtual ~CEchoCanceller();
  CEchoCanceller(const CEchoCanceller&) = delete;
  CEchoCanceller& operator=(const CEchoCanceller&) = delete;

  bool Init(int32_t rate, float blockMs, int32_t tailMs);
  bool Process(const int16_t* far, const int16_t* near, int16_t* out, int32_t count);
  void GetDelayIndex(int32_t* index, int32_t* stages) const;

  int32_t delayState = 0;

  // Read-only views and hooks for tests.
  int32_t BlockSamples() const { return m_blockSamples; }
  int32_t FilterLength() const { return m_filterLength; }
  int32_t DelayLineSize() const { return m_D; }
  int32_t Compensation() const { return m_compensation; }
  int32_t CheckInterval() const { return m_interval; }
  int32_t Countdown() const { return m_countdown; }
  void SetCountdownForTest(int32_t v) { m_countdown = v; }
  CSubbandEchoFilter* Core() { return m_pCore; }

 private:
  void Release();
  void DelayControl();

  CSubbandEchoFilter* m_pCore = nullptr;
  CHighPass* m_pFarHp = nullptr;
  CHighPass* m_pNearHp = nullptr;
  float* m_ref = nullptr;
  float* m_mic = nullptr;
  float* m_out = nullptr;
  int32_t m_rate = 0;
  int32_t m_blockSamples = 0;
  float m_blockMs = 0.0f;
  int32_t m_filterLength = 0;
  bool m_postFilter = true;
  int16_t* m_delayLine = nullptr;  // 2*D entries, mirrored
  int32_t m_D = 0;
  int32_t m_write = 0;
  int32_t m_compensation = 0;
  int32_t m_lastDelayIndex = -1;
  int32_t m_interval = 0;
  int32_t m_countdown = 0;
};

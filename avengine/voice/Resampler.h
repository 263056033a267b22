// CResampler: rational-factor sample-rate conversion of 16-bit mono PCM with
// a polyphase Kaiser-windowed sinc filter.
//
// Contract: construct with ratio = output rate / input rate; call
// do_resample() with blocks whose lengths match the ratio exactly
// (output count * M == input count * L). Consecutive calls form one stream;
// a new stream or rate pair needs a new object. The filter delays the signal
// by `half` input samples (32 at quality 1).
//
//   CResampler r(16000.0 / 48000.0, 1);
//   r.do_resample(in, 960, out, 320);   // returns 320
#pragma once

#include <cstdint>

class CResampler {
 public:
  CResampler(double ratio, int32_t quality);
  virtual ~CResampler();
  CResampler(const CResampler&) = delete;
  CResampler& operator=(const CResampler&) = delete;

  // Returns the output count, or 0 (nothing consumed) on a length mismatch.
  int32_t do_resample(const int16_t* in, int32_t inCount, int16_t* out, int32_t outCount);

  int32_t L() const { return m_L; }
  int32_t M() const { return m_M; }
  int32_t Half() const { return m_half; }

 private:
  void Push(int16_t x);
  int16_t Phase(int32_t i) const;
  int16_t Centre() const;

  double m_ratio = 1.0;
  int32_t m_L = 1;
  int32_t m_M = 1;
  int32_t m_half = 0;
  float** m_phases = nullptr;  // each addressed by k (centred at index half)
  float* m_history = nullptr;  // 2*S entries, mirrored
  int32_t m_size = 0;          // S
  int32_t m_pos = 0;
  int32_t m_mask = 0;
};

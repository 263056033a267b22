// CAgcAns: the last voice stage of the capture side. Each frame passes a
// high-pass filter, the automatic gain control CAgc and the noise suppressor
// CAns, in that order. Built for 16,000 Hz and 20 ms by the device control;
// nsEnabled and agcEnabled decide which steps run.
//
//   CAgcAns stage(16000, 20, false, false);
//   stage.init_ans(1);  stage.nsEnabled = 1;
//   stage.InitAgc(-10, -4, 14);  stage.agcEnabled = 1;
//   stage.Process(frame, frame, 320);
#pragma once

#include <cstdint>

#include "Ans.h"

// Direct form II IIR filter, double precision, saturating 16-bit output.
class CIirFilter {
 public:
  CIirFilter(int32_t order, const double* b, const double* a);
  virtual ~CIirFilter();
  CIirFilter(const CIirFilter&) = delete;
  CIirFilter& operator=(const CIirFilter&) = delete;
  void Process(int16_t* samples, int32_t count);

 private:
  int32_t m_n = 0;
  double* m_b = nullptr;
  double* m_a = nullptr;
  double* m_w = nullptr;
};

// Automatic gain control: follows the speech level and moves its gain (dB)
// toward the value that brings it to the target.
class CAgc {
 public:
  CAgc();
  virtual ~CAgc() = default;
  CAgc(const CAgc&) = delete;
  CAgc& operator=(const CAgc&) = delete;

  bool Init(int32_t rate, int32_t ms, double target, double minimum, double maximum);
  // Frame in place; false (nothing changed) when count != N.
  bool Process(int16_t* frame, int32_t count);

  double Gain() const { return m_G; }
  double PeakReduction() const { return m_R; }
  double SpeechEnergy() const { return m_E; }
  int32_t FrameSamples() const { return m_N; }

 private:
  bool Setup(int32_t rate, int32_t ms, double target, double minimum, double maximum);

  int32_t m_rate = 0, m_N = 0, m_L = 0;
  double m_target = -10.0, m_min = -4.0, m_max = 14.0;
  double m_G = 0.0;
  double m_E = 0.0;
  double m_Nn = 0.0;
  double m_R = 0.0;
  double m_c1 = 0.0, m_c2 = 0.0, m_c5 = 0.0;
  int16_t m_peak = 23197;
  SpeechPresenceState m_presence;
  int32_t m_frames = 0;
};

class CAgcAns {
 public:
  CAgcAns(int32_t rate, int32_t ms, bool nsOn, bool agcOn);
  virtual ~CAgcAns();
  CAgcAns(const CAgcAns&) = delete;
  CAgcAns& operator=(const CAgcAns&) = delete;

  bool InitAgc(double target, double minimum, double maximum);
  bool init_ans(int32_t level);
  bool Process(const int16_t* in, int16_t* out, int32_t count);

  uint8_t nsEnabled = 0;
  uint8_t agcEnabled = 0;

  CAgc* Agc() { return m_pAgc; }
  CAns* Ans() { return m_pAns; }

 private:
  bool ValidShape() const;

  int32_t m_rate = 0, m_ms = 0;
  CAgc* m_pAgc = nullptr;
  CAns* m_pAns = nullptr;
  CIirFilter* m_pHighPass = nullptr;
  int16_t* m_work = nullptr;
};

// CAns: noise suppression of 16-bit frames by a short-time spectral gain in
// the MDCT domain (noise estimate frozen while speech is likely, decision-
// directed a-priori SNR, log-spectral-amplitude gain, gain floor set by the
// user's noise level). Output lags the input by one frame.
//
// EstimateSpeechProbability() gives the frame-level speech probability that
// steers the noise estimates here and in the gain control; each user keeps
// its own SpeechPresenceState. It draws dither from the process-wide
// generator (VoiceRandom.h).
//
//   CAns ns(16000, 320, 1);        // level 0 ... 3 in the system
//   ns.Process(in, out, 320);
#pragma once

#include <cstdint>

#include "VoiceKernels.h"

struct SpeechPresenceState {
  int32_t L = 0;                 // history length (20 ms of samples)
  int32_t N = 0;                 // frame length
  int16_t* history = nullptr;    // L+N dithered samples, newest first
  int32_t* energies = nullptr;   // L+N+2 squares, same order
  int32_t tracker[3] = {0, 0, 0};  // mean energies of the last frames, newest first

  SpeechPresenceState() = default;
  ~SpeechPresenceState();
  SpeechPresenceState(const SpeechPresenceState&) = delete;
  SpeechPresenceState& operator=(const SpeechPresenceState&) = delete;
  bool Allocate(int32_t L, int32_t N);
  void Clear();
};

// Speech probability of one frame, 0.0001 ... 0.9999; lag step is 2.
double EstimateSpeechProbability(const int16_t* frame, int32_t N, int32_t L, int32_t lagStep,
                                 SpeechPresenceState* state);

// exp(E1(v)/2) by table interpolation.
float LsaFactor(float v);

// Speech weight sigma[i] = 1/(1 + e^{-(i-15)/5}), i = 0 ... 100, six decimals.
float SpeechWeightF(int i);
double SpeechWeightD(int i);

class CAns {
 public:
  CAns(int32_t rate, int32_t N, int32_t level);
  virtual ~CAns();
  CAns(const CAns&) = delete;
  CAns& operator=(const CAns&) = delete;

  bool Valid() const { return m_valid; }
  void SetLevel(int32_t level);
  // Returns N, or 0 when count != N (then out is not written).
  int32_t Process(const int16_t* in, int16_t* out, int32_t count);

  float GainFloor() const { return m_gainFloor; }
  float FloorDb() const { return m_floorDb; }
  int32_t FrameCounter() const { return m_frames; }
  double LastProbability() const { return m_lastP; }

 private:
  bool m_valid = false;
  int32_t m_rate = 0, m_N = 0, m_L = 0;
  SpeechPresenceState m_presence;
  CMdct m_mdct;
  CImdct m_imdct;
  float* m_noise = nullptr;
  float* m_gain = nullptr;
  float* m_prevGamma = nullptr;
  float* m_X = nullptr;
  float* m_y = nullptr;
  float* m_in = nullptr;
  float m_gainFloor = 1.0f;
  float m_floorDb = 0.0f;
  int32_t m_frames = 0;
  double m_lastP = 0.0;
};

// CVoiceDetector: voice activity decision for 20 ms frames of 16 kHz speech.
//
// Contract: Detect() takes exactly 320 samples (16-bit mono, 16,000 Hz) per
// call, frames in order and without gaps; it returns 1 (voice), 0 (no voice)
// or -1 when the count is not 320 (then nothing is looked at or changed).
//
// The decision is the AMR-WB encoder's detector run after that encoder's own
// pre-processing (decimation to 12.8 kHz, 50 Hz high-pass, pre-emphasis 0.68),
// in single precision as the floating-point encoder computes it. The encoder's
// pitch analysis is not run, so the tone flag stays clear. All state is per
// object.
//
//   CVoiceDetector vad;
//   int voiced = vad.Detect(frame, 320);
#pragma once

#include <cstdint>

namespace avvoice_detail {

// Detector state (12 sub-bands), reset values as the encoder's initialisation.
struct WbVadState {
  float bckr_est[12];
  float ave_level[12];
  float old_level[12];
  float sub_level[12];
  float a_data5[5][2];
  float a_data3[6];
  int16_t burst_count;
  int16_t hang_count;
  int16_t stat_count;
  int16_t vadreg;
  int16_t tone_flag;
  int16_t sp_est_cnt;
  int16_t sp_max_cnt;
  float sp_max;
  float speech_level;
  double prev_pow_sum;
};

// Encoder pre-processing memories.
struct WbPreprocState {
  float decim_mem[30];
  float hp_mem[4];
  float preemph_mem;
};

void WbVadReset(WbVadState* st);
void WbPreprocReset(WbPreprocState* st);
// 320 samples at 16 kHz -> 256 pre-processed samples at 12.8 kHz.
void WbPreprocess(WbPreprocState* st, const int16_t* in320, float* out256);

// Internals of the latest frame, for inspection by tests.
struct WbVadFrameInfo {
  double pow_sum;
  float level[12];
  double snr_sum;
  float vad_thr;
  int low_power;
  int hang_len;
  int burst_len;
};
int16_t WbVad(WbVadState* st, const float* in256, WbVadFrameInfo* info);

}  // namespace avvoice_detail

class CVoiceDetector {
 public:
  CVoiceDetector();
  virtual ~CVoiceDetector();
  CVoiceDetector(const CVoiceDetector&) = delete;
  CVoiceDetector& operator=(const CVoiceDetector&) = delete;

  // 1 voice, 0 no voice, -1 when count is not 320.
  int32_t Detect(const int16_t* frame, int32_t count);

  // Read-only views for tests.
  const avvoice_detail::WbVadState* State() const { return m_pVad; }
  const avvoice_detail::WbVadFrameInfo& LastFrameInfo() const { return m_info; }

 private:
  avvoice_detail::WbVadState* m_pVad = nullptr;
  avvoice_detail::WbPreprocState* m_pPre = nullptr;
  avvoice_detail::WbVadFrameInfo m_info{};
};

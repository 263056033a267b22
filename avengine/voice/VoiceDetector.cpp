// Voice activity detector: AMR-WB encoder pre-processing and detector in
// single precision. Sums are evaluated in the order the encoder uses, so that
// decisions follow it exactly; this file is built without contraction.
#include "VoiceDetector.h"

#include <cmath>
#include <cstring>
#include <new>

namespace avvoice_detail {
namespace {

// Interpolation filter of the 16 kHz -> 12.8 kHz decimation: entry 4*m + f is
// the tap at distance m + f/4 input samples.
const float kFirIpol[61] = {
    0.999979973f,   0.934870005f,   0.754869998f,   0.501631975f,   0.231473997f,  0.0f,
    -0.152337f,     -0.209501997f,  -0.181536004f,  -0.0986300036f, 0.0f,          0.0786070004f,
    0.114831001f,   0.104252003f,   0.0587599985f,  0.0f,           -0.0493739992f, -0.0735159963f,
    -0.0677810013f, -0.0386810005f, 0.0f,           0.0330820009f,  0.0495500006f, 0.0458809994f,
    0.0262579992f,  0.0f,           -0.0224990007f, -0.0336720012f, -0.0311220009f, -0.0177609995f,
    0.0f,           0.0150880003f,  0.0224520005f,  0.020614f,      0.011674f,     0.0f,
    -0.00973599963f, -0.0143309999f, -0.012999f,    -0.0072639999f, 0.0f,          0.00587200001f,
    0.00848800037f, 0.00754600018f, 0.00412299996f, 0.0f,           -0.0031630001f, -0.00443099998f,
    -0.00380400009f, -0.00199700007f, 0.0f,         0.00138799998f, 0.00182899996f, 0.00145900005f,
    0.00070199999f, 0.0f,           -0.000383000006f, -0.000423999998f, -0.000266999996f,
    -9.10000017e-05f, 0.0f};

constexpr int kFrame16k = 320;
constexpr int kFrame = 256;
constexpr int kFiltTaps = 15;   // taps each side of the interpolation
constexpr float kDownGain = 0.8f;

// 50 Hz high-pass at 12.8 kHz, feedback added (not subtracted).
constexpr float kHpB[3] = {0.989501953f, -1.97900391f, 0.989501953f};
constexpr float kHpA[3] = {1.0f, 1.97888184f, -0.979125977f};
constexpr float kPreemph = 0.68f;

constexpr float kFlush = 1e-10f;
inline float Flush(float v) { return (v > kFlush || v < -kFlush) ? v : 0.0f; }

// Detector constants (thresholds already multiplied by the scale 128).
constexpr int kBands = 12;
constexpr float COEFF3 = 0.407806009f;
constexpr float COEFF5_1 = 0.670013011f;
constexpr float COEFF5_2 = 0.195006996f;
constexpr int16_t SP_EST_COUNT = 80;
constexpr int16_t SP_ACTIVITY_COUNT = 25;
constexpr float ALPHA_SP_UP = 0.149999976f;
constexpr float ALPHA_SP_DOWN = 0.149999976f;
constexpr float SPEECH_LEVEL_INIT = 2050.0f;
constexpr float MIN_SPEECH_LEVEL1 = 129.150009f;
constexpr float MIN_SPEECH_LEVEL2 = 410.0f;
constexpr float MIN_SPEECH_SNR = 0.125f;
constexpr float ALPHA_UP1 = 0.0500000119f;
constexpr float ALPHA_DOWN1 = 0.0640000105f;
constexpr float ALPHA_UP2 = 0.0149999857f;
constexpr float ALPHA_DOWN2 = 0.0569999814f;
constexpr float ALPHA3 = 0.0500000119f;
constexpr float ALPHA4 = 0.100000024f;
constexpr float ALPHA5 = 0.5f;
constexpr float THR_MIN = 204.800003f;
constexpr float THR_HIGH = 768.0f;
constexpr float NO_P1 = 31744.0f;
constexpr float NO_SLOPE = 0.0460277647f;
constexpr float SP_CH_MIN = -96.0f;
constexpr float SP_CH_MAX = 96.0f;
constexpr float SP_P1 = 22527.0f;
constexpr float SP_SLOPE = -0.040894568f;
constexpr int16_t HANG_HIGH = 12;
constexpr int16_t HANG_LOW = 2;
constexpr float HANG_P1 = 217.600006f;
constexpr float HANG_SLOPE = -0.0339673907f;
constexpr int16_t BURST_HIGH = 8;
constexpr float BURST_P1 = 768.0f;
constexpr float BURST_SLOPE = 0.009084302f;
constexpr int16_t STAT_COUNT = 20;
constexpr float STAT_THR_LEVEL = 184.0f;
constexpr float STAT_THR = 1000.0f;
constexpr float NOISE_MIN = 40.0f;
constexpr float NOISE_MAX = 20000.0f;
constexpr float NOISE_INIT = 150.0f;
constexpr double VAD_POW_LOW = 30000.0;
constexpr double POW_PITCH_TONE_THR = 686080.0;

void Filter5(float* in0, float* in1, float data[2]) {
  float temp0 = *in0 - COEFF5_1 * data[0];
  float temp1 = data[0] + COEFF5_1 * temp0;
  data[0] = Flush(temp0);
  temp0 = *in1 - COEFF5_2 * data[1];
  float temp2 = data[1] + COEFF5_2 * temp0;
  data[1] = Flush(temp0);
  *in0 = (temp1 + temp2) * 0.5f;
  *in1 = (temp1 - temp2) * 0.5f;
}

void Filter3(float* in0, float* in1, float* data) {
  float temp1 = *in1 - COEFF3 * *data;
  float temp2 = *data + COEFF3 * temp1;
  *data = Flush(temp1);
  *in1 = (*in0 - temp2) * 0.5f;
  *in0 = (*in0 + temp2) * 0.5f;
}

// Level of one band: this frame's values 0..count2-1 plus the previous frame's
// count1..count2-1 (kept in sub_level), times 2 and the band's scale.
float LevelCalculation(const float* data, float* sub_level, int count1, int count2, int ind_m,
                       int ind_a, float scale) {
  double l_temp1 = 0.0;
  for (int i = count1; i < count2; i++) l_temp1 += std::fabs(data[ind_m * i + ind_a]);
  l_temp1 *= 2.0;
  double l_temp2 = l_temp1 + *sub_level / scale;
  *sub_level = static_cast<float>(l_temp1 * scale);
  for (int i = 0; i < count1; i++) l_temp2 += 2.0f * std::fabs(data[ind_m * i + ind_a]);
  return static_cast<float>(l_temp2 * scale);
}

void FilterBank(WbVadState* st, const float* in, float level[kBands]) {
  float buf[kFrame];
  for (int i = 0; i < kFrame; i++) buf[i] = in[i] * 0.5f;

  for (int i = 0; i < 128; i++) Filter5(&buf[2 * i], &buf[2 * i + 1], st->a_data5[0]);
  for (int i = 0; i < 64; i++) {
    Filter5(&buf[4 * i], &buf[4 * i + 2], st->a_data5[1]);
    Filter5(&buf[4 * i + 1], &buf[4 * i + 3], st->a_data5[2]);
  }
  for (int i = 0; i < 32; i++) {
    Filter5(&buf[8 * i], &buf[8 * i + 4], st->a_data5[3]);
    Filter5(&buf[8 * i + 2], &buf[8 * i + 6], st->a_data5[4]);
    Filter3(&buf[8 * i + 3], &buf[8 * i + 7], &st->a_data3[0]);
  }
  for (int i = 0; i < 16; i++) {
    Filter3(&buf[16 * i + 0], &buf[16 * i + 8], &st->a_data3[1]);
    Filter3(&buf[16 * i + 4], &buf[16 * i + 12], &st->a_data3[2]);
    Filter3(&buf[16 * i + 6], &buf[16 * i + 14], &st->a_data3[3]);
  }
  for (int i = 0; i < 8; i++) {
    Filter3(&buf[32 * i + 0], &buf[32 * i + 16], &st->a_data3[4]);
    Filter3(&buf[32 * i + 8], &buf[32 * i + 24], &st->a_data3[5]);
  }

  level[11] = LevelCalculation(buf, &st->sub_level[11], 16, 64, 4, 1, 0.25f);
  level[10] = LevelCalculation(buf, &st->sub_level[10], 8, 32, 8, 7, 0.5f);
  level[9] = LevelCalculation(buf, &st->sub_level[9], 8, 32, 8, 3, 0.5f);
  level[8] = LevelCalculation(buf, &st->sub_level[8], 8, 32, 8, 2, 0.5f);
  level[7] = LevelCalculation(buf, &st->sub_level[7], 4, 16, 16, 14, 1.0f);
  level[6] = LevelCalculation(buf, &st->sub_level[6], 4, 16, 16, 6, 1.0f);
  level[5] = LevelCalculation(buf, &st->sub_level[5], 4, 16, 16, 4, 1.0f);
  level[4] = LevelCalculation(buf, &st->sub_level[4], 4, 16, 16, 12, 1.0f);
  level[3] = LevelCalculation(buf, &st->sub_level[3], 2, 8, 32, 8, 2.0f);
  level[2] = LevelCalculation(buf, &st->sub_level[2], 2, 8, 32, 24, 2.0f);
  level[1] = LevelCalculation(buf, &st->sub_level[1], 2, 8, 32, 16, 2.0f);
  level[0] = LevelCalculation(buf, &st->sub_level[0], 2, 8, 32, 0, 2.0f);
}

// Decides how fast the background estimate may follow: stat_count runs down
// only while the spectrum is stationary.
void UpdateControl(WbVadState* st, const float level[kBands]) {
  if ((st->tone_flag & 0x7c00) == 0x7c00) {
    st->stat_count = STAT_COUNT;
  } else if ((st->vadreg & 0x7f80) == 0) {
    st->stat_count = STAT_COUNT;
  } else {
    float stat_rat = 0.0f;
    for (int i = 0; i < kBands; i++) {
      float num, denom;
      if (level[i] > st->ave_level[i]) {
        num = level[i];
        denom = st->ave_level[i];
      } else {
        num = st->ave_level[i];
        denom = level[i];
      }
      if (num < STAT_THR_LEVEL) num = STAT_THR_LEVEL;
      if (denom < STAT_THR_LEVEL) denom = STAT_THR_LEVEL;
      stat_rat += num / denom * 64.0f;
    }
    if (stat_rat > STAT_THR) {
      st->stat_count = STAT_COUNT;
    } else if ((st->vadreg & 0x4000) != 0 && st->stat_count != 0) {
      st->stat_count--;
    }
  }

  float alpha = ALPHA4;
  if (st->stat_count == STAT_COUNT)
    alpha = 1.0f;
  else if ((st->vadreg & 0x4000) == 0)
    alpha = ALPHA5;
  for (int i = 0; i < kBands; i++)
    st->ave_level[i] = st->ave_level[i] + alpha * (level[i] - st->ave_level[i]);
}

void NoiseEstimateUpdate(WbVadState* st, const float level[kBands]) {
  UpdateControl(st, level);

  float alpha_up, alpha_down, bckr_add = 2.0f;
  if ((0x7800 & st->vadreg) == 0) {
    alpha_up = ALPHA_UP1;
    alpha_down = ALPHA_DOWN1;
  } else if (st->stat_count == 0) {
    alpha_up = ALPHA_UP2;
    alpha_down = ALPHA_DOWN2;
  } else {
    alpha_up = 0.0f;
    alpha_down = ALPHA3;
    bckr_add = 0.0f;
  }

  for (int i = 0; i < kBands; i++) {
    float temp = st->old_level[i] - st->bckr_est[i];
    if (temp < 0.0f) {
      st->bckr_est[i] = -2.0f + st->bckr_est[i] + alpha_down * temp;
      if (st->bckr_est[i] < NOISE_MIN) st->bckr_est[i] = NOISE_MIN;
    } else {
      st->bckr_est[i] = bckr_add + st->bckr_est[i] + alpha_up * temp;
      if (st->bckr_est[i] > NOISE_MAX) st->bckr_est[i] = NOISE_MAX;
    }
  }
  for (int i = 0; i < kBands; i++) st->old_level[i] = level[i];
}

int16_t HangoverAddition(WbVadState* st, int low_power, int16_t hang_len, int16_t burst_len) {
  if (low_power != 0) {
    st->burst_count = 0;
    st->hang_count = 0;
    return 0;
  }
  if ((st->vadreg & 0x4000) != 0) {
    st->burst_count++;
    if (st->burst_count >= burst_len) st->hang_count = hang_len;
    return 1;
  }
  st->burst_count = 0;
  if (st->hang_count > 0) {
    st->hang_count--;
    return 1;
  }
  return 0;
}

int16_t VadDecision(WbVadState* st, const float level[kBands], double pow_sum,
                    WbVadFrameInfo* info) {
  double snr_sum = 0.0;
  for (int i = 0; i < kBands; i++) {
    float temp = level[i] / st->bckr_est[i];
    snr_sum += temp * temp;
  }

  float temp = 0.0f;
  for (int i = 1; i < kBands; i++) temp += st->bckr_est[i];
  float noise_level = static_cast<float>(temp * 0.0625);

  // A speech level below the SNR floor is raised to it.
  temp = noise_level * MIN_SPEECH_SNR * 8.0f;
  if (st->speech_level < temp) st->speech_level = temp;

  float ilog2_noise_level =
      static_cast<float>(-1024.0f * std::log10(noise_level / 2147483648.0f) / std::log10(2.0f));
  // A poor SNR corrupts the speech level with noise; take the noise share out.
  float ilog2_speech_level = static_cast<float>(
      -1024.0f * std::log10((st->speech_level - temp) / 2147483648.0f) / std::log10(2.0f));

  temp = NO_SLOPE * (ilog2_noise_level - NO_P1) + THR_HIGH;
  float temp2 = SP_CH_MIN + SP_SLOPE * (ilog2_speech_level - SP_P1);
  if (temp2 < SP_CH_MIN) temp2 = SP_CH_MIN;
  if (temp2 > SP_CH_MAX) temp2 = SP_CH_MAX;
  float vad_thr = temp + temp2;
  if (vad_thr < THR_MIN) vad_thr = THR_MIN;

  st->vadreg = static_cast<int16_t>(st->vadreg >> 1);
  if (snr_sum > vad_thr * static_cast<float>(kBands) / 128.0f)
    st->vadreg = static_cast<int16_t>(st->vadreg | 0x4000);

  int low_power_flag = pow_sum < VAD_POW_LOW ? 1 : 0;

  NoiseEstimateUpdate(st, level);

  int16_t hang_len = static_cast<int16_t>((HANG_SLOPE * (vad_thr - HANG_P1) - 0.5) + HANG_HIGH);
  if (hang_len < HANG_LOW) hang_len = HANG_LOW;
  int16_t burst_len =
      static_cast<int16_t>((BURST_SLOPE * (vad_thr - BURST_P1) - 0.5) + BURST_HIGH);

  if (info) {
    info->snr_sum = snr_sum;
    info->vad_thr = vad_thr;
    info->low_power = low_power_flag;
    info->hang_len = hang_len;
    info->burst_len = burst_len;
  }
  return HangoverAddition(st, low_power_flag, hang_len, burst_len);
}

void EstimateSpeech(WbVadState* st, float in_level) {
  // Restart the search when the required activity can no longer be reached.
  if (SP_ACTIVITY_COUNT > SP_EST_COUNT - st->sp_est_cnt) {
    st->sp_est_cnt = 0;
    st->sp_max = 0.0f;
    st->sp_max_cnt = 0;
  }
  st->sp_est_cnt++;

  if (((st->vadreg & 0x4000) || in_level > st->speech_level) && in_level > MIN_SPEECH_LEVEL1) {
    if (in_level > st->sp_max) st->sp_max = in_level;
    st->sp_max_cnt++;
    if (st->sp_max_cnt >= SP_ACTIVITY_COUNT) {
      float tmp = st->sp_max / 2.0f;  // "average" speech level
      float alpha = tmp > st->speech_level ? ALPHA_SP_UP : ALPHA_SP_DOWN;
      if (tmp > MIN_SPEECH_LEVEL2) st->speech_level += alpha * (tmp - st->speech_level);
      st->sp_max = 0.0f;
      st->sp_max_cnt = 0;
      st->sp_est_cnt = 0;
    }
  }
}

}  // namespace

void WbVadReset(WbVadState* st) {
  std::memset(st, 0, sizeof(*st));
  for (int i = 0; i < kBands; i++) {
    st->bckr_est[i] = NOISE_INIT;
    st->old_level[i] = NOISE_INIT;
    st->ave_level[i] = NOISE_INIT;
    st->sub_level[i] = 0.0f;
  }
  st->stat_count = 0;
  st->speech_level = SPEECH_LEVEL_INIT;
  st->prev_pow_sum = 0.0;
}

void WbPreprocReset(WbPreprocState* st) { std::memset(st, 0, sizeof(*st)); }

void WbPreprocess(WbPreprocState* st, const int16_t* in320, float* out) {
  // Decimation 5:4 by quarter-sample interpolation; the previous 30 input
  // samples lead the frame.
  float signal[2 * kFiltTaps + kFrame16k];
  std::memcpy(signal, st->decim_mem, sizeof(st->decim_mem));
  for (int i = 0; i < kFrame16k; i++) signal[2 * kFiltTaps + i] = static_cast<float>(in320[i]);
  const float* sig = signal + kFiltTaps;
  int pos = 0;  // in quarter samples
  for (int j = 0; j < kFrame; j++) {
    int i0 = pos >> 2;
    int frac = pos & 3;
    const float* x1 = &sig[i0];
    const float* x2 = &sig[i0 + 1];
    const float* c1 = &kFirIpol[frac];
    const float* c2 = &kFirIpol[4 - frac];
    float s = 0.0f;
    for (int i = 0, k = 0; i < kFiltTaps; i++, k += 4) s += x1[-i] * c1[k] + x2[i] * c2[k];
    out[j] = s * kDownGain;
    pos += 5;
  }
  std::memcpy(st->decim_mem, signal + kFrame16k, sizeof(st->decim_mem));

  // 50 Hz high-pass.
  float y1 = st->hp_mem[0], y2 = st->hp_mem[1], x0 = st->hp_mem[2], x1 = st->hp_mem[3], x2;
  for (int i = 0; i < kFrame; i++) {
    x2 = x1;
    x1 = x0;
    x0 = out[i];
    float y0 = y1 * kHpA[1] + y2 * kHpA[2] + x0 * kHpB[0] + x1 * kHpB[1] + x2 * kHpB[2];
    out[i] = y0;
    y2 = y1;
    y1 = y0;
  }
  st->hp_mem[0] = Flush(y1);
  st->hp_mem[1] = Flush(y2);
  st->hp_mem[2] = Flush(x0);
  st->hp_mem[3] = Flush(x1);

  // Pre-emphasis.
  float last = out[kFrame - 1];
  for (int i = kFrame - 1; i > 0; i--) out[i] = out[i] - kPreemph * out[i - 1];
  out[0] -= kPreemph * st->preemph_mem;
  st->preemph_mem = last;
}

int16_t WbVad(WbVadState* st, const float* in, WbVadFrameInfo* info) {
  // Frame power counts each product twice, as the detector's thresholds expect.
  double frame_pow = 0.0;
  for (int i = 0; i < kFrame; i++) frame_pow += in[i] * in[i];
  frame_pow *= 2.0;
  double pow_sum = frame_pow + st->prev_pow_sum;
  st->prev_pow_sum = frame_pow;

  // Very low power clears the recent tone bits.
  if (pow_sum < POW_PITCH_TONE_THR) st->tone_flag = static_cast<int16_t>(st->tone_flag & 0x1fff);

  float level[kBands];
  FilterBank(st, in, level);
  int16_t flag = VadDecision(st, level, pow_sum, info);

  float temp = 0.0f;
  for (int i = 1; i < kBands; i++) temp += level[i];  // lowest band ignored
  EstimateSpeech(st, temp * 0.0625f);

  if (info) {
    info->pow_sum = pow_sum;
    std::memcpy(info->level, level, sizeof(level));
  }
  return flag;
}

}  // namespace avvoice_detail

CVoiceDetector::CVoiceDetector() {
  m_pVad = new (std::nothrow) avvoice_detail::WbVadState;
  m_pPre = new (std::nothrow) avvoice_detail::WbPreprocState;
  if (!m_pVad || !m_pPre) {
    delete m_pVad;
    delete m_pPre;
    m_pVad = nullptr;
    m_pPre = nullptr;
    return;
  }
  avvoice_detail::WbVadReset(m_pVad);
  avvoice_detail::WbPreprocReset(m_pPre);
}

CVoiceDetector::~CVoiceDetector() {
  delete m_pVad;
  delete m_pPre;
}

int32_t CVoiceDetector::Detect(const int16_t* frame, int32_t count) {
  if (count != 320 || !frame || !m_pVad) return -1;
  float sig[256];
  avvoice_detail::WbPreprocess(m_pPre, frame, sig);
  return avvoice_detail::WbVad(m_pVad, sig, &m_info);
}

#include "EchoCanceller.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

float CHighPass::Filter(float x) {
  w0 = x + 1.97199877965507 * w1 - 0.97245709697104 * w2;
  double y = 0.97482716027204 * (w0 + w2) - 1.94964974303242 * w1;
  w2 = w1;
  w1 = w0;
  return static_cast<float>(y);
}

CSubbandEchoFilter::CSubbandEchoFilter(double oversampling, int32_t blockSamples,
                                       int32_t filterLength) {
  m_factor = std::clamp(oversampling, 1.25, 2.0);
  m_block = blockSamples;
  m_length = filterLength;
  m_K = std::max(8, 8 * static_cast<int32_t>(std::lround(m_factor * blockSamples / 8.0)));
  m_X = new (std::nothrow) VCOMPLEX[m_K]();
  m_D = new (std::nothrow) VCOMPLEX[m_K]();
  m_E = new (std::nothrow) VCOMPLEX[m_K]();
  m_spare = new (std::nothrow) VCOMPLEX[m_K]();
  int32_t stages = (filterLength + blockSamples - 1) / blockSamples;
  m_pLattice = new (std::nothrow) CQrdLattice(stages, m_K / 2);
  float* proto = DesignPrototype(m_K);
  int32_t protoLen = 8 * m_K;
  float* reversed = proto ? new float[protoLen] : nullptr;
  if (reversed)
    for (int32_t i = 0; i < protoLen; i++) reversed[i] = proto[protoLen - 1 - i];
  m_pRefBank = new (std::nothrow) CAnalysisFilterBank;
  m_pMicBank = new (std::nothrow) CAnalysisFilterBank;
  m_pSynBank = new (std::nothrow) CSynthesisFilterBank;
  bool ok = m_X && m_D && m_E && m_spare && m_pLattice && proto && m_pRefBank && m_pMicBank &&
            m_pSynBank;
  if (ok) {
    ok = m_pRefBank->Init(m_K, blockSamples, proto, protoLen) &&
         m_pMicBank->Init(m_K, blockSamples, proto, protoLen) &&
         m_pSynBank->Init(m_K, blockSamples, reversed, protoLen);
  }
  delete[] proto;
  delete[] reversed;
  m_S = new (std::nothrow) VCOMPLEX[m_K];
  m_P = new (std::nothrow) float[m_K];
  m_G = new (std::nothrow) VCOMPLEX[m_K];
  if (!m_S || !m_P || !m_G) ok = false;
  if (ok) {
    for (int32_t i = 0; i < m_K; i++) {
      m_S[i] = {1e-10f, 0.0f};
      m_P[i] = 1e-10f;
      m_G[i] = {1.0f, 1.0f};
    }
  }
  m_valid = ok;
}

CSubbandEchoFilter::~CSubbandEchoFilter() {
  delete[] m_X;
  delete[] m_D;
  delete[] m_E;
  delete[] m_spare;
  delete m_pRefBank;
  delete m_pMicBank;
  delete m_pSynBank;
  delete m_pLattice;
  delete[] m_S;
  delete[] m_P;
  delete[] m_G;
}

void CSubbandEchoFilter::Process(const float* reference, const float* mic, float* out) {
  m_pRefBank->Analyze(reference, m_block, m_X, m_K);
  m_pMicBank->Analyze(mic, m_block, m_D, m_K);
  const int32_t half = m_K / 2;
  if (m_pLattice->Process(m_X, m_D, m_E, half) != half) std::memcpy(m_E, m_D, sizeof(VCOMPLEX) * half);
  for (int32_t i = 0; i < half; i++) m_E[m_K - 1 - i] = {m_E[i].re, -m_E[i].im};

  // Residual-echo post-filter; its gain never goes below a (about -6 dB).
  const float a = static_cast<float>(std::pow(10.0, -0.3));
  for (int32_t i = 0; i < half; i++) {
    const VCOMPLEX e = m_E[i], d = m_D[i];
    VCOMPLEX& S = m_S[i];
    S.re = 0.8f * S.re + 0.2f * (e.re * d.re + e.im * d.im);
    S.im = 0.8f * S.im + 0.2f * (e.im * d.re - e.re * d.im);
    const float dr = d.re - e.re, di = d.im - e.im;
    m_P[i] = 0.8f * m_P[i] + 0.2f * (dr * dr + di * di);
    // W = S / (S + P), divided in double: in long quiet stretches both
    // decay so far that the squared norm underflows in single precision and
    // a NaN would stick in the smoothed gain. With no signal at all W = 1.
    const double nr = static_cast<double>(S.re) + m_P[i], ni = S.im;
    const double den = nr * nr + ni * ni;
    VCOMPLEX W = {1.0f, 0.0f};
    if (den > 0.0)
      W = {static_cast<float>((S.re * nr + S.im * ni) / den),
           static_cast<float>((S.im * nr - S.re * ni) / den)};
    const float mag2 = W.re * W.re + W.im * W.im;
    if (mag2 < a * a) {
      const float s = a / std::sqrt(mag2 + 1e-10f);
      W.re *= s;
      W.im *= s;
    }
    VCOMPLEX& G = m_G[i];
    G.re = 0.6f * G.re + 0.4f * W.re;
    G.im = 0.6f * G.im + 0.4f * W.im;
    const VCOMPLEX r = {G.re * e.re - G.im * e.im, G.re * e.im + G.im * e.re};
    m_E[i] = r;
    m_E[m_K - 1 - i] = {r.re, -r.im};
  }
  m_pSynBank->Synthesize(m_E, m_K, out, m_block);
}

CEchoCanceller::CEchoCanceller() { cpu_detect(); }

CEchoCanceller::~CEchoCanceller() { Release(); }

void CEchoCanceller::Release() {
  delete m_pCore;
  delete m_pFarHp;
  delete m_pNearHp;
  delete[] m_ref;
  delete[] m_mic;
  delete[] m_out;
  delete[] m_delayLine;
  m_pCore = nullptr;
  m_pFarHp = m_pNearHp = nullptr;
  m_ref = m_mic = m_out = nullptr;
  m_delayLine = nullptr;
  m_blockSamples = 0;
}

bool CEchoCanceller::Init(int32_t rate, float blockMs, int32_t tailMs) {
  Release();
  if (rate != 8000 && rate != 16000) return false;
  if (!(blockMs >= 0.5f && blockMs <= 10.0f)) return false;
  double samples = static_cast<double>(blockMs) * rate * 0.001;
  double whole = std::round(samples);
  if (std::fabs(samples - whole) > 1e-6 || whole < 1.0) return false;
  samples = whole;
  tailMs = std::clamp(tailMs, 32, 256);
  m_rate = rate;
  m_blockMs = blockMs;
  m_blockSamples = static_cast<int32_t>(samples);
  m_filterLength = static_cast<int32_t>(std::lround(rate * tailMs * 0.001));

  m_pFarHp = new (std::nothrow) CHighPass;
  m_pNearHp = new (std::nothrow) CHighPass;
  m_ref = new (std::nothrow) float[m_blockSamples]();
  m_mic = new (std::nothrow) float[m_blockSamples]();
  m_out = new (std::nothrow) float[m_blockSamples]();
  m_pCore = new (std::nothrow) CSubbandEchoFilter(1.6, m_blockSamples, m_filterLength);

  double span = rate * std::ceil(blockMs + 40.0) / 1000.0;
  m_D = 1;
  while (m_D < span) m_D <<= 1;
  m_delayLine = new (std::nothrow) int16_t[2 * static_cast<size_t>(m_D)]();
  m_write = 0;
  m_compensation = 0;
  m_interval = static_cast<int32_t>(std::ceil(30.0 / (blockMs * 0.001)));
  m_countdown = m_interval;
  delayState = 0;
  if (!m_pFarHp || !m_pNearHp || !m_ref || !m_mic || !m_out || !m_pCore || !m_pCore->Valid() ||
      !m_delayLine) {
    Release();
    return false;
  }
  return true;
}

void CEchoCanceller::GetDelayIndex(int32_t* index, int32_t* stages) const {
  int32_t i = -1, s = 0;
  if (m_pCore) {
    i = m_pCore->Lattice()->DelayIndex();
    s = m_pCore->Lattice()->Stages();
  }
  if (index) *index = i;
  if (stages) *stages = s;
}

void CEchoCanceller::DelayControl() {
  delayState = 0;
  if (m_countdown <= 0) {
    int32_t index = m_pCore->Lattice()->DelayIndex();
    if (index >= 0 && index != m_lastDelayIndex) {
      float t = static_cast<float>(index) * m_blockMs;
      bool acted = true;
      if (t < 5.0f) {
        delayState = -1;
      } else if (t >= 40.0f) {
        delayState = 1;
      } else if (t > 20.0f) {
        m_compensation = static_cast<int32_t>(std::ceil(t - 12.0f)) * m_rate / 1000;
      } else {
        acted = false;
      }
      if (acted) {
        m_lastDelayIndex = index;
        m_countdown = m_interval;
      }
    }
  }
  if (m_countdown > 0) m_countdown--;
}

bool CEchoCanceller::Process(const int16_t* far, const int16_t* near, int16_t* out,
                             int32_t count) {
  if (!m_pCore || count != m_blockSamples || !far || !near || !out) return false;
  int16_t* view = m_delayLine + m_D;  // valid indices -D .. D-1
  for (int32_t i = 0; i < count; i++) {
    view[m_write - m_D] = far[i];
    view[m_write] = far[i];
    m_write = (m_write + 1) & (m_D - 1);
  }
  DelayControl();
  int32_t start = std::max(m_write - m_compensation - count, -m_D);
  for (int32_t i = 0; i < count; i++) {
    m_ref[i] = m_pFarHp->Filter(view[start + i] / 32768.0f);
    m_mic[i] = m_pNearHp->Filter(near[i] / 32768.0f);
  }
  m_pCore->Process(m_ref, m_mic, m_out);
  for (int32_t i = 0; i < count; i++) {
    float v = std::nearbyint(m_out[i] * 32768.0f);
    out[i] = static_cast<int16_t>(std::clamp(v, -32768.0f, 32767.0f));
  }
  return true;
}

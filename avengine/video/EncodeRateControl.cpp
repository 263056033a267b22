#include "EncodeRateControl.h"

#include <cstring>

#include "MediaLogPrint.h"

// The log texts in this file are the system's own and stay as they stand
// (numbered steps and spellings included): the people and tools that read
// the logs look for them.

bool CVideoPacing::Next(DWORD now) {
  if (windowStart == 0) windowStart = now;
  ++windowCount;
  if (now - windowStart >= 5000) {
    windowStart = now;
    inputRate = (int)(windowCount / 5);
    windowCount = 0;
  }
  ratio = inputRate / target;
  accumulator += 1;
  if (accumulator < ratio) return false;
  accumulator -= ratio;
  return true;
}

void CVideoPacing::Restart(int frameRate) {
  accumulator = 0;
  target = frameRate;
  ratio = inputRate / target;
}

template <int N>
void CEncodeRateControl::Ring<N>::Clear() {
  std::memset(this, 0, sizeof *this);
}

template <int N>
unsigned CEncodeRateControl::Ring<N>::Add(DWORD size) {
  if (write + 1 == (DWORD)N) full = 1;
  if (full) {
    sum = sum + size - e[read].size;
    read = (read + 1) % N;
  } else {
    sum += size;
  }
  e[write].tick = GetTickCount();
  e[write].size = size;
  write = (write + 1) % N;
  DWORD count = write - read + (full ? N : 0);
  return count ? sum / count : sum;
}

void CEncodeRateControl::Reset(int frameRate) {
  m_frameRate = frameRate == 0 ? 15 : frameRate;
  m_keys.Clear();
  m_frames.Clear();
  m_keyAvg = m_frameAvg = 1;
  m_lastUpdate = GetTickCount();
  m_rate = 15.0;
}

void CEncodeRateControl::AddKeyFrame(unsigned size, int* out) {
  if (size) m_keyAvg = m_keys.Add(size);
  if (out) *out = (int)m_keyAvg;
}

void CEncodeRateControl::AddFrame(unsigned size, int* out) {
  if (size) m_frameAvg = m_frames.Add(size);
  if (out) *out = (int)m_frameAvg;
}

void CEncodeRateControl::UpdateRate(int maxBitRate, double* target) {
  if (maxBitRate == 0) {
    if (target) *target = m_frameRate;
    return;
  }
  int bytes = maxBitRate / 8;
  DWORD now = GetTickCount();
  if (now - m_lastUpdate < 1000) {
    if (target) *target = m_rate;
    return;
  }
  m_lastUpdate = now;
  double k = m_keyAvg, p = m_frameAvg ? m_frameAvg : 1;
  int budget = (int)(bytes * (maxBitRate >= 384000 ? 0.8 : 0.9));
  int logged;
  // A key frame as large as the budget leaves nothing for the other frames:
  // code below one frame a second in proportion to the key frame.
  if (k >= budget) {
    m_rate = bytes / k;
    logged = bytes;
  } else {
    m_rate = (budget - k) / p + 1;
    if (m_rate >= m_frameRate) m_rate = m_frameRate;
    logged = budget;
  }
  // Never stop coding altogether (a rate of 0 would code nothing, and a tiny
  // bit rate makes the byte budget 0).
  if (m_rate < 0.1) m_rate = 0.1;
  VideoLogPrintLevel(&VideoLog(), 3, "---------------- MaxBitrate =%d, cmpFrm=%f \n", logged, m_rate);
  if (target) *target = m_rate;
}

#include "ScreenInput.h"

#include <algorithm>

namespace deskshare {

void EncodeInput(const InputEvent& e, std::vector<uint8_t>& out) {
  const uint16_t f[] = {uint16_t(e.x), uint16_t(e.y), uint16_t(e.wheel), e.vk};
  out.push_back(e.kind);
  out.push_back(e.button);
  for (uint16_t v : f) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
  }
}

bool DecodeInput(const uint8_t* p, size_t n, InputEvent* e) {
  if (!p || n != kInputSize) return false;
  auto get = [p](int i) { return uint16_t(p[i] | (p[i + 1] << 8)); };
  InputEvent r;
  r.kind = p[0];
  r.button = p[1];
  r.x = int16_t(get(2));
  r.y = int16_t(get(4));
  r.wheel = int16_t(get(6));
  r.vk = get(8);
  if (r.kind < kMove || r.kind > kKeyUp || r.button > 2) return false;
  if ((r.kind == kKeyDown || r.kind == kKeyUp) && (r.vk == 0 || r.vk > 254)) return false;
  *e = r;
  return true;
}

void MapToCapture(int x, int y, int left, int top, int right, int bottom, int* sx, int* sy) {
  *sx = std::clamp(left + x, left, std::max(left, right - 1));
  *sy = std::clamp(top + y, top, std::max(top, bottom - 1));
}

void InputGate::Begin(bool assistance) {
  CMutexScope lock(m_mu);
  m_sending = true;
  m_assistance = assistance;
  m_refused.clear();
}

void InputGate::End() {
  CMutexScope lock(m_mu);
  m_sending = false;
  m_assistance = false;
  m_peer = 0;
  m_granted.clear();
  m_refused.clear();
}

void InputGate::SetControlPeer(uint16_t userId) {
  CMutexScope lock(m_mu);
  m_peer = userId;
}

void InputGate::Allow(uint16_t userId, bool on) {
  CMutexScope lock(m_mu);
  if (on)
    m_granted.insert(userId);
  else
    m_granted.erase(userId);
}

bool InputGate::Admit(uint16_t viewer, bool* firstRefusal) {
  CMutexScope lock(m_mu);
  const bool ok = m_sending && viewer != 0 && (m_assistance ? viewer == m_peer : m_granted.count(viewer) != 0);
  const bool first = !ok && m_refused.insert(viewer).second;
  if (firstRefusal) *firstRefusal = first;
  return ok;
}

}  // namespace deskshare

// Input to a shared screen: a viewer's mouse and key events in the
// sender's picture coordinates, the sender's check of who may inject, and
// the mapping of a picture point into the capture area.
//
// An input message (after the server's u16 viewer id) is 10 bytes:
//   u8 kind (1 move, 2 button down, 3 button up, 4 wheel, 5 key down, 6 key up)
//   u8 button (0 left, 1 right, 2 middle)
//   i16 x, i16 y (picture coordinates), i16 wheel delta, u16 virtual-key code
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

#include "critsec.h"

namespace deskshare {

enum InputKind : uint8_t { kMove = 1, kButtonDown, kButtonUp, kWheel, kKeyDown, kKeyUp };

struct InputEvent {
  uint8_t kind = 0;
  uint8_t button = 0;
  int16_t x = 0, y = 0;
  int16_t wheel = 0;
  uint16_t vk = 0;
};

constexpr size_t kInputSize = 10;

void EncodeInput(const InputEvent& e, std::vector<uint8_t>& out);
// false for anything but one well-formed event (exact size, a known kind,
// a button 0..2, a key code 1..254 for keys).
bool DecodeInput(const uint8_t* p, size_t n, InputEvent* e);

// Where a picture point lands on the sender's screen: inside the capture
// area (left, top, right, bottom), clamped to it.
void MapToCapture(int x, int y, int left, int top, int right, int bottom, int* sx, int* sy);

// Who may inject into the sender's screen. Remote assistance (a send with
// input allowed): the controlled user's accepted peer only. A broadcast:
// the viewers the broadcaster granted input. Nothing while not sending.
// Thread-safe.
class InputGate {
 public:
  // A send starts: assistance when input was allowed.
  void Begin(bool assistance);
  // The send ends: no peer, no grants, nothing admitted.
  void End();
  void SetControlPeer(uint16_t userId);
  void Allow(uint16_t userId, bool on);
  // True when that viewer's input may be injected; a refusal is counted,
  // and the first refusal of each viewer since Begin is reported by
  // firstRefusal (for one log line).
  bool Admit(uint16_t viewer, bool* firstRefusal = nullptr);

 private:
  CStdMutex m_mu;
  bool m_sending GUARDED_BY(m_mu) = false;
  bool m_assistance GUARDED_BY(m_mu) = false;
  uint16_t m_peer GUARDED_BY(m_mu) = 0;
  std::set<uint16_t> m_granted GUARDED_BY(m_mu), m_refused GUARDED_BY(m_mu);
};

}  // namespace deskshare

// Input messages from the network into the sender's checks: the decoder, the
// gate and the mapping into the capture area (no screen, no X server).
#include <cstddef>
#include <cstdint>

#include "ScreenInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static deskshare::InputGate gate;
  if (size < 3) return 0;
  // The first byte steers the gate, the next two are the stamped viewer.
  const uint8_t steer = data[0];
  const uint16_t viewer = uint16_t(data[1] | data[2] << 8);
  if (steer & 1) gate.Begin(steer & 2);
  if (steer & 4) gate.SetControlPeer(viewer);
  if (steer & 8) gate.Allow(viewer, steer & 16);
  if (steer & 32) gate.End();
  deskshare::InputEvent e;
  if (!deskshare::DecodeInput(data + 3, size - 3, &e)) return 0;
  bool first = false;
  if (gate.Admit(viewer, &first)) {
    int x = 0, y = 0;
    deskshare::MapToCapture(e.x, e.y, -8192, -8192, 8192, 8192, &x, &y);
    if (x < -8192 || x >= 8192 || y < -8192 || y >= 8192) __builtin_trap();
  }
  return 0;
}

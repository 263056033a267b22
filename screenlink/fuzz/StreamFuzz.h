// What the stream fuzz targets share: the process set-up (manual clock,
// a virtual speaker, a window to draw into), the input walk, and moving
// the clock for the render timer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "objbase.h"
#include "platform_test.h"
#include "windows.h"
#include "winuser.h"

namespace streamfuzz {

// The window lives for the whole run and is destroyed at exit, before the
// leak check.
struct Setup {
  static inline HWND s_wnd = nullptr;
  HWND wnd = nullptr;
  Setup() {
    PlatformTest_UseManualClock();
    PlatformTest_MediaUseVirtualDevices(0, 1);
    CoInitialize(nullptr);
    wnd = s_wnd =
        CreateWindowExA(0, "STATIC", "play", WS_POPUP | WS_VISIBLE, 0, 0, 352, 288, nullptr, nullptr, nullptr, nullptr);
    atexit([] { DestroyWindow(s_wnd); });
  }
};

inline void Settle() { PlatformTest_WaitForThreadsBlocked(2000); }

inline void RenderTicks(int n) {
  for (int i = 0; i < n; ++i) {
    Settle();
    PlatformTest_AdvanceClock(66);
  }
  Settle();
}

// Calls f(kind, bytes, length) for each record: [kind byte if withKind]
// [2-byte length][bytes]. Each record is copied to a buffer of its own
// size, so that a read past it is seen.
template <typename F>
void ForEachRecord(const uint8_t* data, size_t size, bool withKind, F f) {
  size_t off = 0;
  const size_t head = withKind ? 3 : 2;
  while (size - off >= head) {
    const int kind = withKind ? data[off] : 0;
    size_t n = size_t(data[off + head - 2]) | size_t(data[off + head - 1]) << 8;
    off += head;
    if (n > size - off) n = size - off;
    std::vector<BYTE> rec(data + off, data + off + n);
    f(kind, rec.data(), int(n));
    off += n;
  }
}

}  // namespace streamfuzz

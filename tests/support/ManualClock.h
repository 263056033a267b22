// The platform's manual clock for the life of a scope, the real clock again
// on every way out (also when an assertion leaves the test early).
#pragma once

#include <atomic>
#include <functional>
#include <thread>

#include "platform_test.h"

namespace veltest {

// Runs fn on a thread while moving the manual clock on in 50 ms steps, for
// teardowns whose threads wait on the clock; each step first gives the
// threads up to realWaitMs of real time to reach their next timed wait.
inline void WhileClockMoves(const std::function<void()>& fn, DWORD realWaitMs = 50) {
  std::atomic<bool> done{false};
  std::thread t([&] {
    fn();
    done = true;
  });
  while (!done) {
    PlatformTest_WaitForTimedWaiters(1, realWaitMs);
    PlatformTest_AdvanceClock(50);
  }
  t.join();
}

// Runs fn on this thread while another moves the manual clock: for a
// teardown that destroys windows, which only their own thread may do.
inline void HereWhileClockMoves(const std::function<void()>& fn, DWORD realWaitMs = 50) {
  std::atomic<bool> done{false};
  std::thread t([&] {
    while (!done) {
      PlatformTest_WaitForTimedWaiters(1, realWaitMs);
      PlatformTest_AdvanceClock(50);
    }
  });
  fn();
  done = true;
  t.join();
}

class ManualClockScope {
 public:
  explicit ManualClockScope(ULONGLONG startMs = 20000) { PlatformTest_UseManualClock(startMs); }
  ~ManualClockScope() { PlatformTest_UseRealClock(); }
  ManualClockScope(const ManualClockScope&) = delete;
  ManualClockScope& operator=(const ManualClockScope&) = delete;
};

}  // namespace veltest

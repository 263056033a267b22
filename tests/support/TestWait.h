// Waiting in tests: for a condition, with a deadline, never for a fixed time.
//
//   WaitUntil(pred)                 real-time deadline; between tries the
//                                   thread yields, or runs pump (e.g. a Poll
//                                   that moves the state on)
//   WaitOn(cv, mu, pred)            the same, woken early by cv, which the
//                                   owner of the state notifies under mu
//   WaitPumping(pred)               on a thread with windows: its messages
//                                   run before, between and after the tries
//                                   (or pump, e.g. a frame that also drains
//                                   its queue)
//
// Code on the platform's manual clock advances it itself; these deadlines
// are real time, so a test whose condition never comes fails instead of
// hanging.
#pragma once

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#if __has_include("windows.h")
#include "windows.h"
#endif

namespace veltest {

constexpr int kWaitMs = 10000;  // a generous bound: a passing test never waits it out

// A ThreadSanitizer build runs five to ten times slower: every real-time
// deadline of a wait is stretched by this factor there.
#if defined(__SANITIZE_THREAD__)
constexpr int kSlowdown = 3;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr int kSlowdown = 3;
#else
constexpr int kSlowdown = 1;
#endif
#else
constexpr int kSlowdown = 1;
#endif

constexpr int Stretched(int ms) { return ms * kSlowdown; }

struct NoPump {
  void operator()() const {}
};

template <class Pred, class Pump = NoPump>
bool WaitUntil(Pred&& pred, int timeoutMs = kWaitMs, Pump&& pump = Pump()) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(Stretched(timeoutMs));
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) return pred();
    pump();
    std::this_thread::yield();
  }
  return true;
}

// pred runs without mu held (it may take mu itself); a notification that
// falls between the test and the wait is caught by testing again every few
// milliseconds.
template <class CondVar, class Mutex, class Pred>
bool WaitOn(CondVar& cv, Mutex& mu, Pred&& pred, int timeoutMs = kWaitMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(Stretched(timeoutMs));
  while (!pred()) {
    auto now = std::chrono::steady_clock::now();
    if (now > deadline) return pred();
    std::unique_lock<Mutex> lock(mu);
    cv.wait_until(lock, std::min(deadline, now + std::chrono::milliseconds(5)));
  }
  return true;
}

#if __has_include("windows.h")
// Runs the calling thread's queued messages, as its message loop would.
struct MessagePump {
  void operator()() const {
    MSG m;
    while (::PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&m);
      ::DispatchMessage(&m);
    }
  }
};

// What was posted before pred came true is handled too before it returns.
template <class Pred, class Pump = MessagePump>
bool WaitPumping(Pred&& pred, int timeoutMs = kWaitMs, Pump&& pump = Pump()) {
  pump();
  if (!WaitUntil(pred, timeoutMs, pump)) return false;
  pump();
  return true;
}
#endif

}  // namespace veltest

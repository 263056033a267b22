// The platform clock and its test seam: GetTickCount and friends,
// QueryPerformanceCounter, velmora::NowMs and WallMs, and the manual clock
// the tests drive (PlatformTest_UseManualClock, AdvanceClock, ...), which
// wakes the timed waits of sync.cpp as it passes their deadlines.

#include <time.h>

#include <atomic>
#include <chrono>

#include "kernel_internal.h"
#include "platform_internal.h"
#include "platform_test.h"
#include "clock_change.h"

namespace velmora::kernel {
namespace {

uint64_t RealMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int64_t RealWallMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}
// Wakes the timed waiters whose deadline passed (all of them when `all`).
void WakeTimed(bool all) {
  uint64_t now = NowMs();
  for (Waiter* w = State().timed; w;) {
    Waiter* next = w->timedNext;  // Wake takes w out of the list
    if (all || w->deadline <= now) w->Wake();
    w = next;
  }
}

}  // namespace
}  // namespace velmora::kernel

using namespace velmora::kernel;

uint64_t velmora::NowMs() { return State().manual ? State().manualNow.load() : RealMs(); }

uint64_t velmora::CoarseNowMs() {
  if (State().manual) return State().manualNow.load();
  timespec ts;
  if (clock_gettime(CLOCK_MONOTONIC_COARSE, &ts) != 0) return RealMs();
  return uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
}

int64_t velmora::WallMs() {
  if (State().manual) return State().manualWallBase.load() + static_cast<int64_t>(State().manualNow.load());
  return RealWallMs();
}

int64_t velmora::CoarseWallMs() {
  if (State().manual) return WallMs();
  timespec ts;
  if (clock_gettime(CLOCK_REALTIME_COARSE, &ts) != 0) return RealWallMs();
  return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

DWORD WINAPI GetTickCount() { return static_cast<DWORD>(velmora::NowMs()); }
ULONGLONG WINAPI GetTickCount64() { return velmora::NowMs(); }
DWORD WINAPI timeGetTime() { return static_cast<DWORD>(velmora::NowMs()); }

BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* count) {
  if (!count) return FALSE;
  if (State().manual) {
    count->QuadPart = static_cast<LONGLONG>(State().manualNow.load() * 1000);
  } else {
    using namespace std::chrono;
    count->QuadPart = duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
  }
  return TRUE;
}

BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* freq) {
  if (!freq) return FALSE;
  freq->QuadPart = 1000000;
  return TRUE;
}

namespace {
std::atomic<void (*)()> g_clockChangeHook{nullptr};
void ClockChanged() {
  if (auto hook = g_clockChangeHook.load()) hook();
}
}  // namespace

bool velmora::ClockIsManual() { return State().manual.load(std::memory_order_relaxed); }

void velmora::SetClockChangeHook(void (*hook)()) { g_clockChangeHook.store(hook); }

void PlatformTest_UseManualClock(ULONGLONG startMs) {
  {
    std::lock_guard<std::mutex> lk(KernelLock());
    State().manualNow = startMs;
    State().manualWallBase = RealWallMs() - static_cast<int64_t>(startMs);
    State().manual = true;
    ++State().clockEpoch;
    WakeTimed(true);
  }
  ClockChanged();
}

void PlatformTest_UseRealClock() {
  {
    std::lock_guard<std::mutex> lk(KernelLock());
    State().manual = false;
    ++State().clockEpoch;
    WakeTimed(true);
  }
  ClockChanged();
}

void PlatformTest_AdvanceClock(ULONGLONG ms) {
  std::lock_guard<std::mutex> lk(KernelLock());
  if (!State().manual) return;
  State().manualNow += ms;
  WakeTimed(false);
}

void PlatformTest_SetClock(ULONGLONG nowMs) {
  {
    std::lock_guard<std::mutex> lk(KernelLock());
    if (State().manual) {
      State().manualNow = nowMs;
      WakeTimed(false);
      return;
    }
    State().manualWallBase = RealWallMs() - static_cast<int64_t>(nowMs);
    State().manual = true;
    ++State().clockEpoch;
    State().manualNow = nowMs;
    WakeTimed(true);
  }
  ClockChanged();
}

ULONGLONG PlatformTest_ClockNow() { return velmora::NowMs(); }

int PlatformTest_TimedWaiters() {
  std::lock_guard<std::mutex> lk(KernelLock());
  return State().timedCount;
}

BOOL PlatformTest_WaitForTimedWaiters(int n, DWORD realTimeoutMs) {
  std::unique_lock<std::mutex> lk(KernelLock());
  return State().timedChanged.wait_for(lk, std::chrono::milliseconds(realTimeoutMs),
                                       [&] { return State().timedCount >= n; })
             ? TRUE
             : FALSE;
}

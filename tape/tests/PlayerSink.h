// Collects what a reader delivers, with the clock at each delivery, and pumps
// the manual clock until a condition holds.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "TestUtil.h"
#include "play/OrvRecRdr.h"
#include "play/tapeplay.h"

namespace tapetest {

struct Delivery {
  WORD id;
  DWORD flags;
  std::vector<uint8_t> payload;
  DWORD time;
  DWORD tick;  // clock when delivered
  DWORD baseTick, baseTime;  // the reader's pacing base at that moment
};

class PlayerSink {
 public:
  static int Callback(DWORD_PTR user, WORD id, DWORD flags, BYTE* data, DWORD len, DWORD time) {
    auto* self = reinterpret_cast<PlayerSink*>(user);
    if (id == 0 && !data && len == 0 && time == 0 && flags == 0) {
      self->eods_++;
      return 0;
    }
    DWORD tick = GetTickCount();
    tapeplay::OrvRecRdr* r = self->reader.load();
    DWORD baseTick = r ? r->BaseTick() : 0, baseTime = r ? r->BaseTime() : 0;
    std::lock_guard<std::mutex> lk(self->m_);
    self->got_.push_back({id, flags, std::vector<uint8_t>(data, data + len), time, tick, baseTick, baseTime});
    self->count_++;
    return 0;
  }
  DWORD_PTR user() { return reinterpret_cast<DWORD_PTR>(this); }
  // Set to read the pacing base at each delivery.
  std::atomic<tapeplay::OrvRecRdr*> reader{nullptr};
  void Watch(HRECREADER h) { reader = static_cast<tapeplay::OrvRecRdr*>(h); }
  int eods() const { return eods_.load(); }
  size_t count() const { return count_.load(); }
  std::vector<Delivery> got() {
    std::lock_guard<std::mutex> lk(m_);
    return got_;
  }
  void clear() {
    std::lock_guard<std::mutex> lk(m_);
    got_.clear();
    count_ = 0;
  }

 private:
  std::mutex m_;
  std::vector<Delivery> got_;
  std::atomic<size_t> count_{0};
  std::atomic<int> eods_{0};
};

// Advances the manual clock in steps, each once a thread waits on it, until
// cond holds. False when neither comes within the wait's deadline.
inline bool PumpUntil(const std::function<bool()>& cond, DWORD stepMs, int maxSteps = 20000) {
  for (int i = 0; !cond(); ++i) {
    if (i >= maxSteps) return false;
    if (!WaitUntil([&] { return PlatformTest_TimedWaiters() >= 1 || cond(); })) return false;
    PlatformTest_AdvanceClock(stepMs);
  }
  return true;
}

// Pauses from another thread (a record waiting for its time holds the pause)
// while this one keeps the clock going.
inline bool PauseWhilePumping(HRECREADER h, DWORD stepMs) {
  std::atomic<bool> paused{false};
  std::thread pauser([&] {
    OrvRecRdr_Pause(h);
    paused = true;
  });
  // The clock moves only once the pause has asked the play thread to stop.
  auto* r = static_cast<tapeplay::OrvRecRdr*>(h);
  bool ok = WaitUntil([&] { return WaitForSingleObject(r->PlayEvent(), 0) == WAIT_TIMEOUT; }) &&
            PumpUntil([&] { return paused.load(); }, stepMs);
  pauser.join();
  return ok;
}

}  // namespace tapetest

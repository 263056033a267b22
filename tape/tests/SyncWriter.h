// Drives a writer through its exports in lock-step with the manual clock:
// every record is stored at the clock's current value and every clock step
// is seen by the writer thread before the next record, so the file comes out
// the same on every run.
#pragma once

#include <string>
#include <vector>

#include "TestUtil.h"
#include "write/OrvRecWtr.h"
#include "write/tapewrite.h"

namespace tapetest {

class SyncWriter {
 public:
  explicit SyncWriter(const std::string& path) {
    h_ = OrvRecWtr_Create(path.c_str());
    w_ = static_cast<tapewrite::OrvRecWtr*>(h_);
  }
  ~SyncWriter() { Close(); }
  bool ok() const { return h_ != nullptr; }
  HRECWRITER handle() const { return h_; }
  tapewrite::OrvRecWtr* wtr() const { return w_; }

  bool AddStream(WORD id, const char* desc) {
    REC_STREAM_TYPE t{};
    t.wID = id;
    snprintf(t.szDesc, sizeof(t.szDesc), "%s", desc);
    return OrvRecWtr_AStreTp(h_, &t) == 1;
  }
  void Write(WORD id, DWORD flags, const std::vector<uint8_t>& payload) {
    ASSERT_EQ(OrvRecWtr_Write(h_, id, flags, payload.data(), (WORD)payload.size()), (int)payload.size());
    ++queued_;
  }
  // Waits until the writer thread has taken every queued record and waits again.
  void Settle() {
    ASSERT_TRUE(WaitUntil([&] { return w_->Taken() == queued_; }));
    ASSERT_TRUE(PlatformTest_WaitForTimedWaiters(1, 10000));
  }
  // Advances the clock and waits until the writer thread has done its second tick for it.
  void Advance(DWORD ms) {
    Settle();
    DWORD before = w_->IdleTicks();
    PlatformTest_AdvanceClock(ms);
    ASSERT_TRUE(WaitUntil([&] { return w_->IdleTicks() != before; }));
    ASSERT_TRUE(PlatformTest_WaitForTimedWaiters(1, 10000));
  }
  void Close() {
    if (h_) OrvRecWtr_Close(h_);
    h_ = nullptr;
    w_ = nullptr;
  }

 private:
  HRECWRITER h_ = nullptr;
  tapewrite::OrvRecWtr* w_ = nullptr;
  DWORD queued_ = 0;
};

}  // namespace tapetest

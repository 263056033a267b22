#include "ControlTestUtil.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "ManualClock.h"
#include "platform_test.h"

namespace ctltest {

void Notify::OnLoginResult(BOOL ok) {
  std::lock_guard<std::mutex> g(mu);
  logins.emplace_back(ok, PlatformTest_ClockNow());
  cv.notify_all();
}
void Notify::OnTransportMode(BOOL udp) {
  std::lock_guard<std::mutex> g(mu);
  modes.push_back(udp);
  cv.notify_all();
}
void Notify::OnChangeVideoSize(WORD, WORD type) {
  std::lock_guard<std::mutex> g(mu);
  sizeTypes.push_back(type);
  cv.notify_all();
}
void Notify::Bump(int& n) {
  std::lock_guard<std::mutex> g(mu);
  ++n;
  cv.notify_all();
}
bool Notify::Wait(const std::function<bool()>& pred, int realMs) {
  std::unique_lock<std::mutex> lk(mu);
  return cv.wait_for(lk, std::chrono::milliseconds(realMs), pred);
}
int Notify::Logins(BOOL value) {
  std::lock_guard<std::mutex> g(mu);
  return LoginsLocked(value);
}
int Notify::LoginsLocked(BOOL value) const {
  int n = 0;
  for (auto& l : logins) n += l.first == value;
  return n;
}

BOOL Sender::SendMediaData(BYTE* p, int n) {
  std::lock_guard<std::mutex> g(mu);
  packets.emplace_back(p, p + n);
  return TRUE;
}
BOOL Sender::SendPauseRecvVideo(WORD id, BOOL pause) {
  std::lock_guard<std::mutex> g(mu);
  pauses.emplace_back(id, pause);
  return TRUE;
}
BOOL Sender::SendChangeVideoSize(WORD id, int prev, int now) {
  std::lock_guard<std::mutex> g(mu);
  sizes.emplace_back(id, prev, now);
  return TRUE;
}
std::vector<Bytes> Sender::Take() {
  std::lock_guard<std::mutex> g(mu);
  std::vector<Bytes> out;
  out.swap(packets);
  return out;
}

void RecordSink::OnAudioData(DWORD, BYTE* p, int n) {
  std::lock_guard<std::mutex> g(mu);
  audio.emplace_back(p, p + n);
}
void RecordSink::OnVideoData(BOOL start, BYTE* p, int n) {
  std::lock_guard<std::mutex> g(mu);
  video.emplace_back(p, p + n);
  starts.push_back(start);
}
size_t RecordSink::VideoCount() {
  std::lock_guard<std::mutex> g(mu);
  return video.size();
}

Servers::Servers(uint32_t access, mediadouble::HelloMode mode) {
  stream.Start(1);
  stream.SetHelloMode(mode);
  stream.SetControl(&control);
  control.SetStreamServer(&stream);
  control.SetAccessValue(access);
  control.Start();
}
Servers::~Servers() {
  control.Stop();
  stream.Stop();
}
std::vector<uint16_t> Servers::Cmds(uint16_t id) {
  std::vector<uint16_t> out;
  for (auto& e : control.Log(id)) out.push_back(e.cmd);
  return out;
}
int Servers::CountOf(uint16_t id, uint16_t cmd) {
  int n = 0;
  for (auto& e : control.Log(id)) n += e.cmd == cmd;
  return n;
}

void Settle(int waiters) { PlatformTest_WaitForTimedWaiters(waiters, 2000); }

void Advance(ULONGLONG ms, int waiters, ULONGLONG step) {
  for (ULONGLONG done = 0; done < ms; done += step) {
    Settle(waiters);
    PlatformTest_AdvanceClock(std::min(step, ms - done));
  }
  Settle(waiters);
}

bool AdvanceUntil(const std::function<bool()>& pred, ULONGLONG maxMs, int waiters, ULONGLONG step) {
  for (ULONGLONG done = 0; done <= maxMs; done += step) {
    Settle(waiters);
    if (pred()) return true;
    PlatformTest_AdvanceClock(step);
    // What the step set off may need a reply from a double (real time):
    // give the condition a short real-time deadline before the next step.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(30);
    while (!pred() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  }
  Settle(waiters);
  return pred();
}

bool AdvanceUntilAnswered(Servers& s, const std::function<bool()>& pred, ULONGLONG maxMs, ULONGLONG step) {
  auto quiet = [&] {
    for (int pass = 0; pass < 2; ++pass) {  // the client's sends, the doubles' answers, the client again
      PlatformTest_WaitForThreadsBlocked(5000);
      s.control.WaitQuiet();
      s.stream.WaitQuiet();
    }
    PlatformTest_WaitForThreadsBlocked(5000);
  };
  quiet();
  for (ULONGLONG done = 0; done < maxMs && !pred(); done += step) {
    PlatformTest_AdvanceClock(step);
    quiet();
  }
  return pred();
}

void WhileClockRuns(const std::function<void()>& fn) { veltest::WhileClockMoves(fn, 20); }

}  // namespace ctltest

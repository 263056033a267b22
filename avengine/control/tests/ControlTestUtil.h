// Shared pieces of the media-control tests: an observer that records what
// it hears with the manual clock's time, a sender and a record sink that keep
// every packet, the media-server doubles, and the clock stepper.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

#include "MediaInterfaces.h"
#include "MediaServerDouble.h"
#include "avengine.h"

namespace ctltest {

using Bytes = std::vector<uint8_t>;

struct Notify : IMediaControlNotify {
  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::pair<BOOL, ULONGLONG>> logins;  // result, clock
  std::vector<BOOL> modes;
  int startVideo = 0, stopVideo = 0, startAudio = 0, stopAudio = 0;
  std::vector<WORD> sizeTypes;

  void OnLoginResult(BOOL ok) override;
  void OnTransportMode(BOOL udp) override;
  void OnStartSendVideo(WORD, BOOL) override { Bump(startVideo); }
  void OnChangeVideoSize(WORD, WORD type) override;
  void OnStopSendVideo(WORD, BOOL) override { Bump(stopVideo); }
  void OnStartSendAudio(BOOL) override { Bump(startAudio); }
  void OnStopSendAudio(BOOL) override { Bump(stopAudio); }
  void Bump(int& n);
  // Waits (real time, with a deadline) for the condition, under the lock.
  bool Wait(const std::function<bool()>& pred, int realMs = 5000);
  int Logins(BOOL value);
  // The same, for predicates that run under the lock (inside Wait).
  int LoginsLocked(BOOL value) const;
};

struct Sender : IMediaSender {
  std::mutex mu;
  std::vector<Bytes> packets;
  std::vector<std::pair<WORD, BOOL>> pauses;
  std::vector<std::tuple<WORD, int, int>> sizes;
  BOOL SendMediaData(BYTE* p, int n) override;
  BOOL SendPauseRecvVideo(WORD id, BOOL pause) override;
  BOOL SendChangeVideoSize(WORD id, int prev, int now) override;
  std::vector<Bytes> Take();
};

struct RecordSink : IMediaRecordSink {
  std::mutex mu;
  std::vector<Bytes> video, audio;
  std::vector<BOOL> starts;
  void OnAudioData(DWORD, BYTE* p, int n) override;
  void OnVideoData(BOOL start, BYTE* p, int n) override;
  size_t VideoCount();
};

// The control and stream doubles on loopback, wired to each other.
struct Servers {
  mediadouble::StreamServerDouble stream;
  mediadouble::MediaControlDouble control;
  explicit Servers(uint32_t access, mediadouble::HelloMode mode = mediadouble::HelloMode::Answer);
  ~Servers();
  std::vector<uint16_t> Cmds(uint16_t id);
  int CountOf(uint16_t id, uint16_t cmd);
};

// The manual clock moves in steps; before each step the given number of
// engine threads must be blocked on it again (what a wake-up started has
// ended).
void Settle(int waiters);
void Advance(ULONGLONG ms, int waiters, ULONGLONG step = 100);
// Advances until pred holds (or maxMs passed); true when it holds.
bool AdvanceUntil(const std::function<bool()>& pred, ULONGLONG maxMs, int waiters, ULONGLONG step = 100);
// Steps the clock until pred holds, for what needs both the clock and the
// doubles' replies (a login answered, the UDP path's probe answered). After
// each step it waits until the client's threads have done what the step set
// off, the doubles have read and answered it, and the client has taken the
// answers: no real-time budget for a loaded machine to miss.
bool AdvanceUntilAnswered(Servers& s, const std::function<bool()>& pred, ULONGLONG maxMs, ULONGLONG step = 100);

// Runs fn (a logout, an Uninit, a destruction) on a thread of its own while
// the clock moves, so that threads waiting on the clock see their stop.
void WhileClockRuns(const std::function<void()>& fn);

}  // namespace ctltest

// The sound stand-in over a desktop sound server, as a user's real devices
// are reached: PipeWire with its PulseAudio protocol, started by the test
// with null devices on their own clocks (SoundServer.h), SDL2's pulseaudio
// driver. After Play the play cursor goes round the ring at once and keeps
// going, also through a hold of the server, whose late sound is not handed
// on as lasting delay; a capture's cursor moves with the clock, a frame at
// a time, not in bursts; waveIn hands back its first block at once.
//
// Real time is measured here, on a machine that may be busy: every bound is
// the device's own time plus a second of slack, far below what a server
// that holds the sound back (PulseAudio's null sink stands still for up to
// 2 s after a stream starts, its null source hands over 260 to 600 ms at
// once) needs.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <string>
#include <thread>
#include <chrono>
#include <mutex>
#include <vector>

#include "SoundServer.h"
#include "dsound.h"
#include "mmsystem.h"
#include "platform_test.h"

namespace {

double NowMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

WAVEFORMATEX Pcm(DWORD rate) {
  WAVEFORMATEX f{};
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = 1;
  f.nSamplesPerSec = rate;
  f.wBitsPerSample = 16;
  f.nBlockAlign = 2;
  f.nAvgBytesPerSec = rate * 2;
  return f;
}

constexpr DWORD kFrame = 640;      // 20 ms at 16 kHz, as the engine's DirectSound devices use
constexpr double kSlackMs = 1000;  // a busy machine's delay of a thread, beyond the device's own time
constexpr double kBytesPerMs = 32;
constexpr double kPlayMs = 6000;  // how long the device with a long period plays

// One server for the whole program: SDL2 takes its driver and server once.
class OverSoundServer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server = new SoundServer();
    if (server->ok()) server->UseFromHere();
    // The speaker's monitor among the microphones: what it played, heard.
    setenv("SDL_AUDIO_INCLUDE_MONITORS", "1", 1);
  }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  void SetUp() override {
    // Skipped only where the machine lacks the server (scripts/install-deps
    // installs it) or cannot run it; a server that runs but never becomes
    // ready fails.
    if (server->missing || server->cannotRun) GTEST_SKIP() << server->why;
    ASSERT_TRUE(server->ok()) << server->why;
    PlatformTest_UseRealClock();
    PlatformTest_MediaUseRealDevices();
  }
  static SoundServer* server;
};
SoundServer* OverSoundServer::server = nullptr;

template <class Buffer>
bool SetNotes(Buffer* buf, const std::vector<DSBPOSITIONNOTIFY>& pos) {
  IDirectSoundNotify* notify = nullptr;
  if (buf->QueryInterface(IID_IDirectSoundNotify, reinterpret_cast<void**>(&notify)) != S_OK) return false;
  HRESULT hr = notify->SetNotificationPositions(DWORD(pos.size()), pos.data());
  notify->Release();
  return hr == DS_OK;
}

// The engine's playback buffer (4 blocks of 20 ms, a notification as the
// cursor enters each block): from Play the cursor enters every block of
// two laps, in order, within their 160 ms of sound and the slack.
TEST_F(OverSoundServer, ThePlayCursorGoesRoundTheRingFromPlay) {
  IDirectSound* ds = nullptr;
  ASSERT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DS_OK);
  ASSERT_EQ(ds->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DS_OK);
  WAVEFORMATEX f = Pcm(16000);
  DSBUFFERDESC desc{};
  desc.dwSize = sizeof(desc);
  desc.dwFlags = DSBCAPS_CTRLPOSITIONNOTIFY | DSBCAPS_GLOBALFOCUS | DSBCAPS_GETCURRENTPOSITION2;
  desc.dwBufferBytes = 4 * kFrame;
  desc.lpwfxFormat = &f;
  IDirectSoundBuffer* buf = nullptr;
  ASSERT_EQ(ds->CreateSoundBuffer(&desc, &buf, nullptr), DS_OK);
  HANDLE ev[4];
  std::vector<DSBPOSITIONNOTIFY> pos;
  for (DWORD i = 0; i < 4; i++) {
    ev[i] = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    pos.push_back({i * kFrame + 1, ev[i]});
  }
  ASSERT_TRUE(SetNotes(buf, pos));
  const double start = NowMs();
  ASSERT_EQ(buf->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  for (int n = 0; n < 8; n++) {
    const double due = start + (n + 1) * 20 + kSlackMs;
    const DWORD left = DWORD(std::max(0.0, due - NowMs()));
    ASSERT_EQ(WaitForSingleObject(ev[n % 4], left), WAIT_OBJECT_0)
        << "the cursor had not entered block " << n % 4 << " of lap " << n / 4 + 1 << " " << NowMs() - start
        << " ms after Play";
  }
  EXPECT_EQ(buf->Stop(), DS_OK);
  buf->Release();
  ds->Release();
  for (HANDLE h : ev) CloseHandle(h);
}

// The engine's capture buffer (16 frames, a notification at each frame's
// end): the first frame comes at once, and at each look the cursor has
// moved by the time since the last look, give or take a frame or two of
// the device's own delivery, never by a burst of held-back sound.
TEST_F(OverSoundServer, CaptureComesAFrameAtATimeNotInBursts) {
  IDirectSoundCapture* cap = nullptr;
  ASSERT_EQ(DirectSoundCaptureCreate(nullptr, &cap, nullptr), DS_OK);
  WAVEFORMATEX f = Pcm(16000);
  DSCBUFFERDESC desc{};
  desc.dwSize = sizeof(desc);
  desc.dwBufferBytes = 16 * kFrame;
  desc.lpwfxFormat = &f;
  IDirectSoundCaptureBuffer* buf = nullptr;
  ASSERT_EQ(cap->CreateCaptureBuffer(&desc, &buf, nullptr), DS_OK);
  HANDLE ev = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  std::vector<DSBPOSITIONNOTIFY> pos;
  for (DWORD i = 0; i < 16; i++) pos.push_back({kFrame * (i + 1) - 1, ev});
  ASSERT_TRUE(SetNotes(buf, pos));
  const double start = NowMs();
  ASSERT_EQ(buf->Start(DSCBSTART_LOOPING), DS_OK);
  ASSERT_EQ(WaitForSingleObject(ev, DWORD(20 + kSlackMs)), WAIT_OBJECT_0) << "no frame within a second of Start";
  DWORD c = 0, read = 0;
  ASSERT_EQ(buf->GetCurrentPosition(&c, &read), DS_OK);
  double lastLook = NowMs();
  DWORD last = read;
  double excess = 0, captured = read;  // ms of sound beyond the clock at one look; bytes in all
  while (NowMs() - start < 2000) {
    if (WaitForSingleObject(ev, DWORD(kSlackMs)) != WAIT_OBJECT_0) break;
    ASSERT_EQ(buf->GetCurrentPosition(&c, &read), DS_OK);
    const double now = NowMs();
    const DWORD moved = (read + 16 * kFrame - last) % (16 * kFrame);
    excess = std::max(excess, moved / kBytesPerMs - (now - lastLook));
    captured += moved;
    last = read, lastLook = now;
  }
  EXPECT_LT(excess, 80) << "the cursor jumped by more than the time since the last look";
  EXPECT_GT(captured / kBytesPerMs, NowMs() - start - kSlackMs) << "capture fell behind the clock";
  EXPECT_EQ(buf->Stop(), DS_OK);
  buf->Release();
  cap->Release();
  CloseHandle(ev);
}

struct Blocks {
  std::mutex m;
  std::vector<double> at;  // when each block came back
  bool requeue = true;
  static void CALLBACK Proc(HWAVEIN h, UINT msg, DWORD_PTR inst, DWORD_PTR p1, DWORD_PTR) {
    if (msg != WIM_DATA) return;
    auto* b = reinterpret_cast<Blocks*>(inst);
    {
      std::lock_guard<std::mutex> g(b->m);
      b->at.push_back(NowMs());
      if (!b->requeue) return;
    }
    waveInAddBuffer(h, reinterpret_cast<WAVEHDR*>(p1), sizeof(WAVEHDR));
  }
  size_t Count() {
    std::lock_guard<std::mutex> g(m);
    return at.size();
  }
};

// The engine's waveIn capture (5 blocks of 20 ms at 48 kHz): the first
// block comes back within its 20 ms and the slack of waveInStart, and ten
// blocks within their 200 ms and the slack.
TEST_F(OverSoundServer, WaveInHandsBackItsFirstBlockAtOnce) {
  Blocks b;
  HWAVEIN h = nullptr;
  WAVEFORMATEX f = Pcm(48000);
  ASSERT_EQ(waveInOpen(&h, WAVE_MAPPER, &f, DWORD_PTR(&Blocks::Proc), DWORD_PTR(&b), CALLBACK_FUNCTION),
            MMSYSERR_NOERROR);
  std::vector<WAVEHDR> hdr(5);
  std::vector<std::vector<char>> data(5, std::vector<char>(1920));
  for (int i = 0; i < 5; i++) {
    hdr[i].lpData = data[i].data();
    hdr[i].dwBufferLength = 1920;
    ASSERT_EQ(waveInPrepareHeader(h, &hdr[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInAddBuffer(h, &hdr[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  }
  const double start = NowMs();
  ASSERT_EQ(waveInStart(h), MMSYSERR_NOERROR);
  const bool first =
      veltest::WaitUntil([&] { return b.Count() >= 1 || NowMs() - start > 20 + kSlackMs; }) && b.Count() >= 1;
  const bool ten =
      veltest::WaitUntil([&] { return b.Count() >= 10 || NowMs() - start > 200 + kSlackMs; }) && b.Count() >= 10;
  {
    std::lock_guard<std::mutex> g(b.m);
    b.requeue = false;
    EXPECT_TRUE(first) << "no block " << NowMs() - start << " ms after waveInStart";
    EXPECT_TRUE(ten) << b.at.size() << " blocks " << NowMs() - start << " ms after waveInStart";
  }
  waveInReset(h);
  for (auto& x : hdr) EXPECT_EQ(waveInUnprepareHeader(h, &x, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  EXPECT_EQ(waveInClose(h), MMSYSERR_NOERROR);
}

// A capture device by its name (its GUID from the enumeration).
struct Named {
  const char* name;
  GUID guid;
  bool found;
};
BOOL CALLBACK FindNamed(GUID* guid, LPCSTR description, LPCSTR, LPVOID context) {
  auto* n = static_cast<Named*>(context);
  if (guid && description && std::string(description) == n->name) {
    n->guid = *guid;
    n->found = true;
    return FALSE;
  }
  return TRUE;
}

// A device that takes a long period at once (the server's quantum held at
// 4096 frames, 85 ms, as for a Bluetooth headset): the owner refills each
// block as the engine's player does, two blocks ahead of the cursor, each
// with a level of its own, and the speaker's monitor hears the levels in
// order. Before, the cursor moved by what the device took, 85 ms at once,
// more than the ring: the device read blocks the owner had not refilled yet
// and played sound of a lap before, 27 to 38 times in 6 s.
TEST_F(OverSoundServer, ADeviceWithALongPeriodPlaysNoBlockTwice) {
  server->Tool("pw-metadata", {"-n", "settings", "0", "clock.force-quantum", "4096"});
  struct Restore {
    SoundServer* s;
    ~Restore() { s->Tool("pw-metadata", {"-n", "settings", "0", "clock.force-quantum", "0"}); }
  } restore{server};
  // The speaker's monitor, recorded through a capture buffer.
  Named monitor{"Monitor of speaker", {}, false};
  DirectSoundCaptureEnumerate(FindNamed, &monitor);
  ASSERT_TRUE(monitor.found) << "no capture device \"Monitor of speaker\"";
  IDirectSoundCapture* cap = nullptr;
  ASSERT_EQ(DirectSoundCaptureCreate(&monitor.guid, &cap, nullptr), DS_OK);
  WAVEFORMATEX f = Pcm(16000);
  DSCBUFFERDESC cdesc{};
  cdesc.dwSize = sizeof(cdesc);
  cdesc.dwBufferBytes = 16 * kFrame;
  cdesc.lpwfxFormat = &f;
  IDirectSoundCaptureBuffer* heard = nullptr;
  ASSERT_EQ(cap->CreateCaptureBuffer(&cdesc, &heard, nullptr), DS_OK);
  HANDLE got = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  std::vector<DSBPOSITIONNOTIFY> cpos;
  for (DWORD i = 0; i < 16; i++) cpos.push_back({kFrame * (i + 1) - 1, got});
  ASSERT_TRUE(SetNotes(heard, cpos));
  // The player, its buffer as the engine's.
  IDirectSound* ds = nullptr;
  ASSERT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DS_OK);
  ASSERT_EQ(ds->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DS_OK);
  DSBUFFERDESC desc{};
  desc.dwSize = sizeof(desc);
  desc.dwFlags = DSBCAPS_CTRLPOSITIONNOTIFY | DSBCAPS_GLOBALFOCUS | DSBCAPS_GETCURRENTPOSITION2;
  desc.dwBufferBytes = 4 * kFrame;
  desc.lpwfxFormat = &f;
  IDirectSoundBuffer* buf = nullptr;
  ASSERT_EQ(ds->CreateSoundBuffer(&desc, &buf, nullptr), DS_OK);
  HANDLE ev[4];
  std::vector<DSBPOSITIONNOTIFY> pos;
  for (DWORD i = 0; i < 4; i++) {
    ev[i] = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    pos.push_back({i * kFrame + 1, ev[i]});
  }
  ASSERT_TRUE(SetNotes(buf, pos));
  std::atomic<bool> run{true};
  // Level of the k-th block refilled (k from 1): a staircase, one step a block.
  auto level = [](int k) { return short(1000 + 60 * std::min(k, 330)); };
  std::vector<short> rec;
  ASSERT_EQ(heard->Start(DSCBSTART_LOOPING), DS_OK);
  ASSERT_EQ(buf->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  std::thread player([&] {
    // Ahead of the machine's other work where the test may, as a sound
    // program's player is: its own lateness on a busy machine is not the
    // cursor's (elsewhere it runs as it is).
    sched_param prio{};
    prio.sched_priority = 10;
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &prio);
    int k = 0;
    while (run) {
      const DWORD w = WaitForMultipleObjects(4, ev, FALSE, 100);
      if (w >= WAIT_OBJECT_0 + 4) continue;
      void *p1 = nullptr, *p2 = nullptr;
      DWORD n1 = 0, n2 = 0;
      if (buf->Lock((w - WAIT_OBJECT_0 + 2) % 4 * kFrame, kFrame, &p1, &n1, &p2, &n2, 0) != DS_OK) continue;
      ++k;
      for (DWORD i = 0; i < n1 / 2; i++) static_cast<short*>(p1)[i] = level(k);
      buf->Unlock(p1, n1, p2, n2);
    }
  });
  const double start = NowMs();
  DWORD readAt = 0;
  while (NowMs() - start < kPlayMs) {
    if (WaitForSingleObject(got, 200) != WAIT_OBJECT_0) continue;
    DWORD c = 0, r = 0;
    heard->GetCurrentPosition(&c, &r);
    const DWORD avail = (r + 16 * kFrame - readAt) % (16 * kFrame);
    void *p1 = nullptr, *p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    if (!avail || heard->Lock(readAt, avail, &p1, &n1, &p2, &n2, 0) != DS_OK) continue;
    rec.insert(rec.end(), static_cast<short*>(p1), static_cast<short*>(p1) + n1 / 2);
    if (p2) rec.insert(rec.end(), static_cast<short*>(p2), static_cast<short*>(p2) + n2 / 2);
    heard->Unlock(p1, n1, p2, n2);
    readAt = r;
  }
  run = false;
  player.join();
  buf->Stop();
  heard->Stop();
  // The staircase as heard: sound of a lap before is a level several steps
  // below the one before it. (Two notifications set at once are taken
  // lowest first, as the engine's player takes them: two blocks may then
  // play one step out of order.)
  // Each sample's level: the median of 9 around it.
  auto at9 = [&](size_t i) {
    short w[9];
    for (int k = 0; k < 9; k++) w[k] = rec[i + k - 4];
    std::nth_element(w, w + 4, w + 9);
    return int(w[4]);
  };
  int again = 0;
  size_t sounding = 0;
  std::vector<double> at;
  for (size_t i = 40; i + 170 < rec.size(); i++) {
    if (rec[i] < 500) continue;
    sounding++;
    // From 200 ms into the sound (the device's first periods are its
    // start), a level held 2 ms more than two steps below the level 2 ms
    // before: not a fall into silence.
    if (sounding < 200 * 16) continue;
    const int before = at9(i - 32), now = at9(i);
    if (before > 1000 && now > 1000 && now < before - 200 && std::abs(at9(i + 32) - now) < 50) {
      again++;
      at.push_back(i / 16.0);
      i += 320;  // one block
    }
  }
  EXPECT_GT(sounding, rec.size() / 2) << "the speaker's monitor heard too little of the player";
  std::string where;
  for (double ms : at) where += " " + std::to_string(int(ms));
  // On a busy machine the device is late now and then and catches up at
  // once: five in 6 s are let pass.
  EXPECT_LE(again, 5) << "blocks heard again at (ms into the recording):" << where;
  buf->Release();
  ds->Release();
  heard->Release();
  cap->Release();
  for (HANDLE h : ev) CloseHandle(h);
  CloseHandle(got);
}

// A playback buffer of 2 s on the default speaker beside a capture buffer of
// 2 s on the speaker's monitor, both looked at from the test's thread at each
// frame the monitor gives: the play cursor's whole way since Play (its laps
// counted), and each sample the monitor heard (all the capture's cursor
// passed) with the time of the look that found it.
class PlayAndHear {
 public:
  static constexpr DWORD kRing = 2 * 16000 * 2;
  PlayAndHear() {
    Named monitor{"Monitor of speaker", {}, false};
    DirectSoundCaptureEnumerate(FindNamed, &monitor);
    if (!monitor.found) {
      why = "no capture device \"Monitor of speaker\"";
      return;
    }
    WAVEFORMATEX f = Pcm(16000);
    DSCBUFFERDESC cdesc{};
    cdesc.dwSize = sizeof(cdesc);
    cdesc.dwBufferBytes = kRing;
    cdesc.lpwfxFormat = &f;
    got = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    std::vector<DSBPOSITIONNOTIFY> cpos;
    for (DWORD i = 0; i < kRing / kFrame; i++) cpos.push_back({kFrame * (i + 1) - 1, got});
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof(desc);
    desc.dwFlags = DSBCAPS_GLOBALFOCUS | DSBCAPS_GETCURRENTPOSITION2;
    desc.dwBufferBytes = kRing;
    desc.lpwfxFormat = &f;
    if (DirectSoundCaptureCreate(&monitor.guid, &cap, nullptr) != DS_OK ||
        cap->CreateCaptureBuffer(&cdesc, &heard, nullptr) != DS_OK || !SetNotes(heard, cpos) ||
        DirectSoundCreate(nullptr, &ds, nullptr) != DS_OK ||
        ds->SetCooperativeLevel(nullptr, DSSCL_PRIORITY) != DS_OK ||
        ds->CreateSoundBuffer(&desc, &play, nullptr) != DS_OK || heard->Start(DSCBSTART_LOOPING) != DS_OK) {
      why = "the buffers did not start";
      return;
    }
    heardFrom = start = NowMs();
    if (play->Play(0, 0, DSBPLAY_LOOPING) != DS_OK) why = "Play failed";
  }
  ~PlayAndHear() {
    if (play) play->Stop(), play->Release();
    if (heard) heard->Stop(), heard->Release();
    if (ds) ds->Release();
    if (cap) cap->Release();
    if (got) CloseHandle(got);
  }
  // Looks until pred holds or ms pass (and the slack); false then.
  template <class Pred>
  bool LookUntil(Pred&& pred, double ms) {
    const double until = NowMs() + ms + kSlackMs;
    while (!pred()) {
      if (NowMs() > until) return false;
      Look();
    }
    return true;
  }
  double PlayedMs() const { return played / kBytesPerMs; }
  // The quickest of three bursts (a busy machine may hold one up), -1 when
  // none came.
  double QuickestOfThree() {
    double quickest = -1;
    for (int i = 0; i < 3; i++) {
      const double d = Burst();
      if (d >= 0 && (quickest < 0 || d < quickest)) quickest = d;
    }
    return quickest;
  }
  double SincePlayMs() const { return NowMs() - start; }
  // How far the capture's cursor stands behind the clock (as of the last look).
  double HeardBehindMs() const { return (rec.empty() ? 0 : recAt.back() - heardFrom) - rec.size() / 16.0; }
  // Writes 100 ms of a tone 200 ms ahead of the play cursor, looks until the
  // monitor has heard it all and clears it again; returns how long after it
  // was due by the clock the monitor had its onset, -1 when it did not come.
  double Burst() {
    DWORD at = 0;
    const double due = NowMs() + 200;  // the cursor reaches it no sooner
    play->GetCurrentPosition(&at, nullptr);
    const size_t from = rec.size();
    at = (at + 200 * DWORD(kBytesPerMs)) % kRing;
    Fill(at, true);
    size_t onset = 0;
    const bool heard = LookUntil(
        [&] {
          for (; from + onset < rec.size(); onset++)
            if (std::abs(rec[from + onset]) >= 2000) return true;
          return false;
        },
        300);
    // Its end too (and 50 ms), so that the next burst is told from it.
    LookUntil([&] { return !heard || rec.size() >= from + onset + 150 * 16; }, 150);
    Fill(at, false);
    return heard ? recAt[from + onset] - due : -1;
  }
  std::string why;

 private:
  void Look() {
    WaitForSingleObject(got, 20);
    DWORD p = 0, c = 0, r = 0;
    play->GetCurrentPosition(&p, nullptr);
    played += (p + kRing - playAt) % kRing;
    playAt = p;
    heard->GetCurrentPosition(&c, &r);
    const DWORD avail = (r + kRing - readAt) % kRing;
    void *p1 = nullptr, *p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    if (!avail || heard->Lock(readAt, avail, &p1, &n1, &p2, &n2, 0) != DS_OK) return;
    const double now = NowMs();
    rec.insert(rec.end(), static_cast<short*>(p1), static_cast<short*>(p1) + n1 / 2);
    if (p2) rec.insert(rec.end(), static_cast<short*>(p2), static_cast<short*>(p2) + n2 / 2);
    recAt.resize(rec.size(), now);
    heard->Unlock(p1, n1, p2, n2);
    readAt = r;
  }
  void Fill(DWORD at, bool tone) {
    void *p1 = nullptr, *p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    if (play->Lock(at, 100 * DWORD(kBytesPerMs), &p1, &n1, &p2, &n2, 0) != DS_OK) return;
    for (DWORD i = 0; i < (n1 + n2) / 2; i++) {
      short* s = i < n1 / 2 ? static_cast<short*>(p1) + i : static_cast<short*>(p2) + (i - n1 / 2);
      *s = tone ? short(8000 * std::sin(2 * M_PI * 1000.0 * i / 16000)) : 0;
    }
    play->Unlock(p1, n1, p2, n2);
  }
  IDirectSound* ds = nullptr;
  IDirectSoundBuffer* play = nullptr;
  IDirectSoundCapture* cap = nullptr;
  IDirectSoundCaptureBuffer* heard = nullptr;
  HANDLE got = nullptr;
  double start = 0, played = 0, heardFrom = 0;
  DWORD playAt = 0, readAt = 0;
  std::vector<short> rec;
  std::vector<double> recAt;
};

// The server held up for 800 ms, as a machine too busy to run it holds it:
// a sound card's cursors run on through its sound server's hold, the sound
// passed meanwhile lost. So a second later the play cursor still keeps to
// the clock, sound written after the hold is heard as soon after it is due
// as sound written before it, and the capture's cursor keeps to the clock
// too. Before, the play cursor waited for the device: it stood the whole
// hold behind the clock from then on, and on a busy machine every late
// period of the server's added to that for good; and the capture's cursor
// stood behind by what the server did not catch up of the hold (about half
// of it), every frame the owner read after it late by as much.
TEST_F(OverSoundServer, AServerHeldUpLeavesNoLastingDelay) {
  PlayAndHear s;
  ASSERT_EQ(s.why, "");
  ASSERT_TRUE(s.LookUntil([&] { return s.PlayedMs() >= 500; }, 500)) << "the play cursor did not move";
  const double before = s.QuickestOfThree();
  ASSERT_GE(before, 0) << "the monitor did not hear the sound written before the hold";
  {
    struct Held {
      SoundServer* s;
      ~Held() { s->Resume(); }
    } held{server};
    server->Hold();
    const double from = s.PlayedMs();
    s.LookUntil([&] { return s.PlayedMs() >= from + 800; }, 800);
  }
  const double resumed = s.PlayedMs();
  ASSERT_TRUE(s.LookUntil([&] { return s.PlayedMs() >= resumed + 1000; }, 1000)) << "the play cursor stopped";
  EXPECT_LT(s.SincePlayMs() - s.PlayedMs(), 200) << "the play cursor stands behind the clock (ms)";
  EXPECT_LT(s.HeardBehindMs(), 200) << "the capture's cursor stands behind the clock (ms)";
  const double after = s.QuickestOfThree();
  ASSERT_GE(after, 0) << "the monitor did not hear the sound written after the hold";
  EXPECT_LT(after, before + 200) << "heard " << before << " ms after it was due before the hold, " << after
                                 << " ms after it";
}

}  // namespace

// The sound stand-in over a desktop sound server, as a user's real devices
// are reached: PipeWire with its PulseAudio protocol, started by the test
// with null devices on their own clocks (SoundServer.h), SDL2's pulseaudio
// driver. After Play the play cursor goes round the ring at once and keeps
// going; a capture's cursor moves with the clock, a frame at a time, not in
// bursts; waveIn hands back its first block at once.
//
// Real time is measured here, on a machine that may be busy: every bound is
// the device's own time plus a second of slack, far below what a server
// that holds the sound back (PulseAudio's null sink stands still for up to
// 2 s after a stream starts, its null source hands over 260 to 600 ms at
// once) needs.
#include <gtest/gtest.h>

#include <algorithm>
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

// One server for the whole program: SDL2 takes its driver and server once.
class OverSoundServer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server = new SoundServer();
    if (server->ok()) server->UseFromHere();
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

}  // namespace

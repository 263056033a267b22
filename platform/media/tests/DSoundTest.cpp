// DirectSound buffers: settling of a virtual ring under the manual clock,
// and the SDL2 path with SDL's dummy driver.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "dsound.h"
#include "platform_test.h"

namespace {

WAVEFORMATEX Pcm16k() {
  WAVEFORMATEX f{};
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = 1;
  f.nSamplesPerSec = 16000;
  f.wBitsPerSample = 16;
  f.nBlockAlign = 2;
  f.nAvgBytesPerSec = 32000;
  return f;
}

constexpr DWORD kFrame = 640;  // 20 ms at 16 kHz

// Sets the notification positions of a capture or playback buffer.
template <class Buffer>
bool SetNotes(Buffer* buf, const std::vector<DSBPOSITIONNOTIFY>& pos) {
  IDirectSoundNotify* notify = nullptr;
  if (buf->QueryInterface(IID_IDirectSoundNotify, reinterpret_cast<void**>(&notify)) != S_OK) return false;
  HRESULT hr = notify->SetNotificationPositions(DWORD(pos.size()), pos.data());
  notify->Release();
  return hr == DS_OK;
}

// A notification keeps the virtual devices unsettled until the owner has
// answered it (Lock ... Unlock), so that a test moving the clock never runs
// ahead of the thread that reads the buffer.
TEST(VirtualDSound, NotificationIsOwedAnAnswerBeforeTheDevicesSettle) {
  PlatformTest_UseManualClock();
  PlatformTest_MediaUseVirtualDevices(1, 1);
  PlatformTest_MediaCaptureTone(0, 500.0, 8000.0);
  EXPECT_TRUE(DirectSoundPreferred());
  IDirectSoundCapture* cap = nullptr;
  ASSERT_EQ(DirectSoundCaptureCreate(nullptr, &cap, nullptr), DS_OK);
  WAVEFORMATEX f = Pcm16k();
  DSCBUFFERDESC desc{};
  desc.dwSize = sizeof(desc);
  desc.dwBufferBytes = 4 * kFrame;
  desc.lpwfxFormat = &f;
  IDirectSoundCaptureBuffer* buf = nullptr;
  ASSERT_EQ(cap->CreateCaptureBuffer(&desc, &buf, nullptr), DS_OK);
  HANDLE ev = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  std::vector<DSBPOSITIONNOTIFY> pos;
  for (DWORD i = 0; i < 4; i++) pos.push_back({kFrame * (i + 1) - 1, ev});
  ASSERT_TRUE(SetNotes(buf, pos));
  ASSERT_EQ(buf->Start(DSCBSTART_LOOPING), DS_OK);
  ASSERT_TRUE(PlatformTest_MediaSettle(5000));

  PlatformTest_AdvanceClock(20);
  ASSERT_EQ(WaitForSingleObject(ev, INFINITE), WAIT_OBJECT_0);
  EXPECT_FALSE(PlatformTest_MediaSettle(100));  // owed an answer
  DWORD capPos = 0, readPos = 0;
  ASSERT_EQ(buf->GetCurrentPosition(&capPos, &readPos), DS_OK);
  EXPECT_EQ(readPos, kFrame);
  void *p1 = nullptr, *p2 = nullptr;
  DWORD n1 = 0, n2 = 0;
  ASSERT_EQ(buf->Lock(0, kFrame, &p1, &n1, &p2, &n2, 0), DS_OK);
  EXPECT_EQ(n1, kFrame);
  EXPECT_NE(static_cast<short*>(p1)[100], 0);   // the tone
  EXPECT_FALSE(PlatformTest_MediaSettle(100));  // still reading
  buf->Unlock(p1, n1, p2, n2);
  EXPECT_TRUE(PlatformTest_MediaSettle(5000));

  // A stopped buffer owes nothing.
  PlatformTest_AdvanceClock(20);
  ASSERT_EQ(WaitForSingleObject(ev, INFINITE), WAIT_OBJECT_0);
  buf->Stop();
  EXPECT_TRUE(PlatformTest_MediaSettle(5000));
  buf->Release();
  cap->Release();
  CloseHandle(ev);
  PlatformTest_UseRealClock();
}

// Waits in real time, up to 10 s, for an event a thread of the virtual
// devices sets: under the manual clock a timed kernel wait would never end.
bool EventSetWithin10s(HANDLE ev) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (WaitForSingleObject(ev, 0) != WAIT_OBJECT_0) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::yield();
  }
  return true;
}

// The clock moved the moment a new ring's thread marked itself idle, before
// its first wait (a thread the settle does not know yet): that wait must
// still end at the time it was due, not a span after the moved clock (the
// device then fell silent for good: no notification came). Many fresh
// buffers, for the moment is short.
TEST(VirtualDSound, AClockMovedAsTheRingBeginsToWaitStillWakesIt) {
  PlatformTest_UseManualClock();
  PlatformTest_MediaUseVirtualDevices(1, 1);
  PlatformTest_MediaCaptureTone(0, 500.0, 8000.0);
  IDirectSoundCapture* cap = nullptr;
  ASSERT_EQ(DirectSoundCaptureCreate(nullptr, &cap, nullptr), DS_OK);
  WAVEFORMATEX f = Pcm16k();
  DSCBUFFERDESC desc{};
  desc.dwSize = sizeof(desc);
  desc.dwBufferBytes = 4 * kFrame;
  desc.lpwfxFormat = &f;
  HANDLE ev = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  std::vector<DSBPOSITIONNOTIFY> pos;
  for (DWORD i = 0; i < 4; i++) pos.push_back({kFrame * (i + 1) - 1, ev});
  for (int i = 0; i < 300; i++) {
    IDirectSoundCaptureBuffer* buf = nullptr;
    ASSERT_EQ(cap->CreateCaptureBuffer(&desc, &buf, nullptr), DS_OK);
    ASSERT_TRUE(SetNotes(buf, pos));
    ASSERT_EQ(buf->Start(DSCBSTART_LOOPING), DS_OK);
    ASSERT_TRUE(PlatformTest_MediaSettle(10000)) << "buffer " << i;
    PlatformTest_AdvanceClock(20);
    ASSERT_TRUE(EventSetWithin10s(ev)) << "no notification from buffer " << i;
    buf->Stop();
    buf->Release();
  }
  cap->Release();
  CloseHandle(ev);
  PlatformTest_UseRealClock();
}

// The SDL2 path: the play cursor moves in real time by what the device
// takes, the notifications come in the ring's order, and the write cursor
// stands 10 ms ahead of the play cursor.
TEST(SdlDSound, DummyDriverMovesThePlayCursorAndNotifies) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  PlatformTest_UseRealClock();
  PlatformTest_MediaUseRealDevices();
  IDirectSound* ds = nullptr;
  if (DirectSoundCreate(nullptr, &ds, nullptr) != DS_OK) GTEST_SKIP() << "no SDL playback device";
  ASSERT_EQ(ds->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DS_OK);
  WAVEFORMATEX f = Pcm16k();
  DSBUFFERDESC desc{};
  desc.dwSize = sizeof(desc);
  desc.dwFlags = DSBCAPS_CTRLPOSITIONNOTIFY | DSBCAPS_GLOBALFOCUS | DSBCAPS_GETCURRENTPOSITION2;
  desc.dwBufferBytes = 4 * kFrame;
  desc.lpwfxFormat = &f;
  IDirectSoundBuffer* buf = nullptr;
  HRESULT hr = ds->CreateSoundBuffer(&desc, &buf, nullptr);
  if (hr == DSERR_NODRIVER) {
    ds->Release();
    GTEST_SKIP() << "SDL audio cannot start here";
  }
  ASSERT_EQ(hr, DS_OK);
  HANDLE ev[4];
  std::vector<DSBPOSITIONNOTIFY> pos;
  for (DWORD i = 0; i < 4; i++) {
    ev[i] = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    pos.push_back({i * kFrame + 1, ev[i]});
  }
  ASSERT_TRUE(SetNotes(buf, pos));
  ASSERT_EQ(buf->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  // Two laps of notifications in the ring's order (an event set while the
  // test is late stays set until taken).
  for (int n = 0; n < 8; n++) ASSERT_EQ(WaitForSingleObject(ev[n % 4], 5000), WAIT_OBJECT_0) << "notification " << n;
  DWORD play = 0, write = 0;
  ASSERT_EQ(buf->GetCurrentPosition(&play, &write), DS_OK);
  EXPECT_LT(play, 4 * kFrame);
  EXPECT_EQ(write, (play + kFrame / 2) % (4 * kFrame));
  EXPECT_EQ(buf->Stop(), DS_OK);
  buf->Release();
  ds->Release();
  for (HANDLE h : ev) CloseHandle(h);
}

// Capture through SDL fills the ring and moves the capture cursor.
TEST(SdlDSound, DummyDriverCaptures) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  PlatformTest_UseRealClock();
  PlatformTest_MediaUseRealDevices();
  IDirectSoundCapture* cap = nullptr;
  if (DirectSoundCaptureCreate(nullptr, &cap, nullptr) != DS_OK) GTEST_SKIP() << "no SDL capture device";
  WAVEFORMATEX f = Pcm16k();
  DSCBUFFERDESC desc{};
  desc.dwSize = sizeof(desc);
  desc.dwBufferBytes = 16 * kFrame;
  desc.lpwfxFormat = &f;
  IDirectSoundCaptureBuffer* buf = nullptr;
  if (cap->CreateCaptureBuffer(&desc, &buf, nullptr) != DS_OK) {
    cap->Release();
    GTEST_SKIP() << "no SDL capture with this driver";
  }
  HANDLE ev = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  std::vector<DSBPOSITIONNOTIFY> pos;
  for (DWORD i = 0; i < 16; i++) pos.push_back({kFrame * (i + 1) - 1, ev});
  ASSERT_TRUE(SetNotes(buf, pos));
  ASSERT_EQ(buf->Start(DSCBSTART_LOOPING), DS_OK);
  ASSERT_EQ(WaitForSingleObject(ev, 5000), WAIT_OBJECT_0);
  DWORD capPos = 0, readPos = 0;
  ASSERT_EQ(buf->GetCurrentPosition(&capPos, &readPos), DS_OK);
  EXPECT_GE(readPos, kFrame);
  EXPECT_EQ(buf->Stop(), DS_OK);
  buf->Release();
  cap->Release();
  CloseHandle(ev);
}

}  // namespace

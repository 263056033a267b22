// waveIn/waveOut over the virtual devices on the manual clock, and the SDL2
// path with SDL's dummy driver.
#include <gtest/gtest.h>

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "mmsystem.h"
#include "platform_test.h"
#include "TestData.h"

namespace {

WAVEFORMATEX Pcm(DWORD rate, WORD channels = 1) {
  WAVEFORMATEX f{};
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = channels;
  f.nSamplesPerSec = rate;
  f.wBitsPerSample = 16;
  f.nBlockAlign = WORD(2 * channels);
  f.nAvgBytesPerSec = rate * f.nBlockAlign;
  return f;
}

// Records every block a device hands back and queues it again.
struct Blocks {
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::vector<short>> data;
  std::vector<ULONGLONG> at;
  bool requeue = true;
  bool capture = true;
  HANDLE dev = nullptr;

  static void CALLBACK Proc(HANDLE h, UINT msg, DWORD_PTR inst, DWORD_PTR p1, DWORD_PTR) {
    auto* self = reinterpret_cast<Blocks*>(inst);
    if (msg != WIM_DATA && msg != WOM_DONE) return;
    auto* hdr = reinterpret_cast<WAVEHDR*>(p1);
    bool requeue;
    {
      std::lock_guard<std::mutex> g(self->m);
      requeue = self->requeue;
      const short* s = reinterpret_cast<const short*>(hdr->lpData);
      DWORD bytes = msg == WIM_DATA ? hdr->dwBytesRecorded : hdr->dwBufferLength;
      self->data.emplace_back(s, s + bytes / 2);
      self->at.push_back(PlatformTest_ClockNow());
    }
    self->cv.notify_all();
    if (!requeue) return;
    if (msg == WIM_DATA)
      waveInAddBuffer(reinterpret_cast<HWAVEIN>(h), hdr, sizeof(WAVEHDR));
    else
      waveOutWrite(reinterpret_cast<HWAVEOUT>(h), hdr, sizeof(WAVEHDR));
  }
  size_t Count() {
    std::lock_guard<std::mutex> g(m);
    return data.size();
  }
  bool WaitFor(size_t n) {  // real-time deadline, for the SDL path
    std::unique_lock<std::mutex> lk(m);
    return cv.wait_for(lk, std::chrono::seconds(5), [&] { return data.size() >= n; });
  }
};

struct Headers {
  std::vector<std::vector<char>> mem;
  std::vector<WAVEHDR> hdr;
  Headers(int n, DWORD bytes) : mem(size_t(n), std::vector<char>(bytes)), hdr(size_t(n)) {
    for (int i = 0; i < n; i++) {
      hdr[i] = WAVEHDR{};
      hdr[i].lpData = mem[i].data();
      hdr[i].dwBufferLength = bytes;
    }
  }
};

class VirtualWave : public ::testing::Test {
 protected:
  void SetUp() override {
    PlatformTest_UseManualClock();
    PlatformTest_MediaUseVirtualDevices(2, 2);
  }
  void TearDown() override { PlatformTest_UseRealClock(); }
};

TEST_F(VirtualWave, ListsNamesAndRefusesBadDevicesAndFormats) {
  EXPECT_EQ(waveInGetNumDevs(), 2u);
  EXPECT_EQ(waveOutGetNumDevs(), 2u);
  WAVEINCAPSA ic;
  ASSERT_EQ(waveInGetDevCaps(1, &ic, sizeof(ic)), MMSYSERR_NOERROR);
  EXPECT_STREQ(ic.szPname, "Virtual Microphone 2");
  WAVEOUTCAPSA oc;
  EXPECT_EQ(waveOutGetDevCaps(2, &oc, sizeof(oc)), MMSYSERR_BADDEVICEID);
  HWAVEIN h = nullptr;
  WAVEFORMATEX f = Pcm(48000);
  EXPECT_EQ(waveInOpen(&h, 2, &f, 0, 0, CALLBACK_NULL), MMSYSERR_BADDEVICEID);
  WAVEFORMATEX bad = f;
  bad.wBitsPerSample = 8;
  EXPECT_EQ(waveInOpen(&h, 0, &bad, 0, 0, CALLBACK_NULL), WAVERR_BADFORMAT);
}

// A 48 kHz tone captured in 20 ms blocks: one block per 20 ms of platform
// time, continuous across blocks, scaled by the mixer line's volume.
TEST_F(VirtualWave, CaptureDeliversOneBlockPer20msOfPlatformTime) {
  PlatformTest_MediaCaptureTone(0, 1000.0, 10000.0);
  PlatformTest_MediaSetLineVolume(true, 0, 65535 / 2);
  Blocks b;
  HWAVEIN h = nullptr;
  WAVEFORMATEX f = Pcm(48000);
  ASSERT_EQ(waveInOpen(&h, 0, &f, DWORD_PTR(&Blocks::Proc), DWORD_PTR(&b), CALLBACK_FUNCTION), MMSYSERR_NOERROR);
  Headers hs(5, 1920);
  for (auto& hd : hs.hdr) {
    ASSERT_EQ(waveInPrepareHeader(h, &hd, sizeof(hd)), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInAddBuffer(h, &hd, sizeof(hd)), MMSYSERR_NOERROR);
  }
  ULONGLONG t0 = PlatformTest_ClockNow();
  ASSERT_EQ(waveInStart(h), MMSYSERR_NOERROR);
  ASSERT_TRUE(PlatformTest_MediaAdvance(19, 19));
  EXPECT_EQ(b.Count(), 0u);
  ASSERT_TRUE(PlatformTest_MediaAdvance(1, 1));
  EXPECT_EQ(b.Count(), 1u);
  ASSERT_TRUE(PlatformTest_MediaAdvance(200, 20));
  ASSERT_EQ(b.Count(), 11u);
  std::vector<short> all;
  for (size_t i = 0; i < b.data.size(); i++) {
    EXPECT_EQ(b.data[i].size(), 960u);
    EXPECT_EQ(b.at[i], t0 + 20 * (i + 1));
    all.insert(all.end(), b.data[i].begin(), b.data[i].end());
  }
  double maxErr = 0;
  for (size_t i = 0; i < all.size(); i++) {
    double want = 0.5 * 10000.0 * std::sin(2 * M_PI * 1000.0 * double(i) / 48000.0);
    maxErr = std::max(maxErr, std::fabs(all[i] - want));
  }
  EXPECT_LT(maxErr, 2.0);
  {
    std::lock_guard<std::mutex> g(b.m);
    b.requeue = false;
  }
  ASSERT_EQ(waveInReset(h), MMSYSERR_NOERROR);
  for (auto& hd : hs.hdr) EXPECT_EQ(waveInUnprepareHeader(h, &hd, sizeof(hd)), MMSYSERR_NOERROR);
  EXPECT_EQ(waveInClose(h), MMSYSERR_NOERROR);
}

// A header still queued cannot be unprepared, and the device cannot be closed.
// A reset waits for a block callback in flight: when it returns, no callback
// still reads or writes a header, so the headers may be unprepared and freed.
struct HeldCallback {
  std::mutex m;
  std::condition_variable cv;
  bool entered = false, release = false;
  std::atomic<int> order{0};
  int callbackEnd = 0;

  static void CALLBACK Proc(HANDLE, UINT msg, DWORD_PTR inst, DWORD_PTR, DWORD_PTR) {
    auto* self = reinterpret_cast<HeldCallback*>(inst);
    if (msg != WOM_DONE) return;
    std::unique_lock<std::mutex> lk(self->m);
    if (self->entered) return;  // only the first block is held
    self->entered = true;
    self->cv.notify_all();
    self->cv.wait(lk, [&] { return self->release; });
    self->callbackEnd = ++self->order;
  }
};

TEST_F(VirtualWave, ResetWaitsForACallbackInFlight) {
  HeldCallback cb;
  HWAVEOUT h = nullptr;
  WAVEFORMATEX f = Pcm(16000);
  ASSERT_EQ(waveOutOpen(&h, 0, &f, DWORD_PTR(&HeldCallback::Proc), DWORD_PTR(&cb), CALLBACK_FUNCTION),
            MMSYSERR_NOERROR);
  Headers hs(2, 640);
  for (auto& hd : hs.hdr) {
    waveOutPrepareHeader(h, &hd, sizeof(hd));
    waveOutWrite(h, &hd, sizeof(hd));
  }
  PlatformTest_AdvanceClock(20);  // the first block is due: its callback starts and is held
  {
    std::unique_lock<std::mutex> lk(cb.m);
    ASSERT_TRUE(cb.cv.wait_for(lk, std::chrono::seconds(5), [&] { return cb.entered; }));
  }
  std::atomic<int> resetEnd{0};
  std::atomic<bool> resetting{false};
  std::thread resetter([&] {
    resetting = true;
    waveOutReset(h);
    resetEnd = ++cb.order;
  });
  while (!resetting) std::this_thread::yield();
  {
    std::lock_guard<std::mutex> g(cb.m);
    cb.release = true;
  }
  cb.cv.notify_all();
  resetter.join();
  EXPECT_LT(cb.callbackEnd, resetEnd.load());  // the callback ended before the reset returned
  for (auto& hd : hs.hdr) {
    EXPECT_FALSE(hd.dwFlags & WHDR_INQUEUE);
    EXPECT_EQ(waveOutUnprepareHeader(h, &hd, sizeof(hd)), MMSYSERR_NOERROR);
  }
  EXPECT_EQ(waveOutClose(h), MMSYSERR_NOERROR);
}

TEST_F(VirtualWave, QueuedHeadersBlockUnprepareAndClose) {
  HWAVEOUT h = nullptr;
  WAVEFORMATEX f = Pcm(16000);
  ASSERT_EQ(waveOutOpen(&h, 0, &f, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  Headers hs(1, 640);
  EXPECT_EQ(waveOutWrite(h, &hs.hdr[0], sizeof(WAVEHDR)), WAVERR_UNPREPARED);
  ASSERT_EQ(waveOutPrepareHeader(h, &hs.hdr[0], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutWrite(h, &hs.hdr[0], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutUnprepareHeader(h, &hs.hdr[0], sizeof(WAVEHDR)), WAVERR_STILLPLAYING);
  EXPECT_EQ(waveOutClose(h), WAVERR_STILLPLAYING);
  ASSERT_EQ(waveOutReset(h), MMSYSERR_NOERROR);
  EXPECT_TRUE(hs.hdr[0].dwFlags & WHDR_DONE);
  EXPECT_EQ(waveOutUnprepareHeader(h, &hs.hdr[0], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutClose(h), MMSYSERR_NOERROR);
}

// What the speaker plays is recorded and fed back into the microphone with
// the loop's delay and gain.
TEST_F(VirtualWave, PlaybackIsRecordedAndLoopedBackWithDelayAndGain) {
  PlatformTest_MediaSetLoopback(1, 0, 40, -6.0);
  Blocks out, in;
  HWAVEOUT ho = nullptr;
  HWAVEIN hi = nullptr;
  WAVEFORMATEX f = Pcm(48000);
  ASSERT_EQ(waveOutOpen(&ho, 1, &f, DWORD_PTR(&Blocks::Proc), DWORD_PTR(&out), CALLBACK_FUNCTION), MMSYSERR_NOERROR);
  ASSERT_EQ(waveInOpen(&hi, 0, &f, DWORD_PTR(&Blocks::Proc), DWORD_PTR(&in), CALLBACK_FUNCTION), MMSYSERR_NOERROR);
  Headers po(5, 1920), pi(5, 1920);
  int n = 0;
  for (auto& hd : po.hdr) {
    short* s = reinterpret_cast<short*>(hd.lpData);
    for (int i = 0; i < 960; i++, n++) s[i] = short(n % 1000 * 20 - 10000);  // a ramp
    waveOutPrepareHeader(ho, &hd, sizeof(hd));
  }
  for (auto& hd : pi.hdr) {
    waveInPrepareHeader(hi, &hd, sizeof(hd));
    waveInAddBuffer(hi, &hd, sizeof(hd));
  }
  out.requeue = false;
  ULONGLONG t0 = PlatformTest_ClockNow();
  waveInStart(hi);
  for (auto& hd : po.hdr) waveOutWrite(ho, &hd, sizeof(hd));
  ASSERT_TRUE(PlatformTest_MediaAdvance(140, 20));
  ULONGLONG first = 0;
  std::vector<short> played = PlatformTest_MediaPlayed(1, false, &first);
  ASSERT_EQ(played.size(), 4800u);
  EXPECT_EQ(first, t0);
  EXPECT_EQ(played[1000], short(1000 % 1000 * 20 - 10000));
  std::vector<short> heard;
  for (auto& blk : in.data) heard.insert(heard.end(), blk.begin(), blk.end());
  ASSERT_GE(heard.size(), 6720u);
  double g = std::pow(10.0, -6.0 / 20.0);
  for (int i = 0; i < 1920; i++) EXPECT_EQ(heard[i], 0) << i;  // 40 ms of nothing yet
  for (int i = 0; i < 4800; i += 37) EXPECT_NEAR(heard[1920 + i], played[i] * g, 1.0) << i;
  in.requeue = false;
  waveInReset(hi);
  waveOutReset(ho);
  for (auto& hd : pi.hdr) waveInUnprepareHeader(hi, &hd, sizeof(hd));
  for (auto& hd : po.hdr) waveOutUnprepareHeader(ho, &hd, sizeof(hd));
  EXPECT_EQ(waveInClose(hi), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutClose(ho), MMSYSERR_NOERROR);
}

TEST_F(VirtualWave, CaptureFromRawFileAtItsRate) {
  std::string path = testdata::Path("signals/speech.pcm");
  ASSERT_TRUE(PlatformTest_MediaCaptureFile(0, path.c_str(), 16000, false));
  EXPECT_FALSE(PlatformTest_MediaCaptureFile(0, "/nonexistent/file.wav", 16000, false));
  Blocks b;
  HWAVEIN h = nullptr;
  WAVEFORMATEX f = Pcm(16000);
  ASSERT_EQ(waveInOpen(&h, 0, &f, DWORD_PTR(&Blocks::Proc), DWORD_PTR(&b), CALLBACK_FUNCTION), MMSYSERR_NOERROR);
  Headers hs(3, 640);
  for (auto& hd : hs.hdr) {
    waveInPrepareHeader(h, &hd, sizeof(hd));
    waveInAddBuffer(h, &hd, sizeof(hd));
  }
  waveInStart(h);
  ASSERT_TRUE(PlatformTest_MediaAdvance(2000, 20));
  ASSERT_EQ(b.Count(), 100u);
  FILE* fp = fopen(path.c_str(), "rb");
  ASSERT_TRUE(fp);
  std::vector<short> ref(32000);
  ASSERT_EQ(fread(ref.data(), 2, ref.size(), fp), ref.size());
  fclose(fp);
  for (size_t i = 0; i < 100; i++)
    for (size_t k = 0; k < 320; k += 17) ASSERT_EQ(b.data[i][k], ref[i * 320 + k]);
  b.requeue = false;
  waveInReset(h);
  for (auto& hd : hs.hdr) waveInUnprepareHeader(h, &hd, sizeof(hd));
  waveInClose(h);
}

// The SDL2 backend with SDL's dummy driver: blocks are consumed and handed
// back in real time; the code path is the one real devices use.
TEST(SdlWave, DummyDriverPlaysAndReturnsBlocks) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  PlatformTest_UseRealClock();
  PlatformTest_MediaUseRealDevices();
  Blocks b;
  HWAVEOUT h = nullptr;
  WAVEFORMATEX f = Pcm(48000);
  MMRESULT r = waveOutOpen(&h, WAVE_MAPPER, &f, DWORD_PTR(&Blocks::Proc), DWORD_PTR(&b), CALLBACK_FUNCTION);
  if (r == MMSYSERR_NODRIVER) GTEST_SKIP() << "SDL audio cannot start here";
  ASSERT_EQ(r, MMSYSERR_NOERROR);
  Headers hs(3, 1920);
  for (auto& hd : hs.hdr) {
    waveOutPrepareHeader(h, &hd, sizeof(hd));
    waveOutWrite(h, &hd, sizeof(hd));
  }
  EXPECT_TRUE(b.WaitFor(6));
  {
    std::lock_guard<std::mutex> g(b.m);
    b.requeue = false;
  }
  waveOutReset(h);
  for (auto& hd : hs.hdr) EXPECT_EQ(waveOutUnprepareHeader(h, &hd, sizeof(hd)), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutClose(h), MMSYSERR_NOERROR);
}

TEST(SdlWave, DummyDriverCapturesBlocks) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  PlatformTest_UseRealClock();
  PlatformTest_MediaUseRealDevices();
  Blocks b;
  HWAVEIN h = nullptr;
  WAVEFORMATEX f = Pcm(48000);
  MMRESULT r = waveInOpen(&h, WAVE_MAPPER, &f, DWORD_PTR(&Blocks::Proc), DWORD_PTR(&b), CALLBACK_FUNCTION);
  if (r != MMSYSERR_NOERROR) GTEST_SKIP() << "no SDL capture with this driver (" << r << ")";
  Headers hs(3, 1920);
  for (auto& hd : hs.hdr) {
    waveInPrepareHeader(h, &hd, sizeof(hd));
    waveInAddBuffer(h, &hd, sizeof(hd));
  }
  ASSERT_EQ(waveInStart(h), MMSYSERR_NOERROR);
  EXPECT_TRUE(b.WaitFor(4));
  {
    std::lock_guard<std::mutex> g(b.m);
    b.requeue = false;
    for (const auto& blk : b.data) EXPECT_EQ(blk.size(), 960u);
  }
  waveInReset(h);
  for (auto& hd : hs.hdr) EXPECT_EQ(waveInUnprepareHeader(h, &hd, sizeof(hd)), MMSYSERR_NOERROR);
  EXPECT_EQ(waveInClose(h), MMSYSERR_NOERROR);
}

}  // namespace

// DirectSound device tables and classes on the virtual devices.
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "AudioFormat.h"
#include "DSoundDevice.h"
#include "DevControl.h"
#include "EngineTestUtil.h"

using namespace enginetest;

namespace {

TEST(DSoundTables, AtMostTwentyDevicesPrimarySkipped) {
    PlatformTest_MediaUseVirtualDevices(25, 2);
    EXPECT_EQ(GetDSoundCapDevicesCount(), 20);
    EXPECT_EQ(GetDSoundPlayDevicesCount(), 2);
    char name[64];
    EXPECT_EQ(GetDSoundCapDeviceName(0, name, sizeof(name)), int(strlen("Virtual Microphone 1")));
    EXPECT_STREQ(name, "Virtual Microphone 1");
    EXPECT_EQ(GetDSoundCapDeviceName(19, name, sizeof(name)), int(strlen("Virtual Microphone 20")));
    EXPECT_EQ(GetDSoundCapDeviceName(20, name, sizeof(name)), 0);
    EXPECT_EQ(GetDSoundPlayDeviceName(1, name, 5), 0);
}

// Frames handed over on the capture class's own thread.
struct Frames {
    std::mutex m;
    std::condition_variable cv;
    std::vector<DWORD> seq;
    std::vector<std::vector<short>> data;
    std::vector<short> fill;
    static int Cb(void* user, CAudioFrame** pp) {
        auto* self = static_cast<Frames*>(user);
        CAudioFrame* f = *pp;
        std::lock_guard<std::mutex> g(self->m);
        self->seq.push_back(f->m_dwSequence);
        const short* s = reinterpret_cast<const short*>(f->m_pData);
        self->data.emplace_back(s, s + f->m_nLength / 2);
        if (!self->fill.empty()) memcpy(f->m_pData, self->fill.data(), f->m_nLength);
        self->cv.notify_all();
        return int(f->m_nLength);
    }
    bool WaitCount(size_t n) {
        std::unique_lock<std::mutex> lk(m);
        return cv.wait_for(lk, std::chrono::seconds(5), [&] { return seq.size() >= n; });
    }
    size_t Count() {
        std::lock_guard<std::mutex> g(m);
        return seq.size();
    }
};

class DSoundTest : public VirtualDevices {
protected:
    void SetUp() override {
        setenv("VELMORA_DISPLAY", "headless", 0);  // the player asks for the desktop window
        VirtualDevices::SetUp();
    }
};

// A counting signal shows every frame's place: frames come in order, also
// when three are read at once across the end of the 16-frame ring.
TEST_F(DSoundTest, CaptureFramesInOrderAcrossTheRingEnd) {
    std::vector<short> count(16000 * 4);
    for (size_t i = 0; i < count.size(); i++) count[i] = short(i % 32000);
    PlatformTest_MediaCaptureSamples(0, count, 16000, false);
    Frames fr;
    CDSoundCapture cap;
    cap.SetCallback(&fr, &Frames::Cb);
    WAVEFORMATEX f = Pcm16k();
    EXPECT_EQ(cap.StartCapture(GetDSoundCapDevicesCount(), &f, kAudioFrameBytes), 0);  // one past the table
    ASSERT_EQ(cap.StartCapture(0, &f, kAudioFrameBytes), 1);
    for (int i = 0; i < 14; i++) {
        Run(20);
        ASSERT_TRUE(fr.WaitCount(size_t(i + 1)));
    }
    // The reader falls behind by three frames: 14, 15 and 0 of the ring.
    Run(60);
    ASSERT_TRUE(fr.WaitCount(17));
    Run(20);
    ASSERT_TRUE(fr.WaitCount(18));
    cap.StopCapture();
    ASSERT_GE(fr.Count(), 18u);
    for (size_t i = 0; i < 18; i++) {
        EXPECT_EQ(fr.seq[i], i);
        EXPECT_EQ(fr.data[i][0], short(i * 320 % 32000)) << i;
        EXPECT_EQ(fr.data[i][319], short((i * 320 + 319) % 32000)) << i;
    }
}

// The player starts silent, refills two blocks ahead with what the
// receiver gives, and without a receiver repeats the last staged block.
TEST_F(DSoundTest, PlayerRefillsAheadAndRepeatsWithoutCallback) {
    GetDSoundPlayDevicesCount();
    Frames fr;
    fr.fill = Tone(16000, 400.0, 10000.0, 320);
    CDSoundPlayer play;
    play.SetCallback(&Frames::Cb, &fr);
    WAVEFORMATEX f = Pcm16k();
    EXPECT_EQ(play.Start(2, &f, kAudioFrameBytes), 0);
    ASSERT_EQ(play.Start(0, &f, kAudioFrameBytes), 1);
    for (int i = 1; i <= 20; i++) {
        Run(20);
        ASSERT_TRUE(fr.WaitCount(size_t(i)));
    }
    std::vector<short> out = PlatformTest_MediaPlayed(0, false);
    ASSERT_GE(out.size(), 320u * 20);
    EXPECT_LT(Rms(out.data(), 320), 1.0);                     // the first block: silence
    EXPECT_GT(Rms(out.data() + out.size() - 1600, 1600), 6000.0);  // later the receiver's tone
    play.SetCallback(nullptr, nullptr);
    Run(200);
    out = PlatformTest_MediaPlayed(0, false);
    EXPECT_GT(Rms(out.data() + out.size() - 1600, 1600), 6000.0);  // the staged block again
    play.Stop();
}

// The engine's device side over the real devices (SDL's dummy driver):
// the platform prefers DirectSound there too, and captured frames and
// playback requests flow through the DirectSound classes in real time.
struct CountingReceiver : IAudioFrameReceiver {
    std::mutex m;
    std::condition_variable cv;
    int captured = 0, reads = 0;
    void OnCaptureFrame(short*, UINT len) override {
        std::lock_guard<std::mutex> g(m);
        if (len == kAudioFrameBytes) captured++;
        cv.notify_all();
    }
    int ReadPlayData(BYTE* buf, int len) override {
        memset(buf, 0, size_t(len));
        std::lock_guard<std::mutex> g(m);
        reads++;
        cv.notify_all();
        return len;
    }
};

TEST(DSoundRealDevices, DeviceControlRunsOnSdlDevices) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("VELMORA_DISPLAY", "headless", 0);
    PlatformTest_UseRealClock();
    PlatformTest_MediaUseRealDevices();
    ASSERT_TRUE(IsWindowsVista());
    if (GetAudioCapDevicesCount() < 1 || GetAudioPlayDevicesCount() < 1) GTEST_SKIP() << "no SDL devices here";
    CountingReceiver rx;
    {
        CDevControlB dc(&rx);
        ASSERT_EQ(dc.StartPlay(0), 1);
        ASSERT_EQ(dc.StartCapture(0, nullptr, nullptr), 1);
        std::unique_lock<std::mutex> lk(rx.m);
        // Frames leave the pairing one step late; ten each take 200 ms.
        EXPECT_TRUE(rx.cv.wait_for(lk, std::chrono::seconds(10), [&] { return rx.captured >= 10 && rx.reads >= 10; }))
            << rx.captured << " captured, " << rx.reads << " read";
        lk.unlock();
        dc.StopCapture();
        dc.StopPlay();
    }
}

}  // namespace

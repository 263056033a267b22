// Device lists and the wave capture and playback classes on virtual devices.
#include <cmath>
#include <cstring>

#include "AudioFormat.h"
#include "AudioDevice.h"
#include "EngineTestUtil.h"

using namespace enginetest;

namespace {

// The lists come from DirectSound where the platform prefers it (its
// default) and from waveIn/waveOut where it does not; both name the same
// devices.
TEST(AudioDeviceLists, NamesFitOrYieldZero) {
    for (BOOL preferDSound : {TRUE, FALSE}) {
        SCOPED_TRACE(preferDSound ? "DirectSound" : "wave");
        PlatformTest_MediaUseVirtualDevices(2, 1);
        PlatformTest_MediaPreferDirectSound(preferDSound);
        EXPECT_EQ(IsWindowsVista(), preferDSound);
        EXPECT_EQ(GetAudioCapDevicesCount(), 2);
        EXPECT_EQ(GetAudioPlayDevicesCount(), 1);
        char name[64];
        const char* mic2 = "Virtual Microphone 2";
        int len = int(strlen(mic2));
        EXPECT_EQ(GetAudioCapDeviceName(1, name, sizeof(name)), len);
        EXPECT_STREQ(name, mic2);
        EXPECT_EQ(GetAudioCapDeviceName(1, name, len), 0);  // no room for the terminator
        EXPECT_EQ(GetAudioCapDeviceName(1, name, len + 1), len);
        EXPECT_EQ(GetAudioCapDeviceName(2, name, sizeof(name)), 0);
        EXPECT_EQ(GetAudioPlayDeviceName(0, name, sizeof(name)), int(strlen("Virtual Speaker 1")));
        EXPECT_EQ(GetAudioPlayDeviceName(1, name, sizeof(name)), 0);
        EXPECT_EQ(GetAudioPlayDeviceName(-1, name, sizeof(name)), 0);
    }
    PlatformTest_MediaUseVirtualDevices(0, 0);
    EXPECT_TRUE(IsWindowsVista());  // installing restores the default
}

struct FrameLog {
    std::vector<DWORD> seq, time;
    std::vector<int> kind, voice;
    std::vector<std::vector<short>> data;
    std::vector<short> fill;  // what a playback receiver puts into the frame
    static int Cb(void* user, CAudioFrame** pp) {
        auto* self = static_cast<FrameLog*>(user);
        CAudioFrame* f = *pp;
        self->seq.push_back(f->m_dwSequence);
        self->time.push_back(f->m_dwTime);
        self->kind.push_back(f->m_nKind);
        self->voice.push_back(f->m_nVoice);
        const short* s = reinterpret_cast<const short*>(f->m_pData);
        self->data.emplace_back(s, s + f->m_nLength / 2);
        if (!self->fill.empty()) memcpy(f->m_pData, self->fill.data(), f->m_nLength);
        return int(f->m_nLength);
    }
};

class CaptureTest : public VirtualDevices {};

// 48 kHz capture becomes 320-sample frames every 20 ms with consecutive
// sequence numbers; a short block is dropped with its log line and the next
// full block carries the next number.
TEST_F(CaptureTest, FramesEvery20msWithConsecutiveSequence) {
    PlatformTest_MediaCaptureTone(0, 500.0, 8000.0);
    LogCapture log;
    FrameLog fl;
    CAudioCapture cap;
    cap.SetCallback(&fl, &FrameLog::Cb);
    WAVEFORMATEX f = Pcm16k();
    EXPECT_EQ(cap.StartCapture(0, nullptr, kAudioFrameBytes), 0);
    EXPECT_TRUE(log.Contains("<CAudioCapture::StartCapture>,param error"));
    EXPECT_EQ(cap.StartCapture(5, &f, kAudioFrameBytes), 0);
    EXPECT_TRUE(log.Contains("<CAudioCapture::StartCapture>,waveInOpen failed,uiID = 5"));
    ASSERT_EQ(cap.StartCapture(0, &f, kAudioFrameBytes), 1);
    DWORD t0 = timeGetTime();
    Run(200);
    ASSERT_EQ(fl.seq.size(), 10u);
    for (size_t i = 0; i < fl.seq.size(); i++) {
        EXPECT_EQ(fl.seq[i], i);
        EXPECT_EQ(fl.time[i], t0 + 20 * (i + 1));
        EXPECT_EQ(fl.kind[i], 1);
        EXPECT_EQ(fl.voice[i], -1);
        EXPECT_EQ(fl.data[i].size(), 320u);
    }
    // The resampled tone keeps its level once the filter has filled.
    EXPECT_NEAR(Rms(fl.data[5]), 8000.0 / std::sqrt(2.0), 200.0);

    PlatformTest_MediaShortenNextBlock(0, 1918);
    Run(20);
    EXPECT_EQ(fl.seq.size(), 10u);
    EXPECT_TRUE(log.Contains("pHdr->dwBytesRecorded != m_nBufferSize,pHdr->dwBytesRecorded = 1918"));
    Run(20);
    ASSERT_EQ(fl.seq.size(), 11u);
    EXPECT_EQ(fl.seq[10], 10u);
    cap.Stop();
    EXPECT_TRUE(log.Contains("End CAudioCapture::Stop"));
    // Restarting numbers from 0 again.
    ASSERT_EQ(cap.StartCapture(0, &f, kAudioFrameBytes), 1);
    Run(20);
    EXPECT_EQ(fl.seq.back(), 0u);
}

class PlayerTest : public VirtualDevices {};

// The player starts with 100 ms of silence; every refill hands the receiver
// what was just played (kind 0) and plays what the receiver put back.
TEST_F(PlayerTest, SilentLeadThenReceiverAudioAndPlayedFramesComeBack) {
    FrameLog fl;
    fl.fill = Tone(16000, 400.0, 10000.0, 320);  // whole periods: 400 Hz in 20 ms
    CAudioPlayer play;
    play.SetCallback(&FrameLog::Cb, &fl);
    WAVEFORMATEX f = Pcm16k();
    ASSERT_EQ(play.Start(0, &f, kAudioFrameBytes), 1);
    DWORD rate = play.GetFormat()->nSamplesPerSec;  // a packed record: no reference to its field
    EXPECT_EQ(rate, 16000u);
    Run(400);
    play.Stop();
    std::vector<short> played = PlatformTest_MediaPlayed(0, false);
    ASSERT_GE(played.size(), 48u * 400);
    EXPECT_EQ(Rms(played.data(), 960 * 5), 0.0);            // the silent lead
    EXPECT_GT(Rms(played.data() + 960 * 8, 960 * 5), 6000.0);  // then the receiver's tone
    ASSERT_GE(fl.kind.size(), 19u);
    for (size_t i = 0; i < fl.kind.size(); i++) {
        EXPECT_EQ(fl.kind[i], 0);
        EXPECT_EQ(fl.seq[i], i);
    }
    EXPECT_LT(Rms(fl.data[0]), 1.0);        // the lead comes back as silence
    EXPECT_GT(Rms(fl.data.back()), 6000.0);  // later the tone it played
}

TEST_F(PlayerTest, WithoutCallbackPlaysSilenceAndStopReturns) {
    CAudioPlayer play;
    WAVEFORMATEX f = Pcm16k();
    EXPECT_EQ(play.Start(7, &f, kAudioFrameBytes), 0);
    ASSERT_EQ(play.Start(1, &f, kAudioFrameBytes), 1);
    Run(200);
    play.Stop();
    std::vector<short> played = PlatformTest_MediaPlayed(1, false);
    EXPECT_EQ(played.size(), 960u * 10);
    EXPECT_EQ(Rms(played), 0.0);
}

}  // namespace

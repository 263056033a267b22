// Device control: parameters, block checks, and the voice chain with the
// virtual loopback (echo cancelling of speech).
#include <cmath>
#include <cstring>
#include <string>

#include "DevControl.h"
#include "EngineTestUtil.h"

using namespace enginetest;

namespace {

// Plays a looped signal as the far end and keeps every processed frame.
struct Receiver : IAudioFrameReceiver {
    std::vector<short> far;
    size_t pos = 0;
    std::vector<short> processed;
    int reads = 0;
    void OnCaptureFrame(short* pcm, UINT len) override { processed.insert(processed.end(), pcm, pcm + len / 2); }
    int ReadPlayData(BYTE* buf, int len) override {
        reads++;
        short* s = reinterpret_cast<short*>(buf);
        for (int i = 0; i < len / 2; i++) s[i] = far.empty() ? 0 : far[pos++ % far.size()];
        return len;
    }
};

class DevControlTest : public VirtualDevices {};

TEST_F(DevControlTest, ParametersReadBack) {
    Receiver rx;
    CDevControlB dc(&rx);
    int v = 0;
    EXPECT_EQ(dc.GetParam(AUDIO_PARAM_AUTO_MIC_LEVEL, &v), 1);
    EXPECT_EQ(v, 0);  // not set yet, although the pairing starts with it on
    struct { int id, set, get; } cases[] = {
        {AUDIO_PARAM_ANS_LEVEL, 3, 3}, {AUDIO_PARAM_ANS_LEVEL, 0, 0}, {AUDIO_PARAM_ANS_LEVEL, 3, 3},
        {AUDIO_PARAM_AGC_LEVEL, 2, 2}, {AUDIO_PARAM_AGC_LEVEL, 4, 0}, {AUDIO_PARAM_ECHO_CANCEL, 1, 1},
        {AUDIO_PARAM_AUTO_MIC_LEVEL, 1, 1}, {AUDIO_PARAM_MUTE, 1, 1}, {AUDIO_PARAM_MUTE, 0, 0},
        {AUDIO_PARAM_SEND, 77, 77}};
    for (const auto& c : cases) {
        int s = c.set;
        EXPECT_EQ(dc.SetParam(c.id, &s), 1) << c.id;
        EXPECT_EQ(dc.GetParam(c.id, &v), 1) << c.id;
        EXPECT_EQ(v, c.get) << c.id << " set " << c.set;
    }
    EXPECT_EQ(dc.SetParam(AUDIO_PARAM_MONITOR, &v), 0);
    EXPECT_EQ(dc.GetParam(AUDIO_PARAM_RECORD_LOCAL, &v), 0);
}

TEST_F(DevControlTest, VolumesGoToTheDevicesLines) {
    Receiver rx;
    CDevControlB dc(&rx);
    ASSERT_EQ(dc.StartPlay(1), 1);
    ASSERT_EQ(dc.StartCapture(1, nullptr, nullptr), 1);
    int v = 50;
    dc.SetParam(AUDIO_PARAM_SPEAKER_VOLUME, &v);
    EXPECT_EQ(PlatformTest_MediaGetLineVolume(false, 1), 32767u);
    dc.GetParam(AUDIO_PARAM_SPEAKER_VOLUME, &v);
    EXPECT_EQ(v, 49);
    v = 25;
    dc.SetParam(AUDIO_PARAM_MIC_VOLUME, &v);
    dc.GetParam(AUDIO_PARAM_MIC_VOLUME, &v);
    EXPECT_EQ(v, 24);
    v = 1;
    dc.SetParam(AUDIO_PARAM_SPEAKER_MUTE, &v);
    v = 0;
    dc.GetParam(AUDIO_PARAM_SPEAKER_MUTE, &v);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(PlatformTest_MediaGetLineVolume(false, 0), 65535u);  // the other device is untouched
    EXPECT_EQ(dc.StartPlay(9), 0);
}

TEST_F(DevControlTest, WrongSizedBlocksAreRejected) {
    Receiver rx;
    CDevControlB dc(&rx);
    LogCapture log;
    for (UINT len : {639u, 641u}) {
        CAudioFrame* f = new CAudioFrame(len);
        CAudioFrame* before = f;
        EXPECT_EQ(CDevControlB::AudioCapCallBack(&dc, &f), int(len));
        EXPECT_EQ(f, before);
        EXPECT_EQ(dc.ReadData(&f), 0);
        delete f;
    }
    EXPECT_TRUE(log.Contains("CAudioManagerBase::HandleCapAudioData dataLen  Size Error!"));
    EXPECT_TRUE(log.Contains("CAudioManagerBase::ReadData dataLen  Size Error!"));
    EXPECT_TRUE(rx.processed.empty());
    EXPECT_EQ(rx.reads, 0);
}

// Speech played by the speaker comes back into the microphone 40 ms later at
// -6 dB. With the echo canceller on, the echo in the processed capture is at
// least 15 dB below the same run with it off. Speech is not periodic: the
// canceller only converges when the played frame reaches it before the
// microphone frame holding its echo. Both device paths: DirectSound (the
// platform's preferred one) and waveIn/waveOut.
double EchoLevel(BOOL dsound, bool cancel, int loops, bool farEnd = true) {
    PlatformTest_MediaUseVirtualDevices(1, 1);
    PlatformTest_MediaPreferDirectSound(dsound);
    PlatformTest_MediaSetLoopback(0, 0, 40, -6.0);
    if (!farEnd) PlatformTest_MediaCaptureSamples(0, LoadPcm("speech.pcm"), 16000, true);
    Receiver rx;
    if (farEnd) rx.far = LoadPcm("speech.pcm");
    else rx.far = std::vector<short>(73920, 0);
    EXPECT_FALSE(rx.far.empty());
    double level = -1;
    {
        CDevControlB dc(&rx);
        int on = cancel ? 1 : 0, off = 0;
        dc.SetParam(AUDIO_PARAM_ECHO_CANCEL, &on);
        dc.SetParam(AUDIO_PARAM_AUTO_MIC_LEVEL, &off);
        EXPECT_EQ(dc.StartPlay(0), 1);
        EXPECT_EQ(dc.StartCapture(0, nullptr, nullptr), 1);
        size_t loopFrames = rx.far.size() / 320;
        EXPECT_TRUE(PlatformTest_MediaAdvance(ULONGLONG(20 * loopFrames * loops), 20));
        dc.StopCapture();
        dc.StopPlay();
        // The speech part of the last loop.
        size_t n = rx.processed.size();
        size_t start = n > loopFrames * 320 ? n - loopFrames * 320 : 0;
        level = Rms(rx.processed.data() + start, n - start);
    }
    return level;
}

TEST_F(DevControlTest, EchoOfSpeechDropsBy15dBThroughTheLoopback) {
    for (BOOL dsound : {TRUE, FALSE}) {
        const char* path = dsound ? "dsound" : "wave";
        SCOPED_TRACE(path);
        double off = EchoLevel(dsound, false, 3);
        double on = EchoLevel(dsound, true, 3);
        ASSERT_GT(off, 100.0);
        double reduction = Db(off / std::max(on, 1e-3));
        RecordProperty(std::string("echo_reduction_db_") + path, std::to_string(reduction));
        EXPECT_GE(reduction, 15.0) << "echo " << off << " -> " << on;
        // Near-end speech without a far end passes the canceller.
        double nearOff = EchoLevel(dsound, false, 1, false);
        double nearOn = EchoLevel(dsound, true, 1, false);
        ASSERT_GT(nearOff, 100.0);
        EXPECT_LT(std::fabs(Db(nearOn / nearOff)), 3.0) << nearOff << " -> " << nearOn;
    }
}

}  // namespace

// Frame pairing, dither and the automatic microphone level.
#include <cmath>
#include <cstring>

#include "AudioFormat.h"
#include "AudioProc.h"
#include "EngineTestUtil.h"

using namespace enginetest;

namespace {

struct Outputs {
    std::vector<std::vector<short>> frames;
    static int Cb(void* user, short* pcm, UINT len) {
        static_cast<Outputs*>(user)->frames.emplace_back(pcm, pcm + len / 2);
        return 0;
    }
};

class PairingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(proc.init(kAudioSampleRate, kAudioFrameMs), 1);
        proc.SetCallback(&out, &Outputs::Cb);
        proc.SetAutoMicLevel(FALSE);
    }
    void TearDown() override { delete dev; }
    // One device step: 'C' captures a 1 kHz tone of the given amplitude,
    // 'P' hands in a played frame of a 700 Hz tone.
    void Step(char kind, double amp = 1000) {
        CAudioFrame* before = dev;
        std::vector<short> t = Tone(16000, kind == 'C' ? 1000.0 : 700.0, amp, 320);
        memcpy(dev->m_pData, t.data(), kAudioFrameBytes);
        if (kind == 'C')
            proc.CaptureStep(&dev);
        else
            proc.PlayStep(&dev);
        ASSERT_NE(dev, nullptr);
        if (!proc.GetCaptureMute() || kind == 'P') {
            EXPECT_NE(dev, before);
        } else {
            EXPECT_EQ(dev, before);
        }
    }
    CAudioProc proc;
    Outputs out;
    CAudioFrame* dev = new CAudioFrame(kAudioFrameBytes);
};

TEST_F(PairingTest, RejectsOtherRatesAndFrameLengths) {
    CAudioProc p;
    EXPECT_EQ(p.init(8000, 20), 0);
    EXPECT_EQ(p.init(16000, 10), 0);
    EXPECT_EQ(p.init(kAudioSampleRate, kAudioFrameMs), 1);
}

// Alternating devices: every capture frame is handed on one step late; the
// first one out is the empty held frame.
TEST_F(PairingTest, AlternatingFramesLagOneStep) {
    Step('C', 1000);
    Step('P');
    Step('C', 2000);
    ASSERT_EQ(out.frames.size(), 1u);
    EXPECT_EQ(Rms(out.frames[0]), 0.0);
    Step('P');
    Step('C', 4000);
    Step('P');
    Step('C', 8000);
    ASSERT_EQ(out.frames.size(), 3u);
    EXPECT_NEAR(Rms(out.frames[1]), 1000 / std::sqrt(2.0), 80);
    EXPECT_NEAR(Rms(out.frames[2]), 2000 / std::sqrt(2.0), 80);
}

// Capture stalled: played frames only rotate; playback stopped: the oldest
// capture frame is processed against low noise and handed on.
TEST_F(PairingTest, StalledDirections) {
    for (int i = 0; i < 6; i++) Step('P');
    EXPECT_EQ(out.frames.size(), 0u);
    proc.SetEchoCancel(TRUE);
    for (int i = 0; i < 6; i++) Step('C', 1000.0 * (i + 1));
    // P P C drops a P; P C C pairs; then C C and every further C C C.
    EXPECT_EQ(out.frames.size(), 4u);
    for (const auto& f : out.frames) EXPECT_EQ(f.size(), 320u);
}

TEST_F(PairingTest, CaptureMuteKeepsTheDeviceFrame) {
    proc.SetCaptureMute(TRUE);
    for (int i = 0; i < 4; i++) Step('C');
    EXPECT_EQ(out.frames.size(), 0u);
}

TEST(PlayFilter, SilentMixBecomesLowNoiseNeverSilence) {
    CAudioProc proc;
    ASSERT_EQ(proc.init(kAudioSampleRate, kAudioFrameMs), 1);
    for (int k = 0; k < 3; k++) {
        short pcm[320] = {};
        proc.PlayFilter(pcm, 640);
        int nonzero = 0, maxAbs = 0;
        for (short s : pcm) {
            nonzero += s != 0;
            maxAbs = std::max(maxAbs, std::abs(int(s)));
        }
        EXPECT_GT(nonzero, 100);
        EXPECT_LE(maxAbs, 40);
    }
}

// A near-full-scale peak lowers the microphone line at once by 576, but not
// below the lower limit of automatic changes (5631 + 3072).
TEST(AutoMicLevel, LoudPeakStepsTheLineDown) {
    PlatformTest_MediaUseVirtualDevices(1, 1);
    struct { DWORD start, expect; } cases[] = {{40000, 40000 - 576}, {9000, 5631 + 3072}, {3000, 5631 + 3072}};
    for (const auto& c : cases) {
        PlatformTest_MediaSetLineVolume(true, 0, c.start);
        CAudioProc proc;
        ASSERT_EQ(proc.init(kAudioSampleRate, kAudioFrameMs), 1);
        ASSERT_TRUE(proc.Volume().OpenIn(0));
        CAudioFrame* dev = new CAudioFrame(kAudioFrameBytes);
        std::vector<short> loud = Tone(16000, 1000.0, 32000.0, 320);
        for (int i = 0; i < 3; i++) {
            memcpy(dev->m_pData, loud.data(), kAudioFrameBytes);
            proc.CaptureStep(&dev);
        }
        EXPECT_EQ(PlatformTest_MediaGetLineVolume(true, 0), c.expect) << c.start;
        delete dev;
    }
}

}  // namespace

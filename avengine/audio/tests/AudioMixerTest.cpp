#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "AudioCodecTable.h"
#include "AudioMixer.h"
#include "AudioProcTestUtil.h"
#include "StreamPacket.h"

using namespace audioproc;

namespace {

class MixerTest : public ClockTest {
protected:
    // Gives source `id` raw payloads 1..count (the first only sets up the
    // stream), every sample `value`.
    static void Feed(CAudioMixer& mixer, WORD id, short value, int count)
    {
        std::vector<short> pcm(kFrameSamples, value);
        for (int seq = 1; seq <= count; ++seq) {
            AUDIO_FRAME f = RawPayload(id, DWORD(seq), pcm.data());
            EXPECT_TRUE(mixer.InsertPacket(&f));
        }
    }
    static std::vector<short> Mix(CAudioMixer& mixer)
    {
        std::vector<short> out(kFrameSamples, 0x1234);
        EXPECT_EQ(mixer.ReadMix(reinterpret_cast<BYTE*>(out.data()), kFrameBytes), UINT(kFrameBytes));
        return out;
    }
};

TEST_F(MixerTest, SourcesNeedTheFormatAndUniqueIds)
{
    CAudioMixer mixer;
    EXPECT_FALSE(mixer.AddSource(5)) << "output format not set";
    EXPECT_TRUE(mixer.SetOutputRate(16000));
    EXPECT_TRUE(mixer.AddSource(5));
    EXPECT_FALSE(mixer.AddSource(5));
    EXPECT_TRUE(mixer.AddSource(9));
    EXPECT_EQ(mixer.GetSourceCount(), 2);
    EXPECT_TRUE(mixer.HasSource(9));
    EXPECT_FALSE(mixer.HasSource(4));
    EXPECT_FALSE(mixer.RemoveSource(4));
    EXPECT_TRUE(mixer.RemoveSource(5));
    EXPECT_FALSE(mixer.HasSource(5));
    EXPECT_EQ(mixer.GetSourceCount(), 1);

    AUDIO_FRAME f{};
    f.dwSourceId = 4;
    f.dwCodecId = AUDIO_CODEC_RAW16K;
    EXPECT_FALSE(mixer.InsertPacket(&f)) << "no source with that id";
    EXPECT_EQ(mixer.GetSourceVolume(4), 0);
    EXPECT_FALSE(mixer.SetSourceVolume(4, 40));
    EXPECT_EQ(mixer.GetSourceLevel(4), 0);
    AUDIO_LOSS_STATS stats{};
    EXPECT_FALSE(mixer.GetSourceReport(4, &stats));
    EXPECT_EQ(mixer.GetSourceVolume(9), 80);
}

// Two full-scale sources add up to the limit, never wrapping.
TEST_F(MixerTest, AdditionSaturates)
{
    struct Case {
        short a, b, mix;
    } cases[] = {
        {32767, 32767, 32767}, {-32768, -32768, -32767}, {20000, 20000, 32767},
        {30000, -30000, 0},    {-20000, -20000, -32767}, {1000, -3000, -2000},
    };
    for (const Case& c : cases) {
        CAudioMixer mixer;
        mixer.SetOutputRate(16000);
        mixer.AddSource(1);
        mixer.AddSource(2);
        Feed(mixer, 1, c.a, 4);
        Feed(mixer, 2, c.b, 4);
        std::vector<short> out = Mix(mixer);
        for (short s : out) ASSERT_EQ(s, c.mix) << c.a << " + " << c.b;
    }
    // One source alone is copied as it is.
    CAudioMixer mixer;
    mixer.SetOutputRate(16000);
    mixer.AddSource(1);
    Feed(mixer, 1, -32768, 4);
    EXPECT_EQ(Mix(mixer)[0], -32768);
    EXPECT_EQ(Mix(mixer)[319], -32768);
}

// Volume 80 is unity; the product is divided toward zero; above 80 the
// samples stop at the 16-bit limits.
TEST_F(MixerTest, VolumeSteps)
{
    struct Case {
        int volume;
        short in, out;
    } cases[] = {
        {80, 1001, 1001}, {40, 1001, 500},  {40, -1001, -500}, {20, 1000, 250},   {0, 12345, 0},
        {1, 79, 0},       {1, -80, -1},     {160, 1000, 2000}, {160, 20000, 32767}, {160, -20000, -32768},
    };
    for (const Case& c : cases) {
        CAudioMixer mixer;
        mixer.SetOutputRate(16000);
        mixer.AddSource(1);
        EXPECT_TRUE(mixer.SetSourceVolume(1, c.volume));
        EXPECT_EQ(mixer.GetSourceVolume(1), c.volume);
        Feed(mixer, 1, c.in, 4);
        EXPECT_EQ(Mix(mixer)[100], c.out) << "volume " << c.volume << " sample " << c.in;
    }
}

TEST_F(MixerTest, LevelsOfSourceAndMix)
{
    CAudioMixer mixer;
    mixer.SetOutputRate(16000);
    mixer.AddSource(1);
    EXPECT_EQ(mixer.GetLevel(), 0) << "first call switches the meter on";
    EXPECT_EQ(mixer.GetSourceLevel(1), 0);
    Feed(mixer, 1, 12288, 12);
    for (int i = 0; i < 6; ++i) {
        Mix(mixer);
        Advance(20);
    }
    EXPECT_EQ(mixer.GetLevel(), 50);
    EXPECT_EQ(mixer.GetSourceLevel(1), 50);
}

TEST_F(MixerTest, OutputRateAndLocalAudio)
{
    CAudioMixer mixer;
    EXPECT_TRUE(mixer.SetOutputRate(8000));
    EXPECT_TRUE(mixer.SetOutputRate(11025)) << "unknown rates keep the format";
    // The local source plays the own voice (raw frames) at 8 kHz: 160
    // samples per 20 ms.
    std::vector<short> pcm(kFrameSamples, 3000);
    for (int seq = 0; seq < 5; ++seq) {
        AUDIO_FRAME f = RawPayload(0, DWORD(seq), pcm.data());
        f.dwKind = 1;
        EXPECT_EQ(mixer.InsertLocal(&f), seq == 0 ? 0 : 1);
    }
    std::vector<short> out(160 * 4, 0);
    for (int r = 0; r < 4; ++r) EXPECT_TRUE(mixer.ReadLocal(reinterpret_cast<BYTE*>(out.data() + r * 160), 320));
    EXPECT_NEAR(out[500], 3000, 30) << "steady level after the filter start";
    // Remote sources do not include the local one.
    EXPECT_EQ(mixer.GetSourceCount(), 0);
}

} // namespace

namespace {

// The network thread inserts while the playback thread mixes and a third
// asks for reports: the locks keep each source consistent (run under the
// sanitizers) and nothing deadlocks.
TEST(MixerThreads, InsertReadAndReportConcurrently)
{
    CAudioMixer mixer;
    mixer.SetOutputRate(16000);
    mixer.AddSource(1);
    mixer.AddSource(2);
    std::atomic<bool> done{false};
    std::thread network([&] {
        std::vector<short> pcm(kFrameSamples, 1000);
        for (int seq = 1; seq <= 3000; ++seq) {
            for (WORD id = 1; id <= 2; ++id) {
                AUDIO_FRAME f = RawPayload(id, DWORD(seq), pcm.data());
                mixer.InsertPacket(&f);
            }
        }
        done = true;
    });
    std::thread reports([&] {
        AUDIO_LOSS_STATS stats{};
        while (!done) mixer.GetSourceReport(2, &stats);
    });
    std::vector<short> out(kFrameSamples);
    int mixed = 0;
    while (!done || mixed < 100) {
        mixer.ReadMix(reinterpret_cast<BYTE*>(out.data()), kFrameBytes);
        EXPECT_TRUE(out[0] == 0 || out[0] == 1000 || out[0] == 2000) << out[0];
        ++mixed;
    }
    network.join();
    reports.join();
    EXPECT_TRUE(mixer.RemoveSource(1));
}

} // namespace

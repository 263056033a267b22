#include <gtest/gtest.h>
#include <platform_test.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "AudioCodecTable.h"
#include "AudioProcTestUtil.h"
#include "AudioSource.h"
#include "StreamPacket.h"

using namespace audioproc;

namespace {

const AUDIO_OUTPUT_FORMAT kFormat16k = {1, 1, 16000, 32000, 2, 16};

// Raw PCM payloads whose samples all carry the sequence number, so that
// what a read returns names the payload it came from.
class SourceTest : public ClockTest {
protected:
    int Put(AudioSource& src, DWORD seq, UINT len = kFrameBytes, DWORD codec = AUDIO_CODEC_RAW16K, DWORD fec = 0)
    {
        std::vector<short> pcm(len / 2 + 1, short(seq & 0x7FFF));
        AUDIO_FRAME f{};
        f.dwSourceId = 3;
        f.dwCodecId = codec;
        f.dwFecMultiple = fec;
        f.dwSequence = seq;
        f.dwLength = len;
        f.pData = reinterpret_cast<BYTE*>(pcm.data());
        return src.InsertPacket(&f);
    }
    // Value of the next 20 ms read (-1 when the frame is not uniform).
    static int ReadValue(AudioSource& src)
    {
        std::vector<short> out(kFrameSamples, 0x5555);
        EXPECT_EQ(src.Read(out.data(), kFrameBytes), UINT(kFrameBytes));
        for (short s : out)
            if (s != out[0]) return -1;
        return out[0];
    }
};

TEST_F(SourceTest, FirstPayloadSetsUpAndPlayStartsWithThreeBuffered)
{
    LogWatch log;
    AudioSource src(kFormat16k);
    EXPECT_EQ(Put(src, 10), 0) << "the payload that sets up the stream is a repeat";
    EXPECT_EQ(ReadValue(src), 0);
    EXPECT_EQ(Put(src, 11), 1);
    EXPECT_EQ(Put(src, 12), 1);
    EXPECT_FALSE(src.IsPlaying());
    EXPECT_EQ(ReadValue(src), 0);
    EXPECT_EQ(Put(src, 13), 1);
    EXPECT_TRUE(src.IsPlaying());
    EXPECT_EQ(ReadValue(src), 11);
    EXPECT_EQ(src.GetPlaySequence(), 11u);
    EXPECT_EQ(ReadValue(src), 12);
    EXPECT_EQ(ReadValue(src), 13);
    // Dry: one stop notice, then silence.
    EXPECT_EQ(ReadValue(src), 0);
    EXPECT_FALSE(src.IsPlaying());
    for (int i = 0; i < 5; ++i) EXPECT_EQ(ReadValue(src), 0);
    EXPECT_EQ(log.Count("Play Stop"), 1);
    // Refilling starts it again by the same rule.
    EXPECT_EQ(Put(src, 14), 1);
    EXPECT_EQ(Put(src, 15), 1);
    EXPECT_EQ(ReadValue(src), 0);
    EXPECT_EQ(Put(src, 16), 1);
    EXPECT_EQ(ReadValue(src), 14);
}

TEST_F(SourceTest, LatePayloadPlaysInOrderAndCancelsALoss)
{
    LogWatch log;
    AudioSource src(kFormat16k);
    Put(src, 1);
    for (DWORD seq : {2u, 4u, 3u}) EXPECT_EQ(Put(src, seq), 1) << seq;
    EXPECT_EQ(log.Count("Received Jiltter AudioPacket = 1,CurSeqnumber = 3,LastSeqnumber = 4"), 1);
    AUDIO_LOSS_STATS stats{};
    EXPECT_TRUE(src.GetReport(&stats));
    EXPECT_EQ(stats.bLossPercent, 0);
    EXPECT_EQ(stats.bMaxGap, 1);
    EXPECT_EQ(stats.dwLastSeq, 3u);
    EXPECT_EQ(Put(src, 5), 1);
    for (int want : {2, 3, 4, 5}) EXPECT_EQ(ReadValue(src), want);
    // A duplicate is refused by the pool.
    EXPECT_EQ(Put(src, 7), 1);
    EXPECT_EQ(Put(src, 6), 1);
    EXPECT_EQ(Put(src, 7), 0);
}

TEST_F(SourceTest, LossReport)
{
    AudioSource src(kFormat16k);
    Put(src, 100);
    AUDIO_LOSS_STATS stats{};
    stats.bLossPercent = 0xEE;
    stats.bMaxGap = 0xEE;
    // Nothing received yet (the set-up payload does not count): sequence and
    // buffered count only.
    EXPECT_FALSE(src.GetReport(&stats));
    EXPECT_EQ(stats.dwLastSeq, 100u);
    EXPECT_EQ(stats.dwBufferedFrames, 0u);
    EXPECT_EQ(stats.bLossPercent, 0xEE);
    EXPECT_EQ(stats.bMaxGap, 0xEE);

    LogWatch log;
    for (DWORD seq = 101; seq <= 120; ++seq)
        if (seq != 105 && seq != 110 && seq != 111) Put(src, seq);
    EXPECT_EQ(log.Count("NET Recv Lost 2 oldSeq = 109 ,newSeq = 112"), 1);
    EXPECT_TRUE(src.GetReport(&stats));
    EXPECT_EQ(stats.bLossPercent, 15);  // 3 of 20
    EXPECT_EQ(stats.bMaxGap, 2);
    EXPECT_EQ(stats.dwLastSeq, 120u);
    EXPECT_EQ(stats.dwBufferedFrames, 17u);
}

// The depth target follows the largest backward jump of a 5 s window:
// 2.5 times the jump, within 5..50 percent of the pool.
TEST_F(SourceTest, DepthTargetFollowsReordering)
{
    struct Case {
        DWORD jump;
        int target;
    } cases[] = {{0, 5}, {1, 5}, {4, 10}, {7, 17}, {20, 50}, {30, 50}};
    for (const Case& c : cases) {
        AudioSource src(kFormat16k);
        Put(src, 1000);
        Put(src, 1001 + c.jump);
        if (c.jump) Put(src, 1001);
        Advance(5000);
        Put(src, 1100);
        EXPECT_EQ(src.GetDepthTarget(), c.target) << "jump " << c.jump;
    }
}

TEST_F(SourceTest, SequenceWrapCountsAsLongJump)
{
    AudioSource src(kFormat16k);
    Put(src, 65533);
    for (DWORD seq : {65534u, 65535u, 0u}) EXPECT_EQ(Put(src, seq), 1);
    Advance(5000);
    EXPECT_EQ(Put(src, 1), 1);
    EXPECT_EQ(src.GetDepthTarget(), 50);
    for (int want : {65534 & 0x7FFF, 65535 & 0x7FFF, 0, 1}) EXPECT_EQ(ReadValue(src), want);
}

TEST_F(SourceTest, FullPoolDropsOldestQuarter)
{
    LogWatch log;
    AudioSource src(kFormat16k);
    Put(src, 0);
    for (DWORD seq = 1; seq <= 60; ++seq) ASSERT_EQ(Put(src, seq), 1);
    EXPECT_EQ(Put(src, 61), 1);
    EXPECT_EQ(log.Count("AudioSource::Insert Clear busyBuffer 15"), 1);
    EXPECT_EQ(ReadValue(src), 16);
}

// Payload lengths are checked against the codec's frame sizes before use.
TEST_F(SourceTest, PayloadLengthChecks)
{
    struct Case {
        DWORD codec;
        UINT len;
        int result;
    } cases[] = {
        {AUDIO_CODEC_RAW16K, 640, 1},       {AUDIO_CODEC_RAW16K, 1280, 1},      {AUDIO_CODEC_RAW16K, 1920, 1},
        {AUDIO_CODEC_RAW16K, 0, 0},         {AUDIO_CODEC_RAW16K, 639, 0},       {AUDIO_CODEC_RAW16K, 641, 0},
        {AUDIO_CODEC_RAW16K, 2560, 0},      {AUDIO_CODEC_G7221_32K, 80, 1},     {AUDIO_CODEC_G7221_32K, 160, 1},
        {AUDIO_CODEC_G7221_32K, 79, 0},     {AUDIO_CODEC_G7221_32K, 1896, 0},   {AUDIO_CODEC_G7221_24K, 60, 1},
        {AUDIO_CODEC_G7221_24K, 80, 0},     {AUDIO_CODEC_AMRWB_6K, 18, 1},      {AUDIO_CODEC_AMRWB_12K, 18, 0},
    };
    for (const Case& c : cases) {
        AudioSource src(kFormat16k);
        Put(src, 1, 640, c.codec);  // sets up the codec whatever its length
        EXPECT_EQ(Put(src, 2, c.len, c.codec), c.result) << "codec " << c.codec << " length " << c.len;
        // A refused payload is not counted as received.
        AUDIO_LOSS_STATS stats{};
        EXPECT_EQ(src.GetReport(&stats), c.result) << "codec " << c.codec << " length " << c.len;
    }
}

TEST_F(SourceTest, UnknownCodecIsRefusedAndAChangeFlushes)
{
    AudioSource src(kFormat16k);
    EXPECT_EQ(Put(src, 1, 640, 31), 0);
    EXPECT_EQ(Put(src, 2, 640, 31), 0);
    EXPECT_EQ(ReadValue(src), 0);
    Put(src, 1);
    for (DWORD seq = 2; seq <= 5; ++seq) EXPECT_EQ(Put(src, seq), 1);
    EXPECT_EQ(ReadValue(src), 2);
    // Another codec: what was buffered is dropped and the stream restarts.
    EXPECT_EQ(Put(src, 6, 80, AUDIO_CODEC_G7221_32K), 0);
    AUDIO_LOSS_STATS stats{};
    src.GetReport(&stats);
    EXPECT_EQ(stats.dwBufferedFrames, 0u);
}

// FEC streams: a symbol larger than any sender makes is refused (a raw
// stream with a large multiple would not fit the 2,048-byte packet), and
// packets are cut at the stream's packet size.
TEST_F(SourceTest, FecStreamChecks)
{
    struct Case {
        DWORD codec, multiple;
        UINT len;
        int result;
    } cases[] = {
        {AUDIO_CODEC_RAW16K, 1, 644, 0},     // 640-byte symbol
        {AUDIO_CODEC_RAW16K, 7, 1896, 0},    // 4,480-byte symbol
        {AUDIO_CODEC_G7221_32K, 7, 564, 0},  // 560
        {AUDIO_CODEC_G7221_32K, 6, 484, 1},  // 480
        {AUDIO_CODEC_G7221_32K, 2, 163, -1}, // shorter than one packet
        {AUDIO_CODEC_G7221_32K, 2, 164, 1},
        {AUDIO_CODEC_G7221_32K, 2, 400, 1},  // two packets and a remainder
    };
    for (const Case& c : cases) {
        AudioSource src(kFormat16k);
        std::vector<BYTE> payload(c.len + 8, 0);
        StoreLE32(payload.data(), FecHeadPack({0, 0, 6, 6}));
        AUDIO_FRAME f{};
        f.dwSourceId = 3;
        f.dwCodecId = c.codec;
        f.dwFecMultiple = c.multiple;
        f.dwSequence = 1;
        f.dwLength = c.len;
        f.pData = payload.data();
        src.InsertPacket(&f);
        f.dwSequence = 2;
        EXPECT_EQ(src.InsertPacket(&f), c.result) << "codec " << c.codec << " x" << c.multiple << " len " << c.len;
        std::vector<short> out(kFrameSamples);
        for (int i = 0; i < 10; ++i) src.Read(out.data(), kFrameBytes);
    }
}

// Random payloads on a FEC stream: nothing is read past its end (the
// sanitizer build checks), and reads stay whole.
TEST_F(SourceTest, RandomFecPayloadsAreHandledSafely)
{
    std::mt19937 rng(11);
    AudioSource src(kFormat16k);
    std::vector<short> out(kFrameSamples);
    for (int i = 0; i < 3000; ++i) {
        std::vector<BYTE> payload(rng() % 700);
        for (BYTE& b : payload) b = BYTE(rng());
        AUDIO_FRAME f{};
        f.dwCodecId = (rng() % 8 == 0) ? DWORD(rng() % 32) : DWORD(AUDIO_CODEC_G7221_32K);
        f.dwFecMultiple = (rng() % 8 == 0) ? rng() % 8 : 2;
        f.dwSequence = rng() % 64;
        f.dwLength = DWORD(payload.size());
        f.pData = payload.empty() ? nullptr : payload.data();
        src.InsertPacket(&f);
        if (i % 3 == 0) {
            EXPECT_EQ(src.Read(out.data(), kFrameBytes), UINT(kFrameBytes));
        }
        AUDIO_LOSS_STATS stats{};
        src.GetReport(&stats);
        EXPECT_LE(stats.bLossPercent, 100);
        Advance(7);
    }
}

// An 8 kHz output: the source resamples each decoded frame to 160 samples.
TEST_F(SourceTest, ResamplesToTheOutputRate)
{
    const AUDIO_OUTPUT_FORMAT f8k = {1, 1, 8000, 16000, 2, 16};
    AudioSource src(f8k);
    std::vector<int16_t> tone(size_t(kFrameSamples) * 20);
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = int16_t(10000 * std::sin(2 * M_PI * 1000 * double(i) / 16000));
    for (int i = 0; i < 20; ++i) {
        AUDIO_FRAME fr = RawPayload(0, DWORD(i), tone.data() + size_t(i) * kFrameSamples);
        src.InsertPacket(&fr);
    }
    std::vector<short> out(160 * 16);
    for (int r = 0; r < 16; ++r) src.Read(out.data() + r * 160, 320);
    // Past the filter's start: a 1 kHz sine of the same amplitude at 8 kHz.
    double energy = 0;
    int crossings = 0;
    for (size_t i = 320; i < out.size(); ++i) {
        energy += double(out[i]) * out[i];
        if ((out[i - 1] < 0) != (out[i] < 0)) ++crossings;
    }
    double rms = std::sqrt(energy / double(out.size() - 320));
    EXPECT_NEAR(rms, 10000 / std::sqrt(2.0), 800);
    EXPECT_NEAR(crossings, 2 * 1000 * double(out.size() - 320) / 8000, 4);
}

} // namespace

namespace {

// A 440 Hz sine of the given amplitude, and the largest step between two of
// its samples.
std::vector<int16_t> Sine(int frames, int amplitude)
{
    std::vector<int16_t> s(size_t(frames) * kFrameSamples);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = int16_t(std::lround(amplitude * std::sin(2 * M_PI * 440 * double(i) / 16000)));
    return s;
}
double SineStep(int amplitude) { return amplitude * 2 * M_PI * 440 / 16000; }

// A continuous raw stream: one payload and one 20 ms read a tick; payload
// i arrives at tick arrive[i] (i when on time), and those of one tick are
// inserted in order before the read.
struct Stream {
    std::vector<int16_t> played;
    std::vector<int> buffered;  // payloads queued after each tick's read
};
Stream PlayStream(AudioSource& src, std::vector<int16_t>& signal, const std::vector<int>& arrive)
{
    Stream out;
    const int ticks = int(arrive.size());
    std::vector<short> pcm(kFrameSamples);
    for (int t = 0; t < ticks; ++t) {
        for (int i = 0; i < ticks; ++i)
            if (arrive[size_t(i)] == t) {
                AUDIO_FRAME f = RawPayload(3, DWORD(i), signal.data() + size_t(i) * kFrameSamples);
                src.InsertPacket(&f);
            }
        EXPECT_EQ(src.Read(pcm.data(), kFrameBytes), UINT(kFrameBytes));
        out.played.insert(out.played.end(), pcm.begin(), pcm.end());
        AUDIO_LOSS_STATS stats{};
        src.GetReport(&stats);
        out.buffered.push_back(int(stats.dwBufferedFrames));
        PlatformTest_AdvanceClock(20);
    }
    return out;
}

double LargestStep(const std::vector<int16_t>& v, size_t from)
{
    double m = 0;
    for (size_t i = std::max<size_t>(from, 1); i < v.size(); ++i) m = std::max(m, std::abs(double(v[i]) - v[i - 1]));
    return m;
}

// A stall of 400 ms (20 payloads held, then handed over together) in a
// continuous stream leaves a backlog of about 17 payloads above the 3 the
// stream starts with. It is shed while the stream plays on: quiet frames
// at once, loud ones a cut at a time, the play staying continuous (no step
// larger than the sine's own); the stream does not run dry again, and the
// frames shed are not counted as losses.
TEST_F(SourceTest, BacklogAfterAStallIsShed)
{
    struct Case {
        int amplitude;
        int deadlineMs;  // after the stall's end, stream time
    } cases[] = {{200, 2000}, {8000, 3000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "amplitude " << c.amplitude);
        LogWatch log;
        AudioSource src(kFormat16k);
        constexpr int kTicks = 400, kHoldFrom = 150, kHoldTo = 170;
        std::vector<int16_t> signal = Sine(kTicks, c.amplitude);
        std::vector<int> arrive(kTicks);
        for (int i = 0; i < kTicks; ++i) arrive[size_t(i)] = i >= kHoldFrom && i < kHoldTo ? kHoldTo : i;
        Stream s = PlayStream(src, signal, arrive);
        EXPECT_EQ(log.Count("Play Stop"), 1) << "once in the stall, not after";
        EXPECT_GE(s.buffered[kHoldTo], 15) << "the stall leaves a backlog";
        for (int t = 0; t < kHoldFrom; ++t) EXPECT_LE(s.buffered[size_t(t)], 3) << t;
        const int deadline = kHoldTo + c.deadlineMs / 20;
        for (int t = deadline; t < kTicks; ++t) EXPECT_LE(s.buffered[size_t(t)], 3) << "tick " << t;
        EXPECT_GE(log.Count("clear play buf"), 1);
        // From the restart on, the play is continuous.
        size_t restart = size_t(kHoldTo) * kFrameSamples;
        while (restart < s.played.size() && s.played[restart] == 0) ++restart;
        EXPECT_LE(LargestStep(s.played, restart + 1), SineStep(c.amplitude) * 1.2 + 2);
        AUDIO_LOSS_STATS stats{};
        ASSERT_TRUE(src.GetReport(&stats));
        EXPECT_EQ(stats.bLossPercent, 0);
        EXPECT_EQ(stats.bMaxGap, 0);
    }
}

// Ordinary jitter sheds nothing: payloads that come a tick late, each
// with the next (two a second), dip below the start-up depth and never
// leave a surplus standing, so every frame is played, in order, for a
// minute.
TEST_F(SourceTest, OrdinaryJitterShedsNothing)
{
    LogWatch log;
    AudioSource src(kFormat16k);
    constexpr int kTicks = 3000;
    std::vector<int16_t> signal = Sine(kTicks, 8000);
    std::vector<int> arrive(kTicks);
    for (int i = 0; i < kTicks; ++i) arrive[size_t(i)] = i % 50 == 10 || i % 50 == 30 ? i + 1 : i;
    Stream s = PlayStream(src, signal, arrive);
    EXPECT_EQ(log.Count("clear play buf"), 0);
    EXPECT_EQ(log.Count("Play Stop"), 0);
    size_t first = 0;
    while (first < s.played.size() && s.played[first] == 0) ++first;
    // Payload 0 sets the stream up and is not played.
    ASSERT_GE(s.played.size(), first + size_t(kTicks - 10) * kFrameSamples);
    EXPECT_TRUE(std::equal(s.played.begin() + long(first), s.played.end() - long(10 * kFrameSamples),
                           signal.begin() + kFrameSamples));
}

} // namespace

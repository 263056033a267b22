#include <gtest/gtest.h>

#include <map>
#include <set>
#include <utility>
#include <vector>

#include "AudioCodecTable.h"
#include "AudioProcTestUtil.h"
#include "AudioProcessor.h"
#include "AudioTestData.h"
#include "StreamPacket.h"
#include "VoiceDetector.h"

using namespace audioproc;

namespace {

class ProcessorTest : public ClockTest {};

// Coded frames of a signal from an encoder of its own.
std::vector<std::vector<BYTE>> ReferenceFrames(BYTE codecId, std::vector<int16_t>& signal, int frames)
{
    CAudioCodec* enc = CreateAudioCodec(codecId, 1);
    std::vector<std::vector<BYTE>> out;
    for (int i = 0; i < frames; ++i) {
        std::vector<BYTE> coded(1920);
        int r = enc->EncodeStream(reinterpret_cast<BYTE*>(signal.data() + size_t(i) * kFrameSamples), kFrameBytes,
                                  coded.data(), int(coded.size()));
        coded.resize(size_t(r > 0 ? r : 0));
        out.push_back(coded);
    }
    DestroyAudioCodec(enc);
    return out;
}

TEST_F(ProcessorTest, WithoutCodecNothingIsProduced)
{
    LogWatch log;
    CAudioProcesser proc;
    EXPECT_EQ(proc.GetCodecId(), 15);
    std::vector<int16_t> tone = MakeTone(1, 8000);
    AUDIO_FRAME in = CaptureFrame(tone, 0, 0);
    BYTE area[1896];
    AUDIO_FRAME out{};
    out.dwLength = sizeof area;
    out.pData = area;
    EXPECT_FALSE(proc.Process(&in, &out));
    EXPECT_EQ(out.dwLength, 0u);
    EXPECT_EQ(log.Count("<CAudioProcesser::Process> m_pAudioCodec uninitialize!"), 1);
}

// The processor's suppression follows its detector: frames with voice go,
// the first 30 frames of a pause still go, later ones do not, and the
// first frame with voice goes at once. A second detector fed the same
// frames gives the decisions the rule is checked against.
TEST_F(ProcessorTest, SilenceSuppressionSendsThirtyFramesOfAPause)
{
    std::vector<int16_t> speech = audiotest::ReadPcm("signals/speech.pcm");
    ASSERT_EQ(speech.size() % kFrameSamples, 0u);
    std::vector<int16_t> signal = speech;
    signal.insert(signal.end(), speech.begin(), speech.end());
    const int frames = int(signal.size() / kFrameSamples);

    Sender sender(AUDIO_CODEC_G7221_32K, 0);
    sender.Proc().SetSilenceSuppression(TRUE);
    CVoiceDetector reference;
    std::vector<int> voice(size_t(frames), 0), sent(size_t(frames), 0), expected(size_t(frames), 0);
    int quiet = 0;
    DWORD lastSeq = 0;
    for (int i = 0; i < frames; ++i) {
        voice[size_t(i)] = reference.Detect(signal.data() + size_t(i) * kFrameSamples, kFrameSamples) != 0;
        if (voice[size_t(i)])
            quiet = 0, expected[size_t(i)] = 1;
        else if (quiet >= 30)
            expected[size_t(i)] = 0;
        else
            ++quiet, expected[size_t(i)] = 1;
        AUDIO_FRAME payload{};
        sent[size_t(i)] = !sender.Step(signal, i, &payload).empty();
        if (sent[size_t(i)]) {
            EXPECT_EQ(payload.dwSequence, lastSeq + 1) << "payload sequences count sent payloads only";
            lastSeq = payload.dwSequence;
        }
    }
    EXPECT_EQ(sent, expected);

    // The signal holds pauses long enough to show each edge of the rule.
    int suppressedStarts = 0, voicedAfterSuppressed = 0;
    for (int i = 31; i < frames; ++i) {
        if (!sent[size_t(i)] && sent[size_t(i - 1)]) {
            // The first frame held back: it and the 30 sent before it are
            // frames without voice.
            ++suppressedStarts;
            for (int j = i - 30; j <= i; ++j) EXPECT_FALSE(voice[size_t(j)]) << "frame " << j;
        }
        if (voice[size_t(i)] && !sent[size_t(i - 1)]) {
            ++voicedAfterSuppressed;
            EXPECT_TRUE(sent[size_t(i)]) << "first voiced frame " << i;
        }
    }
    EXPECT_GE(suppressedStarts, 1);
    EXPECT_GE(voicedAfterSuppressed, 1);
}

TEST_F(ProcessorTest, WithoutFecEachFrameIsOneCodedFrame)
{
    std::vector<int16_t> tone = MakeTone(20, 9000);
    auto reference = ReferenceFrames(AUDIO_CODEC_G7221_32K, tone, 20);
    Sender sender(AUDIO_CODEC_G7221_32K, 0);
    for (int i = 0; i < 20; ++i) {
        AUDIO_FRAME payload{};
        std::vector<uint8_t> packet = sender.Step(tone, i, &payload);
        ASSERT_EQ(packet.size(), 6u + 80u);
        EXPECT_EQ(payload.dwSequence, DWORD(i + 1));
        EXPECT_EQ(payload.dwTimeStamp, DWORD(i * 20));
        EXPECT_EQ(payload.dwFecMultiple, 0u);
        EXPECT_EQ(payload.dwCodecId, 7u);
        EXPECT_EQ(packet[3], 7);  // codec 7, FEC multiple 0
        EXPECT_EQ(std::vector<BYTE>(packet.begin() + 6, packet.end()), reference[size_t(i)]);
    }
}

// Codec 7 (80-byte frames) with each FEC type: the packet size, one data
// packet per payload, one payload every m frames, the parity per payload
// as the scheduler spreads it, every parity packet sent once, and the data
// symbols holding the coded frames in capture order.
TEST_F(ProcessorTest, FecPacketsPerTypeWithCodec7)
{
    struct Case {
        int type, m, k, n, packet, limit;
    } cases[] = {
        {1, 1, 6, 12, 84, 1}, {2, 2, 6, 12, 164, 1}, {3, 2, 8, 24, 164, 2},
        {4, 2, 12, 24, 164, 1}, {5, 2, 16, 48, 164, 2}, {6, 3, 32, 64, 244, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "FEC type " << c.type);
        EXPECT_EQ(g_FecTypeInfo[c.type].bMultiple, c.m);
        EXPECT_EQ(g_FecTypeInfo[c.type].bData, c.k);
        EXPECT_EQ(g_FecTypeInfo[c.type].bTotal, c.n);
        const int blocks = 5;
        const int frames = c.m * c.k * blocks;
        std::vector<int16_t> tone = MakeTone(frames, 9000);
        auto reference = ReferenceFrames(AUDIO_CODEC_G7221_32K, tone, frames);
        Sender sender(AUDIO_CODEC_G7221_32K, c.type);
        EXPECT_EQ(sender.Proc().GetFecType(), c.type);
        int p = 0;
        std::set<std::pair<int, int>> parity;
        for (int i = 0; i < frames; ++i) {
            AUDIO_FRAME payload{};
            std::vector<uint8_t> packet = sender.Step(tone, i, &payload);
            if ((i + 1) % c.m != 0) {
                EXPECT_TRUE(packet.empty()) << "frame " << i;
                continue;
            }
            ASSERT_FALSE(packet.empty()) << "frame " << i;
            EXPECT_EQ(int(payload.dwFecMultiple), c.m);
            EXPECT_EQ(packet[3], BYTE(7 | c.m << 5));
            const int len = int(payload.dwLength);
            ASSERT_EQ(len % c.packet, 0) << "payload " << p;
            const int count = len / c.packet;
            const int wantParity = p < c.k ? 0 : p < 2 * c.k ? 1 : c.limit;
            EXPECT_EQ(count - 1, wantParity) << "payload " << p;
            FecHead data = FecHeadUnpack(LoadLE32(payload.pData));
            EXPECT_EQ(data.block, p / c.k);
            EXPECT_EQ(data.index, p % c.k);
            EXPECT_EQ(data.k, c.k);
            EXPECT_EQ(data.m, c.n - c.k);
            for (int f = 0; f < c.m; ++f) {
                const BYTE* sym = payload.pData + 4 + f * 80;
                EXPECT_EQ(std::vector<BYTE>(sym, sym + 80), reference[size_t(i - c.m + 1 + f)]);
            }
            for (int j = 1; j < count; ++j) {
                FecHead h = FecHeadUnpack(LoadLE32(payload.pData + j * c.packet));
                EXPECT_GE(h.index, c.k);
                EXPECT_LT(h.index, c.n);
                EXPECT_LT(int(h.block), int(data.block));
                EXPECT_TRUE(parity.insert({h.block, h.index}).second) << "parity sent twice";
            }
            ++p;
        }
        EXPECT_EQ(p, c.k * blocks);
        // Every parity packet of the blocks that are two blocks back is out.
        for (int b = 0; b < blocks - 2; ++b)
            for (int idx = c.k; idx < c.n; ++idx) EXPECT_TRUE(parity.count({b, idx})) << b << "/" << idx;
    }
}

TEST_F(ProcessorTest, ImpossibleFecCombinationsFailSetup)
{
    std::vector<int16_t> tone = MakeTone(6, 9000);
    {
        // Raw 640-byte frames: type 6 would make 1920-byte symbols.
        Sender sender(AUDIO_CODEC_RAW16K, 0);
        EXPECT_FALSE(sender.Proc().SetFecType(6));
        EXPECT_EQ(sender.Proc().GetFecType(), 6);
        AUDIO_FRAME payload{};
        EXPECT_EQ(sender.Step(tone, 0, &payload).size(), 6u + 640u);
        EXPECT_EQ(payload.dwFecMultiple, 0u);
        // The stored type applies with the next codec that fits.
        EXPECT_TRUE(sender.Proc().SetCodec(AUDIO_CODEC_G7221_32K));
        EXPECT_TRUE(sender.Step(tone, 1).empty());
        EXPECT_TRUE(sender.Step(tone, 2).empty());
        EXPECT_EQ(sender.Step(tone, 3, &payload).size(), 6u + 244u);
        EXPECT_EQ(payload.dwFecMultiple, 3u);
    }
    {
        // With FEC on, the raw codec cannot be selected.
        LogWatch log;
        CAudioProcesser proc;
        EXPECT_TRUE(proc.SetCodec(AUDIO_CODEC_G7221_32K));
        EXPECT_TRUE(proc.SetFecType(2));
        EXPECT_FALSE(proc.SetCodec(AUDIO_CODEC_RAW16K));
        EXPECT_EQ(proc.GetCodecId(), 0);
        AUDIO_FRAME in = CaptureFrame(tone, 0, 0);
        BYTE area[1896];
        AUDIO_FRAME out{};
        out.dwLength = sizeof area;
        out.pData = area;
        EXPECT_FALSE(proc.Process(&in, &out));
        EXPECT_EQ(log.Count("m_pAudioCodec uninitialize"), 1);
        EXPECT_FALSE(proc.SetCodec(2)) << "no table entry";
    }
    {
        // Parameters outside the limits change nothing: FEC type 2 goes on.
        Sender sender(AUDIO_CODEC_G7221_32K, 2);
        const int bad[][3] = {{33, 40, 1}, {5, 4, 1}, {6, 65, 1}, {6, 12, 6}, {-1, 12, 1}, {6, 12, -1}};
        for (const auto& b : bad) EXPECT_FALSE(sender.Proc().SetupFec(b[0], b[1], b[2]));
        EXPECT_TRUE(sender.Step(tone, 0).empty());
        EXPECT_EQ(sender.Step(tone, 1).size(), 6u + 164u);
        // 39 parity packets per block is more than the code allows: FEC off.
        EXPECT_FALSE(sender.Proc().SetupFec(1, 40, 1));
        EXPECT_EQ(sender.Step(tone, 2).size(), 6u + 80u);
        EXPECT_TRUE(sender.Proc().SetupFec(0, 0, 0));
        EXPECT_EQ(sender.Step(tone, 3).size(), 6u + 80u);
    }
    EXPECT_FALSE(CAudioProcesser().SetFecType(7));
    EXPECT_FALSE(CAudioProcesser().SetFecType(-1));
}

// Adaptive FEC: each window is six reports one second apart; the sixth
// closes the window (more than 5 s since the last decision).
class AdaptiveFecTest : public ClockTest {
protected:
    static void Window(CAudioProcesser& proc, const std::vector<int>& losses)
    {
        for (int loss : losses) {
            Advance(1000);
            AUDIO_LOSS_STATS stats{};
            stats.bLossPercent = BYTE(loss);
            EXPECT_EQ(proc.OnLossReport(&stats), 1);
        }
    }
};

TEST_F(AdaptiveFecTest, TypeFollowsReportedLossWindowByWindow)
{
    struct Case {
        const char* name;
        int startType;
        std::vector<int> reports;            // one window's reports
        std::map<int, int> typeAfterWindow;  // window number -> type
    } cases[] = {
        {"30% from type 2", 2, {30, 30, 30, 30, 30, 30}, {{1, 2}, {2, 2}, {3, 4}, {5, 4}, {6, 5}, {9, 5}, {20, 5}}},
        {"30% from type 0", 0, {30, 30, 30, 30, 30, 30}, {{2, 0}, {3, 2}, {6, 4}, {9, 5}}},
        {"10% from type 1", 1, {10, 10, 10, 10, 10, 10}, {{2, 1}, {3, 2}, {6, 3}, {9, 4}, {12, 5}, {30, 5}}},
        {"one report in six at 40%", 2, {0, 0, 40, 0, 0, 0}, {{2, 2}, {3, 4}}},
        {"3% is neither up nor down", 2, {3, 3, 3, 3, 3, 3}, {{10, 2}, {40, 2}}},
        {"no loss never below 1", 1, {0, 0, 0, 0, 0, 0}, {{31, 1}, {100, 1}}},
        {"no loss from type 3", 3, {0, 0, 0, 0, 0, 0}, {{30, 3}, {31, 2}, {61, 2}, {62, 1}, {150, 1}}},
        {"loss above 49% counts as 49", 1, {100, 100, 100, 100, 100, 100}, {{3, 3}}},
        {"type 6 is left alone", 6, {30, 30, 30, 30, 30, 30}, {{3, 6}, {9, 6}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sender sender(AUDIO_CODEC_G7221_32K, c.startType);
        CAudioProcesser& proc = sender.Proc();
        proc.SetAdaptiveFec(TRUE);
        int last = c.typeAfterWindow.rbegin()->first;
        for (int w = 1; w <= last; ++w) {
            Window(proc, c.reports);
            auto it = c.typeAfterWindow.find(w);
            if (it != c.typeAfterWindow.end()) {
                EXPECT_EQ(proc.GetFecType(), it->second) << "after window " << w;
            }
        }
    }
}

TEST_F(AdaptiveFecTest, ReportsAreIgnoredWhileAdaptationIsOff)
{
    Sender sender(AUDIO_CODEC_G7221_32K, 2);
    for (int w = 0; w < 5; ++w) Window(sender.Proc(), {30, 30, 30, 30, 30, 30});
    EXPECT_EQ(sender.Proc().GetFecType(), 2);
    // Switching on starts a fresh window.
    sender.Proc().SetAdaptiveFec(TRUE);
    for (int w = 0; w < 3; ++w) Window(sender.Proc(), {30, 30, 30, 30, 30, 30});
    EXPECT_EQ(sender.Proc().GetFecType(), 4);
}

} // namespace

// Two engines set up as the programs set up their sound, A's payloads going
// to B, on the manual clock: how soon each onset at A's microphone is heard
// at B's speaker, after a pause (silence suppression stops the stream) and
// within continuous speech (the stream never stops), at every FEC type the
// adaptive rule uses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "MediaLogLines.h"
#include "MouthToEar.h"

using namespace mouthtoear;

namespace {

constexpr int kPeriodMs = 1100, kBurstMs = 200, kPhaseMs = kPeriodMs - kBurstMs + 4;

// A's payloads into B as source 5; while held (from holdFrom to holdTo ms
// of A's capture) they are kept and then handed over together, as after a
// stall of the network.
struct HoldingRelay {
    CAudioEngine* to = nullptr;
    ULONGLONG start = 0, holdFrom = 0, holdTo = 0;
    std::vector<std::vector<BYTE>> held;
    std::vector<AUDIO_FRAME> heads;
    static int Data(void* user, AUDIO_FRAME* f)
    {
        auto* r = static_cast<HoldingRelay*>(user);
        const ULONGLONG t = PlatformTest_ClockNow() - r->start;
        AUDIO_FRAME g = *f;
        g.dwSourceId = 5;
        if (t >= r->holdFrom && t < r->holdTo) {
            r->held.emplace_back(f->pData, f->pData + f->dwLength);
            r->heads.push_back(g);
            return int(f->dwLength);
        }
        for (size_t i = 0; i < r->held.size(); i++) {
            r->heads[i].pData = r->held[i].data();
            r->to->InsertPacket(&r->heads[i]);
        }
        r->held.clear();
        r->heads.clear();
        r->to->InsertPacket(&g);
        return int(f->dwLength);
    }
};

// A 440 Hz burst of kBurstMs at kPhaseMs of every period; the delay of
// each burst's onset at B, for the periods skip .. periods - 1.
std::vector<double> BurstDelays(const ProgramSound& sound, int periods, int skip, int holdFrom = 0, int holdTo = 0)
{
    PlatformTest_UseManualClock();
    PlatformTest_MediaUseVirtualDevices(1, 2);
    PlatformTest_MediaPreferDirectSound(TRUE);
    std::vector<short> one(size_t(kPeriodMs * 16), 0);
    for (int k = 0; k < kBurstMs * 16; k++)
        one[size_t((kPhaseMs * 16 + k) % (kPeriodMs * 16))] = short(8000 * std::sin(2 * M_PI * 440.0 * k / 16000));
    PlatformTest_MediaCaptureSamples(0, one, 16000, true);
    CAudioEngine* a = CreateAudioManager();
    CAudioEngine* b = CreateAudioManager();
    b->AddSource(5);
    HoldingRelay relay;
    relay.to = b;
    relay.holdFrom = ULONGLONG(holdFrom);
    relay.holdTo = ULONGLONG(holdTo);
    relay.start = PlatformTest_ClockNow();
    a->StartCapture(0, &relay, &HoldingRelay::Data);
    b->StartCapture(0, nullptr, nullptr);
    ApplyProgramSound(a, sound);
    ApplyProgramSound(b, sound);
    int on = 1;
    a->SetParam(AUDIO_PARAM_SEND, &on);
    PlatformTest_MediaAdvance(30, 1);
    a->StartPlay(0);
    b->StartPlay(1);
    PlatformTest_MediaAdvance(ULONGLONG(kPeriodMs) * ULONGLONG(periods + 1) - 30, 1);
    std::vector<double> delays;
    for (double t : PlayedOnsets(1)) {
        const double since = t - double(relay.start) - kPhaseMs;
        const double k = std::floor(since / kPeriodMs);
        if (k >= skip && k < periods)
            delays.push_back(since - k * kPeriodMs);
    }
    DestroyAudioManager(a);
    DestroyAudioManager(b);
    PlatformTest_UseRealClock();
    return delays;
}

double Median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Continuous speech is heard as soon as speech after a pause, at every FEC
// type: the stream's first payload does not hold its first block back.
TEST(EngineMouthToEar, OnsetsInContinuousSpeechComeAsSoonAsAfterAPause)
{
    for (int fec = 1; fec <= 5; fec++) {
        SCOPED_TRACE(testing::Message() << "FEC type " << fec);
        ProgramSound sound;
        sound.fecType = fec;
        const std::vector<double> paused = BurstDelays(sound, 5, 2);
        sound.vad = 0;
        const std::vector<double> continuous = BurstDelays(sound, 5, 2);
        ASSERT_EQ(paused.size(), 3u);
        ASSERT_EQ(continuous.size(), 3u);
        for (double ms : continuous)
            EXPECT_NEAR(ms, Median(paused), 10.0);
    }
}

// 60 s of continuous speech leave no backlog: without a stall nothing is
// shed and every onset comes as soon as after a pause; a stall of the
// network (400 ms held in the quiet between two bursts, from 300 ms after
// one ends at A's microphone) leaves a backlog that is shed once while the
// speech goes on, after which onsets come as soon as after a pause again.
TEST(EngineMouthToEar, NoBacklogAfterAMinuteOfContinuousSpeech)
{
    struct Case {
        int fecType;
        bool stall;
    } cases[] = {{2, false}, {2, true}, {5, true}};
    constexpr int kPeriods = 60000 / kPeriodMs + 1;
    constexpr int kHoldFrom = 3 * kPeriodMs + 300;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "FEC type " << c.fecType << (c.stall ? ", stall" : ""));
        ProgramSound sound;
        sound.fecType = c.fecType;
        const double paused = Median(BurstDelays(sound, 5, 2));
        sound.vad = 0;
        MediaLogLines log;
        const std::vector<double> delays =
            c.stall ? BurstDelays(sound, kPeriods, 2, kHoldFrom, kHoldFrom + 400) : BurstDelays(sound, kPeriods, 2);
        ASSERT_EQ(delays.size(), size_t(kPeriods - 2));
        EXPECT_NEAR(delays[0], paused, 10.0);
        if (c.stall) {
            EXPECT_GT(delays[1], paused + 300) << "the stall leaves a backlog";
            EXPECT_EQ(log.Count("clear play buf"), 1);
        } else {
            for (double ms : delays)
                EXPECT_NEAR(ms, paused, 10.0);
            EXPECT_EQ(log.Count("clear play buf"), 0);
        }
        for (size_t i = delays.size() - 3; i < delays.size(); i++)
            EXPECT_NEAR(delays[i], paused, 10.0) << "burst " << i;
    }
}

}  // namespace

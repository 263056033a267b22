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

// A 440 Hz burst of kBurstMs at kPhaseMs of every period; the delay of
// each burst's onset at B, for the periods skip .. periods - 1.
std::vector<double> BurstDelays(const ProgramSound& sound, int periods, int skip, Stall stall = {})
{
    return MouthToEarEnginesBursts(sound, kPeriodMs, kBurstMs, kPhaseMs, 30, periods, skip, stall);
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
// one ends at A's microphone) leaves a backlog, which is shed while the
// speech goes on: every onset spoken from 2 s after the stall's end comes
// as soon as after a pause again.
TEST(EngineMouthToEar, NoBacklogAfterAMinuteOfContinuousSpeech)
{
    struct Case {
        int fecType;
        bool stall;
    } cases[] = {{2, false}, {0, true}, {2, true}, {5, true}};
    constexpr int kPeriods = 60000 / kPeriodMs + 1;
    constexpr int kSkip = 2;
    constexpr Stall kStall{3 * kPeriodMs + 300, 3 * kPeriodMs + 700};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "FEC type " << c.fecType << (c.stall ? ", stall" : ""));
        ProgramSound sound;
        sound.fecType = c.fecType;
        const double paused = Median(BurstDelays(sound, 5, kSkip));
        sound.vad = 0;
        MediaLogLines log;
        const std::vector<double> delays = BurstDelays(sound, kPeriods, kSkip, c.stall ? kStall : Stall{});
        ASSERT_EQ(delays.size(), size_t(kPeriods - kSkip));
        EXPECT_NEAR(delays[0], paused, 10.0);
        if (!c.stall) {
            for (double ms : delays)
                EXPECT_NEAR(ms, paused, 10.0);
            EXPECT_EQ(log.Count("clear play buf"), 0);
            continue;
        }
        // Burst i is spoken at (i + kSkip) periods and kPhaseMs of stream time.
        int checked = 0;
        for (size_t i = 0; i < delays.size(); i++) {
            const int spoken = (int(i) + kSkip) * kPeriodMs + kPhaseMs;
            if (spoken >= kStall.toMs + 2000) {
                EXPECT_NEAR(delays[i], paused, 10.0)
                    << "burst " << i << ", " << spoken - kStall.toMs << " ms after the stall";
                checked++;
            }
        }
        EXPECT_GT(checked, 45);
        EXPECT_GE(log.Count("clear play buf"), 1) << "the stall left a backlog";
    }
}

}  // namespace

// Two engines set up as the programs set up their sound, A's payloads going
// to B, on the manual clock: how soon each onset at A's microphone is heard
// at B's speaker, after a pause (silence suppression stops the stream) and
// within continuous speech (the stream never stops), at every FEC type the
// adaptive rule uses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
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
// as soon as after a pause again, also when a payload was lost 2 s before
// the stall (the depth already covers the loss's recovery).
TEST(EngineMouthToEar, NoBacklogAfterAMinuteOfContinuousSpeech)
{
    struct Case {
        int fecType;
        bool stall;
        bool lossBefore;
    } cases[] = {{2, false, false}, {0, true, false}, {2, true, false},
                 {5, true, false},  {2, true, true},  {5, true, true}};
    constexpr int kPeriods = 60000 / kPeriodMs + 1;
    constexpr int kSkip = 2;
    constexpr Stall kStall{3 * kPeriodMs + 300, 3 * kPeriodMs + 700};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "FEC type " << c.fecType << (c.stall ? ", stall" : "")
                                        << (c.lossBefore ? ", a loss 2 s before" : ""));
        ProgramSound sound;
        sound.fecType = c.fecType;
        const double paused = Median(BurstDelays(sound, 5, kSkip));
        sound.vad = 0;
        MediaLogLines log;
        const Loss loss{c.lossBefore ? kStall.fromMs - 2000 : -1, false};
        // Each onset counts for the burst it follows by half a period less
        // to half a period more than after a pause.
        const std::vector<double> delays =
            MouthToEarEnginesBursts(sound, kPeriodMs, kBurstMs, kPhaseMs, 30, kPeriods, kSkip,
                                    c.stall ? kStall : Stall{}, loss, nullptr, int(paused) - kPeriodMs / 2);
        ASSERT_EQ(delays.size(), size_t(kPeriods - kSkip));
        // The first burst counted, when it is heard before the stall.
        if (!c.stall || kSkip * kPeriodMs + kPhaseMs + paused < kStall.fromMs)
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

// A 440 Hz tone that never stops (a whole number of its periods in each
// period of the microphone's loop) through the engines, continuous and with
// noise suppression, echo cancelling and gain control off so that B plays
// it as A sends it, for ms of stream time: what B played.
BurstsPlayed ToneThroughEngines(int fecType, int ms, Loss loss, Stall stall = {})
{
    ProgramSound sound;
    sound.fecType = fecType;
    sound.vad = 0;
    sound.ans = 0;
    sound.aec = 0;
    sound.autoMic = 0;
    BurstsPlayed played;
    MouthToEarEnginesBursts(sound, kPeriodMs, kPeriodMs, 0, 30, ms / kPeriodMs, 0, stall, loss, &played);
    return played;
}

// The longest run (samples) of near-silence and the largest step between
// two samples in what B played from fromMs to toMs of stream time.
struct Stretch {
    int silentRun = 0;
    int step = 0;
};
Stretch Measure(const BurstsPlayed& p, int fromMs, int toMs)
{
    Stretch out;
    const long from = std::max(0L, long((fromMs - p.firstMs) * p.rate / 1000));
    const long to = std::min(long(p.played.size()), long((toMs - p.firstMs) * p.rate / 1000));
    int run = 0;
    for (long i = from; i < to; i++) {
        run = std::abs(int(p.played[size_t(i)])) < 100 ? run + 1 : 0;
        out.silentRun = std::max(out.silentRun, run);
        if (i > from)
            out.step = std::max(out.step, std::abs(int(p.played[size_t(i)]) - int(p.played[size_t(i - 1)])));
    }
    return out;
}

// FEC makes one loss inaudible: a data packet lost at the start of a block
// (whose recovery waits longest, for the next block's first packet) in a
// continuous tone leaves no gap in B's sound, and B never stops playing.
TEST(EngineLoss, OneRecoverableLossLeavesNoGap)
{
    for (int fec : {2, 5}) {
        SCOPED_TRACE(testing::Message() << "FEC type " << fec);
        MediaLogLines log;
        const BurstsPlayed p = ToneThroughEngines(fec, 8 * kPeriodMs, Loss{4000, true});
        ASSERT_GE(p.lostAt, 4000) << "a payload was lost";
        ASSERT_FALSE(p.played.empty());
        // From once B plays (within 1.5 s) to the end.
        const Stretch s = Measure(p, 1500, int(p.firstMs) + int(p.played.size() * 1000 / size_t(p.rate)) - 100);
        EXPECT_LE(s.silentRun, p.rate / 1000) << "a gap of " << s.silentRun * 1000 / p.rate << " ms";
        EXPECT_EQ(log.Count("Play Stop"), 0);
        EXPECT_EQ(log.Count("FEC Lost"), 0) << "the block's parity restored the packet";
    }
}

// Where B's playout runs dry (a stall of the network in the middle of a
// tone) and then plays again, its sound fades out and in: no step between
// two samples is larger than the tone's own largest step.
TEST(EngineLoss, RunningDryAndResumingFades)
{
    for (int fec : {0, 2}) {
        SCOPED_TRACE(testing::Message() << "FEC type " << fec);
        MediaLogLines log;
        const BurstsPlayed p = ToneThroughEngines(fec, 6 * kPeriodMs, Loss{}, Stall{3000, 3400});
        ASSERT_FALSE(p.played.empty());
        ASSERT_GE(log.Count("Play Stop"), 1) << "B ran dry in the stall";
        const Stretch own = Measure(p, 1500, 2900);
        const Stretch around = Measure(p, 2900, 5500);
        ASSERT_GT(own.step, 500) << "the tone plays before the stall";
        EXPECT_GT(around.silentRun, p.rate / 10) << "B was silent in the stall";
        EXPECT_LE(around.step, own.step + own.step / 20) << "the tone's own largest step is " << own.step;
    }
}

}  // namespace

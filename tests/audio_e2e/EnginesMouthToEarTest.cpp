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

// The sound with no processing but the codec: no silence suppression (the
// stream never stops), no noise suppression, echo cancelling or automatic
// microphone level, so that what B plays is what A's microphone took.
ProgramSound PlainSound(int fecType)
{
    ProgramSound sound;
    sound.fecType = fecType;
    sound.vad = 0;
    sound.ans = 0;
    sound.aec = 0;
    sound.autoMic = 0;
    return sound;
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
// as soon as after a pause again; when payloads were lost 2.5 and 2 s
// before the stall, as soon as at the depth those losses grew to, and once
// 20 s have passed without a loss as soon as after a pause again.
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
                                        << (c.lossBefore ? ", losses 2.5 and 2 s before" : ""));
        ProgramSound sound;
        sound.fecType = c.fecType;
        const double paused = Median(BurstDelays(sound, 5, kSkip));
        sound.vad = 0;
        MediaLogLines log;
        const Loss loss{c.lossBefore ? kStall.fromMs - 2500 : -1, false, -1, 1, 0, 1,
                        c.lossBefore ? kStall.fromMs - 2000 : -1};
        // Each onset counts for the burst it follows by half a period less
        // to half a period more than after a pause (with a loss, than
        // halfway to the depth a block's recovery needs, k groups of 40 ms
        // deeper).
        const int deeper = c.lossBefore ? (c.fecType == 2 ? 6 : 16) * 40 : 0;
        const std::vector<double> delays = MouthToEarEnginesBursts(sound, kPeriodMs, kBurstMs, kPhaseMs, 30, kPeriods,
                                                                   kSkip, c.stall ? kStall : Stall{}, loss, nullptr,
                                                                   int(paused) + deeper / 2 - kPeriodMs / 2);
        ASSERT_EQ(delays.size(), size_t(kPeriods - kSkip));
        // The first burst counted, when it is heard before the stall.
        if (!c.lossBefore && (!c.stall || kSkip * kPeriodMs + kPhaseMs + paused < kStall.fromMs)) {
            EXPECT_NEAR(delays[0], paused, 10.0);
        }
        if (!c.stall) {
            for (double ms : delays)
                EXPECT_NEAR(ms, paused, 10.0);
            EXPECT_EQ(log.Count("clear play buf"), 0);
            continue;
        }
        // Burst i is spoken at (i + kSkip) periods and kPhaseMs of stream time.
        // After losses the depth holds what a block's recovery needs for 20 s
        // (the bursts before the stall show it), then goes back down.
        // (the first burst counted from 2 s after the stall shows it)
        const size_t firstAfter = size_t((kStall.toMs + 2000 - kPhaseMs + kPeriodMs - 1) / kPeriodMs - kSkip);
        const double grown = c.lossBefore ? delays[firstAfter] : paused;
        if (c.lossBefore) {
            EXPECT_GT(grown, paused + 100) << "the depth grew after the losses";
        }
        int checked = 0;
        for (size_t i = 0; i < delays.size(); i++) {
            const int spoken = (int(i) + kSkip) * kPeriodMs + kPhaseMs;
            const bool deep = c.lossBefore && spoken < loss.thenAtMs + 20000;
            if (c.lossBefore && spoken >= loss.thenAtMs + 20000 && spoken < loss.thenAtMs + 25000)
                continue;  // going back down
            if (spoken >= kStall.toMs + 2000) {
                EXPECT_NEAR(delays[i], deep ? grown : paused, 10.0)
                    << "burst " << i << ", " << spoken - kStall.toMs << " ms after the stall";
                checked++;
            }
        }
        EXPECT_GT(checked, c.lossBefore ? 40 : 45);
        EXPECT_GE(log.Count("clear play buf"), 1) << "the stall left a backlog";
    }
}

// A 440 Hz tone that never stops (a whole number of its periods in each
// period of the microphone's loop) through the engines, continuous and with
// noise suppression, echo cancelling and gain control off so that B plays
// it as A sends it, for ms of stream time: what B played.
BurstsPlayed ToneThroughEngines(int fecType, int ms, Loss loss, Stall stall = {})
{
    ProgramSound sound = PlainSound(fecType);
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

// Without loss a FEC stream plays as shallow as a plain one: mouth to ear
// at FEC types 2 and 5 is within 60 ms of FEC type 0's, after a pause and
// in continuous speech.
TEST(EngineMouthToEar, WithoutLossFecStreamsPlayWithin60MsOfPlainOnes)
{
    for (int vad : {1, 0}) {
        ProgramSound sound;
        sound.vad = vad;
        sound.fecType = 0;
        const double plain = Median(BurstDelays(sound, 5, 2));
        ASSERT_GT(plain, 0);
        for (int fec : {2, 5}) {
            SCOPED_TRACE(testing::Message() << "FEC type " << fec << (vad ? ", after a pause" : ", continuous"));
            sound.fecType = fec;
            const std::vector<double> delays = BurstDelays(sound, 5, 2);
            ASSERT_EQ(delays.size(), 3u);
            for (double ms : delays)
                EXPECT_LE(ms, plain + 60) << "FEC type 0 takes " << plain << " ms";
        }
    }
}

// A 440 Hz tone in bursts of kToneBurstMs with pauses (quiet frames still
// sent, silence suppression off), passed as A sends it; the bursts' onsets
// give B's delay over time.
constexpr int kToneBurstMs = 700;
BurstsPlayed ToneBurstsThroughEngines(int fecType, int ms, Loss loss)
{
    ProgramSound sound = PlainSound(fecType);
    BurstsPlayed played;
    MouthToEarEnginesBursts(sound, kPeriodMs, kToneBurstMs, 100, 30, ms / kPeriodMs, 0, {}, loss, &played);
    return played;
}

// The delay of the burst spoken at stream time ms (-1: none heard).
double DelayAt(const BurstsPlayed& p, int ms)
{
    const size_t k = size_t(ms / kPeriodMs);
    return k < p.periodDelay.size() ? p.periodDelay[k] : -1;
}

// Each burst heard from period `from` on: the longest run of near-silence
// within it, the largest step between two samples in it, and how long it
// sounds (ms from its onset to its last loud sample).
struct BurstSound {
    int silentRun = 0, step = 0;
    double loudMs = 0;
};
std::vector<BurstSound> Bursts(const BurstsPlayed& p, size_t from)
{
    std::vector<BurstSound> out;
    for (size_t k = from; k < p.periodDelay.size(); k++) {
        BurstSound b;
        if (p.periodDelay[k] >= 0) {
            const double onset = double(k) * kPeriodMs + 100 + p.periodDelay[k] - p.firstMs;
            const long first = long(onset * p.rate / 1000);
            const long end = std::min(long(p.played.size()), first + long((kToneBurstMs + 100) * p.rate / 1000));
            long last = first;
            int run = 0;
            for (long i = first; i < end; i++) {
                const int v = p.played[size_t(i)];
                if (std::abs(v) > 2000)
                    last = i;
                if (i > first)
                    b.step = std::max(b.step, std::abs(v - int(p.played[size_t(i - 1)])));
            }
            for (long i = first; i <= last; i++) {
                run = std::abs(int(p.played[size_t(i)])) < 100 ? run + 1 : 0;
                b.silentRun = std::max(b.silentRun, run);
            }
            b.loudMs = double(last - first) * 1000.0 / p.rate;
        }
        out.push_back(b);
    }
    return out;
}

// The depth follows the loss: the stream plays shallow while losses stay
// alone (a loss, which the shallow depth cannot wait for, is concealed);
// when a second comes within 10 s (concealed too) it grows to the depth a
// block's recovery needs without a cut (the rest of that burst stretched a
// little, the pause after it held), so a later loss even at the start of a
// block is restored; after 20 s without a loss it goes back down, shedding
// quiet frames only. No burst has a gap, loses any of its sound or steps
// more than the tone.
TEST(EngineLoss, TheDepthGrowsWhenLossesRecurAndGoesBackDownAtQuietFrames)
{
    for (int fec : {2, 5}) {
        SCOPED_TRACE(testing::Message() << "FEC type " << fec);
        MediaLogLines log;
        const int groupMs = 40, k = fec == 2 ? 6 : 16;
        // The first loss in the middle of a burst, the second a few bursts
        // later (both at the shallow depth), the third at the grown depth.
        const BurstsPlayed p =
            ToneBurstsThroughEngines(fec, 38 * kPeriodMs, Loss{2600, true, -1, 1, 0, 1, 6000, {9500}});
        ASSERT_EQ(p.lostTimes.size(), 3u);
        const double shallow = DelayAt(p, 2 * kPeriodMs);
        ASSERT_GT(shallow, 0);
        // Shallow until the second loss.
        for (int ms = 3 * kPeriodMs; ms + kPeriodMs < p.lostTimes[1]; ms += kPeriodMs)
            EXPECT_NEAR(DelayAt(p, ms), shallow, 10.0) << "the burst spoken at " << ms << " ms";
        // Grown from the pause after the second loss until 20 s after the
        // third.
        for (int ms = 7 * kPeriodMs; ms + kPeriodMs < p.lostTimes[2] + 20000; ms += kPeriodMs)
            EXPECT_GE(DelayAt(p, ms), shallow + (k - 1) * groupMs) << "the burst spoken at " << ms << " ms";
        // Back down within 5 s more.
        for (int ms = int(p.lostTimes[2]) + 25000; ms < 37 * kPeriodMs; ms += kPeriodMs)
            EXPECT_NEAR(DelayAt(p, ms), shallow, 10.0) << "the burst spoken at " << ms << " ms";
        const std::vector<BurstSound> bursts = Bursts(p, 2);
        ASSERT_GT(bursts[0].step, 500);
        for (size_t i = 0; i + 1 < bursts.size(); i++) {
            SCOPED_TRACE(testing::Message() << "burst " << i + 2);
            EXPECT_LE(bursts[i].silentRun, p.rate / 1000);
            EXPECT_LE(bursts[i].step, bursts[0].step + bursts[0].step / 20);
            // Stretched only while growing; never cut.
            const int spoken = int(i + 2) * kPeriodMs;
            EXPECT_GE(bursts[i].loudMs, kToneBurstMs - 5.0);
            if (spoken < p.lostTimes[1] - kPeriodMs || spoken > p.lostTimes[2] + 2 * kPeriodMs)
                EXPECT_LE(bursts[i].loudMs, kToneBurstMs + 5.0);
            else
                EXPECT_LE(bursts[i].loudMs, kToneBurstMs + 100.0);
        }
        EXPECT_EQ(log.Count("FEC Lost"), 2) << "the first two losses are concealed, the third restored";
    }
}

// A loss alone grows nothing: after one lost payload (at the start, middle
// or end of a block), two in a row, or two 15 s apart, every later burst is
// heard as soon as before the loss; two 5 s apart grow the depth from the
// pause after the second. The bursts (with quiet pauses between them) are
// tone, sent whole.
TEST(EngineLoss, OnlyLossesThatRecurGrowTheDepth)
{
    struct Case {
        int fec;
        int index;  // of the (first) lost data packet in its block
        int inARow;
        int secondAtMs;  // -1: none
        bool grows;
    } cases[] = {{2, 0, 1, -1, false}, {2, 3, 1, -1, false},    {2, 5, 1, -1, false},
                 {2, 2, 2, -1, false}, {2, 0, 1, 17600, false}, {2, 0, 1, 7600, true},
                 {5, 0, 1, -1, false}, {5, 8, 1, -1, false},    {5, 0, 2, -1, false},
                 {5, 0, 1, 7600, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "FEC type " << c.fec << ", index " << c.index << ", " << c.inARow
                                        << " in a row, second loss at " << c.secondAtMs);
        const int k = c.fec == 2 ? 6 : 16;
        const BurstsPlayed p = ToneBurstsThroughEngines(c.fec, 22 * kPeriodMs,
                                                        Loss{2600, false, c.index, c.inARow, 0, 1, c.secondAtMs});
        ASSERT_EQ(p.lostTimes.size(), size_t(c.inARow + (c.secondAtMs < 0 ? 0 : 1)));
        const double shallow = DelayAt(p, 2 * kPeriodMs);
        ASSERT_GT(shallow, 0);
        for (int ms = 3 * kPeriodMs; ms < 21 * kPeriodMs; ms += kPeriodMs) {
            if (c.grows && ms > p.lostTimes[1] + kPeriodMs) {
                EXPECT_GE(DelayAt(p, ms), shallow + (k - 1) * 40) << "the burst spoken at " << ms << " ms";
            } else if (!c.grows || ms + kPeriodMs < p.lostTimes[1]) {
                EXPECT_NEAR(DelayAt(p, ms), shallow, 10.0) << "the burst spoken at " << ms << " ms";
            }
        }
    }
}

// Runs of 2 ms or more of near-silence in what B played from fromMs to
// 300 ms before its end.
int Gaps(const BurstsPlayed& p, int fromMs)
{
    int gaps = 0, run = 0;
    const size_t end = p.played.size() - std::min(p.played.size(), size_t(p.rate * 3 / 10));
    for (size_t i = size_t(std::max(0.0, (fromMs - p.firstMs) * p.rate / 1000)); i < end; i++) {
        run = std::abs(int(p.played[i])) < 100 ? run + 1 : 0;
        if (run == p.rate / 500)
            gaps++;
    }
    return gaps;
}

// A tone that never stops (no quiet frame to hold at) at 5 % random loss
// for two minutes: the depth grows by stretching the sound; every group
// missing at its time to play is concealed (silent only where three or
// more payloads were lost in a row, no step larger than the tone's own),
// the play goes on, copies that come later are not played, and no lag is
// left: once grown (in 20 s), every onset comes as late as the first at
// that depth.
TEST(EngineLoss, GroupsMissingAtTheirTimeAreConcealedAndLeaveNoLag)
{
    for (int fec : {2, 5}) {
        SCOPED_TRACE(testing::Message() << "FEC type " << fec);
        MediaLogLines log;
        ProgramSound sound = PlainSound(fec);
        BurstsPlayed p;
        Loss loss{3000};
        loss.randomPercent = 5;
        loss.seed = 7;
        MouthToEarEnginesBursts(sound, kPeriodMs, kBurstMs, 100, 30, 120000 / kPeriodMs, 0, {}, loss, &p, 0, 1500);
        ASSERT_GT(p.lostTimes.size(), 50u);
        const double shallow = DelayAt(p, 2 * kPeriodMs), grown = DelayAt(p, 20000);
        ASSERT_GT(shallow, 0);
        EXPECT_GT(grown, shallow + 100);
        for (int ms = 20000; ms < 119 * 1000; ms += kPeriodMs)
            EXPECT_NEAR(DelayAt(p, ms), grown, 10.0) << "the onset spoken at " << ms << " ms";
        const Stretch own = Measure(p, 1500, 2900);
        const Stretch all = Measure(p, 2900, int(p.firstMs) + int(p.played.size() * 1000 / size_t(p.rate)) - 300);
        ASSERT_GT(own.step, 500);
        EXPECT_LE(all.step, own.step + own.step / 20);
        // A concealment fades out after 10 ms: only a run of three or more
        // payloads lost goes silent.
        int runs = 0;
        for (size_t i = 0, n = 1; i < p.lostTimes.size(); i++) {
            n = i > 0 && p.lostTimes[i] - p.lostTimes[i - 1] <= 40 ? n + 1 : 1;  // a payload every 40 ms
            if (n == 3)
                runs++;
        }
        EXPECT_LE(Gaps(p, 2900), runs);
        EXPECT_EQ(log.Count("Play Stop"), 0);
        EXPECT_GE(log.Count("FEC Lost"), 1);
    }
}

// Sound that never pauses (a tone throughout, louder in bursts) grows its
// depth when losses recur and comes back down once 20 s have passed without
// a loss, though no quiet group comes: by cuts of 10-20 ms where the
// waveform repeats, blended, without a gap or a step larger than the tone's
// own.
TEST(EngineLoss, SoundThatNeverPausesComesBackDown)
{
    for (int fec : {2, 5}) {
        SCOPED_TRACE(testing::Message() << "FEC type " << fec);
        const int k = fec == 2 ? 6 : 16;
        ProgramSound sound = PlainSound(fec);
        BurstsPlayed p;
        MouthToEarEnginesBursts(sound, kPeriodMs, kBurstMs, 100, 30, 36, 0, {}, Loss{2600, false, -1, 1, 0, 1, 5000},
                                &p, 0, 1500);
        ASSERT_EQ(p.lostTimes.size(), 2u);
        const double shallow = DelayAt(p, 2 * kPeriodMs);
        ASSERT_GT(shallow, 0);
        EXPECT_GE(DelayAt(p, 20000), shallow + (k - 1) * 40) << "grown";
        // Stepped down a group at a time: within a group of the shallow depth.
        for (int ms = int(p.lostTimes[1]) + 26000; ms < 35 * kPeriodMs; ms += kPeriodMs) {
            EXPECT_NEAR(DelayAt(p, ms), shallow + 20, 20.0) << "the onset spoken at " << ms << " ms";
        }
        const Stretch own = Measure(p, 1500, 2500);
        const Stretch all = Measure(p, 2500, 35 * kPeriodMs);
        ASSERT_GT(own.step, 500);
        EXPECT_LE(all.step, own.step + own.step / 20);
        EXPECT_LE(Gaps(p, 1500), 0);
    }
}

// In-order jitter with nothing lost (each payload 0 .. 60 or 0 .. 120 ms
// late, none overtaking another), after pauses and in continuous speech:
// a group that comes after its time is late, not lost. The depth follows
// the lateness seen, so every onset comes at most about that lateness
// later than without jitter (two groups more: the lateness is counted in
// whole groups, and an onset's own group may come late), not a block's
// depth later; no group is counted lost.
TEST(EngineJitter, LateGroupsDeepenByTheirLatenessNotABlock)
{
    struct Case {
        int fec;
        int jitterMs;
        int vad;
    } cases[] = {{2, 60, 1}, {2, 120, 1}, {2, 120, 0}, {5, 120, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "FEC type " << c.fec << ", jitter 0-" << c.jitterMs << " ms"
                                        << (c.vad ? ", after pauses" : ", continuous"));
        ProgramSound sound;
        sound.fecType = c.fec;
        sound.vad = c.vad;
        const double steady = Median(BurstDelays(sound, 5, 2));
        ASSERT_GT(steady, 0);
        MediaLogLines log;
        Stall jitter;
        jitter.jitterMs = c.jitterMs;
        jitter.jitterSeed = 5;
        const std::vector<double> delays = BurstDelays(sound, 20, 2, jitter);
        ASSERT_EQ(delays.size(), 18u);
        for (size_t i = 0; i < delays.size(); i++)
            EXPECT_LE(delays[i], steady + c.jitterMs + 80) << "burst " << i + 2 << "; without jitter " << steady;
        EXPECT_EQ(log.Count("FEC Lost"), 0);
    }
}

// A stall of 400 ms in the middle of sound (A's payloads held, then handed
// over together; none lost) grows no depth: once its backlog is shed (in
// 2 s, or 3 s by cuts where the sound never pauses), every onset comes as
// soon as before it.
TEST(EngineStall, AStallInTheMiddleOfSoundGrowsNoDepth)
{
    for (int fec : {2, 5}) {
        for (int between : {0, 1500}) {
            SCOPED_TRACE(testing::Message() << "FEC type " << fec << (between ? ", never pausing" : ", with pauses"));
            ProgramSound sound = PlainSound(fec);
            BurstsPlayed p;
            const Stall stall{3 * kPeriodMs + 350, 3 * kPeriodMs + 750};  // in the burst spoken at 3400 ms
            MouthToEarEnginesBursts(sound, kPeriodMs, kToneBurstMs, 100, 30, 12, 0, stall, {}, &p, 0, between);
            const double before = DelayAt(p, 2 * kPeriodMs);
            ASSERT_GT(before, 0);
            for (int ms = stall.toMs + (between ? 3000 : 2000); ms < 11 * kPeriodMs; ms += kPeriodMs)
                EXPECT_NEAR(DelayAt(p, ms), before, 10.0) << "the onset spoken at " << ms << " ms";
        }
    }
}

}  // namespace

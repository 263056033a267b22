// The sound path from capture frame to playback in one process: the
// encoding processor, audio stream packets with their heads built in
// place, the seeded network model, the receive mixer and its source.
#include <gtest/gtest.h>

#include <platform_test.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "AudioCodecTable.h"
#include "AudioMixer.h"
#include "AudioSource.h"
#include "AudioProcTestUtil.h"
#include "AudioTestData.h"
#include "NetModel.h"
#include "StreamPacket.h"

using namespace audioproc;

namespace {

constexpr WORD kMediaId = 7;

// One sender and one receiving mixer joined by the network model.
class Link {
public:
    Link(int fecType, const NetModelConfig& cfg) : m_sender(AUDIO_CODEC_G7221_32K, fecType, kMediaId), m_net(cfg)
    {
        m_mixer.SetOutputRate(16000);
        m_mixer.AddSource(kMediaId);
    }

    // One 20 ms tick at network time now: the sender's frame i (while
    // sending), the packets due, one read of the mix into out.
    void Tick(std::vector<int16_t>& signal, int i, uint64_t now, bool sending, short* out)
    {
        if (sending) {
            std::vector<uint8_t> packet = m_sender.Step(signal, i);
            if (!packet.empty()) m_net.Send(packet.data(), packet.size(), now);
        }
        for (auto& p : m_net.Receive(now)) {
            AUDIO_FRAME f;
            if (ParseAudioPacket(p.data, &f)) m_mixer.InsertPacket(&f);
        }
        EXPECT_EQ(m_mixer.ReadMix(reinterpret_cast<BYTE*>(out), kFrameBytes), UINT(kFrameBytes));
    }

    CAudioMixer& Mixer() { return m_mixer; }
    NetModel& Net() { return m_net; }

private:
    Sender m_sender;
    NetModel m_net;
    CAudioMixer m_mixer;
};

class PathTest : public ClockTest {
protected:
    // Runs `frames` frames of the signal through a link, then `tail` more
    // ticks without sending; returns what was played.
    std::vector<int16_t> Run(Link& link, std::vector<int16_t>& signal, int frames, int tail)
    {
        std::vector<int16_t> out(size_t(frames + tail) * kFrameSamples);
        for (int t = 0; t < frames + tail; ++t) {
            link.Tick(signal, t, uint64_t(t) * 20, t < frames, out.data() + size_t(t) * kFrameSamples);
            Advance(20);
        }
        return out;
    }
};

int FirstAudibleFrame(const std::vector<int16_t>& out)
{
    for (size_t f = 0; f * kFrameSamples < out.size(); ++f)
        if (!IsSilent(out.data() + f * kFrameSamples, kFrameSamples)) return int(f);
    return -1;
}

// Playback starts at the start-up depth: 3 buffered payloads without FEC
// (the first payload only sets up the stream); with FEC, while nothing has
// been lost, the shallow depth whatever the size of the reads: 60 ms and
// two groups at least (3 groups of one frame at type 1, 2 of two frames at
// type 2), counted from the first payload, whose data packet goes to the
// FEC decoder as well (it does not wait for the parity of its block).
TEST_F(PathTest, PlaybackStartsAtTheStartUpDepth)
{
    struct Case {
        int fecType;
        UINT readBytes;
        int payloadsBeforePlay;
    } cases[] = {{0, 640, 4}, {1, 640, 3}, {2, 640, 2}, {1, 1280, 3}, {2, 1280, 2}, {1, 2560, 3}};
    for (const Case& c : cases) {
        Sender sender(AUDIO_CODEC_G7221_32K, c.fecType, kMediaId);
        CAudioMixer mixer;
        mixer.SetOutputRate(16000);
        mixer.AddSource(kMediaId);
        std::vector<int16_t> tone = MakeTone(200, 9000);
        std::vector<short> out(c.readBytes / 2);
        int payloads = 0, playedAt = -1;
        for (int i = 0; i < 200 && playedAt < 0; ++i) {
            std::vector<uint8_t> packet = sender.Step(tone, i);
            AUDIO_FRAME f;
            if (!packet.empty() && ParseAudioPacket(packet, &f)) {
                ++payloads;
                mixer.InsertPacket(&f);
            }
            mixer.ReadMix(reinterpret_cast<BYTE*>(out.data()), c.readBytes);
            if (!IsSilent(out.data(), int(out.size()))) playedAt = payloads;
        }
        EXPECT_EQ(playedAt, c.payloadsBeforePlay) << "FEC type " << c.fecType << ", reads of " << c.readBytes;
    }
}

// Without loss the played audio is exactly the decoding of the sent
// frames, in order: from frame 0 with FEC (the set-up payload's data goes
// to the FEC decoder), from the second payload without.
TEST_F(PathTest, LosslessPathPlaysEveryFrameInOrder)
{
    for (int fecType : {0, 2, 3}) {
        SCOPED_TRACE(testing::Message() << "FEC type " << fecType);
        const int frames = 300;
        std::vector<int16_t> tone = MakeTone(frames, 9000);
        Link link(fecType, NetModelConfig{});
        std::vector<int16_t> out = Run(link, tone, frames, 60);

        CAudioCodec* enc = CreateAudioCodec(AUDIO_CODEC_G7221_32K, 1);
        CAudioCodec* dec = CreateAudioCodec(AUDIO_CODEC_G7221_32K, 16);
        std::vector<int16_t> expected;
        for (int i = 0; i < frames; ++i) {
            BYTE coded[80];
            short pcm[kFrameSamples];
            ASSERT_EQ(enc->EncodeStream(reinterpret_cast<BYTE*>(tone.data() + size_t(i) * kFrameSamples), kFrameBytes,
                                        coded, 80),
                      80);
            if (i == 0 && fecType == 0) continue;  // the set-up payload is not played
            ASSERT_EQ(dec->DecodeStream(coded, 80, reinterpret_cast<BYTE*>(pcm), kFrameBytes), kFrameBytes);
            expected.insert(expected.end(), pcm, pcm + kFrameSamples);
        }
        DestroyAudioCodec(enc);
        DestroyAudioCodec(dec);

        int start = FirstAudibleFrame(out);
        ASSERT_GE(start, 0);
        // The tail of the stream waits in the last, unfinished FEC block.
        const size_t compare = size_t(frames - 40) * kFrameSamples;
        ASSERT_LE(size_t(start) * kFrameSamples + compare, out.size());
        EXPECT_TRUE(std::equal(expected.begin(), expected.begin() + long(compare),
                               out.begin() + long(start) * kFrameSamples));
    }
}

// 10 % independent loss and reordering by up to three packets, FEC type 2:
// after the first block has settled the played audio is continuous but for
// rare short refills, the receiver's report gives the loss left after
// recovery, and a stopped sender gives one stop notice and then silence.
TEST_F(PathTest, EndToEndWithLossAndReordering)
{
    LogWatch log;
    const int frames = 1500;  // 30 s, 750 payloads
    NetModelConfig cfg;
    cfg.lossRate = 0.10;
    cfg.reorderRate = 0.10;
    cfg.reorderMs = 3 * 40;  // three payloads later
    cfg.seed = 20261212;
    Link link(2, cfg);
    std::vector<int16_t> tone = MakeTone(frames, 9000);
    std::vector<int16_t> out(size_t(frames) * kFrameSamples);
    int firstPlayed = -1, silentTicks = 0, gaps = 0, run = 0, longestRun = 0;
    const int settle = 12;  // one block of 6 payloads, 240 ms
    for (int t = 0; t < frames; ++t) {
        short* o = out.data() + size_t(t) * kFrameSamples;
        link.Tick(tone, t, uint64_t(t) * 20, true, o);
        Advance(20);
        bool silent = IsSilent(o, kFrameSamples) || IsSilent(o + kFrameSamples - 8, 8);
        if (firstPlayed < 0 && !silent) firstPlayed = t;
        if (firstPlayed < 0 || t < firstPlayed + settle) continue;
        if (silent) {
            ++silentTicks;
            if (run++ == 0) ++gaps;
            longestRun = std::max(longestRun, run);
        } else {
            run = 0;
        }
    }
    ASSERT_GE(firstPlayed, 0);
    EXPECT_LE(firstPlayed, 30) << "playback starts with the first block's recovery";
    std::printf("after settling: %d gaps, %d silent ticks of %d, longest %d\n", gaps, silentTicks,
                frames - firstPlayed - settle, longestRun);
    // A block whose recovery waits longer than the audio buffered ahead
    // (several losses, or parity held back by reordering) makes one short
    // refill; each refill deepens the buffer by its length.
    EXPECT_LE(silentTicks * 100, frames - firstPlayed - settle) << "at most 1 % silence";
    EXPECT_LE(longestRun, 5) << "no refill longer than 100 ms";
    EXPECT_EQ(log.Count("Play Stop"), gaps) << "one stop notice per refill";
    EXPECT_GT(link.Net().Lost(), 50u);

    AUDIO_LOSS_STATS stats{};
    ASSERT_TRUE(link.Mixer().GetSourceReport(kMediaId, &stats));
    std::printf("network loss %.1f %%, reported after FEC %d %%, largest gap %d\n",
                100.0 * double(link.Net().Lost()) / double(link.Net().Sent()), stats.bLossPercent, stats.bMaxGap);
    EXPECT_LE(stats.bLossPercent, 3);

    // The sender stops: the buffer plays out, one stop notice, then silence.
    log.Clear();
    std::vector<short> o(kFrameSamples);
    int silentRun = 0;
    for (int t = frames; t < frames + 100; ++t) {
        link.Tick(tone, t, uint64_t(t) * 20, false, o.data());
        Advance(20);
        if (IsSilent(o.data(), kFrameSamples))
            ++silentRun;
        else
            EXPECT_EQ(silentRun, 0) << "sound after silence at tick " << t;
    }
    EXPECT_EQ(log.Count("Play Stop"), 1);
    EXPECT_GE(silentRun, 50);
}

// Segmental SNR of the played speech against the original, over the
// frames with speech. Each original frame is matched to the played audio
// at the running delay, to the sample, allowing the delay to move by a few
// frames (lost frames shorten the played stream, refills lengthen it, and
// a backlog is shed by cuts shorter than a frame); a frame with no match
// scores the floor.
double SegmentalSnr(const std::vector<int16_t>& in, const std::vector<int16_t>& out)
{
    const int nIn = int(in.size() / kFrameSamples);
    const long nOut = long(out.size());
    long lag = 0;  // samples
    bool locked = false;
    double sum = 0;
    int count = 0;
    auto snrAt = [&](const int16_t* x, long at) {
        return at < 0 || at + kFrameSamples > nOut ? -60.0 : SnrDb(x, out.data() + at, kFrameSamples);
    };
    for (int i = 0; i < nIn; ++i) {
        const int16_t* x = in.data() + size_t(i) * kFrameSamples;
        double e = 0;
        for (int s = 0; s < kFrameSamples; ++s) e += double(x[s]) * x[s];
        if (std::sqrt(e / kFrameSamples) < 500) continue;
        const long at = long(i) * kFrameSamples;
        const long lo = locked ? at + lag - 6 * kFrameSamples : at,
                   hi = locked ? at + lag + 6 * kFrameSamples : at + 100 * kFrameSamples;
        // Every 8th sample, then the best of those to the sample.
        double best = -10;
        long bestAt = -1;
        for (long o = std::max(lo, 0L); o <= hi; o += 8) {
            const double snr = snrAt(x, o);
            if (snr > best) best = snr, bestAt = o;
        }
        for (long o = bestAt - 7; bestAt >= 0 && o <= bestAt + 7; ++o) {
            const double snr = snrAt(x, o);
            if (snr > best) best = snr, bestAt = o;
        }
        if (best > 3 && bestAt >= 0) {
            lag = bestAt - at;
            locked = true;
        }
        sum += std::clamp(best, -10.0, 35.0);
        ++count;
    }
    return count ? sum / count : -10;
}

// Speech through encoding, FEC and a lossy link: with FEC the played speech
// stays clearly closer to the original than without. Types 1 and 2 share
// one 6 + 6 code and are reported side by side.
TEST_F(PathTest, SpeechQualityUnderLoss)
{
    std::vector<int16_t> speech = audiotest::ReadPcm("signals/speech.pcm");
    ASSERT_FALSE(speech.empty());
    std::vector<int16_t> signal;
    for (int r = 0; r < 3; ++r) signal.insert(signal.end(), speech.begin(), speech.end());
    const int frames = int(signal.size() / kFrameSamples);

    auto measure = [&](double loss, int fecType) {
        NetModelConfig cfg;
        cfg.lossRate = loss;
        cfg.seed = 77;
        Link link(fecType, cfg);
        std::vector<int16_t> out = Run(link, signal, frames, 80);
        return SegmentalSnr(signal, out);
    };
    const double clean = measure(0.0, 0);
    std::printf("segmental SNR, clean link: %.1f dB\n", clean);
    std::printf("loss   no FEC   type 1   type 2\n");
    struct Row {
        double loss;
    } rows[] = {{0.10}, {0.20}};
    for (const Row& r : rows) {
        double none = measure(r.loss, 0), t1 = measure(r.loss, 1), t2 = measure(r.loss, 2);
        std::printf("%3.0f %%  %6.1f   %6.1f   %6.1f\n", r.loss * 100, none, t1, t2);
        EXPECT_GT(t1, none + 2) << "loss " << r.loss;
        EXPECT_GT(t2, none + 2) << "loss " << r.loss;
        EXPECT_GT(t1, clean - 3) << "loss " << r.loss;
        EXPECT_GT(t2, clean - 3) << "loss " << r.loss;
    }
}

// The delay in samples (0 .. maxLag) at which the played audio best
// matches 20 ms of the input from sample `at` (normalised correlation).
int LagAt(const std::vector<int16_t>& in, const std::vector<int16_t>& out, size_t at, int maxLag)
{
    int best = -1;
    double bestScore = -2;
    for (int lag = 0; lag <= maxLag && at + size_t(lag) + kFrameSamples <= out.size(); ++lag) {
        double c = 0, e = 0, e0 = 0;
        for (int i = 0; i < kFrameSamples; ++i) {
            const double x = in[at + size_t(i)], y = out[at + size_t(lag + i)];
            c += x * y;
            e += y * y;
            e0 += x * x;
        }
        const double score = e > 0 && e0 > 0 ? c / std::sqrt(e * e0) : -1;
        if (score > bestScore) bestScore = score, best = lag;
    }
    return best;
}

// Continuous speech with FEC, the sender adapting its FEC to the receiver's
// loss reports (one a second): a stall of 400 ms (the payloads held, then
// handed over together) leaves a backlog that is shed while the speech goes
// on, so that from 2 s after the stall the speech is heard as soon as
// before it. The frames shed are no losses: every report gives 0 %, no FEC
// group is counted lost, and the sender keeps its FEC type.
TEST_F(PathTest, StallInContinuousSpeechIsShedWithoutRaisingTheFec)
{
    std::vector<int16_t> speech = audiotest::ReadPcm("signals/speech.pcm");
    ASSERT_FALSE(speech.empty());
    std::vector<int16_t> signal;
    for (int r = 0; r < 5; ++r) signal.insert(signal.end(), speech.begin(), speech.end());
    const int frames = int(signal.size() / kFrameSamples);
    constexpr int kStallFrom = 5000, kStallTo = 5400;  // ms
    for (int fecType : {2, 5}) {
        SCOPED_TRACE(testing::Message() << "FEC type " << fecType);
        LogWatch log;
        Sender sender(AUDIO_CODEC_G7221_32K, fecType, kMediaId);
        sender.Proc().SetAdaptiveFec(TRUE);
        CAudioMixer mixer;
        mixer.SetOutputRate(16000);
        mixer.AddSource(kMediaId);
        std::vector<std::vector<uint8_t>> held;
        std::vector<int16_t> out(size_t(frames) * kFrameSamples);
        auto deliver = [&](std::vector<uint8_t>& packet) {
            AUDIO_FRAME f;
            if (ParseAudioPacket(packet, &f)) mixer.InsertPacket(&f);
        };
        for (int t = 0; t < frames; ++t) {
            std::vector<uint8_t> packet = sender.Step(signal, t);
            if (!packet.empty()) {
                if (t * 20 >= kStallFrom && t * 20 < kStallTo) {
                    held.push_back(packet);
                } else {
                    for (auto& p : held) deliver(p);
                    held.clear();
                    deliver(packet);
                }
            }
            mixer.ReadMix(reinterpret_cast<BYTE*>(out.data() + size_t(t) * kFrameSamples), kFrameBytes);
            if (t % 50 == 49) {
                AUDIO_LOSS_STATS stats{};
                ASSERT_TRUE(mixer.GetSourceReport(kMediaId, &stats));
                EXPECT_EQ(stats.bLossPercent, 0) << "at " << t * 20 << " ms";
                sender.Proc().OnLossReport(&stats);
            }
            Advance(20);
        }
        EXPECT_EQ(sender.Proc().GetFecType(), fecType);
        EXPECT_EQ(log.Count("FEC Lost"), 0);
        EXPECT_EQ(log.Count("Play Stop"), 1) << "once in the stall";
        EXPECT_GE(log.Count("clear play buf"), 1);
        // The delay at loud frames before the stall and from 2 s after it.
        auto loud = [&](size_t at) {
            double e = 0;
            for (int i = 0; i < kFrameSamples; ++i) e += double(signal[at + size_t(i)]) * signal[at + size_t(i)];
            return std::sqrt(e / kFrameSamples) > 2000;
        };
        const int maxLag = 16 * 1000;  // 1 s
        std::vector<int> before, after;
        for (size_t at = 16 * 1000; at + size_t(maxLag) + kFrameSamples < out.size(); at += kFrameSamples) {
            if (!loud(at)) continue;
            const int ms = int(at / 16);
            if (ms < kStallFrom - 400) before.push_back(LagAt(signal, out, at, maxLag));
            if (ms >= kStallTo + 2000) after.push_back(LagAt(signal, out, at, maxLag));
        }
        ASSERT_GT(before.size(), 20u);
        ASSERT_GT(after.size(), 100u);
        std::sort(before.begin(), before.end());
        const int usual = before[before.size() / 2];
        int far = 0;
        for (int lag : after)
            if (std::abs(lag - usual) > 160) ++far;
        EXPECT_LE(far * 20, int(after.size())) << "delay before the stall " << usual / 16 << " ms";
    }
}

// A stall of 400 ms in the middle of a tone (the payloads held, then
// handed over together; none lost), FEC types 2 and 5: the source conceals
// what it can and runs dry; when the held payloads come, the groups played
// as a concealment at the stall's start are not played again (the groups
// taken to play, concealed or decoded, go forward only) and none counts as
// lost.
TEST_F(PathTest, AStallInTheMiddleOfSoundPlaysNothingTwice)
{
    constexpr int kStallFrom = 3010, kStallTo = 3410, kFrames = 300;  // ms, frames
    for (int fecType : {2, 5}) {
        SCOPED_TRACE(testing::Message() << "FEC type " << fecType);
        LogWatch log;
        Sender sender(AUDIO_CODEC_G7221_32K, fecType, kMediaId);
        AudioSource src({1, 1, 16000, 32000, 2, 16});
        std::vector<int16_t> tone = MakeTone(kFrames, 9000);
        std::vector<std::vector<uint8_t>> held;
        std::vector<short> out(kFrameSamples);
        std::vector<DWORD> taken;
        for (int t = 0; t < kFrames; ++t) {
            std::vector<uint8_t> packet = sender.Step(tone, t);
            if (!packet.empty()) held.push_back(packet);
            if (t * 20 < kStallFrom || t * 20 >= kStallTo) {
                for (auto& p : held) {
                    AUDIO_FRAME f;
                    if (ParseAudioPacket(p, &f)) src.InsertPacket(&f);
                }
                held.clear();
            }
            src.Read(out.data(), kFrameBytes);
            if (src.IsPlaying() && (taken.empty() || taken.back() != src.GetPlaySequence()))
                taken.push_back(src.GetPlaySequence());
            Advance(20);
        }
        ASSERT_GE(log.Count("Play Stop"), 1) << "the source ran dry in the stall";
        for (size_t i = 1; i < taken.size(); ++i) {
            EXPECT_GT(taken[i], taken[i - 1]) << "group " << taken[i] << " taken after " << taken[i - 1];
        }
        EXPECT_EQ(log.Count("FEC Lost"), 0);
        AUDIO_LOSS_STATS stats{};
        ASSERT_TRUE(src.GetReport(&stats));
        EXPECT_EQ(stats.bLossPercent, 0);
    }
}

// A stall of 400 ms in the middle of a tone, FEC types 2 and 5, as above:
// the first group played after the hole sounds as it would from silence,
// its own sound only; nothing of the tone before the hole (the overlap the
// decoder held of the last frame it decoded) sounds again in it.
TEST_F(PathTest, AfterAStallNothingOfTheSoundBeforeItIsHeardAgain)
{
    constexpr int kStallFrom = 3010, kStallTo = 3410, kFrames = 300;  // ms, frames
    constexpr int kCoded = 80;                                        // bytes of a frame at 32 kbit/s
    for (int fecType : {2, 5}) {
        SCOPED_TRACE(testing::Message() << "FEC type " << fecType);
        Sender sender(AUDIO_CODEC_G7221_32K, fecType, kMediaId);
        AudioSource src({1, 1, 16000, 32000, 2, 16});
        std::vector<int16_t> tone = MakeTone(kFrames, 9000);
        std::map<DWORD, std::vector<BYTE>> coded;  // the frames of each group sent
        std::vector<std::vector<uint8_t>> held;
        std::vector<short> out(kFrameSamples), first;
        DWORD firstGroup = 0;
        bool stopped = false;
        for (int t = 0; t < kFrames; ++t) {
            std::vector<uint8_t> packet = sender.Step(tone, t);
            if (!packet.empty()) {
                const BYTE* data = packet.data() + ST_MEDIA_HEAD_SIZE;
                const FecHead h = FecHeadUnpack(LoadLE32(data));
                coded[DWORD(h.block) * DWORD(h.k) + DWORD(h.index)].assign(data + 4, data + 4 + 2 * kCoded);
                held.push_back(packet);
            }
            if (t * 20 < kStallFrom || t * 20 >= kStallTo) {
                for (auto& p : held) {
                    AUDIO_FRAME f;
                    if (ParseAudioPacket(p, &f)) src.InsertPacket(&f);
                }
                held.clear();
            }
            src.Read(out.data(), kFrameBytes);
            if (t * 20 >= kStallFrom && !src.IsPlaying()) stopped = true;
            if (stopped && first.empty() && src.IsPlaying()) {
                first = out;
                firstGroup = src.GetPlaySequence();
            }
            Advance(20);
        }
        ASSERT_FALSE(first.empty()) << "the source ran dry in the stall and played again";
        ASSERT_EQ(coded.count(firstGroup), 1u);
        // The group's first frame decoded from silence, against what played
        // past the 5 ms fade-in.
        CAudioCodec* dec = CreateAudioCodec(AUDIO_CODEC_G7221_32K, 16);
        std::vector<short> own(kFrameSamples);
        ASSERT_EQ(dec->DecodeStream(coded[firstGroup].data(), kCoded, reinterpret_cast<BYTE*>(own.data()), kFrameBytes),
                  kFrameBytes);
        DestroyAudioCodec(dec);
        double carried = 0, level = 0;
        for (int i = 80; i < kFrameSamples; ++i) {
            carried += std::pow(double(first[size_t(i)]) - own[size_t(i)], 2);
            level += double(own[size_t(i)]) * own[size_t(i)];
        }
        carried = std::sqrt(carried / (kFrameSamples - 80));
        level = std::sqrt(level / (kFrameSamples - 80));
        EXPECT_LT(carried, level / 100) << "group " << firstGroup << ": the sound from before the hole, rms " << carried
                                        << ", against the group's own " << level;
    }
}

// A sender that stops in the middle of its sound (its microphone muted) and
// goes on 1 s later, FEC types 2 and 5: the source conceals and runs dry as
// in a stall, but what comes next under the sequence of the groups it
// concealed is new sound, which plays from its first group (the groups
// come at the pace they are played, not together as after a stall).
TEST_F(PathTest, SoundAfterTheSenderStoppedMidSoundPlaysFromItsStart)
{
    constexpr int kStopFrom = 3010, kStopTo = 4010, kFrames = 300;  // ms, frames
    for (int fecType : {2, 5}) {
        SCOPED_TRACE(testing::Message() << "FEC type " << fecType);
        Sender sender(AUDIO_CODEC_G7221_32K, fecType, kMediaId);
        AudioSource src({1, 1, 16000, 32000, 2, 16});
        std::vector<int16_t> tone = MakeTone(kFrames, 9000);
        std::vector<short> out(kFrameSamples);
        long long firstNew = -1, restart = -1;
        bool stopped = false;
        for (int t = 0; t < kFrames; ++t) {
            if (t * 20 < kStopFrom || t * 20 >= kStopTo) {
                std::vector<uint8_t> packet = sender.Step(tone, t);
                AUDIO_FRAME f;
                if (!packet.empty() && ParseAudioPacket(packet, &f)) {
                    if (t * 20 >= kStopTo && firstNew < 0) {
                        const FecHead h = FecHeadUnpack(LoadLE32(f.pData));
                        firstNew = (long long)h.block * h.k + h.index;
                    }
                    src.InsertPacket(&f);
                }
            }
            src.Read(out.data(), kFrameBytes);
            if (t * 20 >= kStopFrom && !src.IsPlaying()) stopped = true;
            if (stopped && restart < 0 && src.IsPlaying()) restart = src.GetPlaySequence();
            Advance(20);
        }
        ASSERT_TRUE(stopped);
        ASSERT_GE(firstNew, 0);
        EXPECT_EQ(restart, firstNew) << "the first group played after the stop";
    }
}

// A path that holds each packet sent from fromMs to toMs for 0 .. jitterMs
// (seeded), none overtaking one sent before it.
class InOrderJitter {
public:
    InOrderJitter(int jitterMs, unsigned seed, uint64_t fromMs, uint64_t toMs)
        : m_jitterMs(jitterMs), m_rng(seed), m_fromMs(fromMs), m_toMs(toMs)
    {
    }
    void Send(std::vector<uint8_t> packet, uint64_t now)
    {
        uint64_t due = now;
        if (now >= m_fromMs && now < m_toMs) due += uint64_t(std::uniform_int_distribution<int>(0, m_jitterMs)(m_rng));
        m_lastDue = std::max(m_lastDue, due);
        m_queue.push_back({m_lastDue, std::move(packet)});
    }
    // The packets due by now, in the order sent.
    std::vector<std::vector<uint8_t>> Due(uint64_t now)
    {
        std::vector<std::vector<uint8_t>> out;
        while (!m_queue.empty() && m_queue.front().first <= now) {
            out.push_back(std::move(m_queue.front().second));
            m_queue.pop_front();
        }
        return out;
    }

private:
    int m_jitterMs;
    std::mt19937 m_rng;
    uint64_t m_fromMs, m_toMs, m_lastDue = 0;
    std::deque<std::pair<uint64_t, std::vector<uint8_t>>> m_queue;
};

// What a continuous tone sounded like after an in-order jittery path: the
// longest run of near-silence and all runs of 2 ms or more together (ms,
// from the first sound to the end), the groups counted lost and the groups
// concealed more than once.
struct JitterPlay {
    double longestSilentMs = 0, silentMs = 0;
    int fecLost = 0;
    int concealedTwice = 0;
    int lossPercent = -1;
};

JitterPlay PlayThroughJitter(int fecType, int jitterMs, unsigned seed)
{
    constexpr int kFrames = 750;  // 15 s; jitter from 2 s to 12 s
    LogWatch log;
    Sender sender(AUDIO_CODEC_G7221_32K, fecType, kMediaId);
    AudioSource src({1, 1, 16000, 32000, 2, 16});
    std::vector<int16_t> tone = MakeTone(kFrames, 9000);
    InOrderJitter path(jitterMs, seed, 2000, 12000);
    std::vector<int16_t> out;
    std::vector<short> pcm(kFrameSamples);
    for (int ms = 0; ms < kFrames * 20; ++ms) {
        if (ms % 20 == 0) {
            std::vector<uint8_t> packet = sender.Step(tone, ms / 20);
            if (!packet.empty()) path.Send(std::move(packet), uint64_t(ms));
        }
        for (std::vector<uint8_t>& p : path.Due(uint64_t(ms))) {
            AUDIO_FRAME f;
            if (ParseAudioPacket(p, &f)) src.InsertPacket(&f);
        }
        if (ms % 20 == 0) {
            EXPECT_EQ(src.Read(pcm.data(), kFrameBytes), UINT(kFrameBytes));
            out.insert(out.end(), pcm.begin(), pcm.end());
        }
        PlatformTest_AdvanceClock(1);
    }
    JitterPlay r;
    size_t i = 0;
    while (i < out.size() && std::abs(int(out[i])) < 100) ++i;
    int run = 0;
    for (; i < out.size(); ++i) {
        run = std::abs(int(out[i])) < 100 ? run + 1 : 0;
        r.longestSilentMs = std::max(r.longestSilentMs, run / 16.0);
        if (run == 32)
            r.silentMs += 2;
        else if (run > 32)
            r.silentMs += 1 / 16.0;
    }
    r.fecLost = log.Count("FEC Lost");
    std::map<std::string, int> concealed;
    for (const std::string& line : log.Matching("concealed"))
        if (++concealed[line.substr(0, line.find(" concealed"))] == 2) ++r.concealedTwice;
    AUDIO_LOSS_STATS stats{};
    if (src.GetReport(&stats)) r.lossPercent = stats.bLossPercent;
    return r;
}

// In-order jitter with nothing lost in a tone that never pauses: a FEC
// stream (two frames a group, 6 + 6) conceals a group that comes after
// its time to play and plays on; it has no more silence than the plain
// stream under the same jitter, counts nothing lost, and never conceals a
// group twice.
TEST_F(PathTest, LateGroupsInContinuousSoundAreConcealedOnceAndNotLost)
{
    for (int jitterMs : {60, 120}) {
        for (unsigned seed = 1; seed <= 8; ++seed) {
            SCOPED_TRACE(testing::Message() << "jitter 0-" << jitterMs << " ms, seed " << seed);
            const JitterPlay plain = PlayThroughJitter(0, jitterMs, seed);
            const JitterPlay fec = PlayThroughJitter(2, jitterMs, seed);
            std::printf("jitter 0-%d ms seed %u: FEC 0 silent %.1f ms, longest %.1f; FEC 2 silent %.1f ms, longest "
                        "%.1f, lost %d, concealed twice %d\n",
                        jitterMs, seed, plain.silentMs, plain.longestSilentMs, fec.silentMs, fec.longestSilentMs,
                        fec.fecLost, fec.concealedTwice);
            EXPECT_LE(fec.longestSilentMs, plain.longestSilentMs) << "FEC 0 silent " << plain.silentMs << " ms";
            EXPECT_LE(fec.silentMs, plain.silentMs);
            EXPECT_EQ(fec.fecLost, 0);
            EXPECT_EQ(fec.lossPercent, 0);
            EXPECT_EQ(fec.concealedTwice, 0);
        }
    }
}

// FEC type 2 (groups of 40 ms, blocks of 6), in-order jitter of 0-120 ms
// from 2 s to 6 s and nothing lost: in a tone that never pauses, and in
// speech (200 ms bursts every 1.1 s, silence suppression on, so that the
// stream stops in the pauses); and the tone with two payloads lost 2 s
// apart after the jitter. The depth the lateness grew is let go within 5 s
// of the jitter's end in the tone, and at the first pause after it in speech
// (the burst at 7.7 s starts at the start's depth); the depth two losses
// grew (a block's, 200 ms more than at the start, reached by stretching the
// sound within 3 s) still holds until 20 s after the second. The depth is
// the time since the group played was sent (it moves by a frame within a
// group).
TEST_F(PathTest, LatenessIsLetGoWithinSecondsAndRecurringLossHolds20s)
{
    struct Case {
        bool speech;
        std::vector<int> lossAtMs;
        int shallowFromMs;  // the depth is back at its start from here on (-1: not in the run)
        int deepToMs;       // it holds a block's depth from 12 s to here (-1: not checked)
    } cases[] = {{false, {}, 11000, -1}, {true, {}, 7700, -1}, {false, {7000, 9000}, -1, 28500}};
    constexpr int kFrames = 1500;  // 30 s
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.speech ? "speech, " : "tone, ") << c.lossAtMs.size() << " losses");
        Sender sender(AUDIO_CODEC_G7221_32K, 2, kMediaId);
        sender.Proc().SetSilenceSuppression(c.speech);
        AudioSource src({1, 1, 16000, 32000, 2, 16});
        std::vector<int16_t> signal = MakeTone(kFrames, 9000);
        if (c.speech)
            for (size_t i = 0; i < signal.size(); ++i)
                if (i / kFrameSamples % 55 >= 10) signal[i] = 0;
        InOrderJitter path(120, 3, 2000, 6000);
        std::vector<short> pcm(kFrameSamples);
        std::map<DWORD, int> sentAt;          // when each group was sent
        std::vector<int> depth(kFrames, -1);  // ms, at each read while playing
        size_t lost = 0;
        for (int ms = 0; ms < kFrames * 20; ++ms) {
            if (ms % 20 == 0) {
                std::vector<uint8_t> packet = sender.Step(signal, ms / 20);
                if (!packet.empty()) {
                    const FecHead h = FecHeadUnpack(LoadLE32(packet.data() + ST_MEDIA_HEAD_SIZE));
                    sentAt[DWORD(h.block) * DWORD(h.k) + DWORD(h.index)] = ms;
                }
                const bool lose = !packet.empty() && lost < c.lossAtMs.size() && ms >= c.lossAtMs[lost];
                if (lose) ++lost;
                if (!packet.empty() && !lose) path.Send(std::move(packet), uint64_t(ms));
            }
            for (std::vector<uint8_t>& p : path.Due(uint64_t(ms))) {
                AUDIO_FRAME f;
                if (ParseAudioPacket(p, &f)) src.InsertPacket(&f);
            }
            if (ms % 20 == 0) {
                src.Read(pcm.data(), kFrameBytes);
                auto sent = sentAt.find(src.GetPlaySequence());
                if (src.IsPlaying() && sent != sentAt.end()) depth[size_t(ms / 20)] = ms - sent->second;
            }
            PlatformTest_AdvanceClock(1);
        }
        ASSERT_EQ(lost, c.lossAtMs.size());
        std::vector<int> start;  // 1-2 s
        for (int t = 50; t < 100; ++t)
            if (depth[size_t(t)] >= 0) start.push_back(depth[size_t(t)]);
        ASSERT_FALSE(start.empty());
        std::sort(start.begin(), start.end());
        const int shallow = start[start.size() / 2];
        const int grown = *std::max_element(depth.begin() + 100, depth.begin() + 300);
        EXPECT_GT(grown, shallow + 40) << "the lateness grew the depth";
        // The last time the depth stood deeper than at the start, and the
        // first time from 12 s on that it stood less than a block's depth.
        int lastDeeper = -1, firstShallower = -1;
        for (int t = 0; t < kFrames; ++t) {
            if (depth[size_t(t)] > shallow + 20) lastDeeper = t * 20;
            if (firstShallower < 0 && t * 20 >= 12000 && depth[size_t(t)] >= 0 && depth[size_t(t)] < shallow + 180)
                firstShallower = t * 20;
        }
        std::printf("%s, %zu losses: %d ms at the start, %d at most; deeper than that until %d ms, a block deeper "
                    "from 12 s until %d ms\n",
                    c.speech ? "speech" : "tone", c.lossAtMs.size(), shallow, grown, lastDeeper, firstShallower);
        if (c.shallowFromMs >= 0) {
            EXPECT_LT(lastDeeper, c.shallowFromMs) << "deeper than at the start (" << shallow << " ms) until then";
        }
        if (c.deepToMs >= 0) {
            EXPECT_GE(firstShallower, c.deepToMs)
                << "less than a block's depth then; at the start " << shallow << " ms";
        }
    }
}

// Two pipelines in one process keep no shared state: run interleaved they
// play exactly what each plays alone.
TEST_F(PathTest, TwoPipelinesSideBySide)
{
    const int frames = 400;
    std::vector<int16_t> tone = MakeTone(frames, 9000);
    NetModelConfig a;
    a.lossRate = 0.1;
    a.seed = 1;
    NetModelConfig b;
    b.lossRate = 0.05;
    b.reorderRate = 0.1;
    b.reorderMs = 60;
    b.seed = 2;

    Link aloneA(2, a), aloneB(0, b);
    std::vector<int16_t> outA = Run(aloneA, tone, frames, 20);
    std::vector<int16_t> outB = Run(aloneB, tone, frames, 20);

    Link sideA(2, a), sideB(0, b);
    std::vector<int16_t> bothA(outA.size()), bothB(outB.size());
    for (int t = 0; t < frames + 20; ++t) {
        sideA.Tick(tone, t, uint64_t(t) * 20, t < frames, bothA.data() + size_t(t) * kFrameSamples);
        sideB.Tick(tone, t, uint64_t(t) * 20, t < frames, bothB.data() + size_t(t) * kFrameSamples);
        Advance(20);
    }
    EXPECT_EQ(bothA, outA);
    EXPECT_EQ(bothB, outB);
}

} // namespace

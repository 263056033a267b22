// The receiving engine's playout as a listener meets it: two audio engines
// set up as the programs set up their sound (codec, FEC type, silence
// suppression as a program has it for speech, off for continuous sound;
// noise suppression, echo cancelling and level control off so that B plays
// what A sends), on the manual clock and the virtual devices, A's payloads
// going to B through a path that can hold them up (in-order jitter for 15 s
// from 5 s on, a 400 ms stall) or lose them (one at several block
// positions, two 5 s or 15 s apart, two in a row, at random for two
// minutes). Two signals: speech (700 ms voiced bursts, 400 ms pauses) and
// continuous sound (the same voice without pauses), at FEC types 0, 2, 5.
//
// The engines are deterministic on the manual clock: what B plays in the
// same run without a fault is the reference, and every 2 ms that B plays
// decoded as it is there is found in it. Per case it prints:
//  - gaps: runs of 2 ms or more of near-silence where the reference sounds
//    (count, longest),
//  - the depth over time: mouth to ear (ms) of what B plays against A's
//    signal, before the first fault, its largest (per second of A's
//    signal), when it first grew 30 ms or more above the start, when it
//    came back within 15 ms of it for good ("never": it did not), at the
//    end, and every 5 s,
//  - sound played twice, in all and the longest: stretches of A's signal
//    heard again 12 ms or more after B had played past them, really or as
//    a concealment (a concealment stands for the time it fills, unless
//    what B plays after it goes on later against A's signal: then it was
//    time let in for late sound), and each ms of B's first frame after a
//    hole in which the decoder still held sound from before the hole (on
//    B's mix before its playback filter, against that frame decoded from
//    silence: a fragment shorter than a frame shows there) (the stretches
//    the playout makes to grow repeat 5-10 ms at most every 100 ms: an
//    excess that could be those is not counted),
//  - the largest step between two samples against the signal's own (the
//    reference's): a click shows as a step larger than the signal's.
// Figures only: nothing is asserted. Arguments: substrings of the cases'
// names as printed (all when none), e.g. "continuous  2" or "stall";
// PLAYOUT_BENCH_TELL=1 prints each second's depth, each gap, each stretch
// played twice and each step larger than the signal's own, =2 also each stretch of B's sound laid on A's.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "AudioCodec.h"
#include "AudioCodecTable.h"
#include "MouthToEar.h"
#include "StreamPacket.h"

namespace {

constexpr int kRate = 16000;
constexpr int kPeriodMs = 1100, kBurstFromMs = 100, kBurstMs = 700;  // speech: a burst in each period
constexpr int kPlayAfterCaptureMs = 30;                              // a program starts its playback after its capture

// ---- the signals --------------------------------------------------------------

// 0..1: how loud the signal is at sample i (speech: bursts with 10 ms
// ramps; continuous: always).
double Gate(bool speech, long i)
{
    if (!speech) return 1;
    const double ms = double(i % (kPeriodMs * kRate / 1000)) * 1000.0 / kRate - kBurstFromMs;
    if (ms < 0 || ms > kBurstMs) return 0;
    const double edge = std::min(ms, kBurstMs - ms);
    return edge >= 10 ? 1 : 0.5 - 0.5 * std::cos(M_PI * edge / 10);
}

// A voice of six harmonics whose pitch glides between about 160 and 280 Hz
// (four swings of different lengths), so that no 40 ms of it repeats
// within seconds.
std::vector<short> Voice(int ms, bool speech)
{
    std::vector<short> v(size_t(ms) * kRate / 1000);
    double phase = 0;
    for (size_t i = 0; i < v.size(); i++) {
        const double t = double(i) / kRate;
        const double f0 = 220 + 14 * std::sin(2 * M_PI * t / 0.37) + 14 * std::sin(2 * M_PI * t / 0.61) +
            18 * std::sin(2 * M_PI * t / 1.3) + 18 * std::sin(2 * M_PI * t / 2.9);
        phase += 2 * M_PI * f0 / kRate;
        double s = 0;
        for (int h = 1; h <= 6; h++) s += std::sin(h * phase + 0.3 * h) / h;
        v[i] = short(std::lround(3300 * s * Gate(speech, long(i))));
    }
    return v;
}

// ---- the path between A and B -------------------------------------------------

struct Faults {
    int jitterMs = 0;  // from jitterFromMs to jitterToMs, each payload held 0..jitterMs, in order
    int jitterFromMs = 0, jitterToMs = 0;
    int stallFromMs = -1, stallToMs = -1;  // payloads sent in it held to its end
    std::vector<int> lossAtMs;             // the first payload sent from each on (at `index`) is lost
    int index = -1;                        // with FEC: the data packet's index in its block (-1: any)
    int inARow = 1;                        // payloads lost one after another at each loss
    double randomPercent = 0;              // from randomFromMs on, each payload lost with this chance
    int randomFromMs = 0;
    bool Any() const { return jitterMs > 0 || stallToMs > 0 || !lossAtMs.empty() || randomPercent > 0; }
};

// A's payloads into B as source 5, through the faults. Times are ms after
// A's capture starts.
struct Path {
    CAudioEngine* to = nullptr;
    ULONGLONG start = 0, last = 0;
    Faults f;
    std::mt19937 random{7}, jitter{11};
    size_t nextLoss = 0;
    int lostInRun = 0;
    std::vector<long long> lostTimes;
    struct Due {
        ULONGLONG at;
        AUDIO_FRAME head;
        std::vector<BYTE> data;
    };
    std::deque<Due> queue;
    // The coded frames A sent, by their place in the stream (FEC: group x
    // multiple + frame; plain: payload sequence), and their codec.
    std::map<long, std::vector<BYTE>> frames;
    DWORD codec = 0;

    void Keep(const AUDIO_FRAME* p)
    {
        CAudioCodec* c = CreateAudioCodec(BYTE(p->dwCodecId), 16);
        if (!c) return;
        const UINT coded = UINT(c->GetCodedFrameSize());
        DestroyAudioCodec(c);
        codec = p->dwCodecId;
        const UINT m = p->dwFecMultiple;
        if (m == 0) {
            if (p->dwLength >= coded) frames[long(p->dwSequence)].assign(p->pData, p->pData + coded);
            return;
        }
        // The data packet comes first: its head, then m frames.
        if (p->dwLength < FEC_PACKET_HEAD_SIZE + m * coded) return;
        const FecHead h = FecHeadUnpack(LoadLE32(p->pData));
        if (h.index >= h.k) return;
        const long group = long(h.block) * h.k + h.index;
        for (UINT i = 0; i < m; i++) {
            const BYTE* f = p->pData + FEC_PACKET_HEAD_SIZE + i * coded;
            frames[group * long(m) + long(i)].assign(f, f + coded);
        }
    }

    bool AtIndex(const AUDIO_FRAME* p) const
    {
        return p->dwFecMultiple == 0 || f.index < 0 || (p->dwLength >= 4 && int(p->pData[2] & 0x3F) == f.index);
    }
    bool Lose(const AUDIO_FRAME* p, long long t)
    {
        if (f.randomPercent > 0 && t >= f.randomFromMs)
            return std::uniform_real_distribution<double>(0, 100)(random) < f.randomPercent;
        if (nextLoss >= f.lossAtMs.size() || t < f.lossAtMs[nextLoss]) return false;
        if (lostInRun == 0 && !AtIndex(p)) return false;
        if (++lostInRun == f.inARow) nextLoss++, lostInRun = 0;
        return true;
    }
    void Flush(ULONGLONG now)
    {
        while (!queue.empty() && queue.front().at <= now) {
            Due& d = queue.front();
            d.head.pData = d.data.data();
            to->InsertPacket(&d.head);
            queue.pop_front();
        }
    }
    static int Data(void* user, AUDIO_FRAME* p)
    {
        auto* r = static_cast<Path*>(user);
        const ULONGLONG now = PlatformTest_ClockNow();
        const long long t = (long long)(now - r->start);
        r->Keep(p);
        if (r->Lose(p, t)) {
            r->lostTimes.push_back(t);
            return int(p->dwLength);
        }
        ULONGLONG at = now;
        if (r->f.jitterMs > 0 && t >= r->f.jitterFromMs && t < r->f.jitterToMs)
            at += ULONGLONG(std::uniform_int_distribution<int>(0, r->f.jitterMs)(r->jitter));
        if (t >= r->f.stallFromMs && t < r->f.stallToMs) at = std::max(at, r->start + ULONGLONG(r->f.stallToMs));
        at = std::max(at, r->last);  // in order
        r->last = at;
        Due d{at, *p, std::vector<BYTE>(p->pData, p->pData + p->dwLength)};
        d.head.dwSourceId = 5;
        r->queue.push_back(std::move(d));
        r->Flush(now);
        return int(p->dwLength);
    }
};

struct Played {
    std::vector<short> out;
    double firstMs = 0;  // of out[0], after A's capture starts
    int rate = 0;
    int lost = 0;
    std::vector<short> mix;                    // B's sound before its playback filter
    std::map<long, std::vector<BYTE>> frames;  // what A sent (see Path)
    DWORD codec = 0;
    bool fec = false;
};

// B's mixed sound as its engine hands it to the playback device, before the
// device's own filter: the source's decoded sound, sample for sample.
struct MixTap {
    std::vector<short> pcm;
    static int Take(void* user, const BYTE* data, int len)
    {
        auto* t = static_cast<MixTap*>(user);
        const size_t at = t->pcm.size();
        t->pcm.resize(at + size_t(len / 2));
        std::memcpy(t->pcm.data() + at, data, size_t(len / 2) * 2);
        return len;
    }
};

// A run of `ms` of the signal through the engines and the path.
Played Run(const std::vector<short>& signal, bool speech, int fec, int ms, const Faults& faults)
{
    PlatformTest_UseManualClock();
    PlatformTest_MediaUseVirtualDevices(1, 2);
    PlatformTest_MediaPreferDirectSound(TRUE);
    PlatformTest_MediaCaptureSamples(0, signal, kRate, false);
    mouthtoear::ProgramSound sound;
    sound.fecType = fec;
    sound.vad = speech ? 1 : 0;
    sound.ans = 0;
    sound.aec = 0;
    sound.autoMic = 0;
    CAudioEngine* a = CreateAudioManager();
    CAudioEngine* b = CreateAudioManager();
    b->AddSource(5);
    MixTap tap;
    b->SetPlayDataCallback(&tap, &MixTap::Take);
    Path path;
    path.to = b;
    path.f = faults;
    path.start = PlatformTest_ClockNow();
    a->StartCapture(0, &path, &Path::Data);
    b->StartCapture(0, nullptr, nullptr);
    mouthtoear::ApplyProgramSound(a, sound);
    mouthtoear::ApplyProgramSound(b, sound);
    int on = 1;
    a->SetParam(AUDIO_PARAM_SEND, &on);
    PlatformTest_MediaAdvance(kPlayAfterCaptureMs, 1);
    a->StartPlay(0);
    b->StartPlay(1);
    for (int t = kPlayAfterCaptureMs; t < ms; t++) {
        PlatformTest_MediaAdvance(1, 1);
        if (!path.queue.empty()) path.Flush(PlatformTest_ClockNow());
    }
    Played p;
    ULONGLONG first = 0;
    p.out = PlatformTest_MediaPlayed(1, false, &first);
    p.firstMs = double(first) - double(path.start);
    p.rate = PlatformTest_MediaPlayedRate(1);
    p.lost = int(path.lostTimes.size());
    p.frames = std::move(path.frames);
    p.codec = path.codec;
    p.fec = fec > 0;
    p.mix = std::move(tap.pcm);
    DestroyAudioManager(a);
    DestroyAudioManager(b);
    PlatformTest_UseRealClock();
    return p;
}

// ---- what B played, against the same run without a fault -------------------

// B's sound in the same run without a fault (the reference): the engines
// are deterministic on the manual clock, so every sample B plays in a run
// with faults that is its decoded sound (not concealed, faded, blended or
// stretched) is found unchanged in the reference. 2 ms of samples tell the
// place: each is indexed by its content.
constexpr int kKey = kRate / 500;

uint64_t Key(const short* x)
{
    uint64_t h = 1469598103934665603ull;
    for (int k = 0; k < kKey; k++) h = (h ^ uint16_t(x[k])) * 1099511628211ull;
    return h;
}

// Loud enough to tell its place (not the first or last samples of a fade).
bool Loud(const short* x)
{
    int loud = 0;
    for (int k = 0; k < kKey; k++) loud += std::abs(int(x[k])) >= 500;
    return loud >= kKey / 4;
}

struct Reference {
    Played run;
    double depth = -1;  // mouth to ear (ms) of the reference, against A's signal
    int step = 0;       // its largest step between two samples: the signal's own
    std::unordered_map<uint64_t, long> at;
    // Each frame A sent decoded in order, as B decodes the stream without a
    // fault, and where B's mix plays it: its loud 2 ms by content, and the
    // start of each frame found whole (mix sample -> frame).
    int frameSamples = 0;
    std::map<long, std::vector<short>> decoded;
    std::unordered_map<uint64_t, long> mixAt;
    std::map<long, long> frameStarts;
};

// Mouth to ear of what B played against A's signal: the lag at which 2 s
// of it (from 2 s on) are most alike, the glide of the pitch telling one
// period from the next.
double DepthAgainst(const std::vector<short>& src, const Played& p)
{
    const long n = 2 * kRate, j0 = 2 * kRate - std::lround(p.firstMs * kRate / 1000);
    if (j0 < 0 || size_t(j0 + n) > p.out.size()) return -1;
    double best = -2;
    long bestLag = -1;
    for (long lag = 0; lag < kRate; lag++) {
        const long i0 = 2 * kRate - lag;
        double c = 0, e = 0;
        for (long k = 0; k < n; k++) {
            c += double(p.out[size_t(j0 + k)]) * src[size_t(i0 + k)];
            e += double(src[size_t(i0 + k)]) * src[size_t(i0 + k)];
        }
        const double score = e > 0 ? c / std::sqrt(e) : -2;
        if (score > best) best = score, bestLag = lag;
    }
    return double(bestLag) * 1000.0 / kRate;
}

Reference MakeReference(const std::vector<short>& src, bool speech, int fec, int ms)
{
    Reference r;
    r.run = Run(src, speech, fec, ms, {});
    r.depth = DepthAgainst(src, r.run);
    const std::vector<short>& o = r.run.out;
    for (size_t j = 1; j < o.size(); j++) r.step = std::max(r.step, std::abs(int(o[j]) - int(o[j - 1])));
    for (size_t j = 0; j + kKey <= o.size(); j++)
        if (Loud(&o[j])) r.at.emplace(Key(&o[j]), long(j));
    // B decodes every frame of a FEC stream, and a plain stream's from its
    // second payload on (the first sets the stream up).
    const std::vector<short>& m = r.run.mix;
    for (size_t j = 0; j + kKey <= m.size(); j++)
        if (Loud(&m[j])) r.mixAt.emplace(Key(&m[j]), long(j));
    CAudioCodec* dec = CreateAudioCodec(BYTE(r.run.codec), 16);
    if (!dec) return r;
    const int n = dec->GetPcmFrameSize() / 2;
    r.frameSamples = n;
    for (auto it = r.run.frames.begin(); it != r.run.frames.end(); ++it) {
        if (!r.run.fec && it == r.run.frames.begin()) continue;
        std::vector<short> pcm(static_cast<size_t>(n));
        std::vector<BYTE> in = it->second;
        if (dec->DecodeStream(in.data(), int(in.size()), reinterpret_cast<BYTE*>(pcm.data()), n * 2) != n * 2) continue;
        for (int q = 0; q + kKey <= n; q++) {
            if (!Loud(&pcm[size_t(q)])) continue;
            auto at = r.mixAt.find(Key(&pcm[size_t(q)]));
            const long start = at == r.mixAt.end() ? -1 : at->second - q;
            if (start >= 0 && size_t(start + n) <= m.size() && std::equal(pcm.begin(), pcm.end(), m.begin() + start))
                r.frameStarts[start] = it->first;
            break;
        }
        r.decoded[it->first] = std::move(pcm);
    }
    DestroyAudioCodec(dec);
    return r;
}

struct Figures {
    int lost = 0, gaps = 0;
    double longestGap = 0;
    double depthStart = -1, depthMax = -1, depthEnd = -1, grewAt = -1, backAt = -1;
    std::vector<double> every5s;  // the depth at each 5 s of A's signal (-1: nothing heard)
    double twiceMs = 0, twiceLongest = 0;
    int step = 0;
    std::string why;
};

double Median(std::vector<double> v)
{
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// faultMs: when the first fault comes (the depth before it is the start).
Figures Measure(const Reference& ref, const Played& p, int faultMs)
{
    Figures f;
    f.lost = p.lost;
    const std::vector<short>& o = p.out;
    const std::vector<short>& r = ref.run.out;
    if (p.rate != kRate || o.empty() || ref.depth < 0) {
        f.why = "B played nothing at 16 kHz";
        return f;
    }
    const char* tellArg = getenv("PLAYOUT_BENCH_TELL");  // 1: each second, gap, replay; 2: and each stretch laid
    const int tellLevel = tellArg ? atoi(tellArg) : 0;
    const bool tell = tellLevel >= 1;
    for (size_t j = 1; j < o.size(); j++) {
        const int step = std::abs(int(o[j]) - int(o[j - 1]));
        if (tell && step > ref.step)
            printf("  step: %d at B's %.4f s\n", step, (p.firstMs + double(j) * 1000.0 / kRate) / 1000);
        f.step = std::max(f.step, step);
    }
    // Each ms of B's sound found in the reference: (B's sample, the reference's).
    std::vector<std::pair<long, long>> found;
    for (size_t j = 0; j + kKey <= o.size(); j += kKey / 2) {
        if (!Loud(&o[j])) continue;
        auto it = ref.at.find(Key(&o[j]));
        if (it != ref.at.end() && std::equal(o.begin() + long(j), o.begin() + long(j) + kKey, r.begin() + it->second))
            found.push_back({long(j), it->second});
    }
    // Only places found in step for 3 ms or more count: 2 ms alike by chance
    // are left out.
    {
        std::vector<std::pair<long, long>> kept;
        for (size_t k = 0; k < found.size();) {
            size_t e = k + 1;
            while (e < found.size() && found[e].first - found[e - 1].first == kKey / 2 &&
                   found[e].second - found[e - 1].second == kKey / 2)
                e++;
            if (e - k >= 3) kept.insert(kept.end(), found.begin() + long(k), found.begin() + long(e));
            k = e;
        }
        found.swap(kept);
    }
    if (found.empty()) {
        f.why = "nothing B played is in the reference";
        return f;
    }
    // Mouth to ear of B's sample j found at the reference's i; the time of
    // A's signal it came from.
    auto depth = [&](long j, long i) {
        return ref.depth + p.firstMs - ref.run.firstMs + double(j - i) * 1000.0 / kRate;
    };
    auto spoken = [&](long i) { return ref.run.firstMs + double(i) * 1000.0 / kRate - ref.depth; };
    std::map<long, std::vector<double>> perSecond;
    std::vector<double> before;
    for (auto [j, i] : found) {
        const double at = spoken(i);
        if (at < 0) continue;
        perSecond[long(at / 1000)].push_back(depth(j, i));
        if (at > 1000 && at < faultMs) before.push_back(depth(j, i));
    }
    f.depthStart = before.empty() ? ref.depth : Median(before);
    const long lastSecond = perSecond.rbegin()->first;
    for (auto& [second, v] : perSecond) {
        const double d = Median(v);
        if (tell) printf("  second %ld: depth %.1f ms (%zu ms found)\n", second, d, v.size());
        f.depthMax = std::max(f.depthMax, d);
        if (f.grewAt < 0 && d > f.depthStart + 30) f.grewAt = double(second);
        if (std::abs(d - f.depthStart) > 15)
            f.backAt = -1;
        else if (f.backAt < 0 && f.grewAt >= 0)
            f.backAt = double(second);
        if (second == lastSecond) f.depthEnd = d;
    }
    for (long sec = 0; sec <= lastSecond; sec += 5) {
        auto it = perSecond.find(sec);
        if (it == perSecond.end()) it = perSecond.find(sec + 1);
        f.every5s.push_back(it == perSecond.end() ? -1 : Median(it->second));
    }
    // Played twice: a place of A's signal heard again 12 ms or more after B
    // had played past it (a stretch the playout makes repeats 5-10 ms). Each
    // sound of B (between silences of 2 ms or more) is laid on A's signal by
    // the places found in it: what sounds before the first place found takes
    // its lag (the first frame after a hold, decoded anew), what follows a
    // place found keeps its lag (a concealment stands for the time it fills).
    // A sound with nothing found in it (a concealment alone, a fade) takes the
    // lag of the place found within 33 ms after it, else of the one before.
    std::vector<long> lagAt(o.size(), LONG_MIN);
    {
        size_t k = 0;
        long quiet = 0, soundFrom = 0;
        auto lay = [&](long from, long to) {
            while (k < found.size() && found[k].first < from) k++;
            // A sound with no place found in it: a fade-in just before the next
            // place found takes its lag, anything else the lag before it.
            long lag =
                k < found.size() && found[k].first < to + kRate / 30 ? found[k].first - found[k].second : LONG_MIN;
            if (lag == LONG_MIN && k > 0) lag = found[k - 1].first - found[k - 1].second;
            size_t q = k;
            for (long j = from; j < to; j++) {
                while (q < found.size() && found[q].first <= j) lag = found[q].first - found[q].second, q++;
                // After a place found, when what B plays next of A's signal
                // comes later against it (B fell back), what is not found in
                // between was time let in (a concealment the late sound then
                // followed, a stretch) and stands for none of A's signal.
                const bool letIn = q > 0 && q < found.size() && found[q - 1].first + kKey <= j &&
                    found[q].first - found[q].second > lag;
                lagAt[size_t(j)] = letIn ? LONG_MIN : lag;
            }
        };
        for (long j = 0; j <= long(o.size()); j++) {
            const bool still = j == long(o.size()) || std::abs(int(o[size_t(j)])) < 100;
            quiet = still ? quiet + 1 : 0;
            if (quiet == kKey || (j == long(o.size()) && quiet < kKey)) {
                const long to = j == long(o.size()) && quiet < kKey ? j : j - kKey + 1;
                if (to > soundFrom) lay(soundFrom, to);
            }
            if (still && quiet >= kKey) soundFrom = j + 1;
        }
    }
    long furthest = LONG_MIN;
    for (size_t j = 0; j < o.size();) {
        if (lagAt[j] == LONG_MIN) {
            j++;
            continue;
        }
        size_t e = j + 1;
        while (e < o.size() && lagAt[e] == lagAt[j]) e++;
        const long from = long(j) - lagAt[j], to = long(e) - lagAt[j];
        if (tellLevel >= 2)
            printf("  laid: B %.4f-%.4f s = ref %.4f-%.4f s\n", (p.firstMs + double(j) * 1000.0 / kRate) / 1000,
                   (p.firstMs + double(e) * 1000.0 / kRate) / 1000,
                   (ref.run.firstMs + double(from) * 1000.0 / kRate) / 1000,
                   (ref.run.firstMs + double(to) * 1000.0 / kRate) / 1000);
        if (furthest > from) {
            const double again = double(std::min(to, furthest) - from) * 1000.0 / kRate;
            // The sound B played since the last place found before (silence
            // left out): the extra sound lies in it. While growing, the
            // playout stretches 5-10 ms at most every 100 ms; what could be
            // that (up to 10 % of that sound and 10 ms) is not counted.
            auto before = std::lower_bound(found.begin(), found.end(), std::make_pair(long(j), LONG_MIN));
            const long since = before == found.begin() ? long(j) : std::prev(before)->first;
            long sounding = 0;
            for (long q = since; q < long(j); q++) sounding += lagAt[size_t(q)] != LONG_MIN;
            const double unsure = double(sounding) * 1000.0 / kRate;
            if (again >= 12 && again > 10 + unsure / 10) {
                f.twiceMs += again;
                f.twiceLongest = std::max(f.twiceLongest, again);
            }
            if (tell && again >= 12)
                printf("  twice: %.1f ms of A's %.3f s again at B's %.3f s, in %.0f ms of sound since the last place "
                       "found%s\n",
                       again, spoken(from) / 1000, (p.firstMs + double(j) * 1000.0 / kRate) / 1000, unsure,
                       again > 10 + unsure / 10 ? "" : " (could be stretches: not counted)");
        }
        furthest = std::max(furthest, to);
        j = e;
    }
    // Sound carried over a hole, in B's mix: its first frame after a silence
    // of 2 ms or more, when it is not that frame as the stream decodes it,
    // holds past its 5 ms fade-in the frame's own sound, decoded from
    // silence, and what the decoder still held of the last frame it decoded
    // before the hole: the overlap of sound played before, heard again.
    // Each ms in which that rest sounds counts. (The frames after it place
    // it: where 2 ms of them are found in the reference's mix, and so in a
    // frame of the stream. They are not always found whole: a decoder that
    // went through other frames fills some bands with other noise.)
    if (ref.frameSamples > 0) {
        const std::vector<short>& m = p.mix;
        const long n = ref.frameSamples, fade = kRate / 200;
        auto rms = [](const short* a, const short* b, long len) {
            double e = 0;
            for (long k = 0; k < len; k++) e += std::pow(double(a[k]) - b[k], 2);
            return std::sqrt(e / double(len));
        };
        long quiet = kKey;
        for (long s = 0; s < long(m.size()); s++) {
            const bool still = std::abs(int(m[size_t(s)])) < 100;
            const bool start = !still && quiet >= kKey;
            quiet = still ? quiet + 1 : 0;
            if (!start) continue;
            long frame = LONG_MIN, from = -1;
            for (long q = s; q + kKey <= long(m.size()) && q < s + 6 * n; q++) {
                if (!Loud(&m[size_t(q)])) continue;
                auto at = ref.mixAt.find(Key(&m[size_t(q)]));
                if (at == ref.mixAt.end()) continue;
                auto fs = ref.frameStarts.upper_bound(at->second);
                if (fs == ref.frameStarts.begin() || at->second - (--fs)->first >= n) continue;
                const long b0 = q - (at->second - fs->first), back = (b0 - s + n - 1) / n;
                if (back > 1) break;  // not the frame after the one the sound starts in
                frame = fs->second - back;
                from = b0 - back * n;
                break;
            }
            auto fr = ref.run.frames.find(frame);
            auto cont = ref.decoded.find(frame);
            if (fr == ref.run.frames.end() || cont == ref.decoded.end() || from < 0 || size_t(from + n) > m.size())
                continue;
            CAudioCodec* dec = CreateAudioCodec(BYTE(ref.run.codec), 16);
            std::vector<short> own(static_cast<size_t>(n));
            std::vector<BYTE> in = fr->second;
            const bool ok = dec &&
                dec->DecodeStream(in.data(), int(in.size()), reinterpret_cast<BYTE*>(own.data()), int(n) * 2) ==
                    int(n) * 2;
            DestroyAudioCodec(dec);
            if (!ok) continue;
            double again = 0;
            for (long w = fade; w + kKey / 2 <= n; w += kKey / 2) {
                const short* b = &m[size_t(from + w)];
                const std::vector<short> none(kKey / 2, 0);
                if (rms(b, none.data(), kKey / 2) >= 300 && rms(b, &own[size_t(w)], kKey / 2) >= 300 &&
                    rms(b, &cont->second[size_t(w)], kKey / 2) >= 300)
                    again += 1000.0 * (kKey / 2) / kRate;
            }
            if (again > 0) {
                f.twiceMs += again;
                f.twiceLongest = std::max(f.twiceLongest, again);
            }
            if (tell && again > 0)
                printf("  twice: %.1f ms of what the decoder held from before a hole, in its first frame after it (B's "
                       "mix at %.3f s)\n",
                       again, double(from) * 1000.0 / kRate / 1000);
        }
    }
    // Gaps: near-silent runs of 2 ms or more where the reference sounds (at
    // the place the last sample found before the run leads to).
    size_t next = 0;
    long silent = 0;
    for (long j = 0; j < long(o.size()); j++) {
        if (std::abs(int(o[size_t(j)])) < 100) {
            silent++;
            continue;
        }
        if (silent >= kKey) {
            const long from = j - silent;
            while (next + 1 < found.size() && found[next + 1].first + kKey <= from) next++;
            const auto [fj, fi] = found[next];
            if (fj + kKey <= from && from - fj < kRate / 5) {
                const long i = fi + (from - fj);
                long quiet = 0, longest = 0;
                for (long k = i; k < i + silent && k < long(r.size()); k++) {
                    quiet = std::abs(int(r[size_t(k)])) < 100 ? quiet + 1 : 0;
                    longest = std::max(longest, quiet);
                }
                if (i + silent < long(r.size()) && longest < kKey) {
                    f.gaps++;
                    f.longestGap = std::max(f.longestGap, double(silent) * 1000.0 / kRate);
                    if (tell)
                        printf("  gap: %.1f ms at B's %.3f s (A's %.3f s)\n", double(silent) * 1000.0 / kRate,
                               (p.firstMs + double(from) * 1000.0 / kRate) / 1000, spoken(i) / 1000);
                }
            }
        }
        silent = 0;
    }
    return f;
}

// ---- the cases ----------------------------------------------------------------

struct Case {
    std::string name;
    int ms;       // test clock of the run
    int faultMs;  // the first fault
    Faults faults;
};

std::vector<Case> Cases(int fec)
{
    std::vector<Case> c;
    const int k = fec == 2 ? 6 : 16;  // data packets in a block
    c.push_back({"no loss", 20000, 20000, {}});
    for (int j : {60, 120, 200}) {
        Faults f;
        f.jitterMs = j;
        f.jitterFromMs = 5000;
        f.jitterToMs = 20000;
        c.push_back({"jitter 0-" + std::to_string(j) + " ms 15 s", 50000, 5000, f});
    }
    {
        // In a burst (a speech burst sounds from 100 to 800 ms of its period).
        Faults f;
        f.stallFromMs = 4 * kPeriodMs + 300;
        f.stallToMs = f.stallFromMs + 400;
        c.push_back({"stall 400 ms", 50000, f.stallFromMs, f});
        f.lossAtMs = {f.stallFromMs - 2000};
        c.push_back({"loss 2 s before stall", 50000, f.lossAtMs[0], f});
    }
    std::vector<int> indexes = {-1};
    if (fec > 0) indexes = {0, k / 2, k - 1};
    for (int i : indexes) {
        Faults f;
        f.lossAtMs = {5000};
        f.index = i;
        c.push_back({i < 0 ? std::string("one loss") : "one loss at index " + std::to_string(i), 50000, 5000, f});
    }
    for (int apart : {5000, 15000}) {
        Faults f;
        f.lossAtMs = {5000, 5000 + apart};
        c.push_back({"two losses " + std::to_string(apart / 1000) + " s apart", 45000 + apart, 5000, f});
    }
    {
        Faults f;
        f.lossAtMs = {5000};
        f.inARow = 2;
        c.push_back({"two in a row", 50000, 5000, f});
    }
    for (int percent : {2, 5}) {
        Faults f;
        f.randomPercent = percent;
        f.randomFromMs = 3000;
        c.push_back({"random " + std::to_string(percent) + " % 2 min", 123000, 3000, f});
    }
    return c;
}

std::string Ms(double v)
{
    char s[16];
    if (v < 0) return "-";
    snprintf(s, sizeof s, "%.0f", v);
    return s;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> want(argv + 1, argv + argc);
    auto wanted = [&](const std::string& line) {
        if (want.empty()) return true;
        for (const std::string& w : want)
            if (line.find(w) != std::string::npos) return true;
        return false;
    };
    printf("signal      FEC case                     lost  gaps longest | depth ms: start   max  grew  back   end | "
           "twice ms longest | step  own | depth every 5 s\n");
    for (bool speech : {true, false}) {
        const std::vector<short> signal = Voice(125000, speech);
        for (int fec : {0, 2, 5}) {
            auto head = [&](const Case& c) {
                char h[80];
                snprintf(h, sizeof h, "%-10s  %d   %-24s", speech ? "speech" : "continuous", fec, c.name.c_str());
                return std::string(h);
            };
            // The reference runs as long as the longest case.
            int longest = 0;
            for (const Case& c : Cases(fec))
                if (wanted(head(c))) longest = std::max(longest, c.ms);
            if (longest == 0) continue;
            const Reference ref = MakeReference(signal, speech, fec, longest);
            for (const Case& c : Cases(fec)) {
                if (!wanted(head(c))) continue;
                const Played p = c.faults.Any() ? Run(signal, speech, fec, c.ms, c.faults) : ref.run;
                const Figures f = Measure(ref, p, c.faultMs);
                std::string every;
                for (double d : f.every5s) every += " " + Ms(d);
                printf("%s %4d  %4d %7.1f | %14s %5s %5s %5s %5s | %8.0f %7.0f | %5d %4d |%s%s%s\n", head(c).c_str(),
                       f.lost, f.gaps, f.longestGap, Ms(f.depthStart).c_str(), Ms(f.depthMax).c_str(),
                       f.grewAt < 0 ? "-" : (Ms(f.grewAt) + "s").c_str(),
                       f.grewAt < 0 ? "-" : (f.backAt < 0 ? "never" : (Ms(f.backAt) + "s").c_str()),
                       Ms(f.depthEnd).c_str(), f.twiceMs, f.twiceLongest, f.step, ref.step, every.c_str(),
                       f.why.empty() ? "" : "  ", f.why.c_str());
                fflush(stdout);
            }
        }
    }
    return 0;
}

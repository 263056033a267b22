#include "AudioSource.h"
#include "critsec.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "AudioCodec.h"
#include "AudioCodecTable.h"
#include "FecPacket.h"
#include "FecPacketDecoder.h"
#include "MediaTrace.h"
#include "Resampler.h"
#include "StreamPacket.h"

// The log texts in this file are the system's own and stay as they stand
// (numbered steps and spellings included): the people and tools that read
// the logs look for them.

namespace {

// Per-second counters are 8 bits wide; they stop at 255 instead of wrapping.
inline BYTE AddSat8(BYTE a, long long b)
{
    long long s = a + b;
    return BYTE(s > 255 ? 255 : s < 0 ? 0 : s);
}

// The sequence of a FEC group: block number x k + index, from its head.
inline DWORD GroupSequence(DWORD word) { return (word & 0xFFFF) * ((word >> 27) + 1) + ((word >> 16) & 0x3F); }

constexpr int kFecDecoderCapacity = 80;
// Frames a decoder is taken through to forget the sound before a gap: the
// codecs' concealment has let go of it within two.
constexpr long long kFlushFrames = 4;
constexpr DWORD kWindowMs = 5000;
constexpr DWORD kSlotMs = 1000;

// A depth that recurring losses grew holds until this long after the last
// loss: the stream is ready for the next one.
constexpr DWORD kLossFreeMs = 20000;
// A loss this soon after the one before grows a FEC stream to the depth a
// block's recovery needs; a loss alone is concealed and grows nothing.
constexpr DWORD kLossAgainMs = 10000;
// A FEC stream in which no quiet group comes for this long steps its depth
// down by cuts in its sound instead.
constexpr DWORD kQuietWaitMs = 2000;

// A surplus must stand at every fetch of this much play before it is shed.
constexpr DWORD kShedWindowMs = 500;
// Loud frames are cut at most this often (10-20 ms of every 100 ms).
constexpr DWORD kLoudCutGapMs = 100;
// A frame whose mean square stays below this level (about -40 dBFS) is
// quiet and shed whole.
constexpr long long kQuietMeanSquare = 300 * 300;

// A step between two samples this small (about -54 dBFS) is not heard: a
// sound that stops or starts there needs no fade.
constexpr int kInaudibleStep = 64;

// Raised-cosine fade weights over n samples: from 1 towards 0 (out) and
// from 0 towards 1 (in). Over 5 ms they change the level more slowly than
// any audible waveform changes, so the faded sound steps no more than the
// sound itself.
inline double FadeOutWeight(int i, int n) { return 0.5 * (1 + std::cos(M_PI * double(i + 1) / double(n + 1))); }
inline double FadeInWeight(int i, int n) { return 1 - FadeOutWeight(i, n); }

// How far group sequence a is ahead of b (negative: behind), for sequences
// made of a 16-bit block number times k plus an index.
inline long long SeqAhead(DWORD a, DWORD b, int k)
{
    const long long range = 65536LL * std::max(k, 1);
    long long d = ((long long)a - (long long)b) % range;
    if (d < 0) d += range;
    return d >= range / 2 ? d - range : d;
}

bool IsQuiet(const BYTE* pcm, int bytes)
{
    long long sum = 0;
    const int n = bytes / 2;
    for (int i = 0; i < n; ++i) {
        short v;
        std::memcpy(&v, pcm + 2 * i, 2);
        sum += (long long)v * v;
    }
    return n > 0 && sum < kQuietMeanSquare * n;
}

} // namespace

AudioSource::AudioSource(const AUDIO_OUTPUT_FORMAT& format) : CAudioPacketQueue(kPoolSize, 0), m_Format(format)
{
}

AudioSource::~AudioSource()
{
    Stop();
}

void AudioSource::Stop()
{
    CCritScope lock(m_cs);
    ResetCodec();
    CAudioPacketQueue::Stop();
    m_bMeterOn = FALSE;
}

void AudioSource::ResetCodec()
{
    DestroyAudioCodec(m_pDecoder);
    m_pDecoder = nullptr;
    m_pFecDecoder.reset();
    m_pResampler.reset();
    m_dwCodecId = 255;
    m_nMultiple = 0;
}

void AudioSource::MakeResampler()
{
    m_pResampler.reset();
    if (m_pDecoder && m_nCodecRate > 0 && int(m_Format.nSamplesPerSec) != m_nCodecRate)
        m_pResampler.reset(new (std::nothrow) CResampler(double(m_Format.nSamplesPerSec) / m_nCodecRate, 1));
}

BOOL AudioSource::SetCodec(const AUDIO_FRAME* frame)
{
    m_nDecodedPos = 0;
    m_nDecoded = 0;
    m_nShedBytes = 0;
    m_nShedDone = 0;
    m_nWindowMin = -1;
    m_nWindowMax = -1;
    m_nUnitBytes = 0;
    m_bHaveTop = false;
    m_bLastQuiet = false;
    m_bHasPlayed = false;
    m_nFadeIn = 0;
    m_bShedQuietOnly = false;
    m_bGroupHeld = false;
    m_nFecDepth = 0;
    m_bLossSeen = false;
    m_nConcealRun = 0;
    m_nPlcPeriod = 0;
    m_nHistory = 0;
    m_bHeld = false;
    std::fill(std::begin(m_Late), std::end(m_Late), LateSecond{});
    m_bLossGrown = false;
    m_bStepDown = false;
    m_nReached = 0;
    m_nStopConcealed = 0;
    m_bRunPassed = false;
    m_dwLastQuietTime = GetTickCount();
    ForgetGroups();
    // The codec byte of an audio packet has five bits for the codec and
    // three for the FEC multiple.
    if (frame->dwCodecId > 0xFF || frame->dwFecMultiple > 7) return FALSE;
    m_pDecoder = CreateAudioCodec(BYTE(frame->dwCodecId), 16);
    if (!m_pDecoder) return FALSE;
    m_nCodecRate = m_pDecoder->GetSampleRate();
    MakeResampler();
    int m = int(frame->dwFecMultiple);
    if (m > 0) {
        // No sender makes symbols above 512 bytes; a larger one would not
        // fit the packet buffers either.
        long long symbol = (long long)m * m_pDecoder->GetCodedFrameSize();
        if (symbol < 1 || symbol > kMaxFecSymbol || symbol > kFecPacketCapacity) {
            MediaTrace(1, "<AudioSource::SetCodec> FEC symbol %lld bytes refused\n", symbol);
            return FALSE;
        }
        m_pFecDecoder.reset(new (std::nothrow) CFecPacketDecoder(kFecDecoderCapacity));
        if (!m_pFecDecoder) return FALSE;
        if (!m_pFecIn) m_pFecIn.reset(new (std::nothrow) CFecPacket(kFecPacketCapacity));
        if (!m_pFecOut) m_pFecOut.reset(new (std::nothrow) CFecPacket(kFecPacketCapacity));
        if (!m_pFecIn || !m_pFecOut) return FALSE;
        m_nFecGroupTime = 20 * m;
        m_nFecPacketSize = int(symbol) + FEC_PACKET_HEAD_SIZE;
        m_nFecK = 0;
        m_nFecN = 0;
        m_nReadyGroups = 0;
    }
    m_dwCodecId = frame->dwCodecId;
    m_nMultiple = m;
    return TRUE;
}

// Plain payloads hold whole coded frames that decode within one decode
// call; FEC payloads hold at least one whole packet.
BOOL AudioSource::CheckPayload(const AUDIO_FRAME* frame)
{
    UINT len = frame->dwLength;
    if (len > 0 && !frame->pData) return FALSE;
    if (m_nMultiple > 0) return TRUE;  // packet size and heads are checked per packet
    int coded = m_pDecoder->GetCodedFrameSize();
    int pcm = m_pDecoder->GetPcmFrameSize();
    if (coded <= 0 || len == 0 || len % UINT(coded) != 0 ||
        (unsigned long long)(len / UINT(coded)) * UINT(pcm) > UINT(kDecodeCapacity)) {
        MediaTrace(1, "<AudioSource::InsertPacket> bad payload length %u, codec %u\n", len, frame->dwCodecId);
        return FALSE;
    }
    return TRUE;
}

int AudioSource::InsertPacket(const AUDIO_FRAME* frame)
{
    if (!frame) return 0;
    CCritScope lock(m_cs);
    bool setUp = false;
    if (frame->dwCodecId != m_dwCodecId || int(frame->dwFecMultiple) != m_nMultiple) {
        setUp = true;
        Drop(GetBusyCount(), 0);
        ResetCodec();
        if (!SetCodec(frame)) {
            ResetCodec();
            return 0;
        }
        DWORD now = GetTickCount();
        m_dwDepthTime = now;
        m_dwPlaySeq = 0;
        m_dwLastSeq = frame->dwSequence;
        std::memset(m_Slots, 0, sizeof m_Slots);
        m_nSlot = 0;
        m_dwSlotTime = 0;
        m_dwLastFecSeq = 0;
    }
    if (!CheckPayload(frame)) return 0;
    // The payload that sets up a FEC stream still goes to the FEC decoder:
    // it holds a data packet of the stream's first block, which would
    // otherwise wait for its parity from the next block and then be released
    // with the whole block at once, leaving a standing backlog behind the
    // start-up depth.
    if (setUp && m_nMultiple > 0) return InsertFecPackets(frame->dwSequence, frame->pData, frame->dwLength);
    if (!CheckSequence(frame->dwSequence)) return 0;
    if (m_nMultiple > 0) return InsertFecPackets(frame->dwSequence, frame->pData, frame->dwLength);
    return Insert(frame->dwSequence, frame->pData, frame->dwLength);
}

int AudioSource::CheckSequence(DWORD seq)
{
    if (seq == m_dwLastSeq) return 0;
    Slot& slot = CurrentSlot();
    long long d = (long long)seq - (long long)m_dwLastSeq - 1;
    if (d < 0) {
        long long jump = (long long)m_dwLastSeq - (long long)seq;
        m_nMaxJump = std::max(m_nMaxJump, jump);
        MediaTrace(3, "Received Jiltter AudioPacket = %lld,CurSeqnumber = %u,LastSeqnumber = %u\n", jump, seq,
                   m_dwLastSeq);
        if (slot.lost > 0) --slot.lost;
    } else if (d > 0) {
        slot.lost = AddSat8(slot.lost, d);
        slot.maxGap = std::max<BYTE>(slot.maxGap, AddSat8(0, d));
        MediaTrace(3, "\nNET Recv Lost %lld oldSeq = %2u ,newSeq = %2u", d, m_dwLastSeq, seq);
    }
    m_dwLastSeq = seq;
    slot.received = AddSat8(slot.received, 1);

    DWORD now = GetTickCount();
    if (now - m_dwDepthTime >= kWindowMs) {
        long long target = (long long)(double(m_nMaxJump) * 2.5);
        m_nDepthTarget = int(std::clamp<long long>(target, 5, 50));
        m_nMaxJump = 0;
        m_dwDepthTime = now;
    }
    return 1;
}

int AudioSource::Insert(DWORD seq, const BYTE* data, UINT length)
{
    CAudioPacketBuffer* buf = GetFreeBuffer(0);
    if (!buf) {
        int quarter = GetBusyCount() / 4;
        MediaTrace(3, "\n AudioSource::Insert Clear busyBuffer %d", quarter);
        Drop(quarter, 0);
        buf = GetFreeBuffer(0);
        if (!buf) return 0;
    }
    if (!buf->SetData(data, length)) {
        PutFreeBuffer(buf);
        return 0;
    }
    buf->SetKey(seq);
    if (!CAudioPacketQueue::Insert(buf)) return 0;
    if (!m_bPlaying && GetBusyCount() * 100 / kPoolSize >= m_nDepthTarget) m_bPlaying = TRUE;
    return 1;
}

int AudioSource::InsertFecPackets(DWORD seq, const BYTE* data, UINT length)
{
    const UINT s = UINT(m_nFecPacketSize);
    if (s <= UINT(FEC_PACKET_HEAD_SIZE) || length < s) return -1;
    // The parity packets behind the data packet go first, so that a block
    // they complete is restored before the data packet is released.
    UINT count = length / s;
    for (UINT i = 1; i <= count; ++i) {
        UINT off = i < count ? i * s : 0;
        std::memcpy(m_pFecIn->GetData(), data + off, s);
        m_pFecIn->SetLength(int(s) - FEC_PACKET_HEAD_SIZE);
        if (!CheckFecCode()) return 0;
        FecHead h = FecHeadUnpack(m_pFecIn->GetHead());
        if (h.index >= h.k + h.m) continue;
        m_pFecDecoder->Push(m_pFecIn.get());
        // The newest group sent so far: a data packet's own, or the last
        // of the block a parity packet protects.
        const DWORD top = DWORD(h.block) * DWORD(h.k) + DWORD(std::min(h.index, h.k - 1));
        if (!m_bHaveTop || SeqAhead(top, m_dwTopSeq, h.k) > 0) m_dwTopSeq = top;
        m_bHaveTop = true;
        if (h.index < h.k) NoteArrival(top, GetTickCount());
    }
    JudgeConcealed(GetTickCount());
    return 1;
}

BOOL AudioSource::CheckFecCode()
{
    FecHead h = FecHeadUnpack(m_pFecIn->GetHead());
    int n = h.k + h.m;
    if (m_nFecK == 0) {
        m_nFecK = h.k;
        m_nFecN = n;
    } else if (h.k != m_nFecK || n != m_nFecN) {
        m_pFecDecoder->Flush();
        m_pFecDecoder.reset(new (std::nothrow) CFecPacketDecoder(kFecDecoderCapacity));
        if (!m_pFecDecoder) {
            ResetCodec();
            return FALSE;
        }
        m_nFecK = h.k;
        m_nFecN = n;
        m_bHaveTop = false;
        ForgetGroups();
    }
    return TRUE;
}

// Decodes whole coded frames (in == nullptr: conceals one lost frame),
// resampled to the output rate.
int AudioSource::DecodeFrames(BYTE* in, int len, BYTE* out, int cap)
{
    auto decode = [&](BYTE* to, int room) {
        return in ? m_pDecoder->DecodeStream(in, len, to, room) : m_pDecoder->Conceal(to, room);
    };
    if (!m_pResampler) return decode(out, std::min(cap, kDecodeCapacity));
    int r = decode(reinterpret_cast<BYTE*>(m_ResampleIn), std::min<int>(sizeof m_ResampleIn, kDecodeCapacity));
    int samples = r / 2;
    if (samples <= 0) return 0;
    int outCount = int((long long)samples * m_Format.nSamplesPerSec / m_nCodecRate);
    if (outCount * 2 > cap) return 0;
    int done = m_pResampler->do_resample(m_ResampleIn, samples, reinterpret_cast<short*>(out), outCount);
    return done * 2;
}

int AudioSource::DecodeOne(BYTE* out, int cap)
{
    const int queued = GetBusyCount();
    CAudioPacketBuffer* buf = GetBusyBuffer(0);
    if (!buf) return 0;
    NoteDepth(queued);
    int produced = 0;
    if (buf->GetDataLen() > 0) {
        m_dwPlaySeq = buf->GetKey();
        produced = DecodeFrames(buf->GetData(), int(buf->GetDataLen()), out, cap);
    }
    PutFreeBuffer(buf);
    Slot& slot = CurrentSlot();
    slot.minBuffered = std::min<int>(slot.minBuffered, GetBusyCount());
    if (produced > 0) m_nUnitBytes = produced;
    m_bLastQuiet = produced > 0 && IsQuiet(out, produced);
    return produced > 0 ? produced : 0;
}

// PCM bytes one FEC group gives at the output rate.
int AudioSource::GroupOutputBytes() const
{
    if (!m_pDecoder || m_nCodecRate <= 0) return 0;
    long long samples = (long long)m_nMultiple * (m_pDecoder->GetPcmFrameSize() / 2);
    return int(samples * m_Format.nSamplesPerSec / m_nCodecRate) * 2;
}

int AudioSource::ReadFecFrames(BYTE* out, int cap)
{
    if (!m_pFecDecoder || cap < GroupOutputBytes()) return 0;
    while (!m_bGroupHeld) {
        const int queued = m_pFecDecoder->Pop(m_pFecOut.get());
        if (queued == 0) return 0;
        // A group that comes after its time to play, which was concealed in
        // its place, is not played; unless its concealment is still the
        // sound under way (concealed while nothing later had come, and the
        // play has not gone on past it): then the concealment was the time
        // its lateness took, and the play goes on from it, deeper by that.
        const DWORD got = GroupSequence(m_pFecOut->GetHead());
        const long long ahead = SeqAhead(got, m_dwLastFecSeq, m_nFecK);
        if (m_bHasPlayed && m_nFecK > 0 && ahead <= 0 && ahead > -2LL * m_nFecK) {
            if (ahead <= -m_nRunUnknown) {
                MediaTrace(4, "<AudioSource::ReadFecFrames> group %u came after its time\n", got);
                continue;
            }
            TakeBackConcealed(got);
        }
        m_nReadyGroups = queued;
        // The depth at this fetch: the groups from this one to the newest
        // arrived, released or still waiting for their block's recovery.
        m_nFetchDepth = std::max(queued, FecLead());
        NoteDepth(m_nFetchDepth);
        if (m_nFetchDepth + 1 >= PlayTarget()) m_nReached = PlayTarget();
        m_bGroupHeld = true;
        // A group whose data packet never came was restored from its
        // block's parity: a loss, though in time.
        if (m_Arrived[got % kArrivedRing] != got + 1) NoteLoss(GetTickCount(), got);
    }
    DWORD seq = GroupSequence(m_pFecOut->GetHead());
    // Groups missing before this one (passed at their time to play, or
    // never released) are concealed first, so that the play keeps its
    // time; a gap longer than two blocks (a sender that started again) is
    // passed over.
    if (m_bHasPlayed && m_nFecK > 0) {
        const long long missing = SeqAhead(seq, m_dwLastFecSeq, m_nFecK) - 1;
        if (missing > 0 && missing <= 2LL * m_nFecK) return ConcealGroup(out, cap, true);
    }
    m_bGroupHeld = false;
    m_nConcealRun = 0;
    m_nRunUnknown = 0;
    // Whether the decoder was told of frames concealed before this group.
    bool told = m_bRunPassed;
    m_bRunPassed = false;
    m_dwPlaySeq = seq;
    // Groups passed over since the decoder's last frame (concealed and not
    // played when they came, or a sender that started again): its state
    // still holds the sound before them, whose overlap would sound again
    // at the start of this group. It goes on through them as through
    // frames lost.
    if (m_bDecoderAt) {
        const long long skipped = SeqAhead(seq, m_dwDecoderSeq, m_nFecK) - 1;
        if (skipped > 0) {
            told = true;
            std::vector<BYTE> scratch(static_cast<size_t>(FrameOutputBytes()));
            const long long frames = std::min<long long>(skipped * m_nMultiple, kFlushFrames);
            for (long long i = 0; i < frames; ++i)
                if (DecodeFrames(nullptr, 0, scratch.data(), int(scratch.size())) <= 0) break;
        }
    }
    m_bDecoderAt = true;
    m_dwDecoderSeq = seq;

    int produced = 0;
    int coded = m_pDecoder->GetCodedFrameSize();
    int blockLen = m_pFecOut->GetLength();
    if (m_nMultiple > 0 && blockLen == m_nMultiple * coded) {
        int each = blockLen / m_nMultiple;
        for (int i = 0; i < m_nMultiple; ++i) {
            int r = DecodeFrames(m_pFecOut->GetPayload() + i * each, each, out + produced, cap - produced);
            if (r <= 0) break;
            produced += r;
        }
    } else {
        MediaTrace(1, "<AudioSource::ReadFecFrames> bad group length %d\n", blockLen);
    }

    Slot& slot = CurrentSlot();
    if (m_dwLastFecSeq == 0) m_dwLastFecSeq = seq;
    long long d = (long long)seq - (long long)m_dwLastFecSeq - 1;
    if (d > 0) {
        MediaTrace(3, "\nFEC Lost %2lld oldSeq = %6u ,newSeq = %6u", d, m_dwLastFecSeq, seq);
        slot.fecLost = AddSat8(slot.fecLost, d);
        slot.fecMaxGap = std::max<BYTE>(slot.fecMaxGap, AddSat8(0, d));
        NoteLoss(GetTickCount(), seq - 1);
    }
    slot.minBuffered = std::min<int>(slot.minBuffered, m_nReadyGroups);
    m_dwLastFecSeq = seq;
    slot.fecDecoded = AddSat8(slot.fecDecoded, 1);
    if (produced > 0) m_nUnitBytes = produced;
    if (produced > 0 && m_nPlcPeriod > 0) BlendFromConcealment(out, produced, told);
    m_nPlcPeriod = 0;
    KeepHistory(out, produced);
    m_bLastQuiet = produced > 0 && IsQuiet(out, produced);
    if (m_bLastQuiet) m_dwLastQuietTime = GetTickCount();
    return produced;
}

// Keeps the last samples decoded, which a concealment continues.
void AudioSource::KeepHistory(const BYTE* pcm, int bytes)
{
    const int add = std::max(0, bytes / 2);
    const int keep = std::max(0, std::min(m_nHistory, kHistory - add));
    std::memmove(m_History, m_History + (m_nHistory - keep), size_t(keep) * 2);
    m_nHistory = keep;
    for (int i = std::max(0, add - kHistory); i < add; ++i) std::memcpy(&m_History[m_nHistory++], pcm + 2 * i, 2);
}

// Starts concealing after the samples kept: the waveform's last period
// (the lag, 2.5 to 20 ms, at which the last 5 ms best repeat, in shape and
// level) is played again and again.
void AudioSource::StartConcealment()
{
    m_nPlcPeriod = 0;
    m_nPlcPos = 0;
    m_nPlcDone = 0;
    const int rate = int(m_Format.nSamplesPerSec);
    const int n = rate / 200, lo = std::max(rate / 400, 1), hi = std::min(rate / 50, (m_nHistory - n) / 2);
    if (n <= 0 || hi < lo) return;
    const short* x = m_History + m_nHistory - n;  // the last 5 ms
    double best = -2;
    for (int lag = lo; lag <= hi; ++lag) {
        double c = 0, e0 = 0, e1 = 0;
        for (int i = 0; i < n; ++i) {
            c += double(x[i]) * x[i - lag];
            e0 += double(x[i]) * x[i];
            e1 += double(x[i - lag]) * x[i - lag];
        }
        // Alike in shape and in level: a louder or softer stretch earlier
        // would step where the loop starts.
        const double score = e0 > 0 && e1 > 0 ? c / std::max(e0, e1) : 0;
        if (score > best + 1e-9) best = score, m_nPlcPeriod = lag;
    }
    // The loop is the last period, its end blended into the samples before
    // it, so that where it starts again the sound goes on as it did into
    // the period.
    const int p = m_nPlcPeriod, w = std::min(p / 2, n);
    const short* period = m_History + m_nHistory - p;
    for (int i = 0; i < p; ++i) {
        const int j = i - (p - w);
        const double b = j < 0 ? 0.0 : FadeInWeight(j, w);
        m_PlcLoop[i] = short(std::lround(period[i] * (1 - b) + period[i - p] * b));
    }
}

// The next sample of the concealment: the period again, as loud for 20 ms
// and then fading to silence over 100 ms.
short AudioSource::NextConcealed()
{
    if (m_nPlcPeriod <= 0) return 0;
    const int rate = int(m_Format.nSamplesPerSec);
    const short v = m_PlcLoop[m_nPlcPos];
    m_nPlcPos = (m_nPlcPos + 1) % m_nPlcPeriod;
    const int hold = rate / 50, fade = rate / 10;
    const double gain = m_nPlcDone < hold ? 1.0 : std::max(0.0, 1.0 - double(m_nPlcDone - hold) / fade);
    if (m_nPlcDone < hold + fade) ++m_nPlcDone;
    return short(std::lround(v * gain));
}

// The sound decoded after a concealment takes over from it in 5 ms; when
// the decoder was told of the frames concealed, the concealment first goes
// on for a frame (a decoder that overlaps its frames still carries the loss
// in it).
void AudioSource::BlendFromConcealment(BYTE* pcm, int bytes, bool told)
{
    const int wait = told ? FrameOutputBytes() / 2 : 0, over = int(m_Format.nSamplesPerSec / 200);
    const int n = std::min(bytes / 2, wait + over);
    for (int i = 0; i < n; ++i) {
        short s;
        std::memcpy(&s, pcm + 2 * i, 2);
        const double w = i < wait ? 0.0 : FadeInWeight(i - wait, over);
        s = short(std::lround(double(s) * w + double(NextConcealed()) * (1 - w)));
        std::memcpy(pcm + 2 * i, &s, 2);
    }
}

// Plays the group due next, which is missing at its time to play, as a
// concealment: the sound goes on from what was decoded last instead of
// stopping, the waveform's last period repeated and fading after 20 ms,
// and the sound decoded next takes over from it without a step. This is
// what plays for every codec: a codec's own concealment goes silent within
// a group (G.722.1's plays its last frame's overlap out, 3-4 dB below the
// speech lost, and then silence; AMR-WB's is 12-15 dB below it in the first
// frame and 47-52 dB in the second), so it only advances its decoder's
// state. Whether the group was lost is known later: its payload may still
// come, after its time (see NoteArrival and JudgeConcealed).
int AudioSource::ConcealGroup(BYTE* out, int cap, bool known)
{
    const int bytes = GroupOutputBytes();
    if (bytes <= 0 || cap < bytes) return 0;
    const DWORD seq = DWORD((m_dwLastFecSeq + 1) % (65536ULL * DWORD(std::max(m_nFecK, 1))));
    // The decoder is told of frames passed in the FEC decoder (its state
    // goes on as after them), not of a group that may still come; its
    // output is not played.
    std::vector<BYTE> scratch(static_cast<size_t>(bytes));
    for (int i = 0, done = 0; known && i < m_nMultiple; ++i) {
        const int r = DecodeFrames(nullptr, 0, scratch.data() + done, bytes - done);
        if (r <= 0) break;
        done += r;
    }
    if (known && m_bDecoderAt) m_dwDecoderSeq = seq;
    MediaTrace(4, "<AudioSource::ConcealGroup> group %u concealed%s\n", seq, known ? ", passed" : "");
    if (m_nConcealRun == 0 || m_nPlcPeriod <= 0) StartConcealment();
    for (int i = 0; i < bytes / 2; ++i) {
        const short v = NextConcealed();
        std::memcpy(out + 2 * i, &v, 2);
    }
    ++m_nConcealRun;
    m_nRunUnknown = known ? 0 : m_nRunUnknown + 1;
    m_bRunPassed = m_bRunPassed || known;
    if (m_nConcealed == kMaxConcealed) LoseConcealed(0, GetTickCount());
    m_Concealed[m_nConcealed++] = {seq, GetTickCount(), std::min(PlayTarget(), std::max(m_nReached, LowDepth())),
                                   m_nConcealRun, false};
    m_dwLastFecSeq = seq;
    m_dwPlaySeq = seq;
    m_nUnitBytes = bytes;
    m_bLastQuiet = false;
    return bytes;
}

// A data packet of group seq has arrived. When that group was concealed, it
// came after its time: late, not lost. While the source has played on since
// (a short hold-up, jitter), the depth grows by about as much as it came
// late, from the depth played at when it was due; after a stop (a stall
// longer than a concealment covers) it grows nothing.
void AudioSource::NoteArrival(DWORD seq, DWORD now)
{
    m_Arrived[seq % kArrivedRing] = seq + 1;
    m_ArrivedAt[seq % kArrivedRing] = now;
    for (int i = 0; i < m_nConcealed; ++i) {
        if (m_Concealed[i].seq != seq) continue;
        const Concealed c = m_Concealed[i];
        std::copy(m_Concealed + i + 1, m_Concealed + m_nConcealed, m_Concealed + i);
        --m_nConcealed;
        MediaTrace(4, "<AudioSource::NoteArrival> group %u came %u ms after its time\n", seq, now - c.due);
        if (c.stopped || m_nFecK <= 0) return;
        const int groupMs = std::max(m_nFecGroupTime, 1);
        const int later = int(std::min<DWORD>(now - c.due, 60000) + DWORD(groupMs) - 1) / groupMs;
        const int need = std::min(HighDepth(), c.depth + std::max(later, 1));
        if (need > PlayTarget() && m_bStepDown) {
            m_nShedBytes = 0;
            EndShedding(now);
        }
        m_nFecDepth = std::max(PlayTarget(), need);
        LateSecond& late = m_Late[(now / 1000) % kLateSeconds];
        if (late.depth == 0 || late.second != now / 1000) late = {now / 1000, 0};
        late.depth = std::max(late.depth, need);
        return;
    }
}

// A group concealed is lost once a data packet of a later block has come
// (the sender's packets come in order; a block's parity comes with the
// next block).
void AudioSource::JudgeConcealed(DWORD now)
{
    if (!m_bHaveTop || m_nFecK <= 0) return;
    const DWORD k = DWORD(m_nFecK);
    for (int i = 0; i < m_nConcealed;) {
        const DWORD seq = m_Concealed[i].seq;
        if (SeqAhead(m_dwTopSeq - m_dwTopSeq % k, seq - seq % k, m_nFecK) > 0)
            LoseConcealed(i, now);
        else
            ++i;
    }
}

// Counts concealed group i as lost (in the statistics the sender adapts its
// FEC to, and for the depth) and forgets it.
void AudioSource::LoseConcealed(int i, DWORD now)
{
    const Concealed c = m_Concealed[i];
    std::copy(m_Concealed + i + 1, m_Concealed + m_nConcealed, m_Concealed + i);
    --m_nConcealed;
    MediaTrace(3, "\nFEC Lost %2d oldSeq = %6u ,newSeq = %6u", 1, c.seq - 1, c.seq);
    Slot& slot = CurrentSlot();
    slot.fecLost = AddSat8(slot.fecLost, 1);
    slot.fecMaxGap = std::max<BYTE>(slot.fecMaxGap, AddSat8(0, c.run));
    NoteLoss(now, c.seq);
}

// Forgets what arrived and what was concealed (a new stream or FEC code).
void AudioSource::ForgetGroups()
{
    std::memset(m_Arrived, 0, sizeof m_Arrived);
    m_nConcealed = 0;
    m_nRunUnknown = 0;
    m_bDecoderAt = false;
}

// Group seq, concealed at the end of the concealment under way, has come:
// it plays next, and the groups concealed from it on are to play after it.
void AudioSource::TakeBackConcealed(DWORD seq)
{
    MediaTrace(4, "<AudioSource::ReadFecFrames> group %u came in its concealment\n", seq);
    for (int i = 0; i < m_nConcealed;) {
        if (SeqAhead(m_Concealed[i].seq, seq, m_nFecK) >= 0) {
            std::copy(m_Concealed + i + 1, m_Concealed + m_nConcealed, m_Concealed + i);
            --m_nConcealed;
        } else {
            ++i;
        }
    }
    m_nRunUnknown -= int(SeqAhead(m_dwLastFecSeq, seq, m_nFecK)) + 1;
    m_dwLastFecSeq = DWORD((seq + 65536ULL * DWORD(m_nFecK) - 1) % (65536ULL * DWORD(m_nFecK)));
}

// Called when the group due is not ready at its time to play. When later
// groups have arrived it is lost: it is passed in the FEC decoder (a copy
// restored later is not played) and concealed. When nothing later has
// arrived yet in the middle of the sound (the last group was not quiet),
// one group is concealed all the same, since the next arrival may show it
// lost: the shallow depth holds about a group ahead of the play. A stream
// that stops or is held up longer runs dry once the concealment has faded,
// and what comes after that plays as it comes. FALSE when the source is to
// run dry.
bool AudioSource::ConcealMissing()
{
    if (!m_pFecDecoder || !m_bHasPlayed || m_bGroupHeld || m_nFecK <= 0) return false;
    if (FecLead() <= 0) {
        if (m_bLastQuiet || (m_nConcealRun > 0 && m_nPlcDone >= int(m_Format.nSamplesPerSec) * 3 / 25)) return false;
        CompactDecoded();
        const int r = ConcealGroup(m_Decoded + m_nDecoded, int(sizeof m_Decoded) - m_nDecoded, false);
        if (r > 0) m_nDecoded += r;
        return r > 0;
    }
    if (!m_pFecDecoder->SkipMissing()) return false;
    CompactDecoded();
    const int room = int(sizeof m_Decoded) - m_nDecoded;
    // What follows the group passed may now be released: its head shows
    // the gap, which is concealed before it plays.
    int r = ReadFecFrames(m_Decoded + m_nDecoded, room);
    if (r <= 0) r = ConcealGroup(m_Decoded + m_nDecoded, room, true);
    if (r > 0) m_nDecoded += r;
    return r > 0;
}

// The depth a FEC stream plays at while it loses nothing: what a shallow
// playout of the stream's groups needs (about 60 ms, two groups at least),
// no more than the five reads the stream started with.
int AudioSource::LowDepth() const
{
    const int groupMs = std::max(m_nFecGroupTime, 1);
    return std::max(2, (60 + groupMs - 1) / groupMs);
}

// The depth that covers a loss anywhere in a block: the group fetched and a
// block behind it, since a data packet lost at the start of a block is
// restored only when the next block's first packet brings the parity.
int AudioSource::HighDepth() const { return std::max(m_nFecK + 1, LowDepth()); }

// After a stop that followed groups concealed (nothing later had come), the
// first of them has come: when the groups from it on come no faster than
// they are played, the sender had stopped in the middle of its sound and
// goes on, and they are new sound, played; when they come together, the
// network had held them up, and what played in their place is not played
// again.
void AudioSource::Resume(DWORD now)
{
    if (m_nStopConcealed <= 0 || !m_bHaveTop) return;
    const DWORD first = DWORD((m_dwStopRealSeq + 1) % (65536ULL * DWORD(std::max(m_nFecK, 1))));
    if (m_Arrived[first % kArrivedRing] != first + 1) return;
    const long long span = SeqAhead(m_dwTopSeq, first, m_nFecK) + 1;
    const long long elapsed = now - m_ArrivedAt[first % kArrivedRing];
    if (span * m_nFecGroupTime <= elapsed + m_nFecGroupTime) m_dwLastFecSeq = m_dwStopRealSeq;
    m_nStopConcealed = 0;
}

// Whether a FEC stream that stopped has the depth target to go on with:
// the groups from the next to play to the newest arrived, or the time
// they would have taken to arrive had the earliest of them (for its place
// in the stream) not been late. The depth grown for lateness is not paid
// twice after a pause: once in the target, once more in the lateness of
// the groups that start the play again.
bool AudioSource::DepthStands(int target, DWORD now) const
{
    if (FecLead() >= target) return true;
    if (!m_bHaveTop || m_nFecK <= 0) return false;
    const long long lead = SeqAhead(m_dwTopSeq, m_dwLastFecSeq, m_nFecK);
    if (lead <= 0 || lead > kArrivedRing / 2) return false;
    const DWORD first = m_dwLastFecSeq + 1;
    const long long range = 65536LL * m_nFecK;
    bool any = false;
    DWORD start = 0;  // when the first would have arrived
    for (long long i = 0; i < lead; ++i) {
        const DWORD seq = DWORD((first + i) % range);
        if (m_Arrived[seq % kArrivedRing] != seq + 1) continue;
        const DWORD at = m_ArrivedAt[seq % kArrivedRing] - DWORD(i * m_nFecGroupTime);
        if (!any || LONG(at - start) < 0) start = at;
        any = true;
    }
    return any && LONG(now - start) >= LONG(target - 1) * m_nFecGroupTime;
}

// Group seq of a FEC stream was lost (its payload never came). A loss alone
// (or a run of groups lost one after another) was concealed, and growing
// after it would only cover losses that may not come; when losses recur
// (another within kLossAgainMs, not the next group of the same run) the
// depth grows to what a block's recovery needs (held at the next quiet
// group, or stretched into the sound while none comes) and stays there
// until the stream has lost nothing for a while.
void AudioSource::NoteLoss(DWORD now, DWORD seq)
{
    const bool run = m_bLossSeen && SeqAhead(seq, m_dwLastLostSeq, m_nFecK) == 1;
    const bool again = m_bLossSeen && now - m_dwLastLoss < kLossAgainMs && !run;
    m_dwLastLostSeq = seq;
    m_dwLastLoss = now;
    m_bLossSeen = true;
    if (again && m_nFecK > 0) {
        m_nFecDepth = HighDepth();
        m_bLossGrown = true;
    }
    if (m_bStepDown) {
        m_nShedBytes = 0;
        EndShedding(now);
    }
}

// At each group fetched while playing: the depth goes back down a group at
// a time to what still stands (a block's depth until kLossFreeMs after the
// last loss when losses grew it; what groups that came late asked for in
// the last kLateSeconds; the shallow depth), each step by shedding a quiet
// group whole, or, where no quiet group has come for kQuietWaitMs (sound
// that never pauses), by shedding a group's length in the cuts a surplus is
// shed with; where the depth already stands lower, the target follows it
// down.
void AudioSource::Descend(DWORD now)
{
    if (!m_pFecDecoder || m_nFecK <= 0 || m_nShedBytes > 0 || m_bGroupHeld) return;
    if (m_bLossGrown && now - m_dwLastLoss < kLossFreeMs) return;
    m_bLossGrown = false;
    int floor = LowDepth();
    for (const LateSecond& late : m_Late)
        if (now / 1000 - late.second < DWORD(kLateSeconds)) floor = std::max(floor, late.depth);
    if (m_nFecDepth <= floor) return;
    if (m_nFetchDepth < m_nFecDepth) {
        m_nFecDepth = std::max(floor, m_nFetchDepth);
        return;
    }
    if (m_nFetchDepth - 1 < floor) return;
    if (!m_bLastQuiet && now - m_dwLastQuietTime < kQuietWaitMs) return;
    --m_nFecDepth;
    m_nShedBytes = GroupOutputBytes();
    m_bShedQuietOnly = m_bLastQuiet;
    m_bStepDown = true;
}

// Forgets the lateness seen: the depth falls to what losses hold (a
// block's until kLossFreeMs after the last loss when they grew it, else the
// shallow depth).
void AudioSource::LetGoOfLateness(DWORD now)
{
    std::fill(std::begin(m_Late), std::end(m_Late), LateSecond{});
    const int held = m_bLossGrown && now - m_dwLastLoss < kLossFreeMs ? HighDepth() : LowDepth();
    m_nFecDepth = std::min(m_nFecDepth, held);
}

void AudioSource::CompactDecoded()
{
    if (m_nDecodedPos == 0) return;
    std::memmove(m_Decoded, m_Decoded + m_nDecodedPos, size_t(m_nDecoded - m_nDecodedPos));
    m_nDecoded -= m_nDecodedPos;
    m_nDecodedPos = 0;
}

// PCM bytes one coded frame gives at the output rate.
int AudioSource::FrameOutputBytes() const
{
    if (!m_pDecoder || m_nCodecRate <= 0) return 0;
    long long samples = m_pDecoder->GetPcmFrameSize() / 2;
    return int(samples * m_Format.nSamplesPerSec / m_nCodecRate) * 2;
}

// Decodes the next payload or FEC group behind what is still to play.
int AudioSource::DecodeNext()
{
    CompactDecoded();
    const int room = int(sizeof m_Decoded) - m_nDecoded;
    const int r = m_pFecDecoder ? ReadFecFrames(m_Decoded + m_nDecoded, room) : DecodeOne(m_Decoded + m_nDecoded, room);
    if (r > 0) m_nDecoded += r;
    return r;
}

// The depth the source plays at, in the units the queue holds at a fetch.
// Plain streams: the payloads that reach the depth target, or the target
// the reordering seen since it was last set asks for. FEC streams: the
// depth they hold now, between the shallow one and what a block's recovery
// needs (see NoteLoss and Descend).
int AudioSource::PlayTarget() const
{
    if (m_pFecDecoder) return m_nFecK > 0 ? std::clamp(m_nFecDepth, LowDepth(), HighDepth()) : LowDepth();
    const long long jumpTarget = std::clamp<long long>((long long)(double(m_nMaxJump) * 2.5), 5, 50);
    const long long target = std::max<long long>(m_nDepthTarget, jumpTarget);
    int frames = 1;
    while (frames * 100 / kPoolSize < target) ++frames;
    return frames;
}

// The groups from the next to play up to the newest that has arrived,
// whether released yet or still waiting in a block for its recovery.
int AudioSource::FecLead() const
{
    const int ready = m_pFecDecoder ? m_pFecDecoder->QueuedPackets() : 0;
    if (!m_bHaveTop) return ready;
    const long long ahead = SeqAhead(m_dwTopSeq, m_dwLastFecSeq, m_nFecK);
    return int(std::clamp<long long>(ahead, ready, 1 << 20));
}

int AudioSource::QueuedUnits() { return m_pFecDecoder ? m_pFecDecoder->QueuedPackets() : GetBusyCount(); }

// At each fetch while playing and not shedding: the units queued before
// it. Fetches happen as what was decoded runs out, so in a steady stream
// they see the queue at the same phase of its arrivals each time.
void AudioSource::NoteDepth(int queued)
{
    if (!m_bPlaying || m_nShedBytes > 0) return;
    if (m_nWindowMin < 0 || queued < m_nWindowMin) m_nWindowMin = queued;
    m_nWindowMax = std::max(m_nWindowMax, queued);
}

// Once a window of play has passed: what stood above the start-up depth at
// every fetch in it is to be shed.
void AudioSource::CheckSurplus(DWORD now)
{
    if (m_nShedBytes > 0 || now - m_dwShedWindow < kShedWindowMs) return;
    const int target = PlayTarget();
    if (m_nWindowMin > target && m_nUnitBytes > 0) m_nShedBytes = (m_nWindowMin - target) * m_nUnitBytes;
    m_dwShedWindow = now;
    m_nWindowMin = -1;
    m_nLastWindowMax = m_nWindowMax;
    m_nWindowMax = -1;
}

// Sheds from the front of what is to play, while a surplus is due and the
// buffer stays above the least a steady stream started at the start-up
// depth holds (a unit less than that depth, just before an arrival): quiet
// frames whole, one loud frame now and then by a cut. A round ends when the
// surplus is shed, or early when the buffer has fallen that low (the
// stream was held up again).
void AudioSource::ShedSurplus(DWORD now)
{
    const int frame = FrameOutputBytes();
    const int overlap = int(m_Format.nSamplesPerSec / 200) * 2;  // 5 ms
    while (m_nShedBytes > 0 && frame > 0) {
        if (m_nDecoded - m_nDecodedPos < frame + overlap && DecodeNext() <= 0) break;
        const int pending = m_nDecoded - m_nDecodedPos;
        if (pending < frame + overlap) break;
        // A step down cuts at least 5-10 ms at a time, not ever smaller
        // pieces of what is left of its group.
        const int most = std::min(frame, m_bStepDown ? std::max(m_nShedBytes, frame / 2) : m_nShedBytes);
        if ((long long)QueuedUnits() * m_nUnitBytes + pending - most < (long long)(PlayTarget() - 1) * m_nUnitBytes) {
            EndShedding(now);
            break;
        }
        const bool quiet = IsQuiet(m_Decoded + m_nDecodedPos, frame);
        if (!quiet && m_bShedQuietOnly) {
            EndShedding(now);
            break;
        }
        if (!quiet && now - m_dwLastCut < kLoudCutGapMs) break;
        const int cut = Cut(most, !quiet);
        m_nShedBytes -= cut;
        m_nShedDone += cut;
        if (!quiet) {
            m_dwLastCut = now;
            break;
        }
    }
    if (m_nShedBytes <= 0 && m_nShedDone > 0) EndShedding(now);
}

// Removes up to `most` bytes (at most a frame) from the front of what is to
// play and blends the 5 ms before the cut into the 5 ms after it, so the
// play stays continuous. With align (a loud frame) the cut is half of that
// to all of it, at the length whose following 5 ms best repeat the first
// 5 ms (a multiple of the pitch period in voiced sound). Needs most + 5 ms
// decoded; returns the bytes removed.
int AudioSource::Cut(int most, bool align)
{
    const int n = int(m_Format.nSamplesPerSec / 200);
    const int longest = most / 2;
    std::vector<short> x(size_t(longest + n));
    std::memcpy(x.data(), m_Decoded + m_nDecodedPos, x.size() * 2);
    int best = longest;
    if (align) {
        double e0 = 0;
        for (int i = 0; i < n; ++i) e0 += double(x[size_t(i)]) * x[size_t(i)];
        double bestScore = -2;
        for (int d = std::max(longest / 2, 1); d <= longest; ++d) {
            double c = 0, e = 0;
            for (int i = 0; i < n; ++i) {
                c += double(x[size_t(i)]) * x[size_t(d + i)];
                e += double(x[size_t(d + i)]) * x[size_t(d + i)];
            }
            const double score = e0 > 0 && e > 0 ? c / std::sqrt(e0 * e) : 0;
            if (score > bestScore) bestScore = score, best = d;
        }
    }
    for (int i = 0; i < n; ++i) {
        const short s = short((int(x[size_t(i)]) * (n - i) + int(x[size_t(best + i)]) * i) / n);
        std::memcpy(m_Decoded + m_nDecodedPos + 2 * (best + i), &s, 2);
    }
    m_nDecodedPos += best * 2;
    return best * 2;
}

// While a FEC stream grows to a deeper depth in the middle of its sound
// (no quiet group to hold at), its play is stretched: at most every 100 ms
// 5-10 ms is played twice, at the length whose following 5 ms best repeat
// the first 5 ms in shape and level (a multiple of the pitch period in
// voiced sound; none where the sound changes), blended over those 5 ms.
// Needs a frame and 5 ms decoded.
void AudioSource::Stretch(DWORD now)
{
    if (!m_pFecDecoder || m_bLastQuiet || m_nShedBytes > 0 || now - m_dwLastCut < kLoudCutGapMs) return;
    // Only while the depth stood below the target at every fetch of the
    // last window (not for the dip a loss makes) and still does.
    if (m_nLastWindowMax < 0 || m_nLastWindowMax >= PlayTarget() || FecLead() + 1 >= PlayTarget()) return;
    const int n = int(m_Format.nSamplesPerSec / 200);
    const int longest = FrameOutputBytes() / 4;  // half a frame, in samples
    const int pending = (m_nDecoded - m_nDecodedPos) / 2;
    if (longest <= 0 || pending < longest + n) return;
    CompactDecoded();
    if (m_nDecoded + longest * 2 > int(sizeof m_Decoded)) return;
    std::vector<short> x(static_cast<size_t>(pending));
    std::memcpy(x.data(), m_Decoded, x.size() * 2);
    double e0 = 0;
    for (int i = 0; i < n; ++i) e0 += double(x[size_t(i)]) * x[size_t(i)];
    int best = longest;
    double bestScore = -2;
    for (int d = std::max(longest / 2, 1); d <= longest; ++d) {
        double c = 0, e = 0;
        for (int i = 0; i < n; ++i) {
            c += double(x[size_t(i)]) * x[size_t(d + i)];
            e += double(x[size_t(d + i)]) * x[size_t(d + i)];
        }
        // Alike in shape and in level: where the sound changes (an onset)
        // a repeat would be heard; the next group is tried instead.
        const double score = e0 > 0 && e > 0 ? c / std::max(e0, e) : 0;
        if (score > bestScore) bestScore = score, best = d;
    }
    if (bestScore < 0.9) return;
    // x[0, best) plays, then x[best, best + n) turns into x[0, n), and the
    // rest follows from x[n]: best samples more.
    std::vector<short> y;
    y.reserve(x.size() + size_t(best));
    y.insert(y.end(), x.begin(), x.begin() + best);
    for (int i = 0; i < n; ++i) {
        const double w = FadeInWeight(i, n);
        y.push_back(short(std::lround(x[size_t(best + i)] * (1 - w) + x[size_t(i)] * w)));
    }
    y.insert(y.end(), x.begin() + n, x.end());
    std::memcpy(m_Decoded, y.data(), y.size() * 2);
    m_nDecoded = int(y.size()) * 2;
    m_dwLastCut = now;
}

// Ends a round of shedding (logging what it shed) and starts a new window.
void AudioSource::EndShedding(DWORD now)
{
    // A step down that could not shed its group keeps its depth.
    if (m_bStepDown && m_nShedBytes * 2 > GroupOutputBytes()) m_nFecDepth = std::min(m_nFecDepth + 1, HighDepth());
    m_bShedQuietOnly = false;
    m_bStepDown = false;
    if (m_nShedDone > 0) {
        const int frame = FrameOutputBytes();
        MediaTrace(3, "\r\n clear play buf : %d", frame > 0 ? (m_nShedDone + frame / 2) / frame : 0);
    }
    m_nShedBytes = 0;
    m_nShedDone = 0;
    m_dwShedWindow = now;
    m_nWindowMin = -1;
    m_nWindowMax = -1;
}

void AudioSource::StartPlay()
{
    m_bPlaying = TRUE;
    m_bHeld = false;
    m_bLastQuiet = false;
}

// Stops playing at byte `from` of dst: the rest is silence, behind a
// fade-out of the last 5 ms played.
void AudioSource::StopPlay(BYTE* dst, UINT from, UINT len)
{
    std::memset(dst + from, 0, len - from);
    m_bPlaying = FALSE;
    // Groups concealed before the stop are not played when they come after
    // all (what played in their place is not played again), and what comes
    // after a stop tells nothing of the depth the play needs.
    for (int i = 0; i < m_nConcealed; ++i) m_Concealed[i].stopped = true;
    // Unless the sender itself stopped in the middle of its sound: then
    // what comes next under the same sequence is new sound (see Resume).
    m_nStopConcealed = m_pFecDecoder && !m_bRunPassed && m_nFecK > 0 ? m_nConcealRun : 0;
    m_dwStopRealSeq = DWORD((m_dwLastFecSeq + 65536ULL * DWORD(m_nFecK) - DWORD(m_nConcealRun)) %
                            (65536ULL * DWORD(std::max(m_nFecK, 1))));
    m_nConcealRun = 0;
    m_nRunUnknown = 0;
    m_bRunPassed = false;
    m_nPlcPeriod = 0;
    m_nHistory = 0;
    MediaTrace(4, "Play Stop\n");
    // The last samples played: the tail of earlier reads, then this one's.
    const int n = std::min<int>(int(m_Format.nSamplesPerSec / 200), kMaxFade);
    short last[kMaxFade];
    int have = 0;
    const int own = std::min<int>(int(from / 2), n);
    for (int i = std::max(0, m_nTail - (n - own)); i < m_nTail; ++i) last[have++] = m_Tail[i];
    for (int i = int(from / 2) - own; i < int(from / 2); ++i) std::memcpy(&last[have++], dst + 2 * i, 2);
    m_nFadeOut = 0;
    m_nFadeOutPos = 0;
    if (have == 0 || std::abs(int(last[have - 1])) <= kInaudibleStep) return;
    // The played waveform mirrored at its last sample continues it without
    // a step; it fades to silence.
    for (int i = 0; i < have; ++i)
        m_FadeOut[i] = short(std::lround(double(last[have - 1 - i]) * FadeOutWeight(i, have)));
    m_nFadeOut = have;
}

// Plays what is left of a fade-out into dst from byte `from` (added to what
// is there); returns the bytes written.
int AudioSource::FadeOutInto(BYTE* dst, UINT from, UINT len)
{
    int bytes = 0;
    while (m_nFadeOutPos < m_nFadeOut && from + 2 <= len) {
        short s;
        std::memcpy(&s, dst + from, 2);
        s = SaturateAdd16(s, m_FadeOut[m_nFadeOutPos++]);
        std::memcpy(dst + from, &s, 2);
        from += 2;
        bytes += 2;
    }
    return bytes;
}

// Scales what is still to fade in after a start (the first len bytes of
// dst are the next samples played).
void AudioSource::FadeIn(BYTE* dst, UINT len)
{
    for (UINT i = 0; i + 1 < len && m_nFadeInPos < m_nFadeIn; i += 2) {
        short s;
        std::memcpy(&s, dst + i, 2);
        s = short(std::lround(double(s) * FadeInWeight(m_nFadeInPos++, m_nFadeIn)));
        std::memcpy(dst + i, &s, 2);
    }
}

// Keeps the last 5 ms of the samples played (len bytes of dst).
void AudioSource::KeepTail(const BYTE* dst, UINT len)
{
    const int n = std::min<int>(int(m_Format.nSamplesPerSec / 200), kMaxFade);
    const int add = int(len / 2);
    const int keep = std::max(0, std::min(m_nTail, n - add));
    std::memmove(m_Tail, m_Tail + (m_nTail - keep), size_t(keep) * 2);
    m_nTail = keep;
    for (int i = std::max(0, add - n); i < add; ++i) std::memcpy(&m_Tail[m_nTail++], dst + 2 * i, 2);
}

UINT AudioSource::Read(short* pcm, UINT len)
{
    BYTE* dst = reinterpret_cast<BYTE*>(pcm);
    CCritScope lock(m_cs);
    if (!dst) return 0;

    // A FEC stream starts once the depth a block needs is ready. Once it has
    // played, it goes on as soon as the next group is ready and the depth
    // has arrived: after running dry on a block whose recovery waited
    // longer than the depth, that is as soon as the block is restored.
    if (!m_bPlaying && m_pFecDecoder && m_pDecoder) {
        Resume(GetTickCount());
        const int ready = m_pFecDecoder->QueuedPackets();
        // After a run-dry it goes on at the shallow depth (the depth grows
        // at quiet groups); after holding at a quiet group, at the depth
        // it held for.
        const int target = m_bHeld ? PlayTarget() : LowDepth();
        if (ready > 0 && (m_bHasPlayed ? DepthStands(target, GetTickCount()) : ready >= target)) {
            StartPlay();
            m_nReached = target;
        }
    }

    const DWORD now = GetTickCount();
    if (!m_bPlaying || !m_pDecoder) {
        EndShedding(now);
        std::memset(dst, 0, len);
        const int faded = FadeOutInto(dst, 0, len);
        if (m_nVolume != kVolumeUnity)
            for (int i = 0; i + 1 < faded; i += 2) {
                short s;
                std::memcpy(&s, dst + i, 2);
                s = short(std::clamp(s * m_nVolume / kVolumeUnity, -32768, 32767));
                std::memcpy(dst + i, &s, 2);
            }
        m_nTail = 0;
        m_bSilent = true;
        return len;
    }
    CheckSurplus(now);

    const bool starting = m_bSilent;
    UINT filled = 0;
    bool stopped = false;
    while (filled < len) {
        if (m_nDecodedPos == m_nDecoded) {
            // The stream has fallen behind the depth a block needs (its
            // sender paused, or the network held it up): hold at a quiet
            // group rather than play the loss cover away. Lateness seen
            // before is let go there, as a plain stream lets it go when it
            // starts again after a pause: what comes next plays at the depth
            // losses hold.
            if (m_pFecDecoder && m_bLastQuiet && FecLead() < PlayTarget() - 1) {
                LetGoOfLateness(now);
                if (FecLead() < PlayTarget() - 1) {
                    StopPlay(dst, filled, len);
                    m_bHeld = true;
                    stopped = true;
                    break;
                }
            }
            m_nDecodedPos = m_nDecoded = 0;
            if (DecodeNext() > 0) {
                Descend(now);
                Stretch(now);
                ShedSurplus(now);
            } else {
                ConcealMissing();
            }
            if (m_nDecodedPos == m_nDecoded) {
                StopPlay(dst, filled, len);
                stopped = true;
                break;
            }
        }
        UINT take = std::min<UINT>(len - filled, UINT(m_nDecoded - m_nDecodedPos));
        std::memcpy(dst + filled, m_Decoded + m_nDecodedPos, take);
        m_nDecodedPos += int(take);
        filled += take;
    }
    if (stopped) EndShedding(now);

    // Playing again after a stop fades in, unless the first sample is too
    // small to be heard as a step; a fade-out still playing runs on beneath
    // it. (A stream's first start plays as it was sent.)
    if (starting && filled >= 2 && m_bHasPlayed) {
        short first;
        std::memcpy(&first, dst, 2);
        m_nFadeIn =
            std::abs(int(first)) > kInaudibleStep ? std::min<int>(int(m_Format.nSamplesPerSec / 200), kMaxFade) : 0;
        m_nFadeInPos = 0;
    }
    FadeIn(dst, filled);
    UINT written = filled;
    if (starting && !stopped) written = std::max<UINT>(written, UINT(FadeOutInto(dst, 0, len)));
    KeepTail(dst, filled);
    if (stopped) {
        m_nTail = 0;
        written = filled + UINT(FadeOutInto(dst, filled, len));
    }
    m_bSilent = stopped || filled == 0;
    if (filled > 0) m_bHasPlayed = true;

    if (m_nVolume != kVolumeUnity && written > 0) {
        for (UINT i = 0; i + 1 < written; i += 2) {
            short s;
            std::memcpy(&s, dst + i, 2);
            int v = s * m_nVolume / kVolumeUnity;
            s = short(std::clamp(v, -32768, 32767));
            std::memcpy(dst + i, &s, 2);
        }
    }
    if (m_bMeterOn) m_Meter.Update(dst, len);

    if (now - m_dwSlotTime > kSlotMs) {
        m_nSlot = (m_nSlot + 1) % 10;
        Slot& slot = CurrentSlot();
        slot = Slot{};
        slot.minBuffered = AddSat8(0, m_pFecDecoder ? m_nReadyGroups : GetBusyCount());
        m_dwSlotTime = now;
    }
    return len;
}

BOOL AudioSource::GetReport(AUDIO_LOSS_STATS* report)
{
    if (!report) return FALSE;
    CCritScope lock(m_cs);
    report->dwLastSeq = m_dwLastSeq;
    report->dwBufferedFrames = DWORD(GetBusyCount());
    long long received = 0, lost = 0, fecLost = 0, fecDecoded = 0;
    int maxGap = 0, fecMaxGap = 0;
    for (const Slot& s : m_Slots) {
        if (s.received == 0 && s.fecDecoded == 0) continue;
        received += s.received;
        lost += s.lost;
        fecLost += s.fecLost;
        fecDecoded += s.fecDecoded;
        maxGap = std::max<int>(maxGap, s.maxGap);
        fecMaxGap = std::max<int>(fecMaxGap, s.fecMaxGap);
    }
    if (received == 0) return FALSE;
    long long loss;
    int gap;
    if (m_pFecDecoder) {
        loss = fecDecoded ? fecLost * 100 / (fecLost + fecDecoded) : 0;
        gap = fecMaxGap;
    } else {
        loss = lost * 100 / (received + lost);
        gap = maxGap;
    }
    report->bLossPercent = BYTE(loss);
    report->bMaxGap = BYTE(gap);
    return TRUE;
}

void AudioSource::SetVolume(int volume)
{
    CCritScope lock(m_cs);
    m_nVolume = volume;
}

int AudioSource::GetVolume()
{
    CCritScope lock(m_cs);
    return m_nVolume;
}

int AudioSource::GetLevel()
{
    CCritScope lock(m_cs);
    if (!m_bMeterOn) {
        m_bMeterOn = TRUE;
        m_Meter.Start();
        return 0;
    }
    return m_Meter.GetLevel();
}

void AudioSource::SetFormat(const AUDIO_OUTPUT_FORMAT& format)
{
    CCritScope lock(m_cs);
    m_Format = format;
    MakeResampler();
    m_nDecodedPos = 0;
    m_nDecoded = 0;
    m_nShedBytes = 0;
    m_nShedDone = 0;
    m_nWindowMin = -1;
    m_nWindowMax = -1;
    m_nUnitBytes = 0;
    m_nTail = 0;
    m_nFadeOut = 0;
    m_nFadeOutPos = 0;
    m_nFadeIn = 0;
}

BOOL AudioSource::IsPlaying()
{
    CCritScope lock(m_cs);
    return m_bPlaying;
}

int AudioSource::GetDepthTarget()
{
    CCritScope lock(m_cs);
    return m_nDepthTarget;
}

DWORD AudioSource::GetPlaySequence()
{
    CCritScope lock(m_cs);
    return m_dwPlaySeq;
}

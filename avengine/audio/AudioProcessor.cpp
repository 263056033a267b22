#include "AudioProcessor.h"

#include "AudioFormat.h"
#include "critsec.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "AudioCodec.h"
#include "AudioCodecTable.h"
#include "FecPacket.h"
#include "FecPacketEncoder.h"
#include "MediaTrace.h"
#include "Resampler.h"
#include "StreamPacket.h"
#include "VoiceDetector.h"

// The log texts in this file are the system's own and stay as they stand
// (numbered steps and spellings included): the people and tools that read
// the logs look for them.

const FEC_TYPE_INFO g_FecTypeInfo[FEC_TYPE_COUNT] = {
    {0, 0x00, 0, 0, 0, "Not FEC"},
    {1, 0x10, 1, 6, 12, "1X 6 +  6"},
    {2, 0x50, 2, 6, 12, "2X 6 +  6"},
    {3, 0x70, 2, 8, 24, "2X 8 + 16"},
    {4, 0x80, 2, 12, 24, "2X12+ 12"},
    {5, 0x90, 2, 16, 48, "2X16+ 32"},
    {6, 0xA0, 3, 32, 64, "3X32+ 32"},
};

namespace {

// Frames of a pause that still go out before sending stops (600 ms).
constexpr int kSilentFramesSent = 30;
constexpr int kFrameBytes = kAudioFrameBytes;
constexpr int kFrameSamples = kAudioFrameSamples;

} // namespace

CAudioProcesser::CAudioProcesser()
    : m_pVoiceDetector(new (std::nothrow) CVoiceDetector), m_dwLastDecision(GetTickCount())
{
}

CAudioProcesser::~CAudioProcesser()
{
    DestroyAudioCodec(m_pAudioCodec);
    m_pAudioCodec = nullptr;
    DeleteFec();
    m_pResampler.reset();
}

void CAudioProcesser::DeleteFec()
{
    m_pFecEncoder.reset();
    m_pFecInput.reset();
    m_pGroupBuf.reset();
}

void CAudioProcesser::SetSilenceSuppression(BOOL on)
{
    CCritScope lock(m_cs);
    m_bSilenceSuppression = on;
}

BOOL CAudioProcesser::GetSilenceSuppression()
{
    CCritScope lock(m_cs);
    return m_bSilenceSuppression;
}

void CAudioProcesser::SetAdaptiveFec(BOOL on)
{
    CCritScope lock(m_cs);
    // A window starts when adaptation is switched on, so the first decision
    // sees a full window of reports.
    if (on && !m_bAdaptiveFec) {
        std::memset(m_LossHistogram, 0, sizeof m_LossHistogram);
        m_nReportCount = 0;
        m_dwLastDecision = GetTickCount();
    }
    m_bAdaptiveFec = on;
}

BOOL CAudioProcesser::GetAdaptiveFec()
{
    CCritScope lock(m_cs);
    return m_bAdaptiveFec;
}

int CAudioProcesser::GetFecType()
{
    CCritScope lock(m_cs);
    return m_nFecType;
}

BYTE CAudioProcesser::GetCodecId()
{
    CCritScope lock(m_cs);
    return m_bCodecId;
}

BOOL CAudioProcesser::SetCodec(BYTE codecId)
{
    CCritScope lock(m_cs);
    if (codecId == m_bCodecId) return TRUE;
    DestroyAudioCodec(m_pAudioCodec);
    m_pAudioCodec = nullptr;
    m_bCodecId = 0;
    CAudioCodec* codec = CreateAudioCodec(codecId, 1);
    if (!codec) return FALSE;
    m_pAudioCodec = codec;
    m_nCodedFrameSize = codec->GetCodedFrameSize();
    SetCodecRateLocked(codec->GetSampleRate());
    if (!SetupFecLocked(m_nK, m_nN, m_nM)) {
        DestroyAudioCodec(m_pAudioCodec);
        m_pAudioCodec = nullptr;
        return FALSE;
    }
    m_bCodecId = codecId;
    return TRUE;
}

void CAudioProcesser::SetCodecRate(int rate)
{
    CCritScope lock(m_cs);
    SetCodecRateLocked(rate);
}

void CAudioProcesser::SetCodecRateLocked(int rate)
{
    if (rate == m_nCodecRate) return;
    m_nCodecRate = rate;
    if (rate == m_nInputRate) {
        m_pResampler.reset();
    } else {
        m_pResampler.reset(new (std::nothrow) CResampler(double(rate) / m_nInputRate, 1));
        m_nResamplePending = 0;
    }
}

BOOL CAudioProcesser::SetFecType(int type)
{
    CCritScope lock(m_cs);
    return SetFecTypeLocked(type);
}

BOOL CAudioProcesser::SetFecTypeLocked(int type)
{
    if (type == m_nFecType) return TRUE;
    if (type < 0 || type >= FEC_TYPE_COUNT) return FALSE;
    m_nFecType = type;
    const FEC_TYPE_INFO& info = g_FecTypeInfo[type];
    return SetupFecLocked(info.bData, info.bTotal, info.bMultiple);
}

BOOL CAudioProcesser::SetupFec(int data, int total, int multiple)
{
    CCritScope lock(m_cs);
    return SetupFecLocked(data, total, multiple);
}

BOOL CAudioProcesser::SetupFecLocked(int k, int n, int m)
{
    if (k < 0 || k > 32 || n < k || n > 64 || m < 0 || m > 5) return FALSE;
    DeleteFec();
    m_nK = k;
    m_nN = n;
    m_nM = m;
    m_nCollected = 0;
    m_nGroupSize = 0;
    if (k == 0 || n == 0) return TRUE;
    int group = m * m_nCodedFrameSize;
    if (group < 1 || group > kMaxSymbol) return FALSE;
    std::unique_ptr<CFecPacketEncoder> enc(new (std::nothrow) CFecPacketEncoder(n, k, group));
    if (!enc || !enc->IsValid()) return FALSE;
    std::unique_ptr<CFecPacket> input(new (std::nothrow) CFecPacket(group));
    std::unique_ptr<BYTE[]> buf(new (std::nothrow) BYTE[size_t(group)]);
    if (!input || !buf) return FALSE;
    m_pFecEncoder = std::move(enc);
    m_pFecInput = std::move(input);
    m_pGroupBuf = std::move(buf);
    m_nGroupSize = group;
    return TRUE;
}

void CAudioProcesser::FinishPayload(AUDIO_FRAME* in, AUDIO_FRAME* out, DWORD length, DWORD multiple)
{
    out->dwLength = length;
    out->dwSequence = m_dwPayloadCounter++;
    out->dwSourceId = 0;
    out->dwTimeStamp = in->dwTimeStamp;
    out->dwCodecId = m_bCodecId;
    out->dwFecMultiple = multiple;
}

BOOL CAudioProcesser::Process(AUDIO_FRAME* in, AUDIO_FRAME* out)
{
    CCritScope lock(m_cs);
    if (!out) return FALSE;
    if (!m_pAudioCodec) {
        MediaTrace(1, "<CAudioProcesser::Process> m_pAudioCodec uninitialize!");
        out->dwLength = 0;
        return FALSE;
    }
    const int cap = int(std::min<DWORD>(out->dwLength, kOutCapacity));
    out->dwLength = 0;
    if (!in || !in->pData || in->dwLength < DWORD(kFrameBytes) || !out->pData) return FALSE;
    const short* pcm = reinterpret_cast<const short*>(in->pData);

    m_bSilent = FALSE;
    if (m_bSilenceSuppression && m_pVoiceDetector) {
        if (m_pVoiceDetector->Detect(pcm, kFrameSamples) != 0) {
            m_nSilentCount = 0;
        } else if (m_nSilentCount >= kSilentFramesSent) {
            m_bSilent = TRUE;
        } else {
            ++m_nSilentCount;
        }
    }
    if (m_bSilent) return TRUE;

    BYTE* input = in->pData;
    int inputLen = kFrameBytes;
    if (m_pResampler) {
        int outCount = kFrameSamples * m_nCodecRate / m_nInputRate;
        int room = int(sizeof m_ResampleBuf) - m_nResamplePending;
        if (outCount * 2 > room ||
            m_pResampler->do_resample(pcm, kFrameSamples,
                                      reinterpret_cast<short*>(m_ResampleBuf + m_nResamplePending),
                                      outCount) != outCount) {
            MediaTrace(1, "<CAudioProcesser::Process> m_downsampler->do_resample FALSE!");
            return FALSE;
        }
        input = m_ResampleBuf;
        inputLen = m_nResamplePending + outCount * 2;
    }

    if (!m_pFecEncoder || !m_pFecInput) {
        int r = m_pAudioCodec->EncodeStream(input, inputLen, out->pData, cap);
        m_nResamplePending = 0;
        if (r > cap) {
            MediaTrace(1, "<CAudioProcesser::Process>输出缓冲区太小\r\n");
            return FALSE;
        }
        if (r > 0) FinishPayload(in, out, DWORD(r), 0);
        return TRUE;
    }

    int offset = m_nCollected * m_nCodedFrameSize;
    int r = m_pAudioCodec->EncodeStream(input, inputLen, m_pGroupBuf.get() + offset, m_nGroupSize - offset);
    m_nResamplePending = 0;
    if (r < 0 || r > kOutCapacity) {
        MediaTrace(1, "<CAudioProcesser::Process> out of buffer\r\n");
        return FALSE;
    }
    if (r == 0) return TRUE;
    if (++m_nCollected < m_nM) return TRUE;

    m_nCollected = 0;
    m_pFecInput->SetLength(m_nGroupSize);
    std::memcpy(m_pFecInput->GetPayload(), m_pGroupBuf.get(), size_t(m_nGroupSize));
    CFecPacket* data = nullptr;
    CFecPacket** parity = nullptr;
    int parityCount = 0;
    const int packetSize = FEC_PACKET_HEAD_SIZE + m_nGroupSize;
    if (!m_pFecEncoder->Encode(m_pFecInput.get(), &data, &parity, &parityCount) ||
        (parityCount + 1) * packetSize > cap) {
        MediaTrace(1, "<CAudioProcesser::Process>超过FEC缓冲区的大小\r\n");
        return FALSE;
    }
    BYTE* dst = out->pData;
    std::memcpy(dst, data->GetData(), size_t(packetSize));
    for (int i = 0; i < parityCount; ++i)
        std::memcpy(dst + size_t(packetSize) * size_t(i + 1), parity[i]->GetData(), size_t(packetSize));
    FinishPayload(in, out, DWORD((parityCount + 1) * packetSize), DWORD(m_nM));
    return TRUE;
}

int CAudioProcesser::OnLossReport(const AUDIO_LOSS_STATS* report)
{
    CCritScope lock(m_cs);
    if (!m_bAdaptiveFec || !report) return 1;
    int loss = reinterpret_cast<const BYTE*>(report)[24];
    int index = std::min(loss, 49);
    if (m_LossHistogram[index] < 0xFFFF) ++m_LossHistogram[index];
    ++m_nReportCount;
    DWORD now = GetTickCount();
    if (now - m_dwLastDecision > 5000) {
        ChooseFecType();
        std::memset(m_LossHistogram, 0, sizeof m_LossHistogram);
        m_nReportCount = 0;
        m_dwLastDecision = now;
    }
    return 1;
}

void CAudioProcesser::ChooseFecType()
{
    CCritScope lock(m_cs);
    // d: the loss that at least a tenth of the reports reached.
    int d = 0;
    if (m_nReportCount > 0) {
        int sum = 0;
        for (int i = 49; i >= 0; --i) {
            sum += m_LossHistogram[i];
            if (sum * 100 / m_nReportCount >= 10) {
                d = i;
                break;
            }
        }
    }
    if (d >= 5) {
        m_nLowCount = 0;
        if (m_nRaiseCount >= 1) {
            m_nAvgLoss = (m_nAvgLoss + d) / 2;
            ++m_nRaiseCount;
        } else {
            m_nRaiseCount = 1;
            m_nAvgLoss = d;
        }
    } else if (d >= 2) {
        m_nLowCount = 0;
    } else {
        ++m_nLowCount;
        if (m_nLowCount > 5 && m_nRaiseCount > 0) {
            --m_nRaiseCount;
            m_nLowCount = 0;
        }
    }

    int t = m_nFecType;
    if (m_nRaiseCount > 2) {
        if (t >= 5) {
            MediaTrace(3, "FEC 已经到了可以自动调的最大值了 m_nChooseLost = %d FecType=%d FecCount = %d \n",
                       m_nAvgLoss, t, FEC_TYPE_COUNT);
            return;
        }
        t += (m_nAvgLoss > 20 && t < 4) ? 2 : 1;
        MediaTrace(3, "Set FEC bigger ChooseFecState:%d FecType=%d AvgLostPercent=%d\r\n", m_nRaiseCount, t,
                   m_nAvgLoss);
        m_nRaiseCount = 0;
        m_nAvgLoss = 0;
    }
    if (m_nLowCount > 30) {
        if (t > 1) {
            --t;
            MediaTrace(3, "Set FEC lesser ChooseFecState:%d FecType=%d \r\n", m_nRaiseCount, t);
        }
        m_nLowCount = 0;
    }
    SetFecTypeLocked(t);
}

#include "AudioProc.h"

#include "AudioFormat.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "EchoCanceller.h"
#include "VoiceDetector.h"
#include "VoiceRandom.h"

namespace {
constexpr UINT kFrameBytes = kAudioFrameBytes;
// One step counter for the automatic level of every instance.
std::atomic<unsigned> g_micStepCounter{0};
}  // namespace

// ---- CVolumePair ---------------------------------------------------------------

BOOL CVolumePair::OpenIn(int nDevice) {
    m_In.Close();
    m_nInDevice = nDevice;
    if (!m_In.Open(UINT(nDevice))) return FALSE;
    m_nInMin = m_In.GetMinimum();
    m_nInMax = m_In.GetMaximum();
    m_nInCur = m_In.GetCurrentVolume();
    return TRUE;
}

BOOL CVolumePair::OpenOut(int nDevice) {
    static const DWORD kTypes[] = {
        MIXERLINE_COMPONENTTYPE_DST_SPEAKERS,   MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT,
        MIXERLINE_COMPONENTTYPE_SRC_SYNTHESIZER, MIXERLINE_COMPONENTTYPE_SRC_TELEPHONE,
        MIXERLINE_COMPONENTTYPE_SRC_ANALOG,     MIXERLINE_COMPONENTTYPE_SRC_DIGITAL,
        MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, MIXERLINE_COMPONENTTYPE_SRC_LINE,
        MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC};
    if (m_nOutKind < 0 || m_nOutKind > 8) return FALSE;
    m_Out.Close();
    m_nOutDevice = nDevice;
    return m_Out.Open(UINT(nDevice), kTypes[m_nOutKind]) ? TRUE : FALSE;
}

static int Percent(int cur, int min, int max) {
    if (cur < 0 || max <= min) return cur < 0 ? -1 : 0;
    return int(double(cur) / double(max - min) * 100.0);
}

static int FromPercent(int percent, int min, int max) {
    return int(double(max - min) * percent * double(0.01f) + min);
}

int CVolumePair::GetOutPercent() {
    return Percent(m_Out.GetCurrentVolume(), m_Out.GetMinimum(), m_Out.GetMaximum());
}
int CVolumePair::GetInPercent() { return Percent(m_In.GetCurrentVolume(), m_In.GetMinimum(), m_In.GetMaximum()); }
void CVolumePair::SetOutPercent(int percent) {
    m_Out.SetCurrentVolume(FromPercent(percent, m_Out.GetMinimum(), m_Out.GetMaximum()));
}
void CVolumePair::SetInPercent(int percent) {
    m_In.SetCurrentVolume(FromPercent(percent, m_In.GetMinimum(), m_In.GetMaximum()));
}

// ---- CPairQueue ----------------------------------------------------------------

CPairQueue::CPairQueue(int capacity, UINT frameBytes) : m_nCapacity(capacity) {
    for (int i = 0; i < capacity; i++) m_Free.push_back(new CAudioFrame(frameBytes));
}

CPairQueue::~CPairQueue() {
    for (CAudioFrame* f : m_Queue) delete f;
    for (CAudioFrame* f : m_Free) delete f;
}

void CPairQueue::Drop(int index) {
    if (index < 0 || index >= Count()) return;
    m_Free.push_back(m_Queue[size_t(index)]);
    m_Queue.erase(m_Queue.begin() + index);
}

CAudioFrame* CPairQueue::TakeFree() {
    if (m_Free.empty()) return nullptr;
    CAudioFrame* f = m_Free.front();
    m_Free.erase(m_Free.begin());
    return f;
}

// ---- CAudioProc ----------------------------------------------------------------

CAudioProc::CAudioProc() = default;

CAudioProc::~CAudioProc() {
    Reset();
}

void CAudioProc::Reset() {
    m_bNotReady = TRUE;
    m_pQueue.reset();
    m_pAec.reset();
    m_pPlayVad.reset();
    m_pCapVad.reset();
}

int CAudioProc::init(int rate, int ms) {
    if (rate != kAudioSampleRate || ms != kAudioFrameMs) return 0;
    m_bNotReady = TRUE;
    Reset();
    m_nRate = rate;
    m_nFrameMs = ms;
    m_nSamples = rate * ms / 1000;
    const double blockMs = 2.0;
    double blk = blockMs * rate / 1000.0;
    if (blk != std::floor(blk)) {
        printf("\n invalid blksize: fractional sample ?? ");
        return 0;
    }
    if (m_nSamples % int(blk) != 0) {
        printf("\n AEC: invalid parameter of blksize ");
        return 0;
    }
    m_pAec.reset(new CEchoCanceller);
    if (!m_pAec->Init(rate, float(blockMs), 128)) {
        printf("\n AEC: invalid parameters\n");
        return 0;
    }
    m_pPlayVad.reset(new CVoiceDetector);
    m_pCapVad.reset(new CVoiceDetector);
    m_PlayHp = HighPass{};
    m_CapHp = HighPass{};
    memset(m_Held, 0, sizeof(m_Held));
    m_pQueue.reset(new CPairQueue(3, kFrameBytes));
    m_bNotReady = FALSE;
    return 1;
}

void CAudioProc::SetCallback(void* user, ProcessedFrameCallback cb) {
    m_pUser = user;
    m_pCallback = cb;
}

void CAudioProc::HighPass::Run(short* x, int n) {
    for (int i = 0; i < n; i++) {
        double w = x[i] + 1.97199877965507 * w1 - 0.97245709697104 * w2;
        double y = 0.97482716027204 * (w + w2) - 1.94964974303242 * w1;
        w2 = w1;
        w1 = w;
        long v = std::lround(y);
        x[i] = short(std::clamp<long>(v, -32768, 32767));
    }
}

void CAudioProc::CaptureStep(CAudioFrame** ppFrame) {
    if (m_bCaptureMute || !ppFrame || !*ppFrame) return;
    if (m_bNotReady || !m_pQueue) return;  // no queue: the device keeps its frame
    CAudioFrame* f = *ppFrame;
    f->m_nKind = 1;
    if (m_pQueue->Count() >= m_pQueue->Capacity()) m_pQueue->Drop(0);
    m_pQueue->Append(f);
    *ppFrame = m_pQueue->TakeFree();
    if (m_bPassOne) {
        m_bPassOne = FALSE;
        if (f->m_pData && m_pCallback) m_pCallback(m_pUser, reinterpret_cast<short*>(f->m_pData), f->m_nLength);
        m_pQueue->Drop(m_pQueue->Count() - 1);
        return;
    }
    if (!f->m_pData || f->m_nLength != kFrameBytes) return;
    short* pcm = reinterpret_cast<short*>(f->m_pData);
    m_CapHp.Run(pcm, m_nSamples);
    f->m_nVoice = m_pCapVad->Detect(pcm, m_nSamples);
    CCritScope lock(m_csPair);
    PairFrames();
}

void CAudioProc::PlayStep(CAudioFrame** ppFrame) {
    if (!ppFrame || !*ppFrame) return;
    if (m_bNotReady || !m_pQueue) return;
    CAudioFrame* f = *ppFrame;
    f->m_nKind = 0;
    if (m_pQueue->Count() >= m_pQueue->Capacity()) m_pQueue->Drop(0);
    m_pQueue->Append(f);
    *ppFrame = m_pQueue->TakeFree();
    if (m_bDropOne) {
        m_bDropOne = FALSE;
        m_pQueue->Drop(m_pQueue->Count() - 1);
        return;
    }
    if (!f->m_pData || f->m_nLength != kFrameBytes) return;
    f->m_nVoice = m_pPlayVad->Detect(reinterpret_cast<short*>(f->m_pData), m_nSamples);
    CCritScope lock(m_csPair);
    PairFrames();
}

void CAudioProc::PlayFilter(short* pcm, UINT len) {
    if (!pcm) return;
    UINT n = len / 2;
    bool silent = true;
    for (UINT i = 0; i < n && silent; i++) silent = pcm[i] == 0;
    if (silent)
        for (UINT i = 0; i < n; i++) pcm[i] = short(voice_rand() & 15);
    m_PlayHp.Run(pcm, std::min<int>(int(n), m_nSamples));
}

void CAudioProc::PairFrames() {
    CPairQueue& q = *m_pQueue;
    if (q.Count() != 3) return;
    bool c1 = q.At(0)->m_nKind == 1, c2 = q.At(1)->m_nKind == 1, c3 = q.At(2)->m_nKind == 1;
    if (!c1 && !c2) {  // P P x
        q.Drop(0);
    } else if (!c1 && c2) {  // P C x
        ProcessPair(q.At(0), q.At(1));
        q.Drop(1);
        q.Drop(0);
    } else if (c1 && !c2) {  // C P x
        ProcessPair(q.At(1), q.At(0));
        q.Drop(1);
        q.Drop(0);
    } else if (!c3) {  // C C P
        ProcessPair(q.At(2), q.At(0));
        q.Drop(2);
        q.Drop(0);
    } else {  // C C C
        ProcessPair(nullptr, q.At(0));
        q.Drop(0);
    }
}

void CAudioProc::ProcessPair(CAudioFrame* far, CAudioFrame* near) {
    if (m_bAutoMicLevel) AutoMicLevel(far, near);
    if (m_bEchoCancel && m_pAec) {
        short noise[kAudioFrameSamples];
        const short* ref;
        if (far) {
            ref = reinterpret_cast<const short*>(far->m_pData);
        } else {
            for (short& s : noise) s = short(voice_rand() & 15);
            ref = noise;
        }
        for (int b = 0; b < 10; b++) m_pAec->Process(ref + 32 * b, m_Held + 32 * b, m_Held + 32 * b, 32);
        if (m_pAec->delayState == 1)
            m_bPassOne = TRUE;
        else if (m_pAec->delayState == -1)
            m_bDropOne = TRUE;
    }
    if (m_pCallback) m_pCallback(m_pUser, m_Held, near->m_nLength);
    memcpy(m_Held, near->m_pData, sizeof(m_Held));
}

void CAudioProc::AutoMicLevel(CAudioFrame* far, CAudioFrame* near) {
    CVolumeIn& in = m_Volume.In();
    int cur = in.GetCurrentVolume();
    int max = in.GetMaximum();
    int min = in.GetMinimum();
    if (cur < 0) return;
    if (cur < 5631) {
        in.SetCurrentVolume(5631);
        cur = 5631;
    }
    m_nMicVolume = cur;
    int lower = std::max(min, 5631) + 3072;

    const short* s = reinterpret_cast<const short*>(near->m_pData);
    double peak = 1.0;
    for (int i = 0; i < m_nSamples; i++) peak = std::max(peak, std::fabs(double(s[i])));
    peak = std::min(peak, 32768.0);
    double L = 20.0 * std::log10(peak / 32768.0);

    m_nFloorHold--;
    if (L <= m_dFloor || m_nFloorHold < 0) {
        m_dFloor = L;
        m_nFloorHold = 8 * m_nHoldLen;
    }
    if (L >= m_dPeak) {
        m_dPeak = L;
    } else {
        double d = m_dPeak - 1.0;
        if (!(d < m_dFloor || d < L)) m_dPeak = d;
    }
    const double a = std::pow(0.01, 0.004);
    double vNear = near->m_nVoice;
    double vFar = far ? far->m_nVoice : 0;
    m_dNearVoice = (1 - a) * vNear + a * m_dNearVoice;
    m_dFarVoice = (1 - a) * vFar + a * m_dFarVoice;
    double P = m_dPeak, B = m_dNearVoice, C = m_dFarVoice;
    int delta = 0;
    bool forced = false;
    if (P > -6) {
        if (m_nAccum < 0) m_nAccum = 0;
        if (P >= -1) {
            delta = -576;
            forced = true;
        } else {
            delta = int(std::ceil((P + 6) * -96));
        }
    } else if (C >= 0.3 && C - B <= 0.5) {
        delta = (C > 0.8 && P > -12) ? -24 : 0;
    } else if (near->m_nVoice <= 0) {
        delta = (P > -35 && B < 0.3) ? -24 : 0;
    } else {
        delta = P < -9 ? 48 : -48;
    }
    m_nAccum = std::clamp(m_nAccum, -768, 768) + delta;
    if (!forced) {
        unsigned old = g_micStepCounter.fetch_add(1);
        if (old % 5 != 0 || std::abs(m_nAccum) < 576) return;
    }
    int n = int(std::lround(m_nAccum / 192.0));
    int target = cur + 192 * n;
    int nv = std::min(target, max);
    if (nv < lower) nv = lower;
    if (nv == m_nLastSet) return;
    in.SetCurrentVolume(nv);
    m_nLastSet = nv;
    m_nAccum = 0;
}

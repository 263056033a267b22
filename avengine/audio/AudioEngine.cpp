#include "AudioEngine.h"
#include "AudioParams.h"

#include <atomic>
#include <cstring>
#include <new>

#include "AudioCodec.h"
#include "AudioCodecTable.h"
#include "AudioMixer.h"
#include "AudioProcessor.h"

namespace {
std::atomic<CAudioEngine*> g_current{nullptr};
}

CAudioEngine* CreateAudioManager() {
    CAudioEngine* e = new (std::nothrow) CAudioEngine;
    g_current = e;
    return e;
}

void DestroyAudioManager(CAudioEngine* engine) {
    if (!engine) return;
    delete engine;
    g_current = nullptr;
}

CAudioEngine* GetCurrentAudioManager() { return g_current; }

CAudioEngine::CAudioEngine() {
    m_pProcessor = new CAudioProcesser;
    m_pMixer = new CAudioMixer;
    m_pMixer->SetOutputRate(kAudioSampleRate);
    m_pDevControl = new CDevControlB(this);
    m_CapMeter.Start();
}

CAudioEngine::~CAudioEngine() {
    m_pDevControl->StopCapture();
    m_pDevControl->StopPlay();
    {
        CCritScope lock(m_csRecord);
        DestroyAudioCodec(m_pRecordEncoder);
        m_pRecordEncoder = nullptr;
    }
    delete m_pDevControl;
    delete m_pMixer;
    delete m_pProcessor;
}

int CAudioEngine::StartCapture(int nDevice, void* user, AudioDataCallback cb) {
    m_pDataCb = cb;
    m_pDataUser = user;
    return m_pDevControl->StartCapture(nDevice, user, cb);
}
void CAudioEngine::StopCapture() { m_pDevControl->StopCapture(); }
int CAudioEngine::StartPlay(int nDevice) { return m_pDevControl->StartPlay(nDevice); }
void CAudioEngine::StopPlay() { m_pDevControl->StopPlay(); }

int CAudioEngine::GetParam(int id, int* out) {
    if (!out) return 0;
    switch (id) {
        case AUDIO_PARAM_MUTE: *out = m_nMute; return 1;
        case AUDIO_PARAM_MONITOR: *out = m_nMonitor; return 1;
        case AUDIO_PARAM_SEND: *out = m_nSend; return 1;
        case AUDIO_PARAM_RECORD_LOCAL: *out = m_nRecordLocal; return 1;
        // A muted capture feeds the meter nothing: it reads 0 rather than
        // the level it had when the microphone was muted.
        case AUDIO_PARAM_CAPTURE_LEVEL: *out = m_nMute ? 0 : m_CapMeter.GetLevel(); return 1;
        case AUDIO_PARAM_PLAY_LEVEL: *out = m_pMixer->GetLevel(); return 1;
        case AUDIO_PARAM_SILENCE_SUPPRESSION: *out = m_pProcessor->GetSilenceSuppression(); return 1;
        case AUDIO_PARAM_FEC_TYPE: *out = m_pProcessor->GetFecType(); return 1;
        case AUDIO_PARAM_FEC_TYPE_COUNT: *out = FEC_TYPE_COUNT; return 1;
        case AUDIO_PARAM_ADAPTIVE_FEC: *out = m_pProcessor->GetAdaptiveFec(); return 1;
        case AUDIO_PARAM_CODEC: *out = m_pProcessor->GetCodecId(); return 1;
    }
    return m_pDevControl->GetParam(id, out);
}

int CAudioEngine::SetParam(int id, int* value) {
    if (!value) return 0;
    int v = *value;
    switch (id) {
        case AUDIO_PARAM_MUTE:
            m_nMute = v;
            m_pDevControl->SetParam(AUDIO_PARAM_MUTE, value);
            return 0;
        case AUDIO_PARAM_MONITOR:
            m_nMonitor = v;
            return v ? m_pMixer->AddSource(0) : m_pMixer->RemoveSource(0);
        case AUDIO_PARAM_SEND: m_nSend = v; return 0;
        case AUDIO_PARAM_RECORD_LOCAL: m_nRecordLocal = v; return 0;
        case AUDIO_PARAM_SILENCE_SUPPRESSION: m_pProcessor->SetSilenceSuppression(v ? TRUE : FALSE); return 1;
        case AUDIO_PARAM_FEC_TYPE: return m_pProcessor->SetFecType(v);
        case AUDIO_PARAM_ADAPTIVE_FEC: m_pProcessor->SetAdaptiveFec(v ? TRUE : FALSE); return 1;
        case AUDIO_PARAM_CODEC: return m_pProcessor->SetCodec(BYTE(v));
        case AUDIO_PARAM_CAPTURE_LEVEL: case AUDIO_PARAM_PLAY_LEVEL: case AUDIO_PARAM_FEC_TYPE_COUNT: return 0;
    }
    return m_pDevControl->SetParam(id, value);
}

BOOL CAudioEngine::AddSource(WORD id) { return m_pMixer->AddSource(id); }
BOOL CAudioEngine::RemoveSource(WORD id) { return m_pMixer->RemoveSource(id); }
BOOL CAudioEngine::HasSource(WORD id) { return m_pMixer->HasSource(id); }
BOOL CAudioEngine::InsertPacket(AUDIO_FRAME* frame) { return m_pMixer->InsertPacket(frame); }
int CAudioEngine::GetSourceVolume(WORD id) { return m_pMixer->GetSourceVolume(id); }
BOOL CAudioEngine::SetSourceVolume(WORD id, int volume) { return m_pMixer->SetSourceVolume(id, volume); }
int CAudioEngine::GetSourceLevel(WORD id) { return m_pMixer->GetSourceLevel(id); }
BOOL CAudioEngine::GetSourceReport(WORD id, AUDIO_LOSS_STATS* report) { return m_pMixer->GetSourceReport(id, report); }
int CAudioEngine::OnLossReport(const AUDIO_LOSS_STATS* report) { return m_pProcessor->OnLossReport(report); }

void CAudioEngine::SetRecordCallback(void* user, BYTE codec, AudioPcmCallback cb) {
    CCritScope lock(m_csRecord);
    m_pRecordCb = cb;
    m_pRecordUser = user;
    if (!cb || !user || codec == 1) {
        m_bRecordCodec = codec;
        DestroyAudioCodec(m_pRecordEncoder);
        m_pRecordEncoder = nullptr;
    } else if (codec != m_bRecordCodec || !m_pRecordEncoder) {
        m_bRecordCodec = codec;
        DestroyAudioCodec(m_pRecordEncoder);
        m_pRecordEncoder = CreateAudioCodec(codec, 1);
    }
}

void CAudioEngine::SetPlayDataCallback(void* user, AudioPlayDataCallback cb) {
    CCritScope lock(m_csRecord);
    m_pPlayDataUser = cb ? user : nullptr;
    m_pPlayDataCb = cb;
}

void CAudioEngine::OnCaptureFrame(short* pcm, UINT len) {
    if (m_nMute) return;
    m_CapFrame.dwKind = 1;
    m_CapFrame.dwSourceId = 0;
    m_CapFrame.dwCodecId = 1;
    m_CapFrame.dwFecMultiple = 0;
    m_CapFrame.dwSequence = m_dwCapSequence++;
    m_CapFrame.dwTimeStamp = timeGetTime();
    m_CapFrame.dwLength = len;
    m_CapFrame.pData = reinterpret_cast<BYTE*>(pcm);
    if (m_nMonitor) m_pMixer->InsertPacket(&m_CapFrame);
    if ((m_pRecordCb || m_pPlayDataCb) && m_nRecordLocal) m_pMixer->InsertLocal(&m_CapFrame);
    m_CapMeter.Update(reinterpret_cast<const BYTE*>(pcm), len);
    if (m_nSend && m_pDataCb) {
        m_OutFrame = AUDIO_FRAME{};
        m_OutFrame.dwLength = CAudioProcesser::kOutCapacity;
        m_OutFrame.pData = m_OutArea + kPayloadOffset;
        m_pProcessor->Process(&m_CapFrame, &m_OutFrame);
        if (m_OutFrame.dwLength != 0) m_pDataCb(m_pDataUser, &m_OutFrame);
    }
}

int CAudioEngine::ReadPlayData(BYTE* buf, int len) {
    int n = int(m_pMixer->ReadMix(buf, UINT(len)));
    AudioPcmCallback rec = m_pRecordCb;
    AudioPlayDataCallback play = m_pPlayDataCb;
    if ((!rec && !play) || n <= 0 || len > kAreaSize) return n;
    if (!m_nMonitor && m_nRecordLocal) {
        memcpy(m_MixCopy, buf, size_t(len));
        if (m_pMixer->ReadLocal(m_LocalBuf, UINT(len))) {
            short* d = reinterpret_cast<short*>(m_MixCopy);
            const short* l = reinterpret_cast<const short*>(m_LocalBuf);
            for (int i = 0; i < len / 2; i++) d[i] = SaturateAdd16(d[i], l[i]);
        }
    } else {
        if (m_pMixer->GetSourceCount() == 0) return n;
        memcpy(m_MixCopy, buf, size_t(len));
    }
    if (rec) {
        CCritScope lock(m_csRecord);
        if (m_pRecordCb) {
            if (m_pRecordEncoder) {
                int k = m_pRecordEncoder->EncodeStream(m_MixCopy, len, m_RecordOut, kAreaSize);
                if (k > 0) m_pRecordCb.load()(m_pRecordUser, m_RecordOut, k);
            } else {
                m_pRecordCb.load()(m_pRecordUser, m_MixCopy, len);
            }
        }
    }
    if (play) {
        CCritScope lock(m_csRecord);
        if (AudioPlayDataCallback now = m_pPlayDataCb) now(m_pPlayDataUser, m_MixCopy, len);
    }
    return n;
}

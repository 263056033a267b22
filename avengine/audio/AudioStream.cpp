#include "AudioStream.h"

#include <cstring>

#include "AudioEngine.h"
#include "AudioParams.h"
#include "AudioFrame.h"
#include "MediaTrace.h"

CAudioStream::CAudioStream() = default;

CAudioStream::~CAudioStream() {
    m_Sources.clear();
    Uninit();
}

BOOL CAudioStream::Init() {
    if (!m_pEngine) m_pEngine = CreateAudioManager();
    return m_pEngine ? TRUE : FALSE;
}

void CAudioStream::Uninit() {
    {
        CCritScope lock(m_cs);
        m_Sources.clear();
    }
    if (m_pEngine) DestroyAudioManager(m_pEngine);
    m_pEngine = nullptr;
}

void CAudioStream::Bind(WORD wMediaID, IMediaSender* sender) {
    m_wMediaID = wMediaID;
    m_pSender = sender;
}

int CAudioStream::StartCapture(int nDevice) {
    return m_pEngine->StartCapture(nDevice, this, &CAudioStream::AudioCaptureCallback);
}
void CAudioStream::StopCapture() { m_pEngine->StopCapture(); }
int CAudioStream::StartPlay(int nDevice) { return m_pEngine->StartPlay(nDevice); }
void CAudioStream::StopPlay() { m_pEngine->StopPlay(); }
int CAudioStream::GetParam(int id, int* pValue) { return m_pEngine->GetParam(id, pValue); }
int CAudioStream::SetParam(int id, int* pValue) { return m_pEngine->SetParam(id, pValue); }
int CAudioStream::GetRemoteVolume(WORD id) { return m_pEngine->GetSourceVolume(id); }
BOOL CAudioStream::SetRemoteVolume(WORD id, int volume) { return m_pEngine->SetSourceVolume(id, volume); }
int CAudioStream::GetRemoteLevel(WORD id) { return m_pEngine->GetSourceLevel(id); }

void CAudioStream::SetPlayDataCallback(void* user, int (*cb)(void*, const BYTE*, int)) {
    if (m_pEngine) m_pEngine->SetPlayDataCallback(user, cb);
}

BOOL CAudioStream::AddRemoteAudio(WORD id, void* param) {
    CCritScope lock(m_cs);
    m_Sources[id] = param;
    BOOL r = m_pEngine->AddSource(id);
    return r;
}

BOOL CAudioStream::RemoveRemoteAudio(WORD id) {
    CCritScope lock(m_cs);
    m_Sources.erase(id);
    BOOL r = m_pEngine->RemoveSource(id);
    return r;
}

BOOL CAudioStream::HasRemoteAudio(WORD id) { return m_pEngine->HasSource(id); }

void CAudioStream::EnableSend(BOOL bSend) {
    m_bSend = bSend;
    int v = bSend;
    m_pEngine->SetParam(AUDIO_PARAM_SEND, &v);
}

int CAudioStream::GetRemoteList(AUDIO_REMOTE_ITEM** out) {
    if (!out) return -1;
    CCritScope lock(m_cs);
    int n = int(m_Sources.size());
    AUDIO_REMOTE_ITEM* a = n ? new AUDIO_REMOTE_ITEM[size_t(n)] : nullptr;
    int i = 0;
    for (const auto& kv : m_Sources) a[i++] = AUDIO_REMOTE_ITEM{kv.first, kv.second};
    *out = a;
    return n;
}

int CAudioStream::AudioCaptureCallback(void* user, AUDIO_FRAME* frame) {
    if (!user || !frame || frame->dwLength == 0) return 0;
    static_cast<CAudioStream*>(user)->SendFrame(frame);
    return int(frame->dwLength);
}

void CAudioStream::SendFrame(AUDIO_FRAME* frame) {
    if (!m_bSend || !m_pSender) return;
    // The engine leaves head room in front of the payload.
    BYTE* head = frame->pData - ST_MEDIA_HEAD_SIZE;
    WriteAudioHead(head, m_wMediaID, int(frame->dwCodecId), int(frame->dwFecMultiple), WORD(frame->dwSequence));
    m_pSender->SendMediaData(head, int(frame->dwLength) + ST_MEDIA_HEAD_SIZE);
}

void CAudioStream::PlayPacket(BYTE* pkt, UINT len) {
    if (!pkt || len < UINT(ST_MEDIA_HEAD_SIZE) || !m_pEngine) return;
    AUDIO_FRAME f{};
    f.dwKind = 0;
    f.dwSourceId = LoadLE16(pkt + 1);
    f.dwCodecId = pkt[3] & 0x1F;
    f.dwFecMultiple = pkt[3] >> 5;
    f.dwSequence = LoadLE16(pkt + 4);
    f.dwTimeStamp = 0;
    f.dwLength = len - ST_MEDIA_HEAD_SIZE;
    f.pData = pkt + ST_MEDIA_HEAD_SIZE;
    m_pEngine->InsertPacket(&f);
}

void CAudioStream::OnLossReport(BYTE* pkt, UINT len) {
    // The statistics are read at offset 7: the whole report must be there.
    if (!pkt || len < UINT(ST_LOSS_REPORT_SIZE) || !m_pEngine) return;
    if (LoadLE16(pkt + 1) != m_wMediaID) return;
    if (LoadLE16(pkt + 5) < sizeof(AUDIO_LOSS_STATS)) return;
    AUDIO_LOSS_STATS stats;
    memcpy(&stats, pkt + 7, sizeof(stats));
    m_pEngine->OnLossReport(&stats);
}

void CAudioStream::SendLossReports() {
    if (!m_pSender || !m_pEngine) return;
    BYTE* r = m_LossReport;
    r[0] = ST_PACKET_LOSS_REPORT;
    StoreLE16(r + 3, m_wMediaID);
    StoreLE16(r + 5, WORD(sizeof(AUDIO_LOSS_STATS)));
    CCritScope lock(m_cs);
    for (const auto& kv : m_Sources) {
        StoreLE16(r + 1, kv.first);
        AUDIO_LOSS_STATS stats{};
        m_pEngine->GetSourceReport(kv.first, &stats);
        memcpy(r + 7, &stats, sizeof(stats));
        m_pSender->SendMediaData(r, ST_LOSS_REPORT_SIZE);
    }
}

void CAudioStream::SetRecorder(BOOL bRecord, IMediaRecordSink* sink) {
    {
        CCritScope lock(m_csRecordSink);
        m_pRecordSink = sink;
        m_bRecord = bRecord;
    }
    if (!m_pEngine) return;
    if (bRecord)
        m_pEngine->SetRecordCallback(this, m_bRecordCodec, &CAudioStream::AudioRecordCallback);
    else
        m_pEngine->SetRecordCallback(nullptr, 1, nullptr);
}

void CAudioStream::SetRecordLocalAudio(BOOL bRecord) {
    if (!m_pEngine) return;
    int v = bRecord;
    m_pEngine->SetParam(AUDIO_PARAM_RECORD_LOCAL, &v);
}

int CAudioStream::AudioRecordCallback(void* user, BYTE* data, int len) {
    if (user && len > 0) static_cast<CAudioStream*>(user)->RecordFrame(data, len);
    return 0;
}

void CAudioStream::RecordFrame(BYTE* data, int len) {
    CCritScope lock(m_csRecordSink);
    if (!m_bRecord || !data || !m_pRecordSink) return;
    if (len > kRecordPayload) {
        MediaTrace(1, "CAudioStream::RecordFrame,block too long,len = %d\r\n", len);
        return;
    }
    WriteAudioHead(m_RecordPacket, 0, m_bRecordCodec, 0, WORD(m_dwRecordCounter));
    m_dwRecordCounter++;
    memcpy(m_RecordPacket + ST_MEDIA_HEAD_SIZE, data, size_t(len));
    m_pRecordSink->OnAudioData(1, m_RecordPacket, len + ST_MEDIA_HEAD_SIZE);
}

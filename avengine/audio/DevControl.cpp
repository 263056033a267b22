#include "DevControl.h"
#include "AudioParams.h"

#include "AgcAns.h"
#include "MediaTrace.h"

// The log texts in this file are the system's own and stay as they stand
// (numbered steps and spellings included): the people and tools that read
// the logs look for them.

CDevControlB::CDevControlB(IAudioFrameReceiver* receiver) : m_pReceiver(receiver) {
    if (!m_audioProc.init(kAudioSampleRate, kAudioFrameMs)) MediaTrace(1, " m_audioProc.init(16000,20) failed !");
    m_pAgcAns = new CAgcAns(kAudioSampleRate, kAudioFrameMs, false, false);
    m_wfx.wFormatTag = WAVE_FORMAT_PCM;
    m_wfx.nChannels = 1;
    m_wfx.nSamplesPerSec = kAudioSampleRate;
    m_wfx.nAvgBytesPerSec = kAudioBytesPerSecond;
    m_wfx.nBlockAlign = 2;
    m_wfx.wBitsPerSample = 16;
}

CDevControlB::~CDevControlB() {
    StopCapture();
    StopPlay();
    delete m_pAgcAns;
}

int CDevControlB::StartCapture(int nCapDevID, void* user, AudioDataCallback cb) {
    m_pDataUser = user;
    m_pDataCallback = cb;
    m_audioProc.SetCallback(this, &CDevControlB::ProcessedFrameCallBack);
    m_audioProc.Volume().OpenIn(nCapDevID);
    if (m_pAudioRec || m_pDSRec) StopCapture();
    if (IsWindowsVista()) {
        m_pDSRec = new CDSoundCapture;
        m_pDSRec->SetCallback(this, &CDevControlB::AudioCapCallBack);
        if (!m_pDSRec->StartCapture(nCapDevID, &m_wfx, m_nBlockSize)) {
            delete m_pDSRec;
            m_pDSRec = nullptr;
            MediaTrace(1, "<CDevControlB::StartCapture>,m_pAudioRec->StartCapture nCapDevID = %d\n", nCapDevID);
            return 0;
        }
        return 1;
    }
    m_pAudioRec = new CAudioCapture;
    m_pAudioRec->SetCallback(this, &CDevControlB::AudioCapCallBack);
    if (!m_pAudioRec->StartCapture(UINT(nCapDevID), &m_wfx, m_nBlockSize)) {
        delete m_pAudioRec;
        m_pAudioRec = nullptr;
        MediaTrace(1, "<CDevControlB::StartCapture>,m_pAudioRec->StartCapture nCapDevID = %d\n", nCapDevID);
        return 0;
    }
    return 1;
}

void CDevControlB::StopCapture() {
    if (m_pDSRec) {
        m_pDSRec->StopCapture();
        delete m_pDSRec;
        m_pDSRec = nullptr;
    }
    if (!m_pAudioRec) return;
    m_pAudioRec->Stop();
    delete m_pAudioRec;
    m_pAudioRec = nullptr;
}

int CDevControlB::StartPlay(int nDevice) {
    if (m_pAudioPlay || m_pDSPlay) StopPlay();
    if (IsWindowsVista()) {
        m_pDSPlay = new CDSoundPlayer;
        m_pDSPlay->SetCallback(&CDevControlB::AudioReadCallBack, this);
        if (!m_pDSPlay->Start(nDevice, &m_wfx, m_nBlockSize)) {
            delete m_pDSPlay;
            m_pDSPlay = nullptr;
            return 0;
        }
        m_audioProc.Volume().OpenOut(nDevice);
        return 1;
    }
    m_pAudioPlay = new CAudioPlayer;
    // The callback is in place before the first block comes back, so that
    // no refill of the start-up silence is missed.
    m_pAudioPlay->SetCallback(&CDevControlB::AudioReadCallBack, this);
    if (!m_pAudioPlay->Start(UINT(nDevice), &m_wfx, m_nBlockSize)) {
        delete m_pAudioPlay;
        m_pAudioPlay = nullptr;
        return 0;
    }
    m_audioProc.Volume().OpenOut(nDevice);
    return 1;
}

void CDevControlB::StopPlay() {
    if (m_pDSPlay) {
        m_pDSPlay->Stop();
        delete m_pDSPlay;
        m_pDSPlay = nullptr;
    }
    if (!m_pAudioPlay) return;
    m_pAudioPlay->Stop();
    delete m_pAudioPlay;
    m_pAudioPlay = nullptr;
}

int CDevControlB::GetParam(int id, int* out) {
    if (!out) return 0;
    switch (id) {
        case AUDIO_PARAM_ANS_LEVEL: *out = m_nAnsLevel; return 1;
        case AUDIO_PARAM_ECHO_CANCEL: *out = m_nEchoCancel; return 1;
        case AUDIO_PARAM_AGC_LEVEL: *out = m_nAgcLevel; return 1;
        case AUDIO_PARAM_AUTO_MIC_LEVEL: *out = m_nAutoMicLevel; return 1;
        case AUDIO_PARAM_SPEAKER_VOLUME: *out = m_audioProc.Volume().GetOutPercent(); return 1;
        case AUDIO_PARAM_MIC_VOLUME: *out = m_audioProc.Volume().GetInPercent(); return 1;
        case AUDIO_PARAM_SPEAKER_MUTE: *out = m_audioProc.Volume().Out().GetMute(); return 1;
        case AUDIO_PARAM_MUTE: *out = m_audioProc.GetCaptureMute(); return 1;
        case AUDIO_PARAM_SEND: *out = m_nParam10; return 1;
    }
    return 0;
}

int CDevControlB::SetParam(int id, int* value) {
    if (!value) return 0;
    int v = *value;
    switch (id) {
        case AUDIO_PARAM_ANS_LEVEL: SetAnsLevel(v); return 1;
        case AUDIO_PARAM_ECHO_CANCEL: {
            m_nEchoCancel = v;
            CCritScope lock(m_cs);
            m_audioProc.SetEchoCancel(v ? TRUE : FALSE);
            return 1;
        }
        case AUDIO_PARAM_AGC_LEVEL: SetAgcLevel(v); return 1;
        case AUDIO_PARAM_AUTO_MIC_LEVEL:
            m_nAutoMicLevel = v;
            m_audioProc.SetAutoMicLevel(v ? TRUE : FALSE);
            return 1;
        case AUDIO_PARAM_SPEAKER_VOLUME:
            m_nSpeakerVolume = v;
            m_audioProc.Volume().SetOutPercent(v);
            return 1;
        case AUDIO_PARAM_MIC_VOLUME:
            m_nMicVolume = v;
            m_audioProc.Volume().SetInPercent(v);
            return 1;
        case AUDIO_PARAM_SPEAKER_MUTE:
            m_nSpeakerMute = v;
            m_audioProc.Volume().Out().SetMute(v ? TRUE : FALSE);
            return 1;
        case AUDIO_PARAM_MUTE:
            m_nCaptureMute = v;
            m_audioProc.SetCaptureMute(v ? TRUE : FALSE);
            return 1;
        case AUDIO_PARAM_SEND: m_nParam10 = v; return 1;
    }
    return 0;
}

void CDevControlB::SetAnsLevel(int level) {
    CCritScope lock(m_cs);
    if (level != m_nAnsLevel) {
        m_nAnsLevel = level;
        if (level >= 1 && level <= 4) {
            m_pAgcAns->nsEnabled = 1;
            if (!m_pAgcAns->init_ans(level - 1)) MediaTrace(1, "m_pAgcAns->init_ans(%d) false!\n", level - 1);
            MediaTrace(3, "m_pAgcAns->init_ans(%d)\n", level - 1);
        } else {
            m_pAgcAns->nsEnabled = 0;
        }
    }
}

void CDevControlB::SetAgcLevel(int level) {
    static const double kAgc[3][3] = {{-10.0, -4.0, 14.0}, {-9.0, -4.0, 16.0}, {-8.0, -4.0, 18.0}};
    CCritScope lock(m_cs);
    if (level != m_nAgcLevel) {
        if (level >= 1 && level <= 3 && m_pAgcAns->InitAgc(kAgc[level - 1][0], kAgc[level - 1][1], kAgc[level - 1][2])) {
            m_pAgcAns->agcEnabled = 1;
            m_nAgcLevel = level;
        } else {
            m_pAgcAns->agcEnabled = 0;
            m_nAgcLevel = 0;
        }
    }
}

int CDevControlB::AudioCapCallBack(void* user, CAudioFrame** ppFrame) {
    if (!user || !ppFrame || !*ppFrame || (*ppFrame)->m_nLength == 0) return 0;
    auto* self = static_cast<CDevControlB*>(user);
    self->HandleCapAudioData(ppFrame);
    return *ppFrame ? int((*ppFrame)->m_nLength) : 0;
}

void CDevControlB::HandleCapAudioData(CAudioFrame** ppFrame) {
    if ((*ppFrame)->m_nLength != kAudioFrameBytes) {
        MediaTrace(1, "CAudioManagerBase::HandleCapAudioData dataLen  Size Error!\n");
        return;
    }
    CCritScope lock(m_cs);
    m_audioProc.CaptureStep(ppFrame);
}

int CDevControlB::AudioReadCallBack(void* user, CAudioFrame** ppFrame) {
    DWORD len = ppFrame && *ppFrame ? (*ppFrame)->m_nLength : 0;
    if (len == 0 || !user) {
        MediaTrace(1, "<CDevControlB::AudioReadCallBack>,Param error,dwDataLen = %d,lpObj = %d\n", int(len),
                   user ? 1 : 0);
        return 0;
    }
    return static_cast<CDevControlB*>(user)->ReadData(ppFrame);
}

int CDevControlB::ReadData(CAudioFrame** ppFrame) {
    if ((*ppFrame)->m_nLength != kAudioFrameBytes) {
        MediaTrace(1, "CAudioManagerBase::ReadData dataLen  Size Error!\n");
        return 0;
    }
    CCritScope lock(m_cs);
    m_audioProc.PlayStep(ppFrame);
    CAudioFrame* f = *ppFrame;
    if (f && f->m_pData) {
        if (m_pReceiver) m_pReceiver->ReadPlayData(f->m_pData, int(f->m_nLength));
        m_audioProc.PlayFilter(reinterpret_cast<short*>(f->m_pData), f->m_nLength);
    }
    return 0;
}

int CDevControlB::ProcessedFrameCallBack(void* user, short* pcm, UINT len) {
    if (len == 0 || !user) return 0;
    static_cast<CDevControlB*>(user)->OnProcessedFrame(pcm, len);
    return 0;
}

void CDevControlB::OnProcessedFrame(short* pcm, UINT len) {
    if (m_pAgcAns && (m_nAnsLevel != 0 || m_nAgcLevel != 0)) m_pAgcAns->Process(pcm, pcm, kAudioFrameSamples);
    if (m_pReceiver) m_pReceiver->OnCaptureFrame(pcm, len);
}

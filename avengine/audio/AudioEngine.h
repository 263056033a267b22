// CAudioEngine: the one audio object behind an audio stream. Owns the device
// control (capture, playback, pairing and echo path), the encoding
// processor and the receive mixer, and wires them together:
//
//   capture device -> CDevControlB -> OnCaptureFrame -> processor -> data callback
//   network -> InsertPacket -> mixer sources;  playback device -> ReadPlayData <- mixer
//
// OnCaptureFrame runs on the capture device's thread and ReadPlayData on the
// playback device's thread, both inside the device-control lock; parameter
// calls come from the control threads (the switches are plain words).
//
//   CAudioEngine* e = CreateAudioManager();
//   int codec = 7;  e->SetParam(AUDIO_PARAM_CODEC, &codec);
//   int on = 1;     e->SetParam(AUDIO_PARAM_SEND, &on);
//   e->StartCapture(0, user, OnPayload);       // OnPayload(user, AUDIO_FRAME*)
//   e->StartPlay(0);
//   ...
//   DestroyAudioManager(e);
#pragma once

#include <windows.h>

#include <atomic>

#include "AudioFrame.h"
#include "AudioParams.h"
#include "critsec.h"
#include "DevControl.h"
#include "LevelMeter.h"

class CAudioProcesser;
class CAudioMixer;
class CAudioCodec;
struct AUDIO_LOSS_STATS;

typedef int (*AudioPcmCallback)(void* user, BYTE* data, int len);
// Receives the mixed playback audio as PCM; the data is only read.
typedef int (*AudioPlayDataCallback)(void* user, const BYTE* data, int len);

class IAudioEngine {
public:
    virtual int StartCapture(int nDevice, void* user, AudioDataCallback cb) = 0;
    virtual void StopCapture() = 0;
    virtual int StartPlay(int nDevice) = 0;
    virtual void StopPlay() = 0;
    virtual int GetParam(int id, int* out) = 0;
    virtual int SetParam(int id, int* value) = 0;
    virtual BOOL AddSource(WORD id) = 0;
    virtual BOOL RemoveSource(WORD id) = 0;
    virtual BOOL HasSource(WORD id) = 0;
    virtual BOOL InsertPacket(AUDIO_FRAME* frame) = 0;
    virtual int GetSourceVolume(WORD id) = 0;
    virtual BOOL SetSourceVolume(WORD id, int volume) = 0;
    virtual int GetSourceLevel(WORD id) = 0;
    virtual BOOL GetSourceReport(WORD id, AUDIO_LOSS_STATS* report) = 0;
    virtual int OnLossReport(const AUDIO_LOSS_STATS* report) = 0;
    virtual void SetRecordCallback(void* user, BYTE codec, AudioPcmCallback cb) = 0;
    virtual void SetPlayDataCallback(void* user, AudioPlayDataCallback cb) = 0;
    virtual ~IAudioEngine() = default;
};

class CAudioEngine : public IAudioEngine, public IAudioFrameReceiver {
public:
    CAudioEngine();
    ~CAudioEngine() override;
    CAudioEngine(const CAudioEngine&) = delete;
    CAudioEngine& operator=(const CAudioEngine&) = delete;

    int StartCapture(int nDevice, void* user, AudioDataCallback cb) override;
    void StopCapture() override;
    int StartPlay(int nDevice) override;
    void StopPlay() override;
    int GetParam(int id, int* out) override;
    int SetParam(int id, int* value) override;
    BOOL AddSource(WORD id) override;
    BOOL RemoveSource(WORD id) override;
    BOOL HasSource(WORD id) override;
    BOOL InsertPacket(AUDIO_FRAME* frame) override;
    int GetSourceVolume(WORD id) override;
    BOOL SetSourceVolume(WORD id, int volume) override;
    int GetSourceLevel(WORD id) override;
    BOOL GetSourceReport(WORD id, AUDIO_LOSS_STATS* report) override;
    int OnLossReport(const AUDIO_LOSS_STATS* report) override;
    void SetRecordCallback(void* user, BYTE codec, AudioPcmCallback cb) override;
    void SetPlayDataCallback(void* user, AudioPlayDataCallback cb) override;

    void OnCaptureFrame(short* pcm, UINT len) override;
    int ReadPlayData(BYTE* buf, int len) override;

    CDevControlB& DevControl() { return *m_pDevControl; }

    static constexpr int kAreaSize = 1960;
    static constexpr int kPayloadOffset = 64;

private:
    CDevControlB* m_pDevControl = nullptr;
    CAudioProcesser* m_pProcessor = nullptr;
    CAudioMixer* m_pMixer = nullptr;
    AUDIO_FRAME m_CapFrame{};
    DWORD m_dwCapSequence = 0;
    AUDIO_FRAME m_OutFrame{};
    BYTE m_OutArea[kAreaSize] = {};
    CLevelMeter m_CapMeter;
    AudioDataCallback m_pDataCb = nullptr;
    void* m_pDataUser = nullptr;
    // Set under m_csRecord, read without it to test for a recorder at all.
    std::atomic<AudioPcmCallback> m_pRecordCb{nullptr};
    void* m_pRecordUser GUARDED_BY(m_csRecord) = nullptr;
    // Likewise: set and called under m_csRecord, so that once it is cleared
    // no call to the old receiver is in flight.
    std::atomic<AudioPlayDataCallback> m_pPlayDataCb{nullptr};
    void* m_pPlayDataUser GUARDED_BY(m_csRecord) = nullptr;
    BYTE m_bRecordCodec GUARDED_BY(m_csRecord) = 1;
    CAudioCodec* m_pRecordEncoder GUARDED_BY(m_csRecord) = nullptr;
    BYTE m_LocalBuf[kAreaSize] = {};
    BYTE m_MixCopy[kAreaSize] = {};
    BYTE m_RecordOut[kAreaSize] = {};
    // Set by the control thread, read by the device threads.
    std::atomic<int> m_nMute{0}, m_nMonitor{0}, m_nSend{0}, m_nRecordLocal{0};
    CCritSection m_csRecord;
};

CAudioEngine* CreateAudioManager();
void DestroyAudioManager(CAudioEngine* engine);
CAudioEngine* GetCurrentAudioManager();

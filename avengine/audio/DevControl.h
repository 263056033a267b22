// CDevControlB: the device side of the audio engine. Runs one capture and
// one playback device (16 kHz mono, 640-byte frames), passes every frame
// through the pairing and echo path (CAudioProc) and the noise/gain stage,
// hands processed capture frames to the receiver and fills playback frames
// from it. Lock order: device-control lock, then the pairing lock, then
// whatever the receiver takes.
#pragma once

#include <windows.h>
#include <mmsystem.h>

#include <memory>

#include "AudioFormat.h"
#include "AudioParams.h"
#include "AudioDevice.h"
#include "AudioProc.h"
#include "critsec.h"
#include "DSoundDevice.h"

class CAgcAns;

// Receiver of processed capture frames and playback requests (the engine).
struct IAudioFrameReceiver {
    virtual void OnCaptureFrame(short* pcm, UINT len) = 0;
    virtual int ReadPlayData(BYTE* buf, int len) = 0;

protected:
    ~IAudioFrameReceiver() = default;
};

struct AUDIO_FRAME;
typedef int (*AudioDataCallback)(void* user, AUDIO_FRAME* frame);

class CAudioManagerBase {
public:
    virtual ~CAudioManagerBase() = default;
    virtual int StartCapture(int nCapDevID, void* user, AudioDataCallback cb) = 0;
    virtual void StopCapture() = 0;
    virtual int StartPlay(int nDevice) = 0;
    virtual void StopPlay() = 0;
    virtual int GetParam(int id, int* out) = 0;
    virtual int SetParam(int id, int* value) = 0;
    virtual void HandleCapAudioData(CAudioFrame** ppFrame) = 0;
    virtual int ReadData(CAudioFrame** ppFrame) = 0;
};

class CDevControlB : public CAudioManagerBase {
public:
    explicit CDevControlB(IAudioFrameReceiver* receiver);
    ~CDevControlB() override;
    CDevControlB(const CDevControlB&) = delete;
    CDevControlB& operator=(const CDevControlB&) = delete;

    int StartCapture(int nCapDevID, void* user, AudioDataCallback cb) override;
    void StopCapture() override;
    int StartPlay(int nDevice) override;
    void StopPlay() override;
    int GetParam(int id, int* out) override;
    int SetParam(int id, int* value) override;
    void HandleCapAudioData(CAudioFrame** ppFrame) override;
    int ReadData(CAudioFrame** ppFrame) override;

    static int AudioCapCallBack(void* user, CAudioFrame** ppFrame);
    static int AudioReadCallBack(void* user, CAudioFrame** ppFrame);
    static int ProcessedFrameCallBack(void* user, short* pcm, UINT len);

    CAudioProc& AudioProc() { return m_audioProc; }

private:
    void OnProcessedFrame(short* pcm, UINT len);
    void SetAnsLevel(int level);
    void SetAgcLevel(int level);

    AudioDataCallback m_pDataCallback = nullptr;
    void* m_pDataUser = nullptr;
    CAudioProc m_audioProc;
    CAgcAns* m_pAgcAns = nullptr;
    IAudioFrameReceiver* m_pReceiver;
    CAudioPlayer* m_pAudioPlay = nullptr;
    CAudioCapture* m_pAudioRec = nullptr;
    CDSoundPlayer* m_pDSPlay = nullptr;   // version 6.0 only
    CDSoundCapture* m_pDSRec = nullptr;
    WAVEFORMATEX m_wfx{};
    int m_nBlockSize = kAudioFrameBytes;
    int m_nAgcLevel = 0, m_nAnsLevel = 0, m_nEchoCancel = 0, m_nAutoMicLevel = 0;
    int m_nSpeakerVolume = 0, m_nMicVolume = 0, m_nSpeakerMute = 0, m_nCaptureMute = 0, m_nParam10 = 0;
    CCritSection m_cs;
};

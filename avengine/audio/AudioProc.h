// CAudioProc: pairs every 20 ms capture frame (near end) with the frame the
// speaker has just played (far end) for the echo canceller, high-pass
// filters both directions, marks voice activity, dithers silent playback and
// runs the automatic microphone level on the capture device's mixer line.
//
// Contract: init(16000, 20) once; then, on the device threads and inside the
// device control's lock, CaptureStep() with every captured frame and
// PlayStep() + PlayFilter() with every playback frame. Each step takes the
// device's frame and hands the device a free one in exchange. Processed
// capture frames go to the receiver (user, pcm, bytes) under the pairing
// lock; they lag one pairing step behind the capture input, so that the
// far-end frame reaches the canceller before the microphone frame that
// holds its echo.
#pragma once

#include <windows.h>

#include <atomic>
#include <memory>
#include <vector>

#include "AudioDevice.h"
#include "critsec.h"
#include "Volume.h"

class CEchoCanceller;
class CVoiceDetector;

typedef int (*ProcessedFrameCallback)(void* user, short* pcm, UINT len);

// Mixer lines of the devices in use; volumes in percent of their range.
class CVolumePair {
public:
    CVolumePair() = default;
    BOOL OpenIn(int nDevice);
    BOOL OpenOut(int nDevice);
    int GetOutPercent();
    int GetInPercent();
    void SetOutPercent(int percent);
    void SetInPercent(int percent);
    CVolumeIn& In() { return m_In; }
    CVolumeOut& Out() { return m_Out; }

private:
    CVolumeIn m_In;
    CVolumeOut m_Out;
    int m_nInDevice = -1;
    int m_nOutDevice = -1;
    int m_nOutKind = 0;
    int m_nInMin = 0, m_nInMax = 0, m_nInCur = -1;
};

class CPairQueue {
public:
    explicit CPairQueue(int capacity, UINT frameBytes);
    ~CPairQueue();
    int Count() const { return int(m_Queue.size()); }
    CAudioFrame* At(int i) const { return m_Queue[size_t(i)]; }
    void Append(CAudioFrame* f) { m_Queue.push_back(f); }
    void Drop(int index);
    CAudioFrame* TakeFree();
    int Capacity() const { return m_nCapacity; }

private:
    int m_nCapacity;
    std::vector<CAudioFrame*> m_Queue;
    std::vector<CAudioFrame*> m_Free;
};

class CAudioProc {
public:
    CAudioProc();
    ~CAudioProc();
    CAudioProc(const CAudioProc&) = delete;
    CAudioProc& operator=(const CAudioProc&) = delete;

    int init(int rate, int ms);
    void Reset();
    void SetCallback(void* user, ProcessedFrameCallback cb);
    void SetEchoCancel(BOOL on) { m_bEchoCancel = on; }
    void SetAutoMicLevel(BOOL on) { m_bAutoMicLevel = on; }
    void SetCaptureMute(BOOL on) { m_bCaptureMute = on; }
    BOOL GetCaptureMute() const { return m_bCaptureMute; }
    void CaptureStep(CAudioFrame** ppFrame);
    void PlayStep(CAudioFrame** ppFrame);
    void PlayFilter(short* pcm, UINT len);
    CVolumePair& Volume() { return m_Volume; }

    // For tests: the echo canceller's delay decision requests.
    BOOL PassRequested() const { return m_bPassOne; }
    BOOL DropRequested() const { return m_bDropOne; }

private:
    void PairFrames() REQUIRES(m_csPair);
    void ProcessPair(CAudioFrame* far, CAudioFrame* near);
    void AutoMicLevel(CAudioFrame* far, CAudioFrame* near);
    struct HighPass {
        double w1 = 0, w2 = 0;
        void Run(short* x, int n);
    };

    std::unique_ptr<CEchoCanceller> m_pAec;
    // Set from the user-interface thread, read by the capture thread.
    std::atomic<BOOL> m_bEchoCancel{FALSE};
    std::atomic<BOOL> m_bCaptureMute{FALSE};
    BOOL m_bPassOne = FALSE;
    BOOL m_bDropOne = FALSE;
    void* m_pUser = nullptr;
    ProcessedFrameCallback m_pCallback = nullptr;
    BOOL m_bNotReady = TRUE;
    CCritSection m_csPair;
    std::unique_ptr<CPairQueue> m_pQueue;
    int m_nRate = 16000, m_nFrameMs = 20, m_nSamples = 320;
    std::unique_ptr<CVoiceDetector> m_pPlayVad, m_pCapVad;
    HighPass m_PlayHp, m_CapHp;
    double m_dPeak = -96.0, m_dFloor = 0.0;
    int m_nFloorHold = 5, m_nHoldLen = 5;
    std::atomic<BOOL> m_bAutoMicLevel{TRUE};
    CVolumePair m_Volume;
    int m_nMicVolume = 0;
    double m_dNearVoice = 0.5, m_dFarVoice = 0.1;
    int m_nLastSet = 0;
    int m_nAccum = 0;
    short m_Held[320] = {};
};

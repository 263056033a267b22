// Sound devices of the engine: the device lists, the device frame and the
// capture and playback classes over waveIn/waveOut.
//
// Frames are 16-bit mono PCM at the engine rate. A device fills its frame,
// calls the frame callback with a pointer to its frame slot, and goes on
// with whatever frame the slot then holds, so the receiver can keep the
// filled frame and hand the device an empty one.
//
//   CAudioCapture cap;
//   cap.SetCallback(user, OnFrame);             // OnFrame(user, CAudioFrame** slot)
//   cap.StartCapture(0, &fmt16k, 640);          // 20 ms frames
//   ...
//   cap.Stop();                                 // never from inside OnFrame
//
// The DirectSound classes of the same contract (DSoundDevice.h) serve where
// IsWindowsVista is TRUE: on Windows version 6.0, here wherever the sound
// stand-in reports DirectSound as its interface of lower latency (the
// default; PlatformTest_MediaPreferDirectSound chooses the wave classes).
#pragma once

#include <windows.h>
#include <mmsystem.h>

#include <atomic>
#include <memory>

#include "critsec.h"

class CResampler;

// Device lists; names are copied with their terminator, 0 when they do not
// fit or the device does not exist.
BOOL IsWindowsVista();
int GetAudioCapDevicesCount();
int GetAudioCapDeviceName(int nDevice, char* szName, int nLen);
int GetAudioPlayDevicesCount();
int GetAudioPlayDeviceName(int nDevice, char* szName, int nLen);

class CAudioFrame {
public:
    explicit CAudioFrame(UINT nSize = 0);
    virtual ~CAudioFrame();
    CAudioFrame(const CAudioFrame&) = delete;
    CAudioFrame& operator=(const CAudioFrame&) = delete;

    DWORD m_dwSequence = 0;
    DWORD m_dwTime = 0;
    int m_nVoice = -1;
    int m_nKind = -1;      // 1 captured, 0 played
    BYTE* m_pData = nullptr;
    UINT m_nLength = 0;
};

// Frame callback: (user, frame slot) -> length of the frame now in the slot.
typedef int (*AudioFrameCallback)(void* user, CAudioFrame** ppFrame);

class CAudioCapture {
public:
    CAudioCapture();
    virtual ~CAudioCapture();
    CAudioCapture(const CAudioCapture&) = delete;
    CAudioCapture& operator=(const CAudioCapture&) = delete;

    virtual void SetCallback(void* user, AudioFrameCallback cb);
    virtual int StartCapture(UINT uiID, const WAVEFORMATEX* lpWfx, int nBuffSize);
    virtual void Stop();

    static constexpr int kBuffers = 5;
    static constexpr int kBufferSize = 1920;  // 20 ms at 48 kHz

private:
    static void CALLBACK WaveInProc(HANDLE h, UINT msg, DWORD_PTR inst, DWORD_PTR p1, DWORD_PTR p2);
    void HandleWaveHdr(WAVEHDR* pHdr);
    void Requeue(WAVEHDR* pHdr);
    BOOL PrepareHeader();
    void UnPrepareHeader();

    HANDLE m_evWaitStop = nullptr;
    std::atomic<LONG> m_bStopping{0};
    std::atomic<LONG> m_nBlockCount{0};
    HWAVEIN m_hWaveIn = nullptr;
    WAVEHDR m_Hdr[kBuffers] = {};
    int m_nBuffers = 0;
    int m_nBufferSize = kBufferSize;
    DWORD m_dwSequence = 0;
    void* m_pUser = nullptr;
    AudioFrameCallback m_pCallback = nullptr;
    WAVEFORMATEX m_DevFormat{};
    WAVEFORMATEX m_EngineFormat{};
    std::unique_ptr<CResampler> m_pResampler;
    CAudioFrame* m_pFrame = nullptr;
    // Orders a block's re-queue against the stop flag: a block is re-queued
    // or counted, never lost to a stop.
    CStdMutex m_requeue;
};

class CAudioPlayer {
public:
    CAudioPlayer();
    virtual ~CAudioPlayer();
    CAudioPlayer(const CAudioPlayer&) = delete;
    CAudioPlayer& operator=(const CAudioPlayer&) = delete;

    virtual int Start(UINT uDeviceID, const WAVEFORMATEX* lpWfx, int nFrameSize);
    virtual void Stop();
    virtual void SetCallback(AudioFrameCallback cb, void* user);
    virtual const WAVEFORMATEX* GetFormat();

    static constexpr int kBlocks = 5;
    static constexpr int kBlockSize = 1920;

private:
    static void CALLBACK WaveOutProc(HANDLE h, UINT msg, DWORD_PTR inst, DWORD_PTR p1, DWORD_PTR p2);
    void ProcessWaveOut(WAVEHDR* pHdr);
    int CreateWaveBuffer();
    void FreeWaveBuffer();

    UINT m_uDeviceID = 0;
    HWAVEOUT m_hWave = nullptr;
    WAVEHDR m_Hdr[kBlocks] = {};
    WAVEFORMATEX m_DevFormat{};
    WAVEFORMATEX m_EngineFormat{};
    std::unique_ptr<CResampler> m_pDownSampler;
    std::unique_ptr<CResampler> m_pUpSampler;
    CAudioFrame* m_pFrame = nullptr;
    DWORD m_dwSequence = 0;
    void* m_pUser = nullptr;
    AudioFrameCallback m_pCallback = nullptr;
    HANDLE m_evWaitStop = nullptr;
    std::atomic<LONG> m_bStopping{0};
    std::atomic<LONG> m_nBlockCount{0};
    CStdMutex m_requeue;  // as the capture's
};

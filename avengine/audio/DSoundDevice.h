// The DirectSound capture and playback classes and device tables. The engine
// uses them where IsWindowsVista is TRUE (AudioDevice.h); their contract is
// that of the wave classes there.
//
// CDSoundCapture records into a looping buffer of 16 frames with a
// notification per frame and hands whole frames to the callback on its own
// thread. CDSoundPlayer plays a looping buffer of 4 blocks and refills each
// block two blocks ahead of the play cursor on its own thread; the frame it
// hands the callback holds the block's last played audio.
#pragma once

#include <windows.h>
#include <dsound.h>

#include <atomic>

#include "AudioDevice.h"
#include "AudioFormat.h"

// Process-wide DirectSound device tables (at most 20 devices each, the
// primary device skipped), rebuilt by the count queries.
constexpr int kMaxDSoundDevices = 20;
int GetDSoundCapDevicesCount();
int GetDSoundCapDeviceName(int nDevice, char* szName, int nLen);
int GetDSoundPlayDevicesCount();
int GetDSoundPlayDeviceName(int nDevice, char* szName, int nLen);

class CDSoundCapture {
public:
    CDSoundCapture();
    virtual ~CDSoundCapture();
    CDSoundCapture(const CDSoundCapture&) = delete;
    CDSoundCapture& operator=(const CDSoundCapture&) = delete;

    virtual void SetCallback(void* user, AudioFrameCallback cb);
    virtual int StartCapture(int nDevice, const WAVEFORMATEX* lpWfx, int nFrameSize);
    virtual void StopCapture();

private:
    static DWORD WINAPI ThreadThunk(LPVOID p);
    void ThreadProc();
    BOOL RecordCapturedData();
    void Release();

    int m_nSampleRate = kAudioSampleRate;
    DWORD m_dwFrameSize = 0;
    DWORD m_dwBufferSize = 0;
    DWORD m_dwReadOffset = 0;
    std::atomic<BOOL> m_bRunning{FALSE};  // read by the device thread
    BOOL m_bInitialised = FALSE;
    IDirectSoundCapture* m_pCapture = nullptr;
    IDirectSoundCaptureBuffer* m_pBuffer = nullptr;
    IDirectSoundNotify* m_pNotify = nullptr;
    HANDLE m_hEvent = nullptr;
    HANDLE m_hThread = nullptr;
    WAVEFORMATEX m_Format{};
    DWORD m_dwSequence = 0;
    void* m_pUser = nullptr;
    AudioFrameCallback m_pCallback = nullptr;
    CAudioFrame* m_pFrame = nullptr;
};

class CDSoundPlayer {
public:
    CDSoundPlayer();
    virtual ~CDSoundPlayer();
    CDSoundPlayer(const CDSoundPlayer&) = delete;
    CDSoundPlayer& operator=(const CDSoundPlayer&) = delete;

    virtual int Start(int nDevice, const WAVEFORMATEX* lpWfx, int nFrameSize);
    virtual void Stop();
    virtual void SetCallback(AudioFrameCallback cb, void* user);
    virtual const WAVEFORMATEX* GetFormat();

    const char* GetLastErrorText() const { return m_szLastError; }
    static constexpr int kStagingSize = 192000;

private:
    static DWORD WINAPI ThreadThunk(LPVOID p);
    void ThreadProc();
    int Fail(const char* text);
    void Release();

    DWORD m_dwBlockSize = 0;
    WAVEFORMATEX m_Format{};
    IDirectSound* m_pDS = nullptr;
    IDirectSoundBuffer* m_pPrimary = nullptr;
    IDirectSoundBuffer* m_pSecondary = nullptr;
    IDirectSoundNotify* m_pNotify = nullptr;
    HANDLE m_hEvents[4] = {};
    HANDLE m_hThread = nullptr;
    std::atomic<BOOL> m_bRunning{FALSE};  // read by the device thread
    BYTE* m_pStaging = nullptr;
    const char* m_szLastError = "";
    DWORD m_dwSequence = 0;
    void* m_pUser = nullptr;
    AudioFrameCallback m_pCallback = nullptr;
    CAudioFrame* m_pFrame = nullptr;
};

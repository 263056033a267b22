// CVolumeIn and CVolumeOut: the mixer volume of an audio device.
//
// CVolumeIn reads and sets the recording volume of the source line that the
// recording multiplexer of a waveIn device's mixer selects; CVolumeOut the
// volume and mute of one line of a waveOut device's mixer. Volumes are in
// the control's own units. Used from the device control's thread.
//
// With a change callback set, Open creates a hidden message window that
// receives the mixer's change messages; the callbacks then run on the
// thread that opened the object, while it pumps messages.
#pragma once

#include <windows.h>
#include <mmsystem.h>

#include <vector>

typedef void (*VolumeChangeCallback)(int value, void* user);

class CVolumeIn {
public:
    CVolumeIn();
    virtual ~CVolumeIn();
    CVolumeIn(const CVolumeIn&) = delete;
    CVolumeIn& operator=(const CVolumeIn&) = delete;

    virtual int GetEnabled();
    virtual int GetSteps();
    virtual int GetMinimum();
    virtual int GetMaximum();
    virtual int GetCurrentVolume();
    virtual void SetCurrentVolume(int value);
    virtual void SetVolumeCallback(VolumeChangeCallback cb, void* user);
    virtual int Open(UINT uDeviceID);
    virtual void Close();
    virtual void SetSourceCallback(VolumeChangeCallback cb, void* user);
    virtual void OnControlChange(DWORD dwControlID);

    int GetSelectedSource() const { return m_nSelected; }

    struct Source {
        DWORD dwLineID = 0;
        DWORD dwControlID = 0;
        DWORD dwComponentType = 0;
        BOOL bHasVolume = FALSE;
        BOOL bEnabled = FALSE;
        DWORD dwMinimum = 0;
        DWORD dwMaximum = 0;
        DWORD dwSteps = 0;
        char szName[64] = {};
    };

    HWND GetMessageWindow() const { return m_hWnd; }

private:
    static LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    int FindSelectedSource();
    const Source* Selected() const;

    HMIXER m_hMixer = nullptr;
    HWND m_hWnd = nullptr;
    UINT m_uDeviceID = 0;
    long m_lMuxControlID = -1;
    DWORD m_dwChannels = 0;
    DWORD m_dwMuxItems = 0;
    int m_nSelected = -1;
    std::vector<Source> m_Sources;
    BOOL m_bOpen = FALSE;
    VolumeChangeCallback m_pVolumeCb = nullptr;
    void* m_pVolumeUser = nullptr;
    VolumeChangeCallback m_pSourceCb = nullptr;
    void* m_pSourceUser = nullptr;
};

class CVolumeOut {
public:
    CVolumeOut();
    virtual ~CVolumeOut();
    CVolumeOut(const CVolumeOut&) = delete;
    CVolumeOut& operator=(const CVolumeOut&) = delete;

    virtual int GetEnabled();
    virtual int GetSteps();
    virtual int GetMinimum();
    virtual int GetMaximum();
    virtual int GetCurrentVolume();
    virtual void SetCurrentVolume(int value);
    virtual void SetVolumeCallback(VolumeChangeCallback cb, void* user);
    virtual int Open(UINT uDeviceID, DWORD dwComponentType);
    virtual void Close();
    virtual void SetMuteCallback(VolumeChangeCallback cb, void* user);
    virtual int SetMute(BOOL bMute);
    virtual BOOL GetMute();
    virtual int Init(DWORD dwComponentType);
    virtual void OnControlChange(DWORD dwControlID);

    HWND GetMessageWindow() const { return m_hWnd; }

private:
    static LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

    HMIXER m_hMixer = nullptr;
    HWND m_hWnd = nullptr;
    UINT m_uDeviceID = 0;
    DWORD m_dwComponentType = 0;
    BOOL m_bOpen = FALSE;
    BOOL m_bEnabled = FALSE;
    DWORD m_dwLineID = 0;
    DWORD m_dwChannels = 0;
    DWORD m_dwVolumeControlID = 0;
    DWORD m_dwMinimum = 0;
    DWORD m_dwMaximum = 0;
    DWORD m_dwSteps = 0;
    long m_lMuteControlID = -1;
    VolumeChangeCallback m_pVolumeCb = nullptr;
    void* m_pVolumeUser = nullptr;
    VolumeChangeCallback m_pMuteCb = nullptr;
    void* m_pMuteUser = nullptr;
};

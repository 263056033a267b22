// DirectSound capture and playback buffers of the platform layer, as far as
// the sound devices of the media engine use them: device enumeration,
// looping capture and secondary buffers with positions, notification events
// and two-region locks. Backed by the virtual devices (platform_test.h) on
// the platform clock, and by the real ones through SDL2's audio (the
// desktop's sound server or ALSA): DirectSoundPreferred is TRUE, so the
// engine uses these buffers on real devices too, not waveIn/waveOut. A real
// playback buffer's play cursor moves by the clock from Play, as a sound
// card's does, whatever period the device takes its sound in and however
// late; the write cursor stands 10 ms ahead of it. The primary buffer only takes a format.
// Not implemented: 3D, effects, volume and pan, duplex.
#pragma once

#include "windef.h"
#include "winerror.h"
#include "unknwn.h"
#include "mmreg.h"

#define DS_OK S_OK
#define DSERR_GENERIC E_FAIL
#define DSERR_INVALIDPARAM E_INVALIDARG
#define DSERR_NODRIVER ((HRESULT)0x88780078L)
#define DSERR_INVALIDCALL ((HRESULT)0x88780032L)

#define DSSCL_NORMAL 1
#define DSSCL_PRIORITY 2
#define DSBCAPS_PRIMARYBUFFER 0x00000001
#define DSBCAPS_CTRLPOSITIONNOTIFY 0x00000100
#define DSBCAPS_GLOBALFOCUS 0x00008000
#define DSBCAPS_GETCURRENTPOSITION2 0x00010000
#define DSBPLAY_LOOPING 0x00000001
#define DSCBSTART_LOOPING 0x00000001
#define DSBLOCK_ENTIREBUFFER 0x00000002
#define DSCBLOCK_ENTIREBUFFER 0x00000001
#define DSBPN_OFFSETSTOP 0xFFFFFFFF

typedef struct _DSBUFFERDESC {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwBufferBytes;
  DWORD dwReserved;
  LPWAVEFORMATEX lpwfxFormat;
  GUID guid3DAlgorithm;
} DSBUFFERDESC, *LPDSBUFFERDESC;
typedef const DSBUFFERDESC* LPCDSBUFFERDESC;

typedef struct _DSCBUFFERDESC {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwBufferBytes;
  DWORD dwReserved;
  LPWAVEFORMATEX lpwfxFormat;
  DWORD dwFXCount;
  void* lpDSCFXDesc;
} DSCBUFFERDESC, *LPDSCBUFFERDESC;
typedef const DSCBUFFERDESC* LPCDSCBUFFERDESC;

typedef struct _DSBPOSITIONNOTIFY {
  DWORD dwOffset;
  HANDLE hEventNotify;
} DSBPOSITIONNOTIFY, *LPDSBPOSITIONNOTIFY;
typedef const DSBPOSITIONNOTIFY* LPCDSBPOSITIONNOTIFY;

struct IDirectSoundNotify : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SetNotificationPositions(DWORD count, LPCDSBPOSITIONNOTIFY positions) = 0;
};
typedef IDirectSoundNotify* LPDIRECTSOUNDNOTIFY;

struct IDirectSoundCaptureBuffer : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetCurrentPosition(DWORD* capture, DWORD* read) = 0;
  virtual HRESULT STDMETHODCALLTYPE Lock(DWORD offset, DWORD bytes, void** p1, DWORD* n1, void** p2, DWORD* n2,
                                         DWORD flags) = 0;
  virtual HRESULT STDMETHODCALLTYPE Unlock(void* p1, DWORD n1, void* p2, DWORD n2) = 0;
  virtual HRESULT STDMETHODCALLTYPE Start(DWORD flags) = 0;
  virtual HRESULT STDMETHODCALLTYPE Stop() = 0;
};
typedef IDirectSoundCaptureBuffer* LPDIRECTSOUNDCAPTUREBUFFER;

struct IDirectSoundCapture : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE CreateCaptureBuffer(LPCDSCBUFFERDESC desc, IDirectSoundCaptureBuffer** out,
                                                        IUnknown* outer) = 0;
};
typedef IDirectSoundCapture* LPDIRECTSOUNDCAPTURE;

struct IDirectSoundBuffer : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetCurrentPosition(DWORD* play, DWORD* write) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetFormat(const WAVEFORMATEX* fmt) = 0;
  virtual HRESULT STDMETHODCALLTYPE Lock(DWORD offset, DWORD bytes, void** p1, DWORD* n1, void** p2, DWORD* n2,
                                         DWORD flags) = 0;
  virtual HRESULT STDMETHODCALLTYPE Unlock(void* p1, DWORD n1, void* p2, DWORD n2) = 0;
  virtual HRESULT STDMETHODCALLTYPE Play(DWORD reserved, DWORD priority, DWORD flags) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetCurrentPosition(DWORD pos) = 0;
  virtual HRESULT STDMETHODCALLTYPE Stop() = 0;
};
typedef IDirectSoundBuffer* LPDIRECTSOUNDBUFFER;

struct IDirectSound : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE CreateSoundBuffer(LPCDSBUFFERDESC desc, IDirectSoundBuffer** out,
                                                      IUnknown* outer) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetCooperativeLevel(HWND hwnd, DWORD level) = 0;
};
typedef IDirectSound* LPDIRECTSOUND;

// {B0210783-89CD-11D0-AF08-00A0C925CD16}
inline constexpr IID IID_IDirectSoundNotify = {0xB0210783, 0x89CD, 0x11D0, {0xAF, 0x08, 0x00, 0xA0, 0xC9, 0x25, 0xCD, 0x16}};

// (device GUID or NULL for the primary device, description, module, context);
// return FALSE to stop.
typedef BOOL(CALLBACK* LPDSENUMCALLBACKA)(GUID* guid, LPCSTR description, LPCSTR module, LPVOID context);

HRESULT WINAPI DirectSoundEnumerateA(LPDSENUMCALLBACKA cb, LPVOID context);
HRESULT WINAPI DirectSoundCaptureEnumerateA(LPDSENUMCALLBACKA cb, LPVOID context);
HRESULT WINAPI DirectSoundCreate(const GUID* device, IDirectSound** out, IUnknown* outer);
HRESULT WINAPI DirectSoundCaptureCreate(const GUID* device, IDirectSoundCapture** out, IUnknown* outer);
// Not a Windows function: TRUE where DirectSound is this platform's sound
// interface of lower latency, so that a caller choosing between it and
// waveIn/waveOut (on Windows by the system version) takes it.
BOOL WINAPI DirectSoundPreferred();
#define DirectSoundEnumerate DirectSoundEnumerateA
#define DirectSoundCaptureEnumerate DirectSoundCaptureEnumerateA

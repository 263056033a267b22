// The filter graph's run control, the video renderer's window, and what a
// graph playing a file offers: position and seeking, sound volume and
// balance, the picture's size, and its events (EC_COMPLETE at the end of
// the file, announced by a posted message).
#pragma once

#include "strmif.h"

typedef LONG OAFilterState;
typedef LONG_PTR OAHWND;
typedef double REFTIME;  // seconds
typedef LONG_PTR OAEVENT;
#define OATRUE (-1)
#define OAFALSE (0)

struct IMediaControl : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Run() = 0;
  virtual HRESULT STDMETHODCALLTYPE Pause() = 0;
  // Returns once every streaming thread of the graph has left its callback.
  virtual HRESULT STDMETHODCALLTYPE Stop() = 0;
  virtual HRESULT STDMETHODCALLTYPE GetState(LONG msTimeout, OAFilterState* pfs) = 0;
};

// VFW_E_NO_INTERFACE-like failure (E_NOINTERFACE) when the graph holds no
// video renderer.
struct IVideoWindow : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE put_Visible(LONG Visible) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Visible(LONG* pVisible) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Owner(OAHWND Owner) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Owner(OAHWND* Owner) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_WindowStyle(LONG WindowStyle) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_MessageDrain(OAHWND Drain) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetWindowForeground(LONG Focus) = 0;
  // The picture's place in the owner's client area.
  virtual HRESULT STDMETHODCALLTYPE SetWindowPosition(LONG Left, LONG Top, LONG Width, LONG Height) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetWindowPosition(LONG* pLeft, LONG* pTop, LONG* pWidth, LONG* pHeight) = 0;
};

#define EC_COMPLETE 0x01
#define EC_USERABORT 0x02
#define EC_ERRORABORT 0x03

struct IMediaEvent : public IUnknown {
  // E_ABORT when no event came within msTimeout.
  virtual HRESULT STDMETHODCALLTYPE GetEvent(LONG* lEventCode, LONG_PTR* lParam1, LONG_PTR* lParam2, LONG msTimeout) = 0;
  virtual HRESULT STDMETHODCALLTYPE FreeEventParams(LONG lEvCode, LONG_PTR lParam1, LONG_PTR lParam2) = 0;
};
// Posts lMsg (wParam 0, lParam lInstanceData) to hwnd for each event queued.
struct IMediaEventEx : public IMediaEvent {
  virtual HRESULT STDMETHODCALLTYPE SetNotifyWindow(OAHWND hwnd, LONG lMsg, LONG_PTR lInstanceData) = 0;
};

struct IMediaPosition : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_Duration(REFTIME* plength) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_CurrentPosition(REFTIME llTime) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CurrentPosition(REFTIME* pllTime) = 0;
};

#define AM_SEEKING_NoPositioning 0
#define AM_SEEKING_AbsolutePositioning 1
struct IMediaSeeking : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetDuration(LONGLONG* pDuration) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetCurrentPosition(LONGLONG* pCurrent) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop,
                                                 DWORD dwStopFlags) = 0;
};

// Volume in hundredths of a decibel, -10,000 (silence) to 0; balance
// -10,000 (left only) to 10,000 (right only). E_NOTIMPL without sound.
struct IBasicAudio : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE put_Volume(LONG lVolume) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Volume(LONG* plVolume) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Balance(LONG lBalance) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Balance(LONG* plBalance) = 0;
};

struct IBasicVideo : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_AvgTimePerFrame(REFTIME* pAvgTimePerFrame) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_SourceWidth(LONG* pSourceWidth) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_SourceHeight(LONG* pSourceHeight) = 0;
};
struct IBasicVideo2 : public IBasicVideo {
  virtual HRESULT STDMETHODCALLTYPE GetPreferredAspectRatio(LONG* plAspectX, LONG* plAspectY) = 0;
};

// The media detector: created, asked nothing here.
struct IMediaDet : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_OutputStreams(LONG* pVal) = 0;
};

VEL_GUID(IID_IMediaControl, 0x56A868B1, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
VEL_GUID(IID_IVideoWindow, 0x56A868B4, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
VEL_GUID(IID_IMediaEvent, 0x56A868B6, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
VEL_GUID(IID_IMediaEventEx, 0x56A868C0, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
VEL_GUID(IID_IMediaPosition, 0x56A868B2, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
VEL_GUID(IID_IBasicAudio, 0x56A868B3, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
VEL_GUID(IID_IBasicVideo, 0x56A868B5, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
VEL_GUID(IID_IBasicVideo2, 0x329BB360, 0xF6EA, 0x11D1, 0x90, 0x38, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x98);
VEL_GUID(IID_IMediaSeeking, 0x36B73880, 0xC2C8, 0x11CF, 0x8B, 0x46, 0x00, 0x80, 0x5F, 0x6C, 0xEF, 0x60);
VEL_GUID(IID_IMediaDet, 0x65BD0710, 0x24D2, 0x4FF7, 0x93, 0x24, 0xED, 0x2E, 0x5D, 0x3A, 0xBA, 0xFA);
VEL_GUID(CLSID_MediaDet, 0x65BD0711, 0x24D2, 0x4FF7, 0x93, 0x24, 0xED, 0x2E, 0x5D, 0x3A, 0xBA, 0xFA);

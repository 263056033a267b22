// The filter graph's run control and the video renderer's window.
#pragma once

#include "strmif.h"

typedef LONG OAFilterState;
typedef LONG_PTR OAHWND;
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
};

VEL_GUID(IID_IMediaControl, 0x56A868B1, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
VEL_GUID(IID_IVideoWindow, 0x56A868B4, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);

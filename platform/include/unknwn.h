// IUnknown, the root of the COM interfaces the platform layer hands out
// (pictures today). Minimal and self-contained: the COM part of the layer
// builds on this declaration rather than declaring its own.
#pragma once

#include "windef.h"
#include "winerror.h"

#ifndef VELMORA_IUNKNOWN_DECLARED
#define VELMORA_IUNKNOWN_DECLARED
struct IUnknown {
  virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) = 0;
  virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
  virtual ULONG STDMETHODCALLTYPE Release() = 0;
  virtual ~IUnknown() = default;
};
typedef IUnknown* LPUNKNOWN;

// {00000000-0000-0000-C000-000000000046}
inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
#endif

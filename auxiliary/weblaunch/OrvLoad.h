// weblaunch's control: starts one of the system's programs named by an
// application id, a value under HKEY_LOCAL_MACHINE\Software\Velmora (in the
// user's own registry), with a parameter string as its arguments.
//
//   IOrvLoadA* p;
//   CoCreateInstance(CLSID_OrvLoadA, NULL, CLSCTX_INPROC_SERVER, IID_IOrvLoadA, (void**)&p);
//   p->XERun(appId, param);   // S_OK once started, S_FALSE otherwise
#pragma once

#include "oleauto.h"

// {282DCA3B-E067-47AE-BDD1-807B1761E5B4}
inline constexpr CLSID CLSID_OrvLoadA = {0x282DCA3B, 0xE067, 0x47AE, {0xBD, 0xD1, 0x80, 0x7B, 0x17, 0x61, 0xE5, 0xB4}};
// {795DB9B5-86D2-4387-96E3-9291D6A19487}
inline constexpr GUID LIBID_OrvLoadLib = {0x795DB9B5, 0x86D2, 0x4387, {0x96, 0xE3, 0x92, 0x91, 0xD6, 0xA1, 0x94, 0x87}};
// {0C5D2A4E-7B1F-4E83-9A2C-5D1E8F3B7A61}
inline constexpr IID IID_IOrvLoadA = {0x0C5D2A4E, 0x7B1F, 0x4E83, {0x9A, 0x2C, 0x5D, 0x1E, 0x8F, 0x3B, 0x7A, 0x61}};

#define DISPID_XERUN 1

// Dual: XERun is called directly or through IDispatch::Invoke (DISPID 1).
struct IOrvLoadA : public IDispatch {
  virtual HRESULT STDMETHODCALLTYPE XERun(BSTR szAppID, BSTR szParam) = 0;
};

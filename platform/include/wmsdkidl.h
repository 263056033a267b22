// Sample buffers of the Windows Media format layer: INSSBuffer and the
// property-carrying INSSBuffer3.
#pragma once

#include "objbase.h"

#define NS_E_UNSUPPORTED_PROPERTY _HRESULT_TYPEDEF_(0xC00D1B7EL)

struct INSSBuffer : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetLength(DWORD* pdwLength) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetLength(DWORD dwLength) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetMaxLength(DWORD* pdwLength) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetBuffer(BYTE** ppdwBuffer) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetBufferAndLength(BYTE** ppdwBuffer, DWORD* pdwLength) = 0;
};

struct INSSBuffer2 : public INSSBuffer {
  virtual HRESULT STDMETHODCALLTYPE GetSampleProperties(DWORD cbProperties, BYTE* pbProperties) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetSampleProperties(DWORD cbProperties, BYTE* pbProperties) = 0;
};

struct INSSBuffer3 : public INSSBuffer2 {
  virtual HRESULT STDMETHODCALLTYPE SetProperty(GUID guidBufferProperty, void* pvBufferProperty,
                                                DWORD dwBufferPropertySize) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetProperty(GUID guidBufferProperty, void* pvBufferProperty,
                                                DWORD* pdwBufferPropertySize) = 0;
};

// {E1CD3524-03D7-11D2-9EED-006097D2D7CF}
inline constexpr IID IID_INSSBuffer = {0xE1CD3524, 0x03D7, 0x11D2, {0x9E, 0xED, 0x00, 0x60, 0x97, 0xD2, 0xD7, 0xCF}};
// {4F528693-1035-43FE-B428-757561AD3A68}
inline constexpr IID IID_INSSBuffer2 = {0x4F528693, 0x1035, 0x43FE, {0xB4, 0x28, 0x75, 0x75, 0x61, 0xAD, 0x3A, 0x68}};
// {C87CEAAF-75BE-4BC4-84EB-AC2798507672}
inline constexpr IID IID_INSSBuffer3 = {0xC87CEAAF, 0x75BE, 0x4BC4, {0x84, 0xEB, 0xAC, 0x27, 0x98, 0x50, 0x76, 0x72}};
// {F72A3C6F-6EB4-4EBC-B192-09AD9759E828}: a 4-byte clean-point flag.
inline constexpr GUID WM_SampleExtensionGUID_OutputCleanPoint = {
    0xF72A3C6F, 0x6EB4, 0x4EBC, {0xB1, 0x92, 0x09, 0xAD, 0x97, 0x59, 0xE8, 0x28}};

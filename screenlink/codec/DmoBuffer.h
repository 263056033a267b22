// CDmoBuffer: a media buffer over caller memory, so that the media objects
// read the callers' data and write into their memory directly. It never owns
// the memory; the wrappers point it at a buffer before each call. As an
// INSSBuffer3 it carries one 4-byte property, the output clean point.
#pragma once

#include "mediaobj.h"
#include "wmsdkidl.h"

#define NS_E_INVALID_PROPERTY_ID _HRESULT_TYPEDEF_(0xC00D0BCDL)

class CDmoBuffer : public IMediaBuffer, public INSSBuffer3 {
 public:
  static CDmoBuffer* Create();

  void Point(BYTE* pData, DWORD dwMax, DWORD dwLength) {
    m_pData = pData;
    m_dwMax = dwMax;
    m_dwLength = dwLength;
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  // IMediaBuffer (SetLength and GetMaxLength serve INSSBuffer too)
  HRESULT STDMETHODCALLTYPE SetLength(DWORD n) override;
  HRESULT STDMETHODCALLTYPE GetMaxLength(DWORD* p) override;
  HRESULT STDMETHODCALLTYPE GetBufferAndLength(BYTE** pp, DWORD* p) override;
  // INSSBuffer3
  HRESULT STDMETHODCALLTYPE GetLength(DWORD* p) override;
  HRESULT STDMETHODCALLTYPE GetBuffer(BYTE** pp) override;
  HRESULT STDMETHODCALLTYPE GetSampleProperties(DWORD, BYTE*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetSampleProperties(DWORD, BYTE*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetProperty(GUID id, void* pv, DWORD cb) override;
  HRESULT STDMETHODCALLTYPE GetProperty(GUID id, void* pv, DWORD* pcb) override;

 private:
  CDmoBuffer() = default;
  virtual ~CDmoBuffer() = default;
  volatile LONG m_lRef = 1;
  BYTE* m_pData = nullptr;
  DWORD m_dwMax = 0;
  DWORD m_dwLength = 0;
  DWORD m_dwCleanPoint = 0;
};

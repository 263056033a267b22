#include "DmoBuffer.h"

#include <cstring>
#include <new>

CDmoBuffer* CDmoBuffer::Create() { return new (std::nothrow) CDmoBuffer; }

HRESULT CDmoBuffer::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IMediaBuffer)
    *ppv = static_cast<IMediaBuffer*>(this);
  else if (riid == IID_INSSBuffer3)
    *ppv = static_cast<INSSBuffer3*>(this);
  else {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

ULONG CDmoBuffer::AddRef() { return ULONG(InterlockedIncrement(&m_lRef)); }

ULONG CDmoBuffer::Release() {
  LONG n = InterlockedDecrement(&m_lRef);
  if (n == 0) delete this;
  return ULONG(n < 0 ? 0 : n);
}

HRESULT CDmoBuffer::SetLength(DWORD n) {
  if (n > m_dwMax) return E_INVALIDARG;
  m_dwLength = n;
  return S_OK;
}

HRESULT CDmoBuffer::GetMaxLength(DWORD* p) {
  if (!p) return E_POINTER;
  *p = m_dwMax;
  return S_OK;
}

HRESULT CDmoBuffer::GetBufferAndLength(BYTE** pp, DWORD* p) {
  if (!pp && !p) return E_POINTER;
  if (pp) *pp = m_pData;
  if (p) *p = m_dwLength;
  return S_OK;
}

HRESULT CDmoBuffer::GetLength(DWORD* p) {
  if (!p) return E_POINTER;
  *p = m_dwLength;
  return S_OK;
}

HRESULT CDmoBuffer::GetBuffer(BYTE** pp) {
  if (!pp) return E_POINTER;
  *pp = m_pData;
  return S_OK;
}

HRESULT CDmoBuffer::SetProperty(GUID id, void* pv, DWORD cb) {
  if (id != WM_SampleExtensionGUID_OutputCleanPoint || cb != sizeof(DWORD) || !pv) return NS_E_INVALID_PROPERTY_ID;
  std::memcpy(&m_dwCleanPoint, pv, sizeof m_dwCleanPoint);
  return S_OK;
}

HRESULT CDmoBuffer::GetProperty(GUID id, void* pv, DWORD* pcb) {
  if (id != WM_SampleExtensionGUID_OutputCleanPoint || !pcb || *pcb < sizeof(DWORD) || !pv)
    return NS_E_INVALID_PROPERTY_ID;
  std::memcpy(pv, &m_dwCleanPoint, sizeof m_dwCleanPoint);
  *pcb = sizeof(DWORD);
  return S_OK;
}

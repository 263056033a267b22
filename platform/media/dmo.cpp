// Media types of the media objects, and the registration of the platform's
// media-object classes (done when a program holding this file starts, and
// again harmlessly on first use of the media-type helpers).
#include <cstring>
#include <mutex>

#include "dmo.h"
#include "mlang.h"
#include "wmcodecdsp.h"

HRESULT wmv_decoder_create(REFIID riid, void** ppv);
HRESULT wmv_encoder_create(REFIID riid, void** ppv);
HRESULT wma_encoder_create(REFIID riid, void** ppv);
HRESULT wma_decoder_create(REFIID riid, void** ppv);
HRESULT wmavoice_decoder_create(REFIID riid, void** ppv);
HRESULT multilanguage_create(REFIID riid, void** ppv);

void VelmediaRegisterMediaObjects() {
  static std::once_flag once;
  std::call_once(once, [] {
    VelcomRegisterClass(CLSID_CWMVDecMediaObject, wmv_decoder_create);
    VelcomRegisterClass(CLSID_VelWMVEncMediaObject, wmv_encoder_create);
    VelcomRegisterClass(CLSID_CWMAEncMediaObject, wma_encoder_create);
    VelcomRegisterClass(CLSID_CWMADecMediaObject, wma_decoder_create);
    VelcomRegisterClass(CLSID_CWMSPDecMediaObject, wmavoice_decoder_create);
    VelcomRegisterClass(CLSID_CMultiLanguage, multilanguage_create);
  });
}

namespace {
const bool registeredAtStart = (VelmediaRegisterMediaObjects(), true);
}

HRESULT WINAPI MoInitMediaType(DMO_MEDIA_TYPE* pmt, DWORD cbFormat) {
  VelmediaRegisterMediaObjects();
  if (!pmt) return E_POINTER;
  std::memset(pmt, 0, sizeof *pmt);
  if (cbFormat) {
    pmt->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(cbFormat));
    if (!pmt->pbFormat) return E_OUTOFMEMORY;
    std::memset(pmt->pbFormat, 0, cbFormat);
  }
  pmt->cbFormat = cbFormat;
  return S_OK;
}

HRESULT WINAPI MoFreeMediaType(DMO_MEDIA_TYPE* pmt) {
  if (!pmt) return E_POINTER;
  CoTaskMemFree(pmt->pbFormat);
  pmt->pbFormat = nullptr;
  pmt->cbFormat = 0;
  if (pmt->pUnk) pmt->pUnk->Release();
  pmt->pUnk = nullptr;
  return S_OK;
}

HRESULT WINAPI MoCopyMediaType(DMO_MEDIA_TYPE* pmtDest, const DMO_MEDIA_TYPE* pmtSrc) {
  if (!pmtDest || !pmtSrc) return E_POINTER;
  *pmtDest = *pmtSrc;
  pmtDest->pbFormat = nullptr;
  pmtDest->cbFormat = 0;
  if (pmtSrc->cbFormat) {
    if (!pmtSrc->pbFormat) return E_POINTER;
    pmtDest->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(pmtSrc->cbFormat));
    if (!pmtDest->pbFormat) return E_OUTOFMEMORY;
    std::memcpy(pmtDest->pbFormat, pmtSrc->pbFormat, pmtSrc->cbFormat);
    pmtDest->cbFormat = pmtSrc->cbFormat;
  }
  if (pmtDest->pUnk) pmtDest->pUnk->AddRef();
  return S_OK;
}

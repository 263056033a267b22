// The Windows Media video codec objects. The decoder object
// (CLSID_CWMVDecMediaObject) is registered by the platform layer: WMV3
// ("WMV9") through libavcodec, pictures converted by libswscale. No encoder
// object exists on this platform: CLSID_CWMVEncMediaObject2 is not
// registered and creating it gives REGDB_E_CLASSNOTREG.
#pragma once

#include "mediaobj.h"

struct IWMCodecPrivateData : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SetPartialOutputType(DMO_MEDIA_TYPE* pmt) = 0;
  // pbData NULL: *pcbData gets the size.
  virtual HRESULT STDMETHODCALLTYPE GetPrivateData(BYTE* pbData, ULONG* pcbData) = 0;
};

// {73F0BE8E-57F7-4F01-AA66-9F57340CFE0E}
inline constexpr IID IID_IWMCodecPrivateData = {
    0x73F0BE8E, 0x57F7, 0x4F01, {0xAA, 0x66, 0x9F, 0x57, 0x34, 0x0C, 0xFE, 0x0E}};
// {82D353DF-90BD-4382-8BC2-3F6192B76E34}
inline constexpr CLSID CLSID_CWMVDecMediaObject = {
    0x82D353DF, 0x90BD, 0x4382, {0x8B, 0xC2, 0x3F, 0x61, 0x92, 0xB7, 0x6E, 0x34}};
// {96B57CDD-8966-410C-BB1F-C97EEA765C04}
inline constexpr CLSID CLSID_CWMVEncMediaObject2 = {
    0x96B57CDD, 0x8966, 0x410C, {0xBB, 0x1F, 0xC9, 0x7E, 0xEA, 0x76, 0x5C, 0x04}};

// Registers the platform's media-object classes with the COM runtime (done
// once, also by the first MoInitMediaType call).
void VelmediaRegisterMediaObjects();

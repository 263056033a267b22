// The Windows Media codec objects registered by the platform layer, all
// over libavcodec:
// - CLSID_CWMVDecMediaObject: WMV1, WMV2 and WMV3 decoding, the decoder
//   picked by the input format's FourCC; pictures converted by libswscale.
// - CLSID_VelWMVEncMediaObject: WMV1 and WMV2 encoding (WMV3 is refused;
//   no encoder for it exists here). It takes IPropertyBag settings
//   (_VBRENABLED, _PASSESUSED 1 only, _RAVG, _VBRQUALITY, _KEYDIST, ...)
//   and gives its private data through IWMCodecPrivateData.
//   CLSID_CWMVEncMediaObject2 stays unregistered (REGDB_E_CLASSNOTREG), so
//   callers that look for a WMV9 encoder find none.
// - CLSID_CWMAEncMediaObject: Windows Media Audio 2 encoding of 16-bit PCM,
//   constant rates only. CLSID_CWMSPEncMediaObject (voice) is unregistered.
// - CLSID_CWMADecMediaObject (WMA 2, WMA 1 by its tag) and
//   CLSID_CWMSPDecMediaObject (WMA Voice): decoding to 16-bit PCM.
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
// The platform's own WMV1/WMV2 encoder object.
// {5C3B8E41-7D2A-4F60-9B1E-3A8D6C2F4E17}
inline constexpr CLSID CLSID_VelWMVEncMediaObject = {
    0x5C3B8E41, 0x7D2A, 0x4F60, {0x9B, 0x1E, 0x3A, 0x8D, 0x6C, 0x2F, 0x4E, 0x17}};
// {70F598E9-F4AB-495A-99E2-A7C4D3D89ABF}
inline constexpr CLSID CLSID_CWMAEncMediaObject = {
    0x70F598E9, 0xF4AB, 0x495A, {0x99, 0xE2, 0xA7, 0xC4, 0xD3, 0xD8, 0x9A, 0xBF}};
// {67841B03-C689-4188-AD3F-4C9EBEEC710B}
inline constexpr CLSID CLSID_CWMSPEncMediaObject = {
    0x67841B03, 0xC689, 0x4188, {0xAD, 0x3F, 0x4C, 0x9E, 0xBE, 0xEC, 0x71, 0x0B}};
// {2EEB4ADF-4578-4D10-BCA7-BB955F56320A}
inline constexpr CLSID CLSID_CWMADecMediaObject = {
    0x2EEB4ADF, 0x4578, 0x4D10, {0xBC, 0xA7, 0xBB, 0x95, 0x5F, 0x56, 0x32, 0x0A}};
// {874131CB-4ECC-443B-8948-746B89595D20}
inline constexpr CLSID CLSID_CWMSPDecMediaObject = {
    0x874131CB, 0x4ECC, 0x443B, {0x89, 0x48, 0x74, 0x6B, 0x89, 0x59, 0x5D, 0x20}};

// Registers the platform's media-object classes with the COM runtime (done
// once, also by the first MoInitMediaType call).
void VelmediaRegisterMediaObjects();

// The Windows Media writer subset: profile manager, profiles, stream
// configurations and their media properties, the writer with its advanced
// face, writer sinks and the file sink. Under it is our own ASF writer:
// a header (file properties, one stream properties object per stream, an
// empty header extension), fixed-size data packets with one payload each
// (samples larger than a packet are fragmented) and a simple index of the
// video key frames.
//
// The writer hands the header to its sinks when writing begins and again,
// with the same length and the final counts and duration, when it ends;
// the file sink rewrites it in place. The header given to the sinks runs
// from the Header Object through the 50-byte start of the Data Object. A
// video stream's format is written with its 40-byte bitmap header only,
// without the bytes behind it: a sink that has the codec's private data
// patches them in.
//
// Times: sample times are 100-ns units relative to the start; a sample at
// time t is presented at t + preroll, the preroll being the largest buffer
// window of the streams. Samples before -preroll are dropped; a time that
// does not rise within its stream gets 1 ms more; packets leave in time
// order across the streams.
// Stream languages go into the header extension (a language list and an
// extended stream properties object per stream).
// Not implemented: input properties other than none (samples arrive coded),
// encryption, more than 63 streams.
#pragma once

#include "dmo.h"
#include "mmreg.h"
#include "wmsdkidl.h"

typedef DMO_MEDIA_TYPE WM_MEDIA_TYPE;
typedef ULONGLONG QWORD;

enum WMT_VERSION { WMT_VER_4_0 = 0x40000, WMT_VER_7_0 = 0x70000, WMT_VER_8_0 = 0x80000, WMT_VER_9_0 = 0x90000 };
enum WMT_ATTR_DATATYPE { WMT_TYPE_DWORD = 0, WMT_TYPE_STRING = 1, WMT_TYPE_BINARY = 2, WMT_TYPE_BOOL = 3 };

#define WM_SF_CLEANPOINT 0x1
#define WM_SF_DISCONTINUITY 0x2
#define NS_E_INVALID_REQUEST _HRESULT_TYPEDEF_(0xC00D002BL)
#define NS_E_NOT_CONFIGURED _HRESULT_TYPEDEF_(0xC00D0017L)

inline constexpr const GUID& WMMEDIATYPE_Video = MEDIATYPE_Video;
inline constexpr const GUID& WMMEDIATYPE_Audio = MEDIATYPE_Audio;

struct IWMStreamConfig : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetStreamType(GUID* pguidStreamType) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetStreamNumber(WORD* pwStreamNum) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetStreamNumber(WORD wStreamNum) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetStreamName(WCHAR* pwszStreamName, WORD* pcchStreamName) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetStreamName(const WCHAR* pwszStreamName) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetBitrate(DWORD* pdwBitrate) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetBitrate(DWORD pdwBitrate) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetBufferWindow(DWORD* pmsBufferWindow) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetBufferWindow(DWORD msBufferWindow) = 0;
};

struct IWMStreamConfig3 : public IWMStreamConfig {
  virtual HRESULT STDMETHODCALLTYPE GetLanguage(WCHAR* pwszLanguageString, WORD* pcchLanguageStringLength) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetLanguage(const WCHAR* pwszLanguageString) = 0;
};

struct IWMMediaProps : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetType(GUID* pguidType) = 0;
  // *pcbType bytes: the WM_MEDIA_TYPE followed by its format block.
  virtual HRESULT STDMETHODCALLTYPE GetMediaType(WM_MEDIA_TYPE* pType, DWORD* pcbType) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetMediaType(WM_MEDIA_TYPE* pType) = 0;
};

struct IWMVideoMediaProps : public IWMMediaProps {
  virtual HRESULT STDMETHODCALLTYPE GetMaxKeyFrameSpacing(LONGLONG* pllTime) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetMaxKeyFrameSpacing(LONGLONG llTime) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetQuality(DWORD* pdwQuality) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetQuality(DWORD dwQuality) = 0;
};

struct IWMPropertyVault : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetPropertyCount(DWORD* pdwCount) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetPropertyByName(const WCHAR* pszName, WMT_ATTR_DATATYPE* pType, BYTE* pValue,
                                                      DWORD* pdwSize) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetProperty(const WCHAR* pszName, WMT_ATTR_DATATYPE pType, BYTE* pValue,
                                                DWORD dwSize) = 0;
};

struct IWMProfile : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetVersion(WMT_VERSION* pdwVersion) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetName(WCHAR* pwszName, DWORD* pcchName) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetName(const WCHAR* pwszName) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetStreamCount(DWORD* pcStreams) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetStream(DWORD dwStreamIndex, IWMStreamConfig** ppConfig) = 0;
  virtual HRESULT STDMETHODCALLTYPE AddStream(IWMStreamConfig* pConfig) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateNewStream(REFGUID guidStreamType, IWMStreamConfig** ppConfig) = 0;
};

struct IWMProfileManager : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE CreateEmptyProfile(WMT_VERSION dwVersion, IWMProfile** ppProfile) = 0;
};

struct IWMInputMediaProps : public IWMMediaProps {};

struct IWMWriter : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SetProfile(IWMProfile* pProfile) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetInputCount(DWORD* pcInputs) = 0;
  // Only NULL (samples arrive coded) is supported.
  virtual HRESULT STDMETHODCALLTYPE SetInputProps(DWORD dwInputNum, IWMInputMediaProps* pInput) = 0;
  virtual HRESULT STDMETHODCALLTYPE BeginWriting() = 0;
  virtual HRESULT STDMETHODCALLTYPE EndWriting() = 0;
  virtual HRESULT STDMETHODCALLTYPE AllocateSample(DWORD dwSampleSize, INSSBuffer** ppSample) = 0;
  virtual HRESULT STDMETHODCALLTYPE Flush() = 0;
};

struct IWMWriterSink : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE OnHeader(INSSBuffer* pHeader) = 0;
  virtual HRESULT STDMETHODCALLTYPE IsRealTime(BOOL* pfRealTime) = 0;
  virtual HRESULT STDMETHODCALLTYPE AllocateDataUnit(DWORD cbDataUnit, INSSBuffer** ppDataUnit) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnDataUnit(INSSBuffer* pDataUnit) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnEndWriting() = 0;
};

struct IWMWriterFileSink : public IWMWriterSink {
  virtual HRESULT STDMETHODCALLTYPE Open(const WCHAR* pwszFilename) = 0;
};

struct IWMWriterAdvanced : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetSinkCount(DWORD* pcSinks) = 0;
  virtual HRESULT STDMETHODCALLTYPE AddSink(IWMWriterSink* pSink) = 0;
  virtual HRESULT STDMETHODCALLTYPE RemoveSink(IWMWriterSink* pSink) = 0;
  virtual HRESULT STDMETHODCALLTYPE WriteStreamSample(WORD wStreamNum, QWORD cnsSampleTime, DWORD msSampleSendTime,
                                                      QWORD cnsSampleDuration, DWORD dwFlags,
                                                      INSSBuffer* pSample) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetLiveSource(BOOL fIsLiveSource) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetSyncTolerance(DWORD msWindow) = 0;
};

HRESULT WINAPI WMCreateProfileManager(IWMProfileManager** ppProfileManager);
HRESULT WINAPI WMCreateWriter(IUnknown* pUnkCert, IWMWriter** ppWriter);
HRESULT WINAPI WMCreateWriterFileSink(IWMWriterFileSink** ppSink);

#define VEL_WM_IID(name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8) \
  inline constexpr IID name = {l, w1, w2, {b1, b2, b3, b4, b5, b6, b7, b8}}
VEL_WM_IID(IID_IWMProfileManager, 0xD16679F2, 0x6CA0, 0x472D, 0x8D, 0x31, 0x2F, 0x5D, 0x55, 0xAE, 0xE1, 0x55);
VEL_WM_IID(IID_IWMProfile, 0x96406BDB, 0x2B2B, 0x11D3, 0xB3, 0x6B, 0x00, 0xC0, 0x4F, 0x61, 0x08, 0xFF);
VEL_WM_IID(IID_IWMStreamConfig, 0x96406BDC, 0x2B2B, 0x11D3, 0xB3, 0x6B, 0x00, 0xC0, 0x4F, 0x61, 0x08, 0xFF);
VEL_WM_IID(IID_IWMStreamConfig3, 0xCB164104, 0x3AA9, 0x45A7, 0x9A, 0xC9, 0x4D, 0xAE, 0xE1, 0x31, 0xD6, 0xE1);
VEL_WM_IID(IID_IWMMediaProps, 0x96406BCE, 0x2B2B, 0x11D3, 0xB3, 0x6B, 0x00, 0xC0, 0x4F, 0x61, 0x08, 0xFF);
VEL_WM_IID(IID_IWMVideoMediaProps, 0x96406BCF, 0x2B2B, 0x11D3, 0xB3, 0x6B, 0x00, 0xC0, 0x4F, 0x61, 0x08, 0xFF);
VEL_WM_IID(IID_IWMPropertyVault, 0x72995A79, 0x5090, 0x42A4, 0x9C, 0x8C, 0xD9, 0xD0, 0xB6, 0xD3, 0x4B, 0xE5);
VEL_WM_IID(IID_IWMWriter, 0x96406BD4, 0x2B2B, 0x11D3, 0xB3, 0x6B, 0x00, 0xC0, 0x4F, 0x61, 0x08, 0xFF);
VEL_WM_IID(IID_IWMWriterAdvanced, 0x96406BE3, 0x2B2B, 0x11D3, 0xB3, 0x6B, 0x00, 0xC0, 0x4F, 0x61, 0x08, 0xFF);
VEL_WM_IID(IID_IWMWriterSink, 0x96406BE4, 0x2B2B, 0x11D3, 0xB3, 0x6B, 0x00, 0xC0, 0x4F, 0x61, 0x08, 0xFF);
VEL_WM_IID(IID_IWMWriterFileSink, 0x96406BE5, 0x2B2B, 0x11D3, 0xB3, 0x6B, 0x00, 0xC0, 0x4F, 0x61, 0x08, 0xFF);
#undef VEL_WM_IID

// WMV9 through the Windows Media video objects: the buffer object handed to
// the media objects, the encoder and decoder object wrappers and their
// settings, and the frame layout that carries the codec's private data:
//   key frame    'I', u32 N (little-endian), N bytes private data, coded frame
//   other frame  'P', coded frame
#pragma once

#include "dmo.h"
#include "oleauto.h"
#include "wmsdkidl.h"

#include <cstdint>

// Format codes shared by encoder and decoder settings.
enum {
  WMV_FMT_IYUV = 1,
  WMV_FMT_I420 = 2,
  WMV_FMT_YV12 = 3,
  WMV_FMT_YUY2 = 4,
  WMV_FMT_YUYV = 5,
  WMV_FMT_UYVY = 6,
  WMV_FMT_YVYU = 7,  // chosen by the codec classes, supported by neither object path
  WMV_FMT_RGB555 = 10,
  WMV_FMT_RGB565 = 11,
  WMV_FMT_RGB24 = 12,
  WMV_FMT_RGB32 = 13,
};

struct WMV_ENC_SETTINGS {
  INT32 nMode;                // 0 one-pass constant bit rate, 2 one-pass quality-based VBR
  INT32 nDecoderComplexity;   // 0 "MP", 1 "SP", 2 "CP"
  INT32 nComplexity;          // "_COMPLEXITYEX"
  INT32 nFormat;              // input format code
  INT32 nWidth;
  INT32 nHeight;
  double dFrameRate;
  INT32 nBitRate;             // "_RAVG", default 300,000
  INT32 nKeyDist;             // ms, "_KEYDIST", default 8,000
  INT32 nCrisp;               // "_CRISP"
  INT32 nBufferWindow;        // ms, "_VIDEOWINDOW", default 5,000
  INT32 nPeakBitRate;         // "_RMAX", default 900,000
  INT32 nPeakBuffer;          // "_BMAX", default 5,000
  INT32 nVBRQuality;          // "_VBRQUALITY", default 80
  INT32 bInterlaced;
  BYTE reserved[784];         // further members, all zero
};
static_assert(sizeof(WMV_ENC_SETTINGS) == 848, "encoder settings record");

struct WMV_DEC_SETTINGS {
  INT32 nWidth;
  INT32 nHeight;
  double dFrameRate;  // always 15.0
  INT32 nFormat;      // output format code
  INT32 nZero;
};
static_assert(sizeof(WMV_DEC_SETTINGS) == 24, "decoder settings record");

// Exposes caller memory to a media object without copying. Reference
// counted from 1; deleted when the count drops to 0.
class CDmoBuffer : public IMediaBuffer, public INSSBuffer3 {
 public:
  CDmoBuffer() = default;
  void Init(BYTE* pData, DWORD dwMaxLength, DWORD dwLength);

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE SetLength(DWORD cbLength) override;
  HRESULT STDMETHODCALLTYPE GetMaxLength(DWORD* pcbMaxLength) override;
  HRESULT STDMETHODCALLTYPE GetBufferAndLength(BYTE** ppBuffer, DWORD* pcbLength) override;
  HRESULT STDMETHODCALLTYPE GetLength(DWORD* pdwLength) override;
  HRESULT STDMETHODCALLTYPE GetBuffer(BYTE** ppBuffer) override;
  HRESULT STDMETHODCALLTYPE GetSampleProperties(DWORD cbProperties, BYTE* pbProperties) override;
  HRESULT STDMETHODCALLTYPE SetSampleProperties(DWORD cbProperties, BYTE* pbProperties) override;
  HRESULT STDMETHODCALLTYPE SetProperty(GUID guid, void* pValue, DWORD cbValue) override;
  HRESULT STDMETHODCALLTYPE GetProperty(GUID guid, void* pValue, DWORD* pcbValue) override;

 private:
  ~CDmoBuffer() = default;
  BYTE* m_pData = nullptr;
  DWORD m_dwMaxLength = 0;
  DWORD m_dwLength = 0;
  LONG m_lRef = 1;
  DWORD m_dwCleanPoint = 0;
};

class CWmvDmoEncoder {
 public:
  CWmvDmoEncoder() = default;
  ~CWmvDmoEncoder();
  BOOL Configure(const WMV_ENC_SETTINGS& settings);
  const WMV_ENC_SETTINGS& Settings() const { return m_Settings; }
  DWORD OutputBufferSize() const { return m_dwOutSize; }
  DWORD PrivateDataSize() const { return m_dwPrivSize; }

  DWORD m_dwPrivSize = 0;
  BYTE* m_pPrivData = nullptr;
  DWORD m_dwOutSize = 0;
  BYTE* m_pOutBuf = nullptr;
  WMV_ENC_SETTINGS m_Settings{};
  DMO_MEDIA_TYPE m_mtIn{};
  DMO_MEDIA_TYPE m_mtOut{};
  IMediaObject* m_pDmo = nullptr;
  CDmoBuffer* m_pInBuf = nullptr;
  CDmoBuffer* m_pOutDmoBuf = nullptr;
};

class CWmvDmoDecoder {
 public:
  CWmvDmoDecoder() = default;
  ~CWmvDmoDecoder();
  // Releases the media object, its types and buffers (the private data stays).
  void ReleaseObject();
  // Creates and configures the media object for the private data held.
  BOOL CreateObject();

  DWORD m_dwPrivSize = 0;
  BYTE* m_pPrivData = nullptr;
  WMV_DEC_SETTINGS m_Settings{};
  DMO_MEDIA_TYPE m_mtIn{};
  DMO_MEDIA_TYPE m_mtOut{};
  IMediaObject* m_pDmo = nullptr;
  CDmoBuffer* m_pInBuf = nullptr;
  CDmoBuffer* m_pOutDmoBuf = nullptr;
};

// Configured encoder, or NULL (no encoder object, a type or property refused).
CWmvDmoEncoder* CreateWmvEncoder(const WMV_ENC_SETTINGS* settings);
// 0 failure, 1 key frame written, 2 other frame written. *pOutLen: capacity
// in, bytes written out.
int WmvEncode(CWmvDmoEncoder* enc, BYTE* pIn, DWORD inLen, BYTE* pOut, DWORD* pOutLen, DWORD cleanPoint);
CWmvDmoDecoder* CreateWmvDecoder(const WMV_DEC_SETTINGS* settings);
// 0 failure, 1 key frame decoded, 2 other frame decoded. *pOutLen as above.
int WmvDecode(CWmvDmoDecoder* dec, const BYTE* pIn, DWORD inLen, BYTE* pOut, DWORD* pOutLen);
void DestroyWmvEncoder(CWmvDmoEncoder* enc);
void DestroyWmvDecoder(CWmvDmoDecoder* dec);

// Media objects: IMediaObject (one input and one output stream as the
// codec wrappers use them), IMediaBuffer and DMO_MEDIA_TYPE.
#pragma once

#include "amvideo.h"
#include "objbase.h"

typedef struct _DMOMediaType {
  GUID majortype;
  GUID subtype;
  BOOL bFixedSizeSamples;
  BOOL bTemporalCompression;
  ULONG lSampleSize;
  GUID formattype;
  IUnknown* pUnk;
  ULONG cbFormat;
  BYTE* pbFormat;
} DMO_MEDIA_TYPE;

struct IMediaBuffer : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SetLength(DWORD cbLength) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetMaxLength(DWORD* pcbMaxLength) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetBufferAndLength(BYTE** ppBuffer, DWORD* pcbLength) = 0;
};

typedef struct _DMO_OUTPUT_DATA_BUFFER {
  IMediaBuffer* pBuffer;
  DWORD dwStatus;
  REFERENCE_TIME rtTimestamp;
  REFERENCE_TIME rtTimelength;
} DMO_OUTPUT_DATA_BUFFER;

enum {
  DMO_INPUT_DATA_BUFFERF_SYNCPOINT = 0x1,
  DMO_INPUT_DATA_BUFFERF_TIME = 0x2,
  DMO_INPUT_DATA_BUFFERF_TIMELENGTH = 0x4,
};
enum {
  DMO_OUTPUT_DATA_BUFFERF_SYNCPOINT = 0x1,
  DMO_OUTPUT_DATA_BUFFERF_TIME = 0x2,
  DMO_OUTPUT_DATA_BUFFERF_TIMELENGTH = 0x4,
  DMO_OUTPUT_DATA_BUFFERF_INCOMPLETE = 0x01000000,
};
enum { DMO_INPUT_STATUSF_ACCEPT_DATA = 0x1 };
enum { DMO_SET_TYPEF_TEST_ONLY = 0x1, DMO_SET_TYPEF_CLEAR = 0x2 };

#define DMO_E_INVALIDSTREAMINDEX _HRESULT_TYPEDEF_(0x80040201L)
#define DMO_E_INVALIDTYPE _HRESULT_TYPEDEF_(0x80040202L)
#define DMO_E_TYPE_NOT_SET _HRESULT_TYPEDEF_(0x80040203L)
#define DMO_E_NOTACCEPTING _HRESULT_TYPEDEF_(0x80040204L)
#define DMO_E_TYPE_NOT_ACCEPTED _HRESULT_TYPEDEF_(0x80040205L)
#define DMO_E_NO_MORE_ITEMS _HRESULT_TYPEDEF_(0x80040206L)

struct IMediaObject : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetOutputType(DWORD dwOutputStreamIndex, DWORD dwTypeIndex, DMO_MEDIA_TYPE* pmt) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetInputType(DWORD dwInputStreamIndex, const DMO_MEDIA_TYPE* pmt, DWORD dwFlags) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetOutputType(DWORD dwOutputStreamIndex, const DMO_MEDIA_TYPE* pmt, DWORD dwFlags) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetInputSizeInfo(DWORD dwInputStreamIndex, DWORD* pcbSize, DWORD* pcbMaxLookahead,
                                                     DWORD* pcbAlignment) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetOutputSizeInfo(DWORD dwOutputStreamIndex, DWORD* pcbSize, DWORD* pcbAlignment) = 0;
  virtual HRESULT STDMETHODCALLTYPE Discontinuity(DWORD dwInputStreamIndex) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetInputStatus(DWORD dwInputStreamIndex, DWORD* dwFlags) = 0;
  virtual HRESULT STDMETHODCALLTYPE ProcessInput(DWORD dwInputStreamIndex, IMediaBuffer* pBuffer, DWORD dwFlags,
                                                 REFERENCE_TIME rtTimestamp, REFERENCE_TIME rtTimelength) = 0;
  virtual HRESULT STDMETHODCALLTYPE ProcessOutput(DWORD dwFlags, DWORD cOutputBufferCount,
                                                  DMO_OUTPUT_DATA_BUFFER* pOutputBuffers, DWORD* pdwStatus) = 0;
};

// {59EFF8B9-938C-4A26-82F2-95CB84CDC837}
inline constexpr IID IID_IMediaBuffer = {0x59EFF8B9, 0x938C, 0x4A26, {0x82, 0xF2, 0x95, 0xCB, 0x84, 0xCD, 0xC8, 0x37}};
// {D8AD0F58-5494-4102-97C5-EC798E59BCF4}
inline constexpr IID IID_IMediaObject = {0xD8AD0F58, 0x5494, 0x4102, {0x97, 0xC5, 0xEC, 0x79, 0x8E, 0x59, 0xBC, 0xF4}};

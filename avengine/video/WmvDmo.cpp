#include "WmvDmo.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "ocidl.h"
#include "wmcodecdsp.h"

namespace {

constexpr LONG kMaxSide = 4096;
constexpr DWORD kMaxPrivateData = 65536;
constexpr DWORD kMaxOutputTypes = 256;

struct FormatForm {
  int code;
  GUID subtype;
  WORD bits;
  DWORD encoderCompression;
  DWORD decoderCompression;
};

constexpr DWORD fourcc(char a, char b, char c, char d) { return AmFourCC(a, b, c, d); }

const FormatForm kForms[] = {
    {WMV_FMT_IYUV, MEDIASUBTYPE_IYUV, 12, fourcc('I', 'Y', 'U', 'V'), fourcc('I', 'Y', 'U', 'V')},
    {WMV_FMT_I420, MEDIASUBTYPE_I420, 12, fourcc('I', '4', '2', '0'), fourcc('I', '4', '2', '0')},
    {WMV_FMT_YV12, MEDIASUBTYPE_YV12, 12, fourcc('Y', 'V', '1', '2'), fourcc('Y', 'V', '1', '2')},
    {WMV_FMT_YUY2, MEDIASUBTYPE_YUY2, 16, fourcc('Y', 'U', 'Y', '2'), fourcc('Y', 'U', 'Y', '2')},
    {WMV_FMT_YUYV, MEDIASUBTYPE_YUYV, 16, fourcc('Y', 'U', 'Y', 'V'), fourcc('Y', 'U', 'Y', 'V')},
    {WMV_FMT_UYVY, MEDIASUBTYPE_UYVY, 16, fourcc('U', 'Y', 'V', 'Y'), fourcc('U', 'Y', 'V', 'Y')},
    {WMV_FMT_RGB555, MEDIASUBTYPE_RGB555, 16, BI_RGB, BI_BITFIELDS},
    {WMV_FMT_RGB565, MEDIASUBTYPE_RGB565, 16, BI_RGB, BI_BITFIELDS},
    {WMV_FMT_RGB24, MEDIASUBTYPE_RGB24, 24, BI_RGB, BI_RGB},
    {WMV_FMT_RGB32, MEDIASUBTYPE_RGB32, 32, BI_RGB, BI_RGB},
};

const FormatForm* formOf(int code) {
  for (const FormatForm& f : kForms)
    if (f.code == code) return &f;
  return nullptr;
}

bool validSize(LONG w, LONG h) { return w > 0 && h > 0 && w <= kMaxSide && h <= kMaxSide; }

VIDEOINFOHEADER readVih(const DMO_MEDIA_TYPE& mt) {
  VIDEOINFOHEADER vih;
  std::memcpy(&vih, mt.pbFormat, sizeof vih);
  return vih;
}

bool hasVideoInfo(const DMO_MEDIA_TYPE& mt) {
  return mt.formattype == FORMAT_VideoInfo && mt.pbFormat && mt.cbFormat >= sizeof(VIDEOINFOHEADER);
}

void putLe32(BYTE* p, DWORD v) {
  for (int i = 0; i < 4; ++i) p[i] = BYTE(v >> (8 * i));
}

HRESULT writeInt(IPropertyBag* bag, const OLECHAR* name, LONG value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = value;
  return bag->Write(name, &v);
}

HRESULT writeBool(IPropertyBag* bag, const OLECHAR* name, bool value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BOOL;
  v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  return bag->Write(name, &v);
}

HRESULT writeString(IPropertyBag* bag, const OLECHAR* name, const OLECHAR* value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(value);
  if (!v.bstrVal) return E_OUTOFMEMORY;
  HRESULT hr = bag->Write(name, &v);
  VariantClear(&v);
  return hr;
}

HRESULT configureProperties(IMediaObject* dmo, const WMV_ENC_SETTINGS& s) {
  IPropertyBag* bag = nullptr;
  HRESULT hr = dmo->QueryInterface(IID_IPropertyBag, reinterpret_cast<void**>(&bag));
  if (FAILED(hr) || !bag) return FAILED(hr) ? hr : E_NOINTERFACE;
  static const OLECHAR* const kComplexity[] = {u"MP", u"SP", u"CP"};
  int complexity = s.nDecoderComplexity >= 0 && s.nDecoderComplexity <= 2 ? s.nDecoderComplexity : 0;
  if (s.nMode == 0) {
    hr = writeBool(bag, u"_VBRENABLED", false);
    if (SUCCEEDED(hr)) hr = writeInt(bag, u"_PASSESUSED", 1);
    if (SUCCEEDED(hr)) hr = writeInt(bag, u"_RAVG", s.nBitRate);
  } else if (s.nMode == 2) {
    hr = writeBool(bag, u"_VBRENABLED", true);
    if (SUCCEEDED(hr)) hr = writeInt(bag, u"_PASSESUSED", 1);
    if (SUCCEEDED(hr)) hr = writeInt(bag, u"_VBRQUALITY", s.nVBRQuality);
  }
  if (SUCCEEDED(hr)) hr = writeInt(bag, u"_VIDEOWINDOW", s.nBufferWindow);
  if (SUCCEEDED(hr)) hr = writeString(bag, u"_DECODERCOMPLEXITYREQUESTED", kComplexity[complexity]);
  if (SUCCEEDED(hr)) hr = writeInt(bag, u"_COMPLEXITYEX", s.nComplexity);
  if (SUCCEEDED(hr)) hr = writeInt(bag, u"_KEYDIST", s.nKeyDist);
  if (SUCCEEDED(hr)) hr = writeInt(bag, u"_CRISP", s.nCrisp);
  if (SUCCEEDED(hr)) hr = writeBool(bag, u"_INTERLACEDCODINGENABLED", s.bInterlaced != 0);
  bag->Release();
  return hr;
}

bool sizeInfoOk(IMediaObject* dmo) {
  DWORD size = 0, lookahead = 0, align = 0;
  return dmo->GetInputSizeInfo(0, &size, &lookahead, &align) == S_OK && dmo->GetOutputSizeInfo(0, &size, &align) == S_OK;
}

// Hands one sample to the object and collects one into out (capacity cap).
// Returns the output length (0: none) and whether it is a synchronisation point.
DWORD runSample(IMediaObject* dmo, CDmoBuffer* in, const BYTE* data, DWORD len, DWORD inFlags, CDmoBuffer* out,
                BYTE* outData, DWORD cap, bool* sync) {
  *sync = false;
  DWORD status = 0;
  if (FAILED(dmo->GetInputStatus(0, &status)) || !(status & DMO_INPUT_STATUSF_ACCEPT_DATA)) return 0;
  in->Init(const_cast<BYTE*>(data), len, len);
  if (FAILED(dmo->ProcessInput(0, static_cast<IMediaBuffer*>(in), inFlags, 0, 0))) return 0;
  out->Init(outData, cap, 0);
  DMO_OUTPUT_DATA_BUFFER odb{};
  odb.pBuffer = static_cast<IMediaBuffer*>(out);
  DWORD dwStatus = 0;
  HRESULT hr = dmo->ProcessOutput(0, 1, &odb, &dwStatus);
  if (hr != S_OK) return 0;
  BYTE* p = nullptr;
  DWORD n = 0;
  out->GetBufferAndLength(&p, &n);
  if (n > cap) return 0;  // never trust a length beyond the buffer
  *sync = (odb.dwStatus & DMO_OUTPUT_DATA_BUFFERF_SYNCPOINT) != 0;
  return n;
}

}  // namespace

// ---- CDmoBuffer ---------------------------------------------------------------

void CDmoBuffer::Init(BYTE* pData, DWORD dwMaxLength, DWORD dwLength) {
  m_pData = pData;
  m_dwMaxLength = dwMaxLength;
  m_dwLength = dwLength <= dwMaxLength ? dwLength : dwMaxLength;
}

HRESULT CDmoBuffer::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IMediaBuffer)
    *ppv = static_cast<IMediaBuffer*>(this);
  else if (riid == IID_INSSBuffer || riid == IID_INSSBuffer2 || riid == IID_INSSBuffer3)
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
  return ULONG(n);
}

HRESULT CDmoBuffer::SetLength(DWORD cbLength) {
  if (cbLength > m_dwMaxLength) return E_INVALIDARG;
  m_dwLength = cbLength;
  return S_OK;
}

HRESULT CDmoBuffer::GetMaxLength(DWORD* pcbMaxLength) {
  if (!pcbMaxLength) return E_POINTER;
  *pcbMaxLength = m_dwMaxLength;
  return S_OK;
}

HRESULT CDmoBuffer::GetBufferAndLength(BYTE** ppBuffer, DWORD* pcbLength) {
  if (!ppBuffer && !pcbLength) return E_POINTER;
  if (ppBuffer) *ppBuffer = m_pData;
  if (pcbLength) *pcbLength = m_dwLength;
  return S_OK;
}

HRESULT CDmoBuffer::GetLength(DWORD* pdwLength) {
  if (!pdwLength) return E_POINTER;
  *pdwLength = m_dwLength;
  return S_OK;
}

HRESULT CDmoBuffer::GetBuffer(BYTE** ppBuffer) {
  if (!ppBuffer) return E_POINTER;
  *ppBuffer = m_pData;
  return S_OK;
}

HRESULT CDmoBuffer::GetSampleProperties(DWORD, BYTE*) { return E_NOTIMPL; }
HRESULT CDmoBuffer::SetSampleProperties(DWORD, BYTE*) { return E_NOTIMPL; }

HRESULT CDmoBuffer::SetProperty(GUID guid, void* pValue, DWORD cbValue) {
  if (guid != WM_SampleExtensionGUID_OutputCleanPoint) return NS_E_UNSUPPORTED_PROPERTY;
  if (!pValue || cbValue != sizeof(DWORD)) return E_INVALIDARG;
  std::memcpy(&m_dwCleanPoint, pValue, sizeof(DWORD));
  return S_OK;
}

HRESULT CDmoBuffer::GetProperty(GUID guid, void* pValue, DWORD* pcbValue) {
  if (guid != WM_SampleExtensionGUID_OutputCleanPoint) return NS_E_UNSUPPORTED_PROPERTY;
  if (!pcbValue) return E_POINTER;
  if (!pValue) {
    *pcbValue = sizeof(DWORD);
    return S_OK;
  }
  if (*pcbValue < sizeof(DWORD)) return E_INVALIDARG;
  std::memcpy(pValue, &m_dwCleanPoint, sizeof(DWORD));
  *pcbValue = sizeof(DWORD);
  return S_OK;
}

// ---- encoder -------------------------------------------------------------------

CWmvDmoEncoder::~CWmvDmoEncoder() {
  if (m_pDmo) m_pDmo->Release();
  MoFreeMediaType(&m_mtIn);
  MoFreeMediaType(&m_mtOut);
  if (m_pInBuf) m_pInBuf->Release();
  if (m_pOutDmoBuf) m_pOutDmoBuf->Release();
  std::free(m_pPrivData);
  std::free(m_pOutBuf);
}

BOOL CWmvDmoEncoder::Configure(const WMV_ENC_SETTINGS& settings) {
  WMV_ENC_SETTINGS& s = m_Settings;
  s = settings;
  if (s.nBitRate <= 0) s.nBitRate = 300000;
  if (s.nKeyDist <= 0) s.nKeyDist = 8000;
  if (s.nCrisp <= 0) s.nCrisp = 0;
  if (s.nBufferWindow <= 0) s.nBufferWindow = 5000;
  if (s.nPeakBitRate <= 0) s.nPeakBitRate = 900000;
  if (s.nPeakBuffer <= 0) s.nPeakBuffer = 5000;
  if (s.nVBRQuality <= 0) s.nVBRQuality = 80;
  const FormatForm* form = formOf(s.nFormat);
  if (!form || !validSize(s.nWidth, s.nHeight) || !(s.dFrameRate > 0)) return FALSE;

  m_pInBuf = new (std::nothrow) CDmoBuffer;
  m_pOutDmoBuf = new (std::nothrow) CDmoBuffer;
  if (!m_pInBuf || !m_pOutDmoBuf) return FALSE;

  // Input type.
  DWORD row = ((DWORD(s.nWidth) * form->bits + 31) & ~31u) / 8;
  DWORD image = row * DWORD(s.nHeight);
  if (FAILED(MoInitMediaType(&m_mtIn, sizeof(VIDEOINFOHEADER)))) return FALSE;
  m_mtIn.majortype = MEDIATYPE_Video;
  m_mtIn.subtype = form->subtype;
  m_mtIn.bFixedSizeSamples = TRUE;
  m_mtIn.lSampleSize = image;
  m_mtIn.formattype = FORMAT_VideoInfo;
  VIDEOINFOHEADER vih{};
  vih.rcSource = vih.rcTarget = RECT{0, 0, s.nWidth, s.nHeight};
  vih.dwBitRate = DWORD(double(image) * s.dFrameRate * 8);
  vih.AvgTimePerFrame = REFERENCE_TIME(10000000 / s.dFrameRate);
  vih.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  vih.bmiHeader.biWidth = s.nWidth;
  vih.bmiHeader.biHeight = s.nHeight;
  vih.bmiHeader.biPlanes = 1;
  vih.bmiHeader.biBitCount = form->bits;
  vih.bmiHeader.biCompression = form->encoderCompression;
  vih.bmiHeader.biSizeImage = image;
  std::memcpy(m_mtIn.pbFormat, &vih, sizeof vih);

  // The encoder object and its properties.
  if (FAILED(CoCreateInstance(CLSID_CWMVEncMediaObject2, nullptr, CLSCTX_INPROC_SERVER, IID_IMediaObject,
                              reinterpret_cast<void**>(&m_pDmo))) ||
      !m_pDmo)
    return FALSE;
  if (FAILED(configureProperties(m_pDmo, s))) return FALSE;
  if (FAILED(m_pDmo->SetInputType(0, &m_mtIn, 0))) return FALSE;

  // Output type, with the private data the object asks for.
  VIDEOINFOHEADER out = vih;
  out.dwBitRate = DWORD(s.nBitRate);
  out.dwBitErrorRate = 0;
  out.bmiHeader.biPlanes = 1;
  out.bmiHeader.biBitCount = 24;
  out.bmiHeader.biCompression = fourcc('W', 'M', 'V', '3');
  if (FAILED(MoInitMediaType(&m_mtOut, sizeof(VIDEOINFOHEADER)))) return FALSE;
  m_mtOut.majortype = MEDIATYPE_Video;
  m_mtOut.subtype = MEDIASUBTYPE_WMV3;
  m_mtOut.bTemporalCompression = TRUE;
  m_mtOut.formattype = FORMAT_VideoInfo;
  std::memcpy(m_mtOut.pbFormat, &out, sizeof out);
  IWMCodecPrivateData* priv = nullptr;
  if (FAILED(m_pDmo->QueryInterface(IID_IWMCodecPrivateData, reinterpret_cast<void**>(&priv))) || !priv) return FALSE;
  ULONG size = 0;
  HRESULT hr = priv->SetPartialOutputType(&m_mtOut);
  if (SUCCEEDED(hr)) hr = priv->GetPrivateData(nullptr, &size);
  if (SUCCEEDED(hr) && size > kMaxPrivateData) hr = E_FAIL;
  if (SUCCEEDED(hr) && size) {
    m_pPrivData = static_cast<BYTE*>(std::malloc(size));
    ULONG got = size;
    hr = m_pPrivData ? priv->GetPrivateData(m_pPrivData, &got) : E_OUTOFMEMORY;
    if (SUCCEEDED(hr) && got != size) hr = E_FAIL;
  }
  priv->Release();
  if (FAILED(hr)) return FALSE;
  m_dwPrivSize = size;
  if (size) {
    DMO_MEDIA_TYPE full;
    if (FAILED(MoInitMediaType(&full, sizeof(VIDEOINFOHEADER) + size))) return FALSE;
    BYTE* block = full.pbFormat;
    full = m_mtOut;
    full.pbFormat = block;
    full.cbFormat = sizeof(VIDEOINFOHEADER) + size;
    full.pUnk = nullptr;
    out.bmiHeader.biSize += size;
    std::memcpy(full.pbFormat, &out, sizeof out);
    std::memcpy(full.pbFormat + sizeof out, m_pPrivData, size);
    MoFreeMediaType(&m_mtOut);
    m_mtOut = full;
  }
  if (FAILED(m_pDmo->SetOutputType(0, &m_mtOut, 0))) return FALSE;
  if (!sizeInfoOk(m_pDmo)) return FALSE;
  m_pDmo->Discontinuity(0);

  DWORD h16 = (DWORD(s.nHeight) + 15) & ~15u, w16 = (DWORD(s.nWidth) + 15) & ~15u;
  m_dwOutSize = h16 * w16 * 3;
  if (m_dwOutSize < 32768) m_dwOutSize = 32768;
  m_pOutBuf = static_cast<BYTE*>(std::malloc(m_dwOutSize));
  return m_pOutBuf != nullptr;
}

CWmvDmoEncoder* CreateWmvEncoder(const WMV_ENC_SETTINGS* settings) {
  if (!settings) return nullptr;
  auto* enc = new (std::nothrow) CWmvDmoEncoder;
  if (!enc) return nullptr;
  if (enc->Configure(*settings)) return enc;
  delete enc;
  return nullptr;
}

void DestroyWmvEncoder(CWmvDmoEncoder* enc) { delete enc; }

int WmvEncode(CWmvDmoEncoder* enc, BYTE* pIn, DWORD inLen, BYTE* pOut, DWORD* pOutLen, DWORD cleanPoint) {
  if (!enc || !enc->m_pDmo || !pIn || !pOut || !pOutLen) return 0;
  DWORD cap = *pOutLen;
  *pOutLen = 0;
  enc->m_pInBuf->SetProperty(WM_SampleExtensionGUID_OutputCleanPoint, &cleanPoint, sizeof cleanPoint);
  bool sync = false;
  DWORD n = runSample(enc->m_pDmo, enc->m_pInBuf, pIn, inLen, DMO_INPUT_DATA_BUFFERF_SYNCPOINT, enc->m_pOutDmoBuf,
                      enc->m_pOutBuf, enc->m_dwOutSize, &sync);
  if (n == 0) return 0;
  if (sync) {
    if (uint64_t(enc->m_dwPrivSize) + n + 5 > cap) return 0;
    pOut[0] = 'I';
    putLe32(pOut + 1, enc->m_dwPrivSize);
    if (enc->m_dwPrivSize) std::memcpy(pOut + 5, enc->m_pPrivData, enc->m_dwPrivSize);
    std::memcpy(pOut + 5 + enc->m_dwPrivSize, enc->m_pOutBuf, n);
    *pOutLen = enc->m_dwPrivSize + n + 5;
    return 1;
  }
  if (uint64_t(n) + 1 > cap) return 0;
  pOut[0] = 'P';
  std::memcpy(pOut + 1, enc->m_pOutBuf, n);
  *pOutLen = n + 1;
  return 2;
}

// ---- decoder -------------------------------------------------------------------

CWmvDmoDecoder::~CWmvDmoDecoder() {
  ReleaseObject();
  std::free(m_pPrivData);
}

void CWmvDmoDecoder::ReleaseObject() {
  if (m_pDmo) m_pDmo->Release();
  m_pDmo = nullptr;
  MoFreeMediaType(&m_mtIn);
  MoFreeMediaType(&m_mtOut);
  if (m_pInBuf) m_pInBuf->Release();
  if (m_pOutDmoBuf) m_pOutDmoBuf->Release();
  m_pInBuf = m_pOutDmoBuf = nullptr;
}

BOOL CWmvDmoDecoder::CreateObject() {
  const WMV_DEC_SETTINGS& s = m_Settings;
  // The output form the format code asks for; code 7 has none.
  DWORD wantCompression;
  WORD wantBits;
  switch (s.nFormat) {
    case WMV_FMT_RGB555:
    case WMV_FMT_RGB565: wantCompression = BI_BITFIELDS, wantBits = 16; break;
    case WMV_FMT_RGB24: wantCompression = BI_RGB, wantBits = 24; break;
    case WMV_FMT_RGB32: wantCompression = BI_RGB, wantBits = 32; break;
    default: {
      const FormatForm* form = formOf(s.nFormat);
      if (!form) return FALSE;
      wantCompression = form->decoderCompression;
      wantBits = form->bits;
    }
  }
  m_pInBuf = new (std::nothrow) CDmoBuffer;
  m_pOutDmoBuf = new (std::nothrow) CDmoBuffer;
  if (!m_pInBuf || !m_pOutDmoBuf) return FALSE;

  DWORD n = m_dwPrivSize;
  if (FAILED(MoInitMediaType(&m_mtIn, sizeof(VIDEOINFOHEADER) + n))) return FALSE;
  m_mtIn.majortype = MEDIATYPE_Video;
  m_mtIn.subtype = MEDIASUBTYPE_WMV3;
  m_mtIn.formattype = FORMAT_VideoInfo;
  VIDEOINFOHEADER vih{};
  vih.rcSource = vih.rcTarget = RECT{0, 0, s.nWidth, s.nHeight};
  vih.bmiHeader.biSize = sizeof(BITMAPINFOHEADER) + n;
  vih.bmiHeader.biWidth = s.nWidth;
  vih.bmiHeader.biHeight = s.nHeight;
  vih.bmiHeader.biPlanes = 1;
  vih.bmiHeader.biBitCount = 24;
  vih.bmiHeader.biCompression = fourcc('W', 'M', 'V', '3');
  vih.bmiHeader.biSizeImage = DWORD(s.nWidth) * DWORD(s.nHeight) * 3 / 2;
  std::memcpy(m_mtIn.pbFormat, &vih, sizeof vih);
  if (n) std::memcpy(m_mtIn.pbFormat + sizeof vih, m_pPrivData, n);

  if (FAILED(CoCreateInstance(CLSID_CWMVDecMediaObject, nullptr, CLSCTX_INPROC_SERVER, IID_IMediaObject,
                              reinterpret_cast<void**>(&m_pDmo))) ||
      !m_pDmo)
    return FALSE;
  if (FAILED(m_pDmo->SetInputType(0, &m_mtIn, 0))) return FALSE;
  bool found = false;
  for (DWORD i = 0; i < kMaxOutputTypes && !found; ++i) {
    DMO_MEDIA_TYPE mt{};
    if (m_pDmo->GetOutputType(0, i, &mt) != S_OK) break;
    if (hasVideoInfo(mt)) {
      VIDEOINFOHEADER o = readVih(mt);
      found = o.bmiHeader.biCompression == wantCompression && o.bmiHeader.biBitCount == wantBits;
    }
    if (found)
      m_mtOut = mt;
    else
      MoFreeMediaType(&mt);
  }
  if (!found || FAILED(m_pDmo->SetOutputType(0, &m_mtOut, 0))) return FALSE;
  return sizeInfoOk(m_pDmo);
}

CWmvDmoDecoder* CreateWmvDecoder(const WMV_DEC_SETTINGS* settings) {
  if (!settings || !validSize(settings->nWidth, settings->nHeight)) return nullptr;
  auto* dec = new (std::nothrow) CWmvDmoDecoder;
  if (dec) dec->m_Settings = *settings;
  return dec;
}

void DestroyWmvDecoder(CWmvDmoDecoder* dec) { delete dec; }

int WmvDecode(CWmvDmoDecoder* dec, const BYTE* pIn, DWORD inLen, BYTE* pOut, DWORD* pOutLen) {
  if (!dec || !pIn || inLen == 0 || !pOut || !pOutLen) return 0;
  DWORD cap = *pOutLen;
  const BYTE* coded;
  DWORD codedLen;
  int result;
  if (pIn[0] == 'I') {
    if (inLen < 5) return 0;
    DWORD n = DWORD(pIn[1]) | DWORD(pIn[2]) << 8 | DWORD(pIn[3]) << 16 | DWORD(pIn[4]) << 24;
    if (uint64_t(n) + 5 >= inLen) return 0;  // some coded data must follow the private data
    const BYTE* priv = pIn + 5;
    // The object is kept only for exactly the private data it was made for.
    bool same = dec->m_pDmo && n == dec->m_dwPrivSize && (n == 0 || std::memcmp(priv, dec->m_pPrivData, n) == 0);
    if (!same) {
      if (n > kMaxPrivateData) return 0;
      dec->ReleaseObject();
      std::free(dec->m_pPrivData);
      dec->m_pPrivData = n ? static_cast<BYTE*>(std::malloc(n)) : nullptr;
      dec->m_dwPrivSize = dec->m_pPrivData ? n : 0;
      if (n && !dec->m_pPrivData) return 0;
      if (n) std::memcpy(dec->m_pPrivData, priv, n);
      if (!dec->CreateObject()) {
        dec->ReleaseObject();
        std::free(dec->m_pPrivData);
        dec->m_pPrivData = nullptr;
        dec->m_dwPrivSize = 0;
        return 0;
      }
    }
    coded = pIn + 5 + n;
    codedLen = inLen - 5 - n;
    result = 1;
  } else if (pIn[0] == 'P') {
    if (!dec->m_pDmo || inLen < 2) return 0;  // no key frame yet, or nothing coded
    coded = pIn + 1;
    codedLen = inLen - 1;
    result = 2;
  } else {
    return 0;
  }
  bool sync = false;
  DWORD got = runSample(dec->m_pDmo, dec->m_pInBuf, coded, codedLen, result == 1 ? DMO_INPUT_DATA_BUFFERF_SYNCPOINT : 0,
                        dec->m_pOutDmoBuf, pOut, cap, &sync);
  if (got == 0) return 0;
  *pOutLen = got;
  return result;
}

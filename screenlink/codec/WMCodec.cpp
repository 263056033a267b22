#include "WMCodec.h"

#include <cstring>
#include <new>
#include <vector>

#include "ocidl.h"

namespace {

constexpr DWORD fourcc(char a, char b, char c, char d) { return AmFourCC(a, b, c, d); }

const WM_COLOUR_FORM kColourForms[] = {
    {1, MEDIASUBTYPE_IYUV, 12, fourcc('I', 'Y', 'U', 'V'), fourcc('I', 'Y', 'U', 'V')},
    {2, MEDIASUBTYPE_I420, 12, fourcc('I', '4', '2', '0'), fourcc('I', '4', '2', '0')},
    {3, MEDIASUBTYPE_YV12, 12, fourcc('Y', 'V', '1', '2'), fourcc('Y', 'V', '1', '2')},
    {4, MEDIASUBTYPE_YUY2, 16, fourcc('Y', 'U', 'Y', '2'), fourcc('Y', 'U', 'Y', '2')},
    {5, MEDIASUBTYPE_YUYV, 16, fourcc('Y', 'U', 'Y', 'V'), fourcc('Y', 'U', 'Y', 'V')},
    {6, MEDIASUBTYPE_UYVY, 16, fourcc('U', 'Y', 'V', 'Y'), fourcc('U', 'Y', 'V', 'Y')},
    {8, MEDIASUBTYPE_YVU9, 9, fourcc('Y', 'V', 'U', '9'), fourcc('Y', 'V', 'U', '9')},
    {9, {0xE436EB7A, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}}, 8, BI_RGB, BI_RGB},
    {10, MEDIASUBTYPE_RGB565, 16, BI_RGB, BI_BITFIELDS},
    {11, MEDIASUBTYPE_RGB555, 16, BI_RGB, BI_BITFIELDS},
    {12, MEDIASUBTYPE_RGB24, 24, BI_RGB, BI_RGB},
    {13, MEDIASUBTYPE_RGB32, 32, BI_RGB, BI_RGB},
};

HRESULT writeVar(IPropertyBag* bag, const char16_t* name, VARTYPE vt, LONG value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = vt;
  if (vt == VT_BOOL)
    v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  else
    v.lVal = value;
  return bag->Write(name, &v);
}

HRESULT writeStr(IPropertyBag* bag, const char16_t* name, const char16_t* value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(value);
  HRESULT hr = bag->Write(name, &v);
  VariantClear(&v);
  return hr;
}

bool makeBuffers(CDmoBuffer*& in, CDmoBuffer*& out) {
  in = CDmoBuffer::Create();
  out = CDmoBuffer::Create();
  return in && out;
}

void releaseAll(IMediaObject*& dmo, CDmoBuffer*& in, CDmoBuffer*& out) {
  if (dmo) dmo->Release();
  if (in) in->Release();
  if (out) out->Release();
  dmo = nullptr;
  in = out = nullptr;
}

HRESULT sizesKnown(IMediaObject* dmo) {
  DWORD a = 0, b = 0, c = 0;
  if (FAILED(dmo->GetInputSizeInfo(0, &a, &b, &c))) return WMC_E_SIZES_UNKNOWN;
  if (FAILED(dmo->GetOutputSizeInfo(0, &a, &b))) return WMC_E_SIZES_UNKNOWN;
  return S_OK;
}

}  // namespace

const WM_COLOUR_FORM* WMColourForm(int nIndex) {
  for (const WM_COLOUR_FORM& f : kColourForms)
    if (f.nIndex == nIndex) return &f;
  return nullptr;
}

HRESULT DmoProcessInput(IMediaObject* pDmo, BYTE* pData, int nLength, LONGLONG llTime, LONGLONG llDuration,
                        CDmoBuffer* pBuffer) {
  if (!pDmo || !pData || !pBuffer || nLength <= 0) return E_INVALIDARG;
  DWORD flags = 0;
  HRESULT hr = pDmo->GetInputStatus(0, &flags);
  if (FAILED(hr)) return hr;
  if (!(flags & DMO_INPUT_STATUSF_ACCEPT_DATA)) return WMC_E_NOT_ACCEPTING;
  pBuffer->Point(pData, DWORD(nLength), DWORD(nLength));
  DWORD f = DMO_INPUT_DATA_BUFFERF_SYNCPOINT;
  if (llTime != -1) f |= DMO_INPUT_DATA_BUFFERF_TIME;
  if (llDuration != -1) f |= DMO_INPUT_DATA_BUFFERF_TIMELENGTH;
  return pDmo->ProcessInput(0, pBuffer, f, llTime == -1 ? 0 : llTime, llDuration == -1 ? 0 : llDuration);
}

HRESULT DmoProcessOutput(IMediaObject* pDmo, BYTE* pData, int nCapacity, DWORD* pdwStatus, LONGLONG* pllTime,
                         LONGLONG* pllDuration, CDmoBuffer* pBuffer) {
  if (!pDmo || !pData || !pBuffer || nCapacity <= 0) return E_INVALIDARG;
  pBuffer->Point(pData, DWORD(nCapacity), 0);
  DMO_OUTPUT_DATA_BUFFER ob{};
  ob.pBuffer = pBuffer;
  DWORD status = 0;
  HRESULT hr = pDmo->ProcessOutput(0, 1, &ob, &status);
  if (pdwStatus) *pdwStatus = ob.dwStatus;
  if (pllTime && (ob.dwStatus & DMO_OUTPUT_DATA_BUFFERF_TIME)) *pllTime = ob.rtTimestamp;
  if (pllDuration && (ob.dwStatus & DMO_OUTPUT_DATA_BUFFERF_TIMELENGTH)) *pllDuration = ob.rtTimelength;
  return hr;
}

// CWMVideoEncoder

BOOL CWMVideoEncoder::Open(const WM_VIDEO_ENC_SETTINGS& s) {
  if (m_pDmo) return FALSE;
  m_settings = s;
  if (m_settings.nBitrate <= 0) m_settings.nBitrate = 300000;
  if (m_settings.nKeyDist <= 0) m_settings.nKeyDist = 8000;
  if (m_settings.nCrisp <= 0) m_settings.nCrisp = 0;
  if (m_settings.nVideoWindow <= 0) m_settings.nVideoWindow = 5000;
  if (m_settings.nPeakBitrate <= 0) m_settings.nPeakBitrate = 900000;
  if (m_settings.nPeakBuffer <= 0) m_settings.nPeakBuffer = 5000;
  if (m_settings.nVBRQuality <= 0) m_settings.nVBRQuality = 80;
  m_hrLast = OpenInner();
  if (FAILED(m_hrLast)) {
    HRESULT keep = m_hrLast;
    Close();
    m_hrLast = keep;
    return FALSE;
  }
  return TRUE;
}

HRESULT CWMVideoEncoder::SetProperties(IMediaObject* pDmo) {
  static const char16_t* const kProfiles[] = {u"MP", u"SP", u"CP"};
  const WM_VIDEO_ENC_SETTINGS& s = m_settings;
  if (s.nProfile < 0 || s.nProfile > 2) return WMC_E_V_PROFILE;
  IPropertyBag* bag = nullptr;
  if (FAILED(pDmo->QueryInterface(IID_IPropertyBag, reinterpret_cast<void**>(&bag)))) return WMC_E_V_VBRENABLED;
  struct Step {
    const char16_t* name;
    VARTYPE vt;
    LONG value;
    HRESULT error;
  };
  std::vector<Step> steps;
  switch (s.nRateControl) {
    case 0:
      steps = {{u"_VBRENABLED", VT_BOOL, 0, WMC_E_V_VBRENABLED}, {u"_PASSESUSED", VT_I4, 1, WMC_E_V_PASSES},
               {u"_RAVG", VT_I4, s.nBitrate, WMC_E_V_RAVG}};
      break;
    case 1:
      steps = {{u"_VBRENABLED", VT_BOOL, 0, WMC_E_V_VBRENABLED}, {u"_PASSESUSED", VT_I4, 2, WMC_E_V_PASSES}};
      break;
    case 2:
      steps = {{u"_VBRENABLED", VT_BOOL, 1, WMC_E_V_VBRENABLED}, {u"_PASSESUSED", VT_I4, 1, WMC_E_V_PASSES},
               {u"_VBRQUALITY", VT_I4, s.nVBRQuality, WMC_E_V_VBRQUALITY}};
      break;
    case 3:
      steps = {{u"_VBRENABLED", VT_BOOL, 1, WMC_E_V_VBRENABLED}, {u"_PASSESUSED", VT_I4, 2, WMC_E_V_PASSES}};
      break;
    case 4:
      steps = {{u"_VBRENABLED", VT_BOOL, 1, WMC_E_V_VBRENABLED}, {u"_PASSESUSED", VT_I4, 2, WMC_E_V_PASSES},
               {u"_RAVG", VT_I4, s.nBitrate, WMC_E_V_RAVG}, {u"_RMAX", VT_I4, s.nPeakBitrate, WMC_E_V_RMAX},
               {u"_BMAX", VT_I4, s.nPeakBuffer, WMC_E_V_BMAX}};
      break;
    default: break;
  }
  HRESULT hr = S_OK;
  for (const Step& st : steps)
    if (FAILED(writeVar(bag, st.name, st.vt, st.value))) {
      hr = st.error;
      break;
    }
  if (SUCCEEDED(hr) && FAILED(writeVar(bag, u"_VIDEOWINDOW", VT_I4, s.nVideoWindow))) hr = WMC_E_V_VIDEOWINDOW;
  if (SUCCEEDED(hr) && (FAILED(writeStr(bag, u"_DECODERCOMPLEXITYREQUESTED", kProfiles[s.nProfile])) ||
                        FAILED(writeVar(bag, u"_COMPLEXITYEX", VT_I4, s.nComplexity))))
    hr = WMC_E_V_COMPLEXITY;
  if (SUCCEEDED(hr) && FAILED(writeVar(bag, u"_KEYDIST", VT_I4, s.nKeyDist))) hr = WMC_E_V_KEYDIST;
  if (SUCCEEDED(hr) && FAILED(writeVar(bag, u"_CRISP", VT_I4, s.nCrisp))) hr = WMC_E_V_CRISP;
  if (SUCCEEDED(hr) && FAILED(writeVar(bag, u"_INTERLACEDCODINGENABLED", VT_BOOL, s.bInterlaced != 0)))
    hr = WMC_E_V_INTERLACED;
  bag->Release();
  return hr;
}

HRESULT CWMVideoEncoder::OpenInner() {
  const WM_VIDEO_ENC_SETTINGS& s = m_settings;
  if (!makeBuffers(m_pIn, m_pOut)) return E_OUTOFMEMORY;
  const WM_COLOUR_FORM* form = WMColourForm(s.nColour);
  if (!form || s.nWidth <= 0 || s.nHeight <= 0 || s.dFps <= 0) return E_INVALIDARG;
  CWMMediaType in;
  HRESULT hr = MoInitMediaType(&in.mt, sizeof(VIDEOINFOHEADER));
  if (FAILED(hr)) return hr;
  in.mt.majortype = MEDIATYPE_Video;
  in.mt.subtype = form->subtype;
  in.mt.formattype = FORMAT_VideoInfo;
  in.mt.bFixedSizeSamples = TRUE;
  VIDEOINFOHEADER vih{};
  vih.rcSource = vih.rcTarget = RECT{0, 0, s.nWidth, s.nHeight};
  DWORD row = ((DWORD(s.nWidth) * form->wBits + 31) & ~31u) / 8;
  DWORD image = row * DWORD(s.nHeight);
  vih.dwBitRate = DWORD(image * s.dFps * 8);
  vih.AvgTimePerFrame = REFERENCE_TIME(10000000 / s.dFps);
  vih.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  vih.bmiHeader.biWidth = s.nWidth;
  vih.bmiHeader.biHeight = s.nHeight;
  vih.bmiHeader.biPlanes = 1;
  vih.bmiHeader.biBitCount = form->wBits;
  vih.bmiHeader.biCompression = form->dwEncoderCompression;
  vih.bmiHeader.biSizeImage = image;
  std::memcpy(in.mt.pbFormat, &vih, sizeof vih);
  in.mt.lSampleSize = image;
  m_dwInputSize = image;
  if (s.bInterlaced && (s.nColour == 1 || s.nColour == 2)) return WMC_E_V_INTERLACED;

  hr = CoCreateInstance(kWMVideoEncoderClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IMediaObject,
                        reinterpret_cast<void**>(&m_pDmo));
  if (FAILED(hr)) return hr;
  hr = SetProperties(m_pDmo);
  if (FAILED(hr)) return hr;
  hr = m_pDmo->SetInputType(0, &in.mt, 0);
  if (FAILED(hr)) return hr;

  const GUID& sub = s.nSubtype == WMV_SUBTYPE_WMV2   ? MEDIASUBTYPE_WMV2
                    : s.nSubtype == WMV_SUBTYPE_WMV3 ? kWMV9EncodeSubtype
                                                     : MEDIASUBTYPE_WMV1;
  CWMMediaType out;
  hr = MoInitMediaType(&out.mt, sizeof(VIDEOINFOHEADER));
  if (FAILED(hr)) return hr;
  out.mt.majortype = MEDIATYPE_Video;
  out.mt.subtype = sub;
  out.mt.formattype = FORMAT_VideoInfo;
  VIDEOINFOHEADER ovih = vih;
  ovih.bmiHeader.biBitCount = 24;
  ovih.bmiHeader.biCompression = sub.Data1;
  std::memcpy(out.mt.pbFormat, &ovih, sizeof ovih);
  IWMCodecPrivateData* pd = nullptr;
  if (FAILED(m_pDmo->QueryInterface(IID_IWMCodecPrivateData, reinterpret_cast<void**>(&pd))) || !pd)
    return WMC_E_V_NO_PRIVATE;
  ULONG cb = 0;
  if (FAILED(pd->SetPartialOutputType(&out.mt)))
    hr = WMC_E_V_PARTIAL;
  else if (FAILED(pd->GetPrivateData(nullptr, &cb)) || cb > 65535 - sizeof(VIDEOINFOHEADER))
    hr = WMC_E_V_PRIVATE_SIZE;
  std::vector<BYTE> priv(cb);
  if (SUCCEEDED(hr) && cb && FAILED(pd->GetPrivateData(priv.data(), &cb))) hr = WMC_E_V_PRIVATE_READ;
  pd->Release();
  if (FAILED(hr)) return hr;
  MoFreeMediaType(&m_outType.mt);
  hr = MoInitMediaType(&m_outType.mt, DWORD(sizeof(VIDEOINFOHEADER) + cb));
  if (FAILED(hr)) return hr;
  BYTE* fmt = m_outType.mt.pbFormat;
  m_outType.mt.majortype = MEDIATYPE_Video;
  m_outType.mt.subtype = sub;
  m_outType.mt.formattype = FORMAT_VideoInfo;
  m_outType.mt.bTemporalCompression = TRUE;
  ovih.bmiHeader.biSize += cb;
  std::memcpy(fmt, &ovih, sizeof ovih);
  if (cb) std::memcpy(fmt + sizeof ovih, priv.data(), cb);
  hr = m_pDmo->SetOutputType(0, &m_outType.mt, 0);
  if (FAILED(hr)) return hr;
  hr = sizesKnown(m_pDmo);
  if (FAILED(hr)) return hr;
  m_pDmo->Discontinuity(0);
  int aw = (s.nWidth + 15) & ~15, ah = (s.nHeight + 15) & ~15;
  m_nOutSize = aw * ah * 3;
  if (m_nOutSize < 32768) m_nOutSize = 32768;
  m_pOutBuf = new (std::nothrow) BYTE[size_t(m_nOutSize)];
  return m_pOutBuf ? S_OK : E_OUTOFMEMORY;
}

const BYTE* CWMVideoEncoder::PrivateData(DWORD* pcb) const {
  if (pcb) *pcb = 0;
  if (!m_pDmo || m_outType.mt.cbFormat <= sizeof(VIDEOINFOHEADER)) return nullptr;
  if (pcb) *pcb = m_outType.mt.cbFormat - DWORD(sizeof(VIDEOINFOHEADER));
  return m_outType.mt.pbFormat + sizeof(VIDEOINFOHEADER);
}

int CWMVideoEncoder::Encode(const BYTE* pPicture, int nLength, BYTE* pOut, int* pnOutLength, DWORD dwForceKey) {
  if (!m_pDmo || !pnOutLength) return 0;
  m_pIn->SetProperty(WM_SampleExtensionGUID_OutputCleanPoint, &dwForceKey, sizeof dwForceKey);
  if (FAILED(DmoProcessInput(m_pDmo, const_cast<BYTE*>(pPicture), nLength, -1, -1, m_pIn))) return 0;
  DWORD status = 0;
  if (DmoProcessOutput(m_pDmo, m_pOutBuf, m_nOutSize, &status, nullptr, nullptr, m_pOut) != S_OK) return 0;
  DWORD n = 0;
  m_pOut->GetLength(&n);
  if (n == 0 || int(n) > *pnOutLength || !pOut) return 0;
  std::memcpy(pOut, m_pOutBuf, n);
  *pnOutLength = int(n);
  return (status & DMO_OUTPUT_DATA_BUFFERF_SYNCPOINT) ? 1 : 2;
}

void CWMVideoEncoder::Close() {
  releaseAll(m_pDmo, m_pIn, m_pOut);
  MoFreeMediaType(&m_outType.mt);
  std::memset(&m_outType.mt, 0, sizeof m_outType.mt);
  delete[] m_pOutBuf;
  m_pOutBuf = nullptr;
  m_nOutSize = 0;
}

// CWMAudioEncoder

BOOL CWMAudioEncoder::Open(const WM_AUDIO_ENC_SETTINGS& s) {
  if (m_pDmo) return FALSE;
  m_settings = s;
  if (s.wfxIn.wFormatTag != WAVE_FORMAT_PCM) {
    m_hrLast = E_INVALIDARG;
    return FALSE;
  }
  m_hrLast = OpenInner();
  if (FAILED(m_hrLast)) {
    HRESULT keep = m_hrLast;
    Close();
    m_hrLast = keep;
    return FALSE;
  }
  return TRUE;
}

HRESULT CWMAudioEncoder::OpenInner() {
  const WM_AUDIO_ENC_SETTINGS& s = m_settings;
  if (!makeBuffers(m_pIn, m_pOut)) return E_OUTOFMEMORY;
  const CLSID* clsid = s.nSelector == 2 ? &CLSID_CWMAEncMediaObject
                       : s.nSelector == 1 ? &CLSID_CWMSPEncMediaObject
                                          : nullptr;
  if (!clsid) return WMC_E_BAD_SELECTOR;
  HRESULT hr = CoCreateInstance(*clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IMediaObject,
                                reinterpret_cast<void**>(&m_pDmo));
  if (FAILED(hr)) return hr;
  IPropertyBag* bag = nullptr;
  bool needBag = s.bVBR || s.nPasses > 1 || (s.bPeak && s.bVBR) || (s.nSelector == 1 && !s.bMusic);
  if (needBag && FAILED(m_pDmo->QueryInterface(IID_IPropertyBag, reinterpret_cast<void**>(&bag))))
    return s.bVBR ? WMC_E_A_VBRENABLED : WMC_E_A_PASSES;
  hr = S_OK;
  if (s.bVBR && FAILED(writeVar(bag, u"_VBRENABLED", VT_BOOL, 1))) hr = WMC_E_A_VBRENABLED;
  if (SUCCEEDED(hr) && s.nPasses > 1 && FAILED(writeVar(bag, u"_PASSESUSED", VT_I4, s.nPasses))) hr = WMC_E_A_PASSES;
  if (SUCCEEDED(hr) && s.bPeak && s.bVBR) {
    if (FAILED(writeVar(bag, u"_RMAX", VT_I4, s.nPeakBitrate)))
      hr = WMC_E_A_RMAX;
    else if (FAILED(writeVar(bag, u"_BMAX", VT_I4, s.nBufferWindow)))
      hr = WMC_E_A_BMAX;
  }
  if (SUCCEEDED(hr) && s.nSelector == 1 && !s.bMusic && FAILED(writeVar(bag, u"MusicSpeechClassMode", VT_I4, 2)))
    hr = WMC_E_A_MUSICSPEECH;
  if (bag) bag->Release();
  if (FAILED(hr)) return hr;

  // Output type: same rate, channels and bits as the input.
  int chosen = -1, cheapest = -1;
  DWORD cheapestRate = 0xFFFFFFFFu;
  for (DWORD i = 0;; ++i) {
    CWMMediaType t;
    hr = m_pDmo->GetOutputType(0, i, &t.mt);
    if (hr == DMO_E_NO_MORE_ITEMS) break;
    if (FAILED(hr)) return hr;
    if (t.mt.formattype != FORMAT_WaveFormatEx || !t.mt.pbFormat || t.mt.cbFormat < sizeof(WAVEFORMATEX))
      return WMC_E_NO_OUTPUT_TYPE;
    WAVEFORMATEX wf;
    std::memcpy(&wf, t.mt.pbFormat, sizeof wf);
    if (wf.nSamplesPerSec != s.wfxIn.nSamplesPerSec || wf.nChannels != s.wfxIn.nChannels ||
        wf.wBitsPerSample != s.wfxIn.wBitsPerSample)
      continue;
    if (s.bVBR && s.nPasses <= 1) {
      if ((wf.nAvgBytesPerSec & 0x7FFFFF00u) == 0x7FFFFF00u && (wf.nAvgBytesPerSec & 0xFF) == DWORD(s.nVBRQuality)) {
        chosen = int(i);
        break;
      }
      continue;
    }
    if (s.bLowDelay && wf.nBlockAlign) {
      DWORD blocksPerSec = wf.nAvgBytesPerSec / wf.nBlockAlign;
      if (blocksPerSec < (wf.nAvgBytesPerSec > 4000 ? 5u : 3u)) continue;
    }
    if (wf.nAvgBytesPerSec < cheapestRate) {
      cheapestRate = wf.nAvgBytesPerSec;
      cheapest = int(i);
    }
    long long diff = (long long)wf.nAvgBytesPerSec * 8 - s.nBitrate;
    if (diff < 0) diff = -diff;
    if (diff < s.nBitrate / 5) {
      chosen = int(i);
      break;
    }
  }
  if (chosen < 0) chosen = cheapest;
  if (chosen < 0) return WMC_E_NO_TYPES;
  MoFreeMediaType(&m_outType.mt);
  hr = m_pDmo->GetOutputType(0, DWORD(chosen), &m_outType.mt);
  if (FAILED(hr)) return hr;
  hr = m_pDmo->SetOutputType(0, &m_outType.mt, 0);
  if (FAILED(hr)) return hr;
  CWMMediaType in;
  hr = MoInitMediaType(&in.mt, sizeof(WAVEFORMATEX));
  if (FAILED(hr)) return hr;
  in.mt.majortype = MEDIATYPE_Audio;
  in.mt.subtype = MEDIASUBTYPE_PCM;
  in.mt.bFixedSizeSamples = TRUE;
  in.mt.formattype = FORMAT_WaveFormatEx;
  in.mt.lSampleSize = s.wfxIn.nBlockAlign;
  WAVEFORMATEX wf = s.wfxIn;
  wf.cbSize = 0;
  std::memcpy(in.mt.pbFormat, &wf, sizeof wf);
  hr = m_pDmo->SetInputType(0, &in.mt, 0);
  if (FAILED(hr)) return hr;
  return sizesKnown(m_pDmo);
}

BOOL CWMAudioEncoder::Encode(const BYTE* pPcm, int nLength, BYTE* pOut, int* pnOutLength, LONGLONG* pllTime,
                             LONGLONG* pllDuration) {
  if (!m_pDmo || !pnOutLength || !pllTime || !pllDuration) return FALSE;
  int room = *pnOutLength;
  *pnOutLength = 0;
  if (FAILED(DmoProcessInput(m_pDmo, const_cast<BYTE*>(pPcm), nLength, *pllTime, *pllDuration, m_pIn))) return FALSE;
  DWORD status = 0;
  LONGLONG t = *pllTime, d = *pllDuration;
  if (DmoProcessOutput(m_pDmo, pOut, room, &status, &t, &d, m_pOut) != S_OK) return FALSE;
  DWORD n = 0;
  m_pOut->GetLength(&n);
  *pnOutLength = int(n);
  *pllTime = t;
  *pllDuration = d;
  return TRUE;
}

void CWMAudioEncoder::Close() {
  releaseAll(m_pDmo, m_pIn, m_pOut);
  MoFreeMediaType(&m_outType.mt);
  std::memset(&m_outType.mt, 0, sizeof m_outType.mt);
}

// CWMVideoDecoder

BOOL CWMVideoDecoder::Open(const WM_DECODER_OPEN& o) {
  if (m_pDmo) return FALSE;
  m_hrLast = OpenInner(o);
  if (FAILED(m_hrLast)) {
    HRESULT keep = m_hrLast;
    Close();
    m_hrLast = keep;
    return FALSE;
  }
  return TRUE;
}

HRESULT CWMVideoDecoder::OpenInner(const WM_DECODER_OPEN& o) {
  const WM_COLOUR_FORM* form = WMColourForm(o.nCode);
  if (!form || !o.pbFormat || o.cbFormat < sizeof(VIDEOINFOHEADER)) return E_INVALIDARG;
  if (!makeBuffers(m_pIn, m_pOut)) return E_OUTOFMEMORY;
  CWMMediaType in;
  HRESULT hr = MoInitMediaType(&in.mt, o.cbFormat);
  if (FAILED(hr)) return hr;
  in.mt.majortype = MEDIATYPE_Video;
  in.mt.subtype = MEDIASUBTYPE_WMV3;
  in.mt.formattype = FORMAT_VideoInfo;
  std::memcpy(in.mt.pbFormat, o.pbFormat, o.cbFormat);
  hr = CoCreateInstance(CLSID_CWMVDecMediaObject, nullptr, CLSCTX_INPROC_SERVER, IID_IMediaObject,
                        reinterpret_cast<void**>(&m_pDmo));
  if (FAILED(hr)) return hr;
  hr = m_pDmo->SetInputType(0, &in.mt, 0);
  if (FAILED(hr)) return hr;
  for (DWORD i = 0;; ++i) {
    CWMMediaType t;
    hr = m_pDmo->GetOutputType(0, i, &t.mt);
    if (hr == DMO_E_NO_MORE_ITEMS) return WMC_E_D_NO_COLOUR;
    if (FAILED(hr)) return hr;
    if (t.mt.formattype != FORMAT_VideoInfo || !t.mt.pbFormat || t.mt.cbFormat < sizeof(VIDEOINFOHEADER))
      return WMC_E_D_NOT_VIDEOINFO;
    VIDEOINFOHEADER vih;
    std::memcpy(&vih, t.mt.pbFormat, sizeof vih);
    if (vih.bmiHeader.biCompression != form->dwDecoderCompression || vih.bmiHeader.biBitCount != form->wBits)
      continue;
    hr = m_pDmo->SetOutputType(0, &t.mt, 0);
    if (FAILED(hr)) return hr;
    m_outVih = vih;
    break;
  }
  return sizesKnown(m_pDmo);
}

BOOL CWMVideoDecoder::Decode(const BYTE* pData, int nLength, BYTE* pOut, int* pnOutLength) {
  if (!m_pDmo || !pnOutLength) return FALSE;
  int room = *pnOutLength;
  *pnOutLength = 0;
  HRESULT hr = DmoProcessInput(m_pDmo, const_cast<BYTE*>(pData), nLength, -1, -1, m_pIn);
  if (FAILED(hr)) return FALSE;
  DWORD status = 0;
  hr = DmoProcessOutput(m_pDmo, pOut, room, &status, nullptr, nullptr, m_pOut);
  if (FAILED(hr)) return FALSE;
  DWORD n = 0;
  if (hr == S_OK) m_pOut->GetLength(&n);
  *pnOutLength = int(n);
  return TRUE;
}

void CWMVideoDecoder::Close() { releaseAll(m_pDmo, m_pIn, m_pOut); }

// CWMAudioDecoder

BOOL CWMAudioDecoder::Open(const WM_DECODER_OPEN& o) {
  if (m_pDmo) return FALSE;
  m_hrLast = OpenInner(o);
  if (FAILED(m_hrLast)) {
    HRESULT keep = m_hrLast;
    Close();
    m_hrLast = keep;
    return FALSE;
  }
  return TRUE;
}

HRESULT CWMAudioDecoder::OpenInner(const WM_DECODER_OPEN& o) {
  if (!o.pbFormat || o.cbFormat < sizeof(WAVEFORMATEX)) return E_INVALIDARG;
  const CLSID* clsid = o.nCode == 2 ? &CLSID_CWMADecMediaObject : o.nCode == 1 ? &CLSID_CWMSPDecMediaObject : nullptr;
  if (!clsid) return WMC_E_BAD_SELECTOR;
  if (!makeBuffers(m_pIn, m_pOut)) return E_OUTOFMEMORY;
  CWMMediaType in;
  HRESULT hr = MoInitMediaType(&in.mt, o.cbFormat);
  if (FAILED(hr)) return hr;
  in.mt.majortype = MEDIATYPE_Audio;
  in.mt.subtype = MEDIASUBTYPE_WMAUDIO2;
  in.mt.formattype = FORMAT_WaveFormatEx;
  std::memcpy(in.mt.pbFormat, o.pbFormat, o.cbFormat);
  hr = CoCreateInstance(*clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IMediaObject, reinterpret_cast<void**>(&m_pDmo));
  if (FAILED(hr)) return hr;
  hr = m_pDmo->SetInputType(0, &in.mt, 0);
  if (FAILED(hr)) return hr;
  CWMMediaType out;
  if (FAILED(m_pDmo->GetOutputType(0, 0, &out.mt))) return WMC_E_NO_TYPES;
  if (out.mt.formattype != FORMAT_WaveFormatEx || !out.mt.pbFormat || out.mt.cbFormat < sizeof(WAVEFORMATEX))
    return WMC_E_NO_OUTPUT_TYPE;
  if (FAILED(m_pDmo->SetOutputType(0, &out.mt, 0))) return WMC_E_A_OUTPUT_NOT_TAKEN;
  std::memcpy(&m_outWfx, out.mt.pbFormat, sizeof m_outWfx);
  return sizesKnown(m_pDmo);
}

BOOL CWMAudioDecoder::Decode(const BYTE* pData, int nLength, BYTE* pOut, int* pnOutLength) {
  if (!m_pDmo || !pnOutLength) return FALSE;
  int room = *pnOutLength;
  *pnOutLength = 0;
  HRESULT hr = DmoProcessInput(m_pDmo, const_cast<BYTE*>(pData), nLength, -1, -1, m_pIn);
  if (FAILED(hr) && hr != WMC_E_NOT_ACCEPTING) return FALSE;
  int total = 0;
  for (;;) {
    if (room - total <= 0) break;
    DWORD status = 0;
    hr = DmoProcessOutput(m_pDmo, pOut + total, room - total, &status, nullptr, nullptr, m_pOut);
    if (hr != S_OK) break;
    DWORD n = 0;
    m_pOut->GetLength(&n);
    total += int(n);
    if (!(status & DMO_OUTPUT_DATA_BUFFERF_INCOMPLETE)) break;
  }
  *pnOutLength = total;
  return TRUE;
}

void CWMAudioDecoder::Close() { releaseAll(m_pDmo, m_pIn, m_pOut); }

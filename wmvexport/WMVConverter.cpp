#include "WMVConverter.h"

#include <cstring>
#include <new>

#include "FrameConverter.h"
#include "Log.h"
#include "WMVLog.h"
#include "mlang.h"

namespace {

constexpr int kQueueBuffers = 2;
constexpr DWORD kQueueBufferSize = 1440000;
constexpr DWORD kVideoOutSize = 0x40000;
constexpr DWORD kAudioOutSize = 0x8000;
constexpr LONGLONG kVideoSetBackMs = 1800;
constexpr DWORD kMaxFormat = 65535;
constexpr DWORD kWorkerWaitMs = 1000;

constexpr GUID kAsfHeader = {0x75B22630, 0x668E, 0x11CF, {0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C}};
constexpr GUID kAsfStreamProperties = {0xB7DC0791, 0xA9B7, 0x11CF, {0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65}};
constexpr GUID kAsfFileProperties = {0x8CABDCA1, 0xA947, 0x11CF, {0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65}};
constexpr GUID kAsfVideoMedia = {0xBC19EFC0, 0x5B4D, 0x11CF, {0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B}};

QWORD get64(const BYTE* p) {
  QWORD v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
  return v;
}
DWORD get32(const BYTE* p) { return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24; }
void put64(BYTE* p, QWORD v) {
  for (int i = 0; i < 8; ++i) p[i] = BYTE(v >> (8 * i));
}
void put32(BYTE* p, DWORD v) {
  for (int i = 0; i < 4; ++i) p[i] = BYTE(v >> (8 * i));
}
bool isGuid(const BYTE* p, const GUID& g) {
  BYTE b[16];
  put32(b, g.Data1);
  b[4] = BYTE(g.Data2), b[5] = BYTE(g.Data2 >> 8), b[6] = BYTE(g.Data3), b[7] = BYTE(g.Data3 >> 8);
  std::memcpy(b + 8, g.Data4, 8);
  return std::memcmp(p, b, 16) == 0;
}

// Bytes of one input frame of the parameters' format.
DWORD pictureBytes(const WMV_CONVERT_PARAMS& p) {
  DWORD w = p.wWidth, h = p.wHeight, bits = p.wBitCount;
  if (p.dwCompression == BI_RGB || p.dwCompression == BI_BITFIELDS) return ((w * bits + 31) & ~31u) / 8 * h;
  return w * h * bits / 8;
}

}  // namespace

// ---- header patch ------------------------------------------------------------

HRESULT WMVPatchHeader(const BYTE* h, DWORD cb, const BYTE* priv, DWORD cbPriv, std::vector<BYTE>& out) {
  if (!h || cb < 30 || !isGuid(h, kAsfHeader)) return E_FAIL;
  QWORD headerSize = get64(h + 16);
  if (headerSize < 30 || headerSize > cb) return E_FAIL;
  DWORD count = get32(h + 24);
  QWORD at = 30;
  QWORD fileProps = 0;  // the file size there grows too, once it is known
  for (DWORD i = 0; i < count && at + 24 <= headerSize; ++i) {
    const BYTE* obj = h + at;
    QWORD size = get64(obj + 16);
    if (size < 24 || size > headerSize - at) return E_FAIL;
    if (isGuid(obj, kAsfFileProperties) && size >= 104) fileProps = at;
    if (isGuid(obj, kAsfStreamProperties) && size >= 40 && isGuid(obj + 24, kAsfVideoMedia)) {
      // Every field changed must lie inside the object: the bitmap header's
      // size ends at 93.
      if (size < 93) return E_FAIL;
      DWORD formatSize = DWORD(obj[87]) | DWORD(obj[88]) << 8;
      if (formatSize + cbPriv > kMaxFormat) return E_FAIL;
      DWORD typeLen = get32(obj + 64), biSize = get32(obj + 89);
      if (QWORD(typeLen) + cbPriv > 0xFFFFFFFFull || QWORD(biSize) + cbPriv > 0xFFFFFFFFull) return E_FAIL;
      QWORD end = at + size;
      out.assign(h, h + end);
      out.insert(out.end(), priv, priv + cbPriv);
      out.insert(out.end(), h + end, h + cb);
      BYTE* o = out.data();
      put64(o + 16, headerSize + cbPriv);
      BYTE* s = o + at;
      put64(s + 16, size + cbPriv);
      put32(s + 64, typeLen + cbPriv);
      s[87] = BYTE(formatSize + cbPriv), s[88] = BYTE((formatSize + cbPriv) >> 8);
      put32(s + 89, biSize + cbPriv);
      if (fileProps && get64(o + fileProps + 40)) put64(o + fileProps + 40, get64(o + fileProps + 40) + cbPriv);
      return S_OK;
    }
    at += size;
  }
  return E_FAIL;
}

// ---- writer sink -------------------------------------------------------------

HRESULT CWMVWriterSink::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IWMWriterSink) {
    *ppv = static_cast<IWMWriterSink*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG CWMVWriterSink::AddRef() { return ULONG(InterlockedIncrement(&m_lRef)); }

ULONG CWMVWriterSink::Release() {
  LONG n = InterlockedDecrement(&m_lRef);
  if (n == 0) delete this;
  return ULONG(n < 0 ? 0 : n);
}

HRESULT CWMVWriterSink::OnHeader(INSSBuffer* pHeader) {
  if (!m_pTarget) return E_UNEXPECTED;
  if (m_private.empty()) return m_pTarget->OnHeader(pHeader);
  BYTE* p = nullptr;
  DWORD cb = 0;
  if (!pHeader || FAILED(pHeader->GetBufferAndLength(&p, &cb))) return E_FAIL;
  std::vector<BYTE> patched;
  if (FAILED(WMVPatchHeader(p, cb, m_private.data(), DWORD(m_private.size()), patched))) return E_FAIL;
  INSSBuffer* buf = nullptr;
  HRESULT hr = m_alloc.Alloc(DWORD(patched.size()), &buf);
  if (FAILED(hr)) return hr;
  BYTE* d = nullptr;
  buf->GetBuffer(&d);
  std::memcpy(d, patched.data(), patched.size());
  buf->SetLength(DWORD(patched.size()));
  hr = m_pTarget->OnHeader(buf);
  buf->Release();
  return hr;
}

HRESULT CWMVWriterSink::IsRealTime(BOOL* pf) {
  if (!pf) return E_POINTER;
  *pf = FALSE;
  return S_OK;
}

HRESULT CWMVWriterSink::AllocateDataUnit(DWORD cb, INSSBuffer** pp) { return m_alloc.Alloc(cb, pp); }

HRESULT CWMVWriterSink::OnDataUnit(INSSBuffer* p) { return m_pTarget ? m_pTarget->OnDataUnit(p) : E_UNEXPECTED; }

// ---- encoders and profile ----------------------------------------------------

HRESULT CWMVEncoder::OpenAudio(const WMV_CONVERT_PARAMS& p) {
  WM_AUDIO_ENC_SETTINGS s{};
  s.wfxIn = p.wfxAudio;
  s.nBitrate = int(p.dwAudioBitrate);
  s.nVBRQuality = 85;
  s.nBufferWindow = 5000;
  s.nPeakBitrate = int(p.dwAudioBitrate);
  s.nPasses = 1;
  s.nSelector = 2;
  m_pAudio = new (std::nothrow) CWMAudioEncoder;
  if (m_pAudio && m_pAudio->Open(s)) {
    m_bAudioOpen = TRUE;
    return S_OK;
  }
  delete m_pAudio;
  m_pAudio = nullptr;
  WMVLog().ReallyPrintLine("OpenWMVEncoder open audio failed bitrate=%d \n", int(p.dwAudioBitrate));
  return E_FAIL;
}

HRESULT CWMVEncoder::OpenVideo(const WMV_CONVERT_PARAMS& p) {
  struct Code {
    DWORD fourcc;
    int index;
  } static const kCodes[] = {
      {AmFourCC('I', 'Y', 'U', 'V'), 1}, {AmFourCC('I', '4', '2', '0'), 2}, {AmFourCC('Y', 'V', '1', '2'), 3},
      {AmFourCC('Y', 'U', 'Y', '2'), 4}, {AmFourCC('Y', 'U', 'Y', 'V'), 5}, {AmFourCC('U', 'Y', 'V', 'Y'), 6},
      {AmFourCC('Y', 'V', 'Y', 'U'), 7},
  };
  int index = 0;
  if (p.dwCompression == BI_RGB) {
    index = p.wBitCount == 16 ? 10 : p.wBitCount == 24 ? 12 : p.wBitCount == 32 ? 13 : 0;
  } else if (p.dwCompression == BI_BITFIELDS && p.wBitCount == 16) {
    // RGB565 goes to the encoder as I420 through the colour converter.
    BITMAPINFOHEADER in{}, out{};
    in.biSize = out.biSize = sizeof in;
    in.biWidth = out.biWidth = p.wWidth;
    in.biHeight = out.biHeight = p.wHeight;
    in.biPlanes = out.biPlanes = 1;
    in.biBitCount = 16;
    in.biCompression = BI_BITFIELDS;
    in.biSizeImage = DWORD(p.wWidth) * p.wHeight * 2;
    out.biBitCount = 12;
    out.biCompression = AmFourCC('I', '4', '2', '0');
    out.biSizeImage = DWORD(p.wWidth) * p.wHeight * 12 / 8;
    m_pConverter = new (std::nothrow) CFrameConverter;
    m_dwConverted = out.biSizeImage + 1024;
    m_pConverted = new (std::nothrow) BYTE[m_dwConverted];
    if (!m_pConverter || !m_pConverted) return E_OUTOFMEMORY;
    m_pConverter->SetFormat(in, out);
    index = 2;
  } else {
    for (const Code& c : kCodes)
      if (c.fourcc == p.dwCompression) index = c.index;
    if (!index) WMVLog().ReallyPrintLine("unknow video format =%d\n", int(p.dwCompression));
  }
  WM_VIDEO_ENC_SETTINGS s{};
  s.nSubtype = WMV_SUBTYPE_WMV3;  // served as kWMV9EncodeSubtype
  s.nColour = index;
  s.nWidth = p.wWidth;
  s.nHeight = p.wHeight;
  s.dFps = p.wFrameRate;
  s.nBitrate = int(p.dwVideoBitrate);
  s.nKeyDist = p.wKeyInterval * 1000;
  s.nCrisp = p.wQuality;
  s.nVBRQuality = 85;
  m_pVideo = new (std::nothrow) CWMVideoEncoder;
  if (m_pVideo && m_pVideo->Open(s)) {
    m_bVideoOpen = TRUE;
    return S_OK;
  }
  delete m_pVideo;
  m_pVideo = nullptr;
  WMVLog().ReallyPrintLine(
      "OpenWMVEncoder open video failed  frmae=%d, bitrate=%d, height=%d, width=%d, quality=%d, bitcount=%d\n",
      int(p.wFrameRate), int(p.dwVideoBitrate), int(p.wHeight), int(p.wWidth), int(p.wQuality), int(p.wBitCount));
  return E_FAIL;
}

namespace {

// The RFC 1766 name of the system's default locale; empty when unknown.
BSTR localeName() {
  IMultiLanguage* ml = nullptr;
  BSTR name = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_CMultiLanguage, nullptr, CLSCTX_INPROC_SERVER, IID_IMultiLanguage,
                                 reinterpret_cast<void**>(&ml)))) {
    ml->GetRfc1766FromLcid(GetSystemDefaultLCID(), &name);
    ml->Release();
  }
  return name;
}

HRESULT addStream(IWMProfile* profile, const GUID& type, const DMO_MEDIA_TYPE* mt, DWORD bitrate, WORD number,
                  const char* nameFormat, int nameNumber, const WMV_CONVERT_PARAMS* video) {
  IWMStreamConfig* cfg = nullptr;
  HRESULT hr = profile->CreateNewStream(type, &cfg);
  if (FAILED(hr)) return hr;
  IWMMediaProps* props = nullptr;
  hr = cfg->QueryInterface(IID_IWMMediaProps, reinterpret_cast<void**>(&props));
  if (SUCCEEDED(hr)) {
    hr = props->SetMediaType(const_cast<DMO_MEDIA_TYPE*>(mt));
    props->Release();
  }
  if (SUCCEEDED(hr)) hr = cfg->SetBitrate(bitrate);
  if (SUCCEEDED(hr)) hr = cfg->SetBufferWindow(8000);
  if (SUCCEEDED(hr) && video) {
    IWMVideoMediaProps* vp = nullptr;
    hr = cfg->QueryInterface(IID_IWMVideoMediaProps, reinterpret_cast<void**>(&vp));
    if (SUCCEEDED(hr)) {
      hr = vp->SetQuality(video->wQuality > 100 ? 100 : video->wQuality);
      if (SUCCEEDED(hr)) hr = vp->SetMaxKeyFrameSpacing(LONGLONG(video->wKeyInterval) * 10000000);
      vp->Release();
    }
  }
  if (SUCCEEDED(hr)) {
    IWMPropertyVault* vault = nullptr;
    hr = cfg->QueryInterface(IID_IWMPropertyVault, reinterpret_cast<void**>(&vault));
    if (SUCCEEDED(hr)) {
      BOOL off = FALSE;
      hr = vault->SetProperty(u"_VBRENABLED", WMT_TYPE_BOOL, reinterpret_cast<BYTE*>(&off), sizeof off);
      vault->Release();
    }
  }
  if (SUCCEEDED(hr)) {
    IWMStreamConfig3* c3 = nullptr;
    if (SUCCEEDED(cfg->QueryInterface(IID_IWMStreamConfig3, reinterpret_cast<void**>(&c3)))) {
      BSTR lang = localeName();
      if (lang) c3->SetLanguage(lang);
      SysFreeString(lang);
      c3->Release();
    }
  }
  if (SUCCEEDED(hr)) hr = cfg->SetStreamNumber(number);
  if (SUCCEEDED(hr)) {
    char name[32];
    std::snprintf(name, sizeof name, nameFormat, nameNumber);
    WCHAR wname[32] = {};
    for (int i = 0; name[i] && i < 31; ++i) wname[i] = WCHAR(name[i]);
    hr = cfg->SetStreamName(wname);
  }
  if (SUCCEEDED(hr)) hr = profile->AddStream(cfg);
  cfg->Release();
  return hr;
}

}  // namespace

HRESULT CWMVEncoder::BuildProfile(const WMV_CONVERT_PARAMS& p, IWMProfile** ppProfile) {
  IWMProfileManager* mgr = nullptr;
  HRESULT hr = WMCreateProfileManager(&mgr);
  if (FAILED(hr)) return hr;
  IWMProfile* profile = nullptr;
  hr = mgr->CreateEmptyProfile(WMT_VER_9_0, &profile);
  mgr->Release();
  if (FAILED(hr)) return hr;
  if (m_bAudioOpen) {
    const DMO_MEDIA_TYPE* mt = m_pAudio->OutputFormat();
    WAVEFORMATEX wf;
    std::memcpy(&wf, mt->pbFormat, sizeof wf);
    hr = addStream(profile, WMMEDIATYPE_Audio, mt, wf.nAvgBytesPerSec * 8, 1, "Audio%d", 2, nullptr);
  }
  if (SUCCEEDED(hr) && m_bVideoOpen) {
    WORD number = m_bAudioOpen ? 2 : 1;
    hr = addStream(profile, WMMEDIATYPE_Video, m_pVideo->OutputFormat(), p.dwVideoBitrate, number, "Video%d",
                   number + 1, &p);
  }
  if (SUCCEEDED(hr)) hr = profile->SetName(u"Zel");
  if (FAILED(hr)) {
    profile->Release();
    return hr;
  }
  *ppProfile = profile;
  return S_OK;
}

void CWMVEncoder::Close() {
  if (m_pAudio) m_pAudio->Close();
  if (m_pVideo) m_pVideo->Close();
  delete m_pAudio;
  delete m_pVideo;
  m_pAudio = nullptr;
  m_pVideo = nullptr;
  m_bAudioOpen = m_bVideoOpen = FALSE;
  delete m_pConverter;
  m_pConverter = nullptr;
  delete[] m_pConverted;
  m_pConverted = nullptr;
  m_dwConverted = 0;
}

// ---- writer wrapper ------------------------------------------------------------

HRESULT CWMWriterWrapper::Open(IWMProfile* pProfile, IWMWriterSink* pSink) {
  Close();
  HRESULT hr = WMCreateWriter(nullptr, &m_pWriter);
  if (SUCCEEDED(hr)) hr = m_pWriter->QueryInterface(IID_IWMWriterAdvanced, reinterpret_cast<void**>(&m_pAdvanced));
  if (SUCCEEDED(hr)) hr = m_pAdvanced->AddSink(pSink);
  if (FAILED(hr)) return hr;
  m_pSink = pSink;
  m_pSink->AddRef();
  hr = m_pWriter->SetProfile(pProfile);
  if (FAILED(hr)) return hr;
  DWORD count = 0;
  pProfile->GetStreamCount(&count);
  for (DWORD i = 0; i < count; ++i) {
    IWMStreamConfig* cfg = nullptr;
    if (FAILED(pProfile->GetStream(i, &cfg))) continue;
    GUID type{};
    WORD number = 0;
    cfg->GetStreamType(&type);
    cfg->GetStreamNumber(&number);
    cfg->Release();
    if (type == WMMEDIATYPE_Audio) m_wAudioStream = number, m_bAudio = TRUE;
    if (type == WMMEDIATYPE_Video) m_wVideoStream = number, m_bVideo = TRUE;
  }
  DWORD inputs = 0;
  m_pWriter->GetInputCount(&inputs);
  for (DWORD i = 0; i < inputs && SUCCEEDED(hr); ++i) hr = m_pWriter->SetInputProps(i, nullptr);
  if (SUCCEEDED(hr)) hr = m_pAdvanced->SetSyncTolerance(10000);
  if (SUCCEEDED(hr)) hr = m_pAdvanced->SetLiveSource(TRUE);
  if (SUCCEEDED(hr)) hr = m_pWriter->BeginWriting();
  return hr;
}

HRESULT CWMWriterWrapper::WriteSample(WORD wStream, QWORD qwTime, QWORD qwDuration, DWORD dwFlags, const BYTE* pData,
                                      DWORD cb) {
  if (!m_pWriter) return E_UNEXPECTED;
  INSSBuffer* buf = nullptr;
  HRESULT hr = m_pWriter->AllocateSample(cb, &buf);
  if (FAILED(hr)) return hr;
  BYTE* p = nullptr;
  buf->GetBuffer(&p);
  std::memcpy(p, pData, cb);
  buf->SetLength(cb);
  hr = m_pAdvanced->WriteStreamSample(wStream, qwTime, 0, qwDuration, dwFlags, buf);
  buf->Release();
  return hr;
}

void CWMWriterWrapper::Close() {
  if (m_pWriter) {
    m_pWriter->Flush();
    m_pWriter->EndWriting();
  }
  if (m_pAdvanced && m_pSink) m_pAdvanced->RemoveSink(m_pSink);
  if (m_pSink) m_pSink->Release();
  if (m_pAdvanced) m_pAdvanced->Release();
  if (m_pWriter) m_pWriter->Release();
  m_pSink = nullptr;
  m_pAdvanced = nullptr;
  m_pWriter = nullptr;
  m_bAudio = m_bVideo = FALSE;
  m_wAudioStream = m_wVideoStream = 0;
}

// ---- converter -----------------------------------------------------------------

CWMVConverter::CWMVConverter() : m_queue(kQueueBuffers, kQueueBufferSize) {
  m_hStop = CreateEvent(nullptr, TRUE, FALSE, nullptr);
}

CWMVConverter::~CWMVConverter() {
  Close();
  CloseHandle(m_hStop);
}

HRESULT CWMVConverter::Open(const WMV_CONVERT_PARAMS* p) {
  Close();
  if (!p) return E_POINTER;
  if (!p->bAudio && !p->bVideo) return E_INVALIDARG;
  HRESULT hr = OpenInner(p);
  if (FAILED(hr)) Close();
  return hr;
}

HRESULT CWMVConverter::OpenInner(const WMV_CONVERT_PARAMS* p) {
  m_params = *p;
  // Caller data the worker would otherwise trust.
  if (!std::memchr(m_params.szFileName, 0, sizeof m_params.szFileName) || !m_params.szFileName[0]) return E_INVALIDARG;
  const WAVEFORMATEX& wf = m_params.wfxAudio;
  if (m_params.bAudio && (wf.wFormatTag != WAVE_FORMAT_PCM || !wf.nChannels || !wf.nSamplesPerSec ||
                          !wf.nBlockAlign || !wf.nAvgBytesPerSec))
    return E_INVALIDARG;
  if (m_params.bVideo && (!m_params.wWidth || !m_params.wHeight || (m_params.wWidth & 1) || (m_params.wHeight & 1) ||
                          !m_params.wFrameRate))
    return E_INVALIDARG;
  m_dwPicture = m_params.bVideo ? pictureBytes(m_params) : 0;

  HRESULT hr = S_OK;
  if (m_params.bAudio) hr = m_encoder.OpenAudio(m_params);
  if (SUCCEEDED(hr) && m_params.bVideo) hr = m_encoder.OpenVideo(m_params);
  if (FAILED(hr)) return hr;

  m_pWriterSink = new (std::nothrow) CWMVWriterSink;
  if (!m_pWriterSink) return E_OUTOFMEMORY;
  DWORD cbPriv = 0;
  const BYTE* priv = m_encoder.m_bVideoOpen ? m_encoder.m_pVideo->PrivateData(&cbPriv) : nullptr;
  if (priv && cbPriv) m_pWriterSink->SetPrivateData(priv, cbPriv);
  m_pWriterSink->SetTarget(this);

  IWMProfile* profile = nullptr;
  hr = m_encoder.BuildProfile(m_params, &profile);
  if (FAILED(hr)) return hr;
  hr = m_writer.Open(profile, m_pWriterSink);
  profile->Release();
  if (FAILED(hr)) return hr;

  if (m_params.bAudio) m_pAudioOut = new (std::nothrow) BYTE[kAudioOutSize];
  if (m_params.bVideo) m_pVideoOut = new (std::nothrow) BYTE[kVideoOutSize];
  if ((m_params.bAudio && !m_pAudioOut) || (m_params.bVideo && !m_pVideoOut)) return E_OUTOFMEMORY;

  int n = MultiByteToWideChar(CP_ACP, 0, m_params.szFileName, -1, nullptr, 0);
  if (n <= 0) return E_INVALIDARG;
  std::vector<WCHAR> wname(size_t(n) + 1, 0);
  MultiByteToWideChar(CP_ACP, 0, m_params.szFileName, -1, wname.data(), n);
  IWMWriterFileSink* sink = nullptr;
  hr = WMCreateWriterFileSink(&sink);
  if (FAILED(hr)) return hr;
  hr = sink->Open(wname.data());
  if (FAILED(hr)) {
    sink->Release();
    return hr;
  }
  {
    CCritScope lock(m_cs);
    m_pFileSink = sink;
    if (m_pHeader) hr = m_pFileSink->OnHeader(m_pHeader);
  }
  if (FAILED(hr)) return hr;

  ResetEvent(m_hStop);
  m_queue.ResetStop();
  m_bClockStarted = false;
  m_llElapsed = 0;
  m_hThread = CreateThread(nullptr, 0, ThreadProc, this, 0, &m_dwThreadId);
  return m_hThread ? S_OK : E_FAIL;
}

DWORD CWMVConverter::MaxEntry(int nType) const {
  if (nType == WMV_SAMPLE_VIDEO) return m_dwPicture;
  // One second of sound in one piece at most.
  if (nType == WMV_SAMPLE_AUDIO) return m_params.wfxAudio.nAvgBytesPerSec;
  return 0;
}

void CWMVConverter::WriteData(int nType, const BYTE* pData, int nLength) {
  if (!pData || nLength <= 0) return;
  DWORD len = DWORD(nLength);
  if ((nType == WMV_SAMPLE_VIDEO && m_params.bVideo) || (nType == WMV_SAMPLE_AUDIO && m_params.bAudio)) {
    DWORD max = MaxEntry(nType);
    if (nType == WMV_SAMPLE_VIDEO && len < max) {
      WMVLog().ReallyPrintLine("video frame too short: %d bytes, %u expected\n", nLength, unsigned(max));
      InterlockedIncrement(&m_lDropped);
      return;
    }
    if (len > max) {
      if (nType == WMV_SAMPLE_VIDEO) {
        len = max;  // the picture; what follows it is not read
      } else {
        WMVLog().ReallyPrintLine("audio block too long: %d bytes\n", nLength);
        InterlockedIncrement(&m_lDropped);
        return;
      }
    }
  } else {
    len = std::min<DWORD>(len, kQueueBufferSize - 1);  // passes the queue; the worker ignores it
  }
  CPoolBuffer* b = m_queue.GetFree(0);
  if (!b) {
    WMVLog().ReallyPrintLine("Get Buffer is null \n");
    InterlockedIncrement(&m_lDropped);
    return;
  }
  if (!CBufferPool::Grow(b, len + 1)) {
    m_queue.PutFree(b);
    InterlockedIncrement(&m_lDropped);
    return;
  }
  b->pData[0] = BYTE(nType);
  std::memcpy(b->pData + 1, pData, len);
  b->dwLength = len + 1;
  m_queue.PutFilled(b);
}

DWORD WINAPI CWMVConverter::ThreadProc(LPVOID pv) {
  static_cast<CWMVConverter*>(pv)->Run();
  return 0;
}

void CWMVConverter::Run() {
  for (;;) {
    // A bounded wait, looked at again while not stopped: the same as waiting
    // without limit, but the worker shows up among the timed waiters.
    CPoolBuffer* b = m_queue.GetFilled(kWorkerWaitMs);
    if (!b) {
      if (WaitForSingleObject(m_hStop, 0) == WAIT_OBJECT_0) break;
      continue;
    }
    int type = b->pData[0];
    // Milliseconds since the first sample, in 64 bits across the 32-bit wrap.
    DWORD now = timeGetTime();
    if (!m_bClockStarted) {
      m_bClockStarted = true;
      m_dwLastTick = now;
    }
    m_llElapsed += DWORD(now - m_dwLastTick);
    m_dwLastTick = now;
    // Video is set back 1.8 s against the sound; both are counted from the
    // set-back, so that no time in the file lies before its start.
    LONGLONG ms = m_llElapsed + (type == WMV_SAMPLE_AUDIO ? kVideoSetBackMs : 0);
    ProcessSample(type, ms, b->pData + 1, int(b->dwLength) - 1);
    m_queue.PutFree(b);
  }
}

HRESULT CWMVConverter::ProcessSample(int nType, LONGLONG llTimeMs, const BYTE* pData, int nLength) {
  if (WaitForSingleObject(m_hStop, 0) == WAIT_OBJECT_0) return S_OK;
  QWORD time = QWORD(llTimeMs * 10000);  // the writer reads it as signed
  if (nType == WMV_SAMPLE_AUDIO) {
    if (!m_params.bAudio || !m_encoder.m_bAudioOpen) return E_UNEXPECTED;
    LONGLONG duration = LONGLONG(nLength) * 10000000 / m_params.wfxAudio.nAvgBytesPerSec;
    int out = int(kAudioOutSize);
    LONGLONG t = LONGLONG(time), d = duration;
    if (!m_encoder.m_pAudio->Encode(pData, nLength, m_pAudioOut, &out, &t, &d) || out <= 0) return S_OK;
    return m_writer.WriteSample(m_writer.m_wAudioStream, time, QWORD(duration), 0, m_pAudioOut, DWORD(out));
  }
  if (nType == WMV_SAMPLE_VIDEO) {
    if (!m_params.bVideo || !m_encoder.m_bVideoOpen) return E_UNEXPECTED;
    const BYTE* pic = pData;
    int len = nLength;
    if (m_encoder.m_pConverter) {
      m_encoder.m_pConverter->Convert(pData, unsigned(nLength), m_encoder.m_pConverted);
      pic = m_encoder.m_pConverted;
      len = int(DWORD(m_params.wWidth) * m_params.wHeight * 12 / 8);
    }
    int out = int(kVideoOutSize);
    int k = m_encoder.m_pVideo->Encode(pic, len, m_pVideoOut, &out, 0);
    if (k == 0) return S_OK;
    HRESULT hr = m_writer.WriteSample(m_writer.m_wVideoStream, time, 10000, k == 1 ? WM_SF_CLEANPOINT : 0,
                                      m_pVideoOut, DWORD(out));
    if (SUCCEEDED(hr)) InterlockedIncrement(&m_lVideoWritten);
    return hr;
  }
  return S_OK;
}

HRESULT CWMVConverter::OnHeader(INSSBuffer* pHeader) {
  if (!pHeader) return E_OUTOFMEMORY;
  CCritScope lock(m_cs);
  HRESULT hr = m_pFileSink ? m_pFileSink->OnHeader(pHeader) : S_OK;
  pHeader->AddRef();
  if (m_pHeader) m_pHeader->Release();
  m_pHeader = pHeader;
  return hr;
}

HRESULT CWMVConverter::OnDataUnit(INSSBuffer* pDataUnit) {
  DWORD len = 0;
  HRESULT hr = pDataUnit ? pDataUnit->GetLength(&len) : E_POINTER;
  if (FAILED(hr)) return hr;
  CCritScope lock(m_cs);
  if (m_pFileSink) hr = m_pFileSink->OnDataUnit(pDataUnit);
  return hr;
}

void CWMVConverter::Close() {
  SetEvent(m_hStop);
  m_queue.SetStop();
  if (m_hThread) {
    WaitForSingleObject(m_hThread, INFINITE);
    CloseHandle(m_hThread);
    m_hThread = nullptr;
  }
  m_writer.Close();
  m_encoder.Close();
  {
    CCritScope lock(m_cs);
    if (m_pFileSink) {
      m_pFileSink->OnEndWriting();
      m_pFileSink->Release();
      m_pFileSink = nullptr;
    }
    if (m_pHeader) m_pHeader->Release();
    m_pHeader = nullptr;
  }
  delete[] m_pAudioOut;
  delete[] m_pVideoOut;
  m_pAudioOut = m_pVideoOut = nullptr;
  if (m_pWriterSink) m_pWriterSink->Release();
  m_pWriterSink = nullptr;
}

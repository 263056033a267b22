#include "DSCapture.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "MediaLogPrint.h"

// The log texts in this file are the system's own and stay as they stand
// (numbered steps and spellings included): the people and tools that read
// the logs look for them.

namespace {

std::atomic<DSCaptureLogHook> g_hook{nullptr};

void Log(int level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void Log(int level, const char* fmt, ...) {
  char line[1024];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(line, sizeof line, fmt, ap);
  va_end(ap);
  if (DSCaptureLogHook hook = g_hook.load()) hook(level, line);
  VideoLogPrintLevel(&VideoLog(), level, "%s", line);
}

constexpr int kFail = 1;
constexpr int kStep = 4;

// COM on the calling thread for the length of a call (a thread already in
// the other model keeps it).
struct ComScope {
  HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  ~ComScope() {
    if (SUCCEEDED(hr)) CoUninitialize();
  }
};

template <class T>
void SafeRelease(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

constexpr DWORD FourCC(char a, char b, char c, char d) { return AmFourCC(a, b, c, d); }
const DWORD kI420 = FourCC('I', '4', '2', '0');
const DWORD kYV12 = FourCC('Y', 'V', '1', '2');
const DWORD kYUY2 = FourCC('Y', 'U', 'Y', '2');
const DWORD kUYVY = FourCC('U', 'Y', 'V', 'Y');

bool IsPlanar(DWORD c) { return c == kI420 || c == kYV12 || c == FourCC('I', 'Y', 'U', 'V'); }
bool IsPacked(DWORD c) { return c == kYUY2 || c == FourCC('Y', 'U', 'Y', 'V') || c == kUYVY; }

GUID SubtypeFor(DWORD compression, WORD bits) {
  if (compression == BI_RGB) return bits == 32 ? MEDIASUBTYPE_RGB32 : MEDIASUBTYPE_RGB24;
  return MediaSubtypeFromFourCC(compression);
}

const PREVIEW_SIZE kPresets[CDSCapture::kPresetSizes] = {
    {176, 144, 0}, {320, 240, 0}, {352, 288, 0}, {640, 480, 0}, {704, 576, 0}, {720, 576, 0}, {800, 600, 0},
};

struct FallbackFormat {
  DWORD compression;
  WORD bits;
};
const FallbackFormat kFallback[] = {{kI420, 12}, {kYV12, 12}, {kYUY2, 16}, {kUYVY, 16}, {BI_RGB, 24}, {BI_RGB, 32}};

VIDEOINFOHEADER* Vih(AM_MEDIA_TYPE* mt) {
  if (!mt || mt->formattype != FORMAT_VideoInfo || !mt->pbFormat || mt->cbFormat < sizeof(VIDEOINFOHEADER))
    return nullptr;
  return reinterpret_cast<VIDEOINFOHEADER*>(mt->pbFormat);
}

// The n-th pin of a direction in the filter's pin order.
IPin* GetPin(IBaseFilter* f, PIN_DIRECTION dir, int n) {
  if (!f) return nullptr;
  IEnumPins* e = nullptr;
  if (FAILED(f->EnumPins(&e))) return nullptr;
  IPin* p = nullptr;
  IPin* found = nullptr;
  while (!found && e->Next(1, &p, nullptr) == S_OK) {
    PIN_DIRECTION d;
    if (SUCCEEDED(p->QueryDirection(&d)) && d == dir && n-- == 0)
      found = p;
    else
      p->Release();
  }
  e->Release();
  return found;
}

// Connects the n-th output pin of one filter to the first input pin of
// another; each failure writes its own line.
HRESULT ConnectPins(IBaseFilter* from, int n, IBaseFilter* to, const char* noOut, const char* noIn,
                    const char* failed) {
  IPin* out = GetPin(from, PINDIR_OUTPUT, n);
  if (!out) {
    Log(kFail, "%s", noOut);
    return E_FAIL;
  }
  IPin* in = GetPin(to, PINDIR_INPUT, 0);
  if (!in) {
    Log(kFail, "%s", noIn);
    out->Release();
    return E_FAIL;
  }
  HRESULT hr = out->Connect(in, nullptr);
  if (FAILED(hr)) Log(kFail, "%s", failed);
  in->Release();
  out->Release();
  return hr;
}

// Walks the named devices of the video-input category; visit returns true to stop.
template <class Visit>
void ForEachNamedDevice(Visit visit) {
  ComScope com;
  ICreateDevEnum* devs = nullptr;
  if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC, IID_ICreateDevEnum,
                              reinterpret_cast<void**>(&devs))))
    return;
  IEnumMoniker* e = nullptr;
  if (devs->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, &e, 0) == S_OK && e) {
    IMoniker* m = nullptr;
    bool stop = false;
    while (!stop && e->Next(1, &m, nullptr) == S_OK) {
      IPropertyBag* bag = nullptr;
      if (SUCCEEDED(m->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag)))) {
        VARIANT v;
        VariantInit(&v);
        if (SUCCEEDED(bag->Read(u"FriendlyName", &v, nullptr)) && v.vt == VT_BSTR && v.bstrVal) {
          int n = WideCharToMultiByte(CP_ACP, 0, v.bstrVal, -1, nullptr, 0, nullptr, nullptr);
          std::string name(size_t(n > 0 ? n : 1), '\0');
          if (n > 0) WideCharToMultiByte(CP_ACP, 0, v.bstrVal, -1, name.data(), n, nullptr, nullptr);
          name.resize(std::strlen(name.c_str()));
          stop = visit(m, name);
        }
        VariantClear(&v);
        bag->Release();
      }
      m->Release();
    }
    e->Release();
  }
  devs->Release();
}

std::string DeviceName(int index) {
  std::string out;
  int i = 0;
  ForEachNamedDevice([&](IMoniker*, const std::string& name) {
    if (i++ != index) return false;
    out = name;
    return true;
  });
  return out;
}

const VideoProcAmpProperty kColorTypes[6] = {VideoProcAmp_Brightness, VideoProcAmp_Brightness, VideoProcAmp_Hue,
                                             VideoProcAmp_Contrast,   VideoProcAmp_Saturation, VideoProcAmp_Gamma};

}  // namespace

void DSCaptureSetLogHook(DSCaptureLogHook hook) { g_hook.store(hook); }

CDSCapture::CDSCapture()
    : m_bOverlay(FALSE),
      m_nInputCount(0),
      m_param{},
      m_bih{},
      m_pMC(nullptr),
      m_pCGB2(nullptr),
      m_pGraph(nullptr),
      m_pGrabber(nullptr),
      m_pCap(nullptr),
      m_pCrossbar(nullptr),
      m_sizes{},
      m_bSizesEnumerated(FALSE) {
  ResetPreviewSizes();
}

CDSCapture::~CDSCapture() {
  if (m_pGraph || m_pCGB2) CDSCapture::StopCapture();
  SafeRelease(m_pGrabber);
  SafeRelease(m_pGraph);
  SafeRelease(m_pCGB2);
  SafeRelease(m_pMC);
  SafeRelease(m_pCap);
}

HRESULT CDSCapture::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_ISampleGrabberCB || riid == IID_IUnknown) {
    *ppv = static_cast<ISampleGrabberCB*>(this);
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

HRESULT CDSCapture::BufferCB(double dblSampleTime, BYTE* pBuffer, LONG lBufferSize) {
  OnCaptureData(dblSampleTime, pBuffer, lBufferSize);
  return 0;
}

void CDSCapture::OnCaptureData(double, BYTE*, LONG) {}

// ---- devices -------------------------------------------------------------

int CDSCapture::GetDevicesCount() {
  int n = 0;
  ForEachNamedDevice([&](IMoniker*, const std::string&) {
    n++;
    return false;
  });
  return n;
}

int CDSCapture::GetDevicesName(int nIndex, char* szName, int nLen) {
  if (!szName || nLen <= 0 || nIndex < 0) return 0;
  int i = 0, copied = 0;
  ForEachNamedDevice([&](IMoniker*, const std::string& name) {
    if (i++ != nIndex) return false;
    if (int(name.size()) < nLen) {
      std::memcpy(szName, name.c_str(), name.size() + 1);
      copied = int(name.size());
    }
    return true;
  });
  return copied;
}

// Binds in the same index space as counting and naming, so the name a user
// picked is the camera that opens.
BOOL CDSCapture::GetDefaultCapDevice(int nIndex, IBaseFilter** ppCap) {
  if (!ppCap) return FALSE;
  *ppCap = nullptr;
  int i = 0;
  ForEachNamedDevice([&](IMoniker* m, const std::string&) {
    if (i++ != nIndex) return false;
    m->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(ppCap));
    return true;
  });
  return *ppCap != nullptr;
}

// ---- graph ---------------------------------------------------------------

BOOL CDSCapture::Init(int nDevice) {
  ComScope com;
  SafeRelease(m_pGraph);
  SafeRelease(m_pCGB2);
  SafeRelease(m_pCap);
  if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC, IID_IGraphBuilder,
                              reinterpret_cast<void**>(&m_pGraph)))) {
    Log(kFail, "<CDSCapture::Init>,Create filter graph failed!\n");
    return FALSE;
  }
  if (!GetDefaultCapDevice(nDevice, &m_pCap) || !m_pCap) {
    Log(kFail, "<CDSCapture::Init>,Not found video capture device!\n");
    return FALSE;
  }
  if (FAILED(m_pGraph->AddFilter(m_pCap, u"Cap"))) {
    Log(kFail, "<CDSCapture::Init>,Add video capture filter to graph failed!\n");
    return FALSE;
  }
  if (FAILED(CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC, IID_ICaptureGraphBuilder2,
                              reinterpret_cast<void**>(&m_pCGB2)))) {
    Log(kFail, "<CDSCapture::Init>,Create CaptureGraphBuilder2 failed!\n");
    return FALSE;
  }
  if (FAILED(m_pCGB2->SetFiltergraph(m_pGraph))) {
    Log(kFail, "<CDSCapture::Init>,Setfiltergraph failed!\n");
    return FALSE;
  }
  return TRUE;
}

BOOL CDSCapture::StartCapture(CAPTURE_PARAM* pParam) {
  if (!pParam) return FALSE;
  std::string name = DeviceName(pParam->nDevice);
  Log(3, "Start capture devices id = %d,width = %d,height = %d,name = %s\n", pParam->nDevice, pParam->nWidth,
      pParam->nHeight, name.c_str());
  if (m_bSizesEnumerated && pParam->nDevice != m_param.nDevice) ResetPreviewSizes();
  m_param = *pParam;
  if (m_param.nFrameRate <= 0) m_param.nFrameRate = 15;
  if (!Init(m_param.nDevice)) {
    Log(kFail, "<CDSCapture::StartCapture>,Init device failed!\n");
    return FALSE;
  }
  EnumVideoPreviewSize();
  if (!BuildPreviewGraph()) {
    Log(kFail, "<CDSCapture::StartCapture>,BuildPreviewGraph failed!\n");
    StopCapture();
    Log(kFail, "<CDSCapture::StartCapture>,BuildPreviewGraph failed end ===!\n");
    return FALSE;
  }
  if (!StartView()) {
    Log(kFail, "<CDSCapture::StartCapture>,StartView failed!\n");
    return FALSE;
  }
  Log(3, "<CDSCapture::StartCapture>,Start capture successed!\n");
  return TRUE;
}

BOOL CDSCapture::BuildPreviewGraph() {
  ComScope com;
  if (!m_pGraph || !m_pCGB2 || !m_pCap) return FALSE;
  Log(kStep, "BuildPreviewGraph  step1\n");
  SafeRelease(m_pGrabber);
  if (FAILED(CoCreateInstance(CLSID_SampleGrabber, nullptr, CLSCTX_INPROC, IID_ISampleGrabber,
                              reinterpret_cast<void**>(&m_pGrabber)))) {
    Log(kFail, "<CDSCapture::BuildPreviewGraph>,Cannot create SampleGrabber\n");
    return FALSE;
  }
  IBaseFilter* pGrabBase = nullptr;
  m_pGrabber->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&pGrabBase));

  Log(kStep, "BuildPreviewGraph  step2\n");
  if (!SetValidFormat2() && !SetValidFormat() && !SetValidFormat3() && !SetDVFormat()) {
    Log(kFail, "SetDVFormat() failed 1\n");
    if (!SetNewWDMDriverFormat()) {
      Log(kFail, "<CDSCapture::BuildPreviewGraph>,SetValidFormat failed!\n");
      SafeRelease(pGrabBase);
      return FALSE;
    }
    m_bOverlay = TRUE;
    Log(3, "SetDVFormat() Success 2\n");
  }

  Log(kStep, "BuildPreviewGraph  step3\n");
  GetVideoInput();

  Log(kStep, "BuildPreviewGraph  step4\n");
  if (!pGrabBase || FAILED(m_pGraph->AddFilter(pGrabBase, u"Grabber"))) {
    Log(kFail, "<CDSCapture::BuildPreviewGraph>,Could not put sample grabber in graph\n");
    SafeRelease(pGrabBase);
    return FALSE;
  }
  IPin* pPinGrab = GetPin(pGrabBase, PINDIR_INPUT, 0);
  SafeRelease(pGrabBase);
  if (!pPinGrab) {
    Log(kFail, "<CDSCapture::BuildPreviewGraph>,pPinGrab is null! error=%d\n", int(GetLastError()));
    return FALSE;
  }

  Log(kStep, "BuildPreviewGraph  step5\n");
  struct Try {
    const GUID* category;
    const GUID* type;
  };
  const Try direct[] = {{&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video},
                        {&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Interleaved},
                        {&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Interleaved}};
  bool connected = false;
  for (const Try& t : direct) {
    IPin* pOut = nullptr;
    if (FAILED(m_pCGB2->FindPin(m_pCap, PINDIR_OUTPUT, t.category, t.type, TRUE, 0, &pOut)) || !pOut) continue;
    connected = SUCCEEDED(pOut->Connect(pPinGrab, nullptr));
    pOut->Release();
    if (connected) break;
  }

  if (!connected) {
    Log(kStep, "BuildPreviewGraph  step6\n");
    IPin* pOut = nullptr;
    IBaseFilter* pAVIDecode = nullptr;
    if (m_bOverlay && SUCCEEDED(m_pGraph->FindFilterByName(u"AVI Video Decode", &pAVIDecode)) && pAVIDecode) {
      pOut = GetPin(pAVIDecode, PINDIR_OUTPUT, 0);
      pAVIDecode->Release();
      if (!pOut) {
        Log(kFail, "<CDSCapture::BuildPreviewGraph>,pAVIDecode Out is null error=%d!\n", int(GetLastError()));
        pPinGrab->Release();
        return FALSE;
      }
    } else {
      m_pCGB2->FindPin(m_pCap, PINDIR_OUTPUT, &PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, TRUE, 0, &pOut);
    }
    connected = pOut && SUCCEEDED(pOut->Connect(pPinGrab, nullptr));
    SafeRelease(pOut);
    if (!connected) {
      IBaseFilter* pDV = nullptr;
      if (SUCCEEDED(m_pGraph->FindFilterByName(u"DV Video Decode", &pDV)) && pDV) {
        IPin* pPinGrabSplitter = GetPin(pDV, PINDIR_OUTPUT, 0);
        pDV->Release();
        if (!pPinGrabSplitter) {
          Log(kFail, "<CDSCapture::BuildPreviewGraph>,pPinGrabSplitter is null! error=%d\n", int(GetLastError()));
          pPinGrab->Release();
          return FALSE;
        }
        HRESULT hr = pPinGrabSplitter->Connect(pPinGrab, nullptr);
        pPinGrabSplitter->Release();
        if (FAILED(hr)) {
          Log(kFail, "<CDSCapture::BuildPreviewGraph>,Connect Pins of Splitter failed error=%d\n", int(GetLastError()));
          pPinGrab->Release();
          return FALSE;
        }
      } else {
        Log(kFail, "<CDSCapture::BuildPreviewGraph>,Connect Pins failed of Not Find error=%d\n", int(GetLastError()));
        IBaseFilter* pGrab = nullptr;
        m_pGrabber->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&pGrab));
        const Try rendered[] = {{&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video},
                                {&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Interleaved},
                                {&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video},
                                {&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Interleaved}};
        bool ok = false;
        for (const Try& t : rendered)
          if (!ok) ok = SUCCEEDED(m_pCGB2->RenderStream(t.category, t.type, m_pCap, nullptr, pGrab));
        SafeRelease(pGrab);
        if (!ok) {
          pPinGrab->Release();
          return FALSE;
        }
      }
    }
  }
  pPinGrab->Release();

  Log(kStep, "BuildPreviewGraph  step7\n");
  AM_MEDIA_TYPE mt;
  if (FAILED(m_pGrabber->GetConnectedMediaType(&mt))) {
    Log(kFail, "<CDSCapture::BuildPreviewGraph>,Could not read the connected media type error=%d\n",
        int(GetLastError()));
    return FALSE;
  }
  VIDEOINFOHEADER* vih = Vih(&mt);
  if (!IsDVCapture(m_pCap) &&
      (!vih || vih->bmiHeader.biWidth != m_param.nWidth || vih->bmiHeader.biHeight != m_param.nHeight)) {
    FreeMediaType(mt);
    Log(kFail, "<CDSCapture::BuildPreviewGraph>,Video format mismatch video param error=%d\n", int(GetLastError()));
    return FALSE;
  }
  if (!vih) {
    FreeMediaType(mt);
    Log(kFail, "<CDSCapture::BuildPreviewGraph>,Could not read the connected media type error=%d\n",
        int(GetLastError()));
    return FALSE;
  }
  m_bih = vih->bmiHeader;
  FreeMediaType(mt);
  Log(3, "<CDSCapture::BuildPreviewGraph>,Capture format:Width = %d,\t\tHeight = %d,Bitcount = %d,Compression = %u\n",
      int(m_bih.biWidth), int(m_bih.biHeight), int(m_bih.biBitCount), unsigned(m_bih.biCompression));

  Log(kStep, "BuildPreviewGraph  step8\n");
  m_pGrabber->SetBufferSamples(FALSE);
  m_pGrabber->SetOneShot(FALSE);
  m_pGrabber->SetCallback(this, 1);
  SafeRelease(m_pMC);
  m_pGraph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&m_pMC));

  Log(kStep, "BuildPreviewGraph  step9\n");
  ResetProperty();
  SetTVFormat(1);
  return TRUE;
}

BOOL CDSCapture::StartView() {
  if (!m_pMC) return FALSE;
  if (FAILED(m_pMC->Run())) {
    Log(kFail, "<CDSCapture::StartView>,Cannot start graph!\n");
    return FALSE;
  }
  if (!m_bOverlay) return TRUE;
  IVideoWindow* pVW = nullptr;
  if (!m_pGraph || FAILED(m_pGraph->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(&pVW))) || !pVW) {
    Log(kFail, "Could not get video window interface\n");
    return FALSE;
  }
  pVW->put_Visible(OAFALSE);
  pVW->put_Owner(0);
  pVW->Release();
  return TRUE;
}

int CDSCapture::StopView() {
  if (m_pMC && FAILED(m_pMC->Stop())) Log(kFail, "<CDSCapture::StopView>,Cannot stop graph!\n");
  return 0;
}

void CDSCapture::StopCapture() {
  try {
    m_bOverlay = FALSE;
    Log(kStep, "<CDSCapture::StopCapture>,step1\n");
    if (m_pGraph) {
      StopView();
      Log(kStep, "<CDSCapture::StopCapture>,step2\n");
      NukeDownstream(m_pCap);
      SafeRelease(m_pGraph);
      SafeRelease(m_pGrabber);
      SafeRelease(m_pCap);
      delete m_pCrossbar;
      m_pCrossbar = nullptr;
      m_nInputCount = 0;
      SafeRelease(m_pMC);
    }
    Log(kStep, "<CDSCapture::StopCapture>,step3\n");
    SafeRelease(m_pCGB2);
  } catch (...) {
  }
  Log(3, "<CDSCapture::StopCapture>,Stoped Capture!\n");
}

void CDSCapture::NukeDownstream(IBaseFilter* pFilter) {
  if (!pFilter) {
    Log(kFail, "<CDSCapture::NukeDownstrea>,Invalid param!\n");
    return;
  }
  IEnumPins* e = nullptr;
  if (FAILED(pFilter->EnumPins(&e))) return;
  IPin* pPin = nullptr;
  while (e->Next(1, &pPin, nullptr) == S_OK) {
    IPin* pTo = nullptr;
    if (SUCCEEDED(pPin->ConnectedTo(&pTo)) && pTo) {
      PIN_INFO info{};
      if (SUCCEEDED(pTo->QueryPinInfo(&info))) {
        if (info.dir == PINDIR_INPUT) {
          NukeDownstream(info.pFilter);
          if (m_pGraph) {
            m_pGraph->Disconnect(pTo);
            m_pGraph->Disconnect(pPin);
            m_pGraph->RemoveFilter(info.pFilter);
          }
        }
        if (info.pFilter) info.pFilter->Release();
      }
      pTo->Release();
    }
    pPin->Release();
  }
  e->Release();
}

int CDSCapture::TearDownGraph() {
  SafeRelease(m_pGrabber);
  SafeRelease(m_pMC);
  delete m_pCrossbar;
  m_pCrossbar = nullptr;
  m_nInputCount = 0;
  if (m_pCap) NukeDownstream(m_pCap);
  return 0;
}

BOOL CDSCapture::SetFormat(CAPTURE_PARAM* pParam) {
  if (!pParam) return FALSE;
  if (!m_pCap || !m_pCGB2) {
    Log(kFail, "<CDSCapture::SetFormat>,m_pCap or m_pCGB2 is NULL\n");
    return FALSE;
  }
  if (pParam->nDevice != m_param.nDevice) {
    StopCapture();
    return StartCapture(pParam);
  }
  StopView();
  TearDownGraph();
  m_param = *pParam;
  if (m_param.nFrameRate <= 0) m_param.nFrameRate = 15;
  m_bOverlay = FALSE;
  BuildPreviewGraph();
  StartView();
  return TRUE;
}

// ---- controls ------------------------------------------------------------

BOOL CDSCapture::ShowProperty(HWND) {
  if (!m_pCap) return FALSE;
  ISpecifyPropertyPages* pSpec = nullptr;
  if (SUCCEEDED(m_pCap->QueryInterface(IID_ISpecifyPropertyPages, reinterpret_cast<void**>(&pSpec))) && pSpec) {
    // The layer has no property frame to show pages in; the list is freed.
    CAUUID pages{};
    if (SUCCEEDED(pSpec->GetPages(&pages))) CoTaskMemFree(pages.pElems);
    pSpec->Release();
  }
  return TRUE;
}

HRESULT CDSCapture::FindInterface(const GUID& category, const GUID& type, REFIID riid, void** ppv) {
  *ppv = nullptr;
  if (!m_pCGB2 || !m_pCap) return E_FAIL;
  return m_pCGB2->FindInterface(&category, &type, m_pCap, riid, ppv);
}

template <class T>
T* CDSCapture::FindControl(REFIID riid) {
  T* p = nullptr;
  if (FAILED(FindInterface(PIN_CATEGORY_CAPTURE, MEDIATYPE_Interleaved, riid, reinterpret_cast<void**>(&p))) &&
      FAILED(FindInterface(PIN_CATEGORY_CAPTURE, MEDIATYPE_Video, riid, reinterpret_cast<void**>(&p))))
    return nullptr;
  return p;
}

BOOL CDSCapture::SetVideoColor(int nType, int nValue) {
  if (nValue < 0 || nValue > 50) return FALSE;
  IAMVideoProcAmp* pAmp = FindControl<IAMVideoProcAmp>(IID_IAMVideoProcAmp);
  if (!pAmp) {
    Log(kFail, "<CDSCapture::SetVideoColor>,Find IAMVideoProcAmp Interface failed!\n");
    return FALSE;
  }
  LONG mn, mx, step, def, caps;
  if (nType == 0) {
    for (LONG prop : {VideoProcAmp_Brightness, VideoProcAmp_Hue, VideoProcAmp_Gamma, VideoProcAmp_Contrast,
                      VideoProcAmp_Saturation})
      if (SUCCEEDED(pAmp->GetRange(prop, &mn, &mx, &step, &def, &caps)))
        pAmp->Set(prop, def, VideoProcAmp_Flags_Manual);
  } else if (nType >= 1 && nType <= 5) {
    LONG prop = kColorTypes[nType];
    if (SUCCEEDED(pAmp->GetRange(prop, &mn, &mx, &step, &def, &caps)))
      pAmp->Set(prop, LONG(mn + int64_t(nValue) * (int64_t(mx) - mn) / 50), VideoProcAmp_Flags_Manual);
  }
  pAmp->Release();
  return TRUE;
}

BOOL CDSCapture::GetVideoColor(int nType, int* pValue) {
  if (!pValue || nType < 1 || nType > 5) return FALSE;
  IAMVideoProcAmp* pAmp = FindControl<IAMVideoProcAmp>(IID_IAMVideoProcAmp);
  if (!pAmp) {
    Log(kFail, "<CDSCapture::SetVideoColor>,Find IAMVideoProcAmp Interface failed!\n");
    return FALSE;
  }
  LONG mn, mx, step, def, caps, cur, flags;
  LONG prop = kColorTypes[nType];
  if (SUCCEEDED(pAmp->GetRange(prop, &mn, &mx, &step, &def, &caps)) && SUCCEEDED(pAmp->Get(prop, &cur, &flags)))
    *pValue = mx == mn ? 0 : int((int64_t(cur) - mn) * 50 / (int64_t(mx) - mn));
  pAmp->Release();
  return TRUE;
}

BOOL CDSCapture::ResetProperty() {
  IAMVideoProcAmp* pAmp = FindControl<IAMVideoProcAmp>(IID_IAMVideoProcAmp);
  if (!pAmp) {
    Log(kFail, "<CDSCapture::ResetProperty>,Find IAMVideoProcAmp Interface failed!\n");
    return FALSE;
  }
  for (LONG prop : {VideoProcAmp_Brightness, VideoProcAmp_Contrast, VideoProcAmp_Saturation, VideoProcAmp_Gamma,
                    VideoProcAmp_Hue}) {
    LONG mn, mx, step, def, caps, cur, flags;
    if (SUCCEEDED(pAmp->GetRange(prop, &mn, &mx, &step, &def, &caps)) && SUCCEEDED(pAmp->Get(prop, &cur, &flags)))
      pAmp->Set(prop, cur, VideoProcAmp_Flags_Auto);
  }
  pAmp->Release();
  return TRUE;
}

BOOL CDSCapture::SetTVFormat(int nFamily) {
  IAMAnalogVideoDecoder* pDec = FindControl<IAMAnalogVideoDecoder>(IID_IAMAnalogVideoDecoder);
  if (!pDec) return FALSE;
  LONG first = 0;
  int count = 0;
  switch (nFamily) {
    case 1: first = AnalogVideo_PAL_B, count = 8; break;
    case 2: first = AnalogVideo_NTSC_M, count = 3; break;
    case 3: first = AnalogVideo_SECAM_B, count = 8; break;
    default: break;
  }
  BOOL ok = FALSE;
  try {
    for (int i = 0; i < count && !ok; i++) ok = pDec->put_TVFormat(first << i) == S_OK;
  } catch (...) {
  }
  pDec->Release();
  return ok;
}

BOOL CDSCapture::GetTVFormat(int* pStandard) {
  if (!pStandard) return FALSE;
  *pStandard = 0;
  IAMAnalogVideoDecoder* pDec = FindControl<IAMAnalogVideoDecoder>(IID_IAMAnalogVideoDecoder);
  if (!pDec) return FALSE;
  LONG s = 0;
  HRESULT hr = pDec->get_TVFormat(&s);
  pDec->Release();
  if (FAILED(hr)) return FALSE;
  if (s & 0x0000F)
    *pStandard = 2;
  else if (s & 0x00FF0)
    *pStandard = 1;
  else if (s & 0xFF000)
    *pStandard = 3;
  return *pStandard != 0;
}

// ---- crossbar ------------------------------------------------------------

void CDSCapture::GetVideoInput() {
  if (!m_pCap) return;
  IPin* pStart = nullptr;
  IEnumPins* e = nullptr;
  if (SUCCEEDED(m_pCap->EnumPins(&e))) {
    IPin* p = nullptr;
    while (!pStart && e->Next(1, &p, nullptr) == S_OK) {
      PIN_DIRECTION d;
      IKsPropertySet* ks = nullptr;
      GUID category{};
      DWORD got = 0;
      if (SUCCEEDED(p->QueryDirection(&d)) && d == PINDIR_INPUT &&
          SUCCEEDED(p->QueryInterface(IID_IKsPropertySet, reinterpret_cast<void**>(&ks)))) {
        if (SUCCEEDED(ks->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &category, sizeof category, &got)) &&
            category == PIN_CATEGORY_ANALOGVIDEOIN) {
          pStart = p;
          p->AddRef();
        }
        ks->Release();
      }
      p->Release();
    }
    e->Release();
  }
  if (!pStart) return;
  delete m_pCrossbar;
  HRESULT hr = S_OK;
  m_pCrossbar = new (std::nothrow) CCrossbarRouter(pStart, &hr);
  pStart->Release();
  if (!m_pCrossbar || FAILED(hr)) {
    Log(kFail, "<CDSCapture::GetVideoInput>,Create crossbar failed!\n");
    return;
  }
  int count = 0;
  m_pCrossbar->GetInputCount(&count);
  m_nInputCount = count;
  if (count <= 0) return;
  int choice = -1;
  if (m_param.nInput >= 0 && m_param.nInput < count) {
    choice = m_param.nInput;
  } else {
    char name[64];
    for (int i = 0; i < count && choice < 0; i++) {
      int type = 0;
      if (SUCCEEDED(m_pCrossbar->GetInputType(i, &type)) &&
          SUCCEEDED(m_pCrossbar->GetInputName(i, name, sizeof name)) && type == PhysConn_Video_Composite)
        choice = i;
    }
    if (choice < 0) choice = 0;
  }
  m_pCrossbar->SetInputIndex(choice);
}

int CDSCapture::GetInputCount() {
  int n = 0;
  if (m_pCrossbar) m_pCrossbar->GetInputCount(&n);
  return n;
}

int CDSCapture::GetInputName(UINT unInput, char* szName, int nLen) {
  if (!m_pCrossbar || int(unInput) >= GetInputCount() || int(unInput) < 0) return 0;
  if (FAILED(m_pCrossbar->GetInputName(int(unInput), szName, nLen))) {
    Log(kFail, "<CDSCapture::GetInputName>,Cannot get video input name!unInput = %d\n", int(unInput));
    return 0;
  }
  return int(std::strlen(szName));
}

BOOL CDSCapture::SetVideoInput(UINT unInput) {
  if (!m_pCrossbar || int(unInput) >= GetInputCount() || int(unInput) < 0) return FALSE;
  return m_pCrossbar->SetInputIndex(int(unInput)) == S_OK;
}

// ---- formats -------------------------------------------------------------

IAMStreamConfig* CDSCapture::FindStreamConfig(const GUID* const order[4][2], int* failedAt) {
  IAMStreamConfig* sc = nullptr;
  for (int i = 0; i < 4; i++) {
    if (SUCCEEDED(FindInterface(*order[i][0], *order[i][1], IID_IAMStreamConfig, reinterpret_cast<void**>(&sc))) &&
        sc)
      return sc;
    if (failedAt) failedAt[i] = 1;
  }
  return nullptr;
}

namespace {
const GUID* const kPreviewFirst[4][2] = {{&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Interleaved},
                                         {&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video},
                                         {&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Interleaved},
                                         {&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video}};
const GUID* const kCaptureFirst[4][2] = {{&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Interleaved},
                                         {&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video},
                                         {&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Interleaved},
                                         {&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video}};

// Capability list usable for the strategies: the structure must be ours.
bool CapsUsable(IAMStreamConfig* sc, int* count) {
  int size = 0;
  *count = 0;
  return SUCCEEDED(sc->GetNumberOfCapabilities(count, &size)) && size == int(sizeof(VIDEO_STREAM_CONFIG_CAPS));
}

// Runs f on every readable VideoInfo capability; f returns true to stop.
template <class F>
bool ForEachCap(IAMStreamConfig* sc, int count, F f) {
  for (int i = 0; i < count; i++) {
    AM_MEDIA_TYPE* mt = nullptr;
    VIDEO_STREAM_CONFIG_CAPS caps{};
    if (FAILED(sc->GetStreamCaps(i, &mt, reinterpret_cast<BYTE*>(&caps))) || !mt) continue;
    bool stop = false;
    if (VIDEOINFOHEADER* v = Vih(mt)) stop = f(mt, v, caps);
    DeleteMediaType(mt);
    if (stop) return true;
  }
  return false;
}
}  // namespace

BOOL CDSCapture::OfferFormat(IAMStreamConfig* pSC, AM_MEDIA_TYPE* pmt, DWORD compression, WORD bits, DWORD image,
                             HRESULT* phr) {
  VIDEOINFOHEADER* v = Vih(pmt);
  v->bmiHeader.biCompression = compression;
  v->bmiHeader.biBitCount = bits;
  v->bmiHeader.biSizeImage = image;
  pmt->subtype = SubtypeFor(compression, bits);
  *phr = pSC->SetFormat(pmt);
  return SUCCEEDED(*phr);
}

BOOL CDSCapture::SetValidFormat2() {
  int failed[4] = {};
  IAMStreamConfig* sc = FindStreamConfig(kPreviewFirst, failed);
  if (failed[1]) Log(kFail, "<CDSCapture::SetValidFormat2>,Find IAMStreamConfig Interface failed in preview pin!\n");
  if (!sc) {
    Log(kFail, "<CDSCapture::SetValidFormat2>,Find IAMStreamConfig Interface failed in capture pin!\n");
    return FALSE;
  }
  int count = 0;
  if (!CapsUsable(sc, &count)) {
    Log(kFail, "<CDSCapture::SetValidFormat2>,GetNumberOfCapabilities failed!\n");
    sc->Release();
    return FALSE;
  }
  const int W = m_param.nWidth, H = m_param.nHeight;
  const REFERENCE_TIME frameTime = 10000000 / m_param.nFrameRate;
  auto wanted = [&](DWORD c) { return (W < 640 && IsPlanar(c)) || (W >= 640 && IsPacked(c)); };
  bool ok = ForEachCap(sc, count, [&](AM_MEDIA_TYPE* mt, VIDEOINFOHEADER* v, const VIDEO_STREAM_CONFIG_CAPS&) {
    BITMAPINFOHEADER& b = v->bmiHeader;
    if (b.biWidth != W || b.biHeight != H || b.biCompression == 0) return false;
    v->AvgTimePerFrame = frameTime;
    return wanted(b.biCompression) && sc->SetFormat(mt) == S_OK;
  });
  if (!ok) {
    Log(kFail, "<CDSCapture::SetValidFormat2>,First setting format failed!\n");
    ok = ForEachCap(sc, count, [&](AM_MEDIA_TYPE* mt, VIDEOINFOHEADER* v, const VIDEO_STREAM_CONFIG_CAPS&) {
      BITMAPINFOHEADER& b = v->bmiHeader;
      v->AvgTimePerFrame = frameTime;
      b.biHeight = H;
      b.biWidth = W;
      if (!wanted(b.biCompression)) return false;
      b.biSizeImage = DWORD(W) * DWORD(H) * (W < 640 ? 12 : 16) / 8;
      return sc->SetFormat(mt) == S_OK;
    });
  }
  if (!ok) {
    Log(kFail, "<CDSCapture::SetValidFormat2>,Second setting format failed!\n");
    ok = ForEachCap(sc, count, [&](AM_MEDIA_TYPE* mt, VIDEOINFOHEADER* v, const VIDEO_STREAM_CONFIG_CAPS&) {
      BITMAPINFOHEADER& b = v->bmiHeader;
      if (b.biWidth != W || b.biHeight != H || !(IsPlanar(b.biCompression) || IsPacked(b.biCompression))) return false;
      v->AvgTimePerFrame = frameTime;
      return SUCCEEDED(sc->SetFormat(mt));
    });
  }
  if (!ok) Log(kFail, "<CDSCapture::SetValidFormat2>,Third setting format failed!\n");
  sc->Release();
  return ok;
}

BOOL CDSCapture::SetValidFormat() {
  static const char* const kLookupLines[4] = {
      "<CDSCapture::SetValidFormat>,Find IAMStreamConfig Interface failed in preview pin,MEDIATYPE_Interleaved!\n",
      "<CDSCapture::SetValidFormat>,Find IAMStreamConfig Interface failed in preview pin,MEDIATYPE_Video!\n",
      "<CDSCapture::SetValidFormat>,Find IAMStreamConfig Interface failed in capture pin,MEDIATYPE_Interleaved!\n",
      "<CDSCapture::SetValidFormat>,Find IAMStreamConfig Interface failed in capture pin,MEDIATYPE_Video!\n"};
  int failed[4] = {};
  IAMStreamConfig* sc = FindStreamConfig(kPreviewFirst, failed);
  for (int i = 0; i < 4; i++)
    if (failed[i]) Log(kFail, "%s", kLookupLines[i]);
  if (!sc) return FALSE;
  int count = 0;
  if (!CapsUsable(sc, &count)) {
    Log(kFail, "<CDSCapture::SetValidFormat>,GetNumberOfCapabilities failed!\n");
    sc->Release();
    return FALSE;
  }
  const int W = m_param.nWidth, H = m_param.nHeight;
  const REFERENCE_TIME frameTime = 10000000 / m_param.nFrameRate;
  bool ok = ForEachCap(sc, count, [&](AM_MEDIA_TYPE* mt, VIDEOINFOHEADER* v, const VIDEO_STREAM_CONFIG_CAPS&) {
    BITMAPINFOHEADER& b = v->bmiHeader;
    if (b.biBitCount != 24 || b.biCompression != BI_RGB || b.biWidth != W || b.biHeight != H) return false;
    v->AvgTimePerFrame = frameTime;
    return SUCCEEDED(sc->SetFormat(mt));
  });
  if (!ok) {
    Log(kFail, "<CDSCapture::SetValidFormat>,First setting format failed!\n");
    ok = ForEachCap(sc, count, [&](AM_MEDIA_TYPE* mt, VIDEOINFOHEADER* v, const VIDEO_STREAM_CONFIG_CAPS&) {
      BITMAPINFOHEADER& b = v->bmiHeader;
      if (b.biBitCount != 24 || b.biCompression != BI_RGB) return false;
      v->AvgTimePerFrame = frameTime;
      b.biWidth = W;
      b.biHeight = H;
      b.biSizeImage = DWORD(W) * DWORD(H) * 24 / 8;
      return SUCCEEDED(sc->SetFormat(mt));
    });
    if (!ok) Log(kFail, "<CDSCapture::SetValidFormat>,Second setting format failed!\n");
  }
  sc->Release();
  return ok;
}

namespace {
// Clears the first 88 bytes of the format and fills the wanted picture.
void ResetHeader(VIDEOINFOHEADER* v, REFERENCE_TIME frameTime, int w, int h) {
  std::memset(v, 0, sizeof(VIDEOINFOHEADER));
  v->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  v->bmiHeader.biPlanes = 1;
  v->AvgTimePerFrame = frameTime;
  v->bmiHeader.biWidth = w;
  v->bmiHeader.biHeight = h;
}
}  // namespace

HRESULT CDSCapture::ForceFormat(IAMStreamConfig* sc, bool uyvyFirst, int* why, const std::function<void()>& step) {
  *why = 0;
  AM_MEDIA_TYPE* mt = nullptr;
  if (FAILED(sc->GetFormat(&mt)) || !mt) {
    *why = 1;
    return E_FAIL;
  }
  VIDEOINFOHEADER* v = Vih(mt);
  if (!v) {
    DeleteMediaType(mt);
    *why = 2;
    return E_FAIL;
  }
  const DWORD W = DWORD(m_param.nWidth), H = DWORD(m_param.nHeight);
  ResetHeader(v, 10000000 / m_param.nFrameRate, m_param.nWidth, m_param.nHeight);
  HRESULT hr = E_FAIL;
  try {
    FallbackFormat offers[6];
    int n = 0;
    if (uyvyFirst) offers[n++] = {kUYVY, 16};
    if (W < 640) {
      offers[n++] = {kI420, 12};
      offers[n++] = {kYV12, 12};
    }
    offers[n++] = {kYUY2, 16};
    if (!uyvyFirst) offers[n++] = {kUYVY, 16};
    offers[n++] = {BI_RGB, 24};
    offers[n++] = {BI_RGB, 32};
    for (int i = 0; i < n; i++) {
      step();
      if (OfferFormat(sc, mt, offers[i].compression, offers[i].bits, W * H * offers[i].bits / 8, &hr)) break;
    }
  } catch (...) {
    *why = 3;
    hr = E_FAIL;
  }
  DeleteMediaType(mt);
  return hr;
}

BOOL CDSCapture::SetValidFormat3() {
  int failed[4] = {};
  IAMStreamConfig* sc = FindStreamConfig(kPreviewFirst, failed);
  if (failed[1]) Log(kFail, "<CDSCapture::SetValidFormat3>,Find IAMStreamConfig Interface failed in preview pin!\n");
  if (!sc) {
    Log(kFail, "<CDSCapture::SetValidFormat3>,Find IAMStreamConfig Interface failed in capture pin!\n");
    return FALSE;
  }
  int why = 0;
  HRESULT hr = ForceFormat(sc, false, &why, [] {});
  sc->Release();
  if (why == 1) Log(kFail, "<CDSCapture::SetValidFormat3>,pSC GetFormat failed!\n");
  if (why == 3) Log(kFail, "<CDSCapture::SetValidFormat3>,Occured exception when setting format!\n");
  return hr == S_OK;
}

BOOL CDSCapture::SetDVFormat() {
  if (!IsDVCapture(m_pCap)) {
    Log(kFail, "CDSCapture::SetDVFormat() Is Not A DV Capture!\n");
    return FALSE;
  }
  IBaseFilter* pDVDecode = nullptr;
  if (FAILED(CoCreateInstance(CLSID_DVVideoCodec, nullptr, CLSCTX_INPROC, IID_IBaseFilter,
                              reinterpret_cast<void**>(&pDVDecode)))) {
    Log(kFail, "CDSCapture::SetDVFormat() Create pDVDecode Filter error !\n");
    return FALSE;
  }
  BOOL result = FALSE;
  IIPDVDec* pDV = nullptr;
  const int W = m_param.nWidth, H = m_param.nHeight;
  // 352 x 288 is at least 320 x 240: half resolution.
  int res = (W >= 640 && H >= 480)   ? DVRESOLUTION_FULL
            : (W >= 320 && H >= 240) ? DVRESOLUTION_HALF
            : (W < 176 || H < 144)   ? DVRESOLUTION_DC
                                     : DVRESOLUTION_QUARTER;
  if (FAILED(m_pGraph->AddFilter(pDVDecode, u"DV Video Decode"))) {
    Log(kFail, "CDSCapture::SetDVFormat() Add pDVDecode Filter error !\n");
  } else if (FAILED(pDVDecode->QueryInterface(IID_IIPDVDec, reinterpret_cast<void**>(&pDV)))) {
    Log(kFail, "CDSCapture::SetDVFormat() Not Find IPDVDec Interface\n");
  } else if (FAILED(pDV->put_IPDisplay(res))) {
    Log(kFail, "CDSCapture::SetDVFormat() Set DV Size Error \n");
  } else {
    result = SUCCEEDED(ConnectPins(m_pCap, 0, pDVDecode, "CDSCapture::SetDVFormat() GetCapture OutPutPin error !\n",
                                   "CDSCapture::SetDVFormat() GetDVDecode InputPin error !\n",
                                   "CDSCapture::SetDVFormat() connect pCap->DVDecode error !\n"));
  }
  SafeRelease(pDV);
  SafeRelease(pDVDecode);
  return result;
}

BOOL CDSCapture::SetNewWDMDriverFormat() {
  int failed[4] = {};
  IAMStreamConfig* sc = FindStreamConfig(kCaptureFirst, failed);
  if (failed[1]) Log(kFail, "<CDSCapture::SetNewWDMDriverFormat()>,Find IAMStreamConfig Interface failed in Capture pin!\n");
  if (!sc) {
    Log(kFail, "<CDSCapture::SetNewWDMDriverForamt()>,Find IAMStreamConfig Interface failed in Preivew pin!\n");
    return FALSE;
  }
  int step = 1;
  auto Step = [&] { Log(kStep, "CDSCapture::SetNewWDMDriverFormat() step%d\n", step++); };
  Step();
  int why = 0;
  HRESULT offered = ForceFormat(sc, true, &why, Step);
  sc->Release();
  if (why == 1) Log(kFail, "<CDSCapture::SetNewWDMDriverForamt()>,pSC GetFormat failed!\n");
  if (why == 3) Log(kFail, "<CDSCapture::SetNewWDMDriverForamt()>,Occured exception when setting format!\n");
  if (why) return FALSE;
  if (FAILED(offered)) {
    Log(kFail, "CDSCapture::SetNewWDMDriverFormat() Set Failed \n");
    return FALSE;
  }

  // Capture pin through the AVI decompressor; the video-port pin through
  // the overlay mixer into the video renderer.
  HRESULT hr = E_FAIL;
  IBaseFilter* pAVIDecode = nullptr;
  IBaseFilter* pOverlay = nullptr;
  IBaseFilter* pRender = nullptr;
  auto Done = [&](BOOL r) {
    SafeRelease(pRender);
    SafeRelease(pOverlay);
    SafeRelease(pAVIDecode);
    return r;
  };
  Step();
  if (FAILED(CoCreateInstance(CLSID_AVIDec, nullptr, CLSCTX_INPROC, IID_IBaseFilter,
                              reinterpret_cast<void**>(&pAVIDecode)))) {
    Log(kFail, "CDSCapture::SetNewWDMDriverForamt() Create pAVIDecode Filter error !\n");
    return Done(FALSE);
  }
  if (FAILED(m_pGraph->AddFilter(pAVIDecode, u"AVI Video Decode"))) {
    Log(kFail, "CDSCapture::SetNewWDMDriverForamt() Add pAVIDecode Filter error !\n");
    return Done(FALSE);
  }
  Step();
  if (FAILED(ConnectPins(m_pCap, 0, pAVIDecode, "CDSCapture::SetNewWDMDriverForamt() GetCapture OutPutPin error !\n",
                         "CDSCapture::SetNewWDMDriverForamt() GetPAVIecode InputPin error !\n",
                         "CDSCapture::SetNewWDMDriverForamt() connect pCap->AVI Decode error !\n")))
    return Done(FALSE);
  Step();
  if (FAILED(CoCreateInstance(CLSID_OverlayMixer, nullptr, CLSCTX_INPROC, IID_IBaseFilter,
                              reinterpret_cast<void**>(&pOverlay))) ||
      FAILED(m_pGraph->AddFilter(pOverlay, u"Overlay Mix"))) {
    Log(kFail, "Create OverlayMix Filter Error\n");
    return Done(FALSE);
  }
  if (FAILED(CoCreateInstance(CLSID_VideoRenderer, nullptr, CLSCTX_INPROC, IID_IBaseFilter,
                              reinterpret_cast<void**>(&pRender))) ||
      FAILED(m_pGraph->AddFilter(pRender, u"Video Render"))) {
    Log(kFail, "Create videoRender Error\n");
    return Done(FALSE);
  }
  Step();
  if (FAILED(ConnectPins(m_pCap, 1, pOverlay, "Get pinVP out is Null \n", "Get Overlay Mix input is Null \n",
                         "Connect overlay mix error\n")))
    return Done(FALSE);
  Step();
  hr = ConnectPins(pOverlay, 0, pRender, "Get Overlay Mix Output is Null \n", "Get Render input is Null \n",
                   "Connect Render Error\n");
  Step();
  return Done(hr == S_OK);
}

BOOL CDSCapture::IsDVCapture(IBaseFilter* pFilter) {
  if (!pFilter) return FALSE;
  BOOL dv = FALSE;
  IEnumPins* e = nullptr;
  if (FAILED(pFilter->EnumPins(&e))) return FALSE;
  IPin* p = nullptr;
  while (!dv && e->Next(1, &p, nullptr) == S_OK) {
    PIN_DIRECTION d;
    IEnumMediaTypes* types = nullptr;
    if (SUCCEEDED(p->QueryDirection(&d)) && d == PINDIR_OUTPUT && SUCCEEDED(p->EnumMediaTypes(&types))) {
      AM_MEDIA_TYPE* mt = nullptr;
      while (!dv && types->Next(1, &mt, nullptr) == S_OK) {
        dv = mt->subtype == MEDIASUBTYPE_dvsd || mt->subtype == MEDIASUBTYPE_DVSD;
        DeleteMediaType(mt);
      }
      types->Release();
    }
    p->Release();
  }
  e->Release();
  return dv;
}

// ---- preset sizes ---------------------------------------------------------

void CDSCapture::ResetPreviewSizes() {
  std::memcpy(m_sizes, kPresets, sizeof m_sizes);
  m_bSizesEnumerated = FALSE;
}

void CDSCapture::MarkByRange(const VIDEO_STREAM_CONFIG_CAPS& c) {
  const LONG minW = c.MinOutputSize.cx, minH = c.MinOutputSize.cy;
  const LONG maxW = c.MaxOutputSize.cx, maxH = c.MaxOutputSize.cy;
  const int gX = c.OutputGranularityX, gY = c.OutputGranularityY;
  for (PREVIEW_SIZE& s : m_sizes) {
    if (s.bUsable || s.nWidth < minW || s.nWidth > maxW || s.nHeight < minH || s.nHeight > maxH) continue;
    if (gX != 0 && gY != 0)
      s.bUsable = (s.nWidth - minW) % gX == 0 && (s.nHeight - minH) % gY == 0;
    else
      s.bUsable = (s.nWidth == minW && s.nHeight == minH) || (s.nWidth == maxW && s.nHeight == maxH);
  }
}

void CDSCapture::ProbeSizes(IAMStreamConfig* sc) {
  AM_MEDIA_TYPE* mt = nullptr;
  if (FAILED(sc->GetFormat(&mt)) || !mt) {
    Log(kFail, "<EnumVideoPreviewSize>,pSC GetFormat failed!\n");
    return;
  }
  VIDEOINFOHEADER* v = Vih(mt);
  if (!v) {
    DeleteMediaType(mt);
    return;
  }
  const REFERENCE_TIME frameTime = 10000000 / (m_param.nFrameRate > 0 ? m_param.nFrameRate : 15);
  for (PREVIEW_SIZE& s : m_sizes) {
    if (s.bUsable) continue;
    BITMAPINFOHEADER& b = v->bmiHeader;
    b.biSize = sizeof(BITMAPINFOHEADER);
    b.biPlanes = 1;
    v->AvgTimePerFrame = frameTime;
    b.biWidth = s.nWidth;
    b.biHeight = s.nHeight;
    HRESULT hr;
    if (OfferFormat(sc, mt, b.biCompression, b.biBitCount, DWORD(b.biBitCount) * s.nHeight * s.nWidth / 8, &hr)) {
      s.bUsable = TRUE;
      Log(3, "Success width=%d,height=%d\n", s.nWidth, s.nHeight);
      continue;
    }
    for (const FallbackFormat& f : kFallback) {
      if (OfferFormat(sc, mt, f.compression, f.bits, DWORD(f.bits) * s.nHeight * s.nWidth / 8, &hr)) {
        s.bUsable = TRUE;
        Log(3, "SuccessEx compress=%d bitCount=%d width=%d,height=%d\n", int(f.compression), int(f.bits), s.nWidth,
            s.nHeight);
        break;
      }
    }
  }
  DeleteMediaType(mt);
}

void CDSCapture::EnumVideoPreviewSize() {
  if (m_bSizesEnumerated) return;
  IAMStreamConfig* sc = FindStreamConfig(kPreviewFirst, nullptr);
  if (!sc) {
    Log(kFail, "EnumVideoPreviewSize() not found capdevice \n");
    return;
  }
  int count = 0;
  if (!CapsUsable(sc, &count)) {
    Log(kFail, "<CDSCapture::EnumVideoPreviewSize>,GetNumberOfCapabilities failed!\n");
    ProbeSizes(sc);
  } else {
    ForEachCap(sc, count, [&](AM_MEDIA_TYPE*, VIDEOINFOHEADER* v, const VIDEO_STREAM_CONFIG_CAPS& c) {
      MarkByRange(c);
      Log(3, "format=%d, minw=%d, minh=%d, sizew=%d, sizeh=%d  x=%d, y=%d\n", int(v->bmiHeader.biCompression),
          int(c.MinOutputSize.cx), int(c.MinOutputSize.cy), int(c.MaxOutputSize.cx), int(c.MaxOutputSize.cy),
          c.OutputGranularityX, c.OutputGranularityY);
      return false;
    });
  }
  sc->Release();
  m_bSizesEnumerated = TRUE;
}

int CDSCapture::GetSizeCount() {
  int n = 0;
  for (const PREVIEW_SIZE& s : m_sizes) n += s.bUsable ? 1 : 0;
  return n;
}

int CDSCapture::GetSize(int nIndex, int size[2]) {
  if (nIndex < 0 || nIndex >= kPresetSizes) return -1;
  int k = 0;
  for (const PREVIEW_SIZE& s : m_sizes) {
    if (!s.bUsable) continue;
    if (k++ == nIndex) {
      if (size) {
        size[0] = s.nWidth;
        size[1] = s.nHeight;
      }
      break;
    }
  }
  return nIndex;
}

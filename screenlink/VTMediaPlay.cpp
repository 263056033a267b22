#include "VTMediaPlay.h"

#include <algorithm>
#include <cstring>

#include "Log.h"
#include "XEConfig.h"
#include "dshow.h"
#include "objbase.h"
#include "oleauto.h"
#include "winuser.h"

#define VTLOG(...)                                    \
  do {                                                \
    if (m_pLog) m_pLog->ReallyPrintLine(__VA_ARGS__); \
  } while (0)

namespace {
template <class T>
void SafeRelease(T*& p) {
  if (p) p->Release();
  p = nullptr;
}
}  // namespace

// A tap's callback: hands every sample to the state's sound or picture
// callback. Lives as long as its holder.
class CGrabberCallback : public ISampleGrabberCB {
 public:
  CGrabberCallback(VTMediaState* pState, bool bAudio) : m_pState(pState), m_bAudio(bAudio) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_ISampleGrabberCB) {
      *ppv = static_cast<ISampleGrabberCB*>(this);
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE SampleCB(double, IMediaSample* pSample) override {
    if (!pSample) return S_OK;
    BYTE* p = nullptr;
    REFERENCE_TIME start = 0, end = 0;
    if (FAILED(pSample->GetPointer(&p)) || !p) return S_OK;
    pSample->GetTime(&start, &end);
    const LONG n = pSample->GetActualDataLength();
    VT_SAMPLE_CALLBACK cb = m_bAudio ? m_pState->pfnAudio : m_pState->pfnVideo;
    if (cb && n > 0) cb(start, end - start, m_pState->pContext, p, int(n));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE BufferCB(double, BYTE*, LONG) override { return S_OK; }

  void SetVolume(LONG v) { m_lVolume = std::clamp<LONG>(v, -10000, 0); }
  LONG Volume() const { return m_lVolume; }

 private:
  VTMediaState* m_pState;
  bool m_bAudio;
  LONG m_lVolume = 0;
};

struct DShowPara {
  ICaptureGraphBuilder2* pCGB2 = nullptr;
  IGraphBuilder* pGB = nullptr;
  IMediaControl* pMC = nullptr;
  IMediaEventEx* pME = nullptr;
  IVideoWindow* pVW = nullptr;
  IBasicVideo* pBV = nullptr;
  IBasicVideo2* pBV2 = nullptr;
  IMediaSeeking* pMS = nullptr;
  IMediaPosition* pMP = nullptr;
  IBasicAudio* pBA = nullptr;
  IMediaDet* pDet = nullptr;
  IBaseFilter* pGrabberA = nullptr;
  IBaseFilter* pGrabberV = nullptr;
  IBaseFilter* pSource = nullptr;
  CGrabberCallback* pVideoCB = nullptr;
  CGrabberCallback* pAudioCB = nullptr;
  WNDPROC pOldProc = nullptr;
  HWND hHooked = nullptr;  // the owner window as it was hooked
  VTMediaState* pState = nullptr;

  void ReleaseAll() {
    SafeRelease(pSource);
    SafeRelease(pGrabberA);
    SafeRelease(pGrabberV);
    SafeRelease(pDet);
    SafeRelease(pBA);
    SafeRelease(pMP);
    SafeRelease(pMS);
    SafeRelease(pBV2);
    SafeRelease(pBV);
    SafeRelease(pVW);
    SafeRelease(pME);
    SafeRelease(pMC);
    SafeRelease(pCGB2);
    SafeRelease(pGB);  // the last reference: the graph stops and goes
  }
};

BOOL CVTMediaPlay::OpenMedia(VTMediaState* pState) {
  if (!pState) return FALSE;
  auto* p = new DShowPara();
  p->pAudioCB = new CGrabberCallback(pState, true);
  p->pVideoCB = new CGrabberCallback(pState, false);
  p->pState = pState;
  pState->pHolder = p;
  p->ReleaseAll();
  if (FAILED(CreateGraph(p))) return FALSE;
  VTLOG("CVTMediaPlay::OpenMedia() 1\n");
  return BuildGraph(p);
}

HRESULT CVTMediaPlay::CreateGraph(DShowPara* p) {
  HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                reinterpret_cast<void**>(&p->pGB));
  if (FAILED(hr)) return hr;
  hr = CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER, IID_ICaptureGraphBuilder2,
                        reinterpret_cast<void**>(&p->pCGB2));
  if (FAILED(hr)) return hr;
  hr = CoCreateInstance(CLSID_MediaDet, nullptr, CLSCTX_INPROC_SERVER, IID_IMediaDet, reinterpret_cast<void**>(&p->pDet));
  if (FAILED(hr)) return hr;
  const struct {
    REFIID iid;
    void** out;
  } faces[] = {{IID_IMediaPosition, reinterpret_cast<void**>(&p->pMP)},
               {IID_IMediaControl, reinterpret_cast<void**>(&p->pMC)},
               {IID_IMediaSeeking, reinterpret_cast<void**>(&p->pMS)},
               {IID_IBasicVideo, reinterpret_cast<void**>(&p->pBV)},
               {IID_IBasicVideo2, reinterpret_cast<void**>(&p->pBV2)},
               {IID_IBasicAudio, reinterpret_cast<void**>(&p->pBA)},
               {IID_IMediaEventEx, reinterpret_cast<void**>(&p->pME)}};
  for (const auto& f : faces) {
    hr = p->pGB->QueryInterface(f.iid, f.out);
    if (FAILED(hr)) return hr;
  }
  // The video window is there once a picture renderer is (BuildGraph).
  p->pGB->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(&p->pVW));
  return S_OK;
}

namespace {
IPin* FirstPin(IBaseFilter* f, PIN_DIRECTION want, bool unconnectedOnly) {
  IEnumPins* e = nullptr;
  if (!f || FAILED(f->EnumPins(&e))) return nullptr;
  IPin* pin = nullptr;
  IPin* found = nullptr;
  while (!found && e->Next(1, &pin, nullptr) == S_OK) {
    PIN_DIRECTION d;
    IPin* other = nullptr;
    const bool connected = SUCCEEDED(pin->ConnectedTo(&other));
    if (other) other->Release();
    if (SUCCEEDED(pin->QueryDirection(&d)) && d == want && (!unconnectedOnly || !connected))
      found = pin;
    else
      pin->Release();
  }
  e->Release();
  return found;
}

void SetGrabberType(IBaseFilter* f, const GUID& major, const GUID& sub) {
  ISampleGrabber* g = nullptr;
  if (FAILED(f->QueryInterface(IID_ISampleGrabber, reinterpret_cast<void**>(&g)))) return;
  AM_MEDIA_TYPE mt{};
  mt.majortype = major;
  mt.subtype = sub;
  g->SetMediaType(&mt);
  g->Release();
}
}  // namespace

BOOL CVTMediaPlay::BuildGraph(DShowPara* p) {
  VTMediaState* s = p->pState;
  HRESULT hr = CoCreateInstance(CLSID_SampleGrabber, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                reinterpret_cast<void**>(&p->pGrabberA));
  if (SUCCEEDED(hr))
    hr = CoCreateInstance(CLSID_SampleGrabber, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                          reinterpret_cast<void**>(&p->pGrabberV));
  if (SUCCEEDED(hr)) hr = p->pGB->AddFilter(p->pGrabberA, u"GrabberA");
  if (SUCCEEDED(hr)) hr = p->pGB->AddFilter(p->pGrabberV, u"GrabberV");
  if (FAILED(hr)) return FALSE;
  int wlen = MultiByteToWideChar(CP_ACP, 0, s->szPath, -1, nullptr, 0);
  std::u16string wpath(size_t(std::max(wlen, 1)), u'\0');
  if (wlen > 0) MultiByteToWideChar(CP_ACP, 0, s->szPath, -1, wpath.data(), wlen);
  BSTR bstr = SysAllocString(wpath.c_str());
  hr = p->pGB->AddSourceFilter(bstr, u"Grabber Source", &p->pSource);
  SysFreeString(bstr);
  if (FAILED(hr) || !p->pSource) return FALSE;
  SetGrabberType(p->pGrabberV, MEDIATYPE_Video, MEDIASUBTYPE_RGB24);
  SetGrabberType(p->pGrabberA, MEDIATYPE_Audio, MEDIASUBTYPE_PCM);

  // Sound: the source's pins in order, until one connects to GrabberA.
  IPin* aIn = FirstPin(p->pGrabberA, PINDIR_INPUT, false);
  HRESULT hrA = E_FAIL;
  {
    IEnumPins* e = nullptr;
    IPin* pin = nullptr;
    if (aIn && SUCCEEDED(p->pSource->EnumPins(&e))) {
      while (FAILED(hrA) && e->Next(1, &pin, nullptr) == S_OK) {
        PIN_DIRECTION d;
        if (SUCCEEDED(pin->QueryDirection(&d)) && d == PINDIR_OUTPUT) hrA = p->pGB->Connect(pin, aIn);
        pin->Release();
      }
      e->Release();
    }
  }
  ISampleGrabber* ga = nullptr;
  p->pGrabberA->QueryInterface(IID_ISampleGrabber, reinterpret_cast<void**>(&ga));
  if (SUCCEEDED(hrA) && ga) {
    AM_MEDIA_TYPE mt{};
    ga->GetConnectedMediaType(&mt);
    WAVEFORMATEX w{};
    if (mt.pbFormat && mt.cbFormat >= 16) memcpy(&w, mt.pbFormat, std::min<size_t>(mt.cbFormat, sizeof w));
    FreeMediaType(mt);
    // A duration is length / bytes a second: a format without them is no sound.
    if (w.nAvgBytesPerSec == 0 || w.nBlockAlign == 0) {
      p->pGB->Disconnect(aIn);
      hrA = E_FAIL;
    } else {
      s->wfx = w;
      s->wfx.cbSize = 0;
      IPin* aOut = FirstPin(p->pGrabberA, PINDIR_OUTPUT, false);
      if (aOut) {
        p->pGB->Render(aOut);
        aOut->Release();
      }
      ga->SetBufferSamples(FALSE);
      ga->SetOneShot(FALSE);
      ga->SetCallback(p->pAudioCB, 0);
      s->dwHasAudio = 1;
    }
  }
  if (FAILED(hrA)) VTLOG("No Audio Or Error \n");
  if (ga) ga->Release();
  if (aIn) aIn->Release();

  // Pictures: the first unconnected output pin of each filter, until one
  // connects to GrabberV.
  IPin* vIn = FirstPin(p->pGrabberV, PINDIR_INPUT, false);
  HRESULT hrV = E_FAIL;
  {
    IEnumFilters* e = nullptr;
    IBaseFilter* f = nullptr;
    if (vIn && SUCCEEDED(p->pGB->EnumFilters(&e))) {
      while (FAILED(hrV) && e->Next(1, &f, nullptr) == S_OK) {
        if (f != p->pGrabberV) {
          if (IPin* out = FirstPin(f, PINDIR_OUTPUT, true)) {
            hrV = p->pGB->Connect(out, vIn);
            out->Release();
          }
        }
        f->Release();
      }
      e->Release();
    }
  }
  ISampleGrabber* gv = nullptr;
  p->pGrabberV->QueryInterface(IID_ISampleGrabber, reinterpret_cast<void**>(&gv));
  if (SUCCEEDED(hrV) && gv) {
    AM_MEDIA_TYPE mt{};
    gv->GetConnectedMediaType(&mt);
    VIDEOINFOHEADER v{};
    const bool whole = mt.pbFormat && mt.cbFormat >= sizeof v;
    if (whole) memcpy(&v, mt.pbFormat, sizeof v);
    FreeMediaType(mt);
    const LONG w = v.bmiHeader.biWidth, h = v.bmiHeader.biHeight < 0 ? -v.bmiHeader.biHeight : v.bmiHeader.biHeight;
    // Pictures the stream cannot describe are not offered.
    if (!whole || w <= 0 || h <= 0 || w > 4096 || h > 4096) {
      p->pGB->Disconnect(vIn);
      hrV = E_FAIL;
    } else {
      s->dFps = v.AvgTimePerFrame > 0 ? 10000000.0 / double(v.AvgTimePerFrame) : double(v.dwBitRate);
      s->bmi = v.bmiHeader;
      IPin* vOut = FirstPin(p->pGrabberV, PINDIR_OUTPUT, false);
      if (vOut) {
        p->pGB->Render(vOut);
        vOut->Release();
      }
      gv->SetBufferSamples(FALSE);
      gv->SetOneShot(FALSE);
      gv->SetCallback(p->pVideoCB, 0);
      s->dwHasVideo = 1;
    }
  }
  if (FAILED(hrV)) VTLOG("No Video Or Error \n");
  if (gv) gv->Release();
  if (vIn) vIn->Release();

  if (s->dwHasAudio || s->dwHasVideo) {
    if (!p->pVW) p->pGB->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(&p->pVW));
    if (p->pVW && IsWindow(s->hVideoWnd)) {
      RECT rc{};
      GetClientRect(s->hVideoWnd, &rc);
      p->pVW->put_Owner(OAHWND(s->hVideoWnd));
      p->pVW->put_WindowStyle(LONG(WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN));
      p->pVW->SetWindowPosition(0, 0, rc.right - rc.left, rc.bottom - rc.top);
      p->pVW->put_Visible(OATRUE);
      p->pVW->put_MessageDrain(OAHWND(s->hVideoWnd));
      p->pVW->SetWindowForeground(OAFALSE);
    }
    // A window another open file still hooks is not hooked twice.
    if (IsWindow(s->hOwnerWnd) && !GetPropA(s->hOwnerWnd, kNotifyProp)) {
      p->hHooked = s->hOwnerWnd;
      SetPropA(s->hOwnerWnd, kNotifyProp, p);
      p->pOldProc = reinterpret_cast<WNDPROC>(
          SetWindowLongPtrA(s->hOwnerWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CVTMediaPlay::NotifyWndProc)));
      p->pME->SetNotifyWindow(OAHWND(s->hOwnerWnd), LONG(kNotifyMessage), 0);
    }
    REFTIME d = 0;
    if (p->pMP && SUCCEEDED(p->pMP->get_Duration(&d))) s->dDuration = d;
  }
  return s->dwHasAudio || s->dwHasVideo;
}

LRESULT CALLBACK CVTMediaPlay::NotifyWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* p = static_cast<DShowPara*>(GetPropA(hwnd, kNotifyProp));
  if (!p) return -1;
  if (msg == kNotifyMessage && p->pME) {
    LONG code = 0;
    LONG_PTR p1 = 0, p2 = 0;
    while (p->pME->GetEvent(&code, &p1, &p2, 0) == S_OK) {
      p->pME->FreeEventParams(code, p1, p2);
      if (code == EC_COMPLETE) PostMessageA(hwnd, p->pState->dwEndMessage, 1, 0);
    }
  }
  return CallWindowProcA(p->pOldProc, hwnd, msg, wParam, lParam);
}

BOOL CVTMediaPlay::Control(VTMediaState* s, DWORD dwOp) {
  DShowPara* p = s ? s->pHolder : nullptr;
  if (!p) return FALSE;
  const XEStreamConfig& c = XEConfig();
  switch (dwOp) {
    case 0:
      if (!p->pMC) return FALSE;
      if (s->dwPlayState == 0) return SUCCEEDED(p->pMC->Run());
      if (s->dwPlayState == 1) return SUCCEEDED(p->pMC->Pause());
      if (s->dwPlayState == 2) return SUCCEEDED(p->pMC->Stop());
      return FALSE;
    case 1: {
      if (!p->pMC) return FALSE;
      OAFilterState fs = State_Stopped;
      const HRESULT hr = p->pMC->GetState(10, &fs);
      s->dwPlayState = fs == State_Stopped ? 2 : fs == State_Paused ? 1 : 0;
      return SUCCEEDED(hr);
    }
    case 2:
      if (!s->dwHasVideo || !p->pVW) return FALSE;
      return SUCCEEDED(p->pVW->SetWindowPosition(s->rcVideo[0], s->rcVideo[1], s->rcVideo[2] - s->rcVideo[0],
                                                 s->rcVideo[3] - s->rcVideo[1]));
    case 3: {
      if (!p->pMP) return FALSE;
      double pos = s->dPosition;
      const double head = c.nHeadSkip / 10.0;
      const double tail = s->dDuration - c.nTailSkip / 10.0;
      if (pos < head) pos = head;
      if (pos >= tail) pos = tail;
      s->dPosition = pos;
      p->pMP->put_CurrentPosition(pos);
      p->pAudioCB->SetVolume(s->lVolume);
      if (p->pBA) p->pBA->put_Volume(p->pAudioCB->Volume());
      return p->pBA ? SUCCEEDED(p->pBA->put_Balance(s->lBalance)) : FALSE;
    }
    case 4:
      return p->pMP && SUCCEEDED(p->pMP->get_CurrentPosition(&s->dPosition));
    case 5:
      p->pAudioCB->SetVolume(s->lVolume);
      // The local sound follows the tap's volume.
      if (p->pBA) p->pBA->put_Volume(p->pAudioCB->Volume());
      return TRUE;
    case 6:
      s->lVolume = p->pAudioCB->Volume();
      return TRUE;
    case 7:
      return p->pBA && SUCCEEDED(p->pBA->put_Balance(s->lBalance));
    case 8:
      return p->pBA && SUCCEEDED(p->pBA->get_Balance(&s->lBalance));
    default:
      return FALSE;
  }
}

BOOL CVTMediaPlay::CloseMedia(VTMediaState* s) {
  DShowPara* p = s ? s->pHolder : nullptr;
  if (!p) return FALSE;
  // The window hooked at the open, whatever owner the controls named since;
  // when it is gone already nothing of it is touched.
  if (p->hHooked && IsWindow(p->hHooked) && GetPropA(p->hHooked, kNotifyProp) == p) {
    RemovePropA(p->hHooked, kNotifyProp);
    SetWindowLongPtrA(p->hHooked, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(p->pOldProc));
  }
  if (s->dDuration > 0 && p->pMC) p->pMC->Stop();
  if (p->pVW) p->pVW->put_Visible(OAFALSE);
  // No tap is called once the graph is stopped; a graph left running stops
  // when its last reference goes.
  p->ReleaseAll();
  delete p->pAudioCB;
  delete p->pVideoCB;
  delete p;
  s->pHolder = nullptr;
  return TRUE;
}

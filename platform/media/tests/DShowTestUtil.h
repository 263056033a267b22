// Shared helpers of the capture-graph tests: interface pointers, a
// grabber callback that reads the pattern's frame numbers, and a camera and
// grabber graph built by hand.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

#include "dshow.h"
#include "platform_test.h"

namespace dshowtest {

constexpr DWORD kI420 = 0x30323449;
constexpr DWORD kYUY2 = 0x32595559;

template <class T>
struct Ptr {
  T* p = nullptr;
  ~Ptr() { reset(); }
  void reset() {
    if (p) p->Release();
    p = nullptr;
  }
  T** out() {
    reset();
    return &p;
  }
  void** vout() { return reinterpret_cast<void**>(out()); }
  T* operator->() const { return p; }
  explicit operator bool() const { return p != nullptr; }
};

struct Grab : ISampleGrabberCB {
  std::mutex m;
  std::vector<int> numbers;
  std::vector<LONG> lengths;
  std::set<std::thread::id> threads;
  std::atomic<bool> stopped{false};
  std::atomic<int> late{0};
  DWORD fourcc = 0;
  int bits = 0, w = 0, h = 0;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE SampleCB(double, IMediaSample*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE BufferCB(double, BYTE* buf, LONG len) override {
    if (stopped) late++;
    std::lock_guard<std::mutex> g(m);
    numbers.push_back(PlatformTest_CameraFrameNumber(buf, fourcc, bits, w, h));
    lengths.push_back(len);
    threads.insert(std::this_thread::get_id());
    return S_OK;
  }
};

// A camera, a grabber and the graph between them, built by hand.
struct Graph {
  Grab cb;  // first, so it outlives the grabber, which releases it
  Ptr<IGraphBuilder> graph;
  Ptr<ICaptureGraphBuilder2> builder;
  Ptr<IBaseFilter> cam, grabberFilter;
  Ptr<ISampleGrabber> grabber;
  Ptr<IMediaControl> control;
  VIDEOINFOHEADER vih{};

  bool Open(int device) {
    Ptr<ICreateDevEnum> devs;
    Ptr<IEnumMoniker> monikers;
    if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC, IID_ICreateDevEnum, devs.vout())))
      return false;
    if (devs->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, monikers.out(), 0) != S_OK) return false;
    Ptr<IMoniker> m;
    for (int i = 0; i <= device; i++)
      if (monikers->Next(1, m.out(), nullptr) != S_OK) return false;
    if (FAILED(m->BindToObject(nullptr, nullptr, IID_IBaseFilter, cam.vout()))) return false;
    return SUCCEEDED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC, IID_IGraphBuilder, graph.vout())) &&
           SUCCEEDED(graph->AddFilter(cam.p, u"Cap")) &&
           SUCCEEDED(CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC, IID_ICaptureGraphBuilder2,
                                      builder.vout())) &&
           SUCCEEDED(builder->SetFiltergraph(graph.p));
  }

  HRESULT SetFormat(DWORD fourcc, WORD bits, LONG w, LONG h, double fps, LONG imageBytes = -1) {
    Ptr<IAMStreamConfig> sc;
    HRESULT hr = builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, cam.p, IID_IAMStreamConfig, sc.vout());
    if (FAILED(hr)) return hr;
    AM_MEDIA_TYPE* mt = nullptr;
    if (FAILED(sc->GetFormat(&mt))) return E_FAIL;
    auto* v = reinterpret_cast<VIDEOINFOHEADER*>(mt->pbFormat);
    v->AvgTimePerFrame = REFERENCE_TIME(1e7 / fps);
    v->bmiHeader.biCompression = fourcc;
    v->bmiHeader.biBitCount = bits;
    v->bmiHeader.biWidth = w;
    v->bmiHeader.biHeight = h;
    v->bmiHeader.biSizeImage = imageBytes >= 0 ? DWORD(imageBytes)
                               : fourcc ? DWORD(w * h * bits / 8)
                                        : DWORD(((w * bits + 31) & ~31) / 8 * h);
    hr = sc->SetFormat(mt);
    DeleteMediaType(mt);
    return hr;
  }

  bool Connect() {
    if (FAILED(CoCreateInstance(CLSID_SampleGrabber, nullptr, CLSCTX_INPROC, IID_IBaseFilter, grabberFilter.vout())))
      return false;
    if (FAILED(grabberFilter->QueryInterface(IID_ISampleGrabber, grabber.vout()))) return false;
    if (FAILED(graph->AddFilter(grabberFilter.p, u"Grabber"))) return false;
    if (FAILED(builder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, cam.p, nullptr, grabberFilter.p)))
      return false;
    AM_MEDIA_TYPE mt;
    if (FAILED(grabber->GetConnectedMediaType(&mt))) return false;
    vih = *reinterpret_cast<VIDEOINFOHEADER*>(mt.pbFormat);
    FreeMediaType(mt);
    cb.fourcc = vih.bmiHeader.biCompression;
    cb.bits = vih.bmiHeader.biBitCount;
    cb.w = vih.bmiHeader.biWidth;
    cb.h = vih.bmiHeader.biHeight;
    grabber->SetCallback(&cb, 1);
    return SUCCEEDED(graph->QueryInterface(IID_IMediaControl, control.vout()));
  }
};


// Waits in real time, at most 5 s, until the grabber has seen n frames.
inline bool WaitFrames(Grab& cb, size_t n) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (;;) {
    {
      std::lock_guard<std::mutex> g(cb.m);
      if (cb.numbers.size() >= n) return true;
    }
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::yield();
  }
}

}  // namespace dshowtest

// Inside of the capture-graph stand-in: media types as values, the pin and
// filter bases, and the camera backends behind the capture filter. Not used
// outside platform/media.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dshow.h"

namespace velmora::dshow {

// Largest picture side a capture format may ask for.
constexpr LONG kMaxSide = 4096;

struct MediaType {
  GUID major{};
  GUID sub{};
  GUID format{};
  std::vector<BYTE> block;

  static MediaType Video(DWORD compression, WORD bits, LONG w, LONG h, REFERENCE_TIME frameTime = 0);
  static MediaType From(const AM_MEDIA_TYPE& mt);
  void To(AM_MEDIA_TYPE* mt) const;  // deep copy into task memory
  AM_MEDIA_TYPE* New() const;
  const VIDEOINFOHEADER* Vih() const;  // nullptr unless a VideoInfo block of 88 bytes or more
  VIDEOINFOHEADER* Vih();
};

// Subtype of a compression code and bit count (RGB for 0).
GUID SubtypeOf(DWORD compression, WORD bits);
// Bytes of a picture: RGB rows padded to 32 bits; planar and packed YUV
// unpadded; 0 for compressed formats whose size the producer decides.
DWORD ImageBytes(DWORD compression, WORD bits, LONG w, LONG h);
std::string FourCCText(DWORD compression);
std::u16string Wide(const char* s);
std::string Narrow(const WCHAR* s);

class Filter;

class Pin : public IPin, public IKsPropertySet {
 public:
  Pin(Filter* owner, PIN_DIRECTION dir, const char* name, const GUID& category);
  virtual ~Pin();

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  HRESULT STDMETHODCALLTYPE Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) override;
  HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) override;
  HRESULT STDMETHODCALLTYPE Disconnect() override;
  HRESULT STDMETHODCALLTYPE ConnectedTo(IPin** pPin) override;
  HRESULT STDMETHODCALLTYPE ConnectionMediaType(AM_MEDIA_TYPE* pmt) override;
  HRESULT STDMETHODCALLTYPE QueryPinInfo(PIN_INFO* pInfo) override;
  HRESULT STDMETHODCALLTYPE QueryDirection(PIN_DIRECTION* pPinDir) override;
  HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE* pmt) override;
  HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes** ppEnum) override;

  HRESULT STDMETHODCALLTYPE Set(REFGUID, DWORD, LPVOID, DWORD, LPVOID, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Get(REFGUID guidPropSet, DWORD dwPropID, LPVOID, DWORD, LPVOID pPropData, DWORD cbPropData,
                                DWORD* pcbReturned) override;
  HRESULT STDMETHODCALLTYPE QuerySupported(REFGUID guidPropSet, DWORD dwPropID, DWORD* pTypeSupport) override;

  // Hands a frame to the connected input pin's filter (streaming thread).
  void Deliver(const BYTE* data, LONG len, REFERENCE_TIME t);

  Filter* owner() const { return owner_; }
  PIN_DIRECTION dir() const { return dir_; }
  const GUID& category() const { return category_; }
  Pin* peer() const { return peer_; }
  const MediaType& type() const { return type_; }
  const std::string& name() const { return name_; }
  // The major type a pin is found by (its first media type's, or the connected one).
  GUID MajorType();

 private:
  void SetConnection(Pin* peer, const MediaType& mt);

  Filter* owner_;
  PIN_DIRECTION dir_;
  std::string name_;
  GUID category_;
  Pin* peer_ = nullptr;  // holds a reference on the peer's filter
  MediaType type_;
};

class Filter : public IBaseFilter {
 public:
  explicit Filter(const CLSID& clsid);
  virtual ~Filter();

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override;

  HRESULT STDMETHODCALLTYPE GetClassID(CLSID* pClassID) override;
  HRESULT STDMETHODCALLTYPE Stop() override;
  HRESULT STDMETHODCALLTYPE Pause() override;
  HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME tStart) override;
  HRESULT STDMETHODCALLTYPE GetState(DWORD, FILTER_STATE* State) override;
  HRESULT STDMETHODCALLTYPE EnumPins(IEnumPins** ppEnum) override;
  HRESULT STDMETHODCALLTYPE FindPin(LPCWSTR Id, IPin** ppPin) override;
  HRESULT STDMETHODCALLTYPE QueryFilterInfo(FILTER_INFO* pInfo) override;
  HRESULT STDMETHODCALLTYPE JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName) override;

  // Hooks of the concrete filters.
  virtual HRESULT Extra(REFIID, void**) { return E_NOINTERFACE; }  // more interfaces
  virtual std::vector<MediaType> TypesOf(Pin*) { return {}; }
  virtual bool Accepts(Pin*, const MediaType&) { return true; }      // input pins
  virtual bool CanOffer(Pin*, const MediaType&) { return true; }     // output pins
  virtual void Connected(Pin*) {}
  virtual void Receive(Pin*, const BYTE*, LONG, REFERENCE_TIME) {}
  virtual HRESULT Starting() { return S_OK; }  // stopped -> running
  virtual void Stopping() {}                    // running -> stopped; joins streaming threads
  // Filters a graph adds together with this one (the crossbars in front of a card).
  virtual std::vector<std::pair<IBaseFilter*, std::string>> Companions() { return {}; }

  Pin* AddPin(PIN_DIRECTION dir, const char* name, const GUID& category = GUID{});
  const std::vector<std::unique_ptr<Pin>>& pins() const { return pins_; }
  Pin* NthPin(PIN_DIRECTION dir, int n) const;
  IFilterGraph* graph() const { return graph_; }
  FILTER_STATE state() const { return state_; }

 protected:
  std::atomic<ULONG> refs_{1};
  CLSID clsid_;
  std::u16string name_;
  IFilterGraph* graph_ = nullptr;  // not counted: the graph owns the filter
  FILTER_STATE state_ = State_Stopped;
  std::vector<std::unique_ptr<Pin>> pins_;
};

// A filter with one more interface, handed out through Extra.
template <class Iface, const IID& Iid>
class FilterWith : public Filter, public Iface {
 public:
  using Filter::Filter;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    return Filter::QueryInterface(riid, ppv);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return Filter::AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return Filter::Release(); }
  HRESULT Extra(REFIID riid, void** ppv) override {
    if (riid != Iid) return E_NOINTERFACE;
    *ppv = static_cast<Iface*>(this);
    AddRef();
    return S_OK;
  }
};

template <class T>
HRESULT CreateAndQuery(REFIID riid, void** ppv) {
  T* obj = new T();
  HRESULT hr = obj->QueryInterface(riid, ppv);
  obj->Release();
  return hr;
}

// ---- cameras -----------------------------------------------------------

struct CameraCap {
  MediaType type;  // the size listed (the maximum of a range)
  VIDEO_STREAM_CONFIG_CAPS caps{};
};

struct CrossbarInfo {
  std::vector<LONG> inputs, outputs, inputRelated, outputRelated;
  std::vector<std::pair<LONG, LONG>> refused;
};
struct CrossbarLink {
  int fromXbar, fromOutput, toXbar, toInput;
};

// One opened camera, as the capture filter sees it. Calls come from the
// graph's thread except NextFrame (the streaming thread) and Interrupt.
class Camera {
 public:
  virtual ~Camera() = default;
  virtual std::string Name() = 0;
  virtual int CapsSize() { return int(sizeof(VIDEO_STREAM_CONFIG_CAPS)); }
  virtual std::vector<CameraCap> Caps() = 0;
  // The format, checked by the filter; S_OK when the camera takes it.
  virtual HRESULT SetFormat(const MediaType& mt) = 0;
  virtual MediaType Format() = 0;
  virtual bool IsDV() { return false; }
  virtual bool HasPreviewPin() { return false; }
  virtual bool HasVideoPort() { return false; }
  virtual bool FailConnect() { return false; }

  virtual bool HasProcAmp() { return false; }
  virtual HRESULT ProcRange(LONG, LONG*, LONG*, LONG*, LONG*, LONG*) { return E_PROP_ID_UNSUPPORTED; }
  virtual HRESULT ProcSet(LONG, LONG, LONG) { return E_PROP_ID_UNSUPPORTED; }
  virtual HRESULT ProcGet(LONG, LONG*, LONG*) { return E_PROP_ID_UNSUPPORTED; }

  virtual bool HasDecoder() { return false; }
  virtual LONG Standards() { return 0; }
  virtual HRESULT PutStandard(LONG) { return E_NOTIMPL; }
  virtual HRESULT GetStandard(LONG*) { return E_NOTIMPL; }

  virtual std::vector<CrossbarInfo> Crossbars() { return {}; }
  virtual std::vector<CrossbarLink> Links();  // default chain
  virtual HRESULT Route(int xbar, LONG output, LONG input) = 0;

  // Streaming: Start before the first NextFrame; NextFrame blocks until a
  // frame of the current format is ready (false: stopped, or the device is
  // gone); Interrupt makes a blocked NextFrame return false.
  virtual HRESULT Start() = 0;
  virtual bool NextFrame(std::vector<BYTE>& frame, REFERENCE_TIME* t) = 0;
  virtual void Interrupt() = 0;
  virtual void Stop() = 0;
};

// A device in the video-input list: its name ("" when unreadable) and how
// to open it.
struct CameraEntry {
  std::string name;
  std::function<std::unique_ptr<Camera>()> open;
};
std::vector<CameraEntry> VirtualCameras(bool* installed);
std::vector<CameraEntry> V4l2Cameras();

// The capture filter around an opened camera.
IBaseFilter* NewCaptureFilter(std::unique_ptr<Camera> cam);

// The call record of the virtual devices (platform_test.h).
void RecordCall(const std::string& line);

// Pattern pictures and conversions shared by the virtual camera and the
// fake devices of the tests.
// The moving pattern as BGR rows, top-down (PlatformTest_CameraPattern).
std::vector<BYTE> Pattern(int n, int w, int h, bool numbered);
// white: a timing mark; numbered: the frame number's blocks along the top.
std::vector<BYTE> PatternFrame(int n, DWORD fourcc, WORD bits, LONG w, LONG h, bool white = false,
                               bool numbered = true);

void RegisterClasses();

// ---- file playback (dshow_file.cpp) ---------------------------------------

// What a graph asks of the file source it holds.
class FileSourceControl {
 public:
  virtual ~FileSourceControl() = default;
  virtual double Duration() = 0;  // seconds
  virtual double Position() = 0;
  virtual HRESULT Seek(double seconds) = 0;
};

// What a graph asks of its picture renderer (IVideoWindow, IBasicVideo).
class PictureOutput {
 public:
  virtual ~PictureOutput() = default;
  virtual void SetOwner(HWND owner) = 0;
  virtual HWND Owner() = 0;
  virtual void SetVisible(bool visible) = 0;
  virtual void SetPosition(const RECT& rc) = 0;
  virtual RECT Position() = 0;
  virtual const MediaType& InputType() = 0;
};

// What a graph asks of its sound renderer (IBasicAudio).
class SoundOutput {
 public:
  virtual ~SoundOutput() = default;
  virtual void SetVolume(LONG v) = 0;
  virtual LONG Volume() = 0;
  virtual void SetBalance(LONG b) = 0;
  virtual LONG Balance() = 0;
};

// The graph's event queue, fed by its filters (EC_COMPLETE).
class GraphEvents {
 public:
  virtual ~GraphEvents() = default;
  virtual void Notify(LONG code, LONG_PTR p1, LONG_PTR p2) = 0;
};

// A source filter over the file at a Linux path; nullptr with *hr set
// when it cannot be opened or has no usable stream.
IBaseFilter* NewFileSource(const std::string& path, HRESULT* hr);
// The default renderer of a pin's media type; nullptr for other types.
IBaseFilter* NewRendererFor(const MediaType& mt);
HRESULT CreateMediaDet(REFIID riid, void** ppv);

}  // namespace velmora::dshow

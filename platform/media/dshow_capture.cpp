// The capture filter around a camera (stream configuration, picture
// controls, analog decoder, a streaming thread) and the crossbar filters in
// front of an analog card.
#include <cstring>

#include "dshow_internal.h"
#include "platform_internal.h"

namespace velmora::dshow {

std::vector<CrossbarLink> Camera::Links() {
  std::vector<CrossbarLink> links;
  size_t n = Crossbars().size();
  for (size_t k = 0; k < n; k++) links.push_back({int(k), 0, int(k) - 1, 0});
  return links;
}

namespace {

// {0482DDE1-7817-11CF-8A03-00AA006ECB65}, {0482DEE1-...}: what crossbar pins carry.
VEL_GUID(kAnalogVideo, 0x0482DDE1, 0x7817, 0x11CF, 0x8A, 0x03, 0x00, 0xAA, 0x00, 0x6E, 0xCB, 0x65);
VEL_GUID(kAnalogAudio, 0x0482DEE1, 0x7817, 0x11CF, 0x8A, 0x03, 0x00, 0xAA, 0x00, 0x6E, 0xCB, 0x65);
// What a video-port pin carries: {0482DDE0-7817-11CF-8A03-00AA006ECB65}.
VEL_GUID(kVideoPortType, 0x0482DDE0, 0x7817, 0x11CF, 0x8A, 0x03, 0x00, 0xAA, 0x00, 0x6E, 0xCB, 0x65);

MediaType Analog(bool audio) {
  MediaType mt;
  mt.major = audio ? kAnalogAudio : kAnalogVideo;
  mt.format = FORMAT_None;
  return mt;
}

class CrossbarFilter : public FilterWith<IAMCrossbar, IID_IAMCrossbar> {
 public:
  CrossbarFilter(std::shared_ptr<Camera> cam, int index, CrossbarInfo info)
      : FilterWith(GUID{}), cam_(std::move(cam)), index_(index), info_(std::move(info)) {
    for (size_t i = 0; i < info_.inputs.size(); i++)
      AddPin(PINDIR_INPUT, ("In" + std::to_string(i)).c_str());
    for (size_t i = 0; i < info_.outputs.size(); i++)
      AddPin(PINDIR_OUTPUT, ("Out" + std::to_string(i)).c_str());
    routed_.assign(info_.outputs.size(), -1);
  }
  std::vector<MediaType> TypesOf(Pin* p) override { return {Analog(PinType(p) >= PhysConn_Audio_Tuner)}; }

  HRESULT STDMETHODCALLTYPE get_PinCounts(LONG* out, LONG* in) override {
    if (!out || !in) return E_POINTER;
    *out = LONG(info_.outputs.size());
    *in = LONG(info_.inputs.size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CanRoute(LONG out, LONG in) override {
    if (out < 0 || in < 0 || out >= LONG(info_.outputs.size()) || in >= LONG(info_.inputs.size())) return E_INVALIDARG;
    bool audioOut = info_.outputs[size_t(out)] >= PhysConn_Audio_Tuner;
    bool audioIn = info_.inputs[size_t(in)] >= PhysConn_Audio_Tuner;
    if (audioOut != audioIn) return S_FALSE;
    for (auto& r : info_.refused)
      if (r.first == out && r.second == in) return S_FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Route(LONG out, LONG in) override {
    HRESULT hr = CanRoute(out, in);
    if (hr == S_OK) hr = cam_->Route(index_, out, in);
    if (hr == S_OK) routed_[size_t(out)] = in;
    RecordCall("Route x=" + std::to_string(index_) + " out=" + std::to_string(out) + " in=" + std::to_string(in) +
               (hr == S_OK ? " ok" : " refused"));
    return hr == S_OK ? S_OK : (FAILED(hr) ? hr : E_FAIL);
  }
  HRESULT STDMETHODCALLTYPE get_IsRoutedTo(LONG out, LONG* in) override {
    if (!in) return E_POINTER;
    if (out < 0 || out >= LONG(routed_.size())) return E_INVALIDARG;
    *in = routed_[size_t(out)];
    return *in >= 0 ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE get_CrossbarPinInfo(BOOL isInput, LONG index, LONG* related, LONG* type) override {
    if (!related || !type) return E_POINTER;
    const std::vector<LONG>& types = isInput ? info_.inputs : info_.outputs;
    const std::vector<LONG>& rel = isInput ? info_.inputRelated : info_.outputRelated;
    if (index < 0 || index >= LONG(types.size())) return E_INVALIDARG;
    *type = types[size_t(index)];
    *related = size_t(index) < rel.size() ? rel[size_t(index)] : -1;
    return S_OK;
  }

 private:
  LONG PinType(Pin* p) {
    int n = 0;
    for (auto& q : pins_) {
      if (q.get() == p) break;
      if (q->dir() == p->dir()) n++;
    }
    const std::vector<LONG>& types = p->dir() == PINDIR_INPUT ? info_.inputs : info_.outputs;
    return size_t(n) < types.size() ? types[size_t(n)] : 0;
  }

  std::shared_ptr<Camera> cam_;
  int index_;
  CrossbarInfo info_;
  std::vector<LONG> routed_;
};

class CaptureFilter : public Filter, public IAMStreamConfig, public IAMVideoProcAmp, public IAMAnalogVideoDecoder {
 public:
  explicit CaptureFilter(std::unique_ptr<Camera> cam) : Filter(GUID{}), cam_(std::move(cam)) {
    if (!cam_->Crossbars().empty()) analogIn_ = AddPin(PINDIR_INPUT, "Analog Video In", PIN_CATEGORY_ANALOGVIDEOIN);
    capture_ = AddPin(PINDIR_OUTPUT, "Capture", PIN_CATEGORY_CAPTURE);
    if (cam_->HasPreviewPin()) preview_ = AddPin(PINDIR_OUTPUT, "Preview", PIN_CATEGORY_PREVIEW);
    if (cam_->HasVideoPort()) videoPort_ = AddPin(PINDIR_OUTPUT, "VP", PIN_CATEGORY_VIDEOPORT);
  }
  ~CaptureFilter() { StopStream(); }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override { return Filter::QueryInterface(riid, ppv); }
  ULONG STDMETHODCALLTYPE AddRef() override { return Filter::AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return Filter::Release(); }

  // The stream configuration is found on the video pins (the pins ask
  // here with its IID); the controls on the filter.
  HRESULT Extra(REFIID riid, void** ppv) override {
    if (riid == IID_IAMStreamConfig) {
      *ppv = static_cast<IAMStreamConfig*>(this);
    } else if (riid == IID_IAMVideoProcAmp && cam_->HasProcAmp()) {
      *ppv = static_cast<IAMVideoProcAmp*>(this);
    } else if (riid == IID_IAMAnalogVideoDecoder && cam_->HasDecoder()) {
      *ppv = static_cast<IAMAnalogVideoDecoder*>(this);
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }

  std::vector<MediaType> TypesOf(Pin* p) override {
    if (p == capture_ || p == preview_) return {cam_->Format()};
    if (p == videoPort_) {
      MediaType mt;
      mt.major = kVideoPortType;
      mt.format = FORMAT_None;
      return {mt};
    }
    return {Analog(false)};
  }
  bool CanOffer(Pin* p, const MediaType&) override { return p != analogIn_ && !cam_->FailConnect(); }

  std::vector<std::pair<IBaseFilter*, std::string>> Companions() override {
    std::vector<std::pair<IBaseFilter*, std::string>> out;
    std::vector<CrossbarInfo> xbars = cam_->Crossbars();
    std::vector<CrossbarFilter*> made;
    for (size_t k = 0; k < xbars.size(); k++) {
      made.push_back(new CrossbarFilter(cam_, int(k), xbars[k]));
      out.push_back({made.back(), k ? "Crossbar " + std::to_string(k + 1) : std::string("Crossbar")});
    }
    for (const CrossbarLink& l : cam_->Links()) {
      if (l.fromXbar < 0 || size_t(l.fromXbar) >= made.size()) continue;
      Pin* from = made[size_t(l.fromXbar)]->NthPin(PINDIR_OUTPUT, l.fromOutput);
      Pin* to = l.toXbar < 0 ? analogIn_
                : size_t(l.toXbar) < made.size() ? made[size_t(l.toXbar)]->NthPin(PINDIR_INPUT, l.toInput)
                                                  : nullptr;
      if (from && to) from->Connect(to, nullptr);
    }
    return out;
  }

  // ---- IAMStreamConfig
  HRESULT STDMETHODCALLTYPE SetFormat(AM_MEDIA_TYPE* pmt) override {
    if (!pmt) return E_POINTER;
    if (state_ != State_Stopped) return VFW_E_NOT_STOPPED;
    for (auto& p : pins_)
      if (p->dir() == PINDIR_OUTPUT && p->peer()) return VFW_E_ALREADY_CONNECTED;
    // What a caller hands us is checked before the device sees it.
    if (pmt->formattype != FORMAT_VideoInfo || !pmt->pbFormat || pmt->cbFormat < sizeof(VIDEOINFOHEADER))
      return VFW_E_INVALIDMEDIATYPE;
    MediaType mt = MediaType::From(*pmt);
    const BITMAPINFOHEADER& b = mt.Vih()->bmiHeader;
    std::string what = FourCCText(b.biCompression) + " " + std::to_string(b.biBitCount) + " " +
                       std::to_string(b.biWidth) + "x" + std::to_string(b.biHeight);
    if (b.biWidth <= 0 || b.biHeight <= 0 || b.biWidth > kMaxSide || b.biHeight > kMaxSide) {
      RecordCall("SetFormat " + what + " invalid");
      return VFW_E_INVALIDMEDIATYPE;
    }
    DWORD expect = ImageBytes(b.biCompression, b.biBitCount, b.biWidth, b.biHeight);
    if (expect && b.biSizeImage != expect) {
      RecordCall("SetFormat " + what + " invalid");
      return VFW_E_INVALIDMEDIATYPE;
    }
    mt.major = MEDIATYPE_Video;
    mt.sub = SubtypeOf(b.biCompression, b.biBitCount);
    HRESULT hr = cam_->SetFormat(mt);
    RecordCall("SetFormat " + what + (hr == S_OK ? " ok" : " refused"));
    return hr;
  }
  HRESULT STDMETHODCALLTYPE GetFormat(AM_MEDIA_TYPE** ppmt) override {
    if (!ppmt) return E_POINTER;
    *ppmt = cam_->Format().New();
    return *ppmt ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE GetNumberOfCapabilities(int* count, int* size) override {
    if (!count || !size) return E_POINTER;
    *count = int(cam_->Caps().size());
    *size = cam_->CapsSize();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetStreamCaps(int i, AM_MEDIA_TYPE** ppmt, BYTE* scc) override {
    if (!ppmt || !scc) return E_POINTER;
    std::vector<CameraCap> caps = cam_->Caps();
    if (i < 0 || size_t(i) >= caps.size()) return S_FALSE;
    *ppmt = caps[size_t(i)].type.New();
    size_t n = std::min<size_t>(sizeof(VIDEO_STREAM_CONFIG_CAPS), size_t(std::max(cam_->CapsSize(), 0)));
    std::memcpy(scc, &caps[size_t(i)].caps, n);
    return *ppmt ? S_OK : E_OUTOFMEMORY;
  }

  // ---- IAMVideoProcAmp
  HRESULT STDMETHODCALLTYPE GetRange(LONG prop, LONG* mn, LONG* mx, LONG* step, LONG* def, LONG* caps) override {
    if (!mn || !mx || !step || !def || !caps) return E_POINTER;
    return cam_->ProcRange(prop, mn, mx, step, def, caps);
  }
  HRESULT STDMETHODCALLTYPE Set(LONG prop, LONG value, LONG flags) override {
    HRESULT hr = cam_->ProcSet(prop, value, flags);
    RecordCall("ProcAmp " + std::to_string(prop) + "=" + std::to_string(value) +
               (flags == VideoProcAmp_Flags_Auto ? " auto" : " manual") + (hr == S_OK ? " ok" : " refused"));
    return hr;
  }
  HRESULT STDMETHODCALLTYPE Get(LONG prop, LONG* value, LONG* flags) override {
    if (!value || !flags) return E_POINTER;
    return cam_->ProcGet(prop, value, flags);
  }

  // ---- IAMAnalogVideoDecoder
  HRESULT STDMETHODCALLTYPE get_AvailableTVFormats(LONG* s) override {
    if (!s) return E_POINTER;
    *s = cam_->Standards();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_TVFormat(LONG s) override {
    HRESULT hr = cam_->PutStandard(s);
    char line[48];
    std::snprintf(line, sizeof line, "TVFormat 0x%X %s", unsigned(s), hr == S_OK ? "ok" : "refused");
    RecordCall(line);
    return hr;
  }
  HRESULT STDMETHODCALLTYPE get_TVFormat(LONG* s) override {
    if (!s) return E_POINTER;
    return cam_->GetStandard(s);
  }

  // ---- streaming
  HRESULT Starting() override {
    HRESULT hr = cam_->Start();
    if (FAILED(hr)) return hr;
    quit_ = false;
    thread_ = std::thread([this] {
      velmora::RunThreadStartHook();
      Stream();
    });
    return S_OK;
  }
  void Stopping() override { StopStream(); }

 private:
  void StopStream() {
    if (!thread_.joinable()) return;
    quit_ = true;
    cam_->Interrupt();
    if (thread_.get_id() == std::this_thread::get_id()) {
      // Stopped from inside a frame callback: the thread ends on its own.
      thread_.detach();
    } else {
      thread_.join();
    }
    cam_->Stop();
  }

  void Stream() {
    std::vector<BYTE> frame;
    REFERENCE_TIME t = 0;
    while (!quit_ && cam_->NextFrame(frame, &t)) {
      if (quit_) break;
      for (Pin* p : {capture_, preview_})
        if (p && p->peer()) p->Deliver(frame.data(), LONG(frame.size()), t);
    }
  }

  std::shared_ptr<Camera> cam_;
  Pin* analogIn_ = nullptr;
  Pin* capture_ = nullptr;
  Pin* preview_ = nullptr;
  Pin* videoPort_ = nullptr;
  std::thread thread_;
  std::atomic<bool> quit_{false};
};

}  // namespace

IBaseFilter* NewCaptureFilter(std::unique_ptr<Camera> cam) { return new CaptureFilter(std::move(cam)); }

}  // namespace velmora::dshow

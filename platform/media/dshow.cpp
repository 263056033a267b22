// The capture graph: media types, pins and filters, the filter graph with
// its run control, the capture graph builder, the sample grabber and the
// system device enumerator of the video-input category.
//
// Frames travel by direct calls: a source's streaming thread delivers to the
// connected input pin's filter, which may deliver further downstream. The
// graph changes connections only while stopped, and stopping joins the
// streaming threads, so a connection never changes under a frame.
#include <algorithm>
#include <cstring>

#include <cmath>

#include "dshow_internal.h"
#include "one_interface.h"
#include "ocidl.h"
#include "platform_internal.h"
#include "winuser.h"

namespace velmora::dshow {

// ---- media types ---------------------------------------------------------

GUID SubtypeOf(DWORD compression, WORD bits) {
  if (compression == BI_RGB) {
    switch (bits) {
      case 32: return MEDIASUBTYPE_RGB32;
      case 16: return MEDIASUBTYPE_RGB555;
      default: return MEDIASUBTYPE_RGB24;
    }
  }
  return MediaSubtypeFromFourCC(compression);
}

DWORD ImageBytes(DWORD compression, WORD bits, LONG w, LONG h) {
  if (w <= 0 || h <= 0) return 0;
  if (compression == BI_RGB) return ((DWORD(w) * bits + 31) & ~31u) / 8 * DWORD(h);
  static const DWORD kPlain[] = {AmFourCC('I', '4', '2', '0'), AmFourCC('I', 'Y', 'U', 'V'), AmFourCC('Y', 'V', '1', '2'),
                                 AmFourCC('Y', 'U', 'Y', '2'), AmFourCC('Y', 'U', 'Y', 'V'), AmFourCC('U', 'Y', 'V', 'Y')};
  for (DWORD c : kPlain)
    if (c == compression) return DWORD(w) * DWORD(h) * bits / 8;
  return 0;
}

std::string FourCCText(DWORD c) {
  if (c == BI_RGB) return "RGB";
  std::string s;
  for (int i = 0; i < 4; i++) s += char((c >> (8 * i)) & 0xFF);
  return s;
}

std::u16string Wide(const char* s) {
  std::u16string w;
  for (; s && *s; ++s) w += char16_t(static_cast<unsigned char>(*s));
  return w;
}

std::string Narrow(const WCHAR* s) {
  std::string n;
  for (; s && *s; ++s) n += *s < 0x80 ? char(*s) : '?';
  return n;
}

MediaType MediaType::Video(DWORD compression, WORD bits, LONG w, LONG h, REFERENCE_TIME frameTime) {
  MediaType mt;
  mt.major = MEDIATYPE_Video;
  mt.sub = SubtypeOf(compression, bits);
  mt.format = FORMAT_VideoInfo;
  mt.block.assign(sizeof(VIDEOINFOHEADER), 0);
  VIDEOINFOHEADER* v = mt.Vih();
  v->AvgTimePerFrame = frameTime;
  v->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  v->bmiHeader.biWidth = w;
  v->bmiHeader.biHeight = h;
  v->bmiHeader.biPlanes = 1;
  v->bmiHeader.biBitCount = bits;
  v->bmiHeader.biCompression = compression;
  v->bmiHeader.biSizeImage = ImageBytes(compression, bits, w, h);
  return mt;
}

MediaType MediaType::From(const AM_MEDIA_TYPE& a) {
  MediaType mt;
  mt.major = a.majortype;
  mt.sub = a.subtype;
  mt.format = a.formattype;
  if (a.pbFormat && a.cbFormat) mt.block.assign(a.pbFormat, a.pbFormat + a.cbFormat);
  return mt;
}

void MediaType::To(AM_MEDIA_TYPE* a) const {
  std::memset(a, 0, sizeof *a);
  a->majortype = major;
  a->subtype = sub;
  a->formattype = format;
  a->bFixedSizeSamples = TRUE;
  if (const VIDEOINFOHEADER* v = Vih()) a->lSampleSize = v->bmiHeader.biSizeImage;
  if (!block.empty()) {
    a->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(block.size()));
    if (a->pbFormat) {
      std::memcpy(a->pbFormat, block.data(), block.size());
      a->cbFormat = ULONG(block.size());
    }
  }
}

AM_MEDIA_TYPE* MediaType::New() const {
  auto* a = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
  if (a) To(a);
  return a;
}

const VIDEOINFOHEADER* MediaType::Vih() const {
  if (format != FORMAT_VideoInfo || block.size() < sizeof(VIDEOINFOHEADER)) return nullptr;
  return reinterpret_cast<const VIDEOINFOHEADER*>(block.data());
}
VIDEOINFOHEADER* MediaType::Vih() { return const_cast<VIDEOINFOHEADER*>(static_cast<const MediaType*>(this)->Vih()); }

// ---- enumerators ---------------------------------------------------------

template <class Iface, class Item, const IID& Iid>
class VectorEnum : public media::OneInterfaceObject<Iface, Iid> {
 public:
  explicit VectorEnum(std::vector<Item> items) : items_(std::move(items)) {}
  HRESULT STDMETHODCALLTYPE Skip(ULONG n) override {
    pos_ = std::min(items_.size(), pos_ + n);
    return pos_ < items_.size() ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Reset() override {
    pos_ = 0;
    return S_OK;
  }

 protected:
  std::vector<Item> items_;
  size_t pos_ = 0;
};

// Enumerates interface pointers it holds a reference on; hands out a new one per item.
template <class Iface, class Item, const IID& Iid>
class RefEnum : public VectorEnum<Iface, Item*, Iid> {
 public:
  using VectorEnum<Iface, Item*, Iid>::VectorEnum;
  ~RefEnum() override {
    for (Item* p : this->items_) p->Release();
  }
  HRESULT STDMETHODCALLTYPE Next(ULONG n, Item** out, ULONG* fetched) override {
    if (!out) return E_POINTER;
    ULONG k = 0;
    for (; k < n && this->pos_ < this->items_.size(); ++k, ++this->pos_) {
      out[k] = this->items_[this->pos_];
      out[k]->AddRef();
    }
    if (fetched) *fetched = k;
    return k == n ? S_OK : S_FALSE;
  }
};

// Holds a reference on each pin's filter for its life.
using PinEnum = RefEnum<IEnumPins, IPin, IID_IEnumPins>;

class TypeEnum : public VectorEnum<IEnumMediaTypes, MediaType, IID_IEnumMediaTypes> {
 public:
  using VectorEnum::VectorEnum;
  HRESULT STDMETHODCALLTYPE Next(ULONG n, AM_MEDIA_TYPE** out, ULONG* fetched) override {
    if (!out) return E_POINTER;
    ULONG k = 0;
    for (; k < n && pos_ < items_.size(); ++k, ++pos_) out[k] = items_[pos_].New();
    if (fetched) *fetched = k;
    return k == n ? S_OK : S_FALSE;
  }
};

class FilterEnum : public RefEnum<IEnumFilters, IBaseFilter, IID_IEnumFilters> {
 public:
  explicit FilterEnum(std::vector<IBaseFilter*> f) : RefEnum(std::move(f)) {
    for (IBaseFilter* x : items_) x->AddRef();
  }
};

// ---- pins ----------------------------------------------------------------

Pin::Pin(Filter* owner, PIN_DIRECTION dir, const char* name, const GUID& category)
    : owner_(owner), dir_(dir), name_(name), category_(category) {}

Pin::~Pin() = default;

HRESULT Pin::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IPin) {
    *ppv = static_cast<IPin*>(this);
  } else if (riid == IID_IKsPropertySet && category_ != GUID{}) {
    *ppv = static_cast<IKsPropertySet*>(this);
  } else {
    // Interfaces a filter offers on its pins (stream configuration).
    HRESULT hr = owner_->Extra(riid == IID_IAMStreamConfig && dir_ == PINDIR_OUTPUT ? riid : GUID{}, ppv);
    if (SUCCEEDED(hr)) return hr;
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}
ULONG Pin::AddRef() { return owner_->AddRef(); }
ULONG Pin::Release() { return owner_->Release(); }

GUID Pin::MajorType() {
  if (peer_) return type_.major;
  std::vector<MediaType> t = owner_->TypesOf(this);
  return t.empty() ? GUID{} : t.front().major;
}

void Pin::SetConnection(Pin* peer, const MediaType& mt) {
  peer_ = peer;
  peer->owner()->AddRef();
  type_ = mt;
}

HRESULT Pin::Connect(IPin* receive, const AM_MEDIA_TYPE* pmt) {
  if (!receive) return E_POINTER;
  if (dir_ != PINDIR_OUTPUT) return E_UNEXPECTED;
  if (peer_) return VFW_E_ALREADY_CONNECTED;
  if (owner_->state() != State_Stopped) return VFW_E_NOT_STOPPED;
  auto* other = dynamic_cast<Pin*>(receive);
  if (!other || other->dir() != PINDIR_INPUT) return VFW_E_INVALID_DIRECTION;
  if (other->peer_) return VFW_E_ALREADY_CONNECTED;
  std::vector<MediaType> candidates;
  if (pmt) {
    candidates.push_back(MediaType::From(*pmt));
  } else {
    candidates = owner_->TypesOf(this);
    for (MediaType& t : other->owner()->TypesOf(other)) candidates.push_back(std::move(t));
  }
  for (const MediaType& mt : candidates) {
    if (!owner_->CanOffer(this, mt)) continue;
    AM_MEDIA_TYPE a;
    mt.To(&a);
    HRESULT hr = other->ReceiveConnection(this, &a);
    FreeMediaType(a);
    if (hr != S_OK) continue;
    SetConnection(other, mt);
    owner_->Connected(this);
    return S_OK;
  }
  return VFW_E_NO_ACCEPTABLE_TYPES;
}

HRESULT Pin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* pmt) {
  if (!connector || !pmt) return E_POINTER;
  if (dir_ != PINDIR_INPUT) return E_UNEXPECTED;
  if (peer_) return VFW_E_ALREADY_CONNECTED;
  auto* other = dynamic_cast<Pin*>(connector);
  if (!other) return VFW_E_TYPE_NOT_ACCEPTED;
  MediaType mt = MediaType::From(*pmt);
  if (!owner_->Accepts(this, mt)) return VFW_E_TYPE_NOT_ACCEPTED;
  SetConnection(other, mt);
  owner_->Connected(this);
  return S_OK;
}

HRESULT Pin::Disconnect() {
  if (!peer_) return S_FALSE;
  if (owner_->state() != State_Stopped) return VFW_E_NOT_STOPPED;
  Filter* f = peer_->owner();
  peer_ = nullptr;
  f->Release();
  return S_OK;
}

HRESULT Pin::ConnectedTo(IPin** pin) {
  if (!pin) return E_POINTER;
  *pin = peer_;
  if (!peer_) return VFW_E_NOT_CONNECTED;
  peer_->AddRef();
  return S_OK;
}

HRESULT Pin::ConnectionMediaType(AM_MEDIA_TYPE* pmt) {
  if (!pmt) return E_POINTER;
  if (!peer_) {
    std::memset(pmt, 0, sizeof *pmt);
    return VFW_E_NOT_CONNECTED;
  }
  type_.To(pmt);
  return S_OK;
}

HRESULT Pin::QueryPinInfo(PIN_INFO* info) {
  if (!info) return E_POINTER;
  std::memset(info, 0, sizeof *info);
  info->pFilter = owner_;
  owner_->AddRef();
  info->dir = dir_;
  std::u16string w = Wide(name_.c_str());
  std::copy_n(w.begin(), std::min<size_t>(w.size(), MAX_PIN_NAME - 1), info->achName);
  return S_OK;
}

HRESULT Pin::QueryDirection(PIN_DIRECTION* d) {
  if (!d) return E_POINTER;
  *d = dir_;
  return S_OK;
}

HRESULT Pin::QueryAccept(const AM_MEDIA_TYPE* pmt) {
  if (!pmt) return E_POINTER;
  MediaType mt = MediaType::From(*pmt);
  return (dir_ == PINDIR_INPUT ? owner_->Accepts(this, mt) : owner_->CanOffer(this, mt)) ? S_OK : S_FALSE;
}

HRESULT Pin::EnumMediaTypes(IEnumMediaTypes** e) {
  if (!e) return E_POINTER;
  *e = new TypeEnum(owner_->TypesOf(this));
  return S_OK;
}

HRESULT Pin::Get(REFGUID set, DWORD id, LPVOID, DWORD, LPVOID data, DWORD cb, DWORD* returned) {
  if (set != AMPROPSETID_Pin) return E_PROP_SET_UNSUPPORTED;
  if (id != AMPROPERTY_PIN_CATEGORY) return E_PROP_ID_UNSUPPORTED;
  if (!data) return E_POINTER;
  if (cb < sizeof(GUID)) return E_UNEXPECTED;
  std::memcpy(data, &category_, sizeof(GUID));
  if (returned) *returned = sizeof(GUID);
  return S_OK;
}

HRESULT Pin::QuerySupported(REFGUID set, DWORD id, DWORD* support) {
  if (set != AMPROPSETID_Pin) return E_PROP_SET_UNSUPPORTED;
  if (id != AMPROPERTY_PIN_CATEGORY) return E_PROP_ID_UNSUPPORTED;
  if (support) *support = KSPROPERTY_SUPPORT_GET;
  return S_OK;
}

void Pin::Deliver(const BYTE* data, LONG len, REFERENCE_TIME t) {
  if (Pin* p = peer_) p->owner()->Receive(p, data, len, t);
}

// ---- filters -------------------------------------------------------------

Filter::Filter(const CLSID& clsid) : clsid_(clsid) {}
Filter::~Filter() = default;

HRESULT Filter::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IBaseFilter) {
    *ppv = static_cast<IBaseFilter*>(this);
    AddRef();
    return S_OK;
  }
  if (riid != GUID{} && SUCCEEDED(Extra(riid, ppv))) return S_OK;
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG Filter::Release() {
  ULONG n = --refs_;
  if (!n) delete this;
  return n;
}

HRESULT Filter::GetClassID(CLSID* id) {
  if (!id) return E_POINTER;
  *id = clsid_;
  return S_OK;
}

HRESULT Filter::Stop() {
  if (state_ == State_Running) Stopping();
  state_ = State_Stopped;
  return S_OK;
}

HRESULT Filter::Pause() {
  state_ = State_Paused;
  return S_OK;
}

HRESULT Filter::Run(REFERENCE_TIME) {
  if (state_ == State_Running) return S_OK;
  HRESULT hr = Starting();
  if (FAILED(hr)) return hr;
  state_ = State_Running;
  return S_OK;
}

HRESULT Filter::GetState(DWORD, FILTER_STATE* s) {
  if (!s) return E_POINTER;
  *s = state_;
  return S_OK;
}

HRESULT Filter::EnumPins(IEnumPins** e) {
  if (!e) return E_POINTER;
  std::vector<IPin*> v;
  for (auto& p : pins_) {
    v.push_back(p.get());
    p->AddRef();
  }
  *e = new PinEnum(std::move(v));
  return S_OK;
}

HRESULT Filter::FindPin(LPCWSTR id, IPin** pin) {
  if (!id || !pin) return E_POINTER;
  std::string want = Narrow(id);
  for (auto& p : pins_)
    if (p->name() == want) {
      *pin = p.get();
      p->AddRef();
      return S_OK;
    }
  *pin = nullptr;
  return VFW_E_NOT_FOUND;
}

HRESULT Filter::QueryFilterInfo(FILTER_INFO* info) {
  if (!info) return E_POINTER;
  std::memset(info, 0, sizeof *info);
  std::copy_n(name_.begin(), std::min<size_t>(name_.size(), MAX_FILTER_NAME - 1), info->achName);
  info->pGraph = graph_;
  if (graph_) graph_->AddRef();
  return S_OK;
}

HRESULT Filter::JoinFilterGraph(IFilterGraph* g, LPCWSTR name) {
  graph_ = g;
  name_ = name ? std::u16string(name) : std::u16string();
  return S_OK;
}

Pin* Filter::AddPin(PIN_DIRECTION dir, const char* name, const GUID& category) {
  pins_.push_back(std::make_unique<Pin>(this, dir, name, category));
  return pins_.back().get();
}

Pin* Filter::NthPin(PIN_DIRECTION dir, int n) const {
  for (auto& p : pins_)
    if (p->dir() == dir && n-- == 0) return p.get();
  return nullptr;
}

namespace {

// ---- the filter graph ----------------------------------------------------

bool IsRenderer(IBaseFilter* f) {
  CLSID id{};
  return SUCCEEDED(f->GetClassID(&id)) && id == CLSID_VideoRenderer;
}

class FilterGraph : public IGraphBuilder,
                    public IMediaControl,
                    public IVideoWindow,
                    public IMediaEventEx,
                    public IMediaPosition,
                    public IMediaSeeking,
                    public IBasicAudio,
                    public IBasicVideo2,
                    public GraphEvents {
 public:
  ~FilterGraph() {
    StopAll();
    std::vector<Entry> all;
    {
      std::lock_guard<std::mutex> g(m_);
      all.swap(filters_);
    }
    for (Entry& e : all) DisconnectAll(e.filter);
    for (Entry& e : all) {
      e.filter->JoinFilterGraph(nullptr, nullptr);
      e.filter->Release();
    }
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IGraphBuilder || riid == IID_IFilterGraph) {
      *ppv = static_cast<IGraphBuilder*>(this);
    } else if (riid == IID_IMediaControl) {
      *ppv = static_cast<IMediaControl*>(this);
    } else if (riid == IID_IVideoWindow && Renderer()) {
      *ppv = static_cast<IVideoWindow*>(this);
    } else if (riid == IID_IMediaEventEx || riid == IID_IMediaEvent) {
      *ppv = static_cast<IMediaEventEx*>(this);
    } else if (riid == IID_IMediaPosition) {
      *ppv = static_cast<IMediaPosition*>(this);
    } else if (riid == IID_IMediaSeeking) {
      *ppv = static_cast<IMediaSeeking*>(this);
    } else if (riid == IID_IBasicAudio) {
      *ppv = static_cast<IBasicAudio*>(this);
    } else if (riid == IID_IBasicVideo || riid == IID_IBasicVideo2) {
      *ppv = static_cast<IBasicVideo2*>(this);
    } else {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG n = --refs_;
    if (!n) delete this;
    return n;
  }

  HRESULT STDMETHODCALLTYPE AddFilter(IBaseFilter* f, LPCWSTR name) override {
    if (!f) return E_POINTER;
    std::u16string n = name ? std::u16string(name) : u"Filter";
    HRESULT result = S_OK;
    {
      std::lock_guard<std::mutex> g(m_);
      if (running_) return VFW_E_NOT_STOPPED;
      for (auto& e : filters_)
        if (e.filter == f) return E_INVALIDARG;
      if (FindLocked(n)) {
        // Another filter has the name: number this one, as the system does.
        for (int i = 1;; i++) {
          char suffix[16];
          std::snprintf(suffix, sizeof suffix, " %04d", i);
          std::u16string c = n + Wide(suffix);
          if (!FindLocked(c)) {
            n = c;
            break;
          }
        }
        result = VFW_S_DUPLICATE_NAME;
      }
      f->AddRef();
      filters_.push_back({f, n});
    }
    f->JoinFilterGraph(this, n.c_str());
    if (auto* ours = dynamic_cast<Filter*>(f)) {
      for (auto& [c, cname] : ours->Companions()) {
        std::u16string w = Wide(cname.c_str());
        AddFilter(c, w.c_str());
        c->Release();
      }
    }
    return result;
  }

  HRESULT STDMETHODCALLTYPE RemoveFilter(IBaseFilter* f) override {
    {
      std::lock_guard<std::mutex> g(m_);
      if (running_) return VFW_E_NOT_STOPPED;
      auto it = std::find_if(filters_.begin(), filters_.end(), [&](const Entry& e) { return e.filter == f; });
      if (it == filters_.end()) return VFW_E_NOT_FOUND;
      filters_.erase(it);
    }
    DisconnectAll(f);
    f->JoinFilterGraph(nullptr, nullptr);
    f->Release();
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE EnumFilters(IEnumFilters** e) override {
    if (!e) return E_POINTER;
    std::lock_guard<std::mutex> g(m_);
    std::vector<IBaseFilter*> v;
    for (auto& x : filters_) v.push_back(x.filter);
    *e = new FilterEnum(std::move(v));
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE FindFilterByName(LPCWSTR name, IBaseFilter** out) override {
    if (!name || !out) return E_POINTER;
    std::lock_guard<std::mutex> g(m_);
    *out = FindLocked(name);
    if (!*out) return VFW_E_NOT_FOUND;
    (*out)->AddRef();
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE ConnectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE* pmt) override {
    if (!out || !in) return E_POINTER;
    if (!InGraph(out) || !InGraph(in)) return VFW_E_NOT_IN_GRAPH;
    return out->Connect(in, pmt);
  }
  HRESULT STDMETHODCALLTYPE Connect(IPin* out, IPin* in) override {
    HRESULT hr = ConnectDirect(out, in, nullptr);
    return hr == VFW_E_NO_ACCEPTABLE_TYPES ? VFW_E_CANNOT_CONNECT : hr;
  }
  HRESULT STDMETHODCALLTYPE Disconnect(IPin* pin) override {
    if (!pin) return E_POINTER;
    return pin->Disconnect();
  }

  HRESULT STDMETHODCALLTYPE Render(IPin* out) override {
    auto* pin = dynamic_cast<Pin*>(out);
    if (!pin) return E_POINTER;
    if (pin->dir() != PINDIR_OUTPUT) return VFW_E_INVALID_DIRECTION;
    std::vector<MediaType> types = pin->owner()->TypesOf(pin);
    if (types.empty()) return VFW_E_CANNOT_CONNECT;
    IBaseFilter* r = NewRendererFor(types.front());
    if (!r) return VFW_E_CANNOT_CONNECT;
    HRESULT hr = AddFilter(r, types.front().major == MEDIATYPE_Video ? u"Video Renderer" : u"Default DirectSound Device");
    if (SUCCEEDED(hr)) {
      hr = Connect(out, dynamic_cast<Filter*>(r)->NthPin(PINDIR_INPUT, 0));
      if (FAILED(hr)) RemoveFilter(r);
    }
    r->Release();
    return FAILED(hr) ? hr : S_OK;
  }

  HRESULT STDMETHODCALLTYPE AddSourceFilter(LPCWSTR file, LPCWSTR name, IBaseFilter** out) override {
    if (!file || !out) return E_POINTER;
    *out = nullptr;
    std::u16string w(file);
    std::string ansi(w.size() * 4 + 1, '\0');
    const int n = WideCharToMultiByte(CP_ACP, 0, file, int(w.size()), ansi.data(), int(ansi.size()), nullptr, nullptr);
    if (n <= 0) return VFW_E_NOT_FOUND;
    ansi.resize(size_t(n));
    HRESULT hr = S_OK;
    IBaseFilter* f = NewFileSource(MapPath(ansi.c_str()), &hr);
    if (!f) return hr;
    hr = AddFilter(f, name ? name : file);
    if (FAILED(hr)) {
      f->Release();
      return hr;
    }
    *out = f;
    return S_OK;
  }

  // Run control: sinks start before sources, sources stop first (their
  // streaming threads are joined before anything downstream stops).
  HRESULT STDMETHODCALLTYPE Run() override {
    std::vector<IBaseFilter*> order = Ordered(false);
    HRESULT hr = S_OK;
    for (IBaseFilter* f : order) {
      hr = f->Run(0);
      if (FAILED(hr)) break;
    }
    if (FAILED(hr)) {
      for (auto it = order.rbegin(); it != order.rend(); ++it) (*it)->Stop();
    } else {
      std::lock_guard<std::mutex> g(m_);
      running_ = true;
      paused_ = false;
    }
    for (IBaseFilter* f : order) f->Release();
    return FAILED(hr) ? hr : S_OK;
  }
  HRESULT STDMETHODCALLTYPE Pause() override {
    std::vector<IBaseFilter*> order = Ordered(false);
    for (IBaseFilter* f : order) {
      f->Pause();
      f->Release();
    }
    std::lock_guard<std::mutex> g(m_);
    running_ = true;
    paused_ = true;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Stop() override {
    StopAll();
    return S_OK;
  }
  // Changes of state are done when the call returns: the time-out is never
  // needed.
  HRESULT STDMETHODCALLTYPE GetState(LONG, OAFilterState* s) override {
    if (!s) return E_POINTER;
    std::lock_guard<std::mutex> g(m_);
    *s = !running_ ? State_Stopped : paused_ ? State_Paused : State_Running;
    return S_OK;
  }

  // ---- events
  void Notify(LONG code, LONG_PTR p1, LONG_PTR p2) override {
    HWND wnd;
    LONG msg;
    LONG_PTR inst;
    {
      std::lock_guard<std::mutex> g(m_);
      events_.push_back({code, p1, p2});
      wnd = reinterpret_cast<HWND>(notifyWnd_);
      msg = notifyMsg_;
      inst = notifyInst_;
    }
    if (wnd) PostMessageA(wnd, UINT(msg), 0, inst);
  }
  HRESULT STDMETHODCALLTYPE GetEvent(LONG* code, LONG_PTR* p1, LONG_PTR* p2, LONG) override {
    if (!code || !p1 || !p2) return E_POINTER;
    std::lock_guard<std::mutex> g(m_);
    if (events_.empty()) return E_ABORT;
    *code = events_.front().code;
    *p1 = events_.front().p1;
    *p2 = events_.front().p2;
    events_.erase(events_.begin());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE FreeEventParams(LONG, LONG_PTR, LONG_PTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetNotifyWindow(OAHWND hwnd, LONG msg, LONG_PTR inst) override {
    std::lock_guard<std::mutex> g(m_);
    notifyWnd_ = hwnd;
    notifyMsg_ = msg;
    notifyInst_ = inst;
    return S_OK;
  }

  // ---- position
  HRESULT STDMETHODCALLTYPE get_Duration(REFTIME* d) override {
    if (!d) return E_POINTER;
    FileSourceControl* f = Source();
    if (!f) return E_NOTIMPL;
    *d = f->Duration();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_CurrentPosition(REFTIME t) override {
    FileSourceControl* f = Source();
    return f ? f->Seek(t) : E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_CurrentPosition(REFTIME* t) override {
    if (!t) return E_POINTER;
    FileSourceControl* f = Source();
    if (!f) return E_NOTIMPL;
    *t = f->Position();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDuration(LONGLONG* d) override {
    REFTIME r = 0;
    HRESULT hr = d ? get_Duration(&r) : E_POINTER;
    if (SUCCEEDED(hr)) *d = LONGLONG(std::llround(r * 1e7));
    return hr;
  }
  HRESULT STDMETHODCALLTYPE GetCurrentPosition(LONGLONG* c) override {
    REFTIME r = 0;
    HRESULT hr = c ? get_CurrentPosition(&r) : E_POINTER;
    if (SUCCEEDED(hr)) *c = LONGLONG(std::llround(r * 1e7));
    return hr;
  }
  HRESULT STDMETHODCALLTYPE SetPositions(LONGLONG* cur, DWORD curFlags, LONGLONG*, DWORD) override {
    if ((curFlags & 3) != AM_SEEKING_AbsolutePositioning) return S_OK;
    if (!cur) return E_POINTER;
    return put_CurrentPosition(double(*cur) / 1e7);
  }

  // ---- sound
  HRESULT STDMETHODCALLTYPE put_Volume(LONG v) override {
    if (v < -10000 || v > 0) return E_INVALIDARG;
    SoundOutput* s = Find<SoundOutput>();
    if (!s) return E_NOTIMPL;
    s->SetVolume(v);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Volume(LONG* v) override {
    SoundOutput* s = Find<SoundOutput>();
    if (!v) return E_POINTER;
    if (!s) return E_NOTIMPL;
    *v = s->Volume();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Balance(LONG b) override {
    if (b < -10000 || b > 10000) return E_INVALIDARG;
    SoundOutput* s = Find<SoundOutput>();
    if (!s) return E_NOTIMPL;
    s->SetBalance(b);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Balance(LONG* b) override {
    SoundOutput* s = Find<SoundOutput>();
    if (!b) return E_POINTER;
    if (!s) return E_NOTIMPL;
    *b = s->Balance();
    return S_OK;
  }

  // ---- picture
  HRESULT STDMETHODCALLTYPE get_AvgTimePerFrame(REFTIME* t) override {
    const VIDEOINFOHEADER* v = InputVih();
    if (!t) return E_POINTER;
    if (!v) return E_NOTIMPL;
    *t = double(v->AvgTimePerFrame) / 1e7;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_SourceWidth(LONG* w) override {
    const VIDEOINFOHEADER* v = InputVih();
    if (!w) return E_POINTER;
    if (!v) return E_NOTIMPL;
    *w = v->bmiHeader.biWidth;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_SourceHeight(LONG* h) override {
    const VIDEOINFOHEADER* v = InputVih();
    if (!h) return E_POINTER;
    if (!v) return E_NOTIMPL;
    *h = std::abs(v->bmiHeader.biHeight);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetPreferredAspectRatio(LONG* x, LONG* y) override {
    const VIDEOINFOHEADER* v = InputVih();
    if (!x || !y) return E_POINTER;
    if (!v) return E_NOTIMPL;
    *x = v->bmiHeader.biWidth;
    *y = std::abs(v->bmiHeader.biHeight);
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE put_Visible(LONG v) override {
    visible_ = v;
    if (PictureOutput* p = Find<PictureOutput>()) p->SetVisible(v != OAFALSE);
    return Renderer() ? S_OK : E_NOINTERFACE;
  }
  HRESULT STDMETHODCALLTYPE get_Visible(LONG* v) override {
    if (!v) return E_POINTER;
    *v = visible_;
    return Renderer() ? S_OK : E_NOINTERFACE;
  }
  HRESULT STDMETHODCALLTYPE put_Owner(OAHWND o) override {
    owner_ = o;
    if (PictureOutput* p = Find<PictureOutput>()) p->SetOwner(reinterpret_cast<HWND>(o));
    return Renderer() ? S_OK : E_NOINTERFACE;
  }
  HRESULT STDMETHODCALLTYPE get_Owner(OAHWND* o) override {
    if (!o) return E_POINTER;
    *o = owner_;
    return Renderer() ? S_OK : E_NOINTERFACE;
  }
  HRESULT STDMETHODCALLTYPE put_WindowStyle(LONG) override { return Renderer() ? S_OK : E_NOINTERFACE; }
  HRESULT STDMETHODCALLTYPE put_MessageDrain(OAHWND) override { return Renderer() ? S_OK : E_NOINTERFACE; }
  HRESULT STDMETHODCALLTYPE SetWindowForeground(LONG) override { return Renderer() ? S_OK : E_NOINTERFACE; }
  HRESULT STDMETHODCALLTYPE SetWindowPosition(LONG l, LONG t, LONG w, LONG h) override {
    PictureOutput* p = Find<PictureOutput>();
    if (!p) return E_NOINTERFACE;
    p->SetPosition(RECT{l, t, l + w, t + h});
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetWindowPosition(LONG* l, LONG* t, LONG* w, LONG* h) override {
    PictureOutput* p = Find<PictureOutput>();
    if (!l || !t || !w || !h) return E_POINTER;
    if (!p) return E_NOINTERFACE;
    const RECT rc = p->Position();
    *l = rc.left;
    *t = rc.top;
    *w = rc.right - rc.left;
    *h = rc.bottom - rc.top;
    return S_OK;
  }

 private:
  struct Entry {
    IBaseFilter* filter;
    std::u16string name;
  };

  IBaseFilter* FindLocked(const std::u16string& n) {
    for (auto& e : filters_)
      if (e.name == n) return e.filter;
    return nullptr;
  }

  bool InGraph(IPin* pin) {
    PIN_INFO info;
    if (FAILED(pin->QueryPinInfo(&info))) return false;
    std::lock_guard<std::mutex> g(m_);
    bool in = std::any_of(filters_.begin(), filters_.end(), [&](const Entry& e) { return e.filter == info.pFilter; });
    info.pFilter->Release();
    return in;
  }

  // The first filter of the graph with that face (the filters live as long
  // as the graph holds them).
  template <class T>
  T* Find() {
    std::lock_guard<std::mutex> g(m_);
    for (auto& e : filters_)
      if (auto* t = dynamic_cast<T*>(e.filter)) return t;
    return nullptr;
  }
  FileSourceControl* Source() { return Find<FileSourceControl>(); }
  const VIDEOINFOHEADER* InputVih() {
    PictureOutput* p = Find<PictureOutput>();
    return p ? p->InputType().Vih() : nullptr;
  }

  bool Renderer() {
    std::lock_guard<std::mutex> g(m_);
    return std::any_of(filters_.begin(), filters_.end(), [](const Entry& e) { return IsRenderer(e.filter); });
  }

  static bool IsSource(IBaseFilter* f) {
    auto* ours = dynamic_cast<Filter*>(f);
    if (!ours) return false;
    for (auto& p : ours->pins())
      if (p->dir() == PINDIR_INPUT && p->peer()) return false;
    return true;
  }

  // Referenced filters, sources last (sourcesFirst: sources first).
  std::vector<IBaseFilter*> Ordered(bool sourcesFirst) {
    std::vector<IBaseFilter*> src, rest;
    std::lock_guard<std::mutex> g(m_);
    for (auto& e : filters_) {
      e.filter->AddRef();
      (IsSource(e.filter) ? src : rest).push_back(e.filter);
    }
    std::vector<IBaseFilter*>& a = sourcesFirst ? src : rest;
    std::vector<IBaseFilter*>& b = sourcesFirst ? rest : src;
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }

  void StopAll() {
    std::vector<IBaseFilter*> order = Ordered(true);
    for (IBaseFilter* f : order) {
      f->Stop();
      f->Release();
    }
    std::lock_guard<std::mutex> g(m_);
    running_ = false;
    paused_ = false;
  }

  static void DisconnectAll(IBaseFilter* f) {
    IEnumPins* e = nullptr;
    if (FAILED(f->EnumPins(&e))) return;
    IPin* p = nullptr;
    while (e->Next(1, &p, nullptr) == S_OK) {
      IPin* other = nullptr;
      if (SUCCEEDED(p->ConnectedTo(&other))) {
        other->Disconnect();
        other->Release();
      }
      p->Disconnect();
      p->Release();
    }
    e->Release();
  }

  std::atomic<ULONG> refs_{1};
  std::mutex m_;
  std::vector<Entry> filters_;
  bool running_ = false;
  bool paused_ = false;
  struct Event {
    LONG code;
    LONG_PTR p1, p2;
  };
  std::vector<Event> events_;
  OAHWND notifyWnd_ = 0;
  LONG notifyMsg_ = 0;
  LONG_PTR notifyInst_ = 0;
  LONG visible_ = OATRUE;
  OAHWND owner_ = 0;
};

// ---- the capture graph builder ------------------------------------------

bool PinMatches(IPin* pin, PIN_DIRECTION dir, const GUID* category, const GUID* type, BOOL unconnected) {
  auto* p = dynamic_cast<Pin*>(pin);
  if (!p || p->dir() != dir) return false;
  if (category && p->category() != *category) return false;
  if (type && p->MajorType() != *type) return false;
  if (unconnected && p->peer()) return false;
  return true;
}

IBaseFilter* FilterOf(IUnknown* u) {
  IBaseFilter* f = nullptr;
  if (u && SUCCEEDED(u->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&f)))) return f;
  return nullptr;
}

class CaptureGraphBuilder : public media::OneInterfaceObject<ICaptureGraphBuilder2, IID_ICaptureGraphBuilder2> {
 public:
  ~CaptureGraphBuilder() {
    if (graph_) graph_->Release();
  }

  HRESULT STDMETHODCALLTYPE SetFiltergraph(IGraphBuilder* g) override {
    if (!g) return E_POINTER;
    if (graph_) return E_UNEXPECTED;
    graph_ = g;
    g->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetFiltergraph(IGraphBuilder** g) override {
    if (!g) return E_POINTER;
    *g = graph_;
    if (!graph_) return E_UNEXPECTED;
    graph_->AddRef();
    return S_OK;
  }

  // With a category: the filter's output pin of that category (and major
  // type), then the filter itself, then the filters upstream of it. Without:
  // the filter, then its pins.
  HRESULT STDMETHODCALLTYPE FindInterface(const GUID* category, const GUID* type, IBaseFilter* pf, REFIID riid,
                                          void** ppint) override {
    if (!ppint) return E_POINTER;
    *ppint = nullptr;
    if (!pf) return E_POINTER;
    auto* f = dynamic_cast<Filter*>(pf);
    if (category) {
      IPin* pin = nullptr;
      if (FAILED(FindPin(pf, PINDIR_OUTPUT, category, type, FALSE, 0, &pin))) return E_FAIL;
      HRESULT hr = pin->QueryInterface(riid, ppint);
      pin->Release();
      if (SUCCEEDED(hr)) return hr;
      if (SUCCEEDED(pf->QueryInterface(riid, ppint))) return S_OK;
      return f ? Upstream(f, riid, ppint, 0) : E_NOINTERFACE;
    }
    if (SUCCEEDED(pf->QueryInterface(riid, ppint))) return S_OK;
    if (f)
      for (auto& p : f->pins())
        if (SUCCEEDED(p->QueryInterface(riid, ppint))) return S_OK;
    return E_NOINTERFACE;
  }

  HRESULT STDMETHODCALLTYPE FindPin(IUnknown* source, PIN_DIRECTION dir, const GUID* category, const GUID* type,
                                    BOOL unconnected, int num, IPin** ppPin) override {
    if (!ppPin) return E_POINTER;
    *ppPin = nullptr;
    IPin* asPin = nullptr;
    if (source && SUCCEEDED(source->QueryInterface(IID_IPin, reinterpret_cast<void**>(&asPin)))) {
      if (PinMatches(asPin, dir, category, type, unconnected) && num == 0) {
        *ppPin = asPin;
        return S_OK;
      }
      asPin->Release();
      return E_FAIL;
    }
    IBaseFilter* f = FilterOf(source);
    if (!f) return E_POINTER;
    IEnumPins* e = nullptr;
    HRESULT result = E_FAIL;
    if (SUCCEEDED(f->EnumPins(&e))) {
      IPin* p = nullptr;
      while (e->Next(1, &p, nullptr) == S_OK) {
        if (PinMatches(p, dir, category, type, unconnected) && num-- == 0) {
          *ppPin = p;
          result = S_OK;
          break;
        }
        p->Release();
      }
      e->Release();
    }
    f->Release();
    return result;
  }

  // Connects the source's output pin of the category and type straight to
  // the renderer's first free input pin; intermediate filters are not
  // inserted (a compressor is not supported).
  HRESULT STDMETHODCALLTYPE RenderStream(const GUID* category, const GUID* type, IUnknown* source,
                                         IBaseFilter* compressor, IBaseFilter* renderer) override {
    if (!graph_) return E_UNEXPECTED;
    if (!source || !renderer) return E_INVALIDARG;
    if (compressor) return E_NOTIMPL;
    IPin* out = nullptr;
    if (FAILED(FindPin(source, PINDIR_OUTPUT, category, type, TRUE, 0, &out))) return E_FAIL;
    IPin* in = nullptr;
    HRESULT hr = FindPin(renderer, PINDIR_INPUT, nullptr, nullptr, TRUE, 0, &in);
    if (SUCCEEDED(hr)) {
      hr = graph_->Connect(out, in);
      in->Release();
    }
    out->Release();
    return hr;
  }

 private:
  // Bounded walk: a graph wired in a loop cannot recurse forever.
  HRESULT Upstream(Filter* f, REFIID riid, void** ppv, int depth) {
    if (depth > 16) return E_NOINTERFACE;
    for (auto& p : f->pins()) {
      if (p->dir() != PINDIR_INPUT || !p->peer()) continue;
      Filter* up = p->peer()->owner();
      if (SUCCEEDED(up->QueryInterface(riid, ppv))) return S_OK;
      if (SUCCEEDED(Upstream(up, riid, ppv, depth + 1))) return S_OK;
    }
    return E_NOINTERFACE;
  }

  IGraphBuilder* graph_ = nullptr;
};

// ---- the sample grabber --------------------------------------------------

// The frame SampleCB gets, valid during the call.
class GrabbedSample : public IMediaSample {
 public:
  GrabbedSample(BYTE* p, LONG n, REFERENCE_TIME t) : p_(p), n_(n), t_(t) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = riid == IID_IUnknown ? this : nullptr;
    return *ppv ? S_OK : E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE GetPointer(BYTE** pp) override {
    if (!pp) return E_POINTER;
    *pp = p_;
    return S_OK;
  }
  LONG STDMETHODCALLTYPE GetSize() override { return n_; }
  HRESULT STDMETHODCALLTYPE GetTime(REFERENCE_TIME* s, REFERENCE_TIME* e) override {
    if (!s || !e) return E_POINTER;
    *s = t_;
    *e = t_;
    return S_OK;
  }
  LONG STDMETHODCALLTYPE GetActualDataLength() override { return n_; }

 private:
  BYTE* p_;
  LONG n_;
  REFERENCE_TIME t_;
};

class SampleGrabber : public FilterWith<ISampleGrabber, IID_ISampleGrabber> {
 public:
  SampleGrabber() : FilterWith(CLSID_SampleGrabber) {
    in_ = AddPin(PINDIR_INPUT, "Input");
    out_ = AddPin(PINDIR_OUTPUT, "Output");
  }
  ~SampleGrabber() {
    if (cb_) cb_->Release();
  }

  HRESULT STDMETHODCALLTYPE SetOneShot(BOOL one) override {
    oneShot_ = one;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetMediaType(const AM_MEDIA_TYPE* t) override {
    if (!t) return E_POINTER;
    std::lock_guard<std::mutex> g(m_);
    want_ = MediaType::From(*t);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetConnectedMediaType(AM_MEDIA_TYPE* t) override {
    if (!t) return E_POINTER;
    return in_->ConnectionMediaType(t);
  }
  HRESULT STDMETHODCALLTYPE SetBufferSamples(BOOL b) override {
    std::lock_guard<std::mutex> g(m_);
    buffer_ = b;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetCurrentBuffer(LONG* size, LONG* buf) override {
    if (!size) return E_POINTER;
    std::lock_guard<std::mutex> g(m_);
    if (!buffer_ || last_.empty()) return E_UNEXPECTED;
    if (!buf) {
      *size = LONG(last_.size());
      return S_OK;
    }
    if (*size < LONG(last_.size())) return E_OUTOFMEMORY;
    std::memcpy(buf, last_.data(), last_.size());
    *size = LONG(last_.size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetCurrentSample(IMediaSample**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetCallback(ISampleGrabberCB* cb, LONG which) override {
    if (which != 0 && which != 1) return E_INVALIDARG;
    if (state_ != State_Stopped) return VFW_E_NOT_STOPPED;
    if (cb) cb->AddRef();
    if (cb_) cb_->Release();
    cb_ = cb;
    which_ = which;
    return S_OK;
  }

  std::vector<MediaType> TypesOf(Pin* p) override {
    if (p == out_ && in_->peer()) return {in_->type()};
    return {};
  }
  bool Accepts(Pin* p, const MediaType& mt) override {
    if (p != in_) return false;
    std::lock_guard<std::mutex> g(m_);
    if (want_.major != GUID{} && want_.major != mt.major) return false;
    if (want_.sub != GUID{} && want_.sub != mt.sub) return false;
    if (want_.format != GUID{} && want_.format != mt.format) return false;
    return true;
  }
  bool CanOffer(Pin* p, const MediaType&) override { return p == out_ && in_->peer(); }
  HRESULT Starting() override {
    done_ = false;
    return S_OK;
  }

  void Receive(Pin*, const BYTE* data, LONG len, REFERENCE_TIME t) override {
    if (done_) return;
    if (oneShot_) done_ = true;
    {
      std::lock_guard<std::mutex> g(m_);
      if (buffer_) last_.assign(data, data + len);
    }
    if (cb_) {
      double seconds = double(t) / 1e7;
      if (which_ == 1) {
        cb_->BufferCB(seconds, const_cast<BYTE*>(data), len);
      } else {
        GrabbedSample sample(const_cast<BYTE*>(data), len, t);
        cb_->SampleCB(seconds, &sample);
      }
    }
    out_->Deliver(data, len, t);
  }

 private:
  Pin* in_;
  Pin* out_;
  std::mutex m_;
  MediaType want_;
  BOOL buffer_ = FALSE;
  std::vector<BYTE> last_;
  std::atomic<bool> oneShot_{false}, done_{false};
  ISampleGrabberCB* cb_ = nullptr;
  LONG which_ = 0;
};

// ---- the system device enumerator ---------------------------------------

class NameBag : public media::OneInterfaceObject<IPropertyBag, IID_IPropertyBag> {
 public:
  explicit NameBag(std::string name) : name_(std::move(name)) {}
  // "FriendlyName" as a string; a device without a name has none.
  HRESULT STDMETHODCALLTYPE Read(LPCOLESTR prop, VARIANT* v, IErrorLog*) override {
    if (!prop || !v) return E_POINTER;
    if (std::u16string(prop) != u"FriendlyName" || name_.empty()) return E_FAIL;
    int n = MultiByteToWideChar(CP_UTF8, 0, name_.c_str(), -1, nullptr, 0);
    std::u16string w(size_t(n > 0 ? n : 1), u'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, name_.c_str(), -1, w.data(), n);
    v->vt = VT_BSTR;
    v->bstrVal = SysAllocString(w.c_str());
    return v->bstrVal ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE Write(LPCOLESTR, VARIANT*) override { return E_NOTIMPL; }

 private:
  std::string name_;
};

class DeviceMoniker : public media::OneInterfaceObject<IMoniker, IID_IMoniker> {
 public:
  explicit DeviceMoniker(CameraEntry e) : entry_(std::move(e)) {}
  HRESULT STDMETHODCALLTYPE BindToObject(IBindCtx*, IMoniker*, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    std::unique_ptr<Camera> cam = entry_.open ? entry_.open() : nullptr;
    if (!cam) return E_FAIL;
    IBaseFilter* f = NewCaptureFilter(std::move(cam));
    HRESULT hr = f->QueryInterface(riid, ppv);
    f->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE BindToStorage(IBindCtx*, IMoniker*, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    auto* bag = new NameBag(entry_.name);
    HRESULT hr = bag->QueryInterface(riid, ppv);
    bag->Release();
    return hr;
  }

 private:
  CameraEntry entry_;
};

using MonikerEnum = RefEnum<IEnumMoniker, IMoniker, IID_IEnumMoniker>;

class DeviceEnum : public media::OneInterfaceObject<ICreateDevEnum, IID_ICreateDevEnum> {
 public:
  HRESULT STDMETHODCALLTYPE CreateClassEnumerator(REFCLSID category, IEnumMoniker** out, DWORD) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (category != CLSID_VideoInputDeviceCategory) return S_FALSE;
    bool virt = false;
    std::vector<CameraEntry> list = VirtualCameras(&virt);
    if (!virt) list = V4l2Cameras();
    if (list.empty()) return S_FALSE;
    std::vector<IMoniker*> m;
    for (CameraEntry& e : list) m.push_back(new DeviceMoniker(std::move(e)));
    *out = new MonikerEnum(std::move(m));
    return S_OK;
  }
};

HRESULT CreateGraph(REFIID riid, void** ppv) { return CreateAndQuery<FilterGraph>(riid, ppv); }
HRESULT CreateBuilder(REFIID riid, void** ppv) { return CreateAndQuery<CaptureGraphBuilder>(riid, ppv); }
HRESULT CreateGrabber(REFIID riid, void** ppv) {
  auto* g = new SampleGrabber();
  HRESULT hr = static_cast<IBaseFilter*>(g)->QueryInterface(riid, ppv);
  g->Release();
  return hr;
}
HRESULT CreateDevEnum(REFIID riid, void** ppv) { return CreateAndQuery<DeviceEnum>(riid, ppv); }

}  // namespace

HRESULT CreateDvDecoder(REFIID riid, void** ppv);
HRESULT CreateAviDecoder(REFIID riid, void** ppv);
HRESULT CreateOverlayMixer(REFIID riid, void** ppv);
HRESULT CreateVideoRenderer(REFIID riid, void** ppv);

void RegisterClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    VelcomRegisterClass(CLSID_FilterGraph, CreateGraph);
    VelcomRegisterClass(CLSID_CaptureGraphBuilder2, CreateBuilder);
    VelcomRegisterClass(CLSID_SampleGrabber, CreateGrabber);
    VelcomRegisterClass(CLSID_SystemDeviceEnum, CreateDevEnum);
    VelcomRegisterClass(CLSID_DVVideoCodec, CreateDvDecoder);
    VelcomRegisterClass(CLSID_AVIDec, CreateAviDecoder);
    VelcomRegisterClass(CLSID_OverlayMixer, CreateOverlayMixer);
    VelcomRegisterClass(CLSID_VideoRenderer, CreateVideoRenderer);
    VelcomRegisterClass(CLSID_MediaDet, CreateMediaDet);
  });
}

namespace {
// The classes are in the table before any caller can create them.
const bool g_registered = (RegisterClasses(), true);
}  // namespace

}  // namespace velmora::dshow

using namespace velmora::dshow;

void WINAPI FreeMediaType(AM_MEDIA_TYPE& mt) {
  CoTaskMemFree(mt.pbFormat);
  mt.pbFormat = nullptr;
  mt.cbFormat = 0;
  if (mt.pUnk) mt.pUnk->Release();
  mt.pUnk = nullptr;
}

void WINAPI DeleteMediaType(AM_MEDIA_TYPE* pmt) {
  if (!pmt) return;
  FreeMediaType(*pmt);
  CoTaskMemFree(pmt);
}

HRESULT WINAPI CopyMediaType(AM_MEDIA_TYPE* dst, const AM_MEDIA_TYPE* src) {
  if (!dst || !src) return E_POINTER;
  *dst = *src;
  dst->pbFormat = nullptr;
  dst->cbFormat = 0;
  if (src->cbFormat && src->pbFormat) {
    dst->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(src->cbFormat));
    if (!dst->pbFormat) return E_OUTOFMEMORY;
    std::memcpy(dst->pbFormat, src->pbFormat, src->cbFormat);
    dst->cbFormat = src->cbFormat;
  }
  if (dst->pUnk) dst->pUnk->AddRef();
  return S_OK;
}

AM_MEDIA_TYPE* WINAPI CreateMediaType(const AM_MEDIA_TYPE* src) {
  if (!src) return nullptr;
  auto* a = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
  if (a && FAILED(CopyMediaType(a, src))) {
    CoTaskMemFree(a);
    return nullptr;
  }
  return a;
}

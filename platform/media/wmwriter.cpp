// The Windows Media writer subset over our own ASF writer (see wmsdk.h for
// what it writes and what it leaves out).
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <deque>
#include <new>
#include <string>
#include <vector>

#include "wmsdk.h"

namespace {

// ---- reference counting and a heap buffer ---------------------------------

template <class Base>
class Counted : public Base {
 public:
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG n = --refs_;
    if (!n) delete this;
    return n;
  }
  virtual ~Counted() = default;

 private:
  std::atomic<ULONG> refs_{1};
};

class HeapBuffer : public Counted<INSSBuffer> {
 public:
  explicit HeapBuffer(DWORD max) : data_(max) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_INSSBuffer) {
      *ppv = static_cast<INSSBuffer*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT STDMETHODCALLTYPE GetLength(DWORD* p) override {
    if (!p) return E_POINTER;
    *p = len_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetLength(DWORD n) override {
    if (n > data_.size()) return E_INVALIDARG;
    len_ = n;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetMaxLength(DWORD* p) override {
    if (!p) return E_POINTER;
    *p = DWORD(data_.size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetBuffer(BYTE** pp) override {
    if (!pp) return E_POINTER;
    *pp = data_.data();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetBufferAndLength(BYTE** pp, DWORD* p) override {
    if (!pp || !p) return E_POINTER;
    *pp = data_.data();
    *p = len_;
    return S_OK;
  }

 private:
  std::vector<BYTE> data_;
  DWORD len_ = 0;
};

HRESULT newHeapBuffer(DWORD size, INSSBuffer** pp) {
  if (!pp) return E_POINTER;
  auto* b = new (std::nothrow) HeapBuffer(size);
  *pp = b;
  return b ? S_OK : E_OUTOFMEMORY;
}

std::u16string copyW(const WCHAR* s) {
  std::u16string r;
  for (; s && *s; ++s) r += *s;
  return r;
}

HRESULT giveW(const std::u16string& s, WCHAR* out, DWORD* pcch) {
  if (!pcch) return E_POINTER;
  DWORD need = DWORD(s.size() + 1);
  if (!out) {
    *pcch = need;
    return S_OK;
  }
  if (*pcch < need) return E_INVALIDARG;
  std::memcpy(out, s.c_str(), need * sizeof(WCHAR));
  *pcch = need;
  return S_OK;
}

// ---- profile and stream configurations ------------------------------------

class StreamConfig : public Counted<IWMStreamConfig3>, public IWMVideoMediaProps, public IWMPropertyVault {
 public:
  explicit StreamConfig(const GUID& type) : type_(type) {}
  ~StreamConfig() override { MoFreeMediaType(&mt_); }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IWMStreamConfig || riid == IID_IWMStreamConfig3)
      *ppv = static_cast<IWMStreamConfig3*>(this);
    else if (riid == IID_IWMMediaProps || (riid == IID_IWMVideoMediaProps && type_ == WMMEDIATYPE_Video))
      *ppv = static_cast<IWMVideoMediaProps*>(this);
    else if (riid == IID_IWMPropertyVault)
      *ppv = static_cast<IWMPropertyVault*>(this);
    else {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    Counted<IWMStreamConfig3>::AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return Counted<IWMStreamConfig3>::AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return Counted<IWMStreamConfig3>::Release(); }

  // IWMStreamConfig3
  HRESULT STDMETHODCALLTYPE GetStreamType(GUID* p) override { return p ? (*p = type_, S_OK) : E_POINTER; }
  HRESULT STDMETHODCALLTYPE GetStreamNumber(WORD* p) override { return p ? (*p = number_, S_OK) : E_POINTER; }
  HRESULT STDMETHODCALLTYPE SetStreamNumber(WORD n) override {
    if (n < 1 || n > 63) return E_INVALIDARG;
    number_ = n;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetStreamName(WCHAR* p, WORD* pcch) override {
    DWORD n = pcch ? *pcch : 0;
    HRESULT hr = giveW(name_, p, &n);
    if (pcch) *pcch = WORD(n);
    return hr;
  }
  HRESULT STDMETHODCALLTYPE SetStreamName(const WCHAR* p) override {
    name_ = copyW(p);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetBitrate(DWORD* p) override { return p ? (*p = bitrate_, S_OK) : E_POINTER; }
  HRESULT STDMETHODCALLTYPE SetBitrate(DWORD n) override {
    bitrate_ = n;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetBufferWindow(DWORD* p) override { return p ? (*p = window_, S_OK) : E_POINTER; }
  HRESULT STDMETHODCALLTYPE SetBufferWindow(DWORD n) override {
    window_ = n;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetLanguage(WCHAR* p, WORD* pcch) override {
    DWORD n = pcch ? *pcch : 0;
    HRESULT hr = giveW(language_, p, &n);
    if (pcch) *pcch = WORD(n);
    return hr;
  }
  HRESULT STDMETHODCALLTYPE SetLanguage(const WCHAR* p) override {
    language_ = copyW(p);
    return S_OK;
  }

  // IWMVideoMediaProps
  HRESULT STDMETHODCALLTYPE GetType(GUID* p) override { return p ? (*p = type_, S_OK) : E_POINTER; }
  HRESULT STDMETHODCALLTYPE GetMediaType(WM_MEDIA_TYPE* p, DWORD* pcb) override {
    if (!pcb) return E_POINTER;
    DWORD need = DWORD(sizeof(WM_MEDIA_TYPE) + mt_.cbFormat);
    if (!p) {
      *pcb = need;
      return S_OK;
    }
    if (*pcb < need) return E_INVALIDARG;
    *p = mt_;
    p->pUnk = nullptr;
    p->pbFormat = reinterpret_cast<BYTE*>(p + 1);
    if (mt_.cbFormat) std::memcpy(p->pbFormat, mt_.pbFormat, mt_.cbFormat);
    *pcb = need;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetMediaType(WM_MEDIA_TYPE* p) override {
    if (!p) return E_POINTER;
    if (p->majortype != type_) return E_INVALIDARG;
    if (type_ == WMMEDIATYPE_Video &&
        (p->formattype != FORMAT_VideoInfo || !p->pbFormat || p->cbFormat < sizeof(VIDEOINFOHEADER)))
      return E_INVALIDARG;
    if (type_ == WMMEDIATYPE_Audio) {
      if (p->formattype != FORMAT_WaveFormatEx || !p->pbFormat || p->cbFormat < sizeof(WAVEFORMATEX))
        return E_INVALIDARG;
      WAVEFORMATEX wf;
      std::memcpy(&wf, p->pbFormat, sizeof wf);
      if (sizeof wf + wf.cbSize > p->cbFormat) return E_INVALIDARG;
    }
    MoFreeMediaType(&mt_);
    return MoCopyMediaType(&mt_, p);
  }
  HRESULT STDMETHODCALLTYPE GetMaxKeyFrameSpacing(LONGLONG* p) override { return p ? (*p = keySpacing_, S_OK) : E_POINTER; }
  HRESULT STDMETHODCALLTYPE SetMaxKeyFrameSpacing(LONGLONG n) override {
    keySpacing_ = n;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetQuality(DWORD* p) override { return p ? (*p = quality_, S_OK) : E_POINTER; }
  HRESULT STDMETHODCALLTYPE SetQuality(DWORD n) override {
    if (n > 100) return E_INVALIDARG;
    quality_ = n;
    return S_OK;
  }

  // IWMPropertyVault: "_VBRENABLED" and "_VBRQUALITY" are kept; the writer
  // only takes constant-rate streams.
  HRESULT STDMETHODCALLTYPE GetPropertyCount(DWORD* p) override { return p ? (*p = 2, S_OK) : E_POINTER; }
  HRESULT STDMETHODCALLTYPE GetPropertyByName(const WCHAR* name, WMT_ATTR_DATATYPE* type, BYTE* value,
                                              DWORD* size) override {
    std::u16string n = copyW(name);
    if (!type || !size) return E_POINTER;
    DWORD v;
    if (n == u"_VBRENABLED") {
      *type = WMT_TYPE_BOOL;
      v = vbr_;
    } else if (n == u"_VBRQUALITY") {
      *type = WMT_TYPE_DWORD;
      v = vbrQuality_;
    } else {
      return E_INVALIDARG;
    }
    if (value) {
      if (*size < 4) return E_INVALIDARG;
      std::memcpy(value, &v, 4);
    }
    *size = 4;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetProperty(const WCHAR* name, WMT_ATTR_DATATYPE type, BYTE* value,
                                        DWORD size) override {
    std::u16string n = copyW(name);
    if (!value || size != 4 || (type != WMT_TYPE_BOOL && type != WMT_TYPE_DWORD)) return E_INVALIDARG;
    DWORD v;
    std::memcpy(&v, value, 4);
    if (n == u"_VBRENABLED") {
      if (v) return E_INVALIDARG;  // constant rate only
      vbr_ = 0;
      return S_OK;
    }
    if (n == u"_VBRQUALITY") {
      vbrQuality_ = v;
      return S_OK;
    }
    return E_INVALIDARG;
  }

  const GUID& Type() const { return type_; }
  WORD Number() const { return number_; }
  DWORD Bitrate() const { return bitrate_; }
  DWORD Window() const { return window_; }
  const DMO_MEDIA_TYPE& Media() const { return mt_; }
  const std::u16string& Language() const { return language_; }

 private:
  GUID type_;
  WORD number_ = 0;
  DWORD bitrate_ = 0, window_ = 0, quality_ = 0, vbr_ = 0, vbrQuality_ = 0;
  LONGLONG keySpacing_ = 0;
  std::u16string name_, language_;
  DMO_MEDIA_TYPE mt_{};
};

class Profile : public Counted<IWMProfile> {
 public:
  explicit Profile(WMT_VERSION v) : version_(v) {}
  ~Profile() override {
    for (StreamConfig* s : streams_) s->Release();
  }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IWMProfile) {
      *ppv = static_cast<IWMProfile*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT STDMETHODCALLTYPE GetVersion(WMT_VERSION* p) override { return p ? (*p = version_, S_OK) : E_POINTER; }
  HRESULT STDMETHODCALLTYPE GetName(WCHAR* p, DWORD* pcch) override { return giveW(name_, p, pcch); }
  HRESULT STDMETHODCALLTYPE SetName(const WCHAR* p) override {
    name_ = copyW(p);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetStreamCount(DWORD* p) override {
    return p ? (*p = DWORD(streams_.size()), S_OK) : E_POINTER;
  }
  HRESULT STDMETHODCALLTYPE GetStream(DWORD i, IWMStreamConfig** pp) override {
    if (!pp) return E_POINTER;
    if (i >= streams_.size()) return E_INVALIDARG;
    streams_[i]->AddRef();
    *pp = streams_[i];
    return S_OK;
  }
  // The profile keeps its own copy of the configuration, as added.
  HRESULT STDMETHODCALLTYPE AddStream(IWMStreamConfig* p) override {
    if (!p) return E_POINTER;
    auto* src = static_cast<StreamConfig*>(static_cast<IWMStreamConfig3*>(p));
    if (src->Number() == 0 || streams_.size() >= 63) return E_INVALIDARG;
    for (StreamConfig* s : streams_)
      if (s->Number() == src->Number()) return E_INVALIDARG;
    auto* copy = new (std::nothrow) StreamConfig(src->Type());
    if (!copy) return E_OUTOFMEMORY;
    copy->SetStreamNumber(src->Number());
    copy->SetBitrate(src->Bitrate());
    copy->SetBufferWindow(src->Window());
    copy->SetLanguage(src->Language().c_str());
    if (src->Media().pbFormat) copy->SetMediaType(const_cast<WM_MEDIA_TYPE*>(&src->Media()));
    streams_.push_back(copy);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CreateNewStream(REFGUID type, IWMStreamConfig** pp) override {
    if (!pp) return E_POINTER;
    if (type != WMMEDIATYPE_Video && type != WMMEDIATYPE_Audio) return E_INVALIDARG;
    auto* s = new (std::nothrow) StreamConfig(type);
    *pp = s;
    return s ? S_OK : E_OUTOFMEMORY;
  }
  const std::vector<StreamConfig*>& Streams() const { return streams_; }

 private:
  WMT_VERSION version_;
  std::u16string name_;
  std::vector<StreamConfig*> streams_;
};

class ProfileManager : public Counted<IWMProfileManager> {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IWMProfileManager) {
      *ppv = static_cast<IWMProfileManager*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT STDMETHODCALLTYPE CreateEmptyProfile(WMT_VERSION v, IWMProfile** pp) override {
    if (!pp) return E_POINTER;
    auto* p = new (std::nothrow) Profile(v);
    *pp = p;
    return p ? S_OK : E_OUTOFMEMORY;
  }
};

// ---- ASF bytes -------------------------------------------------------------

constexpr GUID kHeaderObject = {0x75B22630, 0x668E, 0x11CF, {0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C}};
constexpr GUID kDataObject = {0x75B22636, 0x668E, 0x11CF, {0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C}};
constexpr GUID kSimpleIndex = {0x33000890, 0xE5B1, 0x11CF, {0x89, 0xF4, 0x00, 0xA0, 0xC9, 0x03, 0x49, 0xCB}};
constexpr GUID kFileProperties = {0x8CABDCA1, 0xA947, 0x11CF, {0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65}};
constexpr GUID kStreamProperties = {0xB7DC0791, 0xA9B7, 0x11CF, {0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65}};
constexpr GUID kHeaderExtension = {0x5FBF03B5, 0xA92E, 0x11CF, {0x8E, 0xE3, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65}};
constexpr GUID kReserved1 = {0xABD3D211, 0xA9BA, 0x11CF, {0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65}};
constexpr GUID kAudioMedia = {0xF8699E40, 0x5B4D, 0x11CF, {0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B}};
constexpr GUID kVideoMedia = {0xBC19EFC0, 0x5B4D, 0x11CF, {0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B}};
constexpr GUID kNoErrorCorrection = {0x20FB5700, 0x5B55, 0x11CF, {0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B}};
constexpr GUID kLanguageList = {0x7C4346A9, 0xEFE0, 0x4BFC, {0xB2, 0x29, 0x39, 0x3E, 0xDE, 0x41, 0x5C, 0x85}};
constexpr GUID kExtStreamProperties = {0x14E6A5CB, 0xC672, 0x4332, {0x83, 0x99, 0xA9, 0x69, 0x52, 0x06, 0x5B, 0x5A}};
constexpr GUID kFileId = {0x3C9E1A52, 0x6F0B, 0x4D8E, {0x9A, 0x31, 0x5E, 0x70, 0x2B, 0x4C, 0x18, 0x66}};

constexpr DWORD kPacketSize = 3200;
constexpr DWORD kPacketHeader = 14;   // error correction 3, flags 2, padding 2, send time 4, duration 2, payload flags 1
constexpr DWORD kPayloadHeader = 17;  // stream 1, object 1, offset 4, replicated length 1 + 8, payload length 2
constexpr int kMaxPayloads = 63;

struct Bytes {
  std::vector<BYTE> v;
  void u8(BYTE b) { v.push_back(b); }
  void u16(WORD w) { u8(BYTE(w)), u8(BYTE(w >> 8)); }
  void u32(DWORD d) { u16(WORD(d)), u16(WORD(d >> 16)); }
  void u64(QWORD q) { u32(DWORD(q)), u32(DWORD(q >> 32)); }
  void guid(const GUID& g) {
    u32(g.Data1), u16(g.Data2), u16(g.Data3);
    v.insert(v.end(), g.Data4, g.Data4 + 8);
  }
  void raw(const void* p, size_t n) { v.insert(v.end(), static_cast<const BYTE*>(p), static_cast<const BYTE*>(p) + n); }
  void put64(size_t at, QWORD q) {
    for (int i = 0; i < 8; ++i) v[at + i] = BYTE(q >> (8 * i));
  }
};

struct Sample {
  int stream;  // index into the writer's streams
  QWORD pres;  // presentation time, ms (preroll included)
  QWORD duration;  // 100 ns
  bool key;
  std::vector<BYTE> data;
};

struct KeyFrame {
  QWORD pres;
  DWORD packet;
  DWORD packets;
};

// ---- the writer --------------------------------------------------------------

class Writer : public Counted<IWMWriter>, public IWMWriterAdvanced {
 public:
  ~Writer() override {
    for (IWMWriterSink* s : sinks_) s->Release();
    if (profile_) profile_->Release();
  }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IWMWriter)
      *ppv = static_cast<IWMWriter*>(this);
    else if (riid == IID_IWMWriterAdvanced)
      *ppv = static_cast<IWMWriterAdvanced*>(this);
    else {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    Counted<IWMWriter>::AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return Counted<IWMWriter>::AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return Counted<IWMWriter>::Release(); }

  HRESULT STDMETHODCALLTYPE SetProfile(IWMProfile* p) override {
    if (!p) return E_POINTER;
    if (writing_) return NS_E_INVALID_REQUEST;
    auto* prof = static_cast<Profile*>(p);
    if (prof->Streams().empty()) return E_INVALIDARG;
    for (StreamConfig* s : prof->Streams())
      if (!s->Media().pbFormat) return NS_E_NOT_CONFIGURED;
    p->AddRef();
    if (profile_) profile_->Release();
    profile_ = prof;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetInputCount(DWORD* p) override {
    if (!p) return E_POINTER;
    *p = profile_ ? DWORD(profile_->Streams().size()) : 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetInputProps(DWORD n, IWMInputMediaProps* props) override {
    if (!profile_ || n >= profile_->Streams().size()) return E_INVALIDARG;
    return props ? E_NOTIMPL : S_OK;
  }
  HRESULT STDMETHODCALLTYPE BeginWriting() override {
    if (!profile_ || writing_) return NS_E_INVALID_REQUEST;
    preroll_ = 0;
    for (StreamConfig* s : profile_->Streams()) preroll_ = std::max<QWORD>(preroll_, s->Window());
    pending_.assign(profile_->Streams().size(), {});
    last_.assign(profile_->Streams().size(), 0);
    packet_.clear();
    packets_ = 0;
    payloads_ = 0;
    end_ = 0;
    keys_.clear();
    index_.clear();
    std::fill(std::begin(started_), std::end(started_), false);
    std::fill(std::begin(objectNumbers_), std::end(objectNumbers_), BYTE(0));
    writing_ = true;
    return SendHeader(false);
  }
  HRESULT STDMETHODCALLTYPE EndWriting() override {
    if (!writing_) return NS_E_INVALID_REQUEST;
    HRESULT hr = Flush();
    if (SUCCEEDED(hr)) hr = SendIndex();
    if (SUCCEEDED(hr)) hr = SendHeader(true);
    for (IWMWriterSink* s : sinks_) s->OnEndWriting();
    writing_ = false;
    return hr;
  }
  HRESULT STDMETHODCALLTYPE AllocateSample(DWORD size, INSSBuffer** pp) override { return newHeapBuffer(size, pp); }
  HRESULT STDMETHODCALLTYPE Flush() override {
    if (!writing_) return NS_E_INVALID_REQUEST;
    HRESULT hr = S_OK;
    while (SUCCEEDED(hr) && Emit(true)) hr = lastError_;
    if (SUCCEEDED(hr) && !packet_.empty()) hr = SendPacket();
    return hr;
  }

  // IWMWriterAdvanced
  HRESULT STDMETHODCALLTYPE GetSinkCount(DWORD* p) override { return p ? (*p = DWORD(sinks_.size()), S_OK) : E_POINTER; }
  HRESULT STDMETHODCALLTYPE AddSink(IWMWriterSink* s) override {
    if (!s) return E_POINTER;
    s->AddRef();
    sinks_.push_back(s);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE RemoveSink(IWMWriterSink* s) override {
    auto it = std::find(sinks_.begin(), sinks_.end(), s);
    if (it == sinks_.end()) return E_INVALIDARG;
    (*it)->Release();
    sinks_.erase(it);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE WriteStreamSample(WORD num, QWORD time, DWORD, QWORD duration, DWORD flags,
                                              INSSBuffer* sample) override {
    if (!writing_) return NS_E_INVALID_REQUEST;
    if (!sample) return E_POINTER;
    int idx = -1;
    for (size_t i = 0; i < profile_->Streams().size(); ++i)
      if (profile_->Streams()[i]->Number() == num) idx = int(i);
    if (idx < 0) return E_INVALIDARG;
    BYTE* data = nullptr;
    DWORD len = 0;
    if (FAILED(sample->GetBufferAndLength(&data, &len)) || !data || len == 0) return E_INVALIDARG;
    // Signed time relative to the start; before -preroll nothing can show it.
    LONGLONG ms = LONGLONG(time) / 10000 + LONGLONG(preroll_);
    if (ms < 0 || ms > 0xFFFFFFFFLL) return E_INVALIDARG;
    QWORD pres = QWORD(ms);
    if (started_[idx] && pres <= last_[idx]) pres = last_[idx] + 1;
    started_[idx] = true;
    last_[idx] = pres;
    pending_[idx].push_back({idx, pres, duration, (flags & WM_SF_CLEANPOINT) != 0, {data, data + len}});
    lastError_ = S_OK;
    while (Emit(false) && SUCCEEDED(lastError_)) {
    }
    return lastError_;
  }
  HRESULT STDMETHODCALLTYPE SetLiveSource(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetSyncTolerance(DWORD) override { return S_OK; }

 private:
  // Sends the earliest pending sample when every stream has one waiting (or
  // always, when draining); false when nothing was sent.
  bool Emit(bool drain) {
    int best = -1;
    for (size_t i = 0; i < pending_.size(); ++i) {
      if (pending_[i].empty()) {
        if (!drain) return false;
        continue;
      }
      if (best < 0 || pending_[i].front().pres < pending_[size_t(best)].front().pres) best = int(i);
    }
    if (best < 0) return false;
    Sample s = std::move(pending_[size_t(best)].front());
    pending_[size_t(best)].pop_front();
    lastError_ = Packetize(s);
    return true;
  }

  HRESULT Packetize(const Sample& s) {
    BYTE number = BYTE(profile_->Streams()[size_t(s.stream)]->Number());
    BYTE object = objectNumbers_[size_t(s.stream)]++;
    DWORD firstPacket = packets_;
    DWORD size = DWORD(s.data.size());
    DWORD offset = 0;
    end_ = std::max(end_, s.pres * 10000 + s.duration);
    while (offset < size) {
      DWORD used = kPacketHeader + DWORD(packet_.size());
      if (payloads_ == kMaxPayloads || used + kPayloadHeader >= kPacketSize) {
        HRESULT hr = SendPacket();
        if (FAILED(hr)) return hr;
        continue;
      }
      if (packet_.empty()) packetTime_ = DWORD(s.pres);
      DWORD room = kPacketSize - used - kPayloadHeader;
      DWORD n = std::min(room, size - offset);
      Bytes b;
      b.u8(BYTE(number | (s.key ? 0x80 : 0)));
      b.u8(object);
      b.u32(offset);
      b.u8(8);
      b.u32(size);
      b.u32(DWORD(s.pres));
      b.u16(WORD(n));
      b.raw(s.data.data() + offset, n);
      packet_.insert(packet_.end(), b.v.begin(), b.v.end());
      ++payloads_;
      offset += n;
    }
    if (s.key && profile_->Streams()[size_t(s.stream)]->Type() == WMMEDIATYPE_Video)
      keys_.push_back({s.pres, firstPacket, packets_ - firstPacket + 1});
    return S_OK;
  }

  HRESULT SendPacket() {
    Bytes b;
    b.u8(0x82), b.u8(0), b.u8(0);  // error correction present, 2 bytes of zero
    b.u8(0x11);                     // multiple payloads, padding length as WORD
    b.u8(0x5D);                     // replicated BYTE, offset DWORD, object BYTE, stream BYTE
    DWORD padding = kPacketSize - kPacketHeader - DWORD(packet_.size());
    b.u16(WORD(padding));
    b.u32(packetTime_);
    b.u16(0);
    b.u8(BYTE(0x80 | payloads_));  // payload lengths as WORD
    b.v.insert(b.v.end(), packet_.begin(), packet_.end());
    b.v.resize(kPacketSize, 0);
    packet_.clear();
    payloads_ = 0;
    ++packets_;
    return Deliver(b.v);
  }

  HRESULT Deliver(const std::vector<BYTE>& bytes) {
    for (IWMWriterSink* sink : sinks_) {
      INSSBuffer* unit = nullptr;
      HRESULT hr = sink->AllocateDataUnit(DWORD(bytes.size()), &unit);
      if (FAILED(hr) || !unit) return FAILED(hr) ? hr : E_OUTOFMEMORY;
      BYTE* p = nullptr;
      DWORD max = 0;
      hr = unit->GetBuffer(&p);
      if (SUCCEEDED(hr)) hr = unit->GetMaxLength(&max);
      if (SUCCEEDED(hr) && max < bytes.size()) hr = E_OUTOFMEMORY;
      if (SUCCEEDED(hr)) {
        std::memcpy(p, bytes.data(), bytes.size());
        hr = unit->SetLength(DWORD(bytes.size()));
      }
      if (SUCCEEDED(hr)) hr = sink->OnDataUnit(unit);
      unit->Release();
      if (FAILED(hr)) return hr;
    }
    return S_OK;
  }

  std::vector<BYTE> IndexBytes() const {
    constexpr QWORD kInterval = 10000000;  // 1 s
    QWORD play = end_ > preroll_ * 10000 ? end_ - preroll_ * 10000 : 0;
    DWORD count = DWORD(play / kInterval + 1);
    Bytes b;
    b.guid(kSimpleIndex);
    b.u64(56 + QWORD(count) * 6);
    b.guid(kFileId);
    b.u64(kInterval);
    DWORD maxPackets = 1;
    for (const KeyFrame& k : keys_) maxPackets = std::max(maxPackets, k.packets);
    b.u32(maxPackets);
    b.u32(count);
    size_t k = 0;
    for (DWORD i = 0; i < count; ++i) {
      QWORD t = QWORD(i) * (kInterval / 10000) + preroll_;
      while (k + 1 < keys_.size() && keys_[k + 1].pres <= t) ++k;
      b.u32(keys_.empty() ? 0 : keys_[k].packet);
      b.u16(WORD(keys_.empty() ? 1 : keys_[k].packets));
    }
    return b.v;
  }

  HRESULT SendIndex() {
    index_ = IndexBytes();
    return Deliver(index_);
  }

  HRESULT SendHeader(bool final) {
    Bytes b;
    b.guid(kHeaderObject);
    size_t headerSizeAt = b.v.size();
    b.u64(0);
    const auto& streams = profile_->Streams();
    b.u32(DWORD(2 + streams.size()));
    b.u8(1), b.u8(2);
    // File properties
    QWORD dataSize = 50 + QWORD(packets_) * kPacketSize;
    DWORD maxBitrate = 0;
    for (StreamConfig* s : streams) maxBitrate += s->Bitrate();
    b.guid(kFileProperties);
    b.u64(104);
    b.guid(kFileId);
    size_t fileSizeAt = b.v.size();
    b.u64(0);
    b.u64(0);  // creation date: not recorded
    b.u64(final ? packets_ : 0);
    QWORD play = final ? end_ : 0;
    b.u64(play);
    b.u64(final && play > preroll_ * 10000 ? play - preroll_ * 10000 : 0);
    b.u64(preroll_);
    b.u32(final ? 0x02 : 0x01);  // seekable when complete, broadcast while writing
    b.u32(kPacketSize);
    b.u32(kPacketSize);
    b.u32(maxBitrate);
    // Stream properties
    for (StreamConfig* s : streams) {
      Bytes t;  // type-specific data
      const DMO_MEDIA_TYPE& mt = s->Media();
      bool video = s->Type() == WMMEDIATYPE_Video;
      if (video) {
        VIDEOINFOHEADER vih;
        std::memcpy(&vih, mt.pbFormat, sizeof vih);
        BITMAPINFOHEADER bih = vih.bmiHeader;
        bih.biSize = sizeof bih;  // the bytes behind it are left to the sink
        t.u32(DWORD(bih.biWidth));
        t.u32(DWORD(bih.biHeight));
        t.u8(2);
        t.u16(WORD(sizeof bih));
        t.raw(&bih, sizeof bih);
      } else {
        WAVEFORMATEX wf;
        std::memcpy(&wf, mt.pbFormat, sizeof wf);
        t.raw(mt.pbFormat, sizeof wf + wf.cbSize);
      }
      b.guid(kStreamProperties);
      b.u64(78 + t.v.size());
      b.guid(video ? kVideoMedia : kAudioMedia);
      b.guid(kNoErrorCorrection);
      b.u64(0);
      b.u32(DWORD(t.v.size()));
      b.u32(0);
      b.u16(s->Number());
      b.u32(0);
      b.v.insert(b.v.end(), t.v.begin(), t.v.end());
    }
    // Header extension: the streams' languages (a language list and an
    // extended stream properties object per stream that has one).
    Bytes ext;
    std::vector<std::u16string> languages;
    for (StreamConfig* s : streams)
      if (!s->Language().empty() && s->Language().size() < 100 &&
          std::find(languages.begin(), languages.end(), s->Language()) == languages.end())
        languages.push_back(s->Language());
    if (!languages.empty()) {
      Bytes list;
      list.u16(WORD(languages.size()));
      for (const std::u16string& l : languages) {
        list.u8(BYTE((l.size() + 1) * 2));
        for (char16_t c : l) list.u16(WORD(c));
        list.u16(0);
      }
      ext.guid(kLanguageList);
      ext.u64(24 + list.v.size());
      ext.v.insert(ext.v.end(), list.v.begin(), list.v.end());
      for (StreamConfig* s : streams) {
        auto it = std::find(languages.begin(), languages.end(), s->Language());
        if (it == languages.end()) continue;
        ext.guid(kExtStreamProperties);
        ext.u64(88);
        ext.u64(0), ext.u64(0);  // start and end time: the whole file
        ext.u32(s->Bitrate()), ext.u32(s->Window()), ext.u32(0);
        ext.u32(0), ext.u32(0), ext.u32(0);
        ext.u32(0);  // largest object: unknown
        ext.u32(0);
        ext.u16(s->Number());
        ext.u16(WORD(it - languages.begin()));
        ext.u64(0);
        ext.u16(0), ext.u16(0);  // no names, no payload extensions
      }
    }
    b.guid(kHeaderExtension);
    b.u64(46 + ext.v.size());
    b.guid(kReserved1);
    b.u16(6);
    b.u32(DWORD(ext.v.size()));
    b.v.insert(b.v.end(), ext.v.begin(), ext.v.end());
    b.put64(headerSizeAt, b.v.size());
    QWORD headerSize = b.v.size();
    // The start of the data object
    b.guid(kDataObject);
    b.u64(final ? dataSize : 0);
    b.guid(kFileId);
    b.u64(final ? packets_ : 0);
    b.u8(1), b.u8(1);
    if (final) b.put64(fileSizeAt, headerSize + dataSize + index_.size());
    for (IWMWriterSink* sink : sinks_) {
      INSSBuffer* buf = nullptr;
      HRESULT hr = newHeapBuffer(DWORD(b.v.size()), &buf);
      if (FAILED(hr)) return hr;
      BYTE* p = nullptr;
      buf->GetBuffer(&p);
      std::memcpy(p, b.v.data(), b.v.size());
      buf->SetLength(DWORD(b.v.size()));
      hr = sink->OnHeader(buf);
      buf->Release();
      if (FAILED(hr)) return hr;
    }
    return S_OK;
  }

  Profile* profile_ = nullptr;
  std::vector<IWMWriterSink*> sinks_;
  bool writing_ = false;
  QWORD preroll_ = 0;
  std::vector<std::deque<Sample>> pending_;
  std::vector<QWORD> last_;
  bool started_[64] = {};
  BYTE objectNumbers_[64] = {};
  std::vector<BYTE> packet_;
  int payloads_ = 0;
  DWORD packetTime_ = 0;
  DWORD packets_ = 0;
  QWORD end_ = 0;
  std::vector<KeyFrame> keys_;
  std::vector<BYTE> index_;
  HRESULT lastError_ = S_OK;
};

// ---- the file sink -----------------------------------------------------------

class FileSink : public Counted<IWMWriterFileSink> {
 public:
  ~FileSink() override { Close(); }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IWMWriterSink || riid == IID_IWMWriterFileSink) {
      *ppv = static_cast<IWMWriterFileSink*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT STDMETHODCALLTYPE Open(const WCHAR* name) override {
    if (!name) return E_POINTER;
    if (file_ != INVALID_HANDLE_VALUE) return NS_E_INVALID_REQUEST;
    int n = WideCharToMultiByte(CP_ACP, 0, name, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return E_INVALIDARG;
    std::string path(size_t(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, name, -1, path.data(), n, nullptr, nullptr);
    file_ = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file_ == INVALID_HANDLE_VALUE) return E_FAIL;
    headerLen_ = 0;
    return S_OK;
  }
  // The first header is written at the start; a later one of the same length
  // replaces it in place.
  HRESULT STDMETHODCALLTYPE OnHeader(INSSBuffer* h) override {
    if (file_ == INVALID_HANDLE_VALUE) return NS_E_INVALID_REQUEST;
    BYTE* p = nullptr;
    DWORD n = 0;
    if (!h || FAILED(h->GetBufferAndLength(&p, &n)) || !p || n == 0) return E_INVALIDARG;
    if (headerLen_ && n != headerLen_) return E_UNEXPECTED;
    if (headerLen_) {
      LARGE_INTEGER zero{}, here{};
      SetFilePointerEx(file_, zero, &here, FILE_CURRENT);
      SetFilePointerEx(file_, zero, nullptr, FILE_BEGIN);
      HRESULT hr = Put(p, n);
      SetFilePointerEx(file_, here, nullptr, FILE_BEGIN);
      return hr;
    }
    headerLen_ = n;
    return Put(p, n);
  }
  HRESULT STDMETHODCALLTYPE IsRealTime(BOOL* p) override { return p ? (*p = FALSE, S_OK) : E_POINTER; }
  HRESULT STDMETHODCALLTYPE AllocateDataUnit(DWORD cb, INSSBuffer** pp) override { return newHeapBuffer(cb, pp); }
  HRESULT STDMETHODCALLTYPE OnDataUnit(INSSBuffer* u) override {
    if (file_ == INVALID_HANDLE_VALUE || !headerLen_) return NS_E_INVALID_REQUEST;
    BYTE* p = nullptr;
    DWORD n = 0;
    if (!u || FAILED(u->GetBufferAndLength(&p, &n)) || !p) return E_INVALIDARG;
    return Put(p, n);
  }
  HRESULT STDMETHODCALLTYPE OnEndWriting() override {
    Close();
    return S_OK;
  }

 private:
  HRESULT Put(const BYTE* p, DWORD n) {
    DWORD done = 0;
    return WriteFile(file_, p, n, &done, nullptr) && done == n ? S_OK : E_FAIL;
  }
  void Close() {
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
  }
  HANDLE file_ = INVALID_HANDLE_VALUE;
  DWORD headerLen_ = 0;
};

}  // namespace

HRESULT WINAPI WMCreateProfileManager(IWMProfileManager** pp) {
  if (!pp) return E_POINTER;
  auto* m = new (std::nothrow) ProfileManager;
  *pp = m;
  return m ? S_OK : E_OUTOFMEMORY;
}

HRESULT WINAPI WMCreateWriter(IUnknown*, IWMWriter** pp) {
  if (!pp) return E_POINTER;
  auto* w = new (std::nothrow) Writer;
  *pp = w;
  return w ? S_OK : E_OUTOFMEMORY;
}

HRESULT WINAPI WMCreateWriterFileSink(IWMWriterFileSink** pp) {
  if (!pp) return E_POINTER;
  auto* s = new (std::nothrow) FileSink;
  *pp = s;
  return s ? S_OK : E_OUTOFMEMORY;
}

#include "VideoApiDouble.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace videodouble {

namespace {
VideoApiDouble* g_self = nullptr;
}

struct Access {
  static std::mutex& Mu() { return g_self->m_mu; }
  static VideoApiDouble::Capture* Cap(VIDEO_CAP_HANDLE h) {
    auto it = g_self->m_caps.find(h);
    return it == g_self->m_caps.end() ? nullptr : it->second;
  }
  static VideoApiDouble::Decoder* Dec(DWORD id) {
    auto it = g_self->m_decs.find(id);
    return it == g_self->m_decs.end() ? nullptr : &it->second;
  }
  static VIDEO_API Make() {
    VIDEO_API a{};
    a.VInitialize = [] {
      std::lock_guard<std::mutex> g(Mu());
      g_self->initCalls++;
      return 1;
    };
    a.VUninitialize = [] { return 1; };
    a.VGetDevicesCount = [] { return 1; };
    a.VGetDeviceName = [](int i, char* buf, int len) {
      const char* name = "Virtual Camera 1";
      int n = int(std::strlen(name));
      if (i != 0 || !buf || len <= n) return 0;
      std::memcpy(buf, name, size_t(n) + 1);
      return n;
    };
    a.VEnablePostProc = [](DWORD, BOOL) {};
    a.CapCreate = [](VIDEO_ENCODE_PARAM* p, void* owner, VideoDataCallback cb) -> VIDEO_CAP_HANDLE {
      std::lock_guard<std::mutex> g(Mu());
      if (g_self->failCreate > 0) return nullptr;
      auto* c = new VideoApiDouble::Capture;
      c->param = *p;
      c->owner = owner;
      c->cb = cb;
      g_self->m_caps[c] = c;
      g_self->m_last = c;
      return c;
    };
    a.CapSetParam = [](VIDEO_CAP_HANDLE h, VIDEO_ENCODE_PARAM* p) {
      std::lock_guard<std::mutex> g(Mu());
      auto* c = Cap(h);
      if (!c) return 0;
      c->param = *p;
      c->setParamCalls++;
      return 1;
    };
    a.CapEnableEncode = [](VIDEO_CAP_HANDLE h, BOOL on) {
      std::lock_guard<std::mutex> g(Mu());
      if (auto* c = Cap(h)) c->encode = on != 0;
    };
    a.CapDestroy = [](VIDEO_CAP_HANDLE* slot) {
      std::lock_guard<std::mutex> g(Mu());
      if (!slot || !*slot) return;
      if (auto* c = Cap(*slot)) {
        g_self->m_caps.erase(*slot);
        delete c;
      }
      *slot = nullptr;
    };
    a.CapShowProperty = [](VIDEO_CAP_HANDLE h, HWND) { return h ? 1 : 0; };
    a.CapGetInputCount = [](VIDEO_CAP_HANDLE) { return 2; };
    a.CapGetInputName = [](VIDEO_CAP_HANDLE, UINT, char*, int) { return 0; };
    a.CapSetInput = [](VIDEO_CAP_HANDLE h, UINT) { return h ? 1 : 0; };
    a.CapGetSizeCount = [](VIDEO_CAP_HANDLE) { return 3; };
    a.CapGetSize = [](VIDEO_CAP_HANDLE, int i, int* s) {
      s[0] = 176 << i;
      s[1] = 144 << i;
      return i;
    };
    a.CapGetVideoColor = [](VIDEO_CAP_HANDLE, int, int* v) {
      *v = 25;
      return 1;
    };
    a.CapSetVideoColor = [](VIDEO_CAP_HANDLE, int, int) { return 1; };
    a.CapGetTVFormat = [](VIDEO_CAP_HANDLE, int* v) {
      *v = 1;
      return 1;
    };
    a.CapSetTVFormat = [](VIDEO_CAP_HANDLE, int) { return 1; };
    a.CapAddRender = [](VIDEO_CAP_HANDLE h, HWND) {
      std::lock_guard<std::mutex> g(Mu());
      auto* c = Cap(h);
      if (!c) return 0;
      int id = g_self->m_nextPreview++;
      c->renders[id] = true;
      return id;
    };
    a.CapRemoveRender = [](VIDEO_CAP_HANDLE h, int id) {
      std::lock_guard<std::mutex> g(Mu());
      if (auto* c = Cap(h)) c->renders.erase(id);
    };
    a.CapEnableRender = [](VIDEO_CAP_HANDLE h, int id, BOOL on) {
      std::lock_guard<std::mutex> g(Mu());
      auto* c = Cap(h);
      if (!c || !c->renders.count(id)) return 0;
      c->renders[id] = on != 0;
      return 1;
    };
    a.CapSetRenderPos = [](VIDEO_CAP_HANDLE h, int id, RECT* r) {
      std::lock_guard<std::mutex> g(Mu());
      auto* c = Cap(h);
      if (!c || !c->renders.count(id)) return 0;
      c->pos = *r;
      return 1;
    };
    a.CapSetDrawText = [](VIDEO_CAP_HANDLE h, int id, char* t) {
      std::lock_guard<std::mutex> g(Mu());
      auto* c = Cap(h);
      if (!c || !c->renders.count(id)) return 0;
      c->text = t ? t : "";
      return 1;
    };
    a.CapSnapshot = [](VIDEO_CAP_HANDLE, int, char*) { return 0; };
    a.CapSetLogo = [](VIDEO_CAP_HANDLE, int, char*, int) { return 1; };
    a.CapAddPicture = [](VIDEO_CAP_HANDLE, int, char*, int, int) { return 1; };
    a.CapAddText = [](VIDEO_CAP_HANDLE, int, char*, int, int) { return 1; };
    a.CapSetFrameSink = [](VIDEO_CAP_HANDLE, int, int, IVideoFrameSink*) { return 1; };
    a.CapGetFormat = [](VIDEO_CAP_HANDLE, int, tagBITMAPINFOHEADER*) { return 0; };
    a.DecCreate = [](HWND w) -> DWORD {
      std::lock_guard<std::mutex> g(Mu());
      DWORD id = g_self->m_nextId++;
      g_self->m_decs[id].wnd = w;
      return id;
    };
    a.DecDestroy = [](DWORD id) {
      std::lock_guard<std::mutex> g(Mu());
      g_self->m_decs.erase(id);
      return 1;
    };
    a.DecWriteData = [](DWORD id, BYTE* f, int n) {
      std::lock_guard<std::mutex> g(Mu());
      if (auto* d = Dec(id)) d->frames.emplace_back(f, f + n);
    };
    a.DecSetRenderPos = [](DWORD id, RECT* r) {
      std::lock_guard<std::mutex> g(Mu());
      auto* d = Dec(id);
      if (!d) return 0;
      d->pos = *r;
      return 1;
    };
    a.DecEnableRender = [](DWORD id, BOOL on) {
      std::lock_guard<std::mutex> g(Mu());
      if (auto* d = Dec(id)) d->render = on != 0;
    };
    a.DecRefresh = [](DWORD) {};
    a.DecSetLogo = [](DWORD, char*, int) { return 1; };
    a.DecAddPicture = [](DWORD, char*, int, int) { return 1; };
    a.DecSetDrawText = [](DWORD id, char* t) {
      std::lock_guard<std::mutex> g(Mu());
      auto* d = Dec(id);
      if (!d) return 0;
      d->text = t ? t : "";
      return 1;
    };
    a.DecSetNotify = [](DWORD id, HWND, UINT msg, WPARAM) {
      std::lock_guard<std::mutex> g(Mu());
      if (auto* d = Dec(id)) d->msg = msg;
    };
    a.DecSnapshot = [](DWORD, char*) { return 0; };
    a.DecSetFrameSink = [](DWORD, int, IVideoFrameSink*) { return 1; };
    a.DecGetFormat = [](DWORD, tagBITMAPINFOHEADER*) { return 0; };
    return a;
  }
};

VideoApiDouble::VideoApiDouble() : m_api(Access::Make()) {}

VideoApiDouble::~VideoApiDouble() {
  SetVideoApi(nullptr);
  std::lock_guard<std::mutex> g(m_mu);
  for (auto& kv : m_caps) delete kv.second;
  m_caps.clear();
  if (g_self == this) g_self = nullptr;
}

void VideoApiDouble::Install() {
  g_self = this;
  SetVideoApi(&m_api);
}

bool VideoApiDouble::EmitFrame(VIDEO_CAP_HANDLE h, const Bytes& frame, bool key) {
  VideoDataCallback cb = nullptr;
  void* owner = nullptr;
  {
    std::lock_guard<std::mutex> g(m_mu);
    Capture* c = Access::Cap(h);
    if (!c || !c->encode) return false;
    cb = c->cb;
    owner = c->owner;
  }
  Bytes buf(64 + frame.size());
  std::memcpy(buf.data() + 64, frame.data(), frame.size());
  cb(owner, buf.data() + 64, int(frame.size()), key ? 1 : 0);
  return true;
}

VIDEO_CAP_HANDLE VideoApiDouble::LastCapture() {
  std::lock_guard<std::mutex> g(m_mu);
  return m_caps.count(m_last) ? m_last : nullptr;
}
VideoApiDouble::Capture VideoApiDouble::GetCapture(VIDEO_CAP_HANDLE h) {
  std::lock_guard<std::mutex> g(m_mu);
  Capture* c = Access::Cap(h);
  return c ? *c : Capture{};
}
int VideoApiDouble::Captures() {
  std::lock_guard<std::mutex> g(m_mu);
  return int(m_caps.size());
}
std::vector<Bytes> VideoApiDouble::Frames(DWORD id) {
  std::lock_guard<std::mutex> g(m_mu);
  auto* d = Access::Dec(id);
  return d ? d->frames : std::vector<Bytes>{};
}
size_t VideoApiDouble::FrameCount(DWORD id) {
  std::lock_guard<std::mutex> g(m_mu);
  auto* d = Access::Dec(id);
  return d ? d->frames.size() : 0;
}
VideoApiDouble::Decoder VideoApiDouble::GetDecoder(DWORD id) {
  std::lock_guard<std::mutex> g(m_mu);
  auto* d = Access::Dec(id);
  return d ? *d : Decoder{};
}
int VideoApiDouble::Decoders() {
  std::lock_guard<std::mutex> g(m_mu);
  return int(m_decs.size());
}
bool VideoApiDouble::WaitFrames(DWORD id, size_t n, int realMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMs);
  while (FrameCount(id) < n) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

}  // namespace videodouble

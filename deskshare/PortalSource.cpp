// The screen the user picked in the desktop's screen-cast dialog (Wayland):
// pictures pushed by its stream are kept, the newest one, and each capture
// reads its rectangle there.
#include <algorithm>
#include <atomic>
#include <cstring>

#include "DeskLog.h"
#include "FrameStream.h"
#include "PortalCast.h"
#include "ScreenCodec.h"
#include "ScreenSource.h"
#include "critsec.h"
#include "winerror.h"

namespace deskshare {

namespace {

class PortalSource final : public ScreenSource, public FrameReceiver {
 public:
  explicit PortalSource(std::unique_ptr<PortalCast> cast) : m_cast(std::move(cast)) {
    const CastStream& s = m_cast->Streams().front();
    m_w = s.width;
    m_h = s.height;
  }
  ~PortalSource() override {
    m_stream.reset();  // no frame arrives after this
  }
  bool Open(const FrameStreamFactory& open, std::string* error) {
    const int fd = m_cast->TakeRemote();
    m_stream = open(fd, m_cast->Streams().front().node, this, error);
    return m_stream != nullptr;
  }

  const char* Name() const override { return "portal"; }
  bool Ended() const override { return m_ended; }
  RECT Screen() override {
    CMutexScope lock(m_mu);
    return RECT{0, 0, m_w, m_h};
  }
  bool Grab(const RECT& rc, std::vector<uint32_t>& px) override {
    CMutexScope lock(m_mu);
    if (m_ended || m_frame.empty()) return false;
    if (rc.left < 0 || rc.top < 0 || rc.right > m_w || rc.bottom > m_h || rc.right <= rc.left || rc.bottom <= rc.top)
      return false;
    const int w = rc.right - rc.left, h = rc.bottom - rc.top;
    px.resize(size_t(w) * h);
    for (int y = 0; y < h; y++) memcpy(&px[size_t(y) * w], &m_frame[size_t(rc.top + y) * m_w + rc.left], size_t(w) * 4);
    return true;
  }

  // Checked against its own size before a byte is read; a picture that
  // does not fit is dropped with a log line.
  void OnFrame(const StreamFrame& f) override {
    const size_t row = size_t(f.width) * 4;
    if (!f.data || !ScreenSizeOk(f.width, f.height) || f.stride < 0 || size_t(f.stride) < row ||
        size_t(f.stride) * (f.height - 1) + row > f.size) {
      if (!m_badLogged.exchange(true))
        Log("screen-cast picture %dx%d stride %d in %zu bytes dropped\n", f.width, f.height, f.stride, f.size);
      return;
    }
    CMutexScope lock(m_mu);
    m_w = f.width;
    m_h = f.height;
    m_frame.resize(size_t(f.width) * f.height);
    for (int y = 0; y < f.height; y++) {
      const uint8_t* s = f.data + size_t(y) * f.stride;
      uint32_t* d = &m_frame[size_t(y) * f.width];
      if (f.order == PixelOrder::kBGRx)
        for (int x = 0; x < f.width; x++, s += 4) d[x] = uint32_t(s[2]) << 16 | uint32_t(s[1]) << 8 | s[0];
      else
        for (int x = 0; x < f.width; x++, s += 4) d[x] = uint32_t(s[0]) << 16 | uint32_t(s[1]) << 8 | s[2];
    }
  }
  void OnEnd() override {
    if (!m_ended.exchange(true)) Log("screen-cast stream ended\n");
  }

 private:
  std::unique_ptr<PortalCast> m_cast;  // the session lives as long as the source
  std::unique_ptr<FrameStream> m_stream;
  // The stream's thread writes the picture, the sender's thread reads it.
  CStdMutex m_mu;
  int m_w GUARDED_BY(m_mu) = 0;
  int m_h GUARDED_BY(m_mu) = 0;
  std::vector<uint32_t> m_frame GUARDED_BY(m_mu);  // 0x00RRGGBB, m_w x m_h
  std::atomic<bool> m_ended{false}, m_badLogged{false};
};

CStdMutex g_setupLock;
std::unique_ptr<PortalSetup> g_setup GUARDED_BY(g_setupLock);

}  // namespace

std::unique_ptr<ScreenSource> CreatePortalSource(const PortalSetup& setup, std::string* error, DWORD* code) {
  std::unique_ptr<PortalCast> cast;
  std::string why;
  PortalOptions o;
  o.busAddress = setup.busAddress;
  o.whileWaiting = setup.whileWaiting;
  if (setup.consentWaitMs > 0) o.consentWaitMs = setup.consentWaitMs;
  const PortalStatus st = OpenPortalCast(o, &cast, &why);
  if (st != PortalStatus::kGranted) {
    if (error)
      *error = st == PortalStatus::kAbsent     ? "screen sharing needs an X11 session or the screen-cast portal"
               : st == PortalStatus::kDeclined ? "screen sharing was not allowed"
                                               : "the screen-cast portal failed: " + why;
    if (code) *code = st == PortalStatus::kDeclined ? ERROR_CANCELLED : ERROR_NOT_SUPPORTED;
    return nullptr;
  }
  auto src = std::make_unique<PortalSource>(std::move(cast));
  if (!src->Open(setup.openStream ? setup.openStream : FrameStreamFactory(OpenPipeWireStream), &why)) {
    Log("screen-cast stream: %s\n", why.c_str());
    if (error) *error = "the screen-cast stream does not start: " + why;
    if (code) *code = ERROR_NOT_SUPPORTED;
    return nullptr;
  }
  return src;
}

void UsePortalForSenders(const PortalSetup* setup) {
  CMutexScope lock(g_setupLock);
  g_setup = setup ? std::make_unique<PortalSetup>(*setup) : nullptr;
}

bool PortalForSenders(PortalSetup* setup) {
  CMutexScope lock(g_setupLock);
  if (!g_setup) return false;
  *setup = *g_setup;
  return true;
}

}  // namespace deskshare

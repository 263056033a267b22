// DirectSound over the virtual devices and the real ones (SDL2): looping
// capture and playback rings at the buffer's own format.
//
// Virtual: the cursors follow the platform clock. Each running buffer has a
// thread that wakes when its cursor reaches the next notification position
// (or every 20 ms without any), moves the cursor to the present, exchanges
// the samples with the virtual device and sets the events passed on the way.
// Real: SDL's audio callback moves the cursor by what the device took or
// gave (at most 10 ms at a time, converted by SDL from the device's own
// rate) and sets the events passed.
//
// DirectSoundPreferred reports which sound interface has the lower latency
// here: the looping buffers, which the engine refills a fixed distance ahead
// of the play cursor, where waveOut keeps a queue of whole blocks.
#include "dsound.h"

#include "SdlLib.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>

#include "clock_change.h"
#include "media_internal.h"
#include "platform_internal.h"

namespace velmora::media {
namespace {

GUID DeviceGuid(bool capture, int index) {
  GUID g = {0x7E1A0000u + DWORD(index), WORD(capture ? 0x4D49 : 0x5350), 0x5643, {0x8A, 0x4C, 0, 0, 0, 0, 0, 0x01}};
  return g;
}

bool IsVirtual() {
  std::lock_guard<std::mutex> g(Reg().m);
  return Reg().virt;
}

// The device of a GUID in the current mode: false when there is none;
// *index -1 is the default real device (the primary one).
bool IndexOfGuid(bool capture, const GUID* guid, int* index) {
  int n = DeviceCount(capture);
  if (!guid) {
    bool virt = IsVirtual();
    *index = virt ? 0 : -1;
    return !virt || n > 0;
  }
  for (int i = 0; i < n; i++)
    if (DeviceGuid(capture, i) == *guid) {
      *index = i;
      return true;
    }
  return false;
}

HRESULT Enumerate(bool capture, LPDSENUMCALLBACKA cb, LPVOID ctx) {
  if (!cb) return DSERR_INVALIDPARAM;
  if (!cb(nullptr, capture ? "Primary Sound Capture Driver" : "Primary Sound Driver", "", ctx)) return DS_OK;
  int n = DeviceCount(capture);
  for (int i = 0; i < n; i++) {
    GUID g = DeviceGuid(capture, i);
    std::string name = DeviceName(capture, i);
    if (!cb(&g, name.c_str(), "velmedia", ctx)) break;
  }
  return DS_OK;
}

template <class I>
struct RefCounted : I {
  std::atomic<ULONG> refs{1};
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG r = --refs;
    if (r == 0) delete this;
    return r;
  }
};

// The ring of one buffer and its clock thread.
struct Ring : Clocked {
  bool capture = false;
  bool virt = true;  // else a real device through SDL
  int index = 0;     // -1: the default real device
  uint32_t sdl = 0;
  WAVEFORMATEX fmt{};
  std::vector<BYTE> data;
  std::mutex m;
  bool running = false, quit = false;
  DWORD pos = 0;              // capture: write cursor; playback: play cursor
  int64_t nextSample = 0;     // device time the cursor stands at
  int64_t startSample = 0;
  std::vector<DSBPOSITIONNOTIFY> notes;
  std::thread thread;
  // Settling under the manual clock: the ring counts as idle only while its
  // thread waits and no notification is still owed an answer. The owner's
  // answer to a notification is its Lock ... Unlock, or, for a capture, a
  // position query that finds nothing past its last read.
  bool waiting = false;
  uint64_t waitEnd = 0;
  bool owed = false;
  DWORD lockEnd = 0;  // end of the owner's last locked region
  // The owner reads and writes a locked region in a copy of its own, taken
  // at Lock and put back at Unlock under the mutex: the device thread and the
  // owner never touch the same bytes unordered, whichever part plays.
  struct Staged {
    std::unique_ptr<BYTE[]> bytes;
    DWORD offset, first, second;
  };
  std::vector<Staged> staged;

  int Align() const { return fmt.nBlockAlign ? fmt.nBlockAlign : 2; }
  int Rate() const { return int(fmt.nSamplesPerSec); }
  int64_t NowSample() const { return int64_t(NowMs()) * Rate() / 1000; }

  bool Open() {
    if (!virt) {
      sdl = OpenSdlAudio(capture, index, fmt, &Ring::SdlThunk, this);
      return sdl != 0;
    }
    wake = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    RegisterClocked(this);
    thread = std::thread([this] {
      velmora::RunThreadStartHook();
      Run();
    });
    return true;
  }
  void Close() {
    if (!virt) {
      if (sdl) SdlLib()->SDL_CloseAudioDevice(sdl);  // waits for a callback under way
      sdl = 0;
      return;
    }
    {
      std::lock_guard<std::mutex> g(m);
      quit = true;
    }
    SetEvent(wake);
    if (thread.joinable()) thread.join();
    UnregisterClocked(this);
    CloseHandle(wake);
  }
  // Bytes the cursor must move until it passes offset o.
  DWORD BytesTo(DWORD o) const {
    DWORD size = DWORD(data.size());
    return (o + size - pos) % size + 1;
  }
  // Moves the cursor to the present (lock held); returns the events passed.
  std::vector<HANDLE> Advance() {
    std::vector<HANDLE> fired;
    if (!virt) return fired;  // SDL's callback moves a real device's cursor
    int64_t now = NowSample();
    if (!running || now <= nextSample) return fired;
    int64_t n = now - nextSample;
    DWORD size = DWORD(data.size());
    int align = Align();
    int ch = fmt.nChannels ? fmt.nChannels : 1;
    DWORD moved = DWORD(std::min<int64_t>(n * align, 0x7FFFFFFF));
    for (const auto& nt : notes)
      if (nt.dwOffset != DSBPN_OFFSETSTOP && nt.dwOffset < size && BytesTo(nt.dwOffset) <= moved)
        fired.push_back(nt.hEventNotify);
    // Exchange the samples in runs that stop at the ring's end.
    int64_t s = nextSample;
    int64_t left = n;
    if (left * align > int64_t(size)) {  // more than a whole ring: only the last lap counts
      int64_t skip = left - int64_t(size) / align;
      s += skip;
      pos = DWORD((pos + skip * align) % size);
      left -= skip;
    }
    std::vector<short> tmp;
    while (left > 0) {
      int64_t run = std::min<int64_t>(left, (size - pos) / align);
      short* p = reinterpret_cast<short*>(data.data() + pos);
      if (capture) {
        VirtualCaptureSamples(index, Rate(), s, startSample, p, run, ch);
      } else {
        VirtualPlaySamples(index, Rate(), s, p, run, ch, this);
      }
      s += run;
      left -= run;
      pos = DWORD((pos + run * align) % size);
    }
    nextSample = now;
    if (!fired.empty()) owed = true;
    return fired;
  }
  void UpdateIdle() {  // m held
    if (virt) SetIdle(this, waiting && !(running && owed), waitEnd);
  }
  void Run() {
    for (;;) {
      std::vector<HANDLE> fired;
      DWORD wait = INFINITE;
      uint64_t end = UINT64_MAX;
      {
        std::lock_guard<std::mutex> g(m);
        if (quit) return;
        fired = Advance();
        if (running) {
          DWORD bytes = DWORD(Rate() / 50) * Align();  // 20 ms without notifications
          for (const auto& nt : notes)
            if (nt.dwOffset != DSBPN_OFFSETSTOP && nt.dwOffset < data.size()) bytes = std::min(bytes, BytesTo(nt.dwOffset));
          int64_t target = nextSample + (bytes + Align() - 1) / Align();
          end = uint64_t((target * 1000 + Rate() - 1) / Rate());
          uint64_t now = NowMs();
          wait = end > now ? DWORD(std::min<uint64_t>(end - now, 0x7FFFFFFF)) : 0;
        }
        waiting = wait && fired.empty();
        waitEnd = end;
        UpdateIdle();
      }
      for (HANDLE h : fired) SetEvent(h);
      if (!fired.empty()) continue;
      // Until the end read above, not for a span from now: a test's clock
      // may move between the idle mark and the wait, and a span would then
      // start again from the moved clock and miss the end it was due at.
      if (wait) velmora::WaitForAnyUntil(1, &wake, end);
      std::lock_guard<std::mutex> g(m);
      waiting = false;
      UpdateIdle();
    }
  }
  // Lock and Unlock pass through the ring's mutex: the owner works on a
  // copy of the region, which Unlock writes back (playback) under it.
  HRESULT Lock(DWORD offset, DWORD bytes, void** p1, DWORD* n1, void** p2, DWORD* n2, bool entire) {
    std::lock_guard<std::mutex> g(m);
    DWORD size = DWORD(data.size());
    if (entire) {
      offset = 0;
      bytes = size;
    }
    if (!p1 || !n1 || offset >= size || bytes > size || bytes == 0) return DSERR_INVALIDPARAM;
    DWORD first = std::min(bytes, size - offset);
    DWORD second = p2 && bytes > first ? bytes - first : 0;
    Staged st{std::unique_ptr<BYTE[]>(new BYTE[first + second]), offset, first, second};
    memcpy(st.bytes.get(), data.data() + offset, first);
    if (second) memcpy(st.bytes.get() + first, data.data(), second);
    *p1 = st.bytes.get();
    *n1 = first;
    if (p2) *p2 = second ? st.bytes.get() + first : nullptr;
    if (n2) *n2 = second;
    staged.push_back(std::move(st));
    lockEnd = (offset + bytes) % size;
    return DS_OK;
  }
  HRESULT Unlock(void* p1, DWORD n1, void* p2, DWORD n2) {
    std::lock_guard<std::mutex> g(m);
    for (auto it = staged.begin(); it != staged.end(); ++it) {
      if (it->bytes.get() != p1) continue;
      if (!capture) {
        memcpy(data.data() + it->offset, it->bytes.get(), std::min(n1, it->first));
        if (p2 && it->second) memcpy(data.data(), it->bytes.get() + it->first, std::min(n2, it->second));
      }
      staged.erase(it);
      break;
    }
    owed = false;
    UpdateIdle();
    return DS_OK;
  }
  void Kick() {
    SetIdle(this, false, 0);
    SetEvent(wake);
  }
  // Brings the cursor to the present, sets the events it passed and
  // returns where it stands.
  DWORD Position() {
    std::vector<HANDLE> fired;
    DWORD p;
    {
      std::lock_guard<std::mutex> g(m);
      fired = Advance();
      p = pos;
      if (capture && fired.empty() && owed && pos == lockEnd) {
        owed = false;  // nothing new: the owner will not lock
        UpdateIdle();
      }
    }
    for (HANDLE h : fired) SetEvent(h);
    return p;
  }
  // Sets the cursor moving from now; a capture also counts its samples
  // from here.
  void Start() {
    {
      std::lock_guard<std::mutex> g(m);
      if (!running) {
        running = true;
        nextSample = NowSample();
        if (capture) startSample = nextSample;
      }
    }
    if (virt)
      Kick();
    else
      SdlLib()->SDL_PauseAudioDevice(sdl, 0);
  }
  // Brings the cursor to the present, then halts it there.
  void Stop() {
    std::vector<HANDLE> fired;
    {
      std::lock_guard<std::mutex> g(m);
      fired = Advance();
      running = false;
      UpdateIdle();
    }
    for (HANDLE h : fired) SetEvent(h);
    if (virt)
      Kick();
    else
      SdlLib()->SDL_PauseAudioDevice(sdl, 1);  // returns once no callback runs
  }
  // A real device took (playback) or gave (capture) len bytes: the cursor
  // moves by as much, through the mixer line's volume.
  static void SdlThunk(void* user, uint8_t* stream, int len) { static_cast<Ring*>(user)->Exchange(stream, len); }
  void Exchange(uint8_t* stream, int len) {
    double gain = RealLineGain(capture, index);
    HANDLE fired[64];
    int nFired = 0;
    {
      std::lock_guard<std::mutex> g(m);
      DWORD size = DWORD(data.size());
      len &= ~1;
      if (!running || size == 0) {
        if (!capture) memset(stream, 0, size_t(len));
        return;
      }
      for (const auto& nt : notes)
        if (nFired < 64 && nt.dwOffset != DSBPN_OFFSETSTOP && nt.dwOffset < size && BytesTo(nt.dwOffset) <= DWORD(len))
          fired[nFired++] = nt.hEventNotify;
      for (int off = 0; off < len;) {
        DWORD run = std::min<DWORD>(DWORD(len - off), size - pos);
        short* a = reinterpret_cast<short*>(stream + off);
        short* b = reinterpret_cast<short*>(data.data() + pos);
        for (DWORD i = 0; i < run / 2; i++) {
          if (capture)
            b[i] = Clip(a[i] * gain);
          else
            a[i] = Clip(b[i] * gain);
        }
        off += int(run);
        pos = (pos + run) % size;
      }
    }
    for (int i = 0; i < nFired; i++) SetEvent(fired[i]);
  }
};

struct Notify : RefCounted<IDirectSoundNotify> {
  IUnknown* owner;
  Ring* ring;
  Notify(IUnknown* o, Ring* r) : owner(o), ring(r) { owner->AddRef(); }
  ~Notify() override { owner->Release(); }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** ppv) override {
    if (ppv) *ppv = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT STDMETHODCALLTYPE SetNotificationPositions(DWORD count, LPCDSBPOSITIONNOTIFY positions) override {
    if (count && !positions) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> g(ring->m);
    if (ring->running) return DSERR_INVALIDCALL;
    for (DWORD i = 0; i < count; i++)
      if (positions[i].dwOffset != DSBPN_OFFSETSTOP && positions[i].dwOffset >= ring->data.size())
        return DSERR_INVALIDPARAM;
    ring->notes.assign(positions, positions + count);
    return DS_OK;
  }
};

template <class I>
HRESULT QueryNotify(I* self, Ring* ring, REFIID riid, void** ppv) {
  if (!ppv) return E_INVALIDARG;
  *ppv = nullptr;
  if (riid == IID_IDirectSoundNotify && ring) {
    *ppv = static_cast<IDirectSoundNotify*>(new Notify(self, ring));
    return S_OK;
  }
  if (riid == IID_IUnknown) {
    self->AddRef();
    *ppv = static_cast<IUnknown*>(self);
    return S_OK;
  }
  return E_NOINTERFACE;
}

struct CaptureBuffer : RefCounted<IDirectSoundCaptureBuffer> {
  Ring ring;
  ~CaptureBuffer() override { ring.Close(); }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    return QueryNotify(this, &ring, riid, ppv);
  }
  HRESULT STDMETHODCALLTYPE GetCurrentPosition(DWORD* capture, DWORD* read) override {
    DWORD p = ring.Position();
    if (capture) *capture = p;
    if (read) *read = p;
    return DS_OK;
  }
  HRESULT STDMETHODCALLTYPE Lock(DWORD offset, DWORD bytes, void** p1, DWORD* n1, void** p2, DWORD* n2,
                                 DWORD flags) override {
    return ring.Lock(offset, bytes, p1, n1, p2, n2, flags & DSCBLOCK_ENTIREBUFFER);
  }
  HRESULT STDMETHODCALLTYPE Unlock(void* p1, DWORD n1, void* p2, DWORD n2) override {
    return ring.Unlock(p1, n1, p2, n2);
  }
  HRESULT STDMETHODCALLTYPE Start(DWORD) override {
    ring.Start();
    return DS_OK;
  }
  HRESULT STDMETHODCALLTYPE Stop() override {
    ring.Stop();
    return DS_OK;
  }
};

struct Capture : RefCounted<IDirectSoundCapture> {
  int index = 0;
  bool virt = true;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** ppv) override {
    if (ppv) *ppv = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT STDMETHODCALLTYPE CreateCaptureBuffer(LPCDSCBUFFERDESC desc, IDirectSoundCaptureBuffer** out,
                                                IUnknown*) override {
    if (!desc || !out || !desc->lpwfxFormat) return DSERR_INVALIDPARAM;
    const WAVEFORMATEX* f = desc->lpwfxFormat;
    if (f->wFormatTag != WAVE_FORMAT_PCM || f->wBitsPerSample != 16 || f->nChannels < 1 || f->nChannels > 2 ||
        f->nSamplesPerSec < 8000 || desc->dwBufferBytes < f->nBlockAlign || desc->dwBufferBytes % f->nBlockAlign)
      return DSERR_INVALIDPARAM;
    auto* b = new CaptureBuffer;
    b->ring.capture = true;
    b->ring.virt = virt;
    b->ring.index = index;
    b->ring.fmt = *f;
    b->ring.data.assign(desc->dwBufferBytes, 0);
    if (!b->ring.Open()) {
      b->Release();
      return DSERR_NODRIVER;
    }
    *out = b;
    return DS_OK;
  }
};

struct SoundBuffer : RefCounted<IDirectSoundBuffer> {
  bool primary = false;
  Ring ring;
  ~SoundBuffer() override {
    if (!primary) ring.Close();
  }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    return QueryNotify(this, primary ? nullptr : &ring, riid, ppv);
  }
  HRESULT STDMETHODCALLTYPE GetCurrentPosition(DWORD* play, DWORD* write) override {
    if (primary) return DSERR_INVALIDCALL;
    DWORD p = ring.Position();
    if (play) *play = p;
    if (write) *write = DWORD((p + ring.Align() * (ring.Rate() / 100)) % ring.data.size());  // 10 ms ahead
    return DS_OK;
  }
  HRESULT STDMETHODCALLTYPE SetFormat(const WAVEFORMATEX* f) override {
    if (!primary) return DSERR_INVALIDCALL;
    if (!f || f->wFormatTag != WAVE_FORMAT_PCM) return DSERR_INVALIDPARAM;
    ring.fmt = *f;
    return DS_OK;
  }
  HRESULT STDMETHODCALLTYPE Lock(DWORD offset, DWORD bytes, void** p1, DWORD* n1, void** p2, DWORD* n2,
                                 DWORD flags) override {
    if (primary) return DSERR_INVALIDCALL;
    return ring.Lock(offset, bytes, p1, n1, p2, n2, flags & DSBLOCK_ENTIREBUFFER);
  }
  HRESULT STDMETHODCALLTYPE Unlock(void* p1, DWORD n1, void* p2, DWORD n2) override {
    return ring.Unlock(p1, n1, p2, n2);
  }
  HRESULT STDMETHODCALLTYPE Play(DWORD, DWORD, DWORD) override {
    if (primary) return DS_OK;
    ring.Start();
    return DS_OK;
  }
  HRESULT STDMETHODCALLTYPE SetCurrentPosition(DWORD p) override {
    if (primary) return DSERR_INVALIDCALL;
    std::lock_guard<std::mutex> g(ring.m);
    if (p >= ring.data.size()) return DSERR_INVALIDPARAM;
    ring.pos = p - p % DWORD(ring.Align());
    return DS_OK;
  }
  HRESULT STDMETHODCALLTYPE Stop() override {
    if (primary) return DS_OK;
    ring.Stop();
    return DS_OK;
  }
};

struct Sound : RefCounted<IDirectSound> {
  int index = 0;
  bool virt = true;
  bool level = false;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** ppv) override {
    if (ppv) *ppv = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT STDMETHODCALLTYPE SetCooperativeLevel(HWND, DWORD) override {
    level = true;
    return DS_OK;
  }
  HRESULT STDMETHODCALLTYPE CreateSoundBuffer(LPCDSBUFFERDESC desc, IDirectSoundBuffer** out, IUnknown*) override {
    if (!desc || !out) return DSERR_INVALIDPARAM;
    if (!level) return DSERR_INVALIDCALL;
    auto* b = new SoundBuffer;
    if (desc->dwFlags & DSBCAPS_PRIMARYBUFFER) {
      b->primary = true;
      *out = b;
      return DS_OK;
    }
    const WAVEFORMATEX* f = desc->lpwfxFormat;
    if (!f || f->wFormatTag != WAVE_FORMAT_PCM || f->wBitsPerSample != 16 || f->nChannels < 1 || f->nChannels > 2 ||
        f->nSamplesPerSec < 8000 || desc->dwBufferBytes < f->nBlockAlign || desc->dwBufferBytes % f->nBlockAlign) {
      b->primary = true;  // nothing to close
      b->Release();
      return DSERR_INVALIDPARAM;
    }
    b->ring.capture = false;
    b->ring.virt = virt;
    b->ring.index = index;
    b->ring.fmt = *f;
    b->ring.data.assign(desc->dwBufferBytes, 0);
    if (!b->ring.Open()) {
      b->Release();
      return DSERR_NODRIVER;
    }
    *out = b;
    return DS_OK;
  }
};

// A device object for the device with that GUID (Impl: Sound or Capture).
template <class Impl, class I>
HRESULT CreateDevice(bool capture, const GUID* device, I** out) {
  if (!out) return DSERR_INVALIDPARAM;
  *out = nullptr;
  int i = 0;
  if (!IndexOfGuid(capture, device, &i)) return DSERR_NODRIVER;
  auto* d = new Impl;
  d->index = i;
  d->virt = IsVirtual();
  *out = d;
  return DS_OK;
}

}  // namespace
}  // namespace velmora::media

using namespace velmora::media;

HRESULT WINAPI DirectSoundEnumerateA(LPDSENUMCALLBACKA cb, LPVOID context) { return Enumerate(false, cb, context); }
HRESULT WINAPI DirectSoundCaptureEnumerateA(LPDSENUMCALLBACKA cb, LPVOID context) {
  return Enumerate(true, cb, context);
}

HRESULT WINAPI DirectSoundCreate(const GUID* device, IDirectSound** out, IUnknown*) {
  return CreateDevice<Sound>(false, device, out);
}

HRESULT WINAPI DirectSoundCaptureCreate(const GUID* device, IDirectSoundCapture** out, IUnknown*) {
  return CreateDevice<Capture>(true, device, out);
}

BOOL WINAPI DirectSoundPreferred() {
  std::lock_guard<std::mutex> g(Reg().m);
  return Reg().preferWave ? FALSE : TRUE;
}

void PlatformTest_MediaPreferDirectSound(BOOL prefer) {
  std::lock_guard<std::mutex> g(Reg().m);
  Reg().preferWave = !prefer;
}

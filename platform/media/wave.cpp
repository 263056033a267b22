// waveIn and waveOut over two backends: virtual devices running on the
// platform clock (tests) and SDL2 audio (real devices).
//
// A device keeps the queue of headers the caller gave it. A virtual device
// runs one thread that sleeps on the platform clock until the head block's
// end time, then fills (capture) or consumes (playback) it and calls the
// caller back. The SDL2 backend fills and drains the same queue from SDL's
// audio callback. Callbacks are never made while a device lock is held, so
// the callback may add or write the block again.
#include "SdlLib.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cmath>
#include <cstring>

#include "media_internal.h"
#include "platform_internal.h"
#include "velsanitize.h"

namespace velmora::media {

Registry& Reg() {
  static Registry* r = [] {
    auto* made = new Registry;
    ApplyAudioEnvironment(*made);
    return made;
  }();
  return *r;
}

namespace {
std::mutex& IdleMu();
std::condition_variable& IdleCv();
std::vector<Clocked*>& VirtDevices();
}  // namespace

void RegisterClocked(Clocked* c) {
  std::lock_guard<std::mutex> g(IdleMu());
  VirtDevices().push_back(c);
}

void UnregisterClocked(Clocked* c) {
  std::lock_guard<std::mutex> g(IdleMu());
  auto& v = VirtDevices();
  v.erase(std::remove(v.begin(), v.end(), c), v.end());
  IdleCv().notify_all();
}

void SetIdle(Clocked* d, bool idle, uint64_t deadline) {
  std::lock_guard<std::mutex> g(IdleMu());
  d->idle = idle;
  d->idleDeadline = deadline;
  if (idle) IdleCv().notify_all();
}

void VirtualCaptureSamples(int index, int rate, int64_t s0, int64_t startSample, short* out, int64_t n, int ch) {
  Registry& r = Reg();
  std::lock_guard<std::mutex> g(r.m);
  VirtIn* in = r.virt && index >= 0 && index < int(r.ins.size()) ? &r.ins[index] : nullptr;
  double gain = in ? in->line.Gain() : 0.0;
  VirtOut* lo = nullptr;
  double loGain = 0;
  int64_t loDelay = 0;
  if (in && in->loop.outDev >= 0 && in->loop.outDev < int(r.outs.size())) {
    lo = &r.outs[in->loop.outDev];
    loGain = in->loop.gain;
    loDelay = int64_t(in->loop.delayMs) * rate / 1000;
  }
  for (int64_t i = 0; i < n; i++) {
    // Bursts keep to the clock; other signals start with the capture.
    double v = in ? in->signal.At(in->signal.burstEveryMs > 0 ? s0 + i : s0 + i - startSample, rate) : 0.0;
    if (lo && lo->ring.rate > 0) {
      int64_t idx = s0 + i - loDelay;
      if (lo->ring.rate != rate) idx = idx * lo->ring.rate / rate;
      v += loGain * lo->ring.Get(idx);
    }
    short s = Clip(v * gain);
    for (int c = 0; c < ch; c++) out[i * ch + c] = s;
  }
}

void VirtualPlaySamples(int index, int rate, int64_t s0, const short* src, int64_t n, int ch, const void* source) {
  Registry& r = Reg();
  std::lock_guard<std::mutex> g(r.m);
  if (!r.virt || index < 0 || index >= int(r.outs.size())) return;
  VirtOut& o = r.outs[index];
  double gain = o.line.Gain();
  if (o.ring.rate != rate) {
    o.ring = PlayedRing();
    o.ring.rate = rate;
  }
  if (!o.haveFirst) {
    o.haveFirst = true;
    o.playedFirstMs = uint64_t(s0 * 1000 / rate);
  }
  for (int64_t i = 0; i < n; i++) {
    short s = Clip(src[i * ch] * gain);
    if (r.keepPlayed) o.played.push_back(s);
    o.ring.Put(s0 + i, s);
    if (o.meter) o.meter->Add(s, rate, s0 + i, source);
  }
}

namespace {

std::once_flag g_sdlOnce;
bool g_sdlOk = false;

bool SdlInit() {
  std::call_once(g_sdlOnce, [] { g_sdlOk = SdlLib() && SdlLib()->SDL_InitSubSystem(SDL_INIT_AUDIO) == 0; });
  return g_sdlOk;
}

}  // namespace

uint32_t OpenSdlAudio(bool capture, int index, const WAVEFORMATEX& fmt, SdlAudioCallback cb, void* user) {
  if (!SdlInit()) return 0;
  SDL_AudioSpec want{}, have{};
  want.freq = int(fmt.nSamplesPerSec);
  want.format = AUDIO_S16SYS;
  want.channels = Uint8(fmt.nChannels);
  // At most 10 ms in the device's own buffer (a power of two, as SDL asks):
  // the blocks or ring the caller keeps are all the latency there should be.
  Uint16 frames = 1;
  while (frames * 2 <= fmt.nSamplesPerSec / 100) frames = Uint16(frames * 2);
  want.samples = frames;
  want.callback = cb;
  want.userdata = user;
  std::string name = index >= 0 ? RealName(capture, index) : std::string();
  return SdlLib()->SDL_OpenAudioDevice(index >= 0 && !name.empty() ? name.c_str() : nullptr, capture ? 1 : 0, &want, &have, 0);
}

namespace {

struct Device : Clocked {
  bool capture = false;
  bool virt = false;
  int index = 0;  // device number in its list; -1 = default real device
  WAVEFORMATEX fmt{};
  DWORD_PTR callback = 0, instance = 0;
  DWORD cbType = 0;

  std::mutex m;
  std::deque<WAVEHDR*> queue;
  // Blocks taken off the queue whose callback has not returned yet; a reset
  // waits for them (unless it is made from that callback).
  int inflight = 0;
  std::condition_variable inflightCv;
  std::thread::id callbackThread;
  bool running = false;  // capture: between start and stop; playback: always
  bool quit = false;

  // virtual timeline in samples (absolute: ms * rate / 1000)
  int64_t startSample = 0;  // capture: sample at waveInStart
  int64_t blockStart = 0;   // start of the head block
  std::thread thread;

  // SDL
  SDL_AudioDeviceID sdl = 0;
  size_t headOffset = 0;
  std::vector<WAVEHDR*> sdlDone;  // the callback's finished blocks; its thread's own, kept for its room

  int Rate() const { return int(fmt.nSamplesPerSec); }
  int Channels() const { return fmt.nChannels ? fmt.nChannels : 1; }
  int64_t SamplesOf(const WAVEHDR* h) const { return int64_t(h->dwBufferLength) / (2 * Channels()); }
  int64_t NowSample() const { return int64_t(NowMs()) * Rate() / 1000; }
  uint64_t MsOfSample(int64_t s) const { return uint64_t((s * 1000 + Rate() - 1) / Rate()); }
};

std::mutex& IdleMu() {
  static std::mutex* m = new std::mutex;
  return *m;
}
std::condition_variable& IdleCv() {
  static std::condition_variable* c = new std::condition_variable;
  return *c;
}
std::vector<Clocked*>& VirtDevices() {  // IdleMu held
  static std::vector<Clocked*>* v = new std::vector<Clocked*>;
  return *v;
}

void Notify(Device* d, UINT msg, WAVEHDR* h) {
  if (d->cbType != CALLBACK_FUNCTION || !d->callback) return;
  reinterpret_cast<WAVECALLBACK>(d->callback)(reinterpret_cast<HANDLE>(d), msg, d->instance,
                                              reinterpret_cast<DWORD_PTR>(h), 0);
}

// The header's flags change under the device lock: the owner reads and
// writes them from its own threads.
void Done(Device* d, WAVEHDR* h) {
  {
    std::lock_guard<std::mutex> g(d->m);
    h->dwFlags &= ~WHDR_INQUEUE;
    h->dwFlags |= WHDR_DONE;
  }
  Notify(d, d->capture ? WIM_DATA : WOM_DONE, h);
}

void EndInflight(Device* d, int n) {
  if (n == 0) return;
  std::lock_guard<std::mutex> g(d->m);
  d->inflight -= n;
  d->inflightCv.notify_all();
}

// Fills a capture block covering [s0, s0+n) of device time.
void FillVirtualCapture(Device* d, WAVEHDR* h, int64_t s0) {
  int ch = d->Channels();
  int64_t n = d->SamplesOf(h);
  VirtualCaptureSamples(d->index, d->Rate(), s0, d->startSample, reinterpret_cast<short*>(h->lpData), n, ch);
  h->dwBytesRecorded = DWORD(n * 2 * ch);
  std::lock_guard<std::mutex> g(Reg().m);
  VirtIn* in = d->index < int(Reg().ins.size()) ? &Reg().ins[d->index] : nullptr;
  if (in && in->shortNext) {
    h->dwBytesRecorded = std::min(in->shortNext, h->dwBytesRecorded);
    in->shortNext = 0;
  }
}

// Takes a played block covering [s0, s0+n) of device time.
void TakeVirtualPlayback(Device* d, WAVEHDR* h, int64_t s0) {
  VirtualPlaySamples(d->index, d->Rate(), s0, reinterpret_cast<const short*>(h->lpData), d->SamplesOf(h), d->Channels(),
                     d);
}

void VirtualThread(Device* d) {
  velmora::RunThreadStartHook();
  for (;;) {
    DWORD wait = INFINITE;
    uint64_t end = UINT64_MAX;
    {
      std::lock_guard<std::mutex> g(d->m);
      if (d->quit) return;
      if (d->running && !d->queue.empty()) {
        end = d->MsOfSample(d->blockStart + d->SamplesOf(d->queue.front()));
        uint64_t now = NowMs();
        wait = end > now ? DWORD(std::min<uint64_t>(end - now, 0x7FFFFFFF)) : 0;
      }
      if (wait) SetIdle(d, true, end);
    }
    if (wait) WaitForSingleObject(d->wake, wait);
    SetIdle(d, false, 0);
    for (;;) {
      WAVEHDR* h = nullptr;
      int64_t s0 = 0;
      {
        std::lock_guard<std::mutex> g(d->m);
        if (d->quit || !d->running || d->queue.empty()) break;
        WAVEHDR* head = d->queue.front();
        int64_t n = d->SamplesOf(head);
        if (NowMs() < d->MsOfSample(d->blockStart + n)) break;
        h = head;
        d->queue.pop_front();
        ++d->inflight;
        s0 = d->blockStart;
        d->blockStart += n;
      }
      if (d->capture)
        FillVirtualCapture(d, h, s0);
      else
        TakeVirtualPlayback(d, h, s0);
      Done(d, h);
      EndInflight(d, 1);
    }
  }
}

// A block given to an idle virtual device starts now: time that passed
// without a block is lost.
void RebaseIfIdle(Device* d) {
  int64_t now = d->NowSample();
  if (d->queue.empty() && d->blockStart < now) {
    if (d->running && d->blockStart > 0) {
      std::lock_guard<std::mutex> g(Reg().m);
      Reg().lost++;
    }
    d->blockStart = now;
  }
}

void SdlCallback(void* user, Uint8* stream, int len) {
  Device* d = static_cast<Device*>(user);
  std::vector<WAVEHDR*>& done = d->sdlDone;
  done.clear();
  double gain = RealLineGain(d->capture, d->index);
  {
    std::lock_guard<std::mutex> g(d->m);
    d->callbackThread = std::this_thread::get_id();
    int off = 0;
    while (off < len) {
      if (d->queue.empty() || !d->running) break;
      WAVEHDR* h = d->queue.front();
      size_t room = h->dwBufferLength - d->headOffset;
      size_t n = std::min<size_t>(room, size_t(len - off)) & ~size_t(1);
      if (n == 0 && room > 0) break;
      short* a = reinterpret_cast<short*>(stream + off);
      short* b = reinterpret_cast<short*>(h->lpData + d->headOffset);
      // At full volume the samples pass as they are.
      if (d->capture) {
        if (gain == 1.0)
          memcpy(b, a, n);
        else
          for (size_t i = 0; i < n / 2; i++) b[i] = Clip(a[i] * gain);
        h->dwBytesRecorded = DWORD(d->headOffset + n);
      } else if (gain == 1.0) {
        memcpy(a, b, n);
      } else {
        for (size_t i = 0; i < n / 2; i++) a[i] = Clip(b[i] * gain);
      }
      off += int(n);
      d->headOffset += n;
      if (d->headOffset >= h->dwBufferLength) {
        d->queue.pop_front();
        d->headOffset = 0;
        done.push_back(h);
      }
    }
    if (!d->capture && off < len) memset(stream + off, 0, size_t(len - off));
    d->inflight += int(done.size());
  }
  for (WAVEHDR* h : done) Done(d, h);
  EndInflight(d, int(done.size()));
}

MMRESULT Open(bool capture, Device** out, UINT id, LPCWAVEFORMATEX fmt, DWORD_PTR cb, DWORD_PTR inst, DWORD flags) {
  if (!fmt) return MMSYSERR_INVALPARAM;
  if (fmt->wFormatTag != WAVE_FORMAT_PCM || fmt->wBitsPerSample != 16 || fmt->nChannels < 1 ||
      fmt->nChannels > 2 || fmt->nSamplesPerSec < 8000 || fmt->nSamplesPerSec > 192000)
    return WAVERR_BADFORMAT;
  DWORD type = flags & CALLBACK_TYPEMASK;
  if (type != CALLBACK_NULL && type != CALLBACK_FUNCTION) return MMSYSERR_NOTSUPPORTED;
  bool virt;
  {
    std::lock_guard<std::mutex> g(Reg().m);
    virt = Reg().virt;
  }
  int count = DeviceCount(capture);
  int index;
  if (id == WAVE_MAPPER) {
    if (virt && count == 0) return MMSYSERR_BADDEVICEID;
    index = virt ? 0 : -1;
  } else {
    if (int(id) >= count || int(id) < 0) return MMSYSERR_BADDEVICEID;
    index = int(id);
  }
  if (flags & WAVE_FORMAT_QUERY) return MMSYSERR_NOERROR;
  if (!out) return MMSYSERR_INVALPARAM;
  auto d = std::make_unique<Device>();
  d->capture = capture;
  d->virt = virt;
  d->index = index;
  d->fmt = *fmt;
  d->fmt.cbSize = 0;
  d->callback = cb;
  d->instance = inst;
  d->cbType = type;
  d->running = !capture;
  if (virt) {
    d->wake = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    RegisterClocked(d.get());
    {
      std::lock_guard<std::mutex> g(d->m);
      d->thread = std::thread(VirtualThread, d.get());
      d->callbackThread = d->thread.get_id();
    }
  } else {
    d->sdl = OpenSdlAudio(capture, index, *fmt, SdlCallback, d.get());
    if (d->sdl == 0) return SdlInit() ? MMSYSERR_ALLOCATED : MMSYSERR_NODRIVER;
    if (!capture) SdlLib()->SDL_PauseAudioDevice(d->sdl, 0);
  }
  *out = d.release();
  Notify(*out, capture ? WIM_OPEN : WOM_OPEN, nullptr);
  return MMSYSERR_NOERROR;
}

MMRESULT Close(Device* d) {
  if (!d) return MMSYSERR_INVALHANDLE;
  {
    std::lock_guard<std::mutex> g(d->m);
    if (!d->queue.empty()) return WAVERR_STILLPLAYING;
    d->quit = true;
  }
  if (d->virt) {
    SetEvent(d->wake);
    if (d->thread.joinable()) d->thread.join();
    CloseHandle(d->wake);
    UnregisterClocked(d);
  } else if (d->sdl) {
    SdlLib()->SDL_CloseAudioDevice(d->sdl);
  }
  Notify(d, d->capture ? WIM_CLOSE : WOM_CLOSE, nullptr);
  delete d;
  return MMSYSERR_NOERROR;
}

MMRESULT Prepare(Device* d, LPWAVEHDR h, UINT cb) {
  if (!d) return MMSYSERR_INVALHANDLE;
  if (!h || cb < sizeof(WAVEHDR) || !h->lpData) return MMSYSERR_INVALPARAM;
  std::lock_guard<std::mutex> g(d->m);
  h->dwFlags |= WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT Unprepare(Device* d, LPWAVEHDR h, UINT cb) {
  if (!d) return MMSYSERR_INVALHANDLE;
  if (!h || cb < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
  std::lock_guard<std::mutex> g(d->m);
  if (h->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  h->dwFlags &= ~WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT Queue(Device* d, LPWAVEHDR h, UINT cb) {
  if (!d) return MMSYSERR_INVALHANDLE;
  if (!h || cb < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
  if (h->dwBufferLength < 2) return MMSYSERR_INVALPARAM;
  {
    std::lock_guard<std::mutex> g(d->m);
    if (!(h->dwFlags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
    if (h->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    if (d->virt) RebaseIfIdle(d);
    h->dwFlags = (h->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
    if (d->capture) h->dwBytesRecorded = 0;
    d->queue.push_back(h);
    if (d->virt) SetIdle(d, false, 0);
  }
  if (d->virt) SetEvent(d->wake);
  return MMSYSERR_NOERROR;
}

MMRESULT Reset(Device* d) {
  if (!d) return MMSYSERR_INVALHANDLE;
  std::deque<WAVEHDR*> q;
  {
    std::unique_lock<std::mutex> g(d->m);
    // A block being delivered is done when the reset returns; its callback
    // may queue it again, so the queue is taken only after it has ended.
    const auto self = std::this_thread::get_id();
    d->inflightCv.wait(g, [&] { return d->inflight == 0 || d->callbackThread == self; });
    q.swap(d->queue);
    d->headOffset = 0;
    if (d->capture) d->running = false;
    if (d->virt) SetIdle(d, false, 0);
  }
  if (d->virt) SetEvent(d->wake);
  for (WAVEHDR* h : q) Done(d, h);
  return MMSYSERR_NOERROR;
}

}  // namespace

}  // namespace velmora::media

using namespace velmora::media;

namespace {
Device* In(HWAVEIN h) { return reinterpret_cast<Device*>(h); }
Device* Out(HWAVEOUT h) { return reinterpret_cast<Device*>(h); }
void CopyName(const std::string& n, CHAR* dst) {
  size_t k = std::min<size_t>(n.size(), MAXPNAMELEN - 1);
  memcpy(dst, n.data(), k);
  dst[k] = 0;
}
}  // namespace

UINT WINAPI waveInGetNumDevs() { return UINT(DeviceCount(true)); }
UINT WINAPI waveOutGetNumDevs() { return UINT(DeviceCount(false)); }

namespace {
// The capabilities of a capture (WAVEINCAPSA) or playback (WAVEOUTCAPSA)
// device: its name, two channels and every standard format.
template <class Caps>
MMRESULT GetDevCaps(bool capture, UINT_PTR id, Caps* caps, UINT cb) {
  if (!caps || cb < sizeof(Caps)) return MMSYSERR_INVALPARAM;
  if (id >= UINT_PTR(DeviceCount(capture))) return MMSYSERR_BADDEVICEID;
  memset(caps, 0, sizeof(*caps));
  CopyName(DeviceName(capture, int(id)), caps->szPname);
  caps->wChannels = 2;
  caps->dwFormats = 0xFFF;
  return MMSYSERR_NOERROR;
}
}  // namespace

MMRESULT WINAPI waveInGetDevCapsA(UINT_PTR id, LPWAVEINCAPSA caps, UINT cb) { return GetDevCaps(true, id, caps, cb); }

MMRESULT WINAPI waveOutGetDevCapsA(UINT_PTR id, LPWAVEOUTCAPSA caps, UINT cb) { return GetDevCaps(false, id, caps, cb); }

MMRESULT WINAPI waveInOpen(LPHWAVEIN ph, UINT id, LPCWAVEFORMATEX fmt, DWORD_PTR cb, DWORD_PTR inst, DWORD flags) {
  Device* d = nullptr;
  MMRESULT r = Open(true, &d, id, fmt, cb, inst, flags);
  if (r == MMSYSERR_NOERROR && ph) *ph = reinterpret_cast<HWAVEIN>(d);
  return r;
}
MMRESULT WINAPI waveInClose(HWAVEIN h) { return Close(In(h)); }
MMRESULT WINAPI waveInPrepareHeader(HWAVEIN h, LPWAVEHDR p, UINT cb) { return Prepare(In(h), p, cb); }
MMRESULT WINAPI waveInUnprepareHeader(HWAVEIN h, LPWAVEHDR p, UINT cb) { return Unprepare(In(h), p, cb); }
MMRESULT WINAPI waveInAddBuffer(HWAVEIN h, LPWAVEHDR p, UINT cb) { return Queue(In(h), p, cb); }
MMRESULT WINAPI waveInStart(HWAVEIN h) {
  Device* d = In(h);
  if (!d) return MMSYSERR_INVALHANDLE;
  {
    std::lock_guard<std::mutex> g(d->m);
    if (d->running) return MMSYSERR_NOERROR;
    d->running = true;
    if (d->virt) {
      SetIdle(d, false, 0);
      d->startSample = d->NowSample();
      d->blockStart = d->startSample;
    }
  }
  if (d->virt)
    SetEvent(d->wake);
  else
    SdlLib()->SDL_PauseAudioDevice(d->sdl, 0);
  return MMSYSERR_NOERROR;
}
MMRESULT WINAPI waveInStop(HWAVEIN h) {
  Device* d = In(h);
  if (!d) return MMSYSERR_INVALHANDLE;
  {
    std::lock_guard<std::mutex> g(d->m);
    d->running = false;
  }
  if (!d->virt) SdlLib()->SDL_PauseAudioDevice(d->sdl, 1);
  return MMSYSERR_NOERROR;
}
MMRESULT WINAPI waveInReset(HWAVEIN h) {
  Device* d = In(h);
  if (d && !d->virt) SdlLib()->SDL_PauseAudioDevice(d->sdl, 1);
  return Reset(d);
}

MMRESULT WINAPI waveOutOpen(LPHWAVEOUT ph, UINT id, LPCWAVEFORMATEX fmt, DWORD_PTR cb, DWORD_PTR inst, DWORD flags) {
  Device* d = nullptr;
  MMRESULT r = Open(false, &d, id, fmt, cb, inst, flags);
  if (r == MMSYSERR_NOERROR && ph) *ph = reinterpret_cast<HWAVEOUT>(d);
  return r;
}
MMRESULT WINAPI waveOutClose(HWAVEOUT h) { return Close(Out(h)); }
MMRESULT WINAPI waveOutPrepareHeader(HWAVEOUT h, LPWAVEHDR p, UINT cb) { return Prepare(Out(h), p, cb); }
MMRESULT WINAPI waveOutUnprepareHeader(HWAVEOUT h, LPWAVEHDR p, UINT cb) { return Unprepare(Out(h), p, cb); }
MMRESULT WINAPI waveOutWrite(HWAVEOUT h, LPWAVEHDR p, UINT cb) { return Queue(Out(h), p, cb); }
MMRESULT WINAPI waveOutReset(HWAVEOUT h) { return Reset(Out(h)); }

namespace {
// The virtual devices alone: every one blocked with nothing due now.
bool SettleDevices(std::chrono::steady_clock::time_point until) {
  std::unique_lock<std::mutex> lk(IdleMu());
  for (;;) {
    uint64_t now = velmora::NowMs();
    bool settled = true;
    for (Clocked* d : VirtDevices()) {
      if (!d->idle) {
        settled = false;
      } else if (d->idleDeadline <= now) {
        // It may have entered its wait after the clock moved and so sleep
        // past its block: wake it to look again.
        settled = false;
        SetEvent(d->wake);
      }
    }
    if (settled) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    IdleCv().wait_for(lk, std::chrono::milliseconds(2));
  }
}
}  // namespace

// The devices, then every thread of ours that waits under the manual clock
// (those that handle what the devices gave, relay and receive threads that
// handle what went out on and came in from sockets), until both hold at
// once.
BOOL PlatformTest_MediaSettle(DWORD realTimeoutMs) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(realTimeoutMs);
  for (;;) {
    if (!SettleDevices(until)) return FALSE;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (!PlatformTest_WaitForThreadsBlocked(DWORD(std::max<long long>(left.count(), 0)))) return FALSE;
    if (SettleDevices(std::chrono::steady_clock::now())) return TRUE;
  }
}

// How long one step may take to settle, in real time; a ThreadSanitizer
// build runs five to ten times slower.
#if defined(VELMORA_TSAN)
constexpr DWORD kSettleMs = 15000;
#else
constexpr DWORD kSettleMs = 5000;
#endif

BOOL PlatformTest_MediaAdvance(ULONGLONG ms, ULONGLONG stepMs) {
  if (stepMs == 0) stepMs = ms ? ms : 1;
  if (!PlatformTest_MediaSettle(kSettleMs)) return FALSE;
  while (ms > 0) {
    ULONGLONG step = ms < stepMs ? ms : stepMs;
    PlatformTest_AdvanceClock(step);
    ms -= step;
    if (!PlatformTest_MediaSettle(kSettleMs)) return FALSE;
  }
  return TRUE;
}

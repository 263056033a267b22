// DirectSound over the virtual devices and the real ones (SDL2): looping
// capture and playback rings at the buffer's own format.
//
// Virtual: the cursors follow the platform clock. Each running buffer has a
// thread that wakes when its cursor reaches the next notification position
// (or every 20 ms without any), moves the cursor to the present, exchanges
// the samples with the virtual device and sets the events passed on the way.
// Real capture: SDL's audio callback moves the cursor by what the device gave
// (converted by SDL from the device's own rate) and sets the events passed.
// A device that gives less than the clock does not leave the cursor behind
// it for good either, as a server that lost periods while the machine ran
// it late would (every frame the owner reads after that would be late by
// as much): what it has lagged the clock for a quarter of a second beyond
// the least it ever lagged (its own delay) and 4 ms, it will not give, and
// the cursor moves on over it as silence, keeping the clock as a card's
// does. It moves on over the silence beside what the device gives, at most
// twice as much again at a time, so the owner's frames do not come in a
// burst.
// Real playback: the play cursor moves by the clock, as a sound card's does
// (a thread of its own sets the events as it passes them), taking the
// ring's sound into a queue that SDL's callback empties. A device that asks
// sooner than the clock moves the cursor on at once, up to the write cursor
// (10 ms ahead, where the owner may still be writing); what it lacks beyond
// that, and its first fill after Play, is silence, as a card's underrun and
// start. A device that takes less than the clock (it is late, or its clock
// slower) does not hold the cursor back, as a sound server's late period
// does not hold a card's: the queue keeps what the cursor passed until the
// device takes it up. What the device leaves standing there (the least the
// queue held after its takes for a quarter of a second, beyond 4 ms) it
// will not take up: a server that played silence while it was late holds
// its stream back by that much. That is dropped, the oldest first, as the
// sound a card played into an underrun is gone. So a device that takes a
// long period at once (a server's quantum of 43 to 85 ms, as for a
// Bluetooth headset) reads the ring no further than the cursor, and the
// owner keeps its lead on it; and the delay from the owner's writing to the
// device stays the device's own, however late a busy machine runs it.
//
// DirectSoundPreferred reports which sound interface has the lower latency
// here: the looping buffers, which the engine refills a fixed distance ahead
// of the play cursor, where waveOut keeps a queue of whole blocks.
#include "dsound.h"

#include "SdlLib.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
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
  // Real playback: the sound the cursor has passed, not yet taken by the
  // device (a ring of bytes), and how the cursor follows the clock.
  using Clock = std::chrono::steady_clock;
  std::vector<BYTE> queue;
  size_t queueHead = 0, queued = 0;
  Clock::time_point paced{}, lastTake{};
  double pacedPart = 0;               // bytes of the clock not yet whole samples
  Clock::time_point shedFrom{};       // the first take (give) of the quarter second watched over
  size_t lowest = SIZE_MAX;           // the least it held after a take since then
  // Real capture: bytes the device gave since Start (and silence in place
  // of what it did not), and how far that lagged the clock: the least after
  // a give since shedFrom, and the least over any quarter second before.
  int64_t given = 0;
  int64_t windowLag = INT64_MAX, leastLag = INT64_MAX;
  int64_t silenceDue = 0;             // silence the cursor is still to move on over
  bool filling = false;               // the device's first fill after Play
  DWORD ahead = 0;                    // bytes the cursor moved on ahead of the clock
  unsigned takes = 0;
  std::vector<HANDLE> callbackFired;

  int Align() const { return fmt.nBlockAlign ? fmt.nBlockAlign : 2; }
  int Rate() const { return int(fmt.nSamplesPerSec); }
  int64_t NowSample() const { return int64_t(NowMs()) * Rate() / 1000; }

  bool Open() {
    if (!virt) {
      sdl = OpenSdlAudio(capture, index, fmt, &Ring::SdlThunk, this);
      if (!sdl || capture) return sdl != 0;
      queue.assign(size_t(Rate()) * Align(), 0);  // a second
      wake = CreateEventA(nullptr, FALSE, FALSE, nullptr);
      thread = std::thread([this] {
        velmora::RunThreadStartHook();
        // The clock of a sound card runs whatever else the machine does:
        // ahead of ordinary threads where the system lets a program (as
        // SDL's own audio thread asks), else as it is.
        sched_param prio{};
        prio.sched_priority = 1;
        pthread_setschedparam(pthread_self(), SCHED_FIFO, &prio);
        Pace();
      });
      return true;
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
      if (thread.joinable()) {
        {
          std::lock_guard<std::mutex> g(m);
          quit = true;
        }
        SetEvent(wake);
        thread.join();
        CloseHandle(wake);
      }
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
  // Real playback (m held): moves the cursor on by n bytes, taking the
  // sound it passes into the queue; returns the events passed. A queue the
  // device has not emptied for a second keeps the newest second.
  void MoveOn(DWORD n, std::vector<HANDLE>* fired) {
    const DWORD size = DWORD(data.size());
    for (const auto& nt : notes)
      if (nt.dwOffset != DSBPN_OFFSETSTOP && nt.dwOffset < size && BytesTo(nt.dwOffset) <= n)
        fired->push_back(nt.hEventNotify);
    const DWORD room = DWORD(queue.size());
    if (n > room) {
      pos = (pos + (n - room) % size) % size;
      n = room;
    }
    if (queued + n > room) Drop(queued + n - room);
    for (DWORD k = 0; k < n;) {
      const size_t at = (queueHead + queued) % queue.size();
      const DWORD run = DWORD(std::min<size_t>({size_t(n - k), size_t(size - pos), queue.size() - at}));
      memcpy(queue.data() + at, data.data() + pos, run);
      queued += run;
      k += run;
      pos = (pos + run) % size;
    }
  }
  // Real playback (m held): drops the oldest n bytes of the queue.
  void Drop(size_t n) {
    n = std::min(n, queued);
    queueHead = (queueHead + n) % queue.size();
    queued -= n;
  }
  // How far the write cursor stands ahead of the play cursor: 10 ms.
  DWORD WriteLead() const { return DWORD(Rate() / 100) * Align(); }
  // Real playback (m held): the cursor to the present by the clock.
  void PaceToNow(Clock::time_point now, std::vector<HANDLE>* fired) {
    if (!running) return;
    const double bytes = std::chrono::duration<double>(now - paced).count() * Rate() * Align() + pacedPart;
    paced = now;
    DWORD n = bytes > 0 ? DWORD(std::min(bytes, 1e9)) : 0;
    n -= n % Align();
    pacedPart = bytes > 0 ? bytes - n : 0;
    const DWORD paid = std::min(n, ahead);  // the clock catches up with a device that asked early
    ahead -= paid;
    n -= paid;
    if (n) MoveOn(n, fired);
  }
  // The real playback's clock thread: sets the events as the cursor passes
  // them, waking at the next one (at most 10 ms apart).
  void Pace() {
    for (;;) {
      std::vector<HANDLE> fired;
      DWORD wait = INFINITE;
      {
        std::lock_guard<std::mutex> g(m);
        if (quit) return;
        PaceToNow(Clock::now(), &fired);
        if (running) {
          DWORD bytes = DWORD(Rate() / 100) * Align();
          for (const auto& nt : notes)
            if (nt.dwOffset != DSBPN_OFFSETSTOP && nt.dwOffset < data.size())
              bytes = std::min(bytes, BytesTo(nt.dwOffset));
          wait = std::max<DWORD>(1, DWORD(int64_t(bytes) * 1000 / (int64_t(Rate()) * Align())));
        }
      }
      for (HANDLE h : fired) SetEvent(h);
      WaitForSingleObject(wake, wait);
    }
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
      if (!virt && !capture) PaceToNow(Clock::now(), &fired);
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
        paced = Clock::now();
        pacedPart = 0;
        queueHead = queued = 0;
        lowest = SIZE_MAX;
        given = silenceDue = 0;
        windowLag = leastLag = INT64_MAX;
        filling = true;
        takes = 0;
        ahead = 0;
        callbackFired.reserve(2 * notes.size() + 1);
      }
    }
    if (virt) {
      Kick();
      return;
    }
    SdlLib()->SDL_PauseAudioDevice(sdl, 0);
    if (!capture) SetEvent(wake);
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
  // A real device took (playback) or gave (capture) len bytes, through the
  // mixer line's volume.
  static void SdlThunk(void* user, uint8_t* stream, int len) { static_cast<Ring*>(user)->Exchange(stream, len); }
  void Exchange(uint8_t* stream, int len) {
    const double gain = RealLineGain(capture, index);
    len &= ~1;
    std::vector<HANDLE>& fired = callbackFired;  // the callback thread's own, kept for its room
    fired.clear();
    {
      std::lock_guard<std::mutex> g(m);
      const DWORD size = DWORD(data.size());
      if (!running || size == 0) {
        if (!capture) memset(stream, 0, size_t(len));
        return;
      }
      if (capture)
        Give(stream, DWORD(len), gain, &fired);
      else
        Take(stream, DWORD(len), gain, &fired);
    }
    for (HANDLE h : fired) SetEvent(h);
  }
  // Capture (m held): the cursor moves by what the device gave, and on
  // over silence in place of what it has lagged the clock over its gives of
  // a quarter of a second beyond the least it ever lagged and 4 ms (at most
  // twice what it gave at a time).
  void Give(const uint8_t* stream, DWORD len, double gain, std::vector<HANDLE>* fired) {
    Record(stream, len, gain, fired);
    if (silenceDue > 0) {
      const int64_t put = std::min<int64_t>(silenceDue, 2 * int64_t(len));
      Record(nullptr, DWORD(put), 1.0, fired);
      silenceDue -= put;
    }
    const Clock::time_point now = Clock::now();
    const int64_t clock = int64_t(std::chrono::duration<double>(now - paced).count() * Rate()) * Align();
    // The quarter second starts with a give: a device that was late gives
    // what it held back at once after it, and has not lost that.
    if (windowLag == INT64_MAX) shedFrom = now;
    windowLag = std::min(windowLag, clock - given - silenceDue);
    if (now - shedFrom < std::chrono::milliseconds(250)) return;
    const int64_t keep = int64_t(Rate() / 250) * Align();
    if (leastLag != INT64_MAX && windowLag > leastLag + keep) {
      const int64_t missing = (windowLag - leastLag) / Align() * Align(), size = int64_t(data.size());
      // Of more than a lap, only the last is put in the ring.
      const int64_t skip = missing > size ? missing - size : 0;
      pos = DWORD((pos + skip % size) % size);
      given += skip;
      silenceDue += missing - skip;
    }
    leastLag = std::min(leastLag, windowLag);
    windowLag = INT64_MAX;
  }
  // Capture (m held): puts len bytes of the device (silence without one)
  // at the cursor and moves it on.
  void Record(const uint8_t* stream, DWORD len, double gain, std::vector<HANDLE>* fired) {
    const DWORD size = DWORD(data.size());
    for (const auto& nt : notes)
      if (nt.dwOffset != DSBPN_OFFSETSTOP && nt.dwOffset < size && BytesTo(nt.dwOffset) <= len)
        fired->push_back(nt.hEventNotify);
    for (DWORD off = 0; off < len;) {
      const DWORD run = std::min<DWORD>(len - off, size - pos);
      short* b = reinterpret_cast<short*>(data.data() + pos);
      if (stream) {
        const short* a = reinterpret_cast<const short*>(stream + off);
        for (DWORD i = 0; i < run / 2; i++) b[i] = Clip(a[i] * gain);
      } else {
        memset(b, 0, run);
      }
      off += run;
      pos = (pos + run) % size;
    }
    given += len;
  }
  // Playback (m held): the device takes len bytes from the queue, the
  // cursor first brought to the present; what the queue lacks (the device
  // asks sooner than the clock) moves the cursor on at once.
  void Take(uint8_t* stream, DWORD len, double gain, std::vector<HANDLE>* fired) {
    const Clock::time_point now = Clock::now();
    // Takes less than 2 ms apart are one period of the device's.
    const bool sameBurst = now - lastTake < std::chrono::milliseconds(2);
    if (!sameBurst && takes) filling = false;
    takes++;
    PaceToNow(now, fired);
    // A device that asks sooner than the clock moves the cursor on, as far
    // as the write cursor at most: beyond it the owner may still be writing.
    // The rest it lacks (its first fill after Play, its own latency, or a
    // late period caught up at once) is silence, as a card's underrun.
    if (queued < len && !filling) {
      DWORD pull = std::min<DWORD>(len - DWORD(queued), WriteLead() > ahead ? WriteLead() - ahead : 0);
      pull -= pull % Align();
      MoveOn(pull, fired);
      ahead += pull;
    }
    const DWORD have = DWORD(std::min<size_t>(len, queued));
    if (have < len) memset(stream + have, 0, len - have);
    for (DWORD off = 0; off < have;) {
      const DWORD run = DWORD(std::min<size_t>(size_t(have - off), queue.size() - queueHead));
      const short* b = reinterpret_cast<const short*>(queue.data() + queueHead);
      short* a = reinterpret_cast<short*>(stream + off);
      if (gain == 1.0)
        memcpy(a, b, run);
      else
        for (DWORD i = 0; i < run / 2; i++) a[i] = Clip(b[i] * gain);
      off += run;
      queueHead = (queueHead + run) % queue.size();
      queued -= run;
    }
    Shed(now);
    lastTake = Clock::now();
  }
  // Playback (m held), after a take: the depth the device has left standing
  // in the queue over its takes of a quarter of a second, beyond 4 ms, is
  // dropped. Between its takes the queue only grows, so it never held less
  // than the least it held after them: that much the device did not need.
  // A device that runs late and takes the queue up again soon leaves none.
  void Shed(Clock::time_point now) {
    if (lowest == SIZE_MAX) shedFrom = now;  // the quarter second starts with a take
    lowest = std::min(lowest, queued);
    if (now - shedFrom < std::chrono::milliseconds(250)) return;
    const size_t keep = size_t(Rate() / 250) * size_t(Align());
    if (lowest > keep) Drop((lowest - keep) / size_t(Align()) * size_t(Align()));
    lowest = SIZE_MAX;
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
    if (write) *write = DWORD((p + ring.WriteLead()) % ring.data.size());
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

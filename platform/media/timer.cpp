// Multimedia timer: one thread per event, waiting on the platform clock for
// the next due time or the event's kill signal. The first time is due a
// delay after timeSetEvent, and the thread is known to the platform's waits
// before timeSetEvent returns, so that a test moving the manual clock waits
// for it and no tick is lost to a thread that has not yet run.
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "mmsystem.h"
#include "platform_internal.h"
#include "windows.h"

namespace {

constexpr UINT kPeriodMin = 1;
constexpr UINT kPeriodMax = 1000000;

struct MmTimer {
  UINT id = 0;
  UINT delay = 0;
  UINT flags = 0;
  LPTIMECALLBACK fn = nullptr;
  DWORD_PTR user = 0;
  HANDLE hKill = nullptr;
  std::thread thread;
  std::thread::id threadId;
  ULONGLONG firstDue = 0;
  std::mutex startMu;
  std::condition_variable startCv;
  bool started = false;
  bool orphan = false;  // killed from its own callback (under g_lock)
  ~MmTimer() {
    if (hKill) CloseHandle(hKill);
  }
};

std::mutex g_lock;
std::map<UINT, std::shared_ptr<MmTimer>> g_timers;
UINT g_nextId = 1;

void Fire(const MmTimer& t) {
  if (t.flags & TIME_CALLBACK_EVENT_SET)
    SetEvent(reinterpret_cast<HANDLE>(t.fn));
  else
    t.fn(t.id, 0, t.user, 0, 0);
}

// Takes the event out of the table; the caller then owns its thread.
std::shared_ptr<MmTimer> Remove(UINT id) {
  std::lock_guard<std::mutex> lock(g_lock);
  auto it = g_timers.find(id);
  if (it == g_timers.end()) return nullptr;
  std::shared_ptr<MmTimer> t = it->second;
  g_timers.erase(it);
  return t;
}

void Run(std::shared_ptr<MmTimer> t) {
  velmora::WaitFds(nullptr, 0, 0);  // known to the platform's waits from now on
  {
    std::lock_guard<std::mutex> g(t->startMu);
    t->started = true;
  }
  t->startCv.notify_all();
  ULONGLONG due = t->firstDue;
  for (;;) {
    const ULONGLONG now = GetTickCount64();
    const DWORD wait = due > now ? DWORD(due - now) : 0;
    if (WaitForSingleObject(t->hKill, wait) == WAIT_OBJECT_0) break;
    Fire(*t);
    if (!(t->flags & TIME_PERIODIC)) {
      // A one-shot event ends itself, unless a kill already took it.
      if (Remove(t->id)) {
        t->thread.detach();
        return;
      }
      break;
    }
    due += t->delay;
    const ULONGLONG after = GetTickCount64();
    if (due <= after) due = after + t->delay;
  }
  // Killed from inside its own callback: nobody waits for this thread.
  std::lock_guard<std::mutex> lock(g_lock);
  if (t->orphan) t->thread.detach();
}

}  // namespace

MMRESULT WINAPI timeGetDevCaps(LPTIMECAPS ptc, UINT cbtc) {
  if (!ptc || cbtc < sizeof(TIMECAPS)) return TIMERR_NOCANDO;
  ptc->wPeriodMin = kPeriodMin;
  ptc->wPeriodMax = kPeriodMax;
  return TIMERR_NOERROR;
}

MMRESULT WINAPI timeBeginPeriod(UINT uPeriod) {
  return uPeriod >= kPeriodMin && uPeriod <= kPeriodMax ? TIMERR_NOERROR : TIMERR_NOCANDO;
}

MMRESULT WINAPI timeEndPeriod(UINT uPeriod) { return timeBeginPeriod(uPeriod); }

MMRESULT WINAPI timeSetEvent(UINT uDelay, UINT, LPTIMECALLBACK fptc, DWORD_PTR dwUser, UINT fuEvent) {
  if (uDelay < kPeriodMin || uDelay > kPeriodMax || !fptc || (fuEvent & TIME_CALLBACK_EVENT_PULSE) ||
      (fuEvent & ~UINT(TIME_PERIODIC | TIME_CALLBACK_EVENT_SET | TIME_KILL_SYNCHRONOUS)))
    return 0;
  auto t = std::make_shared<MmTimer>();
  t->delay = uDelay;
  t->firstDue = GetTickCount64() + uDelay;
  t->flags = fuEvent;
  t->fn = fptc;
  t->user = dwUser;
  t->hKill = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (!t->hKill) return 0;
  UINT id = 0;
  {
    std::lock_guard<std::mutex> lock(g_lock);
    do {
      t->id = g_nextId++;
    } while (t->id == 0 || g_timers.count(t->id));
    g_timers[t->id] = t;
    t->thread = std::thread(Run, t);
    t->threadId = t->thread.get_id();
    id = t->id;
  }
  std::unique_lock<std::mutex> g(t->startMu);
  t->startCv.wait(g, [&] { return t->started; });
  return id;
}

MMRESULT WINAPI timeKillEvent(UINT uTimerID) {
  std::shared_ptr<MmTimer> t = Remove(uTimerID);
  if (!t) return MMSYSERR_INVALPARAM;
  SetEvent(t->hKill);
  std::unique_lock<std::mutex> lock(g_lock);
  if (t->threadId == std::this_thread::get_id()) {
    // From inside the callback: the thread lets itself go when it returns.
    t->orphan = true;
    return TIMERR_NOERROR;
  }
  lock.unlock();
  t->thread.join();
  return TIMERR_NOERROR;
}

// Handles, threads, events, mutexes, semaphores, critical sections and
// waits: the one place where threads block. The clock they read is in
// clock.cpp.
//
// Implements: CloseHandle, DuplicateHandle (same process), CreateThread
// (CREATE_SUSPENDED + ResumeThread), ExitThread, GetExitCodeThread,
// Set/GetThreadPriority (recorded only), thread and process ids, named
// events/mutexes/semaphores within the process (an event's name also
// across the user's processes, its state not), WaitForSingleObject(Ex),
// WaitForMultipleObjects (any/all), Sleep, critical sections,
// velmora::WaitFd.
// Not implemented: PulseEvent, SuspendThread of a running thread,
// TerminateThread, alertable waits and APCs, signal states across processes.

#include <linux/futex.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <map>
#include <new>
#include <set>
#include <unordered_map>

#include "clock_change.h"
#include "crash_end.h"
#include "kernel_internal.h"
#include "platform_internal.h"
#include "platform_test.h"
#include "process.h"

namespace velmora::kernel {

std::mutex& KernelLock() {
  static std::mutex* lock = new std::mutex;  // outlives static destruction
  return *lock;
}

KernelState& State() {
  static KernelState* state = new KernelState;  // outlives static destruction
  return *state;
}

namespace {

// A wait's end in platform ms. Restarts its timeout when the clock is
// replaced, since the old deadline means nothing on the new clock.
struct Deadline {
  explicit Deadline(DWORD timeoutMs) : timeout(timeoutMs) {
    infinite = timeoutMs == INFINITE;
    epoch = State().clockEpoch;
    at = NowMs() + timeoutMs;
  }
  // An end the caller read off the clock before the wait began: a test's
  // clock that moves past it meanwhile ends the wait at once.
  Deadline(DWORD timeoutMs, uint64_t atMs) : timeout(timeoutMs), infinite(atMs == UINT64_MAX), at(atMs) {
    epoch = State().clockEpoch;
  }
  bool Expired() {
    if (infinite) return false;
    if (epoch != State().clockEpoch) {
      epoch = State().clockEpoch;
      at = NowMs() + timeout;
    }
    return NowMs() >= at;
  }
  DWORD timeout;
  bool infinite;
  uint32_t epoch;
  uint64_t at;
};

// The calling thread's entry in State().waitingThreads, made by its first
// WaitFds under the manual clock (or at its start, when CreateThread made it
// under that clock) and dropped when it ends. It is made with
// the kernel lock held, so it is a plain pointer with a pthread key for the
// thread's end: a thread_local with a destructor would register that
// destructor under the loader's lock at first use, while a thread inside
// dlopen (holding the loader's lock) may be waiting for the kernel lock.
// Its room is the thread's own, as before: tracking allocates nothing.
thread_local WaitingThread* t_waitingThread = nullptr;
alignas(WaitingThread) thread_local unsigned char t_waitingThreadSpace[sizeof(WaitingThread)];

void DropWaitingThread(void* p) {
  auto* t = static_cast<WaitingThread*>(p);
  {
    std::lock_guard<std::mutex> lk(KernelLock());
    if (t->prev)
      t->prev->next = t->next;
    else
      State().waitingThreads = t->next;
    if (t->next) t->next->prev = t->prev;
    t_waitingThread = nullptr;
    State().waitingThreadsChanged.notify_all();
  }
  t->~WaitingThread();
}

pthread_key_t WaitingThreadKey() {
  static const pthread_key_t key = [] {
    pthread_key_t k;
    pthread_key_create(&k, DropWaitingThread);
    return k;
  }();
  return key;
}

WaitingThread* TrackWaitingThread() {  // lock held
  if (!t_waitingThread) {
    auto* t = new (t_waitingThreadSpace) WaitingThread;
    t->next = State().waitingThreads;
    if (t->next) t->next->prev = t;
    State().waitingThreads = t;
    t_waitingThread = t;
    pthread_setspecific(WaitingThreadKey(), t);
  }
  return t_waitingThread;
}

// A tracked thread enters a wait (lock held): it counts as blocked until a
// wake or its own return, polling fds when given.
void EnterBlocked(Waiter& w, const pollfd* fds = nullptr, size_t count = 0) {
  WaitingThread* t = t_waitingThread;
  if (!t) return;
  w.waitingThread = t;
  t->blocked = true;
  t->fds.assign(fds, fds + count);
  State().waitingThreadsChanged.notify_all();
}

void LeaveBlocked(Waiter& w) {  // lock held
  if (!w.waitingThread) return;
  w.waitingThread->blocked = false;
  w.waitingThread->fds.clear();
  w.waitingThread = nullptr;
}

// A point of the steady clock (the real clock's) as the futex takes it.
timespec MonotonicAt(std::chrono::steady_clock::time_point t) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  timespec ts{};
  if (ns > 0) {
    ts.tv_sec = static_cast<time_t>(ns / 1000000000);
    ts.tv_nsec = static_cast<long>(ns % 1000000000);
  }
  return ts;
}

// Sleeps on w's word with the lock released, until woken, the end (null:
// none) passes, or a stray wake; the caller looks again. Lock held.
void SleepOn(std::unique_lock<std::mutex>& lk, Waiter& w, const timespec* until) {
  lk.unlock();
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&w.woken), FUTEX_WAIT_BITSET_PRIVATE, 0u, until, nullptr,
          FUTEX_BITSET_MATCH_ANY);
  lk.lock();
}

// Blocks on w until woken, or (real clock) until the deadline. Lock held.
// Callers loop and re-check their condition and deadline.
void Block(std::unique_lock<std::mutex>& lk, Waiter& w, Deadline& dl) {
  if (State().manual) TrackWaitingThread();
  EnterBlocked(w);
  w.woken.store(0, std::memory_order_relaxed);
  if (dl.infinite) {
    SleepOn(lk, w, nullptr);
    LeaveBlocked(w);
    return;
  }
  w.deadline = dl.at;
  AddTimed(&w);
  if (State().manual) {
    SleepOn(lk, w, nullptr);
  } else {
    const timespec at = MonotonicAt(std::chrono::steady_clock::time_point(std::chrono::milliseconds(dl.at)));
    SleepOn(lk, w, &at);
  }
  RemoveTimed(&w);
  LeaveBlocked(w);
}

// As Block, but for at most slice of real time: a wait that also looks at
// mutexes of other processes, whose release no one here announces.
void BlockAtMost(std::unique_lock<std::mutex>& lk, Waiter& w, Deadline& dl, std::chrono::milliseconds slice) {
  if (State().manual) TrackWaitingThread();
  EnterBlocked(w);
  w.woken.store(0, std::memory_order_relaxed);
  auto until = std::chrono::steady_clock::now() + slice;
  if (!dl.infinite) {
    w.deadline = dl.at;
    AddTimed(&w);
    if (!State().manual)
      until = std::min(until, std::chrono::steady_clock::time_point(std::chrono::milliseconds(dl.at)));
  }
  const timespec at = MonotonicAt(until);
  SleepOn(lk, w, &at);
  if (!dl.infinite) RemoveTimed(&w);
  LeaveBlocked(w);
}

// ---- threads ----------------------------------------------------------------------

struct Mutex;

// Per-thread state: the mutexes it owns (abandoned when it ends).
struct ThreadState {
  bool created = false;  // made by CreateThread
  std::vector<std::shared_ptr<Mutex>> owned;
  ~ThreadState();
  void AbandonMutexes();
};
thread_local ThreadState t_state;
// The thread's id, apart from t_state: reading it registers no destructor.
thread_local DWORD t_tid = 0;

DWORD CurrentTid() {
  if (t_tid == 0) t_tid = State().nextThreadId.fetch_add(4);
  return t_tid;
}

struct ThreadExitRequest {
  DWORD code;
};

}  // namespace

namespace {
void FutexWake(std::atomic<uint32_t>* word) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}
// The wakes a DeferWakes of this thread holds back.
constexpr int kDeferredMax = 16;
thread_local int t_deferDepth = 0;
thread_local int t_deferredCount = 0;
thread_local std::atomic<uint32_t>* t_deferred[kDeferredMax];
}  // namespace

DeferWakes::DeferWakes() { ++t_deferDepth; }

DeferWakes::~DeferWakes() {
  if (--t_deferDepth > 0) return;
  for (int i = 0; i < t_deferredCount; ++i) FutexWake(t_deferred[i]);
  t_deferredCount = 0;
}

void Waiter::Wake() {
  RemoveTimed(this);
  if (waitingThread) waitingThread->blocked = false;  // running from now, before it is scheduled
  woken.store(1, std::memory_order_release);
  if (wakeFd >= 0) {  // blocked in poll, not on the word
    uint64_t one = 1;
    ssize_t r = write(wakeFd, &one, sizeof one);
    (void)r;
  } else if (t_deferDepth > 0 && t_deferredCount < kDeferredMax) {
    t_deferred[t_deferredCount++] = &woken;
  } else {
    FutexWake(&woken);
  }
}

void AddTimed(Waiter* w) {
  if (w->inTimed) return;
  w->timedPrev = nullptr;
  w->timedNext = State().timed;
  if (State().timed) State().timed->timedPrev = w;
  State().timed = w;
  w->inTimed = true;
  ++State().timedCount;
  State().timedChanged.notify_all();
}

void RemoveTimed(Waiter* w) {
  if (!w->inTimed) return;
  if (w->timedPrev)
    w->timedPrev->timedNext = w->timedNext;
  else
    State().timed = w->timedNext;
  if (w->timedNext) w->timedNext->timedPrev = w->timedPrev;
  w->timedPrev = w->timedNext = nullptr;
  w->inTimed = false;
  --State().timedCount;
  State().timedChanged.notify_all();
}

void Waitable::AddWaiter(WaitLink& link, Waiter* w) {
  link.waiter = w;
  link.prev = nullptr;
  link.next = waiters;
  if (waiters) waiters->prev = &link;
  waiters = &link;
}

void Waitable::RemoveWaiter(WaitLink& link) {
  if (link.prev)
    link.prev->next = link.next;
  else
    waiters = link.next;
  if (link.next) link.next->prev = link.prev;
  link.prev = link.next = nullptr;
}

void Waitable::WakeAll() {
  for (WaitLink* l = waiters; l; l = l->next) l->waiter->Wake();
}

HANDLE AddHandle(std::shared_ptr<Object> obj) {
  std::lock_guard<std::mutex> lk(KernelLock());
  uintptr_t h = State().nextHandle;
  State().nextHandle += 4;
  State().handles[h] = std::move(obj);
  return reinterpret_cast<HANDLE>(h);
}

std::shared_ptr<Object> LookupLocked(HANDLE h) {
  auto it = State().handles.find(reinterpret_cast<uintptr_t>(h));
  return it == State().handles.end() ? nullptr : it->second;
}

namespace {

// Handle values are never given out twice, so a thread's recent lookups stay
// right until some handle is closed: each close moves this count on.
std::atomic<uint64_t> g_closes{0};

// A few entries: a thread that polls two or three handles in turn (a stop
// event beside a reset event) finds each of them without the kernel lock.
struct LookupCache {
  static constexpr int kEntries = 4;
  struct Entry {
    uintptr_t handle = 0;
    uint64_t closes = 0;
    std::weak_ptr<Object> obj;
  };
  Entry entries[kEntries];
  int next = 0;  // the entry a miss replaces
  ~LookupCache();
};
thread_local bool t_cacheGone = false;  // trivially destroyed: readable to the thread's end
LookupCache::~LookupCache() { t_cacheGone = true; }
thread_local LookupCache t_cache;

}  // namespace

uint64_t HandleCloses() { return g_closes.load(std::memory_order_acquire); }

std::shared_ptr<Object> Lookup(HANDLE h) {
  const uintptr_t key = reinterpret_cast<uintptr_t>(h);
  if (t_cacheGone) {
    std::lock_guard<std::mutex> lk(KernelLock());
    return LookupLocked(h);
  }
  LookupCache& c = t_cache;
  if (key != 0) {
    const uint64_t now = g_closes.load(std::memory_order_acquire);
    for (auto& e : c.entries)
      if (e.handle == key && e.closes == now)
        if (std::shared_ptr<Object> o = e.obj.lock()) return o;
  }
  std::shared_ptr<Object> o;
  uint64_t closes;
  {
    std::lock_guard<std::mutex> lk(KernelLock());
    o = LookupLocked(h);
    closes = g_closes.load(std::memory_order_relaxed);
  }
  if (o) {
    LookupCache::Entry* slot = nullptr;
    for (auto& e : c.entries)
      if (e.handle == key) slot = &e;  // a stale entry of the same handle is refreshed in place
    if (!slot) {
      slot = &c.entries[c.next];
      c.next = (c.next + 1) % LookupCache::kEntries;
    }
    slot->handle = key;
    slot->closes = closes;
    slot->obj = o;
  }
  return o;
}

namespace {

struct Event : Waitable {
  Event(bool manualReset, bool initial) : Waitable(Kind::Event), manual(manualReset), signalled(initial) {}
  bool Ready(DWORD) const override { return signalled.load(std::memory_order_relaxed); }
  bool Take(DWORD) override {
    if (!manual) signalled.store(false, std::memory_order_relaxed);
    return false;
  }
  ~Event() override { ReleaseSharedName(sharedPath, sharedFd); }
  const bool manual;
  // Changed with the kernel lock held; a zero wait on a manual-reset event
  // reads it without the lock (it takes nothing).
  std::atomic<bool> signalled;
  // A named event is also seen by the user's other processes (peruser.cpp).
  std::string sharedPath;
  int sharedFd = -1;
};

struct Semaphore : Waitable {
  Semaphore(LONG initial, LONG maximum) : Waitable(Kind::Semaphore), count(initial), max(maximum) {}
  bool Ready(DWORD) const override { return count > 0; }
  bool Take(DWORD) override {
    --count;
    return false;
  }
  LONG count;
  LONG max;
};

struct Mutex : Waitable, std::enable_shared_from_this<Mutex> {
  Mutex() : Waitable(Kind::Mutex) {}
  bool Ready(DWORD tid) const override { return owner == 0 || owner == tid; }
  bool Take(DWORD tid) override {
    if (recursion++ == 0) {
      owner = tid;
      t_state.owned.push_back(shared_from_this());
    }
    bool was = abandoned;
    abandoned = false;
    return was;
  }
  DWORD owner = 0;
  LONG recursion = 0;
  bool abandoned = false;
};

struct Thread : Waitable {
  Thread() : Waitable(Kind::Thread) {}
  bool Ready(DWORD) const override { return done; }
  DWORD tid = 0;
  bool done = false;
  bool suspended = false;
  bool starting = false;  // counted in State().startingThreads
  DWORD exitCode = STILL_ACTIVE;
  int priority = THREAD_PRIORITY_NORMAL;
  LPTHREAD_START_ROUTINE start = nullptr;
  LPVOID param = nullptr;
  Waiter resume;
};

void ThreadState::AbandonMutexes() {
  if (owned.empty()) return;
  std::lock_guard<std::mutex> lk(KernelLock());
  for (auto& m : owned) {
    if (m->owner != t_tid) continue;
    m->owner = 0;
    m->recursion = 0;
    m->abandoned = true;
    m->WakeAll();
  }
  owned.clear();
}

ThreadState::~ThreadState() { AbandonMutexes(); }

std::atomic<void (*)()> g_threadEndHook{nullptr};
void RunThreadEndHook() {
  if (auto hook = g_threadEndHook.load()) hook();
}

void* ThreadMain(void* arg) {
  std::shared_ptr<Thread> t(std::move(*static_cast<std::shared_ptr<Thread>*>(arg)));
  delete static_cast<std::shared_ptr<Thread>*>(arg);
  t_tid = t->tid;
  t_state.created = true;
  velmora::RunThreadStartHook();
  {
    std::unique_lock<std::mutex> lk(KernelLock());
    while (t->suspended) {
      t->resume.woken.store(0, std::memory_order_relaxed);
      SleepOn(lk, t->resume, nullptr);
    }
    // Made under the manual clock: tracked from now on, so that what it does
    // before its first wait is waited for too.
    if (t->starting) {
      t->starting = false;
      --State().startingThreads;
      TrackWaitingThread();
      State().waitingThreadsChanged.notify_all();
    }
  }
  DWORD code;
  try {
    code = t->start(t->param);
  } catch (const ThreadExitRequest& e) {
    code = e.code;
  }
  t_state.AbandonMutexes();
  RunThreadEndHook();
  std::lock_guard<std::mutex> lk(KernelLock());
  t->done = true;
  t->exitCode = code;
  t->WakeAll();
  return nullptr;
}

}  // namespace

// Opens an existing named object of `kind`, or registers obj under name.
// Lock held. Returns the object the new handle refers to, or null on a
// kind clash.
std::shared_ptr<Object> NameObject(const char* name, std::shared_ptr<Object> obj, bool* existed) {
  *existed = false;
  if (!name || !*name) return obj;
  auto it = State().names.find(name);
  if (it != State().names.end()) {
    if (auto old = it->second.lock()) {
      *existed = true;
      return old->kind == obj->kind ? old : nullptr;
    }
  }
  obj->name = name;
  State().names[name] = obj;
  return obj;
}

HANDLE CreateNamed(const char* name, std::shared_ptr<Object> obj) {
  bool existed;
  std::shared_ptr<Object> target;
  {
    std::lock_guard<std::mutex> lk(KernelLock());
    target = NameObject(name, obj, &existed);
  }
  if (!target) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  HANDLE h = AddHandle(target);
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return h;
}

HANDLE OpenNamed(const char* name, Kind kind) {
  std::shared_ptr<Object> obj;
  {
    std::lock_guard<std::mutex> lk(KernelLock());
    auto it = name ? State().names.find(name) : State().names.end();
    if (it != State().names.end()) obj = it->second.lock();
  }
  if (!obj || obj->kind != kind) {
    SetLastError(obj ? ERROR_INVALID_HANDLE : ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  return AddHandle(obj);
}

namespace {

constexpr uintptr_t kCurrentProcess = static_cast<uintptr_t>(-1);
constexpr uintptr_t kCurrentThread = static_cast<uintptr_t>(-2);

}  // namespace
}  // namespace velmora::kernel

using namespace velmora::kernel;

// ---- fd waits ---------------------------------------------------------------------

int velmora::WaitFd(int fd, short events, uint32_t timeoutMs) {
  pollfd pfd = {fd, events, 0};
  int r = WaitFds(&pfd, 1, timeoutMs);
  return r > 0 ? 1 : r;
}

int velmora::WaitFds(pollfd* fds, size_t count, uint32_t timeoutMs) {
  for (size_t i = 0; i < count; ++i) fds[i].revents = 0;
  if (timeoutMs == 0 || timeoutMs == INFINITE || !State().manual) {
    // Real time: poll for the remaining time, restarting after signals. An
    // endless wait under the manual clock still counts as blocked for
    // PlatformTest_WaitForThreadsBlocked.
    Waiter w;
    if (State().manual) {
      std::lock_guard<std::mutex> lk(KernelLock());
      TrackWaitingThread();
      if (timeoutMs != 0) EnterBlocked(w, fds, count);
    }
    auto leave = [&] {
      if (!w.waitingThread) return;
      std::lock_guard<std::mutex> lk(KernelLock());
      LeaveBlocked(w);
    };
    Deadline dl(timeoutMs);
    for (;;) {
      int wait = -1;
      if (!dl.infinite) {
        uint64_t now = NowMs();
        wait = now >= dl.at ? 0 : static_cast<int>(std::min<uint64_t>(dl.at - now, INT_MAX));
      }
      int r = poll(fds, count, wait);
      if (r >= 0 || errno != EINTR) {
        int err = errno;
        leave();
        errno = err;
        return r >= 0 ? r : -1;
      }
    }
  }
  // Manual clock: poll the fds together with an eventfd that the clock sets
  // when it passes the deadline.
  int efd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (efd < 0) return -1;
  std::vector<pollfd> all(fds, fds + count);
  all.push_back({efd, POLLIN, 0});
  Waiter w;
  w.wakeFd = efd;
  int result = 0;
  std::unique_lock<std::mutex> lk(KernelLock());
  TrackWaitingThread();
  Deadline dl(timeoutMs);
  for (;;) {
    if (dl.Expired()) break;
    w.deadline = dl.at;
    EnterBlocked(w, fds, count);
    AddTimed(&w);
    // A test may switch back to the real clock while we wait: the deadline
    // then restarts on real time and poll must time out by itself.
    int wait = -1;
    if (!State().manual) {
      uint64_t now = NowMs();
      wait = now >= dl.at ? 0 : static_cast<int>(std::min<uint64_t>(dl.at - now, INT_MAX));
    }
    lk.unlock();
    int r = poll(all.data(), all.size(), wait);
    int err = errno;
    lk.lock();
    RemoveTimed(&w);
    LeaveBlocked(w);
    if (r < 0 && err != EINTR) {
      result = -1;
      break;
    }
    int ready = 0;
    for (size_t i = 0; i < count; ++i) ready += all[i].revents != 0;
    if (r > 0 && ready > 0) {
      for (size_t i = 0; i < count; ++i) fds[i].revents = all[i].revents;
      result = ready;
      break;
    }
    uint64_t drain;
    ssize_t n = read(efd, &drain, sizeof drain);
    (void)n;
  }
  lk.unlock();
  close(efd);
  return result;
}

BOOL PlatformTest_WaitForThreadsBlocked(DWORD realTimeoutMs) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(realTimeoutMs);
  std::unique_lock<std::mutex> lk(KernelLock());
  WaitingThread* self = t_waitingThread;
  std::vector<pollfd> probe;
  for (;;) {
    bool settled = State().startingThreads == 0;
    for (WaitingThread* t = settled ? State().waitingThreads : nullptr; t; t = t->next) {
      if (t == self) continue;
      if (!t->blocked) {
        settled = false;
        break;
      }
      // Blocked in WaitFds: data already queued wakes it, whether or not
      // its poll has returned yet.
      probe = t->fds;
      for (pollfd& p : probe) p.revents = 0;
      if (!probe.empty() && poll(probe.data(), probe.size(), 0) > 0) {
        settled = false;
        break;
      }
    }
    if (settled) return TRUE;
    if (std::chrono::steady_clock::now() >= until) return FALSE;
    // A wake by data on a socket is not announced: look again soon.
    State().waitingThreadsChanged.wait_for(lk, std::chrono::milliseconds(1));
  }
}

// ---- handles ----------------------------------------------------------------------

BOOL WINAPI CloseHandle(HANDLE h) {
  std::shared_ptr<Object> obj;
  {
    std::lock_guard<std::mutex> lk(KernelLock());
    auto it = State().handles.find(reinterpret_cast<uintptr_t>(h));
    if (it == State().handles.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    obj = std::move(it->second);
    State().handles.erase(it);
    g_closes.fetch_add(1, std::memory_order_release);
    Object* raw = obj.get();
    if (obj.use_count() == 1 && !raw->name.empty()) {
      State().names.erase(raw->name);
    }
  }
  obj.reset();  // a file closes outside the lock, once its last user is done
  return TRUE;
}

BOOL WINAPI DuplicateHandle(HANDLE, HANDLE src, HANDLE, LPHANDLE target, DWORD, BOOL, DWORD options) {
  std::shared_ptr<Object> obj;
  if (reinterpret_cast<uintptr_t>(src) == kCurrentThread) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  obj = Lookup(src);
  if (!obj || !target) {
    SetLastError(obj ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  *target = AddHandle(obj);
  if (options & DUPLICATE_CLOSE_SOURCE) CloseHandle(src);
  return TRUE;
}

// ---- threads ----------------------------------------------------------------------

HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T stackSize, LPTHREAD_START_ROUTINE start, LPVOID param,
                           DWORD flags, LPDWORD threadId) {
  if (!start) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto t = std::make_shared<Thread>();
  t->tid = State().nextThreadId.fetch_add(4);
  t->start = start;
  t->param = param;
  t->suspended = (flags & CREATE_SUSPENDED) != 0;
  HANDLE h = AddHandle(t);

  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  if (stackSize > 0) {
    size_t size = std::max<size_t>(stackSize, PTHREAD_STACK_MIN);
    size = (size + 65535) & ~size_t(65535);
    pthread_attr_setstacksize(&attr, size);
  }
  // The id is known before the thread runs: a thread that reads the
  // variable its creator passed for the id sees it filled in.
  if (threadId) *threadId = t->tid;
  // A thread made under the manual clock counts as busy until it runs and
  // first blocks: a settled step does not pass a thread the machine has not
  // started yet. (A suspended one is left out: it waits for its resume.)
  if (State().manual && !t->suspended) {
    std::lock_guard<std::mutex> lk(KernelLock());
    t->starting = true;
    ++State().startingThreads;
  }
  auto* arg = new std::shared_ptr<Thread>(t);
  pthread_t pt;
  int err = pthread_create(&pt, &attr, ThreadMain, arg);
  pthread_attr_destroy(&attr);
  if (err != 0) {
    {
      std::lock_guard<std::mutex> lk(KernelLock());
      if (t->starting) --State().startingThreads;
      t->starting = false;
      State().waitingThreadsChanged.notify_all();
    }
    delete arg;
    CloseHandle(h);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return h;
}

void WINAPI ExitThread(DWORD code) {
  if (t_state.created) throw ThreadExitRequest{code};
  t_state.AbandonMutexes();
  pthread_exit(nullptr);
}

// Ends the process at once, other threads with it, as on Windows: what the
// C library buffers is written out, no destructor of another thread's data runs.
void WINAPI ExitProcess(UINT code) {
  fflush(nullptr);
  _exit((int)code);
}

DWORD WINAPI ResumeThread(HANDLE h) {
  auto t = LookupAs<Thread>(h, Kind::Thread);
  if (!t) {
    SetLastError(ERROR_INVALID_HANDLE);
    return static_cast<DWORD>(-1);
  }
  std::lock_guard<std::mutex> lk(KernelLock());
  DWORD prev = t->suspended ? 1 : 0;
  t->suspended = false;
  t->resume.Wake();
  return prev;
}

BOOL WINAPI GetExitCodeThread(HANDLE h, LPDWORD code) {
  auto t = LookupAs<Thread>(h, Kind::Thread);
  if (!t || !code) {
    SetLastError(t ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> lk(KernelLock());
  *code = t->exitCode;
  return TRUE;
}

BOOL WINAPI SetThreadPriority(HANDLE h, int priority) {
  if (reinterpret_cast<uintptr_t>(h) == kCurrentThread) return TRUE;
  auto t = LookupAs<Thread>(h, Kind::Thread);
  if (!t) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> lk(KernelLock());
  t->priority = priority;
  return TRUE;
}

int WINAPI GetThreadPriority(HANDLE h) {
  if (reinterpret_cast<uintptr_t>(h) == kCurrentThread) return THREAD_PRIORITY_NORMAL;
  auto t = LookupAs<Thread>(h, Kind::Thread);
  if (!t) {
    SetLastError(ERROR_INVALID_HANDLE);
    return THREAD_PRIORITY_ERROR_RETURN;
  }
  std::lock_guard<std::mutex> lk(KernelLock());
  return t->priority;
}

HANDLE WINAPI GetCurrentThread() { return reinterpret_cast<HANDLE>(kCurrentThread); }
HANDLE WINAPI GetCurrentProcess() { return reinterpret_cast<HANDLE>(kCurrentProcess); }
DWORD WINAPI GetCurrentThreadId() { return CurrentTid(); }
DWORD WINAPI GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

DWORD WINAPI GetThreadId(HANDLE h) {
  if (reinterpret_cast<uintptr_t>(h) == kCurrentThread) return CurrentTid();
  auto t = LookupAs<Thread>(h, Kind::Thread);
  if (!t) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return t->tid;
}

namespace {
struct BeginThreadArgs {
  _beginthreadex_proc_type start;
  void* arg;
};
DWORD WINAPI BeginThreadTrampoline(LPVOID p) {
  BeginThreadArgs a = *static_cast<BeginThreadArgs*>(p);
  delete static_cast<BeginThreadArgs*>(p);
  return a.start(a.arg);
}
}  // namespace

uintptr_t _beginthreadex(void*, unsigned stackSize, _beginthreadex_proc_type start, void* arg, unsigned flags,
                         unsigned* tid) {
  if (!start) return 0;
  auto* a = new BeginThreadArgs{start, arg};
  DWORD id = 0;
  HANDLE h = CreateThread(nullptr, stackSize, BeginThreadTrampoline, a, flags, &id);
  if (!h) {
    delete a;
    return 0;
  }
  if (tid) *tid = id;
  return reinterpret_cast<uintptr_t>(h);
}

void _endthreadex(unsigned code) { ExitThread(code); }

// ---- events, mutexes, semaphores ----------------------------------------------------

HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCSTR name) {
  auto ev = std::make_shared<Event>(manualReset != FALSE, initialState != FALSE);
  HANDLE h = CreateNamed(name, ev);
  if (h && name && *name && GetLastError() == ERROR_SUCCESS) {
    // New in this process: hold the name for the user's other processes.
    bool elsewhere = false;
    ev->sharedPath = SharedNamePath("event", name);
    ev->sharedFd = HoldSharedName(ev->sharedPath, &elsewhere);
    SetLastError(elsewhere ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  }
  return h;
}

HANDLE WINAPI OpenEventA(DWORD, BOOL, LPCSTR name) {
  HANDLE h = OpenNamed(name, Kind::Event);
  if (h || !name || !*name || GetLastError() != ERROR_FILE_NOT_FOUND) return h;
  // Held by another process of the user? Its signal state is not shared:
  // the handle here tells that the event exists and keeps it alive.
  std::string path = SharedNamePath("event", name);
  int fd = OpenSharedName(path);
  if (fd < 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  auto ev = std::make_shared<Event>(true, false);
  ev->sharedPath = path;
  ev->sharedFd = fd;
  h = CreateNamed(name, ev);
  if (h) SetLastError(ERROR_SUCCESS);
  return h;
}

namespace {
BOOL SetEventState(HANDLE h, bool state) {
  auto obj = Lookup(h);
  if (!obj || obj->kind != Kind::Event) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  auto* e = static_cast<Event*>(obj.get());
  DeferWakes wakes;
  std::lock_guard<std::mutex> lk(KernelLock());
  e->signalled.store(state, std::memory_order_release);
  if (state) e->WakeAll();
  return TRUE;
}
}  // namespace

BOOL WINAPI SetEvent(HANDLE h) { return SetEventState(h, true); }
BOOL WINAPI ResetEvent(HANDLE h) { return SetEventState(h, false); }

HANDLE WINAPI CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCSTR name) {
  if (HANDLE shared = CreateSharedMutex(name, initialOwner)) return shared == INVALID_HANDLE_VALUE ? nullptr : shared;
  auto m = std::make_shared<Mutex>();
  HANDLE h = CreateNamed(name, m);
  if (h && initialOwner && GetLastError() != ERROR_ALREADY_EXISTS) {
    std::lock_guard<std::mutex> lk(KernelLock());
    m->Take(CurrentTid());
  }
  return h;
}

HANDLE WINAPI OpenMutexA(DWORD, BOOL, LPCSTR name) {
  if (HANDLE shared = OpenSharedMutex(name)) return shared == INVALID_HANDLE_VALUE ? nullptr : shared;
  if (HANDLE h = OpenNamed(name, Kind::SharedMutex)) return h;
  return OpenNamed(name, Kind::Mutex);
}

BOOL WINAPI ReleaseMutex(HANDLE h) {
  BOOL released;
  if (ReleaseSharedMutexFast(h, &released)) return released;
  const uint64_t closes = HandleCloses();
  if (auto shared = Lookup(h); shared && shared->kind == Kind::SharedMutex) {
    KeepSharedMutex(h, closes, shared);
    return ReleaseSharedMutex(shared);
  }
  auto m = LookupAs<Mutex>(h, Kind::Mutex);
  if (!m) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  DeferWakes wakes;
  std::lock_guard<std::mutex> lk(KernelLock());
  if (m->owner != CurrentTid() || m->recursion == 0) {
    SetLastError(ERROR_NOT_OWNER);
    return FALSE;
  }
  if (--m->recursion == 0) {
    m->owner = 0;
    auto& owned = t_state.owned;
    auto it = std::find(owned.begin(), owned.end(), m);
    if (it != owned.end()) owned.erase(it);
    m->WakeAll();
  }
  return TRUE;
}

HANDLE WINAPI CreateSemaphoreA(LPSECURITY_ATTRIBUTES, LONG initial, LONG maximum, LPCSTR name) {
  if (maximum <= 0 || initial < 0 || initial > maximum) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return CreateNamed(name, std::make_shared<Semaphore>(initial, maximum));
}

HANDLE WINAPI OpenSemaphoreA(DWORD, BOOL, LPCSTR name) { return OpenNamed(name, Kind::Semaphore); }

BOOL WINAPI ReleaseSemaphore(HANDLE h, LONG count, LPLONG previous) {
  auto s = LookupAs<Semaphore>(h, Kind::Semaphore);
  if (!s) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (count <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DeferWakes wakes;
  std::lock_guard<std::mutex> lk(KernelLock());
  if (count > s->max - s->count) {
    SetLastError(ERROR_TOO_MANY_POSTS);
    return FALSE;
  }
  if (previous) *previous = s->count;
  s->count += count;
  s->WakeAll();
  return TRUE;
}

// ---- waits ------------------------------------------------------------------------

namespace {
DWORD WaitObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD ms, uint64_t atMs);
}

DWORD WINAPI WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD ms) {
  return WaitObjects(count, handles, waitAll, ms, 0);
}

DWORD velmora::WaitForAnyUntil(DWORD count, const HANDLE* handles, uint64_t atMs) {
  uint64_t now = NowMs();
  DWORD ms = atMs == UINT64_MAX ? INFINITE : atMs <= now ? 0 : DWORD(std::min<uint64_t>(atMs - now, 0x7FFFFFFF));
  return WaitObjects(count, handles, FALSE, ms, atMs == UINT64_MAX ? UINT64_MAX : std::max<uint64_t>(atMs, 1));
}

namespace {
// atMs 0: the wait's end is ms from when it begins.
DWORD WaitObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD ms, uint64_t atMs) {
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  // One mutex shared with other processes: a plain blocking lock, before
  // the bookkeeping of a wait on several objects is built.
  if (count == 1) {
    DWORD r;
    if (WaitSharedMutexFast(handles[0], ms, &r)) return r;
    // A look at a manual-reset event: its state as it is now, no lock.
    if (ms == 0)
      if (std::shared_ptr<Object> one = Lookup(handles[0]); one && one->kind == Kind::Event) {
        const auto* e = static_cast<const Event*>(one.get());
        if (e->manual) return e->signalled.load(std::memory_order_acquire) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
      }
    const uint64_t closes = HandleCloses();
    if (std::shared_ptr<Object> one = Lookup(handles[0]); one && one->kind == Kind::SharedMutex) {
      KeepSharedMutex(handles[0], closes, one);
      return WaitSharedMutex(one, ms);
    }
  }
  DWORD tid = CurrentTid();
  std::unique_lock<std::mutex> lk(KernelLock());
  Waitable* objs[MAXIMUM_WAIT_OBJECTS];
  std::shared_ptr<Object> keep[MAXIMUM_WAIT_OBJECTS];
  // Mutexes shared with other processes have no waiter list here: they are
  // tried in turn and looked at again every few milliseconds.
  bool shared[MAXIMUM_WAIT_OBJECTS];
  bool anyShared = false;
  for (DWORD i = 0; i < count; ++i) {
    keep[i] = LookupLocked(handles[i]);
    shared[i] = keep[i] && keep[i]->kind == Kind::SharedMutex;
    if (shared[i]) {
      anyShared = true;
      objs[i] = nullptr;
    } else {
      objs[i] = keep[i] ? dynamic_cast<Waitable*>(keep[i].get()) : nullptr;
      if (!objs[i]) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
      }
    }
    if (waitAll)
      for (DWORD j = 0; j < i; ++j)
        if (keep[j] == keep[i]) {
          SetLastError(ERROR_INVALID_PARAMETER);
          return WAIT_FAILED;
        }
  }
  Waiter w;
  WaitLink links[MAXIMUM_WAIT_OBJECTS];
  bool registered = false;
  auto unregister = [&] {
    if (!registered) return;
    for (DWORD i = 0; i < count; ++i)
      if (objs[i]) objs[i]->RemoveWaiter(links[i]);
  };
  Deadline dl = atMs ? Deadline(ms, atMs) : Deadline(ms);
  auto slice = std::chrono::milliseconds(1);
  for (;;) {
    if (!waitAll) {
      for (DWORD i = 0; i < count; ++i) {
        if (shared[i]) {
          int r = TrySharedMutex(keep[i]);
          if (r < 0) continue;
          unregister();
          return (r ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + i;
        }
        if (objs[i]->Ready(tid)) {
          bool abandoned = objs[i]->Take(tid);
          unregister();
          return (abandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + i;
        }
      }
    } else if (std::all_of(objs, objs + count, [&](Waitable* o) { return !o || o->Ready(tid); })) {
      // The local objects are ready: all the shared ones too, or none kept.
      int took[MAXIMUM_WAIT_OBJECTS];
      bool all = true;
      for (DWORD i = 0; i < count; ++i) {
        took[i] = shared[i] ? TrySharedMutex(keep[i]) : 0;
        if (took[i] < 0) all = false;
      }
      if (all) {
        int abandonedIndex = -1;
        for (DWORD i = 0; i < count; ++i) {
          bool abandoned = shared[i] ? took[i] > 0 : objs[i]->Take(tid);
          if (abandoned && abandonedIndex < 0) abandonedIndex = static_cast<int>(i);
        }
        unregister();
        return abandonedIndex >= 0 ? WAIT_ABANDONED_0 + abandonedIndex : WAIT_OBJECT_0;
      }
      for (DWORD i = 0; i < count; ++i)
        if (shared[i] && took[i] >= 0) ReleaseSharedMutex(keep[i]);
    }
    if (ms == 0 || dl.Expired()) {
      unregister();
      return WAIT_TIMEOUT;
    }
    if (!registered) {
      for (DWORD i = 0; i < count; ++i)
        if (objs[i]) objs[i]->AddWaiter(links[i], &w);
      registered = true;
    }
    if (anyShared) {
      BlockAtMost(lk, w, dl, slice);
      slice = std::min(slice * 2, std::chrono::milliseconds(8));
    } else {
      Block(lk, w, dl);
    }
  }
}
}  // namespace

DWORD WINAPI WaitForSingleObject(HANDLE h, DWORD ms) { return WaitForMultipleObjects(1, &h, FALSE, ms); }

DWORD WINAPI WaitForSingleObjectEx(HANDLE h, DWORD ms, BOOL) { return WaitForMultipleObjects(1, &h, FALSE, ms); }

void WINAPI Sleep(DWORD ms) {
  if (ms == 0) {
    sched_yield();
    return;
  }
  std::unique_lock<std::mutex> lk(KernelLock());
  Waiter w;
  Deadline dl(ms);
  while (!dl.Expired()) Block(lk, w, dl);
}

// ---- critical sections ------------------------------------------------------------

void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION cs) {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(&cs->mutex, &attr);
  pthread_mutexattr_destroy(&attr);
  cs->OwningThread = 0;
  cs->RecursionCount = 0;
}

BOOL WINAPI InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION cs, DWORD) {
  InitializeCriticalSection(cs);
  return TRUE;
}

void WINAPI EnterCriticalSection(LPCRITICAL_SECTION cs) {
  pthread_mutex_lock(&cs->mutex);
  __atomic_store_n(&cs->OwningThread, CurrentTid(), __ATOMIC_RELAXED);
  ++cs->RecursionCount;
}

BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION cs) {
  if (pthread_mutex_trylock(&cs->mutex) != 0) return FALSE;
  __atomic_store_n(&cs->OwningThread, CurrentTid(), __ATOMIC_RELAXED);
  ++cs->RecursionCount;
  return TRUE;
}

void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION cs) {
  // A leave by a thread that does not own the section has no effect.
  if (__atomic_load_n(&cs->OwningThread, __ATOMIC_RELAXED) != CurrentTid() || cs->RecursionCount <= 0) return;
  if (--cs->RecursionCount == 0) __atomic_store_n(&cs->OwningThread, 0, __ATOMIC_RELAXED);
  pthread_mutex_unlock(&cs->mutex);
}

void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION cs) { pthread_mutex_destroy(&cs->mutex); }

// ---- hooks of the program's process-wide services --------------------------------

namespace {
std::atomic<void (*)()> g_threadStartHook{nullptr};
}  // namespace

void velmora::SetThreadStartHook(void (*hook)()) { g_threadStartHook.store(hook); }
void velmora::SetThreadEndHook(void (*hook)()) { g_threadEndHook.store(hook); }

void velmora::RunThreadStartHook() {
  if (auto hook = g_threadStartHook.load()) hook();
}

namespace {
std::atomic<void (*)()> g_crashEndHook{nullptr};
}  // namespace

void velmora::SetCrashEndHook(void (*hook)()) { g_crashEndHook.store(hook); }

void velmora::RunCrashEndHook() {
  if (auto hook = g_crashEndHook.load()) hook();
}

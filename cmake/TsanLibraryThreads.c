// Linked into every program of a ThreadSanitizer build (CMakeLists.txt), and
// built without the sanitizer itself: what the sanitizer records of the work
// some system libraries do on threads of their own, of the C library's
// freeing of thread-local blocks, and of the loader's freeing of what it
// made of a library it unloads.
//
// The web engine's work queues and message threads, GIO's worker and task
// threads, pango's font threads and Mesa's drawing threads hand their work
// to the threads that asked for it through locks and atomics compiled into
// those libraries, which ThreadSanitizer cannot see, so each hand-off looks
// like a race; and the frames of those reports carry no names a suppression
// could match, only the library's, GLib's included, which our code calls on
// its own memory too (tests/tsan.supp). So the library's own work on such a
// thread is not recorded (its locks still are, and the descriptors it makes
// are kept from the sanitizer: see below). Work of ours on it always is:
// - a function of ours it runs (a GTask's function, a job of our thread
//   pool, a callback), from its first instruction until it returns: every
//   function the build compiles tells the sanitizer it is entered and left,
//   and those calls pass through here first;
// - a job of a GLib thread pool that our code asked for, directly or
//   through GIO (g_task_run_in_thread, g_input_stream_read_async): what the
//   library does for it on our memory (reading into our buffer, freeing it)
//   is recorded, ordered after the request and before the callback that
//   says it is done, as GLib orders them.
// GLib gives an idle thread of one pool to any other, so a pool's thread is
// ours or the library's by the job it runs, not by who started it; a thread
// is the library's between jobs when the first frame that asked for it,
// past the C library's and GLib's thread starters, is in one of the
// libraries below.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <limits.h>
#include <link.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/auxv.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

void __tsan_ignore_thread_begin(void);
void __tsan_ignore_thread_end(void);
void __tsan_acquire(void* addr);
void __tsan_release(void* addr);

// The filter's own functions, whose frames a stack walk passes over.
#define FILTER __attribute__((section("velmora_tsan_filter"), noinline))
extern const char __start_velmora_tsan_filter[], __stop_velmora_tsan_filter[];

// The libraries whose own threads run none of our code but by calling it.
static const char* const kUnwatched[] = {
    "libjavascriptcoregtk-4.1.so",  // the web engine's threads (WTF::Thread)
    "libgio-2.0.so",                // GIO's D-Bus, resolver and task threads
    "libpangoft2-1.0.so",           // pango's fontconfig threads
    "swrast_dri.so",                // Mesa's drawing threads
};

// Frames that only pass a request for a thread on.
static const char* const kStarters[] = {"libtsan.so", "libc.so", "libglib-2.0.so"};
// Frames that only pass a request for a pool's job on (GIO makes a GTask's).
static const char* const kJobPassers[] = {"libtsan.so", "libc.so", "libglib-2.0.so", "libgobject-2.0.so",
                                          "libgio-2.0.so"};

static int StartsWithOneOf(const char* s, const char* const* list, size_t n) {
  for (size_t i = 0; i < n; i++)
    if (!strncmp(s, list[i], strlen(list[i]))) return 1;
  return 0;
}

// Of the stack below caller (a return address in the frame that called the
// filter), the file name of the first frame that is neither the filter's
// nor in one of the passing libraries; NULL when there is none, "" when it
// has no file.
static const char* FirstFrameBeyond(void* caller, const char* const* passers, size_t n) {
  void* pcs[64];
  const int count = backtrace(pcs, 64);
  int i = 0;
  while (i < count && pcs[i] != caller) i++;
  for (; i < count; i++) {
    const char* pc = pcs[i];
    if (pc >= __start_velmora_tsan_filter && pc < __stop_velmora_tsan_filter) continue;
    Dl_info info;
    if (!dladdr(pcs[i], &info) || !info.dli_fname) return "";
    const char* slash = strrchr(info.dli_fname, '/');
    const char* name = slash ? slash + 1 : info.dli_fname;
    if (!StartsWithOneOf(name, passers, n)) return name;
  }
  return NULL;
}

#define COUNT(list) (sizeof list / sizeof *list)

// Whether the thread asked for from caller is one of those libraries' own.
static int LibrarysOwnThread(void* caller) {
  const char* name = FirstFrameBeyond(caller, kStarters, COUNT(kStarters));
  return name && StartsWithOneOf(name, kUnwatched, COUNT(kUnwatched));
}

// Whether the job asked for from caller is our code's: asked for by a frame
// past GLib and GIO that is not one of those libraries'.
static int OurJob(void* caller) {
  const char* name = FirstFrameBeyond(caller, kJobPassers, COUNT(kJobPassers));
  return name && !StartsWithOneOf(name, kUnwatched, COUNT(kUnwatched));
}

// What the thread runs now. t_library: the library's work, not recorded
// but in a function of ours; t_depth counts the functions the build
// compiled that it has entered since, t_oursFrom the depth of the outermost
// of ours it runs (0: none).
static __thread int t_library;
static __thread unsigned t_depth, t_oursFrom;

static int Ignoring(void) { return t_library && !t_oursFrom; }

struct Work {
  int library;
  unsigned depth, oursFrom;
};

// Starts work of the library's or of ours on this thread; Resume with what
// it returns takes up what ran before.
static struct Work Begin(int library) {
  const struct Work before = {t_library, t_depth, t_oursFrom};
  const int was = Ignoring();
  t_library = library;
  t_depth = 0;
  t_oursFrom = 0;
  if (was && !library) __tsan_ignore_thread_end();
  if (!was && library) __tsan_ignore_thread_begin();
  return before;
}

static void Resume(struct Work before) {
  const int was = Ignoring();
  t_library = before.library;
  t_depth = before.depth;
  t_oursFrom = before.oursFrom;
  const int now = Ignoring();
  if (was && !now) __tsan_ignore_thread_end();
  if (!was && now) __tsan_ignore_thread_begin();
}

// GLib's own, which may have come with a library opened later, outside the
// program's scope.
static void* ResolveGLib(void** slot, const char* name) {
  void* f = __atomic_load_n(slot, __ATOMIC_ACQUIRE);
  if (f) return f;
  void* glib = dlopen("libglib-2.0.so.0", RTLD_LAZY | RTLD_NOLOAD);
  f = glib ? dlsym(glib, name) : NULL;
  if (!f) abort();
  __atomic_store_n(slot, f, __ATOMIC_RELEASE);
  return f;
}

typedef void (*EntryFn)(void*);
typedef void (*ExitFn)(void);

static void* Resolve(void** slot, const char* name) {
  void* f = __atomic_load_n(slot, __ATOMIC_ACQUIRE);
  if (f) return f;
  f = dlsym(RTLD_NEXT, name);
  if (!f) abort();
  __atomic_store_n(slot, f, __ATOMIC_RELEASE);
  return f;
}

// Every function the build compiles calls these at its entry and exit. (With
// clang the sanitizer's runtime is linked into the program and defines them
// there: functions of ours on a library's thread are then recorded only as
// jobs of ours.)
#if !defined(__clang__)
// Functions of the standard library the build compiled from its templates
// (std::string's copies): the libraries call them too, on their own data.
static int StandardLibrarys(const char* name) {
  static const char* const kStd[] = {"_ZNSt", "_ZNKSt", "_ZSt", "_ZN9__gnu_cxx", "_ZNK9__gnu_cxx"};
  return name && StartsWithOneOf(name, kStd, COUNT(kStd));
}

// Whether the function that holds pc is ours; remembered per thread.
static int OursAt(void* pc) {
  enum { kSlots = 64 };
  static __thread struct {
    void* pc;
    int ours;
  } seen[kSlots];
  const size_t slot = ((uintptr_t)pc >> 4) % kSlots;
  if (seen[slot].pc == pc) return seen[slot].ours;
  Dl_info info;
  const int ours = !(dladdr(pc, &info) && StandardLibrarys(info.dli_sname));
  seen[slot].pc = pc;
  seen[slot].ours = ours;
  return ours;
}

FILTER void __tsan_func_entry(void* pc) {
  static void* next;
  if (__builtin_expect(t_library, 0)) {
    ++t_depth;
    if (!t_oursFrom && OursAt(__builtin_return_address(0))) {
      t_oursFrom = t_depth;
      __tsan_ignore_thread_end();
    }
  }
  ((EntryFn)Resolve(&next, "__tsan_func_entry"))(pc);
}

FILTER void __tsan_func_exit(void) {
  static void* next;
  ((ExitFn)Resolve(&next, "__tsan_func_exit"))();
  if (__builtin_expect(t_library, 0) && t_depth) {
    if (t_oursFrom == t_depth) {
      t_oursFrom = 0;
      __tsan_ignore_thread_begin();
    }
    --t_depth;
  }
}
#endif

// A thread's end, after its routine and the destructors of its
// thread-locals (the libraries' teardown of their own state), in the last
// round but one of those: ThreadSanitizer takes the thread down in the last
// and asks that no ignoring is left by then. The library's work ends there
// (and the context its frees were recorded in, below), and the thread's end
// is told for the C library's freeing of thread-local blocks (below).
static pthread_key_t g_endKey;
static pthread_once_t g_endKeyOnce = PTHREAD_ONCE_INIT;

static void EndFreeing(void);
static void EndThreadLocals(void);

static void EndThread(void* value) {
  const unsigned long round = (unsigned long)value;
  if (round + 1 < PTHREAD_DESTRUCTOR_ITERATIONS && !pthread_setspecific(g_endKey, (void*)(round + 1))) return;
  const struct Work none = {0, 0, 0};
  Resume(none);
  EndFreeing();
  EndThreadLocals();
}

static void MakeEndKey(void) {
  if (pthread_key_create(&g_endKey, EndThread)) abort();
}

// For a thread that may do the library's work without having been started
// for it (a pool's thread running a job of the library's).
static void WatchEnd(void) {
  pthread_once(&g_endKeyOnce, MakeEndKey);
  if (!pthread_getspecific(g_endKey) && pthread_setspecific(g_endKey, (void*)1UL)) abort();
}

struct Start {
  void* (*routine)(void*);
  void* arg;
  int library;  // one of those libraries' own threads
};

FILTER static void* StartThread(void* p) {
  struct Start s = *(struct Start*)p;
  free(p);
  if (s.library) Begin(1);
  if (pthread_setspecific(g_endKey, (void*)1UL)) abort();
  return s.routine(s.arg);
}

typedef int (*CreateFn)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

// Called in place of ThreadSanitizer's own (the program's definition comes
// first for every library), which it then calls.
FILTER int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*routine)(void*), void* arg) {
  static void* next;
  const CreateFn create = (CreateFn)Resolve(&next, "pthread_create");
  pthread_once(&g_endKeyOnce, MakeEndKey);
  struct Start* s = malloc(sizeof *s);
  if (!s) return create(thread, attr, routine, arg);
  s->routine = routine;
  s->arg = arg;
  s->library = LibrarysOwnThread(__builtin_return_address(0));
  const int rc = create(thread, attr, StartThread, s);
  if (rc) free(s);
  return rc;
}

// Frees. What a library's own work frees is not recorded with the rest of
// that work, so memory of ours it freed (our buffer, let go of by a GLib
// destroy notify on GIO's D-Bus thread) was not known as freed, and our use
// of it afterwards was not reported. Such a free is recorded in a context
// of its own on the thread, a fiber of the sanitizer's, that comes after
// everything done in the process so far (as a finalizer does): it reports
// no race with the library's hand-offs the sanitizer cannot see, marks the
// memory freed for every use that comes after, and orders nothing the
// thread does afterwards. Signals wait while the thread is in that context
// (one that came then would be left to it).
void __interceptor_free(void* p);
void* __tsan_get_current_fiber(void);
void* __tsan_create_fiber(unsigned flags);
void __tsan_destroy_fiber(void* fiber);
void __tsan_switch_to_fiber(void* fiber, unsigned flags);
void __tsan_set_fiber_name(void* fiber, const char* name);
void __tsan_java_finalize(void);  // a finalizer's start: after everything before it
enum { kNoSync = 1 };             // __tsan_switch_to_fiber_no_sync

static __thread void* t_freer;

// The sanitizer's own entry and exit of a frame, past this file's.
#if !defined(__clang__)
static void EnterFrame(void* pc) {
  static void* next;
  ((EntryFn)Resolve(&next, "__tsan_func_entry"))(pc);
}

static void LeaveFrame(void) {
  static void* next;
  ((ExitFn)Resolve(&next, "__tsan_func_exit"))();
}
#else
void __tsan_func_entry(void* pc);
void __tsan_func_exit(void);
static void EnterFrame(void* pc) { __tsan_func_entry(pc); }
static void LeaveFrame(void) { __tsan_func_exit(); }
#endif

FILTER static void FreeAfterEverything(void* p, void* caller) {
  sigset_t all, before;
  sigfillset(&all);
  syscall(SYS_rt_sigprocmask, SIG_SETMASK, &all, &before, _NSIG / 8);
  if (!t_freer) {
    t_freer = __tsan_create_fiber(0);
    __tsan_set_fiber_name(t_freer, "a library's free");
    WatchEnd();
  }
  void* const self = __tsan_get_current_fiber();
  __tsan_switch_to_fiber(t_freer, kNoSync);
  __tsan_java_finalize();
  EnterFrame(caller);
  __interceptor_free(p);
  LeaveFrame();
  __tsan_switch_to_fiber(self, kNoSync);
  syscall(SYS_rt_sigprocmask, SIG_SETMASK, &before, NULL, _NSIG / 8);
}

static void EndFreeing(void) {
  if (!t_freer) return;
  __tsan_destroy_fiber(t_freer);
  t_freer = NULL;
}

// Called in place of ThreadSanitizer's own, for the libraries' frees and
// the program's (weak: a program with an allocator of its own keeps its
// own free).
FILTER __attribute__((weak)) void free(void* p) {
  if (__builtin_expect(p && Ignoring(), 0))
    FreeAfterEverything(p, __builtin_return_address(0));
  else
    __interceptor_free(p);
}

// GLib's thread pools. Each job pushed is noted with whose it is, and each
// pool's function runs through RunJob, which takes the note and runs the
// job as the library's work or as ours. The notes: a table under a lock of
// its own made of atomics, which the sanitizer does not see (it would order
// every pool's jobs after one another).
enum { kJobs = 4096 };
static struct {
  void* data;
  int ours;  // 1 ours, 0 the library's, -1 a free entry
} g_jobs[kJobs];
static int g_jobsInit, g_jobsLock;

static void LockJobs(void) {
  while (__atomic_exchange_n(&g_jobsLock, 1, __ATOMIC_ACQUIRE)) sched_yield();
  if (!g_jobsInit) {
    for (int i = 0; i < kJobs; i++) g_jobs[i].ours = -1;
    g_jobsInit = 1;
  }
}

static void UnlockJobs(void) { __atomic_store_n(&g_jobsLock, 0, __ATOMIC_RELEASE); }

static void NoteJob(void* data, int ours) {
  LockJobs();
  for (int i = 0; i < kJobs; i++)
    if (g_jobs[i].ours < 0) {
      g_jobs[i].data = data;
      g_jobs[i].ours = ours;
      break;
    }
  UnlockJobs();
}

// 1 ours, 0 the library's, -1 not noted (a table full, or a job pushed
// inside GLib): run as the thread's work was.
static int TakeJob(void* data) {
  int ours = -1;
  LockJobs();
  for (int i = 0; i < kJobs; i++)
    if (g_jobs[i].ours >= 0 && g_jobs[i].data == data) {
      ours = g_jobs[i].ours;
      g_jobs[i].ours = -1;
      break;
    }
  UnlockJobs();
  return ours;
}

// The job of ours this thread runs (its data), for its callback.
static __thread void* t_ourJob;

typedef void (*PoolFn)(void* data, void* user);
typedef int (*GSourceFn)(void* data);
typedef void (*NotifyFn)(void* data);

struct Pool {
  PoolFn func;
  void* user;
};

FILTER static void RunJob(void* data, void* p) {
  const struct Pool* pool = p;
  const int ours = TakeJob(data);
  if (ours < 0) {
    pool->func(data, pool->user);
    return;
  }
  if (ours) __tsan_acquire(data);
  void* const outer = t_ourJob;
  t_ourJob = ours ? data : NULL;
  const struct Work before = Begin(!ours);
  pool->func(data, pool->user);
  Resume(before);
  t_ourJob = outer;
}

static struct Pool* PoolOf(PoolFn func, void* user) {
  struct Pool* pool = malloc(sizeof *pool);
  if (!pool) abort();
  pool->func = func;
  pool->user = user;
  return pool;
}

typedef void* (*NewPoolFn)(PoolFn, void*, int, int, void**);
typedef void* (*NewPoolFullFn)(PoolFn, void*, NotifyFn, int, int, void**);
typedef int (*PushFn)(void*, void*, void**);

FILTER void* g_thread_pool_new(PoolFn func, void* user, int max_threads, int exclusive, void** error) {
  static void* next;
  return ((NewPoolFn)ResolveGLib(&next, "g_thread_pool_new"))(RunJob, PoolOf(func, user), max_threads, exclusive,
                                                              error);
}

FILTER void* g_thread_pool_new_full(PoolFn func, void* user, NotifyFn free_item, int max_threads, int exclusive,
                                    void** error) {
  static void* next;
  return ((NewPoolFullFn)ResolveGLib(&next, "g_thread_pool_new_full"))(RunJob, PoolOf(func, user), free_item,
                                                                       max_threads, exclusive, error);
}

FILTER int g_thread_pool_push(void* pool, void* data, void** error) {
  static void* next;
  const int ours = OurJob(__builtin_return_address(0));
  if (ours) __tsan_release(data);
  NoteJob(data, ours);
  const int pushed = ((PushFn)ResolveGLib(&next, "g_thread_pool_push"))(pool, data, error);
  if (!pushed) TakeJob(data);
  return pushed;
}

// The callback GLib's main loop runs when a job of ours is done (a GTask
// completes so): it comes after what the job did.
struct Done {
  GSourceFn func;
  void* data;
  NotifyFn notify;
};

FILTER static int RunDone(void* p) {
  const struct Done* done = p;
  __tsan_acquire(done->data);
  return done->func(done->data);
}

static void FreeDone(void* p) {
  struct Done* done = p;
  if (done->notify) done->notify(done->data);
  free(done);
}

typedef void (*SetCallbackFn)(void*, GSourceFn, void*, NotifyFn);

FILTER void g_source_set_callback(void* source, GSourceFn func, void* data, NotifyFn notify) {
  static void* next;
  const SetCallbackFn set = (SetCallbackFn)ResolveGLib(&next, "g_source_set_callback");
  struct Done* done = func && data && data == t_ourJob ? malloc(sizeof *done) : NULL;
  if (!done) {
    set(source, func, data, notify);
    return;
  }
  __tsan_release(data);
  done->func = func;
  done->data = data;
  done->notify = notify;
  set(source, RunDone, done, FreeDone);
}

// libpulse (SDL's sound through a PulseAudio or PipeWire server) keeps the
// blocks it is done with (packets, memory block heads, list entries) in
// free lists of its own, made of atomics the sanitizer does not see, and
// takes them out again on another thread: the block's next use then seemed
// to race with its last one. Ordering the putting back before the taking
// out ordered all the first thread had done before the second's next work,
// and hid races of ours between the two. So a block of malloc's is refused
// as a full list refuses it: libpulse frees it, and allocates the next one
// it needs, and the sanitizer follows the memory through malloc, which
// orders nothing between the threads. The slots of libpulse's memory pools
// (not malloc's) pass as they are.
typedef int (*FlistPushFn)(void*, void*);
size_t __sanitizer_get_allocated_size(const volatile void* p);

// The list's own function: the one the library that called it sees when
// the program's (this) is passed over; it was loaded by dlopen, outside the
// program's scope.
static void* ResolvePulse(void** slot, const char* name, void* caller) {
  void* f = __atomic_load_n(slot, __ATOMIC_ACQUIRE);
  if (f) return f;
  Dl_info info;
  void* lib = dladdr(caller, &info) && info.dli_fname ? dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD) : NULL;
  f = lib ? dlsym(lib, name) : NULL;
  if (!f) abort();
  __atomic_store_n(slot, f, __ATOMIC_RELEASE);
  return f;
}

FILTER int pa_flist_push(void* list, void* block) {
  static void* next;
  const FlistPushFn push = (FlistPushFn)ResolvePulse(&next, "pa_flist_push", __builtin_return_address(0));
  if (block && __sanitizer_get_allocated_size(block)) return -1;
  return push(list, block);
}

// The C library frees a thread's blocks of thread-local variables of the
// libraries opened with dlopen after the thread ended, on whichever thread
// then finds too many stacks of ended threads kept: a hand-off under the C
// library's lock, which the sanitizer cannot see, so that freeing seems to
// race with the ended thread's use. A detached thread does that freeing as
// it ends, when the sanitizer has already taken it down: so at its end
// above, such a thread is ordered after every thread that ended before it
// (nothing of ours runs on it after that), and its freeing of their blocks
// comes after their own use of them, not after a use by a thread still
// running. A report of that freeing against a thread that has ended is
// dropped (one that ended in between); against a thread still running, or
// a use of such a block after it was freed, is reported.
static char g_threadsEnded;  // where every thread's end is told

static void EndThreadLocals(void) {
  __tsan_release(&g_threadsEnded);
  pthread_attr_t attr;
  int state = PTHREAD_CREATE_JOINABLE;
  if (!pthread_getattr_np(pthread_self(), &attr)) {
    pthread_attr_getdetachstate(&attr, &state);
    pthread_attr_destroy(&attr);
  }
  if (state == PTHREAD_CREATE_DETACHED) __tsan_acquire(&g_threadsEnded);
}

typedef unsigned long uptr;
int __tsan_get_report_data(void* report, const char** description, int* count, int* stack_count, int* mop_count,
                           int* loc_count, int* mutex_count, int* thread_count, int* unique_tid_count,
                           void** sleep_trace, uptr trace_size);
int __tsan_get_report_mop(void* report, uptr idx, int* tid, void** addr, int* size, int* write, int* atomic,
                          void** trace, uptr trace_size);

static const char* g_deallocateTls;
static size_t g_deallocateTlsSize;

__attribute__((constructor)) static void FindDeallocateTls(void) {
  void* f = dlsym(RTLD_DEFAULT, "_dl_deallocate_tls");
  Dl_info info;
  const ElfW(Sym)* sym = NULL;
  if (f && dladdr1(f, &info, (void**)&sym, RTLD_DL_SYMENT) && sym) {
    g_deallocateTls = f;
    g_deallocateTlsSize = sym->st_size;
  }
}

int __tsan_get_report_thread(void* report, uptr idx, int* tid, uptr* os_id, int* running, const char** name,
                             int* parent_tid, void** trace, uptr trace_size);

// Whether report is of that freeing (the access it reports now) against a
// use by a thread that has ended.
static int LoadersOwnFree(void* report) {
  const char* description = NULL;
  int count, stacks, mops = 0, locs, mutexes, threads = 0, tids, tid, other, size, write, atomic;
  void *sleep, *addr, *trace[8] = {0};
  if (!g_deallocateTls ||
      !__tsan_get_report_data(report, &description, &count, &stacks, &mops, &locs, &mutexes, &threads, &tids, &sleep,
                              1) ||
      !description || strcmp(description, "data-race") || mops < 2 ||
      !__tsan_get_report_mop(report, 0, &tid, &addr, &size, &write, &atomic, trace, 8) ||
      !__tsan_get_report_mop(report, 1, &other, &addr, &size, &write, &atomic, &sleep, 1))
    return 0;
  int freed = 0;
  for (int i = 0; i < 8; i++)
    if ((const char*)trace[i] >= g_deallocateTls && (const char*)trace[i] < g_deallocateTls + g_deallocateTlsSize)
      freed = 1;
  for (int i = 0; freed && i < threads; i++) {
    int id, running, parent;
    uptr os;
    const char* name;
    if (__tsan_get_report_thread(report, i, &id, &os, &running, &name, &parent, &sleep, 1) && id == other)
      return !running;
  }
  return 0;
}

// The loader, as a dlclose unloads a library, frees what it made of it
// (its record, names, lists of where names are looked up) under a lock of
// its own. A thread that made such a record by opening a library past the
// sanitizer's dlopen (the C library opens its own modules so, for whichever
// thread asks first) then seems to race with that free. That report alone
// is dropped: a free the loader itself makes while this thread is in
// dlclose, of memory only written before it (the loader's own making of
// it). A read of ours racing with such a free (of a library's name dladdr
// gave) is reported.
static __thread int t_closing;

typedef int (*CloseFn)(void*);

FILTER int dlclose(void* handle) {
  static void* next;
  const CloseFn close = (CloseFn)Resolve(&next, "dlclose");
  t_closing++;
  const int rc = close(handle);
  t_closing--;
  return rc;
}

static int LoadersFreeOnClose(void* report) {
  const char* description = NULL;
  int count, stacks, mops = 0, locs, mutexes, threads, tids, tid, size, write, atomic;
  void *sleep, *addr, *trace[2] = {0};
  if (!t_closing ||
      !__tsan_get_report_data(report, &description, &count, &stacks, &mops, &locs, &mutexes, &threads, &tids, &sleep,
                              1) ||
      !description || strcmp(description, "data-race") || mops != 2 ||
      !__tsan_get_report_mop(report, 1, &tid, &addr, &size, &write, &atomic, trace, 2) || !write || atomic ||
      !__tsan_get_report_mop(report, 0, &tid, &addr, &size, &write, &atomic, trace, 2) || !trace[0] || !trace[1])
    return 0;
  // The free's own frame, then the loader's that called it.
  Dl_info freed, caller;
  return dladdr(trace[0], &freed) && freed.dli_sname &&
         (!strcmp(freed.dli_sname, "free") || !strcmp(freed.dli_sname, "__interceptor_free")) &&
         dladdr(trace[1], &caller) && getauxval(AT_BASE) && caller.dli_fbase == (void*)getauxval(AT_BASE);
}

// ThreadSanitizer asks this of every report it would print.
_Bool OnReport(void* report, _Bool suppressed) __asm__("_ZN6__tsan8OnReportEPKNS_10ReportDescEb");
_Bool OnReport(void* report, _Bool suppressed) {
  return suppressed || LoadersOwnFree(report) || LoadersFreeOnClose(report);
}

// Descriptors. ThreadSanitizer records the making of a descriptor as a
// write to it, in work it does not record otherwise too, and a use or close
// of it as a read or write: a descriptor a library's thread opens or receives (the web
// engine's message thread takes the shared memory of each message so, its
// work queues open its files) and hands to the engine thread would seem to
// race with it. In the library's work the calls that make descriptors go to
// the C library itself, past ThreadSanitizer; elsewhere to ThreadSanitizer's.
static void* Next(void** slot, int ignoring, const char* name) {
  void* f = __atomic_load_n(slot, __ATOMIC_ACQUIRE);
  if (f) return f;
  if (ignoring) {
    void* libc = dlopen("libc.so.6", RTLD_LAZY | RTLD_NOLOAD);
    f = libc ? dlsym(libc, name) : NULL;
  } else {
    f = dlsym(RTLD_NEXT, name);
  }
  if (!f) abort();
  __atomic_store_n(slot, f, __ATOMIC_RELEASE);
  return f;
}

// Which of a call's two targets this thread takes.
#define TARGET(name)                \
  static void* next_[2];            \
  const int ignoring_ = Ignoring(); \
  void* const target_ = Next(&next_[ignoring_], ignoring_, #name)

#define PASS_ON(ret, name, params, args) \
  ret name params {                      \
    TARGET(name);                        \
    return ((ret(*) params)target_)args; \
  }

PASS_ON(int, creat, (const char* path, mode_t mode), (path, mode))
PASS_ON(int, creat64, (const char* path, mode_t mode), (path, mode))
PASS_ON(FILE*, fopen, (const char* path, const char* mode), (path, mode))
PASS_ON(FILE*, fopen64, (const char* path, const char* mode), (path, mode))
PASS_ON(FILE*, fdopen, (int fd, const char* mode), (fd, mode))
PASS_ON(int, dup, (int fd), (fd))
PASS_ON(int, dup2, (int fd, int to), (fd, to))
PASS_ON(int, dup3, (int fd, int to, int flags), (fd, to, flags))
PASS_ON(int, pipe, (int fds[2]), (fds))
PASS_ON(int, pipe2, (int fds[2], int flags), (fds, flags))
PASS_ON(int, eventfd, (unsigned int value, int flags), (value, flags))
PASS_ON(int, signalfd, (int fd, const sigset_t* mask, int flags), (fd, mask, flags))
PASS_ON(int, inotify_init, (void), ())
PASS_ON(int, inotify_init1, (int flags), (flags))
PASS_ON(int, epoll_create, (int size), (size))
PASS_ON(int, epoll_create1, (int flags), (flags))
PASS_ON(int, socket, (int domain, int type, int protocol), (domain, type, protocol))
PASS_ON(int, socketpair, (int domain, int type, int protocol, int fds[2]), (domain, type, protocol, fds))
PASS_ON(int, connect, (int fd, const struct sockaddr* addr, socklen_t len), (fd, addr, len))
PASS_ON(int, accept, (int fd, struct sockaddr* addr, socklen_t* len), (fd, addr, len))
PASS_ON(int, accept4, (int fd, struct sockaddr* addr, socklen_t* len, int flags), (fd, addr, len, flags))
PASS_ON(ssize_t, recvmsg, (int fd, struct msghdr* msg, int flags), (fd, msg, flags))

// The calls whose mode comes after their flags, when they create a file.
static mode_t ModeOf(int flags, va_list ap) {
  return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? (mode_t)va_arg(ap, int) : 0;
}

int open(const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  const mode_t mode = ModeOf(flags, ap);
  va_end(ap);
  TARGET(open);
  return ((int (*)(const char*, int, ...))target_)(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  const mode_t mode = ModeOf(flags, ap);
  va_end(ap);
  TARGET(open64);
  return ((int (*)(const char*, int, ...))target_)(path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  const mode_t mode = ModeOf(flags, ap);
  va_end(ap);
  TARGET(openat);
  return ((int (*)(int, const char*, int, ...))target_)(dir, path, flags, mode);
}

int openat64(int dir, const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  const mode_t mode = ModeOf(flags, ap);
  va_end(ap);
  TARGET(openat64);
  return ((int (*)(int, const char*, int, ...))target_)(dir, path, flags, mode);
}

// Linked into every program of a ThreadSanitizer build (CMakeLists.txt):
// the threads some system libraries start for themselves are not watched.
//
// The web engine's work queues and message threads, GIO's worker and task
// threads, pango's font threads and Mesa's drawing threads run none of our
// code (none of ours is a GIO task or runs on a D-Bus connection's thread:
// code of ours that did would need its thread watched). They hand their work to
// the threads that asked for it through locks and atomics compiled into
// those libraries, which ThreadSanitizer cannot see, so each hand-off looks
// like a race; and the frames of those reports carry no names a suppression
// could match, only the library's, GLib's included, which our code calls on
// its own memory too (tests/tsan.supp). What such a thread does is not
// recorded from its first instruction (its locks still are, and the
// descriptors it makes are kept from the sanitizer: see below), so a race
// needs two threads that run code of ours, or that our code started.
// A thread is a library's when the first frame that asked for it, past the
// C library's and GLib's thread starters, is in one of the libraries below;
// a thread our code starts, directly or through GLib, is watched as ever.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <execinfo.h>
#include <limits.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

void __tsan_ignore_thread_begin(void);
void __tsan_ignore_thread_end(void);

// The libraries whose own threads run none of our code.
static const char* const kUnwatched[] = {
    "libjavascriptcoregtk-4.1.so",  // the web engine's threads (WTF::Thread)
    "libgio-2.0.so",                // GIO's D-Bus, resolver and task threads
    "libpangoft2-1.0.so",           // pango's fontconfig threads
    "swrast_dri.so",                // Mesa's drawing threads
};

// Frames that only pass a request for a thread on.
static const char* const kStarters[] = {"libtsan.so", "libc.so", "libglib-2.0.so"};

static int StartsWithOneOf(const char* s, const char* const* list, size_t n) {
  for (size_t i = 0; i < n; i++)
    if (!strncmp(s, list[i], strlen(list[i]))) return 1;
  return 0;
}

// Whether the thread asked for from caller (the return address of our
// pthread_create) is one of those libraries' own.
static int LibrarysOwn(void* caller) {
  void* pcs[64];
  const int n = backtrace(pcs, 64);
  int i = 0;
  while (i < n && pcs[i] != caller) i++;
  for (; i < n; i++) {
    Dl_info info;
    if (!dladdr(pcs[i], &info) || !info.dli_fname) return 0;
    const char* slash = strrchr(info.dli_fname, '/');
    const char* name = slash ? slash + 1 : info.dli_fname;
    if (StartsWithOneOf(name, kStarters, sizeof kStarters / sizeof *kStarters)) continue;
    return StartsWithOneOf(name, kUnwatched, sizeof kUnwatched / sizeof *kUnwatched);
  }
  return 0;
}

struct Start {
  void* (*routine)(void*);
  void* arg;
};

// Ends the ignoring at the thread's end, after its routine and the
// destructors of its thread-locals (the libraries' teardown of their own
// state), in the last round but one of those: ThreadSanitizer takes the
// thread down in the last and asks that no ignoring is left by then.
static pthread_key_t g_endKey;
static pthread_once_t g_endKeyOnce = PTHREAD_ONCE_INIT;

static void EndIgnoring(void* value) {
  const unsigned long round = (unsigned long)value;
  if (round + 1 < PTHREAD_DESTRUCTOR_ITERATIONS && !pthread_setspecific(g_endKey, (void*)(round + 1))) return;
  __tsan_ignore_thread_end();
}

static void MakeEndKey(void) {
  if (pthread_key_create(&g_endKey, EndIgnoring)) abort();
}

// Set on the threads left unwatched.
static __thread int t_unwatched;

static void* Unwatched(void* p) {
  struct Start s = *(struct Start*)p;
  free(p);
  t_unwatched = 1;
  __tsan_ignore_thread_begin();
  if (pthread_setspecific(g_endKey, (void*)1UL)) abort();
  return s.routine(s.arg);
}

typedef int (*CreateFn)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

// Called in place of ThreadSanitizer's own (the program's definition comes
// first for every library), which it then calls.
int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*routine)(void*), void* arg) {
  static CreateFn next;
  CreateFn create = __atomic_load_n(&next, __ATOMIC_ACQUIRE);
  if (!create) {
    create = (CreateFn)dlsym(RTLD_NEXT, "pthread_create");
    __atomic_store_n(&next, create, __ATOMIC_RELEASE);
  }
  if (!LibrarysOwn(__builtin_return_address(0))) return create(thread, attr, routine, arg);
  pthread_once(&g_endKeyOnce, MakeEndKey);
  struct Start* s = malloc(sizeof *s);
  if (!s) return create(thread, attr, routine, arg);
  s->routine = routine;
  s->arg = arg;
  const int rc = create(thread, attr, Unwatched, s);
  if (rc) free(s);
  return rc;
}

// Descriptors. ThreadSanitizer records the making of a descriptor as a
// write to it, on an unwatched thread too, and a use or close of it as a
// read or write: a descriptor a library's thread opens or receives (the web
// engine's message thread takes the shared memory of each message so, its
// work queues open its files) and hands to the engine thread would seem to
// race with it. On those threads the calls that make descriptors go to the
// C library itself, past ThreadSanitizer; elsewhere to ThreadSanitizer's.
static void* Next(void** slot, const char* name) {
  void* f = __atomic_load_n(slot, __ATOMIC_ACQUIRE);
  if (f) return f;
  if (t_unwatched) {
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
#define TARGET(name)     \
  static void* next_[2]; \
  void* const target_ = Next(&next_[t_unwatched], #name)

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

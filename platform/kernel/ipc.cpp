// Objects shared with other processes: process handles (CreateProcess,
// GetExitCodeProcess, TerminateProcess), page-file mappings (Create/
// OpenFileMapping, Map/UnmapViewOfFile) and named mutexes seen by the
// user's other processes.
//
// A process handle is a waitable object over a pidfd: a watcher thread
// polls it, and when the child ends takes its status (leaving it a zombie),
// then, under the kernel lock, signals the handle and reaps it. So while the
// handle is unsignalled the child's id and group id are still its own, and
// TerminateProcess cannot reach a stranger that got the id again. The child
// leads its own process group, so termination reaches its children too.
//
// A named mapping is a file in the user's owner-only runtime folder
// (peruser.cpp), held with a shared lock by every process that has it open;
// the last one to close it removes it. A named mutex is a robust,
// process-shared, recursive pthread mutex in such a file: a holder that
// dies leaves it abandoned (WAIT_ABANDONED for the next owner).
// Not here: handle inheritance beyond the three std handles.

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "velsanitize.h"
#if defined(VELMORA_TSAN)
#include <sanitizer/tsan_interface.h>
#endif

#include "kernel_internal.h"
#include "platform_internal.h"
#include "processthreadsapi.h"

extern char** environ;

namespace velmora::kernel {
namespace {

// ---- processes ------------------------------------------------------------

#ifndef P_PIDFD
#define P_PIDFD 3
#endif

struct ProcessObj : Waitable {
  ProcessObj() : Waitable(Kind::Process) {}
  ~ProcessObj() override {
    if (pidfd >= 0) close(pidfd);
  }
  bool Ready(DWORD) const override { return done || (foreign && Gone()); }
  // A process not started here (OpenProcess) ended when its id is gone.
  bool Gone() const { return kill(pid, 0) != 0 && errno == ESRCH; }
  bool foreign = false;
  pid_t pid = 0;
  int pidfd = -1;
  bool done = false;
  bool terminated = false;
  DWORD exitCode = STILL_ACTIVE;
  DWORD terminateCode = 0;
};

// Windows rules of CommandLineToArgv: blanks separate words outside quotes;
// 2n backslashes before a quote give n and the quote toggles quoting, 2n+1
// give n and a literal quote; other backslashes are literal; "" inside
// quotes is a literal quote. The first word takes quotes only.
std::vector<std::string> SplitCommandLine(const char* line) {
  std::vector<std::string> out;
  const char* p = line;
  while (*p == ' ' || *p == '\t') ++p;
  if (!*p) return out;
  std::string first;
  if (*p == '"') {
    ++p;
    while (*p && *p != '"') first += *p++;
    if (*p == '"') ++p;
  } else {
    while (*p && *p != ' ' && *p != '\t') first += *p++;
  }
  out.push_back(first);
  for (;;) {
    while (*p == ' ' || *p == '\t') ++p;
    if (!*p) break;
    std::string word;
    bool quoted = false;
    while (*p && (quoted || (*p != ' ' && *p != '\t'))) {
      if (*p == '\\') {
        size_t n = 0;
        while (*p == '\\') ++n, ++p;
        if (*p == '"') {
          word.append(n / 2, '\\');
          if (n % 2) {
            word += '"';
            ++p;
          }
        } else {
          word.append(n, '\\');
        }
      } else if (*p == '"') {
        if (quoted && p[1] == '"') {
          word += '"';
          p += 2;
        } else {
          quoted = !quoted;
          ++p;
        }
      } else {
        word += *p++;
      }
    }
    out.push_back(word);
  }
  return out;
}

// ---- mappings -------------------------------------------------------------

struct MappingObj : Object {
  MappingObj() : Object(Kind::Mapping) {}
  ~MappingObj() override {
    if (path.empty()) {
      if (fd >= 0) close(fd);
    } else {
      ReleaseSharedName(path, fd);
    }
  }
  int fd = -1;
  std::string path;  // "" for an unnamed mapping
  size_t size = 0;
};

// Never destroyed: views may be unmapped by other objects' destructors at exit.
std::mutex& ViewLock() {
  static auto* m = new std::mutex;
  return *m;
}
std::map<const void*, size_t>& Views() {
  static auto* v = new std::map<const void*, size_t>;
  return *v;
}

HANDLE AddMapping(const char* name, std::shared_ptr<MappingObj> m, bool existed) {
  HANDLE h = CreateNamed(name, m);
  if (h && existed) SetLastError(ERROR_ALREADY_EXISTS);
  return h;
}

// ---- shared mutexes -------------------------------------------------------

constexpr uint32_t kMutexReady = 0x584D5456;  // "VTMX"
struct SharedMutexBlock {
  std::atomic<uint32_t> ready;
  pthread_mutex_t mutex;
};

// What a wait and a release use: the mapped block and this process's
// holder. It outlives its object (never freed, the block never unmapped), so
// a thread that found it through its last lookup may use it without holding
// the object (see WaitSharedMutexFast).
struct SharedMutexCore {
  SharedMutexBlock* block = nullptr;
  // The thread of this process that holds the mutex, and how many times: a
  // release by any other thread is refused here rather than handed to
  // pthread_mutex_unlock, which a race detector reports as a fault. Thread
  // ids are this process's own (GetCurrentThreadId, kept per thread):
  // gettid() is a system call on every lock and unlock.
  std::atomic<DWORD> owner{0};
  int depth = 0;  // changed by the owner only
};

// Every core made, so that they stay reachable to the end.
std::mutex g_coresLock;
std::vector<SharedMutexCore*>* g_cores = new std::vector<SharedMutexCore*>;

SharedMutexCore* NewCore() {
  auto* c = new SharedMutexCore;
  std::lock_guard<std::mutex> lk(g_coresLock);
  g_cores->push_back(c);
  return c;
}

struct SharedMutexObj : Object {
  SharedMutexObj() : Object(Kind::SharedMutex), core(NewCore()) {}
  ~SharedMutexObj() override { ReleaseSharedName(path, fd); }
  std::string path;
  int fd = -1;
  SharedMutexCore* core;
};

// After the calling thread took m's mutex (again).
void TookSharedMutex(SharedMutexCore& m, bool abandoned) {
  DWORD me = GetCurrentThreadId();
  if (!abandoned && m.owner.load(std::memory_order_relaxed) == me) {
    ++m.depth;
    return;
  }
  m.depth = 1;
  m.owner.store(me, std::memory_order_relaxed);
}

bool MapMutexBlock(SharedMutexObj& m, bool fresh) {
  if (fresh && (ftruncate(m.fd, 0) != 0 || ftruncate(m.fd, sizeof(SharedMutexBlock)) != 0)) return false;
  struct stat st;
  if (fstat(m.fd, &st) != 0 || size_t(st.st_size) < sizeof(SharedMutexBlock)) return false;
  void* p = mmap(nullptr, sizeof(SharedMutexBlock), PROT_READ | PROT_WRITE, MAP_SHARED, m.fd, 0);
  if (p == MAP_FAILED) return false;
  m.core->block = static_cast<SharedMutexBlock*>(p);
  if (fresh) {
    pthread_mutexattr_t a;
    pthread_mutexattr_init(&a);
    pthread_mutexattr_setpshared(&a, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&a, PTHREAD_MUTEX_ROBUST);
    pthread_mutexattr_settype(&a, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&m.core->block->mutex, &a);
    pthread_mutexattr_destroy(&a);
    m.core->block->ready.store(kMutexReady, std::memory_order_release);
    return true;
  }
  // The creator may still be setting it up.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (m.core->block->ready.load(std::memory_order_acquire) != kMutexReady) {
    if (std::chrono::steady_clock::now() > until) return false;
    sched_yield();
  }
  return true;
}

}  // namespace

HANDLE CreateSharedMutex(const char* name, BOOL initialOwner) {
  std::string path = SharedNamePath("mutex", name);
  if (path.empty()) return nullptr;
  auto m = std::make_shared<SharedMutexObj>();
  HANDLE h = CreateNamed(name, m);
  if (!h) return INVALID_HANDLE_VALUE;  // the name belongs to another kind
  if (GetLastError() == ERROR_ALREADY_EXISTS) return h;  // one object in this process already
  bool elsewhere = false;
  m->path = path;
  m->fd = HoldSharedName(path, &elsewhere);
  if (m->fd < 0 || !MapMutexBlock(*m, !elsewhere)) {
    CloseHandle(h);
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  if (initialOwner && !elsewhere && pthread_mutex_lock(&m->core->block->mutex) == 0) TookSharedMutex(*m->core, false);
  SetLastError(elsewhere ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return h;
}

HANDLE OpenSharedMutex(const char* name) {
  std::string path = SharedNamePath("mutex", name);
  if (path.empty()) return nullptr;
  {
    std::lock_guard<std::mutex> lk(KernelLock());
    auto it = State().names.find(name);
    if (it != State().names.end())
      if (auto old = it->second.lock())
        if (old->kind == Kind::SharedMutex) return nullptr;  // OpenNamed finds it
  }
  int fd = OpenSharedName(path);
  if (fd < 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  auto m = std::make_shared<SharedMutexObj>();
  m->path = path;
  m->fd = fd;
  if (!MapMutexBlock(*m, false)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  return CreateNamed(name, m);
}

namespace {

DWORD WaitCore(SharedMutexCore& m, DWORD ms) {
  int rc;
  if (ms == INFINITE) {
    rc = pthread_mutex_lock(&m.block->mutex);
  } else if (ms == 0) {
    rc = pthread_mutex_trylock(&m.block->mutex);
  } else {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    ts.tv_sec += ms / 1000;
    ts.tv_nsec += long(ms % 1000) * 1000000L;
    if (ts.tv_nsec >= 1000000000L) ts.tv_sec += 1, ts.tv_nsec -= 1000000000L;
    rc = pthread_mutex_timedlock(&m.block->mutex, &ts);
#if defined(VELMORA_TSAN)
    // ThreadSanitizer's wrapper of the timed lock records the lock only when
    // it returns 0; taken from a dead holder it is ours all the same, and the
    // release would be reported as one of a free mutex.
    if (rc == EOWNERDEAD) {
      __tsan_mutex_pre_lock(&m.block->mutex, __tsan_mutex_try_lock);
      __tsan_mutex_post_lock(&m.block->mutex, __tsan_mutex_try_lock, 0);
    }
#endif
  }
  if (rc == 0) {
    TookSharedMutex(m, false);
    return WAIT_OBJECT_0;
  }
  if (rc == EOWNERDEAD) {
    pthread_mutex_consistent(&m.block->mutex);
    TookSharedMutex(m, true);
    return WAIT_ABANDONED_0;
  }
  if (rc == EBUSY || rc == ETIMEDOUT) return WAIT_TIMEOUT;
  SetLastError(ERROR_INVALID_HANDLE);
  return WAIT_FAILED;
}

BOOL ReleaseCore(SharedMutexCore& m) {
  if (m.owner.load(std::memory_order_relaxed) != GetCurrentThreadId()) {
    SetLastError(ERROR_NOT_OWNER);
    return FALSE;
  }
  if (--m.depth == 0) m.owner.store(0, std::memory_order_relaxed);
  if (pthread_mutex_unlock(&m.block->mutex) != 0) {
    SetLastError(ERROR_NOT_OWNER);
    return FALSE;
  }
  return TRUE;
}

// The thread's last shared mutex handle and its core, right while no handle
// has closed since (handle values are never given out twice).
struct FastMutex {
  uintptr_t handle;
  uint64_t closes;
  SharedMutexCore* core;
};
thread_local FastMutex t_fast = {0, 0, nullptr};

SharedMutexCore* FastCore(HANDLE h) {
  const uintptr_t key = reinterpret_cast<uintptr_t>(h);
  if (key == 0 || t_fast.handle != key || t_fast.closes != HandleCloses()) return nullptr;
  return t_fast.core;
}

}  // namespace

void KeepSharedMutex(HANDLE h, uint64_t closes, const std::shared_ptr<Object>& obj) {
  if (!obj || obj->kind != Kind::SharedMutex) return;
  t_fast = FastMutex{reinterpret_cast<uintptr_t>(h), closes, static_cast<SharedMutexObj*>(obj.get())->core};
}

bool WaitSharedMutexFast(HANDLE h, DWORD ms, DWORD* result) {
  SharedMutexCore* c = FastCore(h);
  if (!c) return false;
  *result = WaitCore(*c, ms);
  return true;
}

bool ReleaseSharedMutexFast(HANDLE h, BOOL* result) {
  SharedMutexCore* c = FastCore(h);
  if (!c) return false;
  *result = ReleaseCore(*c);
  return true;
}

DWORD WaitSharedMutex(const std::shared_ptr<Object>& obj, DWORD ms) {
  return WaitCore(*static_cast<SharedMutexObj*>(obj.get())->core, ms);
}

int TrySharedMutex(const std::shared_ptr<Object>& obj) {
  SharedMutexCore& m = *static_cast<SharedMutexObj*>(obj.get())->core;
  int rc = pthread_mutex_trylock(&m.block->mutex);
  if (rc == 0) {
    TookSharedMutex(m, false);
    return 0;
  }
  if (rc == EOWNERDEAD) {
    pthread_mutex_consistent(&m.block->mutex);
    TookSharedMutex(m, true);
    return 1;
  }
  return -1;
}

BOOL ReleaseSharedMutex(const std::shared_ptr<Object>& obj) {
  return ReleaseCore(*static_cast<SharedMutexObj*>(obj.get())->core);
}

}  // namespace velmora::kernel

using namespace velmora::kernel;

namespace {

// The child's show command travels in its environment and is taken out of
// it when the kernel loads, so the child's own children do not see it.
constexpr char kShowVar[] = "VELMORA_STARTUP_SHOW";
int g_startupShow = -1;

__attribute__((constructor)) void ReadStartupShow() {
  if (const char* v = getenv(kShowVar)) {
    char* end = nullptr;
    long n = strtol(v, &end, 10);
    if (end != v && !*end && n >= 0 && n <= 0xFFFF) g_startupShow = int(n);
    unsetenv(kShowVar);
  }
}

bool IsShowVar(const char* entry) {
  size_t n = sizeof kShowVar - 1;
  return !strncmp(entry, kShowVar, n) && entry[n] == '=';
}

// An ANSI environment block: "NAME=value" strings, each ended by a zero,
// the block by another. Read at most 1 MiB of it.
bool ReadEnvironmentBlock(const char* block, std::vector<std::string>& out) {
  constexpr size_t kMax = 1 << 20;
  size_t at = 0;
  while (at < kMax && block[at]) {
    size_t len = strnlen(block + at, kMax - at);
    if (at + len >= kMax) return false;
    out.emplace_back(block + at, len);
    at += len + 1;
  }
  return at < kMax;
}

constexpr DWORD kRefusedFlags = DEBUG_PROCESS | DEBUG_ONLY_THIS_PROCESS | CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT;

// Watches a started child: its end signals the handle (see the top).
void WatchProcess(std::shared_ptr<ProcessObj> p) {
  pollfd pfd = {p->pidfd, POLLIN, 0};
  while (poll(&pfd, 1, -1) < 0 && errno == EINTR) {
  }
  siginfo_t info = {};
  int rc;
  do rc = waitid(idtype_t(P_PIDFD), id_t(p->pidfd), &info, WEXITED | WNOWAIT);
  while (rc < 0 && errno == EINTR);
  std::lock_guard<std::mutex> lk(KernelLock());
  if (p->terminated)
    p->exitCode = p->terminateCode;
  else if (rc == 0 && info.si_code == CLD_EXITED)
    p->exitCode = DWORD(info.si_status);
  else
    p->exitCode = rc == 0 ? DWORD(128 + info.si_status) : 1;
  p->done = true;
  p->WakeAll();
  siginfo_t reaped = {};
  while (waitid(idtype_t(P_PIDFD), id_t(p->pidfd), &reaped, WEXITED) < 0 && errno == EINTR) {
  }
}

}  // namespace

void WINAPI GetStartupInfoA(LPSTARTUPINFOA si) {
  if (!si) return;
  memset(si, 0, sizeof *si);
  si->cb = sizeof *si;
  if (g_startupShow >= 0) {
    si->dwFlags = STARTF_USESHOWWINDOW;
    si->wShowWindow = WORD(g_startupShow);
  }
}

BOOL WINAPI CreateProcessA(LPCSTR app, LPSTR cmdLine, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL,
                           DWORD flags, LPVOID environment, LPCSTR cwd, LPSTARTUPINFOA si,
                           LPPROCESS_INFORMATION pi) {
  if (flags & kRefusedFlags) {
    SetLastError((flags & CREATE_UNICODE_ENVIRONMENT) ? ERROR_INVALID_PARAMETER : ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  std::vector<std::string> argv = SplitCommandLine(cmdLine ? cmdLine : "");
  if (app && *app) {
    if (argv.empty()) argv.push_back(app);
    argv[0] = app;
  }
  if (argv.empty() || argv[0].empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string program = argv[0];
  if (program.find('\\') != std::string::npos || program.find('/') != std::string::npos ||
      EndsWithNoCase(program, ".exe"))
    program = velmora::MapPath(program.c_str());
  if (program.find('/') == std::string::npos && EndsWithNoCase(argv[0], ".exe")) program = "./" + program;
  // A program file that is not there (or not to be run) fails here, as the
  // spawn would, without starting a child only to see its exec fail. A
  // path relative to a directory given is left to the spawn.
  if (program.find('/') != std::string::npos && (program[0] == '/' || !cwd || !*cwd) &&
      access(program.c_str(), X_OK) != 0) {
    SetLastErrorFromErrno(errno);
    return FALSE;
  }
  std::vector<char*> args;
  args.push_back(const_cast<char*>(program.c_str()));
  for (size_t i = 1; i < argv.size(); ++i) args.push_back(const_cast<char*>(argv[i].c_str()));
  args.push_back(nullptr);

  // The child's environment: the block given, else ours.
  std::vector<std::string> env;
  if (environment) {
    if (!ReadEnvironmentBlock(static_cast<const char*>(environment), env)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
  } else {
    for (char** e = environ; e && *e; ++e) env.emplace_back(*e);
  }
  env.erase(std::remove_if(env.begin(), env.end(), [](const std::string& e) { return IsShowVar(e.c_str()); }),
            env.end());
  if (si && (si->dwFlags & STARTF_USESHOWWINDOW))
    env.push_back(std::string(kShowVar) + "=" + std::to_string(si->wShowWindow));
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Std handles: the files given; none given, or no console, is the null device.
  std::shared_ptr<Object> held[3];
  const bool useStd = si && (si->dwFlags & STARTF_USESTDHANDLES);
  const bool noConsole = flags & (DETACHED_PROCESS | CREATE_NO_WINDOW);
  if (useStd || noConsole) {
    const HANDLE given[3] = {useStd ? si->hStdInput : nullptr, useStd ? si->hStdOutput : nullptr,
                             useStd ? si->hStdError : nullptr};
    for (int i = 0; i < 3; ++i) {
      int fd = -1;
      if (given[i] && given[i] != INVALID_HANDLE_VALUE) {
        held[i] = Lookup(given[i]);
        fd = FileDescriptor(given[i]);
        if (fd < 0) {
          posix_spawn_file_actions_destroy(&actions);
          SetLastError(ERROR_INVALID_HANDLE);
          return FALSE;
        }
      }
      if (fd >= 0)
        posix_spawn_file_actions_adddup2(&actions, fd, i);
      else if (useStd || i > 0 || noConsole)
        posix_spawn_file_actions_addopen(&actions, i, "/dev/null", i ? O_WRONLY : O_RDONLY, 0);
    }
  }
  std::string dir = cwd && *cwd ? velmora::MapPath(cwd) : std::string();
  if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  pid_t pid = 0;
  int rc = program.find('/') != std::string::npos
               ? posix_spawn(&pid, program.c_str(), &actions, &attr, args.data(), envp.data())
               : posix_spawnp(&pid, program.c_str(), &actions, &attr, args.data(), envp.data());
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    SetLastErrorFromErrno(rc);
    return FALSE;
  }
  auto p = std::make_shared<ProcessObj>();
  p->pid = pid;
  p->pidfd = int(syscall(SYS_pidfd_open, pid, 0));
  if (p->pidfd < 0) {
    // No pidfd (an old kernel): end the child rather than lose track of it.
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  std::thread(WatchProcess, p).detach();
  HANDLE h = AddHandle(p);
  if (pi) {
    pi->hProcess = h;
    pi->hThread = nullptr;
    pi->dwProcessId = DWORD(pid);
    pi->dwThreadId = 0;
  } else {
    CloseHandle(h);
  }
  return TRUE;
}

DWORD WINAPI GetProcessId(HANDLE h) {
  if (reinterpret_cast<HANDLE>(h) == GetCurrentProcess()) return GetCurrentProcessId();
  auto p = LookupAs<ProcessObj>(h, Kind::Process);
  if (!p) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return DWORD(p->pid);
}

BOOL WINAPI GetExitCodeProcess(HANDLE h, LPDWORD code) {
  auto p = LookupAs<ProcessObj>(h, Kind::Process);
  if (!p || !code) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> lk(KernelLock());
  if (p->foreign && !p->done && p->Gone()) {
    p->done = true;
    p->exitCode = 0;  // not ours to know
  }
  *code = p->done ? p->exitCode : STILL_ACTIVE;
  return TRUE;
}

HANDLE WINAPI OpenProcess(DWORD, BOOL, DWORD id) {
  if (id == 0 || id > DWORD(INT32_MAX) || (kill(pid_t(id), 0) != 0 && errno != EPERM)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto p = std::make_shared<ProcessObj>();
  p->pid = pid_t(id);
  p->foreign = true;
  return AddHandle(p);
}

BOOL WINAPI TerminateProcess(HANDLE h, UINT code) {
  auto p = LookupAs<ProcessObj>(h, Kind::Process);
  if (!p) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (p->foreign) {  // opened for waiting only: never a signal to another program's group
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // Under the lock the child is not yet reaped while the handle is
  // unsignalled, so its id and its group's id are still its own.
  std::lock_guard<std::mutex> lk(KernelLock());
  if (p->done) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (!p->terminated) {
    p->terminated = true;
    p->terminateCode = code;
  }
  kill(-p->pid, SIGKILL);
  syscall(SYS_pidfd_send_signal, p->pidfd, SIGKILL, nullptr, 0);
  return TRUE;
}

HANDLE WINAPI CreateFileMappingA(HANDLE file, LPSECURITY_ATTRIBUTES, DWORD protect, DWORD sizeHigh, DWORD sizeLow,
                                 LPCSTR name) {
  const uint64_t size = (uint64_t(sizeHigh) << 32) | sizeLow;
  if (file != INVALID_HANDLE_VALUE || size == 0 || (protect & (PAGE_READWRITE | PAGE_READONLY)) == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto m = std::make_shared<MappingObj>();
  bool existed = false;
  if (name && *name) {
    {
      std::lock_guard<std::mutex> lk(KernelLock());
      auto it = State().names.find(name);
      if (it != State().names.end())
        if (auto old = it->second.lock()) {
          if (old->kind != Kind::Mapping) {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
          }
        }
    }
    m->path = SharedNamePath("mapping", name);
    if (m->path.empty()) {
      SetLastError(ERROR_INVALID_NAME);
      return nullptr;
    }
    m->fd = HoldSharedName(m->path, &existed);
    if (m->fd < 0) {
      SetLastErrorFromErrno(errno);
      return nullptr;
    }
    struct stat st;
    if (!existed && (ftruncate(m->fd, 0) != 0 || ftruncate(m->fd, off_t(size)) != 0)) {
      SetLastErrorFromErrno(errno);
      return nullptr;
    }
    if (fstat(m->fd, &st) != 0) return nullptr;
    m->size = size_t(st.st_size);
    return AddMapping(name, m, existed);
  }
  m->fd = memfd_create("velmora-mapping", MFD_CLOEXEC);
  if (m->fd < 0 || ftruncate(m->fd, off_t(size)) != 0) {
    SetLastErrorFromErrno(errno);
    return nullptr;
  }
  m->size = size_t(size);
  return AddHandle(m);
}

HANDLE WINAPI OpenFileMappingA(DWORD, BOOL, LPCSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  {
    std::unique_lock<std::mutex> lk(KernelLock());
    auto it = State().names.find(name);
    if (it != State().names.end())
      if (auto old = it->second.lock()) {
        lk.unlock();
        if (old->kind != Kind::Mapping) {
          SetLastError(ERROR_INVALID_HANDLE);
          return nullptr;
        }
        return AddHandle(old);
      }
  }
  auto m = std::make_shared<MappingObj>();
  m->path = SharedNamePath("mapping", name);
  m->fd = OpenSharedName(m->path);
  struct stat st;
  if (m->fd < 0 || fstat(m->fd, &st) != 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  m->size = size_t(st.st_size);
  return CreateNamed(name, m);
}

namespace {
constexpr uint64_t kAllocationGranularity = 65536;
}  // namespace

void WINAPI GetSystemInfo(LPSYSTEM_INFO info) {
  if (!info) return;
  memset(info, 0, sizeof *info);
  info->dwPageSize = DWORD(sysconf(_SC_PAGESIZE));
  info->lpMinimumApplicationAddress = reinterpret_cast<LPVOID>(kAllocationGranularity);
  info->lpMaximumApplicationAddress = reinterpret_cast<LPVOID>(uintptr_t(0x7FFEFFFF));
  long cpus = sysconf(_SC_NPROCESSORS_ONLN);
  info->dwNumberOfProcessors = DWORD(cpus > 0 ? cpus : 1);
  info->dwActiveProcessorMask = info->dwNumberOfProcessors >= 8 * sizeof(DWORD_PTR)
                                    ? ~DWORD_PTR(0)
                                    : (DWORD_PTR(1) << info->dwNumberOfProcessors) - 1;
  info->dwProcessorType = 586;  // PROCESSOR_INTEL_PENTIUM
  info->dwAllocationGranularity = DWORD(kAllocationGranularity);
  info->wProcessorLevel = 6;
}

LPVOID WINAPI MapViewOfFile(HANDLE h, DWORD access, DWORD offHigh, DWORD offLow, SIZE_T bytes) {
  auto m = LookupAs<MappingObj>(h, Kind::Mapping);
  if (!m) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  const uint64_t offset = (uint64_t(offHigh) << 32) | offLow;
  if (offset % kAllocationGranularity) {
    SetLastError(ERROR_MAPPED_ALIGNMENT);
    return nullptr;
  }
  if (offset >= m->size || bytes > m->size - offset) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  size_t len = bytes ? bytes : size_t(m->size - offset);
  const bool copy = access == FILE_MAP_COPY;
  int prot = PROT_READ | ((copy || (access & FILE_MAP_WRITE)) ? PROT_WRITE : 0);
  void* p = mmap(nullptr, len, prot, copy ? MAP_PRIVATE : MAP_SHARED, m->fd, off_t(offset));
  if (p == MAP_FAILED) {
    SetLastErrorFromErrno(errno);
    return nullptr;
  }
  std::lock_guard<std::mutex> lk(ViewLock());
  Views()[p] = len;
  return p;
}

BOOL WINAPI UnmapViewOfFile(LPCVOID addr) {
  size_t len;
  {
    std::lock_guard<std::mutex> lk(ViewLock());
    auto it = Views().find(addr);
    if (it == Views().end()) {
      SetLastError(ERROR_INVALID_ADDRESS);
      return FALSE;
    }
    len = it->second;
    Views().erase(it);
  }
  munmap(const_cast<void*>(addr), len);
  return TRUE;
}

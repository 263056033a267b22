// Objects shared with other processes: process handles (CreateProcess,
// GetExitCodeProcess, TerminateProcess), page-file mappings (Create/
// OpenFileMapping, Map/UnmapViewOfFile) and named mutexes seen by the
// user's other processes.
//
// A process handle is a waitable object; a watcher thread reaps the child
// and signals it. The child leads its own process group, so termination
// reaches the children it started too.
//
// A named mapping is a file in the user's owner-only runtime folder
// (peruser.cpp), held with a shared lock by every process that has it open;
// the last one to close it removes it. A named mutex is a robust,
// process-shared, recursive pthread mutex in such a file: a holder that
// dies leaves it abandoned (WAIT_ABANDONED for the next owner).
// Not here: views at an offset, copy-on-write views, handle inheritance.

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "kernel_internal.h"
#include "platform_internal.h"
#include "processthreadsapi.h"

extern char** environ;

namespace velmora::kernel {
namespace {

// ---- processes ------------------------------------------------------------

struct ProcessObj : Waitable {
  ProcessObj() : Waitable(Kind::Process) {}
  bool Ready(DWORD) const override { return done || (foreign && Gone()); }
  // A process not started here (OpenProcess) ended when its id is gone.
  bool Gone() const { return kill(pid, 0) != 0 && errno == ESRCH; }
  bool foreign = false;
  pid_t pid = 0;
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

struct SharedMutexObj : Object {
  SharedMutexObj() : Object(Kind::SharedMutex) {}
  ~SharedMutexObj() override {
    if (block) munmap(block, sizeof(SharedMutexBlock));
    ReleaseSharedName(path, fd);
  }
  std::string path;
  int fd = -1;
  SharedMutexBlock* block = nullptr;
};

bool MapMutexBlock(SharedMutexObj& m, bool fresh) {
  if (fresh && (ftruncate(m.fd, 0) != 0 || ftruncate(m.fd, sizeof(SharedMutexBlock)) != 0)) return false;
  struct stat st;
  if (fstat(m.fd, &st) != 0 || size_t(st.st_size) < sizeof(SharedMutexBlock)) return false;
  void* p = mmap(nullptr, sizeof(SharedMutexBlock), PROT_READ | PROT_WRITE, MAP_SHARED, m.fd, 0);
  if (p == MAP_FAILED) return false;
  m.block = static_cast<SharedMutexBlock*>(p);
  if (fresh) {
    pthread_mutexattr_t a;
    pthread_mutexattr_init(&a);
    pthread_mutexattr_setpshared(&a, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&a, PTHREAD_MUTEX_ROBUST);
    pthread_mutexattr_settype(&a, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&m.block->mutex, &a);
    pthread_mutexattr_destroy(&a);
    m.block->ready.store(kMutexReady, std::memory_order_release);
    return true;
  }
  // The creator may still be setting it up.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (m.block->ready.load(std::memory_order_acquire) != kMutexReady) {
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
  if (initialOwner && !elsewhere) pthread_mutex_lock(&m->block->mutex);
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

DWORD WaitSharedMutex(const std::shared_ptr<Object>& obj, DWORD ms) {
  auto* m = static_cast<SharedMutexObj*>(obj.get());
  int rc;
  if (ms == INFINITE) {
    rc = pthread_mutex_lock(&m->block->mutex);
  } else if (ms == 0) {
    rc = pthread_mutex_trylock(&m->block->mutex);
  } else {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    ts.tv_sec += ms / 1000;
    ts.tv_nsec += long(ms % 1000) * 1000000L;
    if (ts.tv_nsec >= 1000000000L) ts.tv_sec += 1, ts.tv_nsec -= 1000000000L;
    rc = pthread_mutex_timedlock(&m->block->mutex, &ts);
  }
  if (rc == 0) return WAIT_OBJECT_0;
  if (rc == EOWNERDEAD) {
    pthread_mutex_consistent(&m->block->mutex);
    return WAIT_ABANDONED_0;
  }
  if (rc == EBUSY || rc == ETIMEDOUT) return WAIT_TIMEOUT;
  SetLastError(ERROR_INVALID_HANDLE);
  return WAIT_FAILED;
}

BOOL ReleaseSharedMutex(const std::shared_ptr<Object>& obj) {
  auto* m = static_cast<SharedMutexObj*>(obj.get());
  if (pthread_mutex_unlock(&m->block->mutex) != 0) {
    SetLastError(ERROR_NOT_OWNER);
    return FALSE;
  }
  return TRUE;
}

}  // namespace velmora::kernel

using namespace velmora::kernel;

BOOL WINAPI CreateProcessA(LPCSTR app, LPSTR cmdLine, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL, DWORD,
                           LPVOID, LPCSTR cwd, LPSTARTUPINFOA, LPPROCESS_INFORMATION pi) {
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
  std::vector<char*> args;
  args.push_back(const_cast<char*>(program.c_str()));
  for (size_t i = 1; i < argv.size(); ++i) args.push_back(const_cast<char*>(argv[i].c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  std::string dir = cwd && *cwd ? velmora::MapPath(cwd) : std::string();
  if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  pid_t pid = 0;
  int rc = program.find('/') != std::string::npos
               ? posix_spawn(&pid, program.c_str(), &actions, &attr, args.data(), environ)
               : posix_spawnp(&pid, program.c_str(), &actions, &attr, args.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    SetLastErrorFromErrno(rc);
    return FALSE;
  }
  auto p = std::make_shared<ProcessObj>();
  p->pid = pid;
  std::thread([p] {
    int status = 0;
    pid_t r;
    do r = waitpid(p->pid, &status, 0);
    while (r < 0 && errno == EINTR);
    std::lock_guard<std::mutex> lk(KernelLock());
    if (p->terminated)
      p->exitCode = p->terminateCode;
    else if (r == p->pid && WIFEXITED(status))
      p->exitCode = DWORD(WEXITSTATUS(status));
    else
      p->exitCode = r == p->pid && WIFSIGNALED(status) ? DWORD(128 + WTERMSIG(status)) : 1;
    p->done = true;
    p->WakeAll();
  }).detach();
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
  bool running;
  {
    std::lock_guard<std::mutex> lk(KernelLock());
    running = !p->done;
    if (running && !p->terminated) {
      p->terminated = true;
      p->terminateCode = code;
    }
  }
  // The group outlives its leader while a child of it runs; its id is not
  // reused meanwhile.
  kill(-p->pid, SIGKILL);
  if (running) kill(p->pid, SIGKILL);
  if (!running) SetLastError(ERROR_ACCESS_DENIED);
  return running ? TRUE : FALSE;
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

LPVOID WINAPI MapViewOfFile(HANDLE h, DWORD access, DWORD offHigh, DWORD offLow, SIZE_T bytes) {
  auto m = LookupAs<MappingObj>(h, Kind::Mapping);
  if (!m) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (offHigh || offLow || bytes > m->size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  size_t len = bytes ? bytes : m->size;
  int prot = PROT_READ | ((access & (FILE_MAP_WRITE | FILE_MAP_ALL_ACCESS)) ? PROT_WRITE : 0);
  void* p = mmap(nullptr, len, prot, MAP_SHARED, m->fd, 0);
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

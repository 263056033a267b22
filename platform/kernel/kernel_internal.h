// Inside of the kernel stand-in: the object and handle table shared by the
// kernel's source files. Not used outside platform/kernel.
//
// One process-wide mutex (KernelLock) guards every kernel object, the handle
// table and the clock's waiter list. A blocked thread waits on its own
// Waiter (a futex word it sleeps on with the mutex released, plus an eventfd
// when it blocks in poll); signalling an object wakes the waiters registered
// on it, and moving the manual clock wakes the timed waiters whose deadline
// passed. Signalling calls that hold a DeferWakes wake the sleepers once the
// mutex is released, so that a woken thread does not run only to wait for
// the mutex its waker still holds.
#pragma once

#include <poll.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "windows.h"

namespace velmora::kernel {

std::mutex& KernelLock();

enum class Kind { Event, Mutex, Semaphore, Thread, File, Find, Process, Mapping, SharedMutex };

struct Object {
  explicit Object(Kind k) : kind(k) {}
  virtual ~Object() = default;
  const Kind kind;
  std::string name;  // named sync objects only
};

// A thread that has blocked in a wait of ours under the manual clock, for
// PlatformTest_WaitForThreadsBlocked: whether it is blocked now (an object's
// signal or the clock's wake clears it at once, before it runs), and the fds
// it polls while blocked in WaitFds.
struct WaitingThread {
  bool blocked = false;
  std::vector<pollfd> fds;
  WaitingThread* prev = nullptr;  // links of State().waitingThreads, kept in the
  WaitingThread* next = nullptr;  // threads themselves: tracking allocates nothing
};

struct Waiter {
  // Set by Wake (lock held); the thread sleeps on it while it is 0.
  std::atomic<uint32_t> woken{0};
  WaitingThread* waitingThread = nullptr;  // the waiting thread, when it is tracked
  int wakeFd = -1;               // eventfd of a thread blocked in poll (WaitFd)
  uint64_t deadline = UINT64_MAX;  // platform ms, while in the timed list
  // Links of the timed list, which lives in the waiters themselves so that
  // a timed wait allocates nothing.
  Waiter* timedPrev = nullptr;
  Waiter* timedNext = nullptr;
  bool inTimed = false;
  void Wake();                   // lock held
};

// Held across a signalling call, declared before its lock: the futex wakes
// of the waiters it wakes are made when it ends, after the lock is released.
// A wake made late reaches a waiter that may have left already; the word's
// address then wakes at most a sleeper that checks its own condition again.
class DeferWakes {
 public:
  DeferWakes();
  ~DeferWakes();
  DeferWakes(const DeferWakes&) = delete;
  DeferWakes& operator=(const DeferWakes&) = delete;
};

// Lock held: puts w in the timed list / takes it out (no-op when not in it).
void AddTimed(Waiter* w);
void RemoveTimed(Waiter* w);

// One waiter's place in one object's waiter list. It lives on the waiting
// thread's stack, so blocking on an object allocates nothing, whatever the timing.
struct WaitLink {
  Waiter* waiter = nullptr;
  WaitLink* prev = nullptr;
  WaitLink* next = nullptr;
};

// Base of everything WaitForSingleObject/WaitForMultipleObjects accept.
struct Waitable : Object {
  using Object::Object;
  WaitLink* waiters = nullptr;                // head of the list of blocked waiters
  void AddWaiter(WaitLink& link, Waiter* w);  // lock held
  void RemoveWaiter(WaitLink& link);          // lock held
  virtual bool Ready(DWORD tid) const = 0;
  // Takes the object for thread tid (lock held, Ready was true); returns
  // true when the taken object was an abandoned mutex.
  virtual bool Take(DWORD tid) { return false; }
  void WakeAll();  // lock held
};

// Process-wide state of the kernel, one copy in the process's one
// libvelkernel.so, reached through State().
struct KernelState {
  std::atomic<bool> manual{false};
  std::atomic<uint64_t> manualNow{0};
  std::atomic<uint32_t> clockEpoch{0};  // bumped when the clock is replaced
  std::atomic<int64_t> manualWallBase{0};  // wall-clock ms at manual time 0
  Waiter* timed = nullptr;                 // list of the waiters blocked with a deadline
  int timedCount = 0;
  std::condition_variable timedChanged;
  WaitingThread* waitingThreads = nullptr;        // threads that blocked under the manual clock
  std::condition_variable waitingThreadsChanged;  // one of them blocked or ended
  int startingThreads = 0;                        // made under the manual clock, not yet running their own code
  std::unordered_map<uintptr_t, std::shared_ptr<Object>> handles;
  uintptr_t nextHandle = 0x1000;
  std::map<std::string, std::weak_ptr<Object>> names;
  std::atomic<DWORD> nextThreadId{0x100};
};
KernelState& State();

// Handle table. Handle values are never reused.
HANDLE AddHandle(std::shared_ptr<Object> obj);
std::shared_ptr<Object> LookupLocked(HANDLE h);  // lock held
std::shared_ptr<Object> Lookup(HANDLE h);        // takes the lock
template <class T>
std::shared_ptr<T> LookupAs(HANDLE h, Kind kind) {
  auto obj = Lookup(h);
  if (!obj || obj->kind != kind) return nullptr;
  return std::static_pointer_cast<T>(obj);
}

// Maps errno to a Win32 error code and stores it as the last error.
DWORD SetLastErrorFromErrno(int err);

// Windows form of an absolute Linux path: "C:" + path with backslashes.
std::string WindowsForm(const std::string& linuxPath);

// Path helpers of the path, file and module code (path.cpp).
bool Exists(const std::string& p);  // the name exists (a dangling link too)
// A Windows path with '/' for '\\' and no drive, before any name resolution:
// what MapPath gives when that name exists.
std::string PlainPath(const char* winPath);
bool EndsWithNoCase(const std::string& s, const char* suffix);
std::string Join(const std::string& dir, const std::string& name);
std::string ExePath();  // the running program; "" when unknown
std::string DirName(const std::string& p);
std::string BaseName(const std::string& p);
// Copies s out the Windows way: its length when it fits, else the size needed.
DWORD CopyOut(const std::string& s, LPSTR buf, DWORD size);

// The descriptor of a file handle (files.cpp), -1 for anything else. It
// stays the handle's: valid while the handle is open.
int FileDescriptor(HANDLE h);

// Writes to the console or debugger output, or to the test capture.
void ConsoleWrite(int fd, const char* data, size_t len);

}  // namespace velmora::kernel

namespace velmora::kernel {

// Per-user folders (peruser.cpp); "" when none can be used.
std::string NamedObjectDir();
std::string RegistryDir();
// Marker file of a name seen by other processes of the user; "" when the
// name cannot be shared (too long, no folder).
std::string SharedNamePath(const char* kind, const char* name);
// Holds the marker (creating it); *heldElsewhere tells whether another
// process held it already. Returns the descriptor or -1.
int HoldSharedName(const std::string& path, bool* heldElsewhere);
// Holds the marker only when a live process holds it; else -1 (and a stale
// marker is removed).
int OpenSharedName(const std::string& path);
// Drops the hold; the last holder removes the marker.
void ReleaseSharedName(const std::string& path, int fd);

}  // namespace velmora::kernel

namespace velmora::kernel {

// Mutexes seen by the user's other processes (ipc.cpp). Named mutexes whose
// name can be shared are of this kind; a wait on one alone blocks outside
// the kernel lock, a wait with other handles tries it in turn.
// Named objects of this process (sync.cpp): a new handle to the object of
// that name (ERROR_ALREADY_EXISTS) or to obj registered under it; nullptr
// when the name belongs to another kind.
HANDLE CreateNamed(const char* name, std::shared_ptr<Object> obj);
HANDLE OpenNamed(const char* name, Kind kind);
HANDLE CreateSharedMutex(const char* name, BOOL initialOwner);  // nullptr: name not shareable, use a local one
HANDLE OpenSharedMutex(const char* name);
DWORD WaitSharedMutex(const std::shared_ptr<Object>& obj, DWORD ms);
// Takes it if free (or held by the caller): 0, 1 when it was abandoned; -1 when held.
int TrySharedMutex(const std::shared_ptr<Object>& obj);
BOOL ReleaseSharedMutex(const std::shared_ptr<Object>& obj);
// Closes of any handle so far (sync.cpp): a lookup stays right while this
// has not moved.
uint64_t HandleCloses();
// A wait on, or release of, the calling thread's last shared mutex handle
// without a lookup: false when h is not that handle or a handle closed since.
bool WaitSharedMutexFast(HANDLE h, DWORD ms, DWORD* result);
bool ReleaseSharedMutexFast(HANDLE h, BOOL* result);
// After a lookup found h to be obj, with the closes counted before it.
void KeepSharedMutex(HANDLE h, uint64_t closes, const std::shared_ptr<Object>& obj);

// The permission bits a descriptor of
// ConvertStringSecurityDescriptorToSecurityDescriptor grants; false when sd
// is not one.
bool DescriptorMode(const void* sd, unsigned* mode);

}  // namespace velmora::kernel

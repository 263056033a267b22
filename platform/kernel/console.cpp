// Console control events over POSIX signals: SIGINT and SIGTERM reach a
// thread of their own through a pipe (the signal handler only writes the
// signal's number), which calls the registered handlers as Windows calls
// them on a console control event. The platform raises CTRL_LOGOFF_EVENT
// itself when the user's session (the display) goes away.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "platform_internal.h"
#include "wincon.h"

namespace {

struct CtrlState {
  std::mutex lock;
  std::vector<PHANDLER_ROUTINE> handlers;  // in the order added
  bool ignoreCtrlC = false;
  bool started = false;
  int pipe[2] = {-1, -1};
  // Events the platform raised, and how many of them the handlers have had.
  uint64_t raised = 0, handled = 0;
  std::condition_variable handledCv;
};

CtrlState& State() {
  static CtrlState* s = new CtrlState;  // lives as long as its thread
  return *s;
}

void OnSignal(int sig) {
  int saved = errno;
  unsigned char b = (unsigned char)sig;
  ssize_t n = write(State().pipe[1], &b, 1);
  (void)n;
  errno = saved;
}

// Pipe bytes: a signal's number, or kRaised | an event raised by the platform.
constexpr unsigned char kRaised = 0x80;

void Dispatch(int code) {
  int sig = code & kRaised ? 0 : code;
  DWORD event = sig ? (sig == SIGINT ? CTRL_C_EVENT : CTRL_CLOSE_EVENT) : DWORD(code & ~kRaised);
  std::vector<PHANDLER_ROUTINE> handlers;
  bool ignore;
  {
    std::lock_guard<std::mutex> g(State().lock);
    handlers = State().handlers;
    ignore = event == CTRL_C_EVENT && State().ignoreCtrlC;
  }
  if (ignore) return;
  struct Told {
    bool raised;
    ~Told() {
      if (!raised) return;
      std::lock_guard<std::mutex> g(State().lock);
      ++State().handled;
      State().handledCv.notify_all();
    }
  } told{sig == 0};
  for (auto it = handlers.rbegin(); it != handlers.rend(); ++it)
    if ((*it)(event)) return;
  if (!sig) {
    // A session that ended with nobody to handle it ends the process.
    fflush(nullptr);
    _exit(1);
  }
  // Nobody handled it: the process ends as the signal ends it.
  signal(sig, SIG_DFL);
  raise(sig);
}

void SignalThread() {
  for (;;) {
    unsigned char b = 0;
    ssize_t n = read(State().pipe[0], &b, 1);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (n == 0) return;
    Dispatch(b);
  }
}

// Called with the lock held.
bool Start(CtrlState& s) {
  if (s.started) return true;
  if (pipe2(s.pipe, O_CLOEXEC) != 0) return false;
  s.started = true;
  std::thread(SignalThread).detach();
  struct sigaction sa = {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  return true;
}

}  // namespace

BOOL WINAPI SetConsoleCtrlHandler(PHANDLER_ROUTINE handler, BOOL add) {
  CtrlState& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  if (!handler) {
    s.ignoreCtrlC = add != FALSE;
  } else if (add) {
    s.handlers.push_back(handler);
  } else {
    auto it = std::find(s.handlers.rbegin(), s.handlers.rend(), handler);
    if (it == s.handlers.rend()) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    s.handlers.erase(std::next(it).base());
    return TRUE;
  }
  if (!Start(s)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  return TRUE;
}

namespace velmora {

bool RaiseConsoleCtrlEvent(uint32_t event) {
  CtrlState& s = State();
  {
    std::lock_guard<std::mutex> g(s.lock);
    if (!Start(s)) return false;
  }
  unsigned char b = (unsigned char)(kRaised | (event & 0x7F));
  std::lock_guard<std::mutex> g(s.lock);
  if (write(s.pipe[1], &b, 1) != 1) return false;
  ++s.raised;
  return true;
}

bool WaitRaisedConsoleCtrlEvents(uint32_t timeoutMs) {
  CtrlState& s = State();
  std::unique_lock<std::mutex> g(s.lock);
  const uint64_t want = s.raised;
  return s.handledCv.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] { return s.handled >= want; });
}

}  // namespace velmora

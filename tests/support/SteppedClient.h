// Two-process end-to-end tests: the test process runs its own executable
// again as each client and steps the clients over pipes, one command line
// in, one answer line out, while every client drives the engine on its own
// manual clock.
//
//   test process                          client process (same executable)
//   SteppedClient a;                      steppedclient::Serve([&](const std::string& cmd) {
//   a.Start({"--client", "A", port});       PlatformTest_MediaAdvance(20);
//   a.Read();          // "ready ..."       return std::string("ok");
//   a.Ask("step");     // "ok\n"          });
//   a.Finish();        // exit code       steppedclient::WhileClockMoves([&] { teardown(); });
//
//   steppedclient::StepUntil({&a, &b}, [&] { return b.Ask("state") == want; });
#pragma once

#include <limits.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "ManualClock.h"
#include "TestWait.h"
#include "platform_test.h"

namespace steppedclient {

inline std::string SelfExe() {
  char path[PATH_MAX] = {};
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, size_t(n)) : std::string();
}

}  // namespace steppedclient

// The test process's end of one client.
class SteppedClient {
 public:
  // Runs this executable again with args.
  bool Start(const std::vector<std::string>& args) { return m_process.Start(steppedclient::SelfExe(), args); }
  // Sends one command and returns its answer line (with its newline), or ""
  // when the client ended or did not answer within 30 s.
  std::string Ask(const std::string& cmd) {
    if (!m_process.Send(cmd)) return "";
    return Read();
  }
  std::string Read() {
    std::string line = m_process.WaitLine();
    return line.empty() ? line : line + "\n";
  }
  // Tells the client to quit; its exit code, or -1 when it did not exit.
  int Finish() {
    m_process.Send("quit");
    int status = m_process.Finish();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  ChildProcess m_process;
};

namespace steppedclient {

// What the engine's threads report in a client, for its main thread to wait
// on: change it inside Bump, wait for a condition on it with Wait.
struct Signal {
  std::mutex mu;
  std::condition_variable cv;
  template <class F>
  void Bump(F f) {
    std::lock_guard<std::mutex> g(mu);
    f();
    cv.notify_all();
  }
  template <class P>
  bool Wait(P pred, int ms = 5000) {
    std::unique_lock<std::mutex> lk(mu);
    return cv.wait_for(lk, std::chrono::milliseconds(ms), pred);
  }
};

// Client side: answers every command line until "quit" or the end of input.
// An empty answer ends the client's loop too (after printing nothing).
inline void Serve(const std::function<std::string(const std::string&)>& answer) {
  char line[256];
  while (fgets(line, sizeof line, stdin)) {
    std::string cmd(line);
    while (!cmd.empty() && (cmd.back() == '\n' || cmd.back() == '\r')) cmd.pop_back();
    if (cmd == "quit") break;
    std::string reply = answer(cmd);
    if (reply.empty()) break;
    printf("%s\n", reply.c_str());
    fflush(stdout);
  }
}

// Test side: steps every client ("step" moves its clock stepMs and runs its
// messages) until pred holds, within timeoutMs of real time. The clients'
// clocks never run ahead of the real time the wait has taken: what carries a
// record from one program to another (the servers, the sockets, the
// programs' own threads) runs in real time, and on a busy machine a program's
// timer (a login's wait for its answer) must fire no sooner than it would for
// a user. False too when a client ended.
template <class Pred>
bool StepUntil(const std::vector<SteppedClient*>& clients, Pred&& pred, int timeoutMs = 30000, int stepMs = 50) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  const Clock::time_point deadline = start + std::chrono::milliseconds(veltest::Stretched(timeoutMs));
  for (long steps = 0;;) {
    if (pred()) return true;
    const Clock::time_point now = Clock::now();
    if (now > deadline) return pred();
    const Clock::time_point due = start + std::chrono::milliseconds(steps * stepMs);
    if (now < due) {
      // Ahead of the real time: the next try once it has caught up a little.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due - now).count();
      poll(nullptr, 0, int(std::min<long long>(left, 5)) + 1);
      continue;
    }
    for (SteppedClient* c : clients)
      if (c->Ask("step") != "ok\n") return false;
    steps++;
  }
}

// Runs fn on another thread while the manual clock keeps moving: the
// engine's threads wait on it while they shut down.
inline void WhileClockMoves(const std::function<void()>& fn) { veltest::WhileClockMoves(fn); }

}  // namespace steppedclient

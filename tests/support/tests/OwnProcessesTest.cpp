// A process a test program starts ends with the test program, however that
// ends: returning, crashing, or killed by a harness's time-out, even with
// SIGKILL to the process the harness started. The process here is started
// in a process group of its own, as the platform starts programs.
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ChildProcess.h"
#include "ScopeExit.h"
#include "TestWait.h"

namespace {

const char kKept[] = "VELMORA_TEST_KEPT";

// Run by the test below in a child test program: starts a process that would
// run on for good (this program again, holding), names it, waits until the
// test has looked at it, then ends as VELMORA_TEST_END says.
TEST(OwnProcesses, DISABLED_StartAndEnd) {
  const char* how = getenv("VELMORA_TEST_END");
  ASSERT_NE(how, nullptr);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  std::string exe = "/proc/self/exe", filter = "--gtest_filter=OwnProcesses.DISABLED_Hold",
              disabled = "--gtest_also_run_disabled_tests";
  char* argv[] = {exe.data(), filter.data(), disabled.data(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(0, posix_spawn(&pid, exe.c_str(), nullptr, &attr, argv, environ));
  posix_spawnattr_destroy(&attr);
  printf("holder %d\n", int(pid));
  fflush(stdout);
  // The holder ends with this program: it ends only once the test has
  // looked at the holder (a line on its input).
  char looked[16];
  ASSERT_NE(fgets(looked, sizeof looked, stdin), nullptr);
  if (!strcmp(how, "abort")) {
    const rlimit none = {0, 0};
    setrlimit(RLIMIT_CORE, &none);
    abort();
  }
  if (!strcmp(how, "wait"))
    for (;;) pause();
}

TEST(OwnProcesses, DISABLED_Hold) {
  for (;;) pause();
}

TEST(OwnProcesses, WhatATestStartsEndsWithItHoweverItEnds) {
  const struct {
    const char* what;
    const char* how;
    int signal;  // sent to the process started, as a harness would
    bool signalled;
    int status;  // its exit code or its signal, as the harness sees it
  } cases[] = {
      {"returns", "return", 0, false, 0},
      {"crashes", "abort", 0, true, SIGABRT},
      {"is terminated", "wait", SIGTERM, true, SIGTERM},
      {"is killed", "wait", SIGKILL, true, SIGKILL},
  };
  // Started as a harness starts a test program, not as one kept by this one.
  const std::string kept = getenv(kKept) ? getenv(kKept) : "";
  unsetenv(kKept);
  veltest::ScopeExit restore([&] {
    if (!kept.empty()) setenv(kKept, kept.c_str(), 1);
    unsetenv("VELMORA_TEST_END");
  });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    setenv("VELMORA_TEST_END", c.how, 1);
    ChildProcess test;
    ASSERT_TRUE(test.Start("/proc/self/exe",
                           {"--gtest_filter=OwnProcesses.DISABLED_StartAndEnd", "--gtest_also_run_disabled_tests"}));
    const std::string line = test.WaitLine("holder ");
    ASSERT_FALSE(line.empty()) << test.Output();
    const int holder = atoi(line.c_str() + 7);
    ASSERT_GT(holder, 0);
    const int fd = int(syscall(SYS_pidfd_open, holder, 0));
    ASSERT_GE(fd, 0) << "holder " << holder << " ended before it was looked at";
    // A holder left running is ended here, whatever the test found.
    veltest::ScopeExit end([fd] {
      syscall(SYS_pidfd_send_signal, fd, SIGKILL, nullptr, 0);
      close(fd);
    });
    ASSERT_TRUE(test.Send("looked")) << test.Output();
    if (c.signal) test.Signal(c.signal);
    const int st = test.FinishWithin(30000);
    if (c.signalled) {
      EXPECT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == c.status) << st;
    } else {
      EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == c.status) << st;
    }
    pollfd p{fd, POLLIN, 0};
    EXPECT_EQ(1, poll(&p, 1, veltest::Stretched(10000))) << "the process the test started runs on";
  }
}

}  // namespace

// A helper process's end in words, so that a test fails on a helper that
// crashed, was killed by anything but the test's own stop, or exited with a
// failure (a sanitizer report ends a process with status 66).
#pragma once

#include <errno.h>
#include <string.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <string>

namespace veltest {

// "" for an exit with status 0; otherwise how the process ended.
inline std::string ExitTrouble(int status) {
  if (WIFEXITED(status))
    return WEXITSTATUS(status) == 0 ? std::string() : "exited with status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status))
    return "killed by signal " + std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")";
  return "ended with wait status " + std::to_string(status);
}

// Waits for the process to end; ExitTrouble of how it did.
inline std::string ReapTrouble(pid_t pid) {
  int status = 0;
  pid_t r;
  do r = waitpid(pid, &status, 0);
  while (r < 0 && errno == EINTR);
  if (r != pid) return std::string("could not be waited for: ") + strerror(errno);
  return ExitTrouble(status);
}

}  // namespace veltest

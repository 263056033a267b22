// Processes through posix_spawn and pidfds (Linux 5.3 and later).
#include "velprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <thread>

extern char** environ;

namespace velproc {

namespace {
int PidfdOpen(pid_t pid)
{
    return int(syscall(SYS_pidfd_open, pid, 0));
}
}  // namespace

Process::~Process()
{
    Close();
}

void Process::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_pid = 0;
    m_child = false;
}

bool Process::Start(const std::vector<std::string>& argv, const std::string* input,
                    const std::vector<std::string>* env) {
  Close();
  if (argv.empty() || argv[0].empty()) return false;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // The inherited settings but those the caller gives, then the caller's.
  std::vector<char*> envp;
  if (env) {
    auto given = [env](const char* entry) {
      const char* eq = strchr(entry, '=');
      const size_t n = eq ? size_t(eq - entry) : strlen(entry);
      for (const std::string& e : *env)
        if (e.size() > n && e[n] == '=' && e.compare(0, n, entry, n) == 0) return true;
      return false;
    };
    for (char** e = environ; e && *e; ++e)
      if (!given(*e)) envp.push_back(*e);
    for (const std::string& e : *env)
      if (e.find('=') != std::string::npos && e.find('=') > 0) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
  }
  char* const* childEnv = env ? envp.data() : environ;
  int pipefd[2] = {-1, -1};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (input) {
    if (::pipe2(pipefd, O_CLOEXEC) != 0) {
      posix_spawn_file_actions_destroy(&actions);
      return false;
    }
    posix_spawn_file_actions_adddup2(&actions, pipefd[0], 0);
  }
  pid_t pid = 0;
  const bool path = argv[0].find('/') != std::string::npos;
  int rc = path ? posix_spawn(&pid, args[0], &actions, nullptr, args.data(), childEnv)
                : posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), childEnv);
  posix_spawn_file_actions_destroy(&actions);
  if (input) ::close(pipefd[0]);
  if (rc != 0) {
    if (input) ::close(pipefd[1]);
    return false;
  }
  if (input) {
    // Small inputs (a password) fit the pipe; the child may also have
    // ended without reading, which must not kill us.
    signal(SIGPIPE, SIG_IGN);
    size_t done = 0;
    while (done < input->size()) {
      ssize_t n = ::write(pipefd[1], input->data() + done, input->size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += size_t(n);
    }
    ::close(pipefd[1]);
  }
  m_pid = pid;
  m_fd = PidfdOpen(pid);
  m_child = true;
  return true;
}

void Process::Detach() {
  if (m_child && m_pid > 0) {
    // One thread per child, asleep until the child ends.
    std::thread([pid = m_pid] {
      while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  }
  Close();
}

bool Process::Open(pid_t pid)
{
    Close();
    if (pid <= 0)
        return false;
    int fd = PidfdOpen(pid);
    if (fd < 0)
        return false;
    m_fd = fd;
    m_pid = pid;
    return Alive();
}

bool Process::Alive() const
{
    return !Wait(0);
}

bool Process::Wait(int ms) const
{
    if (m_fd < 0)
        return true;
    pollfd p = {m_fd, POLLIN, 0};
    int n;
    do
        n = ::poll(&p, 1, ms);
    while (n < 0 && errno == EINTR);
    if (n <= 0)
        return false;
    // An ended child of ours is reaped so that it leaves no zombie.
    if (m_child)
        ::waitpid(m_pid, nullptr, WNOHANG);
    return true;
}

bool Process::Terminate() const
{
    if (m_fd < 0 || !Alive())
        return false;
    return syscall(SYS_pidfd_send_signal, m_fd, SIGKILL, nullptr, 0) == 0;
}

std::string Process::ExePath() const
{
    if (m_fd < 0 || !Alive())
        return "";
    char link[64], buf[PATH_MAX];
    snprintf(link, sizeof link, "/proc/%d/exe", int(m_pid));
    ssize_t n = ::readlink(link, buf, sizeof buf - 1);
    if (n <= 0)
        return "";
    buf[n] = 0;
    return buf;
}

}  // namespace velproc

// A second process for tests: its standard input and output are pipes to
// the test. Lines are read with a deadline, never by sleeping.
#pragma once

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "TestWait.h"

extern char** environ;

class ChildProcess {
public:
    ~ChildProcess()
    {
        if (m_pid > 0 && !m_done) {
            kill(m_pid, SIGKILL);
            Finish();
        }
    }
    // Starts exe with args (argv[0] is exe) and the test's environment.
    // Standard error joins the output read here (before Start).
    void TakeErrorsToo() { m_withErrors = true; }
    // The folder the child starts in (before Start; default: the test's).
    void WorkIn(const std::string& dir) { m_dir = dir; }
    bool Start(const std::string& exe, const std::vector<std::string>& args)
    {
        int toChild[2], fromChild[2];
        if (pipe(toChild) || pipe(fromChild))
            return false;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, toChild[0], 0);
        posix_spawn_file_actions_adddup2(&fa, fromChild[1], 1);
        if (m_withErrors)
            posix_spawn_file_actions_adddup2(&fa, fromChild[1], 2);
        posix_spawn_file_actions_addclose(&fa, toChild[1]);
        posix_spawn_file_actions_addclose(&fa, fromChild[0]);
        if (!m_dir.empty())
            posix_spawn_file_actions_addchdir_np(&fa, m_dir.c_str());
        std::vector<std::string> all{exe};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& s : all)
            argv.push_back(s.data());
        argv.push_back(nullptr);
        int rc = posix_spawn(&m_pid, exe.c_str(), &fa, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        close(toChild[0]);
        close(fromChild[1]);
        m_in = toChild[1];
        m_out = fromChild[0];
        return rc == 0;
    }
    // The next output line that begins with prefix (earlier lines are kept
    // in Output() only); "" when the output ends or ms pass (stretched
    // under ThreadSanitizer).
    std::string WaitLine(const std::string& prefix = "", int ms = 30000) {
      auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(veltest::Stretched(ms));
      for (;;) {
        size_t nl;
        while ((nl = m_pending.find('\n')) != std::string::npos) {
          std::string line = m_pending.substr(0, nl);
          m_pending.erase(0, nl + 1);
          if (!line.empty() && line.back() == '\r') line.pop_back();
          if (line.rfind(prefix, 0) == 0) return line;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{m_out, POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, int(left.count())) <= 0) return "";
        char buf[4096];
        ssize_t n = read(m_out, buf, sizeof buf);
        if (n <= 0) return "";
        m_all.append(buf, size_t(n));
        m_pending.append(buf, size_t(n));
      }
    }
    // False when the child no longer reads its input (it ended early): the
    // write's SIGPIPE is held back and taken, so the test itself goes on.
    bool Send(const std::string& line)
    {
        std::string s = line + "\n";
        sigset_t pipeSig, old;
        sigemptyset(&pipeSig);
        sigaddset(&pipeSig, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSig, &old);
        const bool ok = write(m_in, s.data(), s.size()) == ssize_t(s.size());
        const timespec none = {0, 0};
        if (!ok && !sigismember(&old, SIGPIPE)) sigtimedwait(&pipeSig, nullptr, &none);
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
        return ok;
    }
    void CloseInput()
    {
        if (m_in >= 0)
            close(m_in);
        m_in = -1;
    }
    std::string CmdLine() const
    {
        std::ifstream f("/proc/" + std::to_string(m_pid) + "/cmdline");
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    void Kill() { kill(m_pid, SIGKILL); }
    void Signal(int sig) { kill(m_pid, sig); }
    pid_t Pid() const { return m_pid; }
    // Closes the input, reads the rest of the output, returns the wait status.
    int Finish()
    {
        CloseInput();
        char buf[4096];
        ssize_t n;
        while ((n = read(m_out, buf, sizeof buf)) > 0)
            m_all.append(buf, size_t(n));
        close(m_out);
        int st = 0;
        waitpid(m_pid, &st, 0);
        m_done = true;
        return st;
    }
    // As Finish, for a child that should end by itself: one still running
    // after ms (stretched under ThreadSanitizer) is killed first and
    // *timedOut set.
    int FinishWithin(int ms, bool* timedOut = nullptr)
    {
        CloseInput();
        if (timedOut)
            *timedOut = false;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(veltest::Stretched(ms));
        // The output ends when the child does (or whatever it started that
        // kept it open).
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd p{m_out, POLLIN, 0};
            if (left.count() <= 0 || poll(&p, 1, int(left.count())) <= 0) {
                if (timedOut)
                    *timedOut = true;
                kill(m_pid, SIGKILL);
                break;
            }
            char buf[4096];
            ssize_t n = read(m_out, buf, sizeof buf);
            if (n <= 0)
                break;
            m_all.append(buf, size_t(n));
        }
        return Finish();
    }
    const std::string& Output() const { return m_all; }

private:
    pid_t m_pid = -1;
    int m_in = -1, m_out = -1;
    bool m_done = false;
    bool m_withErrors = false;
    std::string m_pending, m_all, m_dir;
};

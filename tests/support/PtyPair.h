// A pseudo-terminal for serial-port tests: the code under test opens the
// slave's device file as its port; the test reads what it wrote from the
// master and writes replies there. Header only.
//
//   veltest::PtyPair pty;
//   ini: [SerialPorts] COM1=<pty.SlavePath()>
//   ... head->TurnLeft() ...
//   pty.ReadExactly(7, 2000)   // the frame, within 2 s
#pragma once

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace veltest {

class PtyPair {
 public:
  PtyPair() {
    char name[256] = {};
    if (openpty(&m_master, &m_slave, name, nullptr, nullptr) == 0) {
      m_path = name;
      termios t{};
      tcgetattr(m_slave, &t);
      cfmakeraw(&t);
      tcsetattr(m_slave, TCSANOW, &t);
    }
  }
  ~PtyPair() {
    if (m_master >= 0) close(m_master);
    if (m_slave >= 0) close(m_slave);
  }
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  bool ok() const { return m_master >= 0 && m_slave >= 0; }
  const std::string& SlavePath() const { return m_path; }
  // The line settings the port was given (the slave's termios).
  termios Attributes() const {
    termios t{};
    tcgetattr(m_slave, &t);
    return t;
  }
  // n bytes, or fewer when timeoutMs passes first.
  std::vector<unsigned char> ReadExactly(size_t n, int timeoutMs) {
    std::vector<unsigned char> out;
    while (out.size() < n) {
      pollfd p{m_master, POLLIN, 0};
      if (poll(&p, 1, timeoutMs) <= 0) break;
      unsigned char buf[256];
      ssize_t r = read(m_master, buf, std::min(sizeof buf, n - out.size()));
      if (r <= 0) break;
      out.insert(out.end(), buf, buf + r);
    }
    return out;
  }
  // Whatever arrives within timeoutMs (0: only what is already there).
  std::vector<unsigned char> ReadAvailable(int timeoutMs = 0) {
    std::vector<unsigned char> out;
    for (;;) {
      pollfd p{m_master, POLLIN, 0};
      if (poll(&p, 1, out.empty() ? timeoutMs : 0) <= 0) break;
      unsigned char buf[256];
      ssize_t r = read(m_master, buf, sizeof buf);
      if (r <= 0) break;
      out.insert(out.end(), buf, buf + r);
    }
    return out;
  }
  // Bytes waiting on the port's side: a write to the master reaches it a
  // moment later.
  int SlaveInputCount() const {
    int n = 0;
    return ioctl(m_slave, FIONREAD, &n) == 0 ? n : -1;
  }
  bool Write(const std::vector<unsigned char>& b) {
    return write(m_master, b.data(), b.size()) == ssize_t(b.size());
  }

 private:
  int m_master = -1, m_slave = -1;
  std::string m_path;
};

}  // namespace veltest

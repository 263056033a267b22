// A display of the test's own in front of an X server the test started: a
// program given DISPLAY=:Display() reaches the server through it, each of
// its connections forwarded both ways, and the test decides when and how
// those connections end. The server's own end reaches the program as it
// would without the proxy (a connection the server closes is closed).
//
// It listens, as an X server does, on a display number's socket, in the
// abstract namespace only (nothing on disk), at the first free number from
// a high one; one thread does all the forwarding, on sockets that never
// block it, so a program that stops reading holds nothing up.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace veltest {

class XDisplayProxy {
 public:
  ~XDisplayProxy() { Stop(); }

  // Forwards to the server of display :serverDisplay; false with a reason
  // when it cannot listen.
  bool Start(int serverDisplay, std::string* why) {
    m_server = serverDisplay;
    m_listen = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_listen < 0 || pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
      *why = "no socket";
      return false;
    }
    for (int n = 400 + getpid() % 400; n < 1200 && m_display < 0; ++n) {
      sockaddr_un a;
      const socklen_t len = Address(n, &a);
      if (bind(m_listen, reinterpret_cast<sockaddr*>(&a), len) == 0) m_display = n;
    }
    if (m_display < 0 || listen(m_listen, 16) != 0) {
      *why = "no free display number to listen on";
      return false;
    }
    m_thread = std::thread([this] { Run(); });
    return true;
  }
  int Display() const { return m_display; }

  // One after another, as a session's end takes them: the connection the
  // program opened first (the screen's) closed now; every other one when
  // the program next sends on it, its words unanswered.
  void CloseFirstThenAtUse() { Tell('f'); }

  void Stop() {
    if (!m_thread.joinable()) return;
    Tell('q');
    m_thread.join();
    close(m_listen);
    close(m_wake[0]);
    close(m_wake[1]);
  }

 private:
  struct Link {
    int client, server;
    std::string toClient, toServer;  // what the other side has not taken yet
    bool atUse = false;              // ends when the client sends
    bool dead = false;
  };
  static constexpr size_t kHeld = 1 << 20;  // read no more while this much waits

  static socklen_t Address(int display, sockaddr_un* a) {
    *a = sockaddr_un{};
    a->sun_family = AF_UNIX;
    const int n = snprintf(a->sun_path + 1, sizeof a->sun_path - 1, "/tmp/.X11-unix/X%d", display);
    return socklen_t(offsetof(sockaddr_un, sun_path) + 1 + n);
  }
  void Tell(char c) { [[maybe_unused]] ssize_t n = write(m_wake[1], &c, 1); }

  int Connect() const {
    const int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a;
    const socklen_t len = Address(m_server, &a);
    if (s < 0 || connect(s, reinterpret_cast<sockaddr*>(&a), len) != 0 ||
        fcntl(s, F_SETFL, fcntl(s, F_GETFL) | O_NONBLOCK) != 0) {
      if (s >= 0) close(s);
      return -1;
    }
    return s;
  }
  static void End(Link& l) {
    if (l.dead) return;
    l.dead = true;
    close(l.client);
    close(l.server);
  }
  // Moves what from can give into pending; false at its end.
  static bool Take(int from, std::string& pending) {
    char buf[65536];
    const ssize_t n = read(from, buf, sizeof buf);
    if (n > 0) pending.append(buf, size_t(n));
    return n > 0 || (n < 0 && (errno == EAGAIN || errno == EINTR));
  }
  // Hands on what waits for to; false when to is gone.
  static bool Give(int to, std::string& pending) {
    const ssize_t n = send(to, pending.data(), pending.size(), MSG_NOSIGNAL);
    if (n > 0) pending.erase(0, size_t(n));
    return n >= 0 || errno == EAGAIN || errno == EINTR;
  }

  void Run() {
    std::vector<Link> links;
    for (;;) {
      std::vector<pollfd> fds = {{m_wake[0], POLLIN, 0}, {m_listen, POLLIN, 0}};
      for (const Link& l : links) {
        const short fromClient = l.toServer.size() < kHeld ? POLLIN : 0;
        const short fromServer = l.toClient.size() < kHeld ? POLLIN : 0;
        fds.push_back({l.client, short(fromClient | (l.toClient.empty() ? 0 : POLLOUT)), 0});
        fds.push_back({l.server, short(fromServer | (l.toServer.empty() ? 0 : POLLOUT)), 0});
      }
      if (poll(fds.data(), fds.size(), -1) < 0) continue;
      if (fds[0].revents & POLLIN) {
        char c;
        while (read(m_wake[0], &c, 1) == 1) {
          if (c == 'q') {
            for (Link& l : links) End(l);
            return;
          }
          if (c == 'f') {
            for (size_t i = 0; i < links.size(); ++i) i == 0 ? End(links[i]) : void(links[i].atUse = true);
            m_ending = true;
          }
        }
      }
      for (size_t i = 0; i < links.size(); ++i) {
        Link& l = links[i];
        const short c = fds[2 + 2 * i].revents, s = fds[2 + 2 * i + 1].revents;
        if (l.dead) continue;
        if (c & (POLLIN | POLLHUP | POLLERR)) {
          const bool on = Take(l.client, l.toServer);
          if (!on || (l.atUse && !l.toServer.empty())) End(l);
        }
        if (!l.dead && (s & (POLLIN | POLLHUP | POLLERR)) && !Take(l.server, l.toClient)) End(l);
        if (!l.dead && !l.toServer.empty() && !Give(l.server, l.toServer)) End(l);
        if (!l.dead && !l.toClient.empty() && !Give(l.client, l.toClient)) End(l);
      }
      if (fds[1].revents & POLLIN) {
        const int client = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (client >= 0) {
          // A display that has gone takes no one; nor does a server that
          // cannot be reached.
          const int server = m_ending ? -1 : Connect();
          if (server < 0)
            close(client);
          else
            links.push_back(Link{client, server});
        }
      }
      std::vector<Link> live;
      for (Link& l : links)
        if (!l.dead) live.push_back(std::move(l));
      links = std::move(live);
    }
  }

  int m_server = -1, m_display = -1;
  int m_listen = -1, m_wake[2] = {-1, -1};
  bool m_ending = false;  // on the forwarding thread only
  std::thread m_thread;
};

}  // namespace veltest

#include "ShareServerDouble.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "ServerDoubleNet.h"

namespace sharedouble {

using serverdouble::Get16;
using serverdouble::Get32;

namespace {

uint64_t NowMs() {
  return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count());
}

std::vector<uint8_t> Answer(uint8_t cmd, uint16_t error) { return {cmd, uint8_t(error), uint8_t(error >> 8)}; }

}  // namespace

ShareServerDouble::ShareServerDouble() = default;
ShareServerDouble::~ShareServerDouble() { Stop(); }

uint16_t ShareServerDouble::Start() {
  m_t0 = NowMs();
  uint16_t port = 0;
  m_listenFd = serverdouble::ListenLoopback(&port);
  if (m_listenFd < 0) return 0;
  m_port = port;
  if (!m_serve.Start([this] { Run(); })) return 0;
  return m_port;
}

void ShareServerDouble::Stop() {
  if (!m_serve.Stop(m_mu, m_stop)) return;
  serverdouble::CloseClients(m_clients);
  if (m_listenFd >= 0) ::close(m_listenFd);
  m_listenFd = -1;
}

void ShareServerDouble::Wake() { m_serve.Wake(); }

#define SWITCH(body)                          \
  {                                           \
    std::lock_guard<std::mutex> lock(m_mu);   \
    body;                                     \
  }                                           \
  Wake();

void ShareServerDouble::SetLoginResult(uint16_t e) { SWITCH(m_loginResult = e) }
void ShareServerDouble::SetNeverAnswer(bool on) { SWITCH(m_neverAnswer = on) }
void ShareServerDouble::SetCloseAfterLogin(bool on) { SWITCH(m_closeAfterLogin = on) }
void ShareServerDouble::CloseLink(int client) { SWITCH(m_toClose.push_back(client)) }
void ShareServerDouble::RefuseRequests(int times) { SWITCH(m_refuseRequests = times) }
void ShareServerDouble::SetStopReading(bool on) { SWITCH(m_stopReading = on) }
void ShareServerDouble::SetRefuseConnections(bool on) {
  SWITCH(m_refuseConnections = on)
  std::unique_lock<std::mutex> lock(m_mu);
  m_cv.wait_for(lock, std::chrono::seconds(10), [&] { return m_listening == !on || m_stop; });
}
void ShareServerDouble::SetDropMedia(double share, uint32_t seed) { SWITCH(m_dropShare = share; m_rng = seed ? seed : 1) }
void ShareServerDouble::SendRaw(int client, const std::vector<uint8_t>& m) { SWITCH(m_raw.emplace_back(client, m)) }

std::vector<LoggedMessage> ShareServerDouble::Log() const {
  std::lock_guard<std::mutex> lock(m_mu);
  return m_log;
}

std::vector<LoggedMessage> ShareServerDouble::LogOf(int client) const {
  std::lock_guard<std::mutex> lock(m_mu);
  return serverdouble::LogOfClient(m_log, client);
}

int ShareServerDouble::Count(bool fromClient, uint8_t command) const {
  std::lock_guard<std::mutex> lock(m_mu);
  return serverdouble::CountIn(m_log, fromClient, command);
}

int ShareServerDouble::Connected() const {
  std::lock_guard<std::mutex> lock(m_mu);
  int n = 0;
  for (auto& [fd, c] : m_clients) n += c.fd >= 0;
  return n;
}

bool ShareServerDouble::WaitFor(const std::function<bool()>& pred, int timeoutMs) const {
  return serverdouble::WaitPolling(m_mu, m_cv, pred, timeoutMs);
}

void ShareServerDouble::Record(int client, bool fromClient, const uint8_t* p, size_t n) {
  LoggedMessage l{NowMs() - m_t0, client, fromClient, n ? p[0] : uint8_t(0), n,
                  std::vector<uint8_t>(p, p + std::min<size_t>(n, 16))};
  m_log.push_back(std::move(l));
  m_cv.notify_all();
}

void ShareServerDouble::Queue(Client& c, const std::vector<uint8_t>& m) {
  if (c.fd < 0) return;
  Record(c.id, false, m.data(), m.size());
  serverdouble::QueueFrame(c.out, m);
}

size_t ShareServerDouble::Unsent(int client) const {
  std::lock_guard<std::mutex> lock(m_mu);
  for (const auto& [fd, c] : m_clients)
    if (c.id == client && c.fd >= 0) return c.out.size() - c.outPos;
  return 0;
}

ShareServerDouble::Client* ShareServerDouble::ById(int id) {
  for (auto& [fd, c] : m_clients)
    if (c.id == id && c.fd >= 0) return &c;
  return nullptr;
}

ShareServerDouble::Client* ShareServerDouble::SourceClient(uint16_t loginId) {
  for (auto& [fd, c] : m_clients)
    if (c.loggedIn && c.loginId == loginId && c.fd >= 0) return &c;
  return nullptr;
}

bool ShareServerDouble::DropThis() {
  if (m_dropShare <= 0) return false;
  m_rng = m_rng * 1103515245u + 12345u;  // seeded, so a run repeats
  return double((m_rng >> 8) & 0xFFFF) / 65536.0 < m_dropShare;
}

void ShareServerDouble::LeaveAll(Client& c) {
  for (auto& [id, s] : m_sources) {
    if (s.viewers.erase(c.id) && s.viewers.empty())
      if (Client* src = SourceClient(id)) Queue(*src, {65, 0});
  }
}

void ShareServerDouble::Handle(Client& c, const uint8_t* p, size_t n) {
  Record(c.id, true, p, n);
  if (n < 1) return;
  switch (p[0]) {
    case 17: {
      if (n < 7 || m_neverAnswer) return;
      uint16_t e = m_loginResult;
      if (e == 0) {
        c.loggedIn = true;
        c.loginId = Get16(p + 1);
        c.loginKey = Get32(p + 3);
      }
      Queue(c, Answer(129, e));
      if (m_closeAfterLogin) c.closeAfterFlush = true;
      if (e == 0) {
        auto it = m_sources.find(c.loginId);
        if (it != m_sources.end() && !it->second.viewers.empty()) Queue(c, {65, 1});
      }
      return;
    }
    case 19: {
      if (n < 8 || !c.loggedIn || m_neverAnswer) return;
      const uint16_t srcId = Get16(p + 1);
      const uint32_t srcKey = Get32(p + 3);
      if (m_refuseRequests > 0) {
        --m_refuseRequests;
        Queue(c, Answer(131, 7));
        return;
      }
      Client* src = SourceClient(srcId);
      if (src && src->loginKey != srcKey) {
        Queue(c, Answer(131, 2));
        return;
      }
      Queue(c, Answer(131, 0));
      Source& s = m_sources[srcId];
      if (p[7]) {
        const bool first = s.viewers.empty();
        if (s.viewers.insert(c.id).second && !s.header.empty()) Queue(c, s.header);
        if (first && src) Queue(*src, {65, 1});
      } else if (s.viewers.erase(c.id) && s.viewers.empty() && src) {
        Queue(*src, {65, 0});
      }
      return;
    }
    case 50: {
      if (n < 3 || !c.loggedIn) return;
      Source& s = m_sources[c.loginId];
      std::vector<uint8_t> m(p, p + n);
      if (p[1] == 0xAD)
        s.header = m;
      else if (DropThis())
        return;
      for (int v : s.viewers)
        if (Client* vc = ById(v); vc && vc != &c) Queue(*vc, m);
      return;
    }
    default:
      return;
  }
}

void ShareServerDouble::CloseClient(Client& c) {
  if (c.fd < 0) return;
  ::shutdown(c.fd, SHUT_RDWR);
  ::close(c.fd);
  c.fd = -1;
  LeaveAll(c);
  for (auto& [id, s] : m_sources) s.viewers.erase(c.id);
}

void ShareServerDouble::Run() {
  std::vector<uint8_t> rbuf(65536 + 4);
  for (;;) {
    std::vector<pollfd> fds;
    {
      std::lock_guard<std::mutex> lock(m_mu);
      if (m_stop) return;
      for (auto& [fd, c] : m_clients)
        if (std::find(m_toClose.begin(), m_toClose.end(), c.id) != m_toClose.end()) CloseClient(c);
      m_toClose.clear();
      for (auto& [client, m] : m_raw)
        if (Client* c = ById(client)) Queue(*c, m);
      m_raw.clear();
      // Connection refusal: the listening socket is closed, and opened on
      // the same port again when refusal ends.
      if (m_refuseConnections && m_listenFd >= 0) {
        ::close(m_listenFd);
        m_listenFd = -1;
      } else if (!m_refuseConnections && m_listenFd < 0) {
        uint16_t port = m_port;
        m_listenFd = serverdouble::ListenLoopback(&port);
      }
      if (m_listening != (m_listenFd >= 0)) {
        m_listening = m_listenFd >= 0;
        m_cv.notify_all();
      }
      for (auto it = m_clients.begin(); it != m_clients.end();) {
        if (it->second.fd < 0) {
          it = m_clients.erase(it);
          m_cv.notify_all();
        } else {
          ++it;
        }
      }
      fds.push_back({m_serve.WakeFd(), POLLIN, 0});
      if (m_listenFd >= 0) fds.push_back({m_listenFd, POLLIN, 0});
      for (auto& [fd, c] : m_clients)
        fds.push_back({c.fd, short((m_stopReading ? 0 : POLLIN) | (c.out.size() > c.outPos ? POLLOUT : 0)), 0});
    }
    if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) return;
    std::lock_guard<std::mutex> lock(m_mu);
    m_serve.Drain();
    for (const pollfd& pf : fds) {
      if (!pf.revents || pf.fd == m_serve.WakeFd()) continue;
      if (pf.fd == m_listenFd) {
        int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0) {
          // Small messages go out at once (no waiting for an acknowledgement),
          // so a test's clock never moves while forwarded media sits unsent.
          int one = 1;
          setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
          Client c;
          c.fd = fd;
          c.id = m_nextId++;
          m_clients[fd] = std::move(c);
          m_accepted++;
          m_cv.notify_all();
        }
        continue;
      }
      auto it = m_clients.find(pf.fd);
      if (it == m_clients.end() || it->second.fd < 0) continue;
      Client& c = it->second;
      if (pf.revents & POLLOUT) {
        // A link closed after its last answer closes once that is sent.
        if (!serverdouble::SendQueued(c.fd, c.out, c.outPos) || (c.out.empty() && c.closeAfterFlush)) {
          CloseClient(c);
          continue;
        }
      }
      if (pf.revents & (POLLIN | POLLHUP | POLLERR)) {
        if (m_stopReading && !(pf.revents & (POLLHUP | POLLERR))) continue;
        const bool open = serverdouble::ReadFrames(c.fd, c.in, rbuf, [&](const uint8_t* p, size_t n) {
          Handle(c, p, n);
          return c.fd >= 0;
        });
        if (!open) CloseClient(c);
      }
    }
  }
}

}  // namespace sharedouble

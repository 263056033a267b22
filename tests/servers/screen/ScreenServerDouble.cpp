#include "ScreenServerDouble.h"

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

namespace screendouble {

using serverdouble::Get16;
using serverdouble::Get32;

namespace {

enum : uint8_t {
  kLogin = 0x01, kSend = 0x02, kRecv = 0x03, kStopCmd = 0x04, kPiece = 0x05, kKeepAlive = 0x06, kInputCmd = 0x07,
  kLoginResult = 0x81, kSendResult = 0x82, kRecvResult = 0x83, kPieceOut = 0x85, kViewerJoined = 0x86, kInputOut = 0x87,
};

void Put16(std::vector<uint8_t>& v, unsigned x) {
  v.push_back(uint8_t(x));
  v.push_back(uint8_t(x >> 8));
}

}  // namespace

ScreenServerDouble::ScreenServerDouble() = default;
ScreenServerDouble::~ScreenServerDouble() { Stop(); }

uint16_t ScreenServerDouble::Start() {
  uint16_t port = 0;
  // The remote-assistance port is the broadcast port + 2: a pair of free
  // ports that far apart is looked for a few times.
  for (int attempt = 0; attempt < 20 && m_assistFd < 0; ++attempt) {
    if (m_listenFd >= 0) ::close(m_listenFd);
    port = 0;
    m_listenFd = serverdouble::ListenLoopback(&port);
    if (m_listenFd < 0 || port > 65533) continue;
    uint16_t assist = uint16_t(port + 2);
    m_assistFd = serverdouble::ListenLoopback(&assist);
  }
  if (m_listenFd < 0) return 0;
  m_port = port;
  if (!m_serve.Start([this] { Run(); })) return 0;
  return m_port;
}

void ScreenServerDouble::Stop() {
  if (!m_serve.Stop(m_mu, m_stop)) return;
  serverdouble::CloseClients(m_clients);
  if (m_listenFd >= 0) ::close(m_listenFd);
  m_listenFd = -1;
  if (m_assistFd >= 0) ::close(m_assistFd);
  m_assistFd = -1;
}

void ScreenServerDouble::Wake() { m_serve.Wake(); }

#define SWITCH(body)                          \
  {                                           \
    std::lock_guard<std::mutex> lock(m_mu);   \
    body;                                     \
  }                                           \
  Wake();

void ScreenServerDouble::SetKeyOf(std::function<uint32_t(uint16_t)> keyOf) { SWITCH(m_keyOf = std::move(keyOf)) }
void ScreenServerDouble::SetRefuseLogins(bool on) { SWITCH(m_refuseLogins = on) }
void ScreenServerDouble::CloseLink(int client) { SWITCH(m_toClose.push_back(client)) }
void ScreenServerDouble::CloseUser(uint16_t userId) { SWITCH(m_usersToClose.push_back(userId)) }
void ScreenServerDouble::SetStopReading(bool on) { SWITCH(m_stopReading = on) }

std::vector<LoggedMessage> ScreenServerDouble::Log() const {
  std::lock_guard<std::mutex> lock(m_mu);
  return m_log;
}

std::vector<LoggedMessage> ScreenServerDouble::LogOf(int client) const {
  std::lock_guard<std::mutex> lock(m_mu);
  return serverdouble::LogOfClient(m_log, client);
}

int ScreenServerDouble::Count(bool fromClient, uint8_t command) const {
  std::lock_guard<std::mutex> lock(m_mu);
  return serverdouble::CountIn(m_log, fromClient, command);
}

int ScreenServerDouble::ClientOf(uint16_t userId) const {
  std::lock_guard<std::mutex> lock(m_mu);
  int id = 0;
  for (const auto& [fd, c] : m_clients)
    if (c.fd >= 0 && c.loggedIn && c.userId == userId) id = std::max(id, c.id);
  return id;
}

int ScreenServerDouble::Connected() const {
  std::lock_guard<std::mutex> lock(m_mu);
  int n = 0;
  for (auto& [fd, c] : m_clients) n += c.fd >= 0;
  return n;
}

bool ScreenServerDouble::WaitFor(const std::function<bool()>& pred, int timeoutMs) const {
  return serverdouble::WaitPolling(m_mu, m_cv, pred, timeoutMs);
}

void ScreenServerDouble::Record(int client, bool fromClient, const uint8_t* p, size_t n) {
  uint32_t flags = 0;
  if (n >= 5 && p[0] == kPiece) flags = Get32(p + 1);
  if (n >= 7 && p[0] == kPieceOut) flags = Get32(p + 3);
  m_log.push_back(LoggedMessage{client, fromClient, n ? p[0] : uint8_t(0), n, flags});
  m_cv.notify_all();
}

void ScreenServerDouble::Queue(Client& c, const std::vector<uint8_t>& m) {
  if (c.fd < 0) return;
  Record(c.id, false, m.data(), m.size());
  serverdouble::QueueFrame(c.out, m);
}

ScreenServerDouble::Client* ScreenServerDouble::SenderOf(uint16_t userId, int channel) {
  for (auto& [fd, c] : m_clients)
    if (c.fd >= 0 && c.loggedIn && c.sending && c.userId == userId && c.channel == channel) return &c;
  return nullptr;
}

bool ScreenServerDouble::HasViewers(uint16_t userId, int channel) {
  for (auto& [fd, c] : m_clients)
    if (c.fd >= 0 && c.watching == int(userId) && c.channel == channel) return true;
  return false;
}

void ScreenServerDouble::Handle(Client& c, const uint8_t* p, size_t n) {
  Record(c.id, true, p, n);
  if (n < 1) return;
  if (p[0] != kLogin && p[0] != kKeepAlive && !c.loggedIn) return;
  switch (p[0]) {
    case kLogin: {
      if (n < 7 || c.loggedIn) return;
      const uint16_t id = Get16(p + 1);
      const uint32_t key = Get32(p + 3);
      uint8_t result = 0;
      if (m_refuseLogins)
        result = 1;
      else if (m_keyOf && m_keyOf(id) != key)
        result = 2;
      if (result == 0) {
        c.loggedIn = true;
        c.userId = id;
        c.key = key;
        m_loginKeys[id] = key;
      }
      Queue(c, {kLoginResult, result});
      return;
    }
    case kSend:
      if (n < 18) return;
      c.sending = true;
      Queue(c, {kSendResult, 0});
      if (HasViewers(c.userId, c.channel)) {
        std::vector<uint8_t> m{kViewerJoined};
        Put16(m, 0);
        Queue(c, m);
      }
      return;
    case kRecv: {
      if (n < 7) return;
      const uint16_t sender = Get16(p + 1);
      const uint32_t key = Get32(p + 3);
      bool right;
      if (m_keyOf) {
        right = m_keyOf(sender) == key;
      } else {
        auto it = m_loginKeys.find(sender);
        right = it != m_loginKeys.end() && it->second == key;
      }
      if (!right) {
        Queue(c, {kRecvResult, 2});
        return;
      }
      c.watching = sender;
      Queue(c, {kRecvResult, 0});
      if (Client* s = SenderOf(sender, c.channel)) {
        std::vector<uint8_t> m{kViewerJoined};
        Put16(m, c.userId);
        Queue(*s, m);
      }
      return;
    }
    case kInputCmd: {
      // To the sender this client watches, stamped with its user id.
      if (n != 11 || c.watching < 0) return;
      if (Client* s = SenderOf(uint16_t(c.watching), c.channel)) {
        std::vector<uint8_t> m{kInputOut};
        Put16(m, c.userId);
        m.insert(m.end(), p + 1, p + n);
        Queue(*s, m);
      }
      return;
    }
    case kStopCmd:
      c.sending = false;
      c.watching = -1;
      return;
    case kPiece: {
      if (n < 5 || !c.sending) return;
      std::vector<uint8_t> m{kPieceOut};
      Put16(m, c.userId);
      m.insert(m.end(), p + 1, p + n);
      for (auto& [fd, v] : m_clients)
        if (v.fd >= 0 && v.id != c.id && v.watching == int(c.userId) && v.channel == c.channel) Queue(v, m);
      return;
    }
    case kKeepAlive:
      Queue(c, {kKeepAlive});
      return;
    default:
      return;
  }
}

void ScreenServerDouble::CloseClient(Client& c) {
  if (c.fd < 0) return;
  ::shutdown(c.fd, SHUT_RDWR);
  ::close(c.fd);
  c.fd = -1;
  m_cv.notify_all();
}

bool ScreenServerDouble::Flush(Client& c) {
  if (serverdouble::SendQueued(c.fd, c.out, c.outPos)) return true;
  CloseClient(c);
  return false;
}

void ScreenServerDouble::Run() {
  std::vector<uint8_t> rbuf(65536 + 4);
  for (;;) {
    std::vector<pollfd> fds;
    {
      std::lock_guard<std::mutex> lock(m_mu);
      if (m_stop) return;
      for (auto& [fd, c] : m_clients) {
        const bool byId = std::find(m_toClose.begin(), m_toClose.end(), c.id) != m_toClose.end();
        const bool byUser = c.loggedIn && std::find(m_usersToClose.begin(), m_usersToClose.end(), c.userId) !=
                                              m_usersToClose.end();
        if (byId || byUser) CloseClient(c);
      }
      m_toClose.clear();
      m_usersToClose.clear();
      for (auto it = m_clients.begin(); it != m_clients.end();) {
        if (it->second.fd < 0) {
          it = m_clients.erase(it);
          m_cv.notify_all();
        } else {
          ++it;
        }
      }
      fds.push_back({m_serve.WakeFd(), POLLIN, 0});
      fds.push_back({m_listenFd, POLLIN, 0});
      if (m_assistFd >= 0) fds.push_back({m_assistFd, POLLIN, 0});
      for (auto& [fd, c] : m_clients)
        fds.push_back({c.fd, short((m_stopReading ? 0 : POLLIN) | (c.out.size() > c.outPos ? POLLOUT : 0)), 0});
    }
    if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) return;
    std::lock_guard<std::mutex> lock(m_mu);
    // The wake pipe is read only when it was poked: a relayed message costs
    // no read that finds nothing.
    if (fds[0].revents) m_serve.Drain();
    for (const pollfd& pf : fds) {
      if (!pf.revents || pf.fd == m_serve.WakeFd()) continue;
      if (pf.fd == m_listenFd || pf.fd == m_assistFd) {
        int fd = ::accept4(pf.fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0) {
          int one = 1;
          setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
          Client c;
          c.fd = fd;
          c.id = m_nextId++;
          c.channel = pf.fd == m_assistFd ? 1 : 0;
          m_clients[fd] = std::move(c);
          m_cv.notify_all();
        }
        continue;
      }
      auto it = m_clients.find(pf.fd);
      if (it == m_clients.end() || it->second.fd < 0) continue;
      Client& c = it->second;
      if ((pf.revents & POLLOUT) && !Flush(c)) continue;
      if (pf.revents & (POLLIN | POLLHUP | POLLERR)) {
        if (m_stopReading && !(pf.revents & (POLLHUP | POLLERR))) continue;
        const bool open = serverdouble::ReadFrames(c.fd, c.in, rbuf, [&](const uint8_t* p, size_t n) {
          Handle(c, p, n);
          return c.fd >= 0;
        });
        if (!open) CloseClient(c);
      }
    }
    // What the messages just handled queued goes out now, as a server
    // relays at once; the next poll sends what the sockets did not take.
    for (auto& [fd, c] : m_clients)
      if (c.fd >= 0 && c.out.size() > c.outPos) Flush(c);
  }
}

}  // namespace screendouble

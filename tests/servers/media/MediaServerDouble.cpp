#include "MediaServerDouble.h"

#include "ServerDoubleNet.h"
#include "TestWait.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "MediaProtocol.h"
#include "StreamPacket.h"

namespace mediadouble {

namespace {

uint64_t RealMs() {
  return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count());
}

int BindUdp(uint16_t* port, uint32_t addr = INADDR_LOOPBACK) {
  int s = ::socket(AF_INET, SOCK_DGRAM, 0);
  if (s < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(addr);
  a.sin_port = htons(*port);
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(s);
    return -1;
  }
  // A client's burst of video (a key frame is hundreds of packets) must not
  // overflow the socket: the only loss a test sees is the network model's.
  int size = 8 << 20;  // the kernel caps it at its maximum
  ::setsockopt(s, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  ::setsockopt(s, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
  socklen_t len = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  *port = ntohs(a.sin_port);
  return s;
}

bool SendAll(int fd, const uint8_t* p, size_t n) {
  while (n > 0) {
    ssize_t r = ::send(fd, p, n, MSG_NOSIGNAL);
    if (r <= 0) return false;
    p += r;
    n -= size_t(r);
  }
  return true;
}

}  // namespace

// ---- stream server ----------------------------------------------------------

StreamServerDouble::StreamServerDouble() = default;
StreamServerDouble::~StreamServerDouble() { Stop(); }

bool StreamServerDouble::Start(int portCount) {
  for (int i = 0; i < portCount; ++i) {
    uint16_t port = 0;
    int s = BindUdp(&port);
    if (s < 0) return false;
    m_socks.push_back(s);
    m_ports.push_back(port);
  }
  m_unlistedSock = BindUdp(&m_unlistedPort);
  if (m_unlistedSock < 0) return false;
  uint16_t otherPort = m_ports.empty() ? 0 : m_ports[0];
  m_otherSock = BindUdp(&otherPort, INADDR_LOOPBACK + 1);  // 127.0.0.2
  if (m_otherSock < 0) return false;
  m_stop = false;
  m_thread = std::thread([this] { Run(); });
  return true;
}

void StreamServerDouble::Stop() {
  m_stop = true;
  if (m_thread.joinable()) m_thread.join();
  for (int s : m_socks) ::close(s);
  m_socks.clear();
  if (m_unlistedSock >= 0) ::close(m_unlistedSock);
  m_unlistedSock = -1;
  if (m_otherSock >= 0) ::close(m_otherSock);
  m_otherSock = -1;
}

void StreamServerDouble::SetNetwork(const NetModelConfig& cfg) {
  std::lock_guard<std::mutex> lock(m_mu);
  m_net = std::make_unique<NetModel>(cfg);
}

void StreamServerDouble::SendUdp(int sock, uint32_t addr, uint16_t port, const uint8_t* p, size_t n) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(addr);
  a.sin_port = htons(port);
  ::sendto(sock, p, n, 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
}

void StreamServerDouble::Run() {
  std::vector<pollfd> fds;
  for (int s : m_socks) fds.push_back({s, POLLIN, 0});
  uint8_t buf[4096];
  while (!m_stop) {
    for (auto& f : fds) f.revents = 0;
    if (::poll(fds.data(), fds.size(), 2) == 0) {
      std::lock_guard<std::mutex> lock(m_mu);
      ++m_quietPasses;
      m_cv.notify_all();
    }
    for (size_t i = 0; i < fds.size(); ++i) {
      if (!(fds[i].revents & POLLIN)) continue;
      sockaddr_in from{};
      socklen_t fl = sizeof from;
      ssize_t n = ::recvfrom(fds[i].fd, buf, sizeof buf, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &fl);
      if (n <= 0) continue;
      uint32_t addr = ntohl(from.sin_addr.s_addr);
      uint16_t port = ntohs(from.sin_port);
      if (buf[0] == ST_PACKET_HELLO && n >= 3) {
        uint16_t id = LoadLE16(buf + 1);
        HelloMode mode = m_helloMode;
        {
          std::lock_guard<std::mutex> lock(m_mu);
          m_clients[id] = {addr, port};
        }
        uint8_t answer[3];
        WriteHello(answer, 0);
        if (mode == HelloMode::Answer) SendUdp(fds[i].fd, addr, port, answer, 3);
        if (mode == HelloMode::FromUnlistedPort) SendUdp(m_unlistedSock, addr, port, answer, 3);
        if (mode == HelloMode::FromOtherAddress) SendUdp(m_otherSock, addr, port, answer, 3);
        {
          // Counted once the answer is out, so that a test seeing the count
          // knows the answer is on its way.
          std::lock_guard<std::mutex> lock(m_mu);
          m_hellosOnPort[m_ports[i]]++;
          if (mode == HelloMode::Answer || mode == HelloMode::FromUnlistedPort || mode == HelloMode::FromOtherAddress)
            ++m_hellosAnswered;
        }
        m_cv.notify_all();
        continue;
      }
      OnClientPacket(buf, size_t(n), false, addr, port);
    }
    // Deliver what the network model lets through now.
    std::vector<std::pair<uint16_t, Bytes>> due;
    {
      std::lock_guard<std::mutex> lock(m_mu);
      if (m_net) {
        for (auto& p : m_net->Receive(RealMs())) {
          uint16_t target = LoadLE16(p.data.data());
          due.emplace_back(target, Bytes(p.data.begin() + 2, p.data.end()));
        }
      }
    }
    for (auto& d : due) Deliver(d.first, d.second);
  }
}

void StreamServerDouble::OnClientPacket(const uint8_t* pkt, size_t len, bool viaRelay, uint32_t addr,
                                        uint16_t port) {
  if (len < 6) return;
  uint8_t kind = pkt[0];
  uint16_t id = LoadLE16(pkt + 1);
  {
    std::lock_guard<std::mutex> lock(m_mu);
    m_packets[{id, kind}]++;
    if (viaRelay) m_relayed[id]++;
    // A loss report names the reported stream; its sender is the reporter.
    uint16_t sender = (kind == ST_PACKET_LOSS_REPORT && len >= 5) ? LoadLE16(pkt + 3) : id;
    if (!viaRelay && addr) m_clients[sender] = {addr, port};
  }
  m_cv.notify_all();
  std::vector<uint16_t> targets;
  if (kind == ST_PACKET_LOSS_REPORT) {
    if (len >= 39) targets.push_back(id);  // to the sender of the reported stream
  } else if (MediaControlDouble* control = m_control.load();
             (kind == ST_PACKET_AUDIO || kind == ST_PACKET_VIDEO) && control) {
    targets = control->Receivers(id, kind == ST_PACKET_AUDIO);
  }
  for (uint16_t t : targets) {
    Bytes p(pkt, pkt + len);
    std::unique_lock<std::mutex> lock(m_mu);
    if (m_net) {
      Bytes tagged(2);
      StoreLE16(tagged.data(), t);
      tagged.insert(tagged.end(), p.begin(), p.end());
      bool arrives = m_net->Send(tagged.data(), tagged.size(), RealMs());
      m_forwarded.push_back({t, p, !arrives});
      continue;
    }
    lock.unlock();
    Deliver(t, p);
  }
}

void StreamServerDouble::Deliver(uint16_t mediaId, const Bytes& pkt) {
  if (MediaControlDouble* control = m_control.load(); control && control->IsRelayClient(mediaId)) {
    control->RelayToClient(mediaId, pkt);
    return;
  }
  SendToClient(mediaId, pkt);
}

void StreamServerDouble::SendToClient(uint16_t mediaId, const Bytes& pkt) {
  if (MediaControlDouble* control = m_control.load(); control && control->IsRelayClient(mediaId)) {
    control->RelayToClient(mediaId, pkt);
    return;
  }
  Client c;
  {
    std::lock_guard<std::mutex> lock(m_mu);
    auto it = m_clients.find(mediaId);
    if (it == m_clients.end()) return;
    c = it->second;
  }
  int sock = m_helloMode == HelloMode::FromOtherAddress ? m_otherSock : m_socks.empty() ? -1 : m_socks[0];
  if (sock >= 0) SendUdp(sock, c.addr, c.port, pkt.data(), pkt.size());
}

void StreamServerDouble::SendToClientFrom(uint16_t fromPort, bool other, uint16_t mediaId, const Bytes& pkt) {
  Client c;
  {
    std::lock_guard<std::mutex> lock(m_mu);
    auto it = m_clients.find(mediaId);
    if (it == m_clients.end()) return;
    c = it->second;
  }
  int sock = other ? m_otherSock : fromPort == m_unlistedPort ? m_unlistedSock : -1;
  for (size_t i = 0; !other && i < m_ports.size(); ++i)
    if (m_ports[i] == fromPort) sock = m_socks[i];
  if (sock >= 0) SendUdp(sock, c.addr, c.port, pkt.data(), pkt.size());
}

int StreamServerDouble::HellosOnPort(uint16_t port) {
  std::lock_guard<std::mutex> lock(m_mu);
  return m_hellosOnPort[port];
}
int StreamServerDouble::HellosAnswered() {
  std::lock_guard<std::mutex> lock(m_mu);
  return m_hellosAnswered;
}
int StreamServerDouble::PacketsFrom(uint16_t mediaId, uint8_t kind) {
  std::lock_guard<std::mutex> lock(m_mu);
  return m_packets[{mediaId, kind}];
}
int StreamServerDouble::RelayedPacketsFrom(uint16_t mediaId) {
  std::lock_guard<std::mutex> lock(m_mu);
  return m_relayed[mediaId];
}
std::vector<StreamServerDouble::Forwarded> StreamServerDouble::ForwardedPackets() {
  std::lock_guard<std::mutex> lock(m_mu);
  return m_forwarded;
}

bool StreamServerDouble::WaitUntil(const std::function<bool()>& pred, int realMs) {
  return veltest::WaitOn(m_cv, m_mu, pred, realMs);
}

namespace {
// Two quiet passes: the second one's poll began after the call, so it saw
// everything queued on the sockets by then, and found it handled.
template <class Mutex, class CondVar>
bool WaitTwoQuietPasses(Mutex& mu, CondVar& cv, const uint64_t& passes, int realMs) {
  uint64_t start;
  {
    std::lock_guard<Mutex> lock(mu);
    start = passes;
  }
  return veltest::WaitOn(
      cv, mu,
      [&] {
        std::lock_guard<Mutex> lock(mu);
        return passes >= start + 2;
      },
      realMs);
}
}  // namespace

bool StreamServerDouble::WaitQuiet(int realMs) { return WaitTwoQuietPasses(m_mu, m_cv, m_quietPasses, realMs); }

// ---- control link -------------------------------------------------------------

MediaControlDouble::MediaControlDouble() = default;
MediaControlDouble::~MediaControlDouble() { Stop(); }

uint16_t MediaControlDouble::Start() {
  uint16_t port = 0;
  m_listen = serverdouble::ListenLoopback(&port);
  if (m_listen < 0) return 0;
  m_port = port;
  m_stop = false;
  m_thread = std::thread([this] { Run(); });
  return m_port;
}

void MediaControlDouble::Stop() {
  m_stop = true;
  if (m_thread.joinable()) m_thread.join();
  std::lock_guard<std::recursive_mutex> lock(m_mu);
  for (auto& c : m_conns)
    if (c->fd >= 0) ::close(c->fd);
  m_conns.clear();
  if (m_listen >= 0) ::close(m_listen);
  m_listen = -1;
}

void MediaControlDouble::Run() {
  uint8_t buf[8192];
  while (!m_stop) {
    if (m_refuse && m_listen >= 0) {
      ::close(m_listen);
      m_listen = -1;
    } else if (!m_refuse && m_listen < 0) {
      uint16_t port = m_port;
      m_listen = serverdouble::ListenLoopback(&port);
    }
    {
      std::lock_guard<std::recursive_mutex> lock(m_mu);
      m_listening = m_listen >= 0;
    }
    std::vector<pollfd> fds{{m_listen, POLLIN, 0}};
    {
      std::lock_guard<std::recursive_mutex> lock(m_mu);
      for (auto& c : m_conns) fds.push_back({c->fd, POLLIN, 0});
    }
    const int ready = ::poll(fds.data(), fds.size(), 2);
    if (m_listen >= 0 && (fds[0].revents & POLLIN)) {
      int fd = ::accept(m_listen, nullptr, nullptr);
      if (fd >= 0) m_accepts++;
      if (fd >= 0 && m_hangUp) {
        ::close(fd);
      } else if (fd >= 0) {
        // Small replies go out at once: with Nagle's rule a frame could wait
        // for the client's delayed acknowledgement (40 ms of real time, while
        // a test steps the client's clock on).
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        std::lock_guard<std::recursive_mutex> lock(m_mu);
        auto c = std::make_unique<Conn>();
        c->fd = fd;
        m_conns.push_back(std::move(c));
      }
    }
    std::lock_guard<std::recursive_mutex> lock(m_mu);
    for (size_t i = 1; i < fds.size(); ++i) {
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      Conn* c = nullptr;
      for (auto& cc : m_conns)
        if (cc->fd == fds[i].fd) c = cc.get();
      if (!c) continue;
      ssize_t n = ::recv(c->fd, buf, sizeof buf, MSG_DONTWAIT);
      if (n <= 0) {
        ::close(c->fd);
        c->fd = -1;
        continue;
      }
      c->in.insert(c->in.end(), buf, buf + n);
      while (c->in.size() >= 4) {
        uint32_t len = LoadLE32(c->in.data());
        if (c->in.size() < 4 + size_t(len)) break;
        Bytes msg(c->in.begin() + 4, c->in.begin() + 4 + long(len));
        c->in.erase(c->in.begin(), c->in.begin() + 4 + long(len));
        OnMessage(*c, msg.data(), msg.size());
      }
    }
    for (size_t i = 0; i < m_conns.size();)
      if (m_conns[i]->fd < 0) {
        // A receiver that left receives nothing any more.
        // (A dropped client is no longer logged in but keeps its id.)
        if (m_conns[i]->mediaId && m_sendWhileReceived) {
          const uint16_t gone = m_conns[i]->mediaId;
          for (bool audio : {false, true})
            for (auto& [id, receivers] : audio ? m_audioRecv : m_videoRecv) {
              bool hadOthers = HasOthers(receivers, id);
              if (receivers.erase(gone)) FollowReceivers(id, audio, hadOthers);
            }
        }
        m_conns.erase(m_conns.begin() + long(i));
      } else {
        ++i;
      }
    if (ready == 0) ++m_quietPasses;
    m_cv.notify_all();
  }
}

bool MediaControlDouble::SendTo(Conn& c, const uint8_t* m, size_t n) {
  if (c.fd < 0) return false;
  // Length and message in one write, so that a frame leaves as one segment.
  Bytes frame(4 + n);
  StoreLE32(frame.data(), uint32_t(n));
  if (n) std::memcpy(frame.data() + 4, m, n);
  return SendAll(c.fd, frame.data(), frame.size());
}

MediaControlDouble::Conn* MediaControlDouble::Find(uint16_t mediaId) {
  for (auto& c : m_conns)
    if (c->fd >= 0 && c->loggedIn && c->mediaId == mediaId) return c.get();
  return nullptr;
}

void MediaControlDouble::OnMessage(Conn& c, const uint8_t* m, size_t n) {
  LogEntry entry{n >= 2 ? LoadLE16(m) : uint16_t(0), n};
  if (c.loggedIn)
    m_log[c.mediaId].push_back(entry);
  else
    c.early.push_back(entry);
  MdMessage msg;
  if (MdParseClientMessage(m, int(n), &msg) != MdParse::Ok) return;
  m_counts[msg.wCmdID]++;
  uint8_t out[200];
  switch (msg.wCmdID) {
    case REQUEST_MD_LOGIN: {
      bool ok = msg.dwValue == m_access;
      std::vector<WORD> ports;
      if (StreamServerDouble* stream = m_stream.load())
        for (uint16_t p : stream->Ports()) ports.push_back(p);
      ports.push_back(0);
      if (ok) {
        c.loggedIn = true;
        c.mediaId = msg.wMediaID;
        m_logins[msg.wMediaID]++;
        auto& log = m_log[msg.wMediaID];
        log.insert(log.end(), c.early.begin(), c.early.end());
      }
      c.early.clear();
      SendTo(c, out, size_t(MdBuildLoginResponse(out, ok ? 0 : 1, ports.data())));
      // Receivers that asked before the owner came.
      if (ok) {
        FollowReceivers(msg.wMediaID, false, false);
        FollowReceivers(msg.wMediaID, true, false);
      }
      break;
    }
    case REQUEST_MD_START_RECV_AUDIO:
    case REQUEST_MD_START_RECV_VIDEO: {
      bool audio = msg.wCmdID == REQUEST_MD_START_RECV_AUDIO;
      auto& receivers = (audio ? m_audioRecv : m_videoRecv)[msg.wMediaID];
      bool hadOthers = HasOthers(receivers, msg.wMediaID);
      receivers.insert(c.mediaId);
      if (!m_withhold)
        SendTo(c, out,
               size_t(MdBuildMediaIdResponse(out, audio ? RESPONSE_MD_START_RECV_AUDIO : RESPONSE_MD_START_RECV_VIDEO,
                                             0, msg.wMediaID)));
      FollowReceivers(msg.wMediaID, audio, hadOthers);
      break;
    }
    case REQUEST_MD_STOP_RECV_AUDIO:
    case REQUEST_MD_STOP_RECV_VIDEO: {
      bool audio = msg.wCmdID == REQUEST_MD_STOP_RECV_AUDIO;
      auto& receivers = (audio ? m_audioRecv : m_videoRecv)[msg.wMediaID];
      bool hadOthers = HasOthers(receivers, msg.wMediaID);
      receivers.erase(c.mediaId);
      FollowReceivers(msg.wMediaID, audio, hadOthers);
      break;
    }
    case REQUEST_MD_PAUSE_RECV_VIDEO:
      if (msg.bByte)
        m_paused[c.mediaId].insert(msg.wMediaID);
      else
        m_paused[c.mediaId].erase(msg.wMediaID);
      break;
    case REQUEST_MD_KEEPALIVE: SendTo(c, out, size_t(MdBuildPlainResponse(out, RESPONSE_MD_KEEPALIVE, 0))); break;
    case REQUEST_MD_TCP_RELAY:
      m_relayFlags[c.mediaId].push_back(msg.bByte);
      m_relay[c.mediaId] = msg.bByte != 0;
      break;
    case NOTIFY_MD_UDP_DATA:
      if (StreamServerDouble* stream = m_stream.load()) stream->OnClientPacket(msg.pData, size_t(msg.nDataLen), true, 0, 0);
      break;
    default: break;
  }
}

bool MediaControlDouble::HasOthers(const std::set<uint16_t>& receivers, uint16_t mediaId) {
  for (uint16_t r : receivers)
    if ((r & ~3) != (mediaId & ~3)) return true;
  return false;
}

void MediaControlDouble::FollowReceivers(uint16_t mediaId, bool audio, bool hadOthers) {
  if (!m_sendWhileReceived) return;
  bool hasOthers = HasOthers((audio ? m_audioRecv : m_videoRecv)[mediaId], mediaId);
  if (hasOthers == hadOthers) return;
  if (hasOthers)
    audio ? SendStartSendAudio(mediaId) : SendStartSendVideo(mediaId);
  else
    audio ? SendStopSendAudio(mediaId) : SendStopSendVideo(mediaId);
}

bool MediaControlDouble::SendRaw(uint16_t mediaId, const Bytes& msg) {
  std::lock_guard<std::recursive_mutex> lock(m_mu);
  Conn* c = Find(mediaId);
  return c && SendTo(*c, msg.data(), msg.size());
}

bool MediaControlDouble::SendStartSendVideo(uint16_t id) {
  Bytes b(12);
  MdBuildMediaIdResponse(b.data(), RESPONSE_MD_START_SEND_VIDEO, 0, id);
  return SendRaw(id, b);
}
bool MediaControlDouble::SendStopSendVideo(uint16_t id) {
  Bytes b(10);
  MdBuildPlainResponse(b.data(), RESPONSE_MD_STOP_SEND_VIDEO, 0);
  return SendRaw(id, b);
}
bool MediaControlDouble::SendStartSendAudio(uint16_t id) {
  Bytes b(10);
  MdBuildPlainResponse(b.data(), RESPONSE_MD_START_SEND_AUDIO, 0);
  return SendRaw(id, b);
}
bool MediaControlDouble::SendStopSendAudio(uint16_t id) {
  Bytes b(10);
  MdBuildPlainResponse(b.data(), RESPONSE_MD_STOP_SEND_AUDIO, 0);
  return SendRaw(id, b);
}
bool MediaControlDouble::SendChangeVideoSize(uint16_t id, uint16_t sizeType) {
  Bytes b(16);
  MdBuildSizeResponse(b.data(), sizeType);
  return SendRaw(id, b);
}
bool MediaControlDouble::SendRecvListNotify(uint16_t id, uint16_t aboutId, bool audio) {
  Bytes b(17);
  MdBuildRecvListNotify(b.data(), aboutId, audio);
  return SendRaw(id, b);
}

void MediaControlDouble::DropClient(uint16_t mediaId) {
  std::lock_guard<std::recursive_mutex> lock(m_mu);
  if (Conn* c = Find(mediaId)) {
    ::shutdown(c->fd, SHUT_RDWR);
    c->loggedIn = false;
  }
}

bool MediaControlDouble::RelayToClient(uint16_t mediaId, const Bytes& pkt) {
  Bytes b(10 + pkt.size());
  if (!MdBuildUdpData(b.data(), pkt.data(), int(pkt.size()))) return false;
  std::lock_guard<std::recursive_mutex> lock(m_mu);
  bool sent = SendRaw(mediaId, b);
  if (sent) m_relayedTo[mediaId]++;
  return sent;
}

int MediaControlDouble::RelayedTo(uint16_t mediaId) {
  std::lock_guard<std::recursive_mutex> lock(m_mu);
  return m_relayedTo[mediaId];
}

bool MediaControlDouble::IsRelayClient(uint16_t mediaId) {
  std::lock_guard<std::recursive_mutex> lock(m_mu);
  return m_relay[mediaId];
}

std::vector<uint16_t> MediaControlDouble::Receivers(uint16_t mediaId, bool audio) {
  std::lock_guard<std::recursive_mutex> lock(m_mu);
  std::vector<uint16_t> out;
  for (uint16_t r : (audio ? m_audioRecv : m_videoRecv)[mediaId])
    if (audio || !m_paused[r].count(mediaId)) out.push_back(r);
  return out;
}

bool MediaControlDouble::Listening() {
  std::lock_guard<std::recursive_mutex> lock(m_mu);
  return m_listening == !m_refuse;
}

std::vector<MediaControlDouble::LogEntry> MediaControlDouble::Log(uint16_t mediaId) {
  std::lock_guard<std::recursive_mutex> lock(m_mu);
  return m_log[mediaId];
}

std::set<uint16_t> MediaControlDouble::Paused(uint16_t mediaId) {
  std::lock_guard<std::recursive_mutex> lock(m_mu);
  return m_paused[mediaId];
}

int MediaControlDouble::Count(uint16_t cmd) {
  std::lock_guard<std::recursive_mutex> lock(m_mu);
  return m_counts[cmd];
}
std::vector<uint8_t> MediaControlDouble::RelayFlags(uint16_t mediaId) {
  std::lock_guard<std::recursive_mutex> lock(m_mu);
  return m_relayFlags[mediaId];
}
int MediaControlDouble::Logins(uint16_t mediaId) {
  std::lock_guard<std::recursive_mutex> lock(m_mu);
  return m_logins[mediaId];
}
bool MediaControlDouble::WaitUntil(const std::function<bool()>& pred, int realMs) {
  return veltest::WaitOn(m_cv, m_mu, pred, realMs);
}
bool MediaControlDouble::WaitQuiet(int realMs) { return WaitTwoQuietPasses(m_mu, m_cv, m_quietPasses, realMs); }

bool MediaServers::Start(uint32_t access, HelloMode mode, int ports) {
  if (!stream.Start(ports)) return false;
  stream.SetHelloMode(mode);
  stream.SetControl(&control);
  control.SetStreamServer(&stream);
  control.SetAccessValue(access);
  return control.Start() != 0;
}

MediaServers::~MediaServers() {
  control.Stop();
  stream.Stop();
}

}  // namespace mediadouble

// A media-share (stream) server double for tests: speaks the stream-server
// protocol (one command byte, then the body) over the tcpwire framing on
// 127.0.0.1, port chosen by the system. One thread serves every connection;
// each client has its own send queue.
//
// What it does:
// - 17 login (u16 id, u32 key): 129 with error 0, or the refusal code.
// - 19 request (u16 source id, u32 source key, BYTE bRec): 131 with error 0
//   (or 7 while requests are being refused); with bRec 1 the client becomes
//   a viewer of the source and gets the source's latest stream header at
//   once, then its media as it comes; bRec 0 ends that.
// - 50 from a source: a header (kind 0xAD) is kept as the source's latest;
//   every message goes to the source's viewers as sent.
// - 65 to a source: 1 when it gets its first viewer (or logs in while it has
//   viewers), 0 after its last viewer leaves.
// - 0x30 (greeting, keep-alive): logged only.
//
// Assumptions (the client's protocol does not say what a server does): the
// source key of a request must equal the key the source logged in with
// (else 131 with error 2); a request may name a source not yet logged in;
// nothing is accepted before a login except 0x30; a client's messages are
// never sent back to it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "ServerDoubleNet.h"

namespace sharedouble {

struct LoggedMessage {
  uint64_t timeMs;  // steady clock, since the double started
  int client;       // connection number, from 1
  bool fromClient;
  uint8_t command;  // 0 for an empty message
  size_t size;      // message bytes (without the 4-byte frame length)
  std::vector<uint8_t> head;  // the first 16 bytes
};

class ShareServerDouble {
 public:
  ShareServerDouble();
  ~ShareServerDouble();

  uint16_t Start();
  void Stop();
  uint16_t Port() const { return m_port; }

  // ---- switches
  void SetLoginResult(uint16_t error);     // 0 accepts
  void SetNeverAnswer(bool on);            // logins and requests get no answer
  void SetCloseAfterLogin(bool on);        // the link closes right after 129
  void CloseLink(int client);              // drop a client
  void RefuseRequests(int times);          // the next n requests get 131 with error 7
  void SetStopReading(bool on);            // stops reading from every client
  void SetDropMedia(double share, uint32_t seed);  // drops that share of forwarded media
  void SendRaw(int client, const std::vector<uint8_t>& message);
  // The port stops listening (connects are refused) or listens again; returns
  // once the serving thread has done it.
  void SetRefuseConnections(bool on);

  // ---- what happened
  std::vector<LoggedMessage> Log() const;
  std::vector<LoggedMessage> LogOf(int client) const;
  int Count(bool fromClient, uint8_t command) const;
  int Accepted() const { return m_accepted.load(); }
  int Connected() const;
  // Bytes queued for a client and not yet written to its socket.
  size_t Unsent(int client) const;
  // Waits (real time, with a deadline) until pred holds; pred may use the getters.
  bool WaitFor(const std::function<bool()>& pred, int timeoutMs = 20000) const;

 private:
  struct Client {
    int fd = -1;
    int id = 0;
    bool loggedIn = false;
    uint16_t loginId = 0;
    uint32_t loginKey = 0;
    bool closeAfterFlush = false;
    std::vector<uint8_t> in, out;
    size_t outPos = 0;
  };
  struct Source {
    std::vector<uint8_t> header;  // the whole command 50 carrying it
    std::set<int> viewers;        // client ids
  };
  void Run();
  void Handle(Client& c, const uint8_t* p, size_t n);
  void Queue(Client& c, const std::vector<uint8_t>& message);
  Client* ById(int id);
  Client* SourceClient(uint16_t loginId);
  void LeaveAll(Client& c);
  void Record(int client, bool fromClient, const uint8_t* p, size_t n);
  void Wake();
  void CloseClient(Client& c);
  bool DropThis();

  mutable std::mutex m_mu;
  mutable std::condition_variable m_cv;
  serverdouble::ServeThread m_serve;
  int m_listenFd = -1;
  uint16_t m_port = 0;
  bool m_stop = false;
  std::map<int, Client> m_clients;  // by fd
  std::map<uint16_t, Source> m_sources;
  int m_nextId = 1;
  std::atomic<int> m_accepted{0};
  uint16_t m_loginResult = 0;
  bool m_neverAnswer = false, m_closeAfterLogin = false, m_stopReading = false;
  int m_refuseRequests = 0;
  bool m_refuseConnections = false, m_listening = true;
  double m_dropShare = 0;
  uint32_t m_rng = 1;
  std::vector<int> m_toClose;
  std::vector<std::pair<int, std::vector<uint8_t>>> m_raw;
  std::vector<LoggedMessage> m_log;
  uint64_t m_t0 = 0;
};

}  // namespace sharedouble

// A screen-server double for tests: speaks the screen library's protocol
// (deskshare's ScreenWire.h: one command byte, then the body) over the
// tcpwire framing on 127.0.0.1, port chosen by the system. One thread
// serves every connection; each client has its own send queue.
//
// What it does:
// - 0x01 login (u16 id, u32 key): 0x81 with 0 when the key is the user's
//   (KeyOf), else 0x81 with 2 (wrong key) and nothing more is served.
// - 0x02 send: the client is a sender; 0x82 with 0; when it already has
//   viewers it gets 0x86 (send a refresh).
// - 0x03 receive (u16 sender id, u32 sender key): answered 0x83 with 0 only
//   when the key is that sender's key; the client then gets the sender's
//   pieces and the sender gets 0x86. Any other key: 0x83 with 2, nothing
//   forwarded.
// - 0x04 stop: ends the client's sending and receiving.
// - 0x05 piece (u32 flags, piece): to each viewer of the sender as 0x85
//   (u16 sender id, u32 flags, piece).
// - 0x06 keep-alive: answered with 0x06.
// - 0x07 input (10 bytes): to the sender the client watches as 0x87 (u16
//   the client's user id, the 10 bytes); from a client watching no one it
//   goes nowhere.
// A viewer stays a viewer of a sender id while its link lasts, also while
// the sender is away (it gets the pieces again when the sender is back).
// Keys are logged as lengths only. Remote assistance is served the same way
// on the port two above (AssistPort), apart from the broadcasts.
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

namespace screendouble {

struct LoggedMessage {
  int client;       // connection number, from 1
  bool fromClient;
  uint8_t command;  // 0 for an empty message
  size_t size;      // message bytes (without the 4-byte frame length)
  uint32_t flags;   // of a piece (0x05 / 0x85), else 0
};

class ScreenServerDouble {
 public:
  ScreenServerDouble();
  ~ScreenServerDouble();

  uint16_t Start();
  void Stop();
  uint16_t Port() const { return m_port; }
  // Remote assistance: the same service on Port() + 2, apart from the
  // broadcasts (a viewer there sees only a sender there); 0 when that port
  // could not be had.
  uint16_t AssistPort() const { return m_assistFd >= 0 ? uint16_t(m_port + 2) : 0; }

  // The key each user logs in with (and viewers must name); by default
  // every key is accepted at login and a viewer must name the sender's
  // login key.
  void SetKeyOf(std::function<uint32_t(uint16_t userId)> keyOf);

  // ---- switches
  void SetRefuseLogins(bool on);        // logins get 0x81 with 1
  void CloseLink(int client);           // drop a client
  void CloseUser(uint16_t userId);      // drop every link of that user
  void SetStopReading(bool on);         // stops reading from every client

  // ---- what happened
  std::vector<LoggedMessage> Log() const;
  std::vector<LoggedMessage> LogOf(int client) const;
  int Count(bool fromClient, uint8_t command) const;
  // The client number of the latest logged-in link of that user (0: none).
  int ClientOf(uint16_t userId) const;
  int Connected() const;
  // Waits (real time, with a deadline) until pred holds; pred may use the getters.
  bool WaitFor(const std::function<bool()>& pred, int timeoutMs = 20000) const;

 private:
  struct Client {
    int fd = -1;
    int id = 0;
    bool loggedIn = false;
    bool sending = false;
    uint16_t userId = 0;
    uint32_t key = 0;
    int watching = -1;  // sender's user id, -1 none
    int channel = 0;    // 0 broadcast port, 1 remote-assistance port
    std::vector<uint8_t> in, out;
    size_t outPos = 0;
  };
  void Run();
  void Handle(Client& c, const uint8_t* p, size_t n);
  void Queue(Client& c, const std::vector<uint8_t>& message);
  Client* SenderOf(uint16_t userId, int channel);
  bool HasViewers(uint16_t userId, int channel);
  void Record(int client, bool fromClient, const uint8_t* p, size_t n);
  void Wake();
  void CloseClient(Client& c);
  // Sends what the client's queue holds, as far as its socket takes it;
  // false when the link failed and was closed.
  bool Flush(Client& c);

  mutable std::mutex m_mu;
  mutable std::condition_variable m_cv;
  serverdouble::ServeThread m_serve;
  int m_listenFd = -1;
  int m_assistFd = -1;
  uint16_t m_port = 0;
  bool m_stop = false;
  std::map<int, Client> m_clients;  // by fd
  int m_nextId = 1;
  std::function<uint32_t(uint16_t)> m_keyOf;
  std::map<uint16_t, uint32_t> m_loginKeys;  // keys users logged in with
  bool m_refuseLogins = false, m_stopReading = false;
  std::vector<int> m_toClose;
  std::vector<uint16_t> m_usersToClose;
  std::vector<LoggedMessage> m_log;
};

}  // namespace screendouble

// Doubles of the media server for tests, on 127.0.0.1 with ports chosen by
// the system:
//
// MediaControlDouble: the TCP control link (tcpwire framing, 4-byte
// little-endian length then the message). It answers the hello, the media
// login (checking the access value; wResult 1 when it differs) with the port
// list of the stream double, confirms start-receive requests (unless
// confirmations are withheld), answers keep-alives, sends start/stop and
// size commands and re-request notices on the test's request, records the
// relay flag of each client, carries relay messages in both directions
// through the stream double, and can drop a client's link (the client may
// connect again) or refuse connections for a while. With the send-while-
// received switch (off unless set; the demo sets it) it stands in for the
// server's own policy as we assume it: when another participant first asks
// to receive a media id, its owner is told to start sending (0x1212 video,
// 0x1222 audio, also when the owner logs in after the request), and told to
// stop (0x1213, 0x1223) once no other participant receives it (a stop
// request or a receiver's link closing). A client asking for its own ids
// does not count. A pause request (0x1115)
// stops that video for that client until resumed. Every message a client
// sends is logged with its size, per client.
//
// StreamServerDouble: the UDP stream server. It answers a hello from the
// port it was sent to, forwards audio and video of a media id to every
// client that asked for it (through the control double), forwards loss
// reports to the sender of the reported stream, and hands packets for
// relay-mode clients to the control double. Switches: never answer hellos,
// answer from a port that is not in the list, answer (and send) from the first
// listed port on 127.0.0.2 (a multi-homed server), stop answering; seeded loss,
// duplication, reordering and delay on what it forwards (NetModel).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "NetModel.h"

namespace mediadouble {

using Bytes = std::vector<uint8_t>;

class MediaControlDouble;

enum class HelloMode { Answer, Never, FromUnlistedPort, FromOtherAddress, StopAnswering };

class StreamServerDouble {
 public:
  StreamServerDouble();
  ~StreamServerDouble();
  // Binds `portCount` UDP ports on 127.0.0.1 and starts; false on failure.
  bool Start(int portCount = 2);
  void Stop();
  std::vector<uint16_t> Ports() const { return m_ports; }
  uint16_t UnlistedPort() const { return m_unlistedPort; }

  void SetControl(MediaControlDouble* control) { m_control = control; }
  void SetHelloMode(HelloMode mode) { m_helloMode = mode; }
  // Impairments of what the double forwards (not of its hello answers).
  void SetNetwork(const NetModelConfig& cfg);

  // A stream packet from a client (UDP or relayed); routes it.
  void OnClientPacket(const uint8_t* pkt, size_t len, bool viaRelay, uint32_t addr, uint16_t port);
  // Sends a stream packet to one client as the server would (UDP or relay).
  void SendToClient(uint16_t mediaId, const Bytes& pkt);
  // The same by UDP from one of the double's own sockets: a listed port, the
  // unlisted port, or (other = true) the first listed port on 127.0.0.2.
  void SendToClientFrom(uint16_t fromPort, bool other, uint16_t mediaId, const Bytes& pkt);

  // Observations. A hello is counted once it has been answered (or, in the
  // modes that do not answer, once it has been read).
  int HellosOnPort(uint16_t port);
  int HellosAnswered();
  int PacketsFrom(uint16_t mediaId, uint8_t kind);
  int RelayedPacketsFrom(uint16_t mediaId);
  // Every packet offered to the network model (since the first SetNetwork;
  // a later one changes the model, not the log), in order, with its fate.
  struct Forwarded {
    uint16_t to = 0;
    Bytes pkt;
    bool lost = false;
  };
  std::vector<Forwarded> ForwardedPackets();
  bool WaitUntil(const std::function<bool()>& pred, int realMs = 5000);
  // Waits until everything the clients had sent by the call has been read
  // and routed (what the network model delays excepted): the double's
  // thread found its sockets empty after the call.
  bool WaitQuiet(int realMs = 5000);

 private:
  struct Client {
    uint32_t addr = 0;
    uint16_t port = 0;
  };
  void Run();
  void Deliver(uint16_t mediaId, const Bytes& pkt);
  void SendUdp(int sock, uint32_t addr, uint16_t port, const uint8_t* p, size_t n);

  std::vector<int> m_socks;
  std::vector<uint16_t> m_ports;
  int m_unlistedSock = -1;
  uint16_t m_unlistedPort = 0;
  int m_otherSock = -1;  // 127.0.0.2, first listed port
  std::atomic<HelloMode> m_helloMode{HelloMode::Answer};
  std::atomic<MediaControlDouble*> m_control{nullptr};  // set while the double runs
  std::thread m_thread;
  std::atomic<bool> m_stop{false};
  std::mutex m_mu;
  std::condition_variable m_cv;
  std::map<uint16_t, Client> m_clients;
  std::map<uint16_t, int> m_hellosOnPort;
  int m_hellosAnswered = 0;
  std::map<std::pair<uint16_t, uint8_t>, int> m_packets;
  std::map<uint16_t, int> m_relayed;
  std::unique_ptr<NetModel> m_net;
  std::vector<Forwarded> m_forwarded;
  std::map<uint64_t, std::pair<uint16_t, Bytes>> m_inFlight;  // NetModel order -> target
  uint64_t m_quietPasses = 0;                                 // polls that found nothing to read
};

class MediaControlDouble {
 public:
  MediaControlDouble();
  ~MediaControlDouble();
  uint16_t Start();
  void Stop();
  uint16_t Port() const { return m_port; }

  void SetStreamServer(StreamServerDouble* s) { m_stream = s; }
  void SetAccessValue(uint32_t v) { m_access = v; }
  void SetWithholdConfirmations(bool w) { m_withhold = w; }
  void SetSendWhileReceived(bool on) { m_sendWhileReceived = on; }

  // Commands to a logged-in client.
  bool SendStartSendVideo(uint16_t mediaId);
  bool SendStopSendVideo(uint16_t mediaId);
  bool SendStartSendAudio(uint16_t mediaId);
  bool SendStopSendAudio(uint16_t mediaId);
  bool SendChangeVideoSize(uint16_t mediaId, uint16_t sizeType);
  bool SendRecvListNotify(uint16_t mediaId, uint16_t aboutId, bool audio);
  bool SendRaw(uint16_t mediaId, const Bytes& msg);
  // Closes the client's link; it may connect and log in again.
  void DropClient(uint16_t mediaId);
  // While set, connections are refused (the port stops listening).
  void SetRefuse(bool refuse) { m_refuse = refuse; }
  // While set, every accepted connection is closed at once, before any reply.
  void SetHangUp(bool hangUp) { m_hangUp = hangUp; }
  int Accepts() { return m_accepts; }
  // Whether the listening state follows SetRefuse yet.
  bool Listening();

  // Used by the stream double: relay a packet to a relay-mode client.
  bool RelayToClient(uint16_t mediaId, const Bytes& pkt);
  bool IsRelayClient(uint16_t mediaId);
  // Stream packets relayed to the client so far.
  int RelayedTo(uint16_t mediaId);
  // Media ids that asked to receive `mediaId`'s audio (or video).
  std::vector<uint16_t> Receivers(uint16_t mediaId, bool audio);

  // Observations.
  int Count(uint16_t cmd);
  std::vector<uint8_t> RelayFlags(uint16_t mediaId);  // every 0x1127 value, in order
  int Logins(uint16_t mediaId);
  // Every message of the client (id and size; the hello before the login
  // included), in order; a message shorter than 2 bytes has id 0.
  struct LogEntry {
    uint16_t cmd;
    size_t size;
  };
  std::vector<LogEntry> Log(uint16_t mediaId);
  // The media ids whose video the client has paused.
  std::set<uint16_t> Paused(uint16_t mediaId);
  bool WaitUntil(const std::function<bool()>& pred, int realMs = 5000);
  // As the stream double's: every message the clients had sent by the call
  // has been read and handled (relays passed on).
  bool WaitQuiet(int realMs = 5000);

 private:
  struct Conn {
    int fd = -1;
    uint16_t mediaId = 0;
    bool loggedIn = false;
    Bytes in;
    std::vector<LogEntry> early;  // messages before the login
  };
  void Run();
  void OnMessage(Conn& c, const uint8_t* m, size_t n);
  bool SendTo(Conn& c, const uint8_t* m, size_t n);
  // The send-while-received switch: tells the owner of mediaId to start or
  // stop sending when its receivers (other than itself) come or go.
  void FollowReceivers(uint16_t mediaId, bool audio, bool hadOthers);
  static bool HasOthers(const std::set<uint16_t>& receivers, uint16_t mediaId);
  Conn* Find(uint16_t mediaId);

  int m_listen = -1;
  uint16_t m_port = 0;
  std::thread m_thread;
  std::atomic<bool> m_stop{false};
  std::atomic<StreamServerDouble*> m_stream{nullptr};  // set while the double runs
  std::atomic<uint32_t> m_access{0};
  std::atomic<bool> m_withhold{false};
  std::atomic<bool> m_sendWhileReceived{false};
  std::atomic<bool> m_refuse{false};
  std::atomic<bool> m_hangUp{false};
  std::atomic<int> m_accepts{0};
  bool m_listening = true;
  std::map<uint16_t, std::vector<LogEntry>> m_log;
  std::map<uint16_t, std::set<uint16_t>> m_paused;  // client -> paused senders
  std::recursive_mutex m_mu;
  std::condition_variable_any m_cv;
  std::vector<std::unique_ptr<Conn>> m_conns;
  std::map<uint16_t, int> m_counts;
  std::map<uint16_t, std::vector<uint8_t>> m_relayFlags;
  std::map<uint16_t, bool> m_relay;
  std::map<uint16_t, int> m_logins;
  std::map<uint16_t, int> m_relayedTo;
  std::map<uint16_t, std::set<uint16_t>> m_audioRecv, m_videoRecv;  // sender -> receivers
  uint64_t m_quietPasses = 0;                                       // polls that found nothing to read
};

// The two doubles wired to each other and started on 127.0.0.1: the stream
// double on `ports` UDP ports, answering hellos as `mode` says, and the
// control double checking `access`. Stopped when destroyed.
struct MediaServers {
  StreamServerDouble stream;
  MediaControlDouble control;
  // False when a double could not start.
  bool Start(uint32_t access, HelloMode mode = HelloMode::Answer, int ports = 1);
  ~MediaServers();
};

}  // namespace mediadouble

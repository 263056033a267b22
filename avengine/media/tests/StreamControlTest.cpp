// Stream transport against the media-server doubles, under the manual clock:
// probing, the switch to relay and back, force-TCP, keep-alive, port drop,
// relay limits, the source check, and relay in both directions.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "MediaProtocol.h"
#include "MediaServerDouble.h"
#include "StreamControl.h"
#include "StreamPacket.h"
#include "UdpSocket.h"
#include "platform_test.h"
#include "TestWait.h"
#include "tcpwire.h"

using mediadouble::Bytes;
using mediadouble::HelloMode;
using mediadouble::MediaControlDouble;
using mediadouble::StreamServerDouble;

namespace {

using veltest::WaitUntil;

// Records what the transport hands its owner. Relay messages can be held
// back to fill the relay queue.
struct Sink : IStreamControlSink {
  std::mutex mu;
  std::condition_variable cv;
  std::vector<Bytes> control;
  std::vector<std::pair<BOOL, ULONGLONG>> modes;
  const CStreamControl* owner = nullptr;
  std::vector<BOOL> relayAtNotice;  // what the transport's own state said when the notice came
  std::vector<Bytes> video, audio, reports;
  bool hold = false;
  int relayInHand = 0;

  int SendControlData(BYTE* buf, int len) override {
    std::unique_lock<std::mutex> lock(mu);
    control.emplace_back(buf, buf + len);
    if (len >= 2 && LoadLE16(buf) == NOTIFY_MD_UDP_DATA) {
      ++relayInHand;
      cv.wait(lock, [&] { return !hold; });
    }
    return 1;
  }
  void NotifyTransportMode(BOOL bUdp) override {
    std::lock_guard<std::mutex> lock(mu);
    modes.emplace_back(bUdp, PlatformTest_ClockNow());
    if (owner) relayAtNotice.push_back(owner->IsRelay());
  }
  void OnRecvVideoPacket(BYTE* p, int n) override {
    std::lock_guard<std::mutex> lock(mu);
    video.emplace_back(p, p + n);
  }
  void OnRecvAudioPacket(BYTE* p, int n) override {
    std::lock_guard<std::mutex> lock(mu);
    audio.emplace_back(p, p + n);
  }
  void OnRecvAudioReport(BYTE* p, int n) override {
    std::lock_guard<std::mutex> lock(mu);
    reports.emplace_back(p, p + n);
  }
  void SendAudioReports() override {}

  size_t Modes() {
    std::lock_guard<std::mutex> lock(mu);
    return modes.size();
  }
  size_t Videos() {
    std::lock_guard<std::mutex> lock(mu);
    return video.size();
  }
  size_t Audios() {
    std::lock_guard<std::mutex> lock(mu);
    return audio.size();
  }
  std::vector<uint8_t> RelayFlagsSent() {
    std::lock_guard<std::mutex> lock(mu);
    std::vector<uint8_t> flags;
    for (auto& m : control)
      if (m.size() == 11 && LoadLE16(m.data()) == REQUEST_MD_TCP_RELAY) flags.push_back(m[10]);
    return flags;
  }
  size_t RelayMessages() {
    std::lock_guard<std::mutex> lock(mu);
    size_t n = 0;
    for (auto& m : control) n += LoadLE16(m.data()) == NOTIFY_MD_UDP_DATA;
    return n;
  }
  void Release() {
    std::lock_guard<std::mutex> lock(mu);
    hold = false;
    cv.notify_all();
  }
};

}  // namespace

class StreamControlTest : public testing::Test {
 protected:
  void SetUp() override {
    PlatformTest_UseManualClock(100000);
    ASSERT_TRUE(server.Start(2));
    ports = server.Ports();
    ports.push_back(0);
    sc.SetSink(&sink);
    sink.owner = &sc;
  }
  void TearDown() override {
    sink.Release();
    Disconnect();
    PlatformTest_UseRealClock();
    server.Stop();
  }
  void Connect() { sc.ConnectStreamServer(kId, "127.0.0.1", ports.data()); }
  bool strayAnswers = false;  // see ProbeUntil

  // The stream thread's receive wait runs on the manual clock, so the clock
  // moves on while the transport stops.
  void Disconnect() {
    std::atomic<bool> done{false};
    std::thread stopper([&] {
      sc.DeconnectStreamServer();
      done = true;
    });
    while (!done) {
      PlatformTest_WaitForTimedWaiters(1, 10);
      PlatformTest_AdvanceClock(5);
    }
    stopper.join();
  }

  // Runs probe passes until the transport has announced `modes` modes: each
  // pass sends a hello to every port and then sleeps 200 ms on the manual
  // clock, which moves on exactly once per pass. `base` is the number of
  // hellos the last port had before probing started (hellos go to the
  // ports in order, so the last one's count tells the pass is complete).
  //
  // With answers from elsewhere the thread can take one just as the clock
  // moves and wait the rest of its pass again from a clock read before the
  // move, a whole pass more; `strayAnswers` then gives a thread that sits
  // two seconds in a timed wait without this pass's hellos one more pass.
  void ProbeUntil(size_t modes, int base) {
    for (int pass = 1; pass <= 40; ++pass) {
      // Every port has this pass's hello (and its answer, if any, is out).
      auto hellos = [&] { return sink.Modes() >= modes || server.HellosOnPort(ports.end()[-2]) >= base + pass; };
      for (int nudge = 0; strayAnswers && nudge < 3 && !WaitUntil(hellos, 2000); ++nudge)
        if (PlatformTest_TimedWaiters() >= 1) PlatformTest_AdvanceClock(200);
      ASSERT_TRUE(WaitUntil(hellos));
      if (sink.Modes() >= modes) return;
      ASSERT_TRUE(PlatformTest_WaitForTimedWaiters(1, 5000));
      if (sink.Modes() >= modes) return;
      PlatformTest_AdvanceClock(200);
    }
    ASSERT_TRUE(WaitUntil([&] { return sink.Modes() >= modes; }));
  }
  void ConnectAndProbe() {
    int base = server.HellosOnPort(ports.end()[-2]);
    Connect();
    ProbeUntil(1, base);
  }

  // Lets the stream thread finish a whole loop pass at the current time: two
  // packets sent by the server after one another come back through the sink.
  // Then a marker packet sent after that pass reaches the server, so that it
  // has also seen everything the pass sent before (same socket, same port).
  void Settle() {
    for (int i = 0; i < 2; ++i) {
      size_t before = sink.Videos();
      Bytes probe{3, 9, 0, 0, 0, 0};
      server.SendToClient(kId, probe);
      ASSERT_TRUE(WaitUntil([&] { return sink.Videos() > before; }));
    }
    int markers = server.PacketsFrom(kId, ST_PACKET_AUDIO);
    BYTE marker[6] = {ST_PACKET_AUDIO, kId, 0, 0, 0, 0};
    ASSERT_TRUE(sc.SendData(marker, sizeof marker));
    ASSERT_TRUE(server.WaitUntil([&] { return server.PacketsFrom(kId, ST_PACKET_AUDIO) > markers; }));
  }

  static constexpr WORD kId = 17;
  StreamServerDouble server;
  std::vector<WORD> ports;
  Sink sink;
  CStreamControl sc;
};

TEST_F(StreamControlTest, UdpChosenWhenAListedPortAnswers) {
  ULONGLONG start = PlatformTest_ClockNow();
  ConnectAndProbe();
  ASSERT_EQ(sink.modes.size(), 1u);
  EXPECT_TRUE(sink.modes[0].first);
  EXPECT_EQ(sink.relayAtNotice, std::vector<BOOL>{FALSE});  // stored before the notice
  EXPECT_LE(sink.modes[0].second - start, 200u);  // the first pass's answer
  EXPECT_TRUE(sink.RelayFlagsSent().empty());  // UDP from the start: nothing to announce
  EXPECT_FALSE(sc.IsRelay());
  EXPECT_EQ(sc.GetChosenPort(), ports[0]);
  // Every listed port got a hello with the own media id. The double counts a
  // hello after sending its answer, and the probe ends on the first answer,
  // so the counts may still be on their way.
  EXPECT_TRUE(server.WaitUntil([&] { return server.HellosOnPort(ports[0]) >= 1 && server.HellosOnPort(ports[1]) >= 1; }));

  // Stream packets now go by UDP, and server packets come back by kind.
  BYTE audio[10] = {4, kId, 0, 9, 1, 0, 1, 2, 3, 4};
  EXPECT_TRUE(sc.SendData(audio, sizeof audio));
  ASSERT_TRUE(server.WaitUntil([&] { return server.PacketsFrom(kId, 4) == 1; }));
  server.SendToClient(kId, Bytes{4, 5, 0, 9, 0, 0, 7});
  ST_MEDIA_LOSS_REPORT rep{};
  rep.bType = 5;
  rep.wStatsLen = 32;
  server.SendToClient(kId, Bytes(reinterpret_cast<BYTE*>(&rep), reinterpret_cast<BYTE*>(&rep) + 39));
  server.SendToClient(kId, Bytes{5, 1, 0, 0, 0, 32, 0});  // loss report too short: dropped
  server.SendToClient(kId, Bytes{3, 1, 0, 0, 0});         // video under 6 bytes: dropped
  server.SendToClient(kId, Bytes{});                      // empty datagram: ignored
  server.SendToClient(kId, Bytes{2, 1, 0, 0, 0, 0});      // kind 2: ignored
  Settle();
  std::lock_guard<std::mutex> lock(sink.mu);
  EXPECT_EQ(sink.audio.size(), 1u);
  EXPECT_EQ(sink.reports.size(), 1u);
  EXPECT_EQ(sink.video.size(), 2u);  // the two settle probes only
}

// The answer ends the probe as it arrives: the clock never moves, so the
// pass's 200 ms never run out.
TEST_F(StreamControlTest, ProbeEndsOnTheFirstAnswer) {
  ULONGLONG start = PlatformTest_ClockNow();
  Connect();
  ASSERT_TRUE(WaitUntil([&] { return sink.Modes() >= 1; }));
  std::lock_guard<std::mutex> lock(sink.mu);
  EXPECT_TRUE(sink.modes[0].first);
  EXPECT_EQ(sink.modes[0].second - start, 0u);
}

TEST_F(StreamControlTest, RelayAfterFiveSecondsWithoutAnswer) {
  server.SetHelloMode(HelloMode::Never);
  ULONGLONG start = PlatformTest_ClockNow();
  ConnectAndProbe();
  ASSERT_EQ(sink.modes.size(), 1u);
  EXPECT_FALSE(sink.modes[0].first);
  EXPECT_EQ(sink.relayAtNotice, std::vector<BOOL>{TRUE});  // stored before the notice
  EXPECT_EQ(sink.modes[0].second - start, 5200u);  // the first pass past 5,000 ms
  EXPECT_EQ(sink.RelayFlagsSent(), std::vector<uint8_t>{1});
  EXPECT_TRUE(sc.IsRelay());

  // Relay size limits: 1,490 bytes go as a 1,500-byte message; 1,491 do not.
  std::vector<BYTE> pkt(1491, 0);
  pkt[0] = 3;
  EXPECT_TRUE(sc.SendData(pkt.data(), 1490));
  EXPECT_FALSE(sc.SendData(pkt.data(), 1491));
  ASSERT_TRUE(WaitUntil([&] { return sink.RelayMessages() == 1; }));
  {
    std::lock_guard<std::mutex> lock(sink.mu);
    const Bytes& m = sink.control.back();
    ASSERT_EQ(m.size(), 1500u);
    EXPECT_EQ(LoadLE16(m.data()), NOTIFY_MD_UDP_DATA);
    EXPECT_EQ(LoadLE32(m.data() + 2), 22u);
    EXPECT_EQ(LoadLE16(m.data() + 8), 1490);
  }

  // Relay buffer limit: with the stream thread stuck handing one message to
  // the control link, 59 more wait in the queue and the next is refused.
  {
    std::lock_guard<std::mutex> lock(sink.mu);
    sink.hold = true;
    sink.relayInHand = 0;
  }
  EXPECT_TRUE(sc.SendData(pkt.data(), 100));
  ASSERT_TRUE(WaitUntil([&] {
    std::lock_guard<std::mutex> lock(sink.mu);
    return sink.relayInHand == 1;
  }));
  for (int i = 0; i < 59; ++i) EXPECT_TRUE(sc.SendData(pkt.data(), 100)) << i;
  EXPECT_FALSE(sc.SendData(pkt.data(), 100));
  sink.Release();
  ASSERT_TRUE(WaitUntil([&] { return sink.RelayMessages() == 61; }));
}

TEST_F(StreamControlTest, AnswerFromUnlistedPortIsNeverChosenAndRelayStaysAcrossConnects) {
  server.SetHelloMode(HelloMode::FromUnlistedPort);
  strayAnswers = true;
  ConnectAndProbe();
  EXPECT_FALSE(sink.modes[0].first);
  EXPECT_GT(server.HellosAnswered(), 0);
  Disconnect();
  server.SetHelloMode(HelloMode::Answer);
  int hellosBefore = server.HellosOnPort(ports[0]);
  Connect();  // the relay flag is kept: no probing
  BYTE pkt[8] = {4, kId, 0, 0, 0, 0, 1, 2};
  EXPECT_TRUE(sc.SendData(pkt, 8));
  ASSERT_TRUE(WaitUntil([&] { return sink.RelayMessages() == 1; }));
  EXPECT_EQ(server.HellosOnPort(ports[0]), hellosBefore);
  EXPECT_TRUE(sc.IsRelay());
  EXPECT_EQ(sink.Modes(), 1u);
  sc.ResendTransportMode();
  EXPECT_EQ(sink.RelayFlagsSent(), (std::vector<uint8_t>{1, 1}));
}

TEST_F(StreamControlTest, ForceTcpSwitchesAtOnceAndBackToProbing) {
  sc.SetForceTcp(TRUE);
  EXPECT_TRUE(sc.IsRelay());
  ULONGLONG start = PlatformTest_ClockNow();
  Connect();
  EXPECT_EQ(sink.Modes(), 1u);  // announced before the thread starts
  EXPECT_FALSE(sink.modes[0].first);
  EXPECT_EQ(sink.modes[0].second, start);
  EXPECT_EQ(sink.RelayFlagsSent(), std::vector<uint8_t>{1});
  // The server would answer, but force-TCP holds.
  BYTE pkt[8] = {4, kId, 0, 0, 0, 0, 1, 2};
  EXPECT_TRUE(sc.SendData(pkt, 8));
  ASSERT_TRUE(WaitUntil([&] { return sink.RelayMessages() == 1; }));
  EXPECT_EQ(server.HellosOnPort(ports[0]), 0);

  // Back to UDP: 0x1127 with 0, then probing chooses a port and notifies again.
  int base = server.HellosOnPort(ports.end()[-2]);
  sc.SetForceTcp(FALSE);
  EXPECT_EQ(sink.RelayFlagsSent(), (std::vector<uint8_t>{1, 0}));
  ASSERT_TRUE(PlatformTest_WaitForTimedWaiters(1, 5000));
  PlatformTest_AdvanceClock(1000);  // ends the relay wait
  ProbeUntil(2, base);
  ASSERT_TRUE(WaitUntil([&] { return sink.Modes() == 2; }));
  EXPECT_TRUE(sink.modes[1].first);
  EXPECT_FALSE(sc.IsRelay());
  EXPECT_EQ(sink.RelayFlagsSent(), (std::vector<uint8_t>{1, 0}));  // UDP already announced

  // Forcing again notifies again (the flag was cleared) and sends 1 once.
  sc.SetForceTcp(TRUE);
  sc.SetForceTcp(TRUE);
  EXPECT_EQ(sink.RelayFlagsSent(), (std::vector<uint8_t>{1, 0, 1}));
  EXPECT_EQ(sink.Modes(), 4u);
}

// An idle UDP loop sleeps in the socket wait until its next duty (no clock
// step wakes it before); a switch to the relay or a stop wakes it at once,
// with the clock standing.
TEST_F(StreamControlTest, IdleUdpLoopSleepsUntilWokenBySwitchOrStop) {
  ConnectAndProbe();
  ASSERT_TRUE(sink.modes[0].first);
  Settle();
  // The keep-alive is 20 s away: the loop waits without a pass per step.
  const int hellos = server.HellosOnPort(sc.GetChosenPort());
  for (int i = 0; i < 10; ++i) {
    ASSERT_TRUE(PlatformTest_WaitForTimedWaiters(1, 5000));
    PlatformTest_AdvanceClock(50);
  }
  Settle();
  EXPECT_EQ(server.HellosOnPort(sc.GetChosenPort()), hellos);

  sc.SetForceTcp(TRUE);
  BYTE pkt[8] = {4, kId, 0, 0, 0, 0, 1, 2};
  EXPECT_TRUE(sc.SendData(pkt, 8));
  EXPECT_TRUE(WaitUntil([&] { return sink.RelayMessages() == 1; }));  // no clock step

  const int base = server.HellosOnPort(ports.end()[-2]);
  sc.SetForceTcp(FALSE);
  ASSERT_TRUE(PlatformTest_WaitForTimedWaiters(1, 5000));
  PlatformTest_AdvanceClock(1000);  // ends the relay wait
  ProbeUntil(3, base);
  ASSERT_TRUE(WaitUntil([&] { return sink.Modes() == 3; }));
  ASSERT_FALSE(sc.IsRelay());
  Settle();
  std::atomic<bool> done{false};
  std::thread stopper([&] {
    sc.DeconnectStreamServer();
    done = true;
  });
  EXPECT_TRUE(WaitUntil([&] { return done.load(); }));  // no clock step
  if (!done) Disconnect();
  stopper.join();
}

TEST_F(StreamControlTest, KeepAliveAfterTwentySecondsAndPortDropAfterFifty) {
  ConnectAndProbe();
  ASSERT_TRUE(sink.modes[0].first);
  const ULONGLONG t0 = sink.modes[0].second;  // alive time = when the port was chosen
  Settle();  // answers to the other ports' hellos are taken while the clock stands
  server.SetHelloMode(HelloMode::StopAnswering);
  const WORD chosen = sc.GetChosenPort();
  int base = server.HellosOnPort(chosen);
  auto at = [&](ULONGLONG t) {
    PlatformTest_SetClock(t0 + t);
    Settle();
  };
  at(19999);
  EXPECT_EQ(server.HellosOnPort(chosen), base);
  at(20000);  // 20 s without a sign of life: hello
  EXPECT_EQ(server.HellosOnPort(chosen), base + 1);
  at(21000);  // not more than once a second
  EXPECT_EQ(server.HellosOnPort(chosen), base + 1);
  at(21001);
  EXPECT_EQ(server.HellosOnPort(chosen), base + 2);
  at(50000);
  EXPECT_EQ(sc.GetChosenPort(), chosen);
  int other = server.HellosOnPort(ports[1]);
  PlatformTest_SetClock(t0 + 50001);  // port dropped: the next pass probes every port again
  for (int i = 0; i < 100 && server.HellosOnPort(ports[1]) == other; ++i) {
    PlatformTest_WaitForTimedWaiters(1, 100);
    PlatformTest_AdvanceClock(5);
    server.WaitUntil([&] { return server.HellosOnPort(ports[1]) > other; }, 20);
  }
  EXPECT_GT(server.HellosOnPort(ports[1]), other);
  EXPECT_EQ(sc.GetChosenPort(), 0);
}

TEST_F(StreamControlTest, SignOfLifeResetsTheKeepAlive) {
  ConnectAndProbe();
  const ULONGLONG t0 = sink.modes[0].second;
  const WORD chosen = sc.GetChosenPort();
  Settle();
  PlatformTest_SetClock(t0 + 15000);
  server.SendToClient(kId, Bytes{1, 0, 0});  // any kind-1 packet counts
  Settle();
  int base = server.HellosOnPort(chosen);
  PlatformTest_SetClock(t0 + 30000);
  Settle();
  EXPECT_EQ(server.HellosOnPort(chosen), base);  // only 15 s since the last sign
  PlatformTest_SetClock(t0 + 35000);
  Settle();
  EXPECT_EQ(server.HellosOnPort(chosen), base + 1);
}

// Datagrams are taken only from the server's address.
// A server answering from another address of its own still gets UDP; from
// then on only that address and port are heard, and no datagram is passed
// on cut to the receive buffer.
TEST_F(StreamControlTest, AnswerFromAnotherServerAddressLocksToItsSource) {
  server.SetHelloMode(HelloMode::FromOtherAddress);
  ConnectAndProbe();
  ASSERT_EQ(sink.Modes(), 1u);
  EXPECT_TRUE(sink.modes[0].first);
  EXPECT_FALSE(sc.IsRelay());
  EXPECT_EQ(sc.GetChosenPort(), ports[0]);
  struct Case {
    const char* name;
    uint16_t fromPort;
    bool otherAddress;
    size_t size;
    bool taken;
  } cases[] = {
      {"the source that answered", ports[0], true, 6, true},
      {"its port on the control address", ports[0], false, 6, false},
      {"another listed port", ports[1], false, 6, false},
      {"the unlisted port", server.UnlistedPort(), false, 6, false},
      {"the whole receive buffer", ports[0], true, 4096, true},
      {"one byte over the buffer", ports[0], true, 4097, false},
      {"5,000 bytes", ports[0], true, 5000, false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Audio, so that Settle's video probes count apart from it.
    size_t before = sink.Audios();
    Bytes pkt(c.size, 0);
    pkt[0] = ST_PACKET_AUDIO;
    server.SendToClientFrom(c.fromPort, c.otherAddress, kId, pkt);
    Settle();
    EXPECT_EQ(sink.Audios(), before + (c.taken ? 1 : 0));
  }
}

TEST_F(StreamControlTest, DatagramsFromOtherAddressesAreRefused) {
  ConnectAndProbe();
  int s = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in me{};
  me.sin_family = AF_INET;
  me.sin_addr.s_addr = inet_addr("127.0.0.2");
  ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&me), sizeof me), 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = inet_addr("127.0.0.1");
  to.sin_port = htons(sc.GetBoundPort());
  BYTE pkt[6] = {3, 1, 0, 0, 0, 0};
  ::sendto(s, pkt, sizeof pkt, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  Settle();
  ::close(s);
  EXPECT_EQ(sink.Videos(), 2u);  // the settle probes only
}

// Binding tries 100 consecutive ports and gives up when all are taken. (A
// range away from the transport's own, so that other test processes using
// the transport are not disturbed.)
TEST(UdpSocket, BindTriesAHundredPortsThenFails) {
  auto takeRange = [](WORD first, std::vector<int>* socks) {
    for (int p = first; p < first + 100; ++p) {
      int s = ::socket(AF_INET, SOCK_DGRAM, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_ANY);
      a.sin_port = htons(WORD(p));
      if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(s);
        return false;
      }
      socks->push_back(s);
    }
    return true;
  };
  for (WORD first : {41201, 42301, 43401}) {
    std::vector<int> socks;
    bool all = takeRange(first, &socks);
    // Free the last one: the 100th try succeeds.
    if (all) {
      ::close(socks.back());
      socks.pop_back();
      CUdpSocket sock;
      EXPECT_EQ(sock.Bind(first), WORD(first + 99));
      sock.Close();
      CUdpSocket none;
      std::vector<int> more;
      int s = ::socket(AF_INET, SOCK_DGRAM, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_ANY);
      a.sin_port = htons(WORD(first + 99));
      if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        EXPECT_EQ(none.Bind(first), 0);
      }
      ::close(s);
    }
    for (int s : socks) ::close(s);
    if (all) return;
  }
  GTEST_SKIP() << "no free range of 100 ports";
}

// Relay over the control link in both directions, through the doubles: A
// relays its audio, the server relays it on to B, which asked for it.
namespace {
struct LinkSink : Sink {
  uint32_t link = 0;
  CStreamControl* owner = nullptr;
  std::thread reader;
  int SendControlData(BYTE* buf, int len) override {
    Sink::SendControlData(buf, len);
    return tcpwire_send(link, buf, len) == len ? 1 : 0;
  }
  bool Open(uint16_t port, WORD id, uint32_t access) {
    link = tcpwire_create();
    if (!tcpwire_connect(link, "127.0.0.1", port)) return false;
    BYTE msg[64];
    tcpwire_send(link, msg, MdBuildLogin(msg, id, access));
    BYTE reply[200];
    if (tcpwire_recv_block(link, reply, sizeof reply) != 138) return false;
    reader = std::thread([this] {
      std::vector<BYTE> buf(MD_RECV_CAPACITY);
      for (;;) {
        int n = tcpwire_recv_block(link, buf.data(), int(buf.size()));
        if (n <= 0) return;
        MdMessage m;
        if (MdParseServerMessage(buf.data(), n, &m) == MdParse::Ok && m.wCmdID == NOTIFY_MD_UDP_DATA)
          owner->DispatchPacket(const_cast<BYTE*>(m.pData), m.nDataLen);
      }
    });
    return true;
  }
  void Close() {
    tcpwire_disconnect(link);
    if (reader.joinable()) reader.join();
    tcpwire_closesocket(&link);
  }
};
}  // namespace

TEST(StreamControlRelay, PacketsTravelOverTheControlLinkBothWays) {
  tcpwire_startup();
  StreamServerDouble stream;
  MediaControlDouble control;
  ASSERT_TRUE(stream.Start(1));
  stream.SetControl(&control);
  control.SetStreamServer(&stream);
  control.SetAccessValue(0x5A5A);
  ASSERT_NE(control.Start(), 0);
  std::vector<WORD> ports = stream.Ports();
  ports.push_back(0);

  LinkSink sa, sb;
  CStreamControl a, b;
  sa.owner = &a;
  sb.owner = &b;
  a.SetSink(&sa);
  b.SetSink(&sb);
  ASSERT_TRUE(sa.Open(control.Port(), 1, 0x5A5A));
  ASSERT_TRUE(sb.Open(control.Port(), 2, 0x5A5A));
  a.SetForceTcp(TRUE);
  b.SetForceTcp(TRUE);
  a.ConnectStreamServer(1, "127.0.0.1", ports.data());
  b.ConnectStreamServer(2, "127.0.0.1", ports.data());
  ASSERT_TRUE(control.WaitUntil([&] { return control.RelayFlags(1).size() == 1 && control.RelayFlags(2).size() == 1; }));
  EXPECT_EQ(control.RelayFlags(1), std::vector<uint8_t>{1});

  BYTE req[16];
  tcpwire_send(sb.link, req, MdBuildStartRecv(req, false, 1, 0));
  ASSERT_TRUE(control.WaitUntil([&] { return control.Receivers(1, true).size() == 1; }));
  for (int i = 0; i < 20; ++i) {
    BYTE pkt[46] = {4, 1, 0, 9};
    StoreLE16(pkt + 4, WORD(i));
    ASSERT_TRUE(a.SendData(pkt, sizeof pkt));
  }
  ASSERT_TRUE(WaitUntil([&] {
    std::lock_guard<std::mutex> lock(sb.mu);
    return sb.audio.size() == 20;
  }));
  EXPECT_EQ(stream.RelayedPacketsFrom(1), 20);
  {
    std::lock_guard<std::mutex> lock(sb.mu);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(LoadLE16(sb.audio[size_t(i)].data() + 4), i);
  }
  a.DeconnectStreamServer();
  b.DeconnectStreamServer();
  sa.Close();
  sb.Close();
  control.Stop();
  stream.Stop();
  tcpwire_cleanup();
}

// The media-server doubles answer as the protocol says, so that tests of
// the media objects can rely on them.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "MediaProtocol.h"
#include "MediaServerDouble.h"
#include "StreamPacket.h"
#include "tcpwire.h"

using namespace mediadouble;

namespace {

struct Client {
  uint32_t link = 0;
  bool Connect(uint16_t port) {
    link = tcpwire_create();
    return tcpwire_connect(link, "127.0.0.1", port) != 0;
  }
  void Send(const BYTE* m, int n) { ASSERT_EQ(tcpwire_send(link, m, n), n); }
  Bytes Recv() {
    Bytes b(MD_RECV_CAPACITY);
    int n = tcpwire_recv_block(link, b.data(), int(b.size()));
    b.resize(n > 0 ? size_t(n) : 0);
    return b;
  }
  ~Client() {
    if (link) {
      tcpwire_disconnect(link);
      tcpwire_closesocket(&link);
    }
  }
};

struct Udp {
  int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  ~Udp() { ::close(fd); }
  void SendTo(uint16_t port, const Bytes& p) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    ::sendto(fd, p.data(), p.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
  // Waits in real time (the doubles run on real time) for one datagram.
  Bytes Recv(int ms = 2000) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0) return {};
    Bytes b(4096);
    ssize_t n = ::recv(fd, b.data(), b.size(), 0);
    b.resize(n > 0 ? size_t(n) : 0);
    return b;
  }
};

class MediaDoubles : public testing::Test {
 protected:
  void SetUp() override {
    tcpwire_startup();
    ASSERT_TRUE(stream.Start(2));
    stream.SetControl(&control);
    control.SetStreamServer(&stream);
    control.SetAccessValue(1234);
    ASSERT_NE(control.Start(), 0);
  }
  void TearDown() override {
    control.Stop();
    stream.Stop();
    tcpwire_cleanup();
  }
  void Login(Client& c, WORD id) {
    ASSERT_TRUE(c.Connect(control.Port()));
    BYTE m[16];
    c.Send(m, MdBuildLogin(m, id, 1234));
    Bytes r = c.Recv();
    MdMessage msg;
    ASSERT_EQ(MdParseServerMessage(r.data(), int(r.size()), &msg), MdParse::Ok);
    ASSERT_EQ(msg.wResult, 0);
  }
  StreamServerDouble stream;
  MediaControlDouble control;
};

}  // namespace

TEST_F(MediaDoubles, ControlLinkLoginConfirmationsCommandsAndDrop) {
  Client c;
  ASSERT_TRUE(c.Connect(control.Port()));
  BYTE m[64];
  c.Send(m, MdBuildHello(m));
  c.Send(m, MdBuildLogin(m, 7, 999));  // wrong access value
  MdMessage msg;
  Bytes r = c.Recv();
  ASSERT_EQ(MdParseServerMessage(r.data(), int(r.size()), &msg), MdParse::Ok);
  EXPECT_EQ(msg.wCmdID, RESPONSE_MD_LOGIN);
  EXPECT_EQ(msg.wResult, 1);
  c.Send(m, MdBuildLogin(m, 7, 1234));
  r = c.Recv();
  ASSERT_EQ(MdParseServerMessage(r.data(), int(r.size()), &msg), MdParse::Ok);
  EXPECT_EQ(msg.wResult, 0);
  EXPECT_EQ(msg.wPorts[0], stream.Ports()[0]);
  EXPECT_EQ(msg.wPorts[1], stream.Ports()[1]);
  EXPECT_EQ(msg.wPorts[2], 0);
  EXPECT_EQ(control.Count(REQUEST_MD_HELLO), 1);

  c.Send(m, MdBuildStartRecv(m, false, 9, 0));
  r = c.Recv();
  ASSERT_EQ(MdParseServerMessage(r.data(), int(r.size()), &msg), MdParse::Ok);
  EXPECT_EQ(msg.wCmdID, RESPONSE_MD_START_RECV_AUDIO);
  EXPECT_EQ(msg.wMediaID, 9);
  control.SetWithholdConfirmations(true);
  c.Send(m, MdBuildStartRecv(m, true, 9, 0));
  c.Send(m, MdBuildKeepAlive(m));
  r = c.Recv();  // no confirmation: the keep-alive answer comes next
  ASSERT_EQ(MdParseServerMessage(r.data(), int(r.size()), &msg), MdParse::Ok);
  EXPECT_EQ(msg.wCmdID, RESPONSE_MD_KEEPALIVE);
  EXPECT_EQ(control.Receivers(9, false), std::vector<uint16_t>{7});

  struct Cmd {
    bool (MediaControlDouble::*send)(uint16_t);
    WORD id;
    size_t size;
  } cmds[] = {{&MediaControlDouble::SendStartSendVideo, RESPONSE_MD_START_SEND_VIDEO, 12},
              {&MediaControlDouble::SendStopSendVideo, RESPONSE_MD_STOP_SEND_VIDEO, 10},
              {&MediaControlDouble::SendStartSendAudio, RESPONSE_MD_START_SEND_AUDIO, 10},
              {&MediaControlDouble::SendStopSendAudio, RESPONSE_MD_STOP_SEND_AUDIO, 10}};
  for (auto& cmd : cmds) {
    ASSERT_TRUE((control.*cmd.send)(7));
    r = c.Recv();
    EXPECT_EQ(r.size(), cmd.size);
    ASSERT_EQ(MdParseServerMessage(r.data(), int(r.size()), &msg), MdParse::Ok);
    EXPECT_EQ(msg.wCmdID, cmd.id);
  }
  ASSERT_TRUE(control.SendRecvListNotify(7, 9, true));
  r = c.Recv();
  ASSERT_EQ(MdParseServerMessage(r.data(), int(r.size()), &msg), MdParse::Ok);
  EXPECT_EQ(msg.wMediaID, 9);
  EXPECT_EQ(msg.bByte, 1);

  control.DropClient(7);
  EXPECT_TRUE(c.Recv().empty());  // link closed
  Client again;
  Login(again, 7);
  EXPECT_EQ(control.Logins(7), 2);
}

// Hellos are answered from the port they were sent to (or not, or from an
// unlisted port); loss reports go to the sender of the reported stream;
// media goes to the clients that asked for it, through the network model.
TEST_F(MediaDoubles, StreamServerAnswersAndForwards) {
  Udp a, b;
  uint16_t p0 = stream.Ports()[0], p1 = stream.Ports()[1];
  a.SendTo(p1, Bytes{1, 1, 0});
  sockaddr_in from{};
  socklen_t fl = sizeof from;
  pollfd pf{a.fd, POLLIN, 0};
  ASSERT_EQ(::poll(&pf, 1, 2000), 1);
  Bytes ans(16);
  ssize_t n = ::recvfrom(a.fd, ans.data(), ans.size(), 0, reinterpret_cast<sockaddr*>(&from), &fl);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(ans[0], 1);
  EXPECT_EQ(ntohs(from.sin_port), p1);
  stream.SetHelloMode(HelloMode::FromUnlistedPort);
  a.SendTo(p0, Bytes{1, 1, 0});
  ASSERT_EQ(::poll(&pf, 1, 2000), 1);
  fl = sizeof from;
  ::recvfrom(a.fd, ans.data(), ans.size(), 0, reinterpret_cast<sockaddr*>(&from), &fl);
  EXPECT_EQ(ntohs(from.sin_port), stream.UnlistedPort());
  stream.SetHelloMode(HelloMode::Never);
  b.SendTo(p0, Bytes{1, 2, 0});
  EXPECT_TRUE(b.Recv(50).empty());

  // B reports on A's audio: the report goes to A.
  ST_MEDIA_LOSS_REPORT rep{};
  rep.bType = 5;
  rep.wMediaID = 1;
  rep.wReporterID = 2;
  rep.wStatsLen = 32;
  rep.Stats.bLossPercent = 12;
  b.SendTo(p0, Bytes(reinterpret_cast<BYTE*>(&rep), reinterpret_cast<BYTE*>(&rep) + 39));
  Bytes got = a.Recv();
  ASSERT_EQ(got.size(), 39u);
  EXPECT_EQ(got[7 + 24], 12);

  // B asks for A's audio over the control link; with duplication on, every
  // packet arrives at least once and some twice.
  Client cb;
  Login(cb, 2);
  BYTE m[16];
  cb.Send(m, MdBuildStartRecv(m, false, 1, 0));
  cb.Recv();
  stream.SetNetwork({.duplicateRate = 0.5, .seed = 3});
  for (int i = 0; i < 20; ++i) {
    Bytes pkt{4, 1, 0, 9, BYTE(i), 0, 0xEE};
    a.SendTo(p0, pkt);
  }
  std::vector<int> seen(20, 0);
  int total = 0;
  for (Bytes p = b.Recv(); !p.empty(); p = b.Recv(200)) {
    ASSERT_EQ(p.size(), 7u);
    seen[p[4]]++;
    ++total;
  }
  for (int i = 0; i < 20; ++i) EXPECT_GE(seen[size_t(i)], 1) << i;
  EXPECT_GT(total, 20);
  EXPECT_EQ(stream.PacketsFrom(1, ST_PACKET_AUDIO), 20);
}

// The demo's switch: an owner sends only while another participant
// receives; a receiver that asked first, one that stops and one whose link
// closes; a client's own ids do not count.
TEST_F(MediaDoubles, SendWhileReceivedStartsAndStopsTheOwner) {
  control.SetSendWhileReceived(true);
  BYTE m[64];
  MdMessage msg;
  auto next = [&](Client& c) {
    Bytes r = c.Recv();
    if (MdParseServerMessage(r.data(), int(r.size()), &msg) != MdParse::Ok) return WORD(0);
    return msg.wCmdID;
  };
  Client b1, b2;
  Login(b1, 20);
  Login(b2, 24);
  // B asks for A's camera 1 and sound before A is there.
  b1.Send(m, MdBuildStartRecv(m, true, 13, 0));
  EXPECT_EQ(next(b1), RESPONSE_MD_START_RECV_VIDEO);
  b1.Send(m, MdBuildStartRecv(m, false, 12, 0));
  EXPECT_EQ(next(b1), RESPONSE_MD_START_RECV_AUDIO);
  Client a0, a1;
  Login(a0, 12);
  EXPECT_EQ(next(a0), RESPONSE_MD_START_SEND_AUDIO);
  Login(a1, 13);
  EXPECT_EQ(next(a1), RESPONSE_MD_START_SEND_VIDEO);

  // A's own preview does not count; a second receiver starts nothing more.
  a0.Send(m, MdBuildStartRecv(m, true, 12, 0));
  EXPECT_EQ(next(a0), RESPONSE_MD_START_RECV_VIDEO);
  b2.Send(m, MdBuildStartRecv(m, true, 13, 0));
  EXPECT_EQ(next(b2), RESPONSE_MD_START_RECV_VIDEO);
  b1.Send(m, MdBuildStopRecv(m, true, 13));
  b2.Send(m, MdBuildStartRecv(m, true, 12, 0));
  EXPECT_EQ(next(b2), RESPONSE_MD_START_RECV_VIDEO);
  EXPECT_EQ(next(a0), RESPONSE_MD_START_SEND_VIDEO);
  // The last receiver of camera 1 stops: A stops sending it.
  b2.Send(m, MdBuildStopRecv(m, true, 13));
  EXPECT_EQ(next(a1), RESPONSE_MD_STOP_SEND_VIDEO);
  // B1 leaves: nobody hears A any more.
  control.DropClient(20);
  EXPECT_EQ(next(a0), RESPONSE_MD_STOP_SEND_AUDIO);
  // B2 leaves: A's camera 0 goes unwatched.
  control.DropClient(24);
  EXPECT_EQ(next(a0), RESPONSE_MD_STOP_SEND_VIDEO);
  a0.Send(m, MdBuildKeepAlive(m));
  EXPECT_EQ(next(a0), RESPONSE_MD_KEEPALIVE);
}

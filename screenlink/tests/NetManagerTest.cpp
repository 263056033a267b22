// The stream-server link against the media-share server double, on the
// manual clock: login, keep-alive, refusal, silence, receive requests and
// their retries, reconnecting, and short or unknown messages.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <chrono>
#include <vector>

#include "FrmMaker.h"
#include "Log.h"
#include "NetManager.h"
#include "ShareServerDouble.h"
#include "TestWait.h"
#include "XEStreamSinks.h"
#include "platform_test.h"
#include "tcpwire.h"

namespace {

using Bytes = std::vector<uint8_t>;
using sharedouble::ShareServerDouble;

class StatusLog : public IXEStreamStatusSink {
 public:
  void OnStatus(int code, int error) override {
    std::lock_guard<std::mutex> l(mu);
    codes.push_back({code, error});
    cv.notify_all();
  }
  std::vector<std::pair<int, int>> Get() {
    std::lock_guard<std::mutex> l(mu);
    return codes;
  }
  bool WaitCount(size_t n) {
    std::unique_lock<std::mutex> l(mu);
    return cv.wait_for(l, std::chrono::seconds(20), [&] { return codes.size() >= n; });
  }
  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::pair<int, int>> codes;
};

class PlayerStub : public CXEFrmMaker {
 public:
  PlayerStub() : CXEFrmMaker(nullptr, nullptr) {}
  HRESULT Open(const BYTE*, int) override { ++opens; return S_OK; }
  HRESULT OnPacket(const BYTE*, int) override { ++packets; return S_OK; }
  HRESULT Close() override { return S_OK; }
  HRESULT OnFrame(INSSBuffer*, BYTE) override { return S_OK; }
  std::atomic<int> opens{0}, packets{0};
};

class OwnerStub : public CNetOwner {
 public:
  BOOL SendStreamHeader() override { ++headers; return TRUE; }
  BOOL OnMediaData(int kind, const BYTE*, int) override { (kind ? sinkHeaders : sinkPieces)++; return TRUE; }
  std::atomic<int> headers{0}, sinkHeaders{0}, sinkPieces{0};
};

class NetManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PlatformTest_CaptureOutput(TRUE);
    PlatformTest_UseManualClock();
    tcpwire_startup();
    port = server.Start();
    ASSERT_NE(port, 0);
  }
  void TearDown() override {
    mgr.Disconnect();
    server.Stop();
    tcpwire_cleanup();
    PlatformTest_UseRealClock();
    PlatformTest_TakeDebugOutput();
    PlatformTest_CaptureOutput(FALSE);
  }
  void Settle() { ASSERT_TRUE(PlatformTest_WaitForThreadsBlocked(20000)); }
  void Advance(ULONGLONG ms) {
    PlatformTest_AdvanceClock(ms);
    Settle();
  }
  // The pause that lets a stop win over a reconnect (50 ms) begins when the
  // link's thread takes the close from its queue; under load that can come
  // after the clock moved. The clock moves on in 50 ms steps until the close
  // is reported (3, then 5), however long that takes: far below the next
  // back-off (8 s).
  bool AdvanceUntilCloseReported() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(veltest::Stretched(20000));
    while (status.Get().size() < 3 && std::chrono::steady_clock::now() < end) Advance(50);
    return status.WaitCount(3);
  }
  int FromClient(uint8_t cmd, uint8_t body = 0xFF) {
    int n = 0;
    for (const auto& l : server.Log())
      if (l.fromClient && l.command == cmd && (body == 0xFF || (l.size > 1 && l.head[1] == body))) ++n;
    return n;
  }
  bool WaitServer(const std::function<bool()>& pred) { return server.WaitFor(pred); }
  // Waits (real time, with a deadline) until the link has logged n answers
  // to receive requests, so that their time is taken before the clock moves.
  bool WaitAnswers(size_t n) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      out += PlatformTest_TakeDebugOutput();
      size_t k = 0;
      for (size_t pos = 0; (pos = out.find("CMD_RESPONSE_START_RECV_SCREEN_DATA Response", pos)) != std::string::npos; ++pos) ++k;
      if (k >= n) return true;
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::yield();
    }
  }
  std::string out;

  ShareServerDouble server;
  uint16_t port = 0;
  CLog log{1, 1, nullptr, FALSE};
  StatusLog status;
  PlayerStub player;
  OwnerStub owner;
  CNetManager mgr{&log, &status, &player, &owner};
};

TEST_F(NetManagerTest, LoginThenKeepAliveOnlyWhileLoggedIn) {
  ASSERT_TRUE(mgr.Connect("127.0.0.1", port));
  mgr.SetLogin(5, 99);
  ASSERT_TRUE(status.WaitCount(1));
  EXPECT_EQ(status.Get()[0], std::make_pair(2, 0));
  ASSERT_TRUE(WaitServer([&] { return FromClient(0x30, 0) == 1; })) << "first keep-alive right after login";
  Settle();
  auto la = server.LogOf(1);
  ASSERT_GE(la.size(), 2u);
  EXPECT_EQ(la[0].head, (Bytes{0x30, 2}));
  EXPECT_EQ(la[1].head, (Bytes{17, 5, 0, 99, 0, 0, 0}));
  Advance(19999);
  EXPECT_EQ(FromClient(0x30, 0), 1);
  Advance(1);
  ASSERT_TRUE(WaitServer([&] { return FromClient(0x30, 0) == 2; }));
  Advance(20000);
  ASSERT_TRUE(WaitServer([&] { return FromClient(0x30, 0) == 3; }));
}

TEST_F(NetManagerTest, RefusedOrUnansweredLoginSendsNoKeepAlive) {
  struct Case {
    const char* name;
    uint16_t refuse;
    bool silent;
  } cases[] = {{"refused", 4, false}, {"never answered", 0, true}};
  for (const Case& c : cases) {
    server.SetLoginResult(c.refuse);
    server.SetNeverAnswer(c.silent);
    const int logins = FromClient(17);
    ASSERT_TRUE(mgr.Connect("127.0.0.1", port));
    mgr.SetLogin(5, 99);
    ASSERT_TRUE(WaitServer([&] { return FromClient(17) == logins + 1; })) << c.name;
    if (c.refuse) {
      ASSERT_TRUE(status.WaitCount(1));
      EXPECT_EQ(status.Get().back(), std::make_pair(1, int(c.refuse))) << c.name;
    }
    Settle();
    Advance(60000);
    EXPECT_EQ(FromClient(0x30, 0), 0) << c.name;
    EXPECT_EQ(FromClient(17), logins + 1) << c.name << ": the login goes once";
    mgr.Disconnect();
  }
}

TEST_F(NetManagerTest, RequestAgainAfterReconnectUntilAcceptedKeyNotLogged) {
  ASSERT_TRUE(mgr.Connect("127.0.0.1", port));
  mgr.SetLogin(6, 1);
  ASSERT_TRUE(status.WaitCount(1));
  ASSERT_TRUE(mgr.ReqStartRecMediaData(5, 5, 424242));
  ASSERT_TRUE(WaitAnswers(1));
  Settle();
  Bytes last;
  for (const auto& m : server.LogOf(1))
    if (m.fromClient && m.command == 19) last = m.head;
  EXPECT_EQ(last, (Bytes{19, 5, 0, 0x32, 0x79, 6, 0, 1})) << "bRec 5 goes as 1";
  EXPECT_NE(out.find("SrcPwd=***"), std::string::npos) << out;
  EXPECT_EQ(out.find("424242"), std::string::npos);
  // Readmitted after a broken link, the request goes again, and again every
  // 3,000 ms while the server answers with an error.
  server.RefuseRequests(2);
  server.CloseLink(1);
  ASSERT_TRUE(WaitServer([&] { return server.Connected() == 0; }));
  Settle();
  Advance(50);
  ASSERT_TRUE(WaitAnswers(2));
  Settle();
  EXPECT_EQ(FromClient(19), 2);
  Advance(2999);
  EXPECT_EQ(FromClient(19), 2);
  Advance(1);
  ASSERT_TRUE(WaitAnswers(3));
  Settle();
  EXPECT_EQ(FromClient(19), 3);
  Advance(3000);
  ASSERT_TRUE(WaitAnswers(4));
  Settle();
  Advance(9000);
  EXPECT_EQ(FromClient(19), 4) << "accepted: no more requests";
  auto s = status.Get();
  ASSERT_GE(s.size(), 4u);
  EXPECT_EQ(s[3], std::make_pair(4, 0));
}

TEST_F(NetManagerTest, ClosedAfterLoginReconnectsWithBackOff) {
  server.SetCloseAfterLogin(true);
  ASSERT_TRUE(mgr.Connect("127.0.0.1", port));
  mgr.SetLogin(5, 99);
  ASSERT_TRUE(status.WaitCount(1));
  // The double closes the link on its own thread after the answer: the link
  // must have seen that close, and be in its pause, before the clock moves.
  ASSERT_TRUE(WaitServer([&] { return server.Connected() == 0; }));
  Settle();
  server.SetCloseAfterLogin(false);
  ASSERT_TRUE(AdvanceUntilCloseReported());
  ASSERT_TRUE(status.WaitCount(4)) << status.Get().size() << " " << status.Get().back().first;
  auto s = status.Get();
  EXPECT_EQ(s[0], std::make_pair(2, 0));
  EXPECT_EQ(s[1], std::make_pair(3, 0));
  EXPECT_EQ(s[2], std::make_pair(5, 2));
  EXPECT_EQ(s[3], std::make_pair(4, 0)) << "logged in again at once";
  EXPECT_EQ(FromClient(17), 2);
}

// Reports of one kind so far.
int CountOf(StatusLog& status, int code) {
  int n = 0;
  for (const auto& c : status.Get())
    if (c.first == code) ++n;
  return n;
}

TEST_F(NetManagerTest, RefusedReconnectsReportOnBackOffThenHeaderAndRequestGoAgain) {
  ASSERT_TRUE(mgr.Connect("127.0.0.1", port));
  mgr.SetLogin(5, 99);
  ASSERT_TRUE(status.WaitCount(1));
  ASSERT_TRUE(mgr.ReqStartRecMediaData(1, 7, 70));
  ASSERT_TRUE(WaitAnswers(1));
  mgr.SetStreamOpen(TRUE);
  Settle();
  server.SetRefuseConnections(true);
  server.CloseLink(1);
  ASSERT_TRUE(WaitServer([&] { return server.Connected() == 0; }));
  Settle();
  ASSERT_TRUE(AdvanceUntilCloseReported());
  Settle();
  // "Reconnecting" at 0, 8, 24 and 40 s after the break, and not before.
  struct Step {
    ULONGLONG advance;
    int fives;
  } steps[] = {{0, 1}, {7999, 1}, {1, 2}, {15999, 2}, {1, 3}, {15999, 3}, {1, 4}};
  for (const Step& st : steps) {
    Advance(st.advance);
    ASSERT_TRUE(WaitServer([&] { return CountOf(status, 5) >= st.fives; }));
    Settle();
    EXPECT_EQ(CountOf(status, 5), st.fives) << "after " << st.advance;
  }
  EXPECT_EQ(owner.headers.load(), 0);
  EXPECT_EQ(status.Get()[1], std::make_pair(3, 0));
  EXPECT_EQ(status.Get()[2], std::make_pair(5, 2));
  // Listening again: the next connect attempt (every 8 s) logs in again,
  // and the open stream's header and the receive request go again.
  // (The new connection's receive thread starts on the command thread, so
  // its 8 s may start one step late: step until it is in. A login still on
  // its way must not meet another 8 s step, which would resend the request:
  // each step waits for it, then for the threads to settle.)
  server.SetRefuseConnections(false);
  for (int i = 0; i < 3 && CountOf(status, 4) == 0; ++i) {
    Advance(8000);
    // Once the double has the link, the login is on its way: the clock
    // stands until it is in, however long a loaded machine takes.
    if (server.WaitFor([&] { return server.Connected() > 0 || CountOf(status, 4) == 1; }, 2000))
      server.WaitFor([&] { return CountOf(status, 4) == 1; });
    Settle();
  }
  ASSERT_EQ(CountOf(status, 4), 1);
  ASSERT_TRUE(WaitAnswers(2));
  Settle();
  EXPECT_EQ(owner.headers.load(), 1);
  EXPECT_EQ(FromClient(17), 2);
  EXPECT_EQ(FromClient(19), 2);
  EXPECT_EQ(CountOf(status, 6), 0);
  EXPECT_EQ(status.Get().back(), std::make_pair(4, 0));
}

TEST_F(NetManagerTest, GivingUpIsReportedOnce) {
  NetManagerSettings set;
  set.nConnectLimit = 3;
  CNetManager limited{&log, &status, &player, &owner, set};
  ASSERT_TRUE(limited.Connect("127.0.0.1", port));
  limited.SetLogin(5, 99);
  ASSERT_TRUE(status.WaitCount(1));
  Settle();
  server.SetRefuseConnections(true);
  server.CloseLink(1);
  ASSERT_TRUE(WaitServer([&] { return server.Connected() == 0; }));
  Settle();
  ASSERT_TRUE(AdvanceUntilCloseReported());
  Settle();
  // Attempts 8 s apart; the third failure ends them (the first may start a
  // step late, as the receive thread starts on the command thread).
  for (int i = 0; i < 4 && CountOf(status, 6) == 0; ++i) {
    Advance(8000);
    server.WaitFor([&] { return CountOf(status, 6) == 1; }, 200);
  }
  ASSERT_EQ(CountOf(status, 6), 1);
  Advance(40000);
  Advance(40000);
  const auto s = status.Get();
  ASSERT_GE(s.size(), 4u);
  EXPECT_EQ(s[0], std::make_pair(2, 0));
  EXPECT_EQ(s[1], std::make_pair(3, 0));
  EXPECT_EQ(s[2], std::make_pair(5, 2));
  EXPECT_EQ(s.back(), std::make_pair(6, 0)) << "given up: no more reports";
  EXPECT_EQ(CountOf(status, 6), 1);
  limited.Disconnect();
}

TEST(NetManagerDispatch, ShortAndUnknownMessagesAreLoggedAndIgnored) {
  PlatformTest_CaptureOutput(TRUE);
  CLog log{1, 1, nullptr, FALSE};
  StatusLog status;
  PlayerStub player;
  OwnerStub owner;
  CNetManager mgr{&log, &status, &player, &owner};
  struct Case {
    Bytes msg;
    const char* logged;
  } cases[] = {
      {{65}, "Receive Error of CMD_NOTIFY_START_STOP_SEND_SCREEN_DATA Datalen=1"},
      {{129, 0}, "Receive Error of CMD_RESPONSE_LOGIN_SCREEN_SERVER Datalen=2"},
      {{131, 0}, "Receive Error of CMD_RESPONSE_START_RECV_SCREEN_DATA Datalen=2"},
      {{0x99}, "Receive is unknow cmd =153"},
      {{50, 0xAA}, "short message"},
      {{0x30, 1, 2}, "Receive Active Packet"},
  };
  for (const Case& c : cases) {
    mgr.DealCmdData(c.msg.data(), int(c.msg.size()));
    std::string out = PlatformTest_TakeDebugOutput();
    EXPECT_NE(out.find(c.logged), std::string::npos) << c.logged << " / " << out;
  }
  mgr.DealCmdData(nullptr, 0);
  EXPECT_NE(PlatformTest_TakeDebugOutput().find("Recieve Error Data dataLen=0"), std::string::npos);
  EXPECT_TRUE(status.Get().empty());
  EXPECT_EQ(player.packets.load(), 0);
  EXPECT_FALSE(mgr.IsStartSend());
  // Start and stop of sending; media then header then pieces reach the sink.
  Bytes start{65, 1}, stop{65, 0}, header{50, 0xAD, 0x81, 1, 0, 0}, piece{50, 0xAA, 0x81, 0, 0, 4, 0};
  mgr.DealCmdData(start.data(), 2);
  EXPECT_TRUE(mgr.IsStartSend());
  mgr.DealCmdData(stop.data(), 2);
  EXPECT_FALSE(mgr.IsStartSend());
  mgr.DealCmdData(header.data(), int(header.size()));
  mgr.DealCmdData(piece.data(), int(piece.size()));
  mgr.DealCmdData(piece.data(), int(piece.size()));
  EXPECT_EQ(player.opens.load(), 1);
  EXPECT_EQ(player.packets.load(), 2);
  EXPECT_EQ(owner.sinkHeaders.load(), 1) << "the header again only after RecKeyInternal";
  EXPECT_EQ(owner.sinkPieces.load(), 2);
  PlatformTest_CaptureOutput(FALSE);
}

}  // namespace

// Screen broadcast between two processes through the screen-server double:
// the peer program broadcasts an area of its virtual desktop where a window
// draws numbered frames; this process views it through libdeskshare.so.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "ScreenFrames.h"
#include "ScreenServerDouble.h"
#include "TestWait.h"
#include "deskshare.h"
#include "platform_test.h"

using namespace screentest;

namespace {

constexpr int kWait = 30000;  // generous: a passing run never waits it out
constexpr COLORREF kBack = 0xDFB3A2;

struct Sink : IRemoteControlSink {
  std::atomic<int> login{-1};
  std::mutex mu;
  std::vector<int> states, peers;
  void OnRCConnect(int n) override { login = n; }
  void OnRCNotify(int) override {}
  int OnRCState(int n, LPARAM) override {
    std::lock_guard<std::mutex> lock(mu);
    states.push_back(n);
    return 0;
  }
  int OnRCPeerState(int n, LPARAM) override {
    std::lock_guard<std::mutex> lock(mu);
    peers.push_back(n);
    return 0;
  }
  size_t StateCount() {
    std::lock_guard<std::mutex> lock(mu);
    return states.size();
  }
};

// A viewer in this process: a window of the area's size and its
// remote-control object.
struct Viewer {
  Sink sink;
  IRemoteControl* rc = Zel_CreateRemoteControl();
  HWND parent = nullptr;
  ~Viewer() {
    rc->Stop();
    rc->Uninit();
    Zel_DestroyRemoteControl(rc);
    if (parent) DestroyWindow(parent);
  }
  bool Login(uint16_t port, uint16_t id, uint32_t key) {
    rc->Init("127.0.0.1", port, id, key, &sink, 0);
    return veltest::WaitPumping([&] { return sink.login != -1; }, kWait) && sink.login == 0;
  }
  bool View(uint16_t sender, uint32_t key, int y) {
    parent = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 600, y, kAreaW, kAreaH, nullptr, nullptr, nullptr,
                             nullptr);
    return rc->StartRecv(sender, key, parent, kBack, FALSE);
  }
  std::vector<uint32_t> Shown() {
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    HWND child = GetWindow(parent, GW_CHILD);
    if (!child || !PlatformTest_WindowPixels(child, px, w, h) || w != kAreaW || h != kAreaH) return {};
    for (auto& p : px) p &= 0xFFFFFF;
    return px;
  }
  bool Shows(int frame) {
    const auto want = Frame(frame);
    return veltest::WaitPumping([&] { return Shown() == want; }, kWait);
  }
};

class Broadcast : public ::testing::Test {
 protected:
  void SetUp() override {
    PlatformTest_UseHeadlessDisplay();
    server.SetKeyOf(KeyOf);
    port = server.Start();
    ASSERT_NE(port, 0);
    peer.TakeErrorsToo();
    std::vector<std::string> args{std::to_string(port), "1", std::to_string(KeyOf(1))};
    if (assist) args.push_back("assist");
    if (early) {
      // The server answers nothing until the peer is connected: its start
      // comes before its login is through.
      args.push_back("early");
      server.SetStopReading(true);
      release = std::thread([this] {
        server.WaitFor([this] { return server.Connected() == 1; });
        server.SetStopReading(false);
      });
    }
    // The peer's library log lines (refused input) on its standard error.
    setenv("VELMORA_DEBUG_OUTPUT", "1", 1);
    const bool started = peer.Start(std::string(VELMORA_TEST_BIN_DIR) + "/deskshare_peer", args);
    unsetenv("VELMORA_DEBUG_OUTPUT");
    ASSERT_TRUE(started);
    if (!early) {
      ASSERT_EQ(peer.WaitLine("login"), "login 0") << peer.Output();
    }
    ASSERT_EQ(peer.WaitLine("sending"), "sending 1") << peer.Output();
  }
  void TearDown() override {
    if (release.joinable()) release.join();
    peer.Send("quit");
    EXPECT_EQ(peer.WaitLine("bye"), "bye") << peer.Output();
    // A fault at its exit (a sanitizer's report among them) fails the test.
    const int status = peer.Finish();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << peer.Output();
  }
  bool Draw(int n) {
    return peer.Send("frame " + std::to_string(n)) && peer.WaitLine("shown") == "shown " + std::to_string(n);
  }
  // Flags of the pieces the double forwarded to a client, in order.
  std::vector<uint32_t> PiecesTo(int client) {
    std::vector<uint32_t> f;
    for (auto& l : server.LogOf(client))
      if (!l.fromClient && l.command == 0x85) f.push_back(l.flags);
    return f;
  }

  // A click of the left button at (x, y) of a viewer's picture.
  static void ClickIn(const Viewer& v, int x, int y) {
    RECT rc;
    GetWindowRect(v.parent, &rc);
    PlatformTest_Click(rc.left + x, rc.top + y);
    PlatformTest_RunUntilIdle();
  }
  bool Command(const std::string& line) { return peer.Send(line) && peer.WaitLine("done") == "done"; }
  // The peer's library refused a viewer's input (said once per viewer).
  bool Refused(uint16_t viewer) {
    const std::string line = "deskshare: input of user " + std::to_string(viewer) + " dropped";
    return peer.WaitLine(line) == line + ": not allowed";
  }

  bool assist = false;  // the peer sends with input allowed (remote assistance)
  bool early = false;   // the peer starts sending before its login is through
  std::thread release;  // lets the server answer once the early peer is connected
  screendouble::ScreenServerDouble server;
  uint16_t port = 0;
  ChildProcess peer;
};

class Assistance : public Broadcast {
 protected:
  Assistance() { assist = true; }
};

class EarlyBroadcast : public Broadcast {
 protected:
  EarlyBroadcast() { early = true; }
};

}  // namespace

TEST_F(Broadcast, ViewerShowsEveryFrameExactlyAndALateJoinerStartsWithARefresh) {
  Viewer b;
  ASSERT_TRUE(b.Login(port, 2, KeyOf(2)));
  ASSERT_TRUE(b.View(1, KeyOf(1), 100));
  for (int n = 1; n <= 4; n++) {
    ASSERT_TRUE(Draw(n));
    ASSERT_TRUE(b.Shows(n)) << "frame " << n;
  }
  Viewer c;
  ASSERT_TRUE(c.Login(port, 3, KeyOf(3)));
  ASSERT_TRUE(c.View(1, KeyOf(1), 300));
  ASSERT_TRUE(c.Shows(4));
  auto flags = PiecesTo(server.ClientOf(3));
  ASSERT_FALSE(flags.empty());
  EXPECT_EQ(flags[0] & 1, 1u) << "the late joiner's first piece begins a refresh";
  ASSERT_TRUE(Draw(5));
  EXPECT_TRUE(b.Shows(5));
  EXPECT_TRUE(c.Shows(5));
}

// A broadcast asked for while the first login is under way waits for it
// (it failed without a word), and so does a view asked for meanwhile.
TEST_F(EarlyBroadcast, AStartBeforeTheLoginIsThroughWaitsForIt) {
  ASSERT_TRUE(Draw(1));
  server.SetStopReading(true);
  Viewer b;
  b.rc->Init("127.0.0.1", port, 2, KeyOf(2), &b.sink, 0);
  std::thread answer([this] {
    server.WaitFor([this] { return server.Connected() == 2; });
    server.SetStopReading(false);
  });
  const bool viewing = b.View(1, KeyOf(1), 100);
  answer.join();
  ASSERT_TRUE(viewing);
  EXPECT_TRUE(b.Shows(1));
}

TEST_F(Broadcast, LostLinksComeBackOnBothSides) {
  Viewer b;
  ASSERT_TRUE(b.Login(port, 2, KeyOf(2)));
  b.rc->SetReconnect(1);
  ASSERT_TRUE(b.View(1, KeyOf(1), 100));
  ASSERT_TRUE(Draw(1));
  ASSERT_TRUE(b.Shows(1));

  // The viewer's link drops: its sink hears slot 2 value 1, and Reconnect
  // brings the picture back.
  server.CloseUser(2);
  ASSERT_TRUE(veltest::WaitPumping([&] { return b.sink.StateCount() > 0; }, kWait));
  {
    std::lock_guard<std::mutex> lock(b.sink.mu);
    EXPECT_EQ(b.sink.states, std::vector<int>{1});
  }
  ASSERT_TRUE(b.rc->Reconnect());
  ASSERT_TRUE(Draw(2));
  ASSERT_TRUE(b.Shows(2));

  // The sender's link drops: it logs in again, resumes by itself and says
  // so with slot 3 value 3.
  server.CloseUser(1);
  ASSERT_EQ(peer.WaitLine("peer"), "peer 3") << peer.Output();
  ASSERT_TRUE(Draw(3));
  EXPECT_TRUE(b.Shows(3));
}

TEST_F(Broadcast, AWrongKeyGetsNothing) {
  Viewer good, bad;
  ASSERT_TRUE(good.Login(port, 2, KeyOf(2)));
  ASSERT_TRUE(bad.Login(port, 4, KeyOf(4)));
  ASSERT_TRUE(good.View(1, KeyOf(1), 100));
  ASSERT_TRUE(bad.View(1, KeyOf(1) ^ 1, 300));
  ASSERT_TRUE(Draw(1));
  ASSERT_TRUE(good.Shows(1));
  ASSERT_TRUE(Draw(2));
  ASSERT_TRUE(good.Shows(2));
  const int badClient = server.ClientOf(4);
  EXPECT_TRUE(PiecesTo(badClient).empty());
  bool refused = false;
  for (auto& l : server.LogOf(badClient)) refused |= !l.fromClient && l.command == 0x83 && l.size == 2;
  EXPECT_TRUE(refused);
  // Its view shows the background only.
  auto px = bad.Shown();
  ASSERT_FALSE(px.empty());
  const uint32_t back = (kBack & 0xFF) << 16 | (kBack & 0xFF00) | (kBack >> 16 & 0xFF);
  EXPECT_EQ(std::count(px.begin(), px.end(), back), long(px.size()));
  // A login with a wrong key is refused.
  Viewer stranger;
  EXPECT_FALSE(stranger.Login(port, 5, KeyOf(5) + 1));
  EXPECT_EQ(stranger.sink.login, 2);
  // ... and the same object logs in once it has the right key.
  stranger.sink.login = -1;
  EXPECT_TRUE(stranger.Login(port, 5, KeyOf(5)));
}

TEST_F(Broadcast, TheAssistancePortIsApartFromTheBroadcasts) {
  // Remote assistance lies two ports above the broadcasts: a viewer there
  // logs in, but sees nothing of a broadcast sent on the broadcast port.
  ASSERT_EQ(server.AssistPort(), port + 2);
  Viewer there, here;
  ASSERT_TRUE(there.Login(server.AssistPort(), 2, KeyOf(2)));
  ASSERT_TRUE(here.Login(port, 3, KeyOf(3)));
  ASSERT_TRUE(there.View(1, KeyOf(1), 100));
  ASSERT_TRUE(here.View(1, KeyOf(1), 300));
  ASSERT_TRUE(Draw(1));
  ASSERT_TRUE(here.Shows(1));
  ASSERT_TRUE(Draw(2));
  ASSERT_TRUE(here.Shows(2));
  EXPECT_TRUE(PiecesTo(server.ClientOf(2)).empty());
}

TEST_F(Broadcast, AViewersInputActsOnlyWhileGranted) {
  Viewer b, c;
  ASSERT_TRUE(b.Login(port, 2, KeyOf(2)));
  ASSERT_TRUE(c.Login(port, 3, KeyOf(3)));
  ASSERT_TRUE(b.View(1, KeyOf(1), 100));
  ASSERT_TRUE(c.View(1, KeyOf(1), 300));
  b.rc->EnableControl(TRUE);
  c.rc->EnableControl(TRUE);
  ASSERT_TRUE(Draw(1));
  ASSERT_TRUE(b.Shows(1) && c.Shows(1));
  // Nobody granted: dropped.
  ClickIn(c, 30, 40);
  ASSERT_TRUE(Refused(3)) << peer.Output();
  // Granted: clicks and keys act at their places.
  ASSERT_TRUE(Command("grant 2 1"));
  ClickIn(b, 10, 20);
  EXPECT_EQ(peer.WaitLine("input down"), "input down 0 10 20");
  EXPECT_EQ(peer.WaitLine("input up"), "input up 0 10 20");
  b.rc->SendKey(WM_KEYDOWN, 'K', 0);
  EXPECT_EQ(peer.WaitLine("input key"), "input key down 75");
  // Withdrawn: dropped again; another viewer granted acts.
  ASSERT_TRUE(Command("grant 2 0"));
  ClickIn(b, 50, 60);
  ASSERT_TRUE(Refused(2)) << peer.Output();
  ASSERT_TRUE(Command("grant 3 1"));
  ClickIn(c, 70, 80);
  EXPECT_EQ(peer.WaitLine("input down"), "input down 0 70 80");
}

TEST_F(Assistance, OnlyTheControlPeersInputActs) {
  Viewer b, c;
  ASSERT_TRUE(b.Login(port, 2, KeyOf(2)));
  ASSERT_TRUE(c.Login(port, 3, KeyOf(3)));
  ASSERT_TRUE(b.View(1, KeyOf(1), 100));
  ASSERT_TRUE(c.View(1, KeyOf(1), 300));
  b.rc->EnableControl(TRUE);
  c.rc->EnableControl(TRUE);
  ASSERT_TRUE(Draw(1));
  ASSERT_TRUE(b.Shows(1) && c.Shows(1));
  ASSERT_TRUE(Command("control 2"));
  // A third viewer holding the key, even granted, injects nothing.
  ASSERT_TRUE(Command("grant 3 1"));
  ClickIn(c, 30, 40);
  ASSERT_TRUE(Refused(3)) << peer.Output();
  // The peer's click, wheel and keys act; a point off the picture is
  // clamped into the capture area.
  ClickIn(b, 10, 20);
  EXPECT_EQ(peer.WaitLine("input down"), "input down 0 10 20");
  RECT rc;
  GetWindowRect(b.parent, &rc);
  PlatformTest_MouseWheel(rc.left + 15, rc.top + 25, -120);
  PlatformTest_RunUntilIdle();
  EXPECT_EQ(peer.WaitLine("input wheel"), "input wheel -120 15 25");
  b.rc->SendKey(WM_KEYDOWN, VK_RETURN, 0);
  b.rc->SendKey(WM_KEYUP, VK_RETURN, 0);
  EXPECT_EQ(peer.WaitLine("input key"), "input key down 13");
  EXPECT_EQ(peer.WaitLine("input key"), "input key up 13");
  // Control off at the viewer: its clicks no longer leave it.
  b.rc->EnableControl(FALSE);
  ClickIn(b, 40, 40);
  b.rc->EnableControl(TRUE);
  ClickIn(b, 60, 70);
  EXPECT_EQ(peer.WaitLine("input down"), "input down 0 60 70");
}

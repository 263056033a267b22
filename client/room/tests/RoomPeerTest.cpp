// Three participants' room views in processes of their own (room_peer)
// against the demo conference's double (resources/demo/scenario.ini), run
// by the test process:
// alice (the chair), bob and carol. Joins reach the others' trees and
// status bars, chat goes to everyone or to one, the chair lets one speak in
// every tree, leaving takes the row away. Files go from one participant's
// file-transfer window to the others' through the file-server double.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "ChildProcess.h"
#include "ConfPackets.h"
#include "DemoScenario.h"
#include "FileServerDouble.h"
#include "MediaFixture.h"
#include "PtyPair.h"
#include "ShareServerDouble.h"

namespace fs = std::filesystem;

namespace {

const std::string kBin = VELMORA_BIN_DIR;
const std::string kTestBin = VELMORA_TEST_BIN_DIR;

class RoomPeerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kTestBin + "/room_peer")) << "build room_peer";
    std::string demo = std::string(VELMORA_SOURCE_DIR) + "/resources/demo/scenario.ini";
    ASSERT_TRUE(fs::exists(demo)) << demo;
    demoscenario::Scenario sc = demoscenario::Read(demo.c_str());
    // The demo's room without its open floor: here the chair gives the floor.
    auto& settings = sc["Server"];
    settings.erase(std::remove_if(settings.begin(), settings.end(), [](auto& kv) { return kv.first == "Floor"; }),
                   settings.end());
    std::string error;
    ASSERT_TRUE(demoscenario::Apply(sc, server, &error)) << error;
    // The file server the conference information names.
    const uint16_t filePort = files.Start();
    ASSERT_NE(0, filePort);
    server.ConfInfo().GFTPSrvPort = filePort;
    // And the media-share (stream) server.
    const uint16_t sharePort = shares.Start();
    ASSERT_NE(0, sharePort);
    server.ConfInfo().GwMdaSrvPort = sharePort;
    Configure(server.ConfInfo());
    ASSERT_NE(0, server.Start());
    port = std::to_string(server.Port());
    root = fs::path(::testing::TempDir()) / ("room_peer_" + std::to_string(getpid()));
    fs::remove_all(root);
  }
  void TearDown() override {
    for (auto* p : {&alice, &bob, &carol})
      if (*p) {
        (*p)->Send("quit");
        (*p)->Finish();
      }
    server.Stop();
    files.Stop();
    shares.Stop();
    fs::remove_all(root);
  }
  // The room's configuration before the server starts.
  virtual void Configure(CONFERENCE_INFO&) {}
  // A participant's process, logged in to room 101; ini: more of its
  // Velmora.ini.
  std::unique_ptr<ChildProcess> Join(const std::string& user, const std::string& password,
                                     const std::string& ini = "") {
    fs::path home = root / user;
    fs::create_directories(home);
    std::ofstream(home / "Velmora.ini") << "[ClientInfo]\nclientversion=6.0.0.1\nport=" << port << "\n" << ini;
    setenv("VELMORA_HOME", home.c_str(), 1);
    auto p = std::make_unique<ChildProcess>();
    EXPECT_TRUE(p->Start(kTestBin + "/room_peer", {user, password, "101"}));
    unsetenv("VELMORA_HOME");
    std::string ready = p->WaitLine("ready ");
    EXPECT_FALSE(ready.empty()) << user << " did not log in";
    return p;
  }
  // Asks until the answer satisfies want or 20 s pass; the last answer.
  static std::string AskUntil(ChildProcess& p, const std::string& cmd, const std::function<bool(const std::string&)>& want) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::string answer;
    do {
      p.Send(cmd);
      answer = p.WaitLine(cmd.substr(0, cmd.find(' ')));
      if (want(answer)) break;
    } while (std::chrono::steady_clock::now() < deadline && !answer.empty());
    return answer;
  }
  static std::function<bool(const std::string&)> Has(const std::string& s) {
    return [s](const std::string& a) { return a.find(s) != std::string::npos; };
  }
  static std::function<bool(const std::string&)> Lacks(const std::string& s) {
    return [s](const std::string& a) { return a.find(s) == std::string::npos; };
  }

  confdouble::ConfServerDouble server;
  filedouble::FileServerDouble files;
  sharedouble::ShareServerDouble shares;
  std::string port;
  fs::path root;
  std::unique_ptr<ChildProcess> alice, bob, carol;
};

TEST_F(RoomPeerTest, JoinChatToAllAndPrivatelyThenLeave) {
  alice = Join("alice", "Aurora-7421");
  ASSERT_TRUE(alice);
  EXPECT_EQ("count Online: 4", AskUntil(*alice, "count", Has("Online: 4")));
  bob = Join("bob", "Borealis-3986");
  carol = Join("carol", "Cirrus-5510");

  // bob (12) and carol (16) appear in alice's tree and her count.
  EXPECT_TRUE(Has(" 12")(AskUntil(*alice, "users", Has(" 16"))));
  EXPECT_EQ("count Online: 6", AskUntil(*alice, "count", Has("Online: 6")));
  EXPECT_TRUE(Has(" 8")(AskUntil(*bob, "users", Has(" 8"))));

  // alice to everyone: bob sees it with alice first and "everyone" second.
  alice->Send("say 0 good morning all");
  ASSERT_FALSE(alice->WaitLine("said").empty());
  std::string atBob = AskUntil(*bob, "chat", Has("good morning all"));
  EXPECT_TRUE(Has("alice says to Everyone:")(atBob)) << atBob;
  EXPECT_TRUE(Has("good morning all")(AskUntil(*carol, "chat", Has("good morning all"))));
  // What reached the server: the relay request, to everyone from alice (8),
  // type 257, the colour (the panel's blue) and the text in UTF-16 with
  // its terminating unit.
  {
    std::vector<BYTE> want = {0, 0, 0, 0, 0x13, 0x01, 0, 0, 0, 0,  // head; version and length below
                              0, 0, 8, 0, 0x01, 0x01, 0, 0,        // to 0, from 8, type 257, length below
                              0, 0, 0xFF, 0};
    const DWORD version = CONF_PROTOCOL_VERSION;
    std::memcpy(want.data(), &version, 4);
    for (char c : std::string("good morning all")) want.insert(want.end(), {BYTE(c), 0});
    want.insert(want.end(), {0, 0});
    const WORD payload = WORD(want.size() - 18), data = WORD(want.size() - 10);
    std::memcpy(&want[8], &data, 2);
    std::memcpy(&want[16], &payload, 2);
    EXPECT_EQ(38u, payload);
    EXPECT_EQ(want, server.LastRequest(CMD_REQ_TRANSMIT_DATA));
  }

  // bob privately to alice: she sees bob first and her own name second;
  // carol's pane does not.
  bob->Send("say 8 just for you");
  ASSERT_FALSE(bob->WaitLine("said").empty());
  std::string atAlice = AskUntil(*alice, "chat", Has("just for you"));
  EXPECT_TRUE(Has("bob says to alice:")(atAlice)) << atAlice;
  carol->Send("say 0 carol was here");  // once bob's line would be there, this comes after it
  ASSERT_FALSE(carol->WaitLine("said").empty());
  std::string atCarol = AskUntil(*alice, "chat", Has("carol was here"));
  ASSERT_TRUE(Has("carol was here")(atCarol));
  EXPECT_TRUE(Lacks("just for you")(AskUntil(*carol, "chat", Has("carol was here"))));

  // bob has a microphone; alice, the chair, lets him speak: every tree
  // shows it.
  bob->Send("mic");
  ASSERT_FALSE(bob->WaitLine("mic").empty());
  EXPECT_EQ("audio 12 1", AskUntil(*alice, "audio 12", Has("audio 12 1")));
  alice->Send("award 12");
  ASSERT_FALSE(alice->WaitLine("awarded").empty());
  for (ChildProcess* p : {alice.get(), bob.get(), carol.get()})
    EXPECT_EQ("speak 12 2", AskUntil(*p, "speak 12", Has("speak 12 2")));

  // Dana (200), a demo participant with a microphone in North Site: no
  // speak picture until alice lets her speak, then the picture in every tree.
  for (ChildProcess* p : {alice.get(), bob.get(), carol.get()})
    EXPECT_EQ("picture 200 none", AskUntil(*p, "picture 200", Has("picture 200 none")));
  alice->Send("award 200");
  ASSERT_FALSE(alice->WaitLine("awarded").empty());
  for (ChildProcess* p : {alice.get(), bob.get(), carol.get()})
    EXPECT_EQ("speak 200 2", AskUntil(*p, "speak 200", Has("speak 200 2")));
  for (ChildProcess* p : {alice.get(), bob.get(), carol.get()})
    EXPECT_EQ("picture 200 speak", AskUntil(*p, "picture 200", Has("picture 200 speak")));

  // bob leaves: his row goes and the count drops.
  bob->Send("quit");
  ASSERT_FALSE(bob->WaitLine("bye").empty());
  bob->Finish();
  bob.reset();
  EXPECT_TRUE(Lacks(" 12")(AskUntil(*alice, "users", Lacks(" 12"))));
  EXPECT_EQ("count Online: 5", AskUntil(*alice, "count", Has("Online: 5")));
}

// bob asks for the floor with the control panel's button; alice sees him
// asking in her tree and gives it to him from there; bob's button and his
// Request popup turn to giving it up; pressed again, both go back.
TEST_F(RoomPeerTest, AskingForTheFloorFromTheControlPanel) {
  alice = Join("alice", "Aurora-7421");
  ASSERT_TRUE(alice);
  bob = Join("bob", "Borealis-3986");
  ASSERT_TRUE(bob);
  EXPECT_TRUE(Has(" 12")(AskUntil(*alice, "users", Has(" 12"))));
  EXPECT_EQ("floor 0|Ask for the floor|Ask for the floor (grey)", AskUntil(*bob, "floor", Has("floor")));
  bob->Send("mic");  // as media start reports his microphone
  ASSERT_FALSE(bob->WaitLine("mic").empty());
  EXPECT_EQ("audio 12 1", AskUntil(*alice, "audio 12", Has("audio 12 1")));
  EXPECT_EQ("floor 0|Ask for the floor|Ask for the floor", AskUntil(*bob, "floor", Has("floor")));

  bob->Send("press 1006");
  ASSERT_FALSE(bob->WaitLine("pressed").empty());
  EXPECT_EQ("speak 12 1", AskUntil(*alice, "speak 12", Has("speak 12 1")));
  EXPECT_EQ("floor 0|Withdraw the request|Give up the floor", AskUntil(*bob, "floor", Has("Withdraw")));

  alice->Send("award 12");
  ASSERT_FALSE(alice->WaitLine("awarded").empty());
  EXPECT_EQ("floor 1|Give up the floor|Give up the floor", AskUntil(*bob, "floor", Has("floor 1")));
  EXPECT_EQ("speak 12 2", AskUntil(*alice, "speak 12", Has("speak 12 2")));

  bob->Send("press 1006");
  ASSERT_FALSE(bob->WaitLine("pressed").empty());
  EXPECT_EQ("speak 12 0", AskUntil(*alice, "speak 12", Has("speak 12 0")));
  EXPECT_EQ("floor 0|Ask for the floor|Ask for the floor", AskUntil(*bob, "floor", Has("floor 0|Ask")));
}

}  // namespace

namespace {

std::vector<char> Contents(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::vector<char>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// alice sends a 20 MB file to bob and carol from her file-transfer window:
// bob accepts and gets it byte for byte, carol refuses and alice's row for
// her shows it; then a second file, which bob accepts and leaves during the
// upload: alice's row ends with "Receiver left".
TEST_F(RoomPeerTest, FileToTwoPeersAcceptedRefusedAndLeftDuringTheUpload) {
  alice = Join("alice", "Aurora-7421");
  bob = Join("bob", "Borealis-3986");
  carol = Join("carol", "Cirrus-5510");
  ASSERT_TRUE(alice && bob && carol);
  EXPECT_TRUE(Has(" 16")(AskUntil(*alice, "users", Has(" 16"))));
  EXPECT_TRUE(Has(" 12")(AskUntil(*alice, "users", Has(" 12"))));

  std::vector<char> data(20u << 20);
  unsigned x = 57;
  for (char& c : data) c = char((x = x * 1103515245u + 12345u) >> 16);
  const fs::path file = root / "alice" / "plans.bin";
  std::ofstream(file, std::ios::binary).write(data.data(), std::streamsize(data.size()));

  alice->Send("offer " + file.string() + " bob carol");
  EXPECT_EQ("offered 2", alice->WaitLine("offered"));
  EXPECT_TRUE(Has("alice:1:")(AskUntil(*bob, "recvrows", Has("alice:1:"))));
  EXPECT_TRUE(Has("alice:1:")(AskUntil(*carol, "recvrows", Has("alice:1:"))));
  bob->Send("accept");
  EXPECT_EQ("accepted", bob->WaitLine("accepted"));
  carol->Send("refuse");
  EXPECT_EQ("refused", carol->WaitLine("refused"));

  // Rows: names descending, so carol's first.
  EXPECT_EQ("sendrows carol:2:Refused;bob:0:Sent", AskUntil(*alice, "sendrows", Has("carol:2:Refused;bob:0:Sent")));
  EXPECT_EQ("recvrows alice:0:Received", AskUntil(*bob, "recvrows", Has("alice:0:Received")));
  EXPECT_EQ(data, Contents(root / "bob" / "Received" / "plans.bin"));
  EXPECT_FALSE(fs::exists(root / "carol" / "Received" / "plans.bin"));
  EXPECT_EQ("recvrows alice:5:Refused", AskUntil(*carol, "recvrows", Has("alice:5:")));

  // The second upload never completes; bob leaves while it runs.
  files.SetHoldUploads(true);
  const fs::path second = root / "alice" / "draft.bin";
  std::ofstream(second, std::ios::binary).write(data.data(), std::streamsize(data.size()));
  alice->Send("offer " + second.string() + " bob");
  EXPECT_EQ("offered 3", alice->WaitLine("offered"));
  EXPECT_TRUE(Has("alice:1:")(AskUntil(*bob, "recvrows", Has("alice:1:"))));
  bob->Send("accept");
  EXPECT_EQ("accepted", bob->WaitLine("accepted"));
  EXPECT_TRUE(Has("bob:3:")(AskUntil(*alice, "sendrows", Has("bob:3:"))));
  bob->Send("quit");
  ASSERT_FALSE(bob->WaitLine("bye").empty());
  bob->Finish();
  bob.reset();
  EXPECT_EQ("sendrows carol:2:Refused;bob:0:Sent;bob:0:Receiver left", AskUntil(*alice, "sendrows", Has("Receiver left")));
}

// alice plays a numbered clip with sound to the room from her
// media-sharing window; bob's window, started by her record, shows its
// pictures in rising order and his speaker plays its clicks, one a second;
// when she stops, his window is told.
TEST_F(RoomPeerTest, MediaFileSharedToTheRoomShowsAndSoundsInAnotherPeersWindow) {
  alice = Join("alice", "Aurora-7421");
  bob = Join("bob", "Borealis-3986");
  ASSERT_TRUE(alice && bob);
  EXPECT_TRUE(Has(" 12")(AskUntil(*alice, "users", Has(" 12"))));
  EXPECT_TRUE(Has(" 8")(AskUntil(*bob, "users", Has(" 8"))));
  const fs::path clip = root / "alice" / "numbers.avi";
  mediafixture::Clip c;
  c.kind = mediafixture::Kind::AviMpeg4Pcm;
  c.seconds = 12;
  std::string error;
  ASSERT_TRUE(mediafixture::Write(clip.string(), c, &error)) << error;

  alice->Send("share " + clip.string());
  EXPECT_EQ("sharing 1", alice->WaitLine("sharing"));
  // Ten different pictures, each later than the one before.
  std::vector<int> seen;
  AskUntil(*bob, "shown", [&](const std::string& a) {
    const int n = std::atoi(a.c_str() + 6);
    if (n >= 0 && n < 300 && (seen.empty() || n != seen.back())) seen.push_back(n);
    return seen.size() >= 10;
  });
  std::string list;
  for (int n : seen) list += std::to_string(n) + " ";
  ASSERT_GE(seen.size(), 10u) << list;
  for (size_t k = 1; k < seen.size(); ++k) EXPECT_LT(seen[k - 1], seen[k]) << list;
  // Three clicks heard, a second apart in the sound played (within the
  // 20 ms of a click).
  const std::string heard = AskUntil(*bob, "heard", [](const std::string& a) { return std::atoi(a.c_str() + 6) >= 3; });
  std::istringstream in(heard.substr(std::min(heard.size(), size_t(6))));
  int clicks = 0, gap = 0, gaps = 0;
  in >> clicks;
  ASSERT_GE(clicks, 3) << heard;
  RecordProperty("heard", heard);
  while (in >> gap) {
    EXPECT_NEAR(1000, gap, 20) << heard;
    gaps++;
  }
  EXPECT_EQ(clicks - 1, gaps) << heard;

  alice->Send("stopshare");
  EXPECT_EQ("stopshare", alice->WaitLine("stopshare"));
}

}  // namespace

// The demo room's rights as its walkthroughs use them, read by each
// participant from the configuration the demo scenario hands out: the chair
// sends files, broadcasts a screen, plays media files and reaches another's
// devices and camera head from the start; recording waits for the chair's
// Manage entry; an attendee has none of them.
TEST_F(RoomPeerTest, TheDemoRoomGivesTheChairTheRightsItsWalkthroughsUse) {
  alice = Join("alice", "Aurora-7421");
  bob = Join("bob", "Borealis-3986");
  ASSERT_TRUE(alice && bob);
  const std::string ask = "rights 3 5 15 16 17 18";
  const std::pair<ChildProcess*, const char*> expected[] = {
      {alice.get(), "rights 3:0 5:1 15:1 16:1 17:1 18:1"},
      {bob.get(), "rights 3:0 5:0 15:0 16:0 17:0 18:0"},
  };
  for (auto& [peer, rights] : expected) {
    peer->Send(ask);
    EXPECT_EQ(rights, peer->WaitLine("rights"));
  }
}

namespace {

// Rights 17 (another participant's devices) and 18 (another participant's
// camera head) for the chair only.
class RoomPeerDeviceTest : public RoomPeerTest {
 protected:
  void Configure(CONFERENCE_INFO& info) override {
    info.bConfigInfo[RIGHT_DEVICES - 1] = 1;
    info.bConfigInfo[RIGHT_CAMERA - 1] = 1;
  }
  static constexpr int RIGHT_DEVICES = 17, RIGHT_CAMERA = 18;
};

std::string IniOf(const fs::path& p) {
  std::ifstream f(p);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// alice, the chair, opens bob's device page from her tree, sees his
// devices, sets his frame rate: bob restarts camera 0 only and keeps it in
// his ini. carol, an attendee, asks, sets and steers and gets nothing. alice
// holds "left" on bob's camera: his PELCO-D head on a serial line (a pty as
// COM1) gets the left frame once, then the stop frame when she lets go, and
// again when her process ends in the middle of a press.
TEST_F(RoomPeerDeviceTest, ChairEditsAndSteersAnotherPeersDevicesAnAttendeeCannot) {
  veltest::PtyPair pty;
  ASSERT_TRUE(pty.ok());
  alice = Join("alice", "Aurora-7421");
  bob = Join("bob", "Borealis-3986",
             "[SerialPorts]\nCOM1=" + pty.SlavePath() +
                 "\n[VideoCFG]\nVideoDeviceCount=2\n[VideoDevice_1]\nComPort=1\nCameraMode=6\n");
  carol = Join("carol", "Cirrus-5510");
  ASSERT_TRUE(alice && bob && carol);
  EXPECT_TRUE(Has(" 12")(AskUntil(*alice, "users", Has(" 12"))));
  EXPECT_TRUE(Has(" 16")(AskUntil(*bob, "users", Has(" 16"))));
  EXPECT_EQ("devstate 15 1 1", AskUntil(*bob, "devstate", Has("devstate")));

  // carol: her tree's entry does nothing; a client skipping that check is
  // refused by bob, for the ask, the edit and the camera alike.
  carol->Send("editdev 12");
  EXPECT_EQ("editdev 0", carol->WaitLine("editdev"));
  carol->Send("askdev 12");
  EXPECT_EQ("askdev", carol->WaitLine("askdev"));
  carol->Send("setfps 5");
  EXPECT_EQ("setfps 5", carol->WaitLine("setfps"));
  carol->Send("apply");
  EXPECT_EQ("applied", carol->WaitLine("applied"));
  carol->Send("pad 12 left");
  EXPECT_EQ("pad left", carol->WaitLine("pad"));
  carol->Send("pad 12 release");
  EXPECT_EQ("pad release", carol->WaitLine("pad"));
  EXPECT_EQ("dropped 4", AskUntil(*bob, "dropped", Has("dropped 4")));  // 259, 261, 263 twice
  EXPECT_TRUE(Has("devlist ;;")(AskUntil(*carol, "devlist", Has("devlist"))));  // no lists came
  EXPECT_EQ("devstate 15 1 1", AskUntil(*bob, "devstate", Has("devstate")));
  EXPECT_TRUE(pty.ReadAvailable(0).empty());

  // alice: bob's lists arrive in her page.
  alice->Send("editdev 12");
  EXPECT_EQ("editdev 1", alice->WaitLine("editdev"));
  EXPECT_EQ("devlist bob Camera 1|bob Camera 2;Virtual Microphone 1;15",
            AskUntil(*alice, "devlist", Has("bob Camera")));
  alice->Send("setfps 10");
  EXPECT_EQ("setfps 10", alice->WaitLine("setfps"));
  alice->Send("apply");
  EXPECT_EQ("applied", alice->WaitLine("applied"));
  EXPECT_EQ("devstate 10 2 1", AskUntil(*bob, "devstate", Has("devstate 10")));
  const std::string ini = IniOf(root / "bob" / "Velmora.ini");
  const size_t camera0 = ini.find("[VideoDevice_1]");
  ASSERT_NE(std::string::npos, camera0) << ini;
  EXPECT_EQ(ini.find("FrameSpeed=10"), ini.find("FrameSpeed=", camera0)) << ini;

  // alice holds left on bob's camera 0 (media id 12), the pad repeating
  // every 100 ms: one left frame; the stop frame when she lets go.
  using Bytes = std::vector<unsigned char>;
  const Bytes left = {0xFF, 1, 0, 4, 0x20, 0, 0x25}, stop = {0xFF, 1, 0, 0, 0, 0, 1};
  alice->Send("pad 12 left");
  EXPECT_EQ("pad left", alice->WaitLine("pad"));
  EXPECT_EQ(left, pty.ReadExactly(7, 10000));
  alice->Send("pad 12 release");
  EXPECT_EQ("pad release", alice->WaitLine("pad"));
  EXPECT_EQ(stop, pty.ReadExactly(7, 10000));

  // Pressed again, and alice's process ends in the middle of the press.
  alice->Send("pad 12 left");
  EXPECT_EQ("pad left", alice->WaitLine("pad"));
  EXPECT_EQ(left, pty.ReadExactly(7, 10000));
  alice.reset();  // killed
  EXPECT_EQ(stop, pty.ReadExactly(7, 10000));
}

}  // namespace

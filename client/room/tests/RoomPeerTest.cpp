// Three participants' room views in processes of their own (room_peer)
// against the demo conference's doubles (resources/demo/scenario.ini):
// alice (the chair), bob and carol. Joins reach the others' trees and
// status bars, chat goes to everyone or to one, the chair lets one speak in
// every tree, leaving takes the row away.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "ChildProcess.h"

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
    // The demo's room without its open floor: here the chair gives the floor.
    std::string scenario = ::testing::TempDir() + "room_peer_scenario_" + std::to_string(getpid()) + ".ini";
    {
      std::ifstream in(demo);
      std::ofstream out(scenario);
      for (std::string line; std::getline(in, line);)
        if (line.rfind("Floor=", 0) != 0) out << line << "\n";
    }
    ASSERT_TRUE(servers.Start(kBin + "/velmora-demo-servers", {scenario}));
    std::string portLine = servers.WaitLine("conf-port ");
    ASSERT_FALSE(portLine.empty()) << "the demo servers gave no port";
    port = portLine.substr(10);
    ASSERT_FALSE(servers.WaitLine("ready").empty());
    root = fs::path(::testing::TempDir()) / ("room_peer_" + std::to_string(getpid()));
    fs::remove_all(root);
  }
  void TearDown() override {
    for (auto* p : {&alice, &bob, &carol})
      if (*p) {
        (*p)->Send("quit");
        (*p)->Finish();
      }
    servers.Signal(SIGTERM);
    servers.Finish();
    fs::remove_all(root);
  }
  // A participant's process, logged in to room 101.
  std::unique_ptr<ChildProcess> Join(const std::string& user, const std::string& password) {
    fs::path home = root / user;
    fs::create_directories(home);
    std::ofstream(home / "Velmora.ini") << "[ClientInfo]\nclientversion=6.0.0.1\nport=" << port << "\n";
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

  ChildProcess servers;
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

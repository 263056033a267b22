// The demo servers name their screen server in the conference information,
// with a screen key of each user's own: each key logs its user in, and a
// user who names another's key is refused, on the broadcast port and on
// the remote-assistance port two above it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>

#include "ChildProcess.h"
#include "IConfManager.h"
#include "Md5Base64.h"
#include "TestWait.h"
#include "deskshare.h"

namespace {

struct Sink : IRemoteControlSink {
  std::atomic<int> login{-1};
  void OnRCConnect(int n) override { login = n; }
  void OnRCNotify(int) override {}
  int OnRCState(int, LPARAM) override { return 0; }
  int OnRCPeerState(int, LPARAM) override { return 0; }
};

int ScreenLogin(const CONFERENCE_INFO& ci, WORD user, DWORD key, WORD portOffset = 0) {
  Sink sink;
  IRemoteControl* rc = Zel_CreateRemoteControl();
  rc->Init(ci.OrvSrnSrvIP, WORD(ci.OrvSrnSrvPT + portOffset), user, key, &sink, 0);
  veltest::WaitUntil([&] { return sink.login != -1; }, 30000);
  rc->Uninit();
  Zel_DestroyRemoteControl(rc);
  return sink.login;
}

TEST(ScreenDemoServers, EachUserHasAScreenKeyOfItsOwn) {
  const std::string scenario = std::string(VELMORA_SOURCE_DIR) + "/resources/demo/scenario.ini";
  ChildProcess servers;
  ASSERT_TRUE(servers.Start(std::string(VELMORA_BIN_DIR) + "/velmora-demo-servers", {scenario}));
  const std::string confLine = servers.WaitLine("conf-port ");
  ASSERT_FALSE(confLine.empty()) << "no conference port";
  const std::string screenLine = servers.WaitLine("screen-port ");
  ASSERT_FALSE(screenLine.empty()) << "no screen port";
  const WORD confPort = WORD(std::stoi(confLine.substr(10))), screenPort = WORD(std::stoi(screenLine.substr(12)));
  ASSERT_NE(screenPort, 0) << "the screen double did not start";
  std::string passwords[2];
  const char* names[2] = {"alice", "bob"};
  for (int i = 0; i < 2; i++) {
    const std::string line = servers.WaitLine(std::string("user ") + names[i] + " ");
    ASSERT_FALSE(line.empty());
    passwords[i] = line.substr(6 + strlen(names[i]));
  }
  ASSERT_FALSE(servers.WaitLine("ready").empty());

  CONFERENCE_INFO ci[2];
  IConfManager* mgr[2];
  for (int i = 0; i < 2; i++) {
    mgr[i] = Zel_CreateConfManager();
    char ver[12] = {};
    ST_SERVER_ADDR* list = nullptr;
    ASSERT_GE(mgr[i]->Connect("127.0.0.1", confPort, "6.0.0.1", ver, &list), 0);
    free(list);
    ASSERT_EQ(mgr[i]->Login(101, names[i], MD5String(passwords[i].c_str()), 0), 0);
    ci[i] = *mgr[i]->GetConfInfo();
    EXPECT_STREQ(ci[i].OrvSrnSrvIP, "127.0.0.1");
    const auto port = ci[i].OrvSrnSrvPT;  // a packed field: compared as a copy
    EXPECT_EQ(port, screenPort);
  }
  const auto key0 = ci[0].GwScrnPwd, key1 = ci[1].GwScrnPwd;
  EXPECT_NE(key0, key1);
  EXPECT_EQ(ScreenLogin(ci[0], ci[0].wUserID, ci[0].GwScrnPwd), 0);
  EXPECT_EQ(ScreenLogin(ci[1], ci[1].wUserID, ci[1].GwScrnPwd), 0);
  EXPECT_EQ(ScreenLogin(ci[1], ci[1].wUserID, ci[0].GwScrnPwd), 2) << "bob with alice's key";
  // Remote assistance: the same keys two ports above.
  EXPECT_EQ(ScreenLogin(ci[1], ci[1].wUserID, ci[1].GwScrnPwd, 2), 0);
  EXPECT_EQ(ScreenLogin(ci[1], ci[1].wUserID, ci[0].GwScrnPwd, 2), 2) << "bob with alice's key";
  for (IConfManager* m : mgr) Zel_DestroyConfManager(m);
  servers.Signal(SIGTERM);
  EXPECT_EQ(servers.Finish(), 0);
}

}  // namespace

// The demo servers (velmora-demo-servers with resources/demo/scenario.ini)
// name their media-share server in the conference information: a user who
// logs in to the demo conference finds its address, port and key there,
// and a stream manager given them logs in to it, as the main window's
// stream login does.
#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "IConfManager.h"
#include "Md5Base64.h"
#include "StreamTestSupport.h"
#include "XEStream.h"
#include "objbase.h"
#include "tcpwire.h"

using streamtest::WaitUntil;

namespace {

class Status : public IXEStreamStatusSink {
 public:
  void OnStatus(int code, int) override {
    std::lock_guard<std::mutex> l(mu);
    codes.push_back(code);
  }
  bool Has(int code) {
    std::lock_guard<std::mutex> l(mu);
    for (int c : codes)
      if (c == code) return true;
    return false;
  }
  std::mutex mu;
  std::vector<int> codes;
};

TEST(StreamDemoServers, ConferenceInformationLeadsToTheShareServer) {
  const std::string scenario = std::string(VELMORA_SOURCE_DIR) + "/resources/demo/scenario.ini";
  ChildProcess servers;
  ASSERT_TRUE(servers.Start(std::string(VELMORA_BIN_DIR) + "/velmora-demo-servers", {scenario}));
  const std::string confLine = servers.WaitLine("conf-port ");
  ASSERT_FALSE(confLine.empty()) << "no conference port";
  const std::string shareLine = servers.WaitLine("share-port ");
  ASSERT_FALSE(shareLine.empty()) << "no share port";
  const WORD confPort = WORD(std::stoi(confLine.substr(10))), sharePort = WORD(std::stoi(shareLine.substr(11)));
  ASSERT_NE(sharePort, 0) << "the share double did not start";
  const std::string userLine = servers.WaitLine("user alice ");
  ASSERT_FALSE(userLine.empty());
  const std::string password = userLine.substr(11);
  ASSERT_FALSE(servers.WaitLine("ready").empty());

  IConfManager* mgr = Zel_CreateConfManager();
  ASSERT_NE(mgr, nullptr);
  char ver[12] = {};
  ST_SERVER_ADDR* list = nullptr;
  ASSERT_GE(mgr->Connect("127.0.0.1", confPort, "6.0.0.1", ver, &list), 0);
  free(list);
  ASSERT_EQ(mgr->Login(101, "alice", MD5String(password.c_str()), 0), 0);
  const CONFERENCE_INFO ci = *mgr->GetConfInfo();
  EXPECT_STREQ(ci.OrvMdaSrvIP, "127.0.0.1");
  EXPECT_EQ(ci.GwMdaSrvPort, sharePort);

  CoInitialize(nullptr);
  tcpwire_startup();
  Status status;
  CXEStreamMgr* stream = XEStream_Create(&status, 0);
  ASSERT_NE(stream, nullptr);
  ASSERT_EQ(XEStream_Connect(stream, ci.OrvMdaSrvIP, ci.GwMdaSrvPort, ci.wUserID, ci.GwMdaPwd), 1);
  EXPECT_TRUE(WaitUntil([&] { return status.Has(2); })) << "logged in to the share server";
  EXPECT_EQ(XEStream_Destroy(&stream), 1);
  tcpwire_cleanup();
  CoUninitialize();
  Zel_DestroyConfManager(mgr);
  servers.Signal(SIGTERM);
  EXPECT_EQ(servers.Finish(), 0);
}

}  // namespace

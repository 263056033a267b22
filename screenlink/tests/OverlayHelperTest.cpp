// The companion program around StreamOpen, on the real clock: the double
// beside this test program gets the event name (and the number when one is
// given) and is ended when the stream is open; without the program the
// stream opens all the same, without waiting.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "Log.h"
#include "StreamTestSupport.h"
#include "XEStreamMgr.h"
#include "amvideo.h"
#include "objbase.h"
#include "platform_test.h"

namespace {

std::vector<std::string> Lines(const std::string& path) {
  std::vector<std::string> v;
  std::ifstream in(path);
  for (std::string l; std::getline(in, l);) v.push_back(l);
  return v;
}

XE_STREAM_OPEN_PARAMS SamplesOnly() {
  XE_STREAM_OPEN_PARAMS p{};
  p.dwSourceKind = 2;
  p.dwHasVideo = 1;
  p.wWidth = 176;
  p.wHeight = 144;
  p.wFps = 15;
  p.wBitCount = 12;
  p.dwCompression = AmFourCC('I', '4', '2', '0');
  p.wVideoCodec = 1;
  p.wKeyInterval = 2;
  p.wVideoQuality = p.wVideoQuality2 = 85;
  p.dwVideoBitrate = 128000;
  return p;
}

class OverlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PlatformTest_CaptureOutput(TRUE);
    CoInitialize(nullptr);
    const char* tmp = getenv("TEST_TMPDIR");
    logPath = std::string(tmp ? tmp : "/tmp/") + "copy-double.txt";
    remove(logPath.c_str());
    setenv("VELMORA_COPY_LOG", logPath.c_str(), 1);
    ASSERT_TRUE(mgr.Init(nullptr));
  }
  void TearDown() override {
    mgr.Release();
    CoUninitialize();
    PlatformTest_TakeDebugOutput();
    PlatformTest_CaptureOutput(FALSE);
  }
  CLog clog{1, 1, nullptr, FALSE};
  CXEStreamMgr mgr{&clog};
  std::string logPath;
};

TEST_F(OverlayTest, CompanionGetsTheEventAndEndsWhenTheStreamIsOpen) {
  XE_STREAM_OPEN_PARAMS p = SamplesOnly();
  ASSERT_TRUE(mgr.StreamOpen(&p));
  const std::string out = PlatformTest_TakeDebugOutput();
  EXPECT_NE(out.find("Create overlay Success =\""), std::string::npos) << out;
  EXPECT_NE(out.find("VelmoraCopy.exe\" \"i_PQEfwfwyTzrekdcMdqy@kagkklsfea[]\""), std::string::npos) << out;
  std::vector<std::string> l = Lines(logPath);
  ASSERT_EQ(l.size(), 2u) << "the double ran in the half second it was given";
  EXPECT_EQ(l[1], "arg i_PQEfwfwyTzrekdcMdqy@kagkklsfea[]");
  const int pid = atoi(l[0].c_str() + 4);
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(streamtest::WaitUntil([&] { return kill(pid, 0) != 0; }, 10000)) << "ended by StopOverlayHelper";
  // With a number, it follows the event name.
  remove(logPath.c_str());
  ASSERT_TRUE(mgr.StartOverlayHelper(7));
  EXPECT_TRUE(streamtest::WaitUntil([&] { return Lines(logPath).size() == 3; }, 10000));
  l = Lines(logPath);
  ASSERT_EQ(l.size(), 3u);
  EXPECT_EQ(l[2], "arg 7");
  EXPECT_TRUE(mgr.StopOverlayHelper());
}

}  // namespace

// libscreenlink.so through its exports: the simple answers, NULL handles,
// the settings, and a viewer logged in to the media-share server double
// with its data sink (disabled, enabled, replaced while a call runs).
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Log.h"
#include "NetManager.h"
#include "ShareServerDouble.h"
#include "StreamTestSupport.h"
#include "XEConfig.h"
#include "XEStream.h"
#include "platform_test.h"
#include "tcpwire.h"

using namespace streamtest;

namespace {

TEST(StreamExports, SimpleAnswers) {
  EXPECT_EQ(XEStream_Test(7), 49);
  CXEStreamMgr* none = nullptr;
  EXPECT_EQ(XEStream_Destroy(&none), 0);
  EXPECT_EQ(XEStream_Destroy(nullptr), 0);
  CXEPlayBack* nopb = nullptr;
  EXPECT_EQ(XEPlayBack_Destroy(&nopb), 0);

  CXEStreamMgr* m = XEStream_Create(nullptr, 0);
  ASSERT_NE(m, nullptr);
  XE_MEDIA_INFO info;
  memset(&info, 0x5A, sizeof info);
  XE_MEDIA_INFO before = info;
  EXPECT_EQ(XEStream_MediaControl(m, &info, 9), 0);
  EXPECT_EQ(XEStream_MediaControl(m, &info, 3), 1) << "no file open: nothing happens";
  EXPECT_EQ(memcmp(&info, &before, sizeof info), 0);
  EXPECT_EQ(XEStream_MediaControl(m, nullptr, 4), 1);
  XE_STREAM_OPEN_PARAMS params{};
  EXPECT_EQ(XEStream_StreamOpen(m, &params), 0) << "source kind 0 opens nothing";
  EXPECT_EQ(XEStream_StreamClose(m), 1) << "the sender closes, open or not";
  EXPECT_EQ(XEStream_SetVideoParam(m, 0, 85), E_FAIL);
  EXPECT_EQ(XEStream_SetVideoParam(m, 256000, 0), E_FAIL);
  EXPECT_EQ(XEStream_AdjustPlayArea(m), 0) << "no window yet";
  EXPECT_EQ(XEStream_Connect(m, nullptr, 5000, 1, 2), 0);
  EXPECT_EQ(XEStream_Connect(m, "127.0.0.1", 0, 1, 2), 0);
  EXPECT_EQ(XEStream_StopPlay(m), 1);
  EXPECT_EQ(XEStream_Destroy(&m), 1);
  EXPECT_EQ(m, nullptr);
}

TEST(StreamExports, NullHandlesReturnZero) {
  XE_MEDIA_INFO info{};
  XE_STREAM_OPEN_PARAMS params{};
  const BYTE data[16] = {};
  struct Case {
    const char* name;
    long result;
  } cases[] = {
      {"Connect", XEStream_Connect(nullptr, "127.0.0.1", 5000, 1, 2)},
      {"Disconnect", XEStream_Disconnect(nullptr)},
      {"ReqStartRecMediaData", XEStream_ReqStartRecMediaData(nullptr, 1, 1, 1)},
      {"StreamOpen", XEStream_StreamOpen(nullptr, &params)},
      {"StreamClose", XEStream_StreamClose(nullptr)},
      {"MediaControl", XEStream_MediaControl(nullptr, &info, 1)},
      {"SetPlayWindow", XEStream_SetPlayWindow(nullptr, nullptr, 0)},
      {"StopPlay", XEStream_StopPlay(nullptr)},
      {"AdjustPlayArea", XEStream_AdjustPlayArea(nullptr)},
      {"SetDataSink", XEStream_SetDataSink(nullptr, 1, nullptr)},
      {"PlayData", XEPlayBack_PlayData(nullptr, 1, data, 16)},
      {"PlayBack AdjustPlayArea", XEPlayBack_AdjustPlayArea(nullptr)},
      {"SetVideoParam", long(XEStream_SetVideoParam(nullptr, 0, 0))},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result, 0) << c.name;
}

TEST(StreamExports, PlaybackThroughExports) {
  PlatformTest_CaptureOutput(TRUE);
  CXEPlayBack* pb = XEPlayBack_Create(nullptr, 0);
  ASSERT_NE(pb, nullptr);
  const BYTE nine[9] = {};
  EXPECT_EQ(XEPlayBack_PlayData(pb, 0, nine, 9), 1) << "refused inside, still 1";
  const Bytes h = Header(2, true, true);
  EXPECT_EQ(XEPlayBack_PlayData(pb, 1, h.data(), int(h.size())), 1);
  EXPECT_EQ(XEPlayBack_AdjustPlayArea(pb), 0) << "no window";
  EXPECT_EQ(XEPlayBack_Destroy(&pb), 1);
  EXPECT_EQ(pb, nullptr);
  PlatformTest_TakeDebugOutput();
  PlatformTest_CaptureOutput(FALSE);
}

std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream f(p);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// A copy of the library loaded from a folder of its own: the previous log
// is kept as ".bak", the ini beside it is read, and what it finds unusable
// is said in its log file, never on the console.
TEST(StreamLibraryLoad, LogSettingsAndConsole) {
  namespace fs = std::filesystem;
  Dl_info self{};
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&XEStream_Test), &self), 0);
  // A folder of its own each run: a loaded copy stays mapped.
  static int run = 0;
  const fs::path dir =
      fs::path(getenv("TEST_TMPDIR") ? getenv("TEST_TMPDIR") : ".") / ("loaded" + std::to_string(++run));
  fs::remove_all(dir);
  fs::create_directories(dir / "log");
  fs::copy_file(self.dli_fname, dir / "libscreenlink.so");
  std::ofstream(dir / "log" / "ZelStream.log") << "old";
  std::ofstream(dir / "Velmora.ini") << "[XEStream]\nBufOffset=2\nSendPackSize=3000\n";
  testing::internal::CaptureStdout();
  void* lib = dlopen((dir / "libscreenlink.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  const std::string console = testing::internal::GetCapturedStdout();
  ASSERT_NE(lib, nullptr) << dlerror();
  auto test = reinterpret_cast<int (*)(int)>(dlsym(lib, "XEStream_Test"));
  ASSERT_NE(test, nullptr);
  EXPECT_EQ(test(3), 9);
  // Trace lines go to the log file, none to the console.
  EXPECT_EQ(console, "");
  const std::string log = ReadFile(dir / "log" / "ZelStream.log");
  EXPECT_NE(log.find("LoadXEStreamConfig() BufOffset=2 cannot be used, 32 taken"), std::string::npos) << log;
  EXPECT_EQ(log.find("SendPackSize"), std::string::npos) << log;
  EXPECT_NE(log.find("OrvStream Attach Successed ! "), std::string::npos) << log;
  EXPECT_EQ(ReadFile(dir / "log" / "ZelStream.log.bak"), "old");
  dlclose(lib);  // the library stays mapped
}

class StreamConfigTest : public ::testing::Test {
 protected:
  void SetUp() override { PlatformTest_CaptureOutput(TRUE); }
  void TearDown() override {
    std::remove(ini.c_str());
    PlatformTest_TakeDebugOutput();
    PlatformTest_CaptureOutput(FALSE);
  }
  void WriteIni(const std::string& body) { std::ofstream(ini) << "[XEStream]\n" << body; }
  std::string ini = std::string(getenv("TEST_TMPDIR") ? getenv("TEST_TMPDIR") : "./") + "Velmora.ini";
  CLog log{1, 1, nullptr, FALSE};
};

TEST_F(StreamConfigTest, MissingFileKeepsDefaults) {
  XEStreamConfig c;
  c.nSendPackSize = 1;
  XELoadStreamConfig((ini + ".none").c_str(), &log, &c);
  EXPECT_EQ(c.nSendPackSize, 4000);
  EXPECT_EQ(c.nNetActiveTime, 20000);
  EXPECT_EQ(c.nRecKeyInternal, 2000);
  EXPECT_EQ(c.nDecInternal, 66);
  EXPECT_EQ(c.nBufOffset, 32);
  EXPECT_EQ(PlatformTest_TakeDebugOutput().find("cannot be used"), std::string::npos);
}

TEST_F(StreamConfigTest, UnusableValuesFallBackWithALine) {
  struct Case {
    const char* key;
    const char* value;
    int XEStreamConfig::*field;
    int expected;
    bool logged;
  } cases[] = {
      {"BufOffset", "5", &XEStreamConfig::nBufOffset, 32, true},
      {"BufOffset", "6", &XEStreamConfig::nBufOffset, 6, false},
      {"SendPackSize", "63", &XEStreamConfig::nSendPackSize, 4000, true},
      {"SendPackSize", "64", &XEStreamConfig::nSendPackSize, 64, false},
      {"SendPackSize", "10287", &XEStreamConfig::nSendPackSize, 10287, false},
      {"SendPackSize", "10288", &XEStreamConfig::nSendPackSize, 4000, true},
      {"CapFrameNum", "0", &XEStreamConfig::nCapFrameNum, 15, true},
      {"DecInternal", "0", &XEStreamConfig::nDecInternal, 66, true},
      {"NetActiveTime", "0", &XEStreamConfig::nNetActiveTime, 20000, true},
      {"RecKeyInternal", "0", &XEStreamConfig::nRecKeyInternal, 2000, true},
      {"VideoSampleSize", "0", &XEStreamConfig::nVideoSampleSize, 20480, true},
      {"AudioBufSize", "0", &XEStreamConfig::nAudioBufSize, 40, true},
      {"CapModMin", "0", &XEStreamConfig::nCapModMin, 1, true},
      {"NetActiveTime", "5000", &XEStreamConfig::nNetActiveTime, 5000, false},
      {"TailSkip", "0", &XEStreamConfig::nTailSkip, 0, false},
      {"VideoDelay", "0", &XEStreamConfig::nVideoDelay, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.value);
    WriteIni(std::string(c.key) + "=" + c.value + "\n");
    XEStreamConfig got;
    XELoadStreamConfig(ini.c_str(), &log, &got);
    EXPECT_EQ(got.*c.field, c.expected);
    const std::string o = PlatformTest_TakeDebugOutput();
    EXPECT_EQ(
        o.find(std::string("LoadXEStreamConfig() ") + c.key + "=" + c.value + " cannot be used") != std::string::npos,
        c.logged)
        << o;
  }
}

// A viewer's status and data sinks.
class Sinks : public IXEStreamStatusSink, public IXEStreamDataSink {
 public:
  void OnStatus(int code, int) override {
    std::lock_guard<std::mutex> l(mu);
    codes.push_back(code);
  }
  void OnData(int kind, const BYTE* p, int n) override {
    std::lock_guard<std::mutex> l(mu);
    records.push_back({kind, Bytes(p, p + n)});
  }
  std::vector<int> Codes() {
    std::lock_guard<std::mutex> l(mu);
    return codes;
  }
  std::vector<std::pair<int, Bytes>> Records() {
    std::lock_guard<std::mutex> l(mu);
    return records;
  }
  std::mutex mu;
  std::vector<int> codes;
  std::vector<std::pair<int, Bytes>> records;
};

// A sink that holds its first call until released.
class HoldingSink : public IXEStreamDataSink {
 public:
  void OnData(int, const BYTE*, int) override {
    if (calls++ == 0) {
      entered = true;
      while (!release) std::this_thread::yield();
      setterReturnedInside = setterReturned.load();
    }
  }
  std::atomic<int> calls{0};
  std::atomic<bool> entered{false}, release{false}, setterReturned{false}, setterReturnedInside{false};
};

class SourceOwner : public CNetOwner {
 public:
  BOOL SendStreamHeader() override { return FALSE; }
  BOOL OnMediaData(int, const BYTE*, int) override { return FALSE; }
};

class StreamViewerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PlatformTest_CaptureOutput(TRUE);
    tcpwire_startup();
    port = server.Start();
    ASSERT_NE(port, 0);
    // The sharer: logged in as 1 with key 11.
    ASSERT_TRUE(source.Connect("127.0.0.1", port));
    source.SetLogin(1, 11);
    ASSERT_TRUE(WaitUntil([&] { return source.IsLoggedIn() != FALSE; }));
    viewer = XEStream_Create(&sinks, 0);
    ASSERT_NE(viewer, nullptr);
    ASSERT_EQ(XEStream_Connect(viewer, "127.0.0.1", port, 2, 22), 1);
    ASSERT_TRUE(WaitUntil([&] { return sinks.Codes() == std::vector<int>{2}; }));
  }
  void TearDown() override {
    XEStream_Destroy(&viewer);
    source.Disconnect();
    server.Stop();
    tcpwire_cleanup();
    PlatformTest_TakeDebugOutput();
    PlatformTest_CaptureOutput(FALSE);
  }
  // The source's header, then starts viewing it and waits for sending.
  void ShareAndView() {
    ASSERT_TRUE(source.SendMediaData(0xAD, 3, header.data(), int(header.size()), 1, 1));
    ASSERT_EQ(XEStream_ReqStartRecMediaData(viewer, 1, 1, 11), 1);
    ASSERT_TRUE(WaitUntil([&] { return source.IsStartSend() != FALSE; }));
    ASSERT_TRUE(WaitUntil([&] { return Forwarded() >= 1; })) << "the header reaches the viewer";
  }
  // Command 50 messages the double sent to the viewer (client 2).
  int Forwarded() {
    int n = 0;
    for (const auto& l : server.LogOf(2))
      if (!l.fromClient && l.command == 50) ++n;
    return n;
  }
  // One audio frame as a single piece.
  Bytes Piece(BYTE seq) {
    Bytes frame{0xAA, BYTE(3 << 2), seq, 0, 0, 0, 0, 20, 0, 0, 0, 1, 2, 3, 4};
    Bytes piece{0, 0, BYTE(frame.size() + 6), 0, BYTE(frame.size()), 0};
    piece.insert(piece.end(), frame.begin(), frame.end());
    return piece;
  }
  void SendPiece(BYTE seq) {
    const Bytes p = Piece(seq);
    ASSERT_TRUE(source.SendMediaData(0xAA, 3, p.data(), int(p.size()), 1, 1));
  }

  sharedouble::ShareServerDouble server;
  uint16_t port = 0;
  CLog log{1, 1, nullptr, FALSE};
  SourceOwner owner;
  CNetManager source{&log, nullptr, nullptr, &owner};
  Sinks sinks;
  CXEStreamMgr* viewer = nullptr;
  const Bytes header = Header(3, true, true);
};

TEST_F(StreamViewerTest, DisabledSinkGetsNothingThenHeaderFirst) {
  Sinks other;
  ASSERT_EQ(XEStream_SetDataSink(viewer, 0, &other), 1);
  ShareAndView();
  SendPiece(1);
  ASSERT_TRUE(WaitUntil([&] { return Forwarded() >= 2; }));
  // The viewer takes messages in order: once a refusal sent after the
  // piece has been reported, the piece has been taken.
  server.SendRaw(2, {129, 9, 0});
  ASSERT_TRUE(WaitUntil([&] { return sinks.Codes().size() == 2; }));
  EXPECT_EQ(sinks.Codes()[1], 1);
  EXPECT_TRUE(other.Records().empty());
  // Enabled now: the header comes first although pieces passed meanwhile.
  ASSERT_EQ(XEStream_SetDataSink(viewer, 1, &other), 1);
  SendPiece(2);
  ASSERT_TRUE(WaitUntil([&] { return other.Records().size() >= 2; }));
  const auto r = other.Records();
  EXPECT_EQ(r[0].first, 1);
  EXPECT_EQ(r[0].second, header);
  EXPECT_EQ(r[1].first, 0);
  EXPECT_EQ(r[1].second, Piece(2));
}

TEST_F(StreamViewerTest, ReplacingTheSinkWaitsForARunningCall) {
  HoldingSink holding;
  ASSERT_EQ(XEStream_SetDataSink(viewer, 1, &holding), 1);
  ShareAndView();
  SendPiece(1);
  ASSERT_TRUE(WaitUntil([&] { return holding.entered.load(); }));
  std::thread setter([&] {
    XEStream_SetDataSink(viewer, 1, &sinks);
    holding.setterReturned = true;
  });
  // The setter may not return while the old sink's call runs.
  EXPECT_FALSE(WaitUntil([&] { return holding.setterReturned.load(); }, 200));
  holding.release = true;
  setter.join();
  EXPECT_FALSE(holding.setterReturnedInside.load());
  const int held = holding.calls;
  SendPiece(2);
  ASSERT_TRUE(WaitUntil([&] { return sinks.Records().size() >= 2; }));
  EXPECT_EQ(holding.calls.load(), held) << "nothing reaches the old sink afterwards";
}

}  // namespace

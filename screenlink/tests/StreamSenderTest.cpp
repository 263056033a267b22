// The sender on the manual clock against the media-share double: a stream
// of caller-delivered samples (source kind 2) is opened through the stream
// manager, a second link logged in as a viewer starts and stops it, and the
// double's log, the data sink and the sender's own counters tell what went.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "Log.h"
#include "NetManager.h"
#include "ShareServerDouble.h"
#include "StreamTestSender.h"
#include "StreamTestSupport.h"
#include "XEConfig.h"
#include "XEFormat.h"
#include "XEStreamMaker.h"
#include "XEStreamMgr.h"
#include "amvideo.h"
#include "mmsystem.h"
#include "objbase.h"
#include "platform_test.h"
#include "tcpwire.h"
#include "winuser.h"

using namespace streamtest;
using sharedouble::StreamTestSender;

namespace {

class NoOwner : public CNetOwner {
 public:
  BOOL SendStreamHeader() override { return FALSE; }
  BOOL OnMediaData(int, const BYTE*, int) override { return FALSE; }
};

// The data sink: what it got, with the clock at each call.
class Sink : public IXEStreamDataSink {
 public:
  struct Call {
    int kind;
    DWORD t;
    Bytes data;
  };
  void OnData(int kind, const BYTE* p, int n) override {
    std::lock_guard<std::mutex> l(mu);
    calls.push_back({kind, timeGetTime(), Bytes(p, p + n)});
  }
  std::vector<Call> Get() {
    std::lock_guard<std::mutex> l(mu);
    return calls;
  }
  std::mutex mu;
  std::vector<Call> calls;
};

XE_STREAM_OPEN_PARAMS Params(bool audio, bool video) {
  XE_STREAM_OPEN_PARAMS p{};
  p.dwSourceKind = 2;
  p.dwHasAudio = audio;
  p.dwHasVideo = video;
  p.wAudioCodec = 0;
  p.dwAudioBitrate = 64000;
  p.wfxIn = {WAVE_FORMAT_PCM, 2, 44100, 44100 * 4, 4, 16, 0};
  p.wWidth = StreamTestSender::kWidth;
  p.wHeight = StreamTestSender::kHeight;
  p.wFps = 15;
  p.wBitCount = 12;
  p.dwCompression = AmFourCC('I', '4', '2', '0');
  p.wVideoCodec = 1;
  p.wKeyInterval = 2;
  p.wVideoQuality = p.wVideoQuality2 = 85;
  p.dwVideoBitrate = 256000;
  return p;
}

class SenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PlatformTest_CaptureOutput(TRUE);
    PlatformTest_UseManualClock();
    CoInitialize(nullptr);
    tcpwire_startup();
    port = server.Start();
    ASSERT_NE(port, 0);
    owner = CreateWindowExA(0, "STATIC", "owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    ASSERT_TRUE(mgr.Init(nullptr));
    ASSERT_TRUE(mgr.Connect("127.0.0.1", port, 1, 11));
    ASSERT_TRUE(WaitUntil([&] { return mgr.Net()->IsLoggedIn() != FALSE; }));
  }
  void TearDown() override {
    viewer.Disconnect();
    mgr.Release();
    server.Stop();
    DestroyWindow(owner);
    tcpwire_cleanup();
    CoUninitialize();
    PlatformTest_UseRealClock();
    log += PlatformTest_TakeDebugOutput();
    PlatformTest_CaptureOutput(FALSE);
    if (HasFailure()) printf("%s\n", log.c_str());
  }
  void Settle() { ASSERT_TRUE(PlatformTest_WaitForThreadsBlocked(20000)); }
  CXEStreamMaker& Maker() { return *mgr.Maker(); }
  // Command 50 messages from the sender (client 1), or the frames of one
  // kind (their first pieces).
  int Sent(int kind = -1) {
    int n = 0;
    for (const auto& l : server.LogOf(1))
      if (l.fromClient && l.command == 50 && (kind < 0 || (l.size > 2 && l.head[1] == kind && (l.head[2] & 1)))) ++n;
    return n;
  }
  std::string Kinds() {
    std::string k;
    for (const auto& l : server.LogOf(1))
      if (l.fromClient && l.command == 50) k += std::to_string(l.head[1]) + "/" + std::to_string(l.size) + " ";
    return k;
  }
  void StartViewer() {
    ASSERT_TRUE(viewer.Connect("127.0.0.1", port));
    viewer.SetLogin(2, 22);
    ASSERT_TRUE(WaitUntil([&] { return viewer.IsLoggedIn() != FALSE; }));
    ASSERT_TRUE(viewer.ReqStartRecMediaData(1, 1, 11));
    ASSERT_TRUE(WaitUntil([&] { return mgr.Net()->IsStartSend() != FALSE; }));
  }
  HRESULT Video(int n) {
    const Bytes pic = StreamTestSender::Picture(n);
    return Maker().WriteStreamSample(XE_KIND_VIDEO_DELTA, LONGLONG(timeGetTime()) * 10000, pic.data(), int(pic.size()));
  }
  // Pictures from n on until the limiter lets one through to the encoder
  // (it drops the first of every few); the result of that one.
  HRESULT VideoAdmitted(int n) {
    const unsigned before = Maker().VideoFramesQueued();
    for (int i = 0; i < 5; ++i) {
      const HRESULT hr = Video(n + i);
      if (hr != 0) return hr;
      if (Maker().VideoFramesQueued() != before) return S_OK;
    }
    return S_FALSE;
  }
  HRESULT Audio(int ms) {
    Bytes pcm(size_t(44100) * 4 * ms / 1000);
    for (size_t i = 0; i + 1 < pcm.size(); i += 2) {
      const int16_t v = StreamTestSender::Chirp(int64_t(i / 4));
      memcpy(&pcm[i], &v, 2);
    }
    return Maker().WriteStreamSample(XE_KIND_AUDIO, LONGLONG(timeGetTime()) * 10000, pcm.data(), int(pcm.size()));
  }

  sharedouble::ShareServerDouble server;
  uint16_t port = 0;
  CLog clog{1, 1, nullptr, FALSE};
  CXEStreamMgr mgr{&clog};
  NoOwner none;
  CNetManager viewer{&clog, nullptr, nullptr, &none};
  HWND owner = nullptr;
  std::string log;
};

TEST_F(SenderTest, NothingIsEncodedBeforeTheServersStartAndTheHeaderGoesAfterAReconnect) {
  XE_STREAM_OPEN_PARAMS p = Params(true, true);
  ASSERT_TRUE(mgr.StreamOpen(&p));
  EXPECT_EQ(p.pPacketContext, &mgr) << "the callback and its context are filled in";
  ASSERT_TRUE(server.WaitFor([&] { return Sent(XE_KIND_HEADER) == 1; }));
  // Before command 65 with 1: no buffer is taken and nothing is encoded.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(Video(i), 0);
    EXPECT_EQ(Audio(100), 0);
  }
  EXPECT_EQ(Maker().BuffersInUse(), 0u);
  EXPECT_EQ(Maker().Queued(), 0u);
  StartViewer();
  EXPECT_EQ(VideoAdmitted(0), S_OK);
  ASSERT_TRUE(server.WaitFor([&] { return Sent(XE_KIND_VIDEO_KEY) == 1; }));
  // A picture shorter than the encoder's input is refused, not read.
  const Bytes shortPicture(100, 0x80);
  HRESULT hr = 0;
  for (int i = 0; i < 5 && hr == 0; ++i)
    hr = Maker().WriteStreamSample(XE_KIND_VIDEO_DELTA, 0, shortPicture.data(), int(shortPicture.size()));
  EXPECT_EQ(hr, E_INVALIDARG);
  // 65 with 0 when the viewer leaves: samples are refused again...
  ASSERT_TRUE(viewer.ReqStartRecMediaData(0, 1, 11));
  ASSERT_TRUE(WaitUntil([&] { return mgr.Net()->IsStartSend() == FALSE; }));
  const int before = Sent();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Video(i), 0);
  EXPECT_EQ(Sent(), before);
  // ... while the header still goes after a reconnect.
  server.CloseLink(1);
  ASSERT_TRUE(server.WaitFor([&] { return server.Connected() == 1; }));
  Settle();
  PlatformTest_AdvanceClock(50);
  ASSERT_TRUE(server.WaitFor([&] {
    int n = 0;
    for (const auto& l : server.Log())
      if (l.client > 2 && l.fromClient && l.command == 50 && l.head[1] == XE_KIND_HEADER) ++n;
    return n == 1;
  })) << "the header again on the new link";
}

TEST_F(SenderTest, OneSidedStreamsTellTheOwnerWindowAndFlagTheHeader) {
  struct Case {
    bool audio, video;
    WPARAM notice;  // 0: none
    BYTE flags;
  } cases[] = {{true, false, 0x6000, 1}, {false, true, 0x6001, 2}, {true, true, 0, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.audio) + std::to_string(c.video));
    XE_STREAM_OPEN_PARAMS p = Params(c.audio, c.video);
    p.hOwnerWnd = owner;
    MSG m{};
    while (PeekMessageA(&m, owner, 0, 0, PM_REMOVE)) {
    }
    ASSERT_TRUE(mgr.StreamOpen(&p));
    const Bytes h = Maker().Header();
    ASSERT_GE(h.size(), 3u);
    EXPECT_EQ(h[0] & 3, c.flags);
    EXPECT_EQ(h[1] != 0, c.audio);
    EXPECT_EQ(h[2] != 0, c.video);
    XE_HEADER_INFO info;
    EXPECT_TRUE(XEParseStreamHeader(h.data(), int(h.size()), &info)) << "a receiver takes it";
    EXPECT_EQ(info.bMediaId, mgr.Maker()->MediaId());
    std::vector<WPARAM> notices;
    while (PeekMessageA(&m, owner, 0, 0, PM_REMOVE))
      if (m.message == 27782) notices.push_back(m.wParam);
    if (c.notice)
      EXPECT_EQ(notices, std::vector<WPARAM>{c.notice});
    else
      EXPECT_TRUE(notices.empty());
    EXPECT_TRUE(mgr.StreamClose());
  }
}

TEST_F(SenderTest, SetVideoParamRefusesZerosKeepsTheSameAndReopens) {
  XE_STREAM_OPEN_PARAMS p = Params(false, true);
  ASSERT_TRUE(mgr.StreamOpen(&p));
  StartViewer();
  EXPECT_EQ(mgr.SetVideoParam(0, 85), E_FAIL);
  EXPECT_EQ(mgr.SetVideoParam(256000, 0), E_FAIL);
  EXPECT_EQ(mgr.SetVideoParam(256000, 85), S_OK);
  log += PlatformTest_TakeDebugOutput();
  EXPECT_NE(log.find("SetVideoParam setSame dwBitrate=256000, dwQuality=85"), std::string::npos) << "not reopened";
  EXPECT_EQ(Maker().Params().dwVideoBitrate, 256000u) << "zeros change nothing";
  EXPECT_EQ(mgr.SetVideoParam(512000, 70), S_OK);
  EXPECT_EQ(Maker().Params().dwVideoBitrate, 512000u);
  EXPECT_EQ(Maker().Params().wVideoQuality2, 70);
  log += PlatformTest_TakeDebugOutput();
  EXPECT_NE(log.find("SetVideoParam Bitrate=512000, dwQuality=70\n Successed"), std::string::npos);
  EXPECT_EQ(VideoAdmitted(0), S_OK) << "video goes on after the reopening";
  ASSERT_TRUE(server.WaitFor([&] { return Sent(XE_KIND_VIDEO_KEY) == 1; })) << Kinds();
}

TEST_F(SenderTest, CloseWhileSendingReleasesTheQueueAndTheNextStreamHasTheNextId) {
  XE_STREAM_OPEN_PARAMS p = Params(true, true);
  ASSERT_TRUE(mgr.StreamOpen(&p));
  const BYTE first = Maker().MediaId();
  StartViewer();
  // The double stops reading, so the link's socket fills and the queue grows.
  server.SetStopReading(true);
  for (int i = 0; i < 60; ++i) {
    EXPECT_GE(Video(i), 0);
    EXPECT_GE(Audio(100), 0);
    PlatformTest_AdvanceClock(66);
  }
  EXPECT_TRUE(mgr.StreamClose());
  EXPECT_EQ(Maker().Queued(), 0u);
  EXPECT_EQ(Maker().BuffersInUse(), 0u) << "queued frames released unsent";
  EXPECT_EQ(Video(0), 1) << "a closed sender takes no sample";
  server.SetStopReading(false);
  ASSERT_TRUE(mgr.StreamOpen(&p));
  EXPECT_EQ(Maker().MediaId(), BYTE((first + 1) % 64));
  const Bytes h = Maker().Header();
  EXPECT_EQ(h[0] >> 2, Maker().MediaId());
  ASSERT_TRUE(WaitUntil([&] { return mgr.Net()->IsStartSend() != FALSE; }));
  EXPECT_EQ(VideoAdmitted(0), S_OK);
  // The old stream's frames still in the socket arrive first (the double
  // read nothing while they queued): wait for a key piece of the new id.
  const BYTE id = Maker().MediaId();
  std::vector<uint8_t> head;
  ASSERT_TRUE(server.WaitFor([&] {
    for (const auto& m : server.LogOf(1))
      if (m.fromClient && m.command == 50 && m.head.size() >= 3u + 6 + 4 && m.head[1] == XE_KIND_VIDEO_KEY &&
          (m.head[2] & 1) && (m.head[10] >> 2) == id) {
        head = m.head;
        return true;
      }
    return false;
  })) << Kinds();
  // The counters start again: frame 0, key frame 1 of the new media id.
  EXPECT_EQ(head[3], 0) << "frame number";
  EXPECT_EQ(head[9], XE_KIND_VIDEO_KEY);
  EXPECT_EQ(head[11], 1) << "first key frame";
}

TEST_F(SenderTest, DataSinkGetsTheHeaderAtMostEveryTwoSecondsJustBeforeAPiece) {
  Sink sink;
  ASSERT_TRUE(mgr.SetDataSink(1, &sink));
  XE_STREAM_OPEN_PARAMS p = Params(false, true);
  ASSERT_TRUE(mgr.StreamOpen(&p));
  StartViewer();
  for (int i = 0; i < 75; ++i) {  // 5 s at 15 a second
    ASSERT_GE(Video(i), 0);
    ASSERT_TRUE(WaitUntil([&] { return Maker().Queued() == 0; }));
    Settle();
    PlatformTest_AdvanceClock(66);
  }
  const auto calls = sink.Get();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front().kind, 1) << "the header first";
  EXPECT_EQ(calls.front().data, Maker().Header());
  DWORD last = 0;
  int headers = 0;
  for (size_t i = 0; i < calls.size(); ++i) {
    if (calls[i].kind != 1) continue;
    if (headers++ > 0) {
      EXPECT_GE(calls[i].t - last, 2000u);
    }
    last = calls[i].t;
    if (i > 0) {
      ASSERT_LT(i + 1, calls.size());
      EXPECT_EQ(calls[i + 1].kind, 0) << "a piece right after";
    }
  }
  EXPECT_GE(headers, 3);
  EXPECT_LE(headers, 4);
}

TEST(FrameRateLimiterTest, ThinsThirtyPicturesToFifteenAndFollowsTheQueue) {
  PlatformTest_UseManualClock();
  CFrameRateLimiter lim;
  lim.Reset(15);
  // 30 pictures a second: 15 of the first 25 pass (25 assumed until the
  // first 5-second window ends), then about 15 a second.
  int passed = 0, i = 0;
  for (; i < 25; ++i) {
    passed += lim.Admit();
    PlatformTest_AdvanceClock(i % 3 == 2 ? 34 : 33);
  }
  EXPECT_EQ(passed, 15);
  for (; i < 150; ++i) {
    lim.Admit();
    PlatformTest_AdvanceClock(i % 3 == 2 ? 34 : 33);
  }
  passed = 0;
  for (int k = 0; k < 150; ++k, ++i) {
    passed += lim.Admit();
    PlatformTest_AdvanceClock(i % 3 == 2 ? 34 : 33);
  }
  EXPECT_NEAR(passed, 75, 2) << "five seconds at about 15";
  // A queue held at 20: the divisor rises every 2 s and 5 pictures go.
  const XEStreamConfig& c = XEConfig();
  EXPECT_EQ(lim.Divisor(), c.nCapModMin);
  lim.Adapt(20);
  EXPECT_EQ(lim.Divisor(), 2);
  for (int t = 100; t < 2000; t += 100) {
    PlatformTest_AdvanceClock(100);
    lim.Adapt(25);
  }
  EXPECT_EQ(lim.Divisor(), 2) << "not before 2 s";
  PlatformTest_AdvanceClock(100);
  lim.Adapt(25);
  EXPECT_EQ(lim.Divisor(), 3);
  // The 5 dropped come first, then every third admitted one.
  int admitted = 0;
  for (int k = 0; k < 60; ++k) {
    admitted += lim.Admit();
    PlatformTest_AdvanceClock(33);
  }
  EXPECT_NEAR(admitted, (30 - 5) / 3, 2);
  // A short queue: one step down every 5 s, not below CapModMin.
  lim.Adapt(2);
  for (int s = 1; s <= 4; ++s) {
    PlatformTest_AdvanceClock(4999);
    lim.Adapt(1);
    EXPECT_EQ(lim.Divisor(), std::max(c.nCapModMin, 3 - (s - 1))) << s;
    PlatformTest_AdvanceClock(1);
    lim.Adapt(1);
    EXPECT_EQ(lim.Divisor(), std::max(c.nCapModMin, 3 - s)) << s;
  }
  PlatformTest_UseRealClock();
}

// A pause of the file is left out of the measured rate: a 25 fps file
// still sends about 15 a second afterwards, not all 25 for a while.
TEST(FrameRateLimiterTest, APauseIsLeftOutOfTheMeasuredRate) {
  PlatformTest_UseManualClock();
  for (DWORD pause : {500u, 2000u, 4000u, 12000u}) {
    SCOPED_TRACE(pause);
    CFrameRateLimiter lim;
    lim.Reset(15);
    for (int k = 0; k < 63; ++k) {  // 2.5 s
      lim.Admit();
      PlatformTest_AdvanceClock(40);
    }
    PlatformTest_AdvanceClock(pause);
    lim.Skip(pause);
    int passed = 0;
    for (int k = 0; k < 188; ++k) {  // 7.5 s: past the end of the window that held the pause
      passed += lim.Admit();
      PlatformTest_AdvanceClock(40);
    }
    EXPECT_NEAR(passed, 113, 3) << "at about 15 a second";
    EXPECT_NEAR(lim.MeasuredRate(), 25.0, 0.5);
  }
  PlatformTest_UseRealClock();
}

}  // namespace

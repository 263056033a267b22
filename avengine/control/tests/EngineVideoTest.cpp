// The media controls over the real video engine (no call double): A's
// virtual camera is captured and coded by the engine, sent through the
// stream double to B, decoded by B's view and handed to its frame sink,
// where each picture still carries the camera's frame number.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "ControlTestUtil.h"
#include "MediaControl.h"
#include "StreamPacket.h"
#include "VideoApi.h"
#include "VideoRender.h"
#include "objbase.h"
#include "platform_test.h"

using namespace ctltest;

namespace {

constexpr WORD kIdA = 21, kIdB = 22;
constexpr uint32_t kAccess = 0x5A5A;
constexpr int kW = 320, kH = 240;

HWND ViewWindow() {
  static bool registered = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "VelEngineVideoTest";
    return RegisterClassA(&wc) != 0;
  }();
  EXPECT_TRUE(registered);
  HWND w = CreateWindowExA(0, "VelEngineVideoTest", "", WS_POPUP | WS_VISIBLE, 0, 0, kW, kH, nullptr, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
  PlatformTest_RunUntilIdle();
  return w;
}

// Pictures B's view shows, by the camera frame number stamped in them.
struct NumberSink : IVideoFrameSink {
  std::atomic<int> pictures{0}, readable{0}, last{0}, backwards{0};
  void OnVideoFrame(int, int w, int h, BYTE* p, int len) override {
    ++pictures;
    if (w != kW || h != kH || len != w * h * 4) return;
    int n = PlatformTest_CameraFrameNumber(p, 0, 32, w, h);
    if (n <= 0) return;
    ++readable;
    if (n <= last) ++backwards;
    last = n;
  }
};

class EngineVideoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    SetVideoApi(nullptr);  // the engine itself
    PlatformTest_UseHeadlessDisplay();
    PlatformTest_UseManualClock();
    PlatformTest_MediaUseVirtualDevices(1, 1);
    PlatformTestCamera front, side;
    front.name = "Front Camera";
    front.formats = {{0x32595559 /* YUY2 */, 16, kW, kH}};
    side.name = "Side Camera";
    PlatformTest_CameraUseVirtual({front, side});
  }
  void TearDown() override {
    PlatformTest_CameraUseReal();
    CoUninitialize();
  }
};

TEST_F(EngineVideoTest, CameraFramesReachTheOtherControlsViewThroughTheEngine) {
  Servers s(kAccess);
  CMediaControl a, b;
  ASSERT_TRUE(a.Init());
  ASSERT_TRUE(b.Init());
  EXPECT_EQ(VideoApi().VGetDevicesCount(), 2);
  char name[64] = {};
  ASSERT_GT(VideoApi().VGetDeviceName(0, name, sizeof name), 0);
  EXPECT_STREQ(name, "Front Camera");

  Notify na, nb;
  for (auto [mc, n, id] : {std::tuple{&a, &na, kIdA}, std::tuple{&b, &nb, kIdB}}) {
    mc->SetNotify(n);
    ASSERT_TRUE(mc->LoginMediaServer(id, "127.0.0.1", s.control.Port(), kAccess));
  }
  ASSERT_TRUE(AdvanceUntilAnswered(s, [&] { return a.Transport().GetChosenPort() && b.Transport().GetChosenPort(); }, 3000));
  HWND wnd = ViewWindow();
  ASSERT_EQ(b.StartRecvVideo(ST_RECV_VIDEO_PARAM{kIdA, 0, 0, wnd, 0}), 1);
  IVideoRemote* view = b.GetVideoRemote(kIdA);
  ASSERT_NE(view, nullptr);
  NumberSink sink;
  ASSERT_EQ(view->SetFrameSink(1, &sink), 1);
  ASSERT_TRUE(s.control.WaitUntil([&] { return s.control.Receivers(kIdA, false).size() == 1; }));

  a.GetVideoLocal()->SetFec(FALSE, 0, 0);
  ASSERT_TRUE(a.GetVideoLocal()->StartCapture(0, 1 /* MPEG-4 CBR */, 0, 15, 85, 256, 85, 512, 1024, kW, kH));
  s.control.SendStartSendVideo(kIdA);
  ASSERT_TRUE(na.Wait([&] { return na.startVideo == 1; }));

  // Camera time runs in steps; after each, the coded frames get a short
  // real-time deadline to travel.
  for (int step = 0; step < 200 && sink.readable < 10; ++step) {
    ASSERT_TRUE(PlatformTest_MediaAdvance(50));
    const int want = sink.readable + 1;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
    while (sink.readable < want && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  }
  RecordProperty("pictures_shown", sink.pictures.load());
  RecordProperty("video_packets_sent", s.stream.PacketsFrom(kIdA, ST_PACKET_VIDEO));
  EXPECT_GE(sink.readable.load(), 10);
  EXPECT_EQ(sink.backwards.load(), 0);
  EXPECT_GT(s.stream.PacketsFrom(kIdA, ST_PACKET_VIDEO), 10);
  EXPECT_EQ(s.stream.PacketsFrom(kIdB, ST_PACKET_VIDEO), 0);

  WhileClockRuns([&] {
    a.Uninit();
    b.Uninit();
  });
  DestroyWindow(wnd);
}

}  // namespace

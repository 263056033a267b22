// The capture graph around one camera: device list, start and frames,
// failures, re-configuration, picture properties and analog standards.
#include "CaptureTestUtil.h"

#include <cstring>

using namespace captest;

namespace {

class Capture : public CaptureFixture {};

TEST_F(Capture, DeviceListCountsNamesAndBindsOneIndexSpace) {
  PlatformTest_CameraUseVirtual({Camera("Cam A", {{kI420, 12, 320, 240}}), Camera("", {{kI420, 12, 320, 240}}),
                                 Camera("Cam C", {{kI420, 12, 176, 144}})});
  EXPECT_EQ(2, CDSCapture::GetDevicesCount());
  char name[32];
  EXPECT_EQ(5, CDSCapture::GetDevicesName(0, name, sizeof name));
  EXPECT_STREQ("Cam A", name);
  EXPECT_EQ(5, CDSCapture::GetDevicesName(1, name, sizeof name));
  EXPECT_STREQ("Cam C", name);
  EXPECT_EQ(0, CDSCapture::GetDevicesName(1, name, 5));  // no room for the terminator
  EXPECT_EQ(5, CDSCapture::GetDevicesName(1, name, 6));
  EXPECT_EQ(0, CDSCapture::GetDevicesName(2, name, sizeof name));

  // The second named device is the one that opens.
  PlatformTest_CameraTakeCalls();
  CDSCapture cap;
  IBaseFilter* f = nullptr;
  ASSERT_TRUE(cap.GetDefaultCapDevice(1, &f));
  f->Release();
  EXPECT_EQ((std::vector<std::string>{"Bind Cam C"}), PlatformTest_CameraTakeCalls());
}

TEST_F(Capture, ThirtyFramesInASecondOnTheStreamingThread) {
  for (DWORD fourcc : {kI420, DWORD(0)}) {
    WORD bits = fourcc ? 12 : 24;
    PlatformTest_CameraUseVirtual({Camera("Cam", {{fourcc, bits, 320, 240}})});
    FrameCapture cap;
    CAPTURE_PARAM p = Param(0, 320, 240, 30);
    ASSERT_TRUE(cap.StartCapture(&p));
    Advance(1000);
    cap.StopCapture();
    Advance(200);
    std::lock_guard<std::mutex> g(cap.m);
    ASSERT_EQ(30u, cap.numbers.size()) << fourcc;
    for (int i = 0; i < 30; i++) {
      EXPECT_EQ(i + 1, cap.numbers[size_t(i)]);  // RGB: bottom row first, or the number reads wrong
      EXPECT_EQ(LONG(cap.GetCaptureFormat().biSizeImage), cap.lengths[size_t(i)]);
    }
    EXPECT_EQ(1u, cap.threads.size());
    EXPECT_EQ(0u, cap.threads.count(std::this_thread::get_id()));
  }
}

TEST_F(Capture, FrameRateZeroCapturesAtFifteen) {
  PlatformTest_CameraUseVirtual({Camera("Cam", {{kYUY2, 16, 640, 480}})});
  FrameCapture cap;
  CAPTURE_PARAM p = Param(0, 640, 480, 0);
  ASSERT_TRUE(cap.StartCapture(&p));
  EXPECT_EQ(15, cap.GetParam().nFrameRate);
  Advance(1000);
  cap.StopCapture();
  std::lock_guard<std::mutex> g(cap.m);
  EXPECT_EQ(15u, cap.numbers.size());
}

TEST_F(Capture, StartFailures) {
  // No camera at all.
  PlatformTest_CameraUseVirtual({});
  {
    CDSCapture cap;
    CAPTURE_PARAM p = Param(0, 320, 240);
    EXPECT_FALSE(cap.StartCapture(&p));
    EXPECT_EQ((std::vector<std::string>{"<CDSCapture::Init>,Not found video capture device!\n",
                                        "<CDSCapture::StartCapture>,Init device failed!\n"}),
              TakeFailures());
  }
  // A size the camera takes without error but does not deliver.
  PlatformTestCamera cam = Camera("Cam", {{kYUY2, 16, 640, 480}, {kI420, 12, 352, 288}});
  cam.refusedSizes = {{352, 288}};
  PlatformTest_CameraUseVirtual({cam});
  {
    CDSCapture cap;
    CAPTURE_PARAM p = Param(0, 352, 288);
    EXPECT_FALSE(cap.StartCapture(&p));
    std::vector<std::string> lines = TakeFailures();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ("<CDSCapture::BuildPreviewGraph>,Video format mismatch video param error=0\n", lines[lines.size() - 3]);
    EXPECT_EQ("<CDSCapture::StartCapture>,BuildPreviewGraph failed!\n", lines[lines.size() - 2]);
    EXPECT_EQ("<CDSCapture::StartCapture>,BuildPreviewGraph failed end ===!\n", lines.back());
  }
  // A camera that does not run.
  cam = Camera("Cam", {{kI420, 12, 320, 240}});
  cam.failRun = TRUE;
  PlatformTest_CameraUseVirtual({cam});
  {
    CDSCapture cap;
    CAPTURE_PARAM p = Param(0, 320, 240);
    EXPECT_FALSE(cap.StartCapture(&p));
    std::vector<std::string> lines = TakeFailures();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ("<CDSCapture::StartCapture>,StartView failed!\n", lines.back());
  }
}

TEST_F(Capture, SetFormatOnTheSameDeviceReconfigures) {
  PlatformTest_CameraUseVirtual({Camera("Cam", {{kI420, 12, 160, 120, 640, 480, 8, 8}})});
  FrameCapture cap;
  CAPTURE_PARAM p = Param(0, 320, 240);
  ASSERT_TRUE(cap.StartCapture(&p));
  Advance(100);
  p = Param(0, 176, 144);
  EXPECT_TRUE(cap.SetFormat(&p));
  EXPECT_EQ(176, cap.GetCaptureFormat().biWidth);
  Advance(100);
  cap.StopCapture();
  std::lock_guard<std::mutex> g(cap.m);
  ASSERT_FALSE(cap.lengths.empty());
  EXPECT_EQ(176 * 144 * 3 / 2, cap.lengths.back());
}

TEST_F(Capture, StartStopCyclesLeaveNoCallbackBehind) {
  PlatformTest_UseRealClock();
  PlatformTest_CameraUseVirtual({Camera("Cam", {{kI420, 12, 176, 144}})});
  struct Late : CDSCapture {
    std::atomic<bool> stopped{false};
    std::atomic<int> late{0};
    void OnCaptureData(double, BYTE*, LONG) override {
      if (stopped) late++;
    }
  } cap;
  for (int i = 0; i < 200; i++) {
    CAPTURE_PARAM p = Param(0, 176, 144, 1000);
    cap.stopped = false;
    ASSERT_TRUE(cap.StartCapture(&p));
    cap.StopCapture();
    cap.stopped = true;
  }
  EXPECT_EQ(0, cap.late.load());
}

PlatformTestCamera ProcAmpCamera() {
  PlatformTestCamera c = Camera("Cam", {{kI420, 12, 320, 240}});
  c.procAmp[VideoProcAmp_Brightness] = {TRUE, -100, 100, 1, 10, TRUE};
  c.procAmp[VideoProcAmp_Contrast] = {TRUE, 0, 200, 1, 100, TRUE};
  c.procAmp[VideoProcAmp_Hue] = {TRUE, 5, 5, 1, 5, FALSE};  // empty range
  c.procAmp[VideoProcAmp_Saturation] = {TRUE, 0, 7, 1, 3, TRUE};
  return c;
}

TEST_F(Capture, PictureProperties) {
  PlatformTest_CameraUseVirtual({ProcAmpCamera()});
  CDSCapture cap;
  CAPTURE_PARAM p = Param(0, 320, 240);
  ASSERT_TRUE(cap.StartCapture(&p));
  PlatformTest_CameraTakeCalls();
  struct Case {
    int type, value;
    BOOL result;
    const char* call;  // what reaches the camera, nullptr for nothing
    int readBack;
  } cases[] = {
      {1, 51, FALSE, nullptr, -1},
      {1, -1, FALSE, nullptr, -1},
      {1, 50, TRUE, "ProcAmp 0=100 manual ok", 50},
      {1, 0, TRUE, "ProcAmp 0=-100 manual ok", 0},
      {3, 25, TRUE, "ProcAmp 1=100 manual ok", 25},
      {4, 33, TRUE, "ProcAmp 3=4 manual ok", 28},  // 0 + 33 * 7 / 50 = 4; 4 * 50 / 7 = 28
      {2, 40, TRUE, "ProcAmp 2=5 manual ok", 0},   // empty range reads 0
      {5, 10, TRUE, nullptr, -1},                  // no gamma on this camera
      {9, 10, TRUE, nullptr, -1},                  // unknown type changes nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.value));
    EXPECT_EQ(c.result, cap.SetVideoColor(c.type, c.value));
    std::vector<std::string> calls = PlatformTest_CameraTakeCalls();
    EXPECT_EQ(c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{}, calls);
    if (c.readBack >= 0) {
      int v = -1;
      EXPECT_TRUE(cap.GetVideoColor(c.type, &v));
      EXPECT_EQ(c.readBack, v);
    }
  }
  int v = 0;
  EXPECT_FALSE(cap.GetVideoColor(0, &v));
  // Type 0: every property with a range back to its default, in this order.
  EXPECT_TRUE(cap.SetVideoColor(0, 0));
  EXPECT_EQ((std::vector<std::string>{"ProcAmp 0=10 manual ok", "ProcAmp 2=5 manual ok", "ProcAmp 1=100 manual ok",
                                      "ProcAmp 3=3 manual ok"}),
            PlatformTest_CameraTakeCalls());
  // Reset: the current values in automatic mode (hue has none and refuses).
  EXPECT_TRUE(cap.ResetProperty());
  EXPECT_EQ((std::vector<std::string>{"ProcAmp 0=10 auto ok", "ProcAmp 1=100 auto ok", "ProcAmp 3=3 auto ok",
                                      "ProcAmp 2=5 auto refused"}),
            PlatformTest_CameraTakeCalls());
  cap.StopCapture();

  // A camera without controls.
  PlatformTest_CameraUseVirtual({Camera("Cam", {{kI420, 12, 320, 240}})});
  ASSERT_TRUE(cap.StartCapture(&p));
  TakeFailures();
  EXPECT_FALSE(cap.SetVideoColor(1, 10));
  EXPECT_FALSE(cap.GetVideoColor(1, &v));
  EXPECT_EQ((std::vector<std::string>{"<CDSCapture::SetVideoColor>,Find IAMVideoProcAmp Interface failed!\n",
                                      "<CDSCapture::SetVideoColor>,Find IAMVideoProcAmp Interface failed!\n"}),
            TakeFailures());
  EXPECT_TRUE(cap.ShowProperty(nullptr));  // no pages: still 1
}

TEST_F(Capture, AnalogStandards) {
  struct Case {
    LONG accepted;
    int family;
    BOOL result;
    int tries;
    int reported;
  } cases[] = {
      {0x4, 2, TRUE, 3, 2},       // NTSC 4.43 only: third try
      {0x800, 1, TRUE, 8, 1},     // PAL 60 only: eighth try
      {0x2, 2, TRUE, 2, 2},       // NTSC M J reads as NTSC
      {0x80000, 3, TRUE, 8, 3},   // SECAM L1
      {0x800, 2, FALSE, 3, 1},    // no NTSC standard: PAL 60 from the start stays
      {0x10, 4, FALSE, 0, 1},     // no such family; PAL B from the start stays
      {0x1000, 1, FALSE, 8, 0},   // SECAM only, asked for PAL: nothing set at all
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.accepted);
    PlatformTestCamera cam = Camera("Card", {{kI420, 12, 320, 240}});
    cam.analogDecoder = TRUE;
    cam.acceptedStandards = c.accepted;
    PlatformTest_CameraUseVirtual({cam});
    CDSCapture cap;
    CAPTURE_PARAM p = Param(0, 320, 240);
    ASSERT_TRUE(cap.StartCapture(&p));
    PlatformTest_CameraTakeCalls();
    EXPECT_EQ(c.result, cap.SetTVFormat(c.family));
    std::vector<std::string> calls = PlatformTest_CameraTakeCalls();
    EXPECT_EQ(size_t(c.tries), calls.size());
    if (c.result) {
      EXPECT_NE(std::string::npos, calls.back().find(" ok"));
    }
    int s = -1;
    EXPECT_EQ(c.reported != 0, cap.GetTVFormat(&s));
    EXPECT_EQ(c.reported, s);
  }
  PlatformTest_CameraUseVirtual({Camera("Cam", {{kI420, 12, 320, 240}})});
  CDSCapture cap;
  CAPTURE_PARAM p = Param(0, 320, 240);
  ASSERT_TRUE(cap.StartCapture(&p));
  int s = -1;
  EXPECT_FALSE(cap.SetTVFormat(1));
  EXPECT_FALSE(cap.GetTVFormat(&s));
}

}  // namespace

// The capture graph with virtual cameras: frames on the manual clock through
// the sample grabber, stopping, format checks, the device list, a vanishing
// camera.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <set>
#include <thread>

#include "DShowTestUtil.h"

using namespace dshowtest;

namespace {

class DShow : public ::testing::Test {
 protected:
  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    PlatformTest_UseManualClock();
  }
  void TearDown() override {
    PlatformTest_CameraUseReal();
    PlatformTest_UseRealClock();
    CoUninitialize();
  }
  // FriendlyName of every video input, "?" where it has none.
  static std::vector<std::string> CameraNames(ICreateDevEnum* devs) {
    std::vector<std::string> names;
    Ptr<IEnumMoniker> e;
    if (devs->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, e.out(), 0) != S_OK) return names;
    Ptr<IMoniker> m;
    while (e->Next(1, m.out(), nullptr) == S_OK) {
      Ptr<IPropertyBag> bag;
      VARIANT v;
      VariantInit(&v);
      if (SUCCEEDED(m->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.vout())) &&
          SUCCEEDED(bag->Read(u"FriendlyName", &v, nullptr))) {
        std::string n;
        for (OLECHAR* p = v.bstrVal; *p; ++p) n += char(*p);
        names.push_back(n);
        VariantClear(&v);
      } else {
        names.push_back("?");
      }
    }
    return names;
  }
  // Advances one frame time at a time from the run's start, to `ms`.
  static void AdvanceFrames(double fps, int frames) {
    ULONGLONG done = 0;
    for (int k = 1; k <= frames; k++) {
      ULONGLONG due = ULONGLONG(std::ceil(k * 1000.0 / fps - 1e-9));
      ASSERT_TRUE(PlatformTest_MediaAdvance(due - done, due - done));
      done = due;
    }
  }
};

TEST_F(DShow, ThirtyFramesPerSecondOnOneStreamingThread) {
  struct Case {
    DWORD fourcc;
    WORD bits;
  } cases[] = {{kI420, 12}, {kYUY2, 16}, {0, 24}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fourcc);
    PlatformTestCamera cam;
    cam.formats = {{c.fourcc, c.bits, 320, 240}};
    PlatformTest_CameraUseVirtual({cam});
    Graph g;
    ASSERT_TRUE(g.Open(0));
    ASSERT_EQ(S_OK, g.SetFormat(c.fourcc, c.bits, 320, 240, 30));
    ASSERT_TRUE(g.Connect());
    ASSERT_EQ(S_OK, g.control->Run());
    AdvanceFrames(30, 30);
    ASSERT_EQ(S_OK, g.control->Stop());
    g.cb.stopped = true;
    ASSERT_TRUE(PlatformTest_MediaAdvance(500, 33));
    std::lock_guard<std::mutex> l(g.cb.m);
    ASSERT_EQ(30u, g.cb.numbers.size());
    for (int i = 0; i < 30; i++) {
      EXPECT_EQ(i + 1, g.cb.numbers[size_t(i)]);  // RGB reads right only bottom row first
      EXPECT_EQ(LONG(g.vih.bmiHeader.biSizeImage), g.cb.lengths[size_t(i)]);
    }
    EXPECT_EQ(1u, g.cb.threads.size());
    EXPECT_EQ(0u, g.cb.threads.count(std::this_thread::get_id()));
    EXPECT_EQ(0, g.cb.late.load());
  }
}

TEST_F(DShow, StopReturnsOnlyAfterTheCallbackLeft) {
  PlatformTest_UseRealClock();
  PlatformTestCamera cam;
  cam.formats = {{kI420, 12, 176, 144}};
  PlatformTest_CameraUseVirtual({cam});
  for (int cycle = 0; cycle < 200; cycle++) {
    Graph g;
    ASSERT_TRUE(g.Open(0));
    ASSERT_EQ(S_OK, g.SetFormat(kI420, 12, 176, 144, 1000));
    ASSERT_TRUE(g.Connect());
    ASSERT_EQ(S_OK, g.control->Run());
    if (cycle % 10 == 0) {  // now and then stop while frames are flowing
      auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (std::chrono::steady_clock::now() < until) {
        std::lock_guard<std::mutex> l(g.cb.m);
        if (!g.cb.numbers.empty()) break;
      }
    }
    ASSERT_EQ(S_OK, g.control->Stop());
    g.cb.stopped = true;
    ASSERT_EQ(0, g.cb.late.load());
  }
}

TEST_F(DShow, SetFormatRefusesMalformedFormats) {
  PlatformTestCamera cam;
  cam.formats = {{kI420, 12, 160, 120, 640, 480, 8, 8}};
  PlatformTest_CameraUseVirtual({cam});
  Graph g;
  ASSERT_TRUE(g.Open(0));
  struct Case {
    LONG w, h, image;
    HRESULT want;
  } cases[] = {
      {320, 240, 320 * 240 * 12 / 8, S_OK},  {0, 240, 0, VFW_E_INVALIDMEDIATYPE},
      {320, -240, 115200, VFW_E_INVALIDMEDIATYPE}, {100000, 240, 36000000, VFW_E_INVALIDMEDIATYPE},
      {320, 240, 1000, VFW_E_INVALIDMEDIATYPE},  {321, 240, 321 * 240 * 12 / 8, E_FAIL},
  };
  for (const Case& c : cases) EXPECT_EQ(c.want, g.SetFormat(kI420, 12, c.w, c.h, 30, c.image)) << c.w << "x" << c.h;

  Ptr<IAMStreamConfig> sc;
  ASSERT_EQ(S_OK, g.builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, g.cam.p, IID_IAMStreamConfig,
                                           sc.vout()));
  AM_MEDIA_TYPE* mt = nullptr;
  ASSERT_EQ(S_OK, sc->GetFormat(&mt));
  mt->cbFormat = 40;  // shorter than a VIDEOINFOHEADER
  EXPECT_EQ(VFW_E_INVALIDMEDIATYPE, sc->SetFormat(mt));
  mt->cbFormat = sizeof(VIDEOINFOHEADER);
  DeleteMediaType(mt);
}

TEST_F(DShow, DeviceListNamesAndFailures) {
  PlatformTestCamera a, b, c;
  a.name = "Cam A";
  b.name = "";
  c.name = "Cam C";
  c.failRun = TRUE;
  PlatformTest_CameraUseVirtual({a, b, c});
  Ptr<ICreateDevEnum> devs;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC, IID_ICreateDevEnum, devs.vout()));
  std::vector<std::string> names = CameraNames(devs.p);
  EXPECT_EQ((std::vector<std::string>{"Cam A", "?", "Cam C"}), names);

  Graph g;
  ASSERT_TRUE(g.Open(2));
  ASSERT_EQ(S_OK, g.SetFormat(kYUY2, 16, 640, 480, 30));
  ASSERT_TRUE(g.Connect());
  EXPECT_EQ(E_FAIL, g.control->Run());

  PlatformTest_CameraUseVirtual({});
  Ptr<IEnumMoniker> none;
  EXPECT_EQ(S_FALSE, devs->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, none.out(), 0));
  EXPECT_FALSE(none);
}

// A process that reaches the cameras only through a product library (whose
// copy of the layer no hook reaches) takes one virtual camera from
// VELMORA_CAMERA; cameras a hook installs come first. Its pictures carry
// the frame number's blocks only when asked (a person watching the demo sees
// the plain picture).
TEST_F(DShow, EnvironmentNamesOneVirtualCamera) {
  const struct {
    const char* value;
    bool numbered;
  } cases[] = {{"virtual:320x240", false}, {"virtual:320x240:numbered", true}, {"virtual:numbered:320x240", true}};
  const std::vector<int> counted = {1, 2, 3, 4, 5};
  Ptr<ICreateDevEnum> devs;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC, IID_ICreateDevEnum, devs.vout()));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    setenv("VELMORA_CAMERA", c.value, 1);
    PlatformTest_CameraUseReal();
    EXPECT_EQ(std::vector<std::string>{"Virtual Camera"}, CameraNames(devs.p));
    Graph g;
    ASSERT_TRUE(g.Open(0));
    EXPECT_EQ(E_FAIL, g.SetFormat(kYUY2, 16, 640, 480, 30));  // the size it was given, only
    ASSERT_EQ(S_OK, g.SetFormat(kYUY2, 16, 320, 240, 30));
    ASSERT_TRUE(g.Connect());
    ASSERT_EQ(S_OK, g.control->Run());
    AdvanceFrames(30, 5);
    ASSERT_EQ(S_OK, g.control->Stop());
    std::lock_guard<std::mutex> l(g.cb.m);
    ASSERT_EQ(5u, g.cb.numbers.size());
    EXPECT_EQ(c.numbered, g.cb.numbers == counted);
  }
  PlatformTest_CameraUseReal();
  PlatformTestCamera a;
  a.name = "Cam A";
  PlatformTest_CameraUseVirtual({a});
  EXPECT_EQ(std::vector<std::string>{"Cam A"}, CameraNames(devs.p));
  unsetenv("VELMORA_CAMERA");
}

TEST_F(DShow, VanishedCameraEndsTheStream) {
  PlatformTestCamera cam;
  cam.formats = {{kI420, 12, 176, 144}};
  cam.vanishAfter = 5;
  PlatformTest_CameraUseVirtual({cam});
  Graph g;
  ASSERT_TRUE(g.Open(0));
  ASSERT_EQ(S_OK, g.SetFormat(kI420, 12, 176, 144, 30));
  ASSERT_TRUE(g.Connect());
  ASSERT_EQ(S_OK, g.control->Run());
  AdvanceFrames(30, 30);
  ASSERT_EQ(S_OK, g.control->Stop());
  std::lock_guard<std::mutex> l(g.cb.m);
  EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 5}), g.cb.numbers);
}

}  // namespace

// One process, both ends: a virtual CIF camera coded by a capture pipeline
// whose callback feeds a decode entry drawing into a window; pictures in the
// entry's sink are matched to camera frames by their stamped number. Another
// thread keeps changing both windows' settings meanwhile.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "PipelineTestUtil.h"
#include "VideoCapEncDS.h"

using namespace pipetest;

namespace {

constexpr int kW = 352, kH = 288;

// Checks every picture against the camera's pattern of the same number.
struct MatchSink : IVideoFrameSink {
  std::atomic<int> calls{0}, unreadable{0}, backwards{0};
  std::atomic<double> worst{99};
  int last = 0;
  void OnVideoFrame(int, int w, int h, BYTE* p, int len) override {
    ++calls;
    if (w != kW || h != kH || len != kW * kH * 4) {
      ++unreadable;
      return;
    }
    int n = PlatformTest_CameraFrameNumber(p, 0, 32, w, h);
    if (n <= 0) {
      ++unreadable;
      return;
    }
    if (n <= last) ++backwards;
    last = n;
    std::vector<BYTE> ref = PlatformTest_CameraPattern(n, w, h);  // 24-bit, top row first
    double se = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < 3; ++c) {
          double d = double(p[((size_t)(h - 1 - y) * w + x) * 4 + c]) - ref[((size_t)y * w + x) * 3 + c];
          se += d * d;
        }
    double psnr = se ? 10 * std::log10(255.0 * 255.0 * w * h * 3 / se) : 99;
    if (psnr < worst.load()) worst = psnr;
  }
};

struct Sender {
  int decId = 0;
  int dropEvery = 0;  // 0: nothing lost on the way
  int coded = 0, written = 0, expectShown = 0;
  bool gap = false;
  static int Callback(void* self, BYTE* frame, int len, int key) {
    Sender* s = static_cast<Sender*>(self);
    ++s->coded;
    if (s->dropEvery && s->coded % s->dropEvery == 0) {
      s->gap = true;
      return 0;
    }
    if (key) s->gap = false;
    if (!s->gap) ++s->expectShown;
    ++s->written;
    DEvidevVDecWriteData(s->decId, frame, len);
    return 0;
  }
};

class EndToEnd : public ::testing::TestWithParam<std::pair<int, int>> {
 protected:
  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    PlatformTest_UseManualClock();
    PlatformTestCamera cam;
    cam.name = "Virtual Camera";
    cam.formats = {{0x32595559, 16, kW, kH}};
    PlatformTest_CameraUseVirtual({cam});
  }
  void TearDown() override {
    PlatformTest_CameraUseReal();
    PlatformTest_UseRealClock();
    CoUninitialize();
  }
};

TEST_P(EndToEnd, TwentySecondsOfCameraReachTheReceivingSink) {
  const int entry = GetParam().first;
  HWND preview = TestWindow(0, 0, kW, kH), remote = TestWindow(400, 0, kW, kH);
  Sender sender;
  sender.dropEvery = GetParam().second;
  sender.decId = DEvidevVDecCreate(remote);
  ASSERT_NE(sender.decId, 0);
  MatchSink sink;
  ASSERT_EQ(DEvidevVDecSetFrameSink(sender.decId, 1, &sink), 1);

  VIDEO_ENCODE_PARAM p{};
  p.nWidth = kW;
  p.nHeight = kH;
  p.nInput = -1;
  p.nEncoder = entry;
  p.nEncodeMode = 1;
  p.nFrameRate = 15;
  p.nVBRQuality = 80;
  p.nBitRate = 256000;
  p.nKeyFrameInterval = 15;
  p.nSizeType = 1;
  VIDEO_CAPTURE_HANDLE h = DEvidevVCapCreate(&p, &sender, &Sender::Callback);
  ASSERT_NE(h, nullptr);
  DEvidevVCapEnableEncode(h, TRUE);
  int pid = DEvidevVCapAddRender(h, preview);
  ASSERT_NE(pid, 0);
  CVideoCapEncDS* cap = static_cast<CVideoCapEncDS*>(h);
  LogMark mark;

  // Settings changing under the pipeline's and the entry's feet.
  std::atomic<bool> stop{false};
  std::string snap = Home() + "/race.bmp";
  std::thread racer([&] {
    for (int i = 0; !stop; ++i) {
      RECT r{0, 0, kW - i % 7, kH - i % 5};
      DEvidevVDecSetRenderPos(sender.decId, &r);
      DEvidevVDecSetDrawText(sender.decId, nullptr);  // a caption would be in the compared pixels
      DEvidevVDecSetLogo(sender.decId, nullptr, 254);
      DEvidevVDecRefresh(sender.decId);
      DEvidevVCapSetRenderPos(h, pid, &r);
      DEvidevVCapSetDrawText(h, pid, i % 2 ? (char*)"Local" : nullptr);
      if (i % 50 == 0) {
        DEvidevVDecSnapshot(sender.decId, (char*)snap.c_str());
        DEvidevVCapSnapshot(h, pid, (char*)snap.c_str());
      }
      std::this_thread::yield();
    }
  });

  for (int frame = 0; frame < 600; ++frame) {
    long want = cap->Captured() + 1;
    for (int i = 0; i < 200 && cap->Captured() < want; ++i) ASSERT_TRUE(PlatformTest_MediaAdvance(1, 1));
    ASSERT_TRUE(WaitUntil([&] { return cap->Processed() == want; }));
    ASSERT_TRUE(WaitUntil([&] { return VideoEngineTest_DecHandled(sender.decId) == sender.written; }));
  }
  stop = true;
  racer.join();

  EXPECT_GE(sender.coded, 280);  // 15 of 30 a second, give or take the first window
  EXPECT_EQ(sink.calls.load(), sender.expectShown);
  EXPECT_EQ(sink.unreadable.load(), 0);
  EXPECT_EQ(sink.backwards.load(), 0);
  EXPECT_GE(sink.worst.load(), 30.0);
  int lost = Count(mark.Since(), "Lost Frame");
  if (sender.dropEvery)
    EXPECT_GT(lost, 0);
  else
    EXPECT_EQ(lost, 0);

  RECT full{0, 0, kW, kH};
  DEvidevVDecSetRenderPos(sender.decId, &full);
  DEvidevVDecSetDrawText(sender.decId, nullptr);
  DEvidevVDecRefresh(sender.decId);
  PlatformTest_RunUntilIdle();
  EXPECT_NE(PlatformTest_ClientPixel(remote, kW / 2, kH / 2), RGB(0, 0, 0));
  PlatformTest_SaveWindowPng(remote, (Home() + "/remote-" + std::to_string(entry) + ".png").c_str());

  DEvidevVCapDestroy(&h);
  DEvidevVDecDestroy(sender.decId);
  DestroyWindow(preview);
  DestroyWindow(remote);
}

INSTANTIATE_TEST_SUITE_P(Entries, EndToEnd,
                         ::testing::Values(std::make_pair(1, 0), std::make_pair(3, 0), std::make_pair(1, 20)));

}  // namespace

// The video engine API: initialisation counts, the render table's ids and
// buckets, calls on missing ids, post-processing default, a sink calling
// back during destruction, and a coded stream decoded and drawn end to end.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "CodecModules.h"
#include "PipelineTestUtil.h"
#include "VideoRenderDec.h"

using namespace pipetest;

namespace {

constexpr BYTE kKey = VIDEO_HDR_VALID | VIDEO_HDR_KEY;
constexpr BYTE kMpeg4 = 2 << 3;

class Engine : public ::testing::Test {
 protected:
  void SetUp() override {
    hwnd = TestWindow(20, 20, 352, 288);
    ASSERT_NE(hwnd, nullptr);
  }
  void TearDown() override {
    DestroyWindow(hwnd);
    PlatformTest_RunUntilIdle();
  }
  HWND hwnd = nullptr;
};

TEST_F(Engine, InitialiseIsCountedAndOpensTheLogOnce) {
  ASSERT_EQ(DEvidevVInitialize(), 1);
  ASSERT_EQ(DEvidevVInitialize(), 1);
  DEvidevVUninitialize();
  DEvidevVUninitialize();
  // The environment's initialise still holds: codec 2 is usable.
  Stream s = Encode(176, 144, 1);
  EXPECT_EQ(s.frames.size(), 1u);
  BITMAPINFOHEADER out = VideoFormat(176, 144, BI_RGB, 32);
  CVideoDecoder* d = CreateVideoDecoder(2, &out);
  EXPECT_NE(d, nullptr);
  DestroyVideoCodec(&d);
  EXPECT_TRUE(std::filesystem::exists(LogPath()));
  EXPECT_FALSE(std::filesystem::exists(LogPath() + ".bak"));
  EXPECT_EQ(Count(ReadLog(), "print use version 2.7.1102.1100\n"), 1);
  char name[64] = {0};
  EXPECT_EQ(DEvidevVGetEncoderName(1, name, sizeof name), 9);
  EXPECT_STREQ(name, "MPEG4 CBR");
  EXPECT_EQ(DEvidevVGetEncoderName(4, name, sizeof name), 0);
}

TEST_F(Engine, IdsShareBucketsAndDieOnce) {
  std::vector<int> ids;
  for (int i = 0; i < 12; ++i) ids.push_back(DEvidevVDecCreate(hwnd));
  for (int i = 1; i < 12; ++i) EXPECT_EQ(ids[i], ids[0] + i);
  // The first and the twelfth share a bucket.
  EXPECT_EQ(DEvidevVDecDestroy(ids[0]), 1);
  EXPECT_EQ(DEvidevVDecDestroy(ids[0]), 1);
  RECT r{0, 0, 100, 100};
  EXPECT_EQ(DEvidevVDecSetRenderPos(ids[11], &r), 1);
  BITMAPINFOHEADER f{};
  struct Call {
    const char* name;
    std::function<int(int)> fn;
  } calls[] = {
      {"SetRenderPos", [&](int id) { return DEvidevVDecSetRenderPos(id, &r); }},
      {"SetDrawText", [&](int id) { return DEvidevVDecSetDrawText(id, (char*)"x"); }},
      {"SetLogo", [&](int id) { return DEvidevVDecSetLogo(id, nullptr, 254); }},
      {"AddPicture", [&](int id) { return DEvidevVDecAddPicture(id, nullptr, 0, 0); }},
      {"Snapshot", [&](int id) { return DEvidevVDecSnapshot(id, (char*)"x.bmp"); }},
      {"SetFrameSink", [&](int id) { return DEvidevVDecSetFrameSink(id, 0, nullptr); }},
      {"GetFormat", [&](int id) { return DEvidevVDecGetFormat(id, &f); }},
  };
  for (const auto& c : calls) {
    EXPECT_EQ(c.fn(ids[0]), 0) << c.name;
    EXPECT_EQ(c.fn(ids[11]), 1) << c.name;
    EXPECT_EQ(c.fn(0), 0) << c.name;
  }
  BYTE frame[8] = {0};
  DEvidevVDecWriteData(ids[0], frame, 8);  // nothing happens
  DEvidevVDecRefresh(ids[0]);
  for (int i = 1; i < 12; ++i) EXPECT_EQ(DEvidevVDecDestroy(ids[i]), 1);
}

TEST_F(Engine, PostProcessingIsOffUntilSwitchedOn) {
  int id = DEvidevVDecCreate(hwnd);
  EXPECT_EQ(VideoEngineTest_DecPostProc(id), 0);
  VIDEORenderEnablePostProc(id, TRUE);
  EXPECT_EQ(VideoEngineTest_DecPostProc(id), 1);
  DEvidevVDecDestroy(id);
  EXPECT_EQ(VideoEngineTest_DecPostProc(id), -1);
}

TEST_F(Engine, SinkCallingBackWhileAnotherThreadDestroys) {
  Stream s = Encode(176, 144, 40);
  int id = DEvidevVDecCreate(hwnd);
  Sink sink;
  sink.keep = false;
  std::atomic<int> answered{0};
  sink.inside = [&] {
    BITMAPINFOHEADER f{};
    answered += DEvidevVDecGetFormat(id, &f) >= 0;
  };
  ASSERT_EQ(DEvidevVDecSetFrameSink(id, 1, &sink), 1);
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int i = 0; !stop; i = (i + 1) % 40) {
      std::vector<BYTE> fr = Frame(Header(1, BYTE(i), BYTE((i ? VIDEO_HDR_VALID : kKey) | kMpeg4 | 1)), s.frames[i]);
      DEvidevVDecWriteData(id, fr.data(), (int)fr.size());
      std::this_thread::yield();
    }
  });
  ASSERT_TRUE(sink.WaitCalls(3));
  std::atomic<bool> destroyed{false};
  std::thread destroyer([&] {
    DEvidevVDecDestroy(id);
    destroyed = true;
  });
  EXPECT_TRUE(WaitUntil([&] { return destroyed.load(); }, 10000)) << "destroy deadlocked";
  stop = true;
  writer.join();
  destroyer.join();
  EXPECT_GT(answered.load(), 0);
}

TEST_F(Engine, CodedStreamIsDecodedDrawnAndHandedToTheSink) {
  const int w = 352, h = 288, n = 10;
  Stream s = Encode(w, h, n);
  int id = DEvidevVDecCreate(hwnd);
  Sink sink;
  ASSERT_EQ(DEvidevVDecSetFrameSink(id, 5, &sink), 1);
  for (int i = 0; i < n; ++i) {
    std::vector<BYTE> fr = Frame(Header(1, BYTE(i), BYTE((i ? VIDEO_HDR_VALID : kKey) | kMpeg4 | 3)), s.frames[i]);
    DEvidevVDecWriteData(id, fr.data(), (int)fr.size());
    ASSERT_TRUE(sink.WaitCalls(i + 1)) << i;  // one at a time: the queue never overflows
  }
  BITMAPINFOHEADER f{};
  ASSERT_EQ(DEvidevVDecGetFormat(id, &f), 1);
  ASSERT_EQ(f.biBitCount, 32);
  for (int i = 0; i < n; ++i) {
    std::vector<uint8_t> rgb = ConvertI420(s.pictures[i], w, h, "RGB32");
    ASSERT_EQ(sink.pictures[i].size(), rgb.size());
    EXPECT_GE(PsnrRgb32(sink.pictures[i].data(), rgb.data(), rgb.size()), 30.0) << i;
  }
  // The window shows the picture: the centre is not the black background.
  PlatformTest_RunUntilIdle();
  COLORREF c = PlatformTest_ClientPixel(hwnd, w / 2, h / 2);
  EXPECT_NE(c, RGB(0, 0, 0));
  PlatformTest_SaveWindowPng(hwnd, (Home() + "/decoded.png").c_str());
  DEvidevVDecDestroy(id);
}

}  // namespace

// The decode-and-render entry: sequence checks, (re)creation on size and
// codec changes, refused headers, statistics, snapshots, a full queue, and
// the one pass from the decoder's planes to the window's pixels.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "PipelineTestUtil.h"
#include "VideoRenderDec.h"

using namespace pipetest;

namespace {

::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new EngineEnvironment);

constexpr BYTE kMpeg4 = 2 << 3;
constexpr BYTE kKey = VIDEO_HDR_VALID | VIDEO_HDR_KEY;

class RenderDec : public ::testing::Test {
 protected:
  void SetUp() override {
    hwnd = TestWindow(10, 10, 352, 288);
    ASSERT_NE(hwnd, nullptr);
    dec = std::make_unique<CVideoRenderDec>();
    dec->Start(hwnd);
    dec->SetNotify(hwnd, WM_USER + 7, 99);
  }
  void TearDown() override {
    dec.reset();
    DestroyWindow(hwnd);
    PlatformTest_RunUntilIdle();
  }
  // LPARAMs of the notifications posted so far.
  std::vector<LPARAM> Notices() {
    std::vector<LPARAM> v;
    MSG m;
    while (PeekMessageA(&m, hwnd, WM_USER + 7, WM_USER + 7, PM_REMOVE)) {
      EXPECT_EQ(m.wParam, 99u);
      v.push_back(m.lParam);
    }
    return v;
  }
  HWND hwnd = nullptr;
  std::unique_ptr<CVideoRenderDec> dec;
};

TEST_F(RenderDec, SequenceGapLosesFramesUntilTheNextKeyFrame) {
  Stream s = Encode(352, 288, 6);
  Stream k = Encode(352, 288, 1, 6);
  const BYTE f = VIDEO_HDR_VALID | kMpeg4 | 3;
  LogMark mark;
  struct Step {
    BYTE keySeq, seq, flags;
    const std::vector<BYTE>* payload;
    int result;
  } steps[] = {
      {5, 0, BYTE(f | VIDEO_HDR_KEY), &s.frames[0], 1},
      {5, 1, f, &s.frames[1], 1},
      {5, 2, f, &s.frames[2], 1},
      {5, 4, f, &s.frames[4], 0},
      {5, 5, f, &s.frames[5], 0},
      {6, 0, BYTE(f | VIDEO_HDR_KEY), &k.frames[0], 1},
  };
  for (const auto& st : steps) {
    std::vector<BYTE> fr = Frame(Header(st.keySeq, st.seq, st.flags), *st.payload);
    EXPECT_EQ(dec->RealDraw(fr.data(), (unsigned)fr.size()), st.result) << int(st.keySeq) << "," << int(st.seq);
  }
  std::string log = mark.Since();
  EXPECT_EQ(Count(log, "Lost Frame LastKeyFSeq=5, LastFSeq=2, CurKeyFSeq=5, CurFSeq=4\n"), 1) << log;
  EXPECT_EQ(Count(log, "Lost Frame LastKeyFSeq=5, LastFSeq=2, CurKeyFSeq=5, CurFSeq=5\n"), 1) << log;
  EXPECT_EQ(Count(log, "Lost Frame"), 2);
}

TEST_F(RenderDec, FrameSequenceWrapsWithinAKeyGroup) {
  // Sequence only: one-byte payloads fail decoding but pass the check.
  LogMark mark;
  std::vector<BYTE> bad = {0};
  const BYTE f = VIDEO_HDR_VALID | kMpeg4 | 3;
  for (int i = 0; i <= 256; ++i) {
    std::vector<BYTE> fr = Frame(Header(255, BYTE(i), BYTE(i == 0 ? f | VIDEO_HDR_KEY : f)), bad);
    dec->RealDraw(fr.data(), (unsigned)fr.size());
  }
  EXPECT_EQ(Count(mark.Since(), "Lost Frame"), 0);
}

TEST_F(RenderDec, DeltaFramesBeforeTheFirstKeyFrameShowNothing) {
  Stream s = Encode(352, 288, 3);
  LogMark mark;
  for (int i = 1; i < 3; ++i) {
    std::vector<BYTE> fr = Frame(Header(0, BYTE(i), VIDEO_HDR_VALID | kMpeg4 | 3), s.frames[i]);
    EXPECT_EQ(dec->RealDraw(fr.data(), (unsigned)fr.size()), 0);
  }
  EXPECT_FALSE(dec->HasDecoder());
  EXPECT_EQ(dec->PictureCapacity(), 0u);
  EXPECT_TRUE(Notices().empty());
}

TEST_F(RenderDec, SizeChangeRebuildsDrawerAndDecoderAndNotifies) {
  struct Case {
    int w, h;
    BYTE code;
  } cases[] = {{640, 480, 4}, {320, 240, 2}, {800, 592, 7}, {320, 240, 2}};
  BYTE keySeq = 0;
  for (const auto& c : cases) {
    Stream s = Encode(c.w, c.h, 2);
    std::vector<BYTE> key = Frame(Header(++keySeq, 0, BYTE(kKey | kMpeg4 | c.code), c.w, c.h), s.frames[0]);
    std::vector<BYTE> next = Frame(Header(keySeq, 1, BYTE(VIDEO_HDR_VALID | kMpeg4 | c.code), c.w, c.h), s.frames[1]);
    EXPECT_EQ(dec->RealDraw(key.data(), (unsigned)key.size()), 1) << c.w;
    EXPECT_EQ(dec->RealDraw(next.data(), (unsigned)next.size()), 1) << c.w;
    EXPECT_EQ(dec->PictureWidth(), c.w);
    EXPECT_EQ(dec->PictureHeight(), c.h);
    BITMAPINFOHEADER fmt{};
    EXPECT_EQ(dec->GetFormat(&fmt), 1);
    EXPECT_EQ(fmt.biWidth, c.w);
    EXPECT_EQ(fmt.biHeight, c.h);
    EXPECT_EQ(Notices(), std::vector<LPARAM>{0}) << c.w;
  }
  // A new size announced by a delta frame waits for its key frame.
  Stream s = Encode(640, 480, 2);
  std::vector<BYTE> delta = Frame(Header(keySeq, 2, VIDEO_HDR_VALID | kMpeg4 | 4), s.frames[1]);
  EXPECT_EQ(dec->RealDraw(delta.data(), (unsigned)delta.size()), 0);
  EXPECT_EQ(dec->PictureWidth(), 320);
}

TEST_F(RenderDec, MalformedFramesAreDiscardedWithoutAllocating) {
  Stream s = Encode(352, 288, 1);
  struct Case {
    const char* name;
    std::vector<BYTE> frame;
  } cases[] = {
      {"bit 7 clear", Frame(Header(1, 0, VIDEO_HDR_KEY | kMpeg4 | 3), s.frames[0])},
      {"three bytes", Header(1, 0, kKey | kMpeg4 | 3)},
      {"header only", Header(1, 0, kKey | kMpeg4 | 7, 352, 288)},
      {"0 x 0", Frame(Header(1, 0, kKey | kMpeg4 | 7, 0, 0), s.frames[0])},
      {"65535 x 65535", Frame(Header(1, 0, kKey | kMpeg4 | 7, 65535, 65535), s.frames[0])},
      {"2049 x 16", Frame(Header(1, 0, kKey | kMpeg4 | 7, 2049, 16), s.frames[0])},
  };
  for (auto& c : cases) EXPECT_EQ(dec->RealDraw(c.frame.data(), (unsigned)c.frame.size()), 0) << c.name;
  EXPECT_FALSE(dec->HasDecoder());
  EXPECT_EQ(dec->PictureCapacity(), 0u);
  for (auto& c : cases) dec->WriteData(c.frame.data(), (unsigned)c.frame.size());
  dec->WriteData(nullptr, 100);
  // The entry's thread discards them all; a good key frame, repeated until
  // the queue has room, is the first picture.
  Sink sink;
  dec->SetFrameSink(3, &sink);
  std::vector<BYTE> good = Frame(Header(2, 0, kKey | kMpeg4 | 3), s.frames[0]);
  ASSERT_TRUE(WaitUntil([&] {
    dec->WriteData(good.data(), (unsigned)good.size());
    return sink.Calls() > 0;
  }));
  dec->Stop();  // the sink is about to go
  EXPECT_EQ(sink.width, 352);
}

TEST_F(RenderDec, RateNoticeAfterOneSecond) {
  PlatformTest_UseManualClock();
  dec.reset();
  dec = std::make_unique<CVideoRenderDec>();
  dec->Start(hwnd);
  dec->SetNotify(hwnd, WM_USER + 7, 99);
  std::vector<BYTE> junk(2000, 0);  // bit 7 clear: counted, never decoded
  for (int i = 0; i < 24; ++i) dec->WriteData(junk.data(), (unsigned)junk.size());
  EXPECT_TRUE(Notices().empty());
  PlatformTest_AdvanceClock(1000);
  dec->WriteData(junk.data(), (unsigned)junk.size());
  EXPECT_EQ(Notices(), std::vector<LPARAM>{25 + 400 * 65536});
  dec.reset();
  PlatformTest_UseRealClock();
}

TEST_F(RenderDec, SnapshotOnlyOnceAPictureExists) {
  std::string path = Home() + "/snap.bmp", longPath(300, 'a');
  std::filesystem::remove(path);
  EXPECT_EQ(dec->Snapshot(path.c_str()), 1);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(dec->Snapshot(longPath.c_str()), 0);
  Stream s = Encode(352, 288, 1);
  std::vector<BYTE> key = Frame(Header(1, 0, kKey | kMpeg4 | 3), s.frames[0]);
  ASSERT_EQ(dec->RealDraw(key.data(), (unsigned)key.size()), 1);
  EXPECT_EQ(dec->Snapshot(path.c_str()), 1);
  EXPECT_EQ(std::filesystem::file_size(path), 54u + 352 * 288 * 3);
  EXPECT_EQ(dec->Refresh(), 1);
}

TEST_F(RenderDec, FullQueueDropsWithoutBlockingTheWriter) {
  Stream s = Encode(352, 288, 12);
  Sink sink;
  std::mutex gate;
  std::unique_lock<std::mutex> hold(gate);
  sink.inside = [&] { std::lock_guard<std::mutex> g(gate); };
  dec->SetFrameSink(1, &sink);
  for (int i = 0; i < 12; ++i) {
    std::vector<BYTE> fr = Frame(Header(1, BYTE(i), BYTE((i ? VIDEO_HDR_VALID : kKey) | kMpeg4 | 3)), s.frames[i]);
    dec->WriteData(fr.data(), (unsigned)fr.size());  // returns although the sink is stuck
  }
  hold.unlock();
  ASSERT_TRUE(WaitUntil([&] { return sink.Calls() >= 1; }));
  dec->Stop();
  // The first frame plus at most the four queued ones.
  EXPECT_LE(sink.Calls(), 5);
  EXPECT_GE(sink.Calls(), 1);
}

}  // namespace

namespace {

std::vector<char> FileBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// A picture nothing is drawn on goes from the decoder's planes to the
// window's size in one pass; a frame sink keeps an entry on the path that
// converts the picture and stretches it. Both give the same window pixels at
// every size and orientation, the same snapshot, and the same picture when
// redrawn at a new size.
TEST_F(RenderDec, OnePassPicturesEqualTheConvertedPictureStretched) {
  HWND other = TestWindow(400, 10, 352, 288);
  CVideoRenderDec ref;
  ref.Start(other);
  Sink sink;
  sink.keep = false;
  ref.SetFrameSink(1, &sink);
  Stream s = Encode(352, 288, 3);
  struct Case {
    int w, h;
    BYTE orientation;
  } cases[] = {{352, 288, 1}, {704, 576, 1}, {176, 144, 0}, {300, 199, 1}, {97, 600, 0}};
  BYTE keySeq = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.w << "x" << k.h << " orientation " << int(k.orientation));
    RECT pos{0, 0, k.w, k.h};
    for (HWND h : {hwnd, other}) MoveWindow(h, h == hwnd ? 10 : 800, 10, k.w, k.h, FALSE);
    dec->SetRenderPos(&pos);
    ref.SetRenderPos(&pos);
    ++keySeq;
    for (size_t i = 0; i < s.frames.size(); ++i) {
      std::vector<BYTE> f = Frame(Header(keySeq, BYTE(i), (i ? VIDEO_HDR_VALID : kKey) | kMpeg4 | 3), s.frames[i]);
      f[3] = k.orientation;
      ASSERT_EQ(dec->RealDraw(f.data(), (unsigned)f.size()), 1);
      ASSERT_EQ(ref.RealDraw(f.data(), (unsigned)f.size()), 1);
    }
    EXPECT_TRUE(dec->DrewFromPlanes());
    EXPECT_FALSE(ref.DrewFromPlanes());
    std::vector<uint32_t> a, b;
    int aw = 0, ah = 0, bw = 0, bh = 0;
    ASSERT_TRUE(PlatformTest_WindowPixels(hwnd, a, aw, ah));
    ASSERT_TRUE(PlatformTest_WindowPixels(other, b, bw, bh));
    ASSERT_EQ(aw, k.w);
    EXPECT_TRUE(a == b);
  }
  std::string mine = Home() + "/one-pass.bmp", theirs = Home() + "/converted.bmp";
  ASSERT_EQ(dec->Snapshot(mine.c_str()), 1);
  ASSERT_EQ(ref.Snapshot(theirs.c_str()), 1);
  EXPECT_TRUE(FileBytes(mine) == FileBytes(theirs));
  RECT smaller{0, 0, 120, 90};
  dec->SetRenderPos(&smaller);
  ref.SetRenderPos(&smaller);
  EXPECT_EQ(dec->Refresh(), 1);
  EXPECT_EQ(ref.Refresh(), 1);
  std::vector<uint32_t> a, b;
  int w = 0, h = 0;
  ASSERT_TRUE(PlatformTest_WindowPixels(hwnd, a, w, h));
  ASSERT_TRUE(PlatformTest_WindowPixels(other, b, w, h));
  EXPECT_TRUE(a == b);
  ref.Stop();
  DestroyWindow(other);
}

// A video window partly covered by a sibling: the picture goes where the
// sibling leaves it uncovered, as a blit through the window's clip puts it,
// and the sibling's pixels stay as they are.
TEST_F(RenderDec, OnePassPictureKeepsOutOfACoveringSibling) {
  HWND host = TestWindow(10, 400, 352, 288), other = TestWindow(400, 400, 352, 288);
  HWND video = CreateWindowExA(0, "VelPipelineTest", "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, 352, 288, host,
                               nullptr, GetModuleHandleA(nullptr), nullptr);
  HWND cover = CreateWindowExA(0, "VelPipelineTest", "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 200, 150, 100, 80,
                               host, nullptr, GetModuleHandleA(nullptr), nullptr);
  ASSERT_TRUE(video && cover);
  SetWindowPos(cover, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  PlatformTest_RunUntilIdle();
  std::vector<uint32_t> coverBefore, coverAfter, a, b;
  int w = 0, h = 0;
  ASSERT_TRUE(PlatformTest_WindowPixels(cover, coverBefore, w, h));
  CVideoRenderDec mine, ref;
  mine.Start(video);
  ref.Start(other);
  RECT pos{0, 0, 352, 288};
  mine.SetRenderPos(&pos);
  ref.SetRenderPos(&pos);
  Stream s = Encode(352, 288, 2);
  for (size_t i = 0; i < s.frames.size(); ++i) {
    std::vector<BYTE> f = Frame(Header(1, BYTE(i), (i ? VIDEO_HDR_VALID : kKey) | kMpeg4 | 3), s.frames[i]);
    ASSERT_EQ(mine.RealDraw(f.data(), (unsigned)f.size()), 1);
    ASSERT_EQ(ref.RealDraw(f.data(), (unsigned)f.size()), 1);
  }
  EXPECT_TRUE(mine.DrewFromPlanes());
  ASSERT_TRUE(PlatformTest_WindowPixels(cover, coverAfter, w, h));
  EXPECT_TRUE(coverBefore == coverAfter);
  ASSERT_TRUE(PlatformTest_WindowPixels(video, a, w, h));
  ASSERT_TRUE(PlatformTest_WindowPixels(other, b, w, h));
  ASSERT_EQ(a.size(), b.size());
  size_t differ = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool covered = x >= 200 && x < 300 && y >= 150 && y < 230;
      differ += !covered && a[(size_t)y * w + x] != b[(size_t)y * w + x];
    }
  EXPECT_EQ(differ, 0u);
  mine.Stop();
  ref.Stop();
  DestroyWindow(host);
  DestroyWindow(other);
}

}  // namespace

// The stream's outputs: the render queue's choice of pictures (key frame
// then deltas, a lost delta stopping the drawing until the next key frame),
// its halving when full, the renderer drawing unscaled or stretched, and
// which threads and timers a stream of one kind starts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Log.h"
#include "MemAllocator.h"
#include "StreamCodec.h"
#include "StreamTestSupport.h"
#include "XEAVCptWith.h"
#include "XEStreamOutput.h"
#include "XEStreamSample.h"
#include "platform_test.h"
#include "objbase.h"
#include "winuser.h"

using namespace streamtest;

namespace {

constexpr int kW = 176, kH = 144;

// A moving I420 picture.
Bytes Picture(int n) {
  Bytes p(size_t(kW) * kH * 3 / 2, 128);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) p[size_t(y) * kW + x] = BYTE((x + y + 4 * n) & 0xFF);
  return p;
}

class OutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PlatformTest_CaptureOutput(TRUE);
    PlatformTest_UseManualClock();
    PlatformTest_MediaUseVirtualDevices(0, 1);
    CoInitialize(nullptr);
    XE_VIDEO_OPEN_PARAMS p{};
    p.wWidth = kW;
    p.wHeight = kH;
    p.wFps = 15;
    p.wBitCount = 12;
    p.dwCompression = AmFourCC('I', '4', '2', '0');
    p.wCodec = 2;
    p.wKeyInterval = 10;
    p.wQuality = 80;
    p.dwBitrate = 256000;
    ASSERT_EQ(enc.OpenVideo(p), S_OK);
    format = enc.VideoFormat();
    ASSERT_TRUE(dec.OpenVideo({12, format.cbFormat, format.pbFormat}));
    wnd = CreateWindowExA(0, "STATIC", "play", WS_POPUP | WS_VISIBLE, 0, 0, kW, kH, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(wnd, nullptr);
  }
  void TearDown() override {
    if (wnd) DestroyWindow(wnd);
    CoUninitialize();
    PlatformTest_MediaUseRealDevices();
    PlatformTest_UseRealClock();
    PlatformTest_TakeDebugOutput();
    PlatformTest_CaptureOutput(FALSE);
  }
  void Settle() { ASSERT_TRUE(PlatformTest_WaitForThreadsBlocked(20000)); }
  std::string Out() { return out += PlatformTest_TakeDebugOutput(); }
  // One period of the render timer, once the timer waits for it.
  void Tick() {
    ASSERT_TRUE(PlatformTest_WaitForTimedWaiters(1, 10000));
    PlatformTest_AdvanceClock(66);
  }

  // Encoded pictures; the first is a key frame.
  std::vector<Bytes> Encode(int n) {
    std::vector<Bytes> frames;
    for (int i = 0; i < n; ++i) {
      Bytes pic = Picture(i), coded(262144);
      int len = int(coded.size());
      BOOL key = FALSE;
      EXPECT_EQ(enc.EncodeVideo(pic.data(), int(pic.size()), coded.data(), &len, &key), S_OK);
      EXPECT_EQ(bool(key), i == 0);
      coded.resize(size_t(len));
      frames.push_back(coded);
    }
    return frames;
  }
  // A video sample of group `keyNum`, number `frameNum` (0: a key frame).
  CVideoStreamSample* Sample(const Bytes& data, BYTE keyNum, BYTE frameNum, DWORD time) {
    Bytes f{BYTE(frameNum ? XE_KIND_VIDEO_DELTA : XE_KIND_VIDEO_KEY),
            BYTE(3 << 2 | (frameNum ? 0 : 1)),
            keyNum,
            frameNum,
            0,
            0,
            0,
            0};
    memcpy(&f[4], &time, 4);
    f.insert(f.end(), data.begin(), data.end());
    INSSBuffer* b = nullptr;
    EXPECT_EQ(alloc.Alloc(DWORD(f.size()), &b), S_OK);
    BYTE* p = nullptr;
    b->GetBuffer(&p);
    memcpy(p, f.data(), f.size());
    b->SetLength(DWORD(f.size()));
    CVideoStreamSample* s = CVideoStreamSample::FromFrame(b);
    b->Release();
    return s;
  }
  void Push(CVideoPlayMgr& m, CVideoStreamSample* s) {
    m.Push(s);
    s->Release();
  }

  CLog log{1, 1, nullptr, FALSE};
  CStreamEncoder enc;
  CStreamDecoder dec;
  WM_FORMAT_COPY format{};
  CSampleAllocator alloc;
  HWND wnd = nullptr;
  std::string out;
};

TEST_F(OutputTest, LostDeltaStopsDrawingUntilTheNextKeyFrame) {
  const auto coded = Encode(6);
  CXEVideoPlayer renderer(&log);
  renderer.SetWindow(wnd);
  ASSERT_TRUE(renderer.Open(dec.VideoFormat(), int(sizeof(VIDEOINFOHEADER))));
  CVideoPlayMgr mgr(&log);
  ASSERT_TRUE(mgr.Start(&dec, &renderer));
  ASSERT_TRUE(PlatformTest_WaitForTimedWaiters(1, 10000)) << "the render timer waits";
  ASSERT_TRUE(mgr.TimerStarted());
  struct Step {
    BYTE key, frame;
    int data;  // which coded picture
    bool drawn;
  } steps[] = {{7, 0, 0, true},  {7, 1, 1, true},  {7, 2, 2, true}, {7, 4, 4, false},
               {7, 5, 5, false}, {7, 6, 3, false}, {8, 0, 0, true}, {8, 1, 1, true}};
  for (const Step& s : steps) Push(mgr, Sample(coded[size_t(s.data)], s.key, s.frame, 0));
  Settle();
  // Each tick takes one picture: drawn, or skipped with its log line. (The
  // tick reaches the render thread through the timer's event: wait for it.)
  int drawn = 0, taken = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(std::to_string(s.key) + "/" + std::to_string(s.frame));
    Tick();
    ++taken;
    ASSERT_TRUE(WaitUntil([&] { return renderer.Drawn() + int(Count(Out(), "Skip Frame and")) == taken; }));
    Settle();
    drawn += s.drawn;
    EXPECT_EQ(renderer.Drawn(), drawn);
  }
  const std::string o = Out();
  EXPECT_EQ(Count(o, "Skip Frame and CurKey=7, CurFrm=2, RecKey=7, RecFrm=4 "), 1u) << o;
  EXPECT_EQ(Count(o, "Skip Frame and CurKey=7, CurFrm=2, RecKey=7, RecFrm=5 "), 1u) << o;
  EXPECT_EQ(Count(o, "Skip Frame and CurKey=7, CurFrm=2, RecKey=7, RecFrm=6 "), 1u) << o;
  EXPECT_EQ(Count(o, "Video Decoder Failed"), 0u) << o;
  mgr.Stop();
  EXPECT_FALSE(mgr.Running());
  EXPECT_EQ(alloc.InUseCount(), 0u);
}

TEST_F(OutputTest, FullRenderQueueIsHalvedThenOneDrawn) {
  const auto coded = Encode(1);
  CXEVideoPlayer renderer(&log);
  renderer.SetWindow(wnd);
  ASSERT_TRUE(renderer.Open(dec.VideoFormat(), int(sizeof(VIDEOINFOHEADER))));
  CVideoPlayMgr mgr(&log);
  ASSERT_TRUE(mgr.Start(&dec, &renderer));
  ASSERT_TRUE(PlatformTest_WaitForTimedWaiters(1, 10000)) << "the render timer waits";
  for (int i = 0; i < 25; ++i) Push(mgr, Sample(coded[0], BYTE(i + 1), 0, DWORD(i * 66)));
  Settle();
  EXPECT_EQ(mgr.Queued(), 25u);
  Tick();
  ASSERT_TRUE(WaitUntil([&] { return renderer.Drawn() == 1; }));
  EXPECT_EQ(mgr.Queued(), 12u) << "12 released, one drawn";
  EXPECT_EQ(Count(Out(), "Clear Half Video Player Buffer"), 1u);
  Tick();
  ASSERT_TRUE(WaitUntil([&] { return renderer.Drawn() == 2; }));
  EXPECT_EQ(mgr.Queued(), 11u);
  mgr.Stop();
  EXPECT_EQ(mgr.Queued(), 0u);
}

TEST_F(OutputTest, DrawsUnscaledThenStretchedAfterAResize) {
  CXEVideoPlayer renderer(&log);
  VIDEOINFOHEADER v{};
  v.bmiHeader.biSize = 40;
  v.bmiHeader.biWidth = kW;
  v.bmiHeader.biHeight = kH;
  v.bmiHeader.biPlanes = 1;
  v.bmiHeader.biBitCount = 24;
  EXPECT_FALSE(renderer.Open(&v, int(sizeof v))) << "no window yet";
  EXPECT_NE(Out().find("CXEVideoPlayer::ChangePlayerSize() Failed Because Window Handle is Null"), std::string::npos);
  renderer.SetWindow(wnd);
  ASSERT_TRUE(renderer.Open(&v, int(sizeof v)));
  EXPECT_FALSE(renderer.IsStretched());
  EXPECT_EQ(renderer.FrameBufferSize(), DWORD(kW * kH * 3 + 1024));
  // A picture of one colour (B, G, R bytes).
  Bytes pic(size_t(kW) * kH * 3);
  for (size_t i = 0; i < pic.size(); i += 3) pic[i] = 0x20, pic[i + 1] = 0x80, pic[i + 2] = 0xE0;
  ASSERT_TRUE(renderer.Draw(pic.data()));
  HDC dc = GetDC(wnd);
  EXPECT_EQ(GetPixel(dc, kW - 1, kH - 1), RGB(0xE0, 0x80, 0x20));
  ReleaseDC(wnd, dc);
  ASSERT_TRUE(SetWindowPos(wnd, nullptr, 0, 0, 2 * kW, 2 * kH, SWP_NOZORDER | SWP_NOMOVE));
  EXPECT_FALSE(renderer.IsStretched()) << "until the size is read again";
  ASSERT_TRUE(renderer.ChangePlayerSize());
  EXPECT_TRUE(renderer.IsStretched());
  ASSERT_TRUE(renderer.Draw(pic.data()));
  dc = GetDC(wnd);
  EXPECT_EQ(GetPixel(dc, 2 * kW - 1, 2 * kH - 1), RGB(0xE0, 0x80, 0x20));
  ReleaseDC(wnd, dc);
}

TEST_F(OutputTest, AStreamStartsOnlyWhatItsKindNeeds) {
  // A real video format, and an audio format the decoder opens.
  XE_AUDIO_OPEN_PARAMS a{};
  a.dwBitrate = 32000;
  a.wfx = {WAVE_FORMAT_PCM, 1, 16000, 32000, 2, 16, 0};
  ASSERT_EQ(enc.OpenAudio(a), S_OK);
  const WM_FORMAT_COPY af = enc.AudioFormat();
  auto block = [](BYTE codec, const BYTE* p, DWORD n) {
    Bytes b{codec, BYTE(n)};
    b.insert(b.end(), p, p + n);
    return b;
  };
  auto header = [](BYTE id, const Bytes& audio, const Bytes& video) {
    Bytes h{BYTE(id << 2 | (audio.empty() ? 0 : 1) | (video.empty() ? 0 : 2)), BYTE(audio.size()), BYTE(video.size())};
    h.insert(h.end(), audio.begin(), audio.end());
    h.insert(h.end(), video.begin(), video.end());
    return h;
  };
  const Bytes ab = block(2, af.pbFormat, af.cbFormat), vb = block(12, format.pbFormat, format.cbFormat);
  CXEAVCptWith player(&log);
  player.SetPlayWindow(wnd, 0);
  struct Case {
    const char* name;
    Bytes header;
    bool coop, timer;
    WPARAM notice;
  } cases[] = {
      {"audio only", header(1, ab, {}), false, false, XE_STREAM_NO_VIDEO},
      {"video only", header(2, {}, vb), true, true, XE_STREAM_NO_AUDIO},
      {"both", header(3, ab, vb), true, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(SUCCEEDED(player.Open(c.header.data(), int(c.header.size()))));
    Settle();
    EXPECT_EQ(bool(player.CooperationRunning()), c.coop);
    EXPECT_EQ(bool(player.RenderTimerRunning()), c.timer);
    MSG m;
    std::vector<WPARAM> got;
    while (PeekMessageA(&m, wnd, XE_WM_STREAM_KIND, XE_WM_STREAM_KIND, PM_REMOVE)) got.push_back(m.wParam);
    EXPECT_EQ(got, c.notice ? std::vector<WPARAM>{c.notice} : std::vector<WPARAM>{});
  }
  EXPECT_EQ(Count(Out(), "Failed"), 0u) << out;
  player.Close();
  EXPECT_FALSE(player.CooperationRunning());
  EXPECT_FALSE(player.RenderTimerRunning());
}

}  // namespace

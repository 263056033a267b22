// Shared pieces of the pipeline tests: a fresh program folder with the
// engine initialised once per test program, the video log read back, coded
// MPEG-4 frames with their frame header, a headless window and a frame sink
// that can be waited on.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "VideoCodecFactory.h"
#include "VideoEngine.h"
#include "VideoTestPattern.h"
#include "TestWait.h"
#include "platform_test.h"

namespace pipetest {

inline std::string& Home() {
  static std::string home;
  return home;
}

// Program folder of the whole test program, made before the first engine
// call; the engine's log lands in <home>/log/OrvV.log.
class EngineEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    char tmpl[] = "/tmp/velmora-pipeline-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    Home() = tmpl;
    setenv("VELMORA_HOME", tmpl, 1);
    PlatformTest_UseHeadlessDisplay();
    ASSERT_EQ(DEvidevVInitialize(), 1);
  }
  void TearDown() override {
    DEvidevVUninitialize();
    std::error_code ec;
    std::filesystem::remove_all(Home(), ec);
  }
};

inline std::string LogPath() { return Home() + "/log/OrvV.log"; }
inline std::string ReadLog() {
  std::ifstream f(LogPath(), std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}
inline int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}
// Log written since the mark was taken.
struct LogMark {
  size_t at = ReadLog().size();
  std::string Since() const {
    std::string all = ReadLog();
    return all.size() > at ? all.substr(at) : std::string();
  }
};

// The frame header a capture pipeline writes.
inline std::vector<BYTE> Header(BYTE keySeq, BYTE seq, BYTE flags, int w = 0, int h = 0) {
  std::vector<BYTE> v = {keySeq, seq, flags};
  if ((flags & 7) == 7) v.insert(v.end(), {BYTE(w), BYTE(w >> 8), BYTE(h), BYTE(h >> 8)});
  return v;
}

// An MPEG-4 stream of the moving test pattern at w x h: frame 0 is the key
// frame, the others are not (key interval above n).
struct Stream {
  std::vector<std::vector<BYTE>> frames;
  std::vector<bool> key;
  std::vector<std::vector<uint8_t>> pictures;  // I420 sources
};
inline Stream Encode(int w, int h, int n, int first = 0) {
  Stream s;
  BITMAPINFOHEADER in = VideoFormat(w, h, VideoFourCC("I420"), 12);
  VIDEO_CODE_PARAM p{};
  p.EncodeMode = 0;
  p.nFrameRate = 25;
  p.nKeyFrameInterval = n + 300;
  p.nVBRQuality = 90;
  p.nQuality = 80;
  p.nBitRate = 2000000;
  p.nSizeType = 1;
  CVideoEncoder* enc = CreateVideoEncoder(2, &in, &p);
  EXPECT_NE(enc, nullptr);
  if (!enc) return s;
  std::vector<BYTE> out(w * h * 2 + 4096);
  for (int i = 0; i < n; ++i) {
    std::vector<uint8_t> pic = PatternI420(w, h, first + i);
    VIDEO_CODE_FRAME f{};
    f.pIn = pic.data();
    f.unInLen = (UINT32)pic.size();
    f.pOut = out.data();
    f.unOutCap = (UINT32)out.size();
    EXPECT_TRUE(RunVideoCodec(enc, &f));
    s.frames.emplace_back(out.begin(), out.begin() + f.unOutLen);
    s.key.push_back(f.bKeyFrame != 0);
    s.pictures.push_back(std::move(pic));
  }
  DestroyVideoCodec(&enc);
  return s;
}
// Header + payload.
inline std::vector<BYTE> Frame(const std::vector<BYTE>& header, const std::vector<BYTE>& payload) {
  std::vector<BYTE> v = header;
  v.insert(v.end(), payload.begin(), payload.end());
  return v;
}

inline HWND TestWindow(int x, int y, int w, int h) {
  static bool registered = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "VelPipelineTest";
    wc.hbrBackground = (HBRUSH)GetStockObject(BLACK_BRUSH);
    return RegisterClassA(&wc) != 0;
  }();
  EXPECT_TRUE(registered);
  HWND hwnd = CreateWindowExA(0, "VelPipelineTest", "", WS_POPUP | WS_VISIBLE, x, y, w, h, nullptr, nullptr,
                              GetModuleHandleA(nullptr), nullptr);
  PlatformTest_RunUntilIdle();
  return hwnd;
}

// Collects every picture; a test waits on the count with a deadline.
struct Sink : IVideoFrameSink {
  std::mutex mu;
  std::condition_variable cv;
  int calls = 0, width = 0, height = 0;
  std::vector<std::vector<BYTE>> pictures;
  bool keep = true;
  std::function<void()> inside;  // runs in the call, without the sink's lock
  void OnVideoFrame(int, int w, int h, BYTE* p, int len) override {
    if (inside) inside();
    std::lock_guard<std::mutex> g(mu);
    ++calls;
    width = w;
    height = h;
    if (keep) pictures.emplace_back(p, p + len);
    cv.notify_all();
  }
  bool WaitCalls(int n, int ms = 10000) {
    std::unique_lock<std::mutex> g(mu);
    return cv.wait_for(g, std::chrono::milliseconds(ms), [&] { return calls >= n; });
  }
  int Calls() {
    std::lock_guard<std::mutex> g(mu);
    return calls;
  }
};

using veltest::WaitUntil;

// PSNR over the colour bytes of two 32-bit pictures of n bytes.
inline double PsnrRgb32(const BYTE* a, const BYTE* b, size_t n) {
  double se = 0;
  for (size_t i = 0; i < n; ++i) {
    if (i % 4 == 3) continue;
    double d = double(a[i]) - double(b[i]);
    se += d * d;
  }
  n = n / 4 * 3;
  if (se == 0) return 99;
  return 10 * std::log10(255.0 * 255.0 * n / se);
}

}  // namespace pipetest

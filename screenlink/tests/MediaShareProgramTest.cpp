// Two velmora-mediashare processes on the real clock with the media-share
// double: the viewer asks first, the sharer shares a file the fixture
// writer made; once the double has passed the viewer a few seconds of the
// stream, both are ended (SIGTERM, as Ctrl+C) and save their windows. The
// viewer's window shows one of the file's pictures, its number readable and
// close to the file's own; a file without pictures or without sound is
// announced by the sharer and still reaches the viewer.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "MediaFixture.h"
#include "PictureCompare.h"
#include "ShareServerDouble.h"
#include "XEFormat.h"

namespace fs = std::filesystem;
using mediafixture::Kind;

namespace {

constexpr int kW = 352, kH = 288, kFps = 25;

class MediaShareProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = fs::path(::testing::TempDir()) / ("velmora-mediashare-" + std::to_string(getpid()));
    fs::remove_all(m_dir);
    fs::create_directories(m_dir);
    m_port = m_server.Start();
    ASSERT_NE(m_port, 0);
    // The programs play their sound on SDL's silent device: no sound card needed.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
  }
  void TearDown() override {
    unsetenv("SDL_AUDIODRIVER");
    m_server.Stop();
    if (!HasFailure()) fs::remove_all(m_dir);
  }
  std::string Program() const { return std::string(VELMORA_BIN_DIR) + "/velmora-mediashare"; }
  std::vector<std::string> Server() const { return {"--server", "127.0.0.1", "--port", std::to_string(m_port)}; }
  fs::path m_dir;
  sharedouble::ShareServerDouble m_server;
  uint16_t m_port = 0;
};

int Luma(uint32_t c) { return int(0.299 * ((c >> 16) & 255) + 0.587 * ((c >> 8) & 255) + 0.114 * (c & 255)); }

// Luma PSNR of the kW x kH picture at (left, top) against a file's picture.
double Psnr(const std::vector<uint32_t>& px, int stride, int left, int top, const std::vector<uint8_t>& luma) {
  double se = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const uint32_t c = px[size_t(y + top) * stride + x + left];
      const double l = 0.257 * ((c >> 16) & 255) + 0.504 * ((c >> 8) & 255) + 0.098 * (c & 255) + 16;
      const double d = l - luma[size_t(y) * kW + x];
      se += d * d;
    }
  const double mse = se / (kW * kH);
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

TEST_F(MediaShareProgram, AViewerProcessWatchesASharerProcess) {
  struct Case {
    const char* name;
    Kind kind;
    const char* announced;  // what the sharer says of the file, "" nothing
    bool video, audio;
  } cases[] = {
      {"both.avi", Kind::AviMpeg4Pcm, "", true, true},
      {"pictures.avi", Kind::AviMpeg4, "stream without sound", true, false},
      {"sound.wav", Kind::WavPcm, "stream without video", false, true},
      // A Chinese name given in UTF-8, under the installation's code page 936.
      {"\u5171\u4eab\u89c6\u9891.avi", Kind::AviMpeg4Pcm, "", true, true},
  };
  int client = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = (m_dir / c.name).string();
    mediafixture::Clip clip;
    clip.kind = c.kind;
    clip.seconds = 20;
    std::string err;
    ASSERT_TRUE(mediafixture::Write(file, clip, &err)) << err;
    const std::string viewerShot = (m_dir / "viewer.png").string(), sharerShot = (m_dir / "sharer.png").string();
    fs::remove(viewerShot);
    fs::remove(sharerShot);

    ChildProcess viewer, sharer;
    std::vector<std::string> args = {"watch"};
    for (auto& a : Server()) args.push_back(a);
    args.insert(args.end(), {"--shot", viewerShot});
    ASSERT_TRUE(viewer.Start(Program(), args));
    ASSERT_FALSE(viewer.WaitLine("watching 1").empty()) << viewer.Output();
    args = {"share", file};
    for (auto& a : Server()) args.push_back(a);
    args.insert(args.end(), {"--shot", sharerShot});
    ASSERT_TRUE(sharer.Start(Program(), args));
    ASSERT_FALSE(sharer.WaitLine("sharing ").empty()) << sharer.Output();
    if (*c.announced && sharer.Output().find(c.announced) == std::string::npos) {
      EXPECT_FALSE(sharer.WaitLine(c.announced).empty()) << sharer.Output();
    }
    // Clients count from 1 in the double's log: the viewer logs in first.
    client += 2;
    const int viewerClient = client - 1;
    auto pieces = [&](bool video) {
      int n = 0;
      for (const auto& l : m_server.LogOf(viewerClient))
        if (!l.fromClient && l.command == 50 && l.size > 2 &&
            (video ? l.head[1] == XE_KIND_VIDEO_KEY || l.head[1] == XE_KIND_VIDEO_DELTA : l.head[1] == XE_KIND_AUDIO))
          ++n;
      return n;
    };
    // About four seconds of the stream passed on: 15 pictures a second, or
    // ten sound frames a second.
    EXPECT_TRUE(m_server.WaitFor([&] { return c.video ? pieces(true) >= 60 : pieces(false) >= 40; }, 120000))
        << "video " << pieces(true) << " audio " << pieces(false);
    EXPECT_EQ(pieces(true) > 0, c.video);
    EXPECT_EQ(pieces(false) > 0, c.audio);
    viewer.Signal(SIGTERM);
    const int viewerStatus = viewer.Finish();
    sharer.Signal(SIGTERM);
    const int sharerStatus = sharer.Finish();
    EXPECT_TRUE(WIFEXITED(viewerStatus) && WEXITSTATUS(viewerStatus) == 0) << viewer.Output();
    EXPECT_TRUE(WIFEXITED(sharerStatus) && WEXITSTATUS(sharerStatus) == 0) << sharer.Output();

    std::vector<uint32_t> px;
    int w = 0, h = 0;
    ASSERT_TRUE(picturetest::LoadPng(viewerShot, px, w, h)) << viewerShot;
    ASSERT_GE(w, kW);
    ASSERT_GE(h, kH);
    if (!c.video) continue;
    // The shot is the whole window: the client area sits inside the borders, below the caption.
    int left = (w - kW) / 2, top = h - kH - left;
    auto at = [&](int x, int y) { return Luma(px[size_t(y + top) * w + x + left]); };
    const int n = mediafixture::ReadNumber(at);
    ASSERT_GE(n, 0) << "no picture number readable in " << viewerShot;
    EXPECT_GE(Psnr(px, w, left, top, mediafixture::Picture(n, kW, kH, kFps)), 28.0) << "picture " << n;
    // The sharer's own window plays the file too.
    ASSERT_TRUE(picturetest::LoadPng(sharerShot, px, w, h)) << sharerShot;
    left = (w - kW) / 2, top = h - kH - left;
    EXPECT_GE(mediafixture::ReadNumber(at), n) << "the sharer shows what comes later";
  }
}

}  // namespace

// The file source on the manual clock, with files the fixture writer makes:
// what the file offers, what the taps get, the seek limits, volume and
// balance, the end-of-media notice, and closing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "Log.h"
#include "MediaFixture.h"
#include "VTMediaPlay.h"
#include "XEConfig.h"
#include "XEStreamMaker.h"
#include "objbase.h"
#include "platform_test.h"
#include "winuser.h"

namespace fs = std::filesystem;
using mediafixture::Kind;

namespace {

// Fixtures are written once per process into a fresh folder.
const std::string& FixtureDir() {
  static const std::string dir = [] {
    fs::path d = (getenv("TEST_TMPDIR") ? fs::path(getenv("TEST_TMPDIR")) : fs::temp_directory_path()) / ("velmora-media-" + std::to_string(getpid()));
    fs::create_directories(d);
    return d.string();
  }();
  return dir;
}

std::string Fixture(const std::string& name, mediafixture::Clip clip) {
  const std::string path = FixtureDir() + "/" + name;
  if (!fs::exists(path)) {
    std::string err;
    EXPECT_TRUE(mediafixture::Write(path, clip, &err)) << name << ": " << err;
  }
  return path;
}

mediafixture::Clip ClipOf(Kind k, double seconds = 4) {
  mediafixture::Clip s;
  s.kind = k;
  s.seconds = seconds;
  return s;
}

struct Taps {
  std::mutex mu;
  std::vector<int> numbers;  // read from each picture
  int pictures = 0, pictureBytesWrong = 0;
  size_t soundBytes = 0;
  std::vector<int> soundPieces;  // bytes of each sound tap call
  std::vector<short> soundLeft;  // the first channel of what the sound tap got
  std::atomic<int> calls{0};
  int width = 352, height = 288;

  static void Audio(LONGLONG, LONGLONG, void* ctx, const BYTE* p, int n) {
    auto* t = static_cast<Taps*>(ctx);
    std::lock_guard<std::mutex> l(t->mu);
    t->soundBytes += size_t(n);
    t->soundPieces.push_back(n);
    for (int i = 0; i + 4 <= n; i += 4) {  // 16-bit stereo
      short v;
      memcpy(&v, p + i, 2);
      t->soundLeft.push_back(v);
    }
    ++t->calls;
  }
  static void Video(LONGLONG, LONGLONG, void* ctx, const BYTE* p, int n) {
    auto* t = static_cast<Taps*>(ctx);
    std::lock_guard<std::mutex> l(t->mu);
    ++t->calls;
    ++t->pictures;
    const int stride = (t->width * 3 + 3) & ~3;
    if (n != stride * t->height) {
      ++t->pictureBytesWrong;
      return;
    }
    // Bottom-up: picture row y is buffer row h - 1 - y.
    t->numbers.push_back(mediafixture::ReadNumber([&](int x, int y) {
      const BYTE* px = p + size_t(t->height - 1 - y) * stride + size_t(x) * 3;
      return int(0.257 * px[2] + 0.504 * px[1] + 0.098 * px[0] + 16);
    }));
  }
};

class MediaSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PlatformTest_CaptureOutput(TRUE);
    PlatformTest_UseManualClock();
    PlatformTest_MediaUseVirtualDevices(0, 1);
    CoInitialize(nullptr);
    owner = CreateWindowExA(0, "STATIC", "owner", WS_POPUP | WS_VISIBLE, 0, 0, 352, 288, nullptr, nullptr, nullptr,
                            nullptr);
    ASSERT_NE(owner, nullptr);
  }
  void TearDown() override {
    if (state.pHolder) play.CloseMedia(&state);
    if (owner) DestroyWindow(owner);
    CoUninitialize();
    PlatformTest_MediaUseRealDevices();
    PlatformTest_UseRealClock();
    log += PlatformTest_TakeDebugOutput();
    PlatformTest_CaptureOutput(FALSE);
    XEConfig() = XEStreamConfig();
  }
  bool Open(const std::string& path) {
    // A failed open keeps its holder until CloseMedia, as the stream maker does.
    if (state.pHolder) play.CloseMedia(&state);
    state = VTMediaState{};
    snprintf(state.szPath, sizeof state.szPath, "%s", path.c_str());
    state.hVideoWnd = owner;
    state.hOwnerWnd = owner;
    state.dwEndMessage = 2030;
    state.pContext = &taps;
    state.pfnAudio = &Taps::Audio;
    state.pfnVideo = &Taps::Video;
    return play.OpenMedia(&state) != FALSE;
  }
  void Run() {
    state.dwPlayState = 0;
    ASSERT_TRUE(play.Control(&state, 0));
  }
  void Advance(ULONGLONG ms) { ASSERT_TRUE(PlatformTest_MediaAdvance(ms, 20)); }
  // End-of-media notices the owner got (its messages are pumped).
  int EndNotices() {
    MSG m;
    while (PeekMessageA(&m, owner, 0, 0, PM_REMOVE)) {
      if (m.message == 2030 && m.wParam == 1) ++ends;
      DispatchMessageA(&m);
    }
    return ends;
  }

  CLog clog{1, 1, nullptr, FALSE};
  CVTMediaPlay play{&clog};
  VTMediaState state{};
  Taps taps;
  HWND owner = nullptr;
  int ends = 0;
  std::string log;
};

TEST_F(MediaSourceTest, EachFileOffersWhatItHas) {
  struct Case {
    const char* name;
    Kind kind;
    bool audio, video;
  } cases[] = {{"av.avi", Kind::AviMpeg4Pcm, true, true},
               {"av.asf", Kind::AsfWmv2Wma, true, true},
               {"a.wav", Kind::WavPcm, true, false},
               {"v.avi", Kind::AviMpeg4, false, true},
               {"av.mkv", Kind::MkvH264Pcm, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!mediafixture::CanWrite(c.kind)) {
      std::printf("%s: libavcodec here has no encoder for it\n", c.name);
      continue;
    }
    ASSERT_TRUE(Open(Fixture(c.name, ClipOf(c.kind))));
    EXPECT_EQ(state.dwHasAudio, DWORD(c.audio));
    EXPECT_EQ(state.dwHasVideo, DWORD(c.video));
    EXPECT_NEAR(state.dDuration, 4.0, 0.1);
    if (c.audio) {
      EXPECT_EQ(state.wfx.wFormatTag, WAVE_FORMAT_PCM);
      EXPECT_EQ(state.wfx.nSamplesPerSec, 44100u);
      EXPECT_EQ(state.wfx.nChannels, 2);
      EXPECT_EQ(state.wfx.wBitsPerSample, 16);
      EXPECT_EQ(state.wfx.nAvgBytesPerSec, 44100u * 4);
    }
    if (c.video) {
      EXPECT_EQ(state.bmi.biWidth, 352);
      EXPECT_EQ(state.bmi.biHeight, 288) << "bottom-up";
      EXPECT_EQ(state.bmi.biBitCount, 24);
      EXPECT_EQ(state.bmi.biCompression, DWORD(BI_RGB));
      EXPECT_NEAR(state.dFps, 25.0, 0.01);
    }
    log += PlatformTest_TakeDebugOutput();
    EXPECT_EQ(log.find("No Audio Or Error") != std::string::npos, !c.audio);
    EXPECT_EQ(log.find("No Video Or Error") != std::string::npos, !c.video);
    log.clear();
    EXPECT_TRUE(play.CloseMedia(&state));
  }
}

TEST_F(MediaSourceTest, TapsGetPcmAndBottomUpPicturesInOrderOnTheClock) {
  ASSERT_TRUE(Open(Fixture("av.avi", ClipOf(Kind::AviMpeg4Pcm))));
  Run();
  Advance(1000);
  {
    std::lock_guard<std::mutex> l(taps.mu);
    // 25 pictures a second: those due by 1.0 s (0 to 25), nothing ahead.
    EXPECT_GE(taps.pictures, 25);
    EXPECT_LE(taps.pictures, 26);
    EXPECT_EQ(taps.pictureBytesWrong, 0);
    for (size_t i = 0; i < taps.numbers.size(); ++i) EXPECT_EQ(taps.numbers[i], int(i));
    // Sound 600 ms ahead of the position (the sound renderer keeps that
    // much queued): 1.6 s of it.
    EXPECT_NEAR(double(taps.soundBytes), 1.6 * 44100 * 4, 44100 * 4 * 0.05);
    // In whole 40 ms pieces, though the file's packets are cut at 4 KB.
    for (int n : taps.soundPieces) EXPECT_EQ(n, 1764 * 4);
  }
  // Paused, nothing comes; running again, it goes on where it was.
  state.dwPlayState = 1;
  ASSERT_TRUE(play.Control(&state, 0));
  ASSERT_TRUE(play.Control(&state, 1));
  EXPECT_EQ(state.dwPlayState, 1u);
  const int before = taps.calls;
  Advance(500);
  EXPECT_EQ(taps.calls, before);
  Run();
  Advance(400);
  {
    std::lock_guard<std::mutex> l(taps.mu);
    ASSERT_GE(taps.numbers.size(), 35u);
    for (size_t i = 0; i < taps.numbers.size(); ++i) EXPECT_EQ(taps.numbers[i], int(i));
    taps.numbers.clear();
  }
  // A seek: the pictures go on from there.
  state.dPosition = 3.0;
  ASSERT_TRUE(play.Control(&state, 3));
  Advance(200);
  std::lock_guard<std::mutex> l(taps.mu);
  ASSERT_GE(taps.numbers.size(), 4u);
  for (size_t i = 0; i < taps.numbers.size(); ++i) EXPECT_EQ(taps.numbers[i], int(75 + i));
}

// The local speaker plays the file's sound as the tap got it, sample for
// sample, through many more pieces than the sound renderer keeps queued.
TEST_F(MediaSourceTest, SpeakerPlaysWhatTheTapGot) {
  ASSERT_TRUE(Open(Fixture("av.avi", ClipOf(Kind::AviMpeg4Pcm))));
  Run();
  Advance(3000);
  const std::vector<short> played = PlatformTest_MediaPlayed(0, false);
  std::lock_guard<std::mutex> l(taps.mu);
  ASSERT_GE(played.size(), size_t(44100 * 2)) << "two seconds and more played";
  ASSERT_GE(taps.soundLeft.size(), played.size());
  for (size_t i = 0; i < played.size(); ++i) ASSERT_EQ(played[i], taps.soundLeft[i]) << "sample " << i;
}

// Without a speaker the file plays on (its taps get the sound) and the
// speaker is not tried again for each piece: one that appears meanwhile
// stays unused until the file runs again, and then plays.
TEST_F(MediaSourceTest, ASpeakerThatCannotBeOpenedIsTriedAgainOnlyWhenTheFileRunsAgain) {
  PlatformTest_MediaUseVirtualDevices(0, 0);
  ASSERT_TRUE(Open(Fixture("av.avi", ClipOf(Kind::AviMpeg4Pcm))));
  Run();
  Advance(1000);
  EXPECT_GT(taps.soundBytes, 0u) << "the taps got no sound";
  PlatformTest_MediaUseVirtualDevices(0, 1);
  Advance(1000);
  EXPECT_TRUE(PlatformTest_MediaPlayed(0, false).empty()) << "the speaker was tried again within the run";
  state.dwPlayState = 2;
  ASSERT_TRUE(play.Control(&state, 0));
  Run();
  Advance(1000);
  EXPECT_FALSE(PlatformTest_MediaPlayed(0, false).empty()) << "the speaker is not used once the file runs again";
}

TEST_F(MediaSourceTest, SeeksKeepTheHeadAndTheTail) {
  ASSERT_TRUE(Open(Fixture("long.wav", [] {
    mediafixture::Clip s = ClipOf(Kind::WavPcm, 60);
    s.rate = 8000;
    s.channels = 1;
    return s;
  }())));
  ASSERT_NEAR(state.dDuration, 60.0, 0.01);
  Run();
  struct Case {
    int tailSkip;
    double asked, expected;
  } cases[] = {{0, 1.0, 2.5}, {0, 100, 60}, {30, 100, 57}, {30, 10, 10}};
  for (const Case& c : cases) {
    XEConfig().nTailSkip = c.tailSkip;
    state.dPosition = c.asked;
    play.Control(&state, 3);
    state.dPosition = -1;
    ASSERT_TRUE(play.Control(&state, 4));
    EXPECT_NEAR(state.dPosition, c.expected, 1e-6) << c.asked << " with TailSkip " << c.tailSkip;
  }
}

TEST_F(MediaSourceTest, VolumeAndBalanceThroughTheSender) {
  CXEStreamMaker maker(&clog, nullptr);
  XE_STREAM_OPEN_PARAMS p{};
  p.dwSourceKind = 1;
  p.pfnPacket = [](BYTE, const BYTE*, int, int, int, void*) { return 0; };
  const std::string path = Fixture("av.avi", ClipOf(Kind::AviMpeg4Pcm));
  for (size_t i = 0; i < path.size(); ++i) p.szPath[i] = WCHAR(path[i]);
  ASSERT_EQ(maker.Open(&p), S_OK);
  EXPECT_EQ(maker.Params().wVideoCodec, 1) << "WMV2";
  EXPECT_EQ(maker.Params().wFps, 15);
  EXPECT_EQ(maker.Params().dwAudioBitrate, 44100u);
  struct Case {
    LONG written, stored, applied;
  } cases[] = {{20000, -20000, -10000}, {2500, -2500, -2500}, {-300, 300, 0}, {0, 0, 0}};
  for (const Case& c : cases) {
    XE_MEDIA_INFO info{};
    info.lVolume = c.written;
    EXPECT_EQ(maker.MediaControl(&info, 5), 1);
    EXPECT_EQ(maker.State().lVolume, c.stored);
    XE_MEDIA_INFO out{};
    EXPECT_EQ(maker.MediaControl(&out, 6), 1);
    EXPECT_EQ(out.lVolume, c.applied) << c.written;
  }
  XE_MEDIA_INFO b{};
  b.lBalance = -4000;
  EXPECT_EQ(maker.MediaControl(&b, 7), 1);
  XE_MEDIA_INFO out{};
  EXPECT_EQ(maker.MediaControl(&out, 8), 1);
  EXPECT_EQ(out.lBalance, -4000);
  EXPECT_EQ(out.dwHasAudio, 1u);
  EXPECT_EQ(out.dwHasVideo, 1u);
  EXPECT_NEAR(out.dDuration, 4.0, 0.1);
  EXPECT_EQ(maker.MediaControl(&out, 9), 0);
  maker.Close();
}

TEST_F(MediaSourceTest, EndOfMediaOncePerEndAndNoTapAfterStop) {
  ASSERT_TRUE(Open(Fixture("short.avi", ClipOf(Kind::AviMpeg4Pcm, 1))));
  Run();
  Advance(1200);
  EXPECT_EQ(EndNotices(), 1);
  Advance(1000);
  EXPECT_EQ(EndNotices(), 1) << "once";
  // Back to the start and to the end again: one more.
  XEConfig().nHeadSkip = 0;
  state.dPosition = 0;
  play.Control(&state, 3);
  Advance(1200);
  EXPECT_EQ(EndNotices(), 2);
  state.dPosition = 0;
  play.Control(&state, 3);
  Advance(100);
  state.dwPlayState = 2;
  ASSERT_TRUE(play.Control(&state, 0));
  const int calls = taps.calls;
  Advance(1000);
  EXPECT_EQ(taps.calls, calls) << "no tap after Stop returned";
}

TEST_F(MediaSourceTest, CloseAfterTheOwnerWindowIsGone) {
  ASSERT_TRUE(Open(Fixture("av.avi", ClipOf(Kind::AviMpeg4Pcm))));
  Run();
  Advance(200);
  DestroyWindow(owner);
  owner = nullptr;
  EXPECT_TRUE(play.CloseMedia(&state));
  EXPECT_EQ(state.pHolder, nullptr);
  const int calls = taps.calls;
  Advance(500);
  EXPECT_EQ(taps.calls, calls);
}

TEST_F(MediaSourceTest, AFileWithNeitherStreamFails) {
  const std::string path = FixtureDir() + "/text.avi";
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fputs("not a media file at all\n", f);
  fclose(f);
  EXPECT_FALSE(Open(path));
  EXPECT_FALSE(Open(FixtureDir() + "/missing.avi"));
  log += PlatformTest_TakeDebugOutput();
  EXPECT_EQ(state.dwHasAudio + state.dwHasVideo, 0u);
  EXPECT_TRUE(play.CloseMedia(&state)) << "the holder goes all the same";
}

}  // namespace

namespace {

// The controls copy the owner window from their record into the state; the
// window hooked at the open is the one unhooked at the close, whatever
// they named since (else a freed graph stays hooked and a second open
// hooks the hook itself).
TEST_F(MediaSourceTest, TheHookedOwnerIsUnhookedWhateverTheControlsNamed) {
  const LONG_PTR before = GetWindowLongPtrA(owner, GWLP_WNDPROC);
  CXEStreamMaker maker(&clog, nullptr);
  XE_STREAM_OPEN_PARAMS p{};
  p.dwSourceKind = 1;
  p.hOwnerWnd = owner;
  p.hVideoWnd = owner;
  p.pfnPacket = [](BYTE, const BYTE*, int, int, int, void*) { return 0; };
  const std::string path = Fixture("av.avi", ClipOf(Kind::AviMpeg4Pcm));
  for (size_t i = 0; i < path.size(); ++i) p.szPath[i] = WCHAR(path[i]);
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(maker.Open(&p), S_OK);
    EXPECT_NE(GetPropA(owner, CVTMediaPlay::kNotifyProp), nullptr);
    EXPECT_NE(GetWindowLongPtrA(owner, GWLP_WNDPROC), before);
    XE_MEDIA_INFO info{};  // no windows named
    EXPECT_EQ(maker.MediaControl(&info, 0), 1);
    maker.Close();
    EXPECT_EQ(GetPropA(owner, CVTMediaPlay::kNotifyProp), nullptr);
    EXPECT_EQ(GetWindowLongPtrA(owner, GWLP_WNDPROC), before);
  }
}

}  // namespace

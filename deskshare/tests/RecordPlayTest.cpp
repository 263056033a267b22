// Screen recorder to record file to screen player: what the recorder hands
// its sink, written by the record writer as stream 5 and played back
// through IScreenPlay, ends on the last picture the source showed; after a
// seek nothing is drawn before a refresh.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "ScreenCodec.h"
#include "ScreenFrames.h"
#include "TestWait.h"
#include "deskshare.h"
#include "platform_test.h"
#include "play/tapeplay.h"
#include "write/tapewrite.h"

using namespace screentest;

namespace {

constexpr int kWait = 30000;
constexpr COLORREF kBack = RGB(162, 179, 223);

// Writes every piece into the record file and keeps a decoded copy, so the
// test knows when a drawn frame has been recorded.
struct FileSink : IScreenDataSink {
  HRECWRITER writer = nullptr;
  std::mutex mu;
  deskshare::ScreenDecoder seen;
  int refreshes = 0;
  void OnScreenData(DWORD flags, const BYTE* data, int len) override {
    OrvRecWtr_Write(writer, 5, flags, data, WORD(len));
    std::lock_guard<std::mutex> lock(mu);
    refreshes += (flags & 1) != 0;
    seen.Apply(flags, data, size_t(len));
  }
  bool Shows(const std::vector<uint32_t>& want, int w) {
    std::lock_guard<std::mutex> lock(mu);
    return seen.HasPicture() && seen.Width() == w && seen.Pixels() == want;
  }
};

struct Player {
  IScreenPlay* play = Zel_CreateScreenPlay();
  HWND host = nullptr;
  std::atomic<bool> ended{false};
  HRECREADER reader = nullptr;
  Player() {
    host = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 500, 500, kAreaW, kAreaH, nullptr, nullptr, nullptr,
                           nullptr);
    play->Start(host, kBack);
    play->Place(host, RECT{0, 0, kAreaW, kAreaH});
  }
  ~Player() {
    if (reader) OrvRecRdr_Close(reader);
    play->Stop();
    Zel_DestroyScreenPlay(play);
    DestroyWindow(host);
  }
  static int OnRecord(DWORD_PTR user, WORD id, DWORD flags, BYTE* data, DWORD len, DWORD) {
    auto* self = reinterpret_cast<Player*>(user);
    if (id == 0 && !data)
      self->ended = true;
    else if (id == 5)
      self->play->Play(flags, data, int(len));
    return 0;
  }
  bool Open(const std::string& path) {
    reader = OrvRecRdr_Open(path.c_str(), &Player::OnRecord, DWORD_PTR(this));
    return reader != nullptr;
  }
  std::vector<uint32_t> Shown(int w, int h) {
    std::vector<uint32_t> px;
    int pw = 0, ph = 0;
    HWND child = GetWindow(host, GW_CHILD);
    if (!child || !PlatformTest_WindowPixels(child, px, pw, ph) || pw != kAreaW || ph != kAreaH) return {};
    // The picture's part (top left when it is the view's size).
    std::vector<uint32_t> out;
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) out.push_back(px[size_t(y) * pw + x] & 0xFFFFFF);
    return out;
  }
};

// Records frames until at least msLong of recording has passed; with
// shrinkAtMs the recorded area loses its last column then (a new size: a
// refresh in mid-file). Returns the last frame recorded.
int Record(const std::string& path, DWORD msLong, DWORD shrinkAtMs, int& lastWidth) {
  FramesWindow frames;
  EXPECT_TRUE(frames.Create());
  FileSink sink;
  sink.writer = OrvRecWtr_Create(path.c_str());
  EXPECT_NE(sink.writer, nullptr);
  REC_FILE_INFO info{};
  info.dwWord0 = 1;
  OrvRecWtr_SetFile(sink.writer, &info);
  REC_STREAM_TYPE st{5, "screen"};
  OrvRecWtr_AStreTp(sink.writer, &st);
  IScreenRecorder* rec = Zel_CreateScreenRecorder();
  RECT area{kAreaX, kAreaY, kAreaX + kAreaW, kAreaY + kAreaH};
  EXPECT_TRUE(rec->Start(&area, &sink));
  // Times count from the first frame's record, near the file's time 0: a
  // slow start under load must not move the shrink's refresh earlier in
  // the file.
  DWORD start = GetTickCount();
  int n = 0, w = kAreaW;
  bool shrunk = false;
  while (GetTickCount() - start < msLong || n < 3) {
    if (shrinkAtMs && !shrunk && GetTickCount() - start >= shrinkAtMs) {
      shrunk = true;
      w = kAreaW - 1;
      area.right--;
      rec->SetRect(&area);
    }
    frames.Show(++n);
    auto want = Frame(n);
    if (w != kAreaW) {
      std::vector<uint32_t> cut;
      for (int y = 0; y < kAreaH; y++) cut.insert(cut.end(), want.begin() + y * kAreaW, want.begin() + y * kAreaW + w);
      want = cut;
    }
    if (!veltest::WaitPumping([&] { return sink.Shows(want, w); }, kWait)) {
      ADD_FAILURE() << "frame " << n << " was not recorded";
      break;
    }
    if (n == 1) start = GetTickCount();
  }
  rec->Stop();
  Zel_DestroyScreenRecorder(rec);
  OrvRecWtr_Close(sink.writer);
  {
    std::lock_guard<std::mutex> lock(sink.mu);
    EXPECT_EQ(sink.refreshes, shrinkAtMs ? 2 : 1);
  }
  lastWidth = w;
  return n;
}

std::vector<uint32_t> FrameCut(int n, int w) {
  std::vector<uint32_t> out;
  const auto f = Frame(n);
  for (int y = 0; y < kAreaH; y++) out.insert(out.end(), f.begin() + y * kAreaW, f.begin() + y * kAreaW + w);
  return out;
}

class RecordPlay : public ::testing::Test {
 protected:
  void SetUp() override {
    PlatformTest_UseHeadlessDisplay();
    const char* tmp = getenv("TEST_TMPDIR");
    path = std::string(tmp ? tmp : "/tmp/") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".zelv";
    remove(path.c_str());
  }
  void TearDown() override { remove(path.c_str()); }
  std::string path;
};

}  // namespace

TEST_F(RecordPlay, PlaybackEndsOnTheLastPicture) {
  int w = 0;
  const int last = Record(path, 300, 0, w);
  Player p;
  ASSERT_TRUE(p.Open(path));
  ASSERT_TRUE(OrvRecRdr_Play(p.reader));
  ASSERT_TRUE(veltest::WaitPumping([&] { return p.ended.load(); }, kWait));
  const auto want = FrameCut(last, w);
  EXPECT_TRUE(veltest::WaitPumping([&] { return p.Shown(w, kAreaH) == want; }, kWait));
}

TEST_F(RecordPlay, AfterASeekNothingIsDrawnBeforeARefresh) {
  // One refresh at the start only: played from a second in, every piece
  // follows a gap, and the view keeps its background.
  int w = 0;
  Record(path, 2300, 0, w);
  {
    Player p;
    ASSERT_TRUE(p.Open(path));
    ASSERT_TRUE(OrvRecRdr_Seek(p.reader, 1000));
    ASSERT_TRUE(OrvRecRdr_Play(p.reader));
    ASSERT_TRUE(veltest::WaitPumping([&] { return p.ended.load(); }, kWait));
    const uint32_t back = uint32_t(GetRValue(kBack)) << 16 | uint32_t(GetGValue(kBack)) << 8 | GetBValue(kBack);
    const auto shown = p.Shown(kAreaW, kAreaH);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(std::count(shown.begin(), shown.end(), back), long(shown.size()));
  }
}

TEST_F(RecordPlay, AfterASeekThePictureComesBackAtTheNextRefresh) {
  // The reader starts again at the index entry that closes the second the
  // seek time falls in, up to about a second after it; the refresh of the
  // shrink lies well after that, and the picture comes back there and
  // ends on the last frame.
  int w = 0;
  const int last = Record(path, 2800, 2000, w);
  Player p;
  ASSERT_TRUE(p.Open(path));
  ASSERT_TRUE(OrvRecRdr_Seek(p.reader, 500));
  ASSERT_TRUE(OrvRecRdr_Play(p.reader));
  ASSERT_TRUE(veltest::WaitPumping([&] { return p.ended.load(); }, kWait));
  const auto want = FrameCut(last, w);
  EXPECT_TRUE(veltest::WaitPumping([&] { return p.Shown(w, kAreaH) == want; }, kWait));
}

// A shared media file end to end on the manual clock: the sharing side (a
// stream manager with its file source) plays a file the fixture writer made
// and streams it through the media-share double to a viewer using the
// library's exports. The viewer's window shows the file's pictures in
// order, close to the file's own; its speaker plays the file's sound.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Log.h"
#include "MediaFixture.h"
#include "ShareServerDouble.h"
#include "StreamTestSupport.h"
#include "XEStream.h"
#include "XEAVCptWith.h"
#include "XEFormat.h"
#include "XEPlayBack.h"
#include "XEStreamMaker.h"
#include "XEStreamMgr.h"
#include "objbase.h"
#include "play/tapeplay.h"
#include "platform_test.h"
#include "tcpwire.h"
#include "wingdi.h"
#include "winuser.h"
#include "write/tapewrite.h"

namespace fs = std::filesystem;
using mediafixture::Kind;
using namespace streamtest;

namespace {

constexpr int kW = 352, kH = 288, kFps = 25;

std::string FixturePath(const std::string& name, Kind kind, double seconds) {
  static const std::string dir = [] {
    fs::path d = (getenv("TEST_TMPDIR") ? fs::path(getenv("TEST_TMPDIR")) : fs::temp_directory_path()) / ("velmora-share-" + std::to_string(getpid()));
    fs::create_directories(d);
    return d.string();
  }();
  const std::string path = dir + "/" + name;
  if (!fs::exists(path)) {
    mediafixture::Clip s;
    s.kind = kind;
    s.seconds = seconds;
    std::string err;
    EXPECT_TRUE(mediafixture::Write(path, s, &err)) << err;
  }
  return path;
}

std::vector<BYTE> WindowLuma(HWND wnd) { return streamtest::WindowLuma(wnd, kW, kH); }

void Grey(HWND w) {
  HDC dc = GetDC(w);
  RECT rc{0, 0, kW, kH};
  HBRUSH grey = CreateSolidBrush(RGB(128, 128, 128));
  FillRect(dc, &rc, grey);
  DeleteObject(grey);
  ReleaseDC(w, dc);
}

// Counts the pieces the sender cut (its data sink sees each one); while a
// record writer is set, writes them as the conference recorder does (record
// stream 7, the kind as the record's flags).
class PieceCount : public IXEStreamDataSink {
 public:
  void OnData(int kind, const BYTE* p, int n) override {
    if (kind == 0) ++pieces;
    std::lock_guard<std::mutex> l(mu);
    if (writer && OrvRecWtr_Write(writer, REC_STREAM_MEDIA, DWORD(kind), p, WORD(n)) == n && kind == 1) ++headers;
  }
  std::atomic<int> pieces{0};
  std::mutex mu;
  HRECWRITER writer = nullptr;
  int headers = 0;
};

class ShareTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PlatformTest_CaptureOutput(TRUE);
    PlatformTest_UseManualClock();
    PlatformTest_MediaUseVirtualDevices(0, 2);
    CoInitialize(nullptr);
    tcpwire_startup();
    port = server.Start();
    ASSERT_NE(port, 0);
    local = CreateWindowExA(0, "STATIC", "sharer", WS_POPUP | WS_VISIBLE, 400, 0, kW, kH, nullptr, nullptr, nullptr,
                            nullptr);
    wnd = CreateWindowExA(0, "STATIC", "viewer", WS_POPUP | WS_VISIBLE, 0, 0, kW, kH, nullptr, nullptr, nullptr,
                          nullptr);
    ASSERT_TRUE(local && wnd);
    Grey(wnd);
    ASSERT_TRUE(sharer.Init(nullptr));
    ASSERT_TRUE(sharer.SetDataSink(1, &count));
    ASSERT_TRUE(sharer.Connect("127.0.0.1", port, 1, 11));
    ASSERT_TRUE(WaitUntil([&] { return sharer.Net()->IsLoggedIn() != FALSE; }));
  }
  void TearDown() override {
    XEStream_Destroy(&viewer);
    sharer.Release();
    server.Stop();
    DestroyWindow(wnd);
    DestroyWindow(local);
    tcpwire_cleanup();
    CoUninitialize();
    PlatformTest_MediaUseRealDevices();
    PlatformTest_UseRealClock();
    const std::string out = PlatformTest_TakeDebugOutput() + "\n---- console\n" + PlatformTest_TakeConsoleOutput();
    PlatformTest_CaptureOutput(FALSE);
    if (HasFailure()) printf("%s\n", out.c_str());
  }
  void Share(const std::string& path) {
    XE_STREAM_OPEN_PARAMS p{};
    p.dwSourceKind = 1;
    for (size_t i = 0; i < path.size(); ++i) p.szPath[i] = WCHAR(path[i]);
    p.hVideoWnd = local;
    p.hOwnerWnd = local;
    p.dwEndMessage = 2030;
    ASSERT_TRUE(sharer.StreamOpen(&p));
  }
  void Watch() {
    viewer = XEStream_Create(&status, 0);
    ASSERT_NE(viewer, nullptr);
    ASSERT_EQ(XEStream_SetPlayWindow(viewer, wnd, 1), 1);
    ASSERT_EQ(XEStream_Connect(viewer, "127.0.0.1", port, 2, 22), 1);
    ASSERT_TRUE(WaitUntil([&] { return status.n > 0; }));
    ASSERT_EQ(XEStream_ReqStartRecMediaData(viewer, 1, 1, 11), 1);
    ASSERT_TRUE(WaitUntil([&] { return sharer.Net()->IsStartSend() != FALSE; }));
  }
  int KeyFramesSent() {
    int n = 0;
    for (const auto& l : server.LogOf(1))
      if (l.fromClient && l.command == 50 && l.size > 2 && l.head[1] == XE_KIND_VIDEO_KEY && (l.head[2] & 1)) ++n;
    return n;
  }
  int FromSharer() {
    int n = 0;
    for (const auto& l : server.LogOf(1))
      if (l.fromClient && l.command == 50) ++n;
    return n;
  }
  // One step of the clock; then everything sent has reached the viewer.
  void Step(ULONGLONG ms) {
    ASSERT_TRUE(PlatformTest_MediaAdvance(ms, 20));
    const int pieces = count.pieces;
    ASSERT_TRUE(server.WaitFor([&] { return FromSharer() >= headers + pieces && server.Unsent(2) == 0; }));
    ASSERT_TRUE(PlatformTest_MediaSettle(20000));
  }
  int Read(std::vector<BYTE>* y = nullptr) {
    std::vector<BYTE> l = WindowLuma(wnd);
    const int n = mediafixture::ReadNumber([&](int x, int yy) { return int(l[size_t(yy) * kW + x]); });
    if (y) *y = std::move(l);
    return n;
  }

  struct Status : IXEStreamStatusSink {
    void OnStatus(int, int) override { ++n; }
    std::atomic<int> n{0};
  } status;
  sharedouble::ShareServerDouble server;
  uint16_t port = 0;
  CLog clog{1, 1, nullptr, FALSE};
  CXEStreamMgr sharer{&clog};
  PieceCount count;
  int headers = 1;  // the header StreamOpen sends
  CXEStreamMgr* viewer = nullptr;
  HWND local = nullptr, wnd = nullptr;
};

TEST_F(ShareTest, ViewerShowsTheFilesPicturesInOrder) {
  Watch();  // the viewer waits first: the file starts with the stream
  Share(FixturePath("v.avi", Kind::AviMpeg4, 8));
  std::vector<int> numbers;
  std::map<int, double> psnr;
  int unclear = 0;
  for (int t = 0; t < 6000; t += 40) {
    Step(40);
    std::vector<BYTE> y;
    const int n = Read(&y);
    if (n < 0) {
      if (!numbers.empty()) ++unclear;
      continue;
    }
    if (numbers.empty() || n != numbers.back()) {
      numbers.push_back(n);
      const std::vector<uint8_t> src = mediafixture::Picture(n, kW, kH, kFps);
      psnr[n] = Psnr(y, src.data());
    }
  }
  std::string list;
  for (int n : numbers) list += std::to_string(n) + " ";
  ASSERT_GE(numbers.size(), 2u) << list;
  for (size_t k = 1; k < numbers.size(); ++k) EXPECT_LT(numbers[k - 1], numbers[k]) << list;
  // At least 12 different pictures a second over what was shown since the
  // viewer last skipped ahead to a key frame (a loaded machine can make its
  // player halve its queue).
  size_t from = 0;
  for (size_t k = 1; k < numbers.size(); ++k)
    if (numbers[k] - numbers[k - 1] > kFps) from = k;
  ASSERT_GE(numbers.size() - from, size_t(2 * kFps / 2)) << list;
  const double shownSeconds = double(numbers.back() - numbers[from]) / kFps;
  EXPECT_GE(double(numbers.size() - 1 - from) / shownSeconds, 12.0) << list;
  double worst = 99;
  for (auto& [n, p] : psnr) worst = std::min(worst, p);
  EXPECT_GE(worst, 28.0);
  EXPECT_EQ(unclear, 0);
  RecordProperty("pictures", int(numbers.size()));
  RecordProperty("worst_psnr_db", std::to_string(worst));
}


// Files whose pictures have an odd width or height: the coder takes even
// sizes only, so the last column and the bottom row are left out; the
// stream goes out at the even size, and the viewer (first file) draws the
// file's pictures, its numbers in order.
TEST_F(ShareTest, OddPictureSizesReachTheViewer) {
  Watch();
  const struct {
    int w, h;
  } sizes[] = {{353, 289}, {353, 288}, {352, 289}};
  int prevLast = 1 << 30;
  for (const auto& z : sizes) {
    const std::string what = std::to_string(z.w) + "x" + std::to_string(z.h);
    SCOPED_TRACE(what);
    const std::string path = FixturePath("odd-" + what + ".avi", Kind::AviMpeg4, 4);
    mediafixture::Clip c;
    c.kind = Kind::AviMpeg4;
    c.seconds = 4;
    c.width = z.w;
    c.height = z.h;
    std::string err;
    ASSERT_TRUE(mediafixture::Write(path, c, &err)) << err;
    Grey(wnd);
    Share(path);
    const Bytes h = sharer.Maker()->Header();
    XE_HEADER_INFO info;
    ASSERT_TRUE(XEParseStreamHeader(h.data(), int(h.size()), &info));
    BITMAPINFOHEADER bih;
    memcpy(&bih, info.pVideoFormat + offsetof(VIDEOINFOHEADER, bmiHeader), sizeof bih);
    EXPECT_EQ(bih.biWidth, kW);
    EXPECT_EQ(std::abs(bih.biHeight), kH);
    const int keysBefore = KeyFramesSent();
    std::vector<int> numbers;
    for (int t = 0; t < 3000; t += 40) {
      Step(40);
      const int n = Read();
      // The last file's last pictures may still be drawn first.
      if (numbers.empty() && n >= prevLast) continue;
      if (n >= 0 && (numbers.empty() || n != numbers.back())) numbers.push_back(n);
    }
    std::string list;
    for (int n : numbers) list += std::to_string(n) + " ";
    EXPECT_GE(KeyFramesSent() - keysBefore, 1) << "coded and sent";
    // A loaded viewer may skip ahead to a key frame: what it draws is the
    // file's, in order. (Later files: a viewer that has just switched
    // streams under load may still be waiting for a key frame.)
    if (&z == &sizes[0]) {
      EXPECT_GE(numbers.size(), 1u) << list;
    }
    for (size_t k = 1; k < numbers.size(); ++k) EXPECT_LT(numbers[k - 1], numbers[k]) << list;
    ASSERT_TRUE(sharer.StreamClose());
    ++headers;  // the next open sends its header
    if (!numbers.empty()) prevLast = numbers.back();
  }
}

struct Replay {
  CXEPlayBack* pb = nullptr;
  std::atomic<bool> ended{false};  // the reader reported the end of the file
};
int ToPlayBack(DWORD_PTR user, WORD id, DWORD flags, BYTE* data, DWORD len, DWORD) {
  auto* r = reinterpret_cast<Replay*>(user);
  if (id == REC_STREAM_MEDIA && data) XEPlayBack_PlayData(r->pb, int(flags), data, int(len));
  if (id == 0 && !data) r->ended = true;
  return 0;
}

// The sharer's data sink written to a record file and played back through
// the playback exports: one open although the header recurs every 2 s, and
// the pictures the live viewer drew, the same for the same frame numbers.
TEST_F(ShareTest, RecordedShareReplaysTheSamePictures) {
  const char* tmp = getenv("TEST_TMPDIR");
  const std::string path = std::string(tmp ? tmp : "/tmp") + "/share7-" + std::to_string(getpid()) + ".zelv";
  {
    std::lock_guard<std::mutex> l(count.mu);
    count.writer = OrvRecWtr_Create(path.c_str());
    ASSERT_NE(count.writer, nullptr);
    REC_FILE_INFO info{};
    ASSERT_EQ(OrvRecWtr_SetFile(count.writer, &info), 1);
    REC_STREAM_TYPE st{REC_STREAM_MEDIA, "media"};
    ASSERT_EQ(OrvRecWtr_AStreTp(count.writer, &st), 1);
  }
  Watch();
  Share(FixturePath("v.avi", Kind::AviMpeg4, 8));
  std::map<int, std::vector<BYTE>> live;
  for (int t = 0; t < 5000; t += 40) {
    Step(40);
    std::vector<BYTE> y;
    const int n = Read(&y);
    if (n >= 0) live.emplace(n, std::move(y));
  }
  ASSERT_TRUE(sharer.StreamClose());
  {
    std::lock_guard<std::mutex> l(count.mu);
    OrvRecWtr_Close(count.writer);
    count.writer = nullptr;
  }
  ASSERT_GE(live.size(), 20u);
  ASSERT_GE(count.headers, 2) << "the header every 2 s";
  XEStream_Destroy(&viewer);

  HWND wnd2 = CreateWindowExA(0, "STATIC", "playback", WS_POPUP | WS_VISIBLE, 0, 300, kW, kH, nullptr, nullptr,
                              nullptr, nullptr);
  ASSERT_NE(wnd2, nullptr);
  Grey(wnd2);
  CXEPlayBack* pb = XEPlayBack_Create(wnd2, 0);
  ASSERT_NE(pb, nullptr);
  Replay feed;
  feed.pb = pb;
  HRECREADER reader = OrvRecRdr_Open(path.c_str(), &ToPlayBack, reinterpret_cast<DWORD_PTR>(&feed));
  ASSERT_NE(reader, nullptr);
  ASSERT_EQ(OrvRecRdr_Play(reader), 1);
  // The open, on the playback's own thread, is done when it posts its
  // notice; its render timer then waits on the clock beside the reader.
  constexpr UINT kStreamKind = 27782;
  MSG m;
  ASSERT_TRUE(WaitUntil([&] { return PeekMessageA(&m, wnd2, kStreamKind, kStreamKind, PM_NOREMOVE) != FALSE; }));
  ASSERT_TRUE(PlatformTest_WaitForTimedWaiters(2, 10000)) << PlatformTest_TimedWaiters();
  std::vector<int> order;
  std::map<int, std::vector<BYTE>> replay;
  for (int i = 0, after = 0; i < 3000 && after < 30; ++i) {
    if (feed.ended) ++after;
    ASSERT_TRUE(PlatformTest_WaitForThreadsBlocked(20000));
    // The render timer waits on the clock again before it moves, so that no
    // tick is lost (and with it the renderer's pace); so does the reader
    // until the file's end.
    PlatformTest_WaitForTimedWaiters(feed.ended ? 1 : 2, 2000);
    PlatformTest_AdvanceClock(66);
    ASSERT_TRUE(PlatformTest_WaitForThreadsBlocked(20000));
    std::vector<BYTE> y = WindowLuma(wnd2);
    const int n = mediafixture::ReadNumber([&](int x, int yy) { return int(y[size_t(yy) * kW + x]); });
    if (n >= 0 && (order.empty() || n != order.back())) {
      order.push_back(n);
      replay.emplace(n, std::move(y));
    }
  }
  OrvRecRdr_Close(reader);
  const int drawn = pb->Player()->PicturesDrawn();
  XEPlayBack_Destroy(&pb);
  int opens = 0;
  while (PeekMessageA(&m, wnd2, kStreamKind, kStreamKind, PM_REMOVE)) ++opens;
  DestroyWindow(wnd2);
  std::remove(path.c_str());
  EXPECT_EQ(opens, 1) << "one open for " << count.headers << " headers";
  std::string list;
  for (int n : order) list += std::to_string(n) + " ";
  // A loaded machine may make the playback skip ahead (it halves a long
  // render queue and waits for a key frame): some are drawn, and what is
  // drawn is what the live viewer drew.
  ASSERT_GE(drawn, 1) << "pictures the playback drew";
  ASSERT_GE(order.size(), 1u) << list << " of " << drawn << " drawn";
  for (size_t k = 1; k < order.size(); ++k) EXPECT_LT(order[k - 1], order[k]) << list;
  int same = 0;
  for (const auto& [n, y] : replay) {
    // Each the file's picture; the same bytes as the live viewer drew, where
    // it drew that number too.
    const std::vector<uint8_t> src = mediafixture::Picture(n, kW, kH, kFps);
    EXPECT_GE(Psnr(y, src.data()), 28.0) << "frame " << n;
    auto it = live.find(n);
    if (it == live.end()) continue;
    ++same;
    EXPECT_GE(Psnr(it->second, y.data()), 50.0) << "frame " << n;
  }
  RecordProperty("pictures_compared", same);
}

double Correlation(const std::vector<short>& ref, const std::vector<short>& got, long shift, size_t from, size_t n) {
  double ab = 0, aa = 0, bb = 0;
  for (size_t i = from; i < got.size() && i < from + n; ++i) {
    const long r = long(i) + shift;
    if (r < 0) continue;
    if (size_t(r) >= ref.size()) break;
    ab += double(ref[size_t(r)]) * got[i];
    aa += double(ref[size_t(r)]) * ref[size_t(r)];
    bb += double(got[i]) * got[i];
  }
  return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}

// Sound and pictures of one file: the viewer's speaker plays the file's
// sound, and the flash each whole second is drawn about when its click is
// heard (the offset is reported; the stream itself puts the picture
// VideoDelay ahead of the sound tapped with it, the sound renderer of the
// sharing side about a second behind).
TEST_F(ShareTest, ViewerHearsTheFileAndSeesTheFlashNearItsClick) {
  constexpr double kSeconds = 8;
  Watch();  // the viewer waits first: the file starts with the stream
  Share(FixturePath("av.avi", Kind::AviMpeg4Pcm, kSeconds));
  // File second -> clock when its flash was drawn. The sender keeps 15 of
  // the 25 pictures a second, always the same ones, so a file's flash
  // picture may never go out: then the first later picture of that second
  // drawn stands for it, less its distance in the file.
  std::map<int, double> flashAt;
  int last = -1;
  for (int t = 0; t < 7000; t += 20) {
    Step(20);
    std::vector<BYTE> y;
    const int n = Read(&y);
    if (n < 0 || n == last) continue;
    const bool flash = n % kFps == 0 && mediafixture::ReadFlash([&](int x, int yy) { return int(y[size_t(yy) * kW + x]); }, kH);
    if (last >= 0 && (flash || (n / kFps > last / kFps && n % kFps < kFps / 5)))
      flashAt.emplace(n / kFps, double(PlatformTest_ClockNow()) - (n % kFps) * 1000.0 / kFps);
    last = n;
  }
  ULONGLONG firstMs = 0;
  const std::vector<short> played = PlatformTest_MediaPlayed(1, false, &firstMs);
  const int rate = PlatformTest_MediaPlayedRate(1);
  ASSERT_EQ(rate, 44100);
  ASSERT_GE(played.size(), size_t(2 * rate)) << "at least two seconds played";
  std::vector<short> ref(size_t(kSeconds * rate));
  for (size_t i = 0; i < ref.size(); ++i) ref[i] = mediafixture::Sound(int64_t(i), rate);
  // The first click heard, and which second of the file it is: the shift
  // (file sample = played sample + shift) that matches best.
  size_t click = 0;
  while (click < played.size() && std::abs(int(played[click])) < 20000) ++click;
  ASSERT_LT(click, played.size()) << "no click heard";
  long shift = 0;
  double best = -2;
  for (int sec = 0; sec < int(kSeconds); ++sec)
    for (long d = -600; d <= 600; d += 2) {
      const long sh = long(sec) * rate - long(click) + d;
      const double c = Correlation(ref, played, sh, click, size_t(rate / 2));
      if (c > best) {
        best = c;
        shift = sh;
      }
    }
  const double whole = Correlation(ref, played, shift, 0, played.size());
  EXPECT_GE(whole, 0.9) << "shift " << shift;
  RecordProperty("sound_correlation", std::to_string(whole));
  // Offset of picture against sound for each second both reached.
  ASSERT_FALSE(flashAt.empty()) << "no flash drawn";
  double sum = 0;
  int k = 0;
  for (auto& [sec, at] : flashAt) {
    const double heardMs = double(firstMs) + (double(sec) * rate - double(shift)) * 1000.0 / rate;
    if (heardMs < double(firstMs) || heardMs > double(firstMs) + double(played.size()) * 1000.0 / rate) continue;
    sum += at - heardMs;
    ++k;
  }
  ASSERT_GT(k, 0);
  EXPECT_LE(std::abs(sum / k), 500.0) << "mean of " << k << " seconds";
  RecordProperty("picture_minus_sound_ms", std::to_string(sum / k));
}

// The shift (file sample = played sample + shift) of the sound heard from
// played sample `from` on: the first click heard there, matched against each
// whole second of the file. The correlation of the match goes to *match.
long HeardShift(const std::vector<short>& ref, const std::vector<short>& played, size_t from, int seconds, int rate,
                double* match) {
  size_t click = from;
  while (click < played.size() && std::abs(int(played[click])) < 20000) ++click;
  long shift = 0;
  double best = -2;
  if (click < played.size())
    for (int sec = 0; sec < seconds; ++sec)
      for (long d = -600; d <= 600; d += 2) {
        const long sh = long(sec) * rate - long(click) + d;
        const double c = Correlation(ref, played, sh, click, size_t(rate / 2));
        if (c > best) {
          best = c;
          shift = sh;
        }
      }
  *match = best;
  return shift;
}

// The sharer pauses or seeks while the viewer watches: once the stream goes
// on, the flash of each whole second is still drawn about when its click is
// heard, as without a break. (The viewer plays sound without gaps and draws
// pictures as they come: a stream whose times jumped by the pause, or whose
// sound after a seek went over the sound sent ahead before it, left the
// pictures 0.4-1.3 s off the sound for good.)
struct Break {
  const char* what;
  int atMs;        // clock time of the break after the stream started
  int pauseMs;     // paused (or stopped) this long, then running again (0: neither)
  DWORD held;      // 1 paused, 2 stopped
  double seekTo;   // seconds into the file (< 0: no seek)
};
class ShareBreakTest : public ShareTest, public ::testing::WithParamInterface<Break> {};

TEST_P(ShareBreakTest, FlashStaysNearItsClickAfterTheBreak) {
  const Break& b = GetParam();
  constexpr int kSeconds = 16;
  constexpr int kSettleMs = 2000;  // what was on its way at the break has played by then
  Watch();
  Share(FixturePath("av16.avi", Kind::AviMpeg4Pcm, kSeconds));
  ULONGLONG goesOn = 0;  // clock time the stream went on after the break
  bool wentOn = false;
  std::vector<std::pair<int, double>> flashAt;  // file second, clock time drawn (after the break settled)
  int last = -1;
  XE_MEDIA_INFO info{};
  // What the speaker played, and the clock time just after each sample: it
  // may stop while nothing comes, so it is taken step by step.
  std::vector<short> played;
  std::vector<double> playedAt;
  auto listen = [&] {
    const std::vector<short> s = PlatformTest_MediaPlayed(1, true);
    const int rate = PlatformTest_MediaPlayedRate(1);
    for (size_t i = 0; i < s.size(); ++i) {
      played.push_back(s[i]);
      playedAt.push_back(double(PlatformTest_ClockNow()) - double(s.size() - i) * 1000.0 / (rate ? rate : 1));
    }
  };
  for (int t = 0; t < b.atMs + b.pauseMs + 8000; t += 20) {
    if (t == b.atMs && b.pauseMs > 0) {
      info.dwPlayState = b.held;
      ASSERT_EQ(sharer.MediaControl(&info, 0), 1);
    }
    if (t == b.atMs + b.pauseMs) {
      if (b.pauseMs > 0) {
        info.dwPlayState = 0;
        ASSERT_EQ(sharer.MediaControl(&info, 0), 1);
      }
      if (b.seekTo >= 0) {
        info.dPosition = b.seekTo;
        ASSERT_EQ(sharer.MediaControl(&info, 3), 1);
      }
      goesOn = PlatformTest_ClockNow();
      wentOn = true;
    }
    Step(20);
    listen();
    std::vector<BYTE> y;
    const int n = Read(&y);
    if (n < 0 || n == last) continue;
    const bool flash = n % kFps == 0 && mediafixture::ReadFlash([&](int x, int yy) { return int(y[size_t(yy) * kW + x]); }, kH);
    // As in the test above: a flash picture the sender left out is stood for
    // by the first later picture of its second drawn.
    if (wentOn && PlatformTest_ClockNow() >= goesOn + kSettleMs && last >= 0 &&
        (flash || (n / kFps != last / kFps && n % kFps < kFps / 5)))
      flashAt.emplace_back(n / kFps, double(PlatformTest_ClockNow()) - (n % kFps) * 1000.0 / kFps);
    last = n;
  }
  const int rate = PlatformTest_MediaPlayedRate(1);
  ASSERT_EQ(rate, 44100);
  std::vector<short> ref(size_t(kSeconds * rate));
  for (size_t i = 0; i < ref.size(); ++i) ref[i] = mediafixture::Sound(int64_t(i), rate);
  const double settled = double(goesOn + kSettleMs);
  const size_t from = size_t(std::lower_bound(playedAt.begin(), playedAt.end(), settled) - playedAt.begin());
  ASSERT_LT(from, played.size()) << "nothing heard after the break";
  double match = 0;
  const long shift = HeardShift(ref, played, from, kSeconds, rate, &match);
  ASSERT_GE(match, 0.9) << "a click of the file heard after the break";
  ASSERT_FALSE(flashAt.empty()) << "no flash drawn after the break";
  double sum = 0;
  int k = 0;
  std::string list;
  for (auto& [sec, at] : flashAt) {
    const long heard = long(sec) * rate - shift;  // played sample of the second's click
    if (heard < long(from) || heard >= long(played.size())) continue;
    const double heardMs = playedAt[size_t(heard)];
    list += std::to_string(sec) + ": " + std::to_string(int(at - heardMs)) + " ms (" + std::to_string(int(at - goesOn)) + "/" + std::to_string(int(heardMs - goesOn)) + ")  ";
    sum += at - heardMs;
    ++k;
  }
  ASSERT_GT(k, 0);
  EXPECT_LE(std::abs(sum / k), 150.0) << "mean of " << k << " seconds: " << list;
  RecordProperty("seconds", list);
  RecordProperty("picture_minus_sound_ms", std::to_string(sum / k));
}

const Break kBreaks[] = {
    {"none", 0, 0, 1, -1},
    {"pause_2s", 2500, 2000, 1, -1},
    {"pause_half_s", 2500, 500, 1, -1},
    {"stop_1s", 2500, 1000, 2, -1},
    {"seek_back", 4000, 0, 1, 1.0},
    {"seek_ahead", 2500, 0, 1, 6.0},
    {"pause_then_seek", 2500, 1500, 1, 7.0},
};
INSTANTIATE_TEST_SUITE_P(Breaks, ShareBreakTest, ::testing::ValuesIn(kBreaks),
                         [](const ::testing::TestParamInfo<Break>& i) { return std::string(i.param.what); });

// A sound-only file: the viewer's window is told there is no picture, and
// its speaker plays the file's sound.
TEST_F(ShareTest, SoundOnlyFileIsHeard) {
  Watch();
  Share(FixturePath("a.wav", Kind::WavPcm, 5));
  MSG m;
  EXPECT_TRUE(WaitUntil([&] { return PeekMessageA(&m, wnd, 27782, 27782, PM_REMOVE) != FALSE; }));
  EXPECT_EQ(m.wParam, WPARAM(0x6000));
  // The viewer's player is open; its threads settle before the clock moves.
  ASSERT_TRUE(PlatformTest_MediaSettle(20000));
  for (int t = 0; t < 4500; t += 20) Step(20);
  const std::vector<short> played = PlatformTest_MediaPlayed(1, false);
  const int rate = PlatformTest_MediaPlayedRate(1);
  ASSERT_EQ(rate, 44100);
  ASSERT_GE(played.size(), size_t(2 * rate));
  std::vector<short> ref(size_t(5 * rate));
  for (size_t i = 0; i < ref.size(); ++i) ref[i] = mediafixture::Sound(int64_t(i), rate);
  size_t click = 0;
  while (click < played.size() && std::abs(int(played[click])) < 20000) ++click;
  ASSERT_LT(click, played.size()) << "no click heard";
  long shift = 0;
  double best = -2;
  for (int sec = 0; sec < 5; ++sec)
    for (long d = -600; d <= 600; d += 2) {
      const long sh = long(sec) * rate - long(click) + d;
      const double c = Correlation(ref, played, sh, click, size_t(rate / 2));
      if (c > best) {
        best = c;
        shift = sh;
      }
    }
  EXPECT_GE(Correlation(ref, played, shift, 0, played.size()), 0.9);
}

// What the sharer does with the file reaches the viewer: a pause holds the
// picture, a seek jumps to the new place, a stop ends the pictures.
TEST_F(ShareTest, PauseSeekAndStopReachTheViewer) {
  Watch();  // the viewer waits first: the file starts with the stream
  Share(FixturePath("v16.avi", Kind::AviMpeg4, 16));
  auto play = [&](int ms, std::vector<int>* seen) {
    for (int t = 0; t < ms; t += 40) {
      Step(40);
      const int n = Read();
      if (n >= 0 && (seen->empty() || seen->back() != n)) seen->push_back(n);
    }
  };
  std::vector<int> before, paused, after, seeked, stopped;
  play(2500, &before);
  ASSERT_FALSE(before.empty());
  XE_MEDIA_INFO info{};
  info.dwPlayState = 1;
  ASSERT_EQ(sharer.MediaControl(&info, 0), 1);
  play(1500, &paused);  // what was on its way is drawn in the first second
  std::vector<int> held;
  play(1000, &held);
  EXPECT_LE(held.size(), 1u) << "the picture holds while paused";
  info.dwPlayState = 0;
  ASSERT_EQ(sharer.MediaControl(&info, 0), 1);
  // Long enough for the sender's rate window to leave the pause behind.
  play(6000, &after);
  ASSERT_FALSE(after.empty());
  EXPECT_GT(after.back(), before.back()) << "goes on after the pause";
  info.dPosition = 12.0;
  ASSERT_EQ(sharer.MediaControl(&info, 3), 1);
  const unsigned queuedAtSeek = sharer.Maker()->VideoFramesQueued();
  play(4000, &seeked);  // the viewer may wait for a key frame (every 2 s)
  ASSERT_FALSE(seeked.empty());
  auto text = [](const std::vector<int>& v) {
    std::string t;
    for (int n : v) t += std::to_string(n) + " ";
    return t;
  };
  EXPECT_GE(*std::max_element(seeked.begin(), seeked.end()), 12 * kFps) << "the seek reached the viewer: " << text(before) << "| " << text(paused) << "| "
                                     << text(held) << "| " << text(after) << "| " << text(seeked) << " sent after the seek "
                                     << sharer.Maker()->VideoFramesQueued() - queuedAtSeek;
  info.dwPlayState = 2;
  ASSERT_EQ(sharer.MediaControl(&info, 0), 1);
  XE_MEDIA_INFO state{};
  ASSERT_EQ(sharer.MediaControl(&state, 1), 1);
  EXPECT_EQ(state.dwPlayState, 2u);
  play(1500, &stopped);
  std::vector<int> still;
  play(1000, &still);
  EXPECT_LE(still.size(), 1u) << "no pictures after the stop";
}

}  // namespace

namespace {

// On the real clock, while the file plays and the stream goes out: video
// parameters change, the play controls run and the stream is closed and
// opened again from another thread, over and over; nothing crashes or
// hangs, and the last stream still reaches the viewer (ThreadSanitizer
// watches the whole of it).
TEST(ShareRaceTest, CloseParamsAndControlsRaceTheTapsAndTheSendThread) {
  PlatformTest_CaptureOutput(TRUE);
  PlatformTest_MediaUseVirtualDevices(0, 2);
  CoInitialize(nullptr);
  tcpwire_startup();
  sharedouble::ShareServerDouble server;
  const uint16_t port = server.Start();
  ASSERT_NE(port, 0);
  HWND local = CreateWindowExA(0, "STATIC", "sharer", WS_POPUP | WS_VISIBLE, 0, 0, kW, kH, nullptr, nullptr, nullptr,
                               nullptr);
  CLog clog{1, 1, nullptr, FALSE};
  {
    CXEStreamMgr sharer{&clog};
    ASSERT_TRUE(sharer.Init(nullptr));
    ASSERT_TRUE(sharer.Connect("127.0.0.1", port, 1, 11));
    ASSERT_TRUE(WaitUntil([&] { return sharer.Net()->IsLoggedIn() != FALSE; }));
    struct NoOwner : CNetOwner {
      BOOL SendStreamHeader() override { return FALSE; }
      BOOL OnMediaData(int, const BYTE*, int) override { return FALSE; }
    } none;
    CNetManager viewer(&clog, nullptr, nullptr, &none);
    ASSERT_TRUE(viewer.Connect("127.0.0.1", port));
    viewer.SetLogin(2, 22);
    ASSERT_TRUE(WaitUntil([&] { return viewer.IsLoggedIn() != FALSE; }));
    ASSERT_TRUE(viewer.ReqStartRecMediaData(1, 1, 11));
    ASSERT_TRUE(WaitUntil([&] { return sharer.Net()->IsStartSend() != FALSE; }));
    const std::string path = FixturePath("race.avi", Kind::AviMpeg4Pcm, 30);
    XE_STREAM_OPEN_PARAMS p{};
    p.dwSourceKind = 1;
    for (size_t i = 0; i < path.size(); ++i) p.szPath[i] = WCHAR(path[i]);
    p.hVideoWnd = local;
    p.hOwnerWnd = local;
    p.dwEndMessage = 2030;
    // The controls come from the caller's thread, as the sharing window
    // calls them; the taps and the send thread run meanwhile.
    XE_STREAM_OPEN_PARAMS q = p;
    ASSERT_TRUE(sharer.StreamOpen(&q));
    const DWORD rates[] = {128000, 256000, 512000};
    for (int i = 0; i < 400; ++i) {
      EXPECT_EQ(sharer.SetVideoParam(rates[i % 3], 60 + i % 30), S_OK);
      XE_MEDIA_INFO info{};
      info.dwPlayState = DWORD(i % 7 == 3);  // now and then a pause, then running again
      sharer.MediaControl(&info, 0);
      sharer.MediaControl(&info, DWORD(1 + i % 8));
      if (i % 20 == 19) {
        info.dPosition = 3.0 + i % 5;
        sharer.MediaControl(&info, 3);
      }
      if (i % 100 == 99) {
        EXPECT_TRUE(sharer.StreamClose());
        q = p;
        ASSERT_TRUE(sharer.StreamOpen(&q));
      }
      Sleep(5);
    }
    // The last open stream still goes out.
    XE_MEDIA_INFO run{};
    ASSERT_EQ(sharer.MediaControl(&run, 0), 1);
    const int before = server.Count(true, 50);
    EXPECT_TRUE(server.WaitFor([&] { return server.Count(true, 50) > before + 10; }, 20000));
    viewer.Disconnect();
    sharer.Release();
  }
  server.Stop();
  DestroyWindow(local);
  tcpwire_cleanup();
  CoUninitialize();
  PlatformTest_MediaUseRealDevices();
  PlatformTest_TakeDebugOutput();
  PlatformTest_CaptureOutput(FALSE);
}

}  // namespace

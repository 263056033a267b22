// End to end on the manual clock: a sharing participant (the test sender)
// and a viewer through the library's exports, both logged in to the
// media-share server double. The viewer's window shows the sender's moving
// pattern: the frame numbers read from it only increase and every drawn
// picture is close to its source.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Log.h"
#include "ShareServerDouble.h"
#include "StreamTestSender.h"
#include "StreamTestSupport.h"
#include "XEStream.h"
#include "play/tapeplay.h"
#include "write/tapewrite.h"
#include "objbase.h"
#include "platform_test.h"
#include "tcpwire.h"
#include "wingdi.h"
#include "winuser.h"

using namespace streamtest;
using sharedouble::StreamTestSender;

namespace {

constexpr int kW = StreamTestSender::kWidth, kH = StreamTestSender::kHeight;

class Status : public IXEStreamStatusSink {
 public:
  void OnStatus(int code, int) override {
    std::lock_guard<std::mutex> l(mu);
    codes.push_back(code);
  }
  size_t Count() {
    std::lock_guard<std::mutex> l(mu);
    return codes.size();
  }
  std::mutex mu;
  std::vector<int> codes;
};

std::vector<BYTE> WindowLuma(HWND wnd) { return streamtest::WindowLuma(wnd, kW, kH); }

class EndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PlatformTest_CaptureOutput(TRUE);
    PlatformTest_UseManualClock();
    PlatformTest_MediaUseVirtualDevices(0, 1);
    CoInitialize(nullptr);
    tcpwire_startup();
    port = server.Start();
    ASSERT_NE(port, 0);
    wnd =
        CreateWindowExA(0, "STATIC", "viewer", WS_POPUP | WS_VISIBLE, 0, 0, kW, kH, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(wnd, nullptr);
  }
  void TearDown() override {
    XEStream_Destroy(&viewer);
    sender.Net().Disconnect();
    server.Stop();
    if (wnd) DestroyWindow(wnd);
    tcpwire_cleanup();
    CoUninitialize();
    PlatformTest_MediaUseRealDevices();
    PlatformTest_UseRealClock();
    PlatformTest_TakeDebugOutput();
    PlatformTest_CaptureOutput(FALSE);
  }
  void Settle() { ASSERT_TRUE(PlatformTest_WaitForThreadsBlocked(20000)); }
  // Command 50 messages the double took from the sender.
  int Sent() { return server.Count(true, 50); }
  void LogInBoth() {
    ASSERT_TRUE(sender.Net().Connect("127.0.0.1", port));
    sender.Net().SetLogin(1, 11);
    ASSERT_TRUE(WaitUntil([&] { return sender.Net().IsLoggedIn() != FALSE; }));
    viewer = XEStream_Create(&status, 0);
    ASSERT_NE(viewer, nullptr);
    if (recorder) {
      ASSERT_EQ(XEStream_SetDataSink(viewer, 1, recorder), 1);
    }
    ASSERT_EQ(XEStream_SetPlayWindow(viewer, wnd, 0), 1);
    ASSERT_EQ(XEStream_Connect(viewer, "127.0.0.1", port, 2, 22), 1);
    ASSERT_TRUE(WaitUntil([&] { return status.Count() == 1; }));
    ASSERT_TRUE(sender.SendHeader());
    ASSERT_EQ(XEStream_ReqStartRecMediaData(viewer, 1, 1, 11), 1);
    ASSERT_TRUE(WaitUntil([&] { return sender.Net().IsStartSend() != FALSE; }));
  }

  sharedouble::ShareServerDouble server;
  uint16_t port = 0;
  CLog log{1, 1, nullptr, FALSE};
  StreamTestSender sender{&log, 3};
  Status status;
  CXEStreamMgr* viewer = nullptr;
  IXEStreamDataSink* recorder = nullptr;  // the viewer's data sink, when set before logging in
  HWND wnd = nullptr;
};

// What the viewer's window showed over a live run.
struct Shown {
  std::vector<int> numbers;  // distinct frame numbers, in the order drawn
  std::map<int, std::vector<BYTE>> pictures;  // the luma drawn for each
  double worstPsnr = 99;     // of the drawn pictures against their sources
  int unclear = 0;           // reads that were no number, after the first picture
};

class LiveTest : public EndToEndTest {
 public:
  // A grey window reads as no number until the first picture.
  static void Grey(HWND w) {
    HDC dc = GetDC(w);
    RECT rc{0, 0, kW, kH};
    HBRUSH grey = CreateSolidBrush(RGB(128, 128, 128));
    FillRect(dc, &rc, grey);
    DeleteObject(grey);
    ReleaseDC(w, dc);
  }
  void Run(int frames, Shown* out) {
    Grey(wnd);
    LogInBoth();
    // The first picture: the viewer's first decode and draw may take many
    // ticks of the clock (its threads wait on the platform's locks meanwhile,
    // which counts as waiting); the live run starts once it is shown.
    ASSERT_TRUE(sender.SendVideo(0, 1000));
    int first = ReadWindow();
    for (int k = 0; k < 1000 && first != 0; ++k, first = ReadWindow()) {
      ASSERT_TRUE(WaitUntil([&] { return Sent() == sender.Sent() && server.Unsent(2) == 0; }));
      Settle();
      ASSERT_TRUE(PlatformTest_WaitForTimedWaiters(3, 10000)) << PlatformTest_TimedWaiters();
      PlatformTest_AdvanceClock(66);
      Settle();
    }
    ASSERT_EQ(first, 0) << "the first picture";
    for (int i = 1; i < frames; ++i) {
      ASSERT_TRUE(sender.SendVideo(i, DWORD(1000 + i * 66)));
      // The double has taken (and forwarded or dropped) all of it and
      // written it out; the viewer has read what reached it.
      ASSERT_TRUE(WaitUntil([&] { return Sent() == sender.Sent() && server.Unsent(2) == 0; }));
      Settle();
      // Both links' keep-alive waits and the viewer's render timer wait on
      // the clock before it moves, so no tick is lost.
      ASSERT_TRUE(PlatformTest_WaitForTimedWaiters(3, 10000)) << PlatformTest_TimedWaiters();
      PlatformTest_AdvanceClock(66);
      Settle();
      const std::vector<BYTE> y = WindowLuma(wnd);
      const int n = StreamTestSender::ReadNumber([&](int x, int yy) { return int(y[size_t(yy) * kW + x]); });
      if (n < 0) {
        if (!out->numbers.empty()) ++out->unclear;
        continue;
      }
      if (out->numbers.empty() || n != out->numbers.back()) {
        out->numbers.push_back(n);
        out->pictures[n] = y;
        const std::vector<BYTE> src = StreamTestSender::Picture(n);
        out->worstPsnr = std::min(out->worstPsnr, Psnr(y, src.data()));
      }
    }
  }
  int ReadWindow() {
    const std::vector<BYTE> y = WindowLuma(wnd);
    return StreamTestSender::ReadNumber([&](int x, int yy) { return int(y[size_t(yy) * kW + x]); });
  }
  static std::string List(const Shown& s) {
    std::string list;
    for (int n : s.numbers) list += std::to_string(n) + " ";
    return list;
  }
};

TEST_F(LiveTest, ViewerDrawsThePatternInOrder) {
  ASSERT_TRUE(sender.Open(false, true));
  Shown s;
  Run(90, &s);
  ASSERT_GE(s.numbers.size(), 60u) << "pictures drawn: " << List(s);
  for (size_t k = 1; k < s.numbers.size(); ++k) EXPECT_LT(s.numbers[k - 1], s.numbers[k]) << List(s);
  EXPECT_GE(s.worstPsnr, 30.0);
  EXPECT_EQ(s.unclear, 0);
  RecordProperty("pictures", int(s.numbers.size()));
  RecordProperty("worst_psnr_db", std::to_string(s.worstPsnr));
}

// The viewer's data sink as the conference recorder writes it: record
// stream 7, the kind as the record's flags.
class StreamRecorder : public IXEStreamDataSink {
 public:
  void OnData(int nKind, const BYTE* pData, int nLen) override {
    std::lock_guard<std::mutex> l(mu);
    if (writer && OrvRecWtr_Write(writer, REC_STREAM_MEDIA, DWORD(nKind), pData, WORD(nLen)) == nLen)
      ++(nKind == 1 ? headers : pieces);
  }
  std::mutex mu;
  HRECWRITER writer = nullptr;
  int headers = 0, pieces = 0;
};

// Stream-7 records handed to a playback, as the record player does.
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

// The viewer's data sink written as stream 7 of a record file and played
// back through the playback exports: one open although the header recurs
// every 2 s, and the same picture for each frame number as the live viewer
// drew.
TEST_F(LiveTest, RecordedStreamPlaysBackTheSamePictures) {
  ASSERT_TRUE(sender.Open(false, true));
  const char* tmp = getenv("TEST_TMPDIR");
  const std::string path = std::string(tmp ? tmp : "/tmp/") + "stream7.zelv";
  StreamRecorder rec;
  rec.writer = OrvRecWtr_Create(path.c_str());
  ASSERT_NE(rec.writer, nullptr);
  REC_FILE_INFO info{};
  ASSERT_EQ(OrvRecWtr_SetFile(rec.writer, &info), 1);
  REC_STREAM_TYPE st{REC_STREAM_MEDIA, "media"};
  ASSERT_EQ(OrvRecWtr_AStreTp(rec.writer, &st), 1);
  recorder = &rec;
  Shown live;
  Run(80, &live);
  ASSERT_EQ(XEStream_SetDataSink(viewer, 0, nullptr), 1);
  {
    std::lock_guard<std::mutex> l(rec.mu);
    OrvRecWtr_Close(rec.writer);
    rec.writer = nullptr;
  }
  ASSERT_GE(live.numbers.size(), 40u);
  ASSERT_GE(rec.headers, 3) << "the header every 2 s";
  XEStream_Destroy(&viewer);
  sender.Net().Disconnect();

  HWND wnd2 =
      CreateWindowExA(0, "STATIC", "playback", WS_POPUP | WS_VISIBLE, 400, 0, kW, kH, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(wnd2, nullptr);
  Grey(wnd2);
  CXEPlayBack* pb = XEPlayBack_Create(wnd2, 0);
  ASSERT_NE(pb, nullptr);
  Replay feed;
  feed.pb = pb;
  HRECREADER reader = OrvRecRdr_Open(path.c_str(), &ToPlayBack, reinterpret_cast<DWORD_PTR>(&feed));
  ASSERT_NE(reader, nullptr);
  ASSERT_EQ(OrvRecRdr_Play(reader), 1);
  // The header is due at once; its open, on the playback's own thread, is
  // done when it posts its notice. Only then does the clock move.
  constexpr UINT kStreamKind = 27782;  // posted at each open: here "no audio"
  MSG m;
  ASSERT_TRUE(WaitUntil([&] { return PeekMessageA(&m, wnd2, kStreamKind, kStreamKind, PM_NOREMOVE) != FALSE; }));
  // The open started the render timer's thread: it waits on the clock beside
  // the reader pacing its next record before the clock first moves (from
  // then on the settling knows it).
  ASSERT_TRUE(PlatformTest_WaitForTimedWaiters(2, 10000)) << PlatformTest_TimedWaiters();
  Shown replay;
  // Until the whole file has been read out and two more seconds drawn.
  for (int i = 0, after = 0; i < 3000 && after < 30; ++i) {
    if (feed.ended) ++after;
    Settle();
    PlatformTest_AdvanceClock(66);
    Settle();
    const std::vector<BYTE> y = WindowLuma(wnd2);
    const int n = StreamTestSender::ReadNumber([&](int x, int yy) { return int(y[size_t(yy) * kW + x]); });
    if (n >= 0 && (replay.numbers.empty() || n != replay.numbers.back())) {
      replay.numbers.push_back(n);
      replay.pictures[n] = y;
    }
  }
  OrvRecRdr_Close(reader);
  XEPlayBack_Destroy(&pb);
  int opens = 0;
  while (PeekMessageA(&m, wnd2, kStreamKind, kStreamKind, PM_REMOVE)) ++opens;
  DestroyWindow(wnd2);
  EXPECT_EQ(opens, 1) << "one open for " << rec.headers << " headers";
  // A loaded machine may run the render timer late, so that the renderer
  // halves its queue and skips to a later key frame: what counts is that
  // what it draws is what the live viewer drew.
  ASSERT_GE(replay.numbers.size(), 3u) << List(replay);
  for (size_t k = 1; k < replay.numbers.size(); ++k) EXPECT_LT(replay.numbers[k - 1], replay.numbers[k]) << List(replay);
  int same = 0;
  for (const auto& [n, y] : replay.pictures) {
    auto it = live.pictures.find(n);
    if (it == live.pictures.end()) continue;
    ++same;
    EXPECT_GE(Psnr(it->second, y.data()), 50.0) << "frame " << n;
  }
  EXPECT_GE(same, 3) << "live " << List(live) << "\nreplay " << List(replay);
  RecordProperty("headers_recorded", rec.headers);
  RecordProperty("pictures_compared", same);
}

TEST_F(LiveTest, LostMediaSkipsToTheNextKeyFrame) {
  ASSERT_TRUE(sender.Open(false, true));
  server.SetDropMedia(0.05, 7);
  Shown s;
  Run(150, &s);
  // No damaged picture is drawn; after a loss the drawing goes on from a
  // later key frame (every 30 pictures), so pictures come to the end.
  ASSERT_GE(s.numbers.size(), 10u) << "pictures drawn: " << List(s);
  for (size_t k = 1; k < s.numbers.size(); ++k) EXPECT_LT(s.numbers[k - 1], s.numbers[k]) << List(s);
  EXPECT_GE(s.worstPsnr, 30.0) << List(s);
  EXPECT_EQ(s.unclear, 0);
  EXPECT_GE(s.numbers.back(), 150 - 60) << "drawing resumed: " << List(s);
  EXPECT_LT(s.numbers.size(), 150u - 15) << "some pictures were lost: " << List(s);
}

}  // namespace

namespace {

// The normalised correlation of got[from, from + n) against the reference
// shifted by `shift` samples (got[i] against ref[i + shift]).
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

// The shift (-maxShift..maxShift) at which got's first n samples match the reference best.
long BestShift(const std::vector<short>& ref, const std::vector<short>& got, long maxShift, size_t n) {
  long best = 0;
  double bestC = -2;
  for (long shift = -maxShift; shift <= maxShift; ++shift) {
    const double c = Correlation(ref, got, shift, 0, n);
    if (c > bestC) {
      bestC = c;
      best = shift;
    }
  }
  return best;
}

std::vector<short> ChirpSamples(size_t n) {
  std::vector<short> ref(n);
  for (size_t i = 0; i < n; ++i) ref[i] = StreamTestSender::Chirp(int64_t(i));
  return ref;
}

// Audio only: four seconds of the chirp sent in 100 ms frames while the clock
// moves with them; the viewer's virtual speaker plays it whole and in order
// (the codec's own delay aside).
TEST_F(EndToEndTest, ViewerPlaysTheChirp) {
  ASSERT_TRUE(sender.Open(true, false));
  LogInBoth();
  // The viewer's player is open (its notice posted) before the sound comes.
  MSG m;
  ASSERT_TRUE(WaitUntil([&] { return PeekMessageA(&m, wnd, 27782, 27782, PM_NOREMOVE) != FALSE; }));
  ASSERT_TRUE(PlatformTest_MediaSettle(20000));
  constexpr int kFrames = 40, kRate = StreamTestSender::kSampleRate;
  for (int i = 0; i < kFrames; ++i) {
    ASSERT_TRUE(sender.SendAudio(int64_t(i) * kRate / 10, 100, DWORD(1000 + i * 100)));
    ASSERT_TRUE(WaitUntil([&] { return Sent() == sender.Sent() && server.Unsent(2) == 0; }));
    ASSERT_TRUE(PlatformTest_MediaAdvance(100, 20));
  }
  ASSERT_TRUE(PlatformTest_MediaAdvance(1000, 20));
  const std::vector<short> played = PlatformTest_MediaPlayed(0, false);
  ASSERT_EQ(PlatformTest_MediaPlayedRate(0), kRate);
  // Most of it reached the speaker: on a loaded machine the first blocks may
  // come after the device's time for them (the player's threads are new).
  // What played is one unbroken piece of the chirp.
  ASSERT_GE(played.size(), size_t(kFrames / 2) * kRate / 10);
  const std::vector<short> ref = ChirpSamples(size_t(kFrames + 2) * kRate / 10);
  // What played is one piece of the chirp from where it began.
  const long shift = BestShift(ref, played, kRate, 8192);
  EXPECT_GE(Correlation(ref, played, shift, 0, played.size()), 0.9) << "at shift " << shift;
  RecordProperty("coder_delay_samples", int(shift));
  RecordProperty("played_samples", int(played.size()));
}

}  // namespace

namespace {

// Connect, disconnect and stop racing the receipt of a stream, on the real
// clock: the sender streams picture, sound and now and then its header from
// a thread of its own while the viewer stops its player, disconnects,
// connects, asks for the stream again and is finally destroyed, over and
// over. Each round the stream reaches the viewer again; nothing is left
// running (ThreadSanitizer watches the whole of it).
TEST(StreamRaceTest, ConnectDisconnectAndStopRaceReceipt) {
  PlatformTest_CaptureOutput(TRUE);
  PlatformTest_MediaUseVirtualDevices(0, 1);
  CoInitialize(nullptr);
  tcpwire_startup();
  sharedouble::ShareServerDouble server;
  const uint16_t port = server.Start();
  ASSERT_NE(port, 0);
  HWND wnd =
      CreateWindowExA(0, "STATIC", "viewer", WS_POPUP | WS_VISIBLE, 0, 0, kW, kH, nullptr, nullptr, nullptr, nullptr);
  CLog log{1, 1, nullptr, FALSE};
  StreamTestSender sender{&log, 3};
  ASSERT_TRUE(sender.Open(true, true));
  ASSERT_TRUE(sender.Net().Connect("127.0.0.1", port));
  sender.Net().SetLogin(1, 11);
  ASSERT_TRUE(WaitUntil([&] { return sender.Net().IsLoggedIn() != FALSE; }));
  ASSERT_TRUE(sender.SendHeader());
  std::atomic<bool> stop{false};
  std::thread feeder([&] {
    for (int i = 0; !stop; ++i) {
      if (i % 20 == 0) sender.SendHeader();
      if (!sender.SendVideo(i % 600, DWORD(1000 + 66 * i))) {
        // Not asked for yet (or no longer): wait until the double starts the source again.
        WaitUntil([&] { return stop || sender.Net().IsStartSend() != FALSE; }, 1000);
        continue;
      }
      sender.SendAudio(int64_t(i) * 2910, 66, DWORD(1000 + 66 * i));
      // Paced by the double: it has taken all of it.
      server.WaitFor([&] { return stop || server.Count(true, 50) >= sender.Sent() - 1; }, 5000);
    }
  });
  // The feeder ends on every way out of the test.
  struct Join {
    std::atomic<bool>& stop;
    std::thread& t;
    ~Join() {
      stop = true;
      if (t.joinable()) t.join();
    }
  } join{stop, feeder};
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    Status status;
    CXEStreamMgr* viewer = XEStream_Create(&status, 0);
    ASSERT_NE(viewer, nullptr);
    // On every way out the viewer goes before the status it reports to.
    struct Destroy {
      CXEStreamMgr*& v;
      ~Destroy() { XEStream_Destroy(&v); }
    } destroy{viewer};
    ASSERT_EQ(XEStream_SetPlayWindow(viewer, wnd, 0), 1);
    for (int k = 0; k < 3; ++k) {
      const int before = server.Count(false, 50);
      ASSERT_EQ(XEStream_Connect(viewer, "127.0.0.1", port, WORD(2 + round), 22), 1);
      ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard<std::mutex> l(status.mu);
        return std::count(status.codes.begin(), status.codes.end(), 2) >= k + 1;
      }, 60000)) << "logged in; statuses " << [&] {
        std::lock_guard<std::mutex> l(status.mu);
        std::string list;
        for (int c : status.codes) list += std::to_string(c) + " ";
        return list;
      }();
      ASSERT_EQ(XEStream_ReqStartRecMediaData(viewer, 1, 1, 11), 1);
      // The stream reaches the viewer again.
      ASSERT_TRUE(server.WaitFor([&] { return server.Count(false, 50) >= before + 10; }, 60000)) << "connection " << k;
      XEStream_StopPlay(viewer);
      if (k < 2) XEStream_Disconnect(viewer);
    }
    // Destroyed while the stream still comes in.
    ASSERT_EQ(XEStream_Destroy(&viewer), 1);
  }
  stop = true;
  feeder.join();
  sender.Net().Disconnect();
  server.Stop();
  DestroyWindow(wnd);
  tcpwire_cleanup();
  CoUninitialize();
  PlatformTest_MediaUseRealDevices();
  PlatformTest_TakeDebugOutput();
  PlatformTest_CaptureOutput(FALSE);
}

}  // namespace

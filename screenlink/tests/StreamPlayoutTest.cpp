// The stream player fed real coded frames directly, on the manual clock
// with a virtual speaker: the audio queue halved when the device runs low
// (the oldest half goes), video-only streams pushed a second at a time and
// cut above 50 queued, late video frames dropped, and stream times compared
// across the 32-bit wrap.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <cstring>
#include <map>
#include <algorithm>
#include <string>
#include <vector>

#include "Log.h"
#include "StreamTestSender.h"
#include "StreamTestSupport.h"
#include "XEAVCptWith.h"
#include "XEConfig.h"
#include "XEPlayBack.h"
#include "objbase.h"
#include "platform_test.h"
#include "winuser.h"

using namespace streamtest;
using sharedouble::StreamTestSender;

namespace {

constexpr int kRate = StreamTestSender::kSampleRate;

class PlayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PlatformTest_CaptureOutput(TRUE);
    PlatformTest_UseManualClock();
    PlatformTest_MediaUseVirtualDevices(0, 1);
    CoInitialize(nullptr);
    wnd = CreateWindowExA(0, "STATIC", "play", WS_POPUP | WS_VISIBLE, 0, 0, StreamTestSender::kWidth,
                          StreamTestSender::kHeight, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(wnd, nullptr);
  }
  void TearDown() override {
    player.Close();
    if (wnd) DestroyWindow(wnd);
    CoUninitialize();
    PlatformTest_MediaUseRealDevices();
    PlatformTest_UseRealClock();
    PlatformTest_TakeDebugOutput();
    PlatformTest_CaptureOutput(FALSE);
  }
  // Opens the player for the sender's stream.
  void Open(bool audio, bool video) {
    ASSERT_TRUE(sender.Open(audio, video));
    player.SetPlayWindow(wnd, 0);
    const Bytes h = sender.Header();
    ASSERT_TRUE(SUCCEEDED(player.Open(h.data(), int(h.size()))));
  }
  // Hands one frame to the player as the reassembly would, then waits until
  // its play thread has taken it (a thread the player has just started is
  // not yet known to the settling) and its threads have done what the frame
  // set off.
  void Feed(const Bytes& frame) {
    ASSERT_FALSE(frame.empty());
    INSSBuffer* b = nullptr;
    ASSERT_EQ(alloc.Alloc(DWORD(frame.size()), &b), S_OK);
    BYTE* p = nullptr;
    ASSERT_EQ(b->GetBuffer(&p), S_OK);
    memcpy(p, frame.data(), frame.size());
    b->SetLength(DWORD(frame.size()));
    const LONG steps = player.PlaySteps();
    EXPECT_EQ(player.OnFrame(b, 0), S_OK);
    b->Release();
    ASSERT_TRUE(WaitUntil([&] { return player.PlaySteps() > steps; }));
    Settle();
  }
  void Settle() { ASSERT_TRUE(PlatformTest_MediaSettle(20000)); }
  std::string Out() { return out += PlatformTest_TakeDebugOutput(); }
  // The frame number drawn in the window, -1 when none reads clearly.
  int ReadNumber() {
    HDC dc = GetDC(wnd);
    auto luma = [&](int x, int y) {
      const COLORREF c = GetPixel(dc, x, y);
      return int(std::lround(0.257 * GetRValue(c) + 0.504 * GetGValue(c) + 0.098 * GetBValue(c) + 16));
    };
    const int n = StreamTestSender::ReadNumber(luma);
    ReleaseDC(wnd, dc);
    return n;
  }

  CLog log{1, 1, nullptr, FALSE};
  StreamTestSender sender{&log, 3};
  CXEAVCptWith player{&log};
  CSampleAllocator alloc;
  HWND wnd = nullptr;
  std::string out;
};

// The normalised correlation of got[from, from + n) with the chirp shifted
// by `shift` samples (got[i] against chirp[i + shift]).
double ChirpCorrelation(const std::vector<short>& got, long shift, size_t from, size_t n) {
  double ab = 0, aa = 0, bb = 0;
  for (size_t i = from; i < got.size() && i < from + n; ++i) {
    const long r = long(i) + shift;
    if (r < 0) continue;
    const double c = StreamTestSender::Chirp(r);
    ab += c * got[i];
    aa += c * c;
    bb += double(got[i]) * got[i];
  }
  return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}

long BestChirpShift(const std::vector<short>& got, size_t from, size_t n, long lo, long hi) {
  long best = lo;
  double bestC = -2;
  for (long shift = lo; shift <= hi; ++shift) {
    const double c = ChirpCorrelation(got, shift, from, n);
    if (c > bestC) {
      bestC = c;
      best = shift;
    }
  }
  return best;
}

// Frames come faster than the device plays: once the device holds its four
// blocks the rest wait in the queue; when the device runs low with more than
// AudioBufSize (40) queued, the oldest half is dropped and play goes on from
// the newer half.
TEST_F(PlayoutTest, AudioQueueHalvedWhenTheDeviceRunsLow) {
  Open(true, false);
  EXPECT_FALSE(player.CooperationRunning()) << "no cooperation thread for audio only";
  EXPECT_FALSE(player.RenderTimerRunning()) << "no render timer for audio only";
  int fed = 0;
  auto feed = [&] {
    Feed(sender.AudioFrame(int64_t(fed) * kRate / 10, 100, DWORD(1000 + fed * 100)));
    ++fed;
  };
  // Until one stays queued, the device takes each frame.
  while (player.AudioQueued() == 0 && fed < 10) feed();
  ASSERT_EQ(player.AudioQueued(), 1u);
  const int written = fed - 1;
  while (player.AudioQueued() < 56) feed();
  EXPECT_EQ(Count(Out(), "Release Audio buffer to half"), 0u) << "not while the device is full";
  // The device runs low after a few blocks; then the queue is halved.
  for (int ms = 0; ms < 1000 && Count(Out(), "Release Audio buffer to half") == 0; ms += 20)
    ASSERT_TRUE(PlatformTest_MediaAdvance(20, 20));
  ASSERT_EQ(Count(Out(), "Release Audio buffer to half"), 1u) << out;
  EXPECT_LE(player.AudioQueued(), 28u);
  EXPECT_GE(player.AudioQueued(), 24u);
  // Play out the rest.
  ASSERT_TRUE(PlatformTest_MediaAdvance(4000, 20));
  EXPECT_EQ(player.AudioQueued(), 0u);
  EXPECT_EQ(Count(Out(), "Release Audio buffer to half"), 1u);
  const std::vector<short> played = PlatformTest_MediaPlayed(0, false);
  // The start is the chirp from its beginning (less the coder's delay, and
  // less what the coder still held of the last frame written) ...
  const long startShift = BestChirpShift(played, 0, 8192, 0, kRate / 10);
  ASSERT_GE(written, 3);
  EXPECT_GE(ChirpCorrelation(played, startShift, 0, size_t(written - 1) * kRate / 10 - size_t(startShift)), 0.9);
  // ... and the end is the end of the last frame fed: the newer half played.
  const size_t tail = 8192;
  ASSERT_GT(played.size(), tail);
  const long endShift = long(fed) * kRate / 10 - startShift - long(played.size());
  const long found = BestChirpShift(played, played.size() - tail, tail, endShift - 2 * kRate / 10, endShift + kRate / 10);
  EXPECT_GE(ChirpCorrelation(played, found, played.size() - tail, tail), 0.9);
  // 28 frames of 100 ms were skipped.
  EXPECT_NEAR(double(found - startShift) / (kRate / 10), 28.0, 1.0) << "fed " << fed << ", written " << written;
}

// Video only: each arriving frame may push the next second of video to the
// renderer, at most once a second of the clock; above 50 queued the oldest
// half goes. Drawing then goes on from the next key frame of the newer half.
TEST_F(PlayoutTest, VideoOnlyPushesASecondAtATimeAndCutsAboveFifty) {
  Open(false, true);
  std::vector<bool> key;
  auto feed = [&](int n) {
    bool k = false;
    Feed(sender.VideoFrame(n, DWORD(1000 + 66 * n), &k));
    key.push_back(k);
  };
  feed(0);
  EXPECT_EQ(player.VideoQueued(), 0u) << "the first frame is pushed at once";
  EXPECT_EQ(Count(Out(), "Video Player buffer ="), 1u);
  for (int n = 1; n <= 51; ++n) feed(n);
  // No second went by: nothing pushed; the 51st queued frame cut the queue to 26.
  EXPECT_EQ(Count(Out(), "as Video cut cut"), 1u) << out;
  EXPECT_EQ(player.VideoQueued(), 26u);
  EXPECT_EQ(Count(out, "Video Player buffer ="), 1u);
  // A second later the next frame pushes one second of the newer half
  // (frames 26 to 41), and the renderer draws from the next key frame on.
  ASSERT_TRUE(PlatformTest_MediaAdvance(16 * 66, 66));
  feed(52);
  EXPECT_EQ(Count(Out(), "Video Player buffer ="), 1u + 16u) << out;
  EXPECT_EQ(player.VideoQueued(), 11u);
  int firstKey = -1;
  for (int n = 26; n <= 41 && firstKey < 0; ++n)
    if (key[size_t(n)]) firstKey = n;
  ASSERT_GE(firstKey, 26) << "a key frame among those pushed";
  // One picture a tick of the render timer; the clock moves once the timer
  // waits on it again, so that no tick is lost.
  std::vector<int> drawn;
  for (int tick = 0; tick < 300 && (drawn.empty() || drawn.back() != 41); ++tick) {
    ASSERT_TRUE(PlatformTest_WaitForTimedWaiters(1, 10000));
    PlatformTest_AdvanceClock(66);
    Settle();
    const int n = ReadNumber();
    if (n >= 0 && (drawn.empty() || drawn.back() != n)) drawn.push_back(n);
  }
  ASSERT_GE(drawn.size(), 2u);
  EXPECT_EQ(drawn[0], 0);
  EXPECT_EQ(drawn[1], firstKey);
  EXPECT_EQ(drawn.back(), 41);
  for (size_t i = 1; i < drawn.size(); ++i) EXPECT_LT(drawn[i - 1], drawn[i]);
  EXPECT_EQ(Count(Out(), "as Video cut cut"), 1u);
}

// A video frame whose stream time is not later than the video clock is
// dropped with its log line; later frames are pushed, also when the
// sender's clock wraps at 2^32 or starts near 0.
TEST_F(PlayoutTest, LateVideoDroppedByStreamTimeAcrossTheWrap) {
  Open(false, true);
  const struct {
    const char* what;
    DWORD base;
  } cases[] = {{"ordinary times", 1000}, {"across the wrap", 0xFFFFFF80u}, {"from 0", 0}, {"from 5", 5}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case a stream of its own.
    player.Close();
    const Bytes h = sender.Header();
    ASSERT_TRUE(SUCCEEDED(player.Open(h.data(), int(h.size()))));
    Out();
    out.clear();
    const DWORD a = c.base, b = c.base + 66, late = c.base + 33, d = c.base + 132, e = c.base + 198;
    Feed(sender.VideoFrame(n++, a));
    for (DWORD t : {b, late, d}) Feed(sender.VideoFrame(n++, t));
    ASSERT_TRUE(PlatformTest_MediaAdvance(16 * 66, 66));
    Feed(sender.VideoFrame(n++, e));
    const std::string o = Out();
    out.clear();
    EXPECT_EQ(Count(o, "Video Player buffer ="), 4u) << o;
    EXPECT_EQ(Count(o, "Drop video Sample"), 1u) << o;
    EXPECT_EQ(Count(o, "CooperateAsVideo() Drop video Sample CurTime=" + std::to_string(int(b)) +
                           ", SampleTime=" + std::to_string(int(late))),
              1u)
        << o;
    EXPECT_EQ(player.VideoQueued(), 0u);
  }
}

// Sound and pictures of one stream as a sharer sends them: a picture is
// stamped VideoDelay (1,200 ms) before the sound of the same moment, and
// the sound arrives 600 ms ahead of its picture. Whatever reaches the
// player first (the sharer's opening burst of sound, or a stream joined
// midway with its sound or its picture first), the sound of each picture
// is heard within 150 ms of the picture reaching the player, which hands
// it on to the renderer then; the same in every case.
TEST_F(PlayoutTest, PictureAndSoundInStepWhateverArrivesFirst) {
  constexpr int kLead = 600, kFrameMs = 100, kRunMs = 4000;
  constexpr DWORD kBase = 100000;  // the sharer's clock when its file started
  const struct {
    const char* what;
    int from;  // stream position of the first picture received, ms
    bool pictureFirst;
  } cases[] = {{"the sharer's start: sound first, in a burst", 0, false},
               {"joined midway, sound first", 5000, false},
               {"joined midway, picture first", 5000, true}};
  std::vector<double> offsets;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    player.Close();
    PlatformTest_MediaPlayed(0, true);
    StreamTestSender s(&log, 3);
    ASSERT_TRUE(s.Open(true, true));
    player.SetPlayWindow(wnd, 0);
    const Bytes h = s.Header();
    ASSERT_TRUE(SUCCEEDED(player.Open(h.data(), int(h.size()))));
    ASSERT_TRUE(PlatformTest_WaitForTimedWaiters(1, 10000));
    const ULONGLONG start = PlatformTest_ClockNow();
    // At the sharer, sound runs kLead ahead of the pictures; at the start
    // its first kLead ms come at once.
    int nextSound = c.from == 0 ? 0 : c.from + kLead, nextPicture = c.from * 15 / 1000;
    std::map<int, ULONGLONG> fedAt;
    for (int t = 0; t < kRunMs; t += 20) {
      const int pos = c.from + t;
      auto sound = [&] {
        for (; nextSound <= pos + kLead; nextSound += kFrameMs)
          Feed(s.AudioFrame(int64_t(nextSound) * kRate / 1000, kFrameMs, kBase + DWORD(nextSound)));
      };
      auto pictures = [&] {
        for (; nextPicture * 1000 / 15 <= pos; ++nextPicture) {
          Feed(s.VideoFrame(nextPicture, kBase + DWORD(nextPicture * 1000 / 15) - 1200));
          fedAt.emplace(nextPicture, PlatformTest_ClockNow());
        }
      };
      if (c.pictureFirst) {
        pictures();
        sound();
      } else {
        sound();
        pictures();
      }
      ASSERT_TRUE(PlatformTest_MediaAdvance(20, 20));
    }
    ULONGLONG firstMs = 0;
    const std::vector<short> played = PlatformTest_MediaPlayed(0, false, &firstMs);
    ASSERT_GE(played.size(), size_t(kRate)) << "a second heard";
    // Which sample of the stream was heard first: the coder's delay aside,
    // the first sound fed.
    const long expect = long(c.from == 0 ? 0 : c.from + kLead) * kRate / 1000;
    const long shift = BestChirpShift(played, 0, 8192, expect - 4096, expect + 4096);
    EXPECT_GE(ChirpCorrelation(played, shift, 0, played.size()), 0.9) << "nothing lost or repeated";
    double sum = 0;
    int k = 0;
    std::string each;
    for (auto& [n, at] : fedAt) {
      const double heard = double(firstMs) + (double(n) * kRate / 15 - double(shift)) * 1000.0 / kRate;
      each += std::to_string(n) + "@" + std::to_string(at - start) + ":" + std::to_string(int(double(at) - heard)) + " ";
      if (at < start + 1000) continue;  // in step from the first second on
      sum += double(at) - heard;
      ++k;
    }
    ASSERT_GE(k, 20) << "pictures";
    offsets.push_back(sum / k);
    EXPECT_LE(std::abs(sum / k), 150.0) << "picture arrival minus sound heard, ms; picture@clock:offset " << each;
  }
  ASSERT_EQ(offsets.size(), 3u);
  const auto [lo, hi] = std::minmax_element(offsets.begin(), offsets.end());
  EXPECT_LE(*hi - *lo, 20.0) << offsets[0] << " " << offsets[1] << " " << offsets[2];
  RecordProperty("picture_minus_sound_ms", std::to_string(offsets[0]) + " " + std::to_string(offsets[1]) + " " +
                                               std::to_string(offsets[2]));
}

// A recorded stream handed to the playback: the pieces right after a
// header of a new media id wait for the open it asks for on the playback
// thread, so its first frames are played, not given to a player not yet
// open (or still playing the previous stream).
TEST_F(PlayoutTest, PlaybackPiecesAfterAHeaderMeetTheOpenedPlayer) {
  ASSERT_TRUE(sender.Open(false, true));
  CXEPlayBack pb(&log);
  ASSERT_TRUE(pb.StartPlayBack(wnd, 0));
  struct Cut {
    CXEPlayBack* pb;
    static int Piece(void* ctx, BYTE, const BYTE* p, int n, BOOL, BOOL) {
      return static_cast<Cut*>(ctx)->pb->HanldePlayData(0, p, n) ? 0 : 1;
    }
  } cut{&pb};
  BYTE frameNo = 0;
  for (BYTE id : {BYTE(3), BYTE(4)}) {
    SCOPED_TRACE(int(id));
    Bytes h = sender.Header();
    h[0] = BYTE(id << 2 | (h[0] & 3));
    const Bytes f = sender.VideoFrame(int(frameNo), 1000);
    Bytes buf(32 + f.size());
    std::copy(f.begin(), f.end(), buf.begin() + 32);
    Out();
    out.clear();
    // The header, then at once the first frame cut into pieces.
    ASSERT_TRUE(pb.HanldePlayData(1, h.data(), int(h.size())));
    ASSERT_TRUE(XECutFrame(buf.data() + 32, int(f.size()), 600, frameNo++, &Cut::Piece, &cut));
    ASSERT_TRUE(WaitUntil([&] { return pb.Player()->MediaId() == id; }));
    ASSERT_TRUE(WaitUntil([&] { return Count(Out(), "Video Player buffer =") == 1; })) << out;
  }
  EXPECT_TRUE(pb.StopPlayBack());
}

// A stream manager's player is opened by its link's thread (a header) and
// closed by the main program's (stop play) at any moment; pieces keep
// coming meanwhile. Each call finishes whole before the other begins: the
// player ends open or closed, never half of each, and its threads run only
// while it is open.
TEST_F(PlayoutTest, OpenAndCloseFromTwoThreadsWithPiecesComing) {
  ASSERT_TRUE(sender.Open(true, true));
  player.SetPlayWindow(wnd, 0);
  const Bytes h = sender.Header();
  std::vector<Bytes> frames;
  for (int i = 0; i < 10; ++i) frames.push_back(sender.VideoFrame(i, DWORD(1000 + 66 * i)));
  std::atomic<bool> stop{false};
  std::thread opener([&] {
    CoInitialize(nullptr);  // the decoders are COM objects, as on the link's thread
    for (int i = 0; i < 200; ++i) {
      // Another header each time, so each open is a whole one.
      Bytes hi = h;
      hi[0] = BYTE((i % 60) << 2 | (h[0] & 3));
      player.Open(hi.data(), int(hi.size()));
    }
    stop = true;
    CoUninitialize();
  });
  std::thread pieces([&] {
    struct Cut {
      CXEAVCptWith* p;
      static int Piece(void* ctx, BYTE, const BYTE* d, int n, BOOL, BOOL) {
        static_cast<Cut*>(ctx)->p->OnPacket(d, n);
        return 0;
      }
    } cut{&player};
    for (BYTE no = 0; !stop; ++no) {
      const Bytes& f = frames[no % frames.size()];
      Bytes buf(32 + f.size());
      std::copy(f.begin(), f.end(), buf.begin() + 32);
      XECutFrame(buf.data() + 32, int(f.size()), 4000, no, &Cut::Piece, &cut);
    }
  });
  while (!stop) player.Close();
  opener.join();
  pieces.join();
  // The last call decides: an open player has its threads and timer, a
  // closed one none.
  EXPECT_EQ(player.CooperationRunning(), player.IsOpen());
  EXPECT_EQ(player.RenderTimerRunning(), player.IsOpen());
  player.Close();
  EXPECT_FALSE(player.CooperationRunning());
  EXPECT_FALSE(player.RenderTimerRunning());
}

}  // namespace

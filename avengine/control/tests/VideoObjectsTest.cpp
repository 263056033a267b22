// The local video, the remote video with its play-out cache, and the play
// control, against the double of the video engine's calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>

#include "ControlTestUtil.h"
#include "FecEncoder.h"
#include "MediaPlayControl.h"
#include "StreamPacket.h"
#include "VideoApiDouble.h"
#include "VideoLocal.h"
#include "VideoPlayoutCache.h"
#include "VideoRemote.h"
#include "platform_test.h"
#include "TestWait.h"

using namespace ctltest;
using videodouble::VideoApiDouble;

namespace {

class VideoObjectsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PlatformTest_UseManualClock();
    video.Install();
  }
  // A local video with a pipeline, sending to `sender` as media id 5.
  void StartLocal(CVideoLocal& local, bool fec) {
    ASSERT_TRUE(local.Init());
    local.Bind(&sender);
    local.SetFec(fec, 8, 2);
    ASSERT_TRUE(local.StartCapture(0, 2, 0, 15, 85, 256, 90, 512, 1024, 320, 240));
  }
  Bytes Frame(size_t n, uint8_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(seed + i * 7);
    return b;
  }
  VideoApiDouble video;
  Sender sender;
};

TEST_F(VideoObjectsTest, PlainFramesAreCutIntoPiecesOf1394Bytes) {
  struct Case {
    size_t len;
    std::vector<size_t> sizes;
  } cases[] = {{2788, {1400, 1400}}, {2789, {1400, 1400, 7}}, {1, {7}}, {1394, {1400}}};
  CVideoLocal local;
  StartLocal(local, false);
  local.StartSend(5);
  int frameNo = 0;
  for (const Case& c : cases) {
    Bytes frame = Frame(c.len, 3);
    ASSERT_TRUE(video.EmitFrame(local.GetCapture(), frame, true));
    ++frameNo;
    auto pkts = sender.Take();
    ASSERT_EQ(pkts.size(), c.sizes.size()) << c.len;
    Bytes joined;
    for (size_t i = 0; i < pkts.size(); ++i) {
      EXPECT_EQ(pkts[i].size(), c.sizes[i]);
      EXPECT_EQ(pkts[i][0], ST_PACKET_VIDEO);
      EXPECT_EQ(LoadLE16(pkts[i].data() + 1), 5);
      EXPECT_EQ(pkts[i][3], (i == 0 ? ST_VIDEO_FLAG_FIRST : 0) | (i + 1 == pkts.size() ? ST_VIDEO_FLAG_LAST : 0));
      EXPECT_EQ(pkts[i][4], frameNo & 0x3F);
      EXPECT_EQ(pkts[i][5], i);
      joined.insert(joined.end(), pkts[i].begin() + 6, pkts[i].end());
    }
    EXPECT_EQ(joined, frame);
  }
  local.StopSend();
  EXPECT_FALSE(video.EmitFrame(local.GetCapture(), Frame(10, 1), true));  // encoding off
  local.UnInit();
}

TEST_F(VideoObjectsTest, EncodeParametersFollowTheBitRateTable) {
  CVideoLocal local;
  StartLocal(local, false);
  VIDEO_CAP_HANDLE h = local.GetCapture();
  struct Rate {
    int kbps, bitRate, fps, quality;
  } rates[] = {{512, 409600, 18, 68}, {0, 1000, 1, 48}, {2000, 1600000, 20, 78}, {64, 51200, 5, 68}, {-1, 1000, 18, 68}};
  for (const Rate& r : rates) {
    local.SetBitRate(r.kbps);
    auto p = video.GetCapture(h).param;
    EXPECT_EQ(p.nBitRate, r.bitRate) << r.kbps;
    EXPECT_EQ(p.nFrameRate, r.fps) << r.kbps;
    EXPECT_EQ(p.nKeyFrameInterval, r.fps) << r.kbps;
    EXPECT_EQ(p.nVBRQuality, r.quality) << r.kbps;
  }
  for (auto [maxKbps, want] : {std::pair{2048, 2048000}, {2049, 2048000}, {0, 2048000}, {100, 100000}}) {
    ASSERT_TRUE(local.StartCapture(0, 3, 0, 15, 85, 256, 90, 512, maxKbps, 320, 240));
    EXPECT_EQ(video.GetCapture(h).param.nMaxBitRate, want) << maxKbps;
    EXPECT_EQ(video.GetCapture(h).param.nEncodeMode, 1);
  }
  for (auto [fps, want] : {std::pair{31, 15}, {0, 15}, {30, 30}, {1, 1}}) {
    EXPECT_EQ(local.SetFrameRate(fps), 1);
    EXPECT_EQ(video.GetCapture(h).param.nFrameRate, want) << fps;
  }
  int calls = video.GetCapture(h).setParamCalls;
  local.SetVideoWidth(1);
  local.SetVideoWidth(1);
  auto c = video.GetCapture(h);
  EXPECT_EQ(c.setParamCalls, calls + 1);
  EXPECT_EQ(c.param.nSizeType, 2);
  EXPECT_EQ(c.param.nBitRate, 512000);
  EXPECT_EQ(c.param.nVBRQuality, 90);
  EXPECT_EQ(video.Captures(), 1);  // re-parameterised, never a second pipeline
  local.UnInit();
  EXPECT_EQ(video.Captures(), 0);
}

TEST_F(VideoObjectsTest, FecFramesObeyTheSendingSwitchAndAreRecordedPlain) {
  CVideoLocal local;
  RecordSink sink;
  StartLocal(local, true);
  local.CreatePreview();  // recording with a preview keeps the encoder on
  local.SetRecorder(TRUE, 5, &sink);
  Bytes frame = Frame(3000, 9);
  ASSERT_TRUE(video.EmitFrame(local.GetCapture(), frame, true));
  EXPECT_TRUE(sender.Take().empty());  // not sending: nothing leaves
  ASSERT_EQ(sink.VideoCount(), 3u);
  Bytes joined;
  for (auto& p : sink.video) {
    EXPECT_EQ(p[3] & ST_VIDEO_FLAG_FEC, 0);
    joined.insert(joined.end(), p.begin() + 6, p.end());
  }
  EXPECT_EQ(joined, frame);
  EXPECT_EQ(sink.starts, (std::vector<BOOL>{TRUE, FALSE, FALSE}));

  // Sending: FEC packets to the sender, plain pieces still to the recorder,
  // and a remote view rebuilds every frame whole.
  local.StartSend(5);
  CVideoRemote remote(5, nullptr);
  ASSERT_TRUE(remote.StartPreview(0, nullptr, 0));
  std::vector<Bytes> sent;
  for (int i = 0; i < 40; ++i) {
    ASSERT_TRUE(video.EmitFrame(local.GetCapture(), Frame(1000 + size_t(i) * 37, uint8_t(i)), i % 10 == 0));
    sent.push_back(Frame(1000 + size_t(i) * 37, uint8_t(i)));
  }
  auto pkts = sender.Take();
  ASSERT_FALSE(pkts.empty());
  for (auto& p : pkts) {
    EXPECT_EQ(p[3] & ST_VIDEO_FLAG_FEC, ST_VIDEO_FLAG_FEC);
    remote.ProcessRecvVideoData(p.data(), UINT(p.size()));
  }
  EXPECT_TRUE(remote.IsFecRunning());
  size_t pieces = 3;
  for (auto& f : sent) pieces += (f.size() + 1393) / 1394;
  EXPECT_EQ(sink.VideoCount(), pieces);
  ASSERT_TRUE(AdvanceUntil([&] { return video.FrameCount(remote.GetDecodeID()) >= 30; }, 5000, 1, 30));
  auto got = video.Frames(remote.GetDecodeID());
  for (size_t i = 0; i < got.size(); ++i) {
    // Whole frames in order, each with the frame it was sent as.
    bool found = false;
    for (size_t j = i; j < sent.size() && !found; ++j) found = got[i] == sent[j];
    EXPECT_TRUE(found) << i;
  }
  // A plain piece switches the view back: the FEC thread is gone first.
  Bytes plain(6 + 10, 1);
  WriteVideoPieceHead(plain.data(), 5, true, true, 1, 0);
  remote.ProcessRecvVideoData(plain.data(), UINT(plain.size()));
  EXPECT_FALSE(remote.IsFecRunning());
  EXPECT_EQ(video.Frames(remote.GetDecodeID()).back(), Bytes(10, 1));
  remote.StopPreview();
  local.UnInit();
}

TEST_F(VideoObjectsTest, PlainPiecesJoinOrDropWholeFrames) {
  struct Piece {
    bool first, last;
    uint8_t frame, sub;
    size_t len;
  };
  struct Case {
    const char* name;
    std::vector<Piece> pieces;
    std::vector<size_t> frames;  // lengths written
  } cases[] = {
      {"three in order", {{true, false, 1, 0, 1394}, {false, false, 1, 1, 1394}, {false, true, 1, 2, 5}}, {2793}},
      {"missing middle", {{true, false, 1, 0, 100}, {false, true, 1, 2, 5}}, {}},
      {"restart mid-frame", {{true, false, 1, 0, 100}, {true, false, 2, 0, 50}, {false, true, 2, 1, 5}}, {55}},
      {"last without data", {{false, true, 0, 0, 0}}, {}},
      {"two frames", {{true, true, 3, 0, 9}, {true, true, 4, 0, 8}}, {9, 8}},
  };
  for (const Case& c : cases) {
    CVideoRemote remote(7, nullptr);
    ASSERT_TRUE(remote.StartPreview(0, nullptr, 0));
    for (const Piece& p : c.pieces) {
      Bytes pkt(6 + p.len, uint8_t(p.len));
      WriteVideoPieceHead(pkt.data(), 7, p.first, p.last, p.frame, p.sub);
      remote.ProcessRecvVideoData(pkt.data(), UINT(pkt.size()));
    }
    auto frames = video.Frames(remote.GetDecodeID());
    ASSERT_EQ(frames.size(), c.frames.size()) << c.name;
    for (size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(frames[i].size(), c.frames[i]) << c.name;
  }
  // A frame beyond the 128,000-byte join buffer is dropped, never written
  // past it; the next frame joins again.
  CVideoRemote remote(7, nullptr);
  ASSERT_TRUE(remote.StartPreview(0, nullptr, 0));
  const int pieces = CVideoRemote::kJoinBytes / 1394 + 2;
  for (int i = 0; i < pieces; ++i) {
    Bytes pkt(6 + 1394, 0xEE);
    WriteVideoPieceHead(pkt.data(), 7, i == 0, i + 1 == pieces, 5, uint8_t(i));
    remote.ProcessRecvVideoData(pkt.data(), UINT(pkt.size()));
  }
  EXPECT_EQ(video.FrameCount(remote.GetDecodeID()), 0u);
  Bytes pkt(6 + 3, 1);
  WriteVideoPieceHead(pkt.data(), 7, true, true, 6, 0);
  remote.ProcessRecvVideoData(pkt.data(), UINT(pkt.size()));
  remote.ProcessRecvVideoData(pkt.data(), 5);  // short: ignored
  EXPECT_EQ(video.FrameCount(remote.GetDecodeID()), 1u);
}

TEST_F(VideoObjectsTest, SmallWindowPausesOnceAndHeightChangesAreReported) {
  CVideoRemote remote(8, &sender);
  ASSERT_TRUE(remote.StartPreview(0, nullptr, 0));
  struct Step {
    RECT r;
    size_t pauses;
    size_t sizes;
    bool render;
  } steps[] = {
      {{0, 0, 9, 100}, 1, 1, false},    // 9 pixels wide: pause
      {{0, 0, 9, 100}, 1, 1, false},    // the same rectangle: nothing
      {{0, 0, 5, 120}, 1, 2, false},    // still paused; height changed
      {{0, 0, 10, 10}, 2, 3, true},     // 10 x 10: resume
      {{0, 0, 320, 240}, 2, 4, true},
  };
  for (const Step& s : steps) {
    RECT r = s.r;
    remote.SetPreviewPos(&r);
    EXPECT_EQ(sender.pauses.size(), s.pauses);
    EXPECT_EQ(sender.sizes.size(), s.sizes);
    EXPECT_EQ(video.GetDecoder(remote.GetDecodeID()).render, s.render);
  }
  EXPECT_EQ(sender.pauses[0], (std::pair<WORD, BOOL>{8, TRUE}));
  EXPECT_EQ(sender.pauses[1], (std::pair<WORD, BOOL>{8, FALSE}));
  EXPECT_EQ(sender.sizes[0], (std::tuple<WORD, int, int>{8, 0, 100}));
  EXPECT_EQ(sender.sizes[3], (std::tuple<WORD, int, int>{8, 10, 240}));
}

struct CacheProbe {
  std::mutex mu;
  std::vector<std::pair<DWORD, int>> writes;  // clock, length
  static void Write(void* owner, BYTE*, int len) {
    auto* self = static_cast<CacheProbe*>(owner);
    std::lock_guard<std::mutex> g(self->mu);
    self->writes.emplace_back(timeGetTime(), len);
  }
  size_t Count() {
    std::lock_guard<std::mutex> g(mu);
    return writes.size();
  }
};

TEST_F(VideoObjectsTest, PlayoutCachePlaysFramesFortyMillisecondsAfterTheirArrival) {
  // The cache's timer steps run here, at chosen times of the manual clock.
  CVideoPlayoutCache cache;
  CacheProbe probe;
  ASSERT_TRUE(cache.Start(&probe, &CacheProbe::Write, FALSE));
  BYTE frame[100] = {};
  const DWORD t0 = timeGetTime();
  ASSERT_TRUE(cache.Insert(t0 - 10, frame, 100));  // 10 ms in flight
  struct Step {
    DWORD at;          // ms after t0
    size_t played;
    DWORD period;
    DWORD delay;
  } steps[] = {
      {0, 0, 30, 40},   // due at +40: the longest period
      {30, 0, 10, 40},  // 10 ms to go
      {40, 1, 30, 45},  // played; the queue ran dry: +5 ms
      {70, 1, 30, 50},  // dry again
  };
  for (const Step& s : steps) {
    PlatformTest_AdvanceClock(t0 + s.at - timeGetTime());
    cache.OnTimer();
    EXPECT_EQ(probe.Count(), s.played) << s.at;
    EXPECT_EQ(cache.GetPeriod(), s.period) << s.at;
    EXPECT_EQ(cache.GetDelay(), s.delay) << s.at;
  }
  EXPECT_EQ(probe.writes[0].first, t0 + 40);
  // The next frame, 10 ms in flight again, plays after the grown delay.
  const DWORD t1 = timeGetTime();
  ASSERT_TRUE(cache.Insert(t1 - 10, frame, 50));
  PlatformTest_AdvanceClock(50);
  cache.OnTimer();
  EXPECT_EQ(probe.Count(), 2u);
  // A frame of timestamp 0 restarts the timing at 40 ms.
  cache.Insert(0, frame, 10);
  EXPECT_EQ(cache.GetDelay(), CVideoPlayoutCache::kStartDelay);
  Bytes big(20000, 1);
  EXPECT_TRUE(cache.Insert(timeGetTime(), big.data(), int(big.size())));  // a node of its own
  cache.Stop();
  EXPECT_EQ(cache.GetQueued(), 0);
  EXPECT_EQ(cache.GetPooled(), 0);
}

TEST_F(VideoObjectsTest, PlayoutCacheShrinksByTheGoldenFactorOnlyAfterTwoWellFilledPeriods) {
  // Steps run here every 30 ms. One frame plays, then 32 dry steps grow the
  // delay to 200 ms; from then on a frame arrives (10 ms in flight) before
  // every step, so the queue holds about delay / 30 frames.
  CVideoPlayoutCache cache;
  CacheProbe probe;
  ASSERT_TRUE(cache.Start(&probe, &CacheProbe::Write, FALSE));
  ASSERT_GE(cache.GetMaxDelay(), 200u);
  BYTE frame[32] = {};
  const DWORD t0 = timeGetTime();
  ASSERT_TRUE(cache.Insert(t0 - 10, frame, 32));
  DWORD at = 40;
  auto step = [&] {
    PlatformTest_AdvanceClock(t0 + at - timeGetTime());
    cache.OnTimer();
    at += 30;
  };
  step();
  ASSERT_EQ(probe.Count(), 1u);
  for (int i = 0; i < 31; ++i) step();
  ASSERT_EQ(cache.GetDelay(), 200u);
  // The delay at the end of each 10 s adaptation period (counted from the
  // first frame). The first period held the dry steps (its least queue was
  // 0), so it shrinks nothing; each later one is well filled (at least 3
  // queued at every step): 200 * 0.618 = 123.6 -> 123, then 76.01 -> 76,
  // 46.97 -> 46, and 28.4 stops at the 40 ms floor, where it stays.
  const DWORD expected[] = {200, 123, 76, 46, 40, 40};
  size_t frames = 1;
  for (size_t period = 0; period < sizeof expected / sizeof *expected; ++period) {
    // A period ends at the first step more than 10 s after the last end.
    const DWORD end = DWORD(10030 + 10020 * period);
    while (at <= end) {
      ASSERT_TRUE(cache.Insert(timeGetTime() - 10, frame, 32));
      ++frames;
      step();
      ASSERT_GT(cache.GetQueued(), 0) << at;  // never dry: the delay only shrinks
    }
    EXPECT_EQ(cache.GetDelay(), expected[period]) << "period " << period;
  }
  // Every frame played, in order, none dropped.
  EXPECT_EQ(probe.Count() + size_t(cache.GetQueued()), frames);
  cache.Stop();
}

TEST_F(VideoObjectsTest, PlayoutCacheThreadAlwaysStops) {
  CVideoPlayoutCache cache;
  CacheProbe probe;
  ASSERT_TRUE(cache.Start(&probe, &CacheProbe::Write));
  BYTE frame[10] = {};
  cache.Insert(timeGetTime(), frame, 10);
  Settle(1);
  cache.Stop();  // joined, not left running
  EXPECT_EQ(PlatformTest_TimedWaiters(), 0);
}

// Moves the manual clock on in steps until `done`, each time once the cache
// thread waits again (with a time-out, or asleep); false after maxMs.
bool StepUntil(CVideoPlayoutCache& cache, const std::function<bool()>& done, DWORD maxMs, DWORD stepMs) {
  for (DWORD t = 0;; t += stepMs) {
    if (!veltest::WaitUntil([&] { return cache.IsIdle() || PlatformTest_TimedWaiters() >= 1; })) return false;
    if (done()) return true;
    if (t >= maxMs) return false;
    PlatformTest_AdvanceClock(stepMs);
  }
}

bool StepUntilIdle(CVideoPlayoutCache& cache) {
  return StepUntil(
      cache, [&] { return cache.IsIdle() == TRUE; }, 10000, 30);
}

TEST_F(VideoObjectsTest, PlayoutCacheSleepsWhileNothingCanPlayAndKeepsItsTiming) {
  CVideoPlayoutCache cache;
  CacheProbe probe;
  ASSERT_TRUE(cache.Start(&probe, &CacheProbe::Write));
  // Before the first frame no step can play anything: no timed wait at all.
  ASSERT_TRUE(veltest::WaitUntil([&] { return cache.IsIdle(); }));
  EXPECT_EQ(PlatformTest_TimedWaiters(), 0);
  PlatformTest_AdvanceClock(600000);
  EXPECT_EQ(cache.GetSteps(), 0u);

  // A frame ten minutes later plays 40 ms after its arrival, on the steps'
  // old 30 ms grid, as if the thread had stepped all along.
  BYTE frame[100] = {};
  const DWORD t0 = timeGetTime();
  ASSERT_TRUE(cache.Insert(t0 - 10, frame, 100));
  EXPECT_FALSE(cache.IsIdle());
  Advance(40, 1, 10);
  ASSERT_EQ(probe.Count(), 1u);
  EXPECT_EQ(probe.writes[0].first, t0 + 40);
  EXPECT_EQ(cache.GetSteps(), 2u);  // at +30 (10 ms to go) and +40

  // Dry: it keeps stepping while the delay grows 5 ms a step, then sleeps.
  ASSERT_TRUE(StepUntilIdle(cache));
  EXPECT_EQ(cache.GetDelay(), cache.GetMaxDelay());
  EXPECT_EQ(cache.GetSteps(), 1u + (cache.GetMaxDelay() - CVideoPlayoutCache::kStartDelay) / 5);
  const DWORD steps = cache.GetSteps();
  PlatformTest_AdvanceClock(3600000);
  EXPECT_EQ(PlatformTest_TimedWaiters(), 0);
  EXPECT_EQ(cache.GetSteps(), steps);

  // After an hour asleep the next frame plays after the grown delay.
  const DWORD t1 = timeGetTime();
  ASSERT_TRUE(cache.Insert(t1 - 10, frame, 50));
  const DWORD due = t1 + cache.GetMaxDelay();
  ASSERT_TRUE(StepUntil(
      cache, [&] { return probe.Count() == 2; }, cache.GetMaxDelay() + 60, 10));
  EXPECT_EQ(probe.writes[1].first, due);
  cache.Stop();
  EXPECT_EQ(PlatformTest_TimedWaiters(), 0);
}

TEST_F(VideoObjectsTest, PlayoutCacheThatSleptPlaysAsOneThatSteppedThroughout) {
  // ref's steps run here where a thread stepping every period would run
  // them; thr has its thread, which sleeps through the idle hour.
  CVideoPlayoutCache ref, thr;
  CacheProbe refOut, thrOut;
  ASSERT_TRUE(ref.Start(&refOut, &CacheProbe::Write, FALSE));
  ASSERT_TRUE(thr.Start(&thrOut, &CacheProbe::Write));
  DWORD next = timeGetTime() + 30;
  auto settle = [&] { return veltest::WaitUntil([&] { return thr.IsIdle() || PlatformTest_TimedWaiters() >= 1; }); };
  auto runTo = [&](DWORD until) {
    while (int(until - next) >= 0) {
      PlatformTest_AdvanceClock(next - timeGetTime());
      ref.OnTimer();
      next = timeGetTime() + ref.GetPeriod();
      if (!settle()) return false;
    }
    PlatformTest_AdvanceClock(until - timeGetTime());
    return settle();
  };
  BYTE frame[64] = {};
  auto insertBoth = [&] {
    const DWORD ts = timeGetTime() - 10;
    return ref.Insert(ts, frame, 64) && thr.Insert(ts, frame, 64);
  };
  ASSERT_TRUE(runTo(timeGetTime() + 100));
  ASSERT_TRUE(insertBoth());
  ASSERT_TRUE(runTo(timeGetTime() + 7000));  // played, then dry until the delay is at its bound
  EXPECT_TRUE(thr.IsIdle());
  ASSERT_TRUE(runTo(timeGetTime() + 3600000));
  // A steady stream after the idle hour: the queue fills, and two full
  // adaptation periods later the delay shrinks, at the same steps in both.
  DWORD smallest = thr.GetDelay();
  for (int i = 0; i < 1400; ++i) {
    ASSERT_TRUE(insertBoth());
    ASSERT_TRUE(runTo(timeGetTime() + 30));
    ASSERT_EQ(thr.GetDelay(), ref.GetDelay()) << i;
    smallest = std::min(smallest, thr.GetDelay());
  }
  EXPECT_LT(smallest, thr.GetMaxDelay());
  thr.Stop();
  EXPECT_EQ(thrOut.writes, refOut.writes);
  EXPECT_GT(thrOut.writes.size(), 1000u);
}

TEST_F(VideoObjectsTest, IdleFecViewSleepsUntilPacketsArrive) {
  CVideoRemote remote(9, nullptr);
  ASSERT_TRUE(remote.StartPreview(0, nullptr, 0));
  CFecEncoder enc;
  enc.SetSender(&sender);
  enc.SetMediaID(9);
  enc.Init(8, 2, 512);
  int sentFrames = 0;
  auto send = [&](int frames) {
    for (int i = 0; i < frames; ++i, ++sentFrames) {
      Bytes room(STREAM_HEAD_ROOM);
      Bytes f = Frame(900, uint8_t(sentFrames));
      room.insert(room.end(), f.begin(), f.end());
      enc.PacketizeFrame(room.data() + STREAM_HEAD_ROOM, int(f.size()), i == 0);
    }
    // One packet at a time, each taken by a wake of the FEC thread before the
    // next: no signal is left pending behind the last, to wake it later.
    for (Bytes& p : sender.Take()) {
      const DWORD before = remote.GetFecWakes();
      remote.ProcessRecvVideoData(p.data(), UINT(p.size()));
      ASSERT_TRUE(veltest::WaitUntil([&] { return remote.GetFecWakes() > before; }));
    }
  };
  send(20);
  ASSERT_TRUE(remote.IsFecRunning());
  CVideoPlayoutCache& cache = *remote.GetPlayoutCache();
  // The clock moves only once the FEC thread has queued every frame the
  // packets complete (the first 19 of 20; the last one's tail is still in
  // the encoder): on a loaded machine it may wait for a core past all steps.
  ASSERT_TRUE(veltest::WaitUntil([&] { return cache.GetQueued() >= 19; })) << cache.GetQueued();
  ASSERT_TRUE(StepUntil(
      cache, [&] { return video.FrameCount(remote.GetDecodeID()) >= 10; }, 3000, 30));
  ASSERT_TRUE(StepUntilIdle(cache));
  const size_t shown = video.FrameCount(remote.GetDecodeID());

  // Idle: neither thread waits with a time-out, and an hour wakes neither.
  const DWORD wakes = remote.GetFecWakes(), steps = cache.GetSteps();
  EXPECT_EQ(PlatformTest_TimedWaiters(), 0);
  PlatformTest_AdvanceClock(3600000);
  EXPECT_EQ(remote.GetFecWakes(), wakes);
  EXPECT_EQ(cache.GetSteps(), steps);
  EXPECT_EQ(video.FrameCount(remote.GetDecodeID()), shown);

  // Packets after the long idle wake the FEC thread at once, and their frames
  // reach the decoder within the play-out delay.
  send(20);
  ASSERT_TRUE(veltest::WaitUntil([&] { return remote.GetFecWakes() > wakes && cache.GetQueued() > 0; }));
  ASSERT_TRUE(StepUntil(
      cache, [&] { return video.FrameCount(remote.GetDecodeID()) > shown; }, cache.GetMaxDelay() + 60, 10));
  // Lossless: every frame whole and in order, those after the idle following on.
  const auto got = video.Frames(remote.GetDecodeID());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], Frame(900, uint8_t(i))) << i;
  remote.StopPreview();
  EXPECT_EQ(PlatformTest_TimedWaiters(), 0);
}

TEST_F(VideoObjectsTest, PlayControlShowsRecordedVideoPerMediaId) {
  PlatformTest_MediaUseVirtualDevices(0, 1);
  CMediaPlayControl play;
  EXPECT_EQ(play.StartRecvVideo(ST_PLAY_VIDEO_PARAM{0, 0, nullptr, 0}), 0);
  ASSERT_EQ(play.StartRecvVideo(ST_PLAY_VIDEO_PARAM{4, 0, nullptr, 0}), 1);
  IVideoRemote* first = play.GetVideoRemote(4);
  ASSERT_EQ(play.StartRecvVideo(ST_PLAY_VIDEO_PARAM{4, 0, nullptr, 0}), 1);
  EXPECT_EQ(play.GetVideoRemote(4), first);
  auto* view = static_cast<CVideoRemote*>(first);
  Bytes pkt(6 + 20, 3);
  WriteVideoPieceHead(pkt.data(), 4, true, true, 1, 0);
  play.PlayVideoStrm(pkt.data(), 5);  // 5 bytes: ignored
  play.PlayVideoStrm(pkt.data(), int(pkt.size()));
  StoreLE16(pkt.data() + 1, 9);  // no view for 9
  play.PlayVideoStrm(pkt.data(), int(pkt.size()));
  EXPECT_EQ(video.FrameCount(view->GetDecodeID()), 1u);
  EXPECT_EQ(play.StopRecvVideo(4), 1);
  EXPECT_EQ(play.GetVideoRemote(4), nullptr);
  EXPECT_EQ(video.Decoders(), 0);
}

}  // namespace

// Writer to reader: every record comes back in order and never early, one
// end-of-data per pass, seeks land on the entry the index picks and catch up
// to the time asked for, and pause and resume keep the pacing.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "PlayerSink.h"
#include "SyncWriter.h"
#include "TestUtil.h"
#include "play/OrvRecRdr.h"

using namespace tapetest;

namespace {

class RoundTripTest : public TapeTest {
 protected:
  // ms of synthetic conference in 20 ms steps: audio every step, a video
  // frame in two pieces every 100 ms (a key picture every 500 ms), one
  // maximum-size screen record.
  std::vector<Record> Record3Streams(const std::string& path, uint32_t ms) {
    SyncWriter w(path);
    EXPECT_TRUE(w.AddStream(REC_STREAM_AUDIO, "audio"));
    EXPECT_TRUE(w.AddStream(REC_STREAM_VIDEO, "video"));
    EXPECT_TRUE(w.AddStream(REC_STREAM_SCREEN, "screen"));
    uint32_t k = 0;
    for (uint32_t t = 0; t < ms; t += 20) {
      w.Write(REC_STREAM_AUDIO, 1, Payload(2, k++, 60));
      if (t % 100 == 0) {
        w.Write(REC_STREAM_VIDEO, 1, VideoPiece(Payload(3, k++, 1400), t % 500 == 0));
        w.Write(REC_STREAM_VIDEO, 0, Payload(3, k++, 333));
      }
      if (t == 1500) w.Write(REC_STREAM_SCREEN, 1, Payload(5, k++, REC_MAX_PAYLOAD));
      w.Advance(20);
      if (HasFatalFailure()) return {};
    }
    w.Close();
    ParsedFile pf = Parse(path);
    EXPECT_TRUE(pf.ok);
    return pf.records;
  }

  // A frame's first piece as stream packets carry it: byte 3 marks it first,
  // and an MPEG-4 picture start follows, intra coded for a key picture.
  static std::vector<uint8_t> VideoPiece(std::vector<uint8_t> p, bool key) {
    const uint8_t start[] = {0, 0, 1, 0xB6, uint8_t(key ? 0x00 : 0x40)};
    p[3] = 0x02;
    memcpy(p.data() + 6, start, sizeof start);
    return p;
  }
  static bool IsKeyPiece(const Delivery& d) {
    const auto& p = d.payload;
    return d.id == REC_STREAM_VIDEO && p.size() > 10 && (p[3] & 0x02) && p[6] == 0 && p[7] == 0 && p[8] == 1 &&
           p[9] == 0xB6 && (p[10] >> 6) == 0;
  }
  static void ExpectSame(const std::vector<Delivery>& got, const std::vector<Record>& want, size_t from = 0) {
    ASSERT_EQ(got.size(), want.size() - from);
    for (size_t i = 0; i < got.size(); ++i) {
      const Record& w = want[from + i];
      EXPECT_EQ(got[i].id, w.id) << i;
      EXPECT_EQ(got[i].flags, w.flags) << i;
      EXPECT_EQ(got[i].time, w.time) << i;
      EXPECT_EQ(got[i].payload, w.payload) << i;
    }
  }
  // Never early: each record comes no sooner than its time after the run's
  // pacing base (the first record since the resume, or the last at time 0),
  // and that base is not older than the resume.
  static void ExpectPaced(const std::vector<Delivery>& got, size_t first, size_t end, DWORD resumeTick) {
    for (size_t i = first; i < end; ++i) {
      EXPECT_GE((DWORD)(got[i].tick - got[i].baseTick), got[i].time - got[i].baseTime) << i;
      EXPECT_LE((DWORD)(got[i].baseTick - resumeTick), (DWORD)(got[i].tick - resumeTick)) << i;
      EXPECT_LE(got[i].baseTime, got[i].time) << i;
    }
    if (first < end) {
      EXPECT_EQ(got[first].baseTime, got[first].time) << "the first record sets the base";
    }
  }
};

TEST_F(RoundTripTest, EveryRecordInOrderNeverEarlyOneEndPerPass) {
  PlatformTest_UseManualClock(0xFFFFFFFFull - 2000);  // the tick counter wraps during the recording
  std::string path = Path("rt.zelv");
  std::vector<Record> want = Record3Streams(path, 4000);
  ASSERT_FALSE(want.empty());

  PlayerSink sink;
  HRECREADER h = OrvRecRdr_Open(path.c_str(), &PlayerSink::Callback, sink.user());
  ASSERT_NE(h, nullptr);
  sink.Watch(h);
  DWORD resumeTick = 0;
  DWORD duration = 0;
  ASSERT_EQ(OrvRecRdr_GetDuration(h, &duration), 1);
  EXPECT_EQ(duration, want.back().time);
  WORD n = 0;
  ASSERT_EQ(OrvRecRdr_GetStreamCount(h, &n), 1);
  EXPECT_EQ(n, 3);
  REC_STREAM_TYPE st{};
  ASSERT_EQ(OrvRecRdr_GetStream(h, REC_STREAM_SCREEN, &st), 1);
  EXPECT_STREQ(st.szDesc, "screen");
  EXPECT_EQ(OrvRecRdr_GetStream(h, 4, &st), 0);

  resumeTick = GetTickCount();
  ASSERT_EQ(OrvRecRdr_Play(h), 1);
  ASSERT_TRUE(PumpUntil([&] { return sink.eods() == 1; }, 7));
  std::vector<Delivery> got = sink.got();
  ExpectSame(got, want);
  ExpectPaced(got, 0, got.size(), resumeTick);
  // Nothing more arrives in that pass.
  PumpUntil([] { return false; }, 50, 40);
  EXPECT_EQ(sink.eods(), 1);
  EXPECT_EQ(sink.count(), want.size());

  // Playing again reads the file from its beginning; the record at time 0 restarts the clock.
  sink.clear();
  resumeTick = GetTickCount();
  ASSERT_EQ(OrvRecRdr_Play(h), 1);
  ASSERT_TRUE(PumpUntil([&] { return sink.eods() == 2; }, 7));
  got = sink.got();
  ExpectSame(got, want);
  ExpectPaced(got, 0, got.size(), resumeTick);
  OrvRecRdr_Close(h);
}

TEST_F(RoundTripTest, SeekResumesAtTheEntryAtOrBeforeTheTimeAndCatchesUp) {
  PlatformTest_UseManualClock(100000);
  std::string path = Path("seek.zelv");
  std::vector<Record> want = Record3Streams(path, 4000);
  ASSERT_FALSE(want.empty());
  PlayerSink sink;
  tapeplay::OrvRecRdr* r = tapeplay::OrvRecRdr::Open(path.c_str(), &PlayerSink::Callback, sink.user());
  ASSERT_NE(r, nullptr);
  sink.Watch(r);
  DWORD resumeTick = 0;
  auto firstIndexOf = [&](uint32_t t) {
    for (size_t i = 0; i < want.size(); ++i)
      if (want[i].time >= t) return i;
    return want.size();
  };
  // Entries sit at 0, 1000, 2000, 3000 ms: 2,500 and exactly 2,000 take the
  // entry at 2,000, 1 the one at 0, which follows the first record (no
  // entry comes before it); 0 is the start of the data.
  const struct {
    DWORD seek;
    uint32_t resume;
    size_t skipped;
  } cases[] = {{2500, 2000, 0}, {2000, 2000, 0}, {1, 0, 1}, {0, 0, 0}, {3999, 3000, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seek);
    sink.clear();
    ASSERT_EQ(OrvRecRdr_Seek(r, c.seek), 1);
    size_t from = firstIndexOf(c.resume) + c.skipped;
    const size_t resumeAt = from < want.size() ? want[from].pos : ReadBytes(path).size();
    EXPECT_EQ(r->LastSeekPos(), resumeAt);
    const int eods = sink.eods();
    resumeTick = GetTickCount();
    ASSERT_EQ(OrvRecRdr_Play(r), 1);
    ASSERT_TRUE(PumpUntil([&] { return sink.eods() == eods + 1; }, 9));
    std::vector<Delivery> got = sink.got();
    ExpectSame(got, want, from);
    // Records before the time asked for, and then up to the first key
    // picture when none came before it, go out at once; pacing starts there.
    size_t paced = got.size();
    bool key = false;
    for (size_t i = 0; c.seek && i < got.size(); ++i) {
      if (got[i].time >= c.seek && (key || IsKeyPiece(got[i]))) {
        paced = i;
        break;
      }
      key = key || IsKeyPiece(got[i]);
      EXPECT_EQ(got[i].tick, resumeTick) << i;
    }
    if (!c.seek) paced = 0;
    if (paced < got.size()) ExpectPaced(got, paced, got.size(), resumeTick);
    ASSERT_TRUE(PauseWhilePumping(r, 9));
  }
  // Beyond the last entry: refused, reading stays stopped until the next play,
  // which starts from the beginning.
  sink.clear();
  EXPECT_EQ(OrvRecRdr_Seek(r, 60000), 0);
  resumeTick = GetTickCount();
  ASSERT_EQ(OrvRecRdr_Play(r), 1);
  ASSERT_TRUE(PumpUntil([&] { return sink.count() >= 3; }, 9));
  EXPECT_EQ(sink.got()[0].time, 0u);
  EXPECT_EQ(OrvRecRdr_StopIf(r, FALSE), 0);
  // Stop: paused at the beginning.
  std::atomic<bool> stopped{false};
  std::thread stopper([&] {
    EXPECT_EQ(OrvRecRdr_StopIf(r, TRUE), 1);
    stopped = true;
  });
  ASSERT_TRUE(PumpUntil([&] { return stopped.load(); }, 9));
  stopper.join();
  sink.clear();
  resumeTick = GetTickCount();
  ASSERT_EQ(OrvRecRdr_Play(r), 1);
  ASSERT_TRUE(PumpUntil([&] { return sink.count() >= 1; }, 9));
  EXPECT_EQ(sink.got()[0].time, 0u);
  OrvRecRdr_Close(r);
}

TEST_F(RoundTripTest, SeekIntoTheSecondIndexBlock) {
  PlatformTest_UseManualClock(50000);
  std::string path = Path("long.zelv");
  {
    SyncWriter w(path);
    ASSERT_TRUE(w.AddStream(REC_STREAM_AUDIO, "audio"));
    for (uint32_t s = 0; s < 1505; ++s) {
      w.Write(REC_STREAM_AUDIO, 1, Payload(2, s, 50));
      w.Advance(1000);
      ASSERT_FALSE(HasFatalFailure());
    }
  }
  PlayerSink sink;
  tapeplay::OrvRecRdr* r = tapeplay::OrvRecRdr::Open(path.c_str(), &PlayerSink::Callback, sink.user());
  ASSERT_NE(r, nullptr);
  sink.Watch(r);
  EXPECT_EQ(r->LoadedBlocks(), 1u);
  // The entry at or before the time: its record comes first.
  const struct {
    DWORD seek;
    DWORD resume;
  } cases[] = {{1500500, 1500000}, {1000500, 1000000}, {1498000, 1498000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seek);
    sink.clear();
    ASSERT_EQ(OrvRecRdr_Seek(r, c.seek), 1);
    ASSERT_EQ(OrvRecRdr_Play(r), 1);
    ASSERT_TRUE(PumpUntil([&] { return sink.count() >= 1; }, 1));
    EXPECT_EQ(sink.got()[0].time, c.resume);
    EXPECT_EQ(sink.got()[0].payload, Payload(2, c.resume / 1000, 50));
    ASSERT_TRUE(PauseWhilePumping(r, 500));
  }
  EXPECT_EQ(r->LoadedBlocks(), 2u);
  OrvRecRdr_Close(r);
}

TEST_F(RoundTripTest, PauseWaitsForTheRecordDueAndResumeKeepsThePacing) {
  PlatformTest_UseManualClock(100000);
  std::string path = Path("gap.zelv");
  {
    SyncWriter w(path);
    ASSERT_TRUE(w.AddStream(REC_STREAM_COMMAND, "command"));
    const DWORD steps[] = {100, 4900, 300, 300, 300};
    w.Write(REC_STREAM_COMMAND, 1, Payload(6, 0, 20));
    for (DWORD i = 0; i < 5; ++i) {
      w.Advance(steps[i]);
      w.Write(REC_STREAM_COMMAND, 1, Payload(6, i + 1, 20));
    }
  }
  // Records at 0, 100, 5000, 5300, 5600, 5900.
  PlayerSink sink;
  tapeplay::OrvRecRdr* h = tapeplay::OrvRecRdr::Open(path.c_str(), &PlayerSink::Callback, sink.user());
  ASSERT_NE(h, nullptr);
  sink.Watch(h);
  DWORD resumeTick = 0;
  resumeTick = GetTickCount();
  ASSERT_EQ(OrvRecRdr_Play(h), 1);
  ASSERT_TRUE(PumpUntil([&] { return sink.count() == 2; }, 10));
  // Wait until the play thread holds the record at 5,000 and waits for its time.
  ASSERT_TRUE(WaitUntil([&] {
    return WaitForSingleObject(h->PlayIdleEvent(), 0) == WAIT_TIMEOUT && PlatformTest_TimedWaiters() >= 1;
  }));
  std::atomic<bool> paused{false};
  std::thread pauser([&] {
    OrvRecRdr_Pause(h);
    paused = true;
  });
  // The record at 5,000 is waiting for its time: the pause holds until it is delivered.
  ASSERT_TRUE(WaitUntil([&] { return WaitForSingleObject(h->PlayEvent(), 0) == WAIT_TIMEOUT; }));
  EXPECT_FALSE(paused.load());
  ASSERT_TRUE(PumpUntil([&] { return paused.load(); }, 100));
  pauser.join();
  ASSERT_EQ(sink.count(), 3u);
  std::vector<Delivery> got = sink.got();
  EXPECT_EQ(got[2].time, 5000u);
  EXPECT_GE(got[2].tick - got[2].baseTick, 5000u);

  // Paused: time passes, nothing is delivered.
  PlatformTest_AdvanceClock(60000);
  EXPECT_EQ(sink.count(), 3u);
  resumeTick = GetTickCount();
  ASSERT_EQ(OrvRecRdr_Play(h), 1);
  ASSERT_TRUE(PumpUntil([&] { return sink.eods() == 1; }, 10));
  got = sink.got();
  ASSERT_EQ(got.size(), 6u);
  // The first record after the resume is due at once, the rest keep their spacing to it.
  EXPECT_LT(got[3].baseTick - resumeTick, 20u);
  ExpectPaced(got, 3, 6, resumeTick);
  EXPECT_EQ(got[5].baseTime, 5300u);
  EXPECT_GE(got[5].tick - got[5].baseTick, 600u);
  EXPECT_LT(got[5].tick - got[5].baseTick, 700u);
  OrvRecRdr_Close(h);
}

}  // namespace

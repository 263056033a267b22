// The reader against malformed and damaged files: each header, table and
// chain fault is refused with its code; damaged data and index chains end a
// pass cleanly; a file whose writer was killed still plays.
#include <memory>
#include <gtest/gtest.h>

#include "PlayerSink.h"
#include "SyncWriter.h"
#include "TestUtil.h"
#include "platform_internal.h"
#include "platform_test.h"
#include "play/OrvRecRdr.h"

using namespace tapetest;
using tapeplay::OrvRecRdr;

namespace {

class ReaderTest : public TapeTest {
 protected:
  // One audio stream, a record every 100 ms for `ms`; returns the file's bytes.
  std::vector<uint8_t> MakeFile(const std::string& path, uint32_t ms, bool close = true,
                                std::vector<uint8_t>* snapshot = nullptr) {
    PlatformTest_UseManualClock(200000);
    SyncWriter w(path);
    EXPECT_TRUE(w.AddStream(REC_STREAM_AUDIO, "audio"));
    for (uint32_t t = 0; t < ms; t += 100) {
      w.Write(REC_STREAM_AUDIO, 1, Payload(2, t / 100, 80));
      w.Advance(100);
      if (HasFatalFailure()) return {};
    }
    // What a killed writer leaves: everything written so far, the index as last flushed.
    if (snapshot) *snapshot = ReadBytes(path);
    w.Close();
    return ReadBytes(path);
  }
  int OpenCode(const std::string& path) {
    int code = -1;
    OrvRecRdr* r = OrvRecRdr::Open(path.c_str(), nullptr, 0, &code);
    EXPECT_EQ(r == nullptr, code != 0);
    if (r) {
      r->Close();
      delete r;
    }
    return code;
  }
  // Plays a whole pass; false when no end-of-data came.
  bool PlayPass(HRECREADER h, PlayerSink& sink, DWORD step = 50) {
    int eods = sink.eods();
    OrvRecRdr_Play(h);
    return PumpUntil([&] { return sink.eods() == eods + 1; }, step, 5000);
  }
};

TEST_F(ReaderTest, MalformedHeadersTablesAndChainsAreRefusedWithTheirCode) {
  std::string good = Path("good.zelv");
  std::vector<uint8_t> base = MakeFile(good, 3000);
  ASSERT_EQ(OpenCode(good), 0);
  const uint32_t p1 = 484;
  const struct {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> change;
    int code;
  } cases[] = {
      {"three bytes", [](auto& b) { b.resize(3); }, OrvRecRdr::HDR_SHORT_WORD0},
      {"word 0 of 4,001", [](auto& b) { Put<uint32_t>(b, 0, 4001); }, OrvRecRdr::HDR_WORD0_TOO_BIG},
      {"table past the end", [](auto& b) { Put<uint32_t>(b, 0, 1000); b.resize(600); }, OrvRecRdr::HDR_SHORT_TABLE},
      {"nothing recorded (word 0 = 344)", [](auto& b) { Put<uint32_t>(b, 0, 344); }, OrvRecRdr::HDR_WORD0_TOO_SMALL},
      {"word 0 below 414", [](auto& b) { Put<uint32_t>(b, 0, 20); }, OrvRecRdr::HDR_WORD0_TOO_SMALL},
      {"table not whole entries", [](auto& b) { Put<uint32_t>(b, 0, 519); }, OrvRecRdr::HDR_TABLE_NOT_ENTRIES},
      {"first index block cut short", [&](auto& b) { b.resize(p1 + 100); }, OrvRecRdr::HDR_SHORT_INDEX},
      {"first block is not an index block", [&](auto& b) { Put<uint16_t>(b, p1, 2); }, OrvRecRdr::HDR_BAD_INDEX},
      {"1,499 entries", [&](auto& b) { Put<uint16_t>(b, p1 + 6, 1499); }, OrvRecRdr::HDR_BAD_INDEX},
      {"chain before the first block", [&](auto& b) { Put<uint32_t>(b, p1 + 8, 100); }, OrvRecRdr::HDR_BAD_CHAIN},
      {"chain past the end", [&](auto& b) { Put<uint32_t>(b, p1 + 8, (uint32_t)b.size() + 1); }, OrvRecRdr::HDR_BAD_CHAIN},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> b = base;
    c.change(b);
    std::string path = Path("bad.zelv");
    WriteBytes(path, b);
    EXPECT_EQ(OpenCode(path), c.code);
    EXPECT_EQ(OrvRecRdr_Open(path.c_str(), nullptr, 0), nullptr);
  }
  EXPECT_EQ(OrvRecRdr_Open(Path("missing.zelv").c_str(), nullptr, 0), nullptr);
  // A null handle does nothing.
  DWORD d;
  EXPECT_EQ(OrvRecRdr_GetDuration(nullptr, &d), 0);
  EXPECT_EQ(OrvRecRdr_Play(nullptr), 0);
  EXPECT_EQ(OrvRecRdr_Seek(nullptr, 0), 0);
  OrvRecRdr_Close(nullptr);
}

// Header with its first index block at p1 (left empty), a table of one
// stream, and after the 24,000-byte block three records of stream 2 at 0,
// 10 and 20 ms, each 20 bytes with `word4` at its offset 4.
std::vector<uint8_t> IndexedThreeRecords(uint32_t p1, uint32_t word4) {
  std::vector<uint8_t> b(p1 + 24000, 0);
  Put<uint32_t>(b, 0, p1);
  Put<uint32_t>(b, 344, 70);
  Put<uint16_t>(b, 348, 1);
  Put<uint32_t>(b, 414, 70);
  Put<uint16_t>(b, 418, 2);
  for (uint32_t k = 0; k < 3; ++k) {
    size_t at = b.size();
    b.resize(at + 20, 0);
    Put<uint16_t>(b, at, 2);
    Put<uint16_t>(b, at + 2, 20);
    Put<uint32_t>(b, at + 4, word4);
    Put<uint32_t>(b, at + 8, 10 * k);
  }
  return b;
}

TEST_F(ReaderTest, FileWithoutRecordedStreamsPlaysOnlyTheEnd) {
  std::vector<uint8_t> b(414 + 24000, 0);
  Put<uint32_t>(b, 0, 414);
  Put<uint32_t>(b, 344, 70);
  Put<uint16_t>(b, 348, 1);
  Put<uint16_t>(b, 414, 1);
  Put<uint32_t>(b, 416, 24000);
  std::string path = Path("none.zelv");
  WriteBytes(path, b);
  PlatformTest_UseManualClock(1000);
  PlayerSink sink;
  HRECREADER h = OrvRecRdr_Open(path.c_str(), &PlayerSink::Callback, sink.user());
  ASSERT_NE(h, nullptr);
  ASSERT_TRUE(PlayPass(h, sink));
  EXPECT_EQ(sink.count(), 0u);
  OrvRecRdr_Close(h);
}

TEST_F(ReaderTest, FileInfoComesBackAsWritten) {
  std::string path = Path("info.zelv");
  {
    SyncWriter w(path);
    REC_FILE_INFO info{};
    info.dwWord0 = 9;
    snprintf(info.szText[3], 64, "fourth");
    info.ConfID = 321;
    snprintf(info.ConfName, 64, "Board");
    info.dwLastWord = 0xAB;
    ASSERT_EQ(OrvRecWtr_SetFile(w.handle(), &info), 1);
    ASSERT_TRUE(w.AddStream(REC_STREAM_MEDIA, "media"));
    w.Write(REC_STREAM_MEDIA, 1, Payload(7, 0, 10));
    w.Settle();
  }
  HRECREADER h = OrvRecRdr_Open(path.c_str(), nullptr, 0);
  ASSERT_NE(h, nullptr);
  REC_FILE_INFO got{};
  ASSERT_EQ(OrvRecRdr_GetFileInfo(h, &got), 1);
  EXPECT_EQ(got.dwWord0, 9u);
  EXPECT_STREQ(got.szText[3], "fourth");
  EXPECT_EQ(got.ConfID, 321u);
  EXPECT_STREQ(got.ConfName, "Board");
  EXPECT_EQ(got.dwLastWord, 0xABu);
  OrvRecRdr_Close(h);
}

// Texts of the file and a stream's description are code-page bytes kept as
// they are; one longer than its 64-byte field is cut on a whole character.
TEST_F(ReaderTest, ChineseTextsAndDescriptionsComeBackInEachCodePage) {
  std::string long_name;
  for (int i = 0; i < 40; ++i) long_name += "会";
  struct Case {
    UINT cp;
    size_t kept;  // bytes of the 40-character text kept in 63
  } cases[] = {{936, 62}, {65001, 63}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cp);
    PlatformTest_SetCodePage(c.cp);
    const std::string room = velmora::Utf8ToAcp("会议室"), desc = velmora::Utf8ToAcp("張三的摄像头");
    const std::string text = velmora::Utf8ToAcp(long_name);
    std::string path = Path("zh" + std::to_string(c.cp) + ".zelv");
    PlatformTest_UseManualClock(200000);  // the writer in lock-step with the clock
    {
      SyncWriter w(path);
      REC_FILE_INFO info{};
      snprintf(info.ConfName, 64, "%s", room.c_str());
      memcpy(info.szText[0], text.data(), 64);  // a full field, no terminator
      ASSERT_EQ(OrvRecWtr_SetFile(w.handle(), &info), 1);
      ASSERT_TRUE(w.AddStream(REC_STREAM_MEDIA, desc.c_str()));
      w.Write(REC_STREAM_MEDIA, 1, Payload(7, 0, 10));
      w.Settle();
    }
    HRECREADER h = OrvRecRdr_Open(path.c_str(), nullptr, 0);
    ASSERT_NE(h, nullptr);
    REC_FILE_INFO got{};
    ASSERT_EQ(OrvRecRdr_GetFileInfo(h, &got), 1);
    EXPECT_EQ(std::string(got.ConfName), room);
    EXPECT_EQ(std::string(got.szText[0]), text.substr(0, c.kept));
    REC_STREAM_TYPE type{};
    ASSERT_TRUE(OrvRecRdr_GetStream(h, REC_STREAM_MEDIA, &type));
    EXPECT_EQ(std::string(type.szDesc), desc);
    OrvRecRdr_Close(h);
  }
  PlatformTest_SetCodePage(CP_ACP);
}

// A record whose length is below its own head, or beyond the read window,
// ends the pass after the records before it; seeking and playing go on.
TEST_F(ReaderTest, DamagedRecordLengthEndsThePassCleanly) {
  std::string good = Path("good.zelv");
  std::vector<uint8_t> base = MakeFile(good, 2000);
  ParsedFile pf = Parse(good);
  ASSERT_GE(pf.records.size(), 10u);
  const struct { const char* what; uint16_t id; uint16_t len; } cases[] = {
      {"length 0", 2, 0}, {"length 4", 2, 4}, {"length 11", 2, 11}, {"beyond the window", 2, 40000},
      {"index id with a record's length", 1, 92}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> b = base;
    Put<uint16_t>(b, pf.records[5].pos, c.id);
    Put<uint16_t>(b, pf.records[5].pos + 2, c.len);
    std::string path = Path("damaged.zelv");
    WriteBytes(path, b);
    PlayerSink sink;
    HRECREADER h = OrvRecRdr_Open(path.c_str(), &PlayerSink::Callback, sink.user());
    ASSERT_NE(h, nullptr);
    for (int pass = 0; pass < 2; ++pass) {
      sink.clear();
      ASSERT_TRUE(PlayPass(h, sink)) << pass;
      EXPECT_EQ(sink.count(), 5u);
      ASSERT_TRUE(PauseWhilePumping(h, 50));
      EXPECT_EQ(OrvRecRdr_Seek(h, 0), 1);
    }
    OrvRecRdr_Close(h);
  }
}

// Runs `call` (a pause, or a seek or stop, which pause first) on its own
// thread while the clock moves in 10 ms steps, at most `limitMs` of clock
// counted from the moment the pause has cleared the play event; true when it
// returned. One that did not is released by closing the reader. Each step
// gives the threads a moment of real time, then is taken only once a thread
// waits on the clock again (the play thread pacing a record; the advance
// takes it off the waiters at once): a loaded machine that is slow to run the
// threads never sees the clock run ahead.
bool ReturnsWithin(HRECREADER h, const std::function<void()>& call, DWORD limitMs) {
  std::atomic<bool> done{false};
  auto* r = static_cast<OrvRecRdr*>(h);
  std::thread t([&] {
    call();
    done = true;
  });
  // Before the call has begun the play thread may still pace records: the
  // clock stays put until then.
  bool ok = WaitUntil([&] { return done.load() || WaitForSingleObject(r->PlayEvent(), 0) == WAIT_TIMEOUT; });
  for (DWORD moved = 0; ok && !done && moved <= limitMs; moved += 10) {
    if (WaitUntil([&] { return done.load(); }, 20)) break;
    WaitUntil([&] { return done.load() || PlatformTest_TimedWaiters() > 0; }, 2000);
    if (done) break;
    PlatformTest_AdvanceClock(10);
  }
  ok = WaitUntil([&] { return done.load(); }, 2000);
  if (!ok) OrvRecRdr_Close(h);
  t.join();
  return ok;
}

// Records whose time lies outside the file never hold Pause, Seek or Stop
// longer than the file's largest record gap (100 ms).
TEST_F(ReaderTest, DamagedRecordTimesNeverHoldACall) {
  std::string good = Path("good.zelv");
  std::vector<uint8_t> base = MakeFile(good, 2000);
  ParsedFile pf = Parse(good);
  ASSERT_GE(pf.records.size(), 20u);
  const struct {
    const char* what;
    size_t record;
    uint32_t time;
    DWORD seekTo;
  } cases[] = {
      {"far past the duration", 5, 0x7FFFFFF0u, 0},
      {"just past the duration", 5, 60000, 0},
      {"before the pacing base", 15, 1, 1000},
      {"a misaligned parse", 5, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> b = base;
    if (c.time) {
      Put<uint32_t>(b, pf.records[c.record].pos + 8, c.time);
    } else {
      // Two bytes too long: the parse goes on two bytes into the next record.
      Put<uint16_t>(b, pf.records[c.record].pos + 2, uint16_t(Get<uint16_t>(b, pf.records[c.record].pos + 2) + 2));
    }
    std::string path = Path("damaged.zelv");
    WriteBytes(path, b);
    PlayerSink sink;
    HRECREADER h = OrvRecRdr_Open(path.c_str(), &PlayerSink::Callback, sink.user());
    ASSERT_NE(h, nullptr);
    // Closed on every way out: the reader's threads call into this sink.
    std::unique_ptr<void, void (*)(void*)> closer(h, [](void* r) { OrvRecRdr_Close(static_cast<HRECREADER>(r)); });
    if (c.seekTo) {
      ASSERT_EQ(OrvRecRdr_Seek(h, c.seekTo), 1);
    }
    OrvRecRdr_Play(h);
    // A loaded machine may run the clock well ahead before the play thread
    // gets the processor: the step budget is the default one.
    ASSERT_TRUE(PumpUntil([&] { return sink.count() >= c.record - (c.seekTo / 100) + 2 || sink.eods() > 0; }, 10));
    // A call that does not return is released by closing the reader there.
    auto within = [&](const std::function<void()>& call) {
      bool ok = ReturnsWithin(h, call, 110);
      if (!ok) closer.release();
      return ok;
    };
    ASSERT_TRUE(within([&] { OrvRecRdr_Pause(h); }));
    OrvRecRdr_Play(h);
    ASSERT_TRUE(within([&] { OrvRecRdr_Seek(h, 1000); }));
    const int eods = sink.eods();
    OrvRecRdr_Play(h);
    ASSERT_TRUE(PumpUntil([&] { return sink.eods() > eods; }, 10, 300));
    ASSERT_TRUE(within([&] { OrvRecRdr_Stop(h); }));
  }
}

TEST_F(ReaderTest, LoopingIndexChainEndsTheSearch) {
  // Header, table of one stream, block 1 -> block 2 -> block 1 -> ... with
  // neither block covering the time sought.
  const uint32_t p1 = 484;
  std::vector<uint8_t> b = IndexedThreeRecords(p1, 1);
  const uint32_t p2 = (uint32_t)b.size();
  b.resize(p2 + 24000, 0);
  auto block = [&](uint32_t at, uint32_t next) {
    Put<uint16_t>(b, at, 1);
    Put<uint32_t>(b, at + 2, 24000);
    Put<uint16_t>(b, at + 6, 0);
    Put<uint32_t>(b, at + 8, next);
    Put<uint32_t>(b, at + 12, 0);
    Put<uint32_t>(b, at + 16, 20);
  };
  std::string path = Path("loop.zelv");
  const struct { const char* what; uint32_t next1, next2; } cases[] = {
      {"block 2 points back at block 1", p2, p1}, {"block 2 points at itself", p2, p2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    block(p1, c.next1);
    block(p2, c.next2);
    WriteBytes(path, b);
    PlatformTest_UseManualClock(1000);
    PlayerSink sink;
    HRECREADER h = OrvRecRdr_Open(path.c_str(), &PlayerSink::Callback, sink.user());
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(OrvRecRdr_Seek(h, 5000), 0);
    EXPECT_EQ(OrvRecRdr_Seek(h, 10), 1);
    ASSERT_TRUE(PlayPass(h, sink, 5));
    EXPECT_EQ(sink.count(), 3u) << "the records and the inline block play through";
    OrvRecRdr_Close(h);
  }
}

// A writer killed mid-recording leaves its records and the index as last
// flushed; any cut of such a file opens and plays to an end, or is refused.
TEST_F(ReaderTest, KilledWriterFileOpensAndPlaysWhatItHolds) {
  std::string full = Path("full.zelv");
  std::vector<uint8_t> snapshot;
  MakeFile(full, 5000, true, &snapshot);
  ParsedFile all = Parse(full);
  ASSERT_FALSE(snapshot.empty());
  EXPECT_GE(Get<uint32_t>(snapshot, 4), 3900u) << "the play length goes to the file with each index entry";

  std::vector<size_t> cuts = {snapshot.size(), 0, 100, 344, 500, 484 + 10, 484 + 24000, 484 + 24000 + 5};
  for (size_t c = 484 + 24000 + 7; c < snapshot.size(); c += 373) cuts.push_back(c);
  for (size_t cut : cuts) {
    SCOPED_TRACE(cut);
    std::vector<uint8_t> b(snapshot.begin(), snapshot.begin() + std::min(cut, snapshot.size()));
    std::string path = Path("killed.zelv");
    WriteBytes(path, b);
    int code = -1;
    PlayerSink sink;
    OrvRecRdr* r = OrvRecRdr::Open(path.c_str(), &PlayerSink::Callback, sink.user(), &code);
    if (!r) {
      EXPECT_NE(code, 0);
      EXPECT_LT(cut, 484u + 24000);
      continue;
    }
    ASSERT_TRUE(PlayPass(r, sink));
    std::vector<Delivery> got = sink.got();
    ASSERT_LE(got.size(), all.records.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].payload, all.records[i].payload) << i;
    size_t whole = 0;
    for (const Record& rec : all.records)
      if (rec.pos + rec.payload.size() + 12 <= cut) ++whole;
    EXPECT_EQ(got.size(), whole);
    r->Close();
    delete r;
  }
  // The index entries went to the file as they were made: a seek into the
  // killed file lands on the second asked for.
  std::string path = Path("killed.zelv");
  WriteBytes(path, snapshot);
  PlayerSink sink;
  HRECREADER h = OrvRecRdr_Open(path.c_str(), &PlayerSink::Callback, sink.user());
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(OrvRecRdr_Seek(h, 3000), 1);
  ASSERT_TRUE(PlayPass(h, sink));
  ASSERT_FALSE(sink.got().empty());
  EXPECT_GE(sink.got()[0].time, 2000u);
  EXPECT_LE(sink.got()[0].time, 3000u);
  EXPECT_EQ(sink.got()[0].payload, Payload(2, sink.got()[0].time / 100, 80));
  OrvRecRdr_Close(h);
}

TEST_F(ReaderTest, MaximumRecordIsDeliveredWholeAndItsBufferKeepsTheSize) {
  std::string path = Path("max.zelv");
  {
    PlatformTest_UseManualClock(1000);
    SyncWriter w(path);
    ASSERT_TRUE(w.AddStream(REC_STREAM_SCREEN, "screen"));
    w.Write(REC_STREAM_SCREEN, 1, Payload(5, 0, REC_MAX_PAYLOAD));
    w.Write(REC_STREAM_SCREEN, 1, Payload(5, 1, 10));
    w.Settle();
  }
  ParsedFile pf = Parse(path);
  ASSERT_EQ(pf.records.size(), 2u);
  EXPECT_EQ(pf.records[1].pos - pf.records[0].pos, 8306u);
  PlayerSink sink;
  OrvRecRdr* r = OrvRecRdr::Open(path.c_str(), &PlayerSink::Callback, sink.user());
  ASSERT_NE(r, nullptr);
  ASSERT_TRUE(PlayPass(r, sink));
  std::vector<Delivery> got = sink.got();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].payload, Payload(5, 0, REC_MAX_PAYLOAD));
  // All buffers are free again; one of them grew to hold the 8,306 bytes.
  ASSERT_TRUE(WaitUntil([&] { return r->Queue().FreeCount() == OrvRecRdr::kBufCount; }));
  bool grown = false;
  std::vector<XBuf*> taken;
  while (XBuf* b = r->Queue().GetFree(0)) {
    grown |= b->GetCapacity() >= 8306;
    taken.push_back(b);
  }
  for (XBuf* b : taken) r->Queue().PutFree(b);
  EXPECT_TRUE(grown);
  r->Close();
  delete r;
}

// Entries of one number: the later replaces the earlier; a jump takes the
// latest entry at or before its time, of equal times the lowest number,
// whatever the order in the block.
TEST_F(ReaderTest, IndexEntriesAreTakenByNumberTheLaterOfEqualNumbersWinning) {
  const uint32_t p1 = 484, data = p1 + 24000;
  std::vector<uint8_t> base = IndexedThreeRecords(p1, 0);
  Put<uint16_t>(base, p1, 1);
  Put<uint32_t>(base, p1 + 2, 24000);
  Put<uint32_t>(base, p1 + 16, 20);  // the block covers 0-20 ms
  const struct {
    const char* what;
    std::vector<REC_INDEX_ENTRY> entries;
    size_t loaded;
    uint32_t pos;
  } cases[] = {
      {"the lower number first, though later in the block",
       {{2, 0, 20, data + 40}, {1, 0, 20, data + 20}},
       2,
       data + 20},
      {"the later of two equal numbers", {{1, 0, 20, data + 20}, {1, 0, 20, data + 40}}, 1, data + 40},
      {"a run of equal numbers among others",
       {{3, 0, 20, data}, {1, 0, 20, data}, {1, 0, 20, data}, {1, 0, 20, data + 40}, {2, 0, 20, data + 20}},
       3,
       data + 40},
      {"rising numbers, the latest at or before", {{1, 0, 5, data + 20}, {2, 5, 20, data + 40}}, 2, data + 40},
      {"an entry past the time is never taken", {{1, 0, 5, data + 20}, {2, 5, 21, data + 40}}, 2, data + 20},
  };
  std::string path = Path("entries.zelv");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> b = base;
    Put<uint16_t>(b, p1 + 6, (uint16_t)c.entries.size());
    memcpy(b.data() + p1 + 20, c.entries.data(), c.entries.size() * sizeof(REC_INDEX_ENTRY));
    WriteBytes(path, b);
    OrvRecRdr r(nullptr, 0);
    ASSERT_EQ(r.OpenFile(path.c_str()), OrvRecRdr::HDR_OK);
    EXPECT_EQ(r.LoadedEntries(), c.loaded);
    ASSERT_TRUE(r.Seek(20));
    EXPECT_EQ(r.LastSeekPos(), c.pos);
    r.Close();
  }
}

void CollectRecord(const XBuf& b, void* context) {
  static_cast<std::vector<std::vector<uint8_t>>*>(context)->emplace_back(b.GetData(), b.GetData() + b.GetLength());
}

// One pass read on the calling thread gives what the read thread queues: every
// record whole, up to the end or the first damaged record, and from where a
// jump puts it; a reader whose threads run refuses it.
TEST_F(ReaderTest, PassReadOnTheCallingThreadGivesTheRecordsOfThePass) {
  std::string good = Path("good.zelv");
  std::vector<uint8_t> base = MakeFile(good, 3000);
  ParsedFile pf = Parse(good);
  ASSERT_GE(pf.records.size(), 20u);
  const struct {
    const char* what;
    uint16_t damagedLen;  // of record 5, 0: none
    DWORD seekTo;         // first a jump to this time, 0: none
  } cases[] = {{"a whole file", 0, 0}, {"a record of length 4", 4, 0}, {"after a jump", 0, 1500}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> b = base;
    if (c.damagedLen) Put<uint16_t>(b, pf.records[5].pos + 2, c.damagedLen);
    std::string path = Path("pass.zelv");
    WriteBytes(path, b);
    OrvRecRdr r(nullptr, 0);
    ASSERT_EQ(r.OpenFile(path.c_str()), OrvRecRdr::HDR_OK);
    if (c.seekTo) {
      ASSERT_TRUE(r.Seek(c.seekTo));
    }
    std::vector<std::vector<uint8_t>> got;
    ASSERT_TRUE(r.ReadPass(&CollectRecord, &got));
    EXPECT_EQ(WaitForSingleObject(r.EofEvent(), 0), WAIT_OBJECT_0);
    std::vector<std::vector<uint8_t>> want;
    for (size_t i = 0; i < pf.records.size(); ++i) {
      if (c.damagedLen && i == 5) break;
      if (pf.records[i].pos < r.LastSeekPos()) continue;
      want.emplace_back(b.begin() + pf.records[i].pos, b.begin() + pf.records[i].pos + 12 + pf.records[i].payload.size());
    }
    if (c.seekTo) {
      EXPECT_LT(want.size(), pf.records.size());
    }
    EXPECT_EQ(got, want);
    // The next pass starts over from the beginning.
    got.clear();
    EXPECT_EQ(r.Seek(0), 1);
    ASSERT_TRUE(r.ReadPass(&CollectRecord, &got));
    EXPECT_EQ(got.size(), c.damagedLen ? 5u : pf.records.size());
    r.Close();
  }
  OrvRecRdr r(nullptr, 0);
  ASSERT_EQ(r.OpenFile(good.c_str()), OrvRecRdr::HDR_OK);
  ASSERT_TRUE(r.StartThreads(FALSE));
  std::vector<std::vector<uint8_t>> got;
  EXPECT_FALSE(r.ReadPass(&CollectRecord, &got));
  r.Close();
}

}  // namespace

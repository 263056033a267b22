// The writer: file layout, index entries and chaining, the size limit, and
// that closing stores every record queued before it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <ctime>
#include <thread>

#include "PlayerSink.h"
#include "SyncWriter.h"
#include "TestUtil.h"

using namespace tapetest;

namespace {

class WriterTest : public TapeTest {};

REC_FILE_INFO MakeInfo() {
  REC_FILE_INFO info{};
  info.dwWord0 = 0x11223344;
  for (int i = 0; i < 4; ++i) snprintf(info.szText[i], 64, "text %d", i);
  info.ConfID = 4711;
  snprintf(info.ConfName, 64, "Weekly review");
  info.dwLastWord = 0xCAFEBABE;
  return info;
}

TEST_F(WriterTest, GoldenLayoutOfTenSecondsWithThreeStreams) {
  PlatformTest_UseManualClock(100000);
  std::string path = Path("golden.zelv");
  SyncWriter w(path);
  ASSERT_TRUE(w.ok());
  REC_FILE_INFO info = MakeInfo();
  ASSERT_EQ(OrvRecWtr_SetFile(w.handle(), &info), 1);
  ASSERT_TRUE(w.AddStream(REC_STREAM_AUDIO, "audio"));
  ASSERT_TRUE(w.AddStream(REC_STREAM_VIDEO, "video"));
  ASSERT_TRUE(w.AddStream(REC_STREAM_COMMAND, "command"));
  EXPECT_FALSE(w.AddStream(REC_STREAM_AUDIO, "again")) << "an id registers once";

  // 10 s in 20 ms steps: audio every step, a 3-piece video frame every third
  // step, a command every 2 s. The very first video piece continues a frame
  // begun before the recording and must not be stored.
  struct Want { uint16_t id; uint32_t flags; uint32_t time; std::vector<uint8_t> payload; };
  std::vector<Want> want;
  uint32_t k = 0;
  w.Write(REC_STREAM_VIDEO, 0, Payload(REC_STREAM_VIDEO, 999, 700));
  for (uint32_t step = 0; step < 500; ++step) {
    uint32_t t = step * 20;
    auto put = [&](uint16_t id, uint32_t flags, size_t len) {
      auto p = Payload(id, k++, len);
      w.Write(id, flags, p);
      want.push_back({id, flags, t, p});
    };
    put(REC_STREAM_AUDIO, 1, 100);
    if (step % 3 == 0) {
      put(REC_STREAM_VIDEO, 1, 1400);
      put(REC_STREAM_VIDEO, 0, 1400);
      put(REC_STREAM_VIDEO, 0, 500);
    }
    if (step % 100 == 0) put(REC_STREAM_COMMAND, 1, 40);
    w.Advance(20);
  }
  EXPECT_FALSE(w.AddStream(9, "late")) << "no stream joins once data has begun";
  w.Close();

  ParsedFile pf = Parse(path);
  ASSERT_TRUE(pf.ok);
  const uint32_t p1 = 414 + 70 * 3;
  EXPECT_EQ(pf.header.dwFirstIndexPos, p1);
  EXPECT_EQ(pf.header.dwPlayDuration, 9980u) << "the time of the last record";
  EXPECT_EQ(pf.header.dwWord0, info.dwWord0);
  EXPECT_STREQ(pf.header.szText[2], "text 2");
  EXPECT_EQ(pf.header.ConfID, 4711u);
  EXPECT_STREQ(pf.header.ConfName, "Weekly review");
  EXPECT_EQ(pf.header.dwLastWord, 0xCAFEBABEu);
  EXPECT_LE(std::abs((long)time(nullptr) - pf.header.lCreateTime), 60);

  const struct { uint16_t id; const char* desc; } table[] = {
      {1, "file index"}, {2, "audio"}, {3, "video"}, {6, "command"}};
  ASSERT_EQ(pf.streams.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(+pf.streams[i].dwLen, 70u);
    EXPECT_EQ(+pf.streams[i].wID, table[i].id);
    EXPECT_STREQ(+pf.streams[i].szDesc, table[i].desc);
  }

  ASSERT_EQ(pf.blocks.size(), 1u);
  const IndexBlock& blk = pf.blocks[0];
  EXPECT_EQ(blk.pos, p1);
  EXPECT_EQ(+blk.hdr.wID, 1);
  EXPECT_EQ(+blk.hdr.dwLen, 24000u);
  EXPECT_EQ(+blk.hdr.dwNext, 0u);
  EXPECT_EQ(+blk.hdr.dwStart, 0u);
  ASSERT_FALSE(pf.records.empty());
  EXPECT_EQ(pf.records[0].pos, p1 + 24000);
  EXPECT_EQ(pf.records[0].time, 0u);

  // One entry per second (0 .. 10 s), then the closing entry.
  ASSERT_EQ(blk.entries.size(), 12u);
  for (uint32_t i = 0; i < 11; ++i) {
    const REC_INDEX_ENTRY& e = blk.entries[i];
    EXPECT_EQ(e.dwNo, i + 1);
    EXPECT_EQ(e.dwTime, i * 1000);
    EXPECT_EQ(e.dwPrevTime, i == 0 ? 0 : (i - 1) * 1000);
    // Everything before the entry's position is older than the entry; everything after is not.
    for (const Record& r : pf.records) {
      if (r.pos < e.dwPos) {
        EXPECT_LE(r.time, e.dwTime);
      } else if (i > 0) {
        EXPECT_GE(r.time, e.dwTime);
      }
    }
  }
  EXPECT_EQ(blk.entries[0].dwPos, pf.records[1].pos) << "entry 1 follows the first record";
  EXPECT_EQ(blk.entries[11].dwTime, 10000u);
  EXPECT_EQ(blk.entries[11].dwPrevTime, 10000u);
  EXPECT_EQ(+blk.hdr.dwEnd, 10000u);
  EXPECT_EQ(+blk.hdr.wCount, 12);

  ASSERT_EQ(pf.records.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(pf.records[i].id, want[i].id) << i;
    EXPECT_EQ(pf.records[i].flags, want[i].flags) << i;
    EXPECT_EQ(pf.records[i].time, want[i].time) << i;
    EXPECT_EQ(pf.records[i].payload, want[i].payload) << i;
  }
}

// Writes one 50-byte audio record per second for `seconds` seconds.
void WriteSeconds(SyncWriter& w, uint32_t seconds) {
  for (uint32_t s = 0; s < seconds; ++s) {
    w.Write(REC_STREAM_AUDIO, 1, Payload(REC_STREAM_AUDIO, s, 50));
    w.Advance(1000);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

TEST_F(WriterTest, FullIndexBlockChainsTheNextAtTheEndOfTheFile) {
  PlatformTest_UseManualClock(50000);
  std::string path = Path("long.zelv");
  SyncWriter w(path);
  ASSERT_TRUE(w.AddStream(REC_STREAM_AUDIO, "audio"));
  WriteSeconds(w, 1510);
  w.Close();

  ParsedFile pf = Parse(path);
  ASSERT_TRUE(pf.ok);
  ASSERT_EQ(pf.blocks.size(), 2u);
  const IndexBlock& b1 = pf.blocks[0];
  const IndexBlock& b2 = pf.blocks[1];
  EXPECT_EQ(b1.pos, 484u);
  EXPECT_EQ(+b1.hdr.wCount, 1498);
  EXPECT_EQ(+b1.hdr.dwNext, b2.pos);
  EXPECT_EQ(b1.entries.back().dwNo, 1498u);
  EXPECT_EQ(b1.entries.back().dwPos, b2.pos) << "the entry that filled the block points at the new block";
  EXPECT_EQ(+b1.hdr.dwEnd, 1497000u);
  EXPECT_EQ(+b2.hdr.dwStart, +b1.hdr.dwEnd);
  ASSERT_FALSE(b2.entries.empty());
  EXPECT_EQ(b2.entries[0].dwNo, 1499u);
  EXPECT_EQ(b2.entries[0].dwPrevTime, 1497000u);
  EXPECT_EQ(b2.entries[0].dwTime, 1498000u);
  EXPECT_EQ(+b2.hdr.dwNext, 0u);
  // Block 2 sits where the file ended when block 1 filled: right after record 1497's predecessor.
  std::vector<uint8_t> bytes = ReadBytes(path);
  EXPECT_EQ(Get<uint16_t>(bytes, b2.pos + 2), 24000);
  EXPECT_EQ(Get<uint16_t>(bytes, b2.pos + 4), 0);
  EXPECT_EQ(pf.records.size(), 1510u);
  EXPECT_EQ(b2.pos, 484u + 24000 + 1497 * 62);
  EXPECT_EQ(pf.header.dwPlayDuration, 1509000u);
}

TEST_F(WriterTest, ClosedBeforeAnyRecordKeepsHeaderAndTableOnly) {
  std::string path = Path("empty.zelv");
  SyncWriter w(path);
  ASSERT_TRUE(w.AddStream(REC_STREAM_AUDIO, "audio"));
  ASSERT_TRUE(w.AddStream(REC_STREAM_VIDEO, "video"));
  w.Close();
  std::vector<uint8_t> b = ReadBytes(path);
  EXPECT_EQ(b.size(), 414u + 140);
  EXPECT_EQ(Get<uint32_t>(b, 0), 344u);
}

TEST_F(WriterTest, RefusalsAndLimits) {
  std::string path = Path("refuse.zelv");
  SyncWriter w(path);
  std::vector<uint8_t> big(8295, 7);
  EXPECT_EQ(OrvRecWtr_Write(w.handle(), REC_STREAM_AUDIO, 1, big.data(), 8295), 0);
  EXPECT_EQ(OrvRecWtr_Write(nullptr, REC_STREAM_AUDIO, 1, big.data(), 10), 0);
  EXPECT_EQ(OrvRecWtr_AStreTp(nullptr, nullptr), 0);
  EXPECT_EQ(OrvRecWtr_SetFile(nullptr, nullptr), 0);
  OrvRecWtr_Close(nullptr);
  EXPECT_EQ(OrvRecWtr_IsEqual(5, 5), 1);
  EXPECT_EQ(OrvRecWtr_IsEqual(5, 6), 0);
  // A reader takes at most 51 recorded streams.
  for (WORD id = 10; id < 61; ++id) ASSERT_TRUE(w.AddStream(id, "s")) << id;
  EXPECT_FALSE(w.AddStream(61, "one too many"));
  EXPECT_EQ(OrvRecWtr_Create(Path("no/such/folder/x.zelv").c_str()), nullptr);
}

TEST_F(WriterTest, SetFileAfterDataBeganKeepsTheIndexReachable) {
  PlatformTest_UseManualClock(1000);
  std::string path = Path("late.zelv");
  SyncWriter w(path);
  ASSERT_TRUE(w.AddStream(REC_STREAM_AUDIO, "audio"));
  w.Write(REC_STREAM_AUDIO, 1, Payload(2, 0, 30));
  w.Advance(500);
  w.Write(REC_STREAM_AUDIO, 1, Payload(2, 1, 30));
  w.Settle();
  REC_FILE_INFO info = MakeInfo();
  ASSERT_EQ(OrvRecWtr_SetFile(w.handle(), &info), 1);
  w.Write(REC_STREAM_AUDIO, 1, Payload(2, 2, 30));
  w.Close();
  ParsedFile pf = Parse(path);
  ASSERT_TRUE(pf.ok);
  EXPECT_EQ(pf.header.dwFirstIndexPos, 484u);
  EXPECT_EQ(pf.header.ConfID, 4711u);
  EXPECT_EQ(pf.records.size(), 3u);
  EXPECT_EQ(pf.header.dwPlayDuration, 500u);
}

// Many producers, then an immediate close: every record queued for a
// registered stream from its first start record on is stored, and the reader
// gives back exactly those.
TEST_F(WriterTest, CloseStoresEveryQueuedRecord) {
  std::string path = Path("count.zelv");
  HRECWRITER h = OrvRecWtr_Create(path.c_str());
  ASSERT_NE(h, nullptr);
  const WORD ids[] = {REC_STREAM_AUDIO, REC_STREAM_VIDEO, REC_STREAM_SCREEN, REC_STREAM_COMMAND};
  for (WORD id : ids) {
    REC_STREAM_TYPE t{};
    t.wID = id;
    ASSERT_EQ(OrvRecWtr_AStreTp(h, &t), 1);
  }
  const int perThread = 600, videoLead = 10;  // video begins with pieces of a frame already under way
  std::atomic<int> accepted{0};
  std::vector<std::thread> producers;
  const WORD producerIds[] = {REC_STREAM_AUDIO, REC_STREAM_VIDEO, REC_STREAM_SCREEN, REC_STREAM_COMMAND, 9};
  for (WORD id : producerIds) {
    producers.emplace_back([&, id] {
      for (int k = 0; k < perThread; ++k) {
        auto p = Payload(id, k, 1400);
        DWORD flags = (id == REC_STREAM_VIDEO && k < videoLead) ? 0 : 1;
        if (OrvRecWtr_Write(h, id, flags, p.data(), (WORD)p.size()) == 1400) ++accepted;
      }
    });
  }
  for (auto& t : producers) t.join();
  OrvRecWtr_Close(h);
  ASSERT_EQ(accepted.load(), 5 * perThread);
  const size_t stored = 4 * perThread - videoLead;
  ParsedFile pf = Parse(path);
  ASSERT_TRUE(pf.ok);
  EXPECT_EQ(pf.records.size(), stored);
  for (WORD id : ids) {  // per stream, the records keep their order
    int k = id == REC_STREAM_VIDEO ? videoLead : 0;
    for (const Record& r : pf.records) {
      if (r.id == id) {
        EXPECT_EQ(r.payload, Payload(id, k++, 1400));
      }
    }
    EXPECT_EQ(k, perThread);
  }

  PlatformTest_UseManualClock(1000000);
  PlayerSink sink;
  HRECREADER r = OrvRecRdr_Open(path.c_str(), &PlayerSink::Callback, sink.user());
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(OrvRecRdr_Play(r), 1);
  ASSERT_TRUE(PumpUntil([&] { return sink.eods() == 1; }, 1000));
  EXPECT_EQ(sink.count(), stored);
  OrvRecRdr_Close(r);
}

TEST_F(WriterTest, StopsCleanlyBeforeARecordWouldCrossTheSizeLimit) {
  PlatformTest_UseManualClock(1000);
  std::string path = Path("limit.zelv");
  SyncWriter w(path);
  ASSERT_TRUE(w.AddStream(REC_STREAM_AUDIO, "audio"));
  const DWORD limit = 484 + 24000 + 10 * 112 + 50;
  w.wtr()->Rec().SetSizeLimit(limit);
  for (uint32_t k = 0; k < 20; ++k) {
    w.Write(REC_STREAM_AUDIO, 1, Payload(2, k, 100));
    w.Advance(300);
  }
  EXPECT_TRUE(w.wtr()->Rec().LimitReached());
  std::string log = PlatformTest_TakeDebugOutput();
  EXPECT_NE(log.find("OrvRec::StopAtLimit the next data record"), std::string::npos);
  w.Close();
  std::vector<uint8_t> bytes = ReadBytes(path);
  EXPECT_LE(bytes.size(), limit);
  ParsedFile pf = Parse(path);
  ASSERT_TRUE(pf.ok);
  ASSERT_EQ(pf.records.size(), 10u);
  EXPECT_EQ(pf.header.dwFirstIndexPos, 484u);
  EXPECT_EQ(pf.header.dwPlayDuration, 2700u) << "the last record stored";
  ASSERT_EQ(pf.blocks.size(), 1u);
  const auto& entries = pf.blocks[0].entries;
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(entries.back().dwTime, 3000u) << "the closing entry, made when the limit was met";
  EXPECT_EQ(entries.back().dwPos, bytes.size()) << "the closing entry points at the end";
}

TEST_F(WriterTest, StopsCleanlyWhenTheNextIndexBlockWouldCrossTheSizeLimit) {
  PlatformTest_UseManualClock(1000);
  std::string path = Path("limit2.zelv");
  SyncWriter w(path);
  ASSERT_TRUE(w.AddStream(REC_STREAM_AUDIO, "audio"));
  const DWORD limit = 484 + 24000 + 1500 * 62;
  w.wtr()->Rec().SetSizeLimit(limit);
  WriteSeconds(w, 1502);
  EXPECT_TRUE(w.wtr()->Rec().LimitReached());
  EXPECT_NE(PlatformTest_TakeDebugOutput().find("OrvRec::StopAtLimit the next index block"), std::string::npos);
  w.Close();
  ParsedFile pf = Parse(path);
  ASSERT_TRUE(pf.ok);
  EXPECT_LE(ReadBytes(path).size(), limit);
  ASSERT_EQ(pf.blocks.size(), 1u);
  EXPECT_EQ(+pf.blocks[0].hdr.wCount, 1498);
  EXPECT_EQ(+pf.blocks[0].hdr.dwNext, 0u);
  EXPECT_EQ(pf.records.size(), 1497u);
  EXPECT_EQ(pf.header.dwPlayDuration, 1496000u);
}

}  // namespace

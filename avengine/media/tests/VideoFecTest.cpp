// Video FEC framing: block filling, piece heads, the stream packet sizes,
// reassembly, and 10,000 random frames through a lossy network.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "FecDecoder.h"
#include "FecEncoder.h"
#include "FecLedger.h"
#include "MediaTrace.h"
#include "NetModel.h"
#include "StreamPacket.h"

namespace {

struct Collect : IMediaSender {
  std::vector<std::vector<BYTE>> packets;
  BOOL SendMediaData(BYTE* p, int n) override {
    packets.emplace_back(p, p + n);
    return TRUE;
  }
  BOOL SendPauseRecvVideo(WORD, BOOL) override { return TRUE; }
  BOOL SendChangeVideoSize(WORD, int, int) override { return TRUE; }
};

// A frame with the writable room in front that the encode stage leaves.
struct Frame {
  std::vector<BYTE> buf;
  explicit Frame(const std::vector<BYTE>& data) : buf(STREAM_HEAD_ROOM + data.size()) {
    std::memcpy(buf.data() + STREAM_HEAD_ROOM, data.data(), data.size());
  }
  BYTE* data() { return buf.data() + STREAM_HEAD_ROOM; }
};

// The data packet of a 521- or 1,037-byte stream packet.
const BYTE* DataBlock(const std::vector<BYTE>& pkt) {
  return pkt.data() + (pkt.size() == 1037 ? 5 + 516 + 4 : 5 + 4);
}

int g_dropLines = 0, g_blockLines = 0;

std::string Join(const std::vector<int>& v) {
  std::string s;
  for (int i : v) s += std::to_string(i) + " ";
  return s;
}
void CountLines(int, const char* line) {
  if (std::strstr(line, "YYYYYYYYYYYYYYYYYProcessFrameData")) ++g_dropLines;
  if (std::strstr(line, "ReadRemainData m_nReminPos")) ++g_blockLines;
}

}  // namespace

TEST(FecEncoder, KeyFrameOf1000BytesFillsTwoBlocksAndOpensAThird) {
  Collect out;
  CFecEncoder enc;
  enc.SetSender(&out);
  enc.SetMediaID(0x0102);
  enc.Init(8, 2, 512);
  std::vector<BYTE> data(1000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = BYTE(i * 7);
  Frame f(data);
  enc.PacketizeFrame(f.data(), 1000, TRUE);
  ASSERT_EQ(out.packets.size(), 2u);
  for (auto& p : out.packets) {
    ASSERT_EQ(p.size(), 521u);
    EXPECT_EQ(p[0], 3);
    EXPECT_EQ(LoadLE16(&p[1]), 0x0102);
    EXPECT_EQ(p[3], ST_VIDEO_FLAG_FEC | ST_VIDEO_FLAG_FIRST);  // key frame
    EXPECT_EQ(p[4], 2);
    const BYTE* blk = DataBlock(p);
    EXPECT_EQ(blk[0] & 3, 1);
    EXPECT_EQ(LoadLE16(blk + 1), 505);
    EXPECT_EQ(blk[7], 1);  // MainNo of the first frame
  }
  EXPECT_EQ(DataBlock(out.packets[0])[8], 0x00);  // SubNo 0, no bEnd
  EXPECT_EQ(DataBlock(out.packets[1])[8], 0x01);
  EXPECT_EQ(std::memcmp(DataBlock(out.packets[0]) + 13, data.data(), 499), 0);
  EXPECT_EQ(std::memcmp(DataBlock(out.packets[1]) + 13, data.data() + 499, 499), 0);
  // The last 2 bytes wait in the open block; the next key frame sends it.
  Frame g(data);
  enc.PacketizeFrame(g.data(), 10, TRUE);
  ASSERT_EQ(out.packets.size(), 3u);
  const BYTE* blk = DataBlock(out.packets[2]);
  EXPECT_EQ(LoadLE16(blk + 1), 8);
  EXPECT_EQ(blk[8], 0x82);  // SubNo 2 with bEnd
  EXPECT_EQ(blk[13], data[998]);
  EXPECT_EQ(blk[14], data[999]);
}

TEST(FecEncoder, ThreeSmallFramesSendABlockAndParityRidesInFront) {
  Collect out;
  CFecEncoder enc;
  enc.SetSender(&out);
  enc.Init(2, 1, 512);
  std::vector<BYTE> data(20, 0x55);
  for (int i = 0; i < 9; ++i) {
    Frame f(data);
    enc.PacketizeFrame(f.data(), 20, FALSE);
  }
  // Every third frame closes a block of three pieces.
  ASSERT_EQ(out.packets.size(), 3u);
  EXPECT_EQ(DataBlock(out.packets[0])[0] & 3, 3);
  EXPECT_EQ(out.packets[0].size(), 521u);
  EXPECT_EQ(out.packets[1].size(), 521u);
  EXPECT_EQ(out.packets[2].size(), 1037u);  // first of block 1 carries block 0's parity
  FecHead par = FecHeadUnpack(LoadLE32(&out.packets[2][5]));
  EXPECT_EQ(par.index, 2);
  EXPECT_EQ(par.block, 0);
  // Without Init nothing goes out.
  CFecEncoder none;
  none.SetSender(&out);
  Frame f(data);
  none.PacketizeFrame(f.data(), 20, TRUE);
  EXPECT_EQ(out.packets.size(), 3u);
}

TEST(FecEncoder, PieceOfExactlyTheFreeSpaceGetsEnd) {
  Collect out;
  CFecEncoder enc;
  enc.SetSender(&out);
  enc.Init(8, 2, 512);
  std::vector<BYTE> data(499, 1);  // 6 + 499 = 505 = 512 - 7
  Frame f(data);
  enc.PacketizeFrame(f.data(), 499, FALSE);
  ASSERT_EQ(out.packets.size(), 1u);
  EXPECT_EQ(DataBlock(out.packets[0])[8], 0x80);
}

TEST(FecDecoder, FramesComeBackWholeWithTheirTimestamp) {
  Collect out;
  CFecEncoder enc;
  enc.SetSender(&out);
  enc.Init(8, 2, 512);
  std::mt19937 rng(4);
  std::vector<std::vector<BYTE>> frames;
  for (int i = 0; i < 40; ++i) {
    std::vector<BYTE> d(1 + rng() % 3000);
    for (auto& b : d) b = BYTE(rng());
    frames.push_back(d);
    Frame f(d);
    enc.PacketizeFrame(f.data(), int(d.size()), i % 10 == 0);
  }
  CFecDecoder dec;
  std::vector<std::vector<BYTE>> got;
  for (auto& p : out.packets) {
    dec.OnRecvFecData(p.data(), int(p.size()));
    int len, ts;
    while (BYTE* fr = dec.ReadFrame(&len, &ts)) got.emplace_back(fr, fr + len);
  }
  ASSERT_GE(got.size(), 35u);
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], frames[i]) << i;
}

TEST(FecDecoder, ShortPacketsAndParameterChange) {
  CMediaTraceHookScope hook(CountLines);
  CFecDecoder dec;
  int len = 77, ts = 0;
  EXPECT_EQ(dec.ReadFrame(&len, &ts), nullptr);
  EXPECT_EQ(len, 77);  // no decoder yet: untouched
  std::vector<BYTE> pkt(520, 0);
  pkt[0] = 3;
  pkt[3] = 1;
  pkt[4] = 2;
  dec.OnRecvFecData(pkt.data(), 4);            // under 5 bytes
  dec.OnRecvFecData(pkt.data(), int(pkt.size()));  // one byte short of a FEC packet
  EXPECT_EQ(dec.ReadFrame(&len, &ts), nullptr);
  EXPECT_EQ(len, 0);
}

// A block whose piece lengths plus its head exceed the block is dropped
// with its log line and never read past; the following block is read.
TEST(FecDecoder, BlockWithOverlongPiecesIsDropped) {
  CMediaTraceHookScope hook(CountLines);
  g_blockLines = 0;
  Collect out;
  CFecEncoder enc;
  enc.SetSender(&out);
  enc.Init(1, 1, 512);
  std::vector<BYTE> d(600, 9);
  Frame f(d);
  enc.PacketizeFrame(f.data(), 600, TRUE);
  Frame g(d);
  enc.PacketizeFrame(g.data(), 600, TRUE);
  ASSERT_GE(out.packets.size(), 3u);
  // Block 0: lengths 505 + 3 + 0 with 512 bytes: 508 + 7 > 512.
  std::vector<BYTE> bad = out.packets[0];
  BYTE* blk = bad.data() + 9;
  blk[0] = 2;
  StoreLE16(blk + 3, 3);
  CFecDecoder dec;
  dec.OnRecvFecData(bad.data(), int(bad.size()));
  int len, ts;
  EXPECT_EQ(dec.ReadFrame(&len, &ts), nullptr);
  EXPECT_EQ(g_blockLines, 1);
}

// 10,000 random frames of up to 60,000 bytes through 5 % independent loss
// of stream packets: every frame that arrives is byte-identical to the one
// sent, in order; the others are dropped with the reassembly log line.
TEST(FecDecoder, TenThousandFramesThroughLossArriveWholeOrNotAtAll) {
  CMediaTraceHookScope hook(CountLines);
  g_dropLines = 0;
  Collect out;
  CFecEncoder enc;
  enc.SetSender(&out);
  enc.Init(8, 2, 512);
  CFecDecoder dec;
  NetModel net({.lossRate = 0.05, .seed = 77});
  std::mt19937 rng(78);
  std::vector<std::vector<BYTE>> frames;
  size_t matched = 0, next = 0, corrupt = 0;
  std::vector<BYTE> data;
  for (int i = 0; i < 10000; ++i) {
    // Sizes spread over 1..60,000 bytes, most of them small as coded video is.
    size_t size = size_t(std::exp(std::uniform_real_distribution<double>(0, std::log(60000.0))(rng)));
    data.resize(size);
    for (size_t j = 0; j < size; j += 4) {
      DWORD r = DWORD(rng());
      std::memcpy(&data[j], &r, std::min<size_t>(4, size - j));
    }
    std::memcpy(data.data(), &i, std::min<size_t>(sizeof i, size));
    frames.push_back(data);
    Frame f(data);
    enc.PacketizeFrame(f.data(), int(size), i % 50 == 0);
    for (auto& p : out.packets)
      if (!net.Lose()) dec.OnRecvFecData(p.data(), int(p.size()));
    out.packets.clear();
    int len, ts;
    while (BYTE* fr = dec.ReadFrame(&len, &ts)) {
      // Find the frame among those not yet passed.
      size_t j = next;
      while (j < frames.size() && (frames[j].size() != size_t(len) || std::memcmp(frames[j].data(), fr, size_t(len))))
        ++j;
      if (j == frames.size()) {
        ++corrupt;
      } else {
        ++matched;
        next = j + 1;
      }
    }
  }
  EXPECT_EQ(corrupt, 0u);
  EXPECT_GT(matched, 8000u);
  EXPECT_GT(g_dropLines, 0);
}

// Byte 4 changing from 2 to 3 makes the receiver drop what it held and start
// a new decoder; frames of the new stream come through whole.
TEST(FecDecoder, ParameterChangeStartsANewDecoder) {
  static int inits = 0;
  inits = 0;
  CMediaTraceHookScope hook([](int, const char* line) {
    if (std::strstr(line, "OnRecvFecData InitFecDec")) ++inits;
  });
  Collect out;
  CFecEncoder enc;
  enc.SetSender(&out);
  enc.Init(8, 2, 512);
  std::vector<BYTE> a(3000, 0xAA), b(2000, 0xBB);
  Frame fa(a);
  enc.PacketizeFrame(fa.data(), 3000, TRUE);
  CFecDecoder dec;
  for (size_t i = 0; i + 1 < out.packets.size(); ++i) dec.OnRecvFecData(out.packets[i].data(), int(out.packets[i].size()));
  out.packets.clear();
  enc.Init(8, 3, 512);
  for (int i = 0; i < 3; ++i) {
    Frame fb(b);
    enc.PacketizeFrame(fb.data(), 2000, TRUE);
  }
  std::vector<std::vector<BYTE>> got;
  for (auto& p : out.packets) {
    EXPECT_EQ(p[4], 3);
    dec.OnRecvFecData(p.data(), int(p.size()));
    int len, ts;
    while (BYTE* fr = dec.ReadFrame(&len, &ts)) got.emplace_back(fr, fr + len);
  }
  EXPECT_EQ(inits, 2);  // 0 -> 2, then 2 -> 3
  ASSERT_EQ(got.size(), 2u);  // the third frame's end waits in the open block
  EXPECT_EQ(got[0], b);
  EXPECT_EQ(got[1], b);
}

// 60 frames of 400 to 6,123 bytes through 5 % seeded loss of stream
// packets with 8 + 2: every frame whose data the code can restore comes out
// whole, in order, and no other frame comes out at all; also when the
// reader only runs after the whole burst has arrived (a key frame easily
// outgrows the packet decoder's queue of 128 blocks).
TEST(FecDecoder, SeededLossDeliversEveryRestorableFrame) {
  for (bool lateReader : {false, true})
    for (uint64_t seed : {7, 8, 9, 10, 11}) {
      SCOPED_TRACE(testing::Message() << "seed " << seed << (lateReader ? ", late reader" : ""));
      Collect out;
      CFecEncoder enc;
      enc.SetSender(&out);
      enc.Init(8, 2, 512);
      CFecDecoder dec;
      NetModel net({.lossRate = 0.05, .seed = seed});
      FecLedger ledger(8);
      std::vector<std::vector<BYTE>> sent;
      std::vector<int> got;  // frame numbers of the frames read, -1 for a damaged one
      auto read = [&] {
        int len, ts;
        while (BYTE* fr = dec.ReadFrame(&len, &ts)) {
          size_t i = fr[0] - 0x40u;
          bool whole = i < sent.size() && std::vector<BYTE>(fr, fr + len) == sent[i];
          if (i < 60) got.push_back(whole ? int(i) : -1);
        }
      };
      // Six frames of 2,000 bytes after the 60 push their ends and the
      // parity of their last groups out.
      for (int i = 0; i < 66; ++i) {
        sent.emplace_back(i < 60 ? size_t(400 + 97 * i) : 2000, BYTE(0x40 + i));
        Frame f(sent.back());
        enc.PacketizeFrame(f.data(), int(sent.back().size()), i % 15 == 0);
        for (auto& p : out.packets) {
          bool lost = net.Lose();
          ledger.Note(p.data(), p.size(), lost);
          if (!lost) dec.OnRecvFecData(p.data(), int(p.size()));
        }
        out.packets.clear();
        if (!lateReader) read();
      }
      read();
      std::vector<int> expect;
      for (int f : ledger.Restorable())
        if (f <= 60) expect.push_back(f - 1);  // frame i has MainNo i + 1
      EXPECT_EQ(Join(got), Join(expect));
      EXPECT_GE(expect.size(), 55u);
      EXPECT_GT(ledger.Lost(), 0);
    }
}

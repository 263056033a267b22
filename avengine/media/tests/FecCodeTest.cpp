// Packet FEC code: the Reed-Solomon parameters, recovery from any k of n,
// the parity schedule, ordered and forced release, residual loss.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "../../../tests/servers/media/NetModel.h"
#include "FecPacketDecoder.h"
#include "FecPacketEncoder.h"
#include "RsCode.h"

namespace {

struct Shape {
  int k, m;
};
// 8 + 2 as video uses it, and the block shapes of the audio FEC table.
const Shape kShapes[] = {{8, 2}, {6, 6}, {8, 16}, {12, 12}, {16, 32}, {32, 32}};

struct Sent {
  WORD block;
  int index;
  std::vector<BYTE> payload;
};

// Encodes `blocks` blocks of random payloads; returns the packets in
// sending order (parity first, then the data packet, per call) and the data.
std::vector<Sent> EncodeStream(int k, int m, int len, int blocks, std::mt19937& rng,
                               std::vector<Sent>* data) {
  CFecPacketEncoder enc(k + m, k, len);
  CFecPacket in(len);
  std::vector<Sent> out;
  for (int b = 0; b < blocks; ++b) {
    for (int i = 0; i < k; ++i) {
      for (int j = 0; j < len; ++j) in.GetPayload()[j] = BYTE(rng());
      in.SetLength(len);
      CFecPacket* d;
      CFecPacket** par;
      int count;
      EXPECT_TRUE(enc.Encode(&in, &d, &par, &count));
      for (int p = 0; p < count; ++p) {
        FecHead h = FecHeadUnpack(par[p]->GetHead());
        out.push_back({h.block, h.index, {par[p]->GetPayload(), par[p]->GetPayload() + len}});
      }
      FecHead h = FecHeadUnpack(d->GetHead());
      EXPECT_EQ(h.block, WORD(b));
      EXPECT_EQ(h.index, i);
      EXPECT_EQ(h.k, k);
      EXPECT_EQ(h.m, m);
      Sent s{h.block, h.index, {d->GetPayload(), d->GetPayload() + len}};
      out.push_back(s);
      data->push_back(s);
    }
  }
  return out;
}

std::unique_ptr<CFecPacket> MakePacket(const Sent& s, int k, int m) {
  auto p = std::make_unique<CFecPacket>(int(s.payload.size()));
  p->SetHead(FecHeadPack({s.block, s.index, m, k}));
  std::copy(s.payload.begin(), s.payload.end(), p->GetPayload());
  return p;
}

// Pushes the packets that `keep` lets through and collects what is released.
std::vector<Sent> Receive(const std::vector<Sent>& wire, int k, int m, const std::function<bool(const Sent&)>& keep) {
  CFecPacketDecoder dec(200);
  std::vector<Sent> got;
  int len = int(wire.front().payload.size());
  CFecPacket out(len);
  auto drain = [&] {
    while (dec.Pop(&out) > 0) {
      FecHead h = FecHeadUnpack(out.GetHead());
      got.push_back({h.block, h.index, {out.GetPayload(), out.GetPayload() + out.GetLength()}});
    }
  };
  for (const Sent& s : wire) {
    if (!keep(s)) continue;
    auto p = MakePacket(s, k, m);
    EXPECT_TRUE(dec.Push(p.get()));
    drain();
  }
  dec.Flush();
  drain();
  return got;
}

void ExpectSame(const std::vector<Sent>& got, const std::vector<Sent>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    ASSERT_EQ(got[i].block, want[i].block) << i;
    ASSERT_EQ(got[i].index, want[i].index) << i;
    ASSERT_EQ(got[i].payload, want[i].payload) << "block " << got[i].block << " index " << got[i].index;
  }
}

}  // namespace

// Every codeword the code builds has the generator's roots alpha^1..alpha^m
// as zeros when read with D[0] as the highest coefficient.
TEST(RsCode, CodewordsVanishAtTheGeneratorRoots) {
  std::mt19937 rng(11);
  for (Shape s : kShapes) {
    CRsCode code(s.m);
    ASSERT_TRUE(code.IsValid());
    for (int trial = 0; trial < 20; ++trial) {
      std::vector<BYTE> cw(size_t(s.k + s.m));
      for (int i = 0; i < s.k; ++i) cw[size_t(i)] = BYTE(rng());
      std::vector<const BYTE*> d;
      std::vector<BYTE*> p;
      for (int i = 0; i < s.k; ++i) d.push_back(&cw[size_t(i)]);
      for (int j = 0; j < s.m; ++j) p.push_back(&cw[size_t(s.k + j)]);
      code.Encode(d.data(), s.k, p.data(), 1);
      for (int r = 1; r <= s.m; ++r)
        ASSERT_EQ(CRsCode::Eval(cw.data(), s.k + s.m, CRsCode::Exp(r)), 0) << s.k << "+" << s.m << " root " << r;
      // And not at alpha^0 or alpha^(m+1) in general: the roots start at alpha^1.
    }
  }
  // The field is the one of 0x11D: alpha^8 = x^4 + x^3 + x^2 + 1.
  EXPECT_EQ(CRsCode::Exp(8), 0x1D);
  EXPECT_EQ(CRsCode::Mul(0x80, 0x02), 0x1D);
  // One parity byte of a single data byte 1 with m = 1 is alpha (x mod (x + alpha)).
  CRsCode one(1);
  BYTE d = 1, p = 0;
  const BYTE* dp = &d;
  BYTE* pp = &p;
  one.Encode(&dp, 1, &pp, 1);
  EXPECT_EQ(p, 2);
}

TEST(RsCode, LimitsOfTheCoder) {
  EXPECT_FALSE(CRsCode(0).IsValid());
  EXPECT_FALSE(CRsCode(33).IsValid());
  EXPECT_TRUE(CRsCode(32).IsValid());
  EXPECT_FALSE(CFecPacketEncoder(9, 0, 512).IsValid());
  EXPECT_FALSE(CFecPacketEncoder(33, 33, 512).IsValid());
  EXPECT_FALSE(CFecPacketEncoder(65, 32, 512).IsValid());
  EXPECT_FALSE(CFecPacketEncoder(10, 8, 513).IsValid());
  EXPECT_TRUE(CFecPacketEncoder(64, 32, 512).IsValid());
  CFecPacketEncoder bad(10, 8, 0);
  CFecPacket in(16);
  CFecPacket* d;
  CFecPacket** par;
  int count;
  EXPECT_FALSE(bad.Encode(&in, &d, &par, &count));
}

// 8 + 2: block 0 carries no parity; data packets 0 and 1 of block 1 each
// bring one parity packet of block 0 (indices 8 and 9).
TEST(FecPacketEncoder, ParityOfBlockRidesOnNextBlock) {
  CFecPacketEncoder enc(10, 8, 512);
  CFecPacket in(512);
  std::vector<std::pair<int, int>> seen;  // (data index, parity index) per call
  for (int call = 0; call < 24; ++call) {
    CFecPacket* d;
    CFecPacket** par;
    int count;
    ASSERT_TRUE(enc.Encode(&in, &d, &par, &count));
    FecHead dh = FecHeadUnpack(d->GetHead());
    EXPECT_EQ(dh.block, call / 8);
    if (call % 8 < 2 && call >= 8) {
      ASSERT_EQ(count, 1) << call;
      FecHead ph = FecHeadUnpack(par[0]->GetHead());
      EXPECT_EQ(ph.block, call / 8 - 1);
      EXPECT_EQ(ph.index, 8 + call % 8);
      EXPECT_EQ(par[0]->GetLength(), 512);
    } else {
      EXPECT_EQ(count, 0) << call;
    }
  }
  // Later packets must keep the first packet's length.
  CFecPacket other(400);
  other.SetLength(400);
  CFecPacket* d;
  CFecPacket** par;
  int count;
  EXPECT_FALSE(enc.Encode(&other, &d, &par, &count));
}

// For every shape, each parity packet of every block but the last is sent
// exactly once, and never more than ceil(m / k) with one data packet.
TEST(FecPacketEncoder, EveryParityPacketIsReleasedOnce) {
  std::mt19937 rng(3);
  for (Shape s : kShapes) {
    std::vector<Sent> data;
    auto wire = EncodeStream(s.k, s.m, 4, 6, rng, &data);
    std::set<std::pair<int, int>> parity;
    for (const Sent& p : wire) {
      if (p.index >= s.k) {
        EXPECT_TRUE(parity.insert({p.block, p.index}).second);
      }
    }
    int fullBlocks = 0;
    for (int b = 0; b < 6; ++b) {
      int n = 0;
      for (int j = 0; j < s.m; ++j) n += parity.count({b, s.k + j}) ? 1 : 0;
      if (n == s.m) ++fullBlocks;
    }
    // The parity of the last block (and with m > k possibly the one before) is cut off.
    EXPECT_GE(fullBlocks, 6 - 1 - (s.m - 1) / s.k) << s.k << "+" << s.m;
  }
}

// Every pattern of up to m lost packets of a block restores it bit for bit
// (exhaustively for 8 + 2 and 6 + 6, sampled for the larger shapes); more
// losses release the present data packets in order once the block is forced out.
TEST(FecPacketDecoder, AnyErasurePatternUpToMRestoresTheBlock) {
  std::mt19937 rng(5);
  for (Shape s : kShapes) {
    const int n = s.k + s.m;
    const int blocks = 4 + (s.m + s.k - 1) / s.k;
    std::vector<Sent> data;
    auto wire = EncodeStream(s.k, s.m, 24, blocks, rng, &data);
    std::vector<std::vector<int>> patterns;
    if (n <= 12) {
      for (unsigned mask = 0; mask < (1u << n); ++mask) {
        if (__builtin_popcount(mask) <= s.m + 1) {
          std::vector<int> p;
          for (int i = 0; i < n; ++i)
            if (mask >> i & 1) p.push_back(i);
          patterns.push_back(p);
        }
      }
    } else {
      for (int lost = 1; lost <= s.m + 1; ++lost)
        for (int t = 0; t < 6; ++t) {
          std::vector<int> all(static_cast<size_t>(n));
          for (int i = 0; i < n; ++i) all[size_t(i)] = i;
          std::shuffle(all.begin(), all.end(), rng);
          all.resize(size_t(lost));
          patterns.push_back(all);
        }
      std::vector<int> allData;
      for (int i = 0; i < s.k && i < s.m; ++i) allData.push_back(i);
      patterns.push_back(allData);
    }
    for (const auto& pattern : patterns) {
      std::set<int> lost(pattern.begin(), pattern.end());
      auto got = Receive(wire, s.k, s.m, [&](const Sent& p) { return !(p.block == 1 && lost.count(p.index)); });
      std::vector<Sent> want;
      for (const Sent& d : data)
        if (int(lost.size()) <= s.m || d.block != 1 || !lost.count(d.index)) want.push_back(d);
      SCOPED_TRACE(testing::Message() << s.k << "+" << s.m << " lost " << lost.size());
      ExpectSame(got, want);
      if (HasFatalFailure()) return;
    }
  }
}

TEST(FecPacketDecoder, ReceiverStartingMidStreamReleasesFromFirstBlockSeen) {
  std::mt19937 rng(9);
  std::vector<Sent> data;
  auto wire = EncodeStream(8, 2, 16, 8, rng, &data);
  auto got = Receive(wire, 8, 2, [](const Sent& p) { return p.block >= 3; });
  std::vector<Sent> want;
  for (const Sent& d : data)
    if (d.block >= 3) want.push_back(d);
  ExpectSame(got, want);
}

TEST(FecPacketDecoder, WholeBlockLostIsSkipped) {
  std::mt19937 rng(10);
  std::vector<Sent> data;
  auto wire = EncodeStream(8, 2, 16, 8, rng, &data);
  auto got = Receive(wire, 8, 2, [](const Sent& p) { return p.block != 2; });
  std::vector<Sent> want;
  for (const Sent& d : data)
    if (d.block != 2) want.push_back(d);
  ExpectSame(got, want);
}

TEST(FecPacketDecoder, RefusesMismatchedAndDuplicatePackets) {
  CFecPacketDecoder dec(0);  // out of range: 80
  CFecPacket p(16);
  p.SetHead(FecHeadPack({5, 0, 2, 8}));
  EXPECT_TRUE(dec.Push(&p));
  p.SetHead(FecHeadPack({5, 1, 3, 8}));  // other n
  EXPECT_FALSE(dec.Push(&p));
  p.SetHead(FecHeadPack({5, 12, 2, 8}));  // index not below n
  EXPECT_FALSE(dec.Push(&p));
  p.SetHead(FecHeadPack({5, 1, 2, 8}));
  p.SetLength(15);  // other payload length
  EXPECT_FALSE(dec.Push(&p));
  p.SetLength(16);
  EXPECT_TRUE(dec.Push(&p));
  EXPECT_FALSE(dec.Push(&p));  // duplicate index of an open block
  CFecPacket small(8);
  EXPECT_EQ(dec.Pop(&small), 0);  // too small to take a 16-byte packet
  CFecPacket out(16);
  EXPECT_EQ(dec.Pop(&out), 2);
  EXPECT_EQ(dec.Pop(&out), 1);
  EXPECT_EQ(dec.Pop(&out), 0);
}

// A sender whose block numbers restart at 0: eight late packets are dropped
// for every one accepted, until a block from the accepted ones is released;
// then the stream is followed again.
TEST(FecPacketDecoder, StreamRestartIsFollowedAfterLatePackets) {
  std::mt19937 rng(12);
  std::vector<Sent> first, second;
  auto wire1 = EncodeStream(8, 2, 8, 30, rng, &first);
  auto wire2 = EncodeStream(8, 2, 8, 30, rng, &second);
  CFecPacketDecoder dec(200);
  CFecPacket out(8);
  for (const Sent& s : wire1) {
    auto p = MakePacket(s, 8, 2);
    dec.Push(p.get());
    while (dec.Pop(&out)) {
    }
  }
  std::vector<Sent> got;
  for (const Sent& s : wire2) {
    auto p = MakePacket(s, 8, 2);
    EXPECT_TRUE(dec.Push(p.get()));
    while (dec.Pop(&out) > 0) {
      FecHead h = FecHeadUnpack(out.GetHead());
      got.push_back({h.block, h.index, {out.GetPayload(), out.GetPayload() + 8}});
    }
  }
  ASSERT_FALSE(got.empty());
  // After the catch-up the tail of the new stream arrives whole and in order.
  std::vector<Sent> tail(second.end() - 8 * 5, second.end() - 8);
  std::vector<Sent> gotTail;
  for (const Sent& g : got)
    if (g.block >= 25 && g.block < 29) gotTail.push_back(g);
  ExpectSame(gotTail, tail);
}

namespace {
// Data packets lost after FEC over a long seeded run.
double ResidualLoss(int k, int m, double loss, double burst, int blocks, uint64_t seed) {
  const int len = 8;
  CFecPacketEncoder enc(k + m, k, len);
  CFecPacketDecoder dec(200);
  NetModel net({.lossRate = loss, .meanBurst = burst, .seed = seed});
  CFecPacket in(len), out(len);
  long delivered = 0, wrong = 0;
  DWORD expectSeq = 0;
  auto drain = [&] {
    while (dec.Pop(&out) > 0) {
      DWORD seq = LoadLE32(out.GetPayload());
      if (seq < expectSeq) ++wrong;  // out of order or duplicated
      expectSeq = seq + 1;
      if (LoadLE32(out.GetPayload() + 4) != seq * 2654435761u) ++wrong;
      ++delivered;
    }
  };
  DWORD seq = 0;
  for (int b = 0; b < blocks; ++b)
    for (int i = 0; i < k; ++i, ++seq) {
      StoreLE32(in.GetPayload(), seq);
      StoreLE32(in.GetPayload() + 4, seq * 2654435761u);
      in.SetLength(len);
      CFecPacket* d;
      CFecPacket** par;
      int count;
      enc.Encode(&in, &d, &par, &count);
      for (int p = 0; p < count; ++p)
        if (!net.Lose()) dec.Push(par[p]);
      if (!net.Lose()) dec.Push(d);
      drain();
    }
  dec.Flush();
  drain();
  EXPECT_EQ(wrong, 0);
  return 1.0 - double(delivered) / double(seq);
}
}  // namespace

// 5 % independent loss on 8 + 2: a data packet is lost when it and at least
// two of the other nine are lost: 0.05 * P(Bin(9, 0.05) >= 2) = 0.356 %.
TEST(FecPacketDecoder, ResidualLossUnderIndependentLossMatchesBinomial) {
  double residual = ResidualLoss(8, 2, 0.05, 1.0, 40000, 2024);
  double q = 0.95, p = 0.05;
  double expect = p * (1 - std::pow(q, 9) - 9 * p * std::pow(q, 8));
  EXPECT_NEAR(residual, expect, expect * 0.12) << "residual " << residual;
  // The parity of the last block is never sent, which the run is long enough to hide.
}

// A data packet whose time has come is passed without its recovery: what
// follows it in the block (and the next blocks) is released at once, and
// the packet, restored by its parity or arriving itself later, is not
// released. With the next packet missing too, that one is passed next.
TEST(FecPacketDecoder, APassedPacketIsNotReleasedWhenItComesLater) {
  std::mt19937 rng(5);
  std::vector<Sent> data;
  const std::vector<Sent> wire = EncodeStream(6, 6, 40, 3, rng, &data);
  struct Case {
    std::vector<int> lost;  // data indices of block 0 lost
    bool lateItself;        // the lost packet arrives itself after the pass
  } cases[] = {{{0}, false}, {{3}, false}, {{5}, false}, {{2, 3}, false}, {{1}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "first lost " << c.lost.front() << ", " << c.lost.size() << " lost");
    CFecPacketDecoder dec(200);
    CFecPacket out(40);
    std::vector<int> got;  // block * 6 + index, in release order
    auto drain = [&] {
      while (dec.Pop(&out) > 0) {
        FecHead h = FecHeadUnpack(out.GetHead());
        got.push_back(h.block * 6 + h.index);
      }
    };
    auto lost = [&](const Sent& s) {
      return s.block == 0 && s.index < 6 && std::count(c.lost.begin(), c.lost.end(), s.index) > 0;
    };
    size_t i = 0;
    // Block 0 as far as it came.
    for (; i < wire.size() && wire[i].block == 0 && wire[i].index < 6; ++i)
      if (!lost(wire[i])) {
        EXPECT_TRUE(dec.Push(MakePacket(wire[i], 6, 6).get()));
      }
    drain();
    for (size_t n = 0; n < c.lost.size(); ++n) {
      EXPECT_TRUE(dec.SkipMissing());
      drain();
    }
    if (c.lateItself)
      for (const Sent& s : wire)
        if (lost(s)) {
          EXPECT_TRUE(dec.Push(MakePacket(s, 6, 6).get()));
        }
    // The rest of the stream, block 0's parity with it.
    for (; i < wire.size(); ++i) EXPECT_TRUE(dec.Push(MakePacket(wire[i], 6, 6).get()));
    dec.Flush();
    drain();
    std::vector<int> want;
    for (int s = 0; s < 18; ++s)
      if (s >= 6 || std::count(c.lost.begin(), c.lost.end(), s) == 0) want.push_back(s);
    EXPECT_EQ(got, want);
  }
  CFecPacketDecoder empty(200);
  EXPECT_FALSE(empty.SkipMissing());
}

// Stream packet heads and control messages: layouts, lengths, size checks.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "MediaProtocol.h"
#include "StreamPacket.h"

TEST(StreamPacket, FecHeadFieldsPackIntoOneWord) {
  FecHead h{0xFFFF, 9, 2, 8};
  DWORD v = FecHeadPack(h);
  EXPECT_EQ(v & 0xFFFF, 0xFFFFu);
  EXPECT_EQ(v >> 16 & 0x3F, 9u);
  EXPECT_EQ(v >> 22 & 0x1F, 1u);
  EXPECT_EQ(v >> 27 & 0x1F, 7u);
  FecHead back = FecHeadUnpack(v);
  EXPECT_EQ(back.block, 0xFFFF);
  EXPECT_EQ(back.index, 9);
  EXPECT_EQ(back.m, 2);
  EXPECT_EQ(back.k, 8);
  FecHead big = FecHeadUnpack(FecHeadPack({0, 63, 32, 32}));
  EXPECT_EQ(big.m, 32);
  EXPECT_EQ(big.k, 32);
}

TEST(StreamPacket, LengthIsCheckedPerKindBeforeReading) {
  struct Case {
    std::vector<BYTE> pkt;
    bool ok;
  } cases[] = {
      {{}, false},
      {{1}, true},                       // a hello's content is not examined
      {{1, 5, 0}, true},
      {{3, 1, 0, 0, 0}, false},          // video under 6
      {{3, 1, 0, 0, 0, 0}, true},
      {{4, 1, 0, 0, 0}, false},          // audio under 6
      {{4, 1, 0, 0, 0, 0}, true},
      {{2, 0, 0, 0, 0, 0, 0}, false},    // kind 2 ignored
      {{9}, false},
  };
  for (auto& c : cases) EXPECT_EQ(StreamPacketCheck(c.pkt.data(), int(c.pkt.size())), c.ok) << int(c.pkt.size());
  ST_MEDIA_LOSS_REPORT r{};
  r.bType = ST_PACKET_LOSS_REPORT;
  r.wStatsLen = 32;
  EXPECT_TRUE(StreamPacketCheck(reinterpret_cast<BYTE*>(&r), 39));
  EXPECT_FALSE(StreamPacketCheck(reinterpret_cast<BYTE*>(&r), 38));
  r.wStatsLen = 31;
  EXPECT_FALSE(StreamPacketCheck(reinterpret_cast<BYTE*>(&r), 39));
}

TEST(StreamPacket, HeadsAreWrittenInPlace) {
  BYTE buf[16] = {};
  WriteVideoPieceHead(buf, 0x1234, true, true, 64, 0);
  EXPECT_EQ(buf[0], 3);
  EXPECT_EQ(LoadLE16(buf + 1), 0x1234);
  EXPECT_EQ(buf[3], 0x06);
  EXPECT_EQ(buf[4], 0);  // frame number modulo 64
  WriteAudioHead(buf, 7, 9, 2, 65535);
  EXPECT_EQ(buf[0], 4);
  EXPECT_EQ(buf[3], 9 | 2 << 5);
  EXPECT_EQ(LoadLE16(buf + 4), 65535);
}

TEST(MediaProtocol, ClientMessagesHaveTheirSizes) {
  BYTE b[1600];
  EXPECT_EQ(MdBuildHello(b), 2);
  EXPECT_EQ(LoadLE16(b), 0x1128);
  EXPECT_EQ(MdBuildLogin(b, 3, 0xAABBCCDD), 16);
  EXPECT_EQ(LoadLE16(b), 0x1101);
  EXPECT_EQ(LoadLE32(b + 2), 22u);
  EXPECT_EQ(LoadLE16(b + 8), 6);
  EXPECT_EQ(LoadLE32(b + 12), 0xAABBCCDDu);
  EXPECT_EQ(MdBuildStopRecv(b, true, 3), 12);
  EXPECT_EQ(MdBuildPauseRecvVideo(b, 3, true), 13);
  EXPECT_EQ(MdBuildKeepAlive(b), 10);
  EXPECT_EQ(MdBuildTcpRelay(b, true), 11);
  EXPECT_EQ(b[10], 1);
  EXPECT_EQ(MdBuildChangeVideoSize(b, 3, 240, 226), 16);
  EXPECT_EQ(LoadLE16(b + 14), 1);
  MdBuildChangeVideoSize(b, 3, 240, 225);
  EXPECT_EQ(LoadLE16(b + 14), 0);
  std::vector<BYTE> pkt(1491, 4);
  EXPECT_EQ(MdBuildUdpData(b, pkt.data(), 1490), 1500);
  EXPECT_EQ(MdBuildUdpData(b, pkt.data(), 1491), 0);  // too long to relay
}

TEST(MediaProtocol, ServerMessagesAreTakenOnlyAtTheirExactSize) {
  BYTE b[200];
  WORD ports[] = {9001, 9002, 0};
  int n = MdBuildLoginResponse(b, 0, ports);
  ASSERT_EQ(n, 138);
  MdMessage m;
  ASSERT_EQ(MdParseServerMessage(b, 138, &m), MdParse::Ok);
  EXPECT_EQ(m.wPorts[0], 9001);
  EXPECT_EQ(m.wPorts[1], 9002);
  EXPECT_EQ(m.wPorts[2], 0);
  EXPECT_EQ(MdParseServerMessage(b, 137, &m), MdParse::BadSize);
  EXPECT_EQ(MdParseServerMessage(b, 139, &m), MdParse::BadSize);
  // A port list without its terminating 0 is cut to 63 ports.
  for (int i = 0; i < 64; ++i) StoreLE16(b + 10 + 2 * i, WORD(7000 + i));
  ASSERT_EQ(MdParseServerMessage(b, 138, &m), MdParse::Ok);
  EXPECT_EQ(m.wPorts[62], 7062);
  EXPECT_EQ(m.wPorts[63], 0);

  StoreLE32(b + 2, 21);
  EXPECT_EQ(MdParseServerMessage(b, 138, &m), MdParse::BadVersion);
  MdBuildHeader(b, 0x1999, 0, 0);
  EXPECT_EQ(MdParseServerMessage(b, 10, &m), MdParse::Unknown);
  EXPECT_EQ(MdParseServerMessage(b, 9, &m), MdParse::Short);

  BYTE pkt[20] = {4, 1, 0};
  n = MdBuildUdpData(b, pkt, 20);
  ASSERT_EQ(MdParseServerMessage(b, n, &m), MdParse::Ok);
  EXPECT_EQ(m.nDataLen, 20);
  EXPECT_EQ(m.pData, b + 10);
  StoreLE16(b + 8, 21);  // wDataLen one more than carried
  EXPECT_EQ(MdParseServerMessage(b, n, &m), MdParse::BadRelay);

  n = MdBuildRecvListNotify(b, 5, true);
  ASSERT_EQ(MdParseServerMessage(b, n, &m), MdParse::Ok);
  EXPECT_EQ(m.wMediaID, 5);
  EXPECT_EQ(m.bByte, 1);
  n = MdBuildSizeResponse(b, 1);
  ASSERT_EQ(MdParseServerMessage(b, n, &m), MdParse::Ok);
  EXPECT_EQ(m.wSizeType, 1);
  n = MdBuildMediaIdResponse(b, RESPONSE_MD_START_RECV_AUDIO, 0, 77);
  ASSERT_EQ(MdParseServerMessage(b, n, &m), MdParse::Ok);
  EXPECT_EQ(m.wMediaID, 77);
  EXPECT_EQ(MdParseServerMessage(b, n + 1, &m), MdParse::BadSize);
}

TEST(MediaProtocol, KeepAliveOncePerSecondAfterTwentySecondsOfSilence) {
  MdKeepAlive ka;
  const DWORD t = 50000;  // a machine's tick count well past 20 s
  EXPECT_TRUE(ka.Due(t));  // no answer yet: send from the first connection
  ka.OnSent(t);
  EXPECT_FALSE(ka.Due(t + 999));
  EXPECT_TRUE(ka.Due(t + 1000));
  ka.OnSent(t + 1000);
  ka.OnAnswer(t + 1100);
  EXPECT_FALSE(ka.Due(t + 5000));
  EXPECT_FALSE(ka.Due(t + 1100 + 20000));
  EXPECT_TRUE(ka.Due(t + 1100 + 20001));
  // Across the 32-bit wrap of the tick count.
  MdKeepAlive w;
  w.OnAnswer(0xFFFFF000u);
  w.OnSent(0xFFFFF000u);
  EXPECT_FALSE(w.Due(0x00001000u));
  EXPECT_TRUE(w.Due(0xFFFFF000u + 20001u));
}

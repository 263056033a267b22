// Media-server control messages against golden bytes laid out by hand from
// the protocol's offsets: what the client builds, what the server double
// builds, and what both parsers read out of those bytes.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "ByteLayout.h"
#include "MediaProtocol.h"

namespace {

using Bytes = std::vector<BYTE>;

struct Msg : veltest::ByteLayout<Msg> {
  using ByteLayout::ByteLayout;
  // Header: command, version 22, result, payload length.
  Msg& head(unsigned cmd, unsigned result, unsigned dataLen) {
    return u16(0, cmd).u32(2, 22).u16(6, result).u16(8, dataLen);
  }
};

Msg Head(size_t size, unsigned cmd, unsigned result = 0) {
  return std::move(Msg(size).head(cmd, result, unsigned(size) - 10));
}

struct Case {
  const char* name;
  std::function<int(BYTE*)> build;
  Bytes golden;
  std::function<void(const MdMessage&)> check;  // fields the parser reads out
};

const BYTE kRelayed[3] = {4, 1, 0};

std::vector<Case> ClientCases() {
  return {
      {"hello", [](BYTE* b) { return MdBuildHello(b); }, Msg(2).u16(0, 0x1128).b, [](const MdMessage&) {}},
      {"login", [](BYTE* b) { return MdBuildLogin(b, 0x0203, 0xAABBCCDD); },
       Head(16, 0x1101).u16(10, 0x0203).u32(12, 0xAABBCCDD).b,
       [](const MdMessage& m) {
         EXPECT_EQ(m.wMediaID, 0x0203);
         EXPECT_EQ(m.dwValue, 0xAABBCCDDu);
       }},
      {"start receiving video", [](BYTE* b) { return MdBuildStartRecv(b, true, 5, 0x01020304); },
       Head(16, 0x1112).u16(10, 5).u32(12, 0x01020304).b,
       [](const MdMessage& m) {
         EXPECT_EQ(m.wMediaID, 5);
         EXPECT_EQ(m.dwValue, 0x01020304u);
       }},
      {"start receiving audio", [](BYTE* b) { return MdBuildStartRecv(b, false, 6, 7); },
       Head(16, 0x1122).u16(10, 6).u32(12, 7).b, [](const MdMessage& m) { EXPECT_EQ(m.wMediaID, 6); }},
      {"stop receiving video", [](BYTE* b) { return MdBuildStopRecv(b, true, 5); }, Head(12, 0x1113).u16(10, 5).b,
       [](const MdMessage& m) { EXPECT_EQ(m.wMediaID, 5); }},
      {"stop receiving audio", [](BYTE* b) { return MdBuildStopRecv(b, false, 6); }, Head(12, 0x1123).u16(10, 6).b,
       [](const MdMessage& m) { EXPECT_EQ(m.wMediaID, 6); }},
      {"change video size, large", [](BYTE* b) { return MdBuildChangeVideoSize(b, 3, 240, 226); },
       Head(16, 0x1114).u16(10, 3).u16(12, 240).u16(14, 1).b,
       [](const MdMessage& m) {
         EXPECT_EQ(m.wMediaID, 3);
         EXPECT_EQ(m.wPrevHeight, 240);
         EXPECT_EQ(m.wSizeType, 1);
       }},
      {"change video size, small", [](BYTE* b) { return MdBuildChangeVideoSize(b, 3, 288, 225); },
       Head(16, 0x1114).u16(10, 3).u16(12, 288).u16(14, 0).b, [](const MdMessage& m) { EXPECT_EQ(m.wSizeType, 0); }},
      {"pause receiving video", [](BYTE* b) { return MdBuildPauseRecvVideo(b, 3, true); },
       Head(13, 0x1115).u16(10, 3).u8(12, 1).b,
       [](const MdMessage& m) {
         EXPECT_EQ(m.wMediaID, 3);
         EXPECT_EQ(m.bByte, 1);
       }},
      {"keep-alive", [](BYTE* b) { return MdBuildKeepAlive(b); }, Head(10, 0x1125).b, [](const MdMessage&) {}},
      {"relay over TCP", [](BYTE* b) { return MdBuildTcpRelay(b, true); }, Head(11, 0x1127).u8(10, 1).b,
       [](const MdMessage& m) { EXPECT_EQ(m.bByte, 1); }},
      {"relayed stream packet", [](BYTE* b) { return MdBuildUdpData(b, kRelayed, 3); },
       Head(13, 0x1227).u8(10, 4).u8(11, 1).u8(12, 0).b, [](const MdMessage& m) { EXPECT_EQ(m.nDataLen, 3); }},
  };
}

std::vector<Case> ServerCases() {
  static const WORD ports[] = {9001, 9002, 0};
  return {
      {"login answer", [](BYTE* b) { return MdBuildLoginResponse(b, 3, ports); },
       Head(138, 0x1201, 3).u16(10, 9001).u16(12, 9002).b,
       [](const MdMessage& m) {
         EXPECT_EQ(m.wResult, 3);
         EXPECT_EQ(m.wPorts[0], 9001);
         EXPECT_EQ(m.wPorts[1], 9002);
         EXPECT_EQ(m.wPorts[2], 0);
       }},
      {"start receiving video answer",
       [](BYTE* b) { return MdBuildMediaIdResponse(b, RESPONSE_MD_START_RECV_VIDEO, 0, 77); },
       Head(12, 0x1210).u16(10, 77).b, [](const MdMessage& m) { EXPECT_EQ(m.wMediaID, 77); }},
      {"start receiving audio answer",
       [](BYTE* b) { return MdBuildMediaIdResponse(b, RESPONSE_MD_START_RECV_AUDIO, 1, 78); },
       Head(12, 0x1220, 1).u16(10, 78).b,
       [](const MdMessage& m) {
         EXPECT_EQ(m.wResult, 1);
         EXPECT_EQ(m.wMediaID, 78);
       }},
      {"start sending video", [](BYTE* b) { return MdBuildMediaIdResponse(b, RESPONSE_MD_START_SEND_VIDEO, 0, 9); },
       Head(12, 0x1212).u16(10, 9).b, [](const MdMessage&) {}},
      {"stop sending audio", [](BYTE* b) { return MdBuildPlainResponse(b, RESPONSE_MD_STOP_SEND_AUDIO, 0); },
       Head(10, 0x1223).b, [](const MdMessage&) {}},
      {"keep-alive answer", [](BYTE* b) { return MdBuildPlainResponse(b, RESPONSE_MD_KEEPALIVE, 0); },
       Head(10, 0x1225).b, [](const MdMessage&) {}},
      {"video size answer", [](BYTE* b) { return MdBuildSizeResponse(b, 1); }, Head(16, 0x1214).u16(14, 1).b,
       [](const MdMessage& m) { EXPECT_EQ(m.wSizeType, 1); }},
      {"receiver list", [](BYTE* b) { return MdBuildRecvListNotify(b, 5, true); },
       Head(17, 0x1226).u16(10, 5).u8(12, 1).b,
       [](const MdMessage& m) {
         EXPECT_EQ(m.wMediaID, 5);
         EXPECT_EQ(m.bByte, 1);
       }},
      {"relayed stream packet", [](BYTE* b) { return MdBuildUdpData(b, kRelayed, 3); },
       Head(13, 0x1227).u8(10, 4).u8(11, 1).u8(12, 0).b,
       [](const MdMessage& m) {
         ASSERT_EQ(m.nDataLen, 3);
         EXPECT_EQ(Bytes(m.pData, m.pData + 3), Bytes(kRelayed, kRelayed + 3));
       }},
  };
}

void CheckAll(const std::vector<Case>& cases, MdParse (*parse)(const BYTE*, int, MdMessage*)) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes buf(1600, 0xCC);
    int n = c.build(buf.data());
    EXPECT_EQ(Bytes(buf.begin(), buf.begin() + n), c.golden);
    MdMessage m;
    ASSERT_EQ(parse(c.golden.data(), int(c.golden.size()), &m), MdParse::Ok);
    EXPECT_EQ(m.wCmdID, c.golden[0] | c.golden[1] << 8);
    c.check(m);
    // One byte short never parses as the message.
    EXPECT_NE(parse(c.golden.data(), int(c.golden.size()) - 1, &m), MdParse::Ok);
  }
}

TEST(MediaMessageBytes, ClientRequestsMatchGoldenBytes) { CheckAll(ClientCases(), MdParseClientMessage); }

TEST(MediaMessageBytes, ServerMessagesMatchGoldenBytes) { CheckAll(ServerCases(), MdParseServerMessage); }

}  // namespace

// The fuzz targets' bodies over inputs that hit the edges of the remote
// view's packet path and the control's dispatch.
#include <gtest/gtest.h>

#include "ControlDispatchFuzz.h"
#include "FecEncoder.h"
#include "StreamPacket.h"
#include "VideoRemoteFuzz.h"
#include "platform_test.h"

namespace {

std::vector<uint8_t> Packets(const std::vector<std::vector<uint8_t>>& pkts) {
  std::vector<uint8_t> out;
  for (auto& p : pkts) {
    out.push_back(uint8_t(p.size()));
    out.push_back(uint8_t(p.size() >> 8));
    out.insert(out.end(), p.begin(), p.end());
  }
  return out;
}

TEST(FuzzRegression, RemoteViewPacketPath) {
  PlatformTest_UseRealClock();
  std::vector<uint8_t> plainFirst(6 + 100, 1), plainLast(6 + 5, 2), fec(521, 0);
  WriteVideoPieceHead(plainFirst.data(), 7, true, false, 1, 0);
  WriteVideoPieceHead(plainLast.data(), 7, false, true, 1, 1);
  fec[0] = ST_PACKET_VIDEO;
  fec[3] = ST_VIDEO_FLAG_FEC;
  std::vector<std::vector<uint8_t>> inputs = {
      {},
      {0xFF, 0xFF, 3, 0, 0},                          // length beyond the input
      Packets({{3, 7, 0, 4, 0}}),                      // 5 bytes: too short
      Packets({plainFirst, fec, plainLast}),           // plain, FEC, plain again
      Packets({fec, {3, 7, 0, 1, 0, 0}, fec}),         // FEC head of 6 bytes
      Packets({plainLast, plainLast, plainFirst}),
  };
  for (auto& in : inputs) FuzzVideoRemote(in.data(), in.size());
}

TEST(FuzzRegression, ControlDispatch) {
  PlatformTest_UseRealClock();
  FuzzMediaControl control;
  std::vector<std::vector<uint8_t>> inputs;
  uint8_t b[200];
  const WORD ports[] = {1, 0};
  inputs.emplace_back(b, b + MdBuildLoginResponse(b, 1, ports));  // refused login
  inputs.emplace_back(b, b + MdBuildRecvListNotify(b, 5, true));
  inputs.emplace_back(b, b + MdBuildRecvListNotify(b, 5, false));
  inputs.emplace_back(b, b + MdBuildMediaIdResponse(b, RESPONSE_MD_START_RECV_VIDEO, 0, 5));
  inputs.emplace_back(b, b + MdBuildSizeResponse(b, 1));
  inputs.emplace_back(b, b + MdBuildPlainResponse(b, RESPONSE_MD_START_SEND_AUDIO, 0));
  std::vector<uint8_t> relay(10 + 6, 0);
  MdBuildHeader(relay.data(), NOTIFY_MD_UDP_DATA, 0, 6);
  relay[10] = ST_PACKET_VIDEO;
  inputs.push_back(relay);
  relay[10] = ST_PACKET_LOSS_REPORT;  // too short for a report
  inputs.push_back(relay);
  inputs.push_back({0x27, 0x12, 22, 0, 0, 0, 0, 0, 0xFF, 0xFF});  // relay longer than the message
  for (auto& in : inputs) FuzzControlDispatch(control, in.data(), in.size());
  EXPECT_TRUE(control.ResendPending());  // the notices asked for a resend
}

}  // namespace

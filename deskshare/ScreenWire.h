// The screen-server conversation, one message per tcpwire frame, the first
// byte the command, fields little-endian.
//
// client -> server
//   0x01 login        u16 user id, u32 key
//   0x02 send         i32 left, top, right, bottom; u8 input allowed
//   0x03 receive      u16 sender id, u32 sender key
//   0x04 stop         (ends sending and receiving)
//   0x05 piece        u32 flags; the piece (at most 8,294 bytes)
//   0x06 keep-alive
//   0x07 input        10 bytes (ScreenInput.h), to the sender being watched
// server -> client
//   0x81 login result u8 (0 accepted)
//   0x82 send result  u8
//   0x83 receive result u8 (0 accepted; the sender's right key only)
//   0x85 piece        u16 sender id; u32 flags; the piece
//   0x86 viewer joined u16 viewer id (the sender sends a full refresh)
//   0x87 input        u16 viewer id (stamped by the server); 10 bytes
//   0x06 keep-alive
#pragma once

#include <cstdint>
#include <vector>

namespace deskshare::wire {

enum : uint8_t {
  kLogin = 0x01,
  kSend = 0x02,
  kRecv = 0x03,
  kStop = 0x04,
  kPiece = 0x05,
  kKeepAlive = 0x06,
  kInput = 0x07,
  kLoginResult = 0x81,
  kSendResult = 0x82,
  kRecvResult = 0x83,
  kPieceOut = 0x85,
  kViewerJoined = 0x86,
  kInputOut = 0x87,
};

// Login refusals of the server double and the library: 2 wrong key.
constexpr uint8_t kWrongKey = 2;

inline void Put16(std::vector<uint8_t>& v, unsigned x) {
  v.push_back(uint8_t(x));
  v.push_back(uint8_t(x >> 8));
}
inline void Put32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; i++) v.push_back(uint8_t(x >> (8 * i)));
}
inline uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t Get32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace deskshare::wire

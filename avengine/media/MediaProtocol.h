// Messages of the TCP control link to the media server. Each message is one
// tcpwire message; all numbers little-endian. Builders write a whole message
// into a caller's buffer and return its length; MdParseMessage checks a
// received message against the exact size its id requires before any field
// of it is read.
#pragma once

#include <cstddef>
#include <cstdint>

#include "windef.h"

constexpr DWORD DEVIDEV_CMD_VERSION = 22;

enum : WORD {
  REQUEST_MD_LOGIN = 0x1101,
  REQUEST_MD_START_RECV_VIDEO = 0x1112,
  REQUEST_MD_STOP_RECV_VIDEO = 0x1113,
  REQUEST_MD_CHANGE_VIDEO_SIZE = 0x1114,
  REQUEST_MD_PAUSE_RECV_VIDEO = 0x1115,
  REQUEST_MD_START_RECV_AUDIO = 0x1122,
  REQUEST_MD_STOP_RECV_AUDIO = 0x1123,
  REQUEST_MD_KEEPALIVE = 0x1125,
  REQUEST_MD_TCP_RELAY = 0x1127,
  REQUEST_MD_HELLO = 0x1128,

  RESPONSE_MD_LOGIN = 0x1201,
  RESPONSE_MD_START_RECV_VIDEO = 0x1210,
  RESPONSE_MD_START_SEND_VIDEO = 0x1212,
  RESPONSE_MD_STOP_SEND_VIDEO = 0x1213,
  RESPONSE_MD_CHANGE_VIDEO_SIZE = 0x1214,
  RESPONSE_MD_START_RECV_AUDIO = 0x1220,
  RESPONSE_MD_START_SEND_AUDIO = 0x1222,
  RESPONSE_MD_STOP_SEND_AUDIO = 0x1223,
  RESPONSE_MD_KEEPALIVE = 0x1225,
  NOTIFY_MD_RECV_LIST = 0x1226,
  NOTIFY_MD_UDP_DATA = 0x1227,
};

#pragma pack(push, 1)

struct ST_MD_HEADER {
  WORD wCmdID;
  DWORD nVersion;
  WORD wResult;
  WORD wDataLen;
};
static_assert(sizeof(ST_MD_HEADER) == 10);

constexpr int MD_MAX_PORTS = 64;

struct ST_RESPONSE_MD_LOGIN {
  ST_MD_HEADER Head;
  WORD wPorts[MD_MAX_PORTS];  // ends with a 0 port
};
static_assert(sizeof(ST_RESPONSE_MD_LOGIN) == 138);

// Relay message: one stream packet of Head.wDataLen bytes follows the head.
struct ST_NOTIFY_MD_UDP_DATA {
  ST_MD_HEADER Head;
  BYTE Data[1];
};

#pragma pack(pop)

constexpr int MD_HEADER_SIZE = 10;
constexpr int MD_RELAY_MAX_PACKET = 1490;  // largest stream packet relayed
constexpr int MD_RECV_CAPACITY = 64000;    // one control receive

// ---- building ---------------------------------------------------------------
// Each builder writes into buf (at least the returned size) and returns the
// number of bytes to send.

int MdBuildHeader(BYTE* buf, WORD cmd, WORD result, WORD dataLen);
int MdBuildHello(BYTE* buf);                                      // 2 bytes
int MdBuildLogin(BYTE* buf, WORD mediaID, DWORD loginValue);      // 16
int MdBuildStartRecv(BYTE* buf, bool video, WORD mediaID, DWORD requestValue);  // 16
int MdBuildStopRecv(BYTE* buf, bool video, WORD mediaID);         // 12
int MdBuildChangeVideoSize(BYTE* buf, WORD mediaID, int prevHeight, int newHeight);  // 16
int MdBuildPauseRecvVideo(BYTE* buf, WORD mediaID, bool pause);   // 13
int MdBuildKeepAlive(BYTE* buf);                                  // 10
int MdBuildTcpRelay(BYTE* buf, bool relay);                       // 11
// Relay message around one stream packet; 0 when the packet is longer than
// MD_RELAY_MAX_PACKET (or empty). buf needs 10 + len bytes.
int MdBuildUdpData(BYTE* buf, const BYTE* pkt, int len);

// Server-side builders (used by the server doubles).
int MdBuildLoginResponse(BYTE* buf, WORD result, const WORD* ports);  // 138, list cut to 63
int MdBuildMediaIdResponse(BYTE* buf, WORD cmd, WORD result, WORD mediaID);  // 12
int MdBuildPlainResponse(BYTE* buf, WORD cmd, WORD result);        // 10
int MdBuildSizeResponse(BYTE* buf, WORD sizeType);                 // 16
int MdBuildRecvListNotify(BYTE* buf, WORD mediaID, bool audio);    // 17

// ---- keep-alive -------------------------------------------------------------
// The media links' keep-alive times: a link that has heard nothing from the
// server for this long sends keep-alives (control link) or hellos (stream),
// at most one per retry interval.
constexpr DWORD kMdKeepAliveAfterMs = 20000;
constexpr DWORD kMdKeepAliveRetryMs = 1000;

// When the control link sends REQUEST_MD_KEEPALIVE: at most once per second
// while more than 20,000 ms have passed since the last RESPONSE_MD_KEEPALIVE.
// The last answer starts at 0, so keep-alives go out once a second from the
// first connection until the first answer. Ticks compare by unsigned difference.
struct MdKeepAlive {
  DWORD dwLastAnswer = 0;
  DWORD dwLastSent = 0;
  bool bSent = false;
  bool Due(DWORD now) const {
    return now - dwLastAnswer > kMdKeepAliveAfterMs && (!bSent || now - dwLastSent >= kMdKeepAliveRetryMs);
  }
  void OnSent(DWORD now) {
    dwLastSent = now;
    bSent = true;
  }
  void OnAnswer(DWORD now) { dwLastAnswer = now; }
};

// ---- parsing ----------------------------------------------------------------

enum class MdParse {
  Ok,          // a known message of the right size
  BadVersion,  // nVersion is not 22 (logged by the caller)
  BadSize,     // wrong size for its id: dropped without a line, except 0x1227
  BadRelay,    // 0x1227 whose length disagrees with wDataLen (logged)
  Unknown,     // id outside the table (logged)
  Short,       // shorter than a header
};

// A received message, fields decoded. Payload pointers point into the
// caller's buffer.
struct MdMessage {
  WORD wCmdID = 0;
  DWORD nVersion = 0;
  WORD wResult = 0;
  WORD wDataLen = 0;
  WORD wMediaID = 0;          // 0x1210, 0x1220, 0x1226, and client requests
  WORD wSizeType = 0;         // 0x1214, 0x1114
  WORD wPrevHeight = 0;       // 0x1114
  DWORD dwValue = 0;          // client login and start-receive requests
  BYTE bByte = 0;             // 0x1226 kind, 0x1115 pause, 0x1127 relay
  WORD wPorts[MD_MAX_PORTS] = {};  // 0x1201, always 0-terminated
  const BYTE* pData = nullptr;     // 0x1227 stream packet
  int nDataLen = 0;
};

// Parses a message sent by the server to the client.
MdParse MdParseServerMessage(const BYTE* buf, int len, MdMessage* out);
// Parses a message sent by a client to the server (used by the server double).
MdParse MdParseClientMessage(const BYTE* buf, int len, MdMessage* out);

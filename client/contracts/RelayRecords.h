// The records participants relay to each other through the conference
// server (type, then the packed little-endian payload): one name per type,
// the fixed records' layouts, and the one way each is written and read.
// A fixed record names its own type (kType); TransmitRecord sends it and
// ReadRelayRecord reads it, copying out only what the relayed bytes hold.
// The payloads of variable length have their own readers beside their
// receivers: the chat (ChatRecord.h), the device parameters
// (DeviceRecords.h), the layout state (ST_LAYOUT_STATE of LayoutState.h) and
// the web pages (WebShare.h).
#pragma once

#include "windows.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

enum RelayRecordType : WORD {
  RECORD_CHAT = 257,
  RECORD_LAYOUT_STATE = 258,
  RECORD_GET_DEVICE_PARAM = 259,  // empty
  RECORD_DEVICE_PARAM = 260,
  RECORD_SET_DEVICE_PARAM = 261,
  RECORD_CAMERA_COMMAND = 263,
  RECORD_SCREEN_BROADCAST = 264,
  RECORD_MEDIA_SHARE = 266,
  RECORD_GRANT_CONTROL = 267,
  RECORD_REQUEST_CONTROL = 268,
  RECORD_CONTROL_REPLY = 269,
  RECORD_FILE_OFFER = 270,
  RECORD_FILE_ANSWER = 271,
  RECORD_ROOM_TRANSFER = 272,  // 768 bytes, from the chair
  RECORD_WEB_SHARE = 273,
};

#pragma pack(push, 1)
// 263, to the camera's owner.
struct ST_CAMERA_COMMAND {
  static constexpr RelayRecordType kType = RECORD_CAMERA_COMMAND;
  BYTE bChannel;  // 0..3, the low two bits of the media id
  BYTE bCommand;  // 1..6 pan, tilt, zoom; 0 stop
};
static_assert(sizeof(ST_CAMERA_COMMAND) == 2);
static_assert(offsetof(ST_CAMERA_COMMAND, bCommand) == 1);

// 264, to everybody.
struct ST_SCREEN_BROADCAST {
  static constexpr RelayRecordType kType = RECORD_SCREEN_BROADCAST;
  BYTE bOn;
  BYTE bReserved;
  WORD wUserID;  // 0 when stopped
  DWORD dwKey;   // the sender's screen key, 0 when stopped
};
static_assert(sizeof(ST_SCREEN_BROADCAST) == 8);
static_assert(offsetof(ST_SCREEN_BROADCAST, wUserID) == 2 && offsetof(ST_SCREEN_BROADCAST, dwKey) == 4);

// 266, to everybody.
struct ST_MEDIA_SHARE {
  static constexpr RelayRecordType kType = RECORD_MEDIA_SHARE;
  BYTE bKind;  // 1 started, 0 stopped, 2 again after a reconnect
  BYTE bReserved;
  WORD wUserID;
  DWORD dwKey;
};
static_assert(sizeof(ST_MEDIA_SHARE) == 8);
static_assert(offsetof(ST_MEDIA_SHARE, wUserID) == 2 && offsetof(ST_MEDIA_SHARE, dwKey) == 4);

// 267, to a viewer of the own screen broadcast.
struct ST_RC_GRANT {
  static constexpr RelayRecordType kType = RECORD_GRANT_CONTROL;
  BYTE bGrant;  // 1 the viewer may work the screen, 0 no more
};
static_assert(sizeof(ST_RC_GRANT) == 1);

// 268, to the participant whose screen is asked for.
struct ST_RC_REQUEST {
  static constexpr RelayRecordType kType = RECORD_REQUEST_CONTROL;
  BYTE bRequest;  // 1 asked, 0 withdrawn
};
static_assert(sizeof(ST_RC_REQUEST) == 1);

// 269, to one participant.
struct ST_RC_REPLY {
  static constexpr RelayRecordType kType = RECORD_CONTROL_REPLY;
  BYTE bAnswer;  // 0 refused, 1 accepted, 2 ended
  DWORD dwKey;
};
static_assert(sizeof(ST_RC_REPLY) == 5);
static_assert(offsetof(ST_RC_REPLY, dwKey) == 1);

// 270: kinds 1 and 2 end after the id (kMinLength bytes); kind 0 is the
// whole head, then the name and a 0.
struct ST_FILE_TRANS_NOTIFY {
  static constexpr RelayRecordType kType = RECORD_FILE_OFFER;
  static constexpr WORD kMinLength = 38;
  BYTE bKind;          // 0 offer, 1 withdrawn or stopped, 2 upload under way
  char szTransID[37];  // 36 characters and a terminating zero
  DWORD dwFileSize;    // kind 0 only
  BYTE bNameLength;    // kind 0 only
};
static_assert(sizeof(ST_FILE_TRANS_NOTIFY) == 43);
static_assert(offsetof(ST_FILE_TRANS_NOTIFY, szTransID) == 1);
static_assert(offsetof(ST_FILE_TRANS_NOTIFY, dwFileSize) == ST_FILE_TRANS_NOTIFY::kMinLength);
static_assert(offsetof(ST_FILE_TRANS_NOTIFY, bNameLength) == 42);

// 271, to the sender.
struct ST_FILE_TRANS_ANSWER {
  static constexpr RelayRecordType kType = RECORD_FILE_ANSWER;
  BYTE bAnswer;  // 0 refused, 1 accepted, 2 stopped by the receiver
  char szTransID[37];
};
static_assert(sizeof(ST_FILE_TRANS_ANSWER) == 38);
static_assert(offsetof(ST_FILE_TRANS_ANSWER, szTransID) == 1);

// 272, to the participant moved to another room: six texts, each ending
// with a zero within its field. Exactly this long.
struct ST_TRANSFER_CONF {
  static constexpr RelayRecordType kType = RECORD_ROOM_TRANSFER;
  static constexpr WORD kMaxLength = 768;
  char RoomName[64];
  char RoomIP[256];  // the server as the command line takes it
  char RoomID[64];
  char UserName[64];
  char UserPassw[64];
  char PromptMsg[256];
};
static_assert(sizeof(ST_TRANSFER_CONF) == ST_TRANSFER_CONF::kMaxLength);
static_assert(offsetof(ST_TRANSFER_CONF, RoomIP) == 64);
static_assert(offsetof(ST_TRANSFER_CONF, RoomID) == 320);
static_assert(offsetof(ST_TRANSFER_CONF, UserName) == 384);
static_assert(offsetof(ST_TRANSFER_CONF, UserPassw) == 448);
static_assert(offsetof(ST_TRANSFER_CONF, PromptMsg) == 512);
#pragma pack(pop)

// The lengths a fixed record may arrive with: its whole size unless it
// names a shorter minimum (kMinLength) or a maximum (kMaxLength).
template <class T>
constexpr WORD RelayMinLength() {
  if constexpr (requires { T::kMinLength; })
    return T::kMinLength;
  else
    return WORD(sizeof(T));
}
template <class T>
constexpr WORD RelayMaxLength() {
  if constexpr (requires { T::kMaxLength; })
    return T::kMaxLength;
  else
    return 0xFFFF;
}

// Reads a relayed record: TRUE with `out` holding its fields when the bytes
// hold at least its minimum and at most its maximum (the fields past a
// shorter record read as zeros); FALSE, nothing read, otherwise. The caller
// drops a refused record with a log line.
template <class T>
bool ReadRelayRecord(const BYTE* pData, WORD wLen, T& out) {
  if (!pData || wLen < RelayMinLength<T>() || wLen > RelayMaxLength<T>()) return false;
  memset(&out, 0, sizeof out);
  memcpy(&out, pData, std::min<size_t>(wLen, sizeof out));
  return true;
}

// Sends a fixed record through any sender with the conference client's
// TransmitData (0: to everybody); wLen shortens it to a minimum it allows.
template <class Sender, class T>
BOOL TransmitRecord(Sender& s, WORD wDestUserID, const T& r, WORD wLen = WORD(sizeof(T))) {
  if (wLen < RelayMinLength<T>() || wLen > sizeof(T)) return FALSE;
  return s.TransmitData(wDestUserID, T::kType, &r, wLen);
}

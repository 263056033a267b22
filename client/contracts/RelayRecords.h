// The records the main window relays to other participants through the
// conference server (type, then the packed little-endian payload). The
// layout state (258) is ST_LAYOUT_STATE of LayoutState.h.
#pragma once

#include "windows.h"

#include <cstddef>

enum RelayRecordType : WORD {
    RECORD_CHAT = 257,
    RECORD_LAYOUT_STATE = 258,
    RECORD_GET_DEVICE_PARAM = 259,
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
    BYTE bChannel;  // 0..3, the low two bits of the media id
    BYTE bCommand;  // 1..6 pan, tilt, zoom; 0 stop
};
static_assert(sizeof(ST_CAMERA_COMMAND) == 2);

// 264, to everybody.
struct ST_SCREEN_BROADCAST {
    BYTE bOn;
    BYTE bReserved;
    WORD wUserID;  // 0 when stopped
    DWORD dwKey;   // the sender's screen key, 0 when stopped
};
static_assert(sizeof(ST_SCREEN_BROADCAST) == 8);

// 266, to everybody.
struct ST_MEDIA_SHARE {
    BYTE bKind;  // 1 started, 0 stopped, 2 again after a reconnect
    BYTE bReserved;
    WORD wUserID;
    DWORD dwKey;
};
static_assert(sizeof(ST_MEDIA_SHARE) == 8);

// 269, to one participant.
struct ST_RC_REPLY {
    BYTE bAnswer;  // 0 refused, 1 accepted, 2 ended
    DWORD dwKey;
};
static_assert(sizeof(ST_RC_REPLY) == 5);

// 270 kinds 1 and 2, and the fixed head of kind 0 (then the name and a 0).
struct ST_FILE_TRANS_NOTIFY {
    BYTE bKind;        // 0 offer, 1 withdrawn or stopped, 2 upload under way
    char szTransID[37];  // 36 characters and a terminating zero
    DWORD dwFileSize;  // kind 0 only
    BYTE bNameLength;  // kind 0 only
};
static_assert(sizeof(ST_FILE_TRANS_NOTIFY) == 43);
static_assert(offsetof(ST_FILE_TRANS_NOTIFY, dwFileSize) == 38);

// 271, to the sender.
struct ST_FILE_TRANS_ANSWER {
    BYTE bAnswer;  // 0 refused, 1 accepted, 2 stopped by the receiver
    char szTransID[37];
};
static_assert(sizeof(ST_FILE_TRANS_ANSWER) == 38);

// 272, to the participant moved to another room: six texts, each ending
// with a zero within its field.
struct ST_TRANSFER_CONF {
    char RoomName[64];
    char RoomIP[256];  // the server as the command line takes it
    char RoomID[64];
    char UserName[64];
    char UserPassw[64];
    char PromptMsg[256];
};
static_assert(sizeof(ST_TRANSFER_CONF) == 768);
static_assert(offsetof(ST_TRANSFER_CONF, RoomIP) == 64);
static_assert(offsetof(ST_TRANSFER_CONF, RoomID) == 320);
static_assert(offsetof(ST_TRANSFER_CONF, UserName) == 384);
static_assert(offsetof(ST_TRANSFER_CONF, UserPassw) == 448);
static_assert(offsetof(ST_TRANSFER_CONF, PromptMsg) == 512);
#pragma pack(pop)

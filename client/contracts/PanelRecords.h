// Records the main window shares with its panels: the participant entry of
// the participant panel and its node record. They live in memory only (the
// node's tree item is a pointer-sized handle).
#pragma once

#include "windows.h"

#include <cstddef>

// A participant entry of the participant panel, made from the 117-byte
// participant record of the conference client.
#pragma pack(push, 1)
struct ST_USER_ITEM {
    WORD wUserID;  // also the media id of camera channel 0
    WORD wNodeID;  // the MCU node the participant comes through
    WORD wOrder;   // non-zero values sort before zeros
    char szName[64];
    BYTE bUserType;  // 0 chair, 1 attendee, else listener
    BYTE bAttribute;
    BYTE bSpeakStatus;     // 0 none, 1 asking, 2 speaking
    BYTE bLeadingStatus;   // 0 none, 1 asking, 2 presenting
    BYTE bVideoBroadcast;  // bit n: channel n is broadcast
    BYTE bHasAudio;
    BYTE bHasVideo;   // bit n: a camera on channel n
    BYTE bVideoRecv;  // bit n: this client receives channel n
    BYTE bVideoDevicesCount;
    BYTE bVideoDeviceIndex;
    BYTE UserPrivateData[32];
};
#pragma pack(pop)
static_assert(sizeof(ST_USER_ITEM) == 112);
static_assert(offsetof(ST_USER_ITEM, bSpeakStatus) == 72);
static_assert(offsetof(ST_USER_ITEM, UserPrivateData) == 80);

// A node record: one per MCU below the local MCU.
struct ST_NODE_ITEM {
    WORD LocalID;
    WORD ParentID;
    WORD Level;  // 0 for a direct child of the local MCU
    char szName[64];
    WORD wOrder;
    void* hItem;  // the node's tree item, NULL while not shown
};

// The layout of the main dialog summed up in 60 bytes: sent to the room as
// relayed record 258 by the presenter and written to record files, so its
// bytes are fixed (packed, little-endian).
#pragma once

#include "windows.h"

#include <cstddef>

#pragma pack(push, 1)
struct ST_LAYOUT_STATE {
    BYTE bLayoutMode;  // 0 to 10
    BYTE bDocPanel;    // 2: the web-share host, else the whiteboard host
    BYTE bMainArea;    // 2 video, 4 document, 8 media file, 16 screen
    BYTE bFlags;       // bit 0 initialised, bit 1 the file-list panel is known
    DWORD dwPanelsHidden;
    BYTE bChatShown;
    BYTE bChatSaved;
    WORD wScreenHeight;
    WORD wChatTop;
    WORD wMediaID[17];  // one per video window index, 0 = none
    WORD wFullVideoID;
    WORD wVideoWidth;
    WORD wVideoHeight;
    WORD wReserved;
    DWORD dwFullScreen;
};
#pragma pack(pop)
static_assert(sizeof(ST_LAYOUT_STATE) == 60);
static_assert(offsetof(ST_LAYOUT_STATE, dwPanelsHidden) == 4);
static_assert(offsetof(ST_LAYOUT_STATE, wMediaID) == 14);
static_assert(offsetof(ST_LAYOUT_STATE, wFullVideoID) == 48);
static_assert(offsetof(ST_LAYOUT_STATE, dwFullScreen) == 56);

// Layout modes (bLayoutMode) and main-area contents (bMainArea).
enum LayoutMode : BYTE {
    LAYOUT_ONE = 0,
    LAYOUT_FOUR = 1,
    LAYOUT_ONE_PLUS_FOUR = 2,
    LAYOUT_ONE_PLUS_FIVE = 3,
    LAYOUT_ONE_PLUS_SEVEN = 4,
    LAYOUT_TWO_PLUS_EIGHT = 5,
    LAYOUT_THIRTEEN = 6,
    LAYOUT_TRAINING = 7,
    LAYOUT_NINE = 8,
    LAYOUT_SIXTEEN = 9,
    LAYOUT_ONE_PLUS_THREE = 10,
};
enum MainArea : BYTE {
    AREA_VIDEO = 2,
    AREA_DOCUMENT = 4,
    AREA_MEDIA = 8,
    AREA_SCREEN = 16,
};

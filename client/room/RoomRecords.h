// The participant panel's records (ST_USER_ITEM and ST_NODE_ITEM live in
// panels/PanelRecords.h, shared with the main window), the tree item data,
// the per-channel bit helpers and the copies from the server's records.
#pragma once

#include "ConfPackets.h"
#include "PanelRecords.h"

// The item data of every tree item: it owns the record it points to.
struct ST_TREE_ITEMDATA {
  BYTE bIsNode;  // 1 node item, 0 user item
  void* pEntry;  // ST_NODE_ITEM* or ST_USER_ITEM*
};

// Bit n (0..7) of a per-channel flag byte; n of 8 or more is false.
inline BOOL TestBit(BYTE b, int n) { return n >= 0 && n < 8 && (b >> n) & 1; }
inline void SetBit(BYTE& b, int n, BOOL on) {
  if (n < 0 || n >= 8) return;
  if (on)
    b = BYTE(b | (1 << n));
  else
    b = BYTE(b & ~(1 << n));
}

// Copies a fixed-size name field: at most field bytes and never past the
// destination, always terminated (server fields need not hold a zero).
void CopyFixedName(char* dst, size_t dstSize, const char* field, size_t fieldSize);

// Fills every copied field of an entry from a participant record; keeps
// bVideoRecv (the caller zeroes a new entry).
void FillUserItem(ST_USER_ITEM* pItem, const ST_USER_INFO* pUser);

// A node record from an MCU list entry; hItem NULL.
ST_NODE_ITEM MakeNodeItem(const ST_MCU_INFO& mcu, WORD wLevel);

// User id and channel of a media id.
inline WORD MediaUserID(WORD wMediaID) { return WORD(wMediaID - wMediaID % 4); }
inline int MediaChannel(WORD wMediaID) { return wMediaID % 4; }

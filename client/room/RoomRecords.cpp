#include "RoomRecords.h"

#include <cstring>

void CopyFixedName(char* dst, size_t dstSize, const char* field, size_t fieldSize) {
  if (!dst || !dstSize) return;
  size_t n = field ? strnlen(field, fieldSize) : 0;
  if (n >= dstSize) n = dstSize - 1;
  if (n) memcpy(dst, field, n);
  dst[n] = 0;
}

void FillUserItem(ST_USER_ITEM* pItem, const ST_USER_INFO* pUser) {
  const BYTE* raw = (const BYTE*)pUser;
  pItem->wUserID = pUser->wUserID;
  memcpy(&pItem->wNodeID, raw + 2, 2);
  memcpy(&pItem->wOrder, raw + 4, 2);
  CopyFixedName(pItem->szName, sizeof pItem->szName, pUser->szUserName, sizeof pUser->szUserName);
  pItem->bUserType = raw[70];
  pItem->bAttribute = raw[71];
  pItem->bSpeakStatus = raw[72];
  pItem->bLeadingStatus = raw[73];
  pItem->bVideoBroadcast = raw[74];
  pItem->bHasAudio = raw[75];
  pItem->bHasVideo = raw[76];
  pItem->bVideoDevicesCount = raw[77];
  pItem->bVideoDeviceIndex = raw[78];
  memcpy(pItem->UserPrivateData, raw + 85, sizeof pItem->UserPrivateData);
}

ST_NODE_ITEM MakeNodeItem(const ST_MCU_INFO& mcu, WORD wLevel) {
  ST_NODE_ITEM node = {};
  node.LocalID = mcu.LocalID;
  node.ParentID = mcu.ParentID;
  node.Level = wLevel;
  CopyFixedName(node.szName, sizeof node.szName, mcu.szName, sizeof mcu.szName);
  node.wOrder = mcu.wValue;
  node.hItem = nullptr;
  return node;
}

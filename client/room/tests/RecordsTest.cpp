// The panel's records: layouts, the bit helpers and the bounded copies from
// the server's fixed fields.
#include <gtest/gtest.h>

#include <cstring>

#include "RoomRecords.h"

namespace {

TEST(RoomRecords, UserEntryLayout) {
  EXPECT_EQ(112u, sizeof(ST_USER_ITEM));
  EXPECT_EQ(6u, offsetof(ST_USER_ITEM, szName));
  EXPECT_EQ(70u, offsetof(ST_USER_ITEM, bUserType));
  EXPECT_EQ(77u, offsetof(ST_USER_ITEM, bVideoRecv));
  EXPECT_EQ(78u, offsetof(ST_USER_ITEM, bVideoDevicesCount));
  EXPECT_EQ(80u, offsetof(ST_USER_ITEM, UserPrivateData));
}

TEST(RoomRecords, BitHelpers) {
  struct Case {
    BYTE b;
    int n;
    BOOL set;
  } cases[] = {{0x05, 0, TRUE}, {0x05, 1, FALSE}, {0x05, 2, TRUE}, {0x80, 7, TRUE}, {0xFF, 8, FALSE}, {0xFF, 9, FALSE}};
  for (const Case& c : cases) EXPECT_EQ(c.set, TestBit(c.b, c.n)) << int(c.b) << " bit " << c.n;
  BYTE b = 0;
  SetBit(b, 3, TRUE);
  EXPECT_EQ(0x08, b);
  SetBit(b, 8, TRUE);  // beyond the byte: unchanged
  EXPECT_EQ(0x08, b);
  SetBit(b, 3, FALSE);
  EXPECT_EQ(0, b);
  EXPECT_EQ(12, MediaUserID(15));
  EXPECT_EQ(3, MediaChannel(15));
}

TEST(RoomRecords, EntryCopiesEveryFieldAndBoundsTheName) {
  ST_USER_INFO u = {};
  BYTE* raw = (BYTE*)&u;
  for (size_t i = 0; i < sizeof u; ++i) raw[i] = BYTE(i + 1);
  std::memset(u.szUserName, 'n', sizeof u.szUserName);  // no terminating zero
  ST_USER_ITEM e = {};
  e.bVideoRecv = 0x0A;
  FillUserItem(&e, &u);
  EXPECT_EQ(0x0201, e.wUserID);
  EXPECT_EQ(0x0403, e.wNodeID);
  EXPECT_EQ(0x0605, e.wOrder);
  EXPECT_EQ(63u, strnlen(e.szName, sizeof e.szName));
  EXPECT_EQ(raw[70], e.bUserType);
  EXPECT_EQ(raw[71], e.bAttribute);
  EXPECT_EQ(raw[74], e.bVideoBroadcast);
  EXPECT_EQ(raw[76], e.bHasVideo);
  EXPECT_EQ(raw[77], e.bVideoDevicesCount);
  EXPECT_EQ(raw[78], e.bVideoDeviceIndex);
  EXPECT_EQ(0x0A, e.bVideoRecv);  // kept
  EXPECT_EQ(0, std::memcmp(e.UserPrivateData, raw + 85, 32));
}

TEST(RoomRecords, NodeRecordFromMcuEntry) {
  ST_MCU_INFO m = {};
  m.LocalID = 7;
  m.ParentID = 3;
  std::memset(m.szName, 'm', sizeof m.szName);  // no terminating zero
  m.wValue = 9;
  ST_NODE_ITEM n = MakeNodeItem(m, 2);
  EXPECT_EQ(7, n.LocalID);
  EXPECT_EQ(3, n.ParentID);
  EXPECT_EQ(2, n.Level);
  EXPECT_EQ(9, n.wOrder);
  EXPECT_EQ(std::string(32, 'm'), n.szName);
  EXPECT_EQ(nullptr, n.hItem);
}

}  // namespace

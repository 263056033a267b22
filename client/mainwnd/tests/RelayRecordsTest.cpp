// The relayed records' bytes on the wire: each fixed record as
// TransmitRecord sends it, read back whole by ReadRelayRecord, and refused
// unread when it is shorter than it may be (or longer, where it has a
// maximum).
#include "RelayRecords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

struct Capture {
    WORD dest = 0xFFFF;
    WORD type = 0;
    std::vector<BYTE> bytes;
    BOOL TransmitData(WORD d, WORD t, const void* p, WORD n)
    {
        dest = d;
        type = t;
        bytes.assign(static_cast<const BYTE*>(p), static_cast<const BYTE*>(p) + n);
        return TRUE;
    }
};

template <class T> void Check(const T& r, WORD type, const std::vector<BYTE>& wire, WORD len = WORD(sizeof(T)))
{
    Capture c;
    ASSERT_TRUE(TransmitRecord(c, 16, r, len));
    EXPECT_EQ(16, c.dest);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(wire, c.bytes);

    T back;
    memset(&back, 0xAA, sizeof back);
    ASSERT_TRUE(ReadRelayRecord(wire.data(), WORD(wire.size()), back));
    T expect = {};
    memcpy(&expect, &r, len);
    EXPECT_EQ(0, memcmp(&expect, &back, sizeof back));

    // Refused: one byte under the minimum, no bytes, and one over a maximum.
    memset(&back, 0xAA, sizeof back);
    EXPECT_FALSE(ReadRelayRecord(wire.data(), WORD(RelayMinLength<T>() - 1), back));
    EXPECT_FALSE(ReadRelayRecord<T>(nullptr, WORD(wire.size()), back));
    std::vector<BYTE> longer = wire;
    longer.push_back(0x5A);
    const bool hasMax = size_t(RelayMaxLength<T>()) == sizeof(T);
    if (hasMax) {
        EXPECT_FALSE(ReadRelayRecord(longer.data(), WORD(longer.size()), back));
    }
    for (size_t i = 0; i < sizeof back; i++)
        ASSERT_EQ(0xAA, reinterpret_cast<const BYTE*>(&back)[i]) << "a refused record was read";
    // A longer one, where no maximum is set, gives its fixed part.
    if (!hasMax) {
        EXPECT_TRUE(ReadRelayRecord(longer.data(), WORD(longer.size()), back));
        EXPECT_EQ(0, memcmp(&expect, &back, std::min(sizeof back, wire.size())));
    }
}

std::vector<BYTE> Padded(std::vector<BYTE> head, size_t size)
{
    head.resize(size, 0);
    return head;
}

}  // namespace

TEST(RelayRecordsTest, EachFixedRecordKeepsItsWireBytes)
{
    {
        SCOPED_TRACE("263 camera command");
        Check(ST_CAMERA_COMMAND{2, 5}, 263, {2, 5});
    }
    {
        SCOPED_TRACE("264 screen broadcast");
        Check(ST_SCREEN_BROADCAST{1, 0, 0x1234, 0xA1B2C3D4}, 264, {1, 0, 0x34, 0x12, 0xD4, 0xC3, 0xB2, 0xA1});
    }
    {
        SCOPED_TRACE("266 media share");
        Check(ST_MEDIA_SHARE{2, 0, 0x00CC, 0x01020304}, 266, {2, 0, 0xCC, 0, 4, 3, 2, 1});
    }
    {
        SCOPED_TRACE("267 and 268, one byte each");
        Check(ST_RC_GRANT{1}, 267, {1});
        Check(ST_RC_REQUEST{1}, 268, {1});
    }
    {
        SCOPED_TRACE("269 remote-control reply");
        Check(ST_RC_REPLY{1, 0x11223344}, 269, {1, 0x44, 0x33, 0x22, 0x11});
    }
    {
        SCOPED_TRACE("270 file offer: the id only (kinds 1, 2), then the whole head (kind 0)");
        ST_FILE_TRANS_NOTIFY n = {};
        n.bKind = 1;
        strcpy(n.szTransID, "abc");
        Check(n, 270, Padded({1, 'a', 'b', 'c'}, 38), ST_FILE_TRANS_NOTIFY::kMinLength);
        n.bKind = 0;
        n.dwFileSize = 0x00010203;
        n.bNameLength = 5;
        std::vector<BYTE> head = Padded({0, 'a', 'b', 'c'}, 43);
        head[38] = 3, head[39] = 2, head[40] = 1, head[42] = 5;
        Check(n, 270, head);
    }
    {
        SCOPED_TRACE("271 file answer");
        ST_FILE_TRANS_ANSWER a = {};
        a.bAnswer = 2;
        strcpy(a.szTransID, "id");
        Check(a, 271, Padded({2, 'i', 'd'}, 38));
    }
    {
        SCOPED_TRACE("272 room transfer, exactly 768 bytes");
        ST_TRANSFER_CONF t = {};
        const std::pair<char*, size_t> fields[] = {{t.RoomName, 0},   {t.RoomIP, 64},     {t.RoomID, 320},
                                                   {t.UserName, 384}, {t.UserPassw, 448}, {t.PromptMsg, 512}};
        std::vector<BYTE> wire(768, 0);
        char c = 'A';
        for (const auto& [field, at] : fields) {
            field[0] = c;
            wire[at] = BYTE(c++);
        }
        Check(t, 272, wire);
    }
    // A length outside what the record allows is not sent.
    Capture c;
    EXPECT_FALSE(TransmitRecord(c, 0, ST_FILE_TRANS_NOTIFY{}, 37));
    EXPECT_FALSE(TransmitRecord(c, 0, ST_RC_REPLY{}, 6));
    EXPECT_EQ(0, c.type);
}

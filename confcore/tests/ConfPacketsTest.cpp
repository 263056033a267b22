// Conference packets: every request against golden bytes laid out by hand
// from the protocol's offsets, and every reply and notification parsed from
// hand-made packets, including short and over-long ones.
#include "ByteLayout.h"
#include "ConfPackets.h"
#include "platform_internal.h"
#include "platform_test.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<BYTE>;

// Lays out a packet byte by byte at explicit offsets.
struct Pkt : veltest::ByteLayout<Pkt> {
    using ByteLayout::ByteLayout;
    // Header: version 34, command, result, payload length.
    Pkt& head(unsigned cmd, unsigned result, unsigned dataLen)
    {
        return u32(0, 34).u16(4, cmd).u16(6, result).u16(8, dataLen);
    }
};

Pkt Request(size_t size, unsigned cmd) { return std::move(Pkt(size).head(cmd, 0, (unsigned)size - 10)); }

const char kDigest[] = "0123456789abcdef0123456789ABCDEF";  // 32 characters, sent without terminator
const std::string k64(64, 'n');
const std::string k12 = "123456789012";

struct RequestCase {
    const char* name;
    std::function<int(BYTE*, size_t)> build;
    Bytes golden;
};

std::vector<RequestCase> RequestCases()
{
    ST_DEVICE_INFO dev = {1, 2, 3, 4, 5, 6};
    static BYTE chairPwd[32];
    for (int i = 0; i < 32; i++)
        chairPwd[i] = (BYTE)(0xA0 + i);
    static const DWORD values[4] = {1, 2, 3, 0x11223344};
    std::vector<RequestCase> v = {
        {"version", [](BYTE* b, size_t c) { return ConfBuildVersion(b, c, "2.7.1"); },
         Request(22, 257).text(10, "2.7.1").b},
        {"version 11 chars", [](BYTE* b, size_t c) { return ConfBuildVersion(b, c, "12345678901"); },
         Request(22, 257).text(10, "12345678901").b},
        {"version 12 chars goes as zeros", [](BYTE* b, size_t c) { return ConfBuildVersion(b, c, k12.c_str()); },
         Request(22, 257).b},
        {"conference list", [](BYTE* b, size_t c) { return ConfBuildConfList(b, c, "alice", kDigest); },
         Request(108, 258).text(10, "alice").text(74, kDigest).b},
        {"conference list 64-char user as zeros",
         [](BYTE* b, size_t c) { return ConfBuildConfList(b, c, k64.c_str(), kDigest); },
         Request(108, 258).text(74, kDigest).b},
        {"login", [](BYTE* b, size_t c) { return ConfBuildLogin(b, c, 1, 0x01020304, "bob", kDigest); },
         Request(113, 259).u8(10, 1).u32(11, 0x01020304).text(15, "bob").text(79, kDigest).b},
        {"login 64-char user as zeros",
         [](BYTE* b, size_t c) { return ConfBuildLogin(b, c, 0, 7, k64.c_str(), kDigest); },
         Request(113, 259).u32(11, 7).text(79, kDigest).b},
        {"device update", [dev](BYTE* b, size_t c) { return ConfBuildUpdateDevice(b, c, 0x1234, dev); },
         Request(18, 260).u16(10, 0x1234).u8(12, 1).u8(13, 2).u8(14, 3).u8(15, 4).u8(16, 5).u8(17, 6).b},
        {"award leading", [](BYTE* b, size_t c) { return ConfBuildUserStatus(b, c, CMD_REQ_AWARD_LEADING, 7, 2); },
         Request(13, 266).u16(10, 7).u8(12, 2).b},
        {"obtain chair", [](BYTE* b, size_t c) { return ConfBuildObtainChair(b, c, chairPwd); },
         [] {
             Pkt p = Request(42, 267);
             for (int i = 0; i < 32; i++)
                 p.u8(10 + i, 0xA0 + i);
             return p.b;
         }()},
        {"kick user", [](BYTE* b, size_t c) { return ConfBuildKickUser(b, c, 9, 300, "spam"); },
         Request(78, 272).u16(10, 9).u16(12, 300).text(14, "spam").b},
        {"kick user 64-char reason as zeros",
         [](BYTE* b, size_t c) { return ConfBuildKickUser(b, c, 9, 300, k64.c_str()); },
         Request(78, 272).u16(10, 9).u16(12, 300).b},
        {"relay data",
         [](BYTE* b, size_t c) { return ConfBuildTransmitData(b, c, 5, 6, 258, "xyz", 3); },
         Request(21, 275).u16(10, 5).u16(12, 6).u16(14, 258).u16(16, 3).text(18, "xyz").b},
        {"receive video", [](BYTE* b, size_t c) { return ConfBuildRecvVideo(b, c, 0x0A0B); },
         Request(12, 337).u16(10, 0x0A0B).b},
        {"broadcast video",
         [](BYTE* b, size_t c) { return ConfBuildUserStatus(b, c, CMD_REQ_BROADCAST_VIDEO, 0x0102, 1); },
         Request(13, 339).u16(10, 0x0102).u8(12, 1).b},
        {"award speech", [](BYTE* b, size_t c) { return ConfBuildUserStatus(b, c, CMD_REQ_AWARD_SPEAK, 8, 2); },
         Request(13, 343).u16(10, 8).u8(12, 2).b},
        {"conference mode", [](BYTE* b, size_t c) { return ConfBuildConfMode(b, c, 1); },
         Request(11, 352).u8(10, 1).b},
        {"update server query",
         [](BYTE* b, size_t c) { return ConfBuildUpdateServerQuery(b, c, values, "v1", 0xAABBCCDD); },
         Request(42, 354).u32(10, 1).u32(14, 2).u32(18, 3).u32(22, 0x11223344).text(26, "v1")
             .u32(38, 0xAABBCCDD).b},
        {"update server query 12-char version as zeros",
         [](BYTE* b, size_t c) { return ConfBuildUpdateServerQuery(b, c, values, k12.c_str(), 5); },
         Request(42, 354).u32(10, 1).u32(14, 2).u32(18, 3).u32(22, 0x11223344).u32(38, 5).b},
        {"get conference private data",
         [](BYTE* b, size_t c) { return ConfBuildGetConfPrivateData(b, c, 0x10, 0x20); },
         Request(14, 357).u16(10, 0x10).u16(12, 0x20).b},
        {"set conference private data",
         [](BYTE* b, size_t c) { return ConfBuildSetConfPrivateData(b, c, 1, 2, "ab", 2); },
         Request(17, 358).u8(10, 1).u16(11, 2).u16(13, 2).text(15, "ab").b},
        {"get user private data",
         [](BYTE* b, size_t c) { return ConfBuildGetUserPrivateData(b, c, 3, 4, 5); },
         Request(16, 359).u16(10, 3).u16(12, 4).u16(14, 5).b},
        {"set user private data",
         [](BYTE* b, size_t c) { return ConfBuildSetUserPrivateData(b, c, 3, 1, 4, "q", 1); },
         Request(18, 360).u16(10, 3).u8(12, 1).u16(13, 4).u16(15, 1).text(17, "q").b},
        {"set configuration bytes",
         [](BYTE* b, size_t c) { return ConfBuildSetConfConfigInfo(b, c, 1, 2, 5, "zz", 2); },
         Request(18, 373).u8(10, 1).u8(11, 2).u16(12, 5).u16(14, 2).text(16, "zz").b},
    };
    const std::pair<const char*, WORD> empties[] = {
        {"take presenter", 264}, {"give up presenter", 265}, {"lock", 268},  {"unlock", 269},
        {"give up chair", 274},  {"heartbeat", 278},         {"ask", 341},   {"stop speaking", 342},
        {"command 356", 356}};
    for (auto [name, cmd] : empties) {
        WORD c = cmd;
        v.push_back({name, [c](BYTE* b, size_t cap) { return ConfBuildEmpty(b, cap, c); }, Request(10, cmd).b});
    }
    return v;
}

TEST(ConfRequests, MatchGoldenBytes)
{
    for (const RequestCase& rc : RequestCases()) {
        SCOPED_TRACE(rc.name);
        Bytes buf(CONF_MAX_PACKET_SIZE, 0xCC);
        int n = rc.build(buf.data(), buf.size());
        ASSERT_EQ(n, (int)rc.golden.size());
        EXPECT_EQ(Bytes(buf.begin(), buf.begin() + n), rc.golden);
        // A buffer one byte short is refused and left alone.
        Bytes small(rc.golden.size() - 1, 0xCC);
        EXPECT_EQ(rc.build(small.data(), small.size()), 0);
        EXPECT_EQ(small, Bytes(rc.golden.size() - 1, 0xCC));
    }
}

// Largest data each variable request takes, and the first length refused.
TEST(ConfRequests, DataLengthLimits)
{
    Bytes data(70000, 0x5A);
    Bytes buf(70000);
    struct Limit {
        const char* name;
        std::function<int(size_t)> build;
        size_t max;
        int head;
    } limits[] = {
        {"relay", [&](size_t n) { return ConfBuildTransmitData(buf.data(), buf.size(), 1, 2, 3, data.data(), n); },
         65518, 18},
        {"conf private",
         [&](size_t n) { return ConfBuildSetConfPrivateData(buf.data(), buf.size(), 0, 0, data.data(), n); },
         65520, 15},
        {"user private",
         [&](size_t n) { return ConfBuildSetUserPrivateData(buf.data(), buf.size(), 1, 0, 0, data.data(), n); },
         65518, 17},
        {"config bytes",
         [&](size_t n) { return ConfBuildSetConfConfigInfo(buf.data(), buf.size(), 0, 0, 0, data.data(), n); },
         65519, 16},
    };
    for (auto& l : limits) {
        SCOPED_TRACE(l.name);
        EXPECT_EQ(l.build(l.max), l.head + (int)l.max);
        EXPECT_EQ(buf[l.head + l.max - 1], 0x5A);
        EXPECT_LE(l.head + l.max, (size_t)CONF_MAX_PACKET_SIZE);
        EXPECT_EQ(l.build(l.max + 1), 0);
    }
    // The relay request with the largest data fills the 65,536-byte send buffer exactly.
    EXPECT_EQ(ConfBuildTransmitData(buf.data(), CONF_MAX_PACKET_SIZE, 1, 2, 3, data.data(), 65518), 65536);
}

// ---- parsing -------------------------------------------------------------------

TEST(ConfParse, HeadDropsShortAndForeignVersion)
{
    ST_CONF_PACKET_HEAD h;
    Pkt ok = Pkt(10).head(790, 0, 0);
    EXPECT_EQ(ConfParseHead(ok.p(), 10, &h), PKT_OK);
    EXPECT_EQ(h.wCmdID, 790);
    EXPECT_EQ(ConfParseHead(ok.p(), 9, &h), PKT_SHORT);
    EXPECT_EQ(ConfParseHead(nullptr, 0, &h), PKT_SHORT);
    Pkt v35 = Pkt(12).head(1292, 0, 2).u32(0, 35);
    EXPECT_EQ(ConfParseHead(v35.p(), v35.n(), &h), PKT_BAD);
    EXPECT_EQ(h.wCmdID, 1292);  // still there for the log line
}

TEST(ConfParse, MinimumSizesPerCommand)
{
    const std::pair<WORD, int> table[] = {
        {779, 10},  {784, 78},  {790, 10},  {849, 16},  {869, 15},  {871, 17},  {1283, 13},
        {1284, 18}, {1285, 12}, {1289, 14}, {1291, 13}, {1292, 11}, {1299, 18}, {1301, 13},
        {1363, 17}, {1365, 18}, {1367, 11}, {1397, 16}, {772, 2468}, {773, 12}, {1000, 0}};
    for (auto [cmd, size] : table)
        EXPECT_EQ(ConfMinPacketSize(cmd), size) << cmd;
}

// Fixed-size notifications: exact size parses, one byte short is refused,
// trailing bytes are ignored.
TEST(ConfParse, FixedNotificationsShortExactAndLong)
{
    struct Case {
        const char* name;
        Pkt pkt;
        std::function<ConfParseResult(const BYTE*, int)> parse;
        std::function<void()> check;
    };
    ConfKickNotice kick;
    ConfRecvVideoResult rv;
    WORD wUser = 0;
    ST_DEVICE_INFO dev;
    ST_NOTIFY_LEADING_STATUS lead;
    ST_NOTIFY_USER_TYPE type;
    BYTE lock = 0;
    ST_NOTIFY_USER_LEAVE leave;
    ST_NOTIFY_VIDEO_STATUS video;
    ST_NOTIFY_SPEAK_STATUS speak;
    ST_NOTIFY_CONF_MODE mode;
    WORD leftTime = 0;
    Case cases[] = {
        {"784 kick", Pkt(78).head(784, 0, 68).u16(10, 4).u16(12, 600).text(14, "bye"),
         [&](const BYTE* p, int n) { return ConfParseKickUser(p, n, &kick); },
         [&] {
             EXPECT_EQ(kick.wUserID, 4);
             EXPECT_EQ(kick.wLeftTime, 600);
             EXPECT_STREQ(kick.szReason, "bye");
         }},
        {"849 receive video", Pkt(16).head(849, 3, 6).u16(10, 12).u32(12, 0xDEADBEEF),
         [&](const BYTE* p, int n) { return ConfParseRecvVideo(p, n, &rv); },
         [&] {
             EXPECT_EQ(rv.wUserID, 12);
             EXPECT_EQ(rv.wResult, 3);
             EXPECT_EQ(rv.dwValue, 0xDEADBEEFu);
         }},
        {"1284 devices", Pkt(18).head(1284, 0, 8).u16(10, 21).u8(12, 1).u8(13, 3).u8(17, 9),
         [&](const BYTE* p, int n) { return ConfParseUpdateDevice(p, n, &wUser, &dev); },
         [&] {
             EXPECT_EQ(wUser, 21);
             EXPECT_EQ(dev.bHasAudio, 1);
             EXPECT_EQ(dev.bHasVideo, 3);
             EXPECT_EQ(dev.bAudioDeviceIndex, 9);
         }},
        {"1289 leading", Pkt(14).head(1289, 0, 4).u16(10, 5).u8(12, 2).u8(13, 1),
         [&](const BYTE* p, int n) { return ConfParseLeadingStatus(p, n, &lead); },
         [&] {
             EXPECT_EQ(+lead.wUserID, 5);
             EXPECT_EQ(+lead.bStatus, 2);
             EXPECT_EQ(+lead.bExtra, 1);
         }},
        {"1291 user type", Pkt(13).head(1291, 0, 3).u16(10, 6).u8(12, 0),
         [&](const BYTE* p, int n) { return ConfParseUserType(p, n, &type); },
         [&] {
             EXPECT_EQ(+type.wUserID, 6);
             EXPECT_EQ(+type.bType, 0);
         }},
        {"1292 lock", Pkt(11).head(1292, 0, 1).u8(10, 1),
         [&](const BYTE* p, int n) { return ConfParseLockConf(p, n, &lock); }, [&] { EXPECT_EQ(lock, 1); }},
        {"1301 leave", Pkt(13).head(1301, 0, 3).u16(10, 7).u8(12, 4),
         [&](const BYTE* p, int n) { return ConfParseUserLeave(p, n, &leave); },
         [&] {
             EXPECT_EQ(+leave.wUserID, 7);
             EXPECT_EQ(+leave.bValue, 4);
         }},
        {"1363 video status", Pkt(17).head(1363, 0, 7).u16(10, 8).u32(12, 77).u8(16, 3),
         [&](const BYTE* p, int n) { return ConfParseVideoStatus(p, n, &video); },
         [&] {
             EXPECT_EQ(+video.wUserID, 8);
             EXPECT_EQ(+video.dwValue, 77u);
             EXPECT_EQ(+video.bStatus, 3);
         }},
        {"1365 speak status", Pkt(18).head(1365, 0, 8).u16(10, 9).u8(12, 2).u32(13, 1234).u8(17, 1),
         [&](const BYTE* p, int n) { return ConfParseSpeakStatus(p, n, &speak); },
         [&] {
             EXPECT_EQ(+speak.wUserID, 9);
             EXPECT_EQ(+speak.bStatus, 2);
             EXPECT_EQ(+speak.dwValue, 1234u);
             EXPECT_EQ(+speak.bExtra, 1);
         }},
        {"1367 mode", Pkt(11).head(1367, 0, 1).u8(10, 1),
         [&](const BYTE* p, int n) { return ConfParseConfMode(p, n, &mode); }, [&] { EXPECT_EQ(+mode.bMode, 1); }},
        {"773 kick left time", Pkt(12).head(773, 0, 2).u16(10, 3600),
         [&](const BYTE* p, int n) { return ConfParseKickLeftTime(p, n, &leftTime); },
         [&] { EXPECT_EQ(leftTime, 3600); }},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.parse(c.pkt.p(), c.pkt.n() - 1), PKT_SHORT);
        ASSERT_EQ(c.parse(c.pkt.p(), c.pkt.n()), PKT_OK);
        c.check();
        Bytes longer = c.pkt.b;
        longer.resize(longer.size() + 40, 0xEE);
        ASSERT_EQ(c.parse(longer.data(), (int)longer.size()), PKT_OK);
        c.check();
    }
}

TEST(ConfParse, KickReasonFillingItsFieldIsTerminated)
{
    Pkt p = Pkt(78).head(784, 0, 68).u16(10, 1).fill(14, 64, 'r');
    ConfKickNotice k;
    ASSERT_EQ(ConfParseKickUser(p.p(), p.n(), &k), PKT_OK);
    EXPECT_EQ(std::string(k.szReason), std::string(64, 'r'));
}

TEST(ConfParse, KickLeftTimeNeedsItsOwnCommand)
{
    Pkt p = Pkt(12).head(772, 0, 2).u16(10, 5);
    WORD t = 0;
    EXPECT_EQ(ConfParseKickLeftTime(p.p(), p.n(), &t), PKT_BAD);
}

// 869 / 871 / 1397: size must be exactly the fixed part plus wGetSize, and
// wResult 0.
TEST(ConfParse, DataBlocksNeedExactSizeAndSuccess)
{
    struct Case {
        const char* name;
        int fixed;
        std::function<Pkt(int extra, unsigned result)> make;
        ConfParseResult (*parse)(const BYTE*, int, ConfDataBlock*);
        WORD user;
    } cases[] = {
        {"869", 15,
         [](int extra, unsigned r) {
             return std::move(Pkt(15 + 4 + extra).head(869, r, 9).u8(10, 0xFF).u16(11, 100).u16(13, 4).text(15, "DATA"));
         },
         ConfParseConfPrivateData, 0},
        {"871", 17,
         [](int extra, unsigned r) {
             return std::move(Pkt(17 + 4 + extra).head(871, r, 11).u16(10, 33).u8(12, 0xFF).u16(13, 100).u16(15, 4)
                                  .text(17, "DATA"));
         },
         ConfParseUserPrivateData, 33},
        {"1397", 16,
         [](int extra, unsigned r) {
             return std::move(Pkt(16 + 4 + extra).head(1397, r, 10).u8(10, 1).u8(11, 2).u16(12, 100).u16(14, 4)
                                  .text(16, "DATA"));
         },
         ConfParseConfConfigInfo, 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConfDataBlock d;
        Pkt exact = c.make(0, 0);
        ASSERT_EQ(c.parse(exact.p(), exact.n(), &d), PKT_OK);
        EXPECT_EQ(d.wOffset, 100);
        EXPECT_EQ(d.wGetSize, 4);
        EXPECT_EQ(d.wUserID, c.user);
        EXPECT_EQ(memcmp(d.pData, "DATA", 4), 0);
        EXPECT_EQ(d.pData, exact.p() + c.fixed);
        Pkt longer = c.make(1, 0);
        EXPECT_EQ(c.parse(longer.p(), longer.n(), &d), PKT_BAD);
        EXPECT_EQ(c.parse(exact.p(), exact.n() - 1, &d), PKT_BAD);  // data cut short
        Pkt failed = c.make(0, 1);
        EXPECT_EQ(c.parse(failed.p(), failed.n(), &d), PKT_BAD);
        EXPECT_EQ(c.parse(exact.p(), c.fixed - 1, &d), PKT_SHORT);
    }
}

ST_USER_INFO UserRecord(WORD id, const std::string& name)
{
    Pkt r(117);
    r.u16(0, id).text(6, name).u8(70, 1).u8(73, 2).u8(75, 1).u32(81, 0x55).u8(85, 0x99);
    ST_USER_INFO u;
    memcpy(&u, r.p(), sizeof(u));
    return u;
}

TEST(ConfParse, ParticipantBatches)
{
    ST_USER_INFO a = UserRecord(10, "anna"), b = UserRecord(11, std::string(64, 'x'));
    Pkt p = Pkt(13 + 2 * 117).head(1283, 0, 3 + 2 * 117).u16(10, 2).u8(12, 1);
    memcpy(&p.b[13], &a, 117);
    memcpy(&p.b[13 + 117], &b, 117);

    ConfUserBatch batch;
    ASSERT_EQ(ConfParseNewUsers(p.p(), p.n(), &batch), PKT_OK);
    EXPECT_EQ(batch.wCount, 2);
    EXPECT_EQ(batch.bLast, 1);
    EXPECT_EQ(batch.nPresent, 2);
    ST_USER_INFO out[4];
    ASSERT_EQ(ConfCopyRecords(p.p(), p.n(), 13, batch.nPresent, out), 2);
    EXPECT_EQ(+out[0].wUserID, 10);
    EXPECT_STREQ(out[0].szUserName, "anna");
    EXPECT_EQ(+out[0].bLeadingStatus, 2);
    EXPECT_EQ(+out[0].device.bHasAudio, 1);
    EXPECT_EQ(+out[0].bPrivateData[0], 0x99);
    // A name filling its whole field is cut by one character, never left open.
    EXPECT_EQ(std::string(out[1].szUserName), std::string(63, 'x'));

    // Announced 2, but only one and a half records came: one is used.
    ASSERT_EQ(ConfParseNewUsers(p.p(), 13 + 117 + 60, &batch), PKT_OK);
    EXPECT_EQ(batch.nPresent, 1);
    // Announced 1, two present: only the announced one.
    p.u16(10, 1);
    ASSERT_EQ(ConfParseNewUsers(p.p(), p.n(), &batch), PKT_OK);
    EXPECT_EQ(batch.nPresent, 1);

    EXPECT_EQ(ConfParseNewUsers(p.p(), 12, &batch), PKT_SHORT);
    Pkt other = Pkt(13).head(1284, 0, 3);
    EXPECT_EQ(ConfParseNewUsers(other.p(), other.n(), &batch), PKT_BAD);
}

// A name filling its whole 64-byte field loses the last byte to the
// terminator and, with it, the character that byte belonged to.
TEST(ConfParse, NamesFillingTheirFieldAreCutOnAWholeCharacter)
{
    auto times = [](const char* s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += s;
        return out;
    };
    struct Case {
        UINT cp;
        std::string name, kept;  // UTF-8 source text
    } cases[] = {
        {936, times("会", 32), times("会", 31)},             // 64 bytes in GBK: 62 kept
        {65001, "x" + times("会", 21), "x" + times("会", 20)},  // 64 bytes in UTF-8: 61 kept
        {936, "a" + times("会", 31) + "b", "a" + times("会", 31)},  // the last byte is a whole character
    };
    for (const Case& c : cases) {
        PlatformTest_SetCodePage(c.cp);
        std::string wire = velmora::Utf8ToAcp(c.name);
        ASSERT_EQ(wire.size(), 64u) << c.cp;
        ST_USER_INFO u = UserRecord(12, wire);
        Pkt p = Pkt(13 + 117).head(1283, 0, 3 + 117).u16(10, 1).u8(12, 1);
        memcpy(&p.b[13], &u, 117);
        ST_USER_INFO out[1];
        ASSERT_EQ(ConfCopyRecords(p.p(), p.n(), 13, 1, out), 1);
        std::string kept = velmora::Utf8ToAcp(c.kept.c_str());
        EXPECT_EQ(std::string(out[0].szUserName), kept) << c.cp;
    }
    PlatformTest_SetCodePage(CP_ACP);
}

TEST(ConfParse, MCUList)
{
    Pkt p = Pkt(12 + 2 * 38).head(1285, 0, 2 + 2 * 38).u16(10, 2);
    p.u16(12, 1).u16(14, 0).text(16, "root").u16(48, 7);
    p.u16(50, 2).u16(52, 1).fill(54, 32, 'm').u16(86, 8);
    ConfMCUList l;
    ASSERT_EQ(ConfParseMCUList(p.p(), p.n(), &l), PKT_OK);
    EXPECT_EQ(l.wCount, 2);
    ST_MCU_INFO m[2];
    ASSERT_EQ(ConfCopyRecords(p.p(), p.n(), 12, l.wCount, m), 2);
    EXPECT_EQ(+m[0].LocalID, 1);
    EXPECT_STREQ(m[0].szName, "root");
    EXPECT_EQ(+m[0].wValue, 7);
    EXPECT_EQ(+m[1].ParentID, 1);
    EXPECT_EQ(std::string(m[1].szName), std::string(31, 'm'));
    EXPECT_EQ(+m[1].wValue, 8);

    // Longer than needed is fine; fewer bytes than the count needs is not.
    Bytes longer = p.b;
    longer.resize(longer.size() + 5);
    EXPECT_EQ(ConfParseMCUList(longer.data(), (int)longer.size(), &l), PKT_OK);
    EXPECT_EQ(ConfParseMCUList(p.p(), p.n() - 1, &l), PKT_BAD);
    EXPECT_EQ(ConfParseMCUList(p.p(), 11, &l), PKT_SHORT);
    Pkt wrong = p;
    wrong.u16(4, 1283);
    EXPECT_EQ(ConfParseMCUList(wrong.p(), wrong.n(), &l), PKT_BAD);
}

TEST(ConfParse, RelayedDataNeverReadsPastThePacket)
{
    Pkt p = Pkt(18 + 5).head(1299, 0, 13).u16(10, 3).u16(12, 0).u16(14, 258).u16(16, 5).text(18, "hello");
    ConfRelayedData d;
    ASSERT_EQ(ConfParseTransmitData(p.p(), p.n(), &d), PKT_OK);
    EXPECT_EQ(d.wSrcUserID, 3);
    EXPECT_EQ(d.wDestUserID, 0);
    EXPECT_EQ(d.wDataType, 258);
    EXPECT_EQ(d.wDataLen, 5);
    EXPECT_EQ(d.nAvail, 5);
    EXPECT_EQ(memcmp(d.pData, "hello", 5), 0);

    p.u16(16, 60000);  // claims far more than arrived
    ASSERT_EQ(ConfParseTransmitData(p.p(), p.n(), &d), PKT_OK);
    EXPECT_EQ(d.wDataLen, 60000);
    EXPECT_EQ(d.nAvail, 5);

    Pkt bare = Pkt(18).head(1299, 0, 8).u16(16, 3);
    ASSERT_EQ(ConfParseTransmitData(bare.p(), bare.n(), &d), PKT_OK);
    EXPECT_EQ(d.nAvail, 0);
    EXPECT_EQ(ConfParseTransmitData(bare.p(), 17, &d), PKT_SHORT);
}

TEST(ConfParse, VersionReply)
{
    Pkt p = Pkt(23 + 2 * 52).head(513, 0, 13 + 104).text(10, "2.7.1102.110").u8(22, 2);
    p.text(23, "10.0.0.1").u16(39, 5000);
    p.fill(75, 16, '9').u16(91, 6000);
    ConfVersionReply r;
    ASSERT_EQ(ConfParseVersionReply(p.p(), p.n(), &r), PKT_OK);
    EXPECT_EQ(std::string(r.szServerVersion, 12), "2.7.1102.110");
    EXPECT_EQ(r.bCount, 2);
    EXPECT_EQ(r.nPresent, 2);
    ST_SERVER_ADDR a[2];
    ASSERT_EQ(ConfCopyRecords(p.p(), p.n(), 23, r.nPresent, a), 2);
    EXPECT_STREQ(a[0].szIP, "10.0.0.1");
    EXPECT_EQ(+a[0].wPort, 5000);
    EXPECT_EQ(std::string(a[1].szIP), std::string(15, '9'));
    EXPECT_EQ(+a[1].wPort, 6000);

    ASSERT_EQ(ConfParseVersionReply(p.p(), 23 + 52 + 51, &r), PKT_OK);
    EXPECT_EQ(r.nPresent, 1);
    ASSERT_EQ(ConfParseVersionReply(p.p(), 23, &r), PKT_OK);
    EXPECT_EQ(r.nPresent, 0);
    EXPECT_EQ(ConfParseVersionReply(p.p(), 22, &r), PKT_SHORT);
}

TEST(ConfParse, ConferenceListBatch)
{
    Pkt p = Pkt(15 + 2 * 74).head(770, 0, 5 + 148).u16(10, 2).u16(12, 3).u8(14, 0);
    p.u32(15, 1001).text(19, "Room A").u16(83, 10).u16(85, 2).u16(87, 1);
    p.u32(89, 1002).fill(93, 64, 'B').u16(157, 20);
    ConfListBatch b;
    ASSERT_EQ(ConfParseConfListBatch(p.p(), p.n(), &b), PKT_OK);
    EXPECT_EQ(b.wCount, 2);
    EXPECT_EQ(b.wTotal, 3);
    EXPECT_EQ(b.bLast, 0);
    ST_CONF_LIST_ITEM items[2];
    ASSERT_EQ(ConfCopyRecords(p.p(), p.n(), 15, b.wCount, items), 2);
    EXPECT_EQ(+items[0].ConfID, 1001u);
    EXPECT_STREQ(items[0].szConfName, "Room A");
    EXPECT_EQ(+items[0].wMaxUser, 10);
    EXPECT_EQ(+items[0].wCurCount, 2);
    EXPECT_EQ(+items[0].wConfStatus, 1);
    EXPECT_EQ(std::string(items[1].szConfName), std::string(63, 'B'));
    EXPECT_EQ(+items[1].wMaxUser, 20);

    Bytes longer = p.b;
    longer.push_back(0);
    EXPECT_EQ(ConfParseConfListBatch(longer.data(), (int)longer.size(), &b), PKT_BAD);
    EXPECT_EQ(ConfParseConfListBatch(p.p(), p.n() - 1, &b), PKT_BAD);
    EXPECT_EQ(ConfParseConfListBatch(p.p(), 14, &b), PKT_SHORT);

    // An empty last batch, with a failure result passed on to the caller.
    Pkt empty = Pkt(15).head(770, 0x8003, 5).u8(14, 1);
    ASSERT_EQ(ConfParseConfListBatch(empty.p(), empty.n(), &b), PKT_OK);
    EXPECT_EQ(b.wCount, 0);
    EXPECT_EQ(b.bLast, 1);
    EXPECT_EQ(b.wResult, 0x8003);
}

TEST(ConfParse, UpdateServerReply)
{
    Pkt p = Pkt(11 + 525).head(610, 0, 526).u8(10, 1);
    p.u8(11, 1).text(11 + 77, "192.168.1.20").u16(11 + 93, 21).u32(11 + 95, 55).u32(11 + 99, 66);
    for (int i = 0; i < 16; i++)
        p.u8(11 + 103 + i, i + 1);
    ConfUpdateServerReply r;
    ASSERT_EQ(ConfParseUpdateServerReply(p.p(), p.n(), &r), PKT_OK);
    EXPECT_EQ(r.bCount, 1);
    EXPECT_EQ(r.nPresent, 1);
    ST_UPDATE_SERVER u;
    ASSERT_EQ(ConfCopyRecords(p.p(), p.n(), 11, r.nPresent, &u), 1);
    EXPECT_EQ(+u.bUpdate, 1);
    EXPECT_STREQ(u.szIP, "192.168.1.20");
    EXPECT_EQ(+u.wPort, 21);
    EXPECT_EQ(+u.dwConfID, 55u);
    EXPECT_EQ(+u.dwFilePwd, 66u);
    EXPECT_EQ(+u.FileID[15], 16);

    ASSERT_EQ(ConfParseUpdateServerReply(p.p(), p.n() - 1, &r), PKT_OK);
    EXPECT_EQ(r.nPresent, 0);
    EXPECT_EQ(ConfParseUpdateServerReply(p.p(), 10, &r), PKT_SHORT);
}

TEST(ConfParse, ConferenceInformation)
{
    Pkt p = Pkt(2468).head(772, 0, 2458);
    const int o = 10;
    p.u32(o + 0, 4242).text(o + 4, "Board").u16(o + 68, 3).u8(o + 70, 1).u8(o + 71, 1).u16(o + 76, 17)
        .u8(o + 78, 0).u8(o + 79, 2).u8(o + 80, 0x31).u8(o + 207, 0x32);
    p.text(o + 208, "10.1.1.1").u16(o + 224, 8000).u32(o + 226, 111);
    p.fill(o + 230, 16, '7').u16(o + 246, 8001).u32(o + 248, 222);
    p.text(o + 252, "10.1.1.3").u16(o + 268, 21).text(o + 270, "ftpuser").fill(o + 334, 32, 'p');
    p.text(o + 366, "10.1.1.4").u16(o + 382, 8003).u32(o + 384, 444);
    p.text(o + 388, "10.1.1.5").u16(o + 404, 8004).u32(o + 406, 555);
    p.u8(o + 410, 0xA1).u8(o + 2457, 0xA2);

    CONFERENCE_INFO ci;
    ASSERT_EQ(ConfParseConfInfo(p.p(), p.n(), &ci), PKT_OK);
    EXPECT_EQ(+ci.dwConfeID, 4242u);
    EXPECT_STREQ(ci.szConfName, "Board");
    EXPECT_EQ(+ci.wMCUID, 3);
    EXPECT_EQ(+ci.bConfMode, 1);
    EXPECT_EQ(+ci.bLockState, 1);
    EXPECT_EQ(+ci.wUserID, 17);
    EXPECT_EQ(+ci.bLeadingStatus, 2);
    EXPECT_EQ(+ci.bConfigInfo[0], 0x31);
    EXPECT_EQ(+ci.bConfigInfo[127], 0x32);
    EXPECT_STREQ(ci.OrvAVSrIP, "10.1.1.1");
    EXPECT_EQ(+ci.OrvAVSrvPort, 8000);
    EXPECT_EQ(+ci.GwAVPwd, 111u);
    EXPECT_EQ(std::string(ci.OrvDATASrvIP), std::string(15, '7'));  // terminated copy
    EXPECT_EQ(+ci.GDATASrvPort, 8001);
    EXPECT_EQ(+ci.GwDTPwd, 222u);
    EXPECT_STREQ(ci.OrvFTPURName, "ftpuser");
    EXPECT_EQ(+ci.OrvFTPPwd[31], 'p');  // a 32-byte password field stays whole
    EXPECT_EQ(+ci.OrvSrnSrvPT, 8003);
    EXPECT_EQ(+ci.GwScrnPwd, 444u);
    EXPECT_STREQ(ci.OrvMdaSrvIP, "10.1.1.5");
    EXPECT_EQ(+ci.GwMdaSrvPort, 8004);
    EXPECT_EQ(+ci.GwMdaPwd, 555u);
    EXPECT_EQ(+ci.bPrivateData[0], 0xA1);
    EXPECT_EQ(+ci.bPrivateData[2047], 0xA2);

    Bytes longer = p.b;
    longer.resize(3000, 0xEE);
    EXPECT_EQ(ConfParseConfInfo(longer.data(), (int)longer.size(), &ci), PKT_OK);
    EXPECT_EQ(ConfParseConfInfo(p.p(), 2467, &ci), PKT_SHORT);
    p.u16(4, 773);
    EXPECT_EQ(ConfParseConfInfo(p.p(), p.n(), &ci), PKT_BAD);
}

}  // namespace

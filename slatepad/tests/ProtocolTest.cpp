// Packets the client sends, byte for byte, and the record-area parse rules.
#include "SlateTestSupport.h"
#include "WBProtocol.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace wbproto;
using slatetest::RecordingRecords;

namespace {

std::string Hex(const BYTE* p, size_t n)
{
    static const char d[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += d[p[i] >> 4];
        s += d[p[i] & 15];
    }
    return s;
}

const BYTE kId[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
const BYTE kId2[16] = {0xA0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xAF};
const BYTE kId3[16] = {0xB0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xBF};

TEST(WBProtocol, SendersGoldenBytes)
{
    const BYTE rec[5] = {4, 0x78, 0x56, 0x34, 0x12};
    FileInfoFields fi;
    fi.listKind = 1;
    fi.taskKey = 0x0203;
    fi.meetingId = 0x11223344;
    memcpy(fi.folderId, kId, 16);
    fi.attribute = 5;
    fi.htmlFlag = 0;
    fi.pageWidth = 800;
    fi.pageHeight = 600;
    fi.fileCount = 3;
    fi.boardFiles = 0;
    fi.name = "ab";
    FileInfoFields board = fi;
    board.boardFiles = 1;  // the meeting id goes out as 0
    struct Case {
        const char* what;
        std::function<size_t(BYTE*, size_t)> build;
        const char* hex;
    } cases[] = {
        {"records", [&](BYTE* o, size_t c) { return BuildWBData(o, c, rec, 5); }, "0188000001810000070005000478563412"},
        {"login", [](BYTE* o, size_t c) { return BuildLogin(o, c, 42, 7, 0); },
         "01880000088100000c00"
         "2a000000"
         "07000000"
         "00000000"},
        {"keepalive", [](BYTE* o, size_t c) { return BuildKeepAlive(o, c); }, "01880000388300000000"},
        {"fileinfo", [&](BYTE* o, size_t c) { return BuildFileInfo(o, c, fi); },
         "0188000003810000230001030244332211"
         "0102030405060708090a0b0c0d0e0f10"
         "050020035802030000026162"},
        {"fileinfo board", [&](BYTE* o, size_t c) { return BuildFileInfo(o, c, board); },
         "0188000003810000230001030200000000"
         "0102030405060708090a0b0c0d0e0f10"
         "050020035802030001026162"},
        {"filedone", [](BYTE* o, size_t c) { return BuildFileDone(o, c, kId, 2); },
         "01880000048100001200"
         "0102030405060708090a0b0c0d0e0f10"
         "0200"},
        {"rename", [](BYTE* o, size_t c) { return BuildDocRename(o, c, 1, kId, "xyz"); },
         "01880000018500001500"
         "01"
         "0102030405060708090a0b0c0d0e0f10"
         "03"
         "78797a"},
        {"delete", [](BYTE* o, size_t c) { return BuildDocDelete(o, c, 0, kId); },
         "01880000038500001100"
         "00"
         "0102030405060708090a0b0c0d0e0f10"},
        {"move", [](BYTE* o, size_t c) { return BuildDocMove(o, c, 1, kId, kId2, kId3); },
         "01880000058500003100"
         "01"
         "0102030405060708090a0b0c0d0e0f10"
         "a00000000000000000000000000000af"
         "b00000000000000000000000000000bf"},
        {"newdir", [](BYTE* o, size_t c) { return BuildDocNewDir(o, c, 1, kId2, "d"); },
         "01880000078500001300"
         "01"
         "a00000000000000000000000000000af"
         "01"
         "64"},
        {"list", [](BYTE* o, size_t c) { return BuildDocList(o, c); }, "01880000098500000000"},
    };
    for (const Case& c : cases) {
        BYTE out[512];
        size_t n = c.build(out, sizeof(out));
        EXPECT_EQ(Hex(out, n), c.hex) << c.what;
        // One byte less room fails the build instead of writing past it.
        EXPECT_EQ(c.build(out, n - 1), 0u) << c.what;
    }
}

TEST(WBProtocol, OverlongInputIsRefusedNotCut)
{
    std::vector<BYTE> out(WB_PACKET_BUFFER + 16);
    std::string name255(255, 'n'), name256(256, 'n');
    EXPECT_EQ(BuildDocRename(out.data(), out.size(), 1, kId, name255.c_str()), 28u + 255);
    EXPECT_EQ(BuildDocRename(out.data(), out.size(), 1, kId, name256.c_str()), 0u);
    EXPECT_EQ(BuildDocNewDir(out.data(), out.size(), 0, kId, name256.c_str()), 0u);
    FileInfoFields fi;
    fi.name = name256.c_str();
    EXPECT_EQ(BuildFileInfo(out.data(), out.size(), fi), 0u);
    std::vector<BYTE> rec(WB_MAX_RECORD_BYTES + 1, 4);
    EXPECT_EQ(BuildWBData(out.data(), out.size(), rec.data(), WB_MAX_RECORD_BYTES), size_t(WB_PACKET_BUFFER));
    EXPECT_EQ(BuildWBData(out.data(), out.size(), rec.data(), rec.size()), 0u);
    EXPECT_EQ(BuildLogin(out.data(), 21, 1, 2, 0), 0u);  // too small a buffer
}

std::vector<BYTE> ViewOpen(DWORD viewId, const std::string& t1, const std::string& t2, const std::string& t3)
{
    std::vector<BYTE> r(56, 0);
    r[0] = WB_REC_VIEWOPEN;
    Put32(&r[1], viewId);
    r[53] = BYTE(t1.size());
    r[54] = BYTE(t2.size());
    r[55] = BYTE(t3.size());
    for (const std::string* t : {&t1, &t2, &t3})
        r.insert(r.end(), t->begin(), t->end());
    return r;
}

TEST(WBProtocol, RecordAreaParseTable)
{
    std::vector<BYTE> select = {4, 9, 0, 0, 0};
    std::vector<BYTE> page = {6, 9, 0, 0, 0, 3, 0};
    std::vector<BYTE> data = {1, 7, 0, 0, 0, 3, 0, 0xAA, 0xBB, 0xCC};
    std::vector<BYTE> dataLong = {1, 7, 0, 0, 0, 4, 0, 0xAA, 0xBB, 0xCC};  // one byte short
    std::vector<BYTE> zoom = {5, 50, 0, 100, 0};
    std::vector<BYTE> close = {3, 9, 0, 0, 0};
    std::vector<BYTE> ptr(30, 0);
    ptr[0] = WB_REC_POINTER;
    ptr[1] = 2;
    ptr[24] = 4;  // the next 6 bytes: a select of view 0, then an unknown kind 0
    std::vector<BYTE> ptr23(ptr.begin(), ptr.begin() + 23);
    std::vector<BYTE> open = ViewOpen(77, "board", "", "/p");
    std::vector<BYTE> openShort(open.begin(), open.end() - 1);
    auto cat = [](std::initializer_list<std::vector<BYTE>> parts) {
        std::vector<BYTE> r;
        for (auto& p : parts)
            r.insert(r.end(), p.begin(), p.end());
        return r;
    };
    struct Case {
        const char* what;
        std::vector<BYTE> area;
        std::vector<std::string> seen;
    } cases[] = {
        {"select then page, both in order", cat({select, page}), {"select 9", "page 9 3"}},
        {"data op longer than the area stops the parse", dataLong, {}},
        {"data, zoom, close", cat({data, zoom, close}), {"data 7 3", "zoom 50/100", "close 9"}},
        {"pointer of 23 bytes rejected", ptr23, {}},
        {"pointer of 30 uses 24, the parse goes on", ptr, {"pointer 2", "select 0"}},
        {"view open with texts", cat({open, select}), {"open 77 7", "select 9"}},
        {"view open one byte short", openShort, {}},
        {"unknown kind stops", cat({select, std::vector<BYTE>{9, 1, 2}, select}), {"select 9"}},
        {"empty area", {}, {}},
    };
    for (const Case& c : cases) {
        RecordingRecords r;
        int applied = ParseWBRecords(c.area.data(), c.area.size(), &r);
        EXPECT_EQ(r.seen, c.seen) << c.what;
        EXPECT_EQ(applied, int(c.seen.size())) << c.what;
    }
}

}  // namespace

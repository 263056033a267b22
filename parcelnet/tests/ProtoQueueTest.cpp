// Message parsers, the file index queue and the small exports.
#include "FtpProto.h"
#include "PageQueue.h"
#include "parcelnet.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<BYTE> DataMsg(WORD cmd, WORD declared, size_t actual)
{
    std::vector<BYTE> m(4 + actual, 0x11);
    m[0] = BYTE(cmd);
    m[1] = BYTE(cmd >> 8);
    m[2] = BYTE(declared);
    m[3] = BYTE(declared >> 8);
    return m;
}

TEST(FtpProto, DataMessagesAreCheckedBeforeUse)
{
    struct Case {
        const char* name;
        std::vector<BYTE> msg;
        bool ok;
    };
    const Case cases[] = {
        {"one byte", DataMsg(0x2000, 1, 1), true},
        {"largest", DataMsg(0x2000, 8186, 8186), true},
        {"too large", DataMsg(0x2000, 8187, 8187), false},
        {"no data", DataMsg(0x2000, 0, 0), false},
        {"declared more than received", DataMsg(0x2000, 100, 99), false},
        {"declared less than received", DataMsg(0x2000, 99, 100), false},
        {"other command", DataMsg(0x2001, 4, 4), false},
        {"head only", {0x00, 0x20, 0x01}, false},
    };
    for (const Case& c : cases) {
        const BYTE* data = nullptr;
        int n = 0;
        EXPECT_EQ(ftpproto::ParseData(c.msg.data(), int(c.msg.size()), &data, &n), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(data, c.msg.data() + 4);
            EXPECT_EQ(size_t(n), c.msg.size() - 4);
        }
    }
}

TEST(FtpProto, ShortAnswersAreRefused)
{
    BYTE msg[12] = {0x03, 0x23, 0x01, 0x99, 0, 0, 2, 0, 0x20, 0x4E, 0, 0};
    FTP_RECV_RESULT rr;
    EXPECT_FALSE(ftpproto::ParseRecvResult(msg, 11, &rr));
    ASSERT_TRUE(ftpproto::ParseRecvResult(msg, 12, &rr));
    EXPECT_EQ(rr.wResult, 0);
    EXPECT_EQ(rr.wFileNo, 2);
    EXPECT_EQ(rr.dwSize, 20000u);
    FTP_SEND_RESULT sr;
    EXPECT_FALSE(ftpproto::ParseSendResult(msg, 7, &sr));
    FTP_FILE_EOF eof;
    EXPECT_FALSE(ftpproto::ParseFileEof(msg, 7, &eof));
    FTP_SEND_STATUS st;
    EXPECT_FALSE(ftpproto::ParseSendStatus(msg, 0, &st));
    EXPECT_EQ(ftpproto::Command(msg, 1), 0);
}

TEST(PageQueue, NewestFirstAndPushingAgainMovesForward)
{
    CPageQueue q;
    q.SetPageCount(5);
    EXPECT_EQ(q.PushPage(5), 0);
    EXPECT_EQ(q.PushPage(-1), 0);
    EXPECT_EQ(q.PushPage(4), 1);
    EXPECT_EQ(q.PushPage(1), 1);
    EXPECT_EQ(q.PushPage(4), 1);
    EXPECT_EQ(q.GetCount(), 2);
    EXPECT_EQ(q.PopPage(), 4);
    EXPECT_EQ(q.PopPage(), 1);
    EXPECT_EQ(q.PopPage(), -1);

    q.SetPageCount(3);
    EXPECT_EQ(q.PushPage(3), 0);
    for (int i = 2; i >= 0; i--)
        q.PushPage(i);
    q.PushPage(2);
    q.PushPage(2);
    EXPECT_EQ(q.GetCount(), 3);
    EXPECT_EQ(q.PopPage(), 2);
    EXPECT_EQ(q.PopPage(), 0);
    EXPECT_EQ(q.PopPage(), 1);
    q.PushPage(1);
    q.Clear();
    EXPECT_EQ(q.PopPage(), -1);
}

TEST(Exports, TestAndLowerCase)
{
    EXPECT_EQ(Ftp_Test(7, 9), 9);
    char text[] = "ABC def 123 XyZ_!";
    EXPECT_EQ(strlwr(text), text);
    EXPECT_STREQ(text, "abc def 123 xyz_!");
    EXPECT_EQ(strlwr(nullptr), nullptr);
}

}  // namespace

// Downloads through the file-server double: sizes and messages, resuming,
// refusals and bad answers, the empty file, compressed downloads and the
// on-request order.
#include "TestUtil.h"

#include <memory>

#include "platform_test.h"

using namespace pntest;

namespace {

class ReceiveTest : public TransferTest {
protected:
    int Start(const std::vector<std::string>& names, int cmpFlag = 0, int mode = -1)
    {
        if (mode < 0)
            return Ftp_RecFile(kConf, Id(), kPwd, Paths(names), "127.0.0.1", port, int(names.size()), cmpFlag, 9);
        return Ftp_RecFileEx(kConf, Id(), kPwd, Paths(names), "127.0.0.1", port, int(names.size()), cmpFlag, mode);
    }
};

TEST_F(ReceiveTest, DownloadsInMessageSizesAndSendsTheEndPosition)
{
    auto data = RandomBytes(20000, 1);
    server.PutFile(kConf, fileId, 1, data);
    int id = Start({"a.bin"});
    ASSERT_LE(id, -3);
    int index = -1, percent = -1, done = -1;
    EXPECT_EQ(WaitEnded(false, id, &index, &percent, &done), 1);
    EXPECT_EQ(percent, 100);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(index, 1);
    Ftp_StopRec(id);
    EXPECT_EQ(ReadFileBytes(dir / "a.bin"), data);

    auto reqs = server.Requests(0x1303);
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].fileNo, 1);
    EXPECT_EQ(reqs[0].startPos, 0u);
    EXPECT_EQ(reqs[0].confId, kConf);
    EXPECT_EQ(reqs[0].password, kPwd);
    EXPECT_EQ(reqs[0].fileId, fileId);
    // The end message may still be on its way when the task has ended.
    ASSERT_TRUE(server.WaitForRequests(0x2001, 1, 10000));
    auto eofs = server.Requests(0x2001);
    ASSERT_EQ(eofs.size(), 1u);
    EXPECT_EQ(eofs[0].startPos, 20000u);
    EXPECT_EQ(Ftp_GetRecvStatus(id, &index, &percent, &done), 0);  // stopped: no such task
}

TEST_F(ReceiveTest, BrokenDownloadResumesAtTheBytesItHas)
{
    auto data = RandomBytes(20000, 2);
    server.PutFile(kConf, fileId, 1, data);
    server.SetDropAfter(10000, 1);
    int id = Start({"a.bin"});
    EXPECT_EQ(WaitEnded(false, id), 1);
    Ftp_StopRec(id);
    EXPECT_EQ(ReadFileBytes(dir / "a.bin"), data);
    auto reqs = server.Requests(0x1303);
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[0].startPos, 0u);
    EXPECT_EQ(reqs[1].startPos, 10000u);
    EXPECT_NE(reqs[0].connection, reqs[1].connection);
}

TEST_F(ReceiveTest, DownloadOverALongerFileLeavesNoOldTail)
{
    WriteFileBytes(dir / "a.bin", std::vector<uint8_t>(30000, 0xEE));
    auto data = RandomBytes(20000, 3);
    server.PutFile(kConf, fileId, 1, data);
    int id = Start({"a.bin"});
    EXPECT_EQ(WaitEnded(false, id), 1);
    Ftp_StopRec(id);
    EXPECT_EQ(ReadFileBytes(dir / "a.bin"), data);
}

TEST_F(ReceiveTest, MoreDataThanAnnouncedIsAProtocolError)
{
    server.PutFile(kConf, fileId, 1, RandomBytes(20000, 4));
    server.SetExtraData(1, 5000);
    int id = Start({"a.bin"});
    int done = -1;
    EXPECT_EQ(WaitEnded(false, id, nullptr, nullptr, &done), 0);
    EXPECT_EQ(done, 0);
    Ftp_StopRec(id);
    // Every request was answered with too much data: the file is given up
    // after five requests and never grew past the announced size.
    EXPECT_EQ(server.Requests(0x1303).size(), 5u);
    EXPECT_EQ(server.Requests(0x2001).size(), 0u);
    EXPECT_FALSE(fs::exists(dir / "a.bin"));
}

TEST_F(ReceiveTest, RefusedFileIsAskedFiveTimesThenTheNextOneComes)
{
    auto data = RandomBytes(3000, 5);
    server.PutFile(kConf, fileId, 1, RandomBytes(100, 6));
    server.PutFile(kConf, fileId, 2, data);
    server.SetRefuse(1);
    int id = Start({"a.bin", "b.bin"});
    int done = -1;
    EXPECT_EQ(WaitEnded(false, id, nullptr, nullptr, &done), 1);
    Ftp_StopRec(id);
    auto reqs = server.Requests(0x1303);
    ASSERT_EQ(reqs.size(), 6u);
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(reqs[i].fileNo, 1);
        EXPECT_EQ(reqs[i].startPos, 0u);
    }
    EXPECT_EQ(reqs[5].fileNo, 2);
    EXPECT_FALSE(fs::exists(dir / "a.bin"));
    EXPECT_EQ(ReadFileBytes(dir / "b.bin"), data);
}

TEST_F(ReceiveTest, UnfitAnswersAreAskedAgainFromZero)
{
    struct Case {
        const char* name;
        void (filedouble::FileServerDouble::*set)(uint16_t, int);
    };
    const Case cases[] = {
        {"wrong file number", &filedouble::FileServerDouble::SetWrongFileNumber},
        {"wrong version", &filedouble::FileServerDouble::SetWrongVersion},
        {"short answer", &filedouble::FileServerDouble::SetShortAnswer},
    };
    uint16_t fileNo = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto data = RandomBytes(9000, fileNo);
        server.PutFile(kConf, fileId, fileNo, data);
        (server.*c.set)(fileNo, 1);
        std::vector<std::string> names;
        for (int i = 1; i <= fileNo; i++)
            names.push_back("f" + std::to_string(i));
        size_t before = server.Requests(0x1303).size();
        int id = Ftp_RecFileEx(kConf, Id(), kPwd, Paths(names), "127.0.0.1", port, fileNo, 0, 1);
        ASSERT_EQ(Ftp_SetRecvFileIndex(id, fileNo - 1), 1);
        ASSERT_TRUE(server.WaitForRequests(0x2001, size_t(fileNo), 10000));
        Ftp_StopRec(id);
        auto reqs = server.Requests(0x1303);
        ASSERT_EQ(reqs.size() - before, 2u);
        EXPECT_EQ(reqs.back().startPos, 0u);
        EXPECT_EQ(ReadFileBytes(dir / names.back()), data);
        fileNo++;
    }
}

TEST_F(ReceiveTest, AcceptedSizeZeroCompletesAtOnce)
{
    WriteFileBytes(dir / "a.bin", std::vector<uint8_t>(50, 1));
    server.PutFile(kConf, fileId, 1, RandomBytes(100, 7));
    server.SetZeroSize(1);
    int id = Start({"a.bin"});
    int percent = 0, done = 0;
    EXPECT_EQ(WaitEnded(false, id, nullptr, &percent, &done), 1);
    EXPECT_EQ(percent, 100);
    Ftp_StopRec(id);
    EXPECT_TRUE(fs::exists(dir / "a.bin"));
    EXPECT_EQ(fs::file_size(dir / "a.bin"), 0u);
    // The end message may still be on its way when the task has ended.
    ASSERT_TRUE(server.WaitForRequests(0x2001, 1, 10000));
    auto eofs = server.Requests(0x2001);
    ASSERT_EQ(eofs.size(), 1u);
    EXPECT_EQ(eofs[0].startPos, 0u);
}

TEST_F(ReceiveTest, CompressedDownloadLeavesOnlyTheDecodedFile)
{
    std::vector<uint8_t> data(60000);
    for (size_t i = 0; i < data.size(); i++)
        data[i] = uint8_t("parcel text "[i % 12]);
    server.PutFile(kConf, fileId, 1, data);
    server.SetGzipMode(true);
    int id = Start({"a.txt"}, 1);
    EXPECT_EQ(WaitEnded(false, id), 1);
    Ftp_StopRec(id);
    EXPECT_EQ(ReadFileBytes(dir / "a.txt"), data);
    EXPECT_EQ(ListDir(dir), std::vector<std::string>{"a.txt"});
}

TEST_F(ReceiveTest, BrokenCompressedDownloadResumesIntoTheSameReceiveFile)
{
    auto data = RandomBytes(30000, 8);  // barely compressible: several messages
    server.PutFile(kConf, fileId, 1, data);
    server.SetGzipMode(true);
    server.SetDropAfter(9000, 1);
    int id = Start({"a.bin"}, 1);
    EXPECT_EQ(WaitEnded(false, id), 1);
    Ftp_StopRec(id);
    EXPECT_EQ(ReadFileBytes(dir / "a.bin"), data);
    auto reqs = server.Requests(0x1303);
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[1].startPos, 9000u);
    EXPECT_EQ(ListDir(dir), std::vector<std::string>{"a.bin"});
}

TEST_F(ReceiveTest, NonGzipDataFailsAndKeepsThePreviousTarget)
{
    const std::vector<uint8_t> previous = {'o', 'l', 'd'};
    WriteFileBytes(dir / "a.bin", previous);
    server.PutFile(kConf, fileId, 1, RandomBytes(5000, 9));
    server.SetGzipMode(true);
    server.SetNotGzip(1);
    TraceToConsole trace;
    PlatformTest_CaptureOutput(TRUE);
    int id = Start({"a.bin"}, 1);
    int done = -1;
    EXPECT_EQ(WaitEnded(false, id, nullptr, nullptr, &done), 0);
    Ftp_StopRec(id);
    std::string log = PlatformTest_TakeConsoleOutput();
    PlatformTest_CaptureOutput(FALSE);
    EXPECT_NE(log.find("CFtpMgrBase::UnCompressFile Failed file=" + WinPath(dir / "a.bin") +
                       " error=problem while unzipping file"),
              std::string::npos)
        << log;
    auto reqs = server.Requests(0x1303);
    ASSERT_EQ(reqs.size(), 5u);
    for (const auto& r : reqs)
        EXPECT_EQ(r.startPos, 0u);
    EXPECT_EQ(ReadFileBytes(dir / "a.bin"), previous);
    // No receive file and no temporary file remain.
    EXPECT_EQ(ListDir(dir), std::vector<std::string>{"a.bin"});
}

TEST_F(ReceiveTest, StopDuringACompressedDownloadDeletesItsReceiveFile)
{
    server.PutFile(kConf, fileId, 1, RandomBytes(5000, 10));
    server.SetGzipMode(true);
    server.SetStallData(1);
    int id = Start({"a.bin"}, 1);
    ASSERT_TRUE(server.WaitForRequests(0x1303, 1, 10000));
    // The answer is in; the data thread now waits in its receive.
    ASSERT_TRUE(WaitUntil([&] { return ListDir(dir).size() == 1; }));
    EXPECT_EQ(ListDir(dir)[0].rfind("a.bin", 0), 0u);
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(Ftp_StopRec(id), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
    EXPECT_TRUE(ListDir(dir).empty());
}

TEST_F(ReceiveTest, OnRequestTaskWaitsForAnIndexAndFetchesOnlyThat)
{
    for (uint16_t n = 1; n <= 3; n++)
        server.PutFile(kConf, fileId, n, RandomBytes(1000 + n, n));
    int id = Start({"a", "b", "c"}, 0, 1);
    ASSERT_LE(id, -3);
    int index = 9, percent = 9, done = 9;
    EXPECT_EQ((uint32_t)Ftp_GetRecvStatus(id, &index, &percent, &done), FTP_STATUS_BADTASK);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(percent, 1);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(Ftp_SetRecvFileIndex(id, 3), 0);   // outside the list
    EXPECT_EQ(Ftp_SetRecvFileIndex(id, -1), 0);
    EXPECT_EQ(Ftp_SetRecvFileIndex(id, 2), 1);
    ASSERT_TRUE(server.WaitForRequests(0x2001, 1, 10000));
    ASSERT_TRUE(WaitUntil([&] {
        Ftp_GetRecvStatus(id, &index, &percent, &done);
        return done == 1;
    }));
    EXPECT_EQ(index, 2);  // on request: the current index
    EXPECT_EQ(percent, 100);
    EXPECT_EQ(Ftp_SetRecvFileIndex(id, 2), 0);  // completed
    EXPECT_EQ((uint32_t)Ftp_GetRecvStatus(id, &index, &percent, &done), FTP_STATUS_RUNNING);
    Ftp_StopRec(id);
    auto reqs = server.Requests(0x1303);
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].fileNo, 3);
    EXPECT_TRUE(fs::exists(dir / "c"));
    EXPECT_FALSE(fs::exists(dir / "a"));
}

TEST_F(ReceiveTest, OnRequestTaskTakesTheLatestNamedFileFirst)
{
    for (uint16_t n = 1; n <= 4; n++)
        server.PutFile(kConf, fileId, n, RandomBytes(500, n));
    // Under the manual clock the idle task looks at its queue only when the
    // clock moves, so both indexes are queued before its next pick.
    ManualClockScope clock;
    int id = Start({"a", "b", "c", "d"}, 0, 1);
    ASSERT_TRUE(PlatformTest_WaitForTimedWaiters(1, 10000));
    EXPECT_EQ(Ftp_SetRecvFileIndex(id, 1), 1);
    EXPECT_EQ(Ftp_SetRecvFileIndex(id, 3), 1);
    PlatformTest_AdvanceClock(50);
    bool both = server.WaitForRequests(0x2001, 2, 10000);
    Ftp_StopRec(id);
    ASSERT_TRUE(both);
    auto reqs = server.Requests(0x1303);
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[0].fileNo, 4);
    EXPECT_EQ(reqs[1].fileNo, 2);
}

// Sequential, and on request before any file was taken (where the status
// would otherwise say "no file chosen yet" for good).
TEST_F(ReceiveTest, UnreachableServerEndsInConnectFailAfterTenTries)
{
    server.Stop();  // nothing listens on the port any more
    for (int mode : {-1, 1}) {
        SCOPED_TRACE(mode < 0 ? "sequential" : "on request");
        TraceToConsole trace;
        PlatformTest_CaptureOutput(TRUE);
        auto clock = std::make_unique<ManualClockScope>();
        int id = Start({"a"}, 0, mode);
        int r = 0, pauses = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (;;) {
            r = Ftp_GetRecvStatus(id, nullptr, nullptr, nullptr);
            if ((!IsWorking(r) && r != (int)FTP_STATUS_BADTASK) || pauses > 20 ||
                std::chrono::steady_clock::now() > deadline)
                break;
            // Each pause between tries ends only when the clock moves on.
            if (PlatformTest_WaitForTimedWaiters(1, 200)) {
                PlatformTest_AdvanceClock(3000);
                pauses++;
            }
        }
        clock.reset();
        std::string log = PlatformTest_TakeConsoleOutput();
        PlatformTest_CaptureOutput(FALSE);
        EXPECT_EQ((uint32_t)r, FTP_STATUS_CONNECTFAIL);
        EXPECT_EQ(pauses, 9);
        size_t tries = 0;
        for (size_t at = 0; (at = log.find("InternalConnect() StartConnect", at)) != std::string::npos; at++)
            tries++;
        EXPECT_EQ(tries, 10u);
        EXPECT_EQ(Ftp_StopRec(id), 1);
    }
}

TEST_F(ReceiveTest, StopWhileWaitingBetweenConnectionTriesReturnsAtOnce)
{
    server.Stop();
    ManualClockScope clock;
    int recvId = Start({"a"});
    int sendId = Ftp_SendFile(kConf, Id(), kPwd, Paths({"a"}), "127.0.0.1", port, 1, 0);
    EXPECT_TRUE(PlatformTest_WaitForTimedWaiters(2, 10000));
    // The clock stands still: only the wake event can end the pauses.
    EXPECT_EQ(Ftp_StopRec(recvId), 1);
    EXPECT_EQ(Ftp_StopSend(sendId), 1);
}

}  // namespace

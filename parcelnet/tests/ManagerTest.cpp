// The exported interface: refused starts, ids, status of unknown ids, stop
// by the wrong kind, and a fresh copy of the library with its own counters
// and log file.
#include "TestUtil.h"

#include "ChildProcess.h"
#include "platform_test.h"

#include <dlfcn.h>

using namespace pntest;

namespace {

class ManagerTest : public TransferTest {};

TEST_F(ManagerTest, RefusedStartsConsumeAnIdAndLeaveNoTask)
{
    WriteFileBytes(dir / "a", RandomBytes(10, 31));
    server.PutFile(kConf, fileId, 1, RandomBytes(10, 32));
    std::string ok = WinPath(dir / "a");
    std::string longPath(260, 'p');
    std::string longAddr(32, '1');
    const char* good[] = {ok.c_str()};
    const char* tooLong[] = {longPath.c_str()};
    const char* withNull[] = {nullptr};
    struct Case {
        const char* name;
        const char* const* list;
        const char* id;
        const char* server;
        uint16_t port;
        int count;
    };
    const Case cases[] = {
        {"no files", good, Id(), "127.0.0.1", port, 0},
        {"null list", nullptr, Id(), "127.0.0.1", port, 1},
        {"null file id", good, nullptr, "127.0.0.1", port, 1},
        {"null server", good, Id(), nullptr, port, 1},
        {"port 0", good, Id(), "127.0.0.1", 0, 1},
        {"path of 260 characters", tooLong, Id(), "127.0.0.1", port, 1},
        {"null path", withNull, Id(), "127.0.0.1", port, 1},
        {"address of 32 characters", good, Id(), longAddr.c_str(), port, 1},
    };
    int send0 = Ftp_SendFile(kConf, Id(), kPwd, good, "127.0.0.1", port, 1, 0);
    int recv0 = Ftp_RecFile(kConf, Id(), kPwd, good, "127.0.0.1", port, 1, 0, 0);
    ASSERT_GE(send0, 1);
    ASSERT_LE(recv0, -3);
    for (const Case& c : cases) {
        EXPECT_EQ(Ftp_SendFile(kConf, c.id, kPwd, c.list, c.server, c.port, c.count, 0), 0) << c.name;
        EXPECT_EQ(Ftp_RecFileEx(kConf, c.id, kPwd, c.list, c.server, c.port, c.count, 0, 1), 0) << c.name;
    }
    const int n = int(sizeof(cases) / sizeof(cases[0]));
    int send1 = Ftp_SendFileRaw(kConf, Id(), kPwd, good, "127.0.0.1", port, 1, 0, 0);
    int recv1 = Ftp_RecFile(kConf, Id(), kPwd, good, "127.0.0.1", port, 1, 0, 0);
    EXPECT_EQ(send1, send0 + n + 1);
    EXPECT_EQ(recv1, recv0 - n - 1);
    for (int id = send0 + 1; id < send1; id++)
        EXPECT_EQ(Ftp_GetSendStatus(id, nullptr, nullptr, nullptr), 0);
    for (int id = recv0 - 1; id > recv1; id--)
        EXPECT_EQ(Ftp_GetRecvStatus(id, nullptr, nullptr, nullptr), 0);
    for (int id : {send0, send1})
        WaitEnded(true, id), Ftp_StopSend(id);
    for (int id : {recv0, recv1})
        WaitEnded(false, id), Ftp_StopRec(id);
}

TEST_F(ManagerTest, UnknownIdsAndTheWrongKindChangeNothing)
{
    server.PutFile(kConf, fileId, 1, RandomBytes(10, 33));
    int recvId = Ftp_RecFileEx(kConf, Id(), kPwd, Paths({"a"}), "127.0.0.1", port, 1, 0, 1);
    ASSERT_LE(recvId, -3);
    int index = 55, percent = 55, done = 55;
    EXPECT_EQ(Ftp_GetSendStatus(recvId, &index, &percent, &done), 0);
    EXPECT_EQ(Ftp_GetRecvStatus(12345, &index, &percent, &done), 0);
    EXPECT_EQ(index, 55);
    EXPECT_EQ(percent, 55);
    EXPECT_EQ(done, 55);
    EXPECT_EQ(Ftp_StopSend(recvId), 1);
    EXPECT_EQ(Ftp_SetSendFileIndex(recvId, 0), 0);
    EXPECT_EQ((uint32_t)Ftp_GetRecvStatus(recvId, &index, &percent, &done), FTP_STATUS_BADTASK);
    EXPECT_EQ(Ftp_StopRec(recvId), 1);
    EXPECT_EQ(Ftp_StopRec(recvId), 1);
    EXPECT_EQ(Ftp_GetRecvStatus(recvId, &index, &percent, &done), 0);

    WriteFileBytes(dir / "s", RandomBytes(10, 34));
    int sendId = Ftp_SendFile(kConf, Id(), kPwd, Paths({"s"}), "127.0.0.1", port, 1, 0);
    EXPECT_EQ(Ftp_SetSendFileIndex(sendId, 0), 0);  // sequential task
    WaitEnded(true, sendId);
    Ftp_StopSend(sendId);
}

// A second copy of the library, loaded as a program loads it: its own id
// counters and log, reached only through its exported names.
TEST_F(ManagerTest, FreshLibraryCountsIdsFromTheStartAndRotatesItsLog)
{
    fs::path lib = fs::path(VELMORA_BIN_DIR) / "libparcelnet.so";
    ASSERT_TRUE(fs::exists(lib));
    if (void* loaded = dlopen(lib.c_str(), RTLD_NOW | RTLD_NOLOAD)) {
        dlclose(loaded);
        GTEST_SKIP() << "the library stayed loaded from an earlier run";
    }
    fs::create_directories(dir / "home" / "log");
    WriteFileBytes(dir / "home" / "log" / "ZelF.log", {'o', 'l', 'd'});

    setenv("VELMORA_HOME", (dir / "home").c_str(), 1);
    PlatformTest_CaptureOutput(TRUE);
    void* h = dlopen(lib.c_str(), RTLD_NOW | RTLD_LOCAL);
    std::string console = PlatformTest_TakeConsoleOutput();
    PlatformTest_CaptureOutput(FALSE);
    unsetenv("VELMORA_HOME");
    ASSERT_NE(h, nullptr) << dlerror();
    // Its trace lines go to its own log, none to the program's console.
    EXPECT_EQ(console.find("OrvF"), std::string::npos) << console;
    EXPECT_EQ(ReadFileBytes(dir / "home" / "log" / "ZelF.log.bak"), (std::vector<uint8_t>{'o', 'l', 'd'}));
    ASSERT_TRUE(fs::exists(dir / "home" / "log" / "ZelF.log"));
    const std::vector<uint8_t> started = ReadFileBytes(dir / "home" / "log" / "ZelF.log");
    EXPECT_NE(std::string(started.begin(), started.end()).find("OrvF Start"), std::string::npos);

    auto send = reinterpret_cast<decltype(&Ftp_SendFile)>(dlsym(h, "Ftp_SendFile"));
    auto rec = reinterpret_cast<decltype(&Ftp_RecFile)>(dlsym(h, "Ftp_RecFile"));
    auto sendStatus = reinterpret_cast<decltype(&Ftp_GetSendStatus)>(dlsym(h, "Ftp_GetSendStatus"));
    auto recStatus = reinterpret_cast<decltype(&Ftp_GetRecvStatus)>(dlsym(h, "Ftp_GetRecvStatus"));
    auto stopSend = reinterpret_cast<decltype(&Ftp_StopSend)>(dlsym(h, "Ftp_StopSend"));
    auto stopRec = reinterpret_cast<decltype(&Ftp_StopRec)>(dlsym(h, "Ftp_StopRec"));
    auto lower = reinterpret_cast<decltype(&strlwr)>(dlsym(h, "strlwr"));
    auto test = reinterpret_cast<decltype(&Ftp_Test)>(dlsym(h, "Ftp_Test"));
    ASSERT_TRUE(send && rec && sendStatus && recStatus && stopSend && stopRec && lower && test);
    EXPECT_EQ(test(7, 9), 9);
    char text[] = "Board FILE.GWB";
    EXPECT_STREQ(lower(text), "board file.gwb");

    WriteFileBytes(dir / "up", RandomBytes(100, 35));
    server.PutFile(kConf, fileId, 1, RandomBytes(100, 36));
    const char* const* up = Paths({"up"});
    EXPECT_EQ(send(kConf, Id(), kPwd, up, "127.0.0.1", 0, 1, 0), 0);  // consumes id 1
    int s2 = send(kConf, Id(), kPwd, up, "127.0.0.1", port, 1, 0);
    EXPECT_EQ(s2, 2);
    const char* const* down = Paths({"down"});
    int r3 = rec(kConf, Id(), kPwd, down, "localhost", port, 1, 0, 5);
    EXPECT_EQ(r3, -3);
    int r4 = rec(kConf, Id(), kPwd, down, "127.0.0.1", port, 0, 0, 5);  // refused, consumes -4
    EXPECT_EQ(r4, 0);
    EXPECT_EQ(sendStatus(1, nullptr, nullptr, nullptr), 0);
    int r = 0, done = 0, idx = 0, pct = 0;
    ASSERT_TRUE(WaitUntil([&] { return !IsWorking(r = sendStatus(s2, &idx, &pct, &done)); }));
    EXPECT_EQ(r, 1);
    ASSERT_TRUE(WaitUntil([&] { return !IsWorking(r = recStatus(r3, &idx, &pct, &done)); }));
    EXPECT_EQ(r, 1);  // host names work as well as dotted addresses
    EXPECT_EQ(stopSend(s2), 1);
    EXPECT_EQ(stopRec(r3), 1);
    EXPECT_EQ(sendStatus(s2, nullptr, nullptr, nullptr), 0);
    dlclose(h);
}

// A line written at the end of the process, after the static objects are
// destroyed (as a transfer thread still running then writes one), reaches
// the log file: the library's log outlives every user.
TEST_F(ManagerTest, ALineWrittenAfterStaticObjectsAreGoneStillReachesTheLog)
{
    fs::create_directories(dir / "home" / "log");
    setenv("VELMORA_HOME", (dir / "home").c_str(), 1);
    ChildProcess p;
    p.TakeErrorsToo();
    const bool started = p.Start(std::string(VELMORA_TEST_BIN_DIR) + "/parcelnet_late_line", {});
    unsetenv("VELMORA_HOME");
    ASSERT_TRUE(started);
    const int st = p.Finish();
    ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << p.Output();
    const std::vector<uint8_t> bytes = ReadFileBytes(dir / "home" / "log" / "ZelF.log");
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_NE(text.find("OrvF Start"), std::string::npos) << text;
    EXPECT_NE(text.find("first line"), std::string::npos) << text;
    EXPECT_NE(text.find("late line"), std::string::npos) << text;
}

}  // namespace

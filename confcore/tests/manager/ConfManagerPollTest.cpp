// Polling of a logged-in manager: the heartbeat rule on the manual clock
// (also across the 32-bit tick wrap), every notification's effect on the
// stored records and the observers, malformed packets, and the end of the
// link.
#include "ConfTestSupport.h"

#include <gtest/gtest.h>

using namespace conftest;
using confdouble::ConfServerDouble;

namespace {

class ConfPollTest : public ::testing::Test {
protected:
    // settle: the first Poll's heartbeat and its acknowledgement are
    // handled here, so later polls see only what a test sends.
    void Start(ULONGLONG clockMs, bool settle = true)
    {
        PlatformTest_UseManualClock(20000);
        PlatformTest_SetClock(clockMs);
        ConfigureDouble(dbl);
        port = dbl.Start();
        ASSERT_NE(port, 0);
        mgr = static_cast<CConfManager*>(Zel_CreateConfManager());
        mgr->SetObserver(&sink);
        mgr->GetUserList()->SetObserver(&sink);
        char ver[12];
        ASSERT_EQ(mgr->Connect("127.0.0.1", port, "1.0", ver, nullptr), 2);
        ASSERT_EQ(mgr->Login(kRoomId, "alice", kAliceDigest, 0), 0);
        if (settle) {
            // The acknowledgement may already come back within the first Poll.
            if (mgr->Poll() != 10) {
                ASSERT_EQ(PollOne(), 10);
            }
        }
        sink.calls.clear();
    }
    void TearDown() override
    {
        if (mgr)
            Zel_DestroyConfManager(mgr);
        dbl.Stop();
        PlatformTest_UseRealClock();
    }
    // Every request sent so far has reached the double: a command 356 (which
    // the double never answers) goes behind them and is waited for.
    void Barrier()
    {
        int n = dbl.RequestCount(CMD_REQ_COMMAND_356) + 1;
        ASSERT_TRUE(mgr->SendCommand356());
        ASSERT_TRUE(dbl.WaitForRequests(CMD_REQ_COMMAND_356, n, 5000));
    }
    int Heartbeats() { return dbl.RequestCount(CMD_REQ_HEARTBEAT); }
    // Sends a packet from the double and polls until the manager took it.
    int Deliver(WORD cmd, WORD wResult, const std::vector<BYTE>& payload)
    {
        EXPECT_TRUE(dbl.SendPacket(kAliceId, cmd, wResult, payload));
        return PollOne();
    }
    int DeliverRaw(const std::vector<BYTE>& pkt)
    {
        EXPECT_TRUE(dbl.SendRaw(kAliceId, pkt.data(), pkt.size()));
        return PollOne();
    }
    // Polls until one packet (or the end of the link) comes, at most 5 s.
    int PollOne()
    {
        int r = 0;
        veltest::WaitUntil([&] { return (r = mgr->Poll()) != 0; }, 5000);
        return r;
    }

    void HeartbeatRule(ULONGLONG start);

    ConfServerDouble dbl;
    WORD port = 0;
    CConfManager* mgr = nullptr;
    RecordingSink sink;
};

void ConfPollTest::HeartbeatRule(ULONGLONG start)
{
    dbl.SetAnswerHeartbeats(false);
    Start(start, false);

    EXPECT_EQ(mgr->Poll(), 0);  // the first Poll sends one at once
    Barrier();
    EXPECT_EQ(Heartbeats(), 1);

    PlatformTest_AdvanceClock(1000);  // not more than a second yet
    mgr->Poll();
    Barrier();
    EXPECT_EQ(Heartbeats(), 1);

    PlatformTest_AdvanceClock(1);  // unacknowledged: once a second
    mgr->Poll();
    Barrier();
    EXPECT_EQ(Heartbeats(), 2);

    // Acknowledged: nothing for the next 10 s.
    dbl.SetAnswerHeartbeats(true);
    PlatformTest_AdvanceClock(1001);
    if (mgr->Poll() != 10) {
        EXPECT_EQ(PollOne(), 10);  // the 790 acknowledgement
    }
    EXPECT_EQ(Heartbeats(), 3);
    for (int i = 0; i < 10; i++) {
        PlatformTest_AdvanceClock(1000);
        mgr->Poll();
    }
    Barrier();
    EXPECT_EQ(Heartbeats(), 3);
    PlatformTest_AdvanceClock(1);  // 10,001 ms after the acknowledgement
    mgr->Poll();
    Barrier();
    EXPECT_EQ(Heartbeats(), 4);
}

TEST_F(ConfPollTest, HeartbeatRule)
{
    HeartbeatRule(20000);
}

TEST_F(ConfPollTest, HeartbeatRuleAcrossTheTickWrap)
{
    // The tick count wraps inside the 10 s after the acknowledgement. (Before
    // any acknowledgement the rule counts from tick 0, as on a machine that
    // has been running for a while.)
    HeartbeatRule(0x100000000ULL - 5000);
}

TEST_F(ConfPollTest, NotificationsUpdateRecordsAndCallObservers)
{
    Start(20000);
    using V = std::vector<BYTE>;
    auto u16 = [](WORD w) { V v; Put16(v, w); return v; };
    auto cat = [](std::initializer_list<V> parts) {
        V v;
        for (auto& p : parts)
            v.insert(v.end(), p.begin(), p.end());
        return v;
    };
    auto u32 = [](DWORD d) { V v; Put32(v, d); return v; };
    V reason(64, 0);
    memcpy(reason.data(), "bye", 3);
    ST_USER_INFO dave{};
    dave.wUserID = 400;
    dave.bUserType = 1;
    strcpy(dave.szUserName, "dave");
    V daveRec(reinterpret_cast<BYTE*>(&dave), reinterpret_cast<BYTE*>(&dave) + sizeof(dave));
    ST_MCU_INFO mcu{};
    mcu.LocalID = 9;
    V mcuRec(reinterpret_cast<BYTE*>(&mcu), reinterpret_cast<BYTE*>(&mcu) + sizeof(mcu));
    const CONFERENCE_INFO* info = mgr->GetConfInfo();
    IConfUserList* users = mgr->GetUserList();

    struct Row {
        const char* what;
        WORD cmd;
        WORD wResult;
        V payload;
        std::vector<std::string> calls;
        std::function<void()> check;
    };
    const std::vector<Row> rows = {
        {"chair answer", 779, 0, {}, {"chair"}, nullptr},
        {"other removed", 784, 0, cat({u16(50), u16(60), reason}), {}, [&] { EXPECT_TRUE(mgr->IsConnected()); }},
        {"recv video", 849, 3, cat({u16(50), u32(77)}), {"recvvideo 50 3 77"}, nullptr},
        {"conf data", 869, 0, cat({{0}, u16(100), u16(3), {1, 2, 3}}), {"confdata 100 3"},
         [&] { EXPECT_EQ(info->bPrivateData[102], 3); }},
        {"conf data past 2048", 869, 0, cat({{0}, u16(2046), u16(3), {9, 9, 9}}), {"confdata 2046 3"},
         [&] { EXPECT_EQ(info->bPrivateData[2046], 0); }},
        {"conf data size mismatch", 869, 0, cat({{0}, u16(0), u16(5), {1}}), {}, nullptr},
        {"user data", 871, 0, cat({u16(50), {0}, u16(30), u16(2), {5, 6}}), {"userdata 50 30 2"},
         [&] { EXPECT_EQ(users->FindUser(50)->bPrivateData[31], 6); }},
        {"user data past 32", 871, 0, cat({u16(50), {0}, u16(31), u16(2), {7, 7}}), {"userdata 50 31 2"},
         [&] { EXPECT_EQ(users->FindUser(50)->bPrivateData[31], 6); }},
        {"new user", 1283, 0, cat({u16(1), {1}, daveRec}), {"+user 400"},
         [&] { EXPECT_STREQ(users->FindUser(400)->szUserName, "dave"); }},
        {"devices", 1284, 0, cat({u16(400), {1, 1, 2, 0, 1, 0}}), {"device 400"},
         [&] { EXPECT_EQ(users->FindUser(400)->device.bVideoDevicesCount, 2); }},
        {"mcu list", 1285, 0, cat({u16(1), mcuRec}), {"mcu 1 9"}, nullptr},
        {"mcu list empty keeps the old", 1285, 0, u16(0), {"mcu 1 9"}, nullptr},
        {"own presenter", 1289, 0, cat({u16(kAliceId), {2, 4}}), {"leading 101 2 4"},
         [&] { EXPECT_EQ(info->bLeadingStatus, 2); }},
        {"own presenter unchanged", 1289, 0, cat({u16(kAliceId), {2, 5}}), {},
         [&] { EXPECT_EQ(info->bLeadingStatus, 2); }},
        {"other's type", 1291, 0, cat({u16(400), {0}}), {"type 400 0"}, [&] { EXPECT_EQ(info->bUserType, 0); }},
        {"own type", 1291, 0, cat({u16(kAliceId), {1}}), {"type 101 1"}, [&] { EXPECT_EQ(info->bUserType, 1); }},
        {"lock", 1292, 0, V{1}, {"lock 1"}, [&] { EXPECT_EQ(info->bLockState, 1); }},
        {"layout data", 1299, 0, cat({u16(50), u16(kAliceId), u16(258), u16(4), {1, 2, 3, 4}}),
         {"data 50 101 258 4"}, [&] {
             BYTE buf[8];
             EXPECT_EQ(mgr->GetCachedData(buf, 3), 0);
             EXPECT_EQ(mgr->GetCachedData(buf, 8), 4);
             EXPECT_EQ(buf[3], 4);
         }},
        {"data from a stranger", 1299, 0, cat({u16(999), u16(kAliceId), u16(7), u16(1), {1}}), {}, nullptr},
        {"data longer than the packet", 1299, 0, cat({u16(50), u16(kAliceId), u16(7), u16(100), {1, 2}}), {},
         nullptr},
        {"layout too big for the cache", 1299, 0, cat({u16(50), u16(0), u16(258), u16(600), V(600, 0xEE)}),
         {"data 50 0 258 600"}, [&] {
             BYTE buf[8];
             EXPECT_EQ(mgr->GetCachedData(buf, 8), 4);  // the last that fitted stays
         }},
        {"user left", 1301, 0, cat({u16(400), {3}}), {"-user 400 3"},
         [&] { EXPECT_EQ(users->FindUser(400), nullptr); }},
        {"video status", 1363, 0, cat({u16(50), u32(8), {3}}), {"video 50 0 3 8"},
         [&] { EXPECT_EQ(users->GetVideoStatus(50), 3); }},
        {"video status failed", 1363, 2, cat({u16(50), u32(8), {1}}), {"video 50 2 1 8"},
         [&] { EXPECT_EQ(users->GetVideoStatus(50), 3); }},
        {"speaking", 1365, 0, cat({u16(50), {2}, u32(6), {1}}), {"speak 50 2 1 6"},
         [&] { EXPECT_EQ(users->FindUser(50)->bSpeakStatus, 2); }},
        {"speaking again (told every time)", 1365, 0, cat({u16(50), {2}, u32(6), {1}}), {"speak 50 2 1 6"}, nullptr},
        {"mode", 1367, 0, V{1}, {"mode 1"}, [&] { EXPECT_EQ(info->bConfMode, 1); }},
        {"mode refused", 1367, 1, V{0}, {}, [&] { EXPECT_EQ(info->bConfMode, 1); }},
        {"config", 1397, 0, cat({{0, 0}, u16(126), u16(2), {4, 5}}), {"config 126 2"},
         [&] { EXPECT_EQ(info->bConfigInfo[127], 5); }},
        {"config past 128", 1397, 0, cat({{0, 0}, u16(127), u16(2), {6, 6}}), {"config 127 2"},
         [&] { EXPECT_EQ(info->bConfigInfo[127], 5); }},
        {"unknown id", 9999, 0, {}, {}, nullptr},
    };
    for (const Row& row : rows) {
        sink.calls.clear();
        int size = Deliver(row.cmd, row.wResult, row.payload);
        EXPECT_EQ(size, int(10 + row.payload.size())) << row.what;
        EXPECT_EQ(sink.calls, row.calls) << row.what;
        if (row.check) {
            SCOPED_TRACE(row.what);
            row.check();
        }
    }
    EXPECT_TRUE(mgr->IsConnected());
}

TEST_F(ConfPollTest, MalformedPacketsAreLoggedAndIgnored)
{
    Start(20000);
    PlatformTest_CaptureOutput(TRUE);
    struct Case {
        std::vector<BYTE> pkt;
        const char* log;
    };
    std::vector<BYTE> wrongVersion = {33, 0, 0, 0, 0x0C, 0x05, 0, 0, 1, 0, 1};
    std::vector<BYTE> unknown = {34, 0, 0, 0, 0x0F, 0x27, 0, 0, 0, 0};
    std::vector<BYTE> shortLock = {34, 0, 0, 0, 0x0C, 0x05, 0, 0, 0, 0};
    std::vector<BYTE> shortKick = {34, 0, 0, 0, 0x10, 0x03, 0, 0, 0, 0, 101, 0};
    const Case cases[] = {
        {{1, 2, 3, 4, 5}, "recv too little packet!"},
        {wrongVersion, "recv unknow command Version! pHead->wCmdID = 1292"},
        {unknown, "recv unknow CmdID = 9999"},
        {shortLock, "recv LockConf size Error!"},
        {shortKick, "recv KickUser size Error!"},
    };
    for (const Case& c : cases) {
        sink.calls.clear();
        EXPECT_EQ(DeliverRaw(c.pkt), int(c.pkt.size()));
        std::string log = PlatformTest_TakeDebugOutput();
        EXPECT_NE(log.find(c.log), std::string::npos) << c.log << " in " << log;
        EXPECT_TRUE(sink.calls.empty()) << c.log;
    }
    PlatformTest_CaptureOutput(FALSE);
    EXPECT_EQ(mgr->GetConfInfo()->bLockState, 0);
    EXPECT_TRUE(mgr->IsConnected());
}

TEST_F(ConfPollTest, RoomRequestsReachTheServerAndComeBack)
{
    Start(20000);
    // The double answers these with notifications to everyone, the sender included.
    ASSERT_TRUE(mgr->ObtainLeading());
    ASSERT_TRUE(PollUntil(mgr, [&] { return mgr->GetConfInfo()->bLeadingStatus == 2; }));
    ASSERT_TRUE(mgr->RequestSpeak(true));
    ASSERT_TRUE(PollUntil(mgr, [&] { return mgr->GetUserList()->FindUser(kAliceId)->bSpeakStatus == 1; }));
    ASSERT_TRUE(mgr->BroadcastVideo(kAliceId, 1));
    ASSERT_TRUE(PollUntil(mgr, [&] { return mgr->GetUserList()->GetVideoStatus(kAliceId) == 1; }));
    ASSERT_TRUE(mgr->SetConfMode(1));
    ASSERT_TRUE(PollUntil(mgr, [&] { return mgr->GetConfInfo()->bConfMode == 1; }));
    BYTE cfg[3] = {7, 8, 9};
    ASSERT_TRUE(mgr->SetConfConfigInfo(10, 3, cfg, 0, 0));
    ASSERT_TRUE(PollUntil(mgr, [&] { return mgr->GetConfInfo()->bConfigInfo[12] == 9; }));
    BYTE priv[4] = {1, 2, 3, 4};
    ASSERT_TRUE(mgr->SetConfPrivateData(20, 4, priv, 0));
    ASSERT_TRUE(mgr->GetConfPrivateData(20, 4));
    ASSERT_TRUE(PollUntil(mgr, [&] { return mgr->GetConfInfo()->bPrivateData[23] == 4; }));
    ASSERT_TRUE(mgr->SetUserPrivateData(50, 0, 2, priv, 0));
    ASSERT_TRUE(mgr->GetUserPrivateData(50, 0, 2));
    ASSERT_TRUE(PollUntil(mgr, [&] { return mgr->GetUserList()->FindUser(50)->bPrivateData[1] == 2; }));
    ASSERT_TRUE(mgr->RecvVideo(50));
    ASSERT_TRUE(PollUntil(mgr, [&] { return !sink.calls.empty() && sink.calls.back() == "recvvideo 50 0 0"; }));

    // Device update: our own record first, then the request.
    sink.calls.clear();
    ASSERT_TRUE(mgr->UpdateDevice(1, 1, 2, 1, 1, 0));
    EXPECT_EQ(sink.calls, std::vector<std::string>{"device 101"});
    EXPECT_EQ(mgr->GetUserList()->FindUser(kAliceId)->device.bVideoDevicesCount, 2);
    ASSERT_TRUE(dbl.WaitForRequests(CMD_REQ_UPDATE_DEVICE, 1, 5000));
    EXPECT_EQ(dbl.Roster()[2].device.bVideoDevicesCount, 2);  // ids 7, 50, 101, 300

    // Oversized requests are refused before anything is sent.
    std::vector<BYTE> big(65535, 1);
    EXPECT_FALSE(mgr->SetConfPrivateData(0, 65521, big.data(), 0));
    EXPECT_FALSE(mgr->SetUserPrivateData(50, 0, 65519, big.data(), 0));
    EXPECT_FALSE(mgr->SetConfConfigInfo(0, 65520, big.data(), 0, 0));
    EXPECT_FALSE(mgr->TransmitData(50, 7, big.data(), 65519));
}

TEST_F(ConfPollTest, ChairRightsAreTheServersToGrant)
{
    PlatformTest_UseManualClock(20000);
    ConfigureDouble(dbl);
    port = dbl.Start();
    mgr = static_cast<CConfManager*>(Zel_CreateConfManager());
    mgr->SetObserver(&sink);
    char ver[12];
    ASSERT_EQ(mgr->Connect("127.0.0.1", port, "1.0", ver, nullptr), 2);
    ASSERT_EQ(mgr->Login(kRoomId, "bob", kBobDigest, 0), 0);

    // Not the chair: the client does not even ask.
    EXPECT_FALSE(mgr->LockConf(true));
    EXPECT_FALSE(mgr->KickUser(50, 10, "x"));

    // A wrong chair password: answered, but bob stays a participant.
    BYTE wrong[32] = {'n', 'o'};
    ASSERT_TRUE(mgr->ObtainChair(wrong));
    ASSERT_TRUE(PollUntil(mgr, [&] { return !sink.calls.empty(); }));
    EXPECT_EQ(mgr->GetConfInfo()->bUserType, 1);

    // The double itself refuses a lock from a participant.
    CONFERENCE_INFO* info = mgr->GetConfInfo();
    info->bUserType = 0;  // pretend to the client that bob is chair
    ASSERT_TRUE(mgr->LockConf(true));
    info->bUserType = 1;
    Barrier();
    EXPECT_EQ(dbl.LockState(), 0);

    // With the right password bob becomes chair and may lock.
    ASSERT_TRUE(mgr->ObtainChair(kChairPwd));
    ASSERT_TRUE(PollUntil(mgr, [&] { return mgr->GetConfInfo()->bUserType == 0; }));
    ASSERT_TRUE(mgr->LockConf(true));
    ASSERT_TRUE(PollUntil(mgr, [&] { return mgr->GetConfInfo()->bLockState == 1; }));
    EXPECT_EQ(dbl.LockState(), 1);
    ASSERT_TRUE(mgr->AbandonChair());
    ASSERT_TRUE(PollUntil(mgr, [&] { return mgr->GetConfInfo()->bUserType == 1; }));
}

TEST_F(ConfPollTest, OwnRemovalClosesBeforeTheObserverHears)
{
    Start(20000);
    std::vector<BYTE> pl;
    Put16(pl, kAliceId);
    Put16(pl, 120);
    std::vector<BYTE> reason(64, 0);
    memcpy(reason.data(), "rude", 4);
    pl.insert(pl.end(), reason.begin(), reason.end());
    EXPECT_EQ(Deliver(CMD_NTF_KICK_USER, 0, pl), 78);
    EXPECT_EQ(sink.calls, std::vector<std::string>{"kicked 120"});
    EXPECT_EQ(sink.kickReason, "rude");
    EXPECT_FALSE(mgr->IsConnected());
    EXPECT_LT(mgr->Poll(), 0);
}

TEST_F(ConfPollTest, ServerGoneMakesPollNegative)
{
    Start(20000);
    dbl.DropClients();
    EXPECT_LT(PollOne(), 0);

    mgr->Close();
    EXPECT_EQ(mgr->Poll(), -1);
    EXPECT_EQ(mgr->GetUserList()->GetUserCount(), 0);
}

}  // namespace

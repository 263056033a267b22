// Connection, version check, update query, conference list and login of the
// conference manager, against the conference-server double. The manual clock
// drives the 10 s and 20 s reply timeouts.
#include "ConfTestSupport.h"
#include "ScopeExit.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>

#include <unistd.h>

using namespace conftest;
using confdouble::ConfServerDouble;
using confdouble::Fault;

namespace {

int ThreadCount()
{
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d))
            n += e->d_name[0] != '.';
        closedir(d);
    }
    return n;
}

// The connector threads have been waited for; the system may take a moment
// to reap a thread that has returned, so the count is awaited.
bool ThreadsBackTo(int n)
{
    return veltest::WaitUntil([n] { return ThreadCount() == n; });
}

class ConfManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PlatformTest_UseManualClock(20000);
        ConfigureDouble(dbl);
        port = dbl.Start();
        ASSERT_NE(port, 0);
        mgr = static_cast<CConfManager*>(Zel_CreateConfManager());
        ASSERT_NE(mgr, nullptr);
    }
    void TearDown() override
    {
        Zel_DestroyConfManager(mgr);
        dbl.Stop();
        PlatformTest_UseRealClock();
    }
    int ConnectToDouble()
    {
        char ver[12];
        ST_SERVER_ADDR* servers = nullptr;
        int n = mgr->Connect("127.0.0.1", port, "1.0", ver, &servers);
        free(servers);
        return n;
    }
    int LoginAs(const char* user, const char* digest)
    {
        if (ConnectToDouble() < 0)
            return -100;
        return mgr->Login(kRoomId, user, digest, 0);
    }

    ConfServerDouble dbl;
    WORD port = 0;
    CConfManager* mgr = nullptr;
};

TEST_F(ConfManagerTest, ParallelConnectKeepsTheServerThatAccepts)
{
    RefusedPort r1, r2;
    const int baseline = ThreadCount();
    ST_SERVER_ADDR servers[3] = {Addr("127.0.0.1", r1.port), Addr("127.0.0.1", r2.port), Addr("127.0.0.1", port)};
    char ver[12] = {};
    EXPECT_EQ(mgr->ConnectServers(servers, 3, "1.0", ver), 2);  // the double's count byte
    EXPECT_EQ(std::string(ver, 8), "2.7.1102");
    EXPECT_TRUE(mgr->IsConnected());
    EXPECT_EQ(dbl.RequestCount(CMD_REQ_VERSION), 1);

    // The connection stays usable after the connectors are gone.
    mgr->Close();
    EXPECT_TRUE(ThreadsBackTo(baseline));

    // All refused: failure and no connection.
    ST_SERVER_ADDR refused[2] = {Addr("127.0.0.1", r1.port), Addr("127.0.0.1", r2.port)};
    EXPECT_EQ(mgr->ConnectServers(refused, 2, "1.0", ver), CONF_ERR_CONNECT);
    EXPECT_FALSE(mgr->IsConnected());
    EXPECT_EQ(mgr->GetConnectionHandle(), 0u);
    mgr->Close();
    EXPECT_TRUE(ThreadsBackTo(baseline));

    // Destruction also ends every connector thread.
    IConfManager* other = Zel_CreateConfManager();
    EXPECT_EQ(other->ConnectServers(servers, 3, "1.0", ver), 2);
    Zel_DestroyConfManager(other);
    EXPECT_TRUE(ThreadsBackTo(baseline));
}

TEST_F(ConfManagerTest, ParallelConnectToTwoLiveServersKeepsExactlyOne)
{
    ConfServerDouble second;
    ConfigureDouble(second);
    WORD port2 = second.Start();
    ST_SERVER_ADDR servers[2] = {Addr("127.0.0.1", port), Addr("127.0.0.1", port2)};
    char ver[12];
    ASSERT_EQ(mgr->ConnectServers(servers, 2, "1.0", ver), 2);
    // The refused offer's connection is closed by its connector.
    veltest::WaitUntil([&] { return dbl.OpenConnections() + second.OpenConnections() == 1; });
    EXPECT_EQ(dbl.OpenConnections() + second.OpenConnections(), 1);
    EXPECT_EQ(dbl.RequestCount(CMD_REQ_VERSION) + second.RequestCount(CMD_REQ_VERSION), 1);
    mgr->Close();
    second.Stop();
}

TEST_F(ConfManagerTest, RefusedAndDelayedConnections)
{
    dbl.SetRefuseConnections(true);
    EXPECT_EQ(ConnectToDouble(), CONF_ERR_CONNECT);
    dbl.SetRefuseConnections(false);
    EXPECT_EQ(ConnectToDouble(), 2);

    // A connection left waiting in the server's backlog: the version reply
    // comes once the server takes it, within the 10 s.
    dbl.SetHoldAccepts(true);
    auto connect = std::async(std::launch::async, [&] { return ConnectToDouble(); });
    ASSERT_TRUE(PlatformTest_WaitForTimedWaiters(1, 5000));
    PlatformTest_AdvanceClock(9000);
    EXPECT_EQ(connect.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    dbl.SetHoldAccepts(false);
    ASSERT_EQ(connect.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(connect.get(), 2);
}

TEST_F(ConfManagerTest, VersionCheckHandsOutTheServerRecords)
{
    char ver[12];
    ST_SERVER_ADDR* servers = nullptr;
    ASSERT_EQ(mgr->Connect("127.0.0.1", port, "1.0", ver, &servers), 2);
    ASSERT_NE(servers, nullptr);
    EXPECT_STREQ(servers[0].szIP, "127.0.0.1");
    EXPECT_EQ(+servers[0].wPort, 6001);
    EXPECT_STREQ(servers[1].szIP, "127.0.0.2");
    EXPECT_EQ(+servers[1].wPort, 6002);
    free(servers);

    // The count byte claims more records than the reply holds: only the
    // received ones are copied, the rest stay zero.
    dbl.SetVersionCountOverride(5);
    ASSERT_EQ(mgr->Connect("127.0.0.1", port, "1.0", ver, &servers), 5);
    EXPECT_EQ(+servers[1].wPort, 6002);
    for (int i = 2; i < 5; i++) {
        EXPECT_EQ(servers[i].szIP[0], 0);
        EXPECT_EQ(+servers[i].wPort, 0);
    }
    free(servers);
}

TEST_F(ConfManagerTest, BrokenVersionRepliesCloseTheConnection)
{
    const Fault faults[] = {Fault::Short, Fault::CloseMidStream};
    for (Fault f : faults) {
        dbl.SetFault(CMD_REQ_VERSION, f);
        char ver[12];
        ST_SERVER_ADDR* servers = nullptr;
        EXPECT_EQ(mgr->Connect("127.0.0.1", port, "1.0", ver, &servers), CONF_ERR_RECV);
        EXPECT_EQ(servers, nullptr);
        EXPECT_FALSE(mgr->IsConnected());
    }
    RefusedPort r;
    char ver[12];
    EXPECT_EQ(mgr->Connect("127.0.0.1", r.port, "1.0", ver, nullptr), CONF_ERR_CONNECT);
}

TEST_F(ConfManagerTest, ReplyTimeoutsFollowTheClock)
{
    // Version reply withheld: the 10 s wait ends only when 10 s pass.
    dbl.SetFault(CMD_REQ_VERSION, Fault::Withhold);
    auto connect = std::async(std::launch::async, [&] {
        char ver[12];
        return mgr->Connect("127.0.0.1", port, "1.0", ver, nullptr);
    });
    ASSERT_TRUE(PlatformTest_WaitForTimedWaiters(1, 5000));
    PlatformTest_AdvanceClock(9000);
    EXPECT_EQ(connect.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    ASSERT_TRUE(PlatformTest_WaitForTimedWaiters(1, 5000));
    PlatformTest_AdvanceClock(1001);
    ASSERT_EQ(connect.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(connect.get(), CONF_ERR_RECV);

    // Login reply withheld: 10 s are not enough, 20 s are.
    ASSERT_EQ(ConnectToDouble(), 2);
    dbl.SetFault(CMD_REQ_LOGIN, Fault::Withhold);
    auto login = std::async(std::launch::async, [&] { return mgr->Login(kRoomId, "alice", kAliceDigest, 0); });
    ASSERT_TRUE(PlatformTest_WaitForTimedWaiters(1, 5000));
    PlatformTest_AdvanceClock(10001);
    ASSERT_TRUE(PlatformTest_WaitForTimedWaiters(1, 5000));
    EXPECT_EQ(login.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    PlatformTest_AdvanceClock(10000);
    ASSERT_EQ(login.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(login.get(), -2);
    EXPECT_FALSE(mgr->IsConnected());
}

TEST_F(ConfManagerTest, UpdateOffers)
{
    ASSERT_EQ(ConnectToDouble(), 2);
    ST_UPDATE_SERVER* ups = nullptr;
    EXPECT_EQ(mgr->GetUpdateServerAddr(1, 2, 3, 4, "1.0", 9, &ups), -1);  // none offered
    EXPECT_TRUE(mgr->IsConnected());
    auto req = dbl.LastRequest(CMD_REQ_UPDATE_SERVER);
    ASSERT_EQ(req.size(), 42u);
    EXPECT_EQ(req[10 + 12], 4);  // fourth value
    EXPECT_EQ(req[38], 9);       // client id

    ST_UPDATE_SERVER offer{};
    offer.bUpdate = 1;
    strcpy(offer.szIP, "127.0.0.9");
    offer.wPort = 2100;
    offer.dwConfID = 77;
    dbl.AddUpdateOffer(offer);
    dbl.AddUpdateOffer(offer);
    ASSERT_EQ(mgr->GetUpdateServerAddr(1, 2, 3, 4, "1.0", 9, &ups), 2);
    EXPECT_EQ(ups[1].bUpdate, 1);
    EXPECT_STREQ(ups[1].szIP, "127.0.0.9");
    EXPECT_EQ(+ups[1].wPort, 2100);
    EXPECT_EQ(+ups[1].dwConfID, 77u);
    free(ups);
}

TEST_F(ConfManagerTest, ConferenceListArrivesInBatches)
{
    ASSERT_EQ(ConnectToDouble(), 2);
    ST_CONF_LIST_ITEM* list = nullptr;
    int total = -1;
    ASSERT_EQ(mgr->GetConfList("alice", kAliceDigest, &list, &total), 0);
    EXPECT_EQ(dbl.RequestCount(CMD_REQ_CONF_LIST), 1);
    ASSERT_EQ(total, 5);
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(+list[i].ConfID, kRoomId + i);
        EXPECT_EQ(std::string(list[i].szConfName), "room " + std::to_string(i));
        EXPECT_EQ(+list[i].wCurCount, i);
    }

    // Wrong digest: the server's result, connection closed.
    EXPECT_EQ(mgr->GetConfList("alice", kBobDigest, &list, &total), confdouble::kWrongAccountListResult);
    EXPECT_FALSE(mgr->IsConnected());
}

TEST_F(ConfManagerTest, EmptyConferenceList)
{
    ConfServerDouble empty;
    empty.AddAccount({"alice", kAliceDigest, kAliceId, 0, 0});
    WORD p = empty.Start();
    char ver[12];
    ASSERT_EQ(mgr->Connect("127.0.0.1", p, "1.0", ver, nullptr), 0);
    ST_CONF_LIST_ITEM* list = nullptr;
    int total = -1;
    EXPECT_EQ(mgr->GetConfList("alice", kAliceDigest, &list, &total), 0);
    EXPECT_EQ(total, 0);
    mgr->Close();
    empty.Stop();
}

TEST_F(ConfManagerTest, ConferenceListBeyondItsTotalIsRefused)
{
    struct Case {
        int total;      // announced in every batch
        int expected;
    } cases[] = {
        {0, -3},  // entries with a total of 0
        {1, -3},  // the first batch already holds more
        {3, -6},  // the second batch runs past the total
    };
    for (const Case& c : cases) {
        dbl.SetRoomTotalOverride(c.total);
        ASSERT_EQ(ConnectToDouble(), 2);
        ST_CONF_LIST_ITEM* list = reinterpret_cast<ST_CONF_LIST_ITEM*>(1);
        int total = -1;
        EXPECT_EQ(mgr->GetConfList("alice", kAliceDigest, &list, &total), c.expected) << c.total;
        EXPECT_FALSE(mgr->IsConnected());
        if (c.expected == -6) {
            EXPECT_EQ(list, nullptr);
        }
    }
}

TEST_F(ConfManagerTest, LoginFillsConferenceInfoRosterAndMcuList)
{
    RecordingSink sink;
    mgr->SetObserver(&sink);
    mgr->GetUserList()->SetObserver(&sink);
    ASSERT_EQ(LoginAs("alice", kAliceDigest), 0);

    const CONFERENCE_INFO* info = mgr->GetConfInfo();
    const BYTE* raw = reinterpret_cast<const BYTE*>(info);
    const CONFERENCE_INFO& want = dbl.ConfInfo();
    EXPECT_EQ(+info->dwConfeID, kRoomId);
    EXPECT_EQ(+info->wUserID, kAliceId);
    EXPECT_EQ(info->bUserType, 0);
    // Server addresses and ports at their offsets.
    struct Field {
        int at;
        const char* ip;
        int portAt;
        WORD port;
    } fields[] = {
        {208, "127.0.0.1", 224, want.OrvAVSrvPort},
        {230, "127.0.0.1", 246, want.GDATASrvPort},
        {252, "127.0.0.1", 268, want.GFTPSrvPort},
        {366, "127.0.0.1", 382, want.OrvSrnSrvPT},
        {388, "127.0.0.1", 404, want.GwMdaSrvPort},
    };
    for (const Field& f : fields) {
        EXPECT_STREQ(reinterpret_cast<const char*>(raw + f.at), f.ip) << f.at;
        WORD p;
        memcpy(&p, raw + f.portAt, 2);
        EXPECT_EQ(p, f.port) << f.portAt;
        EXPECT_NE(p, 0);
    }
    // The server set as the double holds it, but for the own screen key.
    EXPECT_EQ(memcmp(raw + 208, reinterpret_cast<const BYTE*>(&want) + 208, 384 - 208), 0);
    EXPECT_EQ(memcmp(raw + 388, reinterpret_cast<const BYTE*>(&want) + 388, 410 - 388), 0);

    // The participant list equals the double's roster byte for byte.
    std::vector<ST_USER_INFO> roster = dbl.Roster();
    IConfUserList* users = mgr->GetUserList();
    ASSERT_EQ(users->GetUserCount(), int(roster.size()));
    ASSERT_EQ(roster.size(), 4u);
    std::vector<ST_USER_INFO> got(roster.size());
    ASSERT_EQ(users->GetUsers(got.data(), int(got.size())), int(roster.size()));
    EXPECT_EQ(memcmp(got.data(), roster.data(), roster.size() * sizeof(ST_USER_INFO)), 0);

    int nMcu = 0;
    ST_MCU_INFO* mcus = mgr->GetMCUList(&nMcu);
    ASSERT_EQ(nMcu, 2);
    EXPECT_EQ(+mcus[1].LocalID, 2);
    EXPECT_STREQ(mcus[1].szName, "branch");

    EXPECT_EQ(sink.calls, (std::vector<std::string>{"mcu 2 1", "+user 7", "+user 50", "+user 101", "+user 300"}));

    auto req = dbl.LastRequest(CMD_REQ_LOGIN);
    ASSERT_EQ(req.size(), 113u);
    EXPECT_EQ(memcmp(req.data() + 79, kAliceDigest, 32), 0);
}

TEST_F(ConfManagerTest, EachParticipantHasItsOwnNumberAndScreenKeyAndOnlyListedRoomsExist)
{
    ASSERT_EQ(LoginAs("alice", kAliceDigest), 0);
    CConfManager* other = static_cast<CConfManager*>(Zel_CreateConfManager());
    ASSERT_NE(other, nullptr);
    char ver[12];
    ST_SERVER_ADDR* servers = nullptr;
    ASSERT_GE(other->Connect("127.0.0.1", port, "1.0", ver, &servers), 0);
    free(servers);
    ASSERT_EQ(other->Login(kRoomId + 1, "bob", kBobDigest, 0), 0);
    const CONFERENCE_INFO* a = mgr->GetConfInfo();
    const CONFERENCE_INFO* b = other->GetConfInfo();
    // The user number is what the whiteboard logs in with: each user's own id.
    EXPECT_EQ(+a->dwUserNumber, kAliceId);
    EXPECT_EQ(+b->dwUserNumber, kBobId);
    EXPECT_EQ(+a->GwScrnPwd, confdouble::ScreenKeyOf(dbl.ConfInfo().GwScrnPwd, kAliceId));
    EXPECT_NE(+a->GwScrnPwd, +b->GwScrnPwd);
    Zel_DestroyConfManager(other);

    // A room the list does not hold is refused as a server refuses it.
    CConfManager* third = static_cast<CConfManager*>(Zel_CreateConfManager());
    servers = nullptr;
    ASSERT_GE(third->Connect("127.0.0.1", port, "1.0", ver, &servers), 0);
    free(servers);
    EXPECT_EQ(third->Login(999, "bob", kBobDigest, 0), confdouble::kNoSuchRoomLoginResult);
    Zel_DestroyConfManager(third);
}

TEST_F(ConfManagerTest, RefusedLogins)
{
    // Wrong digest: the server's result and no connection.
    EXPECT_EQ(LoginAs("alice", kBobDigest), confdouble::kWrongAccountLoginResult);
    EXPECT_FALSE(mgr->IsConnected());

    // A removed user gets the remaining time and an unconnected manager.
    EXPECT_EQ(LoginAs("carol", kAliceDigest), CONF_RESULT_KICKED);
    EXPECT_EQ(mgr->GetKickLeftTime(), 300);
    EXPECT_FALSE(mgr->IsConnected());
    EXPECT_EQ(mgr->Poll(), -1);

    // Login reconnects by itself to the remembered server.
    EXPECT_EQ(mgr->Login(kRoomId, "bob", kBobDigest, 0), 0);
    EXPECT_TRUE(mgr->IsConnected());
}

TEST_F(ConfManagerTest, LoginWithoutConferenceInfoFails)
{
    // Sent as another packet, withheld (the MCU list then comes in its
    // place), or cut short.
    const Fault faults[] = {Fault::WrongId, Fault::Withhold, Fault::Short};
    for (Fault f : faults) {
        dbl.SetFault(CMD_RSP_CONF_INFO, f);
        ASSERT_EQ(ConnectToDouble(), 2);
        EXPECT_EQ(mgr->Login(kRoomId, "bob", kBobDigest, 0), CONF_ERR_NO_CONF_INFO);
        EXPECT_FALSE(mgr->IsConnected());
        EXPECT_EQ(mgr->GetUserList()->GetUserCount(), 0);
        EXPECT_EQ(mgr->GetConfInfo()->OrvMdaSrvIP[0], 0);
        ASSERT_TRUE(dbl.WaitForLoggedIn(0, 5000));
    }
    // A short login reply.
    dbl.SetFault(CMD_REQ_LOGIN, Fault::Short);
    ASSERT_EQ(ConnectToDouble(), 2);
    EXPECT_EQ(mgr->Login(kRoomId, "bob", kBobDigest, 0), -2);
    EXPECT_FALSE(mgr->IsConnected());
}

int Count(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// A server that sends one byte every 8 s never lets the 10 s wait for the
// next participant batch run out: the login's own deadline ends it, with the
// failure result of a missing reply, and one log line per batch.
TEST_F(ConfManagerTest, TricklingServerCannotHoldTheLogin)
{
    dbl.SetUserBatchSize(100);
    dbl.SetFault(CMD_NTF_NEW_USER, Fault::Withhold);  // the whole list is one batch: none arrives
    ASSERT_EQ(ConnectToDouble(), 2);
    PlatformTest_CaptureOutput(TRUE);
    const ULONGLONG start = PlatformTest_ClockNow();
    std::atomic<ULONGLONG> ended{0};
    auto login = std::async(std::launch::async, [&] {
        int r = mgr->Login(kRoomId, "bob", kBobDigest, 0);
        ended = PlatformTest_ClockNow();
        return r;
    });
    ASSERT_TRUE(dbl.WaitForLoggedIn(1, 5000));
    int rounds = 0;
    for (DWORD advanced = 0; advanced < CConfManager::kLoginDeadlineMs; advanced += 8000, ++rounds) {
        ASSERT_TRUE(PlatformTest_WaitForTimedWaiters(1, 5000));
        EXPECT_EQ(login.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout) << advanced;
        BYTE b = 'x';
        ASSERT_TRUE(dbl.SendRaw(0, &b, 1));
        PlatformTest_AdvanceClock(8000);
    }
    // The clock goes on as a real one would, until the login gives up.
    while (login.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready &&
           PlatformTest_ClockNow() - start < 2 * CConfManager::kLoginDeadlineMs) {
        veltest::WaitUntil([&] {
            return PlatformTest_TimedWaiters() > 0 ||
                   login.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready;
        });
        PlatformTest_AdvanceClock(1000);
    }
    ASSERT_EQ(login.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // Past its deadline by no more than the last byte's step.
    EXPECT_LE(ended - start, CConfManager::kLoginDeadlineMs + 8000);
    EXPECT_EQ(login.get(), -2);
    std::string log = PlatformTest_TakeDebugOutput();
    PlatformTest_CaptureOutput(FALSE);
    EXPECT_FALSE(mgr->IsConnected());
    EXPECT_EQ(mgr->GetUserList()->GetUserCount(), 0);
    EXPECT_LE(Count(log, "NEW_USER"), rounds);
    EXPECT_EQ(Count(log, "not ended in time"), 1);
}

// The deadline comes from [ClientInfo] LoginDeadlineSeconds of the ini
// beside the program; unset, zero, negative or unreadable values keep the
// built-in one, and a day is the most it takes.
TEST(ConfManagerSetting, LoginDeadlineComesFromTheProgramIni)
{
    const char* tmp = getenv("TEST_TMPDIR");
    std::filesystem::path home = std::filesystem::path(tmp && *tmp ? tmp : "/tmp") /
                                 ("confmgr_home_" + std::to_string(getpid()));
    std::filesystem::create_directories(home);
    const char* old = getenv("VELMORA_HOME");
    std::string oldHome = old ? old : "";
    veltest::ScopeExit restore([&] {
        if (old)
            setenv("VELMORA_HOME", oldHome.c_str(), 1);
        else
            unsetenv("VELMORA_HOME");
        std::filesystem::remove_all(home);
    });
    setenv("VELMORA_HOME", home.c_str(), 1);
    struct Case {
        const char* ini;  // nullptr: no file
        DWORD ms;
    } cases[] = {
        {nullptr, CConfManager::kLoginDeadlineMs},
        {"[ClientInfo]\nport=7000\n", CConfManager::kLoginDeadlineMs},
        {"[ClientInfo]\nLoginDeadlineSeconds=12\n", 12000},
        {"[ClientInfo]\nLoginDeadlineSeconds=0\n", CConfManager::kLoginDeadlineMs},
        {"[ClientInfo]\nLoginDeadlineSeconds=-5\n", CConfManager::kLoginDeadlineMs},
        {"[ClientInfo]\nLoginDeadlineSeconds=soon\n", CConfManager::kLoginDeadlineMs},
        {"[ClientInfo]\nLoginDeadlineSeconds=4294968\n", CConfManager::kMaxLoginDeadlineSec * 1000u},
        {"[Other]\nLoginDeadlineSeconds=12\n", CConfManager::kLoginDeadlineMs},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(home / "Velmora.ini");
        if (c.ini)
            std::ofstream(home / "Velmora.ini") << c.ini;
        CConfManager m;
        EXPECT_EQ(m.GetLoginDeadline(), c.ms) << (c.ini ? c.ini : "(no file)");
        m.SetLoginDeadline(0);
        EXPECT_EQ(m.GetLoginDeadline(), CConfManager::kLoginDeadlineMs);
    }
}

// A server that floods endless batches of the same participants: the login
// ends at the most records a conference can hold, without waiting for the
// clock, and logs one line per batch, not one per repeated participant.
TEST_F(ConfManagerTest, FloodingServerCannotHoldTheLogin)
{
    dbl.SetUserBatchSize(100);
    dbl.SetFault(CMD_NTF_NEW_USER, Fault::Withhold);
    ASSERT_EQ(ConnectToDouble(), 2);
    std::vector<BYTE> batch;
    Put16(batch, 100);
    batch.push_back(0);  // never the last
    for (WORD id = 1; id <= 100; ++id) {
        ST_USER_INFO u{};
        u.wUserID = WORD(1000 + id % 10);  // ten participants, each ten times a batch
        const BYTE* p = reinterpret_cast<const BYTE*>(&u);
        batch.insert(batch.end(), p, p + sizeof u);
    }
    PlatformTest_CaptureOutput(TRUE);
    auto login = std::async(std::launch::async, [&] { return mgr->Login(kRoomId, "bob", kBobDigest, 0); });
    ASSERT_TRUE(dbl.WaitForLoggedIn(1, 5000));
    int sent = 0;
    while (login.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready && sent < 2000 &&
           dbl.SendPacket(0, CMD_NTF_NEW_USER, 0, batch))
        ++sent;
    ASSERT_EQ(login.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(login.get(), -2);
    std::string log = PlatformTest_TakeDebugOutput();
    PlatformTest_CaptureOutput(FALSE);
    EXPECT_GE(sent, CConfManager::kMaxUserRecords / 100);
    EXPECT_LT(sent, 2000);
    EXPECT_FALSE(mgr->IsConnected());
    EXPECT_EQ(mgr->GetUserList()->GetUserCount(), 0);
    int repeatLines = Count(log, "already exist");
    EXPECT_GT(repeatLines, 0);
    EXPECT_LE(repeatLines, sent);
}

TEST_F(ConfManagerTest, SecretsStayOutOfTheLog)
{
    PlatformTest_CaptureOutput(TRUE);
    ASSERT_EQ(LoginAs("bob", kBobDigest), 0);
    ASSERT_TRUE(mgr->ObtainChair(kChairPwd));
    ASSERT_TRUE(PollUntil(mgr, [&] { return mgr->GetConfInfo()->bUserType == 0; }));
    ST_CONF_LIST_ITEM* list;
    int total;
    mgr->GetConfList("bob", "ffffffffffffffffffffffffffffffff", &list, &total);  // refused, logged
    mgr->Close();
    std::string log = PlatformTest_TakeDebugOutput();
    PlatformTest_CaptureOutput(FALSE);
    EXPECT_NE(log.find("user login conf success!"), std::string::npos);
    for (const char* secret : {kBobDigest, "ffffffffffffffff", "chair-secret", "ftppass"})
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

}  // namespace

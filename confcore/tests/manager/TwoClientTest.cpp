// Two clients in separate processes through the conference-server double:
// relayed data goes from one to the other byte for byte, the largest
// allowed payload included. And clients in two rooms of one server: a
// participant moved to another room is there only.
#include "ConfTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

using namespace conftest;

namespace {

std::string PeerPath()
{
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    std::string self(buf, n > 0 ? size_t(n) : 0);
    return self.substr(0, self.rfind('/') + 1) + "confmgr_peer";
}

TEST(TwoClients, RelayedDataCrossesProcessesByteEqual)
{
    confdouble::ConfServerDouble dbl;
    ConfigureDouble(dbl);
    WORD port = dbl.Start();
    ASSERT_NE(port, 0);

    IConfManager* a = Zel_CreateConfManager();
    RecordingSink sink;
    a->SetObserver(&sink);
    char ver[12];
    ASSERT_EQ(a->Connect("127.0.0.1", port, "1.0", ver, nullptr), 2);
    ASSERT_EQ(a->Login(kRoomId, "alice", kAliceDigest, 0), 0);

    std::string path = PeerPath();
    std::string portText = std::to_string(port), room = std::to_string(kRoomId);
    char* args[] = {path.data(), portText.data(), const_cast<char*>("bob"), const_cast<char*>(kBobDigest),
                    room.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, path.c_str(), nullptr, nullptr, args, environ), 0) << path;

    // B appears in A's list once it logged in.
    ASSERT_TRUE(PollUntil(a, [&] { return a->GetUserList()->FindUser(kBobId) != nullptr; }, 20000));

    std::vector<BYTE> payload(CONF_MAX_TRANSMIT_DATA);
    std::mt19937 rng(7);
    for (BYTE& b : payload)
        b = BYTE(rng());
    ASSERT_TRUE(a->TransmitData(kBobId, 7, payload.data(), WORD(payload.size())));
    std::vector<BYTE> tooBig(CONF_MAX_TRANSMIT_DATA + 1, 1);
    EXPECT_FALSE(a->TransmitData(kBobId, 7, tooBig.data(), WORD(tooBig.size())));

    // B echoes what it received; A compares.
    ASSERT_TRUE(PollUntil(a, [&] { return !sink.calls.empty() && sink.calls.back().rfind("data ", 0) == 0; }, 20000));
    EXPECT_EQ(sink.calls.back(), "data 102 101 8 65518");
    EXPECT_TRUE(sink.lastData == payload);
    EXPECT_EQ(dbl.RequestCount(CMD_REQ_TRANSMIT_DATA), 2);  // A's one that went, and B's echo

    // A small one to everyone, then the end.
    const BYTE small[3] = {1, 2, 3};
    ASSERT_TRUE(a->TransmitData(0, 7, small, 3));
    ASSERT_TRUE(PollUntil(a, [&] { return sink.calls.back() == "data 102 101 8 3"; }, 20000));
    ASSERT_TRUE(a->TransmitData(kBobId, 9, nullptr, 0));

    int status = -1;
    veltest::WaitUntil([&] { return waitpid(pid, &status, WNOHANG) != 0; }, 20000, [a] { a->Poll(); });
    if (status == -1) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        FAIL() << "peer did not finish";
    }
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    // B's departure reaches A.
    EXPECT_TRUE(PollUntil(a, [&] { return a->GetUserList()->FindUser(kBobId) == nullptr; }));
    Zel_DestroyConfManager(a);
    dbl.Stop();
}

// A client logged in to a room of the double; null when it could not.
IConfManager* LoggedIn(WORD port, DWORD room, const char* user, const char* digest, RecordingSink* sink)
{
    IConfManager* m = Zel_CreateConfManager();
    m->SetObserver(sink);
    char ver[12];
    if (m->Connect("127.0.0.1", port, "1.0", ver, nullptr) < 0 || m->Login(room, user, digest, 0) != 0) {
        Zel_DestroyConfManager(m);
        return nullptr;
    }
    return m;
}

std::vector<WORD> Ids(IConfManager* m)
{
    std::vector<ST_USER_INFO> users(64);
    users.resize(size_t(std::max(0, m->GetUserList()->GetUsers(users.data(), int(users.size())))));
    std::vector<WORD> ids;
    for (const ST_USER_INFO& u : users)
        ids.push_back(WORD(u.wUserID));  // a copy: the record is packed, the field unaligned
    std::sort(ids.begin(), ids.end());
    return ids;
}

// bob, in alice's room with the room's guests, is moved to the next room:
// his program logs in there (before or after his old connection ends, as
// the move happens to go). Then each room lists its own participants only,
// and a line to everybody stays in its room.
TEST(Rooms, AMovedParticipantIsInTheNewRoomOnly)
{
    for (bool oldEndsFirst : {true, false}) {
        SCOPED_TRACE(oldEndsFirst ? "the old connection ends first" : "the new login comes first");
        confdouble::ConfServerDouble dbl;
        ConfigureDouble(dbl);
        const WORD port = dbl.Start();
        ASSERT_NE(port, 0);
        RecordingSink aliceSink, bobSink, movedSink;
        IConfManager* alice = LoggedIn(port, kRoomId, "alice", kAliceDigest, &aliceSink);
        IConfManager* bob = LoggedIn(port, kRoomId, "bob", kBobDigest, &bobSink);
        ASSERT_TRUE(alice && bob);
        const std::vector<WORD> room101 = {7, 50, kAliceId, kBobId, 300};
        ASSERT_TRUE(PollUntil(alice, [&] { return Ids(alice) == room101; }));
        EXPECT_EQ(Ids(bob), room101);

        IConfManager* moved = nullptr;
        if (oldEndsFirst) {
            Zel_DestroyConfManager(bob);
            moved = LoggedIn(port, kRoomId + 1, "bob", kBobDigest, &movedSink);
        } else {
            moved = LoggedIn(port, kRoomId + 1, "bob", kBobDigest, &movedSink);
            Zel_DestroyConfManager(bob);
        }
        ASSERT_NE(moved, nullptr);
        EXPECT_EQ(Ids(moved), std::vector<WORD>{kBobId});
        EXPECT_EQ(moved->GetUserList()->GetUserCount(), 1);
        const std::vector<WORD> without = {7, 50, kAliceId, 300};
        EXPECT_TRUE(PollUntil(alice, [&] { return Ids(alice) == without; })) << "alice still lists bob";

        // bob's line to everybody, then alice's line to herself: her own
        // comes after anything the double sent her for bob's.
        const BYTE line[3] = {'h', 'i', 0};
        ASSERT_TRUE(moved->TransmitData(0, 257, line, 3));
        ASSERT_TRUE(dbl.WaitForRequests(CMD_REQ_TRANSMIT_DATA, 1, veltest::kWaitMs));
        ASSERT_TRUE(alice->TransmitData(kAliceId, 257, line, 3));
        ASSERT_TRUE(PollUntil(
            alice, [&] { return !aliceSink.calls.empty() && aliceSink.calls.back().rfind("data ", 0) == 0; }));
        for (const std::string& call : aliceSink.calls)
            EXPECT_NE(call.rfind("data " + std::to_string(kBobId), 0), 0u) << "bob's line reached the old room";
        // And alice's to everybody does not reach him.
        ASSERT_TRUE(alice->TransmitData(0, 257, line, 3));
        ASSERT_TRUE(dbl.WaitForRequests(CMD_REQ_TRANSMIT_DATA, 3, veltest::kWaitMs));
        ASSERT_TRUE(moved->TransmitData(kBobId, 257, line, 3));
        ASSERT_TRUE(PollUntil(
            moved, [&] { return !movedSink.calls.empty() && movedSink.calls.back().rfind("data ", 0) == 0; }));
        for (const std::string& call : movedSink.calls)
            EXPECT_NE(call.rfind("data " + std::to_string(kAliceId), 0), 0u) << "alice's line reached the new room";

        Zel_DestroyConfManager(moved);
        Zel_DestroyConfManager(alice);
        dbl.Stop();
    }
}

// A client that connects and logs in again after its link was lost, to
// another room, lists that room's participants and none of the room it was
// in.
TEST(Rooms, ALoginToAnotherRoomDropsTheOldRoomsParticipants)
{
    confdouble::ConfServerDouble dbl;
    ConfigureDouble(dbl);
    const WORD port = dbl.Start();
    ASSERT_NE(port, 0);
    RecordingSink sink;
    IConfManager* alice = LoggedIn(port, kRoomId, "alice", kAliceDigest, &sink);
    ASSERT_NE(alice, nullptr);
    ASSERT_EQ(Ids(alice), (std::vector<WORD>{7, 50, kAliceId, 300}));
    dbl.DropClients();
    ASSERT_TRUE(veltest::WaitUntil([&] { return alice->Poll() < 0; }, veltest::kWaitMs));
    char ver[12];
    ASSERT_GE(alice->Connect("127.0.0.1", port, "1.0", ver, nullptr), 0);
    ASSERT_EQ(alice->Login(kRoomId + 1, "alice", kAliceDigest, 0), 0);
    EXPECT_EQ(Ids(alice), std::vector<WORD>{kAliceId});
    EXPECT_EQ(alice->GetUserList()->GetUserCount(), 1);
    Zel_DestroyConfManager(alice);
    dbl.Stop();
}

}  // namespace

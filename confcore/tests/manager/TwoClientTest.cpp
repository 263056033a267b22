// Two clients in separate processes through the conference-server double:
// relayed data goes from one to the other byte for byte, the largest
// allowed payload included.
#include "ConfTestSupport.h"

#include <gtest/gtest.h>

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

}  // namespace

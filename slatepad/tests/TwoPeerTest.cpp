// Two whiteboard clients in two processes and a third in another meeting,
// through the data-server double: record areas of every kind cross byte for
// byte and in order, the other meeting gets none, and a dropped link comes
// back by itself.
#include "DataCtr.h"
#include "DataServerDouble.h"
#include "SlateTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace slatetest;

namespace {

std::vector<TestFrame*> g_frames;
IWBFrameCore* MakeFrame()
{
    auto* f = new TestFrame;
    g_frames.push_back(f);
    return f;
}

std::string PeerPath()
{
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    std::string self(buf, n > 0 ? size_t(n) : 0);
    return self.substr(0, self.rfind('/') + 1) + "slatepad_peer";
}

std::vector<std::vector<uint8_t>> AreasOfEveryKind()
{
    std::vector<std::vector<uint8_t>> a;
    a.push_back({1, 9, 0, 0, 0, 3, 0, 7, 8, 9});
    std::vector<uint8_t> open(59, 0);
    open[0] = 2;
    open[1] = 9;
    open[53] = 2;
    open[55] = 1;
    open[56] = 'b';
    open[57] = 'd';
    open[58] = '/';
    a.push_back(open);
    a.push_back({4, 9, 0, 0, 0, 6, 9, 0, 0, 0, 1, 0});  // two records in one area
    a.push_back({5, 100, 0, 100, 0});
    std::vector<uint8_t> ptr(24, 0x33);
    ptr[0] = 0xD0;
    a.push_back(ptr);
    a.push_back({3, 9, 0, 0, 0});
    std::vector<uint8_t> big(WB_MAX_RECORD_BYTES, 0);
    big[0] = 1;
    wbproto::Put16(&big[5], uint16_t(WB_MAX_RECORD_BYTES - 7));
    for (size_t i = 7; i < big.size(); ++i)
        big[i] = uint8_t(i * 31);
    a.push_back(big);
    return a;
}

TEST(TwoPeers, RecordsCrossProcessesAndSurviveADrop)
{
    // Frames of an earlier run (--gtest_repeat) were freed with their controls.
    g_frames.clear();
    WBPartsFactory f;
    f.makeFrame = &MakeFrame;
    SetWBPartsFactory(f);
    datadouble::DataServerDouble dbl;
    uint16_t port = dbl.Start();
    ASSERT_NE(port, 0);
    // The peer echoes what it receives: a replay of the meeting after the
    // re-login would come back to A as well.
    dbl.SetReplayOnLogin(false);

    IDataCtr* a = InitZelDataCtr(nullptr);
    IDataCtr* c = InitZelDataCtr(nullptr);
    ASSERT_TRUE(a && c);
    ASSERT_EQ(g_frames.size(), 2u);
    TestFrame* fa = g_frames[0];
    TestFrame* fc = g_frames[1];
    RecordingSink sa, sc;
    a->SetEventSink(&sa);
    c->SetEventSink(&sc);
    ST_WB_LOGIN_INFO la = {"DEvidev", "DEvidev", 1, 5, port, "127.0.0.1", 0};
    ST_WB_LOGIN_INFO lc = {"DEvidev", "DEvidev", 3, 6, port, "127.0.0.1", 0};
    ASSERT_TRUE(a->Login(&la));
    ASSERT_TRUE(c->Login(&lc));

    std::string path = PeerPath(), portText = std::to_string(port);
    char* args[] = {path.data(), portText.data(), const_cast<char*>("5"), const_cast<char*>("2"), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, path.c_str(), nullptr, nullptr, args, environ), 0) << path;

    auto pumpBoth = [&](const std::function<bool()>& pred) {
        return PumpUntil(
            [&] {
                fc->Pump();
                return pred();
            },
            20000, fa);
    };
    ASSERT_TRUE(pumpBoth([&] { return sa.Count() >= 1 && sc.Count() >= 1 && dbl.CountFromClients(0x8108) >= 3; }));
    EXPECT_EQ(sa.Get()[0], std::make_pair(2, 0));
    EXPECT_EQ(sc.Get()[0], std::make_pair(2, 0));
    EXPECT_EQ(fa->clears, 1);

    // A's areas come back from B (its echo) byte-equal and in order.
    CCmdMgr* ma = static_cast<CDataCtr*>(a)->CmdMgr();
    std::vector<std::vector<uint8_t>> areas = AreasOfEveryKind();
    for (const auto& area : areas)
        ASSERT_TRUE(ma->SendRecords(area.data(), int(area.size())));
    ASSERT_TRUE(pumpBoth([&] { return fa->areas.size() >= areas.size(); }));
    EXPECT_TRUE(fa->areas == areas);
    EXPECT_TRUE(fc->areas.empty());  // another meeting

    // C leaves; then the double drops every link: 3, a new login, 5.
    c->Logout();
    fa->areas.clear();
    int logins = dbl.CountFromClients(0x8108);
    dbl.CloseAllLinks();
    ASSERT_TRUE(pumpBoth([&] { return sa.Count() >= 3 && sa.Get().back().first == 5; }));
    auto ev = sa.Get();
    EXPECT_EQ(ev[1], std::make_pair(3, 0));
    EXPECT_EQ(ev.back(), std::make_pair(5, 0));
    for (size_t i = 2; i + 1 < ev.size(); ++i)
        EXPECT_EQ(ev[i], std::make_pair(6, 2));  // the tick moved on before the link was back
    EXPECT_GT(dbl.CountFromClients(0x8108), logins);
    EXPECT_EQ(fa->clears, 2);
    // Records flow again once B is back too.
    ASSERT_TRUE(pumpBoth([&] { return dbl.CountFromClients(0x8108) >= logins + 2; }));
    ASSERT_TRUE(pumpBoth([&] {
        ma->SendRecords(areas[3].data(), int(areas[3].size()));
        fa->Pump();
        return !fa->areas.empty();
    }));
    EXPECT_EQ(fa->areas[0], areas[3]);

    const uint8_t bye[5] = {3, 0xAD, 0xDE, 0, 0};
    ASSERT_TRUE(ma->SendRecords(bye, 5));
    int status = -1;
    ASSERT_TRUE(pumpBoth([&] { return waitpid(pid, &status, WNOHANG) == pid; })) << "peer did not finish";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    DestroyOrvDataCtr(a);
    DestroyOrvDataCtr(c);
    SetWBPartsFactory(WBPartsFactory());
    dbl.Stop();
}

}  // namespace

namespace {

// A participant who logs in after others have worked gets the meeting's
// records as they stand, in order: a closed board's records and pointer
// positions are gone, and only the last zoom, selection and page of a board
// are kept.
TEST(TwoPeers, ALaterLoginGetsTheMeetingsRecordsAsTheyStand)
{
    g_frames.clear();
    WBPartsFactory f;
    f.makeFrame = &MakeFrame;
    SetWBPartsFactory(f);
    datadouble::DataServerDouble dbl;
    uint16_t port = dbl.Start();
    ASSERT_NE(port, 0);
    IDataCtr* a = InitZelDataCtr(nullptr);
    ASSERT_TRUE(a);
    TestFrame* fa = g_frames.back();
    ST_WB_LOGIN_INFO la = {"DEvidev", "DEvidev", 1, 5, port, "127.0.0.1", 0};
    ASSERT_TRUE(a->Login(&la));
    ASSERT_TRUE(PumpUntil([&] { return fa->clears == 1; }, 20000, fa));

    auto open = [](uint8_t view) {
        std::vector<uint8_t> r(56, 0);
        r[0] = 2;
        r[1] = view;
        r[53] = 1;
        r.push_back('B');
        return r;
    };
    std::vector<uint8_t> pointer(24, 0);
    pointer[0] = 0xD0;
    pointer[1] = 9;
    const std::vector<uint8_t> add9 = {1, 9, 0, 0, 0, 3, 0, 1, 0, 0}, select9 = {4, 9, 0, 0, 0},
                               select8 = {4, 8, 0, 0, 0}, zoom100 = {5, 100, 0, 100, 0}, zoom150 = {5, 150, 0, 100, 0},
                               page8to1 = {6, 8, 0, 0, 0, 1, 0}, page8to2 = {6, 8, 0, 0, 0, 2, 0},
                               close9 = {3, 9, 0, 0, 0};
    const std::vector<std::vector<uint8_t>> sent = {open(9), select9, add9,     pointer,  open(8), select8,
                                                    zoom100, zoom150, page8to1, page8to2, close9};
    const std::vector<std::vector<uint8_t>> kept = {open(8), select8, zoom150, page8to2};
    CCmdMgr* ma = static_cast<CDataCtr*>(a)->CmdMgr();
    for (const auto& area : sent)
        ASSERT_TRUE(ma->SendRecords(area.data(), int(area.size())));
    ASSERT_TRUE(dbl.WaitFor([&] { return dbl.CountFromClients(0x8101) == int(sent.size()); }));
    EXPECT_TRUE(dbl.History(5) == kept);

    IDataCtr* c = InitZelDataCtr(nullptr);
    ASSERT_TRUE(c);
    TestFrame* fc = g_frames.back();
    ST_WB_LOGIN_INFO lc = {"DEvidev", "DEvidev", 3, 5, port, "127.0.0.1", 0};
    ASSERT_TRUE(c->Login(&lc));
    ASSERT_TRUE(PumpUntil([&] { return fc->areas.size() >= kept.size(); }, 20000, fc));
    EXPECT_EQ(fc->clears, 1);
    EXPECT_TRUE(fc->areas == kept);
    EXPECT_TRUE(dbl.History(6).empty());  // another meeting has none
    DestroyOrvDataCtr(a);
    DestroyOrvDataCtr(c);
    SetWBPartsFactory(WBPartsFactory());
    dbl.Stop();
}

}  // namespace

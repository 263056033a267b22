// The command manager: dispatch of every server packet, the document list,
// and the command thread's login, keep-alive and reconnect timing on the
// manual clock against the data-server double.
#include "DataServerDouble.h"
#include "NetMgr.h"
#include "SlateTestSupport.h"
#include "platform_test.h"

#include <gtest/gtest.h>

#include <functional>

#include <cstring>
#include <numeric>

using namespace slatetest;
using wbproto::Put16;
using wbproto::Put32;

namespace {

std::vector<uint8_t> Bytes(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> r;
    for (auto& p : parts)
        r.insert(r.end(), p.begin(), p.end());
    return r;
}
std::vector<uint8_t> U16(uint16_t v)
{
    return {uint8_t(v), uint8_t(v >> 8)};
}
std::vector<uint8_t> U32(uint32_t v)
{
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}
std::vector<uint8_t> Id(uint8_t first, uint8_t last)
{
    std::vector<uint8_t> id(16, 0);
    id[0] = first;
    id[15] = last;
    return id;
}
std::vector<uint8_t> Str(const std::string& s)
{
    return std::vector<uint8_t>(s.begin(), s.end());
}

// A command manager with a test frame, a recording file manager and sink,
// not connected: packets go straight into Dispatch.
struct DispatchFixture : ::testing::Test {
    void SetUp() override
    {
        SlateModuleInit();
        ASSERT_TRUE(frame.Create(nullptr));
        mgr.SetWBFrame(frame.GetHwnd());
        mgr.SetFileTrsMgr(&files);
        mgr.SetEventSink(&sink);
        frame.SetCmdMgr(&mgr);
    }
    void TearDown() override { frame.SetCmdMgr(nullptr); }
    void Feed(const std::vector<uint8_t>& p) { mgr.Dispatch(p.data(), int(p.size())); }
    TestFrame frame;
    RecordingFileMgr files;
    RecordingSink sink;
    CCmdMgr mgr;
};

TEST_F(DispatchFixture, ServerCommandsTable)
{
    std::vector<uint8_t> name = Str("doc"), path = Str("/p/x");
    auto fileInfo = [&](uint8_t listKind, uint8_t notice, const std::vector<uint8_t>& text) {
        return Bytes(
            {{listKind, notice}, U16(0x0102), Id(0x11, 0x1F), Id(0x22, 0x2F), U32(6749), {uint8_t(text.size())}, text});
    };
    std::vector<uint8_t> answer = fileInfo(1, 1, path);
    std::vector<uint8_t> notice = fileInfo(0, 2, name);
    std::vector<uint8_t> noticePast = notice;
    noticePast[40] = 4;  // name length one past the body
    std::vector<uint8_t> renamed = Bytes({{1}, Id(3, 4), {3}, name});
    std::vector<uint8_t> moved = Bytes({{0}, Id(5, 6), Id(7, 8), Id(9, 10)});
    std::vector<uint8_t> newdir = Bytes({{1}, Id(0xF0, 1), Id(0, 0), {3}, name});
    std::vector<uint8_t> wrongSize = Packet(0x9503, 0, Bytes({{1}, Id(3, 4)}));
    wrongSize.push_back(0);  // one byte more than the head says
    struct Case {
        const char* what;
        std::vector<uint8_t> packet;
        std::vector<std::string> calls;
    } cases[] = {
        {"answer to own upload", Packet(0x8203, 0, answer), {"accepted 258 34.47 6749 '/p/x'"}},
        {"notice of another member", Packet(0x8203, 0, notice), {"notice 34.47 17.31 2 'doc' 0"}},
        {"notice with its name past the body", Packet(0x8203, 0, noticePast), {}},
        {"upload refused", Packet(0x8203, 5, Bytes({{1, 1}, U16(9)})), {"refused 9"}},
        {"file info too short", Packet(0x8203, 0, std::vector<uint8_t>(40, 0)), {}},
        {"rename", Packet(0x9501, 0, renamed), {"rename 3.4 'doc' 1"}},
        {"rename refused", Packet(0x9501, 1, {1}), {"rename null null 1"}},
        {"rename name past body", Packet(0x9501, 0, Bytes({{1}, Id(3, 4), {9}, name})), {}},
        {"delete", Packet(0x9503, 0, Bytes({{1}, Id(3, 4)})), {"delete 3.4 1"}},
        {"delete refused", Packet(0x9503, 2, {0}), {"delete null 0"}},
        {"delete short", Packet(0x9503, 0, {1, 3}), {}},
        {"move", Packet(0x9505, 0, moved), {"move 5.6 7.8 9.10 0"}},
        {"move refused", Packet(0x9505, 3, {1}), {"move null null null 1"}},
        {"new folder", Packet(0x9507, 0, newdir), {"newdir 240.1 0.0 'doc' 1"}},
        {"new folder refused", Packet(0x9507, 3, {1}), {"newdir null null null 1"}},
        {"new folder name past body", Packet(0x9507, 0, Bytes({{1}, Id(1, 1), Id(0, 0), {200}, name})), {}},
        {"packet longer than its head says", wrongSize, {}},
        {"head only, unknown command", Packet(0x1234, 0, {}), {}},
        {"nine bytes", std::vector<uint8_t>(9, 0), {}},
    };
    for (const Case& c : cases) {
        files.calls.clear();
        Feed(c.packet);
        EXPECT_EQ(files.Get(), c.calls) << c.what;
    }
    EXPECT_EQ(sink.Count(), 0u);
}

TEST_F(DispatchFixture, LoginRepliesAndRecordAreasReachTheFrame)
{
    Feed(Packet(0x8208, 7, {}));
    Feed(Packet(0x8208, 0, {}));
    EXPECT_EQ(sink.Get(), (std::vector<std::pair<int, int>>{{1, 7}, {2, 0}}));
    std::vector<uint8_t> recs = {4, 1, 0, 0, 0, 6, 1, 0, 0, 0, 2, 0};
    Feed(Packet(0x8201, 0, Bytes({U16(12), recs})));
    Feed(Packet(0x8213, 0, Bytes({std::vector<uint8_t>(8, 0xEE), U16(5), {3, 1, 0, 0, 0}})));
    Feed(Packet(0x8201, 0, Bytes({U16(20), {5, 50, 0, 100, 0}})));  // count past the packet: the bytes present
    Feed(Packet(0x8201, 0, {1}));                                   // no room for the count
    Feed(Packet(0x8338, 0, {}));                                    // keep-alive: only timed
    frame.Pump();
    EXPECT_EQ(frame.clears, 1);  // only the accepted login clears the boards
    ASSERT_EQ(frame.areas.size(), 3u);
    EXPECT_EQ(frame.areas[0], recs);
    EXPECT_EQ(frame.areas[1], (std::vector<uint8_t>{3, 1, 0, 0, 0}));
    EXPECT_EQ(frame.areas[2], (std::vector<uint8_t>{5, 50, 0, 100, 0}));
}

TEST_F(DispatchFixture, DocumentListReassembly)
{
    std::vector<uint8_t> list(10000);
    std::iota(list.begin(), list.end(), 0);
    auto chunk = [&](uint32_t total, uint32_t pos, uint32_t len) {
        return Packet(0x9509, 0,
                      Bytes({U32(total), U32(pos), U16(uint16_t(len)),
                             std::vector<uint8_t>(list.begin() + pos, list.begin() + pos + len)}));
    };
    // Three chunks: one delivery, after the third.
    Feed(chunk(10000, 0, 4000));
    Feed(chunk(10000, 4000, 4000));
    EXPECT_TRUE(files.Get().empty());
    Feed(chunk(10000, 8000, 2000));
    EXPECT_EQ(files.Get(), std::vector<std::string>{"list data 10000"});
    EXPECT_EQ(files.lastList, list);

    struct Case {
        const char* what;
        std::vector<std::vector<uint8_t>> packets;
        std::vector<std::string> calls;
    } cases[] = {
        {"a new list at 0 discards the former",
         {chunk(10000, 0, 4000), chunk(6000, 0, 3000), chunk(6000, 3000, 3000)},
         {"list data 6000"}},
        {"refused", {Packet(0x9509, 4, {})}, {"list null 0"}},
        {"gap", {chunk(10000, 0, 4000), chunk(10000, 5000, 5000)}, {}},
        {"overlap", {chunk(10000, 0, 4000), chunk(10000, 3000, 7000)}, {}},
        {"repeat",
         {chunk(10000, 0, 4000), chunk(10000, 4000, 4000), chunk(10000, 4000, 4000), chunk(10000, 8000, 2000)},
         {}},
        {"past the total", {chunk(3000, 0, 4000)}, {}},
        {"over 16 MiB refused", {Packet(0x9509, 0, Bytes({U32(17u << 20), U32(0), U16(0)}))}, {"list null 0"}},
        {"chunk longer than the packet", {Packet(0x9509, 0, Bytes({U32(10), U32(0), U16(10), {1, 2}}))}, {}},
        {"empty list", {chunk(0, 0, 0)}, {"list data 0"}},
    };
    for (const Case& c : cases) {
        files.calls.clear();
        for (const auto& p : c.packets)
            Feed(p);
        EXPECT_EQ(files.Get(), c.calls) << c.what;
    }
}

// ---- the command thread against the double, on the manual clock -----------

struct ClockFixture : ::testing::Test {
    void SetUp() override
    {
        SlateModuleInit();
        PlatformTest_UseManualClock(100000);
        port = dbl.Start();
        ASSERT_NE(port, 0);
        ASSERT_TRUE(frame.Create(nullptr));
        mgr = new CCmdMgr;
        mgr->SetWBFrame(frame.GetHwnd());
        mgr->SetFileTrsMgr(&files);
        mgr->SetEventSink(&sink);
        frame.SetCmdMgr(mgr);
    }
    void TearDown() override
    {
        frame.SetCmdMgr(nullptr);
        delete mgr;
        dbl.Stop();
        PlatformTest_UseRealClock();
    }
    // Waits until the command thread (and the receive thread when it retries)
    // block on the clock, then advances it.
    void Advance(ULONGLONG ms, int waiters = 1)
    {
        ASSERT_TRUE(PlatformTest_WaitForTimedWaiters(waiters, 10000));
        PlatformTest_AdvanceClock(ms);
    }
    // Advances by ms, then on in 100 ms steps while pred does not hold, at
    // most `slack` more: a thread busy with the login when the clock first
    // moved counts its 20 s from a later time than the test did.
    bool AdvanceUntil(ULONGLONG ms, const std::function<bool()>& pred, ULONGLONG slack = 2000)
    {
        if (!PlatformTest_WaitForTimedWaiters(1, 10000))
            return false;
        PlatformTest_AdvanceClock(ms);
        for (ULONGLONG extra = 0;; extra += 100) {
            if (dbl.WaitFor(pred, 200))
                return true;
            if (extra >= slack || !PlatformTest_WaitForTimedWaiters(1, 10000))
                return false;
            PlatformTest_AdvanceClock(100);
        }
    }
    // The keep-alives the double has counted once everything the client sent
    // so far has arrived: the first pass's keep-alive may trail the login's
    // answer, and a list request sent now comes after it on the wire.
    int SettledKeepAlives()
    {
        const int lists = dbl.CountFromClients(CMD_CTOS_DOC_LIST);
        if (!mgr->RequestDocList() || !dbl.WaitFor([&] { return dbl.CountFromClients(CMD_CTOS_DOC_LIST) > lists; }))
            return -1;
        return dbl.CountFromClients(0x8338);
    }
    bool Events(size_t n, int timeoutMs = 20000)
    {
        return PumpUntil([&] { return sink.Count() >= n; }, timeoutMs, &frame);
    }
    // For steps whose wait may start after an advance (a thread that was
    // busy when the clock moved): advances in small steps until n events.
    bool AdvanceUntilEvents(size_t n, ULONGLONG stepMs, int maxSteps, int waiters = 1)
    {
        for (int i = 0; i < maxSteps; ++i) {
            if (Events(n, 50))
                return true;
            // Fewer timed waiters: a thread went on to the step awaited
            // (a link up, its receive thread reading) and the events follow.
            if (!PlatformTest_WaitForTimedWaiters(waiters, 10000))
                return Events(n);
            PlatformTest_AdvanceClock(stepMs);
        }
        return Events(n);
    }
    datadouble::DataServerDouble dbl;
    uint16_t port = 0;
    TestFrame frame;
    RecordingFileMgr files;
    RecordingSink sink;
    CCmdMgr* mgr = nullptr;
};

TEST_F(ClockFixture, LoginThenKeepAliveEvery20Seconds)
{
    ASSERT_TRUE(mgr->Connect("127.0.0.1", port));
    mgr->SetLoginInfo(42, 7, 0);
    ASSERT_TRUE(Events(1));
    EXPECT_EQ(sink.Get()[0], std::make_pair(2, 0));
    EXPECT_EQ(frame.clears, 1);
    int kaBefore = SettledKeepAlives();
    ASSERT_GE(kaBefore, 0);
    ASSERT_TRUE(AdvanceUntil(20000, [&] { return dbl.CountFromClients(0x8338) == kaBefore + 1; }));
    ASSERT_TRUE(AdvanceUntil(20000, [&] { return dbl.CountFromClients(0x8338) == kaBefore + 2; }));
    EXPECT_EQ(dbl.CountFromClients(0x8108), 1);
    EXPECT_EQ(sink.Count(), 1u);
}

TEST_F(ClockFixture, KeepAliveAcrossTheTickWrap)
{
    PlatformTest_SetClock(0xFFFFFFFFull - 10000);  // GetTickCount wraps in 10 s
    ASSERT_TRUE(mgr->Connect("127.0.0.1", port));
    mgr->SetLoginInfo(42, 7, 0);
    ASSERT_TRUE(Events(1));
    int ka = SettledKeepAlives();
    ASSERT_GE(ka, 0);
    ASSERT_TRUE(AdvanceUntil(20000, [&] { return dbl.CountFromClients(0x8338) == ka + 1; }));
    ASSERT_TRUE(AdvanceUntil(20000, [&] { return dbl.CountFromClients(0x8338) == ka + 2; }));
    EXPECT_EQ(sink.Count(), 1u);
}

TEST_F(ClockFixture, RefusedLoginReportsOnceAndSendsNoOther)
{
    dbl.SetLoginResult(7);
    ASSERT_TRUE(mgr->Connect("127.0.0.1", port));
    mgr->SetLoginInfo(42, 7, 0);
    ASSERT_TRUE(Events(1));
    EXPECT_EQ(sink.Get()[0], std::make_pair(1, 7));
    for (int i = 0; i < 4; ++i)
        Advance(20000);
    int ka = 0;
    ASSERT_TRUE(dbl.WaitFor([&] { return (ka = dbl.CountFromClients(0x8338)) >= 4; }));
    EXPECT_EQ(dbl.CountFromClients(0x8108), 1);
    EXPECT_EQ(sink.Count(), 1u);
    frame.Pump();
    EXPECT_EQ(frame.clears, 0);
}

TEST_F(ClockFixture, NoServerNoticeAfter8SecondsThenEvery16)
{
    dbl.SetRefuseConnections(true);
    ASSERT_TRUE(mgr->Connect("127.0.0.1", port));
    mgr->SetLoginInfo(42, 7, 0);
    // Command thread plus the receive thread's retry pause.
    Advance(8000, 2);
    Advance(1, 2);
    ASSERT_TRUE(Events(1));
    EXPECT_EQ(sink.Get()[0], std::make_pair(6, 1));
    Advance(16000, 2);
    Advance(1, 2);
    ASSERT_TRUE(Events(2));
    EXPECT_EQ(sink.Get()[1], std::make_pair(6, 1));
    EXPECT_EQ(sink.Count(), 2u);
    // The server comes back: the next retry connects and the login goes out.
    dbl.SetRefuseConnections(false);
    Advance(8000, 2);
    ASSERT_TRUE(Events(3));
    EXPECT_EQ(sink.Get()[2], std::make_pair(2, 0));
}

// The "still connecting" notice's timing. The command thread reads the tick
// before it looks at the login; SetLoginInfo, on another thread, may stamp a
// later tick in between, and that must not count as a tick count gone round.
TEST(CmdMgrNotice, DueOnlyOnceTheBackOffHasPassed)
{
    struct Case {
        const char* what;
        DWORD now, last, backoff;
        bool due;
        DWORD wait;  // what a pending wait of 20 s becomes
    } cases[] = {
        {"just stamped", 1000, 1000, 8000, false, 8001},
        {"half way", 5000, 1000, 8000, false, 4001},
        {"exactly the back-off", 9000, 1000, 8000, false, 1},
        {"past it", 9001, 1000, 8000, true, 20000},
        {"stamped after the tick was read", 1000, 1001, 8000, false, 8001},
        {"stamped long after", 1000, 60000, 8000, false, 8001},
        {"across the wrap", 100, 0xFFFFFF00u, 8000, false, 8000 - 356 + 1},
        {"across the wrap, past it", 9000, 0xFFFFFF00u, 8000, true, 20000},
    };
    for (const Case& c : cases) {
        DWORD wait = 20000;
        EXPECT_EQ(WBNoticeDue(c.now, c.last, c.backoff, wait), c.due) << c.what;
        EXPECT_EQ(wait, c.wait) << c.what;
    }
}

TEST_F(ClockFixture, LostLinkReconnectsAndLogsInAgain)
{
    ASSERT_TRUE(mgr->Connect("127.0.0.1", port));
    mgr->SetLoginInfo(42, 7, 0);
    ASSERT_TRUE(Events(1));
    dbl.SetRefuseConnections(true);
    dbl.CloseAllLinks();
    ASSERT_TRUE(dbl.WaitFor([&] { return dbl.Connected() == 0; }));
    // The pause in which a Close would have come (50 ms), then the loss.
    ASSERT_TRUE(AdvanceUntilEvents(2, 10, 20));
    EXPECT_EQ(sink.Get()[1], std::make_pair(3, 0));
    // The receive thread retries in its own pause from here on: two waiters.
    Advance(1, 2);  // the next tick
    ASSERT_TRUE(Events(3));
    EXPECT_EQ(sink.Get()[2], std::make_pair(6, 2));
    Advance(8000, 2);
    Advance(1, 2);  // more than 8 s after the last notice
    ASSERT_TRUE(Events(4));
    Advance(16000, 2);
    Advance(1, 2);  // then more than 16 s
    ASSERT_TRUE(Events(5));
    EXPECT_EQ(sink.Get()[3], std::make_pair(6, 2));
    EXPECT_EQ(sink.Get()[4], std::make_pair(6, 2));
    // Back: the receive thread's next retry connects; the login goes out again.
    dbl.SetRefuseConnections(false);
    ASSERT_TRUE(AdvanceUntilEvents(6, 8000, 4, 2));
    auto ev = sink.Get();
    EXPECT_EQ(ev.back(), std::make_pair(5, 0));
    for (size_t i = 5; i + 1 < ev.size(); ++i)
        EXPECT_EQ(ev[i], std::make_pair(6, 2));  // notices while the retry came round
    EXPECT_EQ(dbl.CountFromClients(0x8108), 2);
    frame.Pump();
    EXPECT_EQ(frame.clears, 2);
}

TEST_F(ClockFixture, CloseDuringConnectPauseReturnsAtOnce)
{
    dbl.SetRefuseConnections(true);
    ASSERT_TRUE(mgr->Connect("127.0.0.1", port));
    mgr->SetLoginInfo(1, 2, 0);
    ASSERT_TRUE(PlatformTest_WaitForTimedWaiters(2, 10000));
    EXPECT_EQ(mgr->Close(), 1);  // no clock advance needed
    EXPECT_EQ(PlatformTest_TimedWaiters(), 0);
}

TEST_F(ClockFixture, ConnectRefusesBadArgumentsAndKeepsTheLink)
{
    ASSERT_TRUE(mgr->Connect("127.0.0.1", port));
    mgr->SetLoginInfo(42, 7, 0);
    ASSERT_TRUE(Events(1));
    EXPECT_FALSE(mgr->Connect("127.0.0.1", 0));
    EXPECT_FALSE(mgr->Connect(nullptr, port));
    EXPECT_FALSE(mgr->Connect(std::string(260, 'h').c_str(), port));
    std::vector<uint8_t> rec = {4, 1, 0, 0, 0};
    EXPECT_TRUE(mgr->SendRecords(rec.data(), int(rec.size())));  // the link is untouched
    EXPECT_EQ(dbl.Accepted(), 1);
}

}  // namespace

namespace {

// Two command managers through the double on the real clock; B's frame
// drains only when the test says so.
TEST(CmdMgrBackPressure, StalledDrainSlowsTheLinkAndLosesNothing)
{
    SlateModuleInit();
    datadouble::DataServerDouble dbl;
    uint16_t port = dbl.Start();
    ASSERT_NE(port, 0);
    TestFrame fa, fb;
    ASSERT_TRUE(fa.Create(nullptr) && fb.Create(nullptr));
    CCmdMgr a, b;
    RecordingSink sa, sb;
    a.SetWBFrame(fa.GetHwnd());
    b.SetWBFrame(fb.GetHwnd());
    a.SetEventSink(&sa);
    b.SetEventSink(&sb);
    ASSERT_TRUE(a.Connect("127.0.0.1", port) && b.Connect("127.0.0.1", port));
    a.SetLoginInfo(5, 1, 0);
    b.SetLoginInfo(5, 2, 0);
    ASSERT_TRUE(PumpUntil([&] { return sa.Count() >= 1 && sb.Count() >= 1; }));

    const int kRecords = 2000;
    std::vector<uint8_t> rec(200, 0);
    rec[0] = WB_REC_VIEWDATA;
    wbproto::Put16(&rec[5], 193);
    for (int i = 0; i < kRecords; ++i) {
        wbproto::Put32(&rec[1], DWORD(i));
        ASSERT_TRUE(a.SendRecords(rec.data(), int(rec.size())));
    }
    // B's queue fills up to its ten buffers and no further.
    CBufferPool& q = b.UIQueue();
    std::vector<CPoolBuffer*> held;
    ASSERT_TRUE(PumpUntil([&] {
        while (CPoolBuffer* x = q.GetReadyBuffer(0))
            held.push_back(x);
        return held.size() == WB_UI_QUEUE_COUNT;
    }));
    EXPECT_EQ(q.GetReadyBuffer(0), nullptr);
    // Drained, everything arrives in order.
    int next = 0;
    auto take = [&](CPoolBuffer* x) {
        EXPECT_EQ(x->m_nLen, 200);
        EXPECT_EQ(wbproto::Get32(x->m_pData + 1), DWORD(next)) << next;
        ++next;
        q.ReleaseBuffer(x);
    };
    for (CPoolBuffer* x : held)
        take(x);
    held.clear();
    ASSERT_TRUE(PumpUntil([&] {
        while (CPoolBuffer* x = q.GetReadyBuffer(0))
            take(x);
        return next == kRecords;
    }));

    // Stalled again: a second connect of B does not wait for its command
    // thread, which is blocked on the full queue.
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(a.SendRecords(rec.data(), int(rec.size())));
    ASSERT_TRUE(PumpUntil([&] {
        while (CPoolBuffer* x = q.GetReadyBuffer(0))
            held.push_back(x);
        return held.size() == WB_UI_QUEUE_COUNT;
    }));
    for (CPoolBuffer* x : held)
        q.ReleaseBuffer(x);  // the queue is full of released buffers soon again
    ASSERT_TRUE(b.Connect("127.0.0.1", port));
    b.SetLoginInfo(5, 2, 0);
    ASSERT_TRUE(PumpUntil([&] { return sb.Count() >= 2; }));
    EXPECT_EQ(sb.Get()[1], std::make_pair(2, 0));
    a.Close();
    b.Close();
}

// A record queued for B's frame is announced by one WM_WB_DRAIN, so that
// the frame draws it at once instead of at its drain timer's next tick; the
// next announcement waits for the frame's DrainPosted.
TEST(CmdMgrBackPressure, QueuedRecordsAnnounceThemselvesToTheFrameOnce)
{
    SlateModuleInit();
    datadouble::DataServerDouble dbl;
    uint16_t port = dbl.Start();
    ASSERT_NE(port, 0);
    TestFrame fa;
    ASSERT_TRUE(fa.Create(nullptr));
    HWND frameB = CreateWindowA("STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(frameB, nullptr);
    CCmdMgr a, b;
    RecordingSink sa, sb;
    a.SetWBFrame(fa.GetHwnd());
    b.SetWBFrame(frameB);
    a.SetEventSink(&sa);
    b.SetEventSink(&sb);
    ASSERT_TRUE(a.Connect("127.0.0.1", port) && b.Connect("127.0.0.1", port));
    a.SetLoginInfo(5, 1, 0);
    b.SetLoginInfo(5, 2, 0);
    ASSERT_TRUE(PumpUntil([&] { return sa.Count() >= 1 && sb.Count() >= 1; }));
    MSG m;
    while (PeekMessage(&m, frameB, WM_WB_DRAIN, WM_WB_DRAIN, PM_REMOVE)) {}
    b.DrainPosted();
    // Waits for B's announcement without running the frame's other messages.
    auto announced = [&] {
        const DWORD end = GetTickCount() + 10000;
        while (!PeekMessage(&m, frameB, WM_WB_DRAIN, WM_WB_DRAIN, PM_REMOVE)) {
            if (int(end - GetTickCount()) <= 0)
                return false;
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_POSTMESSAGE);
        }
        return true;
    };
    std::vector<uint8_t> rec(20, 0);
    rec[0] = WB_REC_VIEWDATA;
    wbproto::Put16(&rec[5], 13);
    CBufferPool& q = b.UIQueue();
    int taken = 0;
    auto takeAll = [&](int want) {  // without running the frame's messages
        const DWORD end = GetTickCount() + 10000;
        while (taken<want&& int(end - GetTickCount())> 0)
            if (CPoolBuffer* x = q.GetReadyBuffer(50)) {
                q.ReleaseBuffer(x);
                ++taken;
            }
        return taken == want;
    };
    ASSERT_TRUE(a.SendRecords(rec.data(), int(rec.size())));
    ASSERT_TRUE(announced());
    ASSERT_TRUE(a.SendRecords(rec.data(), int(rec.size())));
    ASSERT_TRUE(takeAll(2));
    EXPECT_FALSE(PeekMessage(&m, frameB, WM_WB_DRAIN, WM_WB_DRAIN, PM_REMOVE));  // not answered yet
    b.DrainPosted();
    ASSERT_TRUE(a.SendRecords(rec.data(), int(rec.size())));
    EXPECT_TRUE(announced());
    a.Close();
    b.Close();
    DestroyWindow(frameB);
}

// The server's login reply with the kept records replayed right behind it:
// the reply goes the command thread's way, the records may go the receive
// thread's, and still the frame is told to clear its boards before it is
// told of records, and the records come in the order they were sent.
TEST(CmdMgrBackPressure, RecordsReplayedBehindTheLoginReplyComeAfterItsClear)
{
    SlateModuleInit();
    datadouble::DataServerDouble dbl;
    uint16_t port = dbl.Start();
    ASSERT_NE(port, 0);
    dbl.SetReplayOnLogin(true);
    TestFrame fa;
    ASSERT_TRUE(fa.Create(nullptr));
    HWND frameB = CreateWindowA("STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(frameB, nullptr);
    CCmdMgr a, b;
    RecordingSink sa, sb;
    a.SetWBFrame(fa.GetHwnd());
    b.SetWBFrame(frameB);
    a.SetEventSink(&sa);
    b.SetEventSink(&sb);
    ASSERT_TRUE(a.Connect("127.0.0.1", port));
    a.SetLoginInfo(5, 1, 0);
    ASSERT_TRUE(PumpUntil([&] { return sa.Count() >= 1; }));
    const int kRecords = 8;  // all fit in B's queue
    std::vector<uint8_t> rec(20, 0);
    rec[0] = WB_REC_VIEWDATA;
    Put16(&rec[5], 13);
    for (int i = 0; i < kRecords; ++i) {
        Put32(&rec[1], DWORD(i));
        ASSERT_TRUE(a.SendRecords(rec.data(), int(rec.size())));
    }
    ASSERT_TRUE(PumpUntil([&] { return dbl.History(5).size() == size_t(kRecords); }));

    ASSERT_TRUE(b.Connect("127.0.0.1", port));
    b.SetLoginInfo(5, 2, 0);
    // B's notices in the order posted, without running its frame.
    MSG m;
    auto next = [&] {
        const DWORD end = GetTickCount() + 10000;
        while (!PeekMessage(&m, frameB, WM_WB_LOGIN_CLEAR, WM_WB_DRAIN, PM_REMOVE)) {
            if (int(end - GetTickCount()) <= 0)
                return UINT(0);
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_POSTMESSAGE);
        }
        return m.message;
    };
    EXPECT_EQ(next(), UINT(WM_WB_LOGIN_CLEAR));
    EXPECT_EQ(next(), UINT(WM_WB_DRAIN));
    CBufferPool& q = b.UIQueue();
    for (int i = 0; i < kRecords; ++i) {
        CPoolBuffer* x = q.GetReadyBuffer(10000);
        ASSERT_NE(x, nullptr) << i;
        EXPECT_EQ(wbproto::Get32(x->m_pData + 1), DWORD(i));
        q.ReleaseBuffer(x);
    }
    a.Close();
    b.Close();
    DestroyWindow(frameB);
}

}  // namespace

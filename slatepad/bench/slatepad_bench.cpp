// Whiteboard connection figures on loopback through the data-server double:
// the latency of one record from A's SendRecords to B's queue, the record
// rate with B draining, and Login to the accepted-login event. Partner: the
// same record as a raw tcpwire message between two plain connections
// through the same double (no command thread, no pools).
#include "CmdMgr.h"
#include "DataServerDouble.h"
#include "SlateModule.h"
#include "WBParts.h"
#include "tcpwire.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Sink : IWBEventSink {
    std::atomic<int> last{0};
    std::atomic<int> count{0};
    void OnWBEvent(int e, int) override
    {
        last = e;
        count++;
    }
};

HWND DummyFrame()
{
    static HWND h = [] {
        WNDCLASS wc = {};
        wc.lpfnWndProc = DefWindowProc;
        wc.lpszClassName = "BenchFrame";
        RegisterClass(&wc);
        return CreateWindowEx(0, "BenchFrame", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    }();
    return h;
}

struct Pair {
    datadouble::DataServerDouble dbl;
    CCmdMgr a, b;
    Sink sa, sb;
    bool Start()
    {
        SlateModuleInit();
        uint16_t port = dbl.Start();
        for (auto [m, s, user] : {std::tuple{&a, &sa, 1u}, std::tuple{&b, &sb, 2u}}) {
            m->SetWBFrame(DummyFrame());
            m->SetEventSink(s);
            if (!m->Connect("127.0.0.1", port))
                return false;
            m->SetLoginInfo(5, user, 0);
        }
        auto end = Clock::now() + std::chrono::seconds(10);
        while ((sa.last != 2 || sb.last != 2) && Clock::now() < end)
            std::this_thread::yield();
        return sa.last == 2 && sb.last == 2;
    }
};

void BM_RecordLatency(benchmark::State& st)
{
    Pair p;
    if (!p.Start()) {
        st.SkipWithError("login failed");
        return;
    }
    std::vector<BYTE> rec(200, 0);
    rec[0] = 1;
    rec[5] = 193;
    std::vector<double> us;
    for (auto _ : st) {
        auto t0 = Clock::now();
        p.a.SendRecords(rec.data(), int(rec.size()));
        CPoolBuffer* got = nullptr;
        while (!(got = p.b.UIQueue().GetReadyBuffer(0)))
            std::this_thread::yield();
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        p.b.UIQueue().ReleaseBuffer(got);
    }
    std::sort(us.begin(), us.end());
    if (!us.empty()) {
        st.counters["median_us"] = us[us.size() / 2];
        st.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
    }
}
BENCHMARK(BM_RecordLatency)->Iterations(2000)->UseRealTime();

// The partner: the same bytes as one tcpwire message between two plain
// connections through the double, with no command thread in the way.
void BM_RawTcpwireLatency(benchmark::State& st)
{
    datadouble::DataServerDouble dbl;
    uint16_t port = dbl.Start();
    tcpwire_startup();
    uint32_t ha = tcpwire_create(), hb = tcpwire_create();
    tcpwire_connect(ha, "127.0.0.1", port);
    tcpwire_connect(hb, "127.0.0.1", port);
    auto login = [&](uint32_t h, uint32_t user) {
        BYTE pkt[22] = {0x01, 0x88, 0, 0, 0x08, 0x81, 0, 0, 12, 0, 5, 0, 0, 0, BYTE(user), 0, 0, 0, 0, 0, 0, 0};
        tcpwire_send(h, pkt, 22);
        BYTE r[64];
        tcpwire_recv_block(h, r, sizeof(r));
    };
    login(ha, 1);
    login(hb, 2);
    std::vector<BYTE> pkt(212, 0);
    pkt[0] = 0x01;
    pkt[1] = 0x88;
    pkt[4] = 0x01;
    pkt[5] = 0x81;
    pkt[8] = 202;
    pkt[10] = 200;
    pkt[12] = 1;
    std::vector<BYTE> in(65536);
    std::vector<double> us;
    for (auto _ : st) {
        auto t0 = Clock::now();
        tcpwire_send(ha, pkt.data(), int(pkt.size()));
        tcpwire_recv_block(hb, in.data(), int(in.size()));
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    std::sort(us.begin(), us.end());
    if (!us.empty()) {
        st.counters["median_us"] = us[us.size() / 2];
        st.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
    }
    tcpwire_closesocket(&ha);
    tcpwire_closesocket(&hb);
    dbl.Stop();
}
BENCHMARK(BM_RawTcpwireLatency)->Iterations(2000)->UseRealTime();

void BM_RecordRate(benchmark::State& st)
{
    Pair p;
    if (!p.Start()) {
        st.SkipWithError("login failed");
        return;
    }
    std::vector<BYTE> rec(200, 0);
    rec[0] = 1;
    rec[5] = 193;
    const int kBatch = 10000;
    for (auto _ : st) {
        std::atomic<int> got{0};
        std::thread drain([&] {
            while (got < kBatch)
                if (CPoolBuffer* b = p.b.UIQueue().GetReadyBuffer(1)) {
                    got++;
                    p.b.UIQueue().ReleaseBuffer(b);
                }
        });
        for (int i = 0; i < kBatch; ++i)
            p.a.SendRecords(rec.data(), int(rec.size()));
        drain.join();
    }
    st.SetItemsProcessed(int64_t(st.iterations()) * kBatch);
}
BENCHMARK(BM_RecordRate)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_LoginToAccepted(benchmark::State& st)
{
    SlateModuleInit();
    datadouble::DataServerDouble dbl;
    uint16_t port = dbl.Start();
    for (auto _ : st) {
        CCmdMgr m;
        Sink s;
        m.SetWBFrame(DummyFrame());
        m.SetEventSink(&s);
        m.Connect("127.0.0.1", port);
        m.SetLoginInfo(5, 1, 0);
        while (s.last != 2)
            std::this_thread::yield();
        st.PauseTiming();
        m.Close();
        st.ResumeTiming();
    }
}
BENCHMARK(BM_LoginToAccepted)->Iterations(50)->UseRealTime()->Unit(benchmark::kMillisecond);

// CPU of two logged-in, idle clients (both command threads and both
// receive threads) over two seconds, as a share of one core.
void BM_IdleLoggedInCpu(benchmark::State& st)
{
    Pair p;
    if (!p.Start()) {
        st.SkipWithError("login failed");
        return;
    }
    for (auto _ : st) {
        timespec c0, c1;
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &c0);
        std::this_thread::sleep_for(std::chrono::seconds(2));
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &c1);
        double cpu = double(c1.tv_sec - c0.tv_sec) + double(c1.tv_nsec - c0.tv_nsec) / 1e9;
        st.counters["core_percent_per_client"] = cpu / 2.0 * 100.0 / 2.0;
    }
}
BENCHMARK(BM_IdleLoggedInCpu)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

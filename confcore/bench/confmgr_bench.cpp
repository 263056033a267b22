// Cost of the conference manager's polling: one Poll on an idle connection,
// and draining 1,000 queued notifications (each far below the 50 ms timer
// period of the caller).
#include "ConfManager.h"
#include "ConfServerDouble.h"
#include "../tests/manager/NullConfSink.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

const char kDigest[] = "0123456789abcdef0123456789abcdef";

struct CountingSink : NullConfManagerSink {
    long speak = 0;
    void OnSpeakStatus(WORD, BYTE, BYTE, DWORD) override { speak++; }
};

struct Session {
    confdouble::ConfServerDouble dbl;
    IConfManager* mgr = nullptr;
    CountingSink sink;
    bool ok = false;
    Session()
    {
        dbl.AddAccount({"alice", kDigest, 101, 0, 0});
        WORD port = dbl.Start();
        mgr = Zel_CreateConfManager();
        mgr->SetObserver(&sink);
        char ver[12];
        ok = port && mgr->Connect("127.0.0.1", port, "1.0", ver, nullptr) >= 0 &&
             mgr->Login(1, "alice", kDigest, 0) == 0;
        // Take the first heartbeat's acknowledgement out of the way.
        for (int i = 0; ok && i < 100000 && mgr->Poll() != 10; i++) {
        }
    }
    ~Session()
    {
        Zel_DestroyConfManager(mgr);
        dbl.Stop();
    }
};

void BM_IdlePoll(benchmark::State& state)
{
    Session s;
    if (!s.ok) {
        state.SkipWithError("login failed");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(s.mgr->Poll());
}
BENCHMARK(BM_IdlePoll);

void BM_Drain1000Notifications(benchmark::State& state)
{
    Session s;
    if (!s.ok) {
        state.SkipWithError("login failed");
        return;
    }
    // 1365: speaking status of user 101.
    std::vector<BYTE> pl = {101, 0, 2, 0, 0, 0, 0, 0};
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < 1000; i++)
            s.dbl.SendPacket(101, CMD_NTF_SPEAK_STATUS, 0, pl);
        long target = s.sink.speak + 1000;
        state.ResumeTiming();
        while (s.sink.speak < target)
            if (s.mgr->Poll() < 0)
                break;
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_Drain1000Notifications)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

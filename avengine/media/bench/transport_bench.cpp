// Stream transport figures: relay throughput of 1,400-byte packets through
// the relay queue and the stream thread, and the stream thread's CPU use
// while idle in UDP mode.
#include <benchmark/benchmark.h>

#include <time.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "MediaServerDouble.h"
#include "StreamControl.h"

namespace {

struct CountingSink : IStreamControlSink {
  std::atomic<long> relayed{0};
  std::atomic<long> bytes{0};
  std::atomic<int> modes{0};
  std::atomic<BOOL> udp{FALSE};
  int SendControlData(BYTE* buf, int len) override {
    if (len > 11) {
      ++relayed;
      bytes += len;
    }
    return 1;
  }
  void NotifyTransportMode(BOOL bUdp) override {
    udp = bUdp;
    ++modes;
  }
  void OnRecvVideoPacket(BYTE*, int) override {}
  void OnRecvAudioPacket(BYTE*, int) override {}
  void OnRecvAudioReport(BYTE*, int) override {}
  void SendAudioReports() override {}
};

void BM_RelayThroughput(benchmark::State& state) {
  CountingSink sink;
  CStreamControl sc;
  sc.SetSink(&sink);
  sc.SetForceTcp(TRUE);
  WORD ports[] = {9, 0};
  sc.ConnectStreamServer(1, "127.0.0.1", ports);
  std::vector<BYTE> pkt(1400, 0x33);
  pkt[0] = 3;
  long sent = 0;
  for (auto _ : state) {
    while (!sc.SendData(pkt.data(), int(pkt.size()))) std::this_thread::yield();  // queue full
    ++sent;
  }
  while (sink.relayed < sent) std::this_thread::yield();
  sc.DeconnectStreamServer();
  state.SetBytesProcessed(int64_t(sent) * 1400);
  state.SetItemsProcessed(sent);
}
BENCHMARK(BM_RelayThroughput)->UseRealTime();

double ProcessCpuSeconds() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// UDP mode chosen against the stream double, which is then stopped: only
// the stream thread runs while the benchmark thread sleeps.
void BM_StreamThreadIdleCpu(benchmark::State& state) {
  mediadouble::StreamServerDouble server;
  server.Start(1);
  std::vector<WORD> ports = server.Ports();
  ports.push_back(0);
  CountingSink sink;
  CStreamControl sc;
  sc.SetSink(&sink);
  sc.ConnectStreamServer(1, "127.0.0.1", ports.data());
  while (sink.modes == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  server.Stop();
  double cpuPct = 0;
  for (auto _ : state) {
    double c0 = ProcessCpuSeconds();
    auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    cpuPct = 100.0 * (ProcessCpuSeconds() - c0) / wall;
  }
  state.counters["udp_mode"] = sink.udp ? 1 : 0;
  state.counters["idle_cpu_pct"] = cpuPct;
  sc.DeconnectStreamServer();
}
BENCHMARK(BM_StreamThreadIdleCpu)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

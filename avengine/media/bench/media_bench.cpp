// Transport figures: packet FEC encode/decode throughput, residual loss of
// FEC shapes under bursty loss, and (with the Winsock layer) relay
// throughput and the stream thread's idle CPU use.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "../../../tests/servers/media/NetModel.h"
#include "FecPacketDecoder.h"
#include "FecPacketEncoder.h"

namespace {

constexpr int kLen = 512;

void BM_FecEncode(benchmark::State& state) {
  const int k = int(state.range(0)), m = int(state.range(1));
  CFecPacketEncoder enc(k + m, k, kLen);
  CFecPacket in(kLen);
  std::mt19937 rng(1);
  for (int i = 0; i < kLen; ++i) in.GetPayload()[i] = BYTE(rng());
  CFecPacket* d;
  CFecPacket** par;
  int count;
  for (auto _ : state) {
    enc.Encode(&in, &d, &par, &count);
    benchmark::DoNotOptimize(d);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kLen);
}
BENCHMARK(BM_FecEncode)->Args({8, 2})->Args({16, 32});

// Decoding with the largest loss the block shape restores on every block
// (m of the data packets lost), so every block is solved.
void BM_FecDecode(benchmark::State& state) {
  const int k = int(state.range(0)), m = int(state.range(1));
  const int blocks = 64;
  CFecPacketEncoder enc(k + m, k, kLen);
  CFecPacket in(kLen);
  std::mt19937 rng(2);
  std::vector<std::unique_ptr<CFecPacket>> wire;
  for (int b = 0; b < blocks; ++b)
    for (int i = 0; i < k; ++i) {
      for (int j = 0; j < kLen; ++j) in.GetPayload()[j] = BYTE(rng());
      CFecPacket* d;
      CFecPacket** par;
      int count;
      enc.Encode(&in, &d, &par, &count);
      auto keep = [&](CFecPacket* p) {
        FecHead h = FecHeadUnpack(p->GetHead());
        if (h.index < std::min(k, m)) return;  // lost
        auto c = std::make_unique<CFecPacket>(kLen);
        c->CopyFrom(*p);
        wire.push_back(std::move(c));
      };
      for (int p = 0; p < count; ++p) keep(par[p]);
      keep(d);
    }
  CFecPacket out(kLen);
  int64_t released = 0;
  for (auto _ : state) {
    CFecPacketDecoder dec(200);
    for (auto& p : wire) {
      dec.Push(p.get());
      while (dec.Pop(&out) > 0) ++released;
    }
  }
  state.SetBytesProcessed(released * kLen);
}
BENCHMARK(BM_FecDecode)->Args({8, 2})->Args({16, 32});

// Residual loss of data packets after FEC at 5 % loss with bursts of mean
// length 4 (Gilbert-Elliott), reported as a counter in percent.
void BM_ResidualLossBursty(benchmark::State& state) {
  const int k = int(state.range(0)), m = int(state.range(1));
  double residual = 0;
  for (auto _ : state) {
    CFecPacketEncoder enc(k + m, k, 8);
    CFecPacketDecoder dec(200);
    NetModel net({.lossRate = 0.05, .meanBurst = 4, .seed = 99});
    CFecPacket in(8), out(8);
    long sent = 0, delivered = 0;
    for (int b = 0; b < 50000; ++b)
      for (int i = 0; i < k; ++i, ++sent) {
        CFecPacket* d;
        CFecPacket** par;
        int count;
        enc.Encode(&in, &d, &par, &count);
        for (int p = 0; p < count; ++p)
          if (!net.Lose()) dec.Push(par[p]);
        if (!net.Lose()) dec.Push(d);
        while (dec.Pop(&out) > 0) ++delivered;
      }
    dec.Flush();
    while (dec.Pop(&out) > 0) ++delivered;
    residual = 100.0 * (1.0 - double(delivered) / double(sent));
  }
  state.counters["residual_loss_pct"] = residual;
}
BENCHMARK(BM_ResidualLossBursty)->Args({8, 2})->Args({6, 6})->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

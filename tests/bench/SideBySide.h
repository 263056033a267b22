// Side-by-side benchmark rounds: our code and its partner (the library or
// plain system call a user would otherwise pick) run alternately on the same
// input in every round, so both see the same machine load. Reports each
// one's time per call and speed_ratio = partner time / our time (above 1:
// ours is faster), with the worst and best round's ratio to show how
// stable it is.
//
//   void BM_X(benchmark::State& s) { SideBySide(s, [&] { Ours(); }, [&] { Partner(); }); }
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

template <class Ours, class Partner>
void SideBySide(benchmark::State& state, Ours&& ours, Partner&& partner, int callsPerRound = 1,
                double bytesPerCall = 0) {
  using Clock = std::chrono::steady_clock;
  double oursNs = 0, partnerNs = 0, worst = 0, best = 0;
  long calls = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (int i = 0; i < callsPerRound; ++i) ours();
    auto t1 = Clock::now();
    for (int i = 0; i < callsPerRound; ++i) partner();
    auto t2 = Clock::now();
    const double o = std::chrono::duration<double, std::nano>(t1 - t0).count();
    const double p = std::chrono::duration<double, std::nano>(t2 - t1).count();
    const double r = o > 0 ? p / o : 0;
    worst = calls == 0 ? r : std::min(worst, r);
    best = calls == 0 ? r : std::max(best, r);
    oursNs += o;
    partnerNs += p;
    calls += callsPerRound;
  }
  if (calls == 0) return;
  state.counters["ours_us"] = oursNs / double(calls) / 1000.0;
  state.counters["partner_us"] = partnerNs / double(calls) / 1000.0;
  state.counters["speed_ratio"] = oursNs > 0 ? partnerNs / oursNs : 0;
  state.counters["worst_round"] = worst;
  state.counters["best_round"] = best;
  if (bytesPerCall > 0 && oursNs > 0) state.counters["ours_MBps"] = bytesPerCall * double(calls) / oursNs * 1000.0;
}

// Times our operation and its partner in the same iterations and reports
// ours_ms, partner_ms, ratio = ours / partner, and the share of one core
// ours would take at 30 calls a second.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>

inline void SideBySide(benchmark::State& state, const std::function<void()>& ours,
                       const std::function<void()>& partner) {
  using Clock = std::chrono::steady_clock;
  double a = 0, b = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    ours();
    auto t1 = Clock::now();
    partner();
    auto t2 = Clock::now();
    a += std::chrono::duration<double, std::milli>(t1 - t0).count();
    b += std::chrono::duration<double, std::milli>(t2 - t1).count();
  }
  double n = (double)state.iterations();
  state.counters["ours_ms"] = a / n;
  state.counters["partner_ms"] = b / n;
  state.counters["ratio"] = b > 0 ? a / b : 0;
  state.counters["core_at_30fps"] = a / n * 30 / 1000;
}

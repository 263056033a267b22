// A console reporter that keeps each benchmark's real time per iteration, so
// that main() can print ours / partner ratios after the table.
//
//   RatioReporter rep;
//   benchmark::RunSpecifiedBenchmarks(&rep);
//   PrintRatio(rep, "BM_Ours", "BM_Partner", "what is compared");
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // With repetitions each benchmark keeps its fastest run: on a shared
    // machine the slower ones measure the load.
    for (const Run& r : runs)
      if (r.iterations > 0 && r.run_type == Run::RT_Iteration) {
        Keep(times, r.benchmark_name(), r.GetAdjustedRealTime());
        Keep(cpuTimes, r.benchmark_name(), r.GetAdjustedCPUTime());
      }
    ConsoleReporter::ReportRuns(runs);
  }
  static void Keep(std::map<std::string, double>& m, const std::string& name, double t) {
    auto [it, added] = m.emplace(name, t);
    if (!added && t < it->second) it->second = t;
  }
  std::map<std::string, double> times;
  std::map<std::string, double> cpuTimes;  // the benchmark thread's CPU time: steadier on a loaded machine
};

inline void PrintRatio(RatioReporter& rep, const char* ours, const char* partner, const char* what) {
  auto a = rep.times.find(ours), b = rep.times.find(partner);
  if (a == rep.times.end() || b == rep.times.end() || b->second <= 0) return;
  std::printf("ratio %-44s %s / %s = %.2f\n", what, ours, partner, a->second / b->second);
}

// The same ratio on the benchmark thread's CPU time.
inline void PrintCpuRatio(RatioReporter& rep, const char* ours, const char* partner, const char* what) {
  auto a = rep.cpuTimes.find(ours), b = rep.cpuTimes.find(partner);
  if (a == rep.cpuTimes.end() || b == rep.cpuTimes.end() || b->second <= 0) return;
  std::printf("cpu ratio %-40s %s / %s = %.2f\n", what, ours, partner, a->second / b->second);
}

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
    for (const Run& r : runs)
      if (r.iterations > 0) times[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

inline void PrintRatio(RatioReporter& rep, const char* ours, const char* partner, const char* what) {
  auto a = rep.times.find(ours), b = rep.times.find(partner);
  if (a == rep.times.end() || b == rep.times.end() || b->second <= 0) return;
  std::printf("ratio %-44s %s / %s = %.2f\n", what, ours, partner, a->second / b->second);
}

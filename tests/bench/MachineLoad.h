// The machine's load beside a figure: the shared machines these benchmarks
// run on are often busy, and a ratio means little without it.
//
//   ReportLoad(state);  // counters load_1min and cores
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>

// The one-minute load average, -1 where the system does not say.
inline double MachineLoad1() {
  double load = -1;
  if (FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &load) != 1) load = -1;
    std::fclose(f);
  }
  return load;
}

inline void ReportLoad(benchmark::State& state) {
  state.counters["load_1min"] = MachineLoad1();
  state.counters["cores"] = double(sysconf(_SC_NPROCESSORS_ONLN));
}

// Record library figures: writer throughput in 1,400-byte records against a
// plain write() loop of the same bytes, the longest Write call at a
// conference's record rate and when saturated, and reader throughput with
// the manual clock advanced in large steps.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform_test.h"
#include "play/OrvRecRdr.h"
#include "write/tapewrite.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string Home() {
  static std::string home = [] {
    char tmpl[] = "/tmp/tape_bench_XXXXXX";
    std::string h = mkdtemp(tmpl);
    mkdir((h + "/log").c_str(), 0755);
    setenv("VELMORA_HOME", h.c_str(), 1);
    // The libraries log every record to the debugger output: keep it off the terminal.
    PlatformTest_CaptureOutput(TRUE);
    return h;
  }();
  return home;
}

HRECWRITER OpenWriter(const std::string& path) {
  HRECWRITER h = OrvRecWtr_Create(path.c_str());
  const WORD ids[] = {REC_STREAM_AUDIO, REC_STREAM_VIDEO, REC_STREAM_COMMAND};
  for (WORD id : ids) {
    REC_STREAM_TYPE t{};
    t.wID = id;
    OrvRecWtr_AStreTp(h, &t);
  }
  return h;
}

double PlainWriteSeconds(const std::string& path, int records, const std::vector<uint8_t>& payload) {
  auto start = Clock::now();
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  uint8_t head[12] = {};
  for (int i = 0; i < records; ++i) {
    if (write(fd, head, sizeof(head)) != (ssize_t)sizeof(head)) abort();
    if (write(fd, payload.data(), payload.size()) != (ssize_t)payload.size()) abort();
  }
  close(fd);
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// As fast as one caller can: records per second through Write..Close, the
// longest Write (it waits while all 100 buffers are queued), and the ratio to
// a plain write() loop of the same bytes to the same disk.
void BM_WriterSaturated(benchmark::State& state) {
  const int records = (int)state.range(0);
  std::string dir = Home();
  std::vector<uint8_t> payload(1400, 0x5A);
  double writerSec = 0, plainSec = 0, maxBlockUs = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    HRECWRITER h = OpenWriter(dir + "/bench.zelv");
    for (int i = 0; i < records; ++i) {
      auto t0 = Clock::now();
      OrvRecWtr_Write(h, i % 3 == 0 ? REC_STREAM_AUDIO : REC_STREAM_VIDEO, 1, payload.data(), 1400);
      maxBlockUs = std::max(maxBlockUs, std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    OrvRecWtr_Close(h);
    double sec = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(sec);
    writerSec += sec;
    plainSec += PlainWriteSeconds(dir + "/plain.bin", records, payload);
    PlatformTest_TakeDebugOutput();
  }
  double n = (double)records * state.iterations();
  state.counters["writer_rec_per_s"] = n / writerSec;
  state.counters["plain_rec_per_s"] = n / plainSec;
  state.counters["writer_over_plain_time"] = writerSec / plainSec;
  state.counters["speed_ratio"] = plainSec / writerSec;  // above 1: the writer is faster
  state.counters["max_write_block_us"] = maxBlockUs;
  state.SetItemsProcessed((int64_t)n);
  state.SetBytesProcessed((int64_t)(n * 1412));
}
BENCHMARK(BM_WriterSaturated)->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// At a busy conference's rate (about 1,000 records a second, several times
// the few hundred a conference makes): the longest a Write call blocks.
void BM_WriterAtConferenceRate(benchmark::State& state) {
  std::string dir = Home();
  std::vector<uint8_t> payload(1400, 0x33);
  double maxBlockUs = 0;
  const int records = 2000;
  for (auto _ : state) {
    HRECWRITER h = OpenWriter(dir + "/rate.zelv");
    auto next = Clock::now();
    for (int i = 0; i < records; ++i) {
      next += std::chrono::microseconds(1000);
      std::this_thread::sleep_until(next);
      auto t0 = Clock::now();
      OrvRecWtr_Write(h, REC_STREAM_VIDEO, 1, payload.data(), 1400);
      maxBlockUs = std::max(maxBlockUs, std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    OrvRecWtr_Close(h);
    PlatformTest_TakeDebugOutput();
  }
  state.counters["max_write_block_us"] = maxBlockUs;
}
BENCHMARK(BM_WriterAtConferenceRate)->Unit(benchmark::kMillisecond)->Iterations(1);

struct Count {
  std::atomic<long> records{0};
  std::atomic<int> eods{0};
  static int Callback(DWORD_PTR user, WORD id, DWORD, BYTE*, DWORD, DWORD) {
    auto* c = reinterpret_cast<Count*>(user);
    if (id == 0) c->eods++;
    else c->records++;
    return 0;
  }
};

// Reader: records delivered per second while the manual clock jumps ahead in
// large steps, so pacing never holds a record back.
void BM_ReaderManualClock(benchmark::State& state) {
  const int records = (int)state.range(0);
  std::string dir = Home();
  std::string path = dir + "/read.zelv";
  {
    std::vector<uint8_t> payload(1400, 0x77);
    HRECWRITER h = OpenWriter(path);
    for (int i = 0; i < records; ++i) OrvRecWtr_Write(h, REC_STREAM_VIDEO, 1, payload.data(), 1400);
    OrvRecWtr_Close(h);
    PlatformTest_TakeDebugOutput();
  }
  PlatformTest_UseManualClock(1000000);
  for (auto _ : state) {
    Count count;
    HRECREADER r = OrvRecRdr_Open(path.c_str(), &Count::Callback, reinterpret_cast<DWORD_PTR>(&count));
    if (!r) {
      state.SkipWithError("open failed");
      break;
    }
    auto start = Clock::now();
    OrvRecRdr_Play(r);
    while (count.eods.load() == 0) {
      PlatformTest_WaitForTimedWaiters(1, 5);
      PlatformTest_AdvanceClock(100000);
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    if (count.records.load() != records) state.SkipWithError("records lost");
    OrvRecRdr_Close(r);
    PlatformTest_TakeDebugOutput();
  }
  PlatformTest_UseRealClock();
  state.SetItemsProcessed((int64_t)records * state.iterations());
}
BENCHMARK(BM_ReaderManualClock)->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  Home();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  std::filesystem::remove_all(Home(), ec);
  return 0;
}

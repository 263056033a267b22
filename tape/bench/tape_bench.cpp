// Record library figures: writer throughput in 1,400-byte records against a
// plain write() loop of the same bytes, the longest Write call at a
// conference's record rate and when saturated, reader throughput with
// the manual clock advanced in large steps, and in a ten-minute recording
// a jump to its first decodable picture and a fresh reader's open, each
// beside reading the file's index with plain reads.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "SideBySide.h"
#include "platform_test.h"
#include "play/OrvRecRdr.h"
#include "write/OrvRec.h"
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

// A ten-minute conference recording: audio every 20 ms, video at 14 frames
// a second in two pieces each (the first marked as a frame's first), a key
// picture every 15 frames, written on the manual clock so times are exact.
const std::string& TenMinutes() {
  static std::string path = [] {
    std::string p = Home() + "/ten.zelv";
    PlatformTest_UseManualClock(1000000);
    tapewrite::OrvRec rec;
    rec.Open(p.c_str());
    for (WORD id : {REC_STREAM_AUDIO, REC_STREAM_VIDEO}) {
      REC_STREAM_TYPE t{};
      t.wID = id;
      rec.AStreTp(&t);
    }
    const DWORD start = GetTickCount();
    DWORD last = 0;
    std::vector<BYTE> audio(160, 0x11), piece(1400, 0x22);
    int frame = 0;
    for (DWORD ms = 0; ms < 600000; ms += 10) {
      if (ms % 20 == 0) rec.WrtDt(REC_STREAM_AUDIO, 1, audio.data(), (DWORD)audio.size());
      if (ms % 70 == 0) {
        const bool key = frame++ % 15 == 0;
        piece[0] = 3;     // a video packet
        piece[3] = 0x02;  // the frame's first piece
        const BYTE vop[] = {0, 0, 1, 0xB6, BYTE(key ? 0x00 : 0x40)};
        memcpy(piece.data() + 6, vop, sizeof vop);
        rec.WrtDt(REC_STREAM_VIDEO, 1, piece.data(), (DWORD)piece.size());
        piece[3] = 0x04;  // its last
        memset(piece.data() + 6, 0x22, sizeof vop);
        rec.WrtDt(REC_STREAM_VIDEO, 0, piece.data(), (DWORD)piece.size());
      }
      rec.WrtSekPs(start, &last);
      PlatformTest_AdvanceClock(10);
    }
    rec.Close();
    PlatformTest_UseRealClock();
    PlatformTest_TakeDebugOutput();
    return p;
  }();
  return path;
}

// The partner: the place to start reading for time t found with plain reads
// of the header word and the first index block.
DWORD IndexLookup(const std::string& path, DWORD t) {
  int fd = open(path.c_str(), O_RDONLY);
  DWORD p1 = 0, pos = 0;
  REC_INDEX_BLOCK block;
  if (fd >= 0 && pread(fd, &p1, 4, 0) == 4 && pread(fd, &block, sizeof block, p1) == (ssize_t)sizeof block)
    for (DWORD i = 0; i < block.hdr.wCount && i < REC_INDEX_MAX_ENTRIES; ++i)
      if (block.entry[i].dwTime <= t) pos = block.entry[i].dwPos;
  if (fd >= 0) close(fd);
  return pos;
}

// What a player sees after a jump: the first record delivered, and when the
// first picture that decodes is there (a key picture has come, and video at
// or past the time asked for).
struct JumpWatch {
  std::atomic<DWORD> asked{0};
  std::atomic<bool> armed{false}, keySeen{false}, shown{false};
  std::atomic<long> firstTime{-1};
  static int Callback(DWORD_PTR user, WORD id, DWORD, BYTE* p, DWORD n, DWORD t) {
    auto* w = reinterpret_cast<JumpWatch*>(user);
    if (!w->armed.load() || id == 0) return 0;
    if (w->firstTime.load() < 0) w->firstTime = (long)t;
    if (id == REC_STREAM_VIDEO && n > 10 && (p[3] & 0x02) && p[6] == 0 && p[7] == 0 && p[8] == 1 && p[9] == 0xB6 &&
        (p[10] >> 6) == 0)
      w->keySeen = true;
    if (id == REC_STREAM_VIDEO && w->keySeen.load() && t >= w->asked.load()) w->shown = true;
    return 0;
  }
};

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// A jump to a random time of the recording until its first decodable
// picture, beside finding the jump's place in the index with plain reads.
void BM_SeekToFirstPictureBesideIndexRead(benchmark::State& state) {
  const std::string& path = TenMinutes();
  JumpWatch watch;
  HRECREADER r = OrvRecRdr_Open(path.c_str(), &JumpWatch::Callback, reinterpret_cast<DWORD_PTR>(&watch));
  if (!r) {
    state.SkipWithError("open failed");
    return;
  }
  std::mt19937 rng(11);
  std::vector<double> seekMs, indexMs, restartMs;
  for (auto _ : state) {
    const DWORD t = 10000 + rng() % 580000;
    OrvRecRdr_Pause(r);
    watch.armed = false;
    watch.asked = t;
    watch.keySeen = watch.shown = false;
    watch.firstTime = -1;
    watch.armed = true;
    auto t0 = Clock::now();
    if (!OrvRecRdr_Seek(r, t) || !OrvRecRdr_Play(r)) {
      state.SkipWithError("seek failed");
      break;
    }
    while (!watch.shown.load() && Clock::now() - t0 < std::chrono::seconds(10)) std::this_thread::yield();
    if (!watch.shown.load()) {
      state.SkipWithError("no picture within 10 s");
      break;
    }
    seekMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    restartMs.push_back(double(watch.firstTime.load()) - double(t));
    auto t1 = Clock::now();
    benchmark::DoNotOptimize(IndexLookup(path, t));
    indexMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t1).count());
  }
  OrvRecRdr_Close(r);
  PlatformTest_TakeDebugOutput();
  std::vector<double> sorted = seekMs;
  std::sort(sorted.begin(), sorted.end());
  state.counters["seek_median_ms"] = Median(seekMs);
  state.counters["seek_p90_ms"] = sorted.empty() ? 0 : sorted[sorted.size() * 9 / 10];
  state.counters["index_read_median_ms"] = Median(indexMs);
  state.counters["ratio_of_medians"] = Median(indexMs) > 0 ? Median(seekMs) / Median(indexMs) : 0;
  // Where playback starts against the time asked for (negative: before it).
  state.counters["restart_median_ms"] = Median(restartMs);
  state.counters["restart_max_ms"] = restartMs.empty() ? 0 : *std::max_element(restartMs.begin(), restartMs.end());
}
BENCHMARK(BM_SeekToFirstPictureBesideIndexRead)->Iterations(40)->Unit(benchmark::kMillisecond)->UseRealTime();

// A fresh reader's open (and close) of the recording beside reading its
// header word and first index block with plain reads.
void BM_OpenBesideIndexRead(benchmark::State& state) {
  const std::string& path = TenMinutes();
  DWORD duration = 0;
  SideBySide(
      state,
      [&] {
        HRECREADER r = OrvRecRdr_Open(path.c_str(), &Count::Callback, 0);
        OrvRecRdr_GetDuration(r, &duration);
        OrvRecRdr_Close(r);
      },
      [&] { benchmark::DoNotOptimize(IndexLookup(path, 300000)); }, 20);
  PlatformTest_TakeDebugOutput();
  state.counters["duration_s"] = duration / 1000.0;
}
BENCHMARK(BM_OpenBesideIndexRead)->Unit(benchmark::kMillisecond)->UseRealTime();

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

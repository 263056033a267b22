// Figures of recording and replay, each beside its partner run:
//  - open to the first record of a 200 MB record file whose writer was
//    killed (the reader walks the records after its last index entry),
//    beside the same file closed cleanly (aim: at most 20 ms more);
//  - the conference recorder fed five streams from three threads, beside
//    OrvRecWtr_Write called directly from the same threads (aim: at least
//    0.9 times the records per second);
//  - the CPU of the record player replaying a record of one camera with
//    sound (VELMORA_REPLAY_FILE; aim for CIF: 10 % of a core), beside
//    libavcodec decoding the same frames into pictures of their size.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "ConfRecorder.h"
#include "play/tapeplay.h"
#include "platform_test.h"

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

namespace {

using Clock = std::chrono::steady_clock;

std::string Dir() {
  static std::string dir = [] {
    std::string d = (std::filesystem::temp_directory_path() / "velmora_replay_bench").string();
    std::filesystem::create_directories(d);
    setenv("VELMORA_HOME", d.c_str(), 1);
    PlatformTest_CaptureOutput(TRUE);
    return d;
  }();
  return dir;
}

void AddStreams(HRECWRITER h) {
  for (WORD id : {2, 3, 5, 6, 7}) {
    REC_STREAM_TYPE t = {};
    t.wID = id;
    OrvRecWtr_AStreTp(h, &t);
  }
}

// A clean 200 MB file and a copy as a killed writer leaves it: the play
// length not yet written, the last record cut.
void MakeFiles(std::string* clean, std::string* killed) {
  *clean = Dir() + "/clean.zelv";
  *killed = Dir() + "/killed.zelv";
  if (std::filesystem::exists(*killed)) return;
  HRECWRITER h = OrvRecWtr_Create(clean->c_str());
  AddStreams(h);
  std::vector<BYTE> p(8000, 0x5A);
  const size_t records = 200u * 1000 * 1000 / 8012;
  for (size_t i = 0; i < records; ++i) OrvRecWtr_Write(h, 3, 1, p.data(), WORD(p.size()));
  OrvRecWtr_Close(h);
  std::filesystem::copy_file(*clean, *killed, std::filesystem::copy_options::overwrite_existing);
  std::filesystem::resize_file(*killed, std::filesystem::file_size(*killed) - 5);
  std::fstream f(*killed, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(4);
  const DWORD zero = 0;
  f.write(reinterpret_cast<const char*>(&zero), 4);
}

struct FirstRecord {
  std::mutex mu;
  std::condition_variable cv;
  bool got = false;
};
int OnRecord(DWORD_PTR user, WORD, DWORD, BYTE*, DWORD, DWORD) {
  auto* f = reinterpret_cast<FirstRecord*>(user);
  std::lock_guard<std::mutex> g(f->mu);
  f->got = true;
  f->cv.notify_all();
  return 0;
}

double OpenToFirstRecordMs(const std::string& path) {
  FirstRecord f;
  auto t0 = Clock::now();
  HRECREADER h = OrvRecRdr_Open(path.c_str(), &OnRecord, reinterpret_cast<DWORD_PTR>(&f));
  if (!h) return -1;
  OrvRecRdr_Play(h);
  {
    std::unique_lock<std::mutex> lk(f.mu);
    f.cv.wait(lk, [&] { return f.got; });
  }
  double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  OrvRecRdr_Close(h);
  return ms;
}

void BM_OpenKilledBesideClean(benchmark::State& state) {
  std::string clean, killed;
  MakeFiles(&clean, &killed);
  double c = 0, k = 0;
  int n = 0;
  for (auto _ : state) {
    c += OpenToFirstRecordMs(clean);
    k += OpenToFirstRecordMs(killed);
    ++n;
  }
  state.counters["clean_ms"] = c / n;
  state.counters["killed_ms"] = k / n;
  state.counters["extra_ms"] = (k - c) / n;
}
BENCHMARK(BM_OpenKilledBesideClean)->Iterations(5)->Unit(benchmark::kMillisecond);

// Three threads, five streams: the engine's (audio and video), the screen
// recorder's, the streaming library's; records of their usual sizes.
template <class Audio, class Video, class Screen, class Stream>
double RecordsPerSecond(int each, Audio audio, Video video, Screen screen, Stream stream) {
  std::vector<BYTE> a(86), v(1100), s(4000), m(700);
  auto t0 = Clock::now();
  std::thread t1([&] {
    for (int i = 0; i < each; ++i) {
      audio(a);
      video(v);
    }
  });
  std::thread t2([&] {
    for (int i = 0; i < each; ++i) screen(s);
  });
  std::thread t3([&] {
    for (int i = 0; i < each; ++i) stream(m);
  });
  t1.join(), t2.join(), t3.join();
  return 4.0 * each / std::chrono::duration<double>(Clock::now() - t0).count();
}

void BM_RecorderBesideWriter(benchmark::State& state) {
  const int each = 20000;
  double viaRecorder = 0, direct = 0;
  for (auto _ : state) {
    {
      CConfRecorder r;
      r.Open((Dir() + "/recorder.zelv").c_str());
      for (WORD id : {2, 3, 5, 6, 7}) {
        REC_STREAM_TYPE t = {};
        t.wID = id;
        r.AddStreamType(&t);
      }
      viaRecorder += RecordsPerSecond(
          each, [&](std::vector<BYTE>& p) { r.OnAudioData(1, p.data(), int(p.size())); },
          [&](std::vector<BYTE>& p) { r.OnVideoData(TRUE, p.data(), int(p.size())); },
          [&](std::vector<BYTE>& p) { r.OnScreenData(1, p.data(), int(p.size())); },
          [&](std::vector<BYTE>& p) { r.OnStreamData(1, p.data(), int(p.size())); });
      r.Close();
    }
    {
      HRECWRITER h = OrvRecWtr_Create((Dir() + "/direct.zelv").c_str());
      AddStreams(h);
      direct += RecordsPerSecond(
          each, [&](std::vector<BYTE>& p) { OrvRecWtr_Write(h, 2, 1, p.data(), WORD(p.size())); },
          [&](std::vector<BYTE>& p) { OrvRecWtr_Write(h, 3, 1, p.data(), WORD(p.size())); },
          [&](std::vector<BYTE>& p) { OrvRecWtr_Write(h, 5, 1, p.data(), WORD(p.size())); },
          [&](std::vector<BYTE>& p) { OrvRecWtr_Write(h, 7, 1, p.data(), WORD(p.size())); });
      OrvRecWtr_Close(h);
    }
    PlatformTest_TakeDebugOutput();
  }
  state.counters["recorder_rec_per_s"] = viaRecorder / state.iterations();
  state.counters["writer_rec_per_s"] = direct / state.iterations();
  state.counters["ratio"] = viaRecorder / direct;
}
BENCHMARK(BM_RecorderBesideWriter)->Iterations(3)->Unit(benchmark::kMillisecond);

// ---- a replay of one camera with sound ------------------------------------------------------

// The coded frames of stream 3 (one camera), each frame's pieces joined
// without their 6-byte heads, read through the record reader.
std::vector<std::vector<BYTE>> RecordedFrames(const std::string& path, DWORD* duration) {
  struct Got {
    std::mutex mu;
    std::condition_variable cv;
    std::vector<std::vector<BYTE>> frames;
    bool ended = false;
  } got;
  HRECREADER h = OrvRecRdr_Open(
      path.c_str(),
      [](DWORD_PTR user, WORD id, DWORD flags, BYTE* data, DWORD len, DWORD) -> int {
        auto& g = *reinterpret_cast<Got*>(user);
        std::lock_guard<std::mutex> lock(g.mu);
        if (id == 0) {
          g.ended = true;
          g.cv.notify_all();
        } else if (id == 3 && len > 6) {
          if (flags || g.frames.empty()) g.frames.emplace_back();
          g.frames.back().insert(g.frames.back().end(), data + 6, data + len);
        }
        return 1;
      },
      reinterpret_cast<DWORD_PTR>(&got));
  if (!h) return {};
  OrvRecRdr_GetDuration(h, duration);
  OrvRecRdr_Play(h);
  {
    std::unique_lock<std::mutex> lock(got.mu);
    got.cv.wait_for(lock, std::chrono::minutes(5), [&] { return got.ended; });
  }
  OrvRecRdr_Close(h);
  return std::move(got.frames);
}

std::string SelfExe() {
  char buf[4096] = {};
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

// Runs exe with args to its end; its CPU (user + system) in ms, -1 on failure.
double RunForCpuMs(const std::string& exe, const std::vector<std::string>& args, double* wallMs) {
  std::vector<char*> argv{const_cast<char*>(exe.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  const auto t0 = Clock::now();
  if (posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int st = 0;
  rusage ru{};
  if (wait4(pid, &st, 0, &ru) != pid || !WIFEXITED(st) || WEXITSTATUS(st) != 0) return -1;
  *wallMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  return (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e3 + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e3;
}

// libavcodec decoding the coded frames (the engine's MPEG-4) to 32-bit
// pictures of their size, as a player shows them: its CPU in ms.
double DecodeCpuMs(std::vector<std::vector<BYTE>>& frames, int* pictures, int* width, int* height) {
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MPEG4);
  AVCodecContext* ctx = codec ? avcodec_alloc_context3(codec) : nullptr;
  if (!ctx || avcodec_open2(ctx, codec, nullptr) < 0) return -1;
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  std::vector<uint8_t> rgb;
  SwsContext* sws = nullptr;
  *pictures = 0;
  timespec c0{}, c1{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c0);
  for (auto& f : frames) {
    pkt->data = f.data();
    pkt->size = int(f.size());
    if (avcodec_send_packet(ctx, pkt) < 0) continue;
    while (avcodec_receive_frame(ctx, frame) == 0) {
      *width = frame->width, *height = frame->height;
      rgb.resize(size_t(frame->width) * size_t(frame->height) * 4);
      sws = sws_getCachedContext(sws, frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                                 frame->height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
      uint8_t* dst[1] = {rgb.data()};
      int stride[1] = {frame->width * 4};
      sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, stride);
      ++*pictures;
    }
  }
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c1);
  sws_freeContext(sws);
  av_frame_free(&frame);
  av_packet_free(&pkt);
  avcodec_free_context(&ctx);
  return (c1.tv_sec - c0.tv_sec) * 1e3 + (c1.tv_nsec - c0.tv_nsec) / 1e6;
}

// The record file named by VELMORA_REPLAY_FILE (one camera with sound, as
// "scripts/run record" makes it), replayed by the record player program.
void BM_ReplayCpuBesideDecoding(benchmark::State& state) {
  const char* file = getenv("VELMORA_REPLAY_FILE");
  if (!file || !*file) {
    state.SkipWithError("VELMORA_REPLAY_FILE names no record file (scripts/run record makes one)");
    return;
  }
  const std::string path = file;
  DWORD duration = 0;
  std::vector<std::vector<BYTE>> frames = RecordedFrames(path, &duration);
  if (frames.empty() || !duration) {
    state.SkipWithError("the record holds no video");
    return;
  }
  const std::string player = SelfExe().substr(0, SelfExe().rfind("/bench/")) + "/bin/reelview";
  setenv("VELMORA_DISPLAY", "headless", 1);
  setenv("VELMORA_SHOT", (Dir() + "/replay.png").c_str(), 1);
  double playerCpu = 0, decodeCpu = 0, playerWall = 0;
  int pictures = 0, w = 0, h = 0;
  for (auto _ : state) {
    double wall = 0;
    const double cpu = RunForCpuMs(player, {path}, &wall);
    if (cpu < 0) {
      state.SkipWithError("the player failed");
      return;
    }
    playerCpu += cpu;
    playerWall += wall;
    decodeCpu += DecodeCpuMs(frames, &pictures, &w, &h);
  }
  const double runs = double(state.iterations());
  // Shares of a core over the record's own length.
  state.counters["player_core_pct"] = 100.0 * playerCpu / runs / duration;
  state.counters["decode_core_pct"] = 100.0 * decodeCpu / runs / duration;
  state.counters["ratio"] = playerCpu / std::max(decodeCpu, 1e-3);
  printf(
      "replay of %dx%d video with sound: player %.1f %% of a core over %.1f s (wall %.1f s); libavcodec decoding "
      "the same %zu frames (%d pictures) %.1f %%; ratio %.2f (aim: player at most 10 %% for CIF)\n",
      w, h, 100.0 * playerCpu / runs / duration, duration / 1000.0, playerWall / runs / 1000.0, frames.size(), pictures,
      100.0 * decodeCpu / runs / duration, playerCpu / std::max(decodeCpu, 1e-3));
}
BENCHMARK(BM_ReplayCpuBesideDecoding)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

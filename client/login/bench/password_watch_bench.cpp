// How long a password given on the main program's command line stays
// readable in /proc/PID/cmdline, which every user of the machine reads: a
// watcher polls the started process's argument list from its start until
// the password is gone, over 20 starts, beside a partner program that links
// nothing of ours and wipes the argument first thing in main. Reported: the
// longest and the median time readable, and the ratio of the medians. Run it
// on a loaded machine (a one-minute load of 30 or more) for the figure that
// matters.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

extern char** environ;
namespace fs = std::filesystem;

namespace {

const char kPassword[] = "watched-password-7731";

std::map<std::string, std::vector<double>> g_readableMs;

// Starts args with the password as its fourth argument and polls its argument
// list until the password is gone from it (or the process ended); the
// milliseconds from the start until then. The process is then killed.
double WatchOneStart(const std::string& exe) {
  std::vector<std::string> args{exe, "127.0.0.1", "bob", kPassword, "42"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1;
  const std::string path = "/proc/" + std::to_string(pid) + "/cmdline";
  char buf[4096];
  const size_t want = sizeof kPassword - 1;
  double ms = -1;
  bool reaped = false;
  for (;;) {
    ssize_t n = 0;
    int fd = open(path.c_str(), O_RDONLY);
    if (fd >= 0) {
      n = read(fd, buf, sizeof buf);
      close(fd);
    }
    // A list that cannot be read at that moment is no sign that the password
    // went: only a list read without it, or the process's end.
    bool gone = n > 0 && std::search(buf, buf + n, kPassword, kPassword + want) == buf + n;
    if (n <= 0 && waitpid(pid, nullptr, WNOHANG) == pid) gone = reaped = true;
    if (gone) {
      ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      break;
    }
    // Each read of the list takes the process's memory-map lock, which
    // the loader needs to map the libraries: a watcher that never pauses
    // slows down the very start it watches.
    const timespec pause{0, 200000};
    nanosleep(&pause, nullptr);
  }
  if (!reaped) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  return ms;
}

void Watch(benchmark::State& state, const std::string& exe, const char* key) {
  std::vector<double>& all = g_readableMs[key];
  for (auto _ : state) {
    const double ms = WatchOneStart(exe);
    if (ms < 0) {
      state.SkipWithError(("cannot start " + exe).c_str());
      return;
    }
    all.push_back(ms);
    if (ms > 50) std::fprintf(stderr, "%s: start %zu readable for %.1f ms\n", key, all.size(), ms);
    state.SetIterationTime(ms / 1e3);
  }
  std::vector<double> v = all;
  std::sort(v.begin(), v.end());
  state.counters["longest_ms"] = v.back();
  state.counters["median_ms"] = v[v.size() / 2];
}

struct Home {
  fs::path dir;
  Home() {
    dir = fs::temp_directory_path() / ("velmora_watch_bench_" + std::to_string(getpid()));
    fs::create_directories(dir);
    fs::create_directory_symlink(fs::path(VELMORA_BIN) / "Lng", dir / "Lng");
    fs::create_directory_symlink(fs::path(VELMORA_BIN) / "skins", dir / "skins");
    // No conference server there: the program is ended once the password is gone.
    std::ofstream(dir / "Velmora.ini") << "[ClientInfo]\nLanguage=English\nport=1\nPromptSeconds=1\n";
    setenv("VELMORA_HOME", dir.c_str(), 1);
    setenv("VELMORA_DISPLAY", "headless", 1);
  }
  ~Home() { fs::remove_all(dir); }
};

void BM_PasswordReadableInProgram(benchmark::State& state) {
  Watch(state, std::string(VELMORA_BIN) + "/Velmora", "program");
}
BENCHMARK(BM_PasswordReadableInProgram)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

void BM_PasswordReadablePartner_WipeFirstInMain(benchmark::State& state) {
  Watch(state, std::string(VELMORA_BIN_TOOLS) + "/password_wipe_partner", "partner");
}
BENCHMARK(BM_PasswordReadablePartner_WipeFirstInMain)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Home home;
  double load[3] = {};
  if (getloadavg(load, 3) > 0) std::printf("load average (1 minute): %.1f\n", load[0]);
  benchmark::RunSpecifiedBenchmarks();
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
  };
  const auto& ours = g_readableMs["program"];
  const auto& partner = g_readableMs["partner"];
  if (!ours.empty() && !partner.empty() && median(partner) > 0)
    std::printf(
        "password readable: longest %.1f ms over %zu starts; ratio of medians program / partner = "
        "%.1f ms / %.1f ms = %.2f\n",
        *std::max_element(ours.begin(), ours.end()), ours.size(), median(ours), median(partner),
        median(ours) / median(partner));
  if (getloadavg(load, 3) > 0) std::printf("load average (1 minute) at the end: %.1f\n", load[0]);
  return 0;
}

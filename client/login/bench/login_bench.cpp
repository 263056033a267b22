// Start-up figures of the main program, each beside its partner with the
// ratio printed at the end:
// - the whole program started with a direct login ("server user - id",
//   password on standard input, headless) until its main window has been
//   painted after the login to the local conference-server double, vs
//   starting /bin/true (the program is then ended, outside the timing);
// - the program started without arguments until its login dialog's first
//   paint, vs a program that loads the libraries the login dialog needs
//   (the platform and the conference client) and returns at once;
// - from the conference wrapper's creation (settings, conference client)
//   to the login dialog's first paint, vs creating and painting the
//   toolkit's prompt box.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "ConfServerDouble.h"
#include "DlgLogin.h"
#include "LoginResources.h"
#include "LoginRoad.h"
#include "Md5Base64.h"
#include "NullConfSession.h"
#include "ProgramStart.h"
#include "PromptDlg.h"
#include "platform_test.h"
#include "RatioReport.h"

extern char** environ;
namespace fs = std::filesystem;

namespace {

const char kPassword[] = "bench-password";

struct Home {
    fs::path dir;
    confdouble::ConfServerDouble server;
    Home()
    {
        dir = fs::temp_directory_path() / ("velappui_bench_" + std::to_string(getpid()));
        fs::create_directories(dir);
        fs::create_directory_symlink(fs::path(VELMORA_BIN) / "Lng", dir / "Lng");
        fs::create_directory_symlink(fs::path(VELMORA_BIN) / "skins", dir / "skins");
        confdouble::Account bob;
        bob.name = "bob";
        bob.digest = MD5String(kPassword);
        bob.userId = 12;
        server.AddAccount(bob);
        server.AddRoom(42, "Bench", 10, 0);
        server.Start();
        std::ofstream(dir / "Velmora.ini")
            << "[ClientInfo]\nLanguage=English\nclientversion=1.0.0.1\nport=" << server.Port()
            << "\nPromptSeconds=1\n";
        setenv("VELMORA_HOME", dir.c_str(), 1);
        setenv("VELMORA_DISPLAY", "headless", 1);
    }
    ~Home()
    {
        server.Stop();
        fs::remove_all(dir);
    }
};

Home& TheHome()
{
    static Home h;
    return h;
}

// Every timed iteration's wall time in ms, by benchmark: the ratios are of
// medians, which one slow start on a shared machine does not move as it
// moves a mean.
std::map<std::string, std::vector<double>> g_iterMs;

double MsSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void PrintMedianRatio(const char* ours, const char* partner, const char* what) {
  auto a = g_iterMs.find(ours), b = g_iterMs.find(partner);
  if (a == g_iterMs.end() || b == g_iterMs.end() || Median(b->second) <= 0) return;
  const double m = Median(a->second), p = Median(b->second);
  std::printf("ratio of medians %-44s %.1f ms / %.1f ms = %.2f (%zu and %zu runs)\n", what, m, p, m / p,
              a->second.size(), b->second.size());
}

// The fewest CPU milliseconds a spawned process took, by the line awaited
// or the partner's name: on a loaded machine steadier than the wall time.
std::map<std::string, double> g_childCpuMs;

void KeepChildCpu(const char* key, double ms)
{
    auto [it, added] = g_childCpuMs.emplace(key, ms);
    if (!added && ms < it->second)
        it->second = ms;
}

// CPU time of a live process so far, its live threads only, in milliseconds
// (a thread that has ended is missing from it).
double ProcessCpuMs(pid_t pid)
{
    double ns = 0;
    std::error_code ec;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream f(task.path() / "schedstat");
        double onCpu = 0;
        if (f >> onCpu)
            ns += onCpu;
    }
    return ns / 1e6;
}

// CPU time of a live process so far from its process clock: every thread,
// also those that have ended, in milliseconds.
double ProcessClockCpuMs(pid_t pid)
{
    clockid_t clock;
    timespec t{};
    if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &t) != 0)
        return 0;
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

int Spawn(std::vector<std::string> args, const char* input, const char* cpuKey = nullptr)
{
    int in[2];
    if (pipe(in))
        return -1;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_addclose(&fa, in[1]);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(in[0]);
    if (input && write(in[1], input, strlen(input)) < 0)
        rc = -1;
    close(in[1]);
    int st = 0;
    struct rusage use = {};
    if (rc == 0)
        wait4(pid, &st, 0, &use);
    if (cpuKey)
        KeepChildCpu(cpuKey, (use.ru_utime.tv_sec + use.ru_stime.tv_sec) * 1e3 +
                                 (use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e3);
    return rc == 0 && WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// Starts the program with the arguments and the standard input given and
// waits for a trace line (the main window's or the login dialog's first
// paint); then ends it (SIGTERM) outside the timing.
bool RunUntilLogged(benchmark::State& state, std::vector<std::string> args, const std::string& input, const char* line,
                    bool cleanEnd, const char* timesKey) {
  const auto t0 = std::chrono::steady_clock::now();
  double tookMs = 0;
  int in[2], out[2];
  if (pipe(in) || pipe(out)) return false;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, in[0], 0);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_addclose(&fa, in[1]);
  posix_spawn_file_actions_addclose(&fa, out[0]);
  args.insert(args.begin(), std::string(VELMORA_BIN) + "/Velmora");
  // The last run's log holds the line already.
  std::error_code gone;
  fs::remove(TheHome().dir / "log" / "Velmora.log", gone);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  close(in[0]);
  close(out[1]);
  bool shown = false;
  if (rc == 0 && write(in[1], input.data(), input.size()) == ssize_t(input.size())) {
    // The program's trace lines go to its log file: watched every
    // millisecond while the program lives, 30 s at most.
    std::string log = (TheHome().dir / "log" / "Velmora.log").string();
    for (int i = 0; i < 30000 && !shown; i++) {
      std::ifstream f(log, std::ios::binary);
      std::string seen((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
      shown = seen.find(line) != std::string::npos;
      if (shown) {
        tookMs = MsSince(t0);
        KeepChildCpu((std::string(line) + " (process clock)").c_str(), ProcessClockCpuMs(pid));
        KeepChildCpu(line, ProcessCpuMs(pid));
      }
      if (!shown) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
          pid = 0;
          break;
        }
        usleep(1000);
      }
    }
  }
  state.PauseTiming();
  if (!shown) {
    // What the program logged, for the error line.
    std::ifstream f((TheHome().dir / "log" / "Velmora.log").string(), std::ios::binary);
    std::string seen((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    fprintf(stderr, "the program's log ends: %s\n", seen.substr(seen.size() > 400 ? seen.size() - 400 : 0).c_str());
  }
  close(in[1]);
  if (rc == 0 && pid > 0) {
    kill(pid, SIGTERM);
    char buf[4096];
    while (read(out[0], buf, sizeof buf) > 0) {
    }
    int st = 0;
    waitpid(pid, &st, 0);
    if (cleanEnd && shown && !(WIFEXITED(st) && WEXITSTATUS(st) == 0))
      fprintf(stderr, "the program ended with %s %d after SIGTERM\n", WIFEXITED(st) ? "status" : "signal",
              WIFEXITED(st) ? WEXITSTATUS(st) : WTERMSIG(st));
    shown = shown && (!cleanEnd || (WIFEXITED(st) && WEXITSTATUS(st) == 0));
  }
  close(out[0]);
  if (shown) g_iterMs[timesKey].push_back(tookMs);
  state.ResumeTiming();
  return shown;
}

void BM_ProgramCommandLineLogin(benchmark::State& state)
{
    TheHome();
    std::string pw = std::string(kPassword) + "\n";
    for (auto _ : state)
      if (!RunUntilLogged(state, {"127.0.0.1", "bob", "-", "42"}, pw, "OrvAp::IntIntnce 7", true, "login")) {
        state.SkipWithError("the program did not show its main window");
        break;  // timing calls are refused once the run has an error
      }
}
BENCHMARK(BM_ProgramCommandLineLogin)->Unit(benchmark::kMillisecond)->UseRealTime();

// The program started without arguments until its login dialog's first
// paint, beside a program that loads only the libraries the login dialog
// needs and returns at once; both spawned the same way, in interleaved
// rounds.
void BM_ProgramToLoginDialogPaint(benchmark::State& state)
{
    TheHome();
    for (auto _ : state)
        // Ended at its login dialog, by a signal as often as not: only
        // the paint is asked of it.
        if (!RunUntilLogged(state, {}, "", "CDlgLogin::OnPaint 1", false, "dialog")) {
          state.SkipWithError("the program did not paint its login dialog");
          break;
        }
}
BENCHMARK(BM_ProgramToLoginDialogPaint)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(6);

void BM_ProgramPartner_LoadOnly(benchmark::State& state)
{
    TheHome();
    for (auto _ : state) {
      const auto t0 = std::chrono::steady_clock::now();
      if (Spawn({std::string(VELMORA_BIN_TOOLS) + "/velmora_load_only"}, nullptr, "load-only") != 0) {
        state.SkipWithError("the load-only program did not run");
        break;
      }
      g_iterMs["load-only"].push_back(MsSince(t0));
    }
}
BENCHMARK(BM_ProgramPartner_LoadOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(6);

void BM_ProgramPartner_SpawnTrue(benchmark::State& state)
{
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    Spawn({"/bin/true"}, nullptr);
    g_iterMs["true"].push_back(MsSince(t0));
  }
}
BENCHMARK(BM_ProgramPartner_SpawnTrue)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SessionToLoginDialogPaint(benchmark::State& state)
{
    TheHome();
    PlatformTest_UseHeadlessDisplay();
    SetCurrentDirectory(TheHome().dir.c_str());
    g_strLangFile = (TheHome().dir / "Lng" / "English.ini").c_str();
    SetUpToolkit();
    for (auto _ : state) {
      const auto t0 = std::chrono::steady_clock::now();
      g_pConfSession = new NullConfSession;
      CDlgLogin dlg;
      dlg.Create(IDD_LOGIN);
      dlg.ShowWindow(SW_SHOW);
      dlg.UpdateWindow();
      dlg.DestroyWindow();
      delete g_pConfSession;
      g_pConfSession = nullptr;
      g_iterMs["session"].push_back(MsSince(t0));
    }
}
BENCHMARK(BM_SessionToLoginDialogPaint)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoginDialogPartner_PromptBox(benchmark::State& state)
{
    TheHome();
    PlatformTest_UseHeadlessDisplay();
    for (auto _ : state) {
      const auto t0 = std::chrono::steady_clock::now();
      CPromptDlg box("Velmora", "A message", 0, 0, NULL);
      box.Create(IDD_PROMPT);
      box.ShowWindow(SW_SHOW);
      box.UpdateWindow();
      box.DestroyWindow();
      g_iterMs["prompt"].push_back(MsSince(t0));
    }
}
BENCHMARK(BM_LoginDialogPartner_PromptBox)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    std::vector<char*> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    argc = int(args.size());
    benchmark::Initialize(&argc, args.data());
    RatioReporter rep;
    benchmark::RunSpecifiedBenchmarks(&rep);
    PrintMedianRatio("login", "true", "command-line login to the main window vs /bin/true (aim 200 ms)");
    PrintMedianRatio("dialog", "load-only",
                     "start to the login dialog's first paint vs loading the login dialog's libraries");
    // By the process clock (every thread), and as the live threads' sum
    // (missing threads that ended before the paint).
    auto partner = g_childCpuMs.find("load-only");
    for (const char* key : {"CDlgLogin::OnPaint 1 (process clock)", "CDlgLogin::OnPaint 1"}) {
        auto ours = g_childCpuMs.find(key);
        if (ours != g_childCpuMs.end() && partner != g_childCpuMs.end() && partner->second > 0)
            std::printf("process cpu%s: to the login dialog's first paint %.1f ms, load-only program %.1f ms, ratio %.2f\n",
                        std::strchr(key, '(') ? "" : " (live threads)", ours->second, partner->second,
                        ours->second / partner->second);
    }
    PrintMedianRatio("session", "prompt", "to login dialog paint vs prompt box (aim 200 ms)");
    benchmark::Shutdown();
    return 0;
}

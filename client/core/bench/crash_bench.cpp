// Crash report figure: from the fault to the closed report for a 40-frame
// stack, in a child process (the crash program of the tests), beside
// backtrace_symbols_fd writing the same frames to the same file with the
// same flags. The child prints the monotonic clock just before the fault;
// the end is the report's close, seen through inotify. Both run alternately
// in every round: once with the program and its report in the build folder
// (a disk: the synchronisation before the close dominates), once in tmpfs
// (what the report itself costs).
#include <benchmark/benchmark.h>

#include <poll.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>

#include "ChildProcess.h"
#include "RatioReport.h"

namespace fs = std::filesystem;

namespace {

long long Now()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000000ll + t.tv_nsec;
}

// A copy of the crash program in a folder of its own, its report beside it.
struct CrashFolder {
    fs::path dir, exe, report;
    int notify = -1;
    explicit CrashFolder(const fs::path& base)
    {
        dir = base / ("velapp_crash_bench_" + std::to_string(getpid()));
        fs::create_directories(dir);
        exe = dir / "crash_child";
        fs::copy_file(fs::path(VELMORA_TEST_BIN_DIR) / "velapp_crash_child", exe, fs::copy_options::overwrite_existing);
        report = dir / "crash_child.ERR";
        setenv("LD_LIBRARY_PATH", VELMORA_TEST_BIN_DIR ":" VELMORA_BIN_DIR, 1);
        rlimit none{0, 0};
        setrlimit(RLIMIT_CORE, &none);  // no core files from the faults
        notify = inotify_init1(IN_CLOEXEC);
        inotify_add_watch(notify, dir.c_str(), IN_CLOSE_WRITE);
    }
    ~CrashFolder()
    {
        close(notify);
        fs::remove_all(dir);
    }
    // Nanoseconds from the child's clock line to the report's close; -1 on failure.
    long long Run(const char* mode)
    {
        fs::remove(report);
        ChildProcess child;
        if (!child.Start(exe.string(), {mode}))
            return -1;
        std::string line = child.WaitLine();
        long long end = -1;
        char buf[4096];
        while (end < 0) {
            pollfd p{notify, POLLIN, 0};
            if (poll(&p, 1, 10000) <= 0)
                break;
            ssize_t n = read(notify, buf, sizeof buf);
            const long long at = Now();
            for (ssize_t off = 0; off < n;) {
                auto* e = reinterpret_cast<inotify_event*>(buf + off);
                if (e->len && report.filename() == e->name)
                    end = at;
                off += ssize_t(sizeof(inotify_event) + e->len);
            }
        }
        child.Finish();
        if (line.empty() || end < 0)
            return -1;
        return end - std::stoll(line);
    }
};

void RunSideBySide(benchmark::State& state, const fs::path& base)
{
    if (!fs::is_directory(base)) {
        state.SkipWithError("no such folder");
        return;
    }
    CrashFolder folder(base);
    double ours = 0, partner = 0;
    long rounds = 0;
    for (auto _ : state) {
        long long a = folder.Run("deep"), b = folder.Run("deep-partner");
        if (a < 0 || b < 0) {
            state.SkipWithError("the crash program did not report");
            break;
        }
        state.SetIterationTime(double(a) / 1e9);
        ours += double(a);
        partner += double(b);
        ++rounds;
    }
    if (!rounds)
        return;
    state.counters["ours_us"] = ours / double(rounds) / 1000.0;
    state.counters["partner_us"] = partner / double(rounds) / 1000.0;
    state.counters["ratio"] = partner > 0 ? ours / partner : 0;
}

void BM_CrashReport40Frames_Disk(benchmark::State& state)
{
    RunSideBySide(state, fs::path(VELMORA_BIN_DIR).parent_path());
}
BENCHMARK(BM_CrashReport40Frames_Disk)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);

void BM_CrashReport40Frames_Tmpfs(benchmark::State& state)
{
    RunSideBySide(state, "/dev/shm");
}
BENCHMARK(BM_CrashReport40Frames_Tmpfs)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter rep;
    benchmark::RunSpecifiedBenchmarks(&rep);
    std::printf("ratio = ours / backtrace_symbols_fd (aim: ours under 5 ms and within 2x)\n");
    benchmark::Shutdown();
    return 0;
}

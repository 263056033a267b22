// Document jobs: from the converter's end to the board announced for 20
// page pictures (aim under 50 ms), beside renaming the same files with
// rename(); from the share to the converter's start (aim under 20 ms),
// beside starting the same program directly; a lock, read and unlock of the
// printer's shared block while another process does the same, beside a
// process-shared pthread mutex (aim within 2x).
#include "RatioReport.h"
#include "../../tests/support/ChildProcess.h"
#include "PageStore.h"
#include "SlateModule.h"
#include "VPrinterClient.h"
#include "WBFrame.h"
#include "platform_internal.h"
#include "platform_test.h"

#include <benchmark/benchmark.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

const int kPages = 20;
const fs::path kPage = fs::path(VELMORA_SOURCE_DIR) / "slatepad/tests/data/jobs/page.png";

class CBenchFrame : public CWBFrame {
public:
    int sent = 0;
    using CWBFrame::SetOpenHere;

protected:
    void SendRecordBytes(const BYTE*, int) override { sent++; }
    void ShowJobPrompt(const char*) override {}
};

struct Setup {
    fs::path home;
    CWnd host;
    CBenchFrame* frame = nullptr;
    Setup()
    {
        PlatformTest_UseHeadlessDisplay();
        SlateModuleInit();
        home = fs::temp_directory_path() / ("wbjobs_bench_" + std::to_string(getpid()));
        fs::remove_all(home);
        fs::create_directories(home);
        setenv("VELMORA_HOME", home.c_str(), 1);
        fs::create_symlink(fs::path(VELMORA_TEST_BIN_DIR) / "wb_fake_convert", home / "VelmoraConvert");
        setenv("FAKE_PAGE_PNG", kPage.c_str(), 1);
        setenv("FAKE_PAGES", "1", 1);
        host.CreateEx(0, AfxRegisterWndClass(0), "bench", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, NULL, NULL);
        frame = new CBenchFrame;
        frame->Create(host.m_hWnd);
        RECT rc = {0, 0, 800, 600};
        frame->MoveWindow(&rc);
        frame->SendMessage(WM_USER + 9898);
        frame->SetOperateRight(TRUE);
        PlatformTest_RunUntilIdle();
    }
    std::string Temp() const { return velmora::MapPath(CWBFrame::JobFolder().c_str()); }
};

Setup& S()
{
    static Setup* s = new Setup;
    return *s;
}

void Pump()
{
    MSG msg;
    while (::PeekMessage(&msg, NULL, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessage(&msg);
    }
}

void MakePages(const std::string& dir)
{
    fs::create_directories(dir);
    for (int i = 1; i <= kPages; i++)
        fs::copy_file(kPage, dir + "/vpage_" + std::to_string(i) + ".png", fs::copy_options::overwrite_existing);
}

void BM_ConvertedPagesToAnnouncedBoard(benchmark::State& state)
{
    Setup& s = S();
    const std::string dir = s.Temp() + "/temp_ppt";
    for (auto _ : state) {
        state.PauseTiming();
        MakePages(dir);
        const int before = s.frame->sent;
        s.frame->SetOpenHere(TRUE);
        state.ResumeTiming();
        s.frame->StartSendPPtFile();
        if (s.frame->sent == before)
            state.SkipWithError("no board announced");
    }
}
BENCHMARK(BM_ConvertedPagesToAnnouncedBoard)->Unit(benchmark::kMillisecond);

void BM_RenamePartner(benchmark::State& state)
{
    const std::string dir = S().Temp() + "/rename";
    for (auto _ : state) {
        state.PauseTiming();
        MakePages(dir);
        state.ResumeTiming();
        for (int i = 1; i <= kPages; i++)
            rename((dir + "/vpage_" + std::to_string(i) + ".png").c_str(),
                   (dir + "/" + std::to_string(i) + ".png").c_str());
    }
}
BENCHMARK(BM_RenamePartner)->Unit(benchmark::kMillisecond);

// Until the converter wrote its log (it has started and run its first lines).
void WaitForLog(const fs::path& log)
{
    while (!fs::exists(log))
        Pump();
}

void BM_ShareToConverterStart(benchmark::State& state)
{
    Setup& s = S();
    const fs::path deck = s.home / "deck.ppt";
    fs::copy_file(kPage, deck, fs::copy_options::overwrite_existing);
    const fs::path log = s.home / "convert.log";
    setenv("FAKE_CONVERT_LOG", log.c_str(), 1);
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(log);
        state.ResumeTiming();
        s.frame->ShareFile(deck.c_str(), nullptr, FALSE);
        WaitForLog(log);
        state.PauseTiming();
        while (s.frame->IsJobRunning())
            Pump();
        for (int i = 0; i < 50; i++)
            Pump();
        state.ResumeTiming();
    }
    unsetenv("FAKE_CONVERT_LOG");
}
BENCHMARK(BM_ShareToConverterStart)->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_StartConverterPartner(benchmark::State& state)
{
    Setup& s = S();
    const fs::path log = s.home / "convert.log";
    setenv("FAKE_CONVERT_LOG", log.c_str(), 1);
    setenv("FAKE_CONVERT", "nothing", 1);
    const std::string prog = (fs::path(VELMORA_TEST_BIN_DIR) / "wb_fake_convert").string();
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(log);
        state.ResumeTiming();
        ChildProcess p;
        p.Start(prog, {".ppt", "x", (s.Temp() + "/temp_ppt.htm"), "none", "0"});
        WaitForLog(log);
        state.PauseTiming();
        p.Finish();
        state.ResumeTiming();
    }
    unsetenv("FAKE_CONVERT");
    unsetenv("FAKE_CONVERT_LOG");
}
BENCHMARK(BM_StartConverterPartner)->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_SharedBlockLockReadUnlock(benchmark::State& state)
{
    S();
    CVPrinterClient& c = VPrinterClient();
    ChildProcess other;
    other.Start((fs::path(VELMORA_TEST_BIN_DIR) / "kernel_ipc_helper").string(), {"spin", VPRINTER_SHARE_NAME "Mutex"});
    if (other.WaitLine("spinning") != "spinning")
        state.SkipWithError("no second process");
    for (auto _ : state)
        benchmark::DoNotOptimize(c.IsPrinting());
    other.Kill();
    other.Finish();
}
BENCHMARK(BM_SharedBlockLockReadUnlock);

void BM_PthreadSharedMutexPartner(benchmark::State& state)
{
    struct Block {
        pthread_mutex_t m;
        volatile uint32_t state;
    };
    void* mem = mmap(nullptr, sizeof(Block), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    auto* b = static_cast<Block*>(mem);
    pthread_mutexattr_t a;
    pthread_mutexattr_init(&a);
    pthread_mutexattr_setpshared(&a, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&a, PTHREAD_MUTEX_ROBUST);
    pthread_mutex_init(&b->m, &a);
    pid_t pid = fork();
    if (pid == 0) {
        for (;;) {
            pthread_mutex_lock(&b->m);
            pthread_mutex_unlock(&b->m);
        }
    }
    for (auto _ : state) {
        pthread_mutex_lock(&b->m);
        uint32_t v = b->state;
        pthread_mutex_unlock(&b->m);
        benchmark::DoNotOptimize(v);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    munmap(mem, sizeof(Block));
}
BENCHMARK(BM_PthreadSharedMutexPartner);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter rep;
    benchmark::RunSpecifiedBenchmarks(&rep);
    PrintRatio(rep, "BM_ConvertedPagesToAnnouncedBoard", "BM_RenamePartner", "20 pages to an announced board");
    PrintRatio(rep, "BM_ShareToConverterStart/iterations:30", "BM_StartConverterPartner/iterations:30",
               "share to the converter's start");
    PrintRatio(rep, "BM_SharedBlockLockReadUnlock", "BM_PthreadSharedMutexPartner",
               "shared block lock/read/unlock, 2 processes");
    PrintCpuRatio(rep, "BM_SharedBlockLockReadUnlock", "BM_PthreadSharedMutexPartner",
                  "shared block lock/read/unlock, 2 processes");
    fs::remove_all(S().home);
    return 0;
}

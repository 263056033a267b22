// Figures of the main window, each beside its partner with the ratio printed
// at the end:
// - from a finished login to the main window's first complete paint (frame,
//   main dialog, seventeen video windows, the panels, the room's start),
//   vs the same number of plain windows created and painted with bare
//   platform calls (aim 50 ms, within 3x); the same once in a fresh process
//   each, as a user's first login meets it (the heap not yet grown, no
//   surfaces to reuse), medians of five;
// - GMnFrm::Init with 500 participants in the room, vs adding their 500
//   names to a plain list box (aim 20 ms);
// - a maximise of the main window (region, skinned non-client paint, main
//   dialog layout), vs a maximise of a plain window (aim 5 ms);
// - the CPU an idle logged-in main window takes on the real clock (its 50 ms
//   poll loop), vs a plain window with an idle 50 ms timer (aim 0.5 % of a
//   core).
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "AppGlobals.h"
#include "ConfServerDouble.h"
#include "DebugLog.h"
#include "MainStart.h"
#include "Md5Base64.h"
#include "MnFrm.h"
#include "SkinHost.h"
#include "platform_test.h"
#include "standins/StandIns.h"
#include "RatioReport.h"

namespace fs = std::filesystem;

namespace {

const char kPassword[] = "bench-password";

LRESULT CALLBACK PlainProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    if (m == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = ::BeginPaint(h, &ps);
        RECT rc;
        ::GetClientRect(h, &rc);
        HBRUSH b = ::CreateSolidBrush(RGB(36, 44, 58));
        ::FillRect(dc, &rc, b);
        ::DeleteObject(b);
        ::TextOut(dc, 4, 4, "window", 6);
        ::EndPaint(h, &ps);
        return 0;
    }
    return ::DefWindowProc(h, m, w, l);
}

struct Home {
    fs::path dir;
    confdouble::ConfServerDouble server;
    Home()
    {
        dir = fs::temp_directory_path() / ("velmainwnd_bench_" + std::to_string(getpid()));
        fs::create_directories(dir);
        fs::create_directory_symlink(fs::path(VELMORA_BIN) / "Lng", dir / "Lng");
        fs::create_directory_symlink(fs::path(VELMORA_BIN) / "skins", dir / "skins");
        confdouble::Account me;
        me.name = "alice";
        me.digest = MD5String(kPassword);
        me.userId = 12;
        me.userType = 0;
        server.AddAccount(me);
        server.AddRoom(101, "Bench", 600, 0);
        server.ConfInfo().wMCUID = 1;
        server.AddMCU(2, 1, "North Site", 1);
        server.AddMCU(3, 1, "South Site", 2);
        server.SetUserBatchSize(50);
        server.Start();
        std::ofstream(dir / "Velmora.ini")
            << "[ClientInfo]\nLanguage=English\nclientversion=1.0.0.1\nport=" << server.Port()
            << "\nClientTitle=Velmora\n";
        setenv("VELMORA_HOME", dir.c_str(), 1);
        PlatformTest_UseHeadlessDisplay();
        // The trace lines go to a buffer that is thrown away.
        PlatformTest_CaptureOutput(TRUE);
        SetCurrentDirectory(VELMORA_BIN);
        g_strAppDir = ProgramDrivePath();
        g_strLangFile = (dir / "Lng" / "English.ini").c_str();
        LOGFONT lf = {};
        SystemParametersInfo(SPI_GETICONTITLELOGFONT, sizeof lf, &lf, 0);
        g_fontUI.CreateFontIndirect(&lf);
        SkinHost host;
        host.uiFont = &g_fontUI;
        host.text = &LoadLangText;
        host.relabelDialog = &LoadDlgLangText;
        SetSkinHost(host);
        WNDCLASS wc = {};
        wc.lpfnWndProc = PlainProc;
        wc.lpszClassName = "bench_plain";
        ::RegisterClass(&wc);
    }
    ~Home()
    {
        server.Stop();
        fs::remove_all(dir);
    }
    void Roster(int n)
    {
        for (int i = 0; i < n; i++) {
            ST_USER_INFO u{};
            u.wUserID = WORD(1000 + 4 * i);
            snprintf(u.szUserName, sizeof u.szUserName, "Participant %d", i);
            u.bUserType = 1;
            server.AddRosterUser(u);
        }
    }
};

Home& TheHome()
{
    static Home h;
    return h;
}

void Drain()
{
    PlatformTest_TakeConsoleOutput();
    PlatformTest_TakeDebugOutput();
}

// A main window object logged in to the room (the state the frame starts from).
bool LogIn()
{
    SetPanelFactory(&StandInFactory());
    CreateMainObject();
    char err[256] = {};
    ST_CONF_LIST_ITEM* list = nullptr;
    int count = 0;
    WORD left = 0;
    bool ok = g_pMainFrm->Connect("127.0.0.1", err) == 0 && g_pMainFrm->GetConfList("alice", kPassword, &list, count) &&
        g_pMainFrm->Login(101, "alice", kPassword, left, 0) == 0;
    delete[] list;
    return ok;
}

void EndMainWindow(HWND frame)
{
    if (frame && ::IsWindow(frame))
        ::DestroyWindow(frame);
    PlatformTest_RunUntilIdle();
    delete g_pMainFrm;
    g_pConfSession = nullptr;
    Drain();
}

int CountWindows()
{
    struct Counter {
        static BOOL CALLBACK Child(HWND, LPARAM p)
        {
            ++*reinterpret_cast<int*>(p);
            return TRUE;
        }
        static BOOL CALLBACK Top(HWND h, LPARAM p)
        {
            ++*reinterpret_cast<int*>(p);
            ::EnumChildWindows(h, Child, p);
            return TRUE;
        }
    };
    int n = 0;
    ::EnumWindows(Counter::Top, (LPARAM)&n);
    return n;
}

int g_windowsOfTheMainWindow = 0;

void BM_LoginToMainWindowPaint(benchmark::State& state)
{
    TheHome();
    for (auto _ : state) {
        state.PauseTiming();
        int before = CountWindows();
        if (!LogIn()) {
            state.SkipWithError("login failed");
            break;
        }
        Drain();
        state.ResumeTiming();
        BOOL shown = ShowMainFrame("Velmora");
        PlatformTest_RunUntilIdle();  // every window's first paint
        state.PauseTiming();
        HWND frame = ::FindWindow(nullptr, "Velmora");
        g_windowsOfTheMainWindow = CountWindows() - before;
        EndMainWindow(frame);
        if (!shown)
            state.SkipWithError("no main window");
        state.ResumeTiming();
    }
    state.counters["windows"] = g_windowsOfTheMainWindow;
}
BENCHMARK(BM_LoginToMainWindowPaint)->Unit(benchmark::kMillisecond)->Iterations(30);

// n plain windows: a frame holding one client window that holds the rest, as
// the main window is built, shown maximised and painted.
HWND PlainWindows(int n)
{
    HWND top = ::CreateWindowEx(0, "bench_plain", "plain", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
    HWND client =
        ::CreateWindowEx(0, "bench_plain", "", WS_CHILD | WS_VISIBLE, 0, 0, 1280, 1000, top, nullptr, nullptr, nullptr);
    for (int i = 2; i < n; i++)
        ::CreateWindowEx(0, "bench_plain", "", WS_CHILD | WS_VISIBLE, (i % 8) * 150, (i / 8) * 100 % 900, 140, 90,
                         client, nullptr, nullptr, nullptr);
    ::ShowWindow(top, SW_SHOWMAXIMIZED);
    ::UpdateWindow(top);
    PlatformTest_RunUntilIdle();
    return top;
}

void BM_Partner_PlainWindows(benchmark::State& state)
{
    TheHome();
    int n = g_windowsOfTheMainWindow > 1 ? g_windowsOfTheMainWindow : 60;
    for (auto _ : state) {
        HWND top = PlainWindows(n);
        state.PauseTiming();
        ::DestroyWindow(top);
        PlatformTest_RunUntilIdle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Partner_PlainWindows)->Unit(benchmark::kMillisecond)->Iterations(30);

const char kColdVar[] = "VELMORA_MAINWND_BENCH_COLD";

double MsSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

double ProcessCpuMs()
{
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// In a child started by BM_FirstLoginInFreshProcess: one login to the main
// window's first paint ("login") or the plain windows ("plain N"); prints
// the milliseconds it took and the process's CPU milliseconds (all its
// threads), or nothing when the login fails.
int ColdChild(const std::string& what)
{
    TheHome();
    double ms = 0, cpuMs = 0;
    if (what == "login") {
        if (!LogIn())
            return 1;
        Drain();
        auto t0 = std::chrono::steady_clock::now();
        double c0 = ProcessCpuMs();
        BOOL shown = ShowMainFrame("Velmora");
        PlatformTest_RunUntilIdle();
        ms = MsSince(t0);
        cpuMs = ProcessCpuMs() - c0;
        EndMainWindow(::FindWindow(nullptr, "Velmora"));
        if (!shown)
            return 1;
    } else {
        auto t0 = std::chrono::steady_clock::now();
        double c0 = ProcessCpuMs();
        HWND top = PlainWindows(std::max(2, std::atoi(what.c_str() + std::strlen("plain "))));
        ms = MsSince(t0);
        cpuMs = ProcessCpuMs() - c0;
        ::DestroyWindow(top);
    }
    std::printf("%.3f %.3f\n", ms, cpuMs);
    std::fflush(stdout);
    return 0;
}

struct Cold {
    double ms = -1, cpuMs = -1;
};

// This program started again with `what` in kColdVar: its printed figures,
// negative when it failed.
Cold RunColdChild(const std::string& what)
{
    int out[2];
    if (pipe(out) != 0)
        return {};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    std::string var = std::string(kColdVar) + "=" + what;
    std::vector<char*> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, kColdVar, std::strlen(kColdVar)) != 0)
            env.push_back(*e);
    env.push_back(var.data());
    env.push_back(nullptr);
    char self[] = "/proc/self/exe";
    char* argv[] = {self, nullptr};
    pid_t pid = -1;
    int rc = posix_spawn(&pid, self, &fa, nullptr, argv, env.data());
    posix_spawn_file_actions_destroy(&fa);
    close(out[1]);
    std::string text;
    char chunk[128];
    ssize_t n;
    while (rc == 0 && (n = read(out[0], chunk, sizeof chunk)) > 0)
        text.append(chunk, size_t(n));
    close(out[0]);
    int status = 0;
    Cold c;
    if (rc == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
        std::sscanf(text.c_str(), "%lf %lf", &c.ms, &c.cpuMs) == 2)
        return c;
    return {};
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// A user's first login: each side once in a fresh process, five times,
// alternating; the medians and their ratios, of the time and of the CPU
// time (steadier on a loaded machine).
void BM_FirstLoginInFreshProcess(benchmark::State& state)
{
    int n = g_windowsOfTheMainWindow > 1 ? g_windowsOfTheMainWindow : 60;
    std::vector<double> login, plain, loginCpu, plainCpu;
    for (auto _ : state) {
        Cold a = RunColdChild("login"), b = RunColdChild("plain " + std::to_string(n));
        if (a.ms < 0 || b.ms < 0) {
            state.SkipWithError("a fresh process failed");
            return;
        }
        login.push_back(a.ms);
        plain.push_back(b.ms);
        loginCpu.push_back(a.cpuMs);
        plainCpu.push_back(b.cpuMs);
        state.SetIterationTime(a.ms / 1000);
    }
    state.counters["login_ms"] = Median(login);
    state.counters["plain_ms"] = Median(plain);
    state.counters["ratio"] = Median(plain) > 0 ? Median(login) / Median(plain) : 0;
    state.counters["login_cpu_ms"] = Median(loginCpu);
    state.counters["plain_cpu_ms"] = Median(plainCpu);
    state.counters["cpu_ratio"] = Median(plainCpu) > 0 ? Median(loginCpu) / Median(plainCpu) : 0;
}
BENCHMARK(BM_FirstLoginInFreshProcess)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

void BM_InitWith500Participants(benchmark::State& state)
{
    static bool roster = false;
    if (!roster) {
        TheHome().Roster(499);
        roster = true;
    }
    for (auto _ : state) {
        state.PauseTiming();
        if (!LogIn()) {
            state.SkipWithError("login failed");
            break;
        }
        HWND parent = ::CreateWindowEx(0, "bench_plain", "parent", WS_POPUP | WS_VISIBLE, 0, 0, 1280, 1000, nullptr,
                                       nullptr, nullptr, nullptr);
        g_pMainFrm->Create(IDD_MAINDLG, CWnd::FromHandle(parent));
        g_pMainFrm->MoveWindow(0, 0, 1280, 1000);
        Drain();
        state.ResumeTiming();
        g_pMainFrm->Init();
        state.PauseTiming();
        ST_USER_INFO* users = nullptr;
        g_pMainFrm->GetUsers(&users);
        delete[] users;
        auto* list = dynamic_cast<CStandInUserList*>(g_pMainFrm->m_pUserListDlg->GetWnd());
        state.counters["participants"] = list ? double(list->m_users.size()) : 0;
        g_pMainFrm->Release();
        EndMainWindow(parent);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_InitWith500Participants)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_Partner_ListBoxOf500Names(benchmark::State& state)
{
    TheHome();
    for (auto _ : state) {
        HWND list = ::CreateWindowEx(0, "ListBox", "", WS_POPUP | WS_VISIBLE | WS_VSCROLL, 0, 0, 204, 600, nullptr,
                                     nullptr, nullptr, nullptr);
        char name[64];
        for (int i = 0; i < 500; i++) {
            snprintf(name, sizeof name, "Participant %d", i);
            ::SendMessage(list, LB_ADDSTRING, 0, (LPARAM)name);
        }
        ::UpdateWindow(list);
        state.PauseTiming();
        ::DestroyWindow(list);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Partner_ListBoxOf500Names)->Unit(benchmark::kMillisecond)->Iterations(10);

double ProcessCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Runs the thread's message loop for ms of real time; the share of one core
// the process used meanwhile, in percent.
double IdleCpuPercent(int ms)
{
    UINT_PTR end = ::SetTimer(nullptr, 0, UINT(ms), nullptr);
    double cpu0 = ProcessCpuSeconds();
    DWORD t0 = ::GetTickCount();
    MSG m;
    while (::GetMessage(&m, nullptr, 0, 0) > 0) {
        if (m.message == WM_TIMER && m.hwnd == nullptr && m.wParam == end)
            break;
        ::TranslateMessage(&m);
        ::DispatchMessage(&m);
    }
    ::KillTimer(nullptr, end);
    double cpu = ProcessCpuSeconds() - cpu0;
    DWORD wall = ::GetTickCount() - t0;
    return wall ? 100.0 * cpu * 1000.0 / wall : 0;
}

double g_idleMain = 0, g_idlePlain = 0;

void BM_IdleMainWindowCpu(benchmark::State& state)
{
    TheHome();
    for (auto _ : state) {
        if (!LogIn()) {
            state.SkipWithError("login failed");
            break;
        }
        ShowMainFrame("Velmora");
        HWND frame = ::FindWindow(nullptr, "Velmora");
        IdleCpuPercent(1000);  // the deferred start and the first paints
        Drain();
        g_idleMain = IdleCpuPercent(5000);
        state.SetIterationTime(5.0);
        EndMainWindow(frame);
    }
    state.counters["cpu_percent"] = g_idleMain;
}
BENCHMARK(BM_IdleMainWindowCpu)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

void BM_Partner_IdleTimerWindow(benchmark::State& state)
{
    TheHome();
    for (auto _ : state) {
        HWND w = ::CreateWindowEx(0, "bench_plain", "idle", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1280, 1024, nullptr,
                                  nullptr, nullptr, nullptr);
        ::SetTimer(w, 100, 50, nullptr);
        g_idlePlain = IdleCpuPercent(5000);
        state.SetIterationTime(5.0);
        ::DestroyWindow(w);
    }
    state.counters["cpu_percent"] = g_idlePlain;
}
BENCHMARK(BM_Partner_IdleTimerWindow)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

// A maximise of the logged-in main window from its restored size: the
// rounded region, the skinned non-client paint and the main dialog's layout.
void BM_MaximiseMainWindow(benchmark::State& state)
{
    TheHome();
    if (!LogIn()) {
        state.SkipWithError("login failed");
        return;
    }
    Drain();
    ShowMainFrame("Velmora");
    PlatformTest_RunUntilIdle();
    HWND frame = ::FindWindow(nullptr, "Velmora");
    for (auto _ : state) {
        state.PauseTiming();
        ::ShowWindow(frame, SW_RESTORE);
        PlatformTest_RunUntilIdle();
        state.ResumeTiming();
        ::ShowWindow(frame, SW_SHOWMAXIMIZED);
        PlatformTest_RunUntilIdle();
    }
    EndMainWindow(frame);
}
BENCHMARK(BM_MaximiseMainWindow)->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_Partner_MaximisePlainWindow(benchmark::State& state)
{
    HWND w = ::CreateWindowEx(0, "Static", "plain", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 900, 700, nullptr,
                              nullptr, nullptr, nullptr);
    PlatformTest_RunUntilIdle();
    for (auto _ : state) {
        state.PauseTiming();
        ::ShowWindow(w, SW_RESTORE);
        PlatformTest_RunUntilIdle();
        state.ResumeTiming();
        ::ShowWindow(w, SW_SHOWMAXIMIZED);
        PlatformTest_RunUntilIdle();
    }
    ::DestroyWindow(w);
    PlatformTest_RunUntilIdle();
}
BENCHMARK(BM_Partner_MaximisePlainWindow)->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace

int main(int argc, char** argv)
{
    if (const char* cold = std::getenv(kColdVar))
        return ColdChild(cold);
    benchmark::Initialize(&argc, argv);
    RatioReporter rep;
    benchmark::RunSpecifiedBenchmarks(&rep);
    PrintRatio(rep, "BM_LoginToMainWindowPaint/iterations:30", "BM_Partner_PlainWindows/iterations:30",
               "login to main window paint vs plain windows (aim 50 ms, 3x)");
    PrintRatio(rep, "BM_InitWith500Participants/iterations:10", "BM_Partner_ListBoxOf500Names/iterations:10",
               "Init with 500 participants vs 500 list box names (aim 20 ms)");
    PrintRatio(rep, "BM_MaximiseMainWindow/iterations:30", "BM_Partner_MaximisePlainWindow/iterations:30",
               "maximise of the main window vs a plain window (aim 5 ms)");
    if (g_idlePlain > 0)
        std::printf("ratio %-44s %.3f %% / %.3f %% = %.2f\n", "idle main window CPU vs idle timer window (aim 0.5 %)",
                    g_idleMain, g_idlePlain, g_idleMain / g_idlePlain);
    benchmark::Shutdown();
    return 0;
}

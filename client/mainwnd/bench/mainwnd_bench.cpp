// Figures of the main window, each beside its partner with the ratio printed
// at the end:
// - from a finished login to the main window's first complete paint (frame,
//   main dialog, seventeen video windows, the panels, the room's start),
//   vs the same number of plain windows created and painted with bare
//   platform calls (aim 50 ms, within 3x);
// - GMnFrm::Init with 500 participants in the room, vs adding their 500
//   names to a plain list box (aim 20 ms);
// - a maximise of the main window (region, skinned non-client paint, main
//   dialog layout), vs a maximise of a plain window (aim 5 ms);
// - the CPU an idle logged-in main window takes on the real clock (its 50 ms
//   poll loop), vs a plain window with an idle 50 ms timer (aim 0.5 % of a
//   core).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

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

void BM_Partner_PlainWindows(benchmark::State& state)
{
    TheHome();
    int n = g_windowsOfTheMainWindow > 1 ? g_windowsOfTheMainWindow : 60;
    for (auto _ : state) {
        // A frame holding one client window that holds the rest, as the
        // main window is built.
        HWND top = ::CreateWindowEx(0, "bench_plain", "plain", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                    CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
        HWND client = ::CreateWindowEx(0, "bench_plain", "", WS_CHILD | WS_VISIBLE, 0, 0, 1280, 1000, top, nullptr,
                                       nullptr, nullptr);
        for (int i = 2; i < n; i++)
            ::CreateWindowEx(0, "bench_plain", "", WS_CHILD | WS_VISIBLE, (i % 8) * 150, (i / 8) * 100 % 900, 140, 90,
                             client, nullptr, nullptr, nullptr);
        ::ShowWindow(top, SW_SHOWMAXIMIZED);
        ::UpdateWindow(top);
        PlatformTest_RunUntilIdle();
        state.PauseTiming();
        ::DestroyWindow(top);
        PlatformTest_RunUntilIdle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Partner_PlainWindows)->Unit(benchmark::kMillisecond)->Iterations(30);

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

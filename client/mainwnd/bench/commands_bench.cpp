// Figures of the main window's commands, each beside its partner with the
// ratio printed at the end:
// - popup 1111 (the chair's Manage popup) built with each entry's state and
//   tracked to its first paint, vs TrackPopupMenu of the same plain items
//   (aim at most 1.5x and under 5 ms);
// - a language switch relabelling every panel of a logged-in main window
//   with the program's panels, and its repaint, vs the same windows given a
//   text from the language file with SetWindowText and repainted (aim under
//   50 ms);
// - a transfer record's arrival at a headless client to that client's login
//   in the new room, through roomhop, vs a command-line start of Velmora
//   logging in to that room (aim: the partner plus at most 300 ms).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <fstream>
#include <string>
#include <vector>

#include "AppGlobals.h"
#include "ConfPackets.h"
#include "ConfServerDouble.h"
#include "LangText.h"
#include "MainCommands.h"
#include "MainStart.h"
#include "Md5Base64.h"
#include "MnFrm.h"
#include "PromptDlg.h"
#include "RelayRecords.h"
#include "SkinHost.h"
#include "platform_test.h"
#include "RatioReport.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

extern char** environ;

namespace {

const char kAlice[] = "Aurora-7421";
const char kBob[] = "Borealis-3986";

struct Home {
    fs::path dir;
    confdouble::ConfServerDouble server;
    HWND frame = nullptr;
    Home()
    {
        dir = fs::temp_directory_path() / ("commands_bench_" + std::to_string(getpid()));
        fs::create_directories(dir / "Lng");
        for (const char* lang : {"English.ini", "SimplifiedChinese.ini"})
            fs::copy_file(fs::path(VELMORA_SOURCE_DIR) / "resources" / "Lng" / lang, dir / "Lng" / lang);
        fs::create_directory_symlink(fs::path(VELMORA_BIN) / "skins", dir / "skins");
        for (const char* program : {"Velmora", "roomhop"})
            fs::create_symlink(fs::path(VELMORA_BIN) / program, dir / program);
        confdouble::Account a;
        a.name = "alice";
        a.digest = MD5String(kAlice);
        a.userId = 12;
        a.userType = 0;
        server.AddAccount(a);
        confdouble::Account b;
        b.name = "bob";
        b.digest = MD5String(kBob);
        b.userId = 16;
        b.userType = 1;
        server.AddAccount(b);
        server.AddRoom(101, "Project Aurora", 20, 0);
        server.AddRoom(102, "Weekly Planning", 20, 0);
        server.ConfInfo().wMCUID = 1;
        server.Start();
        std::ofstream(dir / "Velmora.ini") << "[ClientInfo]\nLanguage=English\nclientversion=1.0.0.1\nport="
                                           << server.Port() << "\nPromptSeconds=1\nClientTitle=Velmora\n";
        setenv("VELMORA_HOME", dir.c_str(), 1);
        setenv("VELMORA_DISPLAY", "headless", 1);
        PlatformTest_UseHeadlessDisplay();
        PlatformTest_CaptureOutput(TRUE);  // the trace goes to a buffer thrown away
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
    }
    ~Home()
    {
        server.Stop();
        fs::remove_all(dir);
    }
    // alice's main window, logged in to 101, with the program's panels.
    GMnFrm* Main()
    {
        if (g_pMainFrm && frame)
            return g_pMainFrm;
        // Boxes (the media start's, with no media server here) answer at once.
        SetPromptBoxRunner([](const CString&, const CString&, int, int, CWnd*) { return IDOK; });
        CreateMainObject();
        char err[256] = {};
        ST_CONF_LIST_ITEM* list = nullptr;
        int count = 0;
        WORD left = 0;
        bool ok = g_pMainFrm->Connect("127.0.0.1", err) == 0 &&
                  g_pMainFrm->GetConfList("alice", kAlice, &list, count) &&
                  g_pMainFrm->Login(101, "alice", kAlice, left, 0) == 0;
        delete[] list;
        if (!ok || !ShowMainFrame("Velmora"))
            return nullptr;
        // Past the deferred start (a timer of the main window).
        for (auto end = Clock::now() + std::chrono::seconds(1); Clock::now() < end;) {
            PlatformTest_RunUntilIdle();
            ::usleep(1000);
        }
        frame = ::FindWindow(nullptr, "Velmora");
        PlatformTest_TakeConsoleOutput();
        return g_pMainFrm;
    }
};

Home& TheHome()
{
    static Home h;
    return h;
}

// ---- popup 1111 ---------------------------------------------------------------------------

// From the call to the popup's first idle, once it has painted; Escape then
// closes it.
template <class Open>
double SecondsToFirstPaint(Open open)
{
    Clock::time_point t0, painted;
    bool seen = false;
    PlatformTest_SetMenuIdleHook([&] {
        if (!seen)
            painted = Clock::now(), seen = true;
        PlatformTest_Key(VK_ESCAPE, TRUE);
        PlatformTest_Key(VK_ESCAPE, FALSE);
    });
    t0 = Clock::now();
    open();
    PlatformTest_SetMenuIdleHook(nullptr);
    PlatformTest_RunUntilIdle();
    return seen ? std::chrono::duration<double>(painted - t0).count() : -1;
}

void BM_Popup1111(benchmark::State& state)
{
    GMnFrm* m = TheHome().Main();
    if (!m) {
        state.SkipWithError("no main window");
        return;
    }
    for (auto _ : state) {
        double s = SecondsToFirstPaint([&] {
            HMENU menu = BuildControlPanelPopup(m, 1111);
            ::TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_TOPALIGN, 100, 100, 0, m->m_hWnd, nullptr);
            ::DestroyMenu(menu);
        });
        if (s < 0) {
            state.SkipWithError("popup not painted");
            break;
        }
        state.SetIterationTime(s);
    }
}

void BM_PlainPopup(benchmark::State& state)
{
    GMnFrm* m = TheHome().Main();
    if (!m) {
        state.SkipWithError("no main window");
        return;
    }
    // The same entries, their captions as plain strings.
    std::vector<std::pair<UINT, std::string>> items;
    for (const PopupEntry& e : ControlPanelPopup(1111))
        items.push_back({e.id, e.szKey ? std::string(LoadLangText(e.szKey)) : std::string()});
    for (auto _ : state) {
        double s = SecondsToFirstPaint([&] {
            HMENU menu = ::CreatePopupMenu();
            for (auto& [id, text] : items)
                ::AppendMenu(menu, id ? MF_STRING : MF_SEPARATOR, id, id ? text.c_str() : nullptr);
            ::TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_TOPALIGN, 100, 100, 0, m->m_hWnd, nullptr);
            ::DestroyMenu(menu);
        });
        if (s < 0) {
            state.SkipWithError("popup not painted");
            break;
        }
        state.SetIterationTime(s);
    }
}

// ---- language switch ------------------------------------------------------------------------

void RepaintAll(HWND frame)
{
    ::RedrawWindow(frame, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    PlatformTest_RunUntilIdle();
}

int g_windows = 0;

void BM_LanguageSwitch(benchmark::State& state)
{
    GMnFrm* m = TheHome().Main();
    if (!m) {
        state.SkipWithError("no main window");
        return;
    }
    bool chinese = false;
    for (auto _ : state) {
        chinese = !chinese;
        m->SwitchLanguage(chinese ? "Simplified Chinese" : "English");
        RepaintAll(TheHome().frame);
    }
    m->SwitchLanguage("English");
    PlatformTest_TakeConsoleOutput();
}

BOOL CALLBACK RelabelOne(HWND h, LPARAM file)
{
    char text[256];
    ::GetPrivateProfileString("Common", "CTRLS_USERLIST", "", text, sizeof text, (const char*)file);
    ::SetWindowText(h, text);
    ++g_windows;
    return TRUE;
}

void BM_PlainRelabel(benchmark::State& state)
{
    GMnFrm* m = TheHome().Main();
    if (!m) {
        state.SkipWithError("no main window");
        return;
    }
    const std::string files[2] = {(TheHome().dir / "Lng" / "SimplifiedChinese.ini").string(),
                                  (TheHome().dir / "Lng" / "English.ini").string()};
    int pass = 0;
    for (auto _ : state) {
        g_windows = 0;
        ::EnumChildWindows(m->m_hWnd, RelabelOne, (LPARAM)files[pass++ % 2].c_str());
        RepaintAll(TheHome().frame);
    }
    state.counters["windows"] = g_windows;
}

// ---- room transfer ----------------------------------------------------------------------------

// bob's client in a process group of its own, with the password on its
// input; killed with everything it started.
struct Client {
    pid_t pid = 0;
    explicit Client(const char* room)
    {
        int in[2];
        if (::pipe(in) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attr, 0);
        const std::string exe = (TheHome().dir / "Velmora").string();
        std::vector<std::string> args = {exe, "127.0.0.1", "bob", "-", room};
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid, exe.c_str(), &actions, &attr, argv.data(), environ) != 0)
            pid = 0;
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
        ::close(in[0]);
        const std::string line = std::string(kBob) + "\n";
        if (::write(in[1], line.data(), line.size()) != ssize_t(line.size()))
            pid = 0;
        ::close(in[1]);
    }
    ~Client()
    {
        if (pid > 0) {
            ::kill(-pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

// The started client's main window is up and idle: its log shows the end of
// the room's start-up (a client moved to the new room logs seven arguments).
bool BobSettled()
{
    std::ifstream in(TheHome().dir / "log" / "Velmora.log");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text.find("Params Count = 5") != std::string::npos &&
           text.find("InitEx StreamLogin End") != std::string::npos;
}

bool LoginTo(DWORD room)
{
    std::vector<BYTE> req = TheHome().server.LastRequest(CMD_REQ_LOGIN);
    if (req.size() < sizeof(ST_REQUEST_LOGIN))
        return false;
    ST_REQUEST_LOGIN login;
    memcpy(&login, req.data(), sizeof login);
    return login.dwConfID == room && std::string(login.szUserName) == "bob";
}

template <class Poll>
bool Await(Poll poll, const std::function<bool()>& done, int ms = 30000)
{
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (Clock::now() > end)
            return false;
        poll();
        ::usleep(500);
    }
    return true;
}

void BM_TransferThroughRoomhop(benchmark::State& state)
{
    Home& h = TheHome();
    IConfManager* chair = Zel_CreateConfManager();
    char ver[12];
    if (chair->Connect("127.0.0.1", h.server.Port(), "1.0", ver, nullptr) < 0 ||
        chair->Login(101, "alice", std::string(MD5String(kAlice)).c_str(), 0) != 0) {
        state.SkipWithError("the chair cannot log in");
        Zel_DestroyConfManager(chair);
        return;
    }
    auto poll = [&] { chair->Poll(); };
    for (auto _ : state) {
        Client bob("101");
        if (!Await(poll, [&] { return LoginTo(101); }) ||
            !Await(poll, [&] { return h.server.WaitForLoggedIn(2, 0); }) || !Await(poll, BobSettled)) {
            state.SkipWithError("bob did not log in");
            break;
        }
        const int logins = h.server.RequestCount(CMD_REQ_LOGIN);
        ST_TRANSFER_CONF r;
        memset(&r, 0, sizeof r);
        strcpy(r.RoomName, "Weekly Planning");
        strcpy(r.RoomIP, "127.0.0.1");
        strcpy(r.RoomID, "102");
        strcpy(r.UserName, "bob");
        strcpy(r.UserPassw, kBob);
        const auto t0 = Clock::now();
        chair->TransmitData(16, 272, &r, 768);
        if (!Await(poll, [&] { return h.server.RequestCount(CMD_REQ_LOGIN) > logins && LoginTo(102); })) {
            state.SkipWithError("bob did not arrive in 102");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
    }
    Zel_DestroyConfManager(chair);
}

void BM_CommandLineLogin(benchmark::State& state)
{
    Home& h = TheHome();
    for (auto _ : state) {
        const int logins = h.server.RequestCount(CMD_REQ_LOGIN);
        const auto t0 = Clock::now();
        Client bob("102");
        if (!Await([] {}, [&] { return h.server.RequestCount(CMD_REQ_LOGIN) > logins && LoginTo(102); })) {
            state.SkipWithError("bob did not log in");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
    }
}

// The transfer first, while alice's main window is not yet open: the
// double then counts two logged in, the chair and bob.
BENCHMARK(BM_TransferThroughRoomhop)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CommandLineLogin)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Popup1111)->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainPopup)->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LanguageSwitch)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainRelabel)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter rep;
    benchmark::RunSpecifiedBenchmarks(&rep);
    if (HWND frame = TheHome().frame; frame && ::IsWindow(frame))
        ::DestroyWindow(frame);
    PlatformTest_RunUntilIdle();
    delete g_pMainFrm;
    g_pConfSession = nullptr;
    PlatformTest_CaptureOutput(FALSE);
    PrintRatio(rep, "BM_Popup1111/iterations:50/manual_time", "BM_PlainPopup/iterations:50/manual_time",
               "popup 1111 vs plain popup (aim 1.5, < 5 ms)");
    PrintRatio(rep, "BM_LanguageSwitch/iterations:20", "BM_PlainRelabel/iterations:20",
               "language switch vs plain relabel (aim < 50 ms)");
    PrintRatio(rep, "BM_TransferThroughRoomhop/iterations:5/manual_time",
               "BM_CommandLineLogin/iterations:5/manual_time", "transfer vs command-line login (aim +300 ms)");
    auto a = rep.times.find("BM_TransferThroughRoomhop/iterations:5/manual_time");
    auto b = rep.times.find("BM_CommandLineLogin/iterations:5/manual_time");
    if (a != rep.times.end() && b != rep.times.end())
        std::printf("transfer - command-line login = %.0f ms (aim at most 300 ms)\n", a->second - b->second);
    return 0;
}

// Figures of the main window following the room, each beside its partner
// with the ratio printed at the end:
// - 1,000 relayed chat records and 200 joining participants queued at the
//   conference double and drained through the real poll loop (the
//   conference client's Poll, the observers, the dispatcher) into the
//   stand-in panels, vs a loop calling the same stand-ins with the already
//   parsed records (aim: at most 2x the partner per record);
//   The two run in six interleaved rounds; the ratio is of the fastest
//   round of each, on wall time and on the thread's CPU time.
// - the longest single poll tick with 100 chat records queued (aim 5 ms),
//   printed as a counter.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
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
#include "standins/StandInLog.h"
#include "standins/StandIns.h"
#include "RatioReport.h"

namespace fs = std::filesystem;

namespace {

const char kPassword[] = "bench-password";
constexpr int kChats = 1000;
constexpr int kJoins = 200;
constexpr WORD kSender = 204;

std::vector<BYTE> ChatPayload()
{
    std::vector<BYTE> b = {0, 0, 0x80, 0};
    for (const char* p = "Hello everybody, the slides are up now."; *p; ++p) {
        b.push_back(BYTE(*p));
        b.push_back(0);
    }
    b.push_back(0);
    b.push_back(0);
    return b;
}

ST_USER_INFO Joiner(int i)
{
    ST_USER_INFO u{};
    u.wUserID = WORD(2000 + 4 * i);
    snprintf(u.szUserName, sizeof u.szUserName, "Guest %d", i);
    u.bUserType = 1;
    return u;
}

struct Room {
    fs::path dir;
    confdouble::ConfServerDouble server;
    HWND parent = nullptr;
    Room()
    {
        dir = fs::temp_directory_path() / ("events_bench_" + std::to_string(getpid()));
        fs::create_directories(dir);
        fs::create_directory_symlink(fs::path(VELMORA_BIN) / "Lng", dir / "Lng");
        fs::create_directory_symlink(fs::path(VELMORA_BIN) / "skins", dir / "skins");
        // Without the program's language files every text lookup would be a
        // miss, which costs differently.
        if (!fs::exists(dir / "Lng" / "English.ini")) {
            fprintf(stderr, "events_bench: %s missing (build the velmora target)\n",
                    (fs::path(VELMORA_BIN) / "Lng" / "English.ini").c_str());
            exit(1);
        }
        confdouble::Account me;
        me.name = "alice";
        me.digest = MD5String(kPassword);
        me.userId = 12;
        me.userType = 0;
        server.AddAccount(me);
        server.AddRoom(101, "Bench", 600, 0);
        ST_USER_INFO sender{};
        sender.wUserID = kSender;
        strcpy(sender.szUserName, "Emil");
        sender.bUserType = 1;
        server.AddRosterUser(sender);
        server.Start();
        std::ofstream(dir / "Velmora.ini")
            << "[ClientInfo]\nLanguage=English\nclientversion=1.0.0.1\nport=" << server.Port()
            << "\nClientTitle=Velmora\n";
        setenv("VELMORA_HOME", dir.c_str(), 1);
        PlatformTest_UseHeadlessDisplay();
        PlatformTest_CaptureOutput(TRUE);  // console and debug output go to a buffer that is thrown away
        // The trace lines go where the program writes them: its log file.
        if (!UseTraceLogFile()) {
            fprintf(stderr, "events_bench: no trace log file in %s\n", dir.c_str());
            exit(1);
        }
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
        // The main window object logged in, its dialog made and started;
        // the poll loop is driven here, not by its timer; the panels are
        // stand-ins.
        SetPanelFactory(&StandInFactory());
        CreateMainObject();
        char err[256] = {};
        ST_CONF_LIST_ITEM* list = nullptr;
        int count = 0;
        WORD left = 0;
        if (g_pMainFrm->Connect("127.0.0.1", err) != 0 || !g_pMainFrm->GetConfList("alice", kPassword, &list, count) ||
            g_pMainFrm->Login(101, "alice", kPassword, left, 0) != 0) {
            fprintf(stderr, "events_bench: login failed\n");
            exit(1);
        }
        delete[] list;
        parent = ::CreateWindowEx(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, 1280, 1000, nullptr, nullptr, nullptr,
                                  nullptr);
        g_pMainFrm->Create(IDD_MAINDLG, CWnd::FromHandle(parent));
        g_pMainFrm->MoveWindow(0, 0, 1280, 1000);
        g_pMainFrm->Init();
        g_pMainFrm->KillTimer(TIMER_POLL);
        Drain();
    }
    ~Room()
    {
        g_pMainFrm->Release();
        ::DestroyWindow(parent);
        server.Stop();
        fs::remove_all(dir);
    }
    static void Drain()
    {
        PlatformTest_RunUntilIdle();
        PlatformTest_TakeConsoleOutput();
        PlatformTest_TakeDebugOutput();
    }
    // Polls (as the timer does) until the participant count is reached;
    // the longest single tick in ms.
    double PollUntilCount(int users)
    {
        double longest = 0;
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (g_pMainFrm->m_pUserList->GetUserCount() != users && std::chrono::steady_clock::now() < end) {
            auto t0 = std::chrono::steady_clock::now();
            g_pMainFrm->DoOnTime();
            longest = std::max(
                longest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        }
        return longest;
    }
};

Room& TheRoom()
{
    static Room r;
    return r;
}

void BM_ChatsAndJoinsThroughThePollLoop(benchmark::State& state)
{
    Room& r = TheRoom();
    const std::vector<BYTE> chat = ChatPayload();
    const int base = g_pMainFrm->m_pUserList->GetUserCount();
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < kChats; i++)
            r.server.RelayFrom(kSender, 12, 257, chat);
        for (int i = 0; i < kJoins; i++)
            r.server.JoinRosterUser(Joiner(i));
        state.ResumeTiming();
        r.PollUntilCount(base + kJoins);
        state.PauseTiming();
        for (int i = 0; i < kJoins; i++)
            r.server.LeaveRosterUser(Joiner(i).wUserID);
        r.PollUntilCount(base);
        Room::Drain();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * (kChats + kJoins));
}
BENCHMARK(BM_ChatsAndJoinsThroughThePollLoop)->Unit(benchmark::kMillisecond)->Iterations(40)->Repetitions(6);

void BM_Partner_SameStandInsWithParsedRecords(benchmark::State& state)
{
    TheRoom();
    GMnFrm* f = g_pMainFrm;
    const std::vector<BYTE> chat = ChatPayload();
    const WORD chatLen = WORD(chat.size());
    int online = f->m_pUserList->GetUserCount();
    for (auto _ : state) {
        for (int i = 0; i < kChats; i++)
            f->m_pChat->OnRecvChatMsg(12, kSender, chat.data(), chatLen);
        for (int i = 0; i < kJoins; i++) {
            ST_USER_INFO u = Joiner(i);
            f->m_pChat->AddUser(&u);
            f->m_pUserListDlg->AddUser(&u);
            f->m_pStatusBar->SetOnlineCount(++online);
            char line[128];
            snprintf(line, sizeof line, "Participant %s(%u) joined the room.", u.szUserName, u.wUserID);
            f->m_pChat->AddSystemMessage(line);
        }
        state.PauseTiming();
        for (int i = 0; i < kJoins; i++) {
            f->m_pChat->RemoveUser(Joiner(i).wUserID);
            f->m_pUserListDlg->RemoveUser(Joiner(i).wUserID);
        }
        online -= kJoins;
        Room::Drain();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * (kChats + kJoins));
}
BENCHMARK(BM_Partner_SameStandInsWithParsedRecords)->Unit(benchmark::kMillisecond)->Iterations(40)->Repetitions(6);

// 100 chat records queued, then the ticks that drain them: the longest
// single tick is the figure (a tick blocks the user interface).
void BM_LongestTickWith100Queued(benchmark::State& state)
{
    Room& r = TheRoom();
    const std::vector<BYTE> chat = ChatPayload();
    const int base = g_pMainFrm->m_pUserList->GetUserCount();
    double longest = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < 100; i++)
            r.server.RelayFrom(kSender, 12, 257, chat);
        // The end marker: one joiner after the records.
        r.server.JoinRosterUser(Joiner(0));
        state.ResumeTiming();
        longest = std::max(longest, r.PollUntilCount(base + 1));
        state.PauseTiming();
        r.server.LeaveRosterUser(Joiner(0).wUserID);
        r.PollUntilCount(base);
        Room::Drain();
        state.ResumeTiming();
    }
    state.counters["longest_tick_ms"] = longest;
}
BENCHMARK(BM_LongestTickWith100Queued)->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace

int main(int argc, char** argv)
{
    // Ours and the partner in interleaved rounds, each keeping its fastest:
    // the load of a shared machine then weighs on both alike.
    std::vector<char*> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    RatioReporter rep;
    benchmark::RunSpecifiedBenchmarks(&rep);
    PrintRatio(rep, "BM_ChatsAndJoinsThroughThePollLoop/iterations:40/repeats:6",
               "BM_Partner_SameStandInsWithParsedRecords/iterations:40/repeats:6",
               "1,000 chats + 200 joins through Poll vs the same stand-in calls (aim 2x)");
    PrintCpuRatio(rep, "BM_ChatsAndJoinsThroughThePollLoop/iterations:40/repeats:6",
                  "BM_Partner_SameStandInsWithParsedRecords/iterations:40/repeats:6",
                  "1,000 chats + 200 joins through Poll vs the same stand-in calls (aim 2x)");
    return 0;
}

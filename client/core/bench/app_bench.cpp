// Application-core figures, each beside its partner with the ratio printed
// at the end: a language text from a full-size language file (kept parsed
// while unchanged) vs reading the file and finding the key by hand, and beside the file
// parsed once into a hash table, side by side; relabelling a
// 30-control dialog vs setting the same 31 texts; connect, room list and
// login with 200 participants through the wrapper vs the conference client
// called directly; a trace line into a pipe vs snprintf and write().
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <unordered_map>

#include "AppGlobals.h"
#include "ConfServerDouble.h"
#include "DebugLog.h"
#include "Md5Base64.h"
#include "NullConfSession.h"
#include "platform_test.h"
#include "RatioReport.h"
#include "SideBySide.h"

namespace fs = std::filesystem;

namespace {

const char kPassword[] = "bench-password";

// A program folder with a 240-key language file and the main ini.
struct BenchHome {
    fs::path dir;
    WORD port = 0;
    BenchHome()
    {
        dir = fs::temp_directory_path() / ("velapp_bench_" + std::to_string(getpid()));
        fs::create_directories(dir / "Lng");
        std::ofstream f(dir / "Lng" / "English.ini");
        f << "[ClientInfo]\nLanguage=English\n[StrInfo]\n";
        for (int i = 0; i < 210; i++)
            f << "CTRLS_MES" << i << "=Message number " << i
              << " of the program, with a little more text\\nand a line\n";
        for (int c = 0; c < 30; c++)
            f << "CTRL_IDD500_" << (1000 + c) << "=Control " << c << "\n";
        f << "CTRL_IDD500_Title=Dialog title\n";
        f.close();
        setenv("VELMORA_HOME", dir.c_str(), 1);
        g_strLangFile = (dir / "Lng" / "English.ini").c_str();
        // A language file is read as parsed only once it has settled for two
        // seconds (a fresher file is read again on every call): wait, as an
        // installed file would have.
        std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    }
    ~BenchHome() { fs::remove_all(dir); }
};

BenchHome& Home()
{
    static BenchHome h;
    return h;
}

void BM_LoadLangText_240Keys(benchmark::State& state)
{
    Home();
    for (auto _ : state)
        benchmark::DoNotOptimize(LoadLangText("CTRLS_MES200"));
}
BENCHMARK(BM_LoadLangText_240Keys);

// Partner: read the file and find the line by hand.
void BM_LangPartner_ReadAndFind(benchmark::State& state)
{
    std::string path = (Home().dir / "Lng" / "English.ini").string();
    for (auto _ : state) {
        FILE* f = fopen(path.c_str(), "rb");
        char buf[65536];
        size_t n = fread(buf, 1, sizeof buf - 1, f);
        fclose(f);
        buf[n] = 0;
        const char* p = strstr(buf, "\nCTRLS_MES200=");
        std::string value;
        if (p) {
            p += 14;
            value.assign(p, strcspn(p, "\r\n"));
        }
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_LangPartner_ReadAndFind);

// Side by side: a language text beside the same file parsed once into a
// hash table and looked up there.
void BM_LoadLangTextVsParsedTable(benchmark::State& state)
{
    Home();
    std::unordered_map<std::string, std::string> table;
    {
        std::ifstream in(Home().dir / "Lng" / "English.ini");
        std::string line;
        while (std::getline(in, line)) {
            size_t eq = line.find('=');
            if (eq != std::string::npos)
                table.emplace(line.substr(0, eq), line.substr(eq + 1));
        }
    }
    std::string key = "CTRLS_MES200";
    SideBySide(
        state, [&] { benchmark::DoNotOptimize(LoadLangText("CTRLS_MES200")); },
        [&] {
            auto it = table.find(key);
            std::string v = it == table.end() ? std::string() : it->second;
            benchmark::DoNotOptimize(v);
        });
}
BENCHMARK(BM_LoadLangTextVsParsedTable);

LRESULT CALLBACK PlainProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    return DefWindowProc(h, m, w, l);
}

struct Dialog30 {
    HWND dlg = nullptr;
    std::vector<HWND> children;
    Dialog30()
    {
        PlatformTest_UseHeadlessDisplay();
        WNDCLASSA wc{};
        wc.lpfnWndProc = PlainProc;
        wc.lpszClassName = "VelappBenchPlain";
        RegisterClassA(&wc);
        dlg = CreateWindowExA(0, "VelappBenchPlain", "t", WS_POPUP, 0, 0, 300, 300, nullptr, nullptr, nullptr, nullptr);
        for (int c = 0; c < 30; c++)
            children.push_back(CreateWindowExA(0, "VelappBenchPlain", "x", WS_CHILD, 0, c * 8, 50, 8, dlg,
                                               (HMENU)(INT_PTR)(1000 + c), nullptr, nullptr));
    }
    ~Dialog30() { DestroyWindow(dlg); }
};

void BM_RelabelDialog30(benchmark::State& state)
{
    Home();
    Dialog30 d;
    CWnd w(d.dlg);
    for (auto _ : state)
        LoadDlgLangText(&w, 500);
    w.m_hWnd = nullptr;
    state.counters["dialogs_per_16ms"] =
        benchmark::Counter(double(state.iterations()) * 0.016, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RelabelDialog30);

// Partner: the same 31 window texts set directly.
void BM_RelabelPartner_SetTexts(benchmark::State& state)
{
    Dialog30 d;
    for (auto _ : state) {
        SetWindowTextA(d.dlg, "Dialog title");
        for (int c = 0; c < 30; c++) {
            char t[32];
            snprintf(t, sizeof t, "Control %d", c);
            SetWindowTextA(d.children[size_t(c)], t);
        }
    }
}
BENCHMARK(BM_RelabelPartner_SetTexts);

// A conference double with one room, an account and 200 participants.
struct Conference {
    confdouble::ConfServerDouble server;
    Conference()
    {
        server.SetServerVersion("2.1");
        server.AddRoom(1, "Bench room", 500, 200);
        confdouble::Account a;
        a.name = "bench";
        a.digest = MD5String(kPassword);
        a.userId = 4000;
        server.AddAccount(a);
        for (int i = 0; i < 199; i++) {
            ST_USER_INFO u{};
            u.wUserID = WORD(8 + i * 4);
            snprintf(u.szUserName, sizeof u.szUserName, "user%d", i);
            u.device.bHasVideo = 1;
            server.AddRosterUser(u);
        }
        server.SetUserBatchSize(50);
        WORD port = server.Start();
        std::ofstream(Home().dir / "Velmora.ini") << "[ClientInfo]\nclientversion=2.1\nport=" << port << "\n";
    }
    ~Conference() { server.Stop(); }
};

void BM_ConnectListLogin200(benchmark::State& state)
{
    Home();
    Conference conf;
    PlatformTest_CaptureOutput(TRUE);  // keep the trace lines off the figures' console
    for (auto _ : state) {
        NullConfSession s;
        char err[256];
        ST_CONF_LIST_ITEM* list = nullptr;
        int count = 0;
        WORD left = 0;
        if (s.Connect("127.0.0.1", err) != 0 || !s.GetConfList("bench", kPassword, &list, count) ||
            s.Login(1, "bench", kPassword, left, 0) != 0) {
            state.SkipWithError("login failed");
            break;
        }
        delete[] list;
        s.LogOutConf();
        PlatformTest_TakeConsoleOutput();
    }
    PlatformTest_CaptureOutput(FALSE);
}
BENCHMARK(BM_ConnectListLogin200)->Unit(benchmark::kMillisecond);

// Partner: the conference client called directly.
void BM_ConnectListLoginPartner_Client(benchmark::State& state)
{
    Home();
    Conference conf;
    for (auto _ : state) {
        IConfManager* m = Zel_CreateConfManager();
        char ver[12];
        ST_SERVER_ADDR* servers = nullptr;
        ST_CONF_LIST_ITEM* list = nullptr;
        int count = 0;
        char digest[33];
        memcpy(digest, MD5String(kPassword), 33);
        if (m->Connect("127.0.0.1", conf.server.Port(), "2.1", ver, &servers) < 0 ||
            m->GetConfList("bench", digest, &list, &count) != 0 || m->Login(1, "bench", digest, 0) != 0) {
            state.SkipWithError("login failed");
            Zel_DestroyConfManager(m);
            break;
        }
        free(servers);
        m->FreeConfList();
        m->Close();
        Zel_DestroyConfManager(m);
    }
}
BENCHMARK(BM_ConnectListLoginPartner_Client)->Unit(benchmark::kMillisecond);

// Standard output redirected into a pipe that a thread drains.
struct PipeStdout {
    int saved = -1, fds[2] = {-1, -1};
    std::thread drain;
    PipeStdout()
    {
        fflush(stdout);
        if (pipe(fds))
            return;
        saved = dup(1);
        dup2(fds[1], 1);
        drain = std::thread([r = fds[0]] {
            char buf[65536];
            while (read(r, buf, sizeof buf) > 0) {}
        });
    }
    ~PipeStdout()
    {
        fflush(stdout);
        dup2(saved, 1);
        close(saved);
        close(fds[1]);
        drain.join();
        close(fds[0]);
    }
};

void BM_WriteLog_Pipe(benchmark::State& state)
{
    PipeStdout p;
    int i = 0;
    for (auto _ : state)
        WriteLog("RecvVideo = %d \n", i++);
}
BENCHMARK(BM_WriteLog_Pipe);

void BM_WriteLogPartner_SnprintfWrite(benchmark::State& state)
{
    PipeStdout p;
    int i = 0;
    for (auto _ : state) {
        char buf[64];
        int n = snprintf(buf, sizeof buf, "RecvVideo = %d \r\n", i++);
        benchmark::DoNotOptimize(write(1, buf, size_t(n)));
    }
}
BENCHMARK(BM_WriteLogPartner_SnprintfWrite);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter rep;
    benchmark::RunSpecifiedBenchmarks(&rep);
    PrintRatio(rep, "BM_LoadLangText_240Keys", "BM_LangPartner_ReadAndFind", "language text vs read+find");
    PrintRatio(rep, "BM_RelabelDialog30", "BM_RelabelPartner_SetTexts", "relabel vs set texts");
    PrintRatio(rep, "BM_ConnectListLogin200", "BM_ConnectListLoginPartner_Client",
               "wrapper login vs client (aim 20 ms)");
    PrintRatio(rep, "BM_WriteLog_Pipe", "BM_WriteLogPartner_SnprintfWrite", "trace line vs snprintf+write");
    benchmark::Shutdown();
    return 0;
}

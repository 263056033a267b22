// Board pages through the file server on loopback: ten JPEG pages of
// 1,600 x 1,200 shared by A (upload, announcement) until B's first page
// arrived and until all ten arrived, through the file exchange managers and
// their boxes. Partner: the bare transfer library, Ftp_SendFileEx of the
// same files and then Ftp_RecFileEx of them, polled every millisecond; and
// the same at the boxes' own pace (each start 10 ms after it is asked, the
// status asked every 50 ms), which tells what the boards' path costs beyond
// the timers the boxes are built with.
#include "CmdMgr.h"
#include "DataServerDouble.h"
#include "FileServerDouble.h"
#include "FileTrsMgr.h"
#include "PageStore.h"
#include "SlateModule.h"
#include "WBParts.h"
#include "gdiimage.h"
#include "parcelnet.h"
#include "platform_internal.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPages = 10;
double g_shareMs = 0, g_bareMs = 0, g_pacedMs = 0;

long FileSize(const std::string& path)
{
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        return -1;
    fseek(f, 0, SEEK_END);
    long n = ftell(f);
    fclose(f);
    return n;
}

std::string velmora_MapPath(const std::string& win)
{
    return velmora::MapPath(win.c_str());
}

void PumpUntil(const std::function<bool()>& done, int timeoutMs = 30000)
{
    auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done() && Clock::now() < end) {
        MSG m;
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessage(&m);
        }
        if (!done())
            Sleep(1);
    }
}

class BenchFrame : public IWBFrameCore {
public:
    BOOL Create(HWND) override
    {
        WNDCLASS wc = {};
        wc.lpfnWndProc = DefWindowProc;
        wc.lpszClassName = "WBFilesBenchFrame";
        RegisterClass(&wc);
        m_hwnd = CreateWindowEx(0, wc.lpszClassName, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
        return m_hwnd != nullptr;
    }
    HWND GetHwnd() const override { return m_hwnd; }
    void SetMeetingId(DWORD) override {}
    void SetCmdMgr(CCmdMgr*) override {}
    void SetFileTrsCore(IFileTrsCore*) override {}
    void ReloadTexts() override {}
    void ReloadConvertDlgTexts() override {}
    void Uninit() override {}
    IWBFrame* GetWBFrame() override { return nullptr; }
    void AnnounceDocBoard(DWORD, const BYTE* docId, DWORD, BYTE, BYTE, const char*) override
    {
        memcpy(lastDoc, docId, 16);
        announced = true;
    }
    int RepaintReceivedPage(DWORD, int page) override
    {
        if (page == 0 && firstPage == Clock::time_point())
            firstPage = Clock::now();
        return 1;
    }
    HWND m_hwnd = nullptr;
    BYTE lastDoc[16] = {};
    bool announced = false;
    Clock::time_point firstPage;
};

struct Client {
    BenchFrame frame;
    CCmdMgr cmd;
    CFileTrsMgr files;
    bool Start(uint16_t port, DWORD user)
    {
        frame.Create(nullptr);
        cmd.SetWBFrame(frame.GetHwnd());
        cmd.SetFileTrsMgr(&files);
        files.SetCmdMgr(&cmd);
        files.SetFrame(&frame);
        files.SetMeetingId(5);
        if (!cmd.Connect("127.0.0.1", port))
            return false;
        cmd.SetLoginInfo(5, user, 0);
        return true;
    }
};

struct Setup {
    filedouble::FileServerDouble fileServer;
    datadouble::DataServerDouble data;
    Client a, b;
    std::vector<std::string> pages;
    std::vector<long> sizes;
    std::string location;
    bool ok = false;
    Setup()
    {
        SlateModuleInit();
        uint16_t fp = fileServer.Start();
        uint16_t dp = data.Start();
        data.SetFileServerPort(fp);
        location = "127.0.0.1:" + std::to_string(fp) + ":0;";
        SlateSetDataServerHost("127.0.0.1");
        ok = fp && dp && a.Start(dp, 1) && b.Start(dp, 2);
        // Pages of busy content, about 200 KB each as JPEG.
        EnsureWBTempFolder();
        for (int i = 0; i < kPages && ok; i++) {
            BITMAPINFO bi = {};
            bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 1600, -1200, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
            BYTE* bits = nullptr;
            HBITMAP bmp = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, (void**)&bits, nullptr, 0);
            uint32_t seed = 12345u + uint32_t(i);
            for (int y = 0; y < 1200; y++)
                for (int x = 0; x < 1600 * 3; x++) {
                    seed = seed * 1664525u + 1013904223u;
                    bits[y * 4800 + x] = BYTE(((x / 3 + y) & 255) / 2 + ((seed >> 24) & 15));
                }
            std::string path = "/tmp/wbfiles_bench_" + std::to_string(i) + ".jpg";
            velmora::SaveBitmapJpeg(bmp, path.c_str(), 80);
            DeleteObject(bmp);
            pages.push_back(path);
            sizes.push_back(FileSize(path));
        }
    }
};

Setup& S()
{
    static Setup s;
    return s;
}

void BM_ShareToFirstPageAndAll(benchmark::State& st)
{
    Setup& s = S();
    if (!s.ok) {
        st.SkipWithError("set-up failed");
        return;
    }
    double firstMs = 0, allMs = 0;
    int n = 0;
    for (auto _ : st) {
        std::vector<char*> paths;
        for (std::string& p : s.pages)
            paths.push_back(p.data());
        BYTE folder[16] = {};
        SIZE size{1600, 1200};
        s.a.frame.announced = false;
        s.b.frame.firstPage = Clock::time_point();
        auto t0 = Clock::now();
        s.a.files.StartSendFiles(nullptr, 7, folder, 0, 1, "deck", &size, paths.data(), kPages, 5, TRUE);
        PumpUntil([&] { return s.a.frame.announced; });
        std::vector<std::string> names;
        for (int i = 0; i < kPages; i++)
            names.push_back(WBTempFolder() + "bench_" + std::to_string(i));
        std::vector<char*> np;
        for (std::string& nm : names)
            np.push_back(nm.data());
        s.b.files.StartRecvFiles(nullptr, 8, s.a.frame.lastDoc, 6749, 0, np.data(), kPages, s.location.c_str(), 5,
                                 "deck", 0);
        CDlgFileRec* rec = s.b.files.FindRecvTask(8);
        PumpUntil([&] { return rec->m_nTaskId != 0; });
        // As a board on page 0 asks, then the rest in order.
        for (int i : {0, -2, 2, -1, 1, 0})
            rec->PrioritizeFile(i);
        for (int i = 3; i < kPages; i++)
            rec->PrioritizeFile(i);
        // B's first page is there when its file is whole (the receive box
        // reports pages to a board only).
        std::string first = velmora_MapPath(names[0]);
        Clock::time_point tFirst;
        PumpUntil([&] {
            if (tFirst == Clock::time_point() && FileSize(first) == s.sizes[0])
                tFirst = Clock::now();
            return s.b.files.RecvTaskCount() == 0;
        });
        auto t1 = Clock::now();
        if (tFirst == Clock::time_point())
            tFirst = t1;
        firstMs += std::chrono::duration<double, std::milli>(tFirst - t0).count();
        allMs += std::chrono::duration<double, std::milli>(t1 - t0).count();
        n++;
    }
    st.counters["first_page_ms"] = firstMs / n;
    st.counters["all_pages_ms"] = allMs / n;
    g_shareMs = allMs / n;
}
BENCHMARK(BM_ShareToFirstPageAndAll)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

// The partner: the same files through the bare library, polled every
// pollMs; each transfer started startMs after it is asked.
double BareSendThenReceive(benchmark::State& st, int startMs, int pollMs)
{
    Setup& s = S();
    if (!s.ok) {
        st.SkipWithError("set-up failed");
        return 0;
    }
    std::vector<const char*> paths;
    for (std::string& p : s.pages)
        paths.push_back(p.c_str());
    std::vector<std::string> names;
    for (int i = 0; i < kPages; i++)
        names.push_back("/tmp/wbfiles_bench_rx_" + std::to_string(i));
    std::vector<const char*> np;
    for (std::string& nm : names)
        np.push_back(nm.c_str());
    uint32_t fileNo = 1000;
    auto wait = [&](int id, bool send) {
        for (;;) {
            int index = 0, percent = 0, done = 0;
            uint32_t r = uint32_t(send ? Ftp_GetSendStatus(id, &index, &percent, &done)
                                       : Ftp_GetRecvStatus(id, &index, &percent, &done));
            if (r < 0xF0000000u || r == FTP_STATUS_CONNECTFAIL || done == kPages)
                return;
            Sleep(pollMs);
        }
    };
    double total = 0;
    int n = 0;
    for (auto _ : st) {
        auto t0 = Clock::now();
        char id[16] = {};
        memcpy(id, &++fileNo, 4);
        Sleep(startMs);
        int t = Ftp_SendFileEx(5, id, 6749, paths.data(), "127.0.0.1", s.fileServer.Port(), kPages, 0, 0);
        wait(t, true);
        Ftp_StopSend(t);
        Sleep(startMs);
        int r = Ftp_RecFileEx(5, id, 6749, np.data(), "127.0.0.1", s.fileServer.Port(), kPages, 0, 0);
        wait(r, false);
        Ftp_StopRec(r);
        total += std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        n++;
    }
    return n ? total / n : 0;
}
void BM_BareSendThenReceive(benchmark::State& st)
{
    g_bareMs = BareSendThenReceive(st, 0, 1);
}
BENCHMARK(BM_BareSendThenReceive)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
void BM_BareAtTheBoxesPace(benchmark::State& st)
{
    g_pacedMs = BareSendThenReceive(st, 10, 50);
}
BENCHMARK(BM_BareAtTheBoxesPace)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printf("page size %ld bytes\n", S().sizes.empty() ? 0L : S().sizes[0]);
    if (g_bareMs > 0)
        printf("all pages through the boards %.1f ms, bare library %.1f ms: ratio %.2f\n", g_shareMs, g_bareMs,
               g_shareMs / g_bareMs);
    if (g_pacedMs > 0)
        printf("all pages through the boards %.1f ms, bare library at the boxes' pace %.1f ms: ratio %.2f\n",
               g_shareMs, g_pacedMs, g_shareMs / g_pacedMs);
    fflush(stdout);  // the servers' threads may still be ending when main returns
    return 0;
}

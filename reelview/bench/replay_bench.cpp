// Figures of recording and replay, each beside its partner run:
//  - open to the first record of a 200 MB record file whose writer was
//    killed (the reader walks the records after its last index entry),
//    beside the same file closed cleanly (aim: at most 20 ms more);
//  - the conference recorder fed five streams from three threads, beside
//    OrvRecWtr_Write called directly from the same threads (aim: at least
//    0.9 times the records per second).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "ConfRecorder.h"
#include "play/tapeplay.h"
#include "platform_test.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string Dir()
{
    static std::string dir = [] {
        std::string d = (std::filesystem::temp_directory_path() / "velmora_replay_bench").string();
        std::filesystem::create_directories(d);
        setenv("VELMORA_HOME", d.c_str(), 1);
        PlatformTest_CaptureOutput(TRUE);
        return d;
    }();
    return dir;
}

void AddStreams(HRECWRITER h)
{
    for (WORD id : {2, 3, 5, 6, 7}) {
        REC_STREAM_TYPE t = {};
        t.wID = id;
        OrvRecWtr_AStreTp(h, &t);
    }
}

// A clean 200 MB file and a copy as a killed writer leaves it: the play
// length not yet written, the last record cut.
void MakeFiles(std::string* clean, std::string* killed)
{
    *clean = Dir() + "/clean.zelv";
    *killed = Dir() + "/killed.zelv";
    if (std::filesystem::exists(*killed))
        return;
    HRECWRITER h = OrvRecWtr_Create(clean->c_str());
    AddStreams(h);
    std::vector<BYTE> p(8000, 0x5A);
    const size_t records = 200u * 1000 * 1000 / 8012;
    for (size_t i = 0; i < records; ++i)
        OrvRecWtr_Write(h, 3, 1, p.data(), WORD(p.size()));
    OrvRecWtr_Close(h);
    std::filesystem::copy_file(*clean, *killed, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::resize_file(*killed, std::filesystem::file_size(*killed) - 5);
    std::fstream f(*killed, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(4);
    const DWORD zero = 0;
    f.write(reinterpret_cast<const char*>(&zero), 4);
}

struct FirstRecord {
    std::mutex mu;
    std::condition_variable cv;
    bool got = false;
};
int OnRecord(DWORD_PTR user, WORD, DWORD, BYTE*, DWORD, DWORD)
{
    auto* f = reinterpret_cast<FirstRecord*>(user);
    std::lock_guard<std::mutex> g(f->mu);
    f->got = true;
    f->cv.notify_all();
    return 0;
}

double OpenToFirstRecordMs(const std::string& path)
{
    FirstRecord f;
    auto t0 = Clock::now();
    HRECREADER h = OrvRecRdr_Open(path.c_str(), &OnRecord, reinterpret_cast<DWORD_PTR>(&f));
    if (!h)
        return -1;
    OrvRecRdr_Play(h);
    {
        std::unique_lock<std::mutex> lk(f.mu);
        f.cv.wait(lk, [&] { return f.got; });
    }
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    OrvRecRdr_Close(h);
    return ms;
}

void BM_OpenKilledBesideClean(benchmark::State& state)
{
    std::string clean, killed;
    MakeFiles(&clean, &killed);
    double c = 0, k = 0;
    int n = 0;
    for (auto _ : state) {
        c += OpenToFirstRecordMs(clean);
        k += OpenToFirstRecordMs(killed);
        ++n;
    }
    state.counters["clean_ms"] = c / n;
    state.counters["killed_ms"] = k / n;
    state.counters["extra_ms"] = (k - c) / n;
}
BENCHMARK(BM_OpenKilledBesideClean)->Iterations(5)->Unit(benchmark::kMillisecond);

// Three threads, five streams: the engine's (audio and video), the screen
// recorder's, the streaming library's; records of their usual sizes.
template <class Audio, class Video, class Screen, class Stream>
double RecordsPerSecond(int each, Audio audio, Video video, Screen screen, Stream stream)
{
    std::vector<BYTE> a(86), v(1100), s(4000), m(700);
    auto t0 = Clock::now();
    std::thread t1([&] {
        for (int i = 0; i < each; ++i) {
            audio(a);
            video(v);
        }
    });
    std::thread t2([&] {
        for (int i = 0; i < each; ++i)
            screen(s);
    });
    std::thread t3([&] {
        for (int i = 0; i < each; ++i)
            stream(m);
    });
    t1.join(), t2.join(), t3.join();
    return 4.0 * each / std::chrono::duration<double>(Clock::now() - t0).count();
}

void BM_RecorderBesideWriter(benchmark::State& state)
{
    const int each = 20000;
    double viaRecorder = 0, direct = 0;
    for (auto _ : state) {
        {
            CConfRecorder r;
            r.Open((Dir() + "/recorder.zelv").c_str());
            for (WORD id : {2, 3, 5, 6, 7}) {
                REC_STREAM_TYPE t = {};
                t.wID = id;
                r.AddStreamType(&t);
            }
            viaRecorder += RecordsPerSecond(
                each, [&](std::vector<BYTE>& p) { r.OnAudioData(1, p.data(), int(p.size())); },
                [&](std::vector<BYTE>& p) { r.OnVideoData(TRUE, p.data(), int(p.size())); },
                [&](std::vector<BYTE>& p) { r.OnScreenData(1, p.data(), int(p.size())); },
                [&](std::vector<BYTE>& p) { r.OnStreamData(1, p.data(), int(p.size())); });
            r.Close();
        }
        {
            HRECWRITER h = OrvRecWtr_Create((Dir() + "/direct.zelv").c_str());
            AddStreams(h);
            direct += RecordsPerSecond(
                each, [&](std::vector<BYTE>& p) { OrvRecWtr_Write(h, 2, 1, p.data(), WORD(p.size())); },
                [&](std::vector<BYTE>& p) { OrvRecWtr_Write(h, 3, 1, p.data(), WORD(p.size())); },
                [&](std::vector<BYTE>& p) { OrvRecWtr_Write(h, 5, 1, p.data(), WORD(p.size())); },
                [&](std::vector<BYTE>& p) { OrvRecWtr_Write(h, 7, 1, p.data(), WORD(p.size())); });
            OrvRecWtr_Close(h);
        }
        PlatformTest_TakeDebugOutput();
    }
    state.counters["recorder_rec_per_s"] = viaRecorder / state.iterations();
    state.counters["writer_rec_per_s"] = direct / state.iterations();
    state.counters["ratio"] = viaRecorder / direct;
}
BENCHMARK(BM_RecorderBesideWriter)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

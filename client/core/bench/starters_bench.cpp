// The media start of a second client, on the manual clock, two processes in
// lockstep (20 ms steps) against the conference double with the demo's open
// floor and the media pair on loopback:
// - Product: A's and B's real main windows (the clients of
//   velmainwnd_media_tests), A logged in and sending nothing yet; from B's
//   deferred start to A's first picture in B's window and A's first sound at
//   B's speaker.
// - Partner: the bare engine sequence, two media controls through the
//   engine's exports only, with the audio settings the product's device page
//   applies: from B's LoginMediaServer (A capturing, told to send once B
//   asks) to A's first sound at B's speaker.
// - CPU of B, logged in, showing A's CIF video and its own preview, over 4 s of
//   its clock, as a share of one core (aim 10 %).
#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "ConfServerDouble.h"
#include "MediaServerDouble.h"
#include "Md5Base64.h"
#include "SteppedClient.h"
#include "avengine.h"
#include "platform_test.h"

namespace fs = std::filesystem;

namespace {

constexpr WORD kAlice = 8, kBob = 12;

// ---- the partner's client process ---------------------------------------------------------

struct Notify : IMediaControlNotify {
    std::atomic<bool> in{false};
    void OnLoginResult(BOOL ok) override { in = ok != 0; }
    void OnTransportMode(BOOL) override {}
    void OnStartSendVideo(WORD, BOOL) override {}
    void OnChangeVideoSize(WORD, WORD) override {}
    void OnStopSendVideo(WORD, BOOL) override {}
    void OnStartSendAudio(BOOL) override {}
    void OnStopSendAudio(BOOL) override {}
};

int RunBare(bool isA, uint16_t port, uint32_t access)
{
    PlatformTest_UseManualClock();
    PlatformTest_UseHeadlessDisplay();
    PlatformTest_MediaUseVirtualDevices(1, 1);
    if (isA) {
        // A steady tone, as the product run's A sends: the first sound at B
        // is the first sound A sent, not the end of a pause in speech.
        PlatformTest_MediaCaptureTone(0, 440, 8000);
    } else {
        PlatformTest_MediaCaptureSilence(0);
    }
    IMediaControl* mc = OrvMedia_CreateMediaControl(0);
    if (!mc)
        return 2;
    Notify n;
    mc->SetNotify(&n);
    IAudioStream* audio = mc->GetAudioStream();
    // The audio settings the device page gives the product's engine from a
    // fresh ini: codec 6, noise suppression, echo cancellation, no gain
    // control, FEC type 2, voice detection, automatic volume. FEC's group
    // and start-up prefill alone put about 200 ms before the first sound.
    for (auto [id, value] : {std::pair{107, 6}, {1, 1}, {2, 1}, {3, 0}, {104, 2}, {103, 1}, {4, 1}})
        audio->SetParam(id, &value);
    const ULONGLONG login = PlatformTest_ClockNow();
    if (!mc->LoginMediaServer(isA ? kAlice : kBob, "127.0.0.1", port, access))
        return 3;
    bool started = false;
    printf("ready\n");
    fflush(stdout);
    bool stepped = true;
    steppedclient::Serve([&](const std::string& cmd) -> std::string {
        if (cmd == "times") {
            ULONGLONG firstMs = 0, sound = 0;
            const std::vector<short> heard = PlatformTest_MediaPlayed(0, false, &firstMs);
            const int rate = PlatformTest_MediaPlayedRate(0);
            for (size_t i = 0; rate > 0 && i < heard.size() && !sound; i++)
                if (std::abs(int(heard[i])) > 300)
                    sound = firstMs + i * 1000 / size_t(rate);
            char out[96];
            snprintf(out, sizeof out, "start %llu sound %llu", (unsigned long long)login, (unsigned long long)sound);
            return out;
        }
        stepped = PlatformTest_MediaAdvance(20, 20);
        if (!started && n.in) {  // logged in: A captures, B asks for A's sound
            started = true;
            if (isA) {
                audio->StartCapture(0);
            } else {
                mc->StartRecvAudio(kAlice, 0);
                audio->StartPlay(0);
            }
        }
        return stepped ? "ok" : "";
    });
    steppedclient::WhileClockMoves([&] {
        audio->StopCapture();
        audio->StopPlay();
        OrvMedia_DestroyMediaControl(mc);
    });
    return stepped ? 0 : 7;
}

// ---- the bench process --------------------------------------------------------------------

struct Doubles {
    confdouble::ConfServerDouble conf;
    mediadouble::MediaServers media;
    bool Start()
    {
        for (auto [name, id, pw, type] :
             {std::tuple{"alice", kAlice, "Aurora-7421", 0}, std::tuple{"bob", kBob, "Borealis-3986", 1}}) {
            confdouble::Account a;
            a.name = name;
            a.digest = MD5String(pw);
            a.userId = id;
            a.userType = BYTE(type);
            conf.AddAccount(a);
        }
        conf.AddRoom(101, "Project Aurora", 20, 2);
        conf.SetFloorOpen(true);
        if (!media.Start(conf.ConfInfo().GwAVPwd))
            return false;
        media.control.SetSendWhileReceived(true);
        conf.ConfInfo().OrvAVSrvPort = media.control.Port();
        return conf.Start() != 0;
    }
};

// Steps A then B (once what A sent has passed the doubles) until pred holds.
template <class F> bool StepUntil(Doubles& d, ChildProcess& a, ChildProcess* b, int n, F pred)
{
    auto step = [](ChildProcess& p) { return p.Send("step") && p.WaitLine() == "ok"; };
    for (int i = 0; i < n; i++) {
        if (pred())
            return true;
        if (!step(a))
            return false;
        if (b && (!d.media.stream.WaitQuiet() || !d.media.control.WaitQuiet() || !step(*b)))
            return false;
    }
    return pred();
}

std::string Ask(ChildProcess& p, const std::string& cmd)
{
    p.Send(cmd);
    return p.WaitLine();
}

double g_pictureMs = -1, g_soundMs = -1, g_bareMs = -1, g_cpuShare = -1;

fs::path Home(const char* who)
{
    fs::path home = fs::temp_directory_path() / ("starters_bench_" + std::to_string(getpid()) + "_" + who);
    fs::remove_all(home);
    fs::create_directories(home / "Lng");
    fs::copy_file(fs::path(VELMORA_SOURCE_DIR) / "resources" / "Lng" / "English.ini", home / "Lng" / "English.ini");
    return home;
}

void BM_SecondClientMediaStart(benchmark::State& state)
{
    for (auto _ : state) {
        Doubles d;
        if (!d.Start()) {
            state.SkipWithError("doubles");
            return;
        }
        const std::string client = std::string(VELMORA_TEST_BIN_DIR) + "/velmainwnd_media_tests";
        fs::path ha = Home("a"), hb = Home("b");
        for (const fs::path& h : {ha, hb})
            std::ofstream(h / "Velmora.ini") << "[ClientInfo]\nLanguage=English\nclientversion=1.0.0.1\nport="
                                             << d.conf.Port() << "\nClientTitle=Velmora\n"
                                             // A's camera at CIF: the virtual camera's size and
                                             // the device page's entry for it.
                                             << "[VideoDevice_1]\nVideoSize=2\nVideoCodec=2\nLevelRate=8\n";
        setenv("VELMORA_CLIENT_CAMERA", "virtual:352x288:numbered", 1);
        setenv("VELMORA_CLIENT_TONE", "1", 1);
        ChildProcess a, b;
        a.Start(client, {"--client", "alice", "Aurora-7421", ha.string(), "0", "-", "English.ini"});
        if (a.WaitLine() != "ready" || !StepUntil(d, a, nullptr, 500, [&] { return Ask(a, "media") == "yes"; })) {
            state.SkipWithError("A did not start");
            return;
        }
        b.Start(client, {"--client", "bob", "Borealis-3986", hb.string(), std::to_string(kAlice),
                         (hb / "speaker.pcm").string(), "English.ini"});
        if (b.WaitLine() != "ready") {
            state.SkipWithError("B did not start");
            return;
        }
        unsigned long start = 0;
        unsigned long long picture = 0, sound = 0, now = 0;
        double cpu = 0;
        auto times = [&] {
            return sscanf(Ask(b, "times").c_str(), "start %lu picture %llu sound %llu now %llu cpu %lf", &start,
                          &picture, &sound, &now, &cpu) == 5;
        };
        if (!StepUntil(d, a, &b, 1500, [&] { return times() && start && picture && sound; })) {
            fprintf(stderr, "B: %s\n", Ask(b, "times").c_str());
            state.SkipWithError("no picture or sound at B");
            return;
        }
        g_pictureMs = double(picture - start);
        g_soundMs = double(sound - start);
        // B showing A's video and its own preview: CPU over 4 s of its clock.
        const double cpu0 = cpu;
        const unsigned long long at0 = now;
        StepUntil(d, a, &b, 200, [] { return false; });
        times();
        g_cpuShare = (cpu - cpu0) / double(now - at0);
        a.Send("quit");
        b.Send("quit");
        a.Finish();
        b.Finish();
        fs::remove_all(ha);
        fs::remove_all(hb);
    }
}

void BM_BareEngineLoginToSound(benchmark::State& state)
{
    for (auto _ : state) {
        Doubles d;
        if (!d.Start()) {
            state.SkipWithError("doubles");
            return;
        }
        const std::string port = std::to_string(d.media.control.Port()),
                          access = std::to_string(d.conf.ConfInfo().GwAVPwd);
        ChildProcess a, b;
        a.Start(steppedclient::SelfExe(), {"--bare", "A", port, access});
        // A logged in and capturing for 2 s before B comes, as in the product run.
        if (a.WaitLine() != "ready") {
            state.SkipWithError("A did not start");
            return;
        }
        StepUntil(d, a, nullptr, 100, [] { return false; });
        b.Start(steppedclient::SelfExe(), {"--bare", "B", port, access});
        if (b.WaitLine() != "ready") {
            state.SkipWithError("B did not start");
            return;
        }
        unsigned long long start = 0, sound = 0;
        auto times = [&] { return sscanf(Ask(b, "times").c_str(), "start %llu sound %llu", &start, &sound) == 2; };
        if (!StepUntil(d, a, &b, 1500, [&] { return times() && sound; })) {
            fprintf(stderr, "bare B: %s\n", Ask(b, "times").c_str());
            state.SkipWithError("no sound at B");
            return;
        }
        g_bareMs = double(sound - start);
        a.Send("quit");
        b.Send("quit");
        a.Finish();
        b.Finish();
    }
}

BENCHMARK(BM_SecondClientMediaStart)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareEngineLoginToSound)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 5 && strcmp(argv[1], "--bare") == 0)
        return RunBare(strcmp(argv[2], "A") == 0, uint16_t(atoi(argv[3])), uint32_t(strtoul(argv[4], nullptr, 10)));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    printf("B's deferred start to A's first picture: %.0f ms, to A's first sound: %.0f ms (manual clock)\n",
           g_pictureMs, g_soundMs);
    printf("bare engine, B's login to A's first sound: %.0f ms; ratio %.2f (aim 1.2)\n", g_bareMs,
           g_bareMs > 0 ? g_soundMs / g_bareMs : 0.0);
    printf("B's CPU showing A's CIF video and its own preview: %.1f %% of a core (aim 10 %%)\n", g_cpuShare * 100);
    return 0;
}

// Audio engine figures on virtual devices under the manual clock:
//  - delay from a sample entering the microphone to its packet leaving the
//    engine (platform ms),
//  - delay from a packet arriving to its samples leaving the speaker, with
//    the jitter buffer at its start-up depth (platform ms),
//  - mouth to ear between two engines: a sound entering engine A's
//    microphone, its packets handed straight to engine B, until it leaves
//    B's speaker (platform ms, no network delay), raw PCM and G.722.1, on
//    the DirectSound path beside the wave path,
//  - CPU of a running engine (capture, echo cancelling, noise and gain
//    stage, G.722.1 encoding, 4 remote sources decoded and mixed), in
//    percent of one core per second of audio.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "AudioCodec.h"
#include "AudioCodecTable.h"
#include "AudioEngine.h"
#include "platform_test.h"

namespace {

std::vector<short> SilenceThenTone(int silentMs, int toneMs, int rate = 16000) {
    std::vector<short> v(size_t((silentMs + toneMs) * rate / 1000), 0);
    for (size_t i = size_t(silentMs * rate / 1000); i < v.size(); i++)
        v[i] = short(10000 * std::sin(2 * M_PI * 1000.0 * double(i) / rate));
    return v;
}

double CpuMs() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec * 1e3 + u.ru_utime.tv_usec / 1e3 + u.ru_stime.tv_sec * 1e3 + u.ru_stime.tv_usec / 1e3;
}

void Setup(CAudioEngine* e, int codec) {
    int v = codec;
    e->SetParam(AUDIO_PARAM_CODEC, &v);
    v = 1;
    e->SetParam(AUDIO_PARAM_SEND, &v);
    e->SetParam(AUDIO_PARAM_ECHO_CANCEL, &v);
    v = 0;
    e->SetParam(AUDIO_PARAM_AUTO_MIC_LEVEL, &v);  // keep the virtual line still
}

struct Capture {
    ULONGLONG sentAt = 0;
    bool found = false;
    int offset = 0;
    static int Data(void* user, AUDIO_FRAME* f) {
        auto* c = static_cast<Capture*>(user);
        if (c->found) return 0;
        const short* s = reinterpret_cast<const short*>(f->pData);
        for (UINT i = 0; i < f->dwLength / 2; i++) {
            if (std::abs(int(s[i])) > 2000) {
                c->found = true;
                c->sentAt = PlatformTest_ClockNow();
                c->offset = int(i);
                break;
            }
        }
        return int(f->dwLength);
    }
};

// Manual clock, virtual devices, and a microphone that is silent for one
// second and then carries a tone. The delay figures move the clock in 1 ms
// steps, so that each device event comes at its own time as on a running
// machine (with 20 ms steps a play notification one byte into a block would
// wait for the next step).
void StartVirtualWithToneAtOneSecond(int nOut) {
    PlatformTest_UseManualClock();
    PlatformTest_MediaUseVirtualDevices(1, nOut);
    PlatformTest_MediaCaptureSamples(0, SilenceThenTone(1000, 1000), 16000, false);
}

// Milliseconds from `since` to the first loud sample played on outDev (-1: none).
double PlayedOnsetAfter(int outDev, ULONGLONG since) {
    ULONGLONG first = 0;
    std::vector<short> out = PlatformTest_MediaPlayed(outDev, false, &first);
    double perMs = PlatformTest_MediaPlayedRate(outDev) / 1000.0;  // 48 on the wave path, 16 on DirectSound
    for (size_t i = 0; i < out.size(); i++)
        if (std::abs(int(out[i])) > 2000) return double(first) + double(i) / perMs - double(since);
    return -1;
}

void BM_MicToPacketDelay(benchmark::State& state) {
    double delay = 0;
    for (auto _ : state) {
        StartVirtualWithToneAtOneSecond(1);
        CAudioEngine* e = CreateAudioManager();
        Setup(e, 1);  // raw PCM payloads, so the onset can be found in them
        Capture c;
        e->StartPlay(0);
        ULONGLONG start = PlatformTest_ClockNow();
        e->StartCapture(0, &c, &Capture::Data);
        PlatformTest_MediaAdvance(1600, 1);
        DestroyAudioManager(e);
        delay = c.found ? double(c.sentAt - (start + 1000)) : -1;
        PlatformTest_UseRealClock();
    }
    state.counters["delay_ms"] = delay;
    state.counters["g114_budget_ms"] = 150;
}
BENCHMARK(BM_MicToPacketDelay)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PacketToSpeakerDelay(benchmark::State& state) {
    int codec = int(state.range(0));
    double delay = 0;
    for (auto _ : state) {
        PlatformTest_UseManualClock();
        PlatformTest_MediaUseVirtualDevices(1, 1);
        CAudioEngine* e = CreateAudioManager();
        int off = 0;
        e->SetParam(AUDIO_PARAM_AUTO_MIC_LEVEL, &off);
        e->AddSource(5);
        e->StartPlay(0);
        std::vector<short> sig = SilenceThenTone(1000, 1000);
        CAudioCodec* enc = codec == 1 ? nullptr : CreateAudioCodec(BYTE(codec), 1);
        BYTE coded[2048];
        ULONGLONG arrived = 0;
        for (int n = 0; n < 100; n++) {
            PlatformTest_MediaAdvance(20, 1);
            BYTE* pcm = reinterpret_cast<BYTE*>(sig.data() + n * 320);
            AUDIO_FRAME f{};
            f.dwSourceId = 5;
            f.dwCodecId = DWORD(codec);
            f.dwSequence = DWORD(n + 1);
            if (enc) {
                f.dwLength = DWORD(enc->EncodeStream(pcm, 640, coded, sizeof(coded)));
                f.pData = coded;
            } else {
                f.dwLength = 640;
                f.pData = pcm;
            }
            if (n == 50) arrived = PlatformTest_ClockNow();  // the first frame holding the tone
            e->InsertPacket(&f);
        }
        PlatformTest_MediaAdvance(400, 1);
        delay = PlayedOnsetAfter(0, arrived);
        DestroyAudioManager(e);
        DestroyAudioCodec(enc);
        PlatformTest_UseRealClock();
    }
    state.counters["delay_ms"] = delay;
    state.counters["g114_budget_ms"] = 150;
}
BENCHMARK(BM_PacketToSpeakerDelay)->Arg(1)->Arg(7)->Iterations(1)->Unit(benchmark::kMillisecond);

// Engine A's payloads go straight into engine B as source 5.
struct Relay {
    CAudioEngine* to = nullptr;
    static int Data(void* user, AUDIO_FRAME* f) {
        auto* r = static_cast<Relay*>(user);
        AUDIO_FRAME g = *f;
        g.dwSourceId = 5;
        r->to->InsertPacket(&g);
        return int(f->dwLength);
    }
};

// Mouth to ear on one device path: DirectSound (what the platform prefers)
// or waveIn/waveOut.
double MouthToEar(int codec, BOOL dsound) {
    StartVirtualWithToneAtOneSecond(2);
    PlatformTest_MediaPreferDirectSound(dsound);
    CAudioEngine* a = CreateAudioManager();
    CAudioEngine* b = CreateAudioManager();
    Setup(a, codec);
    int off = 0;
    b->SetParam(AUDIO_PARAM_AUTO_MIC_LEVEL, &off);
    b->AddSource(5);
    Relay relay{b};
    b->StartPlay(1);
    a->StartPlay(0);
    ULONGLONG start = PlatformTest_ClockNow();
    a->StartCapture(0, &relay, &Relay::Data);
    PlatformTest_MediaAdvance(1800, 1);
    double delay = PlayedOnsetAfter(1, start + 1000);
    DestroyAudioManager(a);
    DestroyAudioManager(b);
    PlatformTest_UseRealClock();
    return delay;
}

// Partner: the same two engines on the wave path (5 blocks queued in
// waveOut, 48 kHz devices with resampling).
void BM_MouthToEarTwoEngines(benchmark::State& state) {
    const int codec = int(state.range(0));
    double delay = 0, wave = 0;
    for (auto _ : state) {
        delay = MouthToEar(codec, TRUE);
        wave = MouthToEar(codec, FALSE);
    }
    state.counters["delay_ms"] = delay;
    state.counters["wave_path_delay_ms"] = wave;
    state.counters["ratio_to_wave"] = wave > 0 ? delay / wave : 0;
    state.counters["g114_budget_ms"] = 150;
}
BENCHMARK(BM_MouthToEarTwoEngines)->Arg(1)->Arg(7)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_EngineCpuFourSources(benchmark::State& state) {
    PlatformTest_UseManualClock();
    PlatformTest_MediaUseVirtualDevices(1, 1);
    PlatformTest_MediaSetLoopback(0, 0, 40, -6.0);
    PlatformTest_MediaCaptureNoise(0, 2000.0, 7);
    CAudioEngine* e = CreateAudioManager();
    Setup(e, 7);
    int v = 2;
    e->SetParam(AUDIO_PARAM_ANS_LEVEL, &v);
    v = 1;
    e->SetParam(AUDIO_PARAM_AGC_LEVEL, &v);
    Capture c;
    e->StartPlay(0);
    e->StartCapture(0, &c, &Capture::Data);
    std::vector<CAudioCodec*> enc;
    for (int s = 0; s < 4; s++) {
        e->AddSource(WORD(10 + s));
        enc.push_back(CreateAudioCodec(7, 1));
    }
    std::vector<short> tone(320);
    BYTE coded[2048];
    DWORD seq = 1;
    const int kMs = 5000;
    double audioMs = 0, cpuMs = 0;
    for (auto _ : state) {
        double c0 = CpuMs();
        for (int n = 0; n < kMs / 20; n++, seq++) {
            PlatformTest_MediaAdvance(20, 20);
            for (int s = 0; s < 4; s++) {
                for (int i = 0; i < 320; i++)
                    tone[size_t(i)] = short(3000 * std::sin(2 * M_PI * (300.0 + 150 * s) * double(seq * 320 + i) / 16000));
                AUDIO_FRAME f{};
                f.dwSourceId = DWORD(10 + s);
                f.dwCodecId = 7;
                f.dwSequence = seq;
                f.dwLength = DWORD(enc[size_t(s)]->EncodeStream(reinterpret_cast<BYTE*>(tone.data()), 640, coded, sizeof(coded)));
                f.pData = coded;
                e->InsertPacket(&f);
            }
        }
        cpuMs += CpuMs() - c0;
        audioMs += kMs;
    }
    DestroyAudioManager(e);
    for (CAudioCodec* k : enc) DestroyAudioCodec(k);
    PlatformTest_UseRealClock();
    state.counters["cpu_percent_of_core"] = 100.0 * cpuMs / audioMs;
}
BENCHMARK(BM_EngineCpuFourSources)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

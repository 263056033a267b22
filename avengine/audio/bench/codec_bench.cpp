// Audio codec timing per 20 ms frame: G.722.1 at 32 kbit/s through the
// codec object, and AMR-WB through our wrapper against the bare library.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include <opencore-amrwb/dec_if.h>
#include <vo-amrwbenc/enc_if.h>

#include "AudioCodecAmrWb.h"
#include "AudioCodecG7221.h"

namespace {

// Speech frames of the reference signal (voiced part), 640 bytes each.
const std::vector<BYTE>& Speech()
{
    static const std::vector<BYTE> data = [] {
        std::ifstream f(VELMORA_DATA_DIR "/signals/speech.pcm", std::ios::binary);
        std::vector<BYTE> all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        if (all.size() < 640 * 200) {
            std::fprintf(stderr, "speech.pcm missing under %s; using a tone\n", VELMORA_DATA_DIR);
            all.assign(640 * 200, 0);
            for (size_t i = 0; i + 1 < all.size(); i += 2) {
                auto v = static_cast<int16_t>(8000 * ((i / 2) % 40 < 20 ? 1 : -1));
                all[i] = static_cast<BYTE>(v & 0xFF);
                all[i + 1] = static_cast<BYTE>((v >> 8) & 0xFF);
            }
        }
        // Frames 70..199 hold the words.
        return std::vector<BYTE>(all.begin() + 70 * 640, all.begin() + 200 * 640);
    }();
    return data;
}

constexpr int kFrames = 130;

void BM_G7221Encode32k(benchmark::State& state)
{
    CAudioCodecG7221 codec;
    codec.Init(32000, 1);
    std::vector<BYTE> pcm = Speech();
    BYTE out[80];
    int f = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(codec.Encode(pcm.data() + f * 640, 640, out, sizeof(out)));
        f = (f + 1) % kFrames;
    }
}
BENCHMARK(BM_G7221Encode32k);

void BM_G7221Decode32k(benchmark::State& state)
{
    CAudioCodecG7221 codec;
    codec.Init(32000, 1);
    std::vector<BYTE> pcm = Speech();
    std::vector<BYTE> coded(kFrames * 80);
    for (int f = 0; f < kFrames; ++f)
        codec.Encode(pcm.data() + f * 640, 640, coded.data() + f * 80, 80);
    BYTE out[640];
    int f = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(codec.Decode(coded.data() + f * 80, 80, out, sizeof(out)));
        f = (f + 1) % kFrames;
    }
}
BENCHMARK(BM_G7221Decode32k);

// Mode index as the argument: 0 = 6.60 kbit/s, 2 = 12.65 kbit/s.
int RateOfMode(int mode) { return mode == 0 ? 6600 : 12650; }

void BM_AmrWbEncodeWrapper(benchmark::State& state)
{
    CAudioCodecAmrWb codec;
    codec.Init(RateOfMode(static_cast<int>(state.range(0))), 1);
    std::vector<BYTE> pcm = Speech();
    BYTE out[64];
    int f = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(codec.Encode(pcm.data() + f * 640, 640, out, sizeof(out)));
        f = (f + 1) % kFrames;
    }
}
BENCHMARK(BM_AmrWbEncodeWrapper)->Arg(0)->Arg(2);

void BM_AmrWbEncodeBare(benchmark::State& state)
{
    void* enc = E_IF_init();
    const int mode = static_cast<int>(state.range(0));
    std::vector<BYTE> pcm = Speech();
    std::vector<short> samples(pcm.size() / 2);
    std::memcpy(samples.data(), pcm.data(), pcm.size());
    unsigned char out[64];
    int f = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(E_IF_encode(enc, mode, samples.data() + f * 320, out, 0));
        f = (f + 1) % kFrames;
    }
    E_IF_exit(enc);
}
BENCHMARK(BM_AmrWbEncodeBare)->Arg(0)->Arg(2);

std::vector<BYTE> AmrFrames(int mode, int* size)
{
    void* enc = E_IF_init();
    std::vector<BYTE> pcm = Speech();
    std::vector<short> samples(pcm.size() / 2);
    std::memcpy(samples.data(), pcm.data(), pcm.size());
    *size = CAudioCodecAmrWb::CodedSizeOfMode(mode);
    std::vector<BYTE> coded(kFrames * *size);
    unsigned char out[64];
    for (int f = 0; f < kFrames; ++f) {
        E_IF_encode(enc, mode, samples.data() + f * 320, out, 0);
        std::memcpy(coded.data() + f * *size, out, *size);
    }
    E_IF_exit(enc);
    return coded;
}

void BM_AmrWbDecodeWrapper(benchmark::State& state)
{
    const int mode = static_cast<int>(state.range(0));
    int size = 0;
    std::vector<BYTE> coded = AmrFrames(mode, &size);
    CAudioCodecAmrWb codec;
    codec.Init(RateOfMode(mode), 16);
    BYTE out[640];
    int f = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(codec.Decode(coded.data() + f * size, size, out, sizeof(out)));
        f = (f + 1) % kFrames;
    }
}
BENCHMARK(BM_AmrWbDecodeWrapper)->Arg(0)->Arg(2);

void BM_AmrWbDecodeBare(benchmark::State& state)
{
    const int mode = static_cast<int>(state.range(0));
    int size = 0;
    std::vector<BYTE> coded = AmrFrames(mode, &size);
    void* dec = D_IF_init();
    short out[320];
    int f = 0;
    for (auto _ : state) {
        D_IF_decode(dec, coded.data() + f * size, out, 0);
        benchmark::DoNotOptimize(out);
        f = (f + 1) % kFrames;
    }
    D_IF_exit(dec);
}
BENCHMARK(BM_AmrWbDecodeBare)->Arg(0)->Arg(2);

}  // namespace

BENCHMARK_MAIN();

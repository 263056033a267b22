// Audio processing per 20 ms frame: the encoding processor with FEC type 2
// (G.722.1 at 32 kbit/s), one receive source (payload in, 640 bytes out),
// and the mixer reading 16 sources.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "AudioCodecTable.h"
#include "AudioMixer.h"
#include "AudioProcessor.h"
#include "AudioSource.h"
#include "StreamPacket.h"

namespace {

constexpr int kFrameSamples = 320;
constexpr int kFrameBytes = 640;
const AUDIO_OUTPUT_FORMAT kFormat = {1, 1, 16000, 32000, 2, 16};

std::vector<int16_t> Tone(int frames)
{
    std::vector<int16_t> s(size_t(frames) * kFrameSamples);
    for (size_t i = 0; i < s.size(); ++i) {
        double t = double(i) / 16000.0;
        s[i] = int16_t(9000 * (0.6 * std::sin(2 * M_PI * 440 * t) + 0.4 * std::sin(2 * M_PI * 1230 * t)));
    }
    return s;
}

struct Payload {
    DWORD seq, multiple;
    std::vector<BYTE> data;
};

// The payloads a sender makes for `frames` frames of a tone; FEC streams
// give one every m frames.
std::vector<Payload> MakeStream(int fecType, int frames)
{
    std::vector<int16_t> tone = Tone(frames);
    CAudioProcesser proc;
    proc.SetCodec(AUDIO_CODEC_G7221_32K);
    proc.SetFecType(fecType);
    std::vector<BYTE> area(1896);
    std::vector<Payload> out;
    for (int i = 0; i < frames; ++i) {
        AUDIO_FRAME in{1, 0, 1, 0, DWORD(i), DWORD(i * 20), kFrameBytes,
                       reinterpret_cast<BYTE*>(tone.data() + size_t(i) * kFrameSamples)};
        AUDIO_FRAME o{};
        o.dwLength = 1896;
        o.pData = area.data();
        proc.Process(&in, &o);
        if (o.dwLength) out.push_back({o.dwSequence, o.dwFecMultiple, std::vector<BYTE>(o.pData, o.pData + o.dwLength)});
    }
    return out;
}

AUDIO_FRAME Record(const Payload& p, WORD id, DWORD seq)
{
    AUDIO_FRAME f{};
    f.dwSourceId = id;
    f.dwCodecId = AUDIO_CODEC_G7221_32K;
    f.dwFecMultiple = p.multiple;
    f.dwSequence = seq;
    f.dwLength = DWORD(p.data.size());
    f.pData = const_cast<BYTE*>(p.data.data());
    return f;
}

void BM_ProcessorFecType2(benchmark::State& state)
{
    std::vector<int16_t> tone = Tone(500);
    CAudioProcesser proc;
    proc.SetCodec(AUDIO_CODEC_G7221_32K);
    proc.SetFecType(2);
    std::vector<BYTE> area(1896);
    DWORD i = 0;
    for (auto _ : state) {
        AUDIO_FRAME in{1, 0, 1, 0, i, i * 20, kFrameBytes,
                       reinterpret_cast<BYTE*>(tone.data() + size_t(i % 500) * kFrameSamples)};
        AUDIO_FRAME o{};
        o.dwLength = 1896;
        o.pData = area.data();
        proc.Process(&in, &o);
        benchmark::DoNotOptimize(o.dwLength);
        ++i;
    }
    state.SetLabel("per 20 ms frame");
}
BENCHMARK(BM_ProcessorFecType2);

// One source: every frame a payload arrives (every other frame with FEC,
// m = 2) and 640 bytes are read.
void BM_AudioSource(benchmark::State& state)
{
    const int fecType = int(state.range(0));
    const int frames = 20000;
    static std::vector<Payload> streams[3];
    std::vector<Payload>& stream = streams[fecType];
    if (stream.empty()) stream = MakeStream(fecType, frames);
    const int m = fecType ? 2 : 1;
    std::unique_ptr<AudioSource> src;
    size_t next = 0;
    int frame = 0;
    std::vector<short> pcm(kFrameSamples);
    for (auto _ : state) {
        if (!src || next == stream.size()) {
            state.PauseTiming();
            src = std::make_unique<AudioSource>(kFormat);
            next = 0;
            frame = 0;
            state.ResumeTiming();
        }
        if (frame++ % m == 0) {
            AUDIO_FRAME f = Record(stream[next], 5, stream[next].seq);
            ++next;
            src->InsertPacket(&f);
        }
        src->Read(pcm.data(), kFrameBytes);
        benchmark::DoNotOptimize(pcm.data());
    }
    state.SetLabel(fecType ? "FEC type 2, per 20 ms frame" : "no FEC, per 20 ms frame");
}
BENCHMARK(BM_AudioSource)->Arg(0)->Arg(2);

// The mixer with 16 sources (no FEC): 16 payloads in and one 640-byte mix
// read per frame.
void BM_Mixer16Sources(benchmark::State& state)
{
    static const std::vector<Payload> stream = MakeStream(0, 500);
    CAudioMixer mixer;
    mixer.SetOutputRate(16000);
    for (WORD id = 1; id <= 16; ++id) mixer.AddSource(id);
    std::vector<BYTE> out(kFrameBytes);
    DWORD seq = 1;
    for (auto _ : state) {
        const Payload& p = stream[seq % stream.size()];
        for (WORD id = 1; id <= 16; ++id) {
            AUDIO_FRAME f = Record(p, id, seq);
            mixer.InsertPacket(&f);
        }
        ++seq;
        mixer.ReadMix(out.data(), kFrameBytes);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetLabel("16 sources, per 20 ms frame");
}
BENCHMARK(BM_Mixer16Sources);

} // namespace

BENCHMARK_MAIN();

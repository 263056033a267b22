#include "EngineTestUtil.h"

#include "AudioFormat.h"

#include <cmath>
#include <cstdio>

#include "MediaTrace.h"
#include "TestData.h"

namespace enginetest {

std::vector<short> LoadPcm(const char* name) {
    std::vector<int16_t> s = testdata::Pcm(std::string("signals/") + name);
    return std::vector<short>(s.begin(), s.end());
}

double Rms(const short* s, size_t n) {
    if (n == 0) return 0;
    double e = 0;
    for (size_t i = 0; i < n; i++) e += double(s[i]) * s[i];
    return std::sqrt(e / double(n));
}
double Rms(const std::vector<short>& v) { return Rms(v.data(), v.size()); }
double Db(double ratio) { return 20.0 * std::log10(ratio); }

std::vector<short> Tone(int rate, double freq, double amp, size_t n) {
    std::vector<short> v(n);
    for (size_t i = 0; i < n; i++) v[i] = short(std::lrint(amp * std::sin(2 * M_PI * freq * double(i) / rate)));
    return v;
}

WAVEFORMATEX Pcm16k() {
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = 1;
    f.nSamplesPerSec = kAudioSampleRate;
    f.nAvgBytesPerSec = kAudioBytesPerSecond;
    f.nBlockAlign = 2;
    f.wBitsPerSample = 16;
    return f;
}

}  // namespace enginetest

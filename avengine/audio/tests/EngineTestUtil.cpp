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

namespace {
std::mutex g_logMu;
std::vector<std::string> g_lines;
}  // namespace

LogCapture::LogCapture() {
    Clear();
    MediaTraceSetHook(&LogCapture::Hook);
}
LogCapture::~LogCapture() { MediaTraceSetHook(nullptr); }
void LogCapture::Hook(int, const char* line) {
    std::lock_guard<std::mutex> g(g_logMu);
    g_lines.emplace_back(line);
}
bool LogCapture::Contains(const std::string& text) {
    std::lock_guard<std::mutex> g(g_logMu);
    for (const auto& l : g_lines)
        if (l.find(text) != std::string::npos) return true;
    return false;
}
void LogCapture::Clear() {
    std::lock_guard<std::mutex> g(g_logMu);
    g_lines.clear();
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

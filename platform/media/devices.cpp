// Device lists of both backends, the virtual devices' signals and the test
// hooks of the media section of platform_test.h.
#include "SdlLib.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

extern "C" {
#include <libavutil/tx.h>
}

#include "media_internal.h"
#include "platform_internal.h"

namespace velmora::media {

double Signal::At(int64_t index, int devRate) const {
  if (index < 0) return 0;
  switch (kind) {
    case Silence:
      return 0;
    case Tone: {
      if (burstEveryMs > 0) {
        const int64_t every = int64_t(burstEveryMs) * devRate / 1000, pos = index % every;
        if (pos >= int64_t(burstMs) * devRate / 1000) return 0;
        return amp * std::sin(2 * M_PI * freq * double(pos) / devRate);
      }
      const double t = double(index) / devRate;
      const double swell = swellHz > 0 ? 0.55 + 0.45 * std::sin(2 * M_PI * swellHz * t) : 1.0;
      return amp * swell * std::sin(2 * M_PI * freq * t);
    }
    case Noise: {
      // A stateless hash per index keeps the signal a function of time.
      uint64_t x = uint64_t(index) * 0x9E3779B97F4A7C15ull ^ (uint64_t(seed) << 32);
      x ^= x >> 31;
      x *= 0xBF58476D1CE4E5B9ull;
      x ^= x >> 29;
      double u1 = (double((x >> 11) & 0xFFFFF) + 1) / 1048577.0;
      double u2 = double((x >> 32) & 0xFFFFF) / 1048576.0;
      return amp * std::sqrt(-2 * std::log(u1)) * std::cos(2 * M_PI * u2);
    }
    case Samples: {
      if (!samples || samples->empty()) return 0;
      double pos = double(index) * rate / devRate;
      int64_t i0 = int64_t(pos);
      double f = pos - double(i0);
      int64_t n = int64_t(samples->size());
      auto get = [&](int64_t i) -> double {
        if (loop) return (*samples)[size_t(i % n)];
        return i < n ? (*samples)[size_t(i)] : 0.0;
      };
      return get(i0) * (1 - f) + get(i0 + 1) * f;
    }
  }
  return 0;
}

namespace {
int64_t CeilDiv(int64_t a, int64_t b) { return a >= 0 ? (a + b - 1) / b : -(-a / b); }
}  // namespace

void SpeakerMeter::Add(short s, int srcRate, int64_t index, const void* source) {
  if (srcRate <= 0) return;
  if (rate == 0) rate = srcRate;
  // The meter's samples whose time falls within this sample's: none, one or
  // several, as the stream's rate is above or below the meter's.
  const int64_t p0 = CeilDiv(index * rate, srcRate), p1 = CeilDiv((index + 1) * rate, srcRate);
  if (mix.empty() && p0 > start) start = p0;  // nothing pending: a pause of every stream is skipped
  if (p1 > start + int64_t(mix.size())) {
    mix.resize(size_t(p1 - start), 0.0f);
    heard.resize(mix.size(), false);
  }
  for (int64_t p = std::max(p0, start); p < p1; p++) {  // a stream that stopped may come too late
    mix[size_t(p - start)] += float(s);
    heard[size_t(p - start)] = true;
  }
  int64_t& end = ends[source];
  end = std::max(end, p1);
  newest = std::max(newest, p1);
  Flush();
}

void SpeakerMeter::Flush() {
  while (rate > 0 && int64_t(mix.size()) >= rate) {
    const int64_t end = start + rate;
    for (auto it = ends.begin(); it != ends.end();) {
      if (it->second < newest - rate) {  // stopped a second ago
        it = ends.erase(it);
        continue;
      }
      if (it->second < end && it->second >= newest - rate / 2) return;  // still playing this second
      ++it;
    }
    if (std::find(heard.begin(), heard.begin() + rate, true) != heard.begin() + rate) Measure(mix.data(), rate, start);
    mix.erase(mix.begin(), mix.begin() + rate);
    heard.erase(heard.begin(), heard.begin() + rate);
    start = end;
  }
}

void SpeakerMeter::Measure(const float* samples, int count, int64_t first) {
  for (int i = 0; i < count && !onsetsPath.empty(); i++) {
    if (std::abs(samples[i]) < 2000) {
      quiet++;
    } else {
      if (quiet >= rate / 10) {
        if (FILE* f = fopen(onsetsPath.c_str(), "a")) {
          fprintf(f, "%.2f\n", double(first + i) * 1000.0 / rate);
          fclose(f);
        }
      }
      quiet = 0;
    }
  }
  const std::vector<float> second(samples, samples + count);
  seconds++;
  double sum = 0;
  for (float v : second) sum += double(v) * v;
  const double level = 10 * std::log10(sum / double(second.size()) / (32768.0 * 32768.0) + 1e-12);
  char line[96];
  if (level < -60) {
    snprintf(line, sizeof line, "%lld s: silence\n", (long long)seconds);
  } else {
    // The strongest frequency: the spectrum of the whole second (Hann
    // window, padded with zeros to a power of two), its peak refined between
    // the bins around it. A short sound anywhere in the second is found.
    const int size = int(second.size());
    int n = 1;
    while (n < size) n *= 2;
    std::vector<float> in(size_t(n), 0.0f);
    for (int i = 0; i < size; i++)
      in[size_t(i)] = second[size_t(i)] * float(0.5 - 0.5 * std::cos(2 * M_PI * (i + 0.5) / size));
    std::vector<AVComplexFloat> out(size_t(n / 2 + 1));
    AVTXContext* tx = nullptr;
    av_tx_fn fn = nullptr;
    float scale = 1.0f;
    double hz = 0;
    if (av_tx_init(&tx, &fn, AV_TX_FLOAT_RDFT, 0, n, &scale, AV_TX_UNALIGNED) == 0) {
      fn(tx, out.data(), in.data(), sizeof(float));
      auto mag = [&](int k) {
        const AVComplexFloat& v = out[size_t(k)];
        return std::log(double(v.re) * v.re + double(v.im) * v.im + 1e-9);
      };
      int best = 1;
      for (int k = 2; k < n / 2; k++)
        if (mag(k) > mag(best)) best = k;
      double a = mag(best - 1), b = mag(best), c = mag(best + 1);
      double shift = a - 2 * b + c != 0 ? 0.5 * (a - c) / (a - 2 * b + c) : 0;
      hz = (best + shift) * rate / n;
      av_tx_uninit(&tx);
    }
    snprintf(line, sizeof line, "%lld s: level %.1f dBFS, %.0f Hz\n", (long long)seconds, level, hz);
  }
  if (FILE* f = fopen(path.c_str(), "a")) {
    fputs(line, f);
    fclose(f);
  }
}

int MarksPeriodMs() {
  const char* v = getenv("VELMORA_MARKS");
  const int ms = v ? atoi(v) : 0;
  return ms >= 100 && ms <= 60000 ? ms : 0;
}

void ApplyAudioEnvironment(Registry& r) {
  const char* v = getenv("VELMORA_AUDIO");
  if (!v || strncmp(v, "virtual", 7) != 0) return;
  double hz = 440;
  if (v[7] == ':') {
    const double given = atof(v + 8);
    if (given >= 50 && given <= 7000) hz = given;
  }
  r.virt = true;
  r.keepPlayed = false;
  r.ins.resize(1);
  r.outs.resize(1);
  Signal& s = r.ins[0].signal;
  s.kind = Signal::Tone;
  s.freq = hz;
  s.amp = 8000;
  s.swellHz = 0.5;
  const int marks = MarksPeriodMs();
  if (marks) {
    s.swellHz = 0;
    s.burstEveryMs = marks;
    s.burstMs = std::min(200, marks / 2);
  }
  const std::string dir = velmora::ProgramFolder() + "/log";
  mkdir(dir.c_str(), 0700);
  SpeakerMeter& m = *(r.outs[0].meter = std::make_shared<SpeakerMeter>());
  m.path = dir + "/virtual-speaker.log";
  if (marks) m.onsetsPath = dir + "/virtual-speaker-onsets.log";
  // A new run starts a new report.
  for (const std::string& p : {m.path, m.onsetsPath})
    if (FILE* f = p.empty() ? nullptr : fopen(p.c_str(), "w")) fclose(f);
}

int RealCount(bool capture) {
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [] { ok = SdlLib() && (SdlLib()->SDL_WasInit(SDL_INIT_AUDIO) || SdlLib()->SDL_InitSubSystem(SDL_INIT_AUDIO) == 0); });
  if (!ok) return 0;
  int n = SdlLib()->SDL_GetNumAudioDevices(capture ? 1 : 0);
  return n < 0 ? 0 : n;
}

std::string RealName(bool capture, int index) {
  const char* n = SdlLib()->SDL_GetAudioDeviceName(index, capture ? 1 : 0);
  return n ? n : "";
}

int DeviceCount(bool capture) {
  {
    std::lock_guard<std::mutex> g(Reg().m);
    if (Reg().virt) return int(capture ? Reg().ins.size() : Reg().outs.size());
  }
  return RealCount(capture);
}

std::string DeviceName(bool capture, int index) {
  {
    std::lock_guard<std::mutex> g(Reg().m);
    if (Reg().virt) return (capture ? "Virtual Microphone " : "Virtual Speaker ") + std::to_string(index + 1);
  }
  return RealName(capture, index);
}

Line* FindLine(bool capture, int index) {
  Registry& r = Reg();
  if (index < 0) return nullptr;
  if (r.virt) {
    if (capture) return index < int(r.ins.size()) ? &r.ins[index].line : nullptr;
    return index < int(r.outs.size()) ? &r.outs[index].line : nullptr;
  }
  std::vector<Line>& v = capture ? r.realIns : r.realOuts;
  if (index >= 64) return nullptr;
  if (int(v.size()) <= index) v.resize(size_t(index) + 1);
  return &v[index];
}

double RealLineGain(bool capture, int index) {
  std::lock_guard<std::mutex> g(Reg().m);
  Line* l = FindLine(capture, index < 0 ? 0 : index);
  return l ? l->Gain() : 1.0;
}

short Clip(double v) {
  if (v > 32767) return 32767;
  if (v < -32768) return -32768;
  return short(std::lrint(v));
}

}  // namespace velmora::media

using namespace velmora::media;

namespace {
VirtIn* VIn(int d) {
  Registry& r = Reg();
  return r.virt && d >= 0 && d < int(r.ins.size()) ? &r.ins[d] : nullptr;
}
void SetSignal(int dev, const Signal& s) {
  std::lock_guard<std::mutex> g(Reg().m);
  if (VirtIn* in = VIn(dev)) in->signal = s;
}
}  // namespace

void PlatformTest_MediaUseVirtualDevices(int nIn, int nOut) {
  std::lock_guard<std::mutex> g(Reg().m);
  Registry& r = Reg();
  r.virt = true;
  r.ins.clear();
  r.outs.clear();
  r.ins.resize(size_t(std::max(nIn, 0)));
  r.outs.resize(size_t(std::max(nOut, 0)));
  r.keepPlayed = true;
  r.lost = 0;
  r.preferWave = false;
}

void PlatformTest_MediaUseRealDevices() {
  std::lock_guard<std::mutex> g(Reg().m);
  Reg().virt = false;
}

void PlatformTest_MediaCaptureSilence(int inDev) { SetSignal(inDev, Signal{}); }

void PlatformTest_MediaCaptureTone(int inDev, double freqHz, double amplitude) {
  Signal s;
  s.kind = Signal::Tone;
  s.freq = freqHz;
  s.amp = amplitude;
  SetSignal(inDev, s);
}

void PlatformTest_MediaCaptureNoise(int inDev, double rms, unsigned seed) {
  Signal s;
  s.kind = Signal::Noise;
  s.amp = rms;
  s.seed = seed;
  SetSignal(inDev, s);
}

void PlatformTest_MediaCaptureSamples(int inDev, const std::vector<short>& samples, int rate, bool loop) {
  Signal s;
  s.kind = Signal::Samples;
  s.samples = std::make_shared<const std::vector<short>>(samples);
  s.rate = rate > 0 ? rate : 16000;
  s.loop = loop;
  SetSignal(inDev, s);
}

BOOL PlatformTest_MediaCaptureFile(int inDev, const char* path, int rawRate, bool loop) {
  if (!path) return FALSE;
  std::ifstream f(velmora::MapPath(path), std::ios::binary);
  if (!f) return FALSE;
  std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  auto le16 = [&](size_t o) { return uint16_t(uint8_t(bytes[o]) | uint8_t(bytes[o + 1]) << 8); };
  auto le32 = [&](size_t o) { return uint32_t(le16(o)) | uint32_t(le16(o + 2)) << 16; };
  std::vector<short> pcm;
  int rate = rawRate;
  if (bytes.size() >= 12 && memcmp(bytes.data(), "RIFF", 4) == 0 && memcmp(bytes.data() + 8, "WAVE", 4) == 0) {
    size_t o = 12;
    int channels = 0, bits = 0;
    bool haveFmt = false;
    while (o + 8 <= bytes.size()) {
      uint32_t len = le32(o + 4);
      size_t body = o + 8;
      if (len > bytes.size() - body) len = uint32_t(bytes.size() - body);
      if (memcmp(&bytes[o], "fmt ", 4) == 0 && len >= 16) {
        if (le16(body) != WAVE_FORMAT_PCM) return FALSE;
        channels = le16(body + 2);
        rate = int(le32(body + 4));
        bits = le16(body + 14);
        haveFmt = true;
      } else if (memcmp(&bytes[o], "data", 4) == 0 && haveFmt) {
        if (bits != 16 || channels < 1 || rate <= 0) return FALSE;
        size_t frame = size_t(channels) * 2;
        for (size_t i = 0; i + frame <= len; i += frame) pcm.push_back(short(le16(body + i)));
        break;
      }
      o = body + len + (len & 1);
    }
    if (!haveFmt) return FALSE;
  } else {
    for (size_t i = 0; i + 2 <= bytes.size(); i += 2) pcm.push_back(short(le16(i)));
  }
  if (rate <= 0) return FALSE;
  PlatformTest_MediaCaptureSamples(inDev, pcm, rate, loop);
  return TRUE;
}

void PlatformTest_MediaSetLoopback(int outDev, int inDev, int delayMs, double gainDb) {
  std::lock_guard<std::mutex> g(Reg().m);
  VirtIn* in = VIn(inDev);
  if (!in) return;
  if (gainDb <= -200 || outDev < 0) {
    in->loop = Loop{};
    return;
  }
  in->loop.outDev = outDev;
  in->loop.delayMs = std::max(delayMs, 0);
  in->loop.gain = std::pow(10.0, gainDb / 20.0);
}

std::vector<short> PlatformTest_MediaPlayed(int outDev, bool clear, ULONGLONG* firstMs) {
  std::lock_guard<std::mutex> g(Reg().m);
  Registry& r = Reg();
  if (!r.virt || outDev < 0 || outDev >= int(r.outs.size())) return {};
  VirtOut& o = r.outs[outDev];
  std::vector<short> v = o.played;
  if (firstMs) *firstMs = o.playedFirstMs;
  if (clear) {
    o.played.clear();
    o.haveFirst = false;
  }
  return v;
}

int PlatformTest_MediaPlayedRate(int outDev) {
  std::lock_guard<std::mutex> g(Reg().m);
  Registry& r = Reg();
  if (!r.virt || outDev < 0 || outDev >= int(r.outs.size())) return 0;
  return r.outs[outDev].ring.rate;
}

void PlatformTest_MediaSetMixerLine(bool isIn, int dev, const PlatformTestMixerLine& line) {
  {
    std::lock_guard<std::mutex> g(Reg().m);
    Line* l = FindLine(isIn, dev);
    if (!l) return;
    l->cfg = line;
    if (l->volume > line.maximum || l->volume < line.minimum) l->volume = line.maximum;
  }
  NotifyControlChange(isIn, dev, kMixerCtlVolume);
  NotifyControlChange(isIn, dev, isIn ? kMixerCtlMux : kMixerCtlMute);
}

DWORD PlatformTest_MediaGetLineVolume(bool isIn, int dev) {
  std::lock_guard<std::mutex> g(Reg().m);
  Line* l = FindLine(isIn, dev);
  return l ? l->volume : 0;
}

void PlatformTest_MediaSetLineVolume(bool isIn, int dev, DWORD volume) {
  {
    std::lock_guard<std::mutex> g(Reg().m);
    Line* l = FindLine(isIn, dev);
    if (!l) return;
    l->volume = volume;
  }
  NotifyControlChange(isIn, dev, kMixerCtlVolume);
}

void PlatformTest_MediaSetLineMute(int outDev, BOOL mute) {
  {
    std::lock_guard<std::mutex> g(Reg().m);
    Line* l = FindLine(false, outDev);
    if (!l) return;
    l->mute = mute;
  }
  NotifyControlChange(false, outDev, kMixerCtlMute);
}

int PlatformTest_MediaLostBlocks() {
  std::lock_guard<std::mutex> g(Reg().m);
  return Reg().lost;
}

void PlatformTest_MediaShortenNextBlock(int inDev, DWORD bytes) {
  std::lock_guard<std::mutex> g(Reg().m);
  if (VirtIn* in = VIn(inDev)) in->shortNext = bytes;
}

// Inside of the sound stand-in: the device registry shared by the wave and
// mixer sources. Not used outside platform/media.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "windows.h"
#include "mmsystem.h"
#include "platform_test.h"

namespace velmora::media {

// A mixer line of one device; volume applies to the device's samples.
struct Line {
  PlatformTestMixerLine cfg;
  DWORD volume = 65535;
  BOOL mute = FALSE;
  double Gain() const {
    if (mute) return 0.0;
    DWORD span = cfg.maximum > cfg.minimum ? cfg.maximum - cfg.minimum : 1;
    DWORD v = volume < cfg.minimum ? cfg.minimum : volume;
    return double(v - cfg.minimum) / double(span);
  }
};

// What a virtual microphone hears.
struct Signal {
  enum Kind { Silence, Tone, Noise, Samples } kind = Silence;
  double freq = 0, amp = 0;
  double swellHz = 0;  // > 0: a tone's loudness rises and falls this often
  // > 0: a tone sounds only as bursts of burstMs that start at each multiple
  // of burstEveryMs of the platform clock (index counts from the clock's
  // zero, not from the start of the capture), so another process can time
  // when each burst went in.
  int burstEveryMs = 0, burstMs = 0;
  uint32_t seed = 1;
  std::shared_ptr<const std::vector<short>> samples;
  int rate = 16000;
  bool loop = false;
  double At(int64_t index, int devRate) const;  // sample `index` at devRate
};

struct Loop {
  int outDev = -1;
  int delayMs = 0;
  double gain = 0;
};

// Ring of played samples by absolute sample index (index = ms * rate / 1000).
struct PlayedRing {
  static constexpr size_t kSize = 1 << 17;
  std::vector<short> value = std::vector<short>(kSize);
  std::vector<int64_t> stamp = std::vector<int64_t>(kSize, -1);
  int rate = 0;
  void Put(int64_t idx, short v) {
    value[size_t(idx) & (kSize - 1)] = v;
    stamp[size_t(idx) & (kSize - 1)] = idx;
  }
  short Get(int64_t idx) const {
    if (idx < 0) return 0;
    size_t i = size_t(idx) & (kSize - 1);
    return stamp[i] == idx ? value[i] : 0;
  }
};

struct VirtIn {
  Line line;
  Signal signal;
  Loop loop;
  DWORD shortNext = 0;  // bytes the next block reports, 0 = full
};

// The measure of a virtual speaker of VELMORA_AUDIO=virtual: after each
// second of played sound, a line "<n> s: level <dBFS> dBFS, <Hz> Hz" (the
// level of that second and its strongest frequency; "silence" below -60
// dBFS) is appended to a file.
// With marks (VELMORA_MARKS), it also appends to a second file the platform
// time, in ms, of each onset: the first loud sample after 100 ms of quiet.
// Several streams may play to the one speaker at once, each from a device
// of its own rate (the voice and a shared media file): the meter measures
// their mix, placed by the time of each sample (index / rate), at the rate
// of the first stream it heard. A second is measured once every stream still
// playing has passed it; a stream half a second behind the newest has
// stopped. Seconds no stream played are skipped.
struct SpeakerMeter {
  std::string path;
  std::string onsetsPath;  // empty: no onsets kept
  int64_t seconds = 0;
  int64_t quiet = 0;       // samples below the onset level since the last loud one
  int rate = 0;            // the meter's own rate: the first stream's
  int64_t start = -1;      // meter sample of mix[0], the first of the second being filled
  int64_t newest = 0;      // meter sample after the newest sample heard
  std::vector<float> mix;  // the streams summed, from start on
  std::vector<bool> heard;              // whether a stream played at each sample of mix
  std::map<const void*, int64_t> ends;  // each stream's meter sample after its last one
  // Sample `index` (of `srcRate`) of stream `source` (its device).
  void Add(short s, int srcRate, int64_t index, const void* source = nullptr);

 private:
  void Flush();
  void Measure(const float* samples, int count, int64_t first);
};

// VELMORA_MARKS=PERIOD_MS (100 to 60000): the period of the timing marks of
// the virtual devices a program gets from the environment, 0 when unset.
int MarksPeriodMs();

struct VirtOut {
  Line line;
  PlayedRing ring;
  std::vector<short> played;  // everything played, kept for the test hooks
  uint64_t playedFirstMs = 0;
  bool haveFirst = false;
  std::shared_ptr<SpeakerMeter> meter;
};

struct Registry {
  std::mutex m;
  bool virt = false;
  std::vector<VirtIn> ins;
  std::vector<VirtOut> outs;
  // Software lines of the real devices, created on demand.
  std::vector<Line> realIns, realOuts;
  int lost = 0;
  bool preferWave = false;  // what DirectSoundPreferred reports, inverted
  bool keepPlayed = true;   // false for VELMORA_AUDIO: a program runs for hours
};

Registry& Reg();
// VELMORA_AUDIO=virtual[:HZ] (read once, when the registry is made): one
// virtual microphone playing a tone of HZ (440 unless given) that swells
// and fades every two seconds, and one virtual speaker whose SpeakerMeter
// writes log/virtual-speaker.log in the program folder. With VELMORA_MARKS
// the tone sounds instead as a 200 ms burst at each multiple of the period
// of the platform clock, and the speaker writes the time of each onset it
// plays to log/virtual-speaker-onsets.log: timing marks for measuring the
// delay from one program's microphone to another's speaker. For programs run
// where no sound device exists (the demo); a test hook installing devices
// replaces them.
void ApplyAudioEnvironment(Registry& r);

// Real device enumeration (SDL2). Names are UTF-8.
int RealCount(bool capture);
std::string RealName(bool capture, int index);

// Opens real device `index` (-1: the default one) through SDL2 in format
// fmt, with at most 10 ms in the device's own buffer; SDL converts from the
// device's own rate and channels. Paused; 0 on failure.
using SdlAudioCallback = void (*)(void* user, uint8_t* stream, int len);
uint32_t OpenSdlAudio(bool capture, int index, const WAVEFORMATEX& fmt, SdlAudioCallback cb, void* user);

// A thread of a virtual device that runs on the platform clock; the
// settle hook waits until every one is blocked with nothing due.
struct Clocked {
  bool idle = false;          // guarded by the clocked lock
  uint64_t idleDeadline = 0;  // platform ms it waits for
  HANDLE wake = nullptr;      // set to make it look again
};
void RegisterClocked(Clocked* c);
void UnregisterClocked(Clocked* c);
void SetIdle(Clocked* c, bool idle, uint64_t deadline);

// Samples of virtual device `index` for device time [s0, s0+n) at `rate`
// (startSample: device time of the start of the run), interleaved on ch
// channels; and samples played by a virtual speaker over [s0, s0+n) by the
// device `source`.
void VirtualCaptureSamples(int index, int rate, int64_t s0, int64_t startSample, short* out, int64_t n, int ch);
void VirtualPlaySamples(int index, int rate, int64_t s0, const short* src, int64_t n, int ch, const void* source);

// Mixer controls of every line, and the change messages to the windows of
// the mixers open on a device (MM_MIXM_CONTROL_CHANGE, lParam = control id).
constexpr DWORD kMixerCtlVolume = 1;
constexpr DWORD kMixerCtlMux = 2;
constexpr DWORD kMixerCtlMute = 3;
void NotifyControlChange(bool capture, int index, DWORD controlId);

int DeviceCount(bool capture);    // in the current mode
std::string DeviceName(bool capture, int index);
Line* FindLine(bool capture, int index);  // Reg().m held
// The gain of a real device's mixer line (-1: the default device, which
// uses the first line); takes Reg().m.
double RealLineGain(bool capture, int index);
// A scaled sample, rounded and held to 16 bits.
short Clip(double v);

}  // namespace velmora::media

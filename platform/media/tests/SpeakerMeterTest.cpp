// The measure of the virtual speaker programs get with VELMORA_AUDIO=virtual:
// one line per second of played sound, its level and strongest frequency.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../media_internal.h"

namespace {

struct Case {
  const char* name;
  int rate;
  double hz, amplitude;  // amplitude 0: silence
  const char* want;      // the second line, "%.0f" of the frequency filled in
};

std::string Measure(const Case& c) {
  velmora::media::SpeakerMeter meter;
  const char* tmp = getenv("TEST_TMPDIR");
  meter.path = std::string(tmp && *tmp ? tmp : "/tmp/") + "speaker-" + c.name + "-" + std::to_string(getpid()) + ".log";
  std::remove(meter.path.c_str());
  for (int i = 0; i < 2 * c.rate + c.rate / 2; i++)  // two whole seconds and a half
    meter.Add(short(std::lrint(c.amplitude * std::sin(2 * M_PI * c.hz * i / c.rate))), c.rate, i);
  std::ifstream in(meter.path);
  std::stringstream s;
  s << in.rdbuf();
  std::remove(meter.path.c_str());
  return s.str();
}

TEST(SpeakerMeter, WritesTheLevelAndFrequencyOfEachWholeSecond) {
  const Case cases[] = {
      {"tone16k", 16000, 660, 8000, "2 s: level -15.3 dBFS, 660 Hz\n"},
      {"tone48k", 48000, 440, 8000, "2 s: level -15.3 dBFS, 440 Hz\n"},
      {"odd_tone", 16000, 1234, 3000, "2 s: level -23.8 dBFS, 1234 Hz\n"},
      {"quiet", 16000, 440, 10, "2 s: silence\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string got = Measure(c);
    const size_t second = got.find('\n') + 1;
    ASSERT_NE(0u, second) << got;
    EXPECT_EQ(2, std::count(got.begin(), got.end(), '\n')) << got;  // the half second is not measured yet
    EXPECT_EQ(c.want, got.substr(second)) << got;
  }
}

// A short tone within a second is logged at its own frequency wherever in
// the second it sounds: the second's early part counts as much as its end.
TEST(SpeakerMeter, FindsTheFrequencyOfAShortToneAnywhereInTheSecond) {
  struct Short {
    const char* name;
    int rate;
    double hz;
    int startMs, lengthMs;
    const char* want;
  } cases[] = {
      {"early16k", 16000, 660, 50, 150, "1 s: level -23.5 dBFS, 660 Hz\n"},
      {"first48k", 48000, 440, 0, 100, "1 s: level -25.3 dBFS, 440 Hz\n"},
      {"middle16k", 16000, 1234, 400, 200, "1 s: level -22.2 dBFS, 1234 Hz\n"},
  };
  for (const Short& c : cases) {
    SCOPED_TRACE(c.name);
    velmora::media::SpeakerMeter meter;
    const char* tmp = getenv("TEST_TMPDIR");
    meter.path = std::string(tmp && *tmp ? tmp : "/tmp/") + "short-" + c.name + "-" + std::to_string(getpid()) + ".log";
    std::remove(meter.path.c_str());
    const int from = c.rate * c.startMs / 1000, to = from + c.rate * c.lengthMs / 1000;
    for (int i = 0; i < c.rate; i++)
      meter.Add(i >= from && i < to ? short(std::lrint(8000 * std::sin(2 * M_PI * c.hz * (i - from) / c.rate))) : 0,
                c.rate, i);
    std::ifstream in(meter.path);
    std::stringstream got;
    got << in.rdbuf();
    std::remove(meter.path.c_str());
    EXPECT_EQ(c.want, got.str());
  }
}

// Two streams playing at once, each from a device of its own rate, as the
// voice (16 kHz mono) and a shared media file (44.1 kHz) do: the speaker
// measures their mix on the clock, one line a second, the louder stream's
// frequency as it is, whichever rate it came at. The blocks arrive as the
// devices play them: each when the clock reaches its end.
TEST(SpeakerMeter, MeasuresTheMixOfStreamsOfDifferentRates) {
  struct Stream {
    int rate, blockMs;
    double hz, amplitude;
    int64_t next;  // the device sample of its next block
  } voice{16000, 20, 440, 2000, 0}, media{44100, 40, 1000, 8000, 0};
  velmora::media::SpeakerMeter meter;
  const char* tmp = getenv("TEST_TMPDIR");
  meter.path = std::string(tmp && *tmp ? tmp : "/tmp/") + "mix-" + std::to_string(getpid()) + ".log";
  std::remove(meter.path.c_str());
  // Both from 20 s of the clock (device sample = ms * rate / 1000) to 25.5 s.
  for (Stream* s : {&voice, &media}) s->next = int64_t(s->rate) * 20;
  auto endMs = [](const Stream& s) { return (s.next + s.rate * s.blockMs / 1000) * 1000 / s.rate; };
  for (;;) {
    Stream& s = endMs(voice) <= endMs(media) ? voice : media;
    if (endMs(s) > 25500) break;
    const int n = s.rate * s.blockMs / 1000;
    for (int i = 0; i < n; i++, s.next++)
      meter.Add(short(std::lrint(s.amplitude * std::sin(2 * M_PI * s.hz * double(s.next) / s.rate))), s.rate, s.next);
  }
  std::ifstream in(meter.path);
  std::stringstream got;
  got << in.rdbuf();
  std::remove(meter.path.c_str());
  std::istringstream lines(got.str());
  int count = 0;
  for (std::string l; std::getline(lines, l); count++) EXPECT_NE(std::string::npos, l.find(", 1000 Hz")) << got.str();
  EXPECT_GE(count, 4) << got.str();
  EXPECT_LE(count, 5) << got.str();  // five seconds and a half: not 3.8 lines a second
}

// Timing marks (VELMORA_MARKS): the microphone's bursts keep to the clock,
// and the speaker notes the clock time of each onset after a quiet spell,
// not the loud samples within a burst.
TEST(SpeakerMeter, NotesTheClockTimeOfEachBurstsOnset) {
  for (int rate : {16000, 48000}) {
    SCOPED_TRACE(rate);
    velmora::media::Signal burst;
    burst.kind = velmora::media::Signal::Tone;
    burst.freq = 660;
    burst.amp = 8000;
    burst.burstEveryMs = 1000;
    burst.burstMs = 200;
    velmora::media::SpeakerMeter meter;
    const char* tmp = getenv("TEST_TMPDIR");
    meter.path = std::string(tmp && *tmp ? tmp : "/tmp/") + "onsets-" + std::to_string(rate) + "-" +
                 std::to_string(getpid()) + ".log";
    meter.onsetsPath = meter.path + ".onsets";
    // Played 150 ms late, from 20.5 s of the clock to 23.5 s.
    const int64_t lag = rate * 150 / 1000;
    for (int64_t i = rate * 41 / 2; i < rate * 47 / 2; i++) meter.Add(short(burst.At(i - lag, rate)), rate, i);
    std::ifstream in(meter.onsetsPath);
    std::stringstream got;
    got << in.rdbuf();
    std::remove(meter.path.c_str());
    std::remove(meter.onsetsPath.c_str());
    // The sine starts at zero: its first loud sample is a few samples in.
    std::istringstream lines(got.str());
    std::vector<double> onsets;
    for (double v; lines >> v;) onsets.push_back(v);
    ASSERT_EQ(3u, onsets.size()) << got.str();
    for (int k = 0; k < 3; k++) EXPECT_NEAR(21150.0 + 1000 * k, onsets[size_t(k)], 0.5) << got.str();
    EXPECT_EQ(0.0, burst.At(int64_t(rate) * 21 + rate / 4, rate));  // between bursts: silence
  }
}

}  // namespace

// Mouth to ear between two bare audio engines in one process, on the manual
// clock: a tone onset at A's virtual microphone to its first loud sample at
// B's virtual speaker, A's payloads going straight into B (the engines' own
// floor). The control benchmark puts its figures beside it; the two-program
// benchmark puts the programs beside the same engines set up as a program
// sets up its sound (MouthToEarEnginesBursts).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "AudioEngine.h"
#include "AudioParams.h"
#include "platform_test.h"

namespace mouthtoear {

inline std::vector<short> SilenceThenTone(int silentMs, int toneMs, int rate = 16000) {
  std::vector<short> v(size_t((silentMs + toneMs) * rate / 1000), 0);
  for (size_t i = size_t(silentMs * rate / 1000); i < v.size(); i++)
    v[i] = short(10000 * std::sin(2 * M_PI * 1000.0 * double(i) / rate));
  return v;
}

// Platform ms from `since` to the first loud sample played on outDev (-1: none).
inline double PlayedOnsetAfter(int outDev, ULONGLONG since) {
  ULONGLONG first = 0;
  std::vector<short> out = PlatformTest_MediaPlayed(outDev, false, &first);
  const double perMs = PlatformTest_MediaPlayedRate(outDev) / 1000.0;
  for (size_t i = 0; i < out.size(); i++)
    if (std::abs(int(out[i])) > 2000) return double(first) + double(i) / perMs - double(since);
  return -1;
}

// Manual clock, DirectSound path, A's microphone silent for 1 s and then a
// tone; B plays on the second speaker.
inline void StartToneDevices() {
  PlatformTest_UseManualClock();
  PlatformTest_MediaUseVirtualDevices(1, 2);
  PlatformTest_MediaPreferDirectSound(TRUE);
  PlatformTest_MediaCaptureSamples(0, SilenceThenTone(1000, 1000), 16000, false);
}

// Partner: engine A's payloads go straight into engine B as source 5.
struct Relay {
  CAudioEngine* to = nullptr;
  static int Data(void* user, AUDIO_FRAME* f) {
    AUDIO_FRAME g = *f;
    g.dwSourceId = 5;
    static_cast<Relay*>(user)->to->InsertPacket(&g);
    return int(f->dwLength);
  }
};

// asAudioBench: A also plays and cancels echo, as in the audio engine's own
// benchmark; otherwise A only captures, as A's control does here.
inline double MouthToEarEngines(int codec, bool asAudioBench) {
  StartToneDevices();
  CAudioEngine* a = CreateAudioManager();
  CAudioEngine* b = CreateAudioManager();
  int v = codec;
  a->SetParam(AUDIO_PARAM_CODEC, &v);
  v = 1;
  a->SetParam(AUDIO_PARAM_SEND, &v);
  if (asAudioBench) a->SetParam(AUDIO_PARAM_ECHO_CANCEL, &v);
  v = 0;
  a->SetParam(AUDIO_PARAM_AUTO_MIC_LEVEL, &v);
  b->SetParam(AUDIO_PARAM_AUTO_MIC_LEVEL, &v);
  b->AddSource(5);
  Relay relay{b};
  b->StartPlay(1);
  if (asAudioBench) a->StartPlay(0);
  const ULONGLONG start = PlatformTest_ClockNow();
  a->StartCapture(0, &relay, &Relay::Data);
  PlatformTest_MediaAdvance(1800, 1);
  const double delay = PlayedOnsetAfter(1, start + 1000);
  DestroyAudioManager(a);
  DestroyAudioManager(b);
  PlatformTest_UseRealClock();
  return delay;
}

// The sound settings a program starts with when its settings file names
// none (the device page's defaults): what it sets on its audio stream.
struct ProgramSound {
  int codec = 6;    // 24 kbps
  int ans = 1;      // noise suppression
  int aec = 1;      // echo cancelling
  int agc = 0;      // gain control
  int fecType = 2;  // two frames a packet, 6 + 6
  int vad = 1;      // silence suppression
  int autoMic = 1;  // automatic microphone level
  int monitor = 0;  // local playback
};

inline void ApplyProgramSound(CAudioEngine* e, const ProgramSound& s) {
  const int params[8][2] = {{AUDIO_PARAM_CODEC, s.codec},
                            {AUDIO_PARAM_ANS_LEVEL, s.ans},
                            {AUDIO_PARAM_ECHO_CANCEL, s.aec},
                            {AUDIO_PARAM_AGC_LEVEL, s.agc},
                            {AUDIO_PARAM_FEC_TYPE, s.fecType},
                            {AUDIO_PARAM_SILENCE_SUPPRESSION, s.vad},
                            {AUDIO_PARAM_AUTO_MIC_LEVEL, s.autoMic},
                            {AUDIO_PARAM_MONITOR, s.monitor}};
  for (const auto& p : params) {
    int v = p[1];
    e->SetParam(p[0], &v);
  }
}

// Each onset played on outDev (the first loud sample after 100 ms of quiet),
// in platform ms.
inline std::vector<double> PlayedOnsets(int outDev) {
  ULONGLONG first = 0;
  std::vector<short> out = PlatformTest_MediaPlayed(outDev, false, &first);
  const int rate = PlatformTest_MediaPlayedRate(outDev);
  std::vector<double> onsets;
  size_t quiet = 0;
  for (size_t i = 0; i < out.size(); i++) {
    if (std::abs(int(out[i])) < 2000) {
      quiet++;
      continue;
    }
    if (quiet >= size_t(rate / 10)) onsets.push_back(double(first) + double(i) * 1000.0 / rate);
    quiet = 0;
  }
  return onsets;
}

// A's payloads into B as source 5; while held (from holdFrom to holdTo ms
// after the capture starts) they are kept and then handed over together,
// as after a stall of the network. From lossAt ms on payloads are lost:
// inARow of them one after another, starting with the first sent then
// (with FEC and index >= 0, the first whose data packet has that index in
// its block: 0 starts a block, whose recovery waits longest), or, with
// randomPercent, each with that chance (seeded, so that every run loses
// the same payloads of the same stream). With thenAt >= 0 one more payload
// is lost from thenAt ms on, by the same index, and one from each of more.
// With jitterMs > 0 every payload reaches B 0 .. jitterMs later than it
// would (seeded), never before one sent earlier: Deliver hands over those
// due.
struct HoldingRelay {
  CAudioEngine* to = nullptr;
  ULONGLONG start = 0, holdFrom = 0, holdTo = 0;
  long long lossAt = -1, lostAt = -1, thenAt = -1;
  bool thenLost = false;
  std::vector<long long> more;
  int jitterMs = 0;
  std::mt19937 jitterRandom{1};
  struct Late {
    ULONGLONG due;
    std::vector<BYTE> data;
    AUDIO_FRAME head;
  };
  std::vector<Late> late;
  int index = -1, inARow = 1;
  double randomPercent = 0;
  std::mt19937 random{1};
  std::vector<long long> lostTimes;
  std::vector<std::vector<BYTE>> held;
  std::vector<AUDIO_FRAME> heads;
  bool AtIndex(const AUDIO_FRAME* f) const {
    return f->dwFecMultiple == 0 || index < 0 || (f->dwLength >= 4 && int(f->pData[2] & 0x3F) == index);
  }
  bool Lose(const AUDIO_FRAME* f, ULONGLONG t) {
    if (thenAt >= 0 && !thenLost && (long long)t >= thenAt && AtIndex(f)) return thenLost = true;
    for (long long& at : more)
      if (at >= 0 && (long long)t >= at && AtIndex(f)) {
        at = -1;
        return true;
      }
    if (lossAt < 0 || (long long)t < lossAt) return false;
    if (randomPercent > 0) return std::uniform_real_distribution<double>(0, 100)(random) < randomPercent;
    if (int(lostTimes.size()) >= inARow) return false;
    return !lostTimes.empty() || AtIndex(f);
  }
  static int Data(void* user, AUDIO_FRAME* f) {
    auto* r = static_cast<HoldingRelay*>(user);
    const ULONGLONG t = PlatformTest_ClockNow() - r->start;
    AUDIO_FRAME g = *f;
    g.dwSourceId = 5;
    if (r->Lose(f, t)) {
      if (r->lostAt < 0) r->lostAt = (long long)t;
      r->lostTimes.push_back((long long)t);
      return int(f->dwLength);
    }
    if (t >= r->holdFrom && t < r->holdTo) {
      r->held.emplace_back(f->pData, f->pData + f->dwLength);
      r->heads.push_back(g);
      return int(f->dwLength);
    }
    for (size_t i = 0; i < r->held.size(); i++) {
      r->heads[i].pData = r->held[i].data();
      r->Pass(&r->heads[i], t);
    }
    r->held.clear();
    r->heads.clear();
    r->Pass(&g, t);
    return int(f->dwLength);
  }
  void Pass(AUDIO_FRAME* g, ULONGLONG t) {
    if (jitterMs <= 0) {
      to->InsertPacket(g);
      return;
    }
    ULONGLONG due = t + ULONGLONG(std::uniform_int_distribution<int>(0, jitterMs)(jitterRandom));
    if (!late.empty()) due = std::max(due, late.back().due);
    late.push_back({due, std::vector<BYTE>(g->pData, g->pData + g->dwLength), *g});
  }
  // Hands B the payloads due by t ms after the start.
  void Deliver(ULONGLONG t) {
    size_t n = 0;
    for (; n < late.size() && late[n].due <= t; n++) {
      late[n].head.pData = late[n].data.data();
      to->InsertPacket(&late[n].head);
    }
    late.erase(late.begin(), late.begin() + long(n));
  }
};

// A stall of the network between A and B: A's payloads from fromMs to toMs
// after the capture starts are held and then handed over together. With
// jitterMs > 0 every payload is delayed by 0 .. jitterMs (seeded), in the
// order sent.
struct Stall {
  int fromMs = 0, toMs = 0;
  int jitterMs = 0;
  unsigned jitterSeed = 1;
};

// Payloads lost on the way (see HoldingRelay): atMs < 0 for none. One
// payload by default; blockStart is index 0.
struct Loss {
  int atMs = -1;
  bool blockStart = false;
  int index = -1;
  int inARow = 1;
  double randomPercent = 0;
  unsigned seed = 1;
  int thenAtMs = -1;
  std::vector<int> moreAtMs;  // one more from each of these on
};

// What B's speaker played in a run of bursts: every sample from firstMs
// (after the capture starts) at rate; the delay of the first onset in each
// period (-1: none); when the payload lost was sent.
struct BurstsPlayed {
  std::vector<short> played;
  double firstMs = 0;
  int rate = 16000;
  std::vector<double> periodDelay;
  long long lostAt = -1;
  std::vector<long long> lostTimes;
};

// The programs' path between two bare engines, on the manual clock: both
// engines set up as a program sets up its sound, in a program's order
// (capture, settings, playback playDelayMs later); A's microphone sounds a
// 440 Hz burst of burstMs, as loud as a program's virtual microphone, at
// phaseMs past each multiple of periodMs after the capture starts, each
// burst after a pause as long as the programs' marks leave (so that silence
// suppression stops the stream and each burst starts a new one). A's
// payloads go straight into B. The delay of each burst's onset at B's
// speaker, for the bursts of periods skip .. periods - 1 (with a stall,
// A's payloads are held as it says; with a loss, one is dropped). played,
// when given, gets what B played. An onset counts for the burst it follows
// by fromMs to fromMs + periodMs (delays longer than a period need fromMs).
// With between > 0 the sound never stops: between the bursts the tone goes
// on at that amplitude (below the onsets' threshold), one waveform
// throughout (a whole number of its periods in each period of the loop).
inline std::vector<double> MouthToEarEnginesBursts(const ProgramSound& sound, int periodMs, int burstMs, int phaseMs,
                                                   int playDelayMs, int periods, int skip, Stall stall = {},
                                                   Loss loss = {}, BurstsPlayed* played = nullptr, int fromMs = 0,
                                                   int between = 0) {
  PlatformTest_UseManualClock();
  PlatformTest_MediaUseVirtualDevices(1, 2);
  PlatformTest_MediaPreferDirectSound(TRUE);
  std::vector<short> one(size_t(periodMs * 16), 0);
  if (between > 0)
    for (size_t i = 0; i < one.size(); i++) one[i] = short(between * std::sin(2 * M_PI * 440.0 * double(i) / 16000));
  for (int k = 0; k < burstMs * 16; k++) {
    const size_t i = size_t((phaseMs * 16 + k) % (periodMs * 16));
    one[i] = short(8000 * std::sin(2 * M_PI * 440.0 * (between > 0 ? double(i) : k) / 16000));
  }
  PlatformTest_MediaCaptureSamples(0, one, 16000, true);
  CAudioEngine* a = CreateAudioManager();
  CAudioEngine* b = CreateAudioManager();
  b->AddSource(5);
  HoldingRelay relay;
  relay.to = b;
  relay.holdFrom = ULONGLONG(stall.fromMs);
  relay.holdTo = ULONGLONG(stall.toMs);
  relay.lossAt = loss.atMs;
  relay.index = loss.blockStart ? 0 : loss.index;
  relay.inARow = loss.inARow;
  relay.randomPercent = loss.randomPercent;
  relay.random.seed(loss.seed);
  relay.thenAt = loss.thenAtMs;
  for (int at : loss.moreAtMs) relay.more.push_back(at);
  relay.jitterMs = stall.jitterMs;
  relay.jitterRandom.seed(stall.jitterSeed);
  const ULONGLONG start = PlatformTest_ClockNow();
  relay.start = start;
  a->StartCapture(0, &relay, &HoldingRelay::Data);
  b->StartCapture(0, nullptr, nullptr);
  ApplyProgramSound(a, sound);
  ApplyProgramSound(b, sound);
  int on = 1;
  a->SetParam(AUDIO_PARAM_SEND, &on);
  PlatformTest_MediaAdvance(ULONGLONG(playDelayMs), 1);
  a->StartPlay(0);
  b->StartPlay(1);
  // One period more, so that the last burst counted is heard.
  const ULONGLONG runMs = ULONGLONG(periodMs) * ULONGLONG(periods + 1) - ULONGLONG(playDelayMs);
  if (stall.jitterMs <= 0) {
    PlatformTest_MediaAdvance(runMs, 1);
  } else {
    for (ULONGLONG ms = 0; ms < runMs; ms++) {
      PlatformTest_MediaAdvance(1, 1);
      relay.Deliver(PlatformTest_ClockNow() - start);
    }
  }
  std::vector<double> delays;
  std::vector<double> first(size_t(periods), -1);
  for (double t : PlayedOnsets(1)) {
    const double since = t - double(start) - phaseMs;
    const double k = std::floor((since - fromMs) / periodMs);
    if (k >= skip && k < periods) delays.push_back(since - k * periodMs);
    if (k >= 0 && k < periods && first[size_t(k)] < 0) first[size_t(k)] = since - k * periodMs;
  }
  if (played) {
    ULONGLONG firstMs = 0;
    played->played = PlatformTest_MediaPlayed(1, false, &firstMs);
    played->firstMs = double(firstMs) - double(start);
    played->rate = PlatformTest_MediaPlayedRate(1);
    played->periodDelay = first;
    played->lostAt = relay.lostAt;
    played->lostTimes = relay.lostTimes;
  }
  DestroyAudioManager(a);
  DestroyAudioManager(b);
  PlatformTest_UseRealClock();
  return delays;
}

}  // namespace mouthtoear

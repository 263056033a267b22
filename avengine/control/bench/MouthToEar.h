// Mouth to ear between two bare audio engines in one process, on the manual
// clock: a tone onset at A's virtual microphone to its first loud sample at
// B's virtual speaker, A's payloads going straight into B (the engines' own
// floor). The control benchmark and the two-program benchmark put their
// figures beside it.
#pragma once

#include <cmath>
#include <cstdlib>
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

}  // namespace mouthtoear

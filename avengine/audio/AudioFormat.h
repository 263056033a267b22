// The sound the media engine works in: 16-bit mono PCM at 16 kHz, in frames
// of 20 ms. Devices, the voice chain, codecs, mixer and stream share these
// figures.
#pragma once

constexpr int kAudioSampleRate = 16000;  // samples per second
constexpr int kAudioFrameMs = 20;
constexpr int kAudioFrameSamples = kAudioSampleRate * kAudioFrameMs / 1000;  // 320
constexpr int kAudioFrameBytes = kAudioFrameSamples * 2;                     // 640
constexpr int kAudioBytesPerSecond = kAudioSampleRate * 2;                   // 32000

// CLevelMeter: level 0..100 of the PCM passing one point of the audio path.
//
// Update() is fed the samples as they pass; at most every 100 ms it turns
// the mean magnitude gathered since the last computation into a level
// (mean x 100 / 24575, clamped to 0..100) before adding the new samples.
// GetLevel() returns the last computed level. Times follow GetTickCount.
// No lock: the owner serialises calls.
//
//   CLevelMeter meter;
//   meter.Start();
//   meter.Update(pcm, 640);      // every frame
//   int level = meter.GetLevel();
#pragma once

#include <windef.h>

#include <cstdint>

// Sum of sample magnitudes over count sample frames.
typedef uint64_t (*MagnitudeSumFunc)(const BYTE* data, UINT count);

// One of four sum functions: 1 or 2 channels of 8 or 16 bits; NULL otherwise.
MagnitudeSumFunc GetMagnitudeSumFunc(int channels, int bits);

class CLevelMeter {
public:
    CLevelMeter() = default;

    // Takes the current tick and the sum function for mono 16-bit samples.
    void Start();
    // pcm: 16-bit mono samples; length in bytes.
    void Update(const BYTE* pcm, UINT length);
    int GetLevel() const { return m_nLevel; }

private:
    uint64_t m_nSum = 0;
    uint64_t m_nCount = 0;
    int m_nLevel = 0;
    DWORD m_dwLastTick = 0;
    MagnitudeSumFunc m_pSum = nullptr;
};

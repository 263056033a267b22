// CLevelMeter: level 0..100 of the PCM passing one point of the audio path.
//
// Update() is fed the samples as they pass; at most every 100 ms it turns
// the mean magnitude gathered since the last computation into a level
// (mean x 100 / 24575, clamped to 0..100) before adding the new samples.
// GetLevel() returns the last computed level. Times follow GetTickCount.
// Update and Start come from one thread at a time; GetLevel from any
// (the level is an atomic: the interface reads it while capture updates it).
//
//   CLevelMeter meter;
//   meter.Start();
//   meter.Update(pcm, 640);      // every frame
//   int level = meter.GetLevel();
#pragma once

#include <windef.h>

#include <atomic>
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
    int GetLevel() const { return m_nLevel.load(std::memory_order_relaxed); }

private:
    uint64_t m_nSum = 0;
    uint64_t m_nCount = 0;
    std::atomic<int> m_nLevel{0};
    DWORD m_dwLastTick = 0;
    MagnitudeSumFunc m_pSum = nullptr;
};

// G.722.1 encoder (7 kHz mode, 24000 or 32000 bit/s), single-precision float.
//
// Encode() takes one 20 ms frame of 320 samples and writes one coded frame:
// 30 or 40 16-bit words, bits filled from the most significant bit down,
// leftover bits 1, each word stored least significant byte first.
// The transform history is carried from frame to frame. One thread at a time.
#pragma once

#include <cstdint>

#include "G7221Common.h"

class CG7221Encoder {
public:
    explicit CG7221Encoder(int bitRate);  // 24000 or 32000

    // pcm: 320 samples; out: BytesPerFrame() bytes.
    void Encode(const int16_t* pcm, uint8_t* out);

    int BytesPerFrame() const { return m_nWordsPerFrame * 2; }
    int BitRate() const { return m_nBitRate; }
    // The last frame's transform coefficients after the 1/22 scaling.
    const float* LastCoefs() const { return m_Coefs; }

private:
    int m_nSampleRate = g7221::kSampleRate;
    int m_nBitRate;
    int m_nNumberOfRegions = g7221::kNumRegions;
    int m_nSamplesPerFrame = g7221::kFrameSamples;
    int m_nBitsPerFrame;
    int m_nWordsPerFrame;
    float m_History[g7221::kFrameSamples] = {};  // the previous frame's samples
    float m_Coefs[g7221::kFrameSamples] = {};
    g7221::ComputedTables m_Tables;

    void SamplesToRmltCoefs(const float* newSamples, float* coefs);
};

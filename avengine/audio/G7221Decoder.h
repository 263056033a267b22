// G.722.1 decoder (7 kHz mode, 24000 or 32000 bit/s), single-precision float.
//
// Decode() takes one coded frame (30 or 40 16-bit words, each stored least
// significant byte first) and writes 320 samples, one frame behind the
// encoder's input. A frame that fails the checks (leftover bits not all 1,
// bits run out while a further categorisation was possible, a region power
// out of range) is concealed: the previous frame's coefficients are used
// once, a second bad frame in a row decodes from zero coefficients.
// Output samples are rounded half away from zero, limited to 16 bits and
// have their two least significant bits cleared. One thread at a time.
#pragma once

#include <cstdint>

#include "G7221Common.h"

class CG7221Decoder {
public:
    explicit CG7221Decoder(int bitRate);  // 24000 or 32000

    // in: BytesPerFrame() bytes; pcm: 320 samples. Returns true for a good frame.
    bool Decode(const uint8_t* in, int16_t* pcm);
    // 320 samples in place of a frame that was lost: the last frame's
    // overlap fading out (a frame of zero coefficients), so that the frame
    // decoded next, whichever it is, fades in from it.
    void Conceal(int16_t* pcm);

    int BytesPerFrame() const { return m_nWordsPerFrame * 2; }
    int BitRate() const { return m_nBitRate; }

    // Side information of the last frame parsed, for diagnostics and tests.
    struct FrameInfo {
        int regionPowerIndex[g7221::kNumRegions];
        int categorizationControl;
        int powerCategories[g7221::kNumRegions];
        int frameErrorFlag;
    };
    const FrameInfo& LastFrame() const { return m_Info; }
    // The coefficients the last frame was synthesised from (after x22).
    const float* LastCoefs() const { return m_Coefs; }

private:
    int m_nSampleRate = g7221::kSampleRate;
    int m_nBitRate;
    int m_nNumberOfRegions = g7221::kNumRegions;
    int m_nSamplesPerFrame = g7221::kFrameSamples;
    int m_nBitsPerFrame;
    int m_nWordsPerFrame;
    float m_OldSamples[g7221::kFrameSamples / 2] = {};  // second half of the previous inverse transform
    float m_OldCoefs[g7221::kFrameSamples] = {};       // the last good frame's coefficients
    float m_Coefs[g7221::kFrameSamples] = {};
    g7221::RandomGenerator m_Random;
    FrameInfo m_Info = {};
    g7221::ComputedTables m_Tables;

    int ParseFrame(const uint16_t* words, float* coefs);
    void Synthesize(float* coefs, int16_t* pcm);
    void RmltCoefsToSamples(const float* coefs, float* out);
};

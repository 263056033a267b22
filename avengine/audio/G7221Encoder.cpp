// G.722.1 encoder. See G7221Encoder.h.
#include "G7221Encoder.h"

#include <cmath>
#include <cstring>

using namespace g7221;

namespace {

constexpr float kEncoderScale = 1.0f / 22.0f;  // float32 of 1/22

// MSB-first bit writer over the frame's 16-bit words; bits past the frame
// are dropped (a frame that still does not fit is cut, as the decoder expects).
class BitWriter {
public:
    BitWriter(uint16_t* words, int numWords) : m_pWords(words), m_nTotalBits(numWords * 16) {}

    void Put(uint32_t code, int nbits)
    {
        for (int i = nbits - 1; i >= 0; --i) {
            if (m_nPos >= m_nTotalBits)
                return;
            if ((code >> i) & 1)
                m_pWords[m_nPos >> 4] |= static_cast<uint16_t>(0x8000u >> (m_nPos & 15));
            else
                m_pWords[m_nPos >> 4] &= static_cast<uint16_t>(~(0x8000u >> (m_nPos & 15)));
            ++m_nPos;
        }
    }
    // The words start all 1, so the leftover bits stay 1.
private:
    uint16_t* m_pWords;
    int m_nTotalBits;
    int m_nPos = 0;
};

// One vector's code with its sign bits appended.
struct VectorCode {
    uint32_t bits;
    int count;
};

struct RegionCode {
    VectorCode vec[10];
    int numVecs = 0;
    int totalBits = 0;
};

// Region powers and their differential codes; returns the envelope's bit count.
int ComputeRegionPowers(const ComputedTables& t, const float* coefs, int* drpNumBits, int* drpCodeBits,
                        int* absIndex)
{
    const float kRegionSizeInverse = 1.0f / 20.0f;
    const float* p = coefs;
    for (int r = 0; r < kNumRegions; ++r) {
        float power = 0.0f;
        for (int j = 0; j < kRegionSize; ++j) {
            power += *p * *p;
            ++p;
        }
        power *= kRegionSizeInverse;
        int indexMin = 0;
        int indexMax = kPowerTableSize;
        for (int it = 0; it < 6; ++it) {
            int index = (indexMin + indexMax) >> 1;
            if (power < t.region_power_table_boundary[index - 1])
                indexMax = index;
            else
                indexMin = index;
        }
        absIndex[r] = indexMin - kPowerTableNegatives;
    }

    // Raise valleys so that every peak can be reached by a differential code.
    for (int r = kNumRegions - 2; r >= 0; --r) {
        if (absIndex[r] < absIndex[r + 1] - kDiffMax)
            absIndex[r] = absIndex[r + 1] - kDiffMax;
    }

    if (absIndex[0] < 1 - kEsfAdjustment)
        absIndex[0] = 1 - kEsfAdjustment;
    if (absIndex[0] > 31 - kEsfAdjustment)
        absIndex[0] = 31 - kEsfAdjustment;
    int bits = 5;
    drpNumBits[0] = 5;
    drpCodeBits[0] = absIndex[0] + kEsfAdjustment;

    for (int r = 1; r < kNumRegions; ++r) {
        if (absIndex[r] < -8 - kEsfAdjustment)
            absIndex[r] = -8 - kEsfAdjustment;
        if (absIndex[r] > 31 - kEsfAdjustment)
            absIndex[r] = 31 - kEsfAdjustment;
    }
    for (int r = 1; r < kNumRegions; ++r) {
        int j = absIndex[r] - absIndex[r - 1];
        if (j < kDiffMin)
            j = kDiffMin;
        j -= kDiffMin;
        absIndex[r] = absIndex[r - 1] + j + kDiffMin;
        drpNumBits[r] = differential_region_power_bits[r][j];
        drpCodeBits[r] = differential_region_power_codes[r][j];
        bits += drpNumBits[r];
    }
    return bits;
}

// Quantises and codes one region; returns its bit count.
int VectorHuffman(const ComputedTables& t, int category, int powerTableIndex, const float* mlt, RegionCode& rc)
{
    const int vecDim = vector_dimension[category];
    const int numVecs = number_of_vectors[category];
    const int kmax = max_bin[category];
    const int kmaxPlusOne = kmax + 1;
    const int16_t* bitcount = mlt_sqvh_bitcount[category];
    const uint16_t* codes = mlt_sqvh_code[category];
    const float inv = step_size_inverse_table[category] * t.standard_deviation_inverse_table[powerTableIndex];
    const float dz = dead_zone[category];

    rc.numVecs = numVecs;
    rc.totalBits = 0;
    for (int n = 0; n < numVecs; ++n) {
        int index = 0;
        uint32_t signs = 0;
        int nonZero = 0;
        for (int j = 0; j < vecDim; ++j) {
            const float x = *mlt++;
            int k = static_cast<int>(std::fabs(static_cast<double>(x)) * inv + dz);
            if (k != 0) {
                ++nonZero;
                signs <<= 1;
                if (x > 0)
                    signs |= 1;
                if (k > kmax)
                    k = kmax;
            }
            index = index * kmaxPlusOne + k;
        }
        const int count = bitcount[index] + nonZero;
        rc.vec[n].bits = (static_cast<uint32_t>(codes[index]) << nonZero) | signs;
        rc.vec[n].count = count;
        rc.totalBits += count;
    }
    return rc.totalBits;
}

}  // namespace

CG7221Encoder::CG7221Encoder(int bitRate)
    : m_nBitRate(bitRate), m_nBitsPerFrame(bitRate / 50), m_nWordsPerFrame(bitRate / 800)
{
}

void CG7221Encoder::SamplesToRmltCoefs(const float* newSamples, float* coefs)
{
    constexpr int N = kFrameSamples;
    constexpr int half = N / 2;
    const float* w = m_Tables.window;
    float windowed[N];

    // Fold the windowed previous and current frames into 320 values.
    for (int i = 0; i < half; ++i) {
        float sum = 0.0f;
        sum += w[half - 1 - i] * m_History[half - 1 - i];
        sum += w[half + i] * m_History[half + i];
        windowed[i] = sum;
    }
    for (int j = 0; j < half; ++j) {
        float sum = 0.0f;
        sum += w[N - 1 - j] * newSamples[j];
        sum -= w[j] * newSamples[N - 1 - j];
        windowed[half + j] = sum;
    }
    DctTypeIV(m_Tables, windowed, coefs);
}

void CG7221Encoder::Encode(const int16_t* pcm, uint8_t* out)
{
    float samples[kFrameSamples];
    for (int i = 0; i < kFrameSamples; ++i)
        samples[i] = static_cast<float>(pcm[i]);

    float mlt[kFrameSamples];
    SamplesToRmltCoefs(samples, mlt);
    std::memcpy(m_History, samples, sizeof(m_History));
    for (int i = 0; i < kFrameSamples; ++i)
        mlt[i] *= kEncoderScale;
    std::memcpy(m_Coefs, mlt, sizeof(m_Coefs));

    int drpNumBits[kNumRegions + 1];
    int drpCodeBits[kNumRegions + 1];
    int absIndex[kNumRegions];
    const int envelopeBits = ComputeRegionPowers(m_Tables, mlt, drpNumBits, drpCodeBits, absIndex);
    const int availableBits = m_nBitsPerFrame - envelopeBits - kCategorizationControlBits;

    int powerCategories[kNumRegions];
    int categoryBalances[kCategorizationPossibilities - 1];
    Categorize(availableBits, absIndex, powerCategories, categoryBalances);

    int powerTableIndex[kNumRegions];
    for (int r = 0; r < kNumRegions; ++r)
        powerTableIndex[r] = absIndex[r] + kPowerTableNegatives;

    RegionCode regions[kNumRegions];
    auto codeRegion = [&](int r) {
        int c = powerCategories[r];
        if (c < 0)
            c = powerCategories[r] = 0;
        if (c >= kNumCategories - 1) {
            powerCategories[r] = kNumCategories - 1;
            regions[r].numVecs = 0;
            regions[r].totalBits = 0;
            return 0;
        }
        return VectorHuffman(m_Tables, c, powerTableIndex[r], mlt + r * kRegionSize, regions[r]);
    };

    // Start in the middle of the 16 categorisations, then move towards the
    // one that uses the bits best.
    int control = 0;
    for (; control < (kCategorizationPossibilities >> 1) - 1; ++control)
        powerCategories[categoryBalances[control]]++;
    int totalBits = 0;
    for (int r = 0; r < kNumRegions; ++r)
        totalBits += codeRegion(r);
    while (totalBits < availableBits && control > 0) {
        --control;
        const int r = categoryBalances[control];
        powerCategories[r]--;
        totalBits -= regions[r].totalBits;
        totalBits += codeRegion(r);
    }
    while (totalBits > availableBits && control < kCategorizationPossibilities - 1) {
        const int r = categoryBalances[control];
        powerCategories[r]++;
        totalBits -= regions[r].totalBits;
        totalBits += codeRegion(r);
        ++control;
    }

    // Pack: envelope, control bits, the regions' codes, leftover bits 1.
    uint16_t words[40];
    for (int i = 0; i < m_nWordsPerFrame; ++i)
        words[i] = 0xFFFF;
    BitWriter bw(words, m_nWordsPerFrame);
    for (int r = 0; r < kNumRegions; ++r)
        bw.Put(static_cast<uint32_t>(drpCodeBits[r]), drpNumBits[r]);
    bw.Put(static_cast<uint32_t>(control), kCategorizationControlBits);
    for (int r = 0; r < kNumRegions; ++r) {
        if (powerCategories[r] >= kNumCategories - 1)
            continue;
        for (int n = 0; n < regions[r].numVecs; ++n)
            bw.Put(regions[r].vec[n].bits, regions[r].vec[n].count);
    }
    for (int i = 0; i < m_nWordsPerFrame; ++i) {
        out[2 * i] = static_cast<uint8_t>(words[i] & 0xFF);
        out[2 * i + 1] = static_cast<uint8_t>(words[i] >> 8);
    }
}

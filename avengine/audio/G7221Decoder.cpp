// G.722.1 decoder. See G7221Decoder.h.
#include "G7221Decoder.h"

#include <cmath>
#include <cstring>

using namespace g7221;

namespace {

constexpr float kDecoderScale = 22.0f;

// MSB-first reader over the frame's words that counts the bits left. Past
// the end of the frame it reads 1 bits and never touches memory there.
class BitReader {
public:
    BitReader(const uint16_t* words, int numWords) : m_pWords(words), m_nTotal(numWords * 16), m_nLeft(numWords * 16) {}

    int Next()
    {
        int bit = 1;
        if (m_nPos < m_nTotal)
            bit = (m_pWords[m_nPos >> 4] >> (15 - (m_nPos & 15))) & 1;
        ++m_nPos;
        --m_nLeft;
        return bit;
    }
    int Left() const { return m_nLeft; }
    void MarkExhausted() { m_nLeft = -1; }

private:
    const uint16_t* m_pWords;
    int m_nTotal;
    int m_nLeft;
    int m_nPos = 0;
};

}  // namespace

CG7221Decoder::CG7221Decoder(int bitRate)
    : m_nBitRate(bitRate), m_nBitsPerFrame(bitRate / 50), m_nWordsPerFrame(bitRate / 800)
{
}

// Reads one frame into coefs (in the 1/22 domain); returns the error flag.
int CG7221Decoder::ParseFrame(const uint16_t* words, float* coefs)
{
    BitReader br(words, m_nWordsPerFrame);
    int absIndex[kNumRegions];
    float stdDev[kNumRegions];

    // Envelope: 5-bit first region, then differential codes through the trees.
    int index = 0;
    for (int i = 0; i < 5; ++i)
        index = (index << 1) | br.Next();
    absIndex[0] = index - kEsfAdjustment;
    for (int r = 1; r < kNumRegions; ++r) {
        int node = 0;
        do {
            node = differential_region_power_decoder_tree[r][node][br.Next()];
        } while (node > 0);
        absIndex[r] = absIndex[r - 1] + (-node) + kDiffMin;
    }
    for (int r = 0; r < kNumRegions; ++r) {
        int i = absIndex[r] + kPowerTableNegatives;
        // Out-of-range powers make the frame bad below; keep the lookup inside the table.
        if (i < 0)
            i = 0;
        if (i > kPowerTableSize - 1)
            i = kPowerTableSize - 1;
        stdDev[r] = m_Tables.region_standard_deviation_table[i];
    }

    int control = 0;
    for (int i = 0; i < kCategorizationControlBits; ++i)
        control = (control << 1) | br.Next();

    int powerCategories[kNumRegions];
    int categoryBalances[kCategorizationPossibilities - 1];
    Categorize(br.Left(), absIndex, powerCategories, categoryBalances);
    for (int i = 0; i < control; ++i)
        powerCategories[categoryBalances[i]]++;
    for (int r = 0; r < kNumRegions; ++r) {
        if (powerCategories[r] > kNumCategories - 1)
            powerCategories[r] = kNumCategories - 1;
        if (powerCategories[r] < 0)
            powerCategories[r] = 0;
    }

    // Coefficients, region by region, with noise fill.
    bool ranOut = false;
    for (int r = 0; r < kNumRegions; ++r) {
        int category = powerCategories[r];
        float* region = coefs + r * kRegionSize;
        const float sd = stdDev[r];
        if (category < kNumCategories - 1) {
            const int16_t (*tree)[2] = mlt_decoder_tree[category];
            const int vecDim = vector_dimension[category];
            const int numVecs = number_of_vectors[category];
            float* p = region;
            for (int n = 0; n < numVecs; ++n) {
                int node = 0;
                do {
                    if (br.Left() <= 0) {
                        ranOut = true;
                        break;
                    }
                    node = tree[node][br.Next()];
                } while (node > 0);
                if (ranOut)
                    break;
                int k[kMaxVectorDim];
                const int numSignBits = IndexToArray(m_Tables, -node, k, category);
                if (br.Left() < numSignBits) {
                    ranOut = true;
                    break;
                }
                int signs = 0;
                int bit = 0;
                if (numSignBits != 0) {
                    for (int j = 0; j < numSignBits; ++j)
                        signs = (signs << 1) | br.Next();
                    bit = 1 << (numSignBits - 1);
                }
                for (int j = 0; j < vecDim; ++j) {
                    float v = sd * mlt_quant_centroid[category][k[j]];
                    if (v != 0) {
                        if ((signs & bit) == 0)
                            v = -v;
                        bit >>= 1;
                    }
                    *p++ = v;
                }
            }
            if (ranOut) {
                // The exhausted region and all after it are noise-filled.
                for (int j = r + 1; j < kNumRegions; ++j)
                    powerCategories[j] = kNumCategories - 1;
                category = kNumCategories - 1;
            }
        }

        auto fillZeros = [&](float level) {
            const float pos = level;
            const float neg = -level;
            for (int half = 0; half < 2; ++half) {
                int word = m_Random.Next();
                float* p = region + half * 10;
                for (int j = 0; j < 10; ++j) {
                    if (p[j] == 0) {
                        p[j] = (word & 1) ? pos : neg;
                        word >>= 1;
                    }
                }
            }
        };

        if (category == 5) {
            int n = 0;
            for (int j = 0; j < kRegionSize; ++j) {
                if (region[j] != 0) {
                    ++n;
                    if (std::fabs(region[j]) > 2.0f * sd)
                        n += 3;
                }
            }
            if (n > 19)
                n = 19;
            fillZeros(sd * noise_fill_factor_cat5[n]);
        } else if (category == 6) {
            int n = 0;
            for (int j = 0; j < kRegionSize; ++j)
                if (region[j] != 0)
                    ++n;
            if (n > 19)
                n = 19;
            fillZeros(sd * noise_fill_factor_cat6[n]);
        } else if (category == 7) {
            for (int j = 0; j < kRegionSize; ++j)
                region[j] = 0;
            fillZeros(sd * noise_fill_factor_cat7);
        }
    }
    for (int i = kCodedCoefs; i < kFrameSamples; ++i)
        coefs[i] = 0;
    if (ranOut)
        br.MarkExhausted();

    // Frame checks.
    int flag = 0;
    if (br.Left() > 0) {
        while (br.Left() > 0) {
            if (br.Next() == 0)
                flag = 1;
        }
    } else if (control < kCategorizationPossibilities - 1 && br.Left() < 0) {
        flag |= 2;
    }
    for (int r = 0; r < kNumRegions; ++r) {
        if (absIndex[r] + kEsfAdjustment > 31 || absIndex[r] + kEsfAdjustment < -8)
            flag |= 4;
    }

    for (int r = 0; r < kNumRegions; ++r) {
        m_Info.regionPowerIndex[r] = absIndex[r];
        m_Info.powerCategories[r] = powerCategories[r];
    }
    m_Info.categorizationControl = control;
    m_Info.frameErrorFlag = flag;
    return flag;
}

void CG7221Decoder::RmltCoefsToSamples(const float* coefs, float* out)
{
    constexpr int N = kFrameSamples;
    constexpr int half = N / 2;
    const float* w = m_Tables.window;
    float y[N];
    DctTypeIV(m_Tables, coefs, y);

    // Overlap-add with the saved half of the previous frame.
    for (int n = 0; n < half; ++n) {
        float sum = 0.0f;
        sum += w[n] * y[half - 1 - n];
        sum += w[N - 1 - n] * m_OldSamples[n];
        out[n] = sum;
    }
    for (int j = 0; j < half; ++j) {
        float sum = 0.0f;
        sum += w[half + j] * y[j];
        sum -= w[half - 1 - j] * m_OldSamples[half - 1 - j];
        out[half + j] = sum;
    }
    std::memcpy(m_OldSamples, y + half, sizeof(m_OldSamples));
}

bool CG7221Decoder::Decode(const uint8_t* in, int16_t* pcm)
{
    uint16_t words[40];
    for (int i = 0; i < m_nWordsPerFrame; ++i)
        words[i] = static_cast<uint16_t>(in[2 * i] | (in[2 * i + 1] << 8));

    float coefs[kFrameSamples];
    const int flag = ParseFrame(words, coefs);
    if (flag != 0) {
        // Conceal from the last good coefficients, once.
        std::memcpy(coefs, m_OldCoefs, sizeof(coefs));
        std::memset(m_OldCoefs, 0, sizeof(m_OldCoefs));
    } else {
        std::memcpy(m_OldCoefs, coefs, sizeof(coefs));
    }
    Synthesize(coefs, pcm);
    return flag == 0;
}

void CG7221Decoder::Conceal(int16_t* pcm)
{
    float coefs[kFrameSamples] = {};
    Synthesize(coefs, pcm);
}

void CG7221Decoder::Synthesize(float* coefs, int16_t* pcm)
{
    for (int i = 0; i < kFrameSamples; ++i)
        coefs[i] *= kDecoderScale;
    std::memcpy(m_Coefs, coefs, sizeof(m_Coefs));

    float samples[kFrameSamples];
    RmltCoefsToSamples(coefs, samples);
    for (int i = 0; i < kFrameSamples; ++i) {
        const double x = samples[i];
        int v;
        if (x >= 0)
            v = (x < 32767.0) ? static_cast<int>(x + 0.5) : 32767;
        else
            v = (x > -32768.0) ? static_cast<int>(x - 0.5) : -32768;
        pcm[i] = static_cast<int16_t>(v & ~3);
    }
}

// G.722.1 pieces shared by encoder and decoder. See G7221Common.h.
#include "G7221Common.h"

#include <cmath>
#include <cstdio>

namespace g7221 {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kStepDb = 3.010299957;

void FillRotation(float (*tab)[2], int n)
{
    // Rotation of the stage that joins two halves into a block of 2n values.
    for (int i = 0; i < n; ++i) {
        double theta = kPi * (i + 0.5) / (4.0 * n);
        tab[i][0] = static_cast<float>(std::cos(theta));
        tab[i][1] = static_cast<float>(-std::sin(theta));
    }
}

}  // namespace

ComputedTables::ComputedTables()
{
    for (int i = 0; i < kPowerTableSize; ++i) {
        region_power_table[i] = static_cast<float>(std::pow(10.0, 0.1 * kStepDb * (i - kPowerTableNegatives)));
        region_standard_deviation_table[i] = static_cast<float>(std::sqrt(static_cast<double>(region_power_table[i])));
        standard_deviation_inverse_table[i] =
            static_cast<float>(1.0 / static_cast<double>(region_standard_deviation_table[i]));
    }
    for (int i = 0; i < kPowerTableSize - 1; ++i)
        region_power_table_boundary[i] =
            static_cast<float>(std::pow(10.0, 0.1 * kStepDb * (i - kPowerTableNegatives + 0.5)));
    for (int n = 0; n < kFrameSamples; ++n)
        window[n] = static_cast<float>(std::sin(kPi / 2.0 * (n + 0.5) / kFrameSamples));
    const double scale = std::sqrt(2.0 / kFrameSamples);
    for (int k = 0; k < 10; ++k)
        for (int i = 0; i < 10; ++i)
            dct_core_a[k][i] = static_cast<float>(std::cos(kPi * (k + 0.5) * (i + 0.5) / 10.0) * scale);
    FillRotation(cos_msin_10, 10);
    FillRotation(cos_msin_20, 20);
    FillRotation(cos_msin_40, 40);
    FillRotation(cos_msin_80, 80);
    FillRotation(cos_msin_160, 160);

    // Vector indices are split with a multiply and shift instead of a
    // division; check that this gives the quotient for every index in use.
    for (int c = 0; c < kNumCategories; ++c) {
        max_bin_plus_one_inverse[c] = static_cast<int>(32768.0 / (max_bin[c] + 1) + 1);
        if (c == kNumCategories - 1)
            continue;
        const int size = mlt_sqvh_table_size[c];
        for (int p = 0; p < size; ++p) {
            int q = (p * max_bin_plus_one_inverse[c]) >> 15;
            if (q != p / (max_bin[c] + 1))
                std::printf("max_bin_plus_one_inverse ERROR!! %1d: %5d %3d\n", c, p, q);
        }
    }
}

void DctTypeIV(const ComputedTables& t, const float* in, float* out)
{
    constexpr int N = kFrameSamples;
    constexpr int kStages = 5;  // 320 -> 10
    float bufA[N];
    float bufB[N];

    // Sum/difference butterflies: each block splits into its pair sums
    // (first half) and its pair differences (second half, reversed).
    const float* src = in;
    float* dst = bufA;
    for (int stage = 0; stage < kStages; ++stage) {
        const int span = N >> stage;
        const int sets = 1 << stage;
        for (int s = 0; s < sets; ++s) {
            const float* ip = src + s * span;
            float* lo = dst + s * span;
            float* hi = lo + span;
            for (int i = 0; i < span / 2; ++i) {
                float a = ip[2 * i];
                float b = ip[2 * i + 1];
                lo[i] = a + b;
                *--hi = a - b;
            }
        }
        src = dst;
        dst = (dst == bufA) ? bufB : bufA;
    }

    // Ten-point type-IV DCT of every block, with the overall scale.
    for (int blk = 0; blk < N / 10; ++blk) {
        const float* ip = src + blk * 10;
        float* op = dst + blk * 10;
        for (int k = 0; k < 10; ++k) {
            float sum = 0.0f;
            for (int i = 0; i < 10; ++i)
                sum += ip[i] * t.dct_core_a[i][k];
            op[k] = sum;
        }
    }
    src = dst;
    dst = (dst == bufA) ? bufB : bufA;

    // Rotation butterflies join the transforms of the halves.
    const float (*const tables[kStages])[2] = {t.cos_msin_10, t.cos_msin_20, t.cos_msin_40,
                                               t.cos_msin_80, t.cos_msin_160};
    for (int stage = kStages - 1; stage >= 0; --stage) {
        const int span = N >> stage;
        const int sets = 1 << stage;
        const float (*tab)[2] = tables[kStages - 1 - stage];
        float* target = (stage == 0) ? out : dst;
        for (int s = 0; s < sets; ++s) {
            const float* loIn = src + s * span;
            const float* hiIn = loIn + span / 2;
            float* lo = target + s * span;
            float* hi = lo + span;
            for (int k = 0; k < span / 2; k += 2) {
                const float a0 = loIn[k], a1 = loIn[k + 1];
                const float b0 = hiIn[k], b1 = hiIn[k + 1];
                const float c0 = tab[k][0], m0 = tab[k][1];
                const float c1 = tab[k + 1][0], m1 = tab[k + 1][1];
                *lo++ = c0 * a0 - m0 * b0;
                *--hi = m0 * a0 + c0 * b0;
                *lo++ = c1 * a1 + m1 * b1;
                *--hi = m1 * a1 - c1 * b1;
            }
        }
        src = target;
        dst = (dst == bufA) ? bufB : bufA;
    }
}

int IndexToArray(const ComputedTables& t, int index, int* k, int category)
{
    const int maxBinPlusOne = max_bin[category] + 1;
    const int inverse = t.max_bin_plus_one_inverse[category];
    int nonZero = 0;
    int p = index;
    for (int j = vector_dimension[category] - 1; j >= 0; --j) {
        int q = (p * inverse) >> 15;
        k[j] = p - q * maxBinPlusOne;
        p = q;
        if (k[j] != 0)
            ++nonZero;
    }
    return nonZero;
}

void Categorize(int availableBits, const int* rmsIndex, int* powerCategories, int* categoryBalances)
{
    constexpr int kRegions = kNumRegions;
    // At higher rates most categories cost more bits on average than the
    // table says; pretend to have fewer.
    if (availableBits > 320)
        availableBits = 320 + (((availableBits - 320) * 5) >> 3);

    auto categoriesFor = [&](int offset, int* cats) {
        int expected = 0;
        for (int r = 0; r < kRegions; ++r) {
            int j = (offset - rmsIndex[r]) >> 1;
            if (j < 0)
                j = 0;
            if (j > kNumCategories - 1)
                j = kNumCategories - 1;
            cats[r] = j;
            expected += expected_bits_table[j];
        }
        return expected;
    };

    // Binary search for the offset whose categorisation is just within the bits.
    int offset = -32;
    for (int delta = 32; delta > 0; delta >>= 1) {
        int testOffset = offset + delta;
        if (categoriesFor(testOffset, powerCategories) >= availableBits - 32)
            offset = testOffset;
    }
    const int expected = categoriesFor(offset, powerCategories);

    int maxCats[kRegions];
    int minCats[kRegions];
    for (int r = 0; r < kRegions; ++r)
        maxCats[r] = minCats[r] = powerCategories[r];

    int tempBalances[2 * kCategorizationPossibilities];
    int maxBits = expected;
    int minBits = expected;
    int maxPtr = kCategorizationPossibilities;
    int minPtr = kCategorizationPossibilities;
    for (int j = 0; j < kCategorizationPossibilities - 1; ++j) {
        if (maxBits + minBits <= 2 * availableBits) {
            // Lowest-frequency best region to move to a higher bit rate.
            int rawMin = 99;
            int rawMinIndex = -1;
            for (int r = 0; r < kRegions; ++r) {
                if (maxCats[r] > 0) {
                    int temp = offset - rmsIndex[r] - 2 * maxCats[r] + 2;
                    if (temp < rawMin) {
                        rawMin = temp;
                        rawMinIndex = r;
                    }
                }
            }
            // Every region already at the richest category: a balance that changes nothing.
            if (rawMinIndex < 0) {
                tempBalances[--maxPtr] = 0;
                continue;
            }
            tempBalances[--maxPtr] = rawMinIndex;
            maxBits -= expected_bits_table[maxCats[rawMinIndex]];
            maxCats[rawMinIndex] -= 1;
            maxBits += expected_bits_table[maxCats[rawMinIndex]];
        } else {
            // Highest-frequency best region to move to a lower bit rate.
            int rawMax = -99;
            int rawMaxIndex = -1;
            for (int r = kRegions - 1; r >= 0; --r) {
                if (minCats[r] < kNumCategories - 1) {
                    int temp = offset - rmsIndex[r] - 2 * minCats[r];
                    if (temp > rawMax) {
                        rawMax = temp;
                        rawMaxIndex = r;
                    }
                }
            }
            if (rawMaxIndex < 0) {
                tempBalances[minPtr++] = 0;
                continue;
            }
            tempBalances[minPtr++] = rawMaxIndex;
            minBits -= expected_bits_table[minCats[rawMaxIndex]];
            minCats[rawMaxIndex] += 1;
            minBits += expected_bits_table[minCats[rawMaxIndex]];
        }
    }

    for (int r = 0; r < kRegions; ++r)
        powerCategories[r] = maxCats[r];
    for (int j = 0; j < kCategorizationPossibilities - 1; ++j)
        categoryBalances[j] = tempBalances[maxPtr++];
}

}  // namespace g7221

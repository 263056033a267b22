// Parts of the G.722.1 coder shared by the encoder and the decoder: the
// tables computed at start-up, the fast type-IV DCT and the categorisation.
//
// All arithmetic is single-precision float in a fixed order of operations,
// so that frames match those of the floating-point reference coder.
#pragma once

#include <cstdint>

#include "G7221Tables.h"

namespace g7221 {

// Tables that follow from a formula, evaluated in double and stored as float.
struct ComputedTables {
    float region_power_table[kPowerTableSize];
    float region_power_table_boundary[kPowerTableSize - 1];
    float region_standard_deviation_table[kPowerTableSize];
    float standard_deviation_inverse_table[kPowerTableSize];
    float window[kFrameSamples];            // sin(pi/2 (n + 0.5) / 320); analysis = synthesis
    float dct_core_a[10][10];
    float cos_msin_10[10][2];
    float cos_msin_20[20][2];
    float cos_msin_40[40][2];
    float cos_msin_80[80][2];
    float cos_msin_160[160][2];
    int max_bin_plus_one_inverse[kNumCategories];

    // Computes every table and runs the start-up check of the inverse bin
    // counts (a mismatch is printed to standard output).
    ComputedTables();
};

// The decoder's random generator for noise-fill signs.
struct RandomGenerator {
    int16_t seed[4] = {1, 1, 1, 1};
    int Next()
    {
        int v = static_cast<int16_t>(static_cast<uint16_t>(seed[0] + seed[3]));
        if (v < 0)
            ++v;
        seed[3] = seed[2];
        seed[2] = seed[1];
        seed[1] = seed[0];
        seed[0] = static_cast<int16_t>(v);
        return v;
    }
};

// Orthonormal 320-point type-IV DCT (its own inverse), by the reference's
// fast algorithm: five sum/difference stages, 32 ten-point kernels, five
// rotation stages. `in` and `out` may be the same array.
void DctTypeIV(const ComputedTables& t, const float* in, float* out);

// Splits quantised magnitudes out of a vector index; returns the number of
// non-zero components (the sign bits that follow the code).
int IndexToArray(const ComputedTables& t, int index, int* k, int category);

// The categorisation procedure: from the region power indices and the bits
// left for the coefficients, the categories of control value 0 and the 15
// regions in the order further control values consume them.
void Categorize(int availableBits, const int* rmsIndex, int* powerCategories,
                int* categoryBalances);

}  // namespace g7221

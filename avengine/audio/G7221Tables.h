// Fixed tables of the G.722.1 coder (7 kHz mode, 14 coded regions).
// The values live in the generated G7221Tables.cpp; the tables that follow
// from a formula (power steps, windows, transform rotations) are computed at
// start-up instead, see G7221Common.h.
#pragma once

#include <cstdint>

namespace g7221 {

constexpr int kSampleRate = 16000;
constexpr int kFrameSamples = 320;            // one 20 ms frame; also the transform length
constexpr int kNumRegions = 14;
constexpr int kRegionSize = 20;
constexpr int kCodedCoefs = kNumRegions * kRegionSize;  // 280; the rest is never coded
constexpr int kNumCategories = 8;
constexpr int kCategorizationControlBits = 4;
constexpr int kCategorizationPossibilities = 16;
constexpr int kPowerTableSize = 64;
constexpr int kPowerTableNegatives = 24;      // region power index + 24 = power-table index
constexpr int kEsfAdjustment = 7;             // first region's 5-bit code = its index + 7
constexpr int kDiffMin = -12;
constexpr int kDiffMax = 11;
constexpr int kMaxVectorDim = 5;

extern const int16_t differential_region_power_bits[14][24];
extern const uint16_t differential_region_power_codes[14][24];
extern const int16_t differential_region_power_decoder_tree[14][23][2];
extern const float mlt_quant_centroid[7][16];
extern const int16_t expected_bits_table[8];
extern const int16_t vector_dimension[8];
extern const int16_t number_of_vectors[8];
extern const int16_t max_bin[8];
extern const int16_t max_bin_plus_one_inverse[8];
extern const float step_size[8];
extern const float step_size_inverse_table[8];
extern const float dead_zone[8];
extern const float noise_fill_factor_cat5[20];
extern const float noise_fill_factor_cat6[20];
extern const float noise_fill_factor_cat7;

// Per category 0..6: code lengths (sign bits excluded), codes and decoding trees.
extern const int16_t* const mlt_sqvh_bitcount[7];
extern const uint16_t* const mlt_sqvh_code[7];
extern const int16_t (*const mlt_decoder_tree[7])[2];
extern const int mlt_sqvh_table_size[7];
extern const int mlt_decoder_tree_size[7];

}  // namespace g7221

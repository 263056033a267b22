// Reference values of the tables the G.722.1 coder computes at start-up.
#pragma once

#include <cstdint>

namespace g7221_ref {
extern const float region_power_table[64];
extern const float region_power_table_boundary[63];
extern const float region_standard_deviation_table[64];
extern const float standard_deviation_inverse_table[64];
extern const float samples_to_rmlt_window[320];
extern const float rmlt_to_samples_window[320];
extern const float dct_core_a[10][10];
extern const float cos_msin_10[10][2];
extern const float cos_msin_20[20][2];
extern const float cos_msin_40[40][2];
extern const float cos_msin_80[80][2];
extern const float cos_msin_160[160][2];
extern const int16_t random_first_outputs[64];
}  // namespace g7221_ref

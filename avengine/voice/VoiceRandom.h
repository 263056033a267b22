// Process-wide pseudo-random generator for dither: integers 0 ... 32767,
// one shared sequence for the whole audio path of a process (thread-safe).
#pragma once

#include <cstdint>

int32_t voice_rand();
void voice_srand(uint32_t seed);

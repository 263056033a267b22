#include "VoiceRandom.h"

#include <atomic>

namespace {
std::atomic<uint32_t> g_state{1};
}

// Linear congruential step; the upper bits give 15 random bits.
int32_t voice_rand() {
  uint32_t s = g_state.load(std::memory_order_relaxed), next;
  do {
    next = s * 214013u + 2531011u;
  } while (!g_state.compare_exchange_weak(s, next, std::memory_order_relaxed));
  return static_cast<int32_t>((next >> 16) & 0x7fff);
}

void voice_srand(uint32_t seed) { g_state.store(seed, std::memory_order_relaxed); }

// Code page 936 as Windows converts it, written at build time by cp936gen
// (cp936_table.cpp in the build folder).
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora::kernel::cp936 {

// Unicode of a single byte (at its own index) or a pair (at lead << 8 |
// trail); 0: not a character.
extern const char16_t kWide[0x10000];
// The code of a UTF-16 unit that converts back to it: a single byte below
// 0x100, else lead << 8 | trail; 0: none.
extern const uint16_t kNarrow[0x10000];

// What a unit without a code of its own becomes (coded as kNarrow), sorted by unit.
struct BestFit {
  char16_t unit;
  uint16_t code;
};
extern const BestFit kBestFit[];
extern const size_t kBestFitCount;

}  // namespace velmora::kernel::cp936

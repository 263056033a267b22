// The writer sink's header patch on arbitrary headers: the first byte picks
// the private data's length, the rest is the header.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "WMVConverter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::vector<BYTE> priv(data[0], 0x5A), out;
  if (SUCCEEDED(WMVPatchHeader(data + 1, DWORD(size - 1), priv.data(), DWORD(priv.size()), out)) &&
      out.size() != size - 1 + priv.size())
    __builtin_trap();
  return 0;
}

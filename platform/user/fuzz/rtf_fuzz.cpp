// Feeds arbitrary bytes to the rich text reader; what it reads must write
// out and read back to the same runs.
#include <cstddef>
#include <cstdint>

#include "rtf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velrtf::CharFormat base;
  base.face = "Base";
  std::vector<velrtf::Run> runs;
  if (!velrtf::ReadRtf((const char*)data, size, base, 1 << 16, &runs)) return 0;
  std::string doc = velrtf::WriteRtf(runs);
  std::vector<velrtf::Run> back;
  if (!velrtf::ReadRtf(doc.data(), doc.size(), base, 1 << 16, &back) || back.size() != runs.size()) __builtin_trap();
  for (size_t i = 0; i < runs.size(); ++i)
    if (back[i].text != runs[i].text || !(back[i].format == runs[i].format)) __builtin_trap();
  return 0;
}

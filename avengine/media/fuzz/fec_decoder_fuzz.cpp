// libFuzzer entry for the packet FEC decoder (body shared with the
// regression replay in the test suite).
#include <cstdlib>

#include "FecDecoderFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!FuzzFecDecoderOne(data, size)) abort();
  return 0;
}

// libFuzzer entry for the logo loader (body shared with the regression
// replay in the test suite).
#include <cstdlib>

#include "LogoFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!FuzzLogoOne(data, size)) abort();
  return 0;
}

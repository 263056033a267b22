// libFuzzer entry for converter header pairs (body shared with the
// regression replay in the test suite).
#include "ConvertFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzConvertOne(data, size);
  return 0;
}

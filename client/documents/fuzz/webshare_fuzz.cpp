// libFuzzer target: a relayed web-share transmission into the web frame.
#include "DocWebFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  WebShareFuzz(data, size);
  return 0;
}

#include "VideoRemoteFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzVideoRemote(data, size);
  return 0;
}

// libFuzzer entry for the readers of received bytes (body shared with the
// regression replay in the test suite).
#include "StreamPacketFuzz.h"

#include "MediaLogPrint.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (MediaLog().SetLevel(0), true);  // keep the run fast
  (void)quiet;
  FuzzStreamPacketOne(data, size);
  return 0;
}

// libFuzzer entry for the readers of received bytes (body shared with the
// regression replay in the test suite).
#include "StreamPacketFuzz.h"

#if __has_include("LogPrint.h")
#include "LogPrint.h"
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
#if __has_include("LogPrint.h")
  static bool quiet = (MediaLog().SetLevel(0), true);  // keep the run fast
  (void)quiet;
#endif
  FuzzStreamPacketOne(data, size);
  return 0;
}

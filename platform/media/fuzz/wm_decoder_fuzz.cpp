// Fuzz target: the Windows Media decoder objects on fuzz-chosen formats and
// frames (WmDecoderFuzz.h). Kept inputs: wm_decoder_regression/.
#include "WmDecoderFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool init = [] {
    CoInitialize(nullptr);
    VelmediaRegisterMediaObjects();
    return true;
  }();
  (void)init;
  wmdecoderfuzz::Run(data, size);
  return 0;
}

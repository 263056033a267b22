#include "ControlDispatchFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzMediaControl* control = new FuzzMediaControl;  // one control for the run
  FuzzControlDispatch(*control, data, size);
  return 0;
}

// Fuzz target: any bytes into the device page's handlers of records 259, 260
// and 261 (DeviceParamFuzz.h).
#include "DeviceParamFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  deviceparamfuzz::FuzzDeviceParam(data, size);
  return 0;
}

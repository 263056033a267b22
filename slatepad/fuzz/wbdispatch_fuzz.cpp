// Fuzz target: server packet sequences through dispatch (see the harness).
#include "WbDispatchHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RunDispatchInput(data, size);
    return 0;
}

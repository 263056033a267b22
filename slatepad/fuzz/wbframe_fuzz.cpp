// Fuzz target: record areas into a frame with boards (see the harness).
#include "WbFrameHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    wbfuzz::RunFrameInput(data, size);
    return 0;
}

// Fuzz target: whiteboard documents and object blobs (see the harness).
#include "GwbHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RunGwbInput(data, size);
    return 0;
}

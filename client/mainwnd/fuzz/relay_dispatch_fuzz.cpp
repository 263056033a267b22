// Fuzz target: any relayed record (type, source, payload) into the main
// window's dispatcher over the stand-in panels (RelayDispatchFuzz.h).
#include "RelayDispatchFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    relayfuzz::FuzzRecord(data, size);
    return 0;
}

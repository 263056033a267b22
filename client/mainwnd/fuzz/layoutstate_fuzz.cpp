// Fuzz target: any 60 bytes as the presenter's layout state on a main dialog
// with the stand-in panels (LayoutStateFuzz.h).
#include "LayoutStateFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    layoutfuzz::FuzzLayoutState(data, size);
    return 0;
}

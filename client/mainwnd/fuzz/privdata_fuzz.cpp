// Fuzz target: private data into the banner reader, conference names into
// the record-name builder (PrivDataFuzz.h).
#include "PrivDataFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    privdatafuzz::FuzzPrivateData(data, size);
    return 0;
}

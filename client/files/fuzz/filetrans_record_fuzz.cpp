// libFuzzer target: file records (270, 271) and their names into the
// file-transfer window's handlers.
#include "FileTransRecordFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FileTransRecordFuzz(data, size);
  return 0;
}

// libFuzzer target: a document-list reply into the document tree.
#include "DocWebFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DocListFuzz(data, size);
  return 0;
}

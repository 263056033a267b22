// Loads arbitrary bytes as an archived object list of three classes: it
// must load or fail with CArchiveException, never crash, read past the
// input or leak.
#include <cstddef>
#include <cstdint>

#include "../tests/archive_shapes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CMemFile f(const_cast<BYTE*>(data), (UINT)size);
  CObList list;
  try {
    CArchive ar(&f, CArchive::load);
    list.Serialize(ar);
  } catch (CException* e) {
    e->Delete();
  }
  DeleteDistinct(list);
  return 0;
}

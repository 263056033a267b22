// Feeds arbitrary bytes as the records of an enhanced metafile (behind a
// fixed, whole header) to the player, through the picture decoder and
// through IPicture::Render.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "PictureFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // EMR_HEADER: frame 0..2646 (100 pixels), reference device 1000 x 1000
  // pixels of 265 x 265 mm.
  static const uint32_t kHeader[22] = {1,    88,   0,    0, 99,      99,      0, 0, 2646, 2646, 0x464D4520,
                                       0x10000, 0, 0,    0, 0,       0,       0, 1000, 1000, 265,  265};
  std::vector<uint8_t> emf(sizeof kHeader);
  memcpy(emf.data(), kHeader, sizeof kHeader);
  emf.insert(emf.end(), data, data + size);
  DecodeAndRenderPicture(emf);
  return 0;
}

// Feeds arbitrary bytes as the records of a Windows metafile (behind a
// fixed, whole placeable header and metafile header) to the player, through
// the picture decoder and through IPicture::Render.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "PictureFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Placeable header: key, handle, bounds 0..100, 96 an inch, reserved,
  // checksum; then the metafile header of 9 words with 4 object slots.
  static const uint16_t kHeader[20] = {0xCDD7, 0x9AC6, 0, 0, 0, 100, 100, 96, 0, 0,
                                       0,      1,      9, 0x300, 0, 0, 4, 0, 0, 0};
  std::vector<uint8_t> wmf(sizeof kHeader);
  memcpy(wmf.data(), kHeader, sizeof kHeader);
  uint16_t sum = 0;
  for (int i = 0; i < 10; i++) sum ^= kHeader[i];
  memcpy(&wmf[20], &sum, 2);
  wmf.insert(wmf.end(), data, data + size);
  DecodeAndRenderPicture(wmf);
  return 0;
}

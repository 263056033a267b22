// Fuzz target: frames of either codec through CreateVideoDecoder and
// RunVideoCodec (layout in VideoDecoderInput.h).
#include "VideoDecoderInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RunVideoDecoderInput(data, size);
  return 0;
}

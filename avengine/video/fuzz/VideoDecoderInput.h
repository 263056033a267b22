// One fuzz input through the video decoders, shared by the fuzz target and
// the regression test that replays kept inputs:
//   byte 0: bit 0 codec (0: 1 WMV9, 1: 2 MPEG-4), bits 1-3 output format,
//           bit 4 picture size (176x144 or 160x120)
//   then frames, each a 16-bit little-endian length and that many bytes.
// Outputs are exactly the picture's size, so a write past it is caught.
#pragma once

#include <cstddef>
#include <cstdint>

void RunVideoDecoderInput(const uint8_t* data, size_t size);

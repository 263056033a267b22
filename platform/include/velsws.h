// Conversion of a packed picture (one plane of whole pixels: RGB, YUYV...)
// held in a buffer that ends with its last row, such as a camera frame or a
// caller's picture. libswscale's SIMD readers load 16 bytes at a time and
// read past the last pixel of a row (a 24-bit row by at least 4 bytes), so a
// picture that ends at the end of its allocation is read past its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" {
#include <libswscale/swscale.h>
}

// Room libswscale's readers may use behind a row (libavcodec's input padding).
constexpr int kVelSwsPadding = 64;

// As sws_scale over the whole picture: rows 0..height-1 of src, stride bytes
// apart (negative for a bottom-up picture, src then being its top row, the
// last in memory); returns the output rows written. The picture is read from
// a copy with room behind it (a slice-wise conversion would not do: libswscale
// codes a picture's last two rows on another path, so results would differ).
inline int VelSwsScalePacked(SwsContext* sws, const uint8_t* src, int stride, int height, uint8_t* const dst[],
                             const int dstStride[]) {
  if (!sws || !src || stride == 0 || height <= 0) return 0;
  const size_t bytes = size_t(std::abs(stride)) * size_t(height);
  const uint8_t* first = stride > 0 ? src : src + std::ptrdiff_t(stride) * (height - 1);  // lowest address
  thread_local std::vector<uint8_t> copy;
  if (copy.size() < bytes + kVelSwsPadding) copy.resize(bytes + kVelSwsPadding);
  std::memcpy(copy.data(), first, bytes);
  const uint8_t* planes[4] = {copy.data() + (src - first), nullptr, nullptr, nullptr};
  const int strides[4] = {stride, 0, 0, 0};
  return sws_scale(sws, planes, strides, 0, height, dst, dstStride);
}

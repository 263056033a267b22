// Conversion of a packed picture (one plane of whole pixels: RGB, YUYV...)
// held in a buffer that ends with its last row, such as a camera frame or a
// caller's picture. libswscale's SIMD readers load 16 bytes at a time and
// read past the last pixel of a row (a 24-bit row by at least 4 bytes), so a
// picture that ends at the end of its allocation is read past its end.
// A picture made in a VelSwsPaddedBuffer has that room behind it and is
// converted where it lies, on any thread, as long as the buffer lives.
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

// Whether the bytes [p, p + bytes) lie in a live VelSwsPaddedBuffer, so that
// kVelSwsPadding bytes behind them may be read.
bool VelSwsRoomBehind(const uint8_t* p, size_t bytes);

// A picture buffer with kVelSwsPadding bytes behind its end, made once and
// kept while the pictures fit; zeroed when its size changes, never per
// picture, so bytes a picture leaves unwritten (row ends) stay zero. Its
// memory serves the next buffer of a like size once it goes.
class VelSwsPaddedBuffer {
 public:
  VelSwsPaddedBuffer() = default;
  ~VelSwsPaddedBuffer();
  VelSwsPaddedBuffer(const VelSwsPaddedBuffer&) = delete;
  VelSwsPaddedBuffer& operator=(const VelSwsPaddedBuffer&) = delete;
  // Makes it `bytes` long; null when memory runs out (the old one is kept).
  uint8_t* Resize(size_t bytes);
  uint8_t* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  uint8_t* data_ = nullptr;
  size_t size_ = 0, capacity_ = 0;
};

// As sws_scale over the whole picture: rows 0..height-1 of src, stride bytes
// apart (negative for a bottom-up picture, src then being its top row, the
// last in memory); returns the output rows written. A picture outside a
// VelSwsPaddedBuffer is read from a copy with room behind it (a slice-wise
// conversion would not do: libswscale codes a picture's last two rows on
// another path, so results would differ).
inline int VelSwsScalePacked(SwsContext* sws, const uint8_t* src, int stride, int height, uint8_t* const dst[],
                             const int dstStride[]) {
  if (!sws || !src || stride == 0 || height <= 0) return 0;
  const size_t bytes = size_t(std::abs(stride)) * size_t(height);
  const uint8_t* first = stride > 0 ? src : src + std::ptrdiff_t(stride) * (height - 1);  // lowest address
  if (VelSwsRoomBehind(first, bytes)) {
    const uint8_t* planes[4] = {src, nullptr, nullptr, nullptr};
    const int strides[4] = {stride, 0, 0, 0};
    return sws_scale(sws, planes, strides, 0, height, dst, dstStride);
  }
  thread_local std::vector<uint8_t> copy;
  if (copy.size() < bytes + kVelSwsPadding) copy.resize(bytes + kVelSwsPadding);
  std::memcpy(copy.data(), first, bytes);
  const uint8_t* planes[4] = {copy.data() + (src - first), nullptr, nullptr, nullptr};
  const int strides[4] = {stride, 0, 0, 0};
  return sws_scale(sws, planes, strides, 0, height, dst, dstStride);
}

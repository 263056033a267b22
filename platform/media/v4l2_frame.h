// One V4L2 capture buffer turned into a frame of the capture format: planar
// and packed YUV copied, 24-bit RGB turned bottom-up (and to BGR order),
// MJPEG decoded with libjpeg and converted to I420. A buffer shorter than
// its picture, a JPEG of another size and a damaged JPEG are refused.
#pragma once

#include <linux/videodev2.h>

#include <vector>

#include "windows.h"

struct SwsContext;

namespace velmora::dshow {

struct FrameReader {
  FrameReader() = default;
  FrameReader(const FrameReader&) = delete;
  FrameReader& operator=(const FrameReader&) = delete;
  ~FrameReader();
  // out is resized to b.biSizeImage; false drops the buffer.
  bool Read(__u32 pix, __u32 bytesPerLine, const BYTE* src, size_t len, const BITMAPINFOHEADER& b,
            std::vector<BYTE>& out);

 private:
  bool DecodeJpeg(const BYTE* src, size_t len, LONG w, LONG h, std::vector<BYTE>& out);
  std::vector<BYTE> bgr;
  SwsContext* sws = nullptr;
};

}  // namespace velmora::dshow

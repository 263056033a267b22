// Device buffers as a camera hands them over: the first byte picks the
// device format and a picture size, the rest is the buffer (MJPEG and DV
// frames decoded, RGB rows turned, YUV copied).
#include <cstddef>
#include <cstdint>

#include "dshow_dv.h"
#include "dshow_internal.h"
#include "v4l2_frame.h"

using namespace velmora::dshow;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static FrameReader reader;
  static DvCodec dv(false);
  static const __u32 kPix[] = {V4L2_PIX_FMT_MJPEG, V4L2_PIX_FMT_RGB24, V4L2_PIX_FMT_BGR24, V4L2_PIX_FMT_YUYV};
  static const SIZE kSizes[] = {{16, 16}, {176, 144}, {320, 240}, {33, 17}};
  uint8_t sel = data[0];
  const BYTE* buf = data + 1;
  size_t len = size - 1;
  std::vector<BYTE> out;
  if ((sel & 0x80) != 0) {
    SIZE s = DvDisplaySize(DVRESOLUTION_FULL + (sel & 3), (sel & 4) ? 576 : 480);
    dv.Decode(buf, len, s.cx, s.cy, out);
    return 0;
  }
  __u32 pix = kPix[sel & 3];
  SIZE s = kSizes[(sel >> 2) & 3];
  DWORD fourcc = pix == V4L2_PIX_FMT_YUYV ? AmFourCC('Y', 'U', 'Y', '2') : pix == V4L2_PIX_FMT_MJPEG ? AmFourCC('I', '4', '2', '0') : 0;
  WORD bits = pix == V4L2_PIX_FMT_YUYV ? 16 : pix == V4L2_PIX_FMT_MJPEG ? 12 : 24;
  MediaType mt = MediaType::Video(fourcc, bits, s.cx, s.cy);
  reader.Read(pix, (sel & 0x40) ? __u32(s.cx * 3 + 5) : 0, buf, len, mt.Vih()->bmiHeader, out);
  return 0;
}

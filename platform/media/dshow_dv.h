// DV frames through libavcodec: the virtual camcorder encodes its pattern,
// the DV decoder filter decodes to RGB24 at its display resolution.
#pragma once

#include <vector>

#include "dshow.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace velmora::dshow {

class DvCodec {
 public:
  explicit DvCodec(bool encoder);
  ~DvCodec();
  DvCodec(const DvCodec&) = delete;
  DvCodec& operator=(const DvCodec&) = delete;
  // 720x576 (PAL, 4:2:0) or 720x480 (NTSC, 4:1:1) 24-bit pictures, top row first.
  bool Encode(const BYTE* bgr, int w, int h, std::vector<BYTE>& out);
  // One DV frame to RGB24 of outW x outH, bottom row first; false for a
  // frame the decoder refuses.
  bool Decode(const BYTE* data, size_t len, int outW, int outH, std::vector<BYTE>& rgb);

 private:
  bool Open(int w, int h);
  bool encoder_;
  AVCodecContext* ctx_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* pkt_ = nullptr;
  SwsContext* sws_ = nullptr;
  int w_ = 0, h_ = 0;
  long long pts_ = 0;
  std::vector<BYTE> top_;
};

// Picture size of a DV display resolution for a frame of fullHeight lines.
SIZE DvDisplaySize(int resolution, LONG fullHeight);

}  // namespace velmora::dshow

// Small media files for the tests of a shared file, written with libavformat
// and libavcodec: a moving pattern whose frame number is drawn as a row of
// 16 blocks that survive coding, a white flash over the bottom band on the
// first picture of each whole second; a tone whose pitch rises with time,
// with a click (a loud burst of 20 ms) at each whole second.
//
//   mediafixture::Clip s;  s.kind = mediafixture::Kind::AviMpeg4Pcm;
//   ASSERT_TRUE(mediafixture::Write(dir + "/a.avi", s));
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mediafixture {

enum class Kind {
  AviMpeg4Pcm,   // MPEG-4 pictures with 16-bit PCM, AVI
  AsfWmv2Wma,    // WMV2 with WMA 2, ASF
  WavPcm,        // sound only
  AviMpeg4,      // pictures only
  MkvH264Pcm,    // H.264 pictures with 16-bit PCM, Matroska (when libavcodec has an H.264 encoder)
};

// Whether libavcodec here can write the pictures of `kind`.
bool CanWrite(Kind kind);

struct Clip {
  Kind kind = Kind::AviMpeg4Pcm;
  int width = 352, height = 288;
  int fps = 25;
  double seconds = 4;
  int rate = 44100;
  int channels = 2;
};

constexpr int kBlock = 16;  // a bit of the frame number: 16 x 16 pixels
constexpr int kBits = 16;

bool Write(const std::string& path, const Clip& clip, std::string* error = nullptr);

// The I420 picture n of a w x h file.
std::vector<uint8_t> Picture(int n, int w, int h, int fps);
// Luma of pixel (x, y) of picture n, without coding.
inline bool IsFlash(int n, int fps) { return n % fps == 0; }
// Sample i (one channel) of the sound at `rate`.
int16_t Sound(int64_t i, int rate);
// The number read back from a picture's blocks, given a brightness reader
// (x, y -> 0..255); -1 when a block is unclear.
template <typename Luma>
int ReadNumber(Luma luma) {
  int v = 0;
  for (int b = 0; b < kBits; ++b) {
    const int y = luma(kBlock + b * kBlock + kBlock / 2, kBlock + kBlock / 2);
    if (y > 96 && y < 160) return -1;
    v |= (y >= 160 ? 1 : 0) << b;
  }
  return v;
}
// Whether the bottom band is the white flash.
template <typename Luma>
bool ReadFlash(Luma luma, int h) {
  return luma(8, h - 8) > 200 && luma(100, h - 8) > 200;
}

}  // namespace mediafixture

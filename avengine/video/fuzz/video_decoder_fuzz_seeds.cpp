// Writes the seed corpus of video_decoder_fuzz: MPEG-4 streams made by our
// encoder (top-down and bottom-up input, each output format) and WMV9 key
// and other frames around made-up codec data (no WMV9 encoder exists here).
//   video_decoder_fuzz_seeds <folder>
#include <cstdio>
#include <string>
#include <vector>

#include "CodecModules.h"
#include "VideoCodecFactory.h"

namespace {

void Save(const std::string& path, const std::vector<uint8_t>& bytes) {
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
}

void AddFrame(std::vector<uint8_t>& input, const std::vector<uint8_t>& frame) {
  input.push_back(uint8_t(frame.size()));
  input.push_back(uint8_t(frame.size() >> 8));
  input.insert(input.end(), frame.begin(), frame.end());
}

std::vector<std::vector<uint8_t>> Mpeg4Frames(DWORD compression, int bits, int count) {
  BITMAPINFOHEADER bi{};
  bi.biSize = sizeof bi;
  bi.biWidth = 176;
  bi.biHeight = 144;
  bi.biPlanes = 1;
  bi.biBitCount = WORD(bits);
  bi.biCompression = compression;
  VIDEO_CODE_PARAM p{};
  p.EncodeMode = 0;
  p.nFrameRate = 15;
  p.nKeyFrameInterval = 4;
  p.nVBRQuality = 40;
  CVideoEncoder* enc = CreateVideoEncoder(2, &bi, &p);
  std::vector<std::vector<uint8_t>> frames;
  if (!enc) return frames;
  size_t bytes = compression == BI_RGB ? 176 * 144 * size_t(bits) / 8 : 176 * 144 * 3 / 2;
  for (int n = 0; n < count; ++n) {
    std::vector<uint8_t> in(bytes), out(1 << 18);
    for (size_t i = 0; i < bytes; ++i) in[i] = uint8_t((i % 176) * 2 + n * 5 + (i / 2000) * 9);
    VIDEO_CODE_FRAME f{};
    f.pIn = in.data();
    f.unInLen = UINT32(in.size());
    f.pOut = out.data();
    f.unOutCap = UINT32(out.size());
    if (RunVideoCodec(enc, &f)) frames.emplace_back(out.begin(), out.begin() + f.unOutLen);
  }
  DestroyVideoCodec(&enc);
  return frames;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: video_decoder_fuzz_seeds <folder>\n");
    return 2;
  }
  std::string dir = argv[1];
  LoadCodecModules();
  auto topDown = Mpeg4Frames(VideoFourCC("I420"), 12, 5);
  auto bottomUp = Mpeg4Frames(BI_RGB, 24, 3);
  for (int format = 0; format < 8; ++format) {
    std::vector<uint8_t> input = {uint8_t(1 | format << 1)};
    for (const auto& f : (format & 1) ? bottomUp : topDown) AddFrame(input, f);
    Save(dir + "/mpeg4_format" + std::to_string(format), input);
  }
  std::vector<uint8_t> wmv = {uint8_t(4 << 1)};
  // A main-profile sequence header (fast transform, fast chroma motion, RTM flag).
  AddFrame(wmv, {'I', 4, 0, 0, 0, 0x40, 0x01, 0x80, 0x01, 0x20, 0x10, 0x00, 0x00, 0x55});
  AddFrame(wmv, {'P', 0x40, 0x00, 0x12, 0x34});
  AddFrame(wmv, {'I', 0, 0, 0, 0, 0x20});
  Save(dir + "/wmv_key_and_other", wmv);
  UnloadCodecModules();
  return 0;
}

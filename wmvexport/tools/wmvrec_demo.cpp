// wmvrec_demo OUT.wmv: records ten seconds of a moving test pattern (CIF,
// RGB565, 25 fps) and a 440 Hz tone (16 kHz mono) through the library's
// three functions, in real time, so the file can be opened in a player.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "WMVConvert.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: wmvrec_demo OUT.wmv\n");
    return 2;
  }
  WMV_CONVERT_PARAMS p{};
  p.dwAudioBitrate = 32000;
  p.wfxAudio = {WAVE_FORMAT_PCM, 1, 16000, 32000, 2, 16, 0};
  p.wWidth = 352;
  p.wHeight = 288;
  p.wFrameRate = 25;
  p.wBitCount = 16;
  p.dwCompression = BI_BITFIELDS;
  p.wKeyInterval = 2;
  p.wQuality = 80;
  p.dwVideoBitrate = 512000;
  p.bAudio = p.bVideo = 1;
  std::snprintf(p.szFileName, sizeof p.szFileName, "%s", argv[1]);
  void* h = WMVConvert_Create(&p, 0);
  if (!h) {
    std::fprintf(stderr, "cannot record into %s\n", argv[1]);
    return 1;
  }
  std::vector<WORD> frame(352 * 288);
  std::vector<short> pcm(320);
  DWORD start = GetTickCount();
  for (int tick = 0; tick < 500; ++tick) {  // 20 ms steps
    while (GetTickCount() - start < DWORD(tick) * 20) Sleep(1);
    for (int i = 0; i < 320; ++i) pcm[size_t(i)] = short(8000 * std::sin(2 * M_PI * 440 * (tick * 320 + i) / 16000.0));
    WMVConvert_Write(h, WMV_SAMPLE_AUDIO, reinterpret_cast<BYTE*>(pcm.data()), int(pcm.size() * 2));
    if (tick % 2 == 0) {
      int t = tick / 2;
      for (int y = 0; y < 288; ++y)
        for (int x = 0; x < 352; ++x) {
          int r = (x + t * 4) & 31, g = (y * 2 + t) & 63, b = ((x ^ y) >> 3) & 31;
          bool box = x >= (t * 6) % 352 && x < (t * 6) % 352 + 48 && y >= 120 && y < 168;
          frame[size_t(y) * 352 + x] = box ? 0xFFFF : WORD(r << 11 | g << 5 | b);
        }
      WMVConvert_Write(h, WMV_SAMPLE_VIDEO, reinterpret_cast<BYTE*>(frame.data()), int(frame.size() * 2));
    }
  }
  WMVConvert_Destroy(&h);
  std::printf("wrote %s\n", argv[1]);
  return 0;
}

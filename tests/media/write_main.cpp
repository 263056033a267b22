// velmora-mediafile OUT [avi|asf|wav|video|h264] [SECONDS] [WIDTHxHEIGHT] [RATE]:
// writes a test media file (the pattern with its frame numbers, the sweep
// with its clicks; small sizes for fuzz seeds, whose numbers do not fit).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "MediaFixture.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: velmora-mediafile OUT [avi|asf|wav|video|h264] [SECONDS] [WIDTHxHEIGHT] [RATE]\n");
    return 2;
  }
  mediafixture::Clip s;
  const std::string kind = argc > 2 ? argv[2] : "avi";
  s.kind = kind == "asf"     ? mediafixture::Kind::AsfWmv2Wma
           : kind == "wav"   ? mediafixture::Kind::WavPcm
           : kind == "video" ? mediafixture::Kind::AviMpeg4
           : kind == "h264"  ? mediafixture::Kind::MkvH264Pcm
                             : mediafixture::Kind::AviMpeg4Pcm;
  if (argc > 3) s.seconds = atof(argv[3]);
  if (argc > 4 && sscanf(argv[4], "%dx%d", &s.width, &s.height) != 2) return 2;
  if (argc > 5) s.rate = atoi(argv[5]);
  std::string error;
  if (!mediafixture::Write(argv[1], s, &error)) {
    fprintf(stderr, "velmora-mediafile: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

// stream_fuzz_seeds <dispatch folder> <playback folder>: writes the seed
// corpora of the two stream fuzz targets from the test sender's stream: a
// header, a second of the moving pattern (a key frame and deltas, the key
// frame cut into several pieces) and of the chirp, in each target's input
// layout (server messages; stream-7 records).
#include <cstdio>
#include <string>
#include <vector>

#include "Log.h"
#include "StreamTestSender.h"
#include "XEFormat.h"
#include "objbase.h"

namespace {

using Bytes = std::vector<BYTE>;

struct Stream {
  Bytes dispatch, playback;
  BYTE mediaId = 3;
  void Add(BYTE kind, const BYTE* p, int n, BOOL first, BOOL last) {
    const int len = n + 3;
    dispatch.insert(dispatch.end(), {BYTE(len), BYTE(len >> 8), 50, kind,
                                     BYTE((last ? 1 : 0) << 7 | (mediaId & 0x3F) << 1 | (first ? 1 : 0))});
    dispatch.insert(dispatch.end(), p, p + n);
    playback.insert(playback.end(), {BYTE(kind == XE_KIND_HEADER ? 1 : 0), BYTE(n), BYTE(n >> 8)});
    playback.insert(playback.end(), p, p + n);
  }
  static int Piece(void* ctx, BYTE kind, const BYTE* p, int n, BOOL first, BOOL last) {
    static_cast<Stream*>(ctx)->Add(kind, p, n, first, last);
    return 0;
  }
  BYTE frameNo = 0;
  void Frame(const Bytes& frame, int packSize) {
    if (frame.empty()) return;
    Bytes buf(32 + frame.size());
    std::copy(frame.begin(), frame.end(), buf.begin() + 32);
    XECutFrame(buf.data() + 32, int(frame.size()), packSize, frameNo++, &Piece, this);
  }
};

bool Save(const std::string& path, const Bytes& b) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = fwrite(b.data(), 1, b.size(), f) == b.size();
  return fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: stream_fuzz_seeds <dispatch folder> <playback folder>\n");
    return 2;
  }
  CoInitialize(nullptr);
  CLog log(0, 0, nullptr, FALSE);
  const struct {
    const char* name;
    bool audio, video;
    int frames, packSize;
  } seeds[] = {{"video", false, true, 15, 4000},
               {"audio", true, false, 10, 4000},
               {"both_small_pieces", true, true, 6, 600}};
  for (const auto& s : seeds) {
    sharedouble::StreamTestSender sender(&log, 3);
    if (!sender.Open(s.audio, s.video)) return 1;
    Stream st;
    const Bytes h = sender.Header();
    st.Add(XE_KIND_HEADER, h.data(), int(h.size()), TRUE, TRUE);
    for (int i = 0; i < s.frames; ++i) {
      if (s.video) st.Frame(sender.VideoFrame(i, DWORD(1000 + 66 * i)), s.packSize);
      if (s.audio) st.Frame(sender.AudioFrame(int64_t(i) * 4410, 100, DWORD(1000 + 100 * i)), s.packSize);
    }
    if (!Save(std::string(argv[1]) + "/" + s.name, st.dispatch) ||
        !Save(std::string(argv[2]) + "/" + s.name, st.playback))
      return 1;
  }
  return 0;
}

// screenpiece_fuzz_seeds <folder>: the fuzz target's seed corpus, made by
// the coder itself: a refresh in true colour, one in RGB332, and a refresh
// followed by a change.
#include <cstdio>
#include <string>
#include <vector>

#include "ScreenCodec.h"

using namespace deskshare;

namespace {

void Add(std::vector<uint8_t>& out, uint32_t flags, const uint8_t* d, size_t n) {
  out.push_back(uint8_t(flags));
  out.push_back(uint8_t(n));
  out.push_back(uint8_t(n >> 8));
  out.insert(out.end(), d, d + n);
}

bool Write(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: screenpiece_fuzz_seeds <folder>\n");
    return 2;
  }
  const int w = 70, h = 40;
  std::vector<uint32_t> px(size_t(w) * h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      px[size_t(y) * w + x] = uint32_t(x * 3) << 16 | uint32_t(y * 6) << 8 | uint32_t((x / 8 + y / 8) & 1) * 200;
  const std::string dir = argv[1];
  bool ok = true;
  for (int colour = 1; colour >= 0; colour--) {
    ScreenEncoder enc;
    enc.SetTrueColour(colour != 0);
    std::vector<uint8_t> out;
    auto sink = [&](uint32_t f, const uint8_t* d, size_t n) { Add(out, f, d, n); };
    enc.Encode(px.data(), w, h, true, sink);
    ok &= Write(dir + (colour ? "/refresh-true-colour" : "/refresh-rgb332"), out);
    if (colour) {
      px[5 * w + 66] = 0xFFFFFF;
      enc.Encode(px.data(), w, h, false, sink);
      ok &= Write(dir + "/refresh-then-change", out);
    }
  }
  return ok ? 0 : 1;
}

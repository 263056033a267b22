// Writes the metafile fixtures into a folder (tests/data/metafile of the
// gdi tests): metafile_fixture_gen <folder>.
#include <cstdio>
#include <string>

#include "metafile_fixtures.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: metafile_fixture_gen <folder>\n");
    return 2;
  }
  for (const auto& f : metafixture::All()) {
    std::string path = std::string(argv[1]) + "/" + f.name;
    FILE* out = fopen(path.c_str(), "wb");
    if (!out || fwrite(f.bytes.data(), 1, f.bytes.size(), out) != f.bytes.size()) {
      fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
    fclose(out);
    printf("%s %zu bytes\n", path.c_str(), f.bytes.size());
  }
  return 0;
}

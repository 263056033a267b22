#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "VideoDecoderInput.h"

namespace fs = std::filesystem;

// Every kept fuzz input and seed runs through the decoders without a fault
// (the sanitizer build checks reads and writes).
TEST(VideoDecoderRegression, KeptInputsRunClean) {
  int files = 0;
  for (const char* sub : {"regressions", "corpus"}) {
    fs::path dir = fs::path(VELMORA_SOURCE_DIR) / "avengine/video/fuzz" / sub;
    ASSERT_TRUE(fs::is_directory(dir)) << dir;
    for (const auto& entry : fs::directory_iterator(dir)) {
      std::ifstream in(entry.path(), std::ios::binary);
      ASSERT_TRUE(in) << entry.path();
      std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      SCOPED_TRACE(entry.path().filename().string());
      RunVideoDecoderInput(bytes.data(), bytes.size());
      ++files;
    }
  }
  EXPECT_GT(files, 0);
}

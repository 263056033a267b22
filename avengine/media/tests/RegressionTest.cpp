// Replays the inputs the fuzz targets found (kept as files named after what
// they caught) through the same checks.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "../fuzz/FecDecoderFuzz.h"
#include "../fuzz/StreamPacketFuzz.h"

namespace fs = std::filesystem;

namespace {
std::vector<std::pair<std::string, std::vector<uint8_t>>> Inputs(const char* kind) {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> out;
  fs::path dir = fs::path(VELMORA_SOURCE_DIR) / "avengine/media/tests/regressions" / kind;
  if (!fs::is_directory(dir)) {
    ADD_FAILURE() << "regression folder missing: " << dir;
    return out;
  }
  for (auto& e : fs::directory_iterator(dir)) {
    std::ifstream f(e.path(), std::ios::binary);
    out.emplace_back(e.path().filename().string(),
                     std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()));
  }
  EXPECT_FALSE(out.empty()) << "no inputs in " << dir;
  return out;
}
}  // namespace

TEST(FuzzRegressions, FecDecoderInputs) {
  for (auto& [name, bytes] : Inputs("fec_decoder")) EXPECT_TRUE(FuzzFecDecoderOne(bytes.data(), bytes.size())) << name;
}

TEST(FuzzRegressions, StreamPacketInputs) {
  for (auto& [name, bytes] : Inputs("stream_packet")) {
    SCOPED_TRACE(name);
    FuzzStreamPacketOne(bytes.data(), bytes.size());
  }
}

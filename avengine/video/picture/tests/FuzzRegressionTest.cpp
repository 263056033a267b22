// Replays the inputs kept from fuzzing the logo loader and the converter.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "ConvertFuzz.h"
#include "LogoFuzz.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::pair<std::string, std::vector<uint8_t>>> Inputs(const char* kind) {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> out;
  fs::path dir = fs::path(VELMORA_SOURCE_DIR) / "avengine/video/picture/tests/regressions" / kind;
  EXPECT_TRUE(fs::exists(dir)) << dir;
  if (!fs::exists(dir)) return out;
  for (auto& e : fs::directory_iterator(dir)) {
    std::ifstream f(e.path(), std::ios::binary);
    out.emplace_back(e.path().filename().string(),
                     std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()));
  }
  return out;
}

TEST(PictureFuzzRegressions, LogoFiles) {
  auto inputs = Inputs("logo");
  EXPECT_FALSE(inputs.empty());
  for (auto& [name, bytes] : inputs) EXPECT_TRUE(FuzzLogoOne(bytes.data(), bytes.size())) << name;
  // Nothing an input wrote stays behind it.
  std::error_code ec;
  EXPECT_TRUE(fs::is_empty(LogoFuzzFolder(), ec)) << LogoFuzzFolder() << " " << ec.message();
}

TEST(PictureFuzzRegressions, ConverterHeaderPairs) {
  auto inputs = Inputs("convert");
  EXPECT_FALSE(inputs.empty());
  for (auto& [name, bytes] : inputs) FuzzConvertOne(bytes.data(), bytes.size());
}

}  // namespace

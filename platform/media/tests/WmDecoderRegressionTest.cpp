// Every kept input of the decoder fuzz target (fuzz/wm_decoder_regression/,
// each one a fault it found) runs through its body without a fault; the
// sanitizer builds check what a plain build cannot see.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "../fuzz/WmDecoderFuzz.h"

TEST(WmDecoderRegression, EveryKeptInputDecodesClean) {
  const std::filesystem::path dir = std::filesystem::path(VELMORA_SOURCE_DIR) / "platform/media/fuzz/wm_decoder_regression";
  ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  VelmediaRegisterMediaObjects();
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    SCOPED_TRACE(e.path().filename().string());
    std::ifstream in(e.path(), std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    wmdecoderfuzz::Run(bytes.data(), bytes.size());
    ++files;
  }
  CoUninitialize();
  EXPECT_GT(files, 0) << "no inputs in " << dir;
}

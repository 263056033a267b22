// Every kept fuzz input (seeds and the inputs that once crashed) runs
// through the dispatch harness without a fault.
#include "../fuzz/WbDispatchHarness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

TEST(WbDispatchCorpus, EveryKeptInputRunsClean)
{
    std::filesystem::path dir = std::filesystem::path(VELMORA_SOURCE_DIR) / "slatepad/fuzz/corpus";
    ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        std::ifstream in(e.path(), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        RunDispatchInput(bytes.data(), bytes.size());
        ++files;
    }
    EXPECT_GT(files, 0) << "no inputs in " << dir;
}

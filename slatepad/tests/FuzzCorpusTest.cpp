// Every kept fuzz input (seeds and the inputs that once crashed) runs
// through its harness without a fault.
#include "../fuzz/GwbHarness.h"
#include "../fuzz/WbDispatchHarness.h"
#include "../fuzz/WbFrameHarness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

std::filesystem::path CorpusDir(const char* name)
{
    return std::filesystem::path(VELMORA_SOURCE_DIR) / "slatepad/fuzz" / name;
}

// Feeds every file of dir to run; returns how many there were.
int RunEveryInput(const std::filesystem::path& dir, void (*run)(const uint8_t*, size_t))
{
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        std::ifstream in(e.path(), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        run(bytes.data(), bytes.size());
        ++files;
    }
    return files;
}

}  // namespace

TEST(WbDispatchCorpus, EveryKeptInputRunsClean)
{
    std::filesystem::path dir = CorpusDir("corpus");
    ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
    int files = RunEveryInput(dir, &RunDispatchInput);
    EXPECT_GT(files, 0) << "no inputs in " << dir;
}

TEST(GwbCorpus, EveryKeptInputRunsClean)
{
    const char* home = getenv("VELMORA_HOME");
    std::string saved = home ? home : "";
    std::filesystem::path dir = CorpusDir("gwb_corpus");
    ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
    int files = RunEveryInput(dir, &RunGwbInput);
    EXPECT_GT(files, 0) << "no inputs in " << dir;
    // Nothing an input wrote stays behind it (extracted backgrounds included).
    std::error_code ec;
    EXPECT_TRUE(std::filesystem::is_empty(GwbHarnessHome(), ec)) << GwbHarnessHome() << " " << ec.message();
    if (saved.empty())
        unsetenv("VELMORA_HOME");
    else
        setenv("VELMORA_HOME", saved.c_str(), 1);
}

TEST(WbFrameCorpus, EveryKeptInputRunsClean)
{
    std::filesystem::path dir = CorpusDir("wbframe_corpus");
    ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
    int files = RunEveryInput(dir, &wbfuzz::RunFrameInput);
    EXPECT_GT(files, 0) << "no inputs in " << dir;
}

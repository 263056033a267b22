// The private-data fuzz body over its seed corpus (fuzz/privdata_corpus),
// plus empty and random inputs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "../fuzz/PrivDataFuzz.h"

namespace fs = std::filesystem;

TEST(PrivDataFuzzRegression, CorpusAndRandomInputsStayInBoundsAndInTheFolder)
{
    const fs::path dir = fs::path(VELMORA_SOURCE_DIR) / "client/mainwnd/fuzz/privdata_corpus";
    int n = 0;
    for (const auto& e : fs::directory_iterator(dir)) {
        std::ifstream f(e.path(), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(e.path().filename().string());
        privdatafuzz::FuzzPrivateData(bytes.data(), bytes.size());
        ++n;
    }
    EXPECT_GE(n, 8) << dir;
    privdatafuzz::FuzzPrivateData(nullptr, 0);
    std::mt19937 rng(42);
    for (int i = 0; i < 2000; i++) {
        std::vector<uint8_t> b(rng() % 400);
        for (uint8_t& x : b)
            x = uint8_t(rng());
        // Names of dots and separators a quarter of the time.
        if (i % 4 == 0)
            for (size_t k = 2; k < std::min<size_t>(b.size(), 66); k++)
                b[k] = "./\\:"[rng() % 4];
        privdatafuzz::FuzzPrivateData(b.data(), b.size());
    }
}

// The layout-state fuzz body over its seed corpus and kept regression
// inputs (fuzz/corpus), plus short, empty and random states.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "../fuzz/LayoutStateFuzz.h"

namespace fs = std::filesystem;

TEST(LayoutStateFuzzRegression, CorpusAndRandomStatesKeepWindowsOnTheScreen)
{
    const fs::path dir = fs::path(VELMORA_SOURCE_DIR) / "client/mainwnd/fuzz/corpus";
    int n = 0;
    for (const auto& e : fs::directory_iterator(dir)) {
        std::ifstream f(e.path(), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(e.path().filename().string());
        layoutfuzz::FuzzLayoutState(bytes.data(), bytes.size());
        ++n;
    }
    EXPECT_GE(n, 4) << dir;
    layoutfuzz::FuzzLayoutState(nullptr, 0);
    std::mt19937 rng(41);
    for (int i = 0; i < 200; i++) {
        uint8_t b[60];
        for (uint8_t& x : b)
            x = uint8_t(rng());
        // Keep the mode and main area valid half the time, so the body runs.
        if (i % 2) {
            b[0] %= 11;
            b[2] = uint8_t(2 << (b[2] % 4));
        }
        layoutfuzz::FuzzLayoutState(b, sizeof b);
    }
}

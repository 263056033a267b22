// The relayed-record fuzz body over its seed records (the records as the
// senders build them, fuzz/relay_corpus) and every one cut short byte by
// byte, then from every sender of the room and a stranger, plus random
// records of every type.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "../fuzz/RelayDispatchFuzz.h"

namespace fs = std::filesystem;

TEST(RelayDispatchFuzzRegression, SeedsCutShortFromAnySenderAndRandomRecords)
{
    GMnFrm& f = *relayfuzz::TheHarness().frame;
    ASSERT_TRUE(f.m_hWnd && f.m_pAppShare && f.m_pMediaShare && f.m_pRemoteControl && f.m_pFileTransfer &&
                f.m_pDevicePage && f.m_pChat)
        << "the main dialog and its panels were not made";
    const fs::path dir = fs::path(VELMORA_SOURCE_DIR) / "client/mainwnd/fuzz/relay_corpus";
    int n = 0;
    for (const auto& e : fs::directory_iterator(dir)) {
        std::ifstream f(e.path(), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(e.path().filename().string());
        ASSERT_GE(bytes.size(), 4u);
        for (size_t cut = bytes.size() > 80 ? bytes.size() - 80 : 4; cut <= bytes.size(); cut++)
            relayfuzz::FuzzRecord(bytes.data(), cut);
        for (WORD src : {12, 200, 204, 208, 300}) {
            bytes[2] = uint8_t(src);
            bytes[3] = uint8_t(src >> 8);
            relayfuzz::FuzzRecord(bytes.data(), bytes.size());
        }
        ++n;
    }
    EXPECT_GE(n, 19) << dir;
    std::mt19937 rng(43);
    for (int i = 0; i < 2000; i++) {
        std::vector<uint8_t> b(4 + rng() % 80);
        for (uint8_t& x : b)
            x = uint8_t(rng());
        b[0] = uint8_t(1 + rng() % 18);  // 257 .. 274
        b[1] = 1;
        relayfuzz::FuzzRecord(b.data(), b.size());
    }
}

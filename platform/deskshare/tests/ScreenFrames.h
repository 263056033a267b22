// The numbered frames the sending peer draws and the tests expect.
#pragma once

#include <cstdint>
#include <vector>

namespace screentest {

constexpr int kAreaX = 100, kAreaY = 100, kAreaW = 160, kAreaH = 120;

inline uint32_t FramePixel(int n, int x, int y)
{
    return uint32_t((x * 3 + n * 17) & 255) << 16 | uint32_t((y * 5 + n * 29) & 255) << 8 |
           uint32_t(((x ^ y) + n * 7) & 255);
}

inline std::vector<uint32_t> Frame(int n)
{
    std::vector<uint32_t> px(size_t(kAreaW) * kAreaH);
    for (int y = 0; y < kAreaH; y++)
        for (int x = 0; x < kAreaW; x++)
            px[size_t(y) * kAreaW + x] = FramePixel(n, x, y);
    return px;
}

// The key the tests' screen server expects of each user.
inline uint32_t KeyOf(uint16_t id) { return 0x51000000u + id * 7919u; }

}  // namespace screentest

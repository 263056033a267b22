// The box of one pure colour in a picture: the widest run of that colour in
// any row and the rows under its middle. Smaller copies of the same box in
// the picture (a view showing itself) are narrower, so they are passed over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace veltest {

struct ColourBox {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// False when no run of the colour is at least minWidth pixels wide.
inline bool FindColourBox(const std::vector<uint32_t>& px, int w, int h, uint32_t colour, ColourBox& box,
                          int minWidth = 20)
{
    int bestLen = 0, bestX = 0, bestY = 0;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w;) {
            int n = 0;
            while (x + n < w && px[size_t(y) * w + x + n] == colour)
                n++;
            if (n > bestLen)
                bestLen = n, bestX = x, bestY = y;
            x += n ? n : 1;
        }
    if (bestLen < minWidth)
        return false;
    const int mid = bestX + bestLen / 2;
    int top = bestY, bottom = bestY;
    while (top > 0 && px[size_t(top - 1) * w + mid] == colour)
        top--;
    while (bottom + 1 < h && px[size_t(bottom + 1) * w + mid] == colour)
        bottom++;
    box = ColourBox{bestX, top, bestX + bestLen, bottom + 1};
    return true;
}

}  // namespace veltest

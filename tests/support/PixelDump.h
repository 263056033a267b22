// A window's pixels passed between a test and a peer process: "<w> <h>\n",
// then w x h 32-bit values.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace veltest {

inline bool SavePixelDump(const std::string& path, const std::vector<uint32_t>& px, int w, int h)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    fprintf(f, "%d %d\n", w, h);
    const bool ok = fwrite(px.data(), sizeof(uint32_t), px.size(), f) == px.size();
    return fclose(f) == 0 && ok;
}

// Empty when the file is missing, short or its size is out of range.
inline std::vector<uint32_t> LoadPixelDump(const std::string& path, int* w, int* h)
{
    std::vector<uint32_t> px;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        return px;
    if (fscanf(f, "%d %d\n", w, h) == 2 && *w > 0 && *h > 0 && *w < 10000 && *h < 10000) {
        px.resize(size_t(*w) * size_t(*h));
        if (fread(px.data(), sizeof(uint32_t), px.size(), f) != px.size())
            px.clear();
    }
    fclose(f);
    return px;
}

}  // namespace veltest

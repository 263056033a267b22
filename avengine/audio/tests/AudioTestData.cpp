#include "AudioTestData.h"

#include "TestData.h"

#include <cstdlib>
#include <cstring>

namespace audiotest {

std::vector<uint8_t> ReadFile(const std::string& relative) { return testdata::Bytes(relative); }

std::vector<int16_t> ReadPcm(const std::string& relative) { return testdata::Pcm(relative); }

std::vector<std::string> ReadLines(const std::string& relative) { return testdata::Lines(relative); }

std::vector<double> JsonNumbers(const std::string& line, const std::string& key)
{
    std::vector<double> out;
    const std::string tag = "\"" + key + "\":";
    size_t pos = line.find(tag);
    if (pos == std::string::npos)
        return out;
    pos = line.find('[', pos);
    const size_t end = line.find(']', pos);
    if (pos == std::string::npos || end == std::string::npos)
        return out;
    const char* p = line.c_str() + pos + 1;
    const char* e = line.c_str() + end;
    while (p < e) {
        char* next = nullptr;
        double v = std::strtod(p, &next);
        if (next == p)
            break;
        out.push_back(v);
        p = next;
        while (p < e && (*p == ',' || *p == ' '))
            ++p;
    }
    return out;
}

int JsonInt(const std::string& line, const std::string& key)
{
    const std::string tag = "\"" + key + "\":";
    size_t pos = line.find(tag);
    if (pos == std::string::npos)
        return -9999;
    return std::atoi(line.c_str() + pos + tag.size());
}

}  // namespace audiotest

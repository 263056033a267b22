#include "AudioTestData.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace audiotest {

std::string DataPath(const std::string& relative)
{
    static const bool present = std::filesystem::is_directory(VELMORA_DATA_DIR "/g7221");
    if (!present)
        ADD_FAILURE() << "reference data folder missing: " << VELMORA_DATA_DIR;
    return std::string(VELMORA_DATA_DIR) + "/" + relative;
}

std::vector<uint8_t> ReadFile(const std::string& relative)
{
    const std::string path = DataPath(relative);
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        ADD_FAILURE() << "cannot read " << path;
        return {};
    }
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

std::vector<int16_t> ReadPcm(const std::string& relative)
{
    std::vector<uint8_t> bytes = ReadFile(relative);
    std::vector<int16_t> pcm(bytes.size() / 2);
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return pcm;
}

std::vector<std::string> ReadLines(const std::string& relative)
{
    const std::string path = DataPath(relative);
    std::ifstream f(path);
    if (!f)
        ADD_FAILURE() << "cannot read " << path;
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(f, line))
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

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

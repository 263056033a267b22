// Reads the reference files under tests/data (VELMORA_DATA_DIR). A missing or
// empty file stops the running test with a failure that names the file: the
// read throws, GoogleTest reports the message, and no caller goes on to index
// an empty buffer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace testdata {

struct MissingFile : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Full path of a data file after checking that it exists and holds bytes.
inline std::string Path(const std::string& relative) {
  const std::string path = std::string(VELMORA_DATA_DIR) + "/" + relative;
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) throw MissingFile("test data file missing: " + path);
  if (size == 0) throw MissingFile("test data file empty: " + path);
  return path;
}

inline std::vector<uint8_t> Bytes(const std::string& relative) {
  const std::string path = Path(relative);
  std::ifstream f(path, std::ios::binary);
  std::vector<uint8_t> out{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  if (out.empty()) throw MissingFile("test data file unreadable: " + path);
  return out;
}

// Raw 16-bit little-endian samples.
inline std::vector<int16_t> Pcm(const std::string& relative) {
  const std::vector<uint8_t> b = Bytes(relative);
  std::vector<int16_t> s(b.size() / 2);
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(b[2 * i] | (b[2 * i + 1] << 8));
  return s;
}

// Non-empty lines of a text file.
inline std::vector<std::string> Lines(const std::string& relative) {
  const std::vector<uint8_t> b = Bytes(relative);
  std::vector<std::string> lines;
  std::string line;
  for (uint8_t c : b) {
    if (c == '\n') {
      if (!line.empty()) lines.push_back(line);
      line.clear();
    } else if (c != '\r') {
      line.push_back(static_cast<char>(c));
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace testdata

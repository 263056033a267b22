// The reference data (tests/data) as the codec tests use it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace audiotest {

// Files of the data folder; a missing or empty file stops the test with a
// failure naming it.
std::vector<uint8_t> ReadFile(const std::string& relative);
std::vector<int16_t> ReadPcm(const std::string& relative);
std::vector<std::string> ReadLines(const std::string& relative);

// Number arrays of one JSON Lines object, by key ("key": [ ... ]).
std::vector<double> JsonNumbers(const std::string& line, const std::string& key);
int JsonInt(const std::string& line, const std::string& key);

inline const char* const kSignals[] = {"sweep", "noise_high", "noise_low", "silence",
                                       "speech", "speech_noise", "square"};

}  // namespace audiotest

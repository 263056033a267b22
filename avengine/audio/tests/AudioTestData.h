// Access to the reference data folder (VELMORA_DATA_DIR) for the codec tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace audiotest {

// Path of a file in the data folder; the test fails (and the file reads
// give nothing) when the folder is missing.
std::string DataPath(const std::string& relative);
// Whole file, or empty with a test failure naming the file.
std::vector<uint8_t> ReadFile(const std::string& relative);
std::vector<int16_t> ReadPcm(const std::string& relative);
std::vector<std::string> ReadLines(const std::string& relative);

// Number arrays of one JSON Lines object, by key ("key": [ ... ]).
std::vector<double> JsonNumbers(const std::string& line, const std::string& key);
int JsonInt(const std::string& line, const std::string& key);

inline const char* const kSignals[] = {"sweep", "noise_high", "noise_low", "silence",
                                       "speech", "speech_noise", "square"};

}  // namespace audiotest

// Shared helpers of the audio engine tests: signals, levels, log capture and
// a fixture with the manual clock and virtual sound devices.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "MediaLogLines.h"
#include "mmsystem.h"
#include "platform_test.h"

namespace enginetest {

std::vector<short> LoadPcm(const char* name);  // a signal of the shared data, 16 kHz
double Rms(const short* s, size_t n);
double Rms(const std::vector<short>& v);
double Db(double ratio);
std::vector<short> Tone(int rate, double freq, double amp, size_t n);

// Collects the media log's lines while alive.
using LogCapture = MediaLogLines;

WAVEFORMATEX Pcm16k();

class VirtualDevices : public ::testing::Test {
protected:
    void SetUp() override {
        PlatformTest_UseManualClock();
        PlatformTest_MediaUseVirtualDevices(2, 2);
    }
    void TearDown() override { PlatformTest_UseRealClock(); }
    static void Run(int ms) { ASSERT_TRUE(PlatformTest_MediaAdvance(ULONGLONG(ms), 20)); }
};

}  // namespace enginetest

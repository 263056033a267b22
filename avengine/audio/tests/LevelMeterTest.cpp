#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "AudioProcTestUtil.h"
#include "LevelMeter.h"

using namespace audioproc;

namespace {

class LevelMeterTest : public ClockTest {
protected:
    // Feeds `frames` 20 ms frames of one magnitude (alternating sign), one
    // every 20 ms, then returns the level the next update computes.
    int LevelAfter(int magnitude, int frames)
    {
        CLevelMeter meter;
        meter.Start();
        std::vector<short> frame(kFrameSamples);
        for (size_t i = 0; i < frame.size(); ++i) frame[i] = short(i % 2 ? -magnitude : magnitude);
        for (int f = 0; f < frames; ++f) {
            meter.Update(reinterpret_cast<BYTE*>(frame.data()), kFrameBytes);
            Advance(20);
        }
        meter.Update(nullptr, 0);
        return meter.GetLevel();
    }
};

TEST_F(LevelMeterTest, LevelOfHundredMillisecondsOfSamples)
{
    struct Case {
        int magnitude;
        int level;
    } cases[] = {{24575, 100}, {12288, 50}, {0, 0}, {32767, 100}, {32768, 100}, {2458, 10}};
    for (const Case& c : cases) EXPECT_EQ(LevelAfter(c.magnitude, 5), c.level) << "magnitude " << c.magnitude;
}

TEST_F(LevelMeterTest, NothingFedGivesZeroAndLevelWaitsForHundredMs)
{
    EXPECT_EQ(LevelAfter(24575, 0), 0);

    CLevelMeter meter;
    meter.Start();
    std::vector<short> loud(kFrameSamples, 24575);
    meter.Update(reinterpret_cast<BYTE*>(loud.data()), kFrameBytes);
    Advance(99);
    meter.Update(reinterpret_cast<BYTE*>(loud.data()), kFrameBytes);
    EXPECT_EQ(meter.GetLevel(), 0) << "computed before 100 ms";
    Advance(1);
    meter.Update(nullptr, 0);
    EXPECT_EQ(meter.GetLevel(), 100);
    // The sums were cleared: a silent period gives 0 next time.
    Advance(100);
    std::vector<short> quiet(kFrameSamples, 0);
    meter.Update(reinterpret_cast<BYTE*>(quiet.data()), kFrameBytes);
    Advance(100);
    meter.Update(nullptr, 0);
    EXPECT_EQ(meter.GetLevel(), 0);
}

TEST(MagnitudeSum, FourLayoutsAndNoOther)
{
    const BYTE bytes[4] = {0x85, 0x10, 0xFF, 0x01};  // as 8-bit: &0x7F
    const int16_t samples[4] = {-3, 5, -32768, 7};
    struct Case {
        int channels, bits;
        const void* data;
        UINT count;
        uint64_t sum;
    } cases[] = {
        {1, 8, bytes, 4, 0x05 + 0x10 + 0x7F + 0x01},
        {2, 8, bytes, 2, 0x05 + 0x10 + 0x7F + 0x01},
        {1, 16, samples, 4, 3 + 5 + 32768 + 7},
        {2, 16, samples, 2, 3 + 5 + 32768 + 7},
    };
    for (const Case& c : cases) {
        MagnitudeSumFunc f = GetMagnitudeSumFunc(c.channels, c.bits);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f(static_cast<const BYTE*>(c.data), c.count), c.sum) << c.channels << "x" << c.bits;
    }
    EXPECT_EQ(GetMagnitudeSumFunc(1, 24), nullptr);
    EXPECT_EQ(GetMagnitudeSumFunc(3, 16), nullptr);
    EXPECT_EQ(GetMagnitudeSumFunc(0, 8), nullptr);
}

} // namespace

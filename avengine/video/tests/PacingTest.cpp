// Frame pacing and the bit-rate control, on the manual clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EncodeRateControl.h"
#include "platform_test.h"

namespace {

class Pacing : public ::testing::Test {
 protected:
  void SetUp() override { PlatformTest_UseManualClock(); }
  void TearDown() override { PlatformTest_UseRealClock(); }
};

// Which of n frames, one every periodMs, are coded (as a 0/1 string).
std::string Feed(CVideoPacing& p, int n, DWORD periodMs) {
  std::string s;
  for (int i = 0; i < n; ++i) {
    s += p.Next((DWORD)PlatformTest_ClockNow()) ? '1' : '0';
    PlatformTest_AdvanceClock(periodMs);
  }
  return s;
}

TEST_F(Pacing, SkipperCodesByRatio) {
  struct Case {
    int input;
    int target;
    const char* pattern;
  } cases[] = {
      {25, 10, "0010100101"},  // ratio 2.5: the third and fifth of five
      {25, 25, "1111111111"},
      {25, 30, "1111111111"},
      {30, 15, "0101010101"},
  };
  for (const auto& c : cases) {
    CVideoPacing p;
    p.inputRate = c.input;
    p.Restart(c.target);
    p.windowStart = (DWORD)PlatformTest_ClockNow();
    EXPECT_EQ(Feed(p, 10, 10), c.pattern) << c.input << "/" << c.target;
  }
}

TEST_F(Pacing, MeasuredRateTakesOverAfterFiveSeconds) {
  CVideoPacing p;
  p.Restart(15);
  // 30 frames a second: the first window codes by the assumed 25.
  Feed(p, 160, 33);
  std::string later = Feed(p, 60, 33);
  EXPECT_EQ(p.inputRate, 30);
  int coded = 0;
  for (char c : later) coded += c == '1';
  EXPECT_EQ(coded, 30);
  for (size_t i = 1; i < later.size(); ++i) EXPECT_NE(later[i], later[i - 1]) << i;
}

TEST_F(Pacing, AveragesCoverTheLastEntries) {
  CEncodeRateControl rc;
  rc.Reset(15);
  int avg = 0;
  rc.AddKeyFrame(1000, &avg);
  EXPECT_EQ(avg, 1000);
  rc.AddKeyFrame(2000, &avg);
  EXPECT_EQ(avg, 1500);
  rc.AddKeyFrame(3000, &avg);
  EXPECT_EQ(avg, 2000);
  rc.AddKeyFrame(7000, &avg);  // covers key frames 2 to 4
  EXPECT_EQ(avg, 4000);
  rc.AddKeyFrame(0, &avg);  // reads only
  EXPECT_EQ(avg, 4000);
  for (int i = 0; i < 30; ++i) rc.AddFrame(i < 6 ? 100 : 500, &avg);
  EXPECT_EQ(avg, 500);  // the last 24 frames
}

TEST_F(Pacing, RateControlTable) {
  struct Case {
    int maxBitRate, frameRate;
    unsigned key, other;
    double rate;
  } cases[] = {
      {256000, 15, 8000, 1500, 14.8667},
      {256000, 10, 8000, 1500, 10.0},
      {256000, 15, 40000, 1500, 0.8},
      {256000, 15, 30000, 1000, 1.0667},  // key frame between budget and B: not negative
      {512000, 30, 8000, 1000, 30.0},  // capped at the frame rate
      {512000, 60, 8000, 1000, 44.2},    // budget 51,200: factor 0.8
      {383999, 60, 8000, 1000, 36.199},  // budget 43,199: factor 0.9
      {7, 15, 1, 1, 0.1},  // a byte budget of 0 still codes now and then
  };
  for (const auto& c : cases) {
    CEncodeRateControl rc;
    rc.Reset(c.frameRate);
    rc.AddKeyFrame(c.key, nullptr);
    rc.AddFrame(c.other, nullptr);
    double target = -1;
    rc.UpdateRate(c.maxBitRate, &target);
    EXPECT_DOUBLE_EQ(target, 15.0) << "within the first second";
    PlatformTest_AdvanceClock(1000);
    rc.UpdateRate(c.maxBitRate, &target);
    EXPECT_NEAR(target, c.rate, 0.001) << c.maxBitRate << " " << c.key;
    EXPECT_GE(target, 0.1);
  }
  CEncodeRateControl off;
  off.Reset(0);
  double target = 0;
  off.UpdateRate(0, &target);
  EXPECT_DOUBLE_EQ(target, 15.0);
  off.Reset(12);
  off.UpdateRate(0, &target);
  EXPECT_DOUBLE_EQ(target, 12.0);
}

}  // namespace

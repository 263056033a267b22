// The record libraries' logger: its level test, line rules, the size cap
// that restarts the file, and the ".bak" rotation.
#include <gtest/gtest.h>

#include "Log.h"
#include "TestUtil.h"
#include "write/tapewrite.h"

using namespace tapetest;
using tape::CLog;

namespace {

class LogTest : public TapeTest {};

void Print(CLog& log, int level, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  log.VPrint(level, fmt, args);
  va_end(args);
}

TEST_F(LogTest, PrintsLevelsAboveTheThreshold) {
  CLog log(CLog::FLAG_DEBUG, nullptr, FALSE);
  PlatformTest_TakeDebugOutput();
  Print(log, 0, "level zero\n");
  Print(log, 1, "level one\n");
  Print(log, 3, "level three\n");
  log.SetLevel(2);
  Print(log, 2, "level two at two\n");
  Print(log, 3, "level three at two\n");
  std::string out = PlatformTest_TakeDebugOutput();
  EXPECT_EQ(out.find("level zero"), std::string::npos);
  EXPECT_NE(out.find("level one\r\n"), std::string::npos);
  EXPECT_NE(out.find("level three\r\n"), std::string::npos);
  EXPECT_EQ(out.find("level two at two"), std::string::npos);
  EXPECT_NE(out.find("level three at two\r\n"), std::string::npos);
}

TEST_F(LogTest, LongLinesAreCutAndLoseTheirEnding) {
  CLog log(CLog::FLAG_DEBUG, nullptr, FALSE);
  Print(log, 1, "warm-up\n");  // the time line of this second
  std::string exact(1021, 'a'), longer(1500, 'b');
  PlatformTest_TakeDebugOutput();
  Print(log, 1, "%s\n", exact.c_str());
  std::string out = PlatformTest_TakeDebugOutput();
  ASSERT_GE(out.size(), 1023u);
  EXPECT_EQ(out.substr(out.size() - 1023), exact + "\r\n");
  Print(log, 1, "%s\n", longer.c_str());
  out = PlatformTest_TakeDebugOutput();
  ASSERT_GE(out.size(), 1022u);
  EXPECT_EQ(out.substr(out.size() - 1022), std::string(1022, 'b'));
}

TEST_F(LogTest, FileAtTheCapStartsOverAndTheOtherOutputsGoOn) {
  // A time line comes with each new second; the scenario is run again when
  // the second changed under it, since that line would shift the cap.
  for (int attempt = 0; attempt < 5; ++attempt) {
    std::string path = LogPath("cap" + std::to_string(attempt) + ".log");
    time_t start = time(nullptr);
    CLog log(CLog::FLAG_DEBUG | CLog::FLAG_FILE, path.c_str(), FALSE);
    log.SetCapForTest(100);
    std::string line(60, 'x');
    Print(log, 1, "%s\n", line.c_str());  // time line + 62 bytes: under the cap
    Print(log, 1, "%s\n", line.c_str());  // reaches the cap
    DWORD written = log.BytesWritten();
    PlatformTest_TakeDebugOutput();
    Print(log, 1, "lost to the restart\n");
    std::string debug = PlatformTest_TakeDebugOutput();
    std::vector<uint8_t> afterRestart = ReadBytes(path);
    Print(log, 1, "first after restart\n");
    std::vector<uint8_t> b = ReadBytes(path);
    if (time(nullptr) != start) continue;
    EXPECT_GE(written, 100u);
    EXPECT_NE(debug.find("lost to the restart"), std::string::npos) << "the debugger output goes on";
    EXPECT_TRUE(afterRestart.empty()) << "the file started over; that piece was lost";
    EXPECT_EQ(std::string(b.begin(), b.end()), "first after restart\r\n");
    return;
  }
  GTEST_SKIP() << "the clock's second kept changing";
}

TEST_F(LogTest, SecondWriterMovesTheFirstLogToBak) {
  HRECWRITER first = OrvRecWtr_Create(Path("one.zelv").c_str());
  ASSERT_NE(first, nullptr);
  OrvRecWtr_Close(first);
  std::vector<uint8_t> firstLog = ReadBytes(LogPath("GRecWriter.log"));
  ASSERT_FALSE(firstLog.empty());
  EXPECT_NE(std::string(firstLog.begin(), firstLog.end()).find("strmID:1,desc:file index,pos:344,Len:70\r\n"),
            std::string::npos);
  HRECWRITER second = OrvRecWtr_Create(Path("two.zelv").c_str());
  ASSERT_NE(second, nullptr);
  OrvRecWtr_Close(second);
  EXPECT_EQ(ReadBytes(LogPath("GRecWriter.log.bak")), firstLog);
}

}  // namespace

// The record libraries' logger: its level test, line rules, the size cap
// that restarts the file, the gathered file output, and the ".bak" rotation.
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
  // The manual clock holds the second, so no second time line shifts the cap.
  veltest::ManualClockScope clock;
  for (BOOL buffered : {FALSE, TRUE}) {
    SCOPED_TRACE(buffered ? "buffered" : "unbuffered");
    std::string path = LogPath(buffered ? "cap-buffered.log" : "cap.log");
    CLog log(CLog::FLAG_DEBUG | CLog::FLAG_FILE, path.c_str(), FALSE);
    log.SetFileBuffered(buffered);
    log.SetCapForTest(100);
    std::string line(60, 'x');
    Print(log, 1, "%s\n", line.c_str());  // time line + 62 bytes: under the cap
    Print(log, 1, "%s\n", line.c_str());  // reaches the cap
    DWORD written = log.BytesWritten();
    PlatformTest_TakeDebugOutput();
    Print(log, 1, "lost to the restart\n");
    std::string debug = PlatformTest_TakeDebugOutput();
    log.Flush();
    std::vector<uint8_t> afterRestart = ReadBytes(path);
    Print(log, 1, "first after restart\n");
    log.Flush();
    std::vector<uint8_t> b = ReadBytes(path);
    EXPECT_GE(written, 100u);
    EXPECT_NE(debug.find("lost to the restart"), std::string::npos) << "the debugger output goes on";
    EXPECT_TRUE(afterRestart.empty()) << "the file started over; that piece was lost";
    EXPECT_EQ(std::string(b.begin(), b.end()), "first after restart\r\n");
  }
}

// The writer's per-record lines: the file side is held in memory until a
// full buffer, Flush, a failure line or the close; the debugger output is not.
TEST_F(LogTest, BufferedFileHoldsLinesUntilFullFlushFailureOrClose) {
  veltest::ManualClockScope clock;
  std::string path = LogPath("buffered.log");
  auto fileText = [&] {
    std::vector<uint8_t> b = ReadBytes(path);
    return std::string(b.begin(), b.end());
  };
  auto endsWith = [](const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
  };
  CLog log(CLog::FLAG_DEBUG | CLog::FLAG_FILE, path.c_str(), FALSE);
  log.SetFileBuffered(TRUE);
  PlatformTest_TakeDebugOutput();

  Print(log, 1, "record 1\n");
  EXPECT_NE(PlatformTest_TakeDebugOutput().find("record 1\r\n"), std::string::npos);
  EXPECT_EQ(fileText(), "");
  log.Flush();
  EXPECT_TRUE(endsWith(fileText(), "record 1\r\n"));

  Print(log, 1, "record 2\n");
  EXPECT_FALSE(endsWith(fileText(), "record 2\r\n"));
  Print(log, 3, "write failed\n");
  EXPECT_TRUE(endsWith(fileText(), "record 2\r\nwrite failed\r\n")) << "a failure line goes out at once";

  size_t before = fileText().size();
  std::string line(1000, 'r');
  const int kLines = 20;  // 20,040 bytes: one full buffer goes out by itself
  for (int i = 0; i < kLines; ++i) Print(log, 1, "%s\n", line.c_str());
  size_t held = fileText().size();
  EXPECT_GE(held, before + CLog::kFileBuffer);
  EXPECT_LT(held, before + kLines * 1002u);
  log.CloseFile();
  EXPECT_EQ(fileText().size(), before + kLines * 1002u) << "the close writes the rest";
  EXPECT_EQ(log.BytesWritten(), 0u);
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

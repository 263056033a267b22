// Helpers of the logger tests: a fresh folder with a "log" subfolder and the
// debugger and console outputs captured for each test, reading a log file,
// and the time lines ("Www Mmm dd hh:mm:ss yyyy\r\n") found or taken out.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform_test.h"

namespace veltest {

inline std::string ReadText(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

inline bool IsTimeLine(const std::string& s, size_t at) {
  return s.size() >= at + 26 && s[at + 3] == ' ' && s[at + 7] == ' ' && s[at + 13] == ':' && s[at + 16] == ':' &&
         s.compare(at + 24, 2, "\r\n") == 0;
}

inline std::string WithoutTimeLines(const std::string& s) {
  std::string out;
  size_t i = 0;
  while (i < s.size()) {
    if (IsTimeLine(s, i) && (i == 0 || s[i - 1] == '\n')) {
      i += 26;
      continue;
    }
    out += s[i++];
  }
  return out;
}

inline int CountTimeLines(const std::string& s) {
  int n = 0;
  for (size_t i = 0; i < s.size(); i++)
    if ((i == 0 || s[i - 1] == '\n') && IsTimeLine(s, i)) n++;
  return n;
}

class LogFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // In the test's own temporary folder.
    const char* tmp = getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/log_test_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    mkdir((dir_ + "/log").c_str(), 0755);
    path_ = dir_ + "/log/test.log";
    PlatformTest_CaptureOutput(TRUE);
    PlatformTest_TakeDebugOutput();
    PlatformTest_TakeConsoleOutput();
  }
  void TearDown() override {
    PlatformTest_CaptureOutput(FALSE);
    std::string cmd = "rm -rf '" + dir_ + "'";
    (void)system(cmd.c_str());
  }
  std::string dir_, path_;
};

}  // namespace veltest

// The media engine's logs: the video engine log's line rules and failed
// open, the global print functions, the media log's file name.
#include "MediaLogPrint.h"

#include "ChildProcess.h"
#include "LogText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using veltest::ReadText;
using veltest::WithoutTimeLines;

class MediaLogTest : public veltest::LogFolderTest {};

TEST_F(MediaLogTest, VideoLogKeepsNewlinesAndReportsAFailedOpen) {
  CVideoLog vlog(CLOG_FLAG_FILE, 1, NULL, FALSE);
  EXPECT_EQ(VideoLogPrintLevel(&vlog, 1, "no file yet\n"), 0);  // written, to no output
  EXPECT_EQ(PlatformTest_TakeDebugOutput(), "");

  ASSERT_TRUE(vlog.OpenFile(path_.c_str(), FALSE));
  EXPECT_EQ(VideoLogPrintLevel(&vlog, 1, "print use version %s\n", "2.7.1102.1100"), 0);
  EXPECT_EQ(VideoLogPrintLevel(&vlog, 3, "too detailed\n"), 3);
  VideoLogPrint(&vlog, "Lost Frame %d\n", 7);
  vlog.CloseFile();
  EXPECT_EQ(WithoutTimeLines(ReadText(path_)), "print use version 2.7.1102.1100\nLost Frame 7\n");
  EXPECT_EQ(VideoLogPrintLevel(nullptr, 1, "x"), 1);

  std::string missing = dir_ + "/nolog/OrvV.log";
  EXPECT_FALSE(vlog.OpenFile(missing.c_str(), FALSE));
  EXPECT_EQ(WithoutTimeLines(PlatformTest_TakeDebugOutput()), "Error opening log file " + missing + "\n");
}

TEST_F(MediaLogTest, GlobalPrintFunctions) {
  EXPECT_EQ(MediaLogPrintLevel(1, "<DllMain>,Loaded %s.dll\n", "avengine"), 0);
  EXPECT_EQ(MediaLogPrintLevel(4, "detail\n"), 4);
  MediaLogPrint("CMediaControl::Init\n");
  EXPECT_EQ(WithoutTimeLines(PlatformTest_TakeDebugOutput()),
            "<DllMain>,Loaded avengine.dll\r\nCMediaControl::Init\r\n");

  // The video engine log writes nothing until its file is opened.
  EXPECT_EQ(VideoLogPrintLevel(&VideoLog(), 1, "nowhere\n"), 0);
  EXPECT_EQ(PlatformTest_TakeDebugOutput(), "");
}

// A line written at the end of the process, after the static objects are
// destroyed (as the library's unload hook writes one), reaches the log file:
// the logs outlive every user.
TEST_F(MediaLogTest, ALineWrittenAfterStaticObjectsAreGoneStillReachesTheFile) {
  const std::string media = dir_ + "/log/media.log", video = dir_ + "/log/video.log";
  ChildProcess p;
  p.TakeErrorsToo();
  ASSERT_TRUE(p.Start(std::string(VELMORA_TEST_BIN_DIR) + "/avlog_late_line", {media, video}));
  const int st = p.Finish();
  ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << p.Output();
  for (const std::string& file : {media, video}) {
    const std::string text = WithoutTimeLines(ReadText(file));
    EXPECT_NE(text.find("first line"), std::string::npos) << file << ": " << text;
    EXPECT_NE(text.find("late line"), std::string::npos) << file << ": " << text;
  }
}

TEST(ModuleLogPath, FolderLogAndNameWithoutExtension) {
  EXPECT_EQ(ModuleLogPath("C:\\Velmora\\avengine.dll"), "C:\\Velmora\\log\\avengine.log");
  EXPECT_EQ(ModuleLogPath("/opt/velmora/bin/libavengine.so"), "/opt/velmora/bin/log\\avengine.log");
  EXPECT_EQ(ModuleLogPath("avengine.dll"), "log\\avengine.log");
}

}  // namespace

// CLog and CVideoLog: time lines, line lengths and ends, the file cap, the
// ".bak" rotation, fallbacks and the global print functions.
#include "Log.h"
#include "LogPrint.h"
#include "VideoLog.h"

#include "ManualClock.h"
#include "platform_test.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string ReadFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << text;
}

long FileSize(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (long)st.st_size : -1;
}

std::vector<std::string> ListFolder(const std::string& dir)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.')
                names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool IsTimeLine(const std::string& s, size_t at)
{
    // "Www Mmm dd hh:mm:ss yyyy\r\n"
    return s.size() >= at + 26 && s[at + 3] == ' ' && s[at + 7] == ' ' && s[at + 13] == ':' &&
           s[at + 16] == ':' && s.compare(at + 24, 2, "\r\n") == 0;
}

std::string WithoutTimeLines(const std::string& s)
{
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

int CountTimeLines(const std::string& s)
{
    int n = 0;
    for (size_t i = 0; i < s.size(); i++)
        if ((i == 0 || s[i - 1] == '\n') && IsTimeLine(s, i))
            n++;
    return n;
}

class LogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/clog_test_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        mkdir((dir_ + "/log").c_str(), 0755);
        path_ = dir_ + "/log/test.log";
        PlatformTest_CaptureOutput(TRUE);
        PlatformTest_TakeDebugOutput();
        PlatformTest_TakeConsoleOutput();
    }
    void TearDown() override
    {
        PlatformTest_CaptureOutput(FALSE);
        std::string cmd = "rm -rf '" + dir_ + "'";
        (void)system(cmd.c_str());
    }
    std::string dir_, path_;
};

TEST_F(LogTest, OneTimeLinePerSecond)
{
    // The loggers read the platform clock; the manual one holds the second.
    veltest::ManualClockScope clock;
    {
        CLog log(CLOG_FLAG_FILE, 3, path_.c_str(), FALSE);
        time_t t0 = clog_detail::LogNow();
        log.Print(3, "one\n");
        log.Print(1, "two %d\n", 2);
        ASSERT_EQ(clog_detail::LogNow(), t0);
        std::string s = ReadFile(path_);
        char expect[32];
        ctime_r(&t0, expect);
        ASSERT_EQ(s, std::string(expect, 24) + "\r\none\r\ntwo 2\r\n");
    }

    // A line in the next second brings another time line, of that second.
    std::string path2 = dir_ + "/log/second.log";
    CLog log(CLOG_FLAG_FILE, 3, path2.c_str(), FALSE);
    log.Print(3, "a\n");
    time_t t0 = clog_detail::LogNow();
    PlatformTest_AdvanceClock(1000);
    ASSERT_EQ(clog_detail::LogNow(), t0 + 1);
    log.Print(3, "b\n");
    std::string s = ReadFile(path2);
    EXPECT_EQ(CountTimeLines(s), 2);
    EXPECT_EQ(WithoutTimeLines(s), "a\r\nb\r\n");
    char second[32];
    time_t t1 = t0 + 1;
    ctime_r(&t1, second);
    EXPECT_NE(s.find(std::string(second, 24) + "\r\nb\r\n"), std::string::npos);
}

TEST_F(LogTest, LineLengthsAndEnds)
{
    const std::string m1021(1021, 'x');
    struct {
        const char* name;
        std::string msg;
        std::string written;
    } cases[] = {
        {"1,022 characters ending in newline", m1021 + "\n", m1021 + "\r\n"},
        {"1,023 characters ending in newline are cut", std::string(1022, 'y') + "\n", std::string(1022, 'y')},
        {"longer with a newline at the cut", m1021 + "\n" + "zz\n", m1021 + "\n"},
        {"1,022 characters without newline", std::string(1022, 'w'), std::string(1022, 'w')},
        {"only a newline", "\n", "\r\n"},
        {"inner newline kept", "a\nb", "a\nb"},
        {"empty", "", ""},
    };
    CLog log(CLOG_FLAG_DEBUG, 3, NULL, FALSE);
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.Print(1, "%s", c.msg.c_str());
        EXPECT_EQ(WithoutTimeLines(PlatformTest_TakeDebugOutput()), c.written);
    }
}

TEST_F(LogTest, FileStopsAtTheCapWhileTheDebuggerOutputGoesOn)
{
    CLog log(CLOG_FLAG_FILE, 3, path_.c_str(), FALSE);
    const std::string line(1000, 'L');
    int lines = 0;
    while (FileSize(path_) < (long)CLOG_MAX_FILE_SIZE && lines < 20000) {
        log.Print(3, "%s\n", line.c_str());
        lines++;
    }
    long capped = FileSize(path_);
    ASSERT_GE(capped, (long)CLOG_MAX_FILE_SIZE);
    EXPECT_LT(capped, (long)CLOG_MAX_FILE_SIZE + 1100);  // at most the piece that crossed it

    log.SetFlags(CLOG_FLAG_FILE | CLOG_FLAG_DEBUG);
    PlatformTest_TakeDebugOutput();
    for (int i = 0; i < 10; i++)
        log.Print(3, "after the cap %d\n", i);
    EXPECT_EQ(FileSize(path_), capped);
    std::string dbg = WithoutTimeLines(PlatformTest_TakeDebugOutput());
    EXPECT_NE(dbg.find("after the cap 0\r\n"), std::string::npos);
    EXPECT_NE(dbg.find("after the cap 9\r\n"), std::string::npos);

    // Opening the file again starts the count over.
    log.OpenFile(path_.c_str(), TRUE);
    log.Print(3, "reopened\n");
    EXPECT_GT(FileSize(path_), capped);
}

TEST_F(LogTest, OpeningWithoutAppendKeepsExactlyOneBak)
{
    WriteText(path_, "oldest\r\n");
    {
        CLog log(CLOG_FLAG_FILE, 3, path_.c_str(), FALSE);
        log.Print(3, "first run\n");
    }
    EXPECT_EQ(ReadFile(path_ + ".bak"), "oldest\r\n");
    {
        CLog log(CLOG_FLAG_FILE, 3, path_.c_str(), FALSE);
        log.Print(3, "second run\n");
    }
    EXPECT_EQ(WithoutTimeLines(ReadFile(path_ + ".bak")), "first run\r\n");
    EXPECT_EQ(WithoutTimeLines(ReadFile(path_)), "second run\r\n");
    EXPECT_EQ(ListFolder(dir_ + "/log"), (std::vector<std::string>{"test.log", "test.log.bak"}));

    // Appending keeps the file and leaves the .bak alone.
    {
        CLog log(CLOG_FLAG_FILE, 3, path_.c_str(), TRUE);
        log.Print(3, "third run\n");
    }
    EXPECT_EQ(WithoutTimeLines(ReadFile(path_)), "second run\r\nthird run\r\n");
    EXPECT_EQ(WithoutTimeLines(ReadFile(path_ + ".bak")), "first run\r\n");
}

TEST_F(LogTest, MissingFolderFallsBackToTheDebuggerOutput)
{
    std::string missing = dir_ + "/nolog/test.log";
    CLog log(CLOG_FLAG_FILE, 3, missing.c_str(), FALSE);
    log.Print(1, "still seen\n");
    EXPECT_EQ(WithoutTimeLines(PlatformTest_TakeDebugOutput()), "still seen\r\n");
    EXPECT_EQ(FileSize(missing), -1);
}

TEST_F(LogTest, FlagsAndLevels)
{
    CLog log(CLOG_FLAG_CONSOLE, 3, NULL, FALSE);
    EXPECT_TRUE(log.Print(3, "progress\n"));
    EXPECT_FALSE(log.Print(4, "detail\n"));
    EXPECT_EQ(WithoutTimeLines(PlatformTest_TakeConsoleOutput()), "progress\r\n");
    EXPECT_EQ(PlatformTest_TakeDebugOutput(), "");

    log.SetLevel(4);
    log.SetFlags(CLOG_FLAG_DEBUG);
    EXPECT_TRUE(log.Print(4, "detail\n"));
    log.ReallyPrintLine("unconditional %s\n", "line");
    EXPECT_EQ(WithoutTimeLines(PlatformTest_TakeDebugOutput()), "detail\r\nunconditional line\r\n");
    EXPECT_EQ(PlatformTest_TakeConsoleOutput(), "");
}

TEST_F(LogTest, LinesOfThreadsNeverInterleave)
{
    constexpr int kThreads = 4, kLines = 300;
    {
        CLog log(CLOG_FLAG_FILE, 3, path_.c_str(), FALSE);
        std::vector<std::thread> ts;
        for (int t = 0; t < kThreads; t++)
            ts.emplace_back([&log, t] {
                std::string body(100 + t * 37, (char)('a' + t));
                for (int i = 0; i < kLines; i++)
                    log.Print(3, "%s\n", body.c_str());
            });
        for (auto& t : ts)
            t.join();
    }
    std::istringstream in(WithoutTimeLines(ReadFile(path_)));
    std::string line;
    int counts[kThreads] = {};
    while (std::getline(in, line)) {
        ASSERT_FALSE(line.empty());
        ASSERT_EQ(line.back(), '\r');
        line.pop_back();
        int t = line[0] - 'a';
        ASSERT_TRUE(t >= 0 && t < kThreads);
        ASSERT_EQ(line, std::string(100 + t * 37, line[0]));
        counts[t]++;
    }
    for (int c : counts)
        EXPECT_EQ(c, kLines);
}

TEST_F(LogTest, VideoLogKeepsNewlinesAndReportsAFailedOpen)
{
    CVideoLog vlog(CLOG_FLAG_FILE, 1, NULL, FALSE);
    EXPECT_EQ(VideoLogPrintLevel(&vlog, 1, "no file yet\n"), 0);  // written, to no output
    EXPECT_EQ(PlatformTest_TakeDebugOutput(), "");

    ASSERT_TRUE(vlog.OpenFile(path_.c_str(), FALSE));
    EXPECT_EQ(VideoLogPrintLevel(&vlog, 1, "print use version %s\n", "2.7.1102.1100"), 0);
    EXPECT_EQ(VideoLogPrintLevel(&vlog, 3, "too detailed\n"), 3);
    VideoLogPrint(&vlog, "Lost Frame %d\n", 7);
    vlog.CloseFile();
    EXPECT_EQ(WithoutTimeLines(ReadFile(path_)), "print use version 2.7.1102.1100\nLost Frame 7\n");
    EXPECT_EQ(VideoLogPrintLevel(nullptr, 1, "x"), 1);

    std::string missing = dir_ + "/nolog/OrvV.log";
    EXPECT_FALSE(vlog.OpenFile(missing.c_str(), FALSE));
    EXPECT_EQ(WithoutTimeLines(PlatformTest_TakeDebugOutput()), "Error opening log file " + missing + "\n");
}

TEST_F(LogTest, GlobalPrintFunctions)
{
    LogPrint(3, "CConfManager::Login %d\n", 1);
    LogPrint(4, "not at level 4\n");
    EXPECT_EQ(WithoutTimeLines(PlatformTest_TakeDebugOutput()), "CConfManager::Login 1\r\n");

    EXPECT_EQ(MediaLogPrintLevel(1, "<DllMain>,Loaded %s.dll\n", "avengine"), 0);
    EXPECT_EQ(MediaLogPrintLevel(4, "detail\n"), 4);
    MediaLogPrint("CMediaControl::Init\n");
    EXPECT_EQ(WithoutTimeLines(PlatformTest_TakeDebugOutput()), "<DllMain>,Loaded avengine.dll\r\nCMediaControl::Init\r\n");

    // The video engine log writes nothing until its file is opened.
    EXPECT_EQ(VideoLogPrintLevel(&VideoLog(), 1, "nowhere\n"), 0);
    EXPECT_EQ(PlatformTest_TakeDebugOutput(), "");
}

TEST(ModuleLogPath, FolderLogAndNameWithoutExtension)
{
    EXPECT_EQ(ModuleLogPath("C:\\Velmora\\avengine.dll"), "C:\\Velmora\\log\\avengine.log");
    EXPECT_EQ(ModuleLogPath("/opt/velmora/bin/libavengine.so"), "/opt/velmora/bin/log\\avengine.log");
    EXPECT_EQ(ModuleLogPath("avengine.dll"), "log\\avengine.log");
}

}  // namespace

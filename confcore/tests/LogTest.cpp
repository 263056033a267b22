// CLog: time lines, line lengths and ends, the file cap, the ".bak"
// rotation, fallbacks and confcore's print function.
#include "Log.h"
#include "LogCore.h"
#include "LogPrint.h"
#include "LogText.h"

#include "ChildProcess.h"

#include "ManualClock.h"
#include "platform_test.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using veltest::CountTimeLines;
using veltest::ReadText;
using veltest::WithoutTimeLines;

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

class LogTest : public veltest::LogFolderTest {};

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
        std::string s = ReadText(path_);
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
    std::string s = ReadText(path2);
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

// Log files are UTF-8 whatever the code page the program's text is in, so
// that a terminal shows them as they are.
TEST_F(LogTest, FilesAreUtf8WhateverTheCodePage)
{
    const char* text = "中文 周 ok";  // in GBK and Big5 alike
    for (UINT cp : {936u, 950u, 65001u}) {
        SCOPED_TRACE(cp);
        PlatformTest_SetCodePage(cp);
        {
            CLog log(CLOG_FLAG_FILE, 3, path_.c_str(), FALSE);
            log.Print(3, "room %s\n", PlatformTest_AcpLiteralText(text).c_str());
        }
        EXPECT_EQ(WithoutTimeLines(ReadText(path_)), std::string("room ") + text + "\r\n");
    }
    PlatformTest_SetCodePage(0);
}

TEST_F(LogTest, OpeningWithoutAppendKeepsExactlyOneBak)
{
    WriteText(path_, "oldest\r\n");
    {
        CLog log(CLOG_FLAG_FILE, 3, path_.c_str(), FALSE);
        log.Print(3, "first run\n");
    }
    EXPECT_EQ(ReadText(path_ + ".bak"), "oldest\r\n");
    {
        CLog log(CLOG_FLAG_FILE, 3, path_.c_str(), FALSE);
        log.Print(3, "second run\n");
    }
    EXPECT_EQ(WithoutTimeLines(ReadText(path_ + ".bak")), "first run\r\n");
    EXPECT_EQ(WithoutTimeLines(ReadText(path_)), "second run\r\n");
    EXPECT_EQ(ListFolder(dir_ + "/log"), (std::vector<std::string>{"test.log", "test.log.bak"}));

    // Appending keeps the file and leaves the .bak alone.
    {
        CLog log(CLOG_FLAG_FILE, 3, path_.c_str(), TRUE);
        log.Print(3, "third run\n");
    }
    EXPECT_EQ(WithoutTimeLines(ReadText(path_)), "second run\r\nthird run\r\n");
    EXPECT_EQ(WithoutTimeLines(ReadText(path_ + ".bak")), "first run\r\n");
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
    std::istringstream in(WithoutTimeLines(ReadText(path_)));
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

// The trace lines' own formatter against vsnprintf: the same bytes in
// buffers of every size, the same result, nothing written past the end.
std::pair<int, std::string> FormatWith(bool ours, size_t size, const char* format, ...)
{
    std::string buf(size + 8, '\x7f');
    va_list args;
    va_start(args, format);
    int n = ours ? clog_detail::FormatPlainLine(buf.data(), size, format, args)
                 : vsnprintf(buf.data(), size, format, args);
    va_end(args);
    return {n, buf};
}

template <typename... A>
void ExpectAsVsnprintf(const char* format, A... args)
{
    SCOPED_TRACE(format);
    for (size_t size : {0, 1, 5, 64, CLOG_MAX_LINE + 1}) {
        SCOPED_TRACE(size);
        EXPECT_EQ(FormatWith(true, size, format, args...), FormatWith(false, size, format, args...));
    }
}

TEST(LogFormat, PlainConversionsGiveVsnprintfsBytes)
{
    const std::string longText(1500, 'q');
    ExpectAsVsnprintf("no conversion at all\n");
    ExpectAsVsnprintf("");
    ExpectAsVsnprintf("GMnFrm::OnTransmitData %u -> %u type %u, %u bytes\n", 204u, 12u, 257u, 86u);
    ExpectAsVsnprintf("%d %i %d", INT_MIN, -1, INT_MAX);
    ExpectAsVsnprintf("%u %x %X %o", UINT_MAX, 0xdeadbeefu, 0xabcdefu, 0755u);
    ExpectAsVsnprintf("%hhd %hhu %hd %hu", 300, 300, 70000, 70000);
    ExpectAsVsnprintf("%ld %lu %lld %llu %llx", LONG_MIN, ULONG_MAX, LLONG_MIN, ULLONG_MAX, ULLONG_MAX);
    ExpectAsVsnprintf("%zu %zd %jd %td", size_t(12345), ssize_t(-5), intmax_t(-7), ptrdiff_t(-9));
    ExpectAsVsnprintf("%c%c|%c", 'A', 0, 0xe4);
    ExpectAsVsnprintf("[%s] [%s] [%s]", "text", "", "\xe5\xbd\x93\xe5\x89\x8d");
    ExpectAsVsnprintf("%s", (const char*)nullptr);
    ExpectAsVsnprintf("%s|%d", longText.c_str(), 42);
    ExpectAsVsnprintf("100%% %s %%", "done");
    // Flags, widths, precisions and other conversions go to vsnprintf.
    ExpectAsVsnprintf("%5d|%-4s|%08x|%+d|% d", 42, "ab", 0x1fu, 3, 4);
    ExpectAsVsnprintf("%.3s|%*d|%.2f|%p", "abcdef", 6, 7, 1.5, (void*)0x1234);
    ExpectAsVsnprintf("%d then %.1f", 1, 2.25);
    ExpectAsVsnprintf("ends in %");
}

TEST_F(LogTest, GlobalPrintFunctions)
{
    LogPrint(3, "CConfManager::Login %d\n", 1);
    LogPrint(4, "not at level 4\n");
    EXPECT_EQ(WithoutTimeLines(PlatformTest_TakeDebugOutput()), "CConfManager::Login 1\r\n");
}

// A line written at the end of the process, after the static objects are
// destroyed (as a library's unload hook writes one), reaches the log file:
// confcore's log outlives every user.
TEST_F(LogTest, ALineWrittenAfterStaticObjectsAreGoneStillReachesTheFile)
{
    const std::string file = dir_ + "/log/conf.log";
    ChildProcess p;
    p.TakeErrorsToo();
    ASSERT_TRUE(p.Start(std::string(VELMORA_TEST_BIN_DIR) + "/clog_late_line", {file}));
    const int st = p.Finish();
    ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << p.Output();
    const std::string text = WithoutTimeLines(ReadText(file));
    EXPECT_NE(text.find("first line"), std::string::npos) << text;
    EXPECT_NE(text.find("late line"), std::string::npos) << text;
}

}  // namespace

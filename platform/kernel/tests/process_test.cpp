// Processes from an argument vector: the input fed, liveness, waiting and
// termination through the held handle.
#include "velprocess.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

namespace fs = std::filesystem;

TEST(ProcessTest, InputReachesTheChildAndItsEndIsSeen)
{
    const fs::path mark = fs::path(::testing::TempDir()) / ("proc_mark_" + std::to_string(getpid()));
    fs::remove(mark);
    velproc::Process p;
    const std::string input = "pass word\n";
    // The argument with a blank and a quote arrives as one argument.
    ASSERT_TRUE(p.Start({"/bin/sh", "-c", "read x; [ \"$x\" = \"$1\" ] && touch \"$2\"", "sh", "pass word",
                         mark.string()},
                        &input));
    EXPECT_GT(p.Pid(), 0);
    EXPECT_TRUE(p.Wait(10000));
    EXPECT_FALSE(p.Alive());
    EXPECT_TRUE(fs::exists(mark));
    fs::remove(mark);
}

TEST(ProcessTest, AHeldProcessIsEndedAndItsProgramRead)
{
    velproc::Process p;
    ASSERT_TRUE(p.Start({"sleep", "30"}));
    EXPECT_TRUE(p.Alive());
    EXPECT_FALSE(p.Wait(0));
    EXPECT_NE(std::string::npos, p.ExePath().find("sleep"));
    velproc::Process other;
    ASSERT_TRUE(other.Open(p.Pid()));
    EXPECT_TRUE(other.Terminate());
    EXPECT_TRUE(p.Wait(10000));
    EXPECT_FALSE(other.Alive());
    EXPECT_FALSE(other.Terminate());
    EXPECT_EQ("", other.ExePath());
    // Nothing to start, no such process.
    EXPECT_FALSE(p.Start({}));
    EXPECT_FALSE(p.Start({"/nonexistent/program"}));
    EXPECT_FALSE(other.Open(0));
    velproc::Process self;
    ASSERT_TRUE(self.Open(getpid()));
    char exe[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    EXPECT_EQ(std::string(exe), self.ExePath());
}

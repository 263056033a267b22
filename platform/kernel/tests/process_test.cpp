// Processes from an argument vector: the input fed, liveness, waiting and
// termination through the held handle.
#include "velprocess.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "TestWait.h"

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

namespace {

// The state letter of /proc/<pid>/stat ('Z' for a zombie), 0 once the
// process is gone.
char ProcState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return 0;
  const size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() ? line[close + 2] : 0;
}

}  // namespace

// A child let go with Detach leaves no zombie when it ends; one let go
// with the handle alone stays a zombie until somebody collects it.
TEST(ProcessTest, ADetachedChildIsCollectedWhenItEnds) {
  const std::string input = "\n";
  pid_t kept = 0, detached = 0;
  {
    velproc::Process p;
    ASSERT_TRUE(p.Start({"/bin/sh", "-c", "read x"}, &input));
    kept = p.Pid();
  }
  {
    velproc::Process p;
    ASSERT_TRUE(p.Start({"/bin/sh", "-c", "read x"}, &input));
    detached = p.Pid();
    p.Detach();
    EXPECT_FALSE(p.IsOpen());
  }
  EXPECT_TRUE(veltest::WaitUntil([&] { return ProcState(kept) == 'Z'; }));
  EXPECT_TRUE(veltest::WaitUntil([&] { return ProcState(detached) == 0; }));
  waitpid(kept, nullptr, 0);
}

// Settings given to Start replace the inherited ones of the same name and
// join the others; without them the child inherits ours unchanged.
TEST(ProcessTest, TheChildGetsTheGivenSettings) {
  setenv("VELPROC_TEST_KEPT", "inherited", 1);
  setenv("VELPROC_TEST_GIVEN", "inherited", 1);
  const fs::path out = fs::path(::testing::TempDir()) / ("proc_env_" + std::to_string(getpid()));
  const struct {
    std::vector<std::string> env;
    bool given;
    const char* want;
  } cases[] = {
      {{"VELPROC_TEST_GIVEN=given", "VELPROC_TEST_NEW=new"}, true, "inherited given new"},
      {{}, true, "inherited inherited "},
      {{}, false, "inherited inherited "},
  };
  for (const auto& c : cases) {
    velproc::Process p;
    ASSERT_TRUE(p.Start({"/bin/sh", "-c",
                         "printf '%s %s %s' \"$VELPROC_TEST_KEPT\" \"$VELPROC_TEST_GIVEN\" "
                         "\"$VELPROC_TEST_NEW\" > \"$0\"",
                         out.string()},
                        nullptr, c.given ? &c.env : nullptr));
    ASSERT_TRUE(p.Wait(10000));
    std::ifstream in(out);
    std::string got;
    std::getline(in, got);
    EXPECT_EQ(c.want, got);
  }
  fs::remove(out);
  unsetenv("VELPROC_TEST_KEPT");
  unsetenv("VELPROC_TEST_GIVEN");
}

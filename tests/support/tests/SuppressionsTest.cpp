// The suite's ThreadSanitizer suppressions (tests/tsan.supp) hide races
// inside the system libraries only: a race between two pieces of our own
// code is reported even when one of them runs from inside such a library,
// as every job and page callback of the web engine's thread does, or is a
// library call made on our memory.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "ChildProcess.h"

namespace {

TEST(TsanSuppressions, OurRaceThroughASystemLibraryIsReported) {
  const std::string supp = VELMORA_SOURCE_DIR "/tests/tsan.supp";
  ASSERT_TRUE(std::filesystem::is_regular_file(supp)) << "missing: " << supp;
  // The child's own reports, to its standard error, with the suite's
  // suppressions and the options its runs take (cmake/SanitizedRun.sh).
  const std::string options = "suppressions=" + supp + ":intercept_tls_get_addr=0:log_path=stderr:exitcode=66";
  const char* saved = getenv("TSAN_OPTIONS");
  const std::string old = saved ? saved : "";
  setenv("TSAN_OPTIONS", options.c_str(), 1);
  // Each race's two sides as the report names them: ours, and the frame the
  // other side's access is made from.
  const struct {
    const char* what;
    const char* arg;
    const char* ours;
    const char* other;
  } cases[] = {
      {"from a callback of GLib's main loop", "main-loop", "FirstSide", "SecondSide"},
      {"on a thread GLib started", "glib-thread", "FirstSide", "SecondSide"},
      {"our buffer copied by g_strdup", "g_strdup", "FirstSide", "g_strdup"},
      {"our buffer copied by g_memdup2", "g_memdup2", "FirstSide", "g_memdup2"},
      {"our string joined by FcStrPlus", "FcStrPlus", "FirstSide", "FcStrPlus"},
      {"a pattern's string we read, freed by FcPatternDestroy", "FcPatternDestroy", "FirstSide", "libfontconfig"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ChildProcess child;
    child.TakeErrorsToo();
    ASSERT_TRUE(child.Start(VELMORA_TEST_BIN_DIR "/tsan_our_races", {c.arg}));
    const int st = child.FinishWithin(60000);
    EXPECT_NE(child.Output().find("WARNING: ThreadSanitizer: data race"), std::string::npos) << child.Output();
    EXPECT_NE(child.Output().find(c.ours), std::string::npos) << child.Output();
    EXPECT_NE(child.Output().find(c.other), std::string::npos) << child.Output();
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 66) << st << ": " << child.Output();
  }
  if (saved)
    setenv("TSAN_OPTIONS", old.c_str(), 1);
  else
    unsetenv("TSAN_OPTIONS");
}

}  // namespace

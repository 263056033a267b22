// The suite's ThreadSanitizer suppressions (tests/tsan.supp) hide races
// inside the system libraries only: a race between two pieces of our own
// code is reported even when one of them runs from inside such a library,
// as every job and page callback of the web engine's thread does.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "ChildProcess.h"

namespace {

TEST(TsanSuppressions, OurRaceCalledFromASystemLibraryIsReported) {
  const std::string supp = VELMORA_SOURCE_DIR "/tests/tsan.supp";
  ASSERT_TRUE(std::filesystem::is_regular_file(supp)) << "missing: " << supp;
  // The child's own reports, to its standard error, with the suite's
  // suppressions and the options its runs take (cmake/SanitizedRun.sh).
  const std::string options = "suppressions=" + supp + ":intercept_tls_get_addr=0:log_path=stderr:exitcode=66";
  const char* saved = getenv("TSAN_OPTIONS");
  const std::string old = saved ? saved : "";
  setenv("TSAN_OPTIONS", options.c_str(), 1);
  const struct {
    const char* what;
    const char* arg;
  } cases[] = {
      {"from a callback of GLib's main loop", "main-loop"},
      {"on a thread GLib started", "glib-thread"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ChildProcess child;
    child.TakeErrorsToo();
    ASSERT_TRUE(child.Start(VELMORA_TEST_BIN_DIR "/tsan_callback_race", {c.arg}));
    const int st = child.FinishWithin(60000);
    EXPECT_NE(child.Output().find("WARNING: ThreadSanitizer: data race"), std::string::npos) << child.Output();
    EXPECT_NE(child.Output().find("SecondSide"), std::string::npos) << child.Output();
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 66) << st << ": " << child.Output();
  }
  if (saved)
    setenv("TSAN_OPTIONS", old.c_str(), 1);
  else
    unsetenv("TSAN_OPTIONS");
}

}  // namespace

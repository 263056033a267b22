// The suite's ThreadSanitizer suppressions (tests/tsan.supp) and its filter
// of the system libraries' own threads (cmake/TsanLibraryThreads.c) hide
// races inside those libraries only: a race between two pieces of our own
// code is reported even when one of them runs from inside such a library,
// as every job and page callback of the web engine's thread does, or on a
// thread a library started, or is a library call made on our memory, or is
// ordered only by a library's hand-off of its own memory between the two
// threads; and so is a use of memory of ours after a library's thread
// freed it.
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
  // Each report's kind and its two sides as the report names them: ours,
  // and the frame the other side's access is made from. None: the run must
  // end without a report.
  const char* const race = "data race";
  const struct {
    const char* what;
    const char* arg;
    const char* kind;
    const char* ours;
    const char* other;
  } cases[] = {
      {"from a callback of GLib's main loop", "main-loop", race, "FirstSide", "SecondSide"},
      {"on a thread GLib started", "glib-thread", race, "FirstSide", "SecondSide"},
      {"our buffer copied by g_strdup", "g_strdup", race, "FirstSide", "g_strdup"},
      {"our buffer copied by g_memdup2", "g_memdup2", race, "FirstSide", "g_memdup2"},
      {"our string joined by FcStrPlus", "FcStrPlus", race, "FirstSide", "FcStrPlus"},
      {"a pattern's string we read, freed by FcPatternDestroy", "FcPatternDestroy", race, "FirstSide", "libfontconfig"},
      {"a GTask function of ours on GIO's thread", "gtask-thread", race, "FirstSide", "TaskSecondSide"},
      {"a job of our thread pool on the thread GIO left idle", "pool-after-gtask", race, "FirstSide", "PoolJob"},
      {"GIO reading into our buffer for our read", "read-async", race, "FirstSide", "libgio"},
      {"our buffer freed by our GTask, then read", "gtask-free", "heap-use-after-free", "ReadAfterTheFree",
       "TaskFreesOurBuffer"},
      {"our buffer freed by GIO's D-Bus thread, then read", "dbus-free", "heap-use-after-free", "ReadAfterTheFree",
       "a library's free"},
      {"two of our threads, libpulse handing a block of its own from one to the other", "pulse-block", race,
       "SecondSide", "PulseBlockBetweenOurThreads"},
      {"an ended thread's thread-local variable in a library opened with dlopen", "tls-after-exit",
       "heap-use-after-free", "ReadAnEndedThreadsValue", "_dl_deallocate_tls"},
      {"an ended thread's thread-local variable read before the C library frees it", "tls-read-then-freed", race,
       "ReadAnEndedThreadsValue", "_dl_deallocate_tls"},
      {"the C library freeing an ended thread's thread-local variables", "tls-freed", nullptr, nullptr, nullptr},
      {"our read of a library's name as another thread closes it", "loader-close-read", race, "ReadTheLibrarysName",
       "ld-linux"},
      {"the loader freeing its record of a library another thread opened", "loader-close", nullptr, nullptr, nullptr},
  };
  const std::string threadValue = VELMORA_TEST_BIN_DIR "/libtsan_thread_value.so";
  ASSERT_TRUE(std::filesystem::is_regular_file(threadValue)) << "missing: " << threadValue;
  const std::string loaderModule = VELMORA_TEST_BIN_DIR "/libtsan_loader_module.so";
  ASSERT_TRUE(std::filesystem::is_regular_file(loaderModule)) << "missing: " << loaderModule;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ChildProcess child;
    child.TakeErrorsToo();
    ASSERT_TRUE(child.Start(VELMORA_TEST_BIN_DIR "/tsan_our_races", {c.arg, threadValue, loaderModule}));
    const int st = child.FinishWithin(120000);
    if (!c.kind) {
      EXPECT_EQ(child.Output().find("ThreadSanitizer"), std::string::npos) << child.Output();
      EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st << ": " << child.Output();
      continue;
    }
    EXPECT_NE(child.Output().find(std::string("WARNING: ThreadSanitizer: ") + c.kind), std::string::npos)
        << child.Output();
    EXPECT_NE(child.Output().find(c.ours), std::string::npos) << child.Output();
    EXPECT_NE(child.Output().find(c.other), std::string::npos) << child.Output();
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 66) << st << ": " << child.Output();
  }
  if (saved)
    setenv("TSAN_OPTIONS", old.c_str(), 1);
  else
    unsetenv("TSAN_OPTIONS");
}

// GLib's slice allocator gives a chunk one thread freed to another under a
// lock of its own (a futex), out of the sanitizer's sight: the second
// thread's first write then read as a race with the first thread's last.
// The suite's runs (cmake/SanitizedRun.sh) have GLib take each chunk from
// malloc, whose blocks the sanitizer follows, so the hand-off is quiet there;
// without that the case reports it, which shows it reaches the hand-off.
TEST(TsanSuppressions, GLibsSliceHandOffIsQuietInTheSuitesRuns) {
  const std::string run = VELMORA_SOURCE_DIR "/cmake/SanitizedRun.sh";
  ASSERT_TRUE(std::filesystem::is_regular_file(run)) << "missing: " << run;
  const char* savedSlice = getenv("G_SLICE");
  const std::string oldSlice = savedSlice ? savedSlice : "";
  unsetenv("G_SLICE");
  const char* saved = getenv("TSAN_OPTIONS");
  const std::string old = saved ? saved : "";
  {
    SCOPED_TRACE("without the runs' setting");
    setenv("TSAN_OPTIONS", "intercept_tls_get_addr=0:log_path=stderr:exitcode=66", 1);
    ChildProcess child;
    child.TakeErrorsToo();
    ASSERT_TRUE(child.Start(VELMORA_TEST_BIN_DIR "/tsan_our_races", {"slice-reuse"}));
    const int st = child.FinishWithin(120000);
    EXPECT_NE(child.Output().find("WARNING: ThreadSanitizer: data race"), std::string::npos) << child.Output();
    EXPECT_NE(child.Output().find("g_slice_alloc0"), std::string::npos) << child.Output();
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 66) << st << ": " << child.Output();
  }
  {
    SCOPED_TRACE("as the suite runs it");
    unsetenv("TSAN_OPTIONS");
    const std::string reports = std::filesystem::temp_directory_path() / "slice_reports";
    ChildProcess child;
    child.TakeErrorsToo();
    ASSERT_TRUE(child.Start("/bin/sh", {run, reports, VELMORA_TEST_BIN_DIR "/tsan_our_races", "slice-reuse"}));
    const int st = child.FinishWithin(120000);
    EXPECT_EQ(child.Output().find("ThreadSanitizer"), std::string::npos) << child.Output();
    EXPECT_NE(child.Output().find("done"), std::string::npos) << child.Output();
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st << ": " << child.Output();
  }
  if (savedSlice) setenv("G_SLICE", oldSlice.c_str(), 1);
  if (saved)
    setenv("TSAN_OPTIONS", old.c_str(), 1);
  else
    unsetenv("TSAN_OPTIONS");
}

}  // namespace

// The window manager's and drawing layer's recursive lock: held again by its
// owner, refused to others until its last release, and never held by two
// threads at once however many wait for it. The same lock runs in a
// ThreadSanitizer build, where the sanitizer orders by it what it guards.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "reclock.h"
#include "velsanitize.h"

#if defined(VELMORA_TSAN)
#include <cstdlib>
#include <string>

#include "ChildProcess.h"
#endif

#include <sys/single_threaded.h>

namespace {

// First in this program, while it has one thread: the lock is taken without
// atomics then, and must be handed over when a second thread comes to wait
// for it.
TEST(RecursiveLock, TakenWhileAloneIsHandedToAThreadStartedLater) {
#if defined(VELMORA_TSAN)
  GTEST_SKIP() << "ThreadSanitizer starts a thread of its own before the program's first";
#endif
  ASSERT_TRUE(__libc_single_threaded) << "this test must run before the program starts a thread";
  velmora::RecursiveLock lock;
  lock.lock();
  lock.lock();
  std::atomic<bool> got{false};
  std::thread waiter([&] {
    std::lock_guard<velmora::RecursiveLock> g(lock);
    got = true;
  });
  ASSERT_FALSE(__libc_single_threaded);
  for (int i = 0; i < 1000; ++i) std::this_thread::yield();
  EXPECT_FALSE(got.load());
  lock.unlock();
  EXPECT_FALSE(got.load()) << "still held once";
  lock.unlock();
  waiter.join();
  EXPECT_TRUE(got.load());
  EXPECT_TRUE(lock.try_lock());
  lock.unlock();
}

bool TryFromOtherThread(velmora::RecursiveLock& lock) {
  bool got = false;
  std::thread t([&] {
    got = lock.try_lock();
    if (got) lock.unlock();
  });
  t.join();
  return got;
}

TEST(RecursiveLock, OwnerTakesItAgainAndOthersWaitForTheLastRelease) {
  velmora::RecursiveLock lock;
  EXPECT_TRUE(TryFromOtherThread(lock));
  lock.lock();
  lock.lock();
  EXPECT_TRUE(lock.try_lock());
  EXPECT_FALSE(TryFromOtherThread(lock));
  lock.unlock();
  lock.unlock();
  EXPECT_FALSE(TryFromOtherThread(lock)) << "still held once";
  lock.unlock();
  EXPECT_TRUE(TryFromOtherThread(lock));
  // Taken by another thread and given back, it is this thread's again.
  std::thread([&] {
    std::lock_guard<velmora::RecursiveLock> g(lock);
  }).join();
  EXPECT_TRUE(lock.try_lock());
  lock.unlock();
}

// Threads that find the lock held spin, then sleep; every release must let
// one of them in, and no two may be inside at once.
TEST(RecursiveLock, ContendedHoldersAreAloneAndAllGetThrough) {
  velmora::RecursiveLock lock;
  constexpr int kThreads = 6, kRounds = 20000;
  std::atomic<int> started{0}, inside{0}, overlaps{0};
  long counter = 0;  // guarded by lock
  std::vector<std::thread> threads;
  lock.lock();  // all start against a held lock, so some go to sleep on it
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      started.fetch_add(1);
      for (int i = 0; i < kRounds; ++i) {
        std::lock_guard<velmora::RecursiveLock> outer(lock);
        if (inside.fetch_add(1) != 0) overlaps.fetch_add(1);
        {
          std::lock_guard<velmora::RecursiveLock> nested(lock);
          ++counter;
        }
        inside.fetch_sub(1);
      }
    });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (started.load() < kThreads && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  ASSERT_EQ(started.load(), kThreads);
  for (int i = 0; i < 1000; ++i) std::this_thread::yield();
  lock.unlock();
  for (auto& t : threads) t.join();
  EXPECT_EQ(overlaps.load(), 0);
  EXPECT_EQ(counter, long(kThreads) * kRounds);
  EXPECT_TRUE(lock.try_lock());
  lock.unlock();
}

#if defined(VELMORA_TSAN)
// What the sanitizer reports of reclock_race: with the shipped lock the two
// additions it guards are ordered, with a lock that lets a second holder in
// beside the first they race, and the lock is seen held twice. A lock ended
// while held is reported, and a lock made where one ended is a new one: its
// first taker is not seen taking it a second time.
TEST(RecursiveLock, TheSanitizerOrdersByItAndSeesALockThatLetsTwoIn) {
  const char* saved = getenv("TSAN_OPTIONS");
  const std::string old = saved ? saved : "";
  // The child's reports to its standard error, not to the run's folder.
  setenv("TSAN_OPTIONS", "log_path=stderr:exitcode=66", 1);
  const struct {
    const char* run;
    const char* count;
    bool race;       // the additions race and the lock is seen held twice
    bool endedHeld;  // a lock ended while held
  } cases[] = {
      {"shipped", "count 2", false, false},
      {"two-holders", "count 2", true, false},
      {"ended-held", "count 1", false, true},
      {"made-where-one-ended", "count 2", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.run);
    ChildProcess child;
    child.TakeErrorsToo();
    ASSERT_TRUE(child.Start(VELMORA_TEST_BIN_DIR "/reclock_race", {c.run}));
    const int st = child.FinishWithin(60000);
    const std::string out = child.Output();
    EXPECT_NE(out.find(c.count), std::string::npos) << out;
    EXPECT_EQ(out.find("WARNING: ThreadSanitizer: data race") != std::string::npos, c.race) << out;
    EXPECT_EQ(out.find("WARNING: ThreadSanitizer: double lock of a mutex") != std::string::npos, c.race) << out;
    if (c.race) {
      EXPECT_NE(out.find("AddUnderTheLock"), std::string::npos) << out;
    }
    EXPECT_EQ(out.find("WARNING: ThreadSanitizer: destroy of a locked mutex") != std::string::npos, c.endedHeld) << out;
    if (c.race || c.endedHeld) {
      EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 66) << st << ": " << out;
    } else {
      EXPECT_EQ(out.find("ThreadSanitizer"), std::string::npos) << out;
      EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st << ": " << out;
    }
  }
  if (saved)
    setenv("TSAN_OPTIONS", old.c_str(), 1);
  else
    unsetenv("TSAN_OPTIONS");
}
#endif

}  // namespace

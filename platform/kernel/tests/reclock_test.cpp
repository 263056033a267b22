// The window manager's and drawing layer's recursive lock: held again by its
// owner, refused to others until its last release, and never held by two
// threads at once however many wait for it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "reclock.h"

#if !defined(VELMORA_RECLOCK_STD)
#include <sys/single_threaded.h>
#endif

namespace {

#if !defined(VELMORA_RECLOCK_STD)
// First in this program, while it has one thread: the lock is taken without
// atomics then, and must be handed over when a second thread comes to wait
// for it.
TEST(RecursiveLock, TakenWhileAloneIsHandedToAThreadStartedLater) {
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
#endif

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

}  // namespace

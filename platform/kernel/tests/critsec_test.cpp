// The annotated critical section, the annotated mutex, their scoped locks,
// and the thread checker.
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>

#include "critsec.h"
#include "platform_test.h"
#include "threadcheck.h"

namespace {

// Whether another thread can take the section right now.
bool FreeForOthers(CCritSection& cs) {
  return std::async(std::launch::async,
                    [&cs] {
                      if (!cs.TryEnter()) return false;
                      cs.Leave();
                      return true;
                    })
      .get();
}

struct Counter {
  CCritSection cs;
  int value GUARDED_BY(cs) = 0;

  // Returns on two paths; the scope releases the section on both.
  int Bump(bool early) {
    CCritScope lock(cs);
    ++value;
    if (early) return value;
    ++value;
    return value;
  }
};

TEST(CritScope, ReleasesOnEveryPathAndNests) {
  Counter c;
  EXPECT_EQ(c.Bump(true), 1);
  EXPECT_TRUE(FreeForOthers(c.cs));
  EXPECT_EQ(c.Bump(false), 3);
  EXPECT_TRUE(FreeForOthers(c.cs));
  {
    CCritScope outer(c.cs);
    EXPECT_EQ(c.Bump(true), 4);  // recursive on the owning thread
    EXPECT_FALSE(FreeForOthers(c.cs));
  }
  EXPECT_TRUE(FreeForOthers(c.cs));
}

// A producer hands items to a consumer that waits on the condition with the
// mutex released, and wakes with it held again.
TEST(MutexScope, WaitsWithTheMutexReleased) {
  struct Box {
    CStdMutex mu;
    std::condition_variable cv;
    int items GUARDED_BY(mu) = 0;
  } box;
  std::thread producer([&box] {
    for (int i = 0; i < 3; ++i) {
      CMutexScope lock(box.mu);
      ++box.items;
      box.cv.notify_one();
    }
  });
  {
    CMutexScope lock(box.mu);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (box.items < 3)
      if (!lock.WaitUntil(box.cv, deadline)) break;
    EXPECT_EQ(box.items, 3);
    lock.Unlock();
    if (box.mu.TryLock())  // an early Unlock leaves nothing for the scope to release
      box.mu.Unlock();
    else
      ADD_FAILURE() << "the mutex is still held";
  }
  producer.join();
}

// An unbound checker binds the first thread that checks it; a call from any
// other thread is reported with the entry point's name, and Detach lets the
// next thread take it over.
TEST(ThreadChecker, BindsTheFirstThreadAndReportsOthers) {
  CThreadChecker bound(CThreadChecker::kBindNow);
  EXPECT_TRUE(bound.IsCurrent());
  CThreadChecker lazy;
  std::thread([&lazy] { lazy.Check("worker"); }).join();  // binds the worker
  EXPECT_FALSE(lazy.IsCurrent());
#if defined(NDEBUG)  // a debug build stops at the report instead
  PlatformTest_CaptureOutput(TRUE);
  lazy.Check("CPanel::OnClick");
  std::string out = PlatformTest_TakeDebugOutput();
  PlatformTest_CaptureOutput(FALSE);
  EXPECT_NE(out.find("CPanel::OnClick: called on thread"), std::string::npos) << out;
#endif
  lazy.Detach();
  EXPECT_TRUE(lazy.IsCurrent());  // rebinds here
  EXPECT_FALSE(std::async(std::launch::async, [&lazy] { return lazy.IsCurrent(); }).get());
}

}  // namespace

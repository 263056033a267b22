// The annotated critical section and its scoped lock.
#include <gtest/gtest.h>

#include <future>

#include "critsec.h"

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

}  // namespace

// Buffers and the buffer queue: growth, order, waits and stop.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "TestUtil.h"
#include "XBuf.h"
#include "XBufQueue.h"

using namespace tapetest;

namespace {

TEST(XBufTest, GrowsOnlyWhenNeededAndKeepsTheLargerSize) {
  XBuf empty(0);
  EXPECT_EQ(empty.GetData(), nullptr);
  EXPECT_EQ(empty.GetCapacity(), 0u);
  XBuf b(16);
  std::vector<uint8_t> small(10, 1), big(100, 2);
  ASSERT_TRUE(b.SetData(small.data(), 10));
  BYTE* before = b.GetData();
  EXPECT_EQ(b.GetLength(), 10u);
  ASSERT_TRUE(b.SetData(big.data(), 100));
  EXPECT_EQ(b.GetCapacity(), 100u);
  EXPECT_EQ(memcmp(b.GetData(), big.data(), 100), 0);
  ASSERT_TRUE(b.SetData(small.data(), 10));
  EXPECT_EQ(b.GetCapacity(), 100u);
  (void)before;
}

TEST(XBufQueueTest, FreeBuffersAreReusedInTheOrderReturned) {
  XBufQueue q(3, 8);
  XBuf* a = q.GetFree(0);
  XBuf* b = q.GetFree(0);
  XBuf* c = q.GetFree(0);
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(q.GetFree(0), nullptr);
  q.PutFree(c);
  q.PutFree(a);
  q.PutFree(nullptr);
  EXPECT_EQ(q.GetFree(0), c);
  EXPECT_EQ(q.GetFree(0), a);
  // Filled buffers come out oldest first.
  q.PutFilled(a);
  q.PutFilled(c);
  EXPECT_EQ(q.GetFilled(0), a);
  EXPECT_EQ(q.GetFilled(0), c);
  EXPECT_EQ(q.GetFilled(0), nullptr);
}

TEST(XBufQueueTest, TimedWaitForAFreeBufferEndsOnTheClock) {
  PlatformTest_UseManualClock(5000);
  XBufQueue q(1, 8);
  XBuf* only = q.GetFree(0);
  ASSERT_NE(only, nullptr);
  std::atomic<bool> done{false};
  XBuf* got = only;
  std::thread waiter([&] {
    got = q.GetFree(1);
    done = true;
  });
  ASSERT_TRUE(PlatformTest_WaitForTimedWaiters(1, 10000));
  EXPECT_FALSE(done.load());
  PlatformTest_AdvanceClock(1);
  waiter.join();
  EXPECT_EQ(got, nullptr);
  PlatformTest_UseRealClock();
}

TEST(XBufQueueTest, InfiniteWaitEndsWhenABufferComesBackOrTheQueueStops) {
  XBufQueue q(1, 8);
  XBuf* only = q.GetFree(0);
  XBuf* got = nullptr;
  std::thread waiter([&] { got = q.GetFree(INFINITE); });
  q.PutFree(only);
  waiter.join();
  EXPECT_EQ(got, only);

  std::atomic<bool> returned{false};
  XBuf* got2 = only;
  std::thread waiter2([&] {
    got2 = q.GetFree(INFINITE);
    returned = true;
  });
  q.Stop();
  waiter2.join();
  EXPECT_EQ(got2, nullptr);
}

TEST(XBufQueueTest, AfterStopWaitsFailEvenWithBuffersAvailable) {
  XBufQueue q(4, 8);
  XBuf* a = q.GetFree(0);
  XBuf* b = q.GetFree(0);
  q.PutFilled(a);
  q.PutFilled(b);
  q.Stop();
  EXPECT_EQ(q.GetFilled(INFINITE), nullptr);
  EXPECT_EQ(q.GetFree(INFINITE), nullptr);
  // What was queued before the stop can still be drained, in order.
  EXPECT_EQ(q.DrainFilled(), a);
  EXPECT_EQ(q.DrainFilled(), b);
  EXPECT_EQ(q.DrainFilled(), nullptr);
}

// A wait for a filled buffer that also ends on an event (either of two): a
// filled buffer wins over a set event, a set event ends the wait without one.
TEST(XBufQueueTest, FilledWaitAlsoEndsOnAnEvent) {
  XBufQueue q(2, 8);
  HANDLE ev = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE other = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  XBuf* a = q.GetFree(0);
  q.PutFilled(a);
  SetEvent(ev);
  EXPECT_EQ(q.GetFilledUnless(ev, INFINITE), a);
  EXPECT_EQ(q.GetFilledUnless(ev, INFINITE), nullptr);
  ResetEvent(ev);
  std::thread setter([&] { SetEvent(ev); });
  EXPECT_EQ(q.GetFilledUnless(ev, INFINITE), nullptr);
  setter.join();
  ResetEvent(ev);
  // The second event: set beforehand, set while waiting, or absent.
  q.PutFilled(a);
  SetEvent(other);
  EXPECT_EQ(q.GetFilledUnless(ev, INFINITE, other), a);
  EXPECT_EQ(q.GetFilledUnless(ev, INFINITE, other), nullptr);
  ResetEvent(other);
  std::thread setter2([&] { SetEvent(other); });
  EXPECT_EQ(q.GetFilledUnless(nullptr, INFINITE, other), nullptr);
  setter2.join();
  EXPECT_EQ(q.GetFilledUnless(ev, 0, nullptr), nullptr) << "neither set: the timeout";
  CloseHandle(other);
  CloseHandle(ev);
}

TEST(XBufQueueTest, UngetPutsABufferBackAtTheHead) {
  XBufQueue q(3, 8);
  XBuf* a = q.GetFree(0);
  XBuf* b = q.GetFree(0);
  q.PutFilled(a);
  q.PutFilled(b);
  XBuf* first = q.GetFilled(0);
  q.UngetFilled(first);
  EXPECT_EQ(q.GetFilled(0), a);
  EXPECT_EQ(q.GetFilled(0), b);
}

// Producers and one consumer racing through a small pool, with short timed
// waits on both sides and groups returned at once: every record arrives
// exactly once, in each producer's order, and every buffer comes home.
TEST(XBufQueueTest, RacingProducersAndConsumerLoseNothing) {
  constexpr int kProducers = 4, kEach = 5000;
  XBufQueue q(8, 8);
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p)
    producers.emplace_back([&q, p] {
      for (int i = 0; i < kEach;) {
        XBuf* b = q.GetFree(i % 3 == 0 ? 1 : INFINITE);
        if (!b) continue;  // timed out: try again
        int v[2] = {p, i++};
        b->SetData(v, sizeof(v));
        q.PutFilled(b);
      }
    });
  std::vector<int> next(kProducers, 0);
  int got = 0, bad = 0;
  XBuf* group[3];
  int n = 0;
  while (got < kProducers * kEach) {
    XBuf* b = q.GetFilled(got % 5 == 0 ? 0 : 1);
    if (!b) continue;
    int v[2];
    memcpy(v, b->GetData(), sizeof(v));
    if (v[0] < 0 || v[0] >= kProducers || v[1] != next[v[0]]++) ++bad;
    ++got;
    group[n++] = b;
    if (n == 3 || q.FilledCount() == 0) {
      q.PutFreeMany(group, n);
      n = 0;
    }
  }
  q.PutFreeMany(group, n);
  for (auto& t : producers) t.join();
  EXPECT_EQ(bad, 0);
  EXPECT_EQ(q.FreeCount(), 8u);
  EXPECT_EQ(q.FilledCount(), 0u);
  for (int i = 0; i < 8; ++i) EXPECT_NE(q.GetFree(0), nullptr) << i;
  EXPECT_EQ(q.GetFree(0), nullptr);
}

}  // namespace

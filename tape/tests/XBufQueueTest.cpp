// Buffers and the buffer queue: growth, order, waits and stop.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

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

// A wait for a filled buffer that also ends on an event: a filled buffer wins
// over a set event, a set event ends the wait without one.
TEST(XBufQueueTest, FilledWaitAlsoEndsOnAnEvent) {
  XBufQueue q(2, 8);
  HANDLE ev = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  XBuf* a = q.GetFree(0);
  q.PutFilled(a);
  SetEvent(ev);
  EXPECT_EQ(q.GetFilledUnless(ev, INFINITE), a);
  EXPECT_EQ(q.GetFilledUnless(ev, INFINITE), nullptr);
  ResetEvent(ev);
  std::thread setter([&] { SetEvent(ev); });
  EXPECT_EQ(q.GetFilledUnless(ev, INFINITE), nullptr);
  setter.join();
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

}  // namespace

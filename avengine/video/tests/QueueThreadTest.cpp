// Frame queue, frame buffers, the thread base and the scoped lock.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>

#include "FrameQueue.h"
#include "VideoThread.h"
#include "platform_test.h"

namespace {

class FnThread : public CThread {
public:
  explicit FnThread(std::function<DWORD()> fn) : m_fn(std::move(fn)) {}
  DWORD ThreadProc() override { return m_fn(); }

private:
  std::function<DWORD()> m_fn;
};

TEST(FrameQueue, WaitsFollowTheListsAndTheStopEvent) {
  CFrameQueue q(1, 16);
  CFrameBuffer* b = q.GetFreeBuffer(0);
  ASSERT_NE(b, nullptr);
  ASSERT_TRUE(b->SetData("abc", 3));
  q.PutDataBuffer(b);
  // The only buffer is on the data list: no free one, at once.
  EXPECT_EQ(q.GetFreeBuffer(0), nullptr);
  // Stopped: even an endless wait returns NULL with data queued.
  q.SetStop();
  EXPECT_EQ(q.GetDataBuffer(INFINITE), nullptr);
  EXPECT_EQ(q.GetFreeBuffer(INFINITE), nullptr);
  q.ResetStop();
  CFrameBuffer* d = q.GetDataBuffer(0);
  ASSERT_EQ(d, b);
  EXPECT_EQ(std::memcmp(d->GetData(), "abc", 3), 0);
  EXPECT_EQ(q.GetDataBuffer(0), nullptr);
  q.ReleaseBuffer(d);
  q.ReleaseBuffer(nullptr);
  q.PutDataBuffer(nullptr);
  EXPECT_EQ(q.GetFreeBuffer(0), b);
}

TEST(FrameQueue, BufferGrowsIntoAFreshBlock) {
  CFrameBuffer empty(0);
  EXPECT_EQ(empty.GetData(), nullptr);
  EXPECT_EQ(empty.GetCapacity(), 0u);
  CFrameBuffer b(8);
  ASSERT_TRUE(b.SetData("12345678", 8));
  EXPECT_EQ(b.GetBuffer(4), b.GetData());  // fits: same block
  BYTE* p = b.GetBuffer(4096);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(b.GetCapacity(), 4096u);
  std::memset(p, 0xEE, 4096);  // the whole fresh block is ours
  EXPECT_TRUE(b.SetData("xy", 2));
  EXPECT_EQ(b.GetLength(), 2u);
}

TEST(FrameQueue, HundredThousandFramesBetweenTwoThreads) {
  const uint32_t kFrames = 100000;
  CFrameQueue q(4, 64);
  std::atomic<uint32_t> bad{0};
  FnThread consumer([&]() -> DWORD {
    for (uint32_t want = 0; want < kFrames; ++want) {
      CFrameBuffer* b = q.GetDataBuffer(INFINITE);
      if (!b) return 1;
      uint32_t got;
      std::memcpy(&got, b->GetData(), 4);
      if (got != want || b->GetLength() != 4 + want % 50) ++bad;
      q.ReleaseBuffer(b);
    }
    return 0;
  });
  ASSERT_TRUE(consumer.Start());
  BYTE data[64] = {0};
  for (uint32_t i = 0; i < kFrames; ++i) {
    CFrameBuffer* b = q.GetFreeBuffer(INFINITE);
    ASSERT_NE(b, nullptr);
    std::memcpy(data, &i, 4);
    b->SetData(data, 4 + i % 50);
    q.PutDataBuffer(b);
  }
  ASSERT_EQ(WaitForSingleObject(consumer.Handle(), 60000), WAIT_OBJECT_0);
  DWORD code = 99;
  EXPECT_TRUE(consumer.GetExitCode(&code));
  EXPECT_EQ(code, 0u);
  consumer.Join();
  EXPECT_EQ(bad.load(), 0u);
}

TEST(FrameQueue, StopDuringAWaitReturnsAtOnce) {
  PlatformTest_UseManualClock();
  CFrameQueue q(4, 0);
  std::atomic<bool> gotNull{false};
  // A wait of an hour on the manual clock: only the stop can end it.
  FnThread waiter([&]() -> DWORD {
    gotNull = q.GetDataBuffer(3600 * 1000) == nullptr;
    return 0;
  });
  ASSERT_TRUE(waiter.Start());
  ASSERT_TRUE(PlatformTest_WaitForTimedWaiters(1, 10000));
  q.SetStop();
  EXPECT_EQ(WaitForSingleObject(waiter.Handle(), 10000), WAIT_OBJECT_0);
  waiter.Join();
  EXPECT_TRUE(gotNull.load());
  PlatformTest_UseRealClock();
}

TEST(Thread, StartJoinExitCodeAndNames) {
  CThread never;
  never.Join();  // never started: nothing happens
  EXPECT_EQ(never.Handle(), nullptr);
  EXPECT_STREQ(never.Name(), "No name");
  std::atomic<int> runs{0};
  FnThread t([&]() -> DWORD {
    ++runs;
    return 42;
  });
  ASSERT_TRUE(t.Start());
  HANDLE h = t.Handle();
  EXPECT_TRUE(t.Start());  // already running: same thread
  EXPECT_EQ(t.Handle(), h);
  ASSERT_EQ(WaitForSingleObject(h, 10000), WAIT_OBJECT_0);
  DWORD code = 0;
  EXPECT_TRUE(t.GetExitCode(&code));
  EXPECT_EQ(code, 42u);
  t.Join();
  EXPECT_EQ(t.Handle(), nullptr);
  EXPECT_EQ(t.Id(), 0u);
  EXPECT_EQ(runs.load(), 1);
}

TEST(Thread, ScopedLockIsReentrant) {
  CCritSection cs;
  {
    CCritScope a(cs);
    CCritScope b(cs);
  }
  // Released twice: another thread can take it now.
  std::atomic<bool> took{false};
  FnThread t([&]() -> DWORD {
    CCritScope g(cs);
    took = true;
    return 0;
  });
  ASSERT_TRUE(t.Start());
  ASSERT_EQ(WaitForSingleObject(t.Handle(), 10000), WAIT_OBJECT_0);
  t.Join();
  EXPECT_TRUE(took.load());
}

}  // namespace

// The buffer pool: order, growth, and the stop event that releases waiters.
#include "BufferPool.h"
#include "platform_test.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST(BufferPool, FreeAndReadyListsKeepOrderAndCounts)
{
    CBufferPool pool(3, 16);
    CPoolBuffer* a = pool.GetFreeBuffer(0);
    CPoolBuffer* b = pool.GetFreeBuffer(0);
    CPoolBuffer* c = pool.GetFreeBuffer(0);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(pool.GetFreeBuffer(0), nullptr);  // all taken
    ASSERT_TRUE(b->Assign("xy", 2));
    ASSERT_TRUE(a->Assign("z", 1));
    pool.QueueBuffer(b);
    pool.QueueBuffer(a);
    EXPECT_EQ(pool.GetReadyBuffer(0), b);  // oldest first
    EXPECT_EQ(pool.GetReadyBuffer(0), a);
    EXPECT_EQ(pool.GetReadyBuffer(0), nullptr);
    pool.ReleaseBuffer(a);
    EXPECT_EQ(pool.GetFreeBuffer(0), a);
}

TEST(BufferPool, ReserveKeepsOrReplacesTheArea)
{
    CPoolBuffer b;
    ASSERT_TRUE(b.Assign("abcd", 4));
    BYTE* first = b.m_pData;
    EXPECT_TRUE(b.Reserve(2));  // fits: same area, contents kept
    EXPECT_EQ(b.m_pData, first);
    EXPECT_EQ(b.m_nLen, 4);
    EXPECT_TRUE(b.Reserve(100));  // grows to exactly 100, contents lost
    EXPECT_EQ(b.m_nCapacity, 100);
    EXPECT_EQ(b.m_nLen, 0);
    EXPECT_FALSE(b.Reserve(-1));
}

TEST(BufferPool, StopReleasesAWaiterAndResetRestoresThePool)
{
    CBufferPool pool(1, 8);
    CPoolBuffer* only = pool.GetFreeBuffer(0);
    ASSERT_NE(only, nullptr);
    std::atomic<int> state{0};
    CPoolBuffer* got = only;
    std::thread t([&] {
        state = 1;
        got = pool.GetFreeBuffer(INFINITE);
        state = 2;
    });
    while (state.load() != 1)
        std::this_thread::yield();
    pool.Stop();
    t.join();
    EXPECT_EQ(state.load(), 2);
    EXPECT_EQ(got, nullptr);
    pool.ReleaseBuffer(only);
    EXPECT_EQ(pool.GetFreeBuffer(0), nullptr);  // stopped, even with a buffer free
    pool.Reset();
    EXPECT_EQ(pool.GetFreeBuffer(0), only);  // intact after the reset
}

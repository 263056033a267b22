// Pooled memory of the codec layer: size classes, batches, reuse, the
// sample buffers' reference counting and the buffer pool's waits.
#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <vector>

#include "BufferPool.h"
#include "DmoBuffer.h"
#include "MemAllocator.h"
#include "platform_test.h"

namespace {

TEST(MemAllocator, SizeClasses) {
  CMemAllocator a;
  ASSERT_TRUE(a.Init(0, 0, 4096, 262144, 10));
  EXPECT_EQ(a.ClassCount(), 64u);
  struct Case {
    DWORD size;
    DWORD capacity;  // 0: no block
  } cases[] = {{1, 4096}, {4096, 4096}, {4097, 8192}, {262144, 262144}, {0, 0}, {262145, 0}};
  for (const Case& c : cases) {
    CMemBlock* b = a.Alloc(c.size);
    EXPECT_EQ(b ? b->Capacity() : 0u, c.capacity) << c.size;
    if (b) b->Release();
  }
  // A granularity that is no power of two is taken down to one.
  CMemAllocator odd;
  ASSERT_TRUE(odd.Init(0, 0, 5000, 16384, 2));
  EXPECT_EQ(odd.Granularity(), 4096u);
  EXPECT_EQ(odd.ClassCount(), 4u);
}

TEST(MemAllocator, BatchesOfTen) {
  CMemAllocator a;
  ASSERT_TRUE(a.Init(0, 0, 4096, 262144, 10));
  std::vector<CMemBlock*> taken;
  for (int i = 0; i < 10; ++i) taken.push_back(a.Alloc(100));
  EXPECT_EQ(a.BatchesMade(), 1u);
  EXPECT_EQ(a.BlocksMade(), 10u);
  taken.push_back(a.Alloc(200));  // the eleventh of the class
  EXPECT_EQ(a.BatchesMade(), 2u);
  EXPECT_EQ(a.BlocksMade(), 20u);
  for (CMemBlock* b : taken) b->Release();
  // Released blocks serve again without a new batch.
  for (int i = 0; i < 20; ++i) taken[size_t(i % 11)] = a.Alloc(4000);
  EXPECT_EQ(a.BatchesMade(), 2u);
}

TEST(SampleAllocator, ReuseAndReferences) {
  CSampleAllocator alloc;
  INSSBuffer* buf = nullptr;
  ASSERT_EQ(alloc.Alloc(5000, &buf), S_OK);
  BYTE* first = nullptr;
  DWORD max = 0;
  ASSERT_EQ(buf->GetBuffer(&first), S_OK);
  ASSERT_EQ(buf->GetMaxLength(&max), S_OK);
  EXPECT_EQ(max, 8192u);
  EXPECT_EQ(buf->SetLength(max + 1), E_INVALIDARG);
  // QueryInterface hands out a reference of its own.
  INSSBuffer* again = nullptr;
  ASSERT_EQ(buf->QueryInterface(IID_INSSBuffer, (void**)&again), S_OK);
  EXPECT_EQ(buf->Release(), 1u);
  EXPECT_EQ(alloc.InUseCount(), 1u) << "still held through the queried pointer";
  EXPECT_EQ(again->Release(), 0u);
  EXPECT_EQ(alloc.InUseCount(), 0u);
  EXPECT_EQ(alloc.FreeCount(), 1u);
  INSSBuffer* next = nullptr;
  ASSERT_EQ(alloc.Alloc(6000, &next), S_OK);
  BYTE* data = nullptr;
  next->GetBuffer(&data);
  EXPECT_EQ(next, buf) << "the buffer object is reused";
  EXPECT_EQ(data, first) << "and so is the block";
  next->Release();
  EXPECT_EQ(alloc.Alloc(262145, &next), E_OUTOFMEMORY);
}

TEST(BufferPool, TimeOutsAndStopOnTheManualClock) {
  PlatformTest_UseManualClock();
  {
    CBufferPool pool(2, 64);
    CPoolBuffer* a = pool.GetFree(0);
    CPoolBuffer* b = pool.GetFree(0);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(pool.GetFree(0), nullptr);
    auto waited = std::async(std::launch::async, [&] { return pool.GetFree(500); });
    ASSERT_TRUE(PlatformTest_WaitForTimedWaiters(1, 10000));
    PlatformTest_AdvanceClock(499);
    EXPECT_EQ(waited.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    PlatformTest_AdvanceClock(1);
    EXPECT_EQ(waited.get(), nullptr);
    // Filled buffers come out in order; a returned buffer serves again.
    pool.PutFilled(a);
    pool.PutFilled(b);
    EXPECT_EQ(pool.GetFilled(0), a);
    pool.PutFree(a);
    EXPECT_EQ(pool.GetFree(0), a);
    // Stop: a waiting Get and every later one return NULL at once, even
    // with a filled buffer there. The Get waits on the manual clock (which
    // does not move), so the test knows it waits before stopping.
    EXPECT_EQ(pool.GetFilled(0), b);
    auto stopped = std::async(std::launch::async, [&] { return pool.GetFilled(60000); });
    ASSERT_TRUE(PlatformTest_WaitForTimedWaiters(1, 10000));
    pool.SetStop();
    EXPECT_EQ(stopped.get(), nullptr);
    EXPECT_EQ(pool.GetFilled(INFINITE), nullptr);
    pool.PutFilled(b);
    EXPECT_EQ(pool.GetFilled(INFINITE), nullptr);
    pool.ResetStop();
    EXPECT_EQ(pool.GetFilled(0), b);
    pool.PutFree(a);
    pool.PutFree(b);
    EXPECT_TRUE(CBufferPool::Grow(a, 1 << 20));
    EXPECT_EQ(a->dwCapacity, 1u << 20);
  }
  PlatformTest_UseRealClock();
}

TEST(DmoBuffer, InterfacesAndTheCleanPoint) {
  CDmoBuffer* b = CDmoBuffer::Create();
  BYTE mem[16];
  b->Point(mem, sizeof mem, 4);
  INSSBuffer3* ns = nullptr;
  ASSERT_EQ(b->QueryInterface(IID_INSSBuffer3, (void**)&ns), S_OK);
  DWORD len = 0;
  EXPECT_EQ(ns->GetLength(&len), S_OK);
  EXPECT_EQ(len, 4u);
  EXPECT_EQ(ns->SetLength(17), E_INVALIDARG);
  DWORD v = 1, size = 4;
  EXPECT_EQ(ns->SetProperty(WM_SampleExtensionGUID_OutputCleanPoint, &v, 4), S_OK);
  v = 0;
  EXPECT_EQ(ns->GetProperty(WM_SampleExtensionGUID_OutputCleanPoint, &v, &size), S_OK);
  EXPECT_EQ(v, 1u);
  EXPECT_EQ(ns->SetProperty(IID_INSSBuffer, &v, 4), HRESULT(0xC00D0BCD));
  EXPECT_EQ(ns->SetProperty(WM_SampleExtensionGUID_OutputCleanPoint, &v, 2), HRESULT(0xC00D0BCD));
  EXPECT_EQ(ns->GetSampleProperties(0, nullptr), E_NOTIMPL);
  EXPECT_EQ(ns->Release(), 1u);
  EXPECT_EQ(b->Release(), 0u);
}

}  // namespace

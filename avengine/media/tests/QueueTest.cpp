// CBufferQueue and CAudioPacketQueue: hand-over between threads, stop,
// ordering by sequence key across the 16-bit wrap.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "AudioPacketQueue.h"
#include "BufferQueue.h"

TEST(DataBuffer, GrowsOnlyWhenAskedForMore) {
  CDataBuffer b(16);
  BYTE* p = b.GetBuffer(8);
  ASSERT_NE(p, nullptr);
  p[0] = 42;
  EXPECT_EQ(b.GetBuffer(16), p);  // no growth keeps the block and its bytes
  EXPECT_EQ(p[0], 42);
  EXPECT_NE(b.GetBuffer(100), nullptr);
  EXPECT_EQ(b.GetCapacity(), 100u);
  CDataBuffer empty(0);
  EXPECT_EQ(empty.GetData(), nullptr);
  EXPECT_EQ(empty.GetCapacity(), 0u);
}

TEST(BufferQueue, ExhaustedPoolAndStop) {
  CBufferQueue q(2, 8);
  CDataBuffer* a = q.GetFreeBuffer(0);
  CDataBuffer* b = q.GetFreeBuffer(0);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(q.GetFreeBuffer(0), nullptr);
  a->SetDataLen(1);
  b->SetDataLen(2);
  q.PutDataBuffer(a);
  q.PutDataBuffer(b);
  q.SetStop();
  EXPECT_EQ(q.GetDataBuffer(0), nullptr);  // stop wins over queued data
  EXPECT_EQ(q.GetDataBuffer(INFINITE), nullptr);
  q.ResetStop();
  EXPECT_EQ(q.GetDataBuffer(0), a);  // delivered in order after ResetStop
  EXPECT_EQ(q.GetDataBuffer(0), b);
  q.ReleaseBuffer(nullptr);
  q.PutDataBuffer(nullptr);
  EXPECT_EQ(q.GetDataBuffer(0), nullptr);
}

TEST(BufferQueue, FourProducersFourConsumersLoseAndDuplicateNothing) {
  constexpr int kPerProducer = 25000;
  CBufferQueue q(16, sizeof(int));
  std::vector<std::atomic<int>> seen(4 * kPerProducer);
  std::atomic<int> consumed{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPerProducer; ++i) {
        CDataBuffer* b = q.GetFreeBuffer(INFINITE);
        ASSERT_NE(b, nullptr);
        int v = t * kPerProducer + i;
        *reinterpret_cast<int*>(b->GetBuffer(sizeof v)) = v;
        b->SetDataLen(sizeof v);
        q.PutDataBuffer(b);
      }
    });
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      while (CDataBuffer* b = q.GetDataBuffer(INFINITE)) {
        seen[size_t(*reinterpret_cast<int*>(b->GetData()))]++;
        q.ReleaseBuffer(b);
        if (++consumed == 4 * kPerProducer) q.SetStop();  // wakes the other consumers
      }
    });
  for (auto& th : threads) th.join();
  for (size_t i = 0; i < seen.size(); ++i) ASSERT_EQ(seen[i].load(), 1) << i;
  // After stop, waits return at once even with an infinite timeout.
  EXPECT_EQ(q.GetFreeBuffer(INFINITE), nullptr);
}

namespace {
std::vector<DWORD> Drain(CAudioPacketQueue& q) {
  std::vector<DWORD> keys;
  while (CAudioPacketBuffer* b = q.GetBusyBuffer(0)) {
    keys.push_back(b->GetKey());
    q.PutFreeBuffer(b);
  }
  return keys;
}
int InsertKey(CAudioPacketQueue& q, DWORD key) {
  CAudioPacketBuffer* b = q.GetFreeBuffer(0);
  if (!b) return -1;
  BYTE byte = BYTE(key);
  EXPECT_EQ(b->SetData(&byte, 1), 1);
  b->SetKey(key);
  return q.Insert(b);
}
}  // namespace

TEST(AudioPacketQueue, OrdersBySequenceAcrossTheWrap) {
  struct Case {
    std::vector<DWORD> in, out;
  } cases[] = {
      {{7, 5, 6}, {5, 6, 7}},
      {{65534, 65535, 0, 1}, {65534, 65535, 0, 1}},
      {{65534, 1, 65535}, {65534, 65535, 1}},
      {{1, 0, 65535, 65534}, {65534, 65535, 0, 1}},
  };
  for (auto& c : cases) {
    CAudioPacketQueue q(60, 0);
    for (DWORD k : c.in) EXPECT_EQ(InsertKey(q, k), 1);
    EXPECT_EQ(Drain(q), c.out);
  }
}

TEST(AudioPacketQueue, DuplicateGoesBackToTheFreeList) {
  CAudioPacketQueue q(4, 0);
  EXPECT_EQ(InsertKey(q, 9), 1);
  EXPECT_EQ(InsertKey(q, 9), 0);
  EXPECT_EQ(q.GetBusyCount(), 1);
  // Three free buffers remain: the duplicate's came back.
  EXPECT_EQ(InsertKey(q, 10), 1);
  EXPECT_EQ(InsertKey(q, 11), 1);
  EXPECT_EQ(InsertKey(q, 12), 1);
  EXPECT_EQ(InsertKey(q, 13), -1);
  EXPECT_EQ(q.GetFillPercent(), 100);
}

TEST(AudioPacketQueue, DropFromEitherEndAndStop) {
  CAudioPacketQueue q(60, 0);
  for (DWORD k = 0; k < 60; ++k) ASSERT_EQ(InsertKey(q, 1000 + (k * 37) % 60), 1);
  q.Drop(15, 0);
  EXPECT_EQ(q.GetBusyCount(), 45);
  q.Drop(5, 1);
  auto keys = Drain(q);
  ASSERT_EQ(keys.size(), 40u);
  EXPECT_EQ(keys.front(), 1015u);  // the 15 lowest went first
  EXPECT_EQ(keys.back(), 1054u);   // then the 5 highest
  InsertKey(q, 1);
  q.Stop();
  EXPECT_EQ(q.GetBusyBuffer(INFINITE), nullptr);
  EXPECT_EQ(q.GetFreeBuffer(INFINITE), nullptr);
}

// CBufferPool: a fixed set of plain buffers passed between a producer and a
// consumer thread, on the platform layer's hand-over pool (CHandOverPool):
// free and filled buffers wait in two lists, each under its own lock,
// counted by two semaphores; setting the stop event makes every waiting and
// later Get return NULL.
//
//   CBufferPool pool(2, 4096);
//   CPoolBuffer* b = pool.GetFree(0);      // producer, no waiting
//   if (b) { fill b; pool.PutFilled(b); }
//   CPoolBuffer* f = pool.GetFilled(INFINITE);  // consumer
//   use f; pool.PutFree(f);
#pragma once

#include "handover.h"
#include "windows.h"

struct CPoolBuffer {
  DWORD dwCapacity = 0;
  DWORD dwLength = 0;
  BYTE* pData = nullptr;
};

class CBufferPool {
 public:
  CBufferPool(int nCount, DWORD dwSize);
  CBufferPool(const CBufferPool&) = delete;
  CBufferPool& operator=(const CBufferPool&) = delete;

  CPoolBuffer* GetFree(DWORD dwTimeout) { return m_pool.TakeFree(dwTimeout); }
  CPoolBuffer* GetFilled(DWORD dwTimeout) { return m_pool.TakeReady(dwTimeout); }
  // Every buffer handed out is one of the pool's own.
  void PutFree(CPoolBuffer* p) { m_pool.PutFree(static_cast<Owned*>(p)); }
  void PutFilled(CPoolBuffer* p) { m_pool.PutReady(static_cast<Owned*>(p)); }
  void SetStop() { m_pool.Stop(); }
  void ResetStop() { m_pool.Reset(); }
  // Grows a buffer's capacity to at least dwSize (contents not kept);
  // FALSE when memory runs out, the buffer unchanged.
  static BOOL Grow(CPoolBuffer* p, DWORD dwSize);

  int Count() const { return m_pool.Count(); }

 private:
  // The pool's buffers free their storage with the pool.
  struct Owned : CPoolBuffer {
    Owned() = default;
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    ~Owned() { delete[] pData; }
  };
  CHandOverPool<Owned> m_pool;
};

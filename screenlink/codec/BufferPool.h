// CBufferPool: a fixed set of plain buffers passed between a producer and a
// consumer thread. Free and filled buffers wait in two lists, each under its
// own lock, counted by two semaphores; setting the stop event makes every
// waiting and later Get return NULL.
//
//   CBufferPool pool(2, 4096);
//   CPoolBuffer* b = pool.GetFree(0);      // producer, no waiting
//   if (b) { fill b; pool.PutFilled(b); }
//   CPoolBuffer* f = pool.GetFilled(INFINITE);  // consumer
//   use f; pool.PutFree(f);
#pragma once

#include <deque>

#include "critsec.h"
#include "windows.h"

struct CPoolBuffer {
  DWORD dwCapacity = 0;
  DWORD dwLength = 0;
  BYTE* pData = nullptr;
};

class CBufferPool {
 public:
  CBufferPool(int nCount, DWORD dwSize);
  ~CBufferPool();
  CBufferPool(const CBufferPool&) = delete;
  CBufferPool& operator=(const CBufferPool&) = delete;

  CPoolBuffer* GetFree(DWORD dwTimeout);
  CPoolBuffer* GetFilled(DWORD dwTimeout);
  void PutFree(CPoolBuffer* p);
  void PutFilled(CPoolBuffer* p);
  void SetStop();
  void ResetStop();
  // Grows a buffer's capacity to at least dwSize (contents not kept);
  // FALSE when memory runs out, the buffer unchanged.
  static BOOL Grow(CPoolBuffer* p, DWORD dwSize);

  int Count() const { return m_nCount; }

 private:
  // One list, its lock and the semaphore that counts its buffers.
  struct List {
    CCritSection cs;
    std::deque<CPoolBuffer*> items GUARDED_BY(cs);
    HANDLE hSem = nullptr;
  };
  CPoolBuffer* Get(List& list, DWORD dwTimeout);
  void Put(List& list, CPoolBuffer* p);

  int m_nCount;
  List m_free, m_filled;
  HANDLE m_hStop = nullptr;
};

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
  CPoolBuffer* Get(HANDLE hSem, std::deque<CPoolBuffer*>& list, CRITICAL_SECTION& cs, DWORD dwTimeout);

  int m_nCount;
  std::deque<CPoolBuffer*> m_free, m_filled;
  CRITICAL_SECTION m_csFree, m_csFilled;
  HANDLE m_hFreeSem = nullptr, m_hFilledSem = nullptr, m_hStop = nullptr;
};

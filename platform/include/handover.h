// A fixed pool of buffers handed from thread to thread: a free list and a
// ready queue (oldest first), each with its own lock and a semaphore that
// counts it, and a stop event that ends every wait with NULL while it is
// set, even with buffers available. Producers take a free buffer, fill it
// and queue it; consumers take a ready one, use it and give it back. Any
// number of either may call at once. The pool owns its buffers, made once
// by the given function. Not a Windows API: the one hand-over behind the
// media engine's buffer queue, the video side's frame queue and the
// whiteboard's buffer pool.
//
//   CHandOverPool<CBuf> pool(8, [] { return new CBuf(65536); });
//   CBuf* b = pool.TakeFree(INFINITE);   // producer: fill b, then
//   pool.PutReady(b);
//   CBuf* r = pool.TakeReady(1);         // consumer: use r, then
//   pool.PutFree(r);
#pragma once

#include <deque>
#include <memory>
#include <vector>

#include "critsec.h"
#include "winbase.h"

template <class T>
class CHandOverPool {
 public:
  // count buffers from make(), all free; a count below 1 makes none.
  template <class Make>
  CHandOverPool(int count, Make make) : m_nCount(count > 0 ? count : 0) {
    const LONG most = m_nCount > 0 ? LONG(m_nCount) : 1;
    m_hStop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    m_Free.hCount = CreateSemaphoreA(nullptr, LONG(m_nCount), most, nullptr);
    m_Ready.hCount = CreateSemaphoreA(nullptr, 0, most, nullptr);
    CCritScope lock(m_Free.cs);
    for (int i = 0; i < m_nCount; ++i) {
      m_All.emplace_back(make());
      m_Free.list.push_back(m_All.back().get());
    }
  }
  ~CHandOverPool() {
    SetEvent(m_hStop);
    for (HANDLE h : {m_hStop, m_Free.hCount, m_Ready.hCount})
      if (h) CloseHandle(h);
  }
  CHandOverPool(const CHandOverPool&) = delete;
  CHandOverPool& operator=(const CHandOverPool&) = delete;

  // NULL when stopped or timed out.
  T* TakeFree(DWORD ms) { return Take(m_Free, ms); }
  T* TakeReady(DWORD ms) { return Take(m_Ready, ms); }
  // NULL is ignored.
  void PutFree(T* b) { Put(m_Free, b); }
  void PutReady(T* b) { Put(m_Ready, b); }
  void Stop() { SetEvent(m_hStop); }
  void Reset() { ResetEvent(m_hStop); }
  int Count() const { return m_nCount; }

 private:
  struct Side {
    CCritSection cs;
    std::deque<T*> list GUARDED_BY(cs);
    HANDLE hCount = nullptr;  // counts the list
  };

  T* Take(Side& side, DWORD ms) {
    HANDLE h[2] = {m_hStop, side.hCount};  // the stop wins when both are set
    if (WaitForMultipleObjects(2, h, FALSE, ms) != WAIT_OBJECT_0 + 1) return nullptr;
    CCritScope lock(side.cs);
    if (side.list.empty()) return nullptr;  // cannot happen: the counts follow the lists
    T* b = side.list.front();
    side.list.pop_front();
    return b;
  }
  void Put(Side& side, T* b) {
    if (!b) return;
    {
      CCritScope lock(side.cs);
      side.list.push_back(b);
    }
    ReleaseSemaphore(side.hCount, 1, nullptr);
  }

  const int m_nCount;
  std::vector<std::unique_ptr<T>> m_All;
  Side m_Free;
  Side m_Ready;
  HANDLE m_hStop = nullptr;
};

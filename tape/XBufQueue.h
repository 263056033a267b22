// A fixed pool of XBuf handed from producer threads to one consumer and back.
// The lists are the truth, under one short lock: a take that finds a buffer
// and a put that finds nobody waiting touch neither the platform's wait
// objects nor its kernel lock. A thread that finds its list empty waits on
// the list's semaphore (so timeouts follow the platform clock), which a put
// releases only for a waiter not yet woken; a woken waiter looks at the list
// again and waits on if another thread took the buffer first. Once stopped,
// both waits fail at once, even with buffers available: that is how the
// record libraries wake their threads at close.
#pragma once

#include <atomic>
#include <deque>
#include <vector>

#include "XBuf.h"
#include "critsec.h"
#include "windows.h"

class XBufQueue {
 public:
  XBufQueue(DWORD count, DWORD size);
  virtual ~XBufQueue();
  XBufQueue(const XBufQueue&) = delete;
  XBufQueue& operator=(const XBufQueue&) = delete;

  XBuf* GetFree(DWORD timeoutMs);
  XBuf* GetFilled(DWORD timeoutMs);
  // Waits for a filled buffer or for `event` or `orEvent` (either may be
  // null; null when an event, the stop or the timeout comes first; a filled
  // buffer wins over the events).
  XBuf* GetFilledUnless(HANDLE event, DWORD timeoutMs, HANDLE orEvent = nullptr);
  void PutFree(XBuf* buf);
  // Returns n buffers at once: a waiting producer is woken once for all.
  void PutFreeMany(XBuf* const* bufs, DWORD n);
  void PutFilled(XBuf* buf);
  // Puts a taken filled buffer back at the head, for a consumer that took it
  // and then found it must not use it yet.
  void UngetFilled(XBuf* buf);
  // Takes the oldest filled buffer without waiting, also after Stop: lets a
  // consumer finish what was queued before the stop.
  XBuf* DrainFilled();
  void Stop();

  DWORD Count() const { return m_dwCount; }
  DWORD Size() const { return m_dwSize; }
  DWORD FreeCount();
  DWORD FilledCount();

 private:
  // Each list has its own lock: every operation touches one list only.
  struct List {
    CStdMutex lock;
    std::deque<XBuf*> bufs GUARDED_BY(lock);
    long waiters GUARDED_BY(lock) = 0;  // threads waiting for a buffer of this list
    long woken GUARDED_BY(lock) = 0;    // semaphore counts released and not yet taken
    HANDLE sem = nullptr;               // set once at construction
  };
  XBuf* Take(List& l, DWORD timeoutMs, HANDLE unless = nullptr, HANDLE orUnless = nullptr);
  XBuf* Pop(List& l) REQUIRES(l.lock);
  void Put(List& l, XBuf* const* bufs, DWORD n, bool front);

  DWORD m_dwCount;
  DWORD m_dwSize;
  List m_filled;
  List m_free;
  std::vector<XBuf*> m_all GUARDED_BY(m_free.lock);  // every buffer made, made as first taken
  std::atomic<bool> m_bStopped{false};
  HANDLE m_hStop = nullptr;
};

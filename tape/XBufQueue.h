// A fixed pool of XBuf handed from producer threads to one consumer and back.
// Each list has its own lock, held only to link or unlink a buffer; two
// counting semaphores carry the waiting. Once stopped, both waits fail at
// once, even with buffers available: that is how the record libraries wake
// their threads at close.
#pragma once

#include <deque>
#include <vector>

#include "critsec.h"
#include "XBuf.h"
#include "windows.h"

class XBufQueue {
 public:
  XBufQueue(DWORD count, DWORD size);
  virtual ~XBufQueue();
  XBufQueue(const XBufQueue&) = delete;
  XBufQueue& operator=(const XBufQueue&) = delete;

  XBuf* GetFree(DWORD timeoutMs);
  XBuf* GetFilled(DWORD timeoutMs);
  // Waits for a filled buffer or for `event` (null when the event, the stop
  // or the timeout comes first; a filled buffer wins over the event).
  XBuf* GetFilledUnless(HANDLE event, DWORD timeoutMs);
  void PutFree(XBuf* buf);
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
  // Waits for the semaphore; false when stopped, timed out or (when given)
  // the unless event is set first.
  bool WaitFor(HANDLE sem, DWORD timeoutMs, HANDLE unless = nullptr);

  DWORD m_dwCount;
  DWORD m_dwSize;
  std::deque<XBuf*> m_filled GUARDED_BY(m_csFilled);
  std::deque<XBuf*> m_free GUARDED_BY(m_csFree);
  std::vector<XBuf*> m_all;
  CCritSection m_csFilled;
  CCritSection m_csFree;
  HANDLE m_hFilledSem = nullptr;
  HANDLE m_hFreeSem = nullptr;
  HANDLE m_hStop = nullptr;
};

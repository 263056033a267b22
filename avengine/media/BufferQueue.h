// A fixed pool of reusable byte buffers through which one thread hands
// filled buffers to another. A producer takes a free buffer (GetFreeBuffer),
// fills it and queues it (PutDataBuffer); a consumer takes it
// (GetDataBuffer), uses it and gives it back (ReleaseBuffer). Semaphores
// count each list so both sides can wait with a timeout; SetStop wakes every
// waiter at once and makes every wait return NULL until ResetStop.
// Any number of producers and consumers may call at once.
#pragma once

#include <deque>
#include <vector>

#include "critsec.h"
#include "winbase.h"

class CDataBuffer {
 public:
  explicit CDataBuffer(int size);
  virtual ~CDataBuffer();
  CDataBuffer(const CDataBuffer&) = delete;
  CDataBuffer& operator=(const CDataBuffer&) = delete;

  // Grows to size (old content lost); FALSE and capacity 0 when that fails.
  BOOL Reserve(UINT size);
  // The block, grown first when smaller than size; NULL when growing failed.
  BYTE* GetBuffer(UINT size);
  BYTE* GetData() { return m_pData; }
  UINT GetCapacity() const { return m_nCapacity; }
  UINT GetDataLen() const { return m_nDataLen; }
  void SetDataLen(UINT len) { m_nDataLen = len; }

 protected:
  UINT m_nCapacity;
  UINT m_nDataLen;
  BYTE* m_pData;
};

class CBufferQueue {
 public:
  CBufferQueue(int nCount, int nBufSize);
  ~CBufferQueue();
  CBufferQueue(const CBufferQueue&) = delete;
  CBufferQueue& operator=(const CBufferQueue&) = delete;

  CDataBuffer* GetFreeBuffer(DWORD dwMilliseconds);
  CDataBuffer* GetDataBuffer(DWORD dwMilliseconds);
  void ReleaseBuffer(CDataBuffer* pBuffer);
  void PutDataBuffer(CDataBuffer* pBuffer);
  void SetStop();
  void ResetStop();

 private:
  // Waits for the semaphore; false when stopped or timed out.
  bool WaitFor(HANDLE hSemaphore, DWORD ms);

  int m_nCount;
  [[maybe_unused]] int m_nBufSize;
  std::vector<CDataBuffer*> m_All;
  std::deque<CDataBuffer*> m_Free GUARDED_BY(m_csFree);
  std::deque<CDataBuffer*> m_Data GUARDED_BY(m_csData);
  CCritSection m_csFree;
  CCritSection m_csData;
  HANDLE m_hStop;
  HANDLE m_hDataSem;
  HANDLE m_hFreeSem;
};

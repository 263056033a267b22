// A fixed pool of reusable byte buffers through which one thread hands
// filled buffers to another. A producer takes a free buffer (GetFreeBuffer),
// fills it and queues it (PutDataBuffer); a consumer takes it
// (GetDataBuffer), uses it and gives it back (ReleaseBuffer). Semaphores
// count each list so both sides can wait with a timeout; SetStop wakes every
// waiter at once and makes every wait return NULL until ResetStop.
// Any number of producers and consumers may call at once. The hand-over is
// the platform layer's CHandOverPool.
#pragma once

#include "handover.h"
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
  CBufferQueue(const CBufferQueue&) = delete;
  CBufferQueue& operator=(const CBufferQueue&) = delete;

  CDataBuffer* GetFreeBuffer(DWORD dwMilliseconds) { return m_Pool.TakeFree(dwMilliseconds); }
  CDataBuffer* GetDataBuffer(DWORD dwMilliseconds) { return m_Pool.TakeReady(dwMilliseconds); }
  void ReleaseBuffer(CDataBuffer* pBuffer) { m_Pool.PutFree(pBuffer); }
  void PutDataBuffer(CDataBuffer* pBuffer) { m_Pool.PutReady(pBuffer); }
  void SetStop() { m_Pool.Stop(); }
  void ResetStop() { m_Pool.Reset(); }

 private:
  [[maybe_unused]] int m_nBufSize;
  CHandOverPool<CDataBuffer> m_Pool;
};

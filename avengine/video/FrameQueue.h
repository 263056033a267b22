// A fixed pool of frame buffers handed between two threads: free buffers
// and filled ones, each list with its own lock and semaphore, and a stop
// event that ends every wait (the platform layer's CHandOverPool).
#pragma once

#include "handover.h"
#include "windows.h"

class CFrameBuffer {
public:
  explicit CFrameBuffer(DWORD capacity);
  ~CFrameBuffer();
  CFrameBuffer(const CFrameBuffer&) = delete;
  CFrameBuffer& operator=(const CFrameBuffer&) = delete;

  // Capacity of at least size; the content is not kept when it grows.
  BOOL Grow(DWORD size);
  BYTE* GetBuffer(DWORD size);
  BOOL SetData(const void* src, DWORD len);
  void SetLength(DWORD len) { m_length = len; }
  DWORD GetLength() const { return m_length; }
  BYTE* GetData() const { return m_data; }
  DWORD GetCapacity() const { return m_capacity; }

private:
  DWORD m_capacity = 0;
  DWORD m_length = 0;
  BYTE* m_data = nullptr;
};

class CFrameQueue {
public:
  CFrameQueue(int count, int size);
  virtual ~CFrameQueue();
  CFrameQueue(const CFrameQueue&) = delete;
  CFrameQueue& operator=(const CFrameQueue&) = delete;

  CFrameBuffer* GetFreeBuffer(DWORD ms) { return m_pool.TakeFree(ms); }
  CFrameBuffer* GetDataBuffer(DWORD ms) { return m_pool.TakeReady(ms); }
  void ReleaseBuffer(CFrameBuffer* b) { m_pool.PutFree(b); }
  void PutDataBuffer(CFrameBuffer* b) { m_pool.PutReady(b); }
  void SetStop() { m_pool.Stop(); }
  void ResetStop() { m_pool.Reset(); }

private:
  int m_count, m_size;
  CHandOverPool<CFrameBuffer> m_pool;
};
